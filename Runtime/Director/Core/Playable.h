#pragma once
// A node of a playable graph: input and output ports from the connection pool,
// a local time that advances with its speed and wraps, holds or stops at its
// duration, a play state with an optional start delay, and, for script
// playables, the managed behaviour whose callbacks the prepare pass calls.
//
//   Playable* mixer = graph->ConstructPlayable<Playable>(kDirectorPlayerAny);
//   Playable* clip = graph->ConstructPlayable<Playable>(kDirectorPlayerAny);
//   Playable::Connect(clip, mixer, -1, -1);      // clip's output 0 into a new input of mixer
//   mixer->SetInputWeight(0, 0.5f);
//   clip->SetDuration(2.0); clip->SetWrapMode(kDirectorWrapLoop);
//   HPlayable handle = clip->Handle();           // for everyone who does not own it
//
// Connections and times change on the main thread, or inside the job that
// prepares the playable's graph; script callbacks run on the main thread only.
#include "Runtime/Core/Containers/IntrusiveList.h"
#include "Runtime/Director/Core/DirectorTypes.h"
#include "Runtime/Scripting/ScriptingTypes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

class IAnimatedPropertyEvaluator;

class Playable : public ListElement
{
public:
    Playable(ScriptingClassPtr klass, DirectorPlayerType playerType);
    // For script playables bound to an existing managed object.
    Playable(ScriptingClassPtr klass, ScriptingObjectPtr object, DirectorPlayerType playerType);
    virtual ~Playable();
    Playable(const Playable&) = delete;
    Playable& operator=(const Playable&) = delete;

    virtual bool IsMultithreadable() const { return m_ScriptMethodIndex == 0; }
    virtual void SetInputCount(int count);
    virtual void SetOutputCount(int count);
    // Inline, so that callers that know the playable's class set weights without a call;
    // a negative or NaN weight, or a port out of range, stores nothing.
    virtual void SetInputWeight(int port, float weight)
    {
        if (weight >= 0.0f && port >= 0 && port < GetInputCount())
            m_Connections->m_Inputs[size_t(port)].m_Weight = weight;
    }
    // Not virtual: the animation passes read every port's weight each frame.
    float GetInputWeight(int port) const
    {
        const PortConnection* connection = GetInputPort(port);
        return connection ? connection->m_Weight : -1.0f;
    }
    virtual void PrepareData(const DirectorVisitorInfo& info);
    virtual void PrepareFrame(const DirectorVisitorInfo& info);
    virtual void SetTime(double time);
    virtual double GetTime() const { return m_Time; }
    virtual void SetData(uint64_t key, void* data);
    virtual void Process(int port, const FrameData& data, void* userData);
    virtual ScriptingClassPtr GetType() const;
    virtual bool DerivesFrom(ScriptingClassPtr klass) const { return GetType() == klass; }
    virtual void OnApplicationPause(bool) {}
    virtual void OnEffectivePlaystateChanged(PlayState) {}
    virtual void DeallocateResources();
    virtual void OnAdvanceTime(double deltaTime);
    virtual bool SetInputConnection(Playable* source, int inputPort, int sourceOutputPort);
    virtual bool SetOutputConnection(Playable* destination, int outputPort);
    virtual void ClearInputConnection(int port);
    virtual void ClearOutputConnection(int port);

    static bool Connect(Playable* source, Playable* destination, int sourceOutputPort, int destinationInputPort);
    static void Disconnect(Playable* destination, int inputPort);
    static void DisconnectInputs(Playable* playable);
    static void DisconnectFromOutputs(Playable* playable);

    // Takes a node on first use; every later call answers the same (node, version).
    HPlayable Handle();

    void Play();
    void Pause();
    PlayState GetPlayState() const { return m_Delay > 0.0 ? kPlayStateDelayed : PlayState(m_PlayState); }

