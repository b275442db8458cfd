/*
 * Collects vertices one at a time and draws them from chunks of the device's dynamic VBO. The
 * attribute setters change only a current vertex; Vertex copies that whole record into the chunk,
 * and a full chunk or End releases and draws it. The write pointer is also the state: it is null
 * outside Begin and End and when no chunk could be had, and vertices are then dropped without an
 * error.
 */
#include "Runtime/GfxDevice/DrawImmediate.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexData.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstring>

DrawImmediate::DrawImmediate(GfxDevice& device) : m_Device(device)
{
    ResetVertex(m_Current);
    ResetVertex(m_StripCarry);
    VertexChannelsInfo info;
    // The offsets must mirror ImmediateVertex, which is copied as raw bytes: position at 0, normal
    // at 12, colour at 24, then texture coordinates at 40, 52, 64 and 76, ending at 88.
    info.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
    info.channels[kShaderChannelNormal] = {0, 12, kVertexFormatFloat, 3};
    info.channels[kShaderChannelColor] = {0, 24, kVertexFormatFloat, 4};
    for (int i = 0; i < 4; ++i)
        info.channels[kShaderChannelTexCoord0 + i] = {0, static_cast<uint8_t>(40 + 12 * i), kVertexFormatFloat, 3};
    m_VertexFormat = new MeshVertexFormat(info);
}

DrawImmediate::~DrawImmediate()
{
    delete m_VertexFormat;
}

void DrawImmediate::ResetVertex(ImmediateVertex& vertex)
{
    // The default vertex is white with everything else zero, so geometry drawn without a Color
    // call is not black.
    std::memset(&vertex, 0, sizeof(vertex));
    for (float& c : vertex.color)
        c = 1.0f;
}

void DrawImmediate::Begin(GfxPrimitiveType type, ShaderChannelMask channels, DrawFlags flags)
{
    if (m_WritePtr != nullptr)
        return; // a Begin without End: the first type and mask stay
    // A mask of all ones is cut to bits 0 to 6, the seven channels the vertex record holds.
    m_Channels = channels == 0xFFFFFFFFu ? 127u : channels;
    m_Primitive = type;
    m_Flags = flags;
    BeginBuffer();
    // Attributes set before Begin are lost here; they have to be set between Begin and the
    // vertices that use them.
    ResetVertex(m_Current);
}

bool DrawImmediate::BeginBuffer()
{
    m_Chunk = DynamicVBOChunkHandle();
    if (m_Device.GetDynamicVBO().GetChunk(kVertexSize, kChunkVertices, 0, 0, m_Primitive, &m_Chunk))
        m_WritePtr = static_cast<uint8_t*>(m_Chunk.vbPtr);
    else
        m_WritePtr = nullptr;
    return m_WritePtr != nullptr;
}

void DrawImmediate::EmitVertex(const ImmediateVertex& vertex)
{
    std::memcpy(m_WritePtr, &vertex, kVertexSize);
    m_WritePtr += kVertexSize;
    ++m_VertexCount;
}

void DrawImmediate::Vertex(float x, float y, float z)
{
    if (m_WritePtr == nullptr)
        return;
    m_Current.position[0] = x;
    m_Current.position[1] = y;
    m_Current.position[2] = z;
    EmitVertex(m_Current);
    // Keeps the 767th vertex, since the chunk's memory is given up by the flush; the 768th is
    // still in m_Current.
    if (m_VertexCount == kChunkVertices - 1 && m_Primitive == kPrimitiveTriangleStrip)
        m_StripCarry = m_Current;
    // 768 divides by 2, 3 and 4, so lists of lines, triangles and quads do not split a primitive
    // between chunks. It is also even, so a continued triangle strip keeps its winding.
    if (m_VertexCount == kChunkVertices)
    {
        FlushBuffer();
        // If no new chunk is available the write pointer stays null, and the remaining vertices
        // are ignored until the next Begin.
        if (BeginBuffer() && m_Primitive == kPrimitiveTriangleStrip)
        {
            // The strip goes on from its last two vertices.
            EmitVertex(m_StripCarry);
            EmitVertex(m_Current);
        }
    }
}

void DrawImmediate::Normal(float x, float y, float z)
{
    m_Current.normal[0] = x;
    m_Current.normal[1] = y;
    m_Current.normal[2] = z;
}

void DrawImmediate::Color(float r, float g, float b, float a)
{
    m_Current.color[0] = r;
    m_Current.color[1] = g;
    m_Current.color[2] = b;
    m_Current.color[3] = a;
}

void DrawImmediate::TexCoordAll(float x, float y, float z)
{
    for (float* uv : m_Current.texCoords)
    {
        uv[0] = x;
        uv[1] = y;
        uv[2] = z;
    }
}

void DrawImmediate::TexCoord(int unit, float x, float y, float z)
{
    if (unit < 0 || unit > 3)
        return;
    m_Current.texCoords[unit][0] = x;
    m_Current.texCoords[unit][1] = y;
    m_Current.texCoords[unit][2] = z;
}

void DrawImmediate::End()
{
    if (m_WritePtr != nullptr)
        FlushBuffer();
}

void DrawImmediate::Invalidate()
{
    // Resets only the current attributes; vertices already collected stay in the chunk.
    ResetVertex(m_Current);
}

void DrawImmediate::FlushBuffer()
{
    if (m_WritePtr == nullptr)
        return;
    const uint32_t n = m_VertexCount;
    uint32_t primitives = 0;
    switch (m_Primitive)
    {
    case kPrimitiveTriangles:
        primitives = n / 3;
        break;
    case kPrimitiveTriangleStrip:
        // One vertex wraps to 4294967295, which the range check below rejects as greater than n;
        // two vertices give 0.
        primitives = n - 2;
        break;
    case kPrimitiveQuads:
        primitives = n / 4;
        break;
    case kPrimitiveLines:
        primitives = n / 2;
        break;
    case kPrimitiveLineStrip:
        primitives = n - 1;
        break;
    case kPrimitivePoints:
        primitives = n;
        break;
    }
    bool failed = false;
    if (!(m_Flags & kDrawWithoutVertexProgram) && !m_Device.IsShaderActive(kShaderVertex))
    {
        ErrorString("GL.End requires material.SetPass before!");
        failed = true;
    }
    VertexDeclaration* decl = m_VertexFormat->GetVertexDeclaration(m_Device, m_Channels);
    DynamicVBO& vbo = m_Device.GetDynamicVBO();
    // The chunk is handed back with the count really written before it is drawn, and also when the
    // draw is skipped.
    vbo.ReleaseChunk(m_Chunk, n, 0);
    // Unsigned counts: fewer than two strip vertices wrap and are not drawable either.
    const bool drawable = primitives != 0 && primitives <= n;
    if (drawable && !failed)
        vbo.DrawChunk(m_Chunk, m_Channels, m_VertexFormat->GetAvailableChannels(), decl, nullptr, 0);
    // Begin returns early while this pointer is set, so it has to be cleared on failed draws too.
    m_WritePtr = nullptr;
    m_Chunk = DynamicVBOChunkHandle();
    m_VertexCount = 0;
}
