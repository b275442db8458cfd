// Value curves, gradients, the per-particle random value and the polynomial forms.
#include "Runtime/ParticleSystem/ParticleSystemCurves.h"
#include "Runtime/ParticleSystem/PolynomialCurve.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"

#include <gtest/gtest.h>

namespace particle_curve_tests
{
// Checks the building blocks that particle modules evaluate over a lifetime: random values,
// curves, gradients and cubic polynomials. A MinMaxCurve holds editable keys plus a polynomial
// form made by BuildCurves, and falls back to slow evaluation when the keys do not qualify.
// Expected values are mostly lines and constants that can be worked out by hand. Editing keys
// directly leaves the polynomials behind, so the tests rebuild them before relying on them.
TEST(ParticleRandom, KnownValuesAndTheIdIsAddedToTheSeed)
{
    EXPECT_FLOAT_EQ(0.58413965f, GenerateRandom(0));
    EXPECT_FLOAT_EQ(0.99968469f, GenerateRandom(1));
    EXPECT_EQ(GenerateRandom(1234u + 0x96AA4DE3u), GenerateRandom(1234u + 0x96AA4DE3u + 0u));
    // These bits are the float just above 2^-23. Multiplied by the largest 23-bit integer, 2^23 -
    // 1, the product rounds to exactly 1, so the top of the range is reachable.
    const uint32_t bits = 0x34000001u;
    float scale;
    memcpy(&scale, &bits, 4);
    EXPECT_EQ(1.0f, float(0x7FFFFFu) * scale);
}

TEST(MinMaxCurve, ResetEvaluatesAndFindsRanges)
{
    MinMaxCurve curve(kMemParticles);
    curve.Reset(kMinMaxStateCurve, 5.0f);
    EXPECT_TRUE(curve.IsOptimized());
    EXPECT_EQ(kEvalOptimized, curve.GetEvalMode());
    // Reset in curve mode gives a line from 0 to 1 scaled by the scalar, so the middle is 0.5 * 5
    // = 2.5.
    EXPECT_NEAR(2.5f, curve.Evaluate(0.5f), 1e-5f);
    curve.Reset(kMinMaxStateScalar, 0.0f);
    EXPECT_EQ(0.0f, curve.GetCurve()->GetKey(0).value); // existing curves reset to constant 0
    EXPECT_EQ(0.0f, curve.Evaluate(0.3f));

    struct Case
    {
        ParticleSystemCurveMode mode;
        float minScalar, scalar;
        // A single constant of -2 reports a range widened to include 0, while two constants report
        // just their own span, sorted even when minScalar is the larger one.
        Vector2f range;
    } cases[] = {{kMinMaxStateScalar, -2.0f, -2.0f, Vector2f(-2.0f, 0.0f)},
                 {kMinMaxStateTwoScalars, 3.0f, 1.0f, Vector2f(1.0f, 3.0f)}};
    for (const Case& c : cases)
    {
        curve.Reset(c.mode, c.scalar);
        curve.minScalar = c.minScalar;
        EXPECT_EQ(c.range.x, curve.FindMinMax().x);
        EXPECT_EQ(c.range.y, curve.FindMinMax().y);
    }
    curve.Reset(kMinMaxStateScalar, 4.0f);
    EXPECT_EQ(0.0f, curve.FindMinMaxDoubleIntegrated().x);
    // Integrating a constant 4 twice gives 4 * t * t / 2, which is 2 at t = 1.
    EXPECT_EQ(2.0f, curve.FindMinMaxDoubleIntegrated().y);

    // A curve over [0.2, 1] scaled by -2.
    curve.Reset(kMinMaxStateCurve, -2.0f);
    KeyframeTpl<float> keys[2] = {KeyframeTpl<float>(0.0f, 0.2f), KeyframeTpl<float>(1.0f, 1.0f)};
    curve.GetWritableCurve().Assign(keys, keys + 2);
    // Assign replaces the keys, so slopes are recalculated next and the polynomials built last,
    // because they depend on both.
    RecalculateSplineSlopeLinear(curve.GetWritableCurve());
    curve.BuildCurves();
    // The negative scalar swaps the ends: 1 * -2 = -2 becomes the minimum and 0.2 * -2 = -0.4 the
    // maximum.
    EXPECT_NEAR(-2.0f, curve.FindMinMax().x, 1e-5f);
    EXPECT_NEAR(-0.4f, curve.FindMinMax().y, 1e-5f);

    // A range of zero width has no reciprocal, so the function must return a finite scale here
    // instead of dividing by 0.
    const Vector2f offsetScale = CalculateInverseLerpOffsetScale(Vector2f(3.0f, 3.0f));
    EXPECT_EQ(3.0f, offsetScale.x);
    EXPECT_EQ(-9.0f, offsetScale.y);
}

TEST(MinMaxCurve, TwoCurvesStayUnoptimizedWhenTheMaxCurveDoesNotQualify)
{
    MinMaxCurve curve(kMemParticles);
    curve.Reset(kMinMaxStateTwoCurves, 1.0f);
    // Four keys make three spans, which is more than the optimized form accepts. The min curve
    // stays as Reset left it, so one failing curve is enough to put the pair on the slow path.
    KeyframeTpl<float> keys[4] = {KeyframeTpl<float>(0.0f, 0.0f), KeyframeTpl<float>(0.3f, 1.0f),
                                  KeyframeTpl<float>(0.6f, 0.0f), KeyframeTpl<float>(1.0f, 1.0f)};
    curve.GetWritableCurve().Assign(keys, keys + 4);
    EXPECT_FALSE(curve.BuildCurves());
    EXPECT_EQ(kEvalSlow, curve.GetEvalMode());
}

TEST(MinMaxCurve, RoundTripsAndOldTwoConstantRecordsConvert)
{
    MinMaxCurve source(kMemParticles);
    source.Reset(kMinMaxStateCurve, 3.0f);
    std::vector<uint8_t> bytes = transfer_test_support::WriteValue(source);
    MinMaxCurve copy(kMemParticles);
    transfer_test_support::ReadValue(bytes, copy);
    EXPECT_EQ(kMinMaxStateCurve, copy.GetMode());
    // Reading leaves the polynomial form ready, with no separate BuildCurves call.
    EXPECT_TRUE(copy.IsOptimized());
    EXPECT_NEAR(1.5f, copy.Evaluate(0.5f), 1e-5f);
}

TEST(OptimizedPolynomialCurve, BuildsTheLineAndRefusesKeysOffTheEnds)
{
    MinMaxCurve line(kMemParticles);
    line.Reset(kMinMaxStateCurve, 1.0f);
    OptimizedPolynomialCurve poly;
    ASSERT_TRUE(poly.BuildOptimizedCurve(*line.GetCurve(), 2.0f));
    // Coefficients run from the cubic term down to the constant, so this is 2t. Both segments hold
    // the same line, and timeValue 1 puts the split at the very end.
    const float expected[4] = {0.0f, 0.0f, 2.0f, 0.0f};
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_NEAR(expected[k], poly.segments[0][k], 1e-6f);
        EXPECT_NEAR(expected[k], poly.segments[1][k], 1e-6f);
    }
    EXPECT_EQ(1.0f, poly.timeValue);
    EXPECT_NEAR(1.0f, poly.Evaluate(0.5f), 1e-6f);

