#pragma once
// The one manager of the director runtime: it samples the frame's times (with a
// sample clock kept in step with the audio mixer), applies the queued graph
// commands, keeps per-stage lists of the playing graphs and of the outputs'
// process callbacks, and at each director step of the player loop prepares
// that stage's graphs (in jobs where they allow it) and runs the callbacks.
// It also owns the handle-node free lists, the connection pool and the script
// method cache.
//
//   DirectorManager& director = GetDirectorManager();
//   PlayableGraph* graph = director.ConstructPlayableGraph();
//   graph->Play();                                   // ScheduleGraphStart
//   // ... the next director step applies it: graph-start pass, playing list
//   director.ScheduleGraphDestroy(graph->Handle()); // handles invalid at once
//
// Entry points run on the main thread; commands, handle nodes and port lists
// go through lock-free stacks and atomic counters, so prepare jobs may queue
// commands and take nodes while the main thread waits for them.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/IntrusiveList.h"
#include "Runtime/Director/Core/DirectorTypes.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Interfaces/IDirector.h"
#include "Runtime/Scripting/ScriptingTypes.h"

#include <cstdint>
#include <map>
#include <vector>

class AtomicStack;

struct DirectorFrameTime
{
    float m_TimeScale = 1.0f;
    float m_DeltaTime = 0.0f;
    float m_RealtimeDeltaTime = 0.0f;
    float m_DSPDeltaTime = 0.0f;
    uint64_t m_DSPClock = 0;
    double m_DSPFraction = 0.0;
    double m_Drift = 0.0;
    uint64_t m_RealtimeSampleClock = 0;
    double m_RealtimeFraction = 0.0;
    uint32_t m_SampleRate = 0;
    uint32_t m_BlockSize = 0;
    uint64_t m_LastAudioClock = 0;

    void CalculateDSPDeltaTime();
    // The audio-clock fields, DSP delta time through last audio clock.
    void ClearAudioClock();
    // Delta, clock and sample rate for a graph of this update mode.
    void ChooseTime(DirectorUpdateMode mode, double& deltaTime, uint64_t& clock, uint32_t& sampleRate) const;
};

struct PrepareFrameJob
{
    DirectorFrameTime m_Time;
    PlayableGraph* m_Graph;
};

struct ProcessCallbackGroup
{
    PlayableOutputProcessCallback m_Callback;
    dynamic_array<PlayableOutput*> m_Outputs;
};

enum GraphCommand : int32_t
{
    kGraphCommandStart = 0,
    kGraphCommandStop = 1,
    kGraphCommandDestroy = 2,
    kGraphCommandReevaluateMT = 3,
    kGraphCommandDisableMT = 4
};

struct GraphCommandPair
{
    PlayableGraph* m_Graph;
    int32_t m_Command;
};

// The frame data handed to script callbacks, as a value structure.
struct ScriptingFrameData
{
    uint64_t m_FrameID;
    double m_DeltaTime;
    float m_Weight;
    float m_EffectiveWeight;
    double m_EffectiveParentDelay;
    float m_EffectiveParentSpeed;
    float m_EffectiveSpeed;
    int32_t m_Flags;
};

// The ten script callbacks a script playable class may override, in this order.
struct PlayableMethods
{
    ScriptingMethodPtr m_PrepareData = nullptr;
    ScriptingMethodPtr m_PrepareFrame = nullptr;
    ScriptingMethodPtr m_ProcessFrame = nullptr;
    ScriptingMethodPtr m_OnPlayableDestroy = nullptr;
    ScriptingMethodPtr m_OnPlayableCreate = nullptr;
    ScriptingMethodPtr m_OnBehaviourDelay = nullptr;
    ScriptingMethodPtr m_OnBehaviourPlay = nullptr;
    ScriptingMethodPtr m_OnBehaviourPause = nullptr;
    ScriptingMethodPtr m_OnGraphStart = nullptr;
    ScriptingMethodPtr m_OnGraphStop = nullptr;

    void InvokePrepareData(ScriptingObjectPtr target, HPlayable handle, const ScriptingFrameData* frameData) const;
    void InvokePrepareFrame(ScriptingObjectPtr target, HPlayable handle, const ScriptingFrameData* frameData) const;
    void InvokeBehaviourDelay(ScriptingObjectPtr target, HPlayable handle, const ScriptingFrameData* frameData) const;
    void InvokeBehaviourPlay(ScriptingObjectPtr target, HPlayable handle, const ScriptingFrameData* frameData) const;
    void InvokeBehaviourPause(ScriptingObjectPtr target, HPlayable handle, const ScriptingFrameData* frameData) const;
    void InvokeProcessFrame(ScriptingObjectPtr target, HPlayable handle, const ScriptingFrameData* frameData,
                            const FrameData& data) const;
    void InvokePlayableDestroy(ScriptingObjectPtr target, HPlayable handle) const;
    void InvokeOnGraphStart(ScriptingObjectPtr target, HPlayable handle) const;
    void InvokeOnGraphStop(ScriptingObjectPtr target, HPlayable handle) const;
};

