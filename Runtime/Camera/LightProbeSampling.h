#pragma once
// Sampling the light probes where a renderer is: the cell and weights of a point
// in the tetrahedralization, the SH of a probe coefficient type interpolated with
// them, and the baked occlusion of a light.
//
//   LightProbeContext context;
//   context.Init(GetLightmapSettingsPtr(), GetRenderSettingsPtr());     // once per loop
//   LightProbeSamplingCoordinates at = CalculateLightProbeSamplingCoordinates(context, centre, hint);
//   SphericalHarmonicsL2 sh;
//   InterpolateLightProbeCoefficients(context, at, kLightProbeCoefficientsBaked, sh);
//
// Reads a context and the probes it points at; safe on any thread while the probes are not changed.
#include "Runtime/Camera/ForwardLights.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

struct LightProbeSamplingCoordinates
{
    Vector4f weights = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    float t = 0.0f;
    int cell = -1; // -1 without tetrahedra
};

LightProbeSamplingCoordinates CalculateLightProbeSamplingCoordinates(const LightProbeContext& context,
                                                                     const Vector3f& position, int hintCell);
// The combined coefficients of one probe for the coefficient type (zero past the arrays).
void GetNonInterpolatedLightProbe(const LightProbeContext& context, int probeIndex, int coefficientType,
                                  SphericalHarmonicsL2& out);
// Zero when the coordinates name no cell.
void InterpolateLightProbeCoefficients(const LightProbeContext& context, const LightProbeSamplingCoordinates& at,
                                       int coefficientType, SphericalHarmonicsL2& out);
// 1 for a negative light index, without occlusion data or without a matching slot.
float GetInterpolatedLightOcclusion(const LightProbeContext& context, const LightProbeSamplingCoordinates& at,
                                    int lightIndex);
// The four shadow-mask channels; a channel no stored light feeds keeps its value.
void GetInterpolatedLightOcclusionMask(const LightProbeContext& context, const LightProbeSamplingCoordinates& at,
                                       Vector4f& channels);
