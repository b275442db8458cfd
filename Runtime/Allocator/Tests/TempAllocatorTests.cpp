/*
 * Tests the temporary allocators: a stack that reclaims from the top, a per-thread front that
 * binds one stack to each thread, a block allocator shared between threads, and a forward-only
 * packer. Requests that do not fit a stack or a shared block go to an overflow allocator, so many
 * checks compare what the allocator counts as its own with where the pointer really lies. Expected
 * error messages are caught by LogCapture, which replaces the process-wide log handler while it
 * lives. Tests that need a thread without a bound stack run their body through RunOnPlainThread.
 * Some tests use the running memory manager and skip themselves when it is in a mode that routes
 * these labels elsewhere.
 */
#include "Runtime/Allocator/AllocatorAsan.h"
#include "Runtime/Allocator/LinearAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/TLSAllocator.h"
#include "Runtime/Allocator/ThreadsafeLinearAllocator.h"
#include "Runtime/Logging/LogAssert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace temp_allocator_tests
{
// Collects the console text of every log entry (from any thread) while alive.
class LogCapture
{
public:
    // The instance is published before the handler is installed, because Handler dereferences
    // s_Instance at once. The destructor undoes this in reverse. There is one static slot, so
    // captures must not overlap in time.
    LogCapture()
    {
        s_Instance = this;
        SetLogEntryHandler(&LogCapture::Handler);
    }
    ~LogCapture()
    {
        SetLogEntryHandler(nullptr);
        s_Instance = nullptr;
    }

    // Counts entries that contain the text, not occurrences: an entry holding it twice counts
    // once.
    int Count(const char* text) const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return static_cast<int>(std::count_if(m_Lines.begin(), m_Lines.end(),
                                              [text](const std::string& line)
                                              { return line.find(text) != std::string::npos; }));
    }
    int Total() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return static_cast<int>(m_Lines.size());
    }

private:
    static bool Handler(LogType, const char* format, va_list args)
    {
        // Longer entries are cut to 2047 characters, so a searched text has to lie within that
        // part.
        char buffer[2048];
        vsnprintf(buffer, sizeof(buffer), format, args);
        // Entries can arrive from several threads at once, and push_back may move the vector's
        // storage while Count reads it.
        std::lock_guard<std::mutex> lock(s_Instance->m_Mutex);
        s_Instance->m_Lines.push_back(buffer);
        return false; // handled: keep expected errors out of the test output
    }

    static LogCapture* s_Instance;
    mutable std::mutex m_Mutex;
    std::vector<std::string> m_Lines;
};
LogCapture* LogCapture::s_Instance = nullptr;

bool IsAligned(const void* p, size_t align)
{
    // The mask works only for powers of two: for 16 it tests the low four bits.
    return (reinterpret_cast<uintptr_t>(p) & (align - 1)) == 0;
}

// Runs body on a fresh std::thread, which has no temporary allocator of its own.
template <class Body> void RunOnPlainThread(Body body)
{
    std::thread thread(body);
    // Joining before returning lets the bodies capture the caller's locals by reference.
    thread.join();
}

// ---------------------------------------------------------------- StackAllocator

struct ReleaseOrderCase
{
    // Becomes the suffix of the generated test name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    // Indices into the three allocations, in the order in which they are released.
    int order[3];
};

// Carries one release order into the parameterised test; each test builds its own stack.
class TempStackAllocatorReleaseOrder : public testing::TestWithParam<ReleaseOrderCase>
{
};

TEST_P(TempStackAllocatorReleaseOrder, EveryOrderReclaimsTheWholeBlock)
{
    StackAllocator stack(4096, kMemTempOverflow, "TestStack");
    const size_t sizes[3] = {100, 200, 300};
    void* p[3];
    for (int i = 0; i < 3; ++i)
    {
        p[i] = stack.Allocate(sizes[i], 16);
        ASSERT_TRUE(stack.Contains(p[i]));
        // Each block is filled with its index plus one, so a stray write from a neighbour shows up
        // as a different value.
        memset(p[i], i + 1, sizes[i]);
    }
    void* bottom = p[0];
    // The count is of requested bytes, 100 + 200 + 300, without alignment padding; headers are
    // reported separately, one for each live allocation.
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 600u);
    EXPECT_EQ(stack.GetBookKeepingMemorySize(), 3u * StackAllocator::kHeaderSize);

    for (int k = 0; k < 3; ++k)
    {
        int i = GetParam().order[k];
        // Memory that is still live keeps its contents whatever was freed below or above it.
        for (int j = 0; j < 3; ++j)
        {
            if (p[j] != nullptr)
            {
                // The last byte of a block is the one closest to the header of the block above it,
                // so it is the first to suffer if that header is misplaced.
                EXPECT_EQ(static_cast<unsigned char*>(p[j])[sizes[j] - 1], j + 1);
            }
        }
        EXPECT_TRUE(stack.TryDeallocate(p[i]));
        // Null marks a released block, so later rounds do not read its memory.
        p[i] = nullptr;
    }
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(stack.GetBookKeepingMemorySize(), 0u);
    EXPECT_EQ(stack.GetNumberOfAllocations(), 0u);
    // The peak is a high-water mark and stays at 600 after everything is released.
    EXPECT_EQ(stack.GetPeakAllocatedMemorySize(), 600u);

    // Fully unwound: the next request starts at the bottom of the block again.
    void* again = stack.Allocate(300, 16);
    EXPECT_EQ(again, bottom);
    stack.Deallocate(again);
}

