#include "Runtime/Allocator/AllocationRegistry.h"
#include "Runtime/Allocator/AllocatorAsan.h"
#include "Runtime/Allocator/BatchAllocator.h"
#include "Runtime/Allocator/DebugAllocator.h"
#include "Runtime/Allocator/DynamicHeapAllocator.h"
#include "Runtime/Allocator/IphoneNewLabelAllocator.h"
#include "Runtime/Allocator/OrreryDefaultAllocator.h"
#include "Runtime/Allocator/PageAllocator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace heap_allocator_tests
{
// A block from the system heap, its origin hidden from the optimiser: the
// allocators under test must recognise it as foreign at run time.
inline void* SystemBlock(size_t size)
{
    void* volatile block = malloc(size);
    return block;
}

// A system heap whose blocks start at a chosen distance past a 256-byte
// boundary, so that header padding is predictable; it can also refuse.
struct ShiftedHeap
{
    static size_t s_Shift;
    static bool s_Fail;

    static void* Malloc(size_t size)
    {
        if (s_Fail)
            return nullptr;
        char* raw = static_cast<char*>(malloc(size + 512));
        char* base = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(raw) + 16 + 255) & ~uintptr_t(255));
        memcpy(base - 8, &raw, sizeof(raw));
        return base + s_Shift;
    }
    static void Free(void* p, size_t)
    {
        if (!p)
            return;
        char* base = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(255));
        char* raw;
        memcpy(&raw, base - 8, sizeof(raw));
        free(raw);
    }
    // Always moves, with whatever shift is current.
    static void* Realloc(void* p, size_t size, size_t oldSize)
    {
        void* q = Malloc(size);
        if (!q)
            return nullptr;
        memcpy(q, p, oldSize < size ? oldSize : size);
        Free(p, oldSize);
        return q;
    }
};
size_t ShiftedHeap::s_Shift = 0;
bool ShiftedHeap::s_Fail = false;

class DefaultAllocatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ShiftedHeap::s_Shift = 0;
        ShiftedHeap::s_Fail = false;
    }
    void TearDown() override { ShiftedHeap::s_Fail = false; }

    static uint64_t HeaderWord(const void* p)
    {
        uint64_t word;
        memcpy(&word, static_cast<const char*>(p) - 8, sizeof(word));
        return word;
    }

    OrreryDefaultAllocator<ShiftedHeap> m_Allocator{"TEST_DEFAULT"};
};

TEST_F(DefaultAllocatorTest, SixteenAlignedSystemBlockGetsEightBytesOfPad)
{
    unsigned char* p = static_cast<unsigned char*>(m_Allocator.Allocate(40, 16));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    EXPECT_EQ(HeaderWord(p), (uint64_t(40) << 1) | 1);
    const unsigned char* system = p - 16;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(system[i], 0xAA);
    uint32_t pad;
    memcpy(&pad, system + 4, sizeof(pad));
    EXPECT_EQ(pad, 8u);
    EXPECT_EQ(m_Allocator.GetPtrSize(p), 40u);
    m_Allocator.Deallocate(p);

    ShiftedHeap::s_Shift = 8;
    void* q = m_Allocator.Allocate(40, 16);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(HeaderWord(q), uint64_t(40) << 1); // no pad: the block already lines up
    m_Allocator.Deallocate(q);
}

