/*
 * Drives the dispatch that records which transforms changed for which systems, using small
 * hand-built hierarchies, and compares what the queries report with lists worked out in advance. A
 * test registers systems, whose handles are bit positions 0 to 63, marks slots as interested,
 * marks a subtree changed and queues its hierarchy, then collects. That order matters: interest
 * needs a registered handle, and marking passes over slots that have no interest. The shared
 * fixture puts its own dispatch in place of the current one and restores the earlier one at the
 * end. Later tests run the same cycle through batched jobs, and through interests derived from the
 * components of game objects.
 */
#include "Runtime/Transform/TransformChangeDispatch.h"

#include "PlatformDependent/iPhonePlayer/System/SystemInfo.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Tests/GameObjectTestSupport.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Transform/Tests/TransformChangeDispatchTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace TransformChangeDispatchTestsNS
{
using TransformDispatchTestSupport::BuildChain;
using TransformDispatchTestSupport::BuildHierarchy;

// A transform named by its hierarchy's address and its slot index. The equality and ordering of
// the pair let whole result lists be compared and sorted.
typedef std::pair<const TransformHierarchy*, uint32_t> Slot;

// Keeps the order of the query result, so a test that compares without sorting also checks the
// order of reporting.
std::vector<Slot> ToSlots(const dynamic_array<TransformAccessReadOnly>& accesses)
{
    std::vector<Slot> slots;
    for (size_t i = 0; i < accesses.size(); ++i)
        slots.push_back(Slot(accesses[i].hierarchy, accesses[i].index));
    return slots;
}

// For results whose order across hierarchies is not fixed, because jobs delivered them or removal
// reordered the queue. The sorted order depends on addresses, so both sides of a comparison have
// to go through here.
std::vector<Slot> Sorted(std::vector<Slot> slots)
{
    std::sort(slots.begin(), slots.end());
    return slots;
}

// A dispatch of the test's own, installed as the transform code's dispatch for the test, so
// hierarchies made here queue in it and not in the engine's.
class TransformChangeDispatchTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Read before the replacement is installed; afterwards the getter would return this
        // fixture's own dispatch and TearDown would have nothing to restore.
        m_Previous = &GetTransformChangeDispatchInterface();
        SetTransformChangeDispatchInterface(&dispatch);
    }
    void TearDown() override
    {
        // Hierarchies go while the fixture's dispatch is still installed, because destroying a
        // queued hierarchy takes it out of the installed dispatch's queue. The size check below
        // then shows that none was left behind, and after that the earlier dispatch can come back.
        for (TransformHierarchy* h : m_Hierarchies)
            TransformInternal::DestroyTransformHierarchy(h);
        m_Hierarchies.clear();
        EXPECT_EQ(0u, dispatch.GetQueueSize());
        SetTransformChangeDispatchInterface(m_Previous);
        // Set by CreateJobSystemWithWorkers, so tests that did not ask for workers leave the job
        // system alone.
        if (m_JobSystem)
            JobSystem::DestroyJobSystem();
    }

    // Asks for one processor more than the workers wanted, so 3 workers give a count of 4. The
    // override has to be in place when the job system is created and is set back to 0 straight
    // after. TearDown destroys the system.
    void CreateJobSystemWithWorkers(int workers)
    {
        systeminfo::SetProcessorCountOverride(workers + 1);
        JobSystem::CreateJobSystem();
        systeminfo::SetProcessorCountOverride(0);
        m_JobSystem = true;
    }

    // The fixture owns the result. A test that wants it gone earlier must use Destroy, or TearDown
    // would destroy it a second time.
    TransformHierarchy* Make(std::initializer_list<int32_t> parents)
    {
        TransformHierarchy* h = BuildHierarchy(parents);
        m_Hierarchies.push_back(h);
        return h;
    }
    TransformHierarchy* MakeChain(uint32_t count)
    {
        TransformHierarchy* h = BuildChain(count);
        m_Hierarchies.push_back(h);
        return h;
    }
    // h must come from Make or MakeChain and still be alive, since the result of the search is
    // erased without a check. Taking it off the list keeps TearDown from destroying it again.
    void Destroy(TransformHierarchy* h)
    {
        m_Hierarchies.erase(std::find(m_Hierarchies.begin(), m_Hierarchies.end(), h));
        TransformInternal::DestroyTransformHierarchy(h);
    }

    // Adds interest for the listed slots and leaves the others as they were; a child does not gain
    // interest through its parent.
    void Interest(TransformHierarchy* h, std::initializer_list<uint32_t> slots, TransformChangeSystemHandle s)
    {
        for (uint32_t slot : slots)
            dispatch.SetSystemInterested(TransformAccess{h, slot}, s, true);
    }
    // What a setter does: mark the subtree of the slot, then queue its hierarchy.
    void Change(TransformHierarchy* h, uint32_t slot, uint64_t mask)
    {
        // Marking comes first because the queue call decides from the change bits already in the
        // hierarchy. The mask may name several systems at once, and each slot takes just the bits
        // of those interested in it.
        TransformInternal::MarkSubtreeChanged(TransformAccess{h, slot}, mask);
        dispatch.QueueTransformChangeIfHasChanged(*h);
    }
    // Consumes what it reports: a second call for the same system is empty until something changes
    // again. The returned count is checked against the array on each call.
    std::vector<Slot> Collect(TransformChangeSystemHandle s)
    {
        dynamic_array<TransformAccessReadOnly> changed(kMemTempAlloc);
        const size_t count = dispatch.GetAndClearChangedTransforms(s, changed);
        EXPECT_EQ(changed.size(), count);
        return ToSlots(changed);
    }
    TransformChangeDispatch dispatch;

private:
    // Borrowed, not owned; it is held so that TearDown can reinstall it.
    ITransformChangeDispatch* m_Previous = nullptr;
    // The hierarchies made by this fixture that are still alive.
    std::vector<TransformHierarchy*> m_Hierarchies;
    bool m_JobSystem = false;
};

