/*
 * Holds a camera's settings, builds its view, projection and culling matrices from them, converts
 * points between world, viewport and screen space, and culls the scene into a result set. Setters
 * mostly store a value and mark the projection dirty; the getters rebuild matrices on demand,
 * unless a caller has supplied one of its own. Aspect follows the pixel rectangle of the target
 * texture or screen until it is set by hand. Cameras sit in a global list from construction to
 * clean-up, and separately in the render manager while they are added to it. Culling runs in a
 * fixed order: pre-cull callbacks, parameters, renderer groups, visibility, will-render callbacks,
 * then shadows and lights.
 */
#include "Runtime/Camera/Camera.h"

#include "Runtime/Camera/ScriptableCullingParameters.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/Camera/CameraScriptCallbacks.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/RendererUpdateManager.h"
#include "Runtime/Camera/ShadowShaderParams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/QualitySettings/QualitySettings.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Interfaces/ITerrainManager.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/SerializeValueTypes.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Transform/MathSerializeTraits.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace camera_detail
{
// The list lives inside the function, so it is built on the first call and is ready however early
// a camera is made. It holds plain pointers and owns none of them.
dynamic_array<Camera*>& AllCameras()
{
    static dynamic_array<Camera*> s_Cameras(kMemRenderer);
    return s_Cameras;
}

void DefaultTransparencySort(int& mode, Vector3f& axis)
{
    // What the graphics settings hold before any are loaded.
    mode = 0;
    axis = Vector3f(0.0f, 0.0f, 1.0f);
}
// Called without a null check in ResetState and GetTransparencySort, so it must point at a
// function at all times. SetTransparencySortDefaults keeps that rule by putting the default back
// when given null.
TransparencySortDefaults* s_TransparencySort = DefaultTransparencySort;

int ForwardTierPath()
{
    return kRenderPathForward;
}
TierRenderingPath* s_TierPath = ForwardTierPath;

// Byte colours scaled to the 0 to 1 range; alpha is zero.
const ColorRGBAf kDefaultBackground(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f);

// Points are treated as column vectors, as in Apply, so b acts first and a second.
// Multiply(projection, view) therefore takes world space to clip space.
Matrix4x4f Multiply(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    MultiplyMatrices4x4(a, b, out);
    return out;
}

// Uses the full 4x4 inverse because projection matrices come through here, and their last row is
// not 0, 0, 0, 1 as in a plain transform.
Matrix4x4f Inverse(const Matrix4x4f& m)
{
    Matrix4x4f out;
    InvertMatrix4x4_Full(m.GetPtr(), out.GetPtr());
    return out;
}

// m applied to the homogeneous point in.
void Apply(const Matrix4x4f& m, const float in[4], float out[4])
{
    for (int row = 0; row < 4; row++)
        out[row] = m.Get(row, 0) * in[0] + m.Get(row, 1) * in[1] + m.Get(row, 2) * in[2] + m.Get(row, 3) * in[3];
}

// Fills the hole with the last entry, so removal does not keep the list's order. Finding nothing
// is fine: a cleaned-up camera comes here a second time from its destructor.
void RemoveFromAllCameras(Camera* camera)
{
    dynamic_array<Camera*>& cameras = AllCameras();
    for (size_t i = 0; i < cameras.size(); i++)
        if (cameras[i] == camera)
        {
            cameras[i] = cameras.back();
            cameras.pop_back();
            return;
        }
}
} // namespace camera_detail

using namespace camera_detail;

// Hands out the live list, not a copy. Creating or destroying a camera while walking it changes
// its length, and a removal also moves the last camera into the freed slot.
const dynamic_array<Camera*>& GetAllCameras()
{
    return AllCameras();
}

// Null restores the built-in default. Cameras that use the global sort ask the provider on each
// query, so a new one takes effect without touching them.
void SetTransparencySortDefaults(TransparencySortDefaults* provider)
{
    s_TransparencySort = provider != nullptr ? provider : DefaultTransparencySort;
}

// The provider is consulted only for cameras whose own path is kRenderPathUsePlayerSettings. Null
// goes back to forward rendering.
void SetTierRenderingPath(TierRenderingPath* provider)
{
    s_TierPath = provider != nullptr ? provider : ForwardTierPath;
}

