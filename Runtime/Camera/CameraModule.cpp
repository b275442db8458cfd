/*
 * Plugs cameras and scene rendering into the engine through tables of function pointers: start-up
 * fills the ones the player loop and render textures call, and shut-down empties them again. The
 * small functions are the table entries. Most of them look up the render manager or renderer scene
 * at call time and do nothing when it is absent, so no pointer to either is kept here.
 * Registration only hands the start-up and shut-down functions to the module manager, which runs
 * them later.
 */
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Graphics/ImmediateDrawing/GPUFencePool.h"

#include "Runtime/Camera/CanvasBatchIntermediateRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/DeferredRenderLoop.h"
#include "Runtime/Camera/MotionVectorRenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/ScriptableRenderPipeline.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/RendererUpdateManager.h"
#include "Runtime/Camera/ShadowScreenSpace.h"
#include "Runtime/Camera/SplashScreen.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Interfaces/PlayerLoopServices.h"
#include "Runtime/Misc/SplashScreenServices.h"
#include "Runtime/Modules/ModuleManager.h"

namespace camera_module_detail
{
// Matches the culling callback's signature, so the cull data parameter stays although only the
// visible lists are used.
void SceneAfterCullingOutputReady(const IndexList* visible, const RendererCullData*)
{
    if (RendererScene* scene = GetRendererScenePtr())
        scene->UpdateVisibility(visible);
}

void RenderCameras(int display)
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RenderCameras(display, nullptr);
}

void RenderOffscreenCameras()
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RenderOffscreenCameras();
}

// With no render manager the answer is false, the same as when no camera uses motion vectors.
bool AreCamerasUsingMotionVectors()
{
    RenderManager* manager = GetRenderManagerPtr();
    return manager != nullptr && manager->AreCamerasUsingMotionVectors();
}

void UpdatePreviousFrameMatrices()
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->UpdatePreviousFrameMatrices();
}

void RenderManagerBatchModeUpdate()
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->BatchModeUpdate();
}

// Has no null check, unlike its neighbours, because the update manager is returned by reference.
void AdvanceRendererUpdateFrame()
{
    GetRendererUpdateManager().AdvanceFrame();
}

void NotifyInvisible()
{
    if (RendererScene* scene = GetRendererScenePtr())
        scene->NotifyInvisible();
}

// The scene pointer is only a condition here: the work is a static call on RenderManager, skipped
// when there is no scene to update.
void UpdateAllRenderers()
{
    if (GetRendererScenePtr() != nullptr)
        RenderManager::UpdateAllRenderers();
}

void ClearIntermediateRenderers()
{
    if (RendererScene* scene = GetRendererScenePtr())
        scene->ClearIntermediateRenderers();
}

// Null has two causes, no render manager or a manager without a current camera; the two viewport
// queries below treat both alike.
Camera* CurrentCamera()
{
    RenderManager* manager = GetRenderManagerPtr();
    return manager != nullptr ? manager->GetCurrentCameraPtr() : nullptr;
}

// What render textures ask of cameras: relative pool sizes and activation viewports.
bool CurrentCameraViewport(RectInt& viewport)
{
    Camera* camera = CurrentCamera();
    if (camera == nullptr)
        return false;
    viewport = camera->GetScreenViewportRectInt();
    return true;
}

// Stricter than CurrentCameraViewport: being the current camera is not enough, it must also be
// inside its own render. Both outputs are written only when the result is true, so a caller must
// not read them after false.
bool RenderingCamera(RectInt& pixelRect, Rectf& normalizedRect)
{
    Camera* camera = CurrentCamera();
    if (camera == nullptr || !camera->IsCurrentlyRendering())
        return false;
    pixelRect = camera->GetScreenViewportRectInt();
    normalizedRect = camera->GetNormalizedViewportRect();
    return true;
}

