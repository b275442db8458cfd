#pragma once
// Game Center's player, achievement and score services, simulated: a local
// player that signs in or fails on cue, achievements and scores kept in memory
// and in a file under the data root across runs. Completion handlers run on
// GameKit's own completion thread, one after another, never inside the call
// that asked, as on the phone.
//
//   if (GKFrameworkLoad("/System/Library/Frameworks/GameKit.framework")) ...   // optional framework
//   GKLocalPlayer* player = GKLocalPlayer::localPlayer();
//   player->setAuthenticateHandler([](UIViewController* login, const NSError* error) { ... });
//   GKAchievement* a = GKAchievement::initWithIdentifier("first_fish");
//   a->setPercentComplete(100.0);
//   GKAchievement::reportAchievements({a}, [](const NSError* error) { ... });
//
// What the player does (sign in, fail, cancel the login view) comes from the
// control input's "gamecenter" lines (README) or from the simulator calls at
// the end of this header. Calls may come from any thread.
#include "Platform/Foundation/NSData.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class UIViewController;

// A failed request is a Foundation NSError: its localized description.

// True when the framework is present at `path` (GameKit's path only) and the
// simulation has not taken it away; its classes can then be looked up.
bool GKFrameworkLoad(const char* path);
// "GKLocalPlayer", "GKPlayer", "GKAchievement", "GKAchievementDescription",
// "GKScore", "GKLeaderboard", "GKGameCenterViewController": a non-null handle
// once the framework is loaded; null for any other name or without it.
const void* GKClassFromString(const char* name);

class GKPlayer
{
public:
    std::string alias;
    std::string playerID;
    bool isFriend = false;
};

class GKLocalPlayer : public GKPlayer
{
public:
    typedef std::function<void(UIViewController* viewController, const NSError* error)> AuthenticateHandler;

    static GKLocalPlayer* localPlayer();
    bool isAuthenticated() const;
    bool isUnderage() const;
    // The handler runs on the completion thread each time the sign-in state
    // changes: with the login view while it must be shown, then with the
    // result (an error when it failed). Setting it asks to sign in.
    void setAuthenticateHandler(AuthenticateHandler handler);
};

class GKAchievement
{
public:
    static std::shared_ptr<GKAchievement> initWithIdentifier(const std::string& identifier);
    typedef std::function<void(const std::vector<std::shared_ptr<GKAchievement>>& achievements, const NSError* error)>
        LoadHandler;
    typedef std::function<void(const NSError* error)> ErrorHandler;

    // The local player's achievements; an error while not signed in.
    static void loadAchievementsWithCompletionHandler(LoadHandler handler);
    // Stores the given progress; an error while not signed in.
    static void reportAchievements(const std::vector<std::shared_ptr<GKAchievement>>& achievements,
                                   ErrorHandler handler);
    static void resetAchievementsWithCompletionHandler(ErrorHandler handler);

    std::string identifier;
    double percentComplete = 0.0;
    bool showsCompletionBanner = false;
    bool isHidden = false;
    int64_t lastReportedDate = 0; // seconds since 1970
    bool isCompleted() const { return percentComplete >= 100.0; }
};

class GKScore
{
public:
    static std::shared_ptr<GKScore> initWithLeaderboardIdentifier(const std::string& identifier);
    typedef std::function<void(const NSError* error)> ErrorHandler;
    static void reportScores(const std::vector<std::shared_ptr<GKScore>>& scores, ErrorHandler handler);

    std::string leaderboardIdentifier;
    int64_t value = 0;
    int64_t date = 0; // seconds since 1970
    std::string formattedValue;
    std::string playerID;
    int32_t rank = 0;
};

class GKLeaderboard
{
public:
    typedef std::function<void(const std::vector<std::shared_ptr<GKScore>>& scores, const NSError* error)> LoadHandler;
    std::string identifier;
    int32_t timeScope = 2; // all time
    int32_t rangeLocation = 1;
    int32_t rangeLength = 10;
    // The best scores of the board, highest first, ranked from 1, within the range.
    void loadScoresWithCompletionHandler(LoadHandler handler);
    bool isLoading() const;

private:
    std::shared_ptr<bool> m_Loading = std::make_shared<bool>(false);
};

// The simulation's side (control input "gamecenter ..." lines and tests).
namespace gksim
{
// Sign-in outcomes for the next (or the pending) request.
void SignIn(const std::string& alias, const std::string& playerID, bool underage = false);
void FailSignIn(const std::string& reason);
// Shows the login view to the pending request; its dismissal is a later SignIn or FailSignIn.
void PresentLogin();
void SignOut();
// Takes the framework away (or gives it back), as on a device without Game Center.
void SetFrameworkPresent(bool present);
// Waits until every queued completion handler has run.
void Drain();
// Forgets every player, achievement and score, in memory and in the file.
void Reset();
// The store file: <data root>/Library/GameKit.txt unless set.
void SetStorePath(const std::string& path);
// What the store holds, for tests and the log: "achievement ID PERCENT BANNER" lines.
std::vector<std::string> DescribeStore();
} // namespace gksim
