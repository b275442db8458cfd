#pragma once
// The mesh asset: vertex channels, sub-meshes with 16- or 32-bit indices, local
// bounds, bone weights, bind poses and blend shapes, over a copy-on-write data
// block that jobs read as a stable snapshot.
//
//   Mesh* mesh = Object::Produce<Mesh>();
//   mesh->SetVertices(positions, 4);
//   mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles);   // bounds recomputed
//   SharedMeshData* snapshot = mesh->AcquireSharedMeshData();   // for a job; Release() after
//   mesh->SetNormals(normals, 4);                            // goes into a private copy
//
// Edited on the main thread only; every edit unshares the block first, so a
// holder of an acquired block never sees it change. Users (mesh filters,
// renderers) get kDidModifyMesh, kDidModifyBounds and kDidDeleteMesh.
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Core/Containers/IntrusiveList.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"

#include <vector>

class MessageIdentifier;
class UniqueIDGenerator;

struct BlendShapeVertex
{
    Vector3f vertex;
    Vector3f normal;
    Vector3f tangent;
    uint32_t index = 0;
};

struct BlendShape
{
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    bool hasNormals = false;
    bool hasTangents = false;
};

struct BlendShapeChannel
{
    core::string name;
    uint32_t nameHash = 0;
    int32_t frameIndex = 0;
    int32_t frameCount = 0;
};

struct BlendShapeData
{
    std::vector<BlendShapeVertex> vertices;
    std::vector<BlendShape> shapes;
    std::vector<BlendShapeChannel> channels;
    std::vector<float> fullWeights;
    void Clear() { *this = BlendShapeData(); }
};

class Mesh;

// The cooked physics meshes of a mesh, shared by every mesh collider that uses
// default cooking and a plain scale. Cooked through the physics module's
// interface; without physics there is never a collision mesh.
struct CollisionMeshData
{
    void* m_SharedConvexMesh = nullptr;
    void* m_SharedTriangleMesh = nullptr;
    // Set once a cooked mesh exists and the vertices change; never cleared, so
    // colliders bake their own meshes from then on.
    bool m_VertexDataChanged = false;

    void VertexDataHasChanged()
    {
        if (m_SharedConvexMesh != nullptr || m_SharedTriangleMesh != nullptr)
            m_VertexDataChanged = true;
    }
    void* GetSharedNxMesh(Mesh& owner);
    void* GetSharedNxConvexMesh(Mesh& owner);
    // Cooks what the usage flags ask for (bit 4 triangles, bit 2 hull); loading thread.
    void AwakeFromLoadThreaded(Mesh& owner);
    // Stored cooked bytes become the shared meshes; damaged bytes give none.
    void SetBakedMeshes(const std::vector<uint8_t>& convex, const std::vector<uint8_t>& triangles);
    void Cleanup();
};

