#include "Runtime/Core/Containers/ConstantString.h"

#include "Runtime/Core/Containers/CommonString.h"

#include <cstring>
#include <new>

bool ConstantString::owns_string() const
{
    return m_Buffer != nullptr && !IsInCommonStringBuffer(m_Buffer);
}

void ConstantString::Retain(const char* text)
{
    if (text == nullptr || IsInCommonStringBuffer(text))
        return;
    // relaxed: taking a further reference needs no ordering, the caller already holds one.
    HeaderOf(text)->refCount.fetch_add(1, std::memory_order_relaxed);
}

void ConstantString::Release(const char* text)
{
    if (text == nullptr || IsInCommonStringBuffer(text))
        return;
    OwnedHeader* header = HeaderOf(text);
    // seq_cst (a full barrier): the last owner must see every other owner's use of the block before it frees it.
    if (header->refCount.fetch_sub(1, std::memory_order_seq_cst) == 1)
    {
        MemLabelId label = header->label;
        header->~OwnedHeader();
        ORRERY_FREE(label, header);
    }
}

void ConstantString::assign(const char* text, MemLabelId label)
{
    // The new text is found or copied before the old one is released: text may
    // point into this string's own block.
    const char* replacement = nullptr;
    if (text != nullptr)
    {
        CommonStringTable* table = GetCommonStringTable();
        replacement = table != nullptr ? table->FindCommonString(text) : nullptr;
        if (replacement == nullptr)
        {
            size_t length = strlen(text);
            void* block = ORRERY_MALLOC_ALIGNED(label, sizeof(OwnedHeader) + length + 1, 16);
            OwnedHeader* header = new (block) OwnedHeader;
            // relaxed: the block is not shared yet.
            header->refCount.store(1, std::memory_order_relaxed);
            header->label = label;
            char* characters = reinterpret_cast<char*>(header + 1);
            memcpy(characters, text, length + 1);
            replacement = characters;
        }
    }
    Release(m_Buffer);
    m_Buffer = replacement;
}

void ConstantString::assign(const ConstantString& other)
{
    // Retain first, so that assigning a string to itself keeps its block alive.
    const char* shared = other.m_Buffer;
    Retain(shared);
    Release(m_Buffer);
    m_Buffer = shared;
}

void ConstantString::create_empty()
{
    Release(m_Buffer);
    m_Buffer = CommonString(Empty);
}

void ConstantString::cleanup()
{
    Release(m_Buffer);
    m_Buffer = nullptr;
}

bool ConstantString::operator==(const ConstantString& other) const
{
    return m_Buffer == other.m_Buffer || strcmp(c_str(), other.c_str()) == 0;
}

bool ConstantString::operator==(const char* text) const
{
    return strcmp(c_str(), text != nullptr ? text : "") == 0;
}
