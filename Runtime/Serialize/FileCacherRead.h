#pragma once
// Block source over a file of the virtual file system, with two block buffers.
//
//   FileCacherRead cacher(kMemSerialization, "Data/level0", 7168, false);
//   CachedReader reader;
//   reader.InitRead(cacher, objectOffset, objectSize);
//
// Not yet asynchronous: block reads are issued as synchronous commands on the
// calling thread until the asynchronous read manager exists; the buffer choice
// and the command records already follow its model, so only Submit and Wait change.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Serialize/CacheReaderBase.h"

// Shaped as the asynchronous read manager's command record.
struct FileCacherReadCommand
{
    enum Status
    {
        kCompleted = 0,
        kInProgress = 1,
        kFailed = 2,
        kNotRequested = 3
    };
    core::string fileName;
    void* buffer = nullptr;
    uint64_t size = 0;
    uint64_t offset = 0;
    Status status = kNotRequested;
};

class FileCacherRead : public CacheReaderBase
{
public:
    FileCacherRead(MemLabelId label, const core::string& path, size_t cacheSize, bool readAhead);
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
    bool Request(int block, FileCacherReadCommand& command, CacheBuffer& buffer, bool synchronous);
    static void Submit(FileCacherReadCommand& command);
    static void Wait(FileCacherReadCommand& command);
    static bool InFlight(const FileCacherReadCommand& command)
    {
        return command.status == FileCacherReadCommand::kInProgress;
    }

    MemLabelId m_Label;
    size_t m_CacheSize;
    size_t m_FileSize;
    core::string m_Path;
    bool m_ReadAhead;
    CacheBuffer m_Buffers[kBufferCount];
    FileCacherReadCommand m_Commands[kBufferCount];
    FileCacherReadCommand m_DirectCommand;
};
