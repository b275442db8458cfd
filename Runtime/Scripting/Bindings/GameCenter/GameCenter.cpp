/*
 * Connects the scripts' GameCenterPlatform class to GameKit: requests start loads or reports, and
 * the completion handlers turn the answers into managed records and method calls. Results travel
 * by two paths: TriggerCallback calls the script at once on the handler's thread, while queued
 * results wait for ExecuteGameCenterCallbacks, which the PostLateUpdate slot calls and which
 * delivers one entry per call. A request's callback object is held by a strong handle in the
 * meantime. The class lookups, the achievement cache and the queue are shared between threads,
 * behind their own mutexes. RecordScriptingDomain has to run before handlers attach their threads.
 */
#include "Runtime/Scripting/Bindings/GameCenter/GameCenter.h"

#include "Platform/Foundation/NSLog.h"
#include "Platform/GameKit/GameKit.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIView.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Interfaces/PlayerLoopCallbacks.h"
#include "Runtime/Misc/PlayerPause.h"
#include "Runtime/Modules/ModuleManager.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Runtime/Scripting/Bridge/ScriptingInvocation.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Threads/Mutex.h"

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace GameCenter
{
namespace game_center_detail
{
const char kGameKitPath[] = "/System/Library/Frameworks/GameKit.framework";
const char kPlatformNamespace[] = "OrreryEngine.SocialPlatforms.GameCenter";
const char kPlatformClass[] = "GameCenterPlatform";

// Filled by InitGCClasses and read through the Query functions below. Null means that the
// framework or the class was not found, which is how the requests learn that a feature is
// unavailable.
const void* gGKScoreClass = nullptr;
const void* gGKAchievementClass = nullptr;
const void* gGKAchievementDescriptionClass = nullptr;
const void* gGKLeaderboardClass = nullptr;
const void* gGKPlayerClass = nullptr;
const void* gGKGameCenterViewControllerClass = nullptr;
const void* gGKLocalPlayerClass = nullptr;
// Set once the slots above are final, found or not, so that later queries can skip the mutex.
std::atomic<bool> gGCClassesInited{false};
Mutex gGCClassesMutex;

// One queued entry: a managed method with its values, or a native step.
struct GcCallback
{
    // Managed method to call; stays null for a native step. It is a bare pointer, so the text must
    // outlive the queued entry, as a string literal does.
    const char* name = nullptr;
    // The request's callback object, the first argument when withCallback
    // (also when the script gave none: the method still takes the slot).
    bool withCallback = false;
    // Strong, so the callback object stays alive while the entry waits. It is released after the
    // delivery.
    ScriptingGCHandle handle;
    std::vector<GcValue> values;
    // When set, the entry is a native step: this function is called with actionValue and the
    // managed fields are ignored.
    void (*action)(bool) = nullptr;
    bool actionValue = false;
};

// Guards s_callbackQueue, which GameKit's handlers push to and ExecuteGameCenterCallbacks pops
// from, oldest first.
Mutex s_callbackQueueMutex;
std::deque<GcCallback> s_callbackQueue;
// The domain that handler threads attach to before they touch managed objects.
// RecordScriptingDomain keeps the first non-null value.
ScriptingDomainPtr s_ScriptingDomain = nullptr;
// When set, receives the calls that would otherwise go to GameCenterPlatform's methods.
CallbackInvoker s_Invoker = nullptr;

// Made by the first GcLocalUser::GetInstance and deleted in ResetForTesting.
GcLocalUser* s_LocalUser = nullptr;
// True from the moment GameKit hands over a login view until the next handler call without one, so
// the focus is given back once per login.
bool hasEnteredDialog = false;

// Achievements the local player has, by identifier; null until first loaded.
std::unique_ptr<std::map<std::string, std::shared_ptr<GKAchievement>>> achievementCache;
// Guards both the cache pointer and the map behind it; ReportWithCache also changes the cached
// achievements under it.
Mutex achievementCacheMutex;
// Copied into an achievement when it is reported, so a change affects later reports.
bool s_ShowBanner = false;

// Appends the values in order, which must match the managed method's parameters. Text becomes a
// managed string here, while objects, arrays and records are passed on as the pointers the value
// already holds.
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
        // A null string still takes its argument slot, so the parameters after it keep their
        // places.
        case GcValue::kNullText:
            arguments.AddScriptingString(nullptr);
            break;
        case GcValue::kObject:
            arguments.AddObject(value.object);
            break;
        case GcValue::kArray:
            arguments.AddArray(value.array);
            break;
        // Passed by address: whoever made the value must keep the record alive until the managed
        // call is over.
        case GcValue::kRecord:
            arguments.AddStruct(value.record);
            break;
        }
    }
}

// Builds the entry outside the lock and appends it; the method runs in a later
// ExecuteGameCenterCallbacks. A non-null callback takes the first argument slot by itself.
// withCallback reserves that slot for a null callback too, so the other arguments do not move up
// by one.
void QueueResult(const char* method, ScriptingObjectPtr callback, std::vector<GcValue> values,
                 bool withCallback = false)
{
    GcCallback entry;
    entry.name = method;
    entry.withCallback = withCallback || callback != nullptr;
    if (callback != nullptr)
        entry.handle.AcquireStrong(callback);
    entry.values = std::move(values);
    Mutex::AutoLock lock(s_callbackQueueMutex);
    s_callbackQueue.push_back(std::move(entry));
}

// A strong handle on a request's callback object, kept until its result is queued.
std::shared_ptr<ScriptingGCHandle> HoldCallback(ScriptingObjectPtr callback);

// The final result of a request with a callback object: it is the first argument.
void QueueCallbackResult(const char* method, const std::shared_ptr<ScriptingGCHandle>& callback,
                         std::vector<GcValue> values)
{
    // QueueResult takes a strong handle of its own, so the entry stays valid after the request's
    // shared handle is released.
    QueueResult(method, callback->Resolve(), std::move(values), true);
}

// The handle is shared by the copies of a completion handler. The deleter releases it when the
// last copy goes, whether or not the handler was ever called.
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

// The module's managed classes, looked up on first use.
GameCenterScriptingClasses s_ScriptingClasses;
// Turns true once GameCenterPlatform has been found; until then each request for the classes
// repeats the lookup.
bool s_ScriptingClassesFound = false;
Mutex s_ScriptingClassesMutex;

// The open Game Center screens (main thread).
class AchievementWrapper;
class LeaderboardWrapper;
// Each wrapper is the delegate of its screen and owns it, so it has to stay here until the finish
// callback resets it.
std::shared_ptr<AchievementWrapper> m_AchievementWrapper;
std::shared_ptr<LeaderboardWrapper> m_LeaderboardWrapper;
// Weak, so that it does not keep a closed screen alive.
std::weak_ptr<UIViewController> s_PresentedView;

