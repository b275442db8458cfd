// Batched drawing on Mesa: 200 cubes drawn as one dynamic batch, as one static
// batch and GPU-instanced read back the same pixels as one draw per cube.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/InstancingBatcher.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Graphics/Mesh/StaticBatching.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <functional>
#include <memory>
#include <vector>

namespace gles_batching_tests
{
// One world unit is one pixel: 20 columns and 10 rows of 4-unit cells fill 80 by 40 exactly.
// Changing the grid means changing the size with it.
constexpr int kWidth = 80;
constexpr int kHeight = 40;
constexpr int kColumns = 20;
constexpr int kRows = 10;
constexpr int kCubes = kColumns * kRows;

// The world position in colour, so that a cube drawn in the wrong place shows.
const char* const kProgram =
    "#ifdef VERTEX\n#version 300 es\nin highp vec4 in_POSITION0;\nuniform highp mat4 orrery_ObjectToWorld;\n"
    "uniform highp mat4 orrery_MatrixVP;\nout highp vec3 world;\n"
    "void main() { vec4 w = orrery_ObjectToWorld * in_POSITION0; world = w.xyz; gl_Position = orrery_MatrixVP * w; "
    "}\n#endif\n#ifdef FRAGMENT\n#version 300 es\nin highp vec3 world;\nlayout(location = 0) out vec4 SV_Target0;\n"
    "void main() { SV_Target0 = vec4(fract(world.x / 16.0), fract(world.y / 8.0), 0.5 + world.z / 8.0, 1.0); "
    "}\n#endif\n";

// The same colours from instanced world matrices: fills of at most 128 instances.
const char* const kInstancedProgram =
    "#ifdef VERTEX\n#version 300 es\nin highp vec4 in_POSITION0;\nuniform highp mat4 orrery_MatrixVP;\n"
    "layout(std140) uniform OrreryInstancing_World { highp mat4 orrery_ObjectToWorldArray[128]; };\n"
    "out highp vec3 world;\nvoid main() { vec4 w = orrery_ObjectToWorldArray[gl_InstanceID] * in_POSITION0; "
    "world = w.xyz; gl_Position = orrery_MatrixVP * w; }\n#endif\n#ifdef FRAGMENT\n#version 300 es\nin highp vec3 "
    "world;\nlayout(location = 0) out vec4 SV_Target0;\n"
    "void main() { SV_Target0 = vec4(fract(world.x / 16.0), fract(world.y / 8.0), 0.5 + world.z / 8.0, 1.0); "
    "}\n#endif\n";

// Exactly representable corners, scales and offsets: the CPU and GPU transforms agree to the bit.
const float kCorner = 0.75f;

// Places a cube for all the drawing paths, which is what makes their pixels comparable. Cube 22
// has 22 % 3 = 1, so scale 1, and lies in column 2, row 1, with its centre at (10, 6, 0). The
// largest cubes reach 2 * 0.75 = 1.5 from the centre, less than half a cell, so neighbours never
// overlap.
Matrix4x4f CubeWorld(int index)
{
    Matrix4x4f world;
    const float scale = index % 3 == 0 ? 0.5f : (index % 3 == 1 ? 1.0f : 2.0f);
    world.SetScale(Vector3f(scale, scale, scale));
    world.Get(0, 3) = 4.0f * float(index % kColumns) + 2.0f;
    world.Get(1, 3) = 4.0f * float(index / kColumns) + 2.0f;
    return world;
}

// Holds the cube twice: on the CPU as corners, indices and a mesh, which the batching tests read,
// and in GPU buffers, which the one-by-one and instanced draws use. Each test draws a reference
// with DrawEachCube, draws the same scene its own way through Frame, and compares the two pixel
// arrays and the device's draw counters.
class GLESBatchingTest : public GLESDeviceFixture
{
protected:
    void SetUp() override
    {
        BeginMesaGLESTest(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
        m_Device = std::make_unique<GfxDeviceGLES>();
        ASSERT_TRUE(StartMesaGLESDevice(*m_Device, kWidth, kHeight));
        SetMainGfxDevice(m_Device.get()); // prepared values read the device's built-ins
        m_Program = BuildTestProgramGLES(*m_Device, kProgram, m_Outputs, m_Programs);
        ASSERT_TRUE(m_Program != nullptr && m_Program->IsSupported());
        VertexChannelsInfo info;
        // Position is the only channel: three floats, hence the stride of 12 bytes passed with
        // every vertex stream below.
        info.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
        m_Layout = m_Device->GetVertexDeclaration(info);

        // x varies fastest, then y, then z, and the index list relies on that order: corner 5 is 1
        // + 4, so x and z are positive and y is negative. Swapping the loops would scramble the
        // faces.
        for (int z : {-1, 1})
            for (int y : {-1, 1})
                for (int x : {-1, 1})
                    m_Corners.push_back(Vector3f(kCorner * float(x), kCorner * float(y), kCorner * float(z)));
        // Two triangles per face of the corner order x + 2y + 4z.
        m_Indices = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                     2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
        VertexChannelsLayout channels{};
        channels.channels[kShaderChannelVertex] = {kVertexFormatFloat, 3};
        VertexStreamsLayout streams{};
        streams.channelMasks[0] = 1u << kShaderChannelVertex;
        m_Mesh = ORRERY_NEW(SharedMeshData, kMemVertexData)(kMemVertexData);
        m_Mesh->m_VertexData.Resize(8, streams.channelMasks[0], 0, streams, channels);
        // Filled with the same corners in the same order as the GPU buffer, so one index list
        // serves both.
        StrideIterator<Vector3f> p = m_Mesh->m_VertexData.MakeStrideIterator<Vector3f>(kShaderChannelVertex);
        for (const Vector3f& corner : m_Corners)
            *p = corner, ++p;
        m_CubeVertices = CreateTestBufferGLES(*m_Device, m_Buffers, m_Corners.size() * sizeof(Vector3f),
                                              kGfxBufferTargetVertex, m_Corners.data());
        // 36 indices of 16 bits each, 72 bytes.
        m_CubeIndices =
            CreateTestBufferGLES(*m_Device, m_Buffers, m_Indices.size() * 2, kGfxBufferTargetIndex, m_Indices.data());
    }
    // Buffers and programs have to go while the device still exists, and the main-device pointer
    // is cleared before the device is ended.
    void TearDown() override
    {
        // googletest runs TearDown even when an assertion in SetUp failed, so the mesh may not
        // have been made yet.
        if (m_Mesh != nullptr)
            m_Mesh->Release();
        for (GfxBuffer* buffer : m_Buffers)
            m_Device->DeleteBuffer(buffer);
        m_Programs.clear();
        SetMainGfxDevice(nullptr);
        EndMesaGLESTest(m_Device);
    }

    // A clear, the camera and the program, then `draw`; the frame's pixels.
    std::vector<uint8_t> Frame(const std::function<void()>& draw, GlslGpuProgramGLES* program = nullptr,
                               size_t output = 0)
    {
        m_Device->SetViewport(RectT<int>(0, 0, kWidth, kHeight));
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        // Maps world x from 0 to 80 and y from 0 to 40 onto -1 to 1: x = 40 gives 40 * 2 / 80 - 1
        // = 0. The depth factor takes the cubes' z range of -1.5 to 1.5 to about -0.19 to 0.19,
        // well inside the clip volume.
        Matrix4x4f projection = Matrix4x4f::identity;
        projection.Get(0, 0) = 2.0f / kWidth;
        projection.Get(1, 1) = 2.0f / kHeight;
        projection.Get(2, 2) = 0.125f;
        projection.Get(0, 3) = -1.0f;
        projection.Get(1, 3) = -1.0f;
        m_Device->SetProjectionMatrix(projection);
        m_Device->SetViewMatrix(Matrix4x4f::identity);
        ShaderPropertySheet sheet;
        // `output` must belong to `program`: 0 is the fixture's own, and a program built later in
        // a test follows at 1.
        SetTestShadersGLES(*m_Device, program != nullptr ? program : m_Program, m_Outputs[output]->m_Params, sheet,
                           m_Values);
        draw();
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
        // ASSERT_TRUE needs a void function, so a failed capture is only recorded and the
        // zero-filled pixels are still returned.
        EXPECT_TRUE(m_Device->CaptureScreenshot(0, 0, kWidth, kHeight, pixels.data()));
        return pixels;
    }
    // Fits the fixture's program only; the instanced test takes the mask from its own output.
    ShaderChannelMask Channels() const { return ShaderChannelMask(m_Outputs[0]->m_ShaderChannels); }

    // The reference image: 200 separate draws of the same buffers, with the world matrix changed
    // before each.
    void DrawEachCube()
    {
        VertexStreamSource stream{m_CubeVertices, 12};
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangles;
        range.indexCount = uint32_t(m_Indices.size());
        range.vertexCount = 8;
        for (int i = 0; i < kCubes; ++i)
        {
            m_Device->SetWorldMatrix(CubeWorld(i));
            m_Device->DrawBuffers(m_CubeIndices, 2, &stream, 1, &range, 1, m_Layout, Channels());
        }
    }

    std::vector<std::unique_ptr<CreateGpuProgramOutput>> m_Outputs;
    // Owns the programs; `m_Program` merely points at one and dangles once this is cleared.
    std::vector<std::unique_ptr<GpuProgram>> m_Programs;
    std::vector<GfxBuffer*> m_Buffers;
    dynamic_array<uint8_t> m_Values;
    GlslGpuProgramGLES* m_Program = nullptr;
    VertexDeclaration* m_Layout = nullptr;
    std::vector<Vector3f> m_Corners;
    std::vector<uint16_t> m_Indices;
    // A counted reference, given back with Release and not deleted.
    SharedMeshData* m_Mesh = nullptr;
    GfxBuffer* m_CubeVertices = nullptr;
    GfxBuffer* m_CubeIndices = nullptr;
};

// Alpha is left out because the clear already sets it to 1 everywhere. Blue is 0.5 + z / 8, at
// least 0.3125 for these cubes, so a covered pixel counts even where red and green wrap to 0.
size_t LitPixels(const std::vector<uint8_t>& pixels)
{
    size_t lit = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        lit += pixels[i] != 0 || pixels[i + 1] != 0 || pixels[i + 2] != 0;
    return lit;
}

TEST_F(GLESBatchingTest, TwoHundredCubesInOneDynamicBatchMatchOneDrawPerCube)
{
    const std::vector<uint8_t> single = Frame([&] { DrawEachCube(); });
    // Two black frames would compare equal, so the reference must show something before the match
    // means anything.
    ASSERT_GT(LitPixels(single), size_t(kCubes)) << "the cubes are drawn at all";

    // The counter keeps running across frames, so the test looks at the difference and not the
    // value.
    const uint64_t batchesBefore = m_Device->GetFrameStats().GetDraw().dynamicBatches;
    const std::vector<uint8_t> batched = Frame(
        [&]
        {
            VertexBufferData vertices;
            GetVertexBufferData(*m_Mesh, vertices, 8);
            // The room for the whole batch is stated up front: 8 * 200 = 1600 vertices and 36 *
            // 200 = 7200 indices. Adding corners or cubes must raise these with them.
            m_Device->BeginDynamicBatching(Channels(), 1u << kShaderChannelVertex, 12, m_Layout, 8 * kCubes,
                                           m_Indices.size() * kCubes, kPrimitiveTriangles);
            // Each cube brings its own matrix and indices counted from 0, so no SetWorldMatrix
            // call is needed between them.
            for (int i = 0; i < kCubes; ++i)
                m_Device->DynamicBatchMesh(CubeWorld(i), vertices, 0, 8, m_Indices.data(), uint32_t(m_Indices.size()),
                                           0, 0xFFFFFFFFu);
            m_Device->EndDynamicBatching(kNoScaleTransform);
        });
    // Exactly one more: a batch split in two would give the same picture but fail here.
    EXPECT_EQ(batchesBefore + 1, m_Device->GetFrameStats().GetDraw().dynamicBatches);
    // Compares byte for byte, with no tolerance. A failure prints the two lit counts in place of
    // 12800 bytes.
    EXPECT_TRUE(single == batched) << "lit " << LitPixels(single) << " vs " << LitPixels(batched);
}

TEST_F(GLESBatchingTest, TwoHundredCubesInOneStaticBatchMatchOneDrawPerCube)
{
    // The combined mesh: every cube in world space, one sub-mesh each, back to back.
    std::vector<Vector3f> combined;
    // 16 bits are enough: the highest index is 1599.
    std::vector<uint16_t> indices;
    dynamic_array<SubMesh> subMeshes(kMemTempAlloc);
    for (int i = 0; i < kCubes; ++i)
    {
        SubMesh s;
        // An offset in bytes, not in indices, taken before this cube's data is appended. Cube 2
        // starts at byte 2 * 36 * 2 = 144 and at vertex 16.
        s.firstByte = uint32_t(indices.size() * 2);
        s.indexCount = uint32_t(m_Indices.size());
        s.firstVertex = uint32_t(combined.size());
        s.vertexCount = 8;
        subMeshes.push_back(s);
        // Shifts the cube's indices by the vertices already combined, so corner 3 of cube 1
        // becomes 11. This has to run before the corners are appended below, which changes
        // combined.size().
        for (uint16_t index : m_Indices)
            indices.push_back(uint16_t(index + combined.size()));
        const Matrix4x4f world = CubeWorld(i);
        for (const Vector3f& corner : m_Corners)
            combined.push_back(world.MultiplyPoint3(corner));
    }
    MeshBuffers buffers;
    buffers.indexBuffer =
        CreateTestBufferGLES(*m_Device, m_Buffers, indices.size() * 2, kGfxBufferTargetIndex, indices.data());
    buffers.vertexStreams[0] = {CreateTestBufferGLES(*m_Device, m_Buffers, combined.size() * sizeof(Vector3f),
                                                     kGfxBufferTargetVertex, combined.data()),
                                12};
    buffers.vertexStreamCount = 1;
    buffers.vertexDecl = m_Layout;
    std::vector<BatchInstanceData> instances;
    // Instance i refers to sub-mesh i, in ascending order, so consecutive instances cover adjacent
    // index ranges and can be joined into one draw.
    for (int i = 0; i < kCubes; ++i)
        instances.push_back(BatchInstanceData{uint32_t(i), i});

    const std::vector<uint8_t> single = Frame([&] { DrawEachCube(); });
    // Read after the reference frame, whose own draws must not count.
    const uint32_t drawsBefore = m_Device->GetFrameStats().GetDraw().batches;
    const std::vector<uint8_t> batched = Frame(
        [&]
        {
            // The vertices are already in world space, so any matrix but identity would move the
            // cubes twice.
            RenderStaticBatch(*m_Device, Matrix4x4f::identity, subMeshes, buffers, instances.data(), instances.size(),
                              Channels());
        });
    EXPECT_EQ(drawsBefore + 1, m_Device->GetFrameStats().GetDraw().batches) << "one draw call";
    EXPECT_TRUE(single == batched) << "lit " << LitPixels(single) << " vs " << LitPixels(batched);
}
TEST_F(GLESBatchingTest, TwoHundredCubesDrawnInstancedMatchOneDrawPerCube)
{
    // Appended behind the fixture's program, so its output is number 1 here and in the call to
    // Frame.
    GlslGpuProgramGLES* instanced = BuildTestProgramGLES(*m_Device, kInstancedProgram, m_Outputs, m_Programs);
    ASSERT_TRUE(instanced != nullptr && instanced->IsSupported());
    const GpuProgramParameters* stages[] = {m_Outputs[1]->m_Params};
    InstancingBatcher batcher;
    // The limit comes from the program's parameters: 128 is the length of the matrix array
    // declared in the shader.
    batcher.BuildFrom(stages, 1);
    ASSERT_EQ(128u, batcher.GetMaxInstances());
    std::vector<Matrix4x4f> worlds;
    for (int i = 0; i < kCubes; ++i)
        worlds.push_back(CubeWorld(i));
    ShaderPropertySheet instances;
    Tintwork::FastPropertyName matrices;
    // Has to match the array's name in the shader's uniform block, or the matrices would not be
    // found.
    matrices.Init("orrery_ObjectToWorldArray");
    // All 200 matrices are set at once, more than one fill holds; dividing them is left to the
    // batcher.
    instances.SetArrayProperty(matrices, kShaderPropMatrix, worlds.data(), kCubes);

    const std::vector<uint8_t> single = Frame([&] { DrawEachCube(); });
    const uint32_t drawsBefore = m_Device->GetFrameStats().GetDraw().batches;
    const std::vector<uint8_t> drawn = Frame(
        [&]
        {
            VertexStreamSource stream{m_CubeVertices, 12};
            DrawBuffersRange range;
            range.indexCount = uint32_t(m_Indices.size());
            range.vertexCount = 8;
            batcher.RenderInstances(*m_Device, instances, m_CubeIndices, 2, &stream, 1, m_Layout, range,
                                    ShaderChannelMask(m_Outputs[1]->m_ShaderChannels));
        },
        instanced, 1);
    // 200 cubes at no more than 128 a fill need two draws. The matching pixels also show that the
    // second draw starts at matrix 128 and not at 0 again.
    EXPECT_EQ(drawsBefore + 2, m_Device->GetFrameStats().GetDraw().batches) << "128 and 72 instances";
    EXPECT_TRUE(single == drawn) << "lit " << LitPixels(single) << " vs " << LitPixels(drawn);
}
} // namespace gles_batching_tests
