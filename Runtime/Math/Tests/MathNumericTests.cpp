/*
 * Pins the results of the numeric helpers in the math runtime: half-float conversion, Perlin
 * noise, second-order spherical harmonics, colour parsing and colour temperature, and the xorshift
 * generators. Most checks compare with literal values or with a second way to reach the same
 * answer. ReferenceHalf recomputes a half in double precision, and ShadeSH evaluates the packed
 * constants for a normal. The tests build their own inputs and can run in any order; the only
 * static state one of them rewrites is the half-float exponent table, which it fills with the same
 * entries again.
 */
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Math/Half.h"
#include "Runtime/Math/PerlinNoise.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <limits>

namespace math_numeric_tests
{
// ---- Half floats ----

// Independent reference: exact rounding in double, to nearest with ties away from zero.
uint16_t ReferenceHalf(float value)
{
    // The sign comes from the raw bits because a comparison with zero cannot tell -0.0f from 0.0f,
    // and the two have different halves.
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
    if (std::isnan(value))
        return static_cast<uint16_t>(sign | 0x7E00u); // payload checked separately
    // A double holds every float exactly, and the scaling below is by powers of two, so the only
    // rounding is the explicit one.
    const double m = std::fabs(static_cast<double>(value));
    // The largest half is 65504 and the step there is 32, so 65520 is the midpoint to 65536 and
    // ties go away from zero. Infinite input leaves here too, before log2 sees it.
    if (m >= 65520.0)
        return static_cast<uint16_t>(sign | 0x7C00u);
    // log2(0) is minus infinity, which must not be cast to int, so zero takes the lowest exponent
    // directly.
    int exponent = m > 0.0 ? static_cast<int>(std::floor(std::log2(m))) : -14;
    // Below 2^-14 the half format stops scaling: denormals share the exponent -14 and so a fixed
    // step of 2^-24.
    exponent = std::max(exponent, -14);
    const double ulp = std::ldexp(1.0, exponent - 10);
    // q counts steps, with the implicit leading one included. For 1.0 the step is 2^-10, so q is
    // 1024 and the result is (15 << 10) | 0 = 0x3C00.
    double q = std::floor(m / ulp + 0.5);
    if (exponent == -14 && q < 1024.0)
        return static_cast<uint16_t>(sign | static_cast<uint16_t>(q)); // denormal (or zero)
    // Rounding can carry into the next power of two. A value just under 2 gives q = 2048, which
    // becomes 1024 with exponent 1, or 0x4000. The maximum exponent cannot overflow here, since
    // 65520 and above have already returned.
    if (q >= 2048.0)
    {
        q /= 2.0;
        ++exponent;
    }
    // Subtracting 1024 drops the implicit one. A denormal that rounds up to q = 1024 also ends
    // here and becomes 0x0400, the smallest normal.
    return static_cast<uint16_t>(sign | ((exponent + 15) << 10) | (static_cast<uint32_t>(q) - 1024));
}

// Checks the converter and the reference against the same literals, so the wide sweep further down
// rests on a reference that has been tested itself.
TEST(HalfFloat, ConversionTable)
{
    struct Case
    {
        float value;
        uint16_t half;
    };
    const float kInf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {1.0f, 0x3C00},
        {-2.0f, 0xC000},
        {0.0f, 0x0000},
        {-0.0f, 0x8000},
        {65504.0f, 0x7BFF},   // largest half
        {65519.996f, 0x7BFF}, // just below the rounding edge
        {65520.0f, 0x7C00},   // rounds up into infinity
        {-1e10f, 0xFC00},
        {kInf, 0x7C00},
        {-kInf, 0xFC00},
        {std::ldexp(1.0f, -14), 0x0400}, // smallest normal
        {std::ldexp(1.0f, -15), 0x0200}, // denormal
        {std::ldexp(1.0f, -24), 0x0001}, // smallest denormal
        {std::ldexp(1.0f, -25), 0x0001}, // tie between 0 and the smallest: away from zero
        {std::nextafter(std::ldexp(1.0f, -25), 0.0f), 0x0000},
        {std::ldexp(1.0f, -26), 0x0000},
        {-std::ldexp(1.0f, -26), 0x8000},
        {1.0f + std::ldexp(1.0f, -11), 0x3C01}, // tie: away from zero, not to even
        {1.0f + std::ldexp(1.0f, -10) + std::ldexp(1.0f, -11), 0x3C02},
        {std::ldexp(1023.5f, -24), 0x0400}, // denormal rounding up into the normals
        {0.333333343f, 0x3555},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.half, FloatToHalfConverter::Convert(c.value)) << std::hexfloat << c.value;
        EXPECT_EQ(c.half, ReferenceHalf(c.value)) << "reference " << std::hexfloat << c.value;
    }
}

