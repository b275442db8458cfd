/*
 * Counts references per instance id and reports the counted ids to the shared-asset collector as
 * roots. TakeReference and the AssetReference destructor change the counts; the collector's
 * callback reads them through the one lazily ensured storage.
 */
#include "Runtime/Misc/AssetReferences.h"

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/BaseClasses/GarbageCollectSharedAssets.h"
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace asset_references_detail
{
RuntimeStatic<AssetReferenceStorage> s_Storage(kMemAssetReference, "", "AssetReferenceStorage",
                                               kInitializeOnRuntimeInitialize);

} // namespace asset_references_detail

AssetReference::~AssetReference()
{
    // An empty reference ends without touching the storage.
    if (instanceID != 0)
        GetAssetReferenceStorage().ReleaseReference(instanceID);
}

AssetReferenceStorage::AssetReferenceStorage() : m_References(kMemAssetReference)
{
    GlobalCallbacks::Get().garbageCollectSharedAssets.Register(GarbageCollectCallback);
}

AssetReferenceStorage::~AssetReferenceStorage()
{
    // Must name the same function as the constructor, or the collector would go on calling into a
    // destroyed storage.
    GlobalCallbacks::Get().garbageCollectSharedAssets.Unregister(GarbageCollectCallback);
}

void AssetReferenceStorage::TakeReference(AssetReference& reference, int instanceID)
{
    // The new id is counted before the old one is released. Taking the id already held then goes
    // from 1 to 2 and back to 1, so its entry is never erased in between.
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
    // An id without an entry is ignored. The AssetReference itself is not changed here;
    // TakeReference overwrites its id afterwards.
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
    // The count plays no part: an id held five times is marked once, like an id held once.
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
