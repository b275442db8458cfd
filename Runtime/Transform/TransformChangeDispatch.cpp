/*
 * Tracks which transforms changed, for up to 64 registered systems that each own one bit in 64-bit
 * masks. Writers mark slots and the hierarchy's combined mask, then queue the hierarchy here; a
 * query splits the queue into ranges, lets jobs walk the slots, clears the queried bits and hands
 * them in batches to a callback. The main thread waits for the jobs and closes the gaps they left
 * in the queue before it returns. A hierarchy stores its own queue position, -1 when it is not
 * queued, so queueing it twice has no effect and removal needs no search. The registry also maps
 * component types to permanent interests, from which a slot's interest bits can be rebuilt.
 */
#include "Runtime/Transform/TransformChangeDispatch.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Type.h"
#include "Runtime/Jobs/BlockRangeJob.h"
#include "Runtime/Jobs/JobBatchDispatcher.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Allocator/BatchAllocator.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <new>

namespace TransformChangeDispatchJobs
{
// What every job of one query reads; written by the main thread before the jobs start.
struct SharedJobData
{
    uint64_t systemMask;
    // Points into the dispatch's queue storage, so the queue must not grow while jobs run. A job
    // rewrites entries only inside its own range.
    TransformHierarchy** queue;
    void* userData;
    TransformChangeDispatch::BatchFunction* batchFunction;
    TransformChangeDispatch::CompletionFunction* completion;
    unsigned jobCount;
    // A mask with at most one bit, or 0 when no such system is set. It is a copy, so the jobs need
    // not read the dispatch itself.
    uint64_t hasChangedSystem;
    const profiling::Marker* marker;
    // Each job writes only its own range: how many hierarchies it kept at the range's start.
    BlockRange ranges[kMaxBlockRangeJobs];
};

// The transforms in a hierarchy, bounded by its capacity so that damaged storage cannot send a
// walk outside the block.
inline uint32_t CountTransforms(const TransformHierarchy& hierarchy)
{
    // A count of 5 with capacity 8 gives 5; a damaged count of 1000 gives 8. Capacity is tested
    // first so that slot 0 is not read when there is no storage.
    return hierarchy.capacity != 0 ? std::min(hierarchy.deepChildCount[0], hierarchy.capacity) : 0;
}

// Carries the shared data and the job's own number through the single pointer that a job receives.
// It must stay alive until the job's fence completes.
struct JobRecord
{
    SharedJobData* shared;
    unsigned jobIndex;
};

// Collects and clears the changes of one range of queued hierarchies. The hierarchies that
// still hold changes for other systems move to the start of the range.
void CollectChangesOfRange(void* userData)
{
    const JobRecord& record = *static_cast<const JobRecord*>(userData);
    SharedJobData& shared = *record.shared;
    BlockRange& range = shared.ranges[record.jobIndex];
    const uint64_t mask = shared.systemMask;

    // These buffers are on the job's own stack, so filling a batch needs no locking. A batch is
    // not flushed between hierarchies and may mix slots of several.
    TransformAccessReadOnly accesses[TransformChangeDispatch::kMaxBatchEntries];
    uint64_t changedMasks[TransformChangeDispatch::kMaxBatchEntries];
    unsigned batched = 0;

    // It never exceeds the number of hierarchies already visited, so writing a kept one back to
    // the start of the range cannot overwrite an entry that is still to be read.
    size_t kept = 0;
    const size_t end = range.startIndex + range.rangeSize;
    for (size_t q = range.startIndex; q < end; ++q)
    {
        TransformHierarchy& hierarchy = *shared.queue[q];
        // The has-changed system's bit is left out, so it neither starts a walk by itself nor
        // keeps a hierarchy in the queue.
        uint64_t remaining = hierarchy.combinedSystemChanged & ~shared.hasChangedSystem;
        if ((remaining & mask) != 0)
        {
            const uint32_t count = CountTransforms(hierarchy);
            const uint32_t capacity = hierarchy.capacity;
            // Locals: the stores to the masks could otherwise alias the array pointers, and
            // reloading them would lengthen the chain of dependent loads along the thread.
            uint64_t* const changed = hierarchy.systemChanged;
            // This pointer and the one to the masks are held across the calls to the batch
            // function, so that function must not relink or reallocate the hierarchy.
            const int32_t* const next = hierarchy.nextIndices;
            int32_t slot = 0;
            // There are two bounds: the count stops a thread that loops back on itself, and the
            // capacity test stops a bad index. A negative slot is caught as well, since -1 becomes
            // 4294967295 when unsigned.
            for (uint32_t k = 0; k < count && static_cast<uint32_t>(slot) < capacity; ++k)
            {
                const uint64_t bits = changed[slot] & mask;
                if (bits != 0)
                {
                    // Other systems' bits stay for their own queries: with slot bits 0110 and mask
                    // 0010, 0010 is reported and 0100 remains.
                    changed[slot] &= ~bits;
                    accesses[batched] = TransformAccessReadOnly(&hierarchy, static_cast<uint32_t>(slot));
                    changedMasks[batched] = bits;
                    if (++batched == TransformChangeDispatch::kMaxBatchEntries)
                    {
                        shared.batchFunction(shared.userData, record.jobIndex, accesses, changedMasks, batched);
                        batched = 0;
                    }
                }
                slot = next[slot];
            }
            // The walk has cleared the queried bits from the slots, so the combined mask can drop
            // them too, even if no slot held one.
            remaining &= ~mask;
            hierarchy.combinedSystemChanged = remaining;
        }

        if (remaining != 0)
        {
            // -2 until the main thread compacts the queue and gives it its new position.
            hierarchy.changeDispatchIndex = -2;
            shared.queue[range.startIndex + kept] = &hierarchy;
            ++kept;
        }
        else
        {
            // The hierarchy holds nothing more to collect, and -1 lets the next change queue it
            // again.
            hierarchy.changeDispatchIndex = -1;
        }
    }
    // Delivers the last, partly filled batch. An empty batch is never delivered, which CountBatch
    // relies on.
    if (batched != 0)
        shared.batchFunction(shared.userData, record.jobIndex, accesses, changedMasks, batched);
    // From here on the size means the number of hierarchies kept, which is what the main thread
    // needs to close the gaps.
    range.rangeSize = kept;
}

// Output of the engine's own collectors: each batch reserves its room with one atomic add.
struct CollectedChanges
{
    TransformAccessReadOnly* accesses;
    uint64_t* masks; // null when the caller does not want them
    size_t capacity;
    // Includes entries that found no room, so a value above the capacity reveals an overflow.
    std::atomic<size_t> count;
};

// Jobs reserve their room in whatever order they arrive, so the order of the output can differ
// between runs.
void CopyBatchToOutput(void* userData, unsigned, const TransformAccessReadOnly* accesses, const uint64_t* changedMasks,
                       unsigned count)
{
    CollectedChanges& out = *static_cast<CollectedChanges*>(userData);
    // Relaxed: the add only hands out disjoint ranges; the main thread reads the results after
    // waiting for the jobs' fences, which order these writes before its reads.
    const size_t at = out.count.fetch_add(count, std::memory_order_relaxed);
    // The count has already grown by the whole batch, even if nothing is stored. With capacity
    // 100, a batch of 16 reserved at 90 stores 10 entries and leaves the count at 106. This test
    // also keeps the subtraction below from wrapping.
    if (at >= out.capacity)
        return;
    const size_t room = std::min<size_t>(count, out.capacity - at);
    std::copy(accesses, accesses + room, out.accesses + at);
    if (out.masks != nullptr)
        std::copy(changedMasks, changedMasks + room, out.masks + at);
}

// Counts batches, not transforms. That is enough to tell whether anything changed, because each
// batch holds at least one entry.
void CountBatch(void* userData, unsigned, const TransformAccessReadOnly*, const uint64_t*, unsigned)
{
    // Relaxed: only the total matters, read by the main thread after the fences.
    static_cast<std::atomic<unsigned>*>(userData)->fetch_add(1, std::memory_order_relaxed);
}

// The collectors size their output by the queued hierarchies; more entries than that mean the
// combined masks no longer cover the slots' bits.
size_t ClampCollectedCount(const CollectedChanges& out)
{
    const size_t count = out.count.load(std::memory_order_relaxed); // after the fences: see CopyBatchToOutput
    if (count > out.capacity)
    {
        ErrorStringMsg("TransformChangeDispatch: %zu changed transforms reported but only %zu expected; the rest "
                       "are dropped",
                       count, out.capacity);
        return out.capacity;
    }
    return count;
}

RegisterRuntimeInitializeAndCleanup s_TransformChangeDispatchRegistration(TransformChangeDispatch::InitializeClass,
                                                                          TransformChangeDispatch::CleanupClass,
                                                                          kRuntimeInitializeOrderTransformDispatch);
} // namespace TransformChangeDispatchJobs

