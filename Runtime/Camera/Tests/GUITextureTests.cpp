/*
 * Checks how GUI textures, GUI layers and the graphics calls made from scripts turn their
 * arguments into vertices, draws, hits, render targets and matrices. The drawing tests share a
 * fixture that loads the GUI shaders and a small texture, then compare the vertices, indices and
 * draw counts kept by a recording device, not pixels. The render target and stereo tests judge the
 * calls by their error texts, the log and the matrices read back from a fake GLES device. Much of
 * the state involved is global, such as the element list, the active render texture and the matrix
 * stacks, so tests that change it put it back before they end.
 */
#include <gtest/gtest.h>

#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Camera/GUITexture.h"
#include "Runtime/Camera/GraphicsScripting.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Camera/Tests/RecordingDynamicVBO.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <cstring>
#include <string>
#include <vector>

namespace gui_texture_tests
{
typedef camera_tests::RecordingDevice<GUIVertex> GUIDevice;

// Two passes that draw white.
std::string TwoPassShader()
{
    // The shader name given here comes back in the error text for a bad pass number, so the two
    // must change together.
    std::string text = "Shader \"Test/TwoPassGUI\"\nProperty _MainTex Texture \"Texture\" white 2D\nSubShader\n";
    // The passes are identical, since the tests tell one pass from two by the draw count alone.
    for (int i = 0; i < 2; i++)
        text += "  Pass\n    GLSL\n#version 300 es\n#ifdef VERTEX\nin highp vec4 in_POSITION0;\n"
                "void main() { gl_Position = in_POSITION0; }\n#endif\n#ifdef FRAGMENT\nout lowp vec4 c;\n"
                "void main() { c = vec4(1.0); }\n#endif\n    ENDGLSL\n  EndPass\n";
    return text + "EndSubShader\n";
}

// Owns everything a drawing test needs. Shaders and materials made through the helpers are
// collected in lists, so a test never destroys them itself.
class GUITextureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Drops whatever GUI shaders an earlier test left behind before this fixture loads its
        // own.
        CleanupGUIShaders();
        Load("Internal-GUITexture.shader");
        Load("Internal-GUIRoundedRect.shader");
        // Width and height differ, so texel sizes mixed up between u and v would show in the
        // results.
        m_Texture = Object::Produce<Texture2D>();
        ASSERT_TRUE(m_Texture->InitTexture(64, 32, kTexFormatRGBA32, 1));
    }
    void TearDown() override
    {
        // Teardown goes from users to what they use: the GUI shader state and the materials go
        // first, while the shaders they refer to still exist.
        CleanupGUIShaders();
        for (Material* material : m_Materials)
            DestroySingleObject(material);
        DestroySingleObject(m_Texture);
        for (Shader* shader : m_Shaders)
            DestroySingleObject(shader);
    }
    // Builds the record of a built-in shader from its source file, reads it into a new object and
    // wakes it, the threaded step first. The shader joins the list that TearDown destroys.
    Shader* Load(const char* file)
    {
        std::vector<uint8_t> record;
        // A fatal assertion needs a function returning void, so a failed build is only noted here
        // and loading goes on.
        EXPECT_TRUE(BuildBuiltinShaderRecord(file, record));
        Shader* shader = Object::Produce<Shader>();
        transfer_test_support::ReadObject(*shader, record);
        shader->AwakeFromLoadThreaded();
        shader->AwakeFromLoad(kAwakeFromLoadModeIgnored);
        m_Shaders.push_back(shader);
        return shader;
    }
    // Makes a material whose shader has exactly two passes, so pass numbers 0 and 1 are valid and
    // 5 is not.
    Material* TwoPassMaterial()
    {
        Shader* shader = shader_test_support::LoadBuiltShader(TwoPassShader());
        m_Shaders.push_back(shader);
        Material* material = Material::CreateMaterial(shader, Object::kHideAndDontSave);
        m_Materials.push_back(material);
        return material;
    }

    // Declared ahead of the device, so the tables are set up before it and outlive it.
    shader_test_support::FreshTables tables;
    GUIDevice device;
    Texture2D* m_Texture = nullptr;
    std::vector<Shader*> m_Shaders;
    std::vector<Material*> m_Materials;
};

