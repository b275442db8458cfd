#pragma once
// Engine textures that show or carry a realtime-GI system's data: hidden,
// never saved, one mip, clamped, zero-filled and uploaded at creation.
//
//   Texture2D* irradiance = BuildSystemTexture(atlasSize, atlasSize, kGITextureTypeIrradiance);
#include "Runtime/Graphics/Texture/Texture2D.h"

enum GITextureType
{
    kGITextureTypeCharting = 0,
    kGITextureTypeAlbedo = 1,
    kGITextureTypeEmissive = 2,
    kGITextureTypeIrradiance = 3,
    kGITextureTypeDirectionality = 4,
    kGITextureTypeBaked = 5,
    kGITextureTypeBakedDirectional = 6,
    kGITextureTypeInputWorkspace = 7,
    kGITextureTypeUnsupported = 8,
    kGITextureTypeBakedAlbedo = 9,
    kGITextureTypeBakedEmissive = 10,
    kGITextureTypeBakedCharting = 11,
    kGITextureTypeBakedTexelValidity = 12
};

// Null when the texture cannot be created or initialised.
Texture2D* BuildSystemTexture(int width, int height, GITextureType type);

// Whether the realtime GI runtime writes its irradiance as RGB9E5 (else RGBM):
// the runtime installs its answer while it exists; false without it.
void SetRealtimeGIIrradianceFormatQuery(bool (*isRGB9e5)());
bool IsRealtimeGIIrradianceRGB9e5();

// Whether the realtime GI runtime's solution has settled (on-awake reflection probes
// wait for it): the runtime installs its answer while it exists; true without it.
// Returns the query it replaces.
typedef bool (*RealtimeGIQuery)();
RealtimeGIQuery SetRealtimeGIConvergenceQuery(RealtimeGIQuery isConverged);
bool IsRealtimeGIConverged();
