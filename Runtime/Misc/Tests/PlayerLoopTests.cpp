#include <gtest/gtest.h>

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Interfaces/PlayerLoopServices.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Misc/Tests/FakeTimeSource.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace player_loop_tests
{
using player_test_support::FakeTimeSource;

const char kRecursionMessage[] =
    "An abnormal situation has occurred: the PlayerLoop internal function has been called recursively. Please "
    "contact Customer Support with a sample project so that we can reproduce the problem and troubleshoot it.";

std::vector<std::string> g_Calls;

void Record(const char* name)
{
    g_Calls.push_back(name);
}

// Every step slot records "Phase.Step" when called.
void InstallRecorders()
{
#define PLAYER_LOOP_TEST_RECORDER(Phase, Step) gPlayerLoopCallbacks.Phase.Step = [] { Record(#Phase "." #Step); };
    ORRERY_PLAYER_LOOP_ALL_STEPS(PLAYER_LOOP_TEST_RECORDER)
#undef PLAYER_LOOP_TEST_RECORDER
}

int CountCalls(const char* name)
{
    int count = 0;
    for (const std::string& call : g_Calls)
        count += call == name;
    return count;
}

// Saves the process-wide tables and flags and restores them afterwards; runs
// the frames against a time manager in slot 7 and a fake real clock.
class PlayerLoopTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCallbacks = gPlayerLoopCallbacks;
        m_SavedServices = gPlayerLoopServices;
        m_SavedBatchmode = IsBatchmode();
        m_SavedRendering = NeedToPerformRendering();
        gPlayerLoopCallbacks = PlayerLoopCallbacks();
        gPlayerLoopServices = PlayerLoopServices();
        g_Calls.clear();

        m_Time = Object::Produce<TimeManager>();
        ASSERT_NE(nullptr, m_Time);
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
        m_Clock.Set(0.0);
        m_Time->ResetTime(true);
    }
    void TearDown() override
    {
        DestroySingleObject(m_Time);
        gPlayerLoopCallbacks = m_SavedCallbacks;
        gPlayerLoopServices = m_SavedServices;
        SetIsBatchmode(m_SavedBatchmode);
        SetNeedToPerformRendering(m_SavedRendering);
        // The core loading step creates the preload manager on first use.
        ReleasePreloadManager();
    }

    // A frame whose real clock reads `now`.
    void FrameAt(double now)
    {
        m_Clock.Set(now);
        PlayerLoop();
    }

    FakeTimeSource m_Clock;
    TimeManager* m_Time = nullptr;

private:
    PlayerLoopCallbacks m_SavedCallbacks;
    PlayerLoopServices m_SavedServices;
    bool m_SavedBatchmode = false;
    bool m_SavedRendering = false;
};