TEST_F(TransformChangeDispatchTest, SixtyFifthRegistrationFailsAndFreedHandlesAreReusedLowestFirst)
{
    LogCapture log;
    std::vector<TransformChangeSystemHandle> handles;
    // Handles are handed out from 0 upwards, so after 64 registrations the mask has each of its 64
    // bits set and no handle is left for another system.
    for (int i = 0; i < 64; ++i)
        handles.push_back(dispatch.RegisterSystem(("system" + std::to_string(i)).c_str(), 0));
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(static_cast<TransformChangeSystemHandle>(i), handles[i]);
    EXPECT_EQ(~uint64_t(0), dispatch.GetRegisteredSystemsMask());
    EXPECT_TRUE(log.Count() == 0u);

    EXPECT_EQ(kInvalidTransformChangeSystemHandle, dispatch.RegisterSystem("one too many", 0));
    EXPECT_TRUE(log.Contains("Only up to 64 systems are supported in TransformChangeDispatch"));

    // Copies, because unregistering resets the variable it is given. Handle 40 is freed before 7
    // so that the order of reuse shows: handing back the first one freed would give 40 here, while
    // lowest first gives 7 and then 40.
    TransformChangeSystemHandle h40 = handles[40], h7 = handles[7];
    dispatch.UnregisterSystem(h40);
    dispatch.UnregisterSystem(h7);
    EXPECT_EQ(kInvalidTransformChangeSystemHandle, h40);
    EXPECT_EQ(kInvalidTransformChangeSystemHandle, h7);
    // Freeing a handle empties its name and leaves the neighbouring entry alone.
    EXPECT_TRUE(dispatch.GetSystemName(7).empty());
    EXPECT_EQ("system8", std::string(dispatch.GetSystemName(8).c_str()));
    EXPECT_EQ(7u, dispatch.RegisterSystem("again", 0));
    EXPECT_EQ(40u, dispatch.RegisterSystem("again", 0));

    // Unregistering -1 is harmless.
    TransformChangeSystemHandle none = kInvalidTransformChangeSystemHandle;
    dispatch.UnregisterSystem(none);
    EXPECT_EQ(~uint64_t(0), dispatch.GetRegisteredSystemsMask());
}

TEST_F(TransformChangeDispatchTest, InterestKindMasksFollowRegistrationAndUnregistration)
{
    TransformChangeSystemHandle position =
        dispatch.RegisterSystem("position", TransformChangeDispatch::kInterestPosition);
    TransformChangeSystemHandle rotationScale = dispatch.RegisterSystem(
        "rotationScale", TransformChangeDispatch::kInterestRotation | TransformChangeDispatch::kInterestScale);
    TransformChangeSystemHandle animation = dispatch.RegisterSystem(
        "animation", TransformChangeDispatch::kInterestAnimationWrite | TransformChangeDispatch::kInterestPosition);
    // On a fresh dispatch the handles are 0, 1 and 2, so p is 1, rs is 2 and a is 4.
    const uint64_t p = uint64_t(1) << position, rs = uint64_t(1) << rotationScale, a = uint64_t(1) << animation;

    // A lookup ORs together the systems registered for each kind it names. Position gives p | a =
    // 5, rotation gives 2, and the parent and sibling kinds give 0 because no system here asked
    // for them. In the last row a system matching through several kinds still contributes its one
    // bit, giving 7.
    struct Case
    {
        uint32_t kinds;
        uint64_t expected;
    } cases[] = {
        {0, 0},
        {TransformChangeDispatch::kInterestPosition, p | a},
        {TransformChangeDispatch::kInterestRotation, rs},
        {TransformChangeDispatch::kInterestScale, rs},
        {TransformChangeDispatch::kInterestAnimationWrite, a},
        {TransformChangeDispatch::kInterestParent | TransformChangeDispatch::kInterestSiblingOrder, 0},
        {0x7F, p | rs | a},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, dispatch.GetChangeMaskForInterest(c.kinds)) << "kinds " << c.kinds;

    // This system was registered under two kinds, so its bit has to leave both masks: position
    // drops from 5 to 1 and animation writes drop to 0.
    dispatch.UnregisterSystem(animation);
    EXPECT_EQ(p, dispatch.GetChangeMaskForInterest(TransformChangeDispatch::kInterestPosition));
    EXPECT_EQ(0u, dispatch.GetChangeMaskForInterest(TransformChangeDispatch::kInterestAnimationWrite));
}

TEST_F(TransformChangeDispatchTest, InterestRefreshesTheHierarchyCopiesAndLosingItDropsThePendingChange)
{
    // A chain in which slot 1 is the child of slot 0 and slot 2 the child of slot 1.
    TransformHierarchy* h = Make({-1, 0, 1});
    EXPECT_EQ(0u, h->systemInterestedPosition);
    TransformChangeSystemHandle s = dispatch.RegisterSystem("s", TransformChangeDispatch::kInterestPosition |
                                                                     TransformChangeDispatch::kInterestScale);
    const uint64_t bit = uint64_t(1) << s;

    // The hierarchy keeps its own mask for each kind of change, and gaining an interest has to
    // refresh them. The system asked for position and scale, so its bit appears in those two and
    // the rotation mask stays 0. Interest belongs to a single slot, which is why slot 2 below slot
    // 1 is not interested.
    dispatch.SetSystemInterested(TransformAccess{h, 1}, s, true);
    EXPECT_EQ(bit, h->systemInterestedPosition);
    EXPECT_EQ(0u, h->systemInterestedRotation);
    EXPECT_EQ(bit, h->systemInterestedScale);
    EXPECT_TRUE(dispatch.GetSystemInterested(TransformAccessReadOnly(h, 1), s));
    EXPECT_FALSE(dispatch.GetSystemInterested(TransformAccessReadOnly(h, 2), s));

    Change(h, 0, bit);
    EXPECT_EQ(bit, h->systemChanged[1]);
    EXPECT_EQ(0u, h->systemChanged[2]); // not interested, so not marked

    // Dropping the interest also clears the bit already pending on the slot; otherwise the next
    // query would report a transform the system no longer watches.
    dispatch.SetSystemInterested(TransformAccess{h, 1}, s, false);
    EXPECT_FALSE(dispatch.GetSystemInterested(TransformAccessReadOnly(h, 1), s));
    EXPECT_EQ(0u, h->systemChanged[1]);
    EXPECT_TRUE(Collect(s).empty());
}

