#pragma once
// The common-string buffer and the table that finds a text's shared copy in it.
//
//   const char* name = CommonString(m_Name);                  // "m_Name", at offset 427
//   uint32_t offset = kCommonStringOffset_m_Name;             // what a type tree stores
//   const char* text = GetCommonStringBuffer() + offset;
//
//   // Between the order -1 initialisers and their cleanups:
//   const char* shared = GetCommonStringTable()->FindCommonString(typeName); // null if not common
//
// The buffer is constant data; the table is built once at start-up and is then
// read-only, so any thread may search it.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/DynamicArray.h"

#include <cstddef>
#include <cstdint>

// One char array per common string, in buffer order: the members' offsets are the
// strings' byte offsets (char arrays have no padding between them).
struct CommonStringLayout
{
#define ORRERY_COMMON_STRING(Identifier, Text) char s_##Identifier[sizeof(Text)];
#include "Runtime/Core/Containers/CommonString.def"
#undef ORRERY_COMMON_STRING
};

enum : uint32_t
{
    kCommonStringBufferSize = 1094,
#define ORRERY_COMMON_STRING(Identifier, Text) +1
    kCommonStringCount = 0
#include "Runtime/Core/Containers/CommonString.def"
#undef ORRERY_COMMON_STRING
};
static_assert(sizeof(CommonStringLayout) == kCommonStringBufferSize, "the type-tree format fixes the buffer size");

#define ORRERY_COMMON_STRING(Identifier, Text)                                                                         \
    constexpr uint32_t kCommonStringOffset_##Identifier = offsetof(CommonStringLayout, s_##Identifier);
#include "Runtime/Core/Containers/CommonString.def"
#undef ORRERY_COMMON_STRING

extern const CommonStringLayout gCommonStringLayout;

// The first byte of the buffer; kCommonStringBufferSize bytes of NUL-terminated strings.
inline const char* GetCommonStringBuffer()
{
    return reinterpret_cast<const char*>(&gCommonStringLayout);
}

inline bool IsInCommonStringBuffer(const char* text)
{
    const char* begin = GetCommonStringBuffer();
    return text >= begin && text < begin + kCommonStringBufferSize;
}

#define CommonString(Identifier) (GetCommonStringBuffer() + kCommonStringOffset_##Identifier)

// 32-bit FNV-1a of a NUL-terminated text (offset basis 0x811C9DC5, prime 0x01000193).
uint32_t CommonStringHash(const char* text);

class CommonStringTable
{
public:
    struct Entry
    {
        uint32_t hash;
        const char* string; // inside the buffer
    };

    enum
    {
        kBucketCount = 20
    };

    // Holds every string of the buffer, the empty one included.
    explicit CommonStringTable(MemLabelId label);

    // The buffer's copy of an equal text, or null. Null gives null; a pointer that
    // already lies inside the buffer is returned as it is. The comparison is exact.
    const char* FindCommonString(const char* text) const;

    const dynamic_array<Entry>& GetBucket(int index) const { return m_Buckets[index]; }
    MemLabelId GetMemLabel() const { return m_Label; }

    // Start-up registry entries (order -1): create the global table under "String",
    // and destroy it.
    static void StaticInitialize(void* userData);
    static void StaticCleanup(void* userData);

private:
    MemLabelId m_Label;
    dynamic_array<Entry> m_Buckets[kBucketCount];
};

// Null before the order -1 initialisers have run and after their cleanups.
CommonStringTable* GetCommonStringTable();
