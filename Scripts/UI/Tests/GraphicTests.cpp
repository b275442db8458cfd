// Graphics and the canvas scaler over the native canvas: dirty marking and
// the graphic queue, the default quad handed to the canvas renderer, empty
// meshes, the per-canvas graphic sets, and the scale factors of each mode.
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Scripting/Bindings/Input/InputBindings.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Scripts/UI/CanvasScaler.h"
#include "Scripts/UI/CanvasUpdateRegistry.h"
#include "Scripts/UI/Graphic.h"
#include "Scripts/UI/Layout.h"
#include "Scripts/UI/MeshEffects.h"
#include "Scripts/UI/Pools.h"
#include "Scripts/UI/Tests/UITestSupport.h"
#include "corvid/ClassBuilder.h"

#include <cmath>
#include <string>
#include <vector>

namespace graphic_tests
{
namespace oe = OrreryEngine;
using oe::UI::CanvasScaler;
using oe::UI::CanvasUpdateRegistry;
using oe::UI::Graphic;
using oe::UI::GraphicRegistry;

// The default quad on the current mesh path, which images and texts take.
class TestGraphic : public Graphic
{
public:
    // The flag is cleared after the base has constructed itself, so the base's initial value
    // cannot overwrite it. LegacyTestGraphic leaves this out and stays on the legacy path.
    void Construct()
    {
        Graphic::Construct();
        m_UseLegacyMeshGeneration = false;
    }
};

// The plain graphic of an old script: the default quad on the legacy mesh path.
class LegacyTestGraphic : public Graphic
{
};

// A row of unit quads, as many as asked.
class QuadRowGraphic : public Graphic
{
public:
    void Construct()
    {
        Graphic::Construct();
        m_UseLegacyMeshGeneration = false;
    }
    // Shared by all row graphics. Changing it does not mark anything dirty, so a test must do that
    // itself and put 1 back when done.
    static int32_t s_Quads;
    using Graphic::OnPopulateMesh;
    // Quad i spans x from i to i + 1 and owns vertices 4i to 4i + 3.
    void OnPopulateMesh(oe::UI::VertexHelper* vh) override
    {
        // The helper is shared between graphics, so it may still hold the previous one's mesh.
        vh->Clear();
        const oe::Color32 color = oe::Color32::op_Implicit(get_color());
        for (int32_t i = 0; i < s_Quads; ++i)
        {
            const float x = float(i);
            vh->AddVertSimple(oe::Vector3(x, 0, 0), color, oe::Vector2(0, 0));
            vh->AddVertSimple(oe::Vector3(x, 1, 0), color, oe::Vector2(0, 1));
            vh->AddVertSimple(oe::Vector3(x + 1, 1, 0), color, oe::Vector2(1, 1));
            vh->AddVertSimple(oe::Vector3(x + 1, 0, 0), color, oe::Vector2(1, 0));
            // Both triangles use the diagonal 4i to 4i + 2; for i = 1 they are 4, 5, 6 and 6, 7,
            // 4.
            vh->AddTriangle(4 * i, 4 * i + 1, 4 * i + 2);
            vh->AddTriangle(4 * i + 2, 4 * i + 3, 4 * i);
        }
    }
};
int32_t QuadRowGraphic::s_Quads = 1;

// An effect that empties the vertex helper it is given and then raises.
class RaisingEffect : public oe::UI::BaseMeshEffect
{
public:
    using BaseMeshEffect::ModifyMesh;
    void ModifyMesh(oe::UI::VertexHelper* verts) override
    {
        // Emptied before the raise so the test can tell whether a fill happened afterwards:
        // filling from this helper would leave the worker mesh without vertices.
        verts->Clear();
        corvid::RaiseException("System", "InvalidOperationException", "%s", "the effect failed");
    }
};

void PopulateGraphicTestScripts(corvid::Image* image)
{
    CORVID_CLASS(image, TestGraphic, "UITests", "TestGraphic")
        .Parent<Graphic>()
        .Constructor<&TestGraphic::Construct>()
        .Register();
    // Registers no constructor of its own, so it keeps the setup of a plain Graphic.
    CORVID_CLASS(image, LegacyTestGraphic, "UITests", "LegacyTestGraphic").Parent<Graphic>().Register();
    CORVID_CLASS(image, QuadRowGraphic, "UITests", "QuadRowGraphic")
        .Parent<Graphic>()
        .Constructor<&QuadRowGraphic::Construct>()
        .Register();
    // ModifyMesh is overloaded through the using declaration, so the cast is needed to pick the
    // vertex helper version.
    CORVID_CLASS(image, RaisingEffect, "UITests", "RaisingEffect")
        .Parent<oe::UI::BaseMeshEffect>()
        .Method<static_cast<void (RaisingEffect::*)(oe::UI::VertexHelper*)>(&RaisingEffect::ModifyMesh)>(
            "ModifyMesh", corvid::kMethodVirtual)
        .Register();
}
const bool s_Populated = ui_test_support::AddPopulateStep(&PopulateGraphicTestScripts);

class TestScreen : public ScreenManager
{
public:
    int GetWidth() const override { return width; }
    int GetHeight() const override { return height; }
    float GetDPI() const override { return dpi; }
    // Twice the width and exactly the height of the 800 by 600 that the scaler cases work from, so
    // the two axes ask for different factors, 2 and 1.
    int width = 1600, height = 600;
    float dpi = 0.0f;
};

class GraphicTest : public ui_test_support::UITest
{
protected:
    void SetUp() override
    {
        UITest::SetUp();
        RegisterInputBindings();
        m_PreviousScreen = GetScreenManagerPtr();
        SetScreenManagerPtr(&m_Screen);
    }
    void TearDown() override
    {
        // Graphics still queued are rebuilt while the test screen and the objects exist; the old
        // screen returns before m_Screen is destroyed.
        CanvasUpdateRegistry::get_instance()->PerformUpdate();
        SetScreenManagerPtr(m_PreviousScreen);
        UITest::TearDown();
    }