INSTANTIATE_TEST_SUITE_P(Orders, TempStackAllocatorReleaseOrder,
                         testing::Values(ReleaseOrderCase{"AllocationOrder", {0, 1, 2}},
                                         ReleaseOrderCase{"ReverseOrder", {2, 1, 0}},
                                         ReleaseOrderCase{"MiddleFirst", {1, 0, 2}},
                                         ReleaseOrderCase{"TopThenBottom", {2, 0, 1}}),
                         [](const testing::TestParamInfo<ReleaseOrderCase>& info) { return info.param.name; });

TEST(TempStackAllocator, OutOfOrderReleaseIsReclaimedOnlyWhenEverythingAboveIsGone)
{
    StackAllocator stack(4096, kMemTempOverflow, "TestStack");
    void* a = stack.Allocate(64, 16);
    void* b = stack.Allocate(64, 16);
    stack.Deallocate(a);
    // a is below the live b: its room is not reused yet.
    void* c = stack.Allocate(64, 16);
    // If a's room had been reused, c would lie at a, below b.
    EXPECT_GT(c, b);
    stack.Deallocate(c);
    stack.Deallocate(b); // unwinds b and the already released a
    // Getting a's address back shows that releasing b also unwound a, which had only been marked
    // until then.
    EXPECT_EQ(stack.Allocate(64, 16), a);
}

TEST(TempStackAllocator, AlignmentsAreHonouredInsideTheBlock)
{
    StackAllocator stack(64 * 1024, kMemTempOverflow, "TestStack");
    const size_t alignments[] = {1, 8, 16, 32, 64, 256, 4096};
    std::vector<void*> pointers;
    for (size_t align : alignments)
    {
        void* p = stack.Allocate(24, align);
        ASSERT_NE(p, nullptr);
        // Requests below 16 are still expected to be aligned to 16, so alignments 1 and 8 are
        // checked against 16.
        EXPECT_TRUE(IsAligned(p, std::max<size_t>(align, 16))) << "alignment " << align;
        EXPECT_TRUE(stack.Contains(p));
        // The size reported is the 24 bytes requested, without the gap inserted for alignment.
        EXPECT_EQ(stack.GetPtrSize(p), 24u);
        memset(p, 0xAB, 24);
        pointers.push_back(p);
    }
    EXPECT_EQ(stack.GetNumberOfAllocations(), std::size(alignments));
    // Releasing from the top down unwinds each block at once, with none left waiting under a live
    // one.
    for (auto it = pointers.rbegin(); it != pointers.rend(); ++it)
        stack.Deallocate(*it);
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 0u);
}

TEST(TempStackAllocator, RequestsThatDoNotFitAreServedByTheOverflowLabel)
{
    StackAllocator stack(1024, kMemTempOverflow, "TestStack");
    BaseAllocator* overflow = GetMemoryManager().GetAllocator(kMemTempOverflow);
    ASSERT_NE(overflow, nullptr);

    // The first 600 bytes leave at most 424 of the 1024, too few for another 600; 5000 would not
    // fit even in an empty block.
    void* inBlock = stack.Allocate(600, 16);
    void* tooLargeForRest = stack.Allocate(600, 16);
    void* tooLargeForBlock = stack.Allocate(5000, 64);
    for (void* p : {tooLargeForRest, tooLargeForBlock})
    {
        ASSERT_NE(p, nullptr);
        // 600 bytes is within both requests, the smaller of which is exactly 600.
        memset(p, 0x5A, 600);
        EXPECT_TRUE(overflow->Contains(p));
        // The stack allocator answers for them through the overflow label.
        EXPECT_TRUE(stack.Contains(p));
    }
    EXPECT_TRUE(IsAligned(tooLargeForBlock, 64));
    EXPECT_FALSE(overflow->Contains(inBlock));
    // Only memory inside the stack's own block is counted, so the two overflowing requests add
    // neither bytes nor allocations.
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 600u);
    EXPECT_EQ(stack.GetNumberOfAllocations(), 1u);

    // Overflowed pointers are released through the stack as well, so callers need not know where a
    // request ended up.
    EXPECT_TRUE(stack.TryDeallocate(tooLargeForBlock));
    EXPECT_TRUE(stack.TryDeallocate(tooLargeForRest));
    stack.Deallocate(inBlock);
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 0u);
}

