// The graphic raycaster on an overlay canvas: hits ordered by depth with
// consecutive indices after what the list held, graphics that do not take
// rays, a pointer outside the screen, the overlay's priorities; blocking on a
// world-space canvas by the nearest of the hits the all-hits query returns;
// and a physics raycaster without any camera.
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Runtime/Scripting/Bridge/ScriptingClasses.h"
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

// The all-hits query's answer: these distances, in this order.
std::vector<float>& QueryDistances()
{
    // Shared by all tests in the process, so a test that fills it has to empty it again.
    static std::vector<float> distances;
    return distances;
}

// Stands in for the physics query and has the signature of the cache's callback. It returns one
// managed element per queued distance, sets only the distance, and keeps the given order: {50, 0}
// puts the nearer hit second.
corvid::Array* FakeRaycastAll(oe::Ray ray, float distance, int32_t layerMask)
{
    (void)ray, (void)distance, (void)layerMask;
    ScriptingClassPtr klass = scripting_class_from_fullname(kEngineAssemblyName, "OrreryEngine", "RaycastHit");
    ScriptingArrayPtr array =
        scripting_array_new(klass, int(sizeof(oe::RaycastHit)), uintptr_t(QueryDistances().size()));
    for (size_t i = 0; i < QueryDistances().size(); ++i)
        static_cast<oe::RaycastHit*>(scripting_array_element_ptr(array, int(i), int(sizeof(oe::RaycastHit))))
            ->m_Distance = QueryDistances()[i];
    return reinterpret_cast<corvid::Array*>(array);
}

class GraphicRaycasterTest : public ui_test_support::UITest
{
protected:
    // The screen is replaced after the base setup, and the earlier one is kept for TearDown.
    void SetUp() override
    {
        UITest::SetUp();
        m_Previous = GetScreenManagerPtr();
        SetScreenManagerPtr(&m_Screen);
    }
    void TearDown() override
    {
        // Pending canvas work is finished while the fake screen is still in place. The old screen
        // then has to come back, since m_Screen is destroyed with the fixture.
        oe::Canvas::ForceUpdateCanvases();
        SetScreenManagerPtr(m_Previous);
        UITest::TearDown();
    }
    // The graphics' meshes, then the canvas order that gives their depths.
    static void Draw()
    {
        // Meshes have to be rebuilt before the canvases are ordered, because the second step works
        // on what the first handed to the renderers.
        oe::Canvas::ForceUpdateCanvases();
        UI::GetCanvasManager().WillRenderCanvases();
    }
    Screen800 m_Screen;
    ScreenManager* m_Previous = nullptr;
    // With both anchors at (0, 0) the position counts from the canvas's lower-left corner. The
    // tests rely on (x, y) being the image's own lower-left corner: "Upper" at (50, 50) reaches to
    // (150, 150).
    oe::UI::Image* ImageAt(GameObject* canvas, const char* name, float x, float y)
    {
        GameObject* go = MakeRect(name, canvas, Vector2f(100, 100), "CanvasRenderer");
        UI::RectTransform* rect = go->QueryComponent<UI::RectTransform>();
        rect->SetAnchorMin(Vector2f(0, 0));
        rect->SetAnchorMax(Vector2f(0, 0));
        rect->SetAnchoredPosition(Vector2f(x, y));
        return static_cast<oe::UI::Image*>(AddBehaviour(*go, kUIScriptAssembly, "OrreryEngine.UI", "Image"));
    }
    // Casts at a point into a list that already holds the given number of blank results, and
    // returns the names of the hits appended after them.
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
            // The index counts the whole list: with two blank results in front, the first real hit
            // must carry 2.
            EXPECT_EQ(float(i), r.hitIndex);
            // The world-canvas test goes through this check as well, so its panel hit must have
            // distance 0 too.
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
    // Without this the images would have no depths yet, and the raycaster nothing to order by.
    Draw();

