#pragma once
// Film grain: a noise texture drawn over the frame as a grid of quads, one
// per 64-pixel cell, each showing a random texel-aligned patch of the noise;
// with `softness` the grain is drawn into a smaller texture and composed.
//
//   grain->noiseTexture = noise;          // required; without it the frame is copied with a warning
//   grain->monochrome = true;
//
// Main thread, in the camera's frame; the grid draws in immediate mode.
#include "Scripts/Engine/Math/Vectors.h"
#include "Scripts/Game/Effects/PostEffectsBase.h"

namespace OrreryEngine
{
class NoiseAndGrain : public PostEffectsBase
{
public:
    static inline float tileAmount = 64.0f;

    float intensityMultiplier = 0.25f;
    float generalIntensity = 0.5f;
    float blackIntensity = 1.0f;
    float whiteIntensity = 1.0f;
    float midGrey = 0.2f;
    bool dx11Grain = false;
    float softness = 0.0f;
    bool monochrome = false;
    Vector3 intensities = Vector3(1.0f, 1.0f, 1.0f);
    Vector3 tiling = Vector3(64.0f, 64.0f, 64.0f);
    float monochromeTiling = 64.0f;
    int32_t filterMode = 1;
    Texture2D* noiseTexture = nullptr;
    Shader* noiseShader = nullptr;
    Material* noiseMaterial = nullptr;
    Shader* dx11NoiseShader = nullptr;
    Material* dx11NoiseMaterial = nullptr;

    bool CheckResources() override;
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);
    static void DrawNoiseQuadGrid(RenderTexture* source, RenderTexture* destination, Material* material,
                                  Texture2D* noise, int32_t pass);
};

void RegisterNoiseAndGrain(corvid::Image* image);
} // namespace OrreryEngine
