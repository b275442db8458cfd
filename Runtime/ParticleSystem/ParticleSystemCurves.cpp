/*
 * Evaluates, bounds and serialises particle settings that are a constant, a curve or gradient, or
 * a random mix of two, for floats and for colours. A float setting holds keyframe curves and a
 * polynomial form of each; BuildCurves derives the polynomials from the keys and the scalar and
 * records success in one flag bit, which evaluation and the integrated ranges use to choose their
 * path. A change to keys, scalar or mode therefore needs BuildCurves afterwards, which Reset does
 * for the curve modes and Transfer does after reading. Curve blocks and gradients are created on
 * first need and owned by their object. For colours the mode decides which gradients must exist,
 * and SetState creates them.
 */
#include "Runtime/ParticleSystem/ParticleSystemCurves.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Serialize/SerializeValueTypes.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Transform/MathSerializeTraits.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <type_traits>

namespace particle_curves_detail
{
// Two equal keys at 0 and 1 give a flat curve over the normalised input.
void SetTwoKeys(AnimationCurve& curve, float value)
{
    KeyframeTpl<float> keys[2] = {KeyframeTpl<float>(0.0f, value), KeyframeTpl<float>(1.0f, value)};
    curve.Assign(keys, keys + 2);
}
// With both inner slopes at 1, the cubic between (0, 0) and (1, 1) becomes the straight line y =
// t.
void SetLine(AnimationCurve& curve)
{
    KeyframeTpl<float> keys[2] = {KeyframeTpl<float>(0.0f, 0.0f), KeyframeTpl<float>(1.0f, 1.0f)};
    keys[0].outSlope = 1.0f;
    keys[1].inSlope = 1.0f;
    curve.Assign(keys, keys + 2);
}
// The 8-bit colour of older gradient records.
struct StoredColor32
{
    static const char* GetTypeString() { return "ColorRGBA"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.Transfer(rgba, "rgba"); }
    uint32_t rgba = 0xFFFFFFFFu;
};
Vector2f Ascending(float a, float b)
{
    return Vector2f(std::min(a, b), std::max(a, b));
}
// The scalar is applied only to the keyframe curve, because BuildCurves has already multiplied it
// into the polynomial. A missing block counts as 0.
float CurveValue(const MinMaxCurveBlock* block, float t, bool optimized, float scalar)
{
    if (block == nullptr)
        return 0.0f;
    if (optimized)
        return block->polynomial.Evaluate(t);
    float value = 0.0f;
    block->curve.EvaluateWithoutCache(t, value);
    return value * scalar;
}
} // namespace particle_curves_detail

using namespace particle_curves_detail;

MinMaxCurve::MinMaxCurve(MemLabelId label)
    : minMaxState(kMinMaxStateScalar), minScalar(1.0f), scalar(1.0f), m_Label(label), m_Flags(0), m_Min(nullptr),
      m_Max(nullptr)
{
}

// Delegating first sets both block pointers to null, which the assignment relies on: EnsureBlock
// tests them before it allocates.
MinMaxCurve::MinMaxCurve(const MinMaxCurve& other) : MinMaxCurve(other.m_Label)
{
    *this = other;
}

// Copies the contents of the blocks, not the pointers, so each object keeps its own. The target
// keeps its own label and allocates with it.
MinMaxCurve& MinMaxCurve::operator=(const MinMaxCurve& other)
{
    if (this == &other)
        return *this;
    minMaxState = other.minMaxState;
    minScalar = other.minScalar;
    scalar = other.scalar;
    // The flag can be copied without a rebuild because the blocks copied below bring their
    // polynomials with them.
    m_Flags = other.m_Flags;
    if (other.m_Max != nullptr)
        *EnsureBlock(m_Max) = *other.m_Max;
    if (other.m_Min != nullptr)
        *EnsureBlock(m_Min) = *other.m_Min;
    return *this;
}

MinMaxCurve::~MinMaxCurve()
{
    FreeBlocks();
}

void MinMaxCurve::FreeBlocks()
{
    ORRERY_DELETE(m_Min, m_Label);
    ORRERY_DELETE(m_Max, m_Label);
    m_Min = m_Max = nullptr;
}

