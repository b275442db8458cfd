#pragma once
// Block source beneath CachedReader: hands out fixed-size blocks of a file or of
// memory, one locked at a time.
//
//   MemoryCacherReadBlocks source(blocks, length, 256);
//   UInt8 *begin, *end;
//   if (source.LockCacheBlock(0, &begin, &end)) { ... }
//   source.UnlockCacheBlock(0);
//   ReadFileCache(source, header, 0, sizeof(header));   // any range, block by block
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/String.h"

class ResourceImage;

// Whole resource files loaded beside a serialized file; owned by that file.
struct ResourceImageGroup
{
    ResourceImage* resourceImages[3] = {nullptr, nullptr, nullptr};
};

class CacheReaderBase
{
public:
    virtual ~CacheReaderBase() {}

    // Copies size bytes at the absolute position, bypassing the cache. False when
    // the source could not deliver all of them; the destination is then zero-filled.
    virtual bool DirectRead(void* destination, size_t position, size_t size) = 0;
    // Makes the block resident: [*start, *end) are its valid bytes (empty for a
    // block at or after the end of the source). False when the block could not be
    // read completely; its bytes are then zeros, never stale or uninitialised.
    virtual bool LockCacheBlock(int block, uint8_t** start, uint8_t** end) = 0;
    virtual void UnlockCacheBlock(int block) = 0;
    virtual size_t GetCacheSize() const = 0;
    virtual core::string GetPathName() const = 0;
    virtual size_t GetFileLength() const = 0;
    virtual void* GetAddressOfMemory();

    // Block size, length and, for an image of memory blocks, the block table of a
    // source whose shape does not change after construction, so that a reader takes
    // them without a call per record. A cache size of 0 means not known: ask the
    // virtual functions.
    struct Shape
    {
        size_t cacheSize = 0;
        size_t length = 0;
        // Set only by sources whose blocks are these pointers and whose unlock does
        // nothing: block b is [blocks[b], blocks[b] + min(cacheSize, length - b * cacheSize)).
        uint8_t* const* memoryBlocks = nullptr;
    };
    const Shape& GetShape() const { return m_Shape; }

protected:
    Shape m_Shape;
};

// Copies [position, position + size) through Lock/Unlock of each block it overlaps.
// False (and zeros for the missing bytes) when the range leaves the source or a
// block could not be read.
bool ReadFileCache(CacheReaderBase& reader, void* destination, size_t position, size_t size);
