/*
 * Hands out small integer handles and keeps per-handle storage in step with them. The manager
 * records the addresses of its owners' pointers and counters, so growing can replace an owner's
 * array and allocating or freeing can update its element, bit and count. Handles below the issued
 * count are either live or on the freed list, and that count never goes down. The bit set classes
 * register themselves on construction and unregister on destruction, so the manager has to outlive
 * them.
 */
#include "Runtime/Utilities/HandleManager.h"

#include "Runtime/Logging/LogAssert.h"

#include <cstring>

namespace handlemanager_detail
{
// Rounds up: 0 bits need 0 words, 32 need 1 and 33 need 2.
inline uint32_t WordsFor(uint32_t bits)
{
    return (bits + 31) / 32;
}

inline void WriteElement(const HandleManager::PodArrayInfo& info, uint32_t handle, const void* value)
{
    char* element = static_cast<char*>(*info.array) + static_cast<size_t>(handle) * info.elementSize;
    if (value != nullptr)
        memcpy(element, value, info.elementSize);
    else
        memset(element, 0, info.elementSize);
}

// Returns whether the bit changed, which is what keeps the counters right when a bit is written
// twice. Handle 37 is bit 5 of word 1.
inline bool WriteBit(uint32_t* bits, uint32_t handle, bool value)
{
    uint32_t& word = bits[handle >> 5];
    uint32_t mask = 1u << (handle & 31);
    bool was = (word & mask) != 0;
    if (value)
        word |= mask;
    else
        word &= ~mask;
    return was != value;
}
} // namespace handlemanager_detail

HandleManager::HandleManager()
    : m_Capacity(0), m_IssuedCount(0), m_UncountedCounter(0), m_FreedHandles(kMemDynamicArray),
      m_BitSets(kMemDynamicArray), m_PodArrays(kMemDynamicArray)
{
}

HandleManager::~HandleManager()
{
    // The owners' pointers may already be gone, so nothing is freed or written
    // here: an array still registered is reported and leaks.
    if (!m_BitSets.empty() || !m_PodArrays.empty())
        ErrorStringMsg("HandleManager destroyed with %u bit sets and %u arrays still registered",
                       static_cast<unsigned>(m_BitSets.size()), static_cast<unsigned>(m_PodArrays.size()));
}

// A linear search of the freed list; only late registration pays for it, once per issued handle.
bool HandleManager::IsFreed(uint32_t handle) const
{
    for (uint32_t freed : m_FreedHandles)
        if (freed == handle)
            return true;
    return false;
}

// Reallocation can move the storage, so the new address goes back through the owner's pointer. A
// copy of that pointer taken before an Allocate may dangle afterwards.
void HandleManager::Grow()
{
    using namespace handlemanager_detail;
    uint32_t oldCapacity = m_Capacity;
    uint32_t newCapacity = oldCapacity != 0 ? oldCapacity * 2 : 1;

    uint32_t oldWords = WordsFor(oldCapacity);
    uint32_t newWords = WordsFor(newCapacity);
    // Capacities 1 to 32 fit one word, so doubling from 4 to 8 leaves the bit arrays alone, while
    // 32 to 64 adds a zeroed second word.
    if (newWords != oldWords)
    {
        for (BitSetInfo& info : m_BitSets)
        {
            uint32_t* bits =
                static_cast<uint32_t*>(ORRERY_REALLOC(kMemDefault, *info.bits, newWords * sizeof(uint32_t)));
            memset(bits + oldWords, 0, (newWords - oldWords) * sizeof(uint32_t));
            *info.bits = bits;
        }
    }
    // The added elements stay uninitialised until Allocate issues their handles and writes them.
    for (PodArrayInfo& info : m_PodArrays)
        *info.array = ORRERY_REALLOC(kMemDefault, *info.array, info.elementSize * newCapacity);

    m_Capacity = newCapacity;
}

uint32_t HandleManager::Allocate()
{
    uint32_t handle;
    if (!m_FreedHandles.empty())
    {
        // After freeing 3 and then 5, the next two calls return 5 and then 3.
        handle = m_FreedHandles.back();
        m_FreedHandles.pop_back();
    }
    else
    {
        if (m_IssuedCount == m_Capacity)
            Grow();
        handle = m_IssuedCount++;
    }

    // Free cleared the bit of a reused handle, so a true initial value counts it again.
    for (BitSetInfo& info : m_BitSets)
        if (handlemanager_detail::WriteBit(*info.bits, handle, info.initialValue) && info.initialValue)
            ++*info.counter;
    for (PodArrayInfo& info : m_PodArrays)
        handlemanager_detail::WriteElement(info, handle, info.newValue);
    return handle;
}