// Each corner is rounded on its own and the size is their difference, so neighbouring rectangles
// that share an edge still meet. In the first case x runs from 10.4 to 110.6, which become 10 and
// 111, so the width is 101 although 100.2 alone would round to 100.
TEST(GUITextureAlign, CornersRoundToTheNearestPixelAndTheSizeFollows)
{
    struct Case
    {
        Rectf in, out;
    };
    // In the second case y runs from 0.5 to 0.9. Both ends round to 1, so the height collapses to
    // 0.
    const Case cases[] = {{Rectf(10.4f, 20.6f, 100.2f, 50.2f), Rectf(10, 21, 101, 50)},
                          {Rectf(-0.6f, 0.5f, 1.0f, 0.4f), Rectf(-1, 1, 1, 0)}};
    for (const Case& c : cases)
    {
        const Rectf r = GUITexture::AlignRectToDevice(c.in);
        EXPECT_EQ(c.out.x, r.x);
        EXPECT_EQ(c.out.y, r.y);
        EXPECT_EQ(c.out.width, r.width);
        EXPECT_EQ(c.out.height, r.height);
    }
    // Halves round up, not away from zero: 2.5 becomes 3 and -2.5 becomes -2.
    const Vector2f p = GUITexture::AlignPointToDevice(Vector2f(2.5f, -2.5f));
    EXPECT_EQ(3.0f, p.x);
    EXPECT_EQ(-2.0f, p.y);
}

// The rectangle aligns to x 10 to 111 and y 21 to 71, and the source covers u 0.25 to 0.75 and v
// 0.5 to 1. The larger y takes the smaller v, which is the flip the name speaks of.
TEST_F(GUITextureTest, APlainRectangleIsOneQuadOfTheAlignedCornersWithTheTextureUpsideDown)
{
    const ColorRGBA32 tint(10, 20, 30, 40);
    DrawGUITexture(Rectf(10.4f, 20.6f, 100.2f, 50.2f), m_Texture, Rectf(0.25f, 0.5f, 0.5f, 0.5f), 0, 0, 0, 0, 1.0f,
                   tint, Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, 0), nullptr, -1);
    ASSERT_NE(nullptr, device.vbo);
    ASSERT_EQ(4u, device.vbo->vertices.size());
    // Two triangles share the edge between vertices 1 and 2. The vertices run left to right, with
    // the row of larger y first.
    EXPECT_EQ((std::vector<uint16_t>{0, 2, 1, 1, 2, 3}), device.vbo->indices);
    const float expected[4][4] = {
        {10, 71, 0.25f, 0.5f}, {111, 71, 0.75f, 0.5f}, {10, 21, 0.25f, 1}, {111, 21, 0.75f, 1}};
    for (int i = 0; i < 4; i++)
    {
        const GUIVertex& v = device.vbo->vertices[i];
        EXPECT_FLOAT_EQ(expected[i][0], v.x) << i;
        EXPECT_FLOAT_EQ(expected[i][1], v.y) << i;
        EXPECT_FLOAT_EQ(expected[i][2], v.u) << i;
        EXPECT_FLOAT_EQ(expected[i][3], v.v) << i;
        EXPECT_EQ(0.0f, v.z);
        EXPECT_EQ(40, v.color.a);
    }
    // Without a material, pass -1 still comes to a single draw here.
    EXPECT_EQ(1, device.vbo->draws);
}

