#include "Runtime/GI/GIImagePostProcessing.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Image/ImageReference.h"

#include <algorithm>
#include <cstring>
#include <atomic>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define GI_WIDE_DILATION 1
#define GI_AVX2 __attribute__((target("avx2")))
#endif

namespace
{
// The neighbourhood of (x, y) inside the image, rows above first: 9 inside,
// 6 along an edge, 4 at a corner.
int NeighbourOffsets(int x, int y, int width, int height, int stride, int offsets[9])
{
    int count = 0;
    for (int dy = -1; dy <= 1; ++dy)
    {
        if (y + dy < 0 || y + dy >= height)
            continue;
        for (int dx = -1; dx <= 1; ++dx)
            if (x + dx >= 0 && x + dx < width)
                offsets[count++] = dy * stride + dx;
    }
    return count;
}

template <class Pixel> struct PixelTraits;

template <> struct PixelTraits<ColorRGBA32>
{
    static bool Covered(const ColorRGBA32& p) { return p.a != 0; }
    static void Read(const ColorRGBA32& p, float c[4])
    {
        c[0] = p.r / 255.0f;
        c[1] = p.g / 255.0f;
        c[2] = p.b / 255.0f;
        c[3] = p.a / 255.0f;
    }
    static void Write(ColorRGBA32& p, const float rgb[3], float alpha)
    {
        p.r = (uint8_t)(rgb[0] * 255.0f);
        p.g = (uint8_t)(rgb[1] * 255.0f);
        p.b = (uint8_t)(rgb[2] * 255.0f);
        p.a = (uint8_t)(alpha * 255.0f);
    }
    static ColorRGBA32 Average(const ColorRGBA32& a, const ColorRGBA32& b, const ColorRGBA32& c, const ColorRGBA32& d)
    {
        return ColorRGBA32((uint8_t)((a.r + b.r + c.r + d.r) >> 2), (uint8_t)((a.g + b.g + c.g + d.g) >> 2),
                           (uint8_t)((a.b + b.b + c.b + d.b) >> 2), (uint8_t)((a.a + b.a + c.a + d.a) >> 2));
    }
};

template <> struct PixelTraits<HalfPixel>
{
    static bool Covered(const HalfPixel& p) { return Geo::ConvertHalfToFloat(p.a) != 0.0f; }
    static void Read(const HalfPixel& p, float c[4])
    {
        c[0] = Geo::ConvertHalfToFloat(p.r);
        c[1] = Geo::ConvertHalfToFloat(p.g);
        c[2] = Geo::ConvertHalfToFloat(p.b);
        c[3] = Geo::ConvertHalfToFloat(p.a);
    }
    static void Write(HalfPixel& p, const float rgb[3], float alpha)
    {
        p.r = Geo::ConvertFloatToHalf(rgb[0]);
        p.g = Geo::ConvertFloatToHalf(rgb[1]);
        p.b = Geo::ConvertFloatToHalf(rgb[2]);
        p.a = Geo::ConvertFloatToHalf(alpha);
    }
    static HalfPixel Average(const HalfPixel& a, const HalfPixel& b, const HalfPixel& c, const HalfPixel& d)
    {
        float fa[4], fb[4], fc[4], fd[4], rgb[3];
        Read(a, fa);
        Read(b, fb);
        Read(c, fc);
        Read(d, fd);
        for (int i = 0; i < 3; ++i)
            rgb[i] = (fa[i] + fb[i] + fc[i] + fd[i]) * 0.25f;
        HalfPixel out;
        Write(out, rgb, (fa[3] + fb[3] + fc[3] + fd[3]) * 0.25f);
        return out;
    }
};

// 8-bit channels are read as fractions of 255; half floats as they are.
template <class Pixel>
void ExtrapolateImpl(const Pixel* centre, Pixel* destination, const int* offsets, int count, const int32_t* chartIds)
{
    float sumAlpha = 0.0f, sum[3] = {0.0f, 0.0f, 0.0f};
    int covered = 0;
    for (int i = 0; i < count; ++i)
    {
        if (chartIds && chartIds[offsets[i]] != chartIds[0])
            continue;
        const Pixel& p = centre[offsets[i]];
        float c[4];
        PixelTraits<Pixel>::Read(p, c);
        sumAlpha += c[3];
        if (!PixelTraits<Pixel>::Covered(p))
            continue;
        for (int k = 0; k < 3; ++k)
            sum[k] += c[k] * c[3];
        ++covered;
    }
    if ((float)covered <= 0.5f)
        return;
    const float rgb[3] = {sum[0] / sumAlpha, sum[1] / sumAlpha, sum[2] / sumAlpha};
    PixelTraits<Pixel>::Write(*destination, rgb, sumAlpha / (float)covered);
}

// n / d truncated for results below 256: a float reciprocal, then corrected by
// one step either way so the quotient is the exact integer one (divisions are
// the dilation's main cost).
uint8_t DivideTruncated(uint32_t n, uint32_t d)
{
    uint32_t q = (uint32_t)((float)n * (1.0f / (float)d));
    if ((q + 1) * d <= n)
        ++q;
    else if (q * d > n)
        --q;
    return (uint8_t)q;
}

// 8-bit texels in integers: Σ(c·a) / Σa is the exact quotient the fraction
// form describes, truncated; alpha is Σa / count.
template <>
void ExtrapolateImpl<ColorRGBA32>(const ColorRGBA32* centre, ColorRGBA32* destination, const int* offsets, int count,
                                  const int32_t* chartIds)
{
    // Without branches per neighbour: charts and coverage of gutter texels
    // change from one texel to the next, so branches would mispredict.
    uint32_t sumAlpha = 0, sum[3] = {0, 0, 0}, covered = 0;
    for (int i = 0; i < count; ++i)
    {
        const ColorRGBA32& p = centre[offsets[i]];
        const uint32_t same = chartIds ? (uint32_t)(chartIds[offsets[i]] == chartIds[0]) : 1u;
        const uint32_t a = p.a * same;
        sumAlpha += a;
        sum[0] += p.r * a;
        sum[1] += p.g * a;
        sum[2] += p.b * a;
        covered += (uint32_t)(a != 0);
    }
    if (covered == 0)
        return;
    *destination = ColorRGBA32(DivideTruncated(sum[0], sumAlpha), DivideTruncated(sum[1], sumAlpha),
                               DivideTruncated(sum[2], sumAlpha), DivideTruncated(sumAlpha, covered));
}

#if defined(__SSE2__)
// The same quotient for an interior texel's 3 × 3 neighbourhood, two
// neighbours per step in 16-bit lanes: r·a, g·a, b·a (at most 255 · 255) and
// a fit them exactly, and the sums are taken in 32-bit lanes.
void ExtrapolateInterior8(const ColorRGBA32* centre, ColorRGBA32* destination, int stride, const int32_t* chartIds)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi16(1);
    const __m128i rgbLanes = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    const __m128i alphaOne = _mm_set_epi16(1, 0, 0, 0, 1, 0, 0, 0);
    const __m128i chart = _mm_set1_epi32(chartIds ? chartIds[0] : 0);
    __m128i sums = zero, covered = zero;
    auto add = [&](__m128i pixels, __m128i ids)
    {
        const __m128i wide = _mm_unpacklo_epi8(pixels, zero);
        __m128i alpha =
            _mm_shufflehi_epi16(_mm_shufflelo_epi16(wide, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        if (chartIds)
        {
            const __m128i same = _mm_cmpeq_epi32(ids, chart);
            alpha = _mm_and_si128(alpha, _mm_unpacklo_epi32(same, same));
        }
        const __m128i value = _mm_or_si128(_mm_and_si128(wide, rgbLanes), alphaOne);
        const __m128i product = _mm_mullo_epi16(value, alpha);
        sums = _mm_add_epi32(sums, _mm_add_epi32(_mm_unpacklo_epi16(product, zero), _mm_unpackhi_epi16(product, zero)));
        covered = _mm_add_epi16(covered, _mm_andnot_si128(_mm_cmpeq_epi16(alpha, zero), one));
    };
    for (int row = -1; row <= 1; ++row)
    {
        const ColorRGBA32* p = centre + row * stride - 1;
        const int32_t* ids = chartIds ? chartIds + row * stride - 1 : nullptr;
        // x - 1 and x, then x + 1 alone (its empty partner lane adds nothing).
        __m128i pair, single, pairIds = zero, singleIds = zero;
        pair = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        uint32_t last;
        std::memcpy(&last, p + 2, sizeof(last));
        single = _mm_cvtsi32_si128((int)last);
        if (ids)
        {
            pairIds = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(ids));
            singleIds = _mm_cvtsi32_si128(ids[2]);
        }
        add(pair, pairIds);
        add(single, singleIds);
    }
    const int coveredCount = _mm_extract_epi16(covered, 0) + _mm_extract_epi16(covered, 4);
    if (coveredCount == 0)
        return;
    // Σ(c·a) / Σa and Σa / count in all four lanes at once. Every operand is
    // below 2^24, so the float quotient is off by at most one and the checks
    // that correct it are exact.
    const __m128i sumAlpha = _mm_shuffle_epi32(sums, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128i divisor =
        _mm_or_si128(_mm_and_si128(sumAlpha, _mm_set_epi32(0, -1, -1, -1)), _mm_set_epi32(coveredCount, 0, 0, 0));
    const __m128 n = _mm_cvtepi32_ps(sums), d = _mm_cvtepi32_ps(divisor);
    __m128 q = _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_div_ps(n, d)));
    const __m128 unit = _mm_set1_ps(1.0f);
    q = _mm_add_ps(q, _mm_and_ps(_mm_cmple_ps(_mm_mul_ps(_mm_add_ps(q, unit), d), n), unit));
    q = _mm_sub_ps(q, _mm_and_ps(_mm_cmpgt_ps(_mm_mul_ps(q, d), n), unit));
    const __m128i bytes = _mm_cvttps_epi32(q);
    const int packed = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(bytes, zero), zero));
    std::memcpy(static_cast<void*>(destination), &packed, sizeof(packed));
}

