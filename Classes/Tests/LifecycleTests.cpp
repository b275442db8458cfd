// The application's lifecycle through UIApplicationMain with the real engine
// on a data folder made by the data builder. The engine starts once per
// process, so every run is a death-test child that exits 0 when its checks
// held and prints the failed ones on its standard error.
#include <gtest/gtest.h>

#include "Runtime/Testing/ProcessTestSupport.h"

#include "Classes/Tests/ShellTestData.h"

#include "Classes/OrreryAppController.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIControlInput.h"
#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"
#include "PlatformDependent/iPhonePlayer/System/ApplicationPaths.h"
#include "PlatformDependent/iPhonePlayer/System/DataPaths.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/Interfaces/PlayerLoopCallbacks.h"
#include "Runtime/Misc/PlayerPause.h"
#include "Runtime/Misc/TimeManager.h"
#include "Tools/DataBuilder/DataBuilder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace shell_lifecycle_tests
{
// Environment variable that hands the parent's folder to the re-run child, so both work on the
// same built data.
const char* const kFolderVariable = "ORRERY_LIFECYCLE_TEST_FOLDER";

using testing_support::ChildChecks;

// What the engine sent to every object.
struct SentMessage
{
    std::string name;
    // False also stands for a message without a parameter, so the value carries meaning only where
    // a bool was sent, as with the focus and pause messages.
    bool value;
    // Sent by the frame's delivery of deferred platform events.
    bool fromFrameEvents;
};

// What the hooks installed by RunPlayer saw, read by a child's checks once the run has returned.
// Nothing resets it, so it describes one run per process.
struct Observed
{
    // Kept in sending order. The checks compare positions in this list with messagesAtActivate, so
    // entries must not be dropped or reordered.
    std::vector<SentMessage> messages;
    int lowMemory = 0;
    int lowMemoryBeforeReady = 0;
    // Stays -1 when no resign callback came, and is also -1 when there was no time manager to ask.
    int framesAtResign = -1;
    int framesAtActivate = -1;
    // Messages sent by the end of the (last) activation callback.
    size_t messagesAtActivate = 0;
    size_t rootSubviewsAtActivate = 0;
    size_t rootSubviewsAtTerminate = 0;
    size_t rootSubviewsAtResign = 0;
    bool pausedAtResign = false;
    int backgroundBehaviourAtResign = 0;
    size_t rootSubviewsAtProbe = 0;
    // True only while DeliverPlatformEventsObserved is on the stack; RecordMessage copies it into
    // each message.
    bool inFrameEvents = false;
    bool pausedAtTerminate = false;
};

// The single record of the process. Hooks that are plain functions or lambdas without captures
// have no other way to reach it.
Observed& Seen()
{
    static Observed s_Observed;
    return s_Observed;
}

// Gives -1 rather than failing when the time manager does not exist, so a check for a count above
// 0 also proves that the engine was there.
int CurrentFrameCount()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFrameCount() : -1;
}

// Takes the place of the engine's send-to-everyone service: the message is noted and not passed on
// to objects. The parameter type is tested first, so data is read only for messages that carry a
// parameter.
void RecordMessage(const MessageIdentifier& message, MessageData& data)
{
    const bool value = message.parameterType != nullptr && data.GetData<bool>();
    Seen().messages.push_back({message.messageName, value, Seen().inFrameEvents});
}

// Wraps the frame's delivery of deferred platform events, so a message can
// tell whether the frame sent it or a lifecycle call did.
void (*s_DeliverPlatformEvents)() = nullptr;
// The flag is raised before the real delivery and lowered after it, so whatever is sent
// synchronously inside counts as sent by the frame. A message sent by a lifecycle callback outside
// this call is recorded with false.
void DeliverPlatformEventsObserved()
{
    Seen().inFrameEvents = true;
    if (s_DeliverPlatformEvents != nullptr)
        s_DeliverPlatformEvents();
    Seen().inFrameEvents = false;
}

