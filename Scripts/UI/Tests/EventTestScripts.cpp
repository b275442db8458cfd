#include "Scripts/UI/Tests/EventTestScripts.h"

#include "Scripts/UI/EventSystem.h"
#include "Scripts/UI/ExecuteEvents.h"
#include "Scripts/UI/Tests/UITestSupport.h"
#include "corvid/ClassBuilder.h"

#include <string>

namespace event_test_scripts
{
using es::ExecuteEvents;
using ui_test_support::Seen;

void RecordingHandler::Record(const char* what)
{
    Seen().push_back(std::string(corvid::ToUTF8(m_Id).c_str()) + ":" + what);
}

void RecordingHandler::OnPointerDown(es::PointerEventData* data)
{
    Record("down");
    if (m_Throw)
        corvid::RaiseException("System", "InvalidOperationException", "%s failed", corvid::ToUTF8(m_Id).c_str());
    if (m_NestedRoot)
    {
        OrreryEngine::GameObject* taker =
            ExecuteEvents::ExecuteHierarchy(m_NestedRoot, data, ExecuteEvents::get_pointerDownHandler());
        Seen().push_back(std::string("nested:") + (taker ? corvid::ToUTF8(taker->get_name()).c_str() : "none"));
    }
}

void RecordingHandler::OnSelect(es::BaseEventData* data)
{
    Record("select");
    if (m_SelectOnSelect)
        es::EventSystem::get_current()->SetSelectedGameObject(m_SelectOnSelect, data);
}

void RecordingModule::Record(const char* what)
{
    Seen().push_back(std::string(corvid::ToUTF8(m_Id).c_str()) + ":" + what);
}

namespace
{
void PopulateEventTestScripts(corvid::Image* image)
{
    using namespace corvid;
    using H = RecordingHandler;
    CORVID_CLASS(image, RecordingHandler, "UITests", "RecordingHandler")
        .Parent<es::UIBehaviour>()
        .Implements(ClassOf<es::IPointerDownHandler>::Get())
        .Implements(ClassOf<es::IPointerEnterHandler>::Get())
        .Implements(ClassOf<es::IPointerExitHandler>::Get())
        .Implements(ClassOf<es::ISelectHandler>::Get())
        .Implements(ClassOf<es::IDeselectHandler>::Get())
        .Field("m_Id", &H::m_Id)
        .Field("m_Throw", &H::m_Throw)
        .Field("m_NestedRoot", &H::m_NestedRoot)
        .Field("m_SelectOnSelect", &H::m_SelectOnSelect)
        .Method<&H::OnPointerDown>("OnPointerDown")
        .Method<&H::OnPointerEnter>("OnPointerEnter")
        .Method<&H::OnPointerExit>("OnPointerExit")
        .Method<&H::OnSelect>("OnSelect")
        .Method<&H::OnDeselect>("OnDeselect")
        .Register();
    es::PublishEventHandler<es::IPointerDownHandler, H>();
    es::PublishEventHandler<es::IPointerEnterHandler, H>();
    es::PublishEventHandler<es::IPointerExitHandler, H>();
    es::PublishEventHandler<es::ISelectHandler, H>();
    es::PublishEventHandler<es::IDeselectHandler, H>();
    using M = RecordingModule;
    CORVID_CLASS(image, RecordingModule, "UITests", "RecordingModule")
        .Parent<es::BaseInputModule>()
        .Field("m_Id", &M::m_Id)
        .Field("m_Supported", &M::m_Supported)
        .Field("m_Activate", &M::m_Activate)
        .Method<&M::Process>("Process", kMethodVirtual)
        .Method<&M::UpdateModule>("UpdateModule", kMethodVirtual)
        .Method<&M::ActivateModule>("ActivateModule", kMethodVirtual)
        .Method<&M::DeactivateModule>("DeactivateModule", kMethodVirtual)
        .Method<&M::IsModuleSupported>("IsModuleSupported", kMethodVirtual)
        .Method<&M::ShouldActivateModule>("ShouldActivateModule", kMethodVirtual)
        .Register();
}
const bool s_Populated = ui_test_support::AddPopulateStep(&PopulateEventTestScripts);
} // namespace
} // namespace event_test_scripts