// Takes the pointer by reference, so a new block is stored straight into m_Min or m_Max. A new
// block has clamped ends and a zeroed polynomial but no keys yet; callers fill those in.
MinMaxCurveBlock* MinMaxCurve::EnsureBlock(MinMaxCurveBlock*& block)
{
    if (block == nullptr)
    {
        block = ORRERY_NEW(MinMaxCurveBlock, m_Label)(m_Label);
        block->curve.SetPreInfinityInternal(kInternalClamp);
        block->curve.SetPostInfinityInternal(kInternalClamp);
        block->curve.SetRotationOrder(4);
        std::fill(&block->polynomial.segments[0][0], &block->polynomial.segments[0][0] + 8, 0.0f);
        block->polynomial.timeValue = 1.0f;
        block->polynomial.integralAtSplit = 0.0f;
    }
    return block;
}

// Makes the curve flat at 1, so that curve times scalar gives the constant: with scalar 5 the
// result is 5 at every t. A scalar within 1e-6 of zero gives a flat 0 instead. Only the keys
// change here; the polynomial stays as it was until BuildCurves.
void MinMaxCurve::ResetCurves()
{
    SetTwoKeys(EnsureBlock(m_Max)->curve, std::fabs(scalar) > 1e-6f ? 1.0f : 0.0f);
}

void MinMaxCurve::ResetMinCurves()
{
    SetTwoKeys(EnsureBlock(m_Min)->curve, std::fabs(minScalar) > 1e-6f ? 1.0f : 0.0f);
}

// Creates a flat curve on first use, so the reference is always valid. The polynomial is a
// separate copy of the shape, so after editing keys the caller must run BuildCurves before an
// optimised Evaluate can show the change.
AnimationCurve& MinMaxCurve::GetWritableCurve()
{
    if (m_Max == nullptr)
        ResetCurves();
    return m_Max->curve;
}

AnimationCurve& MinMaxCurve::GetWritableMinCurve()
{
    if (m_Min == nullptr)
        ResetMinCurves();
    return m_Min->curve;
}

void MinMaxCurve::Reset(ParticleSystemCurveMode mode, float value)
{
    minMaxState = mode;
    m_Flags = 0;
    // Both scalars are set before the resets below, which read them to choose between a flat 1 and
    // a flat 0.
    minScalar = scalar = value;
    if (m_Min != nullptr)
        ResetMinCurves();
    if (m_Max != nullptr)
        ResetCurves();
    // The curve modes replace the flat shape with a line from 0 to 1, so a value of 5 evaluates to
    // 5t. In the two-curve mode both lines are equal, so the random value makes no difference
    // until one of them is edited.
    if (mode == kMinMaxStateCurve || mode == kMinMaxStateTwoCurves)
    {
        SetLine(EnsureBlock(m_Max)->curve);
        if (mode == kMinMaxStateTwoCurves)
            SetLine(EnsureBlock(m_Min)->curve);
        BuildCurves();
    }
}

// The scalar is built into the coefficients, so changing it later has no effect on the optimised
// path until this runs again. The constant modes have nothing to build: they clear the bit and
// return false.
bool MinMaxCurve::BuildCurves()
{
    bool built = false;
    if (minMaxState == kMinMaxStateCurve || minMaxState == kMinMaxStateTwoCurves)
    {
        built = EnsureBlock(m_Max)->polynomial.BuildOptimizedCurve(m_Max->curve, scalar);
        // Both curves must qualify. If the maximum curve fails, the minimum is not tried and both
        // are evaluated from their keys, since one bit covers the pair.
        if (built && minMaxState == kMinMaxStateTwoCurves)
            built = EnsureBlock(m_Min)->polynomial.BuildOptimizedCurve(m_Min->curve, scalar);
    }
    m_Flags = built ? (m_Flags | 1) : (m_Flags & ~1);
    return built;
}

// The constant modes are tested first, so the optimised bit has no influence on them. The
// two-curve test has to come before the plain optimised one, which would otherwise ignore the
// minimum curve.
ParticleSystemCurveEvalMode MinMaxCurve::GetEvalMode() const
{
    if (minMaxState == kMinMaxStateTwoScalars)
        return kEvalTwoScalars;
    if (minMaxState == kMinMaxStateScalar)
        return kEvalScalar;
    if (minMaxState == kMinMaxStateTwoCurves && IsOptimized())
        return kEvalOptimizedMinMax;
    if (IsOptimized())
        return kEvalOptimized;
    return kEvalSlow;
}

