#include "Runtime/Core/Callbacks/EndOfFrameCallbacks.h"

#include "Runtime/Threads/Mutex.h"

#include <vector>

namespace end_of_frame_callbacks_detail
{
Mutex& Lock()
{
    static Mutex s_Lock;
    return s_Lock;
}
std::vector<EndOfFrameCallback*>& Queue()
{
    static std::vector<EndOfFrameCallback*> s_Queue;
    return s_Queue;
}
} // namespace end_of_frame_callbacks_detail

using namespace end_of_frame_callbacks_detail;

void EndOfFrameCallbacks::Enqueue(EndOfFrameCallback* callback, bool)
{
    if (callback == nullptr)
        return;
    Mutex::AutoLock lock(Lock());
    Queue().push_back(callback);
}

void EndOfFrameCallbacks::Trigger()
{
    std::vector<EndOfFrameCallback*> pending;
    {
        Mutex::AutoLock lock(Lock());
        pending.swap(Queue());
    }
    for (EndOfFrameCallback* callback : pending)
    {
        callback->Run();
        delete callback;
    }
}

size_t EndOfFrameCallbacks::GetPendingCount()
{
    Mutex::AutoLock lock(Lock());
    return Queue().size();
}
