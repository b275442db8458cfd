/*
 * Answers questions about texture formats, mostly from one constant table. GetRow turns a format
 * number into a Row, and the small queries return a field or test a flag of it. CalculateImageSize
 * picks a byte formula by the row's size rule, and the mip functions apply it to halved sides and
 * add up the results. A few functions, such as IsValidTextureFormat and IsImageTextureFormat, hold
 * their own number lists, which have to be kept in step with the table when a format is added. The
 * decode values at the end depend on usage mode and colour space, not on the table.
 */
#include "Runtime/Graphics/Image/TextureFormat.h"

#include <algorithm>
#include <cmath>

namespace texture_format_detail
{
using prcore::kPixelFloat;
using prcore::kPixelHalf;
using prcore::kPixelInteger;
// Zero bits mean that the layout lacks this channel.
constexpr prcore::ChannelInfo kNone = {0, 0, 0};
// In half and float layouts the numbers count components, not bits: Component(2) is one component,
// index 2, mask 1 << 2 = 4.
constexpr prcore::ChannelInfo Component(uint32_t index)
{
    return {1, index, 1u << index};
}

// Size rules of CalculateImageSize.
enum SizeRule : uint8_t
{
    kSizeNone,   // no byte count: 0
    kSizePixels, // P: width x height x bytes
    kSizeYUV,    // Y: 2 bytes a pixel
    kSizeBlock8, // B8: 4x4 blocks of 8 bytes
    kSizeBlock16,
    kSizeASTC,      // An: n x n blocks of 16 bytes
    kSizePVRTC2,    // V2
    kSizePVRTC4,    // V4
    kSizeBits4Min4, // E4
    kSizeBits8Min4, // E8
};

// Bits combined in Row::flags. In the table, half and float rows also carry kHDR, and crunched
// rows also carry kCompressed, so the wider test covers the narrower one.
enum : uint8_t
{
    kAlpha = 1,
    kHDR = 2,
    kHalf = 4,
    kFloat = 8,
    kCompressed = 16,
    kCrunched = 32,
};

struct Row
{
    // 0 for compressed formats, whose size comes from the size rule instead.
    uint8_t bytes;
    SizeRule size;
    uint8_t sizeParameter; // the ASTC block edge
    uint8_t minMip;
    uint8_t multiple;
    uint8_t flags;
    // Not owned: points to one of the constants below, which rows may share, as 21 and 62 do.
    const prcore::PixelFormat* layout; // null: RGBA8888
};
} // namespace texture_format_detail

using namespace texture_format_detail;

// Channels are listed alpha, red, green, blue, each as bit count, shift and mask.
const prcore::PixelFormat TexFormatA8 = {kPixelInteger, 1, {0, 0, 0}, {8, 0, 0xFF}, kNone, kNone, kNone};
const prcore::PixelFormat TexFormatR8 = {kPixelInteger, 1, {0, 0, 0}, kNone, {8, 0, 0xFF}, kNone, kNone};
// Red is the first byte in memory (the format's byte order), green the second.
const prcore::PixelFormat TexFormatRG88 = {kPixelInteger, 2, {0, 0, 0}, kNone, {8, 0, 0xFF}, {8, 8, 0xFF00}, kNone};
// Red has 5 bits at shift 11, so its mask is 0x1F << 11 = 0xF800. The names of the 16-bit 565,
// 1555 and 4444 layouts run from the highest bits down.
const prcore::PixelFormat TexFormatRGB565 = {kPixelInteger, 2,           {0, 0, 0}, kNone, {5, 11, 0xF800},
                                             {6, 5, 0x7E0}, {5, 0, 0x1F}};
const prcore::PixelFormat TexFormatARGB1555 = {kPixelInteger, 2,           {0, 0, 0}, {1, 15, 0x8000}, {5, 10, 0x7C00},
                                               {5, 5, 0x3E0}, {5, 0, 0x1F}};
const prcore::PixelFormat TexFormatRGBA4444 = {kPixelInteger, 2,           {0, 0, 0}, {4, 0, 0xF}, {4, 12, 0xF000},
                                               {4, 8, 0xF00}, {4, 4, 0xF0}};
