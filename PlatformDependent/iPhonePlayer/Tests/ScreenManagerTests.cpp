// The screen manager: the base's pending resolution, cursor and orientation
// state, and the iOS manager over the engine view's record and the shell.
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"

#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"
#include "PlatformDependent/iPhonePlayer/PlatformEvents.h"
#include "PlatformDependent/iPhonePlayer/System/OrreryShellCallbacks.h"
#include "Runtime/Logging/LogAssert.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace screen_manager_tests
{
// A platform of fixed size that records what the base asks of it.
class RecordingScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 640; }
    int GetHeight() const override { return 480; }
    // Reports success without changing the size, so GetWidth and GetHeight keep giving 640 by 480
    // in every case.
    bool SetResolutionImmediate(int w, int h, bool fs, int rate) override
    {
        applied.push_back({w, h, fs ? 1 : 0, rate});
        return true;
    }
    Resolution GetCurrentResolution() override
    {
        // The base fills the record and only the rate is replaced. A current rate of 50 can be
        // told apart from the 30 that a test requests.
        Resolution r = ScreenManager::GetCurrentResolution();
        r.refreshRate = 50;
        return r;
    }
    void SetLockCursor(int mode) override { locks.push_back(mode); }
    // The mode reported here is separate from the modes recorded by SetLockCursor, so a test sets
    // lockMode by hand to pretend that the cursor is locked.
    int GetLockCursor() const override { return lockMode; }
    void SetShowCursor(bool show) override
    {
        shown.push_back(show);
        // The visible flag is written as a real platform would write it, which lets a test see
        // whether the base restores the caller's value after hiding the cursor.
        m_CursorVisible = show;
    }
    bool CursorVisible() const { return m_CursorVisible; }
    void SetFullScreen(bool fs) { m_FullScreen = fs; }

    struct Applied
    {
        int w, h, fs, rate;
    };
    std::vector<Applied> applied;
    std::vector<int> locks;
    std::vector<bool> shown;
    int lockMode = 0;
};

TEST(ScreenManagerTest, PendingResolutionIsAppliedOnceWithCurrentValuesForTheUnrequested)
{
    RecordingScreen screen;
    EXPECT_FALSE(screen.SetRequestedResolution()) << "nothing requested";
    EXPECT_TRUE(screen.applied.empty());

    struct Case
    {
        // A -1 in width, height or rate means that the value was not requested and the current one
        // is used. The third case asks only for height 300, so it gets width 640 and rate 50. The
        // full-screen flag has no such marker and is taken as given.
        int w, h;
        bool fs;
        int rate;
        bool currentlyFullScreen;
        RecordingScreen::Applied expected;
    } cases[] = {
        {-1, -1, false, 30, false, {640, 480, 0, 30}}, // only a refresh rate
        {800, 600, true, -1, false, {800, 600, 1, 50}},
        {-1, 300, false, -1, true, {640, 300, 0, 50}}, // windowed requested over full screen
    };
    for (const Case& c : cases)
    {
        // One screen serves all the cases, so the record is emptied to let the size check below
        // count this case's call alone.
        screen.applied.clear();
        screen.SetFullScreen(c.currentlyFullScreen);
        screen.RequestResolution(c.w, c.h, c.fs, c.rate);
        EXPECT_TRUE(screen.SetRequestedResolution());
        ASSERT_EQ(screen.applied.size(), 1u);
        EXPECT_EQ(screen.applied[0].w, c.expected.w);
        EXPECT_EQ(screen.applied[0].h, c.expected.h);
        EXPECT_EQ(screen.applied[0].fs, c.expected.fs);
        EXPECT_EQ(screen.applied[0].rate, c.expected.rate);
        // A second call must return false, or the same resolution would be applied again on the
        // next frame.
        EXPECT_FALSE(screen.SetRequestedResolution()) << "the request is cleared once applied";
    }
}

