/*
 * Computes eased values from elapsed time, start value, change and duration, and turns a curve
 * into a stepped sequence. The equations divide time by d, or by d / 2 for the two-part curves, so
 * d must not be zero. The OutIn forms are built from the Out and In forms through one shared
 * helper. Go stores a delegate and a duration in an EaseSequence, whose enumerator invokes the
 * delegate at each step.
 */
#include "Scripts/Game/Kit/PennerEasing.h"

#include "Scripts/Engine/Core/CoreClasses.h"
#include "corvid/ClassBuilder.h"
#include "corvid/Toolkit/Coroutine.h"

#include <cmath>

namespace
{
constexpr float kPi = 3.1415927f;
// Back's overshoot s, s + 1, and the InOut form's s * 1.525 and that + 1.
constexpr float kBack = 1.70158f;
constexpr float kBackPlusOne = 2.70158f;
constexpr float kBackInOut = 2.5949094f;
constexpr float kBackInOutPlusOne = 3.5949094f;

float Pow2(float exponent)
{
    return std::pow(2.0f, exponent);
}

// The OutIn rule every family shares: the Out form over the first half, the In form over the second.
float OutIn(float (*out)(float, float, float, float), float (*in)(float, float, float, float), float t, float b,
            float c, float d)
{
    // Each half covers c / 2 at double speed. With the Quad curves, t = 0.75, b = 0, c = 10 and d
    // = 1 the second half calls In(0.5, 5, 5, 1) = 5 * 0.25 + 5 = 6.25. At exactly d / 2 the In
    // form takes over, starting from b + c / 2.
    if (t < d / 2.0f)
        return out(t * 2.0f, b, c / 2.0f, d);
    return in(t * 2.0f - d, b + c / 2.0f, c / 2.0f, d);
}
} // namespace

float EaseFunc::Call(float t, float b, float c, float d)
{
    // The runtime takes value arguments by address, in parameter order, and hands the float back
    // boxed; a null result reads as 0.
    void* arguments[4] = {&t, &b, &c, &d};
    corvid::Object* result = Invoke(arguments);
    return result ? *static_cast<float*>(corvid::Unbox(result)) : 0.0f;
}

float PennerEasing::Linear(float t, float b, float c, float d)
{
    return c * t / d + b;
}

float PennerEasing::QuadEaseIn(float t, float b, float c, float d)
{
    t /= d;
    return c * t * t + b;
}
float PennerEasing::QuadEaseOut(float t, float b, float c, float d)
{
    t /= d;
    return -c * t * (t - 2.0f) + b;
}
float PennerEasing::QuadEaseInOut(float t, float b, float c, float d)
{
    // Time now runs from 0 to 2, and below 1 the In parabola covers the first c / 2. For t = 0.75,
    // b = 0, c = 10, d = 1 it becomes 1.5, then 0.5 after the shift, giving -5 * (0.5 * -1.5 - 1)
    // = 8.75.
    t /= d / 2.0f;
    if (t < 1.0f)
        return c / 2.0f * t * t + b;
    t -= 1.0f;
    return -c / 2.0f * (t * (t - 2.0f) - 1.0f) + b;
}

float PennerEasing::CubicEaseIn(float t, float b, float c, float d)
{
    t /= d;
    return c * t * t * t + b;
}
float PennerEasing::CubicEaseOut(float t, float b, float c, float d)
{
    // Shifting time to -1..0 turns the In power into its Out form: the cube rises from -1 to 0,
    // and adding 1 makes that 0 to 1. At half time it is -0.125 + 1 = 0.875 of c.
    t = t / d - 1.0f;
    return c * (t * t * t + 1.0f) + b;
}
float PennerEasing::CubicEaseInOut(float t, float b, float c, float d)
{
    t /= d / 2.0f;
    if (t < 1.0f)
        return c / 2.0f * t * t * t + b;
    t -= 2.0f;
    return c / 2.0f * (t * t * t + 2.0f) + b;
}

