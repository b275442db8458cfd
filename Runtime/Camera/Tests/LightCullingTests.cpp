// The light manager and each camera's active lights.
#include <gtest/gtest.h>

#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/Tests/LightTestSupport.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Jobs/Jobs.h"

#include <cmath>

using light_tests::LightWorld;

namespace
{
// Lists the light data in record order, so one comparison checks both identity and order. The
// pointers are borrowed: no reference is taken.
std::vector<const SharedLightData*> RecordData(const ActiveLights& lights)
{
    std::vector<const SharedLightData*> data;
    for (const ActiveLight& light : lights.lights)
        data.push_back(light.lightData);
    return data;
}
} // namespace

TEST(LightManager, RegistersEnabledLightsInOrderAndFiltersByTypeAndLayer)
{
    LightWorld world;
    Light& a = world.MakeLight(kLightPoint, Vector3f(0, 0, 0));
    Light& b = world.MakeLight(kLightPoint, Vector3f(0, 0, 0));
    a.SetCullingMask(1u << 5);
    b.SetCullingMask(1u << 6);
    LightManager& manager = GetLightManager();
    EXPECT_TRUE(a.GetListNode().IsInList());
    // Layer numbers wrap at 32, so 37 asks for layer 5 (37 - 32) and finds the first light. The
    // one on layer 6 stays out.
    const std::vector<Light*> layer37 = manager.GetLights(kLightPoint, 37);
    ASSERT_EQ(1u, layer37.size());
    EXPECT_EQ(&a, layer37[0]);
    EXPECT_TRUE(manager.GetLights(kLightSpot, 5).empty());

    b.SetEnabled(false);
    EXPECT_FALSE(b.GetListNode().IsInList());
    EXPECT_FALSE(manager.IsLightTransformDataUpToDate(&b));
}

TEST(LightManager, MovedLightsAreRefreshedTogether)
{
    LightWorld world;
    Light& light = world.MakeLight(kLightPoint, Vector3f(0, 0, 0));
    GetLightManager().UpdateAllLightTransformData();
    EXPECT_TRUE(GetLightManager().IsLightTransformDataUpToDate(&light));
    // Moving the transform only leaves the light's data stale; the new position reaches it with
    // the refresh below.
    light.GetGameObject().QueryTransform()->SetPosition(Vector3f(4, 5, 6));
    EXPECT_FALSE(GetLightManager().IsLightTransformDataUpToDate(&light));
    light.EnsureLightDataTransformsUpToDate();
    EXPECT_TRUE(GetLightManager().IsLightTransformDataUpToDate(&light));
    EXPECT_EQ(Vector3f(4, 5, 6), light.GetLightData().GetPosition());
    EXPECT_EQ(Vector4f(4, 5, 6, 1), light.GetLightData().m_VertexLight.position);
}

TEST(LightCulling, MainDirectionalLightIsTheBrightestWithShadowsWeighedSixteenfold)
{
    LightWorld world;
    Light& first = world.MakeLight(kLightDirectional, Vector3f(0, 0, 0));
    Light& second = world.MakeLight(kLightDirectional, Vector3f(0, 0, 0));
    Light* lights[2] = {&first, &second};
    EXPECT_EQ(0, GetBrightestDirectionalLightIndex(lights, 2)); // equal: the earlier one

    first.SetIntensity(1.5f);
    second.SetIntensity(0.1f);
    second.SetShadowType(kShadowHard); // 1.6 against 1.5
    EXPECT_EQ(1, GetBrightestDirectionalLightIndex(lights, 2));

    // When both lights are marked not important, neither becomes the main light. Both are still
    // recorded, in the given order, and the second one's shadows still set the shadow flag.
    first.SetRenderMode(kLightRenderModeNotImportant);
    second.SetRenderMode(kLightRenderModeNotImportant);
    ActiveLights active;
    AddDirectionalLights(lights, 2, active);
    EXPECT_FALSE(active.hasMainLight);
    EXPECT_TRUE(active.hasDirLightShadows);
    EXPECT_EQ(2u, active.numDirLights);
    EXPECT_EQ((std::vector<const SharedLightData*>{first.GetLightDataPtr(), second.GetLightDataPtr()}),
              RecordData(active));
}

