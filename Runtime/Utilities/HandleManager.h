#pragma once
// Dense integer handles with storage that follows them: bit sets and plain arrays
// registered with the manager grow with its capacity, and each handle's element
// is set when the handle is allocated and when it is freed.
//
//   HandleManager handles;
//   HandleIndexedCountedBitSet visible(handles, true);   // register before the first Allocate
//   float* radii = nullptr;
//   const float kNoRadius = -1.0f;
//   handles.RegisterPodArray(sizeof(float), reinterpret_cast<void**>(&radii), &kNoRadius, &kNoRadius);
//
//   uint32_t h = handles.Allocate();    // 0, 1, 2, ...; freed handles come back first
//   radii[h] = 2.5f;
//   visible.Clear(h);
//   handles.Free(h);
//   handles.UnregisterPodArray(reinterpret_cast<void**>(&radii));
//
// Not synchronised: one owner uses it.
#include "Runtime/Core/Containers/DynamicArray.h"

#include <cstddef>
#include <cstdint>

class HandleManager
{
public:
    struct BitSetInfo
    {
        uint32_t** bits;   // the owner's bit-array pointer
        uint32_t* counter; // the owner's count of set bits
        bool initialValue; // a new handle's bit
    };
    struct PodArrayInfo
    {
        size_t elementSize;
        void** array;           // the owner's array pointer
        const void* newValue;   // what a new handle's element receives (null: zeroes)
        const void* freedValue; // what a freed handle's element receives (null: zeroes)
    };

    HandleManager();
    // Owners unregister first (bit sets are destroyed before their manager);
    // anything still registered is reported.
    ~HandleManager();
    HandleManager(const HandleManager&) = delete;
    HandleManager& operator=(const HandleManager&) = delete;

    // The most recently freed handle, else the next new one; the capacity doubles
    // (from 0 to 1) when the issued handles fill it.
    uint32_t Allocate();
    // Each allocated handle is freed once; a handle never issued is refused with an error.
    void Free(uint32_t handle);

    // Records the array and sets the owner's pointer (null until there is capacity).
    void RegisterPodArray(size_t elementSize, void** array, const void* newValue, const void* freedValue);
    // Frees the array, nulls the owner's pointer and drops the record.
    void UnregisterPodArray(void** array);

    // Fills count 32-bit handles with -1.
    static void SetHandleArrayInvalid(int32_t* handles, size_t count);

    uint32_t GetCapacity() const { return m_Capacity; }
    uint32_t GetIssuedCount() const { return m_IssuedCount; }
    size_t GetFreedCount() const { return m_FreedHandles.size(); }

private:
    friend class HandleIndexedBitSet;
    friend class HandleIndexedCountedBitSet;

    void RegisterBitSet(uint32_t** bits, uint32_t* counter, bool initialValue);
    void UnregisterBitSet(uint32_t** bits);
    uint32_t* GetUncountedCounter() { return &m_UncountedCounter; }

    bool IsFreed(uint32_t handle) const;
    void Grow();

    uint32_t m_Capacity;
    uint32_t m_IssuedCount;
    uint32_t m_UncountedCounter;
    dynamic_array<uint32_t> m_FreedHandles;
    dynamic_array<BitSetInfo> m_BitSets;
    dynamic_array<PodArrayInfo> m_PodArrays;
};

// One bit per handle; bits follow the manager's capacity.
class HandleIndexedBitSet
{
public:
    HandleIndexedBitSet(HandleManager& manager, bool initialValue);
    ~HandleIndexedBitSet();
    HandleIndexedBitSet(const HandleIndexedBitSet&) = delete;
    HandleIndexedBitSet& operator=(const HandleIndexedBitSet&) = delete;

    // Handles beyond the capacity read as false and are not written.
    bool Test(uint32_t handle) const { return InRange(handle) && (m_Bits[handle >> 5] & (1u << (handle & 31))) != 0; }
    void Set(uint32_t handle);
    void Clear(uint32_t handle);

    const uint32_t* GetBits() const { return m_Bits; }

protected:
    struct DeferRegistration
    {
    };
    HandleIndexedBitSet(HandleManager& manager, DeferRegistration) : m_Manager(&manager), m_Bits(nullptr) {}
    bool InRange(uint32_t handle) const { return m_Bits != nullptr && handle < m_Manager->GetCapacity(); }
    // Sets or clears one bit; true when it changed.
    bool Write(uint32_t handle, bool value);

    HandleManager* m_Manager;
    uint32_t* m_Bits;
};

// A bit set that also counts its set bits.
class HandleIndexedCountedBitSet : public HandleIndexedBitSet
{
public:
    HandleIndexedCountedBitSet(HandleManager& manager, bool initialValue);

    void Set(uint32_t handle)
    {
        if (Write(handle, true))
            ++m_Count;
    }
    void Clear(uint32_t handle)
    {
        if (Write(handle, false))
            --m_Count;
    }
    uint32_t GetCount() const { return m_Count; }

private:
    uint32_t m_Count;
};
