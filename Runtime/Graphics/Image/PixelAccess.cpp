/*
 * Reads and writes pixels of raw image memory as 8-bit or float colours, singly, as rectangles or
 * bilinearly filtered, and builds mip chains. Everything uncompressed ends in the overloads of
 * WritePixel and ReadPixelImpl, where the two colour types hand formats over to each other.
 * Compressed data can be read but not written: HandleDecompression decodes the blocks around the
 * wanted pixels into a temporary region, CopyOutput picks the pixels out, and
 * FreeDecompressedRegion has to follow. CreateMipMap scales through ImageReference::BlitImage
 * instead and uses the load and store helpers to average slices. No state is kept between calls.
 */
#include "Runtime/Graphics/Image/PixelAccess.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Half.h"
#include "Runtime/Math/HalfToFloat.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pixel_access_detail
{
const char* const kReadError = "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, "
                               "RGBAFloat, RGBAHalf or one of supported compressed formats.";
const char* const kWriteError =
    "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats";
const char* const kPartialError =
    "Cannot access pixel data of compressed texture formats which cannot be partially decompressed (such as Crunch).";

// Goes through memcpy because pixel addresses need not be aligned for the wider type; the float
// helpers below do the same.
inline uint16_t Load16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
// Keeps the low 16 bits, so callers must have masked or limited each field before packing it.
inline void Store16(uint8_t* p, uint32_t v)
{
    const uint16_t w = uint16_t(v);
    std::memcpy(p, &w, 2);
}
// The index counts floats, not bytes; LoadHalf and StoreHalf likewise count halves.
inline float LoadFloat(const uint8_t* p, int i)
{
    float v;
    std::memcpy(&v, p + 4 * i, 4);
    return v;
}
inline void StoreFloat(uint8_t* p, int i, float v)
{
    std::memcpy(p + 4 * i, &v, 4);
}
inline float LoadHalf(const uint8_t* p, int i)
{
    return HalfToFloat(Load16(p + 2 * i));
}
inline void StoreHalf(uint8_t* p, int i, float v)
{
    Store16(p + 2 * i, FloatToHalfConverter::Convert(v));
}

// q(v, n): 0 below zero, else the integer part of min(v, 1) x n + 0.5.
inline uint32_t Quantize(float v, uint32_t n)
{
    // The negated comparison also catches NaN, for which every comparison is false, before it
    // could reach the integer conversion.
    if (!(v >= 0.0f))
        return 0;
    // Rounds to the nearest step: 0.5 with n = 255 gives 127.5 + 0.5, so 128. Values above 1,
    // infinity included, end at n, which keeps the field within its bits.
    return uint32_t(std::min(v, 1.0f) * float(n) + 0.5f);
}

// Repeats the top bits in the low ones so that the full range is reached: 31 becomes 248 | 7 = 255
// and 16 becomes 128 | 4 = 132.
inline uint8_t Widen5(uint32_t v)
{
    return uint8_t(v << 3 | v >> 2);
}
inline uint8_t Widen6(uint32_t v)
{
    return uint8_t(v << 2 | v >> 4);
}

// Formats read through the floating-point decoding.
bool IsFloatRead(int f)
{
    // The 8-bit reader hands these formats to the float reader, so each number listed here needs
    // its own case there.
    return f == 6 || (f >= 15 && f <= 20) || f == 22 || f == 23;
}

// Compressed formats whose blocks decode on their own here.
bool IsPartiallyDecodable(int f)
{
    // Gate for compressed reads: a format not listed is refused with an error, apart from a PVRTC
    // image read whole by GetBlock.
    return f == 34 || (f >= 45 && f <= 59) || f == 64 || f == 65;
}

// Bytes of one block of the block-decodable formats.
int BlockBytes(int f)
{
    // HandleDecompression multiplies block indices by this size, so a wrong value would shift
    // every block but the first.
    if (f == 34 || f == 41 || f == 42 || f == 45 || f == 46)
        return 8;
    return 16;
}

int Wrap(int c, int n, int mode)
{
    // Keeps an empty axis away from the modulo and from a clamp with its limits reversed.
    if (n <= 0)
        return 0;
    if (c >= 0 && c < n)
        return c;
    if (mode == 0)
    {
        // The remainder takes the sign of c, hence the correction: for n = 4, c = -1 gives -1 and
        // then 3, while c = 5 gives 1. Modes other than 0 clamp to the edge.
        const int m = c % n;
        return m < 0 ? m + n : m;
    }
    return std::clamp(c, 0, n - 1);
}

ColorRGBAf ToFloat(const ColorRGBA32& c)
{
    return ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}
} // namespace pixel_access_detail

using namespace pixel_access_detail;