class Mesh : public NamedObject
{
    DECLARE_RUNTIME_CLASS(Mesh, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    // Flags of SetIndicesComplex.
    enum
    {
        k16BitIndices = 0x01,
        kNotifyCollision = 0x04,
        kDontAssignIndices = 0x08,
        kIndicesReachWholeMesh = 0x10,
        kDontRecalculateBounds = 0x20,
        kDontCheckVertices = 0x40
    };
    // Results of AppendTriangles.
    enum
    {
        kAppendSubMeshOutOfRange = 1,
        kAppendTopologyNotTriangles = 4,
        kAppendDone = 8
    };

    Mesh(MemLabelId label, ObjectCreationMode mode);
    ~Mesh() override;
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;

    // The mesh id generator, live between start-up and shut-down.
    static UniqueIDGenerator* GetMeshIDGenerator();

    // Data block.
    void UnshareMeshData();
    SharedMeshData* AcquireSharedMeshData() const
    {
        m_SharedMeshData->AddRef();
        return m_SharedMeshData;
    }
    const SharedMeshData& GetSharedMeshData() const { return *m_SharedMeshData; }
    // A block that a holder (a canvas renderer) is done with, given with the holder's
    // reference: kept for the next refill of a shared block to write into instead of a
    // fresh one, when nobody else holds it and no other is kept; released otherwise.
    void KeepSpareSharedMeshData(SharedMeshData* data);
    const VertexData& GetVertexData() const { return m_SharedMeshData->m_VertexData; }
    uint32_t GetVertexCount() const { return m_SharedMeshData->m_VertexData.GetVertexCount(); }
    ShaderChannelMask GetAvailableChannels() const { return m_SharedMeshData->m_VertexData.GetChannelMask(); }
    bool CanAccessFromScript() const { return m_IsReadable; }

    // GPU side.
    SharedMeshRenderingData* AcquireSharedMeshRenderingData() const
    {
        m_RenderingData->AddRef();
        return m_RenderingData;
    }
    const SharedMeshRenderingData& GetSharedMeshRenderingData() const { return *m_RenderingData; }
    void UnshareMeshRenderingData();
    // Uploads what is dirty; a mesh that is no longer readable then drops its CPU copy.
    void UploadMeshData(bool noLongerReadable);
    void CreateMesh();
    // The buffers and declaration of one draw for the wanted channels; false (out
    // cleared) for a mesh without vertices or upload.
    bool GetMeshBuffers(MeshBuffers& out, ShaderChannelMask wanted, const Mesh* additional = nullptr,
                        bool streamsOnly = false);
    DrawBuffersRange GetSubMeshDrawBuffersRange(int subMesh, bool tessellating) const;
    void UnloadFromGfxDevice();
    void SetKeepVertices(bool keep) { m_KeepVertices = keep; }
    bool GetKeepVertices() const { return m_KeepVertices; }
    void SetKeepIndices(bool keep) { m_KeepIndices = keep; }

    // Users and dirty state.
    void AddObjectUser(ListNode<Object>& node) { m_ObjectUsers.push_back(node); }
    void NotifyObjectUsers(const MessageIdentifier& message);
    void SetChannelsDirty(ShaderChannelMask channels, bool indicesDirty);
    void MarkDynamic();
    bool GetVerticesDirty() const { return (m_StateFlags & kVerticesDirty) != 0; }
    bool GetIndicesDirty() const { return (m_StateFlags & kIndicesDirty) != 0; }
    bool GetIsDynamic() const { return (m_StateFlags & kDynamic) != 0; }
    uint32_t GetMeshID() const { return m_MeshID; }

    // Skin.
    bool SetBoneWeights(const BoneWeights4* weights, int count);
    void SetBindposes(const Matrix4x4f* poses, int count);
    const void* GetBoneWeights(int bonesPerVertex)
    {
        return m_SharedMeshData->m_SkinningData.GetBoneWeights(bonesPerVertex);
    }
    bool VerifyBoneIndices(unsigned boneCount);
    // Per bind pose, the bind-space box of the vertices it influences (blend-shape
    // deltas included); empty with an error when bone indices are invalid.
    const std::vector<MinMaxAABB>& GetCachedBonesBounds();
    const std::vector<uint32_t>& GetBoneNameHashes() const { return m_BoneNameHashes; }
    uint32_t GetRootBoneNameHash() const { return m_RootBoneNameHash; }
    void SetBoneNameHashes(const std::vector<uint32_t>& hashes, uint32_t rootHash)
    {
        m_BoneNameHashes = hashes;
        m_RootBoneNameHash = rootHash;
    }
    void ClearSkinCache();
    // The bone weights for `bonesPerVertex` (1, 2 or 4) in a vertex buffer that GPU skinning
    // reads (also a compute buffer where compute skinning can run): made on first use, dropped
    // with the skin cache and the GPU data. Null without weights or a device.
    GfxBuffer* QueryGpuSkinSourceBuffer(int bonesPerVertex);
    const dynamic_array<BoneWeights4>& GetSkin() const { return m_SharedMeshData->m_SkinningData.m_Skin; }
    const dynamic_array<Matrix4x4f>& GetBindposes() const { return m_SharedMeshData->m_SkinningData.m_BindPose; }
    BlendShapeData& GetBlendShapeData() { return m_Shapes; }

    // Vertex channels.
    void ResizeVertices(uint32_t count, ShaderChannelMask channels);
    void ResizeVertices(uint32_t count, ShaderChannelMask channels, ShaderChannelMask forced,
                        const VertexChannelsLayout& channelLayout, const VertexStreamsLayout& streamLayout);
    VertexStreamsLayout CalculateStreamsLayout() const;
    void CreateDefaultFormatChannel(ShaderChannel channel);
    void CreateCustomFormatChannel(ShaderChannel channel, VertexFormat format, int dimension);
    void RemoveChannel(ShaderChannel channel);
    void UpdateVertexFormat();
    void SetVertices(const Vector3f* positions, size_t count);
    void SetNormals(const Vector3f* normals, size_t count);
    void SetTangents(const Vector4f* tangents, size_t count);
    void SetColors(const ColorRGBA32* colors, size_t count);
    void SetColors(const ColorRGBAf* colors, size_t count);
    void SetUv(int uvIndex, const float* values, size_t dimension, size_t count);
    // What Clear(true), setting all eight channels of `count` vertices in their default forms
    // and then sub-mesh 0's triangles leave, written in one pass over the interleaved block that
    // also takes the bounds, and one over the indices. An unshared block already of that layout
    // is kept, so refilling it allocates no vertices. False, the mesh untouched, for any other
    // layout: the caller sets the channels one by one.
    bool RefillAllChannels(uint32_t count, const Vector3f* positions, const Vector3f* normals,
                           const ColorRGBA32* colors, const Vector2f* const uvs[4], const Vector4f* tangents,
                           const uint32_t* triangles, uint32_t indexCount);
    void ExtractVertexArray(Vector3f* out) const;
    void ExtractColorArray(ColorRGBA32* out) const;
    void ExtractColorArray(ColorRGBAf* out) const;
    void ExtractUvArray(int uvIndex, float* out, int dimension) const;
    template <class T>
    StrideIterator<T> GetChannelBegin(ShaderChannel channel, VertexFormat format, int minDimension) const;
    template <class T>
    StrideIterator<T> GetChannelEnd(ShaderChannel channel, VertexFormat format, int minDimension) const;

    // Bounds, clearing, copying.
    const AABB& GetBounds() const { return m_LocalAABB; }
    void SetBounds(const AABB& bounds);
    void RecalculateBounds();
    void RecalculateSubmeshBounds(unsigned index);
    void RecalculateBoundsInternal();
    void RecalculateSubmeshBoundsInternal(unsigned index);
    void Clear(bool keepChannels);
    void CopyTransformed(const Mesh& source, const Matrix4x4f& m);

    // Indices and sub-meshes.
    bool SetIndices(const uint32_t* indices, uint32_t count, uint32_t subMesh, GfxPrimitiveType topology,
                    bool calculateBounds = true, uint32_t baseVertex = 0);
    bool SetIndices(const uint16_t* indices, uint32_t count, uint32_t subMesh, GfxPrimitiveType topology,
                    bool calculateBounds = true, uint32_t baseVertex = 0);
    bool SetIndicesComplex(const void* indices, uint32_t count, uint32_t subMesh, GfxPrimitiveType topology, int flags,
                           uint32_t baseVertex = 0);
    void SetIndexData(int subMesh, uint32_t count, const void* indices, GfxPrimitiveType topology, int flags);
    void UpdateSubMeshVertexRange(int subMesh);
    bool ValidateVertexCount(uint32_t vertexCount) const;
    void SetSubMeshCount(uint32_t count, bool recalculateBounds);
    uint32_t GetSubMeshCount() const { return uint32_t(m_SharedMeshData->m_SubMeshes.size()); }
    const SubMesh& GetSubMesh(uint32_t index) const { return m_SharedMeshData->m_SubMeshes[index]; }
    int32_t GetIndexFormat() const { return m_SharedMeshData->m_IndexFormat; }
    // Only a freshly made mesh takes a format; stored meshes keep theirs.
    void SetIndexFormat(int32_t format) { m_SharedMeshData->m_IndexFormat = format; }
    uint32_t GetTotalIndexCount() const { return m_SharedMeshData->GetIndexCount(); }
    const uint16_t* GetSubMeshBuffer16(int subMesh) const;
    const uint32_t* GetSubMeshBuffer32(int subMesh) const;
    uint32_t GetPrimitiveCount() const;
    int AppendTriangles(std::vector<uint32_t>& out, uint32_t subMesh, bool applyBaseVertex) const;
    void GetTriangles(std::vector<uint32_t>& out) const;
    void GetIndices(std::vector<uint32_t>& out, uint32_t subMesh, bool applyBaseVertex) const;
    void ByteSwapIndices();

    // Serialized settings.
    uint8_t GetMeshCompression() const { return m_MeshCompression; }
    void SetMeshCompression(uint8_t compression) { m_MeshCompression = compression; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    bool GetIsReadable() const { return m_IsReadable; }
    int32_t GetMeshUsageFlags() const { return m_MeshUsageFlags; }
    void SetMeshUsageFlags(int32_t flags) { m_MeshUsageFlags = flags; }

    // The shared cooked collision meshes (kit objects of the physics module),
    // cooked on first use; null without physics or when cooking fails.
    CollisionMeshData& GetCollisionMeshData() { return m_CollisionMesh; }
    void* GetSharedPxMesh() { return m_CollisionMesh.GetSharedNxMesh(*this); }
    void* GetSharedPxConvexMesh() { return m_CollisionMesh.GetSharedNxConvexMesh(*this); }

private:
    enum StateFlags : uint8_t
    {
        kVerticesDirty = 1,
        kIndicesDirty = 2,
        kDynamic = 4,
        kInternal = 8
    };
    friend class CompressedMesh;
    template <class TransferFunction> void TransferOldChannels(TransferFunction& transfer);
    // How many indices of the sub-mesh lie inside the index bytes (a stored range
    // reaching past them is cut there).
    uint32_t GetReadableIndexCount(const SubMesh& subMesh) const;
    template <class Index> void ScanIndices(const SubMesh& subMesh, Index& smallest, Index& largest) const;
    void SendBoundsChanged();
    bool RefillTriangles(const Vector3f* positions, const uint32_t* triangles, uint32_t indexCount,
                         const AABB* wholeBox);

    SharedMeshData* m_SharedMeshData;
    SharedMeshData* m_SpareSharedMeshData = nullptr; // ours alone, its contents stale
    SharedMeshRenderingData* m_RenderingData;
    uint8_t m_MeshCompression = 0;
    bool m_IsReadable = true;
    bool m_KeepVertices = false;
    bool m_KeepIndices = false;
    uint8_t m_StateFlags = kVerticesDirty | kIndicesDirty;
    AABB m_LocalAABB = AABB::zero;
    BlendShapeData m_Shapes;
    std::vector<uint32_t> m_BoneNameHashes;
    std::vector<MinMaxAABB> m_CachedBonesBounds;
    uint32_t m_RootBoneNameHash = 0;
    int32_t m_MaxBoneIndex = -1;
    CollisionMeshData m_CollisionMesh;
    int32_t m_MeshUsageFlags = 0;
    uint32_t m_MeshID = 0;
    List<ListNode<Object>> m_ObjectUsers;
    // Per bones per vertex 1, 2 and 4.
    GfxBuffer* m_GpuSkinSourceBuffers[3] = {};
    void DeleteGpuSkinSourceBuffers();
};

template <class T>
StrideIterator<T> Mesh::GetChannelBegin(ShaderChannel channel, VertexFormat format, int minDimension) const
{
    const VertexData& data = GetVertexData();
    const ChannelInfo& info = data.GetChannel(channel);
    if (!info.IsValid() || info.format != format || info.dimension < minDimension)
        return StrideIterator<T>(nullptr, 0);
    return data.MakeStrideIterator<T>(channel, 0);
}

template <class T>
StrideIterator<T> Mesh::GetChannelEnd(ShaderChannel channel, VertexFormat format, int minDimension) const
{
    const VertexData& data = GetVertexData();
    const ChannelInfo& info = data.GetChannel(channel);
    if (!info.IsValid() || info.format != format || info.dimension < minDimension)
        return StrideIterator<T>(nullptr, 0);
    return data.MakeStrideIterator<T>(channel, data.GetVertexCount());
}
