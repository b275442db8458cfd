#pragma once
// One engine frame is one call of PlayerLoop: it walks the step slots of
// gPlayerLoopCallbacks phase by phase and calls every slot that holds a
// function. Modules store their steps at their own initialisation, as the static
// Forward of a registrator named after phase and step:
//
//   void PhysicsManager::InitializeClass()
//   {
//       struct FixedUpdatePhysicsFixedUpdateRegistrator
//       {
//           static void Forward() { ... }
//       };
//       gPlayerLoopCallbacks.FixedUpdate.PhysicsFixedUpdate = &FixedUpdatePhysicsFixedUpdateRegistrator::Forward;
//   }
//   // its clean-up stores null again
//
//   InitPlayerLoopCallbacks();        // the core steps, last step of engine start-up
//   SetNeedToPerformRendering(true);  // the shell, before each frame
//   PlayerLoop();                     // main thread, once per display-link tick
//
// Phases run in the order Initialization, EarlyUpdate, FixedUpdate (repeated
// while the time manager's fixed clock lags), PreUpdate, Update, PreLateUpdate,
// PostLateUpdate; within a phase the steps run in the order of the lists below.
// Main thread only; nothing is locked.
#include "Runtime/GameCode/FrameClock.h"

// The steps of each phase in frame order: X(Phase, Step). A slot is
// gPlayerLoopCallbacks.Phase.Step.
#define ORRERY_PLAYER_LOOP_INITIALIZATION(X)                                                                           \
    X(Initialization, PlayerUpdateTime)                                                                                \
    X(Initialization, AsyncUploadTimeSlicedUpdate)

#define ORRERY_PLAYER_LOOP_EARLY_UPDATE(X)                                                                             \
    X(EarlyUpdate, GpuTimestamp)                                                                                       \
    X(EarlyUpdate, OrreryConnectClientUpdate)                                                                          \
    X(EarlyUpdate, CloudWebServicesUpdate)                                                                             \
    X(EarlyUpdate, OrreryWebRequestUpdate)                                                                             \
    X(EarlyUpdate, ExecuteMainThreadJobs)                                                                              \
    X(EarlyUpdate, ProcessMouseInWindow)                                                                               \
    X(EarlyUpdate, ClearLines)                                                                                         \
    X(EarlyUpdate, PresentBeforeUpdate)                                                                                \
    X(EarlyUpdate, ResetFrameStatsAfterPresent)                                                                        \
    X(EarlyUpdate, UpdatePreloading)                                                                                   \
    X(EarlyUpdate, RendererNotifyInvisible)                                                                            \
    X(EarlyUpdate, PlayerCleanupCachedData)                                                                            \
    X(EarlyUpdate, UpdateCanvasRectTransform)                                                                          \
    X(EarlyUpdate, UpdateInputManager)                                                                                 \
    X(EarlyUpdate, ScriptRunDelayedStartupFrame)                                                                       \
    X(EarlyUpdate, DeliverIosPlatformEvents)                                                                           \
    X(EarlyUpdate, DirectorSampleTime)                                                                                 \
    X(EarlyUpdate, PhysicsResetInterpolatedTransformPosition)                                                          \
    X(EarlyUpdate, SpriteAtlasManagerUpdate)

#define ORRERY_PLAYER_LOOP_FIXED_UPDATE(X)                                                                             \
    X(FixedUpdate, ClearLines)                                                                                         \
    X(FixedUpdate, DirectorFixedSampleTime)                                                                            \
    X(FixedUpdate, AudioFixedUpdate)                                                                                   \
    X(FixedUpdate, ScriptRunBehaviourFixedUpdate)                                                                      \
    X(FixedUpdate, DirectorFixedUpdate)                                                                                \
    X(FixedUpdate, LegacyFixedAnimationUpdate)                                                                         \
    X(FixedUpdate, PhysicsFixedUpdate)                                                                                 \
    X(FixedUpdate, DirectorFixedUpdatePostPhysics)                                                                     \
    X(FixedUpdate, ScriptRunDelayedFixedFrameRate)                                                                     \
    X(FixedUpdate, ScriptRunDelayedTasks)

