// Canvases drawn on Mesa's OpenGL ES, in process, with "UI/Default": an overlay
// canvas of quads given natively (one clipped by a rectangle, one in a nested
// canvas that overrides sorting, one under a group at half alpha) read back at
// known pixels, and a world-space canvas drawn by a camera.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/Utilities/BuildPath.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <GLES3/gl32.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

ORRERY_DECLARE_BUILD_PATH(ORRERY_BUILTIN_SHADER_SOURCES);

namespace canvas_pixel_tests
{
using namespace UI;

constexpr int kSize = 64;

struct TestScreen : ScreenManager
{
    int GetWidth() const override { return kSize; }
    int GetHeight() const override { return kSize; }
};

class CanvasPixelTest : public testing::Test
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
        m_PreviousScreen = GetScreenManagerPtr();
        SetScreenManagerPtr(&m_Screen);

        std::ifstream in(std::string(ORRERY_BUILTIN_SHADER_SOURCES) + "/UI-Default.shader", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        m_Shader = shader_test_support::LoadBuiltShader(text.str(), ORRERY_BUILTIN_SHADER_SOURCES);
        ASSERT_NE(nullptr, m_Shader);
        m_Material = Material::CreateMaterial(m_Shader, Object::kHideAndDontSave);
        m_White = Object::Produce<Texture2D>();
        ASSERT_TRUE(m_White->InitTexture(2, 2, kTexFormatRGBA32, Texture2D::kNoMipmap, 1));
        const std::vector<ColorRGBA32> white(4, ColorRGBA32(255, 255, 255, 255));
        ASSERT_TRUE(m_White->SetPixels32(0, white.data(), 4));
        m_White->Apply(false, false);
        // A 10 x 10 quad with its lower left corner at the origin.
        m_Quad = Object::Produce<Mesh>();
        const Vector3f corners[4] = {Vector3f(0, 0, 0), Vector3f(0, 10, 0), Vector3f(10, 10, 0), Vector3f(10, 0, 0)};
        const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
        m_Quad->SetVertices(corners, 4);
        m_Quad->SetIndices(indices, 6, 0, kPrimitiveTriangles);
    }
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyObjectHighLevel(*it);
        GetRendererScene().ApplyPendingAddRemoveNodes();
        for (Object* object : std::initializer_list<Object*>{m_Quad, m_White, m_Material, m_Shader})
            if (object != nullptr)
                DestroySingleObject(object);
        SetScreenManagerPtr(m_PreviousScreen);
        SetMainGfxDevice(nullptr);
        EndMesaGLESTest(m_Device);
        GetGraphicsCaps() = m_SavedCaps;
    }

    GameObject* Make(const char* name, GameObject* parent, const char* transform = "RectTransform")
    {
        GameObject* go = CreateGameObject(name, transform, nullptr);
        if (parent != nullptr)
            go->QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>(),
                                                       Transform::kKeepLocalPlacement);
        m_Objects.push_back(go);
        return go;
    }

    Canvas* MakeCanvas(GameObject* go, int mode)
    {
        Canvas* canvas = static_cast<Canvas*>(AddComponent(*go, "Canvas"));
        canvas->SetEnabled(false);
        canvas->SetRenderMode(mode);
        canvas->SetEnabled(true);
        return canvas;
    }

    // The quad at `at` (in its parent's space), scaled, in a colour.
    CanvasRenderer* Quad(const char* name, GameObject* parent, const Vector3f& at, float scale, ColorRGBAf color)
    {
        GameObject* go = Make(name, parent);
        Transform* transform = go->QueryComponent<Transform>();
        transform->SetLocalPosition(at);
        transform->SetLocalScale(Vector3f(scale, scale, 1.0f));
        CanvasRenderer* renderer = static_cast<CanvasRenderer*>(AddComponent(*go, "CanvasRenderer"));
        renderer->SetMesh(m_Quad);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(m_Material, 0);
        renderer->SetTexture(m_White);
        renderer->SetColor(color);
        return renderer;
    }

    std::array<int, 3> Pixel(int x, int y)
    {
        const std::array<uint8_t, 4> rgba = ScreenPixelGLES(*m_Device, x, y);
        return {rgba[0], rgba[1], rgba[2]};
    }

    GraphicsCaps m_SavedCaps;
    std::unique_ptr<GfxDeviceGLES> m_Device;
    TestScreen m_Screen;
    ScreenManager* m_PreviousScreen = nullptr;
    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
    Texture2D* m_White = nullptr;
    Mesh* m_Quad = nullptr;
    std::vector<GameObject*> m_Objects;
};

const std::array<int, 3> kBlack = {0, 0, 0};
const std::array<int, 3> kRed = {255, 0, 0};
const std::array<int, 3> kGreen = {0, 255, 0};
const std::array<int, 3> kBlue = {0, 0, 255};

