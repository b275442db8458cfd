#pragma once
// Reads one object's bytes through a block source, straight from the locked block
// when a value lies inside it. Reads outside [position, position + size) or past
// the source's end are reported once as a corrupted file and yield zeros. The
// source's length is taken as fixed while a record is read.
//
//   CachedReader reader;
//   reader.InitRead(cacher, objectOffset, objectSize);
//   int value;  reader.Read(value);
//   reader.Align4Read();
//   size_t endPosition = reader.End();    // the caller compares it with the size
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Runtime/Serialize/CacheReaderBase.h"

class CachedReader
{
public:
    CachedReader();

    void InitRead(CacheReaderBase& cacher, size_t position, size_t size);
    void InitResourceImages(ResourceImageGroup& group);

    void SetPosition(size_t position);
    size_t GetPosition() const
    {
        return static_cast<size_t>(reinterpret_cast<uintptr_t>(m_Cursor) - reinterpret_cast<uintptr_t>(m_BlockStart)) +
               BlockBase();
    }

    void Read(void* destination, size_t size)
    {
        if (!TryRead(destination, size))
            ReadAcrossBlocks(destination, size);
    }
    // Copies size bytes when they lie in the locked block; false (nothing read) otherwise.
    bool TryRead(void* destination, size_t size)
    {
        if (!FitsInBlock(size))
            return false;
        memcpy(destination, m_Cursor, size);
        m_Cursor += size;
        return true;
    }
    template <class T>
    requires std::is_arithmetic_v<T>
    void Read(T& value)
    {
        if (FitsInBlock(sizeof(T)))
        {
            memcpy(&value, m_Cursor, sizeof(T));
            m_Cursor += sizeof(T);
        }
        else
            UpdateReadCache(&value, sizeof(T));
    }
    // Arithmetic values only, so that Read(buffer, size) never binds here.
    template <class T>
    requires std::is_arithmetic_v<T>
    void Read(T& value, size_t position)
    {
        const size_t base = BlockBase();
        if (m_Block >= 0 && position >= base && position - base <= BlockBytes())
            m_Cursor = m_BlockStart + (position - base);
        else
            SetPosition(position);
        Read(value);
    }

    void Skip(size_t size);
    void Align4Read()
    {
        const uintptr_t offset = reinterpret_cast<uintptr_t>(m_Cursor) - reinterpret_cast<uintptr_t>(m_BlockStart);
        const uintptr_t aligned = (offset + 3) & ~static_cast<uintptr_t>(3);
        m_Cursor = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(m_BlockStart) + aligned);
    }
    size_t End();

    // True when [position, position + size) may not be read; logs the first failure.
    bool OutOfBoundsError(size_t position, size_t size)
    {
        // Inside the range checked at InitRead: no call into the source.
        if (position >= m_CheckedStart && position <= m_CheckedEnd && size <= m_CheckedEnd - position)
            return false;
        return CheckBounds(position, size);
    }
    bool IsOutOfBounds() const { return m_OutOfBounds; }
    // The end of the record range given to InitRead.
    size_t GetRangeEnd() const { return m_MaximumPosition; }

    CacheReaderBase* GetCacher() { return m_Cacher; }
    ResourceImage* GetResourceImage(int kind) const { return kind >= 0 && kind < 3 ? m_ResourceImages[kind] : nullptr; }

private:
    size_t BlockBase() const { return m_Block >= 0 ? static_cast<size_t>(m_Block) * m_CacheSize : 0; }
    size_t BlockBytes() const { return static_cast<size_t>(m_BlockEnd - m_BlockStart); }
    bool FitsInBlock(size_t size) const
    {
        return m_Cursor >= m_BlockStart && m_Cursor <= m_BlockEnd && size <= static_cast<size_t>(m_BlockEnd - m_Cursor);
    }
    // Moves the cursor to a logical position without touching memory (it may leave the block).
    void SetLogicalCursor(size_t position)
    {
        m_Cursor = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(m_BlockStart) + (position - BlockBase()));
    }
    bool LockBlock(int block);
    void UnlockBlock();
    void ReadAcrossBlocks(void* destination, size_t size);
    void UpdateReadCache(void* destination, size_t size);
    void ReportCorrupted();
    bool CheckBounds(size_t position, size_t size);

    uint8_t* m_Cursor;
    uint8_t* m_BlockStart;
    uint8_t* m_BlockEnd;
    CacheReaderBase* m_Cacher;
    int32_t m_Block;
    size_t m_CacheSize;
    size_t m_MinimumPosition;
    size_t m_MaximumPosition;
    // [m_CheckedStart, m_CheckedEnd) is readable (record range within the source's
    // length); empty (start past end) until InitRead and once out of bounds.
    size_t m_CheckedStart;
    size_t m_CheckedEnd;
    bool m_OutOfBounds;
    ResourceImage* m_ResourceImages[3];
};
