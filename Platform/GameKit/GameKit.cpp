/*
 * Simulates Game Center inside the process: sign-in, players, achievements, leaderboards and
 * screens answer from one Simulator guarded by one lock. A request takes the lock, builds its
 * result as a snapshot and queues the handler; a single completion thread runs the queue in order
 * without the lock, so handlers may make further requests. Functions whose names end in Locked
 * expect the caller to hold that lock, which is not recursive. Achievements and scores are read
 * once from a text file and written back after changes. The gksim functions, several of them also
 * reached through "gamecenter" control lines, set up the state.
 */
#include "Platform/GameKit/GameKit.h"

#include "Platform/Foundation/NSBundle.h"
#include "Platform/UIKit/UIControlInput.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIView.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

namespace gksim
{
namespace
{
const char kFrameworkPath[] = "/System/Library/Frameworks/GameKit.framework";
// GKClassFromString returns the address of the matching entry, so each name has its own non-null
// handle that stays the same for the whole process.
const char* const kClassNames[] = {"GKLocalPlayer",
                                   "GKPlayer",
                                   "GKAchievement",
                                   "GKAchievementDescription",
                                   "GKScore",
                                   "GKLeaderboard",
                                   "GKGameCenterViewController"};

struct StoredAchievement
{
    // A report clamps this to at most 100 and never lowers it.
    double percent = 0.0;
    // Kept in memory only: SaveLocked does not write it, so an achievement read back from the file
    // starts without it.
    bool banner = false;
    // Seconds since the epoch of the last report, even of one that did not raise the percentage.
    int64_t date = 0;
};

// One entry per report, not per player: someone who reports 50 and then 80 has two entries, which
// loadScoresWithCompletionHandler sorts and, for a filtered board, merges.
struct StoredScore
{
    std::string board;
    int64_t value = 0;
    int64_t date = 0;
    // Only the identifier is stored; the alias is looked up when the score is handed out.
    std::string playerID;
};

struct SimPlayer
{
    // Holds the real isFriend flag. Callers receive copies from HandOutLocked, which may hide the
    // flag.
    std::shared_ptr<GKPlayer> player;
    PhotoOutcome photo = kPhotoLoads;
    // Counted in extra rounds of the completion queue, not in units of time.
    int photoDelay = 0;
};

struct SimDescription
{
    std::shared_ptr<GKAchievementDescription> description;
    bool imageFails = false;
};

// The login view GameKit hands to the authentication handler.
class LoginViewController : public UIViewController
{
};

// Everything the simulation keeps, under one lock; handlers run on the
// completion thread without it.
struct Simulator
{
    // Not recursive: code that holds it must not call a public function that takes it again, nor
    // run a handler or a delegate that might.
    std::mutex lock;
    bool frameworkPresent = true;
    bool signedIn = false;
    bool underage = false;
    std::string storePath;
    // Kept after a delivery, so each later sign-in, failure or login view calls it again until it
    // is replaced or Reset clears it.
    GKLocalPlayer::AuthenticateHandler authenticate;
    std::map<std::string, StoredAchievement> achievements;
    std::vector<StoredScore> scores;
    // Owned here for the life of the simulator, because the authentication handler receives only a
    // bare pointer to it.
    std::shared_ptr<LoginViewController> loginView = std::make_shared<LoginViewController>();
    std::vector<SimPlayer> players;
    // One switch stands for the age of the system: when true, answersLoadFriendPlayers and
    // answersLeaderboardIdentifier say yes and the players handed out no longer carry isFriend.
    bool newerFriendsAPI = true;
    std::vector<SimDescription> descriptions;
    std::map<std::string, std::string> boardTitles;
    // Game Center screens with a delegate, oldest first; a screen leaves when it is destroyed.
    std::vector<GKGameCenterViewController*> openViews;

    // The completion thread and its queue.
    std::deque<std::function<void()>> queue;
    // Signals the worker that there is a job or that the process is ending; idle below signals
    // Drain that the queue has become empty.
    std::condition_variable wake;
    std::condition_variable idle;
    bool running = false;
    std::thread worker;