TEST_F(GUITextureTest, OneBorderMakesTheNineSliceGridWithBorderSizedTexels)
{
    // 64 x 32 texels: a 4-pixel left border is 4/64 of u; scale 2 doubles it.
    DrawGUITexture(Rectf(0, 0, 100, 50), m_Texture, 4, 0, 0, 0, 2.0f, ColorRGBA32(255, 255, 255, 255), nullptr, -1);
    // One border other than zero is enough for the full grid of 4 x 4 vertices and 9 cells of 6
    // indices. The three zero borders stay in it as cells without area.
    ASSERT_EQ(16u, device.vbo->vertices.size());
    ASSERT_EQ(54u, device.vbo->indices.size());
    // Only the left border has a width, so the last two columns coincide at 100 and the rows
    // coincide in pairs at 50 and 0. The scale changes the texels, not the pixels: x stops at 4
    // while u reaches 4 * 2 / 64.
    const float xs[4] = {0, 4, 100, 100};
    const float us[4] = {0, 8.0f / 64.0f, 1, 1};
    const float ys[4] = {50, 50, 0, 0};
    for (int row = 0; row < 4; row++)
        for (int column = 0; column < 4; column++)
        {
            // Vertices are stored row by row, four to a row.
            const GUIVertex& v = device.vbo->vertices[row * 4 + column];
            EXPECT_FLOAT_EQ(xs[column], v.x) << row << "," << column;
            EXPECT_FLOAT_EQ(us[column], v.u) << row << "," << column;
            EXPECT_FLOAT_EQ(ys[row], v.y) << row << "," << column;
        }
    // The last cell (row 2, column 2) starts at vertex 10.
    const std::vector<uint16_t> last(device.vbo->indices.end() - 6, device.vbo->indices.end());
    // Vertex 10 is 2 * 4 + 2, and the corner in the next row is 4 further on. The winding is the
    // same as for the plain quad.
    EXPECT_EQ((std::vector<uint16_t>{10, 14, 11, 11, 14, 15}), last);
}

TEST_F(GUITextureTest, ANullTextureOrAPassPastTheMaterialsDrawNothingAndANegativePassDrawsAll)
{
    Material* material = TwoPassMaterial();
    {
        LogCapture log;
        DrawGUITexture(Rectf(0, 0, 2, 2), nullptr, ColorRGBA32(255, 255, 255, 255), material, 0);
        EXPECT_TRUE(log.Contains("DrawGUITexture: texture is null"));
    }
    // The call may return before it asks for a vertex buffer, so a missing buffer counts as
    // nothing drawn.
    EXPECT_TRUE(device.vbo == nullptr || device.vbo->draws == 0);
    {
        LogCapture log;
        // The material has two passes, so 5 is out of range. The message must name the pass, the
        // material's shader and the pass count.
        DrawGUITexture(Rectf(0, 0, 2, 2), m_Texture, ColorRGBA32(255, 255, 255, 255), material, 5);
        EXPECT_TRUE(
            log.Contains("Invalid pass number (5) for Graphics.DrawTexture. Material=Test/TwoPassGUI, npasses=2"));
    }
    ASSERT_NE(nullptr, device.vbo);
    EXPECT_EQ(0, device.vbo->draws);
    DrawGUITexture(Rectf(0, 0, 2, 2), m_Texture, ColorRGBA32(255, 255, 255, 255), material, -1);
    // The draw count adds up over the test: the refused call left it at 0, pass -1 adds one draw
    // for each of the two passes, and pass 1 adds a single one.
    EXPECT_EQ(2, device.vbo->draws);
    DrawGUITexture(Rectf(0, 0, 2, 2), m_Texture, ColorRGBA32(255, 255, 255, 255), material, 1);
    EXPECT_EQ(3, device.vbo->draws);
}

TEST(GUITextureRoundedCorners, RadiiStopAtHalfTheSmallerSideAndBordersStayInsideTheRectangle)
{
    struct Case
    {
        Rectf rect;
        Vector4f borders, radii;
        // Expected outputs, in the order in which CalculateRoundedCornerProps fills its three
        // arrays.
        float rectOut[4], bordersOut[4], radiiOut[4];
    };
    // Border entries 0 and 2 are limited by the width, entries 1 and 3 by the height: in the
    // second case 40 becomes 30 - 2 = 28 and 8 becomes 10 - 4 = 6. The radius limit is half the
    // smaller side, so min(60, 20) / 2 = 10 in the first case and min(-4, 6) / 2 = -2 in the
    // third.
    const Case cases[] = {
        // No borders fill the rectangle; radii past half the height stop at 10, a negative one is 0.
        {Rectf(1, 2, 60, 20),
         Vector4f(0, 0, 0, 0),
         Vector4f(50, -3, 4, 10),
         {1, 2, 60, 20},
         {60, 20, 60, 20},
         {10, 0, 4, 10}},
        // Borders clamp to the side minus the corner's own radius; a negative border is 0.
        {Rectf(0, 0, 30, 10),
         Vector4f(40, -1, 5, 8),
         Vector4f(2, 3, 0, 4),
         {0, 0, 30, 10},
         {28, 0, 5, 6},
         {2, 3, 0, 4}},
        // A negative size reports 0 in "_Rect"; the radius limit follows the signed half size.
        {Rectf(0, 0, -4, 6),
         Vector4f(0, 0, 0, 0),
         Vector4f(0, 0, 0, 0),
         {0, 0, 0, 6},
         {-4, 6, -4, 6},
         {-2, -2, -2, -2}},
    };
    for (const Case& c : cases)
    {
        float rect[4], borders[4], radii[4];
        CalculateRoundedCornerProps(c.rect, c.borders, c.radii, rect, borders, radii);
        for (int k = 0; k < 4; k++)
        {
            EXPECT_FLOAT_EQ(c.rectOut[k], rect[k]) << k;
            EXPECT_FLOAT_EQ(c.bordersOut[k], borders[k]) << k;
            EXPECT_FLOAT_EQ(c.radiiOut[k], radii[k]) << k;
        }
    }
}

