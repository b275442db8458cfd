#include "Runtime/Director/Core/PlayableGraph.h"

#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"

#include <utility>

namespace playable_graph_detail
{
const char* const kRecursiveEvaluation = "A PlayableGraph is being directly or indirectly evaluated recursively.";

PlayState GetEffectivePlayState(int32_t parentState, const Playable& playable)
{
    if (parentState == kPlayStatePaused)
        return playable.GetDelay() > 0.0 ? kPlayStateDelayed : kPlayStatePaused;
    if (parentState == kPlayStatePlaying)
        return playable.GetPlayState();
    return PlayState(parentState);
}

// Pre-order walk of one output's tree; false in allMultithreadable once a node
// that must run on the main thread was reached.
struct PreOrderPlayableTraverser
{
    bool m_AllMultithreadable = true;

    void Traverse(DirectorVisitorInfo& info)
    {
        Playable* playable = info.m_Playable;
        if (playable == nullptr)
            return;
        FrameData& data = *info.m_Data;
        if (info.m_Parent == nullptr)
        {
            m_AllMultithreadable = true;
            data.m_Time = playable->GetTime();
            data.m_EffectiveWeight = data.m_Weight = info.m_Weight;
            data.m_EffectiveParentDelay = 0.0;
            data.m_EffectiveParentSpeed = 1.0f;
            data.m_EffectivePlayState = GetEffectivePlayState(data.m_EffectivePlayState, *playable);
            data.m_EffectiveSpeed = float(playable->GetSpeed());
        }
        m_AllMultithreadable = m_AllMultithreadable && playable->IsMultithreadable();
        if (!m_AllMultithreadable && data.m_ThreadContext == kDirectorWorkerJob)
            return;
        if (!Playable::PrepareFrameVisitor(info))
            return;

        const int32_t parentState = data.m_EffectivePlayState;
        const float parentSpeed = data.m_EffectiveSpeed;
        const float parentWeight = data.m_EffectiveWeight;
        const double childDelayBase = data.m_EffectiveParentDelay + double(parentSpeed) * playable->GetDelay();
        for (int i = 0; i < playable->GetInputCount(); ++i)
        {
            const PortConnection* port = playable->GetInputPort(i);
            Playable* child = port->m_Playable;
            if (child == nullptr || child == ReservedPortMarker())
                continue;
            DirectorVisitorInfo childInfo = info;
            childInfo.m_Playable = child;
            childInfo.m_Parent = playable;
            childInfo.m_Weight = port->m_Weight;
            data.m_Weight = port->m_Weight;
            data.m_EffectiveWeight = parentWeight * port->m_Weight;
            data.m_EffectiveParentDelay = childDelayBase;
            data.m_ParentEffectivePlayState = parentState;
            data.m_EffectiveParentSpeed = parentSpeed;
            data.m_EffectivePlayState = GetEffectivePlayState(parentState, *child);
            data.m_EffectiveSpeed = parentSpeed * float(child->GetSpeed());
            Traverse(childInfo);
            info.m_ConnectionChanged = info.m_ConnectionChanged || childInfo.m_ConnectionChanged;
        }
    }
};
} // namespace playable_graph_detail

// ---- PlayableOutput ----

PlayableOutput::PlayableOutput(uint32_t nameHash, PlayableGraph* graph)
    : m_HandleNode(nullptr), m_Graph(graph), m_SourcePlayable(HPlayable::Null), m_Weight(1.0f), m_NameHash(nameHash),
      m_SourceInputPort(-1), m_ConnectionHashChanged(false)
{
}

PlayableOutput::~PlayableOutput()
{
    if (m_HandleNode != nullptr)
        DirectorManager::FreeOutputNode(m_HandleNode);
    m_HandleNode = nullptr;
}

ScriptingClassPtr PlayableOutput::GetType() const
{
    return scripting_class_from_fullname("OrreryEngine.CoreModule.dll", "OrreryEngine.Playables", "PlayableOutput");
}

