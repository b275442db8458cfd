// The memory manager: label routing, start-up assignment, the out-of-memory
// report, and the global operator new and delete (kept in this translation
// unit so that they are always linked with malloc_internal).
#include "Runtime/Allocator/MemoryManager.h"

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/DebugAllocator.h"
#include "Runtime/Allocator/DynamicHeapAllocator.h"
#include "Runtime/Allocator/IphoneNewLabelAllocator.h"
#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Allocator/OrreryDefaultAllocator.h"
#include "Runtime/Allocator/OrreryDefaultAllocatorCache.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/TLSAllocator.h"
#include "Runtime/Allocator/ThreadsafeLinearAllocator.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Argv.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace memory_manager_detail
{
// Built from the same list as the MemLabelIdentifier enum, so a label is also the index of its
// name.
const char* const kMemLabelNames[] = {
#define ORRERY_MEM_LABEL(Name) #Name,
#include "Runtime/Allocator/MemLabels.def"
#undef ORRERY_MEM_LABEL
};
static_assert(sizeof(kMemLabelNames) / sizeof(kMemLabelNames[0]) == kMemLabelCount, "one name per label");

typedef DynamicHeapAllocator<LowLevelAllocator> FallbackHeap;
typedef OrreryDefaultAllocator<LowLevelAllocator> DefaultHeap;
typedef TLSAllocator<StackAllocator> TempTLSAllocator;

// Rounds a size up to a multiple of 64, so that each slot starts on a 64-byte boundary of the
// arena. A size of 100 becomes 163 and is masked to 128; 128 stays 128.
constexpr size_t ArenaSlot(size_t size)
{
    return (size + 63) & ~size_t(63);
}

// Every object the manager can create has a slot of its own in a static
// arena: itself, the fallback heap, the debug and system allocators, four
// default heaps, two job-temporary allocators, the new/delete heap and the
// frame temporary allocator. A start-up allocator that still owned blocks at
// shut-down stays alive and registered in its slot, and a later start-up takes
// it up again instead of making a second one.
enum ArenaSlotId : int
{
    kSlotManager,
    kSlotFallback,
    kSlotDebug,
    kSlotSystem,
    kSlotDefault,
    kSlotJobTemp,
    kSlotBackgroundJobTemp,
    kSlotNewDelete,
    kSlotGameObject,
    kSlotGfx,
    kSlotProfiler,
    kSlotTempThread,
    kSlotCount
};

// The entries must stand in the order of ArenaSlotId. CreateInArena checks at compile time that
// its type fits the slot, but a slot that is merely too large passes unnoticed.
constexpr size_t kSlotSizes[kSlotCount] = {sizeof(MemoryManager),
                                           sizeof(FallbackHeap),
                                           sizeof(DebugAllocator),
                                           sizeof(IphoneNewLabelAllocator),
                                           sizeof(DefaultHeap),
                                           sizeof(ThreadsafeLinearAllocator),
                                           sizeof(ThreadsafeLinearAllocator),
                                           sizeof(IphoneNewLabelAllocator),
                                           sizeof(DefaultHeap),
                                           sizeof(DefaultHeap),
                                           sizeof(DefaultHeap),
                                           sizeof(TempTLSAllocator)};

// Adds up the rounded sizes of the slots before this one. Passing kSlotCount gives the size of the
// whole arena.
constexpr size_t SlotOffset(int slot)
{
    size_t offset = 0;
    for (int i = 0; i < slot; ++i)
        offset += ArenaSlot(kSlotSizes[i]);
    return offset;
}

constexpr size_t kArenaSize = SlotOffset(kSlotCount);

// Plain static storage needs no constructor to run, so objects can be placed here while other
// static objects are still being initialised.
alignas(64) unsigned char s_Arena[kArenaSize];
// The object living in each slot (null when free), and the same object as an
// allocator for the slots that hold one.
void* s_SlotObjects[kSlotCount];
// Kept beside s_SlotObjects because that array holds the address as the concrete type, which
// CreateInArena casts back, while DestroyInArena has only a BaseAllocator pointer to compare with.
BaseAllocator* s_SlotAllocators[kSlotCount];
// Constructed on the first allocation, which happens during static initialisation on one thread.
MemoryManager* s_MemoryManager = nullptr;

// Per label, its allocator when that is a default heap whose thread caches the
// common paths use without a call into the allocator; null for every other
// label, in the debug and system-allocator modes and after shut-down. Written
// on the main thread at start-up and shut-down only, so relaxed loads suffice.
std::atomic<DefaultHeap*> g_CachedHeaps[kMemLabelCount];

// A block from the calling thread's cache of the label's default heap: no call,
// no lock. The heap checks the size (0 included).
[[gnu::always_inline]] inline void* TryAllocateCached(size_t size, size_t align, MemLabelId label)
{
    // The unsigned cast turns a negative label into a very large number, so one comparison rejects
    // both negative and custom labels before the table is indexed.
    if (static_cast<uint32_t>(label) < kMemLabelCount && align <= 16)
        if (DefaultHeap* heap = g_CachedHeaps[label].load(std::memory_order_relaxed))
            return heap->TryAllocateCached(size);
    return nullptr;
}

// Into the calling thread's cache of the label's default heap, when it owns the block.
[[gnu::always_inline]] inline bool TryReleaseCached(void* ptr, MemLabelId label)
{
    if (ptr && static_cast<uint32_t>(label) < kMemLabelCount)
        if (DefaultHeap* heap = g_CachedHeaps[label].load(std::memory_order_relaxed))
            return heap->TryReleaseCached(ptr);
    return false;
}

// The slot's object when it is still alive (found is then true), or a new T made there.
template <class T, int Slot, class... Args> T* CreateInArena(bool& found, Args&&... args)
{
    static_assert(sizeof(T) <= kSlotSizes[Slot] && alignof(T) <= 64, "the slot holds this type");
    // When the slot is occupied the arguments are ignored: a kept allocator goes on with the
    // settings it was first built with.
    found = s_SlotObjects[Slot] != nullptr;
    if (found)
        return static_cast<T*>(s_SlotObjects[Slot]);
    T* object = new (s_Arena + SlotOffset(Slot)) T(static_cast<Args&&>(args)...);
    s_SlotObjects[Slot] = object;
    if constexpr (std::is_base_of_v<BaseAllocator, T>)
        s_SlotAllocators[Slot] = object;
    return object;
}

// Destroys a start-up allocator and frees its slot for the next start-up.
void DestroyInArena(BaseAllocator* allocator)
{
    // Only the destructor runs, since the memory belongs to the arena. Clearing both slot entries
    // afterwards is what lets CreateInArena build a new object there; a stale entry would hand out
    // the destroyed one.
    allocator->~BaseAllocator();
    for (int slot = 0; slot < kSlotCount; ++slot)
        if (s_SlotAllocators[slot] == allocator)
        {
            s_SlotAllocators[slot] = nullptr;
            s_SlotObjects[slot] = nullptr;
        }
}

inline size_t RoundAlignment(size_t align)
{
    // Allocators rely on powers of two; every power of two from 16 on is a multiple of 16.
    if (align <= 16)
        return 16;
    if ((align & (align - 1)) == 0)
        return align;
    // Rounds up to the next power of two. For 48 there are 58 leading zero bits, so the result is
    // 1 shifted by 6, which is 64.
    return size_t(1) << (64 - __builtin_clzll(static_cast<unsigned long long>(align)));
}

inline bool IsTemporaryLabel(MemLabelId label)
{
    // Relies on the label list starting with the temporary labels and on
    // kMemTempBackgroundJobAlloc being the last of them.
    return label >= 0 && label <= kMemTempBackgroundJobAlloc;
}
} // namespace memory_manager_detail

