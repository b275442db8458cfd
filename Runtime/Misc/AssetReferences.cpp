#include "Runtime/Misc/AssetReferences.h"

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/BaseClasses/GarbageCollectSharedAssets.h"
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace asset_references_detail
{
RuntimeStatic<AssetReferenceStorage> s_Storage(kMemAssetReference, "", "AssetReferenceStorage",
                                               kInitializeOnRuntimeInitialize);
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
} // namespace asset_references_detail

AssetReference::~AssetReference()
{
    if (instanceID != 0)
        GetAssetReferenceStorage().ReleaseReference(instanceID);
}

AssetReferenceStorage::AssetReferenceStorage() : m_References(kMemAssetReference)
{
    GlobalCallbacks::Get().garbageCollectSharedAssets.Register(GarbageCollectCallback);
}

AssetReferenceStorage::~AssetReferenceStorage()
{
    GlobalCallbacks::Get().garbageCollectSharedAssets.Unregister(GarbageCollectCallback);
}

void AssetReferenceStorage::TakeReference(AssetReference& reference, int instanceID)
{
    if (instanceID != 0)
    {
        auto inserted = m_References.insert(instanceID, 1);
        if (!inserted.second)
            ++inserted.first->second;
    }
    if (reference.instanceID != 0)
        ReleaseReference(reference.instanceID);
    reference.instanceID = instanceID;
}

void AssetReferenceStorage::ReleaseReference(int instanceID)
{
    auto found = m_References.find(instanceID);
    if (found == m_References.end())
        return;
    if (--found->second <= 0)
        m_References.erase(instanceID);
}

int AssetReferenceStorage::GetReferenceCount(int instanceID) const
{
    auto found = m_References.find(instanceID);
    return found != m_References.end() ? found->second : 0;
}

void AssetReferenceStorage::MarkTrackedAssetsAsUsed(GarbageCollectorThreadState& state)
{
    for (const auto& entry : m_References)
        MarkInstanceIDAsRoot(entry.first, state);
}

void AssetReferenceStorage::GarbageCollectCallback(GarbageCollectorThreadState& state)
{
    GetAssetReferenceStorage().MarkTrackedAssetsAsUsed(state);
}

AssetReferenceStorage& GetAssetReferenceStorage()
{
    asset_references_detail::s_Storage.EnsureInitialized();
    return *asset_references_detail::s_Storage;
}

EndOfFrameCallbacks::EndOfFrameCallbacks() : m_Current(0)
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
    m_Queues[nextFrame ? 1 - current : current]->Enqueue(asset_references_detail::NewNode(callback));
}

void EndOfFrameCallbacks::DequeAll()
{
    const int current = m_Current.load(std::memory_order_relaxed);
    AtomicQueue* queue = m_Queues[current];
    while (AtomicNode* node = queue->Dequeue())
    {
        EndOfFrameCallback* callback = static_cast<EndOfFrameCallback*>(node->data[0]);
        ORRERY_FREE(kMemThread, node);
        (*callback)();
    }
    m_Current.store(1 - current, std::memory_order_relaxed);
}

EndOfFrameCallbacks& GetEndOfFrameCallbacks()
{
    asset_references_detail::s_EndOfFrame.EnsureInitialized();
    return *asset_references_detail::s_EndOfFrame;
}

void TriggerEndOfFrameCallbacks()
{
    GetEndOfFrameCallbacks().DequeAll();
}
