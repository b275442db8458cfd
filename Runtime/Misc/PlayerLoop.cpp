#include "Runtime/Misc/PlayerLoop.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Interfaces/PlayerLoopServices.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Argv.h"

PlayerLoopCallbacks gPlayerLoopCallbacks;
PlayerLoopServices gPlayerLoopServices;

namespace player_loop_detail
{
bool s_InsidePlayerLoop = false;
bool s_NeedToPerformRendering = false;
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
    InsidePlayerLoopScope(const InsidePlayerLoopScope&) = delete;
    InsidePlayerLoopScope& operator=(const InsidePlayerLoopScope&) = delete;
};

bool IsValidDevice()
{
    return gPlayerLoopServices.GfxIsValidState != nullptr && gPlayerLoopServices.GfxIsValidState();
}

// -1 without a graphics device.
int GetPresentMode()
{
    return gPlayerLoopServices.GfxGetPresentMode != nullptr ? gPlayerLoopServices.GfxGetPresentMode() : -1;
}

void ResetFrameStats()
{
    CallServiceIfSet(gPlayerLoopServices.GfxResetFrameStats);
}

bool GetTextFieldInput()
{
    return gPlayerLoopServices.InputGetTextFieldInput != nullptr && gPlayerLoopServices.InputGetTextFieldInput();
}

void NetworkUpdate(int slot)
{
    if (!IsWorldPlayingThisFrame())
        return;
    if (GameManager* manager = GetGameManagerIfExists(slot))
        manager->NetworkUpdate();
}

void OnBeforeRender()
{
    CallServiceIfSet(gPlayerLoopServices.InvokeOnBeforeRender);
}
} // namespace player_loop_detail

#define ORRERY_PLAYER_LOOP_CALL(Phase, Step)                                                                           \
    if (gPlayerLoopCallbacks.Phase.Step != nullptr)                                                                    \
        gPlayerLoopCallbacks.Phase.Step();

