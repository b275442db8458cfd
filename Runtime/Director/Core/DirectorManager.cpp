/*
 * Drives playable graphs from the player loop. Loop slots sample time and run stages; a stage
 * applies queued graph commands, prepares its graphs on jobs or the main thread, then passes
 * grouped outputs to process callbacks. Start, stop and destroy requests wait in a queue, and the
 * stage lists are rebuilt from the playing graphs after such changes. Static pools recycle handle
 * nodes and connection lists, and a generation-tagged cache maps script classes to their
 * overridden methods. InitializeClass must run before use, and CleanupClass before a second
 * InitializeClass.
 */
#include "Runtime/Director/Core/DirectorManager.h"

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Director/Core/PlayableBindings.h"
#include "Runtime/GameCode/FrameClock.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Interfaces/IAudio.h"
#include "Runtime/Interfaces/PlayerLoopCallbacks.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Runtime/Scripting/Bridge/ScriptingInvocation.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Runtime/Threads/AtomicStack.h"
#include "Runtime/Utilities/RuntimeStatic.h"

#include <cmath>
#include <cstdlib>

// The stacks below are null before InitializeClass and again after CleanupClass. The acquire and
// release helpers accept that and go straight to the heap.
DirectorManager::ConnectionPool DirectorManager::m_ConnectionPool;
AtomicStack* DirectorManager::m_PlayableGraphCommands = nullptr;
AtomicStack* DirectorManager::m_HNodefreeList = nullptr;
AtomicStack* DirectorManager::m_HGraphNodefreeList = nullptr;
AtomicStack* DirectorManager::m_HPlayableOutputNodefreeList = nullptr;

namespace director_manager_detail
{
// Reached through GetDirectorManager, which creates the manager on demand, or
// GetDirectorManagerPtr, which does not.
RuntimeStatic<DirectorManager> s_DirectorManager(kMemDirector, "Director", "DirectorManager",
                                                 kInitializeOnRuntimeInitialize, kRuntimeInitializeOrderDefault, 16);

// A queued command: the stack's node first, then the graph and the command number.
struct alignas(16) GraphCommandNode
{
    // Pop returns the address of this member and the result is cast back to the whole node, so it
    // has to stay at offset zero.
    AtomicNode m_Link;
    // A raw pointer rather than a handle, because ScheduleGraphDestroy invalidates the handle long
    // before its command is carried out.
    PlayableGraph* m_Graph;
    int32_t m_Command;
};

// Pops a recycled node or allocates a fresh one. newVersion applies to fresh nodes; a recycled
// node keeps the version ReleaseTo raised, since resetting it could make stale handles match
// again.
DirectorHandleNode* AcquireFrom(AtomicStack* stack, uint32_t newVersion)
{
    if (stack != nullptr)
        if (AtomicNode* node = stack->Pop())
            return reinterpret_cast<DirectorHandleNode*>(node);
    DirectorHandleNode* node = ORRERY_NEW_ALIGNED(DirectorHandleNode, kMemDirector, 16)();
    node->m_Link._next = nullptr;
    node->m_Version = newVersion;
    node->m_Object = nullptr;
    return node;
}

// Invalidates the handles to a node and recycles it. If a handle recorded version 11, the release
// raises the node to 12 and the two no longer match. Without a stack, as after CleanupClass, the
// node is deleted instead.
void ReleaseTo(AtomicStack* stack, DirectorHandleNode* node)
{
    if (node == nullptr)
        return;
    node->m_Object = nullptr;
    // Release: a thread that sees the new version also sees the cleared object.
    __atomic_add_fetch(&node->m_Version, 1u, __ATOMIC_RELEASE);
    if (stack != nullptr)
        stack->Push(&node->m_Link);
    else
        ORRERY_DELETE(node, kMemDirector);
}

// Deletes the nodes waiting on a free list, then the stack itself. Nodes still held by live
// objects are not on the stack and survive; because the caller's pointer is set to null, ReleaseTo
// deletes them when they come back. Command nodes have another type and memory label, so they must
// not be passed here.
void FreeStack(AtomicStack*& stack)
{
    if (stack == nullptr)
        return;
    while (AtomicNode* node = stack->Pop())
    {
        DirectorHandleNode* handleNode = reinterpret_cast<DirectorHandleNode*>(node);
        ORRERY_DELETE(handleNode, kMemDirector);
    }
    DestroyAtomicStack(stack);
    stack = nullptr;
}

// The stage steps of the player loop.
void SampleTime()
{
    if (DirectorManager* director = GetDirectorManagerPtr())
        director->OnSampleTime();
}
void FixedSampleTime()
{
    if (DirectorManager* director = GetDirectorManagerPtr())
        director->OnSampleFixedTime();
}
// Runs one stage from its player loop slot. The stage is a template argument because the slots
// take plain functions without parameters.
template <DirectorStage kStage> void StageStep()
{
    DirectorManager* director = GetDirectorManagerPtr();
    if (director == nullptr)
        return;
    // The render stage depends on there being something to render and a valid device, not on the
    // world playing.
    const bool run = kStage == kDirectorStageRenderImage ? NeedToPerformRendering() && GetGfxDevice().IsValidState()
                                                         : IsWorldPlayingThisFrame();
    if (run)
        director->RunStage(kStage);
    // Outside the run test, so playing graphs get their Update and queued commands are drained
    // even in frames where the world does not play.
    if (kStage == kDirectorStageLateUpdate)
        director->UpdatePlayingGraphs();
}
void DeferredEvaluate()
{
    if (DirectorManager* director = GetDirectorManagerPtr())
        director->EvaluateDeferredGraphs();
}

// Commands run first, while the method indexes handed out so far still resolve. After the clear
// those indexes yield the empty record, so script callbacks of a pending stop or destroy would be
// lost.
void ProcessAndClearCache()
{
    if (DirectorManager* director = GetDirectorManagerPtr())
    {
        director->ProcessPlayStateChanges();
        director->ClearScriptMethodCache();
    }
}
void ClearAudioClocks()
{
    if (DirectorManager* director = GetDirectorManagerPtr())
    {
        director->GetFrameTime().ClearAudioClock();
        director->GetFixedFrameTime().ClearAudioClock();
    }
}

// Installs or clears the complete set of slots. A slot added here needs both outcomes, or the
// player loop would keep calling into the director after CleanupClass.
void SetSlots(bool install)
{
    PlayerLoopCallbacks& slots = gPlayerLoopCallbacks;
    slots.EarlyUpdate.DirectorSampleTime = install ? &SampleTime : nullptr;
    slots.FixedUpdate.DirectorFixedSampleTime = install ? &FixedSampleTime : nullptr;
    slots.FixedUpdate.DirectorFixedUpdate = install ? &StageStep<kDirectorStageFixedUpdate> : nullptr;
    slots.FixedUpdate.DirectorFixedUpdatePostPhysics =
        install ? &StageStep<kDirectorStageFixedUpdatePostPhysics> : nullptr;
    slots.Update.DirectorUpdate = install ? &StageStep<kDirectorStageUpdate> : nullptr;
    slots.PreLateUpdate.DirectorUpdateAnimationBegin = install ? &StageStep<kDirectorStageAnimationBegin> : nullptr;
    slots.PreLateUpdate.DirectorUpdateAnimationEnd = install ? &StageStep<kDirectorStageAnimationEnd> : nullptr;
    slots.PreLateUpdate.DirectorDeferredEvaluate = install ? &DeferredEvaluate : nullptr;
    slots.PostLateUpdate.DirectorLateUpdate = install ? &StageStep<kDirectorStageLateUpdate> : nullptr;
    slots.PostLateUpdate.DirectorRenderImage = install ? &StageStep<kDirectorStageRenderImage> : nullptr;
}

// Unregistering first keeps a repeated InitializeClass from leaving the same function in the list
// twice.
void RegisterOnce(CallbackArray& list, void (*function)())
{
    list.Unregister(function);
    list.Register(function);
}

// Adds whole samples of `amount` to the counter and its fraction to `fraction`, carrying.
void AdvanceClock(uint64_t& clock, double& fraction, double amount)
{
    const double whole = std::floor(amount);
    clock += uint64_t(whole);
    fraction += amount - whole;
    // Example: clock 100 with fraction 0.75 advanced by 735.5 first becomes 835 and 1.25, then
    // carries to 836 and 0.25. Without the carry, the lost fractions would add up to a lag over
    // many frames.
    if (fraction > 1.0)
    {
        clock += 1;
        fraction -= std::floor(fraction);
    }
}
} // namespace director_manager_detail

