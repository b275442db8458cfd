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
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Runtime/Serialize/CacheReaderBase.h"

class CachedReader
{
public:
    CachedReader()
        : m_Cursor(nullptr), m_BlockStart(nullptr), m_BlockEnd(nullptr), m_Cacher(nullptr), m_MemoryBlocks(nullptr),
          m_Block(-1), m_CacheSize(0), m_MinimumPosition(0), m_MaximumPosition(0), m_CheckedStart(SIZE_MAX),
          m_CheckedEnd(0), m_OutOfBounds(false), m_ResourceImages{nullptr, nullptr, nullptr}
    {
    }

    void InitRead(CacheReaderBase& cacher, size_t position, size_t size)
    {
        // A record inside one block of a memory image is set up without a call.
        const CacheReaderBase::Shape& shape = cacher.GetShape();
        if (shape.memoryBlocks == nullptr || m_OutOfBounds || size > SIZE_MAX - position ||
            !InitReadInMemoryBlock(cacher, shape, position, size))
            InitReadSlow(cacher, position, size);
    }
    void InitResourceImages(ResourceImageGroup& group);

    void SetPosition(size_t position)
    {
        // Inside the checked range and the locked block (its end too, unless that is the
        // next block's start): no lock, nothing to report.
        const size_t base = BlockBase();
        if (position >= m_CheckedStart && position <= m_CheckedEnd && m_Block >= 0 && position >= base &&
            position - base <= BlockBytes() && position - base < m_CacheSize)
            m_Cursor = m_BlockStart + (position - base);
        else
            SetPositionSlow(position);
    }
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
        CopyBytes(destination, m_Cursor, size);
        m_Cursor += size;
        return true;
    }
    // Copies size bytes at position when they lie in the locked block, leaving the cursor
    // after them; false (nothing read) otherwise. For positions the caller checked with
    // CanReadAt: then the same as SetPosition and Read.
    [[gnu::always_inline]] bool TryReadAt(void* destination, size_t position, size_t size)
    {
        const size_t base = BlockBase();
        const size_t bytes = BlockBytes();
        if (m_Block < 0 || position < base || position - base > bytes || bytes - (position - base) < size)
            return false;
        uint8_t* at = m_BlockStart + (position - base);
        CopyBytes(destination, at, size);
        m_Cursor = at + size;
        return true;
    }
    // The locked block's bytes from position on when all of [position, position + size]
    // lies inside the checked range and the block, short of the next block's start; null
    // otherwise. Given the whole checked range, every later read either lies in them or is
    // reported, so they stay the block's while !IsOutOfBounds(); SetCursorInBlock(bytes + n)
    // is then SetPosition(position + n).
    const uint8_t* BytesInBlock(size_t position, size_t size) const
    {
        const size_t base = BlockBase();
        if (m_Block < 0 || !CanReadAt(position, size) || position < base || position - base > BlockBytes() ||
            BlockBytes() - (position - base) < size || position - base + size >= m_CacheSize)
            return nullptr;
        return m_BlockStart + (position - base);
    }
    void SetCursorInBlock(const uint8_t* at) { m_Cursor = const_cast<uint8_t*>(at); }

    template <class T>
    requires std::is_arithmetic_v<T>
    void Read(T& value)
    {
        if (FitsInBlock(sizeof(T)))
        {
            // A typed store, which cannot alias the cursor: it stays in a register.
            T read;
            memcpy(&read, m_Cursor, sizeof(T));
            m_Cursor += sizeof(T);
            value = read;
        }
        else
            UpdateReadCache(&value, sizeof(T));
    }
    // Arithmetic values only, so that Read(buffer, size) never binds here.
    template <class T>
    requires std::is_arithmetic_v<T>
    [[gnu::always_inline]] void Read(T& value, size_t position)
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
    size_t End()
    {
        const size_t position = GetPosition();
        OutOfBoundsError(position, 0);
        if (m_MemoryBlocks)
        {
            // Memory blocks are not unlocked.
            m_Block = -1;
            m_BlockStart = m_BlockEnd = nullptr;
        }
        else
            UnlockBlock();
        SetLogicalCursor(position);
        return position;
    }

    // True when [position, position + size) may not be read; logs the first failure.
    bool OutOfBoundsError(size_t position, size_t size)
    {
        // Inside the range checked at InitRead: no call into the source.
        if (position >= m_CheckedStart && position <= m_CheckedEnd && size <= m_CheckedEnd - position)
            return false;
        return CheckBounds(position, size);
    }
    // True when the next size bytes lie inside the record and the source (logs nothing).
    bool CanReadAhead(size_t size) const { return CanReadAt(GetPosition(), size); }
    bool CanReadAt(size_t position, size_t size) const
    {
        return position >= m_CheckedStart && position <= m_CheckedEnd && size <= m_CheckedEnd - position;
    }
    bool IsOutOfBounds() const { return m_OutOfBounds; }
    // The end of the record range given to InitRead.
    size_t GetRangeEnd() const { return m_MaximumPosition; }

    CacheReaderBase* GetCacher() { return m_Cacher; }
    ResourceImage* GetResourceImage(int kind) const { return kind >= 0 && kind < 3 ? m_ResourceImages[kind] : nullptr; }

    // Short strings and arrays are the common case: copied with two overlapping
    // moves instead of a call.
    static void CopyBytes(void* destination, const uint8_t* source, size_t size)
    {
        uint8_t* out = static_cast<uint8_t*>(destination);
        if (size > 32)
            memcpy(out, source, size);
        else if (size >= 16)
        {
            memcpy(out, source, 16);
            memcpy(out + size - 16, source + size - 16, 16);
        }
        else if (size >= 8)
        {
            memcpy(out, source, 8);
            memcpy(out + size - 8, source + size - 8, 8);
        }
        else if (size >= 4)
        {
            memcpy(out, source, 4);
            memcpy(out + size - 4, source + size - 4, 4);
        }
        else
            for (size_t i = 0; i < size; i++)
                out[i] = source[i];
    }

