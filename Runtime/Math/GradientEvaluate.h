#pragma once
// Evaluation of a colour gradient at four times at once, unclamped (HDR). The
// gradient hands in what evaluation reads of it:
//
//   GradientKeysView view = {m_Keys, m_ColorTimes, m_AlphaTimes, m_NumColorKeys, m_NumAlphaKeys};
//   GradientColorLanes lanes;
//   EvaluateGradientHDR(view, m_Mode, Vector4f(0.0f, 0.25f, 0.5f, 1.0f), lanes);
//   // lanes.r.x is the red of time 0, lanes.a.w the alpha of time 1
//
// Key times are 16-bit (0 to 65535 for 0 to 1). Colour keys give red, green and
// blue; alpha keys the alpha channel of the same key colours.
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

struct GradientKeysView
{
    const ColorRGBAf* keys;     // at least as many as the larger count
    const uint16_t* colorTimes; // colorKeyCount entries
    const uint16_t* alphaTimes; // alphaKeyCount entries
    int colorKeyCount;          // at most kMaxGradientKeys are read
    int alphaKeyCount;
};

enum
{
    kMaxGradientKeys = 8
};

// Each vector holds one channel for the four times.
struct GradientColorLanes
{
    Vector4f r;
    Vector4f g;
    Vector4f b;
    Vector4f a;
};

// mode 0 blends between neighbouring keys; mode 1 (fixed) takes the first key at
// or after the time. Channels with fewer than two keys read 1.0.
void EvaluateGradientHDR(const GradientKeysView& gradient, int mode, const Vector4f& times, GradientColorLanes& out);
