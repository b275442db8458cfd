/*
 * Streams bytes through one locked block of a sink at a time. InitWrite locks block 0, writes that
 * reach the end of the block go through WriteSlow and UpdateWriteCache, and SetPosition swaps the
 * lock when the position enters another block. CompleteWriting releases the last block and hands
 * the sink the final length. A failure sets m_Failed, which stays set until the next InitWrite and
 * makes CompleteWriting return false.
 */
#include "Runtime/Serialize/CachedWriter.h"

#include <climits>

#include "Runtime/Logging/LogAssert.h"

CachedWriter::CachedWriter()
    : m_Cursor(nullptr), m_BlockStart(nullptr), m_BlockEnd(nullptr), m_Block(0), m_Writer(nullptr), m_Failed(false)
{
}

// Leaves the cursor alone on success, so the caller must place it in the new block before anything
// is written.
bool CachedWriter::LockBlock(int block)
{
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    if (!m_Writer->LockCacheBlock(block, &start, &end) || start == nullptr)
    {
        // Later writes are dropped rather than sent through a null block.
        if (!m_Failed)
            ErrorString(Format("CachedWriter: could not lock block %d of '%s'", block, m_Writer->GetPathName().c_str())
                            .c_str());
        m_Failed = true;
        m_Block = block;
        m_BlockStart = m_BlockEnd = m_Cursor = nullptr;
        return false;
    }
    m_Block = block;
    m_BlockStart = start;
    m_BlockEnd = end;
    return true;
}

void CachedWriter::InitWrite(CacheWriterBase& writer)
{
    m_Writer = &writer;
    m_Failed = false;
    if (writer.GetCacheSize() == 0)
    {
        ErrorString("CachedWriter: the sink has a block size of 0");
        m_Failed = true;
        m_Block = 0;
        m_BlockStart = m_BlockEnd = m_Cursor = nullptr;
        return;
    }
    if (LockBlock(0))
        m_Cursor = m_BlockStart;
}

void CachedWriter::SetPosition(size_t position)
{
    if (m_Writer == nullptr || m_Failed)
        return;
    const size_t cacheSize = CacheSize();
    if (position / cacheSize > static_cast<size_t>(INT_MAX))
    {
        ErrorString("CachedWriter: position beyond the largest block number");
        m_Failed = true;
        return;
    }
    const int block = static_cast<int>(position / cacheSize);
    if (block != m_Block)
    {
        // Unlocked before the next lock, so the writer holds one block at a time.
        m_Writer->UnlockCacheBlock(m_Block);
        if (!LockBlock(block))
            return;
    }
    m_Cursor = m_BlockStart + (position - static_cast<size_t>(block) * cacheSize);
}

// Expects size to be at most one block. With 16-byte blocks and the cursor at 12, writing 8 bytes
// copies 4, moves to position 20 (block 1, offset 4) and puts the other 4 at the start of block 1,
// just before the cursor.
void CachedWriter::UpdateWriteCache(const void* source, size_t size)
{
    const uint8_t* in = static_cast<const uint8_t*>(source);
    const size_t position = GetPosition();
    const size_t room = static_cast<size_t>(m_BlockEnd - m_Cursor);
    const size_t first = size < room ? size : room;
    memcpy(m_Cursor, in, first);
    // Also run when the bytes just fill the block: the next one is locked at once and the cursor
    // starts at its offset 0.
    SetPosition(position + size);
    if (m_Failed)
        return;
    if (size > first)
    {
        if (size - first > static_cast<size_t>(m_BlockEnd - m_BlockStart))
        {
            ErrorString("CachedWriter: the sink handed out a block shorter than its block size");
            m_Failed = true;
            return;
        }
        memcpy(m_BlockStart, in + first, size - first);
    }
}

void CachedWriter::WriteSlow(const void* source, size_t size)
{
    if (m_Writer == nullptr || m_Failed)
    {
        if (m_Writer == nullptr)
            ErrorString("CachedWriter: Write before InitWrite");
        return;
    }
    const uint8_t* in = static_cast<const uint8_t*>(source);
    const size_t cacheSize = CacheSize();
    while (size > 0 && !m_Failed)
    {
        const size_t count = size < cacheSize ? size : cacheSize;
        UpdateWriteCache(in, count);
        in += count;
        size -= count;
    }
}

void CachedWriter::Align4Write()
{
    if (m_Cursor == nullptr)
        return;
    const uint8_t zero = 0;
    // From offset 13 of a 16-byte block this writes three zeros, the last of which moves the
    // cursor to offset 0 of the next block and ends the loop.
    while ((static_cast<size_t>(m_Cursor - m_BlockStart) & 3) != 0 && !m_Failed)
        Write(&zero, 1);
}

bool CachedWriter::CompleteWriting()
{
    if (m_Writer == nullptr)
    {
        ErrorString("CachedWriter: CompleteWriting before InitWrite");
        return false;
    }
    // Taken while the pointers are still set, since the offset in the block comes from them.
    const size_t position = GetPosition();
    if (m_BlockStart != nullptr)
        m_Writer->UnlockCacheBlock(m_Block);
    m_BlockStart = m_BlockEnd = m_Cursor = nullptr;
    const bool written = m_Writer->CompleteWriting(position);
    return written && !m_Failed;
}