    GameObject* MakeCanvas(int renderMode = UI::kRenderModeScreenSpaceOverlay)
    {
        GameObject* root = MakeRect("Canvas", nullptr, Vector2f(800, 600), "Canvas");
        UI::Canvas* canvas = root->QueryComponent<UI::Canvas>();
        // The mode changes while the canvas is off, so enabling it already sees the final mode.
        canvas->SetEnabled(false);
        canvas->SetRenderMode(renderMode);
        canvas->SetEnabled(true);
        return root;
    }
    // A graphic of the size under the parent, its pivot placing its rect at (x, y).
    Graphic* MakeGraphic(GameObject* parent, float x, float y, float width, float height,
                         const char* className = "TestGraphic")
    {
        GameObject* go = MakeRect("Graphic", parent, Vector2f(width, height), "CanvasRenderer");
        UI::RectTransform* rect = go->QueryComponent<UI::RectTransform>();
        // A rect's left edge lies at minus pivot times width, so x = 10 with width 100 needs pivot
        // -0.1. A zero size would divide by zero and takes pivot 0 instead.
        rect->SetPivot(Vector2f(width != 0 ? -x / width : 0, height != 0 ? -y / height : 0));
        return static_cast<Graphic*>(AddBehaviour(*go, "UITestScripts.dll", "UITests", className));
    }
    // The queue holds canvas elements, so the graphic has to be looked up through that interface.
    static bool Queued(Graphic* graphic)
    {
        return CanvasUpdateRegistry::get_instance()->GraphicQueue().Contains(
            corvid::FromObject<oe::UI::ICanvasElement>(graphic));
    }
    // Reads the shared helper, which holds the mesh of whichever graphic was populated last.
    // Coordinates are cut to whole numbers, so tests use whole-numbered rects.
    static std::vector<std::string> Positions()
    {
        std::vector<std::string> positions;
        corvid::List<oe::Vector3>* list = Graphic::s_SharedVertexHelper->m_Positions;
        for (int32_t i = 0; i < list->Count(); ++i)
            positions.push_back(std::to_string(int((*list)[i].x)) + "," + std::to_string(int((*list)[i].y)));
        return positions;
    }

    TestScreen m_Screen;
    ScreenManager* m_PreviousScreen = nullptr;
};

TEST_F(GraphicTest, TheDefaultQuadCoversTheRectAndReachesTheCanvasRenderer)
{
    GameObject* canvas = MakeCanvas();
    Graphic* graphic = MakeGraphic(canvas, 10, 20, 100, 50);
    ASSERT_NE(nullptr, graphic);
    EXPECT_TRUE(Queued(graphic)); // enabling marks everything
    oe::Canvas::ForceUpdateCanvases();
    EXPECT_FALSE(Queued(graphic));
    // Lower left, upper left, upper right, lower right: 10 + 100 = 110 and 20 + 50 = 70.
    EXPECT_EQ((std::vector<std::string>{"10,20", "10,70", "110,70", "110,20"}), Positions());
    corvid::List<oe::Vector2>* uvs = Graphic::s_SharedVertexHelper->m_Uv0S;
    // Together the three checks fix the corner order: vertex 1 is at the top, 2 at the right, 3 at
    // the bottom.
    EXPECT_EQ(1.0f, (*uvs)[1].y);
    EXPECT_EQ(1.0f, (*uvs)[2].x);
    EXPECT_EQ(0.0f, (*uvs)[3].y);
    std::vector<int32_t> indices;
    for (int32_t i = 0; i < Graphic::s_SharedVertexHelper->get_currentIndexCount(); ++i)
        indices.push_back((*Graphic::s_SharedVertexHelper->m_Indices)[i]);
    // The two triangles meet on the diagonal from vertex 0 to vertex 2.
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 2, 3, 0}), indices);

    // The renderer holds the mesh's data and one material slot.
    UI::CanvasRenderer* renderer = reinterpret_cast<UI::CanvasRenderer*>(Scripting::GetCachedPtrFromScriptingWrapper(
        reinterpret_cast<ScriptingObjectPtr>(graphic->get_canvasRenderer())));
    EXPECT_EQ(1, renderer->GetMaterialCount());
    // The worker mesh is the one mesh all graphics fill in turn, so this holds for the last
    // rebuild only.
    EXPECT_EQ(4, int(reinterpret_cast<::Mesh*>(Scripting::GetCachedPtrFromScriptingWrapper(
                                                   reinterpret_cast<ScriptingObjectPtr>(Graphic::get_workerMesh())))
                         ->GetVertexCount()));
}