TransformChangeDispatch* TransformChangeDispatch::gTransformChangeDispatch = nullptr;

// The interest masks are value-initialised to zero, which matters because RegisterSystem only ORs
// bits into them.
TransformChangeDispatch::TransformChangeDispatch()
    : m_PendingSystems(0), m_Queue(kMemDynamicArray), m_InterestKindMasks(), m_RegisteredSystems(0),
      m_PermanentSystems(0), m_PermanentInterestsByType(kMemHashMap), m_HasChangedSystem(0)
{
}

TransformChangeDispatch::~TransformChangeDispatch()
{
    // Hierarchies outlive the dispatch in some shut-down orders; they must not keep a position
    // in a queue that is gone.
    for (size_t i = 0; i < m_Queue.size(); ++i)
        m_Queue[i]->changeDispatchIndex = -1;
    // Another dispatch may have been installed as the interface in the meantime; it must not be
    // withdrawn with this one.
    if (&GetTransformChangeDispatchInterface() == this)
        SetTransformChangeDispatchInterface(nullptr);
}

void TransformChangeDispatch::InitializeClass(void*)
{
    // A second call keeps the existing instance along with its registered systems and queue.
    if (gTransformChangeDispatch != nullptr)
        return;
    gTransformChangeDispatch = ORRERY_NEW(TransformChangeDispatch, kMemDefault)();
    SetTransformChangeDispatchInterface(gTransformChangeDispatch);
}

