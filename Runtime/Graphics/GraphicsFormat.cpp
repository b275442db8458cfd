#include "Runtime/Graphics/GraphicsFormat.h"

#include "Runtime/Logging/LogAssert.h"

#include <algorithm>

namespace graphics_format_detail
{
const FormatDesc kFormatTable[kGraphicsFormatCount] = {
    {0, 1, 1, 0, 0, 0, "None"},
    {1, 1, 1, 1, 0, kFmtSrgb | kFmtUnorm, "R8_SRGB"},
    {2, 1, 1, 2, 0, kFmtSrgb | kFmtUnorm, "R8G8_SRGB"},
    {3, 1, 1, 3, 0, kFmtSrgb | kFmtUnorm, "R8G8B8_SRGB"},
    {4, 1, 1, 3, 1, kFmtSrgb | kFmtUnorm, "R8G8B8A8_SRGB"},
    {1, 1, 1, 1, 0, kFmtUnorm, "R8_UNorm"},
    {2, 1, 1, 2, 0, kFmtUnorm, "R8G8_UNorm"},
    {3, 1, 1, 3, 0, kFmtUnorm, "R8G8B8_UNorm"},
    {4, 1, 1, 3, 1, kFmtUnorm, "R8G8B8A8_UNorm"},
    {1, 1, 1, 1, 0, kFmtSnorm, "R8_SNorm"},
    {2, 1, 1, 2, 0, kFmtSnorm, "R8G8_SNorm"},
    {3, 1, 1, 3, 0, kFmtSnorm, "R8G8B8_SNorm"},
    {4, 1, 1, 3, 1, kFmtSnorm, "R8G8B8A8_SNorm"},
    {1, 1, 1, 1, 0, kFmtUint, "R8_UInt"},
    {2, 1, 1, 2, 0, kFmtUint, "R8G8_UInt"},
    {3, 1, 1, 3, 0, kFmtUint, "R8G8B8_UInt"},
    {4, 1, 1, 3, 1, kFmtUint, "R8G8B8A8_UInt"},
    {1, 1, 1, 1, 0, kFmtSint, "R8_SInt"},
    {2, 1, 1, 2, 0, kFmtSint, "R8G8_SInt"},
    {3, 1, 1, 3, 0, kFmtSint, "R8G8B8_SInt"},
    {4, 1, 1, 3, 1, kFmtSint, "R8G8B8A8_SInt"},
    {2, 1, 1, 1, 0, kFmtUnorm, "R16_UNorm"},
    {4, 1, 1, 2, 0, kFmtUnorm, "R16G16_UNorm"},
    {6, 1, 1, 3, 0, kFmtUnorm, "R16G16B16_UNorm"},
    {8, 1, 1, 3, 1, kFmtUnorm, "R16G16B16A16_UNorm"},
    {2, 1, 1, 1, 0, kFmtSnorm, "R16_SNorm"},
    {4, 1, 1, 2, 0, kFmtSnorm, "R16G16_SNorm"},
    {6, 1, 1, 3, 0, kFmtSnorm, "R16G16B16_SNorm"},
    {8, 1, 1, 3, 1, kFmtSnorm, "R16G16B16A16_SNorm"},
    {2, 1, 1, 1, 0, kFmtUint, "R16_UInt"},
    {4, 1, 1, 2, 0, kFmtUint, "R16G16_UInt"},
    {6, 1, 1, 3, 0, kFmtUint, "R16G16B16_UInt"},
    {8, 1, 1, 3, 1, kFmtUint, "R16G16B16A16_UInt"},
    {2, 1, 1, 1, 0, kFmtSint, "R16_SInt"},
    {4, 1, 1, 2, 0, kFmtSint, "R16G16_SInt"},
    {6, 1, 1, 3, 0, kFmtSint, "R16G16B16_SInt"},
    {8, 1, 1, 3, 1, kFmtSint, "R16G16B16A16_SInt"},
    {4, 1, 1, 1, 0, kFmtUint, "R32_UInt"},
    {8, 1, 1, 2, 0, kFmtUint, "R32G32_UInt"},
    {12, 1, 1, 3, 0, kFmtUint, "R32G32B32_UInt"},
    {16, 1, 1, 3, 1, kFmtUint, "R32G32B32A32_UInt"},
    {4, 1, 1, 1, 0, kFmtSint, "R32_SInt"},
    {8, 1, 1, 2, 0, kFmtSint, "R32G32_SInt"},
    {12, 1, 1, 3, 0, kFmtSint, "R32G32B32_SInt"},
    {16, 1, 1, 3, 1, kFmtSint, "R32G32B32A32_SInt"},
    {2, 1, 1, 1, 0, kFmtHalf, "R16_SFloat"},
    {4, 1, 1, 2, 0, kFmtHalf, "R16G16_SFloat"},
    {6, 1, 1, 3, 0, kFmtHalf, "R16G16B16_SFloat"},
    {8, 1, 1, 3, 1, kFmtHalf, "R16G16B16A16_SFloat"},
    {4, 1, 1, 1, 0, kFmtFloat, "R32_SFloat"},
    {8, 1, 1, 2, 0, kFmtFloat, "R32G32_SFloat"},
    {12, 1, 1, 3, 0, kFmtFloat, "R32G32B32_SFloat"},
    {16, 1, 1, 3, 1, kFmtFloat, "R32G32B32A32_SFloat"},
    {2, 1, 1, 3, 0, kFmtUnorm | kFmtPacked, "R5G6B5_UNormPack16"},
    {2, 1, 1, 3, 1, kFmtUnorm | kFmtPacked, "R5G5B5A1_UNormPack16"},
    {2, 1, 1, 3, 1, kFmtUnorm | kFmtPacked, "R4G4B4A4_UNormPack16"},
    {4, 1, 1, 3, 1, kFmtUnorm | kFmtPacked, "A2B10G10R10_UNormPack32"},
    {4, 1, 1, 3, 1, kFmtUint | kFmtPacked, "A2B10G10R10_UIntPack32"},
    {4, 1, 1, 3, 1, kFmtSint | kFmtPacked, "A2B10G10R10_SIntPack32"},
    {4, 1, 1, 3, 0, kFmtFloat | kFmtPacked, "E5B9G9R9_UFloatPack32"},
    {4, 1, 1, 3, 0, kFmtFloat | kFmtPacked, "B10G11R11_UFloatPack32"},
    {1, 1, 1, 0, 1, kFmtUnorm, "A8_UNorm"},
    {2, 1, 1, 0, 1, kFmtUnorm, "A16_UNorm"},
    {3, 1, 1, 3, 0, kFmtSrgb | kFmtUnorm, "B8G8R8_SRGB"},
    {4, 1, 1, 3, 1, kFmtSrgb | kFmtUnorm, "B8G8R8A8_SRGB"},
    {3, 1, 1, 3, 0, kFmtUnorm, "B8G8R8_UNorm"},
    {4, 1, 1, 3, 1, kFmtUnorm, "B8G8R8A8_UNorm"},
    {3, 1, 1, 3, 0, kFmtSnorm, "B8G8R8_SNorm"},
    {4, 1, 1, 3, 1, kFmtSnorm, "B8G8R8A8_SNorm"},
    {3, 1, 1, 3, 0, kFmtUint, "B8G8R8_UInt"},
    {4, 1, 1, 3, 1, kFmtUint, "B8G8R8A8_UInt"},
    {3, 1, 1, 3, 0, kFmtSint, "B8G8R8_SInt"},
    {4, 1, 1, 3, 1, kFmtSint, "B8G8R8A8_SInt"},
    {2, 1, 1, 3, 0, kFmtUnorm | kFmtPacked, "B5G6R5_UNormPack16"},
    {2, 1, 1, 3, 1, kFmtUnorm | kFmtPacked, "B5G5R5A1_UNormPack16"},
    {2, 1, 1, 3, 1, kFmtUnorm | kFmtPacked, "B4G4R4A4_UNormPack16"},
    {4, 1, 1, 3, 1, kFmtUnorm | kFmtPacked, "A2R10G10B10_UNormPack32"},
    {4, 1, 1, 3, 1, kFmtUint | kFmtPacked, "A2R10G10B10_UIntPack32"},
    {4, 1, 1, 3, 1, kFmtSint | kFmtPacked, "A2R10G10B10_SIntPack32"},
    {4, 1, 1, 3, 1, kFmtSrgb | kFmtPacked, "A2R10G10B10_XRSRGBPack32"},
    {4, 1, 1, 3, 1, kFmtUnorm | kFmtPacked, "A2R10G10B10_XRUNormPack32"},
    {4, 1, 1, 3, 0, kFmtSrgb | kFmtPacked, "R10G10B10_XRSRGBPack32"},
    {4, 1, 1, 3, 0, kFmtUnorm | kFmtPacked, "R10G10B10_XRUNormPack32"},
    {8, 1, 1, 3, 1, kFmtSrgb | kFmtPacked, "A10R10G10B10_XRSRGBPack32"},
    {4, 1, 1, 3, 1, kFmtSrgb | kFmtUnorm, "RGBA_SRGB_Legacy"},
    {4, 1, 1, 3, 1, kFmtUnorm, "RGBA_UNorm_Legacy"},
    {16, 1, 1, 3, 1, kFmtFloat, "RGBA_SFloat_Legacy"},
    {2, 1, 1, 0, 0, kFmtDepth | kFmtUnorm, "D16_UNorm"},
    {4, 1, 1, 0, 0, kFmtDepth | kFmtUnorm, "D24_UNorm"},
    {4, 1, 1, 0, 0, kFmtDepth | kFmtStencil | kFmtUnorm, "D24_UNorm_S8_UInt"},
    {4, 1, 1, 0, 0, kFmtDepth | kFmtFloat, "D32_SFloat"},
    {8, 1, 1, 0, 0, kFmtDepth | kFmtStencil | kFmtFloat, "D32_SFloat_S8_UInt"},
    {1, 1, 1, 0, 0, kFmtStencil | kFmtUint, "S8_UInt"},
    {8, 4, 4, 3, 1, kFmtCompressed | kFmtSrgb | kFmtUnorm, "RGBA_DXT1_SRGB"},
    {8, 4, 4, 3, 1, kFmtCompressed | kFmtUnorm, "RGBA_DXT1_UNorm"},
    {16, 4, 4, 3, 1, kFmtCompressed | kFmtSrgb | kFmtUnorm, "RGBA_DXT3_SRGB"},
    {16, 4, 4, 3, 1, kFmtCompressed | kFmtUnorm, "RGBA_DXT3_UNorm"},
    {16, 4, 4, 3, 1, kFmtCompressed | kFmtSrgb | kFmtUnorm, "RGBA_DXT5_SRGB"},
    {16, 4, 4, 3, 1, kFmtCompressed | kFmtUnorm, "RGBA_DXT5_UNorm"},
    {8, 4, 4, 1, 0, kFmtCompressed | kFmtUnorm, "R_BC4_UNorm"},
    {8, 4, 4, 1, 0, kFmtCompressed | kFmtSnorm, "R_BC4_SNorm"},
    {16, 4, 4, 2, 0, kFmtCompressed | kFmtUnorm, "RG_BC5_UNorm"},
    {16, 4, 4, 2, 0, kFmtCompressed | kFmtSnorm, "RG_BC5_SNorm"},
    {16, 4, 4, 3, 0, kFmtCompressed | kFmtFloat, "RGB_BC6H_UFloat"},
    {16, 4, 4, 3, 0, kFmtCompressed | kFmtFloat, "RGB_BC6H_SFloat"},
    {16, 4, 4, 3, 1, kFmtCompressed | kFmtSrgb | kFmtUnorm, "RGBA_BC7_SRGB"},
    {16, 4, 4, 3, 1, kFmtCompressed | kFmtUnorm, "RGBA_BC7_UNorm"},
    {8, 8, 4, 3, 0, kFmtCompressed | kFmtSrgb | kFmtUnorm, "RGB_PVRTC_2Bpp_SRGB"},
    {8, 8, 4, 3, 0, kFmtCompressed | kFmtUnorm, "RGB_PVRTC_2Bpp_UNorm"},
    {8, 4, 4, 3, 0, kFmtCompressed | kFmtSrgb | kFmtUnorm, "RGB_PVRTC_4Bpp_SRGB"},
    {8, 4, 4, 3, 0, kFmtCompressed | kFmtUnorm, "RGB_PVRTC_4Bpp_UNorm"},
    {8, 8, 4, 3, 1, kFmtCompressed | kFmtSrgb | kFmtUnorm, "RGBA_PVRTC_2Bpp_SRGB"},
    {8, 8, 4, 3, 1, kFmtCompressed | kFmtUnorm, "RGBA_PVRTC_2Bpp_UNorm"},
    {8, 4, 4, 3, 1, kFmtCompressed | kFmtSrgb | kFmtUnorm, "RGBA_PVRTC_4Bpp_SRGB"},
    {8, 4, 4, 3, 1, kFmtCompressed | kFmtUnorm, "RGBA_PVRTC_4Bpp_UNorm"},
    {8, 4, 4, 3, 0, kFmtCompressed | kFmtUnorm, "RGB_ATC_UNorm"},
    {16, 4, 4, 3, 1, kFmtCompressed | kFmtUnorm, "RGBA_ATC_UNorm"},
    {8, 4, 4, 3, 0, kFmtCompressed | kFmtUnorm, "RGB_ETC_UNorm"},
    {8, 4, 4, 3, 0, kFmtCompressed | kFmtSrgb | kFmtUnorm, "RGB_ETC2_SRGB"},
    {8, 4, 4, 3, 0, kFmtCompressed | kFmtUnorm, "RGB_ETC2_UNorm"},
    {8, 4, 4, 3, 1, kFmtCompressed | kFmtSrgb | kFmtUnorm, "RGB_A1_ETC2_SRGB"},
    {8, 4, 4, 3, 1, kFmtCompressed | kFmtUnorm, "RGB_A1_ETC2_UNorm"},
    {16, 4, 4, 3, 1, kFmtCompressed | kFmtSrgb | kFmtUnorm, "RGBA_ETC2_SRGB"},
    {16, 4, 4, 3, 1, kFmtCompressed | kFmtUnorm, "RGBA_ETC2_UNorm"},
    {8, 4, 4, 1, 0, kFmtCompressed | kFmtUnorm, "R_EAC_UNorm"},
    {8, 4, 4, 1, 0, kFmtCompressed | kFmtSnorm, "R_EAC_SNorm"},
    {16, 4, 4, 2, 0, kFmtCompressed | kFmtUnorm, "RG_EAC_UNorm"},
    {16, 4, 4, 2, 0, kFmtCompressed | kFmtSnorm, "RG_EAC_SNorm"},
    {16, 4, 4, 3, 1, kFmtCompressed | kFmtSrgb | kFmtUnorm, "RGBA_ASTC4X4_SRGB"},
    {16, 4, 4, 3, 1, kFmtCompressed | kFmtUnorm, "RGBA_ASTC4X4_UNorm"},
    {16, 5, 5, 3, 1, kFmtCompressed | kFmtSrgb | kFmtUnorm, "RGBA_ASTC5X5_SRGB"},
    {16, 5, 5, 3, 1, kFmtCompressed | kFmtUnorm, "RGBA_ASTC5X5_UNorm"},
    {16, 6, 6, 3, 1, kFmtCompressed | kFmtSrgb | kFmtUnorm, "RGBA_ASTC6X6_SRGB"},
    {16, 6, 6, 3, 1, kFmtCompressed | kFmtUnorm, "RGBA_ASTC6X6_UNorm"},
    {16, 8, 8, 3, 1, kFmtCompressed | kFmtSrgb | kFmtUnorm, "RGBA_ASTC8X8_SRGB"},
    {16, 8, 8, 3, 1, kFmtCompressed | kFmtUnorm, "RGBA_ASTC8X8_UNorm"},
    {16, 10, 10, 3, 1, kFmtCompressed | kFmtSrgb | kFmtUnorm, "RGBA_ASTC10X10_SRGB"},
    {16, 10, 10, 3, 1, kFmtCompressed | kFmtUnorm, "RGBA_ASTC10X10_UNorm"},
    {16, 12, 12, 3, 1, kFmtCompressed | kFmtSrgb | kFmtUnorm, "RGBA_ASTC12X12_SRGB"},
    {16, 12, 12, 3, 1, kFmtCompressed | kFmtUnorm, "RGBA_ASTC12X12_UNorm"},
    {16, 4, 4, 3, 1, kFmtCompressed | kFmtFloat, "RGBA_ASTC4X4_UFloat"},
    {2, 1, 1, 3, 1, kFmtUnorm | kFmtPacked, "A4R4G4B4_UNormPack16"},
    {2, 1, 1, 3, 1, kFmtUnorm | kFmtPacked, "A4B4G4R4_UNormPack16"},
    {2, 1, 1, 3, 0, kFmtUnorm | kFmtPacked, "B4G4R4X4_UNormPack16"},
    {2, 1, 1, 3, 0, kFmtUnorm | kFmtPacked, "R4G4B4X4_UNormPack16"},
    {4, 2, 1, 3, 0, kFmtCompressed, "YUV2"},
};
} // namespace graphics_format_detail

