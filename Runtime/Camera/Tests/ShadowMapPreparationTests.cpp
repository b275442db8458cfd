// Shadow map preparation: map sizes, cascade splits and fitting, cube faces, the spot
// view and the header a camera cull's shadowed light gets.
#include <gtest/gtest.h>

#include "Runtime/Camera/ShadowMapPreparation.h"
#include "Runtime/Camera/Tests/LightTestSupport.h"
#include "Runtime/Camera/Tests/ShadowTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Jobs/Jobs.h"

#include <cmath>

using light_tests::LightWorld;
using shadow_tests::ScopedShadowQuality;

namespace shadow_map_tests
{
// Device limits for the scope of a test.
class ScopedCaps
{
public:
    // The initialiser list copies the current limits before the body overwrites them, so m_Saved
    // holds what was there when the scope began. Nested scopes therefore unwind correctly as long
    // as they end in reverse order.
    ScopedCaps(int maxRenderTexture, int maxCube, int videoMemory, bool reversed = false)
        : m_Saved(GetGraphicsCaps().m_MaxRenderTextureSize, GetGraphicsCaps().m_MaxCubeMapSize,
                  GetGraphicsCaps().m_VideoMemoryMB, GetGraphicsCaps().m_UsesReversedZBuffer)
    {
        Set(maxRenderTexture, maxCube, videoMemory, reversed);
    }
    // Puts back all four limits together, including the depth direction, so a test that turned
    // reversed depth on does not change the ones after it.
    ~ScopedCaps() { Set(m_Saved.rt, m_Saved.cube, m_Saved.memory, m_Saved.reversed); }

private:
    struct Values
    {
        Values(int r, int c, int m, bool z) : rt(r), cube(c), memory(m), reversed(z) {}
        int rt, cube, memory;
        bool reversed;
    };
    static void Set(int rt, int cube, int memory, bool reversed)
    {
        // The caps are reached by reference and changed in place, so the change shows to all code
        // that reads them until the destructor runs.
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.m_MaxRenderTextureSize = rt;
        caps.m_MaxCubeMapSize = cube;
        caps.m_VideoMemoryMB = memory;
        caps.m_UsesReversedZBuffer = reversed;
    }
    Values m_Saved;
};

// Returns the homogeneous result undivided. Callers divide x, y and z by w themselves, which
// matters for a spot light's perspective matrix, where w varies with depth.
Vector4f Apply(const Matrix4x4f& m, const Vector3f& p)
{
    return m.MultiplyVector4(Vector4f(p.x, p.y, p.z, 1.0f));
}

// A scene with a camera and a cube at the origin, culled with the given quality level.
struct ShadowScene
{
    // The quality level must be in place before the cull reads it, and edit runs while the quality
    // member is being built, ahead of the world, camera and light. Tests may still change the
    // camera or lights between construction and Cull().
    explicit ShadowScene(const std::function<void(QualitySettings::QualitySetting&)>& edit) : quality(edit)
    {
        camera = &world.MakeCamera(Vector3f(0, 2, -10));
        world.MakeCube(Vector3f(0, 0, 0));
        sun = &world.MakeLight(kLightDirectional, Vector3f(0, 10, 0));
        LightWorld::Aim(*sun, Normalize(Vector3f(0.2f, -1.0f, 0.3f)));
        sun->SetShadowType(kShadowHard);
    }
    // Sync() follows the cull at once because the tests read activeLights and shadowedLights
    // straight from the results.
    void Cull()
    {
        world.Cull(*camera, results);
        results.Sync();
    }
    // Goes through two lists: index picks an entry of shadowedLights, whose lightIndex picks the
    // light in activeLights. Neither step checks its range, so tests assert the number of shadowed
    // lights first.
    const ActiveLight& Shadowed(int index) const
    {
        return results.activeLights.lights[size_t(results.shadowedLights[size_t(index)].lightIndex)];
    }
    // Member order matters. The quality scope is declared first, so it is built before the world
    // and destroyed after the results and the world are gone.
    ScopedShadowQuality quality;
    LightWorld world;
    Camera* camera = nullptr;
    Light* sun = nullptr;
    CullResults results;
};
} // namespace shadow_map_tests

using namespace shadow_map_tests;

