/*
 * Runs the whole application life cycle inside the test process. A test posts a command script or
 * sets a hook, then calls Run, which returns only when the application has ended. Meanwhile the
 * registered delegate and the notification observers append what they see to one shared Record,
 * which the test compares with the expected order, states and times. The fixture gives each test a
 * main loop on a virtual clock and clears the Record, pending commands and simulated motion before
 * it starts.
 */
#include "Platform/CoreMotion/CMMotionManager.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIControlInput.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <mutex>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace uikittests
{
// What the recording delegate and the notification observers saw, in order.
struct Record
{
    // The three lists run in parallel: entry i of each belongs to the same callback, so they must
    // be appended to together, as Note does.
    std::vector<std::string> events;
    std::vector<UIApplicationState> states;
    std::vector<double> times;
    // Hooks let a test act from inside a callback. They run after the event has been noted, so the
    // record holds the event even if the hook ends or blocks the application.
    std::function<void(UIApplication*)> onBecomeActive;
    std::function<void(UIApplication*)> onWillTerminate;
};

// Shared through a function because UIApplicationMain is given the delegate by class name, which
// leaves a test no way to pass it a pointer.
Record& GetRecord()
{
    static Record s_Record;
    return s_Record;
}

void Note(const char* event, UIApplication* app)
{
    Record& r = GetRecord();
    r.events.push_back(event);
    // Observers pass sharedApplication(), which can be null. Inactive then fills the slot so that
    // the lists keep equal lengths.
    r.states.push_back(app != nullptr ? app->applicationState() : UIApplicationStateInactive);
    r.times.push_back(NSRunLoop::mainRunLoop()->clock().Now());
}

class UIKitTestRecordingDelegate : public NSObject, public UIApplicationDelegate
{
public:
    bool applicationWillFinishLaunchingWithOptions(UIApplication* app, const UIApplicationLaunchOptions&) override
    {
        Note("willFinishLaunching", app);
        return true;
    }
    bool applicationDidFinishLaunchingWithOptions(UIApplication* app, const UIApplicationLaunchOptions&) override
    {
        Note("didFinishLaunching", app);
        return true;
    }
    void applicationDidBecomeActive(UIApplication* app) override
    {
        Note("didBecomeActive", app);
        if (GetRecord().onBecomeActive)
            GetRecord().onBecomeActive(app);
    }
    void applicationWillResignActive(UIApplication* app) override { Note("willResignActive", app); }
    void applicationDidEnterBackground(UIApplication* app) override { Note("didEnterBackground", app); }
    void applicationWillEnterForeground(UIApplication* app) override { Note("willEnterForeground", app); }
    void applicationDidReceiveMemoryWarning(UIApplication* app) override { Note("didReceiveMemoryWarning", app); }
    void applicationWillTerminate(UIApplication* app) override
    {
        Note("willTerminate", app);
        if (GetRecord().onWillTerminate)
            GetRecord().onWillTerminate(app);
    }
    bool applicationOpenURL(UIApplication* app, const char* url, const char* source, const char*) override
    {
        // A null source cannot be appended to a std::string, hence "(none)". The temporary string
        // lives until the call ends, and Note copies the text, so no pointer into it is kept.
        Note((std::string("openURL ") + url + " " + (source != nullptr ? source : "(none)")).c_str(), app);
        return true;
    }
};
// Registers the class under its own name, the string that Run passes by default. A name can be
// registered only once, which a later test checks.
UIKIT_REGISTER_APPLICATION_DELEGATE(UIKitTestRecordingDelegate);

// A notification left out here would not be recorded, and the comparisons that expect it after its
// delegate call would fail.
const char* const kNotificationNames[] = {
    UIApplicationDidFinishLaunchingNotification,  UIApplicationDidBecomeActiveNotification,
    UIApplicationWillResignActiveNotification,    UIApplicationDidEnterBackgroundNotification,
    UIApplicationWillEnterForegroundNotification, UIApplicationDidReceiveMemoryWarningNotification,
    UIApplicationWillTerminateNotification,
};

class UIApplicationMainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Assigning a fresh Record also drops the hooks, which may capture local variables of a
        // test that has ended.
        GetRecord() = Record();
        UIControlInput::discardPending();
        CMSimulatedMotion().reset();
        NSRunLoop::setMainRunLoop(&m_Loop);
        for (const char* name : kNotificationNames)
            m_Tokens.push_back(NSNotificationCenter::defaultCenter().addObserverForName(
                name, nullptr,
                [](const NSNotification& n) { Note(("N:" + n.name).c_str(), UIApplication::sharedApplication()); }));
    }
    void TearDown() override
    {
        // The notification centre is shared by the process. Observers left behind would make the
        // next test record each notification twice.
        for (NSObserverToken token : m_Tokens)
            NSNotificationCenter::defaultCenter().removeObserver(token);
        // Must happen before the fixture is destroyed, since m_Loop is its member and the main
        // loop pointer would otherwise outlive it.
        NSRunLoop::setMainRunLoop(nullptr);
        UIControlInput::discardPending();
        GetRecord() = Record();
    }
    int Run(std::vector<const char*> extraArgs = {}, const char* delegate = "UIKitTestRecordingDelegate")
    {
        std::vector<char*> argv{const_cast<char*>("player")};
        for (const char* a : extraArgs)
            argv.push_back(const_cast<char*>(a));
        // A null pointer closes the array, as in the argv of main, and size() - 1 keeps it out of
        // the count: Run({"-controlInput", path}) passes a count of 3 with four pointers.
        argv.push_back(nullptr);
        return UIApplicationMain(static_cast<int>(argv.size() - 1), argv.data(), nullptr, delegate);
    }
    static std::vector<std::string> Events() { return GetRecord().events; }

    // Declared before m_Loop, which takes its address: members are built in this order and
    // destroyed in reverse, so the clock outlives the loop.
    foundation::VirtualClock m_Clock;
    NSRunLoop m_Loop{&m_Clock};
    std::vector<NSObserverToken> m_Tokens;
};