float MinMaxCurve::Evaluate(float t, float r) const
{
    switch (GetEvalMode())
    {
    case kEvalScalar:
        return scalar;
    case kEvalTwoScalars:
        return minScalar + r * (scalar - minScalar);
    case kEvalOptimized:
        return m_Max->polynomial.Evaluate(t);
    case kEvalOptimizedMinMax:
    {
        const float lo = m_Min->polynomial.Evaluate(t), hi = m_Max->polynomial.Evaluate(t);
        return lo + r * (hi - lo);
    }
    case kEvalSlow:
    default:
    {
        // Both curves are scaled by scalar; minScalar matters only for two constants.
        const float hi = CurveValue(m_Max, t, false, scalar);
        if (minMaxState != kMinMaxStateTwoCurves)
            return hi;
        const float lo = CurveValue(m_Min, t, false, scalar);
        return lo + r * (hi - lo);
    }
    }
}

// Finds the exact extremes segment by segment: a cubic peaks either at its ends or where its
// derivative is zero. The range is only widened, so the caller must seed it, and an empty curve
// leaves it untouched.
void CalculateCurveRangesValue(Vector2f& range, const AnimationCurve& curve)
{
    const int keys = curve.GetKeyCount();
    if (keys == 0)
        return;
    auto widen = [&range](float v)
    {
        range.x = std::min(range.x, v);
        range.y = std::max(range.y, v);
    };
    widen(curve.GetKey(0).value);
    for (int i = 0; i + 1 < keys; ++i)
    {
        AnimationCurve::Cache cache;
        curve.CalculateCacheData(cache, i, i + 1, 0.0f);
        // The segment is a*u^3 + b*u^2 + c*u + d, where u is the time since its left key.
        const float a = cache.coeff[0], b = cache.coeff[1], c = cache.coeff[2], d = cache.coeff[3];
        auto at = [&](float u) { return d + u * (c + u * (b + u * a)); };
        const float span = curve.GetKey(i + 1).time - curve.GetKey(i).time;
        widen(at(span));
        // Roots outside the segment are dropped, because the cubic does not apply there. The right
        // end is excluded since its value has already been included.
        auto consider = [&](float u)
        {
            if (u >= 0.0f && curve.GetKey(i).time + u < curve.GetKey(i + 1).time)
                widen(at(u));
        };
        if (std::fabs(3.0f * a) < 1e-5f)
        {
            if (std::fabs(2.0f * b) > 1e-5f)
                consider(-c / (2.0f * b));
        }
        else
        {
            // Discriminant of the derivative 3a*u^2 + 2b*u + c. When it is negative the segment
            // has no turning point.
            const float disc = 4.0f * b * b - 12.0f * a * c;
            if (disc >= 0.0f)
            {
                consider((std::sqrt(disc) - 2.0f * b) / (6.0f * a));
                consider((-std::sqrt(disc) - 2.0f * b) / (6.0f * a));
            }
        }
    }
}

Vector2f CalculateInverseLerpOffsetScale(const Vector2f& range)
{
    // The range (2, 6) gives scale 0.25 and offset -0.5, so 2 maps to 0 and 6 to 1. A range of
    // almost no width avoids the division; range.x still maps to 0, because the offset is minus
    // its square.
    const float scale = std::fabs(range.y - range.x) > 1e-9f ? 1.0f / (range.y - range.x) : range.x;
    return Vector2f(scale, -range.x * scale);
}

Vector2f MinMaxCurve::FindMinMax() const
{
    if (minMaxState == kMinMaxStateTwoScalars)
        return Ascending(minScalar, scalar);
    // The single constant reports the span between 0 and itself, so -3 gives (-3, 0), whereas two
    // constants report just the span between them.
    if (minMaxState == kMinMaxStateScalar)
        return Vector2f(std::min(0.0f, scalar), std::max(0.0f, scalar));
    // Starts inverted, so the first value widened in replaces both ends.
    Vector2f range(std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity());
    if (m_Max != nullptr)
        CalculateCurveRangesValue(range, m_Max->curve);
    if (minMaxState == kMinMaxStateTwoCurves && m_Min != nullptr)
        CalculateCurveRangesValue(range, m_Min->curve);
    // The curve range is in unscaled key values. A negative scalar swaps the ends, so they are
    // sorted again: (0, 1) with scalar -2 becomes (-2, 0).
    return Ascending(range.x * scalar, range.y * scalar);
}

