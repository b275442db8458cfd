#pragma once
// Small versioned ids: a 24-bit index into a slot array and an 8-bit version that
// changes each time the index is reused, so a stale id is told apart from the new one.
//
//   UniqueIDGenerator ids(kMemGfxDevice);
//   UniqueSmallID fence = ids.CreateID();       // index 1, version 1
//   if (ids.Exists(fence)) ...
//   ids.DestroyID(fence);                       // the next CreateID reuses index 1, version 2
//
// Not synchronised: one owner uses it.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/DynamicArray.h"

#include <cstdint>

struct UniqueSmallID
{
    static constexpr uint32_t kIndexMask = 0x00FFFFFF;
    static constexpr int kVersionShift = 24;

    uint32_t value = 0; // 0: no id

    constexpr UniqueSmallID() = default;
    constexpr explicit UniqueSmallID(uint32_t inValue) : value(inValue) {}
    constexpr UniqueSmallID(uint32_t index, uint32_t version)
        : value((index & kIndexMask) | ((version & 0xFF) << kVersionShift))
    {
    }

    constexpr uint32_t GetIndex() const { return value & kIndexMask; }
    constexpr uint32_t GetVersion() const { return value >> kVersionShift; }
    constexpr bool operator==(const UniqueSmallID& other) const { return value == other.value; }
    constexpr bool operator!=(const UniqueSmallID& other) const { return value != other.value; }
};

class UniqueIDGenerator
{
public:
    explicit UniqueIDGenerator(MemLabelId label = kMemUtility);

    // A free slot (or a new one) with its version increased by 1 (modulo 256).
    // Returns the empty id 0, with an error, when all 2^24 - 1 indices are in use
    // or after Cleanup.
    UniqueSmallID CreateID();
    uint32_t CreatePureIndex() { return CreateID().GetIndex(); }

    // The slot becomes the first free one; its version is kept. Ids that are not
    // in use (stale, destroyed or out of range) are refused with an error.
    void DestroyID(UniqueSmallID id);
    void DestroyPureIndex(uint32_t index);

    // The slot at the id's index holds the id (index and version).
    bool Exists(UniqueSmallID id) const;

    // Frees every slot from 1 up that is in use.
    void DestroyAllIndices();
    // Frees the slot array; the generator creates no ids afterwards.
    void Cleanup();

    size_t GetSlotCount() const { return m_Slots.size(); }

private:
    bool IsInUse(uint32_t index) const
    {
        return index != 0 && index < m_Slots.size() && (m_Slots[index] & UniqueSmallID::kIndexMask) == index;
    }
    void Free(uint32_t index);

    dynamic_array<uint32_t> m_Slots;
    uint32_t m_FirstFree;
};
