#include "Runtime/Graphics/ImmediateDrawing/GraphicsHelper.h"

#include "Runtime/GfxDevice/GfxDevice.h"

#include <cstring>

namespace GraphicsHelper
{
DefaultMeshVertexFormat gQuadVertexFormat((1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0));

bool CreateQuadChunk(GfxDevice& device, bool flip, const Rectf& rect, DynamicVBOChunkHandle& chunk)
{
    DynamicVBO& vbo = device.GetDynamicVBO();
    if (!vbo.GetChunk(kQuadVertexSize, 4, 0, 0, kPrimitiveQuads, &chunk) || chunk.vbPtr == nullptr)
        return false;
    float va = rect.y;
    float vb = rect.y + rect.height;
    if (flip)
        std::swap(va, vb);
    const float x0 = rect.x;
    const float x1 = rect.x + rect.width;
    const float vertices[4][5] = {
        {0.0f, 0.0f, 0.1f, x0, va}, {0.0f, 1.0f, 0.1f, x0, vb}, {1.0f, 1.0f, 0.1f, x1, vb}, {1.0f, 0.0f, 0.1f, x1, va}};
    std::memcpy(chunk.vbPtr, vertices, sizeof(vertices));
    vbo.ReleaseChunk(chunk, 4, 0);
    return true;
}

void RenderQuadChunk(GfxDevice& device, ShaderChannelMask channels, const DynamicVBOChunkHandle& chunk)
{
    MeshVertexFormat* format = gQuadVertexFormat.GetVertexFormat();
    if (format == nullptr)
        return;
    device.GetDynamicVBO().DrawChunk(chunk, channels, format->GetAvailableChannels(),
                                     format->GetVertexDeclaration(device, channels), nullptr, 0);
}
} // namespace GraphicsHelper
