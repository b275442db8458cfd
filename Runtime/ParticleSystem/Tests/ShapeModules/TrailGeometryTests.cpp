// Trail geometry: the strip vertices written from each particle's stored trail
// points and from ribbons through the particles.
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleSystemTrailGeometryJob.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace trail_geometry_tests
{
// Mirrors the bytes the writer emits without lighting data: 12 for the position, 4 for the colour
// and 8 for u and v. Write() hands over an array of these as raw bytes, so the member order and
// the size of 24 must not change.
struct Vertex
{
    Vector3f position;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(Vertex) == 24, "the unlit trail vertex");

// A store of n particles in front of an identity camera (z = -5), with trails on.
struct TrailScene
{
    explicit TrailScene(size_t n) : store(kMemParticles), modules(kMemParticles)
    {
        store.array_reserve(32);
        store.SetUsesTrails();
        store.array_resize(n);
        for (size_t i = 0; i < n; ++i)
        {
            store.position.x[i] = store.position.y[i] = 0.0f;
            store.position.z[i] = -5.0f;
            store.size.x[i] = 1.0f;
            store.color[i] = ColorRGBA32(255, 255, 255, 255);
            // Well under 100, because the writer treats a particle past its life differently.
            store.agePercent[i] = 10.0f;
            store.invStartLifetime[i] = 1.0f;
            store.randomSeed[i] = uint32_t(i * 7919u);
        }
        modules.trail.SetEnabled(true);
        // The job points into this same object, so a TrailScene must not be copied or moved once
        // it is built.
        job.particles = &store;
        job.modules = &modules;
    }
    // Stores points (oldest first) for particle i.
    void SetTrail(size_t i, const std::vector<float>& xs)
    {
        // Every particle owns maxPoints consecutive slots, starting at i * maxPoints. The list
        // must not be empty, since size() - 1 would wrap, and must not be longer than maxPoints,
        // or it would run into the next particle's slots.
        ParticleTrails& t = store.trails;
        for (size_t j = 0; j < xs.size(); ++j)
            t.points[i * t.maxPoints + j] = Vector4f(xs[j], 0.0f, -5.0f, 0.0f);
        t.startIndex[i] = 0;
        t.headIndex[i] = xs.size() - 1;
        t.pointCount[i] = xs.size();
    }
    std::vector<Vertex> Write(size_t reserved = 64)
    {
        std::vector<Vertex> out(reserved);
        // The fill is neither zero nor a plausible vertex, so the tests can tell untouched memory
        // from vertices and from memory that was cleared.
        std::memset(static_cast<void*>(out.data()), 0xAB, out.size() * sizeof(Vertex));
        written = WriteTrailGeometry(job, reinterpret_cast<uint8_t*>(out.data()), reserved);
        // Particle trails fill their reservation exactly; ribbons stay inside theirs.
        const size_t reservation = CalculateTrailVertexCount(store, modules.trail);
        if (modules.trail.mode == 0)
            EXPECT_EQ(reservation, written);
        else
            EXPECT_LE(written, reservation);
        return out;
    }
    ParticleSystemParticles store;
    ParticleSystemModules modules;
    ParticleSystemTrailGeometryJob job;
    size_t written = 0;
};

// The line points a strip passes through: the x of each point's v = 1 vertex, after the joining repeats.
std::vector<float> LinePointsX(const std::vector<Vertex>& v, size_t first, size_t points)
{
    std::vector<float> xs;
    size_t at = first;
    for (size_t k = 0; k < points; ++k)
    {
        xs.push_back(v[at].position.x);
        // The first point has three vertices, its v = 1 vertex twice and then its v = 0 one; later
        // points start two apart. Four points are therefore read at first + 0, 3, 5 and 7.
        at += k == 0 ? 3 : 2;
    }
    return xs;
}

TEST(TrailGeometry, EachTrailIsAStripOfTwoVerticesPerPointJoinedByRepeats)
{
    TrailScene s(3);
    s.store.position.x[0] = 0.0f;
    s.SetTrail(0, {3.0f, 2.0f, 1.0f}); // newest 1: the line runs 0, 1, 2, 3
    s.store.position.x[2] = 10.0f;
    // The particle's own position is the first point of its line, so one stored point makes a line
    // of two. Particle 1 gets no points and must leave no gap between the strips.
    s.SetTrail(2, {11.0f});
    const std::vector<Vertex> v = s.Write();
    // A line of n points takes 2n + 2 vertices, two per point and one repeat at each end: 10 for n
    // = 4 and 6 for n = 2.
    ASSERT_EQ(10u + 6u, s.written) << "4 points give 10 vertices, a particle without points none, 2 points 6";
    EXPECT_EQ((std::vector<float>{0, 1, 2, 3}), LinePointsX(v, 0, 4));
    EXPECT_EQ((std::vector<float>{10, 11}), LinePointsX(v, 10, 2));

    // Side vertices are half the width (1) off the line, v = 1 on one side; the ends repeat.
    const float side = v[0].position.y;
    // Which side comes first is not fixed here; the sign is taken from the first vertex and the
    // others must agree with it.
    EXPECT_FLOAT_EQ(0.5f, std::fabs(side));
    for (size_t i = 0; i < 10; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(-5.0f, v[i].position.z);
        EXPECT_FLOAT_EQ(v[i].v == 1.0f ? side : -side, v[i].position.y);
    }
    // The repeated end vertices make the triangles between two neighbouring lines collapse to no
    // area, so all lines can share one triangle strip.
    EXPECT_EQ(0, std::memcmp(&v[0], &v[1], sizeof(Vertex)));
    EXPECT_EQ(0.0f, v[2].v);
    EXPECT_EQ(0, std::memcmp(&v[8], &v[9], sizeof(Vertex)));
    EXPECT_EQ(0.0f, v[9].v);
    // Vertex 16 is the first one after the 16 written and must still hold the fill pattern.
    EXPECT_NE(0, std::memcmp(&v[16], &v[15], sizeof(Vertex))) << "nothing past the written vertices";
}

TEST(TrailGeometry, TextureModesSpreadUAlongTheLine)
{
    struct Case
    {
        int mode;
        // The expected u at each of the five line points, counted from the particle towards its
        // oldest stored point.
        std::vector<float> u;
    };
    // Points at x = 0, 1, 3, 4, 8: segments 1, 2, 1, 4 of 8.
    const Case cases[] = {
        {0, {0.0f, 0.125f, 0.375f, 0.5f, 1.0f}},
        {1, {0.0f, 1.0f, 3.0f, 4.0f, 8.0f}},
        {2, {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}},
        {3, {0.0f, 1.0f, 2.0f, 3.0f, 4.0f}},
    };
    // Mode 0 divides the distance by the whole length, so x = 3 gives 3 / 8 = 0.375. Mode 1 uses
    // the distance itself, giving 3. Mode 2 divides the point's index by the last index, giving 2
    // / 4 = 0.5. Mode 3 uses the index, giving 2.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        TrailScene s(1);
        s.modules.trail.textureMode = c.mode;
        // Stored oldest first, so the far end at 8 leads; the particle at x = 0 supplies the fifth
        // point.
        s.SetTrail(0, {8.0f, 4.0f, 3.0f, 1.0f});
        const std::vector<Vertex> v = s.Write();
        ASSERT_EQ(12u, s.written);
        // Skips the repeat at the start; adding 1 gives the point's vertex on the other side.
        // Vertex 11 is the closing repeat and must carry the last point's u.
        const size_t firstOfPoint[] = {0, 3, 5, 7, 9};
        for (size_t k = 0; k < 5; ++k)
        {
            EXPECT_FLOAT_EQ(c.u[k], v[firstOfPoint[k]].u) << "point " << k;
            EXPECT_FLOAT_EQ(c.u[k], v[firstOfPoint[k] + 1].u);
        }
        EXPECT_FLOAT_EQ(c.u[4], v[11].u);
    }

    // Coinciding points: the length is the floor, so every point starts the texture.
    TrailScene s(1);
    // Both stored points lie on the particle, so the length is zero. Dividing by the floor instead
    // gives 0 for u where 0 / 0 would give NaN.
    s.SetTrail(0, {0.0f, 0.0f});
    const std::vector<Vertex> v = s.Write();
    ASSERT_EQ(8u, s.written);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(0.0f, v[i].u);
}