// Creates the manager if it does not exist yet, so the reference can be used at once.
DirectorManager& GetDirectorManager()
{
    director_manager_detail::s_DirectorManager.EnsureInitialized();
    return *director_manager_detail::s_DirectorManager.GetPointer();
}

// Does not create the manager and may return null, which is why the player loop steps test the
// result.
DirectorManager* GetDirectorManagerPtr()
{
    return director_manager_detail::s_DirectorManager.GetPointer();
}

// ---- Frame time ----

void DirectorFrameTime::ClearAudioClock()
{
    // CalculateDSPDeltaTime reads a zero clock as not started and restarts from the mixer's
    // current position, so clearing is enough to drop old drift and gaps.
    m_DSPDeltaTime = 0.0f;
    m_DSPClock = 0;
    m_DSPFraction = 0.0;
    m_Drift = 0.0;
    m_RealtimeSampleClock = 0;
    m_RealtimeFraction = 0.0;
    // Zero marks the rate and block size as unread; the next calculation asks the audio system for
    // them again, which picks up a changed output configuration.
    m_SampleRate = 0;
    m_BlockSize = 0;
    m_LastAudioClock = 0;
}

// Advances two sample clocks by the unscaled frame time: a realtime clock that snaps to the mixer
// when it strays, and a DSP clock that is steered gently towards it. m_RealtimeDeltaTime must
// already hold the current frame's value. Without audio, the clocks are cleared.
void DirectorFrameTime::CalculateDSPDeltaTime()
{
    using director_manager_detail::AdvanceClock;
    IAudio* audio = GetIAudio();
    if (audio == nullptr)
    {
        ClearAudioClock();
        return;
    }
    if (m_SampleRate == 0)
        m_SampleRate = uint32_t(std::max(audio->GetDSPSampleRate(), 0));
    if (m_BlockSize == 0)
        m_BlockSize = uint32_t(std::max(audio->GetDSPBlockSize(), 0));
    const uint64_t audioClock = audio->GetDSPClock();
    if (m_LastAudioClock == 0)
        m_LastAudioClock = audioClock;

    // Samples this frame should cover: at 48000 samples per second, a frame of 0.02 s expects 960.
    double expected = double(m_SampleRate) * double(m_RealtimeDeltaTime);
    AdvanceClock(m_RealtimeSampleClock, m_RealtimeFraction, expected);
    // The unsigned subtraction read as signed gives a negative gap when the realtime clock is
    // ahead of the mixer.
    const int64_t realtimeGap = int64_t(audioClock - m_RealtimeSampleClock);
    // A gap of up to two blocks is tolerated. With blocks of 1024 samples, a gap of 3000 exceeds
    // 2048 and snaps the clock, while 2000 is left alone.
    if (uint64_t(std::llabs(realtimeGap)) > 2ull * m_BlockSize)
    {
        m_RealtimeSampleClock = audioClock;
        m_RealtimeFraction = 0.0;
    }
    // First calculation after a clear: start at the mixer's position and advance by nothing, so
    // graphs on the DSP clock see a zero delta instead of a jump.
    if (m_DSPClock == 0)
    {
        m_DSPClock = audioClock;
        m_DSPFraction = 0.0;
        m_Drift = 0.0;
        expected = 0.0;
    }
    // The drift is measured again only when the mixer clock has moved. Comparing against an
    // unchanged value would count the frame's own advance as drift.
    if (audioClock != m_LastAudioClock)
    {
        const int32_t difference = int32_t(uint32_t(audioClock - m_DSPClock));
        // Averages the new difference with the old drift to smooth out jitter: from 0, two
        // differences of 800 give 400 and then 600.
        m_Drift = 0.5 * m_Drift + 0.5 * double(difference);
    }
    // Drift within half a block is ignored. Beyond that, part of it is corrected in proportion to
    // frame time: with blocks of 1024, a drift of 600 exceeds 512 and a 0.02 s frame adds 600 *
    // 0.02 * 0.5 = 6 samples.
    const double correction =
        std::fabs(m_Drift) > double(m_BlockSize / 2) ? m_Drift * double(m_RealtimeDeltaTime) * 0.5 : 0.0;
    // A large negative drift could outweigh the expected samples; the clamp makes the DSP clock
    // stand still rather than run backwards.
    const double advance = std::max(expected + correction, 0.0);
    AdvanceClock(m_DSPClock, m_DSPFraction, advance);
    // The delta includes the correction, so it agrees with the clock's advance. A rate of zero
    // would otherwise divide by zero.
    m_DSPDeltaTime = m_SampleRate != 0 ? float(advance / double(m_SampleRate)) : 0.0f;
    m_LastAudioClock = audioClock;
}