// Four neighbouring interior texels at once, one per 32-bit lane, with the
// same exact quotients. Lanes whose texel is covered take it unchanged, and
// lanes without a covered neighbour keep what the destination holds; a block
// with one texel to fill hands it to the single-texel form.
void ExtrapolateInteriorBlock8(const ColorRGBA32* centre, ColorRGBA32* destination, int stride, const int32_t* chartIds)
{
    const __m128i zero = _mm_setzero_si128();
    const auto load = [](const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); };
    // Per lane, whether any texel of its 3 × 3 neighbourhood is covered (chart ids aside).
    __m128i any = zero;
    for (int row = -1; row <= 1; ++row)
    {
        const ColorRGBA32* p = centre + row * stride;
        any = _mm_or_si128(any, _mm_or_si128(load(p - 1), _mm_or_si128(load(p), load(p + 1))));
    }
    const __m128i self = load(centre);
    const __m128i selfEmpty = _mm_cmpeq_epi32(_mm_srli_epi32(self, 24), zero);
    const int fill =
        _mm_movemask_ps(_mm_castsi128_ps(_mm_andnot_si128(_mm_cmpeq_epi32(_mm_srli_epi32(any, 24), zero), selfEmpty)));
    if (fill == 0 || (fill & (fill - 1)) == 0)
    {
        if (_mm_movemask_ps(_mm_castsi128_ps(selfEmpty)) != 0xf)
        {
            const __m128i kept = _mm_and_si128(selfEmpty, load(destination));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(destination),
                             _mm_or_si128(_mm_andnot_si128(selfEmpty, self), kept));
        }
        if (fill != 0)
        {
            const int lane = __builtin_ctz((unsigned)fill);
            ExtrapolateInterior8(centre + lane, destination + lane, stride, chartIds ? chartIds + lane : nullptr);
        }
        return;
    }

    const __m128i low = _mm_set1_epi32(0xff);
    const __m128i centreIds = chartIds ? load(chartIds) : zero;
    const int offsets[8] = {-stride - 1, -stride, -stride + 1, -1, 1, stride - 1, stride, stride + 1};
    __m128i sumA = zero, sumR = zero, sumG = zero, sumB = zero, empty = zero;
    for (int k = 0; k < 8; ++k)
    {
        const __m128i p = load(centre + offsets[k]);
        __m128i a = _mm_srli_epi32(p, 24);
        if (chartIds)
            a = _mm_and_si128(a, _mm_cmpeq_epi32(load(chartIds + offsets[k]), centreIds));
        // c · a (at most 255 · 255) in the low 16 bits of each lane; the high halves multiply to 0.
        sumA = _mm_add_epi32(sumA, a);
        sumR = _mm_add_epi32(sumR, _mm_mullo_epi16(_mm_and_si128(p, low), a));
        sumG = _mm_add_epi32(sumG, _mm_mullo_epi16(_mm_and_si128(_mm_srli_epi32(p, 8), low), a));
        sumB = _mm_add_epi32(sumB, _mm_mullo_epi16(_mm_and_si128(_mm_srli_epi32(p, 16), low), a));
        empty = _mm_sub_epi32(empty, _mm_cmpeq_epi32(a, zero));
    }
    const __m128i covered = _mm_sub_epi32(_mm_set1_epi32(8), empty);
    const __m128i one = _mm_set1_epi32(1);
    // n / d truncated, every operand below 2^24: n times the float reciprocal of d is off by at
    // most one, and the checks that correct it are exact. One reciprocal serves the three colours.
    const __m128 unit = _mm_set1_ps(1.0f);
    const auto reciprocal = [&](__m128i d, __m128& df)
    {
        d = _mm_or_si128(d, _mm_and_si128(_mm_cmpeq_epi32(d, zero), one)); // lanes left unused
        df = _mm_cvtepi32_ps(d);
        return _mm_div_ps(unit, df);
    };
    const auto quotient = [&](__m128i n, __m128 df, __m128 inverse)
    {
        const __m128 nf = _mm_cvtepi32_ps(n);
        __m128 q = _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_mul_ps(nf, inverse)));
        q = _mm_add_ps(q, _mm_and_ps(_mm_cmple_ps(_mm_mul_ps(_mm_add_ps(q, unit), df), nf), unit));
        q = _mm_sub_ps(q, _mm_and_ps(_mm_cmpgt_ps(_mm_mul_ps(q, df), nf), unit));
        return _mm_cvttps_epi32(q);
    };
    __m128 alphaF, coveredF;
    const __m128 perAlpha = reciprocal(sumA, alphaF), perCovered = reciprocal(covered, coveredF);
    const __m128i computed = _mm_or_si128(
        _mm_or_si128(quotient(sumR, alphaF, perAlpha), _mm_slli_epi32(quotient(sumG, alphaF, perAlpha), 8)),
        _mm_or_si128(_mm_slli_epi32(quotient(sumB, alphaF, perAlpha), 16),
                     _mm_slli_epi32(quotient(sumA, coveredF, perCovered), 24)));
    const __m128i lonely = _mm_cmpeq_epi32(covered, zero);
    const __m128i kept = _mm_and_si128(lonely, load(destination));
    const __m128i filled = _mm_or_si128(_mm_andnot_si128(lonely, computed), kept);
    const __m128i result = _mm_or_si128(_mm_andnot_si128(selfEmpty, self), _mm_and_si128(selfEmpty, filled));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination), result);
}
#endif

