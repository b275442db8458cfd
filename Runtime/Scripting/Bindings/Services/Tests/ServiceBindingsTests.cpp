// The script services through their internal calls: preferences in a fresh
// store, the shared random generator's algorithms, layers, the scene queries
// and the scene events' dispatch.
#include "Runtime/Mono/Tests/ScriptingTestFixture.h"

#include "Platform/Foundation/NSUserDefaults.h"
#include "PlatformDependent/iPhonePlayer/System/DataPaths.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Scripting/Bindings/Core/CoreBindings.h"
#include "Runtime/SceneManager/SceneLoadingHooks.h"
#include "Runtime/Scripting/Bindings/Math/ValueTypeBindings.h"
#include "Runtime/Scripting/Bindings/Services/ServiceBindings.h"
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/Engine/Math/Geometry.h"
#include "Scripts/Engine/Services/PlayerConnection.h"
#include "Scripts/Engine/Services/Services.h"
#include "corvid/ClassBuilder.h"
#include "corvid/ManagedException.h"
#include "corvid/corvid.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using OrreryEngine::LayerMask;
using OrreryEngine::PlayerPrefs;
using OrreryEngine::Random;
using OrreryEngine::Resources;
using OrreryEngine::SortingLayer;
using OrreryEngine::Vector3;
using OrreryEngine::SceneManagement::LoadSceneMode;
using OrreryEngine::SceneManagement::Scene;
using OrreryEngine::SceneManagement::SceneManager;
namespace SceneManagement = OrreryEngine::SceneManagement;

// A null C string stays a null managed string, so a test can pass S(nullptr) to a call to see how
// it treats null.
corvid::String* S(const char* text)
{
    return text ? corvid::NewString(text) : nullptr;
}

// The bytes are copied into the returned std::string before the temporary UTF-8 buffer goes away.
// The copy ends at the first zero byte, as it goes through c_str().
std::string U(corvid::String* text)
{
    return corvid::ToUTF8(text).c_str();
}

// Runs the body and answers the class name of the managed exception it raised: "" when it returned
// normally, "(null)" when the exception carries no object or no class. Other C++ exceptions pass
// through to the test framework.
template <class Body> std::string ServiceRaised(Body&& body, std::string* message = nullptr)
{
    try
    {
        body();
    }
    catch (const corvid::ManagedException& raised)
    {
        corvid::Exception* exception = raised.Get();
        // The message is written on a raise alone; when the body returns normally the caller's
        // string keeps its old value.
        if (message)
            *message = exception ? corvid::ToUTF8(exception->message).c_str() : "";
        return exception && exception->klass ? exception->klass->name : "(null)";
    }
    return "";
}

// Scene event listeners: static methods recording what they hear.
std::vector<std::string>& Heard()
{
    // One list for the whole process, because the static listeners have no object to record into.
    // The fixture's SetUp empties it before each test.
    static std::vector<std::string> s_Heard;
    return s_Heard;
}

// The methods are static, so the delegates made from them have a null target. They can be found by
// name once SetUpTestSuite has registered the class.
class SceneListener : public corvid::Object
{
public:
    static void OnLoaded(Scene scene, LoadSceneMode mode)
    {
        // Scene handle 5 with mode 1 is recorded as "loaded 5 1"; the tests compare these exact
        // texts.
        Heard().push_back("loaded " + std::to_string(scene.m_Handle) + " " + std::to_string(int(mode)));
    }
    static void OnLoadedThrows(Scene, LoadSceneMode)
    {
        corvid::RaiseException("System", "InvalidOperationException", "no");
    }
    static void OnUnloaded(Scene scene) { Heard().push_back("unloaded " + std::to_string(scene.m_Handle)); }
    static void OnActiveChanged(Scene previous, Scene current)
    {
        Heard().push_back("active " + std::to_string(previous.m_Handle) + " " + std::to_string(current.m_Handle));
    }
};

