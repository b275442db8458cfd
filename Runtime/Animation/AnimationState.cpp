/*
 * Plays one legacy clip over time: it turns the global clock into a clip time, fires the clip
 * events passed on the way and moves the blend weight along its fades. UpdateAnimationState is the
 * per-frame path: it advances the unwrapped time, derives the wrapped time, fires events while the
 * old wrapped time is still in place, and ends in UpdateFading. The setters and this path share
 * the flag bits, so a time change made by an event handler is noticed by the running update. A
 * stopped state can be sampled once more between SetupUnstoppedState and CleanupUnstoppedState.
 */
#include "Runtime/Animation/AnimationState.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEvents.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace animation_state_detail
{
// Fades no longer than this count as instant: SetWeightTarget then multiplies by kInstantFadeSpeed
// instead of dividing by a length that may be zero.
constexpr float kFadeLengthEpsilon = 0.001f;
constexpr float kWeightEpsilon = 0.0001f;
constexpr float kInstantFadeSpeed = 100000.0f;
// Just above the blend's activity threshold.
constexpr float kUnstoppedWeight = 0.0001001f;

double CurrentTime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? double(time->GetCurTime()) : 0.0;
}

// Floor, not truncation, makes times before the start wrap from the end. With start 1 and length
// 2, time 5.5 gives 1.5 and time 0.5 gives 2.5. The length must be positive.
double LoopTime(double time, double start, double length)
{
    return start + ((time - start) - length * std::floor((time - start) / length));
}

// One period is twice the length, and the absolute value folds its second half back. With start 0
// and length 2, time 1 gives 1, time 2 gives 2 and time 3 gives 1 again.
double PingPongTime(double time, double start, double length)
{
    const double x = (time - start) - 2.0 * length * std::floor((time - start) / (2.0 * length)) - length;
    return start + (length - std::fabs(x));
}
} // namespace animation_state_detail

// The end is outside the early return: at exactly the end, looping gives the start, while
// ping-pong and the clamping modes give the end. kWrapDefault returns the time as it is, even
// outside the range.
float WrapTime(float time, const std::pair<float, float>& range, WrapMode mode)
{
    const float start = range.first;
    const float end = range.second;
    if (time >= start && time < end)
        return time;
    switch (mode)
    {
    case kWrapOnce:
    case kWrapClampForever:
        return time < start ? start : end;
    case kWrapLoop:
    case kWrapPingPong:
    {
        const float length = end - start;
        // A one-key clip: every time is its start.
        if (!(length > 0.0f))
            return start;
        if (mode == kWrapLoop)
            return start + ((time - start) - length * std::floor((time - start) / length));
        const float x = (time - start) - 2.0f * length * std::floor((time - start) / (2.0f * length)) - length;
        return start + (length - std::fabs(x));
    }
    default:
        return time;
    }
}

AnimationState::~AnimationState()
{
    CleanupCurves();
}

void AnimationState::Init(const core::string& name, AnimationClip* clip, double globalTime, WrapMode wrapMode,
                          bool isClone)
{
    m_Clip = clip;
    m_Flags = isClone ? uint16_t(m_Flags | kIsClone) : uint16_t(m_Flags & ~kIsClone);
    if (clip != nullptr)
    {
        m_Range = clip->GetRange();
        m_Name = name;
        if (!clip->GetEvents().empty())
            m_Flags |= kHasEvents;
    }
    m_BlendMode = 0;
    m_Weight = 0.0f;
    m_WrappedTime = 0.0f;
    m_FadeOutLength = 0.0f;
    m_EventIndex = -1;
    m_Time = 0.0;
    m_LastGlobalTime = globalTime;
    m_Layer = 0;
    m_Speed = 1.0f;
    m_SyncedSpeed = 1.0f;
    m_Flags &=
        ~(kFading | kEnabled | kStopWhenFaded | kAutoCleanup | kFadingOut | kMarkedForDestruction | kEventNoneAhead);
    m_Flags |= kEventSeek;
    // Comes after the range and the speed are set, because the stop time is derived from the range
    // and the sign of the speed.
    SetWrapMode(wrapMode);
    m_Time = 0.0;
    m_WrappedTime = WrapTime(0.0f, m_Range, m_WrapMode);
    m_DirtyMask = kDirtyRebind | kDirtySort;
}

// Events between the old and the new time are not fired. The seek flag makes the next FireEvents
// place the cursor from the new wrapped time, and tells a running FireEvents that a handler moved
// the time.
void AnimationState::SetTime(float time)
{
    m_Time = time;
    m_WrappedTime = WrapTime(time, m_Range, m_WrapMode);
    m_Flags = uint16_t((m_Flags & ~kEventNoneAhead) | kEventSeek);
}

