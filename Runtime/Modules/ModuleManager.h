#pragma once
// Collects each statically linked module's start-up, internal-call registration
// and clean-up functions, and runs the start-up registry once they are in.
//
//   // A module's registration function (its line in StaticModules.def enabled),
//   // in the module's own folder, announced beside it:
//   void RegisterModule_Physics()
//   {
//       ModuleManager& manager = ModuleManager::Get();
//       manager.GetModuleInitializeCallbacks().Register(InitializeModule_Physics);
//       manager.GetModuleCleanupCallbacks().Register(CleanupModule_Physics);
//   }
//   ORRERY_REGISTER_STATIC_MODULE(Physics)
//
//   // Engine start-up and shut-down, on the main thread:
//   ModuleManager::Get().Load();                                  // once; later calls do nothing
//   ModuleManager::Get().GetModuleInitializeCallbacks().Invoke();
//   ...
//   ModuleManager::Get().GetModuleCleanupCallbacks().Invoke();
//
// Threading: main thread only. The announcements run during static
// construction and only store a function pointer in a constant-initialised
// table, so their order does not matter.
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

// The modules of StaticModules.def, in its order.
enum StaticModule
{
#define ORRERY_STATIC_MODULE(Name) kStaticModule_##Name,
#include "Runtime/Modules/StaticModules.def"
#undef ORRERY_STATIC_MODULE
    kStaticModuleCount
};

typedef void StaticModuleRegisterFunction();

// A module announces its RegisterModule_ function from its own folder, so that
// the manager, below every module, refers to none of them: a program registers
// exactly the modules it links.
struct StaticModuleAnnouncement
{
    StaticModuleAnnouncement(StaticModule module, StaticModuleRegisterFunction* registerFunction);
};

#define ORRERY_REGISTER_STATIC_MODULE(Name)                                                                            \
    static StaticModuleAnnouncement s_StaticModuleAnnouncement_##Name(kStaticModule_##Name, &RegisterModule_##Name);

// The announced function of a module; null when the program does not link it.
StaticModuleRegisterFunction* GetStaticModuleRegisterFunction(StaticModule module);
const char* GetStaticModuleName(StaticModule module);

// Calls every announced RegisterModule_ function, in the order of StaticModules.def.
void RegisterStaticallyLinkedModulesGranular();

#define ORRERY_STATIC_MODULE(Name) void RegisterModule_##Name();
#include "Runtime/Modules/StaticModules.def"
#undef ORRERY_STATIC_MODULE
