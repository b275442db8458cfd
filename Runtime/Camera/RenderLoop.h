#pragma once
// The render loop driver: each camera owns a RenderLoop; every render attaches
// a fresh RenderLoopContext, expands the camera's render nodes into one
// RenderObjectData per (node, material) pair, splits them at queue 2500 into
// opaque and transparent lists and runs the path's loop, the skybox, the
// after-opaque image filters and the transparent pass.
//
//   RenderLoop* loop = CreateRenderLoop(camera);                 // with the camera
//   InitializeRenderLoopContext(&camera, nodeQueue, loop);       // per render
//   DoRenderLoop(*loop, kRenderPathForward, cullResults, false);
//   CleanupAfterRenderLoop(*loop);
//   DeleteRenderLoop(loop);
//
// Main thread; the context is reference counted (acq_rel) because render jobs
// may hold it after the camera is done.
#include "Runtime/Camera/ShaderReplaceData.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"

#include <atomic>
#include <cstdint>

class Camera;
class CullResults;
class RenderTexture;
class RenderNodeQueue;
class Shader;
class ShadowMapCache;
class RenderLoop;

// One draw of one material slot of one node.
struct RenderObjectData
{
    Shader* shader;
    uint32_t materialKey;
    uint32_t nodeIndex;
    int16_t queueIndex;
    uint16_t subsetIndex;
    int16_t subShaderIndex;
    uint16_t materialIndex;
    float distance;          // larger is nearer
    float distanceAlongView; // positive in front of the camera
    uint32_t meshIDSubMeshIndex;
    uint32_t sortingKey;
    uint32_t sortingGroupWord;
};

enum
{
    kQueueIndexMinTransparent = 2501,
    kTransparencySortDefault = 0,
    kTransparencySortPerspective = 1,
    kTransparencySortOrthographic = 2,
    kTransparencySortCustomAxis = 3
};

struct PerObjectLightCullingOutput;

struct RenderLoopContext
{
    std::atomic<int32_t> refCount{1};
    Camera* camera = nullptr;
    Matrix4x4f worldToCamera = Matrix4x4f::identity;
    Rectf renderRect;
    Vector3f cameraPosition;
    Vector3f transparencySortAxis = Vector3f(0.0f, 0.0f, 1.0f);
    int32_t cameraType = 0;
    int32_t transparencySortMode = kTransparencySortPerspective; // 1..3 after PrepareFrame
    bool skipProjectors = false;
    bool hasReplacementShader = false;
    int32_t cameraTargetType = 2;
    RenderNodeQueue* nodeQueue = nullptr;
    dynamic_array<RenderObjectData> opaqueObjects;
    dynamic_array<RenderObjectData> transparentObjects;
    RenderLoop* renderLoop = nullptr;
    // "_CameraMotionVectorsTexture" of this render, released with the loop's clean-up.
    RenderTexture* motionVectorsTarget = nullptr;
    // The camera's cache of this render's shadow maps (null: maps are released after each loop).
    ShadowMapCache* shadowMapCache = nullptr;
    // Every node's lights from the cull's shared snapshot; null: the forward loop culls them itself.
    const PerObjectLightCullingOutput* perObjectLights = nullptr;
    // The cull's replacement shader: every object then draws with it, in the sub-shader its tag
    // value picks; objects without a matching sub-shader are left out of both lists.
    ShaderReplaceData shaderReplaceData;

    RenderLoopContext();
    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); } // a new holder needs no ordering
    void Release();
};

class RenderLoop
{
public:
    explicit RenderLoop(Camera& camera) : m_Camera(camera) {}
    ~RenderLoop();
    RenderLoop(const RenderLoop&) = delete;
    RenderLoop& operator=(const RenderLoop&) = delete;

    // Frame values from the camera; sort mode 0 becomes 2 for an orthographic camera, else 1.
    void PrepareFrame(bool skipProjectors, bool hasReplacementShader);
    RenderLoopContext* GetContext() const { return m_Context; }
    Camera& GetCamera() const { return m_Camera; }

private:
    friend void InitializeRenderLoopContext(Camera*, RenderNodeQueue&, RenderLoop*);
    friend void CleanupAfterRenderLoop(RenderLoop&);
    Camera& m_Camera;
    RenderLoopContext* m_Context = nullptr;
};

RenderLoop* CreateRenderLoop(Camera& camera);
void DeleteRenderLoop(RenderLoop* loop);
void InitializeRenderLoopContext(Camera* camera, RenderNodeQueue& nodeQueue, RenderLoop* loop);
void CleanupAfterRenderLoop(RenderLoop& loop);

// The sort distance (larger is nearer) and view depth of the bounds' centre. A
// sort mode outside 1..3 is taken as perspective (the stored mode may be any
// value a settings file holds).
void EvaluateObjectDepth(const RenderLoopContext& context, const AABB& bounds, float fudge, float& sortDistance,
                         float& viewDepth);
// The transparency sort mode a frame uses: 1, 2 or 3 as stored; anything else
// follows the rule for 0 (orthographic cameras 2, others 1).
int ResolveTransparencySortMode(int storedMode, bool orthographic);
// Fills the context's opaque and transparent lists from its node queue (with the context's
// replacement shader, if any, in place of each slot's own).
void ExpandRenderObjects(RenderLoopContext& context);
// The whole loop of one camera: the opaque objects by the path's loop (3 deferred shading, 2 the
// legacy prepass, others forward), then the skybox, motion vectors, halos and the transparent pass.
// With the cull's replacement shader every list entry carries it and its chosen sub-shader, which
// the path loops draw in place of the material's shader.
void DoRenderLoop(RenderLoop& loop, int renderingPath, CullResults& results, bool skipProjectors);
// The camera's halos after the sky, once per eye in single-pass stereo.
void RenderHalos(const CullResults& results, Camera& camera);

// Camera render events sent around the image-filter stages and after the whole camera.
enum CameraFilterEvents
{
    kCameraEventBeforeImageEffectsOpaque = 12,
    kCameraEventAfterImageEffectsOpaque = 13,
    kCameraEventBeforeImageEffects = 18,
    kCameraEventAfterImageEffects = 19,
    kCameraEventAfterEverything = 20
};

// The image-filter stage of a loop: the camera's after-opaque filters (true)
// or, at the end of the camera, its after-everything filters, which write the
// camera's real target. The filters read the camera's current target, which is
// the stack's texture whenever a camera has filters. The stage's two events
// come before the filters and after the camera's target is set up again.
void RenderImageFilters(RenderLoop& loop, bool afterOpaque);
