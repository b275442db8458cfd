#pragma once
// The snapshot of a camera's scene that the render loops and their jobs read:
// the visible renderers as render nodes, a copy of the active lights, every
// node's lights, the light-probe context and the lightmaps. Made once per
// cull, when the camera first renders; reference counted, so a render job may
// keep it after the cull results are gone.
//
//   SharedRendererScene* scene = cullResults.GetOrCreateSharedRendererScene();
//   scene->AddRef();                       // a job that outlives the render
//   ... scene->renderNodeQueue, scene->perObjectLightCulling ...
//   scene->Release();                      // the last holder frees it
//
// Made and released on the main thread; holders release from any thread.
#include "Runtime/Camera/ForwardLights.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/PerObjectLightCulling.h"
#include "Runtime/Camera/RenderNodeQueue.h"

#include <atomic>

class SharedLightmapSettingsData;

class SharedRendererScene
{
public:
    explicit SharedRendererScene(MemLabelId label);
    // Waits for the jobs that read the nodes and for the light lists, then drops the lightmaps.
    ~SharedRendererScene();
    SharedRendererScene(const SharedRendererScene&) = delete;
    SharedRendererScene& operator=(const SharedRendererScene&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Frees the snapshot with the last reference.
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    MemLabelId memLabel;
    RenderNodeQueue renderNodeQueue;
    // Empty at creation; the render loop's own.
    RenderNodeQueue loopNodeQueue;
    ActiveLights activeLights;
    PerObjectLightCullingOutput perObjectLightCulling;
    LightProbeContext lightProbeContext;
    SharedLightmapSettingsData* sharedLightmapData = nullptr;

private:
    std::atomic<int> m_RefCount{1};
};
