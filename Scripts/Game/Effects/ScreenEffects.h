#pragma once
// Small screen-space effects over the finished picture: Fisheye bends it
// outwards from the centre; ScreenOverlay blends a texture over it with one of
// five blend modes (0 add, 1 screen, 2 multiply, 3 overlay, 4 alpha blend).
//
//   fisheye->strengthX = 0.2f;                  // scaled by the aspect ratio
//   overlay->texture = logo; overlay->blendMode = 4;
//
// Both copy the frame unchanged when their shader cannot run. Main thread, in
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

void RegisterScreenEffects(corvid::Image* image);
} // namespace OrreryEngine