TEST(LightCulling, LightsThatNeverTakePartInRealtimeLighting)
{
    LightWorld world;
    Light& dim = world.MakeLight(kLightPoint, Vector3f(0, 0, 0));
    dim.SetIntensity(0.0009f);
    Light& baked = world.MakeLight(kLightPoint, Vector3f(0, 0, 0));
    LightBakingOutput output;
    output.isBaked = true;
    output.lightmapBakeMode.lightmapBakeType = kLightmapBakeTypeBaked;
    baked.SetBakingOutput(output);
    Light& area = world.MakeLight(kLightArea, Vector3f(0, 0, 0));
    Light& masked = world.MakeLight(kLightPoint, Vector3f(0, 0, 0));
    masked.SetCullingMask(1u << 3);
    // This mask holds every layer but 3, the only one that the last light shines on. The check
    // below passes layer 3 and accepts that light, so the mask alone had ruled it out.
    for (Light* light : {&dim, &baked, &area, &masked})
        EXPECT_FALSE(IsValidRealtimeLight(light->GetLightData(), light->GetType(), ~(1u << 3)));
    EXPECT_TRUE(IsValidRealtimeLight(masked.GetLightData(), kLightPoint, 1u << 3));
}

// The sphere is centred on the light and must reach the rim of the cone. Half of 60 degrees is 30,
// so the slanted edge measures 10 / cos(30) = 11.547, more than the range of 10.
TEST(LightCulling, SpotLightCullingSphereEnclosesTheCone)
{
    LightWorld world;
    Light& spot = world.MakeLight(kLightSpot, Vector3f(1, 2, 3));
    spot.SetRange(10.0f);
    spot.SetSpotAngle(60.0f);
    dynamic_array<Light*> directional(kMemTempAlloc);
    dynamic_array<uint8_t> flags(kMemTempAlloc);
    const SharedLightData* data[4] = {};
    Vector4f spheres[4];
    ShadowCullData cullData;
    int count = 0;
    FindActiveLights(directional, data, spheres, flags, cullData, count);
    ASSERT_EQ(1, count);
    EXPECT_NEAR(11.547f, spheres[0].w, 1e-3f);
    EXPECT_EQ(Vector4f(1, 2, 3, 11.547005f).x, spheres[0].x);
    // The search takes a reference for the light it returns, on top of the light's own, and the
    // caller has to release it.
    EXPECT_EQ(2, data[0]->GetRefCount());
    data[0]->Release();
}

TEST(LightCulling, LightsJustOutsideTheViewFadeOut)
{
    LightWorld world;
    Light& light = world.MakeLight(kLightPoint, Vector3f(0, 0, 0));
    SceneCullingParameters scp;
    scp.cullingPlanes[0] = Plane(Vector3f(1, 0, 0), 0.0f); // x >= 0 is inside
    scp.cullingPlaneCount = 1;
    ShadowCullData cullData;
    const float r = 2.0f;
    const struct
    {
        // Distance of the sphere's centre beyond the plane. At r the sphere just touches the plane
        // and the fade is 1; at 2r the light is dropped. In between the fade falls: 1.5 * r = 3
        // leaves a gap of 1, half the radius, which gives 0.5.
        float outside;
        bool offScreen;
        float fade;
    } cases[] = {{1.5f * r, true, 0.5f}, {r, true, 1.0f}, {2.0f * r, false, 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.outside);
        const Vector4f sphere(-c.outside, 0, 0, r);
        const SharedLightData* data = light.GetLightDataPtr();
        IndexList visible, offScreen;
        InitIndexList(visible, 1);
        InitIndexList(offScreen, 1);
        float fades[1] = {};
        Rectf rects[1];
        TargetEyeMask masks[1];
        JobFence fence;
        CullLocalLights(fence, JobFence(), scp, 1, &sphere, visible, offScreen, fades, rects, masks, &data, cullData);
        // Culling is handed to jobs, so the lists and fades may be read only once the fence has
        // completed.
        CompleteFenceInternal(fence);
        EXPECT_EQ(0, visible.size);
        EXPECT_EQ(c.offScreen ? 1 : 0, offScreen.size);
        if (c.offScreen)
        {
            EXPECT_FLOAT_EQ(c.fade, fades[0]);
        }
        DestroyIndexList(visible);
        DestroyIndexList(offScreen);
    }
}

