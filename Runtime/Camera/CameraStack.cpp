/*
 * Groups neighbouring cameras that draw to the same place into stacks and decides which texture a
 * stack renders into. FindCameraStacks merges the needs of the cameras into flags;
 * CameraStackRenderingState copies them, picks a target type when a stack begins, and takes an
 * intermediate texture from the temporary buffer pool when it is first asked for. The scoped class
 * does this for a single camera and registers the state with the render manager for its lifetime.
 * Beginning a stack must come before asking for targets, since the getters depend on the chosen
 * type.
 */
#include "Runtime/Camera/CameraStack.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/QualitySettings/QualitySettings.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"

#include <algorithm>

// Decides whether two neighbouring cameras share a stack. Rectangles are compared exactly, so the
// slightest difference splits them. The colour surface count is not compared.
bool CameraTargetsAndRect::operator==(const CameraTargetsAndRect& o) const
{
    return targetDisplay == o.targetDisplay && stereo == o.stereo && viewportRect.x == o.viewportRect.x &&
           viewportRect.y == o.viewportRect.y && viewportRect.width == o.viewportRect.width &&
           viewportRect.height == o.viewportRect.height && targetTexture == o.targetTexture;
}

void GetTargetsFromCamera(const Camera& camera, CameraTargetsAndRect& out)
{
    out.viewportRect = camera.GetNormalizedViewportRect();
    out.targetTexture = camera.GetTargetTexture();
    out.stereo = camera.GetStereoEnabled();
    out.targetDisplay = 0;
    // Cameras here have no explicit target buffers.
    out.colorSurfaceCount = 0;
}

namespace
{
// A camera's HDR flag counts only where the active graphics tier turns HDR on.
bool TierUsesHDR()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings != nullptr && settings->GetTierSettings().useHDR;
}
} // namespace

// Keeps the quality setting within 1 to 8 samples: 0 becomes 1 and 16 becomes 8. Without quality
// settings the answer is 1.
int CalculateDesiredAntiAliasingForStack()
{
    QualitySettings* quality = GetQualitySettingsPtr();
    const int wanted = quality != nullptr ? quality->GetCurrent().antiAliasing : 1;
    return std::clamp(wanted, 1, 8);
}

// Only neighbours in the list are merged, so its order matters: targets A, A, B, A give three
// stacks. Missing and disabled cameras are skipped and do not split a run.
void FindCameraStacks(const dynamic_array<PPtr<Camera>>& list, std::vector<CameraStack>& out)
{
    out.clear();
    CameraTargetsAndRect previous;
    bool any = false;
    for (const PPtr<Camera>& reference : list)
    {
        Camera* camera = reference;
        if (camera == nullptr || !camera->GetEnabled())
            continue;
        CameraTargetsAndRect targets;
        GetTargetsFromCamera(*camera, targets);
        // The first usable camera opens a stack whatever its targets are, because previous holds
        // no real camera yet.
        if (!any || targets != previous)
            out.emplace_back();
        any = true;
        previous = targets;
        CameraStack& stack = out.back();
        stack.cameras.push_back(reference);
        stack.targets = targets;
        // Flags are merged with or: one camera that needs a feature turns it on for the whole
        // stack.
        stack.hasImageFilters |= camera->GetForceIntoRT() || camera->GetImageFilters().HasAfterOpaqueFilters() ||
                                 camera->GetImageFilters().HasAfterEverythingFilters();
        stack.hdr |= camera->GetHDR();
        stack.msaa |= camera->GetAllowMSAA();
        stack.deferred |= camera->CalculateRenderingPath() == kRenderPathPrePass ||
                          camera->CalculateRenderingPath() == kRenderPathDeferred;
    }
    const bool tierHDR = TierUsesHDR();
    // Done after the grouping because a later camera can still make its stack deferred, which
    // rules out MSAA for the whole stack.
    for (CameraStack& stack : out)
    {
        if (stack.deferred || CalculateDesiredAntiAliasingForStack() <= 1)
            stack.msaa = false;
        stack.hdr = stack.hdr && tierHDR;
    }
}

CameraStackRenderingState::~CameraStackRenderingState()
{
    ReleaseResources();
}

void CameraStackRenderingState::CopyFlags(const CameraStack& stack)
{
    m_HasImageFilters = stack.hasImageFilters;
    m_HDR = stack.hdr;
    m_Deferred = stack.deferred;
    m_MSAA = stack.msaa;
    m_DynamicResolution = stack.dynamicResolution;
    m_HasCommandBuffers = stack.hasCommandBuffers;
    m_Targets = stack.targets;
}

// The flags are copied first because the target type is calculated from them. An empty stack
// leaves the camera pointers null.
void CameraStackRenderingState::BeginRenderingStack(const CameraStack& stack, bool firstStack)
{
    CopyFlags(stack);
    m_FirstStack = firstStack;
    m_TargetType = CalculateCameraTargetType();
    m_FirstCamera = stack.cameras.empty() ? nullptr : static_cast<Camera*>(stack.cameras.front());
    m_LastCamera = stack.cameras.empty() ? nullptr : static_cast<Camera*>(stack.cameras.back());
    m_CurrentCamera = m_FirstCamera;
}

