/*
 * Turns animation curves into piecewise cubics and evaluates them, or their first or second
 * integral over time, by formula instead of by stepping. Both curve types follow the same path: a
 * validity test, a build that copies the cubics between keys and multiplies them by the scale,
 * then at most one of Integrate and DoubleIntegrate, which rescale the coefficients in place.
 * After that only the matching evaluate and min/max methods give meaningful results, and nothing
 * in the data records which form it holds. The range searches solve for extrema with the cubic
 * root solver or, for the double integral, take samples.
 */
#include "Runtime/ParticleSystem/PolynomialCurve.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace polynomial_curve_detail
{
// Horner form, highest power first; u is time since the start of the segment, not curve time.
float EvalCubic(const float* c, float u)
{
    return c[3] + u * (c[2] + u * (c[1] + u * c[0]));
}
// u * cubic: the once-integrated form on scaled coefficients.
float EvalIntegratedCubic(const float* c, float u)
{
    return u * EvalCubic(c, u);
}
// Expects coefficients scaled by 1/20, 1/12, 1/6 and 1/2: c0 u^3 integrates to c0 u^4 / 4 and then
// to c0 u^5 / 20, which is u^2 times a scaled cubic term.
float EvalDoubleIntegratedCubic(const float* c, float u)
{
    return u * u * EvalCubic(c, u);
}
void Scale(float* c, float a, float b, float d, float e)
{
    c[0] *= a;
    c[1] *= b;
    c[2] *= d;
    c[3] *= e;
}
// Fetches the cubic between keys lhs and lhs + 1, so lhs + 1 must be an existing key.
void SegmentCubic(const AnimationCurve& curve, int lhs, float* out)
{
    AnimationCurve::Cache cache;
    curve.CalculateCacheData(cache, lhs, lhs + 1, 0.0f);
    for (int k = 0; k < 4; ++k)
        out[k] = cache.coeff[k];
}
void Widen(Vector2f& range, float v)
{
    range.x = std::min(range.x, v);
    range.y = std::max(range.y, v);
}
// Widens range by the integral at the interior extrema and the end of one segment.
template <class Integral>
void WidenBySegment(Vector2f& range, const float* integrated, float start, float end, Integral&& integral)
{
    // Multiplying the integrated coefficients by 4, 3 and 2 gives back the original cubic. Its
    // zeros are where the integral can turn, so they are the only interior points to test.
    float roots[3];
    const int n = CubicPolynomialRootsGeneric(roots, integrated[0] * 4.0, integrated[1] * 3.0, integrated[2] * 2.0,
                                              integrated[3]);
    for (int i = 0; i < n; ++i)
        if (start + roots[i] >= start && start + roots[i] < end)
            Widen(range, integral(start + roots[i]));
    Widen(range, integral(end));
}
} // namespace polynomial_curve_detail

using namespace polynomial_curve_detail;

// Curves of 0 or 1 key pass wherever the key lies, since they become constants. With 2 or 3 keys
// the first must lie at 0 and the last at 1, within 0.0001, because this form has no flat segments
// to fill a gap.
bool OptimizedPolynomialCurve::IsValidOptimizedPolynomialCurve(const AnimationCurve& curve)
{
    const int keys = curve.GetKeyCount();
    if (keys > 3)
        return false;
    if (keys <= 1)
        return true;
    return std::fabs(curve.GetKey(0).time) <= 0.0001f && std::fabs(curve.GetKey(keys - 1).time - 1.0f) <= 0.0001f;
}

bool OptimizedPolynomialCurve::BuildOptimizedCurve(const AnimationCurve& curve, float scale)
{
    if (!IsValidOptimizedPolynomialCurve(curve))
        return false;
    // Resetting everything first lets the early returns below leave a complete curve: no keys
    // gives 0 everywhere, one key a constant in both segments.
    std::fill(&segments[0][0], &segments[0][0] + 8, 0.0f);
    timeValue = 1.0f;
    integralAtSplit = 0.0f;
    const int keys = curve.GetKeyCount();
    if (keys == 0)
        return true;
    if (keys == 1)
    {
        segments[0][3] = segments[1][3] = curve.GetKey(0).value * scale;
        return true;
    }
    float candidates[2] = {1.0f, 1.0f};
    for (int i = 0; i < 2; ++i)
    {
        if (i + 1 < keys)
        {
            SegmentCubic(curve, i, segments[i]);
            candidates[i] = curve.GetKey(i).time;
        }
        else
        {
            // With two keys the single cubic is copied into segment 1 and the split stays at 1, so
            // times up to 1 use segment 0. Keys at 0, 0.4 and 1 give a split of 0.4 instead.
            std::copy(segments[i - 1], segments[i - 1] + 4, segments[i]);
            candidates[i] = 1.0f;
        }
    }
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 4; ++k)
            segments[i][k] *= scale;
    timeValue = candidates[1];
    return true;
}

