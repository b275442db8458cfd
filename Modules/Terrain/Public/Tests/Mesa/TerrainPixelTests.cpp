// A terrain drawn by a camera on Mesa's OpenGL ES, in process: a checkered
// splat layer under a sun shows both of its colours near the camera, where the
// patches draw with the splat materials, and their mean past the base-map
// distance, where they draw with the base map.
#include <gtest/gtest.h>

#include "Modules/Terrain/Public/SplatMaterials.h"
#include "Modules/Terrain/Public/Terrain.h"
#include "Modules/Terrain/Public/TerrainData.h"
#include "Modules/Terrain/Public/Tests/TerrainShaderSupport.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace terrain_pixel_tests
{
constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr float kCameraPosition[3] = {0.0f, 3.0f, 0.0f};
constexpr float kCameraPitch = 20.0f * 3.14159265f / 180.0f;

// Bumps of up to 0.3 units give the patches height errors, so that near ones split.
int16_t Bumps(int x, int z)
{
    const uint32_t hash = uint32_t(x) * 73856093u ^ uint32_t(z) * 19349663u;
    return int16_t((hash >> 8) % 1000u);
}

class TerrainPixelTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCaps = GetGraphicsCaps();
        BeginMesaGLESTest(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
        m_Device = std::make_unique<GfxDeviceGLES>();
        ASSERT_TRUE(StartMesaGLESDevice(*m_Device, kWidth, kHeight, kGfxLevelES3));
        SetMainGfxDevice(m_Device.get());
        GetGraphicsCaps().SharedCapsPostInitialize();
        // Dependencies first: the first pass names its add pass and base map.
        for (const char* file : {"Legacy-Diffuse.shader", "TerrainDiffuse-AddPass.shader", "TerrainDiffuse.shader",
                                 "TerrainDetails-Vertexlit.shader", "TerrainDetails-WavingDoublePass.shader",
                                 "TerrainDetails-BillboardWavingDoublePass.shader"})
            m_Shaders.push_back(shader_test_support::LoadBuiltShader(terrain_tests::ReadShaderSource(file),
                                                                     ORRERY_TERRAIN_SHADER_SOURCES));
    }
    void TearDown() override
    {
        for (int id : m_Objects)
            if (Object* object = Object::IDToPointer(id))
                DestroySingleObject(object);
        for (Shader* shader : m_Shaders)
            if (shader != nullptr)
                DestroySingleObject(shader);
        SetMainGfxDevice(nullptr);
        EndMesaGLESTest(m_Device);
        GetGraphicsCaps() = m_SavedCaps;
    }
    template <class T> T* Keep(T* object)
    {
        m_Objects.push_back(object->GetInstanceID());
        return object;
    }

    // The pixel (bottom row 0) at which the camera sees a ground point.
    static void Project(float x, float z, int& px, int& py)
    {
        const float dx = x - kCameraPosition[0], dy = -kCameraPosition[1], dz = z - kCameraPosition[2];
        const float forward = -dy * std::sin(kCameraPitch) + dz * std::cos(kCameraPitch);
        const float up = dy * std::cos(kCameraPitch) + dz * std::sin(kCameraPitch);
        const float tanHalf = std::tan(30.0f * 3.14159265f / 180.0f);
        const float aspect = float(kWidth) / float(kHeight);
        px = int((dx / (forward * tanHalf * aspect) * 0.5f + 0.5f) * float(kWidth));
        py = int((up / (forward * tanHalf) * 0.5f + 0.5f) * float(kHeight));
    }

    // A 64 x 64 terrain from x = -32 and z = -8 with one layer: a red and blue checker of
    // half-unit cells, and a base map whose texels cover 4 units (the checker's mean).
    TerrainData& MakeLake()
    {
        TerrainData& data = *Keep(Object::Produce<TerrainData>());
        Heightmap& map = data.GetHeightmap();
        map.SetLevels(3);
        map.SetScale(Vector3f(0.5f, 10.0f, 0.5f));
        map.SetResolution(129, 129);
        dynamic_array<int16_t>& heights = map.GetHeightsForEditing();
        heights.resize_initialized(129 * 129);
        for (int x = 0; x < 129; x++)
            for (int z = 0; z < 129; z++)
                heights[size_t(x) * 129 + z] = Bumps(x, z);
        map.GetPrecomputedErrorForEditing().clear();
        map.CheckConsistency();

        Texture2D* checker = Keep(Object::Produce<Texture2D>());
        checker->InitTexture(2, 2, kTexFormatRGBA32, Texture2D::kMipmapMask, 1);
        const ColorRGBA32 red(255, 0, 0, 255), blue(0, 0, 255, 255);
        const ColorRGBA32 texels[4] = {red, blue, blue, red};
        checker->SetPixels32(0, texels, 4);
        checker->SetFilterMode(0);   // point: crisp cells near the camera
        checker->Apply(true, false); // its 1 x 1 mip is the mean the base map takes
        SplatDatabase& splats = data.GetSplatDatabase();
        SplatPrototype layer;
        layer.texture = PPtr<Texture2D>(checker);
        layer.tileSize = Vector2f(1.0f, 1.0f);
        splats.GetSplatPrototypes().push_back(layer);
        // The layer at full weight everywhere, in an RGBA map as the lake's data carries it.
        Texture2D* alphamap = Keep(Object::Produce<Texture2D>());
        alphamap->InitTexture(16, 16, kTexFormatRGBA32, Texture2D::kNoMipmap, 1);
        const std::vector<ColorRGBA32> weights(256, ColorRGBA32(255, 0, 0, 0));
        alphamap->SetPixels32(0, weights.data(), int(weights.size()));
        alphamap->Apply(false, false);
        splats.GetAlphaTextures().push_back(PPtr<Texture2D>(alphamap));
        splats.SetAlphamapResolution(16);
        splats.SetBaseMapResolution(16);
        splats.CheckConsistency();
        // What loading the asset does: the base map from the layers.
        splats.RecalculateBasemap(false);
        if (Texture2D* baseMap = splats.GetBaseMapTexture())
            Keep(baseMap);
        if (Texture2D* metallic = splats.GetMetallicMapTexture())
            Keep(metallic);
        return data;
    }

    GraphicsCaps m_SavedCaps;
    std::unique_ptr<GfxDeviceGLES> m_Device;
    std::vector<Shader*> m_Shaders;
    std::vector<int> m_Objects;
};

