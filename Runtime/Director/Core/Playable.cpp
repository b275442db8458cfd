/*
 * Advances the local time of one node in a graph, sends its script callbacks and links it to other
 * nodes through port lists taken from the director's pool. A prepare pass enters at
 * PrepareFrameVisitor or PrepareFramePlanned; both run Visit, which settles the delay, moves the
 * time, reports play-state changes and then calls PrepareData or PrepareFrame. The flag word
 * carries state between these steps: SetTime makes the next advance keep the time, and connection
 * edits are picked up by the next frame visit. Edits to links, state or graph also notify the
 * owning graph, if there is one. DeallocateResources has to run while the script object is still
 * held, since it sends the last callbacks.
 */
#include "Runtime/Director/Core/Playable.h"

#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Interfaces/IAnimation.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Runtime/Scripting/Bridge/ScriptingExceptions.h"
#include "Runtime/Utilities/Format.h"

#include <cfloat>
#include <cmath>

namespace playable_detail
{
// The flag bits tell a script why its time looks as it does: 1 for an evaluate pass, 2 when the
// last advance did not move the time (it was set explicitly, or none has run yet), 4 after a loop
// and 8 while held at the end.
void FillScriptingFrameData(const FrameData& data, const Playable& playable, ScriptingFrameData& out)
{
    out.m_FrameID = data.m_FrameID;
    out.m_DeltaTime = data.m_DeltaTime;
    out.m_Weight = data.m_Weight;
    out.m_EffectiveWeight = data.m_EffectiveWeight;
    out.m_EffectiveParentDelay = data.m_EffectiveParentDelay;
    out.m_EffectiveParentSpeed = data.m_EffectiveParentSpeed;
    out.m_EffectiveSpeed = data.m_EffectiveSpeed;
    int32_t flags = 0;
    if (data.m_PrepareType == kPrepareEvaluate)
        flags |= 1;
    if (!playable.HasFlag(kPlayableTimeAdvanced))
        flags |= 2;
    if (playable.HasFlag(kPlayableLooped))
        flags |= 4;
    if (playable.HasFlag(kPlayableHeld))
        flags |= 8;
    out.m_Flags = flags;
}

// The visit's frame data with the visit's own delta time.
void FillVisitFrameData(const DirectorVisitorInfo& info, const Playable& playable, ScriptingFrameData& out)
{
    FillScriptingFrameData(*info.m_Data, playable, out);
    // Visit may have shortened or zeroed the delta while counting down a delay, so the visit's
    // value replaces the one shared in the frame data.
    out.m_DeltaTime = info.m_DeltaTime;
}
} // namespace playable_detail

Playable::Playable(ScriptingClassPtr klass, DirectorPlayerType playerType)
{
    Construct(klass, nullptr, playerType);
}

Playable::Playable(ScriptingClassPtr klass, ScriptingObjectPtr object, DirectorPlayerType playerType)
{
    Construct(klass, object, playerType);
}

// Shared by both constructors. A given object is used as it is; with only a class a new object is
// made from it; with neither, the node stays native and holds no script object.
void Playable::Construct(ScriptingClassPtr klass, ScriptingObjectPtr object, DirectorPlayerType playerType)
{
    m_AnimatedProperties = nullptr;
    // No ordinary frame ID equals this value, so the first frame visit is not mistaken for a
    // repeat.
    m_LastVisitedFrame = ~uint64_t(0);
    m_Delay = 0.0;
    m_Time = 0.0;
    m_PreviousTime = 0.0;
    m_Duration = DBL_MAX;
    m_Speed = 1.0;
    m_PlayState = kPlayStatePlaying;
    // Matches no PlayState, so the first state seen by ProcessPlayStateChange counts as a change
    // and is reported.
    m_LastEffectivePlayState = -1;
    m_PlayerType = playerType;
    m_HandleNode = nullptr;
    // Zero means not looked up yet; ResolveScriptMethods depends on that.
    m_ScriptMethodIndex = 0;
    m_Graph = nullptr;
    m_Flags = kPlayableConnectionsChanged;
    m_WrapMode = kDirectorWrapNone;
    m_Connections = DirectorManager::GetConnectionPool().AllocateInBucket(0);
    // One output exists from the start, so a connection with output port -1, which means port 0,
    // works without a SetOutputCount call.
    m_Connections->m_Outputs.push_back(PortConnection{0.0f, nullptr, 0});

    if (object == nullptr && klass != nullptr)
        object = scripting_object_new(klass);
    if (object != nullptr)
    {
        m_ScriptObject.AcquireStrong(object);
        DirectorManager* director = GetDirectorManagerPtr();
        // With no director the index becomes -1, which MethodsOf reads as no callbacks and
        // ResolveScriptMethods does not look up again.
        m_ScriptMethodIndex =
            director ? director->CacheScriptingMethodsForClass(scripting_object_get_class(object)) : int16_t(-1);
    }
}