    ~Simulator()
    {
        {
            // The flag changes under the lock so that the worker cannot miss it between testing
            // its condition and going to sleep. The worker leaves only when the queue is empty
            // too, so handlers still queued run before the join returns.
            std::lock_guard<std::mutex> guard(lock);
            running = false;
        }
        wake.notify_all();
        if (worker.joinable())
            worker.join();
    }
};

Simulator& Sim()
{
    // Built on first use and destroyed at process exit, where the destructor stops and joins the
    // worker.
    static Simulator s_Simulator;
    return s_Simulator;
}

GKLocalPlayer& LocalPlayerRecord()
{
    // The same object serves every sign-in: signing in or out rewrites its alias and playerID, so
    // a pointer from localPlayer() stays valid throughout.
    static GKLocalPlayer s_Player;
    return s_Player;
}

int64_t Now()
{
    return int64_t(std::time(nullptr));
}

// Queues a handler on the completion thread; the caller holds the lock.
void PostLocked(Simulator& sim, std::function<void()> job)
{
    sim.queue.push_back(std::move(job));
    if (!sim.running)
    {
        // The thread starts with the first handler ever queued and then serves all later ones, so
        // handlers never overlap and run in queue order.
        sim.running = true;
        sim.worker = std::thread(
            [&sim]
            {
                std::unique_lock<std::mutex> guard(sim.lock);
                for (;;)
                {
                    // The condition is tested again after each wake-up, so a wake without work
                    // goes back to sleep, and one sent while a handler was running is not lost.
                    sim.wake.wait(guard, [&sim] { return !sim.queue.empty() || !sim.running; });
                    if (sim.queue.empty())
                        break;
                    // The job is moved out but its emptied entry stays at the front as a mark that
                    // a handler is running. New jobs go to the back in the meantime, so the pop
                    // below still removes this entry.
                    std::function<void()> next = std::move(sim.queue.front());
                    // The handler must run unlocked, since it may well call back into functions
                    // that take the lock.
                    guard.unlock();
                    next();
                    guard.lock();
                    // Popped after it ran, so Drain also waits for the running handler.
                    sim.queue.pop_front();
                    if (sim.queue.empty())
                        sim.idle.notify_all();
                }
            });
    }
    sim.wake.notify_one();
}

// Queues the handler behind `delay` further rounds of the completion queue,
// so that later requests can complete first.
void PostDelayedLocked(Simulator& sim, int delay, std::function<void()> job)
{
    // Zero or a negative delay queues the job directly, which is also where the chain of rounds
    // ends.
    if (delay <= 0)
    {
        PostLocked(sim, std::move(job));
        return;
    }
    // Each round queues the next with one less. With a photo of delay 1 requested before one of
    // delay 0, the queue holds the round and then the second photo; the round puts the first photo
    // behind it, so the second completes first. The next round is queued while the current one
    // still occupies its entry, so Drain waits for the whole chain.
    PostLocked(sim,
               [&sim, delay, job]
               {
                   std::lock_guard<std::mutex> guard(sim.lock);
                   // The round runs on the completion thread without the lock, which is why it
                   // takes the lock before queueing again.
                   PostDelayedLocked(sim, delay - 1, job);
               });
}

const SimPlayer* FindPlayerLocked(Simulator& sim, const std::string& playerID)
{
    // With a playerID added twice, the first entry wins. The pointer refers into the vector, so it
    // is good only while the lock is held and no player is added.
    for (const SimPlayer& known : sim.players)
        if (known.player->playerID == playerID)
            return &known;
    return nullptr;
}

// A copy of the player as GameKit hands it out: older systems answer isFriend.
std::shared_ptr<GKPlayer> HandOutLocked(Simulator& sim, const GKPlayer& player, bool isFriend)
{
    auto copy = std::make_shared<GKPlayer>();
    copy->alias = player.alias;
    copy->playerID = player.playerID;
    // With the newer API the flag is false even for a friend; callers then have to learn about
    // friends from loadFriendPlayersWithCompletionHandler.
    copy->isFriend = !sim.newerFriendsAPI && isFriend;
    return copy;
}

std::shared_ptr<GKPlayer> PlayerForScoreLocked(Simulator& sim, const std::string& playerID);

// Pixels of a player's or an achievement's picture, coloured after its name.
std::shared_ptr<UIImage> PictureFor(const std::string& name)
{
    // The three low bytes of the hash become red, green and blue and alpha is always 255, so a
    // name gives one opaque colour that stays the same throughout a run.
    const size_t hash = std::hash<std::string>()(name);
    std::vector<uint8_t> rgba;
    rgba.reserve(size_t(kPhotoSize) * kPhotoSize * 4);
    for (int i = 0; i < kPhotoSize * kPhotoSize; ++i)
        rgba.insert(rgba.end(), {uint8_t(hash), uint8_t(hash >> 8), uint8_t(hash >> 16), 255});
    return UIImage::imageWithPixels(CGSize{double(kPhotoSize), double(kPhotoSize)}, 1, std::move(rgba));
}

std::string StorePathLocked(Simulator& sim)
{
    // A path from SetStorePath wins over the Library directory. The result is empty when neither
    // is there, and SaveLocked then writes nothing.
    if (!sim.storePath.empty())
        return sim.storePath;
    const std::vector<std::string> library = NSSearchPathForDirectoriesInDomains(NSLibraryDirectory, 1, true);
    return library.empty() || library[0].empty() ? std::string() : library[0] + "/GameKit.txt";
}

// Written after every change: a store that outlives the process, as the
// player's progress on the server does.
void SaveLocked(Simulator& sim)
{
    const std::string path = StorePathLocked(sim);
    if (path.empty())
        return;
    // The new contents go to a second file that replaces the store only when complete. If it
    // cannot be opened, the previous store stays as it was.
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        if (!out)
            return;
        // One record per line, its fields separated by blanks, as in "achievement first-win 50
        // 1700000000". LoadLocked reads the fields back in this same order, so the two functions
        // must change together, and a blank inside an identifier would shift the fields.
        for (const auto& entry : sim.achievements)
            out << "achievement " << entry.first << " " << entry.second.percent << " " << entry.second.date << "\n";
        for (const StoredScore& score : sim.scores)
            out << "score " << score.board << " " << score.value << " " << score.date << " " << score.playerID << "\n";
    }
    // The stream has been closed by the end of the block above, so all its text is flushed before
    // the rename.
    std::rename(temporary.c_str(), path.c_str());
}

void LoadLocked(Simulator& sim)
{
    // The file is read once per process; from then on memory is the authority and the file only a
    // copy of it. A path set after the first load therefore affects only later saves.
    static bool s_Loaded = false;
    if (s_Loaded)
        return;
    s_Loaded = true;
    std::ifstream in(StorePathLocked(sim));
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "achievement")
        {
            std::string id;
            StoredAchievement stored;
            // A line counts only when all its fields can be read, so a cut-off one is skipped. A
            // repeated achievement replaces the earlier one, whereas each score line adds an
            // entry.
            if (words >> id >> stored.percent >> stored.date)
                sim.achievements[id] = stored;
        }
        else if (kind == "score")
        {
            StoredScore score;
            if (words >> score.board >> score.value >> score.date >> score.playerID)
                sim.scores.push_back(score);
        }
        // Anything else in the file is ignored: it is the simulation's own.
    }
}

