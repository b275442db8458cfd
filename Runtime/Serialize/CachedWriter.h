/*
 * Keeps a cursor inside the locked block, so that a small write is a bounds check and a memcpy,
 * while the rest goes to WriteSlow. InitWrite comes first and CompleteWriting last. A failed lock
 * leaves the cursor null, which turns later writes away from the fast path.
 */
#pragma once
// Writes bytes into a block sink, block after block.
//
//   BlockMemoryCacheWriter sink(kMemTempAlloc);
//   CachedWriter writer;
//   writer.InitWrite(sink);
//   writer.Write(&count, sizeof(count));
//   writer.Align4Write();
//   writer.CompleteWriting();    // sink.CompleteWriting(writer.GetPosition())
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Runtime/Serialize/CacheWriterBase.h"

class CachedWriter
{
public:
    CachedWriter();

    void InitWrite(CacheWriterBase& writer);
    void Write(const void* source, size_t size)
    {
        // Strictly less: a write that fills the block exactly takes the slow path, which locks the
        // next block, so the cursor does not rest on m_BlockEnd.
        if (m_Cursor != nullptr && size < static_cast<size_t>(m_BlockEnd - m_Cursor))
        {
            memcpy(m_Cursor, source, size);
            m_Cursor += size;
        }
        else
            WriteSlow(source, size);
    }
    template <class T>
    requires std::is_arithmetic_v<T>
    void Write(const T& value) { Write(&value, sizeof(T)); }
    void Align4Write();

    size_t GetPosition() const
    {
        // With 16-byte blocks, offset 5 in block 2 is position 37.
        return static_cast<size_t>(m_Cursor - m_BlockStart) + static_cast<size_t>(m_Block) * CacheSize();
    }
    void SetPosition(size_t position);
    bool CompleteWriting();

    CacheWriterBase* GetCacheBase() { return m_Writer; }
    bool HasFailed() const { return m_Failed; }

private:
    size_t CacheSize() const { return m_Writer != nullptr ? m_Writer->GetCacheSize() : 0; }
    void WriteSlow(const void* source, size_t size);
    void UpdateWriteCache(const void* source, size_t size);
    bool LockBlock(int block);

    uint8_t* m_Cursor;
    uint8_t* m_BlockStart;
    uint8_t* m_BlockEnd;
    int32_t m_Block;
    CacheWriterBase* m_Writer;
    bool m_Failed;
};
