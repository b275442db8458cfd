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
//   PlayerLoop(batchMode);            // main thread, once per display-link tick
//
// Phases run in the order Initialization, EarlyUpdate, FixedUpdate (repeated
// while the time manager's fixed clock lags), PreUpdate, Update, PreLateUpdate,
// PostLateUpdate; within a phase the steps run in the order of the lists below.
// Main thread only; nothing is locked.
#include "Runtime/GameCode/FrameClock.h"
#include "Runtime/Interfaces/PlayerLoopCallbacks.h"

// One frame. In batch mode (no graphics) the frame skips drawing, present and
// the cursor step and runs BatchModeUpdate instead. A call from inside a
// running frame is refused with a logged error and runs nothing.
void PlayerLoop(bool batchMode);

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
