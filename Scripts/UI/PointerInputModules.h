#pragma once
// The pointer modules: PointerInputModule keeps one record per pointer (touch
// fingers by id, the mouse's three buttons by -1, -2, -3) and builds each
// frame's pointer state; StandaloneInputModule turns touches, or the mouse
// when no touch is down, into enter, exit, press, release, click, drag, drop
// and scroll events, and named axes and buttons into repeated move, submit and
// cancel events for the selection.
//
//   // On the event system's object; the system activates it when input arrives:
//   StandaloneInputModule* module = ...;   module->set_repeatDelay(0.4f);
//
// Every device query goes through the module's BaseInput. Main thread only.
#include "Scripts/UI/InputModules.h"

namespace OrreryEngine::EventSystems
{
class MouseButtonEventData : public corvid::Object
{
public:
    PointerEventData::FramePressState pressState = PointerEventData::FramePressState::Pressed;
    PointerEventData* pointerData = nullptr;

    bool PressedThisFrame();
    bool ReleasedThisFrame();
};

class ButtonState : public corvid::Object
{
public:
    PointerEventData::InputButton m_Button = PointerEventData::InputButton::Left;
    MouseButtonEventData* m_EventData = nullptr;

    PointerEventData::InputButton get_button() { return m_Button; }
    void set_button(PointerEventData::InputButton value) { m_Button = value; }
    MouseButtonEventData* get_eventData() { return m_EventData; }
    void set_eventData(MouseButtonEventData* value) { m_EventData = value; }
};

class MouseState : public corvid::Object
{
public:
    corvid::List<ButtonState*>* m_Buttons = nullptr;

    static MouseState* New();
    bool AnyPressesThisFrame();
    bool AnyReleasesThisFrame();
    ButtonState* GetButtonState(PointerEventData::InputButton button);
    void SetButtonState(PointerEventData::InputButton button, PointerEventData::FramePressState stateForMouseButton,
                        PointerEventData* data);
};

class PointerInputModule : public BaseInputModule
{
public:
    static constexpr int32_t MouseLeftPointerId = -1;
    static constexpr int32_t MouseRightPointerId = -2;
    static constexpr int32_t MouseMiddlePointerId = -3;

    corvid::Dictionary<int32_t, PointerEventData*>* m_PointerDataById = nullptr;
    MouseState* m_MouseSnapshot = nullptr;

    virtual MouseState* GetMousePointerEventData() { return GetMousePointerEventDataOf(0); }
    virtual MouseState* GetMousePointerEventDataOf(int32_t id);
    virtual void ProcessMove(PointerEventData* pointerEvent);
    virtual void ProcessDrag(PointerEventData* pointerEvent);
    bool IsPointerOverGameObject(int32_t pointerId) override;
    corvid::String* ToString();

    // True when the record was created by this call.
    bool GetPointerData(int32_t id, PointerEventData*& data, bool create);
    void RemovePointerData(PointerEventData* data);
    PointerEventData* GetTouchPointerEventData(Touch input, bool& pressed, bool& released);
    static void CopyFromTo(PointerEventData* from, PointerEventData* to);
    PointerEventData::FramePressState StateForMouseButton(int32_t buttonId);
    PointerEventData* GetLastPointerEventData(int32_t id);
    static bool ShouldStartDrag(Vector2 pressPos, Vector2 currentPos, float threshold, bool useDragThreshold);
    void ClearSelection();
    void DeselectIfSelectionChanged(GameObject* currentOverGo, BaseEventData* pointerEvent);

protected:
    // The press and release steps shared by the touch and mouse paths; a touch
    // enters on its press and exits up the hierarchy on its release.
    void PressPointer(PointerEventData* pointerEvent, GameObject* currentOverGo, bool touch);
    void ReleasePointer(PointerEventData* pointerEvent, GameObject* currentOverGo, bool touch);
    void PressAndReleaseTouch(PointerEventData* pointerEvent, bool pressed, bool released,
                              PointerEventData*& lastPointerEvent);
    // Every touch of the frame but those of type 1; true when any is down.
    bool ProcessTouches(PointerEventData*& lastPointerEvent);
    corvid::Dictionary<int32_t, PointerEventData*>* PointerData();
    MouseState* Snapshot();
};

class StandaloneInputModule : public PointerInputModule
{
public:
    float m_LastMoveTime = 0.0f;
    Vector2 m_LastMove;
    int32_t m_MoveStreak = 0;
    Vector2 m_PreviousMousePosition;
    Vector2 m_CurrentMousePosition;
    GameObject* m_CurrentFocused = nullptr;
    PointerEventData* m_LastPointerEvent = nullptr;
    corvid::String* m_HorizontalAxis = nullptr;
    corvid::String* m_VerticalAxis = nullptr;
    corvid::String* m_SubmitButton = nullptr;
    corvid::String* m_CancelButton = nullptr;
    float m_InputActionsPerSecond = 10.0f;
    float m_RepeatDelay = 0.5f;
    bool m_ForceModuleActive = false;