HPlayableOutput PlayableOutput::Handle()
{
    if (m_HandleNode == nullptr)
        m_HandleNode = DirectorManager::AcquireOutputNode();
    m_HandleNode->m_Object = this;
    return HPlayableOutput(m_HandleNode, __atomic_load_n(&m_HandleNode->m_Version, __ATOMIC_ACQUIRE));
}

Playable* PlayableOutput::GetSourcePlayable() const
{
    Playable* source = m_SourcePlayable.GetObject();
    return source != nullptr && !source->HasFlag(kPlayableScheduledForDestruction) ? source : nullptr;
}

bool PlayableOutput::SetSourcePlayable(Playable* playable)
{
    if (playable == nullptr)
    {
        m_SourcePlayable = HPlayable::Null;
        return true;
    }
    if (playable->GetPlayerType() != kDirectorPlayerAny && playable->GetPlayerType() != GetPlayerType())
        return false;
    m_ConnectionHashChanged = true;
    m_SourcePlayable = playable->Handle();
    return true;
}

void PlayableOutput::Destroy()
{
    DeallocateResources();
    if (m_HandleNode != nullptr)
        DirectorManager::FreeOutputNode(m_HandleNode);
    m_HandleNode = nullptr;
    m_UserData.ReleaseAndClear();
}

void PlayableOutput::PrepareTraverse(const FrameData& data)
{
    Playable* source = GetSourcePlayable();
    CacheFrameData(data);
    if (source == nullptr)
        return;
    FrameData copy = data;
    playable_graph_detail::PreOrderPlayableTraverser traverser;
    DirectorVisitorInfo info = {&copy, source, nullptr, data.m_DeltaTime, 1.0f, false};
    traverser.Traverse(info);
    if (!traverser.m_AllMultithreadable && data.m_ThreadContext == kDirectorWorkerJob)
        m_Graph->DisableMultithread();
    if (info.m_ConnectionChanged)
        m_ConnectionHashChanged = true;
}

// ---- PlayableGraph ----

PlayableGraph::PlayableGraph()
    : m_HandleNode(nullptr), m_TimeUpdateMode(kDirectorUpdateDSPClock), m_FrameID(0xDEADBEEF),
      m_PrepareStage(kDirectorStageUpdate), m_PlayableCount(0), m_LastDeltaTime(0.0),
      m_PendingDestruction(kMemDirector), m_Flags(kMultithreaded | kTopologyChanged), m_Evaluating(false),
      m_DestroyScheduled(false)
{
}

PlayableGraph::~PlayableGraph()
{
    if (m_HandleNode != nullptr)
        DirectorManager::FreeGraphNode(m_HandleNode);
    m_HandleNode = nullptr;
    m_Resolver.ReleaseAndClear();
}

HPlayableGraph PlayableGraph::Handle()
{
    if (m_DestroyScheduled)
        return HPlayableGraph::Null;
    if (m_HandleNode == nullptr)
        m_HandleNode = DirectorManager::AcquireGraphNode();
    m_HandleNode->m_Object = this;
    return HPlayableGraph(m_HandleNode, __atomic_load_n(&m_HandleNode->m_Version, __ATOMIC_ACQUIRE));
}

void PlayableGraph::InitPlayable(Playable* playable)
{
    playable->RemoveFromList();
    m_Playables.push_back(*playable);
    ++m_PlayableCount;
    m_Flags |= kTopologyChanged;
    playable->SetGraph(this);
}

void PlayableGraph::Play()
{
    if (IsPlaying())
        return;
    if (IsMultithreaded())
    {
        bool all = true;
        for (Playable& playable : m_Playables)
        {
            if (!playable.IsMultithreadable())
            {
                all = false;
                break;
            }
        }
        SetMultithreaded(all);
    }
    if (m_TimeUpdateMode != kDirectorUpdateManual)
        GetDirectorManager().ScheduleGraphStart(Handle());
    m_Flags |= kPlaying;
}

