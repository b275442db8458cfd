#pragma once
// What one compute dispatch binds (the device's UpdateComputeResources), as a
// kernel's runtime record holds it: input textures, built-in samplers, input
// buffers and random-write outputs, at most kMaxComputeBindings of each.
//
//   device.UpdateComputeResources(kernelState.resources);
//
// An output whose bind point has kComputeBindingImage set is a texture bound as
// an image at the rest of the bind point; otherwise a buffer bound as storage.
// Plain data.
// The record itself is the device layer's (ComputeResourceBindings, ComputeBufferCounter).
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
