/*
 * Keeps a gradient's colour and alpha keys as two tracks with their own times and counts, sharing
 * one key array: rgb belongs to the colour track, a to the alpha track. Evaluation takes four
 * times at once and picks the fixed or blend variant from the mode. InitializeOptimized merges
 * both tracks into one sorted table of times, samples the gradient there and stores reciprocal
 * segment lengths.
 */
#include "Runtime/Math/Gradient.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace gradient_detail
{
// 1 / 65535 as a float (bits 0x37800080): colour key times are scaled by it, and
// fixed-mode breakpoints move one key-time step earlier by it.
constexpr float kOneOver65535 = std::bit_cast<float>(0x37800080u);
static_assert(kOneOver65535 == 1.0f / 65535.0f, "the key-time step is the float nearest 1 / 65535");

// Expands a track with fewer than two keys into a constant one by copying key 0 to key 1 and
// spanning the full time range. Only the track's own channels are copied, because the other track
// keeps its values in the same array elements.
void ValidateKeys(uint8_t& count, uint16_t* times, ColorRGBAf* keys, bool alpha)
{
    if (count >= 2)
        return;
    count = 2;
    if (alpha)
        keys[1].a = keys[0].a;
    else
    {
        keys[1].r = keys[0].r;
        keys[1].g = keys[0].g;
        keys[1].b = keys[0].b;
    }
    times[0] = 0;
    times[1] = 65535;
}
} // namespace gradient_detail

Gradient::Gradient()
    : m_Keys{ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f)}, m_ColorTimes{0, 65535},
      m_AlphaTimes{0, 65535}, m_Mode(kGradientModeBlend), m_NumColorKeys(2), m_NumAlphaKeys(2)
{
}

void Gradient::ValidateColorKeys()
{
    gradient_detail::ValidateKeys(m_NumColorKeys, m_ColorTimes, m_Keys, false);
}

void Gradient::ValidateAlphaKeys()
{
    gradient_detail::ValidateKeys(m_NumAlphaKeys, m_AlphaTimes, m_Keys, true);
}

void Gradient::SetNumColorKeys(int count)
{
    // The clamp precedes the narrowing, as 256 would otherwise wrap to 0. Counts of 0 and 1 are
    // accepted and stay until the matching Validate method runs.
    m_NumColorKeys = static_cast<uint8_t>(std::clamp(count, 0, static_cast<int>(kMaxGradientKeys)));
}

void Gradient::SetNumAlphaKeys(int count)
{
    m_NumAlphaKeys = static_cast<uint8_t>(std::clamp(count, 0, static_cast<int>(kMaxGradientKeys)));
}

GradientKeysView Gradient::GetKeysView() const
{
    return GradientKeysView{m_Keys, m_ColorTimes, m_AlphaTimes, m_NumColorKeys, m_NumAlphaKeys};
}

// Any mode other than fixed is evaluated as blend.
GradientColorLanes Gradient::EvaluateHDR(const Vector4f& times) const
{
    return GetMode() == kGradientModeFixed ? EvaluateHDR<kGradientModeFixed>(times)
                                           : EvaluateHDR<kGradientModeBlend>(times);
}

void Gradient::Evaluate(const Vector4f& times, ColorRGBA32 (&out)[4]) const
{
    if (GetMode() == kGradientModeFixed)
        Evaluate<kGradientModeFixed>(times, out);
    else
        Evaluate<kGradientModeBlend>(times, out);
}

void Gradient::InitializeOptimized(OptimizedGradient& out) const
{
    const int colorCount = std::min<int>(m_NumColorKeys, kMaxGradientKeys);
    const int alphaCount = std::min<int>(m_NumAlphaKeys, kMaxGradientKeys);

    float times[OptimizedGradient::kMaxKeys];
    int count = 0;
    // Does no bounds check, so the array must have room for the distinct times of both tracks
    // together.
    auto addUnique = [&](float t)
    {
        if (std::find(times, times + count, t) == times + count)
            times[count++] = t;
    };
    for (int i = 0; i < colorCount; ++i)
        addUnique(static_cast<float>(m_ColorTimes[i]) * gradient_detail::kOneOver65535);
    for (int i = 0; i < alphaCount; ++i)
        addUnique(static_cast<float>(m_AlphaTimes[i]) / 65535.0f);

    // Done before the closing 1.0 is added, so that the end of the table is not shifted too.
    if (GetMode() == kGradientModeFixed)
        for (int i = 0; i < count; ++i)
            times[i] -= gradient_detail::kOneOver65535;

    if (count < 2)
        times[count++] = 1.0f;
    else
    {
        // When the table is full, the largest time gives way to 1.0; either way the last entry is
        // 1.0.
        std::sort(times, times + count);
        if (count < OptimizedGradient::kMaxKeys)
            times[count++] = 1.0f;
        else
            times[count - 1] = 1.0f;
    }

    out.count = count;
    // Rounds up to whole groups of four, so 3 becomes 4 and 5 becomes 8. count is at least 1 here,
    // which keeps padded - 1 a valid index below.
    const int padded = (count + 3) & ~3;
    for (int i = 0; i < OptimizedGradient::kMaxKeys; ++i)
        out.times[i] = i < count ? times[i] : 1.0f;

    for (int i = 0; i < padded; i += 4)
    {
        ColorRGBA32 colors[4];
        Evaluate(Vector4f(out.times[i], out.times[i + 1], out.times[i + 2], out.times[i + 3]), colors);
        std::copy(colors, colors + 4, out.colors + i);
    }
    // The last sampled entry lies at time 1.0, so the remaining entries repeat the end colour.
    for (int i = padded; i < OptimizedGradient::kMaxKeys; ++i)
        out.colors[i] = out.colors[padded - 1];

    // Entry i belongs to the segment ending at key i, so entry 0 has none. A default gradient has
    // times 0, 1, 1, 1 and so on, giving 0, 1, then infinity.
    out.rcpSegmentLengths[0] = 0.0f;
    for (int i = 1; i < OptimizedGradient::kMaxKeys; ++i)
    {
        const float length = out.times[i] - out.times[i - 1];
        // A zero-length segment (padding) is infinitely steep.
        out.rcpSegmentLengths[i] = length != 0.0f ? 1.0f / length : std::numeric_limits<float>::infinity();
    }
}
