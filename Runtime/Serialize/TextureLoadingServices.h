#pragma once
// What loading needs of the textures subsystem: the asynchronous upload manager
// (texture data uploaded in time slices, with a fence per pending upload) and
// the procedural-texture system (the base of SubstanceSystem, made only when a
// player switch asks for it). Until the textures subsystem installs its own, the
// upload manager answers "nothing pending" and there is no procedural system.
//
//   AsyncFence fence = GetAsyncUploadManager().GetAsyncFence(&texture);  // any thread
//   if (fence.sequenceNumber != 0 && !GetAsyncUploadManager().HasCompleted(fence)) ...
//   GetAsyncUploadManager().TimeSlicedUpdate();                           // main thread
//
//   if (SubstanceSystemInterface* substances = GetSubstanceSystemPtr())
//       substances->AddPendingLoad();
//
//   SetAsyncUploadManager(&s_Uploads);     // the textures subsystem, at start-up
//   SetAsyncUploadManager(nullptr);        // back to the null manager
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Threads/AsyncFence.h"

#include <atomic>
#include <cstdint>

class AsyncUploadManager
{
public:
    virtual ~AsyncUploadManager() {}
    // Main thread: lets the device upload pending texture data within its slice.
    virtual void TimeSlicedUpdate() {}
    // Any thread: the fence of the object's pending upload; sequence number 0
    // for anything without one, and for null.
    virtual AsyncFence GetAsyncFence(const Object*) { return AsyncFence(); }
    // True when the instruction's sequence number moved past the fence's.
    virtual bool HasCompleted(const AsyncFence&) { return true; }
};

// Never null.
AsyncUploadManager& GetAsyncUploadManager();
void SetAsyncUploadManager(AsyncUploadManager* manager);

class SubstanceSystemInterface
{
public:
    virtual ~SubstanceSystemInterface() {}
    // True while it has queued or running work.
    virtual bool IsProcessing() = 0;
    // Main thread: processes its messages and finished textures.
    virtual void Update(bool stopping) = 0;

    // Raised by every object load operation, on the loading thread.
    void AddPendingLoad()
    {
        // relaxed: a plain counter; the system reads it on its own schedule.
        m_PendingLoads.fetch_add(1, std::memory_order_relaxed);
    }
    int32_t GetPendingLoads() const
    {
        // relaxed: see AddPendingLoad.
        return m_PendingLoads.load(std::memory_order_relaxed);
    }

private:
    std::atomic<int32_t> m_PendingLoads{0};
};

// Null when the program has no procedural-texture system.
SubstanceSystemInterface* GetSubstanceSystemPtr();
void SetSubstanceSystemPtr(SubstanceSystemInterface* system);