TEST_F(GraphicTest, OnlyARealChangeOfAnActiveGraphicQueuesItOnce)
{
    GameObject* canvas = MakeCanvas();
    Graphic* graphic = MakeGraphic(canvas, 0, 0, 10, 10);
    // Clears the marks made by enabling; otherwise the next check could not tell whether the
    // setter queued anything.
    oe::Canvas::ForceUpdateCanvases();
    graphic->set_color(oe::Color(1, 1, 1, 1)); // the colour it has
    EXPECT_FALSE(Queued(graphic));
    graphic->set_color(oe::Color(1, 0, 0, 1));
    graphic->set_color(oe::Color(0, 1, 0, 1));
    EXPECT_TRUE(Queued(graphic));
    // Two changes before the update still make one entry, and the rebuild below uses the later
    // colour, green.
    EXPECT_EQ(1, CanvasUpdateRegistry::get_instance()->GraphicQueue().get_Count());
    oe::Canvas::ForceUpdateCanvases();
    EXPECT_EQ(255, (*Graphic::s_SharedVertexHelper->m_Colors)[0].g);

    // Disabled: marks do nothing, and the renderer is cleared.
    graphic->set_enabled(false);
    graphic->set_color(oe::Color(0, 0, 1, 1));
    graphic->SetAllDirty();
    EXPECT_FALSE(Queued(graphic));
    EXPECT_EQ(0, graphic->get_canvasRenderer()->get_materialCount());
    // Enabling marks the graphic again, which is how a colour set while disabled gets drawn.
    graphic->set_enabled(true);
    EXPECT_TRUE(Queued(graphic));
}

TEST_F(GraphicTest, AGraphicOfNegativeWidthDrawsAnEmptyMeshAndZeroWidthAFlatQuad)
{
    GameObject* canvas = MakeCanvas();
    struct Case
    {
        float width;
        int32_t vertices;
    };
    // Width -1 yields no vertices at all; width 0 keeps four, with the left and right edges on top
    // of each other.
    for (const Case& c : {Case{-1.0f, 0}, Case{0.0f, 4}})
    {
        MakeGraphic(canvas, 0, 0, c.width, 10);
        oe::Canvas::ForceUpdateCanvases();
        // The first graphic is already rebuilt and no longer queued, so the shared helper shows
        // the one just made.
        EXPECT_EQ(c.vertices, Graphic::s_SharedVertexHelper->get_currentVertCount()) << c.width;
    }
}

TEST_F(GraphicTest, EachCanvasKeepsItsEnabledGraphics)
{
    GameObject* root = MakeCanvas();
    Graphic* first = MakeGraphic(root, 0, 0, 10, 10);
    Graphic* second = MakeGraphic(root, 0, 0, 10, 10);
    oe::Canvas* canvas = Script<oe::Canvas>(root->QueryComponent<UI::Canvas>());
    EXPECT_EQ(canvas, first->get_canvas());
    EXPECT_EQ(2, GraphicRegistry::GetGraphicsForCanvas(canvas)->get_Count());
    first->set_enabled(false);
    EXPECT_EQ(1, GraphicRegistry::GetGraphicsForCanvas(canvas)->get_Count());
    second->set_enabled(false);
    // The last graphic to leave takes the canvas's key with it, so the table does not hold on to
    // canvases without graphics.
    EXPECT_FALSE(GraphicRegistry::get_instance()->m_Graphics->ContainsKey(canvas));
    // An unknown canvas gives the one shared empty list, never null here, so callers can loop
    // without a check; the comparison is by identity.
    EXPECT_EQ(GraphicRegistry::s_EmptyList, GraphicRegistry::GetGraphicsForCanvas(canvas));
    EXPECT_EQ(0, GraphicRegistry::GetGraphicsForCanvas(canvas)->get_Count());
}

