#pragma once
// Asset references held by instance id, which keep their assets from the
// unused-asset collector, and callbacks any thread hands the main thread for
// the end of this frame or the next:
//
//   AssetReference clip;
//   GetAssetReferenceStorage().TakeReference(clip, clipInstanceID);  // released by ~AssetReference
//
//   struct FreeTable : EndOfFrameCallback
//   {
//       void operator()() override { ORRERY_FREE(kMemDefault, table); ORRERY_DELETE(this, kMemDefault); }
//       void* table;
//   };
//   GetEndOfFrameCallbacks().Enqueue(ORRERY_NEW(FreeTable, kMemDefault)(...), true);  // after the next frame
//
// The storage is used on the main thread; Enqueue from any thread, DequeAll (the
// player loop's end-of-frame step) on the main thread only.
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

// Called once, then frees itself.
class EndOfFrameCallback
{
public:
    virtual void operator()() = 0;

protected:
    virtual ~EndOfFrameCallback() = default;
};

class EndOfFrameCallbacks
{
public:
    EndOfFrameCallbacks();
    // Runs what is still queued in both queues.
    ~EndOfFrameCallbacks();
    EndOfFrameCallbacks(const EndOfFrameCallbacks&) = delete;
    EndOfFrameCallbacks& operator=(const EndOfFrameCallbacks&) = delete;

    void Enqueue(EndOfFrameCallback* callback, bool nextFrame);
    // Runs the current queue's callbacks in push order, then switches queues.
    void DequeAll();

private:
    // Relaxed: a callback racing the switch may land in either queue, which
    // only decides between this frame's and the next frame's drain.
    std::atomic<int> m_Current;
    AtomicQueue* m_Queues[2];
};

EndOfFrameCallbacks& GetEndOfFrameCallbacks();
// The player loop's end-of-frame step.
void TriggerEndOfFrameCallbacks();
