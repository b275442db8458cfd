#pragma once
// Small screen-space effects over the finished picture: Fisheye bends it
// outwards from the centre; ScreenOverlay blends a texture over it with one of
// five blend modes (0 add, 1 screen, 2 multiply, 3 overlay, 4 alpha blend);
// EdgeDetection draws edges found in depth, normals or luminance (its mode is
// the pass); TiltShift blurs outside a band or a circle.
//
//   fisheye->strengthX = 0.2f;                  // scaled by the aspect ratio
//   overlay->texture = logo; overlay->blendMode = 4;
//   edges->mode = 0;                            // asks the camera for depth and normals
//   tilt->downsample = 1;                       // blur at half size, then compose
//
// Each copies the frame unchanged when its shader cannot run. Main thread, in
// the camera's frame.
#include "Scripts/Game/Effects/PostEffectsBase.h"

namespace OrreryEngine
{
class Fisheye : public PostEffectsBase
{
public:
    float strengthX = 0.05f;
    float strengthY = 0.05f;
    Shader* fishEyeShader = nullptr;
    Material* fisheyeMaterial = nullptr;

    bool CheckResources() override;
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);
};

class ScreenOverlay : public PostEffectsBase
{
public:
    int32_t blendMode = 3;
    float intensity = 1.0f;
    Texture2D* texture = nullptr;
    Shader* overlayShader = nullptr;
    Material* overlayMaterial = nullptr;

    bool CheckResources() override;
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);
};

class EdgeDetection : public PostEffectsBase
{
public:
    int32_t mode = 3;
    float sensitivityDepth = 1.0f;
    float sensitivityNormals = 1.0f;
    float lumThreshold = 0.2f;
    float edgeExp = 1.0f;
    float sampleDist = 1.0f;
    float edgesOnly = 0.0f;
    Color edgesOnlyBgColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
    Shader* edgeDetectShader = nullptr;
    Material* edgeDetectMaterial = nullptr;
    int32_t oldMode = 3;

    void Start() { oldMode = mode; }
    void OnEnable() { SetCameraFlag(); }
    // Modes 0 and 1 add depth and normals to the camera's depth texture mode,
    // 2 and 3 depth; flags are only ever added.
    void SetCameraFlag();
    bool CheckResources() override;
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);
};

class TiltShift : public PostEffectsBase
{
public:
    int32_t mode = 0;
    int32_t quality = 1;
    float blurArea = 1.0f;
    float maxBlurSize = 5.0f;
    int32_t downsample = 0;
    Shader* tiltShiftShader = nullptr;
    Material* tiltShiftMaterial = nullptr;

    bool CheckResources() override;
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);
};

void RegisterScreenEffects(corvid::Image* image);
} // namespace OrreryEngine