TEST_F(DefaultAllocatorTest, StatisticsFollowAllocationsAndRegistryTablesComeBack)
{
    std::vector<void*> blocks;
    for (int i = 0; i < 50; ++i)
        blocks.push_back(m_Allocator.Allocate(100, 16));
    EXPECT_EQ(m_Allocator.GetNumberOfAllocations(), 50u);
    EXPECT_EQ(m_Allocator.GetAllocatedMemorySize(), 5000u);
    EXPECT_EQ(m_Allocator.GetReservedMemorySize(), 50u * (100 + 23));
    EXPECT_GT(m_Allocator.GetBookKeepingMemorySize(), 50u * 23);
    for (void* p : blocks)
        EXPECT_TRUE(m_Allocator.Contains(p));
    for (void* p : blocks)
        m_Allocator.Deallocate(p);
    EXPECT_EQ(m_Allocator.GetNumberOfAllocations(), 0u);
    EXPECT_EQ(m_Allocator.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(m_Allocator.GetReservedMemorySize(), 0u);
    EXPECT_EQ(m_Allocator.GetBookKeepingMemorySize(), 0u);
    EXPECT_EQ(m_Allocator.GetPeakAllocatedMemorySize(), 5000u);
}

TEST_F(DefaultAllocatorTest, ForeignPointersAreNeitherOwnedNorFreed)
{
    void* p = m_Allocator.Allocate(64, 16);
    int onStack = 0;
    void* system = SystemBlock(64);
    EXPECT_FALSE(m_Allocator.Contains(&onStack));
    EXPECT_FALSE(m_Allocator.Contains(system));
    EXPECT_FALSE(m_Allocator.Contains(static_cast<char*>(p) + 16));
    EXPECT_FALSE(m_Allocator.TryDeallocate(system));
    EXPECT_EQ(m_Allocator.Reallocate(system, 128, 16), nullptr);
    free(system);

    EXPECT_TRUE(m_Allocator.TryDeallocate(p));
    EXPECT_FALSE(m_Allocator.Contains(p));
    EXPECT_FALSE(m_Allocator.TryDeallocate(p)); // a second release is refused
}

TEST_F(DefaultAllocatorTest, ReallocateMovesDataWhenPadOrAlignmentChanges)
{
    struct Case
    {
        size_t oldAlign, newAlign, newShift, oldSize, newSize;
    };
    // Pad 8 -> 0; 16 -> 64; a large pad (256) shrinking to 16 with the same size.
    const Case cases[] = {
        {16, 16, 8, 300, 300}, {16, 64, 0, 300, 500}, {256, 16, 0, 1000, 1000}, {64, 16, 8, 1000, 10}};
    for (const Case& c : cases)
    {
        ShiftedHeap::s_Shift = 0;
        unsigned char* p = static_cast<unsigned char*>(m_Allocator.Allocate(c.oldSize, c.oldAlign));
        ASSERT_NE(p, nullptr);
        for (size_t i = 0; i < c.oldSize; ++i)
            p[i] = static_cast<unsigned char>(i * 7);
        ShiftedHeap::s_Shift = c.newShift;
        unsigned char* q = static_cast<unsigned char*>(m_Allocator.Reallocate(p, c.newSize, c.newAlign));
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % c.newAlign, 0u);
        EXPECT_EQ(m_Allocator.GetPtrSize(q), c.newSize);
        size_t keep = c.oldSize < c.newSize ? c.oldSize : c.newSize;
        for (size_t i = 0; i < keep; ++i)
            ASSERT_EQ(q[i], static_cast<unsigned char>(i * 7)) << "align " << c.oldAlign << "->" << c.newAlign;
        EXPECT_TRUE(m_Allocator.Contains(q));
        EXPECT_EQ(m_Allocator.GetNumberOfAllocations(), 1u);
        EXPECT_EQ(m_Allocator.GetAllocatedMemorySize(), c.newSize);
        m_Allocator.Deallocate(q);
    }
}

TEST_F(DefaultAllocatorTest, SystemFailureReturnsNullAndKeepsTheOldBlock)
{
    char* p = static_cast<char*>(m_Allocator.Allocate(32, 16));
    ASSERT_NE(p, nullptr);
    strcpy(p, "survives");
    ShiftedHeap::s_Fail = true;
    EXPECT_EQ(m_Allocator.Allocate(32, 16), nullptr);
    EXPECT_EQ(m_Allocator.Reallocate(p, 4096, 16), nullptr);
    EXPECT_EQ(m_Allocator.Allocate(SIZE_MAX - 8, 16), nullptr);
    ShiftedHeap::s_Fail = false;
    EXPECT_TRUE(m_Allocator.Contains(p));
    EXPECT_STREQ(p, "survives");
    EXPECT_EQ(m_Allocator.GetNumberOfAllocations(), 1u);
    m_Allocator.Deallocate(p);
}

