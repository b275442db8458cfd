// Scene singletons over the engine classes: finding, creating, the end after a
// destruction, the last awakened instance and the quit notice.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/ScriptingTestFixture.h"
#include "Runtime/Scripting/Bridge/ScriptingManager.h"
#include "Runtime/Transform/Transform.h"
#include "Scripts/Engine/Core/Tests/ScriptTestSupport.h"
#include "Scripts/Engine/Singletons/MonoSingleton.h"
#include "corvid/ManagedException.h"
#include "corvid/corvid.h"

namespace singleton_tests
{
// Add looks classes up by these same two names, so registration and lookup have to agree on them.
const char* const kAssembly = "SingletonTests.dll";
const char* const kNameSpace = "SingletonTests";

// Each test has singleton classes of its own. The static state belongs to the template instance
// and a destroyed flag is never reset, so a class shared between tests would carry one test's
// ending into the next.
class Service : public MonoSingleton<Service>
{
};
class Fresh : public MonoSingleton<Fresh>
{
};
class Duplicated : public MonoSingleton<Duplicated>
{
};
class Manager : public MonoSingletonExtend<Manager>
{
};
class Quitter : public MonoSingletonExtend<Quitter>
{
};

// The base goes first because the builder of T names MonoSingleton<T> as its parent.
template <class T> void RegisterSingleton(corvid::Image* image, const char* name)
{
    RegisterMonoSingletonBase<T>(image);
    corvid::ClassBuilder<T>(image, kNameSpace, name).template Parent<MonoSingleton<T>>().Register();
}
template <class T> void RegisterSingletonExtend(corvid::Image* image, const char* name)
{
    RegisterMonoSingletonExtendBase<T>(image);
    corvid::ClassBuilder<T>(image, kNameSpace, name).template Parent<MonoSingletonExtend<T>>().Register();
}

void PopulateSingletonTests(corvid::Image* image)
{
    // Has to precede the rest: the base registrations below read the definition pointers this call
    // sets.
    RegisterSingletonDefinitions(image);
    RegisterSingleton<Service>(image, "Service");
    RegisterSingleton<Fresh>(image, "Fresh");
    RegisterSingleton<Duplicated>(image, "Duplicated");
    RegisterSingletonExtend<Manager>(image, "Manager");
    RegisterSingletonExtend<Quitter>(image, "Quitter");
}

class MonoSingletonTest : public ScriptingFixture
{
protected:
    static void SetUpTestSuite()
    {
        ScriptingFixture::SetUpTestSuite();
        // The static local keeps the assembly from being added twice if the suite is set up again
        // in the same process.
        static bool s_Registered = corvid::AddAssembly(kAssembly, &PopulateSingletonTests);
        ASSERT_TRUE(s_Registered);
        // Taken before a test adds components, so that DestroyAdded can tell later script assets
        // from those already there.
        Scripts().Take();
    }
    // The script assets AddComponent made for these classes live until the
    // process ends otherwise.
    static void TearDownTestSuite() { Scripts().DestroyAdded(); }
    static script_test_support::RuntimeScriptsSnapshot& Scripts()
    {
        static script_test_support::RuntimeScriptsSnapshot s_Scripts;
        return s_Scripts;
    }
    // The loop repeats per name because several objects may carry it, and ends when the lookup
    // finds no more. Service and Duplicated are not listed, since their tests place them on game
    // objects of their own.
    void TearDown() override
    {
        // Objects the singletons made themselves.
        for (const char* name : {"Fresh", "Manager (Singleton)", "Quitter (Singleton)"})
            while (Transform* made = FindActiveTransformWithPath(name))
                DestroyObjectHighLevel(made->GetGameObjectPtr());
        ScriptingFixture::TearDown();
    }
    // Builds the component from the native side: the class is set before the behaviour joins the
    // game object, and AwakeFromLoad then lets the script's Awake run, which MonoSingletonExtend
    // needs to publish itself. The name must be the one T was registered under, as the returned
    // instance is cast without a check.
    template <class T> T* Add(GameObject& gameObject, const char* name)
    {
        CorvidImage* image = corvid_assembly_get_image(corvid_domain_assembly_open(corvid_domain_get(), kAssembly));
        MonoBehaviour* behaviour = Object::Produce<MonoBehaviour>();
        behaviour->SetClass(reinterpret_cast<ScriptingClassPtr>(corvid_class_from_name(image, kNameSpace, name)));
        gameObject.AddComponentInternal(behaviour);
        behaviour->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return reinterpret_cast<T*>(behaviour->GetInstance());
    }
};

TEST_F(MonoSingletonTest, AnInstanceInTheSceneIsFoundAndNothingIsMade)
{
    GameObject* holder = NewGameObject("holder");
    Service* placed = Add<Service>(*holder, "Service");
    ASSERT_NE(nullptr, placed);
    // The first call finds the placed instance by searching the scene; the second returns the
    // stored pointer.
    EXPECT_EQ(placed, Service::get_Instance());
    EXPECT_EQ(placed, Service::get_Instance());
    EXPECT_EQ(nullptr, FindActiveTransformWithPath("Service")) << "no game object was made";
    EXPECT_FALSE(Service::IsLive());
}

TEST_F(MonoSingletonTest, AnEmptySceneGetsAGameObjectNamedAfterTheClass)
{
    Fresh* made = Fresh::get_Instance();
    ASSERT_NE(nullptr, made);
    Transform* transform = FindActiveTransformWithPath("Fresh");
    ASSERT_NE(nullptr, transform);
    // Ties the returned pointer to the component on the object found by name, so a stray instance
    // elsewhere would not pass.
    EXPECT_EQ(made,
              reinterpret_cast<Fresh*>(transform->GetGameObject().QueryComponent<MonoBehaviour>()->GetInstance()));
    EXPECT_EQ(made, Fresh::get_Instance()) << "the same instance afterwards";
}

TEST_F(MonoSingletonTest, DestroyingADuplicateEndsTheSingletonForGood)
{
    GameObject* first = NewGameObject("first");
    GameObject* second = NewGameObject("second");
    Duplicated* one = Add<Duplicated>(*first, "Duplicated");
    Duplicated* other = Add<Duplicated>(*second, "Duplicated");
    Duplicated* published = Duplicated::get_Instance();
    // Either one is accepted, because the search promises no order.
    ASSERT_TRUE(published == one || published == other) << "one of the scene's instances";
    // Destroying the one that is not published.
    DestroyObjectHighLevel(published == one ? second : first);
    // OnDestroy of the unpublished instance has cleared the shared pointer and set the destroyed
    // flag, although the published one was not the target.
    EXPECT_EQ(nullptr, Duplicated::get_Instance());
    EXPECT_TRUE(Duplicated::IsLive());
    // Runs the delayed calls by hand, to let the Destroy that OnDestroy issued for the published
    // instance take effect before going on.
    RunDelayed(DelayedCallManager::kDelayedFrameStep | DelayedCallManager::kDelayedNextFrameOnly);
    EXPECT_TRUE(OrreryEngine::Object::op_Equality(published, nullptr) || Duplicated::get_Instance() == nullptr);
    GameObject* later = NewGameObject("later");
    Add<Duplicated>(*later, "Duplicated");
    // A live instance exists again, yet the flag is tested before the scene is searched, so it is
    // not picked up.
    EXPECT_EQ(nullptr, Duplicated::get_Instance()) << "never again in this process";
}

TEST_F(MonoSingletonTest, ExtendPublishesTheLastAwakenedAndStopsMakingAfterQuit)
{
    GameObject* a = NewGameObject("a");
    GameObject* b = NewGameObject("b");
    Manager* firstManager = Add<Manager>(*a, "Manager");
    EXPECT_EQ(firstManager, Manager::get_Instance());
    EXPECT_TRUE(firstManager->keepAcrossScenes);
    Manager* secondManager = Add<Manager>(*b, "Manager");
    // Awake overwrites the pointer without looking at its old value, so the last one awakened
    // wins.
    EXPECT_EQ(secondManager, Manager::get_Instance()) << "the later one replaces the earlier";

    Quitter* made = Quitter::get_Instance();
    ASSERT_NE(nullptr, made);
    EXPECT_NE(nullptr, FindActiveTransformWithPath("Quitter (Singleton)"));
    // Called directly to set the flag without ending the application.
    made->OnApplicationQuit();
    EXPECT_EQ(made, Quitter::get_Instance()) << "after the quit the existing one is still handed out";
    // With the pointer still set, get_Instance would return it whatever the flag says; clearing it
    // is what brings the quit check into play.
    Quitter::s_SingletonInstance = nullptr;
    EXPECT_EQ(nullptr, Quitter::get_Instance()) << "but none is made";
}
} // namespace singleton_tests