// Narrow fields are cut by shifting, not rounded: a red of 7 stored in five bits becomes 0 here,
// while the float overload turns 7/255 into 1. The caller supplies an address with room for one
// pixel.
void WritePixel(uint8_t* dest, const ColorRGBA32& c, TextureFormat format)
{
    const int f = static_cast<int>(format);
    switch (f)
    {
    case 1:
        dest[0] = c.a;
        return;
    case 2:
        Store16(dest, uint32_t(c.a >> 4) << 12 | uint32_t(c.r >> 4) << 8 | uint32_t(c.g >> 4) << 4 | (c.b >> 4));
        return;
    case 3:
        dest[0] = c.r, dest[1] = c.g, dest[2] = c.b;
        return;
    case 4:
        dest[0] = c.r, dest[1] = c.g, dest[2] = c.b, dest[3] = c.a;
        return;
    case 5:
        dest[0] = c.a, dest[1] = c.r, dest[2] = c.g, dest[3] = c.b;
        return;
    case 7:
        Store16(dest, uint32_t(c.r >> 3) << 11 | uint32_t(c.g >> 2) << 5 | (c.b >> 3));
        return;
    case 8:
        dest[0] = c.b, dest[1] = c.g, dest[2] = c.r;
        return;
    case 13:
        Store16(dest, uint32_t(c.r >> 4) << 12 | uint32_t(c.g >> 4) << 8 | uint32_t(c.b >> 4) << 4 | (c.a >> 4));
        return;
    case 14:
        dest[0] = c.b, dest[1] = c.g, dest[2] = c.r, dest[3] = c.a;
        return;
    // Half and float formats are stored by the float overload, which has a direct case for each of
    // these numbers, so the two overloads cannot call each other endlessly.
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
    case 20:
    case 23:
        WritePixel(dest, ToFloat(c), format);
        return;
    case 1000:
        dest[0] = c.a, dest[1] = c.b, dest[2] = c.g, dest[3] = c.r;
        return;
    case 1001:
        // Weighted brightness, cut to an integer: pure green gives 149.685 and is stored as 149,
        // where the float overload rounds to 150.
        dest[0] = uint8_t(0.299f * c.r + 0.587f * c.g + 0.114f * c.b);
        return;
    case 1002:
        // One alpha bit, set from 128 upwards; the float overload switches at the same place,
        // because 128/255 is just above 0.5 and 127/255 just below.
        Store16(dest, uint32_t(c.a >> 7) << 15 | uint32_t(c.r >> 3) << 10 | uint32_t(c.g >> 3) << 5 | (c.b >> 3));
        return;
    default:
        ErrorString(kWriteError);
        return;
    }
}

// Integer formats are limited to 0..1 and rounded by Quantize; half and float formats receive the
// values without any limit, so HDR and negative colours reach the store.
void WritePixel(uint8_t* dest, const ColorRGBAf& c, TextureFormat format)
{
    const int f = static_cast<int>(format);
    switch (f)
    {
    case 1:
        dest[0] = uint8_t(Quantize(c.a, 255));
        return;
    case 2:
        Store16(dest, Quantize(c.a, 15) << 12 | Quantize(c.r, 15) << 8 | Quantize(c.g, 15) << 4 | Quantize(c.b, 15));
        return;
    case 13:
        Store16(dest, Quantize(c.r, 15) << 12 | Quantize(c.g, 15) << 8 | Quantize(c.b, 15) << 4 | Quantize(c.a, 15));
        return;
    // Whole-byte formats differ in channel order alone, so the order is left to the 8-bit
    // overload, which writes these directly.
    case 3:
    case 4:
    case 5:
    case 8:
    case 14:
    case 1000:
        WritePixel(dest,
                   ColorRGBA32(uint8_t(Quantize(c.r, 255)), uint8_t(Quantize(c.g, 255)), uint8_t(Quantize(c.b, 255)),
                               uint8_t(Quantize(c.a, 255))),
                   format);
        return;
    case 6:
        // Alpha comes first in memory for this format, unlike the four-channel format of case 20.
        StoreFloat(dest, 0, c.a), StoreFloat(dest, 1, c.r), StoreFloat(dest, 2, c.g), StoreFloat(dest, 3, c.b);
        return;
    case 7:
        Store16(dest, Quantize(c.r, 31) << 11 | Quantize(c.g, 63) << 5 | Quantize(c.b, 31));
        return;
    case 15:
        StoreHalf(dest, 0, c.r);
        return;
    case 16:
        StoreHalf(dest, 0, c.r), StoreHalf(dest, 1, c.g);
        return;
    case 17:
        StoreHalf(dest, 0, c.r), StoreHalf(dest, 1, c.g), StoreHalf(dest, 2, c.b), StoreHalf(dest, 3, c.a);
        return;
    case 18:
        StoreFloat(dest, 0, c.r);
        return;
    case 19:
        StoreFloat(dest, 0, c.r), StoreFloat(dest, 1, c.g);
        return;
    case 20:
        StoreFloat(dest, 0, c.r), StoreFloat(dest, 1, c.g), StoreFloat(dest, 2, c.b), StoreFloat(dest, 3, c.a);
        return;
    case 23:
        StoreFloat(dest, 0, c.r), StoreFloat(dest, 1, c.g), StoreFloat(dest, 2, c.b);
        return;
    case 22:
    {
        // All three colours share one exponent in a 32-bit word, so they have to be converted
        // together; alpha has no place in it.
        uint32_t word;
        float3_to_rgb9e5(c, word);
        std::memcpy(dest, &word, 4);
        return;
    }
    case 1001:
        dest[0] = uint8_t(Quantize(0.299f * c.r + 0.587f * c.g + 0.114f * c.b, 255));
        return;
    case 1002:
        Store16(dest, Quantize(c.a, 1) << 15 | Quantize(c.r, 31) << 10 | Quantize(c.g, 31) << 5 | Quantize(c.b, 31));
        return;
    default:
        ErrorString(kWriteError);
        return;
    }
}

