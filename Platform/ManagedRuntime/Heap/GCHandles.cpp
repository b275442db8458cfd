// GC handles: 32-bit numbers naming a slot that holds a managed reference.
//
// A handle packs its kind (2 bits), slot index (24 bits) and the slot's
// generation (6 bits), so a freed or stale number is recognised instead of
// silently naming the slot's next owner. Slots live in fixed chunks that never
// move, because the collector keeps the address of every weak slot.
#include "Platform/ManagedRuntime/Heap/HeapInternal.h"

#include "corvid/Heap.h"
#include "corvid/Object.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"

#include <cstring>

namespace corvid
{
namespace heap
{
namespace
{
enum HandleKind : uint8_t
{
    kHandleFree = 0,
    kHandleWeak = 1,
    kHandleStrong = 2,
    kHandleWeakTrackResurrection = 3
};

constexpr uint32_t kHandleKindMask = 0x3;
constexpr uint32_t kHandleIndexShift = 2;
constexpr uint32_t kHandleIndexBits = 24;
constexpr uint32_t kHandleIndexMask = (1u << kHandleIndexBits) - 1;
constexpr uint32_t kHandleGenerationShift = kHandleIndexShift + kHandleIndexBits;
constexpr uint32_t kHandleGenerationMask = 0x3f;
constexpr uint32_t kSlotsPerChunk = 4096;
constexpr uint32_t kMaxHandleChunks = (kHandleIndexMask + 1) / kSlotsPerChunk;
constexpr uint32_t kNoFreeSlot = 0xffffffffu;

// Bookkeeping beside the slots, kept in memory the collector does not scan.
struct HandleChunkInfo
{
    uint32_t nextFree[kSlotsPerChunk];
    uint8_t kind[kSlotsPerChunk];
    uint8_t generation[kSlotsPerChunk];
};

uint32_t PackHandle(HandleKind kind, uint32_t index, uint8_t generation)
{
    return static_cast<uint32_t>(kind) | (index << kHandleIndexShift) |
           (static_cast<uint32_t>(generation) << kHandleGenerationShift);
}

void* ReadWeakSlotLocked(void* slot)
{
    return *static_cast<void**>(slot);
}

// One table per family: strong slots are scanned by the collector, weak slots
// are not (the collector clears them when their target dies).
class HandleTable
{
public:
    explicit HandleTable(bool weak) : m_Weak(weak) {}

    uint32_t New(Object* object, HandleKind kind)
    {
        uint32_t index = kNoFreeSlot;
        if (m_FreeHead != kNoFreeSlot)
        {
            index = m_FreeHead;
            m_FreeHead = Info(index).nextFree[index % kSlotsPerChunk];
        }
        else
        {
            if (m_Used > kHandleIndexMask)
            {
                ErrorString("corvid heap: the GC handle table is full");
                return 0;
            }
            const uint32_t chunk = m_Used / kSlotsPerChunk;
            if (m_Slots[chunk] == nullptr && !AddChunk(chunk))
                return 0;
            index = m_Used++;
        }

        const uint32_t local = index % kSlotsPerChunk;
        Object** slot = &m_Slots[index / kSlotsPerChunk][local];
        *slot = object;
        if (m_Weak && object != nullptr)
        {
            // Objects outside the collector's heap never die: nothing to watch.
            if (void* base = GC_base(object))
            {
                const int result = kind == kHandleWeakTrackResurrection
                                       ? GC_register_long_link(reinterpret_cast<void**>(slot), base)
                                       : GC_general_register_disappearing_link(reinterpret_cast<void**>(slot), base);
                if (result != GC_SUCCESS)
                {
                    *slot = nullptr;
                    Info(index).nextFree[local] = m_FreeHead;
                    m_FreeHead = index;
                    ErrorString("corvid heap: out of memory making a weak GC handle");
                    return 0;
                }
            }
        }
        HandleChunkInfo& info = Info(index);
        info.kind[local] = kind;
        ++m_Live;
        return PackHandle(kind, index, info.generation[local]);
    }

    // Null when the handle is not live in this table.
    Object** Find(uint32_t handle)
    {
        const uint32_t index = (handle >> kHandleIndexShift) & kHandleIndexMask;
        if (index >= m_Used)
            return nullptr;
        const HandleChunkInfo& info = Info(index);
        const uint32_t local = index % kSlotsPerChunk;
        if (info.kind[local] != (handle & kHandleKindMask) ||
            info.generation[local] != ((handle >> kHandleGenerationShift) & kHandleGenerationMask))
            return nullptr;
        return &m_Slots[index / kSlotsPerChunk][local];
    }

    Object* Target(Object** slot)
    {
        if (!m_Weak)
            return *slot;
        // The collector clears weak slots with its lock held; reading under
        // the same lock never sees a target that is being freed.
        return static_cast<Object*>(GC_call_with_alloc_lock(ReadWeakSlotLocked, slot));
    }