TEST(TempStackAllocator, ReallocateGrowsTheTopInPlaceWhileRoomRemains)
{
    StackAllocator stack(1024, kMemTempOverflow, "TestStack");
    char* bottom = static_cast<char*>(stack.Allocate(100, 16));
    char* top = static_cast<char*>(stack.Allocate(100, 16));
    memset(top, 7, 100);

    char* grown = static_cast<char*>(stack.Reallocate(top, 500, 16));
    EXPECT_EQ(grown, top);
    EXPECT_EQ(stack.GetPtrSize(grown), 500u);
    // bottom still has 100 bytes and top now has 500. Growth in place replaces the old 100 instead
    // of adding to it.
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 600u);
    memset(grown + 100, 8, 400);

    // No room left for 2000 bytes: moved (to the overflow label), contents kept.
    char* moved = static_cast<char*>(stack.Reallocate(grown, 2000, 16));
    ASSERT_NE(moved, nullptr);
    // Contains would also answer true for overflowed pointers, so the address range is compared
    // directly.
    EXPECT_FALSE(moved >= bottom && moved < bottom + 1024);
    EXPECT_EQ(moved[0], 7);
    EXPECT_EQ(moved[99], 7);
    EXPECT_EQ(moved[100], 8);
    // Bytes 0 to 99 hold 7 and 100 to 499 hold 8; checking both ends of each run shows that all
    // 500 old bytes moved, not just the original 100.
    EXPECT_EQ(moved[499], 8);
    // The move released the 500 bytes in the stack, which leaves only bottom's 100.
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 100u);

    // A block below the top cannot grow in place, but shrinks in place.
    char* above = static_cast<char*>(stack.Allocate(50, 16));
    memset(bottom, 3, 100);
    EXPECT_EQ(stack.Reallocate(bottom, 40, 16), bottom);
    EXPECT_EQ(stack.GetPtrSize(bottom), 40u);
    // Although bottom began with 100 bytes, it now counts as 40, so 80 is growth, and with above
    // on top of it the block has to move.
    char* bottomMoved = static_cast<char*>(stack.Reallocate(bottom, 80, 16));
    EXPECT_NE(bottomMoved, bottom);
    EXPECT_GT(bottomMoved, above);
    // Only the first 40 bytes are carried over, so index 39 is the last one that can be checked.
    EXPECT_EQ(bottomMoved[39], 3);

    stack.Deallocate(bottomMoved);
    stack.Deallocate(above);
    stack.Deallocate(moved);
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(stack.GetNumberOfAllocations(), 0u);
}

TEST(TempStackAllocator, ReleasingAPointerTwiceIsReportedAndChangesNothing)
{
    StackAllocator stack(4096, kMemTempOverflow, "TestStack");
    void* a = stack.Allocate(64, 16);
    void* b = stack.Allocate(64, 16);
    {
        LogCapture log;
        stack.Deallocate(a);
        stack.Deallocate(a); // below the top, already marked
        EXPECT_EQ(log.Count("not a live allocation"), 1);
        // Only b's 64 bytes remain: the repeated release must not subtract a's size a second time.
        EXPECT_EQ(stack.GetAllocatedMemorySize(), 64u);
        EXPECT_EQ(stack.GetNumberOfAllocations(), 1u);

        stack.Deallocate(b);
        stack.Deallocate(b); // already unwound
        EXPECT_EQ(log.Count("not a live allocation"), 2);
        // A pointer that is no longer live gives null and a message of its own, so the release
        // count above stays at 2.
        EXPECT_EQ(stack.Reallocate(b, 10, 16), nullptr);
        EXPECT_EQ(log.Count("cannot be resized"), 1);
    }
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(stack.GetNumberOfAllocations(), 0u);
}

// ---------------------------------------------------------------- TLSAllocator

TEST(TempTLSAllocator, AThreadWithoutAStackAllocatorGetsNothing)
{
    RunOnPlainThread(
        []
        {
            BaseAllocator* temp = GetMemoryManager().GetAllocator(kMemTempAlloc);
            ASSERT_NE(temp, nullptr);
            // The manager hands out the same kind of per-thread front to any thread; being
            // assigned depends on whether the calling thread has bound a stack.
            EXPECT_FALSE(temp->IsAssigned());
            EXPECT_EQ(temp->Allocate(64, 16), nullptr);
            // The address of a local belongs to no temporary allocator, and the lookup must cope
            // with that while nothing is bound.
            int local = 0;
            EXPECT_FALSE(temp->TryDeallocate(&local));
            EXPECT_FALSE(temp->Contains(&local));
        });
}

TEST(TempTLSAllocator, BindsOneStackAllocatorPerThreadAndReleasesItOnCleanup)
{
    // Declared first, so it is destroyed last and still catches what the allocators log in their
    // destructors.
    LogCapture log;
    TLSAllocator<StackAllocator> temp("TestTLS");
    // Whether temp itself triggers the message depends on what already exists in the process, so
    // the count is taken as a baseline and only the increase caused by second is checked.
    int instanceErrors = log.Count("Only one instance of the TLS allocator is allowed because of TLS implementation");
    TLSAllocator<StackAllocator> second("TestTLS2");
    EXPECT_EQ(log.Count("Only one instance of the TLS allocator is allowed because of TLS implementation"),
              instanceErrors + 1);

    const size_t baseReserved = temp.GetReservedMemorySize();
    EXPECT_EQ(baseReserved, 0u);
    auto body = [&temp](size_t blockSize)
    {
        // The stack is built by placement new in manager memory and is not freed here: once bound,
        // it is left to temp to dispose of it.
        void* memory = ORRERY_MALLOC_ALIGNED(kMemManager, sizeof(StackAllocator), 16);
        StackAllocator* stack = new (memory) StackAllocator(blockSize, kMemTempOverflow, "ALLOC_TEMP_THREAD");
        temp.ThreadInitialize(stack);
        EXPECT_TRUE(temp.IsAssigned());
        EXPECT_EQ(temp.GetCurrentAllocator(), stack);

        void* p = temp.Allocate(128, 16);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(stack->Contains(p));
        EXPECT_TRUE(temp.Contains(p));
        EXPECT_EQ(temp.GetPtrSize(p), 128u);
        p = temp.Reallocate(p, 256, 16);
        // The block grew from 128 to 256 bytes, and the total holds the new size alone.
        EXPECT_EQ(temp.GetAllocatedMemorySize(), 256u);
        EXPECT_GE(temp.GetReservedMemorySize(), blockSize);
        EXPECT_TRUE(temp.TryDeallocate(p));
        EXPECT_EQ(temp.GetAllocatedMemorySize(), 0u);

        // Clean-up acts on the calling thread's binding, so it has to run on the same thread as
        // ThreadInitialize. Afterwards the front refuses requests instead of falling back
        // elsewhere.
        temp.ThreadCleanup();
        EXPECT_FALSE(temp.IsAssigned());
        EXPECT_EQ(temp.Allocate(16, 16), nullptr);
    };
    RunOnPlainThread([&] { body(32 * 1024); });
    RunOnPlainThread([&] { body(8 * 1024); });
    // Both threads cleaned up, so neither the 32 KB nor the 8 KB block may still be counted.
    EXPECT_EQ(temp.GetReservedMemorySize(), 0u);

    // A thread that exits without cleaning up leaves its allocator to the destructor.
    RunOnPlainThread(
        [&temp]
        {
            void* memory = ORRERY_MALLOC_ALIGNED(kMemManager, sizeof(StackAllocator), 16);
            temp.ThreadInitialize(new (memory) StackAllocator(4096, kMemTempOverflow, "ALLOC_TEMP_THREAD"));
        });
    // The thread is gone, but its stack is still registered, so its 4096 bytes stay reserved.
    EXPECT_EQ(temp.GetReservedMemorySize(), 4096u);
    EXPECT_EQ(log.Count("already has a temporary allocator"), 0);
}