TEST(TrailGeometry, WidthFollowsSizeScaleAndTheWidthCurve)
{
    struct Case
    {
        bool sizeAffectsWidth;
        Vector3f emitterScale;
        float widthOverTrail;
        float halfWidth;
    };
    const Case cases[] = {
        {false, Vector3f(1, 1, 1), 1.0f, 0.5f},
        {true, Vector3f(1, 1, 1), 1.0f, 1.5f},  // size 3
        {true, Vector3f(2, 4, -1), 1.0f, 3.0f}, // scale factor cbrt(8)
        {false, Vector3f(1, 1, 1), 0.5f, 0.25f},
    };
    // Half the width is 0.5 times the curve value, times the size and scale factor where size
    // counts. The third case gives 0.5 * 3 * 2 = 3, and the first ignores the size of 3 and stays
    // at 0.5.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.sizeAffectsWidth << " " << c.widthOverTrail);
        TrailScene s(1);
        s.store.size.x[0] = 3.0f;
        s.modules.trail.sizeAffectsWidth = c.sizeAffectsWidth;
        s.modules.trail.widthOverTrail.GetWritable().Reset(kMinMaxStateScalar, c.widthOverTrail);
        s.job.emitterScale = c.emitterScale;
        s.SetTrail(0, {2.0f, 1.0f});
        const std::vector<Vertex> v = s.Write();
        ASSERT_EQ(8u, s.written);
        // The absolute value is compared, so this checks the width only and not which side a
        // vertex is on.
        for (size_t i = 0; i < 8; ++i)
            EXPECT_FLOAT_EQ(c.halfWidth, std::fabs(v[i].position.y)) << i;
    }
}

