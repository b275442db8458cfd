// Culling groups, halo geometry and command-buffer execution, each beside its
// baseline: 10,000 culling-group spheres in the group cull beside a naive loop
// of sphere tests against the same planes; the vertices of 1,000 halos beside a
// memcpy of as many vertex bytes; 1,000 SetGlobalVector commands beside direct
// ShaderPropertySheet::SetVector calls.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/Camera/Culling.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <cstring>
#include <vector>

namespace periphery_benchmarks
{
// Measures three engine paths and a simpler loop for each that handles the same amount of data.
// Inputs come from deterministic helpers or index formulas, so both halves of a pair see matching
// planes, spheres or property names. Setup happens before the timed loops, and each pair reports
// its rate in the same unit: spheres, vertex bytes or commands. The command-buffer benchmark also
// swaps the main graphics device and has to put it back before it returns.
constexpr int kSpheres = 10000;

// A frustum-like box of six planes around the origin; about half the spheres lie inside.
SceneCullingParameters MakePlanes()
{
    SceneCullingParameters scp;
    // The normals point inwards, so a point inside has a positive distance to all six planes. The
    // box spans -50 to 50 in x and y and 0 to 100 in z.
    const Plane planes[6] = {Plane(1, 0, 0, 50),  Plane(-1, 0, 0, 50), Plane(0, 1, 0, 50),
                             Plane(0, -1, 0, 50), Plane(0, 0, 1, 0),   Plane(0, 0, -1, 100)};
    for (int i = 0; i < 6; i++)
        scp.cullingPlanes[i] = planes[i];
    scp.cullingPlaneCount = 6;
    return scp;
}

// Spheres of radius 1 with x from -25 to 74, y from -50 to 49 and z from 0 to 108. Index 1234
// gives (9, -38, 39), inside the box; index 80 has x = 55 and lies beyond the plane at x = 50.
std::vector<Vector4f> MakeSpheres()
{
    std::vector<Vector4f> spheres(kSpheres);
    for (int i = 0; i < kSpheres; i++)
        spheres[size_t(i)] =
            Vector4f(float(i % 100) - 25.0f, float((i / 100) % 100) - 50.0f, float(i % 37) * 3.0f, 1.0f);
    return spheres;
}

void BM_CullingGroupSpheres(benchmark::State& state)
{
    CullingGroupManager::InitializeClass();
    const std::vector<Vector4f> spheres = MakeSpheres();
    CullingGroup group;
    // spheres is declared before group and so destroyed after it, which keeps this pointer valid
    // for the group's whole life.
    group.SetBoundingSpheres(spheres.data(), kSpheres);
    // The same 1 is passed to CullAndSendEvents below; change the two together.
    group.SetTargetCamera(1);
    group.SetEnabled(true);
    const SceneCullingParameters scp = MakePlanes();
    for (auto _ : state)
    {
        CullingOutput output;
        CullingGroupManager::Get()->CullAndSendEvents(scp, 1, output, JobFence());
        benchmark::DoNotOptimize(group.GetState(0));
    }
    group.SetEnabled(false);
    state.SetItemsProcessed(state.iterations() * kSpheres);
}
BENCHMARK(BM_CullingGroupSpheres);

// Baseline: every sphere against every plane in one loop, with the same state bytes.
void BM_CullingGroupNaiveLoop(benchmark::State& state)
{
    const std::vector<Vector4f> spheres = MakeSpheres();
    const SceneCullingParameters scp = MakePlanes();
    std::vector<uint8_t> states(kSpheres, 0);
    for (auto _ : state)
    {
        for (int i = 0; i < kSpheres; i++)
        {
            const Vector4f& s = spheres[size_t(i)];
            bool inside = true;
            // Stops at the first plane that rejects the sphere. With x = 55 and radius 1 the
            // second plane gives -5, which is not above -1, so the sphere is outside; one that
            // merely straddles a plane still counts as inside.
            for (int p = 0; p < scp.cullingPlaneCount && inside; p++)
                inside = scp.cullingPlanes[p].GetDistanceToPoint(Vector3f(s.x, s.y, s.z)) > -s.w;
            // Only the top bit records visibility and the low seven bits survive: 0x03 becomes
            // 0x83 when inside and returns to 0x03 when outside.
            states[size_t(i)] = inside ? uint8_t(states[size_t(i)] | 0x80) : uint8_t(states[size_t(i)] & 0x7F);
        }
        benchmark::DoNotOptimize(states.data());
    }
    state.SetItemsProcessed(state.iterations() * kSpheres);
}
BENCHMARK(BM_CullingGroupNaiveLoop);

constexpr int kHalos = 1000;

void BM_HaloGeometry(benchmark::State& state)
{
    HaloManager manager;
    for (int i = 0; i < kHalos; i++)
    {
        HaloManager::HaloData* halo = manager.FindHalo(manager.AddHalo(HaloManager::kOwnerLight));
        // Spreads the halos over x 0 to 9, y 0 to 9 and z -10 to -16; halo 123 sits at (3, 1,
        // -14).
        halo->worldPosition = Vector3f(float(i % 10), float(i / 100), -10.0f - float(i % 7));
        halo->size = 1.5f;
        halo->color = ColorRGBA32(255, 200, 100, 255);
    }
    // Room for all halos at once, so the block counts together must not exceed kHalos.
    std::vector<HaloVertex> vertices(size_t(kHalos) * HaloManager::kVerticesPerHalo);
    std::vector<HaloManager::GeometryBlock> blocks;
    for (auto _ : state)
    {
        manager.BuildGeometryBlocks(Matrix4x4f::identity, ~0u, Vector3f(0, 0, 0), false, blocks);
        HaloVertex* out = vertices.data();
        for (HaloManager::GeometryBlock& block : blocks)
        {
            // The output pointer has to be set before the block is written. Advancing it by the
            // block's own vertex count packs the blocks end to end in the shared array.
            block.output = out;
            out += block.count * HaloManager::kVerticesPerHalo;
            HaloManager::WriteBlockVertices(block);
        }
        benchmark::DoNotOptimize(vertices.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(vertices.size() * sizeof(HaloVertex)));
}
BENCHMARK(BM_HaloGeometry);

// Baseline: copying as many finished vertex bytes.
void BM_HaloVertexMemcpy(benchmark::State& state)
{
    std::vector<HaloVertex> source(size_t(kHalos) * HaloManager::kVerticesPerHalo);
    std::vector<HaloVertex> target(source.size());
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), source.size() * sizeof(HaloVertex));
        benchmark::DoNotOptimize(target.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(source.size() * sizeof(HaloVertex)));
}
BENCHMARK(BM_HaloVertexMemcpy);