// The ready flag is read at the moment of the warning, so a warning raised during launch
// increments both counters and a later one only the first.
void RecordLowMemory()
{
    ++Seen().lowMemory;
    if (!OrreryAppController::_orreryAppReady)
        ++Seen().lowMemoryBeforeReady;
}

// Focus and pause messages in order, as "OnApplicationFocus false" and so on.
std::vector<std::string> FocusAndPauseMessages()
{
    std::vector<std::string> result;
    for (const SentMessage& m : Seen().messages)
        if (m.name == "OnApplicationFocus" || m.name == "OnApplicationPause")
            result.push_back(m.name + (m.value ? " true" : " false"));
    return result;
}

// Each comparison adds 0 or 1. For "OnApplicationQuit" the result serves as the number of engine
// clean-ups.
int CountMessages(const char* name)
{
    int count = 0;
    for (const SentMessage& m : Seen().messages)
        count += m.name == name;
    return count;
}

struct RunOptions
{
    const char* script = "terminate\n";
    // Appended after the fixed arguments. Only the pointers are kept, so the strings must outlive
    // the run; the callers use literals.
    std::vector<const char*> extraArgs;
    // Called once launching is done, before the first activation.
    std::function<void()> afterLaunch;
    // Called after each resign callback, in the same run-loop turn.
    std::function<void()> afterResign;
};

// Runs the player as main does, on the fixture's folder, with a virtual clock.
int RunPlayer(const std::string& folder, const RunOptions& options)
{
    // These two strings stay in named locals because the argument list holds pointers into them
    // until UIApplicationMain returns.
    const std::string app = folder + "/app";
    const std::string root = folder + "/root";
    std::vector<const char*> args{"player", "-applicationDir", app.c_str(), "-dataRoot", root.c_str(), "-virtualClock"};
    args.insert(args.end(), options.extraArgs.begin(), options.extraArgs.end());
    std::vector<char*> argv;
    for (const char* a : args)
        argv.push_back(const_cast<char*>(a));
    // The terminating null belongs to argv but not to argc, which is taken from args. With the two
    // extra arguments "--frames" and "5", argc is 8 and argv has 9 entries.
    argv.push_back(nullptr);
    const int argc = int(args.size());

    // The hooks go in before any start-up call, so messages and memory warnings that arrive during
    // launch are recorded as well.
    gPlayerPauseServices.SendMessageToEveryone = RecordMessage;
    GlobalCallbacks::Get().playerLowMemory.Register(RecordLowMemory);
    NSNotificationCenter& center = NSNotificationCenter::defaultCenter();
    // Copied so that the observer owns its handler and does not refer back to the options.
    std::function<void()> afterResign = options.afterResign;
    center.addObserverForName(UIApplicationWillResignActiveNotification, nullptr,
                              [afterResign](const NSNotification&)
                              {
                                  // Stored before the extra handler runs, because that handler may
                                  // itself activate the application again.
                                  Seen().framesAtResign = CurrentFrameCount();
                                  if (afterResign)
                                      afterResign();
                              });
    // Runs for the launch activation too, and each later one overwrites the values. After a resign
    // and return they therefore describe the return.
    center.addObserverForName(UIApplicationDidBecomeActiveNotification, nullptr,
                              [](const NSNotification&)
                              {
                                  Seen().framesAtActivate = CurrentFrameCount();
                                  // The size is also the index of the first message sent later. If
                                  // 5 messages are recorded here, index 4 was the latest before
                                  // this point and index 5 will come after it.
                                  Seen().messagesAtActivate = Seen().messages.size();
                                  OrreryAppController* c = GetAppController();
                                  if (c != nullptr && c->rootView() != nullptr)
                                      Seen().rootSubviewsAtActivate = c->rootView()->subviews().size();
                              });
    // Counts the root view's children at the end of the run, as the baseline without a snapshot
    // that the activation count is compared with.
    center.addObserverForName(UIApplicationWillTerminateNotification, nullptr,
                              [](const NSNotification&)
                              {
                                  OrreryAppController* c = GetAppController();
                                  if (c != nullptr && c->rootView() != nullptr)
                                      Seen().rootSubviewsAtTerminate = c->rootView()->subviews().size();
                              });
    std::function<void()> afterLaunch = options.afterLaunch;
    center.addObserverForName(UIApplicationDidFinishLaunchingNotification, nullptr,
                              [afterLaunch](const NSNotification&)
                              {
                                  // The engine's own delivery function is saved before the wrapper
                                  // replaces it, and the wrapper forwards to it. This must happen
                                  // once per process: a second pass would save the wrapper as its
                                  // own target, and the next frame would recurse without end.
                                  s_DeliverPlatformEvents =
                                      gPlayerLoopCallbacks.EarlyUpdate.DeliverIosPlatformEvents;
                                  gPlayerLoopCallbacks.EarlyUpdate.DeliverIosPlatformEvents =
                                      DeliverPlatformEventsObserved;
                                  // Called after the wrapping, so messages caused by the handler's
                                  // later work are already marked correctly.
                                  if (afterLaunch)
                                      afterLaunch();
                              });
    // Queued before the application starts, since the call that acts on it does not return until
    // the run is over.
    UIControlInput::postScript(options.script);

    OrreryInitApplicationDir(argc, argv.data());
    OrreryInitDataRoot(argc, argv.data());
    OrreryInitStartupTime();
    OrreryInitTrampoline();
    OrreryInitRuntime(argc, argv.data());
    RegisterFeatures();
    // The system's own UIApplicationMain does not return to its caller. The children here depend
    // on it returning, because all their checks come after the run.
    return UIApplicationMain(argc, argv.data(), nullptr, AppControllerClassName);
}

