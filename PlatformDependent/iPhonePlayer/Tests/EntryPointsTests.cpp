// The engine's shell entry points that run without a started player: the
// rendering-API list, the target frame rate, orientations and the view record,
// the pause entry points' scheduling rules, log routing and sensor input.
#include <gtest/gtest.h>

#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIScreen.h"
#include "PlatformDependent/iPhonePlayer/NSStringConversions.h"
#include "PlatformDependent/iPhonePlayer/OrreryEntryPoints.h"
#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"
#include "PlatformDependent/iPhonePlayer/PlatformEvents.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "PlatformDependent/iPhonePlayer/SensorInput.h"
#include "PlatformDependent/iPhonePlayer/TouchInput.h"
#include "Platform/UIKit/UITouch.h"
#include "Platform/UIKit/UIView.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/GfxDevice/Setup/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerPause.h"
#include "Runtime/Misc/PlayerSettings.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace entry_points_tests
{
// One row of the translation table. `renderers` is the build's list in build order, `maximum` is
// the limit handed to the translation, and `expected` is the exact output, so its size is also the
// expected return value.
struct RenderingAPICase
{
    const char* name;
    std::vector<int32_t> renderers;
    int maximum;
    std::vector<int> expected;
};

// The rows tie 16 to apiMetal, 11 to apiOpenGLES3 and 8 to apiOpenGLES2, while 21, 7 and 2 have no
// translation and are dropped without leaving a gap. {21, 11, 7} therefore gives one entry, not
// three. When nothing is left the answer is the single entry apiOpenGLES2. The names become part
// of the test names, so they must be unique and free of spaces.
const RenderingAPICase kRenderingAPICases[] = {
    {"AllThreeInOrder", {16, 11, 8}, 3, {apiMetal, apiOpenGLES3, apiOpenGLES2}},
    {"BuildOrderKept", {8, 16}, 3, {apiOpenGLES2, apiMetal}},
    {"UntranslatableSkipped", {21, 11, 7}, 3, {apiOpenGLES3}},
    {"EmptyGivesOpenGLES2", {}, 3, {apiOpenGLES2}},
    {"OnlyUntranslatableGivesOpenGLES2", {2, 21}, 3, {apiOpenGLES2}},
    {"MaximumCutsTheList", {16, 11, 8}, 2, {apiMetal, apiOpenGLES3}},
    // The maximum applies to the build's entries, before translation.
    {"MaximumCountsUntranslatable", {21, 11}, 1, {apiOpenGLES2}},
};

class RenderingAPITranslation : public testing::TestWithParam<RenderingAPICase>
{
};

TEST_P(RenderingAPITranslation, WritesTheTranslatedEntries)
{
    const RenderingAPICase& c = GetParam();
    // Filled with a value that is no API, so an untouched slot can be told from a written one. The
    // largest result is three entries, and the fourth slot keeps apis[count] inside the array for
    // the last check.
    int apis[4] = {-7, -7, -7, -7};
    const int count = TranslateRenderingAPIs(c.renderers.data(), int(c.renderers.size()), c.maximum, apis);
    // This has to be an ASSERT, because count is the loop bound and an index into apis below.
    ASSERT_EQ(int(c.expected.size()), count);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(c.expected[size_t(i)], apis[i]) << i;
    EXPECT_EQ(-7, apis[count]) << "nothing written past the result";
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderingAPITranslation, testing::ValuesIn(kRenderingAPICases),
                         [](const testing::TestParamInfo<RenderingAPICase>& info) { return info.param.name; });

TEST(EntryPointsTest, RenderingAPIsNeverWritePastAZeroMaximum)
{
    // The one renderer here does translate, so only the limit of 0 keeps it out. The OpenGL ES 2
    // fallback must not be written either, since there is no room for it.
    const int32_t renderers[] = {16};
    int sentinel = -7;
    EXPECT_EQ(0, TranslateRenderingAPIs(renderers, 1, 0, &sentinel));
    EXPECT_EQ(-7, sentinel);
    EXPECT_EQ(0, OrreryGetRenderingAPIs(3, nullptr));
}

TEST(EntryPointsTest, RenderingAPIsWithoutBuildSettingsAreOpenGLES2)
{
    // The fallback answer can only be seen while no build settings object is in its slot, so a
    // process that has loaded one skips the test.
    if (GetBuildSettingsPtr() != nullptr)
        GTEST_SKIP() << "build settings are loaded in this process";
    int apis[3] = {0, 0, 0};
    EXPECT_EQ(1, OrreryGetRenderingAPIs(3, apis));
    EXPECT_EQ(apiOpenGLES2, apis[0]);
}

TEST(EntryPointsTest, TargetFPSIsThirtyBelowOne)
{
    // The target frame rate is shared by the whole process, so it is put back at the end. The
    // cases sit around the limit: 0 and -1 give 30, while 1 is already taken as it is.
    const int saved = GetTargetFrameRate();
    const struct
    {
        int target;
        int expected;
    } cases[] = {{0, 30}, {-1, 30}, {1, 1}, {75, 75}};
    for (const auto& c : cases)
    {
        SetTargetFrameRate(c.target);
        EXPECT_EQ(c.expected, OrreryGetTargetFPS()) << c.target;
    }
    SetTargetFrameRate(saved);
}

TEST(EntryPointsTest, OrientationEnabledReadsBitOrientationMinusOne)
{
    // Remembers whether a screen manager was there before, because only one made by this test may
    // be released at the end.
    const bool hadScreen = GetScreenManagerPtr() != nullptr;
    InitScreenManager();
    ScreenManager& screen = GetScreenManager();
    const int saved = screen.GetEnabledOrientations();
    // The four orientation bits are 1, 2, 4 and 8. Clearing them all first means that each answer
    // below depends only on the bits this test has set.
    for (int bit = 1; bit <= 8; bit <<= 1)
        screen.SetIsOrientationEnabled(EnabledOrientation(bit), false);
    ViewInfo_SetIsOrientationEnabled(kOrientationBitLandscapeLeft, true);
    EXPECT_EQ(1, OrreryIsOrientationEnabled(kLandscapeLeft));
    EXPECT_EQ(0, OrreryIsOrientationEnabled(kLandscapeRight));
    EXPECT_EQ(0, OrreryIsOrientationEnabled(kPortrait));
    ViewInfo_SetIsOrientationEnabled(kOrientationBitPortraitUpsideDown, true);
    EXPECT_EQ(1, OrreryIsOrientationEnabled(kPortraitUpsideDown));
    ViewInfo_SetIsOrientationEnabled(kOrientationBitLandscapeLeft, false);
    EXPECT_EQ(0, OrreryIsOrientationEnabled(kLandscapeLeft));
    // Outside 1 to 4 nothing is enabled, whatever the mask.
    for (int bit = 1; bit <= 8; bit <<= 1)
        screen.SetIsOrientationEnabled(EnabledOrientation(bit), true);
    EXPECT_EQ(0, OrreryIsOrientationEnabled(0));
    EXPECT_EQ(0, OrreryIsOrientationEnabled(kAutoRotation));
    EXPECT_EQ(0, OrreryIsOrientationEnabled(-1));
    // Puts the mask back one bit at a time. A saved mask of 5, for instance, switches bits 1 and 4
    // on and bits 2 and 8 off.
    for (int bit = 1; bit <= 8; bit <<= 1)
        screen.SetIsOrientationEnabled(EnabledOrientation(bit), (saved & bit) != 0);
    if (!hadScreen)
    {
        ReleaseScreenManager();
        EXPECT_EQ(0, OrreryIsOrientationEnabled(kLandscapeLeft)) << "no screen manager, nothing enabled";
    }
}

// A view size with the orientation reported alongside it, and the orientation the call should
// return.
struct ResizeCase
{
    uint32_t width, height;
    int reported, expected;
};

TEST(EntryPointsTest, ResizeViewCorrectsTheOrientationToTheViewShape)
{
    const ViewInfo saved = g_ViewInfo;
    // When the shape contradicts the report, the orientation moves one step along portrait,
    // landscape left, upside down, landscape right and back to portrait. A 1334 by 750 view
    // reported as portrait thus becomes landscape left, and a 750 by 1334 view reported as
    // landscape left becomes upside down. A matching shape, a square view and an unknown
    // orientation come back unchanged.
    const ResizeCase cases[] = {
        {1334, 750, kPortrait, kLandscapeLeft},
        {1334, 750, kPortraitUpsideDown, kLandscapeRight},
        {750, 1334, kLandscapeLeft, kPortraitUpsideDown},
        {750, 1334, kLandscapeRight, kPortrait},
        {1334, 750, kLandscapeRight, kLandscapeRight},
        {750, 750, kPortrait, kPortrait},
        {1334, 750, kOrientationUnknown, kOrientationUnknown},
    };
    for (const ResizeCase& c : cases)
        EXPECT_EQ(c.expected, OrreryReportResizeView(c.width, c.height, c.reported)) << c.width << " " << c.reported;
    g_ViewInfo = saved;
}

TEST(EntryPointsTest, RequestedResolutionFollowsTheOrientationShape)
{
    const ViewInfo saved = g_ViewInfo;
    // Starts from a fresh view record, since an orientation left by an earlier report would hide
    // the unknown answer checked next.
    g_ViewInfo = ViewInfo();
    EXPECT_EQ(kOrientationUnknown, OrreryRequestedScreenOrientation()) << "no orientation before the first view report";
    unsigned w = 0, h = 0;
    OrreryReportResizeView(1334, 750, kLandscapeLeft);
    OrreryGetRenderingResolution(&w, &h);
    EXPECT_EQ(1334u, w);
    EXPECT_EQ(750u, h);

    // The requested size is given in landscape form, 1920 by 1080. The portrait request below
    // turns it, so the resolution is read as 1080 by 1920.
    g_ViewInfo.requestedWidth = 1920;
    g_ViewInfo.requestedHeight = 1080;
    ViewInfo_RequestOrientation(kPortrait);
    EXPECT_EQ(1, OrreryHasOrientationRequest());
    EXPECT_EQ(0, OrreryShouldAutorotate());
    EXPECT_EQ(kPortrait, OrreryRequestedScreenOrientation());
    OrreryGetRenderingResolution(&w, &h);
    EXPECT_EQ(1080u, w);
    EXPECT_EQ(1920u, h);

    // Committing drops the pending portrait request, and the requested orientation goes back to
    // landscape left, the one the view last reported.
    OrreryOrientationRequestWasCommitted();
    EXPECT_EQ(0, OrreryHasOrientationRequest());
    EXPECT_EQ(kLandscapeLeft, OrreryRequestedScreenOrientation());
    ViewInfo_RequestOrientation(kAutoRotation);
    OrreryOrientationRequestWasCommitted();
    EXPECT_EQ(1, OrreryShouldAutorotate()) << "the commit keeps the auto-rotation flag";
    g_ViewInfo = saved;
}

// What reached "every object", in order.
std::vector<std::string>& Sent()
{
    static std::vector<std::string> sent;
    return sent;
}

// Stands in for the real broadcast and keeps one line per message. The bool is read only when the
// message carries data; a message without any is recorded by its name alone.
void RecordMessage(const MessageIdentifier& message, MessageData& data)
{
    std::string line = message.messageName;
    if (data.type != nullptr)
        line += data.GetData<bool>() ? " true" : " false";
    Sent().push_back(line);
}

// The pause state needs build settings (nothing pauses before the global
// managers); the fixture puts a build settings object in its slot.
class PauseEntryPointsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // An existing build settings object is left in its slot. m_Settings is set only when the
        // fixture made the object itself, and TearDown relies on that to know what it has to
        // destroy.
        if (GetBuildSettingsPtr() == nullptr)
        {
            m_Settings = Object::Produce<BuildSettings>();
            ASSERT_NE(nullptr, m_Settings);
            SetManagerPtrInContext(ManagerContext::kBuildSettings, m_Settings);
        }
        // The recording hook goes in before the pause state is reset, and Sent() is cleared last.
        // A message caused by the reset is then neither broadcast for real nor counted by the
        // test.
        m_SavedHook = gPlayerPauseServices.SendMessageToEveryone;
        gPlayerPauseServices.SendMessageToEveryone = RecordMessage;
        iphone::ClearPlatformEvents();
        SetPlayerPause(kPlayerPauseNone, false);
        Sent().clear();
    }
    void TearDown() override
    {
        // The pause state is reset while the recording hook is still in place, so that nothing
        // from the reset goes to the saved hook. Below, the slot is emptied before the object is
        // destroyed, so the manager context does not keep a pointer to a dead object.
        SetPlayerPause(kPlayerPauseNone, false);
        iphone::ClearPlatformEvents();
        gPlayerPauseServices.SendMessageToEveryone = m_SavedHook;
        if (m_Settings != nullptr)
        {
            SetManagerPtrInContext(ManagerContext::kBuildSettings, nullptr);
            DestroySingleObject(m_Settings);
        }
    }

    // Null when the process already had build settings; otherwise owned by the fixture.
    BuildSettings* m_Settings = nullptr;
    void (*m_SavedHook)(const MessageIdentifier&, MessageData&) = nullptr;
};

