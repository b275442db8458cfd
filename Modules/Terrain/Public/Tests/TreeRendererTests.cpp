// Mesh trees of one camera: the instance tree, the distance classes with their
// squash, batched and single billboards with their indices, the full meshes
// culling collects, and the imposter atlas's layout, rotation test and pitch values.
#include "Modules/Terrain/Public/Tests/TerrainTestSupport.h"
#include "Modules/Terrain/Public/SpeedTreeWindManager.h"
#include "Modules/Terrain/Public/TerrainManager.h"
#include "Modules/Terrain/Public/Tree.h"
#include "Modules/Terrain/Public/TreeRenderer.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Culling.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/ForwardLights.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Interfaces/ITerrainManager.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/Mesh/LOD/LODGroup.h"
#include "Runtime/Graphics/Mesh/Billboard/BillboardBatchManager.h"
#include "Runtime/Graphics/Mesh/Renderer/BillboardRenderer.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tree_renderer_tests
{
using terrain_tests::TerrainScene;

// With a level surface at y 0, the distances and box centres expected below follow from x, z and
// the mesh's own size alone.
int16_t Flat(int, int)
{
    return 0;
}

// Degrees to radians; the imposter atlas takes its angles in radians.
constexpr float kDeg = 0.017453292f;

// Planes that every box is inside of, or outside of.
void OpenFrustum(Plane* planes, float distance = 1.0f)
{
    // With a zero normal the signed distance of any point is just the constant. A value of 1
    // therefore puts every box inside all six planes, and -1 puts every box outside.
    for (int i = 0; i < 6; i++)
        planes[i] = Plane(Vector3f(0.0f, 0.0f, 0.0f), distance);
}

// Prototype 0 is a mesh tree 10 high and 5.7 wide, and the camera starts at the origin with an
// open frustum. Tests add their instances before calling MakeRenderer, because the renderer's
// constructor already builds its structures from the database.
struct TreePassFixture : ::testing::Test
{
    TerrainScene scene;
    // Level 0, 17 samples 20 apart: 320 x 100 x 320 units.
    TerrainData* data = scene.Data(0, Flat, Vector3f(20.0f, 100.0f, 20.0f));
    TreeDatabase& trees = data->GetTreeDatabase();
    TreeCameraPass camera;

    TreePassFixture()
    {
        OpenFrustum(camera.planes);
        Material* bark = Material::CreateMaterial(static_cast<Shader*>(nullptr), Object::kHideAndDontSave);
        scene.Keep(*bark);
        // The bark has no shader, so the refresh logs the soft occlusion warning, which is of no
        // interest in these tests.
        LogCapture quiet;
        trees.GetTreePrototypes().push_back(
            TreePrototype{PPtr<GameObject>(terrain_tests::MakeMeshTreePrefab(scene, {bark})), 1.0f});
        trees.RefreshPrototypes();
    }
    // The prototypes' material copies have to go while the terrain data that owns the database
    // still exists, which is before the members are destroyed.
    ~TreePassFixture() override { trees.MainThreadCleanup(); }

    // An instance at world (x, 0, z).
    void Add(float x, float z, float width = 1.0f)
    {
        TreeInstance instance;
        // Positions are stored as fractions of the terrain's size, so x 40 becomes 40 / 320 =
        // 0.125.
        instance.position = Vector3f(x / 320.0f, 0.0f, z / 320.0f);
        instance.widthScale = width;
        trees.GetInstances().push_back(instance);
    }
    std::unique_ptr<TreeRenderer> MakeRenderer()
    {
        LogCapture quiet; // no billboard shader here
        auto renderer = std::make_unique<TreeRenderer>(trees, Vector3f(0, 0, 0), false);
        // With this off, Render still sorts the trees into their classes and builds the billboard
        // meshes, and these lists and meshes are what the tests read.
        renderer->SetDrawMeshes(false);
        return renderer;
    }
};

// The billboards start at 50 and the fade takes 10 more, so full meshes end at 60 and the near
// square is 3600. At 55 the cross-fade is (60 - 55) / 10 = 0.5, which gives a squash of 0.52.
// Before the fade it is held at 1 and from its end on at 0.
TEST(TreeDistances, TheFourClassesFollowTheTreeBillboardAndFadeDistances)
{
    const TreeDistances d = TreeDistances::Make(100.0f, 50.0f, 10.0f);
    EXPECT_EQ(50.0f, d.billboardStart);
    EXPECT_EQ(10.0f, d.fade);
    EXPECT_EQ(3600.0f, d.nearSqr);
    EXPECT_EQ(10000.0f, d.farSqr);
    EXPECT_NEAR(0.5f, d.CrossFade(55.0f * 55.0f), 1e-6f);
    EXPECT_NEAR(0.52f, TreeDistances::SquashAmount(d.CrossFade(55.0f * 55.0f)), 1e-6f);
    EXPECT_EQ(1.0f, d.CrossFade(40.0f * 40.0f));
    EXPECT_EQ(0.0f, d.CrossFade(60.0f * 60.0f));

    // Each row holds the requested billboard distance and fade, then what is left of them for a
    // tree distance of 100. A start of 150 is cut to 100 and leaves no room for a fade, a negative
    // fade becomes 0, and 95 + 10 overshoots by 5, so the fade shrinks to 5.
    struct Case
    {
        float billboard, fade, start, fadeOut;
    };
    for (const Case& c :
         {Case{150.0f, 10.0f, 100.0f, 0.0f}, Case{50.0f, -5.0f, 50.0f, 0.0f}, Case{95.0f, 10.0f, 95.0f, 5.0f}})
    {
        const TreeDistances e = TreeDistances::Make(100.0f, c.billboard, c.fade);
        EXPECT_EQ(c.start, e.billboardStart) << c.billboard << " " << c.fade;
        EXPECT_EQ(c.fadeOut, e.fade) << c.billboard << " " << c.fade;
    }
    // The fade length is 0 here, so the cross-fade cannot come from a division by it and has to be
    // a plain 1 up to the tree distance.
    EXPECT_EQ(1.0f, TreeDistances::Make(100.0f, 150.0f, 10.0f).CrossFade(99.0f * 99.0f)) << "no fade, no squash";
}

// The five trees stand at 40, 55, 65, 120 and about 42 from the camera. With full meshes ending at
// 60 and trees at 100, the first two and the last are near, the third is a billboard and the
// fourth is not drawn.
TEST_F(TreePassFixture, NearTreesAreFullMeshesSquashedOverTheFadeAndFartherOnesBillboardsOrNothing)
{
    Add(40, 0);
    Add(0, 55);
    Add(65, 0);
    Add(0, 120);
    Add(30, 30, 0.0f); // scaled to nothing: kept, but no camera sees its node
    std::unique_ptr<TreeRenderer> renderer = MakeRenderer();
    // The last argument is the layer, which the collected nodes and their renderers have to report
    // further down.
    renderer->Render(camera, 100.0f, 50.0f, 10.0f, 3);
    EXPECT_EQ((std::vector<int>{0, 1, 4}), renderer->GetFullTrees());
    EXPECT_EQ((std::vector<int>{2}), renderer->GetBillboards());
    EXPECT_TRUE(renderer->GetRenderedBatches().empty()) << "the camera stands inside the only leaf";
    ASSERT_NE(nullptr, renderer->GetBillboardMesh());
    // One billboard is one quad of four vertices. The trees drawn as full meshes add nothing to
    // this mesh.
    EXPECT_EQ(4u, renderer->GetBillboardMesh()->GetVertexCount());

    // The legacy renderers are looked up by instance index, so 0 is the tree at 40 and 1 the one
    // at 55, halfway through its fade.
    const ShaderPropertySheet& near = renderer->GetLegacyRenderer(0)->GetProperties();
    const ShaderPropertySheet& fading = renderer->GetLegacyRenderer(1)->GetProperties();
    Tintwork::FastPropertyName squash;
    squash.Init("_SquashAmount");
    EXPECT_FLOAT_EQ(1.0f, *near.GetValuePtr(near.FindFloatPropertyIndex(squash)));
    EXPECT_NEAR(0.52f, *fading.GetValuePtr(fading.FindFloatPropertyIndex(squash)), 1e-5f);
    EXPECT_EQ(1u, renderer->GetLegacyRenderer(0)->GetShadowCastingMode());
    EXPECT_EQ(0u, renderer->GetLegacyRenderer(1)->GetShadowCastingMode()) << "fading trees cast no shadows";

    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    renderer->CollectTreeRenderers(nodes, bounds);
    // The nodes follow the order of the full-tree list, so node 2 belongs to instance 4, the one
    // of zero width. It keeps its place, but its scene mask of 0 hides it from the cameras.
    ASSERT_EQ(3u, nodes.size());
    EXPECT_EQ(renderer->GetLegacyRenderer(1), nodes[1].renderer);
    EXPECT_EQ(3u, nodes[1].layer);
    EXPECT_EQ(3u, nodes[1].renderer->GetLayer());
    EXPECT_EQ(0u, nodes[2].sceneMask);
    EXPECT_NEAR(55.0f, bounds[1].m_Center.z, 1e-4f);
    // The box is centred on the mesh and not on the tree's foot: half of the height of 10 above
    // the ground.
    EXPECT_NEAR(5.0f, bounds[1].m_Center.y, 1e-4f);
}

// Leaves wholly past the cross-fade draw as one mesh each. The test follows such a mesh from its
// making, through a second frame that reuses it, to its destruction once its leaf is out of view.
TEST_F(TreePassFixture, FarLeavesKeepOneSortedBatchMeshWhileTheyAreDrawn)
{
    // 600 trees on one spot stay in one leaf; 400 more in a row along x form more leaves.
    for (int i = 0; i < 600; i++)
        Add(200, 200);
    // The row runs from x 10 to 309.25 at z 250. That is far wider than the 50 units between the
    // two z values, so the first split has to be along x.
    for (int i = 0; i < 400; i++)
        Add(float(i) * 0.75f + 10.0f, 250);
    std::unique_ptr<TreeRenderer> renderer = MakeRenderer();
    TreeBinaryTree* root = renderer->GetTreeBinaryTree();
    ASSERT_NE(nullptr, root);
    ASSERT_FALSE(root->IsLeaf());
    EXPECT_EQ(Vector3f(1, 0, 0), root->splitPlane.normal) << "split along the wider x extent";
    int leaves = 0, largest = 0;
    // The walk uses its own stack and pushes both children without a test, since a node that is no
    // leaf has two.
    std::vector<TreeBinaryTree*> stack{root};
    while (!stack.empty())
    {
        TreeBinaryTree* node = stack.back();
        stack.pop_back();
        if (node->IsLeaf())
        {
            leaves++;
            largest = std::max(largest, int(node->instances.size()));
            continue;
        }
        stack.push_back(node->positiveChild.get());
        stack.push_back(node->nonPositiveChild.get());
    }
    // Trees on the same spot cannot be parted by any plane, so their leaf stays whole however many
    // it holds. Splitting has to stop there, or it would never end.
    EXPECT_EQ(600, largest);
    EXPECT_GE(leaves, 2);

    // From the origin every leaf is beyond the cross-fade end of (100, 20, 10).
    renderer->Render(camera, 1000.0f, 20.0f, 10.0f, 0);
    EXPECT_TRUE(renderer->GetFullTrees().empty());
    EXPECT_TRUE(renderer->GetBillboards().empty());
    // The fade ends at 20 + 10 = 30, and the row and the spot are all at least 250 away but within
    // 1000. Each leaf is therefore one batch, and no tree is left for the single lists.
    ASSERT_EQ(size_t(leaves), renderer->GetRenderedBatches().size());
    TreeBinaryTree* first = renderer->GetRenderedBatches()[0];
    Mesh* mesh = first->batchMesh;
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ(1, first->batchState);
    EXPECT_EQ(6, first->currentSector) << "camera below both x and z of the leaf";
    // The two are equal once the indices have been sorted for the side on which the camera now
    // stands.
    EXPECT_EQ(first->currentSector, first->sortedSector);
    EXPECT_EQ(first->instances.size() * 4, mesh->GetVertexCount());

    renderer->Render(camera, 1000.0f, 20.0f, 10.0f, 0);
    EXPECT_EQ(mesh, renderer->GetRenderedBatches()[0]->batchMesh) << "kept while drawn";

    // Outside the frustum nothing is drawn and the meshes go.
    const int meshID = mesh->GetInstanceID();
    // The mesh's ID was noted first because the mesh is about to be destroyed. The leaf itself
    // belongs to the renderer's tree and can still be read afterwards.
    OpenFrustum(camera.planes, -1.0f);
    renderer->Render(camera, 1000.0f, 20.0f, 10.0f, 0);
    EXPECT_TRUE(renderer->GetRenderedBatches().empty());
    EXPECT_EQ(nullptr, first->batchMesh);
    EXPECT_EQ(0, first->batchState);
    EXPECT_EQ(nullptr, ::Object::IDToPointer(meshID));
}

// Sorting changes the indices only. The vertices stay in instance order, so the trees at z 200,
// 220 and 210 own vertices 0 to 3, 4 to 7 and 8 to 11 whatever the camera does.
TEST_F(TreePassFixture, BatchesSortFarthestFirstForTheCameraSector)
{
    for (float z : {200.0f, 220.0f, 210.0f})
        Add(200, z);
    std::unique_ptr<TreeRenderer> renderer = MakeRenderer();
    // Three trees are too few to split, so the root is itself the leaf that carries the batch.
    TreeBinaryTree& leaf = *renderer->GetTreeBinaryTree();
    // Camera south of the leaf (sector 7, direction -Z): the northernmost tree, the farthest, comes first.
    camera.position = Vector3f(200, 0, 0);
    renderer->Render(camera, 1000.0f, 20.0f, 10.0f, 0);
    ASSERT_NE(nullptr, leaf.batchMesh);
    EXPECT_EQ(7, leaf.sortedSector);
    std::vector<uint32_t> indices;
    leaf.batchMesh->GetTriangles(indices);
    // From z 0 the tree at 220 is the farthest, then 210, then 200, so the quads come as second,
    // third, first. Each quad uses its corners in the order 0, 1, 2, 2, 1, 3.
    EXPECT_EQ((std::vector<uint32_t>{4, 5, 6, 6, 5, 7, 8, 9, 10, 10, 9, 11, 0, 1, 2, 2, 1, 3}), indices);
    // From the north the order turns round.
    camera.position = Vector3f(200, 0, 400);
    renderer->Render(camera, 1000.0f, 20.0f, 10.0f, 0);
    EXPECT_EQ(1, leaf.sortedSector);
    leaf.batchMesh->GetTriangles(indices);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 2, 1, 3, 8, 9, 10, 10, 9, 11, 4, 5, 6, 6, 5, 7}), indices);
    // The arguments are the camera and the two corners of the box. The sectors form a three by
    // three grid seen from above: a column of 0, 1 or 2 for x below, within or above the box, plus
    // 0, 3 or 6 for z above, within or below it. Inside both gives 1 + 3 = 4, and x above with z
    // below gives 2 + 6 = 8.
    EXPECT_EQ(4, TreeRendererUtils::CameraSector(Vector3f(1, 0, 1), Vector3f(0, 0, 0), Vector3f(2, 0, 2)));
    EXPECT_EQ(8, TreeRendererUtils::CameraSector(Vector3f(3, 0, -1), Vector3f(0, 0, 0), Vector3f(2, 0, 2)));
}

