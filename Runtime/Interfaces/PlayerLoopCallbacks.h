/*
 * Gives the player loop one global table of function pointers, built from a list of steps per
 * phase. Each list macro hands its (Phase, Step) pairs to a macro X, so the list that declares the
 * slots here can be expanded again with another X and the step names are written once.
 * PlayerLoopCallbacks turns the lists into one nested struct per phase and adds three groups of
 * hand-written hooks. Modules write the slots while they start and stop, and the loop reads them
 * during a frame; the table takes no lock.
 */
#pragma once
// The player loop's step slots, one per step of each phase, and the hooks that
// display rendering reaches. A module stores its step at its own initialisation
// and null again at its clean-up; PlayerLoop (Runtime/Misc/PlayerLoop.h) calls
// the slots that hold a function:
//
//   gPlayerLoopCallbacks.FixedUpdate.PhysicsFixedUpdate = &FixedUpdatePhysicsFixedUpdateRegistrator::Forward;
//   ...
//   gPlayerLoopCallbacks.FixedUpdate.PhysicsFixedUpdate = nullptr;
//
// The slots sit below every module that owns a step, so a module registers its
// step without depending on the player core. Main thread only.

// The steps of each phase in frame order: X(Phase, Step). A slot is
// gPlayerLoopCallbacks.Phase.Step.
#define ORRERY_PLAYER_LOOP_INITIALIZATION(X)                                                                           \
    X(Initialization, PlayerUpdateTime)                                                                                \
    X(Initialization, AsyncUploadTimeSlicedUpdate)

// A step added to a list needs a trailing backslash unless it is the last line, a name that is new
// within its phase, and the position that matches its place in the frame. ClearLines and
// UpdateCanvasRectTransform stand in this list and in a later one too, which works because the
// phases have separate structs.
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

// These five steps come after the fixed phase and before Update, so what they change is in place
// when ScriptRunBehaviourUpdate runs.
#define ORRERY_PLAYER_LOOP_PRE_UPDATE(X)                                                                               \
    X(PreUpdate, PhysicsUpdate)                                                                                        \
    X(PreUpdate, CheckTexFieldInput)                                                                                   \
    X(PreUpdate, IMGUISendQueuedEvents)                                                                                \
    X(PreUpdate, SendMouseEvents)                                                                                      \
    X(PreUpdate, WindUpdate)

// ScriptRunDelayedDynamicFrameRate is listed here and again in PostLateUpdate. The two are
// separate slots, so a function that should run at both points has to be stored twice and cleared
// twice.
#define ORRERY_PLAYER_LOOP_UPDATE(X)                                                                                   \
    X(Update, ScriptRunBehaviourUpdate)                                                                                \
    X(Update, ScriptRunDelayedDynamicFrameRate)                                                                        \
    X(Update, DirectorUpdate)

// DirectorUpdateAnimationBegin and DirectorUpdateAnimationEnd enclose LegacyAnimationUpdate.
// ParticleSystemBeginUpdateAll has its counterpart, ParticleSystemEndUpdateAll, in PostLateUpdate,
// with ScriptRunBehaviourLateUpdate between them. Moving a step across one of these names changes
// what it overlaps with.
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

// The canvas steps go from UpdateRectTransform through PlayerUpdateCanvases to
// PlayerEmitCanvasGeometry, ahead of FinishFrameRendering. PlayerSendFrameComplete precedes
// PresentAfterDraw and PlayerSendFramePostPresent follows it, so a step that depends on the
// present has to stay on its side of that entry. ProfilerEndFrame closes the list; a step placed
// below it would run after it.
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

// A step takes no argument and returns nothing, so its function must find its own state, for
// example through a module global, and cannot report a failure to the loop by a result. A lambda
// fits if it captures nothing.
typedef void (*PlayerLoopStepFunction)();
// Receives the display as an argument, so one function can serve several displays.
typedef void (*PlayerLoopDisplayFunction)(int displayIndex);

// Turns a list entry into a pointer member and drops the phase: X(Update, DirectorUpdate) becomes
// "PlayerLoopStepFunction DirectorUpdate;". The enclosing struct therefore has to supply the
// phase, and expanding two lists in one struct would declare ClearLines twice.
#define ORRERY_PLAYER_LOOP_SLOT(Phase, Step) PlayerLoopStepFunction Step;

// All slots are null at process start; a null slot is a step this build lacks.
struct PlayerLoopCallbacks
{
    // The struct type has no name; Initialization is the member. The phase members are spelled
    // exactly like the Phase argument in the lists, so a macro can form
    // gPlayerLoopCallbacks.Phase.Step from an entry. Renaming a member here without its list
    // breaks such a macro.
    struct
    {
        ORRERY_PLAYER_LOOP_INITIALIZATION(ORRERY_PLAYER_LOOP_SLOT)
    } Initialization;
    struct
    {
        // A step added to a list grows its struct and shifts the groups behind it, so code that
        // uses the table must be rebuilt together.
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
        // These hooks are written by hand and appear in no phase list, so an expansion of
        // ORRERY_PLAYER_LOOP_ALL_STEPS does not visit them. Code that clears or checks the whole
        // table has to name them itself.
        PlayerLoopStepFunction AlignCanvasRectTransformWithCamera;
        PlayerLoopStepFunction WillRenderCanvases;
        PlayerLoopStepFunction CanvasmanagerEmitOnScreenGeometry;
        PlayerLoopStepFunction CanvasManagerEmitOffScreenGeometry;
        PlayerLoopDisplayFunction CanvasManagerRenderOverlays;
        PlayerLoopDisplayFunction IMGUIRenderOverlays;
    } UIEvents;
    struct
    {
        // An unnamed enum gives the array size at compile time without adding a data member. The
        // enclosing struct has no name either, so other code reaches the constant through the
        // object, as gPlayerLoopCallbacks.FrameEvents.kFrameStartedHookCount.
        enum
        {
            kFrameStartedHookCount = 4
        };
        PlayerLoopStepFunction OnBeforeRenderCallback;
        // Indices 0 to 3 let up to four functions hook the same moment, where the other events
        // have room for one. Nothing records which entries are in use, so a caller has to test
        // each for null, and a module has to clear the index it filled.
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

// Static storage makes the pointers null before dynamic initialisation begins. The struct has no
// default member values, so a local PlayerLoopCallbacks would hold indeterminate pointers unless
// initialised with empty braces. A slot holds one function: a second store replaces the first
// silently, and storing null removes whichever function is there.
extern PlayerLoopCallbacks gPlayerLoopCallbacks;