TEST(HalfFloat, NotANumberStaysNotANumber)
{
    // Payloads whose top ten mantissa bits are zero would read as infinity without
    // the forced bit.
    const uint32_t patterns[] = {0x7FC00000u, 0x7F800001u, 0xFF800100u, 0x7FFFFFFFu};
    for (uint32_t bits : patterns)
    {
        const uint16_t h = FloatToHalfConverter::Convert(std::bit_cast<float>(bits));
        // All five exponent bits set together with a non-zero mantissa is what separates a NaN
        // from infinity, so both halves of the test are needed.
        EXPECT_EQ(0x7C00, h & 0x7C00) << std::hex << bits;
        EXPECT_NE(0, h & 0x03FF) << std::hex << bits;
        EXPECT_EQ((bits >> 16) & 0x8000u, h & 0x8000u) << std::hex << bits;
    }
}

// Thirteen mantissa bits are dropped for a normal result, so 0x001000 is an exact tie, 0x000FFF
// lies just below it and 0x001001 just above. 0x7FF000 is a tie that carries into the exponent.
TEST(HalfFloat, MatchesTheReferenceAcrossEveryExponent)
{
    // Every exponent, with mantissas that hit the rounding bit and the bits below it.
    const uint32_t mantissas[] = {0x000000, 0x000001, 0x000FFF, 0x001000, 0x001001, 0x002000, 0x003000,
                                  0x1FF000, 0x3FFFFF, 0x400000, 0x7FDFFF, 0x7FE000, 0x7FF000, 0x7FFFFF};
    // Exponent 255 is left out because it holds infinities and NaNs, which the tests above cover;
    // the reference does not reproduce NaN payloads.
    for (uint32_t e = 0; e < 255; ++e)
        for (uint32_t m : mantissas)
            for (uint32_t s : {0u, 1u})
            {
                const float value = std::bit_cast<float>((s << 31) | (e << 23) | m);
                ASSERT_EQ(ReferenceHalf(value), FloatToHalfConverter::Convert(value)) << std::hexfloat << value;
            }
    // The array overload takes a source, a destination and an element count. The values differ in
    // sign and exponent, so a swapped or skipped element shows up.
    float source[3] = {1.0f, -0.5f, 65504.0f};
    uint16_t destination[3] = {};
    FloatToHalfConverter::Convert(source, destination, 3);
    EXPECT_EQ(0x3C00, destination[0]);
    EXPECT_EQ(0xB800, destination[1]);
    EXPECT_EQ(0x7BFF, destination[2]);
}

// Compares the table before the initialise call below, so the entries are seen as conversions use
// them without that call. The conversion afterwards shows that filling the table again leaves it
// usable.
TEST(HalfFloat, TableIsTheStartUpTable)
{
    for (int e = 0; e < 256; ++e)
        EXPECT_EQ(FloatToHalfConverter::MakeTableEntry(e), FloatToHalfConverter::m_ExponentTable[e]) << e;
    FloatToHalfConverter::InitializePrecomputeTables();
    EXPECT_EQ(0x3C00, FloatToHalfConverter::Convert(1.0f));
}

// ---- Perlin noise ----

TEST(PerlinNoise, PermutationIsTheReferenceTableTwice)
{
    const int32_t* p = PerlinNoise::kPermutation;
    EXPECT_EQ(151, p[0]);
    EXPECT_EQ(160, p[1]);
    EXPECT_EQ(15, p[5]);
    // 256 values in the range 0 to 255 with no repeat must contain each value once, which makes
    // the first half a permutation.
    bool seen[256] = {};
    for (int i = 0; i < 256; ++i)
    {
        // Must be an assertion that stops the test, because the value indexes seen on the next
        // lines.
        ASSERT_TRUE(p[i] >= 0 && p[i] < 256);
        EXPECT_FALSE(seen[p[i]]) << p[i];
        seen[p[i]] = true;
        // With the first half repeated, the sum of a table value and a coordinate below 256, at
        // most 510, can index the table without another wrap.
        EXPECT_EQ(p[i], p[i + 256]);
    }
}