// Translates a graph's update mode into the delta and sample clock passed to PrepareFrame. It only
// reads, so jobs can call it on their own copy of the time.
void DirectorFrameTime::ChooseTime(DirectorUpdateMode mode, double& deltaTime, uint64_t& clock,
                                   uint32_t& sampleRate) const
{
    switch (mode)
    {
    case kDirectorUpdateDSPClock:
        deltaTime = m_DSPDeltaTime;
        break;
    case kDirectorUpdateGameTime:
        deltaTime = m_DeltaTime;
        break;
    case kDirectorUpdateUnscaledGameTime:
        deltaTime = m_RealtimeDeltaTime;
        break;
    // Modes without a clock of their own get a zero delta, so a stage pass does not move their
    // time.
    default:
        deltaTime = 0.0;
        break;
    }
    // Both game time modes share the realtime sample clock, so time scale affects their delta but
    // not this clock.
    clock = mode == kDirectorUpdateDSPClock ? m_DSPClock : m_RealtimeSampleClock;
    sampleRate = m_SampleRate;
}

// ---- Connection pool ----

void DirectorManager::ConnectionPool::InitializePool(int, float growthFactor)
{
    for (int bucket = 0; bucket < kBucketCount; ++bucket)
    {
        // An existing stack is kept, together with the lists waiting on it.
        if (m_FreeLists[bucket] == nullptr)
            m_FreeLists[bucket] = CreateAtomicStack();
        m_Created[bucket] = 0;
    }
    m_GrowthFactor = growthFactor;
    m_GrowRequested = 0;
}

// Makes a list whose input and output arrays start with room for 4 << bucket entries: 4 in bucket
// 0, 8 in bucket 1, 32 in bucket 3. The bucket number is stored in the list so that Release can
// find its way back.
ConnectionList* DirectorManager::ConnectionPool::CreateItem(int bucket)
{
    ConnectionList* list = ORRERY_NEW_ALIGNED(ConnectionList, kMemDirector, 16)();
    list->m_Link._next = nullptr;
    list->m_Bucket = bucket;
    list->m_Inputs.reserve(size_t(4) << bucket);
    list->m_Outputs.reserve(size_t(4) << bucket);
    __atomic_add_fetch(&m_Created[bucket], 1, __ATOMIC_RELAXED); // relaxed: a statistic read at frame start
    return list;
}

// Hands out an empty list with at least the bucket's capacity. A miss creates the list on the spot
// and asks GrowEmptyBuckets to stock up later. The caller owns the list until it passes it to
// Release or SwitchBucket.
ConnectionList* DirectorManager::ConnectionPool::AllocateInBucket(int bucket)
{
    ConnectionList* list = nullptr;
    if (m_FreeLists[bucket] != nullptr)
        list = reinterpret_cast<ConnectionList*>(m_FreeLists[bucket]->Pop());
    if (list == nullptr)
    {
        list = CreateItem(bucket);
        int32_t expected = 0;
        // relaxed: the flag only asks the next frame start to refill; no data hangs on it
        __atomic_compare_exchange_n(&m_GrowRequested, &expected, 1, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED);
    }
    // Release leaves the old entries in place, so a reused list still carries those of its last
    // owner until it is emptied here.
    list->m_Inputs.resize_buffer(0);
    list->m_Outputs.resize_buffer(0);
    return list;
}

// Returns a list to the bucket it was made for. After Destruct there are no free lists, and a list
// that comes back late is deleted.
void DirectorManager::ConnectionPool::Release(ConnectionList* list)
{
    if (list == nullptr)
        return;
    if (m_FreeLists[list->m_Bucket] != nullptr)
        m_FreeLists[list->m_Bucket]->Push(&list->m_Link);
    else
        ORRERY_DELETE(list, kMemDirector);
}

// Gives a full list more room by moving its connections to the next bucket. The old list is
// released, so callers must replace their pointer with the returned one.
ConnectionList* DirectorManager::ConnectionPool::SwitchBucket(ConnectionList* list)
{
    // The last bucket has no successor, so its lists double in place and the same pointer is
    // returned. They keep the larger capacity when recycled.
    if (list->m_Bucket >= kBucketCount - 1)
    {
        list->m_Inputs.reserve(list->m_Inputs.capacity() * 2);
        list->m_Outputs.reserve(list->m_Outputs.capacity() * 2);
        return list;
    }
    ConnectionList* next = AllocateInBucket(list->m_Bucket + 1);
    next->m_Inputs = list->m_Inputs;
    next->m_Outputs = list->m_Outputs;
    // Copies may shrink the reserve; the bucket promises its capacity.
    next->m_Inputs.reserve(size_t(4) << next->m_Bucket);
    next->m_Outputs.reserve(size_t(4) << next->m_Bucket);
    // Released only after both arrays are copied, because another taker may reuse the list as soon
    // as it is on the stack.
    Release(list);
    return next;
}

