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
//   player->loadFriendPlayersWithCompletionHandler([](const GKPlayerList& friends, const NSError* error) { ... });
//   friends[0]->loadPhotoForSize(GKPhotoSizeSmall, [](std::shared_ptr<UIImage> photo, const NSError* error) { ... });
//
// What the player does (sign in, fail, cancel the login view) comes from the
// control input's "gamecenter" lines (README) or from the simulator calls at
// the end of this header. Calls may come from any thread.
#include "Platform/Foundation/NSData.h"
#include "Platform/UIKit/UIView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class UIImage;

// A failed request is a Foundation NSError: its localized description.

// True when the framework is present at `path` (GameKit's path only) and the
// simulation has not taken it away; its classes can then be looked up.
bool GKFrameworkLoad(const char* path);
// "GKLocalPlayer", "GKPlayer", "GKAchievement", "GKAchievementDescription",
// "GKScore", "GKLeaderboard", "GKGameCenterViewController": a non-null handle
// once the framework is loaded; null for any other name or without it.
const void* GKClassFromString(const char* name);

enum GKPhotoSize
{
    GKPhotoSizeSmall = 0,
    GKPhotoSizeNormal = 1
};

class GKPlayer;
typedef std::vector<std::shared_ptr<GKPlayer>> GKPlayerList;

class GKPlayer
{
public:
    typedef std::function<void(const GKPlayerList& players, const NSError* error)> LoadHandler;
    typedef std::function<void(std::shared_ptr<UIImage> photo, const NSError* error)> PhotoHandler;

    virtual ~GKPlayer() = default;
    // The players of those identifiers, in the same order; an error (and no
    // players) when one is unknown or the local player is not signed in.
    static void loadPlayersForIdentifiers(const std::vector<std::string>& identifiers, LoadHandler handler);
    // The player's picture; an error, with or without an image, when it fails.
    void loadPhotoForSize(GKPhotoSize size, PhotoHandler handler) const;

    std::string alias;
    std::string playerID;
    // Answered by players of older systems only (see gksim::SetNewerFriendsAPI).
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

    typedef std::function<void(const std::vector<std::string>& identifiers, const NSError* error)> IdentifiersHandler;
    // Newer systems: the friends as players. False when this system lacks the call.
    bool answersLoadFriendPlayers() const;
    void loadFriendPlayersWithCompletionHandler(LoadHandler handler) const;
    // Older systems: the friends' identifiers.
    void loadFriendsWithCompletionHandler(IdentifiersHandler handler) const;
};

class GKAchievementDescription
{
public:
    typedef std::function<void(const std::vector<std::shared_ptr<GKAchievementDescription>>& descriptions,
                               const NSError* error)>
        LoadHandler;
    typedef std::function<void(std::shared_ptr<UIImage> image, const NSError* error)> ImageHandler;

    // The game's achievements as the player may see them; an error while not signed in.
    static void loadAchievementDescriptionsWithCompletionHandler(LoadHandler handler);
    void loadImageWithCompletionHandler(ImageHandler handler) const;

    std::string identifier;
    std::string title;
    std::string achievedDescription;
    std::string unachievedDescription;
    bool isHidden = false;
    int32_t maximumPoints = 0;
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
    // Older systems name the player by identifier; newer ones hand out the player.
    std::string playerID;
    std::shared_ptr<GKPlayer> player;
    int32_t rank = 0;
};

class GKLeaderboard
{
public:
    typedef std::function<void(const std::vector<std::shared_ptr<GKScore>>& scores, const NSError* error)> LoadHandler;

    GKLeaderboard() = default;
    // A board of exactly those players' scores.
    explicit GKLeaderboard(GKPlayerList players) : m_Players(std::move(players)), m_Filtered(true) {}