TEST(TrailGeometry, ColourIsTheParticlesOrWhiteTintedByTheTrailGradients)
{
    for (const bool inherit : {true, false})
    {
        SCOPED_TRACE(inherit);
        TrailScene s(1);
        s.store.color[0] = ColorRGBA32(200, 100, 50, 255);
        s.modules.trail.inheritParticleColor = inherit;
        s.modules.trail.colorOverTrail.Reset(kGradientStateColor);
        s.modules.trail.colorOverTrail.maxColor = ColorRGBAf(1.0f, 0.0f, 1.0f, 1.0f);
        s.SetTrail(0, {1.0f});
        const std::vector<Vertex> v = s.Write();
        ASSERT_EQ(6u, s.written);
        // The gradient colour multiplies each channel: its green of 0 removes the 100, while red
        // and blue of 1 keep 200 and 50. Without inheritance the starting colour is white, which
        // leaves the gradient's own colour.
        const ColorRGBA32 expected = inherit ? ColorRGBA32(200, 0, 50, 255) : ColorRGBA32(255, 0, 255, 255);
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ(expected.GetUInt32(), v[i].color.GetUInt32()) << i;
    }
}

TEST(TrailGeometry, WorldSpaceTrailsMoveTheHeadAndParticlesPastTheirLifeEndOnTheirTrail)
{
    for (const float age : {50.0f, 150.0f})
    {
        SCOPED_TRACE(age);
        TrailScene s(1);
        s.job.convertHeadToWorld = true;
        // Moves the head from x = 0 to x = 4. The stored points are already in world space and
        // must not move with it.
        s.job.localToWorld.SetTranslate(Vector3f(4.0f, 0.0f, 0.0f));
        s.store.agePercent[0] = age;
        s.SetTrail(0, {6.0f, 5.0f});
        const std::vector<Vertex> v = s.Write();
        ASSERT_EQ(8u, s.written);
        // At age 150 the head takes the place of the newest stored point, so 5 appears twice. The
        // line keeps its three points, and the vertex count is the same as for a live particle.
        EXPECT_EQ((std::vector<float>{age > 100.0f ? 5.0f : 4.0f, 5.0f, 6.0f}), LinePointsX(v, 0, 3));
    }
}

