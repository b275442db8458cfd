// Detail layers of terrain data: layers naming missing prototypes and data
// disagreeing with the counts are dropped; prototypes become quads or prefab
// meshes whose UVs land in the shared atlas.
#include "Modules/Terrain/Public/DetailDatabase.h"
#include "Modules/Terrain/Public/Tests/TerrainTestSupport.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderer/MeshFilter.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace detail_database_tests
{
using terrain_tests::TerrainScene;

int16_t Flat(int, int)
{
    return 0;
}

// Members are initialised in order of declaration: the scene makes the data, and details refers to
// the database inside it. Reordering them would use a member before it exists.
struct DetailFixture : ::testing::Test
{
    TerrainScene scene;
    TerrainData* data = scene.Data(0, Flat);
    DetailDatabase& details = data->GetDetailDatabase();

    // Makes a square texture of one solid colour without mipmaps, so that a sample from the atlas
    // tells which source it came from.
    Texture2D* Texture(int side, ColorRGBA32 colour)
    {
        Texture2D* texture = ::Object::Produce<Texture2D>();
        texture->InitTexture(side, side, kTexFormatRGBA32, Texture2D::kNoMipmap, 1);
        std::vector<ColorRGBA32> texels(size_t(side) * side, colour);
        texture->SetPixels32(0, texels.data(), int(texels.size()));
        scene.Keep(*texture);
        return texture;
    }
    // The reference points into the prototype vector; adding another prototype may move the
    // elements and leave it dangling.
    DetailPrototype& AddGrass(Texture2D* texture)
    {
        details.GetDetailPrototypes().emplace_back();
        details.GetDetailPrototypes().back().prototypeTexture = PPtr<Texture2D>(texture);
        return details.GetDetailPrototypes().back();
    }
    // S = 2: four density bytes per layer, byte value = 10 * layer index + sample.
    DetailPatch Patch(const std::vector<uint8_t>& layers)
    {
        DetailPatch patch;
        patch.layerIndices = layers;
        // Patch({2, 0}) holds 20, 21, 22, 23, 0, 1, 2, 3, so a surviving byte shows which layer
        // and sample it belonged to.
        for (uint8_t layer : layers)
            for (int sample = 0; sample < 4; sample++)
                patch.numberOfObjects.push_back(uint8_t(layer * 10 + sample));
        return patch;
    }
};

TEST_F(DetailFixture, LayersNamingNoPrototypeAreRemovedWithTheirBytesAndReportedOncePerIndex)
{
    // Three prototypes make 0, 1 and 2 the valid layer indices; they need no texture because just
    // the indices are checked.
    for (int i = 0; i < 3; i++)
        AddGrass(nullptr);
    details.SetPatchSamples(2);
    details.SetPatchCount(2);
    // Two invalid layers in a row, an index equal to the count, the same index in two patches.
    details.GetPatches() = {Patch({0, 3, 5, 1}), Patch({3}), Patch({}), Patch({2, 0})};
    LogCapture log;
    data->CheckConsistency();
    const std::vector<DetailPatch>& patches = details.GetPatches();
    ASSERT_EQ(4u, patches.size());
    EXPECT_EQ((std::vector<uint8_t>{0, 1}), patches[0].layerIndices);
    // Layers 3 and 5 go together with their blocks 30..33 and 50..53, while the blocks of layers 0
    // and 1 close up in their old order.
    EXPECT_EQ((std::vector<uint8_t>{0, 1, 2, 3, 10, 11, 12, 13}), patches[0].numberOfObjects);
    // A patch that loses its last layer stays in the grid as an empty one, so the patches after it
    // keep their positions.
    EXPECT_TRUE(patches[1].layerIndices.empty());
    EXPECT_TRUE(patches[1].numberOfObjects.empty());
    EXPECT_EQ(Patch({2, 0}).numberOfObjects, patches[3].numberOfObjects);
    EXPECT_EQ(1u, log.CountContaining("Detail removed: invalid detail layer 3"));
    EXPECT_EQ(1u, log.CountContaining("Detail removed: invalid detail layer 5"));
    // Three layers are removed but two messages are logged, since index 3 occurs in two patches
    // and is reported once.
    EXPECT_EQ(2u, log.Count());
}

TEST_F(DetailFixture, DataDisagreeingWithTheCountsIsDroppedWithAnError)
{
    AddGrass(nullptr);
    details.SetPatchSamples(2);
    details.SetPatchCount(1);
    DetailPatch shortPatch = Patch({0});
    // One layer of 2 x 2 samples needs four density bytes, and this leaves three.
    shortPatch.numberOfObjects.pop_back();
    details.GetPatches() = {shortPatch};
    {
        // The inner scope ends this capture before the second case starts its own.
        LogCapture log;
        details.ValidateDetails();
        EXPECT_EQ(1u, log.CountContaining("detail patch 0 holds 3 density bytes for 1 layers of 2 samples"));
        ASSERT_EQ(1u, details.GetPatches().size());
        // Just the faulty patch is emptied; the grid keeps its single entry.
        EXPECT_TRUE(details.GetPatches()[0].layerIndices.empty());
        EXPECT_TRUE(details.GetPatches()[0].numberOfObjects.empty());
    }
    // Three patches cannot make a square grid of two per side.
    details.SetPatchCount(2);
    details.GetPatches() = {Patch({0}), Patch({0}), Patch({0})};
    LogCapture log;
    details.ValidateDetails();
    EXPECT_EQ(1u, log.CountContaining("3 detail patches stored for a patch count of 2"));
    // A count of 2 per side needs four patches. With three there is no telling which one is
    // absent, so the whole grid is dropped and the count returns to 0.
    EXPECT_TRUE(details.GetPatches().empty());
    EXPECT_EQ(0, details.GetPatchCount());
}

TEST_F(DetailFixture, GrassPrototypesAreUnitQuadsInTheirAtlasRectangle)
{
    Texture2D* grass = Texture(8, ColorRGBA32(0, 255, 0, 255));
    Texture2D* flower = Texture(8, ColorRGBA32(255, 0, 0, 255));
    AddGrass(grass);
    AddGrass(flower);
    // Prototypes 0 and 2 share a texture and prototype 3 has none, which covers sharing and the
    // empty case in one refresh.
    AddGrass(grass);
    AddGrass(nullptr);
    details.RefreshPrototypes();
    EXPECT_FALSE(details.IsPrototypesDirty());
    Texture2D* atlas = details.GetAtlasTexture();
    ASSERT_NE(nullptr, atlas);
    EXPECT_EQ(::Object::kHideAndDontSave, atlas->GetHideFlags());

    std::vector<DetailPrototype>& p = details.GetDetailPrototypes();
    ASSERT_EQ(4u, p[0].vertices.size());
    // The quad is one unit high and centred on x = 0, with its base at y = 0.
    EXPECT_EQ(Vector3f(-0.5f, 1.0f, 0.0f), p[0].vertices[1]);
    // Both triangles share the diagonal from vertex 0 to vertex 2, so the UVs of these two are
    // opposite corners of the atlas rectangle. The extent and centre below rely on that.
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 3, 0}), p[0].triangles);
    EXPECT_EQ(0, p[0].colors[0].a);
    EXPECT_EQ(160, p[0].colors[3].r);
    EXPECT_EQ(255, p[0].colors[2].a);
    // The same texture twice shares a rectangle; another texture has its own.
    for (size_t v = 0; v < 4; v++)
        EXPECT_EQ(p[0].uvs[v], p[2].uvs[v]);
    EXPECT_NE(p[0].uvs[0], p[1].uvs[0]);
    const Vector2f extent = p[0].uvs[2] - p[0].uvs[0];
    EXPECT_GT(extent.x, 0.0f);
    EXPECT_LE(p[0].uvs[2].x, 1.0f);
    // The green texel lies under the grass quad's centre.
    const Vector2f centre = (p[0].uvs[0] + p[0].uvs[2]) * 0.5f;
    const ColorRGBAf sampled = atlas->GetPixelBilinear(0, centre.x, centre.y);
    // The bounds leave room for filtering, yet a sample from the red flower would fail both.
    EXPECT_GT(sampled.g, 0.9f);
    EXPECT_LT(sampled.r, 0.1f);
    // No source: nothing to draw.
    EXPECT_TRUE(p[3].vertices.empty());
    EXPECT_TRUE(p[3].triangles.empty());

    // A second refresh rebuilds the UVs before moving them, so they do not move twice.
    const std::vector<Vector2f> first = p[1].uvs;
    details.RefreshPrototypes();
    EXPECT_EQ(first, p[1].uvs);
}

