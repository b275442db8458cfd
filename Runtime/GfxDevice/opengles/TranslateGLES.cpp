#include "Runtime/GfxDevice/opengles/TranslateGLES.h"

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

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
    case kFormatR32_SFloat:
        return {GL_R32F, GL_RED, GL_FLOAT, 4};
    case kFormatR32G32B32A32_SFloat:
        return {GL_RGBA32F, GL_RGBA, GL_FLOAT, 16};
    default:
        break;
    }
    // Compressed formats: GL_EXT_texture_compression_s3tc(_srgb), _rgtc, _bptc,
    // GL_IMG_texture_compression_pvrtc (and the sRGB EXT), ETC1/ETC2/EAC, ASTC LDR.
    struct Compressed
    {
        GraphicsFormat format;
        uint32_t internalFormat;
    };
    static const Compressed kCompressed[] = {
        {kFormatRGBA_DXT1_SRGB, 0x8C4D},       {kFormatRGBA_DXT1_UNorm, 0x83F1},
        {kFormatRGBA_DXT3_SRGB, 0x8C4E},       {kFormatRGBA_DXT3_UNorm, 0x83F2},
        {kFormatRGBA_DXT5_SRGB, 0x8C4F},       {kFormatRGBA_DXT5_UNorm, 0x83F3},
        {kFormatR_BC4_UNorm, 0x8DBB},          {kFormatR_BC4_SNorm, 0x8DBC},
        {kFormatRG_BC5_UNorm, 0x8DBD},         {kFormatRG_BC5_SNorm, 0x8DBE},
        {kFormatRGB_BC6H_UFloat, 0x8E8F},      {kFormatRGB_BC6H_SFloat, 0x8E8E},
        {kFormatRGBA_BC7_SRGB, 0x8E8D},        {kFormatRGBA_BC7_UNorm, 0x8E8C},
        {kFormatRGB_PVRTC_2Bpp_SRGB, 0x8A54},  {kFormatRGB_PVRTC_2Bpp_UNorm, 0x8C01},
        {kFormatRGB_PVRTC_4Bpp_SRGB, 0x8A55},  {kFormatRGB_PVRTC_4Bpp_UNorm, 0x8C00},
        {kFormatRGBA_PVRTC_2Bpp_SRGB, 0x8A56}, {kFormatRGBA_PVRTC_2Bpp_UNorm, 0x8C03},
        {kFormatRGBA_PVRTC_4Bpp_SRGB, 0x8A57}, {kFormatRGBA_PVRTC_4Bpp_UNorm, 0x8C02},
        {kFormatRGB_ETC_UNorm, 0x8D64},        {kFormatRGB_ETC2_SRGB, 0x9275},
        {kFormatRGB_ETC2_UNorm, 0x9274},       {kFormatRGB_A1_ETC2_SRGB, 0x9277},
        {kFormatRGB_A1_ETC2_UNorm, 0x9276},    {kFormatRGBA_ETC2_SRGB, 0x9279},
        {kFormatRGBA_ETC2_UNorm, 0x9278},      {kFormatR_EAC_UNorm, 0x9270},
        {kFormatR_EAC_SNorm, 0x9271},          {kFormatRG_EAC_UNorm, 0x9272},
        {kFormatRG_EAC_SNorm, 0x9273},         {kFormatRGBA_ASTC4X4_SRGB, 0x93D0},
        {kFormatRGBA_ASTC4X4_UNorm, 0x93B0},   {kFormatRGBA_ASTC5X5_SRGB, 0x93D2},
        {kFormatRGBA_ASTC5X5_UNorm, 0x93B2},   {kFormatRGBA_ASTC6X6_SRGB, 0x93D4},
        {kFormatRGBA_ASTC6X6_UNorm, 0x93B4},   {kFormatRGBA_ASTC8X8_SRGB, 0x93D7},
        {kFormatRGBA_ASTC8X8_UNorm, 0x93B7},   {kFormatRGBA_ASTC10X10_SRGB, 0x93DB},
        {kFormatRGBA_ASTC10X10_UNorm, 0x93BB}, {kFormatRGBA_ASTC12X12_SRGB, 0x93DD},
        {kFormatRGBA_ASTC12X12_UNorm, 0x93BD}, {kFormatRGBA_ASTC4X4_UFloat, 0x93B0},
    };
    for (const Compressed& c : kCompressed)
        if (c.format == format)
        {
            FormatDescGLES desc;
            desc.internalFormat = c.internalFormat;
            desc.compressed = true;
            return desc;
        }
    return {};
}

GraphicsFormat GetGraphicsFormatFromGL(uint32_t internalFormat)
{
    static const GraphicsFormat kPlain[] = {kFormatR8_UNorm,      kFormatR8G8_UNorm,         kFormatR8G8B8A8_UNorm,
                                            kFormatR8G8B8A8_SRGB, kFormatR5G6B5_UNormPack16, kFormatR16G16B16A16_SFloat,
                                            kFormatR32_SFloat,    kFormatR32G32B32A32_SFloat};
    for (GraphicsFormat format : kPlain)
        if (GetFormatDescGLES(format).internalFormat == internalFormat)
            return format;
    return kFormatNone;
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

uint32_t TextureTarget(int dimension)
{
    switch (dimension)
    {
    case kTexDim3D:
        return GL_TEXTURE_3D;
    case kTexDimCUBE:
        return GL_TEXTURE_CUBE_MAP;
    case kTexDim2DArray:
        return GL_TEXTURE_2D_ARRAY;
    case kTexDimCubeArray:
        return GL_TEXTURE_CUBE_MAP_ARRAY;
    case kTexDimBuffer:
        return GL_TEXTURE_BUFFER;
    default:
        return GL_TEXTURE_2D;
    }
}
} // namespace TranslateGLES
