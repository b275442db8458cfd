#include "Runtime/Threads/Thread.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <sched.h>

Thread::ThreadID Thread::mainThreadId = pthread_self();

namespace
{
// Linux rejects longer names (16 bytes with the terminator).
const size_t kMaxPlatformThreadNameLength = 15;

typedef int (*SetNameFunction)(pthread_t, const char*);
typedef int (*SetQosClassFunction)(pthread_attr_t*, int, int);

// Optional platform calls: looked up once by name and skipped when absent.
SetNameFunction LookUpSetNameFunction()
{
    static SetNameFunction s_Function = reinterpret_cast<SetNameFunction>(dlsym(RTLD_DEFAULT, "pthread_setname_np"));
    return s_Function;
}

SetQosClassFunction LookUpSetQosClassFunction()
{
    static SetQosClassFunction s_Function =
        reinterpret_cast<SetQosClassFunction>(dlsym(RTLD_DEFAULT, "pthread_attr_set_qos_class_np"));
    return s_Function;
}

enum QualityOfServiceClass
{
    kQosBackground = 0x09,
    kQosUtility = 0x11,
    kQosDefault = 0x15,
    kQosUserInitiated = 0x19,
    kQosUserInteractive = 0x21
};
} // namespace

// ---------------------------------------------------------------------------
// PlatformThread

PlatformThread::PlatformThread() : m_Thread(), m_DefaultPriority(0), m_Processor(-1), m_Created(false) {}

int PlatformThread::QualityOfServiceClassForPriority(int priority)
{
    switch (priority)
    {
    case kLowPriority:
        return kQosBackground;
    case kBelowNormalPriority:
        return kQosUtility;
    case kHighPriority:
        return kQosUserInitiated;
    case kRealtimePriority:
        return kQosUserInteractive;
    default:
        return kQosDefault;
    }
}

int PlatformThread::ComputeSchedulingPriority(int priority, int capturedPriority, int minimum, int maximum)
{
    switch (priority)
    {
    case kHighPriority:
    case kRealtimePriority:
        return maximum;
    case kNormalPriority:
        return capturedPriority;
    case kBelowNormalPriority:
        return minimum + (capturedPriority - minimum) / 2;
    default:
        return minimum;
    }
}

bool PlatformThread::Create(Thread* thread, size_t stackSize, int processor)
{
    m_Processor = processor;

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (stackSize != 0)
    {
        if (pthread_attr_setstacksize(&attr, stackSize) != 0)
            ErrorStringMsg("Invalid thread stack size %zu; using the system default", stackSize);
    }
    else if (SetQosClassFunction setQosClass = LookUpSetQosClassFunction())
    {
        setQosClass(&attr, QualityOfServiceClassForPriority(thread->m_Priority), 0);
    }

    m_Published.store(false, std::memory_order_relaxed); // relaxed: the thread does not exist yet
    int error = pthread_create(&m_Thread, &attr, Thread::RunThreadWrapper, thread);
    pthread_attr_destroy(&attr);
    if (error != 0)
    {
        ErrorStringMsg("Failed to create thread '%s': %d", thread->m_Name ? thread->m_Name : "", error);
        m_Created = false;
        return false;
    }
    m_Created = true;
    int policy = 0;
    sched_param param;
    if (pthread_getschedparam(m_Thread, &policy, &param) == 0)
        m_DefaultPriority = param.sched_priority;
    if (thread->m_Priority != kNormalPriority)
        UpdatePriority(thread);
    // Release: publishes the handle, the flag and the captured priority to the
    // new thread. Last, because from here on the thread may join itself and
    // clear the handle.
    m_Published.store(true, std::memory_order_release);
    m_Published.notify_one();
    return true;
}

void PlatformThread::WaitUntilPublished() const
{
    // Acquire: pairs with the release in Create, so the handle and the
    // created flag are visible before the entry can join or query them.
    m_Published.wait(false, std::memory_order_acquire);
}

void PlatformThread::UpdatePriority(const Thread* thread) const
{
    if (!m_Created)
        return;
    int policy = 0;
    sched_param param;
    if (pthread_getschedparam(m_Thread, &policy, &param) != 0)
        return;
    int minimum = sched_get_priority_min(policy);
    int maximum = sched_get_priority_max(policy);
    int wanted = ComputeSchedulingPriority(thread->m_Priority, m_DefaultPriority, minimum, maximum);
    if (wanted == param.sched_priority)
        return;
    param.sched_priority = wanted;
    pthread_setschedparam(m_Thread, policy, &param);
}

void PlatformThread::Join(const Thread* thread)
{
    if (!m_Created)
        return;
    if (pthread_equal(m_Thread, pthread_self()))
    {
        ErrorStringMsg("***Thread '%s' tried to join itself!***", thread->m_Name ? thread->m_Name : "");
        // Nobody can join it now; detaching lets the system reclaim it when it ends.
        pthread_detach(m_Thread);
    }
    else
    {
        int error = pthread_join(m_Thread, nullptr);
        if (error != 0)
            ErrorStringMsg("Error joining threads: %d", error);
    }
    m_Thread = pthread_t();
    m_Created = false;
}