// Channels a format lacks come back as 255. An unsupported format logs an error and leaves `out`
// untouched, so callers set a fallback colour first.
void ReadPixelImpl(const uint8_t* s, TextureFormat format, ColorRGBA32& out)
{
    const int f = static_cast<int>(format);
    switch (f)
    {
    case 1:
        out = ColorRGBA32(255, 255, 255, s[0]);
        return;
    case 2:
    {
        const uint16_t w = Load16(s);
        // Multiplying by 17 spreads a nibble over the full byte range: 15 becomes 255 and 8
        // becomes 136, the same as repeating the nibble.
        out = ColorRGBA32(uint8_t(((w >> 8) & 15) * 17), uint8_t(((w >> 4) & 15) * 17), uint8_t((w & 15) * 17),
                          uint8_t((w >> 12) * 17));
        return;
    }
    case 13:
    {
        const uint16_t w = Load16(s);
        out = ColorRGBA32(uint8_t((w >> 12) * 17), uint8_t(((w >> 8) & 15) * 17), uint8_t(((w >> 4) & 15) * 17),
                          uint8_t((w & 15) * 17));
        return;
    }
    case 3:
        out = ColorRGBA32(s[0], s[1], s[2], 255);
        return;
    case 4:
        out = ColorRGBA32(s[0], s[1], s[2], s[3]);
        return;
    case 5:
        out = ColorRGBA32(s[1], s[2], s[3], s[0]);
        return;
    case 7:
    {
        const uint16_t w = Load16(s);
        // The top field needs no mask, since a 16-bit word shifted right by 11 leaves five bits.
        out = ColorRGBA32(Widen5(w >> 11), Widen6((w >> 5) & 63), Widen5(w & 31), 255);
        return;
    }
    case 8:
        out = ColorRGBA32(s[2], s[1], s[0], 255);
        return;
    case 14:
        out = ColorRGBA32(s[2], s[1], s[0], s[3]);
        return;
    case 1000:
        out = ColorRGBA32(s[3], s[2], s[1], s[0]);
        return;
    case 1001:
        out = ColorRGBA32(s[0], s[0], s[0], 255);
        return;
    case 1002:
    {
        const uint16_t w = Load16(s);
        out = ColorRGBA32(Widen5((w >> 10) & 31), Widen5((w >> 5) & 31), Widen5(w & 31), (w & 0x8000) ? 255 : 0);
        return;
    }
    default:
        // Tested before the error so that float formats are decoded in full precision first and
        // reduced to 8 bits afterwards.
        if (IsFloatRead(f))
        {
            ColorRGBAf c;
            ReadPixelImpl(s, format, c);
            out.Set(c);
            return;
        }
        ErrorString(kReadError);
        return;
    }
}