TEST(ShadowMapPreparation, MapSizes)
{
    ShadowCullData data;
    data.viewWidth = 800.0f;
    data.viewHeight = 600.0f;
    struct Case
    {
        LightType type;
        Vector2f projected;
        int shift;
        // A positive value asks for that resolution and is rounded up to a power of two, while -1
        // leaves the size to be worked out from the view and the projected size.
        int custom;
        int deviceMax;
        int videoMemory;
        int size;
    };
    // The first two rows show that a custom size ignores the shift: 3000 becomes 4096, and with
    // shift 2 it is still held only by the device's 2048. For a computed size the shift halves
    // once per step, so a directional 4096 becomes 2048 at shift 1; at shift 12 it would be 1, and
    // the floor of 32 takes over.
    const Case cases[] = {
        {kLightSpot, Vector2f(0.5f, 0.5f), 0, 3000, 16384, 1024, 4096},  // next power of two, no shift
        {kLightSpot, Vector2f(0.5f, 0.5f), 2, 3000, 2048, 1024, 2048},   // the device's cap
        {kLightSpot, Vector2f(0.5f, 0.5f), 0, 20000, 16384, 1024, 8192}, // never past 8192
        {kLightSpot, Vector2f(0.0f, 0.0f), 0, -1, 16384, 1024, 16},      // projected size 0
        {kLightSpot, Vector2f(0.5f, 0.5f), 0, -1, 16384, 1024, 1024},    // 2 x 400 -> 1024
        {kLightSpot, Vector2f(1.0f, 1.0f), 0, -1, 16384, 256, 1024},     // small memory limit
        {kLightPoint, Vector2f(0.5f, 0.5f), 0, -1, 16384, 1024, 512},    // 400 -> 512
        {kLightPoint, Vector2f(1.0f, 1.0f), 0, -1, 16384, 256, 512},     //
        {kLightDirectional, Vector2f(1, 1), 0, -1, 16384, 1024, 4096},   // 800 x 3.8 -> 4096
        {kLightDirectional, Vector2f(1, 1), 1, -1, 16384, 1024, 2048},   // shifted: limit 2048
        {kLightDirectional, Vector2f(1, 1), 3, -1, 16384, 256, 512},     //
        {kLightDirectional, Vector2f(1, 1), 12, -1, 16384, 1024, 32},    // never below 32
        {kLightArea, Vector2f(1, 1), 0, -1, 16384, 1024, 128},           //
    };
    for (const Case& c : cases)
    {
        // Built inside the loop so each row's limits are undone before the next row sets its own.
        // The device maximum is used for both flat and cube maps, so one column serves spot and
        // point rows.
        ScopedCaps caps(c.deviceMax, c.deviceMax, c.videoMemory);
        EXPECT_EQ(c.size, CalculateShadowMapSize(data, c.type, c.projected, c.shift, c.custom))
            << int(c.type) << " " << c.shift << " " << c.custom << " " << c.videoMemory;
    }
}

TEST(ShadowMapPreparation, CascadeSplitsContinuePastTheCount)
{
    float d[5], f[5];
    // With two cascades only the 0.25 split counts: 0.3 + 0.25 x 39.7 = 10.225. Entries past the
    // last cascade are still filled, each 1.01 times the one before (40, 40.4, 40.804), so all
    // five slots hold rising values.
    CalculateCascadeSplits(2, 0.3f, 40.0f, 0.25f, Vector3f(0.1f, 0.2f, 0.5f), d, f);
    const float distances[5] = {0.3f, 10.225f, 40.0f, 40.4f, 40.804f};
    const float fractions[5] = {0.0f, 0.25f, 1.0f, 1.01f, 1.0201f};
    for (int i = 0; i < 5; i++)
    {
        EXPECT_NEAR(distances[i], d[i], 1e-4f) << i;
        EXPECT_NEAR(fractions[i], f[i], 1e-5f) << i;
    }
    // With four cascades the three fractions apply to the range of 100 and start from the near
    // distance: 1 + 0.1 x 100 = 11, then 21 and 51, with the far distance last.
    CalculateCascadeSplits(4, 1.0f, 101.0f, 0.25f, Vector3f(0.1f, 0.2f, 0.5f), d, f);
    EXPECT_NEAR(11.0f, d[1], 1e-4f);
    EXPECT_NEAR(21.0f, d[2], 1e-4f);
    EXPECT_NEAR(51.0f, d[3], 1e-4f);
    EXPECT_NEAR(101.0f, d[4], 1e-4f);
}

