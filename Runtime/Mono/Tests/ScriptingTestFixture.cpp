/*
 * Brings up the engine, the script assemblies and the managed runtime on the first suite's set-up,
 * then gives each test an empty event list and helpers that create game objects and attach
 * Game.dll scripts to them. Instance ids of the created objects collect in m_Made; teardown
 * destroys those still alive and empties the delayed calls. The log fixture adds a callback that
 * stores entries in g_Logged between its SetUp and TearDown.
 */
#include "Runtime/Mono/Tests/ScriptingTestFixture.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/FieldTestScripts.h"
#include "Runtime/Mono/Tests/TestScripts.h"
#include "Runtime/Scripting/Bridge/ScriptingClasses.h"
#include "Runtime/Scripting/Bridge/ScriptingManager.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Scripts/Engine/EngineAssemblies.h"
#include "corvid/ManagedException.h"
#include "corvid/corvid.h"

void ScriptingFixture::SetUpTestSuite()
{
    // Googletest calls this for each suite; the static flag is shared by them, so every call after
    // the first returns at once.
    static bool s_Started = false;
    if (s_Started)
        return;
    s_Started = true;
    ASSERT_TRUE(InitializeEngineNoGraphics());
    // The assemblies are registered before InitializeCorvidFromMain starts the runtime, and the
    // manager below names them.
    ASSERT_TRUE(RegisterEngineScriptAssemblies());
    ASSERT_TRUE(RegisterTestScriptAssembly());
    ASSERT_TRUE(RegisterFieldTestScriptAssembly());
    const char* arguments[1] = {""};
    ASSERT_TRUE(InitializeCorvidFromMain("/tmp", "/tmp", 1, arguments));
    MonoManager* mono = Object::Produce<MonoManager>();
    mono->SetAssemblyNames({core::string("OrreryEngine.dll"), core::string("OrreryEngine.CoreModule.dll"),
                            core::string("Game.dll"), core::string("FieldScripts.dll")});
    // The slot is filled before AwakeFromLoad, so a lookup through the context during loading
    // finds this manager.
    SetManagerPtrInContext(ManagerContext::kMonoManager, mono);
    mono->AwakeFromLoad(kDidLoadFromDisk);
    DelayedCallManager* delayed = Object::Produce<DelayedCallManager>();
    SetManagerPtrInContext(ManagerContext::kDelayedCallManager, delayed);
}

void ScriptingFixture::SetUp()
{
    test_scripts::Events().clear();
}

void ScriptingFixture::TearDown()
{
    // By id: a test may have destroyed its objects already.
    for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
        if (Object* object = Object::IDToPointer(*it))
            DestroyObjectHighLevel(object);
    m_Made.clear();
    // Runs after the destruction, so calls queued by destroy callbacks don't reach the next test
    // either.
    GetDelayedCallManager()->ClearAll();
}

GameObject* ScriptingFixture::NewGameObject(const char* name, bool active)
{
    GameObject* gameObject = CreateGameObject(name, "Transform", nullptr);
    if (!active)
        gameObject->SetSelfActive(false);
    m_Made.push_back(gameObject->GetInstanceID());
    return gameObject;
}

MonoBehaviour* ScriptingFixture::AddScript(GameObject& gameObject, const char* className, bool enabled)
{
    // Class, enabled state and owner are in place before AwakeFromLoad, so waking sees the
    // finished behaviour. It isn't put in m_Made, because it goes with its game object.
    MonoBehaviour* behaviour = Object::Produce<MonoBehaviour>();
    behaviour->SetClass(GameClass(className));
    if (!enabled)
        behaviour->SetEnabled(false);
    gameObject.AddComponentInternal(behaviour);
    behaviour->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return behaviour;
}

ScriptingClassPtr ScriptingFixture::GameClass(const char* name)
{
    return scripting_class_from_fullname("Game.dll", "Game", name);
}

void ScriptingFixture::RunDelayed(int modeMask)
{
    GetDelayedCallManager()->Update(modeMask);
}

namespace
{
std::vector<std::string> g_Logged;

void RecordLog(const DebugStringToFileData& data, LogType type, bool)
{
    // Type 0, id 12 and message "boom" give "0 12 boom", a newline and the stack trace.
    g_Logged.push_back(std::to_string(int(type)) + " " + std::to_string(data.instanceID) + " " + data.message + "\n" +
                       data.stacktrace);
}
} // namespace

void ScriptingLogFixture::SetUp()
{
    ScriptingFixture::SetUp();
    g_Logged.clear();
    GlobalCallbacks::Get().logMessage.Register(&RecordLog);
}

void ScriptingLogFixture::TearDown()
{
    // Unregistered first, so what the base teardown logs while destroying objects is not recorded.
    GlobalCallbacks::Get().logMessage.Unregister(&RecordLog);
    ScriptingFixture::TearDown();
}

std::vector<std::string>& ScriptingLogFixture::Logged()
{
    return g_Logged;
}

int ScriptingLogFixture::CountLogged(const std::string& text)
{
    int n = 0;
    // Counts entries, not occurrences: an entry holding the text twice adds 1. The type, id and
    // stack trace are searched too.
    for (const std::string& line : g_Logged)
        n += line.find(text) != std::string::npos;
    return n;
}

const void* ScriptingLogFixture::LogCallbackAddress()
{
    return reinterpret_cast<const void*>(&RecordLog);
}

std::string ScriptingLogFixture::Raised(const std::function<void()>& body, std::string* message)
{
    // Only ManagedException is caught; other C++ exceptions pass through. The message is written
    // only when something was raised.
    try
    {
        body();
    }
    catch (const corvid::ManagedException& raised)
    {
        corvid::Exception* exception = raised.Get();
        if (message)
            *message = corvid::ToUTF8(exception->message).c_str();
        return exception->klass->name;
    }
    return "";
}
