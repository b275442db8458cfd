/*
 * Tracks whether a UI control is normal, highlighted, pressed or disabled, and shows that state as
 * a tint, a sprite swap or an animator trigger. Pointer and selection handlers set flags, then
 * EvaluateAndTransitionToSelectionState turns the flags into a state and DoStateTransition shows
 * it. Enabled controls sit in one shared list, which directional navigation scans for the best
 * neighbour. Button adds a click event raised by pointer or submit. RegisterSelectables describes
 * these types to the runtime and must succeed before their event handlers are published.
 */
#include "Scripts/UI/Selectable.h"

#include "Scripts/Engine/Animation/AnimationClasses.h"

#include "Scripts/Engine/Core/CoreClasses.h"
#include "Scripts/Engine/UI/UIClasses.h"
#include "Scripts/UI/EventSystem.h"
#include "Scripts/UI/ExecuteEvents.h"
#include "Scripts/UI/Graphic.h"
#include "Scripts/UI/Image.h"
#include "Scripts/UI/SetPropertyUtility.h"
#include "corvid/ClassBuilder.h"

#include <cmath>
#include <limits>

namespace OrreryEngine::UI
{
// Shared by all controls and created on first use by get_allSelectables, so go through that getter
// rather than reading the pointer. OnEnable adds a control and OnDisable removes it;
// FindSelectable depends on that pairing to see just the enabled ones.
corvid::List<Selectable*>* Selectable::s_AllSelectables = nullptr;

using EventSystems::Alive;
using EventSystems::EventSystem;

namespace
{
// Goes through the engine's own equality operator instead of comparing raw pointers, so the engine
// decides when two object references count as the same.
bool Same(OrreryEngine::Object* a, OrreryEngine::Object* b)
{
    return OrreryEngine::Object::op_Equality(a, b);
}
// Lets the default colours be written as 0 to 255 bytes while ColorBlock keeps Color values.
Color FromBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return Color32::op_ImplicitToColor(Color32(r, g, b, a));
}
} // namespace

// Compares the four targets whatever the mode is, so changing a target counts as a change even
// while the mode isn't Assigned and the target goes unused.
bool Navigation::Equals(const Navigation& other) const
{
    return m_Mode == other.m_Mode && Same(m_SelectOnUp, other.m_SelectOnUp) &&
           Same(m_SelectOnDown, other.m_SelectOnDown) && Same(m_SelectOnLeft, other.m_SelectOnLeft) &&
           Same(m_SelectOnRight, other.m_SelectOnRight);
}

// Gives white for normal, a slightly darker grey for highlighted and a clear grey for pressed.
// Disabled uses the pressed grey at alpha 128 of 255, about half transparent.
ColorBlock ColorBlock::get_defaultColorBlock()
{
    ColorBlock block;
    block.m_NormalColor = FromBytes(255, 255, 255, 255);
    block.m_HighlightedColor = FromBytes(245, 245, 245, 255);
    block.m_PressedColor = FromBytes(200, 200, 200, 255);
    block.m_DisabledColor = FromBytes(200, 200, 200, 128);
    block.m_ColorMultiplier = 1.0f;
    block.m_FadeDuration = 0.1f;
    return block;
}

// The multiplier and fade time are compared exactly, so even a tiny difference makes set_colors
// store the block and call OnSetProperty.
bool ColorBlock::Equals(const ColorBlock& other) const
{
    return Color::op_Equality(m_NormalColor, other.m_NormalColor) &&
           Color::op_Equality(m_HighlightedColor, other.m_HighlightedColor) &&
           Color::op_Equality(m_PressedColor, other.m_PressedColor) &&
           Color::op_Equality(m_DisabledColor, other.m_DisabledColor) && m_ColorMultiplier == other.m_ColorMultiplier &&
           m_FadeDuration == other.m_FadeDuration;
}

// Three sprites are enough because the normal state has none: it is shown by removing the override
// sprite.
bool SpriteState::Equals(const SpriteState& other) const
{
    return Same(m_HighlightedSprite, other.m_HighlightedSprite) && Same(m_PressedSprite, other.m_PressedSprite) &&
           Same(m_DisabledSprite, other.m_DisabledSprite);
}

// Allocation and construction are separate steps here. Construct has to run before the object is
// handed out, since it is what fills in the four trigger names.
AnimationTriggers* AnimationTriggers::New()
{
    auto* triggers = static_cast<AnimationTriggers*>(
        corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<AnimationTriggers>::Get())));
    if (!triggers)
        corvid::RaiseException("System", "OutOfMemoryException", "%s", "AnimationTriggers");
    triggers->Construct();
    return triggers;
}

// These names must match trigger parameters in the control's animator for the AnimatorTrigger
// transition to have an effect.
void AnimationTriggers::Construct()
{
    m_NormalTrigger = corvid::NewString("Normal");
    m_HighlightedTrigger = corvid::NewString("Highlighted");
    m_PressedTrigger = corvid::NewString("Pressed");
    m_DisabledTrigger = corvid::NewString("Disabled");
}

// Selectable.
void Selectable::Construct()
{
    // Both objects are also created on demand elsewhere, in get_animationTriggers and
    // OnCanvasGroupChanged, so a control that skipped this method still works.
    m_AnimationTriggers = AnimationTriggers::New();
    m_CanvasGroupScratch = corvid::List<CanvasGroup*>::New();
}

corvid::List<Selectable*>* Selectable::get_allSelectables()
{
    if (!s_AllSelectables)
        s_AllSelectables = corvid::List<Selectable*>::New();
    return s_AllSelectables;
}

