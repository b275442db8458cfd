// The connect module: the settings class announces itself; the module starts
// the player session service and then the analytics client at its
// initialisation, and ends them in reverse order at clean-up.
#include "Runtime/Modules/ModuleManager.h"
#include "Runtime/OrreryConnect/OrreryConnectClient.h"
#include "Runtime/OrreryConnect/OrreryConnectService.h"

namespace orrery_connect_module_detail
{
void RegisterModuleICalls_OrreryConnect() {}

void InitializeModule_OrreryConnect()
{
    OrreryConnectService::StaticInitialize();
    OrreryEngine::Connect::OrreryConnectClient::StaticInitialize();
}

void CleanupModule_OrreryConnect()
{
    OrreryEngine::Connect::OrreryConnectClient::StaticDestroy();
    OrreryConnectService::StaticDestroy();
}
} // namespace orrery_connect_module_detail

void RegisterModule_OrreryConnect()
{
    using namespace orrery_connect_module_detail;
    ModuleManager& manager = ModuleManager::Get();
    manager.GetRegisterInternalCallsCallbacks().Register(RegisterModuleICalls_OrreryConnect);
    manager.GetModuleInitializeCallbacks().Register(InitializeModule_OrreryConnect);
    manager.GetModuleCleanupCallbacks().Register(CleanupModule_OrreryConnect);
}
ORRERY_REGISTER_STATIC_MODULE(OrreryConnect)
