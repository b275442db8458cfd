// Delivery of an animation event to the scripts of the animated game object:
// the argument each parameter type receives, and the methods and objects that
// get no call.
#include <gtest/gtest.h>

#include "Runtime/Animation/AnimationEvents.h"
#include "Runtime/Animation/AnimatorController/AnimatorController.h"
#include "Runtime/Animation/Tests/AnimatorTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Director/Tests/DirectorTestSupport.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Runtime/Scripting/Bridge/ScriptingManager.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Scripts/Engine/EngineClasses.h"
#include "corvid/ClassBuilder.h"
#include "corvid/ClassLibrary.h"
#include "corvid/corvid.h"

#include <string>
#include <vector>

namespace animation_event_delivery_tests
{
// Turns a managed string into text for the record. A null string, and one whose conversion yields
// no buffer, both come out as "<null>", so a missing argument shows up in a comparison and never
// becomes a std::string built from a null pointer.
std::string Text(corvid::String* text)
{
    if (text == nullptr)
        return "<null>";
    char* utf8 = corvid_string_to_utf8(reinterpret_cast<CorvidString*>(text));
    std::string result = utf8 != nullptr ? utf8 : "<null>";
    corvid_free(utf8);
    return result;
}

// The tests compare the whole vector, so it checks the number and the order of the calls as well
// as their arguments.
struct Received
{
    std::vector<std::string> calls;
};
// The engine creates the scripts by class name, so a test cannot hand them a place to report to;
// they all write into this one object. It lives for the whole process, which is why SetUp empties
// it before each test.
Received& Record()
{
    static Received s_Received;
    return s_Received;
}

// Each method appends its own name and the argument it got, so one string tells both which method
// ran and which part of the event reached it.
class Listener : public OrreryEngine::MonoBehaviour
{
public:
    void Plain() { Record().calls.push_back("Plain"); }
    // std::to_string prints a float with six decimals, so 1.5 is recorded as "Amount 1.500000",
    // the spelling the expectations use.
    void Amount(float value) { Record().calls.push_back("Amount " + std::to_string(value)); }
    void Count(int32_t value) { Record().calls.push_back("Count " + std::to_string(value)); }
    void Said(corvid::String* text) { Record().calls.push_back("Said " + Text(text)); }
    // Records only whether a reference arrived. Event() sets no object on the event, so the tests
    // expect "Given null".
    void Given(OrreryEngine::Object* object)
    {
        Record().calls.push_back(object == nullptr ? "Given null" : "Given object");
    }
    // Pair and Wide have signatures that delivery must refuse. They still record, so that a call
    // made by mistake is noticed.
    void Pair(int32_t, int32_t) { Record().calls.push_back("Pair"); }
    void Wide(double) { Record().calls.push_back("Wide"); }
};

// A second script on the same object: every script with the method is called.
class Echo : public OrreryEngine::MonoBehaviour
{
public:
    void Plain() { Record().calls.push_back("Echo.Plain"); }
};

// The namespace and class strings must match what AddScript looks up, and the method strings what
// the tests pass to Event(). A new listener method has to be added here as well as to the class.
void PopulateAnimationTestScripts(corvid::Image* image)
{
    CORVID_CLASS(image, Listener, "AnimationTests", "Listener")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Method<&Listener::Plain>("Plain")
        .Method<&Listener::Amount>("Amount")
        .Method<&Listener::Count>("Count")
        .Method<&Listener::Said>("Said")
        .Method<&Listener::Given>("Given")
        .Method<&Listener::Pair>("Pair")
        .Method<&Listener::Wide>("Wide")
        .Register();
    CORVID_CLASS(image, Echo, "AnimationTests", "Echo")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Method<&Echo::Plain>("Plain")
        .Register();
}

// The initializer runs during static initialization, before any test, so the assembly is already
// announced when SetUpTestSuite starts scripting. The variable exists only to make that call
// happen.
const bool s_Registered =
    director_test::AddTestScriptAssembly("AnimationTestScripts.dll", &PopulateAnimationTestScripts);

// Gives each test a new game object with a Transform and one Listener. AnimatorEventTest builds on
// it and puts an Animator on the same object.
class AnimationEventDeliveryTest : public testing::Test
{
protected:
    // AnimatorEventTest inherits this function, so it runs once for each of the two suites in the
    // same process.
    static void SetUpTestSuite() { ASSERT_TRUE(director_test::StartScriptingOnce()); }
    void SetUp() override
    {
        Record() = Received();
        m_Object = CreateGameObject("Animated", "Transform", nullptr);
        m_Listener = AddScript("Listener");
    }
    void TearDown() override { DestroyObjectHighLevel(m_Object); }