TEST_F(TransformChangeDispatchTest, BadHandlesAndAccessesAreReportedAndChangeNothing)
{
    LogCapture log;
    TransformHierarchy* h = Make({-1, 0});
    TransformChangeSystemHandle s = dispatch.RegisterSystem("s", TransformChangeDispatch::kInterestPosition);

    // Four bad calls, each expected to log one entry: 9 is in range but unregistered, 64 is one
    // past the last handle, slot 2 is one past a block of two, and the last access is null. None
    // may leave an interest bit behind.
    dispatch.SetSystemInterested(TransformAccess{h, 1}, 9, true); // never registered
    dispatch.SetSystemInterested(TransformAccess{h, 1}, 64, true);
    dispatch.SetSystemInterested(TransformAccess{h, 2}, s, true); // outside the block
    dispatch.SetSystemInterested(TransformAccess::Null(), s, true);
    EXPECT_EQ(0u, h->systemInterested[0]);
    EXPECT_EQ(0u, h->systemInterested[1]);
    EXPECT_EQ(4u, log.Count());

    dynamic_array<TransformAccessReadOnly> changed(kMemTempAlloc);
    // Gives the array three entries beforehand, so the check can tell that a query with a bad
    // handle empties its output instead of leaving old contents for the caller to read.
    changed.resize_buffer(3);
    EXPECT_EQ(0u, dispatch.GetAndClearChangedTransforms(70, changed));
    EXPECT_TRUE(changed.empty());
    EXPECT_FALSE(dispatch.GetSystemInterested(TransformAccessReadOnly::Null(), s));

    // An out-of-range handle is reset to the invalid value like a good one, while the system that
    // is registered keeps its bit.
    TransformChangeSystemHandle outOfRange = 100;
    dispatch.UnregisterSystem(outOfRange);
    EXPECT_EQ(kInvalidTransformChangeSystemHandle, outOfRange);
    EXPECT_EQ(uint64_t(1) << s, dispatch.GetRegisteredSystemsMask());
}

TEST_F(TransformChangeDispatchTest, ChangingTwiceBeforeAQueryReportsEachTransformOnceInOrder)
{
    // Slot 0 has children 1 and 3, slot 1 has child 2, and slot 3 has children 4 and 5.
    TransformHierarchy* h = Make({-1, 0, 1, 0, 3, 3});
    TransformChangeSystemHandle s = dispatch.RegisterSystem("s", TransformChangeDispatch::kInterestPosition);
    Interest(h, {0, 2, 3, 5}, s);
    const uint64_t bit = uint64_t(1) << s;

    // The first change marks slots 3 and 5, the second marks the four interested slots, and the
    // third finds its bits already set. The hierarchy is queued by the first call and must not be
    // added again, so the queue holds one entry, at position 0.
    Change(h, 3, bit);
    Change(h, 0, bit);
    Change(h, 3, bit);
    EXPECT_EQ(1u, dispatch.GetQueueSize());
    EXPECT_EQ(0, h->changeDispatchIndex);

    // Slots come back in hierarchy order, not in the order of the changes: 3 was changed first,
    // yet 0 and 2 precede it. With no bits left, the query also clears the combined mask and takes
    // the hierarchy off the queue, recorded as position -1.
    EXPECT_EQ((std::vector<Slot>{{h, 0}, {h, 2}, {h, 3}, {h, 5}}), Collect(s));
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(0u, h->systemChanged[i]);
    EXPECT_EQ(0u, h->combinedSystemChanged);
    EXPECT_EQ(-1, h->changeDispatchIndex);
    EXPECT_EQ(0u, dispatch.GetQueueSize());
    EXPECT_TRUE(Collect(s).empty());

    // Only the changed subtree is reported next time.
    Change(h, 3, bit);
    EXPECT_EQ((std::vector<Slot>{{h, 3}, {h, 5}}), Collect(s));
}

TEST_F(TransformChangeDispatchTest, QueryOfOneSystemLeavesAnothersChangesAndKeepsTheHierarchyQueued)
{
    TransformHierarchy* h = Make({-1, 0, 0});
    TransformChangeSystemHandle a = dispatch.RegisterSystem("a", TransformChangeDispatch::kInterestPosition);
    TransformChangeSystemHandle b = dispatch.RegisterSystem("b", TransformChangeDispatch::kInterestPosition);
    // Slot 2 is watched by both systems, so collecting for one has to clear a single bit of that
    // slot and keep the other.
    Interest(h, {1, 2}, a);
    Interest(h, {0, 2}, b);
    const uint64_t both = (uint64_t(1) << a) | (uint64_t(1) << b);
    Change(h, 0, both);

    EXPECT_EQ((std::vector<Slot>{{h, 1}, {h, 2}}), Collect(a));
    // The combined mask falls from 3 to 2 when a is collected. As b's bit is still set, the
    // hierarchy must keep its place in the queue, or b's changes would not be found.
    EXPECT_EQ(0, h->changeDispatchIndex);
    EXPECT_EQ(1u, dispatch.GetQueueSize());
    EXPECT_EQ(uint64_t(1) << b, h->combinedSystemChanged);
    EXPECT_EQ(uint64_t(1) << b, dispatch.GetPendingSystems());

    EXPECT_EQ((std::vector<Slot>{{h, 0}, {h, 2}}), Collect(b));
    EXPECT_EQ(-1, h->changeDispatchIndex);
    EXPECT_EQ(0u, dispatch.GetQueueSize());
}

