#pragma once
// Choosing the threading mode and creating and destroying the graphics device
// for the shell's chosen rendering API:
//
//   ParseGfxDeviceArgs();              // OrreryInitRuntime: "-force-gfx-direct", "-force-gfx-st", "-force-gfx-mt"
//   if (InitializeGfxDevice() == nullptr) ...   // OrreryInitApplicationGraphics: "gfx device intialization failed"
//   GetGfxDevice().BeginFrameStats();  // the null device until a back end runs
//   DestroyGfxDevice();                // OrreryCleanup
//
// No graphics back end is built into the program yet: creation fails for every
// renderer and the engine keeps the null device (the batch-mode path).
// Back ends register their creation function with SetGfxDeviceFactory.
// Start-up and clean-up run on the main thread.
#include "Runtime/GfxDevice/GfxDevice.h"

extern GfxThreadingMode g_GfxThreadingMode;
extern GfxThreadingMode g_ForcedGfxThreadingMode;

void ParseGfxDeviceArgs();
// The threading mode the renderer supports; pure (the flags are not read).
GfxThreadingMode AdjustThreadingModeForAPI(GfxThreadingMode mode, GfxDeviceRenderer renderer,
                                           GfxCreateDeviceFlags flags);
// The mode start-up chooses from the forced mode, batch mode, the player settings
// and the processor count.
GfxThreadingMode ChooseGfxThreadingMode();
GfxDevice* CreateRealGfxDevice(GfxDeviceRenderer renderer);
GfxDevice* CreateGfxDevice(GfxDeviceRenderer renderer, GfxCreateDeviceFlags flags);
// The whole start-up sequence; null when no device could be made (the globals
// are left as they were, apart from the threading mode).
GfxDevice* InitializeGfxDevice();
void DestroyGfxDevice();
void DestroyRealGfxDevice();
void GfxDeviceWaitForAllRenderJobsToComplete();
// The renderer of a shell rendering API number (2 to 8, 3 to 11, 4 to 16), else 4.
GfxDeviceRenderer GfxRendererFromRenderingAPI(int renderingAPI);

// A back end's creation function for a renderer; null when it cannot initialise.
typedef GfxDevice* (*GfxDeviceFactory)(GfxDeviceRenderer renderer);
// Installs (or with null removes) the back end for the renderers 8, 11 and 17
// (OpenGL ES) or 16 (Metal).
void SetGfxDeviceFactory(GfxDeviceRenderer renderer, GfxDeviceFactory factory);
// The device of the threading mode in force: the real device itself in modes 0
// and 4, else the threaded client in front of it (GfxDeviceClient).
GfxDevice* CreateClientGfxDevice(GfxDeviceRenderer renderer, GfxCreateDeviceFlags flags);
// Lets threaded clients read sub-programs (CreateClientGfxDevice does it first).
void RegisterGfxClientSubProgramAccess();