void TransformChangeDispatch::CleanupClass(void*)
{
    ORRERY_DELETE(gTransformChangeDispatch, kMemDefault);
}

// Logs an error under the caller's name when it returns false. The range is tested before the
// shift because shifting a 64-bit value by 64 or more is undefined.
bool TransformChangeDispatch::IsValidHandle(TransformChangeSystemHandle handle, const char* caller) const
{
    if (handle < kMaxSystems && (m_RegisteredSystems & (uint64_t(1) << handle)) != 0)
        return true;
    ErrorStringMsg("TransformChangeDispatch::%s: %d is not a registered system handle", caller,
                   static_cast<int>(handle));
    return false;
}

// Takes the lowest free bit, so the handle of an unregistered system is given out again. The masks
// that hierarchies copied earlier are not updated here; RefreshInterestCopies does that.
TransformChangeSystemHandle TransformChangeDispatch::RegisterSystem(const char* name, uint32_t interestKinds)
{
    const uint64_t free = ~m_RegisteredSystems;
    if (free == 0)
    {
        ErrorStringMsg("Only up to %d systems are supported in TransformChangeDispatch", kMaxSystems);
        return kInvalidTransformChangeSystemHandle;
    }
    // With systems 0, 1 and 3 registered the mask is 1011, the lowest set bit of its complement is
    // bit 2, and the new handle is 2.
    const TransformChangeSystemHandle handle = static_cast<TransformChangeSystemHandle>(std::countr_zero(free));
    const uint64_t bit = uint64_t(1) << handle;
    m_SystemNames[handle] = name != nullptr ? name : "";
    m_RegisteredSystems |= bit;
    for (int kind = 0; kind < kInterestKindCount; ++kind)
    {
        // Each set bit of interestKinds selects one kind: 101 with handle 2 puts system bit 100
        // into the masks of kinds 0 and 2.
        if ((interestKinds & (1u << kind)) != 0)
            m_InterestKindMasks[kind] |= bit;
    }
    return handle;
}

TransformChangeSystemHandle TransformChangeDispatch::RegisterPermanentInterestSystem(const char* name,
                                                                                     const Orrery::Type& type,
                                                                                     uint32_t interestKinds)
{
    // The type is checked before the system is registered, so a refused type does not use up a
    // handle.
    if (!TransformChangeDispatchInternal::CanTakePermanentInterest(type, "TransformChangeDispatch"))
        return kInvalidTransformChangeSystemHandle;
    const TransformChangeSystemHandle handle = RegisterSystem(name, interestKinds);
    if (handle == kInvalidTransformChangeSystemHandle)
        return handle;
    const uint64_t bit = uint64_t(1) << handle;
    m_PermanentSystems |= bit;
    // Changes only the table by type. Slots get the bit when AddPermanentInterests or
    // RecalculatePermanentInterests runs for them.
    TransformChangeDispatchInternal::AddPermanentInterest(m_PermanentInterestsByType, type, bit);
    return handle;
}