    std::string identifier;
    int32_t timeScope = 2;   // all time
    int32_t playerScope = 0; // global
    int32_t rangeLocation = 1;
    int32_t rangeLength = 10;
    // The best scores of the board (each player's best when a player filter
    // is set), highest first, ranked from 1, within the range. Afterwards the
    // board's size, title and the local player's score are known.
    void loadScoresWithCompletionHandler(LoadHandler handler);
    bool isLoading() const;
    std::shared_ptr<GKScore> localPlayerScore() const;
    uint32_t maxRange() const;
    std::string title() const;

private:
    struct Loaded
    {
        bool loading = false;
        std::shared_ptr<GKScore> localPlayerScore;
        uint32_t maxRange = 0;
        std::string title;
    };
    GKPlayerList m_Players;
    bool m_Filtered = false;
    std::shared_ptr<Loaded> m_Loaded = std::make_shared<Loaded>();
};

class GKGameCenterViewController;

class GKGameCenterControllerDelegate
{
public:
    virtual void gameCenterViewControllerDidFinish(GKGameCenterViewController* controller) = 0;

protected:
    ~GKGameCenterControllerDelegate() = default;
};

enum GKGameCenterViewControllerState
{
    GKGameCenterViewControllerStateLeaderboards = 0,
    GKGameCenterViewControllerStateAchievements = 1
};

// GameKit's own screen of achievements or leaderboards. The person closes it
// ("gamecenter done" on the control input): the delegate hears it on the main thread.
class GKGameCenterViewController : public UIViewController
{
public:
    static std::shared_ptr<GKGameCenterViewController> init();
    ~GKGameCenterViewController() override;

    void setGameCenterDelegate(GKGameCenterControllerDelegate* delegate);
    GKGameCenterControllerDelegate* gameCenterDelegate() const { return m_Delegate; }
    void setViewState(int32_t state) { m_ViewState = state; }
    int32_t viewState() const { return m_ViewState; }
    // Newer systems name the board by identifier, older ones by category.
    bool answersLeaderboardIdentifier() const;
    void setLeaderboardIdentifier(const std::string& identifier) { m_LeaderboardIdentifier = identifier; }
    void setLeaderboardCategory(const std::string& category) { m_LeaderboardCategory = category; }
    const std::string& leaderboardIdentifier() const { return m_LeaderboardIdentifier; }
    const std::string& leaderboardCategory() const { return m_LeaderboardCategory; }
    void setLeaderboardTimeScope(int32_t scope)
    {
        m_LeaderboardTimeScope = scope;
        m_TimeScopeSet = true;
    }
    // -1 until set.
    int32_t leaderboardTimeScope() const { return m_TimeScopeSet ? m_LeaderboardTimeScope : -1; }

private:
    GKGameCenterViewController() = default;
    GKGameCenterControllerDelegate* m_Delegate = nullptr;
    int32_t m_ViewState = -1;
    std::string m_LeaderboardIdentifier;
    std::string m_LeaderboardCategory;
    int32_t m_LeaderboardTimeScope = 0;
    bool m_TimeScopeSet = false;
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

// Other players. A photo's handler goes `photoDelay` times to the back of the
// completion queue before it runs, so photos asked for together finish out of
// order; kPhotoFails fails without an image, kPhotoFailsWithImage fails but
// still hands one out.
enum PhotoOutcome
{
    kPhotoLoads,
    kPhotoFails,
    kPhotoFailsWithImage
};
void AddPlayer(const std::string& alias, const std::string& playerID, bool isFriend, PhotoOutcome photo = kPhotoLoads,
               int photoDelay = 0);
// Newer systems answer loadFriendPlayers (the default); older ones only the identifiers.
void SetNewerFriendsAPI(bool newer);
// The game's achievement descriptions; the image loads unless `imageFails`.
void AddAchievementDescription(const std::string& identifier, const std::string& title, int32_t points,
                               bool hidden = false, bool imageFails = false);
// A board's title.
void SetLeaderboardTitle(const std::string& identifier, const std::string& title);
// Scores of other players.
void AddScore(const std::string& board, int64_t value, const std::string& playerID);
// The person closes the newest open Game Center screen; false when none is open.
bool FinishGameCenterView();
// A photo's pixels: PhotoSize x PhotoSize points at scale 1.
constexpr int kPhotoSize = 32;
} // namespace gksim