const FormatDesc& GetDesc(GraphicsFormat format)
{
    if (format < 0 || format >= kGraphicsFormatCount)
        return graphics_format_detail::kFormatTable[kFormatNone];
    return graphics_format_detail::kFormatTable[format];
}

const char* GetFormatName(GraphicsFormat format)
{
    return GetDesc(format).name;
}

bool IsCompressedFormat(GraphicsFormat format)
{
    return (GetDesc(format).flags & kFmtCompressed) != 0;
}

bool IsDepthFormat(GraphicsFormat format)
{
    return (GetDesc(format).flags & kFmtDepth) != 0;
}

bool IsStencilFormat(GraphicsFormat format)
{
    return (GetDesc(format).flags & kFmtStencil) != 0;
}

bool IsIEEE754Format(GraphicsFormat format)
{
    return (GetDesc(format).flags & (kFmtHalf | kFmtFloat)) != 0;
}

bool IsFloatFormat(GraphicsFormat format)
{
    return (GetDesc(format).flags & kFmtFloat) != 0;
}

bool IsHalfFormat(GraphicsFormat format)
{
    return (GetDesc(format).flags & kFmtHalf) != 0;
}

bool IsIntegerFormat(GraphicsFormat format)
{
    return (GetDesc(format).flags & (kFmtUint | kFmtSint)) != 0 && !IsDepthFormat(format) && !IsStencilFormat(format);
}

