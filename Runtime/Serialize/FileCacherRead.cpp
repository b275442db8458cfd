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
        if (entry.Exists())
            m_FileSize = static_cast<size_t>(entry.Size());
    }
    if (m_CacheSize == 0)
    {
        // A zero block size would divide by zero in every reader; such a cacher reads nothing.
        ErrorString("FileCacherRead: block size 0");
        m_FileSize = 0;
    }
    for (int i = 0; i < kBufferCount; i++)
    {
        m_Buffers[i].data =
            m_CacheSize != 0 ? static_cast<uint8_t*>(ORRERY_MALLOC_ALIGNED(m_Label, m_CacheSize, 16)) : nullptr;
        m_Buffers[i].block = -1;
        m_Buffers[i].locked = 0;
    }
}

FileCacherRead::~FileCacherRead()
{
    for (int i = 0; i < kBufferCount; i++)
    {
        Wait(m_Commands[i]);
        if (m_Buffers[i].data != nullptr)
            ORRERY_FREE(m_Label, m_Buffers[i].data);
    }
    // With the asynchronous read manager, the cached open file of m_Path is closed here.
}

void FileCacherRead::Submit(FileCacherReadCommand& command)
{
    // Synchronous until the asynchronous read manager exists (see the header).
    command.status = FileCacherReadCommand::kInProgress;
    FileAccessor file;
    uint64_t read = 0;
    const bool ok = file.Open(command.fileName.c_str(), kFilePermissionRead) &&
                    file.Read(command.offset, command.size, command.buffer, &read) && read == command.size;
    if (!ok && read < command.size)
    {
        // A short read must never leave stale or uninitialised bytes behind.
        memset(static_cast<uint8_t*>(command.buffer) + read, 0, static_cast<size_t>(command.size - read));
    }
    command.status = ok ? FileCacherReadCommand::kCompleted : FileCacherReadCommand::kFailed;
}

void FileCacherRead::Wait(FileCacherReadCommand&)
{
    // Commands finish inside Submit for now; an asynchronous manager waits here.
}

bool FileCacherRead::Request(int block, FileCacherReadCommand& command, CacheBuffer& buffer, bool synchronous)
{
    const size_t offset = static_cast<size_t>(block) * m_CacheSize;
    if (offset >= m_FileSize)
        return false;
    const size_t remaining = m_FileSize - offset;
    command.fileName = m_Path;
    command.buffer = buffer.data;
    command.size = remaining < m_CacheSize ? remaining : m_CacheSize;
    command.offset = offset;
    buffer.block = block;
    Submit(command);
    if (!synchronous)
        return true;
    Wait(command);
    return command.status == FileCacherReadCommand::kCompleted;
}

int FileCacherRead::RequestBlock(int block, bool* complete)
{
    *complete = true;
    for (int i = 0; i < kBufferCount; i++)
    {
        if (m_Buffers[i].block == block)
        {
            Wait(m_Commands[i]);
            *complete = m_Commands[i].status == FileCacherReadCommand::kCompleted;
            return i;
        }
    }
    int chosen = -1;
    for (int i = kBufferCount - 1; i >= 0 && chosen < 0; i--)
        if (!InFlight(m_Commands[i]))
            chosen = i;
    if (chosen < 0)
    {
        Wait(m_Commands[0]);
        chosen = 0;
    }
    *complete = Request(block, m_Commands[chosen], m_Buffers[chosen], true);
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

    if (m_ReadAhead && block < INT_MAX)
    {
        const int other = 1 - index;
        if (!InFlight(m_Commands[other]) && m_Buffers[other].block != block + 1)
            Request(block + 1, m_Commands[other], m_Buffers[other], false);
    }
    return true;
}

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
    if (position > m_FileSize || m_FileSize - position < size)
    {
        ErrorString("m_FileSize - position < size");
        memset(destination, 0, size);
        return false;
    }
    m_DirectCommand.fileName = m_Path;
    m_DirectCommand.buffer = destination;
    m_DirectCommand.size = size;
    m_DirectCommand.offset = position;
    Submit(m_DirectCommand);
    Wait(m_DirectCommand);
    return m_DirectCommand.status == FileCacherReadCommand::kCompleted;
}
