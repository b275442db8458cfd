#pragma once
// An unsharp mask: the frame against a blurred quarter-size copy of itself,
// pushed away from it by `intensity` where the two differ by more than
// `threshold`.
//
//   contrast->blurSpread = 0.5f;   // offsets in quarter-size texels
//
// The blur is the separable blur of the older bloom (all passes); the
// composite draws all its passes. Main thread, in the camera's frame.
#include "Scripts/Game/Effects/PostEffectsBase.h"

namespace OrreryEngine
{
class ContrastEnhance : public PostEffectsBase
{
public:
    float intensity = 0.5f;
    float threshold = 0.0f;
    Material* separableBlurMaterial = nullptr;
    Material* contrastCompositeMaterial = nullptr;
    float blurSpread = 1.0f;
    Shader* separableBlurShader = nullptr;
    Shader* contrastCompositeShader = nullptr;

    bool CheckResources() override;
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);
};

void RegisterContrastEnhance(corvid::Image* image);
} // namespace OrreryEngine
