/*
 * Checks curve evaluation through the cached and the uncached path, along with wrapping, key
 * editing and slope helpers. Small curves with hand-computable values are built by Key and
 * MakeCurve, and the smoothstep pair supplies a closed-form reference. Several tests evaluate once
 * before changing the keys, so that a cache left stale by the edit would show up as the old value.
 */
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>

namespace animation_curve_tests
{
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

static_assert(std::is_trivially_copyable_v<KeyframeTpl<float>>, "keys are moved as bytes");

// The slopes are set after construction, since the constructor used here takes just time and
// value.
KeyframeTpl<float> Key(float time, float value, float inSlope, float outSlope)
{
    KeyframeTpl<float> key(time, value);
    key.inSlope = inSlope;
    key.outSlope = outSlope;
    return key;
}

// Goes through Assign, so the keys must already be in time order, and keys with a non-finite time
// or value would be dropped.
AnimationCurve MakeCurve(std::initializer_list<KeyframeTpl<float>> keys)
{
    AnimationCurve curve;
    curve.Assign(keys.begin(), keys.end());
    return curve;
}

// Smoothstep between (0, 0) and (1, 1): distinguishes t from 1 - t.
AnimationCurve SmoothStep()
{
    // With both slopes zero, 0.25 gives 0.15625 but 0.75 gives 0.84375, so a ping-pong folded the
    // wrong way is noticed.
    return MakeCurve({Key(0.0f, 0.0f, 0.0f, 0.0f), Key(1.0f, 1.0f, 0.0f, 0.0f)});
}

float SmoothStepAt(float s)
{
    // The Hermite polynomial 3s^2 - 2s^3 that remains when both end slopes are zero and the value
    // goes from 0 to 1.
    return s * s * (3.0f - 2.0f * s);
}

TEST(AnimationCurve, NewCurveDefaultsAndEmptyRange)
{
    AnimationCurve curve;
    EXPECT_EQ(0, curve.GetKeyCount());
    EXPECT_EQ(kInternalClamp, curve.GetPreInfinityInternal());
    EXPECT_EQ(kInternalClamp, curve.GetPostInfinityInternal());
    EXPECT_EQ(4, curve.GetRotationOrder());
    // The empty range is inverted, with its start above its end, so no time lies inside it.
    EXPECT_EQ(kInf, curve.GetRange().first);
    EXPECT_EQ(-kInf, curve.GetRange().second);
    EXPECT_EQ(0.0f, curve.Evaluate(0.5f));
    EXPECT_EQ(0.0f, curve.EvaluateClamp(0.5f));
    // Starts at a value other than the expected 0, so an evaluation that left the output alone
    // would fail.
    float value = 1.0f;
    curve.EvaluateWithoutCache(0.5f, value);
    EXPECT_EQ(0.0f, value);
    EXPECT_EQ(0.5f, curve.WrapTime(0.5f));
}

TEST(AnimationCurve, OneKeyIsConstantEverywhere)
{
    // The slopes of 1 must have no effect: with a single key there is no segment to apply them to,
    // even at an infinite time.
    AnimationCurve curve = MakeCurve({Key(2.0f, 7.0f, 1.0f, 1.0f)});
    for (float t : {-100.0f, 2.0f, 3.0f, kInf})
    {
        EXPECT_EQ(7.0f, curve.Evaluate(t));
        EXPECT_EQ(7.0f, curve.EvaluateClamp(t));
    }
}

TEST(AnimationCurve, LinearCurveInsideAndClampedOutside)
{
    // Slopes equal to the rise over the run turn the cubic into a straight line, so the value
    // equals the time.
    AnimationCurve curve = MakeCurve({Key(0.0f, 0.0f, 1.0f, 1.0f), Key(1.0f, 1.0f, 1.0f, 1.0f)});
    EXPECT_FLOAT_EQ(0.5f, curve.Evaluate(0.5f));
    EXPECT_FLOAT_EQ(1.0f, curve.Evaluate(5.0f));
    EXPECT_FLOAT_EQ(0.0f, curve.Evaluate(-5.0f));
    EXPECT_FLOAT_EQ(0.25f, curve.EvaluateClamp(0.25f));
    EXPECT_FLOAT_EQ(1.0f, curve.EvaluateClamp(5.0f));
    EXPECT_FLOAT_EQ(0.0f, curve.EvaluateClamp(-5.0f));
    // Clamping must return the end key's time itself, hence the exact comparison.
    EXPECT_EQ(0.0f, curve.WrapTime(-5.0f));
    EXPECT_EQ(1.0f, curve.WrapTime(5.0f));
}

// Every wrap mode before and after the keys, through the cached path (twice: the
// second call may hit the cache the first one filled) and the uncached one.
TEST(AnimationCurve, WrapModesFoldTimeIntoTheKeyRange)
{
    // One row sets both wrap modes, but its time lies outside [0, 1] on one side, so just one of
    // them takes effect.
    struct Case
    {
        int pre;
        int post;
        float time;
        float folded; // the time inside [0, 1] the result must equal
    };
    // Repeat shifts by whole lengths: 3.75 - 3 = 0.75 and -2.25 + 3 = 0.75. Ping-pong mirrors odd
    // passes: 1.25 becomes 2 - 1.25 = 0.75, while 2.25 is on an even pass and becomes 0.25. Before
    // the keys, -0.25 mirrors to 0.25 and -1.25 to 0.75.
    const Case cases[] = {
        {kInternalClamp, kInternalRepeat, 1.25f, 0.25f},       {kInternalClamp, kInternalRepeat, 3.75f, 0.75f},
        {kInternalClamp, kInternalRepeatAlias, 1.25f, 0.25f},  {kInternalClamp, kInternalPingPong, 1.25f, 0.75f},
        {kInternalClamp, kInternalPingPong, 2.25f, 0.25f},     {kInternalClamp, kInternalClamp, 7.0f, 1.0f},
        {kInternalRepeat, kInternalClamp, -0.75f, 0.25f},      {kInternalRepeat, kInternalClamp, -2.25f, 0.75f},
        {kInternalRepeatAlias, kInternalClamp, -0.75f, 0.25f}, {kInternalPingPong, kInternalClamp, -0.25f, 0.25f},
        {kInternalPingPong, kInternalClamp, -1.25f, 0.75f},    {kInternalClamp, kInternalClamp, -7.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        // A new curve for each row, so no cached segment carries over from the previous modes.
        AnimationCurve curve = SmoothStep();
        curve.SetPreInfinityInternal(c.pre);
        curve.SetPostInfinityInternal(c.post);
        const float expected = SmoothStepAt(c.folded);
        SCOPED_TRACE(testing::Message() << "pre " << c.pre << " post " << c.post << " t " << c.time);
        EXPECT_NEAR(expected, curve.Evaluate(c.time), 1e-5f);
        EXPECT_NEAR(expected, curve.Evaluate(c.time), 1e-5f);
        // Outside the curve's values of 0 to 1, so an output that was not written cannot pass.
        float uncached = -1.0f;
        curve.EvaluateWithoutCache(c.time, uncached);
        EXPECT_NEAR(expected, uncached, 1e-5f);
        EXPECT_NEAR(c.folded, curve.WrapTime(c.time), 1e-5f);
    }
}

TEST(AnimationCurve, ScriptWrapModeNumbering)
{
    // Indexed by the internal number. Numbers 2, 4 and 5 share the script value 8, so the script
    // value does not tell which internal mode was set.
    const int expected[] = {4, 2, 8, 0, 8, 8};
    for (int internal = 0; internal < 6; ++internal)
    {
        AnimationCurve curve;
        curve.SetPreInfinityInternal(internal);
        // On the last pass the two sides get different numbers, 5 and -1, and both must read back
        // as 8.
        curve.SetPostInfinityInternal(internal == 5 ? -1 : internal);
        EXPECT_EQ(expected[internal], curve.GetPreInfinity()) << internal;
        EXPECT_EQ(expected[internal], curve.GetPostInfinity()) << internal;
    }
}

// The cache's segment search steps forward, backward and jumps; whichever path it
// takes, the cached polynomial must agree with direct Hermite evaluation. (Exactly
// at the last key a repeating curve's cached path already gives the first key's
// value, the uncached one the last key's: that time is left out.)
TEST(AnimationCurve, CachedEvaluationMatchesUncachedInEveryDirection)
{
    // Segment lengths range from 0.05 to 1.5 and several keys have different in and out slopes, so
    // evaluating a neighbouring segment by mistake gives a clearly different value.
    AnimationCurve curve =
        MakeCurve({Key(0.0f, 0.0f, 0.0f, 2.0f), Key(0.3f, 1.0f, -1.0f, 0.5f), Key(0.35f, -2.0f, 3.0f, 3.0f),
                   Key(1.0f, 0.5f, 0.0f, -4.0f), Key(1.1f, 0.0f, 1.0f, 1.0f), Key(2.5f, 3.0f, 0.0f, 0.0f),
                   Key(4.0f, -1.0f, 2.0f, 2.0f)});
    curve.SetPreInfinityInternal(kInternalPingPong);
    curve.SetPostInfinityInternal(kInternalRepeat);

    // The uncached result is the reference; the cache argument is either null or one that the
    // caller keeps between calls.
    auto check = [&](float t, AnimationCurve::Cache* cache)
    {
        float expected;
        curve.EvaluateWithoutCache(t, expected);
        // Loose enough for the rounding of a time-shifted cache at large times.
        EXPECT_NEAR(expected, curve.Evaluate(t, cache), 1e-3f) << "t " << t;
    };
    // The key range is 4 long, so the sweep covers more than one pass on both sides: -5 folds to 3
    // by ping-pong and 9 to 1 by repeat.
    for (float t = -5.0f; t <= 9.0f; t += 0.01f)
        check(t, nullptr);
    // A different step from the forward sweep, so the times differ too.
    for (float t = 9.0f; t >= -5.0f; t -= 0.013f)
        check(t, nullptr);
    // Kept over the whole list, so each search starts from the segment that the previous jump left
    // behind.
    AnimationCurve::Cache own;
    const float jumps[] = {3.9f, 0.01f, 2.0f, 0.32f, 1.05f, 0.34f, 3.0f, -1.0f, 12.3f, 0.0f, 3.999f};
    for (float t : jumps)
        check(t, &own);
}

// A caller's cache filled on another curve must not index past this curve's keys.
TEST(AnimationCurve, ForeignCacheIndexIsOnlyAHint)
{
    AnimationCurve curve = SmoothStep();
    AnimationCurve::Cache cache;
    // Far past the two keys of this curve; used directly as an index it would read out of bounds.
    cache.index = 40;
    EXPECT_NEAR(SmoothStepAt(0.5f), curve.Evaluate(0.5f, &cache), 1e-6f);
    // The call above filled the cache for a segment that also covers 0.25. Without this reset the
    // stored polynomial could answer, and the negative index would go untested.
    cache.Invalidate();
    cache.index = -7;
    EXPECT_NEAR(SmoothStepAt(0.25f), curve.EvaluateClamp(0.25f, &cache), 1e-6f);
}

TEST(AnimationCurve, InfiniteSlopeHoldsTheValueUntilTheNextKey)
{
    // Both signs mean a step; the sign gives no direction.
    for (float slope : {kInf, -kInf})
    {
        AnimationCurve curve =
            MakeCurve({Key(0.0f, 2.0f, 0.0f, slope), Key(1.0f, 5.0f, 0.0f, 0.0f), Key(2.0f, 6.0f, 0.0f, 0.0f)});
        // Up to just before the next key the value must be exactly 2, not an interpolation towards
        // 5 and not NaN from infinity arithmetic.
        for (float t : {0.0f, 0.5f, 0.999f})
        {
            EXPECT_EQ(2.0f, curve.Evaluate(t)) << t;
            float uncached;
            curve.EvaluateWithoutCache(t, uncached);
            EXPECT_EQ(2.0f, uncached) << t;
        }
        // The step ends at the key itself, and the following segment, with finite slopes,
        // interpolates again: about 5.5 at time 1.5.
        EXPECT_FLOAT_EQ(5.0f, curve.Evaluate(1.0f));
        EXPECT_GT(curve.Evaluate(1.5f), 5.0f);
    }
}

TEST(AnimationCurve, KeysCloserThanTheMinimumSegmentStayFinite)
{
    AnimationCurve curve = MakeCurve({Key(0.0f, 0.0f, 1.0f, 1.0f), Key(1e-7f, 1.0f, 1.0f, 1.0f)});
    AnimationCurve::Cache cache;
    // Computing the segment directly exposes each coefficient, so a non-finite one is found
    // whatever time is evaluated.
    curve.CalculateCacheData(cache, 0, 1, 0.0f);
    for (float c : cache.coeff)
        EXPECT_TRUE(std::isfinite(c));
    EXPECT_TRUE(std::isfinite(curve.Evaluate(5e-8f)));

    // Equal key times (Assign does not refuse them): no division by zero either.
    AnimationCurve same = MakeCurve({Key(1.0f, 3.0f, 0.0f, 0.0f), Key(1.0f, 4.0f, 0.0f, 0.0f)});
    float value;
    same.EvaluateWithoutCache(1.0f, value);
    EXPECT_TRUE(std::isfinite(value));
    // One time before and one after the doubled key, in addition to the time on it.
    EXPECT_TRUE(std::isfinite(same.Evaluate(0.5f)));
    EXPECT_TRUE(std::isfinite(same.Evaluate(2.0f)));
}

TEST(AnimationCurve, AddKeyKeepsOrderRefusesEqualTimesAndInvalidatesTheCache)
{
    AnimationCurve curve;
    // AddKey returns the index at which the key ends up: the key at time 0 goes in front of the
    // one at time 1 and so also gets 0.
    EXPECT_EQ(0, curve.AddKey(Key(1.0f, 1.0f, 0.0f, 0.0f)));
    EXPECT_EQ(0, curve.AddKey(Key(0.0f, 0.0f, 0.0f, 0.0f)));
    EXPECT_EQ(2, curve.AddKey(Key(3.0f, 3.0f, 0.0f, 0.0f)));
    // Flat slopes between (1, 1) and (3, 3) give 1 + 2 * 0.5 = 2 at the middle.
    EXPECT_NEAR(SmoothStepAt(0.5f) * 2.0f + 1.0f, curve.Evaluate(2.0f), 1e-5f); // fills the cache for [1, 3)

    // A time already present returns -1 and leaves the old key and its value in place.
    EXPECT_EQ(-1, curve.AddKey(Key(1.0f, 42.0f, 0.0f, 0.0f)));
    ASSERT_EQ(3, curve.GetKeyCount());
    EXPECT_EQ(1.0f, curve.GetKey(1).value);

    // The new key splits the cached segment. A cache that survived the insertion would still
    // answer 2 instead of 10.
    EXPECT_EQ(2, curve.AddKey(Key(2.0f, 10.0f, 0.0f, 0.0f)));
    EXPECT_EQ(10.0f, curve.Evaluate(2.0f));
    const float times[] = {0.0f, 1.0f, 2.0f, 3.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(times[i], curve.GetKey(i).time);
}

TEST(AnimationCurve, RemoveKeysInvalidatesTheCache)
{
    AnimationCurve curve =
        MakeCurve({Key(0.0f, 0.0f, 0.0f, 0.0f), Key(1.0f, 1.0f, 0.0f, 0.0f), Key(2.0f, 0.0f, 0.0f, 0.0f)});
    EXPECT_NEAR(SmoothStepAt(0.5f), curve.Evaluate(0.5f), 1e-6f);
    // The range is half-open, so this removes the middle key. The two remaining keys are both 0
    // with flat slopes, so a stale cache would show as 0.5.
    curve.RemoveKeys(curve.begin() + 1, curve.begin() + 2);
    ASSERT_EQ(2, curve.GetKeyCount());
    EXPECT_EQ(0.0f, curve.Evaluate(0.5f));
}

TEST(AnimationCurve, AssignStripsKeysWithInvalidTimeOrValue)
{
    // Two of these six keys survive, the first and the fourth; the others have a NaN or infinite
    // time or value.
    const KeyframeTpl<float> keys[] = {Key(0.0f, 1.0f, 0.0f, 0.0f), Key(kNaN, 1.0f, 0.0f, 0.0f),
                                       Key(0.5f, kInf, 0.0f, 0.0f), Key(1.0f, 2.0f, kInf, 0.0f),
                                       Key(kInf, 1.0f, 0.0f, 0.0f), Key(2.0f, -kNaN, 0.0f, 0.0f)};
    AnimationCurve curve;
    curve.Assign(keys, keys + 6);
    ASSERT_EQ(2, curve.GetKeyCount());
    EXPECT_EQ(0.0f, curve.GetKey(0).time);
    EXPECT_EQ(1.0f, curve.GetKey(1).time); // an infinite slope is a step, not invalid
    // Its own keys, in part: the source must survive the replacement.
    curve.Assign(curve.GetKeys().begin() + 1, curve.GetKeys().end());
    ASSERT_EQ(1, curve.GetKeyCount());
    EXPECT_EQ(1.0f, curve.GetKey(0).time);
    // A null range is a valid empty one and clears the curve.
    curve.Assign(nullptr, nullptr);
    EXPECT_EQ(0, curve.GetKeyCount());
}

TEST(AnimationCurve, ScaleCurveTimeKeepsTheShape)
{
    AnimationCurve curve =
        MakeCurve({Key(0.0f, 0.0f, 1.0f, 2.0f), Key(1.0f, 1.0f, -1.0f, 0.5f), Key(2.0f, 0.5f, 0.0f, 0.0f)});
    AnimationCurve scaled = curve;
    // Times are multiplied by 4 and slopes divided by 4, so the last key moves from 2 to 8 and the
    // first out slope drops from 2 to 0.5. Without the slope change the segments would bulge.
    ScaleCurveTime(scaled, 4.0f);
    EXPECT_EQ(8.0f, scaled.GetKey(2).time);
    EXPECT_EQ(0.5f, scaled.GetKey(0).outSlope);
    for (float t = 0.0f; t <= 2.0f; t += 0.05f)
        EXPECT_NEAR(curve.Evaluate(t), scaled.Evaluate(4.0f * t), 1e-5f) << t;

    LogCapture log;
    // Each of these factors must be refused with one logged message and leave the curve as it was.
    for (float bad : {0.0f, -2.0f, kNaN, kInf})
        ScaleCurveTime(scaled, bad);
    EXPECT_EQ(4u, log.CountContaining("ScaleCurveTime"));
    EXPECT_EQ(8.0f, scaled.GetKey(2).time);
}

TEST(AnimationCurve, RecalculateSplineSlopeLinearMakesStraightSegments)
{
    AnimationCurve curve =
        MakeCurve({Key(0.0f, 0.0f, 9.0f, 9.0f), Key(2.0f, 4.0f, 9.0f, 9.0f), Key(3.0f, 1.0f, 9.0f, 9.0f)});
    // With s = 0.25 over a segment of length 2: 4 * 0.15625 + 18 * 0.140625 - 18 * 0.046875 =
    // 2.3125.
    EXPECT_NEAR(2.3125f, curve.Evaluate(0.5f), 1e-5f); // fills the cache with the old slopes
    RecalculateSplineSlopeLinear(curve);
    // The slopes become the segments' gradients: (4 - 0) / 2 = 2 and (1 - 4) / 1 = -3.
    EXPECT_EQ(2.0f, curve.GetKey(0).outSlope);
    EXPECT_EQ(2.0f, curve.GetKey(1).inSlope);
    EXPECT_EQ(-3.0f, curve.GetKey(1).outSlope);
    EXPECT_EQ(-3.0f, curve.GetKey(2).inSlope);
    EXPECT_EQ(9.0f, curve.GetKey(0).inSlope); // outer slopes untouched
    EXPECT_NEAR(1.0f, curve.Evaluate(0.5f), 1e-5f);
    EXPECT_NEAR(2.5f, curve.Evaluate(2.5f), 1e-5f);

    LogCapture log;
    // Three keys make segments 0 and 1, so index 2 has no following key and is refused, as is -1.
    RecalculateSplineSlopeLinear(curve, 2);
    RecalculateSplineSlopeLinear(curve, -1);
    EXPECT_EQ(2u, log.CountContaining("RecalculateSplineSlopeLinear"));
}

TEST(AnimationCurve, Vector3ComponentsStepIndependently)
{
    AnimationCurveVec3 curve;
    KeyframeTpl<Vector3f> a(0.0f, Vector3f(0.0f, 0.0f, 0.0f));
    KeyframeTpl<Vector3f> b(1.0f, Vector3f(1.0f, 2.0f, 3.0f));
    // Just y steps: it holds 0, while x and z still reach the middle of their ranges, 0.5 and 1.5.
    a.outSlope = Vector3f(0.0f, kInf, 0.0f);
    curve.AddKey(a);
    curve.AddKey(b);
    const Vector3f v = curve.Evaluate(0.5f);
    EXPECT_NEAR(0.5f, v.x, 1e-6f);
    EXPECT_EQ(0.0f, v.y);
    EXPECT_NEAR(1.5f, v.z, 1e-6f);
    Vector3f uncached;
    curve.EvaluateWithoutCache(0.5f, uncached);
    EXPECT_TRUE(CompareApproximately(v, uncached, 1e-6f));
}

TEST(AnimationCurve, QuaternionStepsAllComponentsTogether)
{
    AnimationCurveQuat curve;
    KeyframeTpl<Quaternionf> a(0.0f, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    KeyframeTpl<Quaternionf> b(1.0f, Quaternionf(1.0f, 0.0f, 0.0f, 0.0f));
    // One infinite component, here in the right key's in slope, is enough to hold the whole left
    // rotation. Stepping a single component would mix parts of two rotations.
    b.inSlope = Quaternionf(0.0f, 0.0f, kInf, 0.0f);
    curve.AddKey(a);
    curve.AddKey(b);
    EXPECT_EQ(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), curve.Evaluate(0.5f));
    EXPECT_EQ(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), curve.EvaluateClamp(0.5f));
    // Past the last key there is no segment left to step in, so the last rotation is returned.
    EXPECT_EQ(Quaternionf(1.0f, 0.0f, 0.0f, 0.0f), curve.EvaluateClamp(3.0f));
    // Keys read from a file start cleared, not as the identity rotation.
    EXPECT_EQ(Quaternionf(0.0f, 0.0f, 0.0f, 0.0f), KeyframeTpl<Quaternionf>().value);
}
} // namespace animation_curve_tests