bool IsSRGBFormat(GraphicsFormat format)
{
    return (GetDesc(format).flags & kFmtSrgb) != 0;
}

int GetColorComponentCount(GraphicsFormat format)
{
    return GetDesc(format).colorComponents;
}

int GetAlphaComponentCount(GraphicsFormat format)
{
    return GetDesc(format).alphaComponents;
}

int GetBlockSize(GraphicsFormat format)
{
    return GetDesc(format).blockSize;
}

int ComputeMinMipmapWidth(GraphicsFormat format)
{
    const FormatDesc& desc = GetDesc(format);
    if (!(desc.flags & kFmtCompressed) && desc.blockWidth == 1 && desc.blockHeight == 1)
        return 1;
    return std::max<int>(desc.blockWidth, desc.blockHeight);
}

int CalculateMipMapCount3D(int width, int height, int depth)
{
    const int largest = std::max(std::max(width, height), depth);
    int count = 1;
    for (int v = largest; v > 1; v >>= 1)
        ++count;
    return count;
}

size_t ComputeMipmapSize(int width, int height, GraphicsFormat format)
{
    return ComputeMipmapSize(width, height, 1, format);
}

size_t ComputeMipmapSize(int width, int height, int depth, GraphicsFormat format)
{
    const FormatDesc& desc = GetDesc(format);
    if (width <= 0 || height <= 0 || depth <= 0 || desc.blockWidth == 0)
        return 0;
    const size_t blocksX = (static_cast<size_t>(width) + desc.blockWidth - 1) / desc.blockWidth;
    const size_t blocksY = (static_cast<size_t>(height) + desc.blockHeight - 1) / desc.blockHeight;
    return blocksX * blocksY * static_cast<size_t>(depth) * desc.blockSize;
}

