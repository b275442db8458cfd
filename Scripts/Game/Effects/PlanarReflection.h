#pragma once
// The reflection of a tiled water surface: the tiles (WaterTile) under one
// parent with a WaterBase and a PlanarReflection ask it, as each camera is
// about to draw them, to render the scene mirrored in the parent's plane into
// one half-size texture (once per camera and frame) and hand it to the shared
// material.
//
//   // parent: WaterBase + PlanarReflection; children: renderers + WaterTile
//   reflection->reflectionMask = LayerMask::op_Implicit(1);   // what the mirror shows
//
// One reflection camera serves every rendering camera; it renders inverted
// culling on and leaves it off. Main thread only.
#include "Scripts/Game/Effects/Water.h"

#include <cstdint>

namespace OrreryEngine
{
class PlanarReflection : public MonoBehaviour
{
public:
    LayerMask reflectionMask = LayerMask::op_Implicit(0);
    bool reflectSkybox = false;
    Color clearColor = Color(0.5f, 0.5f, 0.5f, 1.0f);
    corvid::String* reflectionTextureProperty = nullptr; // the material property of the texture
    float clipPlaneOffset = 0.07f;
    Camera* reflectionCamera = nullptr;
    Material* sharedMaterial = nullptr;
    corvid::Dictionary<Camera*, bool>* renderedCameras = nullptr;

    void Construct();
    void Start();
    void OnEnable();
    void OnDisable();
    void LateUpdate();
    void WaterTileBeingRendered(Transform* tile, Camera* currentCam);
    void RenderHelpCameras(Camera* currentCam);
    Camera* CreateReflectionCameraFor(Camera* camera);
    static void SetStandardCameraParameter(Camera* camera, LayerMask mask);
    static RenderTexture* CreateTextureFor(Camera* camera);
    void RenderReflectionFor(Camera* camera, Camera* reflectCamera);
    static void SaneCameraSettings(Camera* camera);
    static Matrix4x4 CalculateReflectionMatrix(Matrix4x4 reflectionMat, Vector4 plane);
    Vector4 CameraSpacePlane(Camera* camera, Vector3 position, Vector3 normal, float sideSign);
    static Matrix4x4 CalculateObliqueMatrix(Matrix4x4 projection, Vector4 clipPlane);
    static float Sgn(float a);
};

class WaterTile : public MonoBehaviour
{
public:
    PlanarReflection* reflection = nullptr;
    WaterBase* waterBase = nullptr;

    void Start();
    void AcquireComponents();
    void OnWillRenderObject();
};

void RegisterPlanarReflectionScripts(corvid::Image* image);
} // namespace OrreryEngine