    // The field initialisers of the script: the input manager's default axis names.
    void Construct();

    corvid::String* get_horizontalAxis() { return m_HorizontalAxis; }
    void set_horizontalAxis(corvid::String* value) { m_HorizontalAxis = value; }
    corvid::String* get_verticalAxis() { return m_VerticalAxis; }
    void set_verticalAxis(corvid::String* value) { m_VerticalAxis = value; }
    corvid::String* get_submitButton() { return m_SubmitButton; }
    void set_submitButton(corvid::String* value) { m_SubmitButton = value; }
    corvid::String* get_cancelButton() { return m_CancelButton; }
    void set_cancelButton(corvid::String* value) { m_CancelButton = value; }
    float get_inputActionsPerSecond() { return m_InputActionsPerSecond; }
    void set_inputActionsPerSecond(float value) { m_InputActionsPerSecond = value; }
    float get_repeatDelay() { return m_RepeatDelay; }
    void set_repeatDelay(float value) { m_RepeatDelay = value; }
    bool get_forceModuleActive() { return m_ForceModuleActive; }
    void set_forceModuleActive(bool value) { m_ForceModuleActive = value; }
    int32_t get_inputMode() { return 0; }
    bool get_allowActivationOnMobileDevice() { return m_ForceModuleActive; }
    void set_allowActivationOnMobileDevice(bool value) { m_ForceModuleActive = value; }
    bool ForceAutoSelect() { return false; }

    void UpdateModule() override;
    bool IsModuleSupported() override;
    bool ShouldActivateModule() override;
    void ActivateModule() override;
    void DeactivateModule() override { ClearSelection(); }
    void Process() override;

    bool SendUpdateEventToSelectedObject();
    bool SendMoveEventToSelectedObject();
    bool SendSubmitEventToSelectedObject();
    bool ProcessTouchEvents();
    void ProcessTouchPress(PointerEventData* pointerEvent, bool pressed, bool released);
    Vector2 GetRawMoveVector();
    void ProcessMouseEvent() { ProcessMouseEventOf(0); }
    void ProcessMouseEventOf(int32_t id);
    void ProcessMousePress(MouseButtonEventData* data);
    GameObject* GetCurrentFocusedGameObject() { return m_CurrentFocused; }

private:
    bool Unfocused();
    corvid::String* Name(corvid::String*& slot, const char* fallback);
};

// The older touch-only module: touches as the standalone module handles them,
// without navigation, submit or cancel; without touch support the left mouse
// button is fed through the touch path as one simulated touch.
class TouchInputModule : public PointerInputModule
{
public:
    Vector2 m_PreviousMousePosition;
    Vector2 m_CurrentMousePosition;
    PointerEventData* m_LastPointerEvent = nullptr;
    bool m_ForceModuleActive = false;

    bool get_forceModuleActive() { return m_ForceModuleActive; }
    void set_forceModuleActive(bool value) { m_ForceModuleActive = value; }
    bool get_allowActivationOnStandalone() { return m_ForceModuleActive; }
    void set_allowActivationOnStandalone(bool value) { m_ForceModuleActive = value; }

    void UpdateModule() override;
    bool IsModuleSupported() override;
    bool ShouldActivateModule() override;
    void Process() override;
    void DeactivateModule() override { ClearSelection(); }
    corvid::String* ToString();

    bool UseFakeInput();
    void FakeTouches();
    void ProcessTouchEvents();
    void ProcessTouchPress(PointerEventData* pointerEvent, bool pressed, bool released);
};

bool RegisterPointerInputModules(corvid::Image* image);
} // namespace OrreryEngine::EventSystems
