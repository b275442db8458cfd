#pragma once
// A bloom at quarter resolution with optional lens flares: the frame is
// downsampled, thresholded per channel, blurred `glowBlurPasses` times and
// composited back (screen blend or, in HDR, added); with `flareStrength` above
// zero the bright parts also make four tinted ghost images, directional
// streaks, or both.
//
//   bloom->glowQuality = 0;      // no accumulation: composites from quarter size
//   bloom->flareStrength = 0.8f; bloom->flareKind = 1;   // streaks
//
// Screen-blend passes: 0 and 1 composite, 2 downsample, 3 mask, 6 copy, 7 mask
// in place, 9 add, 10 accumulate. Bright pass: 0 one threshold, 1 per channel.
// Blur and flares: 1 stretch, 2 streak threshold, 3 tint, 4 blur. Main thread,
// in the camera's frame; every temporary is released within it.
#include "Scripts/Game/Effects/PostEffectsBase.h"
#include "Scripts/Engine/Math/Mathf.h"

namespace OrreryEngine
{
class Bloom : public PostEffectsBase
{
public:
    int32_t inspectorMode = 0;
    int32_t compositePass = 1; // 0 screen blend, 1 add, when not in HDR
    int32_t hdrChoice = 0;     // 0 automatic, 1 on, anything else off
    bool hdrActive = false;
    float glowSpread = 2.5f;
    int32_t glowQuality = 1; // 0 cheap, 1 or more high
    float glowStrength = 0.5f;
    float glowThreshold = 0.5f;
    Color glowThresholdTint = Color(1.0f, 1.0f, 1.0f, 1.0f);
    int32_t glowBlurPasses = 2; // kept within 1 to 10
    int32_t streakBlurPasses = 2;
    float streakAngle = 0.0f;
    int32_t flareKind = 1; // 0 ghosts, 1 streaks, 2 both
    float streakLength = 2.5f;
    float flareStrength = 0.0f;
    float flareCutoff = 0.3f;
    float streakSaturation = 0.75f;
    Color ghostTintA = Color(0.4f, 0.4f, 0.8f, 0.75f);
    Color ghostTintB = Color(0.4f, 0.8f, 0.8f, 0.75f);
    Color ghostTintC = Color(0.8f, 0.4f, 0.8f, 0.75f);
    Color ghostTintD = Color(0.8f, 0.4f, 0.0f, 0.75f);
    Texture2D* flareMask = nullptr;
    Shader* lensFlareShader = nullptr;
    Material* lensFlareMaterial = nullptr;
    Shader* screenBlendShader = nullptr;
    Material* screenBlend = nullptr;
    Shader* blurAndFlaresShader = nullptr;
    Material* blurAndFlaresMaterial = nullptr;
    Shader* brightPassFilterShader = nullptr;
    Material* brightPassFilterMaterial = nullptr;

    bool CheckResources() override;
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);

private:
    void BrightFilterColor(Color threshold, RenderTexture* from, RenderTexture* to);
    void BrightFilter(float threshold, RenderTexture* from, RenderTexture* to);
    void Vignette(RenderTexture* from, RenderTexture* to);
    void BlendFlares(RenderTexture* from, RenderTexture* to);
    void AddTo(float intensity, RenderTexture* from, RenderTexture* to);
};

namespace effects_detail
{
constexpr int32_t kHalfFloatFormat = 2;
constexpr int32_t kDefaultColorFormat = 7;
// Blur and streak offsets are in 1/512ths of the texture.
constexpr float kBloomOffsetScale = 1.0f / 512.0f;
// A temporary of the size and format without depth, filtered as the pool gives it.
inline RenderTexture* PlainTemporary(int32_t width, int32_t height, int32_t format)
{
    return RenderTexture::GetTemporaryWithFormat(width, height, 0, format);
}
// Whether the bloom's frame runs in HDR: by the choice (0 automatic: a
// half-float source on an HDR camera, 1 on, others off) and the device.
bool BloomHdrActive(int32_t hdrChoice, RenderTexture* source, Camera* camera, bool hdrSupported);
// Makes the texture the render target and clears its colour to black.
void ClearToBlack(RenderTexture* texture);
// The four ghost tints times the strength, onto the lens-flare material.
void SetFlareTints(Material* material, const Color (&tints)[4], float strength);
} // namespace effects_detail

void RegisterBloom(corvid::Image* image);
} // namespace OrreryEngine
