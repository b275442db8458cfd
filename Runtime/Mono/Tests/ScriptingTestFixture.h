#pragma once
// A fixture that starts the engine's types and the managed runtime once per
// process, with the engine's script assemblies and the test scripts ("Game.dll")
// opened by a script manager in its context slot:
//
//   class MyTests : public ScriptingFixture {};
//   TEST_F(MyTests, Binds) { MonoBehaviour* b = AddScript(*NewGameObject("g"), "Alpha"); ... }
//
// Objects a test makes are destroyed at its end; the runtime stays up. Main thread.
#include <gtest/gtest.h>

#include "Runtime/Scripting/Bridge/ScriptingBackend.h"

#include <functional>
#include <string>
#include <vector>

class GameObject;
class MonoBehaviour;
class DelayedCallManager;

class ScriptingFixture : public testing::Test
{
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // An active game object with a transform, destroyed at the end of the test.
    GameObject* NewGameObject(const char* name, bool active = true);
    // A behaviour of the Game class bound and added to the game object.
    MonoBehaviour* AddScript(GameObject& gameObject, const char* className, bool enabled = true);
    static ScriptingClassPtr GameClass(const char* name);
    // One pass of the delayed calls of these modes.
    static void RunDelayed(int modeMask);

    std::vector<int> m_Made; // instance ids
};

// The same, recording every log entry as "<type> <instance id> <message>\n<stack trace>".
class ScriptingLogFixture : public ScriptingFixture
{
protected:
    void SetUp() override;
    void TearDown() override;
    static std::vector<std::string>& Logged();
    static int CountLogged(const std::string& text);
    // The log callback itself (a plain function, for tests that need one).
    static const void* LogCallbackAddress();
    // The class name and message of what the body raised through an internal
    // call or managed code; empty when it returned.
    static std::string Raised(const std::function<void()>& body, std::string* message = nullptr);
};