// A system heap that hands the block freed last to the next request, as a
// busy system heap may hand it to another thread, and lets that other thread's
// work run right after a moving resize has freed the old block.
struct RecyclingHeap
{
    static void* s_Freed;
    static void (*s_AfterMove)();

    static void* Malloc(size_t size)
    {
        if (void* p = s_Freed)
        {
            s_Freed = nullptr;
            return p;
        }
        return malloc(size < 4096 ? 4096 : size);
    }
    static void Free(void* p, size_t)
    {
        if (s_Freed)
            free(s_Freed);
        s_Freed = p;
    }
    static void* Realloc(void* p, size_t size, size_t oldSize)
    {
        void* q = malloc(size < 4096 ? 4096 : size);
        memcpy(q, p, oldSize < size ? oldSize : size);
        Free(p, oldSize);
        if (s_AfterMove)
            s_AfterMove();
        return q;
    }
};
void* RecyclingHeap::s_Freed = nullptr;
void (*RecyclingHeap::s_AfterMove)() = nullptr;

// Another thread may be given the old block's address as soon as a resize has
// moved away from it: its allocation is recorded, and so is the moved block.
TEST(DefaultAllocatorReuse, BlockFreedByAMovingResizeCanBeHandedOutAtOnce)
{
    static OrreryDefaultAllocator<RecyclingHeap>* s_Allocator;
    static void* s_Other;
    OrreryDefaultAllocator<RecyclingHeap> allocator("TEST_DEFAULT_REUSE");
    s_Allocator = &allocator;
    s_Other = nullptr;
    void* p = allocator.Allocate(100, 16);
    ASSERT_NE(p, nullptr);
    RecyclingHeap::s_AfterMove = [] { s_Other = s_Allocator->Allocate(100, 16); };
    void* q = allocator.Reallocate(p, 2000, 16);
    RecyclingHeap::s_AfterMove = nullptr;
    ASSERT_NE(q, nullptr);
    ASSERT_NE(s_Other, nullptr);
    EXPECT_EQ(s_Other, p) << "the heap handed the old block out again";
    EXPECT_TRUE(allocator.Contains(q));
    EXPECT_TRUE(allocator.Contains(s_Other));
    EXPECT_EQ(allocator.GetNumberOfAllocations(), 2u);
    EXPECT_TRUE(allocator.TryDeallocate(s_Other));
    EXPECT_TRUE(allocator.TryDeallocate(q));
    EXPECT_EQ(allocator.GetNumberOfAllocations(), 0u);
    free(RecyclingHeap::s_Freed);
    RecyclingHeap::s_Freed = nullptr;
}

#if defined(ORRERY_ALLOCATOR_ASAN)
TEST(DefaultAllocatorAsan, SlackAfterTheBlockIsPoisoned)
{
    OrreryDefaultAllocator<LowLevelAllocator> allocator("TEST_DEFAULT_ASAN");
    char* p = static_cast<char*>(allocator.Allocate(40, 16));
    EXPECT_FALSE(ORRERY_ASAN_IS_POISONED(p + 39));
    EXPECT_TRUE(ORRERY_ASAN_IS_POISONED(p + 40));
    p = static_cast<char*>(allocator.Reallocate(p, 100, 16));
    EXPECT_FALSE(ORRERY_ASAN_IS_POISONED(p + 99));
    EXPECT_TRUE(ORRERY_ASAN_IS_POISONED(p + 100));
    allocator.Deallocate(p);
}
#endif

