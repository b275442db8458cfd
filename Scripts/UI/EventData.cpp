#include "Scripts/UI/EventData.h"

#include "Scripts/UI/EventSystem.h"
#include "Scripts/UI/InputModules.h"
#include "Scripts/UI/Raycasters.h"
#include "corvid/ClassBuilder.h"

#include <cstring>
#include <string>

namespace OrreryEngine::EventSystems
{
namespace
{
template <class T> T* NewRecord()
{
    T* record = static_cast<T*>(corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<T>::Get())));
    if (!record)
        corvid::RaiseException("System", "OutOfMemoryException", "%s", "event data");
    return record;
}
std::string NameOf(OrreryEngine::Object* object)
{
    if (!Alive(object))
        return "Null";
    return corvid::ToUTF8(object->get_name()).c_str();
}
std::string Text(bool value)
{
    return value ? "True" : "False";
}
} // namespace

BaseEventData* BaseEventData::New(EventSystem* eventSystem)
{
    BaseEventData* data = NewRecord<BaseEventData>();
    data->Construct(eventSystem);
    return data;
}

BaseInputModule* BaseEventData::get_currentInputModule()
{
    return m_OwnerSystem->get_currentInputModule();
}

GameObject* BaseEventData::get_selectedObject()
{
    return m_OwnerSystem->get_currentSelectedGameObject();
}

void BaseEventData::set_selectedObject(GameObject* value)
{
    m_OwnerSystem->SetSelectedGameObject(value, this);
}

AxisEventData* AxisEventData::New(EventSystem* eventSystem)
{
    AxisEventData* data = NewRecord<AxisEventData>();
    data->Construct(eventSystem);
    return data;
}

void AxisEventData::Construct(EventSystem* eventSystem)
{
    BaseEventData::Construct(eventSystem);
    m_MoveVector = Vector2();
    m_MoveDir = MoveDirection::None;
}

bool RaycastResult::get_isValid() const
{
    return Alive(raycaster) && Alive(m_GameObject);
}

void RaycastResult::Clear()
{
    *this = RaycastResult();
    worldNormal = Vector3(0.0f, 1.0f, 0.0f);
}

bool RaycastResult::operator==(const RaycastResult& other) const
{
    return std::memcmp(this, &other, sizeof(RaycastResult)) == 0;
}

corvid::String* RaycastResult::ToString() const
{
    if (!get_isValid())
        return corvid::NewString("Invalid raycast result");
    std::string text = "Name: " + NameOf(m_GameObject) + "\n";
    text += "module: " + NameOf(raycaster) + "\n";
    text += "distance: " + std::to_string(distance) + "\n";
    text += "index: " + std::to_string(hitIndex) + "\n";
    text += "depth: " + std::to_string(depth) + "\n";
    text += "worldNormal: " + worldNormal.ToText() + "\n";
    text += "worldPosition: " + worldPosition.ToText() + "\n";
    text += "screenPosition: " + Vector3(screenPoint.x, screenPoint.y, 0.0f).ToText() + "\n";
    text += "module.sortOrderPriority: " + std::to_string(raycaster->get_sortOrderPriority()) + "\n";
    text += "module.renderOrderPriority: " + std::to_string(raycaster->get_renderOrderPriority()) + "\n";
    text += "sortingLayer: " + std::to_string(sortingLayerId) + "\n";
    text += "sortingOrder: " + std::to_string(sortingOrder);
    return corvid::NewString(text.c_str());
}

PointerEventData* PointerEventData::New(EventSystem* eventSystem)
{
    PointerEventData* data = NewRecord<PointerEventData>();
    data->Construct(eventSystem);
    return data;
}

void PointerEventData::Construct(EventSystem* eventSystem)
{
    hoveredObjects = corvid::List<GameObject*>::New();
    BaseEventData::Construct(eventSystem);
    m_EligibleForClick = false;
    m_PointerId = -1;
    m_Position = m_Delta = m_PressPosition = m_ScrollDelta = Vector2();
    m_ClickTime = 0.0f;
    m_ClickCount = 0;
    m_UseDragThreshold = true;
    m_Dragging = false;
    m_Button = InputButton::Left;
}

void PointerEventData::set_pointerPress(GameObject* value)
{
    if (OrreryEngine::Object::op_Equality(m_PointerPress, value))
        return;
    m_LastPress = m_PointerPress;
    m_PointerPress = value;
}

Camera* PointerEventData::get_enterEventCamera()
{
    BaseRaycaster* raycaster = m_PointerCurrentRaycast.raycaster;
    return Alive(raycaster) ? raycaster->get_eventCamera() : nullptr;
}

Camera* PointerEventData::get_pressEventCamera()
{
    BaseRaycaster* raycaster = m_PointerPressRaycast.raycaster;
    return Alive(raycaster) ? raycaster->get_eventCamera() : nullptr;
}

