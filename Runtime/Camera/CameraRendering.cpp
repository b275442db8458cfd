// Rendering one camera once its scene is culled: its target, clears, built-in
// camera values, script messages and the render loop.
#include "Runtime/Camera/Camera.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/Camera/CameraScriptCallbacks.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Camera/PerObjectLighting.h"
#include "Runtime/Camera/DepthPasses.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/ShadowShaderParams.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/ScriptableRenderPipeline.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <cmath>

namespace camera_rendering_detail
{

// Divides the whole plane by the length of its normal, so that a dot product with a point gives a
// true distance: (0, 0, 2, 6) becomes (0, 0, 1, 3). A zero normal is returned as it came, which
// avoids dividing by zero.
Vector4f NormalizedPlane(float a, float b, float c, float d)
{
    const float length = std::sqrt(a * a + b * b + c * c);
    return length > 0.0f ? Vector4f(a / length, b / length, c / length, d / length) : Vector4f(a, b, c, d);
}

// Takes the six frustum planes in world space straight from the rows of projection times view.
// Both matrices are read back from the device, so they must be set there first, as SetupRender
// does.
void SetClippingPlaneShaderProps(GfxDevice& device)
{
    static const int s_First = BuiltinVectorIndex("orrery_CameraWorldClipPlanes0");
    // The index belongs to plane 0; the other planes are written to the five indices after it.
    if (s_First < 0)
        return;
    Matrix4x4f vp;
    MultiplyMatrices4x4(device.GetDeviceProjectionMatrix(), device.GetViewMatrix(), vp);
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    for (int plane = 0; plane < 6; plane++)
    {
        // Two planes share a matrix row, added for even numbers and subtracted for odd ones: plane
        // 0 is row 3 plus row 0, plane 1 is row 3 minus row 0, plane 5 is row 3 minus row 2.
        const int row = plane / 2;
        const float sign = (plane & 1) ? -1.0f : 1.0f;
        SetBuiltinVector(values, s_First + plane,
                         NormalizedPlane(vp.Get(3, 0) + sign * vp.Get(row, 0), vp.Get(3, 1) + sign * vp.Get(row, 1),
                                         vp.Get(3, 2) + sign * vp.Get(row, 2), vp.Get(3, 3) + sign * vp.Get(row, 3)));
    }
}

// A negative index is skipped, so callers can pass on a name lookup without testing it.
void SetBuiltinMatrix(BuiltinShaderParamValues& values, int index, const Matrix4x4f& matrix)
{
    if (index < 0)
        return;
    values.SetMatrixParam(BuiltinShaderMatrixParam(index), matrix);
    values.SetDirty(true);
}

// Clear mode of the camera: 1 skybox, 2 colour, 3 depth only, 4 nothing.
void ClearFramebuffer(uint32_t mode, const Rectf& rect, const ColorRGBAf& color, bool colorOnly)
{
    uint32_t flags = 0;
    if (mode == Camera::kSkybox || mode == Camera::kSolidColor)
        flags = kGfxClearAll; // both back ends ask for full clears even under a skybox
    else if (mode == Camera::kDepthOnly)
        flags = kGfxClearDepthStencil;
    // The mask can leave nothing to do: depth only (mode 3) ends at 0 and returns below without
    // touching the device, while modes 1 and 2 keep just their colour clear.
    if (colorOnly)
        flags &= kGfxClearColor;
    if (flags == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    // The scissor confines the clear to the camera's rectangle, so the rest of a shared target
    // keeps its content. Afterwards it is switched off, not put back to an earlier state.
    device.SetScissorRect(RectfToRectInt(rect));
    device.Clear(GfxClearFlags(flags), color, 1.0f, 0);
    device.DisableScissor();
}
} // namespace camera_rendering_detail

using namespace camera_rendering_detail;

namespace camera_rendering_detail
{
// Kept by pointer, not copied, so the installed table must stay alive while it is set. Null brings
// back the built-in skybox lookup and drawing.
const CameraSkyboxHooks* s_SkyboxHooks = nullptr;
} // namespace camera_rendering_detail

void SetCameraSkyboxHooks(const CameraSkyboxHooks* hooks)
{
    s_SkyboxHooks = hooks;
}

// The loop is built on first use and then kept. CleanupAfterRendering tests the pointer directly,
// so cleaning up does not create one.
RenderLoop& Camera::GetRenderLoop()
{
    if (m_RenderLoop == nullptr)
        m_RenderLoop = CreateRenderLoop(*this);
    return *m_RenderLoop;
}

void Camera::Render(CullResults& results, uint32_t flags)
{
    CustomRender(results, flags);
}

// Claims the camera for one render. A nested attempt gets a warning and false. After true, the
// caller has to clear m_CurrentlyRendering on every way out, or later renders are refused.
bool Camera::BeginCurrentlyRendering()
{
    if (m_CurrentlyRendering)
    {
        WarningStringObject("Attempting to render from a camera that is currently rendering. Create a copy of the "
                            "camera (Camera.CopyFrom) if you wish to do this.",
                            GetInstanceID());
        return false;
    }
    GfxDevice& device = GetGfxDevice();
    // StandaloneRender opens a frame beforehand if it needs one, so on that path this finds a
    // frame already open and the closing stays with the code that began it.
    if (!device.IsInsideFrame())
        device.BeginFrame();
    m_CurrentlyRendering = true;
    return true;
}

// The built-in path for a camera that has been culled. The render queue and the light data used by
// the loop live in the shared scene obtained from the results, so the results must outlive the
// whole call.
void Camera::CustomRender(CullResults& results, uint32_t flags)
{
    // BeginCurrentlyRendering stands last because it sets the rendering flag. If it ran first, an
    // invalid camera or an unculled result would return with the flag still set.
    if (!IsValidToRender() || !results.isCulled || !BeginCurrentlyRendering())
        return;
    GfxDevice& device = GetGfxDevice();
    RendererScene& scene = GetRendererScene();
    if ((flags & kRenderFlagReplacementShader) == 0 && GetGameObjectPtr() != nullptr)
    {
        // Culling is already done here, so the set of renderers is locked while scripts run.
        scene.SetPreventAddRemoveRenderer(true);
        RenderTexture* targetBefore = m_CurrentTargetTexture;
        MessageData data;
        SendMessageAny(kPreRender, data);
        // A script may have switched the current target during the message. It is bound here,
        // before the static callback, so that the callback already finds the new target active.
        if (m_CurrentTargetTexture != targetBefore)
            SetRenderTargetAndViewport();
        FireCameraScriptCallback(*this, kCameraScriptPreRender);
        scene.SetPreventAddRemoveRenderer(false);
    }
    // Scripts can change the camera, so validity is tested a second time. This return must clear
    // the rendering flag itself.
    if (!IsValidToRender())
    {
        WarningStringObject("After executing OnPreRender callback Camera is no longer valid to render.",
                            GetInstanceID());
        m_CurrentlyRendering = false;
        return;
    }
    // Comes after the pre-render scripts, so that renderer changes they made are taken in before
    // the snapshot below is built.
    RenderManager::UpdateAllRenderers();
    m_CurrentTargetTexture = GetTargetTexture();
    // The visible renderers as render nodes, with their lights: the cull's shared snapshot.
    scene.SetPreventAddRemoveRenderer(true);
    SharedRendererScene* shared = results.GetOrCreateSharedRendererScene();
    scene.SetPreventAddRemoveRenderer(false);
    RenderNodeQueue& queue = shared->renderNodeQueue;
    // The camera's own target is the default. An active stack state overrides it, possibly with
    // its intermediate texture, or with null for the back buffer.
    if (RenderManager* manager = GetRenderManagerPtr())
        if (CameraStackRenderingState* stack = manager->GetCurrentStackState())
            m_CurrentTargetTexture = stack->GetTargetTexture();
    // Runs before SetupRender so that the matrices set there, and the target if the flags ask for
    // it, are the ones in force when the main loop starts.
    UpdateCameraDepthTextures(*this, queue, results, *Tintwork::g_SharedPassContext);
    SetupRender(flags);

    // Pre-render: the loop context, and the previous content for a first camera that does not clear colour.
    RenderLoop& loop = GetRenderLoop();
    InitializeRenderLoopContext(this, queue, &loop);
    // These fields are filled between initializing the context and running the loop. The light
    // data is borrowed from the shared scene, not copied.
    loop.GetContext()->shadowMapCache = m_ShadowMapCache;
    loop.GetContext()->perObjectLights = &shared->perObjectLightCulling;
    DoRenderLoop(loop, results.sceneCullingParameters.renderingPath, results, false);
    // Post-render.
    if ((flags & kRenderFlagReplacementShader) == 0 && GetGameObjectPtr() != nullptr)
    {
        MessageData data;
        SendMessageAny(kPostRender, data);
        FireCameraScriptCallback(*this, kCameraScriptPostRender);
        PostMultiCustomRender();
    }
    device.SetBackfaceMode(false);
    Shader::HandleShadersWithErrors();

    // A standalone render counts even if the camera is disabled; any other render needs it
    // enabled. Flares are left out when a replacement shader was used for the scene.
    if (((flags & kRenderFlagStandalone) != 0 || GetEnabled()) &&
        results.shaderReplaceData.replacementShader == nullptr)
        DoRenderPostLayers();
    // Final image filters ("OnRenderImage") once everything else is drawn.
    if ((flags & kRenderFlagStandalone) != 0 || GetEnabled())
        RenderImageFilters(loop, false);
    // The camera points at its own target again instead of the stack's texture. The GUI layer is
    // drawn after this, and so after the image filters, which therefore do not affect it.
    m_CurrentTargetTexture = GetTargetTexture();
    m_CurrentlyRendering = false;
    if ((flags & kRenderFlagStandalone) != 0 || GetEnabled())
    {
        if ((flags & kRenderFlagReplacementShader) == 0)
            DoRenderGUILayer();
        // The hook takes a node queue, so it gets a fresh, empty one here rather than the queue of
        // this render.
        RenderNodeQueue events(kMemTempJobAlloc);
        InvokeRenderEventCB(kCameraEventAfterEverything, *Tintwork::g_SharedPassContext, events);
    }
    // The queue is part of the results' shared scene, so the results are synced before it is
    // cleaned up. Temporary textures are released last, which keeps the depth textures alive
    // through the final event.
    results.Sync();
    queue.Cleanup();
    CleanupAfterRendering();
}

// Hands this one camera to the scriptable pipeline. The script messages, render loop and cleanup
// of CustomRender are not run from here. The final event also differs: it fires even for a
// disabled camera rendered without the standalone flag.
void Camera::CustomRenderWithPipeline(uint32_t flags, void (*cullCallback)(Camera&, CullResults&, void*),
                                      void* userData)
{
    if (!IsValidToRender() || !BeginCurrentlyRendering())
        return;
    RenderManager::UpdateAllRenderers();
    Camera* self = this;
    ScriptableRenderContext::ExtractAndExecuteRenderPipeline(&self, 1, cullCallback, userData);
    m_CurrentTargetTexture = GetTargetTexture();
    m_CurrentlyRendering = false;
    if (((flags & kRenderFlagStandalone) != 0 || GetEnabled()) && (flags & kRenderFlagReplacementShader) == 0)
        DoRenderGUILayer();
    RenderNodeQueue events(kMemTempJobAlloc);
    InvokeRenderEventCB(kCameraEventAfterEverything, *Tintwork::g_SharedPassContext, events);
}

namespace camera_rendering_detail
{
// A single hook shared by all cameras, run by CustomRender after the post-render callbacks; null
// turns it off.
void (*s_PostMultiCustomRenderHook)() = nullptr;
} // namespace camera_rendering_detail

void Camera::SetPostMultiCustomRenderHook(void (*hook)())
{
    camera_rendering_detail::s_PostMultiCustomRenderHook = hook;
}

void Camera::PostMultiCustomRender()
{
    if (camera_rendering_detail::s_PostMultiCustomRenderHook)
        camera_rendering_detail::s_PostMultiCustomRenderHook();
}

// Events 23 and 24 bracket the flares, so hooked work can run directly before and directly after
// them.
void Camera::DoRenderPostLayers()
{
    RenderNodeQueue events(kMemTempJobAlloc);
    InvokeRenderEventCB(23, *Tintwork::g_SharedPassContext, events);
    GfxDevice& device = GetGfxDevice();
    if (device.GetSinglePassStereo() == kSinglePassStereoNone)
        RenderLensFlares();
    else
    {
        // Cameras keep no per-eye view of their own: each eye draws with the camera's view.
        const TargetEyeMask previous = device.GetSinglePassStereoEyeMask();
        for (int eye = 0; eye < 2; eye++)
        {
            // The mask has one bit per eye: eye 0 gives 1, eye 1 gives 2. The earlier mask is put
            // back after the loop, so later draws reach the same eyes as before.
            device.SetSinglePassStereoEyeMask(TargetEyeMask(1 << eye));
            RenderLensFlares();
        }
        device.SetSinglePassStereoEyeMask(previous);
    }
    InvokeRenderEventCB(24, *Tintwork::g_SharedPassContext, events);
}

// Draws nothing unless the camera has an enabled FlareLayer and a flare manager exists.
void Camera::RenderLensFlares()
{
    FlareLayer* layer = QueryComponent<FlareLayer>();
    FlareManager* flares = GetFlareManager();
    if (layer != nullptr && layer->GetEnabled() && flares != nullptr)
        flares->RenderFlares(GetWorldToCameraMatrix());
}

void Camera::DoRenderGUILayer()
{
    GUILayer* layer = QueryComponent<GUILayer>();
    if (layer != nullptr && layer->GetEnabled())
        layer->RenderGUILayer(GetCameraRect(true, true), m_CullingMask, *Tintwork::g_SharedPassContext);
}

namespace camera_rendering_detail
{
Camera::RenderEventHook s_RenderEventHook = nullptr;
// The flag tells the hook which call it is: false at the end of a render, from
// CleanupAfterRendering, and true from DropRenderEvents.
Camera::RenderEventsCleanupHook s_RenderEventsCleanupHook = nullptr;
}

void Camera::SetRenderEventHook(RenderEventHook hook)
{
    camera_rendering_detail::s_RenderEventHook = hook;
}

void Camera::SetRenderEventsCleanupHook(RenderEventsCleanupHook hook)
{
    camera_rendering_detail::s_RenderEventsCleanupHook = hook;
}

void Camera::DropRenderEvents()
{
    if (camera_rendering_detail::s_RenderEventsCleanupHook != nullptr)
        camera_rendering_detail::s_RenderEventsCleanupHook(*this, true);
}

void Camera::InvokeRenderEventCB(int event, Tintwork::ShaderPassContext& context, RenderNodeQueue& queue)
{
    if (camera_rendering_detail::s_RenderEventHook != nullptr)
        camera_rendering_detail::s_RenderEventHook(*this, event, context, queue);
}

// Gives back what one render borrowed. It copes with a camera that has no loop or depth textures,
// because those pointers are tested first.
void Camera::CleanupAfterRendering()
{
    if (m_RenderLoop != nullptr)
        CleanupAfterRenderLoop(*m_RenderLoop);
    // Every shadow map of this render goes back to the pool.
    ClearShadowMapCache(m_ShadowMapCache);
    ReleaseDepthTexture();
    ReleaseDepthNormalsTexture();
    if (camera_rendering_detail::s_RenderEventsCleanupHook != nullptr)
        camera_rendering_detail::s_RenderEventsCleanupHook(*this, false);
}

// Setting the pointer to null after the release keeps a second call from returning the same buffer
// to the pool twice.
void Camera::ReleaseDepthTexture()
{
    if (m_DepthTexture != nullptr)
        GetRenderBufferManager().ReleaseTempBuffer(m_DepthTexture);
    m_DepthTexture = nullptr;
}

void Camera::ReleaseDepthNormalsTexture()
{
    if (m_DepthNormalsTexture != nullptr)
        GetRenderBufferManager().ReleaseTempBuffer(m_DepthNormalsTexture);
    m_DepthNormalsTexture = nullptr;
}

// Stores the replacement in the results before culling; CustomRender later reads it from there to
// leave out flares. The tag is looked up only for a replacement shader with a non-empty tag,
// otherwise a default id is used. The force flag lets an inactive camera be culled.
void Camera::StandaloneCull(Shader* replacement, const core::string& tag, CullResults& results)
{
    results.shaderReplaceData.replacementShader = replacement;
    results.shaderReplaceData.replacementTagID =
        replacement != nullptr && !tag.empty() ? shadertag::GetShaderTagID(tag) : ShaderTagID();
    Cull(results, kCullFlagForceEvenIfCameraIsNotActive);
}

// Renders one camera on request, outside the normal camera order, with culling included. A call
// made while this camera is already in here returns silently, for example one from its own
// pre-render script.
void Camera::StandaloneRender(uint32_t flags, Shader* replacement, const core::string& tag)
{
    if (m_InStandaloneRender)
        return;
    m_InStandaloneRender = true;
    RenderManager::UpdateAllRenderers();
    GfxDevice& device = GetGfxDevice();
    const RectInt viewport = device.GetViewport();
    RenderTexture* active = RenderTexture::GetActive();
    {
        // The inner block makes the stack state release its texture and restore the previous
        // camera before the saved target and viewport are set again below.
        AutoScopedCameraStackRenderingState stack(*this);
        // A frame is ended here only if it was begun here; inside a running frame, the outer code
        // keeps control of it.
        const bool begun = !device.IsInsideFrame();
        if (begun)
            device.BeginFrame();
        UpdateVelocity();
        // The pipeline path does its own culling and is not given the replacement shader or tag.
        if (ScriptableRenderContext::ShouldUseRenderPipeline())
            CustomRenderWithPipeline(flags | kRenderFlagStandalone, nullptr, nullptr);
        else
        {
            CullResults results;
            StandaloneCull(replacement, tag, results);
            CustomRender(results,
                         flags | kRenderFlagStandalone | (replacement != nullptr ? kRenderFlagReplacementShader : 0u));
        }
        if (begun)
            device.EndFrame();
    }
    // With this flag the caller keeps the target and viewport that the render left behind.
    if ((flags & kRenderFlagDontRestoreRenderState) == 0)
    {
        RenderTexture::SetActive(active);
        device.SetViewport(viewport);
    }
    m_InStandaloneRender = false;
}

void Camera::SetupRender(uint32_t flags)
{
    static const int s_HDR = keywords::Create("ORRERY_HDR_ON");
    ShaderKeywordSet& keywordSet = Tintwork::g_SharedPassContext->keywords;
    // With no target texture the format counts as 0, which turns the HDR keyword off. Formats 2,
    // 11 and 22 turn it on.
    const int format = m_CurrentTargetTexture != nullptr ? int(m_CurrentTargetTexture->GetDescriptor().colorFormat) : 0;
    keywordSet.set(size_t(s_HDR), format == 2 || format == 11 || format == 22);
    if ((flags & kRenderFlagSetRenderTarget) != 0)
        SetRenderTargetAndViewport();
    GfxDevice& device = GetGfxDevice();
    // Projection and view must be on the device before SetCameraShaderProps, which derives the
    // clip planes from them.
    device.SetProjectionMatrix(GetProjectionMatrix());
    device.SetViewMatrix(GetWorldToCameraMatrix());
    SetCameraShaderProps();
}

void Camera::SetRenderTargetAndViewport()
{
    // The texture's surfaces may not exist yet, so they are created before the texture is made
    // active.
    if (m_CurrentTargetTexture != nullptr && !m_CurrentTargetTexture->IsCreated())
        m_CurrentTargetTexture->Create();
    const bool backBuffer = ApplyRenderTexture();
    const Rectf rect = backBuffer ? GetCameraRect(false, true) : GetRenderRectangle();
    GetGfxDevice().SetViewport(RectfToRectInt(rect));
}

// Returns true when the target is the back buffer, which a null texture stands for; the caller
// picks the viewport rectangle by it.
bool Camera::ApplyRenderTexture()
{
    RenderTexture::SetActive(m_CurrentTargetTexture);
    return m_CurrentTargetTexture == nullptr;
}

// Fills the built-in camera values that shaders read. The indices are looked up by name once and
// kept in statics. Near, far and the rectangle may be zero, so the divisions below have fallbacks.
void Camera::SetCameraShaderProps()
{
    GfxDevice& device = GetGfxDevice();
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    Tintwork::UpdateGlobalShaderProperties(-1.0f);
    static const int s_CameraPos = BuiltinVectorIndex("_WorldSpaceCameraPos");
    static const int s_Projection = BuiltinVectorIndex("_ProjectionParams");
    static const int s_Screen = BuiltinVectorIndex("_ScreenParams");
    static const int s_ZBuffer = BuiltinVectorIndex("_ZBufferParams");
    static const int s_Ortho = BuiltinVectorIndex("orrery_OrthoParams");
    static const int s_WorldToCamera = BuiltinMatrixIndex("orrery_WorldToCamera");
    static const int s_CameraToWorld = BuiltinMatrixIndex("orrery_CameraToWorld");
    static const int s_CameraProjection = BuiltinMatrixIndex("orrery_CameraProjection");
    static const int s_CameraInvProjection = BuiltinMatrixIndex("orrery_CameraInvProjection");
    const Vector3f position = GetPosition();
    SetBuiltinVector(values, s_CameraPos, Vector4f(position.x, position.y, position.z, 0.0f));
    Matrix4x4f worldToCamera, cameraToWorld;
    CalculateMatrixShaderProps(GetWorldToCameraMatrix(), worldToCamera, cameraToWorld);
    SetBuiltinMatrix(values, s_WorldToCamera, worldToCamera);
    SetBuiltinMatrix(values, s_CameraToWorld, cameraToWorld);
    SetClippingPlaneShaderProps(device);
    const float n = GetProjectionNear(), f = GetProjectionFar();
    // The sign in x tells shaders whether the projection is inverted. For near 0.5 and far 100,
    // not inverted, this is (1, 0.5, 100, 0.01).
    SetBuiltinVector(values, s_Projection,
                     Vector4f(device.GetInvertProjectionMatrix() ? -1.0f : 1.0f, n, f, f != 0.0f ? 1.0f / f : 1.0f));
    const Rectf rect = GetCameraRect(true, true);
    // Guards only the divisions: a width of 0 is still reported as 0 in x, while z becomes 1 + 1/1
    // = 2. A width of 200 gives 1.005.
    const float w = rect.width > 0.0f ? rect.width : 1.0f, h = rect.height > 0.0f ? rect.height : 1.0f;
    SetBuiltinVector(values, s_Screen, Vector4f(rect.width, rect.height, 1.0f + 1.0f / w, 1.0f + 1.0f / h));
    // Factors for turning a depth value into a linear one as 1 / (x * depth + y). Near 1 and far
    // 100 give x = -99 and y = 100, so depth 0 yields 0.01 and depth 1 yields 1.
    const float x = n != 0.0f ? 1.0f - f / n : 1.0f, y = n != 0.0f ? f / n : 1.0f;
    SetBuiltinVector(values, s_ZBuffer, Vector4f(x, y, f != 0.0f ? x / f : x, f != 0.0f ? y / f : y));
    const Matrix4x4f& projection = GetProjectionMatrix();
    // A last row of exactly (0, 0, 0, 1) means no perspective divide. Testing the matrix itself
    // also covers a projection that does not come from the orthographic settings.
    const bool orthographic = projection.Get(3, 0) == 0.0f && projection.Get(3, 1) == 0.0f &&
                              projection.Get(3, 2) == 0.0f && projection.Get(3, 3) == 1.0f;
    // Size 5 with aspect 1.6 gives (8, 5, 0, 1) for an orthographic camera. The sizes are filled
    // in for a perspective one too, with w at 0.
    SetBuiltinVector(values, s_Ortho,
                     Vector4f(m_OrthographicSize * m_Aspect, m_OrthographicSize, 0.0f, orthographic ? 1.0f : 0.0f));
    SetBuiltinMatrix(values, s_CameraProjection, projection);
    Matrix4x4f inverseProjection;
    InvertMatrix4x4_Full(projection.GetPtr(), inverseProjection.GetPtr());
    SetBuiltinMatrix(values, s_CameraInvProjection, inverseProjection);
}

// The background colour is converted when linear colour space is active; alpha is not a colour
// channel and stays as it is.
ColorRGBAf Camera::GetClearColor() const
{
    ColorRGBAf color = m_BackGroundColor;
    if (GetActiveColorSpace() == 1)
    {
        color.r = Tintwork::GammaToLinearSpace(color.r);
        color.g = Tintwork::GammaToLinearSpace(color.g);
        color.b = Tintwork::GammaToLinearSpace(color.b);
    }
    return color;
}

// With a sky material the clear is transparent black, as the sky is drawn separately. Skybox mode
// without a material falls to the second branch and clears to the background colour instead.
void Camera::ClearNoSkybox(bool colorOnly)
{
    Material* sky = GetSkyboxMaterial();
    if (sky != nullptr && m_ClearFlags == kSkybox)
        ClearFramebuffer(kSkybox, GetRenderRectangle(), ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), colorOnly);
    else
        ClearFramebuffer(m_ClearFlags, GetRenderRectangle(), GetClearColor(), colorOnly);
}

