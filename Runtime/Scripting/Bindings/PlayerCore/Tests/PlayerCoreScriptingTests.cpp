/*
 * Tests the installed player core services against a small managed assembly built in code. Its two
 * wrapper classes count their completion calls in g_Completions, and one of them throws
 * afterwards. The fixture starts the runtime, adds the assembly, installs the services and clears
 * the counter, and the tests then drive a finished operation or ask for methods that do not exist.
 */
#include <gtest/gtest.h>

#include "Runtime/Misc/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Mono/Tests/ScriptingTestFixture.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/Scripting/Bindings/PlayerCore/PlayerCoreScripting.h"
#include "corvid/ClassBuilder.h"
#include "corvid/corvid.h"

#include <string>

namespace player_core_scripting_tests
{
int g_Completions = 0;

// The managed wrapper's one method the engine calls on completion.
class OperationWrapper : public corvid::Object
{
public:
    void InvokeCompletionEvent() { ++g_Completions; }
};

class ThrowingWrapper : public corvid::Object
{
public:
    void InvokeCompletionEvent()
    {
        // Counted before the raise, so the test can see that the handler ran although it failed.
        ++g_Completions;
        corvid::RaiseException("System", "InvalidOperationException", "the completion handler failed");
    }
};

void PopulateOperations(corvid::Image* image)
{
    CORVID_CLASS(image, OperationWrapper, "Tests", "OperationWrapper")
        .Method<&OperationWrapper::InvokeCompletionEvent>("InvokeCompletionEvent")
        .Register();
    CORVID_CLASS(image, ThrowingWrapper, "Tests", "ThrowingWrapper")
        .Method<&ThrowingWrapper::InvokeCompletionEvent>("InvokeCompletionEvent")
        .Register();
}

// Reports itself finished from the start, so a test can invoke the completion without any real
// loading.
class Done : public AsyncOperation
{
public:
    Done() : AsyncOperation(kMemDefault) {}
    bool IsDone() override { return true; }
    float GetProgress() override { return 1.0f; }
};

class PlayerCoreScriptingTest : public ScriptingFixture
{
protected:
    void SetUp() override
    {
        ScriptingFixture::SetUp();
        // A function-local static is initialised once per process, so the assembly is added by the
        // first test only, although SetUp runs for each one.
        static bool s_Added = corvid::AddAssembly("PlayerCoreTests.dll", &PopulateOperations);
        ASSERT_TRUE(s_Added);
        InstallPlayerCoreScripting(true);
        g_Completions = 0;
    }
    void TearDown() override
    {
        // The reverse of SetUp: the services are withdrawn while the runtime is still up.
        InstallPlayerCoreScripting(false);
        ScriptingFixture::TearDown();
    }
    static ScriptingObjectPtr NewWrapper(const char* className)
    {
        CorvidImage* image =
            corvid_assembly_get_image(corvid_domain_assembly_open(corvid_domain_get(), "PlayerCoreTests.dll"));
        ScriptingClassPtr klass =
            scripting_class_from_name(reinterpret_cast<ScriptingImagePtr>(image), "Tests", className);
        return klass != nullptr ? scripting_object_new(klass) : nullptr;
    }
};

TEST_F(PlayerCoreScriptingTest, CompletionRaisesTheWrappersEventOnceAndAnEscapingExceptionStaysInside)
{
    for (const char* className : {"OperationWrapper", "ThrowingWrapper"})
    {
        // Reset for each class, as both passes of the loop share the counter.
        g_Completions = 0;
        Done* operation = ORRERY_NEW(Done, kMemDefault)();
        ScriptingObjectPtr wrapper = NewWrapper(className);
        ASSERT_NE(nullptr, wrapper) << className;
        operation->SetCachedScriptingObject(wrapper);
        operation->InvokeCoroutine();
        // The second call must not raise the event again. The handle checked below must be empty
        // by then, also after a handler that threw.
        operation->InvokeCoroutine();
        EXPECT_EQ(1, g_Completions) << className;
        EXPECT_FALSE(operation->GetCachedScriptingObjectHandle().HasTarget());
        operation->Release();
    }
}

TEST_F(PlayerCoreScriptingTest, LoadTimeMethodsThatTheManagedCodeLacksAreNotRun)
{
    IRuntimeInitializeOnLoadScripting& scripting = GetRuntimeInitializeOnLoadScripting();
    // Three separate misses: an unknown class, an unknown method on a class of the engine, and an
    // unknown assembly.
    EXPECT_FALSE(scripting.InvokeStaticMethod("OrreryEngine.dll", "OrreryEngine", "NoSuchClass", "Init"));
    EXPECT_FALSE(scripting.InvokeStaticMethod("OrreryEngine.dll", "OrreryEngine", "Object", "NoSuchMethod"));
    EXPECT_FALSE(scripting.InvokeStaticMethod("NoSuch.dll", "", "Object", "Init"));
}
} // namespace player_core_scripting_tests