TEST(ScreenManagerTest, OrientationBitsAndPlayerSettingsRequests)
{
    RecordingScreen screen;
    EXPECT_EQ(screen.GetEnabledOrientations(), 0);
    // The index order puts landscape right at 2 and landscape left at 3, the same order as the
    // settings numbers in the loop below.
    const bool allowed[4] = {true, false, true, true}; // portrait, upside down, right, left
    screen.EnableOrientationsFromPlayerSettings(allowed);
    EXPECT_EQ(screen.GetEnabledOrientations(),
              kAutorotateToPortrait | kAutorotateToLandscapeRight | kAutorotateToLandscapeLeft);
    screen.SetIsOrientationEnabled(kAutorotateToLandscapeLeft, false);
    EXPECT_EQ(screen.GetEnabledOrientations(), kAutorotateToPortrait | kAutorotateToLandscapeRight);

    const ScreenOrientation expected[4] = {kScreenOrientationPortrait, kScreenOrientationPortraitUpsideDown,
                                           kScreenOrientationLandscapeRight, kScreenOrientationLandscapeLeft};
    for (int setting = 0; setting < 4; ++setting)
    {
        screen.RequestConcreteOrientationFromPlayerSettings(setting);
        EXPECT_EQ(screen.GetRequestedOrientation(), expected[setting]) << setting;
    }
    // Settings outside 0 to 3 end on landscape left, which is also what the loop above leaves
    // requested.
    for (int setting : {4, 5, -1})
    {
        screen.RequestConcreteOrientationFromPlayerSettings(setting);
        EXPECT_EQ(screen.GetRequestedOrientation(), kScreenOrientationLandscapeLeft) << setting;
    }
}

TEST(ScreenManagerTest, CursorLockPermissionAndInsideWindowKeepTheCallersChoice)
{
    RecordingScreen screen;
    screen.SetAllowCursorLock(true);
    EXPECT_TRUE(screen.locks.empty()) << "allowing the lock does not touch it";
    // Withdrawing the permission also releases the lock, seen as exactly one call with mode 0.
    screen.SetAllowCursorLock(false);
    EXPECT_EQ(screen.locks, std::vector<int>{0});
    EXPECT_FALSE(screen.GetAllowCursorLock());

    screen.lockMode = 1; // locked: the cursor is hidden inside the window
    screen.SetCursorInsideWindow(true);
    EXPECT_TRUE(screen.GetCursorInsideWindow());
    // The base hides the cursor through SetShowCursor(false), which clears the visible flag in
    // this class. The flag must be true again afterwards, so that a later unlock can bring back
    // what the caller had chosen.
    EXPECT_EQ(screen.shown, std::vector<bool>{false});
    EXPECT_TRUE(screen.CursorVisible()) << "the callers' visibility is put back";
}

TEST(ScreenManagerTest, TheMouseIsInsideOnlyOnTheScreen)
{
    RecordingScreen screen; // 640 x 480
    struct Case
    {
        // The range is half open on both axes: 639.5 is inside a width of 640, while 640 itself is
        // outside, and so is anything below 0.
        float x, y;
        bool inside;
    } cases[] = {{0, 0, true},     {639.5f, 479.5f, true}, {640, 10, false},
                 {10, 480, false}, {-0.5f, 10, false},     {10, -1, false}};
    for (const Case& c : cases)
    {
        screen.UpdateCursorInsideWindowFromInputManager(c.x, c.y);
        EXPECT_EQ(c.inside, screen.GetCursorInsideWindow()) << c.x << ", " << c.y;
    }
}

// The shell's answers for the iOS manager.
int s_IdleTimer = 1;
// The shell callbacks take no context argument, so their state lives in file variables, which the
// fixture's SetUp resets for each test.
int s_Notified = 0;
int IdleTimerEnabled()
{
    return s_IdleTimer;
}
void SetIdleTimer(int enabled)
{
    s_IdleTimer = enabled;
}
void Notify()
{
    ++s_Notified;
}
float DPI()
{
    return 326.0f;
}

