#pragma once
// The component that drives UI input in a scene: it chooses the active input
// module on its game object every frame and lets it process input, holds the
// current selection and sends select and deselect events when it changes, and
// offers one raycast over every enabled raycaster in a fixed front-to-back
// order. Only the current system (the first enabled) does any work.
//
//   EventSystem::get_current()->SetSelectedGameObject(button);
//   EventSystem::get_current()->RaycastAll(pointer, hits);   // hits: the caller's list, reused
//
// Update, OnEnable, OnDisable and OnApplicationFocus arrive as script
// messages. Main thread only.
#include "Scripts/UI/EventData.h"
#include "Scripts/UI/UIBehaviour.h"

namespace OrreryEngine::EventSystems
{
class BaseInputModule;

class EventSystem : public UIBehaviour
{
public:
    corvid::List<BaseInputModule*>* m_InputModules = nullptr;
    BaseInputModule* m_CurrentInputModule = nullptr;
    GameObject* m_FirstSelected = nullptr;
    bool m_sendNavigationEvents = true;
    int32_t m_DragThreshold = 5;
    GameObject* m_CurrentSelectedGameObject = nullptr;
    bool m_IsFocused = true;
    bool m_AlreadySelecting = false;
    BaseEventData* m_BaseEventDataCache = nullptr;

    static corvid::List<EventSystem*>* s_EnabledEventSystems;

    static EventSystem* get_current();
    static void set_current(EventSystem* value);
    static corvid::List<EventSystem*>* EnabledSystems();

    bool get_sendNavigationEvents() { return m_sendNavigationEvents; }
    void set_sendNavigationEvents(bool value) { m_sendNavigationEvents = value; }
    int32_t get_pixelDragThreshold() { return m_DragThreshold; }
    void set_pixelDragThreshold(int32_t value) { m_DragThreshold = value; }
    BaseInputModule* get_currentInputModule() { return m_CurrentInputModule; }
    GameObject* get_firstSelectedGameObject() { return m_FirstSelected; }
    void set_firstSelectedGameObject(GameObject* value) { m_FirstSelected = value; }
    GameObject* get_currentSelectedGameObject() { return m_CurrentSelectedGameObject; }
    GameObject* get_lastSelectedGameObject() { return nullptr; }
    bool get_isFocused() { return m_IsFocused; }
    bool get_alreadySelecting() { return m_AlreadySelecting; }

    void UpdateModules();
    void SetSelectedGameObject(GameObject* selected, BaseEventData* pointer);
    void SetSelectedGameObjectDefault(GameObject* selected)
    {
        SetSelectedGameObject(selected, get_baseEventDataCache());
    }
    void RaycastAll(PointerEventData* eventData, corvid::List<RaycastResult>* raycastResults);
    bool IsPointerOverGameObjectDefault() { return IsPointerOverGameObject(-1); }
    bool IsPointerOverGameObject(int32_t pointerId);

    void OnEnable() override;
    void OnDisable() override;
    void TickModules();
    void OnApplicationFocus(bool hasFocus) { m_IsFocused = hasFocus; }
    void Update();
    void ChangeEventModule(BaseInputModule* module);
    corvid::String* ToString();

    // Negative when lhs sorts first (nearer the viewer), positive when after.
    static int32_t RaycastComparer(const RaycastResult& lhs, const RaycastResult& rhs);
    // A merge sort that reads only inside the list, whatever the comparison answers.
    static void SortResults(corvid::List<RaycastResult>* results);

private:
    BaseEventData* get_baseEventDataCache();
    corvid::List<BaseInputModule*>* Modules();
};

bool RegisterEventSystem(corvid::Image* image);
} // namespace OrreryEngine::EventSystems
