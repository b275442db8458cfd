/*
 * Keeps two depth-sorted camera lists and draws them, either through its own loop or by handing
 * the cameras to a scriptable pipeline. The loop groups a list into stacks; a camera that passes
 * its checks is culled and rendered, and the scene's pending node changes are applied after it.
 * While the loop runs, a flag turns adding and removing into queue entries, because the list being
 * walked must not change. The current camera and stack state are kept here for code called during
 * a render to read.
 */
#include "Runtime/Camera/RenderManager.h"

#include "Runtime/Camera/ScriptableRenderPipeline.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/LightProbeProxyVolume.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/RendererUpdateManager.h"
#include "Runtime/Camera/ScriptableRenderPipeline.h"
#include "Runtime/Graphics/ScreenManager.h"

#include <algorithm>

namespace render_manager_detail
{
RenderManager* s_Manager = nullptr;

// Without a screen manager just display 0 counts as active, so a camera aimed at display 1 is then
// skipped.
bool DisplayActive(int display)
{
    ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? screen->IsDisplayActive(display) : display == 0;
}
} // namespace render_manager_detail

using namespace render_manager_detail;

// Dereferences without a test. Code that may run before InitializeClass or after CleanupClass has
// to use GetRenderManagerPtr and check for null.
RenderManager& GetRenderManager()
{
    return *s_Manager;
}

RenderManager* GetRenderManagerPtr()
{
    return s_Manager;
}

RenderManager::RenderManager()
    : m_OnscreenCameras(kMemRenderer), m_OffscreenCameras(kMemRenderer), m_CamerasToAdd(kMemRenderer),
      m_CamerasToRemove(kMemRenderer), m_InsideCameraLoop(false)
{
}

void RenderManager::InitializeClass()
{
    // A second call keeps the existing manager and its registered cameras, but the halo and flare
    // set-up below runs again.
    if (s_Manager == nullptr)
        s_Manager = ORRERY_NEW(RenderManager, kMemRenderer)();
    InitializeHaloManager();
    InitializeFlareManager();
}

void RenderManager::CleanupClass()
{
    HaloManager::CleanupHaloMaterial();
    CleanupHaloManager();
    FlareManager::CleanupFlareMaterial();
    CleanupFlareManager();
    if (s_Manager != nullptr)
        ORRERY_DELETE(s_Manager, kMemRenderer);
    s_Manager = nullptr;
}

void RenderManager::Erase(CameraList& list, Camera* camera)
{
    const PPtr<Camera> reference(camera);
    // std::remove drops every match and keeps the order of the rest, so the list stays sorted by
    // depth, a camera queued twice goes in one call, and an absent camera changes nothing.
    list.erase(std::remove(list.begin(), list.end(), reference), list.end());
}

// With depths 0, 1, 1, 3 in the list, a new camera of depth 1 goes to index 3, after its equals.
// Entries whose camera is gone are passed over. The place is chosen at insertion, so a camera
// whose depth changes has to be added again to move.
void RenderManager::InsertByDepth(CameraList& list, Camera* camera)
{
    // Before the first camera that is strictly deeper: equal depths keep registration order.
    for (size_t i = 0; i < list.size(); i++)
    {
        Camera* other = list[i];
        if (other != nullptr && other->GetDepth() > camera->GetDepth())
        {
            list.insert(list.begin() + i, 1, PPtr<Camera>(camera));
            return;
        }
    }
    list.push_back(PPtr<Camera>(camera));
}

void RenderManager::AddCamera(Camera* camera)
{
    if (m_InsideCameraLoop)
    {
        // The last request wins, so a removal queued earlier in the loop is dropped. Queuing the
        // same camera twice still leaves one list entry, because the replayed AddCamera erases
        // before it inserts.
        Erase(m_CamerasToRemove, camera);
        m_CamerasToAdd.push_back(PPtr<Camera>(camera));
        return;
    }
    // Erasing from both lists first makes this a move as well as an add: the camera ends up once,
    // in the list its present target texture selects.
    Erase(m_CamerasToAdd, camera);
    Erase(m_CamerasToRemove, camera);
    Erase(m_OnscreenCameras, camera);
    Erase(m_OffscreenCameras, camera);
    InsertByDepth(camera->GetTargetTexture() != nullptr ? m_OffscreenCameras : m_OnscreenCameras, camera);
}