namespace particle_curves_detail
{
template <bool kDouble>
Vector2f IntegratedRange(const MinMaxCurve& value, const MinMaxCurveBlock* max, const MinMaxCurveBlock* min)
{
    // An integral starts at 0, so the result always includes 0.
    Vector2f out(0.0f, 0.0f);
    auto unite = [&out](const Vector2f& r)
    {
        out.x = std::min(out.x, r.x);
        out.y = std::max(out.y, r.y);
    };
    const bool two = value.minMaxState == kMinMaxStateTwoCurves && min != nullptr;
    if (value.IsOptimized())
    {
        // With a single curve the list holds it twice; uniting the same range again changes
        // nothing.
        for (const MinMaxCurveBlock* block : {max, two ? min : max})
        {
            // Integrates a copy, so the polynomial that Evaluate reads stays as BuildCurves left
            // it. The scalar is already in its coefficients.
            OptimizedPolynomialCurve poly = block->polynomial;
            if (kDouble)
                poly.DoubleIntegrate(), unite(poly.FindMinMaxDoubleIntegrated());
            else
                poly.Integrate(), unite(poly.FindMinMaxIntegrated());
        }
        return out;
    }
    for (const MinMaxCurveBlock* block : {max, two ? min : max})
    {
        // A zero result means the curve can be turned into a polynomial. Curves that cannot are
        // skipped and add nothing to the range.
        if (block == nullptr || PolynomialCurve::IsValidPolynomialCurve(block->curve) != 0)
            continue;
        PolynomialCurve poly;
        poly.BuildCurve(block->curve, value.scalar);
        if (kDouble)
            poly.DoubleIntegrate(), unite(poly.FindMinMaxDoubleIntegrated());
        else
            poly.Integrate(), unite(poly.FindMinMaxIntegrated());
    }
    return out;
}
} // namespace particle_curves_detail

Vector2f MinMaxCurve::FindMinMaxIntegrated() const
{
    if (minMaxState == kMinMaxStateTwoScalars)
        return Ascending(minScalar, scalar);
    // Integrated over t from 0 to 1, a constant c grows steadily from 0 to c.
    if (minMaxState == kMinMaxStateScalar)
        return Vector2f(std::min(0.0f, scalar), std::max(0.0f, scalar));
    if (m_Max == nullptr)
        return Vector2f(0.0f, 0.0f);
    return IntegratedRange<false>(*this, m_Max, m_Min);
}

Vector2f MinMaxCurve::FindMinMaxDoubleIntegrated() const
{
    if (minMaxState == kMinMaxStateTwoScalars)
        return Ascending(minScalar * 0.5f, scalar * 0.5f);
    // Integrating a constant c twice gives c*t^2/2, which reaches c/2 at t = 1: a scalar of 4
    // gives (0, 2).
    if (minMaxState == kMinMaxStateScalar)
        return Vector2f(std::min(0.0f, 0.5f * scalar), std::max(0.0f, 0.5f * scalar));
    if (m_Max == nullptr)
        return Vector2f(0.0f, 0.0f);
    return IntegratedRange<true>(*this, m_Max, m_Min);
}

// Tests the keys themselves and not the optimised bit, so the answer does not depend on
// BuildCurves having run. Constants always qualify; in the two-curve mode both curves must exist
// and be valid.
bool MinMaxCurve::CurvesSupportProcedural() const
{
    if (minMaxState == kMinMaxStateScalar || minMaxState == kMinMaxStateTwoScalars)
        return true;
    if (m_Max == nullptr || PolynomialCurve::IsValidPolynomialCurve(m_Max->curve) != 0)
        return false;
    return minMaxState != kMinMaxStateTwoCurves ||
           (m_Min != nullptr && PolynomialCurve::IsValidPolynomialCurve(m_Min->curve) == 0);
}

template <class TransferFunction>
void MinMaxCurve::TransferCurve(TransferFunction& transfer, MinMaxCurveBlock*& block, const char* name, bool inUse)
{
    if (inUse)
    {
        transfer.Transfer(EnsureBlock(block)->curve, name);
        return;
    }
    // A curve the mode does not use: written empty, read and discarded.
    AnimationCurve unused(m_Label);
    transfer.Transfer(unused, name);
}

