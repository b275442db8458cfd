// Routing tests run against the live manager, which the test entry point
// initialised; tests that take it down or restart it run in a child process.
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/DebugAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/OrreryDefaultAllocator.h"
#include "Runtime/Utilities/Argv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

namespace memory_manager_tests
{
// A block from the system heap, its origin hidden from the optimiser: the
// allocators under test must recognise it as foreign at run time.
inline void* SystemBlock(size_t size)
{
    void* volatile block = malloc(size);
    return block;
}

// Refuses everything: stands in for an exhausted heap.
class RefusingAllocator : public BaseAllocator
{
public:
    RefusingAllocator() : BaseAllocator("TEST_REFUSING") {}
    void* Allocate(size_t, size_t) override { return nullptr; }
    void* Reallocate(void*, size_t, size_t) override { return nullptr; }
    void Deallocate(void*) override {}
    bool Contains(const void*) const override { return false; }
    size_t GetPtrSize(const void*) const override { return 0; }
};

class MemoryManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        MemoryManager& manager = GetMemoryManager();
        if (!manager.IsActive() || manager.IsDebugMode() || manager.IsSystemAllocatorMode())
            GTEST_SKIP() << "routing tests need the default start-up allocators";
    }

    static const char* OwnerName(const void* p)
    {
        BaseAllocator* owner = GetMemoryManager().GetAllocatorContainingPtr(p);
        return owner ? owner->GetName() : "(none)";
    }
    static const char* AllocatorName(MemLabelId label)
    {
        BaseAllocator* allocator = GetMemoryManager().GetAllocator(label);
        return allocator ? allocator->GetName() : "(none)";
    }
};

// Where the start-up allocators route a few labels.
struct StartUpRoute
{
    MemLabelId label;
    const char* allocator;
};
const StartUpRoute kStartUpRoutes[] = {
    {kMemTempAlloc, "ALLOC_TEMP_THREAD"}, {kMemTempJobAlloc, "ALLOC_TEMP_JOB"},
    {kMemTempOverflow, "ALLOC_DEFAULT"},  {kMemTempBackgroundJobAlloc, "ALLOC_TEMP_BACKGROUND_JOB"},
    {kMemDefault, "ALLOC_DEFAULT"},       {kMemNewDelete, "IOS new_delete"},
    {kMemBaseObject, "ALLOC_GAMEOBJECT"}, {kMemDynamicGeometry, "ALLOC_GFX"},
    {kMemTexture, "ALLOC_GFX"},           {kMemShader, "ALLOC_DEFAULT"},
    {kMemProfiler, "ALLOC_PROFILER"},     {kMemMemoryProfilerString, "ALLOC_PROFILER"},
    {kMemBootstrap, "ALLOC_FALLBACK"},    {kMemCachingManager, "ALLOC_DEFAULT"}};

