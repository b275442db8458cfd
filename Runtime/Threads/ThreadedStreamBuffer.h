#pragma once
// A byte ring between exactly one writer thread and one reader thread (or a
// single-threaded buffer in the fixed and growable modes).
//
//   ThreadedStreamBuffer ring(ThreadedStreamBuffer::kModeThreaded, 64 * 1024, kMemThread);
//
//   // writer thread                         // reader thread
//   ring.WriteValueType<int>(kCmdDraw);      int cmd = ring.ReadValueType<int>();
//   ring.WriteValueType(params);             Params p = ring.ReadValueType<Params>();
//   ring.WriteSubmitData();                  ring.ReadReleaseData();
//   ring.WriteStreamingData(src, n, 16, c);  ring.ReadStreamingData(dst, n, 16, c);
//
// Values travel at positions that are multiples of 4 bytes. What the writer
// writes reaches the reader only when the writer submits (publishes its
// write total), and space returns to the writer only when the reader
// releases; a side that has to wait spins first and then sleeps on its
// semaphore. Submit and release at least every half ring: a side waiting on
// data the other side has not published would wait forever. Both sides must
// use the same sizes, alignments and chunk sizes in the same order. A block
// is written in one piece only up to GetMaxBlockSize() bytes; larger payloads
// go through WriteStreamingData, which streams them through the ring.
//
// Each side caches how far it may go (the writer the space the reader has
// released, the reader the data the writer has published) and reads the other
// side's shared total only when the cache runs out; a submit or a release
// costs one full barrier, which a side that may have to wake the other needs.
#include "Runtime/Allocator/MemoryMacros.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

class Semaphore;

class ThreadedStreamBuffer
{
public:
    enum Mode : int32_t
    {
        // Writer and reader on different threads.
        kModeThreaded = 0,
        // A read-only view of existing data, or a buffer filled before it is read.
        kModeFixed = 1,
        // Single-threaded; grows instead of wrapping.
        kModeGrowable = 2
    };

    // Called on each spin while the reader waits; true restarts the spin count.
    typedef bool (*ReaderSpinHook)(void* userData);
    // Called around each block the reader waits for.
    typedef void (*ReaderPollHook)(void* userData);
    // Called with true before a side sleeps and with false after it woke.
    typedef void (*WaitNotification)(void* userData, bool waiting);

    ThreadedStreamBuffer(Mode mode, size_t size, MemLabelId label);
    // A fixed-mode reader over data that the caller keeps alive; nothing is copied.
    ThreadedStreamBuffer(const void* data, size_t size);
    // No buffer yet; Create makes one.
    explicit ThreadedStreamBuffer(MemLabelId label = kMemThread);
    ~ThreadedStreamBuffer();
    ThreadedStreamBuffer(const ThreadedStreamBuffer&) = delete;
    ThreadedStreamBuffer& operator=(const ThreadedStreamBuffer&) = delete;

    // Resets both sides and (re)allocates the buffer when size is not 0.
    void Create(Mode mode, size_t size);
    void CreateSemaphores();
    void DestroySemaphores();
    // Empties a growable buffer, keeping its memory.
    void ResetGrowable();

    Mode GetMode() const { return m_Mode; }
    // The write position in growable mode, else the buffer size.
    size_t GetCurrentSize() const;
    void* GetBuffer() const { return m_Buffer; }
    size_t GetBufferSize() const { return m_BufferSize; }
    uint32_t GetMaxBlockSize() const { return m_MaxBlockSize; }

    // --- writer side ---
    // Room for size bytes at the alignment; null (with an error logged) for a
    // block that can never fit.
    void* GetWriteDataPointer(size_t size, uint32_t alignment);
    template <class T> void WriteValueType(const T& value);
    // In-place writing: where the next size bytes can be written now, with no
    // wrap, wait or growth (null otherwise: write item by item instead). The
    // buffer is 64-byte aligned, so an address has the alignment of its
    // position. CommitInPlaceWrite then moves the write position to the end of
    // what was filled, at most size bytes on.
    char* TryReserveInPlaceWrite(size_t size)
    {
        return size <= m_MaxBlockSize && size <= m_Writer.end - m_Writer.position ? m_Writer.buffer + m_Writer.position
                                                                                  : nullptr;
    }
    void CommitInPlaceWrite(const char* end) { m_Writer.position = size_t(end - m_Writer.buffer); }
    // Publishes everything written so far and wakes a waiting reader.
    void WriteSubmitData();
    // A 32-bit size, then the data in pieces of at most chunkSize bytes, each
    // submitted on its own; chunkSize 0 means the largest block.
    void WriteStreamingData(const void* data, uint32_t size, uint32_t alignment, uint32_t chunkSize);

    // --- reader side ---
    // The next size bytes at the alignment; valid until ReadReleaseData. Null
    // (with an error logged) when a fixed or growable buffer has no more data.
    const void* GetReadDataPointer(size_t size, uint32_t alignment);
    template <class T> T ReadValueType();
    // Returns the space read so far to the writer and wakes it when it waits.
    void ReadReleaseData();
    // The bytes released to the writer so far, over all laps.
    uint64_t GetReleasedReadTotal() const { return m_ReadTotal.value.load(std::memory_order_acquire); }
    // Mirrors WriteStreamingData; a null destination skips the data.
    void ReadStreamingData(void* data, uint32_t size, uint32_t alignment, uint32_t chunkSize);

