/*
 * Tests the native GameCenter layer without the managed platform: Record is installed as the
 * callback invoker and writes each delivery as a line of text. Results come by two ways, which the
 * tests keep apart. Some are delivered straight away, inside the call or on GameKit's thread;
 * others wait in a queue from which ExecuteGameCenterCallbacks takes one entry per frame. gksim
 * plays GameKit, and its Drain has to run before results are compared. Deliveries, object names
 * and the main thread's id are globals, since the invoker is a plain function, and SetUp renews
 * them for each test.
 */
#include <gtest/gtest.h>

#include "Platform/GameKit/GameKit.h"
#include "Platform/UIKit/UIControlInput.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Interfaces/PlayerLoopCallbacks.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerPause.h"
#include "Runtime/Modules/ModuleManager.h"
#include "Runtime/Mono/Tests/ScriptingTestFixture.h"
#include "Runtime/Scripting/Bindings/GameCenter/GameCenter.h"
#include "Runtime/Scripting/Bindings/GameCenter/GameCenterBindings.h"
#include "Runtime/Scripting/Bridge/ScriptingInvocation.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "corvid/ClassLibrary.h"
#include "corvid/InternalCall.h"

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace game_center_tests
{
// What reached the managed platform: "Method(arg, ...)" with ints, texts
// ("null" for none), and objects by the name a test gave them.
struct Delivery
{
    std::string text;
    // False for a result handed over directly on GameKit's thread, as the loaded scores are.
    bool onMainThread;
};
// GameKit's thread adds to this list too, so read it after gksim::Drain.
std::vector<Delivery> g_Deliveries;
std::thread::id g_MainThread;
// Filled by Callback and searched by reference, so two callbacks with the same name remain
// separate objects.
std::vector<std::pair<ScriptingObjectPtr, std::string>> g_Named;

std::string Text(ScriptingStringPtr text)
{
    // The quotes keep a string that reads null apart from a missing string, which is written
    // without them.
    return text != nullptr ? "\"" + std::string(scripting_cpp_string_for(text).c_str()) + "\"" : "null";
}

// A texture as "WxH"; other objects by the name a test gave them.
std::string Describe(ScriptingObjectPtr object)
{
    if (object == nullptr)
        return "null";
    // Names are searched first because the callbacks of these tests are really strings, with no
    // native object behind them to ask for.
    for (const auto& named : g_Named)
        if (named.first == object)
            return named.second;
    if (auto* texture = dynamic_cast<Texture2D*>(Scripting::GetCachedPtrFromScriptingWrapper(object)))
        return std::to_string(texture->GetDataWidth()) + "x" + std::to_string(texture->GetDataHeight());
    return "object";
}

// A record by the method that receives it.
std::string DescribeRecord(const std::string& method, const void* record)
{
    // The record arrives as an untyped pointer, and the method name is the only sign of its type.
    // A new method that passes a record needs its own branch here, or it prints as "record".
    if (method == "SetFriends" || method == "SetUser")
    {
        const auto* user = static_cast<const GameCenter::GcUserProfileData*>(record);
        // The flag prints as 0 or 1, for example {"Pike" "G:2" 1 76x76}.
        return "{" + Text(user->userName) + " " + Text(user->userID) + " " + std::to_string(user->isFriend) + " " +
               Describe(user->image) + "}";
    }
    if (method == "SetAchievementDescription")
    {
        const auto* description = static_cast<const GameCenter::GcAchievementDescriptionData*>(record);
        return "{" + Text(description->identifier) + " " + Text(description->title) + " " +
               Text(description->achievedDescription) + " " + Describe(description->image) + " " +
               std::to_string(description->hidden) + " " + std::to_string(description->points) + "}";
    }
    return "record";
}

// Stands in for the managed platform and runs on whichever thread makes the delivery. The kind
// stored with each argument says how to read its pointer: an int lies behind it, a string, array
// or object is the pointer itself, and a struct is the address of a record.
void Record(const char* method, ScriptingArguments& arguments)
{
    std::string text = std::string(method) + "(";
    for (int i = 0; i < arguments.GetCount(); ++i)
    {
        void* argument = arguments.InArgs()[i];
        if (i > 0)
            text += ", ";
        switch (arguments.GetKind(i))
        {
        case ScriptingArguments::kInt:
            text += std::to_string(*static_cast<int32_t*>(argument));
            break;
        case ScriptingArguments::kString:
            text += argument != nullptr
                        ? "\"" +
                              std::string(scripting_cpp_string_for(static_cast<ScriptingStringPtr>(argument)).c_str()) +
                              "\""
                        : "null";
            break;
        case ScriptingArguments::kArray:
            // Only the length is kept, so an empty result reads [0].
            text +=
                "[" + std::to_string(Scripting::GetScriptingArraySize(static_cast<ScriptingArrayPtr>(argument))) + "]";
            break;
        case ScriptingArguments::kStruct:
            text += DescribeRecord(method, argument);
            break;
        default:
            text += Describe(static_cast<ScriptingObjectPtr>(argument));
        }
    }
    // The bracket is added after the loop, so a method without arguments still reads as
    // "TriggerUsersCallbackWrapper()".
    g_Deliveries.push_back({text + ")", std::this_thread::get_id() == g_MainThread});
}

// The focus notices need the build settings of a loaded player.
class LoadedBuildSettings
{
public:
    LoadedBuildSettings()
    {
        // Settings that already exist are left alone, and m_Settings stays null, so the destructor
        // takes away only what was made here.
        if (GetBuildSettingsPtr() != nullptr)
            return;
        m_Settings = Object::Produce<BuildSettings>();
        SetManagerPtrInContext(ManagerContext::kBuildSettings, m_Settings);
    }
    ~LoadedBuildSettings()
    {
        // Destroying a manager empties its slot.
        if (m_Settings != nullptr)
            DestroySingleObject(m_Settings);
    }

private:
    BuildSettings* m_Settings = nullptr;
};

// The photos and placeholders are engine objects nothing else destroys.
void DestroyTextures()
{
    // Collects the textures before destroying them, so the search does not run over a changing
    // set.
    dynamic_array<Object*> found(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<Texture2D>(), found);
    for (Object* texture : found)
        DestroySingleObject(texture);
}

class GameCenterTest : public ScriptingFixture
{
protected:
    void SetUp() override
    {
        ScriptingFixture::SetUp();
        // mkdtemp fills in the X characters in place, so the pattern has to be a writable array. A
        // folder for each test keeps the stores apart.
        char pattern[] = "/tmp/orrery-gamekit-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Folder = pattern;
        gksim::SetStorePath(m_Folder + "/GameKit.txt");
        gksim::Reset();
        GameCenter::ResetForTesting();
        // Installed after the reset, so the reset cannot undo it, and before the test makes its
        // first request.
        GameCenter::SetCallbackInvoker(&Record);
        g_Deliveries.clear();
        g_Named.clear();
        // gtest runs SetUp and the test body on the same thread, so this is the thread that counts
        // as the main one.
        g_MainThread = std::this_thread::get_id();
    }
    void TearDown() override
    {
        // Late results have to arrive while Record is still installed and before the textures are
        // destroyed, since a photo finishing later would make a new one.
        gksim::Drain();
        GameCenter::ResetForTesting();
        DestroyTextures();
        // Removed after the drain and the reset, so that no result of the test goes to the managed
        // platform, which this fixture does not prepare.
        GameCenter::SetCallbackInvoker(nullptr);
        gksim::Reset();
        EXPECT_EQ(0, std::system(("rm -rf '" + m_Folder + "'").c_str()));
        ScriptingFixture::TearDown();
    }

    // The layer only passes the callback object along, so any managed object can take its place.
    // Here it is a string named after its own text. It travels as an object, so it prints without
    // quotes: ProgressCallbackWrapper(early, 0).
    ScriptingObjectPtr Callback(const char* name)
    {
        ScriptingObjectPtr object = reinterpret_cast<ScriptingObjectPtr>(scripting_string_new(name));
        g_Named.emplace_back(object, name);
        return object;
    }
    // Lets GameKit finish, then runs frames' delivery steps until the queue is empty.
    static std::vector<std::string> Frames(int frames)
    {
        // Direct deliveries happen during this drain. They do not show in the returned list, which
        // covers the steps below only.
        gksim::Drain();
        std::vector<std::string> delivered;
        for (int i = 0; i < frames; ++i)
        {
            // The size before the step shows whether it delivered anything. A frame without a
            // delivery gives "-", either because the queue was empty or because the entry called
            // no managed method.
            const size_t before = g_Deliveries.size();
            GameCenter::ExecuteGameCenterCallbacks();
            delivered.push_back(g_Deliveries.size() > before ? g_Deliveries.back().text : std::string("-"));
        }
        return delivered;
    }
    static std::vector<std::string> Texts()
    {
        std::vector<std::string> texts;
        for (const Delivery& delivery : g_Deliveries)
            texts.push_back(delivery.text);
        return texts;
    }

    // A fresh GameKit and platform, signed in, on a newer or an older system.
    static void StartSignedIn(bool newerSystem)
    {
        // The system is chosen after the reset, so the reset cannot undo it. The player signs in
        // without Authenticate having been called, so no authentication result is added to the
        // deliveries a test compares.
        gksim::Reset();
        GameCenter::ResetForTesting();
        g_Deliveries.clear();
        gksim::SetNewerFriendsAPI(newerSystem);
        gksim::SignIn("Angler", "G:1");
    }
    // Every delivery so far, then forgets them.
    static std::vector<std::string> Take()
    {
        // Copies before clearing, which lets a test compare the direct deliveries first and the
        // queued ones on their own afterwards.
        std::vector<std::string> texts = Texts();
        g_Deliveries.clear();
        return texts;
    }

    std::string m_Folder;
};

TEST_F(GameCenterTest, WithoutGameKitAuthenticationFailsAtOnceAndTheQueriesAnswerEmpty)
{
    gksim::SetFrameworkPresent(false);
    GameCenter::GcLocalUser* user = GameCenter::GcLocalUser::GetInstance();
    EXPECT_FALSE(user->IsSupported());
    user->Authenticate();
    // No frame has run, so the failure was delivered inside Authenticate and not through the
    // queue.
    ASSERT_EQ(1u, g_Deliveries.size());
    EXPECT_EQ("AuthenticateCallbackWrapper(0, \"GameCenter is not supported\")", g_Deliveries[0].text);
    EXPECT_TRUE(g_Deliveries[0].onMainThread);
    EXPECT_FALSE(user->GetAuthenticated());
    EXPECT_EQ("", user->GetUserName());
    EXPECT_EQ("", user->GetUserID());
    EXPECT_FALSE(user->GetIsUnderage());
    // The lookup is not retried within the process, even once GameKit is back.
    gksim::SetFrameworkPresent(true);
    // The first lookup failed and that outcome is kept, so the answer stays null although the
    // framework is present again.
    EXPECT_EQ(nullptr, GameCenter::QueryGKLocalPlayerClass());
    GameCenter::GcAchievement::ReportProgress("fish", 50.0, Callback("cb"));
    // Without GameKit the report is dropped, and its callback is not queued either.
    EXPECT_EQ(0u, GameCenter::GetQueuedCallbackCount());
}

TEST_F(GameCenterTest, LoginViewTakesTheFocusOnceAndTheResultArrivesAFrameAtATime)
{
    GameCenter::GcLocalUser* user = GameCenter::GcLocalUser::GetInstance();
    ASSERT_TRUE(user->IsSupported());
    user->Authenticate();
    EXPECT_TRUE(g_Deliveries.empty()); // GameKit decides later
    // Showing the login takes the focus from the player, and the sign-in that follows gives it
    // back.
    gksim::PresentLogin();
    gksim::SignIn("Angler", "G:1001");
    gksim::Drain();
    // Focus off, focus back, then the result: three entries, one per frame.
    EXPECT_EQ(3u, GameCenter::GetQueuedCallbackCount());
    // The two focus entries use up a frame each but call no managed method, so they show as "-".
    // The last "-" is the empty queue.
    EXPECT_EQ((std::vector<std::string>{"-", "-", "AuthenticateCallbackWrapper(1, null)", "-"}), Frames(4));
    ASSERT_EQ(1u, g_Deliveries.size());
    EXPECT_TRUE(g_Deliveries[0].onMainThread);
    EXPECT_TRUE(user->GetAuthenticated());
    EXPECT_EQ("Angler", user->GetUserName());
    EXPECT_EQ("G:1001", user->GetUserID());

    // Signed in already: the answer is immediate.
    user->Authenticate();
    EXPECT_EQ("AuthenticateCallbackWrapper(1, null)", g_Deliveries.back().text);
    // Two results in all: the queued one from the first request and the immediate one from the
    // second.
    EXPECT_EQ(2u, g_Deliveries.size());
}

TEST_F(GameCenterTest, AFailedSignInReportsGameKitsReason)
{
    GameCenter::GcLocalUser::GetInstance()->Authenticate();
    gksim::FailSignIn("The user cancelled");
    // This failure waits in the queue for a frame, while a missing GameKit is reported inside the
    // call.
    EXPECT_EQ((std::vector<std::string>{"AuthenticateCallbackWrapper(0, \"The user cancelled\")"}), Frames(1));
}

TEST_F(GameCenterTest, ProgressIsReportedOnlyWhenItRisesAndAnswersInOrder)
{
    GameCenter::GcAchievement::ReportProgress("fish", 10.0, Callback("early")); // not signed in: the load fails
    EXPECT_EQ((std::vector<std::string>{"ProgressCallbackWrapper(early, 0)"}), Frames(1));

    gksim::SignIn("Angler", "G:1001");
    GameCenter::GcAchievement::ReportProgress("fish", 60.0, Callback("first"));
    // Each report is finished before the next one starts, so that it is compared with the progress
    // the last one left behind: 60 is accepted, 50 is refused, 70 is accepted.
    gksim::Drain();
    GameCenter::GcAchievement::ReportProgress("fish", 50.0, Callback("lower"));
    gksim::Drain();
    GameCenter::GcAchievement::ReportProgress("fish", 70.0, Callback("higher"));
    gksim::Drain();
    // The setting applies to reports made after it. In the store below only the trophy carries the
    // banner, not the earlier fish.
    GameCenter::GcAchievement::ShowDefaultAchievementBanner(true);
    GameCenter::GcAchievement::ReportProgress("trophy", 100.0, Callback("trophy"));
    gksim::Drain();
    // The same value again is refused, as progress has to be higher than before and not just
    // equal.
    GameCenter::GcAchievement::ReportProgress("trophy", 100.0, Callback("again"));
    EXPECT_EQ((std::vector<std::string>{"ProgressCallbackWrapper(first, 1)", "ProgressCallbackWrapper(lower, 0)",
                                        "ProgressCallbackWrapper(higher, 1)", "ProgressCallbackWrapper(trophy, 1)",
                                        "ProgressCallbackWrapper(again, 0)", "-"}),
              Frames(6));
    EXPECT_EQ((std::vector<std::string>{"achievement fish 70", "achievement trophy 100 banner"}),
              gksim::DescribeStore());

    // A reset leaves the cache: a lower report still answers 0 without asking GameKit.
    GameCenter::GcAchievement::ResetAllAchievements();
    gksim::Drain();
    // The cache still holds 70 for the fish, so 20 counts as lower even though GameKit's own
    // record has been reset.
    GameCenter::GcAchievement::ReportProgress("fish", 20.0, Callback("after reset"));
    EXPECT_EQ(
        (std::vector<std::string>{"TriggerResetAchievementCallback(1)", "ProgressCallbackWrapper(after reset, 0)"}),
        Frames(2));
    // Shows that the reset did reach GameKit and that the refused report of 20 did not.
    EXPECT_TRUE(gksim::DescribeStore().empty());
}

TEST_F(GameCenterTest, ResultsQueuedDuringADeliveryWaitForTheNextFrame)
{
    static bool s_Requeued = false;
    // Set again here because a static keeps its value if the test is repeated in one process.
    s_Requeued = false;
    GameCenter::SetCallbackInvoker(
        [](const char* method, ScriptingArguments& arguments)
        {
            Record(method, arguments);
            // Queues a new result during the first delivery only; without the flag each delivery
            // would queue another.
            if (!s_Requeued)
            {
                s_Requeued = true;
                GameCenter::TriggerCallbackOnMainThread("TriggerUsersCallbackWrapper", nullptr, {});
            }
        });
    GameCenter::TriggerCallbackOnMainThread("ClearUsers", nullptr, {GameCenter::GcValue::Int(0)});
    GameCenter::ExecuteGameCenterCallbacks();
    EXPECT_EQ((std::vector<std::string>{"ClearUsers(0)"}), Texts());
    // The entry added during the delivery is still waiting, so a result that leads to another
    // cannot hold up the frame.
    EXPECT_EQ(1u, GameCenter::GetQueuedCallbackCount());
    GameCenter::ExecuteGameCenterCallbacks();
    EXPECT_EQ((std::vector<std::string>{"ClearUsers(0)", "TriggerUsersCallbackWrapper()"}), Texts());
}

TEST_F(GameCenterTest, ScoresReportQueuedAndTheTopScoreLoadsAtOnceOnGameKitsThread)
{
    gksim::SignIn("Angler", "G:1001");
    GameCenter::GcScore::LoadScores("pike", Callback("empty"));
    gksim::Drain();
    ASSERT_EQ(1u, g_Deliveries.size());
    // A board without scores gives an empty array, so the receiver always has something to measure
    // in this case.
    EXPECT_EQ("ScoreLoaderCallbackWrapper(empty, [0])", g_Deliveries[0].text);
    // Loaded scores skip the queue and arrive on GameKit's thread, which is why draining is enough
    // and no frame is run.
    EXPECT_FALSE(g_Deliveries[0].onMainThread);

    GameCenter::GcScore::ReportScore(1200, "pike", Callback("reported"));
    GameCenter::GcScore::ReportScore(900, "pike", Callback("second"));
    EXPECT_EQ((std::vector<std::string>{"ScoreCallbackWrapper(reported, 1)", "ScoreCallbackWrapper(second, 1)"}),
              Frames(2));
    GameCenter::GcScore::LoadScores("pike", Callback("top"));
    gksim::Drain();
    // Two scores were reported, but the load brings back one, the best.
    EXPECT_EQ("ScoreLoaderCallbackWrapper(top, [1])", g_Deliveries.back().text);
}

TEST_F(GameCenterTest, TheControlInputSignsInAndTheModuleInstallsTheDeliveryStep)
{
    InitializeModule_GameCenter();
    // The module puts the delivery step into the player loop's slot. The slot is called further
    // down, so it must not be empty.
    ASSERT_NE(nullptr, gPlayerLoopCallbacks.PostLateUpdate.ExecuteGameCenterCallbacks);
    // The request has to be waiting before the control line below makes it fail, or there would be
    // nobody to answer.
    GameCenter::GcLocalUser::GetInstance()->Authenticate();
    UIControlCommand command;
    std::string error;
    // The rest of the line after the word fail is the reason, blanks included: "No network".
    ASSERT_EQ(UIControlInput::kParsedCommand, UIControlInput::parseLine("gamecenter fail No network", &command, &error))
        << error;
    // Parsing only fills in the command, and applying it is what reaches the simulated GameKit.
    command.family->apply(command.arguments);
    // A sign-in line needs more than the alias, so this one is refused.
    EXPECT_EQ(UIControlInput::kParseError, UIControlInput::parseLine("gamecenter sign-in OnlyAlias", &command, &error));
    gksim::Drain();
    gPlayerLoopCallbacks.PostLateUpdate.ExecuteGameCenterCallbacks();
    EXPECT_EQ((std::vector<std::string>{"AuthenticateCallbackWrapper(0, \"No network\")"}), Texts());
}

TEST_F(GameCenterTest, EveryInternalCallIsRegisteredUnderItsName)
{
    // The module's own internal-call step registers them; nothing else does by hand.
    ASSERT_NE(nullptr, GetStaticModuleRegisterFunction(kStaticModule_GameCenter));
    ModuleManager::Get().GetRegisterInternalCallsCallbacks().Invoke();
// Reads the list of internal calls again with a body that looks up each request, so a new line in
// the list is covered without touching this test.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)                                           \
    EXPECT_NE(nullptr, corvid::ResolveInternalCallOrRaise(Request)) << Request;
#include "Scripts/Engine/GameCenter/GameCenterInternalCalls.def"
#undef ORRERY_ICALL
    gksim::SetFrameworkPresent(false);
    // Without GameKit the user name is the empty string, not null.
    corvid::InternalCall<ScriptingObjectPtr (*)()> userName(
        "OrreryEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserName()");
    ScriptingObjectPtr name = userName.Get()();
    ASSERT_NE(nullptr, name);
    EXPECT_EQ("", std::string(scripting_cpp_string_for(reinterpret_cast<ScriptingStringPtr>(name)).c_str()));
    // The managed boolean crosses to native code as one byte, hence uint8_t in the signature.
    corvid::InternalCall<void (*)(uint8_t)> banner(
        "OrreryEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ShowDefaultAchievementBanner(System."
        "Boolean)");
    banner.Get()(1);
    EXPECT_TRUE(GameCenter::GcAchievement::GetShowDefaultAchievementBanner());
    banner.Get()(0);
    EXPECT_FALSE(GameCenter::GcAchievement::GetShowDefaultAchievementBanner());
}

TEST_F(GameCenterTest, FriendsArriveInOrderAndTheirCallbackFollowsTheLastPhotoOnNewerAndOlderSystems)
{
    for (bool newer : {true, false})
    {
        SCOPED_TRACE(newer ? "newer" : "older");
        // Begins the round with a new store and no deliveries, so the older system's list can be
        // compared with the same expectation as the newer one's.
        StartSignedIn(newer);
        // Photos complete as 2, 0, 1; the second fails without an image.
        gksim::AddPlayer("Pike", "G:2", true, gksim::kPhotoLoads, 2);
        gksim::AddPlayer("Perch", "G:3", true, gksim::kPhotoFails, 4);
        gksim::AddPlayer("Carp", "G:4", true);
        gksim::AddPlayer("Stranger", "G:5", false);
        GameCenter::GcLocalUser::GetInstance()->LoadFriends(Callback("friends"));
        gksim::Drain();
        // The friends come first, in list order and with placeholders, and each photo then follows
        // with its friend's index as it completes. Perch's photo fails, yet a placeholder is still
        // delivered for it, so each friend gets one image message. The stranger is left out.
        EXPECT_EQ((std::vector<std::string>{"ClearFriends(3)", "SetFriends({\"Pike\" \"G:2\" 1 76x76}, 0)",
                                            "SetFriends({\"Perch\" \"G:3\" 1 76x76}, 1)",
                                            "SetFriends({\"Carp\" \"G:4\" 1 76x76}, 2)", "SetFriendImage(32x32, 2)",
                                            "SetFriendImage(32x32, 0)", "SetFriendImage(76x76, 1)"}),
                  Take());
        // Queued once the last photo is in, so a script that hears it finds the photos already
        // set.
        EXPECT_EQ((std::vector<std::string>{"TriggerFriendsCallbackWrapper(friends, 1)", "-"}), Frames(2));
    }
}

TEST_F(GameCenterTest, NoFriendsClearAtOnceAndAFailedRequestStillEndsWithTheCallback)
{
    gksim::SignIn("Angler", "G:1");
    GameCenter::GcLocalUser* user = GameCenter::GcLocalUser::GetInstance();
    user->LoadFriends(Callback("none"));
    gksim::Drain();
    // The count is delivered even when it is 0, which lets the platform empty a list from an
    // earlier load.
    EXPECT_EQ((std::vector<std::string>{"ClearFriends(0)"}), Take());
    EXPECT_EQ((std::vector<std::string>{"TriggerFriendsCallbackWrapper(none, 1)"}), Frames(1));
    // Signed out, the request fails: no players, the same ending.
    gksim::SignOut();
    g_Deliveries.clear();
    // Without a callback the closing message is still sent, with null in its place.
    user->LoadFriends(nullptr);
    gksim::Drain();
    EXPECT_EQ((std::vector<std::string>{"ClearFriends(0)"}), Take());
    // The flag is 1 here as well, so it tells the script that the request has ended and not that
    // it succeeded.
    EXPECT_EQ((std::vector<std::string>{"TriggerFriendsCallbackWrapper(null, 1)"}), Frames(1));
}

TEST_F(GameCenterTest, UsersAreMarkedAsFriendsByTheFriendsListAndUnresolvedIdentifiersEndAtOnce)
{
    // Builds the managed string array a script would pass in.
    auto ids = [](std::vector<const char*> texts)
    {
        corvid::ArrayOf<corvid::String*>* array = corvid::NewArray<corvid::String*>(texts.size());
        for (size_t i = 0; i < texts.size(); ++i)
            (*array)[i] = corvid::NewString(texts[i]);
        return reinterpret_cast<ScriptingArrayPtr>(array);
    };
    for (bool newer : {true, false})
    {
        SCOPED_TRACE(newer ? "newer" : "older");
        StartSignedIn(newer);
        gksim::AddPlayer("Pike", "G:2", true);
        gksim::AddPlayer("Stranger", "G:5", false);
        GameCenter::GcLocalUser::LoadUsers(ids({"G:5", "G:2"}), Callback("users"));
        gksim::Drain();
        // Users keep the order they were asked for, G:5 before G:2. The friend flag comes from the
        // friends list: 0 for the stranger and 1 for Pike.
        EXPECT_EQ((std::vector<std::string>{"ClearUsers(2)", "SetUser({\"Stranger\" \"G:5\" 0 76x76}, 0)",
                                            "SetUser({\"Pike\" \"G:2\" 1 76x76}, 1)", "SetUserImage(32x32, 0)",
                                            "SetUserImage(32x32, 1)"}),
                  Take());
        EXPECT_EQ((std::vector<std::string>{"TriggerUsersCallbackWrapper(users)"}), Frames(1));
    }
    g_Deliveries.clear();
    // No identifiers, or one GameKit does not know: no clear, only the callback.
    GameCenter::GcLocalUser::LoadUsers(ids({}), Callback("empty"));
    // One unknown identifier ends the whole request. G:2 is known, but no user is delivered for
    // it.
    GameCenter::GcLocalUser::LoadUsers(ids({"G:2", "G:404"}), Callback("unknown"));
    gksim::Drain();
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ((std::vector<std::string>{"TriggerUsersCallbackWrapper(empty)", "TriggerUsersCallbackWrapper(unknown)"}),
              Frames(2));
}

TEST_F(GameCenterTest, TheUserImageIsANewPlaceholderUntilSignInLoadsThePhoto)
{
    GameCenter::GcLocalUser* user = GameCenter::GcLocalUser::GetInstance();
    ScriptingObjectPtr first = user->GetUserImage();
    ScriptingObjectPtr second = user->GetUserImage();
    EXPECT_EQ("76x76", Describe(first));
    EXPECT_EQ("76x76", Describe(second));
    // Before the photo exists, each call makes a texture of its own, so the references differ
    // although the sizes match.
    EXPECT_NE(first, second);
    auto* texture = dynamic_cast<Texture2D*>(Scripting::GetCachedPtrFromScriptingWrapper(first));
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(kTexFormatARGB32, texture->GetTextureFormat());

    user->Authenticate();
    gksim::SignIn("Angler", "G:1");
    EXPECT_EQ((std::vector<std::string>{"AuthenticateCallbackWrapper(1, null)"}), Frames(1));
    ScriptingObjectPtr photo = user->GetUserImage();
    EXPECT_EQ("32x32", Describe(photo));
    // Once loaded, the photo is kept and the same object is returned again.
    EXPECT_EQ(photo, user->GetUserImage());
    // The photo's texels are the picture's, alpha first.
    auto* photoTexture = dynamic_cast<Texture2D*>(Scripting::GetCachedPtrFromScriptingWrapper(photo));
    ASSERT_NE(nullptr, photoTexture);
    // In ARGB order the first byte of a texel is its alpha, so 255 means that the first texel is
    // opaque.
    EXPECT_EQ(255, photoTexture->GetImageData()[0]);
}

TEST_F(GameCenterTest, DescriptionsFillAtOnceSkipFailedImagesAndEndQueued)
{
    gksim::SignIn("Angler", "G:1");
    gksim::AddAchievementDescription("first_fish", "First fish", 10);
    gksim::AddAchievementDescription("secret", "Secret", 50, true, true);
    GameCenter::GcAchievementDescription::LoadAchievementDescriptions(Callback("descriptions"));
    gksim::Drain();
    // The records come first with no image, and loaded images follow by index. The second image
    // fails and is simply not delivered, so its field stays null; a friend in that case gets a
    // placeholder.
    EXPECT_EQ((std::vector<std::string>{
                  "ClearAchievementDescriptions(2)",
                  "SetAchievementDescription({\"first_fish\" \"First fish\" \"First fish achieved\" null 0 10}, 0)",
                  "SetAchievementDescription({\"secret\" \"Secret\" \"Secret achieved\" null 1 50}, 1)",
                  "SetAchievementDescriptionImage(32x32, 0)"}),
              Take());
    EXPECT_EQ((std::vector<std::string>{"TriggerAchievementDescriptionCallback(descriptions)"}), Frames(1));

    // None: cleared at once, the callback in a later frame.
    g_Deliveries.clear();
    gksim::Reset();
    gksim::SignIn("Angler", "G:1");
    GameCenter::GcAchievementDescription::LoadAchievementDescriptions(Callback("none"));
    gksim::Drain();
    EXPECT_EQ((std::vector<std::string>{"ClearAchievementDescriptions(0)"}), Take());
    EXPECT_EQ((std::vector<std::string>{"TriggerAchievementDescriptionCallback(none)"}), Frames(1));

    // A failed load: both queued.
    gksim::SignOut();
    GameCenter::GcAchievementDescription::LoadAchievementDescriptions(Callback("failed"));
    // Here the clear is queued too, so the failed load takes two frames, one for each message.
    EXPECT_EQ(
        (std::vector<std::string>{"ClearAchievementDescriptions(0)", "TriggerAchievementDescriptionCallback(failed)"}),
        Frames(2));
}

TEST_F(GameCenterTest, AchievementsArriveAsRecords)
{
    gksim::SignIn("Angler", "G:1");
    // Its answer stays in the queue through both loads, since only Drain is called, and is picked
    // up by the last line of the test.
    GameCenter::GcAchievement::ReportProgress("fish", 40.0, nullptr);
    gksim::Drain();
    GameCenter::GcAchievement::LoadAchievements(Callback("loaded"));
    gksim::Drain();
    ASSERT_FALSE(g_Deliveries.empty());
    EXPECT_EQ("AchievementCallbackWrapper(loaded, [1])", g_Deliveries.back().text);
    // Signed out: an empty array.
    gksim::SignOut();
    GameCenter::GcAchievement::LoadAchievements(Callback("failed"));
    gksim::Drain();
    // A failed load still answers, with an empty array.
    EXPECT_EQ("AchievementCallbackWrapper(failed, [0])", g_Deliveries.back().text);
    // The progress answer names its callback slot even without a callback.
    EXPECT_EQ((std::vector<std::string>{"ProgressCallbackWrapper(null, 1)"}), Frames(1));
}

TEST_F(GameCenterTest, ScreensTakeTheFocusAndGiveItBackWhenThePersonClosesThem)
{
    // Declared first, so it is destroyed last and the settings stay in place for every focus
    // change in this test.
    LoadedBuildSettings settings;
    SetPlayerFocus(true);
    GameCenter::GcLeaderboard::ShowLeaderboardUI();
    auto* shown = dynamic_cast<GKGameCenterViewController*>(GameCenter::GetPresentedGameCenterView());
    ASSERT_NE(nullptr, shown);
    EXPECT_EQ(GKGameCenterViewControllerStateLeaderboards, shown->viewState());
    EXPECT_EQ("", shown->leaderboardIdentifier());
    // Opened without a board, so neither an identifier nor a time scope is set.
    EXPECT_EQ(-1, shown->leaderboardTimeScope()); // no time scope without a board
    EXPECT_FALSE(GetPlayerIsFocused());

    UIControlCommand command;
    std::string error;
    ASSERT_EQ(UIControlInput::kParsedCommand, UIControlInput::parseLine("gamecenter done", &command, &error)) << error;
    // Closes the screen through a control line, while the later ones are closed by calling the
    // simulator directly. Both give the focus back.
    command.family->apply(command.arguments);
    EXPECT_EQ(nullptr, GameCenter::GetPresentedGameCenterView());
    EXPECT_TRUE(GetPlayerIsFocused());
    EXPECT_FALSE(gksim::FinishGameCenterView()); // nothing open any more

    // One board in a time scope, on a newer and an older system.
    GameCenter::GcLeaderboard::ShowLeaderboardUI("pike", 1);
    shown = dynamic_cast<GKGameCenterViewController*>(GameCenter::GetPresentedGameCenterView());
    ASSERT_NE(nullptr, shown);
    EXPECT_EQ("pike", shown->leaderboardIdentifier());
    EXPECT_EQ(1, shown->leaderboardTimeScope());
    EXPECT_TRUE(gksim::FinishGameCenterView());
    // On the older system the board is passed as a category and not as an identifier, so the next
    // check reads a different property.
    gksim::SetNewerFriendsAPI(false);
    GameCenter::GcLeaderboard::ShowLeaderboardUI("perch", 0);
    shown = dynamic_cast<GKGameCenterViewController*>(GameCenter::GetPresentedGameCenterView());
    ASSERT_NE(nullptr, shown);
    EXPECT_EQ("perch", shown->leaderboardCategory());
    EXPECT_TRUE(gksim::FinishGameCenterView());

    GameCenter::GcAchievementDescription::ShowAchievementsUI();
    shown = dynamic_cast<GKGameCenterViewController*>(GameCenter::GetPresentedGameCenterView());
    ASSERT_NE(nullptr, shown);
    // The same controller class shows both screens, and the state tells them apart.
    EXPECT_EQ(GKGameCenterViewControllerStateAchievements, shown->viewState());
    EXPECT_FALSE(GetPlayerIsFocused());
    EXPECT_TRUE(gksim::FinishGameCenterView());
    EXPECT_TRUE(GetPlayerIsFocused());
    EXPECT_EQ(nullptr, GameCenter::GetPresentedGameCenterView());
}

TEST_F(GameCenterTest, WithoutGameKitNoScreenIsShownAndTheFocusStays)
{
    LoadedBuildSettings settings;
    SetPlayerFocus(true);
    gksim::SetFrameworkPresent(false);
    GameCenter::GcAchievementDescription::ShowAchievementsUI();
    // Opening a screen normally takes the focus. Here nothing opens, so nothing could give it back
    // either, and the focus has to stay.
    GameCenter::GcLeaderboard::ShowLeaderboardUI("pike", 1);
    EXPECT_EQ(nullptr, GameCenter::GetPresentedGameCenterView());
    EXPECT_TRUE(GetPlayerIsFocused());
    EXPECT_FALSE(gksim::FinishGameCenterView());
    // Friends and users reach no handler.
    GameCenter::GcLocalUser::GetInstance()->LoadFriends(Callback("friends"));
    GameCenter::GcLocalUser::LoadUsers(nullptr, Callback("users"));
    GameCenter::GcAchievementDescription::LoadAchievementDescriptions(Callback("descriptions"));
    // These requests end without any answer, so a script that waits for the callback hears nothing
    // in this case.
    EXPECT_EQ((std::vector<std::string>{"-"}), Frames(1));
    EXPECT_TRUE(g_Deliveries.empty());
}
} // namespace game_center_tests
