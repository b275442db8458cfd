// The liveness walk: exactly the reachable objects of a class, once each.
#include "Platform/ManagedRuntime/Heap/Tests/HeapTestSupport.h"

#include "corvid/HeapApi.h"

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace corvid_heap_test
{
namespace
{
// Builds a small object graph with cycles, runs the runtime's liveness walk over it and checks
// what the callbacks gathered. A calculation is a begin, one or more walks from a root or from the
// statics, then an end, and the results are read after the end. The report callback gets its
// record through userData, while the stop and start callbacks take no arguments and reach the same
// record through a global that SetUp points at the fixture. A test that runs a second calculation
// resets the record first.
struct LivenessRecord
{
    std::vector<int64_t> values; // node values, or -1000 for objects that are not nodes
    std::vector<int32_t> groupSizes;
    int stops = 0;
    int starts = 0;
    bool reportedWhileStopped = false;
};

LivenessRecord* s_LivenessRecord = nullptr;

void LivenessReport(CorvidObject** objects, int32_t count, void* userData)
{
    LivenessRecord& record = *static_cast<LivenessRecord*>(userData);
    record.groupSizes.push_back(count);
    // Unequal counts mean the world is stopped right now, for example 1 stop and 0 starts. The
    // flag is sticky, so one bad group is enough to fail. It matters because this callback
    // allocates, and a stopped thread could be holding the malloc lock.
    record.reportedWhileStopped |= record.stops != record.starts;
    for (int32_t i = 0; i < count; ++i)
    {
        const corvid::Class* klass = objects[i]->klass;
        // Only these classes have the node layout, so anything else must not be cast to read a
        // value. A new node class has to be added here or its objects count as -1000.
        const bool isNode = klass == NodeClass() || klass == DerivedNodeClass() || klass == OtherNodeClass();
        record.values.push_back(isNode ? static_cast<HeapTestNode*>(objects[i])->value : -1000);
    }
}

void LivenessStopped()
{
    ++s_LivenessRecord->stops;
}

void LivenessStarted()
{
    ++s_LivenessRecord->starts;
}

// Ignores report order but keeps duplicates, so an object reported twice fails the comparison; a
// plain set would hide it.
std::multiset<int64_t> Sorted(const std::vector<int64_t>& values)
{
    return std::multiset<int64_t>(values.begin(), values.end());
}

class HeapLivenessTest : public HeapTest
{
protected:
    void SetUp() override
    {
        HeapTest::SetUp();
        s_LivenessRecord = &m_Record;
        // root(1) -> n1(2) <-> n2(5) -> d(6) -> root ; root -> [o(3), n3(4) -> blob]
        // The fixture lives on the malloc heap, which the collector does not
        // scan: the two roots are held by handles.
        m_Root = NewNode(NodeClass(), 1);
        // Taken before the next allocation, which could trigger a collection. The nodes made below
        // are held only by locals until they are linked, which works because stacks are scanned.
        m_RootHandle = corvid_gchandle_new(m_Root, 1);
        HeapTestNode* n1 = NewNode(NodeClass(), 2);
        HeapTestNode* n2 = NewNode(NodeClass(), 5);
        HeapTestNode* d = NewNode(DerivedNodeClass(), 6);
        corvid::Object* array = NewNodeArray(3);
        HeapTestNode* n3 = NewNode(DerivedNodeClass(), 4);
        m_Root->first = n1;
        m_Root->second = array;
        n1->first = n2;
        n2->first = n1;
        n2->second = d;
        d->first = m_Root;
        ArrayElement(array, 0) = NewNode(OtherNodeClass(), 3);
        // Element 1 stays null, so the walk also meets an empty slot.
        ArrayElement(array, 2) = n3;
        n3->second = NewBlob(4);
        // Alive, but not reachable from the root.
        m_Apart = NewNode(NodeClass(), 7);
        m_ApartHandle = corvid_gchandle_new(m_Apart, 1);
        // Shares n1 with the root's graph, so walking from here after the root may add only 7.
        m_Apart->first = n1;
    }

    void TearDown() override
    {
        corvid_gchandle_free(m_RootHandle);
        corvid_gchandle_free(m_ApartHandle);
    }

    // A null filter reports every class. The capacity caps the size of each reported group, with 0
    // acting as 1.
    CorvidLivenessState* Begin(const corvid::Class* filter, uint32_t capacity)
    {
        return corvid_orrery_liveness_calculation_begin(const_cast<corvid::Class*>(filter), capacity, LivenessReport,
                                                        &m_Record, LivenessStopped, LivenessStarted);
    }

    LivenessRecord m_Record;
    HeapTestNode* m_Root = nullptr;
    HeapTestNode* m_Apart = nullptr;
    uint32_t m_RootHandle = 0;
    uint32_t m_ApartHandle = 0;
};

TEST_F(HeapLivenessTest, FromRootReportsReachableObjectsOfTheFilterClassOnce)
{
    // Another attached thread keeps allocating while the world is stopped and started.
    std::atomic<bool> stop{false};
    // Its nodes carry -5 and are linked to nothing, so a -5 in the results would mean the walk
    // reported an unreachable object.
    std::thread busy(
        [&]
        {
            CorvidThread* thread = corvid_thread_attach(nullptr);
            // Relaxed: only the flag's own value matters.
            while (!stop.load(std::memory_order_relaxed))
                NewNode(NodeClass(), -5);
            corvid_thread_detach(thread);
        });

    CorvidLivenessState* state = Begin(NodeClass(), 2);
    ASSERT_NE(state, nullptr);
    corvid_orrery_liveness_calculation_from_root(m_Root, state);
    corvid_orrery_liveness_calculation_from_root(m_Root, state); // already seen: nothing new
    corvid_orrery_liveness_calculation_end(state);
    stop.store(true, std::memory_order_relaxed);
    busy.join();

    // 4 and 6 match because their class derives from Node. 3 is reachable but of an unrelated
    // class, and 7 is not reachable.
    EXPECT_EQ(Sorted(m_Record.values), (std::multiset<int64_t>{1, 2, 4, 5, 6}));
    for (int32_t size : m_Record.groupSizes)
        EXPECT_TRUE(size >= 1 && size <= 2) << size;
    // One stop for each from_root call, even the second one that finds nothing new.
    EXPECT_EQ(m_Record.stops, 2);
    EXPECT_EQ(m_Record.starts, 2);
    EXPECT_FALSE(m_Record.reportedWhileStopped);
}

TEST_F(HeapLivenessTest, StaticsAreRootsAndShareTheSeenSetWithEarlierRoots)
{
    static corvid::Object* s_StaticApart = nullptr;
    static corvid::Object* s_StaticNull = nullptr;
    s_StaticApart = m_Apart;
    ASSERT_TRUE(corvid::heap::RegisterStaticRoot(&s_StaticApart));
    ASSERT_TRUE(corvid::heap::RegisterStaticRoot(&s_StaticNull));
    // The single unregister below must undo both registrations, which the empty last calculation
    // confirms.
    ASSERT_TRUE(corvid::heap::RegisterStaticRoot(&s_StaticApart)); // twice is once

    CorvidLivenessState* state = Begin(NodeClass(), 100);
    corvid_orrery_liveness_calculation_from_root(m_Root, state);
    const size_t fromRoot = m_Record.values.size();
    corvid_orrery_liveness_calculation_from_statics(state);
    corvid_orrery_liveness_calculation_end(state);
    EXPECT_EQ(fromRoot, 5u);
    // n1 is reachable from the static too, but was reported already.
    EXPECT_EQ(Sorted(m_Record.values), (std::multiset<int64_t>{1, 2, 4, 5, 6, 7}));

    corvid::heap::UnregisterStaticRoot(&s_StaticApart);
    corvid::heap::UnregisterStaticRoot(&s_StaticNull);
    // Assigning in place keeps the record's address, which the global pointer still uses.
    m_Record = LivenessRecord();
    state = Begin(NodeClass(), 100);
    corvid_orrery_liveness_calculation_from_statics(state);
    corvid_orrery_liveness_calculation_end(state);
    EXPECT_TRUE(m_Record.values.empty());
}

TEST_F(HeapLivenessTest, NullFilterReportsEveryReachableObjectAndEachCalculationStartsFresh)
{
    // If seen marks survived the first calculation, the second pass would report too little.
    for (int pass = 0; pass < 2; ++pass)
    {
        m_Record = LivenessRecord();
        CorvidLivenessState* state = Begin(nullptr, 0); // capacity 0: groups of one
        corvid_orrery_liveness_calculation_from_root(m_Root, state);
        corvid_orrery_liveness_calculation_end(state);
        // Nodes 1..6, the array and the blob.
        EXPECT_EQ(Sorted(m_Record.values), (std::multiset<int64_t>{-1000, -1000, 1, 2, 3, 4, 5, 6})) << pass;
        EXPECT_EQ(m_Record.groupSizes.size(), 8u);
    }
}

TEST_F(HeapLivenessTest, WalkGrowsItsBuffersWithTheWorldStopped)
{
    // Far more objects than the capacity hint reserved room for.
    constexpr int kWide = 6000;
    corvid::Object* array = NewNodeArray(kWide);
    const uint32_t handle = corvid_gchandle_new(array, 1);
    for (int i = 0; i < kWide; ++i)
    {
        HeapTestNode* node = NewNode(NodeClass(), i);
        // Links each node to the one before, so node 5 is reachable from slot 5 and from node 6
        // and must still be reported once. The links also form a chain 6000 nodes deep.
        node->first = i > 0 ? ArrayElement(array, i - 1) : nullptr;
        ArrayElement(array, i) = node;
    }
    CorvidLivenessState* state = Begin(NodeClass(), 1);
    corvid_orrery_liveness_calculation_from_root(array, state);
    corvid_orrery_liveness_calculation_end(state);
    corvid_gchandle_free(handle);

    // The array is walked but does not match the filter, so the count is 6000, not 6001.
    ASSERT_EQ(m_Record.values.size(), size_t(kWide));
    std::vector<int64_t> values = m_Record.values;
    std::sort(values.begin(), values.end());
    for (int i = 0; i < kWide; ++i)
        ASSERT_EQ(values[i], i);
}

TEST_F(HeapLivenessTest, FilterMatchesOnlyTheClassAndItsDescendants)
{
    CorvidLivenessState* state = Begin(DerivedNodeClass(), 16);
    corvid_orrery_liveness_calculation_from_root(m_Root, state);
    corvid_orrery_liveness_calculation_end(state);
    // The path to 6 runs through plain nodes 1, 2 and 5: the filter limits what is reported, not
    // what is walked.
    EXPECT_EQ(Sorted(m_Record.values), (std::multiset<int64_t>{4, 6}));

    // Roots that are not heap objects, and null arguments, report nothing.
    m_Record = LivenessRecord();
    static HeapTestNode s_NotOnHeap;
    // With a matching class, only its place outside the heap can keep this object out of the
    // report.
    s_NotOnHeap.klass = NodeClass();
    state = Begin(NodeClass(), 16);
    corvid_orrery_liveness_calculation_from_root(&s_NotOnHeap, state);
    corvid_orrery_liveness_calculation_from_root(nullptr, state);
    corvid_orrery_liveness_calculation_from_root(m_Root, nullptr);
    corvid_orrery_liveness_calculation_end(state);
    corvid_orrery_liveness_calculation_end(nullptr);
    EXPECT_TRUE(m_Record.values.empty());
}
} // namespace
} // namespace corvid_heap_test
