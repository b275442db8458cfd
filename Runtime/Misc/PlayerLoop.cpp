/*
 * Runs one frame as a sequence of phases whose steps are function pointers in
 * gPlayerLoopCallbacks. InitPlayerLoopCallbacks fills the core slots and has to run before the
 * first frame, as PlayerLoop passes over empty slots without a word. PlayerLoop goes through the
 * phases in order and repeats FixedUpdate as often as the time manager asks. The steps take no
 * parameters and communicate through file-level state: the batch mode, the rendering request and
 * the text focus seen earlier in the frame. Work of optional subsystems goes through
 * gPlayerLoopServices, where a null entry means that the work is left out.
 */
#include "Runtime/Misc/PlayerLoop.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Interfaces/PlayerLoopServices.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Core/Callbacks/EndOfFrameCallbacks.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerRender.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Serialize/TextureLoadingServices.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Threads/Thread.h"

PlayerLoopCallbacks gPlayerLoopCallbacks;
PlayerLoopServices gPlayerLoopServices;

namespace player_loop_detail
{
bool s_InsidePlayerLoop = false;
// False until SetNeedToPerformRendering is called. While it is false the loop still updates, but
// the steps that draw, complete and present the frame do nothing.
bool s_NeedToPerformRendering = false;
// The running frame's batch mode, as PlayerLoop was given it; the steps are
// parameterless slots, so the frame keeps it for them.
bool s_BatchMode = false;
// Written in PreUpdate and compared in PostLateUpdate, so that a change of focus within one frame
// can be noticed.
bool s_OldTextFocus = false;

// Frames of disuse after which free pooled render textures go.
constexpr int kRenderBufferGarbageCollectFrames = 15;
// Network manager and master-server interface.
constexpr int kNetworkManagerSlot = 13;
constexpr int kMasterServerInterfaceSlot = 14;

// Clears the re-entry flag however the frame ends, a propagating managed
// exception included.
class InsidePlayerLoopScope
{
public:
    InsidePlayerLoopScope() { s_InsidePlayerLoop = true; }
    ~InsidePlayerLoopScope() { s_InsidePlayerLoop = false; }
    // A copy would clear the flag when it is destroyed, while the frame is still running.
    InsidePlayerLoopScope(const InsidePlayerLoopScope&) = delete;
    InsidePlayerLoopScope& operator=(const InsidePlayerLoopScope&) = delete;
};

// Without a back end the null device answers (renderer 4, the batch-mode path).
bool IsValidDevice()
{
    return GetGfxDevice().IsValidState();
}

// The number selects where a frame's work is finished. With 0 the waiting frame is presented and
// the statistics are reset in EarlyUpdate; with 1 the statistics are reset in PostLateUpdate; a
// negative value makes the present step after drawing return at once.
int GetPresentMode()
{
    return int(GetGfxDevice().GetPresentMode());
}

void ResetFrameStats()
{
    GetGfxDevice().ResetFrameStats();
}

// Without an input manager no field counts as focused.
bool GetTextFieldInput()
{
    const InputManager* input = GetInputManager();
    return input != nullptr && input->GetTextFieldInput();
}

// Here and in the steps below, plain flag and slot reads come before the calls
// that fetch other flags: the slot or service is empty in most frames.
void NetworkUpdate(int slot)
{
    // The slot may be empty, and the manager is updated only in frames that count as playing.
    GameManager* manager = GetGameManagerIfExists(slot);
    if (manager != nullptr && IsWorldPlayingThisFrame())
        manager->NetworkUpdate();
}

void OnBeforeRender()
{
    GetScriptingBridge().InvokeOnBeforeRender();
}

bool UsesOnMouseEvents()
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    return settings != nullptr && settings->GetUsesOnMouseEvents();
}
} // namespace player_loop_detail

