#pragma once
// Script classes the event tests share: a handler that records what reached
// it (and may fail, select or walk again from inside), and an input module
// whose answers a test sets and whose calls it records.
//
//   RecordingHandler* h = ...;   h->m_Throw = true;   // the next event raises "<id> failed"
//
// Main thread only.
#include "Scripts/UI/EventData.h"
#include "Scripts/UI/InputModules.h"
#include "Scripts/UI/Raycasters.h"
#include "Scripts/UI/UIBehaviour.h"

namespace event_test_scripts
{
namespace es = OrreryEngine::EventSystems;

class RecordingHandler : public es::UIBehaviour
{
public:
    corvid::String* m_Id = nullptr;
    bool m_Throw = false;
    OrreryEngine::GameObject* m_NestedRoot = nullptr; // walked again from OnPointerDown
    OrreryEngine::GameObject* m_SelectOnSelect = nullptr;

    void Record(const char* what);
    void OnPointerDown(es::PointerEventData* data);
    void OnPointerEnter(es::PointerEventData* data) { (void)data, Record("enter"); }
    void OnPointerExit(es::PointerEventData* data) { (void)data, Record("exit"); }
    void OnSelect(es::BaseEventData* data);
    void OnDeselect(es::BaseEventData* data) { (void)data, Record("deselect"); }
};

class RecordingModule : public es::BaseInputModule
{
public:
    corvid::String* m_Id = nullptr;
    bool m_Supported = true;
    bool m_Activate = false;

    void Record(const char* what);
    void Process() override { Record("process"); }
    void UpdateModule() override { Record("update"); }
    void ActivateModule() override { Record("activate"); }
    void DeactivateModule() override { Record("deactivate"); }
    bool IsModuleSupported() override { return m_Supported; }
    bool ShouldActivateModule() override { return BaseInputModule::ShouldActivateModule() && m_Activate; }
};
// A control's handlers: press, release, click (with its count) and navigation.
class ClickHandler : public RecordingHandler
{
public:
    void OnPointerUp(es::PointerEventData* data) { (void)data, Record("up"); }
    void OnPointerClick(es::PointerEventData* data);
    void OnMove(es::AxisEventData* data);
    void OnSubmit(es::BaseEventData* data) { (void)data, Record("submit"); }
    void OnCancel(es::BaseEventData* data) { (void)data, Record("cancel"); }
};

// A draggable parent: drag and drop events.
class DragHandler : public RecordingHandler
{
public:
    void OnInitializePotentialDrag(es::PointerEventData* data) { (void)data, Record("potential"); }
    void OnBeginDrag(es::PointerEventData* data) { (void)data, Record("begin"); }
    void OnDrag(es::PointerEventData* data) { (void)data, Record("drag"); }
    void OnEndDrag(es::PointerEventData* data) { (void)data, Record("end"); }
    void OnDrop(es::PointerEventData* data) { (void)data, Record("drop"); }
};

// Device input a test sets: touches, the mouse, axes and buttons.
class FakeInput : public es::BaseInput
{
public:
    OrreryEngine::Touch m_Touches[4];
    int32_t m_TouchCount = 0;
    bool m_MousePresent = false;
    float m_Horizontal = 0.0f;
    bool m_HorizontalDown = false;
    bool m_SubmitDown = false;
    bool m_CancelDown = false;
    bool m_MouseDown = false;
    bool m_MouseUp = false;
    bool m_MouseHeld = false;
    bool m_NoTouch = false;
    OrreryEngine::Vector2 m_MousePosition;

    bool get_mousePresent() override { return m_MousePresent; }
    bool get_touchSupported() override { return !m_NoTouch; }
    bool GetMouseButton(int32_t button) override { return button == 0 && m_MouseHeld; }
    int32_t get_touchCount() override { return m_TouchCount; }
    OrreryEngine::Touch GetTouch(int32_t index) override { return m_Touches[index]; }
    OrreryEngine::Vector2 get_mousePosition() override { return m_MousePosition; }
    OrreryEngine::Vector2 get_mouseScrollDelta() override { return OrreryEngine::Vector2(); }
    bool GetMouseButtonDown(int32_t button) override { return button == 0 && m_MouseDown; }
    bool GetMouseButtonUp(int32_t button) override { return button == 0 && m_MouseUp; }
    float GetAxisRaw(corvid::String* axisName) override;
    bool GetButtonDown(corvid::String* buttonName) override;
    // One touch of this frame; phase 0 began, 1 moved, 3 ended, 4 cancelled.
    void SetTouch(int32_t index, int32_t fingerId, float x, float y, int32_t phase);
};

// Hits its target wherever the pointer is left of x = 100.
class FakeRaycaster : public es::BaseRaycaster
{
public:
    OrreryEngine::GameObject* m_Target = nullptr;

    void Raycast(es::PointerEventData* eventData, corvid::List<es::RaycastResult>* resultAppendList) override;
};

// The unscaled time the scripts read, once the test clock replaces the engine's.
void InstallTestClock();
void SetUnscaledTime(float seconds);
} // namespace event_test_scripts
