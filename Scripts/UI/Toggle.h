#pragma once
// A selectable with an on/off value, shown by fading a check graphic, and the
// group that keeps at most one member on (and, unless it allows switching
// off, exactly one).
//
//   toggle->set_group(group);    // joining while on switches the others off
//   toggle->set_isOn(true);      // raises onValueChanged with true
//
// Main thread only.
#include "Scripts/UI/CanvasUpdateRegistry.h"
#include "Scripts/UI/Selectable.h"

namespace OrreryEngine::UI
{
class ToggleGroup;

class Toggle : public Selectable
{
public:
    enum class ToggleTransition : int32_t
    {
        Instant = 0,
        Fade = 1
    };
    class ToggleEvent : public Events::BoolEvent
    {
    };

    ToggleTransition m_ToggleTransition = ToggleTransition::Fade;
    Graphic* m_CheckGraphic = nullptr;
    ToggleGroup* m_Group = nullptr;
    ToggleEvent* m_OnValueChanged = nullptr;
    bool m_IsOn = false;

    void Construct();
    ToggleEvent* OnValueChanged();
    bool get_isOn() { return m_IsOn; }
    void set_isOn(bool value) { Set(value, true); }
    void SetValue(bool value) { Set(value, true); }
    ToggleGroup* get_group() { return m_Group; }
    void set_group(ToggleGroup* value);

    virtual void OnPointerClick(EventSystems::PointerEventData* eventData);
    virtual void OnSubmit(EventSystems::BaseEventData* eventData);

    // ICanvasElement: nothing to rebuild.
    virtual void Rebuild(CanvasUpdate executing) { (void)executing; }
    virtual void LayoutComplete() {}
    virtual void GraphicUpdateComplete() {}

    void OnEnable() override;
    void OnDisable() override;
    void Start() override { PlayEffect(true); }
    void OnDidApplyAnimationProperties() override;

    void Set(bool value, bool sendCallback);
    void SetToggleGroup(ToggleGroup* newGroup, bool setMemberValue);
    void PlayEffect(bool instant);
    void InternalToggle();
};

class ToggleGroup : public EventSystems::UIBehaviour
{
public:
    bool m_AllowSwitchOff = false;
    corvid::List<Toggle*>* m_Members = nullptr;

    bool get_allowSwitchOff() { return m_AllowSwitchOff; }
    void set_allowSwitchOff(bool value) { m_AllowSwitchOff = value; }
    void RegisterToggle(Toggle* toggle);
    void UnregisterToggle(Toggle* toggle);
    void NotifyToggleOn(Toggle* toggle);
    bool AnyTogglesOn();
    // The members that are on, in member order (a list here, filled when asked).
    corvid::List<Toggle*>* ActiveToggles();
    void SetAllTogglesOff();

    corvid::List<Toggle*>* Members();

private:
    void ValidateToggleIsInGroup(Toggle* toggle);
};

bool RegisterToggles(corvid::Image* image);
} // namespace OrreryEngine::UI
