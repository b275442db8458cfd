#include "Scripts/UI/EventSystem.h"

#include "Scripts/Engine/Core/Logging.h"
#include "Scripts/Engine/Services/Services.h"
#include "Scripts/UI/ExecuteEvents.h"
#include "Scripts/UI/InputModules.h"
#include "Scripts/UI/Pools.h"
#include "Scripts/UI/Raycasters.h"
#include "corvid/ClassBuilder.h"

#include <string>

namespace OrreryEngine::EventSystems
{
corvid::List<EventSystem*>* EventSystem::s_EnabledEventSystems = nullptr;

namespace
{
corvid::List<RaycastResult>* s_SortScratch = nullptr;

} // namespace

corvid::List<EventSystem*>* EventSystem::EnabledSystems()
{
    if (!s_EnabledEventSystems)
        s_EnabledEventSystems = corvid::List<EventSystem*>::New();
    return s_EnabledEventSystems;
}

EventSystem* EventSystem::get_current()
{
    corvid::List<EventSystem*>* systems = EnabledSystems();
    return systems->Count() > 0 ? (*systems)[0] : nullptr;
}

void EventSystem::set_current(EventSystem* value)
{
    corvid::List<EventSystem*>* systems = EnabledSystems();
    const int32_t index = systems->IndexOf(value);
    if (index < 0)
        return;
    systems->RemoveAt(index);
    systems->Insert(0, value);
}

corvid::List<BaseInputModule*>* EventSystem::Modules()
{
    if (!m_InputModules)
        m_InputModules = corvid::List<BaseInputModule*>::New();
    return m_InputModules;
}

BaseEventData* EventSystem::get_baseEventDataCache()
{
    if (!m_BaseEventDataCache)
        m_BaseEventDataCache = BaseEventData::New(this);
    return m_BaseEventDataCache;
}

void EventSystem::UpdateModules()
{
    corvid::List<BaseInputModule*>* modules = Modules();
    modules->Clear();
    // Script classes are asked for as components and chosen here.
    corvid::List<Component*>* components = UI::ListPool<Component*>::Get();
    GetComponents(TypeOf<Component>(), components);
    const corvid::Class* moduleClass = corvid::ClassOf<BaseInputModule>::Get();
    for (int32_t i = 0; i < components->Count(); ++i)
    {
        Component* component = (*components)[i];
        if (component && corvid_class_has_parent(const_cast<corvid::Class*>(component->klass),
                                                 const_cast<corvid::Class*>(moduleClass)))
            modules->Add(static_cast<BaseInputModule*>(component));
    }
    UI::ListPool<Component*>::Release(components);
    for (int32_t i = modules->Count() - 1; i >= 0; --i)
    {
        BaseInputModule* module = (*modules)[i];
        if (!Alive(module) || !module->IsActive())
            modules->RemoveAt(i);
    }
}

void EventSystem::SetSelectedGameObject(GameObject* selected, BaseEventData* pointer)
{
    if (m_AlreadySelecting)
    {
        std::string text =
            "Attempting to select " +
            std::string(
                corvid::ToUTF8(OrreryEngine::Object::op_Implicit(selected) ? selected->get_name() : nullptr).c_str()) +
            " while already selecting an object.";
        Debug::LogError(corvid::NewString(text.c_str()));
        return;
    }
    m_AlreadySelecting = true;
    if (!OrreryEngine::Object::op_Equality(selected, m_CurrentSelectedGameObject))
    {
        ExecuteEvents::Execute(m_CurrentSelectedGameObject, pointer, ExecuteEvents::get_deselectHandler());
        m_CurrentSelectedGameObject = selected;
        ExecuteEvents::Execute(m_CurrentSelectedGameObject, pointer, ExecuteEvents::get_selectHandler());
    }
    m_AlreadySelecting = false;
}

int32_t EventSystem::RaycastComparer(const RaycastResult& lhs, const RaycastResult& rhs)
{
    if (OrreryEngine::Object::op_Inequality(lhs.raycaster, rhs.raycaster))
    {
        Camera* lhsCamera = lhs.raycaster ? lhs.raycaster->get_eventCamera() : nullptr;
        Camera* rhsCamera = rhs.raycaster ? rhs.raycaster->get_eventCamera() : nullptr;
        if (Alive(lhsCamera) && Alive(rhsCamera) && lhsCamera->get_depth() != rhsCamera->get_depth())
            return lhsCamera->get_depth() < rhsCamera->get_depth() ? 1 : -1;
        const int32_t lhsSort = lhs.raycaster ? lhs.raycaster->get_sortOrderPriority() : INT32_MIN;
        const int32_t rhsSort = rhs.raycaster ? rhs.raycaster->get_sortOrderPriority() : INT32_MIN;
        if (lhsSort != rhsSort)
            return rhsSort < lhsSort ? -1 : 1;
        const int32_t lhsRender = lhs.raycaster ? lhs.raycaster->get_renderOrderPriority() : INT32_MIN;
        const int32_t rhsRender = rhs.raycaster ? rhs.raycaster->get_renderOrderPriority() : INT32_MIN;
        if (lhsRender != rhsRender)
            return rhsRender < lhsRender ? -1 : 1;
    }
    if (lhs.sortingLayerId != rhs.sortingLayerId)
    {
        const int32_t rid = SortingLayer::GetLayerValueFromID(rhs.sortingLayerId);
        const int32_t lid = SortingLayer::GetLayerValueFromID(lhs.sortingLayerId);
        if (rid != lid)
            return rid < lid ? -1 : 1;
    }
    if (lhs.sortingOrder != rhs.sortingOrder)
        return rhs.sortingOrder < lhs.sortingOrder ? -1 : 1;
    if (lhs.depth != rhs.depth)
        return rhs.depth < lhs.depth ? -1 : 1;
    if (lhs.distance != rhs.distance)
        return lhs.distance < rhs.distance ? -1 : 1;
    if (lhs.hitIndex != rhs.hitIndex)
        return lhs.hitIndex < rhs.hitIndex ? -1 : 1;
    return 0;
}

void EventSystem::SortResults(corvid::List<RaycastResult>* results)
{
    const int32_t count = results->Count();
    if (count < 2)
        return;
    // The scratch half lives in collected memory so the results' references stay visible.
    if (!s_SortScratch)
        s_SortScratch = corvid::List<RaycastResult>::New(count);
    while (s_SortScratch->Count() < count)
        s_SortScratch->Add(RaycastResult());
    RaycastResult* from = results->m_Items->Data();
    RaycastResult* to = s_SortScratch->m_Items->Data();
    // Bottom-up merges of runs of width 1, 2, 4 ...: every read and write is
    // inside [0, count), and a run's order is kept where the comparison ties.
    for (int32_t width = 1; width < count; width *= 2)
    {
        for (int32_t start = 0; start < count; start += 2 * width)
        {
            const int32_t middle = std::min(start + width, count);
            const int32_t end = std::min(start + 2 * width, count);
            int32_t left = start, right = middle, out = start;
            while (left < middle && right < end)
                to[out++] = RaycastComparer(from[right], from[left]) < 0 ? from[right++] : from[left++];
            while (left < middle)
                to[out++] = from[left++];
            while (right < end)
                to[out++] = from[right++];
        }
        std::swap(from, to);
    }
    if (from != results->m_Items->Data())
        for (int32_t i = 0; i < count; ++i)
            results->m_Items->Data()[i] = from[i];
    s_SortScratch->Clear();
}

void EventSystem::RaycastAll(PointerEventData* eventData, corvid::List<RaycastResult>* raycastResults)
{
    raycastResults->Clear();
    corvid::List<BaseRaycaster*>* raycasters = RaycasterManager::GetRaycasters();
    for (int32_t i = 0; i < raycasters->Count(); ++i)
    {
        BaseRaycaster* raycaster = (*raycasters)[i];
        if (!Alive(raycaster) || !raycaster->IsActive())
            continue;
        raycaster->Raycast(eventData, raycastResults);
    }
    SortResults(raycastResults);
}

bool EventSystem::IsPointerOverGameObject(int32_t pointerId)
{
    if (!Alive(m_CurrentInputModule))
        return false;
    return m_CurrentInputModule->IsPointerOverGameObject(pointerId);
}

void EventSystem::OnEnable()
{
    UIBehaviour::OnEnable();
    EnabledSystems()->Add(this);
}

void EventSystem::OnDisable()
{
    if (Alive(m_CurrentInputModule))
    {
        m_CurrentInputModule->DeactivateModule();
        m_CurrentInputModule = nullptr;
    }
    EnabledSystems()->Remove(this);
    UIBehaviour::OnDisable();
}

void EventSystem::TickModules()
{
    corvid::List<BaseInputModule*>* modules = Modules();
    for (int32_t i = 0; i < modules->Count(); ++i)
        if (Alive((*modules)[i]))
            (*modules)[i]->UpdateModule();
}

void EventSystem::Update()
{
    if (get_current() != this)
        return;
    TickModules();

    bool changedModule = false;
    corvid::List<BaseInputModule*>* modules = Modules();
    for (int32_t i = 0; i < modules->Count(); ++i)
    {
        BaseInputModule* module = (*modules)[i];
        if (Alive(module) && module->IsModuleSupported() && module->ShouldActivateModule())
        {
            if (m_CurrentInputModule != module)
            {
                ChangeEventModule(module);
                changedModule = true;
            }
            break;
        }
    }

    if (!Alive(m_CurrentInputModule))
    {
        for (int32_t i = 0; i < modules->Count(); ++i)
        {
            BaseInputModule* module = (*modules)[i];
            if (Alive(module) && module->IsModuleSupported())
            {
                ChangeEventModule(module);
                changedModule = true;
                break;
            }
        }
        return;
    }

    if (!changedModule && Alive(m_CurrentInputModule))
        m_CurrentInputModule->Process();
}

void EventSystem::ChangeEventModule(BaseInputModule* module)
{
    if (OrreryEngine::Object::op_Equality(m_CurrentInputModule, module))
        return;
    if (Alive(m_CurrentInputModule))
        m_CurrentInputModule->DeactivateModule();
    if (Alive(module))
        module->ActivateModule();
    m_CurrentInputModule = module;
}

corvid::String* EventSystem::ToString()
{
    std::string text = "<b>Selected:</b>";
    text += Alive(m_CurrentSelectedGameObject) ? corvid::ToUTF8(m_CurrentSelectedGameObject->get_name()).c_str() : "";
    text += "\n\n\n";
    if (Alive(m_CurrentInputModule))
        text += corvid::ToUTF8(m_CurrentInputModule->ToString()).c_str();
    else
        text += "No module";
    return corvid::NewString(text.c_str());
}

bool RegisterEventSystem(corvid::Image* image)
{
    using namespace corvid;
    using E = EventSystem;
    const Class* serialized = ClassOf<SerializeField>::Get();
    return CORVID_CLASS(image, EventSystem, "OrreryEngine.EventSystems", "EventSystem")
               .Parent<UIBehaviour>()
               .Field("m_InputModules", &E::m_InputModules, kFieldPrivate)
               .Field("m_CurrentInputModule", &E::m_CurrentInputModule, kFieldPrivate)
               .Field("m_FirstSelected", &E::m_FirstSelected, kFieldPrivate)
               .FieldAttribute(serialized)
               .FieldAttribute(ClassOf<FormerlySerializedAsAttribute>::Get(), 0, nullptr, "m_Selected")
               .Field("m_sendNavigationEvents", &E::m_sendNavigationEvents, kFieldPrivate)
               .FieldAttribute(serialized)
               .Field("m_DragThreshold", &E::m_DragThreshold, kFieldPrivate)
               .FieldAttribute(serialized)
               .Field("m_CurrentSelectedGameObject", &E::m_CurrentSelectedGameObject, kFieldPrivate)
               .Field("m_IsFocused", &E::m_IsFocused, kFieldPrivate)
               .Field("m_AlreadySelecting", &E::m_AlreadySelecting, kFieldPrivate)
               .Field("m_BaseEventDataCache", &E::m_BaseEventDataCache, kFieldPrivate)
               .StaticField("s_EnabledEventSystems", &E::s_EnabledEventSystems, kFieldPrivate)
               .Method<&E::get_current>("get_current")
               .Method<&E::set_current>("set_current")
               .Method<&E::get_sendNavigationEvents>("get_sendNavigationEvents")
               .Method<&E::set_sendNavigationEvents>("set_sendNavigationEvents")
               .Method<&E::get_pixelDragThreshold>("get_pixelDragThreshold")
               .Method<&E::set_pixelDragThreshold>("set_pixelDragThreshold")
               .Method<&E::get_currentInputModule>("get_currentInputModule")
               .Method<&E::get_firstSelectedGameObject>("get_firstSelectedGameObject")
               .Method<&E::set_firstSelectedGameObject>("set_firstSelectedGameObject")
               .Method<&E::get_currentSelectedGameObject>("get_currentSelectedGameObject")
               .Method<&E::get_lastSelectedGameObject>("get_lastSelectedGameObject")
               .Method<&E::get_isFocused>("get_isFocused")
               .Method<&E::get_alreadySelecting>("get_alreadySelecting")
               .Method<&E::UpdateModules>("UpdateModules")
               .Method<&E::SetSelectedGameObject>("SetSelectedGameObject")
               .Method<&E::SetSelectedGameObjectDefault>("SetSelectedGameObject")
               .Method<&E::RaycastAll>("RaycastAll")
               .Method<&E::IsPointerOverGameObjectDefault>("IsPointerOverGameObject")
               .Method<&E::IsPointerOverGameObject>("IsPointerOverGameObject")
               .Method<&E::TickModules>("TickModules")
               .Method<&E::OnApplicationFocus>("OnApplicationFocus")
               .Method<&E::Update>("Update")
               .Method<&E::ChangeEventModule>("ChangeEventModule")
               .Method<&E::ToString>("ToString", kMethodVirtual)
               .Register() != nullptr;
}
} // namespace OrreryEngine::EventSystems