// With nothing to pack, the refresh still yields a small texture and clears the dirty state, so
// users of the atlas need no null case.
TEST_F(DetailFixture, WithoutPrototypesTheAtlasIsStillMade)
{
    details.RefreshPrototypes();
    ASSERT_NE(nullptr, details.GetAtlasTexture());
    EXPECT_EQ(2, details.GetAtlasTexture()->GetDataWidth());
    EXPECT_FALSE(details.IsPrototypesDirty());
}

// Adds prototypes that take their geometry from a game object. The arguments of Prefab pick the
// number of materials and whether the mesh has UVs, the two properties that decide whether it is
// usable.
struct PrefabFixture : DetailFixture
{
    GameObject* Prefab(int materials, bool uvs)
    {
        // The null pointer ends the variable list of component names.
        GameObject* go = CreateGameObject("Bush", "Transform", "MeshFilter", "MeshRenderer", nullptr);
        scene.Keep(*go);
        Mesh* mesh = ::Object::Produce<Mesh>();
        scene.Keep(*mesh);
        // A single triangle without colours or normals, so the values that the tests find for
        // those come from the refresh itself.
        const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 0, 0)};
        mesh->SetVertices(positions, 3);
        if (uvs)
        {
            const float coords[6] = {0, 0, 0, 1, 1, 0};
            mesh->SetUv(0, coords, 2, 3);
        }
        const uint32_t indices[3] = {0, 1, 2};
        mesh->SetIndices(indices, 3, 0, kPrimitiveTriangles);
        go->QueryComponent<MeshFilter>()->SetSharedMesh(PPtr<Mesh>(mesh));
        Renderer* renderer = go->QueryComponent<Renderer>();
        // The slots must exist before the loop assigns a material to each of them.
        renderer->SetMaterialCount(materials);
        for (int i = 0; i < materials; i++)
        {
            Material* material = ::Object::Produce<Material>();
            scene.Keep(*material);
            renderer->SetMaterial(PPtr<Material>(material), i);
        }
        details.GetDetailPrototypes().emplace_back();
        details.GetDetailPrototypes().back().prototype = PPtr<GameObject>(go);
        details.GetDetailPrototypes().back().usePrototypeMesh = 1;
        return go;
    }
};