TEST_F(GraphicTest, ALayoutChangeOfAnActiveGraphicMarksItsGroupsLayout)
{
    GameObject* canvas = MakeCanvas();
    // The group sits on the canvas object, which makes it the parent that lays out the graphic.
    ASSERT_NE(nullptr, AddBehaviour(*canvas, "OrreryEngine.UI.dll", "OrreryEngine.UI", "HorizontalLayoutGroup"));
    Graphic* graphic = MakeGraphic(canvas, 0, 0, 10, 10);
    oe::Canvas::ForceUpdateCanvases();
    // A view of the live queue: its count changes as elements are marked below, without fetching
    // it again.
    auto queue = CanvasUpdateRegistry::get_instance()->LayoutQueue();
    EXPECT_EQ(0, queue.get_Count());
    graphic->SetLayoutDirty();
    ASSERT_EQ(1, queue.get_Count());
    // The queued rebuild starts at the group's rect, not at the graphic that was marked, because
    // the group decides its children's sizes.
    EXPECT_EQ(Script<oe::RectTransform>(canvas->QueryComponent<UI::RectTransform>()),
              static_cast<oe::UI::LayoutRebuilder*>(corvid::ToObject(queue.get_Item(0)))->m_LayoutRoot);
    oe::Canvas::ForceUpdateCanvases();
    // The group placed its child: the graphic now fills the canvas's height.
    EXPECT_EQ(600.0f, graphic->get_rectTransform()->get_rect().height);

    graphic->set_enabled(false);
    // Works off whatever disabling itself queued, so the final count speaks only for the
    // SetLayoutDirty call on a disabled graphic.
    oe::Canvas::ForceUpdateCanvases();
    graphic->SetLayoutDirty();
    EXPECT_EQ(0, queue.get_Count());
}

class CanvasScalerTest : public GraphicTest
{
protected:
    CanvasScaler* MakeScaler(GameObject* canvas)
    {
        return static_cast<CanvasScaler*>(
            AddBehaviour(*canvas, "OrreryEngine.UI.dll", "OrreryEngine.UI", "CanvasScaler"));
    }
    // Reads the native canvas, so the tests see what the scaler really wrote and not its own
    // properties.
    static float ScaleOf(GameObject* canvas) { return canvas->QueryComponent<UI::Canvas>()->GetScaleFactor(); }
    static float PixelsPerUnitOf(GameObject* canvas)
    {
        return canvas->QueryComponent<UI::Canvas>()->GetReferencePixelsPerUnit();
    }
};

TEST_F(CanvasScalerTest, ScreenSizeScalingFollowsTheMatchMode)
{
    GameObject* canvas = MakeCanvas();
    CanvasScaler* scaler = MakeScaler(canvas);
    ASSERT_NE(nullptr, scaler);
    scaler->set_uiScaleMode(CanvasScaler::ScaleWithScreenSize);
    struct Case
    {
        int width, height;
        CanvasScaler::ScreenMatchMode mode;
        float match;
        float factor;
    };
    // The ratios are 1600 / 800 = 2 across and 600 / 600 = 1 down. Match 0 takes the width's, 1
    // the height's, and 0.5 mixes them by powers: 2^0.5 times 1^0.5 is the square root of 2. A
    // match of 1.5 counts as 1; unlimited it would give about 0.71.
    const Case cases[] = {
        {1600, 1200, CanvasScaler::MatchWidthOrHeight, 0.5f, 2.0f},
        {1600, 1200, CanvasScaler::SmallerRatio, 0.0f, 2.0f},
        {1600, 600, CanvasScaler::MatchWidthOrHeight, 0.0f, 2.0f},
        {1600, 600, CanvasScaler::MatchWidthOrHeight, 1.0f, 1.0f},
        {1600, 600, CanvasScaler::MatchWidthOrHeight, 0.5f, std::sqrt(2.0f)},
        {1600, 600, CanvasScaler::MatchWidthOrHeight, 1.5f, 1.0f},
        {1600, 600, CanvasScaler::SmallerRatio, 0.0f, 1.0f},
        {1600, 600, CanvasScaler::LargerRatio, 0.0f, 2.0f},
    };
    for (const Case& c : cases)
    {
        m_Screen.width = c.width;
        m_Screen.height = c.height;
        scaler->set_screenMatchMode(c.mode);
        scaler->set_matchWidthOrHeight(c.match);
        // No frames run in the test, so the scaler's update is called by hand after each change.
        scaler->Update();
        EXPECT_NEAR(c.factor, ScaleOf(canvas), 1e-5f)
            << c.width << "x" << c.height << " mode " << c.mode << " match " << c.match;
    }
    // An unchanged result writes nothing: the canvas keeps what was set behind the scaler's back.
    canvas->QueryComponent<UI::Canvas>()->SetScaleFactor(3.0f);
    // The factor works out the same as in the last case, so the 3 has to survive; a scaler that
    // wrote on every update would put 1 back.
    scaler->Update();
    EXPECT_EQ(3.0f, ScaleOf(canvas));
}

