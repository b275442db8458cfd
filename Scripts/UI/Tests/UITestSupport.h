#pragma once
// What the UI system's tests share: their script assembly ("UITestScripts.dll")
// started once over the scripting fixture with the UI assembly, and a fixture
// that records the log and makes rect-transform objects.
//
//   class MyTest : public ui_test_support::UITest {};
//   TEST_F(MyTest, X) { GameObject* go = MakeRect("A", nullptr, Vector2f(10, 10), "Canvas"); }
//
// Main thread only.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Mono/Tests/ScriptingTestFixture.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Transform/RectTransform.h"
#include "corvid/corvid.h"

#include <string>
#include <vector>

namespace ui_test_support
{
// What the test scripts saw, in order.
std::vector<std::string>& Seen();
// The test assembly's populate step; each test file adds its classes.
typedef void (*PopulateStep)(corvid::Image* image);
bool AddPopulateStep(PopulateStep step);

class UITest : public ScriptingLogFixture
{
protected:
    static void SetUpTestSuite();
    // The graphics' shared worker mesh lives for the run: the suite destroys it, and collects.
    static void TearDownTestSuite();
    // The suite's "UI/Default" shader (an instance id).
    static int s_UIShader;
    void SetUp() override;

    GameObject* MakeRect(const char* name, GameObject* parent, const Vector2f& size, const char* component = nullptr);
    // A behaviour of a class of the test scripts ("UITests") or the UI assembly, added and awake.
    static corvid::Object* AddBehaviour(GameObject& gameObject, const char* assembly, const char* nameSpace,
                                        const char* className);
    template <class T> static T* Script(Object* native)
    {
        return reinterpret_cast<T*>(Scripting::ScriptingWrapperFor(native));
    }
    // The class name and message of what the body raised, "" when it returned.
    static std::string Message(const std::function<void()>& body);
};
} // namespace ui_test_support
