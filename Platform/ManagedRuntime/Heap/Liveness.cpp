// The liveness walk: which objects of a class are reachable from given roots.
//
// Each walk runs with the other threads stopped, so the graph cannot change
// under it. A stopped thread may hold any lock, malloc's included, so while
// stopped the walk allocates only from the kernel (mmap) and logs nothing.
// Collection stays disabled from begin to end: reported objects stay valid
// while the callback looks at them and no address is reused mid-calculation.
#include "Platform/ManagedRuntime/Heap/HeapInternal.h"

#include "corvid/Class.h"
#include "corvid/Heap.h"
#include "corvid/Object.h"

#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include <new>
#include <sys/mman.h>

namespace corvid
{
namespace heap
{
// Named, not anonymous: CorvidLivenessState (a global type) holds these.
namespace liveness
{
// A growable array in pages of its own.
template <class T> class LivenessPageArray
{
public:
    LivenessPageArray() = default;
    LivenessPageArray(const LivenessPageArray&) = delete;
    LivenessPageArray& operator=(const LivenessPageArray&) = delete;
    ~LivenessPageArray() { Release(); }

    bool Reserve(size_t capacity)
    {
        if (capacity <= m_Capacity)
            return true;
        void* memory = mmap(nullptr, capacity * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            return false;
        if (m_Size != 0)
            std::memcpy(memory, m_Data, m_Size * sizeof(T));
        Release();
        m_Data = static_cast<T*>(memory);
        m_Capacity = capacity;
        return true;
    }

    bool Push(const T& value)
    {
        if (m_Size == m_Capacity && !Reserve(m_Capacity < 512 ? 1024 : m_Capacity * 2))
            return false;
        m_Data[m_Size++] = value;
        return true;
    }

    T Pop() { return m_Data[--m_Size]; }
    bool Empty() const { return m_Size == 0; }
    size_t Size() const { return m_Size; }
    T* Data() { return m_Data; }
    void Clear() { m_Size = 0; }

private:
    void Release()
    {
        if (m_Data != nullptr)
            munmap(m_Data, m_Capacity * sizeof(T));
        m_Data = nullptr;
        m_Capacity = 0;
    }

    T* m_Data = nullptr;
    size_t m_Size = 0;
    size_t m_Capacity = 0;
};

// Open-addressing set of object addresses; null marks an empty bucket.
class LivenessVisitedSet
{
public:
    LivenessVisitedSet() = default;
    LivenessVisitedSet(const LivenessVisitedSet&) = delete;
    LivenessVisitedSet& operator=(const LivenessVisitedSet&) = delete;
    ~LivenessVisitedSet() { Release(m_Buckets, m_Mask + 1); }

    bool Reserve(size_t expected)
    {
        size_t buckets = 1024;
        while (buckets < expected * 2)
            buckets *= 2;
        return buckets <= m_Mask + 1 || Rehash(buckets);
    }

    // 1 when added, 0 when already present, -1 when out of memory.
    int Insert(const void* key)
    {
        if ((m_Count + 1) * 2 > m_Mask + 1 && !Rehash((m_Mask + 1) * 2))
            return -1;
        size_t i = Hash(key) & m_Mask;
        while (m_Buckets[i] != nullptr)
        {
            if (m_Buckets[i] == key)
                return 0;
            i = (i + 1) & m_Mask;
        }
        m_Buckets[i] = key;
        ++m_Count;
        return 1;
    }

private:
    static size_t Hash(const void* key)
    {
        // Objects are 16-byte aligned: drop the zero bits, then spread.
        return static_cast<size_t>((reinterpret_cast<uintptr_t>(key) >> 4) * 0x9E3779B97F4A7C15ull >> 20);
    }

    static void Release(const void** buckets, size_t count)
    {
        if (buckets != nullptr)
            munmap(buckets, count * sizeof(void*));
    }

    bool Rehash(size_t bucketCount)
    {
        void* memory =
            mmap(nullptr, bucketCount * sizeof(void*), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            return false;
        const void** buckets = static_cast<const void**>(memory); // zeroed by the kernel
        const size_t mask = bucketCount - 1;
        if (m_Buckets != nullptr)
        {
            for (size_t b = 0; b <= m_Mask; ++b)
            {
                if (const void* key = m_Buckets[b])
                {
                    size_t i = Hash(key) & mask;
                    while (buckets[i] != nullptr)
                        i = (i + 1) & mask;
                    buckets[i] = key;
                }
            }
            Release(m_Buckets, m_Mask + 1);
        }
        m_Buckets = buckets;
        m_Mask = mask;
        return true;
    }

    const void** m_Buckets = nullptr;
    size_t m_Mask = 0; // bucket count - 1 once allocated
    size_t m_Count = 0;
};

} // namespace liveness

namespace
{
constexpr uint32_t kMaxLivenessGroup = 65536;

bool IsHeapObjectStart(const void* p)
{
    return p != nullptr && GC_base(const_cast<void*>(p)) == p;
}

bool MatchesFilter(const Class* klass, const Class* filter)
{
    if (filter == nullptr)
        return true;
    for (; klass != nullptr; klass = klass->parent)
    {
        if (klass == filter)
            return true;
    }
    return false;
}
} // namespace
} // namespace heap
} // namespace corvid

struct CorvidLivenessState
{
    const corvid::Class* filter = nullptr;
    uint32_t groupSize = 1;
    corvid_liveness_report_callback report = nullptr;
    void* userData = nullptr;
    corvid_liveness_world_callback onWorldStopped = nullptr;
    corvid_liveness_world_callback onWorldStarted = nullptr;

