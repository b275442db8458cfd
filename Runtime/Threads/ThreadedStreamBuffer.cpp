#include "Runtime/Threads/ThreadedStreamBuffer.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/AtomicNode.h"
#include "Runtime/Threads/Semaphore.h"

#include <algorithm>
#include <climits>

namespace
{
// Clamps a signed byte count into 0..limit.
size_t ClampStreamByteCount(int64_t value, size_t limit)
{
    if (value <= 0)
        return 0;
    return static_cast<uint64_t>(value) < limit ? static_cast<size_t>(value) : limit;
}
} // namespace

ThreadedStreamBuffer::ThreadedStreamBuffer(Mode mode, size_t size, MemLabelId label) : ThreadedStreamBuffer(label)
{
    Create(mode, size);
}

ThreadedStreamBuffer::ThreadedStreamBuffer(const void* data, size_t size) : ThreadedStreamBuffer(kMemThread)
{
    m_Mode = kModeFixed;
    m_Buffer = static_cast<char*>(const_cast<void*>(data));
    m_BufferSize = data != nullptr ? size : 0;
    m_OwnsBuffer = false;
    m_Reader.buffer = m_Writer.buffer = m_Buffer;
    m_Reader.size = m_Writer.size = m_BufferSize;
    // The writer is done: everything is already there, and nothing more fits.
    m_Writer.position = m_Writer.end = m_BufferSize;
    // Relaxed: nothing runs concurrently with a constructor.
    m_WriteTotal.value.store(m_BufferSize, std::memory_order_relaxed);
}

ThreadedStreamBuffer::ThreadedStreamBuffer(MemLabelId label)
    : m_Mode(kModeFixed), m_MaxBlockSize(UINT32_MAX), m_Buffer(nullptr), m_BufferSize(0), m_Label(label),
      m_OwnsBuffer(false), m_ReadSemaphore(nullptr), m_WriteSemaphore(nullptr), m_ReaderSpinHook(nullptr),
      m_ReaderSpinData(nullptr), m_ReaderPollHook(nullptr), m_ReaderPollData(nullptr),
      m_ReaderWaitNotification(nullptr), m_ReaderWaitData(nullptr), m_WriterWaitNotification(nullptr),
      m_WriterWaitData(nullptr)
{
    ResetSides();
}

ThreadedStreamBuffer::~ThreadedStreamBuffer()
{
    FreeBuffer();
    DestroySemaphores();
}

void ThreadedStreamBuffer::ResetSides()
{
    m_Reader.buffer = m_Writer.buffer = m_Buffer;
    m_Reader.size = m_Writer.size = m_BufferSize;
    m_Reader.position = m_Writer.position = 0;
    m_Reader.base = m_Writer.base = 0;
    m_Reader.end = 0;
    m_Writer.end = m_BufferSize;
    // Relaxed: resetting is single-threaded by contract; the threads that use
    // the buffer afterwards are started or signalled after it.
    m_Reader.writerWaiting.store(false, std::memory_order_relaxed);
    m_Writer.readerWaiting.store(false, std::memory_order_relaxed);
    m_ReadTotal.value.store(0, std::memory_order_relaxed);
    m_WriteTotal.value.store(0, std::memory_order_relaxed);
}

void ThreadedStreamBuffer::FreeBuffer()
{
    if (m_OwnsBuffer && m_Buffer != nullptr)
        ORRERY_FREE(m_Label, m_Buffer);
    m_Buffer = nullptr;
    m_BufferSize = 0;
    m_OwnsBuffer = false;
}

void ThreadedStreamBuffer::Create(Mode mode, size_t size)
{
    if (mode != kModeThreaded && mode != kModeFixed && mode != kModeGrowable)
    {
        ErrorStringMsg("ThreadedStreamBuffer: unknown mode %d", static_cast<int>(mode));
        mode = kModeFixed;
    }
    m_Mode = mode;
    if (size != 0)
    {
        FreeBuffer();
        m_Buffer = static_cast<char*>(ORRERY_MALLOC_ALIGNED(m_Label, size, kBufferAlignment));
        m_BufferSize = size;
        m_OwnsBuffer = true;
    }
    else if (!m_OwnsBuffer)
    {
        // A view of someone else's data does not carry over into a new buffer.
        m_Buffer = nullptr;
        m_BufferSize = 0;
    }
    ResetSides();

    if (mode == kModeThreaded)
    {
        CreateSemaphores();
        m_MaxBlockSize = static_cast<uint32_t>(std::min<size_t>(m_BufferSize / 2, UINT32_MAX));
        if (m_BufferSize == 0)
            ErrorString("ThreadedStreamBuffer: a threaded buffer needs a size");
    }
    else
    {
        DestroySemaphores();
        m_MaxBlockSize = UINT32_MAX;
    }
}

