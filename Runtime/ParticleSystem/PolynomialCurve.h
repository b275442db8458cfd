#pragma once
// Particle curves as piecewise cubics in normalised time, built once when a
// curve changes and evaluated per particle with a few multiply-adds. A cubic is
// (c0, c1, c2, c3): c0 u^3 + c1 u^2 + c2 u + c3.
//
//   OptimizedPolynomialCurve poly;
//   if (poly.BuildOptimizedCurve(curve, scalar))   // at most 3 keys over [0, 1]
//       value = poly.Evaluate(t);
//   PolynomialCurve general;                        // up to 8 segments
//   if (PolynomialCurve::IsValidPolynomialCurve(curve) == 0)
//       general.BuildCurve(curve, scalar), general.Integrate(), general.EvaluateIntegrated(t);
//
// Plain values: any thread may evaluate; building is the owner's.
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Vector2.h"

struct OptimizedPolynomialCurve
{
    float segments[2][4];
    float timeValue;       // the split: segment 1 starts after it
    float integralAtSplit; // set by DoubleIntegrate

    static bool IsValidOptimizedPolynomialCurve(const AnimationCurve& curve);
    bool BuildOptimizedCurve(const AnimationCurve& curve, float scale);
    float Evaluate(float t) const;
    void Integrate();
    void DoubleIntegrate();
    float EvaluateIntegrated(float t) const;
    float EvaluateDoubleIntegrated(float t) const;
    Vector2f FindMinMaxIntegrated() const;
    Vector2f FindMinMaxDoubleIntegrated() const;
};

struct PolynomialCurve
{
    enum
    {
        kMaxNumSegments = 8
    };
    float segments[kMaxNumSegments][4];
    float integrationCache[kMaxNumSegments];
    float doubleIntegrationCache[kMaxNumSegments];
    float times[kMaxNumSegments];
    int32_t segmentCount;

    // 0 valid, 1 looped pre-infinity, 2 looped post-infinity, 3 too many segments.
    static int IsValidPolynomialCurve(const AnimationCurve& curve);
    bool BuildCurve(const AnimationCurve& curve, float scale);
    void Integrate();
    void DoubleIntegrate();
    float Evaluate(float t) const;
    float EvaluateIntegrated(float t) const;
    float EvaluateDoubleIntegrated(float t) const;
    Vector2f FindMinMaxIntegrated() const;
    Vector2f FindMinMaxDoubleIntegrated() const;

private:
    int FindSegment(float t) const;
    float SegmentStart(int i) const { return i == 0 ? 0.0f : times[i - 1]; }
    void GenerateIntegrationCache();
    void GenerateDoubleIntegrationCache();
};

// Real roots of a x^3 + b x^2 + c x + d (0 to 3 written to roots).
int CubicPolynomialRootsGeneric(float* roots, double a, double b, double c, double d);
