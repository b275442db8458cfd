// Trees of terrain data: prefabs become mesh trees, LOD-group trees or nothing,
// with the sizes, material copies and warnings the renderers rely on; bad
// instances are repaired or dropped; the arrays ride in the detail record.
#include "Modules/Terrain/Public/Tests/TerrainTestSupport.h"
#include "Modules/Terrain/Public/TreeDatabase.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/LOD/LODGroup.h"
#include "Runtime/Graphics/Mesh/Renderer/MeshFilter.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tree_database_tests
{
using terrain_tests::TerrainScene;

// Each height sample is zero, so the terrain surface lies at y 0 and cannot shift the sizes and
// positions checked below.
int16_t Flat(int, int)
{
    return 0;
}

// A renderer that is no component, standing in for the billboard renderer of a last LOD.
class StandInRenderer : public BaseRenderer
{
public:
    // A null material leaves the list empty, so GetMaterialCount then returns 0. The box is given
    // as centre and half size, so it spans y 0 to 4, well inside the ten units of the mesh tree it
    // is grouped with.
    explicit StandInRenderer(RendererType type, Material* material = nullptr) : BaseRenderer(type)
    {
        if (material != nullptr)
            materials.push_back(PPtr<Material>(material));
        GetTransformInfo().worldAABB = AABB(Vector3f(0, 2, 0), Vector3f(1, 2, 1));
    }
    uint32_t GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return int(materials.size()); }
    // The index is not checked, so callers have to stay below GetMaterialCount.
    PPtr<Material> GetMaterial(int index) const override { return materials[index]; }
    std::vector<PPtr<Material>> materials;
};

// The LOD group query is a plain function without a context argument, so the group under test
// reaches it through this static. It points at a local of the running test and is not owned here.
const LODGroup* s_Group = nullptr;
// The prefab is ignored: whichever one is asked about gets the current group. While s_Group is
// null, the prefab counts as having no LOD group and is judged by its own mesh renderer.
const LODGroup* FindGroup(GameObject&)
{
    return s_Group;
}

// The member order matters. The scene has to exist before it can make the data, and the reference
// to the tree database is taken from that data. The constructor installs the query, so each test
// only needs to set s_Group when it wants an LOD-group tree.
struct TreeFixture : ::testing::Test
{
    TerrainScene scene;
    TerrainData* data = scene.Data(0, Flat);
    TreeDatabase& trees = data->GetTreeDatabase();
    shader_test_support::FakeGLESDevice device;

    TreeFixture() { TreeDatabase::SetLODGroupQuery(FindGroup); }
    // The body runs before the members are destroyed, so the material copies are released while
    // the scene, the data and the device still exist. The query and s_Group are static and would
    // otherwise carry over into the next test.
    ~TreeFixture() override
    {
        trees.MainThreadCleanup();
        TreeDatabase::SetLODGroupQuery(nullptr);
        s_Group = nullptr;
    }

    Material* MakeMaterial(Shader* shader = nullptr)
    {
        Material* material = Material::CreateMaterial(shader, Object::kHideAndDontSave);
        scene.Keep(*material);
        return material;
    }
    Shader* MakeShader(const std::string& text)
    {
        Shader* shader = shader_test_support::LoadBuiltShader(text);
        scene.Keep(*shader);
        return shader;
    }
    GameObject* MeshTree(const std::vector<Material*>& materials, float prefabScale = 1.0f)
    {
        return terrain_tests::MakeMeshTreePrefab(scene, materials, prefabScale);
    }
    // This only extends the source list. The entries that tests read through GetPrototypes are
    // rebuilt from it by RefreshPrototypes, so a test adds its prefabs first and refreshes
    // afterwards.
    void AddPrototype(GameObject* prefab, float bend = 0.0f)
    {
        trees.GetTreePrototypes().push_back(TreePrototype{PPtr<GameObject>(prefab), bend});
    }
};