// Like the other property setters that compare first, this calls OnSetProperty just when the value
// differs, so assigning the same settings again costs only the comparison.
void Selectable::set_navigation(Navigation value)
{
    if (!m_Navigation.Equals(value))
    {
        m_Navigation = value;
        OnSetProperty();
    }
}

void Selectable::set_transition(Transition value)
{
    if (SetPropertyUtility::SetStruct(m_Transition, value))
        OnSetProperty();
}

void Selectable::set_colors(ColorBlock value)
{
    if (!m_Colors.Equals(value))
    {
        m_Colors = value;
        OnSetProperty();
    }
}

void Selectable::set_spriteState(SpriteState value)
{
    if (!m_SpriteState.Equals(value))
    {
        m_SpriteState = value;
        OnSetProperty();
    }
}

// Creates the default names when the field is still null. DoStateTransition and InstantClearState
// both call this first, which is why TriggerAnimation can read the field directly.
AnimationTriggers* Selectable::get_animationTriggers()
{
    // A control made without its constructor (added from native code) still has the default names.
    if (!m_AnimationTriggers)
        m_AnimationTriggers = AnimationTriggers::New();
    return m_AnimationTriggers;
}

void Selectable::set_animationTriggers(AnimationTriggers* value)
{
    // Null is ignored and the old triggers stay. The comparison is by reference, so a different
    // object holding the same four names still counts as a change.
    if (value != m_AnimationTriggers && value)
    {
        m_AnimationTriggers = value;
        OnSetProperty();
    }
}

void Selectable::set_targetGraphic(Graphic* value)
{
    // A null graphic is ignored here, so this setter can replace the target but not clear it.
    if (!Same(m_TargetGraphic, value) && value)
    {
        m_TargetGraphic = value;
        OnSetProperty();
    }
}

// Order matters: the new value is stored first, then selection or state is brought into line with
// it, and OnSetProperty comes last so that it sees the final state.
void Selectable::set_interactable(bool value)
{
    if (!SetPropertyUtility::SetStruct(m_Interactable, value))
        return;
    EventSystem* current = EventSystem::get_current();
    // A control that is switched off gives up the selection if it holds it, so that navigation and
    // submit input are no longer directed at it.
    if (!m_Interactable && Alive(current) && Same(current->get_currentSelectedGameObject(), get_gameObject()))
        current->SetSelectedGameObjectDefault(nullptr);
    // While the control was not interactable, EvaluateAndTransitionToSelectionState returned early
    // and the stored state could fall behind the flags. Recomputing it here catches up with, say,
    // a pointer that entered in the meantime. There is no event to pass, hence null.
    if (m_Interactable)
        UpdateSelectionState(nullptr);
    OnSetProperty();
}

// Checks the runtime class before the static_cast and returns null for any other kind of graphic.
// DoSpriteSwap relies on that null to do nothing for a target that can't show sprites.
Image* Selectable::get_image()
{
    Graphic* target = m_TargetGraphic;
    if (target && corvid_class_has_parent(const_cast<corvid::Class*>(target->klass),
                                          const_cast<corvid::Class*>(corvid::ClassOf<Image>::Get())))
        return static_cast<Image*>(target);
    return nullptr;
}

void Selectable::set_image(Image* value)
{
    m_TargetGraphic = value;
}

// Looks the component up on each call and keeps no copy, so an animator added or removed later is
// picked up.
Animator* Selectable::get_animator()
{
    return GetComponentOfType<Animator>();
}

void Selectable::Awake()
{
    // A target that is already assigned wins; the graphic on the same object is only a fallback.
    if (!m_TargetGraphic)
        m_TargetGraphic = GetComponentOfType<Graphic>();
}

// The control joins the shared list before its state is shown. The state starts from
// m_HasSelection alone, because InstantClearState reset the pointer flags when the control was
// last disabled.
void Selectable::OnEnable()
{
    UIBehaviour::OnEnable();
    get_allSelectables()->Add(this);
    // OnSelect sets m_HasSelection even when the control is inactive, so a control selected before
    // it was enabled starts out highlighted.
    m_CurrentSelectionState = m_HasSelection ? SelectionState::Highlighted : SelectionState::Normal;
    // Instant, so a control that appears doesn't fade in from the look it had before.
    InternalEvaluateAndTransitionToSelectionState(true);
}

// Reverses OnEnable: the control leaves the list first, so navigation can't pick it any more, then
// drops its flags and look, and the base class comes last.
void Selectable::OnDisable()
{
    get_allSelectables()->Remove(this);
    InstantClearState();
    UIBehaviour::OnDisable();
}

// Works out whether the canvas groups on this object and its ancestors allow interaction, walking
// from the control towards the root. A group that is not interactable settles the answer as no and
// ends the walk. A group that ignores its parents ends it too, keeping the answer so far. For
// example, an interactable group with ignoreParentGroups set, inside a panel whose group is not
// interactable, leaves allow at true because the panel is never reached.
void Selectable::OnCanvasGroupChanged()
{
    if (!m_CanvasGroupScratch)
        m_CanvasGroupScratch = corvid::List<CanvasGroup*>::New();
    bool allow = true;
    for (Transform* t = get_transform(); Alive(t); t = t->get_parent())
    {
        corvid::List<Component*>* components = ListPool<Component*>::Get();
        // Fetches all components and picks the groups by exact class, so the pooled list can be
        // returned before any group is queried. Each list taken from the pool must be released
        // once, as happens below.
        t->GetComponents(TypeOf<Component>(), components);
        m_CanvasGroupScratch->Clear();
        for (int32_t i = 0; i < components->Count(); ++i)
            if ((*components)[i] && (*components)[i]->klass == corvid::ClassOf<CanvasGroup>::Get())
                m_CanvasGroupScratch->Add(static_cast<CanvasGroup*>((*components)[i]));
        ListPool<Component*>::Release(components);
        bool shouldBreak = false;
        // The inner loop doesn't stop early: every group on this object is looked at before the
        // walk ends, so their order on the object makes no difference.
        for (int32_t i = 0; i < m_CanvasGroupScratch->Count(); ++i)
        {
            CanvasGroup* group = (*m_CanvasGroupScratch)[i];
            if (!group->get_interactable())
            {
                allow = false;
                shouldBreak = true;
            }
            if (group->get_ignoreParentGroups())
                shouldBreak = true;
        }
        // Emptied so that the scratch list, which lives as long as the control, doesn't hold on to
        // groups between calls.
        m_CanvasGroupScratch->Clear();
        if (shouldBreak)
            break;
    }
    // Canvas group changes often leave the answer as it was; OnSetProperty runs only when it
    // flips.
    if (allow != m_ParentGroupsInteractable)
    {
        m_ParentGroupsInteractable = allow;
        OnSetProperty();
    }
}

