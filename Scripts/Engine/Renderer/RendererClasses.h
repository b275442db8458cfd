#pragma once
// The smaller rendering classes of the script API: what a renderer draws, the
// fog and quality settings, the skybox component, culling
// groups (visibility changes from the engine's sphere culling) and the
// script render pipeline that may replace the built-in render loops.
//
//   renderer->set_sharedMaterial(material);
//   group->stateChangedCallback = handler;        // one CullingGroupEvent per changed sphere
//   RenderPipelineManager::DoRenderLoop_Internal(asset, cameras, context);   // engine side: builds once per asset
//
// Members reach the engine only through RendererInternalCalls.def. Main thread.
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/Engine/Math/Geometry.h"
#include "corvid/Toolkit/Delegate.h"

#include <cstdint>

namespace OrreryEngine
{
class Material;
class Mesh;
class Camera;

class Renderer : public Component
{
public:
    Material* get_sharedMaterial() { return GetSharedMaterial(); }
    void set_sharedMaterial(Material* value) { SetMaterial(value); }
    Material* GetSharedMaterial();
    void SetMaterial(Material* material);
    bool get_enabled();
    int32_t get_sortingLayerID();
    int32_t get_sortingOrder();
};

class SkinnedMeshRenderer : public Renderer
{
public:
    void set_bones(corvid::ArrayOf<Transform*>* bones);
    Mesh* get_sharedMesh();
    void set_sharedMesh(Mesh* mesh);
    void set_localBounds(Bounds value) { SetLocalAABB(value); }
    void SetLocalAABB(Bounds value);
};

class RenderSettings : public corvid::Object
{
public:
    static float get_fogStartDistance();
    static float get_fogEndDistance();
    static int32_t get_fogMode();
    static float get_fogDensity();
};

class QualitySettings : public corvid::Object
{
public:
    static int32_t get_pixelLightCount();
    static void set_pixelLightCount(int32_t value);
    // 1 means linear.
    static int32_t get_activeColorSpace();
};

class Skybox : public Behaviour
{
public:
    Material* get_material();
    void set_material(Material* value);
};

// One sphere's change, as the engine's culling writes it.
struct CullingGroupEvent
{
    int32_t m_Index = 0;
    uint8_t m_PrevState = 0;
    uint8_t m_ThisState = 0;
    uint8_t m_Pad0 = 0;
    uint8_t m_Pad1 = 0;

    int32_t get_index() const { return m_Index; }
    uint8_t get_previousState() const { return m_PrevState; }
    uint8_t get_currentState() const { return m_ThisState; }
};
static_assert(sizeof(CullingGroupEvent) == 8, "events lie 8 bytes apart");

// void(CullingGroupEvent).
class CullingGroupStateChanged : public corvid::MulticastDelegate
{
};

class CullingGroup : public corvid::Object
{
public:
    corvid::IntPtr m_Ptr;
    CullingGroupStateChanged* stateChangedCallback = nullptr;

    void Dispose();
    void FinalizerFailure();
    // Called by the engine with a run of count events.
    static void SendEvents(CullingGroup* group, corvid::IntPtr events, int32_t count);
};
namespace renderer_detail
{
// The runtime's finaliser of a CullingGroup: FinalizerFailure when it was never disposed.
void FinalizeCullingGroup(corvid::Object* group);
} // namespace renderer_detail

namespace Experimental::Rendering
{
// The native render context of one render-loop call, only passed on.
struct ScriptableRenderContext
{
    corvid::IntPtr m_Ptr;
};

// Implemented by scripts: slot order DestroyPipelines, BuildPipeline.
struct IRenderPipelineAsset : corvid::ReferenceTag
{
};
// Implemented by scripts: slot order isDisposed, RenderCameras.
struct IRenderPipeline : corvid::ReferenceTag
{
};

class RenderPipelineManager : public corvid::Object
{
public:
    static inline corvid::Object* s_CurrentPipelineAsset = nullptr;
    static inline corvid::Object* s_CurrentPipeline = nullptr;

    static corvid::Object* get_currentPipeline() { return s_CurrentPipeline; }
    static void set_currentPipeline(corvid::Object* value) { s_CurrentPipeline = value; }
    static void CleanupRenderPipeline();
    static void DoRenderLoop_Internal(corvid::Object* asset, corvid::Array* cameras, corvid::IntPtr context);
    static void PrepareRenderPipeline(corvid::Object* asset);
};
} // namespace Experimental::Rendering

// Registers the classes into the engine's core assembly. False when one is refused.
bool RegisterEngineRendererClasses(corvid::Image* image);
} // namespace OrreryEngine