TEST_F(PauseEntryPointsTest, ScheduledPauseAndResumeAreSentOnceAtTheNextFrame)
{
    // Scheduling leaves the "true" message to the next delivery, which stands for the last frame
    // before the pause. OrreryPause(1) then changes the state without sending the message a second
    // time.
    OrreryWillPause();
    EXPECT_TRUE(iphone::IsPauseScheduled());
    iphone::DeliverPlatformEvents(); // the frame rendered before the pause
    OrreryPause(1);
    EXPECT_EQ(1, OrreryIsPaused());
    OrreryWillPause(); // already paused: nothing
    EXPECT_FALSE(iphone::IsPauseScheduled());

    // The same in the other direction. The player counts as running right after OrreryPause(0),
    // yet the "false" message waits for the next delivery, so the first comparison still finds a
    // single entry.
    OrreryWillResume();
    OrreryPause(0);
    EXPECT_EQ(0, OrreryIsPaused());
    EXPECT_EQ(std::vector<std::string>({"OnApplicationPause true"}), Sent());
    iphone::DeliverPlatformEvents();
    iphone::DeliverPlatformEvents(); // delivered once only
    EXPECT_EQ(std::vector<std::string>({"OnApplicationPause true", "OnApplicationPause false"}), Sent());
}

TEST_F(PauseEntryPointsTest, PauseWithoutSchedulingSendsTheMessageItself)
{
    // With nothing scheduled there is no frame to wait for: both messages arrive although
    // DeliverPlatformEvents is not called here.
    OrreryPause(1);
    OrreryPause(0);
    EXPECT_EQ(std::vector<std::string>({"OnApplicationPause true", "OnApplicationPause false"}), Sent());
}