#if defined(GI_WIDE_DILATION)
GI_AVX2 inline __m256i Load8(const void* p)
{
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

// n / d truncated per lane for n ≤ 255·d and 0 < d ≤ 8·255, from the float
// reciprocal of d: n times it is within 2^-14 of n / d, the bias of 2^-12 lifts
// whole quotients clear of their integer, and a quotient that is not whole lies
// at least 1/2040 below the next one, so truncation is exact (as a run over
// every such n and d confirms).
GI_AVX2 inline __m256i Quotient8(__m256i n, __m256 reciprocal)
{
    const __m256 bias = _mm256_set1_ps(1.0f / 4096.0f);
    return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(n), reciprocal), bias));
}

// Channel c of each texel of `first` in the low 16 bits of its lane, of
// `second` in the high 16.
GI_AVX2 inline __m256i ChannelPair8(__m256i first, __m256i second, int c)
{
    const __m256i low = _mm256_setr_epi8(c, -1, -1, -1, 4 + c, -1, -1, -1, 8 + c, -1, -1, -1, 12 + c, -1, -1, -1, c, -1,
                                         -1, -1, 4 + c, -1, -1, -1, 8 + c, -1, -1, -1, 12 + c, -1, -1, -1);
    const __m256i high = _mm256_setr_epi8(-1, -1, c, -1, -1, -1, 4 + c, -1, -1, -1, 8 + c, -1, -1, -1, 12 + c, -1, -1,
                                          -1, c, -1, -1, -1, 4 + c, -1, -1, -1, 8 + c, -1, -1, -1, 12 + c, -1);
    return _mm256_or_si256(_mm256_shuffle_epi8(first, low), _mm256_shuffle_epi8(second, high));
}