ScriptingStringPtr NewString(const std::string& text)
{
    return scripting_string_new(text.c_str(), uint32_t(text.size()));
}

// Null for a missing (empty) text, as GameKit's nil.
ScriptingStringPtr NewStringOrNull(const std::string& text)
{
    return text.empty() ? nullptr : NewString(text);
}

int32_t Seconds(int64_t secondsSince1970)
{
    return int32_t(secondsSince1970);
}

void LogError(const char* format, const NSError* error);

// The player id of a score: its player's, when the score names one.
std::string GKScoreGetPlayerID(const GKScore& score)
{
    return score.player != nullptr ? score.player->playerID : score.playerID;
}

// The record is either a local passed to SetLocalScore or an element inside a managed array. In
// the second case the new strings are written straight into managed memory.
void GKScoreToManaged(const GKScore& score, GcScoreData& record)
{
    record.category = NewStringOrNull(score.leaderboardIdentifier);
    record.value = score.value;
    record.date = Seconds(score.date);
    record.formattedValue = NewStringOrNull(score.formattedValue);
    record.playerID = NewStringOrNull(GKScoreGetPlayerID(score));
    record.rank = score.rank;
}

// A managed array of `count` zeroed records of the class; null without the scripts.
template <class Record> ScriptingArrayPtr NewRecordArray(ScriptingClassPtr klass, size_t count)
{
    // The native struct's size is the element size, so its layout must match the managed struct. A
    // count of 0, used after an error, asks for an empty array rather than giving null.
    return klass != nullptr ? scripting_array_new(klass, int(sizeof(Record)), count) : nullptr;
}

// The pointer leads into the managed array itself, so a write through it changes what the script
// will read. The index must be below the count the array was made with.
template <class Record> Record* RecordAt(ScriptingArrayPtr array, size_t index)
{
    return static_cast<Record*>(scripting_array_element_ptr(array, index, int(sizeof(Record))));
}

// Calls an instance method of a managed leaderboard by name; an exception is
// logged and the load goes on.
void InvokeOnBoard(ScriptingObjectPtr board, const char* method, const std::function<void(ScriptingArguments&)>& add)
{
    ScriptingInvocation invocation(board, method);
    // The function runs before this returns, so the callers' lambdas may capture locals by
    // reference.
    add(invocation);
    ScriptingExceptionPtr exception = nullptr;
    invocation.InvokeChecked(&exception);
}

// Passes on what a finished load learned besides the scores: the local player's score when there
// is one, the range size and the title.
void PopulateManagedFields(const GKLeaderboard& board, ScriptingObjectPtr managedBoard)
{
    if (std::shared_ptr<GKScore> local = board.localPlayerScore())
    {
        GcScoreData record;
        GKScoreToManaged(*local, record);
        InvokeOnBoard(managedBoard, "SetLocalScore", [&record](ScriptingArguments& a) { a.AddStruct(&record); });
    }
    // The runtime takes a value-type argument by its address.
    uint32_t maxRange = board.maxRange();
    InvokeOnBoard(managedBoard, "SetMaxRange", [&maxRange](ScriptingArguments& a) { a.AddStruct(&maxRange); });
    const std::string title = board.title();
    InvokeOnBoard(managedBoard, "SetTitle", [&title](ScriptingArguments& a) { a.AddString(title.c_str()); });
}

// The format needs one %s for the error's text; a null error prints as an empty string.
void LogError(const char* format, const NSError* error)
{
    NSLog(format, error != nullptr ? error->localizedDescription.c_str() : "");
}

// GameKit's authentication handler. A view controller means that the login is still open, so no
// result is sent yet. A call without one ends the login: it restores the focus if a login view had
// been shown, then reports success after the photo request has answered, or failure with the
// error's text.
void HandleAuthentication(UIViewController* viewController, const NSError* error)
{
    if (viewController != nullptr)
    {
        // The login view is GameKit's own here; the player loses the focus while it shows.
        hasEnteredDialog = true;
        // The focus change goes through the queue, so ExecuteGameCenterCallbacks makes it and not
        // the thread GameKit calls on.
        RunOnMainThread(&SetPlayerFocus, false);
        return;
    }
    if (hasEnteredDialog)
    {
        // Queued ahead of the result below. The queue is first in, first out, so the player has
        // the focus back before the script hears of the login.
        RunOnMainThread(&SetPlayerFocus, true);
        hasEnteredDialog = false;
    }
    GKLocalPlayer* player = GKLocalPlayer::localPlayer();
    if (player->isAuthenticated())
    {
        // The photo first: the script finds it in place when it hears the result.
        player->loadPhotoForSize(
            GKPhotoSizeSmall,
            [](std::shared_ptr<UIImage> photo, const NSError* photoError)
            {
                // The photo may arrive on a thread the runtime does not know yet, and the managed
                // texture wrapper needs an attached one.
                ScopedThreadAttach attach(s_ScriptingDomain);
                // The login counts as a success even when the photo failed; CreateUserImage then
                // supplies the placeholder.
                GcLocalUser::GetInstance()->SetImage(CreateUserImage(photo.get(), photoError));
                QueueResult("AuthenticateCallbackWrapper", nullptr, {GcValue::Int(1), GcValue::Text(nullptr)});
            });
        return;
    }
    // The message is null when GameKit gave no error, so the script sees 0 with a null text.
    QueueResult("AuthenticateCallbackWrapper", nullptr,
                {GcValue::Int(0), GcValue::Text(error != nullptr ? error->localizedDescription.c_str() : nullptr)});
}

// The result handler of a progress report: queues the answer for the script.
void ReportWithCache(const std::string& identifier, double percent, std::shared_ptr<ScriptingGCHandle> callback)
{
    // Stays null when there is nothing new to report, and the script is then answered with 0
    // without a call to GameKit. With 40 cached, a report of 60 is sent, while 40 or 30 is not.
    std::shared_ptr<GKAchievement> achievement;
    {
        Mutex::AutoLock lock(achievementCacheMutex);
        // The cache must exist by now: ReportProgress sees or makes one before it calls this.
        auto found = achievementCache->find(identifier);
        if (found != achievementCache->end())
        {
            std::shared_ptr<GKAchievement> cached = found->second;
            // Progress never goes back, and a finished achievement is not reported again.
            if (cached->percentComplete < 100.0 && percent > cached->percentComplete)
            {
                // cached and the map entry are the same object, so these writes also set the mark
                // that the next report is compared with.
                cached->showsCompletionBanner = s_ShowBanner;
                cached->percentComplete = percent;
                achievement = cached;
            }
        }
        else
        {
            // The first report for an identifier is accepted at any percentage, 0 included, and
            // enters the cache before it is sent.
            achievement = GKAchievement::initWithIdentifier(identifier);
            achievement->percentComplete = percent;
            achievement->showsCompletionBanner = s_ShowBanner;
            (*achievementCache)[identifier] = achievement;
        }
    }
    // From here on the cache lock is free, so a completion handler that runs at once does not find
    // it held.
    if (achievement == nullptr)
    {
        QueueCallbackResult("ProgressCallbackWrapper", callback, {GcValue::Int(0)});
        return;
    }
    GKAchievement::reportAchievements(
        {achievement}, [callback](const NSError* error)
        { QueueCallbackResult("ProgressCallbackWrapper", callback, {GcValue::Int(error == nullptr ? 1 : 0)}); });
}
} // namespace game_center_detail