// The caller's handle is taken by reference and invalidated, so unregistering through the same
// variable again does nothing.
void TransformChangeDispatch::UnregisterSystem(TransformChangeSystemHandle& handle)
{
    if (handle == kInvalidTransformChangeSystemHandle)
        return;
    const TransformChangeSystemHandle freed = handle;
    // Done before the range check, so that a bad handle is also reset and reported only once.
    handle = kInvalidTransformChangeSystemHandle;
    if (freed >= kMaxSystems)
    {
        ErrorStringMsg("TransformChangeDispatch::UnregisterSystem: %d is not a system handle", static_cast<int>(freed));
        return;
    }
    const uint64_t bit = uint64_t(1) << freed;
    m_SystemNames[freed].clear();
    m_RegisteredSystems &= ~bit;
    if ((m_PermanentSystems & bit) != 0)
    {
        // The bit must leave the table by type, or slots recalculated later would still receive it
        // and pass it on to the next system given this handle.
        TransformChangeDispatchInternal::RemovePermanentInterest(m_PermanentInterestsByType, bit);
        m_PermanentSystems &= ~bit;
    }
    for (int kind = 0; kind < kInterestKindCount; ++kind)
        m_InterestKindMasks[kind] &= ~bit;
    // A later system given the same bit must be able to queue hierarchies.
    if (m_HasChangedSystem == bit)
        m_HasChangedSystem = 0;
}

// The invalid handle switches the feature off, while an unregistered one is reported and leaves
// the current setting alone. Changes that concern only this system do not queue a hierarchy.
void TransformChangeDispatch::SetHasChangedSystem(TransformChangeSystemHandle handle)
{
    if (handle == kInvalidTransformChangeSystemHandle)
    {
        m_HasChangedSystem = 0;
        return;
    }
    if (!IsValidHandle(handle, "SetHasChangedSystem"))
        return;
    m_HasChangedSystem = uint64_t(1) << handle;
}

// Unites the masks of the requested kinds: with 011 for one kind and 110 for another, asking for
// both gives 111. No kinds give 0.
uint64_t TransformChangeDispatch::GetChangeMaskForInterest(uint32_t interestKinds) const
{
    uint64_t mask = 0;
    for (int kind = 0; kind < kInterestKindCount; ++kind)
    {
        if ((interestKinds & (1u << kind)) != 0)
            mask |= m_InterestKindMasks[kind];
    }
    return mask;
}

const core::string& TransformChangeDispatch::GetSystemName(TransformChangeSystemHandle handle) const
{
    // The function returns a reference, so an out-of-range handle needs a string that outlives the
    // call.
    static const core::string s_NoName;
    return handle < kMaxSystems ? m_SystemNames[handle] : s_NoName;
}

// The writers take the systems to mark from these copies (see PositionSystems, RotationSystems and
// ScaleSystems), so they need not ask the dispatch on every change.
void TransformChangeDispatch::RefreshInterestCopies(TransformHierarchy& hierarchy) const
{
    hierarchy.systemInterestedPosition = GetChangeMaskForInterest(kInterestPosition);
    hierarchy.systemInterestedRotation = GetChangeMaskForInterest(kInterestRotation);
    hierarchy.systemInterestedScale = GetChangeMaskForInterest(kInterestScale);
}

void TransformChangeDispatch::SetSystemInterested(TransformAccess access, TransformChangeSystemHandle handle,
                                                  bool interested)
{
    if (!TransformChangeDispatchInternal::IsValidAccess(access, "TransformChangeDispatch::SetSystemInterested") ||
        !IsValidHandle(handle, "SetSystemInterested"))
        return;
    TransformHierarchy& hierarchy = *access.hierarchy;
    // The system may have registered after the hierarchy last took its copies. Without the
    // refresh, writers would mark with masks that lack its bit.
    RefreshInterestCopies(hierarchy);
    const uint64_t bit = uint64_t(1) << handle;
    if (interested)
    {
        hierarchy.systemInterested[access.index] |= bit;
    }
    else
    {
        hierarchy.systemInterested[access.index] &= ~bit;
        // A change still waiting must not be reported to a system that has lost interest. The
        // combined mask may keep the bit, which costs at most one walk that finds nothing.
        hierarchy.systemChanged[access.index] &= ~bit;
    }
}

// Unlike the setter, this does not report an unknown handle; it returns false for one beyond the
// range.
bool TransformChangeDispatch::GetSystemInterested(TransformAccessReadOnly access,
                                                  TransformChangeSystemHandle handle) const
{
    if (!TransformChangeDispatchInternal::IsValidAccess(access, "TransformChangeDispatch::GetSystemInterested") ||
        handle >= kMaxSystems)
        return false;
    return (access.hierarchy->systemInterested[access.index] & (uint64_t(1) << handle)) != 0;
}

// Only adds bits, and a type without an entry in the table changes nothing.
void TransformChangeDispatch::AddPermanentInterests(TransformAccess access, const Orrery::Type& type)
{
    if (!TransformChangeDispatchInternal::IsValidAccess(access, "TransformChangeDispatch::AddPermanentInterests"))
        return;
    auto it = m_PermanentInterestsByType.find(type.GetRuntimeTypeIndex());
    if (it != m_PermanentInterestsByType.end())
        access.hierarchy->systemInterested[access.index] |= it->second;
}