constexpr int kCommands = 1000;

std::vector<Tintwork::FastPropertyName> MakeNames()
{
    std::vector<Tintwork::FastPropertyName> names(16);
    const char* texts[16] = {"_B0", "_B1", "_B2", "_B3", "_B4", "_B5", "_B6", "_B7",
                             "_B8", "_B9", "_BA", "_BB", "_BC", "_BD", "_BE", "_BF"};
    for (int i = 0; i < 16; i++)
        names[size_t(i)].Init(texts[i]);
    return names;
}

void BM_CommandBufferSetGlobalVector(benchmark::State& state)
{
    NullGfxDevice device;
    // The device is a local object, so the global pointer is cleared at the end of this function,
    // before the device is destroyed.
    SetMainGfxDevice(&device);
    const std::vector<Tintwork::FastPropertyName> names = MakeNames();
    RenderingCommandBuffer buffer("bench");
    std::vector<uint8_t>& stream = buffer.GetStream();
    for (int i = 0; i < kCommands; i++)
    {
        // Each record is 24 bytes without padding: a 4-byte kind, a 4-byte property index and a
        // 16-byte vector. The thousand commands make a 24,000-byte stream, and the literal sizes
        // below must agree with these types.
        const uint32_t kind = kRenderCommandSetGlobalVector;
        const int32_t name = names[size_t(i % 16)].index;
        const Vector4f value(float(i), 1, 2, 3);
        const uint8_t* parts[3] = {reinterpret_cast<const uint8_t*>(&kind), reinterpret_cast<const uint8_t*>(&name),
                                   reinterpret_cast<const uint8_t*>(&value)};
        const size_t sizes[3] = {4, 4, 16};
        for (int k = 0; k < 3; k++)
            stream.insert(stream.end(), parts[k], parts[k] + sizes[k]);
    }
    Tintwork::ShaderPassContext context;
    // The stream is recorded once and replayed in each iteration, so encoding the commands is not
    // part of the measured time.
    for (auto _ : state)
        buffer.ExecuteCommandBuffer(context, nullptr, 1, nullptr, kRenderCommandQueueDefault, nullptr);
    buffer.CleanupCommandBuffer();
    SetMainGfxDevice(nullptr);
    state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_CommandBufferSetGlobalVector);

// Baseline: the same values set straight into the global sheet.
void BM_DirectSetVector(benchmark::State& state)
{
    const std::vector<Tintwork::FastPropertyName> names = MakeNames();
    ShaderPropertySheet& sheet = Tintwork::GetGlobalShaderProperties();
    for (auto _ : state)
    {
        for (int i = 0; i < kCommands; i++)
            sheet.SetVector(names[size_t(i % 16)], Vector4f(float(i), 1, 2, 3));
        // Nothing here reads the sheet afterwards; the barrier makes the compiler treat the writes
        // as observed, so they cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_DirectSetVector);
} // namespace periphery_benchmarks

int main(int argc, char** argv)
{
    return RunBenchmarksInEngine(argc, argv);
}
