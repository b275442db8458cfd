/*
 * Checks how a GUI style chooses its look, measures its content, places image and text, and turns
 * them into vertices and a clip matrix. The choosing and measuring tests call the style directly
 * and compare with numbers worked out by hand. The drawing tests load the two clip shaders, draw
 * on a recording device and inspect the vertices it received instead of pixels. The fixtures start
 * from a GUI state that outlives them, so whatever a test changes there, in the script hooks or in
 * the text mesh cache, has to be undone before the objects it refers to are destroyed.
 */
#include "Modules/IMGUI/GUIContent.h"
#include "Modules/IMGUI/GUIEventTypes.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyleResources.h"
#include "Modules/IMGUI/GUIWindows.h"
#include "Modules/IMGUI/Tests/GUITestSupport.h"
#include "Runtime/Camera/GUITexture.h"
#include "Runtime/Camera/Tests/RecordingDynamicVBO.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Interfaces/ITextRendering.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/TextMeshGenerator.h"
#include "Runtime/TextRendering/Tests/TextRenderingTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace gui_style_tests
{
// Display 0's GUI state, a fresh event inside the root clip, and textures to use as backgrounds.
class GUIStyleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_State = &gui_test_support::FreshDisplayState(IMGUI::kRepaint);
        m_State->m_Clip.BeginOnGUI(*m_State->m_Event);
    }
    // Ending the clips this way also covers a test that stopped halfway. m_Enabled goes back to 1
    // because several tests switch it off in a state that other tests share.
    void TearDown() override
    {
        m_State->m_Clip.EndThroughException();
        for (Texture2D* texture : m_Textures)
            DestroySingleObject(texture);
        m_State->m_OnGUI.m_Enabled = 1;
    }
    // Makes a texture and records it in m_Textures, so TearDown destroys it; the style gets just a
    // reference by instance ID. The pixels are left unset, as the tests here look at sizes and
    // vertices. The check is an EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    PPtr<gui_style_detail::Texture2DName> Background(int width = 8, int height = 8)
    {
        Texture2D* texture = Object::Produce<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 1));
        m_Textures.push_back(texture);
        return PPtr<gui_style_detail::Texture2DName>(texture->GetInstanceID());
    }
    GUIState* m_State = nullptr;
    std::vector<Texture2D*> m_Textures;
};

TEST_F(GUIStyleTest, StateChoiceNeedsABackground)
{
    GUIStyle style;
    style.m_Hover.m_TextColor = ColorRGBAf(1, 0, 0, 1); // colour only: never chosen
    style.m_Active.m_Background = Background();
    style.m_Focused.m_Background = Background();
    style.m_OnNormal.m_Background = Background();
    style.m_OnHover.m_Background = Background();

    struct Case
    {
        const char* name;
        bool hover, active, on, focus, enabled;
        // Points into the style above and is compared by address, which tells the states apart
        // even when their contents are equal.
        const GUIStyleState* expected;
    };
    // Hover alone gives the normal state because m_Hover has a text colour but no background. A
    // press needs active and hover together, and it wins over keyboard focus. For "on" and
    // pressed, no pressed "on" state was given a background, so the choice falls to m_OnHover, as
    // the mouse is over the control. Disabled styles ignore hover and press and keep just the on
    // or off distinction.
    const Case cases[] = {
        {"hover without background", true, false, false, false, true, &style.m_Normal},
        {"pressed", true, true, false, false, true, &style.m_Active},
        {"active needs hover", false, true, false, false, true, &style.m_Normal},
        {"keyboard focus", false, false, false, true, true, &style.m_Focused},
        {"pressed beats focus", true, true, false, true, true, &style.m_Active},
        {"disabled off", true, true, false, false, false, &style.m_Normal},
        {"on hover", true, false, true, false, true, &style.m_OnHover},
        {"on pressed falls back to on normal", true, true, true, false, true, &style.m_OnHover},
        {"disabled on", true, false, true, false, false, &style.m_OnNormal},
    };
    for (const Case& test : cases)
    {
        m_State->m_OnGUI.m_Enabled = test.enabled ? 1 : 0;
        EXPECT_EQ(test.expected, &style.GetGUIStyleState(*m_State, test.hover, test.active, test.on, test.focus))
            << test.name;
    }
    // An "on" style whose on-normal has no background shows its normal look when disabled.
    GUIStyle plain;
    // Even with "on" set, the expected state is m_Normal, since m_OnNormal of this style has no
    // background to show.
    m_State->m_OnGUI.m_Enabled = 0;
    EXPECT_EQ(&plain.m_Normal, &plain.GetGUIStyleState(*m_State, false, false, true, false));
}