// Tells whether the control should look highlighted: it holds the selection, or the pointer
// concerns it. It is false while pressed, so the pressed look takes precedence. Without pointer
// event data, the pointer being inside is enough.
bool Selectable::IsHighlighted(EventSystems::BaseEventData* eventData)
{
    if (!IsActive() || IsPressed())
        return false;
    bool selected = m_HasSelection;
    if (eventData &&
        corvid_class_has_parent(const_cast<corvid::Class*>(eventData->klass),
                                const_cast<corvid::Class*>(corvid::ClassOf<EventSystems::PointerEventData>::Get())))
    {
        GameObject* press = static_cast<EventSystems::PointerEventData*>(eventData)->get_pointerPress();
        GameObject* self = get_gameObject();
        // Three pointer cases count: pressed here and dragged outside, inside with this object as
        // the press target but the button up, and inside with nothing pressed. A pointer that was
        // pressed on another object and then dragged over this one matches none of them, so the
        // control isn't highlighted.
        selected |= (m_IsPointerDown && !m_IsPointerInside && Same(press, self)) ||
                    (!m_IsPointerDown && m_IsPointerInside && Same(press, self)) ||
                    (!m_IsPointerDown && m_IsPointerInside && !Alive(press));
    }
    else
        selected |= m_IsPointerInside;
    return selected;
}

void Selectable::UpdateSelectionState(EventSystems::BaseEventData* eventData)
{
    // The order is the priority: pressed beats highlighted, which beats normal. Disabled is never
    // chosen here; InternalEvaluateAndTransitionToSelectionState lays it over the stored state.
    if (IsPressed())
        m_CurrentSelectionState = SelectionState::Pressed;
    else if (IsHighlighted(eventData))
        m_CurrentSelectionState = SelectionState::Highlighted;
    else
        m_CurrentSelectionState = SelectionState::Normal;
}

// The handlers set their flag before calling this. When the control is inactive or not
// interactable the flag is kept but neither state nor look changes, and a later evaluation picks
// it up.
void Selectable::EvaluateAndTransitionToSelectionState(EventSystems::BaseEventData* eventData)
{
    if (!IsActive() || !IsInteractable())
        return;
    UpdateSelectionState(eventData);
    InternalEvaluateAndTransitionToSelectionState(false);
}

void Selectable::InternalEvaluateAndTransitionToSelectionState(bool instant)
{
    // Works on a copy, so Disabled is shown without overwriting m_CurrentSelectionState. When the
    // control becomes interactable again, the state beneath is still there to return to.
    SelectionState state = m_CurrentSelectionState;
    if (IsActive() && !IsInteractable())
        state = SelectionState::Disabled;
    DoStateTransition(state, instant);
}

// Picks the colour, sprite and trigger for the state, then applies the one that m_Transition asks
// for. It doesn't store the state, which lets Button show a brief press without altering
// m_CurrentSelectionState.
void Selectable::DoStateTransition(SelectionState state, bool instant)
{
    Color tintColor = Color::get_black();
    Sprite* transitionSprite = nullptr;
    corvid::String* triggerName = corvid::NewString("");
    AnimationTriggers* triggers = get_animationTriggers();
    switch (state)
    {
    // No sprite is set for this state, so the null left in transitionSprite removes the override
    // and the image's own sprite shows again.
    case SelectionState::Normal:
        tintColor = m_Colors.m_NormalColor;
        triggerName = triggers->m_NormalTrigger;
        break;
    case SelectionState::Highlighted:
        tintColor = m_Colors.m_HighlightedColor;
        transitionSprite = m_SpriteState.m_HighlightedSprite;
        triggerName = triggers->m_HighlightedTrigger;
        break;
    case SelectionState::Pressed:
        tintColor = m_Colors.m_PressedColor;
        transitionSprite = m_SpriteState.m_PressedSprite;
        triggerName = triggers->m_PressedTrigger;
        break;
    case SelectionState::Disabled:
        tintColor = m_Colors.m_DisabledColor;
        transitionSprite = m_SpriteState.m_DisabledSprite;
        triggerName = triggers->m_DisabledTrigger;
        break;
    }
    // An object that is inactive in the hierarchy gets no visual change; OnEnable shows the right
    // state when it comes back.
    if (!get_gameObject()->get_activeInHierarchy())
        return;
    switch (m_Transition)
    {
    case Transition::Tint:
        // The multiplier scales the tint, so a colour component of 0.5 with a multiplier of 2
        // gives 1.0. It applies to the tints of all four states.
        StartColorTween(tintColor * m_Colors.m_ColorMultiplier, instant);
        break;
    case Transition::SpriteSwap:
        DoSpriteSwap(transitionSprite);
        break;
    case Transition::AnimatorTrigger:
        TriggerAnimation(triggerName);
        break;
    case Transition::None:
        break;
    }
}