const NSError* NotSignedIn()
{
    // Static because handlers receive a pointer to it later, on the completion thread.
    static const NSError s_Error{0, "The requested operation could not be completed because local player has not been "
                                    "authenticated."};
    return &s_Error;
}

// Opens a request under the lock: the store is read; while signed out the
// handler hears the error (after `empty`, the request's empty results) instead.
template <class Handler, class... Empty> bool BeginRequestLocked(Simulator& sim, const Handler& handler, Empty... empty)
{
    // Loading comes before the sign-in test, so the store is in memory however the request ends.
    LoadLocked(sim);
    if (sim.signedIn)
        return true;
    // The handler and the empty results are captured by value, since the caller's frame is gone
    // when they are used. False means that the handler already has its answer queued: the caller
    // must return without queueing a second one.
    PostLocked(sim, [handler, empty...] { handler(empty..., NotSignedIn()); });
    return false;
}

void DeliverSignInLocked(Simulator& sim, UIViewController* view, const NSError* error)
{
    // Without a handler the event is dropped; setAuthenticateHandler later repeats a sign-in, but
    // not a failure or a login view.
    if (!sim.authenticate)
        return;
    GKLocalPlayer::AuthenticateHandler handler = sim.authenticate;
    // The error is copied because FailSignIn passes one from its own stack. The separate flag
    // remembers whether there was an error at all, so that success still reaches the handler as a
    // null pointer.
    const NSError copy = error != nullptr ? *error : NSError();
    const bool hasError = error != nullptr;
    PostLocked(sim, [handler, view, copy, hasError] { handler(view, hasError ? &copy : nullptr); });
}
} // namespace

void SignIn(const std::string& alias, const std::string& playerID, bool underage)
{
    Simulator& sim = Sim();
    std::lock_guard<std::mutex> guard(sim.lock);
    GKLocalPlayer& player = LocalPlayerRecord();
    player.alias = alias;
    player.playerID = playerID;
    // The state is complete before the handler is queued, so a handler that asks isAuthenticated()
    // finds the player signed in, unless something has signed out in between.
    sim.signedIn = true;
    sim.underage = underage;
    DeliverSignInLocked(sim, nullptr, nullptr);
}

void FailSignIn(const std::string& reason)
{
    Simulator& sim = Sim();
    std::lock_guard<std::mutex> guard(sim.lock);
    sim.signedIn = false;
    const NSError error{0, reason};
    DeliverSignInLocked(sim, nullptr, &error);
}

void PresentLogin()
{
    Simulator& sim = Sim();
    std::lock_guard<std::mutex> guard(sim.lock);
    // Only offers the view: the signed-in state stays as it is until SignIn or FailSignIn is
    // called.
    DeliverSignInLocked(sim, sim.loginView.get(), nullptr);
}

void SignOut()
{
    Simulator& sim = Sim();
    std::lock_guard<std::mutex> guard(sim.lock);
    // The authentication handler is not told. Requests made from now on get the not-authenticated
    // error, while handlers already queued still deliver their results.
    sim.signedIn = false;
    LocalPlayerRecord().alias.clear();
    LocalPlayerRecord().playerID.clear();
}

void SetFrameworkPresent(bool present)
{
    Simulator& sim = Sim();
    std::lock_guard<std::mutex> guard(sim.lock);
    sim.frameworkPresent = present;
}

void Drain()
{
    Simulator& sim = Sim();
    std::unique_lock<std::mutex> guard(sim.lock);
    // Waits for the running handler and for everything queued behind it. It must not be called
    // from a handler, whose own entry keeps the queue from becoming empty, nor with the lock held.
    sim.idle.wait(guard, [&sim] { return sim.queue.empty(); });
}

