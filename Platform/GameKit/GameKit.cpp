#include "Platform/GameKit/GameKit.h"

#include "Platform/Foundation/NSBundle.h"
#include "Platform/UIKit/UIControlInput.h"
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
const char* const kClassNames[] = {"GKLocalPlayer",
                                   "GKPlayer",
                                   "GKAchievement",
                                   "GKAchievementDescription",
                                   "GKScore",
                                   "GKLeaderboard",
                                   "GKGameCenterViewController"};

struct StoredAchievement
{
    double percent = 0.0;
    bool banner = false;
    int64_t date = 0;
};

struct StoredScore
{
    std::string board;
    int64_t value = 0;
    int64_t date = 0;
    std::string playerID;
};

// The login view GameKit hands to the authentication handler.
class LoginViewController : public UIViewController
{
};

// Everything the simulation keeps, under one lock; handlers run on the
// completion thread without it.
struct Simulator
{
    std::mutex lock;
    bool frameworkPresent = true;
    bool signedIn = false;
    bool underage = false;
    std::string storePath;
    GKLocalPlayer::AuthenticateHandler authenticate;
    std::map<std::string, StoredAchievement> achievements;
    std::vector<StoredScore> scores;
    std::shared_ptr<LoginViewController> loginView = std::make_shared<LoginViewController>();

    // The completion thread and its queue.
    std::deque<std::function<void()>> queue;
    std::condition_variable wake;
    std::condition_variable idle;
    bool running = false;
    std::thread worker;

    ~Simulator()
    {
        {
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
    static Simulator s_Simulator;
    return s_Simulator;
}

GKLocalPlayer& LocalPlayerRecord()
{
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
        sim.running = true;
        sim.worker = std::thread(
            [&sim]
            {
                std::unique_lock<std::mutex> guard(sim.lock);
                for (;;)
                {
                    sim.wake.wait(guard, [&sim] { return !sim.queue.empty() || !sim.running; });
                    if (sim.queue.empty())
                        break;
                    std::function<void()> next = std::move(sim.queue.front());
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

std::string StorePathLocked(Simulator& sim)
{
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
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        if (!out)
            return;
        for (const auto& entry : sim.achievements)
            out << "achievement " << entry.first << " " << entry.second.percent << " " << entry.second.date << "\n";
        for (const StoredScore& score : sim.scores)
            out << "score " << score.board << " " << score.value << " " << score.date << " " << score.playerID << "\n";
    }
    std::rename(temporary.c_str(), path.c_str());
}

void LoadLocked(Simulator& sim)
{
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
    static const NSError s_Error{0, "The requested operation could not be completed because local player has not been "
                                    "authenticated."};
    return &s_Error;
}

// Opens a request under the lock: the store is read; while signed out the
// handler hears the error (after `empty`, the request's empty results) instead.
template <class Handler, class... Empty> bool BeginRequestLocked(Simulator& sim, const Handler& handler, Empty... empty)
{
    LoadLocked(sim);
    if (sim.signedIn)
        return true;
    PostLocked(sim, [handler, empty...] { handler(empty..., NotSignedIn()); });
    return false;
}

void DeliverSignInLocked(Simulator& sim, UIViewController* view, const NSError* error)
{
    if (!sim.authenticate)
        return;
    GKLocalPlayer::AuthenticateHandler handler = sim.authenticate;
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
    DeliverSignInLocked(sim, sim.loginView.get(), nullptr);
}

void SignOut()
{
    Simulator& sim = Sim();
    std::lock_guard<std::mutex> guard(sim.lock);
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
    sim.idle.wait(guard, [&sim] { return sim.queue.empty(); });
}

void Reset()
{
    Drain();
    Simulator& sim = Sim();
    std::lock_guard<std::mutex> guard(sim.lock);
    LoadLocked(sim);
    sim.signedIn = false;
    sim.underage = false;
    sim.authenticate = nullptr;
    sim.achievements.clear();
    sim.scores.clear();
    sim.frameworkPresent = true;
    LocalPlayerRecord().alias.clear();
    LocalPlayerRecord().playerID.clear();
    SaveLocked(sim);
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
    const size_t n = arguments.size();
    if (n >= 1 && arguments[0] == "sign-in" && (n == 3 || (n == 4 && arguments[3] == "underage")))
        return true;
    if (n >= 2 && arguments[0] == "fail")
        return true;
    if (n == 1 && (arguments[0] == "login-view" || arguments[0] == "sign-out" || arguments[0] == "missing" ||
                   arguments[0] == "present"))
        return true;
    if (error != nullptr)
        *error = "gamecenter: expected sign-in ALIAS ID [underage], fail REASON..., login-view, sign-out, missing "
                 "or present";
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
        for (size_t i = 1; i < arguments.size(); ++i)
            reason += (i > 1 ? " " : "") + arguments[i];
        FailSignIn(reason);
    }
    else if (verb == "login-view")
        PresentLogin();
    else if (verb == "sign-out")
        SignOut();
    else
        SetFrameworkPresent(verb == "present");
}

const UIControlCommandFamily kGameCenterFamily = {"gamecenter", ParseCommand, ApplyCommand};
} // namespace

void RegisterControlCommands()
{
    static bool s_Registered = false;
    if (!s_Registered)
        UIControlInput::addCommandFamily(&kGameCenterFamily);
    s_Registered = true;
}
} // namespace gksim

using namespace gksim;

bool GKFrameworkLoad(const char* path)
{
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
    for (const std::shared_ptr<GKScore>& score : scores)
        sim.scores.push_back(
            StoredScore{score->leaderboardIdentifier, score->value, Now(), LocalPlayerRecord().playerID});
    SaveLocked(sim);
    PostLocked(sim, [handler] { handler(nullptr); });
}

void GKLeaderboard::loadScoresWithCompletionHandler(LoadHandler handler)
{
    Simulator& sim = Sim();
    std::lock_guard<std::mutex> guard(sim.lock);
    if (!BeginRequestLocked(sim, handler, std::vector<std::shared_ptr<GKScore>>()))
        return;
    std::vector<StoredScore> board;
    for (const StoredScore& score : sim.scores)
        if (score.board == identifier)
            board.push_back(score);
    std::stable_sort(board.begin(), board.end(),
                     [](const StoredScore& a, const StoredScore& b) { return a.value > b.value; });
    std::vector<std::shared_ptr<GKScore>> ranked;
    const size_t first = rangeLocation > 0 ? size_t(rangeLocation - 1) : 0;
    for (size_t i = first; i < board.size() && ranked.size() < size_t(std::max(rangeLength, 0)); ++i)
    {
        auto score = GKScore::initWithLeaderboardIdentifier(identifier);
        score->value = board[i].value;
        score->date = board[i].date;
        score->playerID = board[i].playerID;
        score->formattedValue = std::to_string(board[i].value);
        score->rank = int32_t(i + 1);
        ranked.push_back(score);
    }
    *m_Loading = true;
    std::shared_ptr<bool> loading = m_Loading;
    PostLocked(sim,
               [handler, ranked, loading]
               {
                   *loading = false;
                   handler(ranked, nullptr);
               });
}

bool GKLeaderboard::isLoading() const
{
    Simulator& sim = Sim();
    std::lock_guard<std::mutex> guard(sim.lock);
    return *m_Loading;
}
