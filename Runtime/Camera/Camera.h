#pragma once
// The component that turns a game object into a viewpoint: projection,
// clip planes, viewport, clear behaviour, culling mask, depth among cameras,
// rendering path and target. While enabled it is registered with the render
// manager, which culls and renders it every frame; every camera that exists
// sits in one global list.
//
//   Camera* camera = static_cast<Camera*>(AddComponent(*go, TypeOf<Camera>()));
//   camera->SetFov(45.0f);                          // projection rebuilt on next read
//   Matrix4x4f clip = camera->GetWorldToClipMatrix();
//   Vector3f screen = camera->WorldToScreenPoint(p);
//   Ray ray = camera->ScreenPointToRay(Vector2f(x, y));
//   CullResults results;
//   camera->Cull(results);                          // "OnPreCull", culling jobs, visible lists
//
// Main thread only; culling jobs read copies made before they start.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Culling.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Geometry/Primitives.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class Material;
class RenderLoop;
class RenderNodeQueue;
class RenderTexture;
class Texture;
class Shader;
class ShadowMapCache;

enum RenderingPath : int32_t
{
    kRenderPathUsePlayerSettings = -1,
    kRenderPathVertex = 0,
    kRenderPathForward = 1,
    kRenderPathPrePass = 2,
    kRenderPathDeferred = 3
};

enum DepthTextureModeBits : uint32_t
{
    kDepthTexDepthBit = 1,
    kDepthTexDepthNormalsBit = 2,
    kDepthTexMotionVectorsBit = 4
};