const prcore::PixelFormat TexFormatARGB4444 = {kPixelInteger, 2,          {0, 0, 0}, {4, 12, 0xF000}, {4, 8, 0xF00},
                                               {4, 4, 0xF0},  {4, 0, 0xF}};
// The 8-bit-a-channel names from here on run from the lowest byte up, which is memory order on a
// little-endian host. ARGB8888 therefore has alpha at shift 0, while ARGB4444 has it at shift 12.
const prcore::PixelFormat TexFormatRGB888 = {kPixelInteger,    3, {0, 0, 0}, kNone, {8, 0, 0xFF}, {8, 8, 0xFF00},
                                             {8, 16, 0xFF0000}};
const prcore::PixelFormat TexFormatBGR888 = {kPixelInteger,  3,           {0, 0, 0}, kNone, {8, 16, 0xFF0000},
                                             {8, 8, 0xFF00}, {8, 0, 0xFF}};
const prcore::PixelFormat TexFormatRGBA8888 = {
    kPixelInteger, 4, {0, 0, 0}, {8, 24, 0xFF000000u}, {8, 0, 0xFF}, {8, 8, 0xFF00}, {8, 16, 0xFF0000}};
const prcore::PixelFormat TexFormatABGR8888 = {
    kPixelInteger, 4, {0, 0, 0}, {8, 0, 0xFF}, {8, 24, 0xFF000000u}, {8, 16, 0xFF0000}, {8, 8, 0xFF00}};
const prcore::PixelFormat TexFormatARGB8888 = {
    kPixelInteger, 4, {0, 0, 0}, {8, 0, 0xFF}, {8, 8, 0xFF00}, {8, 16, 0xFF0000}, {8, 24, 0xFF000000u}};
const prcore::PixelFormat TexFormatBGRA8888 = {
    kPixelInteger, 4, {0, 0, 0}, {8, 24, 0xFF000000u}, {8, 16, 0xFF0000}, {8, 8, 0xFF00}, {8, 0, 0xFF}};
const prcore::PixelFormat TexFormatRHalf = {kPixelHalf, 2, {0, 0, 0}, kNone, Component(0), kNone, kNone};
const prcore::PixelFormat TexFormatRGHalf = {kPixelHalf, 4, {0, 0, 0}, kNone, Component(0), Component(1), kNone};
const prcore::PixelFormat TexFormatRGBAHalf = {kPixelHalf,   8,           {0, 0, 0}, Component(3), Component(0),
                                               Component(1), Component(2)};
const prcore::PixelFormat TexFormatRFloat = {kPixelFloat, 4, {0, 0, 0}, kNone, Component(0), kNone, kNone};
const prcore::PixelFormat TexFormatRGFloat = {kPixelFloat, 8, {0, 0, 0}, kNone, Component(0), Component(1), kNone};
const prcore::PixelFormat TexFormatRGBFloat = {kPixelFloat,  12,           {0, 0, 0},   kNone,
                                               Component(0), Component(1), Component(2)};
const prcore::PixelFormat TexFormatRGBAFloat = {kPixelFloat,  16,           {0, 0, 0},   Component(3),
                                                Component(0), Component(1), Component(2)};
// Differs from RGBAFloat only in component order: alpha comes first.
const prcore::PixelFormat TexFormatARGBFloat = {kPixelFloat,  16,           {0, 0, 0},   Component(0),
                                                Component(1), Component(2), Component(3)};