std::vector<std::string> s_Console;
bool CaptureLog(LogType, const char* format, va_list args)
{
    // The arguments can only be read during this call, so the line is formatted at once; vsnprintf
    // cuts anything beyond 255 characters.
    char text[256];
    vsnprintf(text, sizeof(text), format, args);
    s_Console.push_back(text);
    return false;
}

class ScreenManagerIPhoneTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedInfo = g_ViewInfo;
        m_SavedShell = *OrreryGetShellCallbacks();
        // The installed table is copied and four entries are replaced, so the other callbacks keep
        // working as they did before the test.
        OrreryShellCallbacks shell = m_SavedShell;
        shell.IsIdleTimerEnabled = IdleTimerEnabled;
        shell.SetIdleTimerEnabled = SetIdleTimer;
        shell.NotifyAutoOrientationChange = Notify;
        shell.DeviceDPI = DPI;
        OrreryInstallShellCallbacks(&shell);
        g_ViewInfo = ViewInfo();
        s_Notified = 0;
        s_IdleTimer = 1;
    }
    void TearDown() override
    {
        // Both the callback table and the view record are global, so they are put back for the
        // tests that follow.
        OrreryInstallShellCallbacks(&m_SavedShell);
        g_ViewInfo = m_SavedInfo;
    }
    ViewInfo m_SavedInfo;
    OrreryShellCallbacks m_SavedShell;
    ScreenManagerIPhone m_Screen;
};

TEST_F(ScreenManagerIPhoneTest, RequestedResolutionTakesTheOrientationsShape)
{
    struct Case
    {
        // Each case asks for 1920 by 1080. The landscape cases get it as it stands, while the
        // portrait ones get the sides swapped, 1080 by 1920.
        int orientation;
        bool pendingRequest;
        unsigned w, h;
    } cases[] = {
        {kPortrait, false, 1080, 1920},
        {kPortraitUpsideDown, false, 1080, 1920},
        {kLandscapeLeft, false, 1920, 1080},
        {kLandscapeRight, true, 1920, 1080}, // a pending request decides, not the current orientation
        {kPortrait, true, 1080, 1920},
    };
    for (const Case& c : cases)
    {
        g_ViewInfo = ViewInfo();
        // The view starts in portrait in every case. In the pending landscape case it stays there,
        // so a 1920 by 1080 answer can only come from the requested orientation.
        OrreryReportResizeView(750, 1334, kPortrait);
        if (c.pendingRequest)
            m_Screen.RequestOrientation(ScreenOrientation(c.orientation));
        else
            OrreryReportResizeView(c.orientation >= kLandscapeLeft ? 1334 : 750,
                                   c.orientation >= kLandscapeLeft ? 750 : 1334, c.orientation);
        m_Screen.RequestResolution(1920, 1080, true, -1);
        unsigned w = 0, h = 0;
        OrreryGetRenderingResolution(&w, &h);
        EXPECT_EQ(w, c.w) << c.orientation << " " << c.pendingRequest;
        EXPECT_EQ(h, c.h) << c.orientation << " " << c.pendingRequest;
    }
    // Without a request the rendering size is the back buffer's.
    g_ViewInfo = ViewInfo();
    OrreryReportResizeView(1334, 750, kLandscapeLeft);
    // The back buffer is given a size different from the 1334 by 750 view, so the numbers below
    // show which of the two is read.
    ViewInfo_OnBackbufferResized(1000, 500);
    unsigned w = 0, h = 0;
    OrreryGetRenderingResolution(&w, &h);
    EXPECT_EQ(w, 1000u);
    EXPECT_EQ(h, 500u);
    EXPECT_EQ(m_Screen.GetWidth(), 1000);
    const Resolution current = m_Screen.GetCurrentResolution();
    EXPECT_EQ(current.width, 1000);
    EXPECT_EQ(current.refreshRate, 60);
    // The call reports success although it asks for 1 by 1 at rate 1; the width read afterwards is
    // still the back buffer's.
    EXPECT_TRUE(m_Screen.SetResolutionImmediate(1, 1, false, 1));
    EXPECT_EQ(m_Screen.GetWidth(), 1000) << "applying a request changes nothing on this platform";
}

