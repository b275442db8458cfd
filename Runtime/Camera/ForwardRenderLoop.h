#pragma once
// The forward render loop: per object it picks the sub-shader and the passes
// that suit it, selects the object's lights, sorts all (object, pass) entries
// (opaque by material and distance, transparent back to front) in one job and
// draws them through a batch renderer in one render job run by the device.
//
//   DoForwardShaderRenderLoop(context, context.opaqueObjects, cullResults, true, false, true, 0);
//
// Collection on the main thread, the sort in one job, drawing through
// GfxDevice::ExecuteAsync with the job's own batch renderer, caches and pass
// context copy.
#include "Runtime/Camera/ForwardLoopLights.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Core/Containers/DynamicArray.h"

#include <cstdint>

class CullResults;
class SharedMaterialData;
struct ShaderTagID;
namespace Tintwork
{
class Pass;
}

struct ForwardRenderPassData
{
    Tintwork::Pass* pass;
    uint32_t objectIndex;
    // bits 0-7 pass index, 8-15 pass type, 24 first pass of the object, 25 more than one pass,
    // 26 grab pass taken, 27 may not be instanced
    uint32_t data;
};

enum ForwardPassDataBits : uint32_t
{
    kForwardPassFirst = 1u << 24,
    kForwardPassMultiple = 1u << 25,
    kForwardPassGrab = 1u << 26,
    kForwardPassNoInstancing = 1u << 27
};

// Vertex-lit objects take passes 0-2, pixel-lit ones 0, 4 and 5 (5 only with additional pixel lights).
// A pass whose "LIGHTMODE" the material disables is never suitable.
bool IsPassSuitable(uint32_t renderOptions, uint32_t passRequiredOptions, int passType, bool lightmapped,
                    bool vertexLit, bool hasAdditionalPixelLights, const SharedMaterialData* material,
                    ShaderTagID lightMode);

// The node values the sort reads, one record per object, laid out flat for the sort job.
struct ForwardSortNodeData
{
    uint32_t lightmapWord; // baked index | realtime index << 16
    int32_t meshID;
    uint16_t staticBatchFirstSubMesh;
    uint16_t staticBatchSubMeshCount;
    uint16_t canvasSortValue;
};
void GatherForwardSortNodeData(const RenderObjectData* objects, size_t count, const RenderNodeQueue& queue,
                               dynamic_array<ForwardSortNodeData>& out);

// The sort orders over the entries (object list and node values for the keys); true when a goes first.
bool ForwardOpaqueLess(const ForwardRenderPassData& a, const ForwardRenderPassData& b, const RenderObjectData* objects,
                       const ForwardSortNodeData* nodes, bool distanceSort);
bool ForwardTransparentLess(const ForwardRenderPassData& a, const ForwardRenderPassData& b,
                            const RenderObjectData* objects, const ForwardSortNodeData* nodes);
void SortForwardPasses(dynamic_array<ForwardRenderPassData>& passes, const RenderObjectData* objects,
                       const ForwardSortNodeData* nodes, bool opaque, bool distanceSort);

void DoForwardShaderRenderLoop(RenderLoopContext& context, dynamic_array<RenderObjectData>& objects,
                               CullResults& results, bool opaque, bool disableDynamicBatching, bool clearFirst,
                               uint32_t renderFlags);

// What the last forward loop drew on this thread (for tests and statistics).
struct ForwardLoopStats
{
    int entries = 0;
    int batches = 0;
    int drawCalls = 0;
    int addPasses = 0;
};
const ForwardLoopStats& GetLastForwardLoopStats();
