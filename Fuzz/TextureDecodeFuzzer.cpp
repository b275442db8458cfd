// Bytes -> compressed blocks of every decodable format and block size at a
// fuzzed image size, decoded into exactly sized destinations; images of any
// format read through GetImagePixelBlock and given mip chains by CreateMipMap.
// ASan finds any write or read outside the buffers.
//
//   TextureDecodeFuzzer -max_total_time=600 -rss_limit_mb=2048 corpus-tex
#include "Fuzz/FuzzEngine.h"
#include "Runtime/Graphics/Image/ETCDecompression.h"
#include "Runtime/Graphics/Image/PixelAccess.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// Turns a byte string into parameters and pixel data for the image code. Reader supplies both:
// small values come off the front, and what is left becomes an image buffer of a computed size.
// The first byte picks one of three routes: Decode unpacks compressed blocks, ReadBlock samples a
// rectangle and a filtered point, and MakeMips builds a mip chain in place. Buffers are sized from
// the format and dimensions, which SourceBytes works out for compressed data, so a wrong size
// there would show up as a false overrun.
struct Reader
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    // Past the end this gives 0 and does not advance, so short input still yields a full set of
    // parameters.
    uint32_t Byte() { return at < size ? data[at++] : 0; }
    uint32_t Word() { return Byte() | Byte() << 8; }
    // The rest, cut or zero-padded to `bytes`.
    std::vector<uint8_t> Rest(size_t bytes)
    {
        // Leaves `at` where it is: a Byte() after this call returns the first byte of the same
        // data.
        std::vector<uint8_t> out(bytes, 0);
        const size_t n = std::min(bytes, size - std::min(at, size));
        if (n > 0)
            std::memcpy(out.data(), data + at, n);
        return out;
    }
};

// Bytes the decoder of `format` reads for a width x height image.
size_t SourceBytes(TextureFormat format, int width, int height)
{
    const int f = int(format);
    // These formats need at least two blocks each way, so a 1x1 image still takes 2 * 2 * 8 = 32
    // bytes.
    if (f >= 30 && f <= 33)
    {
        const int bw = f <= 31 ? 8 : 4;
        return size_t(std::max(2, width / bw)) * size_t(std::max(2, height / 4)) * 8;
    }
    const int n = GetBlockEdgeFromTextureFormat(format);
    const int blockBytes = (f == 34 || f == 41 || f == 42 || f == 45 || f == 46) ? 8 : 16;
    // Partly covered blocks count in full: 13x5 with an edge of 4 and 8-byte blocks takes 4 * 2 *
    // 8 = 64 bytes.
    return size_t((width + n - 1) / n) * size_t((height + n - 1) / n) * size_t(blockBytes);
}

// A format added here must also get the right block size from SourceBytes, or the source buffer
// will not match what its decoder reads.
const TextureFormat kDecodable[] = {
    kTexFormatPVRTC_RGB2,      kTexFormatPVRTC_RGBA2,     kTexFormatPVRTC_RGB4,       kTexFormatPVRTC_RGBA4,
    kTexFormatETC_RGB4,        kTexFormatEAC_R,           kTexFormatEAC_RG,           kTexFormatETC2_RGB,
    kTexFormatETC2_RGBA1,      kTexFormatETC2_RGBA8,      kTexFormatASTC_RGB_4x4,     kTexFormatASTC_RGB_5x5,
    kTexFormatASTC_RGB_6x6,    kTexFormatASTC_RGB_8x8,    kTexFormatASTC_RGB_10x10,   kTexFormatASTC_RGB_12x12,
    kTexFormatASTC_RGBA_4x4,   kTexFormatASTC_RGBA_5x5,   kTexFormatASTC_RGBA_6x6,    kTexFormatASTC_RGBA_8x8,
    kTexFormatASTC_RGBA_10x10, kTexFormatASTC_RGBA_12x12, kTexFormatETC_RGB4Crunched, kTexFormatETC2_RGBA8Crunched,
};

