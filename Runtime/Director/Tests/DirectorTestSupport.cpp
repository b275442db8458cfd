/*
 * Starts the engine and then the scripting runtime at most once per process: each start runs as
 * the initializer of a function-local static, so later calls get the stored answer, a failure
 * included. Test assemblies gather in a list that the scripting start reads once, so a name added
 * after it has no effect. The event log kept here is shared by the whole program, and the fixture
 * clears it before each test.
 */
#include "Runtime/Director/Tests/DirectorTestSupport.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Scripting/Bridge/ScriptingManager.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Scripts/Engine/EngineAssemblies.h"
#include "corvid/corvid.h"

#include <utility>

namespace director_test
{
bool StartEngineOnce()
{
    static const bool s_Started = InitializeEngineNoGraphics();
    return s_Started;
}

namespace
{
std::vector<std::pair<const char*, corvid::PopulateAssembly>>& TestScriptAssemblies()
{
    // Built on first use, so a static initializer in another source file can add to it whatever
    // the initialization order.
    static std::vector<std::pair<const char*, corvid::PopulateAssembly>> s_Assemblies;
    return s_Assemblies;
}

bool StartScripting()
{
    if (!StartEngineOnce() || !RegisterEngineScriptAssemblies())
        return false;
    std::vector<core::string> names{core::string("OrreryEngine.dll"), core::string("OrreryEngine.CoreModule.dll")};
    for (const auto& assembly : TestScriptAssemblies())
    {
        if (!corvid::AddAssembly(assembly.first, assembly.second))
            return false;
        names.push_back(core::string(assembly.first));
    }
    const char* arguments[1] = {""};
    if (!InitializeCorvidFromMain("/tmp", "/tmp", 1, arguments))
        return false;
    MonoManager* mono = Object::Produce<MonoManager>();
    mono->SetAssemblyNames(names);
    // The names and the context slot are both in place before AwakeFromLoad runs.
    SetManagerPtrInContext(ManagerContext::kMonoManager, mono);
    mono->AwakeFromLoad(kDidLoadFromDisk);
    return true;
}
} // namespace

bool AddTestScriptAssembly(const char* name, void (*populate)(corvid::Image*))
{
    TestScriptAssemblies().emplace_back(name, populate);
    return true;
}

bool StartScriptingOnce()
{
    static const bool s_Started = StartScripting();
    return s_Started;
}

std::vector<std::string>& Events()
{
    static std::vector<std::string> s_Events;
    return s_Events;
}
} // namespace director_test