// The frame skips a system's query only while the query would neither find changes nor
// report a bad handle.
TEST_F(TransformChangeDispatchTest, OnlyARegisteredSystemWithNothingPendingIsIdle)
{
    TransformHierarchy* h = Make({-1, 0});
    TransformChangeSystemHandle a = dispatch.RegisterSystem("a", TransformChangeDispatch::kInterestPosition);
    TransformChangeSystemHandle b = dispatch.RegisterSystem("b", TransformChangeDispatch::kInterestPosition);
    TransformChangeSystemHandle unregistered =
        dispatch.RegisterSystem("gone", TransformChangeDispatch::kInterestPosition);
    // This copy keeps the number the system had, which lies in the valid range but is no longer
    // registered; the original variable becomes -1.
    const TransformChangeSystemHandle gone = unregistered; // the call clears the handle it is given
    dispatch.UnregisterSystem(unregistered);
    Interest(h, {1}, a);
    EXPECT_TRUE(dispatch.IsIdleSystem(a));
    EXPECT_TRUE(dispatch.IsIdleSystem(b));
    EXPECT_FALSE(dispatch.IsIdleSystem(gone));
    // One past the highest valid handle. Like the freed and the invalid handle it must not count
    // as idle, so that the query still runs and can report it.
    EXPECT_FALSE(dispatch.IsIdleSystem(TransformChangeDispatch::kMaxSystems));
    EXPECT_FALSE(dispatch.IsIdleSystem(kInvalidTransformChangeSystemHandle));

    // Only a's bit is marked, so b stays idle although a hierarchy is now queued.
    Change(h, 0, uint64_t(1) << a);
    EXPECT_FALSE(dispatch.IsIdleSystem(a));
    EXPECT_TRUE(dispatch.IsIdleSystem(b));
    EXPECT_EQ((std::vector<Slot>{{h, 1}}), Collect(a));
    EXPECT_TRUE(dispatch.IsIdleSystem(a));
}

TEST_F(TransformChangeDispatchTest, HasChangedSystemAloneNeverQueuesNorKeepsAHierarchyQueued)
{
    TransformHierarchy* h = Make({-1, 0});
    TransformChangeSystemHandle hasChanged = dispatch.RegisterSystem("gHasChangedDeprecatedSystem", 0x07);
    TransformChangeSystemHandle other = dispatch.RegisterSystem("other", TransformChangeDispatch::kInterestPosition);
    // From here on this system's bits are left out of the decision to queue a hierarchy, while
    // they are still recorded on the slots.
    dispatch.SetHasChangedSystem(hasChanged);
    const uint64_t hc = uint64_t(1) << hasChanged, o = uint64_t(1) << other;
    EXPECT_EQ(hc, dispatch.GetHasChangedSystemMask());
    Interest(h, {0, 1}, hasChanged);
    Interest(h, {1}, other);

    // The bits are set on both slots but the hierarchy stays out of the queue. The system still
    // counts as pending, so pending work cannot be read from the queue size alone.
    Change(h, 0, hc);
    EXPECT_EQ(-1, h->changeDispatchIndex);
    EXPECT_EQ(0u, dispatch.GetQueueSize());
    EXPECT_EQ(hc, dispatch.GetPendingSystems() & hc);
    EXPECT_TRUE(Collect(other).empty());

    // Queued for the other system; once that one has collected, only the has-changed bits are
    // left and the hierarchy leaves the queue with its per-slot has-changed bits in place.
    Change(h, 1, o);
    EXPECT_EQ(0, h->changeDispatchIndex);
    EXPECT_EQ((std::vector<Slot>{{h, 1}}), Collect(other));
    EXPECT_EQ(-1, h->changeDispatchIndex);
    EXPECT_EQ(hc, h->systemChanged[0]);
    EXPECT_EQ(hc, h->systemChanged[1]);

    // The freed has-changed handle is an ordinary system when given out again.
    dispatch.UnregisterSystem(hasChanged);
    EXPECT_EQ(0u, dispatch.GetHasChangedSystemMask());
}

TEST_F(TransformChangeDispatchTest, DestroyingAQueuedHierarchyMovesTheLastIntoItsPosition)
{
    TransformChangeSystemHandle s = dispatch.RegisterSystem("s", TransformChangeDispatch::kInterestPosition);
    const uint64_t bit = uint64_t(1) << s;
    // Three single-slot hierarchies, which the loop below queues at positions 0, 1 and 2.
    TransformHierarchy* hs[3] = {Make({-1}), Make({-1}), Make({-1})};
    for (TransformHierarchy* h : hs)
    {
        Interest(h, {0}, s);
        Change(h, 0, bit);
    }
    EXPECT_EQ(3u, dispatch.GetQueueSize());

    // Removing position 0 moves the last entry, hs[2], into the gap and updates its recorded
    // position from 2 to 0; hs[1] keeps position 1. The queue order is now hs[2], hs[1], which is
    // why the collected slots are sorted before comparing.
    Destroy(hs[0]);
    EXPECT_EQ(2u, dispatch.GetQueueSize());
    EXPECT_EQ(0, hs[2]->changeDispatchIndex);
    EXPECT_EQ(1, hs[1]->changeDispatchIndex);
    EXPECT_EQ(Sorted({{hs[1], 0}, {hs[2], 0}}), Sorted(Collect(s)));

    // A hierarchy whose recorded position is stale is still found and removed.
    LogCapture log;
    Change(hs[1], 0, bit);
    Change(hs[2], 0, bit);
    // The query above emptied the queue, so hs[1] is really at 0 and hs[2] at 1. Recording 1 for
    // both makes the position of hs[1] point at the entry of hs[2]. Removal has to notice the
    // mismatch and look for hs[1] itself, after which hs[2] moves to 0 and has its position
    // corrected.
    hs[1]->changeDispatchIndex = 1;
    hs[2]->changeDispatchIndex = 1;
    dispatch.RemoveFromQueue(*hs[1]);
    EXPECT_EQ(-1, hs[1]->changeDispatchIndex);
    EXPECT_EQ(1u, dispatch.GetQueueSize());
    EXPECT_EQ(0, hs[2]->changeDispatchIndex);
    // A separate object that was not put in the queue. It claims position 0, which belongs to
    // hs[2], so the search finds nothing; the removal is reported and hs[2] stays queued.
    TransformHierarchy stray = *hs[1];
    stray.changeDispatchIndex = 0;
    dispatch.RemoveFromQueue(stray);
    EXPECT_TRUE(log.Contains("stale"));
    EXPECT_TRUE(log.Contains("is not queued"));
    EXPECT_EQ(1u, dispatch.GetQueueSize());
}

// What the batch callbacks saw. The first three counters are atomic because batches may run on
// several job threads at once. The other two are plain because the completion is expected to run
// after the batches. An entriesAtCompletion of -1 means no completion ran, which differs from one
// that ran after 0 entries.
struct BatchRecord
{
    std::atomic<int> calls{0};
    std::atomic<int> largest{0};
    std::atomic<int> entries{0};
    int completions = 0;
    int entriesAtCompletion = -1;
};