float PennerEasing::QuartEaseIn(float t, float b, float c, float d)
{
    t /= d;
    return c * t * t * t * t + b;
}
float PennerEasing::QuartEaseOut(float t, float b, float c, float d)
{
    t = t / d - 1.0f;
    // An even power loses the sign, so t^4 falls from 1 to 0 here and the curve needs the negated
    // form, unlike the cubic and quintic ones.
    return -c * (t * t * t * t - 1.0f) + b;
}
float PennerEasing::QuartEaseInOut(float t, float b, float c, float d)
{
    t /= d / 2.0f;
    if (t < 1.0f)
        return c / 2.0f * t * t * t * t + b;
    t -= 2.0f;
    return -c / 2.0f * (t * t * t * t - 2.0f) + b;
}

float PennerEasing::QuintEaseIn(float t, float b, float c, float d)
{
    t /= d;
    return c * t * t * t * t * t + b;
}
float PennerEasing::QuintEaseOut(float t, float b, float c, float d)
{
    t = t / d - 1.0f;
    return c * (t * t * t * t * t + 1.0f) + b;
}
float PennerEasing::QuintEaseInOut(float t, float b, float c, float d)
{
    t /= d / 2.0f;
    if (t < 1.0f)
        return c / 2.0f * t * t * t * t * t + b;
    t -= 2.0f;
    return c / 2.0f * (t * t * t * t * t + 2.0f) + b;
}

float PennerEasing::SineEaseIn(float t, float b, float c, float d)
{
    return -c * std::cos(t / d * (kPi / 2.0f)) + c + b;
}
float PennerEasing::SineEaseOut(float t, float b, float c, float d)
{
    return c * std::sin(t / d * (kPi / 2.0f)) + b;
}
float PennerEasing::SineEaseInOut(float t, float b, float c, float d)
{
    t /= d / 2.0f;
    if (t < 1.0f)
        return c / 2.0f * std::sin(kPi * t / 2.0f) + b;
    t -= 1.0f;
    return -c / 2.0f * (std::cos(kPi * t / 2.0f) - 2.0f) + b;
}

float PennerEasing::ExpoEaseIn(float t, float b, float c, float d)
{
    // The power alone would leave c / 1024 at the start, about 0.0098 for c = 10, so time 0
    // returns b exactly.
    return t == 0.0f ? b : c * Pow2(10.0f * (t / d - 1.0f)) + b;
}
float PennerEasing::ExpoEaseOut(float t, float b, float c, float d)
{
    return t == d ? b + c : c * (-Pow2(-10.0f * t / d) + 1.0f) + b;
}
float PennerEasing::ExpoEaseInOut(float t, float b, float c, float d)
{
    // Both ends are tested on the raw time, before it is scaled to 0..2; the powers alone would
    // miss b and b + c by c / 2048.
    if (t == 0.0f)
        return b;
    if (t == d)
        return b + c;
    t /= d / 2.0f;
    if (t < 1.0f)
        return c / 2.0f * Pow2(10.0f * (t - 1.0f)) + b;
    t -= 1.0f;
    return c / 2.0f * (-Pow2(-10.0f * t) + 2.0f) + b;
}

float PennerEasing::CircEaseIn(float t, float b, float c, float d)
{
    t /= d;
    // The root needs t within -1..1: a time past d makes its argument negative and the result NaN,
    // so callers must keep t in 0..d.
    return -c * (std::sqrt(1.0f - t * t) - 1.0f) + b;
}
float PennerEasing::CircEaseOut(float t, float b, float c, float d)
{
    t = t / d - 1.0f;
    return c * std::sqrt(1.0f - t * t) + b;
}
float PennerEasing::CircEaseInOut(float t, float b, float c, float d)
{
    t /= d / 2.0f;
    if (t < 1.0f)
        return -c / 2.0f * (std::sqrt(1.0f - t * t) - 1.0f) + b;
    t -= 2.0f;
    return c / 2.0f * (std::sqrt(1.0f - t * t) + 1.0f) + b;
}

