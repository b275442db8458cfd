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
#include "Runtime/TextRendering/TextMeshGenerator.h"
#include "Runtime/TextRendering/Tests/TextRenderingTestSupport.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace gui_style_mesa_tests
{
// The device, the viewport and the Screen below are all given this size. Pixel also uses kHeight
// to flip rows, so none of them can change alone.
constexpr int kWidth = 64;
constexpr int kHeight = 32;

// Reports the render target's size as the screen size, so that one GUI unit covers one pixel and
// the tests can use GUI coordinates as pixel positions.
struct Screen : ScreenManager
{
    int GetWidth() const override { return kWidth; }
    int GetHeight() const override { return kHeight; }
};

// The members are public because CountDrawn, a free function, calls Pixel on the fixture.
class GUIStyleMesaTest : public ::testing::Test
{
public:
    // The order matters: the GLES context comes first, then the device, then the screen manager,
    // and the root clip is begun last because its projection depends on the screen size.
    void SetUp() override
    {
        BeginMesaGLESTest(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
        m_Device = std::make_unique<GfxDeviceGLES>();
        ASSERT_TRUE(StartMesaGLESDevice(*m_Device, kWidth, kHeight));
        SetMainGfxDevice(m_Device.get());
        m_SavedScreen = GetScreenManagerPtr();
        SetScreenManagerPtr(&m_Screen);
        m_Device->SetViewport(RectT<int>(0, 0, kWidth, kHeight));
        // Blue is the colour kClear stands for. A pixel that still has it was not drawn on.
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
        CleanupGUIStyle();
        std::vector<uint8_t> record;
        for (const char* file : {"Internal-GUITextureClip.shader", "Internal-GUITextureClipText.shader"})
        {
            ASSERT_TRUE(BuildBuiltinShaderRecord(file, record)) << file;
            Shader* shader = Object::Produce<Shader>();
            transfer_test_support::ReadObject(*shader, record);
            // The record is read into the object first, then the threaded half of the awake runs,
            // then the main one. The shader is ready for drawing after both.
            shader->AwakeFromLoadThreaded();
            shader->AwakeFromLoad(kAwakeFromLoadModeIgnored);
            m_Shaders.push_back(shader);
        }

        m_White = Object::Produce<Texture2D>();
        ASSERT_TRUE(m_White->InitTexture(8, 8, kTexFormatRGBA32, 1));
        // One entry for each of the 8 x 8 texels. White leaves the GUI colour unchanged when the
        // two are multiplied, so a box drawn with the red set below comes out as exactly kRed.
        std::vector<ColorRGBA32> white(64, ColorRGBA32(255, 255, 255, 255));
        m_White->SetPixels32(0, white.data(), 64);
        m_White->Apply(false, false);

        m_State = &gui_test_support::FreshDisplayState(IMGUI::kRepaint);
        m_State->m_OnGUI.m_Color = ColorRGBAf(1, 0, 0, 1);
        m_State->m_Clip.BeginOnGUI(*m_State->m_Event); // the repaint projection of the root clip
    }
    // Takes things down roughly in reverse: clips and text meshes, then materials, clip texture
    // and shaders, and the device last, since the objects before it may still hold resources on
    // it.
    void TearDown() override
    {
        m_State->m_Clip.EndThroughException();
        m_State->m_OnGUI.BeginOnGUI();
        TextRenderingPrivate::TextMeshGeneratorImpl::Flush();
        for (Material* material : {GetGUIBlendMaterial(), GetGUITextMaterial()})
            if (material != nullptr)
                DestroySingleObject(material);
        if (GetGUIClipTexture() != nullptr)
            DestroySingleObject(GetGUIClipTexture());
        CleanupGUIStyle();
        DestroySingleObject(m_White);
        for (Shader* shader : m_Shaders)
            DestroySingleObject(shader);
        // m_Screen is a member and dies with the fixture, so the global pointer must go back to
        // the saved manager before that.
        SetScreenManagerPtr(m_SavedScreen);
        SetMainGfxDevice(nullptr);
        EndMesaGLESTest(m_Device);
    }
    // The pixel at GUI coordinates (origin top left).
    std::array<uint8_t, 4> Pixel(int x, int y)
    {
        std::array<uint8_t, 4> rgba{};
        // Captured rows count from the bottom, so GUI row 0 is row 31 and GUI row 4 is row 27. A
        // failed capture that writes nothing leaves 0, 0, 0, 0, which equals neither kRed nor
        // kClear.
        EXPECT_TRUE(m_Device->CaptureScreenshot(x, kHeight - 1 - y, 1, 1, rgba.data()));
        return rgba;
    }
    // A border of 2 on an 8 x 8 texture leaves a 4 x 4 centre, so drawing stretches the middle
    // slices and keeps the corners at 2 x 2. The style refers to m_White by instance ID and does
    // not own it.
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
    std::vector<Shader*> m_Shaders;
    Texture2D* m_White = nullptr;
    GUIState* m_State = nullptr;
};

// Both colours use full or zero channels, which convert to 8 bits without rounding, so the tests
// can compare for equality.
const std::array<uint8_t, 4> kRed{255, 0, 0, 255};
const std::array<uint8_t, 4> kClear{0, 0, 255, 255};

TEST_F(GUIStyleMesaTest, ABoxCoversItsRectangleInTheGUIColour)
{
    GUIContent content;
    // The box covers x 8 to 23 and y 4 to 11. The red checks take two opposite corners and the
    // middle, and the blue ones the first pixel beyond each of the four sides.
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
    // The position is relative to the clip's corner: (4, 2) plus (4, 2) puts the box at (8, 4) on
    // screen. Its width of 30 would reach x 38, but the clip runs from x 4 to 20, so pixel 19 is
    // red while 21 and 30 stay blue.
    Box().Draw(*m_State, Rectf(4, 2, 30, 8), content, false, false, false, false);
    EXPECT_EQ(kRed, Pixel(8, 4));
    EXPECT_EQ(kRed, Pixel(19, 9));
    EXPECT_EQ(kClear, Pixel(7, 8));
    EXPECT_EQ(kClear, Pixel(21, 8)); // inside the box, outside the clip
    EXPECT_EQ(kClear, Pixel(30, 8));
    m_State->m_Clip.Pop(*m_State->m_Event);
}
// Pixels of the band x0 <= x < x1, y0 <= y < y1 (GUI coordinates) that are not the clear colour.
int CountDrawn(GUIStyleMesaTest& test, int x0, int x1, int y0, int y1);

TEST_F(GUIStyleMesaTest, ALabelDrawsItsGlyphsFromTheRectanglesCornerAndIsClipped)
{
    // At 10 units a character the text "ab", drawn from x 4, puts its first character in x 4 to 14
    // and its second in 14 to 24. The bands counted below follow from that.
    text_rendering_tests::FakeFont font; // 10 units a character, 6 x 10 glyphs
    GUIStyle label;
    label.m_Font.SetInstanceID(font.font->GetInstanceID());
    label.m_Normal.m_TextColor = ColorRGBAf(1, 1, 1, 1);
    m_State->m_OnGUI.m_Color = ColorRGBAf(1, 1, 1, 1);
    GUIContent content;
    content.m_Text = UTF16String("ab");
    label.Draw(*m_State, Rectf(4, 4, 50, 20), content, false, false, false, false);
    EXPECT_GT(CountDrawn(*this, 4, 14, 4, 24), 0) << "the first glyph";
    EXPECT_GT(CountDrawn(*this, 14, 24, 4, 24), 0) << "the second glyph";
    EXPECT_EQ(0, CountDrawn(*this, 0, 4, 0, kHeight));
    // The band starts at 26 rather than 24, which leaves two pixels of room after the second
    // character.
    EXPECT_EQ(0, CountDrawn(*this, 26, kWidth, 0, kHeight));

    // Cut at x 14: the second glyph is not drawn.
    m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    // The clip starts at (0, 0), so the label's coordinates mean the same as in the first draw.
    // Its right edge at x 14 falls exactly between the two characters.
    m_State->m_Clip.Push(*m_State->m_Event, Rectf(0, 0, 14, 32), Vector2f(0, 0), Vector2f(0, 0), false);
    label.Draw(*m_State, Rectf(4, 4, 50, 20), content, false, false, false, false);
    m_State->m_Clip.Pop(*m_State->m_Event);
    EXPECT_GT(CountDrawn(*this, 4, 14, 4, 24), 0);
    EXPECT_EQ(0, CountDrawn(*this, 14, kWidth, 0, kHeight));
    // The font is local to this test and is destroyed before TearDown runs, so the flush there
    // would come too late for meshes made with it.
    TextRenderingPrivate::TextMeshGeneratorImpl::Flush();
}

// Reads back one pixel per capture, so the cost grows with the area: the largest band used here, x
// 14 to 64 over the full height, takes 1600 captures. Any difference from the clear colour counts,
// so the exact shade of a glyph's edge does not matter.
int CountDrawn(GUIStyleMesaTest& test, int x0, int x1, int y0, int y1)
{
    int drawn = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            drawn += test.Pixel(x, y) != kClear;
    return drawn;
}
} // namespace gui_style_mesa_tests