// For a range of 0 to 2 in the once or default mode, speed 1 stops at 2 and speed -1 at 0. The
// other modes get an infinity in the play direction, so they have no end to fade out before.
void AnimationState::RecomputeStopTime()
{
    const bool forward = m_Speed >= 0.0f;
    if (m_WrapMode == kWrapDefault || m_WrapMode == kWrapOnce)
        m_StopTime = forward ? m_Range.second : m_Range.first;
    else
        m_StopTime = forward ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
}

void AnimationState::SetWrapMode(WrapMode mode)
{
    m_WrapMode = mode;
    m_WrappedTime = WrapTime(float(m_Time), m_Range, mode);
    RecomputeStopTime();
}

// Also overwrites the synced speed, so a speed from synchronization has to be set after this call.
void AnimationState::SetSpeed(float speed)
{
    m_Speed = speed;
    m_SyncedSpeed = speed;
    RecomputeStopTime();
}

void AnimationState::SetLayer(int32_t layer)
{
    if (layer != m_Layer)
        m_DirtyMask |= kDirtySort;
    m_Layer = layer;
}

void AnimationState::AddMixingTransform(Transform& transform, bool recursive)
{
    // Removing first keeps one entry per transform, and a repeated call replaces the recursive
    // flag.
    RemoveMixingTransform(transform);
    m_MixingTransforms.emplace_back(PPtr<Transform>(&transform), recursive);
    m_DirtyMask |= kDirtyRebind;
}

void AnimationState::RemoveMixingTransform(Transform& transform)
{
    const size_t before = m_MixingTransforms.size();
    m_MixingTransforms.erase(std::remove_if(m_MixingTransforms.begin(), m_MixingTransforms.end(),
                                            [&](const std::pair<PPtr<Transform>, bool>& entry)
                                            { return entry.first.GetInstanceID() == transform.GetInstanceID(); }),
                             m_MixingTransforms.end());
    if (m_MixingTransforms.size() != before)
        m_DirtyMask |= kDirtyRebind;
}

bool AnimationState::ShouldMixTransform(Transform& transform) const
{
    if (m_MixingTransforms.empty())
        return true;
    for (const std::pair<PPtr<Transform>, bool>& entry : m_MixingTransforms)
    {
        // A non-recursive entry is compared by instance ID alone; a recursive one needs the live
        // transform to walk the hierarchy, and matches nothing when it resolves to null.
        if (!entry.second)
        {
            if (entry.first.GetInstanceID() == transform.GetInstanceID())
                return true;
            continue;
        }
        const Transform* mixing = entry.first;
        if (mixing != nullptr && IsChildOrSameTransform(transform, *mixing))
            return true;
    }
    return false;
}

void AnimationState::SetEnabled(bool enabled)
{
    // Restarts the clock on the change to enabled, so the time spent disabled is not added in one
    // jump by the next update.
    if (enabled && !GetEnabled())
        m_LastGlobalTime = animation_state_detail::CurrentTime();
    m_Flags = enabled ? uint16_t(m_Flags | kEnabled) : uint16_t(m_Flags & ~kEnabled);
}

void AnimationState::SetWeightTarget(float target, float length, bool stopWhenFaded)
{
    using namespace animation_state_detail;
    // From weight 0 to 1 over 0.5 s the rate is 2 per second; with length 0 it is 100000 per
    // second.
    const float rate =
        length > kFadeLengthEpsilon ? (target - m_Weight) / length : (target - m_Weight) * kInstantFadeSpeed;
    // A repeated request for the same target may speed a running fade up but not slow it down, so
    // calling this each frame does not stretch the fade.
    const bool sameTarget = IsFading() && std::fabs(m_TargetWeight - target) < kWeightEpsilon;
    if (!(sameTarget && std::fabs(m_FadeSpeed) > std::fabs(rate)))
        m_FadeSpeed = rate;
    // With the weight already at its target the rate is 0, and the fade could not pass the target
    // to complete. The instant speed ends it on the next positive step.
    if (std::fabs(m_FadeSpeed) <= kWeightEpsilon)
        m_FadeSpeed = kInstantFadeSpeed;
    m_TargetWeight = target;
    m_Flags = uint16_t((m_Flags & ~(kFadingOut | kStopWhenFaded)) | kFading | (stopWhenFaded ? kStopWhenFaded : 0));
}

void AnimationState::SetWeightTargetImmediate(float target, bool stopWhenFaded)
{
    m_Weight = target;
    m_Flags = uint16_t((m_Flags & ~(kFading | kFadingOut | kStopWhenFaded)) | (stopWhenFaded ? kStopWhenFaded : 0));
}

