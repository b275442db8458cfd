#pragma once
// The image blitter: format-converting, scaling, flipping and clearing copies
// between pixel surfaces described by layout records (which bits or which
// component of a pixel hold alpha, red, green and blue).
//
//   prcore::Surface src = {w, h, w * 4, &rgbaRecord, pixels};
//   prcore::Surface dst = {w / 2, h / 2, w * 2, &rgb565Record, out};
//   prcore::BlitImage(src, dst, prcore::kBlitBilinear);   // halve, convert
//   prcore::ClearImage(dst, 0xFF0000FFu, prcore::kClearColor | prcore::kClearAlpha);
//
// Channel widening: a narrow integer channel read into a wider one has its bits
// repeated from the top down (5-bit 10000 becomes 8-bit 10000100), so full scale
// stays full scale; narrowing keeps the top bits. An absent colour channel reads
// as 0 and an absent alpha as full scale. Integer channels are read as v / max
// into float and half surfaces; floats are clamped to [0, 1] and rounded to the
// nearest integer step when written to integer channels. Half values are made by
// the engine's float-to-half converter (ties away from zero).
//
// Pure functions: no state, no locks. Callers own the pixels; two calls may run
// at once on different threads when they do not write the same pixels.
#include <cstdint>

namespace prcore
{
enum PixelKind : uint32_t
{
    kPixelInteger = 1,
    kPixelFloat = 0x100,
    kPixelHalf = 0x10000
};

// Integer kinds: the channel's bit count, shift and mask inside the
// little-endian pixel word. Float and half kinds: bits 1 when present, shift the
// component index, mask 1 << index. An absent channel is all zero.
struct ChannelInfo
{
    uint32_t bits;
    uint32_t shift;
    uint32_t mask;
};

struct PixelFormat
{
    uint32_t kind;
    uint32_t bytes;
    uint32_t reserved[3];
    ChannelInfo alpha, red, green, blue;
};

struct Surface
{
    int width;
    int height;
    int pitch; // bytes from one row to the next
    const PixelFormat* format;
    uint8_t* data;
};

enum BlitMode
{
    kBlitCopy = 0,     // same size, format conversion only
    kBlitPoint = 1,    // scaled, nearest source pixel
    kBlitBilinear = 2, // scaled, bilinear in 16.16 fixed point
};

enum ClearMode
{
    kClearColor = 1,
    kClearAlpha = 2,
};

// Copies `source` into `dest` in one of the modes above. Mode 0 on surfaces of
// different sizes copies the part both cover.
void BlitImage(const Surface& source, const Surface& dest, int mode);
// Copies `source` into `dest` with its first pixel at (x, y), cut at the edges.
void BlitImage(const Surface& source, const Surface& dest, int x, int y);
// The same two, with the destination's rows written bottom up.
void BlitImageFlipY(const Surface& source, const Surface& dest, int mode);
void BlitImageFlipY(const Surface& source, const Surface& dest, int x, int y);
// Reverses the order of the rows in place.
void FlipImageY(const Surface& image);
// Sets the channels `mode` selects of every pixel to `rgba` (red in the low
// byte, alpha in the high byte). Integer layouts only: half and float surfaces
// are refused with a logged error and false.
bool ClearImage(const Surface& image, uint32_t rgba, int mode);
} // namespace prcore