#define ORRERY_PLAYER_LOOP_PRE_UPDATE(X)                                                                               \
    X(PreUpdate, PhysicsUpdate)                                                                                        \
    X(PreUpdate, CheckTexFieldInput)                                                                                   \
    X(PreUpdate, IMGUISendQueuedEvents)                                                                                \
    X(PreUpdate, SendMouseEvents)                                                                                      \
    X(PreUpdate, WindUpdate)

#define ORRERY_PLAYER_LOOP_UPDATE(X)                                                                                   \
    X(Update, ScriptRunBehaviourUpdate)                                                                                \
    X(Update, ScriptRunDelayedDynamicFrameRate)                                                                        \
    X(Update, DirectorUpdate)

#define ORRERY_PLAYER_LOOP_PRE_LATE_UPDATE(X)                                                                          \
    X(PreLateUpdate, DirectorUpdateAnimationBegin)                                                                     \
    X(PreLateUpdate, LegacyAnimationUpdate)                                                                            \
    X(PreLateUpdate, DirectorUpdateAnimationEnd)                                                                       \
    X(PreLateUpdate, DirectorDeferredEvaluate)                                                                         \
    X(PreLateUpdate, UpdateNetworkManager)                                                                             \
    X(PreLateUpdate, UpdateMasterServerInterface)                                                                      \
    X(PreLateUpdate, EndGraphicsJobsLate)                                                                              \
    X(PreLateUpdate, ParticleSystemBeginUpdateAll)                                                                     \
    X(PreLateUpdate, ScriptRunBehaviourLateUpdate)

#define ORRERY_PLAYER_LOOP_POST_LATE_UPDATE(X)                                                                         \
    X(PostLateUpdate, PlayerSendFrameStarted)                                                                          \
    X(PostLateUpdate, UpdateRectTransform)                                                                             \
    X(PostLateUpdate, DirectorLateUpdate)                                                                              \
    X(PostLateUpdate, ScriptRunDelayedDynamicFrameRate)                                                                \
    X(PostLateUpdate, UpdateCanvasRectTransform)                                                                       \
    X(PostLateUpdate, PlayerUpdateCanvases)                                                                            \
    X(PostLateUpdate, UpdateAudio)                                                                                     \
    X(PostLateUpdate, ParticleSystemEndUpdateAll)                                                                      \
    X(PostLateUpdate, UpdateSubstance)                                                                                 \
    X(PostLateUpdate, UpdateCustomRenderTextures)                                                                      \
    X(PostLateUpdate, UpdateAllRenderers)                                                                              \
    X(PostLateUpdate, EnlightenRuntimeUpdate)                                                                          \
    X(PostLateUpdate, UpdateAllSkinnedMeshes)                                                                          \
    X(PostLateUpdate, ProcessWebSendMessages)                                                                          \
    X(PostLateUpdate, SortingGroupsUpdate)                                                                             \
    X(PostLateUpdate, UpdateVideoTextures)                                                                             \
    X(PostLateUpdate, DirectorRenderImage)                                                                             \
    X(PostLateUpdate, PlayerEmitCanvasGeometry)                                                                        \
    X(PostLateUpdate, FinishFrameRendering)                                                                            \
    X(PostLateUpdate, BatchModeUpdate)                                                                                 \
    X(PostLateUpdate, PlayerSendFrameComplete)                                                                         \
    X(PostLateUpdate, PresentAfterDraw)                                                                                \
    X(PostLateUpdate, ClearImmediateRenderers)                                                                         \
    X(PostLateUpdate, PlayerSendFramePostPresent)                                                                      \
    X(PostLateUpdate, UpdateResolution)                                                                                \
    X(PostLateUpdate, InputEndFrame)                                                                                   \
    X(PostLateUpdate, TriggerEndOfFrameCallbacks)                                                                      \
    X(PostLateUpdate, GUIClearEvents)                                                                                  \
    X(PostLateUpdate, ShaderHandleErrors)                                                                              \
    X(PostLateUpdate, ResetInputAxis)                                                                                  \
    X(PostLateUpdate, MemoryFrameMaintenance)                                                                          \
    X(PostLateUpdate, ExecuteGameCenterCallbacks)                                                                      \
    X(PostLateUpdate, ProfilerEndFrame)