// Missing channels read as 1, and as in the 8-bit overload an unsupported format leaves `out` as
// it was.
void ReadPixelImpl(const uint8_t* s, TextureFormat format, ColorRGBAf& out)
{
    const int f = static_cast<int>(format);
    switch (f)
    {
    case 1:
    case 3:
    case 4:
    case 5:
    case 8:
    case 14:
    case 1000:
    case 1001:
    {
        // Byte formats lose nothing by the detour through 8 bits; packed formats have their own
        // cases because their fields are not bytes.
        ColorRGBA32 c;
        ReadPixelImpl(s, format, c);
        out = ToFloat(c);
        return;
    }
    case 2:
    {
        const uint16_t w = Load16(s);
        out = ColorRGBAf(((w >> 8) & 15) / 15.0f, ((w >> 4) & 15) / 15.0f, (w & 15) / 15.0f, (w >> 12) / 15.0f);
        return;
    }
    case 13:
    {
        const uint16_t w = Load16(s);
        out = ColorRGBAf((w >> 12) / 15.0f, ((w >> 8) & 15) / 15.0f, ((w >> 4) & 15) / 15.0f, (w & 15) / 15.0f);
        return;
    }
    case 6:
        out = ColorRGBAf(LoadFloat(s, 1), LoadFloat(s, 2), LoadFloat(s, 3), LoadFloat(s, 0));
        return;
    case 7:
    {
        const uint16_t w = Load16(s);
        // Divides by the field's own maximum instead of widening to 8 bits: a red field of 1 gives
        // 1/31, about 0.0323, where widening would give 8/255, about 0.0314.
        out = ColorRGBAf((w >> 11) / 31.0f, ((w >> 5) & 63) / 63.0f, (w & 31) / 31.0f, 1.0f);
        return;
    }
    case 15:
        out = ColorRGBAf(LoadHalf(s, 0), 1, 1, 1);
        return;
    case 16:
        out = ColorRGBAf(LoadHalf(s, 0), LoadHalf(s, 1), 1, 1);
        return;
    case 17:
        out = ColorRGBAf(LoadHalf(s, 0), LoadHalf(s, 1), LoadHalf(s, 2), LoadHalf(s, 3));
        return;
    case 18:
        out = ColorRGBAf(LoadFloat(s, 0), 1, 1, 1);
        return;
    case 19:
        out = ColorRGBAf(LoadFloat(s, 0), LoadFloat(s, 1), 1, 1);
        return;
    case 20:
        out = ColorRGBAf(LoadFloat(s, 0), LoadFloat(s, 1), LoadFloat(s, 2), LoadFloat(s, 3));
        return;
    case 23:
        out = ColorRGBAf(LoadFloat(s, 0), LoadFloat(s, 1), LoadFloat(s, 2), 1);
        return;
    case 22:
    {
        uint32_t w;
        std::memcpy(&w, s, 4);
        // The top five bits are the shared exponent, with a bias of 15, and 9 more are taken off
        // because the mantissas are whole numbers. Mantissa 256 with exponent 16 gives 256 x 2^-8
        // = 1.
        const float scale = std::ldexp(1.0f, int(w >> 27) - 24);
        out = ColorRGBAf(float(w & 511) * scale, float((w >> 9) & 511) * scale, float((w >> 18) & 511) * scale, 1);
        return;
    }
    case 1002:
    {
        const uint16_t w = Load16(s);
        out = ColorRGBAf(((w >> 10) & 31) / 31.0f, ((w >> 5) & 31) / 31.0f, (w & 31) / 31.0f, (w & 0x8000) ? 1 : 0);
        return;
    }
    default:
        ErrorString(kReadError);
        return;
    }
}

// Coordinates may lie outside the image: each axis is wrapped or clamped by its own mode before
// the address is formed. An empty image is ignored.
void SetImagePixel(ImageReference& image, int x, int y, int wrapU, int wrapV, const ColorRGBAf& color)
{
    if (image.IsEmpty())
        return;
    x = Wrap(x, image.GetWidth(), wrapU);
    y = Wrap(y, image.GetHeight(), wrapV);
    // Rows are found through the image's row bytes, so padded rows work here, unlike in the
    // functions taking a raw pointer.
    WritePixel(image.GetRowPtr(y) + size_t(x) * GetBytesFromTextureFormat(image.GetFormat()), color, image.GetFormat());
}

// Does not wrap, so x and y must already lie inside the image. The result stays white for an empty
// image or an unreadable format.
template <> ColorRGBAf GetImagePixel<ColorRGBAf>(const ImageReference& image, int x, int y)
{
    ColorRGBAf c(1, 1, 1, 1);
    if (!image.IsEmpty())
        ReadPixelImpl(image.GetRowPtr(y) + size_t(x) * GetBytesFromTextureFormat(image.GetFormat()), image.GetFormat(),
                      c);
    return c;
}