// The initialiser list covers the state that ResetState leaves alone: matrices, implicit flags,
// masks and culling options. ResetState then fills in the rest, so a new field needs a starting
// value in one place or the other.
Camera::Camera(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_WorldToCamera(Matrix4x4f::identity), m_Projection(Matrix4x4f::identity),
      m_WorldToClip(Matrix4x4f::identity), m_SkyboxProjection(Matrix4x4f::identity),
      m_CullingMatrix(Matrix4x4f::identity), m_PreviousViewProjection(Matrix4x4f::identity),
      m_LastUsedViewProjection(Matrix4x4f::identity), m_TargetDisplay(0), m_TargetEye(3), m_CullingMask(0xFFFFFFFFu),
      m_EventMask(0xFFFFFFFFu), m_DepthTextureMode(0), m_Velocity(0.0f, 0.0f, 0.0f), m_LastPosition(0.0f, 0.0f, 0.0f),
      m_CameraType(1), m_ImplicitWorldToCamera(true), m_ImplicitProjection(true), m_ImplicitSkyboxProjection(true),
      m_ImplicitCullingMatrix(true), m_ImplicitAspect(true), m_OcclusionCulling(true), m_LayerCullSpherical(false),
      m_AllowDynamicResolution(false), m_CurrentlyRendering(false), m_InCustomCull(false)
{
    std::fill(m_LayerCullDistances, m_LayerCullDistances + 32, 0.0f);
    // Set here and not in ResetState, so a later Reset keeps the stereo values the camera has.
    m_StereoSeparation = 0.022f;
    m_StereoConvergence = 10.0f;
    ResetState();
    m_ShadowMapCache = CreateShadowMapCache();
    AllCameras().push_back(this);
}

Camera::~Camera()
{
    DeleteRenderLoop(m_RenderLoop);
    DestroyShadowMapCache(m_ShadowMapCache);
    // A camera that never reached its clean-up still leaves the list.
    RemoveFromAllCameras(this);
}

void Camera::InitializeClass()
{
    // Data stored under the old field name is still read into the field that Transfer now calls
    // "orthographic".
    RegisterAllowNameConversion("Camera", "is ortho graphic", "orthographic");
}

// Shared by the constructor and Reset. It does not drop custom matrices or a hand-set aspect flag:
// m_Aspect goes to 1, but m_ImplicitAspect and the implicit matrix flags stay as they were.
void Camera::ResetState()
{
    m_NormalizedViewPortRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_BackGroundColor = kDefaultBackground;
    m_Depth = 0.0f;
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_RenderingPath = kRenderPathUsePlayerSettings;
    m_Aspect = 1.0f;
    m_Orthographic = false;
    m_HDR = true;
    m_AllowMSAA = true;
    m_ForceIntoRT = false;
    m_OpaqueSortMode = 0;
    // Without loaded graphics settings the defaults stand in (a camera made by tools or tests).
    s_TransparencySort(m_TransparencySortMode, m_TransparencySortAxis);
    // While this is true the mode and axis just stored are not used; GetTransparencySort asks the
    // provider instead.
    m_UseGlobalTransparencySort = true;
    m_OrthographicSize = 5.0f;
    m_FieldOfView = 60.0f;
    m_ClearFlags = kSkybox;
    m_TargetDisplay = 0;
    m_TargetEye = 3;
    MarkProjectionDirty();
}

void Camera::Reset()
{
    Super::Reset();
    ResetState();
}

// One routine serves both reading and writing, so the order, names and alignment below are the
// stored layout. Names with spaces, such as "near clip plane", are stored names and must stay as
// they are for existing data to load.
template <class TransferFunction> void Camera::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // Remapping only deals with object references, and the target texture is the only one this
    // class adds, so the plain values are skipped.
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        transfer.Transfer(m_TargetTexture, "m_TargetTexture");
    else
    {
        transfer.Transfer(m_ClearFlags, "m_ClearFlags");
        transfer.Transfer(m_BackGroundColor, "m_BackGroundColor");
        transfer.Transfer(m_NormalizedViewPortRect, "m_NormalizedViewPortRect");
        transfer.Transfer(m_NearClip, "near clip plane");
        transfer.Transfer(m_FarClip, "far clip plane");
        transfer.Transfer(m_FieldOfView, "field of view");
        transfer.Transfer(m_Orthographic, "orthographic");
        // A bool takes one byte; this pads the stream so that the float after it starts on an
        // aligned offset.
        transfer.Align();
        transfer.Transfer(m_OrthographicSize, "orthographic size");
        transfer.Transfer(m_Depth, "m_Depth");
        // The mask travels as a BitField, not as a bare integer. Copying it in before and out
        // after works in both directions: a write leaves the member unchanged and a read replaces
        // it.
        BitField mask;
        mask.m_Bits = m_CullingMask;
        transfer.Transfer(mask, "m_CullingMask");
        m_CullingMask = mask.m_Bits;
        transfer.Transfer(m_RenderingPath, "m_RenderingPath", 0x800000);
        transfer.Transfer(m_TargetTexture, "m_TargetTexture");
        transfer.Transfer(m_TargetDisplay, "m_TargetDisplay", 0x800000);
        transfer.Transfer(m_TargetEye, "m_TargetEye");
        transfer.Transfer(m_HDR, "m_HDR");
        transfer.Transfer(m_AllowMSAA, "m_AllowMSAA");
        transfer.Transfer(m_AllowDynamicResolution, "m_AllowDynamicResolution", 0x800000);
        transfer.Transfer(m_ForceIntoRT, "m_ForceIntoRT");
        transfer.Transfer(m_OcclusionCulling, "m_OcclusionCulling");
        // Closes the run of one-byte flags above before the stereo floats.
        transfer.Align();
        transfer.Transfer(m_StereoConvergence, "m_StereoConvergence");
        transfer.Transfer(m_StereoSeparation, "m_StereoSeparation");
    }
}

// Near is corrected before far, because far's lower limit depends on it. A perspective camera
// loaded with near 0 and far 0 ends with near 0.01 and far 0.02. An orthographic camera may keep a
// zero or negative near: near -5 with far -10 gives far -4.99.
void Camera::CheckConsistency()
{
    Super::CheckConsistency();
    m_RenderingPath = std::clamp(m_RenderingPath, -1, 3);
    if (!m_Orthographic && m_NearClip < 0.01f)
        m_NearClip = 0.01f;
    if (m_FarClip < m_NearClip + 0.01f)
        m_FarClip = m_NearClip + 0.01f;
}

void Camera::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // A changed depth re-sorts a registered camera.
    if ((mode & 1) == 0)
        Reregister();
    MarkProjectionDirty();
    // The aspect is not among the transferred fields, so it has to be worked out again from the
    // viewport rectangle and target that were just loaded.
    if (m_ImplicitAspect)
        ResetAspect();
}

// Undoes what ties the camera to other systems, and leaves the base class until last. Intermediate
// renderers are filed under the camera's instance ID, so they are dropped by that ID while the
// object still exists.
void Camera::MainThreadCleanup()
{
    if (RenderTexture* target = GetTargetTexture())
        target->Release();
    RemoveFromAllCameras(this);
    GetIntermediateRendererManager().RemoveIntermediateRenderers(GetInstanceID());
    DropRenderEvents();
    Super::MainThreadCleanup();
}

// The aspect is refreshed before the matrices are captured, since the projection is built from it.
void Camera::AddToManager()
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->AddCamera(this);
    if (m_ImplicitAspect)
        ResetAspect();
    // Starting from the present position keeps the first UpdateVelocity from reading a move made
    // while the camera was out of the manager as one huge jump.
    m_LastPosition = GetPosition();
    m_Velocity = Vector3f(0.0f, 0.0f, 0.0f);
    InitializePreviousViewProjectionMatrix();
}

// Removing and adding again makes the manager file the camera afresh under its present depth and
// target. It does nothing for a camera that is not added, which will be filed when AddToManager
// runs.
void Camera::Reregister()
{
    if (IsAddedToManager() && GetRenderManagerPtr() != nullptr)
    {
        GetRenderManager().RemoveCamera(this);
        GetRenderManager().AddCamera(this);
    }
}

void Camera::RemoveFromManager()
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RemoveCamera(this);
}

