/*
 * Exercises how a graphics device is chosen, created, announced and torn down. The set-up code
 * keeps its state in globals: the forced and current threading modes, the factories per renderer,
 * the recorded renderer, the main device and the fence pool steps. The tests therefore share that
 * state, and those that install something put it back before they end. The usual path is to
 * install a factory, create or initialize a device through it, check what became visible, destroy
 * the device and remove the factory. Small NullGfxDevice subclasses and static logs stand in for a
 * real back end.
 */
#include "Runtime/GfxDevice/Setup/GfxDeviceSetup.h"

#include "PlatformDependent/iPhonePlayer/System/OrreryShellCallbacks.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Interfaces/EngineInitializationServices.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Misc/NativePluginRegistry.h"
#include "Runtime/Utilities/Argv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// One row of the table. The fields are plain ints and are cast to the enum types in the test body,
// so a row can also hold a renderer such as 99 that the list does not cover.
struct AdjustCase
{
    int mode;
    int renderer;
    int expected;
};

class AdjustThreadingModeTest : public testing::TestWithParam<AdjustCase>
{
};

TEST_P(AdjustThreadingModeTest, FollowsTheRendererTable)
{
    const AdjustCase& c = GetParam();
    EXPECT_EQ(c.expected, AdjustThreadingModeForAPI(GfxThreadingMode(c.mode), GfxDeviceRenderer(c.renderer), 0))
        << "mode " << c.mode << " renderer " << c.renderer;
}

INSTANTIATE_TEST_SUITE_P(Table, AdjustThreadingModeTest,
                         testing::Values(
                             // OpenGL ES always runs direct.
                             AdjustCase{1, 8, 0}, AdjustCase{2, 11, 0}, AdjustCase{5, 11, 0}, AdjustCase{2, 17, 0},
                             // Metal keeps 0, 1, 2, 3 and 5 and turns 4 into 3.
                             AdjustCase{0, 16, 0}, AdjustCase{1, 16, 1}, AdjustCase{2, 16, 2}, AdjustCase{3, 16, 3},
                             AdjustCase{4, 16, 3}, AdjustCase{5, 16, 5},
                             // The null renderer keeps its mode; renderer 22 turns 3 to 5 into 2; 13 keeps 4.
                             AdjustCase{2, 4, 2}, AdjustCase{3, 22, 2}, AdjustCase{4, 22, 2}, AdjustCase{5, 22, 2},
                             AdjustCase{4, 13, 4}, AdjustCase{4, 18, 4},
                             // Renderers outside the list run direct.
                             AdjustCase{2, 1, 0}, AdjustCase{3, 99, 0}));

// Base for tests that parse command line switches. The argument list and the forced mode are
// globals, so both are cleared again after each test; otherwise a -batchmode or forced mode from
// one test would steer the next.
class GfxSwitchesTest : public testing::Test
{
protected:
    void SetUp() override { g_ForcedGfxThreadingMode = kGfxThreadingModeNotForced; }
    void TearDown() override
    {
        SetupArgv(0, nullptr);
        g_ForcedGfxThreadingMode = kGfxThreadingModeNotForced;
    }
    // Replaces the process arguments and parses them at once. "player" goes in front because the
    // first argument is the program name, so Parse({}) still passes a count of one.
    void Parse(std::vector<const char*> args)
    {
        args.insert(args.begin(), "player");
        SetupArgv(int(args.size()), args.data());
        ParseGfxDeviceArgs();
    }
};

// Precedence belongs to the switches, not to their places on the command line. Non-threaded beats
// threaded although it is written second, and direct beats both from the middle, which rules out a
// plain first-wins or last-wins scan. The upper-case spelling shows that letter case is ignored.
TEST_F(GfxSwitchesTest, FirstSwitchInOrderWins)
{
    Parse({});
    EXPECT_EQ(kGfxThreadingModeNotForced, g_ForcedGfxThreadingMode);
    Parse({"-force-gfx-mt"});
    EXPECT_EQ(kGfxThreadingModeThreaded, g_ForcedGfxThreadingMode);
    Parse({"-force-gfx-mt", "-force-gfx-st"});
    EXPECT_EQ(kGfxThreadingModeNonThreaded, g_ForcedGfxThreadingMode);
    Parse({"-force-gfx-mt", "-FORCE-GFX-DIRECT", "-force-gfx-st"});
    EXPECT_EQ(kGfxThreadingModeDirect, g_ForcedGfxThreadingMode);
}

