#include "Runtime/GfxDevice/DynamicBatching.h"

#include "Runtime/GfxDevice/SharedMeshData.h"

#include <algorithm>
#include <bit>
#include <cstring>

bool CanUseDynamicBatching(const SharedMeshData& mesh, ShaderChannelMask channels, int vertexCount, int baseVertex)
{
    const int attributes = std::popcount(channels) * vertexCount;
    return vertexCount <= kDynamicBatchingMaxMeshVertices && !mesh.m_IndexBuffer.empty() &&
           attributes <= kDynamicBatchingMaxMeshAttributes && mesh.m_VertexData.IsDynamicBatchable() &&
           mesh.m_IndexFormat == kMeshIndexFormat16 && baseVertex == 0;
}

ShaderChannelMask GetBatchingChannels(ShaderChannelMask channels)
{
    const ShaderChannelMask cold = channels & 0x7Cu; // colour and texture coordinates 0 to 3
    if (cold == 0)
        return channels;
    const int lowest = std::countr_zero(cold);
    const int highest = 31 - std::countl_zero(cold);
    for (int bit = lowest; bit <= highest; ++bit)
        channels |= 1u << bit;
    return channels;
}

int ConvertQuadIndicesToTriangles(const uint16_t* quads, int indexCount, uint16_t* triangles)
{
    const int quadCount = indexCount > 0 ? indexCount / 4 : 0;
    for (int q = 0; q < quadCount; ++q)
    {
        const uint16_t* in = quads + 4 * q;
        uint16_t* out = triangles + 6 * q;
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        out[3] = in[0];
        out[4] = in[2];
        out[5] = in[3];
    }
    return quadCount * 6;
}

int GetBatchIndexCount(GfxPrimitiveType topology, int indexCount)
{
    return topology == kPrimitiveQuads ? (indexCount / 4) * 6 : indexCount;
}

int TransformIndices(uint16_t* dst, const void* src, uint32_t byteOffset, int indexCount, int firstVertex,
                     int baseVertex, bool strip)
{
    if (src == nullptr || indexCount <= 0)
        return 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(src) + byteOffset;
    const int rebase = baseVertex - firstVertex;
    int written = 0;
    auto indexAt = [&](int i) {
        uint16_t value;
        std::memcpy(&value, bytes + 2 * size_t(i), sizeof(value));
        return uint16_t(value + rebase);
    };
    if (strip && baseVertex > 0)
    {
        // Two degenerate triangles join this strip to the one before it.
        dst[0] = dst[-1];
        dst[1] = indexAt(0);
        written = 2;
    }
    for (int i = 0; i < indexCount; ++i)
        dst[written++] = indexAt(i);
    if (strip && (indexCount & 1) != 0)
    {
        // Keeps the winding of the strip that follows.
        dst[written] = dst[written - 1];
        ++written;
    }
    return written;
}

uint64_t GetBatchPrimitiveCount(GfxPrimitiveType topology, uint64_t indices)
{
    switch (topology)
    {
    case kPrimitiveTriangles:
    case kPrimitiveQuads: // written as triangles
        return indices / 3;
    case kPrimitiveTriangleStrip:
        return indices >= 2 ? indices - 2 : 0;
    case kPrimitiveLines:
        return indices / 2;
    case kPrimitiveLineStrip:
        return indices >= 1 ? indices - 1 : 0;
    default:
        return indices;
    }
}

void BuildStaticBatchRanges(const SubMesh* subMeshes, int subMeshCount, const BatchInstanceData* instances,
                            int instanceCount, bool tessellation, std::vector<DrawBuffersRange>& ranges)
{
    ranges.clear();
    if (subMeshes == nullptr || subMeshCount <= 0)
        return;
    const SubMesh* previous = nullptr;
    for (int i = 0; i < instanceCount; ++i)
    {
        const int index = std::clamp(instances[i].subMeshIndex, 0, subMeshCount - 1);
        const SubMesh& subMesh = subMeshes[index];
        const bool triangles = subMesh.topology == kPrimitiveTriangles;
        if (previous != nullptr && triangles && previous->topology == kPrimitiveTriangles && !ranges.empty() &&
            subMesh.firstByte == previous->firstByte + 2 * previous->indexCount)
        {
            DrawBuffersRange& last = ranges.back();
            last.indexCount += subMesh.indexCount;
            const uint32_t begin = std::min(last.firstVertex, subMesh.firstVertex);
            const uint32_t end = std::max(last.firstVertex + last.vertexCount, subMesh.firstVertex + subMesh.vertexCount);
            last.firstVertex = begin;
            last.vertexCount = end - begin;
        }
        else
        {
            DrawBuffersRange range{};
            range.topology = subMesh.topology;
            range.firstIndexByte = subMesh.firstByte;
            range.indexCount = subMesh.indexCount;
            range.baseVertex = subMesh.baseVertex;
            range.firstVertex = subMesh.firstVertex;
            range.vertexCount = subMesh.vertexCount;
            const bool converted = (subMesh.topology == kPrimitiveQuads && !tessellation) ||
                                   (subMesh.topology == kPrimitiveTriangleStrip && tessellation);
            if (converted)
            {
                range.topology = kPrimitiveTriangles;
                range.firstIndexByte = subMesh.convertedFirstByte;
                range.indexCount = subMesh.convertedIndexCount;
            }
            ranges.push_back(range);
        }
        previous = &subMesh;
    }
}
