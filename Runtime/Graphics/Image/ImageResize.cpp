// High-quality image scaling: stb_image_resize for the standard kernels, and a
// separable resampler of our own for the lifted Mitchell kernel that reductions
// of HDR images use (the system header keeps its five kernels in a static table).
#include "Runtime/Graphics/Image/ImageReference.h"

#include "Runtime/Allocator/MemoryMacros.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The two macros below expand to these calls inside the stb implementation, so both functions must
// be declared before that include; their definitions follow it.
void* StbAlloc(size_t size);
void StbFree(void* p);

// Both macros must be set before the include, and as a pair: a block taken by StbAlloc has to go
// back through StbFree under the same memory label.
#define STBIR_MALLOC(size, context) ((void)(context), StbAlloc(size))
#define STBIR_FREE(ptr, context) ((void)(context), StbFree(ptr))
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image_resize.h>
#pragma GCC diagnostic pop

void* StbAlloc(size_t size)
{
    return ORRERY_MALLOC_ALIGNED(kMemTempAlloc, size, 16);
}

// Accepts null, which ResampleFloat relies on when one of its three allocations fails and it
// releases all of them.
void StbFree(void* p)
{
    if (p != nullptr)
        ORRERY_FREE(kMemTempAlloc, p);
}

namespace image_resize_detail
{
// The resampler's kinds: stb's five, and 6, the lifted Mitchell kernel.
enum Kind
{
    // The first two values equal stb's own filter constants, because BlitScaleStbImageImpl casts a
    // kind straight to stbir_filter. The third has no stb counterpart and has to be caught before
    // that cast.
    kKindCubicBSpline = 3,
    kKindMitchell = 5,
    kKindLiftedMitchell = 6,
};

// Gives 2/3 at the centre, 1/6 at distance 1 and 0 from distance 2 on. It smooths rather than
// interpolates: a sample hit exactly is still mixed 1/6, 4/6, 1/6 with its neighbours.
float CubicBSpline(float t)
{
    t = std::fabs(t);
    if (t < 1.0f)
        return (3.0f * t * t * t - 6.0f * t * t + 4.0f) / 6.0f;
    if (t < 2.0f)
        return (-t * t * t + 6.0f * t * t - 12.0f * t + 8.0f) / 6.0f;
    return 0.0f;
}

// Mitchell (B = C = 1/3) raised by 2/27 and rescaled so that it has no
// negative lobes: reductions of HDR data cannot ring below zero.
float LiftedMitchell(float x)
{
    const float t = std::fabs(x);
    if (t >= 2.0f)
        return 0.0f;
    const float m = t < 1.0f ? (21.0f * t * t * t - 36.0f * t * t + 16.0f) / 18.0f
                             : (-7.0f * t * t * t + 36.0f * t * t - 60.0f * t + 32.0f) / 18.0f;
    // Raising by 2/27 over a support four wide grows the area from 1 to 35/27, and 27/35 brings it
    // back to 1. The lowest point of the outer piece, about -0.036 at t = 10/7, ends up positive;
    // the peak becomes 26/35.
    return (m + 2.0f / 27.0f) * 27.0f / 35.0f;
}

// An axis reaching this point is either lifted Mitchell or B-spline, as ResampleFloat is entered
// for HDR reductions alone; plain Mitchell goes to stb.
float Kernel(int kind, float x)
{
    return kind == kKindLiftedMitchell ? LiftedMitchell(x) : CubicBSpline(x);
}

// Weights of the source samples for each destination sample along one axis.
struct AxisWeights
{
    // May be negative, and first + count may pass the last sample; the weights refer to these
    // unclamped positions and the reader clamps each index.
    int first;
    int count;
    float weights[64];
};

void ComputeAxis(int source, int dest, int kind, AxisWeights* out)
{
    const float scale = float(dest) / float(source);
    // A reduction widens the kernel by its factor so that no source sample is skipped; an
    // enlargement keeps the plain width of four samples.
    const float stretch = scale < 1.0f ? 1.0f / scale : 1.0f;
    const float radius = 2.0f * stretch;
    for (int i = 0; i < dest; ++i)
    {
        // Maps the centre of destination pixel i to source coordinates, where sample k sits at k.
        // Reducing 8 to 4 gives scale 0.5, stretch 2 and radius 4; for i = 0 the centre is 0.5,
        // first is -3 and last is 4, so eight samples.
        const float centre = (float(i) + 0.5f) / scale - 0.5f;
        int first = int(std::floor(centre - radius)) + 1;
        int last = int(std::floor(centre + radius));
        if (last - first + 1 > 64)
        {
            // Very strong reductions: keep the 64 nearest samples.
            first = int(std::floor(centre)) - 31;
            last = first + 63;
        }
        AxisWeights& w = out[i];
        w.first = first;
        w.count = last - first + 1;
        float sum = 0.0f;
        for (int j = 0; j < w.count; ++j)
        {
            w.weights[j] = Kernel(kind, (float(first + j) - centre) / stretch);
            sum += w.weights[j];
        }
        // Dividing by the sum keeps flat areas at their value, whatever the sample phase and even
        // after the cut to 64 samples.
        for (int j = 0; j < w.count && sum != 0.0f; ++j)
            w.weights[j] /= sum;
    }
}

// Separable float resampling with clamped edges, `channels` floats a pixel.
bool ResampleFloat(const ImageReference& source, const ImageReference& dest, int channels, int kindX, int kindY)
{
    const int sw = source.GetWidth(), sh = source.GetHeight(), dw = dest.GetWidth(), dh = dest.GetHeight();
    AxisWeights* wx = static_cast<AxisWeights*>(StbAlloc(sizeof(AxisWeights) * size_t(dw)));
    AxisWeights* wy = static_cast<AxisWeights*>(StbAlloc(sizeof(AxisWeights) * size_t(dh)));
    // Holds the result of the horizontal pass: already the destination's width, still the source's
    // height.
    float* rows = static_cast<float*>(StbAlloc(sizeof(float) * size_t(dw) * size_t(sh) * size_t(channels)));
    if (wx == nullptr || wy == nullptr || rows == nullptr)
    {
        StbFree(wx);
        StbFree(wy);
        StbFree(rows);
        return false;
    }
    ComputeAxis(sw, dw, kindX, wx);
    ComputeAxis(sh, dh, kindY, wy);
    for (int y = 0; y < sh; ++y)
    {
        const float* in = reinterpret_cast<const float*>(source.GetRowPtr(y));
        float* out = rows + size_t(y) * size_t(dw) * size_t(channels);
        for (int x = 0; x < dw; ++x)
            for (int c = 0; c < channels; ++c)
            {
                float v = 0.0f;
                for (int j = 0; j < wx[x].count; ++j)
                {
                    // Positions outside the image reuse the edge pixel, so their weight is added
                    // to it and the total stays 1.
                    const int sx = std::clamp(wx[x].first + j, 0, sw - 1);
                    v += in[size_t(sx) * channels + c] * wx[x].weights[j];
                }
                out[size_t(x) * channels + c] = v;
            }
    }
    for (int y = 0; y < dh; ++y)
    {
        float* out = reinterpret_cast<float*>(dest.GetRowPtr(y));
        for (int x = 0; x < dw; ++x)
            for (int c = 0; c < channels; ++c)
            {
                float v = 0.0f;
                for (int j = 0; j < wy[y].count; ++j)
                {
                    const int sy = std::clamp(wy[y].first + j, 0, sh - 1);
                    v += rows[(size_t(sy) * dw + x) * channels + c] * wy[y].weights[j];
                }
                out[size_t(x) * channels + c] = v;
            }
    }
    StbFree(wx);
    StbFree(wy);
    StbFree(rows);
    return true;
}
} // namespace image_resize_detail