TEST_F(PauseEntryPointsTest, ResumeIsIgnoredWhileAPauseIsScheduled)
{
    OrreryWillPause();
    OrreryPause(1); // paused, its message still waiting for the frame
    OrreryWillResume();
    EXPECT_FALSE(iphone::IsResumeScheduled());
    OrreryPause(0); // not suppressed: the ignored resume scheduled nothing
    iphone::DeliverPlatformEvents();
    // The messages arrive in reverse order. OrreryPause(0) sends "false" at once because no resume
    // was scheduled, and only then does the delivery send the "true" that was waiting since
    // OrreryWillPause.
    EXPECT_EQ(std::vector<std::string>({"OnApplicationPause false", "OnApplicationPause true"}), Sent());
}

TEST_F(PauseEntryPointsTest, ResumeWhileRunningDoesNothing)
{
    OrreryWillResume();
    EXPECT_FALSE(iphone::IsResumeScheduled());
    OrreryPause(0);
    // OrreryPause(0) sends its message even though the player was not paused; only the scheduling
    // depends on the pause state.
    EXPECT_EQ(std::vector<std::string>({"OnApplicationPause false"}), Sent());
}

// Guards s_Logged, because the handler runs on whichever thread logs, and one test logs from a
// second thread.
std::mutex s_LogLock;
std::vector<std::string> s_Logged;

