/*
 * Collects text in a list of fixed-size blocks and joins them into one string on request. The
 * number overloads format into a stack buffer and go through the append that takes a length, which
 * does the copying and opens blocks as they fill. Only the last block can be partly filled, so
 * ToString adds its used count to the running total of the closed ones.
 */
#include "Runtime/Core/Containers/StringBuilder.h"

#include "Runtime/Logging/LogAssert.h"

#include <cstdio>
#include <cstring>

namespace core
{
StringBuilder::StringBuilder(MemLabelId label, size_t blockSize)
    : m_TotalLength(0), m_BlockSize(blockSize), m_Blocks(label)
{
    if (m_BlockSize == 0)
    {
        // Blocks of no bytes would never take a character.
        ErrorString("StringBuilder block size must not be 0; using the default block size");
        m_BlockSize = kDefaultBlockSize;
    }
}

StringBuilder::~StringBuilder()
{
    for (size_t i = 0; i < m_Blocks.size(); ++i)
        if (m_Blocks[i].capacity != 0)
            ORRERY_FREE(m_Blocks.get_memory_label(), m_Blocks[i].data);
}

// Adds the outgoing block's used count to the total, so that count must be final before the call.
void StringBuilder::open_block()
{
    if (!m_Blocks.empty())
        m_TotalLength += m_Blocks.back().used;
    Block block;
    block.data = static_cast<char*>(ORRERY_MALLOC_ALIGNED(m_Blocks.get_memory_label(), m_BlockSize, 16));
    block.used = 0;
    block.capacity = m_BlockSize;
    m_Blocks.push_back(block);
}

void StringBuilder::append(const char* text)
{
    if (text != nullptr)
        append(text, strlen(text));
}

void StringBuilder::append(const char* text, size_t length)
{
    if (length == 0)
        return;
    if (m_Blocks.empty() || m_Blocks.back().used == m_Blocks.back().capacity || m_Blocks.back().capacity == 0)
        open_block();
    char* write = m_Blocks.back().data + m_Blocks.back().used;
    char* end = m_Blocks.back().data + m_Blocks.back().capacity;
    for (;;)
    {
        // With 512-byte blocks, 500 bytes used and 30 to add, the first pass copies 12 and the
        // second copies 18 into a new block.
        size_t n = size_t(end - write) < length ? size_t(end - write) : length;
        memcpy(write, text, n);
        write += n;
        text += n;
        length -= n;
        if (length == 0)
            break;
        // Has to come before open_block, which reads used for the total.
        m_Blocks.back().used = m_Blocks.back().capacity;
        open_block();
        write = m_Blocks.back().data;
        end = write + m_Blocks.back().capacity;
    }
    m_Blocks.back().used = write - m_Blocks.back().data;
}

void StringBuilder::append(int value)
{
    // The longest 32-bit value, -2147483648, needs 11 characters and a terminator.
    char text[16];
    int n = snprintf(text, sizeof(text), "%i", value);
    append(text, size_t(n));
}

void StringBuilder::append(unsigned int value)
{
    char text[16];
    int n = snprintf(text, sizeof(text), "%u", value);
    append(text, size_t(n));
}

core::string StringBuilder::ToString() const
{
    MemLabelId label = m_Blocks.get_memory_label();
    core::string result(label);
    if (m_Blocks.empty())
        return result;
    size_t length = m_TotalLength + m_Blocks.back().used;
    result.reserve(length);
    for (size_t i = 0; i < m_Blocks.size(); ++i)
        result.append(m_Blocks[i].data, m_Blocks[i].used);
    return result;
}
} // namespace core
