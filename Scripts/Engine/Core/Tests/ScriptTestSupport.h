#pragma once
// Helpers the script classes' tests share: the managed exception a call
// raised, and the clean-up of the script assets a suite's AddComponent calls
// made.
//
//   EXPECT_EQ("ArgumentException: bad", script_test_support::RaisedBy([&] { ... }));
//   EXPECT_EQ("System.ArgumentException: bad", script_test_support::RaisedByQualified([&] { ... }));
//
//   static script_test_support::RuntimeScriptsSnapshot s_Scripts;
//   s_Scripts.Take();           // SetUpTestSuite
//   s_Scripts.DestroyAdded();   // TearDownTestSuite: they live until the process ends otherwise
//
// Main thread.
#include "Runtime/Scripting/Bridge/ScriptingManager.h"

#include <functional>
#include <string>

namespace script_test_support
{
// "Class: message" of the managed exception the call raised; "" when it returned.
std::string RaisedBy(const std::function<void()>& call);
// The same with the class's namespace: "System.Class: message".
std::string RaisedByQualified(const std::function<void()>& call);

class RuntimeScriptsSnapshot
{
public:
    // Remembers the script assets the scripting manager knows now.
    void Take();
    // Destroys and forgets every script asset added since Take.
    void DestroyAdded();

private:
    MonoScriptManager::Scripts m_Before;
};
} // namespace script_test_support
