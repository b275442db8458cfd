#pragma once
// The mesh renderers' render-multiple function: a run of render nodes that share
// one material pass drawn in as few draws as possible: static-batch runs of one
// combined mesh as one multi-range draw, runs of small meshes transformed into
// one dynamic batch, the rest node by node.
//
//   node.renderMultipleFunction = RenderMultipleMeshes;    // when the node is prepared
//   // the batch renderer then calls, for a pending run:
//   RenderMultipleMeshes(queue, &runData, channels);        // RenderMultipleData
//
// Thread that owns the device (the render job issuing the draws).
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

class InstancingBatcher;
class RenderNodeQueue;
class MeshRenderingData;
struct BatchInstanceData;
struct MeshBuffers;

void RenderMultipleMeshes(const RenderNodeQueue& queue, const void* runData, uint32_t channels);
// The run drawn GPU-instanced: calls split where the geometry or sub-mesh changes
// or a buffer fill is full, each fill mapped, filled and unmapped before its draws.
void RenderInstancedMeshes(InstancingBatcher& batcher, const RenderNodeQueue& queue, const BatchInstanceData* instances,
                           size_t count, ShaderChannelMask channels);
// The mesh extraction of instanced drawing: the node's buffers and sub-mesh range.
bool MeshExtractor(void* rendererData, ShaderChannelMask channels, int subMesh, MeshBuffers& buffers,
                   DrawBuffersRange& range, int& unusedA, int& unusedB);