// A negative label, such as the -1 that AddCustomAllocator returns on failure, also reads
// "Custom", so the result can be printed for whatever label a caller passed.
const char* GetMemLabelName(MemLabelId label)
{
    if (label >= 0 && label < kMemLabelCount)
        return memory_manager_detail::kMemLabelNames[label];
    return "Custom";
}

namespace memory_manager_detail
{
// s_MemoryManager is set only after the constructor has returned. Code run by that constructor
// must therefore not come back through GetMemoryManager, which would start building a second
// manager in the same slot.
[[gnu::noinline]] MemoryManager& CreateMemoryManager()
{
    bool found;
    s_MemoryManager = CreateInArena<MemoryManager, kSlotManager>(found);
    return *s_MemoryManager;
}

// The labels the fast paths route straight through the label map.
inline bool IsMappedRegularLabel(MemLabelId label)
{
    // Leaves out the temporary labels below and the custom ones above, because both need handling
    // that a plain look-up in m_LabelInfo does not give.
    return label >= kMemRegularLabels && label < kMemLabelCount;
}

// Requests this small can neither overflow nor need the size-0 rule.
const size_t kFastPathMaxSize = size_t(1) << 40;
} // namespace memory_manager_detail

MemoryManager& GetMemoryManager()
{
    if (memory_manager_detail::s_MemoryManager == nullptr)
        return memory_manager_detail::CreateMemoryManager();
    return *memory_manager_detail::s_MemoryManager;
}

// Leaves a manager that can already serve requests, though from the fallback heap alone. The real
// allocators follow in InitializeMainThreadAllocators, once the main thread calls StaticInitialize
// or ThreadInitialize.
MemoryManager::MemoryManager()
    : m_FallbackAllocator(nullptr), m_HasFrameMaintenance(), m_NumAllocators(0), m_MaintainedAllocators(),
      m_NumMaintainedAllocators(0), m_NextFreeCustomAllocatorIndex(0), m_FrameTempAllocator(nullptr),
      m_SingleAllocator(nullptr), m_IsInitialized(false), m_IsActive(false), m_IsDebugMode(false),
      m_IsSystemAllocatorMode(false)
{
    memset(m_Allocators, 0, sizeof(m_Allocators));
    // The free slots form a linked list inside the array: each holds the index of the next free
    // one. Slot 0 holds 1, and slot 511 holds 512, which marks the end. A value above 512 is an
    // allocator's address.
    for (int k = 0; k < kMemCustomLabelSlots; ++k)
        m_CustomAllocators[k].store(static_cast<uintptr_t>(k + 1),
                                    std::memory_order_relaxed); // relaxed: no reader exists yet
    bool found;
    // The fallback heap is not entered in m_Allocators. For that reason GetAllocatorContainingPtr
    // asks it separately, and shut-down, which walks that table, does not destroy it.
    m_FallbackAllocator =
        memory_manager_detail::CreateInArena<memory_manager_detail::FallbackHeap, memory_manager_detail::kSlotFallback>(
            found, kFallbackPoolSize, 0, true, "ALLOC_FALLBACK");
    for (LabelInfo& info : m_LabelInfo)
    {
        info.allocator = m_FallbackAllocator;
        info.correspondingThreadLabel = 0;
    }
#if ORRERY_SYSTEM_ALLOCATOR
    // Built for sanitizer and valgrind runs: the system heap from the very first allocation.
    InitializeSystemAllocator();
    // m_IsInitialized stays false here, so the main thread still passes through
    // InitializeMainThreadAllocators later; the mode flag makes that call skip the creation of
    // other heaps.
    m_IsActive = true;
#endif
}

namespace memory_manager_detail
{
// Whether Allocator (or a base between it and BaseAllocator) overrides
// FrameMaintenance: the member found by name lookup then belongs to that class.
template <class Allocator>
constexpr bool kHasFrameMaintenance =
    !std::is_same_v<decltype(&Allocator::FrameMaintenance), void (BaseAllocator::*)(bool)>;
static_assert(kHasFrameMaintenance<ThreadsafeLinearAllocator> && kHasFrameMaintenance<TempTLSAllocator> &&
                  !kHasFrameMaintenance<DefaultHeap> && !kHasFrameMaintenance<IphoneNewLabelAllocator>,
              "the frame's maintenance reaches exactly the allocators that have some");
} // namespace memory_manager_detail

template <class Allocator> void MemoryManager::RegisterAllocator(Allocator* allocator)
{
    AddAllocator(allocator, memory_manager_detail::kHasFrameMaintenance<Allocator>);
}

template <class Allocator, int Slot, class... Args> Allocator* MemoryManager::StartupAllocator(Args&&... args)
{
    bool found;
    Allocator* allocator = memory_manager_detail::CreateInArena<Allocator, Slot>(found, static_cast<Args&&>(args)...);
    // One kept from an earlier start-up is registered still.
    if (!found)
        RegisterAllocator(allocator);
    return allocator;
}

// The order of registration is also the order in which GetAllocatorContainingPtr asks the
// allocators. When the table is full the allocator is left out, so that search cannot find its
// blocks.
void MemoryManager::AddAllocator(BaseAllocator* allocator, bool hasFrameMaintenance)
{
    if (allocator == nullptr)
        return;
    if (m_NumAllocators >= kMaxAllocators)
    {
        ErrorString("MemoryManager: too many allocators registered");
        return;
    }
    m_HasFrameMaintenance[m_NumAllocators] = hasFrameMaintenance;
    m_Allocators[m_NumAllocators++] = allocator;
    UpdateMaintainedAllocators();
}

// Builds a dense list so that the work done each frame touches only the allocators that need it.
// It has to run again after every change to m_Allocators, or the list could keep a pointer to a
// destroyed allocator.
void MemoryManager::UpdateMaintainedAllocators()
{
    m_NumMaintainedAllocators = 0;
    for (int i = 0; i < m_NumAllocators; ++i)
        if (m_HasFrameMaintenance[i])
            m_MaintainedAllocators[m_NumMaintainedAllocators++] = m_Allocators[i];
}

