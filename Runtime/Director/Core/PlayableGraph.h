#pragma once
// A graph of playables and the outputs that consume them. The director manager
// creates graphs and prepares each playing one at its stage of the frame;
// everything else holds graphs through HPlayableGraph.
//
//   PlayableGraph* graph = GetDirectorManager().ConstructPlayableGraph();
//   Playable* root = graph->ConstructPlayable<Playable>(kDirectorPlayerAny);
//   MyOutput* output = graph->CreateOutput<MyOutput>("Output");
//   output->SetSourcePlayable(root);
//   graph->Play();                          // queued: the graph starts at the next director step
//   graph->Evaluate(0.1);                   // or prepared by hand (manual graphs)
//   GetDirectorManager().ScheduleGraphDestroy(graph->Handle());
//
// Main thread, but for the prepare pass of a multithreaded graph, which runs in
// a director job and touches only that graph.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/IntrusiveList.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Utilities/Checksum.h"

#include <cstdint>
#include <cstring>

class PlayableOutput;
class Object;

// The process callback of an output type, called once per stage with all the
// outputs that asked for it.
typedef void (*PlayableOutputProcessCallback)(const dynamic_array<PlayableOutput*>& outputs);

struct StageDescription
{
    PlayableOutputProcessCallback m_Callback;
    DirectorStage m_Stage;
};

class PlayableOutput : public ListElement
{
public:
    PlayableOutput(uint32_t nameHash, PlayableGraph* graph);
    virtual ~PlayableOutput();
    PlayableOutput(const PlayableOutput&) = delete;
    PlayableOutput& operator=(const PlayableOutput&) = delete;

    virtual void DeallocateResources() {}
    virtual ScriptingClassPtr GetType() const;
    virtual bool DerivesFrom(ScriptingClassPtr klass) const { return GetType() == klass; }
    virtual DirectorPlayerType GetPlayerType() const = 0;
    virtual void GetStages(dynamic_array<StageDescription>& stages) const = 0;
    virtual bool SetSourcePlayable(Playable* playable);
    virtual void OnPlayerDestroyed(Object*) {}
    virtual void SetSourceInputPort(int port) { m_SourceInputPort = port; }
    virtual void OnConnectionHashChange() = 0;
    virtual void CacheFrameData(const FrameData&) {}
    // May the prepare pass replay a flat plan of the tree under this output, and
    // which steps may it take for `playable` without its virtual calls? False
    // (the default) keeps every frame of a tree holding such a playable on the
    // recursive walk.
    virtual bool GetPlanSteps(const Playable& playable, uint32_t& steps) const
    {
        (void)playable;
        (void)steps;
        return false;
    }

    HPlayableOutput Handle();
    Playable* GetSourcePlayable() const;
    Playable* GetSourcePlayableUnsafe() const { return m_SourcePlayable.GetObject(); }
    float GetOutputWeight() const { return m_Weight; }
    uint32_t GetNameHash() const { return m_NameHash; }
    int GetSourceInputPort() const { return m_SourceInputPort; }
    PlayableGraph* GetGraph() const { return m_Graph; }
    bool ConnectionHashChanged() const { return m_ConnectionHashChanged; }
    void SetConnectionHashChanged(bool changed) { m_ConnectionHashChanged = changed; }

    // Called by PlayableGraph::DestroyOutputs; derived outputs unbind first.
    virtual void Destroy();
    void PrepareTraverse(const FrameData& data);

    // One node of the plan: pre-order, with its parent's index (-1 at the root),
    // the parent's input port it hangs from (its number and the port itself, whose
    // storage stays put until the topology moves on) and the index past its sub-tree.
    struct PlanEntry
    {
        Playable* m_Playable;
        const PortConnection* m_Input;
        int32_t m_Parent;
        int32_t m_Port;
        int32_t m_End;
        uint32_t m_Steps;
    };
    // What a visited node hands its inputs: read right after its visit. A leaf's
    // m_Speed alone is kept, for the steady replay.
    struct PlanNodeState
    {
        double m_DelayBase;
        double m_DeltaTime;
        float m_Speed;
        float m_Weight;
        int32_t m_PlayState;
    };
    // A replay after whose root's visit every other node only advanced: the graph's
    // steady generation then. While it holds, so does all that replay checked (the
    // root's speed and play state too), and each node's effective speed is the one its
    // state keeps.
    struct SteadyReplay
    {
        uint64_t m_Generation = 0;
        bool m_Valid = false;
    };
    // The plan the next prepare pass would replay, after rebuilding it if the
    // topology moved on; empty when the tree is walked recursively.
    const dynamic_array<PlanEntry>& GetTraversalPlan();
    // Will the next prepare pass take the nodes after the root as checked (a test hook)?
    bool HasSteadyReplay() const { return m_Steady.m_Valid; }

protected:
    bool BuildPlan(Playable* source);

    DirectorHandleNode* m_HandleNode;
    PlayableGraph* m_Graph;
    HPlayable m_SourcePlayable;
    float m_Weight;
    uint32_t m_NameHash;
    int32_t m_SourceInputPort;
    ScriptingGCHandle m_UserData;
    bool m_ConnectionHashChanged;
    // The traversal plan: valid for m_PlanGeneration of the graph's topology and m_PlanRoot.
    dynamic_array<PlanEntry> m_Plan;
    dynamic_array<PlanNodeState> m_PlanStates;
    uint64_t m_PlanGeneration;
    Playable* m_PlanRoot;
    SteadyReplay m_Steady;
};

