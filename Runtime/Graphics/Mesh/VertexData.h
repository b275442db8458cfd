#pragma once
// The vertex channel vocabulary, which the graphics device speaks, lives beside the
// device: Runtime/GfxDevice/VertexData.h. This header keeps the includes of the modules
// above the device working.
//
//   #include "Runtime/Graphics/Mesh/VertexData.h"   // the declarations of Runtime/GfxDevice/VertexData.h
//
// Threading: as the device's header says.
#include "Runtime/GfxDevice/VertexData.h"