// Connection listeners: they record what reaches them.
std::vector<std::string>& Messages()
{
    static std::vector<std::string> s_Messages;
    return s_Messages;
}
// Address of the arguments object last seen by a listener. It is compared and never read through,
// so it need not keep the object alive.
OrreryEngine::MessageEventArgs* g_LastArgs = nullptr;

class ConnectionListener : public corvid::Object
{
public:
    static void OnFirst(OrreryEngine::MessageEventArgs* args) { Heard("first", args); }
    static void OnSecond(OrreryEngine::MessageEventArgs* args) { Heard("second", args); }
    static void OnConnection(int32_t playerId) { Messages().push_back("player " + std::to_string(playerId)); }

private:
    // Inside this class the name hides the free Heard() above, so connection records go to
    // Messages() and don't mix with the scene events.
    static void Heard(const char* who, OrreryEngine::MessageEventArgs* args)
    {
        // Three bytes from player 7 give "first 7 3"; null data gives "first 9 null". The suffix "
        // same" is added when this call got the very object the previous call got, which shows
        // that one delivery shares its arguments.
        Messages().push_back(std::string(who) + " " + std::to_string(args->playerId) + " " +
                             (args->data ? std::to_string(args->data->Length()) : "null") +
                             (args == g_LastArgs ? " same" : ""));
        g_LastArgs = args;
    }
};

// Per-control state classes; the constructor marks the object.
class StateA : public corvid::Object
{
public:
    // Stays 0 if the object is allocated without running its constructor; 7 here and 8 in StateB
    // show which constructor ran.
    int32_t made = 0;
    void Construct() { made = 7; }
};
class StateB : public corvid::Object
{
public:
    int32_t made = 0;
    void Construct() { made = 8; }
};

class ServiceBindingsTests : public ScriptingFixture
{
protected:
    // The bindings are registered before the test classes, as those are added to the image that
    // holds SceneManager's class and so need that class to exist.
    static void SetUpTestSuite()
    {
        ScriptingFixture::SetUpTestSuite();
        RegisterCoreBindings();
        RegisterValueTypeBindings();
        RegisterServiceBindings();
        corvid::Image* image = corvid_class_get_image(const_cast<corvid::Class*>(corvid::ClassOf<SceneManager>::Get()));
        // The class may already be registered when the suite is set up again in the same process,
        // for instance on a repeated run; the check keeps it from being registered twice.
        if (!corvid::ClassOf<SceneListener>::Get())
            CORVID_CLASS(image, SceneListener, "ServiceTests", "SceneListener")
                .Method<&SceneListener::OnLoaded>("OnLoaded")
                .Method<&SceneListener::OnLoadedThrows>("OnLoadedThrows")
                .Method<&SceneListener::OnUnloaded>("OnUnloaded")
                .Method<&SceneListener::OnActiveChanged>("OnActiveChanged")
                .Register();
        if (!corvid::ClassOf<ConnectionListener>::Get())
            CORVID_CLASS(image, ConnectionListener, "ServiceTests", "ConnectionListener")
                .Method<&ConnectionListener::OnFirst>("OnFirst")
                .Method<&ConnectionListener::OnSecond>("OnSecond")
                .Method<&ConnectionListener::OnConnection>("OnConnection")
                .Register();
        // StateA answers for both state classes, since the two are registered together in this
        // block.
        if (!corvid::ClassOf<StateA>::Get())
        {
            CORVID_CLASS(image, StateA, "ServiceTests", "StateA")
                .Field("made", &StateA::made)
                .Constructor<&StateA::Construct>()
                .Register();
            CORVID_CLASS(image, StateB, "ServiceTests", "StateB")
                .Field("made", &StateB::made)
                .Constructor<&StateB::Construct>()
                .Register();
        }
    }
    void SetUp() override
    {
        ScriptingFixture::SetUp();
        // mkdtemp overwrites the X's in place with a unique suffix, so this must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/orrery-prefs-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Root = pattern;
        const char* argv[] = {"player", "-dataRoot", m_Root.c_str()};
        OrreryInitDataRoot(3, argv);
        // Reset after the data root has moved, so that the store made on next use belongs to the
        // new directory and holds nothing from an earlier test.
        NSUserDefaults::resetStandardUserDefaults();
        Heard().clear();
    }
    void TearDown() override
    {
        // The store is dropped while its directory still exists; then the root option is withdrawn
        // by an argument list without it, and the directory is deleted last.
        NSUserDefaults::resetStandardUserDefaults();
        const char* noRoot[] = {"player"};
        OrreryInitDataRoot(1, noRoot);
        std::system(("rm -rf '" + m_Root + "'").c_str());
        // The event chains are static fields and outlive the test. Left set, they would call
        // listeners in later tests that expect no subscriber.
        SceneManager::sceneLoaded = nullptr;
        SceneManager::sceneUnloaded = nullptr;
        SceneManager::activeSceneChanged = nullptr;
        ScriptingFixture::TearDown();
    }
    // The parameter count is part of the lookup: 2 for the loaded and active-changed listeners, 1
    // for OnUnloaded.
    static const corvid::Method* Listener(const char* name, int32_t parameterCount)
    {
        return corvid_class_get_method_from_name(const_cast<corvid::Class*>(corvid::ClassOf<SceneListener>::Get()),
                                                 name, parameterCount);
    }

