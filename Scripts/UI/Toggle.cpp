/*
 * Keeps an on/off value, its check graphic and its group in step. Clicks, submits and set_isOn all
 * end in Set, which lets the group correct the new value, starts the fade and then raises the
 * event. The group works on a list of toggles that join while active and leave on disable. A
 * toggle must be in that list before NotifyToggleOn is called for it, or an exception is raised.
 * NotifyToggleOn switches the other members off through their own Set, so one click can run the
 * listeners of several toggles.
 */
#include "Scripts/UI/Toggle.h"

#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/UI/UIClasses.h"
#include "Scripts/UI/ExecuteEvents.h"
#include "Scripts/UI/Graphic.h"
#include "corvid/ClassBuilder.h"

#include <string>

namespace OrreryEngine::UI
{
using EventSystems::Alive;

// Toggle.
void Toggle::Construct()
{
    Selectable::Construct();
    OnValueChanged();
}

Toggle::ToggleEvent* Toggle::OnValueChanged()
{
    // Made on first use, so callers get an event even when the field is still null.
    if (!m_OnValueChanged)
    {
        auto* event = static_cast<ToggleEvent*>(
            corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<ToggleEvent>::Get())));
        if (!event)
            corvid::RaiseException("System", "OutOfMemoryException", "%s", "ToggleEvent");
        event->Construct();
        m_OnValueChanged = event;
    }
    return m_OnValueChanged;
}

void Toggle::set_group(ToggleGroup* value)
{
    SetToggleGroup(value, true);
    PlayEffect(true);
}

// Leaves the current group, then joins newGroup if this toggle is active. setMemberValue decides
// whether m_Group changes too: OnDisable passes null and false, which takes the toggle off the
// list but keeps m_Group, so that OnEnable can pass it back in and rejoin.
void Toggle::SetToggleGroup(ToggleGroup* newGroup, bool setMemberValue)
{
    // Kept because m_Group may be overwritten below, while the last test still has to tell a new
    // group from the same one.
    ToggleGroup* oldGroup = m_Group;
    if (Alive(m_Group))
        m_Group->UnregisterToggle(this);
    if (setMemberValue)
        m_Group = newGroup;
    if (Alive(newGroup) && IsActive())
        newGroup->RegisterToggle(this);
    // Comes after RegisterToggle because NotifyToggleOn raises for a toggle that is not a member.
    // OnEnable passes the group already held in m_Group, so enabling a toggle does not get past
    // this test.
    if (Alive(newGroup) && newGroup != oldGroup && m_IsOn && IsActive())
        newGroup->NotifyToggleOn(this);
}

void Toggle::Set(bool value, bool sendCallback)
{
    if (m_IsOn == value)
        return;
    // Stored before the group is asked: AnyTogglesOn must no longer count this toggle when it goes
    // off, and must already count it while NotifyToggleOn switches the others off.
    m_IsOn = value;
    // An inactive toggle is not on the group's list, so it takes the value as given.
    if (Alive(m_Group) && IsActive())
    {
        // Switching off the only member that is on is undone unless the group allows it.
        // Set(false) stores false, AnyTogglesOn returns false, and m_IsOn goes back to true.
        if (m_IsOn || (!m_Group->AnyTogglesOn() && !m_Group->get_allowSwitchOff()))
        {
            m_IsOn = true;
            m_Group->NotifyToggleOn(this);
        }
    }
    PlayEffect(m_ToggleTransition == ToggleTransition::Instant);
    if (sendCallback)
    {
        UISystemProfilerApi::AddMarker(corvid::NewString("Toggle.value"), this);
        // Passes m_IsOn, not value, since the group may have turned the toggle back on; listeners
        // then get true after a Set(false).
        OnValueChanged()->Invoke(m_IsOn);
    }
}

void Toggle::PlayEffect(bool instant)
{
    if (!Alive(m_CheckGraphic))
        return;
    // The alpha reached here is also the record of the state last shown, which
    // OnDidApplyAnimationProperties reads back.
    m_CheckGraphic->CrossFadeAlpha(m_IsOn ? 1.0f : 0.0f, instant ? 0.0f : 0.1f, true);
}

void Toggle::InternalToggle()
{
    if (!IsActive() || !IsInteractable())
        return;
    set_isOn(!m_IsOn);
}