void Reset()
{
    // Comes first and without the lock, which Drain takes itself, so that pending handlers finish
    // against the old state.
    Drain();
    Simulator& sim = Sim();
    std::lock_guard<std::mutex> guard(sim.lock);
    // Uses up the one load before clearing. Otherwise the first request after the reset would read
    // the old file back into the emptied maps.
    LoadLocked(sim);
    sim.signedIn = false;
    sim.underage = false;
    sim.authenticate = nullptr;
    sim.achievements.clear();
    sim.scores.clear();
    sim.frameworkPresent = true;
    sim.players.clear();
    sim.newerFriendsAPI = true;
    sim.descriptions.clear();
    sim.boardTitles.clear();
    LocalPlayerRecord().alias.clear();
    LocalPlayerRecord().playerID.clear();
    // Writes the empty state out, so the achievements and scores are gone from the file as well.
    // The store path and the list of open screens are left alone.
    SaveLocked(sim);
}

void AddPlayer(const std::string& alias, const std::string& playerID, bool isFriend, PhotoOutcome photo, int photoDelay)
{
    Simulator& sim = Sim();
    std::lock_guard<std::mutex> guard(sim.lock);
    SimPlayer known;
    known.player = std::make_shared<GKPlayer>();
    known.player->alias = alias;
    known.player->playerID = playerID;
    known.player->isFriend = isFriend;
    known.photo = photo;
    known.photoDelay = photoDelay;
    sim.players.push_back(known);
}

void SetNewerFriendsAPI(bool newer)
{
    Simulator& sim = Sim();
    std::lock_guard<std::mutex> guard(sim.lock);
    sim.newerFriendsAPI = newer;
}

void AddAchievementDescription(const std::string& identifier, const std::string& title, int32_t points, bool hidden,
                               bool imageFails)
{
    Simulator& sim = Sim();
    std::lock_guard<std::mutex> guard(sim.lock);
    auto description = std::make_shared<GKAchievementDescription>();
    description->identifier = identifier;
    description->title = title;
    description->achievedDescription = title + " achieved";
    description->unachievedDescription = title + " not achieved yet";
    description->isHidden = hidden;
    description->maximumPoints = points;
    // The failure flag is kept beside the description, not in it, so callers who receive a copy
    // cannot see it.
    sim.descriptions.push_back({description, imageFails});
}

void SetLeaderboardTitle(const std::string& identifier, const std::string& title)
{
    Simulator& sim = Sim();
    std::lock_guard<std::mutex> guard(sim.lock);
    sim.boardTitles[identifier] = title;
}

void AddScore(const std::string& board, int64_t value, const std::string& playerID)
{
    Simulator& sim = Sim();
    std::lock_guard<std::mutex> guard(sim.lock);
    // The file has to be in memory before the score is added, because the save below rewrites the
    // whole file and would lose whatever had not been read. No sign-in is needed, and the score
    // may belong to any player.
    LoadLocked(sim);
    sim.scores.push_back(StoredScore{board, value, Now(), playerID});
    SaveLocked(sim);
}

bool FinishGameCenterView()
{
    GKGameCenterViewController* view = nullptr;
    {
        Simulator& sim = Sim();
        std::lock_guard<std::mutex> guard(sim.lock);
        if (sim.openViews.empty())
            return false;
        // The newest screen finishes first. It leaves the list before its delegate is called, so a
        // further call cannot finish it twice.
        view = sim.openViews.back();
        sim.openViews.pop_back();
    }
    // The delegate may release the screen: nothing of it is used afterwards.
    if (GKGameCenterControllerDelegate* delegate = view->gameCenterDelegate())
        delegate->gameCenterViewControllerDidFinish(view);
    return true;
}

void SetStorePath(const std::string& path)
{
    Simulator& sim = Sim();
    std::lock_guard<std::mutex> guard(sim.lock);
    sim.storePath = path;
}

std::vector<std::string> DescribeStore()
{
    Simulator& sim = Sim();
    std::lock_guard<std::mutex> guard(sim.lock);
    LoadLocked(sim);
    std::vector<std::string> lines;
    for (const auto& entry : sim.achievements)
    {
        char percent[32];
        // At most six significant digits and no trailing zeros: 100.0 reads "100" and 12.5 reads
        // "12.5".
        std::snprintf(percent, sizeof(percent), "%g", entry.second.percent);
        lines.push_back("achievement " + entry.first + " " + percent + (entry.second.banner ? " banner" : ""));
    }
    for (const StoredScore& score : sim.scores)
        lines.push_back("score " + score.board + " " + std::to_string(score.value) + " " + score.playerID);
    return lines;
}

