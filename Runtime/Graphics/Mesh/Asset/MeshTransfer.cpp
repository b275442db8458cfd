// The stored mesh record (version 8) and its sub-records, for every transfer kind.
#include "Runtime/Graphics/Mesh/Asset/CompressedMesh.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Asset/SubMeshTransfer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SerializeValueTypes.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Transform/MathSerializeTraits.h"
#include "Runtime/Utilities/Format.h"

#include <type_traits>

template <> struct SerializeTraits<Matrix4x4f> : SerializeTraitsBase<Matrix4x4f>
{
    static const char* GetTypeString() { return "Matrix4x4f"; }
    template <class TransferFunction> static void Transfer(Matrix4x4f& m, TransferFunction& transfer)
    {
        // The name index matches the loop below: row 1, column 2 gives 1 * 4 + 2 = 6, which is
        // "e12". Changing the loop order would change the stored order of the elements.
        static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                               "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
        // Stored row by row; kept column by column.
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(m.Get(row, column), kNames[row * 4 + column]);
    }
};

template <> struct SerializeTraits<ColorRGBA32> : SerializeTraitsBase<ColorRGBA32>
{
    static const char* GetTypeString() { return "ColorRGBA"; }
    template <class TransferFunction> static void Transfer(ColorRGBA32& c, TransferFunction& transfer)
    {
        // Red goes in the low byte, so r=1, g=2, b=3, a=4 becomes 0x04030201. Shifts make the
        // number the same on any host, and the reader's byte order handling then applies to one
        // whole integer.
        uint32_t rgba = uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16 | uint32_t(c.a) << 24;
        transfer.Transfer(rgba, "rgba");
        // Runs in both directions; on a write the value just packed is simply unpacked again.
        c = ColorRGBA32(rgba);
    }
};

// The order of these calls is the stored order. VertexData::Transfer stores an array of these, one
// for each shader channel.
template <> struct SerializeTraits<ChannelInfo> : SerializeTraitsBase<ChannelInfo>
{
    static const char* GetTypeString() { return "ChannelInfo"; }
    template <class TransferFunction> static void Transfer(ChannelInfo& c, TransferFunction& transfer)
    {
        transfer.Transfer(c.stream, "stream");
        transfer.Transfer(c.offset, "offset");
        transfer.Transfer(c.format, "format");
        transfer.Transfer(c.dimension, "dimension");
    }
};

template <> struct SerializeTraits<BoneWeights4> : SerializeTraitsBase<BoneWeights4>
{
    static const char* GetTypeString() { return "BoneWeights4"; }
    template <class TransferFunction> static void Transfer(BoneWeights4& w, TransferFunction& transfer)
    {
        // All weights come before all bone indices; interleaving them would change the record.
        transfer.Transfer(w.weight[0], "weight[0]");
        transfer.Transfer(w.weight[1], "weight[1]");
        transfer.Transfer(w.weight[2], "weight[2]");
        transfer.Transfer(w.weight[3], "weight[3]");
        transfer.Transfer(w.boneIndex[0], "boneIndex[0]");
        transfer.Transfer(w.boneIndex[1], "boneIndex[1]");
        transfer.Transfer(w.boneIndex[2], "boneIndex[2]");
        transfer.Transfer(w.boneIndex[3], "boneIndex[3]");
    }
};

template <> struct SerializeTraits<BlendShapeVertex> : SerializeTraitsBase<BlendShapeVertex>
{
    static const char* GetTypeString() { return "BlendShapeVertex"; }
    template <class TransferFunction> static void Transfer(BlendShapeVertex& v, TransferFunction& transfer)
    {
        transfer.Transfer(v.vertex, "vertex");
        transfer.Transfer(v.normal, "normal");
        transfer.Transfer(v.tangent, "tangent");
        transfer.Transfer(v.index, "index");
    }
};

