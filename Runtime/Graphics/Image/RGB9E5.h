#pragma once
// The shared-exponent RGB9E5 colour word: red in bits 0-8, green 9-17, blue
// 18-26 (9-bit mantissas), exponent in bits 27-31 with a bias of 15.
//
//   uint32_t word;
//   float3_to_rgb9e5(ColorRGBAf(1, 1, 1, 1), word);   // mantissas 256, exponent 16
//
// Pure function; any thread.
#include "Runtime/Math/Color.h"

#include <cstdint>

// Packs red, green and blue (alpha is ignored); each is clamped to [0, 65408],
// a not-a-number to 0.
void float3_to_rgb9e5(const ColorRGBAf& color, uint32_t& out);
