// Sprite masking stencil states, the device colour of a sprite colour in both
// colour spaces, and the choice of sprite vertex format.
#include <gtest/gtest.h>

#include "Runtime/2D/Common/SpriteDrawing.h"
#include "Runtime/2D/Common/SpriteRenderData.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/InstancingBatcher.h"
#include "Runtime/Graphics/Texture/TextureQuality.h"

#include <cstring>
#include <vector>

namespace sprite_drawing_tests
{
// Switches the process-wide colour space query for one scope. The destructor sets it to null
// instead of restoring an earlier query, so two of these must not be nested.
struct ScopedLinear
{
    explicit ScopedLinear(bool linear)
    {
        // The plus sign turns the captureless lambda into a plain function pointer, which the cast
        // gives the query's type. A null query means gamma space in these tests.
        SetLinearRenderingQuery(linear ? LinearQuery(+[] { return true; }) : nullptr);
    }
    typedef bool (*LinearQuery)();
    ~ScopedLinear() { SetLinearRenderingQuery(nullptr); }
};

TEST(SpriteDrawing, DeviceColourConvertsColourChannelsInLinearSpaceOnly)
{
    struct Case
    {
        bool linear;
        ColorRGBAf color;
        ColorRGBA32 expected;
    };
    // In linear space 0.5 becomes 0.214, and 0.214 x 255 = 54.6 rounds to 55, while alpha stays at
    // 127.5 and rounds to 128. On the straight segment 0.02 / 12.92 x 255 = 0.39 gives 0, and the
    // segment's end, 0.04045, gives 0.80 and so 1. Red 2.0 becomes about 4.59 and is held at 255.
    const Case cases[] = {
        {true, ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f), ColorRGBA32(55, 55, 55, 128)},
        {false, ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f), ColorRGBA32(128, 128, 128, 128)},
        {true, ColorRGBAf(1.0f, 0.0f, 0.02f, 1.0f), ColorRGBA32(255, 0, 0, 255)},
        {true, ColorRGBAf(2.0f, 0.04045f, 0.0f, 0.0f), ColorRGBA32(255, 1, 0, 0)},
    };
    for (const Case& c : cases)
    {
        // Lives for one pass of the loop, so each case starts from a cleared query.
        ScopedLinear space(c.linear);
        const ColorRGBA32 got = GetSpriteDeviceColor(c.color);
        EXPECT_EQ(c.expected.r, got.r) << c.color.r;
        EXPECT_EQ(c.expected.g, got.g) << c.color.g;
        EXPECT_EQ(c.expected.b, got.b) << c.color.b;
        EXPECT_EQ(c.expected.a, got.a) << c.color.a;
    }
}

TEST(SpriteDrawing, MaskingStencilDescriptions)
{
    struct Case
    {
        int interaction;
        uint8_t enabled, writeMask, compare;
    };
    // The columns are interaction, enable, write mask and compare function, where 8 is always, 4
    // less-or-equal and 5 greater. Only the unmasked case keeps the full write mask.
    const Case cases[] = {{0, 0, 0xFF, 8}, {1, 1, 0x00, 4}, {2, 1, 0x00, 5}};
    for (const Case& c : cases)
    {
        GfxStencilState state;
        ASSERT_TRUE(GetMaskingStencilDescription(c.interaction, state));
        EXPECT_EQ(c.enabled, state.stencilEnable);
        // The read mask, pass operation and reserved field are the same for the three
        // interactions, because the description changes only enable, write mask and compare.
        EXPECT_EQ(0xFF, state.readMask);
        EXPECT_EQ(c.writeMask, state.writeMask);
        EXPECT_EQ(c.compare, state.stencilFuncFront);
        EXPECT_EQ(c.compare, state.stencilFuncBack);
        EXPECT_EQ(0, state.stencilPassOpFront);
        EXPECT_EQ(0, state.reserved);
    }
    GfxStencilState unknown;
    // 3 is the first value past the enum. The second call returns null before it reaches the
    // device.
    EXPECT_FALSE(GetMaskingStencilDescription(3, unknown));
    EXPECT_EQ(nullptr, CreateMaskingStencilStates(3));
}

