// CopyChannels: channel values from one vertex layout into another, converting
// components between formats where the two layouts differ.
#include "Runtime/GfxDevice/VertexData.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Half.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vertex_conversion_detail
{
// The half nearest to a double, ties to even (for the 8-bit tables only).
uint16_t DoubleToHalfNearestEven(double value)
{
    // A negative zero is not below 0, so it loses its sign and returns 0.
    const uint16_t sign = value < 0 ? 0x8000 : 0;
    double a = std::fabs(value);
    if (a == 0)
        return sign;
    int exponent;
    std::frexp(a, &exponent); // a = m * 2^exponent, m in [0.5, 1)
    int e = exponent - 1;     // a = 1.f * 2^e
    if (e < -14)
        e = -14;                                 // subnormal range shares the smallest exponent
    // For 1.0, frexp gives 0.5 and exponent 1, so e is 0, scaled is 1024 and biased is 15; the
    // result is 15 << 10, or 0x3C00.
    const double scaled = std::ldexp(a, 10 - e); // mantissa with 10 fraction bits
    double q = std::nearbyint(scaled);           // the default rounding mode is to nearest, ties to even
    uint32_t mantissa = uint32_t(q);
    int biased = e + 15;
    // Rounding can carry into the next power of two: a scaled value of 2047.7 becomes 2048, which
    // is halved to 1024 with the exponent raised by one. There is no branch for infinity, because
    // the table inputs stay within about 1.008 of zero.
    if (mantissa >= 2048)
    {
        mantissa >>= 1;
        ++biased;
    }
    if (mantissa < 1024)
        return uint16_t(sign | mantissa); // subnormal
    return uint16_t(sign | (uint32_t(biased) << 10) | (mantissa - 1024));
}

// Holds the half for each of the 256 byte values, so converting a channel needs one lookup per
// component. Both tables are indexed by the raw byte; for snorm, index 255 means -1 and holds the
// half of -1/127.
struct EightBitToHalfTables
{
    uint16_t unorm[256];
    uint16_t snorm[256];
    EightBitToHalfTables()
    {
        for (int i = 0; i < 256; ++i)
        {
            unorm[i] = DoubleToHalfNearestEven(i / 255.0);
            snorm[i] = DoubleToHalfNearestEven(int8_t(uint8_t(i)) / 127.0);
        }
    }
};

// The tables are built on the first call and then shared; C++ makes the initialisation of a local
// static happen once even when threads race for it.
const EightBitToHalfTables& Tables()
{
    static const EightBitToHalfTables s_Tables;
    return s_Tables;
}

inline float HalfToFloat(uint16_t h)
{
    // Moves the sign from bit 15 to bit 31, where a float keeps it.
    const uint32_t sign = uint32_t(h & 0x8000) << 16;
    const uint32_t exponent = (h >> 10) & 0x1F;
    uint32_t mantissa = h & 0x3FF;
    uint32_t bits;
    // Exponent 31 marks infinity or NaN and maps to the float's all-ones exponent with the
    // mantissa bits kept. Normal values add 112, the difference between the two exponent biases,
    // 127 - 15.
    if (exponent == 0x1F)
        bits = sign | 0x7F800000u | (mantissa << 13);
    else if (exponent != 0)
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    else if (mantissa == 0)
        bits = sign;
    else
    {
        // A subnormal half is a normal float, so the mantissa is shifted until its leading bit
        // reaches 0x400, lowering the exponent each time. For 0x0200 one shift is enough: e
        // becomes 112, which gives 2^-15. The mantissa is not zero here, so the loop ends.
        int e = 113;
        while ((mantissa & 0x400) == 0)
        {
            mantissa <<= 1;
            --e;
        }
        bits = sign | (uint32_t(e) << 23) | ((mantissa & 0x3FF) << 13);
    }
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

// Clamps written as the processor's min and max: a NaN becomes the lower bound.
inline float Clamp(float x, float lo, float hi)
{
    // The direction of the comparison matters: x > lo is false for a NaN, so lo is taken. Written
    // as x < lo ? lo : x, the NaN would pass through to the integer casts of the callers, where it
    // has no defined result.
    x = x > lo ? x : lo;
    return x < hi ? x : hi;
}

// Adding 0.5 before the truncating cast rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128,
// and 1.0 gives 255.5, stored as 255.
inline uint8_t FloatToUNorm8(float x)
{
    return uint8_t(int(Clamp(x, 0.0f, 1.0f) * 255.0f + 0.5f));
}

// The cast truncates towards zero, so a negative v is first moved down by almost one. For -1.0, v
// is -126.5 and then about -127.5, stored as -127; 1.0 gives 127.5, stored as 127. The value -128
// is not produced.
inline int8_t FloatToSNorm8(float x)
{
    const float v = Clamp(x, -1.0f, 1.0f) * 127.0f + 0.5f;
    return int8_t(v >= 0.0f ? int(v) : int(v + (-0.99999994f)));
}

// Relies on the integer formats standing next to each other in the enum. A format of another kind
// placed between the two bounds would be converted as an integer.
bool IsInteger(int f)
{
    return f >= kVertexFormatUInt8 && f <= kVertexFormatSInt32;
}

bool IsSigned(int f)
{
    return f == kVertexFormatSInt8 || f == kVertexFormatSInt16 || f == kVertexFormatSInt32;
}

// Widens to 64 bits, so signed values are sign-extended and unsigned 32-bit values still fit. The
// wider formats are read with memcpy because a component need not be aligned in the vertex.
int64_t ReadInteger(const uint8_t* p, int format)
{
    switch (format)
    {
    case kVertexFormatUInt8:
        return *p;
    case kVertexFormatSInt8:
        return int8_t(*p);
    case kVertexFormatUInt16:
    {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    case kVertexFormatSInt16:
    {
        int16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    case kVertexFormatUInt32:
    {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    // Whatever has no case above is read as a signed 32-bit value, so the caller must have checked
    // the format with IsInteger.
    default:
    {
        int32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    }
}

// Per-vertex loop over the converted components; the component function is
// inlined into each instance.
template <class Convert>
void ConvertLoop(uint32_t count, const uint8_t* src, int srcStride, int srcSize, uint8_t* dst, int dstStride,
                 int dstSize, int n, Convert convert)
{
    // The strides step from vertex to vertex, while the component sizes step inside one channel,
    // whose components are packed without gaps.
    for (uint32_t v = 0; v < count; ++v, src += srcStride, dst += dstStride)
        for (int k = 0; k < n; ++k)
            convert(src + k * srcSize, dst + k * dstSize);
}

// Positions and normals into half floats are the common conversion: a loop per
// component count, each component loaded and stored on its own (whole-vertex
// copies through small arrays stall on store forwarding).
// Out of line: compiled on its own, the loop keeps its values in registers.
template <int kComponents>
[[gnu::noinline]] void FloatToHalfLoop(uint32_t count, const uint8_t* __restrict src, int srcStride,
                                       uint8_t* __restrict dst, int dstStride)
{
    // The __restrict pointers promise that source and destination do not overlap; converting in
    // place through this loop would break that promise.
    for (uint32_t v = 0; v < count; ++v, src += srcStride, dst += dstStride)
        for (int k = 0; k < kComponents; ++k)
        {
            float x;
            std::memcpy(&x, src + 4 * k, 4);
            const uint16_t h = FloatToHalfConverter::Convert(x);
            std::memcpy(dst + 2 * k, &h, 2);
        }
}

// A supported pair's component function, by destination size; nullptr-like
// false when the pair is not converted.
bool ConvertChannel(uint32_t count, int srcFormat, const uint8_t* src, int srcStride, int dstFormat, uint8_t* dst,
                    int dstStride, int n)
{
    // Sizes of a single component, not of the whole channel. CopyChannels has already checked that
    // both formats are in range, outside which the size would be 0.
    const int ss = GetVertexFormatSize(VertexFormat(srcFormat));
    const int ds = GetVertexFormatSize(VertexFormat(dstFormat));
    const bool dstUNorm8 = dstFormat == kVertexFormatColor || dstFormat == kVertexFormatUNorm8;
    const bool srcUNorm8 = srcFormat == kVertexFormatColor || srcFormat == kVertexFormatUNorm8;
    if (srcFormat == kVertexFormatFloat)
    {
        if (dstFormat == kVertexFormatFloat16)
        {
            // Turns the run-time count into a template argument so that each loop has a fixed
            // length. A count other than 1 to 3 takes the four-component loop, so n has to be from
            // 1 to 4.
            switch (n)
            {
            case 1:
                FloatToHalfLoop<1>(count, src, srcStride, dst, dstStride);
                break;
            case 2:
                FloatToHalfLoop<2>(count, src, srcStride, dst, dstStride);
                break;
            case 3:
                FloatToHalfLoop<3>(count, src, srcStride, dst, dstStride);
                break;
            default:
                FloatToHalfLoop<4>(count, src, srcStride, dst, dstStride);
                break;
            }
            return true;
        }
        if (dstUNorm8)
        {
            ConvertLoop(count, src, srcStride, ss, dst, dstStride, ds, n,
                        [](const uint8_t* s, uint8_t* d)
                        {
                            float x;
                            std::memcpy(&x, s, 4);
                            *d = FloatToUNorm8(x);
                        });
            return true;
        }
        if (dstFormat == kVertexFormatSNorm8)
        {
            ConvertLoop(count, src, srcStride, ss, dst, dstStride, ds, n,
                        [](const uint8_t* s, uint8_t* d)
                        {
                            float x;
                            std::memcpy(&x, s, 4);
                            *d = uint8_t(FloatToSNorm8(x));
                        });
            return true;
        }
        // Floats are not converted to the 16-bit normalised or the integer formats; CopyChannels
        // reports the pair and goes on with the next channel.
        return false;
    }
    if (srcFormat == kVertexFormatFloat16)
    {
        // Halves are widened to float first, so they share the rounding and the NaN handling of
        // the float conversions.
        auto widen = [](const uint8_t* s)
        {
            uint16_t h;
            std::memcpy(&h, s, 2);
            return HalfToFloat(h);
        };
        if (dstFormat == kVertexFormatFloat)
            ConvertLoop(count, src, srcStride, ss, dst, dstStride, ds, n,
                        [&](const uint8_t* s, uint8_t* d)
                        {
                            const float x = widen(s);
                            std::memcpy(d, &x, 4);
                        });
        else if (dstUNorm8)
            ConvertLoop(count, src, srcStride, ss, dst, dstStride, ds, n,
                        [&](const uint8_t* s, uint8_t* d) { *d = FloatToUNorm8(widen(s)); });
        else if (dstFormat == kVertexFormatSNorm8)
            ConvertLoop(count, src, srcStride, ss, dst, dstStride, ds, n,
                        [&](const uint8_t* s, uint8_t* d) { *d = uint8_t(FloatToSNorm8(widen(s))); });
        else
            return false;
        return true;
    }
    if (srcUNorm8 || srcFormat == kVertexFormatSNorm8)
    {
        const bool snorm = srcFormat == kVertexFormatSNorm8;
        if (dstFormat == kVertexFormatFloat)
        {
            if (snorm)
                ConvertLoop(count, src, srcStride, ss, dst, dstStride, ds, n,
                            [](const uint8_t* s, uint8_t* d)
                            {
                                // The factor is 1/127 as a float, so 127 becomes about 1. A byte
                                // of -128 becomes about -1.008, in line with the half table.
                                const float x = float(int8_t(*s)) * 0.007874016f;
                                std::memcpy(d, &x, 4);
                            });
            else
                ConvertLoop(count, src, srcStride, ss, dst, dstStride, ds, n,
                            [](const uint8_t* s, uint8_t* d)
                            {
                                const float x = float(*s) / 255.0f;
                                std::memcpy(d, &x, 4);
                            });
            return true;
        }
        if (dstFormat == kVertexFormatFloat16)
        {
            // The table is chosen once, outside the loop. The raw byte serves as the index for
            // both kinds, since the snorm table was filled by reinterpreting the index as signed.
            const uint16_t* table = snorm ? Tables().snorm : Tables().unorm;
            ConvertLoop(count, src, srcStride, ss, dst, dstStride, ds, n,
                        [table](const uint8_t* s, uint8_t* d) { std::memcpy(d, &table[*s], 2); });
            return true;
        }
        return false;
    }
    if (IsInteger(srcFormat) && IsInteger(dstFormat))
    {
        ConvertLoop(count, src, srcStride, ss, dst, dstStride, ds, n,
                    [srcFormat, ds](const uint8_t* s, uint8_t* d)
                    {
                        // Sign extension makes widening right and keeping the low bytes makes
                        // narrowing wrap: an SInt8 of -1 fills an SInt32 with 0xFF bytes, and a
                        // UInt16 of 300 becomes 44 in a UInt8. Nothing is saturated.
                        const uint64_t v = uint64_t(ReadInteger(s, srcFormat));
                        for (int b = 0; b < ds; ++b) // little-endian low bytes
                            d[b] = uint8_t(v >> (8 * b));
                    });
        return true;
    }
    return false;
}

// The value of a missing fourth component, in the destination format.
void WriteDefaultW(int channel, int dstFormat, uint8_t* d)
{
    // A position without a fourth component gets 1, so that a 4x4 matrix still applies its
    // translation; other channels get 0.
    const float w = channel == kShaderChannelVertex ? 1.0f : 0.0f;
    switch (dstFormat)
    {
    case kVertexFormatFloat:
        std::memcpy(d, &w, 4);
        break;
    case kVertexFormatFloat16:
    {
        const uint16_t h = FloatToHalfConverter::Convert(w);
        std::memcpy(d, &h, 2);
        break;
    }
    case kVertexFormatColor:
    case kVertexFormatUNorm8:
        *d = FloatToUNorm8(w);
        break;
    case kVertexFormatSNorm8:
        *d = uint8_t(FloatToSNorm8(w));
        break;
    case kVertexFormatUNorm16:
    {
        // No rounding is needed, as w is exactly 0 or 1 and gives 0 or 65535.
        const uint16_t u = uint16_t(w * 65535.0f);
        std::memcpy(d, &u, 2);
        break;
    }
    case kVertexFormatSNorm16:
    {
        const int16_t s = int16_t(w * 32767.0f);
        std::memcpy(d, &s, 2);
        break;
    }
    default:
        std::memset(d, 0, size_t(GetVertexFormatSize(VertexFormat(dstFormat))));
        break;
    }
}

void CopySameFormat(uint32_t count, const uint8_t* src, int srcStride, int copy, uint8_t* dst, int dstStride, int clear)
{
    // With a constant length the compiler can turn memcpy into plain loads and stores instead of a
    // call per vertex. The sizes match, for example, a four-byte colour and three floats.
    if (copy == 4 && clear == 0)
    {
        for (uint32_t v = 0; v < count; ++v, src += srcStride, dst += dstStride)
            std::memcpy(dst, src, 4);
        return;
    }
    if (copy == 12 && clear == 0)
    {
        for (uint32_t v = 0; v < count; ++v, src += srcStride, dst += dstStride)
            std::memcpy(dst, src, 12);
        return;
    }
    for (uint32_t v = 0; v < count; ++v, src += srcStride, dst += dstStride)
    {
        std::memcpy(dst, src, size_t(copy));
        std::memset(dst + copy, 0, size_t(clear));
    }
}
} // namespace vertex_conversion_detail

// Handles one channel at a time, so a channel that cannot be converted is reported and skipped
// while the others are still copied. Both layouts must be complete beforehand and both blocks must
// hold vertexCount vertices, since neither is checked here.
void CopyChannels(uint32_t vertexCount, ShaderChannelMask channels, const StreamInfo* srcStreams,
                  const ChannelInfo* srcChannels, const uint8_t* srcData, const StreamInfo* dstStreams,
                  const ChannelInfo* dstChannels, uint8_t* dstData)
{
    using namespace vertex_conversion_detail;
    if (srcData == nullptr || dstData == nullptr)
        return;
    // Stops once the channel's bit exceeds the mask, as no higher bit can then be set.
    for (int c = 0; c < kShaderChannelCount && (1u << c) <= channels; ++c)
    {
        if (!(channels & (1u << c)))
            continue;
        const ChannelInfo& si = srcChannels[c];
        const ChannelInfo& di = dstChannels[c];
        const int srcStride = srcStreams[si.stream & 3].stride;
        const int dstStride = dstStreams[di.stream & 3].stride;
        // An empty source stream has nothing to read, so the destination channel keeps its present
        // content.
        if (srcStride == 0)
            continue;
        const uint8_t* src = srcData + srcStreams[si.stream & 3].offset + si.offset;
        uint8_t* dst = dstData + dstStreams[di.stream & 3].offset + di.offset;
        if (si.format >= kVertexFormatCount || di.format >= kVertexFormatCount)
        {
            ErrorString(Format("Unsupported conversion of vertex data (format %d to %d, dimensions %d to %d)",
                               si.format, di.format, si.dimension, di.dimension)
                            .c_str());
            continue;
        }
        // Equal formats need no conversion, just bytes. From two floats to three, copy is 8 and
        // clear is 4; from three to two, copy is 8 and clear is 0.
        if (si.format == di.format)
        {
            const int srcBytes = si.GetDataSize();
            const int dstBytes = di.GetDataSize();
            const int copy = std::min(srcBytes, dstBytes);
            CopySameFormat(vertexCount, src, srcStride, copy, dst, dstStride, dstBytes - copy);
            continue;
        }
        const int n = std::min(si.dimension, di.dimension);
        if (!ConvertChannel(vertexCount, si.format, src, srcStride, di.format, dst, dstStride, n))
        {
            ErrorString(Format("Unsupported conversion of vertex data (format %d to %d, dimensions %d to %d)",
                               si.format, di.format, si.dimension, di.dimension)
                            .c_str());
            continue;
        }
        // Fills the components that the source lacks. A three-float position going to four halves
        // has n = 3, so k = 3 is written as 1.0; a missing second or third component is cleared to
        // zero.
        if (n < di.dimension)
        {
            const int ds = GetVertexFormatSize(VertexFormat(di.format));
            const bool integer = IsInteger(di.format);
            uint8_t* d = dst;
            for (uint32_t v = 0; v < vertexCount; ++v, d += dstStride)
                for (int k = n; k < di.dimension; ++k)
                {
                    if (k == 3 && !integer)
                        WriteDefaultW(c, di.format, d + k * ds);
                    else
                        std::memset(d + k * ds, 0, size_t(ds));
                }
        }
    }
}
