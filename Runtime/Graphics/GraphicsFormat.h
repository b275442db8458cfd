#pragma once
// The graphics format numbering (0 to 145) and what each format is: block size
// and shape, component counts and its kind (sRGB, normalised, integer, half,
// float, depth, stencil, compressed):
//
//   const FormatDesc& desc = GetDesc(kFormatRGBA_ETC2_UNorm);   // 16 bytes a 4x4 block
//   ComputeMipmapSize(256, 256, kFormatRGBA_ETC2_UNorm);         // 65536
//   if (IsCompressedFormat(format) && !HasSampledTexture(format, 0)) ...
//
// The table is built once, under thread-safe one-time initialisation, and then
// only read: safe from any thread. Numbers outside the table read as kFormatNone.
#include "Runtime/Core/Containers/String.h"

#include <cstddef>
#include <cstdint>

enum GraphicsFormat : int32_t
{
    kFormatNone = 0,
    kFormatR8_SRGB = 1,
    kFormatR8G8_SRGB = 2,
    kFormatR8G8B8_SRGB = 3,
    kFormatR8G8B8A8_SRGB = 4,
    kFormatR8_UNorm = 5,
    kFormatR8G8_UNorm = 6,
    kFormatR8G8B8_UNorm = 7,
    kFormatR8G8B8A8_UNorm = 8,
    kFormatR8_SNorm = 9,
    kFormatR8G8_SNorm = 10,
    kFormatR8G8B8_SNorm = 11,
    kFormatR8G8B8A8_SNorm = 12,
    kFormatR8_UInt = 13,
    kFormatR8G8_UInt = 14,
    kFormatR8G8B8_UInt = 15,
    kFormatR8G8B8A8_UInt = 16,
    kFormatR8_SInt = 17,
    kFormatR8G8_SInt = 18,
    kFormatR8G8B8_SInt = 19,
    kFormatR8G8B8A8_SInt = 20,
    kFormatR16_UNorm = 21,
    kFormatR16G16_UNorm = 22,
    kFormatR16G16B16_UNorm = 23,
    kFormatR16G16B16A16_UNorm = 24,
    kFormatR16_SNorm = 25,
    kFormatR16G16_SNorm = 26,
    kFormatR16G16B16_SNorm = 27,
    kFormatR16G16B16A16_SNorm = 28,
    kFormatR16_UInt = 29,
    kFormatR16G16_UInt = 30,
    kFormatR16G16B16_UInt = 31,
    kFormatR16G16B16A16_UInt = 32,
    kFormatR16_SInt = 33,
    kFormatR16G16_SInt = 34,
    kFormatR16G16B16_SInt = 35,
    kFormatR16G16B16A16_SInt = 36,
    kFormatR32_UInt = 37,
    kFormatR32G32_UInt = 38,
    kFormatR32G32B32_UInt = 39,
    kFormatR32G32B32A32_UInt = 40,
    kFormatR32_SInt = 41,
    kFormatR32G32_SInt = 42,
    kFormatR32G32B32_SInt = 43,
    kFormatR32G32B32A32_SInt = 44,
    kFormatR16_SFloat = 45,
    kFormatR16G16_SFloat = 46,
    kFormatR16G16B16_SFloat = 47,
    kFormatR16G16B16A16_SFloat = 48,
    kFormatR32_SFloat = 49,
    kFormatR32G32_SFloat = 50,
    kFormatR32G32B32_SFloat = 51,
    kFormatR32G32B32A32_SFloat = 52,
    kFormatR5G6B5_UNormPack16 = 53,
    kFormatR5G5B5A1_UNormPack16 = 54,
    kFormatR4G4B4A4_UNormPack16 = 55,
    kFormatA2B10G10R10_UNormPack32 = 56,
    kFormatA2B10G10R10_UIntPack32 = 57,
    kFormatA2B10G10R10_SIntPack32 = 58,
    kFormatE5B9G9R9_UFloatPack32 = 59,
    kFormatB10G11R11_UFloatPack32 = 60,
    kFormatA8_UNorm = 61,
    kFormatA16_UNorm = 62,
    kFormatB8G8R8_SRGB = 63,
    kFormatB8G8R8A8_SRGB = 64,
    kFormatB8G8R8_UNorm = 65,
    kFormatB8G8R8A8_UNorm = 66,
    kFormatB8G8R8_SNorm = 67,
    kFormatB8G8R8A8_SNorm = 68,
    kFormatB8G8R8_UInt = 69,
    kFormatB8G8R8A8_UInt = 70,
    kFormatB8G8R8_SInt = 71,
    kFormatB8G8R8A8_SInt = 72,
    kFormatB5G6R5_UNormPack16 = 73,
    kFormatB5G5R5A1_UNormPack16 = 74,
    kFormatB4G4R4A4_UNormPack16 = 75,
    kFormatA2R10G10B10_UNormPack32 = 76,
    kFormatA2R10G10B10_UIntPack32 = 77,
    kFormatA2R10G10B10_SIntPack32 = 78,
    kFormatA2R10G10B10_XRSRGBPack32 = 79,
    kFormatA2R10G10B10_XRUNormPack32 = 80,
    kFormatR10G10B10_XRSRGBPack32 = 81,
    kFormatR10G10B10_XRUNormPack32 = 82,
    kFormatA10R10G10B10_XRSRGBPack32 = 83,
    kFormatRGBA_SRGB_Legacy = 84,
    kFormatRGBA_UNorm_Legacy = 85,
    kFormatRGBA_SFloat_Legacy = 86,
    kFormatD16_UNorm = 87,
    kFormatD24_UNorm = 88,
    kFormatD24_UNorm_S8_UInt = 89,
    kFormatD32_SFloat = 90,
    kFormatD32_SFloat_S8_UInt = 91,
    kFormatS8_UInt = 92,
    kFormatRGBA_DXT1_SRGB = 93,
    kFormatRGBA_DXT1_UNorm = 94,
    kFormatRGBA_DXT3_SRGB = 95,
    kFormatRGBA_DXT3_UNorm = 96,
    kFormatRGBA_DXT5_SRGB = 97,
    kFormatRGBA_DXT5_UNorm = 98,
    kFormatR_BC4_UNorm = 99,
    kFormatR_BC4_SNorm = 100,
    kFormatRG_BC5_UNorm = 101,
    kFormatRG_BC5_SNorm = 102,
    kFormatRGB_BC6H_UFloat = 103,
    kFormatRGB_BC6H_SFloat = 104,
    kFormatRGBA_BC7_SRGB = 105,
    kFormatRGBA_BC7_UNorm = 106,
    kFormatRGB_PVRTC_2Bpp_SRGB = 107,
    kFormatRGB_PVRTC_2Bpp_UNorm = 108,
    kFormatRGB_PVRTC_4Bpp_SRGB = 109,
    kFormatRGB_PVRTC_4Bpp_UNorm = 110,
    kFormatRGBA_PVRTC_2Bpp_SRGB = 111,
    kFormatRGBA_PVRTC_2Bpp_UNorm = 112,
    kFormatRGBA_PVRTC_4Bpp_SRGB = 113,
    kFormatRGBA_PVRTC_4Bpp_UNorm = 114,
    kFormatRGB_ATC_UNorm = 115,
    kFormatRGBA_ATC_UNorm = 116,
    kFormatRGB_ETC_UNorm = 117,
    kFormatRGB_ETC2_SRGB = 118,
    kFormatRGB_ETC2_UNorm = 119,
    kFormatRGB_A1_ETC2_SRGB = 120,
    kFormatRGB_A1_ETC2_UNorm = 121,
    kFormatRGBA_ETC2_SRGB = 122,
    kFormatRGBA_ETC2_UNorm = 123,
    kFormatR_EAC_UNorm = 124,
    kFormatR_EAC_SNorm = 125,
    kFormatRG_EAC_UNorm = 126,
    kFormatRG_EAC_SNorm = 127,
    kFormatRGBA_ASTC4X4_SRGB = 128,
    kFormatRGBA_ASTC4X4_UNorm = 129,
    kFormatRGBA_ASTC5X5_SRGB = 130,
    kFormatRGBA_ASTC5X5_UNorm = 131,
    kFormatRGBA_ASTC6X6_SRGB = 132,
    kFormatRGBA_ASTC6X6_UNorm = 133,
    kFormatRGBA_ASTC8X8_SRGB = 134,
    kFormatRGBA_ASTC8X8_UNorm = 135,
    kFormatRGBA_ASTC10X10_SRGB = 136,
    kFormatRGBA_ASTC10X10_UNorm = 137,
    kFormatRGBA_ASTC12X12_SRGB = 138,
    kFormatRGBA_ASTC12X12_UNorm = 139,
    kFormatYUV = 140, // packed video data: no device form
    kFormatA4R4G4B4_UNormPack16 = 141,
    kFormatA4B4G4R4_UNormPack16 = 142,
    kFormatB4G4R4X4_UNormPack16 = 143,
    kFormatR4G4B4X4_UNormPack16 = 144,
    kFormatYUV2 = 145,
    kGraphicsFormatCount = 146
};

