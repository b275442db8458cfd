/*
 * Implements the transport's shared helpers and its orderly shutdown. Cleanup detaches the manager
 * from the engine and deletes it, which destroys the library manager: that joins the reactor
 * thread first, then deletes the hosts, whose destructors free their connections and release
 * queued buffers. The reactor's mutex guards its signal count, while atomics carry its quit and
 * running flags.
 */
#include "Runtime/Networking/Skein.h"

#include "PlatformDependent/iPhonePlayer/System/Time.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Interfaces/ModuleInterfaces.h"
#include "Runtime/Logging/LogAssert.h"

#include <ctime>

namespace skein_detail
{
struct RandomState
{
    uint32_t words[4];
    std::mutex mutex;
    RandomState()
    {
        words[0] = uint32_t(std::time(nullptr));
        // The added 1 keeps the state from being all zero, from which the generator could never
        // leave: a seed of 0 gives 1 as the second word.
        for (int i = 1; i < 4; ++i)
            words[i] = words[i - 1] * 1812433253u + 1u;
    }
};

RandomState& Random()
{
    static RandomState s_State; // guarded static initialisation seeds it once
    return s_State;
}
} // namespace skein_detail

using namespace skein_detail;

SkeinManager* SkeinManager::s_Instance = nullptr;

uint32_t Skein::GetRand()
{
    RandomState& state = Random();
    std::lock_guard<std::mutex> lock(state.mutex);
    uint32_t* w = state.words;
    const uint32_t t = w[0] ^ (w[0] << 11);
    w[0] = w[1];
    w[1] = w[2];
    w[2] = w[3];
    // The right-hand w[3] is still the previous output. From the state {1, 0, 0, 0}, t is 2049 and
    // the result is 2049 ^ 8 = 2057.
    w[3] = w[3] ^ (w[3] >> 19) ^ t ^ (t >> 8);
    return w[3];
}

uint32_t Skein::GetCurrentTimeStamp()
{
    return uint32_t(GetTimeSinceStartup() * 1000.0);
}

// fetch_sub returns the count before the decrement, so 1 means this was the last reference. The
// free queue takes a single producer, so recycling releases for one owner must not run
// concurrently.
void ReleaseSkeinBuffer(SkeinMemoryBuffer& buffer)
{
    if (buffer.owner != nullptr)
        buffer.owner->handedOut.fetch_sub(1, std::memory_order_relaxed); // relaxed: a count of buffers out
    // acq_rel: every holder's use of the buffer happens before it is recycled.
    if (buffer.refCount.fetch_sub(1, std::memory_order_acq_rel) <= 1 && buffer.owner != nullptr)
        buffer.owner->freeBuffers.ProducerPushBack(&buffer);
}

void Skein::NetConnection::Reset(int configurationValue)
{
    static const uint16_t kBlockSizes[] = {12, 16, 20, 24};
    // Values 1 to 4 select 12, 16, 20 or 24; anything else, such as the 0 passed by ~Host, gives
    // 6.
    maxAckedBlocks = configurationValue >= 1 && configurationValue <= 4 ? kBlockSizes[configurationValue - 1] : 6;
    const uint32_t now = GetCurrentTimeStamp();
    // Both times start 1500 ms in the past. Unsigned wrap-around is harmless: at now = 500 the
    // stored value is huge, yet now minus it is still 1500.
    lastReceiveTime = now - 1500;
    lastSendTime = now - 1500;
    connectTime = now;
    for (uint64_t& word : replayWindow)
        word = ~uint64_t(0);
    replayCounters[0] = replayCounters[1] = 0;
    sequenceSeed = uint16_t(GetRand());
    firstSend = 1;
    lastChannel = 255;
    state = 3;
    bandwidthCounters[0] = bandwidthCounters[1] = 0;
    packetsSent = packetsReceived = 0;
    uint32_t expected = sharedFlags.load(std::memory_order_relaxed); // relaxed: the loop below retries
    // acq_rel: other threads' updates of the word are ordered with the clearing.
    while (!sharedFlags.compare_exchange_weak(expected, 0, std::memory_order_acq_rel, std::memory_order_relaxed))
    {
    }
}

// m_Thread is the last member declared, so the mutex, condition and counters exist before Run can
// use them.
Skein::Reactor::Reactor() : m_Thread([this] { Run(); }) {}

Skein::Reactor::~Reactor()
{
    Quit();
}

void Skein::Reactor::Run()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;)
    {
        // The counter keeps a signal sent before the thread waits, and each pass consumes exactly
        // one. The lock is released only while waiting.
        m_Wake.wait(lock, [this] { return m_Signals > 0; });
        --m_Signals;
        m_Wakes.fetch_add(1, std::memory_order_relaxed); // relaxed: a statistic
        if (m_Quit.load(std::memory_order_acquire)) // acquire: pairs with Quit's release
            return;
    }
}

void Skein::Reactor::Resume()
{
    m_Running.store(true, std::memory_order_release); // release: the timing record below is set after
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_ResumeTime = GetCurrentTimeStamp();
        ++m_Signals;
    }
    m_Wake.notify_one();
}

void Skein::Reactor::Quit()
{
    // A joined thread is no longer joinable, which lets the library manager call Quit and ~Reactor
    // call it again.
    if (!m_Thread.joinable())
        return;
    m_Quit.store(true, std::memory_order_release); // release: seen by the thread when it wakes
    // The flag alone does not wake the thread; without this signal join could wait forever.
    Resume();
    m_Thread.join();
}

Skein::Host::~Host()
{
    for (NetConnection* connection : connections)
    {
        if (connection->state != 1)
            connection->Reset(0);
        delete connection;
    }
    // The queue's destructor frees its nodes but not their payloads, so the buffers are released
    // here. Their owners must still exist.
    while (SkeinMemoryBuffer* buffer = incoming.ConsumerPopFront())
        ReleaseSkeinBuffer(*buffer);
}

Skein::NetLibraryManager::NetLibraryManager(int threadingMode) : m_ThreadingMode(threadingMode)
{
    // Threading mode 2 runs without a reactor, so GetReactor then returns null.
    if (m_ThreadingMode != 2)
        m_Reactor = new Reactor();
}

Skein::Host& Skein::NetLibraryManager::AddHost()
{
    std::lock_guard<std::mutex> lock(m_HostsMutex);
    // Hosts are held by pointer, so the returned reference survives growth of the vector. The
    // manager owns them.
    m_Hosts.push_back(new Host());
    return *m_Hosts.back();
}

Skein::NetLibraryManager::~NetLibraryManager()
{
    // The reactor stops before anything it uses is freed.
    if (m_Reactor != nullptr)
        m_Reactor->Quit();
    {
        std::lock_guard<std::mutex> lock(m_HostsMutex);
        for (Host* host : m_Hosts)
            delete host;
        m_Hosts.clear();
    }
    delete m_Reactor;
    m_Reactor = nullptr;
    m_Active = false;
}

void SkeinManager::Suspend(bool paused)
{
    if (paused && s_Instance != nullptr && s_Instance->m_Library.IsActive())
        LogString("Network layer will still work after application suspends");
}

void SkeinManager::Cleanup()
{
    if (s_Instance == nullptr)
        return;
    // The engine's interface and the pause callback are detached before the delete, so neither
    // leads to a destroyed manager. Clearing s_Instance makes a second call return early.
    SetINetwork(nullptr);
    GlobalCallbacks::Get().playerPaused.Unregister(Suspend);
    delete s_Instance;
    s_Instance = nullptr;
}

void SkeinManagerCleanupCallback(void*)
{
    SkeinManager::Cleanup();
}
