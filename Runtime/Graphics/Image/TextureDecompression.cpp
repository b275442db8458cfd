/*
 * Decodes block-compressed textures into plain pixels on the CPU. DecompressNativeTextureFormat
 * checks its arguments and picks a decoder by format number: PVRTC is decoded here, while ETC2,
 * EAC and ASTC data is handed to other routines, ETC2 by way of a selector that matches the
 * destination format. The PVRTC path walks the output pixels, keeps the four blocks around the
 * current one unpacked in a Neighbourhood, and blends their colours by the pixel's modulation
 * value. The normal map conversion is a separate pass over pixels already decoded. The functions
 * here keep no state between calls.
 */
#include "Runtime/Graphics/Image/TextureDecompression.h"

#include "Runtime/Graphics/Image/ETCDecompression.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pvrtc_detail
{
// Zero needs the v > 0 test, since 0 & -1 is 0 and would pass as a power of two.
bool IsPowerOfTwo(int v)
{
    return v > 0 && (v & (v - 1)) == 0;
}

int Log2(int v)
{
    int n = 0;
    while ((1 << (n + 1)) <= v)
        ++n;
    return n;
}

// Joins the bytes lowest first, so the result does not depend on the host's byte order and p needs
// no alignment.
uint32_t ReadWord(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// R, G, B at 5 bits and A at 4 bits from one 16-bit colour of a block.
void Unpack5554Colour(uint32_t h, bool colourA, int out[4])
{
    // The top bit marks an opaque colour with alpha fixed at 15. Without it the channels give up
    // bits to make room for three bits of alpha.
    if (h & 0x8000u)
    {
        out[0] = int((h >> 10) & 31);
        out[1] = int((h >> 5) & 31);
        out[2] = int(h & 31);
        // Colour A has only 4 blue bits, because bit 0 of its word is the mode bit and arrives
        // cleared. Copying the top bit down turns 30 into 31, so full blue stays reachable.
        if (colourA)
            out[2] |= out[2] >> 4;
        out[3] = 15;
        return;
    }
    out[0] = int(((h >> 7) & 0x1E) | ((h >> 11) & 1));
    out[1] = int(((h >> 3) & 0x1E) | ((h >> 7) & 1));
    out[2] = int((h & 15) << 1);
    // The top bits fill the empty low ones. Colour A stores 3 blue bits here and needs two filled:
    // 14 shifted to 28 becomes 28 | 3 = 31. Colour B needs only one.
    out[2] |= colourA ? out[2] >> 3 : out[2] >> 4;
    // Bit 0 stays clear, so a translucent colour reaches at most 14, never the 15 of an opaque
    // one.
    out[3] = int((h >> 11) & 0xE);
}

// Weight of colour B in eighths for each modulation value: 0 is pure A, 8 is pure B.
const int kRepVals0[4] = {0, 3, 5, 8};
// Weights for 4-bit blocks with the mode bit set. Values 1 and 2 both lie half way, and 2 also
// makes the pixel transparent.
const int kRepVals1[4] = {0, 4, 4, 8};

// A window of two by two blocks: P top left, Q to its right, R below P, S below Q. Once loaded,
// the colours of Q and S hold differences, not colours.
struct Neighbourhood
{
    int colours[4][2][4]; // block P, Q, R, S; colour A, B; channel R, G, B, A
    // Sixteen columns fit two 8-wide blocks; 4-wide blocks use the first eight.
    int value[8][16];
    int mode[8][16];
};

// Spreads one block's modulation bits over its quarter of the window, row by row from the lowest
// bit; row0 and col0 are that quarter's top left texel.
void UnpackModulation(uint32_t modulation, uint32_t colourWord, bool twoBits, int bw, int row0, int col0,
                      Neighbourhood& n)
{
    const int mode = int(colourWord & 1);
    if (!twoBits)
    {
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x, modulation >>= 2)
            {
                n.value[row0 + y][col0 + x] = int(modulation & 3);
                n.mode[row0 + y][col0 + x] = mode;
            }
        return;
    }
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < bw; ++x)
        {
            n.mode[row0 + y][col0 + x] = mode;
            n.value[row0 + y][col0 + x] = 0;
            if (mode == 0)
            {
                // One bit a texel, stored as 0 or 3 so that kRepVals0 turns it into 0 or 8 like
                // any two-bit value. Averages that reach into a neighbouring block rely on this.
                n.value[row0 + y][col0 + x] = (modulation & 1) ? 3 : 0;
                modulation >>= 1;
            }
            else if (((x ^ y) & 1) == 0)
            {
                // Only every other texel, in a checkerboard, has a stored value. The rest stay 0,
                // and DecompressPVRTC derives their weight from the neighbours.
                n.value[row0 + y][col0 + x] = int(modulation & 3);
                modulation >>= 2;
            }
        }
}
} // namespace pvrtc_detail

