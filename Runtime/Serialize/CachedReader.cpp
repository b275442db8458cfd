/*
 * Reads a bounded byte range from a block source through a cursor into at most one locked block.
 * InitReadSlow binds the source and range and must come first; SetPositionSlow then changes blocks
 * through LockBlock, and ReadAcrossBlocks serves reads that span blocks, using UpdateReadCache for
 * what is left after the whole blocks. Range errors and failed block reads end in ReportCorrupted,
 * which sets m_OutOfBounds; InitReadSlow does not clear that flag, and while it is set reads are
 * filled with zeros.
 */
#include "Runtime/Serialize/CachedReader.h"

#include <climits>

#include "Runtime/Logging/LogAssert.h"

// Copies only the pointers, null ones included; the images stay owned by the serialized file.
void CachedReader::InitResourceImages(ResourceImageGroup& group)
{
    for (int i = 0; i < 3; i++)
        m_ResourceImages[i] = group.resourceImages[i];
}

void CachedReader::ReportCorrupted()
{
    if (m_OutOfBounds)
        return;
    m_OutOfBounds = true;
    // From here on every read takes the slow path, which yields zeros.
    m_BlockEnd = m_BlockStart;
    // An inverted range contains no position, so nothing passes as already checked.
    m_CheckedStart = SIZE_MAX;
    m_CheckedEnd = 0;
    core::string message("The file '");
    if (m_Cacher != nullptr)
        message += m_Cacher->GetPathName();
    message += "' is corrupted! Remove it and launch orrery again!\n[Position out of bounds!]";
    DebugStringToFile(message.c_str(), 0, __FILE__, __LINE__, kLogModeErrorReport);
}

// Returns true on error. A zero cache size is an error because callers divide by it. With length
// 100, 20 bytes at position 90 fail because only 10 are left; subtracting avoids a wrap in
// position + size.
bool CachedReader::CheckBounds(size_t position, size_t size)
{
    if (m_OutOfBounds)
        return true;
    if (m_Cacher == nullptr || m_CacheSize == 0)
    {
        ReportCorrupted();
        return true;
    }
    const size_t length = m_Cacher->GetFileLength();
    const bool pastFile = position > length || size > length - position;
    const bool pastRange = position > m_MaximumPosition || size > m_MaximumPosition - position;
    if (pastFile || pastRange || position < m_MinimumPosition)
    {
        ReportCorrupted();
        return true;
    }
    return false;
}

void CachedReader::UnlockBlock()
{
    // LockBlock uses memory blocks directly without locking them, so there is nothing to give
    // back.
    if (m_Block >= 0 && m_Cacher != nullptr && m_MemoryBlocks == nullptr)
        m_Cacher->UnlockCacheBlock(m_Block);
    m_Block = -1;
    m_BlockStart = m_BlockEnd = nullptr;
}

bool CachedReader::LockBlock(int block)
{
    UnlockBlock();
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    bool complete = true;
    if (m_MemoryBlocks != nullptr)
    {
        // As MemoryCacherReadBlocks::LockCacheBlock: blocks at or after the end are empty.
        const size_t length = m_Cacher->GetShape().length;
        size_t offset = 0;
        // A block at or past the end is empty but complete; only a negative number is a failure
        // here.
        if (block < 0 || __builtin_mul_overflow(static_cast<size_t>(block), m_CacheSize, &offset) || offset >= length)
            complete = block >= 0;
        else
        {
            const size_t remaining = length - offset;
            start = m_MemoryBlocks[block];
            end = start + (remaining < m_CacheSize ? remaining : m_CacheSize);
        }
    }
    else
        complete = m_Cacher->LockCacheBlock(block, &start, &end);
    // Bytes past the record are not readable in any block: reads there are reported, as
    // in the record's first block, instead of yielding the next object's bytes.
    const size_t base = block >= 0 ? static_cast<size_t>(block) * m_CacheSize : 0;
    // With 256-byte blocks and a record ending at 600, block 2 starts at 512 and exposes 88 bytes.
    const size_t limit = m_MaximumPosition > base ? m_MaximumPosition - base : 0;
    if (start != nullptr && static_cast<size_t>(end - start) > limit)
        end = start + limit;
    // Stored even when the lock was incomplete, so that UnlockBlock still releases it, and before
    // ReportCorrupted, which empties the block through m_BlockEnd.
    m_Block = block;
    m_BlockStart = start;
    m_BlockEnd = end;
    if (!complete)
    {
        // A block the source could not read fully is corrupt data, not a short success.
        ReportCorrupted();
        return false;
    }
    return true;
}

