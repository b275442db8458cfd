/*
 * Exercises three allocators that hand out reusable things: versioned ids, dense handles with
 * storage attached, and fixed-size memory blocks. The id and handle tests pin the order in which
 * freed numbers come back and what a refused call leaves behind. The pool tests send a pool's
 * memory through a counting label, so that bubbles and the bubble list show up as live blocks, and
 * they skip themselves where custom labels are not routed. Where a refusal is logged, a LogCapture
 * counts or searches the entries. The closing tests cover the static pool list and container
 * allocators used from several threads.
 */
#include "Runtime/Utilities/HandleManager.h"
#include "Runtime/Utilities/MemoryPool.h"
#include "Runtime/Utilities/UniqueIDGenerator.h"

#include "Runtime/Utilities/Tests/CountingLabel.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <list>
#include <map>
#include <set>
#include <thread>
#include <vector>

namespace idallocatortests
{
TEST(UniqueIDGenerator, ReusedIndicesGetANewVersion)
{
    UniqueIDGenerator ids(kMemTest);
    UniqueSmallID first = ids.CreateID();
    // Index 0 is reserved, so a new generator starts at index 1, and the first version of an index
    // is 1.
    EXPECT_EQ(first.GetIndex(), 1u);
    EXPECT_EQ(first.GetVersion(), 1u);
    EXPECT_TRUE(ids.Exists(first));

    ids.DestroyID(first);
    EXPECT_FALSE(ids.Exists(first));
    UniqueSmallID again = ids.CreateID();
    EXPECT_EQ(again.GetIndex(), 1u);
    // The index is the same as before; only the version, now 2 instead of 1, separates the new id
    // from the stale one.
    EXPECT_EQ(again.GetVersion(), 2u);
    EXPECT_FALSE(ids.Exists(first)) << "the stale id is told apart";
    EXPECT_TRUE(ids.Exists(again));

    UniqueSmallID second = ids.CreateID();
    EXPECT_EQ(second.GetIndex(), 2u);
    // The count includes the reserved slot: 0, 1 and 2 make three.
    EXPECT_EQ(ids.GetSlotCount(), 3u);
}

TEST(UniqueIDGenerator, FreedIndicesAreReusedLastFreedFirst)
{
    UniqueIDGenerator ids(kMemTest);
    UniqueSmallID a = ids.CreateID();
    UniqueSmallID b = ids.CreateID();
    UniqueSmallID c = ids.CreateID();
    // Destroying by bare index and by full id feed the same free list. Index 1 goes in first and 3
    // second, so 3 comes out first, then 1, and only then the unused index 4.
    ids.DestroyPureIndex(a.GetIndex());
    ids.DestroyID(c);
    EXPECT_EQ(ids.CreatePureIndex(), c.GetIndex());
    EXPECT_EQ(ids.CreatePureIndex(), a.GetIndex());
    EXPECT_EQ(ids.CreatePureIndex(), 4u);
    EXPECT_TRUE(ids.Exists(b));
}

TEST(UniqueIDGenerator, VersionWrapsModulo256)
{
    UniqueIDGenerator ids(kMemTest);
    UniqueSmallID id;
    // Each pass reuses index 1 with the next version: 1, 2 and so on up to 255, and the 256th pass
    // gives 256 modulo 256, which is 0.
    for (int i = 0; i < 256; ++i)
    {
        id = ids.CreateID();
        ids.DestroyID(id);
    }
    EXPECT_EQ(id.GetVersion(), 0u);
    UniqueSmallID next = ids.CreateID();
    EXPECT_EQ(next.GetIndex(), 1u);
    // The 257th id has the same index and version as the first, so a stale id is told apart only
    // within 256 reuses of its index.
    EXPECT_EQ(next.GetVersion(), 1u);
    EXPECT_TRUE(ids.Exists(next));
    EXPECT_FALSE(ids.Exists(id));
}

TEST(UniqueIDGenerator, BadIdsAreRefusedWithoutCorruptingTheFreeList)
{
    UniqueIDGenerator ids(kMemTest);
    UniqueSmallID a = ids.CreateID();
    UniqueSmallID b = ids.CreateID();
    ids.DestroyID(a);
    {
        LogCapture log;
        ids.DestroyID(a);                     // twice
        ids.DestroyID(UniqueSmallID(999, 1)); // never issued
        ids.DestroyPureIndex(0);              // the reserved slot
        EXPECT_EQ(log.Count(), 3u);
    }
    EXPECT_FALSE(ids.Exists(UniqueSmallID(0u)));
    EXPECT_FALSE(ids.Exists(UniqueSmallID(999, 1)));
    // Index 1 was freed once, so it may come back once. Index 2 is still held by b, which makes 3
    // the only right answer for the next id.
    EXPECT_EQ(ids.CreateID().GetIndex(), a.GetIndex());
    EXPECT_EQ(ids.CreateID().GetIndex(), 3u) << "a second free entry for the same index would repeat it";
    EXPECT_TRUE(ids.Exists(b));
}

TEST(UniqueIDGenerator, DestroyAllAndCleanup)
{
    UniqueIDGenerator ids(kMemTest);
    UniqueSmallID a = ids.CreateID();
    UniqueSmallID b = ids.CreateID();
    ids.DestroyID(a);
    // Index 1 is already free here, so destroying everything must add only index 2 to the free
    // list.
    ids.DestroyAllIndices();
    EXPECT_FALSE(ids.Exists(b));
    // A set leaves the order of reuse open, yet an index handed out twice would shrink it to one
    // element and fail the comparison.
    std::set<uint32_t> reused = {ids.CreatePureIndex(), ids.CreatePureIndex()};
    EXPECT_EQ(reused, (std::set<uint32_t>{1, 2}));

    // Cleanup drops even the reserved slot. CreateID then has nothing to work with: it logs once
    // and returns the value 0.
    ids.Cleanup();
    EXPECT_EQ(ids.GetSlotCount(), 0u);
    LogCapture log;
    EXPECT_EQ(ids.CreateID().value, 0u);
    EXPECT_EQ(log.Count(), 1u);
}

TEST(HandleManager, CapacityDoublesAndFreedHandlesComeBackFirst)
{
    HandleManager handles;
    // Handles start at 0, unlike ids. The third handle does not fit a capacity of 2, so the
    // capacity doubles to 4.
    EXPECT_EQ(handles.Allocate(), 0u);
    EXPECT_EQ(handles.GetCapacity(), 1u);
    EXPECT_EQ(handles.Allocate(), 1u);
    EXPECT_EQ(handles.GetCapacity(), 2u);
    EXPECT_EQ(handles.Allocate(), 2u);
    EXPECT_EQ(handles.GetCapacity(), 4u);

    // Handle 0 is freed before 2, so 2 is reissued first, then 0. Handle 3 is new but still fits
    // the capacity of 4.
    handles.Free(0);
    handles.Free(2);
    EXPECT_EQ(handles.Allocate(), 2u);
    EXPECT_EQ(handles.Allocate(), 0u);
    EXPECT_EQ(handles.Allocate(), 3u);
    EXPECT_EQ(handles.GetCapacity(), 4u);

    LogCapture log;
    handles.Free(17);
    EXPECT_EQ(log.Count(), 1u);
    // Both freed handles were reissued above, so a count of 0 shows that the refused handle 17 was
    // not added to the freed list.
    EXPECT_EQ(handles.GetFreedCount(), 0u);
}

TEST(HandleManager, RegisteredStorageFollowsTheHandles)
{
    // Declared before the bit sets that refer to it, so it is destroyed after them.
    HandleManager handles;
    // The second argument is the value a bit takes when its handle is allocated: bits in this set
    // start set and are counted, those in the next start clear.
    HandleIndexedCountedBitSet visible(handles, true);
    HandleIndexedBitSet dirty(handles, false);
    float* radii = reinterpret_cast<float*>(0x1); // registration nulls it
    const float kNew = 1.5f;
    const float kFreed = -1.0f;
    // The manager is given the address of the pointer, not its value, and updates radii when
    // storage is made. Allocating a handle writes kNew into its element and freeing it writes
    // kFreed.
    handles.RegisterPodArray(sizeof(float), reinterpret_cast<void**>(&radii), &kNew, &kFreed);
    EXPECT_EQ(radii, nullptr);

    // 40 handles: the bit arrays grow past one word.
    for (uint32_t i = 0; i < 40; ++i)
        ASSERT_EQ(handles.Allocate(), i);
    // Doubling from 1 reaches 32, and the 33rd handle takes it to 64.
    EXPECT_EQ(handles.GetCapacity(), 64u);
    EXPECT_EQ(visible.GetCount(), 40u);
    for (uint32_t i = 0; i < 40; ++i)
    {
        EXPECT_TRUE(visible.Test(i));
        EXPECT_FALSE(dirty.Test(i));
        EXPECT_EQ(radii[i], kNew);
    }
    EXPECT_FALSE(visible.Test(40)) << "never allocated";
    EXPECT_FALSE(visible.Test(1000)) << "beyond the capacity";

    visible.Clear(5);
    visible.Clear(5);
    EXPECT_EQ(visible.GetCount(), 39u) << "clearing a clear bit does not count";
    // Freeing clears the handle's bit and lowers the count from 39 to 38, because bit 6 was still
    // set.
    handles.Free(6);
    EXPECT_EQ(visible.GetCount(), 38u);
    EXPECT_FALSE(visible.Test(6));
    EXPECT_EQ(radii[6], kFreed);
    handles.Free(5);
    EXPECT_EQ(visible.GetCount(), 38u) << "its bit was already clear";

    // Set by hand on another handle, to show below that reissuing handle 5 leaves its neighbours'
    // bits alone.
    dirty.Set(7);
    EXPECT_EQ(handles.Allocate(), 5u);
    EXPECT_TRUE(visible.Test(5));
    EXPECT_EQ(visible.GetCount(), 39u);
    // Reissuing writes the new-handle value again, replacing the kFreed that Free(5) left.
    EXPECT_EQ(radii[5], kNew);
    EXPECT_TRUE(dirty.Test(7));

    handles.UnregisterPodArray(reinterpret_cast<void**>(&radii));
    EXPECT_EQ(radii, nullptr);
}

TEST(HandleManager, StorageRegisteredLateCoversTheIssuedHandles)
{
    HandleManager handles;
    for (int i = 0; i < 3; ++i)
        handles.Allocate();
    // Leaves a hole, so that late registration has to tell issued handles from freed ones.
    handles.Free(1);

    HandleIndexedCountedBitSet late(handles, true);
    int32_t* ids = nullptr;
    const int32_t kNew = 7;
    const int32_t kFreed = -1;
    // With handles already issued, registration makes and fills the storage at once: elements 0
    // and 2 get kNew, the freed element 1 gets kFreed. The late bit set likewise counts 2, not 3.
    handles.RegisterPodArray(sizeof(int32_t), reinterpret_cast<void**>(&ids), &kNew, &kFreed);
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(late.GetCount(), 2u);
    EXPECT_TRUE(late.Test(0));
    EXPECT_FALSE(late.Test(1));
    EXPECT_EQ(ids[0], kNew);
    EXPECT_EQ(ids[1], kFreed);
    handles.UnregisterPodArray(reinterpret_cast<void**>(&ids));

    int32_t invalid[3] = {1, 2, 3};
    HandleManager::SetHandleArrayInvalid(invalid, 3);
    EXPECT_EQ(invalid[0], -1);
    EXPECT_EQ(invalid[2], -1);
}

// Gives each test a label that counts live blocks. Skipping in SetUp keeps the test body from
// running, since the counts would mean nothing if the label's memory came from elsewhere. The
// label is a fixture member, so it outlives the pools that the tests make on the stack.
class MemoryPoolTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!m_Counted.IsRouted())
            GTEST_SKIP() << "needs custom labels routed to their own allocator";
    }
    CountingLabel m_Counted;
};