// Each test runs one of the child methods below inside EXPECT_EXIT. The method plays a control
// script through RunPlayer, compares what Seen() collected and leaves through ChildChecks::Exit,
// so the parent process never starts the engine and learns the result from the exit code.
class ShellLifecycleDeathTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // In this style the child is a newly executed process rather than a bare fork, so it
        // begins without threads or engine state from the parent.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // A death-test child re-runs the test from the start: it finds the
        // parent's folder through the variable, and passes the same death tests in order.
        m_SharedFolder.reset(new testing_support::InheritedTestFolder(kFolderVariable, "/tmp/orrery-lifecycle-XXXXXX"));
        m_Folder = m_SharedFolder->Path();
        // A fatal failure in SetUp makes the test framework skip the test body, so no player is
        // run on a path without a folder.
        ASSERT_FALSE(m_Folder.empty());
        // The build is a death test of its own. When a child is re-run for a later death test, the
        // framework passes over this statement, so the data is built once and then reused.
        EXPECT_EXIT(shell_test_data::BuildDataAndExit(m_Folder + "/app/Data"), testing::ExitedWithCode(0), "");
    }
    void TearDown() override { m_SharedFolder.reset(); }

    // The main case: frames run, the application resigns for a second, returns, runs on and
    // terminates. Every child method is noreturn because the death test expects its statement to
    // end the process.
    [[noreturn]] void ResignAndReturnChild()
    {
        RunOptions options;
        options.script = "wait 0.5\nresign\nwait 1\nactivate\nwait 0.5\nterminate\n";
        const int status = RunPlayer(m_Folder, options);
        ChildChecks checks;
        checks.Expect(status == 0, "UIApplicationMain returns 0");
        const std::vector<std::string> all = FocusAndPauseMessages();
        std::vector<std::string> afterResign;
        bool resigned = false;
        for (const std::string& m : all)
        {
            // Once set, the flag stays set, so messages from launch are dropped and everything
            // from the first loss of focus is kept. From "Focus true, Focus false, Pause true,
            // Focus true, Pause false" the last four remain.
            resigned = resigned || m == "OnApplicationFocus false";
            if (resigned)
                afterResign.push_back(m);
        }
        const std::vector<std::string> expected{"OnApplicationFocus false", "OnApplicationPause true",
                                                "OnApplicationFocus true", "OnApplicationPause false"};
        std::string seen;
        for (const std::string& m : afterResign)
            seen += m + "; ";
        checks.Expect(afterResign == expected, "focus and pause in order, once each; saw: " + seen);
        // This also rules out the initial -1. Without it, the equality below would hold for two
        // counts that were never recorded.
        checks.Expect(Seen().framesAtResign > 0, "frames ran before resigning");
        // The script waits a full second between the two callbacks, so equal counts show that the
        // frame loop really stood still.
        checks.Expect(Seen().framesAtActivate == Seen().framesAtResign,
                      "no frame between resigning and becoming active (" + std::to_string(Seen().framesAtResign) +
                          " then " + std::to_string(Seen().framesAtActivate) + ")");
        // Focus comes back within the activation; the resume message waits for the next frame.
        for (size_t i = 0; i < Seen().messages.size(); ++i)
        {
            // The position in the list tells when it was sent: an index at or beyond
            // messagesAtActivate means after the activation callback was observed.
            const SentMessage& m = Seen().messages[i];
            if (m.name == "OnApplicationPause" && !m.value)
                checks.Expect(i >= Seen().messagesAtActivate, "resume message after the activation callback");
        }
        // Both pause messages come with a frame's platform events: the last
        // frame before the pause, and the first after the return.
        for (const SentMessage& m : Seen().messages)
            if (m.name == "OnApplicationPause")
                checks.Expect(m.fromFrameEvents, std::string("pause message ") + (m.value ? "true" : "false") +
                                                     " sent at the start of a frame");
        // The count is tested first because subtracting 1 from an unsigned 0 would wrap round and
        // index far outside the list.
        checks.Expect(Seen().messagesAtActivate > 0 &&
                          Seen().messages[Seen().messagesAtActivate - 1].name == "OnApplicationFocus",
                      "the activation callback ends with the focus message");
        // The snapshot is one extra child of the root view. If the root view has 1 child at
        // termination, 2 are expected while the activation is being reported.
        checks.Expect(Seen().rootSubviewsAtActivate == Seen().rootSubviewsAtTerminate + 1,
                      "the snapshot shows while inactive and is gone after the return");
        checks.Expect(CountMessages("OnApplicationQuit") == 1, "terminate cleans up once");
        checks.Exit();
    }

    // A background behaviour other than 0 or 1 keeps the engine running while
    // inactive: only the focus changes.
    [[noreturn]] void RunningInBackgroundChild(const std::string& folder)
    {
        RunOptions options;
        options.script = "wait 0.5\nresign\nwait 1\nactivate\nwait 0.5\nterminate\n";
        // The state is sampled inside the resign turn, since after the return a paused and a never
        // paused engine would look alike.
        options.afterResign = []
        {
            Seen().pausedAtResign = OrreryIsPaused() != 0;
            Seen().backgroundBehaviourAtResign = OrreryGetAppBackgroundBehavior();
        };
        const int status = RunPlayer(folder, options);
        ChildChecks checks;
        checks.Expect(status == 0, "UIApplicationMain returns 0");
        // The field starts at 0, so -1 also proves that the resign handler ran. Without that, the
        // check for not being paused would pass on its initial false.
        checks.Expect(Seen().backgroundBehaviourAtResign == -1, "the built setting is read");
        checks.Expect(!Seen().pausedAtResign, "the engine is not paused on resigning");
        std::vector<std::string> afterResign;
        bool resigned = false;
        for (const std::string& m : FocusAndPauseMessages())
        {
            resigned = resigned || m == "OnApplicationFocus false";
            if (resigned)
                afterResign.push_back(m);
        }
        std::string seen;
        for (const std::string& m : afterResign)
            seen += m + "; ";
        // No pause message may appear in either direction after the resign.
        const std::vector<std::string> expected{"OnApplicationFocus false", "OnApplicationFocus true"};
        checks.Expect(afterResign == expected, "focus only; saw: " + seen);
        checks.Exit();
    }

    // A pause made by someone else before resigning stays after the return;
    // only the focus comes back.
    [[noreturn]] void ExternalPauseChild()
    {
        RunOptions options;
        options.script = "wait 0.5\nresign\nwait 0.5\nactivate\nwait 0.5\nterminate\n";
        options.afterLaunch = []
        {
            // The pause is due 0.3 seconds after launch and the script resigns after 0.5, so the
            // engine is already paused when the application goes inactive.
            dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 300 * NSEC_PER_MSEC), dispatch_get_main_queue(),
                           [] { GetAppController()->setPaused(true); });
        };
        // A second observer beside the one in RunPlayer. It samples the state at termination, the
        // last moment at which the return could have undone the pause.
        NSNotificationCenter::defaultCenter().addObserverForName(UIApplicationWillTerminateNotification, nullptr,
                                                                 [](const NSNotification&)
                                                                 { Seen().pausedAtTerminate = OrreryIsPaused() != 0; });
        const int status = RunPlayer(m_Folder, options);
        ChildChecks checks;
        checks.Expect(status == 0, "UIApplicationMain returns 0");
        checks.Expect(Seen().pausedAtTerminate, "still paused after the return");
        std::string seen;
        for (const std::string& m : FocusAndPauseMessages())
            seen += m + "; ";
        // The whole list is compared, starting with the focus gained at launch. The pause comes
        // before the loss of focus, and no "OnApplicationPause false" follows the return.
        checks.Expect(seen == "OnApplicationFocus true; OnApplicationPause true; OnApplicationFocus false; "
                              "OnApplicationFocus true; ",
                      "the external pause, then focus only; saw: " + seen);
        checks.Exit();
    }

    [[noreturn]] void MemoryWarningChild()
    {
        RunOptions options;
        options.script = "wait 0.5\nmemory-warning\nterminate\n";
        // Raised from the launch notification, before the engine is ready. The script sends the
        // second warning half a second later.
        options.afterLaunch = [] { UIApplication::sharedApplication()->systemMemoryWarning(); };
        const int status = RunPlayer(m_Folder, options);
        ChildChecks checks;
        checks.Expect(status == 0, "UIApplicationMain returns 0");
        checks.Expect(Seen().lowMemoryBeforeReady == 1, "the warning during launch reached the engine");
        // The early warning counts here too, so one during launch and one from the script make 2.
        checks.Expect(Seen().lowMemory == 2, "both warnings reached the engine");
        checks.Exit();
    }

    [[noreturn]] void TerminateTwiceChild()
    {
        RunOptions options;
        options.script = "wait 0.5\nterminate\n";
        // A second termination straight to the controller, as a late system notice would.
        NSNotificationCenter::defaultCenter().addObserverForName(
            UIApplicationWillTerminateNotification, nullptr,
            [](const NSNotification&) { GetAppController()->applicationWillTerminate(nullptr); });
        const int status = RunPlayer(m_Folder, options);
        ChildChecks checks;
        checks.Expect(status == 0, "UIApplicationMain returns 0");
        // The quit message is the visible trace of a clean-up: 2 would mean that the second call
        // repeated it, 0 that neither call did it.
        checks.Expect(CountMessages("OnApplicationQuit") == 1, "one clean-up");
        checks.Exit();
    }

    [[noreturn]] void QuitThenTerminateChild()
    {
        RunOptions options;
        options.script = "";
        // The frame limit is what asks for the quit in this run. The request goes to the handler
        // set below, which turns it into a termination.
        options.extraArgs = {"--frames", "5"};
        // The quit handler ends the run loop the way the system's termination would.
        options.afterLaunch = []
        { GetAppController()->setQuitHandler([] { UIApplication::sharedApplication()->systemTerminate(); }); };
        const int status = RunPlayer(m_Folder, options);
        ChildChecks checks;
        checks.Expect(status == 0, "UIApplicationMain returns 0");
        // The flag is read after the run: once set by the quit request, it keeps further frames
        // from running.
        checks.Expect(OrreryAppController::_didResignActive, "no frame after the quit request");
        checks.Expect(CountMessages("OnApplicationQuit") == 1, "one clean-up for the quit and the termination");
        checks.Exit();
    }

    // A quit asked for outside a frame's quit path has not cleaned the engine
    // up; the termination that follows still does.
    [[noreturn]] void DirectQuitThenTerminateChild()
    {
        RunOptions options;
        options.script = "wait 0.5\nterminate\n";
        options.afterLaunch = []
        {
            // An empty handler swallows the request, so the application lives on until the script
            // terminates it 0.2 seconds later.
            GetAppController()->setQuitHandler([] {});
            dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 300 * NSEC_PER_MSEC), dispatch_get_main_queue(),
                           [] { OrreryRequestQuit(); });
        };
        const int status = RunPlayer(m_Folder, options);
        ChildChecks checks;
        checks.Expect(status == 0, "UIApplicationMain returns 0");
        // 0 would mean that the bare request had marked the engine as already cleaned up, 2 that
        // the request and the termination had both done it.
        checks.Expect(CountMessages("OnApplicationQuit") == 1, "the termination cleans up");
        checks.Exit();
    }

    [[noreturn]] void TerminateBeforeReadyChild()
    {
        RunOptions options;
        // There is no wait before the termination, so it arrives before the engine has become
        // ready.
        options.script = "terminate\n";
        const int status = RunPlayer(m_Folder, options);
        ChildChecks checks;
        checks.Expect(status == 0, "UIApplicationMain returns 0");
        checks.Expect(!OrreryAppController::_orreryAppReady, "the engine never became ready");
        // The clean-up and its quit message are expected even though the engine was never ready.
        checks.Expect(CountMessages("OnApplicationQuit") == 1, "one clean-up");
        checks.Exit();
    }

    [[noreturn]] void QuickReturnChild()
    {
        RunOptions options;
        options.script = "wait 0.5\nresign\nwait 0.5\nactivate\nwait 0.5\nterminate\n";
        // Back to the foreground before the queued snapshot block runs.
        options.afterResign = []
        {
            OrreryAppController* controller = GetAppController();
            // The baseline is taken before the queued snapshot block has had a chance to add its
            // view.
            Seen().rootSubviewsAtResign = controller->rootView()->subviews().size();
            // Runs after the snapshot block and before the removal the activation queues.
            dispatch_async(dispatch_get_main_queue(),
                           [] { Seen().rootSubviewsAtProbe = GetAppController()->rootView()->subviews().size(); });
            // Activating inside the resign turn puts the main queue in the order snapshot block,
            // probe, removal. The queue runs blocks in the order they were added, so the probe
            // would catch a snapshot that the removal later hides.
            controller->applicationDidBecomeActive(UIApplication::sharedApplication());
        };
        const int status = RunPlayer(m_Folder, options);
        ChildChecks checks;
        checks.Expect(status == 0, "UIApplicationMain returns 0");
        checks.Expect(Seen().rootSubviewsAtProbe == Seen().rootSubviewsAtResign, "no snapshot after the return");
        // Measured at the activation from the script, half a second later, when a snapshot left
        // behind would make the count one higher than the baseline.
        checks.Expect(Seen().rootSubviewsAtActivate == Seen().rootSubviewsAtResign, "no stale snapshot");
        checks.Exit();
    }

    std::string m_Folder;
    std::unique_ptr<testing_support::InheritedTestFolder> m_SharedFolder;
};

