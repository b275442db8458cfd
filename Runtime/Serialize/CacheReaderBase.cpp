/*
 * Copies arbitrary byte ranges out of a block source, locking one block at a time, and supplies
 * the failing default for sources without directly addressable memory.
 */
#include "Runtime/Serialize/CacheReaderBase.h"

#include <cstring>

#include "Runtime/Logging/LogAssert.h"

void* CacheReaderBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheReaderBase which does not support it");
    return nullptr;
}

bool ReadFileCache(CacheReaderBase& reader, void* destination, size_t position, size_t size)
{
    uint8_t* dst = static_cast<uint8_t*>(destination);
    const size_t cacheSize = reader.GetCacheSize();
    const size_t length = reader.GetFileLength();
    // Compared by subtraction because position + size could wrap. A range that leaves the source
    // is zeroed whole, even if it starts inside.
    if (cacheSize == 0 || position > length || size > length - position)
    {
        memset(dst, 0, size);
        return false;
    }

    bool complete = true;
    while (size > 0)
    {
        const size_t blockIndex = position / cacheSize;
        const size_t offset = position - blockIndex * cacheSize;
        // With 256-byte blocks, 20 bytes at position 250 are copied as 6 from block 0 and 14 from
        // block 1.
        const size_t count = size < cacheSize - offset ? size : cacheSize - offset;
        uint8_t* start = nullptr;
        uint8_t* end = nullptr;
        const int block = static_cast<int>(blockIndex);
        const bool locked = reader.LockCacheBlock(block, &start, &end);
        const size_t valid = static_cast<size_t>(end - start);
        if (!locked || offset + count > valid)
        {
            // Never hand out bytes the source did not deliver.
            complete = false;
            memset(dst, 0, count);
        }
        else
            memcpy(dst, start + offset, count);
        // Called after a failed lock too, so each LockCacheBlock is paired with one unlock.
        reader.UnlockCacheBlock(block);
        dst += count;
        position += count;
        size -= count;
    }
    return complete;
}