// The camera's own material wins over the scene's. An installed camera hook replaces the Skybox
// component completely: if it returns null, the component is not tried and the search moves on to
// the scene.
Material* Camera::GetSkyboxMaterial() const
{
    if (s_SkyboxHooks != nullptr && s_SkyboxHooks->cameraSkyboxMaterial != nullptr)
    {
        if (Material* own = s_SkyboxHooks->cameraSkyboxMaterial(*this))
            return own;
    }
    else if (GetGameObjectPtr() != nullptr)
        if (Skybox* own = QueryComponent<Skybox>(); own != nullptr && own->GetEnabled())
            if (Material* material = own->GetMaterial())
                return material;
    // The scene hook has the last word: its null is returned as it is, without asking the render
    // settings.
    if (s_SkyboxHooks != nullptr && s_SkyboxHooks->sceneSkyboxMaterial != nullptr)
        return s_SkyboxHooks->sceneSkyboxMaterial();
    RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? settings->GetSkyboxMaterial() : nullptr;
}

// Draws nothing in the other clear modes or when no material is found; in the latter case the
// colour from ClearNoSkybox stays visible.
void Camera::RenderSkybox()
{
    if (m_ClearFlags != kSkybox)
        return;
    if (Material* sky = GetSkyboxMaterial())
    {
        if (s_SkyboxHooks != nullptr && s_SkyboxHooks->renderSkybox != nullptr)
            s_SkyboxHooks->renderSkybox(sky, *this);
        else
            Skybox::RenderSkybox(sky, *this);
    }
}