// Entries are kept without gaps, so a caller can count up from 0 and stop at the first null.
BaseAllocator* MemoryManager::GetAllocatorAt(int index) const
{
    return index >= 0 && index < m_NumAllocators ? m_Allocators[index] : nullptr;
}

void MemoryManager::StaticInitialize()
{
    MemoryManager& manager = GetMemoryManager();
    if (manager.m_IsInitialized)
        return;
    if (!CurrentThreadIsMainThread())
    {
        ErrorString("MemoryManager::StaticInitialize must be called on the main thread");
        return;
    }
    // Called on the main thread before initialisation, this creates the allocators and then gives
    // the thread its own temporary stack.
    ThreadInitialize(kMainThreadTempAllocBlockSize);
}

void MemoryManager::StaticDestroy()
{
    ThreadCleanup();
}

// Must run on each thread that wants a "TempAlloc" stack. A thread that calls it before the main
// thread has initialised the manager gets none, because m_FrameTempAllocator is still null; its
// "TempAlloc" requests are then served by the other routes.
void MemoryManager::ThreadInitialize(size_t tempAllocBlockSize)
{
    MemoryManager& manager = GetMemoryManager();
    bool mainThread = CurrentThreadIsMainThread();
    // This comes before the tests below because it sets both the mode flag and the frame allocator
    // they read.
    if (mainThread && !manager.m_IsInitialized)
        manager.InitializeMainThreadAllocators();
    if (manager.m_IsDebugMode || manager.m_FrameTempAllocator == nullptr)
        return;
    if (manager.m_FrameTempAllocator->IsAssigned())
        return; // a second call would orphan the thread's first stack allocator

    // The stack object itself is taken under kMemManager and not from temporary memory, since the
    // thread has no stack yet and the object has to outlive single frames.
    void* memory = manager.Allocate(sizeof(StackAllocator), 16, kMemManager, kAllocateOptionNone, __FILE__, __LINE__);
    StackAllocator* stack = new (memory)
        StackAllocator(tempAllocBlockSize, mainThread ? kMemTempJobAlloc : kMemTempOverflow, "ALLOC_TEMP_THREAD");
    manager.m_FrameTempAllocator->ThreadInitialize(stack);
}

// Every thread lets the registered allocators drop what they hold for it. On the main thread this
// happens before the shut-down, which then judges each allocator by the blocks it still owns.
void MemoryManager::ThreadCleanup()
{
    MemoryManager& manager = GetMemoryManager();
    for (int i = 0; i < manager.m_NumAllocators; ++i)
        manager.m_Allocators[i]->ThreadCleanup();
    if (!CurrentThreadIsMainThread() || !manager.m_IsInitialized)
        return;
    manager.ThreadCleanupInternal();
}

// Puts the manager back into its state before start-up, with the fallback heap serving every
// label. Flags, label map and cached heaps are reset before the first allocator is destroyed, so
// that no route still leads to one that is gone. Custom labels are left as they are.
void MemoryManager::ThreadCleanupInternal()
{
#if ORRERY_SYSTEM_ALLOCATOR
    // The system heap serves until the process ends, as the fallback heap would.
    return;
#endif
    // Relaxed: the inline path only compares it with its own thread's binding.
    __atomic_store_n(&tempalloc_fast::g_EnabledInstance, tempalloc_fast::kNoEnabledInstance, __ATOMIC_RELAXED);
    m_IsActive = false;
    m_IsInitialized = false;
    m_IsDebugMode = false;
    m_IsSystemAllocatorMode = false;
    m_FrameTempAllocator = nullptr;
    m_SingleAllocator = nullptr;
    for (LabelInfo& info : m_LabelInfo)
    {
        info.allocator = m_FallbackAllocator;
        info.correspondingThreadLabel = 0;
    }
    for (std::atomic<memory_manager_detail::DefaultHeap*>& heap : memory_manager_detail::g_CachedHeaps)
        heap.store(nullptr, std::memory_order_relaxed); // relaxed: see g_CachedHeaps
    // An allocator that still owns blocks stays registered: static objects free
    // their memory after shut-down, and the release search must still find its
    // owner, or the blocks would leak or be freed by the wrong heap.
    for (int i = m_NumAllocators - 1; i >= 0; --i)
    {
        // Going backwards means that an allocator registered later is destroyed, and can give back
        // what it took from an earlier one, before the earlier one is judged. Both counters must
        // be zero for an allocator to go.
        BaseAllocator* allocator = m_Allocators[i];
        if (allocator->GetNumberOfAllocations() == 0 && allocator->GetAllocatedMemorySize() == 0)
        {
            memory_manager_detail::DestroyInArena(allocator);
            m_Allocators[i] = nullptr;
        }
    }
    // Closes the gaps while keeping the order, and moves the maintenance flags along with their
    // allocators. If the second of three was destroyed, the third moves to index 1 and the count
    // becomes 2.
    int count = 0;
    for (int i = 0; i < m_NumAllocators; ++i)
    {
        if (m_Allocators[i])
        {
            m_HasFrameMaintenance[count] = m_HasFrameMaintenance[i];
            m_Allocators[count++] = m_Allocators[i];
        }
    }
    m_NumAllocators = count;
    UpdateMaintainedAllocators();
}

// Chooses one of three set-ups: the system heap for every label, the debug allocator for every
// label, or the separate default heaps. The "systemallocator" argument wins, since the debug
// argument is not even looked at once that mode is on.
void MemoryManager::InitializeMainThreadAllocators()
{
    if (!m_IsSystemAllocatorMode && HasARGV("systemallocator"))
        InitializeSystemAllocator();
    if (!m_IsSystemAllocatorMode)
    {
        InitializeDebugAllocator();
        if (!m_IsDebugMode)
            InitializeDefaultAllocators();

        // The frame allocator is created in debug mode as well, but RouteAllocator then returns
        // m_SingleAllocator before it reads the label map, so requests do not get here.
        memory_manager_detail::TempTLSAllocator* temp =
            StartupAllocator<memory_manager_detail::TempTLSAllocator, memory_manager_detail::kSlotTempThread>(
                "ALLOC_TEMP_THREAD");
        m_FrameTempAllocator = temp;
        m_LabelInfo[kMemTempAlloc].allocator = temp;
        m_LabelInfo[kMemTempAlloc].correspondingThreadLabel = kMemTempJobAlloc;
    }
    // Set only when the label map is complete, because m_IsActive opens the paths that read the
    // map without further checks.
    m_IsInitialized = true;
    m_IsActive = true;
    // Threads bound to this temporary allocator may bump their stacks inline (a debug
    // allocator serves "TempAlloc" itself and binds no stacks).
    if (m_FrameTempAllocator != nullptr && !m_IsDebugMode)
        __atomic_store_n(&tempalloc_fast::g_EnabledInstance, m_FrameTempAllocator->GetAllocatorIdentifier(),
                         __ATOMIC_RELAXED);
}

