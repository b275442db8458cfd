/*
 * Builds the render snapshot on first request and returns the same one to later callers. The cull
 * results own the reference the count starts with. DestroySharedRendererScene gives it back, so
 * another holder can still keep the snapshot alive.
 */
#include "Runtime/Camera/SharedRendererScene.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/Culling.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Jobs/Jobs.h"

SharedRendererScene::SharedRendererScene(MemLabelId label)
    : memLabel(label), renderNodeQueue(kMemTempJobAlloc), loopNodeQueue(kMemTempJobAlloc)
{
}

SharedRendererScene::~SharedRendererScene()
{
    // Both waits must finish before the members are destroyed, since jobs may still be using the
    // queue and the light lists.
    renderNodeQueue.SyncDependentJobs();
    CompleteFenceInternal(perObjectLightCulling.fence);
    if (sharedLightmapData != nullptr)
        sharedLightmapData->Release();
}

void SharedRendererScene::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // Copied out because the delete destroys the object that holds memLabel.
        const MemLabelId label = memLabel;
        SharedRendererScene* self = this;
        ORRERY_DELETE(self, label);
    }
}

SharedRendererScene* CullResults::GetOrCreateSharedRendererScene()
{
    if (sharedRendererScene != nullptr)
        return sharedRendererScene;
    SharedRendererScene* scene = ORRERY_NEW_ALIGNED(SharedRendererScene, kMemTempJobAlloc, 16)(kMemTempJobAlloc);
    sharedRendererScene = scene;
    ExtractRenderNodeQueue(*this, kExtractionFlagsAll, scene->renderNodeQueue);
    // The lights are copied only after this fence, and the culling below needs both that copy and
    // the extracted nodes.
    CompleteFenceInternal(activeLightsFence);
    CopyActiveLights(activeLights, scene->activeLights);
    CullAllPerObjectLights(sceneCullingParameters.renderingPath, scene->renderNodeQueue, scene->activeLights,
                           scene->perObjectLightCulling);
    LightmapSettings* lightmaps = GetLightmapSettingsPtr();
    scene->lightProbeContext.Init(lightmaps, GetRenderSettingsPtr());
    if (lightmaps != nullptr)
        scene->sharedLightmapData = lightmaps->AcquireSharedData();
    return scene;
}

void CullResults::DestroySharedRendererScene()
{
    if (sharedRendererScene == nullptr)
        return;
    sharedRendererScene->Release();
    sharedRendererScene = nullptr;
}
