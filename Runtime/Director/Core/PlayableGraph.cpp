/*
 * Evaluates a graph of playables once per frame and manages the lifetime of its nodes and outputs.
 * PrepareFrame fills one FrameData and gives it to each output, which walks the tree below its
 * source playable, either recursively or by replaying a cached flat plan. Plans are tied to the
 * graph's topology generation, and the faster steady replay also to its steady generation, so a
 * change that affects them has to raise the matching counter. Evaluate runs a whole frame on the
 * main thread: prepare, connection callbacks, process callbacks grouped by stage, then the pending
 * destructions. Playables are first disconnected and queued, and freed only in
 * DestroyPendingPlayables.
 */
#include "Runtime/Director/Core/PlayableGraph.h"

#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"

#include <utility>

namespace playable_graph_detail
{
const char* const kRecursiveEvaluation = "A PlayableGraph is being directly or indirectly evaluated recursively.";

// A paused parent holds its inputs, but one with a delay left still reports delayed. A playing
// parent leaves the choice to the node's own state. Any other parent state, such as delayed,
// passes down unchanged.
PlayState GetEffectivePlayState(int32_t parentState, const Playable& playable)
{
    if (parentState == kPlayStatePaused)
        return playable.GetDelay() > 0.0 ? kPlayStateDelayed : kPlayStatePaused;
    if (parentState == kPlayStatePlaying)
        return playable.GetPlayState();
    return PlayState(parentState);
}

// Pre-order walk of one output's tree; false in allMultithreadable once a node
// that must run on the main thread was reached. The walk either recurses or
// replays the output's plan, which holds the same nodes in the same order; a
// replay that sees the topology change under a visit finishes recursively.
struct PreOrderPlayableTraverser
{
    typedef PlayableOutput::PlanEntry PlanEntry;
    typedef PlayableOutput::PlanNodeState NodeState;

    // Once false it stays false for the rest of the walk, so on a worker each later Traverse
    // returns before its visit.
    bool m_AllMultithreadable = true;

    // The effective play state comes in as the graph's own, playing or, for a stop or destroy
    // pass, paused, and is used here as the root's parent state before being overwritten.
    static void EnterRoot(DirectorVisitorInfo& info)
    {
        FrameData& data = *info.m_Data;
        const Playable& playable = *info.m_Playable;
        data.m_Time = playable.GetTime();
        data.m_EffectiveWeight = data.m_Weight = info.m_Weight;
        data.m_EffectiveParentDelay = 0.0;
        data.m_EffectiveParentSpeed = 1.0f;
        data.m_EffectivePlayState = GetEffectivePlayState(data.m_EffectivePlayState, playable);
        data.m_EffectiveSpeed = float(playable.GetSpeed());
    }
    // All visits of one output share a single FrameData, and a sibling's sub-tree has overwritten
    // it by now. The parent's values therefore come from its saved NodeState. Speeds and weights
    // multiply down the tree: a parent at speed 2 and a child at 0.5 give the child an effective
    // speed of 1.
    static void EnterInput(FrameData& data, const Playable& child, const NodeState& parent, float weight)
    {
        data.m_Weight = weight;
        data.m_EffectiveWeight = parent.m_Weight * weight;
        data.m_EffectiveParentDelay = parent.m_DelayBase;
        data.m_ParentEffectivePlayState = parent.m_PlayState;
        data.m_EffectiveParentSpeed = parent.m_Speed;
        data.m_EffectivePlayState = GetEffectivePlayState(parent.m_PlayState, child);
        data.m_EffectiveSpeed = parent.m_Speed * float(child.GetSpeed());
    }
    // Must run right after the visit, while the shared FrameData still holds this node's values.
    // The delta time is taken from the visitor info, not from the frame data, so the inputs get
    // the one this visit ended with.
    static NodeState Visited(const DirectorVisitorInfo& info)
    {
        const FrameData& data = *info.m_Data;
        return NodeState{data.m_EffectiveParentDelay + double(data.m_EffectiveSpeed) * info.m_Playable->GetDelay(),
                         info.m_DeltaTime, data.m_EffectiveSpeed, data.m_EffectiveWeight, data.m_EffectivePlayState};
    }
    // What a node that only advanced at `speed` hands its inputs.
    static NodeState Advanced(const PlanEntry& entry, const NodeState& parent, float speed)
    {
        return NodeState{parent.m_DelayBase + double(speed) * entry.m_Playable->GetDelay(), parent.m_DeltaTime, speed,
                         parent.m_Weight * entry.m_Input->m_Weight, kPlayStatePlaying};
    }
    // False when the node must not be visited, nor anything after it.
    bool CheckMultithreadable(const Playable& playable, const FrameData& data)
    {
        m_AllMultithreadable = m_AllMultithreadable && playable.IsMultithreadable();
        return m_AllMultithreadable || data.m_ThreadContext != kDirectorWorkerJob;
    }

