#pragma once
// The order in which the deferred G-buffer pass and the prepass loop draw
// their opaque objects (static batches kept together, then few state changes),
// and the split of the deferred loop's objects into those it draws and those
// left to the forward loop.
//
//   std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
//       return DeferredObjectComesFirst(objects[a], queue.GetNode(objects[a].nodeIndex), objects[b],
//                                       queue.GetNode(objects[b].nodeIndex), sortByDistance, false);
//   });
//
// Plain values: any thread.
#include "Runtime/Camera/LightingPassHelpers.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Geometry/AABB.h"

#include <functional>

class Shader;

// The sort-by-distance rule of both loops from the camera's opaque sort mode (0 default, 1 by
// distance, 2 none): the default sorts only where the GPU does not remove hidden surfaces itself.
bool DeferredSortByDistance(int opaqueSortMode, bool gpuRemovesHiddenSurfaces);

// True when a is drawn before b. With `prepass` equal objects are ordered further by the
// larger sort distance and then the larger canvas sort value.
bool DeferredObjectComesFirst(const RenderObjectData& a, const RenderNode& na, const RenderObjectData& b,
                              const RenderNode& nb, bool sortByDistance, bool prepass);

// The first sub-shader with a pass of the type (a `ShaderPassType`), or -1.
int FindSubShaderWithPass(const Shader* shader, int passType);
// The first sub-shader with a "DEFERRED" pass, or -1.
int FindDeferredSubShader(const Shader* shader);

struct DeferredSplitSettings
{
    float shadowDistance = 0.0f;
    Vector3f viewDirection = Vector3f(0.0f, 0.0f, 1.0f); // the camera's forward, world space
    bool mainLightMixed = false;                         // the main light's lightmap mode for render is 1
    int shadowmaskMode = 0;                              // 2: lightmapped objects are drawn forward
    uint32_t excludedLayers = 0;                         // layers some light leaves out
};

struct DeferredSplit
{
    dynamic_array<RenderObjectData> forwardObjects{kMemTempJobAlloc};
    dynamic_array<uint8_t> forwardFlags{kMemTempJobAlloc}; // per examined object, bit 0: left to forward
    MinMaxAABB receiverBounds;                             // shadow receivers within the shadow distance
    bool forwardReceiversPresent = false;
    LightingLayers layers;
};

// Objects without a deferred sub-shader, and those whose baked lighting the deferred lights
// would light again (lightmapped or probe-occluded under a mixed main light; lightmapped under
// shadowmask mode 2), go to the forward list; the layers of the objects that stay deferred and
// that some light excludes get their stencil bits. `probeType` gives a node's light-probe
// coefficient type; `nodes` are the render-node queue's, by node index.
void SplitDeferredObjects(const RenderObjectData* objects, size_t count, const RenderNode* nodes,
                          const std::function<int(const RenderNode&)>& probeType, const DeferredSplitSettings& settings,
                          DeferredSplit& out);