TEST_F(GfxSwitchesTest, ForcedModeIsChosenAndBatchModeGivesOne)
{
    g_ForcedGfxThreadingMode = kGfxThreadingModeThreaded;
    EXPECT_EQ(kGfxThreadingModeThreaded, ChooseGfxThreadingMode());
    // The forced mode has to go first: the check above shows that it is returned as the choice,
    // which would hide the effect of -batchmode.
    g_ForcedGfxThreadingMode = kGfxThreadingModeNotForced;
    Parse({"-batchmode"});
    EXPECT_EQ(kGfxThreadingModeNonThreaded, ChooseGfxThreadingMode());
}

TEST(GfxDeviceSetupTest, WithoutABackEndTheNullDeviceAnswers)
{
    // With no main device, the checked and the real accessor both answer with the same null
    // object, so callers get a usable reference, while IsGfxDevice still tells the two situations
    // apart.
    EXPECT_FALSE(IsGfxDevice());
    EXPECT_EQ(kGfxRendererNull, GetGfxDevice().GetRenderer());
    EXPECT_EQ(&GetGfxDevice(), &GetNullGfxDevice());
    EXPECT_EQ(&GetRealGfxDevice(), &GetNullGfxDevice());
    // No device: both are harmless.
    DestroyGfxDevice();
    DestroyGfxDevice();
    EXPECT_EQ(kGfxRendererNull, GfxRendererFromRenderingAPI(5));
    EXPECT_EQ(kGfxRendererMetal, GfxRendererFromRenderingAPI(4));
}

// GetGfxDevice remembers the device it answered; each change of the main device
// must replace what it remembered, and removing it must bring the null device back.
TEST(GfxDeviceSetupTest, GetGfxDeviceFollowsEveryChangeOfTheMainDevice)
{
    // Two separate objects of the same type, so that the comparisons below rest on addresses and a
    // remembered first device cannot pass for the second.
    NullGfxDevice first;
    NullGfxDevice second;
    EXPECT_EQ(&GetNullGfxDevice(), &GetGfxDevice());
    SetMainGfxDevice(&first);
    EXPECT_EQ(&first, &GetGfxDevice());
    SetMainGfxDevice(&second);
    EXPECT_EQ(&second, &GetGfxDevice());
    EXPECT_EQ(&second, &GetUncheckedGfxDevice());
    SetMainGfxDevice(nullptr);
    EXPECT_FALSE(IsGfxDevice());
    EXPECT_EQ(&GetNullGfxDevice(), &GetGfxDevice());
    // Going from null back to a device checks the other direction: the null device must not be
    // remembered either once a main device exists.
    SetMainGfxDevice(&first);
    EXPECT_EQ(&first, &GetGfxDevice());
    // The devices live on this test's stack, so the global pointer must be cleared before they go
    // out of scope.
    SetMainGfxDevice(nullptr);
    EXPECT_EQ(&GetNullGfxDevice(), &GetGfxDevice());
}

TEST(GfxDeviceSetupTest, FailedCreationPutsTheModeBack)
{
    // A successful creation may overwrite this global, as the OpenGL ES test below shows, so a
    // creation that returns null has to leave the caller's mode as it was.
    g_GfxThreadingMode = kGfxThreadingModeThreaded;
    EXPECT_EQ(nullptr, CreateGfxDevice(kGfxRendererNull, 0));
    EXPECT_EQ(kGfxThreadingModeThreaded, g_GfxThreadingMode);
    g_GfxThreadingMode = kGfxThreadingModeDirect;
}

NullGfxDevice* s_Created = nullptr;
GfxDevice* MakeNullBackEnd(GfxDeviceRenderer)
{
    // Placement new into memory taken under the kMemGfxDevice label: the object must be destroyed
    // and its memory returned separately, which a plain delete would not do correctly.
    s_Created = new (ORRERY_MALLOC(kMemGfxDevice, sizeof(NullGfxDevice))) NullGfxDevice();
    return s_Created;
}

