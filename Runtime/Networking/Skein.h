#pragma once
// The shut-down path of the Skein transport: its manager's pause handler and
// clean-up, the single-producer single-consumer message queue its threads
// exchange buffers through, reference-counted buffers, a connection's reset,
// and its random generator and millisecond time stamp. Nothing creates a
// manager in the player, so the registered clean-up finds none and returns.
//
//   Skein::MessageQueue<SkeinMemoryBuffer> queue;
//   queue.ProducerPushBack(buffer);              // the producing thread
//   SkeinMemoryBuffer* next = queue.ConsumerPopFront();   // the consuming thread
//
// One producer and one consumer per queue; the manager's functions run on the main thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace Skein
{
// A single-producer single-consumer queue with a permanent dummy node; nodes the
// consumer has passed are handed out again before new ones are allocated.
template <class T> class MessageQueue
{
public:
    MessageQueue()
    {
        Node* dummy = AllocateNode();
        m_Tail = m_OldestRecyclable = m_CachedConsumer = dummy;
        m_Consumer.store(dummy, std::memory_order_relaxed); // relaxed: before any other thread sees the queue
    }
    ~MessageQueue()
    {
        Node* node = m_OldestRecyclable;
        while (node != nullptr)
        {
            Node* next = node->next.load(std::memory_order_relaxed); // relaxed: no thread uses the queue any more
            delete node;
            node = next;
        }
    }
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    bool ProducerPushBack(T* payload)
    {
        Node* node = GetFreeNode();
        if (node == nullptr)
            return false;
        node->next.store(nullptr, std::memory_order_relaxed); // relaxed: published by the release below
        node->payload = payload;
        m_Count.fetch_add(1, std::memory_order_relaxed); // relaxed: a statistic, not a synchronisation
        // release: the node's fields happen before the consumer reads them through next.
        m_Tail->next.store(node, std::memory_order_release);
        m_Tail = node;
        return true;
    }

    T* ConsumerPopFront()
    {
        Node* consumer = m_Consumer.load(std::memory_order_relaxed); // relaxed: only this thread writes it
        // acquire: pairs with the producer's release of next.
        Node* next = consumer->next.load(std::memory_order_acquire);
        if (next == nullptr)
            return nullptr;
        T* payload = next->payload;
        // release: the payload read happens before the producer recycles the node.
        m_Consumer.store(next, std::memory_order_release);
        m_Count.fetch_sub(1, std::memory_order_relaxed); // relaxed: a statistic
        return payload;
    }

    int GetCount() const { return m_Count.load(std::memory_order_relaxed); } // relaxed: a statistic
    int GetAllocatedNodes() const { return m_AllocatedNodes; }

private:
    struct Node
    {
        std::atomic<Node*> next{nullptr};
        T* payload = nullptr;
    };

    Node* GetFreeNode()
    {
        if (m_OldestRecyclable == m_CachedConsumer)
        {
            // acquire: pairs with the consumer's release, so its reads of the node are done.
            m_CachedConsumer = m_Consumer.load(std::memory_order_acquire);
            if (m_OldestRecyclable == m_CachedConsumer)
                return AllocateNode();
        }
        Node* node = m_OldestRecyclable;
        m_OldestRecyclable = node->next.load(std::memory_order_relaxed); // relaxed: the producer linked it
        return node;
    }

    Node* AllocateNode()
    {
        ++m_AllocatedNodes;
        return new Node();
    }

    // Producer side.
    Node* m_Tail;
    Node* m_OldestRecyclable;
    Node* m_CachedConsumer;
    int m_AllocatedNodes = 0;
    // Consumer side, kept apart from the producer's fields.
    alignas(64) std::atomic<Node*> m_Consumer;
    std::atomic<int> m_Count{0};
};

// Xorshift128, seeded once from the wall clock (same second, same sequence).
uint32_t GetRand();
// Milliseconds since engine start-up.
uint32_t GetCurrentTimeStamp();
} // namespace Skein

// A pooled message buffer with an atomic reference count; its owner counts the
// buffers it has handed out and takes released ones back.
struct SkeinMemoryBuffer;
struct SkeinBufferOwner
{
    std::atomic<int> handedOut{0};
    Skein::MessageQueue<SkeinMemoryBuffer> freeBuffers;
};
struct SkeinMemoryBuffer
{
    std::atomic<int> refCount{1};
    SkeinBufferOwner* owner = nullptr;
};
// Drops one reference; at zero (or below) the buffer goes back to its owner's free queue.
void ReleaseSkeinBuffer(SkeinMemoryBuffer& buffer);

namespace Skein
{
// A connection's counters, windows and time stamps, in their start values.
struct NetConnection
{
    uint16_t maxAckedBlocks = 0;
    uint32_t lastReceiveTime = 0;
    uint32_t lastSendTime = 0;
    uint32_t connectTime = 0;
    uint64_t replayWindow[8] = {};
    uint32_t replayCounters[2] = {};
    uint16_t sequenceSeed = 0;
    uint8_t firstSend = 0;
    uint8_t lastChannel = 0;
    int state = 0;
    uint64_t bandwidthCounters[2] = {};
    std::atomic<uint32_t> sharedFlags{0};
    uint32_t packetsSent = 0;
    uint32_t packetsReceived = 0;

    // configurationValue chooses the size of the acknowledgement blocks.
    void Reset(int configurationValue);
};

// The background thread that wakes on a semaphore and stops on its quit flag.
class Reactor
{
public:
    Reactor();
    ~Reactor();
    void Resume();
    void Quit();
    bool IsRunning() const { return m_Running.load(std::memory_order_acquire); } // acquire: pairs with Resume
    int GetWakeCount() const { return m_Wakes.load(std::memory_order_relaxed); } // relaxed: a statistic

private:
    void Run();
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    int m_Signals = 0;
    std::atomic<bool> m_Quit{false};
    std::atomic<bool> m_Running{false};
    std::atomic<int> m_Wakes{0};
    uint32_t m_ResumeTime = 0;
    std::thread m_Thread;
};

// One host: connections and an incoming queue of buffers.
struct Host
{
    std::vector<NetConnection*> connections;
    MessageQueue<SkeinMemoryBuffer> incoming;
    ~Host();
};

class NetLibraryManager
{
public:
    explicit NetLibraryManager(int threadingMode);
    ~NetLibraryManager();
    bool IsActive() const { return m_Active; }
    Host& AddHost();
    Reactor* GetReactor() const { return m_Reactor; }

private:
    bool m_Active = true;
    int m_ThreadingMode;
    Reactor* m_Reactor = nullptr;
    std::vector<Host*> m_Hosts;
    std::mutex m_HostsMutex;
};
} // namespace Skein

class SkeinManager
{
public:
    explicit SkeinManager(int threadingMode) : m_Library(threadingMode) {}
    static void Suspend(bool paused);
    static void Cleanup();
    Skein::NetLibraryManager& GetLibrary() { return m_Library; }

    // The process's manager, or null (always null in the player).
    static SkeinManager* s_Instance;

private:
    Skein::NetLibraryManager m_Library;
};

void SkeinManagerCleanupCallback(void* userData);