// Any number of 4 GiB windows can be recorded: addresses are only used as keys.
TEST(AllocationRegistry, RecordsAddressesInManyWindowsAndFreesEveryTable)
{
    AllocationRegistry registry;
    std::vector<const void*> addresses;
    for (uint64_t window = 0; window < 40; ++window)
        for (uint64_t offset : {uint64_t(0x10), uint64_t(0x20), uint64_t(0xFFFFFFF0), uint64_t(0x12345670)})
            addresses.push_back(reinterpret_cast<const void*>((window * 0x3100000000ull) + offset));
    for (const void* a : addresses)
        ASSERT_GE(registry.AllocationPage(a, AllocationRegistry::kRegister), 0) << a;
    EXPECT_GT(registry.GetBookKeepingSize(), 0u);
    for (const void* a : addresses)
        EXPECT_EQ(registry.AllocationPage(a, AllocationRegistry::kQuery), 1) << a;
    // Neighbouring granules and other windows stay unknown.
    EXPECT_FALSE(registry.Contains(reinterpret_cast<const void*>(0x30)));
    EXPECT_FALSE(registry.Contains(reinterpret_cast<const void*>(0x7FFF00000010ull)));
    EXPECT_EQ(registry.AllocationPage(addresses[0], AllocationRegistry::kRegister), -1); // already there

    size_t peak = registry.GetBookKeepingSize();
    for (const void* a : addresses)
        EXPECT_LE(registry.AllocationPage(a, AllocationRegistry::kUnregister), 0);
    EXPECT_EQ(registry.AllocationPage(addresses[0], AllocationRegistry::kUnregister), 1); // not there any more
    for (const void* a : addresses)
        EXPECT_FALSE(registry.Contains(a));
    // Only the grown window array is left; a second round neither leaks nor grows.
    size_t empty = registry.GetBookKeepingSize();
    EXPECT_LT(empty, peak / 10);
    for (const void* a : addresses)
        registry.AllocationPage(a, AllocationRegistry::kRegister);
    for (const void* a : addresses)
        registry.AllocationPage(a, AllocationRegistry::kUnregister);
    EXPECT_EQ(registry.GetBookKeepingSize(), empty);
}

class DynamicHeapTest : public ::testing::Test
{
protected:
    DynamicHeapAllocator<LowLevelAllocator> m_Heap{0x100000, 0, true, "TEST_FALLBACK"};
};

