// The noise field (analytic derivatives, lattice, octaves) and the noise module
// (curl strength, damping, remapping, rotation, size, scrolling, job ranges,
// records and animated settings).
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Tests/ObjectTestTypes.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Math/PerlinNoise.h"
#include "Runtime/ParticleSystem/Modules/ParticleNoise.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"
#include "Runtime/ParticleSystem/Tests/AnimatedPropertyCheck.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace noise_module_tests
{
using namespace particle_noise;
using object_tests::LogCapture;

// Tests the noise field by itself, then the particle module built on it. The field tests put
// points into four-lane groups and hold the returned derivatives against Value, a plain scalar
// form of the noise over the same permutation table, or against a second route to the same result.
// The module tests build small Noisy systems that differ in one setting and compare the velocity
// change Step returns. StoredNoise carries out of range values through the transfer code, so the
// limits show once a NoiseModule has read them.
Points At(float x, float y = 0.0f, float z = 0.0f)
{
    Points p;
    // The same point fills the four lanes, so a test may read lane 0 of the result and ignore the
    // rest.
    for (int lane = 0; lane < 4; ++lane)
        p.x.v[lane] = x, p.y.v[lane] = y, p.z.v[lane] = z;
    return p;
}

// The noise value itself, from the lattice rules, for finite differences.
float Value(int d, float x, float y, float z)
{
    // The diagonals use 1 / sqrt(2) per component, which gives them the same unit length as the
    // four axis directions.
    static const float r = 0.70710677f;
    static const float g2[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {r, r}, {-r, r}, {r, -r}, {-r, -r}};
    // Twelve distinct directions, with four of them repeated at the end to fill 16 entries, so a
    // hash can be masked with 15 instead of taken modulo 12.
    static const float g3[16][3] = {{1, 1, 0},  {-1, 1, 0},  {1, -1, 0}, {-1, -1, 0}, {1, 0, 1},  {-1, 0, 1},
                                    {1, 0, -1}, {-1, 0, -1}, {0, 1, 1},  {0, -1, 1},  {0, 1, -1}, {0, -1, -1},
                                    {1, 1, 0},  {-1, 1, 0},  {0, -1, 1}, {0, -1, -1}};
    const int32_t* h = PerlinNoise::kPermutation;
    const float c[3] = {x, y, z};
    int idx[3];
    float f[3], u[3];
    for (int a = 0; a < 3; ++a)
    {
        // Floor, not truncation, keeps cells continuous below zero: -0.25 gives cell -1, offset
        // 0.75 and index -1 & 255 = 255, the neighbour of cell 0.
        const float cell = std::floor(c[a]);
        f[a] = c[a] - cell;
        idx[a] = int(cell) & 255;
        // The fade 6t^5 - 15t^4 + 10t^3 runs from 0 to 1 with zero slope at both ends, so
        // derivatives agree where two cells meet. At t = 0.5 it is 0.125 * 4 = 0.5.
        u[a] = f[a] * f[a] * f[a] * (f[a] * (f[a] * 6 - 15) + 10);
    }
    float total = 0.0f;
    // A cell has 2^d corners, and bit k of the corner number says whether it is the far one along
    // axis k. Corner 5, binary 101, is far in x and z and near in y.
    for (int corner = 0; corner < (1 << d); ++corner)
    {
        const int a = corner & 1, b = (corner >> 1) & 1, cc = (corner >> 2) & 1;
        float g[3] = {0, 0, 0};
        if (d == 2)
        {
            // The hash chains one lookup per axis. A table entry of up to 255 plus an index of 255
            // plus 1 reaches 511, which is why the table has to hold its 256 values twice.
            const int k = h[h[idx[0] + a] + idx[1] + b] & 7;
            g[0] = g2[k][0], g[1] = g2[k][1];
        }
        else
        {
            const int k = h[h[h[idx[0] + a] + idx[1] + b] + idx[2] + cc] & 15;
            g[0] = g3[k][0], g[1] = g3[k][1], g[2] = g3[k][2];
        }
        float n = 0.0f, w = 1.0f;
        for (int axis = 0; axis < d; ++axis)
        {
            const int bit = (corner >> axis) & 1;
            // The corner adds the dot product of its gradient with the offset from that corner, so
            // the noise is 0 at lattice points while its slope there is not.
            n += g[axis] * (f[axis] - float(bit));
            // The weight is a product of one factor per axis, u towards the far side and 1 - u
            // towards the near one, so the weights of a cell's corners sum to 1.
            w *= bit ? u[axis] : 1.0f - u[axis];
        }
        total += w * n;
    }
    return total;
}

TEST(ParticleNoiseField, TablesLatticePointsAndTheRepeat)
{
    const int32_t* hash = PerlinNoise::kPermutation;
    const int32_t first[6] = {151, 160, 137, 91, 90, 15};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(first[i], hash[i]);
    // The hash lookups add an index to a table value without wrapping the sum, so the second half
    // must mirror the first.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(hash[i], hash[i + 256]);

    // At a lattice point the derivatives are the corner's gradient, scaled.
    const Derivatives one = Perlin1D(At(3.0f, 9.0f, -4.0f), 1.0f);
    // The low bit of the hash picks the sign of the 1D gradient. The entry at index 3 is 91, which
    // is odd, so -2 is expected here.
    EXPECT_EQ(hash[3] & 1 ? -2.0f : 2.0f, one.x.v[0]);
    EXPECT_EQ(0.0f, one.y.v[0]);
    EXPECT_EQ(one.x.v[0], Perlin1D(At(3.0f), 1.0f).x.v[0]) << "1D ignores y and z";
    int i = 0, j = 0;
    // Searches for a lattice point whose 2D hash selects gradient 0, which is (1, 0). When j
    // reaches 256 it returns to 0 and i moves on.
    while ((hash[hash[i] + j] & 7) != 0)
        ++j == 256 ? (j = 0, ++i) : 0;
    // Dividing by the frequency cancels the multiplication inside the field, so the sample lands
    // exactly on lattice point (i, j). The z of 77 must have no influence in 2D.
    const Derivatives two = Perlin2D(At(float(i) / 0.5f, float(j) / 0.5f, 77.0f), 0.5f);
    // The 2D field scales its gradient by sqrt(2), and the chain rule adds the frequency: 1 *
    // 1.4142135 * 0.5 = 0.7071.
    EXPECT_NEAR(1.4142135f * 0.5f, two.x.v[0], 1e-6f);
    EXPECT_NEAR(0.0f, two.y.v[0], 1e-6f);

    // The field repeats every 256 lattice units and is continuous across 0.
    const Derivatives a = Perlin3D(At(1.3f, -2.7f, 0.4f), 2.0f);
    // At frequency 2 a shift of 128 units is 256 cells, one full period, tried in both directions.
    // The larger coordinates hold fewer fractional bits, hence a tolerance instead of equality.
    const Derivatives b = Perlin3D(At(1.3f + 128.0f, -2.7f - 128.0f, 0.4f + 128.0f), 2.0f);
    EXPECT_NEAR(a.x.v[0], b.x.v[0], 1e-3f);
    EXPECT_NEAR(a.y.v[0], b.y.v[0], 1e-3f);
    // The two samples sit in cells 255 and 0 after masking, on either side of the edge they share.
    const Derivatives below = Perlin2D(At(-1e-4f, 0.3f), 1.0f), above = Perlin2D(At(1e-4f, 0.3f), 1.0f);
    EXPECT_NEAR(below.y.v[0], above.y.v[0], 1e-2f);
}

TEST(ParticleNoiseField, DerivativesMatchFiniteDifferencesOfTheNoise)
{
    const float h = 1e-3f;
    const float points[][3] = {{0.31f, 0.77f, 0.12f}, {-0.25f, 5.5f, 3.9f}, {12.6f, -7.1f, 200.3f}, {3.5f, 2.5f, 1.5f}};
    for (const auto& q : points)
    {
        for (int d : {2, 3})
        {
            // Value leaves out the sqrt(2) that the 2D field applies, so the difference quotient
            // is scaled before it is compared. The 3D field has no such factor.
            const float scale = d == 2 ? 1.4142135f : 1.0f;
            const Derivatives got =
                d == 2 ? Perlin2D(At(q[0], q[1], q[2]), 1.0f) : Perlin3D(At(q[0], q[1], q[2]), 1.0f);
            // A central difference cancels the second order term, which leaves an error of order h
            // squared and allows a fairly large h that float rounding does not swamp.
            const float dx = (Value(d, q[0] + h, q[1], q[2]) - Value(d, q[0] - h, q[1], q[2])) / (2 * h);
            const float dy = (Value(d, q[0], q[1] + h, q[2]) - Value(d, q[0], q[1] - h, q[2])) / (2 * h);
            EXPECT_NEAR(scale * dx, got.x.v[0], 2e-3f) << d << "D at " << q[0] << ", " << q[1];
            EXPECT_NEAR(scale * dy, got.y.v[0], 2e-3f) << d << "D at " << q[0] << ", " << q[1];
        }
    }
    // c = -0.25 lies in cell -1: the derivative there is that of the value one cell down.
    const Derivatives negative = Perlin3D(At(-0.25f, 0.5f, 0.5f), 1.0f);
    const float dx = (Value(3, -0.25f + h, 0.5f, 0.5f) - Value(3, -0.25f - h, 0.5f, 0.5f)) / (2 * h);
    EXPECT_NEAR(dx, negative.x.v[0], 2e-3f);
}

// Over many cells every hash and so every gradient of the table comes up: the 3D derivatives
// still match the differences of the value.
TEST(ParticleNoiseField, DerivativesMatchFiniteDifferencesAcrossManyCells)
{
    const float h = 1e-3f;
    // A fixed start value makes the 300 points the same in every run, so a failure can be
    // repeated.
    uint32_t state = 12345u;
    auto next = [&state]()
    {
        state = state * 1664525u + 1013904223u;
        // The shift leaves 24 bits, which a float holds exactly. Dividing by 2^24 gives 0 up to 1,
        // then the range becomes -20 to 20: a shifted value of 2^23 gives 0.5 and so 0.
        return float(state >> 8) / float(1u << 24) * 40.0f - 20.0f;
    };
    for (int k = 0; k < 300; ++k)
    {
        const float x = next(), y = next(), z = next();
        const Derivatives got = Perlin3D(At(x, y, z), 1.0f);
        // Near 20 a float steps by about 2e-6, a thousandth of the width 2h, so the quotient
        // itself is only good to roughly that share.
        const float dx = (Value(3, x + h, y, z) - Value(3, x - h, y, z)) / (2 * h);
        const float dy = (Value(3, x, y + h, z) - Value(3, x, y - h, z)) / (2 * h);
        EXPECT_NEAR(dx, got.x.v[0], 3e-3f) << "at " << x << ", " << y << ", " << z;
        EXPECT_NEAR(dy, got.y.v[0], 3e-3f) << "at " << x << ", " << y << ", " << z;
    }
}

// Four points in one call: each lane gives what its point gives alone, in every dimension.
TEST(ParticleNoiseField, EachLaneIsItsOwnPoint)
{
    // The points mix signs and magnitudes, so the lanes need different cells and hashes within a
    // single call.
    const float points[4][3] = {
        {0.31f, 0.77f, 0.12f}, {-0.25f, 5.5f, 3.9f}, {12.6f, -7.1f, 200.3f}, {-3.5f, 2.5f, -1.5f}};
    Points together;
    for (int lane = 0; lane < 4; ++lane)
        together.x.v[lane] = points[lane][0], together.y.v[lane] = points[lane][1],
        together.z.v[lane] = points[lane][2];
    for (int d = 1; d <= 3; ++d)
    {
        auto noise = [d](const Points& p) {
            return d == 1 ? Perlin1D(p, 1.3f) : d == 2 ? Perlin2D(p, 1.3f) : Perlin3D(p, 1.3f);
        };
        const Derivatives all = noise(together);
        for (int lane = 0; lane < 4; ++lane)
        {
            const Derivatives alone = noise(At(points[lane][0], points[lane][1], points[lane][2]));
            // Exact equality is meant: a lane goes through the same arithmetic whatever its
            // neighbours hold, so a tolerance would only hide a mix-up between lanes.
            EXPECT_EQ(alone.x.v[0], all.x.v[lane]) << d << "D, lane " << lane;
            EXPECT_EQ(alone.y.v[0], all.y.v[lane]) << d << "D, lane " << lane;
        }
    }
}

TEST(ParticleNoiseField, OctavesSumNormalisedByTheirAmplitudes)
{
    const Points p = At(0.37f, 1.91f, 4.2f);
    const Derivatives single = Perlin3D(p, 0.7f);
    // With one octave the sum is divided by an amplitude of 1, so the result has to equal the
    // plain field exactly.
    const Derivatives octave1 = AccumulateNoise<3>(p, 0.7f, 1, 2.0f, 0.5f);
    EXPECT_EQ(single.x.v[0], octave1.x.v[0]);
    const Derivatives doubled = Perlin3D(p, 1.4f);
    const Derivatives octave2 = AccumulateNoise<3>(p, 0.7f, 2, 2.0f, 0.5f);
    // The second octave runs at 0.7 * 2 = 1.4 with amplitude 0.5, and the sum is divided by 1 +
    // 0.5 = 1.5 to keep its size independent of the octave count.
    EXPECT_NEAR((single.x.v[0] + 0.5f * doubled.x.v[0]) / 1.5f, octave2.x.v[0], 1e-5f);
    EXPECT_NEAR((single.y.v[0] + 0.5f * doubled.y.v[0]) / 1.5f, octave2.y.v[0], 1e-5f);
}

// The eight-lane form (where the processor has it) against two four-lane calls, bit for bit:
// cells on both sides of zero, lattice edges, coordinates past the 256-cell repeat, and every
// octave count with other scales and multipliers.
TEST(ParticleNoiseField, PairsOfGroupsGiveTheFourLaneResultsBitForBit)
{
    Points p[2];
    uint32_t state = 12345u;
    for (int round = 0; round < 40; ++round)
    {
        for (int lane = 0; lane < 8; ++lane)
        {
            float c[3];
            for (float& v : c)
            {
                state = state * 1664525u + 1013904223u;
                // The first 20 rounds stay within 10 units of zero, and the later ones reach out
                // to 1000, far beyond one 256-cell period.
                v = (float(state >> 8) / 16777216.0f - 0.5f) * (round < 20 ? 20.0f : 2000.0f);
            }
            if (round == 0)
                c[lane % 3] = float(lane) - 4.0f; // on the lattice
            Points& half = p[lane / 4];
            half.x.v[lane % 4] = c[0], half.y.v[lane % 4] = c[1], half.z.v[lane % 4] = c[2];
        }
        // The settings change at different rates, so rounds combine them differently. Round 15 has
        // 4 octaves, frequency 0.5, scale 3.1 and multiplier 0.8, while round 7 has the same first
        // two with 2.0 and 0.5.
        const int octaves = 1 + round % 4;
        const float frequency = round % 2 ? 0.5f : 1.7f, scale = round % 3 ? 2.0f : 3.1f;
        const float multiplier = round % 5 ? 0.5f : 0.8f;
        Derivatives pair[2];
        AccumulateNoise3Pair(p, frequency, octaves, scale, multiplier, pair);
        for (int half = 0; half < 2; ++half)
        {
            const Derivatives four = AccumulateNoise<3>(p[half], frequency, octaves, scale, multiplier);
            for (int lane = 0; lane < 4; ++lane)
            {
                // Comparing the bits is stricter than comparing floats: 0 and -0 count as
                // different, and equal NaN patterns would count as the same.
                EXPECT_EQ(std::bit_cast<uint32_t>(four.x.v[lane]), std::bit_cast<uint32_t>(pair[half].x.v[lane]))
                    << "round " << round << ", lane " << 4 * half + lane << (WideNoise3D() ? " (wide)" : "");
                EXPECT_EQ(std::bit_cast<uint32_t>(four.y.v[lane]), std::bit_cast<uint32_t>(pair[half].y.v[lane]))
                    << "round " << round << ", lane " << 4 * half + lane << (WideNoise3D() ? " (wide)" : "");
            }
        }
    }
}

// n particles spread over a few units, ages in the middle of their lives.
struct Noisy
{
    explicit Noisy(size_t n) : settings(kMemParticles), store(kMemParticles), module(kMemParticles)
    {
        // The capacity is rounded up before the resize, which leaves room behind the last particle
        // for code that works in whole groups of lanes.
        store.array_reserve(ParticleRoundUp(n, 32));
        store.array_resize(n);
        for (size_t i = 0; i < n; ++i)
        {
            // The strides differ per axis, so the particles sit at distinct points: x grows with
            // the index while y repeats after 7 particles and z after 5.
            store.position.x[i] = 0.37f * float(i), store.position.y[i] = 0.11f * float(i % 7);
            store.position.z[i] = -0.23f * float(i % 5);
            store.animatedVelocity.x[i] = store.animatedVelocity.y[i] = store.animatedVelocity.z[i] = 0.0f;
            store.rotation.z[i] = 0.0f;
            store.agePercent[i] = 50.0f;
            store.randomSeed[i] = uint32_t(11 + 7919 * i);
        }
        // Instances share this seed, and the seed offsets the field, so two Noisy objects can be
        // compared particle by particle.
        settings.randomSeed = 1234;
        // A new module is disabled, so it has to be switched on here.
        module.SetEnabled(true);
    }
    Vector3f Animated(size_t i) const
    {
        return Vector3f(store.animatedVelocity.x[i], store.animatedVelocity.y[i], store.animatedVelocity.z[i]);
    }
    // Runs the module over the whole store and returns what it added to particle i. Update
    // accumulates into animatedVelocity, so the value from before must be subtracted for repeated
    // steps to be comparable.
    Vector3f Step(size_t i = 0, float dt = 0.1f)
    {
        const Vector3f before = Animated(i);
        module.Update(settings, store, 0, store.array_size(), 0.0f, dt, true);
        return Animated(i) - before;
    }
    ParticleSystemReadOnlyState settings;
    ParticleSystemParticles store;
    NoiseModule module;
};

TEST(NoiseModule, StrengthDampingRemapAndRotation)
{
    Noisy defaults(4);
    const Vector3f n = defaults.Step(1);
    EXPECT_GT(Magnitude(n), 0.0f);
    EXPECT_EQ(0.0f, defaults.store.rotation.z[1]) << "rotation amount 0 leaves rotations";
    // The second step starts from n instead of 0, so this also shows that Update adds to the
    // velocity and does not replace it.
    EXPECT_EQ(n, defaults.Step(1)) << "same positions, same field";

    Noisy undamped(4);
    undamped.module.damping = false;
    const Vector3f u = undamped.Step(1);
    // The default frequency is 0.5, so damping doubles the push: an undamped 0.1 corresponds to a
    // damped 0.2.
    EXPECT_NEAR(n.x, u.x / 0.5f, 1e-4f) << "damping divides by the frequency";
    EXPECT_NEAR(n.y, u.y / 0.5f, 1e-4f);

    Noisy remapped(4);
    remapped.module.remapEnabled = true;
    const Vector3f m = remapped.Step(1);
    EXPECT_NEAR(n.x, m.x, 1e-4f) << "the default remap is the identity within 2 f";
    EXPECT_NEAR(n.z, m.z, 1e-4f);

    Noisy separate(4);
    separate.module.separateAxes = true;
    // Zero strength on y and z silences those axes, while x keeps the default strength and must
    // match the unseparated result exactly.
    separate.module.strengthY.GetWritable().Reset(kMinMaxStateScalar, 0.0f);
    separate.module.strengthZ.GetWritable().Reset(kMinMaxStateScalar, 0.0f);
    const Vector3f s = separate.Step(1);
    EXPECT_EQ(n.x, s.x);
    EXPECT_EQ(0.0f, s.y);
    EXPECT_EQ(0.0f, s.z);

    Noisy turning(4);
    turning.module.rotationAmount.GetWritable().Reset(kMinMaxStateScalar, 3.0f);
    // A position amount of 1 leaves the noise unscaled in the velocity, so t.z can serve as the
    // noise value in the rotation check below.
    turning.module.positionAmount.GetWritable().Reset(kMinMaxStateScalar, 1.0f);
    const Vector3f t = turning.Step(2, 0.5f);
    // The turn is dt * constant * amount * noise. With t.z = 1 that would be 0.5 * 0.008726646 * 3
    // = 0.01309.
    EXPECT_NEAR(0.5f * 0.008726646f * 3.0f * t.z, turning.store.rotation.z[2], 1e-6f);

    Noisy reseeded(4);
    reseeded.settings.randomSeed = 99;
    EXPECT_NE(n, reseeded.Step(1)) << "the system's seed offsets the field";
}

TEST(NoiseModule, SizeScrollBadQualityAndJobRanges)
{
    Noisy sized(4);
    // The current size and the noise impulse are opt-in per store, so both are requested before
    // the loop and the lines below write to them.
    sized.store.SetUsesCurrentSize();
    sized.store.SetUsesNoiseImpulse();
    sized.module.sizeAmount.GetWritable().Reset(kMinMaxStateScalar, 2.0f);
    for (size_t i = 0; i < 4; ++i)
        sized.store.size.x[i] = 2.0f, sized.store.currentSize.x[i] = 5.0f;
    sized.store.noiseImpulse.x[0] = -1.0f, sized.store.noiseImpulse.x[1] = 0.5f;
    // With false the result starts from size, 2, and ignores the 5 already in currentSize. An
    // impulse of 0.5 at amount 2 gives a factor of 1.5 and so 3, and the impulse of -1 brings the
    // size to 0.
    sized.module.UpdateSize(sized.store, false, 0, 4);
    EXPECT_EQ(0.0f, sized.store.currentSize.x[0]) << "never negative";
    EXPECT_EQ(3.0f, sized.store.currentSize.x[1]);
    sized.store.currentSize.x[1] = 5.0f;
    // With true the factor applies to currentSize instead, 5 * 1.5 = 7.5, and the range 1 to 2
    // covers particle 1 alone.
    sized.module.UpdateSize(sized.store, true, 1, 2);
    EXPECT_EQ(7.5f, sized.store.currentSize.x[1]) << "on the size already written";

    Noisy scrolled(1);
    scrolled.module.scrollSpeed.GetWritable().Reset(kMinMaxStateScalar, 1.0f);
    for (int step = 0; step < 10; ++step)
        scrolled.Step();
    // Ten steps of 0.1 at speed 1 add up to 1, within float rounding.
    EXPECT_NEAR(1.0f, scrolled.module.scrollOffset, 1e-5f);
    scrolled.module.Update(scrolled.settings, scrolled.store, 0, 1, 0.0f, 0.1f, false);
    EXPECT_NEAR(1.0f, scrolled.module.scrollOffset, 1e-5f) << "new particles do not scroll";
    scrolled.module.ResetScroll();
    EXPECT_EQ(0.0f, scrolled.module.scrollOffset);

    Noisy bad(4);
    bad.module.scrollSpeed.GetWritable().Reset(kMinMaxStateScalar, 1.0f);
    bad.module.quality.GetWritable() = 3; // a direct write past the clamp
    // The capture has to exist before the step that logs.
    LogCapture log;
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), bad.Step(1));
    // One message is expected for the update, although it covers four particles.
    EXPECT_EQ(1, log.CountContaining("Unexpected number of dimensions passed to particle noise"));
    EXPECT_NEAR(0.1f, bad.module.scrollOffset, 1e-6f) << "the scroll still advances";

    struct Case
    {
        size_t from, to;
        std::vector<std::pair<size_t, size_t>> ranges;
    };
    // 500 particles still fit one job and 501 need two. Half of 501 is 250.5, yet the boundary is
    // 252, a multiple of four, and the second job takes the shorter rest. The third case starts at
    // 4, so its boundaries are offset by 4, and an empty range yields no jobs.
    const Case cases[] = {{0, 500, {{0, 500}}},
                          {0, 501, {{0, 252}, {252, 501}}},
                          {4, 1504, {{4, 504}, {504, 1004}, {1004, 1504}}},
                          {7, 7, {}}};
    for (const Case& c : cases)
        EXPECT_EQ(c.ranges, NoiseModule::SplitIntoJobs(c.from, c.to)) << c.from << " to " << c.to;

    // Split into jobs or not, every particle gets the same noise.
    Noisy many(1003), single(1003);
    many.module.Update(many.settings, many.store, 0, 1003, 0.0f, 0.1f, true);
    // The pieces are 0 to 400, 400 to 800 and 800 to 1003, where min keeps the last one inside the
    // store.
    for (size_t first = 0; first < 1003; first += 400)
        single.module.Update(single.settings, single.store, first, std::min<size_t>(first + 400, 1003), 0.0f, 0.1f,
                             false);
    for (size_t i : {size_t(0), size_t(251), size_t(252), size_t(777), size_t(1002)})
        EXPECT_EQ(single.Animated(i), many.Animated(i)) << i;
}

