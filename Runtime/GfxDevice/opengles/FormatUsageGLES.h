#pragma once
// What the OpenGL ES device can do with each pixel format: sample it (2),
// write it from shaders (4), blend into it (8), render to it (16), decided from
// the device level, the driver's extensions and a few capabilities.
//
//   FormatUsageInputsGLES in;
//   in.level = kGfxLevelES3;
//   in.hasExtension = [&](const char* name) { return caps.HasExtension(name); };
//   uint8_t flags[kGraphicsFormatCount];
//   DetectFormatUsageGLES(in, flags);          // then into GraphicsCaps::m_FormatUsageFlags
//
// Any thread; a pure function of its inputs.
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/Graphics/GraphicsFormat.h"

#include <cstdint>
#include <functional>
#include <string>

struct FormatUsageInputsGLES
{
    GfxDeviceLevelGL level = kGfxLevelES3;
    bool clamped = false; // extensions ignored (the forced "no extensions" levels)
    std::function<bool(const char*)> hasExtension;
    bool isAMD = false;
    bool isIntel = false;
    bool isAdreno = false;
    std::string renderer;
    bool hasCompute = false;
    bool hasTextureSwizzle = false;
    bool hasDepth24 = false;
    bool hasPackedDepthStencil = false;
    bool hasNativeDepthTexture = false;
    bool hasShadowSamplers = false;
};

void DetectFormatUsageGLES(const FormatUsageInputsGLES& in, uint8_t flags[kGraphicsFormatCount]);