    void Traverse(DirectorVisitorInfo& info)
    {
        Playable* playable = info.m_Playable;
        if (playable == nullptr)
            return;
        // Only the root has no parent, so the flag and the frame data are set up once per walk.
        if (info.m_Parent == nullptr)
        {
            m_AllMultithreadable = true;
            EnterRoot(info);
        }
        if (!CheckMultithreadable(*playable, *info.m_Data))
            return;
        // False here means that the inputs are not walked; the node itself has been handled.
        if (!Playable::PrepareFrameVisitor(info))
            return;
        TraverseInputs(info, Visited(info), 0);
    }

    // The inputs of a visited node from port `first` on.
    void TraverseInputs(DirectorVisitorInfo& info, const NodeState& state, int first)
    {
        Playable* playable = info.m_Playable;
        FrameData& data = *info.m_Data;
        // The count and the port are read again on each pass, because visiting a child may change
        // this node's ports.
        for (int i = first; i < playable->GetInputCount(); ++i)
        {
            const PortConnection* port = playable->GetInputPort(i);
            Playable* child = port->m_Playable;
            // An empty or reserved port is skipped but keeps its number.
            if (child == nullptr || child == ReservedPortMarker())
                continue;
            DirectorVisitorInfo childInfo = info;
            childInfo.m_Playable = child;
            childInfo.m_Parent = playable;
            childInfo.m_Weight = port->m_Weight;
            childInfo.m_DeltaTime = state.m_DeltaTime;
            EnterInput(data, *child, state, port->m_Weight);
            Traverse(childInfo);
            info.m_ConnectionChanged = info.m_ConnectionChanged || childInfo.m_ConnectionChanged;
        }
    }