TEST_F(TreeFixture, AMeshTreeTakesItsSizesFromTheUnscaledMeshAndScalesOnlyItsBounds)
{
    AddPrototype(MeshTree({MakeMaterial()}, 2.0f), 0.75f);
    LogCapture log;
    trees.RefreshPrototypes();
    ASSERT_EQ(1u, trees.GetPrototypes().size());
    const TreeDatabase::Prototype& p = trees.GetPrototypes()[0];
    EXPECT_EQ(kTreeKindMesh, p.kind);
    EXPECT_FLOAT_EQ(10.0f, p.treeHeight);
    EXPECT_FLOAT_EQ(10.0f, p.treeVisibleHeight);
    EXPECT_FLOAT_EQ(5.7f, p.treeWidth);
    EXPECT_FLOAT_EQ(0.57f, p.treeAspectRatio);
    EXPECT_FLOAT_EQ(0.75f, p.bendFactor);
    EXPECT_EQ(Vector3f(2, 2, 2), p.scale);
    EXPECT_EQ(Vector3f(0, 10, 0), p.boundsCenter);
    EXPECT_EQ(Vector3f(4, 10, 6), p.boundsExtents);
    // A material without a billboard dependency keeps the tree but is warned about.
    ASSERT_EQ(1u, p.materials.size());
    EXPECT_NE(nullptr, p.materials[0]);
    EXPECT_NE(nullptr, p.imposterMaterials[0]);
    EXPECT_TRUE(log.Contains("The tree Oak must use the Nature/Soft Occlusion shader. Otherwise billboarding/lighting "
                             "will not work correctly."));
}

// The flag has to be set before the refresh, which is where the scale is read. With it the
// prefab's 3 counts as 1, and the bounds keep the mesh's own half size.
TEST_F(TreeFixture, OldDataIgnoresThePrefabScale)
{
    AddPrototype(MeshTree({MakeMaterial()}, 3.0f));
    trees.SetIgnorePrefabScale(true);
    LogCapture log;
    trees.RefreshPrototypes();
    EXPECT_EQ(Vector3f(1, 1, 1), trees.GetPrototypes()[0].scale);
    EXPECT_EQ(Vector3f(2, 5, 3), trees.GetPrototypes()[0].boundsExtents);
}

// Each material yields two copies: one for the full mesh that keeps the original shader, and one
// for the billboard picture whose shader is the one named by the "BillboardShader" dependency. The
// original material is not drawn with directly.
TEST_F(TreeFixture, ImposterCopiesSwitchToTheBillboardShaderWithTheMaterialsColourAndCutoff)
{
    const std::string pass = "SubShader\n Pass\n  GLSL\nvoid main(){}\n  ENDGLSL\n EndPass\nEndSubShader\n";
    Shader* billboard = MakeShader("Shader \"Test/TreeBillboard\"\n" + pass);
    Shader* bark =
        MakeShader("Shader \"Test/Bark\"\nProperty _Color Color \"c\" 1 1 1 1\n"
                   "Property _Cutoff Float \"a\" 0.5\nDependency \"BillboardShader\" \"Test/TreeBillboard\"\n" +
                   pass);
    Material* material = MakeMaterial(bark);
    const Tintwork::FastPropertyName color = shader_test_support::PropertyName("_Color");
    const Tintwork::FastPropertyName cutoff = shader_test_support::PropertyName("_Cutoff");
    material->SetColor(color, ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f));
    material->SetFloat(cutoff, 0.25f);
    AddPrototype(MeshTree({material}));
    LogCapture log;
    trees.RefreshPrototypes();
    const TreeDatabase::Prototype& p = trees.GetPrototypes()[0];
    ASSERT_EQ(kTreeKindMesh, p.kind);
    // Half divided by the cutoff: 0.5 / 0.25 = 2. The property's default of 0.5 would give 1, so
    // this also shows that the material's own value is used.
    EXPECT_FLOAT_EQ(2.0f, p.halfOverCutoff[0]);
    EXPECT_FLOAT_EQ(0.4f, p.materialColors[0].g);
    ASSERT_NE(nullptr, p.imposterMaterials[0]);
    EXPECT_EQ(billboard, p.imposterMaterials[0]->GetShader());
    EXPECT_EQ(bark, p.materials[0]->GetShader());
    // The billboard shader text declares no such property, yet the value is stored on the copy and
    // can be read back from it.
    EXPECT_FLOAT_EQ(2.0f, p.imposterMaterials[0]->GetFloat(shader_test_support::PropertyName("_HalfOverCutoff")));
    EXPECT_FALSE(log.Contains("must use the Nature/Soft Occlusion shader"));

    // Past the slots nothing changes; clean-up destroys the copies but keeps the slots.
    TreeDatabase::Prototype& editable = trees.GetPrototypes()[0];
    Material* before = editable.materials[0];
    // The prototype has one slot, so index 1 lies past the end. The call still returns true, and
    // slot 0 keeps the copy it had.
    EXPECT_TRUE(editable.SetMaterial(1, *material));
    EXPECT_EQ(before, editable.materials[0]);
    // The ID is noted before the clean-up because the pointer itself must not be used once the
    // copy is destroyed. Looking the ID up afterwards shows whether the object still exists.
    const int copy = editable.materials[0]->GetInstanceID();
    trees.MainThreadCleanup();
    EXPECT_EQ(nullptr, ::Object::IDToPointer(copy));
    EXPECT_EQ(1u, editable.materials.size());
}