template <> struct SerializeTraits<BlendShape> : SerializeTraitsBase<BlendShape>
{
    static const char* GetTypeString() { return "MeshBlendShape"; }
    template <class TransferFunction> static void Transfer(BlendShape& s, TransferFunction& transfer)
    {
        transfer.Transfer(s.firstVertex, "firstVertex");
        transfer.Transfer(s.vertexCount, "vertexCount");
        transfer.Transfer(s.hasNormals, "hasNormals");
        transfer.Transfer(s.hasTangents, "hasTangents");
        // Pads after the two flags so that the next shape in the array starts on an aligned
        // position.
        transfer.Align();
    }
};

template <> struct SerializeTraits<BlendShapeChannel> : SerializeTraitsBase<BlendShapeChannel>
{
    static const char* GetTypeString() { return "MeshBlendShapeChannel"; }
    template <class TransferFunction> static void Transfer(BlendShapeChannel& c, TransferFunction& transfer)
    {
        transfer.Transfer(c.name, "name");
        transfer.Transfer(c.nameHash, "nameHash");
        transfer.Transfer(c.frameIndex, "frameIndex");
        transfer.Transfer(c.frameCount, "frameCount");
    }
};

// Groups the arrays of the three record types above with the weights, in stored order.
// Mesh::Transfer stores it as m_Shapes.
template <> struct SerializeTraits<BlendShapeData> : SerializeTraitsBase<BlendShapeData>
{
    static const char* GetTypeString() { return "BlendShapeData"; }
    template <class TransferFunction> static void Transfer(BlendShapeData& d, TransferFunction& transfer)
    {
        transfer.Transfer(d.vertices, "vertices");
        transfer.Transfer(d.shapes, "shapes");
        transfer.Transfer(d.channels, "channels");
        transfer.Transfer(d.fullWeights, "fullWeights");
    }
};

namespace mesh_transfer_detail
{
// The bytes left in the record, so a stored count is never trusted past its end.
template <class TransferFunction> uint64_t BytesLeft(TransferFunction& transfer)
{
    // Only the two binary readers have a range to measure. Other transfer kinds get the largest
    // 64-bit value, so a size check against it cannot fail.
    if constexpr (std::is_same_v<TransferFunction, StreamedBinaryRead> ||
                  std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        CachedReader& reader = transfer.GetCachedReader();
        const size_t end = reader.GetRangeEnd(), position = reader.GetPosition();
        // A position at or past the end gives 0 instead of wrapping round to a huge count.
        return end > position ? end - position : 0;
    }
    else
        return ~uint64_t(0);
}

// "m_BakedConvexCollisionMesh" and "m_BakedTriangleCollisionMesh": read cooked
// bytes become the shared collision meshes (checked by the physics module);
// written empty, since meshes are cooked where they load.
template <class TransferFunction> void TransferCollisionMeshData(TransferFunction& transfer, CollisionMeshData& data)
{
    std::vector<uint8_t> convex, triangles;
    transfer.Transfer(convex, "m_BakedConvexCollisionMesh");
    transfer.Transfer(triangles, "m_BakedTriangleCollisionMesh");
    // When both arrays are empty the existing collision data is left alone; if just one holds
    // bytes, both are still handed over.
    if (transfer.IsReading() && (!convex.empty() || !triangles.empty()))
        data.SetBakedMeshes(convex, triangles);
}
} // namespace mesh_transfer_detail

