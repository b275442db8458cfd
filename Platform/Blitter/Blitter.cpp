/*
 * Copies pixels between surfaces of differing layouts, with optional offset, scaling and vertical
 * flip, and also flips and clears surfaces in place. An unscaled copy clips its rectangle and
 * hands each row to a converter that chose its method once for the pair of layouts. A scaled copy
 * runs two such converters, one from the source into a wide working row and one from the blended
 * working row into the destination. Both paths apply the flip just when picking the destination
 * row, so source rows are read top down either way. Nothing is kept between calls.
 */
#include "Platform/Blitter/Blitter.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Half.h"
#include "Runtime/Math/HalfToFloat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace blitter_detail
{
using prcore::ChannelInfo;
using prcore::PixelFormat;
using prcore::Surface;

// Channels in the order red, green, blue, alpha.
inline const ChannelInfo& Channel(const PixelFormat& f, int c)
{
    return c == 0 ? f.red : c == 1 ? f.green : c == 2 ? f.blue : f.alpha;
}

bool IsInteger(const PixelFormat& f)
{
    return f.kind == prcore::kPixelInteger;
}

// Compares the whole record, reserved words included, so two layouts that differ just there go
// through conversion instead of the plain row move.
bool SameLayout(const PixelFormat& a, const PixelFormat& b)
{
    return &a == &b || std::memcmp(&a, &b, sizeof(PixelFormat)) == 0;
}

// A `from`-bit value as `to` bits: the top bits when narrowing, the bits
// repeated from the top down when widening.
uint32_t Rescale(uint32_t v, uint32_t from, uint32_t to)
{
    // Zero source bits must leave here, since the widening loop advances by that count and would
    // never end.
    if (from == to || from == 0)
        return v;
    if (from > to)
        return v >> (from - to);
    uint32_t out = 0;
    int filled = 0;
    while (filled < int(to))
    {
        // The last repeat may hang over the low end, which makes the shift negative and drops its
        // spare bits. Widening 3-bit 101 to 8 bits uses shifts 5, 2 and -1: 10100000 | 10100 | 10
        // = 10110110.
        const int shift = int(to) - filled - int(from);
        out |= shift >= 0 ? v << shift : v >> -shift;
        filled += int(from);
    }
    return out & ((1u << to) - 1u);
}

// Builds the pixel word lowest byte first, so bytes 34 12 (hex) give 0x1234 whatever the host's
// byte order or the pointer's alignment. Bytes past the fourth are ignored.
inline uint32_t LoadWord(const uint8_t* p, uint32_t bytes)
{
    uint32_t word = 0;
    for (uint32_t i = 0; i < bytes && i < 4; ++i)
        word |= uint32_t(p[i]) << (8 * i);
    return word;
}

// The inverse of LoadWord: writes no more than the pixel's own bytes, so a 2- or 3-byte pixel
// leaves its neighbour alone.
inline void StoreWord(uint8_t* p, uint32_t bytes, uint32_t word)
{
    for (uint32_t i = 0; i < bytes && i < 4; ++i)
        p[i] = uint8_t(word >> (8 * i));
}

// One pixel as floats r, g, b, a.
void DecodeFloat(const PixelFormat& f, const uint8_t* p, float out[4])
{
    if (IsInteger(f))
    {
        const uint32_t word = LoadWord(p, f.bytes);
        for (int c = 0; c < 4; ++c)
        {
            const ChannelInfo& ch = Channel(f, c);
            if (ch.bits == 0)
            {
                // The defaults make a pixel without alpha opaque and a missing colour black.
                out[c] = c == 3 ? 1.0f : 0.0f;
                continue;
            }
            const uint32_t max = (1u << ch.bits) - 1u;
            // Dividing by the channel's own maximum maps full scale to exactly 1: 5-bit 31 gives
            // 1.0, and 16 gives 16/31, about 0.516.
            out[c] = float((word & ch.mask) >> ch.shift) / float(max);
        }
        return;
    }
    for (int c = 0; c < 4; ++c)
    {
        const ChannelInfo& ch = Channel(f, c);
        if (ch.bits == 0)
        {
            out[c] = c == 3 ? 1.0f : 0.0f;
            continue;
        }
        // For float and half layouts the shift is a component index, so it is scaled by the
        // component size (4 or 2 bytes) to reach the value.
        if (f.kind == prcore::kPixelFloat)
            std::memcpy(&out[c], p + 4 * ch.shift, sizeof(float));
        else
        {
            uint16_t h;
            std::memcpy(&h, p + 2 * ch.shift, sizeof(h));
            out[c] = HalfToFloat(h);
        }
    }
}

// Writes r, g, b, a floats as one pixel. In an integer layout the word starts at zero, so bits
// that no channel claims are cleared; in a float or half layout the bytes of an absent component
// stay as they were.
void EncodeFloat(const PixelFormat& f, const float in[4], uint8_t* p)
{
    if (IsInteger(f))
    {
        uint32_t word = 0;
        for (int c = 0; c < 4; ++c)
        {
            const ChannelInfo& ch = Channel(f, c);
            if (ch.bits == 0)
                continue;
            const uint32_t max = (1u << ch.bits) - 1u;
            // NaN needs its own test because it passes through min and max unchanged, and
            // converting it to an integer is undefined.
            const float v = std::isnan(in[c]) ? 0.0f : std::min(std::max(in[c], 0.0f), 1.0f);
            // Adding 0.5 before the truncating cast rounds to nearest: 0.5 in a 5-bit channel is
            // 15.5 + 0.5, stored as 16.
            word |= (uint32_t(v * float(max) + 0.5f) << ch.shift) & ch.mask;
        }
        StoreWord(p, f.bytes, word);
        return;
    }
    for (int c = 0; c < 4; ++c)
    {
        const ChannelInfo& ch = Channel(f, c);
        if (ch.bits == 0)
            continue;
        if (f.kind == prcore::kPixelFloat)
            std::memcpy(p + 4 * ch.shift, &in[c], sizeof(float));
        else
        {
            const uint16_t h = FloatToHalfConverter::Convert(in[c]);
            std::memcpy(p + 2 * ch.shift, &h, sizeof(h));
        }
    }
}

// Integer layout to integer layout: a table per channel from source values to
// destination values; whole-byte channels of 4-byte pixels move as shifts.
struct IntegerRow
{
    uint32_t srcShift[4], srcMask[4], dstShift[4], dstMask[4];
    uint32_t constant; // the bits of absent source channels (opaque alpha)
    // Indexed by channel, then by source value. Rows of channels that are not present stay
    // unfilled, so test present before reading one.
    uint8_t table[4][256];
    // True while each channel present on both sides is 8 bits wide, which makes its table the
    // identity and lets plain shifts replace the lookups.
    bool identityTables;
    bool present[4];
    // 8-bit channels that all move by the same bit rotation (RGBA32 <-> ARGB32):
    // one rotate a pixel, which vectorises.
    bool rotation;
    int rotate;
};

// Works out everything that depends on the two layouts alone, so that ConvertIntegerRow can pick
// its loop once per row and do no layout tests per pixel beyond the present flags.
void PrepareIntegerRow(const PixelFormat& from, const PixelFormat& to, IntegerRow& row)
{
    row.constant = 0;
    row.identityTables = true;
    for (int c = 0; c < 4; ++c)
    {
        const ChannelInfo& s = Channel(from, c);
        const ChannelInfo& d = Channel(to, c);
        row.present[c] = s.bits != 0 && d.bits != 0;
        row.srcShift[c] = s.shift;
        row.srcMask[c] = s.mask;
        row.dstShift[c] = d.shift;
        row.dstMask[c] = d.mask;
        // A destination alpha with no source gets all its bits set, which makes the result opaque.
        // Missing colours add nothing here and so come out as 0.
        if (d.bits != 0 && s.bits == 0 && c == 3)
            row.constant |= d.mask;
        if (!row.present[c])
            continue;
        if (s.bits != 8 || d.bits != 8)
            row.identityTables = false;
        for (uint32_t v = 0; v < (1u << std::min<uint32_t>(s.bits, 8)); ++v)
            row.table[c][v] = uint8_t(Rescale(v, s.bits, d.bits));
    }
    row.rotation = row.identityTables && from.bytes == 4 && to.bytes == 4 && row.constant == 0;
    // Red sets the candidate rotation and the loop below checks that the others agree modulo 32.
    // With red, green, blue, alpha at shifts 0, 8, 16, 24 going to 8, 16, 24, 0, red moves by 8
    // and alpha by -24, which is the same rotation.
    row.rotate = int(Channel(to, 0).shift) - int(Channel(from, 0).shift);
    for (int c = 0; c < 4 && row.rotation; ++c)
        row.rotation = row.present[c] &&
                       ((int(Channel(to, c).shift) - int(Channel(from, c).shift) - row.rotate) % 32 + 32) % 32 == 0;
    // Brings the amount into 0 to 31, as a right move comes out negative: -8 becomes 24.
    row.rotate = (row.rotate % 32 + 32) % 32;
}

// Tries the cheapest method first: a rotation, then masked shifts, then table lookups, which also
// handle pixels of other sizes and channels of other widths.
void ConvertIntegerRow(const IntegerRow& row, const uint8_t* s, uint32_t srcBytes, uint8_t* d, uint32_t dstBytes,
                       int width)
{
    if (row.rotation)
    {
        const uint32_t left = uint32_t(row.rotate), right = 32u - left;
        // A zero rotation must not reach the loops below, where the right shift would be 32, which
        // is undefined for a 32-bit word.
        if (left == 0)
        {
            std::memmove(d, s, size_t(width) * 4);
            return;
        }
        // Whole words when both rows are aligned: the loop vectorises.
        if (reinterpret_cast<uintptr_t>(s) % 4 == 0 && reinterpret_cast<uintptr_t>(d) % 4 == 0)
        {
            const uint32_t* __restrict in = reinterpret_cast<const uint32_t*>(s);
            uint32_t* __restrict out = reinterpret_cast<uint32_t*>(d);
            for (int x = 0; x < width; ++x)
                out[x] = (in[x] << left) | (in[x] >> right);
            return;
        }
        for (int x = 0; x < width; ++x, s += 4, d += 4)
        {
            // memcpy reads the word without requiring alignment, which the cast in the loop above
            // does need.
            uint32_t w;
            std::memcpy(&w, s, 4);
            w = (w << left) | (w >> right);
            std::memcpy(d, &w, 4);
        }
        return;
    }
    if (row.identityTables && srcBytes == 4 && dstBytes == 4)
    {
        // 8-bit channels of 32-bit pixels: shifts only (an absent channel's mask is 0).
        uint32_t mask[4];
        for (int c = 0; c < 4; ++c)
            mask[c] = row.present[c] ? row.srcMask[c] : 0u;
        for (int x = 0; x < width; ++x, s += 4, d += 4)
        {
            uint32_t w;
            std::memcpy(&w, s, 4);
            const uint32_t out = row.constant | ((w & mask[0]) >> row.srcShift[0]) << row.dstShift[0] |
                                 ((w & mask[1]) >> row.srcShift[1]) << row.dstShift[1] |
                                 ((w & mask[2]) >> row.srcShift[2]) << row.dstShift[2] |
                                 ((w & mask[3]) >> row.srcShift[3]) << row.dstShift[3];
            std::memcpy(d, &out, 4);
        }
        return;
    }
    for (int x = 0; x < width; ++x, s += srcBytes, d += dstBytes)
    {
        const uint32_t w = LoadWord(s, srcBytes);
        uint32_t out = row.constant;
        for (int c = 0; c < 4; ++c)
            if (row.present[c])
                out |= (uint32_t(row.table[c][(w & row.srcMask[c]) >> row.srcShift[c]]) << row.dstShift[c]) &
                       row.dstMask[c];
        StoreWord(d, dstBytes, out);
    }
}

// Converts `width` pixels from one layout to another.
class RowConverter
{
public:
    // Keeps references to both layouts, so they must outlive the converter. The row tables are
    // filled just for two differing integer layouts, the one case in which Convert reads them.
    RowConverter(const PixelFormat& from, const PixelFormat& to) : m_From(from), m_To(to)
    {
        m_Same = SameLayout(from, to);
        m_Integers = IsInteger(from) && IsInteger(to);
        if (!m_Same && m_Integers)
            PrepareIntegerRow(from, to, m_Row);
    }
    void Convert(const uint8_t* s, uint8_t* d, int width) const
    {
        // This test has to come before the integer one, because m_Row is not prepared for equal
        // layouts. The move keeps every bit, including any that no channel claims.
        if (m_Same)
        {
            std::memmove(d, s, size_t(width) * m_From.bytes);
            return;
        }
        if (m_Integers)
        {
            ConvertIntegerRow(m_Row, s, m_From.bytes, d, m_To.bytes, width);
            return;
        }
        for (int x = 0; x < width; ++x, s += m_From.bytes, d += m_To.bytes)
        {
            float rgba[4];
            DecodeFloat(m_From, s, rgba);
            EncodeFloat(m_To, rgba, d);
        }
    }

private:
    const PixelFormat& m_From;
    const PixelFormat& m_To;
    bool m_Same = false;
    bool m_Integers = false;
    IntegerRow m_Row;
};

// Gate for the public operations: a surface that fails it is left untouched. The pitch is not
// checked, so rows must really lie that many bytes apart.
bool Usable(const Surface& s)
{
    return s.data != nullptr && s.format != nullptr && s.width > 0 && s.height > 0 && s.format->bytes > 0;
}

// The product is taken in ptrdiff_t, so a large surface does not overflow int and a negative pitch
// steps backwards from data.
uint8_t* Row(const Surface& s, int y)
{
    return s.data + ptrdiff_t(y) * s.pitch;
}

void OffsetBlit(const Surface& src, const Surface& dst, int x, int y, bool flip)
{
    if (!Usable(src) || !Usable(dst))
        return;
    // A negative offset skips that many source pixels. With x = -3, a source 10 wide and a
    // destination 5 wide, srcX is 3 and the width is min(10, 8) - 3 = 5, written from destination
    // column 0.
    const int srcX = std::max(0, -x), srcY = std::max(0, -y);
    const int width = std::min(src.width, dst.width - x) - srcX;
    const int height = std::min(src.height, dst.height - y) - srcY;
    if (width <= 0 || height <= 0)
        return;
    const RowConverter convert(*src.format, *dst.format);
    for (int row = 0; row < height; ++row)
    {
        const int dy = y + srcY + row;
        // The flip mirrors over the full destination height, not over the copied part: with y = 1
        // and 10 destination rows, the first source row lands in row 8.
        convert.Convert(Row(src, srcY + row) + size_t(srcX) * src.format->bytes,
                        Row(dst, flip ? dst.height - 1 - dy : dy) + size_t(x + srcX) * dst.format->bytes, width);
    }
}

// A source coordinate in 16.16 fixed point for destination pixel i, sampling
// at pixel centres.
struct Axis
{
    // Source pixels per destination pixel. Start is half a step, the centre of destination pixel
    // 0. Shrinking 4 to 2 gives step 2.0 and start 1.0, so Nearest picks pixels 1 and 3.
    int64_t step;
    int64_t start;
    int size;
    Axis(int source, int dest)
    {
        size = source;
        step = (int64_t(source) << 16) / dest;
        start = step / 2;
    }
    int Nearest(int i) const { return std::min(int((start + step * i) >> 16), size - 1); }
    // Left sample and the weight of the right one (0 to 65535).
    void Linear(int i, int& i0, int& i1, uint32_t& frac) const
    {
        // Subtracting half a pixel measures from source pixel centres. Shrinking 4 to 2, pixel 0
        // gets 1.0 - 0.5 = 0.5, an even mix of pixels 0 and 1. Positions before the first centre
        // or past the last are held to the edge pixel.
        int64_t u = start + step * i - 0x8000;
        if (u < 0)
            u = 0;
        i0 = int(u >> 16);
        frac = uint32_t(u & 0xFFFF);
        if (i0 >= size - 1)
        {
            i0 = size - 1;
            frac = 0;
        }
        i1 = std::min(i0 + 1, size - 1);
    }
};

// Scaled blits go through rows of a wide working form: 8-bit RGBA for integer
// layouts, float RGBA when either side holds floats or halves.
constexpr PixelFormat kWorkRGBA8 = {
    prcore::kPixelInteger, 4, {0, 0, 0}, {8, 24, 0xFF000000u}, {8, 0, 0xFFu}, {8, 8, 0xFF00u}, {8, 16, 0xFF0000u}};
// Components sit in the order r, g, b, a, as the bytes do in the 8-bit form, so the blend loops
// can index channels 0 to 3 directly.
constexpr PixelFormat kWorkRGBAFloat = {prcore::kPixelFloat, 16, {0, 0, 0}, {1, 3, 8}, {1, 0, 1}, {1, 1, 2}, {1, 2, 4}};

// Converts source rows as they are needed and writes each destination row as soon as it is
// blended, so the two surfaces must not share pixels: a later source row could already be
// overwritten.
void ScaledBlit(const Surface& src, const Surface& dst, int mode, bool flip)
{
    if (!Usable(src) || !Usable(dst))
        return;
    const bool floats = !IsInteger(*src.format) || !IsInteger(*dst.format);
    const PixelFormat& work = floats ? kWorkRGBAFloat : kWorkRGBA8;
    const RowConverter in(*src.format, work), out(work, *dst.format);
    const Axis ax(src.width, dst.width), ay(src.height, dst.height);
    // One allocation holds two source-width rows, the upper and lower neighbours, followed by one
    // destination-width output line.
    std::vector<uint8_t> rows(size_t(src.width) * work.bytes * 2 + size_t(dst.width) * work.bytes);
    uint8_t* row0 = rows.data();
    uint8_t* row1 = row0 + size_t(src.width) * work.bytes;
    uint8_t* line = row1 + size_t(src.width) * work.bytes;
    // The source row numbers now held in row0 and row1; -1 matches no row, so the first pass loads
    // both.
    int loaded0 = -1, loaded1 = -1;
    for (int y = 0; y < dst.height; ++y)
    {
        int y0, y1;
        uint32_t fy = 0;
        if (mode == prcore::kBlitPoint)
            y0 = y1 = ay.Nearest(y);
        else
            ay.Linear(y, y0, y1, fy);
        if (loaded0 != y0)
        {
            // When enlarging, the old lower row often becomes the new upper one, so it is copied
            // rather than converted again. This must happen before row1 is reloaded below.
            if (loaded1 == y0)
                std::memcpy(row0, row1, size_t(src.width) * work.bytes);
            else
                in.Convert(Row(src, y0), row0, src.width);
            loaded0 = y0;
        }
        if (loaded1 != y1)
        {
            in.Convert(Row(src, y1), row1, src.width);
            loaded1 = y1;
        }
        for (int x = 0; x < dst.width; ++x)
        {
            int x0, x1;
            uint32_t fx = 0;
            // Point mode leaves both weights at 0 and both samples equal, so the shared blend
            // returns the chosen pixel unchanged.
            if (mode == prcore::kBlitPoint)
                x0 = x1 = ax.Nearest(x);
            else
                ax.Linear(x, x0, x1, fx);
            if (floats)
            {
                const float* a = reinterpret_cast<const float*>(row0) + 4 * x0;
                const float* b = reinterpret_cast<const float*>(row0) + 4 * x1;
                const float* c = reinterpret_cast<const float*>(row1) + 4 * x0;
                const float* d = reinterpret_cast<const float*>(row1) + 4 * x1;
                const float tx = float(fx) / 65536.0f, ty = float(fy) / 65536.0f;
                float* o = reinterpret_cast<float*>(line) + 4 * x;
                for (int ch = 0; ch < 4; ++ch)
                {
                    const float top = a[ch] + (b[ch] - a[ch]) * tx;
                    const float bottom = c[ch] + (d[ch] - c[ch]) * tx;
                    o[ch] = top + (bottom - top) * ty;
                }
            }
            else
            {
                const uint8_t* a = row0 + 4 * x0;
                const uint8_t* b = row0 + 4 * x1;
                const uint8_t* c = row1 + 4 * x0;
                const uint8_t* d = row1 + 4 * x1;
                uint8_t* o = line + 4 * x;
                for (int ch = 0; ch < 4; ++ch)
                {
                    // The two weights sum to 65536, so the largest sum, 255 * 65536 + 0x8000, fits
                    // in 32 bits. Adding 0x8000 rounds to nearest: 0 and 255 at half weight give
                    // 128.
                    const uint32_t top = (a[ch] * (65536u - fx) + b[ch] * fx + 0x8000u) >> 16;
                    const uint32_t bottom = (c[ch] * (65536u - fx) + d[ch] * fx + 0x8000u) >> 16;
                    o[ch] = uint8_t((top * (65536u - fy) + bottom * fy + 0x8000u) >> 16);
                }
            }
        }
        out.Convert(line, Row(dst, flip ? dst.height - 1 - y : y), dst.width);
    }
}

// Equal sizes take the unscaled path whatever the mode, which skips resampling. With different
// sizes, a mode outside the three known ones does nothing.
void Blit(const Surface& src, const Surface& dst, int mode, bool flip)
{
    if (mode == prcore::kBlitCopy || (src.width == dst.width && src.height == dst.height))
        OffsetBlit(src, dst, 0, 0, flip);
    else if (mode == prcore::kBlitPoint || mode == prcore::kBlitBilinear)
        ScaledBlit(src, dst, mode, flip);
}
} // namespace blitter_detail