// The control input's "gamecenter" lines.
namespace
{
bool ParseCommand(const std::vector<std::string>& arguments, std::string* error)
{
    // Accepts exactly the shapes that ApplyCommand can index without checks of its own, so a new
    // verb or argument count has to be added in both. For example, sign-in passes with an alias
    // and an ID, or with "underage" as a fourth word.
    const size_t n = arguments.size();
    if (n >= 1 && arguments[0] == "sign-in" && (n == 3 || (n == 4 && arguments[3] == "underage")))
        return true;
    if (n >= 2 && arguments[0] == "fail")
        return true;
    if (n == 1 && (arguments[0] == "login-view" || arguments[0] == "sign-out" || arguments[0] == "missing" ||
                   arguments[0] == "present" || arguments[0] == "done"))
        return true;
    if (n == 3 && (arguments[0] == "friend" || arguments[0] == "player"))
        return true;
    if (error != nullptr)
        *error = "gamecenter: expected sign-in ALIAS ID [underage], fail REASON..., login-view, sign-out, missing, "
                 "present, friend ALIAS ID, player ALIAS ID or done";
    return false;
}

void ApplyCommand(const std::vector<std::string>& arguments)
{
    const std::string& verb = arguments[0];
    if (verb == "sign-in")
        SignIn(arguments[1], arguments[2], arguments.size() == 4);
    else if (verb == "fail")
    {
        std::string reason;
        // Joins the words of the reason again with single blanks: "fail", "no", "network" gives
        // "no network".
        for (size_t i = 1; i < arguments.size(); ++i)
            reason += (i > 1 ? " " : "") + arguments[i];
        FailSignIn(reason);
    }
    else if (verb == "login-view")
        PresentLogin();
    else if (verb == "sign-out")
        SignOut();
    else if (verb == "friend" || verb == "player")
        AddPlayer(arguments[1], arguments[2], verb == "friend");
    else if (verb == "done")
    {
        if (!FinishGameCenterView())
            std::fprintf(stderr, "gamecenter done: no Game Center screen is open\n");
    }
    else
        SetFrameworkPresent(verb == "present");
}

const UIControlCommandFamily kGameCenterFamily = {"gamecenter", ParseCommand, ApplyCommand};
} // namespace

void RegisterControlCommands()
{
    // The family is registered by address, which works because it has static storage. The flag
    // makes repeated calls harmless.
    static bool s_Registered = false;
    if (!s_Registered)
        UIControlInput::addCommandFamily(&kGameCenterFamily);
    s_Registered = true;
}
} // namespace gksim

using namespace gksim;

bool GKFrameworkLoad(const char* path)
{
    // Registered before the result is known, so a load that fails because of "missing" still
    // leaves the "gamecenter" lines available, "present" among them.
    gksim::RegisterControlCommands();
    Simulator& sim = Sim();
    std::lock_guard<std::mutex> guard(sim.lock);
    return sim.frameworkPresent && path != nullptr && std::string(path) == kFrameworkPath;
}

const void* GKClassFromString(const char* name)
{
    if (name == nullptr)
        return nullptr;
    Simulator& sim = Sim();
    std::lock_guard<std::mutex> guard(sim.lock);
    if (!sim.frameworkPresent)
        return nullptr;
    // Taken by reference so that the address returned is that of the array entry, not of a loop
    // variable.
    for (const char* const& known : kClassNames)
        if (std::string(name) == known)
            return &known;
    return nullptr;
}

GKLocalPlayer* GKLocalPlayer::localPlayer()
{
    return &LocalPlayerRecord();
}

bool GKLocalPlayer::isAuthenticated() const
{
    Simulator& sim = Sim();
    std::lock_guard<std::mutex> guard(sim.lock);
    return sim.signedIn;
}

bool GKLocalPlayer::isUnderage() const
{
    Simulator& sim = Sim();
    std::lock_guard<std::mutex> guard(sim.lock);
    // The underage flag outlives SignOut, so it counts only together with signedIn.
    return sim.signedIn && sim.underage;
}

void GKLocalPlayer::setAuthenticateHandler(AuthenticateHandler handler)
{
    Simulator& sim = Sim();
    std::lock_guard<std::mutex> guard(sim.lock);
    sim.authenticate = std::move(handler);
    // Already signed in: the handler hears it at once (on the completion thread).
    if (sim.signedIn)
        DeliverSignInLocked(sim, nullptr, nullptr);
}

std::shared_ptr<GKAchievement> GKAchievement::initWithIdentifier(const std::string& identifier)
{
    auto achievement = std::make_shared<GKAchievement>();
    achievement->identifier = identifier;
    return achievement;
}

void GKAchievement::loadAchievementsWithCompletionHandler(LoadHandler handler)
{
    Simulator& sim = Sim();
    std::lock_guard<std::mutex> guard(sim.lock);
    if (!BeginRequestLocked(sim, handler, std::vector<std::shared_ptr<GKAchievement>>()))
        return;
    // The handler gets new objects built under the lock, so changing them does not touch the
    // store.
    std::vector<std::shared_ptr<GKAchievement>> loaded;
    for (const auto& entry : sim.achievements)
    {
        auto achievement = initWithIdentifier(entry.first);
        achievement->percentComplete = entry.second.percent;
        achievement->lastReportedDate = entry.second.date;
        loaded.push_back(achievement);
    }
    PostLocked(sim, [handler, loaded] { handler(loaded, nullptr); });
}