// Like the setters below, this only marks the projection for rebuilding; GetProjectionMatrix does
// the work on its next call. While a custom projection is in place the new value is kept but has
// no effect on that matrix until ResetProjectionMatrix.
void Camera::SetFov(float fov)
{
    m_FieldOfView = fov;
    MarkProjectionDirty();
}

// The value is stored as given; CheckConsistency applies its limits to it later, and
// IsValidToRender refuses to cull a perspective camera whose near plane is not above zero.
void Camera::SetNear(float value)
{
    m_NearClip = value;
    MarkProjectionDirty();
}

void Camera::SetFar(float value)
{
    m_FarClip = value;
    MarkProjectionDirty();
}

void Camera::SetOrthographicSize(float size)
{
    m_OrthographicSize = size;
    MarkProjectionDirty();
}

void Camera::SetOrthographic(bool orthographic)
{
    m_Orthographic = orthographic;
    MarkProjectionDirty();
}

// Pins the aspect. Changes of window size, viewport or target leave it alone from here on, until
// ResetAspect makes it implicit again.
void Camera::SetAspect(float aspect)
{
    m_Aspect = aspect;
    m_ImplicitAspect = false;
    MarkProjectionDirty();
}

// Takes the shape of the pixel rectangle, not of the whole target. On a 1920 by 1080 screen with a
// viewport half as wide, the rectangle is 960 by 1080 and the aspect about 0.89. A rectangle with
// no height gives 1 and so avoids dividing by zero.
void Camera::ResetAspect()
{
    const Rectf rect = GetCameraRect(true, true);
    m_Aspect = rect.height != 0.0f ? rect.width / rect.height : 1.0f;
    MarkProjectionDirty();
    m_ImplicitAspect = true;
}

void Camera::WindowSizeHasChanged()
{
    if (m_ImplicitAspect)
        ResetAspect();
}

// The rectangle is stored unclamped; GetCameraRect cuts it to the target when it is used.
void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    m_NormalizedViewPortRect = rect;
    if (m_ImplicitAspect)
        ResetAspect();
}

void Camera::SetDepth(float depth)
{
    m_Depth = depth;
    // The render manager keeps its lists in depth order.
    Reregister();
}

void Camera::SetDepthTextureMode(uint32_t mode)
{
    if ((mode & kDepthTexMotionVectorsBit) != 0 && (mode & kDepthTexDepthBit) == 0)
    {
        WarningStringObject("Motion vectors require depth texture. Adding this flag to depthTexureMode",
                            GetInstanceID());
        mode |= kDepthTexDepthBit;
    }
    m_DepthTextureMode = mode;
}

// The caller must supply 32 values, one for each layer. With planar layer culling, a zero means
// that the layer uses the camera's far clip distance.
void Camera::SetLayerCullDistances(const float distances[32])
{
    std::copy(distances, distances + 32, m_LayerCullDistances);
}

void Camera::GetTransparencySort(int& mode, Vector3f& axis) const
{
    if (m_UseGlobalTransparencySort)
        s_TransparencySort(mode, axis);
    else
    {
        mode = m_TransparencySortMode;
        axis = m_TransparencySortAxis;
    }
}

RenderTexture* Camera::GetTargetTexture() const
{
    return m_TargetTexture;
}

// The texture is created before the comparison, so setting the same one again still makes sure
// that it exists. The aspect is refreshed after the assignment because GetCameraRect reads the new
// target's size.
void Camera::SetTargetTexture(RenderTexture* texture)
{
    if (texture != nullptr)
        texture->Create();
    const int id = texture != nullptr ? texture->GetInstanceID() : 0;
    if (id == m_TargetTexture.GetInstanceID())
        return;
    m_TargetTexture = texture;
    if (m_ImplicitAspect)
        ResetAspect();
    // Moves the camera between the on-screen and off-screen lists.
    Reregister();
}

// Detaches the texture from every camera that renders into it, whether enabled or not, but reports
// an error only for enabled ones.
void Camera::OnRenderTextureDestroyed(RenderTexture* texture)
{
    const int id = texture != nullptr ? texture->GetInstanceID() : 0;
    // Zero is also the ID that stands for no target, so going on would match cameras that have no
    // texture at all.
    if (id == 0)
        return;
    for (Camera* camera : AllCameras())
        if (camera->m_TargetTexture.GetInstanceID() == id)
        {
            camera->SetTargetTexture(nullptr);
            if (camera->GetEnabled())
                ErrorStringObject("Releasing render texture that is set as Camera.targetTexture!",
                                  camera->GetInstanceID());
        }
}

Vector3f Camera::GetPosition() const
{
    Transform* transform = QueryComponent<Transform>();
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

// The transform looks along +z while view space looks along -z, so z is mirrored after the
// world-to-local step: a point 5 units ahead gets a view z of -5. The transform's scale is left
// out so that scaling the object does not distort the view. Without a Transform the camera stands
// at the origin.
Matrix4x4f Camera::GetImplicitWorldToCameraMatrix() const
{
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    Transform* transform = QueryComponent<Transform>();
    if (transform == nullptr)
        return flip;
    return Multiply(flip, transform->GetWorldToLocalMatrixNoScale());
}

// The implicit matrix is rebuilt on each call and not cached behind a flag, because nothing here
// is told when the transform moves.
Matrix4x4f Camera::GetWorldToCameraMatrix() const
{
    if (m_ImplicitWorldToCamera)
        m_WorldToCamera = GetImplicitWorldToCameraMatrix();
    return m_WorldToCamera;
}

void Camera::SetWorldToCameraMatrix(const Matrix4x4f& matrix)
{
    m_ImplicitWorldToCamera = false;
    m_WorldToCamera = matrix;
}

// Clearing the custom matrix is not needed: the next GetWorldToCameraMatrix overwrites it from the
// transform.
void Camera::ResetWorldToCameraMatrix()
{
    m_ImplicitWorldToCamera = true;
}

Matrix4x4f Camera::GetCameraToWorldMatrix() const
{
    return Inverse(GetWorldToCameraMatrix());
}

// The orthographic size is half the height of the view. Size 5 with aspect 1.6 spans -5 to 5
// vertically and -8 to 8 horizontally.
void Camera::GetImplicitProjectionMatrix(float nearClip, float farClip, float fov, float aspect, Matrix4x4f& out) const
{
    if (m_Orthographic)
    {
        const float size = m_OrthographicSize;
        out.SetOrtho(-size * aspect, size * aspect, -size, size, nearClip, farClip);
    }
    else
        out.SetPerspective(fov, aspect, nearClip, farClip);
}

// Returns a reference to the cached member, so a caller that holds on to it will see later
// changes. With a custom matrix the dirty flag is left set and nothing is rebuilt.
const Matrix4x4f& Camera::GetProjectionMatrix() const
{
    if (m_ImplicitProjection && m_ProjectionDirty)
    {
        GetImplicitProjectionMatrix(m_NearClip, m_FarClip, m_FieldOfView, m_Aspect, m_Projection);
        m_ProjectionDirty = false;
    }
    return m_Projection;
}

// Elements 2 and 6 are the x and y terms of clip-space z. They are zero for a plain projection,
// and an oblique near plane makes them non-zero. In the oblique case the skybox keeps whatever
// projection it had, custom or implicit.
void Camera::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_Projection = matrix;
    m_ImplicitProjection = false;
    // Without an oblique near plane the skybox can use the same matrix.
    if (matrix.m_Data[2] == 0.0f && matrix.m_Data[6] == 0.0f)
    {
        m_SkyboxProjection = matrix;
        m_ImplicitSkyboxProjection = false;
    }
}

