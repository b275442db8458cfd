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
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ScriptingArguments;
class UIImage;
class UIViewController;
struct NSError;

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

// One value of a result: an int, a text (null allowed), a managed object or
// array, or the address of a record (passed by reference; it must live until
// the call returns).
struct GcValue
{
    enum Kind
    {
        kInt,
        kText,
        kNullText,
        kObject,
        kArray,
        kRecord
    };
    static GcValue Int(int32_t value);
    static GcValue Text(const char* utf8);
    static GcValue Object(ScriptingObjectPtr object);
    static GcValue Array(ScriptingArrayPtr array);
    static GcValue Record(void* address);

    Kind kind = kInt;
    int32_t number = 0;
    std::string text;
    // Immediate results only: managed values are not kept alive by a queue entry.
    ScriptingObjectPtr object = nullptr;
    ScriptingArrayPtr array = nullptr;
    void* record = nullptr;
};

// The records handed to the managed platform, laid out as its value types
// (OrreryEngine.SocialPlatforms.GameCenter.Gc...Data).
struct GcUserProfileData
{
    ScriptingStringPtr userName = nullptr;
    ScriptingStringPtr userID = nullptr;
    int32_t isFriend = 0;
    ScriptingObjectPtr image = nullptr;
};

struct GcAchievementDescriptionData
{
    ScriptingStringPtr identifier = nullptr;
    ScriptingStringPtr title = nullptr;
    ScriptingObjectPtr image = nullptr;
    ScriptingStringPtr achievedDescription = nullptr;
    ScriptingStringPtr unachievedDescription = nullptr;
    int32_t hidden = 0;
    int32_t points = 0;
};

struct GcAchievementData
{
    ScriptingStringPtr identifier = nullptr;
    double percentCompleted = 0.0;
    int32_t completed = 0;
    int32_t hidden = 0;
    int32_t lastReportedDate = 0;
};

struct GcScoreData
{
    ScriptingStringPtr category = nullptr;
    int64_t value = 0;
    int32_t date = 0;
    ScriptingStringPtr formattedValue = nullptr;
    ScriptingStringPtr playerID = nullptr;
    int32_t rank = 0;
};

// The module's managed classes, looked up once by name; null before the
// scripts are registered.
struct GameCenterScriptingClasses
{
    ScriptingClassPtr gameCenterPlatform = nullptr;
    ScriptingClassPtr gcAchievementData = nullptr;
    ScriptingClassPtr gcAchievementDescriptionData = nullptr;
    ScriptingClassPtr gcScoreData = nullptr;
    ScriptingClassPtr gcUserProfileData = nullptr;
};
const GameCenterScriptingClasses& GetGameCenterScriptingClasses();

// Images: a new 76 x 76 ARGB32 placeholder texture, or the picture as a new
// texture (placeholder when there is an error and no picture); each returns
// the texture's managed object (null without a runtime).
ScriptingObjectPtr CreateEmptyUserImage();
ScriptingObjectPtr GCImageToTexture2D(const UIImage* image);
ScriptingObjectPtr CreateUserImage(const UIImage* photo, const NSError* error);
// The UTF-8 texts of a managed string array, in order (empty for null).
std::vector<std::string> ScriptingArrayToNSArray(ScriptingArrayPtr identifiers);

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
    // The stored photo once signed in; otherwise a new placeholder each call.
    ScriptingObjectPtr GetUserImage();
    // "ClearFriends", "SetFriends" and "SetFriendImage" at once, then the queued
    // "TriggerFriendsCallbackWrapper" (callback, 1).
    void LoadFriends(ScriptingObjectPtr callback);
    // Likewise with the users' names; "TriggerUsersCallbackWrapper" (callback) last.
    static void LoadUsers(ScriptingArrayPtr identifiers, ScriptingObjectPtr callback);
    bool IsSupported() const { return m_Supported; }
    // The record's image (the photo or placeholder stored last), held strongly.
    void SetImage(ScriptingObjectPtr image);

private:
    GcLocalUser() = default;
    friend void ResetForTesting();
    bool m_Supported = false;
    ScriptingGCHandle m_Image;
};

namespace GcAchievementDescription
{
// "ClearAchievementDescriptions", "SetAchievementDescription" and
// "SetAchievementDescriptionImage" at once; "TriggerAchievementDescriptionCallback" queued last.
void LoadAchievementDescriptions(ScriptingObjectPtr callback);
void ShowAchievementsUI();
} // namespace GcAchievementDescription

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

// The native half of one managed GcLeaderboard object (which holds a pointer
// to it): the board its score load made. Loads finish on GameKit's thread and
// write into the managed object ("SetScores", "SetLocalScore", "SetMaxRange",
// "SetTitle"), then queue "LeaderboardCallbackWrapper" (callback, 1 or 0).
class GcLeaderboard
{
public:
    GcLeaderboard();
    ~GcLeaderboard();
    GcLeaderboard(const GcLeaderboard&) = delete;
    GcLeaderboard& operator=(const GcLeaderboard&) = delete;

    // The managed object this record serves, held weakly.
    void RegisterManagedSelf(ScriptingObjectPtr self);
    bool Loading() const;
    void CreateAndLoadScores(ScriptingArrayPtr userIDs, const std::string& leaderboard, int32_t rangeStart,
                             int32_t rangeLength, int32_t playerScope, int32_t timeScope, ScriptingObjectPtr callback);

    // GameKit's screen of leaderboards: all of them, or one board in a time scope.
    static void ShowLeaderboardUI();
    static void ShowLeaderboardUI(const std::string& leaderboard, int32_t timeScope);

    struct State;

private:
    std::shared_ptr<State> m_State;
};

// Tests: the Game Center screen shown now (null when none), as the engine's
// root view controller would present it.
UIViewController* GetPresentedGameCenterView();
} // namespace GameCenter

// The module's registration (its StaticModules.def line): its initialise step
// stores the delivery step in the player loop's PostLateUpdate slot.
void RegisterModule_GameCenter();
void InitializeModule_GameCenter();
void CleanupModule_GameCenter();
void RegisterModuleICalls_GameCenter();