// Formats the entry before storing it, as the argument list is valid only during the call. Text
// longer than 255 characters is cut, which is enough for the comparisons here.
bool CaptureLog(LogType, const char* format, va_list args)
{
    char text[256];
    vsnprintf(text, sizeof(text), format, args);
    std::lock_guard<std::mutex> lock(s_LogLock);
    s_Logged.push_back(text);
    return false;
}

TEST(EntryPointsTest, PauseEntryPointsWarnOffTheMainThread)
{
    s_Logged.clear();
    SetLogEntryHandler(CaptureLog);
    OrreryWillResume(); // main thread, not paused: no effect, no warning
    // The call on the main thread adds no entry, so the single one expected below must come from
    // this thread. Joining before the handler is removed and s_Logged is read makes sure the entry
    // has been stored by then.
    std::thread other([] { OrreryWillResume(); });
    other.join();
    SetLogEntryHandler(nullptr);
    ASSERT_EQ(1u, s_Logged.size());
    EXPECT_EQ("Warning: Calling OrreryPause functions should be done on the main thread!", s_Logged[0]);
}

TEST(EntryPointsTest, TouchReportsReachTheTouchTableAndNullOnesAreRefused)
{
    InputInit();
    UIView view(CGRect{{0, 0}, {100, 100}});
    auto touch = std::make_shared<UITouch>(&view, CGPoint{10, 10}, 1.0);
    UITouchSet touches = {touch};
    UIEvent event;
    event.addTouch(touch);
    // Each of the two calls lacks one argument, and each must log one line. The count of 2 proves
    // that both were refused, and only the start of the second line is compared.
    s_Logged.clear();
    SetLogEntryHandler(CaptureLog);
    OrrerySendTouchesBegin(nullptr, &event);
    OrrerySendTouchesMoved(&touches, nullptr);
    SetLogEntryHandler(nullptr);
    ASSERT_EQ(2u, s_Logged.size());
    EXPECT_EQ(0u, s_Logged[1].find("OrrerySendTouchesMoved without touches or event: ignored")) << s_Logged[1];
    // Touches show up in the table only after InputProcess, so it has to run before each count. A
    // count of 0 here shows that the refused reports left nothing behind.
    InputProcess();
    EXPECT_EQ(0u, GetTouchCount());
    OrrerySendTouchesBegin(&touches, &event);
    InputProcess();
    ASSERT_EQ(1u, GetTouchCount());
    // The touch itself has to be ended before the report, since the published phase is read from
    // the table afterwards. An ended touch can still be read in the frame that processes its end.
    touch->end(1.1);
    OrrerySendTouchesEnded(&touches, &event);
    InputProcess();
    Touch published;
    ASSERT_TRUE(GetTouch(0, published));
    EXPECT_EQ(UITouchPhaseEnded, published.phase);
    // A view of policy 0 drops its touches.
    OrrerySetViewTouchProcessing(&view, 0);
    auto ignored = std::make_shared<UITouch>(&view, CGPoint{5, 5}, 2.0);
    UITouchSet ignoredSet = {ignored};
    OrrerySendTouchesBegin(&ignoredSet, &event);
    InputProcess();
    EXPECT_EQ(0u, GetTouchCount());
    OrrerySetViewTouchProcessing(&view, 2);
    InputInit();
}