void Camera::ResetProjectionMatrix()
{
    m_ImplicitProjection = true;
    m_ImplicitSkyboxProjection = true;
    MarkProjectionDirty();
}

// Multiplied anew on each call into one shared member. The returned reference changes with the
// next call, so copy it if two states must be compared.
const Matrix4x4f& Camera::GetWorldToClipMatrix() const
{
    MultiplyMatrices4x4(GetProjectionMatrix(), GetWorldToCameraMatrix(), m_WorldToClip);
    return m_WorldToClip;
}

// The cache is built with the camera's own near plane, and only the copy in out is moved to the
// requested one. Different near values can thus be asked for in turn without spoiling the cache. A
// custom skybox matrix gets the same depth adjustment.
void Camera::GetSkyboxProjectionMatrix(float nearClip, Matrix4x4f& out) const
{
    if (m_ImplicitSkyboxProjection && m_SkyboxProjectionDirty)
    {
        GetImplicitProjectionMatrix(m_NearClip, m_FarClip, m_FieldOfView, m_Aspect, m_SkyboxProjection);
        m_SkyboxProjectionDirty = false;
    }
    out = m_SkyboxProjection;
    out.AdjustDepthRange(nearClip, m_FarClip);
}

// Follows the camera's view and projection unless the culling matrix has been made explicit, in
// which case culling can differ from what is drawn.
const Matrix4x4f& Camera::GetCullingMatrix() const
{
    if (m_ImplicitCullingMatrix)
        m_CullingMatrix = GetWorldToClipMatrix();
    return m_CullingMatrix;
}

// A custom projection may not agree with m_NearClip, so the near plane is read from the matrix:
// clip w row plus clip z row, with the offset divided by the normal's length. For near 1 and far 3
// the z row ends in -2, -3 and the w row in -1, 0; the sums are -3 and -3, which gives 1.
float Camera::GetProjectionNear() const
{
    const Matrix4x4f& m = GetProjectionMatrix();
    if (m_ImplicitProjection || IsNonStandardProjection(m))
        return m_NearClip;
    const Vector3f normal(m.Get(3, 0) + m.Get(2, 0), m.Get(3, 1) + m.Get(2, 1), m.Get(3, 2) + m.Get(2, 2));
    return -(m.Get(3, 3) + m.Get(2, 3)) / Magnitude(normal);
}

// The far plane is the w row minus the z row. With the same near 1 and far 3 the differences are 1
// and 3, which gives 3.
float Camera::GetProjectionFar() const
{
    const Matrix4x4f& m = GetProjectionMatrix();
    if (m_ImplicitProjection || IsNonStandardProjection(m))
        return m_FarClip;
    const Vector3f normal(m.Get(3, 0) - m.Get(2, 0), m.Get(3, 1) - m.Get(2, 1), m.Get(3, 2) - m.Get(2, 2));
    return (m.Get(3, 3) - m.Get(2, 3)) / Magnitude(normal);
}

// Covers the view, projection and skybox matrices with their implicit flags. The culling matrix,
// the aspect and the clip distances are not part of the saved state.
void Camera::SaveMatrixState(MatrixState& state) const
{
    state.worldToCamera = m_WorldToCamera;
    state.projection = m_Projection;
    state.skyboxProjection = m_SkyboxProjection;
    state.implicitWorldToCamera = m_ImplicitWorldToCamera;
    state.implicitProjection = m_ImplicitProjection;
    state.implicitSkyboxProjection = m_ImplicitSkyboxProjection;
}

// The projection is marked dirty because the clip settings may have changed since the save, so
// implicit matrices are rebuilt from the present values. Custom ones come back exactly, since a
// matrix that is not implicit is not rebuilt.
void Camera::RestoreMatrixState(const MatrixState& state)
{
    m_WorldToCamera = state.worldToCamera;
    m_Projection = state.projection;
    m_SkyboxProjection = state.skyboxProjection;
    m_ImplicitWorldToCamera = state.implicitWorldToCamera;
    m_ImplicitProjection = state.implicitProjection;
    m_ImplicitSkyboxProjection = state.implicitSkyboxProjection;
    MarkProjectionDirty();
}

// Makes the previous frame's matrix equal to the present one, so a camera that has just been added
// shows no motion of its own at first.
void Camera::InitializePreviousViewProjectionMatrix()
{
    // OpenGL-style clip space is the device's own here, so the projection is used as is.
    MultiplyMatrices4x4(GetProjectionMatrix(), GetWorldToCameraMatrix(), m_PreviousViewProjection);
    m_LastUsedViewProjection = m_PreviousViewProjection;
}

// The view matrix already mirrors z, and mirroring again undoes that: the results use a camera
// space where forward is +z. The 3D inverse expects an ordinary transform, so view must not
// contain a projection.
void Camera::CalculateMatrixShaderProps(const Matrix4x4f& view, Matrix4x4f& worldToCamera, Matrix4x4f& cameraToWorld)
{
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    MultiplyMatrices4x4(flip, view, worldToCamera);
    InvertMatrix4x4_General3D(worldToCamera.GetPtr(), cameraToWorld.GetPtr());
}

