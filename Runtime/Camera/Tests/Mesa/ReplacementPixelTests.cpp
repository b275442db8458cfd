// A camera rendered on demand with a replacement shader on Mesa's OpenGL ES, in
// process: each cube shows the colour of the replacement sub-shader its tag
// value picks, or nothing when it has no match.
#include <gtest/gtest.h>

#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <array>
#include <memory>
#include <string>

namespace replacement_pixel_tests
{
constexpr int kSize = 64;

// One sub-shader drawing the object in a solid colour.
std::string SolidSubShader(const char* tags, const char* color)
{
    return std::string("SubShader\n") + tags +
           "  Pass\n    GLSL\n#version 300 es\n#ifdef VERTEX\nuniform highp mat4 orrery_ObjectToWorld;\n"
           "uniform highp mat4 orrery_MatrixVP;\nin highp vec4 in_POSITION0;\n"
           "void main() { gl_Position = orrery_MatrixVP * (orrery_ObjectToWorld * in_POSITION0); }\n#endif\n"
           "#ifdef FRAGMENT\nout lowp vec4 fragColor;\nvoid main() { fragColor = vec4(" +
           color + "); }\n#endif\n    ENDGLSL\n  EndPass\nEndSubShader\n";
}

class ReplacementPixelTest : public testing::Test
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
    }
    void TearDown() override
    {
        GetRenderBufferManager().Cleanup();
        SetMainGfxDevice(nullptr);
        EndMesaGLESTest(m_Device);
        GetGraphicsCaps() = m_SavedCaps;
    }
    // "r", "g", "b", "k" (black) or "?" for the pixel.
    char ColorAt(int x, int y)
    {
        const std::array<uint8_t, 4> p = ScreenPixelGLES(*m_Device, x, y);
        const bool r = p[0] > 200, g = p[1] > 200, b = p[2] > 200;
        const bool dark = p[0] < 30 && p[1] < 30 && p[2] < 30;
        if (dark)
            return 'k';
        if (r && !g && !b)
            return 'r';
        if (g && !r && !b)
            return 'g';
        if (b && !r && !g)
            return 'b';
        return '?';
    }

    GraphicsCaps m_SavedCaps;
    std::unique_ptr<GfxDeviceGLES> m_Device;
};

// Left an object of value "Opaque", middle one without a value, right one whose material sets
// "Cutout"; all are red in their own shader. The replacement draws "Opaque" green and "Cutout"
// blue; without a tag all take its first (green) sub-shader.
TEST_F(ReplacementPixelTest, EachCubeShowsTheSubShaderItsTagValuePicks)
{
    camera_tests::CameraWorld world;
    world.screen.width = world.screen.height = kSize;
    Camera& camera = world.MakeCamera(Vector3f(0.0f, 0.0f, -6.0f));
    camera.SetClearFlags(2);
    camera.SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
    Shader* replacement = shader_test_support::LoadBuiltShader(
        "Shader \"Replacement\"\n" + SolidSubShader("  Tag RenderType Opaque\n", "0.0, 1.0, 0.0, 1.0") +
        SolidSubShader("  Tag RenderType Cutout\n", "0.0, 0.0, 1.0, 1.0"));
    Shader* tagged = shader_test_support::LoadBuiltShader(
        "Shader \"Tagged\"\n" + SolidSubShader("  Tag RenderType Opaque\n", "1.0, 0.0, 0.0, 1.0"));
    Shader* untagged =
        shader_test_support::LoadBuiltShader("Shader \"Untagged\"\n" + SolidSubShader("", "1.0, 0.0, 0.0, 1.0"));
    for (Shader* shader : {replacement, tagged, untagged})
        ASSERT_TRUE(shader->IsSupported());
    std::vector<Material*> materials;
    const struct
    {
        float x;
        Shader* shader;
        const char* renderType;
    } cubes[] = {{-2.0f, tagged, nullptr}, {0.0f, untagged, nullptr}, {2.0f, untagged, "Cutout"}};
    for (const auto& cube : cubes)
    {
        Material* material = Material::CreateMaterial(cube.shader, Object::kHideAndDontSave);
        if (cube.renderType != nullptr)
            material->SetOverrideTag(shadertag::GetShaderTagID("RenderType"),
                                     shadertag::GetShaderTagID(cube.renderType));
        materials.push_back(material);
        world.MakeCube(Vector3f(cube.x, 0.0f, 0.0f))
            .QueryComponent<MeshRenderer>()
            ->SetMaterial(PPtr<Material>(material), 0);
    }
    // The cubes' centres: x = ±2 at depth 5.5 under a 60° field of view.
    const int left = 12, middle = kSize / 2, right = kSize - 1 - 12, row = kSize / 2;
    struct Case
    {
        Shader* shader;
        const char* tag;
        std::string colors; // left, middle, right, background
    } const cases[] = {{replacement, "RenderType", "gkbk"}, {replacement, "", "gggk"}, {nullptr, "", "rrrk"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.shader != nullptr ? "replaced" : "own") + ", tag \"" + c.tag + "\"");
        LogCapture log;
        m_Device->Clear(kGfxClearAll, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
        camera.StandaloneRender(Camera::kRenderFlagSetRenderTarget, c.shader, c.tag);
        for (const LogCapture::Line& line : log.Get())
            EXPECT_NE(kLogTypeError, line.type) << line.text;
        const std::string seen = {ColorAt(left, row), ColorAt(middle, row), ColorAt(right, row), ColorAt(middle, 4)};
        EXPECT_EQ(c.colors, seen);
    }
    for (Material* material : materials)
        DestroySingleObject(material);
    for (Shader* shader : {replacement, tagged, untagged})
        DestroySingleObject(shader);
}
} // namespace replacement_pixel_tests