// A screen rectangle of its own.
class TestElement : public GUIElement
{
public:
    // The rectangle is fixed here and returned whatever camera rectangle is passed in, so hit
    // positions can be worked out by hand.
    TestElement(MemLabelId label, ObjectCreationMode mode, Rectf rect) : GUIElement(label, mode), m_Rect(rect) {}
    // Draws nothing and notes the element instead, so the list shows the order in which the layer
    // drew.
    void RenderGUIElement(const Rectf&, Tintwork::ShaderPassContext&) override { drawn.push_back(this); }
    Rectf GetScreenRect(const Rectf&) override { return m_Rect; }
    // Left empty because the test adds and removes the elements in the layer's list itself.
    void AddToManager() override {}
    void RemoveFromManager() override {}
    bool DoGUI(int, int, int) override { return false; }
    // Shared by all elements and never emptied by them, so it has to be cleared before a render
    // whose order is checked.
    static std::vector<TestElement*> drawn;

private:
    Rectf m_Rect;
};
std::vector<TestElement*> TestElement::drawn;

// Drawing goes by rising z and a hit test picks the greatest z, so the element hit is the one
// drawn last among those under the point.
TEST(GUILayer, ElementsDrawNearestFirstAndTheHitIsTheDeepestUnderThePoint)
{
    camera_tests::CameraWorld world;
    Camera& camera = world.MakeCamera(Vector3f(0, 0, -10));
    GUILayer* layer = static_cast<GUILayer*>(AddComponent(camera.GetGameObject(), TypeOf<GUILayer>()));
    ASSERT_NE(nullptr, layer);
    ASSERT_NE(nullptr, GUILayer::GetElements());
    struct Placed
    {
        Rectf rect;
        float z;
        int layer;
    };
    // Elements 0 and 1 overlap between 50 and 100. Element 2 covers the whole screen with the
    // greatest z and would win each hit on the screen if its layer were not ignored. Element 3
    // tests the culling mask.
    const Placed placed[] = {{Rectf(0, 0, 100, 100), 2, 0},
                             {Rectf(50, 50, 100, 100), 1, 0},
                             {Rectf(0, 0, 800, 600), 5, 2},
                             {Rectf(0, 0, 100, 100), 3, 4}};
    std::vector<TestElement*> elements;
    for (const Placed& p : placed)
    {
        GameObject& go = world.MakeObject("Element", Vector3f(0, 0, p.z));
        go.SetLayer(p.layer);
        TestElement* element = gameobject_tests::NewObject<TestElement>(p.rect);
        go.AddComponentInternal(element);
        GUILayer::GetElements()->Add(PPtr<GUIElement>(element));
        elements.push_back(element);
    }
    // Clears only bit 4, which hides the last element from both drawing and hit testing.
    camera.SetCullingMask(~(1u << 4));
    // Nothing is registered until the next render applies the pending additions.
    EXPECT_EQ(nullptr, layer->HitTest(Vector2f(60, 60)));
    TestElement::drawn.clear();
    // This render first takes in the pending additions and then draws, so the hit tests below
    // depend on it.
    layer->RenderGUILayer(camera.GetCameraRect(), camera.GetCullingMask(), *Tintwork::g_SharedPassContext);
    EXPECT_EQ((std::vector<TestElement*>{elements[1], elements[0], elements[2]}), TestElement::drawn);

    // Inside both of the first two: the greater z wins; layer 2 is never hit and layer 4 is masked out.
    EXPECT_EQ(elements[0], layer->HitTest(Vector2f(60, 60)));
    // Element 1 spans 50 to 150, so this point lies outside element 0 and only element 1 is left
    // to hit.
    EXPECT_EQ(elements[1], layer->HitTest(Vector2f(120, 120)));
    // The right and top edges lie outside.
    EXPECT_EQ(elements[1], layer->HitTest(Vector2f(100, 60)));
    EXPECT_EQ(nullptr, layer->HitTest(Vector2f(150, 60)));
    EXPECT_EQ(nullptr, layer->HitTest(Vector2f(-1, 60)));

    // The list is global, so the elements must leave it before the world goes. Removals wait like
    // additions do, and ApplyDelayed carries them out without another render.
    for (TestElement* element : elements)
        GUILayer::GetElements()->Remove(PPtr<GUIElement>(element));
    GUILayer::GetElements()->ApplyDelayed();
    EXPECT_TRUE(GUILayer::GetElements()->GetElements().empty());
}