// Eight interior texels at once, one per 32-bit lane, with the block form's
// exact quotients and the same rules for covered lanes and lanes without a
// covered neighbour. Fully covered blocks, most of an image, cost one compare.
GI_AVX2 void ExtrapolateInteriorBlockWide8(const ColorRGBA32* centre, ColorRGBA32* destination, int stride,
                                           const int32_t* chartIds)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i self = Load8(centre);
    const __m256i selfEmpty = _mm256_cmpeq_epi32(_mm256_srli_epi32(self, 24), zero);
    __m256i* out = reinterpret_cast<__m256i*>(destination);
    if (_mm256_testz_si256(selfEmpty, selfEmpty))
    {
        _mm256_storeu_si256(out, self);
        return;
    }
    __m256i any = zero;
    for (int row = -1; row <= 1; ++row)
    {
        const ColorRGBA32* p = centre + row * stride;
        any = _mm256_or_si256(any, _mm256_or_si256(Load8(p - 1), _mm256_or_si256(Load8(p), Load8(p + 1))));
    }
    const __m256i fill = _mm256_andnot_si256(_mm256_cmpeq_epi32(_mm256_srli_epi32(any, 24), zero), selfEmpty);
    if (_mm256_testz_si256(fill, fill))
    {
        _mm256_storeu_si256(out, _mm256_blendv_epi8(self, Load8(destination), selfEmpty));
        return;
    }

    // Neighbours in pairs: each lane holds the first's channel in its low 16 bits
    // and the second's in its high 16, so one multiply-add sums c·a of both.
    const __m256i centreIds = chartIds ? Load8(chartIds) : zero;
    const __m256i ones = _mm256_set1_epi16(1);
    const int offsets[8] = {-stride - 1, -stride, -stride + 1, -1, 1, stride - 1, stride, stride + 1};
    __m256i sumA = zero, sumR = zero, sumG = zero, sumB = zero, empty = zero;
    for (int k = 0; k < 8; k += 2)
    {
        __m256i first = Load8(centre + offsets[k]), second = Load8(centre + offsets[k + 1]);
        if (chartIds)
        {
            first = _mm256_and_si256(first, _mm256_cmpeq_epi32(Load8(chartIds + offsets[k]), centreIds));
            second = _mm256_and_si256(second, _mm256_cmpeq_epi32(Load8(chartIds + offsets[k + 1]), centreIds));
        }
        const __m256i alpha = ChannelPair8(first, second, 3);
        sumR = _mm256_add_epi32(sumR, _mm256_madd_epi16(ChannelPair8(first, second, 0), alpha));
        sumG = _mm256_add_epi32(sumG, _mm256_madd_epi16(ChannelPair8(first, second, 1), alpha));
        sumB = _mm256_add_epi32(sumB, _mm256_madd_epi16(ChannelPair8(first, second, 2), alpha));
        sumA = _mm256_add_epi32(sumA, _mm256_madd_epi16(alpha, ones));
        empty = _mm256_sub_epi16(empty, _mm256_cmpeq_epi16(alpha, zero));
    }
    empty = _mm256_madd_epi16(empty, ones);
    const __m256i covered = _mm256_sub_epi32(_mm256_set1_epi32(8), empty);
    // Σa of a lane without covered neighbours is 0: it divides by 1 and is not used.
    const __m256i unused = _mm256_cmpeq_epi32(sumA, zero);
    const __m256 perAlpha = _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_cvtepi32_ps(_mm256_sub_epi32(sumA, unused)));
    const __m256 perCovered = _mm256_permutevar8x32_ps(
        _mm256_setr_ps(1.0f, 1.0f / 2, 1.0f / 3, 1.0f / 4, 1.0f / 5, 1.0f / 6, 1.0f / 7, 1.0f / 8),
        _mm256_sub_epi32(covered, _mm256_set1_epi32(1)));
    const __m256i computed =
        _mm256_or_si256(_mm256_or_si256(Quotient8(sumR, perAlpha), _mm256_slli_epi32(Quotient8(sumG, perAlpha), 8)),
                        _mm256_or_si256(_mm256_slli_epi32(Quotient8(sumB, perAlpha), 16),
                                        _mm256_slli_epi32(Quotient8(sumA, perCovered), 24)));
    const __m256i filled = _mm256_blendv_epi8(computed, Load8(destination), _mm256_cmpeq_epi32(covered, zero));
    _mm256_storeu_si256(out, _mm256_blendv_epi8(self, filled, selfEmpty));
}

