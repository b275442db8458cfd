/*
 * Turns a sprite node into a draw call: its mesh is copied into per-frame geometry with flip and
 * colour baked into the vertices, then drawn under the stencil state of its mask interaction.
 * DrawSpriteRawFromNodeQueue fetches the node's data and the device, and DrawSpriteMesh does the
 * rest. The requested channels pick one of four vertex formats and decide whether a normal or
 * tangent is made up. A second route, registered with the runtime's initialisation, lets
 * instancing read colour and flips straight from the same node data. The mask states are only read
 * here; their owner fills them.
 */
#include "Runtime/2D/Common/SpriteDrawing.h"

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/InstancingBatcher.h"
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/GfxDevice/VertexData.h"
#include "Runtime/Graphics/Mesh/VertexTransform.h"
#include "Runtime/Graphics/Texture/TextureQuality.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <cmath>
#include <cstring>

bool GetMaskingStencilDescription(int interaction, GfxStencilState& out)
{
    // Reset before the switch, so the caller gets a default description even when the result is
    // false.
    out = GfxStencilState();
    uint8_t compare;
    switch (interaction)
    {
    case kSpriteMaskNone:
        return true; // disabled, always, writes allowed
    case kSpriteMaskVisibleInside:
        compare = kFuncLEqual;
        break;
    case kSpriteMaskVisibleOutside:
        // The exact complement of the inside case: with reference 1, 1 > stencil holds only for
        // stencil 0, while 1 <= stencil holds for 1 and above.
        compare = kFuncGreater;
        break;
    default:
        return false;
    }
    out.stencilEnable = 1;
    // Masked sprites test the stencil without changing it, so several of them can be drawn against
    // the same mask.
    out.writeMask = 0;
    // Front and back get the same test because a flip on one axis reverses the winding of the
    // triangles, and a mirrored sprite must be masked like an unmirrored one.
    out.stencilFuncFront = out.stencilFuncBack = compare;
    return true;
}

// Interaction 0 still yields a device state, one with the stencil disabled; null comes back
// without a device call only when the description is refused.
const DeviceStencilState* CreateMaskingStencilStates(int interaction)
{
    GfxStencilState description;
    if (!GetMaskingStencilDescription(interaction, description))
        return nullptr;
    return GetGfxDevice().CreateStencilState(description);
}

void SetupMaskingStencilState(GfxDevice& device, const DeviceStencilState* state)
{
    // The reference 1 belongs with the compare functions chosen in GetMaskingStencilDescription;
    // changing one without the other moves the line between inside and outside.
    device.SetStencilState(state, 1);
}

namespace
{
// The sRGB curve with an extension past 1. Values up to 0.04045, negatives included, take the
// linear segment, exactly 1 returns exactly 1, and brighter values use a plain 2.2 power, so 2
// gives about 4.59.
float SpriteGammaToLinear(float v)
{
    if (v <= 0.04045f)
        return v / 12.92f;
    if (v < 1.0f)
        return std::pow((v + 0.055f) / 1.055f, 2.4f);
    if (v == 1.0f)
        return 1.0f;
    return std::pow(v, 2.2f);
}
} // namespace

// Conversion happens on the floats, before they are reduced to 8 bits. In linear space 0.5 becomes
// about 0.214 and is stored as 55, while an alpha of 0.5 is stored as 128.
ColorRGBA32 GetSpriteDeviceColor(const ColorRGBAf& color)
{
    ColorRGBAf converted = color;
    if (IsLinearRendering())
    {
        converted.r = SpriteGammaToLinear(color.r);
        converted.g = SpriteGammaToLinear(color.g);
        converted.b = SpriteGammaToLinear(color.b);
    }
    ColorRGBA32 out;
    out.Set(converted);
    return out;
}

int GetSpriteVertexFormatIndex(ShaderChannelMask channels)
{
    // Other bits are ignored: 143 has bits 7 and 1 set and gives 3, and a mask of 2 alone gives 1,
    // the format that also holds position, colour and uv.
    return 2 * ((channels >> 7) & 1) + ((channels >> 1) & 1);
}