// The port list and handle node belong to the director's pools and are handed back here, not
// deleted. Script callbacks are not sent from here; DeallocateResources does that.
Playable::~Playable()
{
    if (m_Connections != nullptr)
        DirectorManager::GetConnectionPool().Release(m_Connections);
    m_Connections = nullptr;
    if (m_HandleNode != nullptr)
        DirectorManager::FreeNode(m_HandleNode);
    m_HandleNode = nullptr;
}

// The node is taken on first use, so a playable that nobody refers to by handle costs none. Later
// calls reuse it and return the version it has at that moment.
HPlayable Playable::Handle()
{
    if (m_HandleNode == nullptr)
        m_HandleNode = DirectorManager::AcquireNode();
    m_HandleNode->m_Object = this;
    return HPlayable(m_HandleNode, __atomic_load_n(&m_HandleNode->m_Version, __ATOMIC_ACQUIRE));
}

// For a changed link. Besides telling the graph, it raises the flag that Visit later passes on
// through the visitor info and clears.
void Playable::MarkConnectionChanged()
{
    m_Flags |= kPlayableConnectionsChanged;
    if (m_Graph != nullptr)
        m_Graph->ConnectionChanged();
}

// For a changed number or reservation of ports, where no link was made or cut; the playable's own
// connections flag stays as it was.
void Playable::MarkPortsChanged()
{
    if (m_Graph != nullptr)
        m_Graph->PortsChanged();
}

void Playable::SetInputCount(int count)
{
    if (count < 0)
        Scripting::RaiseArgumentException("%s", "Playable Input Count cannot be a negative number.");
    const size_t old = m_Connections->m_Inputs.size();
    m_Connections->m_Inputs.resize_buffer(size_t(count));
    // Ports below the old count keep their links. New ones start empty with weight 0, and
    // connecting one later leaves that weight alone, so it has to be set separately.
    for (size_t i = old; i < size_t(count); ++i)
        m_Connections->m_Inputs[i] = PortConnection{0.0f, nullptr, 0};
    MarkPortsChanged();
}

void Playable::SetOutputCount(int count)
{
    if (count < 0)
        Scripting::RaiseArgumentException("%s", "Playable Output Count cannot be a negative number.");
    const size_t old = m_Connections->m_Outputs.size();
    m_Connections->m_Outputs.resize_buffer(size_t(count));
    for (size_t i = old; i < size_t(count); ++i)
        m_Connections->m_Outputs[i] = PortConnection{0.0f, nullptr, 0};
    MarkPortsChanged();
}

// Fills only this side of a link; Connect pairs it with SetOutputConnection. An inputPort of -1
// appends a port with weight 1, while an existing port keeps its weight.
bool Playable::SetInputConnection(Playable* source, int inputPort, int sourceOutputPort)
{
    if (sourceOutputPort == -1)
        sourceOutputPort = 0;
    if (inputPort == -1)
    {
        // Moves to another bucket one entry before the list is full: with a capacity of 4, the
        // switch comes when 3 inputs are held. SwitchBucket returns the list to use from then on,
        // so references into the old one must not be kept across this call.
        if (m_Connections->m_Inputs.size() + 1 >= m_Connections->m_Inputs.capacity())
            m_Connections = DirectorManager::GetConnectionPool().SwitchBucket(m_Connections);
        m_Connections->m_Inputs.push_back(PortConnection{1.0f, source, sourceOutputPort});
    }
    else
    {
        if (inputPort < 0 || inputPort >= GetInputCount())
            return false;
        PortConnection& port = m_Connections->m_Inputs[inputPort];
        if (port.m_Playable == ReservedPortMarker())
            return false;
        port.m_Playable = source;
        port.m_Port = sourceOutputPort;
    }
    MarkConnectionChanged();
    return true;
}