void HandleManager::Free(uint32_t handle)
{
    if (handle >= m_IssuedCount)
    {
        ErrorStringMsg("HandleManager: freeing handle %u that was never allocated", handle);
        return;
    }
    for (BitSetInfo& info : m_BitSets)
        if (handlemanager_detail::WriteBit(*info.bits, handle, false))
            --*info.counter;
    for (PodArrayInfo& info : m_PodArrays)
        handlemanager_detail::WriteElement(info, handle, info.freedValue);
    // The handle becomes reusable only after its bits and elements hold their freed state.
    m_FreedHandles.push_back(handle);
}

// The value pointers are stored, not the values, so both must stay valid while the array is
// registered.
void HandleManager::RegisterPodArray(size_t elementSize, void** array, const void* newValue, const void* freedValue)
{
    PodArrayInfo info = {elementSize, array, newValue, freedValue};
    *array = nullptr;
    // Registered late: the handles already issued get their values now.
    if (m_Capacity != 0)
    {
        *array = ORRERY_MALLOC(kMemDefault, elementSize * m_Capacity);
        for (uint32_t handle = 0; handle < m_IssuedCount; ++handle)
            handlemanager_detail::WriteElement(info, handle, IsFreed(handle) ? freedValue : newValue);
    }
    m_PodArrays.push_back(info);
}

void HandleManager::UnregisterPodArray(void** array)
{
    for (size_t i = 0; i < m_PodArrays.size(); ++i)
    {
        if (m_PodArrays[i].array != array)
            continue;
        ORRERY_FREE(kMemDefault, *array);
        *array = nullptr;
        // The last record fills the gap; record order doesn't matter because each is updated on
        // its own.
        m_PodArrays[i] = m_PodArrays.back();
        m_PodArrays.pop_back();
        return;
    }
}

// Adds to the counter without resetting it, so the owner must zero it first.
void HandleManager::RegisterBitSet(uint32_t** bits, uint32_t* counter, bool initialValue)
{
    *bits = nullptr;
    if (m_Capacity != 0)
    {
        size_t words = handlemanager_detail::WordsFor(m_Capacity);
        *bits = static_cast<uint32_t*>(ORRERY_MALLOC(kMemDefault, words * sizeof(uint32_t)));
        memset(*bits, 0, words * sizeof(uint32_t));
        if (initialValue)
            for (uint32_t handle = 0; handle < m_IssuedCount; ++handle)
                if (!IsFreed(handle) && handlemanager_detail::WriteBit(*bits, handle, true))
                    ++*counter;
    }
    BitSetInfo info = {bits, counter, initialValue};
    m_BitSets.push_back(info);
}

// Drops the record only; the bit array still belongs to the owner, whose destructor frees it.
void HandleManager::UnregisterBitSet(uint32_t** bits)
{
    for (size_t i = 0; i < m_BitSets.size(); ++i)
    {
        if (m_BitSets[i].bits != bits)
            continue;
        m_BitSets[i] = m_BitSets.back();
        m_BitSets.pop_back();
        return;
    }
}

void HandleManager::SetHandleArrayInvalid(int32_t* handles, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        handles[i] = -1;
}

HandleIndexedBitSet::HandleIndexedBitSet(HandleManager& manager, bool initialValue)
    : m_Manager(&manager), m_Bits(nullptr)
{
    // Set and Clear of this class keep no count, so these sets share a counter in the manager
    // whose value is not read.
    manager.RegisterBitSet(&m_Bits, manager.GetUncountedCounter(), initialValue);
}

HandleIndexedBitSet::~HandleIndexedBitSet()
{
    // Unregistering comes before the free, so the manager holds no record of a released array.
    if (m_Manager != nullptr)
        m_Manager->UnregisterBitSet(&m_Bits);
    ORRERY_FREE(kMemDefault, m_Bits);
}

bool HandleIndexedBitSet::Write(uint32_t handle, bool value)
{
    if (!InRange(handle))
    {
        ErrorStringMsg("HandleIndexedBitSet: handle %u is beyond the capacity", handle);
        return false;
    }
    return handlemanager_detail::WriteBit(m_Bits, handle, value);
}

void HandleIndexedBitSet::Set(uint32_t handle)
{
    Write(handle, true);
}

void HandleIndexedBitSet::Clear(uint32_t handle)
{
    Write(handle, false);
}

// The base is built without registering, because m_Count must exist and be zero before
// registration may add the handles already issued.
HandleIndexedCountedBitSet::HandleIndexedCountedBitSet(HandleManager& manager, bool initialValue)
    : HandleIndexedBitSet(manager, DeferRegistration()), m_Count(0)
{
    manager.RegisterBitSet(&m_Bits, &m_Count, initialValue);
}
