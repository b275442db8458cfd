#include <gtest/gtest.h>

#include "Platform/GameKit/GameKit.h"
#include "Platform/UIKit/UIControlInput.h"
#include "Runtime/Interfaces/PlayerLoopCallbacks.h"
#include "Runtime/Mono/Tests/ScriptingTestFixture.h"
#include "Runtime/Scripting/Bindings/GameCenter/GameCenter.h"
#include "Runtime/Scripting/Bindings/GameCenter/GameCenterBindings.h"
#include "Runtime/Scripting/Bridge/ScriptingInvocation.h"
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
    bool onMainThread;
};
std::vector<Delivery> g_Deliveries;
std::thread::id g_MainThread;
std::vector<std::pair<ScriptingObjectPtr, std::string>> g_Named;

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
        default:
        {
            std::string name = "object";
            for (const auto& named : g_Named)
                if (named.first == argument)
                    name = named.second;
            text += name;
        }
        }
    }
    g_Deliveries.push_back({text + ")", std::this_thread::get_id() == g_MainThread});
}

class GameCenterTest : public ScriptingFixture
{
protected:
    void SetUp() override
    {
        ScriptingFixture::SetUp();
        char pattern[] = "/tmp/orrery-gamekit-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Folder = pattern;
        gksim::SetStorePath(m_Folder + "/GameKit.txt");
        gksim::Reset();
        GameCenter::ResetForTesting();
        GameCenter::SetCallbackInvoker(&Record);
        g_Deliveries.clear();
        g_Named.clear();
        g_MainThread = std::this_thread::get_id();
    }
    void TearDown() override
    {
        gksim::Drain();
        GameCenter::ResetForTesting();
        GameCenter::SetCallbackInvoker(nullptr);
        gksim::Reset();
        EXPECT_EQ(0, std::system(("rm -rf '" + m_Folder + "'").c_str()));
        ScriptingFixture::TearDown();
    }

