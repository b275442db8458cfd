#pragma once
// The data block behind a mesh: vertex data, the index bytes of every sub-mesh,
// the sub-meshes, bind poses and bone weights (with their derived two-bone and
// one-bone forms), and the index format. Reference-counted and copy-on-write.
//
//   SharedMeshData* data = ORRERY_NEW(SharedMeshData, kMemVertexData)(kMemVertexData);
//   data->AddRef();                            // a job takes a snapshot ...
//   if (data->GetRefCount() != 1)              // ... so the owner copies before writing
//       data = data->Unshare();
//   data->Release();                           // the last release frees the block
//
// Threads: a block with more than one reference is only read, from any thread;
// the count is the only synchronisation.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/VertexData.h"
#include "Runtime/Math/Matrix4x4.h"

#include <atomic>
#include <cstdint>

struct BoneWeights4
{
    float weight[4];
    int32_t boneIndex[4];
};

struct BoneWeights2
{
    float weight[2];
    int32_t boneIndex[2];
};

// One range of the index bytes with its topology.
struct SubMesh
{
    // The triangle-list copy of a strip or quad sub-mesh made for drawing; not stored.
    uint32_t convertedFirstByte = 0;
    uint32_t convertedIndexCount = 0;
    AABB localAABB = AABB::zero;
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    GfxPrimitiveType topology = kPrimitiveTriangles;
    uint32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
};

enum MeshIndexFormat : int32_t
{
    kMeshIndexFormat16 = 0,
    kMeshIndexFormat32 = 1
};

struct MeshSkinningData
{
    MeshSkinningData()
        : m_BindPose(kMemVertexData), m_Skin(kMemVertexData), m_Skin2(kMemVertexData), m_Skin1(kMemVertexData)
    {
    }
    // The per-vertex weights for 1, 2 or 4 bones; the 1- and 2-bone forms are
    // derived once. Null for an unskinned mesh or another bone count.
    const void* GetBoneWeights(int bonesPerVertex);
    void ClearSkinCache()
    {
        m_Skin2.clear();
        m_Skin1.clear();
    }

    dynamic_array<Matrix4x4f> m_BindPose;
    dynamic_array<BoneWeights4> m_Skin;
    dynamic_array<BoneWeights2> m_Skin2;
    dynamic_array<int32_t> m_Skin1;
};

class SharedMeshData
{
public:
    explicit SharedMeshData(MemLabelId label);
    // A copy with one reference; every array keeps its source's label.
    SharedMeshData(const SharedMeshData& other);
    SharedMeshData& operator=(const SharedMeshData&) = delete;

    // seq_cst: the count is the only fence between the block's readers and its writer.
    void AddRef() const { m_RefCount.fetch_add(1, std::memory_order_seq_cst); }
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_seq_cst); }
    // The release that takes the count to 0 frees the block, on its own thread.
    void Release() const;
    // This block when it is the caller's alone; otherwise a private copy, the
    // caller's reference moved to it.
    SharedMeshData* Unshare();

    MemLabelId GetMemLabel() const { return m_Label; }
    uint32_t GetIndexSize() const { return m_IndexFormat == kMeshIndexFormat32 ? 4 : 2; }
    uint32_t GetIndexCount() const { return uint32_t(m_IndexBuffer.size() / GetIndexSize()); }

    VertexData m_VertexData;
    dynamic_array<uint8_t> m_IndexBuffer;
    dynamic_array<SubMesh> m_SubMeshes;
    MeshSkinningData m_SkinningData;
    int32_t m_IndexFormat = kMeshIndexFormat16;

private:
    ~SharedMeshData() = default;

    MemLabelId m_Label;
    mutable std::atomic<int32_t> m_RefCount{1};
};
