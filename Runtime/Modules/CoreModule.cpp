#include "Runtime/Modules/ModuleManager.h"

namespace core_module_detail
{
// The core has no work of its own at these points; it registers so that it is
// listed like every other module.
void InitializeModule_Core() {}

void CleanupModule_Core() {}

void RegisterInternalCalls_Core() {}
} // namespace core_module_detail

void RegisterModule_Core()
{
    ModuleManager& manager = ModuleManager::Get();
    manager.GetRegisterInternalCallsCallbacks().Register(core_module_detail::RegisterInternalCalls_Core);
    manager.GetModuleInitializeCallbacks().Register(core_module_detail::InitializeModule_Core);
    manager.GetModuleCleanupCallbacks().Register(core_module_detail::CleanupModule_Core);
}
ORRERY_REGISTER_STATIC_MODULE(Core)