// Decodes the whole blocks that cover the rectangle. The caller must have checked that the
// rectangle lies inside the image and that the format is compressed. A null buffer in the result
// reports failure; otherwise the caller owns the buffer and gives it back with
// FreeDecompressedRegion.
DecompressedRegion HandleDecompression(const uint8_t* data, int width, int height, TextureFormat format, int x, int y,
                                       int blockWidth, int blockHeight)
{
    DecompressedRegion region;
    if (data == nullptr || width <= 0 || height <= 0 || blockWidth <= 0 || blockHeight <= 0)
        return region;
    const int f = static_cast<int>(format);
    const bool pvrtc = f >= 30 && f <= 33;
    const int n = GetBlockEdgeFromTextureFormat(format);
    // Format 24 is decoded to floats, since 8 bits would cut its range; isFloat tells CopyOutput
    // which layout to read.
    const TextureFormat target = f == 24 ? kTexFormatRGBAFloat : kTexFormatRGBA32;
    int x0 = x - x % n, y0 = y - y % n;
    // Rounds up to whole blocks, counting from the block start. With n = 4, x = 5 and blockWidth =
    // 6, x0 is 4 and the width is (6 + 1 + 3) / 4 * 4 = 8, which covers pixels 4 to 11.
    int regionWidth = (blockWidth + x - x0 + n - 1) / n * n;
    int regionHeight = (blockHeight + y - y0 + n - 1) / n * n;
    if (pvrtc)
    {
        // PVRTC pixels are blended from neighbouring blocks, so no part can be decoded alone and
        // the region becomes the whole image.
        x0 = y0 = 0;
        regionWidth = width;
        regionHeight = height;
    }
    const size_t bytes = size_t(CalculateImageSize(regionWidth, regionHeight, target));
    // Zeroed: a block the dispatcher cannot decode (the crunched formats) reads as zeros.
    region.buffer = static_cast<uint8_t*>(ORRERY_MALLOC_NULL(kMemTempAlloc, bytes));
    if (region.buffer == nullptr)
        return region;
    std::memset(region.buffer, 0, bytes);
    // Callers take x and y modulo this edge to find the rectangle inside the region, so it has to
    // match how the region's origin was chosen.
    region.blockEdge = pvrtc ? width : n;
    region.regionWidth = regionWidth;
    region.isFloat = f == 24;
    if (pvrtc)
    {
        DecompressNativeTextureFormat(format, target, width, height, reinterpret_cast<const uint32_t*>(data), width,
                                      height, reinterpret_cast<uint32_t*>(region.buffer));
        return region;
    }
    if (IsCompressedCrunchTextureFormat(format))
        return region;
    // Offsets in whole blocks: a row of blocks holds ceil(width / n) of them.
    const size_t blockBytes = size_t(BlockBytes(f));
    // Counts a partly used last block as well: a width of 10 with n = 4 has three blocks in a row.
    const size_t blocksPerRow = (size_t(width) + n - 1) / n;
    const int pixelBytes = GetBytesFromTextureFormat(target);
    // One block row per call, because the region's rows of blocks are not adjacent in the source:
    // there they are blocksPerRow apart, while the decoder is given a picture just regionWidth
    // wide.
    for (int strip = 0; strip < regionHeight / n; ++strip)
    {
        const size_t blockRow = size_t(y0 / n + strip);
        const uint8_t* source = data + (blockRow * blocksPerRow + size_t(x0 / n)) * blockBytes;
        uint8_t* dest = region.buffer + size_t(strip) * n * size_t(regionWidth) * pixelBytes;
        DecompressNativeTextureFormat(format, target, regionWidth, n, reinterpret_cast<const uint32_t*>(source),
                                      regionWidth, n, reinterpret_cast<uint32_t*>(dest));
    }
    return region;
}

// Clearing the pointer makes a second call harmless.
void FreeDecompressedRegion(DecompressedRegion& region)
{
    if (region.buffer != nullptr)
        ORRERY_FREE(kMemTempAlloc, region.buffer);
    region.buffer = nullptr;
}

// The offsets are relative to the region, not to the image, and `out` is filled row by row without
// gaps, blockWidth colours to a row.
void CopyOutput(const DecompressedRegion& region, int offsetX, int offsetY, int blockWidth, int blockHeight,
                ColorRGBA32* out)
{
    for (int j = 0; j < blockHeight; ++j)
        for (int i = 0; i < blockWidth; ++i)
        {
            // The stride is the region's width, which may exceed the rectangle's because the
            // region is made of whole blocks. The index counts pixels; four components are stored
            // for each.
            const size_t index = size_t(offsetX + i) + size_t(offsetY + j) * size_t(region.regionWidth);
            if (region.isFloat)
            {
                const float* p = reinterpret_cast<const float*>(region.buffer) + 4 * index;
                out[j * blockWidth + i].Set(ColorRGBAf(p[0], p[1], p[2], p[3]));
            }
            else
            {
                const uint8_t* p = region.buffer + 4 * index;
                out[j * blockWidth + i] = ColorRGBA32(p[0], p[1], p[2], p[3]);
            }
        }
}

// Same walk for float output; float regions are passed on without a limit, so HDR values survive.
void CopyOutput(const DecompressedRegion& region, int offsetX, int offsetY, int blockWidth, int blockHeight,
                ColorRGBAf* out)
{
    for (int j = 0; j < blockHeight; ++j)
        for (int i = 0; i < blockWidth; ++i)
        {
            const size_t index = size_t(offsetX + i) + size_t(offsetY + j) * size_t(region.regionWidth);
            if (region.isFloat)
            {
                const float* p = reinterpret_cast<const float*>(region.buffer) + 4 * index;
                out[j * blockWidth + i] = ColorRGBAf(p[0], p[1], p[2], p[3]);
            }
            else
            {
                const uint8_t* p = region.buffer + 4 * index;
                out[j * blockWidth + i] = ToFloat(ColorRGBA32(p[0], p[1], p[2], p[3]));
            }
        }
}