// Unlike an input, an occupied output refuses a new link, because each output port feeds at most
// one destination. A reserved port counts as free here.
bool Playable::SetOutputConnection(Playable* destination, int outputPort)
{
    if (outputPort == -1)
        outputPort = 0;
    if (outputPort < 0 || outputPort >= GetOutputCount())
    {
        ErrorString("attempting to explicitely set an output connection to a non-existing port");
        return false;
    }
    PortConnection& port = m_Connections->m_Outputs[outputPort];
    if (port.m_Playable != nullptr && port.m_Playable != ReservedPortMarker())
    {
        ErrorStringMsg("Cannot connect output %d, it is already connected, the tree topology will be invalid. "
                       "Disconnect it first",
                       outputPort);
        return false;
    }
    port.m_Playable = destination;
    MarkConnectionChanged();
    return true;
}

void Playable::ClearInputConnection(int port)
{
    if (port < 0 || port >= GetInputCount())
    {
        ErrorStringMsg("Attempt to disconnect invalid input (%d)", port);
        return;
    }
    // The port stays in the list, so the other input numbers do not shift. The source port of -1
    // tells Disconnect that there is no output to clear.
    m_Connections->m_Inputs[port] = PortConnection{1.0f, nullptr, -1};
    MarkConnectionChanged();
}

void Playable::ClearOutputConnection(int port)
{
    if (port < 0 || port >= GetOutputCount())
    {
        ErrorStringMsg("Attempt to disconnect invalid output (%d)", port);
        return;
    }
    PortConnection& connection = m_Connections->m_Outputs[port];
    connection.m_Weight = 1.0f;
    connection.m_Playable = nullptr;
    MarkConnectionChanged();
}

// Links both ends or neither: the output side is set first, and if the input side refuses, the
// output port is freed again. A null destination is accepted and does nothing.
bool Playable::Connect(Playable* source, Playable* destination, int sourceOutputPort, int destinationInputPort)
{
    if (destination == nullptr)
        return true;
    // The marker is not a real object and must not be dereferenced. Here it only reserves the
    // source's output port, and a port number out of range is passed over while the call still
    // returns true.
    if (destination == ReservedPortMarker())
    {
        if (source != nullptr)
        {
            const int port = sourceOutputPort == -1 ? 0 : sourceOutputPort;
            if (port >= 0 && port < source->GetOutputCount())
            {
                source->m_Connections->m_Outputs[port].m_Playable = ReservedPortMarker();
                source->MarkPortsChanged();
            }
        }
        return true;
    }
    if (source != nullptr)
    {
        if (!source->SetOutputConnection(destination, sourceOutputPort))
            return false;
        if (sourceOutputPort == -1)
            sourceOutputPort = source->GetOutputCount() - 1;
    }
    // Fails for an input port that does not exist or is reserved. A null source is allowed and
    // leaves the port without a playable.
    if (!destination->SetInputConnection(source, destinationInputPort, sourceOutputPort))
    {
        if (source != nullptr)
        {
            // Back to a free port; the set refuses an occupied one, so clear it directly.
            const int port = sourceOutputPort < 0 ? 0 : sourceOutputPort;
            if (port < source->GetOutputCount())
            {
                source->m_Connections->m_Outputs[port].m_Playable = nullptr;
                source->MarkPortsChanged();
            }
        }
        return false;
    }
    return true;
}

void Playable::Disconnect(Playable* destination, int inputPort)
{
    if (destination == nullptr)
        return;
    const PortConnection* port = destination->GetInputPort(inputPort);
    if (port == nullptr)
        return;
    // Both values are copied first because port points into the list entry that
    // ClearInputConnection overwrites.
    Playable* source = port->m_Playable;
    const int sourcePort = port->m_Port;
    destination->ClearInputConnection(inputPort);
    if (source != nullptr && source != ReservedPortMarker() && sourcePort != -1)
        source->ClearOutputConnection(sourcePort);
}

// Disconnecting empties a port without removing it, so the index and the count stay valid during
// the loop. Reserved inputs are left reserved.
void Playable::DisconnectInputs(Playable* playable)
{
    for (int i = 0; i < playable->GetInputCount(); ++i)
    {
        Playable* source = playable->m_Connections->m_Inputs[i].m_Playable;
        if (source != nullptr && source != ReservedPortMarker())
            Disconnect(playable, i);
    }
}

