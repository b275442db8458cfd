/*
 * Drives the simulated Game Center through its public calls and its gksim controls, and checks
 * what the completion handlers hear and what the store keeps. A test sets up players, scores or a
 * sign-in, sends requests, calls gksim::Drain, and only then reads the results. Drain matters
 * twice: handlers run on another thread, and they write into the test's locals by reference, so a
 * test must not read those locals or return while a handler is pending. The simulation is shared
 * by the whole process, which is why the fixture clears it around each test and gives it a store
 * file in a fresh folder. The last test checks UIImage alone and needs none of this.
 */
#include <gtest/gtest.h>

#include "Platform/GameKit/GameKit.h"
#include "Platform/UIKit/UIControlInput.h"
#include "Platform/UIKit/UIImage.h"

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
        // mkdtemp overwrites the X's in place, so the pattern has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/orrery-gk-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Folder = pattern;
        // The path is set before Reset because Reset also clears the file; in the other order it
        // would act on whichever store was set before.
        gksim::SetStorePath(m_Folder + "/GameKit.txt");
        gksim::Reset();
    }
    void TearDown() override
    {
        // Clears the store while its folder still exists; the folder is deleted afterwards.
        gksim::Reset();
        EXPECT_EQ(0, std::system(("rm -rf '" + m_Folder + "'").c_str()));
    }
    // Reads the raw file, so a test can tell what reached the disk apart from what DescribeStore
    // reports. A file that cannot be opened gives an empty string.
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
    // GKMatch is a real GameKit class outside the simulated set: the lookup goes by exact name,
    // not by the GK prefix.
    EXPECT_EQ(nullptr, GKClassFromString("GKMatch"));
    // The framework was loaded above, yet taking it away must make both the load and the class
    // lookup fail from then on.
    gksim::SetFrameworkPresent(false);
    EXPECT_FALSE(GKFrameworkLoad("/System/Library/Frameworks/GameKit.framework"));
    EXPECT_EQ(nullptr, GKClassFromString("GKLocalPlayer"));
}

TEST_F(GameKitTest, SignInReachesTheHandlerOnTheCompletionThreadAfterTheLoginView)
{
    // The handler appends on the completion thread, so the list is guarded.
    std::mutex lock;
    std::vector<std::string> heard;
    // Kept so that the handler can tell whether it ran inside the calling thread, which the
    // completion rule forbids.
    const std::thread::id caller = std::this_thread::get_id();
    GKLocalPlayer::localPlayer()->setAuthenticateHandler(
        [&](UIViewController* view, const NSError* error)
        {
            std::lock_guard<std::mutex> guard(lock);
            heard.push_back(std::string(view != nullptr ? "view" : "no view") +
                            (error ? " " + error->localizedDescription : "") +
                            (std::this_thread::get_id() == caller ? " caller" : " completion"));
        });
    // Three state changes follow one handler registration and each must bring its own call. The
    // failure does not use the handler up: the later SignIn still reaches it.
    gksim::PresentLogin();
    gksim::FailSignIn("cancelled");
    gksim::SignIn("Angler", "G:42", true);
    gksim::Drain();
    // A view without an error means the login must be shown, no view with an error means failure,
    // and neither means signed in.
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
    // Makes a labelled handler. The label is captured by value because the handler runs after this
    // lambda has returned; results is captured by reference and must outlive the Drain.
    auto record = [&results](const char* what)
    {
        return [&results, what](const NSError* error)
        { results.push_back(std::string(what) + (error ? " error" : " ok")); };
    };
    auto achievement = GKAchievement::initWithIdentifier("first_fish");
    achievement->percentComplete = 40.0;
    GKAchievement::reportAchievements({achievement}, record("signed out"));
    // Drained before signing in, so the first report is answered while nobody is signed in.
    gksim::Drain();
    gksim::SignIn("Angler", "G:42");
    GKAchievement::reportAchievements({achievement}, record("report"));
    // The object is changed as soon as the previous call returns, perhaps before its handler has
    // run. The report must therefore take its values during the call: if it read them later, both
    // reports would carry 20 and the store could not show 40.
    achievement->percentComplete = 20.0; // progress never goes back
    achievement->showsCompletionBanner = true;
    // A lower value is not an error: the handler hears success and the stored 40 stays.
    GKAchievement::reportAchievements({achievement}, record("lower"));
    auto score = GKScore::initWithLeaderboardIdentifier("pike");
    score->value = 700;
    GKScore::reportScores({score}, record("score"));
    gksim::Drain();
    EXPECT_EQ((std::vector<std::string>{"signed out error", "report ok", "lower ok", "score ok"}), results);
    // The score line ends in G:42 although the test never set a player on the score; the store
    // takes it from the signed-in player. The achievement line has no banner word, though the
    // second report asked for one.
    EXPECT_EQ((std::vector<std::string>{"achievement first_fish 40", "score pike 700 G:42"}), gksim::DescribeStore());
    const std::string file = StoreFile();
    // The trailing space pins the end of the number, so a stored 400 would not match.
    EXPECT_NE(std::string::npos, file.find("achievement first_fish 40 ")) << file;
    EXPECT_NE(std::string::npos, file.find("score pike 700 ")) << file;

    std::vector<std::string> loaded;
    GKAchievement::loadAchievementsWithCompletionHandler(
        [&loaded](const std::vector<std::shared_ptr<GKAchievement>>& all, const NSError* error)
        {
            for (const auto& a : all)
                loaded.push_back(a->identifier + (a->isCompleted() ? " done" : " open") + (error ? " error" : ""));
        });
    // Queued right behind the load with no Drain between: the load must still answer with
    // first_fish at 40, which is below 100 and so open.
    GKAchievement::resetAchievementsWithCompletionHandler(record("reset"));
    gksim::Drain();
    EXPECT_EQ(std::vector<std::string>{"first_fish open"}, loaded);
    EXPECT_EQ("reset ok", results.back());
    // Resetting achievements leaves the scores alone.
    EXPECT_EQ(std::vector<std::string>{"score pike 700 G:42"}, gksim::DescribeStore());
}

