#pragma once
// The managed faces of the animation playables: value types holding one
// playable (or output) handle, under the class names the native playables
// answer to GetType, so that scripts can test a handle's kind:
//
//   PlayableHandle handle = ...;
//   handle.IsPlayableOfType<OrreryEngine::Animations::AnimationClipPlayable>();
//   AnimationLayerMixerPlayable mixer(handle);   // InvalidCastException for another kind
//
// Registered by RegisterEngineAnimationPlayableClasses. Main thread.
#include "Scripts/Engine/Playables/PlayableClasses.h"

namespace OrreryEngine
{
namespace Animations
{
using Playables::PlayableHandle;
using Playables::PlayableOutputHandle;

struct AnimationClipPlayable
{
    PlayableHandle m_Handle;

    static AnimationClipPlayable s_NullPlayable;
    static AnimationClipPlayable get_Null() { return s_NullPlayable; }
    PlayableHandle GetHandle() const { return m_Handle; }
};

struct AnimationMixerPlayable
{
    PlayableHandle m_Handle;

    static AnimationMixerPlayable s_NullPlayable;
    static AnimationMixerPlayable get_Null() { return s_NullPlayable; }
    PlayableHandle GetHandle() const { return m_Handle; }
};

struct AnimationLayerMixerPlayable
{
    PlayableHandle m_Handle;

    static AnimationLayerMixerPlayable s_NullPlayable;
    static AnimationLayerMixerPlayable get_Null() { return s_NullPlayable; }
    // Stores a handle of a layer mixer, or any invalid handle untested.
    void Construct(PlayableHandle handle);
    PlayableHandle GetHandle() const { return m_Handle; }
};

struct AnimationOffsetPlayable
{
    PlayableHandle m_Handle;

    static AnimationOffsetPlayable s_NullPlayable;
    static AnimationOffsetPlayable get_Null() { return s_NullPlayable; }
    // Stores a handle of an offset playable, or any invalid handle untested.
    void Construct(PlayableHandle handle);
    PlayableHandle GetHandle() const { return m_Handle; }
    bool Equals(AnimationOffsetPlayable other) const { return PlayableHandle::op_Equality(m_Handle, other.m_Handle); }
};

struct AnimatorControllerPlayable
{
    PlayableHandle m_Handle;

    static AnimatorControllerPlayable s_NullPlayable;
    static AnimatorControllerPlayable get_Null() { return s_NullPlayable; }
    // Starts from the null handle, then SetHandle.
    void Construct(PlayableHandle handle);
    // Refuses to replace a valid handle, and a valid handle of another kind.
    void SetHandle(PlayableHandle handle);
    PlayableHandle GetHandle() const { return m_Handle; }
};

struct AnimationPlayableOutput
{
    PlayableOutputHandle m_Handle;

    static AnimationPlayableOutput s_NullPlayableOutput;
    static AnimationPlayableOutput get_Null() { return s_NullPlayableOutput; }
    PlayableOutputHandle GetHandle() const { return m_Handle; }
};
} // namespace Animations
} // namespace OrreryEngine

bool RegisterEngineAnimationPlayableClasses(corvid::Image* image);