TEST_F(ShellLifecycleDeathTest, ResignAndReturnSendFocusAndPauseInOrderAndNoFrameRunsWhileInactive)
{
    EXPECT_EXIT(ResignAndReturnChild(), testing::ExitedWithCode(0), "");
}

TEST_F(ShellLifecycleDeathTest, BackgroundBehaviourMinusOneChangesOnlyTheFocus)
{
    // This test needs a different player setting, so it builds a second data set in a subfolder
    // and leaves the one from SetUp alone.
    const std::string folder = m_Folder + "/running";
    DataBuilderOptions options;
    options.iosAppInBackgroundBehavior = -1;
    EXPECT_EXIT(shell_test_data::BuildDataAndExit(folder + "/app/Data", options), testing::ExitedWithCode(0), "");
    // Runs as a separate child after the build, and finds the files that the build's child left on
    // disk.
    EXPECT_EXIT(RunningInBackgroundChild(folder), testing::ExitedWithCode(0), "");
}

TEST_F(ShellLifecycleDeathTest, APauseMadeBeforeResigningIsNotUndoneOnReturn)
{
    EXPECT_EXIT(ExternalPauseChild(), testing::ExitedWithCode(0), "");
}

TEST_F(ShellLifecycleDeathTest, MemoryWarningsReachTheEngineAlsoBeforeItIsReady)
{
    EXPECT_EXIT(MemoryWarningChild(), testing::ExitedWithCode(0), "");
}