    corvid::heap::liveness::LivenessVisitedSet visited;
    corvid::heap::liveness::LivenessPageArray<corvid::Object*> pending;
    corvid::heap::liveness::LivenessPageArray<corvid::Object*> found;
    // Registered classes by address, taken at begin: a word of a scanned block
    // counts as an object only when it starts a heap block whose class is one.
    corvid::heap::liveness::LivenessPageArray<const corvid::Class*> classes;
    bool outOfMemory = false;
};

namespace corvid
{
namespace heap
{
namespace
{
// Queues a heap object the walk has not seen yet. Runs with the world
// stopped, as the rest of the walk: no malloc, no log, no collector allocation.
void LivenessEnqueue(CorvidLivenessState& state, Object* object)
{
    if (state.outOfMemory || !IsHeapObjectStart(object))
        return;
    const int inserted = state.visited.Insert(object);
    if (inserted < 0 || (inserted > 0 && !state.pending.Push(object)))
        state.outOfMemory = true;
}

bool IsRegisteredClass(CorvidLivenessState& state, const Class* klass)
{
    const Class* const* begin = state.classes.Data();
    const Class* const* end = begin + state.classes.Size();
    const Class* const* it = std::lower_bound(begin, end, klass);
    return it != end && *it == klass;
}

// A suspended coroutine's frame (or another block an object owns) holds
// references in words no field describes: queue every word that is an object.
void LivenessScanBlock(CorvidLivenessState& state, void* block)
{
    if (!IsHeapObjectStart(block))
        return;
    void** words = static_cast<void**>(block);
    const size_t count = GC_size(block) / sizeof(void*);
    for (size_t i = 0; i < count && !state.outOfMemory; ++i)
    {
        void* candidate = words[i];
        if (!IsHeapObjectStart(candidate) || GC_size(candidate) < sizeof(Object))
            continue;
        // Read as raw memory until known to be an object: the header is {vptr, class}.
        const Class* klass = nullptr;
        std::memcpy(&klass, static_cast<const char*>(candidate) + sizeof(void*), sizeof(klass));
        if (IsRegisteredClass(state, klass))
            LivenessEnqueue(state, static_cast<Object*>(candidate));
    }
}

void LivenessVisit(CorvidLivenessState& state, Object* root)
{
    LivenessEnqueue(state, root);
    while (!state.pending.Empty() && !state.outOfMemory)
    {
        Object* current = state.pending.Pop();
        // Memory handed out but not constructed yet has no class: nothing to follow.
        const Class* klass = current->klass;
        if (klass == nullptr)
            continue;
        if (MatchesFilter(klass, state.filter) && !state.found.Push(current))
        {
            state.outOfMemory = true;
            return;
        }
        if (klass->scannedBlockOffset != 0)
        {
            void* block = nullptr;
            std::memcpy(&block, reinterpret_cast<char*>(current) + klass->scannedBlockOffset, sizeof(block));
            LivenessScanBlock(state, block);
        }
        if (klass->IsPointerFree() || klass->IsString())
            continue;
        char* begin = reinterpret_cast<char*>(current);
        char* end = begin + GC_size(current);
        ForEachReferenceSlot(current,
                             [&](Object** slot)
                             {
                                 // A wrong length or offset must not walk out of the object.
                                 if (reinterpret_cast<char*>(slot) >= begin && reinterpret_cast<char*>(slot + 1) <= end)
                                     LivenessEnqueue(state, *slot);
                             });
    }
}

void StopWorld(CorvidLivenessState& state)
{
    GC_stop_world_external();
    if (state.onWorldStopped != nullptr)
        state.onWorldStopped();
}

void StartWorld(CorvidLivenessState& state)
{
    if (state.onWorldStarted != nullptr)
        state.onWorldStarted();
    GC_start_world_external();
}

// Hands what the walk found to the callback, with the world running.
void Report(CorvidLivenessState& state)
{
    if (state.outOfMemory)
    {
        ErrorString("corvid heap: the liveness walk ran out of memory; its result is incomplete");
        state.outOfMemory = false;
    }
    Object** objects = state.found.Data();
    const size_t count = state.found.Size();
    for (size_t i = 0; i < count && state.report != nullptr; i += state.groupSize)
    {
        const size_t group = count - i < state.groupSize ? count - i : state.groupSize;
        state.report(objects + i, static_cast<int32_t>(group), state.userData);
    }
    state.found.Clear();
}
} // namespace
} // namespace heap
} // namespace corvid

extern "C"
{
    CorvidLivenessState* corvid_orrery_liveness_calculation_begin(CorvidClass* filter, uint32_t capacity,
                                                                  corvid_liveness_report_callback report,
                                                                  void* userData,
                                                                  corvid_liveness_world_callback onWorldStopped,
                                                                  corvid_liveness_world_callback onWorldStarted)
    {
        if (!corvid::heap::detail::RequireAttached("corvid_orrery_liveness_calculation_begin"))
            return nullptr;
        CorvidLivenessState* state = new (std::nothrow) CorvidLivenessState();
        if (state == nullptr)
        {
            ErrorString("corvid heap: out of memory starting a liveness calculation");
            return nullptr;
        }
        state->filter = filter;
        state->groupSize =
            capacity == 0 ? 1
                          : (capacity > corvid::heap::kMaxLivenessGroup ? corvid::heap::kMaxLivenessGroup : capacity);
        state->report = report;
        state->userData = userData;
        state->onWorldStopped = onWorldStopped;
        state->onWorldStarted = onWorldStarted;
        // Sized while malloc is still safe to use; the walk grows them from the
        // kernel if they turn out small.
        std::vector<const corvid::Class*> classes;
        corvid::heap::detail::CopyRegisteredClasses(classes);
        if (!state->classes.Reserve(classes.size() + 1))
        {
            ErrorString("corvid heap: out of memory starting a liveness calculation");
            delete state;
            return nullptr;
        }
        for (const corvid::Class* klass : classes)
            state->classes.Push(klass);
        const size_t expected = capacity > (1u << 22) ? (1u << 22) : capacity;
        if (!state->visited.Reserve(expected) || !state->pending.Reserve(1024) ||
            !state->found.Reserve(expected < 1024 ? 1024 : expected))
        {
            ErrorString("corvid heap: out of memory starting a liveness calculation");
            delete state;
            return nullptr;
        }
        GC_disable();
        return state;
    }

    void corvid_orrery_liveness_calculation_from_root(CorvidObject* root, CorvidLivenessState* state)
    {
        if (state == nullptr || root == nullptr ||
            !corvid::heap::detail::RequireAttached("corvid_orrery_liveness_calculation_from_root"))
            return;
        corvid::heap::StopWorld(*state);
        corvid::heap::LivenessVisit(*state, root);
        corvid::heap::StartWorld(*state);
        corvid::heap::Report(*state);
    }

    void corvid_orrery_liveness_calculation_from_statics(CorvidLivenessState* state)
    {
        if (state == nullptr ||
            !corvid::heap::detail::RequireAttached("corvid_orrery_liveness_calculation_from_statics"))
            return;
        corvid::heap::detail::LockStaticRoots();
        corvid::heap::StopWorld(*state);
        size_t count = 0;
        corvid::Object** const* slots = corvid::heap::detail::StaticRoots(&count);
        for (size_t i = 0; i < count; ++i)
            corvid::heap::LivenessVisit(*state, *slots[i]);
        corvid::heap::StartWorld(*state);
        corvid::heap::detail::UnlockStaticRoots();
        corvid::heap::Report(*state);
    }

    void corvid_orrery_liveness_calculation_end(CorvidLivenessState* state)
    {
        if (state == nullptr)
            return;
        delete state;
        GC_enable();
    }
}