// Stores the channel mask, the vertex count, the channel table, then the byte size and the bytes.
// A read has to rebuild the layout from the first three before it can judge whether the bytes are
// enough.
template <class TransferFunction> void VertexData::Transfer(TransferFunction& transfer)
{
    const uint32_t kFieldFlags = kTransferReferenceOrStringArray;
    int32_t channelMask = int32_t(m_CurrentChannels);
    transfer.Transfer(channelMask, "m_CurrentChannels", kFieldFlags);
    transfer.Transfer(m_VertexCount, "m_VertexCount", kFieldFlags);
    std::vector<ChannelInfo> channels;
    if (!transfer.IsReading())
        channels.assign(m_Channels, m_Channels + kShaderChannelCount);
    transfer.Transfer(channels, "m_Channels", kFieldFlags);
    if (transfer.IsReading())
    {
        // The mask and vertex count are in place before the rebuild. The table's real length is
        // passed along because a stored table may hold fewer or more entries than
        // kShaderChannelCount.
        m_CurrentChannels = uint32_t(channelMask);
        RebuildFromStoredChannels(channels.data(), channels.size());
    }

    // Without a buffer the stored size is 0, whatever m_DataSize says, so the size and the bytes
    // that follow it agree.
    uint32_t size = m_Data != nullptr ? uint32_t(m_DataSize) : 0;
    transfer.TransferTypeless(&size, "m_DataSize", kFieldFlags);
    if (!transfer.IsReading())
    {
        transfer.TransferTypelessData(size, m_Data);
        return;
    }
    // The old buffer goes before the new size is judged, so the paths that drop the vertices leave
    // neither stale bytes nor a stale size behind.
    Deallocate();
    m_DataSize = 0;
    const uint64_t needed = CalculateLayoutSize();
    // A count without channels is backed by no bytes; drawn, it would size the
    // default streams for that many vertices.
    const bool countWithoutChannels = needed == 0 && m_VertexCount != 0;
    // A layout that needs 3200 bytes accepts a block of 3200 or 3300 but not 3000. The size is
    // also held against the rest of the record before anything is allocated, so a corrupt size
    // cannot cause a huge allocation.
    if (size > mesh_transfer_detail::BytesLeft(transfer) || size < needed || countWithoutChannels)
    {
        // A block shorter than its layout would be read past its end by every
        // vertex accessor: its vertices are dropped instead.
        if (countWithoutChannels)
            ErrorString(
                Format("Vertex data of %u vertices has no channels: its vertices are dropped", m_VertexCount).c_str());
        else if (size < needed)
            ErrorString(Format("Vertex data holds %u bytes where its layout needs %llu: its vertices are dropped", size,
                               static_cast<unsigned long long>(needed))
                            .c_str());
        else
            ErrorString("Vertex data is larger than its record: its vertices are dropped");
        // Clearing the mask and rebuilding the streams for 0 vertices makes the object a
        // consistent empty mesh.
        m_CurrentChannels = 0;
        UpdateStreams(0, 0, ~0u, VertexLayouts::kVertexStreamsDefault, VertexLayouts::kVertexChannelsDefault);
        // The dropped block is still passed to the reader, with no destination, so that the fields
        // after it are read from the right place. A size beyond the record is passed as 0.
        transfer.TransferTypelessData(size <= mesh_transfer_detail::BytesLeft(transfer) ? size : 0, nullptr);
        return;
    }
    if (size != 0)
        AllocateZeroed(size);
    // If the allocation gave no memory, the size is recorded as 0 and the layout is reset to no
    // vertices below, so the count never promises data that is not there.
    m_DataSize = m_Data != nullptr ? size : 0;
    transfer.TransferTypelessData(m_Data != nullptr ? size : 0, m_Data);
    if (m_Data == nullptr && size != 0)
        UpdateStreams(0, 0, ~0u, VertexLayouts::kVertexStreamsDefault, VertexLayouts::kVertexChannelsDefault);
}

