#pragma once
// Callbacks any thread hands the main thread for the end of this frame or the
// next (the player loop's TriggerEndOfFrameCallbacks step runs them):
//
//   struct FreeTable : EndOfFrameCallback
//   {
//       void operator()() override { ORRERY_FREE(kMemDefault, table); ORRERY_DELETE(this, kMemDefault); }
//       void* table;
//   };
//   GetEndOfFrameCallbacks().Enqueue(ORRERY_NEW(FreeTable, kMemDefault)(...), true);  // after the next frame
//   DeleteAtEndOfFrame(oldTable);                                                   // the common case
//
// Enqueue from any thread; DequeAll on the main thread only.
#include <atomic>
#include <cstddef>

class AtomicQueue;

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
    // Callbacks queued and not yet run, in both queues.
    size_t GetPendingCount() const;

private:
    void DequeQueue(int current);

    // Relaxed: a callback racing the switch may land in either queue, which
    // only decides between this frame's and the next frame's drain.
    std::atomic<int> m_Current;
    // Raised before a callback is queued and lowered after it is taken, so 0 means both queues
    // are empty for every Enqueue that happens before DequeAll (relaxed: coherence of this one
    // counter is all that needs); a racing Enqueue counts as after it either way.
    std::atomic<size_t> m_Pending;
    AtomicQueue* m_Queues[2];
};

EndOfFrameCallbacks& GetEndOfFrameCallbacks();
// The player loop's end-of-frame step.
void TriggerEndOfFrameCallbacks();

// Deletes object (allocated with new) when this frame ends.
template <class T> void DeleteAtEndOfFrame(T* object)
{
    struct Deleter : EndOfFrameCallback
    {
        explicit Deleter(T* o) : object(o) {}
        void operator()() override
        {
            delete object;
            delete this;
        }
        T* object;
    };
    GetEndOfFrameCallbacks().Enqueue(new Deleter(object), false);
}