TEST_F(MemoryPoolTest, SizesAreRoundedAndBubblesAreCarvedInAddressOrder)
{
    // A block size of 4 is raised to 8 and a bubble size of 5000 to 8192, which gives 8192 / 8 =
    // 1024 blocks in a bubble.
    MemoryPool pool(m_Counted.Label(), false, "test", 4, 5000);
    EXPECT_EQ(pool.GetBlockSize(), 8);
    EXPECT_EQ(pool.GetBubbleSize(), 8192);
    EXPECT_EQ(pool.GetBlocksPerBubble(), 1024);
    EXPECT_EQ(m_Counted.LiveBlocks(), 0u) << "bubbles are made on demand";

    char* first = static_cast<char*>(pool.Allocate());
    // A request of exactly the block size is accepted.
    char* second = static_cast<char*>(pool.Allocate(8));
    EXPECT_EQ(second, first + 8);
    EXPECT_EQ(pool.GetBubbleCount(), 1u);
    EXPECT_EQ(m_Counted.LiveBlocks(), 2u) << "one bubble and the bubble list";

    pool.Deallocate(first);
    EXPECT_EQ(pool.Allocate(), first) << "the free list is last in, first out";
    pool.Deallocate(nullptr);
    // The bubble list's own memory goes too, which is why the live count falls from 2 to 0.
    pool.DeallocateAll();
    EXPECT_EQ(m_Counted.LiveBlocks(), 0u);
    EXPECT_EQ(pool.GetBubbleCount(), 0u);
}