void ThreadedStreamBuffer::CreateSemaphores()
{
    if (m_ReadSemaphore == nullptr)
        m_ReadSemaphore = ORRERY_NEW(Semaphore, kMemThread)();
    if (m_WriteSemaphore == nullptr)
        m_WriteSemaphore = ORRERY_NEW(Semaphore, kMemThread)();
}

void ThreadedStreamBuffer::DestroySemaphores()
{
    ORRERY_DELETE(m_ReadSemaphore, kMemThread);
    ORRERY_DELETE(m_WriteSemaphore, kMemThread);
}

void ThreadedStreamBuffer::ResetGrowable()
{
    if (m_Mode != kModeGrowable)
    {
        ErrorString("ThreadedStreamBuffer::ResetGrowable on a buffer that is not growable");
        return;
    }
    ResetSides();
}

size_t ThreadedStreamBuffer::GetCurrentSize() const
{
    return m_Mode == kModeGrowable ? m_Writer.position : m_BufferSize;
}

uint32_t ThreadedStreamBuffer::ReportBadAlignment(uint32_t alignment)
{
    ErrorStringMsg("ThreadedStreamBuffer: alignment %u is not a power of two up to %d; using 4", alignment,
                   static_cast<int>(kBufferAlignment));
    return 4;
}

bool ThreadedStreamBuffer::BlockFits(size_t position, size_t end) const
{
    size_t length = end - position;
    if (m_Mode == kModeThreaded && length > m_MaxBlockSize)
    {
        ErrorStringMsg("ThreadedStreamBuffer: a block of %zu bytes is larger than the largest block of %u bytes",
                       length, m_MaxBlockSize);
        return false;
    }
    return true;
}

void ThreadedStreamBuffer::Grow(size_t wantedEnd)
{
    size_t newSize = std::max<size_t>({size_t(kMinGrowSize), wantedEnd, 2 * m_BufferSize});
    if (m_OwnsBuffer)
    {
        m_Buffer = static_cast<char*>(ORRERY_REALLOC_ALIGNED(m_Label, m_Buffer, newSize, kBufferAlignment));
    }
    else
    {
        char* grown = static_cast<char*>(ORRERY_MALLOC_ALIGNED(m_Label, newSize, kBufferAlignment));
        if (m_Buffer != nullptr)
            std::memcpy(grown, m_Buffer, m_BufferSize);
        m_Buffer = grown;
        m_OwnsBuffer = true;
    }
    m_BufferSize = newSize;
    m_Reader.buffer = m_Writer.buffer = m_Buffer;
    m_Reader.size = m_Writer.size = newSize;
    m_Writer.end = newSize;
}

// ---------------------------------------------------------------------------
// Writer side

bool ThreadedStreamBuffer::HandleOutOfBufferToWriteTo(size_t& position, size_t& end)
{
    if (!BlockFits(position, end))
        return false;

    if (m_Mode == kModeGrowable)
    {
        Grow(end);
        return true;
    }
    if (m_Mode == kModeFixed)
    {
        m_Writer.end = m_Writer.size;
        if (end <= m_Writer.end)
            return true;
        ErrorStringMsg("ThreadedStreamBuffer: writing %zu bytes past the end of a fixed buffer of %zu bytes",
                       end - m_Writer.end, m_Writer.size);
        return false;
    }

    if (end > m_Writer.size)
    {
        // The block goes to the start of the next lap; the tail stays unused.
        end -= position;
        position = 0;
        m_Writer.base += m_Writer.size;
    }
    WaitForSpaceToWrite(end);
    return true;
}