// Threaded is requested, but the renderer's adjustment turns it into direct. Without a separate
// client device, the created object is also the real device, and the calling thread counts as the
// device thread.
TEST(GfxDeviceSetupTest, AnOpenGLESBackEndRunsDirectAndIsBothDevices)
{
    // Announcing the device records its renderer for plug-ins; later tests expect none.
    const int rendererBefore = s_OrreryGraphicsRenderer;
    SetGfxDeviceFactory(kGfxRendererOpenGLES3x, MakeNullBackEnd);
    g_GfxThreadingMode = kGfxThreadingModeThreaded; // forced mode 2
    GfxDevice* device = CreateGfxDevice(kGfxRendererOpenGLES3x, 0);
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(kGfxThreadingModeDirect, g_GfxThreadingMode);
    EXPECT_EQ(device, &GetRealGfxDevice());
    EXPECT_TRUE(IsRealGfxDeviceThread());
    DestroyRealGfxDevice();
    EXPECT_EQ(&GetNullGfxDevice(), &GetRealGfxDevice());
    SetGfxDeviceFactory(kGfxRendererOpenGLES3x, nullptr);
    s_OrreryGraphicsRenderer = rendererBefore;
}

std::vector<int> s_DeviceEvents;
// Packs event and renderer into one number so a single list shows kind, order and renderer.
// Creation has type 0 and records just the renderer value; destruction has type 1 and records 100
// more.
void RecordDeviceEvent(OrreryGfxDeviceEventType type)
{
    // The renderer is already recorded when the callbacks run.
    s_DeviceEvents.push_back(type * 100 + s_OrreryGraphicsRenderer);
}

TEST(GfxDeviceSetupTest, PluginsHearOfTheOpenGLESDeviceAfterItsCreationAndBeforeItGoes)
{
    s_DeviceEvents.clear();
    const int rendererBefore = s_OrreryGraphicsRenderer;
    ASSERT_TRUE(GlobalCallbacks::Get().pluginGfxDeviceEvent.Register(RecordDeviceEvent));
    SetGfxDeviceFactory(kGfxRendererOpenGLES3x, MakeNullBackEnd);
    ASSERT_NE(nullptr, CreateGfxDevice(kGfxRendererOpenGLES3x, 0));
    EXPECT_EQ(std::vector<int>{kGfxRendererOpenGLES3x}, s_DeviceEvents);
    DestroyRealGfxDevice();
    DestroyRealGfxDevice(); // nothing left: no second event
    EXPECT_EQ((std::vector<int>{kGfxRendererOpenGLES3x, 100 + kGfxRendererOpenGLES3x}), s_DeviceEvents);
    // A device that failed to come up is never announced.
    SetGfxDeviceFactory(kGfxRendererOpenGLES3x, [](GfxDeviceRenderer) -> GfxDevice* { return nullptr; });
    EXPECT_EQ(nullptr, CreateGfxDevice(kGfxRendererOpenGLES3x, 0));
    // Still the two events of the first device, so the failed creation added none.
    EXPECT_EQ(2u, s_DeviceEvents.size());
    SetGfxDeviceFactory(kGfxRendererOpenGLES3x, nullptr);
    // The callback list is global, so a callback left in it would keep recording the devices of
    // later tests.
    GlobalCallbacks::Get().pluginGfxDeviceEvent.Unregister(RecordDeviceEvent);
    s_OrreryGraphicsRenderer = rendererBefore;
}

// Names of the steps in the order they ran. The step lambdas capture nothing, so they share this
// log and the flag below through statics.
std::vector<std::string> s_FenceSteps;
bool s_FencePoolExists = false;

// Ends its job frame in the frame step, so that the step reaches the fence pool.
class FrameEndingDevice : public NullGfxDevice
{
public:
    bool ShouldJobsSyncAtEndOfFrame() const override { return false; }
};
GfxDevice* MakeFrameEndingBackEnd(GfxDeviceRenderer)
{
    return new (ORRERY_MALLOC(kMemGfxDevice, sizeof(FrameEndingDevice))) FrameEndingDevice();
}