TEST_F(TerrainPixelTest, ACheckerLayerShowsBothColoursNearAndTheirMeanPastTheBaseMapDistance)
{
    camera_tests::CameraWorld world;
    world.screen.width = kWidth;
    world.screen.height = kHeight;
    Camera& camera = world.MakeCamera(Vector3f(kCameraPosition[0], kCameraPosition[1], kCameraPosition[2]));
    camera.GetGameObject().QueryTransform()->SetRotation(
        EulerToQuaternion(Vector3f(kCameraPitch, 0.0f, 0.0f), math::kOrderZXY));
    camera.SetClearFlags(2);
    camera.SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));

    GameObject& sun = world.MakeObject("Sun", Vector3f(0.0f, 10.0f, 0.0f));
    sun.QueryTransform()->SetRotation(EulerToQuaternion(Vector3f(0.5f * 3.14159265f, 0.0f, 0.0f), math::kOrderZXY));
    Light* light = static_cast<Light*>(AddComponent(sun, TypeOf<Light>()));
    light->SetType(kLightDirectional);
    light->SetIntensity(1.0f);
    light->UpdateLightDataTransforms();

    TerrainData& data = MakeLake();
    GameObject& lake = world.MakeObject("Lake", Vector3f(-32.0f, 0.0f, -8.0f));
    Terrain* terrain = static_cast<Terrain*>(AddComponent(lake, TypeOf<Terrain>()));
    ASSERT_NE(nullptr, terrain);
    terrain->SetTerrainData(PPtr<TerrainData>(&data));
    terrain->m_MaterialType = 1;
    terrain->m_SplatMapDistance = 14.0f;
    terrain->m_HeightmapPixelError = 1.0f;
    terrain->m_DrawTreesAndFoliage = false;

    LogCapture log;
    m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    world.RenderFrame();
    for (const LogCapture::Line& line : log.Get())
        EXPECT_NE(kLogTypeError, line.type) << line.text;
    ASSERT_NE(nullptr, terrain->GetSplatMaterials());
    ASSERT_NE(nullptr, terrain->GetSplatMaterials()->GetMaterial(0));
    ASSERT_NE(nullptr, terrain->GetSplatMaterials()->GetBaseMapMaterial());

    // Near: along a row of ground 5 units ahead, cells of both colours.
    int redCells = 0, blueCells = 0;
    for (float x = -1.5f; x <= 1.5f; x += 0.125f)
    {
        int px = 0, py = 0;
        Project(x, 5.0f, px, py);
        const std::array<uint8_t, 4> rgba = ScreenPixelGLES(*m_Device, px, py);
        redCells += rgba[0] > 60 && rgba[0] > 3 * rgba[2];
        blueCells += rgba[2] > 60 && rgba[2] > 3 * rgba[0];
    }
    EXPECT_GT(redCells, 4);
    EXPECT_GT(blueCells, 4);
    // Far: 40 units ahead, past the base-map distance, one even purple.
    for (float x = -6.0f; x <= 6.0f; x += 1.5f)
    {
        int px = 0, py = 0;
        Project(x, 40.0f, px, py);
        const std::array<uint8_t, 4> rgba = ScreenPixelGLES(*m_Device, px, py);
        EXPECT_GT(rgba[0], 30) << x;
        EXPECT_LT(std::abs(int(rgba[0]) - int(rgba[2])), 1 + (rgba[0] + rgba[2]) / 6) << x;
    }
}
} // namespace terrain_pixel_tests
