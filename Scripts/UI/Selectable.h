/*
 * Holds the settings, runtime state and event entry points that interactive controls share, and
 * builds a clickable button on them. Navigation, tint and sprite settings are structs handed out
 * by value, so editing what a getter returned leaves the control as it was until the result goes
 * back through the setter. Pressed and interactable are worked out on demand from flags kept in
 * the control, so they follow those flags without a separate update. Derived controls change the
 * behaviour through the virtual event handlers and neighbour searches, calling the base versions
 * for whatever they do not consume.
 */
#pragma once
// The base of every interactive control: it shows normal, highlighted,
// pressed or disabled from whether a pointer is inside, a pointer is down and
// the control is selected, with its interactable flag and the canvas groups
// above it, by a colour tween, a sprite swap or an animator trigger; and it
// navigates to neighbours, named or found in a direction. Button clicks.
//
//   button->set_interactable(false);             // shows the disabled colours at once
//   button->get_onClick()->AddListener(action);  // called on a left click or a submit
//
// Main thread only.
#include "Scripts/Engine/Events/Events.h"
#include "Scripts/Engine/Texture/TextureClasses.h"
#include "Scripts/Engine/Transform/TransformClasses.h"
#include "Scripts/Engine/UI/UIClasses.h"
#include "Scripts/UI/EventData.h"
#include "Scripts/UI/UIBehaviour.h"

#include "corvid/Toolkit/Coroutine.h"

namespace OrreryEngine
{
class Animator;
}

namespace OrreryEngine::UI
{
class Graphic;
class Image;
class Selectable;

struct Navigation
{
    // The first four values combine as bits: LeftRight (1) | UpDown (2) gives AllDirections (3).
    // Assigned (4) shares no bit with them, so a test on a single axis bit does not match it.
    enum class Mode : int32_t
    {
        None = 0,
        LeftRight = 1,
        UpDown = 2,
        AllDirections = 3,
        Assigned = 4
    };
    Mode m_Mode = Mode::AllDirections;
    Selectable* m_SelectOnUp = nullptr;
    Selectable* m_SelectOnDown = nullptr;
    Selectable* m_SelectOnLeft = nullptr;
    Selectable* m_SelectOnRight = nullptr;

    static Navigation get_defaultNavigation() { return Navigation(); }
    bool Equals(const Navigation& other) const;
};

// The colours have no initialisers here, unlike the multiplier and the duration, which is why
// Selectable starts from get_defaultColorBlock() and not from a bare ColorBlock.
struct ColorBlock
{
    Color m_NormalColor;
    Color m_HighlightedColor;
    Color m_PressedColor;
    Color m_DisabledColor;
    float m_ColorMultiplier = 1.0f;
    float m_FadeDuration = 0.1f;

    static ColorBlock get_defaultColorBlock();
    bool Equals(const ColorBlock& other) const;
};

// Normal is the one selection state without an entry here. The three others start as null.
struct SpriteState
{
    Sprite* m_HighlightedSprite = nullptr;
    Sprite* m_PressedSprite = nullptr;
    Sprite* m_DisabledSprite = nullptr;

    bool Equals(const SpriteState& other) const;
};

// An object held by pointer, unlike the setting structs: two controls given the same instance
// share it, and a change made through one is seen by the other.
class AnimationTriggers : public corvid::Object
{
public:
    corvid::String* m_NormalTrigger = nullptr;
    corvid::String* m_HighlightedTrigger = nullptr;
    corvid::String* m_PressedTrigger = nullptr;
    corvid::String* m_DisabledTrigger = nullptr;

    static AnimationTriggers* New();
    void Construct();
};

class Selectable : public EventSystems::UIBehaviour
{
public:
    enum class SelectionState : int32_t
    {
        Normal = 0,
        Highlighted = 1,
        Pressed = 2,
        Disabled = 3
    };
    enum class Transition : int32_t
    {
        None = 0,
        Tint = 1,
        SpriteSwap = 2,
        AnimatorTrigger = 3
    };

    static corvid::List<Selectable*>* s_AllSelectables;

    Navigation m_Navigation;
    Transition m_Transition = Transition::Tint;
    ColorBlock m_Colors = ColorBlock::get_defaultColorBlock();
    SpriteState m_SpriteState;
    AnimationTriggers* m_AnimationTriggers = nullptr;
    bool m_Interactable = true;
    Graphic* m_TargetGraphic = nullptr;
    // Kept apart from m_Interactable so that a group's state never overwrites the control's own
    // setting. It starts true, so a control counts as interactable until a group says otherwise.
    bool m_ParentGroupsInteractable = true;
    SelectionState m_CurrentSelectionState = SelectionState::Normal;
    bool m_IsPointerInside = false;
    bool m_IsPointerDown = false;
    bool m_HasSelection = false;
    corvid::List<CanvasGroup*>* m_CanvasGroupScratch = nullptr;