bool DirectorManager::ConnectionPool::IsBucketEmpty(int bucket) const
{
    return m_FreeLists[bucket] == nullptr || m_FreeLists[bucket]->IsEmpty();
}

// Refills buckets that ran dry, at the start of a frame rather than in the middle of graph work.
// Buckets that have not been used, or still have free lists, are left alone.
void DirectorManager::ConnectionPool::GrowEmptyBuckets()
{
    if (__atomic_load_n(&m_GrowRequested, __ATOMIC_RELAXED) == 0) // relaxed: see AllocateInBucket
        return;
    for (int bucket = 0; bucket < kBucketCount; ++bucket)
    {
        const int created = GetCreatedCount(bucket);
        if (created < 1 || !IsBucketEmpty(bucket))
            continue;
        // With a growth factor of 1.0, an empty bucket that has created 8 lists gets 8 more, which
        // brings its total to 16. The count is read before the loop because CreateItem raises it.
        const int count = int(float(created) * m_GrowthFactor);
        for (int i = 0; i < count; ++i)
            m_FreeLists[bucket]->Push(&CreateItem(bucket)->m_Link);
    }
    __atomic_store_n(&m_GrowRequested, 0, __ATOMIC_RELAXED);
}

// Deletes the lists waiting in the buckets but keeps the stacks. Lists in use are not reached and
// stay with their owners.
void DirectorManager::ConnectionPool::ClearUnsafe()
{
    for (int bucket = 0; bucket < kBucketCount; ++bucket)
    {
        if (m_FreeLists[bucket] == nullptr)
            continue;
        while (AtomicNode* node = m_FreeLists[bucket]->Pop())
        {
            ConnectionList* list = reinterpret_cast<ConnectionList*>(node);
            ORRERY_DELETE(list, kMemDirector);
        }
    }
}

void DirectorManager::ConnectionPool::Destruct()
{
    ClearUnsafe();
    for (int bucket = 0; bucket < kBucketCount; ++bucket)
    {
        if (m_FreeLists[bucket] != nullptr)
            DestroyAtomicStack(m_FreeLists[bucket]);
        // Null is what Release and AllocateInBucket test for, so both keep working on the heap
        // after the pool is gone.
        m_FreeLists[bucket] = nullptr;
    }
}

// ---- Manager ----

DirectorManager::DirectorManager()
    : m_DeferredGraphs(kMemDynamicArray), m_CacheGeneration(0), m_ApplicationPaused(false), m_Processing(false)
{
    InitializeClass();
}

DirectorManager::~DirectorManager()
{
    CleanupClass();
}

// Hooks the manager into the player loop and global callbacks and creates the static stacks. The
// stacks are assigned without looking at old ones, so CleanupClass has to come before a repeated
// call.
void DirectorManager::InitializeClass()
{
    using namespace director_manager_detail;
    SetSlots(true);
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    RegisterOnce(callbacks.shutdownBeforeCleanupAllObjects, ProcessAndClearCache);
    RegisterOnce(callbacks.shutdownAfterCleanupAllObjects, ProcessAndClearCache);
    RegisterOnce(callbacks.exitPlayModeBeforeAwakeInEditMode, ProcessAndClearCache);
    RegisterOnce(callbacks.enterPlayModePreStart, ClearAudioClocks);
    m_ConnectionPool.InitializePool(0, 1.0f);
    m_PlayableGraphCommands = CreateAtomicStack();
    m_HNodefreeList = CreateAtomicStack();
    m_HGraphNodefreeList = CreateAtomicStack();
    m_HPlayableOutputNodefreeList = CreateAtomicStack();
    m_DeferredGraphs.reserve(10);
    // Stocks the playable node list up front, so the first 128 handles need no allocation. The
    // graph and output lists start empty and fill as nodes are released.
    for (int i = 0; i < 128; ++i)
    {
        DirectorHandleNode* node = ORRERY_NEW_ALIGNED(DirectorHandleNode, kMemDirector, 16)();
        node->m_Link._next = nullptr;
        node->m_Version = 11;
        node->m_Object = nullptr;
        m_HNodefreeList->Push(&node->m_Link);
    }
    m_EmptyMethods = PlayableMethods();
    m_CacheGeneration = 0;
    m_ApplicationPaused = false;
    m_Processing = false;
    // Published once the stacks and members above are ready, because other code can reach the
    // manager through this interface from here on.
    SetIDirector(this);
    RegisterPlayableInternalCalls();
}

// Undoes InitializeClass, starting with the interface and the slots so that no new work arrives
// while the pools are taken down.
void DirectorManager::CleanupClass()
{
    using namespace director_manager_detail;
    SetIDirector(nullptr);
    SetSlots(false);
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.shutdownBeforeCleanupAllObjects.Unregister(ProcessAndClearCache);
    callbacks.shutdownAfterCleanupAllObjects.Unregister(ProcessAndClearCache);
    callbacks.exitPlayModeBeforeAwakeInEditMode.Unregister(ProcessAndClearCache);
    callbacks.enterPlayModePreStart.Unregister(ClearAudioClocks);
    m_ConnectionPool.Destruct();
    if (m_PlayableGraphCommands != nullptr)
    {
        // Pending commands are dropped without being run; their graphs are neither stopped nor
        // deleted here.
        while (AtomicNode* node = m_PlayableGraphCommands->Pop())
        {
            GraphCommandNode* command = reinterpret_cast<GraphCommandNode*>(node);
            ORRERY_DELETE(command, kMemTempJobAlloc);
        }
        DestroyAtomicStack(m_PlayableGraphCommands);
        m_PlayableGraphCommands = nullptr;
    }
    FreeStack(m_HNodefreeList);
    FreeStack(m_HGraphNodefreeList);
    FreeStack(m_HPlayableOutputNodefreeList);
}