ShaderChannelMask GetSpriteVertexFormatChannels(int index)
{
    // Same order as s_SpriteVertexFormats, since one index serves both tables. An index outside 0
    // to 3 gives the empty mask.
    static const ShaderChannelMask kMasks[4] = {13, 15, 141, 143};
    return index >= 0 && index < 4 ? kMasks[index] : 0;
}

// Indexed by the SpriteMaskInteraction value, so the entries must keep the order of that enum.
const DeviceStencilState* g_SpriteMaskInteractionStates[3] = {nullptr, nullptr, nullptr};

namespace sprite_drawing_detail
{
DefaultMeshVertexFormat s_SpriteVertexFormats[4] = {DefaultMeshVertexFormat(13), DefaultMeshVertexFormat(15),
                                                    DefaultMeshVertexFormat(141), DefaultMeshVertexFormat(143)};

// Normal is 2, colour 4 and tangent 128, which makes kDefaultableChannels 130.
constexpr ShaderChannelMask kNormalBit = 1u << kShaderChannelNormal;
constexpr ShaderChannelMask kColorBit = 1u << kShaderChannelColor;
constexpr ShaderChannelMask kTangentBit = 1u << kShaderChannelTangent;
// The channels the transform can make up when the mesh lacks them.
constexpr ShaderChannelMask kDefaultableChannels = kNormalBit | kTangentBit;
} // namespace sprite_drawing_detail

MeshVertexFormat* GetSpriteVertexFormat(ShaderChannelMask channels)
{
    return sprite_drawing_detail::s_SpriteVertexFormats[GetSpriteVertexFormatIndex(channels)].GetVertexFormat();
}

// Works for a mesh of position and uv (mask 9) whatever the shader asks. For a request of 143,
// extra is 143 & ~9 & 130 = 130, so a normal and a tangent are made up; for 13 it is 0. Colour
// comes from the node and is written in both cases.
void DrawSpriteMesh(GfxDevice& device, DynamicVBO& vbo, const SpriteNodeData& node, ShaderChannelMask channels)
{
    using namespace sprite_drawing_detail;
    if (node.mesh == nullptr)
        return;
    const SharedMeshData& mesh = *node.mesh;
    const VertexData& vertices = mesh.m_VertexData;
    const uint32_t indexCount =
        uint32_t(mesh.m_IndexBuffer.size() / (mesh.m_IndexFormat == kMeshIndexFormat32 ? 4 : 2));
    const uint32_t vertexCount = vertices.GetVertexCount();
    const ShaderChannelMask meshChannels = vertices.GetChannelMask();
    const ShaderChannelMask extra = channels & ~meshChannels & kDefaultableChannels;
    // Position, made-up normal, colour, the uv, made-up tangent: the transform's order.
    ChannelInfo layout[kShaderChannelCount];
    const uint32_t stride =
        BuildSingleStreamChannelInfo(meshChannels, VertexLayouts::kVertexChannelsDefault, extra | kColorBit,
                                     VertexLayouts::kVertexChannelsDefault, layout);
    // The format follows the requested channels, not those of the mesh. Without a format the
    // declaration stays null and is passed on as such.
    MeshVertexFormat* format = GetSpriteVertexFormat(channels);
    VertexDeclaration* declaration = format != nullptr ? format->GetVertexDeclaration(device, channels) : nullptr;
    DynamicVBOChunkHandle chunk;
    // The vertex count is tested first, so an empty mesh never asks for a chunk.
    if (vertexCount == 0 || !vbo.GetChunk(stride, vertexCount, 2, indexCount, kPrimitiveTriangles, &chunk) ||
        chunk.vbPtr == nullptr)
        return;
    uint32_t flags = kGfxTransformVerticesColor | kGfxTransformVerticesSprite;
    flags |= (extra & kNormalBit) ? uint32_t(kGfxTransformVerticesDefaultNormal) : 0u;
    flags |= (extra & kTangentBit) ? uint32_t(kGfxTransformVerticesDefaultTangent) : 0u;
    flags |= node.flipX ? uint32_t(kGfxTransformVerticesMirrorX) : 0u;
    flags |= node.flipY ? uint32_t(kGfxTransformVerticesMirrorY) : 0u;
    if (chunk.ibPtr != nullptr && indexCount != 0)
        std::memcpy(chunk.ibPtr, mesh.m_IndexBuffer.data(), size_t(indexCount) * 2);
    // Streams share one data block, so a channel starts at the block's base plus its stream's
    // offset plus its own offset, and advances by the stream's stride.
    const ChannelInfo& position = vertices.GetChannel(kShaderChannelVertex);
    const ChannelInfo& uv = vertices.GetChannel(kShaderChannelTexCoord0);
    const StreamInfo& positionStream = vertices.GetStream(position.stream);
    const StreamInfo& uvStream = vertices.GetStream(uv.stream);
    const uint8_t* base = vertices.GetDataPtr();
    const ColorRGBA32 color = GetSpriteDeviceColor(node.color);
    // The colour's bytes are copied as they lie in memory, so they reach the vertex in the same
    // order: red, green, blue, alpha.
    uint32_t packedColor = 0;
    std::memcpy(&packedColor, &color, sizeof(packedColor));
    TransformVerticesStridedREF(
        static_cast<uint8_t*>(chunk.vbPtr), Matrix4x4f::identity, int(vertexCount),
        base + positionStream.offset + position.offset, -1, -1, int(positionStream.stride),
        vertices.HasChannel(kShaderChannelTexCoord0) ? base + uvStream.offset + uv.offset : nullptr,
        int(uvStream.stride), vertices.HasChannel(kShaderChannelTexCoord0) ? 8 : 0, flags, packedColor);
    // The chunk is handed back with its final counts once all vertices and indices are written;
    // the draw below then uses the same handle.
    vbo.ReleaseChunk(chunk, vertexCount, indexCount);
    // Interaction 0 sets no state and leaves the device's current one in place. The upper bound
    // keeps an unknown value from indexing past the three entries.
    if (node.maskInteraction != kSpriteMaskNone && node.maskInteraction < 3)
        SetupMaskingStencilState(device, g_SpriteMaskInteractionStates[node.maskInteraction]);
    vbo.DrawChunk(chunk, channels, meshChannels | extra | kColorBit, declaration, nullptr, 0);
}

