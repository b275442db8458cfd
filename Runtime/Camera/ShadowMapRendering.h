#pragma once
// Draws a prepared shadow map (ShadowMapPreparation.h) into a temporary render
// texture: directional cascades into their cells, six cube faces or one spot
// view, the casters of each pass sorted and batched in a graphics job.
//
//   RenderTexture* map = RenderShadowMaps(*header, context, 32);
//   if (map != nullptr) ... bind it, then cache it or release it to the render-buffer manager
//
// The thread that records rendering; the caster jobs run through the device's
// asynchronous execution with their own pass-context copy and share only
// read-only data.
#include "Runtime/Camera/ShadowMapPreparation.h"

#include <cstdint>

class RenderTexture;
namespace Tintwork
{
struct ShaderPassContext;
}

// False for the renderer kinds 5 to 8 (the particle-system renderer is 8).
bool ShadowCasterTakesNormalBias(const RenderNode& node);
// The map, or null when its texture cannot be had.
RenderTexture* RenderShadowMaps(ShadowMapJobHeader& header, Tintwork::ShaderPassContext& context,
                                uint32_t setActiveFlags);
// Sorts and draws the casters [begin, end) of the header that belong to the cascade (with a
// visibility array: whose entry has the cascade's bit); the number of parts drawn.
size_t RenderCasters(int cascade, const ShadowMapJobHeader& header, Tintwork::ShaderPassContext& context, size_t begin,
                     size_t end, bool dynamicBatching, const uint8_t* visibility);
