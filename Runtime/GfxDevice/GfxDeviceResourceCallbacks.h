#pragma once
// The device's resource callback lists: functions run when the graphics
// device's resources are created and when they are released (the text module
// rebuilds its glyph caches there). Nothing invokes them yet.
//
//   GfxDeviceResourceCallbacks::InitializeGfxDeviceResourcesCallbacks().Register(&ReloadFonts);
//   GfxDeviceResourceCallbacks::CleanupGfxDeviceResourcesCallbacks().Invoke();
//
// Main thread only.
#include "Runtime/Core/Callbacks/CallbackArray.h"

namespace GfxDeviceResourceCallbacks
{
CallbackArray& InitializeGfxDeviceResourcesCallbacks();
CallbackArray& CleanupGfxDeviceResourcesCallbacks();
} // namespace GfxDeviceResourceCallbacks