TEST(SpriteDrawing, VertexFormatFollowsNormalAndTangent)
{
    // Position, colour and uv select nothing: with bits 7 and 1 clear the index is 0, whose mask
    // is 13.
    EXPECT_EQ(13u, GetSpriteVertexFormatChannels(GetSpriteVertexFormatIndex(0x01 | 0x04 | 0x08)));
    // The round trip may add channels: normal alone gives index 1, and mask 15 brings position,
    // colour and uv with it.
    EXPECT_EQ(15u, GetSpriteVertexFormatChannels(GetSpriteVertexFormatIndex(0x02)));
    EXPECT_EQ(141u, GetSpriteVertexFormatChannels(GetSpriteVertexFormatIndex(0x80)));
    EXPECT_EQ(143u, GetSpriteVertexFormatChannels(GetSpriteVertexFormatIndex(0x82)));
}
} // namespace sprite_drawing_tests

namespace sprite_draw_tests
{
// Per-frame geometry in plain memory, remembering the draw it was asked for.
class MemoryVBO : public DynamicVBO
{
public:
    // These vectors own the chunk's memory, so a test can still read it after the chunk has been
    // released and drawn.
    std::vector<uint8_t> vertices, indices;
    uint32_t stride = 0, drawnVertices = 0, drawnIndices = 0;
    ShaderChannelMask drawnChannels = 0;
    int draws = 0;
    // When true, GetChunk fails before recording anything, which imitates an allocator without
    // room.
    bool refuse = false;

    bool GetChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexStride, uint32_t indexCount,
                  GfxPrimitiveType, DynamicVBOChunkHandle* handle) override
    {
        if (refuse)
            return false;
        stride = vertexStride;
        // Filled with 0xEE, so a byte the drawing code fails to write does not pass for a valid
        // zero.
        vertices.assign(size_t(vertexStride) * vertexCount, 0xEE);
        indices.assign(size_t(indexStride) * indexCount, 0xEE);
        handle->vbPtr = vertices.data();
        handle->ibPtr = indices.data();
        return true;
    }
    void ReleaseChunk(DynamicVBOChunkHandle&, uint32_t actualVertices, uint32_t actualIndices) override
    {
        // Keeps the counts given at release, not those requested from GetChunk, since the release
        // states what was really written.
        drawnVertices = actualVertices;
        drawnIndices = actualIndices;
    }
    void DrawChunk(const DynamicVBOChunkHandle&, ShaderChannelMask, ShaderChannelMask available, VertexDeclaration*,
                   const DrawParams*, int) override
    {
        // Of the two masks only the available one is kept; it tells which channels the vertices
        // hold, including made-up ones.
        drawnChannels = available;
        ++draws;
    }

protected:
    // The overrides above do not call the protected hooks, so these need only satisfy the base
    // class.
    void* AllocateVB(uint32_t, DynamicVBOChunkHandle&) override { return nullptr; }
    void* AllocateIB(uint32_t, DynamicVBOChunkHandle&) override { return nullptr; }
    void DrawChunkInternal(const DynamicVBOChunkHandle&, ShaderChannelMask, ShaderChannelMask, VertexDeclaration*,
                           DrawBuffersRange*, int, uint32_t, uint32_t) override
    {
    }
    void ReleaseChunkInternal(const DynamicVBOChunkHandle&, uint32_t, uint32_t) override {}
};