TEST_F(UIApplicationMainTest, LaunchesThenBecomesActiveAndEndsOnTerminate)
{
    // Posted before Run, because Run blocks until the application has ended and this command is
    // what ends it.
    UIControlInput::postScript("terminate\n");
    EXPECT_EQ(Run(), 0);
    std::vector<std::string> expected{"willFinishLaunching",
                                      "didFinishLaunching",
                                      "N:UIApplicationDidFinishLaunchingNotification",
                                      "didBecomeActive",
                                      "N:UIApplicationDidBecomeActiveNotification",
                                      "willTerminate",
                                      "N:UIApplicationWillTerminateNotification"};
    EXPECT_EQ(Events(), expected);
    // Entry 3 is didBecomeActive, so the application is already active when the delegate hears of
    // it.
    EXPECT_EQ(GetRecord().states[3], UIApplicationStateActive);
    EXPECT_EQ(UIApplication::sharedApplication(), nullptr);
}

TEST_F(UIApplicationMainTest, ScriptedMovesReachDelegateAndObserversInDeviceOrder)
{
    // background from active resigns first; activate from the background enters the foreground first;
    // moves that do not apply (a second resign, foreground while inactive) do nothing.
    UIControlInput::postScript("resign\nresign\nforeground\nbackground\nforeground\nactivate\n"
                               "memory-warning\nbackground\nactivate\nterminate\n");
    EXPECT_EQ(Run(), 0);
    std::vector<std::string> seen;
    std::vector<UIApplicationState> states;
    // rfind with position 0 can match only at the start, so this is a prefix test. Notifications
    // are dropped, and each state is copied beside its event to keep the two lists aligned.
    for (size_t i = 0; i < Events().size(); ++i)
        if (Events()[i].rfind("N:", 0) != 0)
        {
            seen.push_back(Events()[i]);
            states.push_back(GetRecord().states[i]);
        }
    // The first resign gives willResignActive, while the second and the foreground after it give
    // nothing. Then background, foreground and activate give one callback each, followed by the
    // memory warning. The second background comes while active and so gives two callbacks, as does
    // the activate from the background. With three callbacks at launch and one for terminate that
    // makes thirteen.
    std::vector<std::string> expected{"willFinishLaunching", "didFinishLaunching",      "didBecomeActive",
                                      "willResignActive",    "didEnterBackground",      "willEnterForeground",
                                      "didBecomeActive",     "didReceiveMemoryWarning", "willResignActive",
                                      "didEnterBackground",  "willEnterForeground",     "didBecomeActive",
                                      "willTerminate"};
    // Stops the test on a mismatch, since the lines below index the states by position.
    ASSERT_EQ(seen, expected);
    // The state the delegate sees in each callback, as on the device.
    EXPECT_EQ(states[3], UIApplicationStateActive);     // willResignActive
    EXPECT_EQ(states[4], UIApplicationStateBackground); // didEnterBackground
    // The state changes after this callback, not before it: the application is told that it will
    // enter the foreground while it still counts as being in the background.
    EXPECT_EQ(states[5], UIApplicationStateBackground); // willEnterForeground
    EXPECT_EQ(states[6], UIApplicationStateActive);     // didBecomeActive

    // Each delegate call is followed by its own notification.
    const std::vector<std::string>& all = GetRecord().events;
    // Entries 0 and 1 are the launch callbacks. From there on an entry without the prefix must
    // have a notification right behind it, and the bound is checked first because the last entry
    // has no successor.
    for (size_t i = 2; i < all.size(); ++i)
        if (all[i].rfind("N:", 0) != 0 && all[i] != "willFinishLaunching")
        {
            ASSERT_LT(i + 1, all.size());
            EXPECT_EQ(all[i + 1].rfind("N:", 0), 0u) << all[i];
        }
}

