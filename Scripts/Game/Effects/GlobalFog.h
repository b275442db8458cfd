#pragma once
// Distance and height fog computed per pixel from the depth texture and the
// camera's four far-plane corner rays, drawn as one quad whose vertices carry
// the row of their corner ray.
//
//   fog->height = 5.0f;           // fog top; below it the camera is inside the fog
//   fog->distanceFog = false;     // height fog only (pass 2)
//
// Runs after opaque geometry. Main thread, in the camera's frame.
#include "Scripts/Game/Effects/PostEffectsBase.h"

namespace OrreryEngine
{
class GlobalFog : public PostEffectsBase
{
public:
    bool distanceFog = true;
    bool excludeFarPixels = true;
    bool useRadialDistance = false;
    bool heightFog = true;
    float height = 1.0f;
    float heightDensity = 2.0f;
    float startDistance = 0.0f;
    Shader* fogShader = nullptr;
    Material* fogMaterial = nullptr;

    bool CheckResources() override;
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);
    static void CustomGraphicsBlit(RenderTexture* source, RenderTexture* destination, Material* material, int32_t pass);
};

void RegisterGlobalFog(corvid::Image* image);
} // namespace OrreryEngine