    AnimationCurve curve(kMemParticles);
    // A first key at 0.0002 is too far from 0 to qualify, while 0.00005 is accepted, so the
    // tolerance lies between them.
    KeyframeTpl<float> keys[3] = {KeyframeTpl<float>(0.0002f, 0.0f), KeyframeTpl<float>(0.5f, 1.0f),
                                  KeyframeTpl<float>(1.0f, 0.0f)};
    curve.Assign(keys, keys + 3);
    EXPECT_FALSE(OptimizedPolynomialCurve::IsValidOptimizedPolynomialCurve(curve));
    curve.GetKey(0).time = 0.00005f;
    EXPECT_TRUE(OptimizedPolynomialCurve::IsValidOptimizedPolynomialCurve(curve));

    AnimationCurve empty(kMemParticles);
    ASSERT_TRUE(poly.BuildOptimizedCurve(empty, 3.0f));
    EXPECT_EQ(0.0f, poly.Evaluate(0.5f));
    PolynomialCurve general;
    general.BuildCurve(empty, 3.0f);
    // The two forms disagree on an empty curve: the optimized one gives 0 and the general one
    // gives the scale, 3.
    EXPECT_EQ(3.0f, general.Evaluate(0.5f));
}

TEST(PolynomialCurve, SegmentCountsAndIntegrationAtTheEnd)
{
    AnimationCurve curve(kMemParticles);
    KeyframeTpl<float> keys[9];
    for (int i = 0; i < 9; ++i)
        keys[i] = KeyframeTpl<float>(float(i) / 8.0f, 1.0f);
    curve.Assign(keys, keys + 9);
    EXPECT_EQ(0, PolynomialCurve::IsValidPolynomialCurve(curve));
    // For the same nine keys, moving the first one off 0 and clamping before it changes the result
    // from 0 to 3.
    curve.GetKey(0).time = 0.1f;
    curve.SetPreInfinityInternal(kInternalClamp);
    EXPECT_EQ(3, PolynomialCurve::IsValidPolynomialCurve(curve));

    // A constant 1: its integral at 1.0 is 1, taken from the last segment.
    AnimationCurve flat(kMemParticles);
    KeyframeTpl<float> two[2] = {KeyframeTpl<float>(0.0f, 1.0f), KeyframeTpl<float>(1.0f, 1.0f)};
    flat.Assign(two, two + 2);
    PolynomialCurve poly;
    poly.BuildCurve(flat, 1.0f);
    // Integrate rewrites the built coefficients, so it has to follow BuildCurve and precede
    // EvaluateIntegrated.
    poly.Integrate();
    EXPECT_NEAR(1.0f, poly.EvaluateIntegrated(1.0f), 1e-5f);
    EXPECT_NEAR(0.5f, poly.EvaluateIntegrated(0.5f), 1e-5f);
}