bool BlitScaleStbImageImpl(const ImageReference& source, const ImageReference& dest,
                           ImageReference::ColorSpace colorSpace)
{
    using namespace image_resize_detail;
    if (source.IsEmpty() || dest.IsEmpty() || source.GetFormat() != dest.GetFormat())
        return false;
    stbir_datatype type = STBIR_TYPE_UINT8;
    // Index of the alpha channel within a pixel. stb leaves that channel out of the sRGB
    // conversion, so for Alpha8 the single channel is marked as alpha.
    int channels = 0, alpha = STBIR_ALPHA_CHANNEL_NONE;
    switch (static_cast<int>(source.GetFormat()))
    {
    case 1: // Alpha8
        channels = 1, alpha = 0;
        break;
    case 3: // RGB24
    case 8: // BGR24
        channels = 3;
        break;
    case 4:  // RGBA32
    case 14: // BGRA32
        channels = 4, alpha = 3;
        break;
    case 5: // ARGB32
        channels = 4, alpha = 0;
        break;
    case 6: // ARGBFloat
        type = STBIR_TYPE_FLOAT, channels = 4, alpha = 0;
        break;
    case 20: // RGBAFloat
        type = STBIR_TYPE_FLOAT, channels = 4, alpha = 3;
        break;
    case 23: // RGBFloat
        type = STBIR_TYPE_FLOAT, channels = 3;
        break;
    default:
        return false;
    }
    const bool hdr = IsHDRFormat(source.GetFormat());
    const bool reduceX = dest.GetWidth() < source.GetWidth(), reduceY = dest.GetHeight() < source.GetHeight();
    // The axes are chosen separately; an axis of unchanged size counts as not reduced and gets the
    // B-spline.
    const int kindX = reduceX ? (hdr ? kKindLiftedMitchell : kKindMitchell) : kKindCubicBSpline;
    const int kindY = reduceY ? (hdr ? kKindLiftedMitchell : kKindMitchell) : kKindCubicBSpline;
    // One lifted axis sends both through our resampler, since stb takes both filters in one call
    // and does not know kind 6.
    if (kindX == kKindLiftedMitchell || kindY == kKindLiftedMitchell)
        return ResampleFloat(source, dest, channels, kindX, kindY);
    // The premultiplied flag stops stb from multiplying colour by alpha before filtering and
    // dividing afterwards, so the channels are filtered independently.
    return stbir_resize(source.GetImageData(), source.GetWidth(), source.GetHeight(), source.GetRowBytes(),
                        dest.GetImageData(), dest.GetWidth(), dest.GetHeight(), dest.GetRowBytes(), type, channels,
                        alpha, STBIR_FLAG_ALPHA_PREMULTIPLIED, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, stbir_filter(kindX),
                        stbir_filter(kindY),
                        colorSpace != ImageReference::kColorSpaceLinear ? STBIR_COLORSPACE_SRGB
                                                                        : STBIR_COLORSPACE_LINEAR,
                        nullptr) != 0;
}
