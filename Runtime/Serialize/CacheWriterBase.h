#pragma once
// Block sink beneath CachedWriter: hands out fixed-size blocks to fill.
//
//   BlockMemoryCacheWriter sink(kMemTempAlloc);
//   CachedWriter writer;
//   writer.InitWrite(sink);
//   writer.Write(&value, sizeof(value));
//   writer.CompleteWriting();            // calls sink.CompleteWriting(byteCount)
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/String.h"

class CacheWriterBase
{
public:
    virtual ~CacheWriterBase() {}

    // Called once with the final byte count.
    virtual bool CompleteWriting(size_t size) = 0;
    virtual bool WriteHeaderAndCloseFile(void* header, size_t position, size_t size);
    // [*start, *end) is the writable block; false when the block could not be provided.
    virtual bool LockCacheBlock(int block, uint8_t** start, uint8_t** end) = 0;
    virtual void UnlockCacheBlock(int block) = 0;
    virtual size_t GetCacheSize() const = 0;
    virtual core::string GetPathName() const = 0;
    virtual void* GetAddressOfMemory();
    virtual size_t GetFileLength() const = 0;
};
