#pragma once
// The draw callbacks of particle render nodes: one form per render kind
// (billboards, meshes) and sprite-mask interaction, single and multiple.
//
//   RenderNodeDrawFunction* draw = ParticleSystemRendererDraw::GetDrawFunction(false, 0);
//   draw(queue, nodeIndex, channels, 0);         // the node's particles, one chunk draw
//
// Callbacks run on the thread that runs the render loop.
#include "Runtime/Camera/RenderNodeQueue.h"

namespace ParticleSystemRendererDraw
{
void InitializeClass();
void CleanupClass();
RenderNodeDrawFunction* GetDrawFunction(bool meshes, int maskInteraction);
RenderMultipleFunction* GetRenderMultipleFunction(bool meshes, int maskInteraction);
} // namespace ParticleSystemRendererDraw
