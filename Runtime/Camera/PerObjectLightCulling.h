#pragma once
// Per-object light culling: for every render node of a camera, the active
// lights that may light it, by weight (largest first), so the forward loop and
// the per-object lighting pick an object's lights without testing them again.
//
//   PerObjectLightCullingOutput lights;
//   CullAllPerObjectLights(path, nodeQueue, cullResults.activeLights, lights);
//   SyncFence(lights.fence);
//   const uint32_t begin = lights.lightOffsets[i] & kPerObjectLightOffsetMask;
//   const uint32_t end = lights.lightOffsets[i + 1] & kPerObjectLightOffsetMask;
//   bool offScreenLight = (lights.lightOffsets[i] & kPerObjectLightOffScreenBit) != 0;
//
// Jobs of about 500 node-light pairs each write their own block; one combine
// step writes the output. The node queue and the lights must stay as they are
// until the fence completes.
#include "Runtime/Camera/ForwardLights.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Jobs/JobTypes.h"

#include <cstdint>

class ActiveLight;
class ActiveLights;
class AABB;
class Matrix4x4f;
class RenderNodeQueue;
struct Vector3f;

enum : uint32_t
{
    kPerObjectLightOffsetMask = 0x7FFFFFFFu,
    // The node got a light that has no screen rectangle.
    kPerObjectLightOffScreenBit = 0x80000000u
};

struct PerObjectLightCullingOutput
{
    JobFence fence;
    // The lights of all nodes, node after node.
    dynamic_array<CulledLight> culledLights{kMemTempJobAlloc};
    // Node count + 1 entries: where each node's lights begin (with the off-screen bit), then the total.
    dynamic_array<uint32_t> lightOffsets{kMemTempJobAlloc};
    // Carried for the readers; not filled here.
    dynamic_array<int32_t> lightIndices{kMemTempJobAlloc};
};

// Schedules the jobs into output.fence; nothing when the queue or the lights are
// empty. On the deferred paths (2, 3) only nodes that are drawn with forward
// lighting get lights; every other path lists lights for every node.
void CullAllPerObjectLights(int renderingPath, const RenderNodeQueue& queue, const ActiveLights& lights,
                            PerObjectLightCullingOutput& output);

// Appends the light with its weight for an object centred at `center`.
void AddLight(const ActiveLights& lights, const Vector3f& center, uint32_t lightIndex,
              dynamic_array<CulledLight>& list);
// True when the spot light cannot light the object.
bool IsSpotLightCulled(const ActiveLight& light, uint32_t layerBit, bool lightmapped, const AABB& worldBox,
                       const AABB& localBox, const Matrix4x4f& world);