// Every phase, in frame order (FixedUpdate once).
#define ORRERY_PLAYER_LOOP_ALL_STEPS(X)                                                                                \
    ORRERY_PLAYER_LOOP_INITIALIZATION(X)                                                                               \
    ORRERY_PLAYER_LOOP_EARLY_UPDATE(X)                                                                                 \
    ORRERY_PLAYER_LOOP_FIXED_UPDATE(X)                                                                                 \
    ORRERY_PLAYER_LOOP_PRE_UPDATE(X)                                                                                   \
    ORRERY_PLAYER_LOOP_UPDATE(X)                                                                                       \
    ORRERY_PLAYER_LOOP_PRE_LATE_UPDATE(X)                                                                              \
    ORRERY_PLAYER_LOOP_POST_LATE_UPDATE(X)

typedef void (*PlayerLoopStepFunction)();
typedef void (*PlayerLoopDisplayFunction)(int displayIndex);

#define ORRERY_PLAYER_LOOP_SLOT(Phase, Step) PlayerLoopStepFunction Step;

// All slots are null at process start; a null slot is a step this build lacks.
struct PlayerLoopCallbacks
{
    struct
    {
        ORRERY_PLAYER_LOOP_INITIALIZATION(ORRERY_PLAYER_LOOP_SLOT)
    } Initialization;
    struct
    {
        ORRERY_PLAYER_LOOP_EARLY_UPDATE(ORRERY_PLAYER_LOOP_SLOT)
    } EarlyUpdate;
    struct
    {
        ORRERY_PLAYER_LOOP_FIXED_UPDATE(ORRERY_PLAYER_LOOP_SLOT)
    } FixedUpdate;
    struct
    {
        ORRERY_PLAYER_LOOP_PRE_UPDATE(ORRERY_PLAYER_LOOP_SLOT)
    } PreUpdate;
    struct
    {
        ORRERY_PLAYER_LOOP_UPDATE(ORRERY_PLAYER_LOOP_SLOT)
    } Update;
    struct
    {
        ORRERY_PLAYER_LOOP_PRE_LATE_UPDATE(ORRERY_PLAYER_LOOP_SLOT)
    } PreLateUpdate;
    struct
    {
        ORRERY_PLAYER_LOOP_POST_LATE_UPDATE(ORRERY_PLAYER_LOOP_SLOT)
    } PostLateUpdate;

    // Reached from the steps above and from display rendering, not by the phases.
    struct
    {
        PlayerLoopStepFunction AlignCanvasRectTransformWithCamera;
        PlayerLoopStepFunction WillRenderCanvases;
        PlayerLoopStepFunction CanvasmanagerEmitOnScreenGeometry;
        PlayerLoopStepFunction CanvasManagerEmitOffScreenGeometry;
        PlayerLoopDisplayFunction CanvasManagerRenderOverlays;
        PlayerLoopDisplayFunction IMGUIRenderOverlays;
    } UIEvents;
    struct
    {
        enum
        {
            kFrameStartedHookCount = 4
        };
        PlayerLoopStepFunction OnBeforeRenderCallback;
        PlayerLoopStepFunction FrameStarted[kFrameStartedHookCount];
        PlayerLoopStepFunction FrameComplete;
        PlayerLoopStepFunction FramePostPresent;
    } FrameEvents;
    struct
    {
        PlayerLoopStepFunction CleanUpTextRenderingGarbageCollect;
    } Cleanup;
};

#undef ORRERY_PLAYER_LOOP_SLOT

extern PlayerLoopCallbacks gPlayerLoopCallbacks;

// One frame. A call from inside a running frame is refused with a logged
// error and runs nothing.
void PlayerLoop();

// Stores the core steps and the OnBeforeRenderCallback frame event; every other
// slot keeps what modules registered.
void InitPlayerLoopCallbacks();

// The frame's rendering flag, set by the shell before each frame. The frame's
// world-playing snapshot is IsWorldPlayingThisFrame() of FrameClock.h, taken
// by PlayerLoop at the start of each frame.
bool NeedToPerformRendering();
void SetNeedToPerformRendering(bool value);

// Helpers the steps and display rendering share.
void PlayerSendFrameStarted();
void PlayerSendFrameComplete(bool callFrameCompleteHook);
void PlayerUpdateCanvases();
void PlayerCleanupCachedData();
// Sleeps 10 ms; a blocking load calls it while the loading thread works.
void SceneLoadingLoop();