TEST(LightCulling, CameraCullOrdersDirectionalThenOnScreenThenOffScreenLights)
{
    LightWorld world;
    Camera& camera = world.MakeCamera(Vector3f(0, 0, -10));
    Light& point = world.MakeLight(kLightPoint, Vector3f(0, 0, 0));
    point.SetRange(2.0f);
    // The camera is at z -10 and looks along +z, so this light lies 30 units behind it with a
    // range of 1. That is too far even to fade, so it gets no record.
    Light& behind = world.MakeLight(kLightPoint, Vector3f(0, 0, -40));
    behind.SetRange(1.0f);
    Light& sun = world.MakeLight(kLightDirectional, Vector3f(0, 0, 0));
    Light& spot = world.MakeLight(kLightSpot, Vector3f(0, 0, -5));
    LightWorld::Aim(spot, Vector3f(0, 0, 1));
    spot.SetRange(8.0f);

    CullResults results;
    world.Cull(camera, results);
    const ActiveLights& active = results.activeLights;
    EXPECT_TRUE(active.hasMainLight);
    EXPECT_EQ(1u, active.numDirLights);
    EXPECT_EQ(1u, active.numSpotLights);
    EXPECT_EQ(1u, active.numPointLights);
    EXPECT_EQ(0u, active.numOffScreenSpotLights + active.numOffScreenPointLights);
    // The lights were made as point, behind, sun, spot, yet the records run sun, spot, point: the
    // order follows the type, not the creation.
    EXPECT_EQ(
        (std::vector<const SharedLightData*>{sun.GetLightDataPtr(), spot.GetLightDataPtr(), point.GetLightDataPtr()}),
        RecordData(active));
    const ActiveLight& pointRecord = active.lights[2];
    EXPECT_TRUE(pointRecord.isOnScreen);
    EXPECT_GT(pointRecord.screenRects[0].width, 0.0f);
    EXPECT_LT(pointRecord.screenRects[0].width, 1.0f);
    EXPECT_NEAR(0.5f, pointRecord.screenRects[0].x + pointRecord.screenRects[0].width * 0.5f, 1e-4f);
    EXPECT_EQ(AABB(Vector3f(0, 0, 0), Vector3f(2, 2, 2)).m_Extent, pointRecord.worldBounds.m_Extent);
    // Every record holds one reference besides the light's own.
    EXPECT_EQ(2, point.GetLightData().GetRefCount());
    // A culled light must end with its own reference alone; one left over would keep its data
    // alive.
    EXPECT_EQ(1, behind.GetLightData().GetRefCount());
}

TEST(LightCulling, ManyLightsSplitIntoBlocksKeepTheirOrder)
{
    LightWorld world;
    Camera& camera = world.MakeCamera(Vector3f(0, 0, -60));
    std::vector<Light*> lights;
    for (int i = 0; i < 40; i++)
    {
        // Eight columns from x -4 to 3 and five rows from y -2 to 2. The integer division i / 8
        // moves to a new row after eight lights. All 40 are in view from 60 units away.
        Light& light = world.MakeLight(kLightPoint, Vector3f(float(i % 8) - 4.0f, float(i / 8) - 2.0f, 0));
        light.SetRange(0.5f);
        lights.push_back(&light);
    }
    CullResults results;
    world.Cull(camera, results);
    ASSERT_EQ(40u, results.activeLights.numPointLights);
    for (int i = 0; i < 40; i++)
        EXPECT_EQ(lights[i]->GetLightDataPtr(), results.activeLights.lights[i].lightData) << i;
}

namespace
{
int s_CustomCalls = 0;
const SharedLightData* s_CustomData = nullptr;

// Adds one point light when asked for points. The call is counted before the type is checked, so
// requests it declines count too.
void AddCustomPoint(const LocalLightCullingParameters&, const CullResults&, ActiveLights& lights, int& count,
                    LightType type)
{
    s_CustomCalls++;
    if (type != kLightPoint || s_CustomData == nullptr)
        return;
    // A record owns a reference, so one is taken before the pointer is stored; otherwise
    // destroying the results would release the light's own.
    s_CustomData->AddRef();
    ActiveLight& record = lights.lights.emplace_back();
    record.lightData = s_CustomData;
    record.lightType = kLightPoint;
    count++;
}
} // namespace

