#pragma once
// The water surface scripts. Water renders, for every camera about to draw the
// water, a mirrored view (reflection) and a view through the surface
// (refraction) with oblique-clipped helper cameras into two shared textures,
// picks the shader variant with global keywords and scrolls the waves.
// WaterBase owns a tiled set-up's material, its level of detail and its
// depth-texture variant; SpecularLighting feeds a light direction in;
// Displace switches vertex displacement; MeshContainer keeps a mesh's
// positions and normals.
//
//   Water* water = ...;               // on the object whose renderer uses the water shader
//   water->waterMode = WaterMode::Reflective;
//   // the camera sends OnWillRenderObject; the helpers render inside it
//
// The water-mode tag of the material's shader caps the mode: "Refractive",
// "Reflective" or anything else for simple. Main thread only; `insideWater`
// keeps helper renders from recursing into any water.
#include "Scripts/Engine/Camera/CameraClasses.h"
#include "Scripts/Engine/Renderer/RendererClasses.h"
#include "Scripts/Engine/Transform/TransformClasses.h"
#include "Scripts/Game/Effects/PostEffectsBase.h"
#include "corvid/Toolkit/Collections.h"

#include <cstdint>

namespace OrreryEngine
{
enum class WaterMode : int32_t
{
    Simple = 0,
    Reflective = 1,
    Refractive = 2
};

enum class WaterQuality : int32_t
{
    Low = 0,
    Medium = 1,
    High = 2
};

class Water : public MonoBehaviour
{
public:
    // The layer of the water itself, never drawn by its helper cameras.
    static constexpr int32_t kWaterLayer = 4;

    WaterMode waterMode = WaterMode::Refractive;
    bool disablePixelLights = true;
    int32_t textureSize = 256;
    float clipPlaneOffset = 0.07f;
    LayerMask reflectLayers = LayerMask::op_Implicit(-1);
    LayerMask refractLayers = LayerMask::op_Implicit(-1);
    corvid::Dictionary<Camera*, Camera*>* reflectionCameras = nullptr;
    corvid::Dictionary<Camera*, Camera*>* refractionCameras = nullptr;
    RenderTexture* reflectionTexture = nullptr;
    RenderTexture* refractionTexture = nullptr;
    WaterMode hardwareWaterSupport = WaterMode::Refractive;
    int32_t oldReflectionTextureSize = 0;
    int32_t oldRefractionTextureSize = 0;

    static inline bool insideWater = false;

    void Construct();
    void OnWillRenderObject();
    void Update();
    void OnDisable();
    WaterMode FindHardwareWaterSupport();
    WaterMode GetWaterMode();
    void CreateWaterObjects(Camera* currentCamera, Camera*& reflectionCamera, Camera*& refractionCamera);
    static void UpdateCameraModes(Camera* source, Camera* destination);
    static void CalculateReflectionMatrix(Matrix4x4& reflectionMat, Vector4 plane);
    Vector4 CameraSpacePlane(Camera* camera, Vector3 position, Vector3 normal, float sideSign);

private:
    // The helper renders of OnWillRenderObject, between setting and clearing the guard.
    void RenderHelpers(Camera* camera, Renderer* renderer);
};

class WaterBase : public MonoBehaviour
{
public:
    Material* sharedMaterial = nullptr;
    WaterQuality waterQuality = WaterQuality::High;
    bool useDepthTexture = true;

    void UpdateShader();
    void WaterTileBeingRendered(Transform* tile, Camera* camera);
    void Update();
};

class SpecularLighting : public MonoBehaviour
{
public:
    Transform* specularLight = nullptr;
    WaterBase* waterBase = nullptr;

    void Start();
    void Update();
};

class Displace : public MonoBehaviour
{
public:
    void Awake();
    void OnEnable();
    void OnDisable();
};

// Carries Displace's attributes and behaviour; it declares nothing of its own.
class GerstnerDisplace : public Displace
{
};

class MeshContainer : public corvid::Object
{
public:
    Mesh* mesh = nullptr;
    corvid::ArrayOf<Vector3>* vertices = nullptr;
    corvid::ArrayOf<Vector3>* normals = nullptr;

    void Construct(Mesh* source);
    void Update();
};

namespace water_detail
{
// The mirror matrix of the plane (nx, ny, nz, d), rows as in the reflection formula.
Matrix4x4 ReflectionMatrix(Vector4 plane);
// The plane through `position` with `normal`, pushed off by `offset`, in camera space of `camera`.
Vector4 CameraSpacePlane(Camera* camera, Vector3 position, Vector3 normal, float sideSign, float offset);
// The global keywords of a water mode: simple, reflective, refractive, exactly one enabled.
void SelectModeKeywords(WaterMode mode);
// The wave scroll offsets at time t (seconds since the level loaded / 20): each
// component the IEEE remainder of speed x scale x t by 1, so within [-0.5, 0.5].
Vector4 ScrollOffsets(Vector4 speed, Vector4 scale4, double t);
// mask with the bit of `layer` cleared; a negative layer clears bit 31 (layer modulo 32).
int32_t WithoutLayer(int32_t mask, int32_t layer);
} // namespace water_detail

void RegisterWaterScripts(corvid::Image* image);
} // namespace OrreryEngine
