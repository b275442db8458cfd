#pragma once
// A darkened and optionally blurred border with colour fringes: the frame
// (vignetted into a copy when `intensity` or `blur` is set, the blur made at
// half size) goes through the aberration pass, simple (mode 0) or advanced
// (mode 1).
//
//   vignette->intensity = 0.3f;
//   vignette->blur = 0.5f;                  // blurred border, half-size blur
//
// Main thread, in the camera's frame.
#include "Scripts/Game/Effects/PostEffectsBase.h"

namespace OrreryEngine
{
class VignetteAndChromaticAberration : public PostEffectsBase
{
public:
    int32_t mode = 0;
    float intensity = 0.036f;
    float chromaticAberration = 0.2f;
    float axialAberration = 0.5f;
    float blur = 0.0f;
    float blurSpread = 0.75f;
    float luminanceDependency = 0.25f;
    float blurDistance = 2.5f;
    Shader* vignetteShader = nullptr;
    Shader* separableBlurShader = nullptr;
    Shader* chromAberrationShader = nullptr;
    Material* vignetteMaterial = nullptr;
    Material* separableBlurMaterial = nullptr;
    Material* chromAberrationMaterial = nullptr;

    bool CheckResources() override;
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);
};

void RegisterVignette(corvid::Image* image);
} // namespace OrreryEngine