using namespace game_center_detail;

// Lookup ----------------------------------------------------------------------

void InitGCClasses()
{
    // acquire: the slots written before the flag are visible after it.
    if (gGCClassesInited.load(std::memory_order_acquire))
        return;
    // Several threads may have passed the first test, so the flag is read again under the lock and
    // just one of them does the lookup.
    Mutex::AutoLock lock(gGCClassesMutex);
    if (gGCClassesInited.load(std::memory_order_relaxed)) // relaxed: under the lock
        return;
    // Cleared first, so a lookup repeated after ResetForTesting does not keep old results when the
    // framework fails to load.
    gGKScoreClass = gGKAchievementClass = gGKAchievementDescriptionClass = gGKLeaderboardClass = gGKPlayerClass =
        gGKGameCenterViewControllerClass = gGKLocalPlayerClass = nullptr;
    // Without the framework the slots stay null, and the flag below is set all the same, which
    // makes that answer final.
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

// Defines a query function that makes sure the lookup has run and then returns the slot.
// ORRERY_GC_QUERY(GKScore), for instance, gives QueryGKScoreClass, which returns gGKScoreClass.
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

// Copies the text, so the caller's buffer may go at once. Null becomes kNullText, which stays
// distinct from an empty string.
GcValue GcValue::Text(const char* utf8)
{
    GcValue result;
    result.kind = utf8 != nullptr ? kText : kNullText;
    if (utf8 != nullptr)
        result.text = utf8;
    return result;
}

// Stores the bare pointer without a handle. The requests below pass such values straight to
// TriggerCallback; a callback object that has to wait goes into GcCallback's handle instead.
GcValue GcValue::Object(ScriptingObjectPtr object)
{
    GcValue result;
    result.kind = kObject;
    result.object = object;
    return result;
}

GcValue GcValue::Array(ScriptingArrayPtr array)
{
    GcValue result;
    result.kind = kArray;
    result.array = array;
    return result;
}

// Stores just the address. The loads below pass a local record to TriggerCallback, which is done
// with it on return.
GcValue GcValue::Record(void* address)
{
    GcValue result;
    result.kind = kRecord;
    result.record = address;
    return result;
}

// Null brings back the direct calls to GameCenterPlatform.
void SetCallbackInvoker(CallbackInvoker invoker)
{
    s_Invoker = invoker;
}

// Called at module start and in GetInstance, ahead of the handlers that attach to this domain from
// GameKit's threads. A null answer leaves the slot open for the next call.
void RecordScriptingDomain()
{
    if (s_ScriptingDomain == nullptr)
        s_ScriptingDomain = scripting_domain_get();
}

// Both delivery paths end here. A set invoker gets the call; otherwise it goes to a static method
// of GameCenterPlatform, and it is dropped while that class has not been found.
void InvokeGameCenterCallback(const char* method, ScriptingArguments& arguments)
{
    ScopedThreadAttach attach(s_ScriptingDomain);
    if (s_Invoker != nullptr)
    {
        s_Invoker(method, arguments);
        return;
    }
    ScriptingClassPtr klass = GetGameCenterScriptingClasses().gameCenterPlatform;
    if (klass == nullptr)
        return;
    ScriptingInvocation invocation(klass, method);
    // Assigns just the ScriptingArguments base of the invocation, so the class and method given to
    // its constructor stay.
    static_cast<ScriptingArguments&>(invocation) = arguments;
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

// Calls the method now, on the calling thread, ahead of whatever is still queued. The friend and
// user loads send their items this way and queue the closing callback, so the items come first.
void TriggerCallback(const char* method, const std::vector<GcValue>& values)
{
    // Attached before AddValues, because making managed strings needs a thread the runtime knows.
    ScopedThreadAttach attach(s_ScriptingDomain);
    ScriptingArguments arguments;
    AddValues(arguments, values);
    InvokeGameCenterCallback(method, arguments);
}

// With a null callback no slot is reserved, so the method gets just the values.
void TriggerCallbackOnMainThread(const char* method, ScriptingObjectPtr callback, const std::vector<GcValue>& values)
{
    QueueResult(method, callback, values);
}

// Shares the queue with the script results, so native steps and results keep the order they were
// queued in.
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
    // One entry leaves per call, so three queued results take three calls. It is moved out and
    // popped before it runs, so a nested call to this function would not run it twice.
    GcCallback entry = std::move(s_callbackQueue.front());
    s_callbackQueue.pop_front();
    if (entry.action != nullptr)
    {
        entry.action(entry.actionValue);
        return;
    }
    ScriptingArguments arguments;
    if (entry.withCallback)
        arguments.AddObject(entry.handle.Resolve());
    // Managed strings are made now, on the main thread, not while queued: the
    // queue is native memory the collector does not scan.
    AddValues(arguments, entry.values);
    InvokeGameCenterCallback(entry.name, arguments);
    // Released after the call, so the callback object stays alive while the managed method uses
    // it.
    entry.handle.ReleaseAndClear();
}

// Puts the shared state back to its start between tests, while the recorded domain and the invoker
// are kept. Each lock covers its own block, so none of them is nested in another.
void ResetForTesting()
{
    {
        Mutex::AutoLock lock(s_callbackQueueMutex);
        // Queued entries are dropped and not called, so the strong handles they hold are released
        // by hand.
        for (GcCallback& entry : s_callbackQueue)
            entry.handle.ReleaseAndClear();
        s_callbackQueue.clear();
    }
    {
        Mutex::AutoLock lock(achievementCacheMutex);
        achievementCache.reset();
    }
    gGCClassesInited.store(false, std::memory_order_release); // release: the next query looks again
    // Releases the strong image handle before the object goes.
    if (s_LocalUser != nullptr)
        s_LocalUser->SetImage(nullptr);
    delete s_LocalUser;
    s_LocalUser = nullptr;
    s_ShowBanner = false;
    hasEnteredDialog = false;
    {
        Mutex::AutoLock lock(s_ScriptingClassesMutex);
        s_ScriptingClasses = GameCenterScriptingClasses();
        s_ScriptingClassesFound = false;
    }
    m_AchievementWrapper.reset();
    m_LeaderboardWrapper.reset();
    s_PresentedView.reset();
}

// Returns the shared set, whose members are null until GameCenterPlatform can be found. That class
// alone decides whether a lookup is kept, so callers still test the record classes for null.
const GameCenterScriptingClasses& GetGameCenterScriptingClasses()
{
    Mutex::AutoLock lock(s_ScriptingClassesMutex);
    if (!s_ScriptingClassesFound)
    {
        GameCenterScriptingClasses found;
        found.gameCenterPlatform =
            scripting_class_from_fullname("OrreryEngine.dll", kPlatformNamespace, kPlatformClass);
        found.gcAchievementData =
            scripting_class_from_fullname("OrreryEngine.dll", kPlatformNamespace, "GcAchievementData");
        found.gcAchievementDescriptionData =
            scripting_class_from_fullname("OrreryEngine.dll", kPlatformNamespace, "GcAchievementDescriptionData");
        found.gcScoreData = scripting_class_from_fullname("OrreryEngine.dll", kPlatformNamespace, "GcScoreData");
        found.gcUserProfileData =
            scripting_class_from_fullname("OrreryEngine.dll", kPlatformNamespace, "GcUserProfileData");
        // Before the scripts are registered nothing is found: looked up again later.
        if (found.gameCenterPlatform != nullptr)
        {
            s_ScriptingClasses = found;
            s_ScriptingClassesFound = true;
        }
    }
    return s_ScriptingClasses;
}

// Images ----------------------------------------------------------------------

namespace
{
// Width and height of the placeholder texture.
const int kPlaceholderSize = 76;

// The managed wrapper is what the script receives. Without one nothing would own the native
// texture, so it is destroyed and the result is null.
ScriptingObjectPtr WrapTexture(Texture2D* texture)
{
    ScriptingObjectPtr wrapper = Scripting::ScriptingWrapperFor(texture);
    if (wrapper == nullptr)
        DestroySingleObject(texture); // no runtime to hand it to
    return wrapper;
}
} // namespace

// Gives null when no texture can be made or it has no managed wrapper; callers pass that null on
// to the script.
ScriptingObjectPtr CreateEmptyUserImage()
{
    Texture2D* texture = Object::Produce<Texture2D>();
    if (texture == nullptr)
        return nullptr;
    texture->InitTexture(kPlaceholderSize, kPlaceholderSize, kTexFormatARGB32, 1);
    return WrapTexture(texture);
}

ScriptingObjectPtr GCImageToTexture2D(const UIImage* image)
{
    if (image == nullptr)
        return CreateEmptyUserImage();
    Texture2D* texture = Object::Produce<Texture2D>();
    if (texture == nullptr)
        return nullptr;
    if (texture->InitTexture(int(image->size().width), int(image->size().height), kTexFormatARGB32, 1))
    {
        // PNG is the exchange format between UIKit and the engine's image loader, so their pixel
        // layouts need not match.
        const std::vector<uint8_t> png = UIImagePNGRepresentation(image);
        LoadMemoryBufferIntoTexture(*texture, png.data(), png.size(), kLoadImageUncompressed);
    }
    return WrapTexture(texture);
}

// A photo wins over an error. With neither a photo nor an error, GCImageToTexture2D falls back to
// the placeholder itself.
ScriptingObjectPtr CreateUserImage(const UIImage* photo, const NSError* error)
{
    if (error != nullptr && photo == nullptr)
        return CreateEmptyUserImage();
    return GCImageToTexture2D(photo);
}

// Copies the managed strings into native ones, so a request can go on after the array has been
// collected. A null element becomes an empty string, which keeps the count and the positions.
std::vector<std::string> ScriptingArrayToNSArray(ScriptingArrayPtr identifiers)
{
    std::vector<std::string> texts;
    const int count = Scripting::GetScriptingArraySize(identifiers);
    for (int i = 0; i < count; ++i)
    {
        ScriptingStringPtr* element = Scripting::GetScriptingArrayStringElementImpl(identifiers, i);
        texts.push_back(element != nullptr && *element != nullptr
                            ? std::string(scripting_cpp_string_for(*element).c_str())
                            : std::string());
    }
    return texts;
}

// Local user ------------------------------------------------------------------

GcLocalUser* GcLocalUser::GetInstance()
{
    if (s_LocalUser != nullptr)
        return s_LocalUser;
    GcLocalUser* user = new GcLocalUser();
    RecordScriptingDomain();
    s_LocalUser = user;
    // Decided once for the object's life; the other methods test it before they use GKLocalPlayer.
    user->m_Supported = QueryGKLocalPlayerClass() != nullptr;
    return user;
}

// Calls the script before returning when GameKit is missing or the player is already logged in, so
// the script must be ready for its callback during this call. Otherwise HandleAuthentication sends
// the result later through the queue.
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

// The support test comes first, so GKLocalPlayer is not used when its class was not found.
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

namespace
{
// Guards the stored image: the photo arrives on GameKit's thread.
Mutex s_LocalUserImageMutex;
} // namespace

// Releases the old handle before taking the new one, so replacing an image does not leak it. Null
// just clears it. The handle is strong: the texture stays alive until it is replaced.
void GcLocalUser::SetImage(ScriptingObjectPtr image)
{
    Mutex::AutoLock lock(s_LocalUserImageMutex);
    m_Image.ReleaseAndClear();
    if (image != nullptr)
        m_Image.AcquireStrong(image);
}

// Returns the stored photo while the player is logged in. Otherwise a new placeholder is made,
// stored and returned, and it replaces an image kept from an earlier login.
ScriptingObjectPtr GcLocalUser::GetUserImage()
{
    if (GetAuthenticated())
    {
        Mutex::AutoLock lock(s_LocalUserImageMutex);
        if (m_Image.HasTarget())
            return m_Image.Resolve();
    }
    // The image lock has been given up here; SetImage takes it by itself.
    ScriptingObjectPtr placeholder = CreateEmptyUserImage();
    SetImage(placeholder);
    return placeholder;
}

// The steps of the player loads. Each batch counts its own photos, so two
// loads in flight do not finish each other's batch.
namespace PlayerWrapper
{
// Called when a whole load is done; it queues the script's callback.
typedef std::function<void()> Completion;
typedef std::function<bool(const GKPlayer&)> FriendTest;

// Loads one photo, hands it to the script as soon as it comes, then counts it. Photos may finish
// in any order, so index tells the script whose it is. The handler that brings the count to
// totalSize runs completion: with 3 players the adds return 0, 1 and 2, and the third gives 2 + 1
// == 3.
void loadUserPhotoAsyncAndTriggerCallbackWhenNeeded(const std::shared_ptr<GKPlayer>& player, bool isFriends,
                                                    int32_t index, int32_t totalSize,
                                                    const std::shared_ptr<std::atomic<int32_t>>& finished,
                                                    const Completion& completion)
{
    player->loadPhotoForSize(
        GKPhotoSizeSmall,
        [isFriends, index, totalSize, finished, completion](std::shared_ptr<UIImage> photo, const NSError* error)
        {
            ScopedThreadAttach attach(s_ScriptingDomain);
            // A failed photo yields the placeholder and is counted like the others, so an error
            // does not hold back the completion.
            ScriptingObjectPtr image = CreateUserImage(photo.get(), error);
            TriggerCallback(isFriends ? "SetFriendImage" : "SetUserImage",
                            {GcValue::Object(image), GcValue::Int(index)});
            // acq_rel: the last photo's thread sees every earlier delivery.
            if (finished->fetch_add(1, std::memory_order_acq_rel) + 1 == totalSize)
                completion();
        });
}

// Announces the number of players, sends each one's data with a placeholder image, then starts its
// photo load. isFriends picks the friend or the user set of managed methods, while isFriend fills
// the flag in each record.
void processUsers(const GKPlayerList& players, bool isFriends, const Completion& completion, const FriendTest& isFriend)
{
    ScopedThreadAttach attach(s_ScriptingDomain);
    const int32_t count = int32_t(players.size());
    TriggerCallback(isFriends ? "ClearFriends" : "ClearUsers", {GcValue::Int(count)});
    // Shared with this batch's photo handlers, which may run after this function has returned.
    auto finished = std::make_shared<std::atomic<int32_t>>(0);
    for (int32_t i = 0; i < count; ++i)
    {
        const GKPlayer& player = *players[size_t(i)];
        GcUserProfileData record;
        record.userName = NewStringOrNull(player.alias);
        record.userID = NewStringOrNull(player.playerID);
        record.isFriend = isFriend(player) ? 1 : 0;
        record.image = CreateEmptyUserImage();
        // Sent before the photo load starts, so the script already has entry i when its image
        // arrives.
        TriggerCallback(isFriends ? "SetFriends" : "SetUser", {GcValue::Record(&record), GcValue::Int(i)});
        loadUserPhotoAsyncAndTriggerCallbackWhenNeeded(players[size_t(i)], isFriends, i, count, finished, completion);
    }
    // With no players no photo handler would run, so the completion is called here.
    if (count == 0)
        completion();
}

// For lists that are the local player's friends to begin with.
bool AlwaysFriend(const GKPlayer&)
{
    return true;
}

// Sets the friend flag by comparing ids with the local player's friend list. Players A and B with
// friends B and C get the flags 0 and 1.
void processNonFriendUsersUsingNewAPI(const GKPlayerList& players, const Completion& completion,
                                      const GKPlayerList& friends)
{
    auto friendIDs = std::make_shared<std::set<std::string>>();
    // Friends without an id are left out; otherwise a player with an empty id would match them.
    for (const std::shared_ptr<GKPlayer>& player : friends)
        if (player != nullptr && !player->playerID.empty())
            friendIDs->insert(player->playerID);
    processUsers(players, false, completion,
                 [friendIDs](const GKPlayer& player) { return friendIDs->count(player.playerID) != 0; });
}

// Resolves the ids to players and passes them to processUsers. An empty list, an error or an empty
// answer goes straight to the completion, so the script still hears back, without a Clear or Set
// call.
void loadUserIds(const std::vector<std::string>& identifiers, bool isFriends, const Completion& completion)
{
    if (identifiers.empty())
    {
        completion();
        return;
    }
    GKPlayer::loadPlayersForIdentifiers(
        identifiers,
        [isFriends, completion](const GKPlayerList& players, const NSError* error)
        {
            if (players.empty() || error != nullptr)
            {
                completion();
                return;
            }
            if (isFriends)
            {
                processUsers(players, true, completion, &AlwaysFriend);
                return;
            }
            // When the local player can list its friends as objects, the flag is worked out from
            // that list, which takes one more request. Otherwise the player's own isFriend is
            // used.
            GKLocalPlayer* local = GKLocalPlayer::localPlayer();
            if (local->answersLoadFriendPlayers())
                local->loadFriendPlayersWithCompletionHandler(
                    [players, completion](const GKPlayerList& friends, const NSError*)
                    { processNonFriendUsersUsingNewAPI(players, completion, friends); });
            else
                processUsers(players, false, completion, [](const GKPlayer& player) { return player.isFriend; });
        });
}

// Prefers the call that gives player objects directly. The other call gives just identifiers, so
// loadUserIds has to resolve them in a second request.
void loadFriends(const Completion& completion)
{
    GKLocalPlayer* local = GKLocalPlayer::localPlayer();
    if (local->answersLoadFriendPlayers())
    {
        // The error is not looked at: a failed request has no players.
        local->loadFriendPlayersWithCompletionHandler([completion](const GKPlayerList& players, const NSError*)
                                                      { processUsers(players, true, completion, &AlwaysFriend); });
        return;
    }
    local->loadFriendsWithCompletionHandler([completion](const std::vector<std::string>& identifiers, const NSError*)
                                            { loadUserIds(identifiers, true, completion); });
}
} // namespace PlayerWrapper

void GcLocalUser::LoadFriends(ScriptingObjectPtr callback)
{
    if (!m_Supported)
        return;
    std::shared_ptr<ScriptingGCHandle> held = HoldCallback(callback);
    // The answer is 1 in either case: a failed request ends as an empty list.
    PlayerWrapper::loadFriends([held]
                               { QueueCallbackResult("TriggerFriendsCallbackWrapper", held, {GcValue::Int(1)}); });
}

void GcLocalUser::LoadUsers(ScriptingArrayPtr identifiers, ScriptingObjectPtr callback)
{
    if (QueryGKPlayerClass() == nullptr)
        return;
    const std::vector<std::string> ids = ScriptingArrayToNSArray(identifiers);
    std::shared_ptr<ScriptingGCHandle> held = HoldCallback(callback);
    // There is no result value, so the callback object is the method's sole argument.
    PlayerWrapper::loadUserIds(ids, false, [held] { QueueCallbackResult("TriggerUsersCallbackWrapper", held, {}); });
}

// Achievements ----------------------------------------------------------------

namespace GcAchievement
{
// Hands the achievements to the script as an array of records and replaces the cache that
// ReportProgress compares with. On an error the old cache stays.
void LoadAchievements(ScriptingObjectPtr callback)
{
    if (QueryGKAchievementClass() == nullptr)
        return;
    std::shared_ptr<ScriptingGCHandle> held = HoldCallback(callback);
    GKAchievement::loadAchievementsWithCompletionHandler(
        [held](const std::vector<std::shared_ptr<GKAchievement>>& achievements, const NSError* error)
        {
            ScopedThreadAttach attach(s_ScriptingDomain);
            // An error counts as 0 achievements, so the script gets an empty array.
            const size_t count = error != nullptr ? 0 : achievements.size();
            ScriptingArrayPtr array =
                NewRecordArray<GcAchievementData>(GetGameCenterScriptingClasses().gcAchievementData, count);
            if (error != nullptr)
                LogError("Failed to load achievements %s\n", error);
            else
            {
                // Built aside without the lock and swapped in at the end, so a report on another
                // thread sees the old cache or the new one, not a half-filled one.
                auto cache = std::make_unique<std::map<std::string, std::shared_ptr<GKAchievement>>>();
                for (size_t i = 0; i < count; ++i)
                {
                    const GKAchievement& achievement = *achievements[i];
                    NSLog("Nr %d: %s - %d - %lld\n", int(i), achievement.identifier.c_str(),
                          int(achievement.isCompleted()), (long long)achievement.lastReportedDate);
                    (*cache)[achievement.identifier] = achievements[i];
                    // The cache is filled even when there is no managed array to write to.
                    if (array == nullptr)
                        continue;
                    GcAchievementData* record = RecordAt<GcAchievementData>(array, i);
                    record->identifier = NewString(achievement.identifier);
                    record->percentCompleted = achievement.percentComplete;
                    record->completed = achievement.isCompleted() ? 1 : 0;
                    record->hidden = achievement.isHidden ? 1 : 0;
                    record->lastReportedDate = Seconds(achievement.lastReportedDate);
                }
                Mutex::AutoLock lock(achievementCacheMutex);
                achievementCache = std::move(cache);
            }
            // Called now and not queued: the array has no handle, and the collector does not scan
            // the queue.
            TriggerCallback("AchievementCallbackWrapper", {GcValue::Object(held->Resolve()), GcValue::Array(array)});
        });
}

// Hands over to ReportWithCache at once when a cache exists, otherwise after a load has made one.
// If that load fails, the script gets 0 and no cache is made, so the next report loads again.
void ReportProgress(const std::string& identifier, double percent, ScriptingObjectPtr callback)
{
    if (QueryGKAchievementClass() == nullptr)
        return;
    std::shared_ptr<ScriptingGCHandle> held = HoldCallback(callback);
    bool cached = false;
    {
        // The lock covers just this test, and ReportWithCache takes it again for its own work.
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
                QueueCallbackResult("ProgressCallbackWrapper", held, {GcValue::Int(0)});
                return;
            }
            {
                Mutex::AutoLock lock(achievementCacheMutex);
                // Another load may have made the cache while this one ran. Its entries may already
                // carry newer progress, so they are kept.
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

// What a leaderboard record's loads share with GameKit's handlers: the board
// and the managed object, which outlive the record while a load runs.
struct GcLeaderboard::State
{
    // Guards the two members below.
    mutable Mutex lock;
    // Set when a load's board is ready, cleared by the record's destructor and asked by Loading.
    std::shared_ptr<GKLeaderboard> leaderboard;
    ScriptingGCHandle managedSelf; // weak: the managed platform keeps the object

    // Runs when neither the record nor a running handler holds the state any more.
    ~State() { managedSelf.ReleaseAndClear(); }
};

// The shared score load: the records go to the managed board object (a board
// load) or to "ScoreLoaderCallbackWrapper" (the top score of a board).
void PerformLoadScores(const std::shared_ptr<GKLeaderboard>& board,
                       const std::shared_ptr<GcLeaderboard::State>& managedBoard, bool isBoard,
                       const std::shared_ptr<ScriptingGCHandle>& callback)
{
    // The handler captures the board, which keeps it alive until the answer comes, even if the
    // record that asked is gone.
    board->loadScoresWithCompletionHandler(
        [board, managedBoard, isBoard, callback](const std::vector<std::shared_ptr<GKScore>>& scores,
                                                 const NSError* error)
        {
            ScopedThreadAttach attach(s_ScriptingDomain);
            const size_t count = error != nullptr ? 0 : scores.size();
            // Made after an error too, with no records, since the top-score path hands it over in
            // both cases.
            ScriptingArrayPtr array = NewRecordArray<GcScoreData>(GetGameCenterScriptingClasses().gcScoreData, count);
            if (error != nullptr)
            {
                LogError("Failed to load scores %s\n", error);
                // A top-score load has no failure code; its callback gets the empty array below.
                if (isBoard)
                    QueueCallbackResult("LeaderboardCallbackWrapper", callback, {GcValue::Int(0)});
            }
            else
            {
                for (size_t i = 0; i < count; ++i)
                {
                    const GKScore& score = *scores[i];
                    NSLog("Nr %d: %s - %s - %lld\n", int(i), GKScoreGetPlayerID(score).c_str(),
                          score.formattedValue.c_str(), (long long)score.date);
                    if (array != nullptr)
                        GKScoreToManaged(score, *RecordAt<GcScoreData>(array, i));
                }
                if (isBoard)
                {
                    ScriptingObjectPtr self = nullptr;
                    {
                        // Resolved under the lock because RegisterManagedSelf may replace the
                        // handle meanwhile. The managed calls follow outside it.
                        Mutex::AutoLock lock(managedBoard->lock);
                        self = managedBoard->managedSelf.Resolve();
                    }
                    // The handle is weak, so the object may be gone. The load then fills nothing
                    // and still reports 1.
                    if (self != nullptr)
                    {
                        if (array != nullptr)
                            InvokeOnBoard(self, "SetScores", [array](ScriptingArguments& a) { a.AddArray(array); });
                        PopulateManagedFields(*board, self);
                    }
                    // Queued after the board has been filled, so the script finds its data in
                    // place when the callback runs.
                    QueueCallbackResult("LeaderboardCallbackWrapper", callback, {GcValue::Int(1)});
                }
            }
            if (!isBoard)
                TriggerCallback("ScoreLoaderCallbackWrapper",
                                {GcValue::Object(callback->Resolve()), GcValue::Array(array)});
        });
}

namespace GcScore
{
// Sends one score; the script gets 1 or 0 through the queue once GameKit has answered.
void ReportScore(int64_t value, const std::string& leaderboard, ScriptingObjectPtr callback)
{
    if (QueryGKScoreClass() == nullptr)
        return;
    std::shared_ptr<ScriptingGCHandle> held = HoldCallback(callback);
    std::shared_ptr<GKScore> score = GKScore::initWithLeaderboardIdentifier(leaderboard);
    score->value = value;
    GKScore::reportScores(
        {score}, [held](const NSError* error)
        { QueueCallbackResult("ScoreCallbackWrapper", held, {GcValue::Int(error == nullptr ? 1 : 0)}); });
}

void LoadScores(const std::string& leaderboard, ScriptingObjectPtr callback)
{
    if (QueryGKLeaderboardClass() == nullptr)
        return;
    std::shared_ptr<ScriptingGCHandle> held = HoldCallback(callback);
    auto board = std::make_shared<GKLeaderboard>();
    board->identifier = leaderboard;
    board->timeScope = 2;
    // GameKit counts places from 1, so a start of 1 and a length of 1 ask for the top score alone.
    board->rangeLocation = 1;
    board->rangeLength = 1;
    // The state is null here; isBoard being false keeps the handler from reading it.
    PerformLoadScores(board, nullptr, false, held);
}
} // namespace GcScore

// Leaderboard objects ---------------------------------------------------------

GcLeaderboard::GcLeaderboard() : m_State(std::make_shared<State>()) {}

// A load still in flight keeps the state and its own board through the handler's captures, so it
// can finish without this record.
GcLeaderboard::~GcLeaderboard()
{
    Mutex::AutoLock lock(m_State->lock);
    m_State->leaderboard.reset();
}

// Releases the old handle first, so registering again does not leak it. The object has to be
// registered before a load finishes, or there is nothing to fill.
void GcLeaderboard::RegisterManagedSelf(ScriptingObjectPtr self)
{
    Mutex::AutoLock lock(m_State->lock);
    m_State->managedSelf.ReleaseAndClear();
    m_State->managedSelf.Acquire(self, kGCHandleWeak);
}

// Copies the pointer under the lock and asks the board outside it. The answer is false until a
// board has been made.
bool GcLeaderboard::Loading() const
{
    std::shared_ptr<GKLeaderboard> board;
    {
        Mutex::AutoLock lock(m_State->lock);
        board = m_State->leaderboard;
    }
    return board != nullptr && board->isLoading();
}

namespace LeaderboardWrapperDetail
{
typedef std::function<void(std::shared_ptr<GKLeaderboard>)> BoardHandler;

// A board for exactly those players, or a plain one when there is no filter
// or it cannot be resolved.
void performCreateLeaderboard(ScriptingArrayPtr userIDs, const BoardHandler& handler)
{
    // Without a filter the handler runs before this function returns; with one it runs when the
    // player request has answered.
    if (userIDs == nullptr)
    {
        handler(std::make_shared<GKLeaderboard>());
        return;
    }
    GKPlayer::loadPlayersForIdentifiers(ScriptingArrayToNSArray(userIDs),
                                        [handler](const GKPlayerList& players, const NSError* error)
                                        {
                                            if (error != nullptr)
                                            {
                                                LogError("Failed to init leaderboard with player ids %s\n", error);
                                                handler(std::make_shared<GKLeaderboard>());
                                            }
                                            else
                                                handler(std::make_shared<GKLeaderboard>(players));
                                        });
}
} // namespace LeaderboardWrapperDetail

// Makes the board, sets the query on it and starts the load. The handlers capture the shared state
// and copies of the arguments instead of this, so the record may be destroyed while the request
// runs.
void GcLeaderboard::CreateAndLoadScores(ScriptingArrayPtr userIDs, const std::string& leaderboard, int32_t rangeStart,
                                        int32_t rangeLength, int32_t playerScope, int32_t timeScope,
                                        ScriptingObjectPtr callback)
{
    if (QueryGKLeaderboardClass() == nullptr)
        return;
    std::shared_ptr<ScriptingGCHandle> held = HoldCallback(callback);
    std::shared_ptr<State> state = m_State;
    LeaderboardWrapperDetail::performCreateLeaderboard(userIDs,
                                                       [state, held, leaderboard, rangeStart, rangeLength, playerScope,
                                                        timeScope](std::shared_ptr<GKLeaderboard> board)
                                                       {
                                                           board->identifier = leaderboard;
                                                           board->timeScope = timeScope;
                                                           board->playerScope = playerScope;
                                                           board->rangeLocation = rangeStart;
                                                           board->rangeLength = rangeLength;
                                                           {
                                                               // Published before the load starts, so Loading can
                                                               // ask this board as soon as the request is under
                                                               // way.
                                                               Mutex::AutoLock lock(state->lock);
                                                               state->leaderboard = board;
                                                           }
                                                           PerformLoadScores(board, state, true, held);
                                                       });
}

// Game Center screens ---------------------------------------------------------

namespace game_center_detail
{
// Shown modally on the engine's root view controller (the key window's).
void Present(const std::shared_ptr<UIViewController>& controller)
{
    UIWindow* window = UIWindow::keyWindow();
    if (UIViewController* root = window != nullptr ? window->rootViewController() : nullptr)
        root->setPresentedViewController(controller);
    s_PresentedView = controller;
    // Called directly and not through the queue, since the screens belong to the main thread.
    SetPlayerFocus(false);
}

// Undoes Present. The two references are cleared just when they still name this controller, so
// closing an older screen does not remove one shown since. The focus comes back in either case.
void Dismiss(UIViewController* controller)
{
    UIWindow* window = UIWindow::keyWindow();
    UIViewController* root = window != nullptr ? window->rootViewController() : nullptr;
    if (root != nullptr && root->presentedViewController() == controller)
        root->setPresentedViewController(nullptr);
    if (s_PresentedView.lock().get() == controller)
        s_PresentedView.reset();
    SetPlayerFocus(true);
}

// Finish delegate and owner of the achievements screen. m_AchievementWrapper keeps it alive until
// the finish callback resets that pointer, and the next show then makes a new one.
class AchievementWrapper : public UIViewController, public GKGameCenterControllerDelegate
{
public:
    AchievementWrapper()
    {
        // Without the class the view stays null, and ShowAchievementsUI shows nothing.
        if (QueryGKGameCenterViewControllerClass() != nullptr)
            m_AchievementsView = GKGameCenterViewController::init();
    }
    void gameCenterViewControllerDidFinish(GKGameCenterViewController* controller) override
    {
        // Keeps this presenter and its screen until the end of the call.
        std::shared_ptr<AchievementWrapper> self = m_AchievementWrapper;
        std::shared_ptr<GKGameCenterViewController> view = m_AchievementsView;
        m_AchievementWrapper.reset();
        Dismiss(controller);
    }
    std::shared_ptr<GKGameCenterViewController> m_AchievementsView;
};

// Plays the same part for leaderboards, but makes a new controller at each show, since the board
// and the time scope may differ from call to call.
class LeaderboardWrapper : public UIViewController, public GKGameCenterControllerDelegate
{
public:
    void showLeaderboardUI(const std::string* leaderboard, int32_t timeScope)
    {
        if (QueryGKGameCenterViewControllerClass() == nullptr)
            return;
        m_LeaderboardController = GKGameCenterViewController::init();
        // Set before the screen is shown, so that closing it reaches
        // gameCenterViewControllerDidFinish.
        m_LeaderboardController->setGameCenterDelegate(this);
        m_LeaderboardController->setViewState(GKGameCenterViewControllerStateLeaderboards);
        // With a null leaderboard neither the identifier nor timeScope is passed on to the
        // controller.
        if (leaderboard != nullptr)
        {
            GKGameCenterViewControllerSetLeaderboardIdentifier(*m_LeaderboardController, *leaderboard);
            m_LeaderboardController->setLeaderboardTimeScope(timeScope);
        }
        Present(m_LeaderboardController);
    }
    void gameCenterViewControllerDidFinish(GKGameCenterViewController* controller) override
    {
        // The two locals keep this object and its screen alive through Dismiss, since the reset
        // below may drop the last other reference.
        std::shared_ptr<LeaderboardWrapper> self = m_LeaderboardWrapper;
        std::shared_ptr<GKGameCenterViewController> view = m_LeaderboardController;
        m_LeaderboardWrapper.reset();
        Dismiss(controller);
    }
    // Uses the identifier setter when the controller has one and the category setter otherwise;
    // both take the same text.
    static void GKGameCenterViewControllerSetLeaderboardIdentifier(GKGameCenterViewController& controller,
                                                                   const std::string& identifier)
    {
        if (controller.answersLeaderboardIdentifier())
            controller.setLeaderboardIdentifier(identifier);
        else
            controller.setLeaderboardCategory(identifier);
    }
    std::shared_ptr<GKGameCenterViewController> m_LeaderboardController;
};
} // namespace game_center_detail

namespace GcAchievementDescription
{
// Announces the count, sends each description at once and asks for its image separately. The
// closing callback goes through the queue.
void LoadAchievementDescriptions(ScriptingObjectPtr callback)
{
    if (QueryGKAchievementDescriptionClass() == nullptr)
        return;
    std::shared_ptr<ScriptingGCHandle> held = HoldCallback(callback);
    ::GKAchievementDescription::loadAchievementDescriptionsWithCompletionHandler(
        [held](const std::vector<std::shared_ptr<::GKAchievementDescription>>& descriptions, const NSError* error)
        {
            ScopedThreadAttach attach(s_ScriptingDomain);
            if (error != nullptr)
            {
                LogError("Failed to load achievement descriptions %s\n", error);
                // A failure empties the script's list too. Both entries are queued, and their
                // order puts the clearing before the callback.
                QueueResult("ClearAchievementDescriptions", nullptr, {GcValue::Int(0)});
                QueueCallbackResult("TriggerAchievementDescriptionCallback", held, {});
                return;
            }
            const int32_t count = int32_t(descriptions.size());
            TriggerCallback("ClearAchievementDescriptions", {GcValue::Int(count)});
            // An empty list starts no image load, so no handler would queue the callback; it is
            // done here.
            if (count == 0)
            {
                QueueCallbackResult("TriggerAchievementDescriptionCallback", held, {});
                return;
            }
            // Each load counts its own images.
            auto finished = std::make_shared<std::atomic<int32_t>>(0);
            for (int32_t i = 0; i < count; ++i)
            {
                const ::GKAchievementDescription& description = *descriptions[size_t(i)];
                GcAchievementDescriptionData record;
                record.identifier = NewString(description.identifier);
                record.title = NewString(description.title);
                record.achievedDescription = NewString(description.achievedDescription);
                record.unachievedDescription = NewString(description.unachievedDescription);
                record.hidden = description.isHidden ? 1 : 0;
                record.points = description.maximumPoints;
                // Only the address of the local record is passed, so it is delivered now, before
                // the loop goes on. The image follows later under the same index.
                TriggerCallback("SetAchievementDescription", {GcValue::Record(&record), GcValue::Int(i)});
                description.loadImageWithCompletionHandler(
                    [held, finished, count, i](std::shared_ptr<UIImage> image, const NSError* imageError)
                    {
                        ScopedThreadAttach imageAttach(s_ScriptingDomain);
                        // acq_rel: the last image's thread sees every earlier delivery.
                        const int32_t done = finished->fetch_add(1, std::memory_order_acq_rel) + 1;
                        // A failed image sends nothing, but it has been counted above, so the
                        // callback still comes.
                        if (imageError == nullptr)
                            TriggerCallback("SetAchievementDescriptionImage",
                                            {GcValue::Object(GCImageToTexture2D(image.get())), GcValue::Int(i)});
                        if (done == count)
                            QueueCallbackResult("TriggerAchievementDescriptionCallback", held, {});
                    });
            }
        });
}

void ShowAchievementsUI()
{
    // An existing wrapper is used again; it lives until its screen's finish callback.
    if (m_AchievementWrapper == nullptr)
        m_AchievementWrapper = std::make_shared<AchievementWrapper>();
    const std::shared_ptr<GKGameCenterViewController>& view = m_AchievementWrapper->m_AchievementsView;
    if (view == nullptr)
        return;
    view->setGameCenterDelegate(m_AchievementWrapper.get());
    view->setViewState(GKGameCenterViewControllerStateAchievements);
    Present(view);
}
} // namespace GcAchievementDescription

void GcLeaderboard::ShowLeaderboardUI()
{
    if (m_LeaderboardWrapper == nullptr)
        m_LeaderboardWrapper = std::make_shared<LeaderboardWrapper>();
    // Without a leaderboard the time scope given here is not applied.
    m_LeaderboardWrapper->showLeaderboardUI(nullptr, 2);
}

void GcLeaderboard::ShowLeaderboardUI(const std::string& leaderboard, int32_t timeScope)
{
    if (m_LeaderboardWrapper == nullptr)
        m_LeaderboardWrapper = std::make_shared<LeaderboardWrapper>();
    // The pointer is used during this call alone, so the caller's string need not live longer.
    m_LeaderboardWrapper->showLeaderboardUI(&leaderboard, timeScope);
}

// Null when no screen was shown, or once the last one was dismissed or destroyed. The bare pointer
// keeps nothing alive, so it should not be stored.
UIViewController* GetPresentedGameCenterView()
{
    return s_PresentedView.lock().get();
}
} // namespace GameCenter

// Module ----------------------------------------------------------------------

namespace game_center_module_detail
{
// Gives the player loop a plain function pointer; InitializeModule_GameCenter puts it into the
// PostLateUpdate slot.
struct PostLateUpdateExecuteGameCenterCallbacksRegistrator
{
    static void Forward() { GameCenter::ExecuteGameCenterCallbacks(); }
};
} // namespace game_center_module_detail

// Registers the module's three hooks with the ModuleManager, which runs them later. The static
// flag keeps a repeated call from registering them twice.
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
ORRERY_REGISTER_STATIC_MODULE(GameCenter)

void InitializeModule_GameCenter()
{
    gPlayerLoopCallbacks.PostLateUpdate.ExecuteGameCenterCallbacks =
        &game_center_module_detail::PostLateUpdateExecuteGameCenterCallbacksRegistrator::Forward;
    // Immediate results from GameKit's thread before any local-user call still
    // find the runtime.
    GameCenter::RecordScriptingDomain();
}

void CleanupModule_GameCenter() {}
