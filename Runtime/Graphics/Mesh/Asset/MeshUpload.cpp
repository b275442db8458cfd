// A mesh's upload into GPU buffers and the buffers and ranges of its draws.
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"

#include "Runtime/GfxDevice/GPUSkinning.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

#include <cmath>
#include <cstring>

namespace mesh_upload_detail
{
// Appends the triangle-list forms of the strip and quad sub-meshes.
template <class Index>
void ConvertSubMeshesToTriangles(dynamic_array<SubMesh>& subMeshes, dynamic_array<uint8_t>& bytes)
{
    // The size is taken before anything is appended, so the clamps below measure each stored range
    // against the stored bytes and not against triangles converted for an earlier sub-mesh.
    const size_t original = bytes.size();
    for (SubMesh& s : subMeshes)
    {
        // Sub-meshes of other topologies keep their converted fields as they were;
        // GetSubMeshDrawBuffersRange does not read those fields for them.
        if (s.topology != kPrimitiveQuads && s.topology != kPrimitiveTriangleStrip)
            continue;
        // A stored range reaching past the index bytes is cut at their end.
        const size_t first = std::min<size_t>(s.firstByte, original);
        // The division leaves whole indices: with 10 stored bytes, firstByte 4 and 16-bit indices,
        // (10 - 4) / 2 = 3 remain whatever indexCount says. Since first is at most original, the
        // subtraction cannot wrap.
        const uint32_t count = uint32_t(std::min<size_t>(s.indexCount, (original - first) / sizeof(Index)));
        std::vector<Index> in(count);
        if (count != 0)
            std::memcpy(in.data(), bytes.data() + first, count * sizeof(Index));
        std::vector<Index> out;
        if (s.topology == kPrimitiveQuads)
        {
            // Each quad 0 1 2 3 becomes 0 1 2 and 0 2 3. An incomplete quad at the end is dropped:
            // 7 indices give one quad, as q = 4 fails 4 + 3 < 7.
            for (uint32_t q = 0; q + 3 < count; q += 4)
                out.insert(out.end(), {in[q], in[q + 1], in[q + 2], in[q], in[q + 2], in[q + 3]});
        }
        else
        {
            // Fewer than three indices give no triangle. The test adds to j because count - 2
            // would wrap for a count of 0 or 1.
            for (uint32_t j = 0; j + 2 < count; ++j)
            {
                const Index a = in[j], b = in[j + 1], c = in[j + 2];
                // A degenerate triangle joins two runs of a strip and covers no area. Skipping it
                // still advances j, so the parity used below stays that of the position in the
                // strip.
                if (a == b || a == c || b == c)
                    continue;
                // Every second triangle of a strip runs the other way round, so its first two
                // indices are swapped: 0 1 2 3 gives 0 1 2 and then 2 1 3.
                if (j & 1)
                    out.insert(out.end(), {b, a, c});
                else
                    out.insert(out.end(), {a, b, c});
            }
        }
        // The offset is taken before the insert and counts from the start of the whole buffer.
        // firstByte and indexCount stay untouched, so a draw can pick either the stored form or
        // the converted one.
        s.convertedFirstByte = uint32_t(bytes.size());
        s.convertedIndexCount = uint32_t(out.size());
        const uint8_t* p = reinterpret_cast<const uint8_t*>(out.data());
        bytes.insert(bytes.end(), p, p + out.size() * sizeof(Index));
    }
}
} // namespace mesh_upload_detail

void Mesh::UnshareMeshRenderingData()
{
    // The pointer may be replaced here, so a reference into the old rendering data must not be
    // used past this call.
    m_RenderingData = m_RenderingData->Unshare();
}

// Both dirty flags are set after the buffers go, so that the next CreateMesh builds the streams
// and the index buffer again from the CPU bytes.
void Mesh::UnloadFromGfxDevice()
{
    if (m_RenderingData == nullptr)
        return;
    UnshareMeshRenderingData();
    m_RenderingData->Unload();
    m_StateFlags |= kVerticesDirty | kIndicesDirty;
}

