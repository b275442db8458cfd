#pragma once
// The managed faces of the director's playables: the versioned handles of
// playable nodes and outputs, the typed wrappers' null values, the binding
// record, script-defined playable assets and the base of playable behaviours.
//
//   PlayableHandle handle = playable.GetHandle();
//   if (handle.IsValid() && handle.IsPlayableOfType<AnimationClipPlayable>()) ...
//   PlayableHandle::op_Equality(a, b);      // same node and same version
//
//   class Spawner : public OrreryEngine::Playables::PlayableAsset
//   {
//       Playable CreatePlayable(PlayableGraph graph, GameObject* owner) override { ... }
//   };
//
// The handles' two native questions go through the ORRERY_ICALL_IN lines of
// EngineInternalCalls.def. Registered by RegisterEnginePlayableClasses. Main thread.
#include "Scripts/Engine/EngineClasses.h"

#include <cstdint>

namespace OrreryEngine
{
namespace Playables
{
struct PlayableHandle
{
    corvid::IntPtr m_Handle;
    int32_t m_Version = 0;

    static PlayableHandle get_Null() { return Make(nullptr, 10); }
    static PlayableHandle Make(void* node, int32_t version)
    {
        PlayableHandle handle;
        handle.m_Handle.value = node;
        handle.m_Version = version;
        return handle;
    }
    static bool CompareVersion(PlayableHandle a, PlayableHandle b)
    {
        return a.m_Handle.value == b.m_Handle.value && a.m_Version == b.m_Version;
    }
    static bool op_Equality(PlayableHandle a, PlayableHandle b) { return CompareVersion(a, b); }
    static bool op_Inequality(PlayableHandle a, PlayableHandle b) { return !CompareVersion(a, b); }
    bool Equals(corvid::Object* other);
    int32_t GetHashCode() const;
    bool IsValid();
    corvid::ReflectionType* GetPlayableType();
    // True when the node's playable is exactly of the managed class T.
    template <class T> bool IsPlayableOfType();
    bool IsPlayableOfClass(const corvid::Class* klass);
};

struct PlayableOutputHandle
{
    corvid::IntPtr m_Handle;
    int32_t m_Version = 0;

    static PlayableOutputHandle get_Null()
    {
        PlayableOutputHandle handle;
        handle.m_Version = 2147483647;
        return handle;
    }
    static bool CompareVersion(PlayableOutputHandle a, PlayableOutputHandle b)
    {
        return a.m_Handle.value == b.m_Handle.value && a.m_Version == b.m_Version;
    }
    static bool op_Equality(PlayableOutputHandle a, PlayableOutputHandle b) { return CompareVersion(a, b); }
    static bool op_Inequality(PlayableOutputHandle a, PlayableOutputHandle b) { return !CompareVersion(a, b); }
    bool Equals(corvid::Object* other);
    int32_t GetHashCode() const;
};

// What a script playable's callbacks receive about the pass: the director's
// frame data, as a value.
struct FrameData
{
    uint64_t m_FrameID = 0;
    double m_DeltaTime = 0.0;
    float m_Weight = 0.0f;
    float m_EffectiveWeight = 0.0f;
    double m_EffectiveParentDelay = 0.0;
    float m_EffectiveParentSpeed = 0.0f;
    float m_EffectiveSpeed = 0.0f;
    int32_t m_Flags = 0;

    uint64_t get_frameId() const { return m_FrameID; }
    float get_deltaTime() const { return float(m_DeltaTime); }
    float get_weight() const { return m_Weight; }
    float get_effectiveWeight() const { return m_EffectiveWeight; }
    float get_effectiveSpeed() const { return m_EffectiveSpeed; }
};

// The graph a playable asset builds into (its handle node and version).
struct PlayableGraph
{
    corvid::IntPtr m_Handle;
    uint32_t m_Version = 0;
};

struct Playable
{
    PlayableHandle m_Handle;

    static Playable s_NullPlayable;
    static Playable get_Null() { return s_NullPlayable; }
    PlayableHandle GetHandle() const { return m_Handle; }
};

struct PlayableOutput
{
    PlayableOutputHandle m_Handle;

    static PlayableOutput s_NullPlayableOutput;
    static PlayableOutput get_Null() { return s_NullPlayableOutput; }
    PlayableOutputHandle GetHandle() const { return m_Handle; }
};

struct PlayableBinding
{
    corvid::String* m_StreamName = nullptr;
    corvid::ReflectionType* m_StreamType = nullptr;
    Object* m_SourceObject = nullptr;
    corvid::ReflectionType* m_SourceBindingType = nullptr;

    static corvid::Array* s_None;
    static double s_DefaultDuration;
    // The empty array, made on first use (the runtime must be running).
    static corvid::Array* get_None();
    static double get_DefaultDuration() { return s_DefaultDuration; }
    corvid::String* get_streamName() const { return m_StreamName; }
    corvid::ReflectionType* get_streamType() const { return m_StreamType; }
    Object* get_sourceObject() const { return m_SourceObject; }
    corvid::ReflectionType* get_sourceBindingType() const { return m_SourceBindingType; }
};

class PlayableAsset : public ScriptableObject
{
public:
    void Construct() { ScriptableObject::Construct(); }
    // Derived assets build their playable; the base has none to build.
    virtual Playable CreatePlayable(PlayableGraph graph, GameObject* owner);
    virtual double get_duration();

    static void Internal_CreatePlayable(PlayableAsset* asset, PlayableGraph graph, GameObject* owner,
                                        corvid::IntPtr result);
    static void Internal_GetPlayableAssetDuration(PlayableAsset* asset, corvid::IntPtr result);
};

class PlayableBehaviour : public corvid::Object
{
public:
    void Construct() {}
    corvid::Object* Clone();
};

template <class T> bool PlayableHandle::IsPlayableOfType()
{
    return IsPlayableOfClass(corvid::ClassOf<T>::Get());
}
} // namespace Playables
} // namespace OrreryEngine

bool RegisterEnginePlayableClasses(corvid::Image* image);