TEST_F(PlayerLoopTest, OneFrameRunsEveryStepInPhaseOrderWithFixedUpdateRepeated)
{
    // Frame time 0.02 after the two start-up frames: the fixed clock runs at 0 and 0.02.
    m_Time->Update();
    m_Time->Update();
    InstallRecorders();
    PlayerLoop();

    const char* fixedUpdate[] = {"FixedUpdate.ClearLines",
                                 "FixedUpdate.DirectorFixedSampleTime",
                                 "FixedUpdate.AudioFixedUpdate",
                                 "FixedUpdate.ScriptRunBehaviourFixedUpdate",
                                 "FixedUpdate.DirectorFixedUpdate",
                                 "FixedUpdate.LegacyFixedAnimationUpdate",
                                 "FixedUpdate.PhysicsFixedUpdate",
                                 "FixedUpdate.DirectorFixedUpdatePostPhysics",
                                 "FixedUpdate.ScriptRunDelayedFixedFrameRate",
                                 "FixedUpdate.ScriptRunDelayedTasks"};
    std::vector<std::string> expected = {
        "Initialization.PlayerUpdateTime",
        "Initialization.AsyncUploadTimeSlicedUpdate",
        "EarlyUpdate.GpuTimestamp",
        "EarlyUpdate.OrreryConnectClientUpdate",
        "EarlyUpdate.CloudWebServicesUpdate",
        "EarlyUpdate.OrreryWebRequestUpdate",
        "EarlyUpdate.ExecuteMainThreadJobs",
        "EarlyUpdate.ProcessMouseInWindow",
        "EarlyUpdate.ClearLines",
        "EarlyUpdate.PresentBeforeUpdate",
        "EarlyUpdate.ResetFrameStatsAfterPresent",
        "EarlyUpdate.UpdatePreloading",
        "EarlyUpdate.RendererNotifyInvisible",
        "EarlyUpdate.PlayerCleanupCachedData",
        "EarlyUpdate.UpdateCanvasRectTransform",
        "EarlyUpdate.UpdateInputManager",
        "EarlyUpdate.ScriptRunDelayedStartupFrame",
        "EarlyUpdate.DeliverIosPlatformEvents",
        "EarlyUpdate.DirectorSampleTime",
        "EarlyUpdate.PhysicsResetInterpolatedTransformPosition",
        "EarlyUpdate.SpriteAtlasManagerUpdate",
    };
    for (int pass = 0; pass < 2; ++pass)
        expected.insert(expected.end(), std::begin(fixedUpdate), std::end(fixedUpdate));
    const char* rest[] = {
        "PreUpdate.PhysicsUpdate",
        "PreUpdate.CheckTexFieldInput",
        "PreUpdate.IMGUISendQueuedEvents",
        "PreUpdate.SendMouseEvents",
        "PreUpdate.WindUpdate",
        "Update.ScriptRunBehaviourUpdate",
        "Update.ScriptRunDelayedDynamicFrameRate",
        "Update.DirectorUpdate",
        "PreLateUpdate.DirectorUpdateAnimationBegin",
        "PreLateUpdate.LegacyAnimationUpdate",
        "PreLateUpdate.DirectorUpdateAnimationEnd",
        "PreLateUpdate.DirectorDeferredEvaluate",
        "PreLateUpdate.UpdateNetworkManager",
        "PreLateUpdate.UpdateMasterServerInterface",
        "PreLateUpdate.EndGraphicsJobsLate",
        "PreLateUpdate.ParticleSystemBeginUpdateAll",
        "PreLateUpdate.ScriptRunBehaviourLateUpdate",
        "PostLateUpdate.PlayerSendFrameStarted",
        "PostLateUpdate.UpdateRectTransform",
        "PostLateUpdate.DirectorLateUpdate",
        "PostLateUpdate.ScriptRunDelayedDynamicFrameRate",
        "PostLateUpdate.UpdateCanvasRectTransform",
        "PostLateUpdate.PlayerUpdateCanvases",
        "PostLateUpdate.UpdateAudio",
        "PostLateUpdate.ParticleSystemEndUpdateAll",
        "PostLateUpdate.UpdateSubstance",
        "PostLateUpdate.UpdateCustomRenderTextures",
        "PostLateUpdate.UpdateAllRenderers",
        "PostLateUpdate.EnlightenRuntimeUpdate",
        "PostLateUpdate.UpdateAllSkinnedMeshes",
        "PostLateUpdate.ProcessWebSendMessages",
        "PostLateUpdate.SortingGroupsUpdate",
        "PostLateUpdate.UpdateVideoTextures",
        "PostLateUpdate.DirectorRenderImage",
        "PostLateUpdate.PlayerEmitCanvasGeometry",
        "PostLateUpdate.FinishFrameRendering",
        "PostLateUpdate.BatchModeUpdate",
        "PostLateUpdate.PlayerSendFrameComplete",
        "PostLateUpdate.PresentAfterDraw",
        "PostLateUpdate.ClearImmediateRenderers",
        "PostLateUpdate.PlayerSendFramePostPresent",
        "PostLateUpdate.UpdateResolution",
        "PostLateUpdate.InputEndFrame",
        "PostLateUpdate.TriggerEndOfFrameCallbacks",
        "PostLateUpdate.GUIClearEvents",
        "PostLateUpdate.ShaderHandleErrors",
        "PostLateUpdate.ResetInputAxis",
        "PostLateUpdate.MemoryFrameMaintenance",
        "PostLateUpdate.ExecuteGameCenterCallbacks",
        "PostLateUpdate.ProfilerEndFrame",
    };
    expected.insert(expected.end(), std::begin(rest), std::end(rest));
    EXPECT_EQ(expected, g_Calls);
}