TEST_F(UIApplicationMainTest, TerminateRunsOnceWhateverAsksForIt)
{
    int terminations = 0;
    GetRecord().onWillTerminate = [&](UIApplication* app)
    {
        ++terminations;
        // Termination is already under way here, so the request is turned down rather than
        // starting a second round of callbacks.
        EXPECT_FALSE(app->systemTerminate()); // from inside its own callback
    };
    // Everything behind the first terminate must be dropped. The attitude command has no callback
    // to count, so it is checked through the simulated motion: x is 0 after the reset in SetUp and
    // would be 1 had the command run.
    UIControlInput::postScript("terminate\nterminate\nresign\nattitude 1 0 0 0\n");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(Events().back(), "N:UIApplicationWillTerminateNotification");
    EXPECT_EQ(CMSimulatedMotion().currentDeviceMotion().attitude.quaternion.x, 0); // not applied after terminate
}

TEST_F(UIApplicationMainTest, SigtermBecomesOneTermination)
{
    // raise returns only after the handler has run, so both signals have arrived before the run
    // loop gets control again. No script is posted: the signal alone has to end the run.
    GetRecord().onBecomeActive = [](UIApplication*)
    {
        raise(SIGTERM);
        raise(SIGTERM);
    };
    EXPECT_EQ(Run(), 0);
    int terminations = 0;
    for (const std::string& e : Events())
        terminations += e == "willTerminate";
    EXPECT_EQ(terminations, 1);
    // The previous disposition is back once the application has ended.
    struct sigaction current;
    // With no new action given, sigaction only reports the current one.
    sigaction(SIGTERM, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
}

TEST_F(UIApplicationMainTest, SigtermDuringAStuckFrameEndsTheProcessWithStatusOneAndAMessage)
{
    // In this style the child starts the test binary afresh and runs this test up to the death
    // statement, instead of carrying on from a fork of a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Passes only if the child exits with status 1 and prints the message to standard error. A Run
    // that returned would lead to _exit(0) and fail the status check.
    EXPECT_EXIT(
        {
            // Without the watchdog the child would never end: SIGALRM then fails the expectation.
            alarm(60);
            GetRecord().onBecomeActive = [](UIApplication*)
            {
                raise(SIGTERM);
                // A frame that never returns to the run loop, holding a lock as it spins.
                static std::mutex s_Held;
                std::lock_guard<std::mutex> held(s_Held);
                for (;;)
                    pause();
            };
            Run();
            _exit(0);
        },
        testing::ExitedWithCode(1), "SIGTERM was not acted on within 10 seconds");
}

TEST_F(UIApplicationMainTest, SlowCleanUpAfterAnActedOnSigtermIsNotCutShort)
{
    // The hook sleeps 10500 * 1000 microseconds, which is 10.5 seconds and half a second more than
    // the 10 that a stuck frame is given. The sleep is real time and does not move the virtual
    // clock, so the test takes at least that long.
    GetRecord().onBecomeActive = [](UIApplication*) { raise(SIGTERM); };
    // Longer than the grace time: the watchdog stopped counting when the main thread acted.
    GetRecord().onWillTerminate = [](UIApplication*) { usleep(10500 * 1000); };
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Events().back(), "N:UIApplicationWillTerminateNotification");
}

TEST_F(UIApplicationMainTest, WaitDefersTheNextCommandOnTheRunLoopClock)
{
    // Waits add up: resign may run from 2.5 on, and terminate one second later, from 3.5. The
    // checks are lower bounds, as the loop may act later than the exact moment.
    UIControlInput::postScript("wait 2.5\nresign\nwait 1\nterminate\n");
    EXPECT_EQ(Run(), 0);
    const Record& r = GetRecord();
    for (size_t i = 0; i < r.events.size(); ++i)
    {
        if (r.events[i] == "willResignActive")
        {
            EXPECT_GE(r.times[i], 2.5);
        }
        if (r.events[i] == "willTerminate")
        {
            EXPECT_GE(r.times[i], 3.5);
        }
    }
}