// Interleaves the coordinates, by in the even bits and bx in the odd ones, for as many bits as the
// shorter side has. With 2 x 8 blocks, bx 1 and by 5: m is 1, the interleaved part is 3, and 5 >>
// 1 = 2 goes in from bit 2, giving 8 + 3 = 11.
uint32_t PVRTCBlockNumber(int xBlocks, int yBlocks, int bx, int by)
{
    const int m = pvrtc_detail::Log2(std::min(xBlocks, yBlocks));
    uint32_t number = 0;
    for (int i = 0; i < m; ++i)
    {
        number |= uint32_t((by >> i) & 1) << (2 * i);
        number |= uint32_t((bx >> i) & 1) << (2 * i + 1);
    }
    // The rest of the longer side's coordinate goes above the interleaved bits.
    if (yBlocks >= xBlocks)
        number |= uint32_t(by >> m) << (2 * m);
    else
        number |= uint32_t(bx >> m) << (2 * m);
    return number;
}

bool DecompressPVRTC(const uint8_t* source, int width, int height, bool twoBits, int destWidth, int destHeight,
                     uint8_t* destination)
{
    using namespace pvrtc_detail;
    // The wrap masks below rely on power-of-two sides.
    if (source == nullptr || destination == nullptr || !IsPowerOfTwo(width) || !IsPowerOfTwo(height))
        return false;
    const int bw = twoBits ? 8 : 4;
    // At least two blocks each way, so even the smallest image needs 32 bytes of source.
    const int xBlocks = std::max(2, width / bw), yBlocks = std::max(2, height / 4);
    Neighbourhood n;
    // No block has the number ~0, so the first pixel loads the window.
    uint32_t cached[4] = {~0u, ~0u, ~0u, ~0u};
    const int rows = std::min(height, destHeight), columns = std::min(width, destWidth);
    for (int y = 0; y < rows; ++y)
    {
        // Colours blend between block centres, so the window starts half a block up and left. The
        // mask wraps at the border: with height 8, y = 0 gives -2 & 7 = 6, which is block row 1,
        // and by1 wraps to row 0.
        const int by0 = ((y - 2) & (height - 1)) / 4;
        const int by1 = (by0 + 1) & (yBlocks - 1);
        for (int x = 0; x < columns; ++x)
        {
            const int bx0 = ((x - bw / 2) & (width - 1)) / bw;
            const int bx1 = (bx0 + 1) & (xBlocks - 1);
            const uint32_t blocks[4] = {
                PVRTCBlockNumber(xBlocks, yBlocks, bx0, by0), PVRTCBlockNumber(xBlocks, yBlocks, bx1, by0),
                PVRTCBlockNumber(xBlocks, yBlocks, bx0, by1), PVRTCBlockNumber(xBlocks, yBlocks, bx1, by1)};
            if (std::memcmp(blocks, cached, sizeof(blocks)) != 0)
            {
                std::memcpy(cached, blocks, sizeof(blocks));
                for (int b = 0; b < 4; ++b)
                {
                    // The modulation word comes first, then the colour word with A in its low half
                    // and B in its high half.
                    const uint8_t* block = source + 8 * size_t(blocks[b]);
                    const uint32_t modulation = ReadWord(block), colour = ReadWord(block + 4);
                    Unpack5554Colour(colour & 0xFFFEu, true, n.colours[b][0]);
                    Unpack5554Colour(colour >> 16, false, n.colours[b][1]);
                    UnpackModulation(modulation, colour, twoBits, bw, 4 * (b / 2), bw * (b % 2), n);
                }
                // Q and S become differences to P and R: the bilinear steps.
                for (int c = 0; c < 2; ++c)
                    for (int ch = 0; ch < 4; ++ch)
                    {
                        n.colours[1][c][ch] -= n.colours[0][c][ch];
                        n.colours[3][c][ch] -= n.colours[2][c][ch];
                    }
            }
            // Position within the window: y & 3 of 0, 1, 2, 3 maps to rows 4, 5, 2, 3. As wy stays
            // in 2 to 5 and wx in 4 to 11 for 8-wide blocks, the neighbour reads below stay inside
            // the arrays.
            const int wy = (y & 3) | ((~y & 2) << 1);
            const int wx = twoBits ? ((x & 7) | ((~x & 4) << 1)) : ((x & 3) | ((~x & 2) << 1));
            const int u = wx - bw / 2, v = wy - 2;
            const int s = twoBits ? 8 : 4;
            int ab[2][4];
            for (int c = 0; c < 2; ++c)
                for (int ch = 0; ch < 4; ++ch)
                {
                    const int t1 = s * n.colours[0][c][ch] + u * n.colours[1][c][ch];
                    const int t2 = s * n.colours[2][c][ch] + u * n.colours[3][c][ch];
                    int r = 4 * t1 + v * (t2 - t1);
                    if (ch < 3)
                    {
                        // The blend is scaled by 4 * s. Full red in 4-bit mode is 31 * 16 = 496;
                        // the shift gives 248, and adding 248 >> 5 = 7 makes 255.
                        r >>= twoBits ? 2 : 1;
                        r += r >> 5;
                    }
                    else
                    {
                        // Alpha has 4 bits, so it shifts one place less: 15 * 16 = 240, plus 240
                        // >> 4 = 15, is 255.
                        r >>= twoBits ? 1 : 0;
                        r += r >> 4;
                    }
                    ab[c][ch] = r;
                }
            const int mode = n.mode[wy][wx], value = n.value[wy][wx];
            // A texel without a stored value takes the rounded mean of the four weights around it:
            // 0, 3, 5 and 8 give (16 + 2) / 4 = 4. The parity of x and y agrees with the one in
            // UnpackModulation because block sides are even.
            int w;
            bool punchThrough = false;
            if (!twoBits)
            {
                w = mode == 1 ? kRepVals1[value] : kRepVals0[value];
                punchThrough = mode == 1 && value == 2;
            }
            else if (mode == 0 || ((x ^ y) & 1) == 0)
                w = kRepVals0[value];
            else
                w = (kRepVals0[n.value[wy - 1][wx]] + kRepVals0[n.value[wy + 1][wx]] + kRepVals0[n.value[wy][wx - 1]] +
                     kRepVals0[n.value[wy][wx + 1]] + 2) /
                    4;
            uint8_t* out = destination + (size_t(y) * size_t(destWidth) + size_t(x)) * 4;
            // Moves w eighths of the way from A to B: 80 and 160 with w = 3 give (240 + 640) >> 3
            // = 110.
            for (int ch = 0; ch < 4; ++ch)
                out[ch] = uint8_t(((ab[1][ch] - ab[0][ch]) * w + 8 * ab[0][ch]) >> 3);
            if (punchThrough)
                out[3] = 0;
        }
    }
    return true;
}