corvid::String* PointerEventData::ToString()
{
    std::string text = "<b>Position</b>: " + Vector3(m_Position.x, m_Position.y, 0.0f).ToText() + "\n";
    text += "<b>delta</b>: " + Vector3(m_Delta.x, m_Delta.y, 0.0f).ToText() + "\n";
    text += "<b>eligibleForClick</b>: " + Text(m_EligibleForClick) + "\n";
    text += "<b>pointerEnter</b>: " + NameOf(m_PointerEnter) + "\n";
    text += "<b>pointerPress</b>: " + NameOf(m_PointerPress) + "\n";
    text += "<b>lastPointerPress</b>: " + NameOf(m_LastPress) + "\n";
    text += "<b>pointerDrag</b>: " + NameOf(m_PointerDrag) + "\n";
    text += "<b>Use Drag Threshold</b>: " + Text(m_UseDragThreshold) + "\n";
    text +=
        "<b>Current Raycast:</b>\n" + std::string(corvid::ToUTF8(m_PointerCurrentRaycast.ToString()).c_str()) + "\n";
    text += "<b>Press Raycast:</b>\n" + std::string(corvid::ToUTF8(m_PointerPressRaycast.ToString()).c_str());
    return corvid::NewString(text.c_str());
}

bool RegisterEventData(corvid::Image* image)
{
    using namespace corvid;
    const char* ns = "OrreryEngine.EventSystems";
    bool ok = CORVID_CLASS(image, MoveDirection, ns, "MoveDirection")
                  .EnumValue("Left", MoveDirection::Left)
                  .EnumValue("Up", MoveDirection::Up)
                  .EnumValue("Right", MoveDirection::Right)
                  .EnumValue("Down", MoveDirection::Down)
                  .EnumValue("None", MoveDirection::None)
                  .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, AbstractEventData, ns, "AbstractEventData")
                       .Abstract()
                       .Field("m_Used", &AbstractEventData::m_Used, kFieldFamily)
                       .Method<&AbstractEventData::Reset>("Reset", kMethodVirtual)
                       .Method<&AbstractEventData::Use>("Use", kMethodVirtual)
                       .Method<&AbstractEventData::get_used>("get_used", kMethodVirtual)
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, BaseEventData, ns, "BaseEventData")
                       .Parent<AbstractEventData>()
                       .Field("m_OwnerSystem", &BaseEventData::m_OwnerSystem, kFieldPrivate)
                       .Constructor<&BaseEventData::Construct>()
                       .Method<&BaseEventData::get_currentInputModule>("get_currentInputModule")
                       .Method<&BaseEventData::get_selectedObject>("get_selectedObject")
                       .Method<&BaseEventData::set_selectedObject>("set_selectedObject")
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, AxisEventData, ns, "AxisEventData")
                       .Parent<BaseEventData>()
                       .Field("m_MoveVector", &AxisEventData::m_MoveVector, kFieldPrivate)
                       .Field("m_MoveDir", &AxisEventData::m_MoveDir, kFieldPrivate)
                       .Constructor<&AxisEventData::Construct>()
                       .Method<&AxisEventData::get_moveVector>("get_moveVector")
                       .Method<&AxisEventData::set_moveVector>("set_moveVector")
                       .Method<&AxisEventData::get_moveDir>("get_moveDir")
                       .Method<&AxisEventData::set_moveDir>("set_moveDir")
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, RaycastResult, ns, "RaycastResult")
                       .Field("m_GameObject", &RaycastResult::m_GameObject, kFieldPrivate)
                       .Field("raycaster", &RaycastResult::raycaster)
                       .Field("distance", &RaycastResult::distance)
                       .Field("hitIndex", &RaycastResult::hitIndex)
                       .Field("depth", &RaycastResult::depth)
                       .Field("sortingLayerId", &RaycastResult::sortingLayerId)
                       .Field("sortingOrder", &RaycastResult::sortingOrder)
                       .Field("worldPosition", &RaycastResult::worldPosition)
                       .Field("worldNormal", &RaycastResult::worldNormal)
                       .Field("screenPoint", &RaycastResult::screenPoint)
                       .Method<&RaycastResult::get_gameObject>("get_gameObject")
                       .Method<&RaycastResult::set_gameObject>("set_gameObject")
                       .Method<&RaycastResult::get_isValid>("get_isValid")
                       .Method<&RaycastResult::Clear>("Clear")
                       .Method<&RaycastResult::ToString>("ToString", kMethodVirtual)
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, PointerEventData::InputButton, ns, "InputButton")
                       .EnumValue("Left", PointerEventData::InputButton::Left)
                       .EnumValue("Right", PointerEventData::InputButton::Right)
                       .EnumValue("Middle", PointerEventData::InputButton::Middle)
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, PointerEventData::FramePressState, ns, "FramePressState")
                       .EnumValue("Pressed", PointerEventData::FramePressState::Pressed)
                       .EnumValue("Released", PointerEventData::FramePressState::Released)
                       .EnumValue("PressedAndReleased", PointerEventData::FramePressState::PressedAndReleased)
                       .EnumValue("Unchanged", PointerEventData::FramePressState::Unchanged)
                       .Register() != nullptr;
    using P = PointerEventData;
    ok = ok && CORVID_CLASS(image, PointerEventData, ns, "PointerEventData")
                       .Parent<BaseEventData>()
                       .Field("m_PointerEnter", &P::m_PointerEnter, kFieldPrivate)
                       .Field("m_PointerPress", &P::m_PointerPress, kFieldPrivate)
                       .Field("m_LastPress", &P::m_LastPress, kFieldPrivate)
                       .Field("m_RawPointerPress", &P::m_RawPointerPress, kFieldPrivate)
                       .Field("m_PointerDrag", &P::m_PointerDrag, kFieldPrivate)
                       .Field("m_PointerCurrentRaycast", &P::m_PointerCurrentRaycast, kFieldPrivate)
                       .Field("m_PointerPressRaycast", &P::m_PointerPressRaycast, kFieldPrivate)
                       .Field("hoveredObjects", &P::hoveredObjects)
                       .Field("m_EligibleForClick", &P::m_EligibleForClick, kFieldPrivate)
                       .Field("m_PointerId", &P::m_PointerId, kFieldPrivate)
                       .Field("m_Position", &P::m_Position, kFieldPrivate)
                       .Field("m_Delta", &P::m_Delta, kFieldPrivate)
                       .Field("m_PressPosition", &P::m_PressPosition, kFieldPrivate)
                       .Field("m_WorldPosition", &P::m_WorldPosition, kFieldPrivate)
                       .Field("m_WorldNormal", &P::m_WorldNormal, kFieldPrivate)
                       .Field("m_ClickTime", &P::m_ClickTime, kFieldPrivate)
                       .Field("m_ClickCount", &P::m_ClickCount, kFieldPrivate)
                       .Field("m_ScrollDelta", &P::m_ScrollDelta, kFieldPrivate)
                       .Field("m_UseDragThreshold", &P::m_UseDragThreshold, kFieldPrivate)
                       .Field("m_Dragging", &P::m_Dragging, kFieldPrivate)
                       .Field("m_Button", &P::m_Button, kFieldPrivate)
                       .Constructor<&P::Construct>()
                       .Method<&P::get_pointerEnter>("get_pointerEnter")
                       .Method<&P::set_pointerEnter>("set_pointerEnter")
                       .Method<&P::get_pointerPress>("get_pointerPress")
                       .Method<&P::set_pointerPress>("set_pointerPress")
                       .Method<&P::get_lastPress>("get_lastPress")
                       .Method<&P::get_rawPointerPress>("get_rawPointerPress")
                       .Method<&P::set_rawPointerPress>("set_rawPointerPress")
                       .Method<&P::get_pointerDrag>("get_pointerDrag")
                       .Method<&P::set_pointerDrag>("set_pointerDrag")
                       .Method<&P::get_pointerCurrentRaycast>("get_pointerCurrentRaycast")
                       .Method<&P::set_pointerCurrentRaycast>("set_pointerCurrentRaycast")
                       .Method<&P::get_pointerPressRaycast>("get_pointerPressRaycast")
                       .Method<&P::set_pointerPressRaycast>("set_pointerPressRaycast")
                       .Method<&P::get_eligibleForClick>("get_eligibleForClick")
                       .Method<&P::set_eligibleForClick>("set_eligibleForClick")
                       .Method<&P::get_pointerId>("get_pointerId")
                       .Method<&P::set_pointerId>("set_pointerId")
                       .Method<&P::get_position>("get_position")
                       .Method<&P::set_position>("set_position")
                       .Method<&P::get_delta>("get_delta")
                       .Method<&P::set_delta>("set_delta")
                       .Method<&P::get_pressPosition>("get_pressPosition")
                       .Method<&P::set_pressPosition>("set_pressPosition")
                       .Method<&P::get_worldPosition>("get_worldPosition")
                       .Method<&P::set_worldPosition>("set_worldPosition")
                       .Method<&P::get_worldNormal>("get_worldNormal")
                       .Method<&P::set_worldNormal>("set_worldNormal")
                       .Method<&P::get_clickTime>("get_clickTime")
                       .Method<&P::set_clickTime>("set_clickTime")
                       .Method<&P::get_clickCount>("get_clickCount")
                       .Method<&P::set_clickCount>("set_clickCount")
                       .Method<&P::get_scrollDelta>("get_scrollDelta")
                       .Method<&P::set_scrollDelta>("set_scrollDelta")
                       .Method<&P::get_useDragThreshold>("get_useDragThreshold")
                       .Method<&P::set_useDragThreshold>("set_useDragThreshold")
                       .Method<&P::get_dragging>("get_dragging")
                       .Method<&P::set_dragging>("set_dragging")
                       .Method<&P::get_button>("get_button")
                       .Method<&P::set_button>("set_button")
                       .Method<&P::get_enterEventCamera>("get_enterEventCamera")
                       .Method<&P::get_pressEventCamera>("get_pressEventCamera")
                       .Method<&P::IsPointerMoving>("IsPointerMoving")
                       .Method<&P::IsScrolling>("IsScrolling")
                       .Method<&P::ToString>("ToString", kMethodVirtual)
                       .Register() != nullptr;
    return ok;
}
} // namespace OrreryEngine::EventSystems