// The count is the smallest that needs wide indices. 16384 trees have 65536 vertices, numbered up
// to 65535, which still fits 16 bits, while one more tree starts at 65536.
TEST_F(TreePassFixture, BillboardMeshesPastSixteenBitReachWidenTheirIndices)
{
    for (int i = 0; i < 16385; i++)
        Add(100, 100);
    std::unique_ptr<TreeRenderer> renderer = MakeRenderer();
    // The mesh is built from a list of instance indices, so this names every tree in order and
    // quad i belongs to tree i.
    std::vector<int> all(16385);
    for (int i = 0; i < 16385; i++)
        all[size_t(i)] = i;
    Mesh* mesh = ::Object::Produce<Mesh>();
    scene.Keep(*mesh);
    renderer->GenerateBillboardMesh(*mesh, all, true);
    EXPECT_EQ(65540u, mesh->GetVertexCount());
    EXPECT_EQ(kMeshIndexFormat32, mesh->GetIndexFormat());
    std::vector<uint32_t> indices;
    mesh->GetTriangles(indices);
    ASSERT_EQ(16385u * 6, indices.size());
    // The last quad begins at index 16384 * 6 with vertex 16384 * 4 = 65536 and ends with its
    // fourth corner, 65539.
    EXPECT_EQ(65536u, indices[16384 * 6]);
    EXPECT_EQ(65539u, indices.back());

    // The quad spans the tree's width and height around the bounds' vertical centre.
    renderer->GenerateBillboardMesh(*mesh, {0}, true);
    // The same mesh is filled a second time. The format is chosen anew for the new vertex count,
    // so four vertices bring it back to 16 bits.
    EXPECT_EQ(kMeshIndexFormat16, mesh->GetIndexFormat());
    const AABB& box = mesh->GetBounds();
    EXPECT_NEAR(5.0f, box.m_Center.y, 1e-4f);
    EXPECT_NEAR(5.7f / 2, box.m_Extent.x, 1e-4f);
    EXPECT_NEAR(5.0f, box.m_Extent.y, 1e-4f);
}