void TransformChangeDispatch::RemovePermanentInterests(TransformAccess access, const Orrery::Type& type)
{
    // The type's bits cannot simply be cleared, because another component of the same object may
    // ask for the same system. They are rebuilt from the components still present, so the removed
    // one must already be gone from the object.
    if (m_PermanentInterestsByType.find(type.GetRuntimeTypeIndex()) != m_PermanentInterestsByType.end())
        RecalculatePermanentInterests(access);
}

void TransformChangeDispatch::RecalculatePermanentInterests(TransformAccess access)
{
    if (!TransformChangeDispatchInternal::IsValidAccess(access,
                                                        "TransformChangeDispatch::RecalculatePermanentInterests"))
        return;
    TransformHierarchy& hierarchy = *access.hierarchy;
    // Interests set by hand are kept and only the permanent ones are rebuilt. With interests 1101,
    // permanent systems 1100 and remaining types that ask for 0100, the result is 0101.
    const uint64_t interest = TransformChangeDispatchInternal::CollectPermanentInterests(
        m_PermanentInterestsByType, hierarchy.mainThreadOnlyTransformPointers[access.index],
        hierarchy.systemInterested[access.index] & ~m_PermanentSystems);
    hierarchy.systemInterested[access.index] = interest;
    // Drops waiting changes of the systems that just lost their interest; in the same example a
    // pending 1000 disappears.
    hierarchy.systemChanged[access.index] &= interest;
}

void TransformChangeDispatch::QueueTransformChangeIfHasChanged(TransformHierarchy& hierarchy)
{
    // Must come before the early returns: a hierarchy already queued for one system may now hold
    // changes for another, and queries give up at once when their systems are not pending here.
    m_PendingSystems |= hierarchy.combinedSystemChanged;
    if (hierarchy.changeDispatchIndex != -1)
        return;
    // Also covers a combined mask of 0, so a hierarchy without changes never enters the queue.
    if ((hierarchy.combinedSystemChanged & ~m_HasChangedSystem) == 0)
        return;
    hierarchy.changeDispatchIndex = static_cast<int32_t>(m_Queue.size());
    m_Queue.push_back(&hierarchy);
}

void TransformChangeDispatch::QueueTransformChangeIfHasChanged(TransformAccess access)
{
    if (access.hierarchy != nullptr)
        QueueTransformChangeIfHasChanged(*access.hierarchy);
}

// The queue holds plain pointers, so a hierarchy must be taken out before its memory is released.
// The last entry fills the hole, which makes removal cheap but does not keep the order.
void TransformChangeDispatch::RemoveFromQueue(TransformHierarchy& hierarchy)
{
    int32_t index = hierarchy.changeDispatchIndex;
    if (index == -1)
        return;
    hierarchy.changeDispatchIndex = -1;
    // The stored position is used only if the queue really holds this hierarchy there. Anything
    // else, including the -2 that jobs set, leads to the search.
    if (index < 0 || static_cast<size_t>(index) >= m_Queue.size() || m_Queue[index] != &hierarchy)
    {
        // A stale position must not take another hierarchy's place.
        TransformHierarchy** found = std::find(m_Queue.begin(), m_Queue.end(), &hierarchy);
        if (found == m_Queue.end())
        {
            ErrorStringMsg("TransformChangeDispatch: a hierarchy claims queue position %d but is not queued",
                           static_cast<int>(index));
            return;
        }
        ErrorStringMsg("TransformChangeDispatch: a hierarchy's queue position %d is stale; it is at %d",
                       static_cast<int>(index), static_cast<int>(found - m_Queue.begin()));
        index = static_cast<int32_t>(found - m_Queue.begin());
    }
    TransformHierarchy* last = m_Queue.back();
    // Removing B from A, B, C, D gives A, D, C, and D's position becomes 1. When the hierarchy is
    // itself the last entry, the test below keeps its -1 from being overwritten.
    m_Queue[index] = last;
    if (last != &hierarchy)
        last->changeDispatchIndex = index;
    m_Queue.pop_back();
}

// An upper bound for sizing output: every slot of a hierarchy counts as soon as its combined mask
// meets systemMask, however few slots changed.
size_t TransformChangeDispatch::CountTransformsInQueuedHierarchies(uint64_t systemMask) const
{
    size_t count = 0;
    for (size_t i = 0; i < m_Queue.size(); ++i)
    {
        const TransformHierarchy& hierarchy = *m_Queue[i];
        if ((hierarchy.combinedSystemChanged & systemMask) != 0)
            count += TransformChangeDispatchJobs::CountTransforms(hierarchy);
    }
    return count;
}

