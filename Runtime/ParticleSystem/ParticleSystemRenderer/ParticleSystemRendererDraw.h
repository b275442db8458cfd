#pragma once
// The draw callbacks of particle render nodes: one form per render kind
// (billboards, meshes) and sprite-mask interaction, single and multiple; each
// draws the trails of its subset-1 instances and the particles of the others.
//
//   RenderNodeDrawFunction* draw = ParticleSystemRendererDraw::GetDrawFunction(false, 0);
//   draw(queue, nodeIndex, channels, 0);         // the node's particles, one chunk draw
//
// Callbacks run on the thread that runs the render loop.
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/DynamicVBO.h"

struct ParticleNodeData;

namespace ParticleSystemRendererDraw
{
void InitializeClass();
void CleanupClass();
RenderNodeDrawFunction* GetDrawFunction(bool meshes, int maskInteraction);
RenderMultipleFunction* GetRenderMultipleFunction(bool meshes, int maskInteraction);
// The trail range of a node drawn as subset 1 (its trail material); the first range names the chunk.
// Returns the vertices added, 0 for other subsets and nodes without trail vertices.
uint32_t AppendTrailDrawParams(const ParticleNodeData& node, int subsetIndex, DynamicVBOChunkHandle& handle,
                               dynamic_array<DynamicVBO::DrawParams>& params);
} // namespace ParticleSystemRendererDraw
