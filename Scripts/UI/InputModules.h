#pragma once
// What every input module stands on: BaseInput, through which modules read
// the device (a derived component may substitute other input), and
// BaseInputModule, the activation contract the event system drives each frame
// plus the helpers all modules share.
//
//   class MyModule : public BaseInputModule {
//       void Process() override { ... ExecuteEvents::Execute(go, GetBaseEventData(), ...); }
//   };
//
// Modules live on the event system's game object. Main thread only.
#include "Scripts/Engine/Input/Input.h"
#include "Scripts/UI/EventData.h"
#include "Scripts/UI/UIBehaviour.h"

namespace OrreryEngine::EventSystems
{
class BaseInput : public UIBehaviour
{
public:
    virtual corvid::String* get_compositionString() { return Input::get_compositionString(); }
    virtual IMECompositionMode get_imeCompositionMode() { return Input::get_imeCompositionMode(); }
    virtual void set_imeCompositionMode(IMECompositionMode value) { Input::set_imeCompositionMode(value); }
    virtual Vector2 get_compositionCursorPos() { return Input::get_compositionCursorPos(); }
    virtual void set_compositionCursorPos(Vector2 value) { Input::set_compositionCursorPos(value); }
    virtual bool get_mousePresent() { return Input::get_mousePresent(); }
    virtual bool GetMouseButtonDown(int32_t button) { return Input::GetMouseButtonDown(button); }
    virtual bool GetMouseButtonUp(int32_t button) { return Input::GetMouseButtonUp(button); }
    virtual bool GetMouseButton(int32_t button) { return Input::GetMouseButton(button); }
    virtual Vector2 get_mousePosition();
    virtual Vector2 get_mouseScrollDelta() { return Input::get_mouseScrollDelta(); }
    virtual bool get_touchSupported() { return Input::get_touchSupported(); }
    virtual int32_t get_touchCount() { return Input::get_touchCount(); }
    virtual Touch GetTouch(int32_t index) { return Input::GetTouch(index); }
    virtual float GetAxisRaw(corvid::String* axisName) { return Input::GetAxisRaw(axisName); }
    virtual bool GetButtonDown(corvid::String* buttonName) { return Input::GetButtonDown(buttonName); }
};

class BaseInputModule : public UIBehaviour
{
public:
    corvid::List<RaycastResult>* m_RaycastResults = nullptr;
    AxisEventData* m_AxisEventCache = nullptr;
    EventSystem* m_EventSystem = nullptr;
    BaseEventData* m_BaseEventCache = nullptr;
    BaseInput* m_Input = nullptr;

    // Abstract in script terms: the module's work while it is the active one.
    virtual void Process() {}
    virtual AxisEventData* GetAxisEventData(float x, float y, float moveDeadZone);
    virtual BaseEventData* GetBaseEventData();
    virtual bool IsPointerOverGameObject(int32_t pointerId);
    virtual bool ShouldActivateModule();
    virtual void DeactivateModule() {}
    virtual void ActivateModule() {}
    virtual void UpdateModule() {}
    virtual bool IsModuleSupported() { return true; }

    void OnEnable() override;
    void OnDisable() override;

    BaseInput* get_input();
    EventSystem* get_eventSystem() { return m_EventSystem; }
    // The scratch list of the pointer modules, created on first use.
    corvid::List<RaycastResult>* RaycastResults();

    static RaycastResult FindFirstRaycast(corvid::List<RaycastResult>* candidates);
    static MoveDirection DetermineMoveDirection(float x, float y) { return DetermineMoveDirection(x, y, 0.6f); }
    static MoveDirection DetermineMoveDirection(float x, float y, float deadZone);
    static GameObject* FindCommonRoot(GameObject* g1, GameObject* g2);
    // Exit events from the old target outwards and enter events from the new
    // one outwards, both stopping below their common ancestor.
    void HandlePointerExitAndEnter(PointerEventData* currentPointerData, GameObject* newEnterTarget);
};

bool RegisterInputModules(corvid::Image* image);
} // namespace OrreryEngine::EventSystems