TEST(TempTLSAllocator, ASecondBindingOnOneThreadIsRefused)
{
    RunOnPlainThread(
        []
        {
            LogCapture log;
            TLSAllocator<StackAllocator> temp("TestTLS");
            void* m1 = ORRERY_MALLOC_ALIGNED(kMemManager, sizeof(StackAllocator), 16);
            void* m2 = ORRERY_MALLOC_ALIGNED(kMemManager, sizeof(StackAllocator), 16);
            StackAllocator* first = new (m1) StackAllocator(4096, kMemTempOverflow, "ALLOC_TEMP_THREAD");
            temp.ThreadInitialize(first);
            // Allocated before the second binding, so that a replaced stack would show up as a
            // lost pointer.
            void* p = temp.Allocate(100, 16);
            temp.ThreadInitialize(new (m2) StackAllocator(4096, kMemTempOverflow, "ALLOC_TEMP_THREAD"));
            EXPECT_EQ(log.Count("already has a temporary allocator"), 1);
            // The first one stays bound, with what it holds.
            EXPECT_EQ(temp.GetCurrentAllocator(), first);
            EXPECT_TRUE(first->Contains(p));
            temp.Deallocate(p);
            // Unbinds before temp goes out of scope, on the thread that made the binding.
            temp.ThreadCleanup();
        });
}

TEST(TempTLSAllocator, TempAllocThroughTheMemoryManagerUsesTheThreadsStack)
{
    MemoryManager& manager = GetMemoryManager();
    // In those modes the label leads to a different allocator, and the address and ownership
    // checks below would not hold.
    if (!manager.IsInitialized() || manager.IsDebugMode() || manager.IsSystemAllocatorMode())
        GTEST_SKIP() << "the memory manager does not route \"TempAlloc\" to the stack allocators";

    // The main thread's stack overflows into "TempJobAlloc".
    BaseAllocator* temp = manager.GetAllocator(kMemTempAlloc);
    ASSERT_TRUE(temp->IsAssigned());
    void* a = ORRERY_MALLOC(kMemTempAlloc, 100);
    void* b = ORRERY_MALLOC(kMemTempAlloc, 100);
    EXPECT_TRUE(temp->Contains(a));
    EXPECT_EQ(manager.GetAllocatorContainingPtr(a), temp);
    ORRERY_FREE(kMemTempAlloc, a);
    ORRERY_FREE(kMemTempAlloc, b);
    // Both blocks were released out of order, a before b, and the stack still unwinds to where a
    // began.
    EXPECT_EQ(ORRERY_MALLOC(kMemTempAlloc, 100), a);
    ORRERY_FREE(kMemTempAlloc, a);

    // fill takes 960 KB, so less than 100 KB must remain for spill to leave the stack; huge
    // exceeds the stack whatever else is in it.
    void* fill = ORRERY_MALLOC(kMemTempAlloc, 1024 * 1024 - 64 * 1024);
    void* spill = ORRERY_MALLOC(kMemTempAlloc, 100 * 1024);
    void* huge = ORRERY_MALLOC(kMemTempAlloc, 2 * 1024 * 1024);
    ASSERT_NE(spill, nullptr);
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(manager.GetAllocatorContainingPtr(fill), temp);
    EXPECT_EQ(manager.GetAllocatorContainingPtr(spill), manager.GetAllocator(kMemTempJobAlloc));
    // Too large for a job-temporary block as well: it ends in "TempOverflow".
    EXPECT_NE(manager.GetAllocatorContainingPtr(huge), temp);
    memset(huge, 0, 2 * 1024 * 1024);
    ORRERY_FREE(kMemTempAlloc, huge);
    ORRERY_FREE(kMemTempAlloc, spill);
    ORRERY_FREE(kMemTempAlloc, fill);

    // Any other thread gets its own stack, overflowing into "TempOverflow".
    RunOnPlainThread(
        [&manager]
        {
            // Gives this thread a 32 KB stack: 1000 bytes fit, while 64 KB cannot and must
            // overflow.
            MemoryManager::ThreadInitialize(32 * 1024);
            BaseAllocator* threadTemp = manager.GetAllocator(kMemTempAlloc);
            ASSERT_TRUE(threadTemp->IsAssigned());
            void* small = ORRERY_MALLOC(kMemTempAlloc, 1000);
            void* large = ORRERY_MALLOC(kMemTempAlloc, 64 * 1024);
            EXPECT_EQ(manager.GetAllocatorContainingPtr(small), threadTemp);
            EXPECT_EQ(manager.GetAllocatorContainingPtr(large), manager.GetAllocator(kMemTempOverflow));
            ORRERY_FREE(kMemTempAlloc, large);
            ORRERY_FREE(kMemTempAlloc, small);
            // Comes after both frees, since releasing through the label relies on this thread's
            // stack still being bound.
            MemoryManager::ThreadCleanup();
            EXPECT_FALSE(threadTemp->IsAssigned());
        });
}

