/*
 * Creates the GUI module object when the module manager runs the initialise callback, publishes it
 * through SetIIMGUI, and takes it down again on cleanup. Calls made through the interface are
 * passed on to the GUI manager, the free GUI function or the script hooks, with a fallback answer
 * where a manager or hook is missing.
 */
#include "Modules/IMGUI/IMGUIModule.h"

#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/GUIStyleResources.h"
#include "Runtime/Modules/ModuleManager.h"

namespace imgui_module_detail
{
IMGUIModule* s_Module = nullptr;

// The GUI's internal calls are registered with every other binding at start-up.
void RegisterModuleICalls_IMGUI() {}

void InitializeModule_IMGUI()
{
    s_Module = new IMGUIModule();
    SetIIMGUI(s_Module);
    GUIManager::InitGUIManager();
}

void CleanupModule_IMGUI()
{
    // The interface pointer is cleared before the delete, so GetIIMGUI does not hand out a module
    // that has already been freed.
    GUIManager::CleanupGUIManager();
    SetIIMGUI(nullptr);
    delete s_Module;
    s_Module = nullptr;
}
} // namespace imgui_module_detail

bool IMGUIModule::MonoBehaviourDoGUI(int displayIndex, ObjectGUIState& objectState, int layoutType, int skinMode,
                                     const GUIScriptCall& call)
{
    // The leading :: selects the free function. Without it the name would resolve to this method,
    // which would call itself without end.
    return ::MonoBehaviourDoGUI(displayIndex, objectState, layoutType, skinMode, call);
}

void IMGUIModule::AddGUIScript(ListNode<MonoBehaviour>& node)
{
    // With no manager the node is dropped silently; nothing here remembers it for a later try.
    if (GUIManager* manager = GetGUIManagerPtr())
        manager->AddGUIScript(node);
}

ScriptingClass* IMGUIModule::GetGUIStyleScriptingClass()
{
    // Without the script side's classes style fields stay unserialized.
    const GUIScriptHooks& hooks = GetGUIScriptHooks();
    return hooks.guiStyleClass != nullptr ? hooks.guiStyleClass() : nullptr;
}

int IMGUIModule::QueryGUIDisplayTarget(ScriptingClass* scriptClass)
{
    // Without the display attribute's script helper every class draws on display 0.
    const GUIScriptHooks& hooks = GetGUIScriptHooks();
    // The result is a bit mask, not an index: 1 is 1 << 0, which stands for display 0.
    return scriptClass != nullptr && hooks.guiDisplayTarget != nullptr ? hooks.guiDisplayTarget(scriptClass) : 1;
}

void RegisterModule_IMGUI()
{
    ModuleManager& manager = ModuleManager::Get();
    manager.GetRegisterInternalCallsCallbacks().Register(imgui_module_detail::RegisterModuleICalls_IMGUI);
    manager.GetModuleInitializeCallbacks().Register(imgui_module_detail::InitializeModule_IMGUI);
    manager.GetModuleCleanupCallbacks().Register(imgui_module_detail::CleanupModule_IMGUI);
    RegisterGUIStyleCleanup();
}
ORRERY_REGISTER_STATIC_MODULE(IMGUI)
