// Drives the player's engine through the shell's entry points on a data folder
// made by the data builder, in a process of its own, and uses the platform
// services end to end: a resource loaded by path with its dependencies, unused
// assets unloaded through the preload manager's operation, a web request through
// the URL layer (redirect, authentication challenge, upload) to the server whose
// base URL is given, the crash reports, and Game Center's sign-in and an
// achievement report called as a script calls them. Prints every failed check to
// standard error; exit status 0 when all held.
//
//   OrreryServicesDriver -applicationDir <folder with Data> -serverURL http://127.0.0.1:<port>
#include "Classes/OrreryWWWConnection.h"
#include "Platform/GameKit/GameKit.h"
#include "Platform/UIKit/UIControlInput.h"
#include "Runtime/Utilities/SanitizerDefaults.h"
#include "PlatformDependent/iPhonePlayer/CrashReporter.h"
#include "PlatformDependent/iPhonePlayer/OrreryEntryPoints.h"
#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"
#include "Runtime/Misc/AssetReferences.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Scripting/Bindings/GameCenter/GameCenter.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Runtime/Scripting/Bridge/ScriptingInvocation.h"
#include "Runtime/Serialize/PreloadData.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/Transform.h"
#include "corvid/InternalCall.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace services_driver
{
// Starts the player in this process through the shell's entry points, runs four groups of checks
// against the live engine and turns the failure count into the exit status. Run passes one
// ChildChecks by reference to the groups, so a failed check is printed and counted while the later
// groups still run. The start-up calls go from runtime to graphics to loaded application, with one
// frame before the first check. Nothing else drives the loop here, so the groups that wait for the
// engine call Frame themselves. The web group sleeps on a condition variable that the connection's
// callbacks signal.
struct ChildChecks
{
    int failures = 0;
    // Returns nothing and does not stop the caller, so code that relies on the condition has to
    // test it again and return, as CheckResources does for a null manager.
    void Expect(bool condition, const char* what)
    {
        if (!condition)
        {
            std::fprintf(stderr, "check failed: %s\n", what);
            ++failures;
        }
    }
};

void Frame()
{
    OrreryInputProcess();
    OrreryPlayerLoop();
}

// Loads first and unloads last. Objects expected to disappear are remembered by instance id,
// because a pointer to them could not be used after the unload.
void CheckResources(ChildChecks& checks)
{
    ResourceManager* resources = GetResourceManager();
    checks.Expect(resources != nullptr, "the resource manager is loaded from the global managers");
    if (resources == nullptr)
        return;
    // The backslash and the capitals are deliberate: the same entry is looked up as "Prefabs/Rod"
    // below, so loading must accept either separator and letter case.
    Object* transform = LoadResourceByPath("prefabs\\ROD", TypeOf<Transform>());
    checks.Expect(transform != nullptr && transform->Is<Transform>(), "Prefabs/Rod loads as its transform");
    const ResourceManager::range rod = resources->GetPathRange("Prefabs/Rod");
    int rodData = 0;
    // The range is tested for emptiness before its first iterator is read, and the list for more
    // than one entry before index 1 is read. Without a match rodData stays 0.
    for (const ResourceManager::Dependency& dependency : resources->GetDependentAssets())
        if (rod.first != rod.second && dependency.m_Object == rod.first->second && dependency.m_Dependencies.size() > 1)
            rodData = dependency.m_Dependencies[1].GetInstanceID();
    Object* data = Object::IDToPointer(rodData);
    checks.Expect(data != nullptr && data->Is<PreloadData>() && std::strcmp(data->GetName(), "RodData") == 0,
                  "the prefab's dependency RodData was preloaded");
    // The lake's texture, built from its source in Content/Textures.
    Object* lake = LoadResourceByPath("Textures/Lake", TypeOf<Object>());
    checks.Expect(lake != nullptr && std::strcmp(lake->GetType()->GetName(), "Texture2D") == 0,
                  "the lake texture loads as a Texture2D");

    // Both lures loaded; one held by an asset reference.
    const ResourceManager::range lures = resources->GetPathRange("Lures");
    std::vector<int> ids;
    for (auto it = lures.first; it != lures.second; ++it)
        if (static_cast<Object*>(it->second) != nullptr)
            ids.push_back(it->second.GetInstanceID());
    checks.Expect(ids.size() == 2, "the two lures load");
    if (ids.size() != 2)
        return;
    AssetReference held;
    // This reference is the one difference in how the two lures are treated here, so it decides
    // which of them survives the unload.
    GetAssetReferenceStorage().TakeReference(held, ids[0]);
    UnloadUnusedAssetsOperation* unload = CreateUnloadUnusedAssetsOperation(true);
    // Runs frames until the operation reports that it is done. The bound of 2000 turns an
    // operation that does not finish into a failed check instead of a hang.
    for (int frame = 0; frame < 2000 && !unload->IsDone(); ++frame)
    {
        Frame();
        Thread::Sleep(0.001);
    }
    checks.Expect(unload->IsDone(), "the unload operation completes within the frames");
    unload->Release();
    checks.Expect(Object::IDToPointer(ids[0]) != nullptr, "the referenced lure stays");
    checks.Expect(Object::IDToPointer(ids[1]) == nullptr, "the unreferenced lure is unloaded");
    checks.Expect(Object::IDToPointer(rodData) == nullptr, "the prefab's data, no longer used, is unloaded");
    // Replaces the lure's id with 0, so the storage is not left with the lure when held goes out
    // of scope.
    GetAssetReferenceStorage().TakeReference(held, 0);
}

// The engine's side of one request.
struct Request
{
    // Guards the two flags that end the wait in Send. The other fields are written without it, and
    // the waiting thread reads status only once a flag set under the lock is visible.
    std::mutex lock;
    std::condition_variable changed;
    int status = 0;
    std::string location;
    std::string data;
    int error = 0;
    bool responded = false, finished = false;
};

Request& R(void* u)
{
    return *static_cast<Request*>(u);
}

// Entries are matched by position. The lambdas capture nothing so that they convert to plain
// function pointers; the request reaches them as u, the pointer Send gave when it started the
// connection.
const OrreryWWWCallbacks kCallbacks = {
    [](void* u, int status) { R(u).status = status; },
    [](void* u, const char* name, const char* value)
    {
        if (std::strcmp(name, "Location") == 0)
            R(u).location = value;
    },
    [](void* u, int64_t)
    {
        // Setting the flag under the lock keeps the signal from falling between the waiter's test
        // of its condition and its sleep, where it would be lost.
        std::lock_guard<std::mutex> lock(R(u).lock);
        R(u).responded = true;
        R(u).changed.notify_all();
    },
    [](void* u, const void* bytes, size_t length, int64_t)
    { R(u).data.append(static_cast<const char*>(bytes), length); },
    [](void* u, int code) { R(u).error = code; },
    [](void* u)
    {
        std::lock_guard<std::mutex> lock(R(u).lock);
        R(u).finished = true;
        R(u).changed.notify_all();
    },
    nullptr,
    nullptr,
    nullptr,
};

// Sends one request; a redirect response ends it.
void Send(Request& request, const std::string& url, const char* body)
{
    void* connection = OrreryStartWWWConnectionCustom(&request, "POST", nullptr, url.c_str());
    OrrerySendWWWConnection(connection, body, uint32_t(std::strlen(body)), false, 10);
    std::unique_lock<std::mutex> lock(request.lock);
    // A 3xx response ends the wait at once (302 / 100 is 3), while 200 / 100 is 2 and waits for
    // finished, so the body is complete. After 20 seconds Send goes on regardless, and the
    // caller's checks on the fields decide.
    request.changed.wait_for(lock, std::chrono::seconds(20),
                             [&request]
                             { return request.finished || (request.responded && request.status / 100 == 3); });
    // Unlocked before the connection is destroyed, so a callback that wants the lock is not
    // blocked by this thread.
    lock.unlock();
    OrreryDestroyWWWConnection(connection);
}

void CheckWebRequest(ChildChecks& checks, const std::string& server)
{
    OrreryInstallWWWCallbacks(&kCallbacks);
    // The server redirects /cast to a place behind a password; the engine's own
    // redirect rule follows it, with the credentials it was given.
    Request first;
    Send(first, server + "/cast", "trout");
    checks.Expect(first.status == 302 && !first.location.empty(), "the redirect comes back with its location");
    std::string target = first.location;
    const size_t scheme = target.find("://");
    if (scheme != std::string::npos)
        target.insert(scheme + 3, "angler:reel@");
    Request second;
    Send(second, target, "trout");
    checks.Expect(second.status == 200, "the redirected request succeeds after the challenge");
    // The server answers with "landed " and the body it received, so this text shows that the body
    // was sent again after the challenge.
    checks.Expect(second.data == "landed trout", "the uploaded body reached the server");
    checks.Expect(second.error == 0, "no network error");
    OrreryInstallWWWCallbacks(nullptr);
}

// Needs the report that the parent test placed in the caches folder, and removes it, so another
// run on the same folder needs a new one.
void CheckCrashReports(ChildChecks& checks)
{
    const std::vector<std::string> names = GetCrashReports();
    checks.Expect(std::find(names.begin(), names.end(), "rod.plcrash") != names.end(), "the report is listed");
    std::string text;
    double time = 0;
    // The report file gives a time ending in .5 and the expected value has no fraction, so the
    // time is read in whole seconds.
    checks.Expect(GetCrashReportData("rod.plcrash", text, &time) && time == 1500000000.0 &&
                      text.find("Thread 0 Crashed") != std::string::npos,
                  "the report reads as text with its time");
    checks.Expect(RemoveCrashReport("rod.plcrash"), "the report is removed");
    const std::vector<std::string> after = GetCrashReports();
    checks.Expect(std::find(after.begin(), after.end(), "rod.plcrash") == after.end(), "the report is gone");
}

// What reached the managed platform's methods, in order: the method and its
// int arguments (the callback object as "cb").
std::vector<std::string> g_GameCenterResults;

// Takes the place of the call into managed code and flattens it to text, such as
// "ProgressCallbackWrapper cb 1". Arguments of other kinds than int and object leave no trace in
// it.
void RecordGameCenterResult(const char* method, ScriptingArguments& arguments)
{
    std::string text = method;
    for (int i = 0; i < arguments.GetCount(); ++i)
    {
        if (arguments.GetKind(i) == ScriptingArguments::kInt)
            text += " " + std::to_string(*static_cast<int32_t*>(arguments.InArgs()[i]));
        else if (arguments.GetKind(i) == ScriptingArguments::kObject)
            text += " cb";
    }
    g_GameCenterResults.push_back(text);
}

void CheckGameCenter(ChildChecks& checks)
{
    // Installed before authentication starts, so that the first result is already recorded.
    GameCenter::SetCallbackInvoker(&RecordGameCenterResult);
    gksim::Reset();
    corvid::InternalCall<void (*)()> authenticate(
        "OrreryEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_Authenticate()");
    corvid::InternalCall<void (*)(ScriptingObjectPtr, double, ScriptingObjectPtr)> reportProgress(
        "OrreryEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ReportProgress(System.String,System."
        "Double,System.Object)");
    authenticate.Get()();
    // The player signs in through the control input's line.
    UIControlCommand command;
    std::string error;
    checks.Expect(UIControlInput::parseLine("gamecenter sign-in Angler G:7", &command, &error) ==
                      UIControlInput::kParsedCommand,
                  "the control input reads the sign-in line");
    if (command.family != nullptr)
        command.family->apply(command.arguments);
    // Lets the sign-in take effect before the achievement is reported.
    gksim::Drain();
    ScriptingObjectPtr callback = reinterpret_cast<ScriptingObjectPtr>(scripting_string_new("callback"));
    reportProgress.Get()(reinterpret_cast<ScriptingObjectPtr>(scripting_string_new("first_fish")), 100.0, callback);
    // Two results are expected at one a frame; four rounds leave room for both and would also show
    // a surplus one.
    for (int frame = 0; frame < 4; ++frame)
    {
        gksim::Drain();
        Frame();
    }
    // Comparing whole vectors checks the order and the count as well as the texts.
    const std::vector<std::string> expected = {"AuthenticateCallbackWrapper 1", "ProgressCallbackWrapper cb 1"};
    checks.Expect(g_GameCenterResults == expected, "sign-in, then the achievement report, one a frame");
    for (const std::string& result : g_GameCenterResults)
        std::fprintf(stderr, "game center: %s\n", result.c_str());
    GameCenter::SetCallbackInvoker(nullptr);

    // The scripts' platform reads the signed-in player through its internal calls.
    ScriptingObjectPtr localUser = ScriptingInvocation("OrreryEngine.dll", "OrreryEngine.SocialPlatforms.GameCenter",
                                                       "GameCenterPlatform", "get_localUser")
                                       .Invoke();
    checks.Expect(localUser != nullptr, "the scripts' platform has a local user");
    if (localUser == nullptr)
        return;
    ScriptingObjectPtr name = ScriptingInvocation(localUser, "get_userName").Invoke();
    checks.Expect(name != nullptr && scripting_cpp_string_for(reinterpret_cast<ScriptingStringPtr>(name)) == "Angler",
                  "the local user is the signed-in player");
    ScriptingObjectPtr image = ScriptingInvocation(localUser, "get_image").Invoke();
    checks.Expect(image != nullptr &&
                      std::string(scripting_class_get_name(scripting_object_get_class(image))) == "Texture2D",
                  "the local user's photo is a texture");
}

int Run(const std::string& app, const std::string& server)
{
    ChildChecks checks;
    // argv needs writable characters, so the path is copied into a string that lives until Run
    // returns.
    std::string appArgument = app;
    char* argv[] = {const_cast<char*>("OrreryPlayer"), const_cast<char*>("-applicationDir"), appArgument.data(),
                    nullptr};
    OrreryInitStartupTime();
    OrreryInitRuntime(3, argv);
    OrreryInitApplicationNoGraphics(app.c_str());
    OrreryInitApplicationGraphics();
    OrreryLoadApplication();
    Frame();
    CheckResources(checks);
    CheckWebRequest(checks, server);
    CheckCrashReports(checks);
    CheckGameCenter(checks);
    OrreryCleanup();
    std::fflush(stdout);
    std::fflush(stderr);
    return checks.failures == 0 ? 0 : 1;
}
} // namespace services_driver

int main(int argc, char** argv)
{
    // The arguments are accepted in this order only. Exit status 2 tells wrong usage apart from 1,
    // a failed check.
    if (argc != 5 || std::strcmp(argv[1], "-applicationDir") != 0 || std::strcmp(argv[3], "-serverURL") != 0)
    {
        std::fprintf(stderr, "usage: %s -applicationDir <folder> -serverURL <url>\n", argv[0]);
        return 2;
    }
    return services_driver::Run(argv[2], argv[4]);
}