// The order matters: CreateMesh reads the vertex and index bytes that the last block frees.
// Passing false does not make an unreadable mesh readable again; the flag is only ever cleared
// here.
void Mesh::UploadMeshData(bool noLongerReadable)
{
    if (noLongerReadable)
        m_IsReadable = false;
    ClearSkinCache();
    UpdateVertexFormat();
    if (m_StateFlags & (kVerticesDirty | kIndicesDirty))
        CreateMesh();
    // A skinned mesh keeps its CPU bytes even when it is not readable. For others the block is
    // unshared first, so a holder of the old block still finds its vertices and indices there.
    if (!m_IsReadable && GetSkin().empty())
    {
        UnshareMeshData();
        if (!m_KeepVertices)
            m_SharedMeshData->m_VertexData.Deallocate();
        if (!m_KeepIndices)
        {
            m_SharedMeshData->m_IndexBuffer.clear();
            m_SharedMeshData->m_IndexBuffer.shrink_to_fit();
        }
    }
}

// Brings the GPU buffers up to date with the dirty parts of the CPU data. Quads and strips are
// first converted into a temporary copy of the index bytes, then the streams and the index buffer
// are made or updated, and the dirty flags are cleared last.
void Mesh::CreateMesh()
{
    const Vector3f& c = m_LocalAABB.m_Center;
    const float lengthSquared = c.x * c.x + c.y * c.y + c.z * c.z;
    // One test covers all three axes, since a NaN or an infinity in any of them carries into the
    // sum. A finite centre beyond about 1.8e19 on an axis also lands here, because its square
    // overflows a float.
    if (!std::isfinite(lengthSquared))
    {
        const Vector3f lo = m_LocalAABB.GetMin(), hi = m_LocalAABB.GetMax();
        ErrorStringObject(
            Format("Mesh '%s': abnormal mesh bounds - most likely it has some invalid vertices (+/-inifinity "
                   "or NANs) due to errors exporting.\nMesh bounds min=(%.2f, %.2f, %.2f), max=(%.2f, "
                   "%.2f, %.2f). Please make sure the mesh is exported without any errors.",
                   GetName(), lo.x, lo.y, lo.z, hi.x, hi.y, hi.z)
                .c_str(),
            GetInstanceID());
        // The message above has already read the old bounds. The mesh is emptied and nothing is
        // sent to the device.
        m_LocalAABB = AABB::zero;
        Clear(true);
        return;
    }
    GfxDevice& device = GetGfxDevice();
    const uint32_t indexSize = m_SharedMeshData->GetIndexSize();
    const bool indicesDirty = (m_StateFlags & kIndicesDirty) != 0;
    dynamic_array<uint8_t> converted(kMemTempAlloc);
    bool haveConverted = false;
    if (indicesDirty && !m_SharedMeshData->m_IndexBuffer.empty())
    {
        bool needed = false;
        for (const SubMesh& s : m_SharedMeshData->m_SubMeshes)
            needed |= s.topology == kPrimitiveQuads || s.topology == kPrimitiveTriangleStrip;
        if (needed)
        {
            converted = m_SharedMeshData->m_IndexBuffer;
            // The conversion writes the converted ranges into m_SubMeshes, so the block must be
            // this mesh's own. The triangles themselves go into the temporary copy, and
            // m_IndexBuffer keeps the indices as they were set.
            UnshareMeshData();
            if (indexSize == 4)
                mesh_upload_detail::ConvertSubMeshesToTriangles<uint32_t>(m_SharedMeshData->m_SubMeshes, converted);
            else
                mesh_upload_detail::ConvertSubMeshesToTriangles<uint16_t>(m_SharedMeshData->m_SubMeshes, converted);
            haveConverted = true;
        }
    }
    // The device may read the bytes after this returns: it holds a reference until then.
    SharedMeshData* lent = AcquireSharedMeshData();
    // The slots below are replaced in place, which must not reach rendering data that is shared
    // with another holder.
    UnshareMeshRenderingData();
    const GfxBufferMode mode = (m_StateFlags & kDynamic) ? kGfxBufferModeDynamic : kGfxBufferModeImmutable;
    const uint32_t internal = (m_StateFlags & kInternal) ? 1 : 0;
    const VertexData& vertices = m_SharedMeshData->m_VertexData;
    if (m_StateFlags & kVerticesDirty)
    {
        for (int s = 0; s < 4; ++s)
        {
            const StreamInfo& stream = vertices.GetStream(s);
            // A stream with no channels or no bytes gives up the buffer it had, so a stale one is
            // not drawn; GetMeshBuffers later stops at that empty slot.
            if (stream.channelMask == 0 || stream.stride == 0 || vertices.GetVertexCount() == 0 ||
                vertices.GetDataPtr() == nullptr)
            {
                m_RenderingData->UnloadVertexStream(s);
                continue;
            }
            GfxBufferDesc desc;
            // Widened before the product, which can pass 32 bits: a stride of 76 times 60 million
            // vertices is 4.56 billion bytes.
            desc.size = uint64_t(stream.stride) * vertices.GetVertexCount();
            desc.target = kGfxBufferTargetVertex;
            desc.mode = mode;
            desc.label = internal;
            desc.stride = stream.stride;
            const uint8_t* bytes = vertices.GetDataPtr() + stream.offset;
            VertexStreamSource& slot = m_RenderingData->m_VertexStreams[s];
            // Compute skinning reads a skinned mesh's first stream as a raw buffer.
            if (s == 0 && !GetSkin().empty() && IsComputeSkinningPossible())
            {
                desc.target |= kGfxBufferTargetRaw;
                // A valid ID of the slot's present buffer is carried over, so the buffer keeps its
                // ID even when it is replaced below.
                desc.computeBufferID = slot.buffer != nullptr && slot.buffer->GetDesc().computeBufferID.IsValid()
                                           ? slot.buffer->GetDesc().computeBufferID
                                           : GetRealGfxDevice().CreateComputeBufferID();
            }
            // The buffer is updated in place when its description is unchanged and its mode allows
            // rewriting. An immutable one is deleted and made again on each vertex upload.
            if (slot.buffer != nullptr && slot.buffer->GetDesc() == desc &&
                (desc.mode == kGfxBufferModeDynamic || desc.mode == kGfxBufferModeStreamOut))
                device.UpdateBuffer(slot.buffer, bytes, 1);
            else
            {
                if (slot.buffer != nullptr)
                    device.DeleteBuffer(slot.buffer);
                slot.buffer = device.CreateBuffer(desc, bytes, 1);
                device.SetBufferName(slot.buffer, GetName());
            }
            slot.stride = stream.stride;
        }
        m_RenderingData->m_VertexFormat =
            GetMeshVertexFormatManager().GetMeshVertexFormat(VertexChannelsInfo(vertices.GetChannels()));
    }
    if (indicesDirty)
    {
        const dynamic_array<uint8_t>& source = haveConverted ? converted : m_SharedMeshData->m_IndexBuffer;
        if (source.empty())
            m_RenderingData->UnloadIndexBuffer();
        else
        {
            GfxBufferDesc desc;
            // Bytes past the last whole index are left out: 7 bytes of 16-bit indices give a
            // 6-byte buffer.
            desc.size = source.size() / indexSize * indexSize;
            desc.target = kGfxBufferTargetIndex;
            desc.mode = mode;
            desc.label = internal;
            desc.stride = indexSize;
            // The last argument is 0 for the converted bytes, which die when this method returns,
            // and 1 for the mesh's own bytes, which the lent reference keeps alive.
            m_RenderingData->CreateOrUpdateIndexBuffer(desc, source.data(), haveConverted ? 0 : 1);
            device.SetBufferName(m_RenderingData->m_IndexBuffer, GetName());
        }
    }
    device.ReleaseSharedMeshData(lent);
    m_StateFlags &= uint8_t(~(kVerticesDirty | kIndicesDirty));
}

