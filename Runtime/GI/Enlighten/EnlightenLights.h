#pragma once
// Engine lights as the GI kit's input lights: the colour it bounces, the cone,
// the falloff table, the change hash, and which lights take part at runtime.
//
//   dynamic_array<Light*> lights(kMemTempAlloc);
//   ExtractLightsForRuntime(lights);
//   SetEnlightenLight(giHash, light->GetLightData(), manager);
#include "Platform/GIKit/EnlightenUpdateManager.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Utilities/Hash128.h"

// What the kit bounces: the linear colour times the bounce intensity.
ColorRGBAf GetIndirectIntensity(const SharedLightData& light);
// 2 atan(tan(half the spot angle) × 0.71875) for spots, 0 for the others.
float GetInnerConeAngle(const SharedLightData& light);
Hash128 GetLightmapBakeModeHash(const LightmapBakeMode& mode);
// The light's GI-relevant settings (refreshes its transforms first).
Hash128 ComputeLightHash(const Light& light);
// Lights of the scenes whose runtime bake mode is realtime, with positive
// intensity, enabled on active game objects; appended in list order.
int ExtractLightsForRuntime(dynamic_array<Light*>& lights);
// The table every light without its own uses: entries 2..14 from the built-in attenuation.
const Enlighten::InputLightFalloffTable& GetDefaultFalloffTable();
// Enqueues the light as its kit kind; false for area lights, a bounce intensity
// of 0 or no manager.
bool SetEnlightenLight(const Hash128& giHash, const SharedLightData& light, Enlighten::CpuUpdateManager* manager);
