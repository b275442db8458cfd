#include "Runtime/PreloadManager/AsyncOperation.h"

#include "Runtime/BaseClasses/BaseObject.h"

namespace async_operation_detail
{
class NullAsyncOperationScripting : public IAsyncOperationScripting
{
public:
    void InvokeCompletionEvent(ScriptingObjectPtr) override {}
};

NullAsyncOperationScripting s_NullScripting;
IAsyncOperationScripting* s_Scripting = &s_NullScripting;
} // namespace async_operation_detail

using namespace async_operation_detail;

IAsyncOperationScripting& GetAsyncOperationScripting()
{
    return *s_Scripting;
}

void SetAsyncOperationScripting(IAsyncOperationScripting* scripting)
{
    s_Scripting = scripting != nullptr ? scripting : &s_NullScripting;
}

AsyncOperation::AsyncOperation(MemLabelId label)
    : m_MemLabel(label), m_ReferenceCount(1), m_CoroutineCallback(nullptr), m_CoroutineCleanup(nullptr),
      m_CoroutineUserData(nullptr)
{
}

AsyncOperation::~AsyncOperation()
{
    m_CachedScriptingObject.ReleaseAndClear();
}

void AsyncOperation::Retain()
{
    // relaxed: taking a reference needs no ordering, the caller already holds one.
    m_ReferenceCount.fetch_add(1, std::memory_order_relaxed);
}

void AsyncOperation::Release()
{
    // release: this holder's uses happen before the count drops.
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_release) == 1)
    {
        // acquire: every other holder's uses happen before the destruction.
        std::atomic_thread_fence(std::memory_order_acquire);
        MemLabelId label = m_MemLabel;
        AsyncOperation* self = this;
        ORRERY_DELETE(self, label);
    }
}

int AsyncOperation::GetReferenceCount() const
{
    // acquire: a reader of the count sees the state of the last change.
    return m_ReferenceCount.load(std::memory_order_acquire);
}

void AsyncOperation::SetCoroutineCallback(CoroutineCallback* callback, Object* object, void* userData,
                                          CoroutineCleanup* cleanup)
{
    m_CoroutineCallback = callback;
    m_CoroutineObject = object;
    m_CoroutineUserData = userData;
    m_CoroutineCleanup = cleanup;
}

void AsyncOperation::InvokeCoroutine()
{
    if (m_CoroutineCallback != nullptr)
    {
        // Taken out first: the resumed coroutine may wait on another operation.
        CoroutineCallback* callback = m_CoroutineCallback;
        CoroutineCleanup* cleanup = m_CoroutineCleanup;
        void* userData = m_CoroutineUserData;
        const int objectID = m_CoroutineObject.GetInstanceID();
        m_CoroutineCallback = nullptr;
        m_CoroutineCleanup = nullptr;
        m_CoroutineUserData = nullptr;
        m_CoroutineObject = nullptr;
        // Only an object still in memory resumes; nothing is loaded for it.
        if (Object* object = objectID != 0 ? Object::IDToPointer(objectID) : nullptr)
            callback(object, userData);
        if (cleanup != nullptr)
            cleanup(userData);
    }

    ScriptingObjectPtr wrapper = m_CachedScriptingObject.Resolve();
    if (wrapper == nullptr)
    {
        // A weak target already collected: nothing left to notify or keep.
        m_CachedScriptingObject.ReleaseAndClear();
        return;
    }
    GetAsyncOperationScripting().InvokeCompletionEvent(wrapper);
    // From now on the native side no longer keeps the wrapper alive.
    m_CachedScriptingObject.ReleaseAndClear();
}

void AsyncOperation::CleanupCoroutine()
{
    if (m_CoroutineCallback == nullptr)
        return;
    CoroutineCleanup* cleanup = m_CoroutineCleanup;
    void* userData = m_CoroutineUserData;
    m_CoroutineCallback = nullptr;
    m_CoroutineCleanup = nullptr;
    m_CoroutineUserData = nullptr;
    m_CoroutineObject = nullptr;
    if (cleanup != nullptr)
        cleanup(userData);
}

void AsyncOperation::SetCachedScriptingObject(ScriptingObjectPtr wrapper)
{
    m_CachedScriptingObject.ReleaseAndClear();
    m_CachedScriptingObject.AcquireStrong(wrapper);
}

void AsyncOperation::ClearCachedScriptingObject()
{
    m_CachedScriptingObject.ReleaseAndClear();
}