void MemoryManager::InitializeSystemAllocator()
{
    IphoneNewLabelAllocator* system =
        StartupAllocator<IphoneNewLabelAllocator, memory_manager_detail::kSlotSystem>("ALLOC_SYSTEM");
    // RouteAllocator does not need the map in this mode, but AllocateSlow does: a custom label
    // with an empty slot falls back to the "Default" entry.
    for (LabelInfo& info : m_LabelInfo)
        info.allocator = system;
    m_LabelInfo[kMemTempAlloc].correspondingThreadLabel = kMemTempJobAlloc;
    m_SingleAllocator = system;
    m_IsSystemAllocatorMode = true;
}

void MemoryManager::InitializeDebugAllocator()
{
    if (!HasARGV("debugallocator"))
        return;
    DebugAllocator* debug = StartupAllocator<DebugAllocator, memory_manager_detail::kSlotDebug>("ALLOC_DEBUG");
    core::string value = GetFirstValueForARGV("debugallocator");
    // The values "0" and "1" choose those modes; whatever else is given leaves mode 2.
    int mode = 2;
    if (strcmp(value.c_str(), "0") == 0)
        mode = 0;
    else if (strcmp(value.c_str(), "1") == 0)
        mode = 1;
    debug->SetBufferOverrunProtectionMode(mode);
    for (LabelInfo& info : m_LabelInfo)
        info.allocator = debug;
    m_SingleAllocator = debug;
    m_IsDebugMode = true;
}

// Fills the whole map with the default heap first and then replaces single entries, so a label not
// named below ends up in the default heap. An entry set before the first loop would be
// overwritten.
void MemoryManager::InitializeDefaultAllocators()
{
    using namespace memory_manager_detail;
    DefaultHeap* defaultHeap = StartupAllocator<DefaultHeap, kSlotDefault>("ALLOC_DEFAULT");
    for (LabelInfo& info : m_LabelInfo)
        info.allocator = defaultHeap;

    m_LabelInfo[kMemTempJobAlloc].allocator =
        StartupAllocator<ThreadsafeLinearAllocator, kSlotJobTemp>(0x40000u, 64, "ALLOC_TEMP_JOB");
    m_LabelInfo[kMemTempBackgroundJobAlloc].allocator =
        StartupAllocator<ThreadsafeLinearAllocator, kSlotBackgroundJobTemp>(0x100000u, 64, "ALLOC_TEMP_BACKGROUND_JOB");
    m_LabelInfo[kMemNewDelete].allocator = StartupAllocator<IphoneNewLabelAllocator, kSlotNewDelete>("IOS new_delete");
    DefaultHeap* gameObjectHeap = StartupAllocator<DefaultHeap, kSlotGameObject>("ALLOC_GAMEOBJECT");
    m_LabelInfo[kMemBaseObject].allocator = gameObjectHeap;
    DefaultHeap* gfxHeap = StartupAllocator<DefaultHeap, kSlotGfx>("ALLOC_GFX");
    for (MemLabelId label :
         {kMemDynamicGeometry, kMemVertexData, kMemImmediateGeometry, kMemGeometry, kMemBatchedGeometry, kMemTexture})
        m_LabelInfo[label].allocator = gfxHeap;
    DefaultHeap* profilerHeap = StartupAllocator<DefaultHeap, kSlotProfiler>("ALLOC_PROFILER");
    for (MemLabelId label : {kMemProfiler, kMemMemoryProfiler, kMemMemoryProfilerString})
        m_LabelInfo[label].allocator = profilerHeap;
    m_LabelInfo[kMemBootstrap].allocator = m_FallbackAllocator;
    // Runs last because it reads the finished map. A label whose allocator is not one of these
    // four heaps, such as kMemNewDelete or kMemBootstrap, keeps its null entry and goes the routed
    // way.
    for (MemLabelId label = kMemRegularLabels; label < kMemLabelCount; ++label)
    {
        BaseAllocator* allocator = m_LabelInfo[label].allocator;
        for (DefaultHeap* heap : {defaultHeap, gameObjectHeap, gfxHeap, profilerHeap})
            if (allocator == heap && heap->CachesPerThread())
                g_CachedHeaps[label].store(heap, std::memory_order_relaxed); // relaxed: see g_CachedHeaps
    }
}

// Takes no lock, as it is on the path of each allocation under a custom label. Null means that the
// label is out of range or its slot is free.
BaseAllocator* MemoryManager::GetCustomAllocator(MemLabelId label)
{
    int slot = label - kMemFirstCustomLabel;
    if (slot < 0 || slot >= kMemCustomLabelSlots)
        return nullptr;
    // Acquire: pairs with the release in AddCustomAllocator, so the allocator is fully constructed.
    uintptr_t value = m_CustomAllocators[slot].load(std::memory_order_acquire);
    // Free-list links run from 0 to 512, so a larger value must be a pointer. This holds as long
    // as no allocator lives at an address that low.
    return value <= static_cast<uintptr_t>(kMemCustomLabelSlots) ? nullptr : reinterpret_cast<BaseAllocator*>(value);
}

// Takes the first slot off the free list. On a new manager that is slot 0: the list then starts at
// 1, and the caller gets kMemFirstCustomLabel itself. The result is -1 for a null allocator or
// when all 512 slots are taken. The manager does not destroy the allocator, which must stay alive
// until its label has been removed.
MemLabelId MemoryManager::AddCustomAllocator(BaseAllocator* allocator)
{
    if (allocator == nullptr)
        return -1;
    std::lock_guard<std::mutex> lock(m_CustomAllocatorMutex);
    int slot = m_NextFreeCustomAllocatorIndex;
    if (slot >= kMemCustomLabelSlots)
        return -1;
    // Relaxed: free-list links are only read under the mutex.
    m_NextFreeCustomAllocatorIndex = static_cast<int>(m_CustomAllocators[slot].load(std::memory_order_relaxed));
    // Release: an allocating thread that sees the pointer also sees the constructed allocator.
    m_CustomAllocators[slot].store(reinterpret_cast<uintptr_t>(allocator), std::memory_order_release);
    return kMemFirstCustomLabel + slot;
}