    // The plan's nodes in order, each visit as the recursive walk makes it.
    void Replay(DirectorVisitorInfo& rootInfo, const dynamic_array<PlanEntry>& plan, NodeState* states,
                const PlayableGraph& graph, PlayableOutput::SteadyReplay& steady)
    {
        FrameData& data = *rootInfo.m_Data;
        // Compared after each full visit to notice a callback that connected, disconnected or
        // scheduled something for destruction.
        const uint64_t generation = graph.GetTopologyGeneration();
        const bool worker = data.m_ThreadContext == kDirectorWorkerJob;
        const PlanEntry* const entries = plan.data();
        const int32_t count = int32_t(plan.size());
        // The earlier result is copied and then withdrawn, so every early return below leaves the
        // steady replay off. It is restored only when the whole plan has been walked under its
        // conditions.
        const PlayableOutput::SteadyReplay checked = steady;
        steady.m_Valid = false;
        // Has every node after the root only advanced so far (since the steady generation then)?
        bool onlyAdvanced = false;
        uint64_t steadyGeneration = 0;
        for (int32_t i = 0; i < count;)
        {
            const PlanEntry& entry = entries[i];
            Playable* playable = entry.m_Playable;
            // A node without callbacks in a steady frame only advances its time; nothing it
            // does can change the topology, and no one reads the frame data it would get.
            // The plan grants the step only to nodes that may run in a job.
            if (entry.m_Parent >= 0 && (entry.m_Steps & kPlanNoFrameCallbacks) != 0)
            {
                // A parent comes before its inputs in the plan, so its state is already written.
                // If it refused to descend, the index jumped past its sub-tree and this line is
                // not reached for them.
                const NodeState& parentState = states[entry.m_Parent];
                const float speed = parentState.m_Speed * float(playable->GetSpeed());
                if (playable->VisitSteadyPlanned(data.m_FrameID, parentState.m_PlayState,
                                                 parentState.m_DeltaTime * speed, entry.m_Steps,
                                                 rootInfo.m_ConnectionChanged))
                {
                    // Only a node with inputs hands them its state.
                    if (entry.m_End != i + 1)
                        states[i] = Advanced(entry, parentState, speed);
                    else
                        states[i].m_Speed = speed;
                    ++i;
                    continue;
                }
            }
            // Any node that needs a full visit rules out a steady replay next time. The root also
            // passes here, but its flag is set again further down.
            onlyAdvanced = false;
            // On the main thread nothing reads the answer.
            if (worker)
            {
                // For a node without frame callbacks the base answer is enough, so the qualified
                // call avoids virtual dispatch.
                const bool own = (entry.m_Steps & kPlanNoFrameCallbacks) != 0;
                m_AllMultithreadable = m_AllMultithreadable &&
                                       (own ? playable->Playable::IsMultithreadable() : playable->IsMultithreadable());
                if (!m_AllMultithreadable)
                    return;
            }
            // A fresh copy for each node, so that what one visit changes in it does not reach the
            // next; only the connection flag is merged back.
            DirectorVisitorInfo info = rootInfo;
            if (entry.m_Parent < 0)
            {
                m_AllMultithreadable = true;
                EnterRoot(info);
            }
            else
            {
                const NodeState& parentState = states[entry.m_Parent];
                info.m_Parent = entries[entry.m_Parent].m_Playable;
                info.m_Weight = entry.m_Input->m_Weight;
                info.m_DeltaTime = parentState.m_DeltaTime;
                info.m_ConnectionChanged = false;
                EnterInput(data, *playable, parentState, info.m_Weight);
            }
            info.m_Playable = playable;
            const bool descend = Playable::PrepareFramePlanned(info, entry.m_Steps);
            rootInfo.m_ConnectionChanged = rootInfo.m_ConnectionChanged || info.m_ConnectionChanged;
            if (descend)
                states[i] = Visited(info);
            // The entries still ahead may no longer match the graph, so the rest is walked through
            // the live ports.
            if (graph.GetTopologyGeneration() != generation)
            {
                Resume(rootInfo, plan, states, i, descend);
                return;
            }
            if (i == 0 && descend)
            {
                // The root is visited: the rest as checked in an earlier frame, while that holds.
                if (checked.m_Valid && checked.m_Generation == graph.GetSteadyGeneration())
                {
                    i = ReplaySteady(entries, states, count, data.m_FrameID, graph, checked.m_Generation,
                                     rootInfo.m_ConnectionChanged);
                    // Reaching the end keeps the earlier result for the next frame. Any smaller
                    // index continues with the full replay, which leaves the steady replay off for
                    // this frame; a later full replay has to earn it again.
                    if (i == count)
                    {
                        steady = checked;
                        return;
                    }
                    continue;
                }
                onlyAdvanced = true;
                // Taken after the root's visit: the root is fully visited in every frame, so its
                // own changes do not spoil the check of the others.
                steadyGeneration = graph.GetSteadyGeneration();
            }
            // A node that refuses to descend skips its sub-tree: at index 2 with m_End 5, the walk
            // goes on at 5.
            i = descend ? i + 1 : entry.m_End;
        }
        // An unchanged generation shows that no node altered a speed, delay or play state after
        // being checked, so the stored speeds still hold. A plan of only the root gains nothing
        // from it.
        if (onlyAdvanced && count > 1 && graph.GetSteadyGeneration() == steadyGeneration)
            steady = PlayableOutput::SteadyReplay{steadyGeneration, true};
    }