TEST(GUIStyleLayout, ContentRectsPlaceImageAndText)
{
    struct Case
    {
        const char* name;
        Rectf content;
        Vector2f image, text;
        int position, alignment;
        Rectf expectedImage, expectedText;
        // The size of image and text together. Beside each other it leaves out the one-unit gap:
        // 40 + 30 gives 70, although the text starts at 41.
        float width, height;
    };
    // In the centred row the block is 20 + 30 wide and 20 high, so it starts at x (200 - 50) / 2 =
    // 75 and y (40 - 20) / 2 = 10; the text follows at 75 + 20 + 1 = 96 and is centred on the
    // image's height, at 15. In the "over" row the block is as wide as the text, 40, and the image
    // sits centred above it at 10 + (40 - 20) / 2 = 20. Bottom right gives 100 - 30 = 70 and 50 -
    // 10 = 40.
    const Case cases[] = {
        // The image shrinks to the height; the text starts one unit right of it.
        {"beside, shrunk", Rectf(0, 0, 200, 40), Vector2f(64, 64), Vector2f(30, 10), 0, 0, Rectf(0, 0, 40, 40),
         Rectf(41, 15, 30, 10), 70, 40},
        {"beside, centred", Rectf(0, 0, 200, 40), Vector2f(20, 20), Vector2f(30, 10), 0, 4, Rectf(75, 10, 20, 20),
         Rectf(96, 15, 30, 10), 50, 20},
        {"over", Rectf(10, 10, 100, 100), Vector2f(20, 20), Vector2f(40, 10), 1, 0, Rectf(20, 10, 20, 20),
         Rectf(10, 30, 40, 10), 40, 30},
        {"image alone keeps no lower bound", Rectf(0, 0, 10, 100), Vector2f(40, 40), Vector2f(30, 10), 2, 0,
         Rectf(0, 0, 10, 10), Rectf(0, 0, 0, 0), 10, 10},
        {"text alone, bottom right", Rectf(0, 0, 100, 50), Vector2f(40, 40), Vector2f(30, 10), 3, 8, Rectf(0, 0, 0, 0),
         Rectf(70, 40, 30, 10), 30, 10},
        {"unknown position", Rectf(0, 0, 100, 50), Vector2f(40, 40), Vector2f(30, 10), 7, 0, Rectf(0, 0, 0, 0),
         Rectf(0, 0, 0, 0), 0, 0},
    };
    for (const Case& test : cases)
    {
        Rectf image, text;
        // Starting at -1 shows whether the call writes both outputs: the unknown position must set
        // them to 0, not leave them alone.
        float width = -1, height = -1;
        GUIStyle::CalcContentRects(test.content, test.image, test.text, image, text, width, height, test.position,
                                   test.alignment, Vector2f(0, 0));
        EXPECT_EQ(test.expectedImage, image) << test.name;
        EXPECT_EQ(test.expectedText, text) << test.name;
        EXPECT_EQ(test.width, width) << test.name;
        EXPECT_EQ(test.height, height) << test.name;
    }
}

