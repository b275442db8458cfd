/*
 * Gives each thread its own current synchronization context and provides an event that threads can
 * wait on. The context lives behind a strong handle in thread-local storage, which is swapped on
 * each set and freed at thread exit. The event is a single integer accessed atomically: Set stores
 * it with release order and WaitOne polls it with acquire order, so writes made before Set are
 * visible after the wait.
 */
#include "Platform/ManagedRuntime/ClassLibrary/Threading.h"

#include "corvid/ClassBuilder.h"
#include "corvid/Heap.h"
#include "corvid/corvid.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace corvid
{
namespace
{
// The strong handle of this thread's context: the collector does not scan
// thread-local storage, so the context is rooted through the handle.
struct CurrentContext
{
    // Zero means that this thread has no context and there is nothing to free.
    uint32_t handle = 0;
    // Runs at thread exit; without it the handle would keep the context alive after its thread is
    // gone.
    ~CurrentContext()
    {
        if (handle != 0)
            heap::FreeHandle(handle);
    }
};
thread_local CurrentContext t_Current;
} // namespace

SynchronizationContext* SynchronizationContext::get_Current()
{
    return t_Current.handle != 0 ? static_cast<SynchronizationContext*>(heap::GetHandleTarget(t_Current.handle))
                                 : nullptr;
}

void SynchronizationContext::SetSynchronizationContext(SynchronizationContext* context)
{
    const uint32_t previous = t_Current.handle;
    // The new handle is taken before the old one is freed, so setting the same context again never
    // leaves it unrooted. Null stores 0, which get_Current reads as no context.
    t_Current.handle = context ? heap::NewStrongHandle(context) : 0;
    if (previous != 0)
        heap::FreeHandle(previous);
}

ManualResetEvent* ManualResetEvent::New(bool initialState)
{
    const Class* klass = ClassOf<ManualResetEvent>::Get();
    // A class that is not registered gives null here and ends in the same exception as a failed
    // allocation.
    auto* event = static_cast<ManualResetEvent*>(klass ? corvid_object_new(const_cast<Class*>(klass)) : nullptr);
    if (!event)
        RaiseException("System", "OutOfMemoryException", "cannot create a ManualResetEvent");
    event->Construct(initialState);
    return event;
}

void ManualResetEvent::Construct(bool initialState)
{
    // Release, as Set: the object is published to waiters after this.
    std::atomic_ref<int32_t>(m_Signalled).store(initialState ? 1 : 0, std::memory_order_release);
}

bool ManualResetEvent::Set()
{
    // Release pairs with WaitOne's acquire: the setter's writes come first.
    std::atomic_ref<int32_t>(m_Signalled).store(1, std::memory_order_release);
    return true;
}

bool ManualResetEvent::Reset()
{
    // Relaxed: a reset publishes nothing.
    std::atomic_ref<int32_t>(m_Signalled).store(0, std::memory_order_relaxed);
    return true;
}

// Sleeps a millisecond between checks and has no time limit. It leaves the flag set, so later
// waits return at once until Reset.
bool ManualResetEvent::WaitOne()
{
    while (std::atomic_ref<int32_t>(m_Signalled).load(std::memory_order_acquire) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

namespace threading_detail
{
bool RegisterThreadingClasses(Image* corlib)
{
    const char* ns = "System.Threading";
    bool ok = CORVID_CLASS(corlib, SendOrPostCallback, ns, "SendOrPostCallback")
                  .Parent<MulticastDelegate>()
                  .Sealed()
                  .Register() != nullptr;
    // The &= does not short-circuit, so the remaining classes are registered even after one fails,
    // and the result still reports the failure.
    ok &= CORVID_CLASS(corlib, SynchronizationContext, ns, "SynchronizationContext")
              .Method<&SynchronizationContext::get_Current>("get_Current")
              .Method<&SynchronizationContext::SetSynchronizationContext>("SetSynchronizationContext")
              .Register() != nullptr;
    ok &= CORVID_CLASS(corlib, ManualResetEvent, ns, "ManualResetEvent")
              .Sealed()
              .Field("m_Signalled", &ManualResetEvent::m_Signalled, kFieldPrivate)
              .Method<&ManualResetEvent::Construct>(".ctor", kMethodConstructor)
              .Method<&ManualResetEvent::Set>("Set")
              .Method<&ManualResetEvent::Reset>("Reset")
              .Method<&ManualResetEvent::WaitOne>("WaitOne")
              .Register() != nullptr;
    return ok;
}
} // namespace threading_detail
} // namespace corvid
