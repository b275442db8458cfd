// A clear of part of the screen on Mesa's OpenGL ES: the device clears whole
// targets only, so a smaller viewport is cleared by drawing the clear shader's
// quad, whose pass follows the clear flags.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Graphics/ImmediateDrawing/GraphicsHelper.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderTree.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Utilities/BuildPath.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <GLES3/gl32.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

// Starts an OpenGL ES 3 device on a small screen, loads the clear shader from source and registers
// it as a built-in, then checks pixels after clears with different flags. Each case first paints
// the whole target blue, then asks for a red clear through a smaller viewport, so a pixel's colour
// tells whether the quad wrote there. The lookup has to be registered before the first partial
// clear, and TearDown undoes the setup while the device still exists.
ORRERY_DECLARE_BUILD_PATH(ORRERY_BUILTIN_SHADER_SOURCES);

namespace clear_pixel_tests
{
constexpr int kSize = 32;
// The lookup lambda captures nothing, so it reaches the shader through this global and not through
// a fixture member.
Shader* g_Clear = nullptr;

class ClearPixelTest : public testing::Test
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
        std::ifstream in(std::string(ORRERY_BUILTIN_SHADER_SOURCES) + "/Internal-Clear.shader", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        g_Clear = shader_test_support::LoadBuiltShader(text.str(), ORRERY_BUILTIN_SHADER_SOURCES);
        Shader::SetBuiltinShaderLookup([](const char* name)
                                       { return std::strcmp(name, "Internal-Clear.shader") == 0 ? g_Clear : nullptr; });
    }
    void TearDown() override
    {
        // A failed assertion in SetUp skips the test body but not TearDown, so the shader may not
        // have been loaded.
        if (g_Clear != nullptr)
            DestroySingleObject(g_Clear);
        g_Clear = nullptr;
        Shader::SetBuiltinShaderLookup(nullptr);
        SetMainGfxDevice(nullptr);
        EndMesaGLESTest(m_Device);
        // Starting the device changes the global caps, so the saved copy goes back last, once the
        // device has ended.
        GetGraphicsCaps() = m_SavedCaps;
    }
    // Still the blue the whole target was cleared to first.
    bool IsBlue(int x, int y)
    {
        const std::array<uint8_t, 4> rgba = ScreenPixelGLES(*m_Device, x, y);
        return rgba[0] < 5 && rgba[1] < 5 && rgba[2] > 250;
    }
    // The red the quad's vertices carry.
    bool IsRed(int x, int y)
    {
        const std::array<uint8_t, 4> rgba = ScreenPixelGLES(*m_Device, x, y);
        return rgba[0] > 250 && rgba[1] < 5 && rgba[2] < 5;
    }

    GraphicsCaps m_SavedCaps;
    std::unique_ptr<GfxDeviceGLES> m_Device;
};

TEST_F(ClearPixelTest, APartialViewportClearDrawsOnlyInsideTheViewportAndOnlyWhatItsFlagsAsk)
{
    ASSERT_NE(nullptr, g_Clear);
    ASSERT_EQ(g_Clear, Shader::GetScreenClearShader());
    ASSERT_NE(nullptr, g_Clear->GetTintworkShader());
    ASSERT_EQ(8u, g_Clear->GetTintworkShader()->GetActiveSubShader().GetPassCount());
    struct Case
    {
        uint32_t flags;
        bool colours;
    } cases[] = {{kGfxClearColor, true},
                 {kGfxClearColor | kGfxClearDepth, true},
                 {kGfxClearAll, true},
                 {kGfxClearDepth, false},
                 {kGfxClearDepthStencil, false}};
    for (const Case& c : cases)
    {
        // The viewport is widened again because the previous case left it small, and the blue has
        // to cover the whole target.
        m_Device->SetViewport(RectT<int>(0, 0, kSize, kSize));
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
        // Covers pixels 8 to 23 on both axes. The samples below sit on both sides of that edge:
        // (8, 8) and (23, 23) are inside, (7, 7) and (24, 24) just outside.
        m_Device->SetViewport(RectT<int>(8, 8, 16, 16));
        Tintwork::ShaderPassContext context;
        LogCapture log;
        // Red is passed even when the flags leave colour out, so a pass that wrote colour by
        // mistake would show.
        GraphicsHelper::Clear(GfxClearFlags(c.flags), ColorRGBAf(1, 0, 0, 1), 1.0f, 0, context);
        for (const LogCapture::Line& line : log.Get())
            EXPECT_NE(kLogTypeError, line.type) << line.text;
        // Inside, the passes that write colour draw the clear colour the immediate vertices carry.
        for (const auto& inside : {std::array<int, 2>{16, 16}, {8, 8}, {23, 23}})
        {
            EXPECT_EQ(c.colours, IsRed(inside[0], inside[1])) << c.flags << " at " << inside[0] << ", " << inside[1];
            // Checked beside IsRed because a blend of the two colours is neither red nor blue and
            // would pass one check alone.
            EXPECT_NE(c.colours, IsBlue(inside[0], inside[1])) << c.flags << " at " << inside[0] << ", " << inside[1];
        }
        for (const auto& outside : {std::array<int, 2>{7, 7}, {24, 24}, {2, 16}, {16, 28}})
            EXPECT_TRUE(IsBlue(outside[0], outside[1])) << c.flags << " at " << outside[0] << ", " << outside[1];
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError()) << c.flags;
    }
}
} // namespace clear_pixel_tests