TEST(GUIStyleClip, ClipMatrixMapsTheRectangleOntoTheInnerTexels)
{
    const Rectf clip(10, 20, 100, 50);
    GUIStyle::SetGUIClipRect(clip);
    EXPECT_EQ(clip, GUIStyle::GetGUIClipRect());
    // A reference, not a copy: the lambda below reads through it again after the later
    // SetGUIClipRect calls and must see the new matrix.
    const Matrix4x4f& m = GetGfxDevice().GetBuiltinParamValues().GetMatrixParam(BuiltinShaderMatrixParam(14));
    // Applies just the scale and offset of each axis. For x the scale is 0.875 / 100 = 0.00875 and
    // the offset 0.0625 - 10 * 0.00875 = -0.025, so 110 maps to 0.9375.
    auto uv = [&m](float x, float y) { return Vector2f(m.Get(0, 0) * x + m.Get(0, 3), m.Get(1, 1) * y + m.Get(1, 3)); };
    // On a 16-texel clip texture the rectangle's edges land on 1/16 and 15/16, just inside the
    // one-texel border. Points outside the rectangle reach that border, which is zero.
    EXPECT_FLOAT_EQ(0.0625f, uv(10, 20).x);
    EXPECT_FLOAT_EQ(0.0625f, uv(10, 20).y);
    EXPECT_FLOAT_EQ(0.9375f, uv(110, 70).x);
    EXPECT_FLOAT_EQ(0.9375f, uv(110, 70).y);
    // The new matrix has to be marked as changed as well as stored.
    EXPECT_TRUE(GetGfxDevice().GetBuiltinParamValues().IsDirty());

    // An empty clip sends every point (its own corner included) to the zero texel, without NaN.
    for (const Rectf& empty : {Rectf(0, 0, 0, 50), Rectf(5, 5, 20, -1)})
    {
        // A width of 0 would make the scale infinite, and infinity times a coordinate of 0 is NaN.
        // A side that is zero or negative therefore has to give a matrix that sends both
        // coordinates to 0.
        GUIStyle::SetGUIClipRect(empty);
        for (const Vector2f& p : {Vector2f(0, 0), Vector2f(5, 5), Vector2f(-100, 300)})
        {
            const Vector2f t = uv(p.x, p.y);
            EXPECT_FALSE(std::isnan(t.x) || std::isnan(t.y));
            EXPECT_EQ(Vector2f(0, 0), t);
        }
    }
    // The arguments are texel x and y, then width and height. Column 0 and column 15 belong to the
    // zero border, while (1, 1) is the first full texel.
    EXPECT_EQ(0, GUIClipTexture(0, 0, 16, 16));
    EXPECT_EQ(255, GUIClipTexture(1, 1, 16, 16));
    EXPECT_EQ(0, GUIClipTexture(15, 7, 16, 16));
}