    void Construct();
    static corvid::List<Selectable*>* get_allSelectables();

    Navigation get_navigation() { return m_Navigation; }
    void set_navigation(Navigation value);
    Transition get_transition() { return m_Transition; }
    void set_transition(Transition value);
    ColorBlock get_colors() { return m_Colors; }
    void set_colors(ColorBlock value);
    SpriteState get_spriteState() { return m_SpriteState; }
    void set_spriteState(SpriteState value);
    AnimationTriggers* get_animationTriggers();
    void set_animationTriggers(AnimationTriggers* value);
    Graphic* get_targetGraphic() { return m_TargetGraphic; }
    void set_targetGraphic(Graphic* value);
    bool get_interactable() { return m_Interactable; }
    void set_interactable(bool value);
    Image* get_image();
    void set_image(Image* value);
    // The Animator component; null until the animation system provides the class.
    Animator* get_animator();
    SelectionState get_currentSelectionState() { return m_CurrentSelectionState; }

    // Both flags must hold: a control with m_Interactable true under a blocked group gives false.
    // Whether the control is active is not part of the answer, so callers such as Slider test
    // IsActive() as well.
    virtual bool IsInteractable() { return m_ParentGroupsInteractable && m_Interactable; }
    virtual void InstantClearState();
    virtual void DoStateTransition(SelectionState state, bool instant);
    // Virtual so that a control can keep a direction for itself: Slider returns null along its own
    // axis in AllDirections mode, then uses that move to change its value.
    virtual Selectable* FindSelectableOnLeft();
    virtual Selectable* FindSelectableOnRight();
    virtual Selectable* FindSelectableOnUp();
    virtual Selectable* FindSelectableOnDown();
    // Slider hands over here the moves that do not change its value, and all moves while it is
    // inactive or not interactable.
    virtual void OnMove(EventSystems::AxisEventData* eventData);
    virtual void OnPointerDown(EventSystems::PointerEventData* eventData);
    virtual void OnPointerUp(EventSystems::PointerEventData* eventData);
    virtual void OnPointerEnter(EventSystems::PointerEventData* eventData);
    virtual void OnPointerExit(EventSystems::PointerEventData* eventData);
    virtual void OnSelect(EventSystems::BaseEventData* eventData);
    virtual void OnDeselect(EventSystems::BaseEventData* eventData);
    virtual void Select();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnCanvasGroupChanged() override;
    // Animation writes the fields directly and bypasses the setters, so the state is evaluated
    // again here. An override that does not call this one loses that step.
    void OnDidApplyAnimationProperties() override { OnSetProperty(); }

    // Holding the button is not enough: with m_IsPointerDown true and m_IsPointerInside false the
    // answer is false, and it turns true again if the pointer comes back while still down.
    bool IsPressed() { return IsActive() && m_IsPointerInside && m_IsPointerDown; }
    bool IsHighlighted(EventSystems::BaseEventData* eventData);
    void UpdateSelectionState(EventSystems::BaseEventData* eventData);
    void EvaluateAndTransitionToSelectionState(EventSystems::BaseEventData* eventData);
    void InternalEvaluateAndTransitionToSelectionState(bool instant);
    void StartColorTween(Color targetColor, bool instant);
    void DoSpriteSwap(Sprite* newSprite);
    void TriggerAnimation(corvid::String* triggerName);
    Selectable* FindSelectable(Vector3 dir);
    static Vector3 GetPointOnRectEdge(RectTransform* rect, Vector2 dir);
    static void Navigate(EventSystems::AxisEventData* eventData, Selectable* sel);

protected:
    // Passes false for instant, so a change arriving this way may fade instead of jumping to the
    // new look.
    void OnSetProperty() { InternalEvaluateAndTransitionToSelectionState(false); }
};

class Button : public Selectable
{
public:
    // Adds no members to OrreryEvent, only a type of its own.
    class ButtonClickedEvent : public Events::OrreryEvent
    {
    };

    ButtonClickedEvent* m_OnClick = nullptr;

    void Construct();
    ButtonClickedEvent* get_onClick();
    // Swaps the whole event object: listeners added to the old one are not carried over, and null
    // is stored as given.
    void set_onClick(ButtonClickedEvent* value) { m_OnClick = value; }
    virtual void OnPointerClick(EventSystems::PointerEventData* eventData);
    virtual void OnSubmit(EventSystems::BaseEventData* eventData);
    corvid::IEnumerator* OnFinishSubmit();

private:
    void Press();
};

bool RegisterSelectables(corvid::Image* image);
} // namespace OrreryEngine::UI
