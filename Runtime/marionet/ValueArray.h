#pragma once
// Value layouts of the animation core: a ValueArrayConstant names each animated
// value (id, type code, slot in its kind's array). Clips and controllers hold one
// as a blob; evaluation looks ids up in it.
//
//   marionet::ValueArrayConstant* layout = marionet::CreateValueArrayConstant(marionet::kFloatType, 3, allocator);
//   layout->m_ValueArray[0].m_ID = id;                 // entries get index 0, 1, 2
//   int32_t index = marionet::FindValueIndex(layout, id);
//   marionet::DestroyValueArrayConstant(layout, allocator);
//
// Constants are read-only once built; any thread may read them.
#include "Runtime/Serialize/BlobOffsetPtr.h"
#include "Runtime/marionet/memory/Allocator.h"

#include <cstdint>

namespace marionet
{
enum ValueType : uint32_t
{
    kFloatType = 1,
    kInt32Type = 3,
    kBoolType = 4,
    kPositionType = 6,
    kQuaternionType = 7,
    kScaleType = 8,
    kTriggerType = 9,
    kLastType = 10
};

struct ValueConstant
{
    uint32_t m_ID = 0;
    uint32_t m_Type = kLastType;
    uint32_t m_Index = 0;

    static const char* GetTypeString() { return "ValueConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ID, "m_ID");
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_Index, "m_Index");
    }
};

struct ValueArrayConstant
{
    uint32_t m_Count = 0;
    OffsetPtr<ValueConstant> m_ValueArray;

    static const char* GetTypeString() { return "ValueArrayConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Sets count entries of one type, entry i at index i (ids 0, for the caller).
void SetupValueArrayConstant(ValueArrayConstant* constant, ValueType type, uint32_t count,
                             memory::Allocator& allocator);
ValueArrayConstant* CreateValueArrayConstant(ValueType type, uint32_t count, memory::Allocator& allocator);
// The first count entries of source (which holds at least that many).
ValueArrayConstant* CreateValueArrayConstantCopy(const ValueArrayConstant* source, uint32_t count,
                                                 memory::Allocator& allocator);
void DestroyValueArrayConstant(ValueArrayConstant* constant, memory::Allocator& allocator);
// Index of the first entry with id, or -1 (also for a null constant).
int32_t FindValueIndex(const ValueArrayConstant* constant, uint32_t id);
} // namespace marionet
