#pragma once
// Remaps the frame's colours through a 3D lookup texture, converted from a 2D
// strip: d tiles of d x d side by side (one per blue level), red along x and
// green down the rows inside a tile.
//
//   lookup->Convert(strip, corvid::NewString("Warm"));  // a 256 x 16 strip gives a 16^3 lookup
//
// Until a strip is converted the identity lookup (16^3) is used. On a device
// without 3D textures every frame is copied unchanged (with the auto-disable
// warning) and the effect stays enabled. Main thread, in the camera's frame.
#include "Scripts/Game/Effects/PostEffectsBase.h"

namespace OrreryEngine
{
class ColorCorrectionLookup : public PostEffectsBase
{
public:
    Shader* lookupShader = nullptr;
    Material* lookupMaterial = nullptr;
    Texture3D* lookupTexture = nullptr;
    corvid::String* lookupSource = nullptr;

    bool CheckResources() override;
    void OnDisable();
    void OnDestroy();
    void SetIdentityLut();
    // A strip is usable when it is alive, its height is the floor of the square
    // root of its width, and its width is that height squared.
    static bool ValidDimensions(Texture2D* texture);
    void Convert(Texture2D* texture, corvid::String* path);
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);
};

void RegisterColorCorrectionLookup(corvid::Image* image);
} // namespace OrreryEngine
