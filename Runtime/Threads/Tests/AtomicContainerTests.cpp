#include "Runtime/Threads/AtomicList.h"
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Threads/AtomicStack.h"
#include "Runtime/Threads/Thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <set>
#include <vector>

namespace atomiccontainertests
{
struct alignas(16) NodeStorage
{
    AtomicNode node;
};

AtomicNode* NewNode(intptr_t value)
{
    AtomicNode* node = static_cast<AtomicNode*>(ORRERY_MALLOC_ALIGNED(kMemThread, sizeof(AtomicNode), 16));
    node->_next = nullptr;
    node->data[0] = reinterpret_cast<void*>(value);
    node->data[1] = reinterpret_cast<void*>(value * 2);
    node->data[2] = reinterpret_cast<void*>(value * 3);
    return node;
}

intptr_t ValueOf(const AtomicNode* node)
{
    return reinterpret_cast<intptr_t>(node->data[0]);
}

// ---------------------------------------------------------------------------

TEST(AtomicStackTests, EmptyStackPopsNull)
{
    AtomicStack* stack = CreateAtomicStack();
    EXPECT_TRUE(stack->IsEmpty());
    EXPECT_EQ(nullptr, stack->Pop());
    EXPECT_EQ(nullptr, stack->PopAll());
    DestroyAtomicStack(stack);
}

TEST(AtomicStackTests, PushIsLastInFirstOutAndPushAllKeepsChainOrder)
{
    AtomicNode nodes[5] = {};
    AtomicStack stack;
    stack.Push(&nodes[3]);
    stack.Push(&nodes[4]);
    nodes[0].Link(&nodes[1]);
    nodes[1].Link(&nodes[2]);
    stack.PushAll(&nodes[0], &nodes[2]);

    const int expected[] = {0, 1, 2, 4, 3};
    for (int index : expected)
        EXPECT_EQ(&nodes[index], stack.Pop());
    EXPECT_TRUE(stack.IsEmpty());
}

TEST(AtomicStackTests, PopAllReturnsTheWholeChainTopFirst)
{
    AtomicNode nodes[3] = {};
    AtomicStack stack;
    for (AtomicNode& node : nodes)
        stack.Push(&node);
    AtomicNode* chain = stack.PopAll();
    EXPECT_TRUE(stack.IsEmpty());
    ASSERT_EQ(&nodes[2], chain);
    ASSERT_EQ(&nodes[1], chain->Next());
    ASSERT_EQ(&nodes[0], chain->Next()->Next());
    EXPECT_EQ(nullptr, nodes[0].Next());
}

struct StackStress
{
    AtomicStack* stack;
    std::atomic<int> popped{0};
};

void* PopAndPushBack(void* userData)
{
    StackStress* stress = static_cast<StackStress*>(userData);
    for (int i = 0; i < 50000; ++i)
    {
        AtomicNode* nodes[3];
        int taken = 0;
        for (; taken < 3; ++taken)
        {
            nodes[taken] = stress->stack->Pop();
            if (nodes[taken] == nullptr)
                break;
        }
        for (int j = 0; j < taken; ++j)
            stress->stack->Push(nodes[j]);
        stress->popped.fetch_add(taken, std::memory_order_relaxed);
    }
    return nullptr;
}

TEST(AtomicStackTests, ConcurrentPopAndPushNeverLosesOrDuplicatesANode)
{
    const int kNodes = 64;
    std::vector<NodeStorage> storage(kNodes);
    StackStress stress;
    stress.stack = CreateAtomicStack();
    for (NodeStorage& s : storage)
        stress.stack->Push(&s.node);

    Thread threads[4];
    for (Thread& t : threads)
        t.Run(PopAndPushBack, &stress);
    for (Thread& t : threads)
        t.WaitForExit();

    std::set<AtomicNode*> seen;
    while (AtomicNode* node = stress.stack->Pop())
        EXPECT_TRUE(seen.insert(node).second) << "node popped twice";
    EXPECT_EQ(size_t(kNodes), seen.size());
    EXPECT_GT(stress.popped.load(), 0);
    DestroyAtomicStack(stress.stack);
}

// ---------------------------------------------------------------------------

TEST(AtomicQueueTests, DequeueIsFirstInFirstOutAndCarriesAllDataWords)
{
    AtomicQueue* queue = CreateAtomicQueue(kMemThread);
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_EQ(nullptr, queue->Dequeue());

    queue->Enqueue(NewNode(1));
    AtomicNode* second = NewNode(2);
    AtomicNode* third = NewNode(3);
    second->Link(third);
    queue->EnqueueAll(second, third);
    queue->Enqueue(NewNode(4));
    EXPECT_FALSE(queue->IsEmpty());

    for (intptr_t expected = 1; expected <= 4; ++expected)
    {
        AtomicNode* node = queue->Dequeue();
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(expected, ValueOf(node));
        EXPECT_EQ(reinterpret_cast<void*>(expected * 2), node->data[1]);
        EXPECT_EQ(reinterpret_cast<void*>(expected * 3), node->data[2]);
        ORRERY_FREE(kMemThread, node);
    }
    EXPECT_EQ(nullptr, queue->Dequeue());
    EXPECT_TRUE(queue->IsEmpty());
    DestroyAtomicQueue(queue, kMemThread);
}

struct QueueStress
{
    static const int kProducers = 3;
    static const int kPerProducer = 20000;
    AtomicQueue* queue;
    std::atomic<int> producerIndex{0};
    std::atomic<int> consumed{0};
    std::atomic<bool> orderBroken{false};
    std::vector<AtomicNode*> returned[3];
    std::atomic<int> consumerIndex{0};
};

void* Produce(void* userData)
{
    QueueStress* stress = static_cast<QueueStress*>(userData);
    intptr_t producer = stress->producerIndex.fetch_add(1);
    for (intptr_t i = 0; i < QueueStress::kPerProducer; ++i)
        stress->queue->Enqueue(NewNode(producer * 1000000 + i));
    return nullptr;
}

void* Consume(void* userData)
{
    QueueStress* stress = static_cast<QueueStress*>(userData);
    int consumer = stress->consumerIndex.fetch_add(1);
    intptr_t lastSeen[QueueStress::kProducers] = {-1, -1, -1};
    const int total = QueueStress::kProducers * QueueStress::kPerProducer;
    while (stress->consumed.load() < total)
    {
        AtomicNode* node = stress->queue->Dequeue();
        if (node == nullptr)
            continue;
        intptr_t value = ValueOf(node);
        intptr_t producer = value / 1000000;
        intptr_t sequence = value % 1000000;
        // Each producer's elements come out in the order it put them in.
        if (producer < 0 || producer >= QueueStress::kProducers || sequence <= lastSeen[producer] ||
            node->data[2] != reinterpret_cast<void*>(value * 3))
            stress->orderBroken = true;
        else
            lastSeen[producer] = sequence;
        stress->returned[consumer].push_back(node);
        stress->consumed.fetch_add(1);
    }
    return nullptr;
}

TEST(AtomicQueueTests, ConcurrentProducersAndConsumersDeliverEachElementOnceInOrder)
{
    QueueStress stress;
    stress.queue = CreateAtomicQueue(kMemThread);
    Thread producers[QueueStress::kProducers];
    Thread consumers[3];
    for (Thread& t : consumers)
        t.Run(Consume, &stress);
    for (Thread& t : producers)
        t.Run(Produce, &stress);
    for (Thread& t : producers)
        t.WaitForExit();
    for (Thread& t : consumers)
        t.WaitForExit();

    EXPECT_FALSE(stress.orderBroken.load());
    EXPECT_TRUE(stress.queue->IsEmpty());
    std::set<AtomicNode*> distinct;
    for (auto& list : stress.returned)
        for (AtomicNode* node : list)
            EXPECT_TRUE(distinct.insert(node).second) << "node handed out twice";
    EXPECT_EQ(size_t(QueueStress::kProducers * QueueStress::kPerProducer), distinct.size());
    for (AtomicNode* node : distinct)
        ORRERY_FREE(kMemThread, node);
    DestroyAtomicQueue(stress.queue, kMemThread);
}

// ---------------------------------------------------------------------------

TEST(AtomicListTests, AddSucceedsOnlyWithTheCurrentTag)
{
    AtomicNode nodes[3] = {};
    AtomicList list;
    list.Init();
    EXPECT_EQ(nullptr, list.Peek());
    EXPECT_EQ(0u, list.Tag());

    nodes[0].Link(&nodes[1]);
    ASSERT_TRUE(list.Add(&nodes[0], &nodes[1], 0));
    EXPECT_FALSE(list.Add(&nodes[2], &nodes[2], 1));
    EXPECT_EQ(&nodes[0], list.Peek());
    EXPECT_EQ(0u, list.Tag());

    // A later add goes in front of the earlier chain.
    ASSERT_TRUE(list.Add(&nodes[2], &nodes[2], 0));
    uint64_t tag = 99;
    EXPECT_EQ(&nodes[2], list.Load(tag));
    EXPECT_EQ(0u, tag);
    EXPECT_EQ(&nodes[0], nodes[2].Next());
}

TEST(AtomicListTests, ClearNeedsBothHeadAndTagAndRaisesTheTag)
{
    AtomicNode nodes[2] = {};
    AtomicList list;
    list.Reset(&nodes[0], 6);

    EXPECT_EQ(nullptr, list.Clear(&nodes[1], 6));
    EXPECT_EQ(nullptr, list.Clear(&nodes[0], 5));
    EXPECT_EQ(&nodes[0], list.Peek());
    EXPECT_EQ(6u, list.Tag());

    EXPECT_EQ(&nodes[0], list.Clear(&nodes[0], 6));
    EXPECT_EQ(nullptr, list.Peek());
    EXPECT_EQ(7u, list.Tag());
}

TEST(AtomicListTests, TouchTakesTheChainAndSetsTheTag)
{
    AtomicNode nodes[2] = {};
    AtomicList list;
    list.Init();
    nodes[0].Link(&nodes[1]);
    list.Add(&nodes[0], &nodes[1], 0);

    EXPECT_EQ(&nodes[0], list.Touch(12));
    EXPECT_EQ(nullptr, list.Peek());
    EXPECT_EQ(12u, list.Tag());
    EXPECT_EQ(nullptr, list.Touch(13));
    EXPECT_FALSE(list.Add(&nodes[0], &nodes[1], 12));
}
} // namespace atomiccontainertests