TEST_F(GUIStyleTest, SizesFollowImagesConstraintsFixedSizesAndPadding)
{
    GUIContent content;
    Texture2D* image = Object::Produce<Texture2D>();
    ASSERT_TRUE(image->InitTexture(64, 32, kTexFormatRGBA32, 1));
    // Handed to the fixture at once, so TearDown destroys it even if a later check ends the test.
    m_Textures.push_back(image);
    content.m_Image = image;

    GUIStyle style;
    style.m_Padding.left = 2;
    style.m_Padding.right = 3;
    style.m_Padding.top = 4;
    style.m_Padding.bottom = 5;
    // A constraint of 0 means no limit: 64 + 2 + 3 gives 69 and 32 + 4 + 5 gives 41. Constraints
    // apply to the content without its padding, so a height of 16 halves the image to 32 x 16 and
    // the padding is added afterwards.
    EXPECT_EQ(Vector2f(69, 41), style.CalcSizeWithConstraints(content, Vector2f(0, 0)));
    // Too high: scaled to the height constraint.
    EXPECT_EQ(Vector2f(32 + 5, 16 + 9), style.CalcSizeWithConstraints(content, Vector2f(0, 16)));
    // Too wide (no text): the width becomes the constraint, the height follows.
    EXPECT_EQ(Vector2f(32 + 5, 16 + 9), style.CalcSizeWithConstraints(content, Vector2f(32, 0)));
    // Above the text, only text wider than the constraint narrows the image; none here.
    style.m_ImagePosition = 1;
    // The same width constraint that halved the image above now leaves it at 64, because this
    // content has no text.
    EXPECT_EQ(Vector2f(69, 41), style.CalcSizeWithConstraints(content, Vector2f(32, 0)));
    // Too high above the text: scaled to the height left.
    EXPECT_EQ(Vector2f(32 + 5, 16 + 9), style.CalcSizeWithConstraints(content, Vector2f(0, 16)));
    style.m_FixedWidth = 10;
    style.m_FixedHeight = 12;
    // Fixed sizes replace the measured ones, padding included, so no 5 or 9 is added.
    EXPECT_EQ(Vector2f(10, 12), style.CalcSizeWithConstraints(content, Vector2f(0, 0)));
    style.m_FixedHeight = 0;
    // A fixed height of 0 counts as not set, so the height is measured again: 32 for the image
    // plus 9 of padding. The fixed width of 10, still in force, does not shrink the image.
    EXPECT_EQ(32.0f + 9, style.CalcHeight(content, 100));

    float minWidth = -1, maxWidth = -1;
    style.m_FixedWidth = 0;
    style.m_ImagePosition = 2;
    style.CalcMinMaxWidth(content, &minWidth, &maxWidth);
    // An image cannot wrap, so the narrowest and the widest size are the same.
    EXPECT_EQ(64.0f + 5, minWidth);
    EXPECT_EQ(64.0f + 5, maxWidth);
}

TEST_F(GUIStyleTest, LineHeightScalesTheFontsSpacingToTheStyleSize)
{
    TextRendering::Font* font = Object::Produce<TextRendering::Font>();
    font->SetFontSize(20);
    font->SetLineSpacing(24);
    GUIStyle style;
    style.m_Font.SetInstanceID(font->GetInstanceID());
    // The style has set no size of its own yet, so the font's spacing is used as it is.
    EXPECT_EQ(24.0f, style.GetLineHeight());
    style.m_FontSize = 10;
    // The spacing is scaled by style size over font size: 24 * 10 / 20 = 12.
    EXPECT_EQ(12.0f, style.GetLineHeight());
    style.m_FontSize = 600; // sizes stop at 500
    // 24 * 500 / 20 = 600; without the limit the result would be 720.
    EXPECT_EQ(600.0f, style.GetLineHeight());
    font->SetFontSize(0);
    // A font size of 0 leaves nothing to divide by, so the spacing comes back unscaled, even
    // though the style still asks for 600.
    EXPECT_EQ(24.0f, style.GetLineHeight());
    DestroySingleObject(font);
}

TEST_F(GUIStyleTest, WithoutAnyFontTextMeasuresEmptyAndTheMissingFontIsLogged)
{
    // No font on the style, no default font and no "Arial.ttf" among the built-ins.
    ASSERT_TRUE(GetBuiltinResourceManager() == nullptr ||
                GetBuiltinResourceManager()->GetResourceInstanceID(TypeOf<TextRendering::Font>(), "Arial.ttf") == 0);
    // Clears the default font too, so that GetCurrentFont has nothing left to fall back on.
    GUIStyle::SetDefaultFont(nullptr);
    GUIStyle style;
    style.m_Padding.left = 2;
    style.m_Padding.right = 3;
    GUIContent content;
    // The text is not empty, so a measured width of 0 can only come from the missing font.
    content.m_Text = UTF16String("abcd");
    // The capture must exist before GetCurrentFont runs, because that call writes the message
    // checked below.
    LogCapture log;
    EXPECT_EQ(nullptr, style.GetCurrentFont());
    EXPECT_TRUE(log.Contains("Couldn't load default font or font material!"));
    EXPECT_EQ(0.0f, style.GetLineHeight());
    const Vector2f size = style.CalcSizeWithConstraints(content, Vector2f(0, 0));
    // Just the padding, 2 + 3, is left.
    EXPECT_EQ(5.0f, size.x);
    // The measuring cached a text mesh, which goes before the engine does.
    TextRenderingPrivate::TextMeshGeneratorImpl::Flush();
}

