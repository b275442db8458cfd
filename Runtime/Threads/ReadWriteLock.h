#pragma once
// Many readers or one writer. Readers that meet no writer take no mutex and
// never block; a waiting writer goes ahead of readers that arrive after it.
//
//   ReadWriteLock m_Lock;
//   {
//       AutoReadLock lock(m_Lock);     // lookups
//       ...
//   }
//   {
//       AutoWriteLock lock(m_Lock);    // changes
//       ...
//   }
//
// Not recursive: a thread holding the lock, for reading or writing, must not
// lock it again.
#include "Runtime/Threads/Semaphore.h"

#include <atomic>
#include <cstdint>

class ReadWriteLock
{
public:
    ReadWriteLock() : m_State(0) {}
    ReadWriteLock(const ReadWriteLock&) = delete;
    ReadWriteLock& operator=(const ReadWriteLock&) = delete;

    void ReadLock();
    void ReadUnlock();
    void WriteLock();
    void WriteUnlock();

    // The state word: bits 0-20 active readers, 21-41 waiting readers,
    // 42-63 writers holding or waiting.
    uint64_t GetState() const { return m_State.load(std::memory_order_relaxed); } // relaxed: a snapshot for tests

    static uint64_t ActiveReaders(uint64_t state) { return state & kCounterMask; }
    static uint64_t WaitingReaders(uint64_t state) { return (state >> kWaitingShift) & kCounterMask; }
    static uint64_t Writers(uint64_t state) { return state >> kWriterShift; }

private:
    enum : uint64_t
    {
        kWaitingShift = 21,
        kWriterShift = 42,
        kCounterMask = (uint64_t(1) << 21) - 1,
        kOneReader = 1,
        kOneWaitingReader = uint64_t(1) << kWaitingShift,
        kOneWriter = uint64_t(1) << kWriterShift
    };

    std::atomic<uint64_t> m_State;
    Semaphore m_ReaderSemaphore;
    Semaphore m_WriterSemaphore;
};

template <class Lock> class AutoReadLockT
{
public:
    explicit AutoReadLockT(Lock& lock) : m_Lock(lock) { m_Lock.ReadLock(); }
    ~AutoReadLockT() { m_Lock.ReadUnlock(); }
    AutoReadLockT(const AutoReadLockT&) = delete;
    AutoReadLockT& operator=(const AutoReadLockT&) = delete;

private:
    Lock& m_Lock;
};

template <class Lock> class AutoWriteLockT
{
public:
    explicit AutoWriteLockT(Lock& lock) : m_Lock(lock) { m_Lock.WriteLock(); }
    ~AutoWriteLockT() { m_Lock.WriteUnlock(); }
    AutoWriteLockT(const AutoWriteLockT&) = delete;
    AutoWriteLockT& operator=(const AutoWriteLockT&) = delete;

private:
    Lock& m_Lock;
};

typedef AutoReadLockT<ReadWriteLock> AutoReadLock;
typedef AutoWriteLockT<ReadWriteLock> AutoWriteLock;
