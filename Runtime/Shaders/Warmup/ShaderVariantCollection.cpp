/*
 * Warms up shader variants by drawing one zeroed triangle with the passes they name. WarmupShaders
 * opens a frame if none is open, fills a small vertex chunk, sets a full-screen projection and
 * hands over to WarmupShadersImpl. That matches variants to passes by pass type and calls a
 * function for each match, which sets the keywords, applies the pass and draws. The chunk is
 * filled once and serves all the draws, and one pass context is carried from draw to draw.
 */
#include "Runtime/Shaders/Warmup/ShaderVariantCollection.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/DynamicVBO.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderState.h"
#include "Runtime/Shaders/Asset/ShaderTree.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <cstring>

namespace
{
// The channels follow each other without gaps: the tangent starts at 44 and its four floats end at
// 44 + 16 = 60. A change here must be matched in kWarmupShaderVertexSize and
// kWarmupShaderChannelMask.
VertexChannelsInfo MakeWarmupChannels()
{
    VertexChannelsInfo info;
    info.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
    info.channels[kShaderChannelNormal] = {0, 12, kVertexFormatFloat, 3};
    info.channels[kShaderChannelColor] = {0, 24, kVertexFormatUNorm8, 4};
    info.channels[kShaderChannelTexCoord0] = {0, 28, kVertexFormatFloat, 2};
    info.channels[kShaderChannelTexCoord1] = {0, 36, kVertexFormatFloat, 2};
    info.channels[kShaderChannelTangent] = {0, 44, kVertexFormatFloat, 4};
    return info;
}

// Built before any warm-up can run (static initialisation), never changed.
const MeshVertexFormat gWarmupShaderVertexFormat(MakeWarmupChannels());

// The device's world, view and projection matrices, put back at the end of the scope.
class DeviceMVPMatricesState
{
public:
    // The matrices are held by value, so the later Set calls on the device leave these copies
    // alone.
    explicit DeviceMVPMatricesState(GfxDevice& device)
        : m_Device(device), m_World(device.GetWorldMatrix()), m_View(device.GetViewMatrix()),
          m_Projection(device.GetProjectionMatrix())
    {
    }
    ~DeviceMVPMatricesState()
    {
        m_Device.SetWorldMatrix(m_World);
        m_Device.SetViewMatrix(m_View);
        m_Device.SetProjectionMatrix(m_Projection);
    }

private:
    GfxDevice& m_Device;
    Matrix4x4f m_World, m_View, m_Projection;
};

// The unit square of the screen from (0, 0) to (1, 1).
void LoadFullScreenOrthoMatrix(GfxDevice& device, float zNear, float zFar)
{
    Matrix4x4f identity, ortho;
    identity.SetIdentity();
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, zNear, zFar);
    device.SetProjectionMatrix(ortho);
    device.SetViewMatrix(identity);
    device.SetWorldMatrix(identity);
}
} // namespace

const MeshVertexFormat& GetWarmupShaderVertexFormat()
{
    return gWarmupShaderVertexFormat;
}

// The chunk is written and released before any draw. The draws then refer to it through the
// handle, so the handle must stay with the buffer returned here.
DynamicVBO* GetDummyVBOChunk(DynamicVBOChunkHandle& chunk)
{
    GfxDevice& device = GetGfxDevice();
    if (device.GetRenderer() == kGfxRendererNull)
        return nullptr;
    DynamicVBO& vbo = device.GetDynamicVBO();
    if (!vbo.GetChunk(kWarmupShaderVertexSize, 3, 0, 0, kPrimitiveTriangleStrip, &chunk))
        return nullptr;
    // Clears 3 * 60 = 180 bytes. All three corners get the same position, so the triangle has no
    // area: what counts is the state and programs the draw uses, not its pixels.
    std::memset(chunk.vbPtr, 0, 3 * kWarmupShaderVertexSize);
    vbo.ReleaseChunk(chunk, 3, 0);
    return &vbo;
}