// Reads from tightly packed rows, with no padding between them. A compressed format costs a decode
// of the surrounding block and an allocation on each call, so larger areas are better read through
// GetImagePixelBlock.
template <>
ColorRGBAf GetImagePixel<ColorRGBAf>(const uint8_t* data, int width, int height, TextureFormat format, int wrapU,
                                     int wrapV, int x, int y)
{
    const ColorRGBAf white(1, 1, 1, 1);
    if (data == nullptr || width <= 0 || height <= 0)
        return white;
    // Must come before any address or block arithmetic, which expects coordinates inside the
    // image.
    x = Wrap(x, width, wrapU);
    y = Wrap(y, height, wrapV);
    const int f = static_cast<int>(format);
    if (IsCompressedTextureFormat(format))
    {
        if (!IsPartiallyDecodable(f))
        {
            ErrorString(kReadError);
            return white;
        }
        DecompressedRegion region = HandleDecompression(data, width, height, format, x, y, 1, 1);
        if (region.buffer == nullptr)
            return white;
        ColorRGBAf c;
        const int n = region.blockEdge;
        // The region starts at the block holding the pixel, so the remainder is the pixel's place
        // in it: x = 6 with n = 4 is column 2.
        CopyOutput(region, x % n, y % n, 1, 1, &c);
        FreeDecompressedRegion(region);
        return c;
    }
    // White stays in place if the reader refuses the format.
    ColorRGBAf c(1, 1, 1, 1);
    const size_t bpp = size_t(GetBytesFromTextureFormat(format));
    ReadPixelImpl(data + size_t(y) * size_t(width) * bpp + size_t(x) * bpp, format, c);
    return c;
}

ColorRGBAf GetImagePixelBilinear(const uint8_t* data, int width, int height, TextureFormat format, int wrapU, int wrapV,
                                 float u, float v)
{
    // There is no half-pixel shift, so a whole-number position falls exactly on a pixel: u = 0.5
    // with width 4 gives fx = 2 and tx = 0, which is pixel 2 unmixed.
    const float fx = u * float(width), fy = v * float(height);
    const float flx = std::floor(fx), fly = std::floor(fy);
    // Far outside the image: the wrap and clamp rules need a representable int.
    const int x0 = int(std::clamp(flx, -1.0e9f, 1.0e9f)), y0 = int(std::clamp(fly, -1.0e9f, 1.0e9f));
    const float tx = fx - flx, ty = fy - fly;
    ColorRGBAf s[4];
    const int f = static_cast<int>(format);
    if (IsCompressedTextureFormat(format))
    {
        if (!IsPartiallyDecodable(f))
        {
            ErrorString(kReadError);
            return ColorRGBAf(1, 1, 1, 1);
        }
        // When all four neighbours are inside, one block read decodes them together instead of
        // once per pixel. At the borders each is fetched alone, because the block read refuses
        // coordinates that need wrapping.
        if (x0 >= 0 && y0 >= 0 && x0 + 1 < width && y0 + 1 < height)
            GetImagePixelBlock<ColorRGBAf>(data, width, height, format, x0, y0, 2, 2, s);
        else
            for (int i = 0; i < 4; ++i)
                s[i] =
                    GetImagePixel<ColorRGBAf>(data, width, height, format, wrapU, wrapV, x0 + (i & 1), y0 + (i >> 1));
    }
    else
        for (int i = 0; i < 4; ++i)
            s[i] = GetImagePixel<ColorRGBAf>(data, width, height, format, wrapU, wrapV, x0 + (i & 1), y0 + (i >> 1));
    // Samples are ordered (0,0), (1,0), (0,1), (1,1), matching the bits of i above. Mixes along x
    // in both rows, then between the rows: tx = 0.25 and ty = 0.5 give weights 0.375, 0.125, 0.375
    // and 0.125.
    return (s[0] * (1 - tx) + s[1] * tx) * (1 - ty) + (s[2] * (1 - tx) + s[3] * tx) * ty;
}

