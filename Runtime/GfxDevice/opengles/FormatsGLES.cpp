#include "Runtime/GfxDevice/opengles/FormatsGLES.h"

#include <GLES3/gl32.h>

FormatDescGLES GetFormatDescGLES(GraphicsFormat format)
{
    switch (format)
    {
    case kFormatR8_UNorm:
        return {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1};
    case kFormatR8G8_UNorm:
        return {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2};
    case kFormatR8G8B8A8_UNorm:
        return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4};
    case kFormatR8G8B8A8_SRGB:
        return {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, 4};
    case kFormatR5G6B5_UNormPack16:
        return {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2};
    case kFormatR16G16B16A16_SFloat:
        return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8};
    case kFormatR32G32B32A32_SFloat:
        return {GL_RGBA32F, GL_RGBA, GL_FLOAT, 16};
    default:
        return {};
    }
}