TEST(NoiseModule, ChildJobsFinishInsideAJobOnASingleWorker)
{
    // The system's update job waits for its noise jobs; with one worker that wait
    // must run them itself.
    Noisy reference(1003), queued(1003);
    // The reference runs before the queue exists, so the worker created below has no part in it.
    reference.Step();
    CreateJobQueue("Noise Tests", "Worker Thread", 1);
    JobFence fence;
    // The lambda captures nothing, so it converts to a plain function pointer, and the object
    // travels through the void pointer. It lives on this stack frame and must outlast the job.
    ScheduleJobInternal(
        fence, [](void* noisy) { static_cast<Noisy*>(noisy)->Step(); }, &queued);
    // The wait must come before the queue is destroyed and before the results in queued are read.
    CompleteFenceInternal(fence);
    DestroyJobQueue();
    for (size_t i : {size_t(0), size_t(500), size_t(1002)})
        EXPECT_EQ(reference.Animated(i), queued.Animated(i)) << i;
}

// The noise record as stored, every field by name.
struct StoredNoise
{
    DECLARE_SERIALIZE(NoiseModule)
    StoredNoise()
    {
        // The curves start at a valid constant 1, so the two scalars changed below are the ones
        // that test limits.
        for (MinMaxCurve* c :
             {&strength, &strengthY, &strengthZ, &scroll, &remap, &remapY, &remapZ, &position, &rotation, &size})
            c->Reset(kMinMaxStateScalar, 1.0f);
        strength.scalar = 3e5f;
        size.scalar = -7e5f;
    }
    // The numeric values below lie outside the accepted ranges, and the flags are the opposite of
    // the module's defaults, so a field that was skipped on reading would show up.
    bool enabled = true;
    MinMaxCurve strength, strengthY, strengthZ;
    bool separateAxes = true;
    float frequency = 0.0f;
    bool damping = false;
    int32_t octaves = 9;
    float octaveMultiplier = 2.0f;
    float octaveScale = 0.5f;
    int32_t quality = 3;
    MinMaxCurve scroll, remap, remapY, remapZ;
    bool remapEnabled = true;
    MinMaxCurve position, rotation, size;
};
// Each bool is followed by an Align, so the value after it starts on an aligned position again.
// Order, names and alignment have to stay in step with what NoiseModule reads.
template <class TransferFunction> void StoredNoise::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(enabled, "enabled");
    transfer.Align();
    transfer.Transfer(strength, "strength");
    transfer.Transfer(strengthY, "strengthY");
    transfer.Transfer(strengthZ, "strengthZ");
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
    transfer.Transfer(frequency, "frequency");
    transfer.Transfer(damping, "damping");
    transfer.Align();
    transfer.Transfer(octaves, "octaves");
    transfer.Transfer(octaveMultiplier, "octaveMultiplier");
    transfer.Transfer(octaveScale, "octaveScale");
    transfer.Transfer(quality, "quality");
    // From here several stored names are longer than the members: scroll is stored as scrollSpeed,
    // and position, rotation and size carry the suffix Amount.
    transfer.Transfer(scroll, "scrollSpeed");
    transfer.Transfer(remap, "remap");
    transfer.Transfer(remapY, "remapY");
    transfer.Transfer(remapZ, "remapZ");
    transfer.Transfer(remapEnabled, "remapEnabled");
    transfer.Align();
    transfer.Transfer(position, "positionAmount");
    transfer.Transfer(rotation, "rotationAmount");
    transfer.Transfer(size, "sizeAmount");
}