private:
    size_t BlockBase() const { return m_Block >= 0 ? static_cast<size_t>(m_Block) * m_CacheSize : 0; }
    size_t BlockBytes() const { return static_cast<size_t>(m_BlockEnd - m_BlockStart); }
    bool FitsInBlock(size_t size) const
    {
        // Unsigned: a cursor before the block start gives a huge offset.
        const uintptr_t offset = reinterpret_cast<uintptr_t>(m_Cursor) - reinterpret_cast<uintptr_t>(m_BlockStart);
        const uintptr_t bytes = reinterpret_cast<uintptr_t>(m_BlockEnd) - reinterpret_cast<uintptr_t>(m_BlockStart);
        return size <= bytes && offset <= bytes - size;
    }
    // Moves the cursor to a logical position without touching memory (it may leave the block).
    void SetLogicalCursor(size_t position)
    {
        m_Cursor = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(m_BlockStart) + (position - BlockBase()));
    }
    bool InitReadInMemoryBlock(CacheReaderBase& cacher, const CacheReaderBase::Shape& shape, size_t position,
                               size_t size)
    {
        const size_t cacheSize = shape.cacheSize;
        const size_t length = shape.length;
        const size_t maximum = position + size;
        const size_t checkedEnd = length < maximum ? length : maximum;
        // Memory images are shorter than 4 GiB (the source refuses longer ones), so a
        // 32-bit division finds the block; anything unusual takes the full path.
        if (position >= checkedEnd || length > UINT32_MAX || cacheSize == 0 || cacheSize > UINT32_MAX)
            return false;
        const uint32_t block = static_cast<uint32_t>(position) / static_cast<uint32_t>(cacheSize);
        if (block > static_cast<uint32_t>(INT_MAX))
            return false;
        const size_t base = static_cast<size_t>(block) * cacheSize;
        const size_t inBlock = length - base < cacheSize ? length - base : cacheSize;
        const size_t limit = maximum - base;
        m_Cacher = &cacher;
        m_CacheSize = cacheSize;
        m_MemoryBlocks = shape.memoryBlocks;
        m_MinimumPosition = position;
        m_MaximumPosition = maximum;
        m_CheckedStart = position;
        m_CheckedEnd = checkedEnd;
        m_Block = static_cast<int32_t>(block);
        m_BlockStart = shape.memoryBlocks[block];
        m_BlockEnd = m_BlockStart + (inBlock < limit ? inBlock : limit);
        m_Cursor = m_BlockStart + (position - base);
        return true;
    }
    void InitReadSlow(CacheReaderBase& cacher, size_t position, size_t size);
    void SetPositionSlow(size_t position);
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
    // The source's block table when it is an image of memory blocks (locked inline), else null.
    uint8_t* const* m_MemoryBlocks;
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