void PlayableGraph::Stop()
{
    if (!IsPlaying())
        return;
    GetDirectorManager().ScheduleGraphStop(Handle());
    m_Flags &= ~kPlaying;
}

void PlayableGraph::SetTimeUpdateMode(DirectorUpdateMode mode)
{
    if (mode == kDirectorUpdateManual)
        GetDirectorManager().ScheduleGraphStop(Handle());
    m_TimeUpdateMode = mode;
}

void PlayableGraph::SetPrepareStage(DirectorStage stage)
{
    if (!IsPlaying())
        m_PrepareStage = stage;
}

void PlayableGraph::DisableMultithread()
{
    if (IsPlaying() && IsMultithreaded())
        GetDirectorManager().ScheduleGraphDisableMT(Handle());
    m_Flags &= ~kMultithreaded;
}

void PlayableGraph::InvalidateMultithread()
{
    if (IsPlaying())
        GetDirectorManager().ScheduleGraphReevaluateMT(Handle());
}

void PlayableGraph::EvaluateMultithread()
{
    bool all = true;
    for (Playable& playable : m_Playables)
        all = playable.IsMultithreadable() && all;
    SetMultithreaded(all);
}

void PlayableGraph::OnApplicationPause(bool paused)
{
    for (Playable& playable : m_Playables)
        playable.OnApplicationPause(paused);
}

void PlayableGraph::SetResolver(ScriptingObjectPtr resolver)
{
    m_Resolver.ReleaseAndClear();
    if (resolver != nullptr)
        m_Resolver.AcquireStrong(resolver);
}

void PlayableGraph::Evaluate(double deltaTime)
{
    if (m_Evaluating)
    {
        ErrorString(playable_graph_detail::kRecursiveEvaluation);
        return;
    }
    ++m_FrameID;
    PrepareFrame(kPrepareEvaluate, deltaTime, 0, 0, kDirectorMainThread);
    FireConnectionHashChanged();

    dynamic_array<std::pair<PlayableOutputProcessCallback, PlayableOutput*>> perStage[kDirectorStageCount];
    dynamic_array<StageDescription> stages(kMemTempAlloc);
    for (PlayableOutput& output : m_Outputs)
    {
        stages.resize_buffer(0);
        output.GetStages(stages);
        for (const StageDescription& stage : stages)
            if (stage.m_Stage >= 0 && stage.m_Stage < kDirectorStageCount)
                perStage[stage.m_Stage].push_back(std::make_pair(stage.m_Callback, &output));
    }
    dynamic_array<PlayableOutput*> group(kMemTempAlloc);
    for (int stage = 0; stage < kDirectorStageCount; ++stage)
    {
        auto& pairs = perStage[stage];
        for (size_t i = 0; i < pairs.size(); ++i)
        {
            PlayableOutputProcessCallback callback = pairs[i].first;
            if (pairs[i].second == nullptr)
                continue;
            group.resize_buffer(0);
            for (size_t j = i; j < pairs.size(); ++j)
            {
                if (pairs[j].second != nullptr && pairs[j].first == callback)
                {
                    group.push_back(pairs[j].second);
                    pairs[j].second = nullptr; // consumed
                }
            }
            if (callback != nullptr)
                callback(group);
        }
    }
    m_Flags &= ~kDeferredEvaluation;
    DestroyPendingPlayables();
    ++m_FrameID;
}