void GKAchievement::reportAchievements(const std::vector<std::shared_ptr<GKAchievement>>& achievements,
                                       ErrorHandler handler)
{
    Simulator& sim = Sim();
    std::lock_guard<std::mutex> guard(sim.lock);
    if (!BeginRequestLocked(sim, handler))
        return;
    for (const std::shared_ptr<GKAchievement>& achievement : achievements)
    {
        StoredAchievement& stored = sim.achievements[achievement->identifier];
        // Progress only rises and stops at 100: with 60 stored, a report of 40 leaves 60 and one
        // of 250 gives 100. The subscript above creates an entry at 0 for an achievement not
        // reported before, so a negative report leaves it at 0.
        stored.percent = std::max(stored.percent, std::min(100.0, achievement->percentComplete));
        stored.banner = achievement->showsCompletionBanner && stored.percent >= 100.0;
        stored.date = Now();
        achievement->lastReportedDate = stored.date;
    }
    SaveLocked(sim);
    PostLocked(sim, [handler] { handler(nullptr); });
}

void GKAchievement::resetAchievementsWithCompletionHandler(ErrorHandler handler)
{
    Simulator& sim = Sim();
    std::lock_guard<std::mutex> guard(sim.lock);
    if (!BeginRequestLocked(sim, handler))
        return;
    sim.achievements.clear();
    SaveLocked(sim);
    PostLocked(sim, [handler] { handler(nullptr); });
}

std::shared_ptr<GKScore> GKScore::initWithLeaderboardIdentifier(const std::string& identifier)
{
    auto score = std::make_shared<GKScore>();
    score->leaderboardIdentifier = identifier;
    return score;
}

void GKScore::reportScores(const std::vector<std::shared_ptr<GKScore>>& scores, ErrorHandler handler)
{
    Simulator& sim = Sim();
    std::lock_guard<std::mutex> guard(sim.lock);
    if (!BeginRequestLocked(sim, handler))
        return;
    // Every report is kept, even one lower than an earlier score; choosing the best is left to
    // loading. The owner is whoever is signed in now, whatever player the passed object names.
    for (const std::shared_ptr<GKScore>& score : scores)
        sim.scores.push_back(
            StoredScore{score->leaderboardIdentifier, score->value, Now(), LocalPlayerRecord().playerID});
    SaveLocked(sim);
    PostLocked(sim, [handler] { handler(nullptr); });
}

namespace gksim
{
namespace
{
std::shared_ptr<GKPlayer> PlayerForScoreLocked(Simulator& sim, const std::string& playerID)
{
    const GKPlayer& local = LocalPlayerRecord();
    // The local player is tried first and never counts as a friend of themselves. An identifier
    // that nobody knows still yields a player, with the playerID but no alias, so a score always
    // has one.
    if (playerID == local.playerID)
        return HandOutLocked(sim, local, false);
    if (const SimPlayer* known = FindPlayerLocked(sim, playerID))
        return HandOutLocked(sim, *known->player, known->player->isFriend);
    auto unknown = std::make_shared<GKPlayer>();
    unknown->playerID = playerID;
    return unknown;
}

std::shared_ptr<GKScore> MakeScoreLocked(Simulator& sim, const StoredScore& stored, int32_t rank)
{
    auto score = GKScore::initWithLeaderboardIdentifier(stored.board);
    score->value = stored.value;
    score->date = stored.date;
    score->playerID = stored.playerID;
    score->player = PlayerForScoreLocked(sim, stored.playerID);
    // Plain decimal digits without separators or unit: 12500 gives "12500".
    score->formattedValue = std::to_string(stored.value);
    score->rank = rank;
    return score;
}
} // namespace
} // namespace gksim