float OptimizedPolynomialCurve::Evaluate(float t) const
{
    return t <= timeValue ? EvalCubic(segments[0], t) : EvalCubic(segments[1], t - timeValue);
}

// Works in place on a freshly built curve; a second call would scale the coefficients again.
void OptimizedPolynomialCurve::Integrate()
{
    for (auto& s : segments)
        Scale(s, 1.0f / 4.0f, 1.0f / 3.0f, 1.0f / 2.0f, 1.0f);
}

void OptimizedPolynomialCurve::DoubleIntegrate()
{
    // The first integral at the split is taken from an integrated copy, because the members still
    // hold the plain cubic and need different factors below.
    OptimizedPolynomialCurve once = *this;
    once.Integrate();
    integralAtSplit = EvalIntegratedCubic(once.segments[0], timeValue);
    for (auto& s : segments)
        Scale(s, 1.0f / 20.0f, 1.0f / 12.0f, 1.0f / 6.0f, 1.0f / 2.0f);
}

float OptimizedPolynomialCurve::EvaluateIntegrated(float t) const
{
    // Each segment adds the part of t it covers: with a split of 0.4, t = 0.7 takes segment 0 up
    // to 0.4 and segment 1 for 0.3. Before the split the second term is 0.
    return EvalIntegratedCubic(segments[0], std::min(t, timeValue)) +
           EvalIntegratedCubic(segments[1], std::max(t - timeValue, 0.0f));
}

float OptimizedPolynomialCurve::EvaluateDoubleIntegrated(float t) const
{
    // Past the split, the first integral reached there keeps contributing linearly. For a constant
    // 2 split at 0.4, t = 0.7 gives 0.16 + 0.09 + 0.3 * 0.8 = 0.49, which is 0.7 squared.
    const float after = std::max(t - timeValue, 0.0f);
    return EvalDoubleIntegratedCubic(segments[0], std::min(t, timeValue)) +
           EvalDoubleIntegratedCubic(segments[1], after) + after * integralAtSplit;
}

Vector2f OptimizedPolynomialCurve::FindMinMaxIntegrated() const
{
    // The range starts at 0 because the integral is 0 at time 0, so the result always includes 0.
    Vector2f range(0.0f, 0.0f);
    auto integral = [this](float t) { return EvaluateIntegrated(t); };
    WidenBySegment(range, segments[0], 0.0f, timeValue, integral);
    // Segment 1 runs in local time from the split.
    float roots[3];
    const int n = CubicPolynomialRootsGeneric(roots, segments[1][0] * 4.0, segments[1][1] * 3.0, segments[1][2] * 2.0,
                                              segments[1][3]);
    for (int i = 0; i < n; ++i)
        if (roots[i] >= 0.0f && timeValue + roots[i] < 1.0f)
            Widen(range, integral(timeValue + roots[i]));
    Widen(range, integral(1.0f));
    return range;
}

Vector2f OptimizedPolynomialCurve::FindMinMaxDoubleIntegrated() const
{
    // Samples at 0.05, 0.10 and so on up to 1 instead of solving, as the derivative here is no
    // longer a cubic. The range is therefore an approximation between samples.
    Vector2f range(0.0f, 0.0f);
    for (int i = 1; i <= 20; ++i)
        Widen(range, EvaluateDoubleIntegrated(float(i) * 0.05f));
    return range;
}

int PolynomialCurve::IsValidPolynomialCurve(const AnimationCurve& curve)
{
    const int keys = curve.GetKeyCount();
    if (keys == 0)
        return 0;
    // Counts the segments BuildCurve would need: one per key pair, plus a flat one on each side
    // where the keys do not reach 0 or 1. Eight keys from 0.1 to 0.9 need 7 + 1 + 1 = 9, one more
    // than fits. Looping only matters on a side with such a gap.
    int count = keys - 1;
    auto looped = [](int mode) { return mode == 2 || mode == 4; };
    if (curve.GetKey(0).time != 0.0f)
    {
        if (looped(curve.GetPreInfinity()))
            return 1;
        ++count;
    }
    if (curve.GetKey(keys - 1).time != 1.0f)
    {
        if (looped(curve.GetPostInfinity()))
            return 2;
        ++count;
    }
    return count >= 9 ? 3 : 0;
}