TEST(ShadowMapPreparation, SmallGeometryHelpers)
{
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
    Matrix4x4f out;
    // Without the flag the matrix must come through unchanged, hence the tolerance of zero.
    GetProjMatrixForShadowToWorldComposition(false, projection, out);
    EXPECT_TRUE(CompareApproximately(projection, out, 0.0f));
    GetProjMatrixForShadowToWorldComposition(true, projection, out);
    for (int column = 0; column < 4; column++)
    {
        // Only the depth row changes sign; row 3, which produces w, must stay or the perspective
        // divide would change too. Negation is exact in floating point, so plain equality is
        // enough.
        EXPECT_EQ(-projection.Get(2, column), out.Get(2, column));
        EXPECT_EQ(projection.Get(3, column), out.Get(3, column));
    }

    // Squared distances: r_s^2 > r_c^2 + d^2 at both ends, not r_s > r_c + d.
    const ShadowCapsule capsule{Vector3f(2, 0, 0), Vector3f(0, 2, 0), 1.0f};
    // Both ends lie 2 from the centre and the capsule radius is 1, so the threshold is 1 + 4 = 5.
    // A radius of 2.3 gives 5.29 and passes, 2.2 gives 4.84 and fails. The plain sum of radius and
    // distance would have asked for 3.
    EXPECT_TRUE(IsCapsuleInsideSphere(capsule, Sphere(Vector3f(0, 0, 0), 2.3f)));
    EXPECT_FALSE(IsCapsuleInsideSphere(capsule, Sphere(Vector3f(0, 0, 0), 2.2f)));

    // A ray leaving a unit box head-on through its far face: the distance plus a little.
    const Plane box[2] = {Plane(Vector3f(0, 0, -1), 10.0f), Plane(Vector3f(0, 0, 1), 10.0f)};
    // The planes bound z between -10 and 10, and the light runs along +z from the origin, so the
    // far face is 10 away. Given no planes, as in the next check, the length is 0.
    const float length =
        GetShadowVolumeLengthFromCasterAndFrustumAndLightDir(Vector3f(0, 0, 1), Vector3f(0, 0, 0), 1.0f, box, 2);
    EXPECT_GE(length, 10.0f);
    EXPECT_EQ(0.0f,
              GetShadowVolumeLengthFromCasterAndFrustumAndLightDir(Vector3f(0, 0, 1), Vector3f(0, 0, 0), 1.0f, box, 0));
}

