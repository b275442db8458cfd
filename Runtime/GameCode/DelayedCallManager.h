#pragma once
// Calls that objects asked to receive later: invocations by name after a delay
// (once or repeating), coroutine continuations, the delayed first start call of
// a script and delayed destruction. Each call names its object by instance id;
// a pass runs the calls that are due and whose mode bits it serves, and drops
// the calls whose object is gone.
//
//   static CallObjectState Ping(Object* o, void* userData) { ...; return kCallObjectFinished; }
//   static CallObjectState FreeName(void* userData) { ...; return kCallObjectFinished; }
//
//   CallDelayed(Ping, PPtr<Object>(behaviour), 2.0f, name, 0.0f, FreeName,
//               DelayedCallManager::kDelayedFixedStep | DelayedCallManager::kDelayedFrameStep);
//   GetDelayedCallManager()->Update(DelayedCallManager::kDelayedFrameStep);   // a player-loop pass
//   GetDelayedCallManager()->CancelCallDelayed(PPtr<Object>(behaviour), Ping, nullptr, nullptr);
//   DestroyObjectDelayed(gameObject, 5.0f);
//
// Calls and clean-ups run during a pass may queue new calls (they wait for a
// later pass) and cancel any call, including the one the pass would visit next.
// A global manager in context slot 8. Main thread only; nothing is locked.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/StlAllocator.h"

#include <cstdint>
#include <set>

// The result of a delayed call or clean-up.
enum CallObjectState : int32_t
{
    kCallObjectNotFinished = 0,
    // The call is finished: a non-repeating call's clean-up runs after it. Any
    // other value leaves the user data to its owner (a coroutine queued again).
    kCallObjectFinished = 1
};

class DelayedCallManager : public GlobalGameManager
{
    DECLARE_RUNTIME_CLASS(DelayedCallManager, GlobalGameManager)
public:
    typedef CallObjectState DelayedCall(Object* object, void* userData);
    typedef CallObjectState CleanupUserData(void* userData);
    // (record's user data, caller's data) -> the record matches.
    typedef bool ShouldCancelCall(void* callUserData, void* cancelUserData);

    // Which passes run a call, and which clock it is queued against.
    enum DelayedCallMode : int32_t
    {
        // The fixed-step pass; queued against the fixed-step time.
        kDelayedFixedStep = 0x01,
        // The per-frame passes; queued against the frame time (the smaller of
        // fixed-step and frame time together with kDelayedFixedStep).
        kDelayedFrameStep = 0x02,
        // The early pass of each frame.
        kDelayedStartupFrame = 0x04,
        // Not before the next frame (set again on every repeat).
        kDelayedNextFrameOnly = 0x08,
        // The pass made when a scene load completes.
        kDelayedAfterSceneLoad = 0x10,
        // The end-of-frame pass.
        kDelayedFrameEnd = 0x20,
        // When the whole queue is cleared the call still runs if its object exists.
        kDelayedFireOnClear = 0x40
    };

    struct Callback
    {
        double time;       // engine clock seconds at which the call is due
        int32_t frame;     // -1, or the lowest frame count at which it may run
        float repeatRate;  // seconds
        bool repeat;       // repeatRate != 0
        void* userData;    // handed to the call and the clean-up
        DelayedCall* call; // never null
        CleanupUserData* cleanup;
        PPtr<Object> object;
        int32_t mode;      // DelayedCallMode bits
        int32_t timeStamp; // the pass counter when queued
    };

    DelayedCallManager(MemLabelId label, ObjectCreationMode mode);
    ~DelayedCallManager() override;

    // ClearAll, then GameManager's clean-up.
    void MainThreadCleanup() override;

    // One pass over the due calls whose mode shares a bit with mask.
    virtual void Update(int modeMask);

    // Removes the object's records of that call that the predicate accepts
    // (every one without predicate) and runs their clean-ups.
    void CancelCallDelayed(PPtr<Object> object, DelayedCall* call, ShouldCancelCall* shouldCancel,
                           void* cancelUserData);
    // Removes the object's records of either call and runs their clean-ups.
    void CancelCallDelayed2(PPtr<Object> object, DelayedCall* callA, DelayedCall* callB);
    bool HasDelayedCall(PPtr<Object> object, DelayedCall* call, ShouldCancelCall* shouldCancel,
                        void* cancelUserData) const;
    // Runs the fire-on-clear calls whose objects exist and every clean-up, and
    // empties the queue.
    void ClearAll();

    // Queues one record (CallDelayed below forwards here).
    void CallDelayed(DelayedCall* call, PPtr<Object> object, float delay, void* userData, float repeatRate,
                     CleanupUserData* cleanup, int mode);

    size_t GetQueuedCallCount() const { return m_CallObjects.size(); }
    int GetPassCounter() const { return m_TimeStamp; }

private:
    // Due time alone; equal times keep queueing order (a multiset inserts after
    // its equals).
    struct CompareByDueTime
    {
        bool operator()(const Callback& a, const Callback& b) const { return a.time < b.time; }
    };
    typedef std::multiset<Callback, CompareByDueTime, stl_allocator<Callback, kMemManager>> Container;

    // The next position of a walk over the queue (a pass or a cancel). Walks may
    // nest (a call that runs a pass), so every open walk is chained here and
    // every removal moves the positions that point at the removed record.
    struct WalkPosition
    {
        Container::iterator next;
        WalkPosition* outer;
    };
    class ScopedWalk;

    Container::iterator Remove(Container::iterator it);
    template <class Matches> void CancelMatching(Matches matches);

    Container m_CallObjects;
    WalkPosition* m_Walks;
    int32_t m_TimeStamp;
};

// The delayed-call manager of the manager context (slot 8); null when none.
DelayedCallManager* GetDelayedCallManager();

// Queues a call in the context's delayed-call manager. Without one the call
// cannot run: it is logged and its clean-up runs at once.
void CallDelayed(DelayedCallManager::DelayedCall* call, PPtr<Object> object, float delay = -1.0f,
                 void* userData = nullptr, float repeatRate = 0.0f,
                 DelayedCallManager::CleanupUserData* cleanup = nullptr,
                 int mode = DelayedCallManager::kDelayedFixedStep | DelayedCallManager::kDelayedFrameStep);

// Destroys the object after the delay (mode 0x43: also when the queue is cleared).
void DestroyObjectDelayed(Object* object, float delay);
CallObjectState DelayedDestroyCallback(Object* object, void* userData);

// The player-loop steps of the delayed calls; the player core stores each Forward
// in its step slot. Nothing happens without a delayed-call manager.
struct EarlyUpdateScriptRunDelayedStartupFrameRegistrator
{
    static void Forward(); // mask 0x04
};
struct FixedUpdateScriptRunDelayedFixedFrameRateRegistrator
{
    static void Forward(); // mask 0x01, only when the world plays this frame
};
struct UpdateScriptRunDelayedDynamicFrameRateRegistrator
{
    static void Forward(); // mask 0x02
};
struct PostLateUpdateScriptRunDelayedDynamicFrameRateRegistrator
{
    static void Forward(); // mask 0x02
};
// The delayed-call parts of PlayerSendFrameComplete (mask 0x20) and of
// CleanupAfterLoad (mask 0x10), which the player core calls.
void RunDelayedFrameEndCalls();
void RunDelayedAfterSceneLoadCalls();