namespace texture_format_detail
{
// Texture formats 0 to 65, one row each.
const Row kRows[66] = {
    /* 0 */ {0, kSizeNone, 0, 1, 1, 0, nullptr},
    /* 1 Alpha8 */ {1, kSizePixels, 0, 1, 1, kAlpha, &TexFormatA8},
    /* 2 ARGB4444 */ {2, kSizePixels, 0, 1, 1, kAlpha, &TexFormatARGB4444},
    /* 3 RGB24 */ {3, kSizePixels, 0, 1, 1, 0, &TexFormatRGB888},
    /* 4 RGBA32 */ {4, kSizePixels, 0, 1, 1, kAlpha, &TexFormatRGBA8888},
    /* 5 ARGB32 */ {4, kSizePixels, 0, 1, 1, kAlpha, &TexFormatARGB8888},
    /* 6 ARGBFloat */ {16, kSizePixels, 0, 1, 1, kAlpha | kHDR | kFloat, &TexFormatARGBFloat},
    /* 7 RGB565 */ {2, kSizePixels, 0, 1, 1, 0, &TexFormatRGB565},
    /* 8 BGR24 */ {3, kSizePixels, 0, 1, 1, 0, &TexFormatBGR888},
    /* 9 Alpha16 */ {2, kSizePixels, 0, 1, 1, kAlpha, nullptr},
    /* 10 DXT1 */ {0, kSizeBlock8, 0, 4, 4, kCompressed, nullptr},
    /* 11 DXT3 */ {0, kSizeBlock16, 0, 4, 4, kAlpha | kCompressed, nullptr},
    /* 12 DXT5 */ {0, kSizeBlock16, 0, 4, 4, kAlpha | kCompressed, nullptr},
    /* 13 RGBA4444 */ {2, kSizePixels, 0, 1, 1, kAlpha, &TexFormatRGBA4444},
    /* 14 BGRA32 */ {4, kSizePixels, 0, 1, 1, kAlpha, &TexFormatBGRA8888},
    /* 15 RHalf */ {2, kSizePixels, 0, 1, 1, kHDR | kHalf, &TexFormatRHalf},
    /* 16 RGHalf */ {4, kSizePixels, 0, 1, 1, kHDR | kHalf, &TexFormatRGHalf},
    /* 17 RGBAHalf */ {8, kSizePixels, 0, 1, 1, kAlpha | kHDR | kHalf, &TexFormatRGBAHalf},
    /* 18 RFloat */ {4, kSizePixels, 0, 1, 1, kHDR | kFloat, &TexFormatRFloat},
    /* 19 RGFloat */ {8, kSizePixels, 0, 1, 1, kHDR | kFloat, &TexFormatRGFloat},
    /* 20 RGBAFloat */ {16, kSizePixels, 0, 1, 1, kAlpha | kHDR | kFloat, &TexFormatRGBAFloat},
    /* 21 YUV */ {2, kSizeYUV, 0, 1, 1, 0, &TexFormatRG88},
    /* 22 RGB9E5 */ {4, kSizePixels, 0, 1, 1, kHDR, nullptr},
    /* 23 RGBFloat */ {12, kSizePixels, 0, 1, 1, kHDR | kFloat, &TexFormatRGBFloat},
    /* 24 BC6H */ {0, kSizeBlock16, 0, 4, 4, kHDR | kCompressed, nullptr},
    /* 25 BC7 */ {0, kSizeBlock16, 0, 4, 4, kAlpha | kCompressed, nullptr},
    /* 26 BC4 */ {0, kSizeBlock8, 0, 4, 4, kCompressed, nullptr},
    /* 27 BC5 */ {0, kSizeBlock16, 0, 4, 4, kCompressed, nullptr},
    /* 28 DXT1Crunch */ {0, kSizePixels, 0, 1, 4, kCompressed | kCrunched, nullptr},
    /* 29 DXT5Crunch */ {0, kSizePixels, 0, 1, 4, kAlpha | kCompressed | kCrunched, nullptr},
    /* 30 PVRTC2BPP_RGB */ {0, kSizePVRTC2, 0, 16, 1, kCompressed, nullptr},
    /* 31 PVRTC2BPP_RGBA */ {0, kSizePVRTC2, 0, 16, 1, kAlpha | kCompressed, nullptr},
    /* 32 PVRTC4BPP_RGB */ {0, kSizePVRTC4, 0, 8, 1, kCompressed, nullptr},
    /* 33 PVRTC4BPP_RGBA */ {0, kSizePVRTC4, 0, 8, 1, kAlpha | kCompressed, nullptr},
    /* 34 ETC_RGB */ {0, kSizeBits4Min4, 0, 4, 4, kCompressed, nullptr},
    /* 35 ATC_RGB */ {0, kSizeBlock8, 0, 4, 4, kCompressed, nullptr},
    /* 36 ATC_RGBA */ {0, kSizeBlock16, 0, 4, 4, kAlpha | kCompressed, nullptr},
    /* 37 */ {0, kSizeNone, 0, 1, 1, 0, nullptr},
    /* 38 */ {0, kSizeNone, 0, 1, 1, 0, nullptr},
    /* 39 */ {0, kSizeNone, 0, 1, 1, 0, nullptr},
    /* 40 */ {0, kSizeNone, 0, 1, 1, 0, nullptr},
    /* 41 EAC_R */ {0, kSizeBits4Min4, 0, 4, 4, kCompressed, nullptr},
    /* 42 EAC_R_SNorm */ {0, kSizeBits4Min4, 0, 4, 4, kCompressed, nullptr},
    /* 43 EAC_RG */ {0, kSizeBits8Min4, 0, 4, 4, kCompressed, nullptr},
    /* 44 EAC_RG_SNorm */ {0, kSizeBits8Min4, 0, 4, 4, kCompressed, nullptr},
    /* 45 ETC2_RGB */ {0, kSizeBits4Min4, 0, 4, 4, kCompressed, nullptr},
    /* 46 ETC2Punchthrough_RGBA */ {0, kSizeBits4Min4, 0, 4, 4, kAlpha | kCompressed, nullptr},
    /* 47 ETC2_RGBA */ {0, kSizeBits8Min4, 0, 4, 4, kAlpha | kCompressed, nullptr},
    /* 48 ASTC4X4_RGB */ {0, kSizeASTC, 4, 1, 1, kCompressed, nullptr},
    /* 49 */ {0, kSizeASTC, 5, 1, 1, kCompressed, nullptr},
    /* 50 */ {0, kSizeASTC, 6, 1, 1, kCompressed, nullptr},
    /* 51 */ {0, kSizeASTC, 8, 1, 1, kCompressed, nullptr},
    /* 52 */ {0, kSizeASTC, 10, 1, 1, kCompressed, nullptr},
    /* 53 */ {0, kSizeASTC, 12, 1, 1, kCompressed, nullptr},
    /* 54 ASTC4X4_RGBA */ {0, kSizeASTC, 4, 1, 1, kAlpha | kCompressed, nullptr},
    /* 55 */ {0, kSizeASTC, 5, 1, 1, kAlpha | kCompressed, nullptr},
    /* 56 */ {0, kSizeASTC, 6, 1, 1, kAlpha | kCompressed, nullptr},
    /* 57 */ {0, kSizeASTC, 8, 1, 1, kAlpha | kCompressed, nullptr},
    /* 58 */ {0, kSizeASTC, 10, 1, 1, kAlpha | kCompressed, nullptr},
    /* 59 */ {0, kSizeASTC, 12, 1, 1, kAlpha | kCompressed, nullptr},
    /* 60 ETC_RGBMin8 */ {0, kSizeBits4Min4, 0, 8, 1, kCompressed, nullptr},
    /* 61 ETC2_RGBAMin8 */ {0, kSizeBits8Min4, 0, 8, 1, kAlpha | kCompressed, nullptr},
    /* 62 RG16 */ {2, kSizePixels, 0, 1, 1, 0, &TexFormatRG88},
    /* 63 R8 */ {1, kSizePixels, 0, 1, 1, 0, &TexFormatR8},
    /* 64 ETC_RGBCrunch */ {0, kSizePixels, 0, 4, 4, kCompressed | kCrunched, nullptr},
    /* 65 ETC2_RGBACrunch */ {0, kSizePixels, 0, 4, 4, kAlpha | kCompressed | kCrunched, nullptr},
};
// Formats 1000 to 1002 have rows of their own, so that kRows can stay a dense array indexed by
// format number.
const Row kABGR32 = {4, kSizePixels, 0, 1, 1, 0, &TexFormatABGR8888};
const Row kLuminance8 = {1, kSizePixels, 0, 1, 1, 0, nullptr};
const Row kARGB1555 = {2, kSizePixels, 0, 1, 1, 0, &TexFormatARGB1555};

// Stored data can hold any 32-bit value: unknown values read as row 0.
const Row& GetRow(TextureFormat format)
{
    const int f = static_cast<int>(format);
    // f is signed, so both bounds are needed to keep the index inside the 66 rows.
    if (f >= 0 && f < 66)
        return kRows[f];
    switch (f)
    {
    case 1000:
        return kABGR32;
    case 1001:
        return kLuminance8;
    case 1002:
        return kARGB1555;
    default:
        return kRows[0];
    }
}

// Rounds up: 5 pixels in blocks of 4 are (5 + 3) / 4 = 2 blocks. d must not be 0, so a kSizeASTC
// row has to give its block edge.
uint64_t DivUp(uint64_t v, uint64_t d)
{
    return (v + d - 1) / d;
}

// sRGB to linear, with the exact and above-one cases of the decode values.
float SRGBToLinear(float v)
{
    if (v <= 0.04045f)
        return v / 12.92f;
    if (v < 1.0f)
        return std::pow((v + 0.055f) / 1.055f, 2.4f);
    // Returned as a constant, so that intensity 1 leaves a factor such as kPow5To2_2 exactly as it
    // is, without rounding from pow.
    if (v == 1.0f)
        return 1.0f;
    // Above 1 a plain power takes over and nothing is clamped: 2 gives about 4.5948, the same as
    // kPow2To2_2.
    return std::pow(v, 2.2f);
}

// 5 and 2 raised to 2.2: the linear counterparts of the factors 5 and 2 in the decode values.
constexpr float kPow5To2_2 = 34.493244f;
constexpr float kPow2To2_2 = 4.5947938f;
} // namespace texture_format_detail