// Drawing through the GUI shaders on a recording device.
class GUIStyleDrawTest : public GUIStyleTest
{
protected:
    // The base SetUp prepares the state and the root clip, then the GUI style's shared resources
    // are cleared and both shaders are loaded, so that the first draw finds them.
    void SetUp() override
    {
        GUIStyleTest::SetUp();
        CleanupGUIStyle();
        for (const char* file : {"Internal-GUITextureClip.shader", "Internal-GUITextureClipText.shader"})
        {
            std::vector<uint8_t> record;
            ASSERT_TRUE(BuildBuiltinShaderRecord(file, record)) << file;
            Shader* shader = Object::Produce<Shader>();
            transfer_test_support::ReadObject(*shader, record);
            shader->AwakeFromLoadThreaded();
            shader->AwakeFromLoad(kAwakeFromLoadModeIgnored);
            m_Shaders.push_back(shader);
        }
    }
    // Destroys what drawing may have created before the base class destroys the background
    // textures. The null checks allow for a test that did not need all of these resources.
    void TearDown() override
    {
        for (Material* material : {GetGUIBlendMaterial(), GetGUITextMaterial()})
            if (material != nullptr)
                DestroySingleObject(material);
        if (GetGUIClipTexture() != nullptr)
            DestroySingleObject(GetGUIClipTexture());
        CleanupGUIStyle();
        for (Shader* shader : m_Shaders)
            DestroySingleObject(shader);
        GUIStyleTest::TearDown();
    }
    // As members, the tables and the recording device exist before SetUp and outlive TearDown, so
    // shaders and materials are made and destroyed while both are in place.
    shader_test_support::FreshTables tables;
    camera_tests::RecordingDevice<GUIVertex> device;
    std::vector<Shader*> m_Shaders;
};

TEST_F(GUIStyleDrawTest, BackgroundIsANineSliceGrownByTheOverflowInTheGUIColours)
{
    GUIStyle box;
    // With a border of 4, a 16 x 16 texture leaves an 8 x 8 centre to stretch.
    box.m_Normal.m_Background = Background(16, 16);
    box.m_Border.left = box.m_Border.right = box.m_Border.top = box.m_Border.bottom = 4;
    box.m_Overflow.left = 2;
    box.m_Overflow.top = 1;
    m_State->m_OnGUI.m_Color = ColorRGBAf(1, 1, 1, 1);
    m_State->m_OnGUI.m_BackgroundColor = ColorRGBAf(1, 0.5f, 1, 1);
    m_State->m_OnGUI.m_Enabled = 0; // half alpha
    GUIContent content;
    box.Draw(*m_State, Rectf(10.4f, 20, 100, 50), content, false, false, false, false);
    ASSERT_NE(nullptr, device.vbo);
    // The slices share their corners in a grid of 4 x 4 vertices; nine separate quads would need
    // 36.
    ASSERT_EQ(16u, device.vbo->vertices.size()); // nine slices
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const GUIVertex& v : device.vbo->vertices)
    {
        minX = std::min(minX, v.x);
        maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y);
        maxY = std::max(maxY, v.y);
        // The background colour's green of 0.5 and the halved alpha both become 127.5 of 255,
        // which rounds to 128.
        EXPECT_EQ(128, v.color.g);
        EXPECT_EQ(128, v.color.a);
    }
    // Snapped to (10, 20, 100, 50), then grown 2 left and 1 up.
    EXPECT_EQ(8.0f, minX);
    // Right and bottom have no overflow, so these edges stay at 10 + 100 and 20 + 50.
    EXPECT_EQ(110.0f, maxX);
    EXPECT_EQ(19.0f, minY);
    EXPECT_EQ(70.0f, maxY);
    // Drawing passes the current clip's visible rectangle on to the clip matrix.
    EXPECT_EQ(m_State->m_Clip.GetVisibleRect(), GUIStyle::GetGUIClipRect());
}

