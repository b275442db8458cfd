/*
 * Builds an object's light list by dropping lights on the wrong layer or out of range and
 * weighting the rest at the centre of its bounds. The sorted index and weight pairs are what the
 * light selection takes as input. Once selection has written its blocks, a byte comparison tells
 * whether two objects are lit alike.
 */
#include "Runtime/Camera/ForwardLoopLights.h"

#include "Runtime/Camera/RenderNodeQueue.h"

#include <algorithm>
#include <cstring>

float ForwardLightImportance(const ActiveLight& light, const AABB& bounds)
{
    return ForwardLightWeight(light, bounds.GetCenter());
}

float ForwardLightWeight(const ActiveLight& light, const Vector3f& center)
{
    float importance = light.luminance;
    if (light.lightType == kLightDirectional)
    {
        if (light.lightData != nullptr && light.lightData->m_Shadows.m_Type != kShadowNone)
            importance *= 16.0f;
    }
    else
        importance *= LightAttenuateApprox(SqrMagnitude(center - light.position), light.range * light.range);
    // The bias is added after the attenuation, so distance does not shrink it: luminance 2 exactly
    // at the light's range gives 2 / 26, about 0.077, before the bias.
    return importance + GetRenderModeSortBias(light.renderMode);
}

void CollectNodeLights(const ActiveLights& lights, const RenderNode& node, dynamic_array<CulledLight>& out)
{
    out.clear();
    const uint32_t layerBit = 1u << (node.layer & 31);
    for (size_t i = 0; i < lights.lights.size(); i++)
    {
        const ActiveLight& light = lights.lights[i];
        if ((light.cullingMask & layerBit) == 0)
            continue;
        if (light.lightType != kLightDirectional)
        {
            // The light's range sphere against the node's box.
            const Vector3f closest = Min(Max(light.position, node.worldAABB.GetMin()), node.worldAABB.GetMax());
            if (SqrMagnitude(closest - light.position) > light.range * light.range)
                continue;
        }
        out.push_back(CulledLight{uint32_t(i), ForwardLightImportance(light, node.worldAABB)});
    }
    // Stable, so lights of equal weight keep their order in the active light list.
    std::stable_sort(out.begin(), out.end(),
                     [](const CulledLight& a, const CulledLight& b) { return a.importance > b.importance; });
}

bool ForwardLightsBlocksEqual(const ForwardLightsBlock& a, const ForwardLightsBlock& b)
{
    return a.GetSize() == b.GetSize() && std::memcmp(&a, &b, a.GetSize()) == 0;
}
