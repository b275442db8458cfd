#pragma once
// The single entry point for labelled allocation. Callers normally use the
// macros of MemoryMacros.h; the manager itself is reached for the lifecycle:
//
//   MemoryManager::StaticInitialize();            // main thread, at start-up
//   MemoryManager::ThreadInitialize(64 * 1024);   // every other thread, on entry
//   GetMemoryManager().FrameMaintenance(false);   // once per frame
//   MemoryManager::ThreadCleanup();               // every thread, on exit
//   MemoryManager::StaticDestroy();               // main thread, at shut-down
//
// Routing is a table look-up by label; the label map and the allocator list
// are written only on the main thread during start-up and shut-down.
#include "Runtime/Allocator/MemoryMacros.h"
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

class BaseAllocator;

class MemoryManager
{
public:
    enum
    {
        kMaxAllocators = 16,
        kMainThreadTempAllocBlockSize = 1024 * 1024,
        kFallbackPoolSize = 0x100000
    };

    MemoryManager();
    // The global instance is never destroyed: allocation must work until the process ends.
    ~MemoryManager() = delete;

    static void StaticInitialize();
    static void StaticDestroy();
    // Creates the calling thread's stack allocator for "TempAlloc"; the main
    // thread's first call also creates the start-up allocators.
    static void ThreadInitialize(size_t tempAllocBlockSize = 64 * 1024);
    static void ThreadCleanup();

    void* Allocate(size_t size, size_t align, MemLabelId label, uint32_t options = kAllocateOptionNone,
                   const char* file = nullptr, int line = 0);
    void* Reallocate(void* ptr, size_t size, size_t align, MemLabelId label, uint32_t options = kAllocateOptionNone,
                     const char* file = nullptr, int line = 0);
    void Deallocate(void* ptr, MemLabelId label);
    // Release by search: the allocator that owns ptr frees it.
    void Deallocate(void* ptr);

    BaseAllocator* GetAllocator(MemLabelId label);
    BaseAllocator* GetAllocatorContainingPtr(const void* ptr);
    MemLabelId GetCorrespondingThreadLabel(MemLabelId label) const;

    void FrameMaintenance(bool cleanup);
    void ThreadTempAllocFrameMaintenance();

    // Custom labels: a registered allocator gets label kMemFirstCustomLabel + slot.
    // Returns -1 when every slot is taken. The caller keeps the allocator alive
    // until it is removed.
    MemLabelId AddCustomAllocator(BaseAllocator* allocator);
    void RemoveCustomAllocator(MemLabelId label);

    // Registered allocators in registration order (statistics, tests).
    int GetAllocatorCount() const { return m_NumAllocators; }
    BaseAllocator* GetAllocatorAt(int index) const;
    BaseAllocator* GetFallbackAllocator() const { return m_FallbackAllocator; }

    bool IsInitialized() const { return m_IsInitialized; }
    bool IsActive() const { return m_IsActive; }
    bool IsDebugMode() const { return m_IsDebugMode; }
    // Every allocation goes to the system heap (ORRERY_SYSTEM_ALLOCATOR or "-systemallocator").
    bool IsSystemAllocatorMode() const { return m_IsSystemAllocatorMode; }

    // The system heap without labels or bookkeeping; the allocators' own blocks.
    static void* LowLevelAllocate(size_t size);
    static void* LowLevelCAllocate(size_t count, size_t size);
    static void* LowLevelReallocate(void* ptr, size_t size, size_t oldSize);
    static void LowLevelFree(void* ptr, size_t size);

    static void DisallowAllocationsOnThisThread() {}
    static void ReallowAllocationsOnThisThread() {}

    // Logs the out-of-memory report: the request and every allocator's usage.
    void OutOfMemoryError(size_t size, size_t align, MemLabelId label, int line, const char* file);
    // An allocation that may not fail has failed: callers would write through
    // null, so the process ends here, after the report.
    [[noreturn]] static void FatalOutOfMemory();
    // Writes "Memory overview" and one line per registered allocator; returns the bytes written.
    size_t PrintShortMemoryStats(char* buffer, size_t bufferSize);

private:
    struct LabelInfo
    {
        BaseAllocator* allocator;
        MemLabelId correspondingThreadLabel;
    };

    void InitializeMainThreadAllocators();
    void InitializeDebugAllocator();
    void InitializeDefaultAllocators();
    void InitializeSystemAllocator();
    // Registers an allocator; FrameMaintenance calls only those whose class
    // overrides it (the others would do nothing).
    template <class Allocator> void RegisterAllocator(Allocator* allocator);
    // The start-up allocator of an arena slot: the one a shut-down kept there
    // (still registered), or a new one, registered.
    template <class Allocator, int Slot, class... Args> Allocator* StartupAllocator(Args&&... args);
    void AddAllocator(BaseAllocator* allocator, bool hasFrameMaintenance);
    void UpdateMaintainedAllocators();
    void ThreadCleanupInternal();
    BaseAllocator* RouteAllocator(MemLabelId label);
    BaseAllocator* GetCustomAllocator(MemLabelId label);
    friend void* malloc_internal_routed(size_t, size_t, MemLabelId, uint32_t, const char*, int);
    friend void free_alloc_internal_routed(void*, MemLabelId);
    void* AllocateRouted(size_t size, size_t align, MemLabelId label, uint32_t options, const char* file, int line);
    void* AllocateSlow(size_t size, size_t align, MemLabelId label, uint32_t options, const char* file, int line);
    void DeallocateRouted(void* ptr, MemLabelId label);
    void DeallocateSlow(void* ptr, MemLabelId label);
    bool OverflowGuard(size_t size, size_t align, uint32_t options);
    void* CheckResult(void* p, size_t size, size_t align, MemLabelId label, uint32_t options, const char* file,
                      int line);
    void* ReallocateByCopy(void* ptr, size_t size, size_t align, MemLabelId label, uint32_t options, const char* file,
                           int line);

    BaseAllocator* m_FallbackAllocator;
    BaseAllocator* m_Allocators[kMaxAllocators];
    bool m_HasFrameMaintenance[kMaxAllocators];
    int m_NumAllocators;
    // The registered allocators with frame maintenance, in registration order.
    BaseAllocator* m_MaintainedAllocators[kMaxAllocators];
    int m_NumMaintainedAllocators;
    LabelInfo m_LabelInfo[kMemLabelCount];
    // A value of kMemCustomLabelSlots or less is the next free slot; larger values are allocators.
    std::atomic<uintptr_t> m_CustomAllocators[kMemCustomLabelSlots];
    int m_NextFreeCustomAllocatorIndex;
    std::mutex m_CustomAllocatorMutex;
    BaseAllocator* m_FrameTempAllocator;
    // The debug or system allocator that serves every label in those modes.
    BaseAllocator* m_SingleAllocator;
    bool m_IsInitialized;
    bool m_IsActive;
    bool m_IsDebugMode;
    bool m_IsSystemAllocatorMode;
};

MemoryManager& GetMemoryManager();