    // The nodes after the root of a plan whose every such node only advanced in a frame
    // checked since (PlayableOutput::SteadyReplay): each keeps its effective speed in its
    // state and gets the root's delta time. Answers the node the full replay goes on
    // from: one visited this frame already, the one after a virtual time step that told
    // of a change, or the count.
    static int32_t ReplaySteady(const PlanEntry* entries, NodeState* states, int32_t count, uint64_t frameID,
                                const PlayableGraph& graph, uint64_t steadyGeneration, bool& connectionChanged)
    {
        // Nodes that only advance hand their delta time down unscaled, so the root's serves for
        // the whole plan. With 0.1 and a stored speed of 0.5, a node advances by 0.05.
        const double deltaTime = states[0].m_DeltaTime;
        for (int32_t i = 1; i < count; ++i)
        {
            const PlanEntry& entry = entries[i];
            Playable& playable = *entry.m_Playable;
            const float speed = states[i].m_Speed;
            if (!playable.VisitCheckedSteady(frameID, deltaTime * speed, entry.m_Steps, connectionChanged))
                return i;
            // Of a node's state only the delta time and the weight move on: its speed and
            // play state stay, and so does its delay base (the root's, its speeds and delays stay).
            if (entry.m_End != i + 1)
            {
                states[i].m_DeltaTime = deltaTime;
                // The weight is read from the port each frame because SetInputWeight does not
                // raise the steady generation. The parent's weight was refreshed earlier in this
                // loop.
                states[i].m_Weight = states[entry.m_Parent].m_Weight * entry.m_Input->m_Weight;
            }
            // Only an overridden time step can run code that changes the steady state, so the
            // generation is not compared after the base step. This node has already advanced,
            // hence the index after it.
            if ((entry.m_Steps & kPlanBaseTimeAdvance) == 0 && graph.GetSteadyGeneration() != steadyGeneration)
                return i + 1;
        }
        return count;
    }