void PlayableGraph::PrepareFrame(PrepareFrameType type, double deltaTime, uint64_t clock, uint32_t sampleRate,
                                 DirectorThreadContext context)
{
    if (m_Evaluating)
    {
        ErrorString(playable_graph_detail::kRecursiveEvaluation);
        return;
    }
    m_Evaluating = true;
    FrameData data = {};
    data.m_FrameID = m_FrameID;
    data.m_DeltaTime = deltaTime;
    data.m_Time = 0.0;
    data.m_Clock = clock;
    data.m_SampleRate = sampleRate;
    data.m_UserData = nullptr;
    data.m_EffectiveWeight = data.m_Weight = 1.0f;
    data.m_EffectiveParentSpeed = data.m_EffectiveSpeed = 1.0f;
    data.m_EffectiveParentDelay = 0.0;
    data.m_ParentEffectivePlayState = kPlayStatePlaying;
    data.m_EffectivePlayState =
        (type == kPrepareGraphStop || type == kPrepareGraphDestroy) ? kPlayStatePaused : kPlayStatePlaying;
    data.m_PrepareType = type;
    data.m_ThreadContext = context;
    m_LastDeltaTime = deltaTime;
    if (m_Outputs.empty())
        WarningString("PlayableGraph being evaluated with no outputs. Playables will not be updated");
    for (PlayableOutput& output : m_Outputs)
        output.PrepareTraverse(data);
    m_Evaluating = false;
}

void PlayableGraph::FireConnectionHashChanged()
{
    for (PlayableOutput& output : m_Outputs)
    {
        if (output.ConnectionHashChanged())
        {
            output.OnConnectionHashChange();
            output.SetConnectionHashChanged(false);
        }
    }
}

void PlayableGraph::SchedulePlayableDestruction(HPlayable handle)
{
    Playable* playable = handle.GetObject();
    if (playable == nullptr)
        return;
    Playable::DisconnectInputs(playable);
    Playable::DisconnectFromOutputs(playable);
    playable->SetFlag(kPlayableScheduledForDestruction, true);
    m_PendingDestruction.push_back(handle);
    m_Flags |= kTopologyChanged;
}

void PlayableGraph::ScheduleSubgraphDestruction(HPlayable handle)
{
    Playable* playable = handle.GetObject();
    if (playable == nullptr || playable->HasFlag(kPlayableScheduledForDestruction))
        return;
    Playable::DisconnectFromOutputs(playable);
    DestroyRecursive(playable);
    m_Flags |= kTopologyChanged;
}

void PlayableGraph::DestroyRecursive(Playable* playable)
{
    if (playable == nullptr || playable->HasFlag(kPlayableScheduledForDestruction))
        return;
    for (int i = 0; i < playable->GetInputCount(); ++i)
        DestroyRecursive(playable->GetInput(i));
    PlayableGraph* graph = playable->GetGraph() ? playable->GetGraph() : this;
    graph->SchedulePlayableDestruction(playable->Handle());
}

void PlayableGraph::DestroyPendingPlayables()
{
    for (PlayableOutput& output : m_Outputs)
    {
        Playable* source = output.GetSourcePlayableUnsafe();
        if (source == nullptr || source->HasFlag(kPlayableScheduledForDestruction))
            output.SetSourcePlayable(nullptr);
    }
    if (m_PendingDestruction.empty())
        return;
    dynamic_array<HPlayable> pending(m_PendingDestruction);
    m_PendingDestruction.resize_buffer(0);
    for (const HPlayable& handle : pending)
    {
        Playable* playable = handle.GetObject();
        if (playable == nullptr)
            continue; // a handle listed twice: its node was released by the first destroy
        playable->DeallocateResources();
        playable->RemoveFromList();
        --m_PlayableCount;
        ORRERY_DELETE(playable, kMemDirector);
    }
}

void PlayableGraph::DestroyOutputs()
{
    dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
    for (PlayableOutput& output : m_Outputs)
        outputs.push_back(&output);
    for (PlayableOutput* output : outputs)
    {
        output->Destroy();
        output->RemoveFromList();
        ORRERY_DELETE(output, kMemDirector);
    }
}

void PlayableGraph::Destroy()
{
    dynamic_array<HPlayable> handles(kMemTempAlloc);
    for (Playable& playable : m_Playables)
        handles.push_back(playable.Handle());
    for (const HPlayable& handle : handles)
        SchedulePlayableDestruction(handle);
    DestroyPendingPlayables();
    DestroyOutputs();
}
