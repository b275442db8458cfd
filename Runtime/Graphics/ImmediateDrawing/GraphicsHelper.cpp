/*
 * Clears a target and draws textured quads through a graphics device. A clear goes straight to the
 * device when the viewport is full, and otherwise becomes a quad drawn in immediate mode with one
 * pass of the screen clear shader. Textured quads take two calls: the first fills and releases a
 * dynamic vertex chunk, the second draws it, so the handle has to be carried from one to the
 * other.
 */
#include "Runtime/Graphics/ImmediateDrawing/GraphicsHelper.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderTree.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <cstring>

namespace GraphicsHelper
{
// The channels must match the five floats CreateQuadChunk writes for each vertex: three of
// position, then two of texture coordinate.
DefaultMeshVertexFormat gQuadVertexFormat((1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0));

void Clear(GfxClearFlags flags, const ColorRGBAf& color, float depth, uint32_t stencil,
           Tintwork::ShaderPassContext& context)
{
    GfxDevice& device = GetGfxDevice();
    // Neither back end allows partial-viewport device clears or asks for quad clears.
    const bool bothEyes = device.GetSinglePassStereo() == kSinglePassStereoNone ||
                          device.GetSinglePassStereoEyeMask() == kTargetEyeMaskBoth;
    if (device.IsViewportFullscreen() && bothEyes)
        device.Clear(flags, color, depth, stencil);
    else
        ClearByDrawingQuad(flags, color, depth, stencil, context);
}

void ClearByDrawingQuad(GfxClearFlags flags, const ColorRGBAf& color, float, uint32_t,
                        Tintwork::ShaderPassContext& context)
{
    Shader* shader = Shader::GetScreenClearShader();
    Tintwork::IntShader* tree = shader != nullptr ? shader->GetTintworkShader() : nullptr;
    // The low three flag bits pick the pass below, so exactly eight passes keep every index from 0
    // to 7 in range. Returning here leaves the device and the context untouched.
    if (tree == nullptr || tree->GetSubShaderCount() == 0 || tree->GetActiveSubShader().GetPassCount() != 8)
        return;
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f world = device.GetWorldMatrix();
    const Matrix4x4f view = device.GetViewMatrix();
    const Matrix4x4f projection = device.GetProjectionMatrix();
    Matrix4x4f ortho;
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    device.SetProjectionMatrix(ortho);
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);
    const bool stencilEnabled = context.stencilStateEnabled;
    // Forced on while the pass is applied and the quad drawn, then put back, so the caller's
    // setting survives the call.
    context.stencilStateEnabled = true;
    tree->GetActiveSubShader()
        .GetPass(size_t(flags & 7))
        ->ApplyPass(0, &tree->GetDefaultProperties(), context, shader, nullptr);
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    device.ImmediateBegin(kPrimitiveQuads, 0xFFFFFFFFu);
    device.ImmediateColor(color.r, color.g, color.b, color.a);
    device.ImmediateVertex(0.0f, 0.0f, -100.0f);
    device.ImmediateVertex(0.0f, 1.0f, -100.0f);
    device.ImmediateVertex(1.0f, 1.0f, -100.0f);
    device.ImmediateVertex(1.0f, 0.0f, -100.0f);
    device.ImmediateEnd();
    device.SetWireframe(wireframe);
    context.stencilStateEnabled = stencilEnabled;
    device.SetWorldMatrix(world);
    device.SetViewMatrix(view);
    device.SetProjectionMatrix(projection);
}

bool CreateQuadChunk(GfxDevice& device, bool flip, const Rectf& rect, DynamicVBOChunkHandle& chunk)
{
    DynamicVBO& vbo = device.GetDynamicVBO();
    if (!vbo.GetChunk(kQuadVertexSize, 4, 0, 0, kPrimitiveQuads, &chunk) || chunk.vbPtr == nullptr)
        return false;
    // Flipping swaps the v ends and leaves u alone: y 0.5 with height 0.25 gives 0.5 and 0.75,
    // flipped 0.75 and 0.5.
    float va = rect.y;
    float vb = rect.y + rect.height;
    if (flip)
        std::swap(va, vb);
    const float x0 = rect.x;
    const float x1 = rect.x + rect.width;
    const float vertices[4][5] = {
        {0.0f, 0.0f, 0.1f, x0, va}, {0.0f, 1.0f, 0.1f, x0, vb}, {1.0f, 1.0f, 0.1f, x1, vb}, {1.0f, 0.0f, 0.1f, x1, va}};
    // Four vertices of five floats are 80 bytes, which is the four times kQuadVertexSize asked for
    // above.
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