    // After node `at` was visited and the topology changed: the rest of the walk
    // recursively, from its inputs and then each ancestor's next port, as the
    // recursive walk would go on from there.
    void Resume(DirectorVisitorInfo& rootInfo, const dynamic_array<PlanEntry>& plan, const NodeState* states,
                int32_t at, bool descend)
    {
        DirectorVisitorInfo info = rootInfo;
        // A node that refused to descend keeps its inputs unwalked here too.
        if (descend)
        {
            info.m_Playable = plan[size_t(at)].m_Playable;
            info.m_DeltaTime = states[at].m_DeltaTime;
            info.m_ConnectionChanged = false;
            TraverseInputs(info, states[at], 0);
            rootInfo.m_ConnectionChanged = rootInfo.m_ConnectionChanged || info.m_ConnectionChanged;
        }
        // Example: the root has inputs A, B and C on ports 0, 1 and 2, and the change came while
        // visiting A. A's inputs are walked first, then the root's ports from 1 on, which gives B
        // and C. Only the entries of the node and its ancestors are used, since those visits are
        // already made.
        for (int32_t child = at; plan[size_t(child)].m_Parent >= 0; child = plan[size_t(child)].m_Parent)
        {
            const int32_t parent = plan[size_t(child)].m_Parent;
            info.m_Playable = plan[size_t(parent)].m_Playable;
            info.m_DeltaTime = states[parent].m_DeltaTime;
            info.m_ConnectionChanged = false;
            TraverseInputs(info, states[parent], plan[size_t(child)].m_Port + 1);
            rootInfo.m_ConnectionChanged = rootInfo.m_ConnectionChanged || info.m_ConnectionChanged;
        }
    }
};

// What the replay may take for the node: without frame callbacks only for a node
// that has no script object (so no script methods now or later) and may run in a job.
uint32_t VouchedSteps(const Playable& playable, uint32_t steps)
{
    // Clears just the one bit, so a base time step the output granted still stands.
    if (playable.GetScriptMethodIndex() != 0 || playable.GetScriptObject() != nullptr)
        steps &= ~uint32_t(kPlanNoFrameCallbacks);
    return steps;
}

// Appends the sub-tree of the node at `index` in pre-order; false when a node
// is refused by the output, lives in another graph, or is reached twice.
bool AppendPlanInputs(const PlayableOutput& output, const PlayableGraph& graph,
                      dynamic_array<PlayableOutput::PlanEntry>& plan, int32_t index)
{
    // The duplicate search below compares each new node with all earlier ones, about 8.4 million
    // comparisons at this size. A larger tree gets no plan and is walked recursively.
    const size_t kMaxPlanSize = 4096;
    // The pointer is copied out, and the entry is addressed by index later, because push_back may
    // move the array.
    Playable* playable = plan[size_t(index)].m_Playable;
    for (int port = 0; port < playable->GetInputCount(); ++port)
    {
        Playable* child = playable->GetInputPort(port)->m_Playable;
        if (child == nullptr || child == ReservedPortMarker())
            continue;
        uint32_t steps = kPlanStepsVirtual;
        if (plan.size() >= kMaxPlanSize || child->GetGraph() != &graph || !output.GetPlanSteps(*child, steps))
            return false;
        // A node reached twice would need two parents in the plan. The same test ends the
        // recursion when the connections form a loop.
        for (const PlayableOutput::PlanEntry& entry : plan)
            if (entry.m_Playable == child)
                return false;
        const int32_t childIndex = int32_t(plan.size());
        // The end index is 0 until the sub-tree is complete. The port number is stored so that
        // Resume can continue behind it, even when empty ports lie between.
        plan.push_back(PlayableOutput::PlanEntry{child, playable->GetInputPort(port), index, port, 0,
                                                 VouchedSteps(*child, steps)});
        if (!AppendPlanInputs(output, graph, plan, childIndex))
            return false;
    }
    // One past the last node of the sub-tree. A root with two leaf inputs gets 3, and the leaves
    // at 1 and 2 get 2 and 3, so a leaf is recognised by m_End being its own index plus one.
    plan[size_t(index)].m_End = int32_t(plan.size());
    return true;
}
} // namespace playable_graph_detail

// ---- PlayableOutput ----

PlayableOutput::PlayableOutput(uint32_t nameHash, PlayableGraph* graph)
    : m_HandleNode(nullptr), m_Graph(graph), m_SourcePlayable(HPlayable::Null), m_Weight(1.0f), m_NameHash(nameHash),
      m_SourceInputPort(-1), m_ConnectionHashChanged(false), m_Plan(kMemDirector), m_PlanStates(kMemDirector),
      m_PlanGeneration(0), m_PlanRoot(nullptr)
{
}

// Destroy clears the node pointer after freeing it, so an output destroyed first does not free its
// node twice here.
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

// Takes a node on the first call and reuses it afterwards. The version is read at the time of the
// call and travels with the handle.
HPlayableOutput PlayableOutput::Handle()
{
    if (m_HandleNode == nullptr)
        m_HandleNode = DirectorManager::AcquireOutputNode();
    m_HandleNode->m_Object = this;
    return HPlayableOutput(m_HandleNode, __atomic_load_n(&m_HandleNode->m_Version, __ATOMIC_ACQUIRE));
}

// A source waiting for destruction still exists but counts as absent, so no new walk starts from
// it.
Playable* PlayableOutput::GetSourcePlayable() const
{
    Playable* source = m_SourcePlayable.GetObject();
    return source != nullptr && !source->HasFlag(kPlayableScheduledForDestruction) ? source : nullptr;
}