// Each source prototype keeps an entry even if it cannot be drawn. Instances refer to prototypes
// by index, so leaving one out would make later instances point at the wrong tree.
TEST_F(TreeFixture, UnusablePrefabsAreWarnedAboutAndDrawNothing)
{
    GameObject* bare = scene.MakeObject("Stump", Vector3f(0, 0, 0));
    GameObject* noMaterials = MeshTree({});
    GameObject* missing = MeshTree({MakeMaterial()});
    // The slot stays but holds nothing, which makes this a missing material and not a renderer
    // without materials. The two cases have different warnings.
    missing->QueryComponent<Renderer>()->SetMaterial(PPtr<Material>(), 0);
    AddPrototype(bare);
    AddPrototype(noMaterials);
    AddPrototype(missing);
    AddPrototype(nullptr);
    LogCapture log;
    trees.RefreshPrototypes();
    ASSERT_EQ(4u, trees.GetPrototypes().size());
    for (const TreeDatabase::Prototype& p : trees.GetPrototypes())
        EXPECT_EQ(kTreeKindNone, p.kind);
    EXPECT_TRUE(
        log.Contains("The tree Stump couldn't be instanced because the prefab contains no valid mesh renderer."));
    EXPECT_TRUE(log.Contains("The tree Oak couldn't be instanced because it has no material."));
    EXPECT_TRUE(log.Contains("The tree Oak couldn't be instanced because one of the materials is missing."));
    EXPECT_TRUE(log.Contains("A tree couldn't be loaded because the prefab is missing."));
}