void AnimationState::Stop()
{
    // Only a state that was enabled is marked for destruction; stopping an idle one just rewinds
    // it.
    if (GetEnabled() && HasFlag(kAutoCleanup))
        m_Flags |= kMarkedForDestruction;
    m_Flags &= ~(kEnabled | kFading | kStopWhenFaded | kEventNoneAhead);
    m_Flags |= kEventSeek;
    m_Time = 0.0;
    m_WrappedTime = WrapTime(0.0f, m_Range, m_WrapMode);
}

// The fade completes when the weight passes its target in the direction of the fade speed, and is
// then clamped to it. True means that the state stopped, not merely that the fade ended.
bool AnimationState::UpdateBlendingWeight(float deltaTime, bool instant)
{
    m_Weight += m_FadeSpeed * deltaTime;
    const bool complete = instant || (m_FadeSpeed > 0.0f && m_Weight > m_TargetWeight) ||
                          (m_FadeSpeed <= 0.0f && m_Weight < m_TargetWeight);
    if (!complete)
        return false;
    m_Weight = m_TargetWeight;
    m_Flags &= ~(kFading | kFadingOut);
    if (HasFlag(kStopWhenFaded))
    {
        // Kept before Stop rewinds the time, so that SetupUnstoppedState can sample the pose the
        // state stopped at.
        m_SavedWrappedTime = m_WrappedTime;
        Stop();
        return true;
    }
    return false;
}

bool AnimationState::UpdateFading(float deltaTime)
{
    bool result = false;
    if (!HasFlag(kFadingOut) && (m_WrapMode == kWrapDefault || m_WrapMode == kWrapOnce))
    {
        // How far the play position is into the closing fade. With the stop time at 2 and a
        // fade-out of 0.5, time 1.75 gives 0.25, and a weight of 1 drops to 0.5 at once.
        const float over = m_Speed >= 0.0f ? float(m_Time) - (m_StopTime - m_FadeOutLength)
                                           : (m_StopTime + m_FadeOutLength) - float(m_Time);
        if (over > 0.0f)
        {
            SetWeightTarget(0.0f, m_FadeOutLength, true);
            m_Flags |= kFadingOut;
            // The fade-out's own elapsed time replaces the frame's: the frame is not counted twice.
            return UpdateBlendingWeight(over, m_FadeOutLength == 0.0f);
        }
    }
    if (IsFading())
        result = UpdateBlendingWeight(deltaTime, false);
    return result;
}

bool AnimationState::UpdateAnimationState(double globalTime, Orrery::Component& source)
{
    using namespace animation_state_detail;
    // Fades run on this unscaled step, while the clip time uses the step times the synced speed; a
    // paused clip with speed 0 still fades.
    const float deltaTime = float(globalTime - m_LastGlobalTime);
    m_LastGlobalTime = globalTime;
    const float delta = deltaTime * m_SyncedSpeed;
    if (delta != 0.0f)
    {
        m_Time += delta;
        const float before = m_WrappedTime;
        float candidate = before + delta;
        const double length = double(m_Range.second) - double(m_Range.first);
        switch (m_WrapMode)
        {
        case kWrapDefault:
            break;
        case kWrapOnce:
        case kWrapClampForever:
            candidate = std::min(std::max(float(m_Time), m_Range.first), m_Range.second);
            break;
        case kWrapLoop:
            // The wrapped time is taken again from the full unwrapped time, so small errors of the
            // added steps do not build up over the cycles.
            if (candidate >= m_Range.second || candidate < m_Range.first)
                candidate = length > 0.0 ? float(LoopTime(m_Time, m_Range.first, length)) : m_Range.first;
            break;
        case kWrapPingPong:
            candidate = length > 0.0 ? float(PingPongTime(m_Time, m_Range.first, length)) : m_Range.first;
            break;
        default:
            ErrorString("Unknown wrapMode");
            break;
        }
        if (HasFlag(kHasEvents) && m_Clip != nullptr)
            FireEventPasses(before, candidate, source);
        // A handler that called SetTime or Stop has already placed the wrapped time; storing the
        // candidate then would undo its change.
        if (m_WrappedTime == before)
            m_WrappedTime = candidate;
    }
    return UpdateFading(deltaTime);
}