class PlayableGraph : public ListElement
{
public:
    enum Flags : uint8_t
    {
        kPlaying = 1u << 0,
        kDeferredEvaluation = 1u << 1,
        kMultithreaded = 1u << 2,
        kTopologyChanged = 1u << 3,
        kNoTraversalPlans = 1u << 4
    };

    PlayableGraph();
    ~PlayableGraph();
    PlayableGraph(const PlayableGraph&) = delete;
    PlayableGraph& operator=(const PlayableGraph&) = delete;

    template <class T, class... Args> T* ConstructPlayable(Args&&... args)
    {
        T* playable = ORRERY_NEW(T, kMemDirector)(std::forward<Args>(args)...);
        InitPlayable(playable);
        if (!playable->IsMultithreadable())
            DisableMultithread();
        return playable;
    }
    template <class T> T* CreateOutput(const char* name)
    {
        const uint32_t hash = CRCDone(CRCFeed(CRCBegin(), name, std::strlen(name)));
        T* output = ORRERY_NEW(T, kMemDirector)(hash, this);
        m_Outputs.push_back(*output);
        return output;
    }
    void InitPlayable(Playable* playable);

    // Answers the invalid handle once the graph's destroy is scheduled, so that
    // nothing can queue work for it any more.
    HPlayableGraph Handle();
    void MarkDestroyScheduled() { m_DestroyScheduled = true; }
    bool IsDestroyScheduled() const { return m_DestroyScheduled; }

    void Play();
    void Stop();
    bool IsPlaying() const { return (m_Flags & kPlaying) != 0; }
    void Evaluate(double deltaTime);
    void SetTimeUpdateMode(DirectorUpdateMode mode);
    DirectorUpdateMode GetTimeUpdateMode() const { return DirectorUpdateMode(m_TimeUpdateMode); }
    void SetPrepareStage(DirectorStage stage);
    DirectorStage GetPrepareStage() const { return DirectorStage(m_PrepareStage); }

    void SchedulePlayableDestruction(HPlayable handle);
    void ScheduleSubgraphDestruction(HPlayable handle);
    void DestroyPendingPlayables();
    void Update() { DestroyPendingPlayables(); }
    void DestroyOutputs();
    // Schedules every playable, destroys them and the outputs.
    void Destroy();

    void DisableMultithread();
    void InvalidateMultithread();
    void EvaluateMultithread();
    bool IsMultithreaded() const { return (m_Flags & kMultithreaded) != 0; }
    void SetMultithreaded(bool on) { SetFlag(kMultithreaded, on); }
    void ConnectionChanged()
    {
        m_Flags |= kTopologyChanged;
        ++m_TopologyGeneration;
    }
    // Anything that may change what a prepare walk of an output reaches: the
    // outputs' traversal plans are rebuilt when it moves on.
    void PortsChanged() { ++m_TopologyGeneration; }
    uint64_t GetTopologyGeneration() const { return m_TopologyGeneration; }
    // Moves on with every change of what a steady replay takes as checked
    // (Playable::MarkSteadyStateChanged).
    void SteadyStateChanged() { ++m_SteadyGeneration; }
    uint64_t GetSteadyGeneration() const { return m_SteadyGeneration; }
    // A test hook: false keeps every output of the graph on the recursive walk.
    void SetTraversalPlansAllowed(bool allowed) { SetFlag(kNoTraversalPlans, !allowed); }
    bool AreTraversalPlansAllowed() const { return (m_Flags & kNoTraversalPlans) == 0; }
    void OnApplicationPause(bool paused);
    void SetResolver(ScriptingObjectPtr resolver);
    void RequestDeferredEvaluation(bool on) { SetFlag(kDeferredEvaluation, on); }
    bool HasDeferredEvaluation() const { return (m_Flags & kDeferredEvaluation) != 0; }

    void PrepareFrame(PrepareFrameType type, double deltaTime, uint64_t clock, uint32_t sampleRate,
                      DirectorThreadContext context);
    void FireConnectionHashChanged();

    uint64_t GetFrameID() const { return m_FrameID; }
    void BumpFrameID() { ++m_FrameID; }
    int GetPlayableCount() const { return m_PlayableCount; }
    double GetLastDeltaTime() const { return m_LastDeltaTime; }
    uint8_t GetFlags() const { return m_Flags; }
    bool IsEvaluating() const { return m_Evaluating; }

    List<Playable>& GetPlayables() { return m_Playables; }
    List<PlayableOutput>& GetOutputs() { return m_Outputs; }

private:
    void SetFlag(uint8_t flag, bool on) { m_Flags = on ? uint8_t(m_Flags | flag) : uint8_t(m_Flags & ~flag); }
    void DestroyRecursive(Playable* playable);

    DirectorHandleNode* m_HandleNode;
    int32_t m_TimeUpdateMode;
    uint64_t m_FrameID;
    int32_t m_PrepareStage;
    int32_t m_PlayableCount;
    double m_LastDeltaTime;
    List<Playable> m_Playables;
    dynamic_array<HPlayable> m_PendingDestruction;
    List<PlayableOutput> m_Outputs;
    uint64_t m_TopologyGeneration;
    uint64_t m_SteadyGeneration;
    uint8_t m_Flags;
    ScriptingGCHandle m_Resolver;
    bool m_Evaluating;
    bool m_DestroyScheduled;
};