TEST_F(CanvasScalerTest, PhysicalSizeWorldCanvasesAndTheSettersLimits)
{
    GameObject* canvas = MakeCanvas();
    CanvasScaler* scaler = MakeScaler(canvas);
    scaler->set_uiScaleMode(CanvasScaler::ConstantPhysicalSize);
    m_Screen.dpi = 0.0f; // unknown: the fallback 96
    scaler->Update();
    // The unit has not been set yet and counts 72 to the inch, hence 96 / 72.
    EXPECT_FLOAT_EQ(96.0f / 72.0f, ScaleOf(canvas));
    // The scaler's 100 reference pixels times 72 units, divided by the default sprite DPI of 96,
    // gives 75.
    EXPECT_FLOAT_EQ(75.0f, PixelsPerUnitOf(canvas));
    m_Screen.dpi = 326.0f;
    scaler->set_physicalUnit(CanvasScaler::Inches);
    scaler->Update();
    EXPECT_FLOAT_EQ(326.0f, ScaleOf(canvas));
    // With inches there is one unit per inch, so the same formula gives 100 times 1 / 96.
    EXPECT_FLOAT_EQ(100.0f / 96.0f, PixelsPerUnitOf(canvas));

    // The resolution is divided by, so a component too close to zero is moved out to 0.00001. The
    // sign is kept: 0 goes to the positive side and -0.000001 to the negative one.
    scaler->set_referenceResolution(oe::Vector2(0, 600));
    EXPECT_EQ(0.00001f, scaler->get_referenceResolution().x);
    scaler->set_referenceResolution(oe::Vector2(-0.000001f, 600));
    EXPECT_EQ(-0.00001f, scaler->get_referenceResolution().x);
    scaler->set_scaleFactor(0.0f);
    // The setters raise values that are too small: the scale factor to at least 0.01, and the
    // sprite DPI below to at least 1.
    EXPECT_EQ(0.01f, scaler->get_scaleFactor());
    scaler->set_defaultSpriteDPI(0.5f);
    EXPECT_EQ(1.0f, scaler->get_defaultSpriteDPI());

    // Disabled: back to 1 and 100.
    scaler->set_enabled(false);
    EXPECT_EQ(1.0f, ScaleOf(canvas));
    EXPECT_EQ(100.0f, PixelsPerUnitOf(canvas));

    GameObject* world = MakeCanvas(UI::kRenderModeWorldSpace);
    CanvasScaler* worldScaler = MakeScaler(world);
    worldScaler->set_uiScaleMode(CanvasScaler::ScaleWithScreenSize);
    worldScaler->set_dynamicPixelsPerUnit(4.0f);
    // In world space the screen mode is passed over and the dynamic pixels per unit become the
    // scale factor.
    worldScaler->Update();
    EXPECT_EQ(4.0f, ScaleOf(world));

    // A scaler on a nested canvas does nothing.
    GameObject* nested = MakeRect("Nested", world, Vector2f(10, 10), "Canvas");
    CanvasScaler* nestedScaler = MakeScaler(nested);
    // A value that differs from the root's 4, so it would show if the nested scaler wrote to the
    // root canvas.
    nestedScaler->set_scaleFactor(7.0f);
    nestedScaler->Update();
    EXPECT_EQ(4.0f, ScaleOf(world));
}

class MeshEffectTest : public GraphicTest
{
protected:
    // The class is chosen by name and the cast to T is unchecked, so the two have to agree. The
    // effect goes onto the graphic's own native object.
    template <class T> T* AddEffect(Graphic* graphic, const char* className)
    {
        GameObject* native = reinterpret_cast<GameObject*>(Scripting::GetCachedPtrFromScriptingWrapper(
            reinterpret_cast<ScriptingObjectPtr>(graphic->get_gameObject())));
        return static_cast<T*>(AddBehaviour(*native, "OrreryEngine.UI.dll", "OrreryEngine.UI", className));
    }
    static oe::UI::VertexHelper* Helper() { return Graphic::s_SharedVertexHelper; }
    // Counts what reached the native mesh, which can differ from the helper's count on the legacy
    // path or after a failed rebuild.
    static int32_t WorkerVertexCount()
    {
        return int32_t(reinterpret_cast<::Mesh*>(Scripting::GetCachedPtrFromScriptingWrapper(
                                                     reinterpret_cast<ScriptingObjectPtr>(Graphic::get_workerMesh())))
                           ->GetVertexCount());
    }
    static oe::Vector3 PositionAt(int32_t i) { return (*Helper()->m_Positions)[i]; }
    static oe::Color32 ColorAt(int32_t i) { return (*Helper()->m_Colors)[i]; }
};

