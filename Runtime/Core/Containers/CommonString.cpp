#include "Runtime/Core/Containers/CommonString.h"

#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <cstring>

const CommonStringLayout gCommonStringLayout = {
#define ORRERY_COMMON_STRING(Identifier, Text) Text,
#include "Runtime/Core/Containers/CommonString.def"
#undef ORRERY_COMMON_STRING
};

uint32_t CommonStringHash(const char* text)
{
    uint32_t hash = 0x811C9DC5u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
    {
        hash ^= *p;
        hash *= 0x01000193u;
    }
    return hash;
}

CommonStringTable::CommonStringTable(MemLabelId label) : m_Label(label)
{
    for (int i = 0; i < kBucketCount; ++i)
    {
        dynamic_array<Entry> labelled(label);
        m_Buckets[i].swap(labelled);
    }

    const char* buffer = GetCommonStringBuffer();
    for (uint32_t offset = 0; offset < kCommonStringBufferSize;)
    {
        const char* text = buffer + offset;
        Entry entry = {CommonStringHash(text), text};
        m_Buckets[entry.hash % kBucketCount].push_back(entry);
        offset += static_cast<uint32_t>(strlen(text)) + 1;
    }

    for (int i = 0; i < kBucketCount; ++i)
        m_Buckets[i].shrink_to_fit();
}

const char* CommonStringTable::FindCommonString(const char* text) const
{
    if (text == nullptr)
        return nullptr;
    if (IsInCommonStringBuffer(text))
        return text;

    uint32_t hash = CommonStringHash(text);
    const dynamic_array<Entry>& bucket = m_Buckets[hash % kBucketCount];
    for (const Entry& entry : bucket)
        if (entry.hash == hash && strcmp(entry.string, text) == 0)
            return entry.string;
    return nullptr;
}

namespace commonstring_detail
{
CommonStringTable* g_CommonStringTable = nullptr;
}

CommonStringTable* GetCommonStringTable()
{
    return commonstring_detail::g_CommonStringTable;
}

void CommonStringTable::StaticInitialize(void*)
{
    if (commonstring_detail::g_CommonStringTable == nullptr)
        commonstring_detail::g_CommonStringTable = ORRERY_NEW(CommonStringTable, kMemString)(kMemString);
}

void CommonStringTable::StaticCleanup(void*)
{
    ORRERY_DELETE(commonstring_detail::g_CommonStringTable, kMemString);
}

static RegisterRuntimeInitializeAndCleanup s_CommonStringTableRegistration(CommonStringTable::StaticInitialize,
                                                                           CommonStringTable::StaticCleanup,
                                                                           kRuntimeInitializeOrderEarly);
