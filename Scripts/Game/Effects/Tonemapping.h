#pragma once
// Maps the camera's high-dynamic-range frame to displayable range: five fixed
// operators (types 0 to 4, one blit with an exposure or a baked user curve)
// and two adaptive ones (5 and 6) that measure the luminance of a square copy
// down a halving chain to one texel and adapt a kept 1 x 1 state towards it.
//
//   tonemap->type = 5;                    // adaptive Reinhard
//   tonemap->adaptiveTextureSize = 64;    // chain of 32, 16, ... 1
//
// Needs half-float render textures; without them the effect switches off and
// the frame is copied. Main thread, in the camera's frame.
#include "Scripts/Engine/Math/Curves.h"
#include "Scripts/Game/Effects/PostEffectsBase.h"

namespace OrreryEngine
{
class Tonemapping : public PostEffectsBase
{
public:
    int32_t type = 3;
    int32_t adaptiveTextureSize = 256;
    AnimationCurve* remapCurve = nullptr;
    Texture2D* curveTex = nullptr;
    float exposureAdjustment = 1.5f;
    float middleGrey = 0.4f;
    float white = 2.0f;
    float adaptionSpeed = 1.5f;
    Shader* tonemapper = nullptr;
    Material* tonemapMaterial = nullptr;
    RenderTexture* rt = nullptr;
    int32_t rtFormat = 2;

    bool CheckResources() override;
    // Bakes the curve into the 256 x 1 texture; 1 / the curve's time range.
    float UpdateCurve();
    // Makes the kept state texture; false when it already exists.
    bool CreateInternalRenderTexture();
    void OnDisable();
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);

    // The side of the square luminance copy: at least 2, a power of two.
    static int32_t LuminanceSize(int32_t requested);
};

void RegisterTonemapping(corvid::Image* image);
} // namespace OrreryEngine
