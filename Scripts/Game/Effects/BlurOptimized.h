#pragma once
// A downsampled separable blur of the whole frame: one downsampling pass, then
// `blurIterations` vertical-plus-horizontal passes at the reduced size, each
// spreading a texel further, and a copy back into the destination.
//
//   blur->downsample = 2;        // 1024 x 768 blurs at 256 x 192
//   blur->blurIterations = 0;    // only downsamples and copies back
//
// Shader passes: 0 downsample, 1 and 2 the vertical and horizontal blur, 3
// and 4 the same of the second variant. Main thread, in the camera's frame.
#include "Scripts/Game/Effects/PostEffectsBase.h"

namespace OrreryEngine
{
class BlurOptimized : public PostEffectsBase
{
public:
    int32_t downsample = 1;
    float blurSize = 3.0f;
    int32_t blurIterations = 2;
    int32_t blurVariant = 0; // 0 passes 1 and 2, anything else passes 3 and 4
    Shader* blurShader = nullptr;
    Material* blurMaterial = nullptr;

    bool CheckResources() override;
    void OnDisable();
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);
};

void RegisterBlurOptimized(corvid::Image* image);
} // namespace OrreryEngine
