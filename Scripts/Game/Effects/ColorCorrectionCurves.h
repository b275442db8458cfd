#pragma once
// Remaps each colour channel through a curve, baked into 256-texel rows of
// small lookup textures; optionally blends towards a second curve set by
// depth, sets the saturation, and replaces one key colour afterwards.
//
//   curves->redCurve = AnimationCurve::New(keys);
//   curves->UpdateTextures();             // rebake after changing curves
//
// The curves are baked on the first frame after Start. Main thread, in the
// camera's frame.
#include "Scripts/Engine/Math/Curves.h"
#include "Scripts/Game/Effects/PostEffectsBase.h"

namespace OrreryEngine
{
enum class ColorCorrectionMode : int32_t
{
    Simple = 0,
    Advanced = 1
};

class ColorCorrectionCurves : public PostEffectsBase
{
public:
    AnimationCurve* redCurve = nullptr;
    AnimationCurve* greenCurve = nullptr;
    AnimationCurve* blueCurve = nullptr;
    bool depthCorrection = false;
    AnimationCurve* depthCurve = nullptr;
    AnimationCurve* depthRedCurve = nullptr;
    AnimationCurve* depthGreenCurve = nullptr;
    AnimationCurve* depthBlueCurve = nullptr;
    Material* simpleMaterial = nullptr;
    Material* depthMaterial = nullptr;
    Material* selectiveMaterial = nullptr;
    Texture2D* rgbCurveTexture = nullptr;
    Texture2D* rgbDepthCurveTexture = nullptr;
    Texture2D* depthCurveTexture = nullptr;
    float saturationAmount = 1.0f;
    bool selectiveCorrection = false;
    Color keyColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
    Color replacementColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
    int32_t correctionMode = int32_t(ColorCorrectionMode::Simple);
    bool updateOnStartup = true;
    Shader* depthShader = nullptr;
    Shader* simpleShader = nullptr;
    Shader* selectiveShader = nullptr;
    bool texturesDirty = true;

    // The managed constructor: the seven identity curves.
    void Construct();
    void Start();
    void Awake() {}
    bool CheckResources() override;
    void UpdateParameters();
    void UpdateTextures() { UpdateParameters(); }
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);
};

void RegisterColorCorrectionCurves(corvid::Image* image);
} // namespace OrreryEngine