TEST_F(GUIStyleDrawTest, AWindowTitleIsDrawnInTheWindowsRectangleAndColours)
{
    // Static because the hook below is a plain function pointer: its lambda cannot capture a
    // local, but it can name a static.
    static GUIStyle s_WindowStyle;
    s_WindowStyle.m_Normal.m_Background = Background(16, 16);
    gui_test_support::CountingBridge bridge;
    SetScriptingBridge(&bridge);
    // The hooks are global, so the whole set is copied here and put back at the end of the test.
    const GUIScriptHooks savedHooks = GetGUIScriptHooks();
    GetGUIScriptHooks().nativeStyleOf = [](ScriptingObject*) -> const GUIStyle* { return &s_WindowStyle; };
    GetGUIScriptHooks().callWindowDelegate = nullptr;

    // The window takes the colours current when it is requested; the caller's are white again.
    m_State->m_OnGUI.m_BackgroundColor = ColorRGBAf(1, 0, 1, 1);
    IMGUI::GUIWindowRequest request;
    request.id = 3;
    request.rect = Rectf(10, 20, 100, 50);
    // The request's own address is used as an opaque pointer. It is not a ScriptingObject and must
    // not be read as one; the style hook ignores its argument.
    request.function = reinterpret_cast<ScriptingObject*>(&request);
    request.style = reinterpret_cast<ScriptingObject*>(&request);
    IMGUI::RequestWindow(*m_State, request);
    m_State->m_OnGUI.m_BackgroundColor = ColorRGBAf(1, 1, 1, 1);
    // Far outside the window's rectangle, which ends at (110, 70), so the window is not hovered.
    m_State->m_Event->mousePosition = Vector2f(500, 500);
    m_State->m_Clip.BeginOnGUI(*m_State->m_Event);
    IMGUI::EndWindows(*m_State, true);

    ASSERT_NE(nullptr, device.vbo);
    ASSERT_EQ(4u, device.vbo->vertices.size()); // one quad: the style has no border
    float minX = 1e9f, minY = 1e9f;
    for (const GUIVertex& v : device.vbo->vertices)
    {
        minX = std::min(minX, v.x);
        minY = std::min(minY, v.y);
        // Green is 0 because the window kept the magenta of the moment it was requested; the white
        // set afterwards would give 255.
        EXPECT_EQ(0, v.color.g);
    }
    // Drawn before the window's own clip is pushed: at the rectangle, not inside it.
    EXPECT_EQ(10.0f, minX);
    EXPECT_EQ(20.0f, minY);
    EXPECT_EQ(0u, m_State->m_Clip.GetCount());
    // EndWindows has to restore the caller's white after drawing in the window's magenta, whose
    // green is 0.
    EXPECT_EQ(1.0f, m_State->m_OnGUI.m_BackgroundColor.g);

    // The window list lives in the shared state, so the test frees it and clears the pointer. This
    // happens while the bridge is still installed and before its live count is checked.
    delete m_State->m_MultiFrame.m_Windows;
    m_State->m_MultiFrame.m_Windows = nullptr;
    GetGUIScriptHooks() = savedHooks;
    SetScriptingBridge(nullptr);
    EXPECT_EQ(0, bridge.live);
}