// Texels 1 to width - 2 of an interior row: blocks from 8 on at multiples of 8,
// and one block at each end that overlaps its neighbour (texels computed twice
// get the same bytes; source and destination are apart).
GI_AVX2 void DilateInteriorRowWide8(const ColorRGBA32* row, ColorRGBA32* out, const int32_t* ids, int width, int stride)
{
    ExtrapolateInteriorBlockWide8(row + 1, out + 1, stride, ids ? ids + 1 : nullptr);
    for (int x = 8; x + 8 <= width - 1; x += 8)
        ExtrapolateInteriorBlockWide8(row + x, out + x, stride, ids ? ids + x : nullptr);
    const int last = width - 9;
    ExtrapolateInteriorBlockWide8(row + last, out + last, stride, ids ? ids + last : nullptr);
}

bool WideDilationSupported()
{
    static const bool supported = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") != 0);
    return supported;
}
#else
bool WideDilationSupported()
{
    return false;
}
#endif

std::atomic<bool> g_WideDilation{true};

// The first texel from `x` on with alpha 0 (or width), four texels a step.
int CoveredRunEnd(const ColorRGBA32* row, int x, int width)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; x + 4 <= width; x += 4)
    {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        const int empty = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_srli_epi32(pixels, 24), zero)));
        if (empty != 0)
            return x + __builtin_ctz((unsigned)empty);
    }