// Descriptor flags.
enum : uint32_t
{
    kFmtCompressed = 1u << 0,
    kFmtPacked = 1u << 1, // the name is the descriptor's name field
    kFmtSrgb = 1u << 2,
    kFmtNorm = 1u << 3,
    kFmtUnsigned = 1u << 4,
    kFmtSigned = 1u << 5,
    kFmtInteger = 1u << 6,
    kFmtIEEE754 = 1u << 7,
    kFmtDepth = 1u << 8,
    kFmtStencil = 1u << 9,
    kFmtBlockMin = 1u << 10 // the smallest mip level is one whole block
};

// Component ids in storage order: 0 red, 1 green, 2 blue, 3 alpha; 4 no stored
// colour component, 5 no stored alpha.
enum : uint32_t
{
    kFmtComponentNone = 4,
    kFmtComponentNoAlpha = 5
};

enum TextureFormat : int32_t;
enum RenderTextureFormat : int32_t;

struct FormatDesc
{
    uint8_t blockSize; // bytes of one block (one pixel for plain formats)
    uint8_t blockWidth;
    uint8_t blockHeight;
    uint8_t blockDepth;
    uint32_t components[4];
    GraphicsFormat fallbackFormat; // tried when this one is not supported; none at the end
    GraphicsFormat alphaFormat;    // the nearest format of the family with alpha
    TextureFormat textureFormat;
    RenderTextureFormat renderTextureFormat; // 28: none
    uint8_t colorComponents;
    uint8_t alphaComponents;
    const char* name; // short name of packed and compressed formats
    uint32_t flags;
};

