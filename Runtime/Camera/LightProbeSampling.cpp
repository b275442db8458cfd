/*
 * Turns a renderer's position into probe lighting and baked occlusion by way of a cell and its
 * vertex weights. A context is filled once by Init, the walk in LightProbes then picks the cell,
 * and the resulting coordinates go to the interpolation functions, which blend the values stored
 * for the cell's vertices. The context points at the probes and does not copy them, so the asset
 * has to outlive it. Coordinates that name no cell lead to a neutral result or an untouched
 * output.
 */
#include "Runtime/Camera/LightProbeSampling.h"

#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/RenderSettings.h"

// Run again after the probes or their realtime array change: the realtime pointer is read once
// here, so a later SetRealtimeCoefficients does not reach an existing context. Missing render
// settings leave a zero ambient, missing lightmap settings a scale of 1 and no probes.
void LightProbeContext::Init(const LightmapSettings* lightmaps, const RenderSettings* settings)
{
    if (settings != nullptr)
        ambientProbe = settings->GetFinalAmbientProbe();
    else
        ambientProbe.SetZero();
    indirectOutputScale = lightmaps != nullptr ? lightmaps->GetGISettings().m_IndirectOutputScale : 1.0f;
    probes = lightmaps != nullptr ? lightmaps->GetLightProbes() : nullptr;
    realtimeCoefficients = probes != nullptr ? probes->GetRealtimeCoefficients() : nullptr;
    probesBaked = probes != nullptr && probes->GetNumProbes() > 0;
    // Implies probesBaked, so code that tests this flag needs no second test for an empty asset.
    probesTetrahedralized = probesBaked && !probes->GetData().tetrahedra.empty();
}

namespace light_probe_sampling_detail
{
// Outer cells have a negative fourth index and so three vertices. Indexes the cell array
// unchecked, so NamesCell has to pass first.
int VertexCount(const LightProbeContext& context, const LightProbeSamplingCoordinates& at)
{
    return context.probes->GetData().tetrahedra[at.cell].indices[3] < 0 ? 3 : 4;
}

bool NamesCell(const LightProbeContext& context, const LightProbeSamplingCoordinates& at)
{
    // The default cell of -1 fails here, as does a cell number kept from an asset with more cells.
    return context.probes != nullptr && at.cell >= 0 && size_t(at.cell) < context.probes->GetData().tetrahedra.size();
}
} // namespace light_probe_sampling_detail

using namespace light_probe_sampling_detail;

LightProbeSamplingCoordinates CalculateLightProbeSamplingCoordinates(const LightProbeContext& context,
                                                                     const Vector3f& position, int hintCell)
{
    LightProbeSamplingCoordinates at;
    if (context.probes == nullptr || context.probes->GetData().tetrahedra.empty())
        return at;
    // The walk takes the cell by reference: the hint goes in, the cell it ends at comes out, and a
    // hint out of range such as -1 starts at cell 0.
    at.cell = hintCell;
    context.probes->GetData().GetLightProbeInterpolationWeights(position, at.cell, at.weights, at.t);
    return at;
}

void GetNonInterpolatedLightProbe(const LightProbeContext& context, int probeIndex, int coefficientType,
                                  SphericalHarmonicsL2& out)
{
    out.SetZero();
    if (context.probes == nullptr || probeIndex < 0)
        return;
    const dynamic_array<SphericalHarmonicsL2>& baked = context.probes->GetBakedCoefficients();
    // The type is a bit mask: 6 holds bits 2 and 4 and adds both sources, while 1 (ambient)
    // matches neither and leaves zero.
    if ((coefficientType & kLightProbeCoefficientsBaked) != 0 && size_t(probeIndex) < baked.size())
        out += baked[probeIndex];
    const dynamic_array<SphericalHarmonicsL2>* realtime = context.realtimeCoefficients;
    // Only the realtime part is multiplied by the indirect scale.
    if ((coefficientType & kLightProbeCoefficientsRealtime) != 0 && realtime != nullptr &&
        size_t(probeIndex) < realtime->size())
        out.AddWeighted((*realtime)[probeIndex], context.indirectOutputScale);
}

void InterpolateLightProbeCoefficients(const LightProbeContext& context, const LightProbeSamplingCoordinates& at,
                                       int coefficientType, SphericalHarmonicsL2& out)
{
    out.SetZero();
    if (!NamesCell(context, at))
        return;
    const Tetrahedron& cell = context.probes->GetData().tetrahedra[at.cell];
    const float weights[4] = {at.weights.x, at.weights.y, at.weights.z, at.weights.w};
    for (int k = 0; k < VertexCount(context, at); k++)
    {
        SphericalHarmonicsL2 probe;
        GetNonInterpolatedLightProbe(context, cell.indices[k], coefficientType, probe);
        out.AddWeighted(probe, weights[k]);
    }
}

float GetInterpolatedLightOcclusion(const LightProbeContext& context, const LightProbeSamplingCoordinates& at,
                                    int lightIndex)
{
    if (lightIndex < 0 || !NamesCell(context, at))
        return 1.0f;
    const dynamic_array<ProbeOcclusionRecord>& records = context.probes->GetBakedLightOcclusion();
    if (records.empty())
        return 1.0f;
    const Tetrahedron& cell = context.probes->GetData().tetrahedra[at.cell];
    const float weights[4] = {at.weights.x, at.weights.y, at.weights.z, at.weights.w};
    float occlusion = 0.0f;
    for (int k = 0; k < VertexCount(context, at); k++)
    {
        // A vertex without a record or without this light counts as unoccluded. With weights 0.5
        // and 0.5, one vertex storing 0.2 and the other lacking the light, the result is 0.5 * 0.2
        // + 0.5 * 1 = 0.6.
        float value = 1.0f;
        if (size_t(cell.indices[k]) < records.size())
        {
            const ProbeOcclusionRecord& record = records[cell.indices[k]];
            for (int slot = 0; slot < 4; slot++)
                if (record.lightIndices[slot] == lightIndex)
                {
                    value = record.occlusion[slot];
                    break;
                }
        }
        occlusion += weights[k] * value;
    }
    return occlusion;
}

void GetInterpolatedLightOcclusionMask(const LightProbeContext& context, const LightProbeSamplingCoordinates& at,
                                       Vector4f& channels)
{
    if (!NamesCell(context, at))
        return;
    const dynamic_array<ProbeOcclusionRecord>& records = context.probes->GetBakedLightOcclusion();
    if (records.empty())
        return;
    const Tetrahedron& cell = context.probes->GetData().tetrahedra[at.cell];
    const float weights[4] = {at.weights.x, at.weights.y, at.weights.z, at.weights.w};
    float sums[4] = {0, 0, 0, 0};
    // A channel can sum to 0 because its light is fully occluded; fed tells that case from a
    // channel no record mentions, which must keep the caller's value.
    bool fed[4] = {false, false, false, false};
    for (int k = 0; k < VertexCount(context, at); k++)
    {
        if (size_t(cell.indices[k]) >= records.size())
            continue;
        const ProbeOcclusionRecord& record = records[cell.indices[k]];
        for (int slot = 0; slot < 4; slot++)
        {
            const int channel = record.maskChannels[slot];
            // A slot whose channel is outside 0 to 3 feeds nothing; without the test it would
            // index past sums.
            if (channel < 0 || channel > 3)
                continue;
            sums[channel] += weights[k] * record.occlusion[slot];
            fed[channel] = true;
        }
    }
    float* out = &channels.x;
    for (int channel = 0; channel < 4; channel++)
        if (fed[channel])
            out[channel] = sums[channel];
}
