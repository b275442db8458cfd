// The graphic's raycast walk: the filters of the graphic's object and its
// parents, canvas groups that block or ignore their parents, a canvas that
// sorts on its own ending the walk, and inactive graphics.
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Scripts/UI/Image.h"
#include "Scripts/UI/Tests/UITestSupport.h"
#include "Scripts/UI/UIAssembly.h"

namespace graphic_raycast_tests
{
namespace oe = OrreryEngine;

class GraphicRaycastTest : public ui_test_support::UITest
{
protected:
    void TearDown() override
    {
        // Enabling an image queues it for a rebuild; this works the queue off while the objects
        // still exist, before the base class tears down.
        oe::Canvas::ForceUpdateCanvases();
        UITest::TearDown();
    }
    // Adds a 100 by 100 rect with a canvas group; the returned object serves as parent for the
    // next level.
    GameObject* Group(const char* name, GameObject* parent, bool blocks, bool ignoreParents)
    {
        GameObject* go = MakeRect(name, parent, Vector2f(100, 100), "CanvasGroup");
        UI::CanvasGroup* group = go->QueryComponent<UI::CanvasGroup>();
        group->SetBlocksRaycasts(blocks);
        group->SetIgnoreParentGroups(ignoreParents);
        return go;
    }
};

// Each case builds the chain canvas, outer group, optional sorting canvas, optional inner group,
// image, and casts at the same point, so only the chain decides the result.
TEST_F(GraphicRaycastTest, GroupsAndSortingCanvasesDecideTheWalk)
{
    struct Case
    {
        const char* what;
        bool outerBlocks;
        bool sortingCanvasBetween;
        bool inner, innerBlocks, innerIgnoresParents;
        bool hit;
    };
    // In the third case the inner group blocks and cuts off the outer one, so the outer group's
    // false is not consulted. In the fifth, ignoring parents does not help, because the inner
    // group's own false already decides.
    const Case cases[] = {
        {"every group blocks", true, false, true, true, false, true},
        {"the outer group lets rays through", false, false, false, false, false, false},
        {"an inner group ignores the outer one", false, false, true, true, true, true},
        {"an inner group that does not ignore it", false, false, true, true, false, false},
        {"the inner group itself lets rays through", true, false, true, false, true, false},
        {"a sorting canvas stands between", false, true, false, false, false, true},
    };
    for (const Case& c : cases)
    {
        GameObject* root = MakeRect("Canvas", nullptr, Vector2f(800, 600), "Canvas");
        GameObject* parent = Group("Outer", root, c.outerBlocks, false);
        if (c.sortingCanvasBetween)
        {
            // Placed below the outer group, so a walk that went past this canvas would meet a
            // group that lets rays through and miss.
            parent = MakeRect("Sorting", parent, Vector2f(100, 100), "Canvas");
            Script<oe::Canvas>(parent->QueryComponent<UI::Canvas>())->set_overrideSorting(true);
        }
        if (c.inner)
            parent = Group("Inner", parent, c.innerBlocks, c.innerIgnoresParents);
        GameObject* go = MakeRect("Image", parent, Vector2f(10, 10), "CanvasRenderer");
        auto* image = static_cast<oe::UI::Image*>(AddBehaviour(*go, kUIScriptAssembly, "OrreryEngine.UI", "Image"));
        EXPECT_EQ(c.hit, image->Raycast(oe::Vector2(5, 5), nullptr)) << c.what;
        image->set_enabled(false);
        // Checked in every case, though it says most where the image was hit a moment before. It
        // also leaves the image disabled while the next case builds its own.
        EXPECT_FALSE(image->Raycast(oe::Vector2(5, 5), nullptr)) << c.what << ", disabled";
    }
}
} // namespace graphic_raycast_tests
