/*
 * Records what event dispatch delivers and feeds it scripted device input, so that event tests can
 * compare plain strings. Handlers and modules turn each recorded call into an "id:event" string on
 * the shared Seen() list, which makes the order of calls across several objects visible in one
 * place. The fake input and raycaster work the other way: a test writes their fields and the event
 * code reads them through overrides. The script classes are described to the runtime by a populate
 * step handed over during static initialisation, and the unscaled clock follows SetUnscaledTime
 * once InstallTestClock has bound it.
 */
#include "Scripts/UI/Tests/EventTestScripts.h"

#include "Scripts/UI/EventSystem.h"
#include "Scripts/UI/ExecuteEvents.h"
#include "Scripts/UI/Tests/UITestSupport.h"
#include "corvid/ClassBuilder.h"

#include <string>

namespace event_test_scripts
{
using es::ExecuteEvents;
using ui_test_support::Seen;

// Joins the id and the event name, so id "a" with "down" appends "a:down". The text is copied into
// the list, so callers may pass the c_str() of a temporary, as ClickHandler does.
void RecordingHandler::Record(const char* what)
{
    Seen().push_back(std::string(corvid::ToUTF8(m_Id).c_str()) + ":" + what);
}

// Recording comes first, so a handler that then raises still leaves its "down" entry in Seen().
void RecordingHandler::OnPointerDown(es::PointerEventData* data)
{
    Record("down");
    // The raise leaves the method, so with m_Throw set a nested root is not walked.
    if (m_Throw)
        corvid::RaiseException("System", "InvalidOperationException", "%s failed", corvid::ToUTF8(m_Id).c_str());
    if (m_NestedRoot)
    {
        // The inner walk runs inside the outer dispatch and reuses its event data; entries made by
        // its handlers land between this "down" and the "nested:" entry. The walk must not lead
        // back to this handler, since every call starts another walk.
        OrreryEngine::GameObject* taker =
            ExecuteEvents::ExecuteHierarchy(m_NestedRoot, data, ExecuteEvents::get_pointerDownHandler());
        // A null taker means that no object on the path handled the event, which gives
        // "nested:none".
        Seen().push_back(std::string("nested:") + (taker ? corvid::ToUTF8(taker->get_name()).c_str() : "none"));
    }
}

void RecordingHandler::OnSelect(es::BaseEventData* data)
{
    // Recorded before the selection moves, so this entry precedes whatever the inner selection
    // change records. With m_SelectOnSelect set, a current event system must exist.
    Record("select");
    if (m_SelectOnSelect)
        es::EventSystem::get_current()->SetSelectedGameObject(m_SelectOnSelect, data);
}

void RecordingModule::Record(const char* what)
{
    Seen().push_back(std::string(corvid::ToUTF8(m_Id).c_str()) + ":" + what);
}

// The click count becomes part of the entry: a double click on id "a" gives "a:click2".
void ClickHandler::OnPointerClick(es::PointerEventData* data)
{
    Record(("click" + std::to_string(data->get_clickCount())).c_str());
}

// The direction is recorded as its enum number, so expected strings hold "move" followed by that
// number.
void ClickHandler::OnMove(es::AxisEventData* data)
{
    Record(("move" + std::to_string(int32_t(data->get_moveDir()))).c_str());
}

// Axes other than "Horizontal" read as centred.
float FakeInput::GetAxisRaw(corvid::String* axisName)
{
    return corvid::ToUTF8(axisName) == "Horizontal" ? m_Horizontal : 0.0f;
}

// Reading does not reset a flag: a button stays "down" for every call until the test clears it, so
// a test that simulates one press must do so between updates.
bool FakeInput::GetButtonDown(corvid::String* buttonName)
{
    const core::string name = corvid::ToUTF8(buttonName);
    return (name == "Horizontal" && m_HorizontalDown) || (name == "Submit" && m_SubmitDown) ||
           (name == "Cancel" && m_CancelDown);
}

// Starts from a fresh Touch, so nothing of an earlier touch in the slot survives. The index must
// be 0 to 3, and m_TouchCount is left alone: the test sets it to say how many slots count.
void FakeInput::SetTouch(int32_t index, int32_t fingerId, float x, float y, int32_t phase)
{
    OrreryEngine::Touch touch;
    touch.m_FingerId = fingerId;
    touch.m_Position = OrreryEngine::Vector2(x, y);
    touch.m_Phase = phase;
    m_Touches[index] = touch;
}

void FakeRaycaster::Raycast(es::PointerEventData* eventData, corvid::List<es::RaycastResult>* resultAppendList)
{
    // The limit itself misses: x = 99.9 hits, x = 100 does not, and y plays no part.
    if (eventData->get_position().x >= 100.0f || !m_Target)
        return;
    es::RaycastResult result;
    result.m_GameObject = m_Target;
    result.raycaster = this;
    result.screenPoint = eventData->get_position();
    // Taken before the append, so it equals the hit's place in the list: with two results already
    // there, this one gets index 2.
    result.hitIndex = float(resultAppendList->Count());
    resultAppendList->Add(result);
}

namespace
{
// Shared by the whole process and kept from one test to the next until it is set again.
float s_UnscaledTime = 0.0f;
float FakeUnscaledTime()
{
    return s_UnscaledTime;
}
} // namespace

void SetUnscaledTime(float seconds)
{
    s_UnscaledTime = seconds;
}

void InstallTestClock()
{
    // The binding is by the managed signature string, and the function behind it has to match that
    // signature: no arguments, a float result.
    corvid_add_internal_call("OrreryEngine.Time::get_unscaledTime()", reinterpret_cast<const void*>(&FakeUnscaledTime));
}

namespace
{
void PopulateEventTestScripts(corvid::Image* image)
{
    using namespace corvid;
    using H = RecordingHandler;
    // Registered ahead of ClickHandler and DragHandler, which name it as their parent.
    CORVID_CLASS(image, RecordingHandler, "UITests", "RecordingHandler")
        .Parent<es::UIBehaviour>()
        .Implements(ClassOf<es::IPointerDownHandler>::Get())
        .Implements(ClassOf<es::IPointerEnterHandler>::Get())
        .Implements(ClassOf<es::IPointerExitHandler>::Get())
        .Implements(ClassOf<es::ISelectHandler>::Get())
        .Implements(ClassOf<es::IDeselectHandler>::Get())
        .Field("m_Id", &H::m_Id)
        .Field("m_Throw", &H::m_Throw)
        .Field("m_NestedRoot", &H::m_NestedRoot)
        .Field("m_SelectOnSelect", &H::m_SelectOnSelect)
        .Method<&H::OnPointerDown>("OnPointerDown")
        .Method<&H::OnPointerEnter>("OnPointerEnter")
        .Method<&H::OnPointerExit>("OnPointerExit")
        .Method<&H::OnSelect>("OnSelect")
        .Method<&H::OnDeselect>("OnDeselect")
        .Register();
    // Every interface listed under Implements has a matching publish call for the same class; a
    // new event needs both lines.
    es::PublishEventHandler<es::IPointerDownHandler, H>();
    es::PublishEventHandler<es::IPointerEnterHandler, H>();
    es::PublishEventHandler<es::IPointerExitHandler, H>();
    es::PublishEventHandler<es::ISelectHandler, H>();
    es::PublishEventHandler<es::IDeselectHandler, H>();
    using M = RecordingModule;
    CORVID_CLASS(image, RecordingModule, "UITests", "RecordingModule")
        .Parent<es::BaseInputModule>()
        .Field("m_Id", &M::m_Id)
        .Field("m_Supported", &M::m_Supported)
        .Field("m_Activate", &M::m_Activate)
        .Method<&M::Process>("Process", kMethodVirtual)
        .Method<&M::UpdateModule>("UpdateModule", kMethodVirtual)
        .Method<&M::ActivateModule>("ActivateModule", kMethodVirtual)
        .Method<&M::DeactivateModule>("DeactivateModule", kMethodVirtual)
        .Method<&M::IsModuleSupported>("IsModuleSupported", kMethodVirtual)
        .Method<&M::ShouldActivateModule>("ShouldActivateModule", kMethodVirtual)
        .Register();
    // Lists just the interfaces it adds; press, enter, exit, select and deselect come with the
    // parent.
    CORVID_CLASS(image, ClickHandler, "UITests", "ClickHandler")
        .Parent<RecordingHandler>()
        .Implements(ClassOf<es::IPointerUpHandler>::Get())
        .Implements(ClassOf<es::IPointerClickHandler>::Get())
        .Implements(ClassOf<es::IMoveHandler>::Get())
        .Implements(ClassOf<es::ISubmitHandler>::Get())
        .Implements(ClassOf<es::ICancelHandler>::Get())
        .Register();
    es::PublishEventHandler<es::IPointerUpHandler, ClickHandler>();
    es::PublishEventHandler<es::IPointerClickHandler, ClickHandler>();
    es::PublishEventHandler<es::IMoveHandler, ClickHandler>();
    es::PublishEventHandler<es::ISubmitHandler, ClickHandler>();
    es::PublishEventHandler<es::ICancelHandler, ClickHandler>();
    CORVID_CLASS(image, DragHandler, "UITests", "DragHandler")
        .Parent<RecordingHandler>()
        .Implements(ClassOf<es::IInitializePotentialDragHandler>::Get())
        .Implements(ClassOf<es::IBeginDragHandler>::Get())
        .Implements(ClassOf<es::IDragHandler>::Get())
        .Implements(ClassOf<es::IEndDragHandler>::Get())
        .Implements(ClassOf<es::IDropHandler>::Get())
        .Register();
    es::PublishEventHandler<es::IInitializePotentialDragHandler, DragHandler>();
    es::PublishEventHandler<es::IBeginDragHandler, DragHandler>();
    es::PublishEventHandler<es::IDragHandler, DragHandler>();
    es::PublishEventHandler<es::IEndDragHandler, DragHandler>();
    es::PublishEventHandler<es::IDropHandler, DragHandler>();
    // The touch array is declared as native data, while the other members are registered as named
    // fields.
    CORVID_CLASS(image, FakeInput, "UITests", "FakeInput")
        .Parent<es::BaseInput>()
        .NativeData(&FakeInput::m_Touches)
        .Field("m_TouchCount", &FakeInput::m_TouchCount)
        .Field("m_MousePresent", &FakeInput::m_MousePresent)
        .Field("m_Horizontal", &FakeInput::m_Horizontal)
        .Field("m_HorizontalDown", &FakeInput::m_HorizontalDown)
        .Field("m_SubmitDown", &FakeInput::m_SubmitDown)
        .Field("m_CancelDown", &FakeInput::m_CancelDown)
        .Field("m_MouseDown", &FakeInput::m_MouseDown)
        .Field("m_MouseUp", &FakeInput::m_MouseUp)
        .Field("m_MouseHeld", &FakeInput::m_MouseHeld)
        .Field("m_NoTouch", &FakeInput::m_NoTouch)
        .Field("m_MousePosition", &FakeInput::m_MousePosition)
        .Register();
    CORVID_CLASS(image, FakeRaycaster, "UITests", "FakeRaycaster")
        .Parent<es::BaseRaycaster>()
        .Field("m_Target", &FakeRaycaster::m_Target)
        .Register();
}
// The constant exists for its initialiser, which hands over the populate function before main
// runs.
const bool s_Populated = ui_test_support::AddPopulateStep(&PopulateEventTestScripts);
} // namespace
} // namespace event_test_scripts