// Collects what a draw binds: this mesh's streams, then those of the additional mesh, then default
// streams and the vertex declaration. With streamsOnly the streams are appended to those already
// in out, so its vertexStreamCount must be valid on entry, and the index buffer and declaration
// are left alone.
bool Mesh::GetMeshBuffers(MeshBuffers& out, ShaderChannelMask wanted, const Mesh* additional, bool streamsOnly)
{
    // A late upload needs the CPU bytes. Once UploadMeshData has freed them, a CreateMesh with
    // dirty vertices would unload the streams instead of filling them.
    if ((m_IsReadable || m_KeepVertices) && (m_StateFlags & (kVerticesDirty | kIndicesDirty)))
        CreateMesh();
    // Tested after the upload, because CreateMesh can empty a mesh with abnormal bounds.
    if (m_RenderingData->m_VertexFormat == nullptr || GetVertexCount() == 0)
    {
        out = MeshBuffers();
        return false;
    }
    if (!streamsOnly)
    {
        out.indexBuffer = m_RenderingData->m_IndexBuffer;
        out.vertexStreamCount = 0;
    }
    ShaderChannelMask available = m_RenderingData->m_VertexFormat->GetAvailableChannels();
    // The walk ends at the first empty slot or when out is full.
    for (int s = 0; s < 4 && out.vertexStreamCount < MeshBuffers::kMaxStreams; ++s)
    {
        if (m_RenderingData->m_VertexStreams[s].buffer == nullptr)
            break;
        out.vertexStreams[out.vertexStreamCount++] = m_RenderingData->m_VertexStreams[s];
    }
    const MeshVertexFormat* second = nullptr;
    if (additional != nullptr && additional->m_RenderingData->m_VertexFormat != nullptr)
    {
        bool appended = false;
        for (int s = 0; s < 4 && out.vertexStreamCount < MeshBuffers::kMaxStreams; ++s)
        {
            if (additional->m_RenderingData->m_VertexStreams[s].buffer == nullptr)
                break;
            out.vertexStreams[out.vertexStreamCount++] = additional->m_RenderingData->m_VertexStreams[s];
            appended = true;
        }
        // The second format counts only if at least one of its streams went in; otherwise the
        // declaration would name channels that no bound stream supplies.
        if (appended)
        {
            second = additional->m_RenderingData->m_VertexFormat;
            available |= second->GetAvailableChannels();
        }
    }
    if (!streamsOnly)
    {
        AddDefaultStreamsToMeshBuffers(GetGfxDevice(), out, GetVertexCount(), wanted, available);
        out.vertexDecl = m_RenderingData->m_VertexFormat->GetVertexDeclaration(wanted, second, false);
    }
    return out.indexBuffer != nullptr || out.vertexStreamCount != 0;
}