TEST_F(MemoryManagerTest, StartUpRegistersTheAllocatorsInOrderAndMapsTheirLabels)
{
    MemoryManager& manager = GetMemoryManager();
    const char* const expected[] = {"ALLOC_DEFAULT",  "ALLOC_TEMP_JOB",   "ALLOC_TEMP_BACKGROUND_JOB",
                                    "IOS new_delete", "ALLOC_GAMEOBJECT", "ALLOC_GFX",
                                    "ALLOC_PROFILER", "ALLOC_TEMP_THREAD"};
    ASSERT_EQ(manager.GetAllocatorCount(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_STREQ(manager.GetAllocatorAt(i)->GetName(), expected[i]);

    for (const StartUpRoute& r : kStartUpRoutes)
        EXPECT_STREQ(AllocatorName(r.label), r.allocator) << GetMemLabelName(r.label);

    EXPECT_EQ(manager.GetCorrespondingThreadLabel(kMemTempAlloc), kMemTempJobAlloc);
    EXPECT_EQ(manager.GetCorrespondingThreadLabel(kMemTempJobAlloc), kMemTempJobAlloc);
    EXPECT_EQ(manager.GetCorrespondingThreadLabel(kMemString), kMemString);
    EXPECT_EQ(manager.GetCorrespondingThreadLabel(kMemFirstCustomLabel + 3), kMemFirstCustomLabel + 3);
    EXPECT_STREQ(GetMemLabelName(kMemTempJobAlloc), "TempJobAlloc");
    EXPECT_STREQ(GetMemLabelName(kMemCachingManager), "CachingManager");
    EXPECT_STREQ(GetMemLabelName(kMemFirstCustomLabel), "Custom");
}

TEST_F(MemoryManagerTest, SizesAndAlignmentsAreRaisedAndHonoured)
{
    struct Case
    {
        size_t size, align, expectedAlign;
        MemLabelId label;
    };
    const Case cases[] = {{0, 1, 16, kMemDefault},       {1, 8, 16, kMemDefault},          {100, 64, 64, kMemDefault},
                          {100, 48, 64, kMemString},     {5000, 256, 256, kMemBaseObject}, {0, 1, 16, kMemTempAlloc},
                          {64, 128, 128, kMemTempAlloc}, {10, 32, 32, kMemTempJobAlloc}};
    for (const Case& c : cases)
    {
        void* p = malloc_internal(c.size, c.align, c.label, kAllocateOptionNone, __FILE__, __LINE__);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.expectedAlign, 0u) << c.size << " @ " << c.align;
        BaseAllocator* owner = GetMemoryManager().GetAllocatorContainingPtr(p);
        ASSERT_NE(owner, nullptr);
        EXPECT_GE(owner->GetPtrSize(p), c.size == 0 ? 1 : c.size);
        memset(p, 0xCD, c.size == 0 ? 1 : c.size);
        free_alloc_internal(p, c.label);
    }

    void* fromNew = ::operator new(0);
    EXPECT_STREQ(OwnerName(fromNew), "IOS new_delete");
    EXPECT_GE(GetMemoryManager().GetAllocatorContainingPtr(fromNew)->GetPtrSize(fromNew), 4u);
    volatile uintptr_t address = reinterpret_cast<uintptr_t>(fromNew); // only the address is queried afterwards
    ::operator delete(fromNew);
    EXPECT_STREQ(OwnerName(reinterpret_cast<void*>(address)), "(none)");
}

TEST_F(MemoryManagerTest, OverflowingRequestsFailBeforeAnyAllocator)
{
    const size_t huge = SIZE_MAX - 0x8000;
    EXPECT_EQ(ORRERY_MALLOC_NULL(kMemDefault, huge), nullptr);
    char* p = static_cast<char*>(ORRERY_MALLOC(kMemDefault, 16));
    strcpy(p, "intact");
    EXPECT_EQ(realloc_internal(p, huge, 16, kMemDefault, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__),
              nullptr);
    EXPECT_STREQ(p, "intact");
    ORRERY_FREE(kMemDefault, p);
    // Without the may-fail option a caller would write through null: the process ends.
    EXPECT_DEATH(ORRERY_MALLOC(kMemDefault, huge), "may not fail");
}

TEST_F(MemoryManagerTest, ExhaustionReportsEveryAllocatorAndEndsTheProcess)
{
    RefusingAllocator refusing;
    MemLabelId label = GetMemoryManager().AddCustomAllocator(&refusing);
    ASSERT_GE(label, kMemFirstCustomLabel);
    EXPECT_EQ(ORRERY_MALLOC_NULL(label, 123), nullptr);
    EXPECT_DEATH(ORRERY_MALLOC(label, 123), "may not fail");

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    GetMemoryManager().OutOfMemoryError(123, 16, label, 42, "Origin.cpp");
    std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("Could not allocate memory: System out of memory!\nTrying to allocate: 123B with 16 alignment. "
                       "MemoryLabel: Custom\nAllocation happend at: Line:42 in Origin.cpp\n"),
              std::string::npos)
        << out;
    size_t overview = out.find("Memory overview\n\n[ ALLOC_DEFAULT ] used: ");
    size_t last = out.find("[ ALLOC_TEMP_THREAD ] used: ");
    ASSERT_NE(overview, std::string::npos) << out;
    ASSERT_NE(last, std::string::npos);
    EXPECT_LT(out.find("[ ALLOC_PROFILER ]"), last);
    EXPECT_NE(out.find(" | peak: ", last), std::string::npos);
    GetMemoryManager().RemoveCustomAllocator(label);
}

TEST_F(MemoryManagerTest, TempAllocWithoutAStackAllocatorIsServedAsOverflow)
{
    void* onMain = ORRERY_MALLOC(kMemTempAlloc, 100);
    EXPECT_STREQ(OwnerName(onMain), "ALLOC_TEMP_THREAD");
    ORRERY_FREE(kMemTempAlloc, onMain);

    std::string ownerOnThread;
    bool freed = false;
    std::thread worker(
        [&]
        {
            void* p = ORRERY_MALLOC(kMemTempAlloc, 100);
            ownerOnThread = OwnerName(p);
            memset(p, 1, 100);
            ORRERY_FREE(kMemTempAlloc, p);
            freed = GetMemoryManager().GetAllocatorContainingPtr(p) == nullptr;
        });
    worker.join();
    EXPECT_EQ(ownerOnThread, "ALLOC_DEFAULT");
    EXPECT_TRUE(freed);
}