// The arguments are the first probe of a baked set and the number of trees it covers. A covered
// renderer gets both the probe's index and the flag that makes it use that index, and the two are
// taken away together.
TEST_F(TreePassFixture, BakedTreeProbesGoToTheFirstInstancesOfTheSet)
{
    Add(10, 10);
    Add(20, 20);
    std::unique_ptr<TreeRenderer> renderer = MakeRenderer();
    renderer->UpdateProbeIndex(40, 1);
    // These are references to the renderers' live data, so the later checks see each update
    // without fetching them again.
    const SharedRendererData& first = renderer->GetLegacyRenderer(0)->GetRendererData();
    const SharedRendererData& second = renderer->GetLegacyRenderer(1)->GetRendererData();
    EXPECT_EQ(40, first.lightProbeHint);
    EXPECT_NE(0u, first.GetFlags() & kExplicitLightProbeBit);
    EXPECT_EQ(-1, second.lightProbeHint) << "beyond the set";
    EXPECT_EQ(0u, second.GetFlags() & kExplicitLightProbeBit);
    // The 7 is planted to reveal a rewrite. It survives the repeated call only if an unchanged
    // pair returns before it touches any renderer.
    renderer->GetLegacyRenderer(0)->GetRendererData().lightProbeHint = 7;
    renderer->UpdateProbeIndex(40, 1);
    EXPECT_EQ(7, first.lightProbeHint) << "the same pair again changes nothing";
    // A first probe of -1 with a count of 0 detaches the set and puts the tree back to having no
    // explicit probe.
    renderer->UpdateProbeIndex(-1, 0);
    EXPECT_EQ(-1, first.lightProbeHint);
    EXPECT_EQ(0u, first.GetFlags() & kExplicitLightProbeBit);
}

// The arrays are global shader properties of fixed length four. Entries without a light have to be
// zeroed, or the shader would keep lighting the trees with values from an earlier frame.
TEST_F(TreePassFixture, TheFirstFourDirectionalLightsLightTheTreesFromGlobalArrays)
{
    Add(10, 10);
    std::vector<Light*> lights;
    for (int i = 0; i < 5; i++)
    {
        GameObject* go = scene.MakeObject("Sun", Vector3f(0, 0, 0), "Light");
        Light* light = go->QueryComponent<Light>();
        light->SetType(kLightDirectional);
        light->SetColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
        // The lights share one colour and differ in intensity, so each final colour tells which
        // light an entry was filled from.
        light->SetIntensity(float(i + 1));
        lights.push_back(light);
    }
    // The first shines straight down: the trees are lit from +Y.
    lights[0]->QueryComponent<Transform>()->SetRotation(Quaternionf(0.7071068f, 0.0f, 0.0f, 0.7071068f));
    std::unique_ptr<TreeRenderer> renderer = MakeRenderer();
    // Two of the five lights are passed first, which leaves entries 2 and 3 unused and open to the
    // zero checks.
    camera.lights = std::vector<Light*>(lights.begin(), lights.begin() + 2);
    renderer->Render(camera, 100.0f, 50.0f, 10.0f, 0);
    const ShaderPropertySheet& global = Tintwork::GetGlobalShaderProperties();
    Tintwork::FastPropertyName directions, colors;
    directions.Init("_TerrainTreeLightDirections");
    colors.Init("_TerrainTreeLightColors");
    const int d = global.FindVectorPropertyIndex(directions), c = global.FindVectorPropertyIndex(colors);
    ASSERT_GE(d, 0);
    ASSERT_GE(c, 0);
    EXPECT_EQ(4, global.GetArraySize(d));
    // Each entry has four floats, so dir[1] is the y of light 0, dir[6] the z of light 1 and
    // dir[8] the x of the empty third entry. The colours are laid out the same way, with col[13]
    // in the fourth entry.
    const float* dir = global.GetValuePtr(d);
    EXPECT_NEAR(1.0f, dir[1], 1e-5f);
    EXPECT_NEAR(0.0f, dir[3], 1e-6f);
    EXPECT_NEAR(-1.0f, dir[6], 1e-5f) << "an unturned light shines along +Z";
    EXPECT_EQ(0.0f, dir[8]) << "unused slots are zero";
    const float* col = global.GetValuePtr(c);
    EXPECT_EQ(lights[1]->GetLightData().m_FinalColor.g, col[5]);
    EXPECT_EQ(0.0f, col[13]);
    camera.lights = lights;
    renderer->Render(camera, 100.0f, 50.0f, 10.0f, 0);
    // The value pointer is fetched again after the second Render and not reused. Element 12 is the
    // red of entry 3, now filled from the fourth light, and the fifth light has no entry left.
    EXPECT_EQ(lights[3]->GetLightData().m_FinalColor.r, global.GetValuePtr(c)[12]) << "four of five";
}

// No shader of that name is registered, so the constructor warns once and still makes a hidden
// material. Drawing code can therefore count on having one.
TEST_F(TreePassFixture, WithoutTheBillboardShaderTheBillboardsDrawWithDiffuse)
{
    Add(10, 10);
    LogCapture log;
    TreeRenderer renderer(trees, Vector3f(0, 0, 0), true);
    EXPECT_EQ(1u, log.CountContaining("Unable to find shaders used for the terrain engine. Please include "
                                      "Nature/Terrain/BillboardTree shader in Graphics settings."));
    ASSERT_NE(nullptr, renderer.GetBillboardMaterial());
    EXPECT_EQ(Object::kHideAndDontSave, renderer.GetBillboardMaterial()->GetHideFlags());
}

// The atlas switches between two textures while it runs, so a material bound once would go on
// showing the old one. The test checks the binding after construction and again after the first
// update.
TEST_F(TreePassFixture, TheBillboardMaterialSamplesTheAtlasTextureThatIsCurrent)
{
    Add(10, 10);
    // Without a device the atlas textures get no surfaces and the atlas never leaves its
    // mip-mapped texture, so the switch checked below would not happen.
    shader_test_support::FakeGLESDevice device;
    Shader* shader = shader_test_support::LoadBuiltShader(
        "Shader \"Hidden/TerrainEngine/BillboardTree\"\nProperty _MainTex Texture \"t\" white 2D\n"
        "SubShader\n Pass\n  GLSL\nvoid main(){}\n  ENDGLSL\n EndPass\nEndSubShader\n");
    scene.Keep(*shader);
    // The renderer finds its shader by name through the script mapper of the manager context. A
    // private mapper is filled with this one shader, and Rebuild follows the change to the name
    // table so that lookups see it.
    ScriptMapper* mapper = ::Object::Produce<ScriptMapper>();
    scene.Keep(*mapper);
    mapper->GetShaders().m_ObjectToName[PPtr<Shader>(shader)] = "Hidden/TerrainEngine/BillboardTree";
    mapper->GetShaders().Rebuild();
    ::Object* previous = GetManagerPtrFromContext(ManagerContext::kScriptMapper);
    // The mapper has to be in place before the renderer is constructed. The inner scope then
    // destroys the renderer before the previous mapper is put back.
    SetManagerPtrInContext(ManagerContext::kScriptMapper, mapper);
    {
        LogCapture log;
        TreeRenderer renderer(trees, Vector3f(0, 0, 0), true);
        EXPECT_FALSE(log.Contains("Unable to find shaders used for the terrain engine"));
        Material* material = renderer.GetBillboardMaterial();
        ASSERT_NE(nullptr, material);
        EXPECT_EQ(shader, material->GetShader());
        const Tintwork::FastPropertyName mainTex = shader_test_support::PropertyName("_MainTex");
        EXPECT_EQ(renderer.GetImposters()->GetMipmappedTexture(), material->GetTexture(mainTex));
        renderer.SetDrawMeshes(false);
        renderer.Render(camera, 100.0f, 50.0f, 10.0f, 0); // the first update turns to the plain texture
        // Render updated the imposters, and their first update moves from the mip-mapped to the
        // plain texture. The material has to follow within the same call.
        EXPECT_EQ(renderer.GetImposters()->GetPlainTexture(), material->GetTexture(mainTex));
    }
    // The context is shared by the whole process, so the previous mapper goes back before the
    // scene lets go of this one.
    SetManagerPtrInContext(ManagerContext::kScriptMapper, previous);
}

// The instance is still there, but its only prototype draws nothing. The renderer then stays
// empty, marked by a null database, and both Render and the collection have to cope with that.
TEST_F(TreePassFixture, WithoutUsablePrototypesNothingIsBuilt)
{
    Add(10, 10);
    trees.GetTreePrototypes()[0].prefab = PPtr<GameObject>();
    LogCapture log;
    trees.RefreshPrototypes();
    std::unique_ptr<TreeRenderer> renderer = MakeRenderer();
    EXPECT_EQ(nullptr, renderer->GetDatabase());
    EXPECT_EQ(nullptr, renderer->GetImposters());
    renderer->Render(camera, 100.0f, 50.0f, 10.0f, 0);
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    renderer->CollectTreeRenderers(nodes, bounds);
    EXPECT_TRUE(nodes.empty());
}