void Playable::DisconnectFromOutputs(Playable* playable)
{
    for (int i = 0; i < playable->GetOutputCount(); ++i)
    {
        Playable* destination = playable->m_Connections->m_Outputs[i].m_Playable;
        if (destination == nullptr || destination == ReservedPortMarker())
            continue;
        // An output port records its destination but not which input it feeds, so the
        // destination's inputs are searched for this playable. Disconnect then clears both ends
        // from that input.
        for (int input = 0; input < destination->GetInputCount(); ++input)
        {
            if (destination->m_Connections->m_Inputs[input].m_Playable == playable)
            {
                Disconnect(destination, input);
                break;
            }
        }
    }
}

void Playable::Play()
{
    m_PlayState = kPlayStatePlaying;
    // Play and Pause both cancel a pending delay; otherwise the next visit would go on counting it
    // down and later set the state to playing.
    m_Delay = 0.0;
    MarkSteadyStateChanged();
}

void Playable::Pause()
{
    m_PlayState = kPlayStatePaused;
    m_Delay = 0.0;
    MarkSteadyStateChanged();
}

void Playable::MarkSteadyStateChanged()
{
    if (m_Graph != nullptr)
        m_Graph->SteadyStateChanged();
}

// Marks twice on purpose: the first call reaches the graph being left, the second the one being
// joined. Either may be null.
void Playable::SetGraph(PlayableGraph* graph)
{
    MarkSteadyStateChanged();
    m_Graph = graph;
    MarkSteadyStateChanged();
}

void Playable::SetTime(double time)
{
    // Only the first set since the last advance saves the old time. From time 2, SetTime(5) and
    // then SetTime(7) leave the previous time at 2 and the time at 7, and the next advance keeps
    // 7.
    if (!HasFlag(kPlayableTimeSetThisFrame))
        m_PreviousTime = m_Time;
    m_Time = time;
    m_Flags |= kPlayableTimeSetThisFrame;
    // Each input decides by its own flag whether the time goes further down the tree.
    if (HasFlag(kPlayablePropagateSetTime))
    {
        for (int i = 0; i < GetInputCount(); ++i)
            if (Playable* input = GetInput(i))
                input->SetTime(time);
    }
}

// Keeps nothing itself; it only hands the key and pointer down through the inputs.
void Playable::SetData(uint64_t key, void* data)
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (Playable* input = GetInput(i))
            input->SetData(key, data);
}

// Handles the upper end only. Looping with duration 2, time 1.75 and a step of 0.5 gives 2.25 and
// returns 0.25; holding returns 2. Any other mode returns the plain sum.
double Playable::WrapTime(double time, double deltaTime, DirectorWrapMode mode, double duration)
{
    double t = time + deltaTime;
    if (mode == kDirectorWrapLoop)
    {
        if (t >= duration)
            t = std::fabs(duration) <= 1e-6 ? 0.0 : std::fmod(t, duration);
    }
    else if (mode == kDirectorWrapHold)
    {
        if (t > duration)
            t = duration;
    }
    return t;
}

void Playable::OnAdvanceTime(double deltaTime)
{
    AdvanceLocalTime(deltaTime);
}

// Moves the time by one step unless SetTime was called since the last advance, in which case the
// set time stands for this step. Looped and held describe a single step, so they are cleared
// first.
void Playable::AdvanceLocalTimeOtherwise(double deltaTime)
{
    m_Flags &= ~(kPlayableLooped | kPlayableHeld);
    const bool setExplicitly = HasFlag(kPlayableTimeSetThisFrame);
    if (!setExplicitly)
    {
        m_PreviousTime = m_Time;
        if (m_WrapMode == kDirectorWrapNone)
        {
            m_Time = std::min(m_Time + deltaTime, m_Duration);
            // The min above makes the time equal to the duration once the end is reached, so this
            // tiny tolerance amounts to an equality test. The done flag is not cleared by later
            // steps; CallOnGraphStart clears it.
            if (std::fabs(m_Time - m_Duration) <= 1e-30)
                m_Flags |= kPlayableDone;
        }
        else
        {
            m_Time = WrapTime(m_Time, deltaTime, DirectorWrapMode(m_WrapMode), m_Duration);
            // A forward step that wrapped lands below where it began, as in 1.75 to 0.25.
            if (m_WrapMode == kDirectorWrapLoop && m_Time <= m_PreviousTime)
                m_Flags |= kPlayableLooped;
            // Exact comparison works because WrapTime returns the duration itself when it clamps.
            if (m_WrapMode == kDirectorWrapHold && m_Time == m_Duration)
                m_Flags |= kPlayableHeld;
        }
    }
    // Used up by this one step, so the following advance moves the time again.
    m_Flags &= ~kPlayableTimeSetThisFrame;
    SetFlag(kPlayableTimeAdvanced, !setExplicitly);
}

