#pragma once
// The interned shader property names, which the graphics device speaks, lives beside the
// device: Runtime/GfxDevice/FastPropertyName.h. This header keeps the includes of the modules
// above the device working.
//
//   #include "Runtime/Shaders/FastPropertyName.h"   // the declarations of Runtime/GfxDevice/FastPropertyName.h
//
// Threading: as the device's header says.
#include "Runtime/GfxDevice/FastPropertyName.h"
