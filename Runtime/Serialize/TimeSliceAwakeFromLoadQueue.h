#pragma once
// The objects of one load operation that the main thread integrates one at a
// time within a frame budget: the loading thread lists each object it read,
// the main thread integrates them in order (uploaded assets once their upload
// completed) and gives the slice up whenever the persistent manager is busy.
//
//   TimeSliceAwakeFromLoadQueue queue;
//   queue.AddSyncCommand(instanceID);                    // loading thread
//   queue.AddAsyncInstance(fence, textureInstanceID);    // loading thread, pending upload
//   ...
//   bool done = queue.IntegrateTimeSliced(budgetMs);     // main thread, every frame
//
// One writer thread and one reader thread; both lists grow without bound.
#include "Runtime/Serialize/GrowingRingbuffer.h"
#include "Runtime/Serialize/TextureLoadingServices.h"

#include <cstdint>

class TimeSliceAwakeFromLoadQueue
{
public:
    struct SyncCommand
    {
        int32_t instanceID;
    };
    struct AsyncInstance
    {
        AsyncFence fence;
        int32_t instanceID;
    };

    TimeSliceAwakeFromLoadQueue();

    // Loading thread.
    bool AddSyncCommand(int instanceID);
    bool AddAsyncInstance(const AsyncFence& fence, int instanceID);

    // Main thread. True when both lists are empty afterwards. An id that is no
    // longer in the activation queue is consumed without effect.
    bool IntegrateTimeSliced(int budgetMs);
    bool IsEmpty() const;
    // Frees every block of both lists; nothing is listed afterwards.
    void FreeAllBlocks();

    GrowingRingbuffer& GetSyncCommands() { return m_SyncCommands; }
    GrowingRingbuffer& GetAsyncInstances() { return m_AsyncInstances; }

private:
    GrowingRingbuffer m_SyncCommands;
    GrowingRingbuffer m_AsyncInstances;
};