TEST_F(MemoryManagerTest, BlocksMayBeFreedAndReallocatedUnderAnotherLabel)
{
    BaseAllocator* gameObjects = GetMemoryManager().GetAllocator(kMemBaseObject);
    uint32_t before = gameObjects->GetNumberOfAllocations();
    void* p = ORRERY_MALLOC(kMemBaseObject, 64);
    EXPECT_EQ(gameObjects->GetNumberOfAllocations(), before + 1);
    ORRERY_FREE(kMemString, p);
    EXPECT_EQ(gameObjects->GetNumberOfAllocations(), before);

    char* q = static_cast<char*>(ORRERY_MALLOC(kMemDefault, 32));
    strcpy(q, "carried over");
    char* r = static_cast<char*>(ORRERY_REALLOC(kMemBaseObject, q, 4000));
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(OwnerName(r), "ALLOC_GAMEOBJECT");
    EXPECT_STREQ(r, "carried over");
    EXPECT_EQ(ORRERY_REALLOC(kMemBaseObject, r, 0), nullptr); // size 0 releases
    EXPECT_EQ(gameObjects->GetNumberOfAllocations(), before);
}

TEST_F(MemoryManagerTest, PointersNoAllocatorOwnsAreNeverHandedToTheSystemHeap)
{
    static char notHeap[64];
    free_alloc_internal(notHeap + 16, kMemDefault);
    void* system = SystemBlock(48);
    free_alloc_internal(system, kMemString);
    free_alloc_internal(system, kMemNewDelete);
    free(system); // still ours to free: the manager left it alone
}

TEST_F(MemoryManagerTest, CustomLabelsRouteToTheirSlot)
{
    OrreryDefaultAllocator<LowLevelAllocator> custom("TEST_CUSTOM");
    MemoryManager& manager = GetMemoryManager();
    MemLabelId label = manager.AddCustomAllocator(&custom);
    ASSERT_GE(label, kMemFirstCustomLabel);
    EXPECT_EQ(manager.GetAllocator(label), &custom);
    void* p = ORRERY_MALLOC(label, 80);
    EXPECT_TRUE(custom.Contains(p));
    EXPECT_EQ(manager.GetAllocatorContainingPtr(p), &custom);
    ORRERY_FREE(kMemDefault, p); // found by search
    EXPECT_EQ(custom.GetNumberOfAllocations(), 0u);
    manager.RemoveCustomAllocator(label);
    EXPECT_EQ(manager.GetAllocator(label), nullptr);
    // Slots are reused from the front of the free list.
    MemLabelId again = manager.AddCustomAllocator(&custom);
    EXPECT_EQ(again, label);
    manager.RemoveCustomAllocator(again);
}

const char* OwnerNameOf(const void* p)
{
    BaseAllocator* owner = GetMemoryManager().GetAllocatorContainingPtr(p);
    return owner ? owner->GetName() : "(none)";
}

// Runs in the child process of an exit test.
[[noreturn]] void ShutDownChild()
{
    MemoryManager& manager = GetMemoryManager();
    BaseAllocator* gameObjects = manager.GetAllocator(kMemBaseObject);
    void* early = ORRERY_MALLOC(kMemBaseObject, 64);
    MemoryManager::StaticDestroy();
    bool ok = !manager.IsActive() && manager.GetAllocator(kMemString) == manager.GetFallbackAllocator();
    void* late = ORRERY_MALLOC(kMemString, 64);
    ok = ok && manager.GetFallbackAllocator()->Contains(late);
    uint32_t before = gameObjects->GetNumberOfAllocations();
    ORRERY_FREE(kMemBaseObject, early);
    ok = ok && gameObjects->GetNumberOfAllocations() == before - 1;
    ORRERY_FREE(kMemString, late);
    _exit(ok ? 0 : 1);
}

// Runs in the child process of an exit test.
[[noreturn]] void DebugAllocatorChild()
{
    MemoryManager::StaticDestroy();
    static const char* const args[] = {"CoreTests", "-debugallocator", "0"};
    SetupArgv(3, args);
    MemoryManager::StaticInitialize();
    MemoryManager& manager = GetMemoryManager();
    DebugAllocator* debug = dynamic_cast<DebugAllocator*>(manager.GetAllocator(kMemTempAlloc));
    bool ok = manager.IsDebugMode() && debug && debug->GetBufferOverrunProtectionMode() == 0;
    void* temp = ORRERY_MALLOC(kMemTempAlloc, 10);
    void* regular = ORRERY_MALLOC(kMemBaseObject, 10);
    ok = ok && debug->Contains(temp) && debug->Contains(regular);
    ORRERY_FREE(kMemTempAlloc, temp);
    ORRERY_FREE(kMemBaseObject, regular);
    ok = ok && !debug->Contains(temp);
    _exit(ok ? 0 : 1);
}

