#pragma once
// The threaded client's per-frame geometry: chunks are written into client
// memory, and releasing and drawing one become commands that the render
// thread replays on the real device's own dynamic VBO. Without a ring (mode 1,
// not recording) every call goes to the real device's dynamic VBO at once.
//
//   DynamicVBO& vbo = client.GetDynamicVBO();      // this class
//   vbo.GetChunk(stride, 3, 3, kPrimitiveTriangles, &chunk);   // client memory
//   ... write chunk.vbPtr, chunk.ibPtr ...
//   vbo.ReleaseChunk(chunk, 3, 3);                 // the bytes go into the stream
//   vbo.DrawChunk(chunk, channels, channels, decl, nullptr, 0);
//
// Used by the thread that owns the client; one chunk is open at a time.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/DynamicVBO.h"

#include <cstdint>

class GfxDeviceClient;

class ThreadedDynamicVBO : public DynamicVBO
{
public:
    explicit ThreadedDynamicVBO(GfxDeviceClient& client);

    bool GetChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexStride, uint32_t indexCount,
                  GfxPrimitiveType primitive, DynamicVBOChunkHandle* handle) override;
    void ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t actualVertices, uint32_t actualIndices) override;
    void DrawChunk(const DynamicVBOChunkHandle& handle, ShaderChannelMask shaderChannels,
                   ShaderChannelMask availableChannels, VertexDeclaration* vertexDecl, const DrawParams* params,
                   int paramsCount) override;
    void SwapBuffers(uint32_t frame) override;

protected:
    // The chunk calls above are the whole protocol; nothing is allocated here.
    void* AllocateVB(uint32_t, DynamicVBOChunkHandle&) override { return nullptr; }
    void* AllocateIB(uint32_t, DynamicVBOChunkHandle&) override { return nullptr; }
    void DrawChunkInternal(const DynamicVBOChunkHandle&, ShaderChannelMask, ShaderChannelMask, VertexDeclaration*,
                           DrawBuffersRange*, int, uint32_t, uint32_t) override
    {
    }
    void ReleaseChunkInternal(const DynamicVBOChunkHandle&, uint32_t, uint32_t) override {}

private:
    bool Forwards() const;

    GfxDeviceClient& m_Client;
    dynamic_array<uint8_t> m_Vertices;
    dynamic_array<uint8_t> m_Indices;
    uint32_t m_VertexStride = 0;
    uint32_t m_IndexStride = 0;
    uint32_t m_MaxVertices = 0;
    uint32_t m_MaxIndices = 0;
    GfxPrimitiveType m_Topology = kPrimitiveTriangles;
};