TEST(PerlinNoise, MirroredZeroAtIntegersAndBounded)
{
    // The x range passes 256 on both sides, so the lattice wrap is crossed as well. Equality is
    // exact because mirrored input must give the same result, not just a close one.
    for (float x = -300.0f; x < 300.0f; x += 7.3f)
        for (float y = -20.0f; y < 20.0f; y += 0.77f)
        {
            const float n = PerlinNoise::Noise(x, y);
            EXPECT_EQ(n, PerlinNoise::Noise(-x, -y));
            EXPECT_EQ(n, PerlinNoise::Noise(-x, y));
            EXPECT_LE(std::fabs(n), 1.0f);
        }
    // Gradient noise vanishes on lattice points, where the offset to the corner is zero. Steps of
    // 13 reach 260, past the wrap at 256.
    for (int x = 0; x < 300; x += 13)
        for (int y = -5; y < 5; ++y)
            EXPECT_EQ(0.0f, PerlinNoise::Noise(static_cast<float>(x), static_cast<float>(y)));
    // Not constant between the integers, and periodic over 256.
    EXPECT_NE(PerlinNoise::Noise(0.3f, 0.6f), PerlinNoise::Noise(0.6f, 0.3f));
    // 259.25 is 3.25 + 256. Both fractions are exactly representable, and the tolerance leaves
    // room for float arithmetic.
    EXPECT_NEAR(PerlinNoise::Noise(3.25f, 1.5f), PerlinNoise::Noise(259.25f, 1.5f), 1e-4f);
}

TEST(PerlinNoise, HugeAndInvalidCoordinatesGiveZero)
{
    EXPECT_EQ(0.0f, PerlinNoise::Noise(std::numeric_limits<float>::quiet_NaN(), 0.5f));
    EXPECT_EQ(0.0f, PerlinNoise::Noise(0.5f, std::numeric_limits<float>::infinity()));
    EXPECT_EQ(0.0f, PerlinNoise::Noise(3e30f, -1e20f)); // integers at that size
    // 8388607.5 is 2^23 - 0.5, the largest float that still has a fraction; above it every float
    // is an integer.
    EXPECT_TRUE(std::isfinite(PerlinNoise::Noise(8388607.5f, 2.5f)));
}

// ---- Spherical harmonics ----

// The irradiance the shader constants reconstruct for a normal.
ColorRGBAf ShadeSH(const Vector4f (&c)[7], const Vector3f& n)
{
    // Constants 0 to 2 hold the linear and constant terms of red, green and blue, 3 to 5 four of
    // their quadratic terms, and 6 the x*x - y*y term of all three channels.
    const Vector4f n1(n.x, n.y, n.z, 1.0f);
    const Vector4f n2(n.x * n.y, n.y * n.z, n.z * n.z, n.z * n.x);
    const float x3 = n.x * n.x - n.y * n.y;
    return ColorRGBAf(Dot(c[0], n1) + Dot(c[3], n2) + c[6].x * x3, Dot(c[1], n1) + Dot(c[4], n2) + c[6].y * x3,
                      Dot(c[2], n1) + Dot(c[5], n2) + c[6].z * x3, 1.0f);
}

// A light of a given colour must return that colour on a surface that faces it. The directions
// cover axes, a negative one and a slanted one, so that the linear and quadratic terms all take
// part.
TEST(SphericalHarmonics, DirectionalLightReachesASurfaceFacingIt)
{
    const Vector3f directions[] = {
        {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, Normalize(Vector3f(1.0f, 2.0f, -3.0f))};
    for (const Vector3f& d : directions)
    {
        SphericalHarmonicsL2 sh;
        // Lights are added to the coefficients already there, so they have to start from zero.
        sh.SetZero();
        sh.AddDirectionalLight(d, ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f));
        Vector4f constants[7];
        GetShaderConstantsFromNormalizedSH(sh, constants);
        const ColorRGBAf facing = ShadeSH(constants, d);
        EXPECT_NEAR(1.0f, facing.r, 1e-4f) << d.x << " " << d.y << " " << d.z;
        EXPECT_NEAR(0.5f, facing.g, 1e-4f);
        EXPECT_NEAR(0.0f, facing.b, 1e-6f);
        // Three bands can only approximate the dark side, so the test sets an upper bound and does
        // not ask for exact zero.
        EXPECT_LT(ShadeSH(constants, -d).r, 0.1f);
    }
}