TEST(TrailGeometry, RibbonsJoinEveryNthParticleOldestFirst)
{
    // Seven particles a..g, a the oldest, at x = 0, 10, ..., 60; three ribbons.
    TrailScene s(7);
    s.modules.trail.mode = 1;
    s.modules.trail.ribbonCount = 3;
    // The slots are shuffled so that a writer going by store order instead of by age would give
    // different lines.
    const size_t order[] = {3, 0, 6, 1, 5, 2, 4}; // store slots of a..g
    for (size_t rank = 0; rank < 7; ++rank)
    {
        s.store.position.x[order[rank]] = 10.0f * float(rank);
        s.store.agePercent[order[rank]] = 70.0f - 10.0f * float(rank);
    }
    const std::vector<Vertex> v = s.Write();
    // Dealing the ranks out in turn gives ribbons a d g, b e and c f: 3, 2 and 2 points, hence 8,
    // 6 and 6 vertices, with the strips starting at 0, 8 and 14.
    ASSERT_EQ(8u + 6u + 6u, s.written);
    EXPECT_EQ((std::vector<float>{0, 30, 60}), LinePointsX(v, 0, 3));
    EXPECT_EQ((std::vector<float>{10, 40}), LinePointsX(v, 8, 2));
    EXPECT_EQ((std::vector<float>{20, 50}), LinePointsX(v, 14, 2));

    // A ribbon of one particle: four hidden vertices at the origin, white, u = v = 0.
    TrailScene one(1);
    one.modules.trail.mode = 1;
    // This matrix takes the view-space origin to (1, 2, 3), which is where the hidden vertices
    // must lie, not at the world's zero.
    one.job.inverseViewMatrix.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    const std::vector<Vertex> w = one.Write();
    ASSERT_EQ(4u, one.written);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), w[i].position);
        EXPECT_EQ(0xFFFFFFFFu, w[i].color.GetUInt32());
        EXPECT_EQ(0.0f, w[i].u);
        EXPECT_EQ(0.0f, w[i].v);
    }
}

TEST(TrailGeometry, SplitRibbonsStartANewLineForEachParentAndZeroTheRest)
{
    TrailScene s(4);
    // The parent seeds are an optional array, which must be switched on before the loop below
    // writes to it.
    s.store.SetUsesParentRandomSeed();
    s.modules.trail.mode = 1;
    s.modules.trail.splitSubEmitterRibbons = true;
    const uint32_t parents[] = {5, 9, 5, 9};
    for (size_t i = 0; i < 4; ++i)
    {
        s.store.parentRandomSeed[i] = parents[i];
        s.store.position.x[i] = float(i);
        // Ages run 40, 30, 20, 10, so slot order is also oldest first within each parent.
        s.store.agePercent[i] = 10.0f * float(4 - i);
    }
    // 20 is the whole reservation for four particles in one split ribbon, and only two lines of 6
    // vertices are used. The other 8 held the fill pattern and must come back as zeros.
    const std::vector<Vertex> v = s.Write(20);
    ASSERT_EQ(12u, s.written);
    EXPECT_EQ((std::vector<float>{1, 3}), LinePointsX(v, 0, 2)) << "the higher parent seed first";
    EXPECT_EQ((std::vector<float>{0, 2}), LinePointsX(v, 6, 2));
    const std::vector<uint8_t> zeros(8 * sizeof(Vertex), 0);
    EXPECT_EQ(0, std::memcmp(&v[12], zeros.data(), zeros.size())) << "the reservation's rest is cleared";

    // Without splitting the same particles form one line, oldest first.
    s.modules.trail.splitSubEmitterRibbons = false;
    const std::vector<Vertex> joined = s.Write(20);
    ASSERT_EQ(10u, s.written);
    EXPECT_EQ((std::vector<float>{0, 1, 2, 3}), LinePointsX(joined, 0, 4));
}

