// The event records and their dispatch: the press history of a pointer
// record, raycast results that lose their raycaster, handlers called in
// component order and guarded, disabled and inactive handlers skipped, the
// walk up the hierarchy stopping at the first object with handlers (also when
// a handler starts another walk), and records of the wrong type refused.
#include "Runtime/Mono/MonoBehaviour.h"
#include "Scripts/Engine/Core/Logging.h"
#include "Scripts/UI/EventData.h"
#include "Scripts/UI/EventSystem.h"
#include "Scripts/UI/ExecuteEvents.h"
#include "Scripts/UI/Raycasters.h"
#include "Scripts/UI/Tests/EventTestScripts.h"
#include "Scripts/UI/Tests/UITestSupport.h"
#include "Scripts/UI/UIAssembly.h"

#include <string>
#include <vector>

namespace event_dispatch_tests
{
namespace oe = OrreryEngine;
namespace es = OrreryEngine::EventSystems;
using es::ExecuteEvents;
using event_test_scripts::RecordingHandler;
using ui_test_support::Seen;

// Sends event records to recording script handlers and compares the order of the calls with the
// expected one. Handler attaches a handler whose id becomes the prefix of its entries in the
// shared Seen() list, as in "first:down", and Managed turns an engine object into the script
// object that ExecuteEvents takes. The return values are checked as well: Execute tells whether
// handlers were found, and ExecuteHierarchy and GetEventHandler give the object where the search
// ended. Two tests use no handlers and check the pointer record and the raycast result by
// themselves.
class EventDispatchTest : public ui_test_support::UITest
{
protected:
    RecordingHandler* Handler(GameObject* go, const char* id)
    {
        auto* handler =
            static_cast<RecordingHandler*>(AddBehaviour(*go, "UITestScripts.dll", "UITests", "RecordingHandler"));
        handler->m_Id = corvid::NewString(id);
        return handler;
    }
    oe::GameObject* Managed(GameObject* go) { return Script<oe::GameObject>(go); }
};

TEST_F(EventDispatchTest, APressMovesTheOldPressToLastPressOnlyWhenItChanges)
{
    GameObject* a = MakeRect("A", nullptr, Vector2f(1, 1));
    GameObject* b = MakeRect("B", nullptr, Vector2f(1, 1));
    es::PointerEventData* pointer = es::PointerEventData::New(nullptr);
    EXPECT_EQ(-1, pointer->get_pointerId());
    EXPECT_TRUE(pointer->get_useDragThreshold());
    EXPECT_EQ(nullptr, pointer->get_enterEventCamera()) << "a fresh record's raycast has no raycaster";
    EXPECT_EQ(0.0f, pointer->m_PointerCurrentRaycast.worldNormal.y) << "a fresh record holds all-zero raycasts";

    pointer->set_pointerPress(Managed(a));
    // The first press has nothing before it, so the last press stays null. Had this repeated press
    // counted as a change, A would have moved into the last press.
    pointer->set_pointerPress(Managed(a));
    EXPECT_EQ(nullptr, pointer->get_lastPress()) << "the same press again changes nothing";
    // Pressing B moves A into the last press. Releasing with null then moves B there, so B is what
    // remains and the current press is empty.
    pointer->set_pointerPress(Managed(b));
    pointer->set_pointerPress(nullptr);
    EXPECT_EQ(Managed(b), pointer->get_lastPress());
    EXPECT_EQ(nullptr, pointer->get_pointerPress());

    pointer->Use();
    EXPECT_TRUE(pointer->get_used());
    pointer->Reset();
    EXPECT_FALSE(pointer->get_used());
}

TEST_F(EventDispatchTest, AResultWhoseRaycasterIsDestroyedIsInvalidAndClearingPointsTheNormalUp)
{
    GameObject* canvas = MakeRect("Canvas", nullptr, Vector2f(100, 100), "Canvas");
    auto* raycaster = static_cast<es::BaseRaycaster*>(
        AddBehaviour(*canvas, kUIScriptAssembly, "OrreryEngine.UI", "GraphicRaycaster"));
    GameObject* hit = MakeRect("Hit", canvas, Vector2f(1, 1));
    es::RaycastResult result;
    result.m_GameObject = Managed(hit);
    result.raycaster = raycaster;
    EXPECT_TRUE(result.get_isValid());
    EXPECT_NE(std::string::npos, corvid::ToUTF8(result.ToString()).find("Hit"));

    // The raycaster is the one script added to the canvas, so this lookup finds it. The hit object
    // stays alive, which shows that losing the raycaster alone is enough to make the result
    // invalid, and ToString follows the same check.
    DestroyObjectHighLevel(canvas->QueryComponent<MonoBehaviour>());
    EXPECT_FALSE(result.get_isValid());
    EXPECT_EQ("Invalid raycast result", std::string(corvid::ToUTF8(result.ToString()).c_str()));

    result.Clear();
    EXPECT_EQ(nullptr, result.m_GameObject);
    EXPECT_EQ(nullptr, result.raycaster);
    // A cleared result differs from a freshly made one here: the pointer record above starts with
    // a normal whose y is 0, while Clear sets it to 1.
    EXPECT_EQ(1.0f, result.worldNormal.y);
    EXPECT_EQ(0.0f, result.worldNormal.x + result.worldNormal.z + result.distance + result.hitIndex);
}

TEST_F(EventDispatchTest, HandlersRunInComponentOrderAndAFailingOneDoesNotStopTheNext)
{
    GameObject* go = MakeRect("Target", nullptr, Vector2f(1, 1));
    // The handler's entry appears in Seen() although it throws, so it records the call before it
    // fails. The missing "disabled:down" entry shows that the disabled component was passed over.
    Handler(go, "first")->m_Throw = true;
    Handler(go, "second");
    Handler(go, "disabled")->set_enabled(false);
    es::PointerEventData* pointer = es::PointerEventData::New(nullptr);

    EXPECT_TRUE(ExecuteEvents::Execute(Managed(go), pointer, ExecuteEvents::get_pointerDownHandler()));
    EXPECT_EQ((std::vector<std::string>{"first:down", "second:down"}), Seen());
    EXPECT_EQ(1, CountLogged("first failed")) << "the exception is logged";

    Seen().clear();
    // The same object and record gave true a moment ago, so the changed answer comes from the
    // active state alone.
    go->Deactivate(kNormalDeactivate);
    EXPECT_FALSE(ExecuteEvents::Execute(Managed(go), pointer, ExecuteEvents::get_pointerDownHandler()))
        << "an object inactive in the hierarchy has no handlers";
    EXPECT_TRUE(Seen().empty());
    // A null target answers false like an object without handlers. The cast gives the null pointer
    // the type Execute expects for its target.
    EXPECT_FALSE(ExecuteEvents::Execute(static_cast<oe::GameObject*>(nullptr), pointer,
                                        ExecuteEvents::get_pointerDownHandler()));
}

TEST_F(EventDispatchTest, ARecordOfTheWrongTypeIsRefusedPerHandlerWithoutCallingIt)
{
    GameObject* go = MakeRect("Target", nullptr, Vector2f(1, 1));
    Handler(go, "a");
    Handler(go, "b");
    es::AxisEventData* axis = es::AxisEventData::New(nullptr);
    EXPECT_TRUE(ExecuteEvents::Execute(Managed(go), axis, ExecuteEvents::get_pointerDownHandler()))
        << "handlers were found, though none could take the record";
    EXPECT_TRUE(Seen().empty());
    // One message per handler: the type check runs inside each guarded call, so the refusal of "a"
    // does not keep "b" from being tried.
    EXPECT_EQ(2, CountLogged("Invalid type: AxisEventData passed to event expecting PointerEventData"));

    // A null event function fails once per handler, inside the guard.
    EXPECT_TRUE(ExecuteEvents::Execute<es::IPointerDownHandler>(Managed(go), axis, nullptr));
    EXPECT_EQ(2, CountLogged("Object reference not set to an instance of an object"));
}

TEST_F(EventDispatchTest, TheHierarchyWalkStopsAtTheNearestObjectWithHandlersAlsoWhenAHandlerWalksAgain)
{
    GameObject* grandparent = MakeRect("Grandparent", nullptr, Vector2f(1, 1));
    GameObject* parent = MakeRect("Parent", grandparent, Vector2f(1, 1));
    GameObject* child = MakeRect("Child", parent, Vector2f(1, 1));
    // The child gets no handler, so the walk has to climb one level to find "parent". The
    // grandparent has one too, and its absence from the recorded calls proves that the walk
    // stopped.
    Handler(grandparent, "grandparent");
    RecordingHandler* parentHandler = Handler(parent, "parent");
    // The parent's handler walks a second hierarchy from inside the first walk.
    GameObject* otherRoot = MakeRect("OtherRoot", nullptr, Vector2f(1, 1));
    // This chain has three objects, as many as the outer one. If both walks kept their chains in
    // the same storage, the inner walk would overwrite every entry the outer walk still relies on.
    GameObject* otherLeaf = MakeRect("OtherLeaf", MakeRect("OtherMiddle", otherRoot, Vector2f(1, 1)), Vector2f(1, 1));
    Handler(otherRoot, "other");
    parentHandler->m_NestedRoot = Managed(otherLeaf);
    es::PointerEventData* pointer = es::PointerEventData::New(nullptr);

    // The result must be the outer walk's own parent object, even though the nested walk ended at
    // OtherRoot in the meantime.
    EXPECT_EQ(Managed(parent),
              ExecuteEvents::ExecuteHierarchy(Managed(child), pointer, ExecuteEvents::get_pointerDownHandler()));
    // The nested walk completes inside the parent's call: the parent records itself, the other
    // root is called, and the object returned by the inner walk is recorded last.
    EXPECT_EQ((std::vector<std::string>{"parent:down", "other:down", "nested:OtherRoot"}), Seen());

    EXPECT_EQ(Managed(parent), ExecuteEvents::GetEventHandler<es::IPointerDownHandler>(Managed(child)));
    // No object on the way up has a cancel handler, so the search runs past the topmost parent and
    // gives null.
    EXPECT_EQ(nullptr, ExecuteEvents::GetEventHandler<es::ICancelHandler>(Managed(child)));
    EXPECT_TRUE(ExecuteEvents::CanHandleEvent<es::ISelectHandler>(Managed(parent)));
    // CanHandleEvent looks at the given object alone, whereas GetEventHandler climbs. The child
    // therefore answers false although its parent handles the event.
    EXPECT_FALSE(ExecuteEvents::CanHandleEvent<es::ISelectHandler>(Managed(child)));
    // The script object is fetched while the child still exists. It stays usable as a reference to
    // a destroyed object, and both searches must then return null without going on to the living
    // parent.
    oe::GameObject* gone = Managed(child);
    DestroyObjectHighLevel(child);
    EXPECT_EQ(nullptr, ExecuteEvents::GetEventHandler<es::IPointerDownHandler>(gone));
    EXPECT_EQ(nullptr, ExecuteEvents::ExecuteHierarchy(gone, pointer, ExecuteEvents::get_pointerDownHandler()));
}
} // namespace event_dispatch_tests