    // Finds the class by assembly file, namespace and name, all of which must match the
    // registration above. The class is set before the behaviour joins the object and is awakened,
    // so both steps work on a behaviour that already has its script.
    MonoBehaviour* AddScript(const char* className)
    {
        MonoBehaviour* behaviour = Object::Produce<MonoBehaviour>();
        behaviour->SetClass(scripting_class_from_fullname("AnimationTestScripts.dll", "AnimationTests", className));
        m_Object->AddComponentInternal(behaviour);
        behaviour->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return behaviour;
    }
    // Gives the float, int and string fields values that cannot be mistaken for one another (1.5,
    // 7 and "step"), so the recorded argument shows which field was delivered.
    static AnimationEvent Event(const char* function)
    {
        AnimationEvent event;
        event.time = 0.25f;
        event.functionName = function;
        event.stringParameter = "step";
        event.floatParameter = 1.5f;
        event.intParameter = 7;
        return event;
    }

    // Only the object is destroyed in TearDown; the listener is one of its components and goes
    // with it.
    GameObject* m_Object = nullptr;
    MonoBehaviour* m_Listener = nullptr;
};

TEST_F(AnimationEventDeliveryTest, EachParameterTypeReceivesItsPartOfTheEvent)
{
    // Without a script instance each row below would fail for a reason that has nothing to do with
    // parameters.
    ASSERT_NE(nullptr, m_Listener->GetInstance());
    const struct
    {
        const char* function;
        const char* received;
    } cases[] = {
        {"Plain", "Plain"},    {"Amount", "Amount 1.500000"}, {"Count", "Count 7"},
        {"Said", "Said step"}, {"Given", "Given null"},
    };
    for (const auto& row : cases)
    {
        // Emptied for each row, so that equality with a one-element vector proves exactly one call
        // for this function.
        Record().calls.clear();
        AnimationEvent event = Event(row.function);
        EXPECT_TRUE(FireEvent(event, *m_Listener, nullptr, nullptr, nullptr));
        EXPECT_EQ(std::vector<std::string>{row.received}, Record().calls) << row.function;
    }
}

TEST_F(AnimationEventDeliveryTest, EveryScriptWithTheMethodIsCalledAndAnInactiveObjectGetsNone)
{
    // Echo joins after Listener, and the expected record has the two calls in that same order.
    AddScript("Echo");
    AnimationEvent event = Event("Plain");
    // Only the listener is passed in, yet Echo is called too: the behaviour leads to its game
    // object, and the event goes to the scripts there.
    EXPECT_TRUE(FireEvent(event, *m_Listener, nullptr, nullptr, nullptr));
    EXPECT_EQ((std::vector<std::string>{"Plain", "Echo.Plain"}), Record().calls);

    Record().calls.clear();
    // An unknown method name still returns true, so the result does not tell whether a script was
    // called; only the empty record does.
    AnimationEvent missing = Event("NoSuchMethod");
    EXPECT_TRUE(FireEvent(missing, *m_Listener, nullptr, nullptr, nullptr));
    EXPECT_TRUE(Record().calls.empty());

    // The same event reached two scripts above, so the false result and the empty record come from
    // the deactivation alone.
    m_Object->Deactivate(kNormalDeactivate);
    EXPECT_FALSE(FireEvent(event, *m_Listener, nullptr, nullptr, nullptr));
    EXPECT_TRUE(Record().calls.empty());
}

TEST_F(AnimationEventDeliveryTest, TwoParametersOrAnUnsupportedTypeAreRefusedWithAnErrorAndNoCall)
{
    for (const char* function : {"Pair", "Wide"})
    {
        // A new capture for each function, so the message for Wide cannot be satisfied by one
        // logged for Pair.
        LogCapture log;
        AnimationEvent event = Event(function);
        FireEvent(event, *m_Listener, nullptr, nullptr, nullptr);
        EXPECT_TRUE(Record().calls.empty()) << function;
        const std::string expected = std::string("Failed to call AnimationEvent ") + function +
                                     " of class Listener.\nThe function must have either 0 or 1 parameters and the "
                                     "parameter can only be: string, float, int, enum, Object and AnimationEvent.";
        EXPECT_TRUE(log.Contains(expected.c_str())) << function;
    }
}
// An Animator playing a 1 s walk with an event at 0.5 s on the listener's object.
class AnimatorEventTest : public AnimationEventDeliveryTest
{
protected:
    void SetUp() override
    {
        AnimationEventDeliveryTest::SetUp();
        m_Walk = animator_test_support::MakeWalk(1.0f);
        AnimationEvent event = Event("Amount");
        // Replaces the 0.25 that Event() sets. With frames of 0.25 s the event falls exactly on
        // the end of the second window, which tests that the end is included.
        event.time = 0.5f;
        m_Walk->GetEvents().push_back(event);
        dynamic_array<PPtr<AnimationClip>> clips(kMemDynamicArray);
        clips.push_back(PPtr<AnimationClip>(m_Walk));
        m_Controller = Object::Produce<AnimatorController>(0, kMemAnimation);
        EXPECT_TRUE(m_Controller->SetAsset(animator_test_support::OneStateController(m_Controller->GetAllocator()), 0,
                                           {}, clips));
        m_Controller->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    // The object goes first, together with an Animator that a failed assertion may have left on
    // it. The clip and the controller are destroyed only after the pending play state changes are
    // processed, since the Animator uses both.
    void TearDown() override
    {
        AnimationEventDeliveryTest::TearDown();
        GetDirectorManager().ProcessPlayStateChanges();
        DestroySingleObject(m_Walk);
        DestroySingleObject(m_Controller);
    }

    AnimationClip* m_Walk = nullptr;
    AnimatorController* m_Controller = nullptr;
};

TEST_F(AnimatorEventTest, TheEventReachesTheScriptInTheFrameWhoseWindowHoldsItAlsoWhileCulled)
{
    // Culling mode 1 without a renderer: never visible, still the root-motion pass and its events.
    for (int32_t mode : {int32_t(Animator::kCullNone), int32_t(Animator::kCullUpdateTransforms)})
    {
        SCOPED_TRACE(mode);
        // The pass for the previous mode left one call in the record.
        Record().calls.clear();
        Animator* animator = static_cast<Animator*>(AddComponent(*m_Object, TypeOf<Animator>()));
        ASSERT_NE(nullptr, animator);
        animator->SetCullingMode(mode);
        animator->SetRuntimeAnimatorController(m_Controller);
        animator->Rebind(false);
        EXPECT_EQ(mode == Animator::kCullNone, animator->IsVisible());
        animator_test_support::Frame(0.25f); // (0, 0.25]
        EXPECT_TRUE(Record().calls.empty());
        // Shows that the empty record comes from the window and not from a clip whose events were
        // never noticed.
        ASSERT_TRUE(animator->HasClipEvents());
        animator_test_support::Frame(0.25f); // (0.25, 0.5]
        EXPECT_EQ(std::vector<std::string>{"Amount 1.500000"}, Record().calls);
        // The window is now (0.5, 0.75]. Its start is excluded, so the event at 0.5 does not fire
        // a second time.
        animator_test_support::Frame(0.25f);
        EXPECT_EQ(1u, Record().calls.size());
        EXPECT_EQ(0u, animator->GetStateFlags() & Animator::kFiringEvents);
        // The next mode starts with a new Animator on the same object, at time 0 again.
        DestroyObjectHighLevel(animator);
        GetDirectorManager().ProcessPlayStateChanges();
    }
}

// Frames without clip events gather none; the controller that brings one rebinds and its event
// arrives in the frame whose window holds it.
TEST_F(AnimatorEventTest, AnAnimatorThatGainsAClipWithAnEventByRebindingDeliversItInItsFrame)
{
    // The same length as m_Walk but without an event, so the two controllers differ in what they
    // can fire.
    AnimationClip* quiet = animator_test_support::MakeWalk(1.0f);
    dynamic_array<PPtr<AnimationClip>> clips(kMemDynamicArray);
    clips.push_back(PPtr<AnimationClip>(quiet));
    AnimatorController* plain = Object::Produce<AnimatorController>(0, kMemAnimation);
    ASSERT_TRUE(plain->SetAsset(animator_test_support::OneStateController(plain->GetAllocator()), 0, {}, clips));
    plain->AwakeFromLoad(kDefaultAwakeFromLoad);
    Record().calls.clear();
    Animator* animator = static_cast<Animator*>(AddComponent(*m_Object, TypeOf<Animator>()));
    ASSERT_NE(nullptr, animator);
    animator->SetRuntimeAnimatorController(plain);
    animator->Rebind(false);
    // Six frames make 1.5 s, which passes both 0.5 s and the clip's length of 1 s without a call.
    for (int frame = 0; frame < 6; ++frame)
        animator_test_support::Frame(0.25f);
    EXPECT_FALSE(animator->HasClipEvents());
    EXPECT_TRUE(Record().calls.empty());

    // No Rebind call follows: the change of controller has to cause it within the next frame, and
    // time starts again at 0.
    animator->SetRuntimeAnimatorController(m_Controller);
    animator_test_support::Frame(0.25f); // (0, 0.25]
    ASSERT_TRUE(animator->HasClipEvents());
    EXPECT_TRUE(Record().calls.empty());
    animator_test_support::Frame(0.25f); // (0.25, 0.5]
    EXPECT_EQ(std::vector<std::string>{"Amount 1.500000"}, Record().calls);
    animator_test_support::Frame(0.25f);
    EXPECT_EQ(1u, Record().calls.size());
    DestroyObjectHighLevel(animator);
    GetDirectorManager().ProcessPlayStateChanges();
    // These two belong to this test, as TearDown knows only the fixture's clip and controller.
    // They go after the Animator that used them.
    DestroySingleObject(quiet);
    DestroySingleObject(plain);
}
} // namespace animation_event_delivery_tests