TEST(SphericalHarmonics, AmbientWeightedSumsAndConstantLayout)
{
    SphericalHarmonicsL2 a;
    a.SetZero();
    a.AddAmbientLight(ColorRGBAf(0.25f, 0.5f, 0.75f, 9.0f));
    // Each channel owns nine consecutive coefficients, so the constant terms sit at 0, 9 and 18.
    // The alpha of 9 shows up in none of the values checked.
    EXPECT_EQ(0.25f, a.sh[0]);
    EXPECT_EQ(0.5f, a.sh[9]);
    EXPECT_EQ(0.75f, a.sh[18]);
    EXPECT_EQ(0.0f, a.sh[1]);

    SphericalHarmonicsL2 b;
    // Numbering the coefficients from 1 makes each source recognisable in the packed constants
    // below.
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        b.sh[i] = static_cast<float>(i + 1);
    SphericalHarmonicsL2 sum = a;
    sum += b;
    a.AddWeighted(b, 1.0f);
    EXPECT_TRUE(sum == a);
    a.AddWeighted(b, -0.5f);
    // The first coefficient goes 0.25 + 1 - 0.5 * 1 = 0.75. Channel 2, coefficient 8 is index 26,
    // where only b contributes: 27 - 13.5 = 13.5.
    EXPECT_EQ(0.25f + 0.5f, a.sh[0]);
    EXPECT_EQ(13.5f, a.GetCoefficient(2, 8));

    Vector4f c[7];
    GetShaderConstantsFromNormalizedSH(b, c);
    // The z*z basis function has the form 3z*z - 1. Its -1 part is folded into the constant term,
    // here 1 - 7, and its factor 3 goes into the z slot of constant 3, where 7 becomes 21.
    EXPECT_EQ(Vector4f(4.0f, 2.0f, 3.0f, 1.0f - 7.0f), c[0]);
    EXPECT_EQ(Vector4f(13.0f, 11.0f, 12.0f, 10.0f - 16.0f), c[1]);
    EXPECT_EQ(Vector4f(5.0f, 6.0f, 21.0f, 8.0f), c[3]);
    EXPECT_EQ(Vector4f(23.0f, 24.0f, 75.0f, 26.0f), c[5]);
    EXPECT_EQ(Vector4f(9.0f, 18.0f, 27.0f, 1.0f), c[6]);
}

// ---- Colours ----

TEST(HtmlColor, AcceptedAndRefusedForms)
{
    struct Case
    {
        const char* text;
        bool ok;
        ColorRGBA32 color;
    };
    // Refused text must set the output to opaque white, not leave it as it was.
    const ColorRGBA32 white(255, 255, 255, 255);
    // Single hex digits are doubled, so the "a" in "#f00a" becomes 0xAA = 170. Names ignore case
    // but must match in full: "Grey" is known, while "gray" and "red " with its trailing space are
    // not.
    const Case cases[] = {
        {"#F00", true, ColorRGBA32(255, 0, 0, 255)},
        {"#f00a", true, ColorRGBA32(255, 0, 0, 170)},
        {"#FF000080", true, ColorRGBA32(255, 0, 0, 128)},
        {"#12aB9c", true, ColorRGBA32(0x12, 0xAB, 0x9C, 255)},
        {"#000000", true, ColorRGBA32(0, 0, 0, 255)},
        {"RED", true, ColorRGBA32(255, 0, 0, 255)},
        {"Grey", true, ColorRGBA32(128, 128, 128, 255)},
        {"lightBlue", true, ColorRGBA32(173, 216, 230, 255)},
        {"magenta", true, ColorRGBA32(255, 0, 255, 255)},
        {"gray", false, white},
        {"red ", false, white},
        {"", false, white},
        {"#", false, white},
        {"#F0", false, white},
        {"#F0000", false, white},     // five digits
        {"#FF00000", false, white},   // seven digits
        {"#FF0000800", false, white}, // longer than nine characters
        {"#GG0000", false, white},
        {"#FF 000", false, white},
        {"#-F0", false, white},
    };
    for (const Case& c : cases)
    {
        // A start value that no case expects, so an output that was never written fails the
        // comparison.
        ColorRGBA32 out(1, 2, 3, 4);
        EXPECT_EQ(c.ok, TryParseHtmlColor(c.text, out)) << c.text;
        EXPECT_EQ(c.color, out) << c.text;
    }
    ColorRGBA32 out(1, 2, 3, 4);
    // The cast picks the C string overload; a bare nullptr does not name a type to choose by.
    EXPECT_FALSE(TryParseHtmlColor(static_cast<const char*>(nullptr), out));
    EXPECT_EQ(white, out);
    EXPECT_TRUE(TryParseHtmlColor(core::string("navy"), out));
    EXPECT_EQ(ColorRGBA32(0, 0, 128, 255), out);
}

