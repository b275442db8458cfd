#pragma once
// The capability record, which the graphics device speaks, lives beside the
// device: Runtime/GfxDevice/GraphicsCaps.h. This header keeps the includes of the modules
// above the device working.
//
//   #include "Runtime/Shaders/GraphicsCaps.h"   // the declarations of Runtime/GfxDevice/GraphicsCaps.h
//
// Threading: as the device's header says.
#include "Runtime/GfxDevice/GraphicsCaps.h"