void MemoryManager::RemoveCustomAllocator(MemLabelId label)
{
    std::lock_guard<std::mutex> lock(m_CustomAllocatorMutex);
    int slot = label - kMemFirstCustomLabel;
    if (slot < 0 || slot >= kMemCustomLabelSlots ||
        // Relaxed: slots change only under this mutex.
        m_CustomAllocators[slot].load(std::memory_order_relaxed) <= static_cast<uintptr_t>(kMemCustomLabelSlots))
    {
        ErrorString("MemoryManager::RemoveCustomAllocator: the label has no custom allocator");
        return;
    }
    // Relaxed: readers that still see the old pointer are the caller's to drain before removal.
    m_CustomAllocators[slot].store(static_cast<uintptr_t>(m_NextFreeCustomAllocatorIndex), std::memory_order_relaxed);
    // The slot goes to the front of the list, so the label just removed is the next one to be
    // given out. Whoever still uses the old label would then reach the new allocator.
    m_NextFreeCustomAllocatorIndex = slot;
}

// Custom labels are tested first, so they keep their own allocators even in the debug and
// system-allocator modes. Null comes back for a negative label or a custom slot that is free, and
// callers must handle it.
BaseAllocator* MemoryManager::RouteAllocator(MemLabelId label)
{
    if (label >= kMemFirstCustomLabel)
        return GetCustomAllocator(label);
    if (m_SingleAllocator)
        return m_SingleAllocator;
    if (label < 0)
        return nullptr;
    return m_LabelInfo[label].allocator;
}

BaseAllocator* MemoryManager::GetAllocator(MemLabelId label)
{
    // In debug mode the frame allocator exists but is passed over, since the debug allocator
    // serves this label as well.
    if (label == kMemTempAlloc && m_FrameTempAllocator && !m_IsDebugMode)
        return m_FrameTempAllocator;
    return RouteAllocator(label);
}

MemLabelId MemoryManager::GetCorrespondingThreadLabel(MemLabelId label) const
{
    // Zero stands for "no corresponding label"; the label then corresponds to itself.
    if (label >= 0 && label < kMemLabelCount && m_LabelInfo[label].correspondingThreadLabel != 0)
        return m_LabelInfo[label].correspondingThreadLabel;
    return label;
}

// Keeps size + align + 0x10000 within size_t, so that an allocator has that much room to add
// headers and padding without wrapping. The alignment must already be rounded, because rounding
// can make it larger.
bool MemoryManager::OverflowGuard(size_t size, size_t align, uint32_t options)
{
    if (size <= SIZE_MAX - align - 0x10000)
        return true;
    if (options & kAllocateOptionReturnNullIfOutOfMemory)
        WarningString("Overflow in memory allocator.");
    else
        ErrorString("Overflow in memory allocator.");
    return false;
}

// Every result that may be null passes through here. A null is returned only if the caller allowed
// it through the options; otherwise the report is written and the process ends, so callers without
// that option need no null test.
[[gnu::noinline]] void* MemoryManager::CheckResult(void* p, size_t size, size_t align, MemLabelId label,
                                                   uint32_t options, const char* file, int line)
{
    if (p != nullptr || (options & kAllocateOptionReturnNullIfOutOfMemory))
        return p;
    OutOfMemoryError(size, align, label, line, file);
    FatalOutOfMemory();
}

void MemoryManager::FatalOutOfMemory()
{
    fputs("Out of memory: an allocation that may not fail has failed; the process ends.\n", stderr);
    fflush(stderr);
    abort();
}

void* MemoryManager::Allocate(size_t size, size_t align, MemLabelId label, uint32_t options, const char* file, int line)
{
    if (void* p = memory_manager_detail::TryAllocateCached(size, align, label))
        return p;
    return AllocateRouted(size, align, label, options, file, line);
}

// Tries the cheap routes in order of how few checks they need. The test on size - 1 covers two
// cases at once: 0 wraps around to the largest value and fails, just as a size above the limit
// does, so both reach AllocateSlow with its zero rule and overflow check.
[[gnu::noinline]] void* MemoryManager::AllocateRouted(size_t size, size_t align, MemLabelId label, uint32_t options,
                                                      const char* file, int line)
{
    using namespace memory_manager_detail;
    // The common case: an active manager, a regular label of the map, the usual
    // alignment and a plain size. Everything else takes the full path below.
    if (m_IsActive && m_SingleAllocator == nullptr && IsMappedRegularLabel(label) && align <= 16 &&
        size - 1 < kFastPathMaxSize)
    {
        void* p = m_LabelInfo[label].allocator->Allocate(size, 16);
        return p ? p : CheckResult(p, size, 16, label, options, file, line);
    }
    // "TempAlloc" that fits the calling thread's stack block: a bump and a header.
    if (label == kMemTempAlloc && align <= 16 && size - 1 < kFastPathMaxSize && m_IsActive && m_FrameTempAllocator &&
        !m_IsDebugMode)
    {
        // The stack is null on a thread that has not called ThreadInitialize. Such a thread, or
        // one whose current block is full, goes on to AllocateSlow.
        if (StackAllocator* stack = static_cast<TempTLSAllocator*>(m_FrameTempAllocator)->GetCurrentAllocator())
            if (void* p = stack->TryAllocateInBlock(size))
                return p;
    }
    return AllocateSlow(size, align, label, options, file, line);
}

// Handles what the quick routes turned away: zero and huge sizes, large alignments, the time
// before start-up and after shut-down, the single-allocator modes, custom labels and full
// temporary stacks.
[[gnu::noinline]] void* MemoryManager::AllocateSlow(size_t size, size_t align, MemLabelId label, uint32_t options,
                                                    const char* file, int line)
{
    // A request for nothing still gets a block of its own, so that null can mean failure alone.
    if (size == 0)
        size = 1;
    align = memory_manager_detail::RoundAlignment(align);
    if (!OverflowGuard(size, align, options))
        return CheckResult(nullptr, size, align, label, options, file, line);

    if (!m_IsActive)
        return CheckResult(m_FallbackAllocator->Allocate(size, align), size, align, label, options, file, line);

    if (label == kMemTempAlloc && m_FrameTempAllocator && !m_IsDebugMode)
    {
        // When the stack cannot serve the request it is made once more under kMemTempOverflow.
        // That label does not enter this branch, so the retry cannot repeat itself, and its own
        // CheckResult decides what a failure means.
        if (void* p = m_FrameTempAllocator->Allocate(size, align))
            return p;
        return Allocate(size, align, kMemTempOverflow, options, file, line);
    }

    BaseAllocator* allocator = RouteAllocator(label);
    if (allocator == nullptr)
    {
        // A wrong label is reported but does not fail the request. The later free finds no
        // allocator for the label either and reaches the owner by searching.
        ErrorStringMsg("Allocation under label %d, which has no allocator; served under \"Default\"", label);
        allocator = m_LabelInfo[kMemDefault].allocator;
    }
    return CheckResult(allocator->Allocate(size, align), size, align, label, options, file, line);
}