TEST_F(MeshEffectTest, AShadowDrawsAnOffsetTintedCopyBehindTheTriangles)
{
    struct Case
    {
        float graphicAlpha;
        bool useGraphicAlpha;
        int shadowAlpha;
    };
    // The shadow is half opaque, and 0.5 times 255 is cut to 127. Taking the graphic's alpha of
    // 0.5 into account halves that again, to 63; without it the shadow stays at 127.
    const Case cases[] = {{1.0f, true, 127}, {0.5f, true, 63}, {0.5f, false, 127}};
    GameObject* canvas = MakeCanvas();
    for (const Case& c : cases)
    {
        Graphic* graphic = MakeGraphic(canvas, 10, 20, 100, 50);
        graphic->set_color(oe::Color(1, 1, 1, c.graphicAlpha));
        oe::UI::Shadow* shadow = AddEffect<oe::UI::Shadow>(graphic, "Shadow");
        ASSERT_NE(nullptr, shadow);
        shadow->set_useGraphicAlpha(c.useGraphicAlpha);
        oe::Canvas::ForceUpdateCanvases();
        // Effects work on a plain triangle list, so the quad's 6 indices become 6 vertices, and
        // the shadow doubles them to 12.
        ASSERT_EQ(12, Helper()->get_currentVertCount()) << c.graphicAlpha;
        EXPECT_EQ(12, Helper()->get_currentIndexCount());
        for (int32_t i = 0; i < 6; ++i)
        {
            // The copy comes first (drawn behind), one unit right and down of its original.
            EXPECT_EQ(PositionAt(i + 6).x + 1.0f, PositionAt(i).x) << i;
            EXPECT_EQ(PositionAt(i + 6).y - 1.0f, PositionAt(i).y) << i;
            EXPECT_EQ(0, ColorAt(i).r);
            EXPECT_EQ(c.shadowAlpha, ColorAt(i).a) << c.graphicAlpha << " " << c.useGraphicAlpha;
            EXPECT_EQ(255, ColorAt(i + 6).r);
            // Converted the same way as the graphic's colour, so the check does not depend on how
            // 0.5 is rounded.
            EXPECT_EQ(oe::Color32::op_Implicit(oe::Color(1, 1, 1, c.graphicAlpha)).a, ColorAt(i + 6).a);
        }
        // Keeps this graphic out of the next case's update, so that the helper ends up with the
        // new one's mesh.
        graphic->set_enabled(false);
    }
}

// Graphics skip the search for effects until one has been made since the table was filled;
// the first one made (here, after the table is filled again) is applied at the next rebuild.
TEST_F(MeshEffectTest, TheFirstEffectMadeIsFoundAtItsGraphicsNextRebuild)
{
    namespace MeshModifierTable = oe::UI::MeshModifierTable;
    // Effects made by earlier tests would already have set the flag; adding the entry again starts
    // this test from "none made".
    MeshModifierTable::Add(corvid::ClassOf<oe::UI::BaseMeshEffect>::Get(),
                           oe::UI::MeshModifierOperationsOf<oe::UI::BaseMeshEffect>()); // the same entry again
    EXPECT_FALSE(MeshModifierTable::AnyModifierMade());
    GameObject* canvas = MakeCanvas();
    Graphic* graphic = MakeGraphic(canvas, 10, 20, 100, 50);
    oe::Canvas::ForceUpdateCanvases();
    // Four vertices, not six, show that the mesh was not turned into a triangle list.
    EXPECT_EQ(4, Helper()->get_currentVertCount());

    ASSERT_NE(nullptr, AddEffect<oe::UI::Shadow>(graphic, "Shadow"));
    EXPECT_TRUE(MeshModifierTable::AnyModifierMade());
    oe::Canvas::ForceUpdateCanvases();
    EXPECT_EQ(12, Helper()->get_currentVertCount());
    graphic->set_enabled(false);
}

TEST_F(MeshEffectTest, AnOutlineDrawsFourDiagonalCopiesAndTheDistanceIsClamped)
{
    GameObject* canvas = MakeCanvas();
    Graphic* graphic = MakeGraphic(canvas, 0, 0, 10, 10);
    oe::UI::Outline* outline = AddEffect<oe::UI::Outline>(graphic, "Outline");
    ASSERT_NE(nullptr, outline);
    outline->set_effectDistance(oe::Vector2(2, 3));
    oe::Canvas::ForceUpdateCanvases();
    // Four copies and the original, 6 vertices each.
    ASSERT_EQ(30, Helper()->get_currentVertCount());
    const float offsets[4][2] = {{2, 3}, {2, -3}, {-2, 3}, {-2, -3}};
    for (int32_t copy = 0; copy < 4; ++copy)
    {
        bool found = false; // the copies' order is not promised; each diagonal appears once
        // Block b begins at vertex 6b and the original at vertex 24. Comparing first vertices is
        // enough to tell which diagonal a block was moved along.
        for (int32_t block = 0; block < 4 && !found; ++block)
            found = PositionAt(6 * block).x == PositionAt(24).x + offsets[copy][0] &&
                    PositionAt(6 * block).y == PositionAt(24).y + offsets[copy][1];
        EXPECT_TRUE(found) << offsets[copy][0] << "," << offsets[copy][1];
    }
    EXPECT_EQ(255, ColorAt(24).r); // the original last, untouched

    struct Clamp
    {
        oe::Vector2 set, expected;
    };
    // Each component is held within 600 on either side, apart from the other one: -600.5 becomes
    // -600 while 599 passes unchanged.
    for (const Clamp& c : {Clamp{oe::Vector2(1000, -1000), oe::Vector2(600, -600)},
                           Clamp{oe::Vector2(-600.5f, 599), oe::Vector2(-600, 599)}})
    {
        outline->set_effectDistance(c.set);
        EXPECT_EQ(c.expected.x, outline->get_effectDistance().x);
        EXPECT_EQ(c.expected.y, outline->get_effectDistance().y);
    }
    // The setter queues the graphic by itself; the update below empties the queue, so the next
    // check can only pass through the disabling.
    EXPECT_TRUE(Queued(graphic));
    oe::Canvas::ForceUpdateCanvases();
    // A disabled effect leaves the mesh alone.
    outline->set_enabled(false);
    EXPECT_TRUE(Queued(graphic));
    oe::Canvas::ForceUpdateCanvases();
    // Back to the shared corners of a plain quad, as no effect asked for a triangle list.
    EXPECT_EQ(4, Helper()->get_currentVertCount());
}