TEST(ColorTemperature, FormulasMeetAt6570Kelvin)
{
    // At the seam each channel may come from a different formula, so the three expected values
    // show which side is used.
    const ColorRGBAf at = CorrelatedColorTemperatureToRGB(6570.0f);
    EXPECT_EQ(1.0f, at.r);                // the high formula exceeds 1 there
    EXPECT_NEAR(0.9517204f, at.g, 1e-5f); // high-temperature green
    EXPECT_NEAR(0.9983157f, at.b, 1e-5f); // low-temperature blue
    EXPECT_EQ(1.0f, at.a);

    const ColorRGBAf low = CorrelatedColorTemperatureToRGB(1000.0f);
    EXPECT_EQ(1.0f, low.r);
    EXPECT_NEAR(0.0416116f, low.g, 1e-5f);
    EXPECT_NEAR(0.0033367f, low.b, 1e-5f);
    // Input is clamped to 1000 at the lower end, and negative values are no exception. The upper
    // limit is checked with 40000 below.
    EXPECT_EQ(low, CorrelatedColorTemperatureToRGB(500.0f));
    EXPECT_EQ(low, CorrelatedColorTemperatureToRGB(-3.0f));

    const ColorRGBAf high = CorrelatedColorTemperatureToRGB(10000.0f);
    EXPECT_NEAR(0.6028888f, high.r, 1e-5f);
    EXPECT_NEAR(0.7100564f, high.g, 1e-5f);
    EXPECT_EQ(1.0f, high.b);
    EXPECT_EQ(CorrelatedColorTemperatureToRGB(40000.0f), CorrelatedColorTemperatureToRGB(90000.0f));
    // The sweep runs past both clamps and checks that no channel leaves 0 to 1.
    for (float k = 0.0f; k < 45000.0f; k += 250.0f)
    {
        const ColorRGBAf c = CorrelatedColorTemperatureToRGB(k);
        EXPECT_TRUE(c.r >= 0.0f && c.r <= 1.0f && c.g >= 0.0f && c.g <= 1.0f && c.b >= 0.0f && c.b <= 1.0f) << k;
    }
}

// ---- Random numbers ----

TEST(Random, XorShiftSequencesOfKnownSeeds)
{
    // Each state word is the previous one times 0x6C078965 plus 1, so seed 0 still gives a
    // non-zero state: 0, 1, 0x6C078966, 0x714ACB3F.
    Rand zero(0);
    EXPECT_EQ(0u, zero.x);
    EXPECT_EQ(1u, zero.y);
    EXPECT_EQ(0x6C078966u, zero.z);
    EXPECT_EQ(0x714ACB3Fu, zero.w);
    // With x = 0 the first draw is w ^ (w >> 19) = 0x714ACB3F ^ 0xE29 = 0x714AC516.
    const uint32_t fromZero[] = {0x714AC516u, 0x714AC336u, 0x215638C0u, 0x06621CE6u};
    for (uint32_t expected : fromZero)
        EXPECT_EQ(expected, zero.Get());

    Rand seeded(12345);
    const uint32_t fromSeed[] = {0x294B1DECu, 0xDAF324CCu, 0x2144297Fu, 0x52F52EA2u};
    for (uint32_t expected : fromSeed)
        EXPECT_EQ(expected, seeded.Get());
}

