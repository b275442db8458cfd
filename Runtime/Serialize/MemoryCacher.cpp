/*
 * Keeps an object image in memory as a list of equally sized blocks and lets it be read back in
 * place. The writer grows its list as blocks are locked, and CompleteWriting then fixes the length
 * and trims the list. The reader borrows that block array without owning it, so the writer must
 * outlive the reader and must not be resized while it is read.
 */
#include "Runtime/Serialize/MemoryCacher.h"

#include <climits>

#include "Runtime/Logging/LogAssert.h"

MemoryCacherReadBlocks::MemoryCacherReadBlocks(uint8_t** blocks, size_t length, size_t cacheSize)
    : m_Blocks(blocks), m_Length(static_cast<uint32_t>(length)), m_CacheSize(cacheSize)
{
    if (length > UINT32_MAX)
    {
        // The length is 32-bit; a longer image would silently lose its tail.
        ErrorString("MemoryCacherReadBlocks: memory images of 4 GiB or more are not supported");
        m_Length = 0;
    }
    if (blocks == nullptr && m_Length != 0)
    {
        ErrorString("MemoryCacherReadBlocks: no blocks given for a non-empty image");
        m_Length = 0;
    }
    // Filled last, from the checked members, because readers that lock inline through the shape
    // must see the length of 0 that a rejected image gets.
    m_Shape.cacheSize = m_CacheSize;
    m_Shape.length = m_Length;
    m_Shape.memoryBlocks = m_Blocks;
}

bool MemoryCacherReadBlocks::DirectRead(void* destination, size_t position, size_t size)
{
    return ReadFileCache(*this, destination, position, size);
}

bool MemoryCacherReadBlocks::LockCacheBlock(int block, uint8_t** start, uint8_t** end)
{
    // Blocks at or after the end are empty, so a reader may stand at the end of the image.
    size_t offset = 0;
    // The sign is tested before the cast, and the product is checked for overflow. With 600 bytes
    // in 256-byte blocks, block 2 starts at 512 and spans 88 bytes, while block 3 starts at 768
    // and is an empty success.
    if (block < 0 || m_CacheSize == 0 || __builtin_mul_overflow(static_cast<size_t>(block), m_CacheSize, &offset) ||
        offset >= m_Length)
    {
        *start = *end = nullptr;
        return block >= 0;
    }
    const size_t remaining = m_Length - offset;
    *start = m_Blocks[block];
    *end = *start + (remaining < m_CacheSize ? remaining : m_CacheSize);
    return true;
}

core::string MemoryCacherReadBlocks::GetPathName() const
{
    return core::string("none");
}

void* MemoryCacherReadBlocks::GetAddressOfMemory()
{
    return m_Blocks != nullptr ? m_Blocks[0] : nullptr;
}

BlockMemoryCacheWriter::BlockMemoryCacheWriter(MemLabelId label)
    : m_Label(label), m_Blocks(label), m_FileLength(0), m_LockCount(0)
{
    m_Blocks.reserve(256);
}

BlockMemoryCacheWriter::~BlockMemoryCacheWriter()
{
    ResizeBlocks(0);
}

void BlockMemoryCacheWriter::ResizeBlocks(size_t count)
{
    while (m_Blocks.size() > count)
    {
        ORRERY_FREE(m_Label, m_Blocks.back());
        m_Blocks.pop_back();
    }
    if (count > m_Blocks.capacity())
    {
        const size_t doubled = m_Blocks.capacity() * 2;
        m_Blocks.reserve(doubled > count ? doubled : count);
    }
    while (m_Blocks.size() < count)
        m_Blocks.push_back(static_cast<uint8_t*>(ORRERY_MALLOC_ALIGNED(m_Label, kBlockSize, 16)));
}

bool BlockMemoryCacheWriter::LockCacheBlock(int block, uint8_t** start, uint8_t** end)
{
    if (block < 0)
    {
        ErrorString("BlockMemoryCacheWriter: negative block index");
        *start = *end = nullptr;
        return false;
    }
    // Growing may move the pointer array but not the blocks, so ranges locked earlier stay valid
    // while an array from GetCacheBlocks may not.
    if (static_cast<size_t>(block) + 1 > m_Blocks.size())
        ResizeBlocks(static_cast<size_t>(block) + 1);
    *start = m_Blocks[block];
    *end = *start + kBlockSize;
    m_LockCount++;
    return true;
}

bool BlockMemoryCacheWriter::CompleteWriting(size_t size)
{
    m_FileLength = size;
    // The extra block keeps at least one allocated for an empty image: size 0 keeps 1, 600 keeps
    // 3, and 512 also keeps 3.
    ResizeBlocks(size / kBlockSize + 1);
    return true;
}

core::string BlockMemoryCacheWriter::GetPathName() const
{
    return core::string("MemoryStream");
}