void Toggle::OnPointerClick(EventSystems::PointerEventData* eventData)
{
    if (eventData->get_button() != EventSystems::PointerEventData::InputButton::Left)
        return;
    InternalToggle();
}

void Toggle::OnSubmit(EventSystems::BaseEventData* eventData)
{
    (void)eventData;
    InternalToggle();
}

void Toggle::OnEnable()
{
    Selectable::OnEnable();
    SetToggleGroup(m_Group, false);
    PlayEffect(true);
}

void Toggle::OnDisable()
{
    SetToggleGroup(nullptr, false);
    Selectable::OnDisable();
}

void Toggle::OnDidApplyAnimationProperties()
{
    if (m_CheckGraphic)
    {
        // An animation writes m_IsOn directly, past Set, so the check graphic's alpha still tells
        // the earlier state. With m_IsOn animated to true and alpha 0, shown is false and the two
        // differ.
        const bool shown = !Mathf::Approximately(m_CheckGraphic->get_canvasRenderer()->GetColor().a, 0.0f);
        if (m_IsOn != shown)
        {
            // Puts the earlier state back first, as Set returns at once when the value is
            // unchanged. The Set call then makes the same change with group, fade and event.
            m_IsOn = shown;
            Set(!shown, true);
        }
    }
    Selectable::OnDidApplyAnimationProperties();
}

// ToggleGroup.
corvid::List<Toggle*>* ToggleGroup::Members()
{
    if (!m_Members)
        m_Members = corvid::List<Toggle*>::New();
    return m_Members;
}

void ToggleGroup::RegisterToggle(Toggle* toggle)
{
    // Keeps each toggle on the list once, so a single Remove is enough to take it off.
    if (!Members()->Contains(toggle))
        Members()->Add(toggle);
}

void ToggleGroup::UnregisterToggle(Toggle* toggle)
{
    Members()->Remove(toggle);
}

void ToggleGroup::ValidateToggleIsInGroup(Toggle* toggle)
{
    if (!Alive(toggle) || !Members()->Contains(toggle))
    {
        const std::string text = std::string("Toggle ") +
                                 (Alive(toggle) ? corvid::ToUTF8(toggle->get_name()).c_str() : "null") +
                                 " is not part of ToggleGroup " + corvid::ToUTF8(get_name()).c_str();
        corvid::RaiseException("System", "ArgumentException", "%s", text.c_str());
    }
}

void ToggleGroup::NotifyToggleOn(Toggle* toggle)
{
    ValidateToggleIsInGroup(toggle);
    corvid::List<Toggle*>* members = Members();
    // The notifying toggle is already on when Set or SetToggleGroup calls this, so the group check
    // inside each Set(false, true) finds a member on and lets the others go off. Members already
    // off return without raising their event.
    for (int32_t i = 0; i < members->Count(); ++i)
        if ((*members)[i] != toggle)
            (*members)[i]->Set(false, true);
}

bool ToggleGroup::AnyTogglesOn()
{
    corvid::List<Toggle*>* members = Members();
    // The first member that is on decides the result, which is whether that member is still alive.
    for (int32_t i = 0; i < members->Count(); ++i)
        if ((*members)[i]->get_isOn())
            return Alive((*members)[i]);
    return false;
}

corvid::List<Toggle*>* ToggleGroup::ActiveToggles()
{
    // A new list on each call, so changing the result does not touch the membership.
    corvid::List<Toggle*>* on = corvid::List<Toggle*>::New();
    corvid::List<Toggle*>* members = Members();
    for (int32_t i = 0; i < members->Count(); ++i)
        if ((*members)[i]->get_isOn())
            on->Add((*members)[i]);
    return on;
}

void ToggleGroup::SetAllTogglesOff()
{
    // Set would turn the last member back on in a group that does not allow switching off, so the
    // permission is granted for the loop and the old setting restored afterwards. Each member that
    // was on raises its event.
    const bool oldAllowSwitchOff = m_AllowSwitchOff;
    m_AllowSwitchOff = true;
    corvid::List<Toggle*>* members = Members();
    for (int32_t i = 0; i < members->Count(); ++i)
        (*members)[i]->set_isOn(false);
    m_AllowSwitchOff = oldAllowSwitchOff;
}

