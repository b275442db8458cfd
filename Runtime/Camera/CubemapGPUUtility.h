#pragma once
// GPU utilities for cube render textures: a blend of two cubes into every face
// and mip of a target, and a convolution that blurs a rendered cube's mip chain
// (ping-ponging with a work cube) and can re-sample it so higher mips hold
// glossier reflections. Each face of each level is one quad.
//
//   CubemapGPUBlend(a, b, 0.5f, target);                          // false without "Hidden/CubeBlend"
//   int done = CubemapGPUConvolution(source, work, true, 63, 2, ~0u, true);  // 1 once face 5 is done
//
// Main thread only (device calls).
#include <cstdint>

class RenderTexture;
class Texture;

bool CubemapGPUBlend(Texture* a, Texture* b, float t, RenderTexture* target);
// -1 when a texture is null or a shader is missing; otherwise whether face 5 finished.
int CubemapGPUConvolution(RenderTexture* source, RenderTexture* work, bool skipSeedCopy, int faceMask,
                          uint32_t minLevel, uint32_t maxLevel, bool resample);
// The level the re-sampling reads for destination mip m of a source W wide (n the mip's width).
float CalculateCubeResampleLevel(float s, int width, int n);
void CleanupCubemapGPUUtilityMaterials();
