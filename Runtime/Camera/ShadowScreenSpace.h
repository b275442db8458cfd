#pragma once
// The screen-space shadow mask of a directional light: one full-screen pass
// with the built-in screen-space shadows shader reads the camera's depth and
// the light's cascaded map and writes, per pixel, how much light arrives.
// Receivers then sample it with "SHADOWS_SCREEN".
//
//   RenderTexture* mask = ComputeScreenSpaceShadowMap(camera, light, map, shadowType, projection, context, 32);
//   if (mask != nullptr) ... bind it as "_ShadowMapTexture"; the map itself is released
//
// Main thread (the thread that records rendering).
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/ShadowCullData.h"

#include <cstdint>

class Camera;
class RenderTexture;
namespace Tintwork
{
struct ShaderPassContext;
}

// The mask (a temporary buffer), or null when the graphics settings turn screen-space shadows
// off or give no material; the shadow map is given back to the render-buffer manager either way.
RenderTexture* ComputeScreenSpaceShadowMap(Camera& camera, const SharedLightData& light, RenderTexture* shadowMap,
                                           int shadowType, ShadowProjection projection,
                                           Tintwork::ShaderPassContext& context, uint32_t setActiveFlags);
// The sub-shader tag value chosen for soft and forced-inverse-projection shadows (empty for none).
const char* ScreenSpaceShadowFilterTag(bool soft, bool forceInverseProjection, bool hasSoftForcedSubShader);
// Drops the collection material (module clean-up).
void CleanupScreenSpaceShadows();