TEST(LightCulling, CustomProvidersAddLightsOfTheAskedType)
{
    LightWorld world;
    Camera& camera = world.MakeCamera(Vector3f(0, 0, -10));
    Light& particle = world.MakeLight(kLightPoint, Vector3f(0, 0, 0));
    particle.SetEnabled(false); // stands for a particle's light: not registered
    s_CustomData = particle.GetLightDataPtr();
    s_CustomCalls = 0;
    GlobalCallbacks::Get().addCustomLights.Register(AddCustomPoint);
    {
        // The block destroys the results, and with them the record's reference, before the final
        // check expects a count of 1.
        CullResults results;
        world.Cull(camera, results);
        EXPECT_EQ(2, s_CustomCalls);
        EXPECT_EQ(1u, results.activeLights.numPointLights);
        EXPECT_EQ(0u, results.activeLights.numSpotLights);
        EXPECT_EQ(particle.GetLightDataPtr(), results.activeLights.lights[0].lightData);
    }
    // The registration is global, so leaving it in place would run this provider in later culls
    // too.
    GlobalCallbacks::Get().addCustomLights.Unregister(AddCustomPoint);
    s_CustomData = nullptr;
    EXPECT_EQ(1, particle.GetLightData().GetRefCount());
}

TEST(ShadowCullData, CloseFitLeavesTheSphereOutOfUse)
{
    LightWorld world;
    Camera& camera = world.MakeCamera(Vector3f(0, 0, -10));
    CullingParameters cp;
    camera.CalculateCullingParameters(cp);
    ShadowCullData data;
    SetupShadowCullData(camera, cp, nullptr, 40.0f, kShadowProjCloseFit, data);
    EXPECT_EQ(0, data.useSphereCulling);
    EXPECT_EQ(1e15f, data.shadowCullRadius);

    SetupShadowCullData(camera, cp, nullptr, 40.0f, kShadowProjStableFit, data);
    // Here k = 0.4 * 2/3 = 0.267. The centre moves k * 40 = 10.67 forward, to z 0.67, and the
    // radius shrinks by as much, to 29.33. The sphere therefore still ends at z 30, exactly 40 in
    // front of the camera.
    const float k = 0.4f * (1.0f - 60.0f / 180.0f);
    EXPECT_EQ(1, data.useSphereCulling);
    EXPECT_NEAR((1.0f - k) * 40.0f, data.shadowCullRadius, 1e-4f);
    EXPECT_NEAR(-10.0f + k * 40.0f, data.shadowCullCenter.z, 1e-4f);
    EXPECT_NEAR(40.0f / 1000.0f, data.shadowDistanceRatio, 1e-6f);
}

TEST(LightCulling, PointLightScreenRectsMatchTheProjectedBoxClippedAtTheCamera)
{
    LightWorld world;
    ShadowCullData cullData;
    Matrix4x4f projection, view;
    projection.SetPerspective(90.0f, 1.0f, 0.3f, 1000.0f);
    // The projection looks down negative z, so flipping z puts positive positions in front of the
    // camera.
    view.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    MultiplyMatrices4x4(projection, view, cullData.cameraWorldToClip);
    // With a 90 degree field of view a point projects to x / z: the box from z 9 to 11 reaches
    // 1/9 either side of the centre; a box around the camera covers the screen; one behind it
    // covers nothing.
    const struct
    {
        // The first box's near face, at z 9, spans -1/9 to 1/9 on a screen from -1 to 1. Mapped to
        // 0 to 1 it starts at (1 - 1/9) / 2 = 4/9 and is 1/9 wide. The second box runs from z -0.5
        // to 1.5, so part of it lies behind the camera and has to be clipped before dividing by z.
        Vector3f position;
        Rectf rect;
        TargetEyeMask mask;
    } cases[] = {
        {Vector3f(0, 0, 10), Rectf(4.0f / 9.0f, 4.0f / 9.0f, 1.0f / 9.0f, 1.0f / 9.0f), kTargetEyeMaskLeft},
        {Vector3f(0, 0, 0.5f), Rectf(0, 0, 1, 1), kTargetEyeMaskLeft},
        {Vector3f(0, 0, -10), Rectf(0, 0, 0, 0), kTargetEyeMaskNone},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.position.z);
        Light& light = world.MakeLight(kLightPoint, c.position);
        light.SetRange(1.0f);
        // The bounds are computed from the bare light data, so the position has to be refreshed
        // first.
        light.EnsureLightDataTransformsUpToDate();
        Rectf rect;
        TargetEyeMask mask;
        CalculateLightScreenBounds(cullData, light.GetLightData(), &rect, mask);
        EXPECT_EQ(c.mask, mask);
        EXPECT_NEAR(c.rect.x, rect.x, 1e-5f);
        EXPECT_NEAR(c.rect.y, rect.y, 1e-5f);
        EXPECT_NEAR(c.rect.width, rect.width, 1e-5f);
        EXPECT_NEAR(c.rect.height, rect.height, 1e-5f);
    }
}
