#pragma once
#include <cstddef>
// Work queued to run once, at the end of the current frame (the player loop's
// TriggerEndOfFrameCallbacks step), then destroyed:
//
//   struct FreeOldTable : EndOfFrameCallback { void Run() override { delete table; } Table* table; };
//   EndOfFrameCallbacks::Enqueue(new FreeOldTable{...});
//   EndOfFrameCallbacks::DeleteAtEndOfFrame(oldTable);     // the common case
//
// Enqueue may be called from any thread; Trigger runs on the main thread.
class EndOfFrameCallback
{
public:
    virtual ~EndOfFrameCallback() = default;
    virtual void Run() = 0;
};

namespace EndOfFrameCallbacks
{
// Takes ownership; runAlways is kept for callers that queue work which must run
// even when the frame is abandoned (it always runs here).
void Enqueue(EndOfFrameCallback* callback, bool runAlways = true);
// Runs and destroys everything queued so far, in queue order.
void Trigger();
size_t GetPendingCount();

template <class T> void DeleteAtEndOfFrame(T* object)
{
    struct Deleter : EndOfFrameCallback
    {
        explicit Deleter(T* o) : object(o) {}
        void Run() override { delete object; }
        T* object;
    };
    Enqueue(new Deleter(object));
}
} // namespace EndOfFrameCallbacks
