#pragma once
// The records of an animator frame's state snapshot and of one clip's event
// window, which clip playables append while the animator gathers its events:
//
//   dynamic_array<AnimationClipEventInfo> events(kMemTempJobAlloc);
//   root->PrepareAnimationEvents(1.0f, events);   // one entry per clip with events
//
// Plain values, filled in the animator's job and read on the main thread.
#include <cstdint>

class AnimationClip;

struct AnimatorStateInfo
{
    int32_t m_NameHash = 0;
    int32_t m_PathHash = 0;
    int32_t m_FullPathHash = 0;
    float m_NormalizedTime = 0.0f;
    float m_Length = 0.0f;
    float m_Speed = 0.0f;
    float m_SpeedMultiplier = 0.0f;
    int32_t m_TagHash = 0;
    int32_t m_Loop = 0;
};

struct AnimatorClipInfo
{
    int32_t m_ClipInstanceID = 0;
    float m_Weight = 0.0f;
};

struct AnimationClipEventInfo
{
    AnimationClip* m_Clip = nullptr;
    // The window's end and start in clip time; the end may pass the duration
    // after a loop wrapped, or lie below the start when playing backwards.
    float m_Time = 0.0f;
    float m_PreviousTime = 0.0f;
    AnimatorStateInfo m_StateInfo;
    AnimatorClipInfo m_ClipInfo;
    float m_Speed = 0.0f;
    bool m_IncludeCycleStart = true;
};
