// GUI styles drawn on Mesa's OpenGL ES: a box's nine-slice background goes
// through the GUI repaint projection and the clip shader onto the right pixels,
// and a pushed clip rectangle cuts it through the clip texture.
#include "Modules/IMGUI/GUIContent.h"
#include "Modules/IMGUI/GUIEventTypes.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyleResources.h"
#include "Modules/IMGUI/Tests/GUITestSupport.h"
#include "Platform/OpenGLES/EAGLContext.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace gui_style_mesa_tests
{
constexpr int kWidth = 64;
constexpr int kHeight = 32;

struct Screen : ScreenManager
{
    int GetWidth() const override { return kWidth; }
    int GetHeight() const override { return kHeight; }
};

class GUIStyleMesaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        BeginMesaGLESTest(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
        m_Device = std::make_unique<GfxDeviceGLES>();
        ASSERT_TRUE(StartMesaGLESDevice(*m_Device, kWidth, kHeight));
        SetMainGfxDevice(m_Device.get());
        m_SavedScreen = GetScreenManagerPtr();
        SetScreenManagerPtr(&m_Screen);
        m_Device->SetViewport(RectT<int>(0, 0, kWidth, kHeight));
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
        CleanupGUIStyle();
        std::vector<uint8_t> record;
        ASSERT_TRUE(BuildBuiltinShaderRecord("Internal-GUITextureClip.shader", record));
        m_Shader = Object::Produce<Shader>();
        transfer_test_support::ReadObject(*m_Shader, record);
        m_Shader->AwakeFromLoadThreaded();
        m_Shader->AwakeFromLoad(kAwakeFromLoadModeIgnored);

        m_White = Object::Produce<Texture2D>();
        ASSERT_TRUE(m_White->InitTexture(8, 8, kTexFormatRGBA32, 1));
        std::vector<ColorRGBA32> white(64, ColorRGBA32(255, 255, 255, 255));
        m_White->SetPixels32(0, white.data(), 64);
        m_White->Apply(false, false);

        m_State = &gui_test_support::FreshDisplayState(IMGUI::kRepaint);
        m_State->m_OnGUI.m_Color = ColorRGBAf(1, 0, 0, 1);
        m_State->m_Clip.BeginOnGUI(*m_State->m_Event); // the repaint projection of the root clip
    }
    void TearDown() override
    {
        m_State->m_Clip.EndThroughException();
        m_State->m_OnGUI.BeginOnGUI();
        if (Material* material = GetGUIBlendMaterial())
            DestroySingleObject(material);
        if (GetGUIClipTexture() != nullptr)
            DestroySingleObject(GetGUIClipTexture());
        CleanupGUIStyle();
        DestroySingleObject(m_White);
        DestroySingleObject(m_Shader);
        SetScreenManagerPtr(m_SavedScreen);
        SetMainGfxDevice(nullptr);
        EndMesaGLESTest(m_Device);
    }
    // The pixel at GUI coordinates (origin top left).
    std::array<uint8_t, 4> Pixel(int x, int y)
    {
        std::array<uint8_t, 4> rgba{};
        EXPECT_TRUE(m_Device->CaptureScreenshot(x, kHeight - 1 - y, 1, 1, rgba.data()));
        return rgba;
    }
    GUIStyle Box()
    {
        GUIStyle box;
        box.m_Normal.m_Background = PPtr<gui_style_detail::Texture2DName>(m_White->GetInstanceID());
        box.m_Border.left = box.m_Border.right = box.m_Border.top = box.m_Border.bottom = 2;
        return box;
    }

    std::unique_ptr<GfxDeviceGLES> m_Device;
    Screen m_Screen;
    ScreenManager* m_SavedScreen = nullptr;
    Shader* m_Shader = nullptr;
    Texture2D* m_White = nullptr;
    GUIState* m_State = nullptr;
};

const std::array<uint8_t, 4> kRed{255, 0, 0, 255};
const std::array<uint8_t, 4> kClear{0, 0, 255, 255};

TEST_F(GUIStyleMesaTest, ABoxCoversItsRectangleInTheGUIColour)
{
    GUIContent content;
    Box().Draw(*m_State, Rectf(8, 4, 16, 8), content, false, false, false, false);
    EXPECT_EQ(kRed, Pixel(8, 4));
    EXPECT_EQ(kRed, Pixel(23, 11));
    EXPECT_EQ(kRed, Pixel(16, 8));
    EXPECT_EQ(kClear, Pixel(7, 8));
    EXPECT_EQ(kClear, Pixel(24, 8));
    EXPECT_EQ(kClear, Pixel(16, 3));
    EXPECT_EQ(kClear, Pixel(16, 12));
}

TEST_F(GUIStyleMesaTest, APushedClipCutsTheBoxAndMovesItsOrigin)
{
    // Contents of the clip are drawn from its corner; the clip ends at x 20.
    m_State->m_Clip.Push(*m_State->m_Event, Rectf(4, 2, 16, 20), Vector2f(0, 0), Vector2f(0, 0), false);
    GUIContent content;
    Box().Draw(*m_State, Rectf(4, 2, 30, 8), content, false, false, false, false);
    EXPECT_EQ(kRed, Pixel(8, 4));
    EXPECT_EQ(kRed, Pixel(19, 9));
    EXPECT_EQ(kClear, Pixel(7, 8));
    EXPECT_EQ(kClear, Pixel(21, 8)); // inside the box, outside the clip
    EXPECT_EQ(kClear, Pixel(30, 8));
    m_State->m_Clip.Pop(*m_State->m_Event);
}
} // namespace gui_style_mesa_tests