// A playable made for one player type fits only an output of that type, while kDirectorPlayerAny
// fits all. A refusal leaves the previous source in place. Setting a source flags a connection
// change even when it is the same playable again.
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

// Releases the output's resources, handle node and user data but neither unlinks nor frees the
// object; DestroyOutputs does that next.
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
    // Done before the test for a source, so an output without one still receives the frame's data.
    CacheFrameData(data);
    if (source == nullptr)
        return;
    // Visits overwrite the effective values, and the next output must start from the graph's own.
    FrameData copy = data;
    playable_graph_detail::PreOrderPlayableTraverser traverser;
    DirectorVisitorInfo info = {&copy, source, nullptr, data.m_DeltaTime, 1.0f, false};
    // Graph start, stop and destroy visit every node whatever its state: always the recursive walk.
    bool planned = false;
    if ((data.m_PrepareType == kPrepareFrame || data.m_PrepareType == kPrepareEvaluate) &&
        m_Graph->AreTraversalPlansAllowed())
        planned = m_PlanGeneration == m_Graph->GetTopologyGeneration() && m_PlanRoot == source
                      ? !m_Plan.empty()
                      : !GetTraversalPlan().empty();
    if (planned)
        traverser.Replay(info, m_Plan, m_PlanStates.data(), *m_Graph, m_Steady);
    else
        traverser.Traverse(info);
    // The walk stopped early on the worker, so the graph is taken off multithreading for the
    // frames to come.
    if (!traverser.m_AllMultithreadable && data.m_ThreadContext == kDirectorWorkerJob)
        m_Graph->DisableMultithread();
    // Only ever set here; FireConnectionHashChanged clears it once the output has been told.
    if (info.m_ConnectionChanged)
        m_ConnectionHashChanged = true;
}

const dynamic_array<PlayableOutput::PlanEntry>& PlayableOutput::GetTraversalPlan()
{
    Playable* source = GetSourcePlayable();
    if (source == nullptr || !m_Graph->AreTraversalPlansAllowed())
    {
        m_Steady.m_Valid = false;
        m_Plan.resize_buffer(0);
        // Without a root the next allowed call is sure to build the plan anew.
        m_PlanRoot = nullptr;
        return m_Plan;
    }
    const uint64_t generation = m_Graph->GetTopologyGeneration();
    if (generation != m_PlanGeneration || source != m_PlanRoot)
    {
        // Recorded before building, so that a failed build is remembered as well.
        m_PlanGeneration = generation;
        m_PlanRoot = source;
        // The stored speeds belong to the old plan's indices.
        m_Steady.m_Valid = false;
        if (!BuildPlan(source))
            m_Plan.resize_buffer(0);
        m_PlanStates.resize_buffer(m_Plan.size());
        if (m_PlanStates.size() != m_Plan.size())
            m_Plan.resize_buffer(0); // out of memory: the recursive walk needs none
    }
    return m_Plan;
}

// On false the plan may be left partly filled, and the caller empties it. The root entry carries
// -1 as its parent, which is how Replay and Resume recognise it, and has no port to read a weight
// from.
bool PlayableOutput::BuildPlan(Playable* source)
{
    m_Plan.resize_buffer(0);
    uint32_t steps = kPlanStepsVirtual;
    if (source->GetGraph() != m_Graph || !GetPlanSteps(*source, steps))
        return false;
    m_Plan.push_back(PlanEntry{source, nullptr, -1, -1, 0, playable_graph_detail::VouchedSteps(*source, steps)});
    return playable_graph_detail::AppendPlanInputs(*this, *m_Graph, m_Plan, 0);
}

// ---- PlayableGraph ----

