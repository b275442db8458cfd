// Shadow caster culling: the caster volume's planes, the scene-side caster tests
// and the per-light caster lists of a camera cull.
#include <gtest/gtest.h>

#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/ShadowCasterCulling.h"
#include "Runtime/Camera/Tests/LightTestSupport.h"
#include "Runtime/Camera/Tests/ShadowTestSupport.h"
#include "Runtime/Jobs/Jobs.h"

#include <cmath>
#include <random>
#include <vector>

using light_tests::LightWorld;
using shadow_tests::ScopedShadowQuality;

namespace shadow_caster_tests
{
// A camera at the origin looking down -z: 90 degrees, square, near 1, far 10.
struct Frustum
{
    Frustum()
    {
        projection.SetPerspective(90.0f, 1.0f, 1.0f, 10.0f);
        ExtractProjectionPlanes(projection, planes);
        InvertMatrix4x4_Full(projection.GetPtr(), clipToWorld.GetPtr());
    }
    // A point inside, from fractions in [0, 1] across, up and in depth.
    Vector3f Inside(float u, float v, float depth) const
    {
        const float z = -(1.0f + 9.0f * depth);
        return Vector3f((2.0f * u - 1.0f) * -z, (2.0f * v - 1.0f) * -z, z);
    }
    ShadowCasterCull Cull(LightType type, const Vector3f& lightVector) const
    {
        ShadowCasterCull cull;
        CalculateShadowCasterCull(false, planes, clipToWorld, Vector3f(0, 0, 0), 1.0f, 1.0f, type, lightVector, cull,
                                  nullptr);
        return cull;
    }
    Matrix4x4f projection;
    Matrix4x4f clipToWorld;
    Plane planes[6];
};

bool InsideAll(const ShadowCasterCull& cull, const Vector3f& p, float tolerance)
{
    for (int i = 0; i < cull.count; i++)
        if (cull.planes[i].GetDistanceToPoint(p) < -tolerance)
            return false;
    return true;
}

bool HasPlane(const ShadowCasterCull& cull, const Plane& plane)
{
    for (int i = 0; i < cull.count; i++)
        if (SqrMagnitude(cull.planes[i].normal - plane.normal) < 1e-8f &&
            std::fabs(cull.planes[i].distance - plane.distance) < 1e-5f)
            return true;
    return false;
}

class CasterRenderer : public BaseRenderer
{
public:
    CasterRenderer() : BaseRenderer(kRendererMesh) {}
    uint32_t GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>(); }
};

// The world-box centres of a light's casters, all groups.
std::vector<Vector3f> CasterCentres(const CullResults& results, const ShadowedLight& light)
{
    std::vector<Vector3f> centres;
    for (int group = 0; group < kRendererGroupCount; group++)
    {
        const IndexList& list = light.casters.visible[group];
        for (int i = 0; i < list.size; i++)
            centres.push_back(results.sceneCullingParameters.renderers[group].bounds[list.items[i]].m_Center);
    }
    return centres;
}

bool Contains(const std::vector<Vector3f>& centres, const Vector3f& p)
{
    for (const Vector3f& c : centres)
        if (SqrMagnitude(c - p) < 1e-4f)
            return true;
    return false;
}
} // namespace shadow_caster_tests

using namespace shadow_caster_tests;

// Whatever can throw a shadow onto a visible point lies between it and the light: such
// points must pass every plane, for lights in every direction and position.
TEST(ShadowCasterCulling, CasterVolumeKeepsEverythingBetweenTheLightAndTheView)
{
    const Frustum f;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<float> wide(-30.0f, 30.0f);
    for (int round = 0; round < 200; round++)
    {
        const bool directional = round % 2 == 0;
        Vector3f light(wide(random), wide(random), wide(random));
        if (directional)
            light = Normalize(light);
        const ShadowCasterCull cull = f.Cull(directional ? kLightDirectional : kLightPoint, light);
        ASSERT_LE(cull.count, int(kMaxShadowCasterCullPlanes));
        for (int sample = 0; sample < 20; sample++)
        {
            const Vector3f seen = f.Inside(unit(random), unit(random), unit(random));
            const float t = unit(random);
            const Vector3f caster = directional ? seen - light * (40.0f * t) : seen + (light - seen) * t;
            EXPECT_TRUE(InsideAll(cull, caster, 1e-3f)) << round << " " << sample;
        }
    }
    // Behind a directional light's view volume nothing casts into it: the sun shines down,
    // and a box below the floor of the view throws its shadow further down.
    const ShadowCasterCull down = f.Cull(kLightDirectional, Vector3f(0, -1, 0));
    EXPECT_FALSE(InsideAll(down, Vector3f(0, -30, -5), 0.0f));
    EXPECT_TRUE(InsideAll(down, Vector3f(0, 30, -5), 0.0f));
}