// The handler is a plain function pointer without a context argument, so its call count and its
// answer are kept in globals that the test sets.
int s_ShellLogCalls = 0;
int s_ShellLogResult = 0;
int ShellLogHandler(int, const char*, va_list)
{
    ++s_ShellLogCalls;
    return s_ShellLogResult;
}

TEST(EntryPointsTest, ShellLogHandlerThatHandlesAnEntryStopsTheConsoleCopy)
{
    s_ShellLogCalls = 0;
    OrrerySetLogEntryHandler(ShellLogHandler);
    // A result of 1 means that the shell has dealt with the entry, and nothing goes to standard
    // output. A result of 0 lets the console copy through. The handler is asked both times, hence
    // the two calls at the end.
    s_ShellLogResult = 1;
    testing::internal::CaptureStdout();
    printf_console("handled by the shell\n");
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string::npos, printed.find("handled by the shell"));

    s_ShellLogResult = 0;
    testing::internal::CaptureStdout();
    printf_console("printed as well\n");
    printed = testing::internal::GetCapturedStdout();
    OrrerySetLogEntryHandler(nullptr);
    EXPECT_NE(std::string::npos, printed.find("printed as well"));
    EXPECT_EQ(2, s_ShellLogCalls);
}

TEST(EntryPointsTest, SensorReportsKeepTheLatestValuesOfGyroscopeZero)
{
    OrrerySensorsSetGravity(0, 0.0f, -1.0f, 0.0f);
    // If this report were taken, gravity.x would read 5 below instead of 0.
    OrrerySensorsSetGravity(1, 5.0f, 5.0f, 5.0f); // no second gyroscope
    OrrerySensorsSetAttitude(0, 0.0f, 0.0f, 1.0f, 0.0f);
    // The gyroscope values are set before InputInit and still read back after it. The acceleration
    // is reported afterwards, and the list must then hold exactly that one sample.
    InputInit();
    OrreryDidAccelerate(0.5f, 0.0f, -0.5f, 12.25);
    const iphone::GyroState& gyro = iphone::GetGyroState();
    EXPECT_EQ(-1.0f, gyro.gravity.y);
    EXPECT_EQ(0.0f, gyro.gravity.x);
    EXPECT_EQ(1.0f, gyro.attitude.z);
    EXPECT_EQ(0.5f, iphone::GetLastAcceleration().x);
    ASSERT_EQ(1u, iphone::GetAccelerations().size());
    EXPECT_EQ(-0.5f, iphone::GetAccelerations()[0].acceleration.z);
    EXPECT_EQ(0, GetGyro());
    EXPECT_FALSE(IsGyroAvailable()) << "no shell motion service installed";
}