// Playables, graphs and outputs each have their own free list. A node has to go back through the
// matching Free method, so that the lists keep serving their own kind.
DirectorHandleNode* DirectorManager::AcquireNode()
{
    return director_manager_detail::AcquireFrom(m_HNodefreeList, 10);
}
DirectorHandleNode* DirectorManager::AcquireGraphNode()
{
    return director_manager_detail::AcquireFrom(m_HGraphNodefreeList, 10);
}
DirectorHandleNode* DirectorManager::AcquireOutputNode()
{
    return director_manager_detail::AcquireFrom(m_HPlayableOutputNodefreeList, 10);
}
void DirectorManager::FreeNode(DirectorHandleNode* node)
{
    director_manager_detail::ReleaseTo(m_HNodefreeList, node);
}
void DirectorManager::FreeGraphNode(DirectorHandleNode* node)
{
    director_manager_detail::ReleaseTo(m_HGraphNodefreeList, node);
}
void DirectorManager::FreeOutputNode(DirectorHandleNode* node)
{
    director_manager_detail::ReleaseTo(m_HPlayableOutputNodefreeList, node);
}

// A new graph starts out in the stopped list and joins the playing list through a start command.
// The manager deletes it when its destroy command is processed, so callers must not delete it.
PlayableGraph* DirectorManager::ConstructPlayableGraph()
{
    PlayableGraph* graph = ORRERY_NEW(PlayableGraph, kMemDirector)();
    m_StoppedGraphs.push_back(*graph);
    return graph;
}

// Queues a command for the next ProcessPlayStateChanges. An invalid handle is ignored without
// notice. The node must be freed with the same memory label, kMemTempJobAlloc.
void DirectorManager::ScheduleGraphCommand(const HPlayableGraph& handle, GraphCommand command)
{
    PlayableGraph* graph = handle.GetObject();
    if (graph == nullptr || m_PlayableGraphCommands == nullptr)
        return;
    director_manager_detail::GraphCommandNode* node =
        ORRERY_NEW_ALIGNED(director_manager_detail::GraphCommandNode, kMemTempJobAlloc, 16)();
    node->m_Link._next = nullptr;
    node->m_Graph = graph;
    node->m_Command = command;
    m_PlayableGraphCommands->Push(&node->m_Link);
}

// Queues the destroy and cuts off the handles at once, although the graph itself lives until the
// queue is processed. A second call with the same handle finds no object and does nothing.
void DirectorManager::ScheduleGraphDestroy(const HPlayableGraph& handle)
{
    PlayableGraph* graph = handle.GetObject();
    if (graph == nullptr)
        return;
    graph->SetResolver(nullptr);
    // Has to precede the invalidation below, because ScheduleGraphCommand resolves the handle
    // itself and would return without queuing anything.
    ScheduleGraphCommand(handle, kGraphCommandDestroy);
    // Every handle of the graph is invalid from here on, and the graph answers
    // none again, so no later call can queue work behind its destroy.
    handle.m_Node->m_Object = nullptr;
    __atomic_add_fetch(&handle.m_Node->m_Version, 1u, __ATOMIC_RELEASE); // release: see IsValid
    graph->MarkDestroyScheduled();
}

void DirectorManager::SetApplicationPause(bool pause)
{
    m_ApplicationPaused = pause;
    for (PlayableGraph& graph : m_PlayingGraphs)
        graph.OnApplicationPause(pause);
    // The mixer and frame time may have drifted apart during the pause. Cleared clocks restart at
    // the mixer's position instead of trying to catch up.
    if (!pause)
    {
        m_FrameTime.ClearAudioClock();
        m_FixedFrameTime.ClearAudioClock();
    }
}

// Raises the frame ID of graphs prepared in the given stages, both ends included. A graph is
// registered for a single prepare stage, so it is counted once per call.
void DirectorManager::BumpFrameIDs(int firstStage, int lastStage)
{
    for (int stage = firstStage; stage <= lastStage; ++stage)
    {
        for (PrepareFrameJob& job : m_JobLists[stage])
            job.m_Graph->BumpFrameID();
        for (PrepareFrameJob& job : m_MainThreadLists[stage])
            job.m_Graph->BumpFrameID();
    }
}

// Start of frame: refills the connection pool, samples time and opens a new frame for graphs
// outside the fixed stages. Without a time manager, the previous values stay in use.
void DirectorManager::OnSampleTime()
{
    m_ConnectionPool.GrowEmptyBuckets();
    if (TimeManager* time = GetTimeManagerPtr())
    {
        m_FrameTime.m_TimeScale = time->GetTimeScale();
        m_FrameTime.m_DeltaTime = time->GetFrameClock().deltaTime;
        m_FrameTime.m_RealtimeDeltaTime = time->GetFrameClock().unscaledDeltaTime;
    }
    // Needs the unscaled delta stored just above; run earlier, it would advance the clocks by the
    // previous frame's length.
    m_FrameTime.CalculateDSPDeltaTime();
    BumpFrameIDs(kDirectorStageUpdate, kDirectorStageRenderImage);
}

// Counterpart of OnSampleTime for the fixed stages. Its delta is the fixed step, while the
// realtime delta still comes from the frame clock.
void DirectorManager::OnSampleFixedTime()
{
    if (TimeManager* time = GetTimeManagerPtr())
    {
        m_FixedFrameTime.m_TimeScale = time->GetTimeScale();
        m_FixedFrameTime.m_DeltaTime = time->GetFixedDeltaTime();
        m_FixedFrameTime.m_RealtimeDeltaTime = time->GetFrameClock().unscaledDeltaTime;
    }
    BumpFrameIDs(kDirectorStageFixedUpdate, kDirectorStageFixedUpdatePostPhysics);
}

