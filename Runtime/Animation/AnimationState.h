#pragma once
// The playback state of one legacy clip inside one legacy Animation component:
// its time and how it wraps, its weight and the fades that move it, its layer
// and blend mode. The component owns its states; scripts hold them as tracked
// references.
//
//   state->Init("Swing", clip, now, kWrapLoop, false);
//   state->SetEnabled(true);
//   state->SetWeightTarget(1.0f, 0.3f, false);      // fade in over 0.3 s
//   bool stopped = state->UpdateAnimationState(now + dt, component);
//
// Main thread only.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Scripting/Bridge/TrackedReference.h"

#include <cstdint>
#include <utility>
#include <vector>

class AnimationClip;
class Transform;
namespace Orrery
{
class Component;
}

enum WrapMode : int32_t
{
    kWrapDefault = 0,
    kWrapOnce = 1,
    kWrapLoop = 2,
    kWrapPingPong = 4,
    kWrapClampForever = 8
};

// The time inside [start, end] at which a clip is evaluated. A zero-length range gives its start.
float WrapTime(float time, const std::pair<float, float>& range, WrapMode mode);

class AnimationState : public TrackedReferenceBase
{
public:
    enum Flags : uint16_t
    {
        kFading = 1u << 0,
        kEnabled = 1u << 1,
        kStopWhenFaded = 1u << 2,
        kAutoCleanup = 1u << 3,
        kOwnsCurves = 1u << 4,
        kFadingOut = 1u << 5,
        kMarkedForDestruction = 1u << 6,
        kHasEvents = 1u << 7,
        kIsClone = 1u << 8,
        kEventSeek = 1u << 9,
        kEventNoneAhead = 1u << 10
    };
    enum DirtyBits : uint32_t
    {
        kDirtyRebind = 1u << 0,
        kDirtySort = 1u << 1
    };

    AnimationState() = default;
    ~AnimationState();

    void Init(const core::string& name, AnimationClip* clip, double globalTime, WrapMode wrapMode, bool isClone);

    const core::string& GetName() const { return m_Name; }
    const core::string& GetParentName() const { return m_ParentName; }
    void SetParentName(const core::string& name) { m_ParentName = name; }
    AnimationClip* GetClip() const { return m_Clip; }
    const std::pair<float, float>& GetRange() const { return m_Range; }

    double GetTime() const { return m_Time; }
    void SetTime(float time);
    float GetWrappedTime() const { return m_WrappedTime; }
    WrapMode GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(WrapMode mode);
    float GetStopTime() const { return m_StopTime; }
    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float speed);
    float GetSyncedSpeed() const { return m_SyncedSpeed; }
    void SetSyncedSpeed(float speed) { m_SyncedSpeed = speed; }
    int32_t GetLayer() const { return m_Layer; }
    void SetLayer(int32_t layer);
    int32_t GetBlendMode() const { return m_BlendMode; }
    void SetBlendMode(int32_t mode) { m_BlendMode = mode; }

    float GetWeight() const { return m_Weight; }
    void SetWeight(float weight) { m_Weight = weight; }
    float GetTargetWeight() const { return m_TargetWeight; }
    float GetFadeSpeed() const { return m_FadeSpeed; }
    void SetWeightTarget(float target, float length, bool stopWhenFaded);
    void SetWeightTargetImmediate(float target, bool stopWhenFaded);
    void SetupFadeout(float length) { m_FadeOutLength = length; }

    bool GetEnabled() const { return (m_Flags & kEnabled) != 0; }
    void SetEnabled(bool enabled);
    bool IsFading() const { return (m_Flags & kFading) != 0; }
    bool HasFlag(uint16_t flag) const { return (m_Flags & flag) != 0; }
    void SetAutoCleanup() { m_Flags |= kAutoCleanup; }
    void MarkForDestruction() { m_Flags |= kMarkedForDestruction; }
    bool IsMarkedForDestruction() const { return (m_Flags & kMarkedForDestruction) != 0; }
    uint32_t TakeDirtyMask()
    {
        const uint32_t mask = m_DirtyMask;
        m_DirtyMask = 0;
        return mask;
    }
    void ClearDirtyMask() { m_DirtyMask = 0; }

    void Stop();
    // One update at the given global time: true when the state stopped during it.
    bool UpdateAnimationState(double globalTime, Orrery::Component& source);
    bool UpdateFading(float deltaTime);
    // Fires the clip's events from the cursor up to `end` in the direction; false when a
    // handler moved the state's time. A cursor that must be sought is placed first.
    bool FireEvents(float end, bool forward, Orrery::Component& source);
    int32_t GetEventIndex() const { return m_EventIndex; }
    bool UpdateBlendingWeight(float deltaTime, bool instant);

    // The extra sample of a state that stopped this update: at its stop time, just active.
    void SetupUnstoppedState();
    void CleanupUnstoppedState();

    // The clip's curve per bound curve; owned, or shared with the state a clone came from.
    void AllocateCurves(int count);
    void CleanupCurves();
    void SetClonedCurves(AnimationState& source);
    void** GetCurves() const { return m_Curves; }

    // The transforms this state may animate (all, while none is named); `recursive`
    // takes the transform's descendants too. A change rebinds the component's curves.
    void AddMixingTransform(Transform& transform, bool recursive);
    void RemoveMixingTransform(Transform& transform);
    bool ShouldMixTransform(Transform& transform) const;

private:
    void RecomputeStopTime();
    void SeekEventCursor(bool forward);
    void FireEventPasses(float before, float candidate, Orrery::Component& source);

    void** m_Curves = nullptr;
    float m_Weight = 0.0f;
    float m_WrappedTime = 0.0f;
    double m_Time = 0.0;
    double m_LastGlobalTime = 0.0;
    int32_t m_Layer = 0;
    float m_Speed = 1.0f;
    float m_SyncedSpeed = 1.0f;
    float m_StopTime = 0.0f;
    float m_FadeOutLength = 0.0f;
    float m_TargetWeight = 0.0f;
    uint16_t m_Flags = 0;
    int32_t m_EventIndex = -1;
    uint32_t m_DirtyMask = 0;
    WrapMode m_WrapMode = kWrapDefault;
    int32_t m_BlendMode = 0;
    float m_FadeSpeed = 0.0f;
    float m_SavedWrappedTime = 0.0f;
    float m_SavedWeight = 0.0f;
    std::pair<float, float> m_Range{0.0f, 0.0f};
    AnimationClip* m_Clip = nullptr;
    core::string m_Name;
    core::string m_ParentName;
    std::vector<std::pair<PPtr<Transform>, bool>> m_MixingTransforms;
};