TEST(EntryPointsTest, LocalNotificationsAreKeptAsCopies)
{
    // The list belongs to the process and may already have entries, so the test compares growth
    // and looks only at the last element.
    const size_t before = iphone::GetReceivedLocalNotifications().size();
    UILocalNotification notification;
    notification.alertBody = "The fish are biting";
    OrrerySendLocalNotification(&notification);
    // Changing the text after the call shows whether the stored notification shares it; the first
    // text must still be there.
    notification.alertBody = "changed afterwards";
    OrrerySendLocalNotification(nullptr); // refused
    ASSERT_EQ(before + 1, iphone::GetReceivedLocalNotifications().size());
    EXPECT_EQ("The fish are biting", iphone::GetReceivedLocalNotifications().back().alertBody);
}

TEST(EntryPointsTest, FrameCountParsing)
{
    const struct
    {
        const char* text;
        bool ok;
        // The whole text must be a number without sign or blanks: "3x", " 3" and "+3" fail
        // although a lenient parser would read a 3 from them. Empty text and a number too large
        // for a long fail as well.
        long frames;
    } cases[] = {{"0", true, 0},   {"12", true, 12}, {"", false, 0},   {"-1", false, 0},
                 {"3x", false, 0}, {" 3", false, 0}, {"+3", false, 0}, {"99999999999999999999999", false, 0}};
    for (const auto& c : cases)
    {
        // No accepted text gives -5, so a success that forgets to write the count is noticed.
        // After a failure the count is not checked, and callers should go by the result alone.
        long frames = -5;
        EXPECT_EQ(c.ok, ParsePlayerFrameCount(c.text, frames)) << c.text;
        if (c.ok)
        {
            EXPECT_EQ(c.frames, frames) << c.text;
        }
    }
    long frames = -5;
    EXPECT_FALSE(ParsePlayerFrameCount(nullptr, frames));
}

