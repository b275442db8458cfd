#include "Runtime/Modules/ModuleManager.h"

#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace module_manager_tests
{
int g_InitializerRuns = 0;
int g_LoadedCallbackRuns = 0;
ModuleManager* g_LoadedWith = nullptr;

void CountInitializer(void*)
{
    ++g_InitializerRuns;
}

void CountLoaded(ModuleManager& manager)
{
    ++g_LoadedCallbackRuns;
    g_LoadedWith = &manager;
    manager.Load(); // asking again from inside the load does nothing
}

TEST(ModuleManager, GetReturnsOneManagerAllocatedUnderItsAlignment)
{
    ModuleManager& manager = ModuleManager::Get();
    EXPECT_EQ(&manager, &ModuleManager::Get());
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(&manager) % 16);
}

TEST(ModuleManager, AProgramRegistersOnlyTheModulesItLinks)
{
    // This program links the core, not the Game Center module above it.
    EXPECT_EQ(&RegisterModule_Core, GetStaticModuleRegisterFunction(kStaticModule_Core));
    EXPECT_EQ(nullptr, GetStaticModuleRegisterFunction(kStaticModule_GameCenter));
    EXPECT_STREQ("GameCenter", GetStaticModuleName(kStaticModule_GameCenter));
    // The list's order is the registration order.
    EXPECT_LT(int(kStaticModule_GameCenter), int(kStaticModule_Core));
}

TEST(ModuleManager, LoadRegistersModulesAndRunsTheRegistryOnlyOnce)
{
    ModuleManager& manager = ModuleManager::Get();
    // The process loads at most once; a repeated test run finds it loaded.
    const bool firstLoad = !manager.IsLoaded();
    const uint32_t initializeBefore = manager.GetModuleInitializeCallbacks().GetNumRegistered();

    g_InitializerRuns = g_LoadedCallbackRuns = 0;
    RegisterRuntimeInitializeAndCleanup registration(CountInitializer, nullptr, 0, nullptr);
    ASSERT_TRUE(manager.GetLoadedCallbacks().Register(CountLoaded));

    manager.Load();
    const uint32_t initializeAfterFirst = manager.GetModuleInitializeCallbacks().GetNumRegistered();
    manager.Load();
    manager.GetLoadedCallbacks().Unregister(CountLoaded);

    EXPECT_TRUE(manager.IsLoaded());
    EXPECT_EQ(initializeAfterFirst, manager.GetModuleInitializeCallbacks().GetNumRegistered());
    if (firstLoad)
    {
        // At least the core module registered.
        EXPECT_GT(initializeAfterFirst, initializeBefore);
        EXPECT_TRUE(manager.GetModuleCleanupCallbacks().AnyRegistered());
        EXPECT_TRUE(manager.GetRegisterInternalCallsCallbacks().AnyRegistered());
        EXPECT_EQ(1, g_InitializerRuns);
        EXPECT_EQ(1, g_LoadedCallbackRuns);
        EXPECT_EQ(&manager, g_LoadedWith);
    }
    else
    {
        EXPECT_EQ(0, g_InitializerRuns);
        EXPECT_EQ(0, g_LoadedCallbackRuns);
    }

    // The module callbacks are the core's, which do nothing.
    manager.GetModuleInitializeCallbacks().Invoke();
    manager.GetModuleCleanupCallbacks().Invoke();
}
} // namespace module_manager_tests
