/*
 * Builds, copies, frees and searches the tables that name animated values. A table is two
 * allocations, the record and its entry array, and both go back to the allocator they came from.
 * When the entry allocation fails, the create functions still return the record, with a count of 0
 * and no entries, so a lookup in it finds nothing.
 */
#include "Runtime/marionet/ValueArray.h"

namespace marionet
{
void SetupValueArrayConstant(ValueArrayConstant* constant, ValueType type, uint32_t count, memory::Allocator& allocator)
{
    // Cleared first, so that a failed allocation leaves an empty table instead of a count without
    // entries.
    constant->m_Count = 0;
    constant->m_ValueArray.Reset(nullptr);
    ValueConstant* entries = memory::AllocateArray<ValueConstant>(allocator, count, 4);
    if (entries == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        entries[i].m_Type = type;
        entries[i].m_Index = i;
    }
    constant->m_Count = count;
    constant->m_ValueArray.Reset(entries);
}

ValueArrayConstant* CreateValueArrayConstant(ValueType type, uint32_t count, memory::Allocator& allocator)
{
    ValueArrayConstant* constant = memory::New<ValueArrayConstant>(allocator);
    if (constant != nullptr)
        SetupValueArrayConstant(constant, type, count, allocator);
    return constant;
}

ValueArrayConstant* CreateValueArrayConstantCopy(const ValueArrayConstant* source, uint32_t count,
                                                 memory::Allocator& allocator)
{
    ValueArrayConstant* constant = memory::New<ValueArrayConstant>(allocator);
    if (constant == nullptr)
        return nullptr;
    ValueConstant* entries = memory::AllocateArray<ValueConstant>(allocator, count, 4);
    if (entries != nullptr)
    {
        // Whole entries are copied, so m_Index keeps the source's slot and is not renumbered.
        for (uint32_t i = 0; i < count; ++i)
            entries[i] = source->m_ValueArray[i];
        constant->m_Count = count;
        constant->m_ValueArray.Reset(entries);
    }
    return constant;
}

void DestroyValueArrayConstant(ValueArrayConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    if (!constant->m_ValueArray.IsNull())
        allocator.Deallocate(constant->m_ValueArray.Get());
    memory::Delete(allocator, constant);
}

int32_t FindValueIndex(const ValueArrayConstant* constant, uint32_t id)
{
    if (constant == nullptr)
        return -1;
    const ValueConstant* entries = constant->m_ValueArray.Get();
    // A linear scan: searching ids 7, 9, 9 for 9 gives 1.
    for (uint32_t i = 0; i < constant->m_Count; ++i)
        if (entries[i].m_ID == id)
            return int32_t(i);
    return -1;
}
} // namespace marionet