    // The directory made by SetUp, kept so that TearDown can delete it.
    std::string m_Root;
};

TEST_F(ServiceBindingsTests, PreferencesStoreTypedValuesAndAnswerDefaultsForMissingKeys)
{
    EXPECT_EQ(PlayerPrefs::GetInt(S("never")), 0);
    EXPECT_EQ(PlayerPrefs::GetInt(S("never"), 7), 7);
    EXPECT_EQ(PlayerPrefs::GetFloat(S("never")), 0.0f);
    EXPECT_EQ(U(PlayerPrefs::GetString(S("never"))), "");
    EXPECT_EQ(U(PlayerPrefs::GetString(S("never"), nullptr)), ""); // a null default reads as empty
    EXPECT_FALSE(PlayerPrefs::HasKey(S("never")));

    PlayerPrefs::SetInt(S("coins"), -300);
    PlayerPrefs::SetFloat(S("weight"), 2.75f);
    // The text is split because a hex escape takes in every hex digit that follows: "\xA7ais"
    // would read the "a" as part of the escape. The two bytes C3 A7 are one character in UTF-8.
    PlayerPrefs::SetString(S("language"), S("Fran\xC3\xA7"
                                            "ais"));
    PlayerPrefs::SetString(S("empty"), nullptr);
    EXPECT_EQ(PlayerPrefs::GetInt(S("coins"), 1), -300);
    EXPECT_EQ(PlayerPrefs::GetFloat(S("weight")), 2.75f);
    EXPECT_EQ(U(PlayerPrefs::GetString(S("language"), S("x"))), "Fran\xC3\xA7"
                                                                "ais");
    // Storing null leaves a key that exists with empty text, so the next read gives "" and not the
    // default "x".
    EXPECT_TRUE(PlayerPrefs::HasKey(S("empty")));
    EXPECT_EQ(U(PlayerPrefs::GetString(S("empty"), S("x"))), "");
    // A value keeps its type: an integer is not a float, nor a string.
    EXPECT_EQ(PlayerPrefs::GetFloat(S("coins"), -1.0f), -1.0f);
    // The key holds the integer -300, so the string read falls back to its default and doesn't
    // format the number.
    EXPECT_EQ(U(PlayerPrefs::GetString(S("coins"), S("none"))), "none");
    EXPECT_TRUE(PlayerPrefs::TrySetInt(S("coins"), 5));
    EXPECT_EQ(PlayerPrefs::GetInt(S("coins")), 5);
    // A null key is the empty key.
    PlayerPrefs::SetInt(nullptr, 9);
    EXPECT_EQ(PlayerPrefs::GetInt(S("")), 9);

    // What was stored reaches the file at the next save and a fresh store reads it back.
    ASSERT_TRUE(NSUserDefaults::standardUserDefaults().synchronize());
    // Dropping the store in memory forces the reads below to come from what synchronize wrote.
    NSUserDefaults::resetStandardUserDefaults();
    EXPECT_EQ(PlayerPrefs::GetInt(S("coins")), 5);
    EXPECT_EQ(U(PlayerPrefs::GetString(S("language"))), "Fran\xC3\xA7"
                                                        "ais");
}