void GKLeaderboard::loadScoresWithCompletionHandler(LoadHandler handler)
{
    Simulator& sim = Sim();
    std::lock_guard<std::mutex> guard(sim.lock);
    if (!BeginRequestLocked(sim, handler, std::vector<std::shared_ptr<GKScore>>()))
        return;
    // Copied now, so that the whole request works with the player who was signed in when it was
    // made.
    const std::string localID = LocalPlayerRecord().playerID;
    std::vector<StoredScore> board;
    for (const StoredScore& score : sim.scores)
    {
        if (score.board != identifier)
            continue;
        // An explicit list of players takes precedence: playerScope is not looked at when the
        // board is filtered. Null entries in the list match nobody.
        if (m_Filtered)
        {
            bool listed = false;
            for (const std::shared_ptr<GKPlayer>& player : m_Players)
                listed |= player != nullptr && player->playerID == score.playerID;
            if (!listed)
                continue;
        }
        else if (playerScope == 1)
        {
            // Scope 1 keeps the scores of friends and of the local player, who need not be in the
            // simulated list.
            const SimPlayer* known = FindPlayerLocked(sim, score.playerID);
            if (score.playerID != localID && (known == nullptr || !known->player->isFriend))
                continue;
        }
        board.push_back(score);
    }
    // Highest value first. The sort is stable, so of two equal scores the one stored earlier keeps
    // the better rank.
    std::stable_sort(board.begin(), board.end(),
                     [](const StoredScore& a, const StoredScore& b) { return a.value > b.value; });
    if (m_Filtered)
    {
        // One entry per player: the best.
        std::vector<StoredScore> best;
        // The board is already sorted, so the first entry met for a player is their best: A 90, B
        // 80, A 70 becomes A 90, B 80. An unfiltered board keeps repeated entries.
        for (const StoredScore& score : board)
            if (std::none_of(best.begin(), best.end(),
                             [&score](const StoredScore& kept) { return kept.playerID == score.playerID; }))
                best.push_back(score);
        board.swap(best);
    }
    std::vector<std::shared_ptr<GKScore>> ranked;
    // rangeLocation counts from 1. Location 3 with length 2 starts at index 2 and returns ranks 3
    // and 4. A location of 0 or less starts at the top, a negative length returns nothing, and a
    // start beyond the end gives an empty list, not an error.
    const size_t first = rangeLocation > 0 ? size_t(rangeLocation - 1) : 0;
    for (size_t i = first; i < board.size() && ranked.size() < size_t(std::max(rangeLength, 0)); ++i)
        ranked.push_back(MakeScoreLocked(sim, board[i], int32_t(i + 1)));
    std::shared_ptr<GKScore> local;
    // Searches the whole board, not just the requested range, so a player in tenth place gets rank
    // 10 even when only the top five were asked for. The first match is their best score.
    for (size_t i = 0; i < board.size() && local == nullptr; ++i)
        if (!localID.empty() && board[i].playerID == localID)
            local = MakeScoreLocked(sim, board[i], int32_t(i + 1));
    const uint32_t size = uint32_t(board.size());
    const auto title = sim.boardTitles.find(identifier);
    const std::string boardTitle = title != sim.boardTitles.end() ? title->second : std::string();
    m_Loaded->loading = true;
    // The job shares ownership of the results, so it can finish even if the leaderboard object has
    // been destroyed in the meantime.
    std::shared_ptr<Loaded> loaded = m_Loaded;
    PostLocked(sim,
               [&sim, handler, ranked, loaded, local, size, boardTitle]
               {
                   {
                       // The results are set just before the handler runs, so it can read them
                       // from the leaderboard. The lock ends with this block because title(),
                       // maxRange() and the others take it again.
                       std::lock_guard<std::mutex> inner(sim.lock);
                       loaded->loading = false;
                       loaded->localPlayerScore = local;
                       loaded->maxRange = size;
                       loaded->title = boardTitle;
                   }
                   handler(ranked, nullptr);
               });
}

bool GKLeaderboard::isLoading() const
{
    Simulator& sim = Sim();
    std::lock_guard<std::mutex> guard(sim.lock);
    return m_Loaded->loading;
}

std::shared_ptr<GKScore> GKLeaderboard::localPlayerScore() const
{
    Simulator& sim = Sim();
    std::lock_guard<std::mutex> guard(sim.lock);
    return m_Loaded->localPlayerScore;
}

uint32_t GKLeaderboard::maxRange() const
{
    Simulator& sim = Sim();
    std::lock_guard<std::mutex> guard(sim.lock);
    return m_Loaded->maxRange;
}

std::string GKLeaderboard::title() const
{
    Simulator& sim = Sim();
    std::lock_guard<std::mutex> guard(sim.lock);
    return m_Loaded->title;
}

// Players ---------------------------------------------------------------------

void GKPlayer::loadPlayersForIdentifiers(const std::vector<std::string>& identifiers, LoadHandler handler)
{
    Simulator& sim = Sim();
    std::lock_guard<std::mutex> guard(sim.lock);
    if (!BeginRequestLocked(sim, handler, GKPlayerList()))
        return;
    GKPlayerList found;
    for (const std::string& id : identifiers)
    {
        const SimPlayer* known = FindPlayerLocked(sim, id);
        // One identifier that is neither in the list nor the local player's fails the whole
        // request, and the players found before it are not delivered. Otherwise the result follows
        // the order asked for, repeats included.
        if (known == nullptr && id != LocalPlayerRecord().playerID)
        {
            const NSError error{0, "The requested operation could not be completed because the player " + id +
                                       " is unknown."};
            // The error lives inside the queued job, so the pointer is good only while the handler
            // runs.
            PostLocked(sim, [handler, error] { handler(GKPlayerList(), &error); });
            return;
        }
        found.push_back(known != nullptr ? HandOutLocked(sim, *known->player, known->player->isFriend)
                                         : HandOutLocked(sim, LocalPlayerRecord(), false));
    }
    PostLocked(sim, [handler, found] { handler(found, nullptr); });
}