    // Position and end of the block wanted; on return the block fits (true), or
    // it never can (false, error logged). Growable mode grows the buffer.
    bool HandleOutOfBufferToWriteTo(size_t& position, size_t& end);
    bool HandleOutOfBufferToReadFrom(size_t& position, size_t& end);

    // Wake the reader (the first two) or the writer.
    void SendWriteSignal();
    void WakeConsumerThread();
    void SendReadSignal();

    void SetReaderSpinHook(ReaderSpinHook hook, void* userData);
    void SetReaderPollHook(ReaderPollHook hook, void* userData);
    void SetReaderWaitNotification(WaitNotification notification, void* userData);
    void SetWriterWaitNotification(WaitNotification notification, void* userData);

private:
    enum
    {
        kSpinCount = 10000,
        kMinGrowSize = 4096,
        kBufferAlignment = 64
    };

    struct alignas(64) ReadState
    {
        char* buffer;
        size_t position;
        size_t end;
        size_t size;
        uint64_t base; // bytes of all completed laps
        std::atomic<bool> writerWaiting;
    };

    struct alignas(64) WriteState
    {
        char* buffer;
        size_t position;
        size_t end;
        size_t size;
        uint64_t base;
        std::atomic<bool> readerWaiting;
    };

    struct alignas(64) PublishedTotal
    {
        std::atomic<uint64_t> value;
    };

    void ResetSides();
    void FreeBuffer();
    void Grow(size_t wantedEnd);
    // Alignments are powers of two up to the buffer's own alignment.
    uint32_t ValidAlignment(uint32_t alignment) const;
    static uint32_t ReportBadAlignment(uint32_t alignment);
    uint32_t StreamingChunkSize(uint32_t chunkSize, uint32_t alignment) const;
    bool BlockFits(size_t position, size_t end) const;
    uint64_t AvailableToReadUnthreaded() const;
    void WaitForSpaceToWrite(size_t end);
    void WaitForDataToRead(size_t end);

    static size_t AlignPosition(size_t position, uint32_t alignment)
    {
        return alignment <= 4 ? position : (position + alignment - 1) & ~size_t(alignment - 1);
    }
    static size_t AlignLength(size_t length, uint32_t alignment)
    {
        size_t unit = alignment < 4 ? 4 : alignment;
        return (length + unit - 1) & ~(unit - 1);
    }

    Mode m_Mode;
    uint32_t m_MaxBlockSize;
    char* m_Buffer;
    size_t m_BufferSize;
    MemLabelId m_Label;
    bool m_OwnsBuffer;
    Semaphore* m_ReadSemaphore;
    Semaphore* m_WriteSemaphore;

    ReadState m_Reader;
    PublishedTotal m_ReadTotal;  // reader's base + position
    PublishedTotal m_WriteTotal; // writer's base + position
    WriteState m_Writer;

    ReaderSpinHook m_ReaderSpinHook;
    void* m_ReaderSpinData;
    ReaderPollHook m_ReaderPollHook;
    void* m_ReaderPollData;
    WaitNotification m_ReaderWaitNotification;
    void* m_ReaderWaitData;
    WaitNotification m_WriterWaitNotification;
    void* m_WriterWaitData;
};

inline void* ThreadedStreamBuffer::GetWriteDataPointer(size_t size, uint32_t alignment)
{
    alignment = ValidAlignment(alignment);
    size_t position = AlignPosition(m_Writer.position, alignment);
    size_t end = position + AlignLength(size, alignment);
    // Checked before the fit, so both sides refuse the same blocks.
    if (end - position > m_MaxBlockSize && !BlockFits(position, end))
        return nullptr;
    if (end > m_Writer.end && !HandleOutOfBufferToWriteTo(position, end))
        return nullptr;
    m_Writer.position = end;
    return m_Writer.buffer + position;
}

inline const void* ThreadedStreamBuffer::GetReadDataPointer(size_t size, uint32_t alignment)
{
    alignment = ValidAlignment(alignment);
    size_t position = AlignPosition(m_Reader.position, alignment);
    size_t end = position + AlignLength(size, alignment);
    // Checked before the fit, so both sides refuse the same blocks.
    if (end - position > m_MaxBlockSize && !BlockFits(position, end))
        return nullptr;
    if (end > m_Reader.end && !HandleOutOfBufferToReadFrom(position, end))
        return nullptr;
    m_Reader.position = end;
    return m_Reader.buffer + position;
}

template <class T> inline void ThreadedStreamBuffer::WriteValueType(const T& value)
{
    static_assert(std::is_trivially_copyable<T>::value, "values are copied as bytes");
    if (void* destination = GetWriteDataPointer(sizeof(T), alignof(T)))
        std::memcpy(destination, &value, sizeof(T));
}

template <class T> inline T ThreadedStreamBuffer::ReadValueType()
{
    static_assert(std::is_trivially_copyable<T>::value, "values are copied as bytes");
    T value{};
    if (const void* source = GetReadDataPointer(sizeof(T), alignof(T)))
        std::memcpy(&value, source, sizeof(T));
    return value;
}

inline uint32_t ThreadedStreamBuffer::ValidAlignment(uint32_t alignment) const
{
    if ((alignment & (alignment - 1)) == 0 && alignment <= kBufferAlignment)
        return alignment;
    return ReportBadAlignment(alignment);
}
