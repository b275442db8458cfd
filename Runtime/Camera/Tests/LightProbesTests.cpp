// Light probes: the walk through the tetrahedralization inside and outside the
// hull, the outer-cell polynomials, refused assets, realtime coefficients, probe
// sets, SH packing, interpolation and the coefficient type of a render node.
#include <gtest/gtest.h>

#include "Runtime/Camera/LightProbeSampling.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/Tests/LightProbeTestSupport.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <cmath>

namespace light_probes_tests
{
using namespace light_probe_test_support;

// Checks light probe lookup from the geometric walk up to the values a renderer reads. A walk
// starts at a hint cell, follows neighbours until it finds the cell holding the point, and returns
// the cell with its weights; interpolation then sums the coefficients of that cell's probes. Walk
// and polynomial tests work on plain tetrahedralization data, while the fixture supplies a
// LightProbes object for tests that need SetData, realtime arrays or serialization. The data comes
// from UnitTetrahedron: cell 0 is the inner tetrahedron and cells 1 to 4 lie past the faces
// opposite vertices 0 to 3.
class LightProbesTest : public testing::Test
{
protected:
    void SetUp() override { probes = Object::Produce<LightProbes>(); }
    void TearDown() override { DestroySingleObject(probes); }
    LightProbes* probes = nullptr;
};

// A negative weight tells the walk which neighbour to enter. For (0.6, 0.5, 0.4) the fourth weight
// is 1 - 1.5 = -0.5, which leads past the face opposite vertex 3 to cell 4. For (0.3, 0.2, -0.5)
// the third weight is negative and leads to cell 3. A weight of exactly 0, as on a face, keeps the
// point in the inner cell.
TEST(LightProbeWalk, FindsTheCellOfPointsInsideAndOutsideTheHull)
{
    const LightProbes::LightProbeData data = UnitTetrahedron();
    ASSERT_TRUE(LightProbes::CheckTetrahedralization(data).empty());
    struct Case
    {
        const char* name;
        Vector3f point;
        // Cell to start from. -1 means none, and 5 is one past the last cell, which must be
        // handled like no hint instead of being used as an index.
        int hint;
        int cell;
    } cases[] = {
        {"inside, no hint", Vector3f(0.1f, 0.2f, 0.3f), -1, 0},
        {"inside, hint past the end", Vector3f(0.1f, 0.2f, 0.3f), 5, 0},
        {"on a face", Vector3f(0.0f, 0.5f, 0.25f), -1, 0},
        {"inside, hint an outer cell", Vector3f(0.1f, 0.2f, 0.3f), 1, 0},
        {"past the slanted face", Vector3f(0.6f, 0.5f, 0.4f), -1, 4},
        {"below the base", Vector3f(0.3f, 0.2f, -0.5f), 0, 3},
    };
    for (const Case& c : cases)
    {
        int cell = c.hint;
        // The 9s and the -7 cannot be results of these cases, so a value the walk fails to write,
        // or writes needlessly, shows up.
        Vector4f weights(9, 9, 9, 9);
        float t = -7.0f;
        data.GetLightProbeInterpolationWeights(c.point, cell, weights, t);
        EXPECT_EQ(c.cell, cell) << c.name;
        EXPECT_GE(weights.x, 0.0f) << c.name;
        EXPECT_GE(weights.y, 0.0f) << c.name;
        EXPECT_GE(weights.z, 0.0f) << c.name;
        EXPECT_GE(weights.w, 0.0f) << c.name;
        EXPECT_NEAR(1.0f, weights.x + weights.y + weights.z + weights.w, 1e-5f) << c.name;
        if (c.cell == 0)
        {
            // The inner matrix is the identity, so the first weight is simply x.
            EXPECT_FLOAT_EQ(c.point.x, weights.x) << c.name;
            // With hint 1 the walk begins in an outer cell, which writes t before the inner cell
            // is reached.
            if (c.hint != 1)
            {
                EXPECT_EQ(-7.0f, t) << c.name; // left alone by inner tetrahedra
            }
            continue;
        }
        // Outside: weight 3 is 0, and the point lies in the face moved out along the rays by t.
        EXPECT_EQ(0.0f, weights.w) << c.name;
        EXPECT_GT(t, 0.0f) << c.name;
        const Tetrahedron& outer = data.tetrahedra[cell];
        // Puts the point together again from the result: each face vertex is moved by t along its
        // hull ray and weighted. This checks weights and t jointly, since a wrong t cannot be
        // hidden by weights that sum to 1.
        Vector3f rebuilt(0, 0, 0);
        const float w[3] = {weights.x, weights.y, weights.z};
        for (int k = 0; k < 3; k++)
            rebuilt += w[k] * (data.positions[outer.indices[k]] + t * data.hullRays[outer.indices[k]]);
        EXPECT_NEAR(c.point.x, rebuilt.x, 1e-4f) << c.name;
        EXPECT_NEAR(c.point.y, rebuilt.y, 1e-4f) << c.name;
        EXPECT_NEAR(c.point.z, rebuilt.z, 1e-4f) << c.name;
    }
}

// The point lies on the inner side of the slanted face, so t is negative. The fixed answer (0, 0,
// 0, -1) makes the fourth weight the smallest, and the fourth neighbour of an outer cell is the
// inner tetrahedron, so the walk goes back into the hull.
TEST(LightProbeWalk, InsideTheHullAnOuterCellSendsTheWalkBehindItsFace)
{
    const LightProbes::LightProbeData data = UnitTetrahedron();
    const Tetrahedron& outer = data.tetrahedra[4];
    const Vector3f* vertices[3] = {&data.positions[outer.indices[0]], &data.positions[outer.indices[1]],
                                   &data.positions[outer.indices[2]]};
    Vector4f weights;
    float t = 0.0f;
    GetBarycentricCoordinatesForOuterCell(vertices, data.hullRays, Vector3f(0.1f, 0.1f, 0.1f), outer, weights, t);
    EXPECT_EQ(Vector4f(0.0f, 0.0f, 0.0f, -1.0f), weights);
    EXPECT_LT(t, 0.0f);
}

// Two identical cells that name each other on every side can never contain (2, 2, 2). Without a
// stop on revisiting, the walk 0, 1, 0, 1 would not end. It returns cell 0 with weights that are
// still negative: the fourth is 1 - 6 = -5.
TEST(LightProbeWalk, AWalkBetweenTwoCellsStopsAtTheSecondVisit)
{
    LightProbes::LightProbeData data = UnitTetrahedron();
    // Drops the outer cells, leaving 0 and 1 as the valid neighbour indices.
    data.tetrahedra.resize_initialized(2);
    data.tetrahedra[1] = data.tetrahedra[0];
    for (int k = 0; k < 4; k++)
    {
        data.tetrahedra[0].neighbours[k] = 1;
        data.tetrahedra[1].neighbours[k] = 0;
    }
    int cell = 0;
    Vector4f weights;
    float t = 0.0f;
    data.GetLightProbeInterpolationWeights(Vector3f(2.0f, 2.0f, 2.0f), cell, weights, t);
    EXPECT_EQ(0, cell);
    EXPECT_LT(weights.w, 0.0f);
}

// The root is the distance t of an outer cell. For cubics the leading coefficient is 1, so a, b, c
// belong to t^2, t and 1; for quadratics a belongs to t^2. The first cubic is (t - 1)(t - 2)(t -
// 3), the second (t - 2)(t^2 + 1). Degenerate input gives 0 instead of dividing by zero or taking
// the root of a negative number.
TEST(LightProbeWalk, OuterCellPolynomials)
{
    using namespace LightProbeUtils;
    struct Case
    {
        float a, b, c;
        bool cubic;
        float t;
    } cases[] = {
        {-6.0f, 11.0f, -6.0f, true, 1.0f}, // roots 1, 2, 3: the smallest non-negative
        {-2.0f, 1.0f, -2.0f, true, 2.0f},  // one real root
        {6.0f, 11.0f, 6.0f, true, -1.0f},  // roots -1, -2, -3: the largest
        {0.0f, 0.0f, 5.0f, false, 0.0f},   // a = b = 0
        {0.0f, 2.0f, -3.0f, false, 1.5f},  // linear
        {1.0f, 0.0f, 1.0f, false, 0.0f},   // negative discriminant
        {1.0f, -3.0f, 2.0f, false, 2.0f},  // the larger root
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.t, c.cubic ? SolveCubic(c.a, c.b, c.c) : SolveQuadratic(c.a, c.b, c.c), 1e-4f)
            << c.a << " " << c.b << " " << c.c;
}

// Each case spoils one thing in data that is otherwise accepted, at the nearest value out of
// range: 5 cells make neighbour 5 invalid, 4 probes make vertex 4 invalid, and a set at offset 2
// with 3 probes ends at 5. A negative fourth index is legal, as it marks an outer cell, so the
// vertex case uses the first index.
TEST_F(LightProbesTest, AssetsWhoseIndicesDoNotFitAreRefused)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough, because the lambdas capture nothing.
        void (*breakIt)(LightProbes::LightProbeData&);
    } cases[] = {
        {"neighbour past the cells", [](LightProbes::LightProbeData& d) { d.tetrahedra[2].neighbours[1] = 5; }},
        {"negative neighbour", [](LightProbes::LightProbeData& d) { d.tetrahedra[0].neighbours[3] = -1; }},
        {"vertex past the probes", [](LightProbes::LightProbeData& d) { d.tetrahedra[0].indices[2] = 4; }},
        {"negative inner vertex", [](LightProbes::LightProbeData& d) { d.tetrahedra[1].indices[0] = -1; }},
        {"hull rays short", [](LightProbes::LightProbeData& d) { d.hullRays.resize_initialized(3); }},
        {"probe set past the probes",
         [](LightProbes::LightProbeData& d) {
             d.probeSets.push_back(ProbeSetIndex{Hash128(1, 1), 2, 3});
         }},
    };
    for (const Case& c : cases)
    {
        // Built anew for every case, so that the damage does not add up.
        LightProbes::LightProbeData data = UnitTetrahedron();
        c.breakIt(data);
        LogCapture log;
        EXPECT_FALSE(probes->SetData(data, dynamic_array<SphericalHarmonicsL2>(kMemTempAlloc),
                                     dynamic_array<ProbeOcclusionRecord>(kMemTempAlloc)))
            << c.name;
        EXPECT_EQ(1u, log.CountContaining("were refused")) << c.name;
        // A refusal leaves the object empty and keeps no part of the data.
        EXPECT_EQ(0, probes->GetNumProbes()) << c.name;
        EXPECT_TRUE(probes->GetData().tetrahedra.empty()) << c.name;
    }
}