// Builds a stack of one by the same flag rules as FindCameraStacks. The camera is given its target
// at once, which may already take the stack texture from the pool.
void CameraStackRenderingState::BeginRenderingOneCamera(Camera& camera)
{
    CameraStack stack;
    stack.cameras.push_back(PPtr<Camera>(&camera));
    GetTargetsFromCamera(camera, stack.targets);
    stack.hasImageFilters = camera.GetForceIntoRT() || camera.GetImageFilters().HasAfterOpaqueFilters() ||
                            camera.GetImageFilters().HasAfterEverythingFilters();
    stack.deferred =
        camera.CalculateRenderingPath() == kRenderPathPrePass || camera.CalculateRenderingPath() == kRenderPathDeferred;
    stack.msaa = !stack.deferred && camera.GetAllowMSAA() && CalculateDesiredAntiAliasingForStack() > 1;
    stack.hdr = camera.GetHDR() && TierUsesHDR();
    BeginRenderingStack(stack, true);
    camera.SetCurrentTargetTexture(GetTargetTexture());
}

// A camera's own texture is used directly, with two exceptions: a colour texture that is not HDR
// under an HDR stack, and a multisampled texture under a deferred one. Format 0 with HDR on
// therefore gets the stack texture. Without a texture, image filters, HDR, deferred or dynamic
// resolution lead to the stack texture; MSAA alone stays on the back buffer.
int CameraStackRenderingState::CalculateCameraTargetType() const
{
    if (RenderTexture* texture = m_Targets.targetTexture)
    {
        const int format = int(texture->GetDescriptor().colorFormat);
        // Half and float formats (2, 11, 12-16, 22) and the default HDR code 9 are HDR; 1 and 3 are depth.
        const bool hdrFormat =
            format == 2 || format == 9 || format == 11 || (format >= 12 && format <= 16) || format == 22;
        const bool depthFormat = format == 1 || format == 3;
        if (!hdrFormat && m_HDR && !depthFormat)
            return kCameraTargetStackTexture;
        return m_Deferred && texture->GetDescriptor().antiAliasing > 1 ? kCameraTargetStackTexture
                                                                       : kCameraTargetOwnTarget;
    }
    if (!m_Deferred && m_Targets.colorSurfaceCount > 0)
        return kCameraTargetOwnTarget;
    if (m_HasImageFilters || m_HDR || m_Deferred || m_DynamicResolution)
        return kCameraTargetStackTexture;
    return kCameraTargetBackBuffer;
}

RenderTexture* CameraStackRenderingState::GetTargetTexture()
{
    if (m_TargetType == kCameraTargetOwnTarget)
        return m_Targets.targetTexture;
    if (m_TargetType == kCameraTargetBackBuffer)
        return nullptr;
    // Allocated on the first request and shared by later ones until ReleaseResources.
    if (m_StackTexture == nullptr)
    {
        RenderTextureDesc desc;
        const Camera* camera = m_CurrentCamera != nullptr ? m_CurrentCamera : m_FirstCamera;
        const RectInt rect = camera != nullptr ? camera->GetScreenViewportRectInt(true) : RectInt(0, 0, 1, 1);
        // The offset is included so that the viewport fits at its normal position: x = 100 with
        // width 800 needs 900 pixels. At least 1 is used.
        desc.width = std::max(1, rect.x + rect.width);
        desc.height = std::max(1, rect.y + rect.height);
        desc.antiAliasing = m_MSAA ? CalculateDesiredAntiAliasingForStack() : 1;
        desc.colorFormat = GetRenderTextureColorFormat(m_HDR);
        desc.depthFormat = DepthBufferFormat(2);
        desc.flags = 0x86;
        m_StackTexture = GetRenderBufferManager().GetTempBuffer(desc);
    }
    return m_StackTexture;
}

// Filters read from the stack's texture and, for cameras before the last, write to it too. The
// last camera writes to its own target, where null means the back buffer.
RenderTexture* CameraStackRenderingState::GetImageEffectTexture(bool source)
{
    if (m_TargetType == kCameraTargetBackBuffer)
        return nullptr;
    if (m_TargetType == kCameraTargetOwnTarget)
        return m_Targets.targetTexture;
    if (!source && IsRenderingLastCamera())
        return m_CurrentCamera != nullptr ? m_CurrentCamera->GetTargetTexture() : nullptr;
    return GetTargetTexture();
}

RenderTexture* CameraStackRenderingState::GetAfterFinalCameraTarget() const
{
    if (m_TargetType == kCameraTargetBackBuffer || m_CurrentCamera == nullptr)
        return nullptr;
    return m_CurrentCamera->GetTargetTexture();
}

// The scoped class calls this and then the destructor calls it again; the null pointer makes the
// second call do nothing.
void CameraStackRenderingState::ReleaseResources()
{
    if (m_StackTexture != nullptr)
        GetRenderBufferManager().ReleaseTempBuffer(m_StackTexture);
    m_StackTexture = nullptr;
}

AutoScopedCameraStackRenderingState::AutoScopedCameraStackRenderingState(Camera& camera)
{
    RenderManager& manager = GetRenderManager();
    // The previous camera and state are remembered because a render can start inside another one,
    // for example from a script callback.
    m_PreviousCamera = manager.GetCurrentCameraPtr();
    m_PreviousState = manager.GetCurrentStackState();
    manager.SetCurrentCameraAndStackState(&camera, &m_State);
    m_State.BeginRenderingOneCamera(camera);
}

AutoScopedCameraStackRenderingState::~AutoScopedCameraStackRenderingState()
{
    // The texture is released before the outer state returns. Scopes must end in reverse order of
    // creation, as local objects do, or a wrong state would be restored.
    m_State.ReleaseResources();
    GetRenderManager().SetCurrentCameraAndStackState(m_PreviousCamera, m_PreviousState);
}