bool DrawVBOChunkWithPass(Shader* shader, Tintwork::Pass* pass, Tintwork::ShaderPassContext& context, DynamicVBO& vbo,
                          DynamicVBOChunkHandle& chunk)
{
    Tintwork::SubPrograms applied;
    const ShaderPropertySheet* defaults = &shader->GetTintworkShader()->GetDefaultProperties();
    // The result is the set of vertex channels the draw has to supply, with all bits set reserved
    // for a pass that could not be applied. The same mask picks the vertex declaration below.
    const uint32_t channels = pass->ApplyPass(0, defaults, context, shader, &applied);
    if (channels == 0xFFFFFFFFu)
        return false;
    const MeshVertexFormat& format = GetWarmupShaderVertexFormat();
    vbo.DrawChunk(chunk, channels, format.GetAvailableChannels(), format.GetVertexDeclaration(GetGfxDevice(), channels),
                  nullptr, 0);
    return true;
}

bool ShaderWarmupFuncImpl(Shader* shader, int subShaderIndex, Tintwork::Pass* pass, const ShaderKeywordSet& keywords,
                          DynamicVBO& vbo, DynamicVBOChunkHandle& chunk, Tintwork::ShaderPassContext& context)
{
    (void)subShaderIndex;
    // Replaces the whole set, so no keyword of the previous variant leaks into this one through
    // the reused context.
    context.keywords = keywords;
    return DrawVBOChunkWithPass(shader, pass, context, vbo, chunk);
}

void ShaderVariantCollection::WarmupShadersImpl(WarmupFunc* func, DynamicVBO& vbo, DynamicVBOChunkHandle& chunk)
{
    Tintwork::ShaderPassContext context;
    // Starts from the shared context where there is one. The keywords set for each draw go into
    // the local context, not into the shared one.
    if (Tintwork::g_SharedPassContext != nullptr)
        context.CopyFrom(*Tintwork::g_SharedPassContext);
    struct PassEntry
    {
        int subShader;
        Tintwork::Pass* pass;
    };
    std::vector<PassEntry> passes;
    for (auto& entry : m_Shaders)
    {
        Shader* shader = entry.first;
        // A shader destroyed since it was listed resolves to null here, and only its own variants
        // are passed over.
        if (shader == nullptr || shader->GetTintworkShader() == nullptr)
            continue;
        const Tintwork::IntShader& tree = *shader->GetTintworkShader();
        for (const ShaderVariant& variant : entry.second)
        {
            if (variant.passType < 0 || variant.passType >= kShaderPassTypeCount)
                continue;
            passes.clear();
            // Looks through all sub-shaders within the LOD limit, not just the active one, so one
            // variant may give several draws. With a limit of 200, a sub-shader of LOD 500 is left
            // out.
            for (size_t s = 0; s < tree.GetSubShaderCount(); ++s)
            {
                const Tintwork::SubShader& sub = tree.GetSubShader(s);
                if (sub.m_LOD > Tintwork::g_GlobalMaximumShaderLOD)
                    continue;
                for (size_t p = 0; p < sub.GetPassCount(); ++p)
                    if (sub.GetPass(p)->GetPassType() == variant.passType)
                        passes.push_back({int(s), sub.GetPass(p)});
            }
            for (const PassEntry& e : passes)
                if (e.pass->GetKind() == Tintwork::kPassKindNormal)
                    func(shader, e.subShader, e.pass, variant.keywords, vbo, chunk, context);
        }
    }
}

void ShaderVariantCollection::WarmupShaders()
{
    if (m_WarmedUp)
        return;
    // Set before the early exits, so an empty collection, a null device or an invalid state also
    // uses up the single warm-up. Variants added afterwards are not drawn.
    m_WarmedUp = true;
    if (m_Shaders.empty())
        return;
    GfxDevice& device = GetGfxDevice();
    // Remembered so that EndFrame is called only for a frame begun here; a caller's open frame
    // stays open.
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
        device.BeginFrame();
    if (device.IsValidState())
    {
        DynamicVBOChunkHandle chunk;
        if (DynamicVBO* vbo = GetDummyVBOChunk(chunk))
        {
            // Ends with the inner scope, so the caller's matrices are back before the frame is
            // closed.
            DeviceMVPMatricesState saved(device);
            LoadFullScreenOrthoMatrix(device, -1.0f, 100.0f);
            WarmupShadersImpl(&ShaderWarmupFuncImpl, *vbo, chunk);
        }
    }
    if (beganFrame)
        device.EndFrame();
}