void ThreadedStreamBuffer::WaitForSpaceToWrite(size_t end)
{
    int spins = 0;
    for (;;)
    {
        // Acquire: the reader is done with the space it released.
        uint64_t readTotal = m_ReadTotal.value.load(std::memory_order_acquire);
        int64_t room = static_cast<int64_t>(readTotal + m_Writer.size - m_Writer.base);
        m_Writer.end = ClampStreamByteCount(room, m_Writer.size);
        if (end <= m_Writer.end)
            return;
        if (spins < kSpinCount)
        {
            ++spins;
            atomic_internal::CpuRelax();
            continue;
        }

        // Relaxed store, then a seq_cst fence before reading the reader's
        // total: a Dekker pair with the fence in ReadReleaseData, so either the
        // reader sees our flag or we see its new total.
        m_Reader.writerWaiting.store(true, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        // Relaxed: the fence above orders it; a change only means "retry".
        if (m_ReadTotal.value.load(std::memory_order_relaxed) != readTotal)
            m_WriteSemaphore->Signal();
        // acq_rel: whoever clears the flag signals once; the semaphore orders the data.
        if (m_Writer.readerWaiting.exchange(false, std::memory_order_acq_rel))
            m_ReadSemaphore->Signal();
        if (m_WriterWaitNotification)
            m_WriterWaitNotification(m_WriterWaitData, true);
        m_WriteSemaphore->WaitForSignal();
        if (m_WriterWaitNotification)
            m_WriterWaitNotification(m_WriterWaitData, false);
        spins = 0;
    }
}

void ThreadedStreamBuffer::WriteSubmitData()
{
    // Release: the bytes written are complete for a reader that acquires the total.
    m_WriteTotal.value.store(m_Writer.base + m_Writer.position, std::memory_order_release);
    if (m_Mode != kModeThreaded)
        return;
    // seq_cst fence: the total is visible before we test the reader's flag
    // (the Dekker pair with the fence in WaitForDataToRead). The one full
    // barrier of a submit.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // Relaxed test, acq_rel clear: only the side that clears the flag signals;
    // the semaphore orders the data for the woken reader.
    if (m_Writer.readerWaiting.load(std::memory_order_relaxed) &&
        m_Writer.readerWaiting.exchange(false, std::memory_order_acq_rel))
        m_ReadSemaphore->Signal();
}

uint32_t ThreadedStreamBuffer::StreamingChunkSize(uint32_t chunkSize, uint32_t alignment) const
{
    uint32_t unit = alignment < 4 ? 4 : alignment;
    // A piece plus its padding must fit in one block.
    uint32_t largest = m_MaxBlockSize & ~(unit - 1);
    if (chunkSize == 0 || chunkSize > largest)
        chunkSize = largest;
    return chunkSize;
}

void ThreadedStreamBuffer::WriteStreamingData(const void* data, uint32_t size, uint32_t alignment, uint32_t chunkSize)
{
    if (data == nullptr && size != 0)
    {
        ErrorString("ThreadedStreamBuffer::WriteStreamingData without data; writing an empty payload");
        size = 0;
    }
    alignment = ValidAlignment(alignment);
    WriteValueType<uint32_t>(size);
    chunkSize = StreamingChunkSize(chunkSize, alignment);
    if (chunkSize == 0 && size != 0)
    {
        ErrorString("ThreadedStreamBuffer: the buffer is too small to stream through");
        return;
    }

    const char* source = static_cast<const char*>(data);
    for (uint32_t done = 0; done < size;)
    {
        uint32_t piece = std::min(chunkSize, size - done);
        void* destination = GetWriteDataPointer(piece, alignment);
        if (destination == nullptr)
            return;
        std::memcpy(destination, source + done, piece);
        done += piece;
        WriteSubmitData();
    }
    WriteSubmitData();
}

// ---------------------------------------------------------------------------
// Reader side

uint64_t ThreadedStreamBuffer::AvailableToReadUnthreaded() const
{
    // Single-threaded modes read the writer's own position: nothing to wait for.
    return m_Writer.base + m_Writer.position - m_Reader.base;
}

bool ThreadedStreamBuffer::HandleOutOfBufferToReadFrom(size_t& position, size_t& end)
{
    if (!BlockFits(position, end))
        return false;

    if (m_Mode != kModeThreaded)
    {
        m_Reader.end = ClampStreamByteCount(static_cast<int64_t>(AvailableToReadUnthreaded()), m_Reader.size);
        if (end <= m_Reader.end)
            return true;
        ErrorStringMsg("ThreadedStreamBuffer: reading %zu bytes past the end of the data", end - m_Reader.end);
        return false;
    }

    if (end > m_Reader.size)
    {
        // Mirrors the writer's wrap.
        end -= position;
        position = 0;
        m_Reader.base += m_Reader.size;
    }
    WaitForDataToRead(end);
    return true;
}

void ThreadedStreamBuffer::WaitForDataToRead(size_t end)
{
    int spins = 0;
    for (;;)
    {
        // Acquire: the bytes the writer published are complete.
        uint64_t writeTotal = m_WriteTotal.value.load(std::memory_order_acquire);
        m_Reader.end = ClampStreamByteCount(static_cast<int64_t>(writeTotal - m_Reader.base), m_Reader.size);
        if (end <= m_Reader.end)
            return;
        if (spins < kSpinCount)
        {
            if (m_ReaderPollHook)
                m_ReaderPollHook(m_ReaderPollData);
            if (m_ReaderSpinHook && m_ReaderSpinHook(m_ReaderSpinData))
            {
                spins = 0;
                continue;
            }
            atomic_internal::CpuRelax();
            ++spins;
            continue;
        }

        // Relaxed store, then a seq_cst fence before reading the writer's
        // total: a Dekker pair with the fence in WriteSubmitData.
        m_Writer.readerWaiting.store(true, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        // Relaxed: the fence above orders it; a change only means "retry".
        if (m_WriteTotal.value.load(std::memory_order_relaxed) != writeTotal)
            m_ReadSemaphore->Signal();
        // acq_rel: whoever clears the flag signals once; the semaphore orders the data.
        if (m_Reader.writerWaiting.exchange(false, std::memory_order_acq_rel))
            m_WriteSemaphore->Signal();
        if (m_ReaderWaitNotification)
            m_ReaderWaitNotification(m_ReaderWaitData, true);
        if (m_ReaderPollHook)
            m_ReaderPollHook(m_ReaderPollData);
        m_ReadSemaphore->WaitForSignal();
        if (m_ReaderPollHook)
            m_ReaderPollHook(m_ReaderPollData);
        if (m_ReaderWaitNotification)
            m_ReaderWaitNotification(m_ReaderWaitData, false);
        spins = 0;
    }
}

void ThreadedStreamBuffer::ReadReleaseData()
{
    // Release: our reads of the released bytes happen before the writer,
    // acquiring the total, writes over them.
    m_ReadTotal.value.store(m_Reader.base + m_Reader.position, std::memory_order_release);
    if (m_Mode != kModeThreaded)
        return;
    // seq_cst fence: the total is visible before we test the writer's flag
    // (the Dekker pair with the fence in WaitForSpaceToWrite).
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // Relaxed test, acq_rel clear: only the side that clears the flag signals.
    if (m_Reader.writerWaiting.load(std::memory_order_relaxed) &&
        m_Reader.writerWaiting.exchange(false, std::memory_order_acq_rel))
        m_WriteSemaphore->Signal();
}

void ThreadedStreamBuffer::ReadStreamingData(void* data, uint32_t size, uint32_t alignment, uint32_t chunkSize)
{
    alignment = ValidAlignment(alignment);
    uint32_t written = ReadValueType<uint32_t>();
    if (written != size)
        ErrorStringMsg("ThreadedStreamBuffer: reading %u streamed bytes where %u were written", size, written);
    chunkSize = StreamingChunkSize(chunkSize, alignment);
    if (chunkSize == 0 && written != 0)
        return;

    // Walk the pieces the writer wrote, so the two sides stay in step, but
    // never copy more than the destination holds.
    char* destination = static_cast<char*>(data);
    for (uint32_t done = 0; done < written;)
    {
        uint32_t piece = std::min(chunkSize, written - done);
        const void* source = GetReadDataPointer(piece, alignment);
        if (source == nullptr)
            return;
        if (destination != nullptr && done < size)
            std::memcpy(destination + done, source, std::min(piece, size - done));
        done += piece;
        ReadReleaseData();
    }
    ReadReleaseData();
}

// ---------------------------------------------------------------------------
// Signals and hooks

void ThreadedStreamBuffer::SendWriteSignal()
{
    if (m_ReadSemaphore)
        m_ReadSemaphore->Signal();
}

void ThreadedStreamBuffer::WakeConsumerThread()
{
    SendWriteSignal();
}

void ThreadedStreamBuffer::SendReadSignal()
{
    if (m_WriteSemaphore)
        m_WriteSemaphore->Signal();
}

void ThreadedStreamBuffer::SetReaderSpinHook(ReaderSpinHook hook, void* userData)
{
    m_ReaderSpinHook = hook;
    m_ReaderSpinData = userData;
}

void ThreadedStreamBuffer::SetReaderPollHook(ReaderPollHook hook, void* userData)
{
    m_ReaderPollHook = hook;
    m_ReaderPollData = userData;
}

void ThreadedStreamBuffer::SetReaderWaitNotification(WaitNotification notification, void* userData)
{
    m_ReaderWaitNotification = notification;
    m_ReaderWaitData = userData;
}

void ThreadedStreamBuffer::SetWriterWaitNotification(WaitNotification notification, void* userData)
{
    m_WriterWaitNotification = notification;
    m_WriterWaitData = userData;
}