void RenderManager::RemoveCamera(Camera* camera)
{
    Erase(m_CamerasToAdd, camera);
    Erase(m_CamerasToRemove, camera);
    if (m_InsideCameraLoop)
        m_CamerasToRemove.push_back(PPtr<Camera>(camera));
    else
    {
        Erase(m_OnscreenCameras, camera);
        Erase(m_OffscreenCameras, camera);
    }
    // During the loop the current camera is left alone, since the running render may still ask for
    // it. The replay after the loop comes back here with the flag off and then picks the first
    // on-screen camera, or none.
    if (m_CurrentCamera.GetInstanceID() == camera->GetInstanceID() && !m_InsideCameraLoop)
        m_CurrentCamera = m_OnscreenCameras.empty() ? PPtr<Camera>() : m_OnscreenCameras[0];
    GetIntermediateRendererManager().ClearIntermediateRenderers(camera->GetInstanceID(), 0);
}

void RenderManager::AddRemoveCamerasDelayed()
{
    // Swapped into a local because RemoveCamera and AddCamera erase from the member queues, which
    // would upset a walk over them. A reference whose camera has been destroyed reads as null and
    // is skipped.
    CameraList removals(kMemRenderer);
    removals.swap(m_CamerasToRemove);
    for (const PPtr<Camera>& reference : removals)
        if (Camera* camera = reference)
            RemoveCamera(camera);
    CameraList additions(kMemRenderer);
    additions.swap(m_CamerasToAdd);
    for (const PPtr<Camera>& reference : additions)
        if (Camera* camera = reference)
            AddCamera(camera);
}

void RenderManager::RenderCameraList(const CameraList& cameras, int displayIndex, bool offscreen, void (*)())
{
    m_InsideCameraLoop = true;
    RendererScene& scene = GetRendererScene();
    // The list may not change during the loop (changes are queued); the stacks hold their own copies.
    std::vector<CameraStack> stacks;
    FindCameraStacks(cameras, stacks);
    CameraStackRenderingState* previousState = m_CurrentStackState;
    bool firstStack = true;
    for (const CameraStack& stack : stacks)
    {
        CameraStackRenderingState state;
        state.BeginRenderingStack(stack, firstStack);
        firstStack = false;
        m_CurrentStackState = &state;
        for (const PPtr<Camera>& reference : stack.cameras)
        {
            Camera* camera = reference;
            if (camera == nullptr || !camera->GetEnabled())
                continue;
            // An off-screen camera draws whatever display it names; an on-screen one must match
            // the requested display, and that display must be active.
            if (!offscreen &&
                (camera->GetTargetDisplay() != displayIndex || !DisplayActive(camera->GetTargetDisplay())))
                continue;
            scene.BeginCameraRender();
            // Set before the stereo test, so a stereo camera still becomes the current one
            // although it is neither culled nor drawn.
            m_CurrentCamera = camera;
            state.SetCurrentCamera(camera);
            if (!offscreen && camera->GetStereoEnabled())
                continue; // no VR device draws stereo here
            {
                // Enabled is asked again before the cull and before the render, so a camera
                // switched off in between is not drawn. The block also ends the life of the
                // results before the scene's pending node changes are applied.
                CullResults results;
                if (camera->GetEnabled())
                    camera->Cull(results);
                if (camera->GetEnabled())
                {
                    camera->UpdateVelocity();
                    camera->Render(results, Camera::kRenderFlagSetRenderTarget);
                }
            }
            // A camera's own intermediate renderers live until it has rendered once.
            GetIntermediateRendererManager().ClearIntermediateRenderers(camera->GetInstanceID(), 0);
            scene.ApplyPendingAddRemoveNodes();
        }
        state.ReleaseResources();
        // The state is a local of this pass, so the member must stop pointing at it before it goes
        // out of scope.
        m_CurrentStackState = previousState;
    }
    // The flag has to drop before the replay; otherwise AddCamera and RemoveCamera would queue the
    // changes again instead of applying them.
    m_InsideCameraLoop = false;
    AddRemoveCamerasDelayed();
}