TEST_F(PrefabFixture, PrefabMeshesFillTheArraysWithWhiteColoursAndUpNormals)
{
    Prefab(1, true);
    details.RefreshPrototypes();
    const DetailPrototype& p = details.GetDetailPrototypes()[0];
    ASSERT_EQ(3u, p.vertices.size());
    EXPECT_EQ(Vector3f(0, 1, 0), p.vertices[1]);
    ASSERT_EQ(3u, p.colors.size());
    // The mesh has no colours of its own, so its vertices are filled with opaque white; the
    // normals are filled with straight up for the same reason.
    EXPECT_EQ(255, p.colors[2].r);
    EXPECT_EQ(255, p.colors[2].a);
    ASSERT_EQ(3u, p.normals.size());
    EXPECT_EQ(Vector3f(0, 1, 0), p.normals[0]);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2}), p.triangles);
    // The material has no "_MainTex": the empty rectangle puts every UV at the corner.
    ASSERT_EQ(3u, p.uvs.size());
    for (const Vector2f& uv : p.uvs)
        EXPECT_EQ(Vector2f(0, 0), uv);
}

// Covers two materials, a mesh without UVs and no prefab. Each leaves its arrays empty, and none
// stops the refresh of the others.
TEST_F(PrefabFixture, UnusablePrefabsDrawNothing)
{
    Prefab(2, true);
    Prefab(1, false);
    details.GetDetailPrototypes().emplace_back();
    details.GetDetailPrototypes().back().usePrototypeMesh = 1; // no prefab at all
    details.RefreshPrototypes();
    for (const DetailPrototype& p : details.GetDetailPrototypes())
    {
        EXPECT_TRUE(p.vertices.empty());
        EXPECT_TRUE(p.triangles.empty());
        EXPECT_TRUE(p.uvs.empty());
    }
}

TEST_F(DetailFixture, PreloadedAtlasIsUsedOnlyWhenItMatchesThePrototypes)
{
    Texture2D* grass = Texture(8, ColorRGBA32(0, 255, 0, 255));
    Texture2D* flower = Texture(8, ColorRGBA32(255, 0, 0, 255));
    AddGrass(grass);
    AddGrass(flower);
    // The preload list names the same textures in the same order as the prototypes, which is the
    // matching case.
    details.GetPreloadTextureAtlasData().push_back(PPtr<Texture2D>(grass));
    details.GetPreloadTextureAtlasData().push_back(PPtr<Texture2D>(flower));
    details.AwakeFromLoadThreaded();
    ASSERT_NE(nullptr, details.GetAtlasTexture());
    // After the threaded step the atlas exists but has no instance id yet, and the prototypes
    // remain dirty. AwakeFromLoad completes both on the main thread.
    EXPECT_EQ(0, details.GetAtlasTexture()->GetInstanceID());
    EXPECT_TRUE(details.IsPrototypesDirty());
    details.AwakeFromLoad();
    EXPECT_NE(0, details.GetAtlasTexture()->GetInstanceID());
    EXPECT_FALSE(details.IsPrototypesDirty());
    // The reference stays valid for the second half of the test, because no prototype is added or
    // removed after this.
    const std::vector<DetailPrototype>& p = details.GetDetailPrototypes();
    EXPECT_NE(p[0].uvs[0], p[1].uvs[0]);
    EXPECT_GT(p[0].uvs[2].x, p[0].uvs[0].x);

    // One preloaded texture for two prototypes: packed again, each in its own cell.
    details.GetPreloadTextureAtlasData().pop_back();
    // Clears the result of the first load, so that the second one starts from the shortened list.
    details.MainThreadCleanup();
    details.AwakeFromLoadThreaded();
    details.AwakeFromLoad();
    EXPECT_NE(p[0].uvs[0], p[1].uvs[0]);
    EXPECT_GT(p[1].uvs[2].x, p[1].uvs[0].x);
    const Vector2f centre = (p[1].uvs[0] + p[1].uvs[2]) * 0.5f;
    // The flower is the texture taken off the list. Finding red at the centre of its rectangle
    // shows that the atlas was packed from the prototypes and not from the list.
    EXPECT_GT(details.GetAtlasTexture()->GetPixelBilinear(0, centre.x, centre.y).r, 0.9f);
}