TEST_F(CanvasPixelTest, AnOverlayDrawsItsQuadsClippedSortedAndFadedWhereTheyAre)
{
    // The overlay covers the 64 x 64 display at scale 1 with its centre at (32, 32):
    // a quad at canvas point p covers display pixels from 32 + p.
    GameObject* root = Make("Root", nullptr);
    MakeCanvas(root, kRenderModeScreenSpaceOverlay);
    // First in the hierarchy, but its own sorting order 1 draws it after the root's quads.
    GameObject* nested = Make("Nested", root);
    Canvas* nestedCanvas = MakeCanvas(nested, kRenderModeScreenSpaceOverlay);
    nestedCanvas->SetOverrideSorting(true);
    nestedCanvas->SetSortingOrder(1);
    Quad("Blue", nested, Vector3f(-30, -30, 0), 2.0f, ColorRGBAf(0, 0, 1, 1)); // display 2..22
    Quad("Red", root, Vector3f(-30, -30, 0), 2.0f, ColorRGBAf(1, 0, 0, 1));    // under the blue one
    // Clipped to its lower left 10 x 10 of the 20 x 20 it covers (display 36..46).
    CanvasRenderer* clipped = Quad("Green", root, Vector3f(4, 4, 0), 2.0f, ColorRGBAf(0, 1, 0, 1));
    clipped->EnableRectClipping(UIClipRect{4, 4, 10, 10});
    // White under a group at alpha 0.5 over the black clear (display 36..56 x 8..28).
    GameObject* faded = Make("Faded", root);
    static_cast<CanvasGroup*>(AddComponent(*faded, "CanvasGroup"))->SetAlpha(0.5f);
    Quad("White", faded, Vector3f(4, -24, 0), 2.0f, ColorRGBAf(1, 1, 1, 1));

    LogCapture log;
    m_Device->SetViewport(RectT<int>(0, 0, kSize, kSize));
    m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    GetCanvasManager().WillRenderCanvases();
    GetCanvasManager().RenderOverlays(0);
    for (const LogCapture::Line& line : log.Get())
        EXPECT_NE(kLogTypeError, line.type) << line.text;
    ASSERT_EQ(2u, GetCanvasManager().GetCanvases().size());
    struct Case
    {
        const char* what;
        int x, y;
        std::array<int, 3> expected;
    };
    const Case cases[] = {
        {"the nested canvas over the root's quad", 12, 12, kBlue},
        {"left of both", 1, 12, kBlack},
        {"inside the clip rectangle", 40, 40, kGreen},
        {"inside the quad, outside its clip rectangle", 50, 50, kBlack},
        {"beside the clipped quad", 40, 58, kBlack},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Pixel(c.x, c.y)) << c.what << " at " << c.x << ", " << c.y;
    const std::array<int, 3> grey = Pixel(46, 18);
    for (int channel : grey)
        EXPECT_NEAR(128, channel, 2) << "white at half alpha over black";
    EXPECT_EQ(kBlack, Pixel(46, 30)) << "above the faded quad";
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(CanvasPixelTest, AWorldCanvasIsDrawnByTheCameraThatSeesIt)
{
    // An orthographic camera 10 units high looking along +z at a canvas 5 units in
    // front: one world unit is 6.4 pixels, the view's centre at (32, 32).
    GameObject* eye = Make("Camera", nullptr, "Transform");
    eye->QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, -5));
    Camera* camera = static_cast<Camera*>(AddComponent(*eye, "Camera"));
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(5.0f);
    camera->SetClearFlags(2);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    GameObject* world = Make("World", nullptr);
    MakeCanvas(world, kRenderModeWorldSpace);
    // A quad of 0.2 x 10 = 2 units from the origin: pixels 32..44.8 on both axes.
    Quad("Red", world, Vector3f(0, 0, 0), 0.2f, ColorRGBAf(1, 0, 0, 1));

    LogCapture log;
    GetCanvasManager().WillRenderCanvases();
    GetCanvasManager().EmitWorldScreenspaceCameraGeometry(0, -1);
    GetRendererScene().NotifyInvisible();
    RenderManager::UpdateAllRenderers();
    GetRenderManager().RenderCameras(0, nullptr);
    for (const LogCapture::Line& line : log.Get())
        EXPECT_NE(kLogTypeError, line.type) << line.text;
    EXPECT_EQ(kRed, Pixel(38, 38));
    EXPECT_EQ(kBlack, Pixel(28, 38)) << "left of the quad";
    EXPECT_EQ(kBlack, Pixel(38, 48)) << "above the quad";
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}
} // namespace canvas_pixel_tests