TEST(Random, UnitFloatAndRanges)
{
    // Only the low 23 bits count, divided by 0x7FFFFF. Both 0 and 1 can therefore occur, which is
    // why the float range below includes its upper end.
    EXPECT_EQ(0.0f, Rand::GetFloatFromInt(0xFF800000u));
    EXPECT_EQ(1.0f, Rand::GetFloatFromInt(0x007FFFFFu));

    Rand rand(7);
    for (int i = 0; i < 2000; ++i)
    {
        const float f = RangedRandom(rand, -2.0f, 3.0f);
        EXPECT_TRUE(f >= -2.0f && f <= 3.0f) << f;
        // The integer range excludes its second bound. With the bounds reversed it counts down
        // from the first one, so 4 can occur and -3 cannot.
        const int up = RangedRandom(rand, -3, 4);
        EXPECT_TRUE(up >= -3 && up < 4) << up;
        const int down = RangedRandom(rand, 4, -3);
        EXPECT_TRUE(down > -3 && down <= 4) << down;
    }

    // A copy of the state, to show that an empty range returns its bound without advancing the
    // generator. Callers that rely on a repeatable sequence depend on this.
    const Rand before = rand;
    EXPECT_EQ(5, RangedRandom(rand, 5, 5));
    EXPECT_EQ(before.w, rand.w); // no draw
    EXPECT_EQ(0, RangedRandom(rand, 0, 1));
    EXPECT_EQ(1, RangedRandom(rand, 1, 0));

    // The full range: the modulus is the unsigned difference 4294967295.
    Rand a(99), b(99);
    // Equal seeds give equal draws, so b reveals the number that a will use. The remainder is at
    // most 4294967294, so INT_MAX itself is never returned.
    const uint32_t draw = b.Get();
    EXPECT_EQ(static_cast<int>(static_cast<uint32_t>(INT_MIN) + draw % 0xFFFFFFFFu), RangedRandom(a, INT_MIN, INT_MAX));
}

TEST(Random, LanesOfRandNAreSeededGenerators)
{
    RandN fresh;
    Rand zero(0);
    // Without a seed all four lanes start as seed 0 and therefore agree.
    const std::array<uint32_t, 4> first = fresh.Get();
    const uint32_t expected = zero.Get();
    for (uint32_t v : first)
        EXPECT_EQ(expected, v);

    RandN a, b;
    a.SetSeed(0xFFFFFF00u); // lanes wrap past 2^32
    b.SetSeed(0xFFFFFF00u);
    // Lane i is seeded with seed + 367 * i in unsigned arithmetic. Here lane 1 wraps to 367 - 256
    // = 111, lane 2 to 478 and lane 3 to 845.
    Rand lanes[4] = {Rand(0xFFFFFF00u), Rand(0xFFFFFF00u + 367u), Rand(0xFFFFFF00u + 734u), Rand(0xFFFFFF00u + 1101u)};
    for (int step = 0; step < 50; ++step)
    {
        const std::array<uint32_t, 4> x = a.Get();
        EXPECT_EQ(x, b.Get());
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(lanes[i].Get(), x[i]) << "lane " << i << " step " << step;
        EXPECT_NE(x[0], x[1]);
        EXPECT_NE(x[2], x[3]);
    }
    // Every lane has made the same 50 draws by now, so the next draw of each scalar generator must
    // give the matching float.
    const std::array<float, 4> f = a.GetFloat();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Rand::GetFloatFromInt(lanes[i].Get()), f[i]);
}

TEST(Random, ScriptingGeneratorIsSeeded)
{
    const Rand& rand = GetScriptingRand();
    // Both calls must return the same object, so that all users advance one sequence.
    EXPECT_EQ(&rand, &GetScriptingRand());
    // xorshift never leaves the all-zero state, so it must never be in it.
    EXPECT_TRUE(rand.x != 0 || rand.y != 0 || rand.z != 0 || rand.w != 0);
}
} // namespace math_numeric_tests