// Stable fit with four cascades: each cascade's sphere lands in the middle of its own cell.
TEST(ShadowMapPreparation, FourCascadesFillTheirCellsOfTheMap)
{
    ShadowScene scene(
        [](QualitySettings::QualitySetting& level)
        {
            level.shadows = 1;
            level.shadowCascades = 4;
            level.shadowProjection = 1;
            level.shadowDistance = 40.0f;
        });
    scene.Cull();
    ASSERT_EQ(1u, scene.results.shadowedLights.size());
    MinMaxAABB bounds;
    bounds.Encapsulate(Vector3f(-0.5f, -0.5f, -0.5f));
    bounds.Encapsulate(Vector3f(0.5f, 0.5f, 0.5f));
    // Built directly rather than through PrepareShadowMaps, so the fields that
    // ComputeShadowMapMatrices needs, such as projection, size, cascade count and splits, are
    // filled in by hand before it is called.
    ShadowMapJobHeader* h =
        ShadowMapJobHeader::Create(scene.results.shadowCullData, *scene.Shadowed(0).lightData, &bounds);
    h->projection = kShadowProjStableFit;
    h->implicitProjection = scene.results.shadowCullData.implicitProjection;
    h->cameraToWorld = scene.results.shadowCullData.cameraToWorld;
    h->width = h->height = 2048;
    h->cascadeCount = 4;
    // The splits fall at 4.27, 10.225, 20.15 and 40. That puts the near box, about 2 units from
    // the camera, in the first cascade's slice and the far box, about 35 units away, in the last
    // one.
    CalculateCascadeSplits(4, 0.3f, 40.0f, 0.25f, Vector3f(0.1f, 0.25f, 0.5f), h->splitDistances, h->splitFractions);
    h->inFrustumCasterBounds = bounds;
    // Casters at the camera's feet and far down the view.
    const AABB nearBox(Vector3f(0, 0, -8), Vector3f(0.5f, 0.5f, 0.5f));
    const AABB farBox(Vector3f(0, 0, 25), Vector3f(0.5f, 0.5f, 0.5f));
    // The entries are given the addresses of the two local boxes, so the boxes have to stay alive
    // while the header works with its casters.
    h->casters.push_back(ShadowCasterData{&nearBox, 0, 1, 0, 0});
    h->casters.push_back(ShadowCasterData{&farBox, 1, 1, 0, 0});
    ComputeShadowMapMatrices(*h);

    // Four cascades make a 2 x 2 grid, so each cell is half of the 2048 map in both directions.
    EXPECT_EQ(2, h->columns);
    EXPECT_EQ(2, h->rows);
    EXPECT_EQ(1024, h->cascadeWidth);
    EXPECT_EQ(1024, h->cascadeHeight);
    for (int c = 0; c < 4; c++)
    {
        const ShadowCascadeInfo& info = h->cascades[c];
        ASSERT_TRUE(info.enabled) << c;
        // The fourth component of a split sphere is the squared radius, not the radius.
        EXPECT_NEAR(info.sphereRadius * info.sphereRadius, h->splitSpheres[c].w, 1e-2f);
        const Vector4f p = Apply(h->worldToShadow[c], info.sphereCenter);
        // Within a texel or two of the cell's centre: the box centre is snapped to texels.
        EXPECT_NEAR(0.25f + 0.5f * float(c % 2), p.x / p.w, 0.01f) << c;
        EXPECT_NEAR(0.25f + 0.5f * float(c / 2), p.y / p.w, 0.01f) << c;
        EXPECT_GT(p.z / p.w, 0.0f);
        EXPECT_LT(p.z / p.w, 1.0f);
        if (c > 0)
        {
            EXPECT_GT(info.sphereRadius, h->cascades[c - 1].sphereRadius);
        }
    }
    // Each caster goes to the cascades whose spheres its shadow can reach.
    EXPECT_NE(0u, h->casters[0].cascadeMask & 1u);
    EXPECT_EQ(0u, h->casters[1].cascadeMask & 1u);
    EXPECT_NE(0u, h->casters[1].cascadeMask & 8u);
    h->Release();
}

TEST(ShadowMapPreparation, HeaderOfACulledLight)
{
    ScopedCaps caps(16384, 16384, 1024, true);
    ShadowScene scene(
        [](QualitySettings::QualitySetting& level)
        {
            level.shadows = 1;
            level.shadowCascades = 2;
            level.shadowCascade2Split = 0.25f;
            level.shadowDistance = 40.0f;
        });
    // Fixes the sun's map size so the width below does not depend on the view's size. It has to be
    // set before the cull.
    scene.sun->GetWritableLightData().m_Shadows.m_CustomResolution = 2048;
    Light& spot = scene.world.MakeLight(kLightSpot, Vector3f(0, 5, 0));
    LightWorld::Aim(spot, Vector3f(0, -1, 0));
    spot.SetRange(10.0f);
    spot.SetShadowType(kShadowHard);
    scene.Cull();
    ASSERT_EQ(2u, scene.results.shadowedLights.size());

    // The sun is expected at index 0 and the spot light at index 1, the order in which they were
    // added to the world.
    ShadowMapJobHeader* sun =
        PrepareShadowMaps(scene.results, scene.Shadowed(0), scene.results.shadowedLights[0].casterBounds);
    ASSERT_NE(nullptr, sun);
    EXPECT_EQ(2, sun->cascadeCount);
    // Two cascades sit side by side as 1024 cells, so the map keeps its full width and needs only
    // half the height.
    EXPECT_EQ(2048, sun->width);
    EXPECT_EQ(1024, sun->height);
    EXPECT_FALSE(sun->cube);
    EXPECT_NEAR(0.3f, sun->splitDistances[0], 1e-5f);
    EXPECT_NEAR(40.0f, sun->splitDistances[2], 1e-4f);
    // The casters and matrices are read only after this wait, since the header's job may still be
    // working on them. The sizes and splits above are ready as soon as PrepareShadowMaps returns.
    CompleteFenceInternal(sun->fence);
    // The test cube has no material with a shadow-caster pass: no casters, and every receiver
    // samples as not shadowed (reversed depth: element 14 is 1).
    EXPECT_TRUE(sun->casters.empty());
    for (const Matrix4x4f& m : sun->worldToShadow)
    {
        EXPECT_EQ(1.0f, m[15]);
        EXPECT_EQ(1.0f, m[14]);
        EXPECT_EQ(0.0f, m[0]);
    }
    sun->Release();

    ShadowMapJobHeader* spotHeader =
        PrepareShadowMaps(scene.results, scene.Shadowed(1), scene.results.shadowedLights[1].casterBounds);
    ASSERT_NE(nullptr, spotHeader);
    EXPECT_EQ(1, spotHeader->cascadeCount);
    EXPECT_EQ(spotHeader->width, spotHeader->height);
    CompleteFenceInternal(spotHeader->fence);
    // Called directly because the spot light has no casters either, and this test wants the real
    // fitted matrices. The wait above comes first so the job and this call do not work on one
    // header together.
    ComputeShadowMapMatrices(*spotHeader);
    // A point on the spot's axis lands in the middle of the map, in front of the light.
    const Vector4f p = Apply(spotHeader->worldToShadow[0], Vector3f(0, 0, 0));
    EXPECT_NEAR(0.5f, p.x / p.w, 1e-4f);
    EXPECT_NEAR(0.5f, p.y / p.w, 1e-4f);
    spotHeader->Release();

    // No caster bounds: nothing to render.
    MinMaxAABB empty;
    EXPECT_EQ(nullptr, PrepareShadowMaps(scene.results, scene.Shadowed(0), empty));
}

