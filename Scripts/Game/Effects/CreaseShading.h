#pragma once
// Darkens creases: where the depth is behind a blurred copy of itself (a fold
// or a gap between objects), the frame is shaded by `creaseStrength`.
//
//   crease->blurPasses = 2;     // wider creases
//   crease->blurReach = 1.5f;   // blur offsets in 1/512 of the view
//
// Needs the camera's depth texture (asked for by the resource check); the
// depth is fetched as linear depth, blurred at half size with the older
// bloom's separable blur, and compared per pixel. Main thread, in the
// camera's frame.
#include "Scripts/Game/Effects/PostEffectsBase.h"

namespace OrreryEngine
{
class CreaseShading : public PostEffectsBase
{
public:
    float creaseStrength = 0.5f;
    int32_t blurPasses = 1;
    float blurReach = 1.0f;
    Shader* blurShader = nullptr;
    Material* blurMaterial = nullptr;
    Shader* depthFetchShader = nullptr;
    Material* depthFetchMaterial = nullptr;
    Shader* creaseApplyShader = nullptr;
    Material* creaseApplyMaterial = nullptr;

    bool CheckResources() override;
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);
};

void RegisterCreaseShading(corvid::Image* image);
} // namespace OrreryEngine
