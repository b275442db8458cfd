#pragma once
// The depth pass: opaque objects drawn with their shadow-caster pass into a
// depth target, for the camera's depth texture and for objects a deferred or
// prepass loop leaves to forward rendering. One record per (node, material
// slot), sorted in a job by one 64-bit key, drawn through the batch renderer
// in one graphics job.
//
//   RenderSceneDepthPass(nodeQueue, camera.GetWorldToCameraMatrix(), false, passContext);  // every node
//   RenderSceneDepthPass(objects, nodeQueue, worldToCamera, true, passContext);           // a list
//   UpdateCameraDepthTextures(camera, nodeQueue, cullResults, passContext);             // per camera render
//
// Main thread; the sort runs as a job, the drawing through the device's
// asynchronous execution on the calling thread.
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix4x4.h"

#include <cstdint>

class Camera;
class CullResults;
class RenderNodeQueue;
class Shader;
class SharedMaterialData;
struct RenderNode;
struct ShaderTagID;
namespace Tintwork
{
struct ShaderPassContext;
}

struct DepthPassRecord
{
    uint64_t sortKey;
    uint32_t nodeIndex;
    int32_t subShaderIndex;
    Shader* shader;
    int32_t materialSlot;
};

// Sub-shader, static batch, coarse depth, material, first sub-mesh, mesh: most significant first.
uint64_t DepthPassSortKey(int subShaderIndex, const RenderNode& node, float depth, int32_t materialInstanceID);
bool DepthPassLess(const DepthPassRecord& a, const DepthPassRecord& b);
// Appends the slot's record unless it is transparent (queue above 2500) or its shader has no
// shadow-caster pass.
void PrepareDepthPassSubset(dynamic_array<DepthPassRecord>& records, uint32_t nodeIndex, const RenderNode& node,
                            int slot, float depth);

// Every node of the queue but the shadows-only ones; the number of records drawn.
size_t RenderSceneDepthPass(const RenderNodeQueue& queue, const Matrix4x4f& worldToCamera, bool disableDynamicBatching,
                            Tintwork::ShaderPassContext& context);
// The listed objects, keyed by their sort distance.
size_t RenderSceneDepthPass(const dynamic_array<RenderObjectData>& objects, const RenderNodeQueue& queue,
                            const Matrix4x4f& worldToCamera, bool disableDynamicBatching,
                            Tintwork::ShaderPassContext& context);

// The sub-shader a slot draws with: without a replacement the shader's active one; with a
// replacement and no tag its first; with a tag the replacement's sub-shader carrying the
// material's (else the object shader's) value of it. -1: the slot is not drawn.
int CalculateSubShaderIndexToUse(Shader* shader, Shader* replacement, ShaderTagID tag,
                                 const SharedMaterialData* material);

struct ReplacementPassRecord
{
    uint64_t sortKey;
    uint32_t nodeIndex;
    int32_t subShaderIndex;
    Shader* shader;
    int32_t materialSlot;
    float lodFade;
    uint32_t sortingKey;
    uint32_t sortingGroupWord;
    uint16_t canvasBatchOrder;
};
// Sorting key, then the depth-pass key, then the larger canvas batch order first.
bool ReplacementPassLess(const ReplacementPassRecord& a, const ReplacementPassRecord& b);
// Every node (shadows-only ones too) drawn with every pass of the replacement's sub-shader that
// matches the tag (an empty tag: its first); the number of records drawn.
size_t RenderSceneShaderReplacement(const RenderNodeQueue& queue, const Matrix4x4f& worldToCamera, Shader* replacement,
                                    const char* tag, Tintwork::ShaderPassContext& context);

// The camera's depth texture modes for this render: its own, plus depth when the forward
// path's screen-space shadows need it; without one of the deferred paths.
uint32_t CalculateCameraDepthTextureMode(const Camera& camera, const CullResults& results);
// Renders "Camera DepthTexture" when the mode asks for depth ("_CameraDepthTexture",
// "_LastCameraDepthTexture") and "Camera DepthNormalsTexture" when it asks for depth and
// normals ("_CameraDepthNormalsTexture", "_LastCameraDepthNormalsTexture"); the camera gives
// both back after its render.
void UpdateCameraDepthTextures(Camera& camera, const RenderNodeQueue& queue, const CullResults& results,
                               Tintwork::ShaderPassContext& context);
