#pragma once
// The shader property sheet, which the graphics device speaks, lives beside the
// device: Runtime/GfxDevice/ShaderPropertySheet.h. This header keeps the includes of the modules
// above the device working.
//
//   #include "Runtime/Shaders/ShaderPropertySheet.h"   // the declarations of Runtime/GfxDevice/ShaderPropertySheet.h
//
// Threading: as the device's header says.
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
