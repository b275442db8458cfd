#pragma once
// The value sources of particle settings: MinMaxCurve for scalars (a constant,
// a curve over a normalised input, or a per-particle random choice between two
// constants or two curves) and MinMaxGradient for colours; and the per-particle
// random value for an id.
//
//   MinMaxCurve lifetime(kMemParticles);
//   lifetime.Reset(kMinMaxStateCurve, 5.0f);       // 5 x t, polynomial form built
//   float v = lifetime.Evaluate(0.5f, GenerateRandom(seed + kStartLifetimeId));
//   Vector2f range = lifetime.FindMinMax();
//
// A value is owned by one module or setting; it is changed on the main thread
// (after the system's job is complete) and read by that system's job.
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/ParticleSystem/PolynomialCurve.h"

#include <cstdint>

enum ParticleSystemCurveMode : uint16_t
{
    kMinMaxStateScalar = 0,
    kMinMaxStateCurve = 1,
    kMinMaxStateTwoCurves = 2,
    kMinMaxStateTwoScalars = 3
};

enum ParticleSystemCurveEvalMode
{
    kEvalScalar = 0,
    kEvalOptimized = 1,
    kEvalOptimizedMinMax = 2,
    kEvalTwoScalars = 3,
    kEvalSlow = 4
};

enum ParticleSystemGradientMode : uint16_t
{
    kGradientStateColor = 0,
    kGradientStateGradient = 1,
    kGradientStateRandomBetweenTwoColors = 2,
    kGradientStateRandomBetweenTwoGradients = 3,
    kGradientStateRandomColor = 4
};

// The random value for a particle seed plus an id: a float in [0, 1], both ends included.
inline float GenerateRandom(uint32_t seedPlusId)
{
    const uint32_t x = seedPlusId;
    const uint32_t w = 1790253981u * x + 1900727103u;
    const uint32_t t = x ^ (x << 11);
    const uint32_t r = w ^ (w >> 19) ^ t ^ (t >> 8);
    const uint32_t bits = 0x34000001u;
    float scale;
    __builtin_memcpy(&scale, &bits, sizeof(scale));
    return float(r & 0x7FFFFFu) * scale;
}

struct MinMaxCurveBlock
{
    explicit MinMaxCurveBlock(MemLabelId label) : curve(label) {}
    AnimationCurve curve;
    OptimizedPolynomialCurve polynomial;
};

class MinMaxCurve
{
public:
    static const char* GetTypeString() { return "MinMaxCurve"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    explicit MinMaxCurve(MemLabelId label = kMemParticles);
    MinMaxCurve(const MinMaxCurve& other);
    MinMaxCurve& operator=(const MinMaxCurve& other);
    ~MinMaxCurve();

    void Reset(ParticleSystemCurveMode mode, float value);
    void ResetCurves();
    void ResetMinCurves();
    AnimationCurve& GetWritableCurve();
    AnimationCurve& GetWritableMinCurve();
    const AnimationCurve* GetCurve() const { return m_Max ? &m_Max->curve : nullptr; }
    const AnimationCurve* GetMinCurve() const { return m_Min ? &m_Min->curve : nullptr; }
    const OptimizedPolynomialCurve* GetPolynomial() const { return m_Max ? &m_Max->polynomial : nullptr; }
    const OptimizedPolynomialCurve* GetMinPolynomial() const { return m_Min ? &m_Min->polynomial : nullptr; }

    // Rebuilds the polynomial forms; records (and returns) whether all in use qualified.
    bool BuildCurves();
    bool IsOptimized() const { return (m_Flags & 1) != 0; }
    ParticleSystemCurveMode GetMode() const { return ParticleSystemCurveMode(minMaxState); }
    void SetMode(ParticleSystemCurveMode mode) { minMaxState = mode; }
    ParticleSystemCurveEvalMode GetEvalMode() const;

    // The value at t for the random value r.
    float Evaluate(float t, float r = 1.0f) const;

    Vector2f FindMinMax() const;
    Vector2f FindMinMaxIntegrated() const;
    Vector2f FindMinMaxDoubleIntegrated() const;
    bool CurvesSupportProcedural() const;

    MemLabelId GetLabel() const { return m_Label; }

    uint16_t minMaxState;
    float minScalar;
    float scalar;

private:
    MinMaxCurveBlock* EnsureBlock(MinMaxCurveBlock*& block);
    void FreeBlocks();
    template <class TransferFunction>
    void TransferCurve(TransferFunction& transfer, MinMaxCurveBlock*& block, const char* name, bool inUse);

    MemLabelId m_Label;
    uint8_t m_Flags;
    MinMaxCurveBlock* m_Min;
    MinMaxCurveBlock* m_Max;
};

// Widens range by the curve's values between its first and last key.
void CalculateCurveRangesValue(Vector2f& range, const AnimationCurve& curve);
// (scale, offset) that map range.x to 0 and range.y to 1.
Vector2f CalculateInverseLerpOffsetScale(const Vector2f& range);

struct OptimizedMinMaxGradient
{
    OptimizedGradient max;
    OptimizedGradient min;
};

// a blended towards b by the weight w (0 to 255) in exact integers: a + floor((w (b - a) + 128) / 256).
ColorRGBA32 BlendColor32(ColorRGBA32 a, ColorRGBA32 b, int w);

class MinMaxGradient
{
public:
    static const char* GetTypeString() { return "MinMaxGradient"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    explicit MinMaxGradient(MemLabelId label = kMemParticles);
    MinMaxGradient(const MinMaxGradient& other);
    MinMaxGradient& operator=(const MinMaxGradient& other);
    ~MinMaxGradient();

    void Reset(ParticleSystemGradientMode mode);
    void SetState(ParticleSystemGradientMode mode);
    ParticleSystemGradientMode GetMode() const { return ParticleSystemGradientMode(minMaxState); }
    Gradient& GetWritableMaxGradient();
    Gradient& GetWritableMinGradient();
    const Gradient* GetMaxGradient() const { return m_MaxGradient; }
    const Gradient* GetMinGradient() const { return m_MinGradient; }
    void InitializeOptimized(OptimizedMinMaxGradient& out) const;
    // The colour at t for the random value r (generic per-particle form).
    ColorRGBA32 Evaluate(float t, float r) const;

    ColorRGBAf minColor;
    ColorRGBAf maxColor;
    uint16_t minMaxState;

private:
    Gradient* Ensure(Gradient*& gradient);
    MemLabelId m_Label;
    Gradient* m_MinGradient;
    Gradient* m_MaxGradient;
};
