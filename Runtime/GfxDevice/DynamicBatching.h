#pragma once
// The rules that decide which meshes are batched and how their indices are
// merged, for dynamic batching (small meshes transformed to world space into
// one chunk of per-frame geometry) and for static batches (one multi-range
// draw over a combined mesh):
//
//   if (CanUseDynamicBatching(mesh, channels, subMesh.vertexCount, subMesh.baseVertex)) ...
//   written += TransformIndices(dst + written, mesh.m_IndexBuffer.data(), subMesh.firstByte,
//                               subMesh.indexCount, subMesh.firstVertex, verticesSoFar, strip);
//   stats.dynamicBatchedTriangles += GetBatchPrimitiveCount(topology, written);
//
// The device's own batch (GfxDevice::BeginDynamicBatching, DynamicBatchMesh,
// EndDynamicBatching) writes the meshes of one run into one dynamic-VBO chunk:
//
//   VertexBufferData vertices;
//   GetVertexBufferData(*mesh, vertices, mesh->m_VertexData.GetVertexCount());
//   device.BeginDynamicBatching(channels, meshChannels, stride, decl, totalVertices, totalIndices, topology);
//   device.DynamicBatchMesh(world, vertices, sub.firstVertex, sub.vertexCount, indices, sub.indexCount, flags, ~0u);
//   device.EndDynamicBatching(kNoScaleTransform);
//
// The functions are pure functions of their arguments: any thread.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/GfxDevice/VertexData.h"

#include <cstdint>
#include <vector>

enum : int
{
    kDynamicBatchingMaxMeshVertices = 300,
    kDynamicBatchingMaxMeshAttributes = 900, // channels x vertices
    kDynamicBatchingMaxBatchVertices = 65536,
    kDynamicBatchingMaxBatchIndices = 32000,
    kMaxStaticBatchIndices = 0x60000
};

// One instance of a batch: the node and the sub-mesh it draws.
struct BatchInstanceData
{
    uint32_t nodeIndex;
    int32_t subsetIndex;
};

// A mesh of at most 300 vertices and 900 vertex attributes, with 16-bit index
// data, a vertex format the batch transform reads, and base vertex 0.
bool CanUseDynamicBatching(const SharedMeshData& mesh, ShaderChannelMask channels, int vertexCount, int baseVertex);
// The channels a batch writes: every colour and texture-coordinate channel
// between the lowest and the highest asked is added, so the copied block is contiguous.
ShaderChannelMask GetBatchingChannels(ShaderChannelMask channels);
// Quads (a, b, c, d) as the triangles (a, b, c, a, c, d); a trailing partial
// quad is left out. Returns the indices written (6 per whole quad).
int ConvertQuadIndicesToTriangles(const uint16_t* quads, int indexCount, uint16_t* triangles);
// The index count a batch reserves for indexCount indices of the topology.
int GetBatchIndexCount(GfxPrimitiveType topology, int indexCount);
// Copies indexCount 16-bit indices from src + byteOffset into dst, rebased by
// baseVertex - firstVertex. A strip after the first mesh of a batch
// (baseVertex > 0) is joined by repeating dst[-1] and the first new index, and
// an odd-length strip repeats its last index. Returns the indices written.
int TransformIndices(uint16_t* dst, const void* src, uint32_t byteOffset, int indexCount, int firstVertex,
                     int baseVertex, bool strip);
// Primitives drawn by indices of the topology (quads are drawn as triangles).
uint64_t GetBatchPrimitiveCount(GfxPrimitiveType topology, uint64_t indices);
// The draw ranges of a static batch: contiguous triangle-list sub-meshes of
// consecutive instances merge into one range; quads (and strips under
// tessellation) use their triangle-list copies.
void BuildStaticBatchRanges(const SubMesh* subMeshes, int subMeshCount, const BatchInstanceData* instances,
                            int instanceCount, bool tessellation, std::vector<DrawBuffersRange>& ranges);

// A mesh's vertex bytes as the batch transform reads them: the channel and
// stream tables, the block and its size, and the vertex count the caller gives.
struct VertexBufferData
{
    ChannelInfo channels[kShaderChannelCount];
    StreamInfo streams[VertexDataInfo::kMaxStreams];
    const uint8_t* buffer;
    uint32_t bufferSize;
    uint32_t vertexCount;
};

void GetVertexBufferData(const SharedMeshData& mesh, VertexBufferData& out, int vertexCount);
// Whether every colour and texture-coordinate channel of the mask has the same
// format and dimension in the mesh as in the layout (a batch copies them as bytes).
bool IsColdVertexDataInSameFormat(const SharedMeshData& mesh, ShaderChannelMask channels,
                                  const VertexChannelsLayout& layout);
// vertexCount vertices from firstVertex into world space at dst, densely packed
// in channel order (position, normal, colour and texture coordinates, tangent),
// with the defaults the flags ask for. Returns vertexCount.
int TransformVertices(uint8_t* dst, const Matrix4x4f& matrix, const VertexBufferData& data, int firstVertex,
                      int vertexCount, ShaderChannelMask meshChannels, uint32_t flags, uint32_t color);
