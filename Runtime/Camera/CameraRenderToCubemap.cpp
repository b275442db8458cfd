// A camera rendering the six faces of a cube: each face from the camera's position
// with a 90-degree square frustum into a temporary texture, then copied into the
// face of a cube render texture or read back into a readable cubemap.
#include "Runtime/Camera/Camera.h"

#include "Runtime/Camera/CameraRenderToCubemap.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/Culling.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/ScriptableRenderPipeline.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace camera_cubemap_detail
{
// Rows of each face's rotation, faces +X, -X, +Y, -Y, +Z, -Z.
const float kFaceBases[6][3][3] = {{{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
                                   {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},   {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
                                   {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}};

// Builds rotation times translation, so a world point p becomes R * (p - position). For face 0
// with the camera at (10, 0, 0), the point (15, 0, 0) is first moved to (5, 0, 0) and then turned
// to (0, 0, -5), straight ahead in a view space that looks down negative z.
Matrix4x4f FaceWorldToCamera(int face, const Vector3f& position)
{
    // Starting from identity leaves the fourth row and column at (0, 0, 0, 1); the loop fills only
    // the 3x3 rotation.
    Matrix4x4f basis = Matrix4x4f::identity;
    for (int row = 0; row < 3; row++)
        for (int column = 0; column < 3; column++)
            basis.Get(row, column) = kFaceBases[face][row][column];
    Matrix4x4f translation;
    translation.SetTranslate(-position);
    MultiplyMatrices4x4(basis, translation, basis);
    return basis;
}

RenderTexture* GetFaceReadTexture(int size, RenderTextureFormat format)
{
    return GetRenderBufferManager().GetTempBuffer(size, size, DepthBufferFormat(0), format, 0);
}
// Reached through a pointer so that another source can be put in. Its texture is handed to
// ReleaseTempBuffer after use, so it must come from the render buffer manager; null makes that
// face count as failed.
FaceReadTextureSource g_FaceReadTextureSource = &GetFaceReadTexture;

const char kNoTemporaryTexture[] = "Error while rendering to cubemap - failed to get temporary render texture";

// The error message in StandaloneRenderToCubemap lists these formats by name, so the two must
// change together.
bool CanReadPixelsInto(TextureFormat format)
{
    return format == kTexFormatRGBA32 || format == kTexFormatARGB32 || format == kTexFormatRGB24 ||
           format == kTexFormatRGBAFloat || format == kTexFormatRGBAHalf;
}
} // namespace camera_cubemap_detail

// Borrows the camera: target, field of view, aspect, path and view matrix are overwritten, each
// masked face runs through the ordinary cull and render, and the saved values are put back at the
// end. The refusals return before any of these fields change; past that point the code must run
// through to the restore.
bool Camera::StandaloneRenderToCubemap(Texture* texture, int faceMask, int sizeMultiplier)
{
    using namespace camera_cubemap_detail;
    RenderTexture* cubeTarget =
        texture != nullptr && texture->Is<RenderTexture>() ? static_cast<RenderTexture*>(texture) : nullptr;
    Cubemap* cubemap = texture != nullptr && texture->Is<Cubemap>() ? static_cast<Cubemap*>(texture) : nullptr;
    if (cubeTarget == nullptr && cubemap == nullptr)
    {
        ErrorStringObject("A valid Cubemap texture or render texture must be provided", GetInstanceID());
        return false;
    }
    if (cubeTarget != nullptr && cubeTarget->GetDimension() != kTexDimCUBE)
    {
        ErrorStringObject("Render texture must be a cubemap", GetInstanceID());
        return false;
    }
    if (cubemap != nullptr && !cubemap->GetIsReadable())
    {
        ErrorString("Unable to render to cubemap, make sure it's marked as'Readable'");
        return false;
    }
    if (cubemap != nullptr && !CanReadPixelsInto(cubemap->GetTextureFormat()))
    {
        ErrorStringObject("Unsupported texture format to render to cubemap - needs to be RGBA32, ARGB32, RGB24, "
                          "RGBAFloat or RGBAHalf",
                          GetInstanceID());
        return false;
    }
    // Stops a nested call, for instance one made from a message sent while a face is culled. It
    // returns false without logging.
    if (m_InStandaloneRender)
        return false;
    GfxDevice& device = GetGfxDevice();
    // A frame is opened only when none is open, and only a frame opened here is closed, so the
    // call works inside and outside the frame loop.
    const bool begun = !device.IsInsideFrame();
    if (begun)
        device.BeginFrame();
    RenderManager::UpdateAllRenderers();

    const int size = texture->GetDataWidth();
    // Multipliers below 1 count as 1. A 256-pixel cube with multiplier 2 renders each face at
    // 512x512.
    const int k = sizeMultiplier < 1 ? 1 : sizeMultiplier;
    const RenderTextureFormat format =
        cubeTarget != nullptr ? cubeTarget->GetDescriptor().colorFormat : device.GetDefaultRTFormat();
    // One texture serves all faces in turn. It is requested before the camera is touched, so a
    // failure has only the frame to close.
    RenderTexture* face = GetRenderBufferManager().GetTempBuffer(size * k, size * k, DepthBufferFormat(2), format, 0);
    if (face == nullptr)
    {
        ErrorStringObject(kNoTemporaryTexture, GetInstanceID());
        if (begun)
            device.EndFrame();
        return false;
    }

    m_InStandaloneRender = true;
    const RectInt viewport = device.GetViewport();
    RenderTexture* active = RenderTexture::GetActive();
    const PPtr<RenderTexture> oldTarget = m_TargetTexture;
    const int oldPath = m_RenderingPath;
    const float oldFov = m_FieldOfView, oldAspect = m_Aspect;
    const bool oldImplicitAspect = m_ImplicitAspect, oldImplicitWorldToCamera = m_ImplicitWorldToCamera;
    const Matrix4x4f oldWorldToCamera = m_WorldToCamera;
    const bool oldBackface = device.GetUserBackfaceMode();
    SetTargetTexture(face);
    // A square 90-degree frustum covers exactly one cube face, so neighbouring faces meet at their
    // edges. The fields are written directly, hence the explicit dirty mark: without it the cached
    // projection would keep the old angle.
    m_FieldOfView = 90.0f;
    m_Aspect = 1.0f;
    m_ImplicitAspect = false;
    MarkProjectionDirty();
    // Only forward (1) and deferred (3) are kept; a camera resolving to vertex (0), for example,
    // renders its faces as forward. The test uses the resolved path, so a stored -1 that resolves
    // to 3 stays -1.
    const int path = CalculateRenderingPath();
    if (path != 1 && path != 3)
        m_RenderingPath = 1;
    // The face bases mirror the view: front faces wind the other way.
    device.SetUserBackfaceMode(true);
    if (cubeTarget != nullptr)
        cubeTarget->DiscardContents();
    bool complete = true;
    {
        // Lives in its own block so that it ends before the camera's fields are restored below.
        AutoScopedCameraStackRenderingState stack(*this);
        // Read once, so all faces share one eye point even if a callback moves the object between
        // them.
        const Vector3f position = GetPosition();
        for (int i = 0; i < 6; i++)
        {
            // Mask 5, for example, has bits 0 and 2 set and renders only +X and +Y.
            if ((faceMask & (1 << i)) == 0)
                continue;
            m_CurrentTargetTexture = face;
            SetWorldToCameraMatrix(FaceWorldToCamera(i, position));
            if (ScriptableRenderContext::ShouldUseRenderPipeline())
            {
                UpdateVelocity();
                CustomRenderWithPipeline(kRenderFlagStandalone | kRenderFlagSetRenderTarget, nullptr, nullptr);
            }
            else
            {
                // Each face looks in another direction and needs its own visible lists. The force
                // flag lets a disabled or inactive camera render too.
                CullResults results;
                Cull(results, kCullFlagForceEvenIfCameraIsNotActive);
                UpdateVelocity();
                CustomRender(results, kRenderFlagStandalone | kRenderFlagSetRenderTarget);
            }
            if (cubeTarget != nullptr)
            {
                // The blit draws into the bound face (it binds whole surfaces itself).
                RenderTexture::SetActive(cubeTarget, 0, i, 0);
                ImageFilters::Blit(*Tintwork::g_SharedPassContext, face, cubeTarget, 0,
                                   ImageFilters::GetBlitCopyMaterial(ImageFilters::kBlitCopy), 0, 0, i, Vector2f(1, 1),
                                   Vector2f(0, 0));
            }
            else if (k < 2)
            {
                // With k equal to 1 the render already has the cubemap's face size, so its pixels
                // are read without an intermediate blit.
                RenderTexture::SetActive(face);
                cubemap->ReadPixels(i, 0, 0, size, size, 0, 0, device.GetInvertProjectionMatrix(), false);
            }
            else if (RenderTexture* shrunk = g_FaceReadTextureSource(size, format))
            {
                // The face is read at the cubemap's own size, filtered down from the larger render.
                ImageFilters::Blit(*Tintwork::g_SharedPassContext, face, shrunk, 0, Vector2f(1, 1), Vector2f(0, 0),
                                   false);
                RenderTexture::SetActive(shrunk);
                cubemap->ReadPixels(i, 0, 0, size, size, 0, 0, device.GetInvertProjectionMatrix(), false);
                // Makes the larger texture active again first, so the shrunk one is not the active
                // target when it returns to the pool.
                RenderTexture::SetActive(face);
                GetRenderBufferManager().ReleaseTempBuffer(shrunk);
            }
            else
            {
                // The other faces still render; the caller learns the cubemap is incomplete.
                ErrorStringObject(kNoTemporaryTexture, GetInstanceID());
                complete = false;
            }
        }
    }
    m_RenderingPath = oldPath;
    // Flag and matrix go back together, so a view matrix set by the caller is an override again
    // with its old value.
    m_ImplicitWorldToCamera = oldImplicitWorldToCamera;
    m_WorldToCamera = oldWorldToCamera;
    m_FieldOfView = oldFov;
    m_Aspect = oldAspect;
    m_ImplicitAspect = oldImplicitAspect;
    // The cached projection still belongs to the 90-degree faces; this forces a rebuild from the
    // restored values.
    MarkProjectionDirty();
    // The old target may have been destroyed by a callback during the renders. It is therefore
    // looked up again by instance ID and its type checked before the cast; if it is gone, the
    // camera ends up without a target.
    Object* oldTargetObject = Object::IDToPointer(oldTarget.GetInstanceID());
    SetTargetTexture(oldTargetObject != nullptr && oldTargetObject->Is<RenderTexture>()
                         ? static_cast<RenderTexture*>(oldTargetObject)
                         : nullptr);
    m_CurrentTargetTexture = nullptr;
    device.SetUserBackfaceMode(oldBackface);
    // Reactivates the earlier texture before the face is released, and sets the viewport
    // afterwards so that the activation cannot overwrite it.
    RenderTexture::SetActive(active);
    device.SetViewport(viewport);
    GetRenderBufferManager().ReleaseTempBuffer(face);
    // ReadPixels filled the faces one at a time; the image data is updated once for all of them,
    // even when a face failed.
    if (cubemap != nullptr)
    {
        cubemap->SetStoredColorSpace(TextureColorSpace(1));
        cubemap->UpdateImageData();
    }
    if (begun)
        device.EndFrame();
    m_InStandaloneRender = false;
    return complete;
}