#endif
    while (x < width && row[x].a != 0)
        ++x;
    return x;
}

// Interior texels of 8-bit images take a fixed neighbourhood, and one without
// any covered texel is passed over at once: most gutter texels are.
void Dilate8(ColorRGBA32*& source, ColorRGBA32*& destination, int width, int height, int stride, const ChartMask* mask)
{
    const bool useMask = mask && mask->values && mask->width == width && mask->height == height && stride == width;
    const int s = stride;
    const int interior[9] = {-s - 1, -s, -s + 1, -1, 0, 1, s - 1, s, s + 1};
    int edge[9];
    // Interior rows take eight texels a step where the processor has the
    // lanes; their end texels and the edge rows take the forms below.
    [[maybe_unused]] const bool wide =
        width >= 18 && g_WideDilation.load(std::memory_order_relaxed) && WideDilationSupported();
    for (int y = 0; y < height; ++y)
    {
        const ColorRGBA32* row = source + (size_t)y * stride;
        ColorRGBA32* out = destination + (size_t)y * stride;
        const int32_t* ids = useMask ? mask->values + (size_t)y * width : nullptr;
        const bool interiorRow = y > 0 && y < height - 1;
        int x1 = width;
#if defined(GI_WIDE_DILATION)
        if (interiorRow && wide)
        {
            DilateInteriorRowWide8(row, out, ids, width, s);
            x1 = 1;
        }
#endif
        for (int x = 0; x < width; ++x)
        {
            if (x == x1)
            {
                x = width - 2;
                x1 = width;
                continue;
            }
            const ColorRGBA32* c = row + x;
            if (c->a != 0)
            {
                // Covered runs are copied whole.
                int end = CoveredRunEnd(row, x + 1, x1);
                memcpy(static_cast<void*>(out + x), c, (size_t)(end - x) * sizeof(ColorRGBA32));
                x = end - 1;
                continue;
            }
            const int* offsets = interior;
            int count = 9;
            if (interiorRow && x > 0 && x < width - 1)
            {
#if defined(__SSE2__)
                if (x + 3 < width - 1 && x + 3 < x1)
                {
                    ExtrapolateInteriorBlock8(c, out + x, s, ids ? ids + x : nullptr);
                    x += 3;
                    continue;
                }
#endif
                if ((c[-s - 1].a | c[-s].a | c[-s + 1].a | c[-1].a | c[1].a | c[s - 1].a | c[s].a | c[s + 1].a) == 0)
                    continue;
#if defined(__SSE2__)
                ExtrapolateInterior8(c, out + x, s, ids ? ids + x : nullptr);
                continue;
#endif
            }
            else
            {
                count = NeighbourOffsets(x, y, width, height, stride, edge);
                offsets = edge;
            }
            ExtrapolateImpl(c, out + x, offsets, count, ids ? ids + x : nullptr);
        }
    }
    std::swap(source, destination);
}