// Reads the older form of the record, in which each channel was an array of its own, and copies
// the arrays into the current vertex buffer. Mesh::Transfer calls it only when reading version 5
// or lower without compression.
template <class TransferFunction> void Mesh::TransferOldChannels(TransferFunction& transfer)
{
    std::vector<Vector3f> vertices, normals;
    std::vector<Vector2f> uv, uv1;
    std::vector<Vector4f> tangents;
    std::vector<ColorRGBA32> colors;
    transfer.Transfer(vertices, "m_Vertices");
    transfer.Transfer(uv, "m_UV");
    transfer.Transfer(uv1, "m_UV1");
    transfer.Transfer(tangents, "m_Tangents");
    transfer.Transfer(normals, "m_Normals");
    transfer.Transfer(colors, "m_Colors");
    // A channel counts as present when its array holds anything. The position array alone sets the
    // vertex count.
    ShaderChannelMask mask = 0;
    mask |= vertices.empty() ? 0 : 1u << kShaderChannelVertex;
    mask |= normals.empty() ? 0 : 1u << kShaderChannelNormal;
    mask |= colors.empty() ? 0 : 1u << kShaderChannelColor;
    mask |= uv.empty() ? 0 : 1u << kShaderChannelTexCoord0;
    mask |= uv1.empty() ? 0 : 1u << kShaderChannelTexCoord1;
    mask |= tangents.empty() ? 0 : 1u << kShaderChannelTangent;
    // The buffer is rebuilt only when its count or channels differ from what was read; otherwise
    // the values are written over the existing layout.
    if (GetVertexCount() != vertices.size() || GetAvailableChannels() != mask)
        ResizeVertices(uint32_t(vertices.size()), mask, 0, VertexLayouts::kVertexChannelsDefault,
                       CalculateStreamsLayout());
    VertexData& data = m_SharedMeshData->m_VertexData;
    auto copy = [&](ShaderChannel channel, const auto& values)
    {
        using Value = typename std::decay_t<decltype(values)>::value_type;
        // A channel that is not in the buffer gives a null pointer, and the loop then does
        // nothing. Arrays of another length are cut to fit: with 100 vertices, 80 normals fill the
        // first 80 and 120 are cut to 100. Values are written as their own type, with no format
        // conversion.
        StrideIterator<Value> it = data.MakeStrideIterator<Value>(channel, 0);
        const size_t count = std::min(values.size(), size_t(data.GetVertexCount()));
        for (size_t i = 0; it.GetPointer() != nullptr && i < count; ++i, ++it)
            *it = values[i];
    };
    copy(kShaderChannelVertex, vertices);
    copy(kShaderChannelNormal, normals);
    copy(kShaderChannelColor, colors);
    copy(kShaderChannelTexCoord0, uv);
    copy(kShaderChannelTexCoord1, uv1);
    copy(kShaderChannelTangent, tangents);
}