TEST_F(DynamicHeapTest, LargeRequestGetsItsOwnBlockMediumOneAPool)
{
    // Twice 600 KiB does not fit in a 1 MiB pool: a system block of its own.
    char* large = static_cast<char*>(m_Heap.Allocate(600 * 1024, 16));
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(m_Heap.GetPoolCount(), 0);
    EXPECT_TRUE(m_Heap.Contains(large));
    EXPECT_FALSE(m_Heap.Contains(large + 16));
    EXPECT_EQ(m_Heap.GetPtrSize(large), 600u * 1024);
    EXPECT_EQ(m_Heap.GetReservedMemorySize(), 600u * 1024);

    char* medium = static_cast<char*>(m_Heap.Allocate(300 * 1024, 16));
    ASSERT_NE(medium, nullptr);
    EXPECT_EQ(m_Heap.GetPoolCount(), 1);
    EXPECT_NE(m_Heap.FindPoolFromPtr(medium), nullptr);
    EXPECT_EQ(m_Heap.FindPoolFromPtr(large), nullptr);
    EXPECT_EQ(m_Heap.GetReservedMemorySize(), 600u * 1024 + 0x100000);
    memset(medium, 1, 300 * 1024);
    memset(large, 2, 600 * 1024);

    m_Heap.Deallocate(medium);
    EXPECT_EQ(m_Heap.GetPoolCount(), 0); // its last block went: the pool went back
    EXPECT_EQ(m_Heap.GetReservedMemorySize(), 600u * 1024);
    m_Heap.Deallocate(large);
    EXPECT_EQ(m_Heap.GetReservedMemorySize(), 0u);
    EXPECT_EQ(m_Heap.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(m_Heap.GetNumberOfAllocations(), 0u);
}

TEST_F(DynamicHeapTest, ManySmallBlocksSpreadOverPoolsAndAllComeBack)
{
    std::vector<void*> blocks;
    for (int i = 0; i < 3000; ++i)
    {
        void* p = m_Heap.Allocate(1000 + (i % 7) * 16, i % 3 == 0 ? 64 : 16);
        ASSERT_NE(p, nullptr);
        blocks.push_back(p);
    }
    EXPECT_GE(m_Heap.GetPoolCount(), 3);
    EXPECT_TRUE(m_Heap.CheckIntegrity());
    EXPECT_EQ(m_Heap.GetNumberOfAllocations(), 3000u);
    for (size_t i = 0; i < blocks.size(); i += 2)
        EXPECT_TRUE(m_Heap.TryDeallocate(blocks[i]));
    EXPECT_TRUE(m_Heap.CheckIntegrity());
    for (size_t i = 1; i < blocks.size(); i += 2)
        m_Heap.Deallocate(blocks[i]);
    EXPECT_EQ(m_Heap.GetPoolCount(), 0);
    EXPECT_EQ(m_Heap.GetAllocatedMemorySize(), 0u);
}

TEST_F(DynamicHeapTest, ReallocateKeepsContentsAcrossPoolAndLargeBlocks)
{
    unsigned char* p = static_cast<unsigned char*>(m_Heap.Allocate(100, 16));
    for (int i = 0; i < 100; ++i)
        p[i] = static_cast<unsigned char>(i);
    p = static_cast<unsigned char*>(m_Heap.Reallocate(p, 5000, 16)); // in its pool
    ASSERT_NE(p, nullptr);
    EXPECT_NE(m_Heap.FindPoolFromPtr(p), nullptr);
    p = static_cast<unsigned char*>(m_Heap.Reallocate(p, 1500 * 1024, 16)); // beyond any pool
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(m_Heap.FindPoolFromPtr(p), nullptr);
    p = static_cast<unsigned char*>(m_Heap.Reallocate(p, 64, 128)); // back into a pool, realigned
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 128, 0u);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(p[i], static_cast<unsigned char>(i));
    EXPECT_EQ(m_Heap.Reallocate(p, 0, 16), nullptr);
    EXPECT_EQ(m_Heap.GetNumberOfAllocations(), 0u);
    EXPECT_EQ(m_Heap.GetReservedMemorySize(), 0u);
}

TEST_F(DynamicHeapTest, ForeignPointersAndOverflowAreRefused)
{
    void* system = SystemBlock(32);
    EXPECT_FALSE(m_Heap.Contains(system));
    EXPECT_FALSE(m_Heap.TryDeallocate(system));
    EXPECT_EQ(m_Heap.GetPtrSize(system), 0u);
    EXPECT_EQ(m_Heap.Reallocate(system, 64, 16), nullptr);
    free(system);
    EXPECT_EQ(m_Heap.Allocate(SIZE_MAX - 4, 16), nullptr);
    EXPECT_EQ(m_Heap.GetNumberOfAllocations(), 0u);
}

// Large blocks fail above 1 MiB; pools still work.
struct NoLargeBlocksHeap
{
    static void* Malloc(size_t size) { return size > 0x100000 ? nullptr : malloc(size); }
    static void* Realloc(void* p, size_t size, size_t) { return size > 0x100000 ? nullptr : realloc(p, size); }
    static void Free(void* p, size_t) { free(p); }
};