// The steps belong to the main thread; a frame run from another thread logs an
// assertion at every step it calls (compiled out with NDEBUG).
#ifndef NDEBUG
#define ORRERY_PLAYER_LOOP_ASSERT_OWNING_THREAD(Phase, Step)                                                           \
    AssertMsg(CurrentThreadIsMainThread(), "Player loop step %s called on a thread other than the main thread",        \
              #Phase "." #Step)
#else
// Expands to nothing, so the call macro below can use it in both kinds of build.
#define ORRERY_PLAYER_LOOP_ASSERT_OWNING_THREAD(Phase, Step)
#endif

// Applied to each phase and step pair named by the phase lists. The slot is read when its turn
// comes, so a step that sets or clears a later slot changes the frame already running.
#define ORRERY_PLAYER_LOOP_CALL(Phase, Step)                                                                           \
    if (gPlayerLoopCallbacks.Phase.Step != nullptr)                                                                    \
    {                                                                                                                  \
        ORRERY_PLAYER_LOOP_ASSERT_OWNING_THREAD(Phase, Step);                                                          \
        gPlayerLoopCallbacks.Phase.Step();                                                                             \
    }

void PlayerLoop(bool batchMode)
{
    using namespace player_loop_detail;
    // A nested call has to leave before the scope object is built. Its destructor would otherwise
    // clear the flag while the outer frame is still running, and a further nested call would get
    // through.
    if (s_InsidePlayerLoop)
    {
        DebugStringToFile("An abnormal situation has occurred: the PlayerLoop internal function has been called "
                          "recursively. Please contact Customer Support with a sample project so that we can "
                          "reproduce the problem and troubleshoot it.",
                          0, "", 0, kLogModeError, 0);
        return;
    }
    InsidePlayerLoopScope inside;
    // Set before the first step, since steps read it in place of a parameter.
    s_BatchMode = batchMode;
    // The playing state is taken once per frame. If a script pauses halfway through, steps that
    // ask IsWorldPlayingThisFrame still agree with those that ran before the change.
    SetWorldPlayingThisFrame(IsWorldPlaying());

    // The order of steps within a phase comes from these lists, not from the order in which the
    // slots are assigned.
    ORRERY_PLAYER_LOOP_INITIALIZATION(ORRERY_PLAYER_LOOP_CALL)
    ORRERY_PLAYER_LOOP_EARLY_UPDATE(ORRERY_PLAYER_LOOP_CALL)

    // The time manager bounds the catch-up; a step may replace or remove it,
    // so it is looked up again before every question.
    for (;;)
    {
        TimeManager* time = GetTimeManagerPtr();
        // If StepFixedTime answers true three times and then false, FixedUpdate runs three times
        // in this frame; if the first answer is false, or there is no time manager, it is skipped
        // altogether.
        if (time == nullptr || !time->StepFixedTime())
            break;
        ORRERY_PLAYER_LOOP_FIXED_UPDATE(ORRERY_PLAYER_LOOP_CALL)
    }

    ORRERY_PLAYER_LOOP_PRE_UPDATE(ORRERY_PLAYER_LOOP_CALL)
    ORRERY_PLAYER_LOOP_UPDATE(ORRERY_PLAYER_LOOP_CALL)
    ORRERY_PLAYER_LOOP_PRE_LATE_UPDATE(ORRERY_PLAYER_LOOP_CALL)
    ORRERY_PLAYER_LOOP_POST_LATE_UPDATE(ORRERY_PLAYER_LOOP_CALL)
}

#undef ORRERY_PLAYER_LOOP_CALL
#undef ORRERY_PLAYER_LOOP_ASSERT_OWNING_THREAD

bool NeedToPerformRendering()
{
    return player_loop_detail::s_NeedToPerformRendering;
}

void SetNeedToPerformRendering(bool value)
{
    player_loop_detail::s_NeedToPerformRendering = value;
}

void PlayerSendFrameStarted()
{
    // The listed hooks go first and the before-render callback last, so that callback sees what
    // the hooks have done.
    for (PlayerLoopStepFunction hook : gPlayerLoopCallbacks.FrameEvents.FrameStarted)
        CallServiceIfSet(hook);
    CallServiceIfSet(gPlayerLoopCallbacks.FrameEvents.OnBeforeRenderCallback);
}

void PlayerSendFrameComplete(bool callFrameCompleteHook)
{
    // The delayed calls run whatever the argument is; it controls only the hook. They come first,
    // so the hook sees their results.
    RunDelayedFrameEndCalls();
    if (callFrameCompleteHook)
        CallServiceIfSet(gPlayerLoopCallbacks.FrameEvents.FrameComplete);
}

void PlayerUpdateCanvases()
{
    // Canvases are aligned with their camera before the will-render event, so its handlers work
    // with the aligned transforms.
    CallServiceIfSet(gPlayerLoopCallbacks.UIEvents.AlignCanvasRectTransformWithCamera);
    CallServiceIfSet(gPlayerLoopCallbacks.UIEvents.WillRenderCanvases);
}

void PlayerCleanupCachedData()
{
    GetRenderBufferManager().GarbageCollect(player_loop_detail::kRenderBufferGarbageCollectFrames);
    CallServiceIfSet(gPlayerLoopCallbacks.Cleanup.CleanUpTextRenderingGarbageCollect);
}

void SceneLoadingLoop()
{
    Thread::Sleep(0.01);
}

// The core steps, one named function each; a step that belongs to another
// module forwards to that module (or to its service entry while it is absent).
namespace player_loop_steps
{
using namespace player_loop_detail;

void InitializationPlayerUpdateTime()
{
    // Both motion-vector services run before the time manager's update. The question has its own
    // null check because its answer is needed; without the service, cameras are taken not to use
    // motion vectors.
    if (gPlayerLoopServices.AreCamerasUsingMotionVectors != nullptr &&
        gPlayerLoopServices.AreCamerasUsingMotionVectors())
    {
        CallServiceIfSet(gPlayerLoopServices.AdvanceRendererUpdateFrame);
        CallServiceIfSet(gPlayerLoopServices.UpdatePreviousFrameMatrices);
    }
    if (TimeManager* time = GetTimeManagerPtr())
        time->Update();
}

void InitializationAsyncUploadTimeSlicedUpdate()
{
    GetAsyncUploadManager().TimeSlicedUpdate();
}

// Does nothing, but its slot is filled like the others. The two ClearLines steps below are the
// same.
void EarlyUpdateGpuTimestamp() {}

void EarlyUpdateExecuteMainThreadJobs()
{
    if (BackgroundJobQueue* queue = GetBackgroundJobQueue())
        queue->ExecuteMainThreadJobs();
}

// The cursor is inside the window while the input manager's mouse position is on the screen.
void EarlyUpdateProcessMouseInWindow()
{
    ScreenManager* screen = GetScreenManagerPtr();
    const InputManager* input = GetInputManager();
    // All three conditions have to hold before the position is read: a frame outside batch mode, a
    // screen and an input manager.
    if (s_BatchMode || screen == nullptr || input == nullptr)
        return;
    const Vector2f position = input->GetMousePosition();
    screen->UpdateCursorInsideWindowFromInputManager(position.x, position.y);
}

void EarlyUpdateClearLines() {}

void EarlyUpdatePresentBeforeUpdate()
{
    // Only present mode 0 leaves a finished frame to be shown here, at the start of the next one.
    // Batch mode has nothing to show.
    if (s_BatchMode || GetPresentMode() != 0)
        return;
    // No frame is waiting when none has been drawn yet, for example in the first frame.
    if (IsFrameWaitingForPresent())
        PresentAndSync();
}

void EarlyUpdateResetFrameStatsAfterPresent()
{
    // Batch mode is not tested, so the statistics start afresh there too. The counterpart for mode
    // 1 is PostLateUpdateProfilerEndFrame.
    if (GetPresentMode() == 0)
        ResetFrameStats();
}

void EarlyUpdateRendererNotifyInvisible()
{
    if (NeedToPerformRendering())
        CallServiceIfSet(gPlayerLoopServices.RendererSceneNotifyInvisible);
}

void EarlyUpdatePlayerCleanupCachedData()
{
    PlayerCleanupCachedData();
}

void EarlyUpdateUpdateInputManager()
{
    InputManager* input = GetInputManager();
    // Input is processed only in playing frames, whereas PostLateUpdateInputEndFrame runs in
    // paused frames as well.
    if (input != nullptr && IsWorldPlayingThisFrame())
        input->ProcessInput();
}

void FixedUpdateClearLines() {}

void FixedUpdateScriptRunDelayedTasks()
{
    GetScriptingBridge().InvokeExecuteTasks();
}

void PreUpdateCheckTexFieldInput()
{
    // Taken before the Update phases, so that PostLateUpdateResetInputAxis can tell a new focus
    // from one that was already there.
    s_OldTextFocus = GetTextFieldInput();
}

void PreUpdateSendMouseEvents()
{
    // Both tests avoid a call into the scripting bridge that would have no use: the world is not
    // playing, or the build settings are absent or do not ask for mouse events.
    if (!IsWorldPlayingThisFrame() || !UsesOnMouseEvents())
        return;
    GetScriptingBridge().InvokeDoSendMouseEvents(1);
}

void PreLateUpdateUpdateNetworkManager()
{
    NetworkUpdate(kNetworkManagerSlot);
}

void PreLateUpdateUpdateMasterServerInterface()
{
    NetworkUpdate(kMasterServerInterfaceSlot);
}

void PostLateUpdatePlayerSendFrameStarted()
{
    PlayerSendFrameStarted();
}

void PostLateUpdatePlayerUpdateCanvases()
{
    PlayerUpdateCanvases();
}

// The procedural-texture system exists only when its player switch asks for it.
void PostLateUpdateUpdateSubstance()
{
    if (SubstanceSystemInterface* substances = GetSubstanceSystemPtr())
        substances->Update(false);
}

void PostLateUpdateUpdateAllRenderers()
{
    CallServiceIfSet(gPlayerLoopServices.UpdateAllRenderers);
}

void PostLateUpdatePlayerEmitCanvasGeometry()
{
    // Off-screen geometry is emitted before on-screen geometry; each hook may be missing without
    // affecting the other.
    CallServiceIfSet(gPlayerLoopCallbacks.UIEvents.CanvasManagerEmitOffScreenGeometry);
    CallServiceIfSet(gPlayerLoopCallbacks.UIEvents.CanvasmanagerEmitOnScreenGeometry);
}

void PostLateUpdateFinishFrameRendering()
{
    // Together with PostLateUpdateBatchModeUpdate this forms an either-or: when rendering is
    // requested, an ordinary frame goes to PlayerRender and a batch-mode frame to the render
    // manager service.
    if (NeedToPerformRendering() && !s_BatchMode)
        PlayerRender(false);
}

void PostLateUpdateBatchModeUpdate()
{
    if (NeedToPerformRendering() && gPlayerLoopServices.RenderManagerBatchModeUpdate != nullptr && s_BatchMode)
        gPlayerLoopServices.RenderManagerBatchModeUpdate();
}

void PostLateUpdatePlayerSendFrameComplete()
{
    // Passes true, so the frame-complete hook is called as well. When rendering is not requested,
    // the delayed frame-end calls are not run from here either.
    if (NeedToPerformRendering())
        PlayerSendFrameComplete(true);
}

void PostLateUpdatePresentAfterDraw()
{
    if (!NeedToPerformRendering() || s_BatchMode)
        return;
    // Read once, so the test and the present call below use the same mode.
    const int presentMode = GetPresentMode();
    if (presentMode < 0)
        return;
    GfxDevice& device = GetGfxDevice();
    // The device's frame has to be closed before it is presented. It may be closed already, in
    // which case a second EndFrame would be unbalanced.
    if (device.IsInsideFrame())
        device.EndFrame();
    PresentAfterDraw(GfxPresentMode(presentMode));
}

void PostLateUpdateClearImmediateRenderers()
{
    // Runs whether or not the frame was rendered, so intermediate renderers do not pile up over
    // frames that draw nothing.
    CallServiceIfSet(gPlayerLoopServices.RendererSceneClearIntermediateRenderers);
}

void PostLateUpdatePlayerSendFramePostPresent()
{
    if (NeedToPerformRendering())
        CallServiceIfSet(gPlayerLoopCallbacks.FrameEvents.FramePostPresent);
}

void PostLateUpdateUpdateResolution()
{
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->SetRequestedResolution();
}

void PostLateUpdateInputEndFrame()
{
    if (InputManager* input = GetInputManager())
        input->InputEndFrame();
}

void PostLateUpdateTriggerEndOfFrameCallbacks()
{
    TriggerEndOfFrameCallbacks();
}

// Events no GUI script used were left for scripts to pop during the frame.
void PostLateUpdateGUIClearEvents()
{
    GetGUIEventManager().ClearEvents();
}

void PostLateUpdateShaderHandleErrors()
{
    Shader::HandleShadersWithErrors();
}

void PostLateUpdateResetInputAxis()
{
    // Only a field that gained focus during this frame resets the axes.
    InputManager* input = GetInputManager();
    // With no focus in PreUpdate and focus now, the axes are reset, so keys held for the game do
    // not carry on while the user types. Focus at both points, or focus lost in between, leaves
    // them alone.
    if (input != nullptr && input->GetTextFieldInput() && !s_OldTextFocus)
        input->ResetInputAxes();
}

void PostLateUpdateMemoryFrameMaintenance()
{
    GetMemoryManager().FrameMaintenance(false);
}

void PostLateUpdateProfilerEndFrame()
{
    // Counterpart of the reset in EarlyUpdate: modes 0 and 1 each reset once per frame, and other
    // modes are not reset by either step.
    if (GetPresentMode() == 1)
        ResetFrameStats();
}
} // namespace player_loop_steps

// Consists of plain assignments, so calling it again puts the same functions back and overwrites
// whatever another module stored in these slots. Slots not named here, such as the UI events and
// most frame hooks, keep their contents.
void InitPlayerLoopCallbacks()
{
    using namespace player_loop_detail;
    PlayerLoopCallbacks& slots = gPlayerLoopCallbacks;

    // Initialization.
    slots.Initialization.PlayerUpdateTime = &player_loop_steps::InitializationPlayerUpdateTime;
    slots.Initialization.AsyncUploadTimeSlicedUpdate = &player_loop_steps::InitializationAsyncUploadTimeSlicedUpdate;

    // EarlyUpdate.
    slots.EarlyUpdate.GpuTimestamp = &player_loop_steps::EarlyUpdateGpuTimestamp;
    slots.EarlyUpdate.ExecuteMainThreadJobs = &player_loop_steps::EarlyUpdateExecuteMainThreadJobs;
    slots.EarlyUpdate.ProcessMouseInWindow = &player_loop_steps::EarlyUpdateProcessMouseInWindow;
    slots.EarlyUpdate.ClearLines = &player_loop_steps::EarlyUpdateClearLines;
    slots.EarlyUpdate.PresentBeforeUpdate = &player_loop_steps::EarlyUpdatePresentBeforeUpdate;
    slots.EarlyUpdate.ResetFrameStatsAfterPresent = &player_loop_steps::EarlyUpdateResetFrameStatsAfterPresent;
    // The Forward functions used here and below come from registrator classes outside this file,
    // so those steps are changed in their own modules. The remaining slots point to the functions
    // above.
    slots.EarlyUpdate.UpdatePreloading = &EarlyUpdateUpdatePreloadingRegistrator::Forward;
    slots.EarlyUpdate.RendererNotifyInvisible = &player_loop_steps::EarlyUpdateRendererNotifyInvisible;
    slots.EarlyUpdate.PlayerCleanupCachedData = &player_loop_steps::EarlyUpdatePlayerCleanupCachedData;
    slots.EarlyUpdate.UpdateInputManager = &player_loop_steps::EarlyUpdateUpdateInputManager;
    slots.EarlyUpdate.ScriptRunDelayedStartupFrame = &EarlyUpdateScriptRunDelayedStartupFrameRegistrator::Forward;

    // FixedUpdate.
    slots.FixedUpdate.ClearLines = &player_loop_steps::FixedUpdateClearLines;
    slots.FixedUpdate.ScriptRunBehaviourFixedUpdate = &FixedUpdateScriptRunBehaviourFixedUpdateRegistrator::Forward;
    slots.FixedUpdate.ScriptRunDelayedFixedFrameRate = &FixedUpdateScriptRunDelayedFixedFrameRateRegistrator::Forward;
    slots.FixedUpdate.ScriptRunDelayedTasks = &player_loop_steps::FixedUpdateScriptRunDelayedTasks;

    // PreUpdate.
    slots.PreUpdate.CheckTexFieldInput = &player_loop_steps::PreUpdateCheckTexFieldInput;
    slots.PreUpdate.SendMouseEvents = &player_loop_steps::PreUpdateSendMouseEvents;

    // Update.
    slots.Update.ScriptRunBehaviourUpdate = &UpdateScriptRunBehaviourUpdateRegistrator::Forward;
    slots.Update.ScriptRunDelayedDynamicFrameRate = &UpdateScriptRunDelayedDynamicFrameRateRegistrator::Forward;

    // PreLateUpdate.
    slots.PreLateUpdate.UpdateNetworkManager = &player_loop_steps::PreLateUpdateUpdateNetworkManager;
    slots.PreLateUpdate.UpdateMasterServerInterface = &player_loop_steps::PreLateUpdateUpdateMasterServerInterface;
    slots.PreLateUpdate.ScriptRunBehaviourLateUpdate = &PreLateUpdateScriptRunBehaviourLateUpdateRegistrator::Forward;

    // PostLateUpdate.
    slots.PostLateUpdate.PlayerSendFrameStarted = &player_loop_steps::PostLateUpdatePlayerSendFrameStarted;
    // Shares its name with a slot of the Update phase but has its own registrator, so the two are
    // separate steps and both run in a frame.
    slots.PostLateUpdate.ScriptRunDelayedDynamicFrameRate =
        &PostLateUpdateScriptRunDelayedDynamicFrameRateRegistrator::Forward;
    slots.PostLateUpdate.PlayerUpdateCanvases = &player_loop_steps::PostLateUpdatePlayerUpdateCanvases;
    slots.PostLateUpdate.UpdateSubstance = &player_loop_steps::PostLateUpdateUpdateSubstance;
    slots.PostLateUpdate.UpdateAllRenderers = &player_loop_steps::PostLateUpdateUpdateAllRenderers;
    slots.PostLateUpdate.PlayerEmitCanvasGeometry = &player_loop_steps::PostLateUpdatePlayerEmitCanvasGeometry;
    slots.PostLateUpdate.FinishFrameRendering = &player_loop_steps::PostLateUpdateFinishFrameRendering;
    slots.PostLateUpdate.BatchModeUpdate = &player_loop_steps::PostLateUpdateBatchModeUpdate;
    slots.PostLateUpdate.PlayerSendFrameComplete = &player_loop_steps::PostLateUpdatePlayerSendFrameComplete;
    slots.PostLateUpdate.PresentAfterDraw = &player_loop_steps::PostLateUpdatePresentAfterDraw;
    slots.PostLateUpdate.ClearImmediateRenderers = &player_loop_steps::PostLateUpdateClearImmediateRenderers;
    slots.PostLateUpdate.PlayerSendFramePostPresent = &player_loop_steps::PostLateUpdatePlayerSendFramePostPresent;
    slots.PostLateUpdate.UpdateResolution = &player_loop_steps::PostLateUpdateUpdateResolution;
    slots.PostLateUpdate.InputEndFrame = &player_loop_steps::PostLateUpdateInputEndFrame;
    slots.PostLateUpdate.TriggerEndOfFrameCallbacks = &player_loop_steps::PostLateUpdateTriggerEndOfFrameCallbacks;
    slots.PostLateUpdate.GUIClearEvents = &player_loop_steps::PostLateUpdateGUIClearEvents;
    slots.PostLateUpdate.ShaderHandleErrors = &player_loop_steps::PostLateUpdateShaderHandleErrors;
    slots.PostLateUpdate.ResetInputAxis = &player_loop_steps::PostLateUpdateResetInputAxis;
    slots.PostLateUpdate.MemoryFrameMaintenance = &player_loop_steps::PostLateUpdateMemoryFrameMaintenance;
    slots.PostLateUpdate.ProfilerEndFrame = &player_loop_steps::PostLateUpdateProfilerEndFrame;
    // Belongs to no phase: PlayerSendFrameStarted calls it after the frame-started hooks.
    slots.FrameEvents.OnBeforeRenderCallback = &OnBeforeRender;
}
