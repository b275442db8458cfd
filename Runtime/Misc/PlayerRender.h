#pragma once
// The end of every frame: drawing every active display into the device's frame
// and handing the frame to the screen, behind the player loop's
// FinishFrameRendering, PresentAfterDraw and PresentBeforeUpdate steps.
//
//   // the player loop's steps call, per frame that draws (not in batch mode):
//   PlayerRender(false);              // PostLateUpdate: draw (marks a frame to present)
//   PresentAfterDraw(mode);           // mode 1: present now; mode 0: only the very first frame
//   PresentAndSync();                 // EarlyUpdate, mode 0: the previous frame
//
// What the frame draws of cameras, canvases and the immediate-mode GUI comes
// from the service and slot tables (null entries draw nothing); the displays
// are the screen manager's. Main thread only.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

// Draws the frame; with present true it also ends the device frame and presents.
void PlayerRender(bool present);
// The overlays of one display, with sRGB writes off.
void RenderOverlays(int display);
void PresentAfterDraw(GfxPresentMode mode);
// One present, bracketed by g_PresentCallback (1 before, 0 after) when installed.
void PresentAndSync();
void PresentFrame();
// A drawn frame has not reached the device's present yet.
bool IsFrameWaitingForPresent();

// Process-wide present hook; nothing installs one in this program.
extern void (*g_PresentCallback)(int beforePresent);

// Back to the process-start state (a frame waits, the first frame is ahead); for tests.
void ResetPlayerRenderState();