DrawBuffersRange Mesh::GetSubMeshDrawBuffersRange(int subMesh, bool tessellating) const
{
    DrawBuffersRange range;
    // An index out of range gives a default range and no error. The sign is tested before the
    // cast, which would turn -1 into a huge number.
    if (subMesh < 0 || uint32_t(subMesh) >= GetSubMeshCount())
        return range;
    const SubMesh& s = GetSubMesh(uint32_t(subMesh));
    range.topology = s.topology;
    range.firstIndexByte = s.firstByte;
    range.indexCount = s.indexCount;
    range.baseVertex = s.baseVertex;
    range.firstVertex = s.firstVertex;
    range.vertexCount = s.vertexCount;
    // When tessellating, strips are drawn from their converted triangles and quads as stored;
    // otherwise it is the other way round.
    const bool asTriangles = tessellating ? s.topology == kPrimitiveTriangleStrip : s.topology == kPrimitiveQuads;
    if (asTriangles)
    {
        range.topology = kPrimitiveTriangles;
        range.firstIndexByte = s.convertedFirstByte;
        range.indexCount = s.convertedIndexCount;
    }
    // The index buffer holds only what the index bytes held: a stored range is cut there.
    const uint64_t bytes =
        m_RenderingData->m_IndexBuffer != nullptr ? m_RenderingData->m_IndexBuffer->GetDesc().size : 0;
    const uint32_t size = m_SharedMeshData->GetIndexSize();
    if (m_RenderingData->m_IndexBuffer != nullptr)
    {
        // The first test keeps the subtraction from wrapping. A range at byte 12 of an 18-byte
        // buffer with 16-bit indices is cut to (18 - 12) / 2 = 3 indices.
        if (range.firstIndexByte >= bytes)
            range.indexCount = 0;
        else
            range.indexCount = uint32_t(std::min<uint64_t>(range.indexCount, (bytes - range.firstIndexByte) / size));
    }
    return range;
}