void Selectable::StartColorTween(Color targetColor, bool instant)
{
    if (!Alive(m_TargetGraphic))
        return;
    // An instant change is a fade of zero length, so both cases take the same path through the
    // graphic.
    m_TargetGraphic->CrossFadeColor(targetColor, instant ? 0.0f : m_Colors.m_FadeDuration, true, true);
}

void Selectable::DoSpriteSwap(Sprite* newSprite)
{
    Image* target = get_image();
    if (!target)
        return;
    // Null is a valid argument here: it is how the normal state and InstantClearState take the
    // override away.
    target->set_overrideSprite(newSprite);
}

// Fires one trigger on the animator. It does nothing without a live, enabled animator that has
// playables bound, or when the name is null or empty, so clearing a trigger name turns off the
// animation for that state.
void Selectable::TriggerAnimation(corvid::String* triggerName)
{
    if (m_Transition != Transition::AnimatorTrigger)
        return;
    Animator* animator = get_animator();
    if (!Alive(animator) || !animator->get_isActiveAndEnabled() || !animator->get_hasBoundPlayables() || !triggerName ||
        triggerName->length == 0)
        return;
    // An animator trigger stays set until a transition consumes it. Clearing all four first keeps
    // one left over from an earlier state from firing after the new one, for instance when the
    // pointer enters and leaves quickly.
    animator->ResetTrigger(m_AnimationTriggers->m_NormalTrigger);
    animator->ResetTrigger(m_AnimationTriggers->m_PressedTrigger);
    animator->ResetTrigger(m_AnimationTriggers->m_HighlightedTrigger);
    animator->ResetTrigger(m_AnimationTriggers->m_DisabledTrigger);
    animator->SetTrigger(triggerName);
}

// Drops the pointer and selection flags and puts the visuals back to neutral without a fade. It
// leaves m_CurrentSelectionState alone; OnEnable sets that again from m_HasSelection.
void Selectable::InstantClearState()
{
    corvid::String* normalTrigger = get_animationTriggers()->m_NormalTrigger;
    m_IsPointerInside = false;
    m_IsPointerDown = false;
    m_HasSelection = false;
    switch (m_Transition)
    {
    case Transition::Tint:
        // Uses white, not the block's normal colour, so a disabled component leaves no tint from
        // its colour block on the graphic.
        StartColorTween(Color::get_white(), true);
        break;
    case Transition::SpriteSwap:
        DoSpriteSwap(nullptr);
        break;
    case Transition::AnimatorTrigger:
        TriggerAnimation(normalTrigger);
        break;
    case Transition::None:
        break;
    }
}

// Returns the local point where a direction from the rectangle's centre meets its border, or the
// origin without a rectangle. For a 100 by 40 rectangle centred on the origin and direction (0.6,
// 0.8), dividing by 0.8 gives (0.75, 1), and half of that times the size gives (37.5, 20), on the
// top edge.
Vector3 Selectable::GetPointOnRectEdge(RectTransform* rect, Vector2 dir)
{
    if (!rect)
        return Vector3();
    // Scaling the larger component to 1 or -1 puts the point on the border. A zero direction is
    // left alone, which avoids dividing by zero and yields the centre.
    if (Vector2::op_Inequality(dir, Vector2()))
        dir = dir / std::max(std::fabs(dir.x), std::fabs(dir.y));
    const Rect r = rect->get_rect();
    const Vector2 center(r.x + r.width * 0.5f, r.y + r.height * 0.5f);
    const Vector2 edge = center + Vector2::Scale(Vector2(r.width, r.height), dir * 0.5f);
    return Vector3(edge.x, edge.y, 0.0f);
}

// Finds the best neighbour in a world direction. The search starts at this control's edge, not its
// centre, and scores the centre of each candidate by direction and distance together. Returns null
// when nothing lies that way.
Selectable* Selectable::FindSelectable(Vector3 dir)
{
    dir = dir.get_normalized();
    Transform* self = get_transform();
    // The direction arrives in world space but the rectangle is in local space, so it is rotated
    // back for the edge lookup; TransformPoint then brings the edge point into world space.
    const Vector3 localDir = Quaternion::Inverse(self->get_rotation()) * dir;
    RectTransform* selfRect =
        self->klass == corvid::ClassOf<RectTransform>::Get() ? static_cast<RectTransform*>(self) : nullptr;
    const Vector3 pos = self->TransformPoint(GetPointOnRectEdge(selfRect, Vector2(localDir.x, localDir.y)));
    Selectable* best = nullptr;
    float bestScore = -std::numeric_limits<float>::infinity();
    corvid::List<Selectable*>* all = get_allSelectables();
    for (int32_t i = 0; i < all->Count(); ++i)
    {
        Selectable* sel = (*all)[i];
        // Mode None takes a control out of navigation as a target as well as a source. A control
        // in Assigned mode can still be found here by others.
        if (sel == this || !Alive(sel) || !sel->IsInteractable() || sel->m_Navigation.m_Mode == Navigation::Mode::None)
            continue;
        Transform* t = sel->get_transform();
        Vector3 center;
        // A control without a RectTransform has no rectangle, so its own origin stands in for the
        // centre.
        if (t->klass == corvid::ClassOf<RectTransform>::Get())
        {
            const Rect r = static_cast<RectTransform*>(t)->get_rect();
            center = Vector3(r.x + r.width * 0.5f, r.y + r.height * 0.5f, 0.0f);
        }
        const Vector3 v = t->TransformPoint(center) - pos;
        const float d = Vector3::Dot(dir, v);
        // Skips candidates behind or exactly beside the start point. This also drops one that sits
        // right on it, where the division below would be zero by zero.
        if (d <= 0.0f)
            continue;
        // With dir at unit length this equals the cosine of the angle divided by the distance, so
        // near and well aligned controls win. A centre 100 units straight ahead scores 100 / 10000
        // = 0.01; one at 50 ahead and 50 sideways scores 50 / 5000 = 0.01 as well, being nearer
        // but off the line.
        const float score = d / Vector3::Dot(v, v);
        // The strict comparison means that on a tie the control earlier in the list is kept.
        if (score > bestScore)
        {
            bestScore = score;
            best = sel;
        }
    }
    return best;
}

