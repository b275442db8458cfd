// The cloud services module: the services manager's class announces itself;
// the module stores the manager's EarlyUpdate step, which runs the manager of
// slot 19 when the global managers hold one.
#include "Runtime/CloudWebServices/CloudWebServicesManager.h"
#include "Runtime/Interfaces/PlayerLoopCallbacks.h"
#include "Runtime/Modules/ModuleManager.h"

namespace cloud_web_services_module_detail
{
void RegisterModuleICalls_CloudWebServices() {}

void InitializeModule_CloudWebServices()
{
    gPlayerLoopCallbacks.EarlyUpdate.CloudWebServicesUpdate = &CloudWebServicesUpdate;
}

void CleanupModule_CloudWebServices()
{
    gPlayerLoopCallbacks.EarlyUpdate.CloudWebServicesUpdate = nullptr;
}
} // namespace cloud_web_services_module_detail

void RegisterModule_CloudWebServices()
{
    using namespace cloud_web_services_module_detail;
    ModuleManager& manager = ModuleManager::Get();
    manager.GetRegisterInternalCallsCallbacks().Register(RegisterModuleICalls_CloudWebServices);
    manager.GetModuleInitializeCallbacks().Register(InitializeModule_CloudWebServices);
    manager.GetModuleCleanupCallbacks().Register(CleanupModule_CloudWebServices);
}
ORRERY_REGISTER_STATIC_MODULE(CloudWebServices)
