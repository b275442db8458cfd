// The easing curves: their ends, the formulas at chosen points, the overshoots,
// and Go's per-frame sequence on the stand-in clock.
#include "Scripts/Game/Kit/PennerEasing.h"
#include "Scripts/Game/Kit/Tests/KitTestSupport.h"
#include "corvid/ManagedException.h"

#include <cmath>
#include <vector>

namespace
{
// The arguments are elapsed time, start value, total change and duration, so a curve gives b at t
// = 0 and b + c at t = d. The third argument is the change and not the end value: b = 2 and c = 5
// end at 7.
typedef float (*Curve)(float, float, float, float);
struct Named
{
    const char* name;
    Curve curve;
};

// Each use gives four rows of the table. The family name is turned into a string for the failure
// messages and pasted into the member names, so a family must have all four variants under exactly
// these suffixes or the table does not compile.
#define ORRERY_NAMED_FAMILY(Family)                                                                                    \
    {#Family "EaseIn", &PennerEasing::Family##EaseIn}, {#Family "EaseOut", &PennerEasing::Family##EaseOut},            \
        {#Family "EaseInOut", &PennerEasing::Family##EaseInOut},                                                       \
    {                                                                                                                  \
#Family "EaseOutIn", &PennerEasing::Family##EaseOutIn                                                          \
    }
const Named kCurves[] = {{"Linear", &PennerEasing::Linear}, ORRERY_NAMED_FAMILY(Quad),  ORRERY_NAMED_FAMILY(Cubic),
                         ORRERY_NAMED_FAMILY(Quart),        ORRERY_NAMED_FAMILY(Quint), ORRERY_NAMED_FAMILY(Sine),
                         ORRERY_NAMED_FAMILY(Expo),         ORRERY_NAMED_FAMILY(Circ),  ORRERY_NAMED_FAMILY(Elastic),
                         ORRERY_NAMED_FAMILY(Bounce),       ORRERY_NAMED_FAMILY(Back)};
#undef ORRERY_NAMED_FAMILY

class PennerEasingTests : public KitFixture
{
protected:
    // Looks the curve up by name with its four parameters, since Go takes a runtime delegate and
    // not a C++ function pointer. The target is null because the curves are static.
    static EaseFunc* Delegate(const char* name)
    {
        const corvid::Method* method = corvid_class_get_method_from_name(
            const_cast<corvid::Class*>(corvid::ClassOf<PennerEasing>::Get()), name, 4);
        return corvid::Delegate::Create<EaseFunc>(nullptr, method);
    }
    // Calls a parameterless method as managed code would, so the enumerator can be driven without
    // knowing its C++ class.
    static corvid::Object* Call(corvid::Object* target, const char* name)
    {
        CorvidMethod* method = corvid_class_get_method_from_name(const_cast<corvid::Class*>(target->klass), name, 0);
        CorvidException* exception = nullptr;
        // The method found by name is first resolved to the override for this object. A managed
        // exception comes back through the last argument and does not unwind by itself.
        corvid::Object* result =
            corvid_runtime_invoke(corvid_object_get_virtual_method(target, method), target, nullptr, &exception);
        // Raised again as a C++ exception, so that a test can catch it; otherwise a failed
        // MoveNext would go on to have its result unboxed.
        if (exception)
            corvid::Raise(exception);
        return result;
    }
    // Every value of one enumeration of the sequence, one frame of frameTime between steps.
    static std::vector<float> Enumerate(corvid::IEnumerable* sequence, float frameTime)
    {
        std::vector<float> values;
        corvid::Object* enumerator = Call(corvid::ToObject(sequence), "GetEnumerator");
        // The limit of 1000 values ends the loop if a sequence never finishes, so the size checks
        // fail and the test does not hang. MoveNext returns a boxed bool, read here as one byte.
        while (values.size() < 1000 && *static_cast<uint8_t*>(corvid::Unbox(Call(enumerator, "MoveNext"))))
        {
            values.push_back(*static_cast<float*>(corvid::Unbox(Call(enumerator, "get_Current"))));
            // The clock moves only after the value is stored, so the first value belongs to the
            // time at which the enumeration began.
            Frame(frameTime);
        }
        return values;
    }
};

TEST_F(PennerEasingTests, EveryCurveStartsAtTheStartValueAndEndsAtTheEndValue)
{
    // One linear curve and ten families of four. The count guards against a family dropped from
    // the table, which the loop below could not notice.
    EXPECT_EQ(sizeof(kCurves) / sizeof(kCurves[0]), 41u);
    for (const Named& named : kCurves)
        for (float c : {5.0f, -3.0f})
        {
            const float b = 2.0f, d = 1.5f;
            // The elastic curves start within about c / 1024 of b.
            const bool elastic = std::string(named.name).rfind("Elastic", 0) == 0;
            // The elastic allowance comes from the decay factor 2^-10 = 1/1024: for c = 5 it is
            // about 0.0049, against 0.000005 for the other curves. The end value gets the tight
            // limit for all of them.
            const float startTolerance = elastic ? std::fabs(c) / 1024.0f : std::fabs(c) * 1e-6f;
            EXPECT_NEAR(named.curve(0.0f, b, c, d), b, startTolerance) << named.name << " c=" << c;
            EXPECT_NEAR(named.curve(d, b, c, d), b + c, std::fabs(c) * 1e-6f) << named.name << " c=" << c;
        }
    // Exactly at the ends where the curve tests for them.
    EXPECT_EQ(PennerEasing::ExpoEaseIn(0.0f, 2.0f, 5.0f, 1.5f), 2.0f);
    EXPECT_EQ(PennerEasing::ExpoEaseOut(1.5f, 2.0f, 5.0f, 1.5f), 7.0f);
    EXPECT_EQ(PennerEasing::ExpoEaseInOut(0.0f, 2.0f, 5.0f, 1.5f), 2.0f);
    EXPECT_EQ(PennerEasing::ExpoEaseInOut(1.5f, 2.0f, 5.0f, 1.5f), 7.0f);
    EXPECT_EQ(PennerEasing::ElasticEaseIn(1.5f, 2.0f, 5.0f, 1.5f), 7.0f);
    EXPECT_EQ(PennerEasing::ElasticEaseOut(1.5f, 2.0f, 5.0f, 1.5f), 7.0f);
    EXPECT_EQ(PennerEasing::ElasticEaseInOut(1.5f, 2.0f, 5.0f, 1.5f), 7.0f);
}

// Expected values are worked out from the formulas. QuadEaseOut at a quarter of the time gives 10
// * 0.25 * (2 - 0.25) = 4.375. The four BounceEaseOut times, 0.2, 0.5, 0.85 and 0.95, fall one in
// each of its four parabolas; at 0.2 the first gives 7.5625 * 0.04 = 0.3025.
TEST_F(PennerEasingTests, CurvesFollowTheirFormulas)
{
    struct Case
    {
        Curve curve;
        float t, b, c, d;
        float expected;
    } cases[] = {
        {&PennerEasing::Linear, 1.0f, 2.0f, 4.0f, 4.0f, 3.0f},
        {&PennerEasing::QuadEaseOut, 0.25f, 0.0f, 10.0f, 1.0f, 4.375f},
        {&PennerEasing::QuadEaseInOut, 0.75f, 0.0f, 1.0f, 1.0f, 0.875f},
        {&PennerEasing::QuadEaseOutIn, 1.0f, 3.0f, 4.0f, 2.0f, 5.0f}, // t = d/2: the In half, b + c/2
        {&PennerEasing::QuadEaseOutIn, 0.5f, 0.0f, 1.0f, 2.0f, 0.375f},
        {&PennerEasing::CubicEaseInOut, 0.25f, 0.0f, 1.0f, 1.0f, 0.0625f},
        {&PennerEasing::CubicEaseOut, 0.5f, 0.0f, 1.0f, 1.0f, 0.875f},
        {&PennerEasing::QuartEaseOut, 0.5f, 0.0f, 1.0f, 1.0f, 0.9375f},
        {&PennerEasing::QuintEaseIn, 0.5f, 0.0f, 1.0f, 1.0f, 0.03125f},
        {&PennerEasing::SineEaseOut, 0.5f, 0.0f, 1.0f, 1.0f, 0.70710677f},
        {&PennerEasing::SineEaseInOut, 0.25f, 0.0f, 1.0f, 1.0f, 0.35355338f},
        {&PennerEasing::CircEaseOut, 0.5f, 0.0f, 1.0f, 1.0f, 0.8660254f},
        {&PennerEasing::ExpoEaseIn, 0.5f, 0.0f, 1.0f, 1.0f, 0.03125f},
        {&PennerEasing::ExpoEaseOut, 0.5f, 0.0f, 1.0f, 1.0f, 0.96875f},
        {&PennerEasing::BackEaseIn, 0.5f, 0.0f, 1.0f, 1.0f, -0.0876975f},
        {&PennerEasing::BounceEaseOut, 0.5f, 0.0f, 1.0f, 1.0f, 0.765625f},
        {&PennerEasing::BounceEaseOut, 0.2f, 0.0f, 1.0f, 1.0f, 0.3025f},
        {&PennerEasing::BounceEaseOut, 0.85f, 0.0f, 1.0f, 1.0f, 0.9451562f},
        {&PennerEasing::BounceEaseOut, 0.95f, 0.0f, 1.0f, 1.0f, 0.9845313f},
        {&PennerEasing::BounceEaseIn, 0.5f, 0.0f, 1.0f, 1.0f, 0.234375f},
        {&PennerEasing::BounceEaseInOut, 0.75f, 0.0f, 1.0f, 1.0f, 0.8828125f},
        {&PennerEasing::ElasticEaseOut, 0.1f, 0.0f, 1.0f, 1.0f, 1.25f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.curve(c.t, c.b, c.c, c.d), c.expected, 2e-6f) << c.t << " " << c.expected;
}

TEST_F(PennerEasingTests, ElasticAndBackOvershootTheirEnds)
{
    float elasticPeak = 0.0f, backOutPeak = 0.0f, backInLow = 0.0f;
    // The 101 samples include t = 0.1, where the elastic curve is already at 1.25, so the limit of
    // 1.2 does not depend on hitting the exact peak.
    for (int i = 0; i <= 100; ++i)
    {
        const float t = float(i) / 100.0f;
        elasticPeak = std::fmax(elasticPeak, PennerEasing::ElasticEaseOut(t, 0.0f, 1.0f, 1.0f));
        backOutPeak = std::fmax(backOutPeak, PennerEasing::BackEaseOut(t, 0.0f, 1.0f, 1.0f));
        backInLow = std::fmin(backInLow, PennerEasing::BackEaseIn(t, 0.0f, 1.0f, 1.0f));
    }
    EXPECT_GT(elasticPeak, 1.2f);
    EXPECT_GT(backOutPeak, 1.09f);
    EXPECT_LT(backInLow, -0.09f);
    // The dip begins at once and not just near the low point: at 0.1 the value is about -0.014.
    EXPECT_LT(PennerEasing::BackEaseIn(0.1f, 0.0f, 1.0f, 1.0f), 0.0f);
}

TEST_F(PennerEasingTests, GoStepsOncePerFrameThenGivesExactlyOne)
{
    corvid::IEnumerable* sequence = PennerEasing::Go(Delegate("Linear"), 1.0f);
    ASSERT_NE(sequence, nullptr);
    const std::vector<float> values = Enumerate(sequence, 0.1f);
    // About ten eased values at 10 frames a second, then exactly 1.
    ASSERT_GE(values.size(), 10u);
    // Repeated additions of 0.1 may land just below or above 1, so the number of eased values
    // before the closing 1 is not fixed exactly.
    ASSERT_LE(values.size(), 12u);
    EXPECT_EQ(values.front(), 0.0f);
    // Three frames of 0.1 have passed before the fourth value.
    EXPECT_NEAR(values[3], 0.3f, 1e-5f);
    EXPECT_EQ(values.back(), 1.0f);
    // The last pair is left out, because the closing 1 need not be greater than the eased value
    // before it.
    for (size_t i = 1; i + 1 < values.size(); ++i)
        EXPECT_GT(values[i], values[i - 1]) << i;
    // A new enumeration starts again from the current time.
    const std::vector<float> again = Enumerate(sequence, 0.25f);
    // Steps of 0.25 need at least 0, 0.25, 0.5 and 0.75 before the end. The first value is 0 again
    // although the clock has moved on since the first enumeration.
    ASSERT_GE(again.size(), 4u);
    EXPECT_EQ(again.front(), 0.0f);
    EXPECT_NEAR(again[1], 0.25f, 1e-5f);
    EXPECT_EQ(again.back(), 1.0f);

    // The curve shapes the values: quadratic ease-in lags the linear ones.
    const std::vector<float> eased = Enumerate(PennerEasing::Go(Delegate("QuadEaseIn"), 1.0f), 0.1f);
    ASSERT_GE(eased.size(), 4u);
    // Progress 0.3 squared is 0.09, where the linear curve gave 0.3.
    EXPECT_NEAR(eased[3], 0.09f, 1e-5f);
}

TEST_F(PennerEasingTests, GoWithoutDurationGivesOneOnceAndAMissingCurveRaises)
{
    EXPECT_EQ(Enumerate(PennerEasing::Go(Delegate("QuadEaseIn"), 0.0f), 0.1f), std::vector<float>{1.0f});
    // With no duration the curve is not needed, so even a null one gives the single 1.
    EXPECT_EQ(Enumerate(PennerEasing::Go(nullptr, 0.0f), 0.1f), std::vector<float>{1.0f});
    bool raised = false;
    // Both the creation and the stepping are inside the try, so the test holds whichever of them
    // raises.
    try
    {
        Enumerate(PennerEasing::Go(nullptr, 1.0f), 0.1f);
    }
    catch (const corvid::ManagedException& exception)
    {
        raised = std::string(exception.Get()->klass->name) == "NullReferenceException";
    }
    EXPECT_TRUE(raised);
}
} // namespace