bool PolynomialCurve::BuildCurve(const AnimationCurve& curve, float scale)
{
    std::fill(&segments[0][0], &segments[0][0] + kMaxNumSegments * 4, 0.0f);
    std::fill(integrationCache, integrationCache + kMaxNumSegments, 0.0f);
    std::fill(doubleIntegrationCache, doubleIntegrationCache + kMaxNumSegments, 0.0f);
    std::fill(times, times + kMaxNumSegments, 0.0f);
    segmentCount = 1;
    // times holds the end of each segment. The last end is 1.01 rather than 1, so a time slightly
    // above 1 through rounding still finds a segment.
    times[0] = 1.01f;
    const int keys = curve.GetKeyCount();
    if (keys == 0)
    {
        // An empty curve becomes the constant scale here, while the two-segment form gives 0 for
        // it.
        segments[0][3] = scale;
        return true;
    }
    if (keys == 1)
    {
        segments[0][3] = curve.GetKey(0).value * scale;
        return true;
    }
    // Keys at 0.2, 0.6 and 0.9 give four segments ending at 0.2, 0.6, 0.9 and 1.01, the first and
    // last of them flat. The bounds on n drop whatever exceeds the eight segments.
    int n = 0;
    if (curve.GetKey(0).time != 0.0f)
    {
        segments[n][3] = curve.GetKey(0).value;
        times[n++] = curve.GetKey(0).time;
    }
    for (int i = 0; i + 1 < keys && n < kMaxNumSegments; ++i)
    {
        SegmentCubic(curve, i, segments[n]);
        times[n++] = curve.GetKey(i + 1).time;
    }
    if (curve.GetKey(keys - 1).time != 1.0f && n < kMaxNumSegments)
    {
        segments[n][3] = curve.GetKey(keys - 1).value;
        times[n++] = 1.0f;
    }
    times[n - 1] = 1.01f;
    segmentCount = n;
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 4; ++k)
            segments[i][k] *= scale;
    return true;
}

// Entry i is the integral from 0 to the start of segment i, so the last segment's own integral is
// not needed. It divides by 4, 3 and 2 itself and must run before the coefficients are scaled.
void PolynomialCurve::GenerateIntegrationCache()
{
    integrationCache[0] = 0.0f;
    for (int i = 0; i + 1 < segmentCount; ++i)
    {
        const float* c = segments[i];
        const float d = times[i] - SegmentStart(i);
        const float integral = d * (c[3] + d * (c[2] / 2.0f + d * (c[1] / 3.0f + d * c[0] / 4.0f)));
        integrationCache[i + 1] = integrationCache[i] + integral;
    }
}

// Needs the first cache and coefficients already scaled for double integration. Each step adds the
// integral at the segment's start times its length, plus the segment's own double integral.
void PolynomialCurve::GenerateDoubleIntegrationCache()
{
    doubleIntegrationCache[0] = 0.0f;
    for (int i = 0; i + 1 < segmentCount; ++i)
    {
        const float d = std::max(times[i] - SegmentStart(i), 0.0f);
        doubleIntegrationCache[i + 1] =
            doubleIntegrationCache[i] + integrationCache[i] * d + EvalDoubleIntegratedCubic(segments[i], d);
    }
}

void PolynomialCurve::Integrate()
{
    GenerateIntegrationCache();
    for (int i = 0; i < segmentCount; ++i)
        Scale(segments[i], 1.0f / 4.0f, 1.0f / 3.0f, 1.0f / 2.0f, 1.0f);
}

// The order matters: the first cache reads the plain cubics, the second the scaled ones.
void PolynomialCurve::DoubleIntegrate()
{
    GenerateIntegrationCache();
    for (int i = 0; i < segmentCount; ++i)
        Scale(segments[i], 1.0f / 20.0f, 1.0f / 12.0f, 1.0f / 6.0f, 1.0f / 2.0f);
    GenerateDoubleIntegrationCache();
}

// A time exactly on a key belongs to the earlier segment. Past 1.01 the result is -1, for which
// the evaluate methods return 1; a negative time extrapolates segment 0.
int PolynomialCurve::FindSegment(float t) const
{
    for (int i = 0; i < segmentCount; ++i)
        if (times[i] >= t)
            return i;
    return -1;
}

float PolynomialCurve::Evaluate(float t) const
{
    const int i = FindSegment(t);
    return i < 0 ? 1.0f : EvalCubic(segments[i], t - SegmentStart(i));
}