TEST(EntryPointsTest, ScalingFactorIsMinusOneWithoutFixedDPISettings)
{
    if (GetPlayerSettingsPtr() != nullptr)
        GTEST_SKIP() << "player settings are loaded in this process";
    int screen = 0;
    EXPECT_EQ(-1.0f, OrreryCalculateScalingFactorFromTargetDPI(&screen));
    EXPECT_EQ(-1.0f, OrreryCalculateScalingFactorFromTargetDPI(nullptr));
}

// With fixed-DPI scaling a screen denser than the target is scaled down by
// target / dpi of its native scale; otherwise the shell keeps its own scale.
TEST(EntryPointsTest, ScalingFactorFromTargetDensity)
{
    // The test puts its own object into the settings slot and empties the slot at the end, which
    // would lose settings that were already loaded.
    if (GetPlayerSettingsPtr() != nullptr)
        GTEST_SKIP() << "player settings are loaded in this process";
    PlayerSettings* settings = Object::Produce<PlayerSettings>();
    ASSERT_NE(nullptr, settings);
    settings->Reset();
    SetManagerPtrInContext(ManagerContext::kPlayerSettings, settings);
    OrreryShellCallbacks shell = {};
    shell.DeviceDPI = [] { return 326.0f; };
    OrreryInstallShellCallbacks(&shell);
    UIScreen* screen = UIScreen::mainScreen();
    ASSERT_TRUE(screen->setNativeScale(3.0));

    struct Case
    {
        int mode;
        int density;
        float expected;
    };
    // Mode 1 is the only one that scales. At 326 dpi and a native scale of 3, a target of 200
    // gives 200 / 326 * 3, about 1.84. A target of 326 is not exceeded, 400 is above the screen,
    // and 0 is no usable target, so these give -1.
    const Case cases[] = {{1, 200, 200.0f / 326.0f * 3.0f},
                          {1, 326, -1.0f},
                          {1, 400, -1.0f},
                          {0, 200, -1.0f},
                          {2, 200, -1.0f},
                          {1, 0, -1.0f}};
    for (const Case& c : cases)
    {
        settings->SetResolutionScaling(c.mode, c.density);
        EXPECT_FLOAT_EQ(c.expected, OrreryCalculateScalingFactorFromTargetDPI(screen))
            << "mode " << c.mode << ", density " << c.density;
    }

    // The screen, the shell callbacks and the settings slot are shared by the process and are put
    // back here. The slot is emptied before the object it points to is destroyed.
    screen->resetToDefaults();
    OrreryInstallShellCallbacks(nullptr);
    SetManagerPtrInContext(ManagerContext::kPlayerSettings, nullptr);
    DestroySingleObject(settings);
}

TEST(EntryPointsTest, StringConversionsCopyTheBytes)
{
    NSDictionary info = CreateDictWithCapacity(2);
    AddKeyValuePair(info, core::string("url"), core::string("orrery://lake"));
    // Adding a key a second time replaces its value, so the dictionary keeps one entry.
    AddKeyValuePair(info, core::string("url"), core::string("orrery://sea"));
    ASSERT_EQ(1u, info.size());
    EXPECT_EQ("orrery://sea", info["url"]);
    // The explicit length keeps the zero byte inside the string. A conversion that went through a
    // C string would stop at it and give a size of 1 instead of 3.
    const std::string withNul("a\0b", 3);
    EXPECT_EQ(3u, CreateCppStringFromNSString(withNul).size());
}

TEST(EntryPointsTest, KeysAndDisplaysWithoutAnEngineAnswerSafely)
{
    EXPECT_EQ(0, OrreryStringToKey(nullptr));
    EXPECT_EQ(0, OrreryStringToKey("no such key"));
    EXPECT_EQ(0, OrreryHasRenderingAPIExtension("GL_EXT_discard_framebuffer"));
    EXPECT_EQ(apiNone, OrreryGetSelectedRenderingAPI());
}

