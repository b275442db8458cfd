#pragma once
// Starts, once per test process, the engine without graphics and the managed
// runtime with the engine's script assemblies, the web-request assembly and
// the script-field test assemblies, with a script manager that builds the
// script-field tables (the JSON kinds' among them) and the bindings the web
// and JSON tests call.
//
//   static void SetUpTestSuite() { ASSERT_TRUE(StartWebServicesScriptRuntime()); }
//   StartWebServicesScripts();   // where the engine is started already
//
// Main thread.
#include "Modules/OrreryWebRequest/Public/WebRequestBindings.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Mono/Tests/FieldTestScripts.h"
#include "Runtime/Scripting/Bindings/Core/CoreBindings.h"
#include "Runtime/Scripting/Bindings/Math/ValueTypeBindings.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Runtime/Scripting/Bridge/ScriptingManager.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Scripts/Engine/EngineAssemblies.h"
#include "Scripts/Engine/WebRequest/WebRequestClasses.h"
#include "corvid/ClassLibrary.h"

#include <cstdint>

// The JSON tests' own script classes ("JSONScripts.dll").
bool RegisterJSONTestScriptAssembly();

namespace web_services_test_detail
{
// The form boundary's draws; the real generator is the services' binding.
inline int32_t FixedRange(int32_t min, int32_t)
{
    return min;
}
} // namespace web_services_test_detail

// The scripting half alone, for a process whose engine is already up (a fuzzer's).
inline bool StartWebServicesScripts()
{
    if (!RegisterEngineScriptAssemblies() || !RegisterWebRequestScriptAssembly() ||
        !RegisterFieldTestScriptAssembly() || !RegisterJSONTestScriptAssembly())
        return false;
    const char* arguments[1] = {""};
    if (!InitializeCorvidFromMain("/tmp", "/tmp", 1, arguments))
        return false;
    RegisterCoreBindings(); // the operations' finalizers release through them
    RegisterWebRequestBindings();
    RegisterValueTypeBindings(); // curves, gradients and rect offsets own native records
    scripting_add_internal_call("OrreryEngine.Random::RandomRangeInt",
                                reinterpret_cast<const void*>(&web_services_test_detail::FixedRange));
    // The script manager loads the assemblies and makes the script-field tables.
    MonoManager* mono = Object::Produce<MonoManager>();
    mono->SetAssemblyNames({core::string("OrreryEngine.dll"), core::string("OrreryEngine.CoreModule.dll"),
                            core::string("FieldScripts.dll"), core::string("JSONScripts.dll")});
    SetManagerPtrInContext(ManagerContext::kMonoManager, mono);
    mono->AwakeFromLoad(kDidLoadFromDisk);
    return true;
}

inline bool StartWebServicesScriptRuntime()
{
    static int s_Started = -1;
    if (s_Started != -1)
        return s_Started == 1;
    s_Started = 0;
    if (!InitializeEngineNoGraphics() || !StartWebServicesScripts())
        return false;
    s_Started = 1;
    return true;
}