// Works in pixels of the target texture, or of the screen when there is none. On a 1920 by 1080
// screen the viewport (0.5, 0, 1, 1) first gives x 960 and width 1920; clamping to the target cuts
// the width to 960.
Rectf Camera::GetCameraRect(bool, bool) const
{
    Rectf target;
    if (RenderTexture* texture = GetTargetTexture())
        target = Rectf(0.0f, 0.0f, float(texture->GetDataWidth()), float(texture->GetDataHeight()));
    else if (ScreenManager* screen = GetScreenManagerPtr())
        target = Rectf(0.0f, 0.0f, float(screen->GetWidth()), float(screen->GetHeight()));
    const Rectf& v = m_NormalizedViewPortRect;
    const Rectf rect(target.x + v.x * target.width, target.y + v.y * target.height, v.width * target.width,
                     v.height * target.height);
    return ClampRect(rect, target);
}

RectInt Camera::GetScreenViewportRectInt(bool scaled) const
{
    return RectfToRectInt(GetCameraRect(true, scaled));
}

// The point is returned even when the projection fails, so a caller that has to tell the cases
// apart must pass ok.
Vector3f Camera::WorldToScreenPoint(const Vector3f& p, bool* ok) const
{
    Vector3f out;
    const bool success =
        CameraProject(p, GetCameraToWorldMatrix(), GetWorldToClipMatrix(), GetScreenViewportRectInt(true), out);
    if (ok != nullptr)
        *ok = success;
    return out;
}

// The z of the input is a distance from the camera in world units, not a 0 to 1 depth. A failed
// conversion logs an error and still returns a value.
Vector3f Camera::ScreenToWorldPoint(const Vector3f& p) const
{
    const RectInt rect = GetScreenViewportRectInt(true);
    Vector3f out;
    if (!CameraUnProject(p, GetCameraToWorldMatrix(), Inverse(GetWorldToClipMatrix()), rect, out))
        ErrorStringMsg("Screen position out of view frustum (screen pos %f, %f, %f) (Camera rect %d %d %d %d)", p.x,
                       p.y, p.z, rect.x, rect.y, rect.width, rect.height);
    return out;
}

// Needs a rectangle with non-zero width and height. In a rectangle starting at x 960 with size 960
// by 1080, the screen point (1440, 540) becomes (0.5, 0.5). The distance in z passes through
// unchanged.
Vector3f Camera::ScreenToViewportPoint(const Vector3f& s) const
{
    const Rectf r = GetCameraRect(true, true);
    return Vector3f((s.x - r.x) / r.width, (s.y - r.y) / r.height, s.z);
}

Vector3f Camera::WorldToViewportPoint(const Vector3f& p) const
{
    return ScreenToViewportPoint(WorldToScreenPoint(p));
}

Vector3f Camera::ViewportToScreenPoint(const Vector3f& v) const
{
    const Rectf r = GetCameraRect(true, true);
    return Vector3f(r.x + v.x * r.width, r.y + v.y * r.height, v.z);
}

Vector3f Camera::ViewportToWorldPoint(const Vector3f& v) const
{
    return ScreenToWorldPoint(ViewportToScreenPoint(v));
}

// Viewport x and y run from 0 to 1 and are stretched to the -1 to 1 clip range before the inverse
// projection. The result carries the caller's z, not the one that comes out of the matrix.
Vector3f Camera::ViewportToCameraPoint(const Vector3f& v) const
{
    const Matrix4x4f inverse = Inverse(GetProjectionMatrix());
    const float in[4] = {2.0f * v.x - 1.0f, 2.0f * v.y - 1.0f, 2.0f * (v.z - m_NearClip) / m_FarClip - 1.0f, 1.0f};
    float q[4];
    Apply(inverse, in, q);
    // A w near zero means there is no finite point to divide out, so the answer falls back to the
    // view axis.
    if (std::fabs(q[3]) <= 1e-7f)
        return Vector3f(0.0f, 0.0f, v.z);
    return Vector3f(q[0] / q[3], q[1] / q[3], v.z);
}

// Unprojects the pixel at the near plane to get the origin, so the ray starts there and not at the
// camera's position. A second point 1000 units deeper gives the direction.
Ray Camera::ScreenPointToRay(const Vector2f& s) const
{
    const RectInt rect = GetScreenViewportRectInt(true);
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    const Matrix4x4f clipToWorld = Inverse(GetWorldToClipMatrix());
    Vector3f nearPoint;
    if (CameraUnProject(Vector3f(s.x, s.y, m_NearClip), cameraToWorld, clipToWorld, rect, nearPoint))
    {
        if (m_Orthographic)
        {
            // Orthographic rays are parallel, so one unprojected point is enough. The third column
            // of the camera-to-world matrix points backwards, hence the minus signs.
            const Vector3f forward(-cameraToWorld.Get(0, 2), -cameraToWorld.Get(1, 2), -cameraToWorld.Get(2, 2));
            return Ray(nearPoint, Normalize(forward));
        }
        Vector3f farPoint;
        if (CameraUnProject(Vector3f(s.x, s.y, m_NearClip + 1000.0f), cameraToWorld, clipToWorld, rect, farPoint))
            return Ray(nearPoint, Normalize(farPoint - nearPoint));
    }
    // An empty rectangle at the origin, as with a target of no size, fails quietly; otherwise the
    // failure is logged. Both cases return a ray from the camera along world +z.
    if (rect.x > 0 || rect.y > 0 || rect.width > 0 || rect.height > 0)
        ErrorStringMsg("Screen position out of view frustum (screen pos %f, %f) (Camera rect %d %d %d %d)", s.x, s.y,
                       rect.x, rect.y, rect.width, rect.height);
    return Ray(GetPosition(), Vector3f(0.0f, 0.0f, 1.0f));
}

Ray Camera::ViewportPointToRay(const Vector2f& v) const
{
    const Vector3f s = ViewportToScreenPoint(Vector3f(v.x, v.y, 0.0f));
    return ScreenPointToRay(Vector2f(s.x, s.y));
}

