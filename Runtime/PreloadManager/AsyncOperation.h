#pragma once
// The base of every script-visible asynchronous operation: reference counted,
// with an optional coroutine to resume and a managed wrapper to notify when the
// operation completes.
//
//   MyOperation* op = ORRERY_NEW(MyOperation, kMemDefault)(kMemDefault);   // count 1
//   op->SetCoroutineCallback(&Resume, behaviour, userData, &Cleanup);
//   queue.Add(op);                   // the queue takes its own reference (Retain)
//   op->Release();                   // the creator's reference
//   ...
//   op->InvokeCoroutine();           // on completion, main thread
//
// The last Release destroys the operation and frees it under its label, so an
// operation is always made with ORRERY_NEW under the label it is given.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Scripting/ScriptingTypes.h"

#include <atomic>
#include <cstdint>

class AsyncOperation
{
public:
    typedef void CoroutineCallback(Object* object, void* userData);
    typedef void CoroutineCleanup(void* userData);

    explicit AsyncOperation(MemLabelId label);
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    virtual ~AsyncOperation();
    virtual bool IsDone() = 0;
    virtual float GetProgress() = 0;
    virtual int GetPriority() { return 0; }
    virtual void SetPriority(int) {}
    virtual bool GetAllowSceneActivation() { return true; }
    virtual void SetAllowSceneActivation(bool) {}
    // Resumes the coroutine once (when its object still exists), runs its
    // clean-up, then releases the managed wrapper.
    virtual void InvokeCoroutine();

    void Retain();
    // Destroys the operation when this was the last reference.
    void Release();
    int GetReferenceCount() const;

    // The callback receives the object (null once destroyed) and the user data.
    void SetCoroutineCallback(CoroutineCallback* callback, Object* object, void* userData, CoroutineCleanup* cleanup);
    bool HasCoroutineCallback() const { return m_CoroutineCallback != nullptr; }
    // Runs the clean-up without resuming, and forgets the coroutine.
    void CleanupCoroutine();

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
