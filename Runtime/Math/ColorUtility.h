#pragma once
// Colour helpers: HTML colour strings and colour temperature.
//
//   ColorRGBA32 c;
//   if (TryParseHtmlColor("#FF000080", c)) ...      // red, alpha 128
//   TryParseHtmlColor("Grey", c);                   // one of 22 names, any ASCII case
//   ColorRGBAf tint = CorrelatedColorTemperatureToRGB(6570.0f);
//
// The active colour space of the project is GetActiveColorSpace (PlayerSettings.h).
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Color.h"

// "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" (hexadecimal, any case) or a colour
// name. The output is opaque white first and stays so on failure; a missing
// alpha digit leaves alpha 255. Null text fails.
bool TryParseHtmlColor(const char* text, ColorRGBA32& out);
inline bool TryParseHtmlColor(const core::string& text, ColorRGBA32& out)
{
    return TryParseHtmlColor(text.c_str(), out);
}

// The tint of a black body at kelvin (below 1000 taken as 1000, above 40000 as
// 40000), each channel in [0, 1], alpha 1.
ColorRGBAf CorrelatedColorTemperatureToRGB(float kelvin);