// An array of the wrong length is ignored without a notification, and so is null when nothing was
// set. The accepted array is announced once.
TEST_F(LightProbesTest, RealtimeCoefficientsNeedOneEntryPerProbe)
{
    // Static, because the callback captures nothing and could not reach a local. It is reset for
    // the case that the test runs more than once in a process.
    static int s_Calls = 0;
    s_Calls = 0;
    auto count = [] { s_Calls++; };
    GlobalCallbacks::Get().lightProbesChanged.Register(count);
    ASSERT_TRUE(probes->SetData(UnitTetrahedron(), dynamic_array<SphericalHarmonicsL2>(kMemTempAlloc),
                                dynamic_array<ProbeOcclusionRecord>(kMemTempAlloc)));
    dynamic_array<SphericalHarmonicsL2> shortArray(kMemTempAlloc);
    shortArray.resize_initialized(3);
    probes->SetRealtimeCoefficients(&shortArray);
    probes->SetRealtimeCoefficients(nullptr);
    EXPECT_EQ(nullptr, probes->GetRealtimeCoefficients());
    // The callback was registered before SetData, so this also shows that SetData does not
    // announce a change.
    EXPECT_EQ(0, s_Calls);
    dynamic_array<SphericalHarmonicsL2> full(kMemTempAlloc);
    full.resize_initialized(4);
    probes->SetRealtimeCoefficients(&full);
    // The same address comes back: the probes refer to the caller's array and do not copy it.
    EXPECT_EQ(&full, probes->GetRealtimeCoefficients());
    EXPECT_EQ(1, s_Calls);
    GlobalCallbacks::Get().lightProbesChanged.Unregister(count);
}

