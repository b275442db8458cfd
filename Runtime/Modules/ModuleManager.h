#pragma once
// Collects each statically linked module's start-up, internal-call registration
// and clean-up functions, and runs the start-up registry once they are in.
//
//   // A module's registration function (listed in StaticModules.def):
//   void RegisterModule_Physics()
//   {
//       ModuleManager& manager = ModuleManager::Get();
//       manager.GetModuleInitializeCallbacks().Register(InitializeModule_Physics);
//       manager.GetModuleCleanupCallbacks().Register(CleanupModule_Physics);
//   }
//
//   // Engine start-up and shut-down, on the main thread:
//   ModuleManager::Get().Load();                                  // once; later calls do nothing
//   ModuleManager::Get().GetModuleInitializeCallbacks().Invoke();
//   ...
//   ModuleManager::Get().GetModuleCleanupCallbacks().Invoke();
#include "Runtime/Core/Callbacks/CallbackArray.h"

class ModuleManager
{
public:
    ModuleManager();

    // Created on first call.
    static ModuleManager& Get();

    // Registers every statically linked module, runs the start-up registry's
    // initialisers that have not run, then the loaded callbacks. Only the first
    // call does anything.
    void Load();
    bool IsLoaded() const { return m_IsLoaded; }

    CallbackArray& GetModuleInitializeCallbacks() { return m_InitializeCallbacks; }
    CallbackArray& GetRegisterInternalCallsCallbacks() { return m_RegisterInternalCallsCallbacks; }
    CallbackArray& GetModuleCleanupCallbacks() { return m_CleanupCallbacks; }
    CallbackArray1<ModuleManager&>& GetLoadedCallbacks() { return m_LoadedCallbacks; }

private:
    CallbackArray m_InitializeCallbacks;
    CallbackArray m_RegisterInternalCallsCallbacks;
    CallbackArray m_CleanupCallbacks;
    CallbackArray1<ModuleManager&> m_LoadedCallbacks;
    bool m_IsLoaded;
};

// Calls every RegisterModule_ function of StaticModules.def, in its order.
void RegisterStaticallyLinkedModulesGranular();

#define ORRERY_STATIC_MODULE(Name) void RegisterModule_##Name();
#include "Runtime/Modules/StaticModules.def"
#undef ORRERY_STATIC_MODULE
