#pragma once
// A value source integrated from birth, for the closed-form (procedural) update:
// V(t) = integral of the value over normalised age 0..t, P(t) = integral of V.
//
//   ParticleIntegratedCurve axis;
//   axis.Build(module.x.Get());
//   float v, p;
//   axis.Evaluate(t, r, v, p);   // r: the particle's random value for the axis
//
// Built per call inside the update job; read-only afterwards.
#include "Runtime/ParticleSystem/ParticleSystemCurves.h"
#include "Runtime/ParticleSystem/PolynomialCurve.h"

// Polynomials in normalised age for the lower and the upper bound.
struct ParticleIntegratedCurve
{
    enum Kind
    {
        kConstant,
        kPolynomial
    };
    void Build(const MinMaxCurve& curve)
    {
        const ParticleSystemCurveMode mode = curve.GetMode();
        if (mode == kMinMaxStateScalar || mode == kMinMaxStateTwoScalars)
        {
            kind = kConstant;
            upper = curve.scalar;
            lower = mode == kMinMaxStateTwoScalars ? curve.minScalar : curve.scalar;
            return;
        }
        kind = kPolynomial;
        const AnimationCurve* max = curve.GetCurve();
        const AnimationCurve* min = mode == kMinMaxStateTwoCurves ? curve.GetMinCurve() : max;
        if (max == nullptr || min == nullptr || !single[1].BuildCurve(*max, curve.scalar) ||
            !single[0].BuildCurve(*min, curve.scalar))
        {
            kind = kConstant, upper = lower = 0.0f;
            return;
        }
        twice[0] = single[0], twice[1] = single[1];
        for (int k = 0; k < 2; ++k)
            single[k].Integrate(), twice[k].DoubleIntegrate();
    }
    // (V, P) at normalised age t for the random value r.
    void Evaluate(float t, float r, float& v, float& p) const
    {
        if (kind == kConstant)
        {
            const float c = lower + r * (upper - lower);
            v = c * t;
            p = c * t * t * 0.5f;
            return;
        }
        const float v0 = single[0].EvaluateIntegrated(t), v1 = single[1].EvaluateIntegrated(t);
        const float p0 = twice[0].EvaluateDoubleIntegrated(t), p1 = twice[1].EvaluateDoubleIntegrated(t);
        v = v0 + r * (v1 - v0);
        p = p0 + r * (p1 - p0);
    }
    Kind kind = kConstant;
    float lower = 0.0f, upper = 0.0f;
    PolynomialCurve single[2], twice[2];
};
