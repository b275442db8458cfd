#include "Runtime/Serialize/GrowingRingbuffer.h"

#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cstring>

namespace growing_ringbuffer_detail
{
// The largest power of two not above value (value >= 1).
uint64_t FloorPowerOfTwo(uint64_t value)
{
    uint64_t result = 1;
    while (result <= value / 2)
        result *= 2;
    return result;
}
} // namespace growing_ringbuffer_detail

GrowingRingbuffer::GrowingRingbuffer(MemLabelId label, uint32_t firstBlockSize, int64_t maxSize)
    : m_MaxSize(maxSize), m_Label(label), m_Capacity(0), m_BytesInUse(0), m_Head(nullptr), m_Tail(nullptr)
{
    if (firstBlockSize == 0 || (firstBlockSize & (firstBlockSize - 1)) != 0)
    {
        ErrorStringMsg("GrowingRingbuffer: block size %u is not a power of two", firstBlockSize);
        firstBlockSize = uint32_t(growing_ringbuffer_detail::FloorPowerOfTwo(firstBlockSize == 0 ? 1 : firstBlockSize));
    }
    m_Head = m_Tail = CreateBlock(firstBlockSize);
    // seq_cst: the shared counters are changed with full barriers throughout.
    m_Capacity.fetch_add(firstBlockSize, std::memory_order_seq_cst);
}

GrowingRingbuffer::~GrowingRingbuffer()
{
    FreeAllBlocks();
}

GrowingRingbuffer::Block* GrowingRingbuffer::CreateBlock(uint32_t size)
{
    Block* block = ORRERY_NEW(Block, m_Label);
    block->data = static_cast<uint8_t*>(ORRERY_MALLOC_ALIGNED(m_Label, size, 16));
    block->ownsData = true;
    block->label = m_Label;
    block->size = size;
    // relaxed: the block is not shared yet; chaining it publishes it.
    block->readPosition.store(0, std::memory_order_relaxed);
    block->writePosition.store(0, std::memory_order_relaxed);
    block->next.store(nullptr, std::memory_order_relaxed);
    return block;
}

void GrowingRingbuffer::DestroyBlock(Block* block)
{
    if (block->ownsData)
        ORRERY_FREE(block->label, block->data);
    ORRERY_DELETE(block, m_Label);
}

void GrowingRingbuffer::AdvanceWrite(Block* tail, uint32_t bytes)
{
    // seq_cst: the record's bytes are visible before the reader sees the new position.
    const uint32_t written = tail->writePosition.fetch_add(bytes, std::memory_order_seq_cst) + bytes;
    // seq_cst: shared counter, full barrier.
    m_BytesInUse.fetch_add(bytes, std::memory_order_seq_cst);

    // seq_cst: pairs with the reader's position updates.
    const uint32_t read = tail->readPosition.load(std::memory_order_seq_cst);
    if (written - read != tail->size)
        return;
    // seq_cst: shared counter, full barrier.
    const uint64_t capacity = m_Capacity.load(std::memory_order_seq_cst);
    if (m_MaxSize >= 0 && capacity >= uint64_t(m_MaxSize))
        return;
    const uint64_t size = std::min<uint64_t>(growing_ringbuffer_detail::FloorPowerOfTwo(2 * capacity - 1), 0x80000000u);
    Block* block = CreateBlock(uint32_t(size));
    // seq_cst: shared counter, full barrier.
    m_Capacity.fetch_add(size, std::memory_order_seq_cst);
    // seq_cst: the tail's last write position is published before the reader may
    // see the next block and leave this one.
    tail->next.store(block, std::memory_order_seq_cst);
    m_Tail = block;
}