TEST_F(MeshEffectTest, PositionAsUV1WritesThePositionsEvenWhenDisabled)
{
    GameObject* canvas = MakeCanvas();
    Graphic* graphic = MakeGraphic(canvas, 10, 20, 100, 50);
    oe::UI::PositionAsUV1* effect = AddEffect<oe::UI::PositionAsUV1>(graphic, "PositionAsUV1");
    ASSERT_NE(nullptr, effect);
    // The enabled pass comes first; the disabled one then expects the same UV1 values.
    for (bool enabled : {true, false})
    {
        effect->set_enabled(enabled);
        oe::Canvas::ForceUpdateCanvases();
        ASSERT_EQ(4, Helper()->get_currentVertCount());
        for (int32_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ(PositionAt(i).x, (*Helper()->m_Uv1S)[i].x) << enabled << " " << i;
            EXPECT_EQ(PositionAt(i).y, (*Helper()->m_Uv1S)[i].y) << enabled << " " << i;
        }
    }
    // Vertex 2 is the upper right corner, at 10 + 100. A non-zero value shows that the loop did
    // not just compare zeros.
    EXPECT_EQ(110.0f, (*Helper()->m_Uv1S)[2].x);
}

TEST_F(MeshEffectTest, APlainGraphicTakesTheLegacyPathWhereTheEffectsRewriteTheWorkerMesh)
{
    GameObject* canvas = MakeCanvas();
    // Images, raw images and texts choose the current path.
    for (const char* className : {"Image", "RawImage", "Text"})
    {
        GameObject* go = MakeRect(className, canvas, Vector2f(10, 10), "CanvasRenderer");
        auto* graphic = static_cast<Graphic*>(AddBehaviour(*go, "OrreryEngine.UI.dll", "OrreryEngine.UI", className));
        ASSERT_NE(nullptr, graphic) << className;
        EXPECT_FALSE(graphic->get_useLegacyMeshGeneration()) << className;
        // Taken out again so that the worker mesh checked below belongs to the legacy graphic of
        // each case.
        graphic->set_enabled(false);
    }

    struct Case
    {
        const char* effect; // null: none
        int32_t vertices;
        int32_t indices;
        float lastX; // the quad's last corner, or the last triangle's closing corner
    };
    // A bare quad ends with its lower right corner, x = 110. With an effect the mesh is a triangle
    // list that closes on index 0, the lower left corner, x = 10; both have y = 20. The counts are
    // 2 times 6 for the shadow and 5 times 6 for the outline.
    for (const Case& c : {Case{nullptr, 4, 6, 110}, Case{"Shadow", 12, 12, 10}, Case{"Outline", 30, 30, 10}})
    {
        Graphic* graphic = MakeGraphic(canvas, 10, 20, 100, 50, "LegacyTestGraphic");
        ASSERT_NE(nullptr, graphic);
        EXPECT_TRUE(graphic->get_useLegacyMeshGeneration());
        if (c.effect)
        {
            // Shadow serves as the type for both names, as the pointer is only compared with null.
            ASSERT_NE(nullptr, AddEffect<oe::UI::Shadow>(graphic, c.effect));
        }
        oe::Canvas::ForceUpdateCanvases();
        const std::string label = c.effect ? c.effect : "none";
        // The effects were handed the mesh: the shared helper keeps the populated quad.
        EXPECT_EQ(4, Helper()->get_currentVertCount()) << label;
        oe::Mesh* mesh = Graphic::get_workerMesh();
        corvid::ArrayOf<oe::Vector3>* positions = mesh->get_vertices();
        corvid::ArrayOf<oe::Color32>* colors = mesh->get_colors32();
        corvid::ArrayOf<int32_t>* indices = mesh->GetIndices(0);
        // An assertion, because the count is used below to index the last vertex and colour.
        ASSERT_EQ(uintptr_t(c.vertices), positions->Length()) << label;
        EXPECT_EQ(uintptr_t(c.indices), indices->Length()) << label;
        // The source triangles come last and untouched; a shadow's copy first, tinted.
        const oe::Vector3 last = positions->Data()[c.vertices - 1];
        EXPECT_EQ(c.lastX, last.x) << label;
        EXPECT_EQ(20.0f, last.y) << label;
        EXPECT_EQ(255, colors->Data()[c.vertices - 1].r) << label;
        if (c.effect && std::string(c.effect) == "Shadow")
        {
            EXPECT_EQ(positions->Data()[6].x + 1.0f, positions->Data()[0].x);
            EXPECT_EQ(positions->Data()[6].y - 1.0f, positions->Data()[0].y);
            EXPECT_EQ(0, colors->Data()[0].r);
            EXPECT_EQ(127, colors->Data()[0].a);
        }
        graphic->set_enabled(false);
    }

    // A negative width clears the worker mesh.
    MakeGraphic(canvas, 0, 0, -1, 10, "LegacyTestGraphic");
    oe::Canvas::ForceUpdateCanvases();
    // The worker mesh still held the outline's 30 vertices from the last case, so 0 means it was
    // really cleared.
    EXPECT_EQ(0, WorkerVertexCount());
}

