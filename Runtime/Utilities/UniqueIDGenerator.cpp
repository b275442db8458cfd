#include "Runtime/Utilities/UniqueIDGenerator.h"

#include "Runtime/Logging/LogAssert.h"

namespace uniqueid_detail
{
constexpr uint32_t kReservedSlot = 0xFFFFFF;
constexpr uint32_t kCleanedUp = 0xFFFFFFFF;
} // namespace uniqueid_detail

UniqueIDGenerator::UniqueIDGenerator(MemLabelId label) : m_Slots(label), m_FirstFree(1)
{
    m_Slots.push_back(uniqueid_detail::kReservedSlot);
}

UniqueSmallID UniqueIDGenerator::CreateID()
{
    if (m_FirstFree > m_Slots.size())
    {
        ErrorString("UniqueIDGenerator: CreateID after Cleanup");
        return UniqueSmallID();
    }
    if (m_FirstFree == m_Slots.size())
    {
        if (m_Slots.size() > UniqueSmallID::kIndexMask - 1)
        {
            ErrorString("UniqueIDGenerator: every index is in use");
            return UniqueSmallID();
        }
        m_Slots.push_back(static_cast<uint32_t>(m_Slots.size()) + 1);
    }

    uint32_t index = m_FirstFree;
    uint32_t slot = m_Slots[index];
    m_FirstFree = slot & UniqueSmallID::kIndexMask;
    UniqueSmallID id(index, (slot >> UniqueSmallID::kVersionShift) + 1);
    m_Slots[index] = id.value;
    return id;
}

void UniqueIDGenerator::Free(uint32_t index)
{
    m_Slots[index] = (m_Slots[index] & ~UniqueSmallID::kIndexMask) | m_FirstFree;
    m_FirstFree = index;
}

void UniqueIDGenerator::DestroyID(UniqueSmallID id)
{
    if (!Exists(id))
    {
        ErrorStringMsg("UniqueIDGenerator: destroying id %u (index %u, version %u) that is not in use", id.value,
                       id.GetIndex(), id.GetVersion());
        return;
    }
    Free(id.GetIndex());
}

void UniqueIDGenerator::DestroyPureIndex(uint32_t index)
{
    if (!IsInUse(index))
    {
        ErrorStringMsg("UniqueIDGenerator: destroying index %u that is not in use", index);
        return;
    }
    Free(index);
}

bool UniqueIDGenerator::Exists(UniqueSmallID id) const
{
    uint32_t index = id.GetIndex();
    return index != 0 && index < m_Slots.size() && m_Slots[index] == id.value;
}

void UniqueIDGenerator::DestroyAllIndices()
{
    for (uint32_t index = 1; index < m_Slots.size(); ++index)
        if (IsInUse(index))
            Free(index);
}

void UniqueIDGenerator::Cleanup()
{
    m_Slots.clear();
    m_FirstFree = uniqueid_detail::kCleanedUp;
}