TEST_F(ServiceBindingsTests, RandomStepsTheSharedGeneratorByTheAlgorithms)
{
    struct Case
    {
        int32_t min, max;
        // False when min equals max, where the call answers min without taking a number from the
        // generator.
        bool steps;
    };
    // An empty range, widths of one in both directions, ranges across zero in both directions, and
    // the widest one, whose width of 4294967295 doesn't fit a signed 32-bit integer.
    const Case cases[] = {
        {5, 5, false}, {0, 1, true}, {1, 0, true}, {-3, 4, true}, {4, -3, true}, {INT32_MIN, INT32_MAX, true},
    };
    for (const Case& c : cases)
    {
        // The shared generator and the mirror start from the same seed, so the mirror predicts
        // each number as long as both have taken the same count of steps.
        GetScriptingRand().SetSeed(1234);
        Rand mirror(1234);
        const int32_t draw = Random::RangeInt(c.min, c.max);
        if (!c.steps)
        {
            EXPECT_EQ(draw, c.min);
            // The next numbers agree only if the draw above took none; one hidden step would put
            // the shared generator ahead of the mirror.
            EXPECT_EQ(GetScriptingRand().Get(), mirror.Get()) << "an empty range leaves the generator alone";
            continue;
        }
        const uint32_t w = mirror.Get();
        // The second bound is left out in both directions. For -3 and 4 the width is 7, w % 7 is 0
        // to 6, and the results run from -3 to 3; for 4 and -3 they run from 4 down to -2. The
        // sums are unsigned because the widest range would overflow signed arithmetic.
        const int32_t expected = c.min < c.max ? int32_t(uint32_t(c.min) + w % (uint32_t(c.max) - uint32_t(c.min)))
                                               : int32_t(uint32_t(c.min) - w % (uint32_t(c.min) - uint32_t(c.max)));
        EXPECT_EQ(draw, expected) << c.min << " " << c.max;
        // With a width of one the remainder is 0, so the draw must be min: 0 for {0, 1} and 1 for
        // {1, 0}. The difference is taken in 64 bits because the widest range doesn't fit 32.
        if (int64_t(c.max) - c.min == 1 || int64_t(c.min) - c.max == 1)
        {
            EXPECT_EQ(draw, c.min);
        }
    }
    // Range(2, 2) answers 2 and still steps.
    GetScriptingRand().SetSeed(99);
    Rand mirror(99);
    EXPECT_EQ(Random::Range(2.0f, 2.0f), 2.0f);
    // Discards one number so that the mirror matches the step taken by the float call, unlike the
    // integer call with equal bounds.
    mirror.Get();
    EXPECT_EQ(GetScriptingRand().Get(), mirror.Get());
    // Range blends u·min + (1 − u)·max.
    GetScriptingRand().SetSeed(7);
    Rand blend(7);
    const float u = Rand::GetFloatFromInt(blend.Get());
    // The weight u belongs to min, so u = 0 gives 3 and u = 1 gives -1. Swapping the weights would
    // keep the range but change the sequence for a given seed.
    EXPECT_EQ(Random::Range(-1.0f, 3.0f), u * -1.0f + (1.0f - u) * 3.0f);
    // Points on the unit sphere: two steps each.
    GetScriptingRand().SetSeed(3);
    for (int i = 0; i < 100; ++i)
    {
        const Vector3 p = Random::get_onUnitSphere();
        EXPECT_NEAR(p.x * p.x + p.y * p.y + p.z * p.z, 1.0f, 1e-5f);
    }
    GetScriptingRand().SetSeed(3);
    Rand sphere(3);
    const Vector3 first = Random::get_onUnitSphere();
    const float u1 = Rand::GetFloatFromInt(sphere.Get());
    // The first number sets z as 1 - 2u: u = 0 gives 1, u = 0.5 gives 0. Exact equality pins the
    // order of the draws as well as the formula.
    EXPECT_EQ(first.z, 1.0f - u1 - u1);
}