// This runs the whole path: culling the terrain makes a renderer for the camera and classifies its
// trees, the collection hands over nodes and boxes, and the hook after culling marks which of them
// were visible.
TEST_F(TreePassFixture, CamerasCullingATerrainRunItsPassAndCollectItsNearTrees)
{
    // Seen from (100, 0, 90), the three trees are 10, about 14 and about 290 away. The first two
    // lie within the billboard distance of 50 and the last is beyond the tree distance of 100.
    Add(100, 100);
    Add(110, 100);
    Add(300, 300);
    Terrain* terrain = scene.AddTerrain(data, Vector3f(0, 0, 0));
    terrain->m_TreeDistance = 100.0f;
    terrain->m_TreeBillboardDistance = 50.0f;
    TerrainManager& manager = *static_cast<TerrainManager*>(GetITerrainManager());
    TerrainCullingValues values;
    // The renderer made by the culling is kept for this camera, and the collection below passes
    // the same camera to find it again.
    values.camera.instanceID = 4242;
    values.position[0] = 100.0f;
    values.position[2] = 90.0f;
    values.pixelHeight = 1080.0f;
    CullingParameters culling;
    LogCapture quiet; // no billboard shader here
    manager.CullAllTerrains(values, culling);
    ASSERT_EQ(1u, terrain->GetRenderers().size());
    const TreeRenderer* trees = terrain->GetRenderers()[0].trees;
    ASSERT_NE(nullptr, trees);
    EXPECT_EQ((std::vector<int>{0, 1}), trees->GetFullTrees());

    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    manager.CollectTreeRenderers(values.camera, nodes, bounds);
    ASSERT_EQ(2u, nodes.size());
    EXPECT_EQ(2u, manager.GetTreeNodeFlags().size());
    EXPECT_EQ(trees->GetLegacyRenderer(1), nodes[1].renderer);
    // The after-culling hook marks each visible collected node; lists of other arrays are ignored.
    ASSERT_TRUE(IsWorldPlaying());
    // Visible items are positions in the node array, so the 1 stands for the second collected
    // tree, and the first one's flag has to stay false.
    int32_t items[1] = {1};
    IndexList visible{items, 1, 1};
    // The null box pointer and the count of 3 do not match the arrays filled by the last
    // collection, so the call must not touch the flags.
    manager.AfterCullingOutputReady(visible, RendererCullData{nullptr, nodes.data(), 3});
    EXPECT_FALSE(manager.GetTreeNodeFlags()[1]);
    manager.AfterCullingOutputReady(visible, RendererCullData{bounds.data(), nodes.data(), nodes.size()});
    EXPECT_FALSE(manager.GetTreeNodeFlags()[0]);
    EXPECT_TRUE(manager.GetTreeNodeFlags()[1]);
    manager.CollectTreeRenderers(values.camera, nodes, bounds);
    EXPECT_FALSE(manager.GetTreeNodeFlags()[1]) << "collected again, all flags start false";
}

// As the query takes no context, the group goes through this static. It points at a local of the
// test that set it.
const LODGroup* s_Group = nullptr;
// Any prefab asked about gets the same group, so the tests set the query just before a refresh and
// clear it right after.
const LODGroup* FindGroup(GameObject&)
{
    return s_Group;
}

// The mesh renderer stands in both levels of the group. Each instance still gets one renderer for
// it, whose mask names both levels.
TEST_F(TreePassFixture, LODGroupTreesGetOneRendererPerDistinctMeshRendererSelectedByTheirOwnManager)
{
    GameObject* prefab = terrain_tests::MakeMeshTreePrefab(
        scene, {Material::CreateMaterial(static_cast<Shader*>(nullptr), Object::kHideAndDontSave)});
    scene.Keep(*prefab->QueryComponent<Renderer>()->GetMaterial(0));
    Renderer* mesh = prefab->QueryComponent<Renderer>();
    LODGroup group;
    group.size = 2.0f;
    group.levels = {LOD{0.5f, 0.0f, {mesh}}, LOD{0.1f, 0.0f, {mesh}}};
    s_Group = &group;
    TreeDatabase::SetLODGroupQuery(FindGroup);
    // The fixture already holds a mesh tree as prototype 0, so this one is prototype 1, which is
    // the index the instances below carry.
    trees.GetTreePrototypes().push_back(TreePrototype{PPtr<GameObject>(prefab), 0.0f});
    {
        LogCapture quiet;
        trees.RefreshPrototypes();
    }
    // The query is only needed while the prototypes are refreshed. The renderer built later works
    // from what the prototype kept.
    TreeDatabase::SetLODGroupQuery(nullptr);
    ASSERT_EQ(kTreeKindLODGroup, trees.GetPrototypes()[1].kind);
    TreeInstance instance;
    instance.index = 1;
    instance.position = Vector3f(0.5f, 0.0f, 0.5f);
    trees.GetInstances().push_back(instance);
    // The second instance differs only in its width of 0. It has to keep its node and its LOD
    // group, so that both lists stay in step with the instances.
    instance.widthScale = 0.0f;
    trees.GetInstances().push_back(instance);
    std::unique_ptr<TreeRenderer> renderer = MakeRenderer();
    ASSERT_EQ(2u, renderer->GetPrototypeInfos().size());
    const TreeRenderer::PrototypeInfo& info = renderer->GetPrototypeInfos()[1];
    EXPECT_TRUE(info.lodTree);
    ASSERT_EQ(1u, info.renderers.size()) << "listed in both levels, kept once";
    // One bit per level: 1 for level 0 and 2 for level 1 make 3.
    EXPECT_EQ(3, info.renderers[0].lodMask);
    ASSERT_EQ(2u, renderer->GetLODNodes().size());
    // The manager counts one entry more than there are trees, because index 0 belongs to none of
    // them. The first tree's group is therefore index 1.
    EXPECT_EQ(2u, renderer->GetLODGroupManager().GetLODGroupCount() - 1);
    const SceneNode& first = renderer->GetLODNodes()[0];
    EXPECT_EQ(1u, first.GetLODGroupIndex());
    EXPECT_EQ(3, first.lodMask);
    // The nodes name the renderer's own LOD manager, so their group indices are looked up there
    // and not in the scene's manager.
    EXPECT_EQ(renderer->GetLODGroupManager().GetManagerIndex(), first.lodDataIndex);
    EXPECT_NE(0u, first.sceneMask);
    EXPECT_EQ(0u, renderer->GetLODNodes()[1].sceneMask) << "width scale 0: kept, seen by no camera";
    // The x translation is 0.5 * 320 = 160, read from row 0 of the matrix's last column.
    EXPECT_NEAR(160.0f, first.renderer->GetTransformInfo().worldMatrix.Get(0, 3), 1e-4f);

    // LOD trees are collected whatever the distance, after the near mesh trees.
    renderer->Render(camera, 100.0f, 50.0f, 10.0f, 5);
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    renderer->CollectTreeRenderers(nodes, bounds);
    // Both LOD trees are collected, including the one that no camera sees. Each of them stands
    // about 226 from the camera, well past the tree distance of 100.
    ASSERT_EQ(2u, nodes.size());
    EXPECT_EQ(5u, nodes[0].layer);
    EXPECT_EQ(5u, nodes[0].renderer->GetLayer());
    EXPECT_EQ(1, nodes[0].renderer->GetMaterialCount());
}