TEST_F(GUITextureTest, ScriptTextureDrawingPassesTheRecordThroughWithBorderScaleOne)
{
    // The braces zero the fields, so those not set below, including the other three borders, stay
    // at zero.
    DrawTextureArguments arguments{};
    arguments.screenRect = Rectf(0, 0, 64, 32);
    arguments.sourceRect = Rectf(0, 0, 1, 1);
    arguments.rightBorder = 8;
    arguments.color = ColorRGBA32(255, 0, 0, 255);
    arguments.pass = -1;
    arguments.texture = m_Texture;
    DrawTextureFromScript(arguments);
    ASSERT_EQ(16u, device.vbo->vertices.size());
    // x1 - 8 pixels, 1 - 8/64 of u.
    EXPECT_FLOAT_EQ(56.0f, device.vbo->vertices[2].x);
    // With a border scale of one, the 8 border pixels take 8 texels, so u is 0.875. Vertex 2 is
    // the third column of the first row, where the right border begins.
    EXPECT_FLOAT_EQ(1.0f - 8.0f / 64.0f, device.vbo->vertices[2].u);
    EXPECT_EQ(255, device.vbo->vertices[2].color.r);
}

// Each row breaks one rule or none, and the text must match exactly. An accepted set of buffers
// must leave the error empty.
TEST(GraphicsScripting, RenderBufferChecksReportTheFirstFailure)
{
    RenderSurfaceBase texture{}, screen{};
    // A nonzero backBuffer is what marks a surface as coming from the screen.
    screen.backBuffer = 1;
    const ScriptingRenderBuffer rt{1, &texture}, fromScreen{2, &screen}, bad{3, nullptr};
    struct Case
    {
        std::vector<ScriptingRenderBuffer> colors;
        // A null pointer here must give the same message as a depth buffer without a surface.
        const ScriptingRenderBuffer* depth;
        const char* error; // null: accepted
    };
    const Case cases[] = {
        {{}, &rt, "Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array."},
        {{rt}, &bad, "Graphics.SetRenderTarget called with bad depth RenderBuffer."},
        {{rt}, nullptr, "Graphics.SetRenderTarget called with bad depth RenderBuffer."},
        {{rt, bad}, &rt, "Graphics.SetRenderTarget called with bad color RenderBuffer."},
        {{rt, fromScreen},
         &rt,
         "Graphics.SetRenderTarget called with the color RenderBuffer array having both from-RT and from-Screen "
         "RenderBuffers."},
        {{fromScreen},
         &rt,
         "Graphics.SetRenderTarget called with color RenderBuffer from screen and depth RenderBuffer from "
         "RenderTexture"},
        {{rt},
         &fromScreen,
         "Graphics.SetRenderTarget called with depth RenderBuffer from screen and color RenderBuffer from "
         "RenderTexture"},
        {{rt, rt}, &rt, nullptr},
        {{fromScreen}, &fromScreen, nullptr},
    };
    for (const Case& c : cases)
    {
        // Made anew for each case, so a text from an earlier failure cannot pass for this one.
        core::string error;
        const bool ok = CheckRenderBuffersFromScript(int(c.colors.size()), c.colors.data(), c.depth, &error);
        EXPECT_EQ(c.error == nullptr, ok) << (c.error ? c.error : "accepted");
        EXPECT_STREQ(c.error != nullptr ? c.error : "", error.c_str());
    }
}