TEST(ShadowCasterCulling, LightsNearAFrustumPlane)
{
    const Frustum f;
    const Plane& left = f.planes[0];
    // A point on the left plane inside every other plane, then pushed along the plane's normal.
    const Vector3f onLeft = f.Inside(0.0f, 0.5f, 0.5f);
    struct Case
    {
        float s;
        bool copied; // the plane itself is among the output
        bool moved;  // the output copy passes through the light
    };
    const Case cases[] = {{-0.02f, false, false}, {-0.0101f, false, false}, {-0.005f, false, true},
                          {0.0f, true, false},    {0.005f, true, false},    {0.5f, true, false}};
    for (const Case& c : cases)
    {
        const Vector3f light = onLeft + left.normal * c.s;
        const ShadowCasterCull cull = f.Cull(kLightPoint, light);
        EXPECT_EQ(c.copied, HasPlane(cull, left)) << c.s;
        bool throughLight = false;
        for (int i = 0; i < cull.count; i++)
            throughLight |= SqrMagnitude(cull.planes[i].normal - left.normal) < 1e-8f &&
                            std::fabs(cull.planes[i].GetDistanceToPoint(light)) < 1e-5f;
        EXPECT_EQ(c.moved || c.s == 0.0f, throughLight) << c.s;
        // A light inside the other five planes and too close to the left one forms no edge plane.
        if (c.s > -0.01f)
        {
            EXPECT_EQ(6, cull.count) << c.s;
        }
    }
    // Outside the left plane by a whole unit: the light sees the frustum's left silhouette,
    // which edge planes close.
    const ShadowCasterCull outside = f.Cull(kLightPoint, onLeft - left.normal * 1.0f);
    EXPECT_FALSE(HasPlane(outside, left));
    EXPECT_GT(outside.count, 5);
}

TEST(ShadowCasterCulling, EdgePlanesAndThePlaneLimit)
{
    const Frustum f;
    // The left-bottom edge runs from the near corner (-1, -1, -1) to the far one.
    const Vector3f edge = Normalize(Vector3f(-1, -1, -1));
    Plane plane;
    EXPECT_FALSE(AddShadowCasterCullPlane(false, f.planes, f.clipToWorld, Vector3f(0, 0, 0), 1.0f, 1.0f, 0, 2, 5,
                                          kLightDirectional, edge, plane));
    ASSERT_TRUE(AddShadowCasterCullPlane(false, f.planes, f.clipToWorld, Vector3f(0, 0, 0), 1.0f, 1.0f, 0, 2, 5,
                                         kLightDirectional, Vector3f(1, 0, 0), plane));
    // Oriented towards the frustum: its inside holds the view.
    EXPECT_GE(plane.GetDistanceToPoint(f.Inside(0.5f, 0.5f, 0.5f)), 0.0f);

    // Tested planes get no copy; the far plane's scale pulls the far edges in.
    const bool tested[6] = {true, true, true, true, false, false};
    ShadowCasterCull cull;
    CalculateShadowCasterCull(false, f.planes, f.clipToWorld, Vector3f(0, 0, 0), 1.0f, 1.0f, kLightPoint,
                              Vector3f(0, 0, -5), cull, tested);
    EXPECT_EQ(2, cull.count);

    // Light far out on a diagonal behind the camera: many planes qualify, ten at most are kept.
    const ShadowCasterCull many = f.Cull(kLightPoint, Vector3f(40, 40, 40));
    EXPECT_LE(many.count, int(kMaxShadowCasterCullPlanes));
}

