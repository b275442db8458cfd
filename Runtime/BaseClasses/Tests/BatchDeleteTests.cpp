/*
 * Tests deletion in two steps: the commit makes the objects unreachable and runs MainThreadCleanup
 * on the calling thread, and a deletion thread then runs the destructors. Probe objects report
 * both steps to a shared ProbeLog, which counts them by thread and keeps the order of destruction.
 * A test opens a batch with CreateBatchDelete, fills slots while counting them in objectCount, and
 * hands it over with CommitBatchDelete. CleanupBatchDelete finishes the committed work and ends
 * the thread, so results of the deletion thread are read only after it.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/BatchDelete.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <pthread.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace batch_delete_tests
{
// Records on which thread each step reached it.
struct ProbeLog
{
    pthread_t testThread;
    // Atomic because probes can be destroyed on the deletion thread while the test thread is
    // counting or reading.
    std::atomic<int> cleanupsOnTestThread{0};
    std::atomic<int> cleanupsElsewhere{0};
    std::atomic<int> destructorsOnTestThread{0};
    std::atomic<int> destructorsElsewhere{0};
    // Guards destructionOrder while probes are being destroyed. The tests read the vector without
    // it, which is sound only because they have ended the deletion thread first.
    std::mutex orderMutex;
    std::vector<int> destructionOrder;
};
// Null outside a test. The probe's destructor and cleanup go through it unchecked, so no probe may
// outlive the fixture's TearDown.
ProbeLog* g_ProbeLog = nullptr;

class DeletionProbe : public EditorExtension
{
public:
    DeletionProbe(MemLabelId label, ObjectCreationMode mode, int tag) : EditorExtension(label, mode), m_Tag(tag) {}
    ~DeletionProbe() override
    {
        // pthread_t is an opaque type, so POSIX provides pthread_equal for the comparison instead
        // of the == operator.
        const bool onTestThread = pthread_equal(pthread_self(), g_ProbeLog->testThread) != 0;
        (onTestThread ? g_ProbeLog->destructorsOnTestThread : g_ProbeLog->destructorsElsewhere)++;
        std::lock_guard<std::mutex> lock(g_ProbeLog->orderMutex);
        g_ProbeLog->destructionOrder.push_back(m_Tag);
    }
    void MainThreadCleanup() override
    {
        const bool onTestThread = pthread_equal(pthread_self(), g_ProbeLog->testThread) != 0;
        (onTestThread ? g_ProbeLog->cleanupsOnTestThread : g_ProbeLog->cleanupsElsewhere)++;
    }
    // The probe has no type record of its own and answers with the one stored for TextAsset.
    const Orrery::Type* GetTypeVirtualInternal() const override
    {
        return GetRuntimeTypeStorage(kRuntimeTypeDecl_TextAsset);
    }

private:
    int m_Tag;
};

class BatchDeleteTest : public testing::Test
{
protected:
    // The engine's start-up may have started the thread: each test starts and stops its own.
    void SetUp() override
    {
        m_Log.testThread = pthread_self();
        g_ProbeLog = &m_Log;
        // Must be read before the cleanup below stops the thread, or TearDown could not tell
        // whether to start it again.
        m_WasRunning = IsBatchDeleteRunning();
        CleanupBatchDelete();
    }
    void TearDown() override
    {
        // Comes before the log pointer is cleared, because the thread may still be running
        // destructors that write through it.
        CleanupBatchDelete();
        g_ProbeLog = nullptr;
        if (m_WasRunning)
            InitializeBatchDelete();
    }

    static DeletionProbe* NewProbe(int tag)
    {
        // The label here must match the one passed to the constructor, since the memory is later
        // freed under the label kept in the object. The caller owns the probe until a batch or
        // DestroySingleObject takes it.
        void* memory = ORRERY_MALLOC_ALIGNED(kMemBaseObject, sizeof(DeletionProbe), 16);
        DeletionProbe* probe = new (memory) DeletionProbe(kMemBaseObject, kCreateObjectDefault, tag);
        probe->AllocateAndAssignInstanceID();
        return probe;
    }

    ProbeLog m_Log;
    bool m_WasRunning = false;
};

TEST_F(BatchDeleteTest, StepOneOnTheCallerStepTwoOnTheDeletionThreadInSlotOrder)
{
    InitializeBatchDelete();
    ASSERT_TRUE(IsBatchDeleteRunning());
    std::vector<int> ids;
    BatchDelete batch;
    CreateBatchDelete(batch, 8);
    ASSERT_EQ(8u, batch.reservedCount);
    for (int tag = 0; tag < 5; ++tag)
    {
        // Slot 2 stays null; slots 5 to 7 are reserved and never used.
        DeletionProbe* probe = tag == 2 ? nullptr : NewProbe(tag);
        // objectCount counts the slots used, null ones included: it ends at 5 although there are
        // only four probes.
        batch.objects[batch.objectCount++] = probe;
        if (probe != nullptr)
            ids.push_back(probe->GetInstanceID());
    }
    CommitBatchDelete(batch);
    EXPECT_EQ(0u, batch.reservedCount);

    // Unreachable at once, cleaned up on this thread.
    for (int id : ids)
        EXPECT_EQ(nullptr, Object::IDToPointer(id));
    EXPECT_EQ(4, m_Log.cleanupsOnTestThread.load());
    EXPECT_EQ(0, m_Log.cleanupsElsewhere.load());

    // Waits for the deletion thread; checking the destructor counts before this would be a race.
    CleanupBatchDelete();
    EXPECT_FALSE(IsBatchDeleteRunning());
    EXPECT_EQ(0, m_Log.destructorsOnTestThread.load());
    EXPECT_EQ(4, m_Log.destructorsElsewhere.load());
    // Tag 2 is missing because its slot was null; the others keep their slot order.
    EXPECT_EQ((std::vector<int>{0, 1, 3, 4}), m_Log.destructionOrder);
}

TEST_F(BatchDeleteTest, InstanceIDsAreDeletedInBatchesAndMissingOnesSkipped)
{
    InitializeBatchDelete();
    BatchDelete wide;
    // A request is capped at 256 slots, so a caller with more objects has to go by reservedCount
    // and open further batches.
    CreateBatchDelete(wide, 1000);
    EXPECT_EQ(256u, wide.reservedCount);
    CommitBatchDelete(wide); // nothing used: all slots null

    std::vector<int> ids;
    for (int i = 0; i < 1000; ++i)
        ids.push_back(NewProbe(i)->GetInstanceID());
    // Gone already: their ids map to nothing and must not be freed twice.
    for (int i : {0, 255, 256, 999})
        DestroySingleObject(Object::IDToPointer(ids[i]));
    EXPECT_EQ(4, m_Log.destructorsOnTestThread.load());

    // The remaining 996 probes are destroyed on the deletion thread. Their cleanups and the four
    // from DestroySingleObject all ran here, which gives 1000.
    BatchDeleteObjectInternal(ids.data(), ids.size());
    BatchDeleteObjectInternal(ids.data(), 0); // writes nothing
    for (int id : ids)
        EXPECT_EQ(nullptr, Object::IDToPointer(id));
    CleanupBatchDelete();
    EXPECT_EQ(996, m_Log.destructorsElsewhere.load());
    EXPECT_EQ(1000, m_Log.cleanupsOnTestThread.load());
}

TEST_F(BatchDeleteTest, MoreBatchesThanTheRingHoldsWrapAround)
{
    InitializeBatchDelete();
    // 600 full-size records of 2,056 bytes are more than the 1 MiB ring holds.
    const int kBatches = 600;
    // 600 records take 1,233,600 bytes against the ring's 1,048,576, so later batches must reuse
    // space whose records the thread has finished with.
    for (int i = 0; i < kBatches; ++i)
    {
        BatchDelete batch;
        CreateBatchDelete(batch, 256);
        ASSERT_EQ(256u, batch.reservedCount);
        // One slot in use is enough, since the reservation and not the object count makes the
        // record full size.
        batch.objects[0] = NewProbe(i);
        batch.objectCount = 1;
        CommitBatchDelete(batch);
    }
    CleanupBatchDelete();
    EXPECT_EQ(kBatches, m_Log.destructorsElsewhere.load());
    ASSERT_EQ(size_t(kBatches), m_Log.destructionOrder.size());
    for (int i = 0; i < kBatches; ++i)
        EXPECT_EQ(i, m_Log.destructionOrder[i]);
}

TEST_F(BatchDeleteTest, WithoutTheThreadOrWhileABatchIsOpenBothStepsRunAtTheCommit)
{
    // SetUp has stopped the thread, so this commit has to run the destructor itself, on the test
    // thread.
    BatchDelete alone;
    CreateBatchDelete(alone, 1);
    alone.objects[alone.objectCount++] = NewProbe(1);
    CommitBatchDelete(alone);
    EXPECT_EQ(1, m_Log.destructorsOnTestThread.load());

    InitializeBatchDelete();
    BatchDelete outer;
    CreateBatchDelete(outer, 2);
    outer.objects[outer.objectCount++] = NewProbe(2);
    // A second open batch cannot share the ring: the outer commit would publish it unfilled.
    BatchDelete inner;
    CreateBatchDelete(inner, 2);
    EXPECT_TRUE(inner.immediate);
    inner.objects[inner.objectCount++] = NewProbe(3);
    CommitBatchDelete(inner);
    // Probes 1 and 3 are gone while the outer batch is still open. Probe 2 follows on the deletion
    // thread after its own commit, hence the order 1, 3, 2.
    EXPECT_EQ(2, m_Log.destructorsOnTestThread.load());
    CommitBatchDelete(outer);
    CleanupBatchDelete();
    EXPECT_EQ(1, m_Log.destructorsElsewhere.load());
    EXPECT_EQ((std::vector<int>{1, 3, 2}), m_Log.destructionOrder);
}

TEST_F(BatchDeleteTest, EmptyAndAbandonedBatchesAreHarmless)
{
    InitializeBatchDelete();
    BatchDelete empty;
    CreateBatchDelete(empty, 0);
    EXPECT_EQ(0u, empty.reservedCount);
    CommitBatchDelete(empty);

    BatchDelete abandoned;
    CreateBatchDelete(abandoned, 4);
    // Starts capturing before the cleanup, because both the cleanup and the late commit are
    // expected to log a message.
    LogCapture log;
    CleanupBatchDelete(); // the thread still ends
    EXPECT_TRUE(log.Contains("a deletion batch was opened and never committed"));
    // The batch was given up when the thread ended, so this commit is refused with a message and
    // does not start the thread again.
    CommitBatchDelete(abandoned);
    EXPECT_TRUE(log.Contains("the batch is no longer open"));
    EXPECT_FALSE(IsBatchDeleteRunning());
    EXPECT_EQ(0, m_Log.destructorsElsewhere.load());
}
} // namespace batch_delete_tests