namespace pixel_access_detail
{
// Logs the reason and returns false when the rectangle is empty or leaves the image. If several
// sides are out of bounds, the last one tested is reported, since each test overwrites the
// message.
bool CheckRectangle(int width, int height, int x, int y, int blockWidth, int blockHeight)
{
    if (blockWidth <= 0 || blockHeight <= 0)
    {
        ErrorString("Width and height must be positive");
        return false;
    }
    core::string message;
    if (x < 0)
        message = Format("Texture rectangle is out of bounds (%d < 0)", x);
    if (y < 0)
        message = Format("Texture rectangle is out of bounds (%d < 0)", y);
    // Added in 64 bits so that a huge x cannot overflow and slip past the test.
    if (int64_t(x) + blockWidth > width)
        message = Format("Texture rectangle is out of bounds (%d + %d > %d)", x, blockWidth, width);
    if (int64_t(y) + blockHeight > height)
        message = Format("Texture rectangle is out of bounds (%d + %d > %d)", y, blockHeight, height);
    if (!message.empty())
    {
        ErrorString(message.c_str());
        return false;
    }
    return true;
}

// Narrower than what ReadPixelImpl can decode: formats 2 and 13, for example, can be read singly
// but not as a rectangle.
bool IsBlockReadable(int f)
{
    return f == 1 || f == 3 || f == 4 || f == 5 || f == 7 || f == 14 || f == 17 || f == 20 || f == 22;
}

// Overload choice by T lets GetBlock serve both colour types with one body.
template <class T> void ReadInto(const uint8_t* p, TextureFormat format, T& out)
{
    ReadPixelImpl(p, format, out);
}

// Shared body of both GetImagePixelBlock versions. Each refusal comes before the first write, so
// `out` is unchanged when false is returned; it needs room for blockWidth x blockHeight colours.
template <class T>
bool GetBlock(const uint8_t* data, int width, int height, TextureFormat format, int x, int y, int blockWidth,
              int blockHeight, T* out)
{
    if (!CheckRectangle(width, height, x, y, blockWidth, blockHeight))
        return false;
    if (data == nullptr || out == nullptr)
        return false;
    const int f = static_cast<int>(format);
    if (!IsCompressedTextureFormat(format))
    {
        if (!IsBlockReadable(f))
        {
            ErrorString(kReadError);
            return false;
        }
        const size_t bpp = size_t(GetBytesFromTextureFormat(format));
        for (int j = 0; j < blockHeight; ++j)
        {
            // Rows are taken as tightly packed, width x bpp bytes apart.
            const uint8_t* row = data + (size_t(y + j) * size_t(width) + size_t(x)) * bpp;
            for (int i = 0; i < blockWidth; ++i, row += bpp)
                ReadInto(row, format, out[size_t(j) * blockWidth + i]);
        }
        return true;
    }
    // PVRTC is decoded as a whole image anyway, so it is accepted when exactly the whole image is
    // asked for.
    const bool pvrtcWhole = f >= 30 && f <= 33 && x == 0 && y == 0 && blockWidth == width && blockHeight == height;
    if (!IsPartiallyDecodable(f) && !pvrtcWhole)
    {
        ErrorString(kPartialError);
        return false;
    }
    DecompressedRegion region = HandleDecompression(data, width, height, format, x, y, blockWidth, blockHeight);
    if (region.buffer == nullptr)
        return false;
    const int n = region.blockEdge;
    CopyOutput(region, pvrtcWhole ? 0 : x % n, pvrtcWhole ? 0 : y % n, blockWidth, blockHeight, out);
    FreeDecompressedRegion(region);
    return true;
}
} // namespace pixel_access_detail

template <>
bool GetImagePixelBlock<ColorRGBAf>(const uint8_t* data, int width, int height, TextureFormat format, int x, int y,
                                    int blockWidth, int blockHeight, ColorRGBAf* out)
{
    return GetBlock(data, width, height, format, x, y, blockWidth, blockHeight, out);
}

template <>
bool GetImagePixelBlock<ColorRGBA32>(const uint8_t* data, int width, int height, TextureFormat format, int x, int y,
                                     int blockWidth, int blockHeight, ColorRGBA32* out)
{
    return GetBlock(data, width, height, format, x, y, blockWidth, blockHeight, out);
}

// Everything is checked before the first write, so a refused call leaves the image unchanged.
// Colours are read row by row, blockWidth to a row; surplus ones are ignored.
bool SetImagePixelBlock(uint8_t* data, int width, int height, TextureFormat format, int x, int y, int blockWidth,
                        int blockHeight, int colorCount, const ColorRGBAf* colors)
{
    if (IsCompressedTextureFormat(format))
    {
        ErrorString(kWriteError);
        return false;
    }
    if (blockWidth <= 0 || blockHeight <= 0)
    {
        ErrorString("Width and height must be positive");
        return false;
    }
    // The product is formed in 64 bits: 65536 x 65536 would overflow an int and could let a short
    // array pass.
    if (int64_t(colorCount) < int64_t(blockWidth) * blockHeight)
    {
        ErrorString("Array size must be at least width*height");
        return false;
    }
    if (x < 0 || y < 0 || int64_t(x) + blockWidth > width || int64_t(y) + blockHeight > height)
    {
        ErrorString("Texture rectangle is out of bounds");
        return false;
    }
    // Formats are settled once here, so WritePixel cannot fail halfway through the rectangle.
    switch (static_cast<int>(format))
    {
    case 1:
    case 3:
    case 4:
    case 5:
    case 7:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
    case 20:
    case 22:
        break;
    default:
        ErrorString(kWriteError);
        return false;
    }
    if (data == nullptr || colors == nullptr)
        return false;
    const size_t bpp = size_t(GetBytesFromTextureFormat(format));
    for (int j = 0; j < blockHeight; ++j)
    {
        uint8_t* row = data + (size_t(y + j) * size_t(width) + size_t(x)) * bpp;
        for (int i = 0; i < blockWidth; ++i, row += bpp)
            WritePixel(row, colors[size_t(j) * blockWidth + i], format);
    }
    return true;
}