float PennerEasing::ElasticEaseIn(float t, float b, float c, float d)
{
    t /= d;
    if (t == 1.0f)
        return b + c;
    // The sine's period is 0.3 of the duration. s, a quarter period, shifts the phase so that the
    // wave stands at -1 at the end of the curve, where the negated term therefore reaches c.
    const float p = d * 0.3f;
    const float s = p / 4.0f;
    t -= 1.0f;
    return -(c * Pow2(10.0f * t) * std::sin((t * d - s) * (2.0f * kPi) / p)) + b;
}
float PennerEasing::ElasticEaseOut(float t, float b, float c, float d)
{
    t /= d;
    if (t == 1.0f)
        return b + c;
    const float p = d * 0.3f;
    const float s = p / 4.0f;
    return c * Pow2(-10.0f * t) * std::sin((t * d - s) * (2.0f * kPi) / p) + c + b;
}
float PennerEasing::ElasticEaseInOut(float t, float b, float c, float d)
{
    t /= d / 2.0f;
    if (t == 2.0f)
        return b + c;
    const float p = d * (0.3f * 1.5f);
    const float s = p / 4.0f;
    t -= 1.0f;
    if (t < 0.0f)
        return -0.5f * (c * Pow2(10.0f * t) * std::sin((t * d - s) * (2.0f * kPi) / p)) + b;
    return c * Pow2(-10.0f * t) * std::sin((t * d - s) * (2.0f * kPi) / p) * 0.5f + c + b;
}

float PennerEasing::BounceEaseOut(float t, float b, float c, float d)
{
    t /= d;
    // 7.5625 is 2.75 squared, so the first parabola reaches c at t = 1 / 2.75. The later arcs are
    // the same parabola moved to their low points, with floors of 0.75, 0.9375 and 0.984375. At t
    // = 2 / 2.75 the second gives 7.5625 * (0.5 / 2.75)^2 + 0.75 = 1, so neighbouring arcs meet at
    // c.
    if (t < 1.0f / 2.75f)
        return c * (7.5625f * t * t) + b;
    if (t < 2.0f / 2.75f)
    {
        t -= 1.5f / 2.75f;
        return c * (7.5625f * t * t + 0.75f) + b;
    }
    if (t < 2.5f / 2.75f)
    {
        t -= 2.25f / 2.75f;
        return c * (7.5625f * t * t + 0.9375f) + b;
    }
    t -= 2.625f / 2.75f;
    return c * (7.5625f * t * t + 0.984375f) + b;
}
float PennerEasing::BounceEaseIn(float t, float b, float c, float d)
{
    // Runs the Out form backwards in time and subtracts it from c; the inner call starts from 0
    // because b is added once afterwards.
    return c - BounceEaseOut(d - t, 0.0f, c, d) + b;
}
float PennerEasing::BounceEaseInOut(float t, float b, float c, float d)
{
    if (t < d / 2.0f)
        return BounceEaseIn(t * 2.0f, 0.0f, c, d) * 0.5f + b;
    return BounceEaseOut(t * 2.0f - d, 0.0f, c, d) * 0.5f + c * 0.5f + b;
}

float PennerEasing::BackEaseIn(float t, float b, float c, float d)
{
    t /= d;
    // The bracket is negative while t is below about 0.63, so for a positive c the curve first
    // dips under b: at half time with c = 10 the offset is 10 * 0.25 * (1.35079 - 1.70158), about
    // -0.88.
    return c * t * t * (kBackPlusOne * t - kBack) + b;
}
float PennerEasing::BackEaseOut(float t, float b, float c, float d)
{
    t = t / d - 1.0f;
    return c * (t * t * (kBackPlusOne * t + kBack) + 1.0f) + b;
}
float PennerEasing::BackEaseInOut(float t, float b, float c, float d)
{
    t /= d / 2.0f;
    if (t < 1.0f)
        return c / 2.0f * (t * t * (kBackInOutPlusOne * t - kBackInOut)) + b;
    t -= 2.0f;
    return c / 2.0f * (t * t * (kBackInOutPlusOne * t + kBackInOut) + 2.0f) + b;
}

