#pragma once
// The older bloom with lens flares, built from seven small materials: the
// frame is downsampled to a quarter, thresholded (masked by the source's alpha
// as far as `sourceAlphaMask` says), blurred `glowBlurPasses` times and
// composited back; with `flaresOn` the bright parts also make ghost images,
// streaks, or both.
//
//   effect->flaresOn = true; effect->flareKind = 2;   // ghosts and streaks
//
// Screen-blend passes as in Bloom (0 and 1 composite, 2 downsample, 3 mask);
// streaks: 1 stretch, 2 threshold, 3 tint; the other materials draw all their
// passes. Main thread, in the camera's frame; every temporary is released
// within it.
#include "Scripts/Game/Effects/PostEffectsBase.h"
#include "Scripts/Engine/Math/Mathf.h"

namespace OrreryEngine
{
class BloomAndFlares : public PostEffectsBase
{
public:
    int32_t inspectorMode = 0;
    int32_t compositePass = 1; // 0 screen blend, 1 add, when not in HDR
    int32_t hdrChoice = 0;     // 0 automatic, 1 on, anything else off
    bool hdrActive = false;
    float glowSpread = 1.5f;
    float sourceAlphaMask = 0.5f;
    float glowStrength = 1.0f;
    float glowThreshold = 0.5f;
    int32_t glowBlurPasses = 2; // at least 1
    bool flaresOn = false;
    int32_t streakBlurPasses = 2;
    int32_t flareKind = 1; // 0 ghosts, 1 streaks, 2 both
    float streakLength = 3.5f;
    float flareStrength = 1.0f;
    float flareCutoff = 0.3f;
    Color ghostTintA = Color(0.4f, 0.4f, 0.8f, 0.75f);
    Color ghostTintB = Color(0.4f, 0.8f, 0.8f, 0.75f);
    Color ghostTintC = Color(0.8f, 0.4f, 0.8f, 0.75f);
    Color ghostTintD = Color(0.8f, 0.4f, 0.0f, 0.75f);
    Texture2D* flareMask = nullptr;
    Shader* lensFlareShader = nullptr;
    Material* lensFlareMaterial = nullptr;
    Shader* vignetteShader = nullptr;
    Material* vignetteMaterial = nullptr;
    Shader* separableBlurShader = nullptr;
    Material* separableBlurMaterial = nullptr;
    Shader* addShader = nullptr;
    Material* addMaterial = nullptr;
    Shader* screenBlendShader = nullptr;
    Material* screenBlend = nullptr;
    Shader* streakShader = nullptr;
    Material* streakMaterial = nullptr;
    Shader* brightPassFilterShader = nullptr;
    Material* brightPassFilterMaterial = nullptr;

    bool CheckResources() override;
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);

private:
    void BrightFilter(float threshold, float alphaMask, RenderTexture* from, RenderTexture* to);
    void Vignette(float amount, RenderTexture* from, RenderTexture* to);
    void BlendFlares(RenderTexture* from, RenderTexture* to);
    void AddTo(float intensity, RenderTexture* from, RenderTexture* to);
};

void RegisterBloomAndFlares(corvid::Image* image);
} // namespace OrreryEngine
