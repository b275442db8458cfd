// GC handles and allocation: what keeps objects alive and what does not.
#include "Platform/ManagedRuntime/Heap/Tests/HeapTestSupport.h"

#include "corvid/HeapAllocator.h"
#include "corvid/HeapApi.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <cstring>
#include <vector>

namespace corvid_heap_test
{
namespace
{
class HeapHandleTest : public HeapTest
{
};

TEST_F(HeapHandleTest, WeakHandleReadsNullOnceUnreachable_StrongKeepsTarget)
{
    constexpr int kCount = 64;
    uint32_t strong[kCount];
    uint32_t weakToHeld[kCount];
    uint32_t weakOnly[kCount];
    RunOnAttachedThread(
        [&]
        {
            for (int i = 0; i < kCount; ++i)
            {
                HeapTestNode* held = NewNode(NodeClass(), 1000 + i);
                held->first = NewBlob(i); // reachable only through the held node
                strong[i] = corvid_gchandle_new(held, 1);
                weakToHeld[i] = corvid_gchandle_new_weakref(held, 0);
                weakOnly[i] = corvid_gchandle_new_weakref(NewNode(NodeClass(), -i), 0);
            }
        });

    // Only handle numbers pass through this thread: a target pointer left in
    // its stack would keep the target alive for the conservative collector.
    CollectFromCleanStack();
    RunOnAttachedThread(
        [&]
        {
            for (int i = 0; i < kCount; ++i)
            {
                EXPECT_EQ(corvid_gchandle_get_target(weakOnly[i]), nullptr) << i;
                HeapTestNode* held = static_cast<HeapTestNode*>(corvid_gchandle_get_target(strong[i]));
                ASSERT_NE(held, nullptr);
                EXPECT_EQ(held->value, 1000 + i);
                EXPECT_TRUE(BlobIntact(held->first, i));
                EXPECT_EQ(corvid_gchandle_get_target(weakToHeld[i]), held);
            }
        });

    for (int i = 0; i < kCount; ++i)
        corvid_gchandle_free(strong[i]);
    CollectFromCleanStack();
    for (int i = 0; i < kCount; ++i)
    {
        EXPECT_EQ(corvid_gchandle_get_target(weakToHeld[i]) == nullptr, true) << i;
        corvid_gchandle_free(weakToHeld[i]);
        corvid_gchandle_free(weakOnly[i]);
    }
}

TEST_F(HeapHandleTest, FreedHandleNumberStaysDeadWhenItsSlotIsReused)
{
    HeapTestNode* a = NewNode(NodeClass(), 1);
    HeapTestNode* b = NewNode(NodeClass(), 2);
    const size_t before = corvid::heap::HandleCount();
    const uint32_t first = corvid_gchandle_new(a, 1);
    ASSERT_NE(first, 0u);
    corvid_gchandle_free(first);
    const uint32_t second = corvid_gchandle_new(b, 1); // takes the freed slot
    EXPECT_NE(second, first);
    EXPECT_EQ(corvid_gchandle_get_target(first), nullptr);
    EXPECT_EQ(corvid_gchandle_get_target(second), b);

    LogCapture log;
    corvid_gchandle_free(first); // stale: must not free the new owner's slot
    EXPECT_EQ(log.CountContaining("not a live handle"), 1u);
    EXPECT_EQ(corvid_gchandle_get_target(second), b);
    corvid_gchandle_free(second);
    EXPECT_EQ(corvid::heap::HandleCount(), before);
}

TEST_F(HeapHandleTest, InvalidHandleNumbersAreRejected)
{
    const uint32_t weak = corvid_gchandle_new_weakref(NewNode(NodeClass(), 3), 0);
    const uint32_t cases[] = {0u, 0xffffffffu, weak ^ 0x2u /* other weak kind, same slot */, weak + (1u << 26)};
    LogCapture log;
    for (uint32_t handle : cases)
    {
        EXPECT_EQ(corvid_gchandle_get_target(handle), nullptr) << handle;
        corvid_gchandle_free(handle);
    }
    EXPECT_EQ(log.CountContaining("not a live handle"), sizeof(cases) / sizeof(cases[0]));
    corvid_gchandle_free(weak);
}

TEST_F(HeapHandleTest, NullAndNonHeapTargets)
{
    const uint32_t strongNull = corvid_gchandle_new(nullptr, 1);
    const uint32_t weakNull = corvid_gchandle_new_weakref(nullptr, 0);
    ASSERT_NE(strongNull, 0u);
    ASSERT_NE(weakNull, 0u);
    EXPECT_EQ(corvid_gchandle_get_target(strongNull), nullptr);
    EXPECT_EQ(corvid_gchandle_get_target(weakNull), nullptr);

    // An object outside the collector's heap never dies: a weak handle keeps reading it.
    static HeapTestNode s_StaticNode;
    const uint32_t weakStatic = corvid_gchandle_new_weakref(&s_StaticNode, 1);
    corvid_gc_collect(0);
    EXPECT_EQ(corvid_gchandle_get_target(weakStatic), &s_StaticNode);
    corvid_gchandle_free(strongNull);
    corvid_gchandle_free(weakNull);
    corvid_gchandle_free(weakStatic);
}

TEST_F(HeapHandleTest, AllocationZeroesMemoryAndRefusesBadRequests)
{
    // Dirty some pointer-free blocks and let them die, so later ones likely reuse them.
    RunOnAttachedThread(
        []
        {
            for (int i = 0; i < 64; ++i)
                std::memset(static_cast<void*>(corvid::heap::AllocateObject(BlobClass(), 4096)), 0xab, 4096);
        });
    corvid_gc_collect(0);
    size_t nonZero = 0;
    for (int n = 0; n < 64; ++n)
    {
        const unsigned char* bytes =
            reinterpret_cast<const unsigned char*>(corvid::heap::AllocateObject(BlobClass(), 4096));
        ASSERT_NE(bytes, nullptr);
        for (size_t i = 0; i < 4096; ++i)
            nonZero += bytes[i] != 0;
    }
    EXPECT_EQ(nonZero, 0u); // the collector does not zero pointer-free memory itself

    LogCapture log;
    EXPECT_EQ(corvid::heap::AllocateObject(nullptr, 64), nullptr);
    EXPECT_EQ(corvid::heap::AllocateObject(NodeClass(), ~size_t(0) / 2), nullptr);
    EXPECT_EQ(log.Count(), 2u);
    // The untyped allocators refuse absurd sizes the same way, each saying so.
    void* (*const untyped[])(size_t) = {corvid::heap::AllocateAtomic, corvid::heap::AllocateScanned,
                                        corvid::heap::AllocateUncollectable};
    for (size_t i = 0; i < sizeof(untyped) / sizeof(untyped[0]); ++i)
    {
        EXPECT_EQ(untyped[i](~size_t(0) / 2), nullptr) << i;
        EXPECT_EQ(log.Count(), 3u + i) << i;
    }
}

TEST_F(HeapHandleTest, GcAllocatorBufferKeepsItsObjectsAlive)
{
    std::vector<corvid::Object*, corvid::gc_allocator<corvid::Object*>> nodes;
    RunOnAttachedThread([] {}); // an unrelated thread coming and going between
    for (int i = 0; i < 2000; ++i)
        nodes.push_back(NewNode(NodeClass(), i * 7));
    corvid_gc_collect(0);
    for (int i = 0; i < 2000; ++i)
    {
        // Fresh objects made after the collection would reuse freed memory.
        NewNode(NodeClass(), -1);
    }
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(static_cast<HeapTestNode*>(nodes[i])->value, i * 7) << i;
}
} // namespace
} // namespace corvid_heap_test