TEST_F(GameKitTest, LeaderboardsRankTheBestScoresWithinTheirRange)
{
    gksim::SignIn("Angler", "G:42");
    // Reported out of order, so the ranks below can only come from sorting. All three belong to
    // one player, and a board without a player filter keeps them all.
    for (int64_t value : {300, 900, 600})
    {
        auto score = GKScore::initWithLeaderboardIdentifier("pike");
        score->value = value;
        GKScore::reportScores({score}, [](const NSError*) {});
    }
    GKLeaderboard board;
    board.identifier = "pike";
    // Ranks count from 1, so the range starts at the second best score. Its length of 5 runs past
    // the three scores and is cut short: 900 is skipped, 600 keeps rank 2 and 300 rank 3.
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

TEST_F(GameKitTest, PlayersAreFoundByIdentifierAndTheirPhotosFinishInTheirOwnOrder)
{
    gksim::SignIn("Angler", "G:1");
    // The delay of 2 sends this photo's handler to the back of the queue twice before it runs.
    gksim::AddPlayer("Pike", "G:2", true, gksim::kPhotoLoads, 2);
    gksim::AddPlayer("Perch", "G:3", false, gksim::kPhotoFails);
    gksim::AddPlayer("Carp", "G:4", false, gksim::kPhotoFailsWithImage);
    std::mutex lock;
    std::vector<std::string> heard;
    GKPlayerList found;
    GKPlayer::loadPlayersForIdentifiers({"G:4", "G:2"},
                                        [&](const GKPlayerList& players, const NSError* error)
                                        {
                                            std::lock_guard<std::mutex> guard(lock);
                                            found = players;
                                            heard.push_back(error ? "error" : std::to_string(players.size()));
                                        });
    // One unknown identifier fails the whole request: G:2 exists, but the handler gets an error
    // and no players.
    GKPlayer::loadPlayersForIdentifiers({"G:2", "G:404"},
                                        [&](const GKPlayerList& players, const NSError* error)
                                        {
                                            std::lock_guard<std::mutex> guard(lock);
                                            heard.push_back(error ? "unknown " + std::to_string(players.size()) : "?");
                                        });
    gksim::Drain();
    // Stops the test here on a wrong count, before the list is indexed. The order is that of the
    // request, G:4 first, not the order in which the players were added.
    ASSERT_EQ(2u, found.size());
    EXPECT_EQ("Carp", found[0]->alias);
    EXPECT_EQ("G:2", found[1]->playerID);
    // Asked from a handler, as the platform does: the order is then GameKit's own.
    GKPlayer::loadPlayersForIdentifiers(
        {"G:2", "G:3", "G:4"},
        [&heard, &lock](const GKPlayerList& players, const NSError*)
        {
            // This handler occupies the completion thread, so all three photo requests are queued
            // before the first can finish. The identifier is copied into the photo handler because
            // the loop variable is gone when that runs.
            for (const std::shared_ptr<GKPlayer>& player : players)
                player->loadPhotoForSize(
                    GKPhotoSizeSmall,
                    [&heard, &lock, id = player->playerID](std::shared_ptr<UIImage> photo, const NSError* error)
                    {
                        std::lock_guard<std::mutex> guard(lock);
                        // Photo and error are independent: a failed load may still hand out an
                        // image.
                        heard.push_back(id + (photo ? " photo" : " none") + (error ? " error" : ""));
                        if (photo)
                        {
                            // Four bytes per pixel at scale 1: 32 x 32 x 4 = 4096.
                            EXPECT_EQ(size_t(gksim::kPhotoSize * gksim::kPhotoSize * 4), photo->rgba().size());
                        }
                    });
        });
    // Has to cover the photo handlers too, which are queued from inside another handler.
    gksim::Drain();
    // The queue starts as G:2, G:3, G:4. G:2 goes to the back, G:3 and G:4 finish, G:2 goes round
    // once more and then finishes last.
    EXPECT_EQ((std::vector<std::string>{"2", "unknown 0", "G:3 none error", "G:4 photo error", "G:2 photo"}), heard);
}

TEST_F(GameKitTest, NewerSystemsHandOutFriendsAsPlayersOlderOnesAsIdentifiersWithTheFriendFlag)
{
    gksim::SignIn("Angler", "G:1");
    gksim::AddPlayer("Pike", "G:2", true);
    gksim::AddPlayer("Stranger", "G:5", false);
    GKLocalPlayer* local = GKLocalPlayer::localPlayer();
    ASSERT_TRUE(local->answersLoadFriendPlayers());
    std::vector<std::string> heard;
    local->loadFriendPlayersWithCompletionHandler(
        [&heard](const GKPlayerList& players, const NSError*)
        {
            for (const auto& player : players)
                heard.push_back(player->playerID + (player->isFriend ? " flagged" : ""));
        });
    // Drained before the switch, so the first request is answered as on a newer system.
    gksim::Drain();
    gksim::SetNewerFriendsAPI(false);
    EXPECT_FALSE(local->answersLoadFriendPlayers());
    local->loadFriendsWithCompletionHandler(
        [&heard](const std::vector<std::string>& ids, const NSError*)
        {
            for (const auto& id : ids)
                heard.push_back("id " + id);
        });
    GKPlayer::loadPlayersForIdentifiers({"G:2", "G:5"},
                                        [&heard](const GKPlayerList& players, const NSError*)
                                        {
                                            for (const auto& player : players)
                                                heard.push_back(player->playerID +
                                                                (player->isFriend ? " flagged" : ""));
                                        });
    gksim::Drain();
    // The first G:2 carries no flag although Pike is a friend, since isFriend is filled in for
    // older systems only. G:5 is no friend, so it is missing from the friends' identifiers and
    // unflagged when looked up.
    EXPECT_EQ((std::vector<std::string>{"G:2", "id G:2", "G:2 flagged", "G:5"}), heard);
}

TEST_F(GameKitTest, FilteredAndFriendsBoardsAndTheBoardsOwnFacts)
{
    gksim::SignIn("Angler", "G:1");
    gksim::AddPlayer("Pike", "G:2", true);
    gksim::AddScore("pike", 500, "G:2");
    gksim::AddScore("pike", 900, "G:2");
    // G:5 is never added as a player, yet its score counts and is handed out with a player of that
    // identifier.
    gksim::AddScore("pike", 700, "G:5");
    gksim::AddScore("pike", 100, "G:1");
    gksim::SetLeaderboardTitle("pike", "Pike");
    // Drains before returning, so values is complete and no pending handler still refers to it.
    // The board's own facts are also known by then.
    auto load = [](GKLeaderboard& board)
    {
        std::vector<std::string> values;
        board.loadScoresWithCompletionHandler(
            [&values](const std::vector<std::shared_ptr<GKScore>>& scores, const NSError*)
            {
                for (const auto& score : scores)
                    values.push_back(std::to_string(score->rank) + ":" + std::to_string(score->value) + " " +
                                     (score->player ? score->player->playerID : "?"));
            });
        gksim::Drain();
        return values;
    };
    // Only the identifier is filled in, so the filter has to match on playerID.
    auto pike = std::make_shared<GKPlayer>();
    pike->playerID = "G:2";
    GKLeaderboard filtered({pike});
    filtered.identifier = "pike";
    // A filtered board keeps each player's best, so 500 gives way to 900 and the size is 1. The
    // local player is outside the filter and has no score here.
    EXPECT_EQ((std::vector<std::string>{"1:900 G:2"}), load(filtered));
    EXPECT_EQ(1u, filtered.maxRange());
    EXPECT_EQ(nullptr, filtered.localPlayerScore());

    GKLeaderboard friends;
    friends.identifier = "pike";
    // Scope 1 takes in the friends and the local player but drops the 700 of G:5. Pike appears
    // twice because no player filter is set, and ranks are counted within this board.
    friends.playerScope = 1;
    EXPECT_EQ((std::vector<std::string>{"1:900 G:2", "2:500 G:2", "3:100 G:1"}), load(friends));
    ASSERT_NE(nullptr, friends.localPlayerScore());
    EXPECT_EQ(3, friends.localPlayerScore()->rank);
    EXPECT_EQ("Pike", friends.title());

    GKLeaderboard all;
    all.identifier = "pike";
    all.rangeLength = 2;
    EXPECT_EQ((std::vector<std::string>{"1:900 G:2", "2:700 G:5"}), load(all));
    // The size counts all four scores, not the two in the range, and the local player's 100 is
    // found although its rank of 4 lies outside.
    EXPECT_EQ(4u, all.maxRange());
    EXPECT_EQ(100, all.localPlayerScore()->value);
}

TEST_F(GameKitTest, DescriptionsLoadWithTheirImagesAndAFailedImageIsAnError)
{
    gksim::AddAchievementDescription("fish", "Fish", 10);
    gksim::AddAchievementDescription("secret", "Secret", 5, true, true);
    std::vector<std::string> heard;
    GKAchievementDescription::loadAchievementDescriptionsWithCompletionHandler(
        [&heard](const std::vector<std::shared_ptr<GKAchievementDescription>>& list, const NSError* error)
        { heard.push_back(error ? "signed out" : std::to_string(list.size())); });
    gksim::Drain();
    gksim::SignIn("Angler", "G:1");
    std::vector<std::shared_ptr<GKAchievementDescription>> loaded;
    // The list is copied out because the handler's reference need not outlive the call; the shared
    // pointers keep the descriptions alive.
    GKAchievementDescription::loadAchievementDescriptionsWithCompletionHandler(
        [&loaded](const std::vector<std::shared_ptr<GKAchievementDescription>>& list, const NSError*)
        { loaded = list; });
    gksim::Drain();
    ASSERT_EQ(2u, loaded.size());
    EXPECT_EQ("Fish", loaded[0]->title);
    EXPECT_EQ(10, loaded[0]->maximumPoints);
    // A hidden achievement is still listed, only marked.
    EXPECT_TRUE(loaded[1]->isHidden);
    for (const auto& description : loaded)
        description->loadImageWithCompletionHandler(
            [&heard, description](std::shared_ptr<UIImage> image, const NSError* error)
            { heard.push_back(description->identifier + (image ? " image" : "") + (error ? " error" : "")); });
    gksim::Drain();
    EXPECT_EQ((std::vector<std::string>{"signed out", "fish image", "secret error"}), heard);
}

// Notes which screens reported being closed, in order. The pointers are kept for comparison only
// and own nothing.
class FinishRecorder : public GKGameCenterControllerDelegate
{
public:
    void gameCenterViewControllerDidFinish(GKGameCenterViewController* controller) override
    {
        finished.push_back(controller);
    }
    std::vector<GKGameCenterViewController*> finished;
};

TEST_F(GameKitTest, TheControlInputClosesTheNewestScreenAndAddsPlayers)
{
    // Declared before the screens, so it is destroyed after them and their delegate pointer stays
    // valid.
    FinishRecorder recorder;
    // Neither screen is ever presented: creating one is enough to count it as open, and the last
    // created is the newest.
    auto older = GKGameCenterViewController::init();
    auto newer = GKGameCenterViewController::init();
    older->setGameCenterDelegate(&recorder);
    newer->setGameCenterDelegate(&recorder);
    auto apply = [](const char* line)
    {
        UIControlCommand command;
        std::string error;
        // A line that fails to parse leaves the lambda here, before command.family is followed.
        ASSERT_EQ(UIControlInput::kParsedCommand, UIControlInput::parseLine(line, &command, &error)) << error;
        command.family->apply(command.arguments);
    };
    apply("gamecenter done");
    // Checked without a Drain, because the delegate is called directly on this thread and not
    // through the completion queue.
    EXPECT_EQ((std::vector<GKGameCenterViewController*>{newer.get()}), recorder.finished);
    older.reset(); // a destroyed screen is no longer open
    // The newer screen is still held but already closed, and the older one is destroyed, so none
    // is open.
    EXPECT_FALSE(gksim::FinishGameCenterView());

    // The friend is added before anyone signs in and must still be there afterwards.
    apply("gamecenter friend Pike G:2");
    apply("gamecenter sign-in Angler G:1");
    gksim::Drain();
    std::vector<std::string> friends;
    GKLocalPlayer::localPlayer()->loadFriendPlayersWithCompletionHandler(
        [&friends](const GKPlayerList& players, const NSError*)
        {
            for (const auto& player : players)
                friends.push_back(player->alias);
        });
    gksim::Drain();
    EXPECT_EQ((std::vector<std::string>{"Pike"}), friends);
    UIControlCommand command;
    std::string error;
    // A friend needs both an alias and an identifier; leaving one out is a parse error.
    EXPECT_EQ(UIControlInput::kParseError, UIControlInput::parseLine("gamecenter friend Pike", &command, &error));
}

TEST(UIImageTest, PixelsMustFillTheSizeAndEncodeAsPng)
{
    // 2 x 2 points at scale 1 need 16 bytes, so 15 are refused. Scale 0 is refused whatever the
    // byte count.
    EXPECT_EQ(nullptr, UIImage::imageWithPixels(CGSize{2, 2}, 1, std::vector<uint8_t>(15)));
    EXPECT_EQ(nullptr, UIImage::imageWithPixels(CGSize{2, 2}, 0, std::vector<uint8_t>(16)));
    // Pixels are points times scale: 2 x 1 at scale 2 is 4 x 2 pixels, or 32 bytes.
    auto image = UIImage::imageWithPixels(CGSize{2, 1}, 2, std::vector<uint8_t>(4 * 2 * 4, 9));
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(4, image->pixelWidth());
    const std::vector<uint8_t> png = UIImagePNGRepresentation(image.get());
    // A PNG starts with an eight-byte signature; the length check also makes it valid to read the
    // first four bytes below.
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ((std::vector<uint8_t>{0x89, 'P', 'N', 'G'}), std::vector<uint8_t>(png.begin(), png.begin() + 4));
    EXPECT_TRUE(UIImagePNGRepresentation(nullptr).empty());
}
} // namespace gamekit_tests
