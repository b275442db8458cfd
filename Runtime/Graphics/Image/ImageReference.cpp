#include "Runtime/Graphics/Image/ImageReference.h"

#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Math/Half.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace image_detail
{
// How channels sit in a pixel: integer kinds as (bits, shift) inside the
// little-endian pixel word, float and half kinds as a component index. Channels
// in order alpha, red, green, blue; bits 0 (integer) or index -1 means absent.
enum Kind : uint8_t
{
    kKindNone,
    kKindInteger,
    kKindFloat,
    kKindHalf
};
struct Channel
{
    int8_t bitsOrIndex;
    int8_t shift;
};
struct Layout
{
    Kind kind;
    uint8_t bytes;
    Channel a, r, g, b;
};
constexpr Channel kNo = {0, 0};
constexpr Channel kNoComponent = {-1, 0};

Layout GetLayout(TextureFormat format)
{
    switch (static_cast<int>(format))
    {
    case 1:
        return {kKindInteger, 1, {8, 0}, kNo, kNo, kNo};
    case 2:
        return {kKindInteger, 2, {4, 12}, {4, 8}, {4, 4}, {4, 0}};
    case 3:
        return {kKindInteger, 3, kNo, {8, 0}, {8, 8}, {8, 16}};
    case 4:
    case 22: // RGB9E5 has no layout of its own
        return {kKindInteger, 4, {8, 24}, {8, 0}, {8, 8}, {8, 16}};
    case 5:
        return {kKindInteger, 4, {8, 0}, {8, 8}, {8, 16}, {8, 24}};
    case 6:
        return {kKindFloat, 16, {0, 0}, {1, 0}, {2, 0}, {3, 0}};
    case 7:
        return {kKindInteger, 2, kNo, {5, 11}, {6, 5}, {5, 0}};
    case 8:
        return {kKindInteger, 3, kNo, {8, 16}, {8, 8}, {8, 0}};
    case 13:
        return {kKindInteger, 2, {4, 0}, {4, 12}, {4, 8}, {4, 4}};
    case 14:
        return {kKindInteger, 4, {8, 24}, {8, 16}, {8, 8}, {8, 0}};
    case 15:
        return {kKindHalf, 2, kNoComponent, {0, 0}, kNoComponent, kNoComponent};
    case 16:
        return {kKindHalf, 4, kNoComponent, {0, 0}, {1, 0}, kNoComponent};
    case 17:
        return {kKindHalf, 8, {3, 0}, {0, 0}, {1, 0}, {2, 0}};
    case 18:
        return {kKindFloat, 4, kNoComponent, {0, 0}, kNoComponent, kNoComponent};
    case 19:
        return {kKindFloat, 8, kNoComponent, {0, 0}, {1, 0}, kNoComponent};
    case 20:
        return {kKindFloat, 16, {3, 0}, {0, 0}, {1, 0}, {2, 0}};
    case 21: // YUV: two bytes, read as the two-channel layout
    case 62:
        // Memory order R, G: red is the first byte.
        return {kKindInteger, 2, kNo, {8, 0}, {8, 8}, kNo};
    case 23:
        return {kKindFloat, 12, kNoComponent, {0, 0}, {1, 0}, {2, 0}};
    case 63:
        return {kKindInteger, 1, kNo, {8, 0}, kNo, kNo};
    case 1000:
        return {kKindInteger, 4, {8, 0}, {8, 24}, {8, 16}, {8, 8}};
    case 1002:
        return {kKindInteger, 2, {1, 15}, {5, 10}, {5, 5}, {5, 0}};
    default:
        return {kKindNone, 0, kNo, kNo, kNo, kNo};
    }
}

float HalfToFloat(uint16_t h)
{
    const uint32_t sign = uint32_t(h & 0x8000u) << 16;
    const uint32_t exponent = (h >> 10) & 0x1Fu;
    uint32_t mantissa = h & 0x3FFu;
    uint32_t bits;
    if (exponent == 0)
    {
        if (mantissa == 0)
            bits = sign;
        else
        {
            // A denormal half is a normal float: shift the mantissa up to its leading one.
            int e = -1;
            do
            {
                ++e;
                mantissa <<= 1;
            } while ((mantissa & 0x400u) == 0);
            bits = sign | (uint32_t(127 - 15 - e) << 23) | ((mantissa & 0x3FFu) << 13);
        }
    }
    else if (exponent == 0x1F)
        bits = sign | 0x7F800000u | (mantissa << 13);
    else
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Pixels as four floats in the order red, green, blue, alpha. Absent colour
// channels read as 0 and an absent alpha as 1, as a GPU samples them.
void ReadPixel(const Layout& layout, const uint8_t* pixel, float out[4])
{
    const Channel* channels[4] = {&layout.r, &layout.g, &layout.b, &layout.a};
    if (layout.kind == kKindInteger)
    {
        uint32_t word = 0;
        for (int i = 0; i < layout.bytes; ++i)
            word |= uint32_t(pixel[i]) << (8 * i);
        for (int c = 0; c < 4; ++c)
        {
            const Channel& ch = *channels[c];
            if (ch.bitsOrIndex <= 0)
            {
                out[c] = c == 3 ? 1.0f : 0.0f;
                continue;
            }
            const uint32_t max = (1u << ch.bitsOrIndex) - 1u;
            out[c] = float((word >> ch.shift) & max) / float(max);
        }
        return;
    }
    for (int c = 0; c < 4; ++c)
    {
        const Channel& ch = *channels[c];
        if (ch.bitsOrIndex < 0)
        {
            out[c] = c == 3 ? 1.0f : 0.0f;
            continue;
        }
        if (layout.kind == kKindFloat)
            std::memcpy(&out[c], pixel + 4 * ch.bitsOrIndex, sizeof(float));
        else
        {
            uint16_t h;
            std::memcpy(&h, pixel + 2 * ch.bitsOrIndex, sizeof(h));
            out[c] = HalfToFloat(h);
        }
    }
}

void WritePixel(const Layout& layout, const float in[4], uint8_t* pixel)
{
    const Channel* channels[4] = {&layout.r, &layout.g, &layout.b, &layout.a};
    if (layout.kind == kKindInteger)
    {
        uint32_t word = 0;
        for (int c = 0; c < 4; ++c)
        {
            const Channel& ch = *channels[c];
            if (ch.bitsOrIndex <= 0)
                continue;
            const uint32_t max = (1u << ch.bitsOrIndex) - 1u;
            const float v = std::isnan(in[c]) ? 0.0f : std::min(std::max(in[c], 0.0f), 1.0f);
            word |= (uint32_t(v * float(max) + 0.5f) & max) << ch.shift;
        }
        for (int i = 0; i < layout.bytes; ++i)
            pixel[i] = uint8_t(word >> (8 * i));
        return;
    }
    for (int c = 0; c < 4; ++c)
    {
        const Channel& ch = *channels[c];
        if (ch.bitsOrIndex < 0)
            continue;
        if (layout.kind == kKindFloat)
            std::memcpy(pixel + 4 * ch.bitsOrIndex, &in[c], sizeof(float));
        else
        {
            const uint16_t h = FloatToHalfConverter::Convert(in[c]);
            std::memcpy(pixel + 2 * ch.bitsOrIndex, &h, sizeof(h));
        }
    }
}

// Integer layouts into integer layouts without floats: a table per channel from
// the source's values to the destination's, rounded as the float path rounds.
struct IntegerConversion
{
    uint8_t table[4][256];
    uint32_t srcMask[4];
    uint8_t srcShift[4], dstShift[4], constant[4];
    // When every channel is a whole byte: destination byte i is source byte
    // byteFrom[i], or byteValue[i] where byteFrom[i] is -1.
    bool bytes;
    int8_t byteFrom[4];
    uint8_t byteValue[4];
};

void PrepareIntegerConversion(const Layout& from, const Layout& to, IntegerConversion& conversion)
{
    const Channel* src[4] = {&from.r, &from.g, &from.b, &from.a};
    const Channel* dst[4] = {&to.r, &to.g, &to.b, &to.a};
    for (int c = 0; c < 4; ++c)
    {
        const int bs = src[c]->bitsOrIndex, bd = dst[c]->bitsOrIndex;
        const uint32_t maxS = bs > 0 ? (1u << bs) - 1u : 0u, maxD = bd > 0 ? (1u << bd) - 1u : 0u;
        conversion.srcMask[c] = maxS;
        conversion.srcShift[c] = uint8_t(bs > 0 ? src[c]->shift : 0);
        conversion.dstShift[c] = uint8_t(bd > 0 ? dst[c]->shift : 0);
        // An absent source channel reads as 0, an absent alpha as opaque.
        conversion.constant[c] = uint8_t(bs > 0 || bd <= 0 ? 0 : (c == 3 ? maxD : 0));
        for (uint32_t v = 0; maxS != 0 && v <= maxS; ++v)
            conversion.table[c][v] = uint8_t(bd > 0 ? (v * maxD * 2 + maxS) / (2 * maxS) : 0);
    }
    conversion.bytes = true;
    int covered = 0;
    for (int c = 0; c < 4; ++c)
    {
        const int bs = src[c]->bitsOrIndex, bd = dst[c]->bitsOrIndex;
        if (bd <= 0)
            continue;
        if (bd != 8 || (bs != 0 && bs != 8) || (bs == 8 && src[c]->shift % 8 != 0) || dst[c]->shift % 8 != 0)
            conversion.bytes = false;
        else
        {
            const int at = dst[c]->shift / 8;
            conversion.byteFrom[at] = int8_t(bs == 8 ? src[c]->shift / 8 : -1);
            conversion.byteValue[at] = conversion.constant[c];
            covered |= 1 << at;
        }
    }
    conversion.bytes = conversion.bytes && covered == (1 << to.bytes) - 1;
}

void ConvertIntegerRow(const IntegerConversion& conversion, const uint8_t* s, int srcBytes, uint8_t* d, int dstBytes,
                       int width)
{
    if (conversion.bytes)
    {
        for (int x = 0; x < width; ++x, s += srcBytes, d += dstBytes)
            for (int i = 0; i < dstBytes; ++i)
                d[i] = conversion.byteFrom[i] >= 0 ? s[conversion.byteFrom[i]] : conversion.byteValue[i];
        return;
    }
    for (int x = 0; x < width; ++x, s += srcBytes, d += dstBytes)
    {
        uint32_t word = 0;
        for (int i = 0; i < srcBytes; ++i)
            word |= uint32_t(s[i]) << (8 * i);
        uint32_t out = 0;
        for (int c = 0; c < 4; ++c)
        {
            const uint32_t v = conversion.srcMask[c] != 0
                                   ? conversion.table[c][(word >> conversion.srcShift[c]) & conversion.srcMask[c]]
                                   : conversion.constant[c];
            out |= v << conversion.dstShift[c];
        }
        for (int i = 0; i < dstBytes; ++i)
            d[i] = uint8_t(out >> (8 * i));
    }
}

void CopyRows(const ImageReference& dst, int dstX, int dstY, const ImageReference& src, int srcX, int srcY, int width,
              int height)
{
    const Layout from = GetLayout(src.GetFormat());
    const Layout to = GetLayout(dst.GetFormat());
    const bool integers = from.kind == kKindInteger && to.kind == kKindInteger;
    IntegerConversion conversion;
    if (integers && src.GetFormat() != dst.GetFormat())
        PrepareIntegerConversion(from, to, conversion);
    for (int y = 0; y < height; ++y)
    {
        const uint8_t* s = src.GetRowPtr(srcY + y) + size_t(srcX) * from.bytes;
        uint8_t* d = dst.GetRowPtr(dstY + y) + size_t(dstX) * to.bytes;
        if (src.GetFormat() == dst.GetFormat())
        {
            std::memmove(d, s, size_t(width) * from.bytes);
            continue;
        }
        if (integers)
        {
            ConvertIntegerRow(conversion, s, from.bytes, d, to.bytes, width);
            continue;
        }
        for (int x = 0; x < width; ++x, s += from.bytes, d += to.bytes)
        {
            float rgba[4];
            ReadPixel(from, s, rgba);
            WritePixel(to, rgba, d);
        }
    }
}
} // namespace image_detail

int GetBytesFromTextureFormat(TextureFormat format)
{
    switch (static_cast<int>(format))
    {
    case 9:
        return 2; // Alpha16: no layout, but a size
    case 1001:
        return 1;
    default:
        return image_detail::GetLayout(format).bytes;
    }
}

bool IsImageTextureFormat(TextureFormat format)
{
    const int f = static_cast<int>(format);
    return (f >= 1 && f <= 8) || (f >= 13 && f <= 23) || f == 62 || f == 63 || f == 1000 || f == 1002;
}

TextureFormat GetTextureFormat(GraphicsFormat format)
{
    // The texture format column of the graphics format descriptors.
    switch (format)
    {
    case kFormatR8_SRGB:
    case kFormatR8_UNorm:
        return kTexFormatR8;
    case kFormatR8G8_SRGB:
    case kFormatR8G8_UNorm:
        return kTexFormatRG16;
    case kFormatR8G8B8_SRGB:
    case kFormatR8G8B8_UNorm:
        return kTexFormatRGB24;
    case kFormatR8G8B8A8_SRGB:
    case kFormatR8G8B8A8_UNorm:
        return kTexFormatRGBA32;
    case kFormatR16_SFloat:
        return kTexFormatRHalf;
    case kFormatR16G16_SFloat:
        return kTexFormatRGHalf;
    case kFormatR16G16B16A16_SFloat:
        return kTexFormatRGBAHalf;
    case kFormatR32_SFloat:
        return kTexFormatRFloat;
    case kFormatR32G32_SFloat:
        return kTexFormatRGFloat;
    case kFormatR32G32B32_SFloat:
        return kTexFormatRGBFloat;
    case kFormatR32G32B32A32_SFloat:
        return kTexFormatRGBAFloat;
    case kFormatR5G6B5_UNormPack16:
        return kTexFormatRGB565;
    case kFormatR4G4B4A4_UNormPack16:
    case kFormatA4R4G4B4_UNormPack16:
    case kFormatA4B4G4R4_UNormPack16:
    case kFormatB4G4R4X4_UNormPack16:
    case kFormatR4G4B4X4_UNormPack16:
        return kTexFormatRGBA4444;
    case kFormatE5B9G9R9_UFloatPack32:
        return TextureFormat(22);
    case kFormatA8_UNorm:
        return kTexFormatAlpha8;
    case kFormatA16_UNorm:
        return kTexFormatAlpha16;
    case kFormatB8G8R8_SRGB:
    case kFormatB8G8R8_UNorm:
        return kTexFormatBGR24;
    case kFormatB8G8R8A8_SRGB:
    case kFormatB8G8R8A8_UNorm:
        return kTexFormatBGRA32;
    case kFormatB4G4R4A4_UNormPack16:
        return kTexFormatARGB4444;
    case kFormatRGBA_SRGB_Legacy:
    case kFormatRGBA_UNorm_Legacy:
        return kTexFormatARGB32;
    case kFormatRGBA_SFloat_Legacy:
        return kTexFormatARGBFloat;
    default:
        break;
    }
    // Compressed formats, in runs of the graphics numbering.
    struct Run
    {
        GraphicsFormat first, last;
        int textureFormats[14];
    };
    static const Run kRuns[] = {
        {kFormatRGBA_DXT1_SRGB, kFormatRGB_BC6H_SFloat, {10, 10, 11, 11, 12, 12, 26, 0, 27, 0, 24, 0}},
        {kFormatRGBA_BC7_SRGB, kFormatRGBA_PVRTC_4Bpp_UNorm, {25, 25, 30, 30, 32, 32, 31, 31, 33, 33}},
        {kFormatRGB_ATC_UNorm, kFormatRG_EAC_SNorm, {35, 36, 34, 45, 45, 46, 46, 47, 47, 41, 42, 43, 44}},
        {kFormatRGBA_ASTC4X4_SRGB, kFormatRGBA_ASTC12X12_UNorm, {48, 48, 49, 49, 50, 50, 51, 51, 52, 52, 53, 53}},
    };
    for (const Run& run : kRuns)
        if (format >= run.first && format <= run.last)
            return TextureFormat(run.textureFormats[format - run.first]);
    return kTexFormatNone;
}

ImageReference::ImageReference(int width, int height, int rowBytes, TextureFormat format, void* data)
    : m_Format(format), m_Width(width), m_Height(height), m_RowBytes(rowBytes)
{
    if (data != nullptr && width > 0 && height > 0 && IsImageTextureFormat(format))
        m_Image = static_cast<uint8_t*>(data);
}

void ImageReference::BlitImage(const ImageReference& source)
{
    BlitImage(0, 0, source);
}

void ImageReference::BlitImage(int x, int y, const ImageReference& source)
{
    if (IsEmpty() || source.IsEmpty())
        return;
    // The source rectangle that lands inside this image.
    const int srcX = std::max(0, -x), srcY = std::max(0, -y);
    const int width = std::min(source.m_Width, m_Width - x) - srcX;
    const int height = std::min(source.m_Height, m_Height - y) - srcY;
    if (width <= 0 || height <= 0)
        return;
    image_detail::CopyRows(*this, x + srcX, y + srcY, source, srcX, srcY, width, height);
}

void ImageReference::FlipImageY()
{
    if (IsEmpty())
        return;
    const size_t rowBytes = size_t(m_Width) * GetBytesFromTextureFormat(m_Format);
    uint8_t row[256];
    for (int top = 0, bottom = m_Height - 1; top < bottom; ++top, --bottom)
    {
        uint8_t* a = GetRowPtr(top);
        uint8_t* b = GetRowPtr(bottom);
        for (size_t done = 0; done < rowBytes; done += sizeof(row))
        {
            const size_t n = std::min(sizeof(row), rowBytes - done);
            std::memcpy(row, a + done, n);
            std::memcpy(a + done, b + done, n);
            std::memcpy(b + done, row, n);
        }
    }
}

ImageReference ImageReference::ClipImage(int x, int y, int width, int height) const
{
    if (IsEmpty())
        return ImageReference(0, 0, 0, m_Format, nullptr);
    const int x0 = x < 0 ? 0 : std::min(x, m_Width);
    const int w = std::min(width + x0, m_Width) - x0;
    const int y0 = std::min(std::max(y, 0), m_Height);
    const int h = std::min(height + y0, m_Height) - y0;
    return ImageReference(std::max(w, 0), std::max(h, 0), m_RowBytes, m_Format,
                          m_Image + size_t(x0) * GetBytesFromTextureFormat(m_Format) + size_t(y0) * m_RowBytes);
}

bool ConvertMipmap(GraphicsFormat srcFormat, const uint8_t* src, GraphicsFormat dstFormat, uint8_t* dst,
                   int destRowBytes, int width, int height, int count)
{
    if (src == nullptr || dst == nullptr || width <= 0 || height <= 0)
        return false;
    const TextureFormat from = GetTextureFormat(srcFormat);
    const TextureFormat to = GetTextureFormat(dstFormat);
    if (IsCompressedFormat(srcFormat))
        return DecompressNativeTextureFormat(from, to, width, height, src, width, height, dst);
    if (!IsImageTextureFormat(from) || !IsImageTextureFormat(to))
        return false;
    const FormatDesc& srcDesc = GetDesc(srcFormat);
    const int srcRowBytes = width * srcDesc.blockSize / std::max<int>(srcDesc.blockWidth, 1);
    for (int i = 0; i < count; ++i)
    {
        ImageReference destination(width, height, destRowBytes, to, dst);
        destination.BlitImage(ImageReference(width, height, srcRowBytes, from, const_cast<uint8_t*>(src)));
        src += ComputeMipmapSize(width, height, srcFormat);
        dst += ComputeMipmapSize(width, height, dstFormat);
    }
    return true;
}

bool ConvertMipmap(GraphicsFormat srcFormat, const uint8_t* src, GraphicsFormat dstFormat, uint8_t* dst, int width,
                   int height, int count)
{
    const FormatDesc& desc = GetDesc(dstFormat);
    const int rowBytes = desc.blockWidth == 0 ? 0 : width * desc.blockSize / desc.blockWidth;
    return ConvertMipmap(srcFormat, src, dstFormat, dst, rowBytes, width, height, count);
}