TEST_F(MemoryPoolTest, ANewBubbleIsMadeWhenTheListRunsOut)
{
    MemoryPool pool(m_Counted.Label(), false, "test", 1024, 4096);
    ASSERT_EQ(pool.GetBlocksPerBubble(), 4);
    std::set<void*> blocks;
    // With four blocks in a bubble, nine blocks need three bubbles: 4 + 4 + 1.
    for (int i = 0; i < 9; ++i)
        blocks.insert(pool.Allocate());
    // The set merges equal pointers, so nine elements mean that no block was handed out twice.
    // Null is checked apart because a single null would count as an element.
    EXPECT_EQ(blocks.size(), 9u);
    EXPECT_EQ(blocks.count(nullptr), 0u);
    EXPECT_EQ(pool.GetBubbleCount(), 3u);
    EXPECT_EQ(m_Counted.LiveBlocks(), 4u) << "three bubbles and the bubble list";
    pool.DeallocateAll();
    EXPECT_EQ(m_Counted.LiveBlocks(), 0u);
}

TEST_F(MemoryPoolTest, OversizeRequestsAreRefused)
{
    MemoryPool pool(m_Counted.Label(), false, "test", 8, 4096);
    LogCapture log;
    EXPECT_EQ(pool.Allocate(9), nullptr);
    EXPECT_TRUE(log.Contains("requested larger amount than block size! requested: 9, blocksize: 8"));
    EXPECT_EQ(log.Get()[0].type, kLogTypeError);
    // The size is checked before a bubble is made, so a refusal costs no memory.
    EXPECT_EQ(pool.GetBubbleCount(), 0u);

    MemoryPool bigBlocks(m_Counted.Label(), false, "test", 10000, 4096);
    EXPECT_EQ(bigBlocks.GetBubbleSize(), 12288) << "a bubble holds at least one block";
    EXPECT_NE(bigBlocks.Allocate(), nullptr);
}