// 0 and 37 to 40 are gaps in the numbering. Formats 1000 to 1002 are not valid here, although
// GetRow has rows for them.
bool IsValidTextureFormat(TextureFormat format)
{
    const int f = static_cast<int>(format);
    return (f >= 1 && f <= 36) || (f >= 41 && f <= 65);
}

int GetBytesFromTextureFormat(TextureFormat format)
{
    return GetRow(format).bytes;
}

// Gives 0 for compressed formats, which have no bytes per pixel; CalculateImageSize covers those.
int GetRowBytesFromWidthAndFormat(int width, TextureFormat format)
{
    return width * GetBytesFromTextureFormat(format);
}

int GetTextureSizeAllowedMultiple(TextureFormat format)
{
    return GetRow(format).multiple;
}

int GetMinimumTextureMipSizeForFormat(TextureFormat format)
{
    return GetRow(format).minMip;
}

// Unknown formats read as row 0, which has no flags, so this and the flag tests below answer false
// for them.
bool HasAlphaTextureFormat(TextureFormat format)
{
    return (GetRow(format).flags & kAlpha) != 0;
}

// Covers more than the half and float formats: RGB9E5 and BC6H count too.
bool IsHDRFormat(TextureFormat format)
{
    return (GetRow(format).flags & kHDR) != 0;
}

