#pragma once
// A single-producer single-consumer byte ring made of a chain of blocks. When
// the tail block fills, a block as large as all blocks so far is chained after
// it; when the reader leaves a block behind, that block is freed. Memory so
// follows the burst size of the writer.
//
//   GrowingRingbuffer ring(kMemSerialization, 4096);        // unbounded
//   ring.WriteValue(int32_t(42));                           // producer thread
//   if (const int32_t* value = ring.PeekValue<int32_t>())   // consumer thread
//   {
//       Use(*value);
//       ring.Consume(sizeof(int32_t));
//   }
//
// Records never straddle blocks: a record that does not fit the contiguous room
// left skips that room, which the reader then discards as padding. The reader
// must ask for the record size the writer wrote.
#include "Runtime/Allocator/MemoryMacros.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class GrowingRingbuffer
{
public:
    // firstBlockSize must be a power of two; maxSize -1 means unbounded.
    GrowingRingbuffer(MemLabelId label, uint32_t firstBlockSize, int64_t maxSize = -1);
    ~GrowingRingbuffer();
    GrowingRingbuffer(const GrowingRingbuffer&) = delete;
    GrowingRingbuffer& operator=(const GrowingRingbuffer&) = delete;

    // Producer. False when there is no room (the ring is at its maximum or its
    // blocks were freed) or the record is larger than a block could hold.
    bool Write(const void* data, uint32_t size);
    template <class T> bool WriteValue(const T& value) { return Write(&value, uint32_t(sizeof(T))); }

    // Consumer. A pointer to the next size contiguous bytes, null when empty.
    const void* Peek(uint32_t size);
    template <class T> const T* PeekValue() { return static_cast<const T*>(Peek(uint32_t(sizeof(T)))); }
    void Consume(uint32_t size);
    bool IsEmpty() const;

    // Frees every block; afterwards writes fail and the ring reads as empty.
    // Only while neither side is in use.
    void FreeAllBlocks();

    uint64_t GetCapacity() const;
    uint64_t GetBytesInUse() const;
    int GetBlockCount() const;

private:
    struct Block
    {
        uint8_t* data;
        bool ownsData;
        MemLabelId label;
        uint32_t size; // a power of two
        // Counters that only grow; the offset in the block is the counter modulo size.
        std::atomic<uint32_t> readPosition;
        std::atomic<uint32_t> writePosition;
        std::atomic<Block*> next;
    };

    Block* CreateBlock(uint32_t size);
    void DestroyBlock(Block* block);
    // Advances the tail's write position (a record or skipped room) and chains
    // a new block when that leaves the tail full.
    void AdvanceWrite(Block* tail, uint32_t bytes);

    int64_t m_MaxSize;
    MemLabelId m_Label;
    std::atomic<uint64_t> m_Capacity;
    std::atomic<uint64_t> m_BytesInUse;
    Block* m_Head; // consumer side
    Block* m_Tail; // producer side
};