// The descriptor of a value 0 to 145 (built on first use, thread-safely);
// anything else reads as kFormatNone.
const FormatDesc& GetDesc(GraphicsFormat format);
// The display name ("RGBA8 sRGB", "RG Compressed BC5 UNorm", ...).
const char* GetFormatName(GraphicsFormat format);
core::string GetGraphicsFormatString(GraphicsFormat format);
bool IsCompressedFormat(GraphicsFormat format);
bool IsDepthFormat(GraphicsFormat format);
bool IsStencilFormat(GraphicsFormat format);
bool IsIEEE754Format(GraphicsFormat format);
bool IsFloatFormat(GraphicsFormat format); // 32-bit floats per component
bool IsHalfFormat(GraphicsFormat format);  // 16-bit floats per component
// Not normalised, or integer: float, depth and the packed float formats too.
bool IsIntegerFormat(GraphicsFormat format);
bool IsSRGBFormat(GraphicsFormat format);
bool IsAlphaOnlyFormat(GraphicsFormat format);
int GetColorComponentCount(GraphicsFormat format);
int GetAlphaComponentCount(GraphicsFormat format);
int GetBlockSize(GraphicsFormat format);
// The texture format the graphics format stores (none when there is none).
TextureFormat GetTextureFormat(GraphicsFormat format);
// With the block-min flag the largest side of the block, else 1.
int ComputeMinMipmapWidth(GraphicsFormat format);
// The full mip chain length: 1 + the highest set bit of the largest side (0 for none).
int CalculateMipMapCount3D(int width, int height, int depth);
// Bytes of one mip level: PVRTC, ETC and EAC by bits per pixel, other
// compressed formats in whole blocks.
size_t ComputeMipmapSize(int width, int height, GraphicsFormat format);
size_t ComputeMipmapSize(int width, int height, int depth, GraphicsFormat format);
// Prints "WARNING: <display name> format is not supported, decompressing texture".
void PrintWarningAboutDecompressingTexture(GraphicsFormat format);

enum MSAALevel : int32_t
{
    kMSAALevelNone = 0,
    kMSAALevel2 = 1,
    kMSAALevel4 = 2,
    kMSAALevel8 = 3
};
struct MSAALevelDesc
{
    int formatUsage; // the usage the capability query takes
    int sampleCount;
};
MSAALevelDesc GetMSAALevelDesc(MSAALevel level);

// The legacy texture formats (66) and render-texture formats (28; 0 and 2 are
// the defaults), each with its linear and sRGB graphics format.
enum TextureFormat : int32_t
{
    kTexFormatNone = 0,
    kTextureFormatCount = 66
};
enum RenderTextureFormat : int32_t
{
    kRTFormatDefault = 0,
    kRTFormatDepth = 1,
    kRTFormatDefaultHDR = 2,
    kRenderTextureFormatCount = 28
};
enum DepthBufferFormat : int32_t
{
    kDepthFormatNone = 0,
    kDepthFormatMin16bits_NoStencil = 1,
    kDepthFormatMin24bits_Stencil = 2
};
enum TextureColorSpace : int32_t
{
    kTexColorSpaceLinear = 0,
    kTexColorSpaceSRGB = 1
};
GraphicsFormat GetGraphicsFormat(RenderTextureFormat format, bool sRGB);
GraphicsFormat GetGraphicsFormat(TextureFormat format, bool sRGB);