// Particles go through the 3D field in groups of eight with padding lanes: a range gives
// each particle what it gets alone, at one octave and at three.
TEST(NoiseModule, EachParticleOfARangeGetsWhatItGetsAlone)
{
    for (int octaves : {1, 3})
    {
        // Thirteen particles make one full group of eight and a partial one of five, so the
        // padding is exercised as well.
        Noisy together(13), alone(13);
        for (Noisy* n : {&together, &alone})
            n->module.octaves = octaves, n->module.quality = 2;
        // The flag is false so that neither variant scrolls. Otherwise thirteen single calls would
        // advance the offset thirteen times and the results would differ.
        together.module.Update(together.settings, together.store, 0, 13, 0.0f, 0.1f, false);
        for (size_t i = 0; i < 13; ++i)
            alone.module.Update(alone.settings, alone.store, i, i + 1, 0.0f, 0.1f, false);
        for (size_t i = 0; i < 13; ++i)
        {
            // Without this check two results of zero would pass the comparison below and prove
            // nothing.
            EXPECT_NE(0.0f, together.Animated(i).x) << i;
            for (int a = 0; a < 3; ++a)
                EXPECT_EQ(std::bit_cast<uint32_t>(alone.Animated(i)[a]),
                          std::bit_cast<uint32_t>(together.Animated(i)[a]))
                    << octaves << " octaves, particle " << i << ", axis " << a;
        }
    }
}