// Blocks until all jobs are done, so results are complete on return and userData may live on the
// caller's stack. The completion function, if given, is called once on every path, even when
// nothing changed. The batch function may run on several threads at once.
void TransformChangeDispatch::GetAndClearChangedAsBatchedJobs_Internal(uint64_t systemMask,
                                                                       BatchFunction* batchFunction, void* userData,
                                                                       CompletionFunction* completion,
                                                                       const profiling::Marker* marker)
{
    using namespace TransformChangeDispatchJobs;
    // The changes are not touched here and stay pending for a later query.
    if (batchFunction == nullptr)
    {
        ErrorString("TransformChangeDispatch: a changed-transform query needs a per-batch function");
        if (completion != nullptr)
            completion(userData);
        return;
    }
    if ((m_PendingSystems & systemMask) == 0 || m_Queue.empty())
    {
        if (completion != nullptr)
            completion(userData);
        return;
    }

    // Waking a worker costs about as much as walking a few thousand slots, so each job gets
    // enough hierarchies to cover that many slots (one hierarchy at least).
    size_t work = m_Queue.size();
    const uint64_t walked = systemMask & ~m_HasChangedSystem;
    for (size_t i = 0; i < m_Queue.size(); ++i)
    {
        if ((m_Queue[i]->combinedSystemChanged & walked) != 0)
            work += CountTransforms(*m_Queue[i]);
    }
    // The work starts at the queue size, which is not 0 here, so the division is valid. For 100
    // hierarchies with 50 slots each to walk, work is 100 + 5000 = 5100; if kMinSlotsPerJob were
    // 2550, each job would get at least 255000 / 5100 = 50 hierarchies.
    const size_t hierarchiesPerJob = std::max<size_t>(1, m_Queue.size() * kMinSlotsPerJob / work);
    BlockRange ranges[kMaxBlockRangeJobs];
    const size_t jobCount = ConfigureBlockRangesWithMinIndicesPerJob(ranges, m_Queue.size(), hierarchiesPerJob);

    SharedJobData* shared = nullptr;
    JobFence* fences = nullptr;
    JobRecord* records = nullptr;
    BatchAllocator batch;
    batch.Allocate(shared);
    batch.Allocate(fences, jobCount);
    batch.Allocate(records, jobCount);
    // One block holds the shared data, the fences and the records. The pointers are usable only
    // from here until the block is freed at the end.
    void* block = batch.Commit(kMemTempJobAlloc);

    shared->systemMask = systemMask;
    shared->queue = m_Queue.data();
    shared->userData = userData;
    shared->batchFunction = batchFunction;
    shared->completion = completion;
    shared->jobCount = static_cast<unsigned>(jobCount);
    shared->hasChangedSystem = m_HasChangedSystem;
    shared->marker = marker;
    // The jobs overwrite the sizes in this copy with the numbers they kept.
    std::copy(ranges, ranges + jobCount, shared->ranges);

    for (size_t i = 0; i < jobCount; ++i)
    {
        // The block is raw memory, so each fence has to be constructed in place before use.
        new (&fences[i]) JobFence();
        records[i].shared = shared;
        records[i].jobIndex = static_cast<unsigned>(i);
    }
    if (jobCount == 1)
    {
        // The main thread would only wait for it.
        CollectChangesOfRange(&records[0]);
    }
    else if (GetJobQueue() != nullptr)
    {
        // The jobs are gathered first and released together by KickJobs.
        JobBatchDispatcher dispatcher(kNormalJobPriority, JobBatchDispatcher::kKickNever);
        for (size_t i = 0; i < jobCount; ++i)
            dispatcher.ScheduleJobDependsInternal(fences[i], CollectChangesOfRange, &records[i], JobFence());
        dispatcher.KickJobs();
    }
    else
    {
        // Without workers the jobs run here, at once.
        for (size_t i = 0; i < jobCount; ++i)
            ScheduleJobDependsInternal(fences[i], CollectChangesOfRange, &records[i], JobFence());
    }
    // Only the queried systems stop being pending; the others still have their changes in the
    // hierarchies that stay queued.
    m_PendingSystems &= ~systemMask;

    // Until all fences are complete the jobs may still write the ranges, the queue entries and the
    // caller's output, so nothing below may move ahead of this loop.
    for (size_t i = jobCount; i-- > 0;)
        CompleteFenceInternal(fences[i]);

    // Every job left its kept hierarchies at the start of its range; fill the gaps with the last
    // kept hierarchies of the later ranges, so the queue is contiguous again.
    BlockRange* kept = shared->ranges;
    bool laterRangesEmpty = false;
    for (size_t i = 0; i + 1 < jobCount && !laterRangesEmpty; ++i)
    {
        // Take ranges 0-4 and 5-9 that kept 2 and 3 hierarchies, at 0, 1 and 5, 6, 7. The gap 2-4
        // is filled from 7, 6 and 5, and the queue ends up with 5 contiguous entries.
        const size_t gapEnd = kept[i + 1].startIndex;
        for (size_t position = kept[i].startIndex + kept[i].rangeSize; position < gapEnd; ++position)
        {
            const intptr_t from = BlockRangeInternal::PopLastNodeIndex(kept, jobCount, i + 1);
            if (from < 0)
            {
                // No later range has anything left to move, so the current range is the end of the
                // queue and the remaining gaps lie behind it.
                laterRangesEmpty = true;
                break;
            }
            m_Queue[position] = m_Queue[from];
            ++kept[i].rangeSize;
        }
    }
    const size_t newSize = BlockRangeInternal::GetSizeFromLastBlockRange(kept, jobCount);
    // Replaces the -2 marks and gives moved hierarchies their true positions, which
    // RemoveFromQueue depends on.
    for (size_t i = 0; i < newSize; ++i)
        m_Queue[i]->changeDispatchIndex = static_cast<int32_t>(i);
    m_Queue.resize_buffer(newSize);

    // Runs once the queue is consistent again, so the function may queue hierarchies itself.
    if (completion != nullptr)
        completion(userData);
    free_alloc_internal(block, kMemTempJobAlloc);
}

