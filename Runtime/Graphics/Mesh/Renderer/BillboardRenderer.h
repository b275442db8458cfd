#pragma once
// Billboards drawn from render nodes (whose custom data is a BillboardNodeData): a lone
// node through one dynamic-VBO chunk, a list of them batched by shape, each batch written
// by geometry jobs into one chunk and drawn at once. Main (or device) thread.
//
//   node.rendererData = nodeData;     // the acquired shape and the four instance values
//   node.drawFunction = BillboardRenderer_Render;
//   node.renderMultipleFunction = BillboardRenderer_RenderMultiple;
//   node.cleanupFunction = BillboardRenderer_Cleanup;
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

class RenderNodeQueue;
struct RenderNode;
struct RenderMultipleData;

// Nothing for a node of non-positive width or height.
void DrawSingleBillboard(const RenderNode& node, ShaderChannelMask channels);
// Two or more nodes: one draw per batch of same-shape nodes.
void BatchBillboards(const RenderNodeQueue& queue, const RenderMultipleData& data, ShaderChannelMask channels);

void BillboardRenderer_Render(const RenderNodeQueue& queue, uint32_t nodeIndex, uint32_t channels, int);
void BillboardRenderer_RenderMultiple(const RenderNodeQueue& queue, const void* data, uint32_t channels);
// Gives back the node's reference on its shape.
void BillboardRenderer_Cleanup(RenderNodeQueue& queue, uint32_t nodeIndex);