// An allocator that has no memory to give, so that a pool built on it fails when it asks for its
// first bubble.
class RefusingPoolAllocator : public BaseAllocator
{
public:
    RefusingPoolAllocator() : BaseAllocator("TEST_REFUSING_POOL") {}
    void* Allocate(size_t, size_t) override { return nullptr; }
    void* Reallocate(void*, size_t, size_t) override { return nullptr; }
    void Deallocate(void*) override {}
    bool Contains(const void*) const override { return false; }
    size_t GetPtrSize(const void*) const override { return 0; }
};

TEST(MemoryPoolFailure, AMissingBubbleIsReportedAsOutOfMemory)
{
    RefusingPoolAllocator refusing;
    MemLabelId label = GetMemoryManager().AddCustomAllocator(&refusing);
    // The label may be refused or lead to another allocator. Either way the test cannot run, but a
    // label that was granted must be handed back first, because the allocator lives on this stack.
    if (label < 0 || GetMemoryManager().GetAllocator(label) != &refusing)
    {
        if (label >= 0)
            GetMemoryManager().RemoveCustomAllocator(label);
        GTEST_SKIP() << "needs custom labels routed to their own allocator";
    }
    {
        // The inner scope destroys the pool before its label is removed below.
        MemoryPool pool(label, false, "test", 64, 4096);
        LogCapture log;
        EXPECT_EQ(pool.Allocate(), nullptr);
        EXPECT_TRUE(log.Contains("out of memory!"));
        EXPECT_EQ(pool.GetBubbleCount(), 0u);
        EXPECT_EQ(pool.Allocate(), nullptr) << "and again, without a corrupt free list";
    }
    GetMemoryManager().RemoveCustomAllocator(label);
}

