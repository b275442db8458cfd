#pragma once
// Immediate-mode drawing: vertices emitted one at a time between Begin and End,
// written straight into 768-vertex chunks of the device's dynamic VBO and drawn
// when a chunk is full or drawing ends:
//
//   device.ImmediateBegin(kPrimitiveTriangles, 0xFFFFFFFF);   // channels 0 to 6
//   device.ImmediateColor(1, 0, 0, 1);
//   device.ImmediateVertex(0, 0, 0);  device.ImmediateVertex(1, 0, 0);  device.ImmediateVertex(0, 1, 0);
//   device.ImmediateEnd();            // "GL.End requires material.SetPass before!" without a vertex program
//
// Used only by the thread that owns the device.
#include "Runtime/GfxDevice/DynamicVBO.h"

class GfxDevice;
class MeshVertexFormat;

class DrawImmediate
{
public:
    enum DrawFlags : uint8_t
    {
        kDrawFlagsNone = 0,
        kDrawWithoutVertexProgram = 1
    };
    static constexpr uint32_t kChunkVertices = 768;
    static constexpr uint32_t kVertexSize = 88;

    explicit DrawImmediate(GfxDevice& device);
    ~DrawImmediate();
    DrawImmediate(const DrawImmediate&) = delete;
    DrawImmediate& operator=(const DrawImmediate&) = delete;

    void Begin(GfxPrimitiveType type, ShaderChannelMask channels, DrawFlags flags);
    void Vertex(float x, float y, float z);
    void Normal(float x, float y, float z);
    void Color(float r, float g, float b, float a);
    void TexCoordAll(float x, float y, float z);
    void TexCoord(int unit, float x, float y, float z);
    void End();
    void Invalidate();

    bool IsCollecting() const { return m_WritePtr != nullptr; }
    uint32_t GetVertexCount() const { return m_VertexCount; }

private:
    struct ImmediateVertex
    {
        float position[3];
        float normal[3];
        float color[4];
        float texCoords[4][3];
    };
    static_assert(sizeof(ImmediateVertex) == kVertexSize, "the immediate vertex layout is 88 bytes");

    bool BeginBuffer();
    void FlushBuffer();
    void ResetVertex(ImmediateVertex& vertex);
    void EmitVertex(const ImmediateVertex& vertex);

    GfxDevice& m_Device;
    ShaderChannelMask m_Channels = 0;
    MeshVertexFormat* m_VertexFormat = nullptr;
    uint8_t* m_WritePtr = nullptr;
    DynamicVBOChunkHandle m_Chunk;
    ImmediateVertex m_Current;
    ImmediateVertex m_StripCarry;
    GfxPrimitiveType m_Primitive = kPrimitiveTriangles;
    uint32_t m_VertexCount = 0;
    uint8_t m_Flags = 0;
};
