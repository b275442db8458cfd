#include "Runtime/Modules/ModuleManager.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/HashMap.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace module_manager_detail
{
// Module name to module handle; created by the start-up registry.
typedef core::hash_map<core::string, void*> ModuleHandleMap;
RuntimeStatic<ModuleHandleMap, true> g_ModuleHandles(kMemManager, "", "", kInitializeOnRuntimeInitialize);

// Zero before any static constructor runs, so an announcement may come first.
constinit StaticModuleRegisterFunction* g_StaticModuleRegisterFunctions[kStaticModuleCount] = {};

const char* const kStaticModuleNames[kStaticModuleCount] = {
#define ORRERY_STATIC_MODULE(Name) #Name,
#include "Runtime/Modules/StaticModules.def"
#undef ORRERY_STATIC_MODULE
};
} // namespace module_manager_detail

StaticModuleAnnouncement::StaticModuleAnnouncement(StaticModule module, StaticModuleRegisterFunction* registerFunction)
{
    module_manager_detail::g_StaticModuleRegisterFunctions[module] = registerFunction;
}

StaticModuleRegisterFunction* GetStaticModuleRegisterFunction(StaticModule module)
{
    return module_manager_detail::g_StaticModuleRegisterFunctions[module];
}

const char* GetStaticModuleName(StaticModule module)
{
    return module_manager_detail::kStaticModuleNames[module];
}

ModuleManager::ModuleManager() : m_IsLoaded(false) {}

ModuleManager& ModuleManager::Get()
{
    // Function-local so that a static constructor of another file may ask for
    // the manager before this file's statics are constructed.
    static RuntimeStatic<ModuleManager, false> s_ModuleManager(kMemManager, "", "", kInitializeOnFirstUse);
    s_ModuleManager.EnsureInitialized();
    return *s_ModuleManager;
}

void ModuleManager::Load()
{
    if (m_IsLoaded)
        return;
    // Set first: a module, initialiser or loaded callback that asks for Load
    // again must not register every module a second time.
    m_IsLoaded = true;

    RegisterStaticallyLinkedModulesGranular();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    m_LoadedCallbacks.Invoke(*this);
}

void RegisterStaticallyLinkedModulesGranular()
{
    for (int module = 0; module < kStaticModuleCount; ++module)
    {
        if (StaticModuleRegisterFunction* registerFunction = GetStaticModuleRegisterFunction(StaticModule(module)))
            registerFunction();
    }
}