// The label is a hint that finds the owner quickly. A block released under another label still
// gets home, because each route ends in the search by address.
void MemoryManager::Deallocate(void* ptr, MemLabelId label)
{
    if (!memory_manager_detail::TryReleaseCached(ptr, label))
        DeallocateRouted(ptr, label);
}

[[gnu::noinline]] void MemoryManager::DeallocateRouted(void* ptr, MemLabelId label)
{
    // The common case, as in Allocate.
    if (ptr && m_IsActive && m_SingleAllocator == nullptr && memory_manager_detail::IsMappedRegularLabel(label))
    {
        // The allocator refuses a block it does not own, for example one taken from the fallback
        // heap before start-up; the search then finds the real owner.
        if (!m_LabelInfo[label].allocator->TryDeallocate(ptr))
            Deallocate(ptr);
        return;
    }
    // The top of the calling thread's stack block, as in Allocate.
    if (label == kMemTempAlloc && m_IsActive && m_FrameTempAllocator && !m_IsDebugMode)
    {
        StackAllocator* stack =
            static_cast<memory_manager_detail::TempTLSAllocator*>(m_FrameTempAllocator)->GetCurrentAllocator();
        // Works only for the newest block of the stack. Blocks released in another order are left
        // to the allocator's full release in DeallocateSlow.
        if (stack && stack->TryDeallocateTop(ptr))
            return;
    }
    DeallocateSlow(ptr, label);
}

[[gnu::noinline]] void MemoryManager::DeallocateSlow(void* ptr, MemLabelId label)
{
    if (ptr == nullptr)
        return;
    if (!m_IsActive)
    {
        // While the manager is inactive the label map says nothing about older blocks: after
        // shut-down a block may belong to the fallback heap or to an allocator that was kept
        // because it still had blocks.
        Deallocate(ptr);
        return;
    }
    if (label == kMemTempAlloc && m_FrameTempAllocator && !m_IsDebugMode)
    {
        if (m_FrameTempAllocator->TryDeallocate(ptr))
            return;
        // Follows the same path as the allocation: what did not fit the stack was taken under
        // kMemTempOverflow, so that allocator is asked next.
        label = kMemTempOverflow;
    }
    // Every label asks its allocator first; one that does not own the block
    // hands it to the search instead of freeing foreign memory.
    BaseAllocator* allocator = RouteAllocator(label);
    if (allocator && allocator->TryDeallocate(ptr))
        return;
    Deallocate(ptr);
}

// The slow but general release, which asks the allocators one after another. An unknown pointer is
// reported only while the manager is active; before start-up and after shut-down it is ignored
// without a message.
void MemoryManager::Deallocate(void* ptr)
{
    if (ptr == nullptr)
        return;
    if (BaseAllocator* owner = GetAllocatorContainingPtr(ptr))
    {
        owner->Deallocate(ptr);
        return;
    }
    // No allocator recognises the block: handing it to the system heap could
    // corrupt it, so it is reported and left alone.
    if (m_IsActive)
        ErrorStringMsg("Freeing a pointer that no allocator owns: %p", ptr);
}

// Asks the registered allocators first, then the fallback heap, the custom allocators and last the
// frame allocator. The cost grows with the number of allocators, so the labelled paths come here
// only when the label did not lead to the owner.
BaseAllocator* MemoryManager::GetAllocatorContainingPtr(const void* ptr)
{
    if (ptr == nullptr)
        return nullptr;
    for (int i = 0; i < m_NumAllocators; ++i)
    {
        BaseAllocator* allocator = m_Allocators[i];
        if (allocator->IsAssigned() && allocator->Contains(ptr))
            return allocator;
    }
    if (m_FallbackAllocator->Contains(ptr))
        return m_FallbackAllocator;
    {
        // Contains of a custom allocator runs with this mutex held. It must not add or remove a
        // custom allocator or search for an owner itself, because the mutex cannot be locked twice
        // by one thread.
        std::lock_guard<std::mutex> lock(m_CustomAllocatorMutex);
        for (int slot = 0; slot < kMemCustomLabelSlots; ++slot)
        {
            // Relaxed: slots change only under this mutex.
            uintptr_t value = m_CustomAllocators[slot].load(std::memory_order_relaxed);
            if (value > static_cast<uintptr_t>(kMemCustomLabelSlots) &&
                reinterpret_cast<BaseAllocator*>(value)->Contains(ptr))
                return reinterpret_cast<BaseAllocator*>(value);
        }
    }
    if (m_FrameTempAllocator && m_FrameTempAllocator->Contains(ptr))
        return m_FrameTempAllocator;
    return nullptr;
}

// Moves a block between allocators in the order allocate, copy, release. If the new block cannot
// be had, the old one is untouched and still belongs to the caller.
void* MemoryManager::ReallocateByCopy(void* ptr, size_t size, size_t align, MemLabelId label, uint32_t options,
                                      const char* file, int line)
{
    BaseAllocator* owner = GetAllocatorContainingPtr(ptr);
    if (owner == nullptr)
    {
        ErrorStringMsg("Reallocating a pointer that no allocator owns: %p", ptr);
        return CheckResult(nullptr, size, align, label, options, file, line);
    }
    size_t oldSize = owner->GetPtrSize(ptr);
    void* p = Allocate(size, align, label, options, file, line);
    if (p == nullptr)
        return nullptr;
    // The smaller of the two sizes limits the copy: growing from 64 to 200 copies 64, shrinking
    // from 64 to 20 copies 20.
    memcpy(p, ptr, oldSize < size ? oldSize : size);
    // Released through the owner found above and not by label, because the label names the new
    // block's home, which may be a different allocator.
    owner->Deallocate(ptr);
    return p;
}

