// Detail patch meshes: one grass patch (32 x 32 samples, two instances a sample,
// one quad each) placed on a height map and written into its mesh, beside a plain
// loop that writes the same 8192 vertices' positions, normals, colours and
// texture coordinates, and the indices, without placing anything.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"

#include "Modules/Terrain/Public/DetailDatabase.h"
#include "Modules/Terrain/Public/TerrainData.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"

#include <cstdint>
#include <vector>

namespace
{
// Samples along one side of the patch. With two quads a sample that gives 32 * 32 * 2 = 2048 quads
// and 8192 vertices, so the highest index, 8191, still fits the 16-bit index arrays.
constexpr int kSamples = 32;
// Agrees with the height map built in MakeGrass: 65 samples a side leave 64 gaps of 2 units, which
// is 128, and 40 is the same height scale. Change the two together.
const Vector3f kTerrainSize(128.0f, 40.0f, 128.0f);

// Builds a terrain with one grass prototype and a single patch. The caller owns the result and has
// to destroy it, as BM_GrassPatchMesh does at its end.
TerrainData* MakeGrass()
{
    TerrainData* data = Object::Produce<TerrainData>();
    Heightmap& map = data->GetHeightmap();
    map.SetLevels(2);
    map.SetScale(Vector3f(2.0f, 40.0f, 2.0f));
    // The shift repeats the level count given to SetLevels: (16 << 2) + 1 = 65 samples a side.
    const int size = (16 << 2) + 1;
    map.SetResolution(size, size);
    dynamic_array<int16_t>& heights = map.GetHeightsForEditing();
    heights.resize_initialized(size_t(size) * size);
    // A fixed pattern, so each run places the grass on the same uneven ground. The remainder keeps
    // heights within 0 to 2999, inside int16_t; x = 64, z = 64 gives 12928 % 3000 = 928.
    for (int x = 0; x < size; x++)
        for (int z = 0; z < size; z++)
            heights[size_t(x) * size + z] = int16_t((x * 131 + z * 71) % 3000);
    map.CheckConsistency();

    DetailDatabase& details = data->GetDetailDatabase();
    details.GetDetailPrototypes().emplace_back();
    DetailPrototype& grass = details.GetDetailPrototypes().back();
    grass.renderMode = kDetailModeWaving;
    // The low bit of i picks the side and the high bit the height, so i = 3 is the corner (0.5,
    // 1). Alpha is 0 on the bottom edge and 255 on the top one.
    for (int i = 0; i < 4; i++)
    {
        grass.vertices.push_back(Vector3f(float(i % 2) - 0.5f, float(i / 2), 0.0f));
        grass.normals.push_back(Vector3f(0.0f, 1.0f, 0.0f));
        grass.uvs.push_back(Vector2f(float(i % 2), float(i / 2)));
        grass.colors.push_back(ColorRGBA32(255, 255, 255, i < 2 ? 0 : 255));
    }
    for (uint16_t index : {0, 1, 2, 2, 1, 3})
        grass.triangles.push_back(index);
    details.SetPatchCount(1);
    details.SetPatchSamples(kSamples);
    DetailPatch patch;
    patch.layerIndices = {0};
    // One count per sample, each 2, for the prototype at index 0 named in layerIndices.
    patch.numberOfObjects.assign(size_t(kSamples) * kSamples, 2);
    details.GetPatches().push_back(patch);
    return data;
}

void BM_GrassPatchMesh(benchmark::State& state)
{
    TerrainData* data = MakeGrass();
    DetailDatabase& details = data->GetDetailDatabase();
    int vertexCount = 0, indexCount = 0;
    // The counts are worked out once, outside the timed loop, because the patch never changes;
    // GenerateMesh takes them as arguments.
    details.ComputeVertexAndTriangleCount(details.GetPatches()[0], kDetailModeWaving, 1.0f, vertexCount, indexCount);
    // The mesh is created before timing starts, and each iteration refills this same one.
    Mesh* mesh = details.BuildMesh(0, 0, kTerrainSize, kDetailModeWaving, 1.0f);
    for (auto _ : state)
    {
        details.GenerateMesh(*mesh, 0, 0, kTerrainSize, kDetailModeWaving, 1.0f, vertexCount, indexCount);
        benchmark::DoNotOptimize(mesh);
        benchmark::ClobberMemory();
    }
    state.counters["vertices"] = double(vertexCount);
    DestroySingleObject(mesh);
    DestroySingleObject(data);
}
BENCHMARK(BM_GrassPatchMesh);

// The same vertex and index arrays written from a quad that never moves.
void BM_WriteQuadArrays(benchmark::State& state)
{
    const int quads = kSamples * kSamples * 2;
    std::vector<Vector3f> positions(size_t(quads) * 4), normals(positions.size());
    std::vector<Vector2f> uvs(positions.size()), terrainUVs(positions.size());
    std::vector<ColorRGBA32> colors(positions.size());
    std::vector<uint16_t> indices(size_t(quads) * 6);
    const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
    for (auto _ : state)
    {
        for (int q = 0; q < quads; q++)
        {
            for (int i = 0; i < 4; i++)
            {
                const size_t v = size_t(q) * 4 + i;
                // Lays the 2048 quads out as 64 columns by 32 rows: q = 130 lands in column 2, row
                // 2.
                positions[v] = Vector3f(float(q % 64) + float(i % 2), float(i / 2), float(q / 64));
                normals[v] = Vector3f(0.0f, 1.0f, 0.0f);
                uvs[v] = Vector2f(float(i % 2), float(i / 2));
                terrainUVs[v] = Vector2f(float(q % 64) / 64.0f, float(q / 64) / 32.0f);
                colors[v] = ColorRGBA32(200, 180, 120, i < 2 ? 0 : 255);
            }
            // Quad q owns vertices 4q to 4q + 3, so the last quad, 2047, ends at index 8191.
            for (int i = 0; i < 6; i++)
                indices[size_t(q) * 6 + i] = uint16_t(q * 4 + quad[i]);
        }
        benchmark::DoNotOptimize(positions.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
    state.counters["vertices"] = double(positions.size());
}
BENCHMARK(BM_WriteQuadArrays);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksInEngine(argc, argv);
}