// Gives camera-space vectors to the viewport corners in the order (x, y), (x, top), (right, top),
// (right, y), with z positive in front of the camera.
void Camera::CalculateViewportRayVectors(const Rectf& v, float distance, Vector3f out[4]) const
{
    const Matrix4x4f inverse = Inverse(GetProjectionMatrix());
    const Vector2f corners[4] = {Vector2f(v.x, v.y), Vector2f(v.x, v.y + v.height),
                                 Vector2f(v.x + v.width, v.y + v.height), Vector2f(v.x + v.width, v.y)};
    for (int i = 0; i < 4; i++)
    {
        // The clip depth of 0.95 only has to lie inside the view. Under perspective the scaling
        // below removes its effect.
        const float in[4] = {2.0f * corners[i].x - 1.0f, 2.0f * corners[i].y - 1.0f, 0.95f, 1.0f};
        float q[4];
        Apply(inverse, in, q);
        if (std::fabs(q[3]) <= 1e-7f)
        {
            out[i] = Vector3f(0.0f, 0.0f, 0.0f);
            continue;
        }
        Vector3f p(q[0] / q[3], q[1] / q[3], -q[2] / q[3]);
        // Stretches the vector until its z equals distance: (2, 1, 4) with distance 8 becomes (4,
        // 2, 8). A zero z cannot be scaled and is left as it is.
        out[i] = p.z != 0.0f ? p * (distance / p.z) : p;
    }
}

// Measures one horizontal edge of the view in world units, by unprojecting two corners of the
// camera rectangle at the far clip distance.
float Camera::CalculateFarPlaneWorldSpaceLength() const
{
    const Rectf r = GetCameraRect(true, true);
    const Vector3f a = ScreenToWorldPoint(Vector3f(r.x, r.y, m_FarClip));
    const Vector3f b = ScreenToWorldPoint(Vector3f(r.x + r.width, r.y, m_FarClip));
    return Magnitude(b - a);
}

// The move is measured since the previous call but divided by one frame's time, so this has to run
// once per frame. Without a time manager the velocity is zero, while the position is still
// recorded.
void Camera::UpdateVelocity()
{
    const Vector3f position = GetPosition();
    TimeManager* time = GetTimeManagerPtr();
    m_Velocity = (position - m_LastPosition) * (time != nullptr ? time->GetInvDeltaTime() : 0.0f);
    m_LastPosition = position;
}

// Copies the pose and settings but leaves this camera's render loop, shadow cache, previous-frame
// matrices and in-progress flags alone. The list is written by hand, so a new setting has to be
// added here as well.
void Camera::CopyFrom(const Camera& other)
{
    Transform* mine = QueryComponent<Transform>();
    Transform* theirs = other.QueryComponent<Transform>();
    if (mine != nullptr && theirs != nullptr)
    {
        // Scale is copied as a local value, while position and rotation are world values. The two
        // cameras can therefore have different parents and still end up in the same place.
        mine->SetLocalScale(theirs->GetLocalScale());
        mine->SetPosition(theirs->GetPosition());
        mine->SetRotation(Normalize(theirs->GetRotation()));
    }
    if (GetGameObjectPtr() != nullptr && other.GetGameObjectPtr() != nullptr)
        GetGameObject().SetLayer(other.GetGameObject().GetLayer());
    // The whole copiable state, the implicit and dirty flags with it.
    m_WorldToCamera = other.m_WorldToCamera;
    m_Projection = other.m_Projection;
    m_WorldToClip = other.m_WorldToClip;
    m_SkyboxProjection = other.m_SkyboxProjection;
    m_CullingMatrix = other.m_CullingMatrix;
    m_FieldOfView = other.m_FieldOfView;
    m_NearClip = other.m_NearClip;
    m_FarClip = other.m_FarClip;
    m_OrthographicSize = other.m_OrthographicSize;
    m_Aspect = other.m_Aspect;
    m_Depth = other.m_Depth;
    m_StereoSeparation = other.m_StereoSeparation;
    m_StereoConvergence = other.m_StereoConvergence;
    std::copy(other.m_LayerCullDistances, other.m_LayerCullDistances + 32, m_LayerCullDistances);
    m_TargetTexture = other.m_TargetTexture;
    m_TargetDisplay = other.m_TargetDisplay;
    m_TargetEye = other.m_TargetEye;
    m_ClearFlags = other.m_ClearFlags;
    m_BackGroundColor = other.m_BackGroundColor;
    m_NormalizedViewPortRect = other.m_NormalizedViewPortRect;
    m_CullingMask = other.m_CullingMask;
    m_EventMask = other.m_EventMask;
    m_RenderingPath = other.m_RenderingPath;
    m_OpaqueSortMode = other.m_OpaqueSortMode;
    m_TransparencySortMode = other.m_TransparencySortMode;
    m_TransparencySortAxis = other.m_TransparencySortAxis;
    m_DepthTextureMode = other.m_DepthTextureMode;
    m_Velocity = other.m_Velocity;
    m_LastPosition = other.m_LastPosition;
    m_CameraType = other.m_CameraType;
    // The dirty flags must travel with the cached matrices. If the source has a pending rebuild,
    // its stale matrix is copied too, and the flag makes this camera rebuild it from the copied
    // settings.
    m_ProjectionDirty = other.m_ProjectionDirty;
    m_SkyboxProjectionDirty = other.m_SkyboxProjectionDirty;
    m_ImplicitWorldToCamera = other.m_ImplicitWorldToCamera;
    m_ImplicitProjection = other.m_ImplicitProjection;
    m_ImplicitSkyboxProjection = other.m_ImplicitSkyboxProjection;
    m_ImplicitCullingMatrix = other.m_ImplicitCullingMatrix;
    m_ImplicitAspect = other.m_ImplicitAspect;
    m_Orthographic = other.m_Orthographic;
    m_OcclusionCulling = other.m_OcclusionCulling;
    m_LayerCullSpherical = other.m_LayerCullSpherical;
    m_HDR = other.m_HDR;
    m_AllowMSAA = other.m_AllowMSAA;
    m_AllowDynamicResolution = other.m_AllowDynamicResolution;
    m_ForceIntoRT = other.m_ForceIntoRT;
    m_UseGlobalTransparencySort = other.m_UseGlobalTransparencySort;
}

