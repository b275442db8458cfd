#pragma once
// The sky as the realtime GI kit's environment: a skybox material rendered into
// the six faces of a small cube and turned into linear colours, and the hash that
// tells when it changed (its saved properties and the sun's direction).
//
//   float cube[6 * 8 * 8 * 4];
//   if (GenerateEnvironmentDataFromSkybox(*sky, 8, render->m_AmbientIntensity, cube)) ...
//   Hash128 changed = ComputeSkyboxHash(*sky);
//
// Main thread: it drives the graphics device and reads scene objects.
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/Hash128.h"

class Material;

namespace gi
{
// The material's GI-relevant saved properties, independent of their order; zero for null.
Hash128 ComputeAllPropsHash(const Material* material);
// Shader contents take no part: always zero.
Hash128 ComputeShaderContentsHash(const Material* material);
} // namespace gi

// The render settings' sun applied to (0, 0, -1); (0, 0, -1) without a sun.
Vector3f GetSkyboxSunDirection();
Hash128 ComputeSkyboxHash(const Material& material);
// Faces +X, -X, +Y, -Y, +Z, -Z; a six-pass sky draws face i with its pass {2, 3, 4, 5, 0, 1}[i].
// False for a null output, a device in an invalid state or no render target.
bool GenerateEnvironmentDataFromSkybox(Material& material, int resolution, float intensity, float* output);