// Builds the chain in one buffer: `data` starts with the finished level 0 and must have room
// behind it for all smaller levels, rows and slices tightly packed. Each level is made from the
// one just before it, so they must be built in order.
void CreateMipMap(uint8_t* data, int width, int height, int depth, TextureFormat format)
{
    if (width == 0 || height == 0)
    {
        WarningStringMsg("Invalid width (%d) or height (%d) used for creating mipmaps.", width, height);
        return;
    }
    if (data == nullptr || width < 0 || height < 0)
        return;
    // A flat image may pass a depth of 0; it is treated as one slice.
    depth = std::max(depth, 1);
    const int levels = CalculateMipMapCount3D(width, height, depth);
    if (levels < 2 || !IsImageTextureFormat(format))
        return;
    const int bpp = GetBytesFromTextureFormat(format);
    // Size of the first reduced level, the largest the scratch slice has to hold, so one
    // allocation serves the whole loop.
    const int firstW = std::max(width / 2, 1), firstH = std::max(height / 2, 1);
    uint8_t* temporary = nullptr;
    if (depth >= 2)
    {
        temporary = static_cast<uint8_t*>(
            ORRERY_MALLOC_NULL(kMemTempAlloc, size_t(firstW) * size_t(firstH) * size_t(bpp) + size_t(bpp)));
        if (temporary == nullptr)
            return;
    }
    int w = width, h = height, d = depth;
    uint8_t* level = data;
    for (int i = 0; i < levels - 1; ++i)
    {
        // Each side is halved and rounded down but stays at least 1, so a 5 x 1 level is followed
        // by 2 x 1.
        const int nw = std::max(w / 2, 1), nh = std::max(h / 2, 1), nd = std::max(d / 2, 1);
        const size_t slice = size_t(w) * size_t(h) * size_t(bpp), nextSlice = size_t(nw) * size_t(nh) * size_t(bpp);
        // The next level starts right after all slices of this one. A 4 x 4 x 4 image at 4 bytes a
        // pixel has level 1 at byte 256 and level 2 at byte 288.
        uint8_t* next = level + slice * size_t(d);
        if (d < 2)
            ImageReference(nw, nh, nw * bpp, format, next)
                .BlitImage(ImageReference(w, h, w * bpp, format, level), ImageReference::BLIT_BILINEAR_SCALE);
        else
            for (int k = 0; k < nd; ++k)
            {
                // Each output slice is the mean of source slices 2k and 2k + 1, each scaled first.
                // With an odd depth the last slice is not used: a depth of 5 gives two slices,
                // from 0 to 3.
                uint8_t* out = next + nextSlice * size_t(k);
                ImageReference(nw, nh, nw * bpp, format, out)
                    .BlitImage(ImageReference(w, h, w * bpp, format, level + slice * size_t(2 * k)),
                               ImageReference::BLIT_BILINEAR_SCALE);
                ImageReference(nw, nh, nw * bpp, format, temporary)
                    .BlitImage(ImageReference(w, h, w * bpp, format, level + slice * size_t(2 * k + 1)),
                               ImageReference::BLIT_BILINEAR_SCALE);
                // Half and float components have to be averaged as numbers; averaging their bytes
                // would mix exponent and mantissa bits.
                if (IsHalfTextureFormat(format))
                    for (size_t b = 0; b + 1 < nextSlice; b += 2)
                        StoreHalf(out + b, 0, (LoadHalf(out + b, 0) + LoadHalf(temporary + b, 0)) * 0.5f);
                else if (IsFloatTextureFormat(format))
                    for (size_t b = 0; b + 3 < nextSlice; b += 4)
                        StoreFloat(out + b, 0, (LoadFloat(out + b, 0) + LoadFloat(temporary + b, 0)) * 0.5f);
                else
                    for (size_t b = 0; b < nextSlice; ++b)
                        out[b] = uint8_t((out[b] + temporary[b]) >> 1);
            }
        // The level just written becomes the source of the next. Once the depth reaches 1, the
        // remaining levels take the single-slice path and leave the scratch slice alone.
        level = next;
        w = nw, h = nh, d = nd;
    }
    if (temporary != nullptr)
        ORRERY_FREE(kMemTempAlloc, temporary);
}