void RecordBatch(void* userData, unsigned, const TransformAccessReadOnly*, const uint64_t*, unsigned count)
{
    BatchRecord& record = *static_cast<BatchRecord*>(userData);
    record.calls.fetch_add(1);
    record.entries.fetch_add(static_cast<int>(count));
    // Keeps a running maximum without a lock. When the exchange fails, compare_exchange_weak
    // reloads largest with the current value, so the loop tests again and stops once another
    // thread has stored a count at least as big as this one.
    int largest = record.largest.load();
    while (static_cast<int>(count) > largest && !record.largest.compare_exchange_weak(largest, static_cast<int>(count)))
    {
    }
}

// Takes a snapshot of the entries counted so far. A completion that ran before the last batch
// would record a number below the final total.
void RecordCompletion(void* userData)
{
    BatchRecord& record = *static_cast<BatchRecord*>(userData);
    ++record.completions;
    record.entriesAtCompletion = record.entries.load();
}

TEST_F(TransformChangeDispatchTest, BatchesHoldAtMost32EntriesAndCompletionRunsAfterThemEvenWithNothingPending)
{
    TransformChangeSystemHandle s = dispatch.RegisterSystem("s", TransformChangeDispatch::kInterestPosition);
    const uint64_t bit = uint64_t(1) << s;

    BatchRecord idle;
    // With nothing changed, the completion still has to run once, so that a caller waiting for it
    // goes on, and no batch callback is made.
    dispatch.GetAndClearChangedAsBatchedJobs_Internal(bit, RecordBatch, &idle, RecordCompletion, nullptr);
    EXPECT_EQ(1, idle.completions);
    EXPECT_EQ(0, idle.calls.load());
    // The completion callback is optional: null has to be accepted here too, where nothing is
    // pending.
    dispatch.GetAndClearChangedAsBatchedJobs_Internal(bit, RecordBatch, &idle, nullptr, nullptr);

    // One hierarchy with 100 interested slots splits into batches of 32, 32, 32 and 4, which gives
    // 4 calls with a largest of 32.
    TransformHierarchy* h = MakeChain(100);
    for (uint32_t i = 0; i < 100; ++i)
        dispatch.SetSystemInterested(TransformAccess{h, i}, s, true);
    Change(h, 0, bit);

    BatchRecord record;
    dispatch.GetAndClearChangedAsBatchedJobs_Internal(bit, RecordBatch, &record, RecordCompletion, nullptr);
    EXPECT_EQ(100, record.entries.load());
    EXPECT_EQ(32, record.largest.load());
    EXPECT_EQ(4, record.calls.load());
    EXPECT_EQ(1, record.completions);
    EXPECT_EQ(100, record.entriesAtCompletion);
}

// Many hierarchies over several jobs: each query reports exactly its system's transforms, and the
// queue is compacted to exactly the hierarchies still holding changes, at their recorded positions.
// Collects from any job thread, and which jobs delivered.
struct JobCollector
{
    // Guards slots and jobs, since batches from different jobs can arrive at the same time.
    std::mutex mutex;
    std::vector<Slot> slots;
    std::set<unsigned> jobs;

    // Appends the batch under the lock. The job index goes into a set, so its size is the number
    // of different jobs that delivered, however many batches each one sent.
    static void Batch(void* userData, unsigned jobIndex, const TransformAccessReadOnly* accesses, const uint64_t*,
                      unsigned count)
    {
        JobCollector& self = *static_cast<JobCollector*>(userData);
        std::lock_guard<std::mutex> lock(self.mutex);
        self.jobs.insert(jobIndex);
        for (unsigned i = 0; i < count; ++i)
            self.slots.push_back(Slot(accesses[i].hierarchy, accesses[i].index));
    }
};

// The parameter is the number of worker threads; with 0 the test creates no job system.
class TransformChangeDispatchJobsTest : public TransformChangeDispatchTest, public testing::WithParamInterface<int>
{
};

TEST_P(TransformChangeDispatchJobsTest, QueriesOverManyHierarchiesCollectExactlyAndCompactTheQueue)
{
    if (GetParam() > 0)
        CreateJobSystemWithWorkers(GetParam());
    TransformChangeSystemHandle a = dispatch.RegisterSystem("a", TransformChangeDispatch::kInterestPosition);
    TransformChangeSystemHandle b = dispatch.RegisterSystem("b", TransformChangeDispatch::kInterestPosition);
    const uint64_t aBit = uint64_t(1) << a, bBit = uint64_t(1) << b;

    std::vector<TransformHierarchy*> hierarchies;
    std::vector<Slot> expectedA, expectedB;
    std::set<const TransformHierarchy*> withB;
    for (int i = 0; i < 97; ++i)
    {
        // Long enough that the queue is split over several jobs.
        TransformHierarchy* h = MakeChain(150);
        hierarchies.push_back(h);
        // System a watches slots 1 and 149, b watches 0 and 149. They share the last slot of the
        // chain, so collecting a must leave b's bit there.
        Interest(h, {1, 149}, a);
        Interest(h, {0, 149}, b);
        // Every third hierarchy changes for a only, every third for b only, the rest for both.
        const uint64_t mask = i % 3 == 0 ? aBit : i % 3 == 1 ? bBit : aBit | bBit;
        Change(h, 0, mask);
        if (mask & aBit)
            expectedA.insert(expectedA.end(), {{h, 1}, {h, 149}});
        if (mask & bBit)
        {
            expectedB.insert(expectedB.end(), {{h, 0}, {h, 149}});
            withB.insert(h);
        }
    }
    ASSERT_EQ(97u, dispatch.GetQueueSize());

    JobCollector collected;
    dispatch.GetAndClearChangedAsBatchedJobs_Internal(aBit, JobCollector::Batch, &collected, nullptr, nullptr);
    EXPECT_EQ(Sorted(expectedA), Sorted(collected.slots));
    // Without workers a single job delivers everything; with workers more than one must, which
    // shows that the queue really was split.
    EXPECT_EQ(GetParam() > 0, collected.jobs.size() > 1);
    ASSERT_EQ(withB.size(), dispatch.GetQueueSize());
    std::set<int32_t> positions;
    for (TransformHierarchy* h : hierarchies)
    {
        EXPECT_EQ(withB.count(h) != 0, h->changeDispatchIndex != -1);
        if (h->changeDispatchIndex != -1)
            positions.insert(h->changeDispatchIndex);
    }
    // 64 distinct positions with lowest 0 and highest 63 can only be 0 to 63 with no gap or
    // duplicate. Two hierarchies recorded at the same position would make the set smaller.
    ASSERT_EQ(withB.size(), positions.size());
    EXPECT_EQ(0, *positions.begin());
    EXPECT_EQ(static_cast<int32_t>(withB.size()) - 1, *positions.rbegin());

    // Destruction trusts the recorded positions: a wrong one would be reported.
    {
        LogCapture log;
        // Destroys 20 hierarchies, of which 13 are queued for b and 7 changed for a alone and have
        // already left the queue. That leaves 51 queued, so b should still collect 102 slots.
        for (size_t i = 0; i < hierarchies.size(); i += 5)
        {
            TransformHierarchy* h = hierarchies[i];
            expectedB.erase(
                std::remove_if(expectedB.begin(), expectedB.end(), [h](const Slot& slot) { return slot.first == h; }),
                expectedB.end());
            // The hierarchies vector keeps the pointer after this, so nothing further down may
            // dereference its entries.
            Destroy(h);
        }
        EXPECT_TRUE(log.Count() == 0u);
    }
    EXPECT_TRUE(Collect(a).empty());
    EXPECT_EQ(Sorted(expectedB), Sorted(Collect(b)));
    EXPECT_EQ(0u, dispatch.GetQueueSize());
}

