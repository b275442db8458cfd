#pragma once
// The texture formats textures store and CPU images work in: their numbers and
// names, bytes per pixel, image, mip-level and chain sizes, size rules, alpha
// and HDR kinds, the pixel layout records the image blitter converts between,
// and the decode vectors shaders get for a texture's usage mode.
//
//   CalculateImageSize(5, 3, kTexFormatETC_RGB);              // 10: bits per pixel, not blocks
//   CalculateImageMipMapSize(4, 4, kTexFormatDXT1);           // 24: the whole chain
//   const prcore::PixelFormat& layout = GetTextureFormatInfo(kTexFormatRGB565);
//
// Pure functions of their arguments (the layout records are constant): callable
// from any thread. A value outside the tables answers as no format: no size and
// the RGBA8888 layout.
#include "Platform/Blitter/Blitter.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

constexpr TextureFormat kTexFormatAlpha8 = TextureFormat(1);
constexpr TextureFormat kTexFormatARGB4444 = TextureFormat(2);
constexpr TextureFormat kTexFormatRGB24 = TextureFormat(3);
constexpr TextureFormat kTexFormatRGBA32 = TextureFormat(4);
constexpr TextureFormat kTexFormatARGB32 = TextureFormat(5);
constexpr TextureFormat kTexFormatARGBFloat = TextureFormat(6);
constexpr TextureFormat kTexFormatRGB565 = TextureFormat(7);
constexpr TextureFormat kTexFormatBGR24 = TextureFormat(8);
constexpr TextureFormat kTexFormatAlpha16 = TextureFormat(9);
constexpr TextureFormat kTexFormatDXT1 = TextureFormat(10);
constexpr TextureFormat kTexFormatDXT3 = TextureFormat(11);
constexpr TextureFormat kTexFormatDXT5 = TextureFormat(12);
constexpr TextureFormat kTexFormatRGBA4444 = TextureFormat(13);
constexpr TextureFormat kTexFormatBGRA32 = TextureFormat(14);
constexpr TextureFormat kTexFormatRHalf = TextureFormat(15);
constexpr TextureFormat kTexFormatRGHalf = TextureFormat(16);
constexpr TextureFormat kTexFormatRGBAHalf = TextureFormat(17);
constexpr TextureFormat kTexFormatRFloat = TextureFormat(18);
constexpr TextureFormat kTexFormatRGFloat = TextureFormat(19);
constexpr TextureFormat kTexFormatRGBAFloat = TextureFormat(20);
constexpr TextureFormat kTexFormatYUY2 = TextureFormat(21);
constexpr TextureFormat kTexFormatRGB9e5Float = TextureFormat(22);
constexpr TextureFormat kTexFormatRGBFloat = TextureFormat(23);
constexpr TextureFormat kTexFormatBC6H = TextureFormat(24);
constexpr TextureFormat kTexFormatBC7 = TextureFormat(25);
constexpr TextureFormat kTexFormatBC4 = TextureFormat(26);
constexpr TextureFormat kTexFormatBC5 = TextureFormat(27);
constexpr TextureFormat kTexFormatDXT1Crunched = TextureFormat(28);
constexpr TextureFormat kTexFormatDXT5Crunched = TextureFormat(29);
constexpr TextureFormat kTexFormatPVRTC_RGB2 = TextureFormat(30);
constexpr TextureFormat kTexFormatPVRTC_RGBA2 = TextureFormat(31);
constexpr TextureFormat kTexFormatPVRTC_RGB4 = TextureFormat(32);
constexpr TextureFormat kTexFormatPVRTC_RGBA4 = TextureFormat(33);
constexpr TextureFormat kTexFormatETC_RGB4 = TextureFormat(34);
constexpr TextureFormat kTexFormatATC_RGB4 = TextureFormat(35);
constexpr TextureFormat kTexFormatATC_RGBA8 = TextureFormat(36);
constexpr TextureFormat kTexFormatEAC_R = TextureFormat(41);
constexpr TextureFormat kTexFormatEAC_R_SIGNED = TextureFormat(42);
constexpr TextureFormat kTexFormatEAC_RG = TextureFormat(43);
constexpr TextureFormat kTexFormatEAC_RG_SIGNED = TextureFormat(44);
constexpr TextureFormat kTexFormatETC2_RGB = TextureFormat(45);
constexpr TextureFormat kTexFormatETC2_RGBA1 = TextureFormat(46);
constexpr TextureFormat kTexFormatETC2_RGBA8 = TextureFormat(47);
constexpr TextureFormat kTexFormatASTC_RGB_4x4 = TextureFormat(48);
constexpr TextureFormat kTexFormatASTC_RGB_5x5 = TextureFormat(49);
constexpr TextureFormat kTexFormatASTC_RGB_6x6 = TextureFormat(50);
constexpr TextureFormat kTexFormatASTC_RGB_8x8 = TextureFormat(51);
constexpr TextureFormat kTexFormatASTC_RGB_10x10 = TextureFormat(52);
constexpr TextureFormat kTexFormatASTC_RGB_12x12 = TextureFormat(53);
constexpr TextureFormat kTexFormatASTC_RGBA_4x4 = TextureFormat(54);
constexpr TextureFormat kTexFormatASTC_RGBA_5x5 = TextureFormat(55);
constexpr TextureFormat kTexFormatASTC_RGBA_6x6 = TextureFormat(56);
constexpr TextureFormat kTexFormatASTC_RGBA_8x8 = TextureFormat(57);
constexpr TextureFormat kTexFormatASTC_RGBA_10x10 = TextureFormat(58);
constexpr TextureFormat kTexFormatASTC_RGBA_12x12 = TextureFormat(59);
constexpr TextureFormat kTexFormatETC_RGB4_3DS = TextureFormat(60);
constexpr TextureFormat kTexFormatETC_RGBA8_3DS = TextureFormat(61);
constexpr TextureFormat kTexFormatRG16 = TextureFormat(62);
constexpr TextureFormat kTexFormatR8 = TextureFormat(63);
constexpr TextureFormat kTexFormatETC_RGB4Crunched = TextureFormat(64);
constexpr TextureFormat kTexFormatETC2_RGBA8Crunched = TextureFormat(65);
// Internal to image conversion; never a texture's format.
constexpr TextureFormat kTexFormatABGR32 = TextureFormat(1000);
constexpr TextureFormat kTexFormatLuminance8 = TextureFormat(1001);
constexpr TextureFormat kTexFormatARGB1555 = TextureFormat(1002);