TEST(DynamicHeapFailure, LargeBlockGivesUpAfterItsProbes)
{
    DynamicHeapAllocator<NoLargeBlocksHeap> heap(0x100000, 0, true, "TEST_PROBES");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(heap.Allocate(2 * 1024 * 1024, 16), nullptr);
    std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("DynamicHeapAllocator allocation probe 4 failed - Could not get memory for large allocation "
                       "2097152."),
              std::string::npos);
    EXPECT_NE(out.find("DynamicHeapAllocator out of memory - Could not get memory for large allocation 2097152!"),
              std::string::npos);
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
    void* small = heap.Allocate(1000, 16);
    EXPECT_NE(small, nullptr);
    heap.Deallocate(small);
}

class DebugAllocatorTest : public ::testing::Test
{
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    DebugAllocator m_Debug{"TEST_DEBUG"};
};

TEST_F(DebugAllocatorTest, BlocksEndRightBeforeTheGuardPage)
{
    char* pageAligned = static_cast<char*>(m_Debug.Allocate(64, 4096));
    ASSERT_NE(pageAligned, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pageAligned) % 4096, 0u);
    m_Debug.Deallocate(pageAligned);
    for (size_t align : {size_t(16), size_t(64)})
    {
        char* p = static_cast<char*>(m_Debug.Allocate(64, align));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u);
        EXPECT_EQ((reinterpret_cast<uintptr_t>(p) + 64) % m_Debug.GetPageSize(), 0u);
        EXPECT_TRUE(m_Debug.Contains(p));
        EXPECT_EQ(m_Debug.GetPtrSize(p), 64u);
        memset(p, 3, 64);
        m_Debug.Deallocate(p);
    }
    EXPECT_EQ(m_Debug.GetNumberOfAllocations(), 0u);
    EXPECT_EQ(m_Debug.GetReservedMemorySize(), 0u);
}

TEST_F(DebugAllocatorTest, ProtectionModesGuardTheFollowingPage)
{
    m_Debug.SetBufferOverrunProtectionMode(0);
    volatile char* open = static_cast<char*>(m_Debug.Allocate(64, 16));
    open[64] = 1; // mode 0 leaves the page mapped
    EXPECT_EQ(open[64], 1);
    m_Debug.Deallocate(const_cast<char*>(open));

    m_Debug.SetBufferOverrunProtectionMode(1);
    volatile char* readOnly = static_cast<char*>(m_Debug.Allocate(64, 16));
    EXPECT_EQ(readOnly[64], 0);
    EXPECT_DEATH(readOnly[64] = 1, "");
    m_Debug.Deallocate(const_cast<char*>(readOnly));

    m_Debug.SetBufferOverrunProtectionMode(2);
    volatile char* guarded = static_cast<char*>(m_Debug.Allocate(64, 16));
    EXPECT_DEATH((void)guarded[64], "");
    m_Debug.Deallocate(const_cast<char*>(guarded));
}

TEST_F(DebugAllocatorTest, ReallocateCopiesAndForeignPointersAreRefused)
{
    char* p = static_cast<char*>(m_Debug.Allocate(10, 16));
    strcpy(p, "debugging");
    char* q = static_cast<char*>(m_Debug.Reallocate(p, 5000, 32));
    ASSERT_NE(q, nullptr);
    EXPECT_STREQ(q, "debugging");
    EXPECT_FALSE(m_Debug.Contains(p));
    void* system = SystemBlock(16);
    EXPECT_FALSE(m_Debug.Contains(system));
    EXPECT_FALSE(m_Debug.TryDeallocate(system));
    free(system);
    m_Debug.Deallocate(q);
    EXPECT_EQ(m_Debug.GetPtrSize(nullptr), 0u);
}