// A set is a hash with an offset and a size into the probe array. The direct lookup knows just the
// sets registered as not tetrahedralized, while the hash map is built from all sets in the data.
TEST_F(LightProbesTest, ProbeSetsByHash)
{
    LightProbes::LightProbeData data = UnitTetrahedron();
    data.probeSets.push_back(ProbeSetIndex{Hash128(9, 9), 0, 3});
    data.probeSets.push_back(ProbeSetIndex{Hash128(2, 2), 3, 1});
    ASSERT_TRUE(probes->SetData(data, dynamic_array<SphericalHarmonicsL2>(kMemTempAlloc),
                                dynamic_array<ProbeOcclusionRecord>(kMemTempAlloc)));
    probes->SetNonTetrahedralizedProbeSet(Hash128(2, 2), 1);
    EXPECT_EQ(std::make_pair(3, 1), probes->GetNonTetrahedralizedProbeSetIndexOffsetAndSize(Hash128(2, 2)));
    // This set is in the data but was not registered, so the lookup answers offset -1 and size 0.
    EXPECT_EQ(std::make_pair(-1, 0), probes->GetNonTetrahedralizedProbeSetIndexOffsetAndSize(Hash128(9, 9)));
    vector_map<Hash128, ProbeSetIndex> map;
    LightProbes::CalculateProbeSetHashToIndex(probes->GetData(), map);
    EXPECT_EQ(2u, map.size());
    EXPECT_EQ(3, LightProbes::GetPendingCoefficientsOffset(map, Hash128(2, 2)));
    EXPECT_EQ(-1, LightProbes::GetPendingCoefficientsOffset(map, Hash128(4, 4)));

    LightProbes* copy = Object::Produce<LightProbes>();
    // Reads the written bytes into a fresh object. AwakeFromLoad must follow, as after any load,
    // before the copy is queried.
    transfer_test_support::ReadObject(*copy, transfer_test_support::WriteObject(*probes));
    copy->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(4, copy->GetNumProbes());
    EXPECT_EQ(5u, copy->GetData().tetrahedra.size());
    // Looks at the sign alone: both markers of an outer cell, -1 for cubic and -2 for quadratic,
    // become -2 here.
    EXPECT_EQ(-2, copy->GetData().tetrahedra[1].indices[3] < 0 ? -2 : 0);
    // The registration was made on the original and has to survive the round trip.
    EXPECT_EQ(std::make_pair(3, 1), copy->GetNonTetrahedralizedProbeSetIndexOffsetAndSize(Hash128(2, 2)));
    DestroySingleObject(copy);
}