TEST_F(MeshEffectTest, AnEffectRaisingOnTheLegacyPathSkipsTheFillAndReturnsItsLists)
{
    GameObject* canvas = MakeCanvas();
    Graphic* graphic = MakeGraphic(canvas, 0, 0, 10, 10, "LegacyTestGraphic");
    GameObject* native = reinterpret_cast<GameObject*>(
        Scripting::GetCachedPtrFromScriptingWrapper(reinterpret_cast<ScriptingObjectPtr>(graphic->get_gameObject())));
    ASSERT_NE(nullptr, AddBehaviour(*native, "UITestScripts.dll", "UITests", "RaisingEffect"));
    oe::Canvas::ForceUpdateCanvases(); // warms the pools
    oe::UI::ObjectPool* positions = oe::UI::ListPool<oe::Vector3>::Pool();
    // Taken after a first failing rebuild, so the lists it needs exist already. A list not given
    // back would lower the inactive count or make the pool grow on the next rebuild.
    const int32_t all = positions->get_countAll(), inactive = positions->get_countInactive();
    const int32_t logged = CountLogged("the effect failed");
    // At least one, since the rebuild that filled the pools ran the effect too; the check below
    // counts from here.
    EXPECT_GE(logged, 1);

    // The graphic left the queue despite the failure, so it has to be marked again to be rebuilt.
    graphic->SetVerticesDirty();
    oe::Canvas::ForceUpdateCanvases();
    EXPECT_EQ(logged + 1, CountLogged("the effect failed"));
    EXPECT_EQ(4, WorkerVertexCount()); // the emptied helper was not filled back
    EXPECT_EQ(all, positions->get_countAll());
    EXPECT_EQ(inactive, positions->get_countInactive());
}

TEST_F(MeshEffectTest, AnOutlinePastTheVertexLimitIsLoggedAndTheOtherGraphicsStillRebuild)
{
    GameObject* canvas = MakeCanvas();
    // Each quad gives 6 vertices and the outline makes five sets of them: 2167 times 30 is 65,010,
    // just over the limit of 65,000.
    QuadRowGraphic::s_Quads = 2167; // 13,002 stream vertices, 65,010 once outlined
    GameObject* big = MakeRect("Big", canvas, Vector2f(10, 10), "CanvasRenderer");
    Graphic* row = static_cast<Graphic*>(AddBehaviour(*big, "UITestScripts.dll", "UITests", "QuadRowGraphic"));
    ASSERT_NE(nullptr, row);
    AddEffect<oe::UI::Outline>(row, "Outline");
    // Made after the big row, so its rebuild comes after the failing one and shows that the update
    // carried on.
    Graphic* small = MakeGraphic(canvas, 0, 0, 10, 10);
    oe::Canvas::ForceUpdateCanvases();
    // Put back right after the update, ahead of the checks, so other tests find the default.
    QuadRowGraphic::s_Quads = 1;
    EXPECT_EQ(1, CountLogged("Mesh can not have more than 65000 vertices"));
    EXPECT_FALSE(Queued(small));
    EXPECT_EQ(4, Helper()->get_currentVertCount()); // the small one rebuilt after the failure
    EXPECT_EQ(1, small->get_canvasRenderer()->get_materialCount());

    // Under the limit the same row goes through.
    QuadRowGraphic::s_Quads = 2166; // 64,980 vertices
    // The static count is unknown to the graphic, so without this mark it would not be populated
    // again.
    row->SetVerticesDirty();
    oe::Canvas::ForceUpdateCanvases();
    QuadRowGraphic::s_Quads = 1;
    // The log is counted over the whole test, so still 1 means the second rebuild added no error.
    EXPECT_EQ(1, CountLogged("Mesh can not have more than 65000 vertices"));
    // One quad fewer gives 2166 times 30, which fits.
    EXPECT_EQ(64980, int(reinterpret_cast<::Mesh*>(Scripting::GetCachedPtrFromScriptingWrapper(
                                                       reinterpret_cast<ScriptingObjectPtr>(Graphic::get_workerMesh())))
                             ->GetVertexCount()));
}
} // namespace graphic_tests