void PrintWarningAboutDecompressingTexture(GraphicsFormat format)
{
    // The message names the format by its number: the text carries a %d.
    WarningStringMsg("WARNING: %d format is not supported, decompressing texture", static_cast<int>(format));
}

namespace graphics_format_detail
{
// (linear, sRGB) per render-texture format; the owners of textures fill the rest.
const GraphicsFormat kRenderTextureFormats[kRenderTextureFormatCount][2] = {
    {kFormatR8G8B8A8_UNorm, kFormatR8G8B8A8_SRGB},            // 0 the default format
    {kFormatNone, kFormatNone},                               // 1 depth
    {kFormatR16G16B16A16_SFloat, kFormatR16G16B16A16_SFloat}, // 2 the default HDR format
};
// (linear, sRGB) per texture format; 0 where there is none.
const GraphicsFormat kTextureFormats[kTextureFormatCount][2] = {
    {GraphicsFormat(0), GraphicsFormat(0)}, // 0
    {GraphicsFormat(61), GraphicsFormat(0)}, // 1
    {GraphicsFormat(75), GraphicsFormat(0)}, // 2
    {GraphicsFormat(7), GraphicsFormat(3)}, // 3
    {GraphicsFormat(8), GraphicsFormat(4)}, // 4
    {GraphicsFormat(85), GraphicsFormat(84)}, // 5
    {GraphicsFormat(86), GraphicsFormat(0)}, // 6
    {GraphicsFormat(53), GraphicsFormat(0)}, // 7
    {GraphicsFormat(65), GraphicsFormat(63)}, // 8
    {GraphicsFormat(62), GraphicsFormat(0)}, // 9
    {GraphicsFormat(94), GraphicsFormat(93)}, // 10
    {GraphicsFormat(96), GraphicsFormat(95)}, // 11
    {GraphicsFormat(98), GraphicsFormat(97)}, // 12
    {GraphicsFormat(55), GraphicsFormat(0)}, // 13
    {GraphicsFormat(66), GraphicsFormat(64)}, // 14
    {GraphicsFormat(45), GraphicsFormat(0)}, // 15
    {GraphicsFormat(46), GraphicsFormat(0)}, // 16
    {GraphicsFormat(48), GraphicsFormat(0)}, // 17
    {GraphicsFormat(49), GraphicsFormat(0)}, // 18
    {GraphicsFormat(50), GraphicsFormat(0)}, // 19
    {GraphicsFormat(52), GraphicsFormat(0)}, // 20
    {GraphicsFormat(145), GraphicsFormat(0)}, // 21 (YUV2 in this numbering)
    {GraphicsFormat(59), GraphicsFormat(0)}, // 22
    {GraphicsFormat(51), GraphicsFormat(0)}, // 23
    {GraphicsFormat(103), GraphicsFormat(0)}, // 24
    {GraphicsFormat(106), GraphicsFormat(105)}, // 25
    {GraphicsFormat(99), GraphicsFormat(0)}, // 26
    {GraphicsFormat(101), GraphicsFormat(0)}, // 27
    {GraphicsFormat(94), GraphicsFormat(93)}, // 28
    {GraphicsFormat(98), GraphicsFormat(97)}, // 29
    {GraphicsFormat(108), GraphicsFormat(107)}, // 30
    {GraphicsFormat(112), GraphicsFormat(111)}, // 31
    {GraphicsFormat(110), GraphicsFormat(109)}, // 32
    {GraphicsFormat(114), GraphicsFormat(113)}, // 33
    {GraphicsFormat(117), GraphicsFormat(118)}, // 34
    {GraphicsFormat(115), GraphicsFormat(0)}, // 35
    {GraphicsFormat(116), GraphicsFormat(0)}, // 36
    {GraphicsFormat(0), GraphicsFormat(0)}, // 37
    {GraphicsFormat(0), GraphicsFormat(0)}, // 38
    {GraphicsFormat(0), GraphicsFormat(0)}, // 39
    {GraphicsFormat(0), GraphicsFormat(0)}, // 40
    {GraphicsFormat(124), GraphicsFormat(0)}, // 41
    {GraphicsFormat(125), GraphicsFormat(0)}, // 42
    {GraphicsFormat(126), GraphicsFormat(0)}, // 43
    {GraphicsFormat(127), GraphicsFormat(0)}, // 44
    {GraphicsFormat(119), GraphicsFormat(118)}, // 45
    {GraphicsFormat(121), GraphicsFormat(120)}, // 46
    {GraphicsFormat(123), GraphicsFormat(122)}, // 47
    {GraphicsFormat(129), GraphicsFormat(128)}, // 48
    {GraphicsFormat(131), GraphicsFormat(130)}, // 49
    {GraphicsFormat(133), GraphicsFormat(132)}, // 50
    {GraphicsFormat(135), GraphicsFormat(134)}, // 51
    {GraphicsFormat(137), GraphicsFormat(136)}, // 52
    {GraphicsFormat(139), GraphicsFormat(138)}, // 53
    {GraphicsFormat(129), GraphicsFormat(128)}, // 54
    {GraphicsFormat(131), GraphicsFormat(130)}, // 55
    {GraphicsFormat(133), GraphicsFormat(132)}, // 56
    {GraphicsFormat(135), GraphicsFormat(134)}, // 57
    {GraphicsFormat(137), GraphicsFormat(136)}, // 58
    {GraphicsFormat(139), GraphicsFormat(138)}, // 59
    {GraphicsFormat(117), GraphicsFormat(0)}, // 60
    {GraphicsFormat(123), GraphicsFormat(0)}, // 61
    {GraphicsFormat(6), GraphicsFormat(6)}, // 62
    {GraphicsFormat(5), GraphicsFormat(5)}, // 63
    {GraphicsFormat(117), GraphicsFormat(118)}, // 64
    {GraphicsFormat(123), GraphicsFormat(122)}, // 65
};
} // namespace graphics_format_detail

GraphicsFormat GetGraphicsFormat(RenderTextureFormat format, bool sRGB)
{
    if (format < 0 || format >= kRenderTextureFormatCount)
        return kFormatNone;
    return graphics_format_detail::kRenderTextureFormats[format][sRGB ? 1 : 0];
}

GraphicsFormat GetGraphicsFormat(TextureFormat format, bool sRGB)
{
    if (format < 0 || format >= kTextureFormatCount)
        return kFormatNone;
    const GraphicsFormat* entry = graphics_format_detail::kTextureFormats[format];
    return sRGB && entry[1] != kFormatNone ? entry[1] : entry[0];
}