// Runs in the child process of an exit test.
[[noreturn]] void SystemAllocatorChild()
{
    MemoryManager::StaticDestroy();
    static const char* const args[] = {"CoreTests", "-systemallocator"};
    SetupArgv(2, args);
    MemoryManager::StaticInitialize();
    MemoryManager& manager = GetMemoryManager();
    bool ok = manager.IsSystemAllocatorMode();
    for (MemLabelId label : {kMemTempAlloc, kMemTempJobAlloc, kMemDefault, kMemNewDelete, kMemTexture})
    {
        void* p = ORRERY_MALLOC(label, 24);
        BaseAllocator* owner = manager.GetAllocatorContainingPtr(p);
        ok = ok && owner && strcmp(owner->GetName(), "ALLOC_SYSTEM") == 0;
        ORRERY_FREE(label, p);
    }
    _exit(ok ? 0 : 1);
}

TEST_F(MemoryManagerTest, ShutDownFallsBackAndStillReleasesEarlierBlocks)
{
    EXPECT_EXIT(ShutDownChild(), ::testing::ExitedWithCode(0), "");
}

TEST_F(MemoryManagerTest, DebugAllocatorSwitchServesEveryLabel)
{
    EXPECT_EXIT(DebugAllocatorChild(), ::testing::ExitedWithCode(0), "");
}

TEST_F(MemoryManagerTest, SystemAllocatorSwitchRoutesEverythingToTheSystemHeap)
{
    EXPECT_EXIT(SystemAllocatorChild(), ::testing::ExitedWithCode(0), "");
}

// Runs in the child process of an exit test: shut-downs that keep allocators
// alive (they still own blocks), each followed by a start-up. Exit code 0 when
// every start-up registers the same allocators as the first and routes each
// label to its allocator again; otherwise the number of the failed check.
[[noreturn]] void RestartKeepingAllocatorsChild()
{
    const StartUpRoute* routes = kStartUpRoutes;
    const int kRoutes = sizeof(kStartUpRoutes) / sizeof(kStartUpRoutes[0]);
    MemoryManager& manager = GetMemoryManager();
    const int registered = manager.GetAllocatorCount();
    // Kept allocators come first after a restart; the set is what counts.
    auto registeredNames = [&manager]
    {
        std::vector<std::string> names;
        for (int i = 0; i < manager.GetAllocatorCount(); ++i)
            names.push_back(manager.GetAllocatorAt(i)->GetName());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> names = registeredNames();

    // Blocks held over the shut-downs: every allocator but the frame one is kept.
    void* held[kRoutes] = {};
    for (int i = 0; i < kRoutes; ++i)
        if (routes[i].label != kMemTempAlloc)
            held[i] = ORRERY_MALLOC(routes[i].label, 48);

    for (int restart = 1; restart <= 2; ++restart)
    {
        MemoryManager::StaticDestroy();
        MemoryManager::StaticInitialize();
        if (!manager.IsActive() || manager.GetAllocatorCount() != registered)
            _exit(10 * restart + 1);
        if (registeredNames() != names)
            _exit(10 * restart + 2);
        for (int i = 0; i < kRoutes; ++i)
        {
            void* p = ORRERY_MALLOC(routes[i].label, 24);
            if (strcmp(OwnerNameOf(p), routes[i].allocator) != 0 ||
                strcmp(manager.GetAllocator(routes[i].label)->GetName(), routes[i].allocator) != 0)
                _exit(10 * restart + 3);
            ORRERY_FREE(routes[i].label, p);
        }
    }
    for (int i = 0; i < kRoutes; ++i)
    {
        if (held[i] == nullptr)
            continue;
        BaseAllocator* owner = manager.GetAllocatorContainingPtr(held[i]);
        if (owner == nullptr || strcmp(owner->GetName(), routes[i].allocator) != 0)
            _exit(4);
        ORRERY_FREE(routes[i].label, held[i]);
    }
    _exit(0);
}

TEST_F(MemoryManagerTest, StartUpAfterAShutDownThatKeptAllocatorsRegistersTheSameAllocators)
{
    EXPECT_EXIT(RestartKeepingAllocatorsChild(), ::testing::ExitedWithCode(0), "");
}
} // namespace memory_manager_tests
