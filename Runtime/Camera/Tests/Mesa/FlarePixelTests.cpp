// A lens flare drawn by a camera on Mesa's OpenGL ES, in process: a camera with
// a flare layer over black, a point source up and to the right of the screen
// centre, a red element at the source and a green one mirrored through the
// centre; both are added over the image and nothing else is touched.
#include <gtest/gtest.h>

#include "Runtime/Camera/BuiltinShaderSettings.h"
#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GameCode/FrameClock.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Utilities/BuildPath.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <GLES3/gl32.h>

#include <array>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

ORRERY_DECLARE_BUILD_PATH(ORRERY_BUILTIN_SHADER_SOURCES);

namespace flare_pixel_tests
{
constexpr int kSize = 64;

class FlarePixelTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCaps = GetGraphicsCaps();
        BeginMesaGLESTest(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
        m_Device = std::make_unique<GfxDeviceGLES>();
        ASSERT_TRUE(StartMesaGLESDevice(*m_Device, kSize, kSize, kGfxLevelES3));
        SetMainGfxDevice(m_Device.get());
        GetGraphicsCaps().SharedCapsPostInitialize();
        std::ifstream in(std::string(ORRERY_BUILTIN_SHADER_SOURCES) + "/Internal-Flare.shader", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        m_Shader = shader_test_support::LoadBuiltShader(text.str(), ORRERY_BUILTIN_SHADER_SOURCES);
        GetBuiltinShaderSetting(kBuiltinShaderLensFlare).shader = m_Shader;
        m_White = Object::Produce<Texture2D>();
        ASSERT_TRUE(m_White->InitTexture(2, 2, kTexFormatRGBA32, Texture2D::kNoMipmap, 1));
        const std::vector<ColorRGBA32> white(4, ColorRGBA32(255, 255, 255, 255));
        ASSERT_TRUE(m_White->SetPixels32(0, white.data(), 4));
        m_White->Apply(false, false);
    }
    void TearDown() override
    {
        FlareManager::CleanupFlareMaterial();
        ResetBuiltinShaderSettings();
        if (m_White != nullptr)
            DestroySingleObject(m_White);
        if (m_Shader != nullptr)
            DestroySingleObject(m_Shader);
        SetMainGfxDevice(nullptr);
        EndMesaGLESTest(m_Device);
        GetGraphicsCaps() = m_SavedCaps;
    }
    std::array<uint8_t, 4> Pixel(int x, int y) { return ScreenPixelGLES(*m_Device, x, y); }
    // The pixel (bottom row 0) at which a camera at the origin looking along +z with a 60 degree
    // field of view sees a point.
    static void Project(const Vector3f& p, int& px, int& py)
    {
        const float t = std::tan(30.0f * 3.14159265f / 180.0f) * p.z;
        px = int((p.x / t * 0.5f + 0.5f) * float(kSize));
        py = int((p.y / t * 0.5f + 0.5f) * float(kSize));
    }

    GraphicsCaps m_SavedCaps;
    std::unique_ptr<GfxDeviceGLES> m_Device;
    Shader* m_Shader = nullptr;
    Texture2D* m_White = nullptr;
};

TEST_F(FlarePixelTest, ACameraWithAFlareLayerAddsTheElementsAtTheSourceAndMirroredThroughTheCentre)
{
    ASSERT_NE(nullptr, m_Shader);
    const bool ownsManager = GetFlareManager() == nullptr;
    InitializeFlareManager();
    camera_tests::CameraWorld world;
    world.screen.width = kSize;
    world.screen.height = kSize;
    Camera& camera = world.MakeCamera(Vector3f(0, 0, 0));
    camera.SetClearFlags(2);
    camera.SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));

    Flare flare;
    flare.texture = m_White;
    flare.textureLayout = 2; // the whole texture
    flare.useFog = false;
    FlareElement red;
    red.size = 10.0f; // half extent 1 at depth 10: 5.5 pixels
    red.color = ColorRGBAf(1, 0, 0, 1);
    red.useLightColor = false;
    FlareElement green = red;
    green.position = 2.0f;
    green.color = ColorRGBAf(0, 1, 0, 1);
    flare.elements = {red, green};
    const Vector3f source(2.5f, 1.5f, 10.0f);
    Transform& transform = *world.MakeObject("Source", source).QueryTransform();
    FlareManager& flares = *GetFlareManager();
    const int handle = flares.AddFlare(FlareManager::kOwnerLight);
    flares.UpdateFlare(handle, &flare, transform, false, 1.0f, ColorRGBAf(1, 1, 1, 1), 3.0f, 1, 6);

    // Without the layer nothing is drawn; with it the first frame fades fully in (the world
    // is not playing, so the step is a whole second).
    SetWorldPlayingThisFrame(false);
    LogCapture log;
    world.RenderFrame();
    int sx = 0, sy = 0, mx = 0, my = 0;
    Project(source, sx, sy);
    Project(Vector3f(-source.x, -source.y, source.z), mx, my);
    EXPECT_EQ(0, Pixel(sx, sy)[0]) << "no flare layer: no flare";
    AddComponent(camera.GetGameObject(), TypeOf<FlareLayer>());
    world.RenderFrame();
    SetWorldPlayingThisFrame(true);
    for (const LogCapture::Line& line : log.Get())
        EXPECT_NE(kLogTypeError, line.type) << line.text;

    const std::array<uint8_t, 4> atSource = Pixel(sx, sy);
    EXPECT_GT(atSource[0], 250) << sx << ", " << sy;
    EXPECT_LT(atSource[1], 5);
    const std::array<uint8_t, 4> mirrored = Pixel(mx, my);
    EXPECT_LT(mirrored[0], 5) << mx << ", " << my;
    EXPECT_GT(mirrored[1], 250);
    // The quads reach about 5.5 pixels from their centres; the centre and the corners stay black.
    for (const auto& p : {std::array<int, 2>{sx + 3, sy - 3}, {mx - 3, my + 3}})
        EXPECT_GT(int(Pixel(p[0], p[1])[0]) + Pixel(p[0], p[1])[1], 250) << p[0] << ", " << p[1];
    for (const auto& p : {std::array<int, 2>{kSize / 2, kSize / 2}, {sx + 8, sy + 8}, {2, 62}, {62, 2}})
    {
        const std::array<uint8_t, 4> rgba = Pixel(p[0], p[1]);
        EXPECT_LT(rgba[0] + rgba[1] + rgba[2], 5) << p[0] << ", " << p[1];
    }
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    flares.FreeFlare(handle);
    if (ownsManager)
        CleanupFlareManager();
}
} // namespace flare_pixel_tests