// ---------------------------------------------------------------- ThreadsafeLinearAllocator

const uint32_t kTestBlockSize = 4096;

// One request together with the place that should serve it.
struct LinearSizeCase
{
    size_t size;
    size_t align;
    // True if a block should serve the request, false if it should overflow.
    bool inBlock;
};

// Runs the same request, write and release cycle for each size, on a fresh allocator with no
// blocks reserved yet.
class TempThreadsafeLinearAllocatorSizes : public testing::TestWithParam<LinearSizeCase>
{
};

TEST_P(TempThreadsafeLinearAllocatorSizes, RequestsNeedingAWholeBlockOverflow)
{
    const LinearSizeCase& c = GetParam();
    ThreadsafeLinearAllocator linear(kTestBlockSize, 2, "TestJobTemp");
    void* p = linear.Allocate(c.size, c.align);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(IsAligned(p, c.align));
    memset(p, 0xC3, c.size);
    EXPECT_EQ(linear.GetPtrSize(p), c.size);
    // Only block memory counts as allocated; an overflowing request takes no block.
    EXPECT_EQ(linear.GetAllocatedMemorySize() > 0, c.inBlock);
    // The first block is reserved only when a request needs it, so an overflowing request leaves
    // the reserve at zero.
    EXPECT_EQ(linear.GetReservedMemorySize(), c.inBlock ? kTestBlockSize : 0u);
    if (c.inBlock)
    {
        EXPECT_TRUE(linear.Contains(p));
    }
    linear.Deallocate(p);
    EXPECT_EQ(linear.GetAllocatedMemorySize(), 0u);
}

// The expected limits agree with size + align + 16 <= 4096. At alignment 16, 4064 gives exactly
// 4096 and fits, while 4065 gives 4097 and overflows. At alignment 256, 3825 also gives 4097, so
// it overflows too.
INSTANTIATE_TEST_SUITE_P(Sizes, TempThreadsafeLinearAllocatorSizes,
                         testing::Values(LinearSizeCase{1, 16, true},
                                         LinearSizeCase{kTestBlockSize - 16 - 16, 16, true},
                                         LinearSizeCase{kTestBlockSize - 16 - 15, 16, false},
                                         LinearSizeCase{kTestBlockSize, 16, false}, LinearSizeCase{1000, 256, true},
                                         LinearSizeCase{kTestBlockSize - 256 - 15, 256, false},
                                         LinearSizeCase{256 * 1024, 16, false}));

TEST(TempThreadsafeLinearAllocator, BlocksAreAddedUpToTheMaximumAndRecycledWhenEmpty)
{
    ThreadsafeLinearAllocator linear(kTestBlockSize, 2, "TestJobTemp");
    const size_t size = 1000; // three fit in a block
    std::vector<void*> first, second;
    for (int i = 0; i < 3; ++i)
        first.push_back(linear.Allocate(size, 16));
    EXPECT_EQ(linear.GetReservedMemorySize(), kTestBlockSize);
    for (int i = 0; i < 3; ++i)
        second.push_back(linear.Allocate(size, 16));
    // The fourth request did not fit in the first block and opened the second; the next two share
    // it.
    EXPECT_EQ(linear.GetReservedMemorySize(), 2 * kTestBlockSize);

    // Both blocks busy and the maximum reached: "TempOverflow", no third block.
    void* spilled = linear.Allocate(size, 16);
    ASSERT_NE(spilled, nullptr);
    memset(spilled, 1, size);
    EXPECT_EQ(linear.GetReservedMemorySize(), 2 * kTestBlockSize);

    // The first block empties while none is current: it is taken again from its start.
    for (void* p : first)
        linear.Deallocate(p);
    void* reused = linear.Allocate(size, 16);
    EXPECT_EQ(reused, first[0]);

    linear.Deallocate(reused);
    linear.Deallocate(spilled);
    for (void* p : second)
        linear.Deallocate(p);
    EXPECT_EQ(linear.GetAllocatedMemorySize(), 0u);
    // Empty blocks are kept for reuse, so nothing is allocated while both stay reserved.
    EXPECT_EQ(linear.GetReservedMemorySize(), 2 * kTestBlockSize);
}

// Pairs the age an allocation reaches before release with the number of warnings that should
// follow.
struct FrameAgeCase
{
    int ticksBeforeRelease;
    int expectedWarnings;
};

// Supplies the ages; the allocator is driven by explicit calls to FrameMaintenance, so no real
// frames or timing are involved.
class TempThreadsafeLinearAllocatorFrames : public testing::TestWithParam<FrameAgeCase>
{
};