void CachedReader::InitReadSlow(CacheReaderBase& cacher, size_t position, size_t size)
{
    const CacheReaderBase::Shape& shape = cacher.GetShape();
    m_Cacher = &cacher;
    m_CacheSize = shape.cacheSize != 0 ? shape.cacheSize : cacher.GetCacheSize();
    m_MemoryBlocks = shape.cacheSize != 0 ? shape.memoryBlocks : nullptr;
    m_MinimumPosition = position;
    // Saturates, so a huge size cannot wrap round to a small limit.
    m_MaximumPosition = size > SIZE_MAX - position ? SIZE_MAX : position + size;
    // The block number is reset without an unlock, so no block may still be locked from an earlier
    // source.
    m_Block = -1;
    m_BlockStart = m_BlockEnd = nullptr;
    m_CheckedStart = SIZE_MAX;
    m_CheckedEnd = 0;
    if (!m_OutOfBounds && m_CacheSize != 0)
    {
        const size_t length = shape.cacheSize != 0 ? shape.length : cacher.GetFileLength();
        m_CheckedStart = position;
        m_CheckedEnd = length < m_MaximumPosition ? length : m_MaximumPosition;
    }

    // Checked before locking, so a corrupt offset never becomes a block number.
    if (OutOfBoundsError(position, 0) || position / m_CacheSize > static_cast<size_t>(INT_MAX))
    {
        ReportCorrupted();
        SetLogicalCursor(position);
        return;
    }
    const int block = static_cast<int>(position / m_CacheSize);
    if (LockBlock(block))
    {
        const size_t limit = m_MaximumPosition - BlockBase();
        if (BlockBytes() > limit)
            m_BlockEnd = m_BlockStart + limit;
    }
    // The position was checked and its block locked above.
    SetLogicalCursor(position);
}

void CachedReader::SetPositionSlow(size_t position)
{
    if (!OutOfBoundsError(position, 0))
    {
        if (position / m_CacheSize > static_cast<size_t>(INT_MAX))
        {
            ReportCorrupted();
            SetLogicalCursor(position);
            return;
        }
        const int block = static_cast<int>(position / m_CacheSize);
        if (block != m_Block)
            LockBlock(block);
    }
    SetLogicalCursor(position);
}

// With 256-byte blocks in a long enough file, 600 bytes at position 250 split into a 6-byte tail,
// 512 bytes read directly and 82 bytes through UpdateReadCache.
void CachedReader::ReadAcrossBlocks(void* destination, size_t size)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    size_t position = GetPosition();
    if (OutOfBoundsError(position, size))
    {
        memset(out, 0, size);
        return;
    }

    // Tail of the current block.
    if (position % m_CacheSize != 0)
    {
        if (static_cast<int>(position / m_CacheSize) != m_Block)
            SetPosition(position);
        const size_t toBlockEnd = m_CacheSize * (position / m_CacheSize + 1) - position;
        size_t count = toBlockEnd < size ? toBlockEnd : size;
        const size_t available = FitsInBlock(0) ? static_cast<size_t>(m_BlockEnd - m_Cursor) : 0;
        if (count > available)
            count = available;
        memcpy(out, m_Cursor, count);
        m_Cursor += count;
        out += count;
        position += count;
        size -= count;
    }
    if (m_OutOfBounds)
    {
        // The bytes copied so far plus those remaining make up the whole request, so all of it is
        // cleared.
        memset(destination, 0, static_cast<size_t>(out - static_cast<uint8_t*>(destination)) + size);
        return;
    }

    // Whole blocks bypass the cache.
    const size_t length = m_Cacher->GetFileLength();
    const size_t wholeEnd = position + size < length ? position + size : length;
    const size_t directBytes = (wholeEnd - position) / m_CacheSize * m_CacheSize;
    if (directBytes > 0)
    {
        if (!m_Cacher->DirectRead(out, position, directBytes))
        {
            memset(out, 0, directBytes);
            ReportCorrupted();
        }
        // Moves the cursor without locking a block here; UpdateReadCache sees to that if bytes
        // remain.
        SetLogicalCursor(position + directBytes);
        out += directBytes;
        size -= directBytes;
    }

    while (size > 0)
    {
        const size_t count = size < m_CacheSize ? size : m_CacheSize;
        UpdateReadCache(out, count);
        out += count;
        size -= count;
    }
    // A read either delivers every byte or none: no mix of data and zeros.
    if (m_OutOfBounds)
        memset(destination, 0, static_cast<size_t>(out - static_cast<uint8_t*>(destination)));
}

// Handles at most two adjacent blocks, so size must not exceed m_CacheSize. With 256-byte blocks,
// 20 bytes at position 250 take 6 from block 0; the cursor then moves to 270 and the other 14 come
// from the start of block 1.
void CachedReader::UpdateReadCache(void* destination, size_t size)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    const size_t position = GetPosition();
    if (OutOfBoundsError(position, size))
    {
        memset(out, 0, size);
        return;
    }
    SetPosition(position);
    // Locking the block can fail even when the range was valid, so the flag is tested again.
    if (m_OutOfBounds)
    {
        memset(out, 0, size);
        return;
    }
    const size_t available = FitsInBlock(0) ? static_cast<size_t>(m_BlockEnd - m_Cursor) : 0;
    const size_t first = size < available ? size : available;
    memcpy(out, m_Cursor, first);
    if (first == size)
    {
        m_Cursor += size;
        return;
    }

    // The rest lies at the start of the next block.
    SetPosition(position + size);
    const size_t rest = size - first;
    // Confirms that the block now held directly follows the first part and has enough valid bytes;
    // otherwise the part already copied is cleared as well.
    if (m_OutOfBounds || BlockBase() != position + first || BlockBytes() < rest)
    {
        ReportCorrupted();
        memset(out, 0, size);
        return;
    }
    memcpy(out + first, m_BlockStart, rest);
}

void CachedReader::Skip(size_t size)
{
    // A skip within the current block only moves the cursor; a longer one goes through
    // SetPosition.
    if (FitsInBlock(size))
        m_Cursor += size;
    else
        SetPosition(GetPosition() + size);
}