template <class Pixel>
void DilateImpl(Pixel*& source, Pixel*& destination, int width, int height, int stride, const ChartMask* mask)
{
    const bool useMask = mask && mask->values && mask->width == width && mask->height == height;
    int offsets[9];
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const size_t index = (size_t)y * stride + x;
            const Pixel& centre = source[index];
            Pixel& out = destination[index];
            if (PixelTraits<Pixel>::Covered(centre))
            {
                out = centre;
                continue;
            }
            // The mask's own rows are width long; offsets are built for it when the strides differ.
            const int count = NeighbourOffsets(x, y, width, height, stride, offsets);
            if (useMask && stride == width)
                ExtrapolateImpl(&centre, &out, offsets, count, mask->values + (size_t)y * width + x);
            else if (useMask)
            {
                int maskOffsets[9];
                NeighbourOffsets(x, y, width, height, width, maskOffsets);
                // Only neighbours of the centre's chart take part.
                int kept[9], keptCount = 0;
                const int32_t* ids = mask->values + (size_t)y * width + x;
                for (int i = 0; i < count; ++i)
                    if (ids[maskOffsets[i]] == ids[0])
                        kept[keptCount++] = offsets[i];
                ExtrapolateImpl(&centre, &out, kept, keptCount, nullptr);
            }
            else
                ExtrapolateImpl(&centre, &out, offsets, count, nullptr);
        }
    std::swap(source, destination);
}

template <class Pixel> void DownsampleImpl(Pixel* pixels, int width, int height, int stride)
{
    const int outWidth = (width + 1) / 2, outHeight = (height + 1) / 2, outStride = stride / 2;
    for (int i = 0; i < outHeight; ++i)
    {
        const int y0 = 2 * i, y1 = std::min(2 * i + 1, height - 1);
        for (int j = 0; j < outWidth; ++j)
        {
            const int x0 = 2 * j, x1 = std::min(2 * j + 1, width - 1);
            const Pixel a = pixels[(size_t)y0 * stride + x0], b = pixels[(size_t)y0 * stride + x1];
            const Pixel c = pixels[(size_t)y1 * stride + x0], d = pixels[(size_t)y1 * stride + x1];
            pixels[(size_t)i * outStride + j] = PixelTraits<Pixel>::Average(a, b, c, d);
        }
    }
}

// Scratch of the source size; small images stay on the stack.
template <class Pixel> struct Scratch
{
    enum
    {
        kStackBytes = 4096
    };
    explicit Scratch(size_t count)
    {
        if (count * sizeof(Pixel) <= kStackBytes)
            data = reinterpret_cast<Pixel*>(stack);
        else
            data = static_cast<Pixel*>(ORRERY_MALLOC_NULL(kMemTempAlloc, count * sizeof(Pixel)));
        heap = data != reinterpret_cast<Pixel*>(stack);
        if (data)
            memset(static_cast<void*>(data), 0, count * sizeof(Pixel));
    }
    ~Scratch()
    {
        if (heap && data)
            ORRERY_FREE(kMemTempAlloc, data);
    }
    alignas(16) unsigned char stack[kStackBytes];
    Pixel* data;
    bool heap;
};