bool IsHalfTextureFormat(TextureFormat format)
{
    return (GetRow(format).flags & kHalf) != 0;
}

bool IsFloatTextureFormat(TextureFormat format)
{
    return (GetRow(format).flags & kFloat) != 0;
}

bool IsCompressedTextureFormat(TextureFormat format)
{
    return (GetRow(format).flags & kCompressed) != 0;
}

bool IsCompressedCrunchTextureFormat(TextureFormat format)
{
    return (GetRow(format).flags & kCrunched) != 0;
}

// Tests the size rule and not a number range, so DecompressNativeTextureFormat sends any row with
// kSizeASTC to the ASTC decoder.
bool IsAnyASTCTextureFormat(TextureFormat format)
{
    return GetRow(format).size == kSizeASTC;
}

// Uncompressed and unknown formats also yield 4, so the result does not show that a format has
// blocks.
int GetBlockEdgeFromTextureFormat(TextureFormat format)
{
    const Row& row = GetRow(format);
    return row.size == kSizeASTC ? row.sizeParameter : 4;
}

// Alpha16 (9) and 1001 are left out, as are all compressed formats.
bool IsImageTextureFormat(TextureFormat format)
{
    const int f = static_cast<int>(format);
    return (f >= 1 && f <= 8) || (f >= 13 && f <= 23) || f == 62 || f == 63 || f == 1000 || f == 1002;
}