bool RegisterToggles(corvid::Image* image)
{
    using namespace corvid;
    const char* ns = "OrreryEngine.UI";
    const Class* serialized = ClassOf<SerializeField>::Get();
    // Each later step runs only if the earlier ones succeeded. Toggle comes before ToggleEvent
    // because the event is nested in its class.
    bool ok = CORVID_CLASS(image, Toggle::ToggleTransition, ns, "ToggleTransition")
                  .EnumValue("Instant", Toggle::ToggleTransition::Instant)
                  .EnumValue("Fade", Toggle::ToggleTransition::Fade)
                  .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, ToggleGroup, ns, "ToggleGroup")
                       .Parent<EventSystems::UIBehaviour>()
                       .Attribute(ClassOf<DisallowMultipleComponent>::Get())
                       .Field("m_AllowSwitchOff", &ToggleGroup::m_AllowSwitchOff, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .Field("m_Members", &ToggleGroup::m_Members, kFieldPrivate)
                       .Method<&ToggleGroup::get_allowSwitchOff>("get_allowSwitchOff")
                       .Method<&ToggleGroup::set_allowSwitchOff>("set_allowSwitchOff")
                       .Method<&ToggleGroup::RegisterToggle>("RegisterToggle")
                       .Method<&ToggleGroup::UnregisterToggle>("UnregisterToggle")
                       .Method<&ToggleGroup::NotifyToggleOn>("NotifyToggleOn")
                       .Method<&ToggleGroup::AnyTogglesOn>("AnyTogglesOn")
                       .Method<&ToggleGroup::ActiveToggles>("ActiveToggles")
                       .Method<&ToggleGroup::SetAllTogglesOff>("SetAllTogglesOff")
                       .Register() != nullptr;
    using T = Toggle;
    // Set is bound to SetValue, the one-argument form that always raises the event. The former
    // name m_IsActive lets data saved under it still load into m_IsOn.
    ok = ok && CORVID_CLASS(image, Toggle, ns, "Toggle")
                       .Parent<Selectable>()
                       .AttributeRecord(RequireComponent::On(ClassOf<RectTransform>::Get()))
                       .Implements(ClassOf<EventSystems::IPointerClickHandler>::Get())
                       .Implements(ClassOf<EventSystems::ISubmitHandler>::Get())
                       .Implements(ClassOf<ICanvasElement>::Get())
                       .Field("m_ToggleTransition", &T::m_ToggleTransition)
                       .Field("m_CheckGraphic", &T::m_CheckGraphic)
                       .Field("m_Group", &T::m_Group, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .Field("m_OnValueChanged", &T::m_OnValueChanged)
                       .Field("m_IsOn", &T::m_IsOn, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .FieldAttribute(ClassOf<FormerlySerializedAsAttribute>::Get(), 0, nullptr, "m_IsActive")
                       .Constructor<&T::Construct>()
                       .Method<&T::get_isOn>("get_isOn")
                       .Method<&T::set_isOn>("set_isOn")
                       .Method<&T::SetValue>("Set")
                       .Method<&T::get_group>("get_group")
                       .Method<&T::set_group>("set_group")
                       .Method<&T::OnPointerClick>("OnPointerClick", kMethodVirtual)
                       .Method<&T::OnSubmit>("OnSubmit", kMethodVirtual)
                       .Method<&T::Rebuild>("Rebuild", kMethodVirtual)
                       .Method<&T::LayoutComplete>("LayoutComplete", kMethodVirtual)
                       .Method<&T::GraphicUpdateComplete>("GraphicUpdateComplete", kMethodVirtual)
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, Toggle::ToggleEvent, "", "ToggleEvent")
                       .Parent<Events::BoolEvent>()
                       .Flags(corvid::kTypeAttrSerializable)
                       .NestedIn(ClassOf<Toggle>::Get())
                       .Register() != nullptr;
    if (ok)
    {
        EventSystems::PublishEventHandler<EventSystems::IPointerClickHandler, Toggle>();
        EventSystems::PublishEventHandler<EventSystems::ISubmitHandler, Toggle>();
        CanvasElementTable::Add(ClassOf<Toggle>::Get(), CanvasElementOperationsOf<Toggle>());
    }
    return ok;
}
} // namespace OrreryEngine::UI