TEST_P(TempThreadsafeLinearAllocatorFrames, AllocationsOlderThanFourFramesAreReportedOnce)
{
    const char* kOld = "Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not allowed "
                       "and likely a leak";
    LogCapture log;
    ThreadsafeLinearAllocator linear(kTestBlockSize, 2, "TestJobTemp");
    // One tick first, so that the allocations are not made in the allocator's initial frame.
    linear.FrameMaintenance(false);
    void* p = linear.Allocate(64, 16);
    void* overflowing = linear.Allocate(kTestBlockSize, 16); // ages the same way
    for (int i = 0; i < GetParam().ticksBeforeRelease; ++i)
        linear.FrameMaintenance(false);
    linear.Deallocate(p);
    linear.Deallocate(overflowing);
    // The extra ticks show that released allocations cause no late warning and that an earlier
    // warning is not repeated.
    for (int i = 0; i < 8; ++i)
        linear.FrameMaintenance(false);
    // p and overflowing reach the same age, yet together they give a single warning.
    EXPECT_EQ(log.Count(kOld), GetParam().expectedWarnings);
}

// Three ticks stay silent and the fourth warns. Six ticks still give one warning, so it is not
// raised anew on each later tick.
INSTANTIATE_TEST_SUITE_P(Ticks, TempThreadsafeLinearAllocatorFrames,
                         testing::Values(FrameAgeCase{0, 0}, FrameAgeCase{3, 0}, FrameAgeCase{4, 1},
                                         FrameAgeCase{6, 1}));

TEST(TempThreadsafeLinearAllocator, CleanupReportsRemainingAllocationsOnce)
{
    const char* kRemaining =
        "Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance";
    LogCapture log;
    ThreadsafeLinearAllocator linear(kTestBlockSize, 2, "TestJobTemp");
    // Two requests of 3000 bytes exceed one block of 4096, so each block holds one allocation.
    void* a = linear.Allocate(3000, 16);
    void* b = linear.Allocate(3000, 16); // second block
    linear.FrameMaintenance(true);
    // Two blocks are still in use, but the clean-up tick reports the leak once for the allocator,
    // not once for each block.
    EXPECT_EQ(log.Count(kRemaining), 1);
    linear.Deallocate(a);
    linear.Deallocate(b);
    // With everything released, a second clean-up tick adds nothing to the count.
    linear.FrameMaintenance(true);
    EXPECT_EQ(log.Count(kRemaining), 1);
}

// Runs in the child process of an exit test: ticks the manager's own job
// temporary allocators. Exits with the number of the first failed check.
[[noreturn]] void ManagerFrameMaintenanceChild()
{
    const char* kOld = "Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not allowed "
                       "and likely a leak";
    const char* kRemaining =
        "Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance";
    MemoryManager& manager = GetMemoryManager();
    // This runs before the capture is created, so warnings about older allocations are not counted
    // below.
    for (int i = 0; i < 4; ++i) // ages out whatever the process held before
        manager.FrameMaintenance(false);
    // One block of each job label held over four frame ticks: both allocators
    // warn once, at the fourth.
    LogCapture log;
    void* job = ORRERY_MALLOC(kMemTempJobAlloc, 64);
    void* background = ORRERY_MALLOC(kMemTempBackgroundJobAlloc, 64);
    for (int i = 0; i < 3; ++i)
        manager.FrameMaintenance(false);
    // _exit ends the process without running destructors or exit handlers, so the status is the
    // check's number and nothing later can change it.
    if (log.Count(kOld) != 0)
        _exit(1);
    manager.FrameMaintenance(false);
    // One warning from each of the two allocators. A count of 1 would mean that the tick reached
    // only one of them.
    if (log.Count(kOld) != 2)
        _exit(2);
    // The clean-up tick reports the allocator that still holds a block.
    ORRERY_FREE(kMemTempBackgroundJobAlloc, background);
    manager.FrameMaintenance(true);
    // job is still held and background has just been freed, so exactly one allocator has something
    // to report.
    if (log.Count(kRemaining) != 1)
        _exit(3);
    ORRERY_FREE(kMemTempJobAlloc, job);
    _exit(0);
}

TEST(TempThreadsafeLinearAllocator, TheManagersFrameTickReachesBothJobTemporaryAllocators)
{
    // In this style the child runs the test binary afresh instead of continuing from a fork of a
    // process that may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    MemoryManager& manager = GetMemoryManager();
    // The child uses the manager's own job allocators, so the test makes sense only when those
    // labels really lead to them.
    if (!manager.IsActive() || manager.IsDebugMode() || manager.IsSystemAllocatorMode())
        GTEST_SKIP() << "needs the default start-up allocators";
    EXPECT_EXIT(ManagerFrameMaintenanceChild(), ::testing::ExitedWithCode(0), "");
}