bool GrowingRingbuffer::Write(const void* data, uint32_t size)
{
    if (size == 0)
        return true;
    for (;;)
    {
        Block* tail = m_Tail;
        if (tail == nullptr)
            return false;
        // relaxed: only this thread writes the write position.
        const uint32_t write = tail->writePosition.load(std::memory_order_relaxed);
        // seq_cst: the room read here must not run ahead of the reader's consumption.
        const uint32_t read = tail->readPosition.load(std::memory_order_seq_cst);
        const uint32_t offset = write & (tail->size - 1);
        uint64_t room = std::min<uint64_t>(tail->size - offset, uint64_t(tail->size) + read - write);
        if (m_MaxSize >= 0)
        {
            // seq_cst: shared counter, full barrier.
            const uint64_t used = m_BytesInUse.load(std::memory_order_seq_cst);
            room = used >= uint64_t(m_MaxSize) ? 0 : std::min<uint64_t>(room, uint64_t(m_MaxSize) - used);
        }
        if (room == 0)
            return false;
        if (room < size)
        {
            // Left as padding; the record goes to the next room.
            AdvanceWrite(tail, uint32_t(room));
            continue;
        }
        std::memcpy(tail->data + offset, data, size);
        AdvanceWrite(tail, size);
        return true;
    }
}

const void* GrowingRingbuffer::Peek(uint32_t size)
{
    for (;;)
    {
        Block* head = m_Head;
        if (head == nullptr)
            return nullptr;
        // relaxed: only this thread writes the read position.
        const uint32_t read = head->readPosition.load(std::memory_order_relaxed);
        // seq_cst: pairs with the writer's publishing add.
        uint32_t write = head->writePosition.load(std::memory_order_seq_cst);
        const uint32_t offset = read & (head->size - 1);
        const uint32_t readable = std::min<uint32_t>(head->size - offset, write - read);
        if (readable == 0)
        {
            // seq_cst: pairs with the store that chains the block.
            Block* next = head->next.load(std::memory_order_seq_cst);
            if (next == nullptr)
                return nullptr;
            // The writer may have filled this block just before chaining the next.
            // seq_cst: as above; the final position is visible once next is.
            write = head->writePosition.load(std::memory_order_seq_cst);
            if (write != read)
                continue;
            m_Head = next;
            // seq_cst: shared counter, full barrier.
            m_Capacity.fetch_sub(head->size, std::memory_order_seq_cst);
            DestroyBlock(head);
            continue;
        }
        if (readable < size)
        {
            // Room the writer skipped.
            Consume(readable);
            continue;
        }
        return head->data + offset;
    }
}

void GrowingRingbuffer::Consume(uint32_t size)
{
    if (m_Head == nullptr || size == 0)
        return;
    // seq_cst: the writer may reuse the bytes only after the reader is done with them.
    m_Head->readPosition.fetch_add(size, std::memory_order_seq_cst);
    // seq_cst: shared counter, full barrier.
    m_BytesInUse.fetch_sub(size, std::memory_order_seq_cst);
}

bool GrowingRingbuffer::IsEmpty() const
{
    return GetBytesInUse() == 0;
}

void GrowingRingbuffer::FreeAllBlocks()
{
    Block* block = m_Head;
    while (block != nullptr)
    {
        // relaxed: neither side runs now.
        Block* next = block->next.load(std::memory_order_relaxed);
        DestroyBlock(block);
        block = next;
    }
    m_Head = m_Tail = nullptr;
    // seq_cst: shared counters, full barrier.
    m_Capacity.store(0, std::memory_order_seq_cst);
    m_BytesInUse.store(0, std::memory_order_seq_cst);
}

uint64_t GrowingRingbuffer::GetCapacity() const
{
    // seq_cst: shared counter, full barrier.
    return m_Capacity.load(std::memory_order_seq_cst);
}

uint64_t GrowingRingbuffer::GetBytesInUse() const
{
    // seq_cst: shared counter, full barrier.
    return m_BytesInUse.load(std::memory_order_seq_cst);
}

int GrowingRingbuffer::GetBlockCount() const
{
    int count = 0;
    // relaxed: only meaningful while the writer is idle (tests, statistics).
    for (Block* block = m_Head; block != nullptr; block = block->next.load(std::memory_order_relaxed))
        ++count;
    return count;
}