    // Inline: the animation passes walk the ports of every playable each frame.
    int GetInputCount() const { return int(m_Connections->m_Inputs.size()); }
    int GetOutputCount() const { return int(m_Connections->m_Outputs.size()); }
    const PortConnection* GetInputPort(int port) const
    {
        return port >= 0 && port < GetInputCount() ? &m_Connections->m_Inputs[size_t(port)] : nullptr;
    }
    const PortConnection* GetOutputPort(int port) const
    {
        return port >= 0 && port < GetOutputCount() ? &m_Connections->m_Outputs[size_t(port)] : nullptr;
    }
    Playable* GetInput(int port) const
    {
        const PortConnection* connection = GetInputPort(port);
        return connection && connection->m_Playable != ReservedPortMarker() ? connection->m_Playable : nullptr;
    }

    double GetPreviousTime() const { return m_PreviousTime; }
    double GetDuration() const { return m_Duration; }
    void SetDuration(double duration) { m_Duration = duration; }
    double GetSpeed() const { return m_Speed; }
    void SetSpeed(double speed)
    {
        m_Speed = speed;
        MarkSteadyStateChanged();
    }
    double GetDelay() const { return m_Delay; }
    void SetDelay(double delay)
    {
        m_Delay = delay;
        MarkSteadyStateChanged();
    }
    DirectorWrapMode GetWrapMode() const { return DirectorWrapMode(m_WrapMode); }
    void SetWrapMode(DirectorWrapMode mode) { m_WrapMode = mode; }
    uint32_t GetFlags() const { return m_Flags; }
    bool HasFlag(uint32_t flag) const { return (m_Flags & flag) != 0; }
    void SetFlag(uint32_t flag, bool on)
    {
        m_Flags = on ? (m_Flags | flag) : (m_Flags & ~flag);
        if ((flag & kPlayableGraphStartDone) != 0)
            MarkSteadyStateChanged();
    }
    DirectorPlayerType GetPlayerType() const { return DirectorPlayerType(m_PlayerType); }
    PlayableGraph* GetGraph() const { return m_Graph; }
    void SetGraph(PlayableGraph* graph);
    ScriptingObjectPtr GetScriptObject() const { return m_ScriptObject.Resolve(); }
    int16_t GetScriptMethodIndex() const { return m_ScriptMethodIndex; }
    int32_t GetLastEffectivePlayState() const { return m_LastEffectivePlayState; }

    // The prepare pass (PlayableGraph::PrepareFrame): visits one node; false
    // when its inputs are not to be walked.
    static bool PrepareFrameVisitor(DirectorVisitorInfo& info);
    // The same visit for a traversal plan's node: the steps `steps` names
    // (PlayablePlanSteps) are taken without the playable's virtual calls.
    static bool PrepareFramePlanned(DirectorVisitorInfo& info, uint32_t steps);
    // Inline: in a steady frame, the usual case, the walk makes no call for it.
    void ProcessPlayState(const DirectorVisitorInfo& info)
    {
        if (!IsPlayStateSteady(*info.m_Data))
            ProcessPlayStateChange(info);
    }
    // Nothing for ProcessPlayState to do: started, in the state it was in, not stopping.
    bool IsPlayStateSteady(const FrameData& data) const
    {
        return HasFlag(kPlayableGraphStartDone) && data.m_EffectivePlayState == m_LastEffectivePlayState &&
               data.m_PrepareType != kPrepareGraphStop;
    }
    // Graph start, play-state changes and the stop, for a frame that is not steady.
    void ProcessPlayStateChange(const DirectorVisitorInfo& info);
    void CallOnGraphStart();
    void CallOnGraphStop();
    // The script destroy callbacks (graph stop, then "OnPlayableDestroy").
    void Destroy();

