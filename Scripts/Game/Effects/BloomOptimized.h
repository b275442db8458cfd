#pragma once
// A one-material bloom: the bright parts of the frame (above `threshold`),
// downsampled to a quarter (or half) size, blurred separably and added back
// onto the frame with `intensity`.
//
//   bloom->workingSize = 1;      // half resolution, spread scale 1
//
// Shader passes: 0 composite, 1 threshold and downsample, 2 and 3 the vertical
// and horizontal blur, 4 and 5 those of the second variant. Main thread, in
// the camera's frame.
#include "Scripts/Game/Effects/PostEffectsBase.h"

namespace OrreryEngine
{
class BloomOptimized : public PostEffectsBase
{
public:
    float threshold = 0.25f;
    float intensity = 0.75f;
    float blurSize = 1.0f;
    int32_t workingSize = 0; // 0 quarter size, anything else half size
    int32_t blurIterations = 1;
    int32_t blurVariant = 0; // 0 passes 2 and 3, anything else 4 and 5
    Shader* fastBloomShader = nullptr;
    Material* fastBloomMaterial = nullptr;

    bool CheckResources() override;
    void OnDisable();
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);
};

void RegisterBloomOptimized(corvid::Image* image);
} // namespace OrreryEngine
