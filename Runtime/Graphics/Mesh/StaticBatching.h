#pragma once
// A run of static-batch instances of one combined mesh drawn as one multi-range
// draw: contiguous triangle-list sub-meshes merge into one range.
//
//   RenderStaticBatch(device, node.worldMatrix, meshData->m_SubMeshes, buffers, instances, count, channels);
//
// Thread that owns the device.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"

class GfxDevice;
class Matrix4x4f;

void RenderStaticBatch(GfxDevice& device, const Matrix4x4f& worldMatrix, const dynamic_array<SubMesh>& subMeshes,
                       const MeshBuffers& buffers, const BatchInstanceData* instances, size_t count,
                       ShaderChannelMask channels);