// The viewport must have some size and overlap the 0 to 1 square: x -0.5 with width 0.5 ends
// exactly at 0 and is refused. An orthographic size may be negative but not near zero, and only
// perspective needs a near plane above zero.
bool Camera::IsValidToRender() const
{
    const Rectf& v = m_NormalizedViewPortRect;
    if (v.width <= 1e-5f || v.height <= 1e-5f || v.x >= 1.0f || v.x + v.width <= 0.0f || v.y >= 1.0f ||
        v.y + v.height <= 0.0f)
        return false;
    if (m_FarClip <= m_NearClip)
        return false;
    if (m_Orthographic)
        return std::fabs(m_OrthographicSize) >= 1e-6f;
    return m_NearClip > 0.0f && std::fabs(m_FieldOfView) >= 1e-6f;
}

// Resolves the player setting first, then falls back to forward where the pre-pass or deferred
// path cannot run. Other paths are returned without these checks.
int Camera::CalculateRenderingPath() const
{
    int path = m_RenderingPath == kRenderPathUsePlayerSettings ? s_TierPath() : m_RenderingPath;
    if (path != kRenderPathPrePass && path != kRenderPathDeferred)
        return path;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (path == kRenderPathPrePass ? !caps.m_HasPrePassRenderLoop : !caps.m_HasDeferredRenderLoop)
        return kRenderPathForward;
    if (m_Orthographic)
        return kRenderPathForward;
    // An oblique near plane: the lights' screen reconstruction assumes a plain projection.
    const Matrix4x4f& projection = GetProjectionMatrix();
    if (projection.m_Data[2] != 0.0f || projection.m_Data[6] != 0.0f)
        return kRenderPathForward;
    return path;
}

// Fills six planes, with near at index 4 and far at 5. farPlaneBase is the far plane's offset
// without the distance, so adding a layer's own distance gives that layer's far plane.
void Camera::CalculateFrustumPlanes(Plane* planes, const Matrix4x4f& clip, float farDistance, float& farPlaneBase,
                                    bool forceExactNearFar) const
{
    ExtractProjectionPlanes(clip, planes);
    // A custom view keeps the near and far planes taken from the matrix, and the base is worked
    // back from the far one. An implicit view, or a caller asking for exact planes, goes on to
    // build both from the camera's position and clip distances.
    if (!m_ImplicitWorldToCamera && !forceExactNearFar)
    {
        farPlaneBase = planes[5].distance - farDistance;
        return;
    }
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    const Vector3f position(cameraToWorld.Get(0, 3), cameraToWorld.Get(1, 3), cameraToWorld.Get(2, 3));
    Vector3f axis(cameraToWorld.Get(0, 2), cameraToWorld.Get(1, 2), cameraToWorld.Get(2, 2));
    const float length = Magnitude(axis);
    // A degenerate matrix yields a zero axis here and not a division by almost nothing.
    axis = length > 1e-5f ? axis / length : Vector3f(0.0f, 0.0f, 0.0f);
    // The axis points backwards, so the near plane faces along its negative. For a camera at z 10
    // looking along +z, the axis is (0, 0, -1) and the dot product -10: near 0.3 gives offset
    // -10.3, the far base is 10, and far 1000 gives 1010. A point at z 510 is then 1010 - 510 =
    // 500 inside the far plane.
    planes[4] = Plane(-axis, Dot(position, axis) - m_NearClip);
    farPlaneBase = -Dot(position, axis);
    planes[5] = Plane(axis, farPlaneBase + farDistance);
}

// The planes come from the culling matrix, so an explicit one changes what is found visible. The
// far base obtained along the way is needed for the layer distances at the end.
void Camera::CalculateCullingParameters(CullingParameters& cp) const
{
    cp.worldToClipMatrix = GetCullingMatrix();
    cp.position = GetPosition();
    float farBase = 0.0f;
    CalculateFrustumPlanes(cp.cullingPlanes, cp.worldToClipMatrix, m_FarClip, farBase, false);
    cp.cullingPlaneCount = 6;
    cp.lodParameters.isOrthographic = m_Orthographic ? 1 : 0;
    cp.lodParameters.cameraPosition = cp.position;
    cp.lodParameters.fieldOfView = m_FieldOfView;
    cp.lodParameters.orthoSize = m_OrthographicSize;
    cp.lodParameters.cameraPixelHeight = int32_t(GetCameraRect(true, true).height);
    cp.cullingMask = m_CullingMask;
    cp.sceneCullingMask = uint64_t(1) << 63;
    // Spherical culling passes the raw distances, zeros included; planar culling passes plane
    // offsets. layerCull tells the culling code which of the two the array holds.
    if (m_LayerCullSpherical)
    {
        std::copy(m_LayerCullDistances, m_LayerCullDistances + 32, cp.layerFarCullDistances);
        cp.layerCull = 2;
    }
    else
    {
        for (int layer = 0; layer < 32; layer++)
        {
            // With a far base of 10 and far clip 1000, a layer distance of 50 is stored as 60, and
            // a layer left at zero as 1010.
            const float distance = m_LayerCullDistances[layer] != 0.0f ? m_LayerCullDistances[layer] : m_FarClip;
            cp.layerFarCullDistances[layer] = farBase + distance;
        }
        cp.layerCull = 1;
    }
}

// Runs the pre-cull callbacks and reports whether culling should go on.
bool Camera::SendOnPreCullMessage(uint32_t cullFlags)
{
    RenderManager* manager = GetRenderManagerPtr();
    // Noted before the callbacks run, because they may make another camera current; it is put back
    // below.
    Camera* current = manager != nullptr ? manager->GetCurrentCameraPtr() : nullptr;
    if (GetGameObjectPtr() != nullptr)
    {
        MessageData data;
        SendMessageAny(kPreCull, data);
    }
    FireCameraScriptCallback(*this, kCameraScriptPreCull);
    // Checked after the callbacks, since one of them may have disabled the camera or its object.
    // The force flag lets an inactive camera be culled all the same.
    if ((GetGameObjectPtr() == nullptr || !GetGameObject().IsActive() || !GetEnabled()) &&
        (cullFlags & kCullFlagForceEvenIfCameraIsNotActive) == 0)
        return false;
    if (manager != nullptr && manager->GetCurrentCameraPtr() != current)
        manager->SetCurrentCamera(current);
    return true;
}