size_t TransformChangeDispatch::GetAndClearChangedTransforms(TransformChangeSystemHandle handle,
                                                             dynamic_array<TransformAccessReadOnly>& changed,
                                                             const profiling::Marker* marker)
{
    // Emptied before the checks, so every early return leaves the caller an empty list and not old
    // results.
    changed.resize_buffer(0);
    if (!IsValidHandle(handle, "GetAndClearChangedTransforms"))
        return 0;
    const uint64_t mask = uint64_t(1) << handle;
    if ((m_PendingSystems & mask) == 0)
        return 0;

    // Must be counted before the query, because the query clears the combined masks this count is
    // based on.
    const size_t capacity = CountTransformsInQueuedHierarchies(mask);
    changed.resize_buffer(capacity);
    TransformChangeDispatchJobs::CollectedChanges out = {changed.data(), nullptr, capacity, {0}};
    GetAndClearChangedAsBatchedJobs_Internal(mask, TransformChangeDispatchJobs::CopyBatchToOutput, &out, nullptr,
                                             marker);
    const size_t count = TransformChangeDispatchJobs::ClampCollectedCount(out);
    // Cuts the list from its upper bound down to the entries actually written.
    changed.resize_buffer(count);
    return count;
}

// The two lists run in parallel: changedMasks[i] holds those bits of systemMask that were set for
// changed[i]. A transform changed for several of the systems appears once.
size_t TransformChangeDispatch::GetAndClearChangedTransformsForMultipleSystems(
    uint64_t systemMask, dynamic_array<TransformAccessReadOnly>& changed, dynamic_array<uint64_t>& changedMasks,
    const profiling::Marker* marker)
{
    changed.resize_buffer(0);
    changedMasks.resize_buffer(0);
    if ((m_PendingSystems & systemMask) == 0)
        return 0;

    const size_t capacity = CountTransformsInQueuedHierarchies(systemMask);
    changed.resize_buffer(capacity);
    changedMasks.resize_buffer(capacity);
    TransformChangeDispatchJobs::CollectedChanges out = {changed.data(), changedMasks.data(), capacity, {0}};
    GetAndClearChangedAsBatchedJobs_Internal(systemMask, TransformChangeDispatchJobs::CopyBatchToOutput, &out, nullptr,
                                             marker);
    const size_t count = TransformChangeDispatchJobs::ClampCollectedCount(out);
    changed.resize_buffer(count);
    changedMasks.resize_buffer(count);
    return count;
}

// The check consumes the changes: they are cleared without telling which transforms they were, and
// a second call straight after finds none.
bool TransformChangeDispatch::CheckAndClearChangedForMultipleSystems(uint64_t systemMask,
                                                                     const profiling::Marker* marker)
{
    std::atomic<unsigned> batches(0);
    GetAndClearChangedAsBatchedJobs_Internal(systemMask, TransformChangeDispatchJobs::CountBatch, &batches, nullptr,
                                             marker);
    return batches.load(std::memory_order_relaxed) != 0; // after the fences: see CountBatch
}