TEST(GraphicsScripting, MemorylessSurfacesAreRefusedOnlyWhenTheyWouldBeLoadedOrStored)
{
    shader_test_support::FakeGLESDevice device;
    RenderSurfaceBase color{}, depth{};
    color.flags = kSurfaceCreateMemoryless;
    color.width = color.height = depth.width = depth.height = 4;
    const ScriptingRenderBuffer colors[1] = {{0, &color}};
    const ScriptingRenderBuffer depthBuffer{0, &depth};
    struct Case
    {
        uint8_t load, store;
        bool refused;
    };
    // A 0 for either load or store is enough to refuse the memoryless colour surface, and only 1
    // for both is accepted. The depth actions stay at 1, so only the colour buffer can cause the
    // message.
    for (const Case& c : {Case{0, 1, true}, Case{1, 0, true}, Case{1, 1, false}})
    {
        LogCapture log;
        const uint8_t loads[1] = {c.load}, stores[1] = {c.store};
        SetRenderTargetFromScript(1, colors, depthBuffer, 0, -1, 0, loads, stores, 1, 1);
        EXPECT_EQ(c.refused,
                  log.Contains("Memoryless color RenderBuffer with index 0 can't be used with load/store action."));
    }
    // The roles are swapped: colour is now an ordinary surface and depth is memoryless. The depth
    // load action of 0 in the call is what must be refused.
    depth.flags = kSurfaceCreateMemoryless;
    color.flags = 0;
    LogCapture log;
    const uint8_t loads[1] = {1}, stores[1] = {1};
    SetRenderTargetFromScript(1, colors, depthBuffer, 0, -1, 0, loads, stores, 0, 1);
    EXPECT_TRUE(log.Contains("Memoryless depth RenderBuffer can't be used with load/store action."));
    // The surfaces are locals of this test, so the active target is reset before they go out of
    // scope.
    RenderTexture::SetActive(nullptr);
}
} // namespace gui_texture_tests

namespace gui_texture_tests
{
TEST(GraphicsScripting, UnderSinglePassStereoPushesKeepEachEyesMatricesAndPopsRestoreThem)
{
    shader_test_support::FakeGLESDevice device;
    // The x offset serves as a label: every matrix set below gets its own number, which stereo
    // reads back to tell which matrix a slot holds.
    auto translation = [](float x)
    {
        Matrix4x4f m;
        m.SetTranslate(Vector3f(x, 0, 0));
        return m;
    };
    auto stereo = [&](MonoOrStereoscopicEye eye, int param)
    {
        Matrix4x4f m;
        device.GetStereoMatrix(eye, BuiltinShaderMatrixParam(param), m);
        return m.GetPosition().x;
    };
    // In mono the stereo stacks stay untouched.
    GLPushMatrixScript();
    GLPopMatrixScript();
    // A depth of 1 is the resting state. A push that touched the stereo stacks without its pop
    // undoing it would show here.
    EXPECT_EQ(1, g_MatrixStackStereo[1].GetDepth());

    // From here on, a push covers the matrices of both eyes as well.
    device.SetSinglePassStereo(kSinglePassStereoInstancing);
    device.SetStereoMatrix(kMonoOrStereoscopicEyeLeft, kShaderMatView, translation(1));
    device.SetStereoMatrix(kMonoOrStereoscopicEyeRight, kShaderMatView, translation(2));
    device.SetStereoMatrix(kMonoOrStereoscopicEyeLeft, BuiltinShaderMatrixParam(4), translation(5));
    GLPushMatrixScript();
    // This 4 counts matrix stacks, unlike the 4 in the calls around it, which selects a matrix of
    // one eye.
    EXPECT_EQ(2, g_MatrixStackStereo[4].GetDepth()) << "the right eye's view stack";
    // Overwrites the current matrices of both eyes, so the offsets read below drop to 0. Without
    // this change the pop would have nothing visible to restore.
    GLLoadIdentityScript();
    EXPECT_EQ(0.0f, stereo(kMonoOrStereoscopicEyeRight, kShaderMatView));
    EXPECT_EQ(0.0f, stereo(kMonoOrStereoscopicEyeLeft, 4));
    GLPopMatrixScript();
    // The pop must also write the saved matrices back to the device, each to its own eye: 2 on the
    // right, 1 and 5 on the left.
    EXPECT_EQ(2.0f, stereo(kMonoOrStereoscopicEyeRight, kShaderMatView));
    EXPECT_EQ(1.0f, stereo(kMonoOrStereoscopicEyeLeft, kShaderMatView));
    EXPECT_EQ(5.0f, stereo(kMonoOrStereoscopicEyeLeft, 4));
    // The stacks are global, so each must be back at its resting depth for later tests.
    for (const MatrixStack& stack : g_MatrixStackStereo)
        EXPECT_EQ(1, stack.GetDepth());

    // A matrix the eyes do not keep is refused.
    LogCapture log;
    device.SetStereoMatrix(kMonoOrStereoscopicEyeLeft, kShaderMatViewProj, translation(9));
    EXPECT_TRUE(log.Contains("Trying to set an unsupported stereo matrix."));
    device.SetSinglePassStereo(kSinglePassStereoNone);
}
} // namespace gui_texture_tests