TEST_F(UIApplicationMainTest, ControlInputFileIsReadAndBadLinesAreSkipped)
{
    // mkstemp fills in the X characters, so the array must be writable.
    char path[] = "/tmp/uikit-control-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Line 7 is as long as the longest command, a rod frame of 512 bytes.
    std::string text = "# a comment\n\nresign\nflip\nwait -1\n" + std::string(3000, 'x') + "\n# " +
                       std::string(1032, 'y') + "\nopen-url orrery://level/2 Safari\nactivate\nterminate";
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);

    LogCapture log;
    EXPECT_EQ(Run({"-controlInput", path}), 0);
    unlink(path);

    std::vector<std::string> seen;
    for (const std::string& e : Events())
        if (e.rfind("N:", 0) != 0)
            seen.push_back(e);
    // Rejected lines leave nothing here, and the valid lines behind them still run, so one bad
    // line does not stop the file.
    std::vector<std::string> expected{"willFinishLaunching",
                                      "didFinishLaunching",
                                      "didBecomeActive",
                                      "willResignActive",
                                      "openURL orrery://level/2 Safari",
                                      "didBecomeActive",
                                      "willTerminate"};
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(log.Contains("line 4: unknown command \"flip\""));
    EXPECT_TRUE(log.Contains("line 5:"));
    EXPECT_TRUE(log.Contains("line 6: longer than"));
    EXPECT_FALSE(log.Contains("line 7:"));
}

TEST_F(UIApplicationMainTest, LongControlInputIsReadInFullBehindWaits)
{
    // More lines than the reader lets wait at once: it pauses, then resumes as they run.
    char path[] = "/tmp/uikit-control-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // This first wait holds back the commands, so that lines pile up behind it while the file is
    // being read.
    std::string text = "wait 0.5\n";
    for (int i = 0; i < 3000; ++i)
        text += i % 500 == 0 ? "wait 0.01\n" : "memory-warning\n";
    text += "terminate\n";
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    EXPECT_EQ(Run({"-controlInput", path}), 0);
    unlink(path);
    int warnings = 0;
    for (const std::string& e : Events())
        warnings += e == "didReceiveMemoryWarning";
    // i % 500 is 0 for 0, 500, 1000, 1500, 2000 and 2500, so six of the 3000 lines are waits and
    // 2994 are warnings. A lost or repeated line would change the count.
    EXPECT_EQ(warnings, 3000 - 6);
    EXPECT_EQ(Events().back(), "N:UIApplicationWillTerminateNotification");
}

TEST_F(UIApplicationMainTest, MissingControlInputIsLoggedAndTheApplicationStillRuns)
{
    LogCapture log;
    // With no file to read, this posted command is what lets Run return.
    UIControlInput::postScript("terminate\n");
    EXPECT_EQ(Run({"-controlInput", "/nonexistent/uikit-control"}), 0);
    EXPECT_TRUE(log.Contains("cannot be opened"));
    EXPECT_EQ(Events().back(), "N:UIApplicationWillTerminateNotification");
}

TEST_F(UIApplicationMainTest, RefusesUnknownClassesAndNestedRuns)
{
    LogCapture log;
    EXPECT_EQ(Run({}, "NoSuchDelegate"), 1);
    EXPECT_TRUE(log.Contains("unknown delegate class NoSuchDelegate"));
    char* argv[] = {const_cast<char*>("player"), nullptr};
    // The delegate is a known one here, so the refusal is due to the application class name.
    EXPECT_EQ(UIApplicationMain(1, argv, "MyApplication", "UIKitTestRecordingDelegate"), 1);
    // The name is taken by the registration macro above, so this factory, which makes nothing,
    // must not replace the real one.
    EXPECT_FALSE(UIApplicationRegisterDelegateClass("UIKitTestRecordingDelegate",
                                                    [] { return std::unique_ptr<UIApplicationDelegate>(); }));

    // Starting at -1 tells a hook that did not run apart from a nested run that returned 1 or 0.
    int nested = -1;
    GetRecord().onBecomeActive = [&](UIApplication* app)
    {
        nested = Run();
        // No script is posted, so the hook ends the outer run itself. Its result of 0 shows that
        // the refused inner run did it no harm.
        app->systemTerminate();
    };
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(nested, 1);
    EXPECT_TRUE(log.Contains("already running"));
}
} // namespace uikittests
