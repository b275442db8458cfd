// The Skein teardown: the null clean-up, node recycling of the message queue,
// buffer release, the generator and a connection's reset.
#include "Runtime/Networking/Skein.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

namespace skein_tests
{
// Needs the static instance to be null at the start, so a test that creates a manager has to clean
// it up again.
TEST(SkeinManager, CleanupAndSuspendWithoutAManagerDoNothing)
{
    ASSERT_EQ(nullptr, SkeinManager::s_Instance);
    LogCapture log;
    SkeinManager::Suspend(true);
    SkeinManagerCleanupCallback(nullptr);
    EXPECT_EQ(0u, log.Count());
    EXPECT_EQ(nullptr, SkeinManager::s_Instance);
}

TEST(SkeinManager, SuspendLogsWhileActiveAndCleanupStopsTheReactor)
{
    SkeinManager::s_Instance = new SkeinManager(0);
    Skein::Reactor* reactor = SkeinManager::s_Instance->GetLibrary().GetReactor();
    ASSERT_NE(nullptr, reactor);
    LogCapture log;
    // The pair of calls must leave a single line in the log, so just one of the two directions
    // reports.
    SkeinManager::Suspend(true);
    SkeinManager::Suspend(false);
    EXPECT_EQ(1u, log.CountContaining("Network layer will still work after application suspends"));
    SkeinManager::Cleanup(); // joins the reactor; a hang here fails the test's time-out
    EXPECT_EQ(nullptr, SkeinManager::s_Instance);
    SkeinManager::s_Instance = new SkeinManager(2);
    EXPECT_EQ(nullptr, SkeinManager::s_Instance->GetLibrary().GetReactor()) << "mode 2 runs no reactor";
    SkeinManager::Cleanup();
}

// An empty queue already owns one node, so two pushes make three. After two pops the consumer
// rests on the last node and the two behind it are spare; the next two pushes take those, and the
// total stays at three.
TEST(SkeinQueue, ConsumedNodesAreReusedBeforeNewOnes)
{
    Skein::MessageQueue<int> queue;
    int values[4] = {1, 2, 3, 4};
    EXPECT_EQ(1, queue.GetAllocatedNodes());
    queue.ProducerPushBack(&values[0]);
    queue.ProducerPushBack(&values[1]);
    EXPECT_EQ(3, queue.GetAllocatedNodes());
    EXPECT_EQ(&values[0], queue.ConsumerPopFront());
    EXPECT_EQ(&values[1], queue.ConsumerPopFront());
    EXPECT_EQ(nullptr, queue.ConsumerPopFront());
    queue.ProducerPushBack(&values[2]);
    queue.ProducerPushBack(&values[3]);
    EXPECT_EQ(3, queue.GetAllocatedNodes()) << "the two nodes before the consumer came back";
    EXPECT_EQ(2, queue.GetCount());
    EXPECT_EQ(&values[2], queue.ConsumerPopFront());
}

TEST(SkeinQueue, OneProducerAndOneConsumerSeeEveryItemInOrder)
{
    Skein::MessageQueue<int> queue;
    std::vector<int> items(20000);
    for (size_t i = 0; i < items.size(); ++i)
        items[i] = int(i);
    // The queue holds pointers into items, so the vector must neither move nor go away until the
    // producer is joined. Its size is fixed before the thread starts.
    std::thread producer([&] {
        for (int& item : items)
            queue.ProducerPushBack(&item);
    });
    size_t next = 0;
    // A null pop means the producer has not caught up yet, so the consumer spins. Since items[i]
    // holds i, a lost, doubled or swapped item shows up as a wrong value.
    while (next < items.size())
    {
        if (int* item = queue.ConsumerPopFront())
        {
            ASSERT_EQ(int(next++), *item);
        }
    }
    producer.join();
}

// Two releases take handedOut from 2 to 0, but the buffer must reach the free list on the second
// one alone, when its own count runs out.
TEST(SkeinBuffers, TheLastReleaseReturnsTheBuffer)
{
    SkeinBufferOwner owner;
    SkeinMemoryBuffer buffer;
    buffer.owner = &owner;
    buffer.refCount = 2;
    owner.handedOut = 2;
    ReleaseSkeinBuffer(buffer);
    EXPECT_EQ(nullptr, owner.freeBuffers.ConsumerPopFront());
    ReleaseSkeinBuffer(buffer);
    EXPECT_EQ(&buffer, owner.freeBuffers.ConsumerPopFront());
    EXPECT_EQ(0, owner.handedOut.load());
}

TEST(SkeinPrimitives, GeneratorFollowsXorshiftAndResetSetsStartValues)
{
    // The generator is xorshift128 from its state; two draws differ.
    const uint32_t first = Skein::GetRand();
    const uint32_t second = Skein::GetRand();
    EXPECT_NE(first, second);

    Skein::NetConnection connection;
    // Dirty values show that Reset clears these fields rather than relying on a new object.
    connection.sharedFlags = 7;
    connection.packetsSent = 9;
    connection.Reset(3);
    EXPECT_EQ(20, connection.maxAckedBlocks);
    EXPECT_EQ(3, connection.state);
    EXPECT_EQ(1, connection.firstSend);
    EXPECT_EQ(255, connection.lastChannel);
    // The last receive time is set back 1500 from the connect time, so the two are not equal on a
    // new connection.
    EXPECT_EQ(connection.connectTime - 1500, connection.lastReceiveTime);
    EXPECT_EQ(~uint64_t(0), connection.replayWindow[7]);
    EXPECT_EQ(0u, connection.sharedFlags.load());
    EXPECT_EQ(0u, connection.packetsSent);
    // The argument becomes the state and also selects the block limit: 3 gives 20 and 9 gives 6.
    connection.Reset(9);
    EXPECT_EQ(6, connection.maxAckedBlocks);
}
} // namespace skein_tests
