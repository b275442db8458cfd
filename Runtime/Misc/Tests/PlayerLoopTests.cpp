/*
 * Runs whole player loop frames, or single steps, and checks which steps are called, in what order
 * and how often. Steps are function slots in the global gPlayerLoopCallbacks table; tests fill
 * them with recorders or let InitPlayerLoopCallbacks install the core ones, then compare the names
 * collected in g_Calls. PlayerLoopTest blanks the global tables and supplies its own time manager
 * and clock, so a frame's fixed step count is predictable. The derived fixtures add rendering
 * flags or an input manager. Slots replaced by a test must be set after InitPlayerLoopCallbacks or
 * InstallRecorders if they are to override what those install.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyNames.h"
#include "Runtime/Interfaces/PlayerLoopServices.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerRender.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Misc/Tests/FakeTimeSource.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace player_loop_tests
{
using player_test_support::FakeTimeSource;

// Searched for as a substring of the logged line, so text the logger puts around it does not
// matter, but the wording itself must match exactly.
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
// The preprocessor joins the phase and step names into one literal, so the recorded name cannot
// drift from the slot it is stored in. The lambda captures nothing, which is also why tests below
// pass state to their steps through statics.
#define PLAYER_LOOP_TEST_RECORDER(Phase, Step) gPlayerLoopCallbacks.Phase.Step = [] { Record(#Phase "." #Step); };
    ORRERY_PLAYER_LOOP_ALL_STEPS(PLAYER_LOOP_TEST_RECORDER)
#undef PLAYER_LOOP_TEST_RECORDER
}

// Counts exact matches of the whole name; each comparison adds 0 or 1.
int CountCalls(const char* name)
{
    int count = 0;
    for (const std::string& call : g_Calls)
        count += call == name;
    return count;
}

// The managed frame hooks the steps call through the scripting seam.
class RecordingBridge : public NullScriptingBridge
{
public:
    // The bridge is active for exactly as long as the object lives. The destructor installs null
    // rather than an earlier bridge, so two of these should not be nested.
    RecordingBridge() { SetScriptingBridge(this); }
    ~RecordingBridge() override { SetScriptingBridge(nullptr); }
    void InvokeExecuteTasks() override { Record("InvokeExecuteTasks"); }
    void InvokeOnBeforeRender() override { Record("InvokeOnBeforeRender"); }
    // Any skip value other than 1 is logged under another name, so a test counting the expected
    // name fails on a wrong argument.
    void InvokeDoSendMouseEvents(int skip) override { Record(skip == 1 ? "InvokeDoSendMouseEvents" : "wrong skip"); }
};

// Saves the process-wide tables and flags and restores them afterwards; runs
// the frames against a time manager in slot 7 and a fake real clock.
class PlayerLoopTest : public testing::Test
{
protected:
    // The globals are saved before they are blanked; the other way round, TearDown would restore
    // empty tables. Blank tables mean that a frame calls nothing except what the test itself
    // installs.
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
        // The clock is set to 0 before the reset so that the time manager starts from a known
        // reading, and later frame times can be given as plain seconds.
        m_Clock.Set(0.0);
        m_Time->ResetTime(true);
    }
    void TearDown() override
    {
        // Destroyed through the fixture's own pointer, so a test is free to empty the time
        // manager's slot in the context.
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
        // The clock has to move before the frame starts, because the time update is among the
        // frame's first steps.
        m_Clock.Set(now);
        PlayerLoop(false);
    }

    FakeTimeSource m_Clock;
    TimeManager* m_Time = nullptr;

private:
    // Copies of the whole tables, so a test may overwrite any slot without undoing it itself.
    PlayerLoopCallbacks m_SavedCallbacks;
    PlayerLoopServices m_SavedServices;
    bool m_SavedBatchmode = false;
    bool m_SavedRendering = false;
};

TEST_F(PlayerLoopTest, OneFrameRunsEveryStepInPhaseOrderWithFixedUpdateRepeated)
{
    // Frame time 0.02 after the two start-up frames: the fixed clock runs at 0 and 0.02.
    m_Time->Update();
    // Time is advanced by hand here because InstallRecorders also replaces
    // Initialization.PlayerUpdateTime. The frame below therefore runs on the times these two calls
    // left behind.
    m_Time->Update();
    InstallRecorders();
    PlayerLoop(false);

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
    // The complete order of the steps before the fixed phase. Adding, removing or moving a step in
    // the loop means changing these lists to match.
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
    // The phase repeats as a block: all ten steps for fixed time 0, then all ten again for 0.02,
    // not each step twice in a row.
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
    // Comparing the full vectors also catches steps that are called once too often, which a search
    // for single names would miss.
    EXPECT_EQ(expected, g_Calls);
}

TEST_F(PlayerLoopTest, FixedUpdateRepeatsWhileTheFixedClockLagsTheFrameClock)
{
    InitPlayerLoopCallbacks();
    // Static so that the capture-free step lambdas can reach it; assigned separately so that a
    // repeated run of the test does not keep a pointer to an earlier, destroyed manager.
    static TimeManager* s_Time;
    s_Time = m_Time;
    // A fixed step sees the fixed clock; the phases after it the frame clock.
    gPlayerLoopCallbacks.FixedUpdate.PhysicsFixedUpdate = []
    {
        // Either condition failing logs a different name, which lowers the "fixed" count and so
        // shows up in the loop below.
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
    // Frame time builds up as 0, 0.02, 0.12, 0.13, about 0.463 and about 0.465. A fixed step runs
    // for each multiple of 0.02 not yet passed: the third frame covers 0.04 to 0.12, which is 5
    // steps, and the stall covers 0.14 to 0.46, which is 17. The next step is due at 0.48, so the
    // last frame has none.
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
        // The one extra entry is "pre"; a step logged on the wrong clock would replace an expected
        // name and fail the counts next to this one.
        EXPECT_EQ(g_Calls.size(), size_t(frame.fixedSteps + 1)) << frame.now;
        EXPECT_EQ(1, CountCalls("pre")) << frame.now;
    }
}

TEST_F(PlayerLoopTest, WithoutATimeManagerNoFixedStepRuns)
{
    // Emptying the slot leaves the loop with no fixed clock to catch up, so the phase is skipped
    // while the rest of the frame still runs to its last step.
    SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
    InstallRecorders();
    PlayerLoop(false);
    EXPECT_EQ(0, CountCalls("FixedUpdate.ClearLines"));
    EXPECT_EQ(1, CountCalls("PostLateUpdate.ProfilerEndFrame"));
}

TEST_F(PlayerLoopTest, ANestedCallIsRefusedWithTheRecursionErrorAndTheOuterFrameGoesOn)
{
    InstallRecorders();
    gPlayerLoopCallbacks.Update.DirectorUpdate = []
    {
        // Called twice because the first refusal must leave the outer frame marked as running. If
        // it cleared that mark, the second call would start a real nested frame and reach this
        // step again.
        PlayerLoop(false);
        PlayerLoop(false);
    };
    LogCapture log;
    PlayerLoop(false);
    // One error for each refused call.
    ASSERT_EQ(2u, log.Count());
    for (const LogCapture::Line& line : log.Get())
    {
        EXPECT_EQ(kLogTypeError, line.type);
        EXPECT_NE(std::string::npos, line.text.find(kRecursionMessage));
    }
    // A count of 1 shows that the refused calls ran no steps, and the last step's count shows that
    // the outer frame still finished.
    EXPECT_EQ(1, CountCalls("Initialization.PlayerUpdateTime"));
    EXPECT_EQ(1, CountCalls("PostLateUpdate.ProfilerEndFrame"));

    // The next frame is an ordinary one.
    log.Clear();
    // An empty slot is skipped, so this frame makes no nested call.
    gPlayerLoopCallbacks.Update.DirectorUpdate = nullptr;
    PlayerLoop(false);
    EXPECT_EQ(0u, log.Count());
    // g_Calls is not cleared between the frames, so 2 is one for the outer frame and one for this
    // one.
    EXPECT_EQ(2, CountCalls("PostLateUpdate.ProfilerEndFrame"));
}

TEST_F(PlayerLoopTest, AFrameOnAnotherThreadAssertsAtEveryStepItCalls)
{
    const char kFired[] = "Player loop step Update.DirectorUpdate called on a thread other than the main thread";
    // The only slot filled. The check reports per step called, so the frame on the other thread
    // gives exactly one assert.
    gPlayerLoopCallbacks.Update.DirectorUpdate = [] { Record("Update.DirectorUpdate"); };
    LogCapture log;
    PlayerLoop(false);
    EXPECT_EQ(0u, log.Count());
    // Joined at once, so the two threads never touch g_Calls or the log at the same time.
    std::thread([] { PlayerLoop(false); }).join();
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ(kLogTypeAssert, log.Get()[0].type);
    EXPECT_TRUE(log.Contains(kFired));
    // The check only reports: the step still ran.
    EXPECT_EQ(2, CountCalls("Update.DirectorUpdate"));
}

TEST_F(PlayerLoopTest, AThrowingStepEndsTheFrameAndLeavesTheLoopUsable)
{
    InstallRecorders();
    // Throws from the first step of the Update phase; the step right after it is then used to show
    // that the frame stopped there.
    gPlayerLoopCallbacks.Update.ScriptRunBehaviourUpdate = [] { throw std::runtime_error("managed exception"); };
    EXPECT_THROW(PlayerLoop(false), std::runtime_error);
    EXPECT_EQ(0, CountCalls("Update.ScriptRunDelayedDynamicFrameRate"));

    // The second frame logs nothing only if the exception also released the loop's recursion mark.
    // Were it still set, this call would be refused with an error and the last step would not be
    // recorded.
    gPlayerLoopCallbacks.Update.ScriptRunBehaviourUpdate = nullptr;
    LogCapture log;
    PlayerLoop(false);
    EXPECT_EQ(0u, log.Count());
    EXPECT_EQ(1, CountCalls("PostLateUpdate.ProfilerEndFrame"));
}

TEST_F(PlayerLoopTest, InitPlayerLoopCallbacksFillsTheCoreStepsAndKeepsModuleSteps)
{
    static bool s_ModuleStepRan;
    // Reset by hand because a static keeps its value when the test is repeated in one process.
    s_ModuleStepRan = false;
    // Stored before the core steps are installed, to check that the installation leaves slots it
    // does not own alone.
    gPlayerLoopCallbacks.FixedUpdate.PhysicsFixedUpdate = [] { s_ModuleStepRan = true; };
    InitPlayerLoopCallbacks();

    EXPECT_NE(nullptr, gPlayerLoopCallbacks.FixedUpdate.PhysicsFixedUpdate);
    // Called through the slot, since a non-null check alone could not tell the module's step from
    // a replacement.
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
    // The core table leaves these null, and a frame has to pass over them.
    EXPECT_EQ(nullptr, gPlayerLoopCallbacks.EarlyUpdate.UpdateCanvasRectTransform);
    EXPECT_EQ(nullptr, gPlayerLoopCallbacks.PostLateUpdate.ExecuteGameCenterCallbacks);
    EXPECT_EQ(nullptr, gPlayerLoopCallbacks.UIEvents.WillRenderCanvases);
}

TEST_F(PlayerLoopTest, TheFrameTakesTheWorldPlayingSnapshotAtItsStart)
{
    InitPlayerLoopCallbacks();
    // Cleared first, so that "playing" can only be recorded if the frame itself refreshed the
    // value before EarlyUpdate.
    SetWorldPlayingThisFrame(false);
    gPlayerLoopCallbacks.EarlyUpdate.DirectorSampleTime = []
    { Record(IsWorldPlayingThisFrame() ? "playing" : "stopped"); };
    PlayerLoop(false);
    EXPECT_EQ(1, CountCalls("playing"));
}

// The rendering steps against recording stand-ins of the graphics services.
struct RenderingCase
{
    // Selects whether the frame renders at all, through the process-wide flag.
    bool rendering;
    // Given to PlayerLoop as its argument, while the process-wide batch mode flag is set to the
    // opposite.
    bool batchmode;
    // The complete log of the frame, in order; an extra call fails the case as much as a missing
    // one.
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
        // The base call follows the recording so that the device's own frame state is still
        // brought to an end.
        NullGfxDevice::EndFrame();
    }
    void ResetFrameStats() override { Record("ResetFrameStats"); }
    void PresentFrame() override { Record("PresentFrame"); }
};

TEST_P(PlayerLoopRenderingTest, RenderingStepsFollowTheRenderingAndBatchModeFlags)
{
    InitPlayerLoopCallbacks();
    FrameDevice device;
    SetMainGfxDevice(&device);
    // Render state outlives a single frame, so it is reset here and again after the frame;
    // otherwise one parameter set could affect the next.
    ResetPlayerRenderState();
    gPlayerLoopServices.RenderCameras = [](int display) { Record(display == 0 ? "RenderCameras" : "wrong display"); };
    gPlayerLoopServices.RenderManagerBatchModeUpdate = [] { Record("BatchModeUpdate"); };
    gPlayerLoopServices.RendererSceneNotifyInvisible = [] { Record("NotifyInvisible"); };
    gPlayerLoopCallbacks.FrameEvents.FrameComplete = [] { Record("FrameComplete"); };
    gPlayerLoopCallbacks.FrameEvents.FramePostPresent = [] { Record("FramePostPresent"); };

    SetNeedToPerformRendering(GetParam().rendering);
    // The frame's own batch mode counts, not the process-wide flag.
    SetIsBatchmode(!GetParam().batchmode);
    PlayerLoop(GetParam().batchmode);
    // The device lives on the stack, so the global pointer is cleared before the test returns.
    SetMainGfxDevice(nullptr);
    ResetPlayerRenderState();
    EXPECT_EQ(GetParam().expected, g_Calls);
}

// Batch mode puts BatchModeUpdate in place of RenderCameras and drops EndFrame and PresentFrame,
// yet both frame events still fire. With rendering off, the reset of the frame statistics is all
// that remains.
INSTANTIATE_TEST_SUITE_P(Flags, PlayerLoopRenderingTest,
                         testing::Values(RenderingCase{true,
                                                       false,
                                                       {"NotifyInvisible", "RenderCameras", "FrameComplete", "EndFrame",
                                                        "PresentFrame", "FramePostPresent", "ResetFrameStats"}},
                                         RenderingCase{true,
                                                       true,
                                                       {"NotifyInvisible", "BatchModeUpdate", "FrameComplete",
                                                        "FramePostPresent", "ResetFrameStats"}},
                                         RenderingCase{false, false, {"ResetFrameStats"}}));

int Key(const char* name)
{
    return StringToKey(core::string(name));
}

// Runs the frames against an input manager in its slot of the manager context.
class PlayerLoopInputTest : public PlayerLoopTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first because it blanks the tables and clears the log that these
        // tests rely on.
        PlayerLoopTest::SetUp();
        m_Previous = GetManagerPtrFromContext(ManagerContext::kInputManager);
        m_Input = Object::Produce<InputManager>();
        ASSERT_NE(nullptr, m_Input);
        SetManagerPtrInContext(ManagerContext::kInputManager, m_Input);
    }
    void TearDown() override
    {
        // The previous manager goes back into the slot before this one is destroyed, so the
        // context does not keep pointing at a dead object.
        SetManagerPtrInContext(ManagerContext::kInputManager, m_Previous);
        DestroySingleObject(m_Input);
        PlayerLoopTest::TearDown();
    }
    InputManager* m_Input = nullptr;

private:
    Object* m_Previous = nullptr;
};

TEST_F(PlayerLoopInputTest, OnlyATextFieldThatGainsFocusDuringTheFrameResetsTheAxes)
{
    InitPlayerLoopCallbacks();
    // Both statics feed the step lambda below, which cannot capture locals.
    static InputManager* s_Input;
    static bool s_FocusAfterPreUpdate;
    s_Input = m_Input;
    // The Update phase lies between the check of the text field in PreUpdate and the axis reset in
    // PostLateUpdate, so a change of focus made here falls between the two.
    gPlayerLoopCallbacks.Update.DirectorUpdate = []
    {
        s_Input->SetTextFieldInput(s_FocusAfterPreUpdate);
        // A key held from here on is released only by a reset of the axes.
        s_Input->SetKeyState(Key("space"), true);
    };

    struct Case
    {
        bool focusAtPreUpdate;
        bool focusAtEnd;
        bool resets;
    };
    // In the first case PreUpdate sees no focus and the end of the frame does, so the axes are
    // reset and the held key reads as released. In the second the field had focus at both points,
    // so nothing was gained and the key stays down. Losing focus, or never having it, does not
    // reset either.
    const Case cases[] = {{false, true, true}, {true, true, false}, {true, false, false}, {false, false, false}};
    for (const Case& c : cases)
    {
        // Releases the key left over from the previous case, so that each case starts from the
        // same state.
        m_Input->SetKeyState(Key("space"), false);
        m_Input->SetTextFieldInput(c.focusAtPreUpdate);
        s_FocusAfterPreUpdate = c.focusAtEnd;
        PlayerLoop(false);
        // A key that no longer reads as held is the visible sign of a reset.
        EXPECT_EQ(c.resets, !m_Input->GetKey(Key("space"))) << c.focusAtPreUpdate << c.focusAtEnd;
    }
}

TEST_F(PlayerLoopInputTest, InputStepsReachTheManagerInItsSlotAndDoNothingWithoutOne)
{
    InitPlayerLoopCallbacks();
    SetWorldPlayingThisFrame(true);
    // With the slot empty, the four input steps are called directly and must return without
    // touching a manager.
    SetManagerPtrInContext(ManagerContext::kInputManager, nullptr);
    gPlayerLoopCallbacks.EarlyUpdate.UpdateInputManager();
    gPlayerLoopCallbacks.PostLateUpdate.InputEndFrame();
    gPlayerLoopCallbacks.PreUpdate.CheckTexFieldInput();
    gPlayerLoopCallbacks.PostLateUpdate.ResetInputAxis();

    SetManagerPtrInContext(ManagerContext::kInputManager, m_Input);
    // The value is set on joystick 2 but read back from joystick 0 after the update, so the update
    // step has to have carried it over.
    m_Input->SetJoystickPosition(2, 1, 0.75f);
    gPlayerLoopCallbacks.EarlyUpdate.UpdateInputManager();
    EXPECT_EQ(0.75f, m_Input->GetJoystickPosition(0, 1));
    m_Input->SetKeyState(Key("space"), true);
    // The end of the input frame drops the "pressed this frame" state while the key itself stays
    // held, hence the two different results below.
    gPlayerLoopCallbacks.PostLateUpdate.InputEndFrame();
    EXPECT_FALSE(m_Input->GetKeyDown(Key("space")));
    EXPECT_TRUE(m_Input->GetKey(Key("space")));
}

TEST_F(PlayerLoopTest, ScriptingStepsReachTheScriptingBridge)
{
    InitPlayerLoopCallbacks();
    // Declared after the core steps are installed and removed by its destructor when the test
    // ends.
    RecordingBridge bridge;
    Object* const previous = GetManagerPtrFromContext(ManagerContext::kBuildSettings);
    BuildSettings* settings = Object::Produce<BuildSettings>();
    ASSERT_NE(nullptr, settings);

    // Mouse events go only while the world plays and the build says it uses them.
    struct Case
    {
        bool playing;
        bool withSettings;
        bool expected;
    };
    // Starts from the one combination that sends events, then takes away one condition at a time.
    const Case cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
    for (const Case& c : cases)
    {
        g_Calls.clear();
        // A null slot stands for a player without build settings; the step must then send nothing
        // rather than fail.
        SetManagerPtrInContext(ManagerContext::kBuildSettings, c.withSettings ? settings : nullptr);
        SetWorldPlayingThisFrame(c.playing);
        gPlayerLoopCallbacks.PreUpdate.SendMouseEvents();
        EXPECT_EQ(c.expected ? 1 : 0, CountCalls("InvokeDoSendMouseEvents")) << c.playing << c.withSettings;
    }
    g_Calls.clear();
    gPlayerLoopCallbacks.FixedUpdate.ScriptRunDelayedTasks();
    // Compares the whole log, so the delayed tasks step may call no other recorded hook.
    EXPECT_EQ(std::vector<std::string>{"InvokeExecuteTasks"}, g_Calls);

    // The slot is restored before the settings object is destroyed, because the last case's value
    // must not stay behind and the slot must not refer to a destroyed object.
    SetManagerPtrInContext(ManagerContext::kBuildSettings, previous);
    DestroySingleObject(settings);
}

TEST_F(PlayerLoopTest, CoreStepsReachTheirHookSlotsInOrder)
{
    InitPlayerLoopCallbacks();
    RecordingBridge bridge;
    gPlayerLoopCallbacks.Cleanup.CleanUpTextRenderingGarbageCollect = [] { Record("TextGarbageCollect"); };
    // FrameStarted is an array of hooks; only its first entry is filled here.
    gPlayerLoopCallbacks.FrameEvents.FrameStarted[0] = [] { Record("FrameStarted"); };
    gPlayerLoopCallbacks.UIEvents.AlignCanvasRectTransformWithCamera = [] { Record("AlignCanvas"); };
    gPlayerLoopCallbacks.UIEvents.WillRenderCanvases = [] { Record("WillRenderCanvases"); };
    gPlayerLoopCallbacks.UIEvents.CanvasManagerEmitOffScreenGeometry = [] { Record("EmitOffScreen"); };
    gPlayerLoopCallbacks.UIEvents.CanvasmanagerEmitOnScreenGeometry = [] { Record("EmitOnScreen"); };
    PlayerLoop(false);
    // InvokeExecuteTasks appears once because the first frame after a time reset makes a single
    // fixed step. It comes after the text cleanup of EarlyUpdate and before the PostLateUpdate
    // hooks, which make up the rest of the list.
    const std::vector<std::string> expected = {"TextGarbageCollect",   "InvokeExecuteTasks", "FrameStarted",
                                               "InvokeOnBeforeRender", "AlignCanvas",        "WillRenderCanvases",
                                               "EmitOffScreen",        "EmitOnScreen"};
    EXPECT_EQ(expected, g_Calls);
}

TEST_F(PlayerLoopTest, CleanupCachedDataCollectsPoolTexturesUnusedForSixteenFrames)
{
    RenderBufferManager& pool = GetRenderBufferManager();
    RenderTextureDesc desc;
    desc.flags |= kRTFlagCreatedFromScript; // no surfaces needed
    RenderTexture* texture = pool.GetTempBuffer(desc);
    ASSERT_NE(nullptr, texture);
    // The id is kept because the pointer cannot be used once the pool has destroyed the texture;
    // looking the id up tells whether the object still exists.
    const int id = texture->GetInstanceID();
    // From here the texture is back in the pool and counts as unused.
    pool.ReleaseTempBuffer(texture);
    for (int frame = 1; frame <= 15; ++frame)
        PlayerCleanupCachedData();
    EXPECT_NE(nullptr, Object::IDToPointer(id));
    // Fifteen cleanups keep the texture and the sixteenth destroys it, which pins the limit from
    // both sides.
    PlayerCleanupCachedData();
    EXPECT_EQ(nullptr, Object::IDToPointer(id));
}
} // namespace player_loop_tests