TEST_F(ServiceBindingsTests, SceneQueriesAndTheSmallServicesAnswerWithoutLoadedScenes)
{
    // A handle that belongs to no loaded scene answers -1 and doesn't raise.
    EXPECT_EQ(Scene{987654}.get_buildIndex(), -1);
    EXPECT_EQ(SortingLayer::GetLayerValueFromID(0), 0);
    EXPECT_EQ(LayerMask::NameToLayer(S("no such layer")), -1);
    // The count depends on the build the tests run with, so it is checked just for not being
    // negative.
    EXPECT_GE(SceneManager::get_sceneCountInBuildSettings(), 0);
    // A null type raises here even with a usable path, whereas LoadObject below answers a missing
    // asset with null.
    EXPECT_EQ(ServiceRaised([] { Resources::Load(S("Prefabs/Rod"), nullptr); }), "NullReferenceException");
    EXPECT_EQ(ServiceRaised([] { Resources::GetBuiltinResource(nullptr, S("x")); }), "NullReferenceException");
    EXPECT_EQ(Resources::LoadObject(S("Missing/Thing")), nullptr);
    // An unknown scene is refused with a logged reason and no operation.
    EXPECT_EQ(SceneManager::LoadSceneAsyncNameIndexInternal(S("NoSuchScene"), -1, false, true), nullptr);
    // With a null name the scene is asked for by its index, 4096, and is refused in the same way
    // as the unknown name.
    EXPECT_EQ(SceneManager::LoadSceneAsyncNameIndexInternal(nullptr, 4096, true, true), nullptr);
}

TEST_F(ServiceBindingsTests, SceneEqualityNeedsABoxedSceneOfTheSameHandle)
{
    const Scene scene{42};
    // Boxing makes a separate object, so the match comes from the handle inside it and not from
    // the object's identity.
    EXPECT_TRUE(scene.Equals(corvid::Box(Scene{42})));
    EXPECT_FALSE(scene.Equals(corvid::Box(Scene{43})));
    EXPECT_FALSE(scene.Equals(corvid::Box(int32_t(42)))); // a boxed integer is no scene
    EXPECT_FALSE(scene.Equals(nullptr));
    EXPECT_TRUE(Scene::op_Equality(scene, Scene{42}));
}