#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Graphics/Texture/Texture2DArray.h"

namespace gui_texture_tests
{
TEST(GraphicsScripting, GeneratedTexelsAreVisitedRowByRowAndFactoriesMakeAwakeTextures)
{
    Texture2D* texture = Object::Produce<Texture2D>();
    // One 16-bit RGB565 texel fits the uint16_t that the callback writes.
    ASSERT_TRUE(texture->InitTexture(4, 2, kTexFormatRGB565, Texture2D::kNoMipmap, 1));
    // The callbacks below capture nothing, so they can reach this list only because it is static.
    // It therefore outlives the test run and is cleared before each use.
    static std::vector<int> s_Visits;
    s_Visits.clear();
    GenerateTexture(*texture,
                    [](uint16_t* texel, int x, int y, int width, int height)
                    {
                        *texel = uint16_t(100 * y + x);
                        s_Visits.push_back(width * 10 + height);
                    });
    ASSERT_EQ(8u, s_Visits.size());
    // Packs both sizes into one number: width 4 and height 2 give 4 * 10 + 2 = 42.
    EXPECT_EQ(42, s_Visits[0]);
    const uint16_t* texels = reinterpret_cast<const uint16_t*>(texture->GetImageData());
    // The callback stores 100 * y + x, so the values show that x runs fastest and that the second
    // row follows the first directly in memory.
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 3, 100, 101, 102, 103}), std::vector<uint16_t>(texels, texels + 8));
    DestroySingleObject(texture);

    // No data yet: nothing to visit.
    Texture2D* empty = Object::Produce<Texture2D>();
    s_Visits.clear();
    GenerateTexture(*empty, [](uint16_t*, int, int, int, int) { s_Visits.push_back(0); });
    EXPECT_TRUE(s_Visits.empty());
    DestroySingleObject(empty);

    Cubemap* cube = CreateObjectFromCode<Cubemap>(kInstantiateOrCreateFromCodeAwakeFromLoad, kMemBaseObject);
    CubemapArray* cubes = CreateObjectFromCode<CubemapArray>(kInstantiateOrCreateFromCodeAwakeFromLoad, kMemBaseObject);
    ASSERT_NE(nullptr, cube);
    ASSERT_NE(nullptr, cubes);
    // An instance ID other than 0 and a lookup that leads back to the same object show that the
    // factory has registered what it made.
    EXPECT_NE(0, cube->GetInstanceID());
    EXPECT_EQ(cubes, Object::IDToPointer(cubes->GetInstanceID()));
    DestroySingleObject(cube);
    DestroySingleObject(cubes);
}
} // namespace gui_texture_tests
