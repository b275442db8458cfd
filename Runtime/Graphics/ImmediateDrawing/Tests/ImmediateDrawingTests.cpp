/*
 * Tests the immediate drawing helpers against fake devices that record calls instead of rendering.
 * Each fake installs itself as the global main and real device for its lifetime, so code that
 * looks the device up reaches the recorder, and a test then compares the recorded vectors, frame
 * statistics and log lines with hand-worked values. The line tests need no device and check the
 * arrays and vertex bytes directly. The fence tests decide which fences have passed and follow
 * reference counts, completion counts and releases through the pool. Global state changed by a
 * test, such as the capabilities or the pool steps, has to be put back before the next one runs.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/VertexData.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/ImmediateDrawing/DrawUtil.h"
#include "Runtime/Graphics/ImmediateDrawing/GPUFencePool.h"
#include "Runtime/Graphics/ImmediateDrawing/GraphicsHelper.h"
#include "Runtime/Graphics/ImmediateDrawing/LineBuilder.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace immediate_drawing_tests
{
// Keeps what a chunk was released with and counts its draws.
class RecordingVBO : public DynamicVBO
{
public:
    explicit RecordingVBO(GfxDevice* owner) : DynamicVBO(owner) {}
    // Stands in for the vertex memory of the chunk. The next vertex allocation refills it, so it
    // holds the latest chunk only.
    std::vector<uint8_t> storage;
    std::vector<uint8_t> released;
    int draws = 0;
    DynamicVBOChunk record;

    // Every handle resolves to the same record, so this fake can follow one chunk at a time.
    DynamicVBOChunk* HandleToChunk(const DynamicVBOChunkHandle&, bool) override { return &record; }

protected:
    void* AllocateVB(uint32_t bytes, DynamicVBOChunkHandle&) override
    {
        // Sized before its address is handed out, because a later assign may move the data and
        // leave the old pointer dangling.
        storage.assign(bytes, 0);
        return storage.data();
    }
    void* AllocateIB(uint32_t bytes, DynamicVBOChunkHandle&) override
    {
        indexStorage.assign(bytes, 0);
        return indexStorage.data();
    }
    void DrawChunkInternal(const DynamicVBOChunkHandle&, ShaderChannelMask, ShaderChannelMask, VertexDeclaration*,
                           DrawBuffersRange*, int, uint32_t, uint32_t) override
    {
        draws++;
    }
    void ReleaseChunkInternal(const DynamicVBOChunkHandle&, uint32_t vertices, uint32_t) override
    {
        // Copies with the quad's 20-byte stride whatever the chunk was made with, so `released`
        // suits quads; the text mesh test, with 24-byte vertices, reads `storage` instead.
        released.assign(storage.begin(), storage.begin() + std::ptrdiff_t(vertices * GraphicsHelper::kQuadVertexSize));
    }

public:
    std::vector<uint8_t> indexStorage;
};

// A null device that notes its draws and clears in vectors. The constructor and destructor pair up
// the global device pointers and the graphics capabilities, so a test may change the capabilities
// freely while one of these is alive.
class DrawingDevice : public NullGfxDevice
{
public:
    DrawingDevice()
    {
        // A copy taken before the test can alter the global capabilities; the destructor writes it
        // back.
        m_SavedCaps = GetGraphicsCaps();
        SetMainGfxDevice(this);
        SetRealGfxDevice(this);
    }
    ~DrawingDevice() override
    {
        // The globals must not keep pointing at a device that is being destroyed.
        SetMainGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
    }
    // Keeps a second pointer to the new buffer so tests can inspect it; `vbo` is null until this
    // has run.
    DynamicVBO* CreateDynamicVBO() override { return vbo = new RecordingVBO(this); }
    void DrawNullGeometry(GfxPrimitiveType, int vertexCount, int instanceCount) override
    {
        // One number for each draw: 6 vertices in 4 instances are stored as 24.
        nullDraws.push_back(vertexCount * instanceCount);
    }
    void Clear(GfxClearFlags flags, const ColorRGBAf&, float, uint32_t) override { clears.push_back(flags); }
    void DrawNullGeometryIndirect(GfxPrimitiveType, ComputeBufferID buffer, uint32_t offset) override
    {
        // Packs buffer and offset into one number, so buffer 5 at offset 16 reads 5016. The two
        // stay distinguishable while offsets are below 1000.
        indirectDraws.push_back(buffer.m_ID * 1000 + offset);
    }
    void DrawBuffers(GfxBuffer* indexBuffer, int, const VertexStreamSource*, int, const DrawBuffersRange* ranges,
                     int rangeCount, VertexDeclaration*, ShaderChannelMask) override
    {
        // Adds one entry for each range, with -1 marking a draw that came without an index buffer.
        for (int i = 0; i < rangeCount; i++)
            bufferDraws.push_back(indexBuffer != nullptr ? int(ranges[i].indexCount) : -1);
    }
    // Lets one device pose as different renderers, which is how the text mesh test reaches both of
    // its paths.
    void SetRenderer(GfxDeviceRenderer renderer) { m_Renderer = renderer; }
    RecordingVBO* vbo = nullptr;
    std::vector<uint32_t> indirectDraws;
    std::vector<int> bufferDraws;
    std::vector<int> nullDraws;
    std::vector<uint32_t> clears;

private:
    GraphicsCaps m_SavedCaps;
};

TEST(GraphicsHelper, TheQuadCoversTheRectangleAndFlipsItsVerticalTextureCoordinate)
{
    DrawingDevice device;
    for (bool flip : {false, true})
    {
        DynamicVBOChunkHandle chunk;
        ASSERT_TRUE(GraphicsHelper::CreateQuadChunk(device, flip, Rectf(0.25f, 0.5f, 0.5f, 0.25f), chunk));
        // Checked before the copy below, which would otherwise read past the end of a shorter
        // buffer.
        ASSERT_EQ(4u * GraphicsHelper::kQuadVertexSize, device.vbo->released.size());
        float v[4][5];
        std::memcpy(v, device.vbo->released.data(), sizeof(v));
        const float expected[4][5] = {{0, 0, 0.1f, 0.25f, 0.5f},
                                      {0, 1, 0.1f, 0.25f, 0.75f},
                                      {1, 1, 0.1f, 0.75f, 0.75f},
                                      {1, 0, 0.1f, 0.75f, 0.5f}};
        for (int i = 0; i < 4; i++)
            for (int k = 0; k < 5; k++)
            {
                float want = expected[i][k];
                // Value 4 of a vertex is v, the one value a flip changes: 0.5 and 0.75 trade
                // places.
                if (flip && k == 4)
                    want = expected[i][k] == 0.5f ? 0.75f : 0.5f;
                EXPECT_FLOAT_EQ(want, v[i][k]) << "flip " << flip << " vertex " << i << " value " << k;
            }
        GraphicsHelper::RenderQuadChunk(device, 9, chunk);
    }
}

// Two instances without instancing support are refused with a log message, while a single instance
// still draws. Support is then switched on and four instances go through.
TEST(DrawUtil, ProceduralInstancesNeedInstancingSupport)
{
    DrawingDevice device;
    GetGraphicsCaps().m_HasInstancing = false;
    // Held by value, so the draws that follow cannot change the numbers they are compared with.
    const GfxDeviceStats::DrawStats before = device.GetFrameStats().GetDraw();
    {
        LogCapture log;
        DrawUtil::DrawProcedural(kPrimitiveTriangles, 3, 2);
        EXPECT_TRUE(log.Contains("Can't do instanced Graphics.DrawProcedural"));
    }
    EXPECT_TRUE(device.nullDraws.empty());
    DrawUtil::DrawProcedural(kPrimitiveTriangles, 3, 1);
    GetGraphicsCaps().m_HasInstancing = true;
    DrawUtil::DrawProcedural(kPrimitiveTriangles, 6, 4);
    // The refused draw left no entry: 3 x 1 gives 3 and 6 x 4 gives 24.
    EXPECT_EQ((std::vector<int>{3, 24}), device.nullDraws);
    const GfxDeviceStats::DrawStats& after = device.GetFrameStats().GetDraw();
    // Two draws reached the device, so batches and calls rise by two; the refused one is not
    // counted although `before` was taken ahead of it.
    EXPECT_EQ(before.batches + 2, after.batches);
    EXPECT_EQ(before.calls + 2, after.calls);
    // The vertices of both draws with their instances: 3 + 24 = 27.
    EXPECT_EQ(before.vertices + 27, after.vertices);
    EXPECT_EQ(before.triangles + 27, after.triangles);
}

// The first three cases each lack one requirement, in turn instancing, compute support and a valid
// buffer, and expect a logged error with no draw. The last has all three and expects a draw with a
// silent log.
TEST(DrawUtil, IndirectProceduralDrawsNeedInstancingComputeAndABuffer)
{
    DrawingDevice device;
    struct Case
    {
        bool instancing;
        uint32_t shaderCaps;
        uint32_t buffer;
        const char* error;
    } cases[] = {{false, kShaderCapsCompute, 5, "Can't do indirect Graphics.DrawProcedural"},
                 {true, 0, 5, "Can't do indirect Graphics.DrawProcedural"},
                 {true, kShaderCapsCompute, 0, "Graphics.DrawProceduralIndirect with invalid buffer"},
                 {true, kShaderCapsCompute, 5, nullptr}};
    for (const Case& c : cases)
    {
        GetGraphicsCaps().m_HasInstancing = c.instancing;
        GetGraphicsCaps().m_ShaderCaps = c.shaderCaps;
        // The device outlives the cases, so its record is emptied to keep one case's draw out of
        // the next one's check.
        device.indirectDraws.clear();
        const GfxDeviceStats::DrawStats before = device.GetFrameStats().GetDraw();
        // Created inside the loop, so the message counts below cover this case alone.
        LogCapture log;
        DrawUtil::DrawProceduralIndirect(kPrimitiveTriangles, ComputeBufferID(c.buffer), 16);
        const GfxDeviceStats::DrawStats& after = device.GetFrameStats().GetDraw();
        if (c.error != nullptr)
        {
            // Exactly one message is expected, so a repeated report fails as well as a missing
            // one.
            EXPECT_EQ(1u, log.CountContaining(c.error)) << c.error;
            EXPECT_TRUE(device.indirectDraws.empty()) << c.error;
            EXPECT_EQ(before.calls, after.calls) << c.error;
            continue;
        }
        EXPECT_EQ(0u, log.Count());
        EXPECT_EQ((std::vector<uint32_t>{5016}), device.indirectDraws);
        // The counts of an indirect draw lie in the buffer, not in the call, and each statistic is
        // expected to rise by just one.
        EXPECT_EQ(before.batches + 1, after.batches);
        EXPECT_EQ(before.calls + 1, after.calls);
        EXPECT_EQ(before.triangles + 1, after.triangles);
        EXPECT_EQ(before.trianglesTotal + 1, after.trianglesTotal);
        EXPECT_EQ(before.vertices + 1, after.vertices);
    }
}

// Position, colour and first texture coordinate: a text mesh's channels.
DefaultMeshVertexFormat g_TextFormat((1u << kShaderChannelVertex) | (1u << kShaderChannelColor) |
                                     (1u << kShaderChannelTexCoord0));

// Draws the same four-vertex mesh through both paths. Metal is expected to copy vertices and
// indices into a dynamic chunk, and the OpenGL ES renderer to draw from index and vertex buffers
// without touching the dynamic ones.
TEST(DrawUtil, TextMeshesGoThroughDynamicGeometryOnMetalAndTheirOwnBuffersElsewhere)
{
    DrawingDevice device;
    // Called for its side effect: it makes the device create the recording buffer, which
    // `device.vbo` is read from below even when nothing has been drawn.
    device.GetDynamicVBO();
    // Comes before the format is looked up, since the draws below rely on a format that is not
    // null.
    InitializeMeshVertexFormatManager();
    ASSERT_NE(nullptr, g_TextFormat.GetVertexFormat());
    Mesh* mesh = Object::Produce<Mesh>();
    const Vector3f positions[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // Each vertex has its own red and the last one its own alpha, so swapped vertices or mixed-up
    // channels show in the comparison.
    const ColorRGBA32 colours[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {9, 8, 7, 6}};
    const float uvs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    mesh->SetVertices(positions, 4);
    mesh->SetColors(colours, 4);
    mesh->SetUv(0, uvs, 2, 4);
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    const ShaderChannelMask channels = g_TextFormat.GetChannels();

    // Without indices nothing is drawn on either path.
    for (GfxDeviceRenderer renderer : {kGfxRendererMetal, kGfxRendererOpenGLES3x})
    {
        device.SetRenderer(renderer);
        DrawUtil::DrawTextMeshRaw(channels, *mesh, g_TextFormat);
    }
    // Read through the recorder to show that neither renderer drew, whichever path it took.
    EXPECT_EQ(0, device.vbo->draws);
    EXPECT_TRUE(device.bufferDraws.empty());

    ASSERT_TRUE(mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles));
    device.SetRenderer(kGfxRendererMetal);
    DrawUtil::DrawTextMeshRaw(channels, *mesh, g_TextFormat);
    EXPECT_EQ(1, device.vbo->draws);
    EXPECT_TRUE(device.bufferDraws.empty());
    // The default layout: position (12 bytes), colour (4), texture coordinate (8).
    uint32_t offsets[kShaderChannelCount] = {};
    // Also fills `offsets`, so the checks below find each channel where the layout puts it instead
    // of assuming positions in the vertex.
    const uint32_t stride = CalculateVertexSize(channels, VertexLayouts::kVertexChannelsDefault, offsets);
    ASSERT_EQ(24u, stride);
    // Guards the reads in the loop: four vertices of 24 bytes need 96 bytes.
    ASSERT_GE(device.vbo->storage.size(), 4u * stride);
    for (int v = 0; v < 4; v++)
    {
        const uint8_t* vertex = device.vbo->storage.data() + v * stride;
        Vector3f position;
        ColorRGBA32 colour;
        float uv[2];
        // Copied out with memcpy because a byte buffer gives no typed objects to point at.
        std::memcpy(&position, vertex + offsets[kShaderChannelVertex], sizeof(position));
        std::memcpy(&colour, vertex + offsets[kShaderChannelColor], sizeof(colour));
        std::memcpy(uv, vertex + offsets[kShaderChannelTexCoord0], sizeof(uv));
        EXPECT_EQ(positions[v], position) << v;
        EXPECT_EQ(colours[v].a, colour.a) << v;
        EXPECT_EQ(colours[v].r, colour.r) << v;
        EXPECT_EQ(uvs[2 * v], uv[0]) << v;
        EXPECT_EQ(uvs[2 * v + 1], uv[1]) << v;
    }
    ASSERT_GE(device.vbo->indexStorage.size(), sizeof(indices));
    // Six 16-bit indices are 12 bytes; indices widened to 32 bits would not match byte for byte.
    EXPECT_EQ(0, std::memcmp(indices, device.vbo->indexStorage.data(), sizeof(indices))) << "16-bit indices";

    // Other renderers draw sub-mesh 0 from the mesh's buffers.
    device.SetRenderer(kGfxRendererOpenGLES3x);
    DrawUtil::DrawTextMeshRaw(channels, *mesh, g_TextFormat);
    // Still the one draw from the Metal pass, so this path added nothing to the dynamic buffer.
    EXPECT_EQ(1, device.vbo->draws);
    EXPECT_EQ((std::vector<int>{6}), device.bufferDraws);
    // The mesh was produced by hand, so the test destroys it, while the device is still installed.
    DestroySingleObject(mesh);
}

// Drops w, which StoreLineData sets to 1, so that positions compare as three components.
Vector3f SlotPosition(const LineBuilderData& data, size_t slot)
{
    const Vector4f& p = data.positions[slot];
    return Vector3f(p.x, p.y, p.z);
}

// The points form a 3-4-5 triangle, so the closed length is 12 and a segment counted twice or left
// out shows at once. The matrix moves z by 1 to prove that points are transformed before they are
// stored.
TEST(LineBuilder, ALoopWrapsItsPointsAroundAndCountsEachSegmentOnce)
{
    const Vector3f points[3] = {Vector3f(0, 0, 1), Vector3f(3, 0, 1), Vector3f(3, 4, 1)};
    LineBuilderData data;
    data.loop = 1;
    float total = 0.0f;
    Matrix4x4f shift;
    shift.SetTranslate(Vector3f(0, 0, 1));
    StoreLineData(data, total, shift, points, 3, 0.5f);
    ASSERT_EQ(6u, data.pointCount);
    // Which input point each slot holds: the last one first, then all three, then the first two
    // again.
    const int order[6] = {2, 0, 1, 2, 0, 1};
    for (size_t slot = 0; slot < 6; slot++)
    {
        const Vector3f want = points[order[slot]] + Vector3f(0, 0, 1);
        const Vector3f got = SlotPosition(data, slot);
        EXPECT_FLOAT_EQ(want.x, got.x) << slot;
        EXPECT_FLOAT_EQ(want.y, got.y) << slot;
        EXPECT_FLOAT_EQ(want.z, got.z) << slot;
    }
    EXPECT_FLOAT_EQ(12.0f, total);
    // Slot 2 is the side from point 0 to 1, slot 3 from 1 to 2, slot 4 the closing side. The other
    // slots repeat sides and hold 0.
    const float lengths[6] = {0, 0, 3, 4, 5, 0};
    for (size_t slot = 0; slot < 6; slot++)
        EXPECT_FLOAT_EQ(lengths[slot], data.segmentLengths[slot]) << slot;
    // Length 3 over twice the width of 0.5 is 3.
    EXPECT_FLOAT_EQ(3.0f, data.lengthToWidthRatios[2]);
}

// With no usable segment anywhere, every slot falls back to +x. The ratios are 0 and so ask for
// full blending, but the mean of equal directions is the same direction.
TEST(LineBuilder, EqualPointsFallBackToTheXDirectionAndAMinimalLength)
{
    const Vector3f points[3] = {Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    for (int alignment : {0, 1})
    {
        LineBuilderData data;
        data.alignment = alignment;
        float total = 0.0f;
        StoreLineData(data, total, Matrix4x4f::identity, points, 3, 1.0f);
        EXPECT_FLOAT_EQ(1e-6f, total);
        // Side of +x: (0, 1) seen from the view (z raised to 0.01), (0, -1) aligned to the transform.
        for (size_t slot = 0; slot < 3; slot++)
        {
            EXPECT_NEAR(0.0f, data.sideDirections[slot].x, 1e-6f);
            EXPECT_NEAR(alignment == 1 ? -1.0f : 1.0f, data.sideDirections[slot].y, 1e-6f);
        }
    }
}

// Covers three shapes: a straight line, where the slopes match and the offset is the negated side,
// a right-angle bend, where the edges meet, and a single segment without a corner.
TEST(LineBuilder, CornerOffsetsMeetAtTheMiterOfABendAndStayPutOnAStraightLine)
{
    LineBuilderData straight;
    straight.alignment = 1;
    float total = 0.0f;
    const Vector3f line[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 0, 0)};
    StoreLineData(straight, total, Matrix4x4f::identity, line, 3, 0.5f);
    // Two unit segments; an open line counts every slot except the first.
    EXPECT_FLOAT_EQ(2.0f, total);
    EXPECT_NEAR(0.0f, straight.cornerOffsets[0].x, 1e-6f);
    // Both sides are (0, -1), so the offset is their negative, (0, 1).
    EXPECT_NEAR(1.0f, straight.cornerOffsets[0].y, 1e-6f);

    LineBuilderData bend;
    bend.alignment = 1;
    const Vector3f corner[3] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(2, 2, 0)};
    // A width of 0.1 gives ratios of 2 / 0.2 = 10, well above 1, so the perpendicular sides are
    // not blended before the corner is worked out.
    StoreLineData(bend, total, Matrix4x4f::identity, corner, 3, 0.1f);
    EXPECT_NEAR(1.0f, bend.sideDirections[2].x, 1e-6f);
    // The tolerance is wider here because the vertical edge has its slope cut to 1e5, which puts x
    // at about -1.00001.
    EXPECT_NEAR(-1.0f, bend.cornerOffsets[0].x, 1e-4f);
    EXPECT_NEAR(1.0f, bend.cornerOffsets[0].y, 1e-4f);

    // Two points: no corner offsets at all.
    LineBuilderData two;
    // Takes the first two points of the straight line, one unit apart, which explains the total of
    // 1 below.
    StoreLineData(two, total, Matrix4x4f::identity, line, 2, 0.5f);
    EXPECT_EQ(2u, two.pointCount);
    EXPECT_EQ(0.0f, two.cornerOffsets[0].x);
    EXPECT_FLOAT_EQ(1.0f, total);
}

// Writes one vertex in each layout and compares the cursor's advance and the bytes. The
// translation of (1, 2, 3) moves positions but must leave the normal and the tangent alone.
TEST(LineBuilder, VerticesAre24BytesOr52WithTangents)
{
    uint8_t buffer[64] = {};
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(1, 2, 3));
    const ColorRGBA32 color(10, 20, 30, 40);
    uint8_t* cursor = buffer;
    WriteLineVertex<false>(cursor, matrix, Vector3f(1, 1, 1), color, 0.5f, 0.25f, Vector2f(0.6f, 0.8f));
    EXPECT_EQ(24, cursor - buffer);
    float f[13];
    std::memcpy(f, buffer, 12);
    EXPECT_EQ(2.0f, f[0]);
    // z is 1 moved by 3; the point lands on (2, 3, 4).
    EXPECT_EQ(4.0f, f[2]);
    // The colour follows directly after the 12 bytes of position.
    EXPECT_EQ(0, std::memcmp(buffer + 12, &color, 4));

    cursor = buffer;
    WriteLineVertex<true>(cursor, matrix, Vector3f(0, 0, 0), color, 0.5f, 0.25f, Vector2f(0.6f, 0.8f));
    EXPECT_EQ(52, cursor - buffer);
    std::memcpy(f, buffer, 24);
    // Jumps over the four colour bytes at 24 to 27, so `f` holds position, normal, texture
    // coordinate and tangent as twelve floats in a row.
    std::memcpy(f + 6, buffer + 28, 24);
    const float expected[12] = {1, 2, 3, 0, 0, 1, 0.5f, 0.25f, 0.8f, -0.6f, 0, 1};
    for (int i = 0; i < 12; i++)
        EXPECT_FLOAT_EQ(expected[i], f[i]) << i;
}

// A full viewport must reach the device's own clear, and one shifted by a pixel must not. The
// recorder notes device clears only, so the second call is seen by the count staying at one.
TEST(GraphicsHelper, OnlyAWholeViewportIsClearedByTheDevice)
{
    DrawingDevice device;
    Tintwork::ShaderPassContext context;
    // Kept at 1 or more so the viewport is not empty if the null device reports a surface of size
    // zero.
    const int width = std::max(device.GetActiveRenderSurfaceWidth(), 1);
    const int height = std::max(device.GetActiveRenderSurfaceHeight(), 1);
    device.SetViewport(RectT<int>(0, 0, width, height));
    GraphicsHelper::Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0, context);
    EXPECT_EQ((std::vector<uint32_t>{kGfxClearAll}), device.clears);
    // A partial viewport takes the quad path, which needs the clear shader's eight passes.
    device.SetViewport(RectT<int>(1, 0, width, height));
    GraphicsHelper::Clear(kGfxClearDepth, ColorRGBAf(0, 0, 0, 1), 1.0f, 0, context);
    EXPECT_EQ(1u, device.clears.size());
    // The quad path either leaves before changing this flag or restores it, so it must read the
    // same afterwards.
    EXPECT_TRUE(context.stencilStateEnabled);
}

// Reports the fences in `unfinished` as not yet passed and records the releases.
class FenceDevice : public NullGfxDevice
{
public:
    // Installs itself globally, as the pool's queries and releases have to arrive at the overrides
    // below.
    FenceDevice()
    {
        SetMainGfxDevice(this);
        SetRealGfxDevice(this);
    }
    ~FenceDevice() override
    {
        SetMainGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
    }
    bool HasGPUFencePassedImpl(void* fence) const override
    {
        // A fence passes unless it is listed, so an empty list means that all of them have passed.
        return std::find(unfinished.begin(), unfinished.end(), fence) == unfinished.end();
    }
    // The overridden method is const, which is why `released` is mutable.
    void ReleaseGPUFenceImpl(void* fence) const override { released.push_back(fence); }
    std::vector<void*> unfinished;
    mutable std::vector<void*> released;
};

// Follows three fences: one that passes while held, one that passes late, and one whose holder
// lets go first. A completion count of 1 means pending and 2 means completed. The device fence is
// released only once it has passed and nobody holds it.
TEST(GPUFencePool, PassedFencesCompleteOnceAndTheirRecordsComeBackAfterTheLastReference)
{
    FenceDevice device;
    GPUFencePool::Initialize();
    GPUFencePool* pool = GPUFencePool::Get();
    ASSERT_NE(nullptr, pool);
    // Only the addresses are used, as distinct device fence values; the integers are never read.
    int tokens[3];
    GPUFenceInternals* done = pool->AcquireFence();
    GPUFenceInternals* waiting = pool->AcquireFence();
    GPUFenceInternals* dropped = pool->AcquireFence();
    done->deviceFence = &tokens[0];
    waiting->deviceFence = &tokens[1];
    dropped->deviceFence = &tokens[2];
    device.unfinished = {&tokens[1]};
    dropped->Release(); // its holder lets go before the device is done

    GPUFencePool::ClearCompletedFencesInternal();
    EXPECT_EQ(2, done->completionCount.load());
    EXPECT_EQ(1, waiting->completionCount.load()) << "an unfinished fence waits";
    EXPECT_EQ(std::vector<void*>{&tokens[2]}, device.released) << "only the fence nobody holds is released";
    // Run again with nothing new to find, to show that a second sweep does not raise the counts.
    GPUFencePool::ClearCompletedFencesInternal();
    EXPECT_EQ(2, done->completionCount.load()) << "a completed fence is counted once";
    EXPECT_EQ(1, waiting->completionCount.load());

    device.unfinished.clear();
    GPUFencePool::ClearCompletedFencesInternal();
    EXPECT_EQ(2, waiting->completionCount.load()) << "found on the stack it was moved to";
    // Both have completed by now, so dropping the last reference releases the device fence at
    // once, in the order of these calls.
    done->Release();
    waiting->Release();
    EXPECT_EQ((std::vector<void*>{&tokens[2], &tokens[0], &tokens[1]}), device.released);
    EXPECT_EQ(nullptr, done->deviceFence);

    // Returned records are handed out again, fresh.
    GPUFenceInternals* again = pool->AcquireFence();
    // Any of the three records will do, so the test does not depend on the order in which the pool
    // hands them out.
    EXPECT_TRUE(again == done || again == waiting || again == dropped);
    EXPECT_EQ(1, again->completionCount.load());
    again->Release();
    GPUFencePool::Cleanup();
    EXPECT_EQ(nullptr, GPUFencePool::Get());
    GPUFencePool::Cleanup(); // a missing pool is fine
}

// Works the pool through its installed table of steps instead of by direct calls, from creation to
// cleanup, and checks after each stage that the pool exists or is gone.
TEST(GPUFencePool, TheDeviceStepsCreateClearAndDestroyThePool)
{
    FenceDevice device;
    // The table is global, so it is copied here and written back at the end for the tests that
    // follow.
    const GPUFencePoolSteps before = GetGPUFencePoolSteps();
    GPUFencePool::InstallDeviceSteps();
    const GPUFencePoolSteps& steps = GetGPUFencePoolSteps();
    // Stops the test before an uninstalled step is called through a null pointer.
    ASSERT_NE(nullptr, steps.initialize);
    EXPECT_FALSE(steps.exists());
    steps.initialize();
    EXPECT_TRUE(steps.exists());
    GPUFenceInternals* fence = GPUFencePool::Get()->AcquireFence();
    // The references another thread's holder takes and drops.
    const int32_t held = fence->refCount.load();
    steps.addFenceReference(fence);
    // Compared with the count read beforehand, so the check does not rest on how many references a
    // new fence starts with.
    EXPECT_EQ(held + 1, fence->refCount.load());
    steps.releaseFenceReference(fence);
    EXPECT_EQ(held, fence->refCount.load());
    steps.clearCompletedFences();
    EXPECT_EQ(2, fence->completionCount.load());
    // Gives back the reference from AcquireFence before the cleanup takes the pool away.
    fence->Release();
    steps.cleanup();
    EXPECT_FALSE(steps.exists());
    GPUFencePool::RemoveDeviceSteps();
    EXPECT_EQ(nullptr, GetGPUFencePoolSteps().initialize);
    GetGPUFencePoolSteps() = before;
}
} // namespace immediate_drawing_tests