    EXPECT_EQ(nullptr, raycaster->get_eventCamera());
    EXPECT_EQ(7, raycaster->get_sortOrderPriority());
    // The point lies in both squares, 0 to 100 and 50 to 150. "Upper" was added later, so it is
    // drawn on top and comes first.
    EXPECT_EQ((std::vector<std::string>{"Upper", "Lower"}), Hits(raycaster, 75, 75, 2));
    // Left of and below 50, so only "Lower" covers it.
    EXPECT_EQ((std::vector<std::string>{"Lower"}), Hits(raycaster, 25, 25));
    // An assertion, because the next check takes its off-screen point from this width.
    ASSERT_EQ(800, oe::Screen::get_width());
    EXPECT_TRUE(Hits(raycaster, 800.1f, 75).empty()) << "right of the screen";
    EXPECT_TRUE(Hits(raycaster, 75, -1).empty()) << "below the screen";

    // Takes effect without another Draw, as the flag is looked at during the cast. Disabling below
    // is followed by a Draw before the cast.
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
    // All bits set: without a camera, no layer is masked out.
    EXPECT_EQ(-1, raycaster->get_finalEventMask());
    corvid::List<es::RaycastResult>* results = corvid::List<es::RaycastResult>::New();
    raycaster->Raycast(es::PointerEventData::New(nullptr), results);
    EXPECT_EQ(0, results->Count());
}

TEST_F(GraphicRaycasterTest, OnAWorldCanvasTheNearestReturnedHitBlocksWhateverItsPlaceInTheAnswer)
{
    GameObject* canvasGo = MakeRect("Canvas", nullptr, Vector2f(800, 600), "Canvas");
    canvasGo->QueryComponent<UI::Canvas>()->SetRenderMode(2);
    auto* raycaster = static_cast<es::GraphicRaycaster*>(
        AddBehaviour(*canvasGo, kUIScriptAssembly, "OrreryEngine.UI", "GraphicRaycaster"));
    ImageAt(canvasGo, "Panel", 0, 0);
    // The panel must have its depth before the cases below, or a miss could not be told from a
    // blocked hit.
    Draw();

    es::ReflectionMethodsCache* cache = es::ReflectionMethodsCache::get_Singleton();
    // The cache is a singleton, so a callback left replaced would reach later tests.
    const auto savedSingle = cache->raycast3DCallback;
    const auto savedAll = cache->raycastAllCallback;
    // Only the all-hits query is there: it is the one blocking runs, so it is the one it needs.
    cache->raycast3DCallback = nullptr;
    cache->raycastAllCallback = &FakeRaycastAll;
    raycaster->set_blockingObjects(es::GraphicRaycaster::BlockingObjects::Objects3D);
    struct Case
    {
        std::vector<float> hits;
        es::GraphicRaycaster::BlockingObjects blocking;
        bool panelHit;
        const char* what;
    };
    // The panel is hit at distance 0. In {50, 0} the nearest collider is at 0 as well and blocks,
    // while judging by the first element, 50, would let the panel through. The last two cases
    // queue a blocking 0 but do not select 3D objects, so the distance must have no effect.
    const Case cases[] = {
        {{}, es::GraphicRaycaster::BlockingObjects::Objects3D, true, "nothing in the way"},
        {{50}, es::GraphicRaycaster::BlockingObjects::Objects3D, true, "a collider behind the panel"},
        {{50, 0}, es::GraphicRaycaster::BlockingObjects::Objects3D, false, "the nearer second hit blocks"},
        {{0}, es::GraphicRaycaster::BlockingObjects::None, true, "blocking off"},
        {{0}, es::GraphicRaycaster::BlockingObjects::Objects2D, true, "no 2D query here"},
    };
    for (const Case& c : cases)
    {
        QueryDistances() = c.hits;
        raycaster->set_blockingObjects(c.blocking);
        EXPECT_EQ(c.panelHit ? std::vector<std::string>{"Panel"} : std::vector<std::string>{}, Hits(raycaster, 50, 50))
            << c.what;
    }
    // The checks in the loop do not end the test on failure, so a failed case still gets here and
    // the callbacks are put back.
    cache->raycast3DCallback = savedSingle;
    cache->raycastAllCallback = savedAll;
    QueryDistances().clear();
}
} // namespace graphic_raycaster_tests
