// What the player links registers through its own module: every module of
// StaticModules.def is announced, and no linked class hides behind a Stub line.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/RuntimeTypes.h"
#include "Runtime/Modules/ModuleManager.h"

namespace static_registration_tests
{
TEST(StaticRegistration, EveryModuleOfTheListIsLinkedIntoThePlayer)
{
    for (int module = 0; module < kStaticModuleCount; ++module)
    {
        EXPECT_NE(nullptr, GetStaticModuleRegisterFunction(StaticModule(module)))
            << "RegisterModule_" << GetStaticModuleName(StaticModule(module)) << " is listed but not announced";
    }
}

TEST(StaticRegistration, NoLinkedClassHasAStubLine)
{
    for (int decl = 0; decl < kRuntimeTypeDeclarationCount; ++decl)
    {
        const RuntimeTypeDeclarationInfo& info = kRuntimeTypeDeclarations[decl];
        const bool linked = GetRuntimeClassRegistrationHook(RuntimeTypeDeclaration(decl)) != nullptr;
        if (!info.isClass)
        {
            EXPECT_FALSE(linked) << info.name << " is linked but its line in RuntimeTypes.def says Stub";
        }
        if (info.isModuleClass)
        {
            EXPECT_TRUE(linked) << info.name << " is a ModuleClass line but no linked module registers it";
        }
    }
}
} // namespace static_registration_tests
