#pragma once
// The class library's thread services scripts and the engine's main-thread
// context use: System.Threading.SynchronizationContext (one current context
// per thread), its callback delegate SendOrPostCallback (one object argument)
// and ManualResetEvent (a wait handle that stays signalled once set).
//
//   corvid::SynchronizationContext* context = corvid::SynchronizationContext::get_Current();   // null at first
//   corvid::SynchronizationContext::SetSynchronizationContext(mine);   // this thread only
//   corvid::ManualResetEvent* done = corvid::ManualResetEvent::New(false);
//   done->Set();                     // from any attached thread
//   done->WaitOne();                 // returns once set
//
// The current context is held by a strong handle per thread, released when
// the thread replaces it or ends.
#include "corvid/ClassLibrary.h"
#include "corvid/Toolkit/Delegate.h"

#include <cstdint>

namespace corvid
{
// void(object state).
class SendOrPostCallback : public MulticastDelegate
{
};

class SynchronizationContext : public Object
{
public:
    virtual ~SynchronizationContext() = default;
    static SynchronizationContext* get_Current();
    static void SetSynchronizationContext(SynchronizationContext* context);
};

class ManualResetEvent : public Object
{
public:
    int32_t m_Signalled = 0; // accessed through std::atomic_ref only

    static ManualResetEvent* New(bool initialState);
    void Construct(bool initialState);
    // Release: what the setter wrote before Set is visible after WaitOne.
    bool Set();
    bool Reset();
    // Waits until the event is set; true.
    bool WaitOne();
};

namespace threading_detail
{
bool RegisterThreadingClasses(Image* corlib);
} // namespace threading_detail
} // namespace corvid