TEST(TempThreadsafeLinearAllocator, ReleasingTwiceOrAForeignPointerIsReportedAndChangesNothing)
{
    const char* kInvalid = "Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!";
    LogCapture log;
    ThreadsafeLinearAllocator linear(kTestBlockSize, 1, "TestJobTemp");
    // Keeps the block occupied, so releasing p does not empty it and the second release meets a
    // block still in use.
    void* keep = linear.Allocate(100, 16);
    void* p = linear.Allocate(100, 16);
    linear.Deallocate(p);
    EXPECT_EQ(log.Count(kInvalid), 0);
    linear.Deallocate(p);
    EXPECT_EQ(log.Count(kInvalid), 1);

    // The offset of 16 leaves bytes of this array ahead of the pointer, so looking for a header
    // there reads the array's zeros. The second pointer, at 17, is misaligned as well.
    alignas(16) unsigned char foreign[64] = {};
    linear.Deallocate(foreign + 16);
    linear.Deallocate(foreign + 17);
    // One from the double release and one for each of the two foreign pointers.
    EXPECT_EQ(log.Count(kInvalid), 3);
    // Reallocate reports through a message of its own, so the count for Deallocate stays at 3.
    EXPECT_EQ(linear.Reallocate(foreign + 16, 8, 16), nullptr);
    EXPECT_EQ(log.Count("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Reallocate!"), 1);

    // The block still counts one live allocation: freeing it is what empties the block.
    EXPECT_GT(linear.GetAllocatedMemorySize(), 0u);
    linear.Deallocate(keep);
    // Reaching zero here shows that the rejected releases did not lower the block's live count;
    // otherwise it would have emptied too early.
    EXPECT_EQ(linear.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(log.Count(kInvalid), 3);
}

TEST(TempThreadsafeLinearAllocator, ReallocateMovesOnlyToGrowOrRealign)
{
    ThreadsafeLinearAllocator linear(kTestBlockSize, 2, "TestJobTemp");
    char* p = static_cast<char*>(linear.Allocate(200, 16));
    for (int i = 0; i < 200; ++i)
        p[i] = static_cast<char>(i);

    EXPECT_EQ(linear.Reallocate(p, 100, 16), p);
    EXPECT_EQ(linear.GetPtrSize(p), 200u); // the header keeps the old size
    // Growing back from 100 to 200 needs no move, because the recorded size is still 200.
    EXPECT_EQ(linear.Reallocate(p, 200, 16), p);

    char* grown = static_cast<char*>(linear.Reallocate(p, 300, 16));
    ASSERT_NE(grown, p);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(grown[i], static_cast<char>(i));
    EXPECT_EQ(linear.GetPtrSize(grown), 300u);

    // grown may already lie on a 1024-byte boundary by chance, and then there is nothing to
    // realign.
    char* realigned = static_cast<char*>(IsAligned(grown, 1024) ? grown : linear.Reallocate(grown, 300, 1024));
    EXPECT_TRUE(IsAligned(realigned, 1024));
    EXPECT_EQ(realigned[199], static_cast<char>(199));

    // 8192 bytes exceed any single block, so the contents must be copied out to the overflow
    // allocator.
    char* spilled = static_cast<char*>(linear.Reallocate(realigned, 2 * kTestBlockSize, 16));
    ASSERT_NE(spilled, nullptr);
    EXPECT_EQ(linear.GetAllocatedMemorySize(), 0u); // the old block is gone, the new one overflowed
    EXPECT_EQ(spilled[199], static_cast<char>(199));
    // Writes the full new size, to show that the overflow allocation is as large as requested.
    memset(spilled, 0, 2 * kTestBlockSize);
    linear.Deallocate(spilled);
    EXPECT_EQ(linear.GetAllocatedMemorySize(), 0u);
}

TEST(TempThreadsafeLinearAllocator, ConcurrentRequestsNeverOverlap)
{
    // Small blocks force frequent block switches, recycling and overflow.
    LogCapture log;
    // At most three blocks of 4096 bytes serve eight threads with up to six live requests each, so
    // the threads compete for room all the time.
    ThreadsafeLinearAllocator linear(kTestBlockSize, 3, "TestJobTemp");
    const int kThreads = 8;
    const int kIterations = 20000;
    const int kLive = 6;
    std::vector<std::thread> threads;
    // Worker threads only count mismatches; the result is checked on the main thread after they
    // have been joined.
    std::atomic<int> corrupted{0};
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&linear, &corrupted, t]
            {
                struct Live
                {
                    unsigned char* p;
                    size_t size;
                } live[kLive] = {};
                // Each thread starts from its own value, 1 for t = 0 and 218 for t = 7, so their
                // size sequences differ.
                unsigned pattern = static_cast<unsigned>(t * 31 + 1);
                for (int i = 0; i < kIterations; ++i)
                {
                    // Each slot comes round again after six iterations, so an allocation lives
                    // through five others by this thread before it is checked and released.
                    Live& slot = live[i % kLive];
                    if (slot.p != nullptr)
                    {
                        for (size_t k = 0; k < slot.size; ++k)
                        {
                            // The fill is t + 1, a different value in each thread, so memory
                            // handed to two threads at once shows up as a foreign byte.
                            if (slot.p[k] != static_cast<unsigned char>(t + 1))
                            {
                                corrupted.fetch_add(1);
                                break;
                            }
                        }
                        linear.Deallocate(slot.p);
                    }
                    // A linear congruential step; unsigned arithmetic wraps by definition, so the
                    // overflow is intended.
                    pattern = pattern * 1103515245u + 12345u;
                    // The remainder is 0 to 699, which gives sizes from 16 to 715. The shift drops
                    // the low bits, which vary least in such a generator.
                    slot.size = 16 + (pattern >> 8) % 700;
                    slot.p = static_cast<unsigned char*>(linear.Allocate(slot.size, (pattern & 1) ? 16 : 64));
                    memset(slot.p, t + 1, slot.size);
                }
                // Every slot is filled by now, since 20000 iterations far exceed the six slots.
                for (Live& slot : live)
                    linear.Deallocate(slot.p);
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(corrupted.load(), 0);
    EXPECT_EQ(linear.GetAllocatedMemorySize(), 0u);
    // No log entry at all means that no valid release was rejected as an invalid pointer during
    // the races.
    EXPECT_EQ(log.Total(), 0);
    linear.FrameMaintenance(true);
    EXPECT_EQ(log.Total(), 0);
}

// ---------------------------------------------------------------- ForwardLinearAllocator

TEST(TempForwardLinearAllocator, PacksRequestsAndAddsBlocksAsNeeded)
{
    ForwardLinearAllocator linear(1024, kMemTest);
    char* a = static_cast<char*>(linear.allocate(100, 4));
    char* b = static_cast<char*>(linear.allocate(10, 4));
    char* c = static_cast<char*>(linear.allocate(16, 16));
    // 100 is already a multiple of 4, so b follows directly, with no header between the two.
    EXPECT_EQ(b, a + 100);
    EXPECT_EQ(c, a + 112); // 110 padded to 16
    EXPECT_EQ(linear.GetBlockCount(), 1u);

    // 128 bytes are used so far, which leaves 896 of 1024, too few for 1000.
    char* d = static_cast<char*>(linear.allocate(1000, 16)); // does not fit in the rest
    EXPECT_EQ(linear.GetBlockCount(), 2u);
    char* e = static_cast<char*>(linear.allocate(5000, 16)); // larger than a block
    EXPECT_EQ(linear.GetBlockCount(), 3u);
    // Written only after all the blocks exist: adding a block must not move or free the earlier
    // ones.
    memset(a, 1, 100);
    memset(d, 2, 1000);
    memset(e, 3, 5000);
    EXPECT_EQ(a[99], 1);
    EXPECT_EQ(d[999], 2);
}

TEST(TempForwardLinearAllocator, PurgeKeepsAndRewindsTheFirstBlockUnlessAllIsReleased)
{
    ForwardLinearAllocator linear(256, kMemTest);
    // Two requests of 200 bytes do not fit in 256, so each one takes a new block.
    void* first = linear.allocate(200, 16);
    linear.allocate(200, 16);
    linear.allocate(200, 16);
    EXPECT_EQ(linear.GetBlockCount(), 3u);
    linear.purge();
    EXPECT_EQ(linear.GetBlockCount(), 1u);
    // The same address shows that the kept block is the first one, used again from its start.
    EXPECT_EQ(linear.allocate(16, 16), first);
    linear.purge(true);
    EXPECT_EQ(linear.GetBlockCount(), 0u);
    linear.purge(true); // nothing left: harmless
    // Releasing every block leaves the allocator usable: the next request adds a block again.
    EXPECT_NE(linear.allocate(16, 16), nullptr);
}

TEST(TempForwardLinearAllocator, LargeAlignmentsFitInAFreshBlock)
{
    // The request fills a block exactly; the alignment pad must come on top.
    ForwardLinearAllocator linear(256, kMemTest);
    for (size_t align : {64, 256, 4096})
    {
        // Drops all blocks, so each alignment is tried on a newly added block; in the first round
        // there is nothing to drop.
        linear.purge(true);
        char* p = static_cast<char*>(linear.allocate(256, align));
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(IsAligned(p, align));
        memset(p, 0xEE, 256); // AddressSanitizer catches an overrun of the block
    }
}

// ---------------------------------------------------------------- poisoning

#if defined(ORRERY_ALLOCATOR_ASAN)
TEST(TempAllocatorPoisoning, ReleasedAndUnusedMemoryIsPoisoned)
{
    StackAllocator stack(4096, kMemTempOverflow, "TestStack");
    char* a = static_cast<char*>(stack.Allocate(64, 16));
    char* b = static_cast<char*>(stack.Allocate(64, 16));
    EXPECT_FALSE(ORRERY_ASAN_IS_POISONED(a));
    EXPECT_FALSE(ORRERY_ASAN_IS_POISONED(b + 63));
    // The 16 bytes beyond b's end step over room that a header might use, into the unused part of
    // the block.
    EXPECT_TRUE(ORRERY_ASAN_IS_POISONED(b + 64 + 16)); // never handed out
    stack.Deallocate(a);
    // a lies below the live b and cannot be reclaimed yet, but it must be poisoned at once so that
    // a late access is caught.
    EXPECT_TRUE(ORRERY_ASAN_IS_POISONED(a));
    stack.Deallocate(b);
    EXPECT_TRUE(ORRERY_ASAN_IS_POISONED(b));

    ThreadsafeLinearAllocator linear(kTestBlockSize, 1, "TestJobTemp");
    // Keeps the block from emptying, so p's poison has to come from its own release and not from
    // the recycling of the block.
    char* keep = static_cast<char*>(linear.Allocate(64, 16));
    char* p = static_cast<char*>(linear.Allocate(64, 16));
    EXPECT_FALSE(ORRERY_ASAN_IS_POISONED(p + 63));
    EXPECT_TRUE(ORRERY_ASAN_IS_POISONED(p + 200));
    linear.Deallocate(p);
    EXPECT_TRUE(ORRERY_ASAN_IS_POISONED(p));
    // Releasing p must poison only p's range and leave its live neighbour readable.
    EXPECT_FALSE(ORRERY_ASAN_IS_POISONED(keep));
    linear.Deallocate(keep);

    ForwardLinearAllocator forward(1024, kMemTest);
    char* f = static_cast<char*>(forward.allocate(100, 16));
    EXPECT_FALSE(ORRERY_ASAN_IS_POISONED(f + 99));
    // 100 bytes round up to 112 at 16-byte steps, so this offset lies past the request and any
    // padding.
    EXPECT_TRUE(ORRERY_ASAN_IS_POISONED(f + 112));
    // A plain purge keeps the first block, so f still points into memory the allocator owns, now
    // unused and therefore poisoned.
    forward.purge();
    EXPECT_TRUE(ORRERY_ASAN_IS_POISONED(f));
}
#endif
} // namespace temp_allocator_tests
