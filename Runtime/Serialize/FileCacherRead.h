#pragma once
// Block source over a file of the virtual file system, with two block buffers filled by
// the asynchronous read manager.
//
//   FileCacherRead cacher(kMemSerialization, "Data/level0", 7168, false);
//   CachedReader reader;
//   reader.InitRead(cacher, objectOffset, objectSize);
//
// A locked block is read synchronously unless a buffer holds it already; with read-ahead
// the next block is requested asynchronously into the other buffer. A block that cannot be
// read completely is zero-filled and reported as a failed lock, which the reader turns
// into the corrupted-file error. Used by one thread at a time; needs the read manager.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/Serialize/CacheReaderBase.h"

class FileCacherRead : public CacheReaderBase
{
public:
    FileCacherRead(MemLabelId label, const core::string& path, size_t cacheSize, bool readAhead);
    // Waits for the buffers' reads, then closes the path in the read manager's file cache.
    ~FileCacherRead() override;
    FileCacherRead(const FileCacherRead&) = delete;
    FileCacherRead& operator=(const FileCacherRead&) = delete;

    bool DirectRead(void* destination, size_t position, size_t size) override;
    bool LockCacheBlock(int block, uint8_t** start, uint8_t** end) override;
    void UnlockCacheBlock(int block) override;
    size_t GetCacheSize() const override { return m_CacheSize; }
    core::string GetPathName() const override { return m_Path; }
    size_t GetFileLength() const override { return m_FileSize; }

private:
    struct CacheBuffer
    {
        uint8_t* data;
        int32_t block;
        int32_t locked;
    };
    enum
    {
        kBufferCount = 2
    };

    int RequestBlock(int block, bool* complete);
    bool Request(int block, int buffer, bool synchronous);
    // Waits for the buffer's asynchronous read, if one was started; true when the buffer's
    // last read completed.
    bool WaitForBuffer(int buffer);
    // The command's status may only be read after a wait, so "in flight" is what this
    // cacher started and has not waited for yet.
    bool InFlight(int buffer) const { return m_Pending[buffer]; }

    MemLabelId m_Label;
    size_t m_CacheSize;
    size_t m_FileSize;
    core::string m_Path;
    bool m_ReadAhead;
    CacheBuffer m_Buffers[kBufferCount];
    AsyncReadCommand m_Commands[kBufferCount];
    bool m_Pending[kBufferCount];
    AsyncReadCommand m_DirectCommand;
};
