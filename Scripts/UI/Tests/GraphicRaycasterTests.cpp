// The graphic raycaster on an overlay canvas: hits ordered by depth with
// consecutive indices after what the list held, graphics that do not take
// rays, a pointer outside the screen, the overlay's priorities; and a physics
// raycaster without any camera.
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasManager.h"
#include "Scripts/Engine/Input/Input.h"
#include "Scripts/UI/EventData.h"
#include "Scripts/UI/Image.h"
#include "Scripts/UI/Raycasters.h"
#include "Scripts/UI/Tests/UITestSupport.h"
#include "Scripts/UI/UIAssembly.h"

namespace graphic_raycaster_tests
{
namespace oe = OrreryEngine;
namespace es = OrreryEngine::EventSystems;

// A screen of 800 by 600 pixels.
class Screen800 : public ScreenManager
{
public:
    int GetWidth() const override { return 800; }
    int GetHeight() const override { return 600; }
};

class GraphicRaycasterTest : public ui_test_support::UITest
{
protected:
    void SetUp() override
    {
        UITest::SetUp();
        m_Previous = GetScreenManagerPtr();
        SetScreenManagerPtr(&m_Screen);
    }
    void TearDown() override
    {
        oe::Canvas::ForceUpdateCanvases();
        SetScreenManagerPtr(m_Previous);
        UITest::TearDown();
    }
    // The graphics' meshes, then the canvas order that gives their depths.
    static void Draw()
    {
        oe::Canvas::ForceUpdateCanvases();
        UI::GetCanvasManager().WillRenderCanvases();
    }
    Screen800 m_Screen;
    ScreenManager* m_Previous = nullptr;
    oe::UI::Image* ImageAt(GameObject* canvas, const char* name, float x, float y)
    {
        GameObject* go = MakeRect(name, canvas, Vector2f(100, 100), "CanvasRenderer");
        UI::RectTransform* rect = go->QueryComponent<UI::RectTransform>();
        rect->SetAnchorMin(Vector2f(0, 0));
        rect->SetAnchorMax(Vector2f(0, 0));
        rect->SetAnchoredPosition(Vector2f(x, y));
        return static_cast<oe::UI::Image*>(AddBehaviour(*go, kUIScriptAssembly, "OrreryEngine.UI", "Image"));
    }
    std::vector<std::string> Hits(es::GraphicRaycaster* raycaster, float x, float y, int32_t before = 0)
    {
        corvid::List<es::RaycastResult>* results = corvid::List<es::RaycastResult>::New();
        for (int32_t i = 0; i < before; ++i)
            results->Add(es::RaycastResult());
        es::PointerEventData* pointer = es::PointerEventData::New(nullptr);
        pointer->set_position(oe::Vector2(x, y));
        raycaster->Raycast(pointer, results);
        std::vector<std::string> names;
        for (int32_t i = before; i < results->Count(); ++i)
        {
            const es::RaycastResult& r = (*results)[i];
            EXPECT_EQ(float(i), r.hitIndex);
            EXPECT_EQ(0.0f, r.distance) << "overlay hits lie on the screen";
            EXPECT_EQ(raycaster, r.raycaster);
            names.push_back(corvid::ToUTF8(r.m_GameObject->get_name()).c_str());
        }
        return names;
    }
};

TEST_F(GraphicRaycasterTest, OverlayHitsComeHighestDepthFirstAndSkipGraphicsThatTakeNoRays)
{
    GameObject* canvasGo = MakeRect("Canvas", nullptr, Vector2f(800, 600), "Canvas");
    canvasGo->QueryComponent<UI::Canvas>()->SetRenderMode(0);
    canvasGo->QueryComponent<UI::Canvas>()->SetSortingOrder(7);
    auto* raycaster = static_cast<es::GraphicRaycaster*>(
        AddBehaviour(*canvasGo, kUIScriptAssembly, "OrreryEngine.UI", "GraphicRaycaster"));
    ImageAt(canvasGo, "Lower", 0, 0);
    oe::UI::Image* upper = ImageAt(canvasGo, "Upper", 50, 50);
    Draw();

    EXPECT_EQ(nullptr, raycaster->get_eventCamera());
    EXPECT_EQ(7, raycaster->get_sortOrderPriority());
    EXPECT_EQ((std::vector<std::string>{"Upper", "Lower"}), Hits(raycaster, 75, 75, 2));
    EXPECT_EQ((std::vector<std::string>{"Lower"}), Hits(raycaster, 25, 25));
    ASSERT_EQ(800, oe::Screen::get_width());
    EXPECT_TRUE(Hits(raycaster, 800.1f, 75).empty()) << "right of the screen";
    EXPECT_TRUE(Hits(raycaster, 75, -1).empty()) << "below the screen";

    upper->set_raycastTarget(false);
    EXPECT_EQ((std::vector<std::string>{"Lower"}), Hits(raycaster, 75, 75));
    upper->set_raycastTarget(true);
    upper->set_enabled(false);
    Draw();
    EXPECT_EQ((std::vector<std::string>{"Lower"}), Hits(raycaster, 75, 75)) << "a disabled graphic is not listed";
}

TEST_F(GraphicRaycasterTest, APhysicsRaycasterWithoutAnyCameraHasTheLastDepthAndHitsNothing)
{
    GameObject* go = NewGameObject("Physics");
    auto* raycaster = static_cast<es::PhysicsRaycaster*>(
        AddBehaviour(*go, kUIScriptAssembly, "OrreryEngine.EventSystems", "PhysicsRaycaster"));
    EXPECT_EQ(nullptr, raycaster->get_eventCamera());
    EXPECT_EQ(16777215, raycaster->get_depth());
    EXPECT_EQ(-1, raycaster->get_finalEventMask());
    corvid::List<es::RaycastResult>* results = corvid::List<es::RaycastResult>::New();
    raycaster->Raycast(es::PointerEventData::New(nullptr), results);
    EXPECT_EQ(0, results->Count());
}
} // namespace graphic_raycaster_tests