// Without a live script object the answer is the general Playable class from the core module.
ScriptingClassPtr Playable::GetType() const
{
    if (ScriptingObjectPtr object = m_ScriptObject.Resolve())
        return scripting_object_get_class(object);
    return scripting_class_from_fullname("OrreryEngine.CoreModule.dll", "OrreryEngine.Playables", "Playable");
}

// Looks the class up once and keeps the index. A playable without a script object stays at 0,
// which MethodsOf treats as having no callbacks.
int16_t Playable::ResolveScriptMethods()
{
    // Native playables hold no script object: no bridge call on their frame path.
    if (m_ScriptMethodIndex == 0 && m_ScriptObject.HasTarget())
    {
        ScriptingObjectPtr object = m_ScriptObject.Resolve();
        DirectorManager* director = GetDirectorManagerPtr();
        if (object != nullptr && director != nullptr)
            m_ScriptMethodIndex = director->CacheScriptingMethodsForClass(scripting_object_get_class(object));
    }
    return m_ScriptMethodIndex;
}

namespace playable_detail
{
// The method record of a playable, or null when it has no script callbacks.
const PlayableMethods* MethodsOf(int16_t index)
{
    DirectorManager* director = GetDirectorManagerPtr();
    return index >= 1 && director ? &director->GetScriptMethods(index) : nullptr;
}
} // namespace playable_detail

// The frame structure is filled only after the script class is known to have this callback, which
// keeps the cost off playables without it. PrepareFrame and Process do the same.
void Playable::PrepareData(const DirectorVisitorInfo& info)
{
    const PlayableMethods* methods = playable_detail::MethodsOf(ResolveScriptMethods());
    if (methods == nullptr || methods->m_PrepareData == nullptr)
        return;
    ScriptingFrameData frame;
    playable_detail::FillVisitFrameData(info, *this, frame);
    methods->InvokePrepareData(m_ScriptObject.Resolve(), Handle(), &frame);
}

void Playable::PrepareFrame(const DirectorVisitorInfo& info)
{
    const PlayableMethods* methods = playable_detail::MethodsOf(ResolveScriptMethods());
    if (methods == nullptr || methods->m_PrepareFrame == nullptr)
        return;
    ScriptingFrameData frame;
    playable_detail::FillVisitFrameData(info, *this, frame);
    methods->InvokePrepareFrame(m_ScriptObject.Resolve(), Handle(), &frame);
}

void Playable::Process(int, const FrameData& data, void*)
{
    const PlayableMethods* methods = playable_detail::MethodsOf(ResolveScriptMethods());
    if (methods == nullptr || methods->m_ProcessFrame == nullptr)
        return;
    ScriptingFrameData frame;
    // There is no visitor info at this point, so the script gets the delta time of the frame data
    // itself.
    playable_detail::FillScriptingFrameData(data, *this, frame);
    methods->InvokeProcessFrame(m_ScriptObject.Resolve(), Handle(), &frame, data);
}

// The guard is needed because evaluate passes call this too, and because start passes skip Visit's
// frame ID check and can reach a shared playable more than once.
void Playable::CallOnGraphStart()
{
    if (HasFlag(kPlayableGraphStartDone))
        return;
    const PlayableMethods* methods = playable_detail::MethodsOf(ResolveScriptMethods());
    if (methods != nullptr && methods->m_OnGraphStart != nullptr)
        methods->InvokeOnGraphStart(m_ScriptObject.Resolve(), Handle());
    // Clearing the stop flag lets a later stop be reported, so start and stop callbacks alternate.
    m_Flags &= ~(kPlayableGraphStartDone | kPlayableGraphStopDone | kPlayableDone);
    m_Flags |= kPlayableGraphStartDone;
    MarkSteadyStateChanged();
}

