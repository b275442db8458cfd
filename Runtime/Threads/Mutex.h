#pragma once
// Recursive mutex: the thread that holds it may lock it again.
//
//   Mutex m_Mutex;
//   void Foo::Add(int v)
//   {
//       Mutex::AutoLock lock(m_Mutex);   // unlocks at the end of the scope
//       m_Values.push_back(v);
//   }
//
//   if (m_Mutex.TryLock()) { ...; m_Mutex.Unlock(); }
//   m_Mutex.BlockUntilUnlocked();        // waits until no other thread holds it
#include <pthread.h>

// A recursive POSIX mutex.
class PlatformMutex
{
public:
    PlatformMutex()
    {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutex_init(&m_Mutex, &attr);
        pthread_mutexattr_destroy(&attr);
    }
    ~PlatformMutex() { pthread_mutex_destroy(&m_Mutex); }
    PlatformMutex(const PlatformMutex&) = delete;
    PlatformMutex& operator=(const PlatformMutex&) = delete;

    void Lock() { pthread_mutex_lock(&m_Mutex); }
    void Unlock() { pthread_mutex_unlock(&m_Mutex); }
    bool TryLock() { return pthread_mutex_trylock(&m_Mutex) == 0; }

private:
    pthread_mutex_t m_Mutex;
};

class Mutex
{
public:
    class AutoLock
    {
    public:
        explicit AutoLock(Mutex& mutex) : m_Mutex(&mutex) { m_Mutex->Lock(); }
        ~AutoLock() { m_Mutex->Unlock(); }
        AutoLock(const AutoLock&) = delete;
        AutoLock& operator=(const AutoLock&) = delete;

    private:
        Mutex* m_Mutex;
    };

    void Lock() { m_Mutex.Lock(); }
    void Unlock() { m_Mutex.Unlock(); }
    // True when the mutex was locked by this call.
    bool TryLock() { return m_Mutex.TryLock(); }
    void BlockUntilUnlocked()
    {
        Lock();
        Unlock();
    }

private:
    PlatformMutex m_Mutex;
};
