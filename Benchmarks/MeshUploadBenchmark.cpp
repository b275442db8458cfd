// A mesh of 65,536 vertices (positions and normals, 16-bit indices) uploaded
// by Mesh::CreateMesh through the OpenGL ES device on Mesa, beside
// glBufferData of the same bytes on two buffers (the floor).
#include <benchmark/benchmark.h>

#include "Platform/OpenGLES/EAGLContext.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/utilities/TextureIdMap.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/RuntimeInitialize.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace mesh_upload_benchmark
{
// 256 * 256 vertices, the most that 16-bit indices can address: the last one is 65535.
constexpr uint32_t kVertexCount = 65536;
GfxDeviceGLES* g_Device = nullptr;
Mesh* g_Mesh = nullptr;

// Builds a flat 256 by 256 grid with all normals along +y. Vertex i lies at x = i % 256 and z = i
// / 256, so vertex 515 is at (3, 0, 2).
Mesh* MakeMesh()
{
    std::vector<Vector3f> positions(kVertexCount), normals(kVertexCount, Vector3f(0.0f, 1.0f, 0.0f));
    for (uint32_t i = 0; i < kVertexCount; i++)
        positions[i] = Vector3f(float(i % 256), 0.0f, float(i / 256));
    std::vector<uint16_t> indices;
    // Stepping two rows at a time still uses every vertex but makes only 128 rows of 255 quads.
    // That gives 195,840 indices, or 391,680 bytes.
    for (uint32_t row = 0; row + 1 < 256; row += 2)
        for (uint32_t column = 0; column + 1 < 256; column++)
        {
            const uint16_t a = uint16_t(row * 256 + column);
            // The largest value is d at row 254, column 254: 65278 + 257 = 65535, which just fits
            // in 16 bits.
            const uint16_t b = uint16_t(a + 1), c = uint16_t(a + 256), d = uint16_t(a + 257);
            // Two triangles that share the edge b-c and have the same winding.
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    Mesh* mesh = Object::Produce<Mesh>();
    mesh->SetVertices(positions.data(), positions.size());
    mesh->SetNormals(normals.data(), normals.size());
    mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles);
    return mesh;
}

// Both benchmarks report their throughput from this sum of vertex and index bytes, which keeps
// their rates comparable.
size_t UploadBytes(const Mesh& mesh)
{
    return mesh.GetVertexData().GetDataSize() + mesh.GetSharedMeshData().m_IndexBuffer.size();
}

void BM_CreateMesh(benchmark::State& state)
{
    // The mesh exists only if main got a device and a surface. Otherwise the benchmark reports an
    // error, and g_Device, which is null too, is not touched.
    if (g_Mesh == nullptr)
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    for (auto _ : state)
    {
        // Marks every available channel dirty again, so that each iteration has the whole mesh to
        // upload and not just the first.
        g_Mesh->SetChannelsDirty(g_Mesh->GetAvailableChannels(), true);
        g_Mesh->CreateMesh();
    }
    // Waits for the outstanding GL work after the loop, outside the timed region.
    g_Device->GetApi().glFinish();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(UploadBytes(*g_Mesh)));
}
// Rates use wall-clock time, since a driver may do part of an upload on threads that the calling
// thread's CPU time leaves out.
BENCHMARK(BM_CreateMesh)->UseRealTime();

// The same bytes handed to glBufferData on one vertex and one index buffer.
void BM_GlBufferDataBaseline(benchmark::State& state)
{
    if (g_Mesh == nullptr)
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    const ApiGLES& gl = g_Device->GetApi();
    const VertexData& vertices = g_Mesh->GetVertexData();
    const dynamic_array<uint8_t>& indices = g_Mesh->GetSharedMeshData().m_IndexBuffer;
    GLuint names[2] = {0, 0};
    gl.glGenBuffers(2, names);
    for (auto _ : state)
    {
        // Each iteration respecifies the full store of both buffers, and the binds and unbinds are
        // part of the measured cost.
        gl.glBindBuffer(GL_ARRAY_BUFFER, names[0]);
        gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.GetDataSize()), vertices.GetDataPtr(), GL_STATIC_DRAW);
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, names[1]);
        gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size()), indices.data(), GL_STATIC_DRAW);
        gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    gl.glFinish();
    gl.glDeleteBuffers(2, names);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(UploadBytes(*g_Mesh)));
}
BENCHMARK(BM_GlBufferDataBaseline)->UseRealTime();
} // namespace mesh_upload_benchmark

int main(int argc, char** argv)
{
    using namespace mesh_upload_benchmark;
    RuntimeInitialize();
    InitializeEngineNoGraphics();
    InitializeEngineGraphics();
    // The last argument 0 keeps a value already set in the environment. The call comes before the
    // device is initialised, so the setting is in place when the driver starts.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    EAGLContextSetCreatableAPIs(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
    TextureIdMap::Initialize();
    std::unique_ptr<GfxDeviceGLES> device = std::make_unique<GfxDeviceGLES>();
    // The surface is resized only if Init succeeded. If either fails, both globals stay null and
    // the benchmarks skip themselves.
    if (device->Init(kGfxLevelES3) && ContextGLES::ResizeDefaultSurface(64, 64))
    {
        // The device is installed before MakeMesh runs, so the mesh is created with a current
        // device.
        SetRealGfxDevice(device.get());
        SetMainGfxDevice(device.get());
        g_Device = device.get();
        g_Mesh = MakeMesh();
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Teardown order matters: the mesh goes first, while the device that uploaded it still exists,
    // then the device is uninstalled and destroyed, and the engine is cleaned up last.
    if (g_Mesh != nullptr)
        DestroySingleObject(g_Mesh);
    SetMainGfxDevice(nullptr);
    device.reset();
    CleanupEngine();
    RuntimeCleanup();
    return 0;
}