namespace prcore
{
void BlitImage(const Surface& source, const Surface& dest, int mode)
{
    blitter_detail::Blit(source, dest, mode, false);
}

void BlitImage(const Surface& source, const Surface& dest, int x, int y)
{
    blitter_detail::OffsetBlit(source, dest, x, y, false);
}

void BlitImageFlipY(const Surface& source, const Surface& dest, int mode)
{
    blitter_detail::Blit(source, dest, mode, true);
}

void BlitImageFlipY(const Surface& source, const Surface& dest, int x, int y)
{
    blitter_detail::OffsetBlit(source, dest, x, y, true);
}

// Swaps rows from the outside in until they meet, so the middle row of an odd height stays put.
// The pixels are moved as bytes, so any layout works.
void FlipImageY(const Surface& image)
{
    if (!blitter_detail::Usable(image))
        return;
    const size_t rowBytes = size_t(image.width) * image.format->bytes;
    uint8_t row[256];
    for (int top = 0, bottom = image.height - 1; top < bottom; ++top, --bottom)
    {
        uint8_t* a = blitter_detail::Row(image, top);
        uint8_t* b = blitter_detail::Row(image, bottom);
        // Goes through the small stack buffer in pieces, which avoids an allocation: a 600-byte
        // row moves as 256, 256 and 88 bytes.
        for (size_t done = 0; done < rowBytes; done += sizeof(row))
        {
            const size_t n = std::min(sizeof(row), rowBytes - done);
            std::memcpy(row, a + done, n);
            std::memcpy(a + done, b + done, n);
            std::memcpy(b + done, row, n);
        }
    }
}

bool ClearImage(const Surface& image, uint32_t rgba, int mode)
{
    // An unusable surface returns false without logging, unlike the unsupported layouts below.
    if (!blitter_detail::Usable(image))
        return false;
    const PixelFormat& f = *image.format;
    if (f.kind != kPixelInteger)
    {
        ErrorString("Clearing float images not supported in player");
        return false;
    }
    uint32_t mask = 0, value = 0;
    for (int c = 0; c < 4; ++c)
    {
        const ChannelInfo& ch = blitter_detail::Channel(f, c);
        const bool selected = c == 3 ? (mode & kClearAlpha) != 0 : (mode & kClearColor) != 0;
        if (ch.bits == 0 || !selected)
            continue;
        // Collects the bits to replace and their new value once for all pixels. For a 5-bit red at
        // shift 11, red 0xFF narrows to 31 and adds 0xF800 to both.
        mask |= ch.mask;
        value |= (blitter_detail::Rescale((rgba >> (8 * c)) & 0xFFu, 8, ch.bits) << ch.shift) & ch.mask;
    }
    for (int y = 0; y < image.height; ++y)
    {
        uint8_t* p = blitter_detail::Row(image, y);
        // Each pixel is read, masked and written back, so unselected channels and unclaimed bits
        // survive. If no channel is selected the mask is 0, the pixels keep their values and the
        // result is still true.
        for (int x = 0; x < image.width; ++x, p += f.bytes)
            blitter_detail::StoreWord(p, f.bytes, (blitter_detail::LoadWord(p, f.bytes) & ~mask) | value);
    }
    return true;
}
} // namespace prcore