// Fills results for one view of the scene. On an early return isCulled is not set, which is how a
// caller can tell that nothing was produced.
void Camera::Cull(CullResults& results, uint32_t cullFlags)
{
    cullFlags |= kCullFlagNeedsLighting;
    if (m_OcclusionCulling)
        cullFlags |= kCullFlagOcclusionCull;
    // Callbacks run while culling is under way, and one of them could ask the same camera to cull
    // again. The inner call is turned away and the outer one carries on.
    if (m_InCustomCull)
    {
        ErrorStringObject("Recursive culling with the same camera is not possible.", GetInstanceID());
        return;
    }
    // The validity test comes first, so a camera that cannot render sends no pre-cull message.
    if (!IsValidToRender() || !SendOnPreCullMessage(cullFlags))
        return;
    // Cleared only on the last line. A new return between here and there must clear it too, or the
    // camera would refuse to cull from then on.
    m_InCustomCull = true;

    SceneCullingParameters& scp = results.sceneCullingParameters;
    // Has to follow the pre-cull callbacks, which may move the camera or change its settings.
    CalculateCullingParameters(scp);
    scp.needsLighting = (cullFlags & kCullFlagNeedsLighting) != 0;
    scp.isStereo = (cullFlags & kCullFlagStereo) != 0;
    scp.renderingPath = CalculateRenderingPath();
    results.cullingOutput.useOcclusionCulling = false; // no occlusion data exists

    RendererScene& scene = GetRendererScene();
    // Brings pending renderer changes into the scene before its bounds and nodes are handed to
    // culling.
    GetRendererUpdateManager().UpdateAll(scene);

    // Terrains add their patches to this camera's intermediate renderers and their trees as the fifth group.
    ITerrainManager* terrains = GetITerrainManager();
    // Must come before the camera's intermediate renderers are fetched below, or the patches added
    // here would be absent from the fourth group.
    if (terrains != nullptr)
    {
        TerrainCullingValues values;
        values.camera = CoreCameraValues{scp.cullingMask, scp.sceneCullingMask, GetInstanceID()};
        values.position[0] = scp.position.x;
        values.position[1] = scp.position.y;
        values.position[2] = scp.position.z;
        values.fieldOfView = scp.lodParameters.fieldOfView;
        values.pixelHeight = float(scp.lodParameters.cameraPixelHeight);
        terrains->CullAllTerrains(values, scp);
    }

    if (CullingGroupManager* groups = CullingGroupManager::Get())
        groups->CullAndSendEvents(scp, GetInstanceID(), results.cullingOutput, JobFence());

    // A group's index here is the same index used in the visible lists later. The entries refer to
    // the arrays rather than copying them, so those arrays must stay in place until the results
    // have been read.
    RendererCullData renderers[kRendererGroupCount];
    renderers[0] =
        RendererCullData{scene.GetStaticBoundingBoxes(), scene.GetStaticSceneNodes(), scene.GetStaticObjectCount()};
    renderers[1] =
        RendererCullData{scene.GetDynamicBoundingBoxes(), scene.GetDynamicSceneNodes(), scene.GetDynamicObjectCount()};
    const IntermediateRenderers& sceneIntermediate = scene.GetIntermediateRenderers();
    renderers[2] = RendererCullData{sceneIntermediate.GetBoundingBoxes(), sceneIntermediate.GetSceneNodes(),
                                    sceneIntermediate.GetRendererCount()};
    const IntermediateRenderers& cameraIntermediate =
        GetIntermediateRendererManager().GetIntermediateRenderers(GetInstanceID());
    renderers[3] = RendererCullData{cameraIntermediate.GetBoundingBoxes(), cameraIntermediate.GetSceneNodes(),
                                    cameraIntermediate.GetRendererCount()};
    // Emptied first in case the results object is used again. The tree arrays live in results
    // because the fifth group points into them.
    results.treeNodes.clear();
    results.treeBounds.clear();
    if (terrains != nullptr)
    {
        terrains->CollectTreeRenderers(CoreCameraValues{scp.cullingMask, scp.sceneCullingMask, GetInstanceID()},
                                       results.treeNodes, results.treeBounds);
        renderers[4] = RendererCullData{results.treeBounds.data(), results.treeNodes.data(), results.treeNodes.size()};
    }
    results.InitDynamic(renderers);

    // The scene's arrays may not move while the visible lists index them.
    scene.SetPreventAddRemoveRenderer(true);
    CullDynamicScene(results.dynamicCullFence, JobFence(), scp, results.cullingOutput);
    // Waits for the culling work at once, because the code below reads the visible lists straight
    // away.
    CompleteFenceInternal(results.dynamicCullFence);
    InvokeCullingOutputReadyCallbacks(results.cullingOutput.visible, scp.renderers);
    {
        ScriptableCullingParameters culling;
        GetScriptableCullingParameters(*this, false, culling);
        InvokeRendererCullingCallbacks(results.cullingOutput.visible, scp.renderers, culling);
    }
    // Only collects the renderers that want a callback. The calls wait until the lock is lifted,
    // since a script may add or remove renderers.
    for (int group = 0; group < kRendererGroupCount; group++)
    {
        const IndexList& list = results.cullingOutput.visible[group];
        for (int i = 0; i < list.size; i++)
        {
            const SceneNode& node = scp.renderers[group].nodes[list.items[i]];
            if (node.WantsWillRenderObject())
                results.willRenderRenderers.push_back(node.renderer);
        }
    }
    scene.SetPreventAddRemoveRenderer(false);
    InvokeOnWillRenderObject(results.willRenderRenderers);
    // The will-render callbacks may have changed renderers, so the scene is updated again before
    // the shadow and light steps.
    GetRendererUpdateManager().UpdateAll(scene);

    if (scp.needsLighting)
    {
        QualitySettings* quality = GetQualitySettingsPtr();
        // Shadows reach no further than the camera sees: a far clip of 50 with a quality distance
        // of 150 gives 50.
        const float shadowDistance = std::min(m_FarClip, QualitySettings::GetShadowDistanceForRendering());
        const int projection = quality != nullptr ? quality->GetCurrent().shadowProjection : 1;
        // The shadow data is filled before CullLights, which receives it as part of results.
        SetupShadowCullData(*this, scp, &scp, shadowDistance, ShadowProjection(projection), results.shadowCullData);
        CullLights(scp, results);
    }

    results.isCulled = true;
    m_InCustomCull = false;
}

IMPLEMENT_REGISTER_CLASS(Camera)
IMPLEMENT_OBJECT_SERIALIZE(Camera)