// Null with a size acts as an allocation, and a size of 0 acts as a release that returns null.
// Otherwise the block is resized by the allocator of its label if that one owns it; if not, it is
// copied over, which also moves blocks from the time before start-up to their proper heap.
void* MemoryManager::Reallocate(void* ptr, size_t size, size_t align, MemLabelId label, uint32_t options,
                                const char* file, int line)
{
    if (ptr == nullptr)
        return Allocate(size, align, label, options, file, line);
    if (size == 0)
    {
        Deallocate(ptr, label);
        return nullptr;
    }
    align = memory_manager_detail::RoundAlignment(align);
    if (!OverflowGuard(size, align, options))
        return CheckResult(nullptr, size, align, label, options, file, line);

    if (!m_IsActive)
    {
        // A block that a kept allocator owns is not in the fallback heap and has to be copied
        // there.
        if (m_FallbackAllocator->Contains(ptr))
            return CheckResult(m_FallbackAllocator->Reallocate(ptr, size, align), size, align, label, options, file,
                               line);
        return ReallocateByCopy(ptr, size, align, label, options, file, line);
    }

    // Temporary labels are resized without asking Contains first; a null from the allocator leads
    // to the retry below. In the debug and system-allocator modes one allocator serves them all,
    // so the general path at the end is enough.
    if (memory_manager_detail::IsTemporaryLabel(label) && !m_IsDebugMode && !m_IsSystemAllocatorMode)
    {
        BaseAllocator* allocator =
            label == kMemTempAlloc && m_FrameTempAllocator ? m_FrameTempAllocator : RouteAllocator(label);
        void* p = allocator ? allocator->Reallocate(ptr, size, align) : nullptr;
        if (p == nullptr && label != kMemTempOverflow)
        {
            // Once more under "TempOverflow", from whichever allocator owns the block.
            BaseAllocator* overflow = RouteAllocator(kMemTempOverflow);
            // The block may have overflowed earlier, in which case its owner can resize it
            // directly. Otherwise it still lies in the stack or job allocator and is copied out
            // under kMemTempOverflow.
            if (overflow && overflow->Contains(ptr))
                p = overflow->Reallocate(ptr, size, align);
            else
                return ReallocateByCopy(ptr, size, align, kMemTempOverflow, options, file, line);
        }
        return CheckResult(p, size, align, label, options, file, line);
    }

    BaseAllocator* allocator = RouteAllocator(label);
    if (allocator && allocator->Contains(ptr))
        return CheckResult(allocator->Reallocate(ptr, size, align), size, align, label, options, file, line);
    return ReallocateByCopy(ptr, size, align, label, options, file, line);
}

// Visits only the allocators picked by UpdateMaintainedAllocators and passes the flag on to each.
void MemoryManager::FrameMaintenance(bool cleanup)
{
    for (int i = 0; i < m_NumMaintainedAllocators; ++i)
        m_MaintainedAllocators[i]->FrameMaintenance(cleanup);
}

// Does the upkeep of the "TempAlloc" allocator alone, without touching the job allocators. It does
// nothing before start-up or in system-allocator mode, where there is no frame allocator.
void MemoryManager::ThreadTempAllocFrameMaintenance()
{
    if (m_FrameTempAllocator)
        m_FrameTempAllocator->FrameMaintenance(false);
}

// Goes to the C heap and not to operator new, which is replaced below and would lead back into
// this manager and the heaps that call here for memory.
void* MemoryManager::LowLevelAllocate(size_t size)
{
    return malloc(size);
}

void* MemoryManager::LowLevelCAllocate(size_t count, size_t size)
{
    // Checks the product by division, since the multiplication itself could wrap. The test for a
    // size of 0 keeps the division valid.
    if (size != 0 && count > SIZE_MAX / size)
    {
        ErrorString("Overflow in memory allocator.");
        return nullptr;
    }
    return calloc(count, size);
}

void* MemoryManager::LowLevelReallocate(void* ptr, size_t size, size_t /*oldSize*/)
{
    // The old size is part of the interface for other heap policies; realloc knows the size of its
    // own blocks.
    return realloc(ptr, size);
}

void MemoryManager::LowLevelFree(void* ptr, size_t /*size*/)
{
    free(ptr);
}

// Returns the number of characters written without the terminating zero, or 0 if not even the
// title fits. The buffer is terminated after each step, so a list cut short is still a valid
// string.
size_t MemoryManager::PrintShortMemoryStats(char* buffer, size_t bufferSize)
{
    static const char kTitle[] = "Memory overview\n\n";
    size_t used = 0;
    if (bufferSize < sizeof(kTitle))
        return 0;
    memcpy(buffer, kTitle, sizeof(kTitle));
    used = sizeof(kTitle) - 1;
    for (int i = 0; i < m_NumAllocators; ++i)
    {
        BaseAllocator* allocator = m_Allocators[i];
        char line[256];
        int n = snprintf(line, sizeof(line), "[ %s ] used: %zuB | peak: %zuB | reserved: %zuB \n", allocator->GetName(),
                         allocator->GetAllocatedMemorySize(), allocator->GetPeakAllocatedMemorySize(),
                         allocator->GetReservedMemorySize());
        // A line that did not fit its 255 characters is left out rather than printed cut off.
        if (n < 0 || n > 255)
            continue;
        // Needs room for the line and its terminator. With 100 characters used and a line of 60,
        // the buffer must hold at least 161 bytes.
        if (used + static_cast<size_t>(n) + 1 > bufferSize)
            break;
        // The copied terminator is overwritten by the next line, which starts at its position.
        memcpy(buffer + used, line, static_cast<size_t>(n) + 1);
        used += static_cast<size_t>(n);
    }
    return used;
}