TEST_F(GUIStyleDrawTest, ControlDrawSetsHoverTooltipAndMouseOverGUI)
{
    GUIStyle button;
    button.m_Normal.m_Background = Background();
    button.m_Hover.m_Background = Background();
    GUIContent content;
    content.m_Tooltip = UTF16String("Reel in");
    m_State->m_Event->mousePosition = Vector2f(15, 15);
    // The root clip is begun again after the mouse has moved, so that hit testing uses the new
    // position.
    m_State->m_Clip.BeginOnGUI(*m_State->m_Event);
    m_State->m_MouseOverGUI = 0;

    // The mouse at (15, 15) lies inside this rectangle, so the control is hovered. It is not the
    // keyboard control, which is why the key tooltip stays null.
    button.Draw(*m_State, Rectf(0, 0, 100, 20), content, 77, false);
    EXPECT_EQ(1, m_State->m_MouseOverGUI);
    ASSERT_NE(nullptr, m_State->m_OnGUI.m_MouseTooltip);
    EXPECT_EQ(7, m_State->m_OnGUI.m_MouseTooltip->length);
    EXPECT_EQ(nullptr, m_State->m_OnGUI.m_KeyTooltip);

    // Away from the mouse nothing is hovered; the keyboard control gets the key tooltip.
    m_State->m_OnGUI.EndOnGUI();
    m_State->m_MouseOverGUI = 0;
    m_State->m_MultiFrame.m_KeyboardControl = 78;
    // The rectangle starts at y 100, well below the mouse at y 15, so the key tooltip comes from
    // 78 being the keyboard control and not from hovering.
    button.Draw(*m_State, Rectf(0, 100, 100, 20), content, 78, false);
    EXPECT_EQ(0, m_State->m_MouseOverGUI);
    EXPECT_EQ(nullptr, m_State->m_OnGUI.m_MouseTooltip);
    EXPECT_NE(nullptr, m_State->m_OnGUI.m_KeyTooltip);
    m_State->m_OnGUI.EndOnGUI();
}

} // namespace gui_style_tests

namespace gui_style_text_tests
{
// Text measured through the text mesh cache with a font of fixed glyphs (10 units a character).
class GUIStyleTextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The call is made for its effect, a reset state; these tests do not need the returned
        // reference.
        gui_test_support::FreshDisplayState(IMGUI::kRepaint);
        m_Style.m_Font.SetInstanceID(m_Font.font->GetInstanceID());
        m_Style.m_Padding.left = 2;
        m_Style.m_Padding.right = 3;
    }
    // The cached meshes go before the font they were made with.
    void TearDown() override { TextRenderingPrivate::TextMeshGeneratorImpl::Flush(); }
    text_rendering_tests::FakeFont m_Font;
    GUIStyle m_Style;
};

TEST_F(GUIStyleTextTest, TextSizesComeFromTheGeneratorPlusPadding)
{
    ASSERT_NE(nullptr, TextRendering::GetITextRendering());
    GUIContent content;
    content.m_Text = UTF16String("abcd");
    const Vector2f size = m_Style.CalcSizeWithConstraints(content, Vector2f(0, 0));
    // Four characters at 10 units each, plus 2 + 3 of padding.
    EXPECT_EQ(40.0f + 5, size.x);
    EXPECT_GT(size.y, 0.0f);
    float minWidth = 0, maxWidth = 0;
    m_Style.CalcMinMaxWidth(content, &minWidth, &maxWidth);
    // Without word wrap the text cannot get narrower, so the minimum equals the maximum.
    EXPECT_EQ(45.0f, minWidth);
    EXPECT_EQ(45.0f, maxWidth);
    // Wrapped text may shrink to 32 units.
    m_Style.m_WordWrap = true;
    m_Style.CalcMinMaxWidth(content, &minWidth, &maxWidth);
    // Wrapping lowers the minimum from 40 to 32 units of text; the maximum is still the unbroken
    // line.
    EXPECT_EQ(32.0f + 5, minWidth);
    EXPECT_EQ(45.0f, maxWidth);
    // Images alone measure no text; empty content is one line high.
    m_Style.m_WordWrap = false;
    m_Style.m_ImagePosition = 2;
    // Position 2 shows the image alone. This content has none, so its text is ignored and just the
    // padding counts.
    EXPECT_EQ(5.0f, m_Style.CalcSizeWithConstraints(content, Vector2f(0, 0)).x);
    m_Style.m_ImagePosition = 0;
    GUIContent empty;
    // The style sets no vertical padding, so 18 is the height of the line itself.
    EXPECT_EQ(18.0f, m_Style.CalcSizeWithConstraints(empty, Vector2f(0, 0)).y);
}
} // namespace gui_style_text_tests
