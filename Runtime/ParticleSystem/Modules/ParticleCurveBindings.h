#pragma once
// The constants of a module's curve as animated properties: odd binding indices
// are the curve's maximum constant ("scalar"), even ones its minimum.
//
//   float v = GetCurveConstant(module.x, 1);     // x.scalar
//   SetCurveConstant(module.x, 2, 0.5f);         // x.minScalar, clamped, curves rebuilt
//
// Main thread, after the system's jobs are complete.
#include "Runtime/ParticleSystem/ParticleSystemProperties.h"

template <class Policy>
float GetCurveConstant(const IParticleSystemProperties::Property<MinMaxCurve, Policy>& curve, int index)
{
    return (index & 1) ? curve.Get().scalar : curve.Get().minScalar;
}

template <class Policy>
void SetCurveConstant(IParticleSystemProperties::Property<MinMaxCurve, Policy>& curve, int index, float value)
{
    MinMaxCurve& writable = curve.GetWritable();
    ((index & 1) ? writable.scalar : writable.minScalar) = value;
    curve.Clamp();
}

// A speed range (lower, upper) whose components are never negative.
inline void ClampSpeedRange(Vector2f& range)
{
    range.x = range.x > 0.0f ? range.x : 0.0f;
    range.y = range.y > 0.0f ? range.y : 0.0f;
}