TEST(IphoneNewLabelAllocator, AlignedBlocksAndOwnershipWithoutAskingTheSystem)
{
    IphoneNewLabelAllocator heap("TEST_NEW_DELETE");
    char* p = static_cast<char*>(heap.Allocate(100, 64));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
    EXPECT_TRUE(heap.Contains(p));
    EXPECT_GE(heap.GetPtrSize(p), 100u);
    strcpy(p, "moved");
    char* q = static_cast<char*>(heap.Reallocate(p, 10000, 128));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 128, 0u);
    EXPECT_STREQ(q, "moved");
    q = static_cast<char*>(heap.Reallocate(q, 20000, 8));
    EXPECT_STREQ(q, "moved");

    void* system = SystemBlock(16);
    EXPECT_FALSE(heap.Contains(system)); // a plain system block is not ours
    EXPECT_FALSE(heap.TryDeallocate(system));
    free(system);
    EXPECT_EQ(heap.GetNumberOfAllocations(), 1u);
    heap.Deallocate(q);
    EXPECT_EQ(heap.GetNumberOfAllocations(), 0u);
    EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
}

TEST(AtomicPageAllocator, RefusesThePageAfterTheLimitAndClearFreesAll)
{
    AtomicPageAllocator pages("TestPages", kMemTest);
    for (int i = 0; i < AtomicPageAllocator::kMaxPages; ++i)
    {
        void* page = pages.AllocatePage(64);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(page) % 64, 0u);
    }
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(pages.AllocatePage(64), nullptr);
    std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("TestPages Page Allocator out of memory. Maximum allowed memory: 256.0 MB"), std::string::npos)
        << out;
    EXPECT_EQ(pages.GetPageCount(), AtomicPageAllocator::kMaxPages);
    pages.Clear();
    EXPECT_EQ(pages.GetPageCount(), 0);

    PerThreadPageAllocator cursor(pages);
    ASSERT_NE(cursor.GetPage(), nullptr);
    EXPECT_EQ(cursor.GetPageSize(), 0x8000u);
    cursor.AddUsed(100);
    ASSERT_TRUE(cursor.AcquireNewPage(0x10000));
    EXPECT_EQ(cursor.GetUsed(), 0u);
    EXPECT_EQ(cursor.GetPageSize(), 0x10000u);
    EXPECT_EQ(pages.GetPageCount(), 2);
}

TEST(BatchAllocator, OneBlockHoldsRootAndArraysAtTheirAlignments)
{
    struct Job
    {
        float* weights;
        int* indices;
        double* extra;
    };
    Job* job = nullptr;
    char* loose = nullptr;
    BatchAllocator batch;
    int root = batch.Allocate(job);
    ASSERT_EQ(root, 0);
    batch.AllocateField(root, &Job::weights, 5);
    batch.Allocate(loose, 3);
    batch.AllocateField(root, &Job::indices, 7, 64);
    batch.AllocateField(root, &Job::extra, 0);
    EXPECT_EQ(batch.GetAlignment(), 64u);
    batch.PadToCacheLine();
    EXPECT_EQ(batch.GetTotalSize() % 64, 0u);
    void* block = batch.Commit(kMemTest);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(static_cast<void*>(job), block);
    char* begin = static_cast<char*>(block);
    char* end = begin + batch.GetTotalSize();
    EXPECT_EQ(reinterpret_cast<char*>(job->weights), begin + sizeof(Job));
    EXPECT_GE(loose, reinterpret_cast<char*>(job->weights + 5));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(job->indices) % 64, 0u);
    EXPECT_GE(reinterpret_cast<char*>(job->indices), loose + 3);
    EXPECT_LE(reinterpret_cast<char*>(job->indices + 7), end);
    EXPECT_NE(job->extra, nullptr);
    free_alloc_internal(block, kMemTest);

    BatchAllocator empty;
    EXPECT_EQ(empty.Commit(kMemTest), nullptr);
    EXPECT_EQ(empty.AllocateInternal(nullptr, -1, 4, 1, 4), -1);
    EXPECT_EQ(empty.AllocateInternal(reinterpret_cast<void**>(&job), 3, 4, 1, 4), -1);
    EXPECT_EQ(empty.AllocateInternal(reinterpret_cast<void**>(&job), -1, 4, 1, 3), -1);
}
} // namespace heap_allocator_tests