// Applies queued graph commands in the order they were scheduled and moves graphs between the
// playing and stopped lists. Stage lists are rebuilt once at the end, however many commands
// changed something.
void DirectorManager::ProcessPlayStateChanges()
{
    using director_manager_detail::GraphCommandNode;
    // Starting or stopping a graph can lead back into this method. The nested call returns at
    // once, and the pass loop below picks up what was queued meanwhile.
    if (m_Processing || m_PlayableGraphCommands == nullptr)
        return;
    m_Processing = true;
    bool dirty = false;
    dynamic_array<GraphCommandPair> commands(kMemTempAlloc);
    dynamic_array<PlayableGraph*> destroyed(kMemTempAlloc);
    // Handling a command may queue further ones, which the next pass takes. The limit stops graphs
    // that keep restarting each other from hanging the frame; what remains waits for the next
    // call.
    for (int pass = 0; pass < 10; ++pass)
    {
        commands.resize_buffer(0);
        while (AtomicNode* node = m_PlayableGraphCommands->Pop())
        {
            GraphCommandNode* command = reinterpret_cast<GraphCommandNode*>(node);
            commands.push_back(GraphCommandPair{command->m_Graph, command->m_Command});
            ORRERY_DELETE(command, kMemTempJobAlloc);
        }
        if (commands.empty())
            break;
        destroyed.resize_buffer(0);
        // The stack yields the newest command first, so walking backwards restores the order:
        // start then stop is popped as stop, start, and the loop begins at the last entry, start.
        for (size_t i = commands.size(); i-- > 0;)
        {
            PlayableGraph* graph = commands[i].m_Graph;
            // A command behind a destroy of its graph in this batch would reach freed memory.
            bool gone = false;
            for (PlayableGraph* dead : destroyed)
                gone = gone || dead == graph;
            if (gone)
                continue;
            graph->BumpFrameID();
            switch (commands[i].m_Command)
            {
            case kGraphCommandStart:
                // The graph leaves its current list before the start pass and joins the playing
                // list after it, so it is not in two lists at once.
                graph->RemoveFromList();
                graph->PrepareFrame(kPrepareGraphStart, 0.0, 0, 0, kDirectorMainThread);
                m_PlayingGraphs.push_back(*graph);
                dirty = true;
                break;
            case kGraphCommandStop:
                graph->RemoveFromList();
                graph->PrepareFrame(kPrepareGraphStop, 0.0, 0, 0, kDirectorMainThread);
                m_StoppedGraphs.push_back(*graph);
                dirty = true;
                break;
            case kGraphCommandDestroy:
                graph->RemoveFromList();
                // Runs while the graph is still whole, since Destroy and the delete follow
                // directly.
                graph->PrepareFrame(kPrepareGraphDestroy, 0.0, 0, 0, kDirectorMainThread);
                graph->Destroy();
                ORRERY_DELETE(graph, kMemDirector);
                // Kept purely as an address to compare later commands with; the memory behind it
                // is already freed.
                destroyed.push_back(graph);
                dirty = true;
                break;
            case kGraphCommandReevaluateMT:
            {
                const bool before = graph->IsMultithreaded();
                graph->EvaluateMultithread();
                // Rebuilding is needed only if the answer changed, because that decides between
                // the job list and the main thread list.
                dirty = dirty || before != graph->IsMultithreaded();
                break;
            }
            case kGraphCommandDisableMT:
                graph->SetMultithreaded(false);
                dirty = true;
                break;
            default:
                break;
            }
        }
    }
    // The stage lists hold raw graph and output pointers, so they must be rebuilt before a stage
    // runs again, above all after a destroy.
    if (dirty)
        RebuildStageCallbacks();
    m_Processing = false;
}

// Empties the stage lists and fills them again from the playing graphs. Stopped graphs drop out
// simply by not being visited.
void DirectorManager::RebuildStageCallbacks()
{
    for (int stage = 0; stage < kDirectorStageCount; ++stage)
    {
        m_JobLists[stage].resize_buffer(0);
        m_MainThreadLists[stage].resize_buffer(0);
        m_ProcessCallbacks[stage].clear();
    }
    for (PlayableGraph& graph : m_PlayingGraphs)
        RegisterJobs(graph);
}

// Enters a graph for preparation in its one prepare stage, and its outputs for processing in the
// stages they describe. The two may differ, so a graph can be prepared early and processed later
// in the frame.
void DirectorManager::RegisterJobs(PlayableGraph& graph)
{
    const int stage = graph.GetPrepareStage();
    if (stage >= 0 && stage < kDirectorStageCount)
    {
        PrepareFrameJob job;
        job.m_Graph = &graph;
        (graph.IsMultithreaded() ? m_JobLists[stage] : m_MainThreadLists[stage]).push_back(job);
    }
    dynamic_array<StageDescription> stages(kMemTempAlloc);
    for (PlayableOutput& output : graph.GetOutputs())
    {
        stages.resize_buffer(0);
        output.GetStages(stages);
        for (const StageDescription& description : stages)
        {
            if (description.m_Stage < 0 || description.m_Stage >= kDirectorStageCount)
                continue;
            std::vector<ProcessCallbackGroup>& groups = m_ProcessCallbacks[description.m_Stage];
            ProcessCallbackGroup* group = nullptr;
            // Outputs sharing a callback within a stage are collected into one group: three
            // outputs with the same callback lead to one call with three outputs. Groups run in
            // the order their callbacks were first registered.
            for (ProcessCallbackGroup& candidate : groups)
                if (candidate.m_Callback == description.m_Callback)
                    group = &candidate;
            if (group == nullptr)
            {
                groups.push_back(ProcessCallbackGroup{description.m_Callback, dynamic_array<PlayableOutput*>()});
                group = &groups.back();
            }
            group->m_Outputs.push_back(&output);
        }
    }
}

// Job body: userData is the start of the job array and index picks the entry. It reads the time
// copied into the job rather than the manager's.
void DirectorManager::PrepareFrameJobFunc(void* userData, unsigned index)
{
    PrepareFrameJob& job = static_cast<PrepareFrameJob*>(userData)[index];
    double deltaTime;
    uint64_t clock;
    uint32_t sampleRate;
    job.m_Time.ChooseTime(job.m_Graph->GetTimeUpdateMode(), deltaTime, clock, sampleRate);
    job.m_Graph->PrepareFrame(kPrepareFrame, deltaTime, clock, sampleRate, kDirectorWorkerJob);
}