TEST_F(PlayerLoopTest, FixedUpdateRepeatsWhileTheFixedClockLagsTheFrameClock)
{
    InitPlayerLoopCallbacks();
    static TimeManager* s_Time;
    s_Time = m_Time;
    // A fixed step sees the fixed clock; the phases after it the frame clock.
    gPlayerLoopCallbacks.FixedUpdate.PhysicsFixedUpdate = []
    {
        Record(s_Time->IsUsingFixedTimeStep() && s_Time->GetDeltaTime() == s_Time->GetFixedDeltaTime()
                   ? "fixed"
                   : "fixed on the wrong clock");
    };
    gPlayerLoopCallbacks.PreUpdate.PhysicsUpdate = [] { Record(s_Time->IsUsingFixedTimeStep() ? "wrong" : "pre"); };

    struct Frame
    {
        double now;
        int fixedSteps;
    };
    const Frame frames[] = {
        {0.0, 1},   // first frame after the reset: no advance, the step at fixed time 0
        {0.5, 1},   // the pause step of 0.02, whatever the gap
        {0.6, 5},   // 0.1 s of real time
        {0.61, 0},  // the fixed clock is not behind
        {2.61, 17}, // a stall: the maximum step of 1/3 s plus the 0.01 s carried
        {2.612, 0}, // the clock does not catch up on the time dropped
    };
    for (const Frame& frame : frames)
    {
        g_Calls.clear();
        FrameAt(frame.now);
        EXPECT_EQ(frame.fixedSteps, CountCalls("fixed")) << frame.now;
        EXPECT_EQ(g_Calls.size(), size_t(frame.fixedSteps + 1)) << frame.now;
        EXPECT_EQ(1, CountCalls("pre")) << frame.now;
    }
}

TEST_F(PlayerLoopTest, WithoutATimeManagerNoFixedStepRuns)
{
    SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
    InstallRecorders();
    PlayerLoop();
    EXPECT_EQ(0, CountCalls("FixedUpdate.ClearLines"));
    EXPECT_EQ(1, CountCalls("PostLateUpdate.ProfilerEndFrame"));
}

TEST_F(PlayerLoopTest, ANestedCallIsRefusedWithTheRecursionErrorAndTheOuterFrameGoesOn)
{
    InstallRecorders();
    gPlayerLoopCallbacks.Update.DirectorUpdate = []
    {
        PlayerLoop();
        PlayerLoop();
    };
    LogCapture log;
    PlayerLoop();
    ASSERT_EQ(2u, log.Count());
    for (const LogCapture::Line& line : log.Get())
    {
        EXPECT_EQ(kLogTypeError, line.type);
        EXPECT_NE(std::string::npos, line.text.find(kRecursionMessage));
    }
    EXPECT_EQ(1, CountCalls("Initialization.PlayerUpdateTime"));
    EXPECT_EQ(1, CountCalls("PostLateUpdate.ProfilerEndFrame"));

    // The next frame is an ordinary one.
    log.Clear();
    gPlayerLoopCallbacks.Update.DirectorUpdate = nullptr;
    PlayerLoop();
    EXPECT_EQ(0u, log.Count());
    EXPECT_EQ(2, CountCalls("PostLateUpdate.ProfilerEndFrame"));
}

TEST_F(PlayerLoopTest, AFrameOnAnotherThreadAssertsAtEveryStepItCalls)
{
    const char kFired[] = "Player loop step Update.DirectorUpdate called on a thread other than the main thread";
    gPlayerLoopCallbacks.Update.DirectorUpdate = [] { Record("Update.DirectorUpdate"); };
    LogCapture log;
    PlayerLoop();
    EXPECT_EQ(0u, log.Count());
    std::thread([] { PlayerLoop(); }).join();
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ(kLogTypeAssert, log.Get()[0].type);
    EXPECT_TRUE(log.Contains(kFired));
    // The check only reports: the step still ran.
    EXPECT_EQ(2, CountCalls("Update.DirectorUpdate"));
}

TEST_F(PlayerLoopTest, AThrowingStepEndsTheFrameAndLeavesTheLoopUsable)
{
    InstallRecorders();
    gPlayerLoopCallbacks.Update.ScriptRunBehaviourUpdate = [] { throw std::runtime_error("managed exception"); };
    EXPECT_THROW(PlayerLoop(), std::runtime_error);
    EXPECT_EQ(0, CountCalls("Update.ScriptRunDelayedDynamicFrameRate"));

    gPlayerLoopCallbacks.Update.ScriptRunBehaviourUpdate = nullptr;
    LogCapture log;
    PlayerLoop();
    EXPECT_EQ(0u, log.Count());
    EXPECT_EQ(1, CountCalls("PostLateUpdate.ProfilerEndFrame"));
}

