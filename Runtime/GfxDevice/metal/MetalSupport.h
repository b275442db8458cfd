#pragma once
// Loading the Metal support classes from the framework bundle the shell
// loaded, and the native plug-in tables of IOrreryGraphicsMetal.
//
//   InitMetalSupport();                        // at device creation
//   const void* cls = metal::g_MetalClasses[kMTLTextureDescriptorClass];   // null when the bundle lacks it
//
// Device thread (creation) for the classes; the plug-in tables are filled at
// runtime initialisation.
#include "Runtime/PluginInterface/IOrreryGraphicsMetal.h"

namespace metal
{
// In lookup order: the 16 descriptor classes the back end resolves by name.
extern const char* const kMetalClassNames[16];
extern const void* g_MetalClasses[16];
} // namespace metal

void InitMetalSupport();
// Fills both plug-in tables and registers them (first registration of an id wins).
void StaticInitializeIOrreryGraphicsMetal(void* userData);
const IOrreryGraphicsMetal& GetOrreryGraphicsMetalTable();
// A colour surface's pending drawable becomes its texture (or its resolve target when it has one).
void EnsureColorSurfaceIsReady(RenderSurfaceBase* surface);
