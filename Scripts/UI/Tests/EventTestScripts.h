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
} // namespace event_test_scripts
