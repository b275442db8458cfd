#pragma once
// The GPU side of a mesh and what one draw of it binds.
//
//   SharedMeshRenderingData* gpu = ORRERY_NEW(SharedMeshRenderingData, kMemVertexData)(kMemVertexData);
//   gpu->CreateOrUpdateIndexBuffer(desc, indices, 1);      // by the mesh's upload
//   MeshBuffers buffers;                                   // filled per draw
//   AddDefaultStreamsToMeshBuffers(device, buffers, vertexCount, wanted, available);
//   gpu->Release();
//
// The rendering data is reference-counted like the mesh data: render nodes hold
// references from any thread; the main thread copies it before a change while
// it is shared, so both copies refer to the same buffers until one is replaced.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <atomic>
#include <cstdint>

class GfxDevice;
class MeshVertexFormat;
class VertexDeclaration;

struct MeshBuffers
{
    enum
    {
        kMaxStreams = 4
    };
    GfxBuffer* indexBuffer = nullptr;
    int vertexStreamCount = 0;
    VertexStreamSource vertexStreams[kMaxStreams];
    VertexDeclaration* vertexDecl = nullptr;
};

class SharedMeshRenderingData
{
public:
    explicit SharedMeshRenderingData(MemLabelId label) : m_Label(label) {}
    // A copy with one reference, naming the same buffers and format.
    SharedMeshRenderingData(const SharedMeshRenderingData& other);
    SharedMeshRenderingData& operator=(const SharedMeshRenderingData&) = delete;

    // seq_cst: the count is the only fence between holders on other threads.
    void AddRef() const { m_RefCount.fetch_add(1, std::memory_order_seq_cst); }
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_seq_cst); }
    void Release() const;
    SharedMeshRenderingData* Unshare();

    // Deletes every buffer on the device; the format is forgotten.
    void Unload();
    void UnloadIndexBuffer();
    void UnloadVertexStream(int stream);
    // Updated in place when the description is unchanged and the buffer updatable.
    void CreateOrUpdateIndexBuffer(const GfxBufferDesc& desc, const void* data, GfxUpdateBufferFlags flags);

    GfxBuffer* m_IndexBuffer = nullptr;
    VertexStreamSource m_VertexStreams[4];
    MeshVertexFormat* m_VertexFormat = nullptr;

private:
    ~SharedMeshRenderingData() = default;
    MemLabelId m_Label;
    mutable std::atomic<int32_t> m_RefCount{1};
};

// The missing wanted channels the default streams feed: normal, colour and
// tangent, and texture coordinate 0 for any missing set when it is absent too.
ShaderChannelMask CalculateDefaultChannelsToAdd(ShaderChannelMask wanted, ShaderChannelMask available);
// One default-value stream for wanted channels that must always be fed but that
// no stream holds; never a fifth stream.
void AddDefaultStreamsToMeshBuffers(GfxDevice& device, MeshBuffers& buffers, uint32_t vertexCount,
                                    ShaderChannelMask wanted, ShaderChannelMask available);