TEST_F(ServiceBindingsTests, SceneEventsReachTheirChainsFromTheSceneManager)
{
    // No subscriber: nothing happens.
    GetSceneScriptCallbacks().SceneLoaded(5, 1);
    EXPECT_TRUE(Heard().empty());

    SceneManager::add_sceneLoaded(
        corvid::Delegate::Create<SceneManagement::SceneLoadedAction>(nullptr, Listener("OnLoaded", 2)));
    SceneManager::add_sceneUnloaded(
        corvid::Delegate::Create<SceneManagement::SceneUnloadedAction>(nullptr, Listener("OnUnloaded", 1)));
    SceneManager::add_activeSceneChanged(
        corvid::Delegate::Create<SceneManagement::ActiveSceneChangedAction>(nullptr, Listener("OnActiveChanged", 2)));
    GetSceneScriptCallbacks().SceneLoaded(5, 1);
    GetSceneScriptCallbacks().ActiveSceneChanged(0, 5);
    GetSceneScriptCallbacks().SceneUnloaded(5);
    // The texts show that each event reached its own chain with its arguments in order; for the
    // active change, the previous handle comes before the current one.
    EXPECT_EQ(Heard(), (std::vector<std::string>{"loaded 5 1", "active 0 5", "unloaded 5"}));

    // A throwing handler stops the later ones; the exception is logged, the caller goes on.
    Heard().clear();
    // The delegate is kept in a variable because the same one is handed to remove_sceneLoaded
    // further down.
    auto* throwing =
        corvid::Delegate::Create<SceneManagement::SceneLoadedAction>(nullptr, Listener("OnLoadedThrows", 2));
    // Drops the OnLoaded listener added earlier. It would otherwise run ahead of the throwing one
    // and record "loaded 6 0".
    SceneManager::sceneLoaded = nullptr;
    SceneManager::add_sceneLoaded(throwing);
    SceneManager::add_sceneLoaded(
        corvid::Delegate::Create<SceneManagement::SceneLoadedAction>(nullptr, Listener("OnLoaded", 2)));
    GetSceneScriptCallbacks().SceneLoaded(6, 0);
    EXPECT_TRUE(Heard().empty());
    // With the throwing handler gone, the listener behind it hears the event, so the exception did
    // not take it out of the chain.
    SceneManager::remove_sceneLoaded(throwing);
    GetSceneScriptCallbacks().SceneLoaded(6, 0);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"loaded 6 0"}));
}
TEST_F(ServiceBindingsTests, PropertyNamesAreTheCrcOfTheirTextAndCompareByIdOnly)
{
    using OrreryEngine::PropertyName;
    // 0xCBF43926 is the standard CRC-32 check value for the text "123456789". The id is signed, so
    // it is held as -873187034.
    EXPECT_EQ(PropertyName::op_Implicit(S("123456789")).id, int32_t(0xCBF43926u));
    EXPECT_EQ(PropertyName::op_Implicit(nullptr).id, 0);
    EXPECT_EQ(PropertyName::op_Implicit(S("")).id, 0);
    // The utility call and the implicit conversion must give the same id for the same text, or
    // names made by the two routes would not match.
    EXPECT_TRUE(PropertyName::op_Equality(OrreryEngine::PropertyNameUtils::PropertyNameFromString(S("_Color")),
                                          PropertyName::op_Implicit(S("_Color"))));
    // An integer becomes the id as it stands, without hashing, and ToString prints that id.
    const PropertyName five = PropertyName::op_ImplicitFromInt(5);
    EXPECT_TRUE(five.Equals(corvid::Box(PropertyName{5})));
    EXPECT_FALSE(five.Equals(corvid::Box(int32_t(5))));
    EXPECT_EQ(U(five.ToString()), "5");
}

TEST_F(ServiceBindingsTests, NoAllocHelpersHandTheListsArrayAndCountNullAsEmpty)
{
    using OrreryEngine::NoAllocHelpers;
    auto* list = corvid::List<int32_t>::New();
    for (int32_t i = 0; i < 5; ++i)
        list->Add(i * 10);
    corvid::Array* items = NoAllocHelpers::ExtractArrayFromList(list);
    // The same address means that the list's own storage is handed out and not a copy, so writing
    // through it would change the list.
    ASSERT_EQ(static_cast<void*>(items), static_cast<void*>(list->m_Items));
    EXPECT_GE(NoAllocHelpers::SafeLength(items), 5); // the grown array, not the count
    EXPECT_EQ(NoAllocHelpers::ExtractArrayFromList(nullptr), nullptr);
    EXPECT_EQ(NoAllocHelpers::ExtractArrayFromList(corvid::Box(int32_t(1))), nullptr); // too small to be a list
    EXPECT_EQ(NoAllocHelpers::SafeLength(nullptr), 0);
}

