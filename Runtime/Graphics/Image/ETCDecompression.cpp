/*
 * Turns ETC1, ETC2 and EAC block data into plain pixel rows, one 4 x 4 block at a time. The public
 * functions at the end only choose a pixel size and one or two pairs of fetch and decode steps;
 * the dispatcher walks the block grid and runs the pairs in order. A decode step unpacks a 64-bit
 * word into a shared 64-byte RGBA block, then calls a writer that packs it into the destination.
 * For some two-word formats the order matters, because the first writer sets the whole pixel and
 * the second merges into it.
 */
#include "Runtime/Graphics/Image/ETCDecompression.h"

#include "Runtime/Allocator/MemoryMacros.h"

#include <algorithm>
#include <cstring>

namespace etc_detail
{
// Intensity modifiers of the individual and differential modes, by table
// codeword and texel index (msb, lsb).
const int modifierLUT[8][4] = {{2, 8, -2, -8},     {5, 17, -5, -17},   {9, 29, -9, -29},     {13, 42, -13, -42},
                               {18, 60, -18, -60}, {24, 80, -24, -80}, {33, 106, -33, -106}, {47, 183, -47, -183}};
// Distances of the T and H modes.
const int distTable[8] = {3, 6, 11, 16, 23, 32, 41, 64};
// The row is chosen by the table field of an EAC block, the column by the 3-bit texel index.
// Indices 0 to 3 lower the value; 4 to 7 raise it, except that index 4 of row 13 is 0.
const int EACmodifierLUT[16][8] = {
    {-3, -6, -9, -15, 2, 5, 8, 14}, {-3, -7, -10, -13, 2, 6, 9, 12}, {-2, -5, -8, -13, 1, 4, 7, 12},
    {-2, -4, -6, -13, 1, 3, 5, 12}, {-3, -6, -8, -12, 2, 5, 7, 11},  {-3, -7, -9, -11, 2, 6, 8, 10},
    {-4, -7, -8, -11, 3, 6, 7, 10}, {-3, -5, -8, -11, 2, 4, 7, 10},  {-2, -6, -8, -10, 1, 5, 7, 9},
    {-2, -5, -8, -10, 1, 4, 7, 9},  {-2, -4, -8, -10, 1, 3, 7, 9},   {-2, -5, -7, -10, 1, 4, 6, 9},
    {-3, -4, -7, -10, 2, 3, 6, 9},  {-1, -2, -3, -10, 0, 1, 2, 9},   {-4, -6, -8, -9, 3, 5, 7, 8},
    {-3, -5, -7, -9, 2, 4, 6, 8}};

// Alpha modes of the colour decoder.
enum AlphaMode
{
    // Alpha comes from the colour word itself: 255, or 0 for the marked texels of a block without
    // the opaque flag.
    kAlphaPunchThrough = 0,
    // The decoder then takes the block as opaque whatever its diff bit says, so alpha is 255
    // throughout.
    kAlphaOpaque = 1,
    kAlphaSeparate = 2, // the alpha bytes come from an EAC block
};

// Base plus modifier can leave the byte range, so values saturate instead of wrapping: 250 + 17
// gives 255 and 3 - 8 gives 0.
inline uint8_t Clamp255(int v)
{
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The first byte lands in bits 63 to 56, so the bit positions used by the decoders hold on little-
// and big-endian machines alike. Reading bytewise also means p needs no alignment.
inline uint64_t ReadBigEndian(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | p[i];
    return v;
}

// Takes bits high down to low, both included, and moves them to bit 0. Bits(word, 63, 59) shifts
// by 59 and masks with 31. A field must be at most 32 bits wide to fit the result.
inline uint32_t Bits(uint64_t word, int high, int low)
{
    return uint32_t((word >> low) & ((uint64_t(1) << (high - low + 1)) - 1));
}

// Repeating the top bits in the new low bits maps 0 to 0 and the maximum to 255: 15 gives 240 | 15
// = 255, and 8 gives 136. v must already fit in 4 bits.
inline int Extend4(uint32_t v)
{
    return int(v << 4 | v);
}
// The three highest bits fill the gap: 16 gives 128 | 4 = 132 and 31 gives 248 | 7 = 255.
inline int Extend5(uint32_t v)
{
    return int(v << 3 | v >> 2);
}
// Used for planar red and blue: 32 gives 128 | 2 = 130.
inline int Extend6(uint32_t v)
{
    return int(v << 2 | v >> 4);
}
// Used for planar green, which has one bit more than red and blue: 64 gives 128 | 1 = 129.
inline int Extend7(uint32_t v)
{
    return int(v << 1 | v >> 6);
}

// Decoded block: texel (x, y) at byte 16 y + 4 x, bytes R, G, B, A.
void SetTexel(uint8_t* block, int x, int y, int r, int g, int b, int a, AlphaMode mode)
{
    uint8_t* p = block + 16 * y + 4 * x;
    p[0] = Clamp255(r);
    p[1] = Clamp255(g);
    p[2] = Clamp255(b);
    // In separate mode this byte belongs to the EAC decoder, which fills it from the other word,
    // and `a` is ignored. Otherwise `a` is stored unclamped; the callers pass 0 or 255.
    if (mode != kAlphaSeparate)
        p[3] = uint8_t(a);
}

// Texels are numbered down the columns, so (1, 2) is texel 6, with its high bit at 22 and its low
// bit at 6. The result, 0 to 3, selects a paint colour or a modifier.
inline int TexelIndex(uint64_t word, int x, int y)
{
    const int i = 4 * x + y;
    return int(((word >> (16 + i)) & 1) << 1 | ((word >> i) & 1));
}

// Decodes one colour word. In differential blocks a second base colour outside 0 to 31 in red,
// green or blue selects T, H or planar mode. The tests must keep this order, because a word can
// overflow in more than one channel. If none overflows, two base colours and two modifier tables
// paint the two halves of the block.
void DecompressETC2Block(uint64_t word, uint8_t* block, AlphaMode mode)
{
    const bool diffBit = (word >> 33) & 1;
    // Punch-through blocks are always differential; the diff bit is the opaque flag.
    const bool differential = mode == kAlphaPunchThrough ? true : diffBit;
    const bool opaque = mode == kAlphaPunchThrough ? diffBit : true;
    int base[2][3];
    if (!differential)
    {
        // Individual mode: two independent 4-bit colours, interleaved channel by channel. Nothing
        // is added here, so there is no overflow that could select T, H or planar mode.
        base[0][0] = Extend4(Bits(word, 63, 60));
        base[1][0] = Extend4(Bits(word, 59, 56));
        base[0][1] = Extend4(Bits(word, 55, 52));
        base[1][1] = Extend4(Bits(word, 51, 48));
        base[0][2] = Extend4(Bits(word, 47, 44));
        base[1][2] = Extend4(Bits(word, 43, 40));
    }
    else
    {
        const int r = int(Bits(word, 63, 59)), g = int(Bits(word, 55, 51)), b = int(Bits(word, 47, 43));
        // Reads a 3-bit two's complement field as an offset from -4 to 3: 7 gives (7 ^ 4) - 4 =
        // -1, while 3 gives 7 - 4 = 3.
        const int dr = int(Bits(word, 58, 56) ^ 4) - 4, dg = int(Bits(word, 50, 48) ^ 4) - 4,
                  db = int(Bits(word, 42, 40) ^ 4) - 4;
        // The sums must stay unclamped, since leaving 0 to 31 is the signal for the other modes: r
        // = 2 with dr = -3 gives -1 and means T mode.
        const int r2 = r + dr, g2 = g + dg, b2 = b + db;
        if (r2 < 0 || r2 > 31)
        {
            // T mode.
            const int c1[3] = {Extend4(Bits(word, 60, 59) << 2 | Bits(word, 57, 56)), Extend4(Bits(word, 55, 52)),
                               Extend4(Bits(word, 51, 48))};
            const int c2[3] = {Extend4(Bits(word, 47, 44)), Extend4(Bits(word, 43, 40)), Extend4(Bits(word, 39, 36))};
            // The index is split around bit 33, which is the diff bit. Bits 35 and 34 holding 2
            // and bit 32 holding 1 give index 5, a distance of 32.
            const int d = distTable[Bits(word, 35, 34) << 1 | Bits(word, 32, 32)];
            // The first colour is used as it is, the second also lighter and darker by d; SetTexel
            // clamps sums outside a byte. Index 2, the plain second colour, gives way to
            // transparent black in non-opaque punch-through blocks.
            const int paint[4][3] = {{c1[0], c1[1], c1[2]},
                                     {c2[0] + d, c2[1] + d, c2[2] + d},
                                     {c2[0], c2[1], c2[2]},
                                     {c2[0] - d, c2[1] - d, c2[2] - d}};
            for (int x = 0; x < 4; ++x)
                for (int y = 0; y < 4; ++y)
                {
                    const int i = TexelIndex(word, x, y);
                    if (!opaque && i == 2)
                        SetTexel(block, x, y, 0, 0, 0, 0, mode);
                    else
                        SetTexel(block, x, y, paint[i][0], paint[i][1], paint[i][2], 255, mode);
                }
            return;
        }
        if (g2 < 0 || g2 > 31)
        {
            // H mode.
            const uint32_t r1 = Bits(word, 62, 59), g1 = Bits(word, 58, 56) << 1 | Bits(word, 52, 52),
                           b1 = Bits(word, 51, 51) << 3 | Bits(word, 49, 47);
            const uint32_t r2h = Bits(word, 46, 43), g2h = Bits(word, 42, 39), b2h = Bits(word, 38, 35);
            // The lowest bit of the distance index is not stored but follows from comparing the
            // colours as 12-bit numbers, before they are widened. (8, 0, 0) against (7, 15, 15) is
            // 2048 against 2047 and gives 1; equal colours give 1 too.
            const uint32_t ordering = (r1 << 8 | g1 << 4 | b1) >= (r2h << 8 | g2h << 4 | b2h) ? 1 : 0;
            const int d = distTable[Bits(word, 34, 34) << 2 | Bits(word, 32, 32) << 1 | ordering];
            const int c1[3] = {Extend4(r1), Extend4(g1), Extend4(b1)};
            const int c2[3] = {Extend4(r2h), Extend4(g2h), Extend4(b2h)};
            // Both colours appear only lighter and darker by d, never plain. The index that can
            // turn transparent is here c2 + d.
            const int paint[4][3] = {{c1[0] + d, c1[1] + d, c1[2] + d},
                                     {c1[0] - d, c1[1] - d, c1[2] - d},
                                     {c2[0] + d, c2[1] + d, c2[2] + d},
                                     {c2[0] - d, c2[1] - d, c2[2] - d}};
            for (int x = 0; x < 4; ++x)
                for (int y = 0; y < 4; ++y)
                {
                    const int i = TexelIndex(word, x, y);
                    if (!opaque && i == 2)
                        SetTexel(block, x, y, 0, 0, 0, 0, mode);
                    else
                        SetTexel(block, x, y, paint[i][0], paint[i][1], paint[i][2], 255, mode);
                }
            return;
        }
        if (b2 < 0 || b2 > 31)
        {
            // Planar mode: always opaque.
            const int ro = Extend6(Bits(word, 62, 57));
            const int go = Extend7(Bits(word, 56, 56) << 6 | Bits(word, 54, 49));
            const int bo = Extend6(Bits(word, 48, 48) << 5 | Bits(word, 44, 43) << 3 | Bits(word, 41, 39));
            const int rh = Extend6(Bits(word, 38, 34) << 1 | Bits(word, 32, 32));
            const int gh = Extend7(Bits(word, 31, 25));
            const int bh = Extend6(Bits(word, 24, 19));
            const int rv = Extend6(Bits(word, 18, 13));
            const int gv = Extend7(Bits(word, 12, 6));
            const int bv = Extend6(Bits(word, 5, 0));
            // Interpolates in quarters, with 2 added for rounding: ro = 100, rh = 120, x = 3 and y
            // = 0 give (400 + 60 + 2) >> 2 = 115. Far from the origin the plane can leave the byte
            // range, and SetTexel clamps it.
            for (int x = 0; x < 4; ++x)
                for (int y = 0; y < 4; ++y)
                    SetTexel(block, x, y, (4 * ro + x * (rh - ro) + y * (rv - ro) + 2) >> 2,
                             (4 * go + x * (gh - go) + y * (gv - go) + 2) >> 2,
                             (4 * bo + x * (bh - bo) + y * (bv - bo) + 2) >> 2, 255, mode);
            return;
        }
        // All three sums have passed the range tests, so they still fit in 5 bits.
        base[0][0] = Extend5(uint32_t(r));
        base[1][0] = Extend5(uint32_t(r2));
        base[0][1] = Extend5(uint32_t(g));
        base[1][1] = Extend5(uint32_t(g2));
        base[0][2] = Extend5(uint32_t(b));
        base[1][2] = Extend5(uint32_t(b2));
    }
    const int table[2] = {int(Bits(word, 39, 37)), int(Bits(word, 36, 34))};
    const bool flip = (word >> 32) & 1;
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
        {
            // Flip splits the block into an upper and a lower half, otherwise into left and right.
            // The half picks both the base colour and its modifier table.
            const int sub = flip ? (y >= 2) : (x >= 2);
            const int i = TexelIndex(word, x, y);
            if (!opaque && i == 2)
            {
                SetTexel(block, x, y, 0, 0, 0, 0, mode);
                continue;
            }
            // Without the opaque flag the texels whose lsb is 0 are not modulated.
            const int m = !opaque && (i & 1) == 0 ? 0 : modifierLUT[table[sub]][i];
            // One modifier goes to all three channels, so it changes brightness only, apart from
            // clamping: base 132 with table 2 and index 3 gives 132 - 29 = 103.
            SetTexel(block, x, y, base[sub][0] + m, base[sub][1] + m, base[sub][2] + m, 255, mode);
        }
}

// EAC: the 8-bit value of each texel into the decoded block's alpha byte.
void DecompressEACBlock(uint64_t word, uint8_t* block)
{
    // The word holds an 8-bit base, a 4-bit multiplier, a 4-bit table number and sixteen 3-bit
    // indices. A multiplier of 0 leaves the whole block at the base value.
    const int base = int(Bits(word, 63, 56));
    const int multiplier = int(Bits(word, 55, 52));
    const int* modifiers = EACmodifierLUT[Bits(word, 51, 48)];
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
        {
            const int i = 4 * x + y;
            // Texel 0 has its index in bits 47 to 45 and texel 15 in bits 2 to 0, again counted
            // down the columns.
            const int index = int((word >> (45 - 3 * i)) & 7);
            // Base 128, multiplier 4, table 0 and index 3 give 128 - 15 * 4 = 68.
            block[16 * y + 4 * x + 3] = Clamp255(base + modifiers[index] * multiplier);
        }
}

// A writer packs the decoded block into `cols` x `rows` output texels (4 x 4
// at most, 2 x 2 at most on the half-size path) at `dst`, rows `pitch` bytes apart.
struct WriteArgs
{
    // The dispatcher's working block, read-only for writers; the decode steps cast the const away
    // to fill it.
    const uint8_t* block;
    uint8_t* dst;
    int pitch;
    // Smaller than the block edge where the destination cuts a block off, but at least 1, since
    // blocks that start outside it are skipped.
    int cols, rows;
    bool half;
};

// The decoded texel an output texel reads: (x, y), or on the half-size path the
// average of the 2 x 2 texels at (2x, 2y) for averaging writers, else (x, y).
inline void Fetch(const WriteArgs& a, int x, int y, bool average, uint8_t out[4])
{
    if (!a.half || !average)
    {
        std::memcpy(out, a.block + 16 * y + 4 * x, 4);
        return;
    }
    // Offsets 0, 4, 16 and 20 are the texel, its right and lower neighbours and the diagonal one.
    // x and y must be 0 or 1 to stay in the block. The sum is cut off, not rounded: 255, 255, 255
    // and 0 give 765 >> 2 = 191.
    const uint8_t* p = a.block + 16 * (2 * y) + 4 * (2 * x);
    for (int c = 0; c < 4; ++c)
        out[c] = uint8_t((p[c] + p[c + 4] + p[c + 16] + p[c + 20]) >> 2);
}

// Copying with memcpy means p needs no 2-byte alignment. The value is in the machine's own byte
// order, as in Store16.
inline uint16_t Load16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void Store16(uint8_t* p, uint16_t v)
{
    std::memcpy(p, &v, 2);
}

// Red takes the top 5 bits, green the next 6 and blue the last 5, cut off without rounding: (255,
// 128, 0) gives 0xFC00. Alpha is dropped.
void WriteRGB565(const WriteArgs& a)
{
    for (int y = 0; y < a.rows; ++y)
        for (int x = 0; x < a.cols; ++x)
        {
            uint8_t t[4];
            Fetch(a, x, y, false, t);
            Store16(a.dst + y * a.pitch + 2 * x, uint16_t((t[0] >> 3) << 11 | (t[1] >> 2) << 5 | (t[2] >> 3)));
        }
}

// Red is in the highest four bits and alpha in the lowest: (0x12, 0x34, 0x56, 0x78) becomes
// 0x1357.
void WriteRGBA4444(const WriteArgs& a)
{
    for (int y = 0; y < a.rows; ++y)
        for (int x = 0; x < a.cols; ++x)
        {
            uint8_t t[4];
            Fetch(a, x, y, false, t);
            Store16(a.dst + y * a.pitch + 2 * x,
                    uint16_t((t[0] >> 4) << 12 | (t[1] >> 4) << 8 | (t[2] >> 4) << 4 | (t[3] >> 4)));
        }
}

// Stores alpha in the low four bits and zeros in the colour bits, so it has to run before
// WriteRGB444KeepAlpha fills those in.
void WriteA4Bit(const WriteArgs& a)
{
    for (int y = 0; y < a.rows; ++y)
        for (int x = 0; x < a.cols; ++x)
        {
            uint8_t t[4];
            Fetch(a, x, y, false, t);
            Store16(a.dst + y * a.pitch + 2 * x, uint16_t(t[3] >> 4));
        }
}

// Reads the pixel back to keep its low four bits, so the alpha pass must already have stored them.
void WriteRGB444KeepAlpha(const WriteArgs& a)
{
    for (int y = 0; y < a.rows; ++y)
        for (int x = 0; x < a.cols; ++x)
        {
            uint8_t t[4];
            Fetch(a, x, y, false, t);
            uint8_t* p = a.dst + y * a.pitch + 2 * x;
            Store16(p, uint16_t((t[0] >> 4) << 12 | (t[1] >> 4) << 8 | (t[2] >> 4) << 4 | (Load16(p) & 0xF)));
        }
}

// KeepAlpha leaves byte 3 to a separate alpha pass. Average has an effect only when the half-size
// path is taken.
template <bool Average, bool KeepAlpha> void WriteRGB888(const WriteArgs& a)
{
    for (int y = 0; y < a.rows; ++y)
        for (int x = 0; x < a.cols; ++x)
        {
            uint8_t t[4];
            Fetch(a, x, y, Average, t);
            uint8_t* p = a.dst + y * a.pitch + 4 * x;
            p[0] = t[0], p[1] = t[1], p[2] = t[2];
            if (!KeepAlpha)
                p[3] = 255;
        }
}

template <bool Average> void WriteRGBA8888(const WriteArgs& a)
{
    for (int y = 0; y < a.rows; ++y)
        for (int x = 0; x < a.cols; ++x)
        {
            uint8_t t[4];
            Fetch(a, x, y, Average, t);
            std::memcpy(a.dst + y * a.pitch + 4 * x, t, 4);
        }
}

// Byte `Channel` of the output texel = the EAC value; other bytes untouched.
template <int Channel, bool Average> void WriteChannelRGBA8888(const WriteArgs& a)
{
    for (int y = 0; y < a.rows; ++y)
        for (int x = 0; x < a.cols; ++x)
        {
            uint8_t t[4];
            Fetch(a, x, y, Average, t);
            a.dst[y * a.pitch + 4 * x + Channel] = t[3];
        }
}

// Sets the whole pixel to (value, 0, 0, 255), so for two-channel output it must come before the
// pass that adds green.
void WriteSingleChannelRGBA(const WriteArgs& a)
{
    for (int y = 0; y < a.rows; ++y)
        for (int x = 0; x < a.cols; ++x)
        {
            uint8_t t[4];
            Fetch(a, x, y, false, t);
            uint8_t* p = a.dst + y * a.pitch + 4 * x;
            p[0] = t[3], p[1] = 0, p[2] = 0, p[3] = 255;
        }
}

// Fetch steps: the block word of block i.
uint64_t Get64BitBlock(const uint8_t* src, size_t i)
{
    return ReadBigEndian(src + 8 * i);
}
// Two-word blocks are 16 bytes long: this reads the first word and Get128BitBlockEnd the one 8
// bytes later.
uint64_t Get128BitBlockStart(const uint8_t* src, size_t i)
{
    return ReadBigEndian(src + 16 * i);
}
uint64_t Get128BitBlockEnd(const uint8_t* src, size_t i)
{
    return ReadBigEndian(src + 16 * i + 8);
}
// Fills the second slot of one-word formats without touching the source; DecompressNoBlock ignores
// the 0.
uint64_t ReadNoBlock(const uint8_t*, size_t)
{
    return 0;
}

// Decode steps: one block word into the decoded block, then out through a writer.
template <AlphaMode Mode, void (*Writer)(const WriteArgs&)> void ETC2Block(uint64_t word, WriteArgs& args)
{
    // The cast is valid because the block is the dispatcher's own writable buffer.
    DecompressETC2Block(word, const_cast<uint8_t*>(args.block), Mode);
    Writer(args);
}
template <void (*Writer)(const WriteArgs&)> void EACBlock(uint64_t word, WriteArgs& args)
{
    DecompressEACBlock(word, const_cast<uint8_t*>(args.block));
    Writer(args);
}
void DecompressNoBlock(uint64_t, WriteArgs&) {}

using FetchStep = uint64_t (*)(const uint8_t*, size_t);
using DecodeStep = void (*)(uint64_t, WriteArgs&);

// The source length is not passed in, so the caller must supply every block of the image, partial
// edge blocks included. Null pointers or sizes of zero or less return without writing.
void DecompressETC2Dispatch(uint8_t* dst, const uint8_t* src, int width, int height, int dstWidth, int dstHeight,
                            int pixelSize, FetchStep fetch1, DecodeStep decode1, FetchStep fetch2, DecodeStep decode2)
{
    if (dst == nullptr || src == nullptr || width <= 0 || height <= 0 || dstWidth <= 0 || dstHeight <= 0)
        return;
    uint8_t* block = static_cast<uint8_t*>(ORRERY_MALLOC_ALIGNED(kMemTempAlloc, 64, 16));
    if (block == nullptr)
        return;
    // Alpha stays opaque for colour blocks decoded without an alpha step.
    std::memset(block, 255, 64);
    // A partly used block is still stored whole: 5 x 5 texels take 2 x 2 blocks.
    const int blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
    // One smaller side is enough to halve both directions. For 8 x 8 texels into 4 x 4 pixels,
    // block (1, 1) starts at pixel (2, 2).
    const bool half = dstWidth < width || dstHeight < height;
    const int edge = half ? 2 : 4;
    const int pitch = dstWidth * pixelSize;
    for (int by = 0; by < blocksY; ++by)
        for (int bx = 0; bx < blocksX; ++bx)
        {
            const int x0 = edge * bx, y0 = edge * by;
            // Skipping a block does not shift the source position, because the index below is
            // computed from bx and by rather than counted.
            if (x0 >= dstWidth || y0 >= dstHeight)
                continue;
            WriteArgs args;
            args.block = block;
            args.dst = dst + size_t(y0) * size_t(pitch) + size_t(x0) * size_t(pixelSize);
            args.pitch = pitch;
            // Clipped to the destination whatever the image's size.
            args.cols = std::min(edge, dstWidth - x0);
            args.rows = std::min(edge, dstHeight - y0);
            args.half = half;
            const size_t index = size_t(by) * size_t(blocksX) + size_t(bx);
            const uint64_t word1 = fetch1(src, index);
            const uint64_t word2 = fetch2(src, index);
            decode1(word1, args);
            decode2(word2, args);
        }
    ORRERY_FREE(kMemTempAlloc, block);
}
} // namespace etc_detail

using namespace etc_detail;

void DecompressETC2_RGB8_RGB565(uint8_t* dst, const uint8_t* src, int width, int height, int dstWidth, int dstHeight)
{
    DecompressETC2Dispatch(dst, src, width, height, dstWidth, dstHeight, 2, Get64BitBlock,
                           ETC2Block<kAlphaOpaque, WriteRGB565>, ReadNoBlock, DecompressNoBlock);
}

void DecompressETC2_RGB8A1_RGBA4444(uint8_t* dst, const uint8_t* src, int width, int height, int dstWidth,
                                    int dstHeight)
{
    DecompressETC2Dispatch(dst, src, width, height, dstWidth, dstHeight, 2, Get64BitBlock,
                           ETC2Block<kAlphaPunchThrough, WriteRGBA4444>, ReadNoBlock, DecompressNoBlock);
}

// The alpha word lies first in the 16-byte block, which matches the order the two writers need.
void DecompressETC2_RGBA8_RGBA4444(uint8_t* dst, const uint8_t* src, int width, int height, int dstWidth, int dstHeight)
{
    DecompressETC2Dispatch(dst, src, width, height, dstWidth, dstHeight, 2, Get128BitBlockStart, EACBlock<WriteA4Bit>,
                           Get128BitBlockEnd, ETC2Block<kAlphaSeparate, WriteRGB444KeepAlpha>);
}

void DecompressETC2_RGB8_RGBA8888(uint8_t* dst, const uint8_t* src, int width, int height, int dstWidth, int dstHeight)
{
    DecompressETC2Dispatch(dst, src, width, height, dstWidth, dstHeight, 4, Get64BitBlock,
                           ETC2Block<kAlphaOpaque, WriteRGB888<false, false>>, ReadNoBlock, DecompressNoBlock);
}

void DecompressETC2_RGB8_RGBA8888_Downscaled(uint8_t* dst, const uint8_t* src, int width, int height, int dstWidth,
                                             int dstHeight)
{
    DecompressETC2Dispatch(dst, src, width, height, dstWidth, dstHeight, 4, Get64BitBlock,
                           ETC2Block<kAlphaOpaque, WriteRGB888<true, false>>, ReadNoBlock, DecompressNoBlock);
}

void DecompressETC2_RGB8A1_RGBA8888(uint8_t* dst, const uint8_t* src, int width, int height, int dstWidth,
                                    int dstHeight)
{
    DecompressETC2Dispatch(dst, src, width, height, dstWidth, dstHeight, 4, Get64BitBlock,
                           ETC2Block<kAlphaPunchThrough, WriteRGBA8888<false>>, ReadNoBlock, DecompressNoBlock);
}

// Alpha is averaged along with colour, so half-size pixels can have values between 0 and 255: one
// transparent texel among four gives 191.
void DecompressETC2_RGB8A1_RGBA8888_Downscaled(uint8_t* dst, const uint8_t* src, int width, int height, int dstWidth,
                                               int dstHeight)
{
    DecompressETC2Dispatch(dst, src, width, height, dstWidth, dstHeight, 4, Get64BitBlock,
                           ETC2Block<kAlphaPunchThrough, WriteRGBA8888<true>>, ReadNoBlock, DecompressNoBlock);
}

// The two writers touch different bytes, 3 and 0 to 2, so neither disturbs the other's result.
void DecompressETC2_RGBA8_RGBA8888(uint8_t* dst, const uint8_t* src, int width, int height, int dstWidth, int dstHeight)
{
    DecompressETC2Dispatch(dst, src, width, height, dstWidth, dstHeight, 4, Get128BitBlockStart,
                           EACBlock<WriteChannelRGBA8888<3, false>>, Get128BitBlockEnd,
                           ETC2Block<kAlphaSeparate, WriteRGB888<false, true>>);
}

void DecompressETC2_RGBA8_RGBA8888_Downscaled(uint8_t* dst, const uint8_t* src, int width, int height, int dstWidth,
                                              int dstHeight)
{
    DecompressETC2Dispatch(dst, src, width, height, dstWidth, dstHeight, 4, Get128BitBlockStart,
                           EACBlock<WriteChannelRGBA8888<3, true>>, Get128BitBlockEnd,
                           ETC2Block<kAlphaSeparate, WriteRGB888<true, true>>);
}

void DecompressEAC_R_R001(uint8_t* dst, const uint8_t* src, int width, int height, int dstWidth, int dstHeight)
{
    DecompressETC2Dispatch(dst, src, width, height, dstWidth, dstHeight, 4, Get64BitBlock,
                           EACBlock<WriteSingleChannelRGBA>, ReadNoBlock, DecompressNoBlock);
}

// The first word gives red and resets the other bytes; the second then replaces only the green
// byte.
void DecompressEAC_RG_RG01(uint8_t* dst, const uint8_t* src, int width, int height, int dstWidth, int dstHeight)
{
    DecompressETC2Dispatch(dst, src, width, height, dstWidth, dstHeight, 4, Get128BitBlockStart,
                           EACBlock<WriteSingleChannelRGBA>, Get128BitBlockEnd,
                           EACBlock<WriteChannelRGBA8888<1, false>>);
}