void Decode(Reader& in)
{
    const TextureFormat format = kDecodable[in.Byte() % (sizeof(kDecodable) / sizeof(kDecodable[0]))];
    const int width = 1 + int(in.Word() % 128), height = 1 + int(in.Word() % 128);
    const TextureFormat dest[] = {kTexFormatRGBA32, kTexFormatRGB565, kTexFormatRGBA4444};
    const TextureFormat dstFormat = dest[in.Byte() % 3];
    const bool half = (in.Byte() & 1) != 0;
    // The half-size path runs the 16-byte-block decoder too: its source is sized for that.
    const std::vector<uint8_t> source = in.Rest(SourceBytes(half ? kTexFormatETC2_RGBA8 : format, width, height));
    // This route always decodes ETC2; the format and destination format picked above play no part
    // in it.
    if (half)
    {
        // The half-size path: a destination of half the size, rounded down.
        const int dw = std::max(1, width / 2), dh = std::max(1, height / 2);
        // The lower bound of 1 keeps a one-pixel side from vanishing: width 5 gives 2, width 1
        // gives 1. Both decoders write four bytes a pixel into the same buffer.
        std::vector<uint8_t> out(size_t(dw) * dh * 4);
        DecompressETC2_RGB(kTexFormatRGBA32, true, out.data(), source.data(), width, height, dw, dh);
        DecompressETC2_RGBA8(kTexFormatRGBA32, true, out.data(), source.data(), width, height, dw, dh);
        return;
    }
    const int bytes = dstFormat == kTexFormatRGBA32 ? 4 : 2;
    // Sized to the exact pixel count, so a decoder that writes whole blocks over the image edge
    // lands outside it.
    std::vector<uint8_t> out(size_t(width) * height * size_t(bytes));
    DecompressNativeTextureFormat(format, dstFormat, width, height, source.data(), width, height, out.data());
}

void ReadBlock(Reader& in)
{
    // One byte chooses the range and the next the value: 0 to 65, or 1000 to 1002 when the first
    // is 240 or more.
    const TextureFormat format = TextureFormat(in.Byte() < 240 ? int(in.Byte() % 66) : 1000 + int(in.Byte() % 3));
    const int width = 1 + int(in.Word() % 96), height = 1 + int(in.Word() % 96);
    // Signed offsets from -128 to 127 let the rectangle start before the image or lie wholly
    // beyond it.
    const int x = int(int8_t(in.Byte())), y = int(int8_t(in.Byte()));
    const int bw = int(in.Byte() % 40), bh = int(in.Byte() % 40);
    size_t bytes = size_t(CalculateImageSize(width, height, format));
    // Takes the larger of the two sizes, because the decoder can read more than the nominal image
    // size for small images.
    if (IsCompressedTextureFormat(format))
        bytes = std::max(bytes, SourceBytes(format, width, height));
    // The extra byte keeps the buffer non-empty when the computed size is 0.
    const std::vector<uint8_t> image = in.Rest(bytes + 1);
    // A rectangle side may be 0; counting it as 1 still gives the call a valid destination
    // pointer.
    std::vector<ColorRGBAf> floats(size_t(std::max(bw, 1)) * size_t(std::max(bh, 1)));
    std::vector<ColorRGBA32> bytes32(floats.size());
    GetImagePixelBlock(image.data(), width, height, format, x, y, bw, bh, floats.data());
    GetImagePixelBlock(image.data(), width, height, format, x, y, bw, bh, bytes32.data());
    // Bilinear sampling is left out for uncompressed formats without a byte size per pixel.
    // Dividing by 16 gives coordinates from -8 to 7.9375, well outside the unit range.
    if (IsCompressedTextureFormat(format) || GetBytesFromTextureFormat(format) > 0)
        GetImagePixelBilinear(image.data(), width, height, format, int(in.Byte() & 1), 0, float(x) / 16.0f,
                              float(y) / 16.0f);
}

void MakeMips(Reader& in)
{
    const TextureFormat format = TextureFormat(in.Byte() < 240 ? int(in.Byte() % 66) : 1000 + int(in.Byte() % 3));
    const int width = 1 + int(in.Byte() % 64), height = 1 + int(in.Byte() % 64), depth = 1 + int(in.Byte() % 8);
    const int bpp = GetBytesFromTextureFormat(format);
    size_t total = 0;
    // Adds up all levels down to 1x1x1, which is counted before the break. A 4x2x1 image at 4
    // bytes a pixel takes (8 + 2 + 1) * 4 = 44 bytes.
    for (int w = width, h = height, d = depth;; w = std::max(w / 2, 1), h = std::max(h / 2, 1), d = std::max(d / 2, 1))
    {
        total += size_t(w) * size_t(h) * size_t(d) * size_t(bpp);
        if (w == 1 && h == 1 && d == 1)
            break;
    }
    // A format with no per-pixel size makes the total 0, and the buffer then holds a single byte.
    std::vector<uint8_t> chain = in.Rest(std::max<size_t>(total, 1));
    CreateMipMap(chain.data(), width, height, depth, format);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StartFuzzEngine(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in{data, size};
    // Empty input needs no check: Byte() returns 0, which leads to Decode with a 1x1 image.
    switch (in.Byte() % 3)
    {
    case 0:
        Decode(in);
        break;
    case 1:
        ReadBlock(in);
        break;
    default:
        MakeMips(in);
        break;
    }
    return 0;
}