bool NeedToDecompressTextureFormat(TextureFormat format)
{
    const int f = static_cast<int>(format);
    const bool compressed = (f >= 10 && f <= 12) || (f >= 24 && f <= 36) || (f >= 41 && f <= 59) || f == 64 || f == 65;
    if (!compressed)
        return false;
    return !HasSampledTexture(GetGraphicsFormat(format, false), 0);
}

// The ranges do not overlap, so their order is free. Formats 64 and 65 are named by their ETC
// family, while 28 and 29 are named Crunch.
void PrintWarningAboutDecompressingTexture(TextureFormat format)
{
    const int f = static_cast<int>(format);
    const char* family = nullptr;
    if (f >= 10 && f <= 12)
        family = "DXT";
    else if (f >= 30 && f <= 33)
        family = "PVRTC";
    else if (f == 34 || f == 64)
        family = "ETC";
    else if (f == 35 || f == 36)
        family = "ATC";
    else if (f >= 41 && f <= 44)
        family = "EAC";
    else if ((f >= 45 && f <= 47) || f == 65)
        family = "ETC2";
    else if (f >= 48 && f <= 59)
        family = "ASTC";
    else if (f == 24 || f == 25)
        family = "BC6H/BC7";
    else if (f == 26 || f == 27)
        family = "BC4/BC5";
    else if (f == 28 || f == 29)
        family = "Crunch";
    if (family != nullptr)
        printf_console("WARNING: %s texture format is not supported, decompressing texture\n", family);
    else
        printf_console("WARNING: Compressed texture format (%d) is not supported, decompressing texture\n", f);
}