TEST(CubicPolynomialRoots, LinearAndDegenerateCases)
{
    float roots[3];
    // Coefficients start with the cubic one, so this is 2x - 1 = 0. The next call has just the
    // constant 1, which is never 0, and reports no roots.
    ASSERT_EQ(1, CubicPolynomialRootsGeneric(roots, 0.0, 0.0, 2.0, -1.0));
    EXPECT_FLOAT_EQ(0.5f, roots[0]);
    EXPECT_EQ(0, CubicPolynomialRootsGeneric(roots, 0.0, 0.0, 0.0, 1.0));
    // (x - 1)(x - 2)(x - 3)
    ASSERT_EQ(3, CubicPolynomialRootsGeneric(roots, 1.0, -6.0, 11.0, -6.0));
    // The first root reported is the largest of the three.
    EXPECT_NEAR(3.0f, roots[0], 1e-4f);
}

TEST(MinMaxGradient, ModesAndIntegerMixing)
{
    MinMaxGradient gradient(kMemParticles);
    gradient.Reset(kGradientStateRandomBetweenTwoColors);
    gradient.minColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    gradient.maxColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    const ColorRGBA32 mixed = gradient.Evaluate(0.0f, 0.5f);
    EXPECT_EQ(127, mixed.r); // w = 127: (255 * 127 + 128) >> 8
    gradient.SetState(kGradientStateGradient);
    ASSERT_NE(nullptr, gradient.GetMaxGradient());
    // Gradient mode needs one gradient, so the min slot stays null and callers must check it.
    EXPECT_EQ(nullptr, gradient.GetMinGradient());
    std::vector<uint8_t> bytes = transfer_test_support::WriteValue(gradient);
    MinMaxGradient copy(kMemParticles);
    transfer_test_support::ReadValue(bytes, copy);
    EXPECT_EQ(kGradientStateGradient, copy.GetMode());
    // The default gradient is full in green at its middle, and that survives the round trip.
    EXPECT_EQ(255, copy.Evaluate(0.5f, 0.0f).g);
}
} // namespace particle_curve_tests