// Prepares the graphs of a stage, multithreaded ones first, and returns when they are done, so
// process callbacks see finished results.
void DirectorManager::ExecutePrepareFrames(DirectorStage stage)
{
    // Relies on the fixed stages coming first in the enum; a new stage must be placed on the right
    // side of this boundary.
    const DirectorFrameTime& time = stage <= kDirectorStageFixedUpdatePostPhysics ? m_FixedFrameTime : m_FrameTime;
    dynamic_array<PrepareFrameJob>& jobs = m_JobLists[stage];
    if (!jobs.empty())
    {
        for (PrepareFrameJob& job : jobs)
            job.m_Time = time;
        JobFence fence;
        ScheduleJobForEachInternal(fence, PrepareFrameJobFunc, jobs.data(), int(jobs.size()), nullptr);
        // Waiting here keeps the job array valid while workers use it and separates worker graphs
        // from the main thread ones below.
        CompleteFenceInternal(fence);
    }
    for (PrepareFrameJob& job : m_MainThreadLists[stage])
    {
        double deltaTime;
        uint64_t clock;
        uint32_t sampleRate;
        time.ChooseTime(job.m_Graph->GetTimeUpdateMode(), deltaTime, clock, sampleRate);
        job.m_Graph->PrepareFrame(kPrepareFrame, deltaTime, clock, sampleRate, kDirectorMainThread);
    }
    // Change notifications wait until the stage's graphs are prepared, and are sent from the
    // calling thread even for graphs prepared by jobs.
    for (PrepareFrameJob& job : jobs)
        job.m_Graph->FireConnectionHashChanged();
    for (PrepareFrameJob& job : m_MainThreadLists[stage])
        job.m_Graph->FireConnectionHashChanged();
}

// Calls each group of the stage with its outputs. A group without a callback can be registered but
// is passed over here.
void DirectorManager::ExecuteProcessCallbacks(DirectorStage stage)
{
    std::vector<ProcessCallbackGroup>& groups = m_ProcessCallbacks[stage];
    for (size_t i = 0; i < groups.size(); ++i)
    {
        // Copied: a callback may rebuild the lists through a command.
        PlayableOutputProcessCallback callback = groups[i].m_Callback;
        if (callback != nullptr)
            callback(groups[i].m_Outputs);
    }
}

// The order matters: commands first, so that the lists hold no destroyed graphs, then preparation,
// then the callbacks that use the prepared data.
void DirectorManager::RunStage(DirectorStage stage)
{
    ProcessPlayStateChanges();
    ExecutePrepareFrames(stage);
    ExecuteProcessCallbacks(stage);
}

// Commands queued by the updates are applied after the loop, since applying them moves graphs in
// and out of the list being walked.
void DirectorManager::UpdatePlayingGraphs()
{
    for (PlayableGraph& graph : m_PlayingGraphs)
        graph.Update();
    ProcessPlayStateChanges();
}

// Serves the graphs that asked for a later evaluation. The size is read anew each round, so
// requests added meanwhile are served too before the list is emptied.
void DirectorManager::EvaluateDeferredGraphs()
{
    for (size_t i = 0; i < m_DeferredGraphs.size(); ++i)
    {
        // The list stores handles, so a graph destroyed since its request resolves to null and is
        // skipped.
        PlayableGraph* graph = m_DeferredGraphs[i].GetObject();
        if (graph != nullptr && graph->HasDeferredEvaluation())
            graph->Evaluate(0.0);
    }
    m_DeferredGraphs.resize_buffer(0);
    ProcessPlayStateChanges();
}

// ---- Script method cache ----

namespace director_manager_detail
{
ScriptingClassPtr PlayableBehaviourClass()
{
    return scripting_class_from_fullname("OrreryEngine.CoreModule.dll", "OrreryEngine.Playables", "PlayableBehaviour");
}

// Shared path of the script callbacks. Arguments are added in the order handle, frame data, user
// data, which has to match the script method's parameters.
void Invoke(ScriptingMethodPtr method, ScriptingObjectPtr target, HPlayable handle, const ScriptingFrameData* frame,
            ScriptingObjectPtr userData, bool withUserData)
{
    // A null method means that the class does not override this callback, which is a normal case
    // and costs no script call.
    if (method == nullptr || target == nullptr)
        return;
    ScriptingInvocation invocation(target, method);
    invocation.AddStruct(&handle);
    if (frame != nullptr)
        invocation.AddStruct(const_cast<ScriptingFrameData*>(frame));
    // A separate flag, because null is a valid user data value and must still be passed to a
    // method that declares the parameter.
    if (withUserData)
        invocation.AddObject(userData);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception); // logged by the invocation; the pass goes on
}
} // namespace director_manager_detail

