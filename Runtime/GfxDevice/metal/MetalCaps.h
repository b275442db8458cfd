#pragma once
// The capability record of a Metal device, from its feature sets, name,
// sample counts and the protocol queries of the framework.
//
//   InitMetalCaps(GetGraphicsCaps(), *device);   // prints "Initializing Metal device caps: <name>"
//
// At device creation, on the thread creating the device.
#include "Platform/Metal/Metal.h"

struct GraphicsCaps;

void InitMetalCaps(GraphicsCaps& caps, MTLDevice& device);
// The operating-system version as major * 10000 + minor * 100 + patch (tests may replace it).
void SetMetalCapsOSVersion(unsigned (*version)());
