#include "Runtime/Scripting/Bindings/GameCenter/GameCenter.h"

#include "Platform/Foundation/NSLog.h"
#include "Platform/GameKit/GameKit.h"
#include "Runtime/Interfaces/PlayerLoopCallbacks.h"
#include "Runtime/Misc/PlayerPause.h"
#include "Runtime/Modules/ModuleManager.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Runtime/Scripting/Bridge/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Threads/Mutex.h"

#include <atomic>
#include <deque>
#include <map>
#include <memory>

namespace GameCenter
{
namespace game_center_detail
{
const char kGameKitPath[] = "/System/Library/Frameworks/GameKit.framework";
const char kPlatformNamespace[] = "OrreryEngine.SocialPlatforms.GameCenter";
const char kPlatformClass[] = "GameCenterPlatform";

const void* gGKScoreClass = nullptr;
const void* gGKAchievementClass = nullptr;
const void* gGKAchievementDescriptionClass = nullptr;
const void* gGKLeaderboardClass = nullptr;
const void* gGKPlayerClass = nullptr;
const void* gGKGameCenterViewControllerClass = nullptr;
const void* gGKLocalPlayerClass = nullptr;
std::atomic<bool> gGCClassesInited{false};
Mutex gGCClassesMutex;

// One queued entry: a managed method with its values, or a native step.
struct GcCallback
{
    const char* name = nullptr;
    ScriptingGCHandle handle;
    std::vector<GcValue> values;
    void (*action)(bool) = nullptr;
    bool actionValue = false;
};

Mutex s_callbackQueueMutex;
std::deque<GcCallback> s_callbackQueue;
ScriptingDomainPtr s_ScriptingDomain = nullptr;
CallbackInvoker s_Invoker = nullptr;

GcLocalUser* s_LocalUser = nullptr;
bool hasEnteredDialog = false;

// Achievements the local player has, by identifier; null until first loaded.
std::unique_ptr<std::map<std::string, std::shared_ptr<GKAchievement>>> achievementCache;
Mutex achievementCacheMutex;
bool s_ShowBanner = false;

void AddValues(ScriptingArguments& arguments, const std::vector<GcValue>& values)
{
    for (const GcValue& value : values)
    {
        switch (value.kind)
        {
        case GcValue::kInt:
            arguments.AddInt(value.number);
            break;
        case GcValue::kText:
            arguments.AddString(value.text.c_str());
            break;
        case GcValue::kNullText:
            arguments.AddScriptingString(nullptr);
            break;
        case GcValue::kObject:
            arguments.AddObject(value.object);
            break;
        }
    }
}

void QueueResult(const char* method, ScriptingObjectPtr callback, std::vector<GcValue> values)
{
    GcCallback entry;
    entry.name = method;
    if (callback != nullptr)
        entry.handle.AcquireStrong(callback);
    entry.values = std::move(values);
    Mutex::AutoLock lock(s_callbackQueueMutex);
    s_callbackQueue.push_back(std::move(entry));
}

// A strong handle on a request's callback object, kept until its result is queued.
std::shared_ptr<ScriptingGCHandle> HoldCallback(ScriptingObjectPtr callback)
{
    auto handle = std::shared_ptr<ScriptingGCHandle>(new ScriptingGCHandle(),
                                                     [](ScriptingGCHandle* held)
                                                     {
                                                         held->ReleaseAndClear();
                                                         delete held;
                                                     });
    if (callback != nullptr)
        handle->AcquireStrong(callback);
    return handle;
}

void LogError(const char* format, const NSError* error)
{
    NSLog(format, error != nullptr ? error->localizedDescription.c_str() : "");
}

void HandleAuthentication(UIViewController* viewController, const NSError* error)
{
    if (viewController != nullptr)
    {
        // The login view is GameKit's own here; the player loses the focus while it shows.
        hasEnteredDialog = true;
        RunOnMainThread(&SetPlayerFocus, false);
        return;
    }
    if (hasEnteredDialog)
    {
        RunOnMainThread(&SetPlayerFocus, true);
        hasEnteredDialog = false;
    }
    GKLocalPlayer* player = GKLocalPlayer::localPlayer();
    if (player->isAuthenticated())
    {
        QueueResult("AuthenticateCallbackWrapper", nullptr, {GcValue::Int(1), GcValue::Text(nullptr)});
        return;
    }
    QueueResult("AuthenticateCallbackWrapper", nullptr,
                {GcValue::Int(0), GcValue::Text(error != nullptr ? error->localizedDescription.c_str() : nullptr)});
}

// The result handler of a progress report: queues the answer for the script.
void ReportWithCache(const std::string& identifier, double percent, std::shared_ptr<ScriptingGCHandle> callback)
{
    std::shared_ptr<GKAchievement> achievement;
    {
        Mutex::AutoLock lock(achievementCacheMutex);
        auto found = achievementCache->find(identifier);
        if (found != achievementCache->end())
        {
            std::shared_ptr<GKAchievement> cached = found->second;
            // Progress never goes back, and a finished achievement is not reported again.
            if (cached->percentComplete < 100.0 && percent > cached->percentComplete)
            {
                cached->showsCompletionBanner = s_ShowBanner;
                cached->percentComplete = percent;
                achievement = cached;
            }
        }
        else
        {
            achievement = GKAchievement::initWithIdentifier(identifier);
            achievement->percentComplete = percent;
            achievement->showsCompletionBanner = s_ShowBanner;
            (*achievementCache)[identifier] = achievement;
        }
    }
    if (achievement == nullptr)
    {
        QueueResult("ProgressCallbackWrapper", callback->Resolve(), {GcValue::Int(0)});
        return;
    }
    GKAchievement::reportAchievements(
        {achievement}, [callback](const NSError* error)
        { QueueResult("ProgressCallbackWrapper", callback->Resolve(), {GcValue::Int(error == nullptr ? 1 : 0)}); });
}
} // namespace game_center_detail

using namespace game_center_detail;

// Lookup ----------------------------------------------------------------------

void InitGCClasses()
{
    // acquire: the slots written before the flag are visible after it.
    if (gGCClassesInited.load(std::memory_order_acquire))
        return;
    Mutex::AutoLock lock(gGCClassesMutex);
    if (gGCClassesInited.load(std::memory_order_relaxed)) // relaxed: under the lock
        return;
    if (GKFrameworkLoad(kGameKitPath))
    {
        gGKScoreClass = GKClassFromString("GKScore");
        gGKAchievementClass = GKClassFromString("GKAchievement");
        gGKAchievementDescriptionClass = GKClassFromString("GKAchievementDescription");
        gGKLeaderboardClass = GKClassFromString("GKLeaderboard");
        gGKPlayerClass = GKClassFromString("GKPlayer");
        gGKGameCenterViewControllerClass = GKClassFromString("GKGameCenterViewController");
        gGKLocalPlayerClass = GKClassFromString("GKLocalPlayer");
    }
    // release: publishes the slots; the lookup is never retried.
    gGCClassesInited.store(true, std::memory_order_release);
}

#define ORRERY_GC_QUERY(Name)                                                                                          \
    const void* Query##Name##Class()                                                                                   \
    {                                                                                                                  \
        InitGCClasses();                                                                                               \
        return g##Name##Class;                                                                                         \
    }
ORRERY_GC_QUERY(GKScore)
ORRERY_GC_QUERY(GKAchievement)
ORRERY_GC_QUERY(GKAchievementDescription)
ORRERY_GC_QUERY(GKLeaderboard)
ORRERY_GC_QUERY(GKPlayer)
ORRERY_GC_QUERY(GKGameCenterViewController)
ORRERY_GC_QUERY(GKLocalPlayer)
#undef ORRERY_GC_QUERY

// Delivery --------------------------------------------------------------------

GcValue GcValue::Int(int32_t value)
{
    GcValue result;
    result.kind = kInt;
    result.number = value;
    return result;
}

GcValue GcValue::Text(const char* utf8)
{
    GcValue result;
    result.kind = utf8 != nullptr ? kText : kNullText;
    if (utf8 != nullptr)
        result.text = utf8;
    return result;
}

GcValue GcValue::Object(ScriptingObjectPtr object)
{
    GcValue result;
    result.kind = kObject;
    result.object = object;
    return result;
}

void SetCallbackInvoker(CallbackInvoker invoker)
{
    s_Invoker = invoker;
}

void RecordScriptingDomain()
{
    if (s_ScriptingDomain == nullptr)
        s_ScriptingDomain = scripting_domain_get();
}

void InvokeGameCenterCallback(const char* method, ScriptingArguments& arguments)
{
    ScopedThreadAttach attach(s_ScriptingDomain);
    if (s_Invoker != nullptr)
    {
        s_Invoker(method, arguments);
        return;
    }
    ScriptingClassPtr klass = scripting_class_from_fullname("OrreryEngine.dll", kPlatformNamespace, kPlatformClass);
    if (klass == nullptr)
        return;
    ScriptingInvocation invocation(klass, method);
    static_cast<ScriptingArguments&>(invocation) = arguments;
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

void TriggerCallback(const char* method, const std::vector<GcValue>& values)
{
    ScopedThreadAttach attach(s_ScriptingDomain);
    ScriptingArguments arguments;
    AddValues(arguments, values);
    InvokeGameCenterCallback(method, arguments);
}

void TriggerCallbackOnMainThread(const char* method, ScriptingObjectPtr callback, const std::vector<GcValue>& values)
{
    QueueResult(method, callback, values);
}

void RunOnMainThread(void (*action)(bool), bool value)
{
    GcCallback entry;
    entry.action = action;
    entry.actionValue = value;
    Mutex::AutoLock lock(s_callbackQueueMutex);
    s_callbackQueue.push_back(std::move(entry));
}

size_t GetQueuedCallbackCount()
{
    Mutex::AutoLock lock(s_callbackQueueMutex);
    return s_callbackQueue.size();
}

void ExecuteGameCenterCallbacks()
{
    // Held during the delivery (the mutex is recursive): a result queued by the
    // managed method waits for a later frame.
    Mutex::AutoLock lock(s_callbackQueueMutex);
    if (s_callbackQueue.empty())
        return;
    GcCallback entry = std::move(s_callbackQueue.front());
    s_callbackQueue.pop_front();
    if (entry.action != nullptr)
    {
        entry.action(entry.actionValue);
        return;
    }
    ScriptingArguments arguments;
    if (entry.handle.HasTarget())
        arguments.AddObject(entry.handle.Resolve());
    // Managed strings are made now, on the main thread, not while queued: the
    // queue is native memory the collector does not scan.
    AddValues(arguments, entry.values);
    InvokeGameCenterCallback(entry.name, arguments);
    entry.handle.ReleaseAndClear();
}

void ResetForTesting()
{
    {
        Mutex::AutoLock lock(s_callbackQueueMutex);
        for (GcCallback& entry : s_callbackQueue)
            entry.handle.ReleaseAndClear();
        s_callbackQueue.clear();
    }
    {
        Mutex::AutoLock lock(achievementCacheMutex);
        achievementCache.reset();
    }
    gGCClassesInited.store(false, std::memory_order_release); // release: the next query looks again
    delete s_LocalUser;
    s_LocalUser = nullptr;
    s_ShowBanner = false;
    hasEnteredDialog = false;
}

// Local user ------------------------------------------------------------------

GcLocalUser* GcLocalUser::GetInstance()
{
    if (s_LocalUser != nullptr)
        return s_LocalUser;
    GcLocalUser* user = new GcLocalUser();
    RecordScriptingDomain();
    s_LocalUser = user;
    user->m_Supported = QueryGKLocalPlayerClass() != nullptr;
    return user;
}

void GcLocalUser::Authenticate()
{
    if (!m_Supported)
    {
        TriggerCallback("AuthenticateCallbackWrapper", {GcValue::Int(0), GcValue::Text("GameCenter is not supported")});
        return;
    }
    if (GetAuthenticated())
    {
        TriggerCallback("AuthenticateCallbackWrapper", {GcValue::Int(1), GcValue::Text(nullptr)});
        return;
    }
    // GameKit may call the handler several times (login view, then the result).
    GKLocalPlayer::localPlayer()->setAuthenticateHandler(&HandleAuthentication);
}

bool GcLocalUser::GetAuthenticated() const
{
    return m_Supported && GKLocalPlayer::localPlayer()->isAuthenticated();
}

std::string GcLocalUser::GetUserName() const
{
    return m_Supported ? GKLocalPlayer::localPlayer()->alias : std::string();
}

std::string GcLocalUser::GetUserID() const
{
    return m_Supported ? GKLocalPlayer::localPlayer()->playerID : std::string();
}

bool GcLocalUser::GetIsUnderage() const
{
    return m_Supported && GKLocalPlayer::localPlayer()->isUnderage();
}

// Achievements ----------------------------------------------------------------

namespace GcAchievement
{
void LoadAchievements(ScriptingObjectPtr callback)
{
    if (QueryGKAchievementClass() == nullptr)
        return;
    std::shared_ptr<ScriptingGCHandle> held = HoldCallback(callback);
    GKAchievement::loadAchievementsWithCompletionHandler(
        [held](const std::vector<std::shared_ptr<GKAchievement>>& achievements, const NSError* error)
        {
            if (error != nullptr)
                LogError("Failed to load achievements %s\n", error);
            else
            {
                auto cache = std::make_unique<std::map<std::string, std::shared_ptr<GKAchievement>>>();
                for (size_t i = 0; i < achievements.size(); ++i)
                {
                    NSLog("Nr %d: %s - %d - %lld\n", int(i), achievements[i]->identifier.c_str(),
                          int(achievements[i]->isCompleted()), (long long)achievements[i]->lastReportedDate);
                    (*cache)[achievements[i]->identifier] = achievements[i];
                }
                Mutex::AutoLock lock(achievementCacheMutex);
                achievementCache = std::move(cache);
            }
            // The records' managed array needs the script classes of the social
            // API; the script hears the count through the callback wrapper.
            TriggerCallback(
                "AchievementCallbackWrapper",
                {GcValue::Object(held->Resolve()), GcValue::Int(error != nullptr ? 0 : int32_t(achievements.size()))});
        });
}

void ReportProgress(const std::string& identifier, double percent, ScriptingObjectPtr callback)
{
    if (QueryGKAchievementClass() == nullptr)
        return;
    std::shared_ptr<ScriptingGCHandle> held = HoldCallback(callback);
    bool cached = false;
    {
        Mutex::AutoLock lock(achievementCacheMutex);
        cached = achievementCache != nullptr;
    }
    if (cached)
    {
        ReportWithCache(identifier, percent, held);
        return;
    }
    // The first report loads the player's achievements first.
    GKAchievement::loadAchievementsWithCompletionHandler(
        [identifier, percent, held](const std::vector<std::shared_ptr<GKAchievement>>& achievements,
                                    const NSError* error)
        {
            if (error != nullptr)
            {
                QueueResult("ProgressCallbackWrapper", held->Resolve(), {GcValue::Int(0)});
                return;
            }
            {
                Mutex::AutoLock lock(achievementCacheMutex);
                if (achievementCache == nullptr)
                {
                    achievementCache = std::make_unique<std::map<std::string, std::shared_ptr<GKAchievement>>>();
                    for (const std::shared_ptr<GKAchievement>& achievement : achievements)
                        (*achievementCache)[achievement->identifier] = achievement;
                }
            }
            ReportWithCache(identifier, percent, held);
        });
}

void ResetAllAchievements()
{
    if (QueryGKAchievementClass() == nullptr)
        return;
    // The cache is left as it is: a lower report still answers 0 until a new load.
    GKAchievement::resetAchievementsWithCompletionHandler(
        [](const NSError* error)
        { QueueResult("TriggerResetAchievementCallback", nullptr, {GcValue::Int(error == nullptr ? 1 : 0)}); });
}

void ShowDefaultAchievementBanner(bool value)
{
    s_ShowBanner = value;
}

bool GetShowDefaultAchievementBanner()
{
    return s_ShowBanner;
}

} // namespace GcAchievement

// Scores ----------------------------------------------------------------------

namespace GcScore
{
void ReportScore(int64_t value, const std::string& leaderboard, ScriptingObjectPtr callback)
{
    if (QueryGKScoreClass() == nullptr)
        return;
    std::shared_ptr<ScriptingGCHandle> held = HoldCallback(callback);
    std::shared_ptr<GKScore> score = GKScore::initWithLeaderboardIdentifier(leaderboard);
    score->value = value;
    GKScore::reportScores(
        {score}, [held](const NSError* error)
        { QueueResult("ScoreCallbackWrapper", held->Resolve(), {GcValue::Int(error == nullptr ? 1 : 0)}); });
}

void LoadScores(const std::string& leaderboard, ScriptingObjectPtr callback)
{
    if (QueryGKLeaderboardClass() == nullptr)
        return;
    std::shared_ptr<ScriptingGCHandle> held = HoldCallback(callback);
    auto board = std::make_shared<GKLeaderboard>();
    board->identifier = leaderboard;
    board->timeScope = 2;
    board->rangeLocation = 1;
    board->rangeLength = 1;
    board->loadScoresWithCompletionHandler(
        [held, board](const std::vector<std::shared_ptr<GKScore>>& scores, const NSError* error)
        {
            if (error != nullptr)
                LogError("Failed to load scores %s\n", error);
            for (size_t i = 0; error == nullptr && i < scores.size(); ++i)
                NSLog("Nr %d: %s - %s - %lld\n", int(i), scores[i]->playerID.c_str(), scores[i]->formattedValue.c_str(),
                      (long long)scores[i]->date);
            TriggerCallback(
                "ScoreLoaderCallbackWrapper",
                {GcValue::Object(held->Resolve()), GcValue::Int(error != nullptr ? 0 : int32_t(scores.size()))});
        });
}
} // namespace GcScore
} // namespace GameCenter

// Module ----------------------------------------------------------------------

namespace game_center_module_detail
{
struct PostLateUpdateExecuteGameCenterCallbacksRegistrator
{
    static void Forward() { GameCenter::ExecuteGameCenterCallbacks(); }
};
} // namespace game_center_module_detail

void RegisterModule_GameCenter()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    ModuleManager& manager = ModuleManager::Get();
    manager.GetRegisterInternalCallsCallbacks().Register(&RegisterModuleICalls_GameCenter);
    manager.GetModuleInitializeCallbacks().Register(&InitializeModule_GameCenter);
    manager.GetModuleCleanupCallbacks().Register(&CleanupModule_GameCenter);
}

void InitializeModule_GameCenter()
{
    gPlayerLoopCallbacks.PostLateUpdate.ExecuteGameCenterCallbacks =
        &game_center_module_detail::PostLateUpdateExecuteGameCenterCallbacksRegistrator::Forward;
    // Immediate results from GameKit's thread before any local-user call still
    // find the runtime.
    GameCenter::RecordScriptingDomain();
}

void CleanupModule_GameCenter() {}
