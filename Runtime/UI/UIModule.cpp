// The UI module's registration: the canvas classes register through their own
// class set-up; the module binds the scripts' canvas calls and hands the
// canvas manager the scripts' will-render event.
#include "Runtime/Modules/ModuleManager.h"
#include "Runtime/UI/UIBindings.h"

namespace ui_module_detail
{
void RegisterModuleICalls_UI()
{
    RegisterUIBindings();
}
void InitializeModule_UI()
{
    InstallUIWillRenderCallback(true);
}
void CleanupModule_UI()
{
    InstallUIWillRenderCallback(false);
}
} // namespace ui_module_detail

void RegisterModule_UI()
{
    ModuleManager& manager = ModuleManager::Get();
    manager.GetRegisterInternalCallsCallbacks().Register(ui_module_detail::RegisterModuleICalls_UI);
    manager.GetModuleInitializeCallbacks().Register(ui_module_detail::InitializeModule_UI);
    manager.GetModuleCleanupCallbacks().Register(ui_module_detail::CleanupModule_UI);
}
ORRERY_REGISTER_STATIC_MODULE(UI)
