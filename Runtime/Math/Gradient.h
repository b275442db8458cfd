#pragma once
// Colour over a parameter in [0, 1]: up to eight colour keys and eight alpha keys,
// blended or stepped.
//
//   Gradient gradient;                                   // white, opaque, blend
//   gradient.GetKey(0) = ColorRGBAf(1, 0, 0, 1);
//   gradient.GetKey(1) = ColorRGBAf(0, 0, 1, 0);
//   ColorRGBA32 colors[4];
//   gradient.Evaluate(Vector4f(0.0f, 0.25f, 0.5f, 1.0f), colors);
//
//   OptimizedGradient table;                             // per-particle lookups
//   gradient.InitializeOptimized(table);
//
// Colour key i and alpha key i share one ColorRGBAf: colour keys use r, g, b and
// alpha keys a. Key times are 16-bit, 0 to 65535 for 0 to 1.
#include "Runtime/Math/Color.h"
#include "Runtime/Math/GradientEvaluate.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

enum GradientMode : int32_t
{
    kGradientModeBlend = 0,
    kGradientModeFixed = 1
};

// A gradient flattened to its breakpoints, for fast per-particle evaluation.
struct OptimizedGradient
{
    enum
    {
        kMaxKeys = 16
    };

    ColorRGBA32 colors[kMaxKeys];
    float times[kMaxKeys];             // ascending, the last real one 1.0, padded with 1.0
    float rcpSegmentLengths[kMaxKeys]; // entry i is 1 / (times[i] - times[i - 1]); entry 0 is 0
    int32_t count;                     // breakpoints before the padding
};

class Gradient
{
public:
    static const char* GetTypeString() { return "Gradient"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    Gradient();

    // With fewer than two keys: two keys of key 0's colour (or alpha) at 0 and 65535.
    void ValidateColorKeys();
    void ValidateAlphaKeys();

    // The unclamped colours at four parameters, in the gradient's mode (fixed when
    // the mode is 1, blend otherwise) or in a chosen one.
    GradientColorLanes EvaluateHDR(const Vector4f& times) const;
    template <GradientMode kMode> GradientColorLanes EvaluateHDR(const Vector4f& times) const;
    // The same converted to 8 bits per channel (clamped, * 255, + 0.5, truncated).
    void Evaluate(const Vector4f& times, ColorRGBA32 (&out)[4]) const;
    template <GradientMode kMode> void Evaluate(const Vector4f& times, ColorRGBA32 (&out)[4]) const;

    void InitializeOptimized(OptimizedGradient& out) const;

    ColorRGBAf& GetKey(int index) { return m_Keys[index]; }
    const ColorRGBAf& GetKey(int index) const { return m_Keys[index]; }
    uint16_t& GetColorTime(int index) { return m_ColorTimes[index]; }
    uint16_t& GetAlphaTime(int index) { return m_AlphaTimes[index]; }
    uint16_t GetColorTime(int index) const { return m_ColorTimes[index]; }
    uint16_t GetAlphaTime(int index) const { return m_AlphaTimes[index]; }
    int GetNumColorKeys() const { return m_NumColorKeys; }
    int GetNumAlphaKeys() const { return m_NumAlphaKeys; }
    // Counts above kMaxGradientKeys are cut to it.
    void SetNumColorKeys(int count);
    void SetNumAlphaKeys(int count);
    GradientMode GetMode() const { return m_Mode == kGradientModeFixed ? kGradientModeFixed : kGradientModeBlend; }
    void SetMode(GradientMode mode) { m_Mode = mode; }

private:
    GradientKeysView GetKeysView() const;

    ColorRGBAf m_Keys[kMaxGradientKeys];
    uint16_t m_ColorTimes[kMaxGradientKeys];
    uint16_t m_AlphaTimes[kMaxGradientKeys];
    int32_t m_Mode;
    uint8_t m_NumColorKeys;
    uint8_t m_NumAlphaKeys;
};

template <GradientMode kMode> GradientColorLanes Gradient::EvaluateHDR(const Vector4f& times) const
{
    GradientColorLanes lanes;
    EvaluateGradientHDR(GetKeysView(), kMode, times, lanes);
    return lanes;
}

template <GradientMode kMode> void Gradient::Evaluate(const Vector4f& times, ColorRGBA32 (&out)[4]) const
{
    const GradientColorLanes lanes = EvaluateHDR<kMode>(times);
    for (int i = 0; i < 4; ++i)
        out[i].Set(ColorRGBAf(lanes.r[i], lanes.g[i], lanes.b[i], lanes.a[i]));
}

template <class TransferFunction> void Gradient::Transfer(TransferFunction& transfer)
{
    static const char* const kKeyNames[kMaxGradientKeys] = {"key0", "key1", "key2", "key3",
                                                            "key4", "key5", "key6", "key7"};
    static const char* const kColorTimeNames[kMaxGradientKeys] = {"ctime0", "ctime1", "ctime2", "ctime3",
                                                                  "ctime4", "ctime5", "ctime6", "ctime7"};
    static const char* const kAlphaTimeNames[kMaxGradientKeys] = {"atime0", "atime1", "atime2", "atime3",
                                                                  "atime4", "atime5", "atime6", "atime7"};
    transfer.SetVersion(2);
    for (int i = 0; i < kMaxGradientKeys; ++i)
        transfer.Transfer(m_Keys[i], kKeyNames[i]);
    for (int i = 0; i < kMaxGradientKeys; ++i)
        transfer.Transfer(m_ColorTimes[i], kColorTimeNames[i]);
    for (int i = 0; i < kMaxGradientKeys; ++i)
        transfer.Transfer(m_AlphaTimes[i], kAlphaTimeNames[i]);
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_NumColorKeys, "m_NumColorKeys");
    transfer.Transfer(m_NumAlphaKeys, "m_NumAlphaKeys");
    transfer.Align();
    if (transfer.IsReading())
    {
        // A file may claim more keys than there are slots.
        SetNumColorKeys(m_NumColorKeys);
        SetNumAlphaKeys(m_NumAlphaKeys);
    }
}