void PlayableMethods::InvokePrepareData(ScriptingObjectPtr target, HPlayable handle,
                                        const ScriptingFrameData* frameData) const
{
    director_manager_detail::Invoke(m_PrepareData, target, handle, frameData, nullptr, false);
}
void PlayableMethods::InvokePrepareFrame(ScriptingObjectPtr target, HPlayable handle,
                                         const ScriptingFrameData* frameData) const
{
    director_manager_detail::Invoke(m_PrepareFrame, target, handle, frameData, nullptr, false);
}
void PlayableMethods::InvokeBehaviourDelay(ScriptingObjectPtr target, HPlayable handle,
                                           const ScriptingFrameData* frameData) const
{
    director_manager_detail::Invoke(m_OnBehaviourDelay, target, handle, frameData, nullptr, false);
}
void PlayableMethods::InvokeBehaviourPlay(ScriptingObjectPtr target, HPlayable handle,
                                          const ScriptingFrameData* frameData) const
{
    director_manager_detail::Invoke(m_OnBehaviourPlay, target, handle, frameData, nullptr, false);
}
void PlayableMethods::InvokeBehaviourPause(ScriptingObjectPtr target, HPlayable handle,
                                           const ScriptingFrameData* frameData) const
{
    director_manager_detail::Invoke(m_OnBehaviourPause, target, handle, frameData, nullptr, false);
}
// Unlike the other callbacks, this one takes the output's user data as a third argument, even when
// it is null.
void PlayableMethods::InvokeProcessFrame(ScriptingObjectPtr target, HPlayable handle,
                                         const ScriptingFrameData* frameData, const FrameData& data) const
{
    director_manager_detail::Invoke(m_ProcessFrame, target, handle, frameData,
                                    static_cast<ScriptingObjectPtr>(data.m_UserData), true);
}
// This callback and the two graph callbacks below pass the handle alone, because they belong to no
// particular frame.
void PlayableMethods::InvokePlayableDestroy(ScriptingObjectPtr target, HPlayable handle) const
{
    director_manager_detail::Invoke(m_OnPlayableDestroy, target, handle, nullptr, nullptr, false);
}
void PlayableMethods::InvokeOnGraphStart(ScriptingObjectPtr target, HPlayable handle) const
{
    director_manager_detail::Invoke(m_OnGraphStart, target, handle, nullptr, nullptr, false);
}
void PlayableMethods::InvokeOnGraphStop(ScriptingObjectPtr target, HPlayable handle) const
{
    director_manager_detail::Invoke(m_OnGraphStop, target, handle, nullptr, nullptr, false);
}

// Returns an index for GetScriptMethods, or -1 if the class overrides none of the callbacks. The
// methods are looked up once per class and reused until ClearScriptMethodCache.
int16_t DirectorManager::CacheScriptingMethodsForClass(ScriptingClassPtr klass)
{
    auto found = m_ScriptClassMap.find(klass);
    if (found != m_ScriptClassMap.end())
        return found->second;
    ScriptingClassPtr base = nullptr;
    if (klass != nullptr)
    {
        ScriptingClassPtr behaviour = director_manager_detail::PlayableBehaviourClass();
        // Climbs to PlayableBehaviour, below which overrides are searched. For a class not derived
        // from it, base ends up as the topmost parent.
        for (ScriptingClassPtr current = klass; current != nullptr; current = scripting_class_get_parent(current))
        {
            base = current;
            if (current == behaviour)
                break;
        }
    }
    // Results are stored under the non-generic parent. A generic class therefore misses the first
    // lookup and shares its parent's entry through the second.
    ScriptingClassPtr key = klass ? Scripting::GetFirstNonGenericParentClass(klass, base) : nullptr;
    found = m_ScriptClassMap.find(key);
    if (found != m_ScriptClassMap.end())
        return found->second;

    PlayableMethods methods;
    if (key != nullptr)
    {
        // Looked up in this order; the record keeps its own field order.
        methods.m_PrepareData = Scripting::GetOverrideMethodOnly("PrepareData", key, base);
        methods.m_PrepareFrame = Scripting::GetOverrideMethodOnly("PrepareFrame", key, base);
        methods.m_ProcessFrame = Scripting::GetOverrideMethodOnly("ProcessFrame", key, base);
        methods.m_OnPlayableCreate = Scripting::GetOverrideMethodOnly("OnPlayableCreate", key, base);
        methods.m_OnPlayableDestroy = Scripting::GetOverrideMethodOnly("OnPlayableDestroy", key, base);
        methods.m_OnBehaviourDelay = Scripting::GetOverrideMethodOnly("OnBehaviourDelay", key, base);
        methods.m_OnBehaviourPlay = Scripting::GetOverrideMethodOnly("OnBehaviourPlay", key, base);
        methods.m_OnBehaviourPause = Scripting::GetOverrideMethodOnly("OnBehaviourPause", key, base);
        methods.m_OnGraphStart = Scripting::GetOverrideMethodOnly("OnGraphStart", key, base);
        methods.m_OnGraphStop = Scripting::GetOverrideMethodOnly("OnGraphStop", key, base);
    }
    const bool any = methods.m_PrepareData || methods.m_PrepareFrame || methods.m_ProcessFrame ||
                     methods.m_OnPlayableCreate || methods.m_OnPlayableDestroy || methods.m_OnBehaviourDelay ||
                     methods.m_OnBehaviourPlay || methods.m_OnBehaviourPause || methods.m_OnGraphStart ||
                     methods.m_OnGraphStop;
    if (!any)
    {
        // The negative result is stored too, so classes without overrides are not searched again.
        m_ScriptClassMap[key] = -1;
        return -1;
    }
    m_MethodRecords.push_back(methods);
    // The low two bits hold the generation and the rest the position plus one. In generation 1,
    // the second record gets 1 + 4 * 2 = 9. Counting from one keeps valid indexes above zero.
    const int16_t index = int16_t(m_CacheGeneration + 4 * int(m_MethodRecords.size()));
    m_ScriptClassMap[key] = index;
    return index;
}

// Resolves an index to its methods; -1 or an index from before the last clear gives the empty
// record, whose null methods make the invocations do nothing. The reference points into the record
// array, so do not hold it while further classes are cached.
const PlayableMethods& DirectorManager::GetScriptMethods(int16_t index) const
{
    if (index >= 1 && (index & 3) == m_CacheGeneration)
    {
        // Reverses the packing: index 9 matches generation 1 through 9 & 3, and (9 >> 2) - 1 gives
        // position 1, the second record.
        const size_t position = size_t((index >> 2) - 1);
        if (position < m_MethodRecords.size())
            return m_MethodRecords[position];
    }
    return m_EmptyMethods;
}

// Drops the cached methods and moves to the next generation, 0 to 3 and then 0 again, so that
// indexes still held by playables do not pick up a different class's record.
void DirectorManager::ClearScriptMethodCache()
{
    m_ScriptClassMap.clear();
    m_MethodRecords.resize_buffer(0);
    m_CacheGeneration = uint8_t((m_CacheGeneration + 1) % 4);
}