// The mode goes first because everything after it depends on it: which blocks are created, and
// which curves are kept or discarded.
template <class TransferFunction> void MinMaxCurve::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(minMaxState, "minMaxState");
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        if (minMaxState == kMinMaxStateCurve || minMaxState == kMinMaxStateTwoCurves)
            EnsureBlock(m_Max);
        if (minMaxState == kMinMaxStateTwoCurves)
            EnsureBlock(m_Min);
        return;
    }
    else
    {
        transfer.Transfer(scalar, "scalar");
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        {
            if (transfer.IsVersionSmallerOrEqual(1) && minMaxState == kMinMaxStateTwoScalars)
            {
                // The two constants were stored as the first keys of two curves.
                AnimationCurve stored(m_Label);
                transfer.Transfer(stored, "minCurve");
                // The stored keys are relative to the old scalar, so minScalar must be worked out
                // before scalar is overwritten below. With scalar 10 and first keys 0.2 and 0.5,
                // the constants become 2 and 5. A curve without keys gives 0.
                minScalar = stored.GetKeyCount() > 0 ? stored.GetKey(0).value * scalar : 0.0f;
                AnimationCurve storedMax(m_Label);
                transfer.Transfer(storedMax, "maxCurve");
                scalar = storedMax.GetKeyCount() > 0 ? storedMax.GetKey(0).value * scalar : 0.0f;
                BuildCurves();
                return;
            }
        }
        transfer.Transfer(minScalar, "minScalar");
        const bool usesMax = minMaxState == kMinMaxStateCurve || minMaxState == kMinMaxStateTwoCurves;
        TransferCurve(transfer, m_Max, "maxCurve", usesMax);
        TransferCurve(transfer, m_Min, "minCurve", minMaxState == kMinMaxStateTwoCurves);
        // Polynomials are not stored, so they are rebuilt once the scalar and the keys have both
        // been read.
        if (transfer.IsReading())
            BuildCurves();
    }
}

INSTANTIATE_TEMPLATE_TRANSFER(MinMaxCurve)

MinMaxGradient::MinMaxGradient(MemLabelId label)
    : minColor(1.0f, 1.0f, 1.0f, 1.0f), maxColor(1.0f, 1.0f, 1.0f, 1.0f), minMaxState(kGradientStateColor),
      m_Label(label), m_MinGradient(nullptr), m_MaxGradient(nullptr)
{
}

MinMaxGradient::MinMaxGradient(const MinMaxGradient& other) : MinMaxGradient(other.m_Label)
{
    *this = other;
}

// Copies gradient contents into gradients owned by this object and allocated with its own label.
MinMaxGradient& MinMaxGradient::operator=(const MinMaxGradient& other)
{
    if (this == &other)
        return *this;
    minColor = other.minColor;
    maxColor = other.maxColor;
    minMaxState = other.minMaxState;
    if (other.m_MaxGradient != nullptr)
        *Ensure(m_MaxGradient) = *other.m_MaxGradient;
    if (other.m_MinGradient != nullptr)
        *Ensure(m_MinGradient) = *other.m_MinGradient;
    return *this;
}

MinMaxGradient::~MinMaxGradient()
{
    ORRERY_DELETE(m_MinGradient, m_Label);
    ORRERY_DELETE(m_MaxGradient, m_Label);
}

Gradient* MinMaxGradient::Ensure(Gradient*& gradient)
{
    if (gradient == nullptr)
        gradient = ORRERY_NEW(Gradient, m_Label)();
    return gradient;
}

Gradient& MinMaxGradient::GetWritableMaxGradient()
{
    return *Ensure(m_MaxGradient);
}

Gradient& MinMaxGradient::GetWritableMinGradient()
{
    return *Ensure(m_MinGradient);
}

void MinMaxGradient::Reset(ParticleSystemGradientMode mode)
{
    minColor = maxColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    // Existing gradients go back to the default here, and SetState creates any missing ones in
    // that same state.
    if (m_MaxGradient != nullptr)
        *m_MaxGradient = Gradient();
    if (m_MinGradient != nullptr)
        *m_MinGradient = Gradient();
    SetState(mode);
}

// Creates the gradients the mode needs; Evaluate and InitializeOptimized use them without a null
// check, so the mode should be changed through here and not by writing minMaxState. Gradients the
// new mode does not need are kept.
void MinMaxGradient::SetState(ParticleSystemGradientMode mode)
{
    minMaxState = mode;
    if (mode == kGradientStateGradient || mode == kGradientStateRandomBetweenTwoGradients ||
        mode == kGradientStateRandomColor)
        Ensure(m_MaxGradient);
    if (mode == kGradientStateRandomBetweenTwoGradients)
        Ensure(m_MinGradient);
}

// Fills only the parts the mode reads. In the plain colour modes out is left untouched.
void MinMaxGradient::InitializeOptimized(OptimizedMinMaxGradient& out) const
{
    if (minMaxState == kGradientStateGradient || minMaxState == kGradientStateRandomColor ||
        minMaxState == kGradientStateRandomBetweenTwoGradients)
        m_MaxGradient->InitializeOptimized(out.max);
    if (minMaxState == kGradientStateRandomBetweenTwoGradients)
        m_MinGradient->InitializeOptimized(out.min);
}