// halfSize counts only for RGBA32; an RGB565 request is matched first and ignores it. True means
// that a decoder was chosen and called.
bool DecompressETC2_RGB(TextureFormat dstFormat, bool halfSize, uint8_t* dst, const uint8_t* src, int width, int height,
                        int dstWidth, int dstHeight)
{
    if (dstFormat == kTexFormatRGB565)
        DecompressETC2_RGB8_RGB565(dst, src, width, height, dstWidth, dstHeight);
    else if (dstFormat == kTexFormatRGBA32 && halfSize)
        DecompressETC2_RGB8_RGBA8888_Downscaled(dst, src, width, height, dstWidth, dstHeight);
    else if (dstFormat == kTexFormatRGBA32)
        DecompressETC2_RGB8_RGBA8888(dst, src, width, height, dstWidth, dstHeight);
    else
        return false;
    return true;
}

// The 16-bit choice is RGBA4444, since RGB565 has no bits for alpha.
bool DecompressETC2_RGBA1(TextureFormat dstFormat, bool halfSize, uint8_t* dst, const uint8_t* src, int width,
                          int height, int dstWidth, int dstHeight)
{
    if (dstFormat == kTexFormatRGBA4444)
        DecompressETC2_RGB8A1_RGBA4444(dst, src, width, height, dstWidth, dstHeight);
    else if (dstFormat == kTexFormatRGBA32 && halfSize)
        DecompressETC2_RGB8A1_RGBA8888_Downscaled(dst, src, width, height, dstWidth, dstHeight);
    else if (dstFormat == kTexFormatRGBA32)
        DecompressETC2_RGB8A1_RGBA8888(dst, src, width, height, dstWidth, dstHeight);
    else
        return false;
    return true;
}

bool DecompressETC2_RGBA8(TextureFormat dstFormat, bool halfSize, uint8_t* dst, const uint8_t* src, int width,
                          int height, int dstWidth, int dstHeight)
{
    if (dstFormat == kTexFormatRGBA4444)
        DecompressETC2_RGBA8_RGBA4444(dst, src, width, height, dstWidth, dstHeight);
    else if (dstFormat == kTexFormatRGBA32 && halfSize)
        DecompressETC2_RGBA8_RGBA8888_Downscaled(dst, src, width, height, dstWidth, dstHeight);
    else if (dstFormat == kTexFormatRGBA32)
        DecompressETC2_RGBA8_RGBA8888(dst, src, width, height, dstWidth, dstHeight);
    else
        return false;
    return true;
}

