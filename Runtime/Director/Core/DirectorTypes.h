#pragma once
// The small records of the director runtime: versioned handles of playables,
// graphs and outputs, the stage and mode numbers, ports, and the records a
// prepare pass carries down a playable tree.
//
//   HPlayable handle = playable->Handle();     // (node, version)
//   if (handle.IsValid())
//       handle.GetObject()->Play();
//   // after the playable is destroyed the node's version moved on:
//   handle.IsValid() == false, also once the node serves another playable
//
// Handles are plain values; IsValid reads the node's version, which the owner
// changes only on the main thread or under the free lists' atomics.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Threads/AtomicNode.h"

#include <cstdint>

class Playable;
class PlayableGraph;
class PlayableOutput;

// A node of the handle free lists: link first (the stacks push it), then the
// version that handles compare with, then the object the node stands for.
struct alignas(16) DirectorHandleNode
{
    AtomicNode m_Link;
    uint32_t m_Version;
    void* m_Object;
};

template <class T, uint32_t kNullVersion> struct DirectorHandle
{
    DirectorHandleNode* m_Node;
    uint32_t m_Version;

    constexpr DirectorHandle() : m_Node(nullptr), m_Version(kNullVersion) {}
    constexpr DirectorHandle(DirectorHandleNode* node, uint32_t version) : m_Node(node), m_Version(version) {}

    // Acquire: a node released by another thread is seen with its new version.
    bool IsValid() const
    {
        return m_Node != nullptr && __atomic_load_n(&m_Node->m_Version, __ATOMIC_ACQUIRE) == m_Version;
    }
    T* GetObject() const { return IsValid() ? static_cast<T*>(m_Node->m_Object) : nullptr; }
    bool operator==(const DirectorHandle& other) const
    {
        return m_Node == other.m_Node && m_Version == other.m_Version;
    }
    bool operator!=(const DirectorHandle& other) const { return !(*this == other); }

    static const DirectorHandle Null;
};
template <class T, uint32_t kNullVersion>
const DirectorHandle<T, kNullVersion> DirectorHandle<T, kNullVersion>::Null = DirectorHandle<T, kNullVersion>();

typedef DirectorHandle<Playable, 10> HPlayable;
typedef DirectorHandle<PlayableGraph, 69> HPlayableGraph;
typedef DirectorHandle<PlayableOutput, 69> HPlayableOutput;

enum PlayState : int32_t
{
    kPlayStatePaused = 0,
    kPlayStatePlaying = 1,
    kPlayStateDelayed = 2
};

enum DirectorPlayerType : int32_t
{
    kDirectorPlayerAnimation = 0,
    kDirectorPlayerAny = 3
};

enum DirectorWrapMode : int32_t
{
    kDirectorWrapHold = 0,
    kDirectorWrapLoop = 1,
    kDirectorWrapNone = 2
};

enum DirectorUpdateMode : int32_t
{
    kDirectorUpdateDSPClock = 0,
    kDirectorUpdateGameTime = 1,
    kDirectorUpdateUnscaledGameTime = 2,
    kDirectorUpdateManual = 3
};

enum DirectorStage : int32_t
{
    kDirectorStageFixedUpdate = 0,
    kDirectorStageFixedUpdatePostPhysics = 1,
    kDirectorStageUpdate = 2,
    kDirectorStageAnimationBegin = 3,
    kDirectorStageAnimationEnd = 4,
    kDirectorStageLateUpdate = 5,
    kDirectorStageRenderImage = 6,
    kDirectorStageCount = 7
};

enum PrepareFrameType : int32_t
{
    kPrepareFrame = 0,
    kPrepareGraphStart = 1,
    kPrepareGraphStop = 2,
    kPrepareEvaluate = 3,
    kPrepareGraphDestroy = 4
};

enum DirectorThreadContext : int32_t
{
    kDirectorMainThread = 0,
    kDirectorWorkerJob = 1
};

// Playable flag bits.
enum PlayableFlags : uint32_t
{
    kPlayableScheduledForDestruction = 1u << 0,
    kPlayableTimeSetThisFrame = 1u << 1,
    kPlayablePropagateSetTime = 1u << 2,
    kPlayableGraphStartDone = 1u << 3,
    kPlayableGraphStopDone = 1u << 4,
    kPlayableDone = 1u << 5,
    kPlayableTimeAdvanced = 1u << 6,
    kPlayableConnectionsChanged = 1u << 7,
    kPlayableLooped = 1u << 8,
    kPlayableHeld = 1u << 9
};

// What a traversal plan may do for a node without its virtual calls; the
// output that plans a tree vouches for each node's class.
enum PlayablePlanSteps : uint32_t
{
    kPlanStepsVirtual = 0,
    kPlanBaseTimeAdvance = 1u << 0, // OnAdvanceTime is Playable's own
    // PrepareData, PrepareFrame and IsMultithreadable are Playable's, without a script object.
    kPlanNoFrameCallbacks = 1u << 1
};

// One port. On an input: the source playable and its output port; on an
// output: the destination (the port number is unused).
struct PortConnection
{
    float m_Weight;
    Playable* m_Playable;
    int32_t m_Port;
};

// A playable's ports, pooled by bucket of capacity.
struct ConnectionList
{
    AtomicNode m_Link;
    dynamic_array<PortConnection> m_Inputs;
    dynamic_array<PortConnection> m_Outputs;
    int32_t m_Bucket;
};

// An input port holding it can not be overwritten; an output port holding it counts as free.
inline Playable* ReservedPortMarker()
{
    return reinterpret_cast<Playable*>(uintptr_t(2));
}

struct FrameData
{
    uint64_t m_FrameID;
    double m_DeltaTime;
    double m_Time;
    uint64_t m_Clock;
    uint32_t m_SampleRate;
    void* m_UserData;
    float m_EffectiveWeight;
    float m_Weight;
    double m_EffectiveParentDelay;
    float m_EffectiveParentSpeed;
    int32_t m_ParentEffectivePlayState;
    float m_EffectiveSpeed;
    int32_t m_EffectivePlayState;
    int32_t m_PrepareType;
    int32_t m_ThreadContext;
};

struct DirectorVisitorInfo
{
    FrameData* m_Data;
    Playable* m_Playable;
    Playable* m_Parent;
    double m_DeltaTime;
    float m_Weight;
    bool m_ConnectionChanged;
};