// Within one instance's walk, once a source renderer holds lightmap index 65534 the later
// sources are given it; instance renderers copy their source's index when made.
TEST_F(TreePassFixture, ALightmapMarkerPassesToTheLaterSourcesOfALODTreesWalk)
{
    // The two prefabs share this material, so their renderers differ in nothing that matters here
    // but the lightmap index.
    Material* material = Material::CreateMaterial(static_cast<Shader*>(nullptr), Object::kHideAndDontSave);
    scene.Keep(*material);
    GameObject* prefab = terrain_tests::MakeMeshTreePrefab(scene, {material});
    GameObject* other = terrain_tests::MakeMeshTreePrefab(scene, {material});
    Renderer* marked = prefab->QueryComponent<Renderer>();
    Renderer* later = other->QueryComponent<Renderer>();
    // The marked renderer is listed first in the level below. The order is essential, since the
    // marker only passes on to sources that come later in the walk.
    marked->SetLightmapIndexIntNoDirty(65534, kStaticLightmap);
    later->SetLightmapIndexIntNoDirty(3, kStaticLightmap);
    LODGroup group;
    group.size = 2.0f;
    group.levels = {LOD{0.5f, 0.0f, {marked, later}}};
    s_Group = &group;
    TreeDatabase::SetLODGroupQuery(FindGroup);
    trees.GetTreePrototypes().push_back(TreePrototype{PPtr<GameObject>(prefab), 0.0f});
    {
        LogCapture quiet;
        trees.RefreshPrototypes();
    }
    TreeDatabase::SetLODGroupQuery(nullptr);
    ASSERT_EQ(kTreeKindLODGroup, trees.GetPrototypes()[1].kind);
    TreeInstance instance;
    instance.index = 1;
    // Two instances are needed: the first shows the state while the marker is passing, and the
    // second shows what the changed source then yields.
    instance.position = Vector3f(0.25f, 0.0f, 0.5f);
    trees.GetInstances().push_back(instance);
    instance.position = Vector3f(0.75f, 0.0f, 0.5f);
    trees.GetInstances().push_back(instance);
    std::unique_ptr<TreeRenderer> renderer = MakeRenderer();
    const std::vector<SceneNode>& nodes = renderer->GetLODNodes();
    // Two instances with two renderers each, listed instance by instance with the marked renderer
    // first.
    ASSERT_EQ(4u, nodes.size());
    std::vector<int> indices;
    for (const SceneNode& node : nodes)
        indices.push_back(node.renderer->GetRendererData().lightmapIndex);
    // The first instance's second renderer was made before its source took the marker.
    EXPECT_EQ((std::vector<int>{65534, 3, 65534, 65534}), indices);
    // The marker is written to the prefab's own renderer, which held 3 before. This is why the
    // second instance copies 65534 from both sources.
    EXPECT_EQ(65534, later->GetRendererData().lightmapIndex);
    EXPECT_EQ(65534, marked->GetRendererData().lightmapIndex);
}

// Wind assets are resolved through a plain function too, so the asset of the running test is
// passed in this static.
SpeedTreeWindAsset* s_WindAsset = nullptr;
// One ID is known. Any other, such as the 0 given to a Tree without an asset, resolves to null.
const SpeedTreeWindAsset* ResolveWind(int instanceID)
{
    return instanceID == 4242 ? s_WindAsset : nullptr;
}

// Makes `model` a global wind blowing as given and `asset` the one a prefab's Tree
// naming wind asset 4242 resolves to.
void InstallWind(SpeedTreeWind& model, SpeedTreeWindAsset& asset, const float (&blowing)[4])
{
    // The model and the asset are locals of the calling test, while the wind manager and the
    // resolver outlive it. Each test that calls this has to clear the resolver and remove the
    // model before it returns.
    model.SetDirectionAndStrength(blowing);
    SpeedTreeWindManager::GetInstance().AddGlobalWind(model);
    s_WindAsset = &asset;
    Tree::SetWindAssetResolver(ResolveWind);
}

const Tintwork::FastPropertyName& WindQualityName()
{
    // The name is initialised on the first call and shared afterwards, so both wind tests use the
    // same key for the material values they plant.
    static const Tintwork::FastPropertyName quality = []
    {
        Tintwork::FastPropertyName name;
        name.Init("_WindQuality");
        return name;
    }();
    return quality;
}

// A LOD-group tree whose prefab's Tree names a wind asset gets wind data per instance:
// its renderers attach the instance's wind sheet after culling, ticked once per
// collection; a first material without "_WindQuality" keeps a renderer's wind off.
TEST_F(TreePassFixture, LODGroupTreesWithAWindAssetTickTheirWindOncePerCollectionAndAttachItsSheet)
{
    SpeedTreeWind model;
    SpeedTreeWindAsset asset{&model};
    InstallWind(model, asset, {0.0f, 0.0f, 1.0f, 0.5f}); // a calm model would give no wind
    SpeedTreeWindManager& winds = SpeedTreeWindManager::GetInstance();
    const Tintwork::FastPropertyName& quality = WindQualityName();
    Material* windy = Material::CreateMaterial(static_cast<Shader*>(nullptr), Object::kHideAndDontSave);
    Material* still = Material::CreateMaterial(static_cast<Shader*>(nullptr), Object::kHideAndDontSave);
    scene.Keep(*windy);
    scene.Keep(*still);
    // The materials have no shader that declares the property, so the value is put straight into
    // the saved floats, where the renderer finds it.
    windy->m_SavedProperties.m_Floats[quality] = 3.0f;
    still->m_SavedProperties.m_Floats[quality] = 0.0f;
    GameObject* near = terrain_tests::MakeMeshTreePrefab(scene, {windy});
    GameObject* far = terrain_tests::MakeMeshTreePrefab(scene, {still});
    // LOD 0's renderer has no asset on its Tree, so LOD 1's decides.
    static_cast<Tree*>(AddComponent(*near, "Tree"))->SetWindAssetInstanceID(0);
    // The IDs make the difference: 0 resolves to nothing and 4242 to the asset above, so the
    // prototype takes its wind from the renderer of level 1.
    static_cast<Tree*>(AddComponent(*far, "Tree"))->SetWindAssetInstanceID(4242);
    LODGroup group;
    group.size = 2.0f;
    group.levels = {LOD{0.5f, 0.0f, {near->QueryComponent<Renderer>()}},
                    LOD{0.1f, 0.0f, {far->QueryComponent<Renderer>()}}};
    s_Group = &group;
    TreeDatabase::SetLODGroupQuery(FindGroup);
    trees.GetTreePrototypes().push_back(TreePrototype{PPtr<GameObject>(near), 0.0f});
    {
        LogCapture quiet;
        trees.RefreshPrototypes();
    }
    TreeDatabase::SetLODGroupQuery(nullptr);
    ASSERT_EQ(kTreeKindLODGroup, trees.GetPrototypes()[1].kind);
    TreeInstance instance;
    instance.index = 1;
    instance.position = Vector3f(0.5f, 0.0f, 0.5f);
    trees.GetInstances().push_back(instance);
    std::unique_ptr<TreeRenderer> renderer = MakeRenderer();
    EXPECT_EQ(&asset, renderer->GetPrototypeInfos()[1].windAsset);
    ASSERT_EQ(1u, renderer->GetLODTreeInstances().size());
    const TreeRenderer::LODTreeInstanceData& data = *renderer->GetLODTreeInstances()[0];
    EXPECT_NE(nullptr, data.meshWindProperties);
    // The group has no billboard level, so only the mesh sheet is made.
    EXPECT_EQ(nullptr, data.billboardWindProperties);
    EXPECT_NEAR(160.0f, data.bounds.GetCenter().x, 1e-3f);

    renderer->Render(camera, 100.0f, 50.0f, 10.0f, 0);
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    renderer->CollectTreeRenderers(nodes, bounds);
    ASSERT_EQ(2u, nodes.size());
    auto* nearRenderer = dynamic_cast<LODTreeInstanceRenderer*>(nodes[0].renderer);
    auto* farRenderer = dynamic_cast<LODTreeInstanceRenderer*>(nodes[1].renderer);
    ASSERT_TRUE(nearRenderer != nullptr && farRenderer != nullptr);
    // The wind index is the tree's place in the list of LOD tree instances. A renderer whose
    // material switches wind off keeps no use for it and asks with -1 instead.
    EXPECT_EQ(0, nearRenderer->GetWindIndex());
    EXPECT_FALSE(nearRenderer->IsWindOff());
    EXPECT_TRUE(farRenderer->IsWindOff()) << "\"_WindQuality\" 0";
    ASSERT_TRUE(IsWorldPlaying());
    // Both nodes are reported visible. The done array runs parallel to the nodes and starts false,
    // and WillRenderTrees sets the entry of each node it has dealt with.
    int32_t items[2] = {0, 1};
    IndexList visible{items, 2, 2};
    dynamic_array<bool> done(kMemTempAlloc);
    done.push_back(false);
    done.push_back(false);
    TreeRenderer::WillRenderTrees(visible, nodes.data(), done);
    EXPECT_TRUE(done[0] && done[1]);
    // The sheet is attached by pointer and stays the property of the instance data, so the
    // renderer must not be used after that data is gone.
    EXPECT_EQ(data.meshWindProperties, nearRenderer->GetRendererData().customProperties);
    EXPECT_TRUE(nearRenderer->IsWindActive()) << "a global model drives it";
    EXPECT_EQ(nullptr, farRenderer->GetRendererData().customProperties) << "wind off asks with index -1";
    EXPECT_EQ(3, data.windFlags);
    // Asked again before the next collection: not ticked again, the flags stay.
    const SpeedTreeWindTimes before = data.windTimes;
    // The manager's clock moves on by a second. If the repeated request ticked the wind again, the
    // time stamp compared below would change.
    winds.Update(winds.GetTime() + 1.0f);
    EXPECT_TRUE(renderer->ComputeWindProperties(0, false).active);
    EXPECT_EQ(before.timeStamp, data.windTimes.timeStamp);
    // A new collection opens the next round: the current flags move to the previous ones and are
    // cleared, so the next request ticks the wind again.
    renderer->CollectTreeRenderers(nodes, bounds);
    EXPECT_EQ(3, data.previousWindFlags);
    EXPECT_EQ(0, data.windFlags);
    EXPECT_EQ(nullptr, renderer->ComputeWindProperties(-1, false).sheet);

    Tree::SetWindAssetResolver(nullptr);
    // The renderer goes first, while the wind it was built on is still registered. The model is
    // then taken out of the manager before it leaves scope.
    renderer.reset();
    winds.RemoveGlobalWind(model);
}

