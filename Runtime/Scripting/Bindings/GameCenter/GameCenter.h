#pragma once
// The native half of the scripts' Game Center platform
// ("OrreryEngine.SocialPlatforms.GameCenter.GameCenterPlatform") over GameKit,
// which is looked up at run time: without it everything answers as a device
// without Game Center ("GameCenter is not supported").
//
//   GameCenter::GcLocalUser::GetInstance()->Authenticate();   // "AuthenticateCallbackWrapper" follows
//   GameCenter::GcAchievement::ReportProgress("first_fish", 100.0, callback);
//   GameCenter::ExecuteGameCenterCallbacks();                 // PostLateUpdate: one queued result
//
// Results reach the managed platform's static methods by name, either at once
// on the thread that produced them (attached to the runtime for the call) or
// through a queue of which the player loop delivers one entry a frame, on the
// main thread. The queue's mutex is recursive and held during delivery, so a
// result queued from inside a delivery waits for a later frame.
#include "Runtime/Scripting/ScriptingTypes.h"

#include <cstdint>
#include <string>
#include <vector>

class ScriptingArguments;

namespace GameCenter
{
// GameKit's classes, looked up once per process; null without GameKit.
void InitGCClasses();
const void* QueryGKScoreClass();
const void* QueryGKAchievementClass();
const void* QueryGKAchievementDescriptionClass();
const void* QueryGKLeaderboardClass();
const void* QueryGKPlayerClass();
const void* QueryGKGameCenterViewControllerClass();
const void* QueryGKLocalPlayerClass();

// One value of a result: an int, a text (null allowed) or a managed object.
struct GcValue
{
    enum Kind
    {
        kInt,
        kText,
        kNullText,
        kObject
    };
    static GcValue Int(int32_t value);
    static GcValue Text(const char* utf8);
    static GcValue Object(ScriptingObjectPtr object);

    Kind kind = kInt;
    int32_t number = 0;
    std::string text;
    ScriptingObjectPtr object = nullptr; // immediate results only
};

// Calls the static method now, on this thread.
void TriggerCallback(const char* method, const std::vector<GcValue>& values);
// Queues the result for the main thread. `callback` (null for none) becomes the
// first argument and is kept alive by a strong handle until the delivery;
// values are ints and texts, kept as native text until they are delivered.
void TriggerCallbackOnMainThread(const char* method, ScriptingObjectPtr callback, const std::vector<GcValue>& values);
// Queues a native step for the main thread, in order with the results (the
// player-focus changes of the login view, which must run there).
void RunOnMainThread(void (*action)(bool), bool value);
// The per-frame step: delivers the oldest queued entry, if any.
void ExecuteGameCenterCallbacks();
size_t GetQueuedCallbackCount();

// How a result reaches managed code; the default invokes the platform class's
// static method through the runtime. Tests install a recorder. Null restores it.
typedef void (*CallbackInvoker)(const char* method, ScriptingArguments& arguments);
void SetCallbackInvoker(CallbackInvoker invoker);
void InvokeGameCenterCallback(const char* method, ScriptingArguments& arguments);
// The runtime domain that immediate results attach to.
void RecordScriptingDomain();
// Tests: looks GameKit up again and forgets the local user, the queue, the
// achievement cache and the banner flag, as in a new process.
void ResetForTesting();

class GcLocalUser
{
public:
    // Created on first use, never destroyed; records the runtime domain.
    static GcLocalUser* GetInstance();

    void Authenticate();
    bool GetAuthenticated() const;
    std::string GetUserName() const;
    std::string GetUserID() const;
    bool GetIsUnderage() const;
    bool IsSupported() const { return m_Supported; }

private:
    GcLocalUser() = default;
    friend void ResetForTesting();
    bool m_Supported = false;
};

namespace GcAchievement
{
void LoadAchievements(ScriptingObjectPtr callback);
// "ProgressCallbackWrapper" (callback, 1 or 0) follows, queued.
void ReportProgress(const std::string& identifier, double percent, ScriptingObjectPtr callback);
// "TriggerResetAchievementCallback" (1 or 0) follows, queued.
void ResetAllAchievements();
void ShowDefaultAchievementBanner(bool value);
bool GetShowDefaultAchievementBanner();
} // namespace GcAchievement

namespace GcScore
{
// "ScoreCallbackWrapper" (callback, 1 or 0) follows, queued.
void ReportScore(int64_t value, const std::string& leaderboard, ScriptingObjectPtr callback);
// The board's top score: "ScoreLoaderCallbackWrapper" (callback, scores) at once.
void LoadScores(const std::string& leaderboard, ScriptingObjectPtr callback);
} // namespace GcScore
} // namespace GameCenter

// The module's registration: its initialise step stores the delivery step in
// the player loop's PostLateUpdate slot. The platform layer calls it before the
// engine starts.
void RegisterModule_GameCenter();
void InitializeModule_GameCenter();
void CleanupModule_GameCenter();
void RegisterModuleICalls_GameCenter();
