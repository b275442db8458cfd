#pragma once
// Ambient obscurance: darkens creases and contact areas found from the depth
// texture, blurred across and along, then composed over the frame.
//
//   ao->downsample = 1;        // obscurance at half size, upsampled in one pass
//   ao->blurIterations = 2;    // two horizontal and vertical blur pairs
//
// Runs after opaque geometry, with the camera's depth. Main thread, in the
// camera's frame.
#include "Scripts/Game/Effects/PostEffectsBase.h"

namespace OrreryEngine
{
class ScreenSpaceAmbientObscurance : public PostEffectsBase
{
public:
    float intensity = 0.5f;
    float radius = 0.2f;
    int32_t blurIterations = 1;
    float blurFilterDistance = 1.25f;
    int32_t downsample = 0;
    Texture2D* randomTexture = nullptr;
    Shader* aoShader = nullptr;
    Material* aoMaterial = nullptr;

    bool CheckResources() override;
    void OnDisable();
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);
};

// Light shafts from the sun's screen position: a bright-area mask (from depth
// or from a sky-box render) blurred radially towards the sun, then added or
// screen-blended over the frame.
//
//   shafts->sunTransform = sun->get_transform();
//   shafts->resolution = 2;    // full size; 1 half, anything else quarter
//
// Main thread, in the camera's frame.
class SunShafts : public PostEffectsBase
{
public:
    int32_t resolution = 1;
    int32_t screenBlendMode = 0;
    Transform* sunTransform = nullptr;
    int32_t radialBlurIterations = 2;
    Color sunColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
    Color sunThreshold = Color(0.87f, 0.74f, 0.65f, 1.0f);
    float sunShaftBlurRadius = 2.5f;
    float sunShaftIntensity = 1.15f;
    float maxRadius = 0.75f;
    bool useDepthTexture = true;
    Shader* sunShaftsShader = nullptr;
    Material* sunShaftsMaterial = nullptr;
    Shader* simpleClearShader = nullptr;
    Material* simpleClearMaterial = nullptr;

    bool CheckResources() override;
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);
};

void RegisterDepthSceneEffects(corvid::Image* image);
} // namespace OrreryEngine