// The billboard renderer of an LOD group's last level, as the group lists it.
class StandInBillboardRenderer : public BaseRenderer
{
public:
    // The two-bit fields get light probe usage 1 and shadow casting 0. The test expects the
    // instance's own billboard renderer to report these same values, which shows that they are
    // taken over from the listed renderer.
    StandInBillboardRenderer() : BaseRenderer(kRendererBillboard)
    {
        SetFlagField(kLightProbeUsageShift, 3, 1);
        SetFlagField(kShadowCastingShift, 3, 0);
        GetTransformInfo().worldAABB = AABB(Vector3f(0, 2, 0), Vector3f(1, 2, 1));
    }
    uint32_t GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>(); }
};

// The statics stand for the one billboard that the query knows. They are read at each call, so a
// test can take the asset away between two passes.
BillboardAsset* s_BillboardAsset = nullptr;
Material* s_BillboardMaterial = nullptr;
const BaseRenderer* s_BillboardSource = nullptr;
// For any other renderer the result stays empty, which means that there is no billboard to draw
// for it.
TreeBillboard FindBillboard(const BaseRenderer& renderer)
{
    TreeBillboard found;
    if (&renderer == s_BillboardSource)
        found = TreeBillboard{s_BillboardAsset, PPtr<Material>(s_BillboardMaterial)};
    return found;
}

// An LOD-group tree whose last level is a billboard gets one billboard renderer after its mesh
// renderers: the instance's size and rotation, its asset's shape through the billboard node
// callbacks, the last level's LOD bit, and the instance's billboard wind sheet and wind time
// after culling. Without an asset for the billboard there is no such renderer.
TEST_F(TreePassFixture, LODGroupBillboardsDrawThroughTheBillboardNodesWithTheInstancesSizeAndWind)
{
    SpeedTreeWind model;
    SpeedTreeWindAsset wind{&model};
    InstallWind(model, wind, {1.0f, 0.0f, 0.0f, 0.5f});
    SpeedTreeWindManager& winds = SpeedTreeWindManager::GetInstance();
    const Tintwork::FastPropertyName& quality = WindQualityName();
    Material* bark = Material::CreateMaterial(static_cast<Shader*>(nullptr), Object::kHideAndDontSave);
    Material* card = Material::CreateMaterial(static_cast<Shader*>(nullptr), Object::kHideAndDontSave);
    scene.Keep(*bark);
    scene.Keep(*card);
    card->m_SavedProperties.m_Floats[quality] = 2.0f;
    GameObject* prefab = terrain_tests::MakeMeshTreePrefab(scene, {bark});
    // The wind asset hangs on the mesh prefab's Tree. The billboard has none of its own and shares
    // the wind of its instance.
    static_cast<Tree*>(AddComponent(*prefab, "Tree"))->SetWindAssetInstanceID(4242);
    StandInBillboardRenderer billboard;
    BillboardAsset asset;
    s_BillboardAsset = &asset;
    s_BillboardMaterial = card;
    s_BillboardSource = &billboard;
    // The query has to be set before the renderer is made, because it decides in the constructor
    // whether the tree gets a billboard renderer.
    TreeRenderer::SetBillboardQuery(FindBillboard);
    LODGroup group;
    group.size = 2.0f;
    group.levels = {LOD{0.5f, 0.0f, {prefab->QueryComponent<Renderer>()}}, LOD{0.1f, 0.0f, {&billboard}}};
    s_Group = &group;
    TreeDatabase::SetLODGroupQuery(FindGroup);
    trees.GetTreePrototypes().push_back(TreePrototype{PPtr<GameObject>(prefab), 0.0f});
    {
        LogCapture quiet;
        trees.RefreshPrototypes();
    }
    TreeDatabase::SetLODGroupQuery(nullptr);
    const TreeDatabase::Prototype& p = trees.GetPrototypes()[1];
    ASSERT_EQ(kTreeKindLODGroup, p.kind);
    ASSERT_EQ(&billboard, p.billboardRenderer);
    TreeInstance instance;
    instance.index = 1;
    instance.position = Vector3f(0.5f, 0.0f, 0.25f);
    instance.widthScale = 2.0f;
    instance.heightScale = 3.0f;
    instance.rotation = 0.5f;
    trees.GetInstances().push_back(instance);
    std::unique_ptr<TreeRenderer> renderer = MakeRenderer();
    const std::vector<SceneNode>& lodNodes = renderer->GetLODNodes();
    // One mesh renderer and one billboard, in this order. The billboard's mask of 2 is the bit of
    // level 1, and both share the instance's LOD group so that one choice of level governs them.
    ASSERT_EQ(2u, lodNodes.size());
    auto* card0 = dynamic_cast<BillboardTreeInstanceRenderer*>(lodNodes[1].renderer);
    ASSERT_NE(nullptr, card0);
    EXPECT_EQ(1, lodNodes[0].lodMask);
    EXPECT_EQ(2, lodNodes[1].lodMask) << "the last level";
    EXPECT_EQ(lodNodes[0].GetLODGroupIndex(), lodNodes[1].GetLODGroupIndex());
    // The size is the instance's scale times the prototype's, with the width taken from x and the
    // height from y.
    EXPECT_FLOAT_EQ(2.0f * p.scale.x, card0->GetWidth());
    EXPECT_FLOAT_EQ(3.0f * p.scale.y, card0->GetHeight());
    EXPECT_FLOAT_EQ(0.5f, card0->GetRotation());
    EXPECT_EQ(card, static_cast<Material*>(card0->GetMaterial(0)));
    EXPECT_EQ(1u, card0->GetLightProbeUsage());
    renderer->UpdateProbeIndex(40, 1);
    EXPECT_EQ(40, card0->GetRendererData().lightProbeHint) << "instance 0 of a baked set";
    EXPECT_EQ(0u, card0->GetShadowCastingMode());
    const Matrix4x4f& placed = card0->GetTransformInfo().worldMatrix;
    // The position fractions 0.5 and 0.25 of 320 units give x 160 and z 80.
    EXPECT_NEAR(160.0f, placed.Get(0, 3), 1e-3f);
    EXPECT_NEAR(80.0f, placed.Get(2, 3), 1e-3f);
    ASSERT_EQ(1u, renderer->GetLODTreeInstances().size());
    const TreeRenderer::LODTreeInstanceData& data = *renderer->GetLODTreeInstances()[0];
    ASSERT_NE(nullptr, data.billboardWindProperties);

    // After culling the billboard takes the instance's billboard sheet and its wind time.
    renderer->Render(camera, 100.0f, 50.0f, 10.0f, 0);
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    renderer->CollectTreeRenderers(nodes, bounds);
    ASSERT_EQ(2u, nodes.size());
    // The time moves on after the collection and before the hook, so the wind time taken by the
    // billboard comes from the tick that the hook sets off.
    winds.Update(winds.GetTime() + 2.0f);
    // Only the billboard at node 1 is visible, so it has to obtain the instance's wind without its
    // mesh renderer having asked first.
    int32_t items[1] = {1};
    IndexList visible{items, 1, 1};
    dynamic_array<bool> done(kMemTempAlloc);
    done.push_back(false);
    done.push_back(false);
    TreeRenderer::WillRenderTrees(visible, nodes.data(), done);
    EXPECT_FALSE(card0->IsWindOff());
    EXPECT_EQ(data.billboardWindProperties, card0->GetRendererData().customProperties);
    EXPECT_EQ(data.windTimes.times[0], card0->GetWindTime());

    // Its node draws the asset's shape with the instance's four values and holds a reference on
    // the shape until its clean-up.
    RenderNodeQueue queue(kMemTempAlloc);
    PerThreadPageAllocator allocator{&queue.GetPages()};
    // The slot is reserved in the queue first, and the renderer then fills the one it is told to.
    // It returns that index on success and -1 when there is nothing to draw.
    const uint32_t index = queue.AddClearedNodes(1);
    DeprecatedSourceData source{card0, 0.0f, index, &allocator};
    ASSERT_EQ(int(index), card0->AddAsRenderNode(queue, source));
    const RenderNode& node = queue.GetNode(index);
    EXPECT_EQ(&BillboardRenderer_Render, node.drawFunction);
    EXPECT_EQ(&BillboardRenderer_RenderMultiple, node.renderMultipleFunction);
    EXPECT_EQ(&BillboardRenderer_Cleanup, node.cleanupFunction);
    EXPECT_EQ(1u, node.batchKey[0]);
    const BillboardNodeData* values = static_cast<const BillboardNodeData*>(node.rendererData);
    ASSERT_NE(nullptr, values);
    EXPECT_EQ(&asset.GetData(), values->data);
    // One reference belongs to the asset and one to the node. The node's keeps the shape alive
    // while it waits in the queue, and the clean-up gives it back, so it has to run once for each
    // node.
    EXPECT_EQ(2, asset.GetData().refCount.load());
    const float expected[4] = {card0->GetWidth(), card0->GetHeight(), 0.5f, card0->GetWindTime()};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(expected[i], values->values[i]) << i;
    BillboardRenderer_Cleanup(queue, index);
    EXPECT_EQ(1, asset.GetData().refCount.load());
    // The next pass finds the asset gone: no node.
    s_BillboardAsset = nullptr;
    // PrepareRenderer asks the query again, so a billboard whose asset has vanished lets go of it
    // before the next node is made.
    renderer->PrepareRenderer();
    EXPECT_EQ(nullptr, card0->GetAsset());
    EXPECT_EQ(-1, card0->AddAsRenderNode(queue, source)) << "no asset, no node";

    // Without an asset for the billboard, the tree has its mesh renderers only.
    TreeRenderer::SetBillboardQuery(nullptr);
    // The old renderer is destroyed by this assignment, so the nodes, card0 and the instance data
    // taken from it must not be used any more.
    renderer = MakeRenderer();
    EXPECT_EQ(1u, renderer->GetLODNodes().size());
    EXPECT_EQ(nullptr, renderer->GetLODTreeInstances()[0]->billboardWindProperties);

    Tree::SetWindAssetResolver(nullptr);
    // As in the other wind test, the renderer is released before the local model leaves the wind
    // manager.
    renderer.reset();
    winds.RemoveGlobalWind(model);
}