void AnimationState::SeekEventCursor(bool forward)
{
    // The scan takes the first match in list order, so the clip's events have to be sorted by
    // time. An event exactly at the wrapped time is still ahead in both directions.
    const dynamic_array<AnimationEvent>& events = m_Clip->GetEvents();
    const int32_t count = int32_t(events.size());
    m_EventIndex = -1;
    if (forward)
    {
        for (int32_t i = 0; i < count && m_EventIndex < 0; ++i)
            if (events[size_t(i)].time >= m_WrappedTime)
                m_EventIndex = i;
    }
    else
        for (int32_t i = count - 1; i >= 0 && m_EventIndex < 0; --i)
            if (events[size_t(i)].time <= m_WrappedTime)
                m_EventIndex = i;
    if (m_EventIndex >= 0)
    {
        m_Flags &= ~(kEventSeek | kEventNoneAhead);
        return;
    }
    // Nothing ahead: past the last event in the play direction, never a stale index of another clip.
    m_EventIndex = forward ? count : -1;
    m_Flags = uint16_t((m_Flags & ~kEventSeek) | kEventNoneAhead);
}

bool AnimationState::FireEvents(float end, bool forward, Orrery::Component& source)
{
    if (m_Clip == nullptr)
        return true;
    if (HasFlag(kEventSeek))
        SeekEventCursor(forward);
    dynamic_array<AnimationEvent>& events = m_Clip->GetEvents();
    const int32_t count = int32_t(events.size());
    while (m_EventIndex >= 0 && m_EventIndex < count)
    {
        AnimationEvent& event = events[size_t(m_EventIndex)];
        // An event exactly at the end fires now. The cursor then moves past it, so the next step
        // does not fire it again.
        if (forward ? event.time > end : event.time < end)
            return true;
        const float wrappedBefore = m_WrappedTime;
        FireEvent(event, source, this, nullptr, nullptr);
        // A handler that set the time or stopped the state left the cursor to be sought.
        if (HasFlag(kEventSeek) || m_WrappedTime != wrappedBefore || m_Clip == nullptr)
            return false;
        m_EventIndex += forward ? 1 : -1;
    }
    return true;
}

void AnimationState::FireEventPasses(float before, float candidate, Orrery::Component& source)
{
    const bool forward = m_SyncedSpeed >= 0.0f;
    const float start = m_Range.first;
    const float end = m_Range.second;
    switch (m_WrapMode)
    {
    case kWrapLoop:
        if (forward && candidate < before)
        {
            // Passed the end: the rest of this cycle, then the new one from its first event.
            if (FireEvents(end, true, source))
            {
                // The cursor is set by hand because m_WrappedTime still holds the time before the
                // wrap, and a seek would search from there. In a range of 0 to 1, a step from 0.9
                // to 0.1 fires up to 1, then from the first event up to 0.1.
                m_EventIndex = 0;
                m_Flags &= ~(kEventSeek | kEventNoneAhead);
                FireEvents(candidate, true, source);
            }
        }
        else if (!forward && candidate > before)
        {
            if (FireEvents(start, false, source))
            {
                m_EventIndex = int32_t(m_Clip->GetEvents().size()) - 1;
                m_Flags &= ~(kEventSeek | kEventNoneAhead);
                FireEvents(candidate, false, source);
            }
        }
        else
            FireEvents(candidate, forward, source);
        break;
    case kWrapOnce:
    case kWrapClampForever:
        FireEvents(float(m_Time), forward, source);
        break;
    case kWrapPingPong:
        // The direction comes from the wrapped times, as ping-pong runs backwards in its second
        // half even at positive speed.
        FireEvents(candidate, candidate >= before, source);
        break;
    default:
        FireEvents(candidate, forward, source);
        break;
    }
}

// Must be paired with CleanupUnstoppedState: the same swap puts the rewound time back, and the
// weight and the enabled flag return to their stopped values.
void AnimationState::SetupUnstoppedState()
{
    std::swap(m_WrappedTime, m_SavedWrappedTime);
    m_SavedWeight = m_Weight;
    m_Weight = animation_state_detail::kUnstoppedWeight;
    m_Flags |= kEnabled;
}

void AnimationState::CleanupUnstoppedState()
{
    m_Weight = m_SavedWeight;
    std::swap(m_WrappedTime, m_SavedWrappedTime);
    m_Flags &= ~kEnabled;
}

void AnimationState::AllocateCurves(int count)
{
    CleanupCurves();
    // The parentheses zero the array, so a curve that is not bound reads as null.
    m_Curves = new void*[size_t(count)]();
    m_Flags |= kOwnsCurves;
}

void AnimationState::CleanupCurves()
{
    if (HasFlag(kOwnsCurves))
        delete[] m_Curves;
    m_Curves = nullptr;
    m_Flags &= ~kOwnsCurves;
}

void AnimationState::SetClonedCurves(AnimationState& source)
{
    CleanupCurves();
    // Borrowed: CleanupCurves has cleared the ownership flag, so the clone will not free the
    // array, and the source must keep it alive while the clone uses it.
    m_Curves = source.m_Curves;
}