    bool Free(uint32_t handle)
    {
        Object** slot = Find(handle);
        if (slot == nullptr)
            return false;
        const uint32_t index = (handle >> kHandleIndexShift) & kHandleIndexMask;
        const uint32_t local = index % kSlotsPerChunk;
        HandleChunkInfo& info = Info(index);
        if (m_Weak)
        {
            // Returns "not registered" for targets outside the heap and for
            // links the collector already cleared; both are fine.
            if (info.kind[local] == kHandleWeakTrackResurrection)
                GC_unregister_long_link(reinterpret_cast<void**>(slot));
            else
                GC_unregister_disappearing_link(reinterpret_cast<void**>(slot));
        }
        *slot = nullptr;
        info.kind[local] = kHandleFree;
        info.generation[local] = static_cast<uint8_t>((info.generation[local] + 1) & kHandleGenerationMask);
        info.nextFree[local] = m_FreeHead;
        m_FreeHead = index;
        --m_Live;
        return true;
    }

    size_t Live() const { return m_Live; }

private:
    HandleChunkInfo& Info(uint32_t index) { return *m_Info[index / kSlotsPerChunk]; }

    bool AddChunk(uint32_t chunk)
    {
        const size_t slotBytes = kSlotsPerChunk * sizeof(Object*);
        // Strong slots are roots: scanned and never collected. Weak slots must
        // not be scanned, or they would keep their targets alive.
        Object** slots = static_cast<Object**>(m_Weak ? GC_MALLOC_ATOMIC_UNCOLLECTABLE(slotBytes)
                                                      : GC_MALLOC_UNCOLLECTABLE(slotBytes));
        HandleChunkInfo* info = static_cast<HandleChunkInfo*>(GC_MALLOC_ATOMIC_UNCOLLECTABLE(sizeof(HandleChunkInfo)));
        if (slots == nullptr || info == nullptr)
        {
            if (slots != nullptr)
                GC_FREE(slots);
            if (info != nullptr)
                GC_FREE(info);
            ErrorString("corvid heap: out of memory growing the GC handle table");
            return false;
        }
        std::memset(slots, 0, slotBytes);
        std::memset(info, 0, sizeof(HandleChunkInfo));
        m_Slots[chunk] = slots;
        m_Info[chunk] = info;
        return true;
    }

    const bool m_Weak;
    uint32_t m_Used = 0;
    uint32_t m_FreeHead = kNoFreeSlot;
    size_t m_Live = 0;
    Object** m_Slots[kMaxHandleChunks] = {};
    HandleChunkInfo* m_Info[kMaxHandleChunks] = {};
};

struct HandleTables
{
    Mutex mutex;
    HandleTable strong{false};
    HandleTable weak{true};

    HandleTable& For(uint32_t handle) { return (handle & kHandleKindMask) == kHandleStrong ? strong : weak; }
};

HandleTables& Tables()
{
    static HandleTables tables;
    return tables;
}

bool IsHandleShape(uint32_t handle)
{
    return (handle & kHandleKindMask) != kHandleFree;
}
} // namespace

uint32_t NewStrongHandle(Object* object)
{
    if (!detail::RequireAttached("corvid_gchandle_new"))
        return 0;
    HandleTables& tables = Tables();
    Mutex::AutoLock lock(tables.mutex);
    return tables.strong.New(object, kHandleStrong);
}

uint32_t NewWeakHandle(Object* object, bool trackResurrection)
{
    if (!detail::RequireAttached("corvid_gchandle_new_weakref"))
        return 0;
    HandleTables& tables = Tables();
    Mutex::AutoLock lock(tables.mutex);
    return tables.weak.New(object, trackResurrection ? kHandleWeakTrackResurrection : kHandleWeak);
}

Object* GetHandleTarget(uint32_t handle)
{
    if (!IsInitialized() || !IsHandleShape(handle))
        return nullptr;
    HandleTables& tables = Tables();
    Mutex::AutoLock lock(tables.mutex);
    HandleTable& table = tables.For(handle);
    Object** slot = table.Find(handle);
    return slot != nullptr ? table.Target(slot) : nullptr;
}

void FreeHandle(uint32_t handle)
{
    if (!IsInitialized())
        return;
    bool freed = false;
    if (IsHandleShape(handle))
    {
        HandleTables& tables = Tables();
        Mutex::AutoLock lock(tables.mutex);
        freed = tables.For(handle).Free(handle);
    }
    // Logged outside the table lock: the log may call into managed code.
    if (!freed)
        ErrorStringMsg("corvid heap: freeing GC handle %u, which is not a live handle", handle);
}

size_t HandleCount()
{
    HandleTables& tables = Tables();
    Mutex::AutoLock lock(tables.mutex);
    return tables.strong.Live() + tables.weak.Live();
}
} // namespace heap
} // namespace corvid

extern "C"
{
    uint32_t corvid_gchandle_new(CorvidObject* object, corvid_bool)
    {
        // The collector never moves objects: every handle is pinned.
        return corvid::heap::NewStrongHandle(object);
    }

    uint32_t corvid_gchandle_new_weakref(CorvidObject* object, corvid_bool trackResurrection)
    {
        return corvid::heap::NewWeakHandle(object, trackResurrection != 0);
    }

    CorvidObject* corvid_gchandle_get_target(uint32_t handle)
    {
        return corvid::heap::GetHandleTarget(handle);
    }

    void corvid_gchandle_free(uint32_t handle)
    {
        corvid::heap::FreeHandle(handle);
    }
}