TEST(TrailGeometry, RibbonsReserveForTheirWorstCase)
{
    TrailScene s(10);
    s.modules.trail.mode = 1;
    s.modules.trail.ribbonCount = 3;
    // Two vertices for each of 10 particles plus two repeats for each of 3 ribbons: 20 + 6 = 26.
    // Splitting doubles this to 52.
    EXPECT_EQ(26u, CalculateTrailVertexCount(s.store, s.modules.trail));
    s.modules.trail.splitSubEmitterRibbons = true;
    EXPECT_EQ(52u, CalculateTrailVertexCount(s.store, s.modules.trail));
    s.modules.trail.ribbonCount = 20;
    // The line count is capped at the 10 particles, giving 20 + 20 = 40, doubled for splitting.
    // Uncapped, 20 ribbons would give 120.
    EXPECT_EQ(80u, CalculateTrailVertexCount(s.store, s.modules.trail)) << "no more lines than particles";

    // Split ribbons of ten particles with ten parents: every line is one hidden particle.
    s.store.SetUsesParentRandomSeed();
    s.modules.trail.ribbonCount = 1;
    for (size_t i = 0; i < 10; ++i)
        s.store.parentRandomSeed[i] = uint32_t(i);
    // The reservation is (20 + 2) * 2 = 44. Ten lines of one particle take four vertices each, so
    // 40 fit, which an undoubled 22 would not hold.
    s.Write(44);
    EXPECT_EQ(40u, s.written);
}

TEST(TrailGeometry, LightingDataAddsTheCameraNormalAndTheSideTangent)
{
    TrailScene unlit(1);
    unlit.SetTrail(0, {2.0f, 1.0f});
    const std::vector<Vertex> plain = unlit.Write();

    TrailScene lit(1);
    lit.modules.trail.generateLightingData = true;
    lit.SetTrail(0, {2.0f, 1.0f});
    // With lighting data a vertex is 13 floats: position 3, normal 3, packed colour 1, u and v 2,
    // tangent 4. The buffer holds a ninth vertex of -7 to reveal writes past the eighth.
    std::vector<float> v(8 * 13 + 13, -7.0f);
    ASSERT_EQ(8u, WriteTrailGeometry(lit.job, reinterpret_cast<uint8_t*>(v.data()), 9));
    for (size_t i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        const float* w = &v[i * 13];
        EXPECT_EQ(plain[i].position, Vector3f(w[0], w[1], w[2]));
        EXPECT_EQ(Vector3f(0.0f, 0.0f, 1.0f), Vector3f(w[3], w[4], w[5])) << "the camera's z axis";
        ColorRGBA32 color;
        // The colour is four packed bytes in one float's place, so its bits are copied and not
        // read as a number.
        std::memcpy(static_cast<void*>(&color), &w[6], sizeof(color));
        EXPECT_EQ(plain[i].color.GetUInt32(), color.GetUInt32());
        EXPECT_EQ(plain[i].u, w[7]);
        EXPECT_EQ(plain[i].v, w[8]);
        // For a unit vector the absolute components add up to 1 only if it lies on a coordinate
        // axis; any slanted direction gives more.
        EXPECT_FLOAT_EQ(1.0f, std::fabs(w[9]) + std::fabs(w[10]) + std::fabs(w[11])) << "a unit axis along the line";
        EXPECT_EQ(0.0f, w[11]);
        EXPECT_EQ(1.0f, w[12]);
    }
    EXPECT_EQ(-7.0f, v[8 * 13]);
}

TEST(TrailGeometry, NoVertexMemoryWritesNothing)
{
    TrailScene s(1);
    s.SetTrail(0, {1.0f});
    // One stored point and the head need exactly these 6 vertices, so the result of 0 comes from
    // the null pointer and not from a short reservation.
    EXPECT_EQ(0u, WriteTrailGeometry(s.job, nullptr, 6));
}
} // namespace trail_geometry_tests