TEST_F(TreeFixture, LODGroupTreesTakeTheirBoundsAndALastBillboard)
{
    GameObject* prefab = MeshTree({MakeMaterial()});
    Renderer* mesh = prefab->QueryComponent<Renderer>();
    StandInRenderer billboard(kRendererBillboard, MakeMaterial());
    StandInRenderer line(kRendererLine, MakeMaterial());
    AddPrototype(prefab, 3.0f);

    // A case without a warning has to yield an LOD-group tree. Otherwise the text is the end of
    // the sentence that begins with the tree's name.
    struct Case
    {
        std::vector<std::vector<BaseRenderer*>> levels;
        int kind;
        bool hasBillboard;
        const char* warning;
    };
    // The cases differ in where the billboard stands and in what the levels hold. A null renderer
    // is refused with the same message as one of a wrong type, and a group without levels fails
    // because there is nothing to take bounds from.
    const Case cases[] = {
        {{{mesh}, {&billboard}}, kTreeKindLODGroup, true, nullptr},
        {{{mesh}, {mesh}}, kTreeKindLODGroup, false, nullptr},
        {{{&billboard}, {mesh}}, kTreeKindNone, false, "billboard can only appear as the last LOD."},
        {{{mesh, &line}},
         kTreeKindNone,
         false,
         "one of its LODs contains renderer of type other than MeshRenderer and BillboardRenderer."},
        {{{mesh, nullptr}},
         kTreeKindNone,
         false,
         "one of its LODs contains renderer of type other than MeshRenderer and BillboardRenderer."},
        {{}, kTreeKindNone, false, "bounds could not be determined."},
    };
    for (const Case& c : cases)
    {
        // The group lives for one pass of the loop, so s_Group is set again in each pass before
        // the refresh reads it. The refresh rebuilds the entries, which is why the result is at
        // index 0 each time.
        LODGroup group;
        for (const auto& renderers : c.levels)
            group.levels.push_back(LOD{0.1f, 0.0f, renderers});
        s_Group = &group;
        LogCapture log;
        trees.RefreshPrototypes();
        const TreeDatabase::Prototype& p = trees.GetPrototypes()[0];
        EXPECT_EQ(c.kind, p.kind) << c.levels.size();
        EXPECT_EQ(c.hasBillboard ? &billboard : nullptr, p.billboardRenderer);
        if (c.warning != nullptr)
        {
            EXPECT_TRUE(log.Contains((std::string("The tree Oak couldn't be instanced because ") + c.warning).c_str()));
        }
        if (c.kind == kTreeKindLODGroup)
        {
            // The LOD sizes stay at their defaults whatever the bend factor.
            EXPECT_EQ(1.0f, p.treeHeight);
            EXPECT_EQ(1.0f, p.treeWidth);
            EXPECT_EQ(1.0f, p.treeVisibleHeight);
            EXPECT_EQ(1.0f, p.treeAspectRatio);
            EXPECT_EQ(0.0f, p.bendFactor);
            EXPECT_NEAR(5.0f, p.boundsCenter.y, 1e-4f);
            EXPECT_NEAR(5.0f, p.boundsExtents.y, 1e-4f);
        }
    }
}

// The instance is scaled by 2 in width and 3 in height and turned by a quarter. For a mesh tree
// the x axis stays (2, 0, 0), and for an LOD-group tree it becomes (0, 0, -2). The variant without
// rotation gives (2, 0, 0) for both kinds.
TEST_F(TreeFixture, OnlyLODGroupTreesTurnWithTheirRotation)
{
    TreeInstance instance;
    instance.rotation = float(M_PI / 2);
    instance.widthScale = 2.0f;
    instance.heightScale = 3.0f;
    TreeDatabase::Prototype p;
    const Vector3f world(10, 20, 30);
    Matrix4x4f m;
    for (int kind : {kTreeKindMesh, kTreeKindLODGroup})
    {
        p.kind = kind;
        p.GetTreeInstanceMatrix(m, world, instance);
        const Vector3f x = m.MultiplyVector3(Vector3f(1, 0, 0));
        const Vector3f y = m.MultiplyVector3(Vector3f(0, 1, 0));
        EXPECT_EQ(world, m.MultiplyPoint3(Vector3f(0, 0, 0)));
        EXPECT_NEAR(3.0f, y.y, 1e-5f);
        if (kind == kTreeKindMesh)
            EXPECT_NEAR(2.0f, x.x, 1e-5f);
        else
            EXPECT_NEAR(-2.0f, x.z, 1e-5f) << "a quarter turn about +Y takes +X to -Z";
        p.GetTreeInstanceMatrixNoRotation(m, world, instance);
        EXPECT_NEAR(2.0f, m.MultiplyVector3(Vector3f(1, 0, 0)).x, 1e-5f);
    }
}