// At (0.1, 0.2, 0.3) the weights are 0.1, 0.2, 0.3 and 0.4. Baked light is in red and realtime
// light in green, so each result shows which source it came from.
TEST_F(LightProbesTest, InterpolationSumsWeightedProbesOfTheCoefficientType)
{
    dynamic_array<SphericalHarmonicsL2> baked(kMemTempAlloc);
    baked.resize_initialized(4);
    for (int i = 0; i < 4; i++)
    {
        baked[i].SetZero();
        baked[i].sh[0] = float(i + 1);
    }
    dynamic_array<ProbeOcclusionRecord> occlusion(kMemTempAlloc);
    for (int i = 0; i < 4; i++)
        occlusion.push_back(ProbeOcclusionRecord{{7, -1, -1, -1}, {float(i) / 4.0f, 0, 0, 0}, {1, -1, -1, -1}});
    ASSERT_TRUE(probes->SetData(UnitTetrahedron(), baked, occlusion));
    dynamic_array<SphericalHarmonicsL2> realtime(kMemTempAlloc);
    realtime.resize_initialized(4);
    for (SphericalHarmonicsL2& sh : realtime)
    {
        sh.SetZero();
        sh.sh[9] = 1.0f;
    }
    probes->SetRealtimeCoefficients(&realtime);

    LightProbeContext context;
    context.probes = probes;
    context.realtimeCoefficients = probes->GetRealtimeCoefficients();
    // Scales realtime light alone: green becomes 1 * 2 = 2, while baked red stays 0.1 + 0.4 + 0.9
    // + 1.6 = 3.
    context.indirectOutputScale = 2.0f;
    const LightProbeSamplingCoordinates at =
        CalculateLightProbeSamplingCoordinates(context, Vector3f(0.1f, 0.2f, 0.3f), -1);
    ASSERT_EQ(0, at.cell);
    SphericalHarmonicsL2 sh;
    InterpolateLightProbeCoefficients(context, at, kLightProbeCoefficientsBakedAndRealtime, sh);
    EXPECT_NEAR(0.1f * 1 + 0.2f * 2 + 0.3f * 3 + 0.4f * 4, sh.sh[0], 1e-5f);
    EXPECT_NEAR(2.0f, sh.sh[9], 1e-5f);
    // sh still holds the green value of the previous call, so a zero proves that the output is
    // overwritten, not added to.
    InterpolateLightProbeCoefficients(context, at, kLightProbeCoefficientsBaked, sh);
    EXPECT_EQ(0.0f, sh.sh[9]);
    // Light 7 has records in these probes: 0.05 + 0.15 + 0.3 = 0.5. Light 3 has none and counts as
    // unoccluded, 1.
    EXPECT_NEAR(0.2f * 0.25f + 0.3f * 0.5f + 0.4f * 0.75f, GetInterpolatedLightOcclusion(context, at, 7), 1e-5f);
    EXPECT_EQ(1.0f, GetInterpolatedLightOcclusion(context, at, 3));
    Vector4f mask(1, 1, 1, 1);
    GetInterpolatedLightOcclusionMask(context, at, mask);
    // The records name channel 1, which is y; channels without a record keep 1.
    EXPECT_NEAR(0.5f, mask.y, 1e-5f);
    EXPECT_EQ(1.0f, mask.x);
    probes->SetRealtimeCoefficients(nullptr);

    // A context without probes must ignore the hint, answer cell -1 and still write zeros into the
    // output.
    LightProbeContext none;
    const LightProbeSamplingCoordinates nowhere = CalculateLightProbeSamplingCoordinates(none, Vector3f(0, 0, 0), 3);
    EXPECT_EQ(-1, nowhere.cell);
    InterpolateLightProbeCoefficients(none, nowhere, kLightProbeCoefficientsBaked, sh);
    EXPECT_EQ(0.0f, sh.sh[0]);
}

