// The shell's device facts reach the analytics facts: sensors, the installed
// application, the threading mode and the render loop's checks; without them
// the facts fall back to what the engine knows.
#include "Classes/ConnectDeviceFacts.h"

#include "PlatformDependent/iPhonePlayer/ApplicationInfo.h"
#include "PlatformDependent/iPhonePlayer/System/OrreryShellCallbacks.h"
#include "Runtime/Camera/MotionVectorRenderLoop.h"
#include "Runtime/Camera/ShadowShaderParams.h"
#include "Runtime/GfxDevice/Setup/GfxDeviceSetup.h"
#include "Runtime/Misc/Tests/FakeTimeSource.h"
#include "Runtime/OrreryConnect/PlatformFacts.h"
#include "Runtime/OrreryConnect/PlatformWrapper.h"

#include <gtest/gtest.h>

namespace connect_device_facts_tests
{
namespace facts = OrreryEngine::PlatformWrapper;

// Installed as the IsGyroAvailable callback, so the gyroscope bit can be switched on whatever the
// default table answers.
int WithGyroscope()
{
    return 1;
}

// The cases change process-wide state. The callback table and the threading mode are saved and put
// back, while the facts source, clocks and preference store are simply reset to null.
class ConnectDeviceFactsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Copies the whole table, not the pointer, because the cases install tables of their own.
        m_Saved = *OrreryGetShellCallbacks();
        m_Threading = g_GfxThreadingMode;
    }
    void TearDown() override
    {
        facts::SetDeviceFactsSource(nullptr);
        facts::SetClocks(nullptr, nullptr);
        facts::SetPreferenceStore(nullptr);
        g_GfxThreadingMode = m_Threading;
        OrreryInstallShellCallbacks(&m_Saved);
    }
    OrreryShellCallbacks m_Saved;
    GfxThreadingMode m_Threading = kGfxThreadingModeDirect;
};

TEST_F(ConnectDeviceFactsTest, TheShellAnswersTheSensorsTheInstallAndTheRenderLoopChecks)
{
    // Clears the source first, so the checks before InstallConnectDeviceFacts see the engine's own
    // answers.
    facts::SetDeviceFactsSource(nullptr);
    const uint32_t kGyroscope = 1u << 0, kMultiTouch = 1u << 4, kTouchPressure = 1u << 6;
    EXPECT_EQ(0u, facts::GetSensorFlags() & kMultiTouch) << "the engine alone knows no touch screen";
    EXPECT_STREQ("", facts::GetApplicationInstallMode());

    // Starts from the saved table, so the gyroscope answer is the only callback that differs.
    OrreryShellCallbacks shell = m_Saved;
    shell.IsGyroAvailable = &WithGyroscope;
    OrreryInstallShellCallbacks(&shell);
    g_GfxThreadingMode = kGfxThreadingModeThreaded;
    InstallConnectDeviceFacts();
    const uint32_t sensors = facts::GetSensorFlags();
    // The mask covers bits 0, 4 and 6, that is 1 + 16 + 64 = 81, and the result must be 17. Touch
    // pressure must therefore be absent, while bits outside the mask are ignored.
    EXPECT_EQ(kGyroscope | kMultiTouch, sensors & (kGyroscope | kMultiTouch | kTouchPressure));
    EXPECT_STREQ(facts::GetApplicationInstallMode(GetApplicationInfo().GetInstallMode()),
                 facts::GetApplicationInstallMode());
    EXPECT_STRNE("", facts::GetApplicationInstallMode());
    EXPECT_EQ(GetApplicationInfo().GetApplicationIdentifier(), facts::GetApplicationId());
    EXPECT_EQ(GetApplicationInfo().GetInstallerName(), facts::GetApplicationInstallerName());
    EXPECT_EQ(GetApplicationInfo().GetSandboxType() == ApplicationInfo::kSandboxBroken, facts::IsRootedOrJailbroken());
    const facts::GraphicsFlagInputs inputs = facts::GetGraphicsFlagInputs();
    // The threaded mode set above is reported as the number 2.
    EXPECT_EQ(2, inputs.threadingMode);
    EXPECT_EQ(SupportsMotionVectors(), inputs.supportsMotionVectors);
    EXPECT_EQ(CheckPlatformSupportsShadows(), inputs.platformSupportsShadows);

    // The facts source is not installed again; only the shell's table changes, and a null callback
    // must count as no gyroscope.
    shell.IsGyroAvailable = nullptr;
    OrreryInstallShellCallbacks(&shell);
    EXPECT_EQ(0u, facts::GetSensorFlags() & kGyroscope) << "asked each time, not kept";
}

TEST_F(ConnectDeviceFactsTest, TheAnalyticsClockIsTheEnginesTimeSinceStartUp)
{
    // On the virtual clock the engine's time moves only as frames pass; the
    // client's sessions and timers must follow it, not the process's clock.
    player_test_support::FakeTimeSource engineTime;
    // Installed while the fake clock is in place; the engine's seconds come out as milliseconds,
    // so 2.5 becomes 2500.
    InstallConnectDeviceFacts();
    engineTime.Set(2.5);
    EXPECT_DOUBLE_EQ(2500.0, facts::GetTimeSinceStartupInMilliseconds());
    // A second reading shows that the time is fetched on each call and not fixed at installation:
    // 1802.5 * 1000 = 1802500.
    engineTime.Set(1802.5);
    EXPECT_DOUBLE_EQ(1802500.0, facts::GetTimeSinceStartupInMilliseconds());
}
} // namespace connect_device_facts_tests