float PolynomialCurve::EvaluateIntegrated(float t) const
{
    const int i = FindSegment(t);
    return i < 0 ? 1.0f : integrationCache[i] + EvalIntegratedCubic(segments[i], t - SegmentStart(i));
}

float PolynomialCurve::EvaluateDoubleIntegrated(float t) const
{
    const int i = FindSegment(t);
    if (i < 0)
        return 1.0f;
    const float u = t - SegmentStart(i);
    return doubleIntegrationCache[i] + u * integrationCache[i] + EvalDoubleIntegratedCubic(segments[i], u);
}

Vector2f PolynomialCurve::FindMinMaxIntegrated() const
{
    Vector2f range(0.0f, 0.0f);
    for (int i = 0; i < segmentCount; ++i)
    {
        const float start = SegmentStart(i);
        float roots[3];
        const float* c = segments[i];
        const int n = CubicPolynomialRootsGeneric(roots, c[0] * 4.0, c[1] * 3.0, c[2] * 2.0, c[3]);
        for (int r = 0; r < n; ++r)
            if (roots[r] >= 0.0f && start + roots[r] < times[i])
                Widen(range, EvaluateIntegrated(start + roots[r]));
        // The last segment ends at 1.01 in times, so its end point is cut back to 1.
        Widen(range, EvaluateIntegrated(std::min(times[i], 1.0f)));
    }
    return range;
}

Vector2f PolynomialCurve::FindMinMaxDoubleIntegrated() const
{
    Vector2f range(0.0f, 0.0f);
    for (int i = 1; i <= 20; ++i)
        Widen(range, EvaluateDoubleIntegrated(float(i) * 0.05f));
    return range;
}

// Finds one real root by Cardano's method, divides it out and solves the remaining quadratic.
// Roots come unsorted, and a double root can appear twice. A leading coefficient below 0.0001 in
// size is treated as 0.
int CubicPolynomialRootsGeneric(float* roots, double a, double b, double c, double d)
{
    if (std::fabs(a) >= 0.0001)
    {
        // Substituting x = y - g removes the square term and leaves y^3 + 3h y + 2q = 0. The sign
        // of D then tells one real root (positive) from three.
        const double g = b / (3.0 * a);
        const double h = c / (3.0 * a) - g * g;
        const double q = d / (2.0 * a) + g * g * g - (c / a) * g / 2.0;
        const double D = h * h * h + q * q;
        double root;
        if (D > 0.0)
        {
            const double s = std::sqrt(D) - q;
            const double m = std::cbrt(s);
            root = m - g - (m != 0.0 ? h / m : 0.0);
        }
        else
        {
            // Three real roots, found by trigonometry. For x^3 - x, h is -1/3 and q is 0, so k is
            // 1.1547 and the candidates are 1, -1 and 0; the largest, 1, is divided out.
            const double rho = std::sqrt(-h * h * h);
            const double phi = std::acos(std::clamp(-q / rho, -1.0, 1.0));
            const double cubeRoot = std::cbrt(rho);
            const double k = cubeRoot - h / cubeRoot;
            const double c0 = k * std::cos(phi / 3.0) - g;
            const double c1 = k * std::cos((phi + double(6.2831855f)) / 3.0) - g;
            const double c2 = k * std::cos((phi + double(12.566371f)) / 3.0) - g;
            root = std::max(c0, std::max(c1, c2));
        }
        const float r = float(root);
        roots[0] = r;
        // Coefficients of a x^2 + qb x + qc, the cubic divided by (x - r). For x^3 - x and r = 1
        // this is x^2 + x, giving 0 and -1.
        const double qb = r * a + b;
        const double qc = r * b + c + double(r) * r * a;
        const double disc = qb * qb - 4.0 * a * qc;
        if (disc < 0.0)
            return 1;
        roots[1] = float((std::sqrt(disc) - qb) / (2.0 * a));
        roots[2] = float((-std::sqrt(disc) - qb) / (2.0 * a));
        return 3;
    }
    if (std::fabs(b) < 0.00001)
    {
        if (std::fabs(c) > 0.00001)
        {
            roots[0] = float(-d / c);
            return 1;
        }
        // A constant has no isolated root, so a curve that is 0 over a segment adds no interior
        // extremum.
        return 0;
    }
    const double disc = c * c - 4.0 * b * d;
    if (disc < 0.0)
        return 0;
    roots[0] = float((std::sqrt(disc) - c) / (2.0 * b));
    roots[1] = float((-std::sqrt(disc) - c) / (2.0 * b));
    return 2;
}