TEST(MemoryPoolStatics, StaticPoolsRegisterAndLeaveTheListWhenDestroyed)
{
    // Other pools in the process may be registered already, so the test compares with this count
    // instead of with fixed numbers.
    size_t before = MemoryPool::GetStaticMemoryPoolCount();
    {
        // Scoped so that the destructor runs before the last check; an entry left in the list
        // would point at a dead stack object.
        MemoryPool pool(kMemPoolAlloc, false, "test", 16, 4096);
        MemoryPool::RegisterStaticMemoryPool(&pool);
        EXPECT_EQ(MemoryPool::GetStaticMemoryPoolCount(), before + 1);
    }
    EXPECT_EQ(MemoryPool::GetStaticMemoryPoolCount(), before);
}

struct PoolNodeItem
{
    int value;
    double weight;
};

// Four threads allocate and free nodes at the same time. Each thread owns its containers, so the
// allocator behind them is what they share.
TEST(MemoryPoolStatics, ContainersShareOnePoolPerNodeSizeAcrossThreads)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [t]
            {
                std::list<PoolNodeItem, memory_pool<PoolNodeItem>> items;
                std::map<int, int, std::less<int>, memory_pool<std::pair<const int, int>>> byKey;
                for (int i = 0; i < 2000; ++i)
                {
                    items.push_back({i, t * 1.0});
                    byKey[i] = t;
                    // Mixes frees into the allocations: every third round drops the oldest list
                    // item and the key i / 2, for example key 3 when i is 6.
                    if (i % 3 == 0)
                    {
                        items.pop_front();
                        byKey.erase(i / 2);
                    }
                }
                // Only values from 0 to 1999 are pushed, so counting the non-negative ones must
                // give the list's size; an overwritten node could break that.
                int sum = 0;
                for (const PoolNodeItem& item : items)
                    sum += item.value >= 0;
                EXPECT_EQ(static_cast<size_t>(sum), items.size());
            });
    for (std::thread& thread : threads)
        thread.join();

    std::vector<int, memory_pool<int>> array(100, 3); // arrays come from the heap, not the pool
    EXPECT_EQ(array[99], 3);
}
} // namespace idallocatortests