TEST_F(PlayerLoopTest, InitPlayerLoopCallbacksFillsTheCoreStepsAndKeepsModuleSteps)
{
    static bool s_ModuleStepRan;
    s_ModuleStepRan = false;
    gPlayerLoopCallbacks.FixedUpdate.PhysicsFixedUpdate = [] { s_ModuleStepRan = true; };
    InitPlayerLoopCallbacks();

    EXPECT_NE(nullptr, gPlayerLoopCallbacks.FixedUpdate.PhysicsFixedUpdate);
    gPlayerLoopCallbacks.FixedUpdate.PhysicsFixedUpdate();
    EXPECT_TRUE(s_ModuleStepRan);

    // Core steps of every phase, and the frame event.
    EXPECT_NE(nullptr, gPlayerLoopCallbacks.Initialization.PlayerUpdateTime);
    EXPECT_NE(nullptr, gPlayerLoopCallbacks.EarlyUpdate.UpdatePreloading);
    EXPECT_NE(nullptr, gPlayerLoopCallbacks.FixedUpdate.ScriptRunDelayedTasks);
    EXPECT_NE(nullptr, gPlayerLoopCallbacks.PreUpdate.CheckTexFieldInput);
    EXPECT_NE(nullptr, gPlayerLoopCallbacks.Update.ScriptRunBehaviourUpdate);
    EXPECT_NE(nullptr, gPlayerLoopCallbacks.PreLateUpdate.ScriptRunBehaviourLateUpdate);
    EXPECT_NE(nullptr, gPlayerLoopCallbacks.PostLateUpdate.ProfilerEndFrame);
    EXPECT_NE(nullptr, gPlayerLoopCallbacks.FrameEvents.OnBeforeRenderCallback);
    // Steps of absent modules stay empty.
    EXPECT_EQ(nullptr, gPlayerLoopCallbacks.FixedUpdate.AudioFixedUpdate);
    EXPECT_EQ(nullptr, gPlayerLoopCallbacks.EarlyUpdate.UpdateCanvasRectTransform);
    EXPECT_EQ(nullptr, gPlayerLoopCallbacks.PostLateUpdate.ExecuteGameCenterCallbacks);
    EXPECT_EQ(nullptr, gPlayerLoopCallbacks.UIEvents.WillRenderCanvases);
}

TEST_F(PlayerLoopTest, TheFrameTakesTheWorldPlayingSnapshotAtItsStart)
{
    InitPlayerLoopCallbacks();
    SetWorldPlayingThisFrame(false);
    gPlayerLoopCallbacks.EarlyUpdate.DirectorSampleTime = []
    { Record(IsWorldPlayingThisFrame() ? "playing" : "stopped"); };
    PlayerLoop();
    EXPECT_EQ(1, CountCalls("playing"));
}

// The rendering steps against recording stand-ins of the graphics services.
struct RenderingCase
{
    bool rendering;
    bool batchmode;
    std::vector<std::string> expected;
};

class PlayerLoopRenderingTest : public PlayerLoopTest, public testing::WithParamInterface<RenderingCase>
{
};

// The device the frame reaches through GetGfxDevice(): inside a frame, presenting after drawing.
class FrameDevice : public NullGfxDevice
{
public:
    FrameDevice() { m_InsideFrame = true; }
    void EndFrame() override
    {
        Record("EndFrame");
        NullGfxDevice::EndFrame();
    }
    void ResetFrameStats() override { Record("ResetFrameStats"); }
};

