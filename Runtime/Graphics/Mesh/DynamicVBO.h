#pragma once
// The per-frame vertex and index memory, which the graphics device speaks, lives beside the
// device: Runtime/GfxDevice/DynamicVBO.h. This header keeps the includes of the modules
// above the device working.
//
//   #include "Runtime/Graphics/Mesh/DynamicVBO.h"   // the declarations of Runtime/GfxDevice/DynamicVBO.h
//
// Threading: as the device's header says.
#include "Runtime/GfxDevice/DynamicVBO.h"
