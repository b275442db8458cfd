/*
 * Keeps bytes in one aligned block and replaces it with a larger one when the used size outgrows
 * it. Append goes through Resize and Reserve to Reallocate, which swaps the blocks, so pointers
 * taken from GetData go stale after growth. A refused size logs an error and leaves block and size
 * as they were.
 */
#include "Runtime/Core/Containers/GrowableBuffer.h"

#include "Runtime/Logging/LogAssert.h"

#include <cstdint>
#include <cstring>

namespace growable_buffer_detail
{
constexpr size_t kAlignment = 64;
// Reserves stay within a quarter of the size_t range, so doubling one in Resize cannot wrap.
constexpr size_t kMaxBytes = SIZE_MAX >> 2;
} // namespace growable_buffer_detail

GrowableBuffer::GrowableBuffer(MemLabelId label)
    : m_Label(label), m_Data(nullptr), m_Reserved(0), m_Size(0), m_AuxSize(0)
{
}

GrowableBuffer::GrowableBuffer(const GrowableBuffer& other)
    : m_Label(other.m_Label), m_Data(nullptr), m_Reserved(0), m_Size(0), m_AuxSize(other.m_AuxSize)
{
    if (other.m_Reserved != 0)
    {
        m_Data = ORRERY_MALLOC_ALIGNED(m_Label, other.m_Reserved, growable_buffer_detail::kAlignment);
        m_Reserved = other.m_Reserved;
    }
    if (other.m_Size != 0)
        memcpy(m_Data, other.m_Data, other.m_Size);
    m_Size = other.m_Size;
}

GrowableBuffer& GrowableBuffer::operator=(const GrowableBuffer& other)
{
    if (this == &other)
        return *this;
    // With the size at zero, a reallocation skips copying old bytes that are about to be
    // overwritten.
    m_Size = 0;
    Reserve(other.m_Size);
    if (other.m_Size != 0)
        memcpy(m_Data, other.m_Data, other.m_Size);
    m_Size = other.m_Size;
    m_AuxSize = other.m_AuxSize;
    return *this;
}

GrowableBuffer::~GrowableBuffer()
{
    if (m_Data != nullptr)
        ORRERY_FREE(m_Label, m_Data);
}

void GrowableBuffer::Reallocate(size_t reserved)
{
    // A fresh block rather than a realloc, so the 64-byte alignment does not depend on
    // how the allocator reallocates.
    void* block = ORRERY_MALLOC_ALIGNED(m_Label, reserved, growable_buffer_detail::kAlignment);
    if (m_Size != 0)
        memcpy(block, m_Data, m_Size);
    if (m_Data != nullptr)
        ORRERY_FREE(m_Label, m_Data);
    m_Data = block;
    m_Reserved = reserved;
}

void GrowableBuffer::Reserve(size_t bytes)
{
    if (bytes <= m_Reserved)
        return;
    if (bytes > growable_buffer_detail::kMaxBytes)
    {
        ErrorString("GrowableBuffer size exceeds the largest supported size; the buffer is left unchanged");
        return;
    }
    Reallocate(bytes);
}

void GrowableBuffer::Resize(size_t bytes)
{
    if (bytes > m_Reserved)
    {
        size_t doubled = m_Reserved * 2;
        // With 64 bytes reserved, asking for 65 reserves 128, while asking for 200 reserves 200.
        Reserve(bytes > doubled ? bytes : doubled);
        if (bytes > m_Reserved)
            return;
    }
    m_Size = bytes;
}

void GrowableBuffer::Append(const void* data, size_t bytes)
{
    if (bytes == 0)
        return;
    size_t offset = m_Size;
    // Subtracting avoids the wrap that offset + bytes could suffer; offset never exceeds
    // kMaxBytes.
    if (bytes > growable_buffer_detail::kMaxBytes - offset)
    {
        ErrorString("GrowableBuffer size exceeds the largest supported size; nothing appended");
        return;
    }
    Resize(offset + bytes);
    // Resize returns nothing, so a size that did not change is the sign of refused growth.
    if (m_Size != offset + bytes)
        return;
    memcpy(static_cast<char*>(m_Data) + offset, data, bytes);
}
