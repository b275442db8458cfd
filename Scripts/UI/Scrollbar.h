#pragma once
// A selectable with a handle sliding along a track: the value (0 to 1) is the
// handle's place, the size (0 to 1) its length as a share of the track, and a
// number of steps can snap the value. Dragged by the handle, paged by holding
// a press on the track (one page a frame), and moved by navigation along its
// axis. A scroll view sets its size and value and listens to its changes.
//
//   scrollbar->set_numberOfSteps(5);
//   scrollbar->set_value(0.375f);        // reads 0.5; raises onValueChanged
//
// Main thread only.
#include "Scripts/UI/CanvasUpdateRegistry.h"
#include "Scripts/UI/Selectable.h"

namespace OrreryEngine::UI
{
class Scrollbar : public Selectable
{
public:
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
    class ScrollEvent : public Events::FloatEvent
    {
    };

    RectTransform* m_HandleRect = nullptr;
    int32_t m_Direction = int32_t(Direction::GrowsRight); // stored as its 32-bit value
    float m_Value = 0.0f;
    float m_Size = 0.2f;
    int32_t m_NumberOfSteps = 0;
    ScrollEvent* m_OnValueChanged = nullptr;
    RectTransform* handleContainer = nullptr;
    Vector2 grabOffset;
    DrivenRectTransformTracker drivenTracker;
    Coroutine* repeatRoutine = nullptr;
    bool repeatWhilePressed = false;

    void Construct();
    ScrollEvent* OnValueChanged();

    RectTransform* get_handleRect() { return m_HandleRect; }
    void set_handleRect(RectTransform* value);
    Direction get_direction() { return Direction(m_Direction); }
    void set_direction(Direction value);
    float get_value();
    void set_value(float value) { Set(value, true); }
    float get_size() { return m_Size; }
    void set_size(float value);
    int32_t get_numberOfSteps() { return m_NumberOfSteps; }
    void set_numberOfSteps(int32_t value);
    float get_stepSize() { return m_NumberOfSteps > 1 ? 1.0f / float(m_NumberOfSteps - 1) : 0.1f; }
    void SetValue(float value) { Set(value, true); }
    void Set(float input, bool sendCallback);
    void SetDirection(Direction direction, bool includeRectLayouts);

    // ICanvasElement: nothing to rebuild.
    virtual void Rebuild(CanvasUpdate executing) { (void)executing; }
    virtual void LayoutComplete() {}
    virtual void GraphicUpdateComplete() {}

    void OnEnable() override;
    void OnDisable() override;
    void OnRectTransformDimensionsChange() override;
    void OnPointerDown(EventSystems::PointerEventData* eventData) override;
    void OnPointerUp(EventSystems::PointerEventData* eventData) override;
    virtual void OnBeginDrag(EventSystems::PointerEventData* eventData);
    virtual void OnDrag(EventSystems::PointerEventData* eventData);
    virtual void OnInitializePotentialDrag(EventSystems::PointerEventData* eventData);
    void OnMove(EventSystems::AxisEventData* eventData) override;
    Selectable* FindSelectableOnLeft() override;
    Selectable* FindSelectableOnRight() override;
    Selectable* FindSelectableOnUp() override;
    Selectable* FindSelectableOnDown() override;

    void UpdateCachedReferences();
    void UpdateVisuals();
    void UpdateDrag(EventSystems::PointerEventData* eventData);
    bool MayDrag(EventSystems::PointerEventData* eventData);
    corvid::IEnumerator* ClickRepeat(EventSystems::PointerEventData* eventData);
    int32_t GetAxis() { return m_Direction < 2 ? 0 : 1; }
    bool IsReversed()
    {
        return m_Direction == int32_t(Direction::GrowsLeft) || m_Direction == int32_t(Direction::GrowsDown);
    }
};

bool RegisterScrollbars(corvid::Image* image);
} // namespace OrreryEngine::UI
