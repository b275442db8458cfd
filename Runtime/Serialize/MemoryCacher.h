#pragma once
// In-memory block source and sink: an object image written into 256-byte blocks
// is read back through a reader over the same blocks.
//
//   BlockMemoryCacheWriter sink(kMemTempAlloc);
//   CachedWriter writer;  writer.InitWrite(sink);  ...;  writer.CompleteWriting();
//   MemoryCacherReadBlocks source(sink.GetCacheBlocks(), sink.GetFileLength(), sink.GetCacheSize());
//   CachedReader reader;  reader.InitRead(source, 0, sink.GetFileLength());  ...;  reader.End();
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/CacheWriterBase.h"

// Reads a list of equally sized memory blocks (the last may be partly used); owns nothing.
class MemoryCacherReadBlocks : public CacheReaderBase
{
public:
    MemoryCacherReadBlocks(uint8_t** blocks, size_t length, size_t cacheSize);

    bool DirectRead(void* destination, size_t position, size_t size) override;
    // Final: readers lock these blocks inline through GetShape().
    bool LockCacheBlock(int block, uint8_t** start, uint8_t** end) final;
    void UnlockCacheBlock(int) final {}
    size_t GetCacheSize() const final { return m_CacheSize; }
    core::string GetPathName() const override;
    size_t GetFileLength() const final { return m_Length; }
    void* GetAddressOfMemory() override;

private:
    uint8_t** m_Blocks;
    uint32_t m_Length;
    size_t m_CacheSize;
};

// Grows a list of 256-byte blocks as they are locked.
class BlockMemoryCacheWriter : public CacheWriterBase
{
public:
    enum
    {
        kBlockSize = 256
    };

    explicit BlockMemoryCacheWriter(MemLabelId label);
    ~BlockMemoryCacheWriter() override;

    bool CompleteWriting(size_t size) override;
    bool LockCacheBlock(int block, uint8_t** start, uint8_t** end) override;
    void UnlockCacheBlock(int) override { m_LockCount--; }
    size_t GetCacheSize() const override { return kBlockSize; }
    core::string GetPathName() const override;
    size_t GetFileLength() const override { return m_FileLength; }

    uint8_t** GetCacheBlocks() { return m_Blocks.data(); }
    size_t GetBlockCount() const { return m_Blocks.size(); }

private:
    void ResizeBlocks(size_t count);

    MemLabelId m_Label;
    dynamic_array<uint8_t*> m_Blocks;
    size_t m_FileLength;
    int32_t m_LockCount;
};