void GKPlayer::loadPhotoForSize(GKPhotoSize, PhotoHandler handler) const
{
    Simulator& sim = Sim();
    std::lock_guard<std::mutex> guard(sim.lock);
    // There is no sign-in test here. A player who was never added, such as a local player known
    // only from SignIn, gets a picture without delay; the requested size makes no difference.
    const SimPlayer* known = FindPlayerLocked(sim, playerID);
    const PhotoOutcome outcome = known != nullptr ? known->photo : kPhotoLoads;
    const int delay = known != nullptr ? known->photoDelay : 0;
    std::shared_ptr<UIImage> photo = outcome == kPhotoFails ? nullptr : PictureFor(playerID);
    PostDelayedLocked(sim, delay,
                      [handler, photo, outcome]
                      {
                          const NSError error{0, "The photo could not be loaded."};
                          // The photo and the error are decided separately: kPhotoLoads gives a
                          // photo without error, kPhotoFails an error without photo, and any other
                          // outcome gives both at once.
                          handler(photo, outcome == kPhotoLoads ? nullptr : &error);
                      });
}

bool GKLocalPlayer::answersLoadFriendPlayers() const
{
    Simulator& sim = Sim();
    std::lock_guard<std::mutex> guard(sim.lock);
    return sim.newerFriendsAPI;
}

void GKLocalPlayer::loadFriendPlayersWithCompletionHandler(LoadHandler handler) const
{
    Simulator& sim = Sim();
    std::lock_guard<std::mutex> guard(sim.lock);
    if (!BeginRequestLocked(sim, handler, GKPlayerList()))
        return;
    GKPlayerList friends;
    for (const SimPlayer& known : sim.players)
        if (known.player->isFriend)
            friends.push_back(HandOutLocked(sim, *known.player, true));
    PostLocked(sim, [handler, friends] { handler(friends, nullptr); });
}

void GKLocalPlayer::loadFriendsWithCompletionHandler(IdentifiersHandler handler) const
{
    Simulator& sim = Sim();
    std::lock_guard<std::mutex> guard(sim.lock);
    if (!BeginRequestLocked(sim, handler, std::vector<std::string>()))
        return;
    std::vector<std::string> friends;
    for (const SimPlayer& known : sim.players)
        if (known.player->isFriend)
            friends.push_back(known.player->playerID);
    PostLocked(sim, [handler, friends] { handler(friends, nullptr); });
}

// Achievement descriptions ----------------------------------------------------

void GKAchievementDescription::loadAchievementDescriptionsWithCompletionHandler(LoadHandler handler)
{
    Simulator& sim = Sim();
    std::lock_guard<std::mutex> guard(sim.lock);
    if (!BeginRequestLocked(sim, handler, std::vector<std::shared_ptr<GKAchievementDescription>>()))
        return;
    std::vector<std::shared_ptr<GKAchievementDescription>> descriptions;
    for (const SimDescription& known : sim.descriptions)
        descriptions.push_back(std::make_shared<GKAchievementDescription>(*known.description));
    PostLocked(sim, [handler, descriptions] { handler(descriptions, nullptr); });
}

void GKAchievementDescription::loadImageWithCompletionHandler(ImageHandler handler) const
{
    Simulator& sim = Sim();
    std::lock_guard<std::mutex> guard(sim.lock);
    bool fails = false;
    // With an identifier added twice, the last entry decides. One that was never added gets a
    // picture, and no sign-in is needed.
    for (const SimDescription& known : sim.descriptions)
        if (known.description->identifier == identifier)
            fails = known.imageFails;
    std::shared_ptr<UIImage> image = fails ? nullptr : PictureFor(identifier);
    PostLocked(sim,
               [handler, image, fails]
               {
                   const NSError error{0, "The image could not be loaded."};
                   handler(image, fails ? &error : nullptr);
               });
}

// Game Center screens ---------------------------------------------------------

std::shared_ptr<GKGameCenterViewController> GKGameCenterViewController::init()
{
    return std::shared_ptr<GKGameCenterViewController>(new GKGameCenterViewController());
}

GKGameCenterViewController::~GKGameCenterViewController()
{
    Simulator& sim = Sim();
    std::lock_guard<std::mutex> guard(sim.lock);
    // The list holds bare pointers, so a screen has to remove itself before it is gone or
    // FinishGameCenterView could reach it. For a screen that is not listed this does nothing.
    sim.openViews.erase(std::remove(sim.openViews.begin(), sim.openViews.end(), this), sim.openViews.end());
}

void GKGameCenterViewController::setGameCenterDelegate(GKGameCenterControllerDelegate* delegate)
{
    Simulator& sim = Sim();
    std::lock_guard<std::mutex> guard(sim.lock);
    m_Delegate = delegate;
    // Removing before adding keeps a screen in the list at most once and makes it the newest. With
    // A and B open, setting A's delegate again gives B, A, so "done" finishes A first. A null
    // delegate only takes the screen out.
    sim.openViews.erase(std::remove(sim.openViews.begin(), sim.openViews.end(), this), sim.openViews.end());
    if (delegate != nullptr)
        sim.openViews.push_back(this);
}

bool GKGameCenterViewController::answersLeaderboardIdentifier() const
{
    Simulator& sim = Sim();
    std::lock_guard<std::mutex> guard(sim.lock);
    return sim.newerFriendsAPI;
}