namespace particle_curves_detail
{
// The gradient evaluates four positions at a time, so t is repeated in all four and the first
// result is taken.
ColorRGBA32 GradientAt(const Gradient& gradient, float t)
{
    ColorRGBA32 colors[4];
    gradient.Evaluate(Vector4f(t, t, t, t), colors);
    return colors[0];
}
ColorRGBA32 Mix(ColorRGBA32 a, ColorRGBA32 b, float r)
{
    // Expects r in 0 to 1, giving a weight of 0 to 255; the fraction is cut off, so 0.5 becomes
    // 127.
    return BlendColor32(a, b, int(r * 255.0f));
}
} // namespace particle_curves_detail

ColorRGBA32 BlendColor32(ColorRGBA32 a, ColorRGBA32 b, int w)
{
    // Adding 128 before the shift rounds to nearest. From 200 to 100 with w = 128: (-12800 + 128)
    // >> 8 = -50, giving 150. Weight 0 returns x exactly, but 255 is just short of a full 256, so
    // 0 to 255 ends at 254. For weights in range the result stays between x and y, so the cast
    // cannot wrap.
    auto channel = [w](int x, int y) { return uint8_t(x + (((y - x) * w + 128) >> 8)); };
    return ColorRGBA32(channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), channel(a.a, b.a));
}

ColorRGBA32 MinMaxGradient::Evaluate(float t, float r) const
{
    switch (minMaxState)
    {
    case kGradientStateGradient:
        return GradientAt(*m_MaxGradient, t);
    case kGradientStateRandomBetweenTwoColors:
        return Mix(ColorRGBA32(minColor), ColorRGBA32(maxColor), r);
    case kGradientStateRandomBetweenTwoGradients:
        return Mix(GradientAt(*m_MinGradient, t), GradientAt(*m_MaxGradient, t), r);
    // Here r is the position in the gradient and t is ignored, so a particle that keeps its r
    // keeps one colour.
    case kGradientStateRandomColor:
        return GradientAt(*m_MaxGradient, r);
    // The single colour is maxColor; minColor plays no part. Unknown mode values end up here too.
    case kGradientStateColor:
    default:
        return ColorRGBA32(maxColor);
    }
}

template <class TransferFunction> void MinMaxGradient::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(minMaxState, "minMaxState");
    transfer.Align();
    // Set once the old colour form has been read, so the same two names are not read again as
    // float colours.
    bool converted = false;
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            // Older records held 8-bit colours; a missing one stays opaque white.
            StoredColor32 lo, hi;
            transfer.Transfer(lo, "minColor");
            transfer.Transfer(hi, "maxColor");
            minColor = ColorRGBAf(ColorRGBA32(lo.rgba));
            maxColor = ColorRGBAf(ColorRGBA32(hi.rgba));
            converted = true;
        }
    }
    if (!converted)
    {
        transfer.Transfer(minColor, "minColor");
        transfer.Transfer(maxColor, "maxColor");
    }
    const bool usesMax = minMaxState == kGradientStateGradient ||
                         minMaxState == kGradientStateRandomBetweenTwoGradients ||
                         minMaxState == kGradientStateRandomColor;
    const bool usesMin = minMaxState == kGradientStateRandomBetweenTwoGradients;
    // As with the curves, both gradient names are present in every mode; one the mode does not use
    // is written as a default and discarded on reading.
    if (usesMax)
        transfer.Transfer(*Ensure(m_MaxGradient), "maxGradient");
    else
    {
        Gradient unused;
        transfer.Transfer(unused, "maxGradient");
    }
    if (usesMin)
        transfer.Transfer(*Ensure(m_MinGradient), "minGradient");
    else
    {
        Gradient unused;
        transfer.Transfer(unused, "minGradient");
    }
    // Checks the keys of every gradient held after a read, including one left from an earlier mode
    // that this record did not fill.
    if (transfer.IsReading())
    {
        if (m_MaxGradient != nullptr)
            m_MaxGradient->ValidateColorKeys(), m_MaxGradient->ValidateAlphaKeys();
        if (m_MinGradient != nullptr)
            m_MinGradient->ValidateColorKeys(), m_MinGradient->ValidateAlphaKeys();
    }
}

INSTANTIATE_TEMPLATE_TRANSFER(MinMaxGradient)