namespace TransformChangeDispatchInternal
{
// Tests against the capacity, not the slots in use, so true means only that the arrays can be
// indexed.
bool IsValidAccess(TransformAccessReadOnly access, const char* caller)
{
    if (access.hierarchy != nullptr && access.index < access.hierarchy->capacity)
        return true;
    ErrorStringMsg("%s: the transform has no place in a hierarchy (slot %d)", caller, static_cast<int>(access.index));
    return false;
}

// Visits the transform's own type first, then those of the other components. A type held by two
// components is visited twice, so the visitor must tolerate repeats; a null transform gets no
// visit.
void ForEachPermanentInterestType(const Transform* transform, VisitTypeIndexFunction* visit, void* userData)
{
    if (transform == nullptr)
        return;
    visit(userData, transform->GetType()->GetRuntimeTypeIndex());
    const GameObject* gameObject = transform->GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    // The transform itself was visited through its own type; a second transform component
    // is not this slot's.
    const Orrery::Type* transformType = TypeOf<Transform>();
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        const uint32_t typeIndex = gameObject->GetComponentTypeIndexAtIndex(i);
        if (!Orrery::Type::IsDerivedFromIndex(typeIndex, transformType))
            visit(userData, typeIndex);
    }
}

// The table is keyed by the runtime type index, and types without one would all share the same
// undefined key.
bool CanTakePermanentInterest(const Orrery::Type& type, const char* dispatchName)
{
    if (type.GetRuntimeTypeIndex() != Orrery::Type::kUndefinedRuntimeTypeIndex)
        return true;
    ErrorStringMsg("%s: permanent interest in type %s, which has no runtime type index yet", dispatchName,
                   type.GetName());
    return false;
}

// Derived types are expanded here, once, so later lookups need only the exact type of a component.
// Abstract classes are skipped because no component can have one as its exact type.
template <typename Mask>
void AddPermanentInterest(core::hash_map<uint32_t, Mask>& interestsByType, const Orrery::Type& type, Mask bit)
{
    dynamic_array<const Orrery::Type*> types(kMemTempAlloc);
    type.FindAllDerivedClasses(types, Orrery::kOnlyNonAbstract);
    for (size_t i = 0; i < types.size(); ++i)
        interestsByType[types[i]->GetRuntimeTypeIndex()] |= bit;
}

// Goes through the whole table because the system's type is not remembered. Entries whose mask
// drops to 0 stay and add nothing when ORed.
template <typename Mask> void RemovePermanentInterest(core::hash_map<uint32_t, Mask>& interestsByType, Mask bit)
{
    for (auto it = interestsByType.begin(); it != interestsByType.end(); ++it)
        it->second &= ~bit;
}

template <typename Mask>
Mask CollectPermanentInterests(const core::hash_map<uint32_t, Mask>& interestsByType, const Transform* transform,
                               Mask interest)
{
    // The visitor is a plain function pointer and cannot capture anything, so this struct carries
    // the table and the growing mask through userData.
    struct Accumulate
    {
        const core::hash_map<uint32_t, Mask>* interestsByType;
        Mask interest;
        static void Visit(void* userData, uint32_t runtimeTypeIndex)
        {
            Accumulate& self = *static_cast<Accumulate*>(userData);
            auto it = self.interestsByType->find(runtimeTypeIndex);
            if (it != self.interestsByType->end())
                self.interest |= it->second;
        }
    } accumulate = {&interestsByType, interest};
    ForEachPermanentInterestType(transform, Accumulate::Visit, &accumulate);
    return accumulate.interest;
}

// The template bodies are defined in this source file, so other files can link only to the mask
// widths instantiated here; another width needs its own lines.
template void AddPermanentInterest<uint32_t>(core::hash_map<uint32_t, uint32_t>&, const Orrery::Type&, uint32_t);
template void AddPermanentInterest<uint64_t>(core::hash_map<uint32_t, uint64_t>&, const Orrery::Type&, uint64_t);
template void RemovePermanentInterest<uint32_t>(core::hash_map<uint32_t, uint32_t>&, uint32_t);
template void RemovePermanentInterest<uint64_t>(core::hash_map<uint32_t, uint64_t>&, uint64_t);
template uint32_t CollectPermanentInterests<uint32_t>(const core::hash_map<uint32_t, uint32_t>&, const Transform*,
                                                      uint32_t);
template uint64_t CollectPermanentInterests<uint64_t>(const core::hash_map<uint32_t, uint64_t>&, const Transform*,
                                                      uint64_t);
} // namespace TransformChangeDispatchInternal
