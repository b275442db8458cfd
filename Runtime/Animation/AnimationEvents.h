#pragma once
// Delivery of animation events: which events of a clip one animator frame
// passes, and the call of the named script method on the animated game object
// with the event's parameter.
//
//   FireAnimationEvents(info, animator);     // one clip's window of this frame
//   FireEvent(event, component, state, nullptr, nullptr);   // a legacy state's event
//
// Main thread: script methods run inside these calls.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Animation/Director/AnimationClipEventInfo.h"

#include <cmath>
#include <cstdint>

class AnimationState;
namespace Orrery
{
class Component;
}

// The events of the clip that the window (previous time, time] (forward) or
// [time, previous time) (backward) passes, in firing order, as fire(event).
template <class Fire> void SelectAnimationEvents(AnimationClip& clip, const AnimationClipEventInfo& info, Fire fire)
{
    const float time = info.m_Time;
    const float previous = info.m_PreviousTime;
    if (time == previous)
        return;
    dynamic_array<AnimationEvent>& events = clip.GetEvents();
    const float duration = clip.GetAverageDuration();
    int passes = 1;
    if (time >= duration && duration != 0.0f && clip.IsLooping())
        passes = int(std::floor(time / duration)) + 1;
    if (passes < 1)
        return;
    if (previous < time)
    {
        if (std::signbit(info.m_Speed))
            return;
        for (int pass = 0; pass < passes; ++pass)
        {
            const float offset = duration * float(pass);
            for (AnimationEvent& event : events)
            {
                if (pass == passes - 1 && passes >= 2 && event.time == 0.0f && !info.m_IncludeCycleStart)
                    continue;
                const float at = offset + event.time;
                if (at > time)
                    break;
                if (previous < at)
                    fire(event);
            }
        }
        return;
    }
    for (int pass = 0; pass < passes; ++pass)
    {
        const float offset = duration * float(pass);
        for (size_t i = events.size(); i-- > 0;)
        {
            const float at = events[i].time - offset;
            if (time <= at && at < previous)
                fire(events[i]);
            if (at <= time)
                break;
        }
    }
}

// Delivers one event to the component's game object; false when it is inactive.
bool FireEvent(AnimationEvent& event, Orrery::Component& component, AnimationState* sender,
               const AnimatorStateInfo* stateInfo, const AnimatorClipInfo* clipInfo);
// Selects and fires the clip's events of one animator frame's record.
void FireAnimationEvents(const AnimationClipEventInfo& info, Orrery::Component& animator);
