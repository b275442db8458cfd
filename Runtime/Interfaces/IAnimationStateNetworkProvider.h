#pragma once
// What network views ask of the legacy animation component: the enabled flag,
// weight and time of each of its states, in the component's state order. The
// animation module publishes it with SetIAnimationStateNetworkProvider.
//
//   if (IAnimationStateNetworkProvider* states = GetIAnimationStateNetworkProvider())
//       states->GetNetworkAnimationState(animation, records, states->GetNetworkAnimationStateCount(animation));
//
// Main thread.
#include "Runtime/Interfaces/ModuleInterfaces.h"

namespace Orrery
{
class Component;
}

struct AnimationStateForNetwork
{
    bool enabled;
    float weight;
    float time;
};

class IAnimationStateNetworkProvider
{
public:
    virtual ~IAnimationStateNetworkProvider() {}
    virtual int GetNetworkAnimationStateCount(Orrery::Component& animation) = 0;
    // Fills the first count states.
    virtual void GetNetworkAnimationState(Orrery::Component& animation, AnimationStateForNetwork* states,
                                          int count) = 0;
    // Sets enabled, weight and time of the first count states (the time also moves the wrapped time).
    virtual void SetNetworkAnimationState(Orrery::Component& animation, const AnimationStateForNetwork* states,
                                          int count) = 0;
};