namespace
{
// A bit test, so a mode holding both direction bits answers yes to either one. Assigned is ruled
// out whatever its bits are, because its targets come from the stored fields.
bool Has(Navigation::Mode mode, Navigation::Mode flag)
{
    return (int32_t(mode) & int32_t(flag)) != 0 && mode != Navigation::Mode::Assigned;
}
} // namespace

// In Assigned mode the stored target is returned as it is, possibly null or inactive; Navigate
// does the checking. Otherwise the control is searched for, if the mode allows this axis.
// Subclasses such as Scrollbar override the four finders to change where a move leads.
Selectable* Selectable::FindSelectableOnLeft()
{
    if (m_Navigation.m_Mode == Navigation::Mode::Assigned)
        return m_Navigation.m_SelectOnLeft;
    // The direction turns with the control, so left means its own left. For a control rotated 90
    // degrees counterclockwise, (-1, 0, 0) becomes (0, -1, 0) and the search goes down on screen.
    if (Has(m_Navigation.m_Mode, Navigation::Mode::LeftRight))
        return FindSelectable(get_transform()->get_rotation() * Vector3(-1.0f, 0.0f, 0.0f));
    return nullptr;
}

Selectable* Selectable::FindSelectableOnRight()
{
    if (m_Navigation.m_Mode == Navigation::Mode::Assigned)
        return m_Navigation.m_SelectOnRight;
    if (Has(m_Navigation.m_Mode, Navigation::Mode::LeftRight))
        return FindSelectable(get_transform()->get_rotation() * Vector3(1.0f, 0.0f, 0.0f));
    return nullptr;
}

Selectable* Selectable::FindSelectableOnUp()
{
    if (m_Navigation.m_Mode == Navigation::Mode::Assigned)
        return m_Navigation.m_SelectOnUp;
    // Same search as for left and right, but allowed by the UpDown bit, so a mode of LeftRight
    // returns null here and the selection stays put on a vertical move.
    if (Has(m_Navigation.m_Mode, Navigation::Mode::UpDown))
        return FindSelectable(get_transform()->get_rotation() * Vector3(0.0f, 1.0f, 0.0f));
    return nullptr;
}

Selectable* Selectable::FindSelectableOnDown()
{
    if (m_Navigation.m_Mode == Navigation::Mode::Assigned)
        return m_Navigation.m_SelectOnDown;
    if (Has(m_Navigation.m_Mode, Navigation::Mode::UpDown))
        return FindSelectable(get_transform()->get_rotation() * Vector3(0.0f, -1.0f, 0.0f));
    return nullptr;
}

// Moves the selection through the event data. With no live, active target nothing happens, so the
// selection stays where it is at the end of a row.
void Selectable::Navigate(EventSystems::AxisEventData* eventData, Selectable* sel)
{
    if (Alive(sel) && sel->IsActive())
        eventData->set_selectedObject(sel->get_gameObject());
}

// Calls the finders through virtual dispatch, so a subclass that overrides one of them changes
// navigation without overriding this method.
void Selectable::OnMove(EventSystems::AxisEventData* eventData)
{
    switch (eventData->get_moveDir())
    {
    case EventSystems::MoveDirection::Left:
        Navigate(eventData, FindSelectableOnLeft());
        break;
    case EventSystems::MoveDirection::Up:
        Navigate(eventData, FindSelectableOnUp());
        break;
    case EventSystems::MoveDirection::Right:
        Navigate(eventData, FindSelectableOnRight());
        break;
    case EventSystems::MoveDirection::Down:
        Navigate(eventData, FindSelectableOnDown());
        break;
    case EventSystems::MoveDirection::None:
        break;
    }
}

// Other buttons are ignored here and in OnPointerUp alike, so releasing the right button can't end
// a press made with the left.
void Selectable::OnPointerDown(EventSystems::PointerEventData* eventData)
{
    if (eventData->get_button() != EventSystems::PointerEventData::InputButton::Left)
        return;
    EventSystem* current = EventSystem::get_current();
    // Pressing a control also selects it, unless its navigation mode is None: such a control
    // reacts to the press but leaves the selection where it was.
    if (IsInteractable() && m_Navigation.m_Mode != Navigation::Mode::None && Alive(current))
        current->SetSelectedGameObject(get_gameObject(), eventData);
    // Set even when the control isn't interactable, so the flag follows the real button; the
    // evaluation below decides whether anything is shown.
    m_IsPointerDown = true;
    EvaluateAndTransitionToSelectionState(eventData);
}

void Selectable::OnPointerUp(EventSystems::PointerEventData* eventData)
{
    if (eventData->get_button() != EventSystems::PointerEventData::InputButton::Left)
        return;
    m_IsPointerDown = false;
    EvaluateAndTransitionToSelectionState(eventData);
}

void Selectable::OnPointerEnter(EventSystems::PointerEventData* eventData)
{
    // The flag has to change before the evaluation, which reads it through IsHighlighted. The
    // exit, select and deselect handlers follow the same order.
    m_IsPointerInside = true;
    EvaluateAndTransitionToSelectionState(eventData);
}