// The scene is empty and so has no wind. The bend strength of 2 and the angle of 45 must then have
// no effect: the wind vector is zero and the matrix leaves the billboard as it is.
TEST(TreeBend, WithoutWindTheBendIsTheIdentity)
{
    TerrainScene scene;
    Matrix4x4f bend;
    Vector4f wind;
    TreeRendererUtils::CalculateTreeBend(AABB(Vector3f(3, 0, 4), Vector3f(1, 1, 1)), 45.0f, 2.0f, bend, wind);
    EXPECT_EQ(Vector4f(0, 0, 0, 0), wind);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            EXPECT_NEAR(r == c ? 1.0f : 0.0f, bend.Get(r, c), 1e-6f);
}

TEST(TreeBillboardColour, ChannelsConvertFromGammaPiecewise)
{
    EXPECT_FLOAT_EQ(0.04f / 12.92f, TreeRendererUtils::BillboardChannelToLinear(0.04f));
    EXPECT_NEAR(0.21404f, TreeRendererUtils::BillboardChannelToLinear(0.5f), 1e-4f);
    EXPECT_EQ(1.0f, TreeRendererUtils::BillboardChannelToLinear(1.0f));
    EXPECT_FLOAT_EQ(std::pow(1.5f, 2.2f), TreeRendererUtils::BillboardChannelToLinear(1.5f));
}

// ---- Imposters ---------------------------------------------------------------------------------------------------

TreeDatabase::Prototype WithAspect(float aspect)
{
    // Only the aspect ratio is set. The layout of the atlas depends on nothing else, so no mesh is
    // needed.
    TreeDatabase::Prototype p;
    p.treeAspectRatio = aspect;
    return p;
}

// An aspect above 1 counts as 1, so the two trees ask for 0.57 * 256 = 145.92 and 256 texels plus
// one each, 403.92 in all, which rounds to a width of 512. The first share is 145.92 / 403.92 =
// 0.36126. Less a texel of 1 / 512 on either side, that leaves the width 0.357353, and the second
// picture starts at 0.36126 + 0.00195 = 0.363213.
TEST(TreeImposters, TheAtlasGivesEachPrototypeAShareOfItsWidthInsetByATexel)
{
    TreeDatabase database(nullptr);
    database.GetPrototypes().push_back(WithAspect(0.57f));
    database.GetPrototypes().push_back(WithAspect(1.5f));
    ImposterRenderTexture atlas(database);
    EXPECT_EQ(512, atlas.GetAtlasWidth());
    ASSERT_EQ(2u, atlas.GetImposterRects().size());
    EXPECT_FLOAT_EQ(1.0f / 512.0f, atlas.GetImposterRects()[0].x);
    EXPECT_NEAR(0.357353f, atlas.GetImposterRects()[0].width, 1e-5f);
    EXPECT_NEAR(0.363213f, atlas.GetImposterRects()[1].x, 1e-5f);
    EXPECT_NEAR(0.629883f, atlas.GetImposterRects()[1].width, 1e-5f);
    EXPECT_EQ(1.0f, atlas.GetImposterRects()[1].height);

    struct Case
    {
        std::vector<float> aspects;
        int width;
    };
    // Twenty square trees ask for 20 * 257 = 5140 texels, far more than the limit of 2048, so
    // their shares shrink instead. An aspect that is not a number must still give a usable
    // texture, the smallest of 256.
    const std::vector<float> twenty(20, 1.0f);
    // Two shares of 191 + 1 sum to 384, halfway between 256 and 512: the larger is taken.
    for (const Case& c : {Case{{0.74609375f, 0.74609375f}, 512}, Case{twenty, 2048}, Case{{NAN}, 256}})
    {
        TreeDatabase many(nullptr);
        for (float aspect : c.aspects)
            many.GetPrototypes().push_back(WithAspect(aspect));
        EXPECT_EQ(c.width, ImposterRenderTexture(many).GetAtlasWidth()) << c.aspects.size();
    }
}

// One mesh-tree prototype of height 10, width 5.7 and top 10 whose pictures are counted.
struct ImposterFixture : ::testing::Test
{
    // The scene keeps the mesh that the prototype refers to. The database stands alone without
    // terrain data, which is enough for an atlas.
    TerrainScene scene;
    TreeDatabase database{nullptr};
    // The hook is a function without captures, so its count has to be static. The constructor
    // therefore sets it back to 0 for each test.
    static int draws;

    ImposterFixture()
    {
        Mesh* mesh = ::Object::Produce<Mesh>();
        scene.Keep(*mesh);
        TreeDatabase::Prototype p = WithAspect(0.57f);
        p.kind = kTreeKindMesh;
        p.mesh = PPtr<Mesh>(mesh);
        p.treeHeight = 10.0f;
        p.treeVisibleHeight = 10.0f;
        p.treeWidth = 5.7f;
        // One slot without a material is enough for the prototype to count as drawable, since the
        // hook replaces the real drawing.
        p.imposterMaterials.push_back(nullptr);
        database.GetPrototypes().push_back(std::move(p));
        draws = 0;
        ImposterRenderTexture::SetDrawHook([](ImposterRenderTexture&, int) { draws++; });
    }
    // The hook is static as well and would otherwise count, or replace, the drawing of later
    // tests.
    ~ImposterFixture() override { ImposterRenderTexture::SetDrawHook(nullptr); }
};
int ImposterFixture::draws = 0;

