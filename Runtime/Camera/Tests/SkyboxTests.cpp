// The sky meshes, the sky matrices and the sun values sky shaders see.
#include <gtest/gtest.h>

#include "Runtime/Camera/ForwardLights.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Camera/Tests/LightTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/Asset/Material.h"

#include <cmath>
#include <cstring>

using light_tests::LightWorld;
using namespace builtin_light_params;

TEST(Skybox, TheSphereHas5040WhiteUnitVertices)
{
    std::vector<SkyboxGenerator::CubemapSkyboxVertex> vertices;
    SkyboxGenerator::GenerateCubemapSkyboxVertices(vertices);
    ASSERT_EQ(5040u, vertices.size());
    for (const SkyboxGenerator::CubemapSkyboxVertex& v : vertices)
    {
        ASSERT_NEAR(1.0f, Magnitude(v.position), 1e-5f);
        // Exact equality, not a tolerance: the lookup direction into the cubemap is the vertex
        // position itself.
        ASSERT_EQ(v.position, v.uvw);
        ASSERT_EQ(0xFFFFFFFFu, v.color);
    }
    // The same mesh every time it is generated.
    std::vector<SkyboxGenerator::CubemapSkyboxVertex> again;
    SkyboxGenerator::GenerateCubemapSkyboxVertices(again);
    // Comparing bytes is stricter than comparing floats, as it would also tell 0.0 from -0.0.
    EXPECT_EQ(0, std::memcmp(vertices.data(), again.data(), vertices.size() * sizeof(vertices[0])));
}

TEST(Skybox, SixFaceCubeDrawsFaceFourAsThePositiveYFace)
{
    const SkyboxGenerator::SixFaceVertex* vertices = SkyboxGenerator::GetSixFaceVertices();
    // Each face has six vertices, so face four covers 4 * 6 = 24 up to 29, and the last of the 36
    // vertices is number 35.
    for (int i = 24; i < 30; i++)
        EXPECT_EQ(1.0f, vertices[i].position.y) << i;
    EXPECT_EQ(Vector3f(-1, 1, 1), vertices[0].position);
    EXPECT_EQ(Vector3f(-1, -1, -1), vertices[35].position);
    EXPECT_EQ(0.0f, vertices[0].u);
    EXPECT_EQ(1.0f, vertices[0].v);
    EXPECT_EQ(0.0f, vertices[5].v);
}

TEST(Skybox, SkyMatricesScaleByTenFarPlanesAndPushDepthToTheFarPlane)
{
    LightWorld world;
    Camera& camera = world.MakeCamera(Vector3f(1, 2, 3));
    camera.SetFar(1000.0f);
    camera.SetNear(0.3f);
    const Matrix4x4f sky = Skybox::GetSkyboxWorldMatrix(camera);
    // Ten times the far plane of 1000. The translation is the camera's own position, so the sky
    // stays centred on the camera wherever it moves.
    EXPECT_FLOAT_EQ(10000.0f, sky.Get(0, 0));
    EXPECT_EQ(Vector3f(1, 2, 3), sky.GetPosition());
    Matrix4x4f projection = Matrix4x4f::identity;
    // The near distance passed in is 0.01 * 0.3 = 0.003, which is where the 0.003 in the next
    // check comes from.
    Skybox::PatchSkyboxProjection(projection, 0.01f * camera.GetNear());
    EXPECT_FLOAT_EQ(0.003f * (1e-6f - 2.0f), projection.Get(2, 3));
    // With -1 in row 3, depth divided by w approaches 1 - 1e-6 for distant points, so the sky
    // lands just in front of the far plane at 1 and is not clipped.
    EXPECT_FLOAT_EQ(1e-6f - 1.0f, projection.Get(2, 2));
    EXPECT_EQ(-1.0f, projection.Get(3, 2));
}

TEST(Skybox, SunValuesWithoutASunAndWhileTheSunIsDisabled)
{
    LightWorld world;
    Camera& camera = world.MakeCamera(Vector3f(0, 0, 0));
    GfxDevice& device = GetGfxDevice();
    const BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    // Reads through a reference to the device's values, so each call sees what the latest SetupSun
    // wrote.
    auto vec = [&](int index) { return values.GetVectorParam(BuiltinShaderVectorParam(index)); };
    RenderSettings* settings = Object::Produce<RenderSettings>();
    // The render settings are found through a global context, so the old pointer is kept here and
    // put back at the end for the tests that follow.
    Object* previous = GetManagerPtrFromContext(ManagerContext::kRenderSettings);
    SetManagerPtrInContext(ManagerContext::kRenderSettings, settings);

    Skybox::SetupSun(camera, device);
    EXPECT_EQ(Vector4f(0, 0, 0, 0), vec(kVecLightColor0));
    EXPECT_EQ(Vector4f(0, 0, -1, 0), vec(kVecWorldSpaceLightPos0));

    Light& sun = world.MakeLight(kLightDirectional, Vector3f(0, 0, 0));
    LightWorld::Aim(sun, Vector3f(0, -1, 0));
    settings->SetSun(&sun);
    Skybox::SetupSun(camera, device);
    EXPECT_EQ(Vector4f(1, 1, 1, 1), vec(kVecLightColor0));
    // A static counter shared by all cameras: it is raised for this one call and lowered again
    // before the checks.
    Skybox::m_DisableSun++;
    Skybox::SetupSun(camera, device);
    Skybox::m_DisableSun--;
    EXPECT_EQ(Vector4f(0, 0, 0, 0), vec(kVecLightColor0));
    // The sun is aimed along (0, -1, 0), so the vector towards it points up and y is 1. Disabling
    // the sun blackens its colour but leaves its direction in place.
    EXPECT_NEAR(1.0f, vec(kVecWorldSpaceLightPos0).y, 1e-5f); // (0, 0, -1) turned with the sun
    EXPECT_EQ(0.0f, vec(kVecWorldSpaceLightPos0).w);
    EXPECT_EQ(Vector4f(0, 0, 0, 0), vec(kVecSHAr));

    // The context gets its old pointer back before the settings are destroyed, so it never points
    // at a dead object.
    SetManagerPtrInContext(ManagerContext::kRenderSettings, previous);
    DestroySingleObject(settings);
}

TEST(Skybox, ComponentKeepsItsMaterialReference)
{
    LightWorld world;
    GameObject& go = world.MakeObject("Sky", Vector3f(0, 0, 0));
    Skybox* skybox = static_cast<Skybox*>(AddComponent(go, TypeOf<Skybox>()));
    EXPECT_EQ(nullptr, skybox->GetMaterial());
    Material* material = Object::Produce<Material>();
    skybox->SetMaterial(material);
    EXPECT_EQ(material, skybox->GetMaterial());
    DestroySingleObject(material);
    // The material was destroyed without telling the component, which must then report null and
    // not a stale pointer.
    EXPECT_EQ(nullptr, skybox->GetMaterial());
    Camera& camera = world.MakeCamera(Vector3f(0, 0, 0));
    Skybox::RenderSkybox(nullptr, camera); // draws nothing
}