// ---------------------------------------------------------------------------
// Thread

Thread::Thread()
    : m_UserData(nullptr), m_EntryPoint(nullptr), m_Running(false), m_ShouldQuit(false), m_Priority(kNormalPriority),
      m_TempAllocatorSize(kDefaultTempAllocatorSize), m_Name(nullptr)
{
}

Thread::~Thread()
{
    if (m_Thread.IsCreated())
        WaitForExit(true);
}

void* Thread::RunThreadWrapper(void* threadPtr)
{
    Thread* thread = static_cast<Thread*>(threadPtr);
    thread->m_Thread.WaitUntilPublished();
    MemoryManager::ThreadInitialize(thread->m_TempAllocatorSize);
    ThreadHelper::SetThreadProcessor(thread, thread->m_Thread.GetProcessor());
    ThreadHelper::SetThreadName(thread);

    void* result = thread->m_EntryPoint(thread->m_UserData);

    // seq_cst: the full barrier makes everything the entry wrote visible
    // before anyone sees the thread as stopped.
    thread->m_Running.store(false, std::memory_order_seq_cst);
    MemoryManager::ThreadCleanup();
    return result;
}

void Thread::Run(EntryFunction entry, void* userData, uint32_t stackSize, int processor)
{
    if (entry == nullptr)
    {
        ErrorString("Thread::Run needs an entry function");
        return;
    }
    if (m_Thread.IsCreated())
    {
        // Relaxed: a stale true only makes us refuse, which is the safe answer.
        if (m_Running.load(std::memory_order_relaxed))
        {
            ErrorStringMsg("Thread '%s' is already running", m_Name ? m_Name : "");
            return;
        }
        // Finished but never joined: reclaim it before reusing the object.
        m_Thread.Join(this);
    }

    // seq_cst: the flags are fully published before the new thread can read them.
    m_ShouldQuit.store(false, std::memory_order_seq_cst);
    m_EntryPoint = entry;
    m_UserData = userData;
    m_Running.store(true, std::memory_order_seq_cst);
    if (!m_Thread.Create(this, stackSize, processor))
        m_Running.store(false, std::memory_order_seq_cst); // seq_cst: as above
}

void Thread::WaitForExit(bool signalQuit)
{
    // seq_cst: the flags are full barriers, as the thread's own code expects.
    if (signalQuit && m_Running.load(std::memory_order_seq_cst))
        SignalQuit();
    m_Thread.Join(this);
    m_Running.store(false, std::memory_order_seq_cst); // seq_cst: as above
}

void Thread::SignalQuit()
{
    // seq_cst: a full barrier, so what was written before the request is
    // visible to the thread once it sees the flag.
    m_ShouldQuit.store(true, std::memory_order_seq_cst);
}

bool Thread::IsRunning() const
{
    // seq_cst: pairs with the full-barrier stores of the flag.
    return m_Running.load(std::memory_order_seq_cst);
}

bool Thread::IsQuitSignaled() const
{
    // seq_cst: pairs with the full-barrier store in SignalQuit.
    return m_ShouldQuit.load(std::memory_order_seq_cst);
}

void Thread::SetPriority(ThreadPriority priority)
{
    if (m_Priority == priority)
        return;
    m_Priority = priority;
    if (IsRunning())
        m_Thread.UpdatePriority(this);
}

void Thread::Sleep(double seconds)
{
    ThreadHelper::SleepInSeconds(seconds);
}

// ---------------------------------------------------------------------------
// ThreadHelper

namespace ThreadHelper
{
void SleepInSeconds(double seconds)
{
    float value = static_cast<float>(seconds);
    // Negative, NaN and values too large for the clock would make nanosleep fail
    // or be undefined; they become a zero-length sleep or the longest one.
    if (!(value > 0.0f))
        value = 0.0f;
    else if (value > 1.0e9f)
        value = 1.0e9f;
    float whole = std::floor(value);
    timespec request;
    request.tv_sec = static_cast<time_t>(whole);
    request.tv_nsec = static_cast<long>((value - whole) * 1000000.0f) * 1000L;
    if (request.tv_nsec > 999999999L)
        request.tv_nsec = 999999999L;
    nanosleep(&request, nullptr);
}

void SetThreadName(const Thread* thread)
{
    if (thread == nullptr || thread->GetName() == nullptr)
        return;
    SetNameFunction setName = LookUpSetNameFunction();
    if (setName == nullptr)
        return;
    char name[kMaxPlatformThreadNameLength + 1];
    strncpy(name, thread->GetName(), kMaxPlatformThreadNameLength);
    name[kMaxPlatformThreadNameLength] = '\0';
    setName(pthread_self(), name);
}

void SetThreadProcessor(const Thread*, int) {}
} // namespace ThreadHelper
