#pragma once
// Blurs the frame along the camera's motion since the last frame: one
// screen-wide vector from the turn and movement (ScreenVector), or a
// per-pixel velocity buffer from depth and the previous view-projection,
// optionally gathered through tiles of the largest nearby velocity.
//
//   blur->filter = int32_t(MotionBlurFilter::TileGather);
//   blur->velocityDivider = 2;              // velocities at half size
//   blur->excludedLayers = LayerMask::op_Implicit(1 << 8);   // no velocity there
//
// Needs the depth texture and half-float render textures. Main thread, in the
// camera's frame; the exclude camera renders inside it.
#include "Scripts/Engine/Math/Geometry.h"
#include "Scripts/Engine/Math/QuaternionMatrix.h"
#include "Scripts/Game/Effects/PostEffectsBase.h"

namespace OrreryEngine
{
enum class MotionBlurFilter : int32_t
{
    ScreenVector = 0,
    PerPixel = 1,
    TileGather = 2,
    TileGatherCompute = 3,
    TileGatherDisc = 4
};

class CameraMotionBlur : public PostEffectsBase
{
public:
    static inline float RadiusLimit = 10.0f;

    int32_t filter = int32_t(MotionBlurFilter::TileGather);
    bool previewMode = false;
    Vector3 previewMotion = Vector3(1.0f, 1.0f, 1.0f);
    float translationWeight = 0.0f;
    float rotationWeight = 1.0f;
    float velocityLimit = 8.0f;
    float velocityThreshold = 0.1f;
    float velocityGain = 0.375f;
    float depthSoftness = 0.005f;
    int32_t velocityDivider = 1;
    LayerMask excludedLayers;
    GameObject* excludeCameraObject = nullptr;
    Shader* motionBlurShader = nullptr;
    Shader* computeMotionBlurShader = nullptr;
    Shader* velocityClearShader = nullptr;
    Material* motionBlurMaterial = nullptr;
    Material* computeMotionBlurMaterial = nullptr;
    Texture2D* jitterNoise = nullptr;
    float jitterAmount = 0.05f;
    bool debugVelocity = false;
    float debugVelocityScale = 1.0f;
    Matrix4x4 viewProjection;
    Matrix4x4 previousViewProjection;
    int32_t rememberedFrame = 0;
    bool activeLastFrame = false;
    Vector3 previousForward = Vector3(0.0f, 0.0f, 1.0f);
    Vector3 previousUp = Vector3(0.0f, 1.0f, 0.0f);
    Vector3 previousPosition = Vector3(0.0f, 0.0f, 0.0f);
    Camera* cachedCamera = nullptr;

    void Start();
    void OnEnable();
    void OnDisable();
    bool CheckResources() override;
    void CalculateViewProjection();
    void Remember();
    void StartFrame();
    static int32_t divRoundUp(int32_t x, int32_t d) { return (x + d - 1) / d; }
    Camera* GetTmpCam();
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);

    // The velocity buffer's divider: below 1 counts as 1.
    int32_t Divider() const { return velocityDivider < 1 ? 1 : velocityDivider; }
    // The screen-wide blur vector of the ScreenVector filter for a source W wide.
    Vector4 ScreenBlurVector(int32_t width);
};

void RegisterCameraMotionBlur(corvid::Image* image);
} // namespace OrreryEngine