// Each colour has nine coefficients, so green starts at 9 and blue at 18. A packed vector holds
// terms 3, 1, 2 and then term 0 minus term 6. With the flag false the last component moves to the
// front: green becomes 9 - 15 = -6, 12, 10, 11.
TEST(LightProbeShaderValues, LinearTermsPackForTheDevice)
{
    SphericalHarmonicsL2 sh;
    for (int i = 0; i < 27; i++)
        sh.sh[i] = float(i);
    Vector4f packed[3];
    GetShaderSHL1CoeffsFromNormalizedSH(sh, packed, true);
    EXPECT_EQ(Vector4f(3, 1, 2, 0 - 6), packed[0]);
    EXPECT_EQ(Vector4f(21, 19, 20, 18 - 24), packed[2]);
    GetShaderSHL1CoeffsFromNormalizedSH(sh, packed, false);
    EXPECT_EQ(Vector4f(9 - 15, 12, 10, 11), packed[1]);
}

// The lightmap indices are looked at first, then the probe usage, then whether the LOD mask lets a
// renderer with a baked lightmap take realtime probes. That exception also needs realtime GI: the
// same node gives 4 with it and 0 without.
TEST(LightProbeCoefficientType, FollowsLightmapsUsageAndLOD)
{
    LightProbeContext context;
    context.probesBaked = true;
    context.probesTetrahedralized = true;
    struct Case
    {
        // Lightmap indices of the node; 0xFFFF means that it has none.
        uint16_t baked, realtime;
        uint32_t usage;
        bool explicitProbe;
        uint8_t lodMask;
        bool realtimeGI;
        bool tetrahedralized;
        int type;
    } cases[] = {
        {0xFFFF, 3, 1, false, 0, true, true, 0},      // a realtime lightmap wins over probes
        {0xFFFF, 0xFFFF, 0, false, 0, true, true, 1}, // neither: the ambient probe
        {0xFFFF, 0xFFFF, 1, false, 0, true, true, 6},  {2, 0xFFFF, 1, false, 0, true, true, 0},
        {2, 0xFFFF, 1, false, 2, true, true, 4}, // a lower LOD of a baked renderer: realtime probes
        {0xFFFF, 0xFFFF, 1, false, 2, true, true, 6},  {2, 0xFFFF, 1, false, 2, false, true, 0},
        {0xFFFF, 0xFFFF, 1, false, 0, true, false, 1}, // not tetrahedralized
        {0xFFFF, 0xFFFF, 0, true, 0, true, false, 6},  // one explicit probe needs only baked probes
    };
    for (const Case& c : cases)
    {
        RenderNode node = {};
        node.lightmapIndex = c.baked;
        node.realtimeLightmapIndex = c.realtime;
        node.lodMask = c.lodMask;
        node.SetFlags((c.usage << kLightProbeUsageShift) | (c.explicitProbe ? kExplicitLightProbeBit : 0u));
        // Belongs to the context and not to the node, so it has to be set again for each row.
        context.probesTetrahedralized = c.tetrahedralized;
        EXPECT_EQ(c.type, GetLightProbesCoefficientType(context, node, c.realtimeGI))
            << c.baked << " " << c.realtime << " " << c.usage << " " << int(c.lodMask);
    }
}
} // namespace light_probes_tests