class DirectorManager : public IDirector
{
public:
    // The pooled port lists of every playable, in five buckets of 4 << b ports.
    class ConnectionPool
    {
    public:
        enum
        {
            kBucketCount = 5
        };
        void InitializePool(int count, float growthFactor);
        ConnectionList* CreateItem(int bucket);
        ConnectionList* AllocateInBucket(int bucket);
        void Release(ConnectionList* list);
        ConnectionList* SwitchBucket(ConnectionList* list);
        void GrowEmptyBuckets();
        void ClearUnsafe();
        void Destruct();
        int GetCreatedCount(int bucket) const { return __atomic_load_n(&m_Created[bucket], __ATOMIC_RELAXED); }
        bool IsBucketEmpty(int bucket) const;
        bool GrowRequested() const { return __atomic_load_n(&m_GrowRequested, __ATOMIC_RELAXED) != 0; }

    private:
        float m_GrowthFactor = 1.0f;
        int32_t m_GrowRequested = 0;
        int32_t m_Created[kBucketCount] = {};
        AtomicStack* m_FreeLists[kBucketCount] = {};
    };

    DirectorManager();
    ~DirectorManager();
    DirectorManager(const DirectorManager&) = delete;
    DirectorManager& operator=(const DirectorManager&) = delete;

    void InitializeClass();
    void CleanupClass();

    PlayableGraph* ConstructPlayableGraph();
    void ScheduleGraphStart(const HPlayableGraph& graph) { ScheduleGraphCommand(graph, kGraphCommandStart); }
    void ScheduleGraphStop(const HPlayableGraph& graph) { ScheduleGraphCommand(graph, kGraphCommandStop); }
    void ScheduleGraphDestroy(const HPlayableGraph& graph);
    void ScheduleGraphReevaluateMT(const HPlayableGraph& graph)
    {
        ScheduleGraphCommand(graph, kGraphCommandReevaluateMT);
    }
    void ScheduleGraphDisableMT(const HPlayableGraph& graph) { ScheduleGraphCommand(graph, kGraphCommandDisableMT); }

    void SetApplicationPause(bool pause) override;
    bool IsApplicationPaused() const { return m_ApplicationPaused; }

    // The script method cache.
    int16_t CacheScriptingMethodsForClass(ScriptingClassPtr klass);
    const PlayableMethods& GetScriptMethods(int16_t index) const;
    void ClearScriptMethodCache();
    uint8_t GetCacheGeneration() const { return m_CacheGeneration; }

    static DirectorHandleNode* AcquireNode();
    static DirectorHandleNode* AcquireGraphNode();
    static DirectorHandleNode* AcquireOutputNode();
    static void FreeNode(DirectorHandleNode* node);
    static void FreeGraphNode(DirectorHandleNode* node);
    static void FreeOutputNode(DirectorHandleNode* node);
    static ConnectionPool& GetConnectionPool() { return m_ConnectionPool; }

    // The player loop's entry points.
    void OnSampleTime();
    void OnSampleFixedTime();
    void ProcessPlayStateChanges();
    void ExecutePrepareFrames(DirectorStage stage);
    void ExecuteProcessCallbacks(DirectorStage stage);
    void EvaluateDeferredGraphs();
    void UpdatePlayingGraphs();
    // One director step of a stage: commands, prepare, process.
    void RunStage(DirectorStage stage);

    void AddDeferredGraph(const HPlayableGraph& graph) { m_DeferredGraphs.push_back(graph); }
    DirectorFrameTime& GetFrameTime() { return m_FrameTime; }
    DirectorFrameTime& GetFixedFrameTime() { return m_FixedFrameTime; }
    const dynamic_array<PrepareFrameJob>& GetJobList(DirectorStage stage) const { return m_JobLists[stage]; }
    const dynamic_array<PrepareFrameJob>& GetMainThreadList(DirectorStage stage) const
    {
        return m_MainThreadLists[stage];
    }
    List<PlayableGraph>& GetPlayingGraphs() { return m_PlayingGraphs; }
    List<PlayableGraph>& GetStoppedGraphs() { return m_StoppedGraphs; }

private:
    void ScheduleGraphCommand(const HPlayableGraph& graph, GraphCommand command);
    void RebuildStageCallbacks();
    void RegisterJobs(PlayableGraph& graph);
    void BumpFrameIDs(int firstStage, int lastStage);
    static void PrepareFrameJobFunc(void* userData, unsigned index);

    DirectorFrameTime m_FrameTime;
    DirectorFrameTime m_FixedFrameTime;
    dynamic_array<PrepareFrameJob> m_JobLists[kDirectorStageCount];
    dynamic_array<PrepareFrameJob> m_MainThreadLists[kDirectorStageCount];
    std::vector<ProcessCallbackGroup> m_ProcessCallbacks[kDirectorStageCount];
    std::map<ScriptingClassPtr, int16_t> m_ScriptClassMap;
    dynamic_array<PlayableMethods> m_MethodRecords;
    List<PlayableGraph> m_PlayingGraphs;
    List<PlayableGraph> m_StoppedGraphs;
    dynamic_array<HPlayableGraph> m_DeferredGraphs;
    PlayableMethods m_EmptyMethods;
    uint8_t m_CacheGeneration;
    bool m_ApplicationPaused;
    bool m_Processing;

    static ConnectionPool m_ConnectionPool;
    static AtomicStack* m_PlayableGraphCommands;
    static AtomicStack* m_HNodefreeList;
    static AtomicStack* m_HGraphNodefreeList;
    static AtomicStack* m_HPlayableOutputNodefreeList;
};

DirectorManager& GetDirectorManager();
// Null outside the ordered start-up and shut-down.
DirectorManager* GetDirectorManagerPtr();
