// The UI module's registration: the canvas classes register through their own
// class set-up; the module itself has nothing to start or stop.
#include "Runtime/Modules/ModuleManager.h"

namespace ui_module_detail
{
void RegisterModuleICalls_UI() {}
void InitializeModule_UI() {}
void CleanupModule_UI() {}
} // namespace ui_module_detail

void RegisterModule_UI()
{
    ModuleManager& manager = ModuleManager::Get();
    manager.GetRegisterInternalCallsCallbacks().Register(ui_module_detail::RegisterModuleICalls_UI);
    manager.GetModuleInitializeCallbacks().Register(ui_module_detail::InitializeModule_UI);
    manager.GetModuleCleanupCallbacks().Register(ui_module_detail::CleanupModule_UI);
}
ORRERY_REGISTER_STATIC_MODULE(UI)
