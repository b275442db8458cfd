/*
 * Merges small meshes into fewer draws. For a dynamic batch, Begin, DynamicBatchMesh and End share
 * the device's batch state: Begin takes a dynamic VBO chunk of the announced size, each mesh is
 * transformed on the CPU and its 16-bit indices are moved past the vertices already written, and
 * End draws the chunk once. For static batches, BuildStaticBatchRanges joins triangle submeshes
 * whose index data lie back to back. The remaining functions decide whether a mesh qualifies and
 * convert its channels, indices and counts.
 */
#include "Runtime/GfxDevice/DynamicBatching.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/GfxDevice/VertexTransform.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>

// The cost limit counts channels times vertices, so 3 channels on 100 vertices are 300 attributes,
// and a mesh with few vertices can still fail. Indices must be 16-bit because TransformIndices
// reads them two bytes at a time.
bool CanUseDynamicBatching(const SharedMeshData& mesh, ShaderChannelMask channels, int vertexCount, int baseVertex)
{
    const int attributes = std::popcount(channels) * vertexCount;
    return vertexCount <= kDynamicBatchingMaxMeshVertices && !mesh.m_IndexBuffer.empty() &&
           attributes <= kDynamicBatchingMaxMeshAttributes && mesh.m_VertexData.IsDynamicBatchable() &&
           mesh.m_IndexFormat == kMeshIndexFormat16 && baseVertex == 0;
}

// Fills the holes between the lowest and highest of these channels, because TransformVertices
// copies them as one run of bytes. Bits 0, 2 and 4 (0x15) become 0x1D: bit 3 is added, while bits
// outside the run stay as they are.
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

// Splits quad 0 1 2 3 into triangles 0 1 2 and 0 2 3, which keeps its winding. Leftover indices
// are dropped: 10 give two quads and 12 indices. The output needs room for six indices per quad
// and must not overlap the input, which is still read after the first writes.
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

// Rounds as ConvertQuadIndicesToTriangles does, so space reserved from this count fits its output.
// Joining indices of strips are not included; the total announced for a strip batch must already
// allow for them.
int GetBatchIndexCount(GfxPrimitiveType topology, int indexCount)
{
    return topology == kPrimitiveQuads ? (indexCount / 4) * 6 : indexCount;
}

