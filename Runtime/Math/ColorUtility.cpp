/*
 * Turns HTML colour text into bytes and a colour temperature into a tint. Text without a leading #
 * is looked up in a fixed name table; text with one has its digits checked, its short forms
 * doubled, and its hex pairs decoded into a channel array. The temperature function is separate
 * and evaluates a quotient of polynomials per channel, chosen by the side of a break the
 * temperature falls on.
 */
#include "Runtime/Math/ColorUtility.h"

#include "Runtime/Utilities/Word.h"

#include <cmath>
#include <cstring>

namespace color_utility_detail
{
struct NamedHtmlColor
{
    const char* name;
    ColorRGBA32 color;
};

// Some colours appear under two names, such as cyan and aqua. Full green is lime; green itself is
// 128.
const NamedHtmlColor kHtmlColorNames[] = {
    {"red", ColorRGBA32(255, 0, 0, 255)},           {"cyan", ColorRGBA32(0, 255, 255, 255)},
    {"blue", ColorRGBA32(0, 0, 255, 255)},          {"darkblue", ColorRGBA32(0, 0, 160, 255)},
    {"lightblue", ColorRGBA32(173, 216, 230, 255)}, {"purple", ColorRGBA32(128, 0, 128, 255)},
    {"yellow", ColorRGBA32(255, 255, 0, 255)},      {"lime", ColorRGBA32(0, 255, 0, 255)},
    {"fuchsia", ColorRGBA32(255, 0, 255, 255)},     {"white", ColorRGBA32(255, 255, 255, 255)},
    {"silver", ColorRGBA32(192, 192, 192, 255)},    {"grey", ColorRGBA32(128, 128, 128, 255)},
    {"black", ColorRGBA32(0, 0, 0, 255)},           {"orange", ColorRGBA32(255, 165, 0, 255)},
    {"brown", ColorRGBA32(165, 42, 42, 255)},       {"maroon", ColorRGBA32(128, 0, 0, 255)},
    {"green", ColorRGBA32(0, 128, 0, 255)},         {"olive", ColorRGBA32(128, 128, 0, 255)},
    {"navy", ColorRGBA32(0, 0, 128, 255)},          {"teal", ColorRGBA32(0, 128, 128, 255)},
    {"aqua", ColorRGBA32(0, 255, 255, 255)},        {"magenta", ColorRGBA32(255, 0, 255, 255)},
};

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
} // namespace color_utility_detail

bool TryParseHtmlColor(const char* text, ColorRGBA32& out)
{
    out = ColorRGBA32(255, 255, 255, 255);
    if (text == nullptr)
        return false;

    if (text[0] != '#')
    {
        for (const color_utility_detail::NamedHtmlColor& named : color_utility_detail::kHtmlColorNames)
        {
            if (StrICmp(text, named.name) == 0)
            {
                out = named.color;
                return true;
            }
        }
        return false;
    }

    // strnlen: never scan further than the longest accepted form.
    const size_t length = strnlen(text, 10);
    // A length of 10 means the text goes on past the longest form, #RRGGBBAA.
    if (length > 9)
        return false;
    // Starts after the #, so a lone # passes here and is rejected by the length tests below.
    for (size_t i = 1; i < length; ++i)
        if (!color_utility_detail::IsHexDigit(text[i]))
            return false;

    // Forms without alpha write only three entries, which leaves the last at 255.
    uint8_t channels[4] = {255, 255, 255, 255};
    if (length == 4 || length == 5)
    {
        // One digit per channel, read doubled: F is FF.
        char doubled[8];
        const size_t digits = length - 1;
        for (size_t i = 0; i < digits; ++i)
            doubled[2 * i] = doubled[2 * i + 1] = text[1 + i];
        // The count is in output bytes, one per original digit: #F00 becomes FF0000 and fills
        // three channels.
        HexStringToBytes(doubled, digits, channels);
    }
    else if (length == 7 || length == 9)
        HexStringToBytes(text + 1, (length - 1) / 2, channels);
    else
        return false;

    out = ColorRGBA32(channels[0], channels[1], channels[2], channels[3]);
    return true;
}

// NaN fails the comparison with 1000 and std::fmin then returns 40000, so it is treated as the
// upper limit.
ColorRGBAf CorrelatedColorTemperatureToRGB(float kelvin)
{
    // Rational fits in thousands of kelvin; 6.57 is where red saturates and blue starts.
    const float t = kelvin < 1000.0f ? 1.0f : std::fmin(kelvin, 40000.0f) / 1000.0f;
    // At exactly 6.57 red uses the upper fit, about 1.004 before clamping, and blue the lower one,
    // about 0.998.
    const float kBreak = 6.57f;
    const float t2 = t * t;

    float r, g, b;
    if (t < kBreak)
    {
        r = 1.0f;
        g = (414.271f * t - 399.809f + 111.543f * t2) / (164.143f * t + 2779.24f + 84.7356f * t2);
    }
    else
    {
        // These denominators cross zero near t = 3.5 for red and 2.7 for green, so neither fit may
        // be used far below the break.
        r = (0.216422f * t + 1.35651f + 0.000633715f * t2) / (0.918711f * t - 3.24223f);
        g = (734.616f * t + 1370.38f + 0.689955f * t2) / (1699.87f * t - 4625.69f);
    }
    if (t > kBreak)
        b = 1.0f;
    else
        b = (348.963f - 523.53f * t + 183.62f * t2) / (2848.82f - 214.52f * t + 78.8614f * t2);
    return ColorRGBAf(Clamp01(r), Clamp01(g), Clamp01(b), 1.0f);
}