// Runs when memory has just run out, so each step must cope with getting none: the large buffer is
// optional, and 512 bytes on the stack take its place.
void MemoryManager::OutOfMemoryError(size_t size, size_t align, MemLabelId label, int line, const char* file)
{
    static const char kShortMessage[] = "Could not allocate memory: System out of memory!\n";
    const size_t kHeapBufferSize = 0x8000;
    char stackBuffer[512];
    // The option to return null is essential here. Without it a failure of this request would call
    // CheckResult and enter this function again without end.
    char* heapBuffer = static_cast<char*>(
        Allocate(kHeapBufferSize, 16, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    char* buffer = heapBuffer ? heapBuffer : stackBuffer;
    size_t bufferSize = heapBuffer ? kHeapBufferSize : sizeof(stackBuffer);

    int n = snprintf(buffer, bufferSize,
                     "Could not allocate memory: System out of memory!\nTrying to allocate: %zuB with %zu alignment. "
                     "MemoryLabel: %s\nAllocation happend at: Line:%d in %s\n",
                     size, align, GetMemLabelName(label), line, file ? file : "");
    // snprintf returns the length it wanted to write, so a result of bufferSize or more means the
    // text was cut, as a long path can do with the small buffer. The fixed message is used in that
    // case.
    if (n < 0 || static_cast<size_t>(n) >= bufferSize)
    {
        printf_console("%s", kShortMessage);
        DebugStringToFile(kShortMessage, 0, __FILE__, __LINE__, kLogModeErrorReport);
        Deallocate(heapBuffer, kMemTempAlloc);
        return;
    }
    size_t used = static_cast<size_t>(n);
    // The title of the overview takes 18 bytes with its terminator, the least
    // PrintShortMemoryStats accepts.
    if (heapBuffer && bufferSize - used >= 18)
        used += PrintShortMemoryStats(buffer + used, bufferSize - used);
    // Printed through "%s" so that a percent sign in the file path is not read as a format.
    printf_console("%s", buffer);
    DebugStringToFile(buffer, 0, file ? file : __FILE__, line, kLogModeErrorReport);
    // Released last, because both outputs above read from it.
    Deallocate(heapBuffer, kMemTempAlloc);
}

namespace memory_manager_detail
{
// The first allocation of the process constructs the manager.
[[gnu::noinline]] void* AllocateConstructing(size_t size, size_t align, MemLabelId label, uint32_t options,
                                             const char* file, int line)
{
    return GetMemoryManager().Allocate(size, align, label, options, file, line);
}

// A release can also be the first call of the process. The pointer then belongs to no allocator,
// and the inactive manager ignores it.
[[gnu::noinline]] void DeallocateConstructing(void* ptr, MemLabelId label)
{
    GetMemoryManager().Deallocate(ptr, label);
}
} // namespace memory_manager_detail

void* malloc_internal_routed(size_t size, size_t align, MemLabelId label, uint32_t options, const char* file, int line)
{
    // Everything but a cached block is a tail call, so this path needs no stack frame.
    if (void* p = memory_manager_detail::TryAllocateCached(size, align, label))
        return p;
    // Reads the pointer directly instead of calling GetMemoryManager, which keeps the construction
    // in a separate function that is needed only once.
    if (MemoryManager* manager = memory_manager_detail::s_MemoryManager)
        return manager->AllocateRouted(size, align, label, options, file, line);
    return memory_manager_detail::AllocateConstructing(size, align, label, options, file, line);
}

void* realloc_internal(void* ptr, size_t size, size_t align, MemLabelId label, uint32_t options, const char* file,
                       int line)
{
    return GetMemoryManager().Reallocate(ptr, size, align, label, options, file, line);
}

void free_alloc_internal_routed(void* ptr, MemLabelId label)
{
    if (memory_manager_detail::TryReleaseCached(ptr, label))
        return;
    // The cache has already been tried above, so this goes to DeallocateRouted and not to
    // Deallocate, which would try it a second time.
    if (MemoryManager* manager = memory_manager_detail::s_MemoryManager)
        manager->DeallocateRouted(ptr, label);
    else
        memory_manager_detail::DeallocateConstructing(ptr, label);
}

void* operator new(size_t size, MemLabelId label, size_t align, const char* file, int line)
{
    return GetMemoryManager().Allocate(size, align, label, kAllocateOptionNone, file, line);
}

// The language calls this form only when a constructor throws inside ORRERY_NEW. Ordinary releases
// go through orrery_delete_internal, which runs the destructor itself.
void operator delete(void* ptr, MemLabelId label, size_t, const char*, int) noexcept
{
    GetMemoryManager().Deallocate(ptr, label);
}

// The global forms: everything the language runtime allocates goes through the
// "NewDelete" label as well.
void* operator new(size_t size)
{
    // No option to return null is given, so a failure ends the process in CheckResult and
    // std::bad_alloc is not thrown. Callers get a block or do not return.
    return GetMemoryManager().Allocate(size == 0 ? 4 : size, 16, kMemNewDelete, kAllocateOptionNone, "Overloaded New",
                                       0);
}

void* operator new[](size_t size)
{
    return GetMemoryManager().Allocate(size == 0 ? 4 : size, 16, kMemNewDelete, kAllocateOptionNone, "Overloaded New[]",
                                       0);
}

// The non-throwing form promises null on failure, so it may fail.
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    // A size of 0 is passed on as it is; AllocateSlow raises it to 1, so even then null means
    // failure.
    return GetMemoryManager().Allocate(size, 16, kMemNewDelete, kAllocateOptionReturnNullIfOutOfMemory,
                                       "Overloaded New", 0);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return GetMemoryManager().Allocate(size, 16, kMemNewDelete, kAllocateOptionReturnNullIfOutOfMemory,
                                       "Overloaded New[]", 0);
}

void* operator new(size_t size, std::align_val_t align)
{
    // Alignments up to 16 take the same quick route as plain new. Larger ones go through
    // AllocateSlow to the label's allocator.
    return GetMemoryManager().Allocate(size == 0 ? 4 : size, static_cast<size_t>(align), kMemNewDelete,
                                       kAllocateOptionNone, "Overloaded New", 0);
}

void* operator new[](size_t size, std::align_val_t align)
{
    return GetMemoryManager().Allocate(size == 0 ? 4 : size, static_cast<size_t>(align), kMemNewDelete,
                                       kAllocateOptionNone, "Overloaded New[]", 0);
}

void* operator new(size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    return GetMemoryManager().Allocate(size, static_cast<size_t>(align), kMemNewDelete,
                                       kAllocateOptionReturnNullIfOutOfMemory, "Overloaded New", 0);
}

void* operator new[](size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    return GetMemoryManager().Allocate(size, static_cast<size_t>(align), kMemNewDelete,
                                       kAllocateOptionReturnNullIfOutOfMemory, "Overloaded New[]", 0);
}

// All forms of delete end in the same call. The owner is found by label or address, so the size
// and alignment that some forms receive are not needed, and null is ignored.
void operator delete(void* ptr) noexcept
{
    GetMemoryManager().Deallocate(ptr, kMemNewDelete);
}

void operator delete[](void* ptr) noexcept
{
    GetMemoryManager().Deallocate(ptr, kMemNewDelete);
}

void operator delete(void* ptr, size_t) noexcept
{
    GetMemoryManager().Deallocate(ptr, kMemNewDelete);
}

void operator delete[](void* ptr, size_t) noexcept
{
    GetMemoryManager().Deallocate(ptr, kMemNewDelete);
}

void operator delete(void* ptr, const std::nothrow_t&) noexcept
{
    GetMemoryManager().Deallocate(ptr, kMemNewDelete);
}

void operator delete[](void* ptr, const std::nothrow_t&) noexcept
{
    GetMemoryManager().Deallocate(ptr, kMemNewDelete);
}

// Aligned blocks need no release of their own kind, because they were taken under the same label
// as the plain ones.
void operator delete(void* ptr, std::align_val_t) noexcept
{
    GetMemoryManager().Deallocate(ptr, kMemNewDelete);
}

void operator delete[](void* ptr, std::align_val_t) noexcept
{
    GetMemoryManager().Deallocate(ptr, kMemNewDelete);
}

void operator delete(void* ptr, size_t, std::align_val_t) noexcept
{
    GetMemoryManager().Deallocate(ptr, kMemNewDelete);
}

void operator delete[](void* ptr, size_t, std::align_val_t) noexcept
{
    GetMemoryManager().Deallocate(ptr, kMemNewDelete);
}

// The forms with nothrow are called by the language when a constructor throws after the matching
// new has succeeded; a plain delete expression does not use them.
void operator delete(void* ptr, std::align_val_t, const std::nothrow_t&) noexcept
{
    GetMemoryManager().Deallocate(ptr, kMemNewDelete);
}

void operator delete[](void* ptr, std::align_val_t, const std::nothrow_t&) noexcept
{
    GetMemoryManager().Deallocate(ptr, kMemNewDelete);
}
