#include "Runtime/GfxDevice/opengles/TranslateGLES.h"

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

namespace TranslateGLES
{
uint32_t BlendFactor(uint8_t factor)
{
    static const GLenum kFactors[] = {GL_ZERO,
                                      GL_ONE,
                                      GL_DST_COLOR,
                                      GL_SRC_COLOR,
                                      GL_ONE_MINUS_DST_COLOR,
                                      GL_SRC_ALPHA,
                                      GL_ONE_MINUS_SRC_COLOR,
                                      GL_DST_ALPHA,
                                      GL_ONE_MINUS_DST_ALPHA,
                                      GL_SRC_ALPHA_SATURATE,
                                      GL_ONE_MINUS_SRC_ALPHA};
    return factor < sizeof(kFactors) / sizeof(kFactors[0]) ? kFactors[factor] : GL_ONE;
}

uint32_t BlendEquation(uint8_t op)
{
    static const GLenum kOps[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
    return op < sizeof(kOps) / sizeof(kOps[0]) ? kOps[op] : GL_FUNC_ADD;
}

uint32_t CompareFunction(uint8_t function)
{
    // 0 (disabled) is never reached as a GL function: the test is switched off instead.
    static const GLenum kFunctions[] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                        GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return function < sizeof(kFunctions) / sizeof(kFunctions[0]) ? kFunctions[function] : GL_ALWAYS;
}

uint32_t StencilOperation(uint8_t op)
{
    static const GLenum kOps[] = {GL_KEEP, GL_ZERO,   GL_REPLACE,   GL_INCR,
                                  GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return op < sizeof(kOps) / sizeof(kOps[0]) ? kOps[op] : GL_KEEP;
}

uint32_t Topology(int topology)
{
    switch (topology)
    {
    case 1:
        return GL_TRIANGLE_STRIP;
    case 3:
        return GL_LINES;
    case 4:
        return GL_LINE_STRIP;
    case 5:
        return GL_POINTS;
    default:
        // Quads have no GL form: callers split them into triangles.
        return GL_TRIANGLES;
    }
}
} // namespace TranslateGLES
