#pragma once
// The lights of one object for the forward loop: the camera's active lights
// that reach the object's bounds, by importance (highest first), as the light
// selection of ForwardLights.h wants them.
//
//   dynamic_array<CulledLight> lights(kMemTempAlloc);
//   CollectNodeLights(cullResults.activeLights, node, lights);
//   FindForwardLightsForObject(blocks, lights.data(), lights.size(), activeLights, node, false, params, 0.0f);
//
// Runs where the forward loop collects its objects; reads the records only.
#include "Runtime/Camera/ForwardLights.h"
#include "Runtime/Core/Containers/DynamicArray.h"

struct RenderNode;

// Importance = luminance, x16 for a shadowed directional light, x the approximate
// attenuation at the bounds' centre for other lights, plus the render-mode bias.
float ForwardLightImportance(const ActiveLight& light, const AABB& bounds);
// The same for an object centred at `center`.
float ForwardLightWeight(const ActiveLight& light, const Vector3f& center);
// The lights whose layer mask holds the node's layer and whose bounds touch the node's.
void CollectNodeLights(const ActiveLights& lights, const RenderNode& node, dynamic_array<CulledLight>& out);
// The blocks of two objects light them alike (equal bytes).
bool ForwardLightsBlocksEqual(const ForwardLightsBlock& a, const ForwardLightsBlock& b);
