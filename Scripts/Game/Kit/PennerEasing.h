#pragma once
// The Penner easing equations in single precision, each (t, b, c, d): time
// since the start, start value, change, duration; every curve gives b at
// t = 0 and b + c at t = d (the elastic In forms only within about c / 1024
// at their start). Go turns any of them into a per-frame sequence from 0 to 1:
//
//   float y = PennerEasing::QuadEaseOut(0.25f, 0.0f, 10.0f, 1.0f);   // 4.375
//   EaseFunc* ease = corvid::Delegate::Create<EaseFunc>(nullptr, method);   // a static curve
//   corvid::IEnumerable* steps = PennerEasing::Go(ease, 0.5f);   // eased values, then exactly 1
//
// Go's sequence reads Time.timeSinceLevelLoad once per step; each enumeration
// starts again. Pure arithmetic otherwise. Main thread.
#include "corvid/Toolkit/Delegate.h"
#include "corvid/corvid.h"

#include <cstdint>

// float EaseFunc(float t, float b, float c, float d).
class EaseFunc : public corvid::MulticastDelegate
{
public:
    float Call(float t, float b, float c, float d);
};

#define ORRERY_EASING_FAMILY(Family)                                                                                   \
    static float Family##EaseIn(float t, float b, float c, float d);                                                   \
    static float Family##EaseOut(float t, float b, float c, float d);                                                  \
    static float Family##EaseInOut(float t, float b, float c, float d);                                                \
    static float Family##EaseOutIn(float t, float b, float c, float d);

class PennerEasing : public corvid::Object
{
public:
    static float Linear(float t, float b, float c, float d);
    ORRERY_EASING_FAMILY(Quad)
    ORRERY_EASING_FAMILY(Cubic)
    ORRERY_EASING_FAMILY(Quart)
    ORRERY_EASING_FAMILY(Quint)
    ORRERY_EASING_FAMILY(Sine)
    ORRERY_EASING_FAMILY(Expo)
    ORRERY_EASING_FAMILY(Circ)
    ORRERY_EASING_FAMILY(Elastic)
    ORRERY_EASING_FAMILY(Bounce)
    ORRERY_EASING_FAMILY(Back)

    static corvid::IEnumerable* Go(EaseFunc* ease, float duration);
};
#undef ORRERY_EASING_FAMILY

// The sequence Go returns: a new stepping of the curve for every enumeration.
class EaseSequence : public corvid::Object
{
public:
    EaseFunc* ease = nullptr;
    float duration = 0.0f;

    corvid::IEnumerator* GetEnumerator();
};

void RegisterPennerEasing(corvid::Image* image);