// Runs the same checks once without a job system and once with three workers.
INSTANTIATE_TEST_SUITE_P(Workers, TransformChangeDispatchJobsTest, testing::Values(0, 3));

TEST_F(TransformChangeDispatchTest, MultipleSystemQueriesReportWhichSystemsHadEachTransformChanged)
{
    CreateJobSystemWithWorkers(2);
    TransformHierarchy* h1 = Make({-1, 0});
    TransformHierarchy* h2 = Make({-1});
    TransformHierarchy* h3 = Make({-1});
    TransformChangeSystemHandle a = dispatch.RegisterSystem("a", TransformChangeDispatch::kInterestPosition);
    TransformChangeSystemHandle b = dispatch.RegisterSystem("b", TransformChangeDispatch::kInterestPosition);
    TransformChangeSystemHandle c = dispatch.RegisterSystem("c", TransformChangeDispatch::kInterestPosition);
    // The handles are 0, 1 and 2, so the bits are 1, 2 and 4.
    const uint64_t aBit = uint64_t(1) << a, bBit = uint64_t(1) << b, cBit = uint64_t(1) << c;
    Interest(h1, {0, 1}, a);
    Interest(h1, {1}, b);
    Interest(h2, {0}, c);
    Interest(h3, {0}, b);
    // Slot 0 of h1 takes a's bit alone, because b watches just slot 1, which takes both. A query
    // for a | b should therefore return masks 1 and 3 for h1 and 2 for h3, and leave h2 out.
    Change(h1, 0, aBit | bBit);
    Change(h2, 0, cBit);
    Change(h3, 0, bBit);

    dynamic_array<TransformAccessReadOnly> changed(kMemTempAlloc);
    dynamic_array<uint64_t> masks(kMemTempAlloc);
    EXPECT_EQ(3u, dispatch.GetAndClearChangedTransformsForMultipleSystems(aBit | bBit, changed, masks));
    ASSERT_EQ(3u, masks.size());
    std::vector<std::pair<Slot, uint64_t>> results;
    // masks[i] belongs to changed[i], so the two are joined before sorting; sorting them
    // separately would lose the match.
    for (size_t i = 0; i < changed.size(); ++i)
        results.push_back({Slot(changed[i].hierarchy, changed[i].index), masks[i]});
    std::sort(results.begin(), results.end());
    std::vector<std::pair<Slot, uint64_t>> expected = {{{h1, 0}, aBit}, {{h1, 1}, aBit | bBit}, {{h3, 0}, bBit}};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, results);

    // c's change is untouched, and only h2 is still queued.
    EXPECT_EQ(1u, dispatch.GetQueueSize());
    // h2 was queued second, at position 1, and moves to 0 when the emptied h1 and h3 leave.
    EXPECT_EQ(0, h2->changeDispatchIndex);
    // Returns whether any named system had a change, and clears what it finds. The a | b changes
    // were already collected, so the answer is false; c | a is true through c alone; asking for c
    // again is false because the call before cleared it.
    EXPECT_FALSE(dispatch.CheckAndClearChangedForMultipleSystems(aBit | bBit));
    EXPECT_TRUE(dispatch.CheckAndClearChangedForMultipleSystems(cBit | aBit));
    EXPECT_FALSE(dispatch.CheckAndClearChangedForMultipleSystems(cBit));
    EXPECT_EQ(0u, h2->systemChanged[0]);
    EXPECT_EQ(0u, dispatch.GetQueueSize());
}

// Permanent interests follow the components of the transforms' game objects, on both dispatches.
class TransformPermanentInterestTest : public TransformChangeDispatchTest
{
protected:
    void SetUp() override
    {
        // The base goes first, so both of the fixture's dispatches are in place before a test
        // creates a game object.
        TransformChangeDispatchTest::SetUp();
        m_PreviousHierarchy = &GetTransformHierarchyChangeDispatchInterface();
        SetTransformHierarchyChangeDispatchInterface(&hierarchyDispatch);
    }
    void TearDown() override
    {
        // Game objects go first, while both of the fixture's dispatches are installed, so their
        // hierarchies can leave them. The base comes last because it checks that the transform
        // queue is empty.
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectHighLevel(gameObject);
        SetTransformHierarchyChangeDispatchInterface(m_PreviousHierarchy);
        TransformChangeDispatchTest::TearDown();
    }

    // Registration with the hierarchy dispatch takes a callback, but these tests look at interest
    // bits alone.
    static void IgnoreHierarchyChange(const TransformAccess*, uint32_t) {}
    static const Orrery::Type& TypeOfDecl(RuntimeTypeDeclaration decl) { return *GetRuntimeTypeStorage(decl); }