void DrawSpriteRawFromNodeQueue(const RenderNodeQueue& queue, uint32_t nodeIndex, uint32_t channels, int)
{
    // The cast is unchecked: a node queued with this callback must carry a SpriteNodeData, or null
    // to draw nothing.
    const SpriteNodeData* data = static_cast<const SpriteNodeData*>(queue.GetNode(nodeIndex).rendererData);
    if (data == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    DrawSpriteMesh(device, device.GetDynamicVBO(), *data, channels);
}

namespace sprite_drawing_detail
{
// Instancing fills the sprite built-ins of nodes drawn by DrawSpriteRawFromNodeQueue from their data.
void ReadSpriteNodeForInstancing(const void* rendererData, float* color, uint8_t& flipX, uint8_t& flipY)
{
    // Null data leaves the outputs untouched, so the caller needs its own initial values. The
    // colour is passed on as stored, without the linear conversion of the drawing path.
    const SpriteNodeData* node = static_cast<const SpriteNodeData*>(rendererData);
    if (node == nullptr)
        return;
    color[0] = node->color.r;
    color[1] = node->color.g;
    color[2] = node->color.b;
    color[3] = node->color.a;
    flipX = node->flipX;
    flipY = node->flipY;
}

void RegisterSpriteInstancing(void*)
{
    // The draw function's address serves as the mark of a sprite node, with its type erased. A
    // pointer cast this way may be called only after being cast back.
    Instancing::SetSpriteNodes(reinterpret_cast<void (*)()>(&DrawSpriteRawFromNodeQueue), &ReadSpriteNodeForInstancing);
}

void UnregisterSpriteInstancing(void*)
{
    Instancing::SetSpriteNodes(nullptr, nullptr);
}

RegisterRuntimeInitializeAndCleanup s_SpriteInstancing(RegisterSpriteInstancing, UnregisterSpriteInstancing, 0);
} // namespace sprite_drawing_detail