PlayableGraph::PlayableGraph()
    : m_HandleNode(nullptr), m_TimeUpdateMode(kDirectorUpdateDSPClock), m_FrameID(0xDEADBEEF),
      m_PrepareStage(kDirectorStageUpdate), m_PlayableCount(0), m_LastDeltaTime(0.0),
      m_PendingDestruction(kMemDirector), m_TopologyGeneration(1), m_SteadyGeneration(1),
      m_Flags(kMultithreaded | kTopologyChanged), m_Evaluating(false), m_DestroyScheduled(false)
{
}

// Destroy frees the playables and outputs; this gives back the graph's own handle node and lets go
// of the resolver.
PlayableGraph::~PlayableGraph()
{
    if (m_HandleNode != nullptr)
        DirectorManager::FreeGraphNode(m_HandleNode);
    m_HandleNode = nullptr;
    m_Resolver.ReleaseAndClear();
}

// Once destruction is scheduled, nobody gets a new handle to the graph.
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
    // An intrusive element can sit in one list only, so it is unlinked before it joins this graph.
    // The raised generation makes every output rebuild its plan.
    playable->RemoveFromList();
    m_Playables.push_back(*playable);
    ++m_PlayableCount;
    m_Flags |= kTopologyChanged;
    ++m_TopologyGeneration;
    playable->SetGraph(this);
}

void PlayableGraph::Play()
{
    if (IsPlaying())
        return;
    // This can only turn multithreading off: one playable bound to the main thread is enough, and
    // a graph already off is not asked again. EvaluateMultithread can turn it back on.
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
    // In manual mode the graph only counts as playing; nothing is scheduled, and time moves when
    // Evaluate is called.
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
    // Switching to manual takes the graph out of the manager's updates. Other modes are just
    // stored, and Play reads them when it starts the graph.
    if (mode == kDirectorUpdateManual)
        GetDirectorManager().ScheduleGraphStop(Handle());
    m_TimeUpdateMode = mode;
}

void PlayableGraph::SetPrepareStage(DirectorStage stage)
{
    // The stage is fixed while the graph plays; a call then changes nothing.
    if (!IsPlaying())
        m_PrepareStage = stage;
}

void PlayableGraph::DisableMultithread()
{
    // Tested before the flag is cleared, so when several outputs of one pass end up here only the
    // first schedules the change.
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
    // The call stands before the flag in the expression, so every playable is asked even after one
    // has said no. A graph without playables counts as multithreadable.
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
    // The old object is released first, so passing null simply clears the resolver. The strong
    // handle keeps the new one alive for the graph.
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
    // Nodes remember the last frame ID they were visited in, so a new one is needed for them to
    // advance again.
    ++m_FrameID;
    PrepareFrame(kPrepareEvaluate, deltaTime, 0, 0, kDirectorMainThread);
    // Outputs hear of changed connections before their process callbacks run.
    FireConnectionHashChanged();

    dynamic_array<std::pair<PlayableOutputProcessCallback, PlayableOutput*>> perStage[kDirectorStageCount];
    dynamic_array<StageDescription> stages(kMemTempAlloc);
    for (PlayableOutput& output : m_Outputs)
    {
        stages.resize_buffer(0);
        output.GetStages(stages);
        // Stages outside the table's range are ignored, which keeps the index below valid.
        for (const StageDescription& stage : stages)
            if (stage.m_Stage >= 0 && stage.m_Stage < kDirectorStageCount)
                perStage[stage.m_Stage].push_back(std::make_pair(stage.m_Callback, &output));
    }
    dynamic_array<PlayableOutput*> group(kMemTempAlloc);
    for (int stage = 0; stage < kDirectorStageCount; ++stage)
    {
        auto& pairs = perStage[stage];
        // Outputs that share a callback are handed to it together, in the order of their first
        // appearance. Pairs (A, 1), (B, 2), (A, 3) give A with 1 and 3, then B with 2. The search
        // is quadratic in the number of pairs of a stage.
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
            // A group without a callback is still collected and marked, so it is passed over once.
            if (callback != nullptr)
                callback(group);
        }
    }
    m_Flags &= ~kDeferredEvaluation;
    // Comes after the callbacks, so a playable scheduled for destruction during this evaluation
    // stays allocated until they are done.
    DestroyPendingPlayables();
    // Raised again, so that the next pass does not share its ID with this one.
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
    // Stop and destroy passes start the tree as paused, which makes every node below paused or,
    // with a delay left, delayed.
    data.m_EffectivePlayState =
        (type == kPrepareGraphStop || type == kPrepareGraphDestroy) ? kPlayStatePaused : kPlayStatePlaying;
    data.m_PrepareType = type;
    data.m_ThreadContext = context;
    m_LastDeltaTime = deltaTime;
    // Playables are reached only through outputs, so without one no time advances.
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
        // However many connections changed, an output gets one call.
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
    // Disconnected at once but freed later, so a walk in progress can still hold the pointer.
    // Scheduling the same playable twice lists it twice, which DestroyPendingPlayables copes with.
    Playable::DisconnectInputs(playable);
    Playable::DisconnectFromOutputs(playable);
    playable->SetFlag(kPlayableScheduledForDestruction, true);
    m_PendingDestruction.push_back(handle);
    m_Flags |= kTopologyChanged;
    ++m_TopologyGeneration;
}