    static double WrapTime(double time, double deltaTime, DirectorWrapMode mode, double duration);
    // The local time step of OnAdvanceTime: the usual step (no wrap, no time set
    // this frame) inline for the planned walk, the others out of line.
    [[gnu::always_inline]] void AdvanceLocalTime(double deltaTime)
    {
        if (m_WrapMode != kDirectorWrapNone || HasFlag(kPlayableTimeSetThisFrame))
        {
            AdvanceLocalTimeOtherwise(deltaTime);
            return;
        }
        m_PreviousTime = m_Time;
        m_Time = std::min(m_Time + deltaTime, m_Duration);
        m_Flags = (m_Flags & ~(kPlayableLooped | kPlayableHeld)) | kPlayableTimeAdvanced;
        if (std::fabs(m_Time - m_Duration) <= 1e-30)
            m_Flags |= kPlayableDone;
    }
    void AdvanceLocalTimeOtherwise(double deltaTime);
    // The planned walk's visit of a node without frame callbacks, when the visit
    // has nothing to do but advance its time: parent playing, the node playing
    // without delay, steady and not yet visited this frame. False, having done
    // nothing, otherwise. `advance` is the visit's delta time times its speed.
    bool VisitSteadyPlanned(uint64_t frameID, int32_t parentPlayState, double advance, uint32_t steps,
                            bool& connectionChanged)
    {
        if (parentPlayState != kPlayStatePlaying || m_Delay > 0.0 || m_PlayState != kPlayStatePlaying ||
            !HasFlag(kPlayableGraphStartDone) || m_LastEffectivePlayState != kPlayStatePlaying)
            return false;
        return VisitCheckedSteady(frameID, advance, steps, connectionChanged);
    }
    // The same visit for a node known to pass those checks but the last: false, having
    // done nothing, when it was visited this frame already.
    bool VisitCheckedSteady(uint64_t frameID, double advance, uint32_t steps, bool& connectionChanged)
    {
        if (m_LastVisitedFrame == frameID)
            return false;
        m_LastVisitedFrame = frameID;
        if (steps & kPlanBaseTimeAdvance)
            AdvanceLocalTime(advance);
        else
            OnAdvanceTime(advance);
        if (HasFlag(kPlayableConnectionsChanged))
        {
            connectionChanged = true;
            m_Flags &= ~kPlayableConnectionsChanged;
        }
        return true;
    }

    // What a steady replay of a traversal plan takes as it was in a frame it checked:
    // the speed, delay, play state, last effective play state and started flag. Every
    // change of them tells the playable's graph (PlayableGraph::GetSteadyGeneration).
    void MarkSteadyStateChanged();

    // Takes the evaluator; it is freed through the animation module with the playable.
    void SetAnimatedProperties(IAnimatedPropertyEvaluator* evaluator) { m_AnimatedProperties = evaluator; }
    IAnimatedPropertyEvaluator* GetAnimatedProperties() const { return m_AnimatedProperties; }

protected:
    // The visit of PrepareFrameVisitor; a planned one skips the virtual steps `steps` names.
    template <bool kPlanned> static bool Visit(DirectorVisitorInfo& info, uint32_t steps);
    void Construct(ScriptingClassPtr klass, ScriptingObjectPtr object, DirectorPlayerType playerType);
    void MarkConnectionChanged();
    // A change of the ports that is no connection change for the outputs: only traversal plans hear of it.
    void MarkPortsChanged();
    // Resolves the method index of a script playable on first use.
    int16_t ResolveScriptMethods();

    ConnectionList* m_Connections;
    IAnimatedPropertyEvaluator* m_AnimatedProperties;
    uint64_t m_LastVisitedFrame;
    double m_Delay;
    double m_Time;
    double m_PreviousTime;
    double m_Duration;
    double m_Speed;
    int32_t m_PlayState;
    int32_t m_LastEffectivePlayState;
    int32_t m_PlayerType;
    DirectorHandleNode* m_HandleNode;
    int16_t m_ScriptMethodIndex;
    ScriptingGCHandle m_ScriptObject;
    PlayableGraph* m_Graph;
    uint32_t m_Flags;
    int32_t m_WrapMode;
};
