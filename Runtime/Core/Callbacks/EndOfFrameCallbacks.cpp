#include "Runtime/Core/Callbacks/EndOfFrameCallbacks.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace end_of_frame_callbacks_detail
{
RuntimeStatic<EndOfFrameCallbacks> s_EndOfFrame(kMemDefault, "", "EndOfFrameCallbacks", kInitializeOnRuntimeInitialize);

AtomicNode* NewNode(EndOfFrameCallback* callback)
{
    AtomicNode* node = static_cast<AtomicNode*>(ORRERY_MALLOC_ALIGNED(kMemThread, sizeof(AtomicNode), 16));
    node->_next = nullptr;
    node->data[0] = callback;
    node->data[1] = nullptr;
    node->data[2] = nullptr;
    return node;
}
} // namespace end_of_frame_callbacks_detail

EndOfFrameCallbacks::EndOfFrameCallbacks() : m_Current(0), m_Pending(0)
{
    m_Queues[0] = CreateAtomicQueue(kMemThread);
    m_Queues[1] = CreateAtomicQueue(kMemThread);
}

EndOfFrameCallbacks::~EndOfFrameCallbacks()
{
    DequeAll();
    DequeAll();
    DestroyAtomicQueue(m_Queues[0], kMemThread);
    DestroyAtomicQueue(m_Queues[1], kMemThread);
}

void EndOfFrameCallbacks::Enqueue(EndOfFrameCallback* callback, bool nextFrame)
{
    const int current = m_Current.load(std::memory_order_relaxed);
    m_Pending.fetch_add(1, std::memory_order_relaxed);
    m_Queues[nextFrame ? 1 - current : current]->Enqueue(end_of_frame_callbacks_detail::NewNode(callback));
}

void EndOfFrameCallbacks::DequeAll()
{
    const int current = m_Current.load(std::memory_order_relaxed);
    // The idle frame only switches queues (relaxed: see m_Pending).
    if (m_Pending.load(std::memory_order_relaxed) != 0)
        DequeQueue(current);
    m_Current.store(1 - current, std::memory_order_relaxed);
}

void EndOfFrameCallbacks::DequeQueue(int current)
{
    AtomicQueue* queue = m_Queues[current];
    while (AtomicNode* node = queue->Dequeue())
    {
        EndOfFrameCallback* callback = static_cast<EndOfFrameCallback*>(node->data[0]);
        ORRERY_FREE(kMemThread, node);
        m_Pending.fetch_sub(1, std::memory_order_relaxed);
        (*callback)();
    }
}

size_t EndOfFrameCallbacks::GetPendingCount() const
{
    return m_Pending.load(std::memory_order_relaxed);
}

EndOfFrameCallbacks& GetEndOfFrameCallbacks()
{
    end_of_frame_callbacks_detail::s_EndOfFrame.EnsureInitialized();
    return *end_of_frame_callbacks_detail::s_EndOfFrame;
}

void TriggerEndOfFrameCallbacks()
{
    GetEndOfFrameCallbacks().DequeAll();
}