// Runs the whole life of a device twice, without and with GPU fences. Initialize and clear appear
// just in the run with fences, but cleanup is recorded in both, so a cleanup step has to cope with
// a pool that was never made.
TEST(GfxDeviceSetupTest, StartUpAndCleanUpRunTheFencePoolStepsWhenTheDeviceHasFences)
{
    const int rendererBefore = s_OrreryGraphicsRenderer;
    const bool fencesBefore = GetGraphicsCaps().m_HasGPUFences;
    OrreryShellCallbacks shell = {};
    // InitializeGfxDevice takes no renderer, so the shell's answer is what leads it to the factory
    // installed below.
    shell.SelectedRenderingAPI = []() { return int(apiOpenGLES3); };
    OrreryInstallShellCallbacks(&shell);
    SetGfxDeviceFactory(kGfxRendererOpenGLES3x, MakeFrameEndingBackEnd);
    GPUFencePoolSteps& steps = GetGPUFencePoolSteps();
    steps.initialize = []()
    {
        s_FenceSteps.push_back("initialize");
        s_FencePoolExists = true;
    };
    steps.cleanup = []()
    {
        s_FenceSteps.push_back("cleanup");
        s_FencePoolExists = false;
    };
    steps.clearCompletedFences = []() { s_FenceSteps.push_back("clear"); };
    steps.exists = []() { return s_FencePoolExists; };

    for (bool hasFences : {false, true})
    {
        s_FenceSteps.clear();
        // Must be set before InitializeGfxDevice, since start-up consults it to decide whether to
        // create the pool.
        GetGraphicsCaps().m_HasGPUFences = hasFences;
        ASSERT_NE(nullptr, InitializeGfxDevice());
        GfxDevice::EndGraphicsJobsLate();
        DestroyGfxDevice();
        const std::vector<std::string> expected = hasFences ? std::vector<std::string>{"initialize", "clear", "cleanup"}
                                                            : std::vector<std::string>{"cleanup"};
        EXPECT_EQ(expected, s_FenceSteps) << "fences " << hasFences;
    }

    // The reference names the global steps, so assigning a fresh value removes the four lambdas.
    steps = GPUFencePoolSteps();
    SetGfxDeviceFactory(kGfxRendererOpenGLES3x, nullptr);
    OrreryInstallShellCallbacks(nullptr);
    GetGraphicsCaps().m_HasGPUFences = fencesBefore;
    s_OrreryGraphicsRenderer = rendererBefore;
}

// Static because the test never holds the device by its own type; the factory hands it to the
// set-up code.
int s_FinishRenderingCalls = 0;
class FinishCountingDevice : public NullGfxDevice
{
public:
    void FinishRendering() override { ++s_FinishRenderingCalls; }
};
GfxDevice* MakeFinishCountingBackEnd(GfxDeviceRenderer)
{
    return new (ORRERY_MALLOC(kMemGfxDevice, sizeof(FinishCountingDevice))) FinishCountingDevice();
}

// Engine shut-down reaches the device's wait only through the entry the set-up installs.
TEST(GfxDeviceSetupTest, EngineShutDownWaitsForTheDeviceOnlyWhileOneExists)
{
    const int rendererBefore = s_OrreryGraphicsRenderer;
    OrreryShellCallbacks shell = {};
    shell.SelectedRenderingAPI = []() { return int(apiOpenGLES3); };
    OrreryInstallShellCallbacks(&shell);
    SetGfxDeviceFactory(kGfxRendererOpenGLES3x, MakeFinishCountingBackEnd);
    s_FinishRenderingCalls = 0;

    ASSERT_NE(nullptr, InitializeGfxDevice());
    // The entry is null again after DestroyGfxDevice, so shut-down code must test it before
    // calling. The counter was zeroed before initialization, so the 1 below also shows that
    // start-up did not wait by itself.
    ASSERT_NE(nullptr, gEngineInitializationServices.WaitForRenderJobsAndFinishRendering);
    gEngineInitializationServices.WaitForRenderJobsAndFinishRendering();
    EXPECT_EQ(1, s_FinishRenderingCalls);
    DestroyGfxDevice();
    EXPECT_EQ(nullptr, gEngineInitializationServices.WaitForRenderJobsAndFinishRendering);

    SetGfxDeviceFactory(kGfxRendererOpenGLES3x, nullptr);
    OrreryInstallShellCallbacks(nullptr);
    s_OrreryGraphicsRenderer = rendererBefore;
}

TEST(GfxDeviceSetupTest, DefaultsOfTheBase)
{
    NullGfxDevice device;
    EXPECT_EQ(128, device.GetMinimumNodesPerGraphicsJob());
    // The base ignores the node count: none, one and 100000 nodes each give a single job.
    for (size_t n : {size_t(0), size_t(1), size_t(100000)})
        EXPECT_EQ(1, device.GetNumGraphicsJobs(n));
    EXPECT_TRUE(device.IsValidState());
    EXPECT_TRUE(device.HandleInvalidState());
    EXPECT_EQ(kRTFormatDefault, device.GetDefaultRTFormat());
    EXPECT_EQ(kRTFormatDefaultHDR, device.GetDefaultHDRRTFormat());
    EXPECT_EQ(1, device.GetMultiGPUCount());
}
} // namespace