// The reference is to a constant that lasts as long as the program, so callers may keep it. Since
// compressed and unknown formats yield RGBA8888, the result says nothing about whether a format
// has a layout.
const prcore::PixelFormat& GetTextureFormatInfo(TextureFormat format)
{
    const prcore::PixelFormat* layout = GetRow(format).layout;
    return layout != nullptr ? *layout : TexFormatRGBA8888;
}

bool IsSupportedReadPixelsFormat(TextureFormat format, int renderer)
{
    switch (static_cast<int>(format))
    {
    case 3:
    case 4:
    case 5:
    case 6:
    case 17:
    case 20:
        return true;
    // Alpha8 is the one format whose answer depends on the renderer.
    case 1:
        return renderer == 8 || renderer == 11 || renderer == 16;
    default:
        return false;
    }
}

uint64_t CalculateImageSize(int width, int height, TextureFormat format)
{
    // Also stops negative sides, which would become huge values in the unsigned conversion below.
    if (width < 1 || height < 1)
        return 0;
    // Widened before multiplying: 16384 x 16384 at 16 bytes a pixel is 2^32 bytes, one more than
    // 32 bits can hold.
    const uint64_t w = uint64_t(width), h = uint64_t(height);
    const Row& row = GetRow(format);
    switch (row.size)
    {
    // Crunched rows come here with 0 bytes a pixel, so their size is 0; the length of crunched
    // data does not follow from the sides.
    case kSizePixels:
        return h * w * row.bytes;
    case kSizeYUV:
        return w * h * 2;
    // Part blocks count as whole ones: 5 x 5 pixels are 2 * 2 blocks or 32 bytes, and 1 x 1 still
    // takes 8.
    case kSizeBlock8:
        return DivUp(w, 4) * DivUp(h, 4) * 8;
    case kSizeBlock16:
        return DivUp(w, 4) * DivUp(h, 4) * 16;
    // 100 x 100 pixels in 6 x 6 blocks need 17 * 17 blocks, 4624 bytes.
    case kSizeASTC:
        return DivUp(w, row.sizeParameter) * DivUp(h, row.sizeParameter) * 16;
    // The minimum of 16 x 8 pixels makes 32 bytes, the two by two blocks that DecompressPVRTC
    // reads even for a tiny image. The 4-bit rule reaches the same 32 bytes with 8 x 8.
    case kSizePVRTC2:
        return (std::max<uint64_t>(w, 16) * std::max<uint64_t>(h, 8) * 2 + 7) / 8;
    case kSizePVRTC4:
        return (std::max<uint64_t>(w, 8) * std::max<uint64_t>(h, 8) * 4 + 7) / 8;
    // A 1 x 1 mip counts as 4 x 4: 16 pixels of 4 bits are 8 bytes, one block.
    case kSizeBits4Min4:
        return (std::max<uint64_t>(w, 4) * std::max<uint64_t>(h, 4) * 4 + 7) / 8;
    // At 8 bits a pixel the pixel count is the byte count, 16 at the least.
    case kSizeBits8Min4:
        return std::max<uint64_t>(w, 4) * std::max<uint64_t>(h, 4);
    case kSizeNone:
    default:
        return h * uint64_t(std::max(GetRowBytesFromWidthAndFormat(width, format), 0));
    }
}