#define ORRERY_EASING_OUT_IN(Family)                                                                                   \
    float PennerEasing::Family##EaseOutIn(float t, float b, float c, float d)                                          \
    {                                                                                                                  \
        return OutIn(&Family##EaseOut, &Family##EaseIn, t, b, c, d);                                                   \
    }
ORRERY_EASING_OUT_IN(Quad)
ORRERY_EASING_OUT_IN(Cubic)
ORRERY_EASING_OUT_IN(Quart)
ORRERY_EASING_OUT_IN(Quint)
ORRERY_EASING_OUT_IN(Sine)
ORRERY_EASING_OUT_IN(Expo)
ORRERY_EASING_OUT_IN(Circ)
ORRERY_EASING_OUT_IN(Elastic)
ORRERY_EASING_OUT_IN(Bounce)
ORRERY_EASING_OUT_IN(Back)
#undef ORRERY_EASING_OUT_IN

namespace
{
// One step a frame: eased values while time is left, then exactly 1, then the end.
corvid::IEnumerator* StepEase(EaseFunc* ease, float duration)
{
    const float start = OrreryEngine::Time::get_timeSinceLevelLoad();
    float elapsed = 0.0f;
    while (elapsed < duration)
    {
        // Tested at each step, not in Go: a null curve raises when the sequence is stepped, and
        // not at all if duration is 0 or less, since then just the final 1 is yielded.
        if (!ease)
            corvid::RaiseException("System", "NullReferenceException", "%s", "");
        co_yield ease->Call(elapsed, 0.0f, 1.0f, duration);
        // Elapsed time can jump past duration between frames, which is why the end value is
        // yielded after the loop. With duration 0.5 and frames 0.2 apart the curve is called at 0,
        // 0.2 and 0.4; at 0.6 the loop ends and 1 follows.
        elapsed = OrreryEngine::Time::get_timeSinceLevelLoad() - start;
    }
    co_yield 1.0f;
}
} // namespace

corvid::IEnumerator* EaseSequence::GetEnumerator()
{
    return StepEase(ease, duration);
}

corvid::IEnumerable* PennerEasing::Go(EaseFunc* ease, float duration)
{
    auto* sequence =
        static_cast<EaseSequence*>(corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<EaseSequence>::Get())));
    if (!sequence)
        return nullptr;
    sequence->ease = ease;
    sequence->duration = duration;
    return corvid::FromObject<corvid::IEnumerable>(sequence);
}

void RegisterPennerEasing(corvid::Image* image)
{
    using namespace corvid;
    CORVID_CLASS(image, EaseFunc, "", "EaseFunc").Parent<MulticastDelegate>().Sealed().Register();
#define ORRERY_EASING_METHODS(Family)                                                                                  \
    .Method<&PennerEasing::Family##EaseIn>(#Family "EaseIn")                                                           \
        .Method<&PennerEasing::Family##EaseOut>(#Family "EaseOut")                                                     \
        .Method<&PennerEasing::Family##EaseInOut>(#Family "EaseInOut")                                                 \
        .Method<&PennerEasing::Family##EaseOutIn>(#Family "EaseOutIn")
    // Abstract and sealed together make what script code sees as a static class. The returned
    // class is kept because EaseSequence is nested in it below, so this registration must come
    // first.
    const Class* easing = CORVID_CLASS(image, PennerEasing, "", "PennerEasing")
                              .Abstract()
                              .Sealed()
                              .Method<&PennerEasing::Linear>("Linear") ORRERY_EASING_METHODS(Quad)
                                  ORRERY_EASING_METHODS(Cubic) ORRERY_EASING_METHODS(Quart) ORRERY_EASING_METHODS(Quint)
                                      ORRERY_EASING_METHODS(Sine) ORRERY_EASING_METHODS(Expo)
                                          ORRERY_EASING_METHODS(Circ) ORRERY_EASING_METHODS(Elastic)
                                              ORRERY_EASING_METHODS(Bounce) ORRERY_EASING_METHODS(Back)
                              .Method<&PennerEasing::Go>("Go")
                              .Register();
#undef ORRERY_EASING_METHODS
    CORVID_CLASS(image, EaseSequence, "", "EaseSequence")
        .NestedIn(easing)
        .Sealed()
        .Implements(ClassOf<IEnumerable>::Get())
        .Field("ease", &EaseSequence::ease, kFieldPrivate)
        .Field("duration", &EaseSequence::duration, kFieldPrivate)
        .Method<&EaseSequence::GetEnumerator>("GetEnumerator", kMethodVirtual)
        .Register();
}