// A prototype without a prefab still counts as a valid index, so 0 and 1 are accepted here and 2
// is the first one past the end.
TEST_F(TreeFixture, ValidationClampsPositionsAndDropsBadIndicesReportingEachOnce)
{
    AddPrototype(nullptr);
    AddPrototype(nullptr);
    auto Instance = [](Vector3f position, int index)
    {
        TreeInstance instance;
        instance.position = position;
        instance.index = index;
        return instance;
    };
    // In the first position -0.5 becomes 0 and 1.7 becomes 1, while 0.2 is left alone. Index 7
    // appears twice so that the single report can be checked. The entries with 0 and 1 survive in
    // their old order.
    trees.GetInstances() = {Instance(Vector3f(-0.5f, 0.2f, 1.7f), 0), Instance(Vector3f(0.5f, 0.5f, 0.5f), 7),
                            Instance(Vector3f(0.1f, 0.1f, 0.1f), 1),  Instance(Vector3f(0, 0, 0), 7),
                            Instance(Vector3f(0, 0, 0), -1),          Instance(Vector3f(0, 0, 0), 2)};
    LogCapture log;
    data->CheckConsistency();
    ASSERT_EQ(2u, trees.GetInstances().size());
    EXPECT_EQ(Vector3f(0, 0.2f, 1), trees.GetInstances()[0].position);
    EXPECT_EQ(1, trees.GetInstances()[1].index);
    EXPECT_EQ(1u, log.CountContaining("Tree removed: invalid prototype 7"));
    EXPECT_EQ(1u, log.CountContaining("Tree removed: invalid prototype 2"));
    // A negative index is dropped as well, but without this message.
    EXPECT_FALSE(log.Contains("Tree removed: invalid prototype -1"));
}

// The data is written out and read into a fresh object, and every instance field set here differs
// from the others, so a swapped pair would show.
TEST_F(TreeFixture, TreeArraysTravelInsideTheDetailRecordOfTheTerrainData)
{
    GameObject* prefab = MeshTree({MakeMaterial()});
    AddPrototype(prefab, 0.5f);
    TreeInstance instance;
    instance.position = Vector3f(0.25f, 0.5f, 0.75f);
    instance.rotation = 1.5f;
    instance.color = ColorRGBA32(1, 2, 3, 4);
    instance.lightmapColor = ColorRGBA32(5, 6, 7, 8);
    instance.index = 0;
    trees.GetInstances().push_back(instance);
    TerrainData* copy = ::Object::Produce<TerrainData>();
    scene.Keep(*copy);
    transfer_test_support::ReadObject(*copy, transfer_test_support::WriteObject(*data));
    TreeDatabase& read = copy->GetTreeDatabase();
    ASSERT_EQ(1u, read.GetInstances().size());
    const TreeInstance& back = read.GetInstances()[0];
    EXPECT_EQ(instance.position, back.position);
    EXPECT_EQ(1.5f, back.rotation);
    EXPECT_EQ(instance.color, back.color);
    EXPECT_EQ(instance.lightmapColor, back.lightmapColor);
    ASSERT_EQ(1u, read.GetTreePrototypes().size());
    // The prefab travels as a reference, so the copy names the same object by its ID and does not
    // hold a second prefab.
    EXPECT_EQ(prefab->GetInstanceID(), read.GetTreePrototypes()[0].prefab.GetInstanceID());
    EXPECT_EQ(0.5f, read.GetTreePrototypes()[0].bendFactor);
    EXPECT_FALSE(read.GetIgnorePrefabScale());
    // Streamed: nine words per instance, a reference and a float per prototype.
    DetailDatabase empty(nullptr);
    // Nine words of 4 bytes make the 36: three for the position, and one each for the two scales,
    // the rotation, the two colours and the index. Of the 16, the bend factor takes 4 and leaves
    // 12 for the reference. What an empty record holds is in both sizes and cancels out.
    EXPECT_EQ(transfer_test_support::WriteValue(empty).size() + 36u + 16u,
              transfer_test_support::WriteValue(data->GetDetailDatabase()).size());
}
} // namespace tree_database_tests
