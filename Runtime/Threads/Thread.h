#pragma once
// An engine thread over POSIX threads. Every engine thread gets its own
// stack allocator for "TempAlloc" for as long as it runs.
//
//   static void* Work(void* userData) { ...; return nullptr; }
//
//   Thread thread;
//   thread.SetName("Loader");                 // the text is not copied
//   thread.SetTempAllocatorSize(256 * 1024);
//   thread.Run(Work, &state);                 // stack size 0 = system default
//   ...
//   thread.WaitForExit();                     // asks it to quit, then joins
//
// Long-running entries poll IsQuitSignaled(). CurrentThreadIsMainThread() is
// valid once Thread::mainThreadId has been recorded at start-up.
#include <pthread.h>
#include <atomic>
#include <cstddef>
#include <cstdint>

typedef pthread_t PlatformThreadId;

// Lowest to highest.
enum ThreadPriority : int32_t
{
    kLowPriority = 0,
    kBelowNormalPriority = 1,
    kNormalPriority = 2,
    kAboveNormalPriority = 3,
    kHighPriority = 4,
    kRealtimePriority = 5
};

class Thread;

class PlatformThread
{
public:
    PlatformThread();

    // Creates the POSIX thread that runs the owner's entry.
    bool Create(Thread* thread, size_t stackSize, int processor);
    void Join(const Thread* thread);
    void UpdatePriority(const Thread* thread) const;
    bool IsCreated() const { return m_Created; }
    int GetProcessor() const { return m_Processor; }
    // Called first on the new thread: returns once Create has published the
    // handle, so the entry may join or query its own thread.
    void WaitUntilPublished() const;

    static PlatformThreadId GetCurrentThreadID() { return pthread_self(); }

    // The scheduling priority for a thread priority, given the policy's range
    // and the priority the thread had when it was created.
    static int ComputeSchedulingPriority(int priority, int capturedPriority, int minimum, int maximum);
    // The quality-of-service class a thread created without a stack size gets.
    static int QualityOfServiceClassForPriority(int priority);

private:
    pthread_t m_Thread;
    int32_t m_DefaultPriority; // scheduling priority captured at creation
    int32_t m_Processor;
    bool m_Created;
    // Set once Create has stored the handle and m_Created; the new thread
    // waits for it, so its own code never sees them half written.
    std::atomic<bool> m_Published{false};
};

class Thread
{
public:
    typedef PlatformThreadId ThreadID;
    typedef void* (*EntryFunction)(void* userData);

    enum
    {
        kDefaultTempAllocatorSize = 0x10000
    };

    Thread();
    // Asks a thread that was started and not yet joined to quit and joins it,
    // so the thread never outlives the object it reads.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // stackSize in bytes, 0 for the system default; processor -1 for any.
    void Run(EntryFunction entry, void* userData, uint32_t stackSize = 0, int processor = -1);
    // Sets the quit flag first when signalQuit and still running, then joins.
    void WaitForExit(bool signalQuit = true);
    void SignalQuit();

    bool IsRunning() const;
    bool IsQuitSignaled() const;

    void SetPriority(ThreadPriority priority);
    ThreadPriority GetPriority() const { return m_Priority; }
    // The name is kept as a pointer: it must outlive the thread.
    void SetName(const char* name) { m_Name = name; }
    const char* GetName() const { return m_Name; }
    void SetTempAllocatorSize(uint32_t size) { m_TempAllocatorSize = size; }
    uint32_t GetTempAllocatorSize() const { return m_TempAllocatorSize; }
    void* GetUserData() const { return m_UserData; }
    int GetProcessor() const { return m_Thread.GetProcessor(); }

    static void Sleep(double seconds);
    static ThreadID GetCurrentThreadID() { return PlatformThread::GetCurrentThreadID(); }
    static bool EqualsCurrentThreadID(ThreadID id) { return pthread_equal(id, pthread_self()) != 0; }

    // The thread that ran the static initialisers; start-up records it again
    // from main() so that it is right whatever the initialisation order.
    static ThreadID mainThreadId;

private:
    friend class PlatformThread;
    static void* RunThreadWrapper(void* thread);

    PlatformThread m_Thread;
    void* m_UserData;
    EntryFunction m_EntryPoint;
    std::atomic<bool> m_Running;
    std::atomic<bool> m_ShouldQuit;
    ThreadPriority m_Priority;
    uint32_t m_TempAllocatorSize;
    const char* m_Name;
};

namespace ThreadHelper
{
void SleepInSeconds(double seconds);
// Gives the calling thread the name of the thread object, when it has one.
void SetThreadName(const Thread* thread);
// Processor affinity is not applied on this platform.
void SetThreadProcessor(const Thread* thread, int processor);
} // namespace ThreadHelper

inline bool CurrentThreadIsMainThread()
{
    return Thread::EqualsCurrentThreadID(Thread::mainThreadId);
}