TEST_P(PlayerLoopRenderingTest, RenderingStepsFollowTheRenderingAndBatchModeFlags)
{
    InitPlayerLoopCallbacks();
    FrameDevice device;
    SetMainGfxDevice(&device);
    gPlayerLoopServices.PlayerRender = [](bool) { Record("PlayerRender"); };
    gPlayerLoopServices.PresentAfterDraw = [](int mode) { Record(mode == 1 ? "PresentAfterDraw" : "wrong mode"); };
    gPlayerLoopServices.RenderManagerBatchModeUpdate = [] { Record("BatchModeUpdate"); };
    gPlayerLoopServices.CustomRenderTextureUpdate = [](bool) { Record("CustomRenderTextures"); };
    gPlayerLoopServices.RendererSceneNotifyInvisible = [] { Record("NotifyInvisible"); };
    gPlayerLoopCallbacks.FrameEvents.FrameComplete = [] { Record("FrameComplete"); };
    gPlayerLoopCallbacks.FrameEvents.FramePostPresent = [] { Record("FramePostPresent"); };

    SetNeedToPerformRendering(GetParam().rendering);
    SetIsBatchmode(GetParam().batchmode);
    PlayerLoop();
    SetMainGfxDevice(nullptr);
    EXPECT_EQ(GetParam().expected, g_Calls);
}

INSTANTIATE_TEST_SUITE_P(Flags, PlayerLoopRenderingTest,
                         testing::Values(RenderingCase{true,
                                                       false,
                                                       {"NotifyInvisible", "CustomRenderTextures", "PlayerRender",
                                                        "FrameComplete", "EndFrame", "PresentAfterDraw",
                                                        "FramePostPresent", "ResetFrameStats"}},
                                         RenderingCase{true,
                                                       true,
                                                       {"NotifyInvisible", "CustomRenderTextures", "BatchModeUpdate",
                                                        "FrameComplete", "FramePostPresent", "ResetFrameStats"}},
                                         RenderingCase{false, false, {"ResetFrameStats"}}));

TEST_F(PlayerLoopTest, OnlyATextFieldThatGainsFocusDuringTheFrameResetsTheAxes)
{
    InitPlayerLoopCallbacks();
    static bool s_Focus;
    static bool s_FocusAfterPreUpdate;
    gPlayerLoopServices.InputGetTextFieldInput = [] { return s_Focus; };
    gPlayerLoopServices.InputResetInputAxes = [] { Record("ResetInputAxes"); };
    gPlayerLoopCallbacks.Update.DirectorUpdate = [] { s_Focus = s_FocusAfterPreUpdate; };

    struct Case
    {
        bool focusAtPreUpdate;
        bool focusAtEnd;
        int resets;
    };
    const Case cases[] = {{false, true, 1}, {true, true, 0}, {true, false, 0}, {false, false, 0}};
    for (const Case& c : cases)
    {
        g_Calls.clear();
        s_Focus = c.focusAtPreUpdate;
        s_FocusAfterPreUpdate = c.focusAtEnd;
        PlayerLoop();
        EXPECT_EQ(c.resets, CountCalls("ResetInputAxes")) << c.focusAtPreUpdate << c.focusAtEnd;
    }
}

TEST_F(PlayerLoopTest, CoreStepsReachTheirHookSlotsInOrder)
{
    InitPlayerLoopCallbacks();
    gPlayerLoopServices.RenderBufferGarbageCollect = [](int frames)
    { Record(frames == 15 ? "RenderBufferGarbageCollect(15)" : "wrong frame count"); };
    gPlayerLoopServices.InvokeOnBeforeRender = [] { Record("InvokeOnBeforeRender"); };
    gPlayerLoopCallbacks.Cleanup.CleanUpTextRenderingGarbageCollect = [] { Record("TextGarbageCollect"); };
    gPlayerLoopCallbacks.FrameEvents.FrameStarted[0] = [] { Record("FrameStarted"); };
    gPlayerLoopCallbacks.UIEvents.AlignCanvasRectTransformWithCamera = [] { Record("AlignCanvas"); };
    gPlayerLoopCallbacks.UIEvents.WillRenderCanvases = [] { Record("WillRenderCanvases"); };
    gPlayerLoopCallbacks.UIEvents.CanvasManagerEmitOffScreenGeometry = [] { Record("EmitOffScreen"); };
    gPlayerLoopCallbacks.UIEvents.CanvasmanagerEmitOnScreenGeometry = [] { Record("EmitOnScreen"); };
    PlayerLoop();
    const std::vector<std::string> expected = {"RenderBufferGarbageCollect(15)",
                                               "TextGarbageCollect",
                                               "FrameStarted",
                                               "InvokeOnBeforeRender",
                                               "AlignCanvas",
                                               "WillRenderCanvases",
                                               "EmitOffScreen",
                                               "EmitOnScreen"};
    EXPECT_EQ(expected, g_Calls);
}
} // namespace player_loop_tests
