// The tree pass of one camera over 100,000 mesh trees on a 2 km terrain (the
// instance tree culled by distance, far leaves as kept batch meshes, the near
// trees' single billboards and full meshes) beside a brute-force loop that only
// sorts every instance into its distance class.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"

#include "Modules/Terrain/Public/TerrainData.h"
#include "Modules/Terrain/Public/TreeRenderer.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderer/MeshFilter.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/Shaders/Asset/Material.h"

#include <cstdint>
#include <vector>

namespace
{
// Both benchmarks build a forest of this size and use the distances below, so their full and
// billboard counters can be compared.
constexpr int kTrees = 100000;
constexpr float kTreeDistance = 500.0f, kBillboardDistance = 100.0f, kCrossFade = 20.0f;

// Owns the four engine objects and frees them in its destructor. Each benchmark function builds
// its own forest outside the timed loop.
struct Forest
{
    TerrainData* data = nullptr;
    GameObject* prefab = nullptr;
    Mesh* mesh = nullptr;
    Material* material = nullptr;

    Forest()
    {
        data = Object::Produce<TerrainData>();
        Heightmap& map = data->GetHeightmap();
        map.SetLevels(0);
        map.SetScale(Vector3f(125.0f, 100.0f, 125.0f)); // 17 samples: 2000 x 100 x 2000
        map.SetResolution(17, 17);
        map.GetHeightsForEditing().resize_initialized(17 * 17);
        map.CheckConsistency();
        prefab = CreateGameObject("Oak", "Transform", "MeshFilter", "MeshRenderer", nullptr);
        mesh = Object::Produce<Mesh>();
        // The third vertex is the midpoint of the other two, so the triangle has no area, but the
        // bounds still span 4 x 10 x 6.
        const Vector3f positions[3] = {Vector3f(-2, 0, -3), Vector3f(2, 10, 3), Vector3f(0, 5, 0)};
        mesh->SetVertices(positions, 3);
        const uint32_t indices[3] = {0, 1, 2};
        mesh->SetIndices(indices, 3, 0, kPrimitiveTriangles);
        mesh->RecalculateBounds();
        prefab->QueryComponent<MeshFilter>()->SetSharedMesh(PPtr<Mesh>(mesh));
        material = Material::CreateMaterial(static_cast<Shader*>(nullptr), Object::kHideAndDontSave);
        prefab->QueryComponent<Renderer>()->SetMaterialCount(1);
        prefab->QueryComponent<Renderer>()->SetMaterial(PPtr<Material>(material), 0);
        TreeDatabase& trees = data->GetTreeDatabase();
        // The prototype must be in the list before RefreshPrototypes runs. No instance below sets
        // a prototype, so all of them keep the default one.
        trees.GetTreePrototypes().push_back(TreePrototype{PPtr<GameObject>(prefab), 1.0f});
        trees.RefreshPrototypes();
        // A fixed scatter: the same forest in every run.
        uint32_t seed = 12345u;
        // A linear congruential generator that wraps at 32 bits. Dropping the low 8 bits leaves
        // 24, which a float holds exactly, so the result stays in [0, 1). The first call turns
        // 12345 into 87628868, and 342300 / 16777216 gives about 0.0204.
        auto next = [&seed]
        {
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / float(1u << 24);
        };
        trees.GetInstances().resize(kTrees);
        for (TreeInstance& instance : trees.GetInstances())
        {
            // Positions are fractions of the terrain's size; TreeWorldPosition is given that size
            // to turn them into world units.
            instance.position = Vector3f(next(), 0.0f, next());
            // The scale runs from 0.8 up to 1.2, and the height copies it, so a tree keeps its
            // proportions.
            instance.widthScale = 0.8f + 0.4f * next();
            instance.heightScale = instance.widthScale;
        }
    }
    ~Forest()
    {
        // Users go before what they use: the database is cleaned up while its terrain data still
        // exists, and the prefab goes before the mesh and material it refers to.
        data->GetTreeDatabase().MainThreadCleanup();
        DestroySingleObject(data);
        DestroyObjectHighLevel(prefab);
        DestroySingleObject(mesh);
        DestroySingleObject(material);
    }
};

TreeCameraPass Camera()
{
    TreeCameraPass pass;
    // With a zero normal and distance 1, the plane equation gives 0 + 1 = 1 at every point, so no
    // plane rejects a tree.
    for (Plane& plane : pass.planes)
        plane = Plane(Vector3f(0.0f, 0.0f, 0.0f), 1.0f); // every direction visible: the worst case
    // The middle of the 2000 x 2000 terrain, so the 500-unit circle lies wholly inside it. It
    // covers about 785,000 of 4,000,000 square units, or roughly 19,600 of the 100,000 trees.
    pass.position = Vector3f(1000.0f, 20.0f, 1000.0f);
    return pass;
}

void BM_TreePass100k(benchmark::State& state)
{
    Forest forest;
    TreeRenderer renderer(forest.data->GetTreeDatabase(), Vector3f(), false);
    renderer.SetDrawMeshes(false);
    const TreeCameraPass camera = Camera();
    renderer.Render(camera, kTreeDistance, kBillboardDistance, kCrossFade, 0); // batch meshes made once
    for (auto _ : state)
    {
        renderer.Render(camera, kTreeDistance, kBillboardDistance, kCrossFade, 0);
        benchmark::DoNotOptimize(renderer.GetFullTrees().data());
    }
    // The counters describe the last pass; camera and forest do not change, so they stand for the
    // timed ones too.
    state.counters["full"] = double(renderer.GetFullTrees().size());
    state.counters["billboards"] = double(renderer.GetBillboards().size());
    state.counters["batches"] = double(renderer.GetRenderedBatches().size());
}
BENCHMARK(BM_TreePass100k)->Unit(benchmark::kMicrosecond);

// Every instance's world position and horizontal distance, sorted into full
// meshes and billboards: no instance tree, no batches, nothing drawn.
void BM_BruteForceTreeClasses100k(benchmark::State& state)
{
    Forest forest;
    const std::vector<TreeInstance>& instances = forest.data->GetTreeDatabase().GetInstances();
    const Vector3f size = forest.data->GetHeightmap().GetSize();
    const TreeDistances d = TreeDistances::Make(kTreeDistance, kBillboardDistance, kCrossFade);
    const Vector3f camera = Camera().position;
    // Declared outside the loop because clear() keeps the capacity, so later iterations do not pay
    // for growing the lists again.
    std::vector<int> full, billboards;
    for (auto _ : state)
    {
        full.clear();
        billboards.clear();
        for (size_t i = 0; i < instances.size(); i++)
        {
            const Vector3f world = TreeWorldPosition(Vector3f(), size, instances[i]);
            const float x = world.x - camera.x, z = world.z - camera.z;
            // Height is left out, and squares are compared to avoid a root: offsets of 300 and 400
            // give 250,000, the square of 500. A tree exactly at the far limit is skipped.
            const float d2 = x * x + z * z;
            if (d2 >= d.farSqr)
                continue;
            (d2 >= d.nearSqr ? billboards : full).push_back(int(i));
        }
        benchmark::DoNotOptimize(full.data());
        benchmark::DoNotOptimize(billboards.data());
    }
    state.counters["full"] = double(full.size());
    state.counters["billboards"] = double(billboards.size());
}
BENCHMARK(BM_BruteForceTreeClasses100k)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    // The helper has to bring the engine up before a benchmark runs, since Forest creates engine
    // objects.
    return RunBenchmarksInEngine(argc, argv);
}
