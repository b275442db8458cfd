#include "Scripts/UI/InputModules.h"

#include "Scripts/Engine/Transform/TransformClasses.h"
#include "Scripts/UI/EventSystem.h"
#include "Scripts/UI/ExecuteEvents.h"
#include "Scripts/UI/Pools.h"
#include "corvid/ClassBuilder.h"

#include <cmath>

namespace OrreryEngine::EventSystems
{

Vector2 BaseInput::get_mousePosition()
{
    const Vector3 position = Input::get_mousePosition();
    return Vector2(position.x, position.y);
}

corvid::List<RaycastResult>* BaseInputModule::RaycastResults()
{
    if (!m_RaycastResults)
        m_RaycastResults = corvid::List<RaycastResult>::New();
    return m_RaycastResults;
}

BaseInput* BaseInputModule::get_input()
{
    if (Alive(m_Input))
        return m_Input;
    corvid::List<Component*>* components = UI::ListPool<Component*>::Get();
    GetComponents(TypeOf<Component>(), components);
    const corvid::Class* exact = corvid::ClassOf<BaseInput>::Get();
    for (int32_t i = 0; i < components->Count(); ++i)
    {
        Component* candidate = (*components)[i];
        // A component of a derived class is an override, set on purpose elsewhere.
        if (candidate && candidate->klass == exact)
        {
            m_Input = static_cast<BaseInput*>(candidate);
            break;
        }
    }
    UI::ListPool<Component*>::Release(components);
    if (!Alive(m_Input))
        m_Input = static_cast<BaseInput*>(get_gameObject()->AddComponent(TypeOf<BaseInput>()));
    return m_Input;
}

void BaseInputModule::OnEnable()
{
    UIBehaviour::OnEnable();
    m_EventSystem = GetComponentOfType<EventSystem>();
    if (Alive(m_EventSystem))
        m_EventSystem->UpdateModules();
}

void BaseInputModule::OnDisable()
{
    if (Alive(m_EventSystem))
        m_EventSystem->UpdateModules();
    UIBehaviour::OnDisable();
}

RaycastResult BaseInputModule::FindFirstRaycast(corvid::List<RaycastResult>* candidates)
{
    for (int32_t i = 0; i < candidates->Count(); ++i)
        if (Alive((*candidates)[i].m_GameObject))
            return (*candidates)[i];
    return RaycastResult();
}

MoveDirection BaseInputModule::DetermineMoveDirection(float x, float y, float deadZone)
{
    if (x * x + y * y < deadZone * deadZone)
        return MoveDirection::None;
    if (std::fabs(x) > std::fabs(y))
        return x > 0.0f ? MoveDirection::Right : MoveDirection::Left;
    return y > 0.0f ? MoveDirection::Up : MoveDirection::Down;
}

GameObject* BaseInputModule::FindCommonRoot(GameObject* g1, GameObject* g2)
{
    if (!Alive(g1) || !Alive(g2))
        return nullptr;
    for (Transform* t1 = g1->get_transform(); Alive(t1); t1 = t1->get_parent())
        for (Transform* t2 = g2->get_transform(); Alive(t2); t2 = t2->get_parent())
            if (OrreryEngine::Object::op_Equality(t1, t2))
                return t1->get_gameObject();
    return nullptr;
}

void BaseInputModule::HandlePointerExitAndEnter(PointerEventData* currentPointerData, GameObject* newEnterTarget)
{
    corvid::List<GameObject*>* hovered = currentPointerData->hoveredObjects;
    if (!Alive(newEnterTarget) || !Alive(currentPointerData->m_PointerEnter))
    {
        for (int32_t i = 0; i < hovered->Count(); ++i)
            ExecuteEvents::Execute((*hovered)[i], currentPointerData, ExecuteEvents::get_pointerExitHandler());
        hovered->Clear();
        if (!Alive(newEnterTarget))
        {
            currentPointerData->m_PointerEnter = nullptr;
            return;
        }
    }
    if (OrreryEngine::Object::op_Equality(currentPointerData->m_PointerEnter, newEnterTarget))
        return;

    GameObject* commonRoot = FindCommonRoot(currentPointerData->m_PointerEnter, newEnterTarget);
    Transform* rootTransform = Alive(commonRoot) ? commonRoot->get_transform() : nullptr;
    if (Alive(currentPointerData->m_PointerEnter))
    {
        for (Transform* t = currentPointerData->m_PointerEnter->get_transform(); Alive(t); t = t->get_parent())
        {
            if (rootTransform && OrreryEngine::Object::op_Equality(t, rootTransform))
                break;
            GameObject* go = t->get_gameObject();
            ExecuteEvents::Execute(go, currentPointerData, ExecuteEvents::get_pointerExitHandler());
            hovered->Remove(go);
        }
    }
    currentPointerData->m_PointerEnter = newEnterTarget;
    for (Transform* t = newEnterTarget->get_transform(); Alive(t); t = t->get_parent())
    {
        GameObject* go = t->get_gameObject();
        if (rootTransform && OrreryEngine::Object::op_Equality(go, commonRoot))
            break;
        ExecuteEvents::Execute(go, currentPointerData, ExecuteEvents::get_pointerEnterHandler());
        hovered->Add(go);
    }
}

AxisEventData* BaseInputModule::GetAxisEventData(float x, float y, float moveDeadZone)
{
    if (!m_AxisEventCache)
        m_AxisEventCache = AxisEventData::New(m_EventSystem);
    m_AxisEventCache->Reset();
    m_AxisEventCache->m_MoveVector = Vector2(x, y);
    m_AxisEventCache->m_MoveDir = DetermineMoveDirection(x, y, moveDeadZone);
    return m_AxisEventCache;
}

BaseEventData* BaseInputModule::GetBaseEventData()
{
    if (!m_BaseEventCache)
        m_BaseEventCache = BaseEventData::New(m_EventSystem);
    m_BaseEventCache->Reset();
    return m_BaseEventCache;
}

bool BaseInputModule::IsPointerOverGameObject(int32_t pointerId)
{
    (void)pointerId;
    return false;
}

bool BaseInputModule::ShouldActivateModule()
{
    return get_enabled() && get_gameObject()->get_activeInHierarchy();
}

bool RegisterInputModules(corvid::Image* image)
{
    using namespace corvid;
    const char* ns = "OrreryEngine.EventSystems";
    using I = BaseInput;
    bool ok = CORVID_CLASS(image, BaseInput, ns, "BaseInput")
                  .Parent<UIBehaviour>()
                  .Method<&I::get_compositionString>("get_compositionString", kMethodVirtual)
                  .Method<&I::get_imeCompositionMode>("get_imeCompositionMode", kMethodVirtual)
                  .Method<&I::set_imeCompositionMode>("set_imeCompositionMode", kMethodVirtual)
                  .Method<&I::get_compositionCursorPos>("get_compositionCursorPos", kMethodVirtual)
                  .Method<&I::set_compositionCursorPos>("set_compositionCursorPos", kMethodVirtual)
                  .Method<&I::get_mousePresent>("get_mousePresent", kMethodVirtual)
                  .Method<&I::GetMouseButtonDown>("GetMouseButtonDown", kMethodVirtual)
                  .Method<&I::GetMouseButtonUp>("GetMouseButtonUp", kMethodVirtual)
                  .Method<&I::GetMouseButton>("GetMouseButton", kMethodVirtual)
                  .Method<&I::get_mousePosition>("get_mousePosition", kMethodVirtual)
                  .Method<&I::get_mouseScrollDelta>("get_mouseScrollDelta", kMethodVirtual)
                  .Method<&I::get_touchSupported>("get_touchSupported", kMethodVirtual)
                  .Method<&I::get_touchCount>("get_touchCount", kMethodVirtual)
                  .Method<&I::GetTouch>("GetTouch", kMethodVirtual)
                  .Method<&I::GetAxisRaw>("GetAxisRaw", kMethodVirtual)
                  .Method<&I::GetButtonDown>("GetButtonDown", kMethodVirtual)
                  .Register() != nullptr;
    using M = BaseInputModule;
    ok = ok && CORVID_CLASS(image, BaseInputModule, ns, "BaseInputModule")
                       .Parent<UIBehaviour>()
                       .Abstract()
                       .AttributeRecord(RequireComponent::On(ClassOf<EventSystem>::Get()))
                       .Field("m_RaycastResults", &M::m_RaycastResults, kFieldFamily)
                       .Field("m_AxisEventCache", &M::m_AxisEventCache, kFieldPrivate)
                       .Field("m_EventSystem", &M::m_EventSystem, kFieldPrivate)
                       .Field("m_BaseEventCache", &M::m_BaseEventCache, kFieldPrivate)
                       .Field("m_Input", &M::m_Input, kFieldFamily)
                       .Method<&M::Process>("Process", kMethodVirtual)
                       .Method<&M::GetAxisEventData>("GetAxisEventData", kMethodVirtual)
                       .Method<&M::GetBaseEventData>("GetBaseEventData", kMethodVirtual)
                       .Method<&M::IsPointerOverGameObject>("IsPointerOverGameObject", kMethodVirtual)
                       .Method<&M::ShouldActivateModule>("ShouldActivateModule", kMethodVirtual)
                       .Method<&M::DeactivateModule>("DeactivateModule", kMethodVirtual)
                       .Method<&M::ActivateModule>("ActivateModule", kMethodVirtual)
                       .Method<&M::UpdateModule>("UpdateModule", kMethodVirtual)
                       .Method<&M::IsModuleSupported>("IsModuleSupported", kMethodVirtual)
                       .Method<&M::get_input>("get_input")
                       .Method<&M::get_eventSystem>("get_eventSystem")
                       .Method<&M::FindFirstRaycast>("FindFirstRaycast")
                       .Method<static_cast<MoveDirection (*)(float, float)>(&M::DetermineMoveDirection)>(
                           "DetermineMoveDirection")
                       .Method<static_cast<MoveDirection (*)(float, float, float)>(&M::DetermineMoveDirection)>(
                           "DetermineMoveDirection")
                       .Method<&M::FindCommonRoot>("FindCommonRoot")
                       .Method<&M::HandlePointerExitAndEnter>("HandlePointerExitAndEnter")
                       .Register() != nullptr;
    return ok;
}
} // namespace OrreryEngine::EventSystems
