#pragma once
// Test helper: a dynamic vertex buffer that keeps what each chunk was released
// with (its first vertexCount vertices of the given type, its indices) and
// counts the draws, with a fake GLES device that hands it out.
//
//   camera_tests::RecordingDevice<GUIVertex> device;
//   DrawSomething();
//   device.vbo->vertices.size();   // 4
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"

#include <cstring>
#include <vector>

namespace camera_tests
{
template <class Vertex> class RecordingDynamicVBO : public DynamicVBO
{
public:
    explicit RecordingDynamicVBO(GfxDevice* owner) : DynamicVBO(owner) {}
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    int draws = 0;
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
    void DrawChunkInternal(const DynamicVBOChunkHandle&, ShaderChannelMask, ShaderChannelMask, VertexDeclaration*,
                           DrawBuffersRange*, int, uint32_t, uint32_t) override
    {
        draws++;
    }
    void ReleaseChunkInternal(const DynamicVBOChunkHandle&, uint32_t vertexCount, uint32_t indexCount) override
    {
        vertices.resize(vertexCount);
        std::memcpy(vertices.data(), m_VB.data(), vertexCount * sizeof(Vertex));
        indices.resize(indexCount);
        if (indexCount != 0)
            std::memcpy(indices.data(), m_IB.data(), indexCount * sizeof(uint16_t));
    }

private:
    std::vector<uint8_t> m_VB, m_IB;
};

template <class Vertex> class RecordingDevice : public shader_test_support::FakeGLESDevice
{
public:
    DynamicVBO* CreateDynamicVBO() override { return vbo = new RecordingDynamicVBO<Vertex>(this); }
    RecordingDynamicVBO<Vertex>* vbo = nullptr;
};
} // namespace camera_tests
