#pragma once
// Creation and destruction of the graphics device for the shell's chosen
// rendering API, and the few device operations the start-up and the shell's
// entry points need:
//
//   ParseGfxDeviceArgs();              // OrreryInitRuntime, before RuntimeInitialize
//   if (!InitializeGfxDevice()) ...    // OrreryInitApplicationGraphics: "gfx device intialization failed"
//   if (IsGfxDevice()) FinishRendering();
//   BeginFrameStats();                 // after the first scene is loaded
//   DestroyGfxDevice();                // OrreryCleanup
//
// No graphics back end is in the program yet, so no device can be created:
// InitializeGfxDevice fails and the operations that need a device do nothing.
// Main thread only.

// Reads the command-line switches that choose the graphics threading mode.
void ParseGfxDeviceArgs();
// Creates the device for the shell's SelectedRenderingAPI (2 to renderer 8, 3 to 11,
// 4 to 16) and then calls the shell's GfxInited callback. False when no device
// could be made.
bool InitializeGfxDevice();
// Destroys the device; nothing without one.
void DestroyGfxDevice();
bool IsGfxDevice();
// Waits until all submitted GPU work is done.
void FinishRendering();
// Starts the frame statistics.
void BeginFrameStats();
// The renderer id of a shell rendering API number, or 0 when it has none.
int GfxRendererFromRenderingAPI(int renderingAPI);