TEST(NoiseModule, RecordsClampAndSettingsAreAnimated)
{
    NoiseModule defaults(kMemParticles);
    EXPECT_FALSE(defaults.GetEnabled());
    EXPECT_EQ(2, defaults.quality.Get());
    EXPECT_EQ(0.5f, defaults.frequency.Get());
    EXPECT_NEAR(-1.0f, defaults.remap.Get().Evaluate(0.0f), 1e-5f);
    EXPECT_NEAR(0.5f, defaults.remap.Get().Evaluate(0.75f), 1e-5f);

    StoredNoise stored;
    NoiseModule module(kMemParticles);
    transfer_test_support::ReadValue(transfer_test_support::WriteValue(stored), module);
    EXPECT_TRUE(module.GetEnabled());
    EXPECT_TRUE(module.separateAxes);
    EXPECT_FALSE(module.damping);
    EXPECT_TRUE(module.remapEnabled);
    // Reading pulls values to the nearest limit: 3e5 becomes 100000, frequency 0 becomes 0.0001, 9
    // octaves become 4 and quality 3 becomes 2.
    EXPECT_EQ(100000.0f, module.strength.Get().scalar);
    EXPECT_EQ(-7e5f, module.sizeAmount.Get().scalar) << "amounts are not clamped";
    EXPECT_EQ(0.0001f, module.frequency.Get());
    EXPECT_EQ(4, module.octaves.Get());
    EXPECT_EQ(1.0f, module.octaveMultiplier.Get());
    EXPECT_EQ(1.0f, module.octaveScale.Get());
    EXPECT_EQ(2, module.quality.Get());

    GameObject* go = CreateGameObject("noisy", "Transform", "ParticleSystem", nullptr);
    ParticleSystem& system = *go->QueryComponent<ParticleSystem>();
    // A case holds the property name, the value written and the value expected back. Writes meet
    // the same limits as records, so octaveScale 9 comes back as 4, and a bool counts anything
    // that is not zero as true, so 0.0005 reads as 1.
    const AnimatedPropertyCase cases[] = {
        {"NoiseModule.frequency", 0.0f, 0.0001f},    {"NoiseModule.damping", 0.0005f, 1.0f},
        {"NoiseModule.octaveScale", 9.0f, 4.0f},     {"NoiseModule.strengthZ.minScalar", -3e5f, -1e5f},
        {"NoiseModule.remapY.scalar", 0.25f, 0.25f}, {"NoiseModule.sizeAmount.minScalar", -3e5f, -3e5f},
        {"NoiseModule.enabled", 1.0f, 1.0f}};
    ExpectAnimatedProperties(system, cases);
    GenericBinding generic;
    // Quality has no animation binding, so generating one must fail even though the field exists
    // in the record.
    EXPECT_FALSE(ParticleSystemPropertyBinding().GenerateBinding("NoiseModule.quality", false, generic));
    DestroyObjectHighLevel(go);
}
} // namespace noise_module_tests
