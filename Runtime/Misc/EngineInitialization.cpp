#include "Runtime/Misc/EngineInitialization.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Modules/ModuleManager.h"
#include "Runtime/Threads/Thread.h"

namespace engine_initialization_detail
{
static bool s_GraphicsInitialized = false;
} // namespace engine_initialization_detail

bool InitializeEngineNoGraphics()
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    RegisterAllClasses();
    TypeManager::Get().InitializeAllTypes();
    // Classes register their message handlers in their initialise hooks: the
    // messages must have their ids by then.
    MessageHandler::Get().Initialize(Object::GetTypeStatic());
    ManagerContextInitializeClasses();

    ModuleManager& modules = ModuleManager::Get();
    modules.Load();
    modules.GetModuleInitializeCallbacks().Invoke();

    TypeManager::Get().CallInitializeTypes();
    return true;
}

bool InitializeEngineGraphics()
{
    if (engine_initialization_detail::s_GraphicsInitialized)
        return true;
    engine_initialization_detail::s_GraphicsInitialized = true;
    TypeManager::Get().CallPostInitializeTypes();
    MessageHandler::Get().ResolveCallbacks();
    return true;
}

void CleanupEngine()
{
    ModuleManager& modules = ModuleManager::Get();
    modules.Load();
    modules.GetModuleCleanupCallbacks().Invoke();
    MessageHandler::Get().Cleanup();
    TypeManager::Get().CleanupAllTypes();
    engine_initialization_detail::s_GraphicsInitialized = false;
}