TEST(SpriteDrawing, SpriteMeshIsCopiedMirroredAndColouredIntoPerFrameGeometry)
{
    // Owns the mesh that the node below merely points to, so it has to outlive the draws.
    SpriteRenderData rd;
    SharedMeshData& mesh = *rd.meshData;
    SetSpriteMeshVertexCount(mesh, 4);
    SetSpriteMeshIndexCount(mesh, 6);
    // Two triangles forming a quad and sharing the edge between vertices 1 and 2.
    const uint16_t order[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(mesh.m_IndexBuffer.data(), order, sizeof(order));
    for (uint32_t i = 0; i < 4; ++i)
    {
        // No x or y is zero, so a missing flip shows as a wrong sign. Vertex 3 gets position (4,
        // 2, 0) and uv (0.75, 0.5).
        mesh.m_VertexData.MakeStrideIterator<Vector3f>(kShaderChannelVertex)[i] = Vector3f(float(i) + 1.0f, 2.0f, 0.0f);
        mesh.m_VertexData.MakeStrideIterator<Vector2f>(kShaderChannelTexCoord0)[i] = Vector2f(0.25f * float(i), 0.5f);
    }
    // Both flips are on. Red 1 and green 0 differ, which exposes swapped colour bytes, and both
    // values come out the same in gamma and linear space.
    const SpriteNodeData node = {&mesh, ColorRGBAf(1.0f, 0.0f, 1.0f, 1.0f), 1, 1, kSpriteMaskNone};

    // The strides are sums of channel sizes: 12 + 4 + 8 = 24 for position, colour and uv, and 12 +
    // 12 + 4 + 8 + 16 = 52 with normal and tangent. The normal also moves the colour from byte 12
    // to byte 24.
    struct Case
    {
        ShaderChannelMask requested;
        uint32_t stride;
        ShaderChannelMask drawn;
        size_t colorOffset, uvOffset;
    } cases[] = {
        {13, 24, 13, 12, 16},   // position, colour, uv
        {143, 52, 143, 24, 28}, // with a made-up normal and tangent
    };
    for (const Case& c : cases)
    {
        MemoryVBO vbo;
        DrawSpriteMesh(GetGfxDevice(), vbo, node, c.requested);
        ASSERT_EQ(c.stride, vbo.stride) << c.requested;
        EXPECT_EQ(4u, vbo.drawnVertices);
        EXPECT_EQ(6u, vbo.drawnIndices);
        EXPECT_EQ(c.drawn, vbo.drawnChannels);
        EXPECT_EQ(0, std::memcmp(order, vbo.indices.data(), sizeof(order))) << "indices are copied unchanged";
        // The last vertex starts at byte 72 or 156. Checking it rather than the first also catches
        // a wrong stride, which vertex 0 would hide.
        const uint8_t* last = vbo.vertices.data() + 3 * c.stride;
        Vector3f position;
        // Copied out instead of cast, because the byte buffer holds no Vector3f object to read
        // through.
        std::memcpy(&position, last, sizeof(position));
        EXPECT_EQ(Vector3f(-4.0f, -2.0f, 0.0f), position) << "flipped in x and y";
        EXPECT_EQ(255, last[c.colorOffset]);
        EXPECT_EQ(0, last[c.colorOffset + 1]);
        Vector2f uv;
        std::memcpy(&uv, last + c.uvOffset, sizeof(uv));
        EXPECT_EQ(Vector2f(0.75f, 0.5f), uv);
    }

    MemoryVBO refusing;
    refusing.refuse = true;
    // The refusal makes DrawSpriteMesh return before its release and draw steps, so the draw
    // counter stays at 0.
    DrawSpriteMesh(GetGfxDevice(), refusing, node, 13);
    EXPECT_EQ(0, refusing.draws) << "a refused chunk draws nothing";
}

TEST(SpriteDrawing, InstancingTakesTheColourAndFlipsOfNodesDrawnAsSprites)
{
    // The capabilities are global and are put back on the last line. The checks between use
    // EXPECT, which carries on after a failure, so that line is still reached.
    const uint32_t savedCaps = Instancing::gCaps;
    Instancing::gCaps = Instancing::kCapsSupported;
    GpuProgramParameters params;
    // The buffer holds two array elements of 32 bytes, 64 in all. Within an element the colour
    // takes bytes 0 to 15 and the flip bytes 16 to 23.
    const int cb = params.AddConstantBuffer("OrreryInstancing_Sprite", 64, 0, 1);
    const int st = params.AddStructParam(cb, "SpriteArray", 0, 32, 2);
    params.AddVectorParam("orrery_SpriteRendererColorArray", 0, 0, kShaderParamFloat, 4, cb, st, nullptr);
    params.AddVectorParam("orrery_SpriteFlipArray", 16, 0, kShaderParamFloat, 2, cb, st, nullptr);
    const GpuProgramParameters* stages[] = {&params};
    InstancingBatcher batcher;
    batcher.BuildFrom(stages, 1);
    // Zeroed first, so the mesh is null and flipX is 0; filling instances needs neither geometry
    // nor a device buffer.
    SpriteNodeData sprite = {};
    sprite.color = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
    sprite.flipY = 1;
    const Matrix4x4f world = Matrix4x4f::identity;
    // The callback is cast exactly as in RegisterSpriteInstancing, because its address identifies
    // the node as a sprite. The test therefore relies on that registration having run.
    const InstancingBatcher::NodeInstance node = {
        &world, 0.0f, nullptr, 0, reinterpret_cast<void (*)()>(&DrawSpriteRawFromNodeQueue), &sprite, 5};
    EXPECT_TRUE(Instancing::CheckNodeIsSprite(node));
    // Eight floats are one 32-byte array element, enough for the single instance filled here.
    float fill[8] = {};
    void* pointers[1] = {fill};
    batcher.FillNodeInstances(pointers, &node, 1);
    // A flip is stored as a sign: flipX 0 gives 1 and flipY 1 gives -1. Only six floats are
    // compared, since the last two belong to neither parameter.
    EXPECT_EQ((std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f, 1.0f, -1.0f}), std::vector<float>(fill, fill + 6));
    Instancing::gCaps = savedCaps;
}
} // namespace sprite_draw_tests