    ScriptingObjectPtr Callback(const char* name)
    {
        ScriptingObjectPtr object = reinterpret_cast<ScriptingObjectPtr>(scripting_string_new(name));
        g_Named.emplace_back(object, name);
        return object;
    }
    // Lets GameKit finish, then runs frames' delivery steps until the queue is empty.
    static std::vector<std::string> Frames(int frames)
    {
        gksim::Drain();
        std::vector<std::string> delivered;
        for (int i = 0; i < frames; ++i)
        {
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

    std::string m_Folder;
};

TEST_F(GameCenterTest, WithoutGameKitAuthenticationFailsAtOnceAndTheQueriesAnswerEmpty)
{
    gksim::SetFrameworkPresent(false);
    GameCenter::GcLocalUser* user = GameCenter::GcLocalUser::GetInstance();
    EXPECT_FALSE(user->IsSupported());
    user->Authenticate();
    ASSERT_EQ(1u, g_Deliveries.size());
    EXPECT_EQ("AuthenticateCallbackWrapper(0, \"GameCenter is not supported\")", g_Deliveries[0].text);
    EXPECT_TRUE(g_Deliveries[0].onMainThread);
    EXPECT_FALSE(user->GetAuthenticated());
    EXPECT_EQ("", user->GetUserName());
    EXPECT_EQ("", user->GetUserID());
    EXPECT_FALSE(user->GetIsUnderage());
    // The lookup is not retried within the process, even once GameKit is back.
    gksim::SetFrameworkPresent(true);
    EXPECT_EQ(nullptr, GameCenter::QueryGKLocalPlayerClass());
    GameCenter::GcAchievement::ReportProgress("fish", 50.0, Callback("cb"));
    EXPECT_EQ(0u, GameCenter::GetQueuedCallbackCount());
}

TEST_F(GameCenterTest, LoginViewTakesTheFocusOnceAndTheResultArrivesAFrameAtATime)
{
    GameCenter::GcLocalUser* user = GameCenter::GcLocalUser::GetInstance();
    ASSERT_TRUE(user->IsSupported());
    user->Authenticate();
    EXPECT_TRUE(g_Deliveries.empty()); // GameKit decides later
    gksim::PresentLogin();
    gksim::SignIn("Angler", "G:1001");
    gksim::Drain();
    // Focus off, focus back, then the result: three entries, one per frame.
    EXPECT_EQ(3u, GameCenter::GetQueuedCallbackCount());
    EXPECT_EQ((std::vector<std::string>{"-", "-", "AuthenticateCallbackWrapper(1, null)", "-"}), Frames(4));
    ASSERT_EQ(1u, g_Deliveries.size());
    EXPECT_TRUE(g_Deliveries[0].onMainThread);
    EXPECT_TRUE(user->GetAuthenticated());
    EXPECT_EQ("Angler", user->GetUserName());
    EXPECT_EQ("G:1001", user->GetUserID());

    // Signed in already: the answer is immediate.
    user->Authenticate();
    EXPECT_EQ("AuthenticateCallbackWrapper(1, null)", g_Deliveries.back().text);
    EXPECT_EQ(2u, g_Deliveries.size());
}

TEST_F(GameCenterTest, AFailedSignInReportsGameKitsReason)
{
    GameCenter::GcLocalUser::GetInstance()->Authenticate();
    gksim::FailSignIn("The user cancelled");
    EXPECT_EQ((std::vector<std::string>{"AuthenticateCallbackWrapper(0, \"The user cancelled\")"}), Frames(1));
}

TEST_F(GameCenterTest, ProgressIsReportedOnlyWhenItRisesAndAnswersInOrder)
{
    GameCenter::GcAchievement::ReportProgress("fish", 10.0, Callback("early")); // not signed in: the load fails
    EXPECT_EQ((std::vector<std::string>{"ProgressCallbackWrapper(early, 0)"}), Frames(1));

    gksim::SignIn("Angler", "G:1001");
    GameCenter::GcAchievement::ReportProgress("fish", 60.0, Callback("first"));
    gksim::Drain();
    GameCenter::GcAchievement::ReportProgress("fish", 50.0, Callback("lower"));
    gksim::Drain();
    GameCenter::GcAchievement::ReportProgress("fish", 70.0, Callback("higher"));
    gksim::Drain();
    GameCenter::GcAchievement::ShowDefaultAchievementBanner(true);
    GameCenter::GcAchievement::ReportProgress("trophy", 100.0, Callback("trophy"));
    gksim::Drain();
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
    GameCenter::GcAchievement::ReportProgress("fish", 20.0, Callback("after reset"));
    EXPECT_EQ(
        (std::vector<std::string>{"TriggerResetAchievementCallback(1)", "ProgressCallbackWrapper(after reset, 0)"}),
        Frames(2));
    EXPECT_TRUE(gksim::DescribeStore().empty());
}

TEST_F(GameCenterTest, ResultsQueuedDuringADeliveryWaitForTheNextFrame)
{
    static bool s_Requeued = false;
    s_Requeued = false;
    GameCenter::SetCallbackInvoker(
        [](const char* method, ScriptingArguments& arguments)
        {
            Record(method, arguments);
            if (!s_Requeued)
            {
                s_Requeued = true;
                GameCenter::TriggerCallbackOnMainThread("TriggerUsersCallbackWrapper", nullptr, {});
            }
        });
    GameCenter::TriggerCallbackOnMainThread("ClearUsers", nullptr, {GameCenter::GcValue::Int(0)});
    GameCenter::ExecuteGameCenterCallbacks();
    EXPECT_EQ((std::vector<std::string>{"ClearUsers(0)"}), Texts());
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
    EXPECT_EQ("ScoreLoaderCallbackWrapper(empty, 0)", g_Deliveries[0].text);
    EXPECT_FALSE(g_Deliveries[0].onMainThread);

    GameCenter::GcScore::ReportScore(1200, "pike", Callback("reported"));
    GameCenter::GcScore::ReportScore(900, "pike", Callback("second"));
    EXPECT_EQ((std::vector<std::string>{"ScoreCallbackWrapper(reported, 1)", "ScoreCallbackWrapper(second, 1)"}),
              Frames(2));
    GameCenter::GcScore::LoadScores("pike", Callback("top"));
    gksim::Drain();
    EXPECT_EQ("ScoreLoaderCallbackWrapper(top, 1)", g_Deliveries.back().text);
}

TEST_F(GameCenterTest, TheControlInputSignsInAndTheModuleInstallsTheDeliveryStep)
{
    InitializeModule_GameCenter();
    ASSERT_NE(nullptr, gPlayerLoopCallbacks.PostLateUpdate.ExecuteGameCenterCallbacks);
    GameCenter::GcLocalUser::GetInstance()->Authenticate();
    UIControlCommand command;
    std::string error;
    ASSERT_EQ(UIControlInput::kParsedCommand, UIControlInput::parseLine("gamecenter fail No network", &command, &error))
        << error;
    command.family->apply(command.arguments);
    EXPECT_EQ(UIControlInput::kParseError, UIControlInput::parseLine("gamecenter sign-in OnlyAlias", &command, &error));
    gksim::Drain();
    gPlayerLoopCallbacks.PostLateUpdate.ExecuteGameCenterCallbacks();
    EXPECT_EQ((std::vector<std::string>{"AuthenticateCallbackWrapper(0, \"No network\")"}), Texts());
}

TEST_F(GameCenterTest, EveryInternalCallIsRegisteredUnderItsName)
{
    RegisterGameCenterBindings();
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
    corvid::InternalCall<void (*)(uint8_t)> banner(
        "OrreryEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ShowDefaultAchievementBanner(System."
        "Boolean)");
    banner.Get()(1);
    EXPECT_TRUE(GameCenter::GcAchievement::GetShowDefaultAchievementBanner());
    banner.Get()(0);
    EXPECT_FALSE(GameCenter::GcAchievement::GetShowDefaultAchievementBanner());
}
} // namespace game_center_tests