// UpdateImposters returns true when the current texture has changed, not when it has drawn. The
// two are told apart here by checking the draw count next to each result.
TEST_F(ImposterFixture, PicturesAreRedrawnWhileTheCameraTurnsAndMipMappedOnceItIsStill)
{
    shader_test_support::FakeGLESDevice device; // the atlas textures get their surfaces
    ImposterRenderTexture atlas(database);
    ASSERT_TRUE(atlas.GetPlainTexture()->IsCreated());
    // The camera only supplies the view for the pictures. It is disabled and its culling mask is
    // 0, so it never draws the scene by itself.
    Camera& camera = *atlas.GetImposterCamera();
    EXPECT_TRUE(camera.GetOrthographic());
    EXPECT_EQ(0u, camera.GetCullingMask());
    EXPECT_FALSE(camera.GetEnabled());
    EXPECT_EQ(atlas.GetMipmappedTexture(), camera.GetTargetTexture());

    EXPECT_TRUE(atlas.UpdateImposters(0.1f, 0.2f)) << "starts settled: switches to the plain texture";
    EXPECT_FALSE(atlas.UsesMipmappedTexture());
    EXPECT_EQ(atlas.GetPlainTexture(), camera.GetTargetTexture());
    EXPECT_EQ(1, draws);
    // 0.03 degree a frame: compared with the last drawing, the fourth update redraws.
    for (int i = 1; i <= 3; i++)
        EXPECT_FALSE(atlas.UpdateImposters(0.1f + i * 0.03f * kDeg, 0.2f));
    // After three steps the turn since the last drawing is 0.09 degree, still within the
    // tolerance. The fourth makes it 0.12 and redraws. Comparing with the previous update instead
    // would let a slow turn go unnoticed for good.
    EXPECT_EQ(1, draws);
    EXPECT_EQ(3, atlas.GetSteadyFrames());
    EXPECT_FALSE(atlas.UpdateImposters(0.1f + 4 * 0.03f * kDeg, 0.2f));
    EXPECT_EQ(2, draws);
    // Any redraw for a turn starts the count of steady frames again, so the wait for the
    // mip-mapped texture begins anew.
    EXPECT_EQ(0, atlas.GetSteadyFrames());
    const float still = 0.1f + 4 * 0.03f * kDeg;
    // Sixteen still updates neither draw nor switch. Waiting this long saves building mip maps
    // during short pauses in the camera's movement.
    for (int i = 0; i < 16; i++)
        EXPECT_FALSE(atlas.UpdateImposters(still, 0.2f));
    EXPECT_EQ(2, draws);
    EXPECT_TRUE(atlas.UpdateImposters(still, 0.2f)) << "the 17th still update draws the mip-mapped texture";
    EXPECT_TRUE(atlas.UsesMipmappedTexture());
    EXPECT_EQ(atlas.GetMipmappedTexture(), camera.GetTargetTexture());
    EXPECT_EQ(3, draws);
    // A turn of a full circle is no turn.
    EXPECT_FALSE(atlas.UpdateImposters(still + 2.0f * 3.14159265f, 0.2f));
    // Angles are compared modulo a full circle, so a yaw that wraps round does not cost a redraw.
    EXPECT_EQ(3, draws);
}

// Drawn from a camera's culling, the atlas begins the frame when none has begun and lights
// its pictures with the scene's ambient.
TEST_F(ImposterFixture, DrawingBeginsTheFrameAndSetsUpTheScenesAmbient)
{
    shader_test_support::FakeGLESDevice device;
    // The sky and ground colours have channels of clearly different size, so their order can be
    // checked without knowing how the set-up scales or converts them.
    RenderSettings* settings = ::Object::Produce<RenderSettings>();
    settings->m_AmbientSkyColor = ColorRGBAf(0.5f, 0.25f, 0.75f, 1.0f);
    settings->m_AmbientGroundColor = ColorRGBAf(0.125f, 0.5f, 0.0f, 1.0f);
    ::Object* previous = GetManagerPtrFromContext(ManagerContext::kRenderSettings);
    SetManagerPtrInContext(ManagerContext::kRenderSettings, settings);
    ImposterRenderTexture atlas(database);
    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    const Vector4f zero(0.0f, 0.0f, 0.0f, 0.0f);
    // The parameters are zeroed first, so whatever is found after the update was written by the
    // atlas and is not left over from earlier.
    for (BuiltinShaderVectorParam param : {BuiltinShaderVectorParam(builtin_light_params::kVecAmbientSky),
                                           BuiltinShaderVectorParam(builtin_light_params::kVecAmbientGround)})
        values.SetVectorParam(param, zero);
    // The device is put outside a frame on purpose. The update has to begin one itself before it
    // draws.
    GetGfxDevice().SetInsideFrame(false);
    atlas.UpdateImposters(0.3f, 0.0f);
    EXPECT_TRUE(GetGfxDevice().IsInsideFrame());
    const Vector4f sky = values.GetVectorParam(BuiltinShaderVectorParam(builtin_light_params::kVecAmbientSky));
    const Vector4f ground = values.GetVectorParam(BuiltinShaderVectorParam(builtin_light_params::kVecAmbientGround));
    EXPECT_GT(sky.z, sky.y);
    EXPECT_GT(ground.y, ground.x);
    EXPECT_EQ(0.0f, ground.z);
    // The same values a camera's own set-up gives.
    settings->SetupAmbient();
    // SetupAmbient has just written the parameters again. The copies taken after the atlas update
    // have to equal them exactly, which shows that both paths agree.
    EXPECT_EQ(sky, values.GetVectorParam(BuiltinShaderVectorParam(builtin_light_params::kVecAmbientSky)));
    EXPECT_EQ(ground, values.GetVectorParam(BuiltinShaderVectorParam(builtin_light_params::kVecAmbientGround)));
    EXPECT_EQ(1, draws);
    // The previous settings go back into the context before these are destroyed, so the context
    // never points at a deleted object.
    SetManagerPtrInContext(ManagerContext::kRenderSettings, previous);
    DestroySingleObject(settings);
}

// The picture frames the whole tree: the camera looks at half its height, and the orthographic
// half height of 5 with the aspect 0.57 covers 10 by 5.7 units.
TEST_F(ImposterFixture, EachPictureIsTakenCentredOnTheTreeFromFarEnoughBack)
{
    shader_test_support::FakeGLESDevice device;
    ImposterRenderTexture atlas(database);
    atlas.UpdateImposters(0.0f, 0.0f);
    Camera& camera = *atlas.GetImposterCamera();
    const Vector3f position = camera.QueryComponent<Transform>()->GetPosition();
    EXPECT_NEAR(0.0f, position.x, 1e-4f);
    EXPECT_NEAR(5.0f, position.y, 1e-4f);
    // The camera stands back by twice the sum of height and width, 2 * 15.7 = 31.4, so the tree
    // lies in front of it from any pitch.
    EXPECT_NEAR(-2.0f * (10.0f + 5.7f), position.z, 1e-3f);
    EXPECT_FLOAT_EQ(5.0f, camera.GetOrthographicSize());
    EXPECT_FLOAT_EQ(0.57f, camera.GetAspect());
    EXPECT_EQ(4u, camera.GetClearFlags());
    // The viewport is the prototype's own rectangle in the atlas, so drawing one picture leaves
    // its neighbours alone.
    EXPECT_FLOAT_EQ(atlas.GetImposterRects()[0].width, camera.GetNormalizedViewportRect().width);
    // Looking straight down: the third axis (camera space looks along its minus) is world +Y.
    atlas.UpdateImposters(90.0f * kDeg, 0.0f);
    EXPECT_NEAR(1.0f, atlas.GetImposterCameraToWorld().Get(1, 2), 1e-4f);
}

// A texture without a surface cannot hold a picture, so nothing counts as drawn: the same angles
// draw again each time, no steady frames add up and the texture is not switched.
TEST_F(ImposterFixture, AnAtlasWithoutSurfacesIsDrawnAgainAtEveryUpdate)
{
    ImposterRenderTexture atlas(database); // no device: the textures get no surfaces
    ASSERT_FALSE(atlas.GetCurrentTexture()->IsCreated());
    EXPECT_FALSE(atlas.UpdateImposters(0.1f, 0.2f));
    EXPECT_FALSE(atlas.UpdateImposters(0.1f, 0.2f));
    EXPECT_EQ(2, draws);
    EXPECT_EQ(0, atlas.GetSteadyFrames());
    EXPECT_TRUE(atlas.UsesMipmappedTexture());
}

// The first value is 1 - cos(pitch): 0.134 at -30 degrees, 0.577 at 65 and 1.1736 at 100, where
// the cosine is already negative. The second rises over the same pitches from 0.1 through 0.5 to
// 1.
TEST(TreeImposters, BillboardParamsFollowThePitch)
{
    TreeDatabase database(nullptr);
    database.GetPrototypes().push_back(WithAspect(1.0f));
    struct Case
    {
        float pitchDegrees, a, b;
    };
    for (const Case& c :
         {Case{-30.0f, 0.1340f, 0.1f}, Case{65.0f, 1.0f - std::cos(65.0f * kDeg), 0.5f}, Case{100.0f, 1.1736f, 1.0f}})
    {
        // A new atlas for each case keeps the pitch of the one before from taking part. There is
        // no device and no drawable mesh, and the values follow from the angle alone.
        ImposterRenderTexture atlas(database);
        atlas.UpdateImposters(c.pitchDegrees * kDeg, 0.0f);
        float a = 0.0f, b = 0.0f;
        atlas.GetBillboardParams(a, b);
        EXPECT_NEAR(c.a, a, 1e-4f) << c.pitchDegrees;
        EXPECT_NEAR(c.b, b, 1e-4f) << c.pitchDegrees;
    }
}
} // namespace tree_renderer_tests