TEST_F(ScreenManagerIPhoneTest, TimeoutIsFifteenOrNeverAndOnlyMinusOneStopsTheIdleTimer)
{
    EXPECT_EQ(m_Screen.GetScreenTimeout(), 15);
    // None of these values turns the idle timer off. Only -1 does that, and it is also the value
    // read back afterwards.
    for (int timeout : {0, 15, -2, 100})
    {
        m_Screen.SetScreenTimeout(timeout);
        EXPECT_EQ(s_IdleTimer, 1) << timeout;
    }
    m_Screen.SetScreenTimeout(-1);
    EXPECT_EQ(s_IdleTimer, 0);
    EXPECT_EQ(m_Screen.GetScreenTimeout(), -1);
}

TEST_F(ScreenManagerIPhoneTest, OrientationRequestsReachTheRecordAndDirectSettingIsRefused)
{
    OrreryReportResizeView(1334, 750, kLandscapeLeft);
    // A request is only recorded and announced to the shell's queries; the current orientation
    // stays landscape left until the shell carries out the rotation.
    m_Screen.RequestOrientation(kScreenOrientationAutoRotation);
    EXPECT_EQ(m_Screen.GetRequestedOrientation(), kScreenOrientationAutoRotation);
    EXPECT_EQ(OrreryHasOrientationRequest(), 1);
    EXPECT_EQ(OrreryShouldAutorotate(), 1);
    EXPECT_EQ(m_Screen.GetScreenOrientation(), kScreenOrientationLandscapeLeft) << "until the shell commits";

    s_Console.clear();
    // The handler is installed around this single call, so the console list holds only what the
    // refused setter prints.
    SetLogEntryHandler(CaptureLog);
    m_Screen.SetScreenOrientation(kScreenOrientationPortrait);
    SetLogEntryHandler(nullptr);
    ASSERT_EQ(s_Console.size(), 1u);
    EXPECT_EQ(s_Console[0], "DO NOT CALL ScreenManagerIPhone::SetScreenOrientation\n");
    EXPECT_EQ(m_Screen.GetScreenOrientation(), kScreenOrientationLandscapeLeft);

    // Disabling and enabling both notify the shell, which gives the count of 2 checked below.
    m_Screen.SetIsOrientationEnabled(kAutorotateToPortrait, false);
    m_Screen.SetIsOrientationEnabled(kAutorotateToLandscapeLeft, true);
    EXPECT_EQ(s_Notified, 2) << "the shell re-checks the autorotating controller each time";
    EXPECT_EQ(m_Screen.GetDPI(), 326.0f);
    // The arguments arrive as x, y, width and height: 88 is read back as x and 708 as the height.
    ViewInfo_OnSafeAreaChanged(88, 42, 1158, 708);
    const Rectf safe = m_Screen.GetSafeArea();
    EXPECT_EQ(safe.x, 88.0f);
    EXPECT_EQ(safe.height, 708.0f);
}

TEST(ScreenManagerLifetimeTest, InitMakesOneManagerThatTheFrameReaches)
{
    // The manager is global and may already exist when this test runs. It is released at the end
    // only if it was absent here, so that one in use elsewhere is not taken away.
    const bool hadScreen = GetScreenManagerPtr() != nullptr;
    InitScreenManager();
    ScreenManager* first = GetScreenManagerPtr();
    ASSERT_NE(first, nullptr);
    // A second initialisation must keep the first object, since pointers handed out earlier would
    // otherwise go stale.
    InitScreenManager();
    EXPECT_EQ(GetScreenManagerPtr(), first);
    first->SetRequestedResolution(); // nothing pending: harmless
    // Without a shell's display list the frame still draws the main screen.
    EXPECT_GE(first->GetDisplayCount(), 1);
    EXPECT_TRUE(first->IsDisplayActive(0));
    if (!hadScreen)
    {
        ReleaseScreenManager();
        EXPECT_EQ(GetScreenManagerPtr(), nullptr);
    }
}
} // namespace screen_manager_tests