class Camera : public Behaviour
{
    DECLARE_RUNTIME_CLASS(Camera, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum ClearMode : uint32_t
    {
        kSkybox = 1,
        kSolidColor = 2,
        kDepthOnly = 3,
        kDontClear = 4
    };

    struct MatrixState
    {
        Matrix4x4f worldToCamera;
        Matrix4x4f projection;
        Matrix4x4f skyboxProjection;
        bool implicitWorldToCamera;
        bool implicitProjection;
        bool implicitSkyboxProjection;
    };

    Camera(MemLabelId label, ObjectCreationMode mode);
    ~Camera() override;

    static void InitializeClass();
    static void CleanupClass() {}

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    bool DoGUI(int, int, int) override { return false; }

    // Setters; those that change the projection mark it (and the skybox projection) dirty.
    void SetFov(float fov);
    float GetFov() const { return m_FieldOfView; }
    void SetNear(float value);
    float GetNear() const { return m_NearClip; }
    void SetFar(float value);
    float GetFar() const { return m_FarClip; }
    void SetOrthographicSize(float size);
    float GetOrthographicSize() const { return m_OrthographicSize; }
    void SetOrthographic(bool orthographic);
    bool GetOrthographic() const { return m_Orthographic; }
    void SetAspect(float aspect);
    float GetAspect() const { return m_Aspect; }
    void ResetAspect();
    void WindowSizeHasChanged();
    void SetNormalizedViewportRect(const Rectf& rect);
    const Rectf& GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }
    void SetClearFlags(int flags) { m_ClearFlags = uint32_t(flags); }
    uint32_t GetClearFlags() const { return m_ClearFlags; }
    void SetCullingMask(uint32_t mask) { m_CullingMask = mask; }
    uint32_t GetCullingMask() const { return m_CullingMask; }
    void SetBackgroundColor(const ColorRGBAf& color) { m_BackGroundColor = color; }
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    void SetDepth(float depth);
    float GetDepth() const { return m_Depth; }
    void SetDepthTextureMode(uint32_t mode);
    uint32_t GetDepthTextureMode() const { return m_DepthTextureMode; }
    void SetRenderingPath(int path) { m_RenderingPath = path; }
    int GetRenderingPath() const { return m_RenderingPath; }
    void SetLayerCullDistances(const float distances[32]);
    const float* GetLayerCullDistances() const { return m_LayerCullDistances; }
    void SetLayerCullSpherical(bool spherical) { m_LayerCullSpherical = spherical; }
    bool GetOcclusionCulling() const { return m_OcclusionCulling; }
    void SetOcclusionCulling(bool on) { m_OcclusionCulling = on; }
    bool GetHDR() const { return m_HDR; }
    void SetHDR(bool hdr) { m_HDR = hdr; }
    uint32_t GetEventMask() const { return m_EventMask; }
    bool GetAllowMSAA() const { return m_AllowMSAA; }
    bool GetForceIntoRT() const { return m_ForceIntoRT; }
    int GetTargetDisplay() const { return 0; }
    int GetStoredTargetDisplay() const { return m_TargetDisplay; }
    bool GetStereoEnabled() const { return false; }
    bool IsCurrentlyRendering() const { return m_CurrentlyRendering; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    void GetTransparencySort(int& mode, Vector3f& axis) const;

    // Target.
    RenderTexture* GetTargetTexture() const;
    void SetTargetTexture(RenderTexture* texture);
    static void OnRenderTextureDestroyed(RenderTexture* texture);

    // Matrices and projections.
    Matrix4x4f GetWorldToCameraMatrix() const;
    void SetWorldToCameraMatrix(const Matrix4x4f& matrix);
    void ResetWorldToCameraMatrix();
    Matrix4x4f GetImplicitWorldToCameraMatrix() const;
    Matrix4x4f GetCameraToWorldMatrix() const;
    const Matrix4x4f& GetProjectionMatrix() const;
    void SetProjectionMatrix(const Matrix4x4f& matrix);
    void ResetProjectionMatrix();
    void GetImplicitProjectionMatrix(float nearClip, float farClip, float fov, float aspect, Matrix4x4f& out) const;
    const Matrix4x4f& GetWorldToClipMatrix() const;
    void GetSkyboxProjectionMatrix(float nearClip, Matrix4x4f& out) const;
    const Matrix4x4f& GetCullingMatrix() const;
    float GetProjectionNear() const;
    float GetProjectionFar() const;
    Vector3f GetPosition() const;
    void SaveMatrixState(MatrixState& state) const;
    void RestoreMatrixState(const MatrixState& state);
    void InitializePreviousViewProjectionMatrix();
    void UpdatePreviousViewProjectionMatrix() { m_PreviousViewProjection = m_LastUsedViewProjection; }
    void StashLastUsedViewProjectionMatrix(const Matrix4x4f& matrix) { m_LastUsedViewProjection = matrix; }
    const Matrix4x4f& GetPreviousViewProjectionMatrix() const { return m_PreviousViewProjection; }
    static void CalculateMatrixShaderProps(const Matrix4x4f& view, Matrix4x4f& worldToCamera,
                                           Matrix4x4f& cameraToWorld);

    // Pixel rectangles (origin bottom-left of the target).
    Rectf GetCameraRect(bool unused = true, bool scaled = true) const;
    RectInt GetScreenViewportRectInt(bool scaled = true) const;
    Rectf GetRenderRectangle() const { return GetCameraRect(false, true); }

    // Conversions.
    Vector3f WorldToScreenPoint(const Vector3f& p, bool* ok = nullptr) const;
    Vector3f ScreenToWorldPoint(const Vector3f& p) const;
    Vector3f WorldToViewportPoint(const Vector3f& p) const;
    Vector3f ScreenToViewportPoint(const Vector3f& p) const;
    Vector3f ViewportToWorldPoint(const Vector3f& p) const;
    Vector3f ViewportToScreenPoint(const Vector3f& p) const;
    Vector3f ViewportToCameraPoint(const Vector3f& p) const;
    Ray ScreenPointToRay(const Vector2f& p) const;
    Ray ViewportPointToRay(const Vector2f& p) const;
    void CalculateViewportRayVectors(const Rectf& rect, float distance, Vector3f out[4]) const;
    float CalculateFarPlaneWorldSpaceLength() const;

    // Culling.
    void Cull(CullResults& results, uint32_t cullFlags = 0);
    void CalculateCullingParameters(CullingParameters& parameters) const;
    void CalculateFrustumPlanes(Plane* planes, const Matrix4x4f& clip, float farDistance, float& farPlaneBase,
                                bool forceExactNearFar) const;
    int CalculateRenderingPath() const;
    bool IsCulling() const { return m_InCustomCull; }

    // Rendering (flags: Camera::RenderFlag bits). Render = CustomRender with the default loop.
    enum RenderFlag : uint32_t
    {
        kRenderFlagStandalone = 1,
        kRenderFlagSetRenderTarget = 4,
        kRenderFlagDontRestoreRenderState = 16,
        kRenderFlagReplacementShader = 64
    };
    void Render(CullResults& results, uint32_t flags = kRenderFlagSetRenderTarget);
    void CustomRender(CullResults& results, uint32_t flags);
    // Culls and renders the camera outside the frame's camera loop; a nested call does nothing.
    // With a replacement shader every object draws with it (the sub-shader chosen by the tag),
    // and neither "OnPreRender" nor "OnPostRender" is sent nor the GUI layer drawn.
    void StandaloneRender(uint32_t flags, Shader* replacement = nullptr, const core::string& tag = core::string());
    // Cull of a standalone render: forced for an inactive or disabled camera, and recording
    // the replacement shader and the tag's id (none without a shader) in the results.
    void StandaloneCull(Shader* replacement, const core::string& tag, CullResults& results);
    // The frame of one camera around the scriptable pipeline, which renders it (no
    // culling or loop here); the refusals and warnings are CustomRender's.
    void CustomRenderWithPipeline(uint32_t flags, void (*cullCallback)(Camera&, CullResults&, void*), void* userData);
    // Renders the masked faces (bit i = face i) into a cube render texture or a readable
    // cubemap, through a temporary texture sizeMultiplier times the face size. False on a
    // refused texture, and when a face could not be read back (the other faces are written).
    bool StandaloneRenderToCubemap(Texture* texture, int faceMask, int sizeMultiplier = 1);
    bool IsValidToRender() const;
    // Target, viewport, matrices and built-in camera values on the device.
    void SetupRender(uint32_t flags);
    void SetRenderTargetAndViewport();
    // True when the back buffer became the target.
    bool ApplyRenderTexture();
    void SetCameraShaderProps();
    // Clears by the clear flags; with clear flags 1 and a skybox material only the depth and stencil.
    void ClearNoSkybox(bool colorOnly);
    void RenderSkybox();
    Material* GetSkyboxMaterial() const;
    // The background as cleared: linear in linear colour space, alpha unchanged.
    ColorRGBAf GetClearColor() const;
    void CleanupAfterRendering();
    // Runs what is attached to one of the camera's 25 render events (12/13 around the
    // after-opaque filters, 18/19 around the final ones). The command-buffer lists
    // live above this module and attach through the hook; without one nothing runs.
    typedef void (*RenderEventHook)(Camera& camera, int event, Tintwork::ShaderPassContext& context,
                                    RenderNodeQueue& queue);
    static void SetRenderEventHook(RenderEventHook hook);
    void InvokeRenderEventCB(int event, Tintwork::ShaderPassContext& context, RenderNodeQueue& queue);
    // The lists' other moments: after each render (destroyed false: temporaries back to the
    // pool) and the camera's clean-up (destroyed true: its lists dropped).
    typedef void (*RenderEventsCleanupHook)(Camera& camera, bool destroyed);
    static void SetRenderEventsCleanupHook(RenderEventsCleanupHook hook);
    void DropRenderEvents();
    // The GUI layer of the camera's object, when enabled, over the finished image.
    void DoRenderGUILayer();
    // Events 23 and 24 around the lens flares, which draw only with an enabled FlareLayer.
    void DoRenderPostLayers();
    void RenderLensFlares();
    // After the post-render messages: the hook a module above the camera installs (the GI debug overlay).
    void PostMultiCustomRender();
    static void SetPostMultiCustomRenderHook(void (*hook)());
    RenderTexture* GetCurrentTargetTexture() const { return m_CurrentTargetTexture; }
    void SetCurrentTargetTexture(RenderTexture* texture) { m_CurrentTargetTexture = texture; }
    RenderLoop& GetRenderLoop();
    ShadowMapCache* GetShadowMapCache() const { return m_ShadowMapCache; }
    // "Camera DepthTexture" and "Camera DepthNormalsTexture" of the current render (pooled), or null.
    RenderTexture* GetDepthTexture() const { return m_DepthTexture; }
    void SetDepthTexture(RenderTexture* texture) { m_DepthTexture = texture; }
    void ReleaseDepthTexture();
    RenderTexture* GetDepthNormalsTexture() const { return m_DepthNormalsTexture; }
    void SetDepthNormalsTexture(RenderTexture* texture) { m_DepthNormalsTexture = texture; }
    void ReleaseDepthNormalsTexture();
    bool IsImplicitProjection() const { return m_ImplicitProjection; }
    int GetCameraType() const { return m_CameraType; }
    void SetCameraType(int type) { m_CameraType = type; }
    int GetOpaqueSortMode() const { return m_OpaqueSortMode; }
    void UpdateVelocity();

    void CopyFrom(const Camera& other);

    // Image effects run by the camera (see ImageFilters).
    void AddImageFilter(const ImageFilter& filter) { m_ImageFilters.AddImageFilter(filter); }
    void RemoveImageFilter(const ImageFilter& filter) { m_ImageFilters.RemoveImageFilter(filter); }
    ImageFilters& GetImageFilters() { return m_ImageFilters; }

private:
    // Refuses (with the warning) a render of a camera inside its own; else the device
    // frame is open and the camera is currently rendering.
    bool BeginCurrentlyRendering();
    void MarkProjectionDirty() { m_ProjectionDirty = m_SkyboxProjectionDirty = true; }
    // Removed from and added to the render manager again when registered.
    void Reregister();
    bool SendOnPreCullMessage(uint32_t cullFlags);
    void ResetState();

    // Cached matrices, refreshed on read.
    mutable Matrix4x4f m_WorldToCamera;
    mutable Matrix4x4f m_Projection;
    mutable Matrix4x4f m_WorldToClip;
    mutable Matrix4x4f m_SkyboxProjection;
    mutable Matrix4x4f m_CullingMatrix;
    Matrix4x4f m_PreviousViewProjection;
    Matrix4x4f m_LastUsedViewProjection;

    float m_FieldOfView;
    float m_NearClip;
    float m_FarClip;
    float m_OrthographicSize;
    float m_Aspect;
    float m_Depth;
    float m_StereoSeparation;
    float m_StereoConvergence;
    float m_LayerCullDistances[32];
    PPtr<RenderTexture> m_TargetTexture;
    int32_t m_TargetDisplay;
    int32_t m_TargetEye;
    uint32_t m_ClearFlags;
    ColorRGBAf m_BackGroundColor;
    Rectf m_NormalizedViewPortRect;
    uint32_t m_CullingMask;
    uint32_t m_EventMask;
    int32_t m_RenderingPath;
    int32_t m_OpaqueSortMode;
    int32_t m_TransparencySortMode;
    Vector3f m_TransparencySortAxis;
    uint32_t m_DepthTextureMode;
    Vector3f m_Velocity;
    Vector3f m_LastPosition;
    int32_t m_CameraType;
    mutable bool m_ProjectionDirty;
    mutable bool m_SkyboxProjectionDirty;
    bool m_ImplicitWorldToCamera;
    bool m_ImplicitProjection;
    bool m_ImplicitSkyboxProjection;
    bool m_ImplicitCullingMatrix;
    bool m_ImplicitAspect;
    bool m_Orthographic;
    bool m_OcclusionCulling;
    bool m_LayerCullSpherical;
    bool m_HDR;
    bool m_AllowMSAA;
    bool m_AllowDynamicResolution;
    bool m_ForceIntoRT;
    bool m_UseGlobalTransparencySort;
    bool m_CurrentlyRendering;
    bool m_InCustomCull;
    bool m_InStandaloneRender = false;
    RenderTexture* m_CurrentTargetTexture = nullptr;
    RenderLoop* m_RenderLoop = nullptr;
    ShadowMapCache* m_ShadowMapCache = nullptr;
    RenderTexture* m_DepthTexture = nullptr;
    RenderTexture* m_DepthNormalsTexture = nullptr;
    ImageFilters m_ImageFilters;
};

// Every camera that exists, in no particular order.
const dynamic_array<Camera*>& GetAllCameras();

// The transparency sort defaults a new camera takes: the graphics settings'
// values once they are loaded, mode 0 and axis (0, 0, 1) until then.
typedef void TransparencySortDefaults(int& mode, Vector3f& axis);
void SetTransparencySortDefaults(TransparencySortDefaults* provider);
// The rendering path of the active graphics tier for cameras on -1; forward until set.
typedef int TierRenderingPath();
void SetTierRenderingPath(TierRenderingPath* provider);

// The sky of a camera as the sky module draws it: the scene's sky material (null:
// the render settings'), the material of a camera's own Skybox component and the
// drawing of a sky material. Without hooks the camera asks the Skybox class itself.
struct CameraSkyboxHooks
{
    Material* (*sceneSkyboxMaterial)() = nullptr;
    Material* (*cameraSkyboxMaterial)(const Camera& camera) = nullptr;
    void (*renderSkybox)(Material* material, const Camera& camera) = nullptr;
};
void SetCameraSkyboxHooks(const CameraSkyboxHooks* hooks);
