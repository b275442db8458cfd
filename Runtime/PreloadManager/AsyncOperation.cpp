#include "Runtime/PreloadManager/AsyncOperation.h"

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
    // acq_rel: every use by other holders happens before the destruction below.
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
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
        // Taken out first: the coroutine may start another wait on this operation.
        CoroutineCallback* callback = m_CoroutineCallback;
        CoroutineCleanup* cleanup = m_CoroutineCleanup;
        void* userData = m_CoroutineUserData;
        m_CoroutineCallback = nullptr;
        m_CoroutineCleanup = nullptr;
        Object* object = m_CoroutineObject;
        callback(object, userData);
        if (cleanup != nullptr)
            cleanup(userData);
    }
    // The managed completion event is the scripting bridge's to raise; the
    // handle is released so the wrapper can be collected.
    if (m_CachedScriptingObject.HasTarget())
        m_CachedScriptingObject.ReleaseAndClear();
}

void AsyncOperation::CleanupCoroutine()
{
    if (m_CoroutineCallback == nullptr)
        return;
    m_CoroutineCallback = nullptr;
    if (m_CoroutineCleanup != nullptr)
        m_CoroutineCleanup(m_CoroutineUserData);
}
