/*
 * Serves a file as fixed-size blocks held in two buffers. LockCacheBlock gets a buffer from
 * RequestBlock, which reuses one that already holds the block or fills one with a synchronous
 * Request; read-ahead then starts the following block in the other buffer. m_Pending marks started
 * reads that WaitForBuffer has not collected yet, and such a buffer must be waited for before its
 * bytes or its command are touched. DirectRead bypasses the buffers.
 */
#include "Runtime/Serialize/FileCacherRead.h"

#include <climits>
#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

FileCacherRead::FileCacherRead(MemLabelId label, const core::string& path, size_t cacheSize, bool readAhead)
    : m_Label(label), m_CacheSize(cacheSize), m_FileSize(0), m_ReadAhead(readAhead)
{
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
    {
        ErrorString(Format("FileCacherRead: no file system to read '%s' from", path.c_str()).c_str());
        m_Path = path;
    }
    else
    {
        m_Path = fileSystem->ToAbsolute(path.c_str());
        FileSystemEntry entry(m_Path.c_str());
        // A missing file is not reported here: its length stays 0, so a lock of block 0 yields an
        // empty block.
        if (entry.Exists())
            m_FileSize = static_cast<size_t>(entry.Size());
    }
    if (m_CacheSize == 0)
    {
        // A zero block size would divide by zero in every reader; such a cacher reads nothing.
        ErrorString("FileCacherRead: block size 0");
        m_FileSize = 0;
    }
    // Size and length are fixed from here on.
    m_Shape.cacheSize = m_CacheSize;
    m_Shape.length = m_FileSize;
    for (int i = 0; i < kBufferCount; i++)
    {
        m_Buffers[i].data =
            m_CacheSize != 0 ? static_cast<uint8_t*>(ORRERY_MALLOC_ALIGNED(m_Label, m_CacheSize, 16)) : nullptr;
        m_Buffers[i].block = -1;
        m_Buffers[i].locked = 0;
        m_Pending[i] = false;
    }
}

FileCacherRead::~FileCacherRead()
{
    for (int i = 0; i < kBufferCount; i++)
    {
        // The read manager may still be writing into the buffer, so the read must finish before
        // the memory is freed.
        WaitForBuffer(i);
        if (m_Buffers[i].data != nullptr)
            ORRERY_FREE(m_Label, m_Buffers[i].data);
    }
    AsyncReadForceCloseFile(m_Path);
}

bool FileCacherRead::WaitForBuffer(int buffer)
{
    AsyncReadCommand& command = m_Commands[buffer];
    if (m_Pending[buffer])
    {
        AsyncReadWaitDone(&command);
        m_Pending[buffer] = false;
        if (command.status != AsyncReadCommand::kCompleted && command.buffer != nullptr)
        {
            // A short or failed read must never leave stale or uninitialised bytes behind.
            memset(command.buffer, 0, static_cast<size_t>(command.size));
        }
    }
    return command.status == AsyncReadCommand::kCompleted;
}

// Cuts the block short at the end of the file: with 7168-byte blocks and a 10000-byte file, block
// 1 starts at 7168 and asks for 2832 bytes. A block past the end returns false and leaves the
// buffer as it was. For an asynchronous read, true says nothing about the outcome; WaitForBuffer
// tells that.
bool FileCacherRead::Request(int block, int buffer, bool synchronous)
{
    const size_t offset = static_cast<size_t>(block) * m_CacheSize;
    if (offset >= m_FileSize)
        return false;
    const size_t remaining = m_FileSize - offset;
    AsyncReadCommand& command = m_Commands[buffer];
    command.fileName = m_Path;
    command.buffer = m_Buffers[buffer].data;
    command.size = remaining < m_CacheSize ? remaining : m_CacheSize;
    command.offset = offset;
    m_Buffers[buffer].block = block;
    if (!synchronous)
    {
        AsyncReadRequest(&command);
        // Waited for before the buffer is used or reused, even when the request was refused.
        m_Pending[buffer] = true;
        return true;
    }
    SyncReadRequest(&command);
    if (command.status == AsyncReadCommand::kCompleted)
        return true;
    memset(command.buffer, 0, static_cast<size_t>(command.size));
    return false;
}

// A read-ahead of the wanted block is waited for rather than read twice. Otherwise buffer 1 is
// tried before buffer 0, skipping one in flight. Locked flags are not consulted, so a caller must
// be done with one block before it locks the next.
int FileCacherRead::RequestBlock(int block, bool* complete)
{
    for (int i = 0; i < kBufferCount; i++)
    {
        if (m_Buffers[i].block == block)
        {
            *complete = WaitForBuffer(i);
            return i;
        }
    }
    int chosen = -1;
    for (int i = kBufferCount - 1; i >= 0 && chosen < 0; i--)
        if (!InFlight(i))
            chosen = i;
    if (chosen < 0)
    {
        WaitForBuffer(0);
        chosen = 0;
    }
    *complete = Request(block, chosen, true);
    return chosen;
}

bool FileCacherRead::LockCacheBlock(int block, uint8_t** start, uint8_t** end)
{
    *start = *end = nullptr;
    if (block < 0 || m_CacheSize == 0)
        return false;
    const size_t offset = static_cast<size_t>(block) * m_CacheSize;
    if (offset >= m_FileSize)
        return true; // at or past the end: an empty block, the reader checks its bounds

    bool complete = false;
    const int index = RequestBlock(block, &complete);
    CacheBuffer& buffer = m_Buffers[index];
    buffer.locked = 1;
    const size_t remaining = m_FileSize - offset;
    *start = buffer.data;
    *end = buffer.data + (remaining < m_CacheSize ? remaining : m_CacheSize);
    if (!complete)
    {
        // Zeros stay in the buffer for this lock, but the block is read again next time.
        buffer.block = -1;
        return false;
    }

    // Sequential reading alternates the buffers: block 0 is read into buffer 1 and block 1
    // requested into buffer 0; locking block 1 then waits for buffer 0 and requests block 2 into
    // buffer 1. The INT_MAX test keeps block + 1 from overflowing.
    if (m_ReadAhead && block < INT_MAX)
    {
        const int other = 1 - index;
        if (!InFlight(other) && m_Buffers[other].block != block + 1)
            Request(block + 1, other, false);
    }
    return true;
}

// A lock is a flag, not a count, so one unlock releases the block however often it was locked.
void FileCacherRead::UnlockCacheBlock(int block)
{
    for (int i = 0; i < kBufferCount; i++)
    {
        if (m_Buffers[i].locked && m_Buffers[i].block == block)
        {
            m_Buffers[i].locked = 0;
            return;
        }
    }
    // A failed block was forgotten when it was locked; clear its flag too.
    for (int i = 0; i < kBufferCount; i++)
        if (m_Buffers[i].block == -1)
            m_Buffers[i].locked = 0;
}

bool FileCacherRead::DirectRead(void* destination, size_t position, size_t size)
{
    // Compared by subtraction, as position + size could wrap around for a huge size.
    if (position > m_FileSize || m_FileSize - position < size)
    {
        ErrorString("m_FileSize - position < size");
        memset(destination, 0, size);
        return false;
    }
    // A command of its own, so a read-ahead in progress keeps its request and buffer.
    m_DirectCommand.fileName = m_Path;
    m_DirectCommand.buffer = destination;
    m_DirectCommand.size = size;
    m_DirectCommand.offset = position;
    SyncReadRequest(&m_DirectCommand);
    if (m_DirectCommand.status == AsyncReadCommand::kCompleted)
        return true;
    memset(destination, 0, size);
    return false;
}
