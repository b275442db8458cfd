#pragma once
// The base of every operation that scripts can wait on (loads, unloads, web
// requests): reference counted, with at most one waiting coroutine to resume
// and a managed wrapper to notify when the operation completes. It does no
// work of its own; derived classes decide when they are done.
//
//   MyOperation* op = ORRERY_NEW(MyOperation, kMemDefault)(kMemDefault);   // count 1
//   op->SetCoroutineCallback(&Resume, behaviour, coroutine, &Cleanup);     // the waiter
//   op->SetCachedScriptingObject(wrapper);   // the script-facing object keeps it alive
//   queue.Add(op);                           // the queue takes its own reference (Retain)
//   ...
//   op->InvokeCoroutine();                   // once, on completion, main thread
//   op->Release();                           // the queue's reference
//   // the wrapper's finalizer: op->ClearCachedScriptingObject(); op->Release();
//
// The last Release destroys the operation and frees it under its label, so an
// operation is always made with ORRERY_NEW under the label it is given.
//
// Threads: the count may change on any thread (loading, web workers, main);
// the callbacks and the wrapper handle are touched only on the main thread.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Scripting/ScriptingTypes.h"

#include <atomic>
#include <cstdint>

class AsyncOperation
{
public:
    // The waiter's resume and release; their results are the waiter's own.
    typedef void CoroutineCallback(Object* object, void* userData);
    typedef void CoroutineCleanup(void* userData);

    explicit AsyncOperation(MemLabelId label);
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    // Releases the managed wrapper's handle when one is still held.
    virtual ~AsyncOperation();
    virtual bool IsDone() = 0;
    virtual float GetProgress() = 0;
    virtual int GetPriority() { return 0; }
    virtual void SetPriority(int) {}
    virtual bool GetAllowSceneActivation() { return true; }
    virtual void SetAllowSceneActivation(bool) {}
    // Resumes the waiter (only when its object still exists), runs its clean-up
    // (always), raises the wrapper's completion event, then lets the wrapper go.
    // A second call finds nothing to do.
    virtual void InvokeCoroutine();

    void Retain();
    // Destroys the operation when this was the last reference.
    void Release();
    int GetReferenceCount() const;

    // Stores the waiter; the object is kept as its instance id (0 for none,
    // which never resumes). All four null clears the registration.
    void SetCoroutineCallback(CoroutineCallback* callback, Object* object, void* userData, CoroutineCleanup* cleanup);
    bool HasCoroutineCallback() const { return m_CoroutineCallback != nullptr; }
    // Runs the clean-up without resuming, and forgets the waiter; nothing when
    // no waiter is registered (after completion too).
    void CleanupCoroutine();

    // A strong handle on the script-facing object, so it lives while the
    // operation runs; a second call replaces the first.
    void SetCachedScriptingObject(ScriptingObjectPtr wrapper);
    void ClearCachedScriptingObject();
    ScriptingGCHandle& GetCachedScriptingObjectHandle() { return m_CachedScriptingObject; }
    MemLabelId GetMemoryLabel() const { return m_MemLabel; }

private:
    MemLabelId m_MemLabel;
    std::atomic<int32_t> m_ReferenceCount;
    CoroutineCallback* m_CoroutineCallback;
    CoroutineCleanup* m_CoroutineCleanup;
    PPtr<Object> m_CoroutineObject;
    void* m_CoroutineUserData;
    ScriptingGCHandle m_CachedScriptingObject;
};

// The scripting layer's half of the managed wrapper: raising its completion
// event means invoking a managed method, which only the layer that owns the
// managed AsyncOperation class can do. Installed once at start-up on the main
// thread (null puts back the default, which does nothing: no runtime, no event).
//
//   class ScriptAsyncOperationEvents : public IAsyncOperationScripting { ... };
//   SetAsyncOperationScripting(&s_Events);
class IAsyncOperationScripting
{
public:
    virtual ~IAsyncOperationScripting() {}
    // Invokes the wrapper's InvokeCompletionEvent() with no arguments; an
    // exception escaping it is handled (logged) by the invocation and ends
    // nothing here.
    virtual void InvokeCompletionEvent(ScriptingObjectPtr wrapper) = 0;
};

IAsyncOperationScripting& GetAsyncOperationScripting();
void SetAsyncOperationScripting(IAsyncOperationScripting* scripting);