void Selectable::OnPointerExit(EventSystems::PointerEventData* eventData)
{
    m_IsPointerInside = false;
    EvaluateAndTransitionToSelectionState(eventData);
}

void Selectable::OnSelect(EventSystems::BaseEventData* eventData)
{
    // Selection keeps a control highlighted with the pointer elsewhere, until OnDeselect clears
    // the flag.
    m_HasSelection = true;
    EvaluateAndTransitionToSelectionState(eventData);
}

void Selectable::OnDeselect(EventSystems::BaseEventData* eventData)
{
    m_HasSelection = false;
    EvaluateAndTransitionToSelectionState(eventData);
}

// Does nothing while the event system is in the middle of changing the selection, so a call made
// from a select or deselect handler is dropped, not nested or queued.
void Selectable::Select()
{
    EventSystem* current = EventSystem::get_current();
    if (!Alive(current) || current->get_alreadySelecting())
        return;
    current->SetSelectedGameObjectDefault(get_gameObject());
}

// Button.
void Button::Construct()
{
    // The base part comes first to set up triggers and scratch list; calling the getter then
    // creates the click event up front.
    Selectable::Construct();
    get_onClick();
}

// Creates the event on first use, so a button made without its constructor still has one, and
// Press can invoke the result without a null check.
Button::ButtonClickedEvent* Button::get_onClick()
{
    if (!m_OnClick)
    {
        auto* event = static_cast<ButtonClickedEvent*>(
            corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<ButtonClickedEvent>::Get())));
        if (!event)
            corvid::RaiseException("System", "OutOfMemoryException", "%s", "ButtonClickedEvent");
        event->Construct();
        m_OnClick = event;
    }
    return m_OnClick;
}

// The shared end of pointer clicks and submits. The check sits here because neither caller makes
// it before calling.
void Button::Press()
{
    if (!IsActive() || !IsInteractable())
        return;
    UISystemProfilerApi::AddMarker(corvid::NewString("Button.onClick"), this);
    get_onClick()->Invoke();
}

void Button::OnPointerClick(EventSystems::PointerEventData* eventData)
{
    if (eventData->get_button() != EventSystems::PointerEventData::InputButton::Left)
        return;
    Press();
}

// A submit has no pointer press to show, so after raising the click it plays the pressed look and
// starts a coroutine that takes it back.
void Button::OnSubmit(EventSystems::BaseEventData* eventData)
{
    (void)eventData;
    Press();
    // Checked again because a click listener may just have disabled the button or made it
    // non-interactable; the pressed look and the coroutine would then be wrong.
    if (!IsActive() || !IsInteractable())
        return;
    // Changes the look only. m_CurrentSelectionState keeps the real state, which OnFinishSubmit
    // goes back to.
    DoStateTransition(SelectionState::Pressed, false);
    StartCoroutine(OnFinishSubmit());
}

// Waits for the pressed fade to finish, then fades to the stored state. The fade time is read once
// at the start, so changing the colours during the wait doesn't alter its length.
corvid::IEnumerator* Button::OnFinishSubmit()
{
    const float fadeTime = m_Colors.m_FadeDuration;
    float elapsedTime = 0.0f;
    // Counts unscaled time, so the button recovers even when the game is paused with a time scale
    // of zero. With a fade of 0.1 and frames of 0.04 seconds, the total goes 0.04, 0.08, 0.12 and
    // the loop yields three times. A fade of zero doesn't yield at all.
    while (elapsedTime < fadeTime)
    {
        elapsedTime += Time::get_unscaledDeltaTime();
        co_yield nullptr;
    }
    // The state is read now, not when the wait began, so a pointer or selection change made in
    // between is respected.
    DoStateTransition(m_CurrentSelectionState, false);
}