// The order of the calls is the layout of the record. Both the plain and the compressed branch
// pass through the same field names, and the form that is not in use is stored empty.
template <class TransferFunction> void Mesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(8);
    // Render nodes may still hold the shared data as a snapshot, so the mesh takes its own copy
    // before anything is written to it. The reference below is taken afterwards because this call
    // may replace m_SharedMeshData.
    UnshareMeshData();
    const uint32_t kFieldFlags = kTransferReferenceOrStringArray;
    SharedMeshData& shared = *m_SharedMeshData;
    const bool reading = transfer.IsReading();

    transfer.Transfer(shared.m_SubMeshes, "m_SubMeshes", kFieldFlags);
    transfer.Transfer(m_Shapes, "m_Shapes", kFieldFlags);
    transfer.Transfer(shared.m_SkinningData.m_BindPose, "m_BindPose", kFieldFlags);
    transfer.Transfer(m_BoneNameHashes, "m_BoneNameHashes", kFieldFlags);
    transfer.Transfer(m_RootBoneNameHash, "m_RootBoneNameHash", kFieldFlags);
    transfer.Transfer(m_MeshCompression, "m_MeshCompression", kFieldFlags);
    transfer.Transfer(m_IsReadable, "m_IsReadable", kFieldFlags);
    transfer.Transfer(m_KeepVertices, "m_KeepVertices", kFieldFlags);
    transfer.Transfer(m_KeepIndices, "m_KeepIndices", kFieldFlags);
    transfer.Align();

    const bool swap = (transfer.GetFlags() & kSwapEndianess) != 0;
    // On a read, m_MeshCompression already holds the stored value here, so the branch matches the
    // record. The flag forces the plain form whatever the compression level.
    const bool plain = m_MeshCompression == 0 || (transfer.GetFlags() & kSkipComponentLinks) != 0;
    transfer.Transfer(shared.m_IndexFormat, "m_IndexFormat", kFieldFlags);
    // An unknown format is replaced before the index bytes are read and swapped, since the width
    // of an index depends on it.
    if (reading && shared.m_IndexFormat != kMeshIndexFormat16 && shared.m_IndexFormat != kMeshIndexFormat32)
    {
        ErrorString(Format("Unknown mesh index format %d: 16-bit indices are used", int(shared.m_IndexFormat)).c_str());
        shared.m_IndexFormat = kMeshIndexFormat16;
    }
    // The old arrays sit between the index format and the index buffer, so they have to be read at
    // this point.
    if (reading && transfer.IsVersionSmallerOrEqual(5) && plain)
        TransferOldChannels(transfer);
    if (plain)
    {
        // Index and vertex bytes are stored in the file's byte order: a write in
        // the other order swaps them for the write and back after it.
        const bool swapBytes = swap && (reading || transfer.IsWriting());
        // A write swaps before and after the transfer, so the mesh in memory ends as it began. A
        // read swaps once, after the bytes have arrived. A transfer that neither reads nor writes
        // swaps nothing.
        if (swapBytes && !reading)
            ByteSwapIndices();
        transfer.Transfer(shared.m_IndexBuffer, "m_IndexBuffer", kFieldFlags);
        if (swapBytes)
            ByteSwapIndices();
        // The skin is not part of the manual swap, which covers only the raw index and vertex
        // bytes.
        transfer.Transfer(shared.m_SkinningData.m_Skin, "m_Skin", kFieldFlags);
        if (swapBytes && !reading)
            shared.m_VertexData.SwapEndianess();
        transfer.Transfer(shared.m_VertexData, "m_VertexData", kFieldFlags);
        if (swapBytes)
            shared.m_VertexData.SwapEndianess();
        transfer.Align();
        // Keeps the field in the record for a plain mesh; on a read, whatever it holds is thrown
        // away with this local.
        CompressedMesh empty;
        transfer.Transfer(empty, "m_CompressedMesh", kFieldFlags);
    }
    else
    {
        // Temporaries stand in for the plain fields: a write stores them empty, and a read
        // discards what they receive, so the mesh's own arrays are changed only by Decompress.
        dynamic_array<uint8_t> indexBuffer(kMemVertexData);
        dynamic_array<BoneWeights4> skin(kMemVertexData);
        VertexData vertexData(kMemVertexData);
        transfer.Transfer(indexBuffer, "m_IndexBuffer", kFieldFlags);
        transfer.Transfer(skin, "m_Skin", kFieldFlags);
        transfer.Transfer(vertexData, "m_VertexData", kFieldFlags);
        transfer.Align();
        CompressedMesh compressed;
        // The level picks the quality entry and is capped at 3, so a level of 5 uses entry 3.
        // Level 0 does not reach this branch.
        if (!reading)
            compressed.Compress(*this, s_CompressedMeshQualities[std::min<int>(m_MeshCompression, 3)]);
        transfer.Transfer(compressed, "m_CompressedMesh", kFieldFlags);
        // Only SafeBinaryRead can report that a field was absent; for the other kinds it counts as
        // present. Without this test, a record lacking the field would have the mesh rebuilt from
        // an empty CompressedMesh.
        bool stored = true;
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
            stored = transfer.DidReadLastTransfer();
        if (reading && stored)
            compressed.Decompress(*this);
    }
    // Read after Decompress, so the stored bounds have the last word over any it may have set.
    transfer.Transfer(m_LocalAABB, "m_LocalAABB", kFieldFlags);
    transfer.Transfer(m_MeshUsageFlags, "m_MeshUsageFlags", kFieldFlags);
    mesh_transfer_detail::TransferCollisionMeshData(transfer, m_CollisionMesh);
    // New contents invalidate whatever was uploaded earlier, so both vertices and indices are
    // marked dirty. The other state flags are kept.
    if (reading)
        m_StateFlags |= kVerticesDirty | kIndicesDirty;
}

// The Transfer templates are defined only in this source file, so they have to be instantiated
// here for the transfer kinds that other files link against.
IMPLEMENT_OBJECT_SERIALIZE(Mesh)
INSTANTIATE_TEMPLATE_TRANSFER(VertexData)