TEST_F(ServiceBindingsTests, GuiStateObjectsAreKeptPerControlUntilAskedForAnotherType)
{
    using OrreryEngine::GUIStateObjects;
    corvid::ReflectionType* a = OrreryEngine::TypeOf<StateA>();
    corvid::ReflectionType* b = OrreryEngine::TypeOf<StateB>();
    corvid::Object* first = GUIStateObjects::GetStateObject(a, 5);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(static_cast<StateA*>(first)->made, 7); // made with its constructor
    // The same type and control give back the same object, so its state lasts between calls.
    EXPECT_EQ(GUIStateObjects::GetStateObject(a, 5), first);
    corvid::Object* other = GUIStateObjects::GetStateObject(b, 5);
    EXPECT_EQ(other->klass, corvid::ClassOf<StateB>::Get());
    corvid::Object* again = GUIStateObjects::GetStateObject(a, 5);
    // Control 5 holds one object at a time: asking for StateB replaced the first StateA, so asking
    // for StateA again makes a new one.
    EXPECT_NE(again, first);
    EXPECT_EQ(again->klass, corvid::ClassOf<StateA>::Get());
    EXPECT_NE(GUIStateObjects::GetStateObject(a, 6), again); // another control, another object
    EXPECT_EQ(ServiceRaised([] { GUIStateObjects::GetStateObject(nullptr, 1); }), "ArgumentNullException");
}
// A static list, since the log callback is a plain function with no object to carry its results.
std::vector<std::string>& LoggedTexts()
{
    static std::vector<std::string> s_Logged;
    return s_Logged;
}

// A named function rather than a lambda, so the same pointer can be given to Register and later to
// Unregister.
void RecordLogged(const DebugStringToFileData& data, LogType, bool)
{
    LoggedTexts().push_back(data.message);
}

const corvid::Method* ConnectionMethod(const char* name)
{
    return corvid_class_get_method_from_name(const_cast<corvid::Class*>(corvid::ClassOf<ConnectionListener>::Get()),
                                             name, 1);
}

