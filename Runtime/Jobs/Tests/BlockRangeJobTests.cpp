/*
 * Checks how a number of items is cut into block ranges and how those ranges are shared out among
 * jobs. Most tests compare the splitting arithmetic with small worked tables and need no threads.
 * The job-count test creates a queue per case because the result depends on the number of workers.
 * The last test joins the pieces: it splits an array, sums each range in its own job and adds the
 * partial sums in the combine step.
 */
#include "Runtime/Jobs/BlockRangeJob.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace blockrange_tests
{
// Runs the job-count rule against a worker queue of the given size.
class WorkerQueueScope
{
public:
    explicit WorkerQueueScope(int workers) { CreateJobQueue("Block Range Tests", "Worker Thread", workers); }
    // Runs at the end of each case, so the next one can create a queue of its own size and the
    // case with 0 workers finds none.
    ~WorkerQueueScope() { DestroyJobQueue(); }
};

// The smallest of three limits wins: 2 x workers + 2, 16, and the items divided by the minimum,
// rounded up. With 3 workers, 1000 items and a minimum of 10 these are 8, 16 and 100, so 8. With
// 10 workers the first is 22, so 16 applies.
TEST(BlockRangeJob, JobCountIsTwiceTheWorkersPlusTwoAtMost16AndNeverMoreThanTheItemsAsk)
{
    struct Case
    {
        int workers; // 0: no job queue
        size_t items;
        size_t minimum;
        int expected;
    };
    const Case cases[] = {
        {3, 1000, 10, 8},  // 2 x 3 + 2
        {10, 1000, 1, 16}, // capped
        {3, 5, 10, 1},     // ceil(5 / 10)
        {3, 25, 10, 3},    // ceil(25 / 10)
        {3, 0, 10, 0},     // nothing to do
        {3, 100, 0, 8},    // a minimum of 0 counts as 1
        {0, 1000, 1, 1},   // no workers
    };
    for (const Case& c : cases)
    {
        if (c.workers == 0)
        {
            ASSERT_FALSE(JobQueueCreated());
            EXPECT_EQ(c.expected, CalculateJobCountWithMinIndicesPerJob(c.items, c.minimum));
            continue;
        }
        WorkerQueueScope queue(c.workers);
        EXPECT_EQ(c.expected, CalculateJobCountWithMinIndicesPerJob(c.items, c.minimum))
            << c.workers << " workers, " << c.items << " items, minimum " << c.minimum;
    }
}

// The range size is items / jobs rounded up: 10 items in 3 jobs give size 4, hence 4, 4 and the
// remaining 2. No empty ranges are made, so 3 items in 8 jobs yield 3 ranges.
TEST(BlockRangeJob, ConfigureBlockRangesSplitsEvenlyWithTheRestInTheLastRange)
{
    struct Case
    {
        size_t items;
        size_t jobs;
        std::vector<size_t> sizes;
    };
    const Case cases[] = {
        {10, 3, {4, 4, 2}}, {3, 8, {1, 1, 1}}, // fewer items than jobs
        {7, 1, {7}},        {9, 0, {9}},       // no job count: one range
        {0, 4, {}},
    };
    for (const Case& c : cases)
    {
        BlockRange ranges[16] = {};
        size_t count = ConfigureBlockRanges(ranges, c.items, c.jobs);
        // Fatal on a mismatch, because the loop below indexes the expected sizes by count.
        ASSERT_EQ(c.sizes.size(), count) << c.items << " items in " << c.jobs << " jobs";
        size_t start = 0;
        for (size_t i = 0; i < count; ++i)
        {
            EXPECT_EQ(start, ranges[i].startIndex);
            EXPECT_EQ(c.sizes[i], ranges[i].rangeSize);
            EXPECT_EQ(count, ranges[i].rangesTotal);
            start += ranges[i].rangeSize;
        }
    }
}

// A job may hold ranges of several groups. With 4 items per job, the second group first fills the
// 2 places left in job 1, then opens job 2 with its other 3. Start indices begin at 0 again for
// each group, and rangesTotal counts the ranges of that group only.
TEST(BlockRangeJob, WorkloadFillsEachJobBeforeOpeningTheNext)
{
    BlockRange ranges[8] = {};
    size_t groups[8] = {};
    BlockRangeBalancedWorkload workload(4);

    BlockRangeSpan a = AddGroupToWorkload(workload, 6, ranges, groups); // job 0: 4, job 1: 2
    EXPECT_EQ(0u, a.firstRange);
    EXPECT_EQ(2u, a.rangeCount);
    BlockRangeSpan b = AddGroupToWorkload(workload, 5, ranges, groups); // job 1: 2 more, job 2: 3
    EXPECT_EQ(2u, b.firstRange);
    EXPECT_EQ(2u, b.rangeCount);

    struct Expected
    {
        size_t start;
        size_t size;
        size_t group;
        size_t total;
    };
    const Expected expected[] = {{0, 4, 0, 2}, {4, 2, 0, 2}, {0, 2, 1, 2}, {2, 3, 1, 2}};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(expected[i].start, ranges[i].startIndex) << "range " << i;
        EXPECT_EQ(expected[i].size, ranges[i].rangeSize) << "range " << i;
        EXPECT_EQ(expected[i].group, groups[i]) << "range " << i;
        EXPECT_EQ(expected[i].total, ranges[i].rangesTotal) << "range " << i;
    }
    ASSERT_EQ(3u, workload.GetJobCount());
    EXPECT_EQ(0u, workload.jobs[0].firstRange);
    EXPECT_EQ(1u, workload.jobs[0].rangeCount);
    EXPECT_EQ(1u, workload.jobs[1].firstRange);
    EXPECT_EQ(2u, workload.jobs[1].rangeCount);
    EXPECT_EQ(3u, workload.jobs[2].firstRange);
    EXPECT_EQ(1u, workload.jobs[2].rangeCount);
    EXPECT_EQ(2u, workload.groupsAdded);
}