TEST(ShadowCasterCulling, SceneCasterTests)
{
    CasterRenderer renderer;
    ShadowCullData data;
    data.position = Vector3f(0, 0, 0);
    data.cameraCullPlanes[5] = Plane(Vector3f(0, 0, -1), 0.0f); // z <= distance
    data.farPlaneBase = 0.0f;
    data.layerCullDistances[3] = 20.0f;
    ShadowCasterCullContext context;
    context.cullData = &data;
    context.cullingMask = ~(1u << 4);
    struct Case
    {
        uint32_t shadowMode;
        uint32_t layer;
        bool lightmapped;
        bool exclude;
        float z;
        uint8_t spherical;
        bool kept;
    };
    const Case cases[] = {
        {0, 0, false, false, 5, 0, false},   // casts no shadows
        {1, 0, false, false, 5, 0, true},    //
        {3, 0, false, false, 5, 0, true},    // shadows only
        {1, 4, false, false, 5, 0, false},   // layer masked out
        {1, 0, true, true, 5, 0, false},     // lightmapped and excluded
        {1, 0, true, false, 5, 0, true},     //
        {1, 3, false, false, 25, 0, false},  // past the layer's distance, plane
        {1, 3, false, false, -25, 0, true},  // in front of it
        {1, 3, false, false, -25, 1, false}, // spherical distance
        {1, 3, false, false, 15, 1, true},   //
    };
    for (const Case& c : cases)
    {
        SceneNode node;
        node.renderer = &renderer;
        node.layer = c.layer;
        node.packed = c.shadowMode << kSceneNodeShadowCastingShift;
        renderer.SetLightmapIndexIntNoDirty(c.lightmapped ? 2 : -1, kStaticLightmap);
        context.excludeLightmapped = c.exclude;
        data.layerCullSpherical = c.spherical;
        const AABB box(Vector3f(0, 0, c.z), Vector3f(1, 1, 1));
        EXPECT_EQ(c.kept, CullCastersCommon(context, node, box)) << c.shadowMode << " " << c.layer << " " << c.z;
    }

    // Point lights also need the box to touch their sphere; survivors keep their order.
    renderer.SetLightmapIndexIntNoDirty(-1, kStaticLightmap);
    data.layerCullSpherical = 0;
    context.excludeLightmapped = false;
    context.pointSphere = Vector4f(0, 0, 0, 3);
    SceneNode nodes[4];
    AABB boxes[4];
    for (int i = 0; i < 4; i++)
    {
        nodes[i].renderer = &renderer;
        nodes[i].packed = 1u << kSceneNodeShadowCastingShift;
        boxes[i] = AABB(Vector3f(float(i) * 2.0f, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    }
    int32_t items[4] = {3, 2, 1, 0};
    IndexList list;
    list.items = items;
    list.size = 4;
    list.capacity = 4;
    CullPointShadows(list, nodes, boxes, context);
    ASSERT_EQ(2, list.size);
    EXPECT_EQ(1, items[0]);
    EXPECT_EQ(0, items[1]);

    // Plane culling of an index range writes from the start of the list.
    CullingParameters parameters;
    parameters.cullingPlanes[0] = Plane(Vector3f(-1, 0, 0), 4.0f); // x <= 4
    parameters.cullingPlaneCount = 1;
    CullShadowCastersWithoutUmbra(list, parameters, boxes, 1, 4);
    ASSERT_EQ(2, list.size);
    EXPECT_EQ(1, items[0]);
    EXPECT_EQ(2, items[1]);
}

TEST(ShadowCasterCulling, LightmappedCasterExclusionAndBoundsCombine)
{
    LightWorld world;
    Light& light = world.MakeLight(kLightDirectional, Vector3f(0, 0, 0));
    LightBakingOutput output;
    struct Case
    {
        int bakeType;
        int mixedMode;
        bool isBaked;
        int channel;
        bool shadowmask;
        bool excluded;
    };
    const Case cases[] = {
        {kLightmapBakeTypeRealtime, 0, false, -1, true, false},
        {kLightmapBakeTypeRealtime, 0, false, 2, true, true}, // its occlusion lives in the shadow mask
        {kLightmapBakeTypeRealtime, 0, false, 2, false, false},
        {kLightmapBakeTypeBaked, 0, true, -1, false, true}, // direct light baked
    };
    for (const Case& c : cases)
    {
        output.lightmapBakeMode.lightmapBakeType = c.bakeType;
        output.lightmapBakeMode.mixedLightingMode = c.mixedMode;
        output.isBaked = c.isBaked;
        output.occlusionMaskChannel = c.channel;
        light.SetBakingOutput(output);
        EXPECT_EQ(c.excluded, ShouldExcludeLightmappedShadowCasters(light.GetLightData(), c.shadowmask))
            << c.bakeType << " " << c.channel;
    }

    MinMaxAABB boxes[2];
    boxes[0].Encapsulate(Vector3f(1, 2, 3));
    boxes[1].Encapsulate(Vector3f(-1, 5, 0));
    CombineOutputShadowCasterBounds(boxes, 2, nullptr);
    MinMaxAABB out;
    CombineOutputShadowCasterBounds(boxes, 2, &out);
    EXPECT_EQ(Vector3f(-1, 2, 0), out.m_Min);
    EXPECT_EQ(Vector3f(1, 5, 3), out.m_Max);
}

// Through the camera cull: a sun shining down and a spot light, each with hard shadows.
TEST(ShadowCasterCulling, CameraCullListsEachShadowedLightsCasters)
{
    ScopedShadowQuality quality(2);
    LightWorld world;
    Camera& camera = world.MakeCamera(Vector3f(0, 2, -10));
    const Vector3f seen(0, 0, 0), above(0, 40, 0), below(0, -60, 0), aside(200, 0, 0);
    for (const Vector3f& p : {seen, above, below, aside})
        world.MakeCube(p);
    Light& sun = world.MakeLight(kLightDirectional, Vector3f(0, 10, 0));
    LightWorld::Aim(sun, Vector3f(0, -1, 0));
    sun.SetShadowType(kShadowHard);
    Light& spot = world.MakeLight(kLightSpot, Vector3f(0, 5, 0));
    LightWorld::Aim(spot, Vector3f(0, -1, 0));
    spot.SetRange(10.0f);
    spot.SetShadowType(kShadowHard);
    Light& unshadowed = world.MakeLight(kLightPoint, Vector3f(0, 1, 0));
    unshadowed.SetRange(5.0f);

    CullResults results;
    world.Cull(camera, results);
    results.Sync();
    ASSERT_EQ(2u, results.shadowedLights.size());
    const ActiveLights& lights = results.activeLights;
    int shadowedSeen = 0;
    for (const ActiveLight& light : lights.lights)
    {
        if (light.lightData == &unshadowed.GetLightData())
            EXPECT_EQ(-1, light.shadowedLightIndex);
        else if (light.shadowedLightIndex >= 0)
        {
            EXPECT_EQ(&light, &lights.lights[results.shadowedLights[light.shadowedLightIndex].lightIndex]);
            shadowedSeen++;
        }
    }
    EXPECT_EQ(2, shadowedSeen);

    // The directional light comes first; the cube high above shadows the view, the others cannot.
    const ShadowedLight& sunCasters = results.shadowedLights[0];
    EXPECT_EQ(&sun.GetLightData(), lights.lights[sunCasters.lightIndex].lightData);
    const std::vector<Vector3f> sunCentres = CasterCentres(results, sunCasters);
    EXPECT_TRUE(Contains(sunCentres, seen));
    EXPECT_TRUE(Contains(sunCentres, above));
    EXPECT_FALSE(Contains(sunCentres, below));
    EXPECT_FALSE(Contains(sunCentres, aside));
    EXPECT_EQ(2u, sunCentres.size());
    EXPECT_TRUE(sunCasters.casterBounds.IsValid());
    EXPECT_NEAR(40.5f, sunCasters.casterBounds.m_Max.y, 1e-3f);
    EXPECT_NEAR(-0.5f, sunCasters.casterBounds.m_Min.y, 1e-3f);

    // The spot light reaches only the cube below it.
    const std::vector<Vector3f> spotCentres = CasterCentres(results, results.shadowedLights[1]);
    ASSERT_EQ(1u, spotCentres.size());
    EXPECT_TRUE(Contains(spotCentres, seen));
}

TEST(ShadowCasterCulling, NoShadowsInTheQualityLevelMeansNoLocalShadowedLights)
{
    ScopedShadowQuality quality(0);
    LightWorld world;
    Camera& camera = world.MakeCamera(Vector3f(0, 2, -10));
    world.MakeCube(Vector3f(0, 0, 0));
    Light& spot = world.MakeLight(kLightSpot, Vector3f(0, 5, 0));
    LightWorld::Aim(spot, Vector3f(0, -1, 0));
    spot.SetRange(10.0f);
    spot.SetShadowType(kShadowHard);
    CullResults results;
    world.Cull(camera, results);
    results.Sync();
    EXPECT_TRUE(results.shadowedLights.empty());
    ASSERT_EQ(1u, results.activeLights.lights.size());
    EXPECT_EQ(-1, results.activeLights.lights[0].shadowedLightIndex);
}
