#pragma once
// Depth of field: blurs the frame by its distance from a focal plane.
//
// DepthOfField writes a blur amount per pixel into the source's alpha (from
// the camera's depth) and blurs with a disc at half or full size, or, where
// the device runs compute, scatters bokeh sprites through an append buffer and
// an indirect draw:
//
//   dof->focalTransform = fish->get_transform();   // focus follows the fish
//   dof->nearBlur = true;                          // blur the foreground too
//
// DepthOfFieldDeprecated is the older technique: background blurs at medium and
// low size, an optional foreground blur and optional bokeh quads.
//
// Both ask their camera for a depth texture and take every texture as a
// temporary of one frame. Main thread, in the camera's frame.
#include "Scripts/Game/Effects/PostEffectsBase.h"

namespace OrreryEngine
{
class DepthOfField : public PostEffectsBase
{
public:
    bool visualizeFocus = false;
    float focalDistance = 10.0f;
    float focalSize = 0.05f;
    float aperture = 0.5f;
    Transform* focalTransform = nullptr;
    float maxBlurSize = 2.0f;
    bool highResolution = false;
    int32_t blurType = 0;        // 0 disc, 1 compute bokeh scatter
    int32_t blurSampleCount = 2; // 0 low, 1 medium, 2 high
    bool nearBlur = false;
    float foregroundOverlap = 1.0f;
    Shader* dofHdrShader = nullptr;
    Material* dofHdrMaterial = nullptr;
    Shader* bokehShader = nullptr;
    Material* bokehMaterial = nullptr;
    float bokehThreshold = 0.5f;
    float bokehSpawnHeuristic = 0.0875f;
    Texture2D* bokehTexture = nullptr;
    float bokehScale = 1.2f;
    float bokehIntensity = 2.5f;
    float focalDistance01 = 10.0f;
    ComputeBuffer* drawArgsBuffer = nullptr;
    ComputeBuffer* pointsBuffer = nullptr;
    float internalBlurWidth = 1.0f;
    Camera* cachedCamera = nullptr;

    bool CheckResources() override;
    void CreateComputeResources();
    void ReleaseComputeResources();
    void OnEnable();
    void OnDisable();
    float FocalDistance01(float worldDistance);
    void WriteCoc(RenderTexture* fromTo, bool fgDilate);
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);

private:
    void ComputeHalfResolution(RenderTexture* source, RenderTexture* destination);
    void ComputeFullResolution(RenderTexture* source, RenderTexture* destination);
    void SpawnBokeh(RenderTexture* blurred, RenderTexture* foreground, RenderTexture* from, RenderTexture* to);
    void DrawBokeh(RenderTexture* target, int32_t width, int32_t height, int32_t pass);
};

class DepthOfFieldDeprecated : public PostEffectsBase
{
public:
    static inline int32_t smoothDownsamplePass = 6;
    static inline float bokehExtraBlur = 2.0f;

    int32_t quality = 1;    // 1 background, 2 background and foreground
    int32_t resolution = 4; // 2 high, 3 medium, 4 low
    bool simpleTweakMode = true;
    float focalPoint = 1.0f;
    float smoothness = 0.5f;
    float focalZDistance = 0.0f;
    float focalZStartCurve = 1.0f;
    float focalZEndCurve = 1.0f;
    float focalStartCurve = 2.0f;
    float focalEndCurve = 2.0f;
    float focalDistance01 = 0.1f;
    Transform* objectFocus = nullptr;
    float focalSize = 0.0f;
    int32_t bluriness = 2;
    float maxBlurSpread = 1.75f;
    float foregroundBlurExtrude = 1.15f;
    Shader* dofBlurShader = nullptr;
    Material* dofBlurMaterial = nullptr;
    Shader* dofShader = nullptr;
    Material* dofMaterial = nullptr;
    bool visualize = false;
    int32_t bokehDestination = 1; // bit 2: the bokeh passes run
    float widthOverHeight = 1.25f;
    float oneOverBaseSize = 1.0f / 512.0f;
    bool bokeh = false;
    bool bokehSupport = true;
    Shader* bokehShader = nullptr;
    Texture2D* bokehTexture = nullptr;
    float bokehScale = 2.4f;
    float bokehIntensity = 0.15f;
    float bokehThresholdContrast = 0.1f;
    float bokehThresholdLuminance = 0.55f;
    int32_t bokehDownsample = 1;
    Material* bokehMaterial = nullptr;
    Camera* cachedCamera = nullptr;
    RenderTexture* foregroundTexture = nullptr;
    RenderTexture* mediumTexture = nullptr;
    RenderTexture* defocusTexture = nullptr;
    RenderTexture* lowTexture = nullptr;
    RenderTexture* bokehAccumTexture = nullptr;
    RenderTexture* bokehInfoTexture = nullptr;

    bool CheckResources() override;
    void CreateMaterials();
    void OnEnable();
    void OnDisable();
    float FocalDistance01(float worldDistance);
    int32_t GetDividerBasedOnQuality();
    int32_t GetLowResolutionDividerBasedOnQuality(int32_t baseDivider);
    void AllocateTextures(bool blurForeground, RenderTexture* source, int32_t divider, int32_t lowTexDivider);
    void Downsample(RenderTexture* from, RenderTexture* to);
    void Blur(RenderTexture* from, RenderTexture* to, int32_t iterations, int32_t blurPass, float spread);
    void BlurFg(RenderTexture* from, RenderTexture* to, int32_t iterations, int32_t blurPass, float spread);
    void BlurHex(RenderTexture* from, RenderTexture* to, int32_t blurPass, float spread, RenderTexture* tmp);
    void AddBokeh(RenderTexture* bokehInfo, RenderTexture* tempTex, RenderTexture* finalTarget);
    void ReleaseTextures();
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);
};

void RegisterDepthOfField(corvid::Image* image);
} // namespace OrreryEngine
