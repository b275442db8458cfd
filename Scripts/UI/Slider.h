/*
 * Declares a control whose property setter and SetValue both pass through the virtual Set, with
 * its callback flag on. Range, whole-number mode and direction are stored fields read back by
 * inline getters. The stored direction alone decides the axis and whether it runs reversed. The
 * canvas element callbacks are empty, so a rebuild pass changes nothing here.
 */
#pragma once
// A selectable for a number between a minimum and a maximum, shown by a fill
// (a stretched rectangle or a filled image) and a handle, both placed by
// driving their anchors inside their parents; pressed, dragged or moved by
// navigation along its axis, optionally limited to whole numbers.
//
//   slider->set_wholeNumbers(true);
//   slider->set_maxValue(10);
//   slider->set_value(3.5f);             // stores 4 and raises onValueChanged
//
// Main thread only.
#include "Scripts/UI/CanvasUpdateRegistry.h"
#include "Scripts/UI/Selectable.h"

namespace OrreryEngine::UI
{
class Image;

class Slider : public Selectable
{
public:
    // The numbers matter: m_Direction stores them and GetAxis splits them at 2, so reordering
    // would change both the meaning of stored sliders and the axis test.
    enum class Direction : int32_t
    {
        GrowsRight = 0,
        GrowsLeft = 1,
        GrowsUp = 2,
        GrowsDown = 3
    };
    enum class Axis : int32_t
    {
        AlongX = 0,
        AlongY = 1
    };
    class SliderEvent : public Events::FloatEvent
    {
    };

    RectTransform* m_FillRect = nullptr;
    RectTransform* m_HandleRect = nullptr;
    int32_t m_Direction = int32_t(Direction::GrowsRight); // stored as its 32-bit value
    float m_MinValue = 0.0f;
    float m_MaxValue = 1.0f;
    bool m_WholeNumbers = false;
    float m_Value = 0.0f;
    SliderEvent* m_OnValueChanged = nullptr;
    Image* fillImageRef = nullptr;
    Transform* fillTransformRef = nullptr;
    RectTransform* fillParentRect = nullptr;
    Transform* handleTransformRef = nullptr;
    RectTransform* handleParentRect = nullptr;
    Vector2 grabOffset;
    DrivenRectTransformTracker drivenTracker;

    void Construct();
    SliderEvent* OnValueChanged();

    RectTransform* get_fillRect() { return m_FillRect; }
    void set_fillRect(RectTransform* value);
    RectTransform* get_handleRect() { return m_HandleRect; }
    void set_handleRect(RectTransform* value);
    Direction get_direction() { return Direction(m_Direction); }
    void set_direction(Direction value);
    float get_minValue() { return m_MinValue; }
    void set_minValue(float value);
    float get_maxValue() { return m_MaxValue; }
    void set_maxValue(float value);
    bool get_wholeNumbers() { return m_WholeNumbers; }
    void set_wholeNumbers(bool value);
    virtual float get_value();
    virtual void set_value(float value) { Set(value, true); }
    // Not virtual itself, but it ends in the virtual Set, so a subclass that overrides Set sees
    // this path too, while one that overrides only set_value does not.
    void SetValue(float value) { Set(value, true); }
    float get_normalizedValue();
    void set_normalizedValue(float value);
    // A tenth of the range, so 0 to 1 steps by 0.1 and -5 to 5 steps by 1. In whole-number mode
    // the step is 1 whatever the range.
    float get_stepSize() { return m_WholeNumbers ? 1.0f : (m_MaxValue - m_MinValue) * 0.1f; }
    void SetDirection(Direction direction, bool includeRectLayouts);

    // ICanvasElement: nothing to rebuild.
    virtual void Rebuild(CanvasUpdate executing) { (void)executing; }
    virtual void LayoutComplete() {}
    virtual void GraphicUpdateComplete() {}
    virtual void Set(float input, bool sendCallback);

    void OnEnable() override;
    void OnDisable() override;
    void OnDidApplyAnimationProperties() override;
    void OnRectTransformDimensionsChange() override;
    void OnPointerDown(EventSystems::PointerEventData* eventData) override;
    virtual void OnDrag(EventSystems::PointerEventData* eventData);
    virtual void OnInitializePotentialDrag(EventSystems::PointerEventData* eventData);
    void OnMove(EventSystems::AxisEventData* eventData) override;
    Selectable* FindSelectableOnLeft() override;
    Selectable* FindSelectableOnRight() override;
    Selectable* FindSelectableOnUp() override;
    Selectable* FindSelectableOnDown() override;

    float ClampValue(float input);
    void UpdateCachedReferences();
    void UpdateVisuals();
    void UpdateDrag(EventSystems::PointerEventData* eventData, Camera* camera);
    bool MayDrag(EventSystems::PointerEventData* eventData);
    // Returns the values of Axis: 0 for GrowsRight (0) and GrowsLeft (1), 1 for GrowsUp (2) and
    // GrowsDown (3).
    int32_t GetAxis() { return m_Direction < 2 ? 0 : 1; }
    // True for the two directions in which the value grows towards smaller coordinates, left and
    // down; it is independent of the axis.
    bool IsReversed()
    {
        return m_Direction == int32_t(Direction::GrowsLeft) || m_Direction == int32_t(Direction::GrowsDown);
    }
};

bool RegisterSliders(corvid::Image* image);
} // namespace OrreryEngine::UI