TEST_F(ServiceBindingsTests, PlayerConnectionDeliversMessagesByTypeAndTracksPlayers)
{
    using namespace OrreryEngine;
    // The fixture's SetUp clears the scene records but not these two, so the test resets them
    // itself.
    Messages().clear();
    g_LastArgs = nullptr;
    PlayerConnection* connection = PlayerConnection::get_instance();
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(PlayerConnection::get_instance(), connection);
    const char* id = "0f8fad5b-d9cb-469f-a165-70867728950e";
    MessageTypeSubscribers* first = MessageTypeSubscribers::New(S(id));
    first->messageCallback->AddListener(corvid::Delegate::Create<MessageAction>(nullptr, ConnectionMethod("OnFirst")));
    // A different id with the same OnFirst listener: if it were matched by mistake, an extra
    // "first" would show up in the records.
    MessageTypeSubscribers* other = MessageTypeSubscribers::New(S("11111111-2222-3333-4444-555555555555"));
    other->messageCallback->AddListener(corvid::Delegate::Create<MessageAction>(nullptr, ConnectionMethod("OnFirst")));
    // The same GUID as the first entry in capitals. It must still receive the messages, so ids are
    // matched by value and not by their text.
    MessageTypeSubscribers* second = MessageTypeSubscribers::New(S("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    second->messageCallback->AddListener(
        corvid::Delegate::Create<MessageAction>(nullptr, ConnectionMethod("OnSecond")));
    auto* subscribers = connection->m_PlayerEditorConnectionEvents->messageTypeSubscribers;
    subscribers->Add(first);
    subscribers->Add(other);
    subscribers->Add(second);

    // Both entries of the id, in list order, with one arguments object; size 0 is null data.
    const uint8_t bytes[3] = {1, 2, 3};
    corvid::IntPtr data;
    data.value = const_cast<uint8_t*>(bytes);
    // The player id is 64 bits wide here and is narrowed to 32: 0x100000007 is delivered as 7.
    PlayerConnection::MessageCallbackInternal(data, 3, 0x100000007ull, S(id));
    PlayerConnection::MessageCallbackInternal(data, 0, 9, S(id));
    // The third record has no " same", so the second message got an arguments object of its own.
    // Its data is null although the pointer passed was valid, since the size was 0.
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{"first 7 3", "second 7 3 same", "first 9 null", "second 9 null same"}));
    // No subscriber: nothing is delivered, one error is logged with the id.
    Messages().clear();
    LoggedTexts().clear();
    // The hook is in place for this one call, so that messages logged elsewhere are not counted.
    // It is removed before the checks, because a failed ASSERT leaves the test at once.
    GlobalCallbacks::Get().logMessage.Register(&RecordLogged);
    PlayerConnection::MessageCallbackInternal(data, 1, 1, S("99999999-2222-3333-4444-555555555555"));
    GlobalCallbacks::Get().logMessage.Unregister(&RecordLogged);
    EXPECT_TRUE(Messages().empty());
    // This has to stop the test on failure, as the next check reads the first element.
    ASSERT_EQ(LoggedTexts().size(), 1u);
    EXPECT_NE(LoggedTexts()[0].find("No actions found for messageId: 99999999-2222-3333-4444-555555555555"),
              std::string::npos)
        << LoggedTexts()[0];
    // The largest 64-bit size can't be an array length, so the call must raise instead of cutting
    // the size down to 32 bits.
    EXPECT_EQ(ServiceRaised([&] { PlayerConnection::MessageCallbackInternal(data, ~0ull, 1, S(id)); }),
              "OverflowException");
    EXPECT_EQ(ServiceRaised([&] { PlayerConnection::MessageCallbackInternal(data, 1, 1, S("not a guid")); }),
              "FormatException");
    // A stored id that is no GUID text makes the selection raise.
    subscribers->Insert(0, MessageTypeSubscribers::New(S("broken")));
    // The id passed in is valid here, so the exception comes from parsing the stored text
    // "broken", which stands ahead of the entries that would match.
    EXPECT_EQ(ServiceRaised([&] { PlayerConnection::MessageCallbackInternal(data, 1, 1, S(id)); }), "FormatException");
    // Empties the list so the unreadable entry can't make later messages on this connection raise.
    subscribers->Clear();

    // Players: connected ones are listed; a disconnect of an unknown player still raises the event.
    Messages().clear();
    // One delegate serves both events, so the records hold just the ids, and their order tells
    // connects from disconnects.
    auto* onConnection = corvid::Delegate::Create<ConnectionAction>(nullptr, ConnectionMethod("OnConnection"));
    connection->m_PlayerEditorConnectionEvents->connectionEvent->AddListener(onConnection);
    connection->m_PlayerEditorConnectionEvents->disconnectionEvent->AddListener(onConnection);
    PlayerConnection::ConnectedCallbackInternal(4);
    PlayerConnection::ConnectedCallbackInternal(5);
    PlayerConnection::DisconnectedCallback(4);
    PlayerConnection::DisconnectedCallback(77);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"player 4", "player 5", "player 4", "player 77"}));
    // Players 4 and 5 joined and 4 left, and the disconnect of 77 neither added nor removed an
    // entry, so 5 alone remains.
    ASSERT_EQ(connection->m_connectedPlayers->Count(), 1);
    EXPECT_EQ(connection->m_connectedPlayers->Get(0), 5);

    // A destroyed instance is replaced on the next access.
    OrreryEngine::Object::DestroyImmediate(reinterpret_cast<OrreryEngine::Object*>(connection), true);
    PlayerConnection* replaced = PlayerConnection::get_instance();
    // The old pointer is compared by address and not read, since its native object has been
    // destroyed.
    EXPECT_NE(replaced, connection);
    EXPECT_TRUE(replaced->IsNativeObjectAlive());
    // The replacement is destroyed as well, so the test leaves no live instance of its own behind.
    OrreryEngine::Object::DestroyImmediate(reinterpret_cast<OrreryEngine::Object*>(replaced), true);
}
} // namespace