// Does nothing unless a start came before it. Clearing the start flag afterwards allows the graph
// to be started again.
void Playable::CallOnGraphStop()
{
    if (!HasFlag(kPlayableGraphStartDone) || HasFlag(kPlayableGraphStopDone))
        return;
    const PlayableMethods* methods = playable_detail::MethodsOf(ResolveScriptMethods());
    if (methods != nullptr && methods->m_OnGraphStop != nullptr)
        methods->InvokeOnGraphStop(m_ScriptObject.Resolve(), Handle());
    m_Flags &= ~(kPlayableGraphStartDone | kPlayableGraphStopDone);
    m_Flags |= kPlayableGraphStopDone;
    MarkSteadyStateChanged();
}

// The stop callback comes before the destroy callback, so a playable that was started also hears
// that it stopped. The method index is used as cached, without a new lookup.
void Playable::Destroy()
{
    CallOnGraphStop();
    const PlayableMethods* methods = playable_detail::MethodsOf(m_ScriptMethodIndex);
    if (methods != nullptr && methods->m_OnPlayableDestroy != nullptr)
        methods->InvokePlayableDestroy(m_ScriptObject.Resolve(), Handle());
}

// Callbacks run first because they need the script object and a handle that is still valid. After
// the object is released the index is 0, so a second call sends no destroy callback.
void Playable::DeallocateResources()
{
    Destroy();
    if (m_AnimatedProperties != nullptr)
    {
        if (IAnimation* animation = GetIAnimation())
            animation->DeleteAnimatedProperties(m_AnimatedProperties);
        m_AnimatedProperties = nullptr;
    }
    if (m_ScriptObject.HasTarget())
    {
        m_ScriptObject.ReleaseAndClear();
        m_ScriptMethodIndex = 0;
        if (m_HandleNode != nullptr)
            __atomic_add_fetch(&m_HandleNode->m_Version, 1u, __ATOMIC_RELEASE); // release: see IsValid
    }
}

// The order is what scripts observe: graph start before the first play, delay or pause callback,
// and graph stop after the last. A play-state callback is sent only when the effective state
// differs from the last one seen.
void Playable::ProcessPlayStateChange(const DirectorVisitorInfo& info)
{
    const FrameData& data = *info.m_Data;
    if (data.m_PrepareType == kPrepareGraphStart || data.m_PrepareType == kPrepareEvaluate)
        CallOnGraphStart();
    if (data.m_EffectivePlayState != m_LastEffectivePlayState)
    {
        // Stored before the callbacks, so a nested pass with the same state does not report the
        // change again.
        m_LastEffectivePlayState = data.m_EffectivePlayState;
        MarkSteadyStateChanged();
        // Runs for native playables as well; only the script part below needs a method record.
        OnEffectivePlaystateChanged(PlayState(data.m_EffectivePlayState));
        const PlayableMethods* methods = playable_detail::MethodsOf(ResolveScriptMethods());
        if (methods != nullptr)
        {
            ScriptingFrameData frame;
            playable_detail::FillVisitFrameData(info, *this, frame);
            ScriptingObjectPtr target = m_ScriptObject.Resolve();
            switch (data.m_EffectivePlayState)
            {
            case kPlayStatePaused:
                if (methods->m_OnBehaviourPause)
                    methods->InvokeBehaviourPause(target, Handle(), &frame);
                break;
            case kPlayStatePlaying:
                if (methods->m_OnBehaviourPlay)
                    methods->InvokeBehaviourPlay(target, Handle(), &frame);
                break;
            case kPlayStateDelayed:
                if (methods->m_OnBehaviourDelay)
                    methods->InvokeBehaviourDelay(target, Handle(), &frame);
                break;
            default:
                break;
            }
        }
    }
    if (data.m_PrepareType == kPrepareGraphStop)
        CallOnGraphStop();
}