// The pixel layout records, named after their layouts.
extern const prcore::PixelFormat TexFormatA8, TexFormatR8, TexFormatRG88, TexFormatRGB565, TexFormatARGB1555,
    TexFormatRGBA4444, TexFormatARGB4444, TexFormatRGB888, TexFormatBGR888, TexFormatRGBA8888, TexFormatABGR8888,
    TexFormatARGB8888, TexFormatBGRA8888, TexFormatRHalf, TexFormatRGHalf, TexFormatRGBAHalf, TexFormatRFloat,
    TexFormatRGFloat, TexFormatRGBFloat, TexFormatRGBAFloat, TexFormatARGBFloat;

// 1 to 36 and 41 to 65.
bool IsValidTextureFormat(TextureFormat format);
// Bytes of one pixel; 0 for block-compressed, crunched and unknown formats.
int GetBytesFromTextureFormat(TextureFormat format);
int GetRowBytesFromWidthAndFormat(int width, TextureFormat format);
// The largest pixel: image buffers keep this many spare bytes after the last row.
inline int GetMaxBytesPerPixel(TextureFormat)
{
    return 16;
}
int GetTextureSizeAllowedMultiple(TextureFormat format);
int GetMinimumTextureMipSizeForFormat(TextureFormat format);
bool HasAlphaTextureFormat(TextureFormat format);
bool IsHDRFormat(TextureFormat format);
bool IsHalfTextureFormat(TextureFormat format);
bool IsFloatTextureFormat(TextureFormat format);
// DXT, BC, PVRTC, ETC, ATC, EAC, ASTC and the crunched formats.
bool IsCompressedTextureFormat(TextureFormat format);
bool IsCompressedCrunchTextureFormat(TextureFormat format);
bool IsAnyASTCTextureFormat(TextureFormat format);
// The ASTC block edge (4 to 12) for ASTC formats, else 4.
int GetBlockEdgeFromTextureFormat(TextureFormat format);
// Formats an ImageReference can view: 1 to 8, 13 to 23, 62, 63, 1000 and 1002.
bool IsImageTextureFormat(TextureFormat format);
const prcore::PixelFormat& GetTextureFormatInfo(TextureFormat format);
// `renderer` is a GfxDeviceRenderer: Alpha8 reads back on OpenGL ES 2 (8), 3 (11) and Metal (16).
bool IsSupportedReadPixelsFormat(TextureFormat format, int renderer);

// Bytes of one width x height image (0 for a size below 1 x 1).
uint64_t CalculateImageSize(int width, int height, TextureFormat format);
// CalculateMipMapCount3D (GraphicsFormat.h): 1 + floor(log2(max side)), 0 when all are 0.
// Bytes of the mip levels before `level`; shifts of 32 and more give 1 x 1 levels.
uint64_t CalculateMipMapOffset(int width, int height, TextureFormat format, int level);
uint64_t CalculateImageSizeWithMipCount(int width, int height, TextureFormat format, int count);
uint64_t CalculateImageMipMapSize(int width, int height, TextureFormat format);
uint64_t CalculateImageMipLevelSize(int width, int height, TextureFormat format, int mip);

// How shaders decode a texture's samples for its usage mode (lightmaps, RGBM,
// normal maps, ...) and colour space (0 gamma, else linear).
Vector4f GetTextureDecodeValues(int usageMode, int textureColorSpace);
Vector4f GetTextureDecodeValuesWithIntensity(int usageMode, int textureColorSpace, int colorSpace, float intensity);