    // A game object whose components are all in place before its tree's storage is built.
    Transform& MakeWith(std::initializer_list<RuntimeTypeDeclaration> components)
    {
        GameObject* gameObject = gameobject_tests::NewGameObject("permanent", false);
        m_GameObjects.push_back(gameObject);
        Transform* transform = Object::Produce<Transform>();
        // The transform is added first and takes index 0, so the listed components follow from
        // index 1 in the order given. The storage is built last, because interests are worked out
        // from the components present at that time.
        GameObject::AddComponentInternal(*gameObject, transform);
        for (RuntimeTypeDeclaration decl : components)
            GameObject::AddComponentInternal(*gameObject, gameobject_tests::NewComponent(decl));
        transform->EnsureTransformHierarchyExists();
        return *transform;
    }

    TransformHierarchyChangeDispatch hierarchyDispatch;

private:
    ITransformHierarchyChangeDispatch* m_PreviousHierarchy = nullptr;
    std::vector<GameObject*> m_GameObjects;
};

TEST_F(TransformPermanentInterestTest, TransformsWhoseGameObjectHoldsTheTypeAreInterestedOnceBuilt)
{
    const uint32_t position = TransformChangeDispatch::kInterestPosition;
    TransformChangeSystemHandle renderers =
        dispatch.RegisterPermanentInterestSystem("renderers", TypeOfDecl(kRuntimeTypeDecl_Renderer), position);
    TransformChangeSystemHandle behaviours =
        dispatch.RegisterPermanentInterestSystem("behaviours", TypeOfDecl(kRuntimeTypeDecl_Behaviour), position);
    TransformChangeSystemHandle rects =
        dispatch.RegisterPermanentInterestSystem("rects", TypeOfDecl(kRuntimeTypeDecl_RectTransform), position);
    TransformHierarchyChangeSystemHandle rendererParents = hierarchyDispatch.RegisterPermanentInterestSystem(
        "rendererParents", TypeOfDecl(kRuntimeTypeDecl_Renderer), TransformHierarchyChangeDispatch::kHierarchyParent,
        IgnoreHierarchyChange);
    // Each permanent system is given an ordinary handle and also appears in this second mask. The
    // two dispatches number their systems separately.
    EXPECT_EQ((uint64_t(1) << renderers) | (uint64_t(1) << behaviours) | (uint64_t(1) << rects),
              dispatch.GetPermanentInterestSystemsMask());
    EXPECT_EQ(1u << rendererParents, hierarchyDispatch.GetPermanentInterestSystemsMask());

    // The components to add and the two systems that should end up interested. A system registered
    // for a type must also match types derived from it.
    struct Case
    {
        std::vector<RuntimeTypeDeclaration> components;
        bool renderer;
        bool behaviour;
    } cases[] = {
        {{}, false, false},
        {{kRuntimeTypeDecl_MeshFilter}, false, false},
        {{kRuntimeTypeDecl_Renderer}, true, false},
        {{kRuntimeTypeDecl_MeshFilter, kRuntimeTypeDecl_SkinnedMeshRenderer}, true, false}, // derived type
        {{kRuntimeTypeDecl_Light}, false, true}, // non-abstract type below an abstract one
        {{kRuntimeTypeDecl_Light, kRuntimeTypeDecl_MeshRenderer}, true, true},
    };
    for (const Case& c : cases)
    {
        // The storage is built while the object holds just its transform, so the components added
        // next come too late for that step.
        Transform& t = MakeWith({});
        for (RuntimeTypeDeclaration decl : c.components)
            GameObject::AddComponentInternal(*t.GetGameObjectPtr(), gameobject_tests::NewComponent(decl));
        // Works out the interests again from the components now on the object, which the build
        // above could not have seen.
        t.RegisterChangeSystemInterests();
        const TransformAccessReadOnly access = t.GetTransformAccess();
        EXPECT_EQ(c.renderer, dispatch.GetSystemInterested(access, renderers)) << c.components.size();
        EXPECT_EQ(c.behaviour, dispatch.GetSystemInterested(access, behaviours)) << c.components.size();
        // The transform is a component too, but a plain one is not of the RectTransform type this
        // system was registered for.
        EXPECT_FALSE(dispatch.GetSystemInterested(access, rects));
        EXPECT_EQ(c.renderer, hierarchyDispatch.GetSystemInterested(access, rendererParents));
    }

    // Built with its components in place, and interested through the transform's own type.
    Transform& built = MakeWith({kRuntimeTypeDecl_MeshRenderer});
    EXPECT_TRUE(dispatch.GetSystemInterested(built.GetTransformAccess(), renderers));
    EXPECT_TRUE(hierarchyDispatch.GetSystemInterested(built.GetTransformAccess(), rendererParents));
    // Here the transform's own type is what matches. The object is made outside MakeWith, so it is
    // not on the fixture's list and the test destroys it itself.
    gameobject_tests::FakeRectTransform* rect = gameobject_tests::NewObject<gameobject_tests::FakeRectTransform>();
    GameObject* rectObject = gameobject_tests::NewGameObject("rect", false);
    GameObject::AddComponentInternal(*rectObject, rect);
    rect->EnsureTransformHierarchyExists();
    EXPECT_TRUE(dispatch.GetSystemInterested(rect->GetTransformAccess(), rects));
    EXPECT_FALSE(dispatch.GetSystemInterested(rect->GetTransformAccess(), renderers));
    DestroyObjectHighLevel(rectObject);
}