// Does the work of one playable in a pass and returns false if it was already visited under this
// frame ID. It writes to info and its frame data, so the caller sees the adjusted delta and state.
// Without a plan the steps are ignored and virtual calls are made; with one, the steps must be
// true of the playable's class, or its overrides are skipped.
template <bool kPlanned> bool Playable::Visit(DirectorVisitorInfo& info, uint32_t steps)
{
    const bool callbacks = !kPlanned || (steps & kPlanNoFrameCallbacks) == 0;
    const bool baseAdvance = kPlanned && (steps & kPlanBaseTimeAdvance) != 0;
    Playable& playable = *info.m_Playable;
    FrameData& data = *info.m_Data;
    const int32_t type = data.m_PrepareType;
    // These passes only deliver state changes: no time moves, no delay counts down, and the frame
    // ID is neither tested nor stored.
    if (type == kPrepareGraphStart || type == kPrepareGraphStop || type == kPrepareGraphDestroy)
    {
        playable.ProcessPlayState(info);
        return true;
    }
    // A playable reached by several paths must advance only once per frame, or its time would run
    // too fast.
    if (data.m_FrameID == playable.m_LastVisitedFrame)
        return false;
    playable.m_LastVisitedFrame = data.m_FrameID;

    // Under a delayed parent the playable's own delay does not count down and its time stands
    // still; it gets PrepareData in place of PrepareFrame.
    if (data.m_ParentEffectivePlayState == kPlayStateDelayed)
    {
        playable.ProcessPlayState(info);
        if (callbacks)
            playable.PrepareData(info);
    }
    else
    {
        if (data.m_ParentEffectivePlayState == kPlayStatePlaying && playable.m_Delay > 0.0)
        {
            // The delay runs in the parent's time. With delay 0.25, delta 0.25 and parent speed 2,
            // remaining is 0.25 - 0.5 = -0.25, so the delay has ended within this frame.
            const double remaining = playable.m_Delay - info.m_DeltaTime * data.m_EffectiveParentSpeed;
            playable.MarkSteadyStateChanged();
            if (remaining > 0.0)
            {
                playable.m_Delay = remaining;
                info.m_DeltaTime = 0.0;
            }
            else
            {
                playable.m_PlayState = kPlayStatePlaying;
                playable.m_Delay = 0.0;
                // Passes on only the part of the frame left after the delay, turned back into
                // unscaled time: -0.25 at speed 2 leaves a delta of 0.125. The state is set to
                // playing so that the play callback and the first advance happen in this same
                // visit.
                info.m_DeltaTime = data.m_EffectiveParentSpeed != 0.0f ? -remaining / data.m_EffectiveParentSpeed : 0.0;
                data.m_EffectivePlayState = kPlayStatePlaying;
            }
        }
        // Still true if the parent is paused, as the countdown above is then skipped.
        if (playable.m_Delay > 0.0)
        {
            playable.ProcessPlayState(info);
            if (callbacks)
                playable.PrepareData(info);
        }
        else
        {
            if (data.m_EffectivePlayState == kPlayStatePlaying)
            {
                const double advance = info.m_DeltaTime * data.m_EffectiveSpeed;
                if (baseAdvance)
                    playable.AdvanceLocalTime(advance);
                else
                    playable.OnAdvanceTime(advance);
                // Only a playable visited without a parent sets the time in the frame data.
                if (info.m_Parent == nullptr)
                    data.m_Time = playable.GetTime();
            }
            // Comes after the advance, so play callbacks see the new time, and before
            // PrepareFrame, so a script hears play before its first prepared frame. A paused
            // playable gets neither prepare callback.
            playable.ProcessPlayState(info);
            if (callbacks && data.m_EffectivePlayState == kPlayStatePlaying)
                playable.PrepareFrame(info);
        }
    }
    // Construct raises this flag too, so the first frame visit reports a change even if nothing
    // was connected.
    if (playable.HasFlag(kPlayableConnectionsChanged))
    {
        info.m_ConnectionChanged = true;
        playable.m_Flags &= ~kPlayableConnectionsChanged;
    }
    // Stored again so that the value holds even if a callback ran another pass over this playable
    // in between.
    playable.m_LastVisitedFrame = data.m_FrameID;
    return true;
}

bool Playable::PrepareFrameVisitor(DirectorVisitorInfo& info)
{
    return Visit<false>(info, kPlanStepsVirtual);
}

bool Playable::PrepareFramePlanned(DirectorVisitorInfo& info, uint32_t steps)
{
    return Visit<true>(info, steps);
}
