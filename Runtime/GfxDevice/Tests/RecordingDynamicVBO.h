#pragma once
// Test helper: a dynamic vertex buffer that keeps what each chunk was released
// with (its first vertexCount vertices read as Vertex values, its 16-bit
// indices) and counts the draws with the channels they asked for.
//
//   gfx_test_support::RecordingDynamicVBO<float> vbo(&device);
//   ... fill and release a chunk ...
//   vbo.vertices;   // vertexCount * stride / sizeof(float) values
#include "Runtime/GfxDevice/DynamicVBO.h"

#include <cstring>
#include <vector>

namespace gfx_test_support
{
template <class Vertex> class RecordingDynamicVBO : public DynamicVBO
{
public:
    explicit RecordingDynamicVBO(GfxDevice* owner) : DynamicVBO(owner) {}
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    int draws = 0;
    ShaderChannelMask drawnWith = 0;
    DynamicVBOChunk record;

    DynamicVBOChunk* HandleToChunk(const DynamicVBOChunkHandle&, bool) override { return &record; }

protected:
    void* AllocateVB(uint32_t bytes, DynamicVBOChunkHandle&) override
    {
        m_VB.assign(bytes, 0);
        return m_VB.data();
    }
    void* AllocateIB(uint32_t bytes, DynamicVBOChunkHandle&) override
    {
        m_IB.assign(bytes, 0);
        return m_IB.data();
    }
    void DrawChunkInternal(const DynamicVBOChunkHandle&, ShaderChannelMask wanted, ShaderChannelMask,
                           VertexDeclaration*, DrawBuffersRange*, int, uint32_t, uint32_t) override
    {
        draws++;
        drawnWith = wanted;
    }
    void ReleaseChunkInternal(const DynamicVBOChunkHandle&, uint32_t vertexCount, uint32_t indexCount) override
    {
        const size_t bytes = size_t(vertexCount) * record.vertexStride;
        vertices.resize(bytes / sizeof(Vertex));
        if (bytes != 0)
            std::memcpy(vertices.data(), m_VB.data(), vertices.size() * sizeof(Vertex));
        indices.resize(indexCount);
        if (indexCount != 0)
            std::memcpy(indices.data(), m_IB.data(), indexCount * sizeof(uint16_t));
    }

private:
    std::vector<uint8_t> m_VB, m_IB;
};
} // namespace gfx_test_support