// Rebases indices from the source mesh onto the batch: firstVertex is subtracted and baseVertex,
// the vertices already in the batch, is added. With firstVertex 100 and baseVertex 40, index 105
// becomes 45. A strip can produce up to three indices more than indexCount, and the return value
// says how many were written.
int TransformIndices(uint16_t* dst, const void* src, uint32_t byteOffset, int indexCount, int firstVertex,
                     int baseVertex, bool strip)
{
    if (src == nullptr || indexCount <= 0)
        return 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(src) + byteOffset;
    const int rebase = baseVertex - firstVertex;
    int written = 0;
    auto indexAt = [&](int i)
    {
        uint16_t value;
        // Copied bytewise because byteOffset need not leave the source aligned for 16-bit reads.
        std::memcpy(&value, bytes + 2 * size_t(i), sizeof(value));
        // The sum is made in int, so a negative rebase works, but a result above 65535 would wrap.
        return uint16_t(value + rebase);
    };
    // This reads the index just before dst, so a non-zero baseVertex requires that an earlier
    // strip was written there. Two strips 0 1 2 of three vertices each become 0 1 2 2 and then 2 3
    // 3 4 5 5: the padding keeps each strip's start at an even position.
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

// Strip counts include the degenerate triangles that join meshes. Too few indices for a strip give
// 0 instead of wrapping.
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

// Produces draw ranges in instance order, replacing what the vector held. An instance extends the
// last range when both it and the previous instance are triangles and its indices start where the
// previous ones end; otherwise it opens a new range.
void BuildStaticBatchRanges(const SubMesh* subMeshes, int subMeshCount, const BatchInstanceData* instances,
                            int instanceCount, bool tessellation, std::vector<DrawBuffersRange>& ranges)
{
    ranges.clear();
    if (subMeshes == nullptr || subMeshCount <= 0)
        return;
    const SubMesh* previous = nullptr;
    for (int i = 0; i < instanceCount; ++i)
    {
        // A subset index outside the mesh is clamped, so 7 with three submeshes draws the last
        // one.
        const int index = std::clamp(instances[i].subsetIndex, 0, subMeshCount - 1);
        const SubMesh& subMesh = subMeshes[index];
        const bool triangles = subMesh.topology == kPrimitiveTriangles;
        // Index data is 16-bit, hence the factor 2: a submesh at byte 600 with 300 indices is
        // followed by one at byte 1200. The topologies compared are the submeshes' own, so
        // converted ranges are not merged.
        if (previous != nullptr && triangles && previous->topology == kPrimitiveTriangles && !ranges.empty() &&
            subMesh.firstByte == previous->firstByte + 2 * previous->indexCount)
        {
            DrawBuffersRange& last = ranges.back();
            last.indexCount += subMesh.indexCount;
            // The vertex window grows to cover both submeshes: vertices 100 to 149 joined with 140
            // to 169 give first 100 and count 70.
            const uint32_t begin = std::min(last.firstVertex, subMesh.firstVertex);
            const uint32_t end =
                std::max(last.firstVertex + last.vertexCount, subMesh.firstVertex + subMesh.vertexCount);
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
            // Quads are drawn from their triangle copy unless tessellation is on, and strips only
            // when it is on. The copy has its own place and length in the index data, so start,
            // count and topology have to change together.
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
        // Set after merging too, so the next instance is compared with the end of the range and
        // not with its first submesh.
        previous = &subMesh;
    }
}

// The channel and stream tables are copied, but the buffer pointer refers to the mesh's own
// memory: the result is valid only while that vertex data stays in place.
void GetVertexBufferData(const SharedMeshData& mesh, VertexBufferData& out, int vertexCount)
{
    const VertexData& data = mesh.m_VertexData;
    std::memcpy(out.channels, data.GetChannels(), sizeof(out.channels));
    std::memcpy(out.streams, data.GetStreams(), sizeof(out.streams));
    out.buffer = data.GetDataPtr();
    out.bufferSize = uint32_t(data.GetDataSize());
    out.vertexCount = uint32_t(vertexCount);
}

// Format and dimension must both match because TransformVertices copies these channels as raw
// bytes without converting them. Channels outside the mask are not compared.
bool IsColdVertexDataInSameFormat(const SharedMeshData& mesh, ShaderChannelMask channels,
                                  const VertexChannelsLayout& layout)
{
    for (int c = kShaderChannelColor; c <= kShaderChannelTexCoord3; ++c)
    {
        if ((channels & (1u << c)) == 0)
            continue;
        const ChannelInfo& own = mesh.m_VertexData.GetChannel(c);
        if (own.format != layout.channels[c].format || own.dimension != layout.channels[c].dimension)
            return false;
    }
    return true;
}

// Passes the vertices to the transform routine as two sources: stream 0 for positions, normals and
// tangents, and one block per vertex for colour and texture coordinates. It returns the vertices
// written, or 0 without data, and DynamicBatchMesh advances by that number.
int TransformVertices(uint8_t* dst, const Matrix4x4f& matrix, const VertexBufferData& data, int firstVertex,
                      int vertexCount, ShaderChannelMask meshChannels, uint32_t flags, uint32_t color)
{
    if (vertexCount <= 0 || data.buffer == nullptr)
        return 0;
    const StreamInfo& positions = data.streams[0];
    // No position channel offset is added, so positions have to sit at the start of stream 0.
    const uint8_t* source = data.buffer + positions.offset + size_t(firstVertex) * positions.stride;
    auto offsetOf = [&](int channel)
    {
        const ChannelInfo& c = data.channels[channel];
        // A normal or tangent in another stream counts as absent (-1), since the routine receives
        // offsets relative to the position stream only.
        return (meshChannels & (1u << channel)) != 0 && c.IsValid() && c.stream == 0 ? int(c.offset) : -1;
    };
    const int normalOffset = offsetOf(kShaderChannelNormal);
    const int tangentOffset = offsetOf(kShaderChannelTangent);
    const uint8_t* copySource = nullptr;
    int copyStride = 0;
    int copySize = 0;
    for (int c = kShaderChannelColor; c <= kShaderChannelTexCoord3; ++c)
    {
        const ChannelInfo& channel = data.channels[c];
        if ((meshChannels & (1u << c)) == 0 || !channel.IsValid())
            continue;
        // The first channel present fixes the address and stride, and later ones only add to the
        // size. They must therefore follow it without gaps in the same stream: a 4-byte colour and
        // an 8-byte coordinate copy 12 bytes per vertex.
        if (copySource == nullptr)
        {
            const StreamInfo& stream = data.streams[channel.stream];
            copySource = data.buffer + stream.offset + channel.offset + size_t(firstVertex) * stream.stride;
            copyStride = stream.stride;
        }
        copySize += channel.GetDataSize();
    }
    TransformVerticesStridedARM(dst, matrix, vertexCount, source, normalOffset, tangentOffset, positions.stride,
                                copySource, copyStride, copySize, flags, color);
    return vertexCount;
}

// ---- The device's dynamic batch ----

namespace dynamic_batching_detail
{
uint64_t NowTicks()
{
    // Ticks are in the steady clock's own period, so only differences between two readings mean
    // anything.
    return uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
}
} // namespace dynamic_batching_detail

int GfxDevice::GetMaxStaticBatchIndices()
{
    return kMaxStaticBatchIndices;
}

void GfxDevice::BeginDynamicBatching(ShaderChannelMask shaderChannels, ShaderChannelMask meshChannels, uint32_t stride,
                                     VertexDeclaration* vertexDecl, size_t totalVertices, size_t totalIndices,
                                     GfxPrimitiveType topology)
{
    DynamicBatchState& batch = m_DynamicBatch;
    // Clears the counters, write pointers and chunk of the previous batch, so nothing carries
    // over.
    batch = DynamicBatchState();
    batch.active = true;
    batch.startTime = dynamic_batching_detail::NowTicks();
    batch.shaderChannels = shaderChannels;
    batch.meshChannels = meshChannels;
    batch.totalVertices = uint32_t(totalVertices);
    // Quads are reserved at their triangle size, six indices for every four announced.
    batch.totalIndices = uint32_t(GetBatchIndexCount(topology, int(totalIndices)));
    batch.topology = topology == kPrimitiveQuads ? kPrimitiveTriangles : topology;
    batch.stride = stride;
    batch.vertexDecl = vertexDecl;
    DynamicVBO& vbo = GetDynamicVBO();
    batch.chunkObtained =
        vbo.GetChunk(stride, batch.totalVertices, 2, batch.totalIndices, batch.topology, &batch.chunk);
    if (batch.chunkObtained && batch.chunk.vbPtr == nullptr)
    {
        // An empty batch: nothing to write or draw.
        vbo.ReleaseChunk(batch.chunk, 0, 0);
        // The batch stays active without a chunk: DynamicBatchMesh then returns at once, and End
        // closes it without drawing.
        batch.chunkObtained = false;
    }
    if (batch.chunkObtained)
    {
        batch.vertexWrite = static_cast<uint8_t*>(batch.chunk.vbPtr);
        batch.indexWrite = static_cast<uint16_t*>(batch.chunk.ibPtr);
    }
    // A caller's quads (four indices each) are written as two triangles.
    batch.quads = topology == kPrimitiveQuads;
}

void GfxDevice::DynamicBatchMesh(const Matrix4x4f& matrix, const VertexBufferData& vertices, uint32_t firstVertex,
                                 uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount, uint32_t flags,
                                 uint32_t color)
{
    DynamicBatchState& batch = m_DynamicBatch;
    if (!batch.active || !batch.chunkObtained)
        return;
    uint32_t written = indexCount;
    if (batch.quads)
        written = uint32_t(GetBatchIndexCount(kPrimitiveQuads, int(indexCount)));
    // The chunk holds what Begin announced; a caller's miscount never writes past it.
    const bool strip = batch.topology == kPrimitiveTriangleStrip;
    // Must match what TransformIndices adds: two joining indices after the first mesh and one for
    // an odd count. A strip of 5 in a started batch needs 5 + 3 = 8.
    const uint32_t stripExtra = strip ? (batch.verticesWritten > 0 ? 2u : 0u) + (indexCount & 1u) : 0u;
    // A mesh that does not fit is left out whole before anything is written, so the batch stays
    // consistent and later, smaller meshes can still be added.
    if (batch.verticesWritten + vertexCount > batch.totalVertices ||
        batch.indicesWritten + written + stripExtra > batch.totalIndices)
    {
        ErrorString("Dynamic batch: a mesh does not fit the batch's announced vertex or index count");
        return;
    }
    if (indices != nullptr && indexCount != 0)
    {
        const uint16_t* source = indices;
        // Declared outside the quad branch because source points into it until TransformIndices
        // has run.
        dynamic_array<uint16_t> triangles(kMemTempAlloc);
        if (batch.quads)
        {
            triangles.resize_initialized(written);
            written = uint32_t(ConvertQuadIndicesToTriangles(indices, int(indexCount), triangles.data()));
            source = triangles.data();
        }
        // Indices go before vertices: verticesWritten must still be the count before this mesh, as
        // it is the base the indices are moved to.
        written = uint32_t(TransformIndices(batch.indexWrite, source, 0, int(written), int(firstVertex),
                                            int(batch.verticesWritten), strip));
        batch.indexWrite += written;
        batch.indicesWritten += written;
    }
    const int transformed = TransformVertices(batch.vertexWrite, matrix, vertices, int(firstVertex), int(vertexCount),
                                              batch.meshChannels, flags, color);
    // The batch stride must equal the bytes the transform writes per vertex, or the next mesh
    // would start at the wrong place.
    batch.vertexWrite += size_t(transformed) * batch.stride;
    batch.verticesWritten += uint32_t(transformed);
    batch.meshesBatched++;
}

void GfxDevice::EndDynamicBatching(TransformType transformType)
{
    DynamicBatchState& batch = m_DynamicBatch;
    if (!batch.active)
        return;
    // Cleared before the chunk test, so a batch that got no chunk is closed as well and a second
    // End does nothing.
    batch.active = false;
    if (!batch.chunkObtained)
        return;
    DynamicVBO& vbo = GetDynamicVBO();
    // The real counts are passed, which may be lower than those announced when meshes were left
    // out.
    vbo.ReleaseChunk(batch.chunk, batch.verticesWritten, batch.indicesWritten);
    // Each mesh's matrix was already applied on the CPU, so any other world matrix would transform
    // the vertices twice.
    SetWorldMatrixAndType(Matrix4x4f::identity, transformType);
    vbo.DrawChunk(batch.chunk, batch.shaderChannels, batch.meshChannels, batch.vertexDecl, nullptr, 0);
    batch.chunk = DynamicVBOChunkHandle();
    batch.chunkObtained = false;
    GfxDeviceStats::DrawStats& draw = m_Stats.GetDraw();
    draw.dynamicBatches++;
    draw.dynamicBatchedCalls += batch.meshesBatched;
    draw.dynamicBatchedVertices += batch.verticesWritten;
    draw.dynamicBatchedTriangles += GetBatchPrimitiveCount(batch.topology, batch.indicesWritten);
    // Covers the whole span from Begin to here, including the caller's work between meshes and the
    // draw call.
    draw.dynamicBatchingTime += dynamic_batching_detail::NowTicks() - batch.startTime;
}
