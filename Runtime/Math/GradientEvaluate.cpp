/*
 * Samples a key-based gradient at four times per call, in one pass for red, green and blue and a
 * second for alpha, each with its own key times. In each pass a lane's time becomes two key
 * indices and a factor, which feed one interpolation formula for both modes. The search relies on
 * ascending key times.
 */
#include "Runtime/Math/GradientEvaluate.h"

#include <algorithm>

namespace gradientevaluate_detail
{
enum Channels
{
    kRGB,
    kAlpha
};

// One lane of one key set: the key index and blend factor for time t.
struct KeyPick
{
    int left;
    int right;
    float f;
};

KeyPick PickKeys(const uint16_t* times, int count, int mode, float t)
{
    float q = t * 65535.0f;
    // Outside the keys the end values hold. With times 0, 32768, 65535 and t = 0.25, q is
    // 16383.75, so blending picks keys 0 and 1 with f just under 0.5.
    q = std::min(std::max(q, static_cast<float>(times[0])), static_cast<float>(times[count - 1]));
    if (mode == 1)
    {
        int j = 0;
        while (j < count - 1 && !(times[j] >= q))
            ++j;
        // The same key twice makes the caller's interpolation return that key unchanged.
        return {j, j, 0.0f};
    }
    int j = 1;
    while (j < count - 1 && !(times[j] >= q))
        ++j;
    // Two keys at the same time would otherwise divide zero by zero.
    float span = std::max(static_cast<float>(times[j]) - static_cast<float>(times[j - 1]), 0.000001f);
    float f = std::min((q - static_cast<float>(times[j - 1])) / span, 1.0f);
    return {j - 1, j, f};
}

void EvaluateLanes(const GradientKeysView& gradient, int mode, const Vector4f& times, Channels channels,
                   GradientColorLanes& out)
{
    const uint16_t* keyTimes = channels == kRGB ? gradient.colorTimes : gradient.alphaTimes;
    int count = std::min(channels == kRGB ? gradient.colorKeyCount : gradient.alphaKeyCount,
                         static_cast<int>(kMaxGradientKeys));
    for (int lane = 0; lane < 4; ++lane)
    {
        // Also keeps PickKeys from indexing times[count - 1] with a count of zero.
        if (count < 2 || keyTimes == nullptr || gradient.keys == nullptr)
        {
            if (channels == kRGB)
                out.r[lane] = out.g[lane] = out.b[lane] = 1.0f;
            else
                out.a[lane] = 1.0f;
            continue;
        }
        KeyPick pick = PickKeys(keyTimes, count, mode, times[lane]);
        const ColorRGBAf& from = gradient.keys[pick.left];
        const ColorRGBAf& to = gradient.keys[pick.right];
        if (channels == kRGB)
        {
            out.r[lane] = from.r + pick.f * (to.r - from.r);
            out.g[lane] = from.g + pick.f * (to.g - from.g);
            out.b[lane] = from.b + pick.f * (to.b - from.b);
        }
        else
            out.a[lane] = from.a + pick.f * (to.a - from.a);
    }
}
} // namespace gradientevaluate_detail

void EvaluateGradientHDR(const GradientKeysView& gradient, int mode, const Vector4f& times, GradientColorLanes& out)
{
    gradientevaluate_detail::EvaluateLanes(gradient, mode, times, gradientevaluate_detail::kRGB, out);
    gradientevaluate_detail::EvaluateLanes(gradient, mode, times, gradientevaluate_detail::kAlpha, out);
}