TEST_F(TransformPermanentInterestTest, RemovingTheLastComponentDropsTheInterestAndItsPendingChangeOnly)
{
    const uint32_t position = TransformChangeDispatch::kInterestPosition;
    TransformChangeSystemHandle renderers =
        dispatch.RegisterPermanentInterestSystem("renderers", TypeOfDecl(kRuntimeTypeDecl_Renderer), position);
    TransformChangeSystemHandle marked = dispatch.RegisterSystem("marked", position);
    TransformHierarchyChangeSystemHandle rendererParents = hierarchyDispatch.RegisterPermanentInterestSystem(
        "rendererParents", TypeOfDecl(kRuntimeTypeDecl_Renderer), TransformHierarchyChangeDispatch::kHierarchyParent,
        IgnoreHierarchyChange);
    const uint64_t both = (uint64_t(1) << renderers) | (uint64_t(1) << marked);

    // The component indices are 0 for the transform, 1 for MeshRenderer, 2 for MeshFilter and 3
    // for Renderer.
    Transform& t = MakeWith({kRuntimeTypeDecl_MeshRenderer, kRuntimeTypeDecl_MeshFilter, kRuntimeTypeDecl_Renderer});
    const TransformAccess access = t.GetTransformAccess();
    // Interest set by hand, not through a component type, so removing components must not disturb
    // it.
    dispatch.SetSystemInterested(access, marked, true);
    Change(access.hierarchy, access.index, both);
    EXPECT_EQ(both, access.hierarchy->systemChanged[access.index]);

    GameObject& gameObject = *t.GetGameObjectPtr();
    // One renderer is left: still interested.
    Orrery::Component* meshRenderer = gameObject.GetComponentPtrAtIndex(1);
    // The component is detached before the dispatches are told, because they work out the interest
    // again from what is still attached; told earlier, they would count the one that is leaving.
    // The pointer is fetched beforehand since its type is needed afterwards.
    gameObject.RemoveComponentAtIndex(1);
    dispatch.RemovePermanentInterests(access, *meshRenderer->GetType());
    hierarchyDispatch.RemovePermanentInterests(access, *meshRenderer->GetType());
    EXPECT_TRUE(dispatch.GetSystemInterested(access, renderers));
    EXPECT_EQ(both, access.hierarchy->systemChanged[access.index]);

    // The last one goes: the interest and its change go, the marked system's stay.
    Orrery::Component* renderer = gameObject.GetComponentPtrAtIndex(2);
    // After the first removal MeshFilter moved to index 1 and Renderer to index 2.
    gameObject.RemoveComponentAtIndex(2);
    dispatch.RemovePermanentInterests(access, *renderer->GetType());
    hierarchyDispatch.RemovePermanentInterests(access, *renderer->GetType());
    EXPECT_FALSE(dispatch.GetSystemInterested(access, renderers));
    EXPECT_FALSE(hierarchyDispatch.GetSystemInterested(access, rendererParents));
    EXPECT_TRUE(dispatch.GetSystemInterested(access, marked));
    EXPECT_TRUE(Collect(renderers).empty());
    EXPECT_EQ((std::vector<Slot>{{access.hierarchy, access.index}}), Collect(marked));

    // Adding ORs the type's systems in; types without permanent systems change nothing.
    dispatch.AddPermanentInterests(access, *renderer->GetType());
    hierarchyDispatch.AddPermanentInterests(access, *renderer->GetType());
    EXPECT_TRUE(dispatch.GetSystemInterested(access, renderers));
    EXPECT_TRUE(hierarchyDispatch.GetSystemInterested(access, rendererParents));
    // At this point the object holds no renderer, and the interest comes from the direct calls
    // above. A full recalculation would drop it, so its survival shows that a type without
    // permanent systems is skipped.
    dispatch.RemovePermanentInterests(access, TypeOfDecl(kRuntimeTypeDecl_MeshFilter));
    EXPECT_TRUE(dispatch.GetSystemInterested(access, renderers)); // not recalculated
    // The detached components are attached again so that they are destroyed together with the game
    // object.
    GameObject::AddComponentInternal(gameObject, meshRenderer);
    GameObject::AddComponentInternal(gameObject, renderer);

    // An unregistered permanent system leaves the type table.
    dispatch.UnregisterSystem(renderers);
    EXPECT_EQ(0u, dispatch.GetPermanentInterestSystemsMask());
    dispatch.SetSystemInterested(access, marked, false);
    // Clears the slot by hand, so that a bit found afterwards could only come from the call below.
    // MeshRenderer matched the system while it was registered and must now add nothing.
    access.hierarchy->systemInterested[access.index] = 0;
    dispatch.AddPermanentInterests(access, TypeOfDecl(kRuntimeTypeDecl_MeshRenderer));
    EXPECT_EQ(0u, access.hierarchy->systemInterested[access.index]);
}

TEST_F(TransformPermanentInterestTest, AFailedPermanentRegistrationRecordsNothing)
{
    LogCapture log;
    // Takes up each of the 64 handles, so the permanent registration below has none to receive.
    for (int i = 0; i < 64; ++i)
        dispatch.RegisterSystem("filler", 0);
    EXPECT_EQ(kInvalidTransformChangeSystemHandle,
              dispatch.RegisterPermanentInterestSystem("late", TypeOfDecl(kRuntimeTypeDecl_Renderer),
                                                       TransformChangeDispatch::kInterestPosition));
    EXPECT_EQ(0u, dispatch.GetPermanentInterestSystemsMask());
    // Holds exactly the type the failed registration named. A type entry recorded before the
    // failure would show up as an interest bit here.
    Transform& t = MakeWith({kRuntimeTypeDecl_Renderer});
    EXPECT_EQ(0u, t.GetTransformAccess().hierarchy->systemInterested[t.GetTransformAccess().index]);

    // The hierarchy dispatch is full after 31 systems, not 64, so the next registration must fail
    // in the same way.
    for (int i = 0; i < 31; ++i)
        hierarchyDispatch.RegisterSystem("filler", TransformHierarchyChangeDispatch::kHierarchyStorage,
                                         IgnoreHierarchyChange);
    EXPECT_EQ(kInvalidTransformChangeSystemHandle,
              hierarchyDispatch.RegisterPermanentInterestSystem("late", TypeOfDecl(kRuntimeTypeDecl_Renderer),
                                                                TransformHierarchyChangeDispatch::kHierarchyParent,
                                                                IgnoreHierarchyChange));
    EXPECT_EQ(0u, hierarchyDispatch.GetPermanentInterestSystemsMask());
    // The transform was built before this registration failed, so its interests are worked out
    // again to show that the failure left no entry for the type.
    hierarchyDispatch.RecalculatePermanentInterests(t.GetTransformAccess());
    EXPECT_EQ(0u, t.GetTransformAccess().hierarchy->hierarchySystemInterested[t.GetTransformAccess().index]);
}
} // namespace TransformChangeDispatchTestsNS
