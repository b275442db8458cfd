// Many collections while two threads allocate and hand objects to each other
// through handles: nothing may be lost or freed early.
#include "Platform/ManagedRuntime/Heap/Tests/HeapTestSupport.h"

#include "corvid/HeapAllocator.h"
#include "corvid/HeapApi.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace corvid_heap_test
{
namespace
{
// Handle numbers are plain integers: a malloc-heap queue of them is fine.
struct HeapStressMailbox
{
    std::mutex mutex;
    std::deque<uint32_t> handles;

    void Post(uint32_t handle)
    {
        std::lock_guard<std::mutex> lock(mutex);
        handles.push_back(handle);
    }
    bool Take(uint32_t* handle)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (handles.empty())
            return false;
        *handle = handles.front();
        handles.pop_front();
        return true;
    }
};

// A parcel: node(value) -> child(~value) -> blob(value), all of it checked on arrival.
HeapTestNode* NewParcel(int64_t value)
{
    HeapTestNode* node = NewNode(NodeClass(), value);
    if (node == nullptr)
        return nullptr;
    HeapTestNode* child = NewNode(DerivedNodeClass(), ~value);
    node->first = child;
    if (child != nullptr)
        child->second = NewBlob(value);
    return node;
}

bool ParcelIntact(const corvid::Object* object, int64_t* valueOut)
{
    const HeapTestNode* node = static_cast<const HeapTestNode*>(object);
    if (node == nullptr || node->klass != NodeClass())
        return false;
    const HeapTestNode* child = static_cast<const HeapTestNode*>(node->first);
    if (child == nullptr || child->klass != DerivedNodeClass() || child->value != ~node->value)
        return false;
    *valueOut = node->value;
    return BlobIntact(child->second, node->value);
}

TEST(HeapStressTest, CollectionsWhileTwoThreadsExchangeObjectsThroughHandles)
{
    ASSERT_TRUE(corvid::heap::Initialize());
    constexpr int kParcelsPerThread = 4000;
    HeapStressMailbox mailboxes[2];
    std::atomic<int> finished{0};
    std::atomic<int> damaged{0};
    std::atomic<int> received{0};
    std::atomic<int64_t> receivedSum{0};

    auto receive = [&](uint32_t handle)
    {
        int64_t value = 0;
        if (!ParcelIntact(corvid_gchandle_get_target(handle), &value))
            damaged.fetch_add(1, std::memory_order_relaxed); // totals are read after join
        else
            receivedSum.fetch_add(value, std::memory_order_relaxed); // read after join
        received.fetch_add(1, std::memory_order_relaxed);            // read after join
        corvid_gchandle_free(handle);
    };

    auto worker = [&](int self)
    {
        CorvidThread* thread = corvid_thread_attach(nullptr);
        ASSERT_NE(thread, nullptr);
        // Parcels kept only on this thread's stack (the buffer is collector memory).
        std::vector<corvid::Object*, corvid::gc_allocator<corvid::Object*>> kept;
        std::vector<int64_t> keptValues;
        for (int i = 0; i < kParcelsPerThread; ++i)
        {
            const int64_t value = int64_t(self + 1) * 1000000 + i;
            HeapTestNode* parcel = NewParcel(value);
            if (parcel == nullptr)
            {
                damaged.fetch_add(1, std::memory_order_relaxed); // counted, read after join
                continue;
            }
            if (i % 8 == 0)
            {
                kept.push_back(parcel);
                keptValues.push_back(value);
            }
            mailboxes[1 - self].Post(corvid_gchandle_new(parcel, 1));
            uint32_t handle = 0;
            if (mailboxes[self].Take(&handle))
                receive(handle);
            if (i % 500 == 0)
                corvid_gc_collect(0);
        }
        for (size_t k = 0; k < kept.size(); ++k)
        {
            int64_t value = 0;
            if (!ParcelIntact(kept[k], &value) || value != keptValues[k])
                damaged.fetch_add(1, std::memory_order_relaxed); // read after join
        }
        finished.fetch_add(1, std::memory_order_release); // the main loop only watches the count
        decltype(kept)().swap(kept);                      // its buffer goes back while the thread is attached
        corvid_thread_detach(thread);
    };

    std::thread a(worker, 0);
    std::thread b(worker, 1);
    int collections = 0;
    // Acquire pairs with the workers' release; the loop ends when both are done.
    while (finished.load(std::memory_order_acquire) < 2 || collections < 10)
    {
        corvid_gc_collect(0);
        ++collections;
    }
    a.join();
    b.join();

    uint32_t handle = 0;
    for (HeapStressMailbox& mailbox : mailboxes)
    {
        while (mailbox.Take(&handle))
            receive(handle);
    }
    // Relaxed: the workers were joined, which orders their updates before these reads.
    EXPECT_EQ(damaged.load(std::memory_order_relaxed), 0);
    EXPECT_EQ(received.load(std::memory_order_relaxed), 2 * kParcelsPerThread);
    int64_t expectedSum = 0;
    for (int self = 0; self < 2; ++self)
        for (int i = 0; i < kParcelsPerThread; ++i)
            expectedSum += int64_t(self + 1) * 1000000 + i;
    EXPECT_EQ(receivedSum.load(std::memory_order_relaxed), expectedSum); // joined, as above
    EXPECT_GE(collections, 10);
}
} // namespace
} // namespace corvid_heap_test