// All jobs but the last take 2 items, so the last gets its own 2 plus the 5 left over, 7 in all.
// No range beyond kMaxJobs is written, which is why the arrays have just that size.
TEST(BlockRangeJob, WorkloadPutsWhatIsLeftIntoTheLastJob)
{
    const size_t kItems = BlockRangeBalancedWorkload::kMaxJobs * 2 + 5;
    std::vector<BlockRange> ranges(BlockRangeBalancedWorkload::kMaxJobs);
    std::vector<size_t> groups(ranges.size());
    BlockRangeBalancedWorkload workload(2);
    BlockRangeSpan span = AddGroupToWorkload(workload, kItems, ranges.data(), groups.data());
    ASSERT_EQ(static_cast<size_t>(BlockRangeBalancedWorkload::kMaxJobs), span.rangeCount);
    EXPECT_EQ(7u, ranges[span.rangeCount - 1].rangeSize);
    EXPECT_EQ(kItems, BlockRangeInternal::GetSizeFromLastBlockRange(ranges.data(), span.rangeCount));
}

TEST(BlockRangeJob, LastRangeHelpers)
{
    BlockRange ranges[3] = {{0, 4, 3}, {4, 2, 3}, {6, 0, 3}};
    EXPECT_EQ(6u, BlockRangeInternal::GetSizeFromLastBlockRange(ranges, 3));
    BlockRange empty[2] = {{0, 0, 2}, {0, 0, 2}};
    EXPECT_EQ(0u, BlockRangeInternal::GetSizeFromLastBlockRange(empty, 2));

    // From the back of the last non-empty range, never below the lowest range.
    EXPECT_EQ(5, BlockRangeInternal::PopLastNodeIndex(ranges, 3, 1));
    // Each pop shrinks the range it takes from. Range 1 covers 4 and 5, so two pops empty it and
    // the third gives -1, as range 0 lies below the lowest allowed. Allowing range 0 then yields
    // its last index, 3.
    EXPECT_EQ(4, BlockRangeInternal::PopLastNodeIndex(ranges, 3, 1));
    EXPECT_EQ(-1, BlockRangeInternal::PopLastNodeIndex(ranges, 3, 1));
    EXPECT_EQ(3, BlockRangeInternal::PopLastNodeIndex(ranges, 3, 0));
    EXPECT_EQ(3u, ranges[0].rangeSize);
    EXPECT_EQ(-1, BlockRangeInternal::PopLastNodeIndex(ranges, 3, 5));
}

// Each job writes only its own slot in partial, so the jobs need no lock; total and combines are
// left to the combine step.
struct SumContext
{
    const std::vector<uint32_t>* values;
    BlockRange ranges[kMaxBlockRangeJobs];
    uint64_t partial[kMaxBlockRangeJobs];
    size_t rangeCount;
    uint64_t total;
    int combines;
};

void SumRange(void* userData, unsigned job)
{
    SumContext* context = static_cast<SumContext*>(userData);
    const BlockRange& range = context->ranges[job];
    uint64_t sum = 0;
    for (size_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
        sum += (*context->values)[i];
    context->partial[job] = sum;
}

void CombineSums(void* userData)
{
    SumContext* context = static_cast<SumContext*>(userData);
    context->total = 0;
    for (size_t i = 0; i < context->rangeCount; ++i)
        context->total += context->partial[i];
    ++context->combines;
}

TEST(BlockRangeJob, ParallelForOverRangesWithCombineMatchesTheSequentialResult)
{
    WorkerQueueScope queue(3);
    const size_t kSizes[] = {1, 17, 1000, 100003};
    for (size_t size : kSizes)
    {
        std::vector<uint32_t> values(size);
        std::iota(values.begin(), values.end(), 1u);
        SumContext context = {};
        context.values = &values;
        context.rangeCount = ConfigureBlockRangesWithMinIndicesPerJob(context.ranges, size, 64);
        JobFence fence;
        ScheduleJobForEachInternal(fence, SumRange, &context, static_cast<int>(context.rangeCount), CombineSums);
        // Needed before the checks and before the iteration ends: the jobs use context and values,
        // which live on this stack frame.
        CompleteFenceInternal(fence);
        // The values are 1 to size, so 17 items add up to 17 * 18 / 2 = 153. For 100003 items the
        // sum is 5000350006, which needs the 64-bit type.
        EXPECT_EQ(uint64_t(size) * (size + 1) / 2, context.total) << size << " items";
        EXPECT_EQ(1, context.combines);
    }
}
} // namespace blockrange_tests
