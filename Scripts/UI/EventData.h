#pragma once
// The records that travel with UI events: a plain record bound to its event
// system, a navigation move, the per-pointer record the input modules keep
// from frame to frame, and the value record of one raycast hit.
//
//   PointerEventData* pointer = PointerEventData::New(eventSystem);
//   pointer->set_pointerPress(button);      // the old press moves to lastPress
//   if (!pointer->get_used()) ...           // a handler may Use() it
//
// The records are reused: whoever keeps one calls Reset() before each use.
// Main thread only.
#include "Scripts/Engine/Camera/CameraClasses.h"
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/Engine/Math/Vectors.h"
#include "corvid/Toolkit/Collections.h"

#include <cstdint>

namespace OrreryEngine::EventSystems
{
class EventSystem;
class BaseRaycaster;

// An engine object that still exists: null and destroyed objects are not.
inline bool Alive(OrreryEngine::Object* object)
{
    return OrreryEngine::Object::op_Implicit(object);
}
class BaseInputModule;

enum class MoveDirection : int32_t
{
    Left = 0,
    Up = 1,
    Right = 2,
    Down = 3,
    None = 4
};

class AbstractEventData : public corvid::Object
{
public:
    bool m_Used = false;

    virtual void Reset() { m_Used = false; }
    virtual void Use() { m_Used = true; }
    virtual bool get_used() { return m_Used; }
};

class BaseEventData : public AbstractEventData
{
public:
    EventSystem* m_OwnerSystem = nullptr;

    static BaseEventData* New(EventSystem* eventSystem);
    void Construct(EventSystem* eventSystem) { m_OwnerSystem = eventSystem; }
    BaseInputModule* get_currentInputModule();
    GameObject* get_selectedObject();
    // Selects through the owner with this record as the events' data.
    void set_selectedObject(GameObject* value);
};

class AxisEventData : public BaseEventData
{
public:
    Vector2 m_MoveVector;
    MoveDirection m_MoveDir = MoveDirection::None;

    static AxisEventData* New(EventSystem* eventSystem);
    void Construct(EventSystem* eventSystem);
    Vector2 get_moveVector() { return m_MoveVector; }
    void set_moveVector(Vector2 value) { m_MoveVector = value; }
    MoveDirection get_moveDir() { return m_MoveDir; }
    void set_moveDir(MoveDirection value) { m_MoveDir = value; }
};

struct RaycastResult
{
    GameObject* m_GameObject = nullptr;
    BaseRaycaster* raycaster = nullptr;
    float distance = 0.0f;
    float hitIndex = 0.0f; // results already in the list when this one was appended
    int32_t depth = 0;
    int32_t sortingLayerId = 0;
    int32_t sortingOrder = 0;
    Vector3 worldPosition;
    Vector3 worldNormal;
    Vector2 screenPoint;

    GameObject* get_gameObject() const { return m_GameObject; }
    void set_gameObject(GameObject* value) { m_GameObject = value; }
    // Both the object and its raycaster still exist.
    bool get_isValid() const;
    void Clear();
    corvid::String* ToString() const;
    bool operator==(const RaycastResult& other) const;
};

class PointerEventData : public BaseEventData
{
public:
    enum class InputButton : int32_t
    {
        Left = 0,
        Right = 1,
        Middle = 2
    };
    // The press states the pointer module reports per button and frame.
    enum class FramePressState : int32_t
    {
        Pressed = 0,
        Released = 1,
        PressedAndReleased = 2,
        Unchanged = 3
    };

    GameObject* m_PointerEnter = nullptr;
    GameObject* m_PointerPress = nullptr;
    GameObject* m_LastPress = nullptr;
    GameObject* m_RawPointerPress = nullptr;
    GameObject* m_PointerDrag = nullptr;
    RaycastResult m_PointerCurrentRaycast;
    RaycastResult m_PointerPressRaycast;
    corvid::List<GameObject*>* hoveredObjects = nullptr;
    bool m_EligibleForClick = false;
    int32_t m_PointerId = -1;
    Vector2 m_Position;
    Vector2 m_Delta;
    Vector2 m_PressPosition;
    Vector3 m_WorldPosition;
    Vector3 m_WorldNormal;
    float m_ClickTime = 0.0f;
    int32_t m_ClickCount = 0;
    Vector2 m_ScrollDelta;
    bool m_UseDragThreshold = true;
    bool m_Dragging = false;
    InputButton m_Button = InputButton::Left;

    static PointerEventData* New(EventSystem* eventSystem);
    void Construct(EventSystem* eventSystem);

    GameObject* get_pointerEnter() { return m_PointerEnter; }
    void set_pointerEnter(GameObject* value) { m_PointerEnter = value; }
    GameObject* get_pointerPress() { return m_PointerPress; }
    void set_pointerPress(GameObject* value);
    GameObject* get_lastPress() { return m_LastPress; }
    GameObject* get_rawPointerPress() { return m_RawPointerPress; }
    void set_rawPointerPress(GameObject* value) { m_RawPointerPress = value; }
    GameObject* get_pointerDrag() { return m_PointerDrag; }
    void set_pointerDrag(GameObject* value) { m_PointerDrag = value; }
    RaycastResult get_pointerCurrentRaycast() { return m_PointerCurrentRaycast; }
    void set_pointerCurrentRaycast(RaycastResult value) { m_PointerCurrentRaycast = value; }
    RaycastResult get_pointerPressRaycast() { return m_PointerPressRaycast; }
    void set_pointerPressRaycast(RaycastResult value) { m_PointerPressRaycast = value; }
    bool get_eligibleForClick() { return m_EligibleForClick; }
    void set_eligibleForClick(bool value) { m_EligibleForClick = value; }
    int32_t get_pointerId() { return m_PointerId; }
    void set_pointerId(int32_t value) { m_PointerId = value; }
    Vector2 get_position() { return m_Position; }
    void set_position(Vector2 value) { m_Position = value; }
    Vector2 get_delta() { return m_Delta; }
    void set_delta(Vector2 value) { m_Delta = value; }
    Vector2 get_pressPosition() { return m_PressPosition; }
    void set_pressPosition(Vector2 value) { m_PressPosition = value; }
    Vector3 get_worldPosition() { return m_WorldPosition; }
    void set_worldPosition(Vector3 value) { m_WorldPosition = value; }
    Vector3 get_worldNormal() { return m_WorldNormal; }
    void set_worldNormal(Vector3 value) { m_WorldNormal = value; }
    float get_clickTime() { return m_ClickTime; }
    void set_clickTime(float value) { m_ClickTime = value; }
    int32_t get_clickCount() { return m_ClickCount; }
    void set_clickCount(int32_t value) { m_ClickCount = value; }
    Vector2 get_scrollDelta() { return m_ScrollDelta; }
    void set_scrollDelta(Vector2 value) { m_ScrollDelta = value; }
    bool get_useDragThreshold() { return m_UseDragThreshold; }
    void set_useDragThreshold(bool value) { m_UseDragThreshold = value; }
    bool get_dragging() { return m_Dragging; }
    void set_dragging(bool value) { m_Dragging = value; }
    InputButton get_button() { return m_Button; }
    void set_button(InputButton value) { m_Button = value; }

    Camera* get_enterEventCamera();
    Camera* get_pressEventCamera();
    bool IsPointerMoving() { return Vector2::Dot(m_Delta, m_Delta) > 0.0f; }
    bool IsScrolling() { return Vector2::Dot(m_ScrollDelta, m_ScrollDelta) > 0.0f; }
    corvid::String* ToString();
};

bool RegisterEventData(corvid::Image* image);
} // namespace OrreryEngine::EventSystems
