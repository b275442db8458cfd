#include <gtest/gtest.h>

#include "Platform/GameKit/GameKit.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace gamekit_tests
{
class GameKitTest : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/orrery-gk-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Folder = pattern;
        gksim::SetStorePath(m_Folder + "/GameKit.txt");
        gksim::Reset();
    }
    void TearDown() override
    {
        gksim::Reset();
        EXPECT_EQ(0, std::system(("rm -rf '" + m_Folder + "'").c_str()));
    }
    std::string StoreFile() const
    {
        std::ifstream in(m_Folder + "/GameKit.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string m_Folder;
};

TEST_F(GameKitTest, TheFrameworkAndItsClassesAreFoundOnlyAtGameKitsPathWhilePresent)
{
    EXPECT_TRUE(GKFrameworkLoad("/System/Library/Frameworks/GameKit.framework"));
    EXPECT_FALSE(GKFrameworkLoad("/System/Library/Frameworks/Other.framework"));
    for (const char* name : {"GKLocalPlayer", "GKPlayer", "GKAchievement", "GKAchievementDescription", "GKScore",
                             "GKLeaderboard", "GKGameCenterViewController"})
        EXPECT_NE(nullptr, GKClassFromString(name)) << name;
    EXPECT_EQ(nullptr, GKClassFromString("GKMatch"));
    gksim::SetFrameworkPresent(false);
    EXPECT_FALSE(GKFrameworkLoad("/System/Library/Frameworks/GameKit.framework"));
    EXPECT_EQ(nullptr, GKClassFromString("GKLocalPlayer"));
}

TEST_F(GameKitTest, SignInReachesTheHandlerOnTheCompletionThreadAfterTheLoginView)
{
    std::mutex lock;
    std::vector<std::string> heard;
    const std::thread::id caller = std::this_thread::get_id();
    GKLocalPlayer::localPlayer()->setAuthenticateHandler(
        [&](UIViewController* view, const NSError* error)
        {
            std::lock_guard<std::mutex> guard(lock);
            heard.push_back(std::string(view != nullptr ? "view" : "no view") +
                            (error ? " " + error->localizedDescription : "") +
                            (std::this_thread::get_id() == caller ? " caller" : " completion"));
        });
    gksim::PresentLogin();
    gksim::FailSignIn("cancelled");
    gksim::SignIn("Angler", "G:42", true);
    gksim::Drain();
    EXPECT_EQ((std::vector<std::string>{"view completion", "no view cancelled completion", "no view completion"}),
              heard);
    GKLocalPlayer* player = GKLocalPlayer::localPlayer();
    EXPECT_TRUE(player->isAuthenticated());
    EXPECT_TRUE(player->isUnderage());
    EXPECT_EQ("Angler", player->alias);
    EXPECT_EQ("G:42", player->playerID);
}

TEST_F(GameKitTest, RequestsFailWhileSignedOutAndProgressIsKeptInTheStoreFile)
{
    std::vector<std::string> results;
    auto record = [&results](const char* what)
    {
        return [&results, what](const NSError* error)
        { results.push_back(std::string(what) + (error ? " error" : " ok")); };
    };
    auto achievement = GKAchievement::initWithIdentifier("first_fish");
    achievement->percentComplete = 40.0;
    GKAchievement::reportAchievements({achievement}, record("signed out"));
    gksim::Drain();
    gksim::SignIn("Angler", "G:42");
    GKAchievement::reportAchievements({achievement}, record("report"));
    achievement->percentComplete = 20.0; // progress never goes back
    achievement->showsCompletionBanner = true;
    GKAchievement::reportAchievements({achievement}, record("lower"));
    auto score = GKScore::initWithLeaderboardIdentifier("pike");
    score->value = 700;
    GKScore::reportScores({score}, record("score"));
    gksim::Drain();
    EXPECT_EQ((std::vector<std::string>{"signed out error", "report ok", "lower ok", "score ok"}), results);
    EXPECT_EQ((std::vector<std::string>{"achievement first_fish 40", "score pike 700 G:42"}), gksim::DescribeStore());
    const std::string file = StoreFile();
    EXPECT_NE(std::string::npos, file.find("achievement first_fish 40 ")) << file;
    EXPECT_NE(std::string::npos, file.find("score pike 700 ")) << file;

    std::vector<std::string> loaded;
    GKAchievement::loadAchievementsWithCompletionHandler(
        [&loaded](const std::vector<std::shared_ptr<GKAchievement>>& all, const NSError* error)
        {
            for (const auto& a : all)
                loaded.push_back(a->identifier + (a->isCompleted() ? " done" : " open") + (error ? " error" : ""));
        });
    GKAchievement::resetAchievementsWithCompletionHandler(record("reset"));
    gksim::Drain();
    EXPECT_EQ(std::vector<std::string>{"first_fish open"}, loaded);
    EXPECT_EQ("reset ok", results.back());
    EXPECT_EQ(std::vector<std::string>{"score pike 700 G:42"}, gksim::DescribeStore());
}

TEST_F(GameKitTest, LeaderboardsRankTheBestScoresWithinTheirRange)
{
    gksim::SignIn("Angler", "G:42");
    for (int64_t value : {300, 900, 600})
    {
        auto score = GKScore::initWithLeaderboardIdentifier("pike");
        score->value = value;
        GKScore::reportScores({score}, [](const NSError*) {});
    }
    GKLeaderboard board;
    board.identifier = "pike";
    board.rangeLocation = 2;
    board.rangeLength = 5;
    std::vector<std::string> ranked;
    board.loadScoresWithCompletionHandler(
        [&ranked](const std::vector<std::shared_ptr<GKScore>>& scores, const NSError*)
        {
            for (const auto& s : scores)
                ranked.push_back(std::to_string(s->rank) + ":" + s->formattedValue);
        });
    gksim::Drain();
    EXPECT_FALSE(board.isLoading());
    EXPECT_EQ((std::vector<std::string>{"2:600", "3:300"}), ranked);
}
} // namespace gamekit_tests