bool RenderManager::RenderCamerasWithScriptableRenderLoop(int displayIndex)
{
    if (!ScriptableRenderContext::ShouldUseRenderPipeline())
        return false;
    std::vector<Camera*> cameras;
    for (const CameraList* list : {&m_OnscreenCameras, &m_OffscreenCameras})
        for (const PPtr<Camera>& reference : *list)
        {
            Camera* camera = reference;
            if (camera == nullptr)
                continue;
            // -1 lifts just the match with one display; cameras on an inactive display are still
            // dropped below.
            if (displayIndex != -1 && camera->GetTargetDisplay() != displayIndex)
                continue;
            if (!DisplayActive(camera->GetTargetDisplay()))
                continue;
            cameras.push_back(camera);
        }
    RendererScene& scene = GetRendererScene();
    // One begin and apply pair brackets the whole pipeline call, where RenderCameraList has a pair
    // around each camera it draws.
    scene.BeginCameraRender();
    ScriptableRenderContext::ExtractAndExecuteRenderPipeline(cameras.data(), cameras.size(), nullptr, nullptr);
    scene.ApplyPendingAddRemoveNodes();
    // True even when the filters left no camera, so RenderCameras does not fall back to its own
    // loop.
    return true;
}

void RenderManager::RenderOffscreenCameras()
{
    // The pipeline renders the off-screen cameras with the on-screen ones.
    if (ScriptableRenderContext::ShouldUseRenderPipeline())
        return;
    RenderCameraList(m_OffscreenCameras, -1, true, nullptr);
    if (ReflectionProbes* probes = GetReflectionProbes())
    {
        probes->ScheduleAutomaticRefresh();
        probes->UpdateSampleData();
        probes->UpdateRealtimeReflectionProbesTimesliced();
    }
}

void RenderManager::RenderCameras(int displayIndex, void (*callback)())
{
    if (RenderCamerasWithScriptableRenderLoop(displayIndex))
        return;
    RenderCameraList(m_OnscreenCameras, displayIndex, false, callback);
}

bool RenderManager::AreCamerasUsingMotionVectors() const
{
    for (const CameraList* list : {&m_OnscreenCameras, &m_OffscreenCameras})
        for (const PPtr<Camera>& reference : *list)
        {
            Camera* camera = reference;
            if (camera != nullptr && camera->GetEnabled() &&
                (camera->GetDepthTextureMode() & kDepthTexMotionVectorsBit) != 0)
                return true;
        }
    return false;
}

void RenderManager::UpdatePreviousFrameMatrices()
{
    // Disabled cameras take part too; only destroyed ones are skipped.
    for (const CameraList* list : {&m_OnscreenCameras, &m_OffscreenCameras})
        for (const PPtr<Camera>& reference : *list)
            if (Camera* camera = reference)
                camera->UpdatePreviousViewProjectionMatrix();
}

void RenderManager::BatchModeUpdate()
{
    GetIntermediateRendererManager().ClearAllIntermediateRenderers();
}

void RenderManager::OnWindowSizeHasChanged()
{
    // Off-screen cameras are left out, as they draw into a texture whose size does not follow the
    // window.
    for (const PPtr<Camera>& reference : m_OnscreenCameras)
        if (Camera* camera = reference)
            camera->WindowSizeHasChanged();
}

void RenderManager::UpdateAllRenderers()
{
    RendererUpdateManager& updates = GetRendererUpdateManager();
    RendererScene& scene = GetRendererScene();
    updates.OncePerFrameUpdate(scene);
    updates.UpdateAll(scene);
    if (LightProbeProxyVolumeManager* volumes = GetLightProbeProxyVolumeManager())
        volumes->Update();
}

Camera* RenderManager::GetCurrentCameraPtr() const
{
    return m_CurrentCamera;
}

void RenderManager::SetCurrentCamera(Camera* camera)
{
    m_CurrentCamera = camera;
}

// Only the pointer is kept, so the caller must keep the state alive until another one, or null, is
// set.
void RenderManager::SetCurrentCameraAndStackState(Camera* camera, CameraStackRenderingState* state)
{
    m_CurrentCamera = camera;
    m_CurrentStackState = state;
}
