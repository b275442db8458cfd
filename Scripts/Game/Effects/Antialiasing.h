#pragma once
// Screen-space antialiasing with one of seven interchangeable methods, each a
// shader of its own. Every assigned shader gets its material up front, so
// switching `method` takes effect the next frame; a method whose material is
// missing (or a value outside 0 to 6) copies the frame unchanged.
//
//   aa->method = int32_t(AAMode::TwoStage);   // luminance pass into a temporary, then pass 1 (2 when alt)
//
// The method-5 shader is the support probe: unsupported or unassigned, the
// effect switches itself off. Main thread, in the camera's frame.
#include "Scripts/Game/Effects/PostEffectsBase.h"

namespace OrreryEngine
{
enum class AAMode : int32_t
{
    PlainA = 0,
    ThreeParameter = 1,
    AnisoSource = 2,
    PlainB = 3,
    TwoParameter = 4,
    PlainC = 5,
    TwoStage = 6,
};

class Antialiasing : public PostEffectsBase
{
public:
    int32_t method = int32_t(AAMode::ThreeParameter);
    bool twoParameterAltPass = false; // method 4 draws pass 1 instead of 0
    float twoParameterA = 0.2f;
    float twoParameterB = 18.0f;
    float threeParameterA = 0.05f;
    float threeParameterB = 0.2f;
    float threeParameterC = 4.0f;
    bool twoStageAltPass = false; // method 6 ends with pass 2 instead of 1
    Shader* plainCShader = nullptr;
    Material* plainCMaterial = nullptr;
    Shader* twoStageShader = nullptr;
    Material* twoStageMaterial = nullptr;
    Shader* twoParameterShader = nullptr;
    Material* twoParameterMaterial = nullptr;
    Shader* anisoSourceShader = nullptr;
    Material* anisoSourceMaterial = nullptr;
    Shader* plainBShader = nullptr;
    Material* plainBMaterial = nullptr;
    Shader* plainAShader = nullptr;
    Material* plainAMaterial = nullptr;
    Shader* threeParameterShader = nullptr;
    Material* threeParameterMaterial = nullptr;

    // The material of the current method; null for a value outside 0 to 6.
    Material* CurrentAAMaterial();
    bool CheckResources() override;
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);
};

void RegisterAntialiasing(corvid::Image* image);
} // namespace OrreryEngine
