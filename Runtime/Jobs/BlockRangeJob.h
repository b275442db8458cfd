#pragma once
// Splitting an index range into jobs for a parallel for:
//
//   BlockRange ranges[kMaxBlockRangeJobs];
//   size_t jobCount = ConfigureBlockRangesWithMinIndicesPerJob(ranges, itemCount, 64);
//   ScheduleJobForEachInternal(fence, ProcessRange, &context, (int)jobCount, Combine);
//
//   static void ProcessRange(void* userData, unsigned job)
//   {
//       const BlockRange& range = static_cast<Context*>(userData)->ranges[job];
//       for (size_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i) ...
//   }
//
// Several groups of items can share a fixed number of jobs instead, each job
// taking itemsPerJob items from one or more groups:
//
//   BlockRangeBalancedWorkload workload(itemsPerJob);
//   BlockRangeSpan a = AddGroupToWorkload(workload, countA, ranges, groupIndices);
//   BlockRangeSpan b = AddGroupToWorkload(workload, countB, ranges, groupIndices);
//   // job j handles ranges workload.jobs[j].firstRange .. + rangeCount - 1
#include <cstddef>
#include <cstdint>

enum
{
    kMaxBlockRangeJobs = 16
};

struct BlockRange
{
    size_t startIndex;
    size_t rangeSize;
    size_t rangesTotal;
};

struct BlockRangeSpan
{
    size_t firstRange;
    size_t rangeCount;
};

struct BlockRangeBalancedWorkload
{
    enum
    {
        kMaxJobs = kMaxBlockRangeJobs
    };

    // itemsPerJob below 1 counts as 1.
    explicit BlockRangeBalancedWorkload(size_t itemsPerJob);

    // Jobs that hold at least one range.
    size_t GetJobCount() const { return jobs[currentJob].rangeCount > 0 ? currentJob + 1 : currentJob; }

    size_t currentJob;
    size_t itemsInCurrentJob;
    BlockRangeSpan jobs[kMaxJobs];
    size_t groupsAdded;
    size_t itemsPerJob;
};

// 1 without workers; otherwise min(2 x workers + 2, ceil(itemCount / minimum)), at most 16.
int CalculateJobCountWithMinIndicesPerJob(size_t itemCount, size_t minIndicesPerJob);
// Writes ceil(itemCount / ceil(itemCount / jobCount)) ranges (at most jobCount)
// and returns their number; every range records that number.
size_t ConfigureBlockRanges(BlockRange* ranges, size_t itemCount, size_t jobCount);
// ranges must hold kMaxBlockRangeJobs entries.
size_t ConfigureBlockRangesWithMinIndicesPerJob(BlockRange* ranges, size_t itemCount, size_t minIndicesPerJob);
// Appends one group's items as ranges (each recording the range count added)
// and their group number in groupIndices; the arrays need room for one range
// per job the group touches. Once the jobs are used up, the last one takes the rest.
BlockRangeSpan AddGroupToWorkload(BlockRangeBalancedWorkload& workload, size_t itemCount, BlockRange* ranges,
                                  size_t* groupIndices);

namespace BlockRangeInternal
{
// The end index of the last non-empty range, 0 when all are empty.
size_t GetSizeFromLastBlockRange(const BlockRange* ranges, size_t rangeCount);
// Takes the last item of the last non-empty range among lowestRange ..
// rangeCount - 1 and returns its index, or -1 when they are all empty. The
// ranges are not shared: one thread calls this.
intptr_t PopLastNodeIndex(BlockRange* ranges, size_t rangeCount, size_t lowestRange);
} // namespace BlockRangeInternal