template <class Pixel>
void DilateAndDownsampleImpl(const ImageReference& source, int steps, int passes, Pixel* output, const ChartMask* mask)
{
    int width = source.GetWidth(), height = source.GetHeight();
    if (source.IsEmpty() || !output || width <= 0 || height <= 0 || steps < 0)
        return;
    const size_t count = (size_t)width * height;
    Scratch<Pixel> first(count), second(count);
    if (!first.data || !second.data)
        return;
    for (int y = 0; y < height; ++y)
        memcpy(static_cast<void*>(first.data + (size_t)y * width), source.GetRowPtr(y), (size_t)width * sizeof(Pixel));
    Pixel* latest = first.data;
    Pixel* other = second.data;
    for (int i = 0; i < passes; ++i)
        Dilate(latest, other, width, height, width, mask);
    int stride = width;
    for (int i = 0; i < steps; ++i)
    {
        DownsampleImpl(latest, width, height, stride);
        width /= 2;
        height /= 2;
        stride /= 2;
    }
    for (int y = 0; y < height; ++y)
        memcpy(static_cast<void*>(output + (size_t)y * width), latest + (size_t)y * stride,
               (size_t)width * sizeof(Pixel));
}
} // namespace

void DilateAndDownsample(const ImageReference& source, int steps, int passes, ColorRGBA32* output,
                         const ChartMask* mask)
{
    if (source.GetFormat() == kTexFormatRGBA32)
        DilateAndDownsampleImpl(source, steps, passes, output, mask);
}

void DilateAndDownsampleFP16(const ImageReference& source, int steps, int passes, HalfPixel* output,
                             const ChartMask* mask)
{
    if (source.GetFormat() == kTexFormatRGBAHalf)
        DilateAndDownsampleImpl(source, steps, passes, output, mask);
}

void Dilate(ColorRGBA32*& source, ColorRGBA32*& destination, int width, int height, int stride, const ChartMask* mask)
{
    if (mask && mask->values && mask->width == width && mask->height == height && stride != width)
        DilateImpl(source, destination, width, height, stride, mask);
    else
        Dilate8(source, destination, width, height, stride, mask);
}

bool SetWideDilation(bool enabled)
{
    g_WideDilation.store(enabled, std::memory_order_relaxed);
    return enabled && WideDilationSupported();
}

void Dilate(HalfPixel*& source, HalfPixel*& destination, int width, int height, int stride, const ChartMask* mask)
{
    DilateImpl(source, destination, width, height, stride, mask);
}

void Extrapolate(const ColorRGBA32* centre, ColorRGBA32* destination, const int* offsets, int count)
{
    ExtrapolateImpl(centre, destination, offsets, count, nullptr);
}

void Extrapolate(const ColorRGBA32* centre, ColorRGBA32* destination, const int* offsets, int count,
                 const int32_t* chartIds)
{
    ExtrapolateImpl(centre, destination, offsets, count, chartIds);
}

void Extrapolate(const HalfPixel* centre, HalfPixel* destination, const int* offsets, int count)
{
    ExtrapolateImpl(centre, destination, offsets, count, nullptr);
}

void Extrapolate(const HalfPixel* centre, HalfPixel* destination, const int* offsets, int count,
                 const int32_t* chartIds)
{
    ExtrapolateImpl(centre, destination, offsets, count, chartIds);
}

void Downsample(ColorRGBA32* pixels, int width, int height, int stride)
{
    DownsampleImpl(pixels, width, height, stride);
}

void Downsample(HalfPixel* pixels, int width, int height, int stride)
{
    DownsampleImpl(pixels, width, height, stride);
}

void Swizzle(ColorRGBA32* pixels, int width, int height)
{
    const size_t count = (size_t)width * height;
    for (size_t i = 0; i < count; ++i)
    {
        const ColorRGBA32 p = pixels[i];
        pixels[i] = ColorRGBA32(p.g, p.b, p.a, p.r);
    }
}