bool DecompressNativeTextureFormat(TextureFormat srcFormat, TextureFormat dstFormat, int width, int height,
                                   const void* source, int destWidth, int destHeight, void* destination)
{
    if (source == nullptr || destination == nullptr || width <= 0 || height <= 0 || destWidth <= 0 || destHeight <= 0)
        return false;
    const uint8_t* src = reinterpret_cast<const uint8_t*>(source);
    uint8_t* dst = reinterpret_cast<uint8_t*>(destination);
    const int f = static_cast<int>(srcFormat);
    // PVRTC, EAC and ASTC write four bytes a pixel whatever is asked for: a
    // destination sized for narrower pixels would be overrun, so it is refused.
    const bool etc = f == 34 || f == 45 || f == 46 || f == 47;
    // ETC sources skip this test because their selectors match the destination format exactly.
    // Compressed destination formats count as 0 bytes and are refused too.
    if (!etc && GetBytesFromTextureFormat(dstFormat) < 4)
        return false;
    switch (f)
    {
    case 30:
    case 31:
        return DecompressPVRTC(src, width, height, true, destWidth, destHeight, dst);
    case 32:
    case 33:
        return DecompressPVRTC(src, width, height, false, destWidth, destHeight, dst);
    // ETC1 blocks are also valid ETC2 RGB blocks, so one decoder serves both formats.
    case 34:
    case 45:
        return DecompressETC2_RGB(dstFormat, false, dst, src, width, height, destWidth, destHeight);
    case 41:
        DecompressEAC_R_R001(dst, src, width, height, destWidth, destHeight);
        return true;
    case 43:
        DecompressEAC_RG_RG01(dst, src, width, height, destWidth, destHeight);
        return true;
    case 46:
        return DecompressETC2_RGBA1(dstFormat, false, dst, src, width, height, destWidth, destHeight);
    case 47:
        return DecompressETC2_RGBA8(dstFormat, false, dst, src, width, height, destWidth, destHeight);
    // ASTC is recognised by its row in the format table, and one edge serves both sides because
    // the blocks are square. DXT, BC, signed EAC and crunched sources return false.
    default:
        if (IsAnyASTCTextureFormat(srcFormat))
        {
            const int edge = GetBlockEdgeFromTextureFormat(srcFormat);
            return DecompressASTC(src, width, height, destWidth, destHeight, dst, edge, edge);
        }
        return false;
    }
}

// The mip level is not used: width, height and source must already be those of the wanted level.
bool DecompressNativeTextureFormatWithMipLevel(TextureFormat srcFormat, TextureFormat dstFormat, int width, int height,
                                               int, const void* source, int destWidth, int destHeight,
                                               void* destination)
{
    return DecompressNativeTextureFormat(srcFormat, dstFormat, width, height, source, destWidth, destHeight,
                                         destination);
}

void ConvertDXT5nmNormalMapToPlain(uint8_t* rgba, int pixelCount)
{
    if (rgba == nullptr)
        return;
    for (int i = 0; i < pixelCount; ++i, rgba += 4)
    {
        const uint8_t a = rgba[3];
        const float x = float(a) / 255.0f * 2.0f - 1.0f;
        const float y = float(rgba[1]) / 255.0f * 2.0f - 1.0f;
        // Bytes 255 and 255 give 1 - 1 - 1 = -1, whose square root is NaN, so a radicand that is
        // not positive sets z to 0.
        const float radicand = 1.0f - x * x - y * y;
        // z is stored without a bias, 0 to 1 as 0 to 255, whereas byte 0 means -1 for x and y.
        // Bytes 128 and 128 give about 254.99, cut to 254.
        const float z = radicand > 0.0f ? std::sqrt(radicand) * 255.0f : 0.0f;
        rgba[0] = a;
        rgba[2] = uint8_t(std::min(z, 255.0f));
        rgba[3] = 255;
    }
}

void ConvertDXT5nmNormalMapToPlain(const ImageReference& image)
{
    if (image.IsEmpty() || image.GetFormat() != kTexFormatRGBA32)
        return;
    // Treats the image as one run of pixels, so row padding would be converted as if it were
    // pixels and the end of the image missed.
    ConvertDXT5nmNormalMapToPlain(image.GetImageData(), image.GetWidth() * image.GetHeight());
}