namespace texture_format_detail
{
// A side of mip `level`: a shift past the value's bits leaves 1, never the
// undefined shift of 32 or more.
int MipSide(int side, int level)
{
    if (level < 0)
        return side;
    // 31 shifts clear every bit of a positive int, so the side can only be 1.
    if (level >= 31)
        return 1;
    return std::max(1, side >> level);
}
} // namespace texture_format_detail

uint64_t CalculateMipMapOffset(int width, int height, TextureFormat format, int level)
{
    // Needed because MipSide raises a side of 0 to 1, which would give an empty image a size.
    if (width == 0 || height == 0)
        return 0;
    uint64_t offset = 0;
    // Adds up the levels before the wanted one: for 8 x 8 RGBA32, level 2 starts at 256 + 64 =
    // 320. A level of 0 or less gives 0.
    for (int i = 0; i < level; ++i)
        offset += CalculateImageSize(MipSide(width, i), MipSide(height, i), format);
    return offset;
}

// The first count levels end where level number count would begin, so that offset is their total
// size.
uint64_t CalculateImageSizeWithMipCount(int width, int height, TextureFormat format, int count)
{
    return CalculateMipMapOffset(width, height, format, count);
}

// Size of the whole chain: with three levels, a 4 x 4 RGBA32 image takes 64 + 16 + 4 = 84 bytes.
uint64_t CalculateImageMipMapSize(int width, int height, TextureFormat format)
{
    return CalculateMipMapOffset(width, height, format, CalculateMipMapCount3D(width, height, 1));
}

// Halves the sides first and then applies the block rule: 256 x 256 DXT1 at mip 1 is 128 x 128, or
// 32 * 32 blocks of 8 bytes, 8192 in all.
uint64_t CalculateImageMipLevelSize(int width, int height, TextureFormat format, int mip)
{
    return CalculateImageSize(MipSide(width, mip), MipSide(height, mip), format);
}

Vector4f GetTextureDecodeValues(int usageMode, int textureColorSpace)
{
    const bool linear = textureColorSpace != 0;
    switch (usageMode)
    {
    case 2:
    case 5:
    case 9:
        // For linear, x goes from 5 to 5^2.2 and y from 1 to 2.2. The two belong together, as
        // (5a)^2.2 = 5^2.2 * a^2.2.
        return linear ? Vector4f(kPow5To2_2, 2.2f, 0, 1) : Vector4f(5, 1, 0, 1);
    case 1:
    case 7:
        return linear ? Vector4f(kPow2To2_2, 1, 0, 0) : Vector4f(2, 1, 0, 0);
    // The same in both colour spaces; 2 and -1 are the scale and offset that take 0..1 to -1..1.
    case 4:
        return Vector4f(2, 1, -1, 0);
    default:
        return Vector4f(1, 1, 0, 0);
    }
}

// At intensity 1 the results equal those of GetTextureDecodeValues, apart from rounding, so a
// change to a mode belongs in both functions.
Vector4f GetTextureDecodeValuesWithIntensity(int usageMode, int textureColorSpace, int colorSpace, float intensity)
{
    // b follows colorSpace, whereas the conversions in the cases below follow textureColorSpace.
    const float b = colorSpace == 1 ? SRGBToLinear(intensity) : intensity;
    switch (usageMode)
    {
    case 0:
        return Vector4f(b, 1, 0, 0);
    case 1:
    case 7:
    {
        // Doubled before the conversion, because the curve is not linear: intensity 0.5 becomes 1
        // and stays 1, while intensity 1 becomes 2 and then about 4.5948.
        float v = 2.0f * intensity;
        if (textureColorSpace != 0)
            v = SRGBToLinear(v);
        return Vector4f(v, 1, 0, 0);
    }
    case 2:
    case 5:
    case 9:
        // Starts from intensity and not from b, which may already be converted and would then go
        // through the curve twice.
        if (textureColorSpace != 0)
            return Vector4f(SRGBToLinear(intensity) * kPow5To2_2, 2.2f, 0, 1);
        return Vector4f(5 * b, 1, 0, 1);
    case 4:
        return Vector4f(2, 1, -1, 0);
    default:
        return Vector4f(1, 1, 0, 0);
    }
}
