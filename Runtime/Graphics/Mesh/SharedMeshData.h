#pragma once
// The data block behind a mesh, which the graphics device releases, lives beside the
// device: Runtime/GfxDevice/SharedMeshData.h. This header keeps the includes of the modules
// above the device working.
//
//   #include "Runtime/Graphics/Mesh/SharedMeshData.h"   // the declarations of Runtime/GfxDevice/SharedMeshData.h
//
// Threading: as the device's header says.
#include "Runtime/GfxDevice/SharedMeshData.h"
