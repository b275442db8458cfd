// The generic members over the component searches, AddComponent, Instantiate
// and the small generic utilities.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/ScriptingTestFixture.h"
#include "Runtime/Scripting/Bridge/ScriptingManager.h"
#include "Runtime/Scripting/Bindings/Transform/TransformBindings.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Transform/Transform.h"
#include "Scripts/Engine/Core/GenericMethods.h"
#include "Scripts/Engine/Core/Tests/CoreTestScripts.h"
#include "Scripts/Engine/Core/Tests/ScriptTestSupport.h"
#include "Scripts/Engine/Transform/TransformClasses.h"
#include "corvid/ManagedException.h"
#include "corvid/corvid.h"

#include <string>

namespace generic_methods_tests
{
namespace oe = OrreryEngine;
using CoreTests::Line;
using CoreTests::Reel;

using script_test_support::RaisedBy;

// Gives the generic members real objects to work on: Add attaches a script to a native game
// object, and Wrap yields the managed game object that the searches take.
class GenericMethodsTest : public ScriptingFixture
{
protected:
    static void SetUpTestSuite()
    {
        ScriptingFixture::SetUpTestSuite();
        ASSERT_TRUE(RegisterCoreTestScripts());
        RegisterTransformBindings();
        // Taken last, so whatever script assets exist by now survive DestroyAdded at tear-down and
        // only those added by the tests go.
        Scripts().Take();
    }
    // The script assets AddComponent made live until the process ends otherwise.
    static void TearDownTestSuite() { Scripts().DestroyAdded(); }
    // Built at the first call and kept in a function static, because the suite's static set-up and
    // tear-down share it without a fixture instance.
    static script_test_support::RuntimeScriptsSnapshot& Scripts()
    {
        static script_test_support::RuntimeScriptsSnapshot s_Scripts;
        return s_Scripts;
    }
    // Attaches the script by hand rather than through oe::AddComponent, so the search tests don't
    // depend on the member tested further down. The result is cast unchecked: T has to be the
    // class that name stands for.
    template <class T> T* Add(GameObject& gameObject, const char* name)
    {
        CorvidImage* image =
            corvid_assembly_get_image(corvid_domain_assembly_open(corvid_domain_get(), core_test_scripts::kAssembly));
        MonoBehaviour* behaviour = Object::Produce<MonoBehaviour>();
        behaviour->SetClass(
            reinterpret_cast<ScriptingClassPtr>(corvid_class_from_name(image, core_test_scripts::kNameSpace, name)));
        gameObject.AddComponentInternal(behaviour);
        behaviour->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return reinterpret_cast<T*>(behaviour->GetInstance());
    }
    static oe::GameObject* Wrap(GameObject* gameObject)
    {
        return reinterpret_cast<oe::GameObject*>(Scripting::ScriptingWrapperFor(gameObject));
    }
};

TEST_F(GenericMethodsTest, SearchesFindTypedComponentsAndSkipInactiveChildren)
{
    GameObject* rod = NewGameObject("rod");
    GameObject* tip = CreateGameObject("tip", "Transform", nullptr);
    tip->QueryTransform()->SetParent(rod->QueryTransform());
    // The inactive child is what separates the two recursive counts below, 1 without inactive
    // objects and 2 with them.
    tip->SetSelfActive(false);
    Reel* reel = Add<Reel>(*rod, "Reel");
    Reel* hidden = Add<Reel>(*tip, "Reel");
    oe::GameObject* script = Wrap(rod);

    EXPECT_EQ(reel, oe::GetComponent<Reel>(script));
    EXPECT_EQ(nullptr, oe::GetComponent<Line>(script)) << "none: null, nothing raised";
    EXPECT_EQ(reel, oe::GetComponent<Reel>(static_cast<oe::Component*>(reel)));
    EXPECT_NE(nullptr, oe::GetComponent<oe::Transform>(script));
    EXPECT_EQ(reel, oe::GetComponentInChildren<Reel>(script));
    // The search starts at the inactive tip, which holds a Reel of its own, yet the answer is the
    // Reel on rod.
    EXPECT_EQ(reel, oe::GetComponentInParent<Reel>(static_cast<oe::Component*>(hidden)));

    EXPECT_EQ(1u, oe::GetComponentsInChildren<Reel>(script)->Length()) << "the inactive child is skipped";
    EXPECT_EQ(2u, oe::GetComponentsInChildren<Reel>(script, true)->Length()) << "and found on request";
    EXPECT_EQ(1u, oe::GetComponents<Reel>(script)->Length());
    // The array's element class is read from its class record, since a length alone would not show
    // that the result is a Reel array.
    EXPECT_EQ(corvid::ClassOf<Reel>::Get(),
              reinterpret_cast<corvid::Object*>(oe::GetComponents<Reel>(script))->klass->elementClass)
        << "the typed search's array holds Reels";
}

TEST_F(GenericMethodsTest, ResultListsAreReusedOrRegrown)
{
    GameObject* root = NewGameObject("root");
    for (int i = 0; i < 3; ++i)
        Add<Line>(*root, "Line");
    oe::GameObject* script = Wrap(root);

    // Ten null entries give the list a count and an array beyond the 3 Lines on root, so the
    // search has to lower the count without a new array.
    corvid::List<Line*>* roomy = corvid::List<Line*>::New(10);
    for (int i = 0; i < 10; ++i)
        roomy->Add(nullptr);
    corvid::ArrayOf<Line*>* before = roomy->m_Items;
    oe::GetComponents<Line>(script, roomy);
    EXPECT_EQ(3, roomy->Count());
    // Compares the array's address, not its contents.
    EXPECT_EQ(before, roomy->m_Items) << "a long enough array is reused";
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(nullptr, roomy->Get(i));

    // Two more Lines make 5, which no longer fit the capacity of 2 asked for below.
    for (int i = 0; i < 2; ++i)
        Add<Line>(*root, "Line");
    corvid::List<Line*>* small = corvid::List<Line*>::New(2);
    oe::GetComponentsInChildren<Line>(script, false, small);
    EXPECT_EQ(5, small->Count());
    // The length is exactly 5, not a doubled capacity such as 4 or 8.
    EXPECT_EQ(5u, small->m_Items->Length()) << "a short one is replaced by one of the found count";
    corvid::List<Reel*>* none = corvid::List<Reel*>::New();
    oe::GetComponentsInParent<Reel>(script, false, none);
    EXPECT_EQ(0, none->Count()) << "nothing found: the list stays empty";
}

TEST_F(GenericMethodsTest, AddInstantiateAndTheSmallUtilities)
{
    GameObject* holder = NewGameObject("holder");
    oe::GameObject* script = Wrap(holder);
    Reel* added = oe::AddComponent<Reel>(script);
    ASSERT_NE(nullptr, added);
    // The search has to return the very instance AddComponent handed out, not just one of the same
    // class.
    EXPECT_EQ(added, oe::GetComponent<Reel>(script));

    EXPECT_EQ("ArgumentException: The Object you want to instantiate is null.",
              RaisedBy([] { oe::Instantiate<Reel>(nullptr); }));

    EXPECT_EQ(0, oe::SafeLength<int32_t>(nullptr));
    corvid::List<int32_t>* numbers = corvid::List<int32_t>::New();
    numbers->Add(4);
    EXPECT_EQ(1, oe::SafeLength(numbers));

    // An empty text means the call returned: a boxed int32 matches the type, and null passes as
    // well. A string raises, with both type names written in full.
    EXPECT_EQ("", RaisedBy([] { oe::ThrowOnInvalidArg<int32_t>(corvid::Box(int32_t(5))); }));
    EXPECT_EQ("", RaisedBy([] { oe::ThrowOnInvalidArg<int32_t>(nullptr); }));
    EXPECT_EQ("ArgumentException: Passed argument 'args[0]' is of the wrong type. Type:System.String "
              "Expected:System.Int32",
              RaisedBy([] { oe::ThrowOnInvalidArg<int32_t>(corvid::NewString("five")); }));
}
} // namespace generic_methods_tests