TEST(ShadowMapPreparation, OrthographicCameraHasOneCascade)
{
    ShadowScene scene(
        [](QualitySettings::QualitySetting& level)
        {
            level.shadows = 1;
            level.shadowCascades = 4;
        });
    scene.camera->SetOrthographic(true);
    scene.Cull();
    ASSERT_EQ(1u, scene.results.shadowedLights.size());
    ShadowMapJobHeader* h =
        PrepareShadowMaps(scene.results, scene.Shadowed(0), scene.results.shadowedLights[0].casterBounds);
    ASSERT_NE(nullptr, h);
    // The quality level asks for four cascades, so a count of 1 shows that the orthographic camera
    // overrides it. The single cascade then gets a square map.
    EXPECT_EQ(1, h->cascadeCount);
    EXPECT_EQ(h->width, h->height);
    h->Release();
}

TEST(ShadowMapPreparation, PointLightFacesLookAlongTheAxes)
{
    LightWorld world;
    Light& point = world.MakeLight(kLightPoint, Vector3f(1, 2, 3));
    point.SetRange(20.0f);
    ShadowCullData data;
    MinMaxAABB bounds;
    // A default cull data object and empty bounds are enough here, because the faces depend on the
    // light's position, range and near plane and not on a camera.
    ShadowMapJobHeader* h = ShadowMapJobHeader::Create(data, point.GetLightData(), &bounds);
    ComputeShadowMapMatrices(*h);
    const Vector3f axes[6] = {Vector3f(1, 0, 0),  Vector3f(-1, 0, 0), Vector3f(0, 1, 0),
                              Vector3f(0, -1, 0), Vector3f(0, 0, 1),  Vector3f(0, 0, -1)};
    for (int face = 0; face < 6; face++)
    {
        // The order of the faces is fixed as +x, -x, +y, -y, +z, -z, and both the directions and
        // the views are indexed by it.
        EXPECT_EQ(axes[face], h->faceDirections[face]) << face;
        // Two units along the face's axis: straight ahead, two units in front (view z -2).
        const Vector3f ahead = h->faceViews[face].MultiplyPoint3(Vector3f(1, 2, 3) + axes[face] * 2.0f);
        EXPECT_NEAR(0.0f, ahead.x, 1e-5f) << face;
        EXPECT_NEAR(0.0f, ahead.y, 1e-5f) << face;
        EXPECT_NEAR(-2.0f, ahead.z, 1e-5f) << face;
    }
    // near = max(shadow near plane 0.2, min(0.1, range / 100)); far = range x 1.01.
    Matrix4x4f expected;
    // With range 20 the inner minimum is min(0.1, 0.2) = 0.1, so the light's own 0.2 wins as near
    // plane, and far is 20 x 1.01 = 20.2. A 90 degree square view lets six faces cover all
    // directions without gaps.
    expected.SetPerspective(90.0f, 1.0f, 0.2f, 20.2f);
    EXPECT_TRUE(CompareApproximately(expected, h->faceProjections[0], 1e-5f));
    h->Release();
}