// What is installed here is undone in CleanupModule_Camera. A new table entry needs a line in
// both, or the player loop would go on calling into a module that has shut down.
void InitializeModule_Camera()
{
    gRenderTextureCameraQueries.currentCameraViewport = CurrentCameraViewport;
    gRenderTextureCameraQueries.renderingCamera = RenderingCamera;
    gRenderTextureCameraQueries.renderTextureDestroyed = Camera::OnRenderTextureDestroyed;
    RenderManager::InitializeClass();
    InstallCameraImageFilterHost();
    RegisterCullingOutputReadyCallback(SceneAfterCullingOutputReady);
    gPlayerLoopServices.RenderCameras = RenderCameras;
    gPlayerLoopServices.RenderOffscreenCameras = RenderOffscreenCameras;
    gPlayerLoopServices.AreCamerasUsingMotionVectors = AreCamerasUsingMotionVectors;
    gPlayerLoopServices.UpdatePreviousFrameMatrices = UpdatePreviousFrameMatrices;
    gPlayerLoopServices.RenderManagerBatchModeUpdate = RenderManagerBatchModeUpdate;
    gPlayerLoopServices.AdvanceRendererUpdateFrame = AdvanceRendererUpdateFrame;
    gPlayerLoopServices.RendererSceneNotifyInvisible = NotifyInvisible;
    gPlayerLoopServices.UpdateAllRenderers = UpdateAllRenderers;
    gPlayerLoopServices.RendererSceneClearIntermediateRenderers = ClearIntermediateRenderers;
    gPlayerLoopServices.DrawSplashScreen = splash::DrawSplashOverlay;
    SetSplashScreenServices(&splash::GetSplashServices());
    MeshIntermediateRenderer::StaticInitialize();
    GPUFencePool::InstallDeviceSteps();
    InstallScriptableRenderPipelineDefaults();
}

void CleanupModule_Camera()
{
    // Assigning a fresh struct resets the three queries at once, and would cover a query added
    // later.
    gRenderTextureCameraQueries = RenderTextureCameraQueries();
    gPlayerLoopServices.RenderCameras = nullptr;
    gPlayerLoopServices.RenderOffscreenCameras = nullptr;
    gPlayerLoopServices.AreCamerasUsingMotionVectors = nullptr;
    gPlayerLoopServices.UpdatePreviousFrameMatrices = nullptr;
    gPlayerLoopServices.RenderManagerBatchModeUpdate = nullptr;
    gPlayerLoopServices.AdvanceRendererUpdateFrame = nullptr;
    gPlayerLoopServices.RendererSceneNotifyInvisible = nullptr;
    gPlayerLoopServices.UpdateAllRenderers = nullptr;
    gPlayerLoopServices.RendererSceneClearIntermediateRenderers = nullptr;
    gPlayerLoopServices.DrawSplashScreen = nullptr;
    SetSplashScreenServices(nullptr);
    // Called directly, as its table entry is already null. The renderer instances held by the
    // scene and the manager are cleared before the static teardown of their classes just below.
    ClearIntermediateRenderers();
    GetIntermediateRendererManager().ClearAllIntermediateRenderers();
    MeshIntermediateRenderer::StaticDestroy();
    CanvasBatchIntermediateRenderer::StaticDestroy();
    // Has to name the same function that was registered, which is why the callback is a named
    // function.
    UnregisterCullingOutputReadyCallback(SceneAfterCullingOutputReady);
    GetRendererUpdateManager().UnregisterSystems();
    RemoveCameraImageFilterHost();
    ImageFilters::CleanupBlitCopyMaterials();
    CleanupScreenSpaceShadows();
    CleanupMotionVectorRenderLoop();
    CleanupDeferredRenderLoops();
    // Comes after the table entries were cleared, so no frame step can reach the manager through
    // them while it is torn down.
    RenderManager::CleanupClass();
    GPUFencePool::RemoveDeviceSteps();
    RemoveScriptableRenderPipelineDefaults();
}
} // namespace camera_module_detail

void RegisterModule_Camera()
{
    ModuleManager& manager = ModuleManager::Get();
    manager.GetModuleInitializeCallbacks().Register(camera_module_detail::InitializeModule_Camera);
    manager.GetModuleCleanupCallbacks().Register(camera_module_detail::CleanupModule_Camera);
}
ORRERY_REGISTER_STATIC_MODULE(Camera)