TEST(EntryPointsTest, NoDeviceCanBeMadeWithoutABackEnd)
{
    // These are the renderer numbers of the translation table above, read in the other direction.
    // apiNone gives 4, the number the null device reports below.
    EXPECT_EQ(8, GfxRendererFromRenderingAPI(apiOpenGLES2));
    EXPECT_EQ(11, GfxRendererFromRenderingAPI(apiOpenGLES3));
    EXPECT_EQ(16, GfxRendererFromRenderingAPI(apiMetal));
    EXPECT_EQ(4, GfxRendererFromRenderingAPI(apiNone));
    // Making a device fails with a null pointer and IsGfxDevice stays false, yet GetGfxDevice can
    // still be called. Code must therefore ask IsGfxDevice to learn whether there is a real
    // device.
    EXPECT_EQ(nullptr, InitializeGfxDevice());
    EXPECT_FALSE(IsGfxDevice());
    EXPECT_EQ(4, GetGfxDevice().GetRenderer()); // the null device answers
    OrreryFinishRendering();                    // nothing to wait for
}

// A global, because the callbacks are plain function pointers and their lambdas cannot capture
// anything.
std::vector<std::string> s_MotionCalls;

TEST(EntryPointsTest, GyroEnabledStartsAndStopsTheShellsMotionUpdates)
{
    s_MotionCalls.clear();
    OrreryShellCallbacks shell = {};
    shell.CoreMotionStart = [] { s_MotionCalls.push_back("start"); };
    shell.CoreMotionStop = [] { s_MotionCalls.push_back("stop"); };
    shell.IsGyroAvailable = [] { return 1; };
    OrreryInstallShellCallbacks(&shell);
    SetGyroEnabled(0, true);
    SetGyroEnabled(1, true); // no such gyroscope
    SetGyroEnabled(0, false);
    // Availability is asked while the shell's callbacks are still installed, as the answer comes
    // from them. It is checked only after they have been removed.
    const bool available = IsGyroAvailable();
    OrreryInstallShellCallbacks(nullptr);
    EXPECT_TRUE(available);
    EXPECT_EQ(std::vector<std::string>({"start", "stop"}), s_MotionCalls);
    EXPECT_FALSE(iphone::GetGyroState().enabled);
}

int SelectOpenGLES3()
{
    return apiOpenGLES3;
}

// Runs in the child process of the death test. The last two lines are reached only if the start-up
// returns; status 0 then fails the test, which waits for status 1.
void InitGraphicsWithAnAPIButNoDevice()
{
    dup2(2, 1); // the console line is read from standard error
    OrreryShellCallbacks shell = {};
    shell.SelectedRenderingAPI = SelectOpenGLES3;
    OrreryInstallShellCallbacks(&shell);
    OrreryInitApplicationGraphics();
    std::fprintf(stderr, "returned\n");
    std::exit(0);
}

TEST(EntryPointsDeathTest, AChosenAPIWithoutADeviceEndsTheStartUp)
{
    // In this style the child starts the test program afresh and runs only this test, so it does
    // not inherit state or threads from tests that ran earlier.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(InitGraphicsWithAnAPIButNoDevice(), testing::ExitedWithCode(1), "   gfx device intialization failed");
}

// The arguments are taken by value so that the program name can be put in front, where argv[0]
// belongs. The array has no closing null pointer, so the count is its only bound. As above,
// returning ends in status 0 and fails the test.
void InitRuntimeWith(std::vector<const char*> arguments)
{
    dup2(2, 1); // the console line is read from standard error
    arguments.insert(arguments.begin(), "OrreryPlayer");
    OrreryInitRuntime(int(arguments.size()), const_cast<char**>(arguments.data()));
    std::fprintf(stderr, "returned\n");
    std::exit(0);
}

TEST(EntryPointsDeathTest, AFrameSwitchWithoutACountEndsTheStartUp)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The switch counts with one dash or two. The count is missing either because the arguments
    // end or because another switch stands in its place. The message names --frames for both
    // spellings.
    const std::vector<const char*> cases[] = {{"--frames"}, {"-frames"}, {"-frames", "-logFile"}};
    for (const std::vector<const char*>& arguments : cases)
    {
        EXPECT_EXIT(InitRuntimeWith(arguments), testing::ExitedWithCode(1), "   --frames needs a count of 0 or more")
            << arguments.back();
    }
}
} // namespace entry_points_tests