void PlayerLoop()
{
    using namespace player_loop_detail;
    if (s_InsidePlayerLoop)
    {
        DebugStringToFile("An abnormal situation has occurred: the PlayerLoop internal function has been called "
                          "recursively. Please contact Customer Support with a sample project so that we can "
                          "reproduce the problem and troubleshoot it.",
                          0, "", 0, kLogModeError, 0);
        return;
    }
    InsidePlayerLoopScope inside;
    SetWorldPlayingThisFrame(IsWorldPlaying());

    ORRERY_PLAYER_LOOP_INITIALIZATION(ORRERY_PLAYER_LOOP_CALL)
    ORRERY_PLAYER_LOOP_EARLY_UPDATE(ORRERY_PLAYER_LOOP_CALL)

    // The time manager bounds the catch-up; a step may replace or remove it,
    // so it is looked up again before every question.
    for (;;)
    {
        TimeManager* time = GetTimeManagerPtr();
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
    for (PlayerLoopStepFunction hook : gPlayerLoopCallbacks.FrameEvents.FrameStarted)
        CallServiceIfSet(hook);
    CallServiceIfSet(gPlayerLoopCallbacks.FrameEvents.OnBeforeRenderCallback);
}

void PlayerSendFrameComplete(bool callFrameCompleteHook)
{
    RunDelayedFrameEndCalls();
    if (callFrameCompleteHook)
        CallServiceIfSet(gPlayerLoopCallbacks.FrameEvents.FrameComplete);
}

void PlayerUpdateCanvases()
{
    CallServiceIfSet(gPlayerLoopCallbacks.UIEvents.AlignCanvasRectTransformWithCamera);
    CallServiceIfSet(gPlayerLoopCallbacks.UIEvents.WillRenderCanvases);
}

void PlayerCleanupCachedData()
{
    CallServiceIfSet(gPlayerLoopServices.RenderBufferGarbageCollect,
                     player_loop_detail::kRenderBufferGarbageCollectFrames);
    CallServiceIfSet(gPlayerLoopCallbacks.Cleanup.CleanUpTextRenderingGarbageCollect);
}

void SceneLoadingLoop()
{
    Thread::Sleep(0.01);
}

void InitPlayerLoopCallbacks()
{
    using namespace player_loop_detail;
    PlayerLoopCallbacks& slots = gPlayerLoopCallbacks;

    // Initialization.
    struct InitializationPlayerUpdateTimeRegistrator
    {
        static void Forward()
        {
            if (gPlayerLoopServices.AreCamerasUsingMotionVectors != nullptr &&
                gPlayerLoopServices.AreCamerasUsingMotionVectors())
            {
                CallServiceIfSet(gPlayerLoopServices.AdvanceRendererUpdateFrame);
                CallServiceIfSet(gPlayerLoopServices.UpdatePreviousFrameMatrices);
            }
            if (TimeManager* time = GetTimeManagerPtr())
                time->Update();
        }
    };
    slots.Initialization.PlayerUpdateTime = &InitializationPlayerUpdateTimeRegistrator::Forward;

    struct InitializationAsyncUploadTimeSlicedUpdateRegistrator
    {
        static void Forward() { CallServiceIfSet(gPlayerLoopServices.AsyncUploadTimeSlicedUpdate); }
    };
    slots.Initialization.AsyncUploadTimeSlicedUpdate = &InitializationAsyncUploadTimeSlicedUpdateRegistrator::Forward;

    // EarlyUpdate.
    struct EarlyUpdateGpuTimestampRegistrator
    {
        static void Forward() {}
    };
    slots.EarlyUpdate.GpuTimestamp = &EarlyUpdateGpuTimestampRegistrator::Forward;

    struct EarlyUpdateExecuteMainThreadJobsRegistrator
    {
        static void Forward()
        {
            if (BackgroundJobQueue* queue = GetBackgroundJobQueue())
                queue->ExecuteMainThreadJobs();
        }
    };
    slots.EarlyUpdate.ExecuteMainThreadJobs = &EarlyUpdateExecuteMainThreadJobsRegistrator::Forward;

    struct EarlyUpdateProcessMouseInWindowRegistrator
    {
        static void Forward()
        {
            if (!IsBatchmode())
                CallServiceIfSet(gPlayerLoopServices.UpdateCursorInsideWindowFromInputManager);
        }
    };
    slots.EarlyUpdate.ProcessMouseInWindow = &EarlyUpdateProcessMouseInWindowRegistrator::Forward;

    struct EarlyUpdateClearLinesRegistrator
    {
        static void Forward() {}
    };
    slots.EarlyUpdate.ClearLines = &EarlyUpdateClearLinesRegistrator::Forward;

    struct EarlyUpdatePresentBeforeUpdateRegistrator
    {
        static void Forward()
        {
            if (IsBatchmode() || GetPresentMode() != 0)
                return;
            if (gPlayerLoopServices.IsFrameWaitingForPresent != nullptr &&
                gPlayerLoopServices.IsFrameWaitingForPresent())
                CallServiceIfSet(gPlayerLoopServices.PresentAndSync);
        }
    };
    slots.EarlyUpdate.PresentBeforeUpdate = &EarlyUpdatePresentBeforeUpdateRegistrator::Forward;

    struct EarlyUpdateResetFrameStatsAfterPresentRegistrator
    {
        static void Forward()
        {
            if (GetPresentMode() == 0)
                ResetFrameStats();
        }
    };
    slots.EarlyUpdate.ResetFrameStatsAfterPresent = &EarlyUpdateResetFrameStatsAfterPresentRegistrator::Forward;

    slots.EarlyUpdate.UpdatePreloading = &EarlyUpdateUpdatePreloadingRegistrator::Forward;

    struct EarlyUpdateRendererNotifyInvisibleRegistrator
    {
        static void Forward()
        {
            if (NeedToPerformRendering())
                CallServiceIfSet(gPlayerLoopServices.RendererSceneNotifyInvisible);
        }
    };
    slots.EarlyUpdate.RendererNotifyInvisible = &EarlyUpdateRendererNotifyInvisibleRegistrator::Forward;

    struct EarlyUpdatePlayerCleanupCachedDataRegistrator
    {
        static void Forward() { PlayerCleanupCachedData(); }
    };
    slots.EarlyUpdate.PlayerCleanupCachedData = &EarlyUpdatePlayerCleanupCachedDataRegistrator::Forward;

    struct EarlyUpdateUpdateInputManagerRegistrator
    {
        static void Forward()
        {
            if (IsWorldPlayingThisFrame())
                CallServiceIfSet(gPlayerLoopServices.InputProcessInput);
        }
    };
    slots.EarlyUpdate.UpdateInputManager = &EarlyUpdateUpdateInputManagerRegistrator::Forward;

    slots.EarlyUpdate.ScriptRunDelayedStartupFrame = &EarlyUpdateScriptRunDelayedStartupFrameRegistrator::Forward;

    struct EarlyUpdateDeliverIosPlatformEventsRegistrator
    {
        static void Forward() { CallServiceIfSet(gPlayerLoopServices.DeliverPlatformEvents); }
    };
    slots.EarlyUpdate.DeliverIosPlatformEvents = &EarlyUpdateDeliverIosPlatformEventsRegistrator::Forward;

    // FixedUpdate.
    struct FixedUpdateClearLinesRegistrator
    {
        static void Forward() {}
    };
    slots.FixedUpdate.ClearLines = &FixedUpdateClearLinesRegistrator::Forward;
    slots.FixedUpdate.ScriptRunBehaviourFixedUpdate = &FixedUpdateScriptRunBehaviourFixedUpdateRegistrator::Forward;
    slots.FixedUpdate.ScriptRunDelayedFixedFrameRate = &FixedUpdateScriptRunDelayedFixedFrameRateRegistrator::Forward;

    struct FixedUpdateScriptRunDelayedTasksRegistrator
    {
        static void Forward() { CallServiceIfSet(gPlayerLoopServices.InvokeExecuteTasks); }
    };
    slots.FixedUpdate.ScriptRunDelayedTasks = &FixedUpdateScriptRunDelayedTasksRegistrator::Forward;

    // PreUpdate.
    struct PreUpdateCheckTexFieldInputRegistrator
    {
        static void Forward() { s_OldTextFocus = GetTextFieldInput(); }
    };
    slots.PreUpdate.CheckTexFieldInput = &PreUpdateCheckTexFieldInputRegistrator::Forward;

    struct PreUpdateSendMouseEventsRegistrator
    {
        static void Forward()
        {
            if (!IsWorldPlayingThisFrame() || gPlayerLoopServices.UsesOnMouseEvents == nullptr ||
                !gPlayerLoopServices.UsesOnMouseEvents())
                return;
            CallServiceIfSet(gPlayerLoopServices.InvokeDoSendMouseEvents, 1);
        }
    };
    slots.PreUpdate.SendMouseEvents = &PreUpdateSendMouseEventsRegistrator::Forward;

    // Update.
    slots.Update.ScriptRunBehaviourUpdate = &UpdateScriptRunBehaviourUpdateRegistrator::Forward;
    slots.Update.ScriptRunDelayedDynamicFrameRate = &UpdateScriptRunDelayedDynamicFrameRateRegistrator::Forward;

    // PreLateUpdate.
    struct PreLateUpdateUpdateNetworkManagerRegistrator
    {
        static void Forward() { NetworkUpdate(kNetworkManagerSlot); }
    };
    slots.PreLateUpdate.UpdateNetworkManager = &PreLateUpdateUpdateNetworkManagerRegistrator::Forward;

    struct PreLateUpdateUpdateMasterServerInterfaceRegistrator
    {
        static void Forward() { NetworkUpdate(kMasterServerInterfaceSlot); }
    };
    slots.PreLateUpdate.UpdateMasterServerInterface = &PreLateUpdateUpdateMasterServerInterfaceRegistrator::Forward;
    slots.PreLateUpdate.ScriptRunBehaviourLateUpdate = &PreLateUpdateScriptRunBehaviourLateUpdateRegistrator::Forward;

    // PostLateUpdate.
    struct PostLateUpdatePlayerSendFrameStartedRegistrator
    {
        static void Forward() { PlayerSendFrameStarted(); }
    };
    slots.PostLateUpdate.PlayerSendFrameStarted = &PostLateUpdatePlayerSendFrameStartedRegistrator::Forward;
    slots.PostLateUpdate.ScriptRunDelayedDynamicFrameRate =
        &PostLateUpdateScriptRunDelayedDynamicFrameRateRegistrator::Forward;

    struct PostLateUpdatePlayerUpdateCanvasesRegistrator
    {
        static void Forward() { PlayerUpdateCanvases(); }
    };
    slots.PostLateUpdate.PlayerUpdateCanvases = &PostLateUpdatePlayerUpdateCanvasesRegistrator::Forward;

    struct PostLateUpdateUpdateSubstanceRegistrator
    {
        static void Forward() { CallServiceIfSet(gPlayerLoopServices.SubstanceUpdate, false); }
    };
    slots.PostLateUpdate.UpdateSubstance = &PostLateUpdateUpdateSubstanceRegistrator::Forward;

    struct PostLateUpdateUpdateCustomRenderTexturesRegistrator
    {
        static void Forward()
        {
            if (NeedToPerformRendering() && IsValidDevice() && gPlayerLoopServices.CustomRenderTextureUpdate != nullptr)
                gPlayerLoopServices.CustomRenderTextureUpdate(false);
        }
    };
    slots.PostLateUpdate.UpdateCustomRenderTextures = &PostLateUpdateUpdateCustomRenderTexturesRegistrator::Forward;

    struct PostLateUpdateUpdateAllRenderersRegistrator
    {
        static void Forward() { CallServiceIfSet(gPlayerLoopServices.UpdateAllRenderers); }
    };
    slots.PostLateUpdate.UpdateAllRenderers = &PostLateUpdateUpdateAllRenderersRegistrator::Forward;

    struct PostLateUpdateProcessWebSendMessagesRegistrator
    {
        static void Forward() { CallServiceIfSet(gPlayerLoopServices.ProcessWebSendMessages); }
    };
    slots.PostLateUpdate.ProcessWebSendMessages = &PostLateUpdateProcessWebSendMessagesRegistrator::Forward;

    struct PostLateUpdatePlayerEmitCanvasGeometryRegistrator
    {
        static void Forward()
        {
            CallServiceIfSet(gPlayerLoopCallbacks.UIEvents.CanvasManagerEmitOffScreenGeometry);
            CallServiceIfSet(gPlayerLoopCallbacks.UIEvents.CanvasmanagerEmitOnScreenGeometry);
        }
    };
    slots.PostLateUpdate.PlayerEmitCanvasGeometry = &PostLateUpdatePlayerEmitCanvasGeometryRegistrator::Forward;

    struct PostLateUpdateFinishFrameRenderingRegistrator
    {
        static void Forward()
        {
            if (NeedToPerformRendering() && !IsBatchmode() && gPlayerLoopServices.PlayerRender != nullptr)
                gPlayerLoopServices.PlayerRender(false);
        }
    };
    slots.PostLateUpdate.FinishFrameRendering = &PostLateUpdateFinishFrameRenderingRegistrator::Forward;

    struct PostLateUpdateBatchModeUpdateRegistrator
    {
        static void Forward()
        {
            if (NeedToPerformRendering() && IsBatchmode())
                CallServiceIfSet(gPlayerLoopServices.RenderManagerBatchModeUpdate);
        }
    };
    slots.PostLateUpdate.BatchModeUpdate = &PostLateUpdateBatchModeUpdateRegistrator::Forward;

    struct PostLateUpdatePlayerSendFrameCompleteRegistrator
    {
        static void Forward()
        {
            if (NeedToPerformRendering())
                PlayerSendFrameComplete(true);
        }
    };
    slots.PostLateUpdate.PlayerSendFrameComplete = &PostLateUpdatePlayerSendFrameCompleteRegistrator::Forward;

    struct PostLateUpdatePresentAfterDrawRegistrator
    {
        static void Forward()
        {
            if (!NeedToPerformRendering() || IsBatchmode())
                return;
            const int presentMode = GetPresentMode();
            if (presentMode < 0)
                return;
            if (gPlayerLoopServices.GfxIsInsideFrame != nullptr && gPlayerLoopServices.GfxIsInsideFrame())
                CallServiceIfSet(gPlayerLoopServices.GfxEndFrame);
            CallServiceIfSet(gPlayerLoopServices.PresentAfterDraw, presentMode);
        }
    };
    slots.PostLateUpdate.PresentAfterDraw = &PostLateUpdatePresentAfterDrawRegistrator::Forward;

    struct PostLateUpdateClearImmediateRenderersRegistrator
    {
        static void Forward() { CallServiceIfSet(gPlayerLoopServices.RendererSceneClearIntermediateRenderers); }
    };
    slots.PostLateUpdate.ClearImmediateRenderers = &PostLateUpdateClearImmediateRenderersRegistrator::Forward;

    struct PostLateUpdatePlayerSendFramePostPresentRegistrator
    {
        static void Forward()
        {
            if (NeedToPerformRendering())
                CallServiceIfSet(gPlayerLoopCallbacks.FrameEvents.FramePostPresent);
        }
    };
    slots.PostLateUpdate.PlayerSendFramePostPresent = &PostLateUpdatePlayerSendFramePostPresentRegistrator::Forward;

    struct PostLateUpdateUpdateResolutionRegistrator
    {
        static void Forward() { CallServiceIfSet(gPlayerLoopServices.SetRequestedResolution); }
    };
    slots.PostLateUpdate.UpdateResolution = &PostLateUpdateUpdateResolutionRegistrator::Forward;

    struct PostLateUpdateInputEndFrameRegistrator
    {
        static void Forward() { CallServiceIfSet(gPlayerLoopServices.InputEndFrame); }
    };
    slots.PostLateUpdate.InputEndFrame = &PostLateUpdateInputEndFrameRegistrator::Forward;

    struct PostLateUpdateTriggerEndOfFrameCallbacksRegistrator
    {
        static void Forward() { CallServiceIfSet(gPlayerLoopServices.TriggerEndOfFrameCallbacks); }
    };
    slots.PostLateUpdate.TriggerEndOfFrameCallbacks = &PostLateUpdateTriggerEndOfFrameCallbacksRegistrator::Forward;

    struct PostLateUpdateGUIClearEventsRegistrator
    {
        static void Forward() { CallServiceIfSet(gPlayerLoopServices.GUIClearEvents); }
    };
    slots.PostLateUpdate.GUIClearEvents = &PostLateUpdateGUIClearEventsRegistrator::Forward;

    struct PostLateUpdateShaderHandleErrorsRegistrator
    {
        static void Forward() { CallServiceIfSet(gPlayerLoopServices.ShaderHandleErrors); }
    };
    slots.PostLateUpdate.ShaderHandleErrors = &PostLateUpdateShaderHandleErrorsRegistrator::Forward;

    struct PostLateUpdateResetInputAxisRegistrator
    {
        static void Forward()
        {
            // Only a field that gained focus during this frame resets the axes.
            if (GetTextFieldInput() && !s_OldTextFocus)
                CallServiceIfSet(gPlayerLoopServices.InputResetInputAxes);
        }
    };
    slots.PostLateUpdate.ResetInputAxis = &PostLateUpdateResetInputAxisRegistrator::Forward;

    struct PostLateUpdateMemoryFrameMaintenanceRegistrator
    {
        static void Forward() { GetMemoryManager().FrameMaintenance(false); }
    };
    slots.PostLateUpdate.MemoryFrameMaintenance = &PostLateUpdateMemoryFrameMaintenanceRegistrator::Forward;

    struct PostLateUpdateProfilerEndFrameRegistrator
    {
        static void Forward()
        {
            if (GetPresentMode() == 1)
                ResetFrameStats();
        }
    };
    slots.PostLateUpdate.ProfilerEndFrame = &PostLateUpdateProfilerEndFrameRegistrator::Forward;

    slots.FrameEvents.OnBeforeRenderCallback = &OnBeforeRender;
}