// The first record layout: the same fields, but a flag that meant nothing.
struct FirstPrototype
{
    // Declared under the current type's name, so that the generated type tree describes a
    // DetailPrototype record.
    DECLARE_SERIALIZE(DetailPrototype)
    PPtr<GameObject> prototype;
    int32_t usePrototypeMesh = 0;
};
template <class TransferFunction> void FirstPrototype::Transfer(TransferFunction& transfer)
{
    // The older version number is what lets the reader tell this layout from the current one.
    transfer.SetVersion(1);
    transfer.Transfer(prototype, "prototype");
    transfer.Transfer(usePrototypeMesh, "usePrototypeMesh");
}

TEST_F(DetailFixture, FirstRecordsUseThePrefabMeshWhenAPrefabIsSet)
{
    GameObject* prefab = scene.MakeObject("Bush", Vector3f(0, 0, 0));
    for (const bool withPrefab : {true, false})
    {
        FirstPrototype old;
        old.prototype = withPrefab ? PPtr<GameObject>(prefab) : PPtr<GameObject>();
        // The stored flag contradicts the expected result both times: 0 with a prefab must read as
        // 1, and 7 without one as 0. Copying the flag would fail either way.
        old.usePrototypeMesh = withPrefab ? 0 : 7;
        TypeTree tree;
        transfer_test_support::GenerateTree(old, tree);
        DetailPrototype read;
        // The tree of the old layout goes along with the bytes, so the reader matches fields and
        // version against it and not against its own layout.
        transfer_test_support::ReadValue(transfer_test_support::WriteValue(old), read, kNoTransferInstructionFlags,
                                         &tree);
        EXPECT_EQ(withPrefab ? 1 : 0, read.usePrototypeMesh);
        EXPECT_EQ(old.prototype.GetInstanceID(), read.prototype.GetInstanceID());
    }
}

TEST_F(DetailFixture, TransferKeepsPatchesPrototypesAndSettings)
{
    // Holding this reference is fine here because no second prototype is added.
    DetailPrototype& grass = AddGrass(Texture(4, ColorRGBA32(0, 255, 0, 255)));
    grass.maxHeight = 3.5f;
    grass.renderMode = kDetailModeBillboard;
    details.SetPatchCount(1);
    details.SetPatchSamples(2);
    details.GetPatches() = {Patch({0})};
    details.GetPreloadTextureAtlasData().push_back(grass.prototypeTexture);
    std::vector<uint8_t> bytes = transfer_test_support::WriteValue(details);
    // The copy belongs to no terrain data; reading alone has to restore all that is compared
    // below.
    DetailDatabase copy(nullptr);
    transfer_test_support::ReadValue(bytes, copy);
    ASSERT_EQ(1u, copy.GetDetailPrototypes().size());
    EXPECT_EQ(3.5f, copy.GetDetailPrototypes()[0].maxHeight);
    EXPECT_EQ(kDetailModeBillboard, copy.GetDetailPrototypes()[0].renderMode);
    EXPECT_EQ(grass.prototypeTexture.GetInstanceID(), copy.GetDetailPrototypes()[0].prototypeTexture.GetInstanceID());
    // This colour and the grass tint at the end are not set by the test, so they check that
    // default values survive the round trip too.
    EXPECT_FLOAT_EQ(249.0f / 255.0f, copy.GetDetailPrototypes()[0].healthyColor.g);
    ASSERT_EQ(1u, copy.GetPatches().size());
    EXPECT_EQ(Patch({0}).numberOfObjects, copy.GetPatches()[0].numberOfObjects);
    EXPECT_EQ(2, copy.GetPatchSamples());
    EXPECT_EQ(1u, copy.GetPreloadTextureAtlasData().size());
    EXPECT_FLOAT_EQ(0.7f, copy.GetWavingGrassTint().r);
}
} // namespace detail_database_tests