TEST_F(ShellLifecycleDeathTest, TerminateTwiceCleansUpOnce)
{
    EXPECT_EXIT(TerminateTwiceChild(), testing::ExitedWithCode(0), "");
}

TEST_F(ShellLifecycleDeathTest, TerminateAfterAQuitRequestDoesNotCleanUpAgain)
{
    EXPECT_EXIT(QuitThenTerminateChild(), testing::ExitedWithCode(0), "");
}

TEST_F(ShellLifecycleDeathTest, TerminateAfterADirectQuitRequestStillCleansUp)
{
    EXPECT_EXIT(DirectQuitThenTerminateChild(), testing::ExitedWithCode(0), "");
}

TEST_F(ShellLifecycleDeathTest, TerminateBeforeTheEngineIsReadyShutsDownAndStartsNothing)
{
    EXPECT_EXIT(TerminateBeforeReadyChild(), testing::ExitedWithCode(0), "");
}
TEST_F(ShellLifecycleDeathTest, QuickReturnToTheForegroundLeavesNoSnapshot)
{
    EXPECT_EXIT(QuickReturnChild(), testing::ExitedWithCode(0), "");
}

// In process: what the controller posts for URLs and local notifications (the
// system's control-input lines reach it through UIApplication, tested with the
// UIKit stand-in), and a plug-in listener hears only the notices it claims.
TEST(ShellLifecycleTest, UrlOpensPostOnlyThePresentKeysAndListenersGetWhatTheyClaim)
{
    // Listeners live for the process; this one records into its own list.
    static std::vector<std::string> s_ListenerCalls;
    // Claims two of the three notices posted below but implements all three, so a call to the
    // unclaimed one would show up in the list.
    class ClaimingListener : public LifeCycleListener
    {
    public:
        bool respondsToDidBecomeActive() const override { return true; }
        bool respondsToWillTerminate() const override { return true; }
        void didBecomeActive(const NSNotification&) override { s_ListenerCalls.push_back("didBecomeActive"); }
        void willTerminate(const NSNotification&) override { s_ListenerCalls.push_back("willTerminate"); }
        // Not claimed, so never called.
        void willResignActive(const NSNotification&) override { s_ListenerCalls.push_back("willResignActive"); }
    };
    static ClaimingListener s_Listener;
    OrreryRegisterLifeCycleListener(&s_Listener);

    std::vector<NSDictionary> urlInfos;
    std::vector<std::string> localNotices;
    NSNotificationCenter& center = NSNotificationCenter::defaultCenter();
    const NSObserverToken urlToken = center.addObserverForName(
        "kOrreryOnOpenURL", nullptr, [&urlInfos](const NSNotification& n) { urlInfos.push_back(n.userInfo); });
    const NSObserverToken localToken = center.addObserverForName(
        "kOrreryDidReceiveLocalNotification", nullptr,
        [&localNotices](const NSNotification& n)
        {
            // The notification carries a plain pointer to the notice, so its text is copied while
            // the callback runs.
            const UILocalNotification* local = static_cast<const UILocalNotification*>(n.userObject);
            localNotices.push_back(local != nullptr ? local->alertBody : "(none)");
        });

    // Built directly, without starting the application; the handlers are called with a null
    // application.
    OrreryAppController controller;
    EXPECT_TRUE(controller.applicationOpenURL(nullptr, "orrery://level/1", nullptr, nullptr));
    EXPECT_TRUE(controller.applicationOpenURL(nullptr, "orrery://level/2", "Safari", nullptr));
    UILocalNotification notice;
    notice.alertBody = "Orbit complete";
    controller.applicationDidReceiveLocalNotification(nullptr, notice);
    for (const char* name : {UIApplicationDidBecomeActiveNotification, UIApplicationWillResignActiveNotification,
                             UIApplicationWillTerminateNotification})
        center.postNotificationName(name, nullptr);
    // Both observers hold references to local vectors and must be gone before these are destroyed.
    // They are removed ahead of the assertions because a failing ASSERT returns from the test at
    // once.
    center.removeObserver(urlToken);
    center.removeObserver(localToken);

    // Fatal on purpose, since the comparisons below index both entries.
    ASSERT_EQ(2u, urlInfos.size());
    const NSDictionary urlOnly{{"url", "orrery://level/1"}};
    const NSDictionary withSource{{"url", "orrery://level/2"}, {"sourceApplication", "Safari"}};
    EXPECT_EQ(urlOnly, urlInfos[0]) << "no source, no annotation: \"url\" alone";
    EXPECT_EQ(withSource, urlInfos[1]) << "a source is posted with the URL";
    EXPECT_EQ(std::vector<std::string>{"Orbit complete"}, localNotices);
    // The list follows the order of the posts, with the unclaimed resign notice missing between
    // the two.
    EXPECT_EQ((std::vector<std::string>{"didBecomeActive", "willTerminate"}), s_ListenerCalls);
}

// Below system 8.0 there is no snapshot; from 8.0 on it stands in for the root view.
TEST(ShellSnapshotViewTest, SnapshotOnlyFromSystemEight)
{
    // Gives the test a way to set the root view, which the controller otherwise keeps to itself
    // and its subclasses.
    class SnapshotController : public OrreryAppController
    {
    public:
        void SetRootView(std::shared_ptr<UIView> view) { m_RootView = std::move(view); }
    };
    SnapshotController controller;
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
    const bool saved = OrreryAppController::_ios80orNewer;
    OrreryAppController::_ios80orNewer = true;
    // The version flag already allows snapshots here, so the null result comes from the missing
    // root view alone.
    EXPECT_EQ(controller.createSnapshotView(), nullptr); // no root view yet
    controller.SetRootView(root);
    std::shared_ptr<UIView> snapshot = controller.createSnapshotView();
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(snapshot->frame().size.width, 320);
    OrreryAppController::_ios80orNewer = false;
    // The root view is still set, so this time only the version flag can be the reason for null.
    EXPECT_EQ(controller.createSnapshotView(), nullptr);
    OrreryAppController::_ios80orNewer = saved;
}
} // namespace shell_lifecycle_tests
