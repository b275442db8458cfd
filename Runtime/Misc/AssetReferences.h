#pragma once
// Asset references held by instance id, which keep their assets from the
// unused-asset collector:
//
//   AssetReference clip;
//   GetAssetReferenceStorage().TakeReference(clip, clipInstanceID);  // released by ~AssetReference
//
// The storage is used on the main thread. The end-of-frame callbacks are
// declared in Runtime/Core/Callbacks/EndOfFrameCallbacks.h.
#include "Runtime/Core/Callbacks/EndOfFrameCallbacks.h"
#include "Runtime/Core/Containers/HashMap.h"

#include <atomic>
#include <cstdint>

struct GarbageCollectorThreadState;
class AtomicQueue;

struct AssetReference
{
    AssetReference() : instanceID(0) {}
    ~AssetReference();
    AssetReference(const AssetReference&) = delete;
    AssetReference& operator=(const AssetReference&) = delete;

    int32_t instanceID;
};

class AssetReferenceStorage
{
public:
    AssetReferenceStorage();
    ~AssetReferenceStorage();

    // Stores instanceID in reference (releasing what it held) and counts it; 0 only releases.
    void TakeReference(AssetReference& reference, int instanceID);
    // The id must be held; its entry goes when the last reference does.
    void ReleaseReference(int instanceID);
    // Marks every held id as a root of the collection.
    void MarkTrackedAssetsAsUsed(GarbageCollectorThreadState& state);
    int GetReferenceCount(int instanceID) const;

    static void GarbageCollectCallback(GarbageCollectorThreadState& state);

private:
    core::hash_map<int32_t, int32_t> m_References;
};

AssetReferenceStorage& GetAssetReferenceStorage();