void PlayableGraph::ScheduleSubgraphDestruction(HPlayable handle)
{
    Playable* playable = handle.GetObject();
    if (playable == nullptr || playable->HasFlag(kPlayableScheduledForDestruction))
        return;
    Playable::DisconnectFromOutputs(playable);
    DestroyRecursive(playable);
    m_Flags |= kTopologyChanged;
    ++m_TopologyGeneration;
}

void PlayableGraph::DestroyRecursive(Playable* playable)
{
    if (playable == nullptr || playable->HasFlag(kPlayableScheduledForDestruction))
        return;
    // The inputs go first, since scheduling this node disconnects them and they could no longer be
    // found. The flag tested above stops a second visit to a node shared by several parents.
    for (int i = 0; i < playable->GetInputCount(); ++i)
        DestroyRecursive(playable->GetInput(i));
    // The playable is queued in the graph that owns it; this graph takes only one that has none.
    PlayableGraph* graph = playable->GetGraph() ? playable->GetGraph() : this;
    graph->SchedulePlayableDestruction(playable->Handle());
}

void PlayableGraph::DestroyPendingPlayables()
{
    // Sources are cleared before the memory goes, also when nothing is pending, which removes
    // handles whose playable has already gone.
    for (PlayableOutput& output : m_Outputs)
    {
        Playable* source = output.GetSourcePlayableUnsafe();
        if (source == nullptr || source->HasFlag(kPlayableScheduledForDestruction))
            output.SetSourcePlayable(nullptr);
    }
    if (m_PendingDestruction.empty())
        return;
    // The queue is emptied before the loop, so a playable scheduled while these are being freed
    // waits for the next call instead of changing the array in use.
    dynamic_array<HPlayable> pending(m_PendingDestruction);
    m_PendingDestruction.resize_buffer(0);
    ++m_TopologyGeneration; // no plan may keep a freed playable
    for (const HPlayable& handle : pending)
    {
        Playable* playable = handle.GetObject();
        if (playable == nullptr)
            continue; // a handle listed twice: its node was released by the first destroy
        // Resources are released by a virtual call, which must come before the delete: inside the
        // base destructor the derived override would no longer run.
        playable->DeallocateResources();
        playable->RemoveFromList();
        --m_PlayableCount;
        ORRERY_DELETE(playable, kMemDirector);
    }
}

void PlayableGraph::DestroyOutputs()
{
    // The pointers are collected first because the loop below unlinks and frees the elements that
    // a list iteration would stand on.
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
    // The playables go before the outputs, because this call still walks the outputs to clear
    // their sources.
    DestroyPendingPlayables();
    DestroyOutputs();
}
