/*
 * Cuts item counts into index ranges that parallel jobs can work through, either evenly for one
 * set of items or by filling a fixed set of jobs from several groups in turn. The even path
 * derives a job count from the worker count and then writes the ranges. The balanced path keeps
 * its fill position in the workload, so each call goes on where the previous one stopped. Nothing
 * here locks; the arrays belong to the caller.
 */
#include "Runtime/Jobs/BlockRangeJob.h"

#include "Runtime/Jobs/JobQueue.h"

#include <algorithm>

BlockRangeBalancedWorkload::BlockRangeBalancedWorkload(size_t items)
    : currentJob(0), itemsInCurrentJob(0), jobs(), groupsAdded(0), itemsPerJob(std::max<size_t>(items, 1))
{
}

int CalculateJobCountWithMinIndicesPerJob(size_t itemCount, size_t minIndicesPerJob)
{
    JobQueue* queue = GetJobQueue();
    if (queue == nullptr)
        return 1;
    size_t minimum = std::max<size_t>(minIndicesPerJob, 1);
    // Rounds up without adding to itemCount, so huge counts cannot wrap: 130 items at a minimum of
    // 64 give 2 + 1 = 3.
    size_t wanted = itemCount / minimum + (itemCount % minimum != 0 ? 1 : 0);
    size_t limit = 2 * static_cast<size_t>(queue->GetWorkerCount()) + 2;
    return static_cast<int>(std::min({limit, wanted, static_cast<size_t>(kMaxBlockRangeJobs)}));
}

size_t ConfigureBlockRanges(BlockRange* ranges, size_t itemCount, size_t jobCount)
{
    if (itemCount == 0)
        return 0;
    jobCount = std::max<size_t>(jobCount, 1);
    size_t perJob = (itemCount + jobCount - 1) / jobCount;
    // Rounding perJob up can leave fewer ranges than jobs, but none empty: 10 items for 6 jobs
    // give 2 per range and 5 ranges.
    size_t count = (itemCount + perJob - 1) / perJob;
    for (size_t i = 0; i < count; ++i)
    {
        ranges[i].startIndex = i * perJob;
        ranges[i].rangeSize = std::min(perJob, itemCount - i * perJob);
        ranges[i].rangesTotal = count;
    }
    return count;
}

size_t ConfigureBlockRangesWithMinIndicesPerJob(BlockRange* ranges, size_t itemCount, size_t minIndicesPerJob)
{
    return ConfigureBlockRanges(
        ranges, itemCount, static_cast<size_t>(CalculateJobCountWithMinIndicesPerJob(itemCount, minIndicesPerJob)));
}

BlockRangeSpan AddGroupToWorkload(BlockRangeBalancedWorkload& workload, size_t itemCount, BlockRange* ranges,
                                  size_t* groupIndices)
{
    BlockRangeSpan span;
    // Ranges of all groups lie back to back, so the current job's end is the next free slot.
    span.firstRange = workload.jobs[workload.currentJob].firstRange + workload.jobs[workload.currentJob].rangeCount;
    span.rangeCount = 0;
    size_t offset = 0;
    while (offset < itemCount)
    {
        bool lastJob = workload.currentJob + 1 >= BlockRangeBalancedWorkload::kMaxJobs;
        // A full job is closed only when more items arrive, so no empty job is opened. With 10
        // items per job, groups of 6 and 9 become 6 and 4 in job 0, then 5 in job 1.
        if (workload.itemsInCurrentJob >= workload.itemsPerJob && !lastJob)
        {
            ++workload.currentJob;
            workload.jobs[workload.currentJob].firstRange = span.firstRange + span.rangeCount;
            workload.jobs[workload.currentJob].rangeCount = 0;
            workload.itemsInCurrentJob = 0;
            lastJob = workload.currentJob + 1 >= BlockRangeBalancedWorkload::kMaxJobs;
        }
        // The last job may already hold more than itemsPerJob, where the subtraction would wrap.
        size_t room = lastJob ? itemCount - offset : workload.itemsPerJob - workload.itemsInCurrentJob;
        size_t take = std::min(room, itemCount - offset);
        size_t index = span.firstRange + span.rangeCount;
        // Starts count from 0 within each group; groupIndices tells which group is meant.
        ranges[index].startIndex = offset;
        ranges[index].rangeSize = take;
        groupIndices[index] = workload.groupsAdded;
        ++workload.jobs[workload.currentJob].rangeCount;
        ++span.rangeCount;
        workload.itemsInCurrentJob += take;
        offset += take;
    }
    for (size_t i = 0; i < span.rangeCount; ++i)
        ranges[span.firstRange + i].rangesTotal = span.rangeCount;
    ++workload.groupsAdded;
    return span;
}

namespace BlockRangeInternal
{
size_t GetSizeFromLastBlockRange(const BlockRange* ranges, size_t rangeCount)
{
    for (size_t i = rangeCount; i-- > 0;)
    {
        if (ranges[i].rangeSize != 0)
            return ranges[i].startIndex + ranges[i].rangeSize;
    }
    return 0;
}

intptr_t PopLastNodeIndex(BlockRange* ranges, size_t rangeCount, size_t lowestRange)
{
    for (size_t i = rangeCount; i-- > lowestRange;)
    {
        if (ranges[i].rangeSize != 0)
        {
            // Shrinking first makes start plus size the removed item's index: start 8, size 4
            // gives 11.
            --ranges[i].rangeSize;
            return static_cast<intptr_t>(ranges[i].startIndex + ranges[i].rangeSize);
        }
    }
    return -1;
}
} // namespace BlockRangeInternal