// Registers the types in dependency order: enums and value types before Selectable, Selectable
// before Button, and Button before its nested event. The chained ok stops at the first failure, so
// later types are not registered on top of a missing one, and the caller gets false.
bool RegisterSelectables(corvid::Image* image)
{
    using namespace corvid;
    const char* ns = "OrreryEngine.UI";
    const Class* serialized = ClassOf<SerializeField>::Get();
    const Class* formerly = ClassOf<FormerlySerializedAsAttribute>::Get();
    bool ok = CORVID_CLASS(image, Navigation::Mode, ns, "Mode")
                  .EnumValue("None", Navigation::Mode::None)
                  .EnumValue("LeftRight", Navigation::Mode::LeftRight)
                  .EnumValue("UpDown", Navigation::Mode::UpDown)
                  .EnumValue("AllDirections", Navigation::Mode::AllDirections)
                  .EnumValue("Assigned", Navigation::Mode::Assigned)
                  .Register() != nullptr;
    // The string names identify the fields to the runtime, and the formerly attributes list other
    // names under which stored data is accepted. Renaming a field without adding its present name
    // there would lose saved values.
    ok = ok && CORVID_CLASS(image, Navigation, ns, "Navigation")
                       .Field("m_Mode", &Navigation::m_Mode, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .FieldAttribute(formerly, 0, nullptr, "mode")
                       .Field("m_SelectOnUp", &Navigation::m_SelectOnUp, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .FieldAttribute(formerly, 0, nullptr, "selectOnUp")
                       .Field("m_SelectOnDown", &Navigation::m_SelectOnDown, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .FieldAttribute(formerly, 0, nullptr, "selectOnDown")
                       .Field("m_SelectOnLeft", &Navigation::m_SelectOnLeft, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .FieldAttribute(formerly, 0, nullptr, "selectOnLeft")
                       .Field("m_SelectOnRight", &Navigation::m_SelectOnRight, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .FieldAttribute(formerly, 0, nullptr, "selectOnRight")
                       .Method<&Navigation::get_defaultNavigation>("get_defaultNavigation")
                       .Register() != nullptr;
    // The highlighted colour also accepts data stored as m_SelectedColor, since selected and
    // highlighted share one look here. SpriteState and AnimationTriggers do the same for their
    // highlighted entries.
    ok = ok && CORVID_CLASS(image, ColorBlock, ns, "ColorBlock")
                       .Field("m_NormalColor", &ColorBlock::m_NormalColor, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .FieldAttribute(formerly, 0, nullptr, "normalColor")
                       .Field("m_HighlightedColor", &ColorBlock::m_HighlightedColor, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .FieldAttribute(formerly, 0, nullptr, "highlightedColor")
                       .FieldAttribute(formerly, 0, nullptr, "m_SelectedColor")
                       .Field("m_PressedColor", &ColorBlock::m_PressedColor, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .FieldAttribute(formerly, 0, nullptr, "pressedColor")
                       .Field("m_DisabledColor", &ColorBlock::m_DisabledColor, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .FieldAttribute(formerly, 0, nullptr, "disabledColor")
                       .Field("m_ColorMultiplier", &ColorBlock::m_ColorMultiplier, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .Field("m_FadeDuration", &ColorBlock::m_FadeDuration, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .FieldAttribute(formerly, 0, nullptr, "fadeDuration")
                       .Method<&ColorBlock::get_defaultColorBlock>("get_defaultColorBlock")
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, SpriteState, ns, "SpriteState")
                       .Field("m_HighlightedSprite", &SpriteState::m_HighlightedSprite, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .FieldAttribute(formerly, 0, nullptr, "highlightedSprite")
                       .FieldAttribute(formerly, 0, nullptr, "m_SelectedSprite")
                       .Field("m_PressedSprite", &SpriteState::m_PressedSprite, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .FieldAttribute(formerly, 0, nullptr, "pressedSprite")
                       .Field("m_DisabledSprite", &SpriteState::m_DisabledSprite, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .FieldAttribute(formerly, 0, nullptr, "disabledSprite")
                       .Register() != nullptr;
    // Unlike the value types above, this one registers a constructor, so instances the runtime
    // creates get the default names too.
    ok = ok && CORVID_CLASS(image, AnimationTriggers, ns, "AnimationTriggers")
                       .Field("m_NormalTrigger", &AnimationTriggers::m_NormalTrigger, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .FieldAttribute(formerly, 0, nullptr, "normalTrigger")
                       .Field("m_HighlightedTrigger", &AnimationTriggers::m_HighlightedTrigger, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .FieldAttribute(formerly, 0, nullptr, "highlightedTrigger")
                       .FieldAttribute(formerly, 0, nullptr, "m_SelectedTrigger")
                       .Field("m_PressedTrigger", &AnimationTriggers::m_PressedTrigger, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .FieldAttribute(formerly, 0, nullptr, "pressedTrigger")
                       .Field("m_DisabledTrigger", &AnimationTriggers::m_DisabledTrigger, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .FieldAttribute(formerly, 0, nullptr, "disabledTrigger")
                       .Constructor<&AnimationTriggers::Construct>()
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, Selectable::SelectionState, ns, "SelectionState")
                       .EnumValue("Normal", Selectable::SelectionState::Normal)
                       .EnumValue("Highlighted", Selectable::SelectionState::Highlighted)
                       .EnumValue("Pressed", Selectable::SelectionState::Pressed)
                       .EnumValue("Disabled", Selectable::SelectionState::Disabled)
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, Selectable::Transition, ns, "Transition")
                       .EnumValue("None", Selectable::Transition::None)
                       .EnumValue("Tint", Selectable::Transition::Tint)
                       .EnumValue("SpriteSwap", Selectable::Transition::SpriteSwap)
                       .EnumValue("AnimatorTrigger", Selectable::Transition::AnimatorTrigger)
                       .Register() != nullptr;
    using S = Selectable;
    using namespace EventSystems;
    // Settings carry the serialized attribute; the interaction flags, current state and scratch
    // list are registered without it, as they are rebuilt at run time. Methods that subclasses
    // override must be marked virtual here as well as in C++.
    ok = ok && CORVID_CLASS(image, Selectable, ns, "Selectable")
                       .Parent<UIBehaviour>()
                       .Attribute(ClassOf<DisallowMultipleComponent>::Get())
                       .Implements(ClassOf<IMoveHandler>::Get())
                       .Implements(ClassOf<IPointerDownHandler>::Get())
                       .Implements(ClassOf<IPointerUpHandler>::Get())
                       .Implements(ClassOf<IPointerEnterHandler>::Get())
                       .Implements(ClassOf<IPointerExitHandler>::Get())
                       .Implements(ClassOf<ISelectHandler>::Get())
                       .Implements(ClassOf<IDeselectHandler>::Get())
                       .StaticField("s_AllSelectables", &S::s_AllSelectables, kFieldPrivate)
                       .Field("m_Navigation", &S::m_Navigation, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .FieldAttribute(formerly, 0, nullptr, "navigation")
                       .Field("m_Transition", &S::m_Transition, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .FieldAttribute(formerly, 0, nullptr, "transition")
                       .Field("m_Colors", &S::m_Colors, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .FieldAttribute(formerly, 0, nullptr, "colors")
                       .Field("m_SpriteState", &S::m_SpriteState, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .FieldAttribute(formerly, 0, nullptr, "spriteState")
                       .Field("m_AnimationTriggers", &S::m_AnimationTriggers, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .FieldAttribute(formerly, 0, nullptr, "animationTriggers")
                       .Field("m_Interactable", &S::m_Interactable, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .Field("m_TargetGraphic", &S::m_TargetGraphic, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .FieldAttribute(formerly, 0, nullptr, "highlightGraphic")
                       .FieldAttribute(formerly, 0, nullptr, "m_HighlightGraphic")
                       .Field("m_ParentGroupsInteractable", &S::m_ParentGroupsInteractable, kFieldPrivate)
                       .Field("m_CurrentSelectionState", &S::m_CurrentSelectionState, kFieldPrivate)
                       .Field("m_IsPointerInside", &S::m_IsPointerInside, kFieldPrivate)
                       .Field("m_IsPointerDown", &S::m_IsPointerDown, kFieldPrivate)
                       .Field("m_HasSelection", &S::m_HasSelection, kFieldPrivate)
                       .Field("m_CanvasGroupScratch", &S::m_CanvasGroupScratch, kFieldPrivate)
                       .Constructor<&S::Construct>()
                       .Method<&S::get_allSelectables>("get_allSelectables")
                       .Method<&S::get_navigation>("get_navigation")
                       .Method<&S::set_navigation>("set_navigation")
                       .Method<&S::get_transition>("get_transition")
                       .Method<&S::set_transition>("set_transition")
                       .Method<&S::get_colors>("get_colors")
                       .Method<&S::set_colors>("set_colors")
                       .Method<&S::get_spriteState>("get_spriteState")
                       .Method<&S::set_spriteState>("set_spriteState")
                       .Method<&S::get_animationTriggers>("get_animationTriggers")
                       .Method<&S::set_animationTriggers>("set_animationTriggers")
                       .Method<&S::get_targetGraphic>("get_targetGraphic")
                       .Method<&S::set_targetGraphic>("set_targetGraphic")
                       .Method<&S::get_interactable>("get_interactable")
                       .Method<&S::set_interactable>("set_interactable")
                       .Method<&S::get_image>("get_image")
                       .Method<&S::set_image>("set_image")
                       .Method<&S::get_currentSelectionState>("get_currentSelectionState")
                       .Method<&S::IsInteractable>("IsInteractable", kMethodVirtual)
                       .Method<&S::InstantClearState>("InstantClearState", kMethodVirtual)
                       .Method<&S::DoStateTransition>("DoStateTransition", kMethodVirtual)
                       .Method<&S::FindSelectableOnLeft>("FindSelectableOnLeft", kMethodVirtual)
                       .Method<&S::FindSelectableOnRight>("FindSelectableOnRight", kMethodVirtual)
                       .Method<&S::FindSelectableOnUp>("FindSelectableOnUp", kMethodVirtual)
                       .Method<&S::FindSelectableOnDown>("FindSelectableOnDown", kMethodVirtual)
                       .Method<&S::OnMove>("OnMove", kMethodVirtual)
                       .Method<&S::OnPointerDown>("OnPointerDown", kMethodVirtual)
                       .Method<&S::OnPointerUp>("OnPointerUp", kMethodVirtual)
                       .Method<&S::OnPointerEnter>("OnPointerEnter", kMethodVirtual)
                       .Method<&S::OnPointerExit>("OnPointerExit", kMethodVirtual)
                       .Method<&S::OnSelect>("OnSelect", kMethodVirtual)
                       .Method<&S::OnDeselect>("OnDeselect", kMethodVirtual)
                       .Method<&S::Select>("Select", kMethodVirtual)
                       .Method<&S::IsPressed>("IsPressed")
                       .Method<&S::IsHighlighted>("IsHighlighted")
                       .Method<&S::UpdateSelectionState>("UpdateSelectionState")
                       .Method<&S::FindSelectable>("FindSelectable")
                       .Register() != nullptr;
    // Publishing needs the registered classes, so it is skipped after a failure. Each interface
    // published here is also named in an Implements call above; keep the two lists in step when
    // adding a handler.
    if (ok)
    {
        PublishEventHandler<IMoveHandler, Selectable>();
        PublishEventHandler<IPointerDownHandler, Selectable>();
        PublishEventHandler<IPointerUpHandler, Selectable>();
        PublishEventHandler<IPointerEnterHandler, Selectable>();
        PublishEventHandler<IPointerExitHandler, Selectable>();
        PublishEventHandler<ISelectHandler, Selectable>();
        PublishEventHandler<IDeselectHandler, Selectable>();
    }
    ok = ok && CORVID_CLASS(image, Button, ns, "Button")
                       .Parent<Selectable>()
                       .Implements(ClassOf<IPointerClickHandler>::Get())
                       .Implements(ClassOf<ISubmitHandler>::Get())
                       .Field("m_OnClick", &Button::m_OnClick, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .FieldAttribute(formerly, 0, nullptr, "onClick")
                       .Constructor<&Button::Construct>()
                       .Method<&Button::get_onClick>("get_onClick")
                       .Method<&Button::set_onClick>("set_onClick")
                       .Method<&Button::OnPointerClick>("OnPointerClick", kMethodVirtual)
                       .Method<&Button::OnSubmit>("OnSubmit", kMethodVirtual)
                       .Method<&Button::OnFinishSubmit>("OnFinishSubmit")
                       .Register() != nullptr;
    // Comes after Button because NestedIn needs the outer class to exist already.
    ok = ok && CORVID_CLASS(image, Button::ButtonClickedEvent, "", "ButtonClickedEvent")
                       .Parent<Events::OrreryEvent>()
                       .Flags(corvid::kTypeAttrSerializable)
                       .NestedIn(ClassOf<Button>::Get())
                       .Register() != nullptr;
    // Only the two interfaces Button adds itself are published for it; the pointer, selection and
    // move handlers were published for Selectable.
    if (ok)
    {
        PublishEventHandler<IPointerClickHandler, Button>();
        PublishEventHandler<ISubmitHandler, Button>();
    }
    return ok;
}
} // namespace OrreryEngine::UI
