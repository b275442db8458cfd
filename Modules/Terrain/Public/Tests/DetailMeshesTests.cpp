// Detail patch meshes: the placement generator and dither, the counts per mode
// and density with the 65000-vertex cap, deterministic placement, colours,
// normals and billboard corners, and generation that never passes the counts.
#include "Modules/Terrain/Public/DetailDatabase.h"
#include "Modules/Terrain/Public/Tests/TerrainTestSupport.h"
#include "Runtime/GfxDevice/VertexData.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace detail_meshes_tests
{
using terrain_tests::TerrainScene;

int16_t Ramp(int x, int)
{
    return int16_t(x * 1000); // rises along the terrain's x
}

struct MeshDeleter
{
    void operator()(Mesh* mesh) const
    {
        if (mesh != nullptr)
            DestroySingleObject(mesh);
    }
};
using MeshPtr = std::unique_ptr<Mesh, MeshDeleter>;

std::vector<Vector3f> Positions(const Mesh& mesh)
{
    std::vector<Vector3f> out(mesh.GetVertexCount());
    mesh.ExtractVertexArray(out.data());
    return out;
}

std::vector<ColorRGBA32> Colors(const Mesh& mesh)
{
    std::vector<ColorRGBA32> out(mesh.GetVertexCount());
    mesh.ExtractColorArray(out.data());
    return out;
}

Vector3f NormalAt(const Mesh& mesh, size_t i)
{
    return mesh.GetChannelBegin<Vector3f>(kShaderChannelNormal, kVertexFormatFloat, 3)[i];
}

// A 16 x 16 terrain, scale (2, 100, 2): 32 units square, rising along x; two by two patches of S samples.
struct DetailMeshFixture : ::testing::Test
{
    TerrainScene scene;
    TerrainData* data = scene.Data(0, Ramp, Vector3f(2.0f, 100.0f, 2.0f));
    DetailDatabase& details = data->GetDetailDatabase();
    const Vector3f size{32.0f, 100.0f, 32.0f};

    // A prototype with its instance arrays already made (what RefreshPrototypes leaves).
    DetailPrototype& Prototype(int mode, int vertices, int indices, bool normals = true)
    {
        details.GetDetailPrototypes().emplace_back();
        DetailPrototype& p = details.GetDetailPrototypes().back();
        p.renderMode = mode;
        p.healthyColor = p.dryColor = ColorRGBAf(200.0f / 255.0f, 100.0f / 255.0f, 50.0f / 255.0f, 1.0f);
        for (int i = 0; i < vertices; i++)
        {
            p.vertices.push_back(Vector3f(float(i % 2) - 0.5f, float(i / 2), 0.0f));
            if (normals)
                p.normals.push_back(Vector3f(1.0f, 0.0f, 0.0f));
            p.uvs.push_back(Vector2f(0.25f * float(i), 0.5f));
            const uint8_t grey = i == 0 || i == vertices - 1 ? 160 : 255;
            p.colors.push_back(ColorRGBA32(grey, grey, grey, i == 0 || i == vertices - 1 ? 0 : 255));
        }
        for (int i = 0; i < indices; i++)
            p.triangles.push_back(uint16_t(i % vertices));
        return p;
    }
    // Every patch of a P x P grid gets the same layers, every sample the same byte.
    void Patches(int count, int samples, const std::vector<uint8_t>& layers, uint8_t value)
    {
        details.SetPatchCount(count);
        details.SetPatchSamples(samples);
        details.GetPatches().clear();
        for (int i = 0; i < count * count; i++)
        {
            DetailPatch patch;
            patch.layerIndices = layers;
            patch.numberOfObjects.assign(layers.size() * size_t(samples) * samples, value);
            details.GetPatches().push_back(patch);
        }
    }
    MeshPtr Build(int x, int y, int mode, float density = 1.0f)
    {
        return MeshPtr(details.BuildMesh(x, y, size, mode, density));
    }
};

TEST(DetailPlacement, GeneratorAndDitherFollowTheirDefinitions)
{
    DetailPlacementRandom random;
    random.Seed(0);
    EXPECT_EQ(1900725526u, random.Next());
    EXPECT_EQ(1900725046u, random.Next());
    EXPECT_EQ(559298752u, random.Next());
    random.Seed(1013);
    EXPECT_EQ(2951654944u, random.Next());
    EXPECT_FLOAT_EQ(float(1135997067u & 0x7FFFFFu) / 8388607.0f, random.NextFloat());
    // The dither of row r, column c is (Bayer[r][c] + 0.5) / 64, repeating every 8 samples.
    const int bayer[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                             {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
                             {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
                             {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
    for (int r = 0; r < 16; r++)
        for (int c = 0; c < 16; c++)
            ASSERT_FLOAT_EQ((float(bayer[r & 7][c & 7]) + 0.5f) / 64.0f, DetailDatabase::DitherOffset(c, r))
                << r << ", " << c;
}

TEST(DetailPlacement, CopyColorScalesBySourceTimesInstanceChannel)
{
    const ColorRGBA32 source[2] = {ColorRGBA32(160, 160, 160, 0), ColorRGBA32(255, 255, 255, 255)};
    ColorRGBA32 out[3];
    DetailDatabase::CopyColor(source, out, ColorRGBA32(200, 0, 255, 128), 1, 2);
    EXPECT_EQ(125, out[1].r); // 160 * 201 >> 8
    EXPECT_EQ(0, out[1].g);
    EXPECT_EQ(160, out[1].b); // an instance channel of 255 keeps the source
    EXPECT_EQ(0, out[1].a);
    EXPECT_EQ(200, out[2].r);
    EXPECT_EQ(128, out[2].a);
}

TEST_F(DetailMeshFixture, CountsFollowModeDensityAndPrototypeArrays)
{
    Prototype(kDetailModeWaving, 4, 6);
    Prototype(kDetailModeVertexLit, 3, 3);
    details.GetDetailPrototypes().emplace_back(); // mode 2 without vertices
    Patches(2, 4, {0, 1, 2}, 5);
    struct Case
    {
        int mode;
        float density;
        int vertices, indices;
    } cases[] = {
        {kDetailModeWaving, 1.0f, 16 * 5 * 4, 16 * 5 * 6}, // exactly b per sample
        {kDetailModeVertexLit, 1.0f, 16 * 5 * 3, 16 * 5 * 3},
        {kDetailModeWaving, 0.0f, 0, 0},    // the dither alone stays below 1
        {kDetailModeBillboard, 1.0f, 0, 0}, // no layer of that mode
    };
    for (const Case& c : cases)
    {
        int vertices = -1, indices = -1;
        details.ComputeVertexAndTriangleCount(details.GetPatches()[0], c.mode, c.density, vertices, indices);
        EXPECT_EQ(c.vertices, vertices) << c.mode << " " << c.density;
        EXPECT_EQ(c.indices, indices) << c.mode << " " << c.density;
    }
    // Half density: each sample places trunc(2.5 + dither), 2 or 3 by the dither.
    int vertices = 0, indices = 0;
    details.ComputeVertexAndTriangleCount(details.GetPatches()[0], kDetailModeWaving, 0.5f, vertices, indices);
    int expected = 0;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            expected += int(2.5f + DetailDatabase::DitherOffset(c, r));
    EXPECT_EQ(expected * 4, vertices);
    EXPECT_EQ(nullptr, Build(0, 0, kDetailModeBillboard).get());
    EXPECT_EQ(nullptr, Build(0, 0, kDetailModeWaving, 0.0f).get());
}

TEST_F(DetailMeshFixture, PlacementIsDeterministicPerPatchAndSeededByPatchAndSample)
{
    Prototype(kDetailModeWaving, 4, 6);
    Patches(2, 2, {0}, 3);
    MeshPtr a = Build(1, 0, kDetailModeWaving);
    MeshPtr b = Build(1, 0, kDetailModeWaving);
    MeshPtr other = Build(0, 1, kDetailModeWaving);
    ASSERT_TRUE(a && b && other);
    ASSERT_EQ(4u * 3u * 4u, a->GetVertexCount());
    const std::vector<Vector3f> first = Positions(*a);
    EXPECT_EQ(0, memcmp(first.data(), Positions(*b).data(), first.size() * sizeof(Vector3f)));
    EXPECT_EQ(0, memcmp(Colors(*a).data(), Colors(*b).data(), a->GetVertexCount() * sizeof(ColorRGBA32)));
    // Patch (1, 0) covers x in [16, 32), z in [0, 16); patch (0, 1) the other corner.
    const std::vector<Vector3f> second = Positions(*other);
    bool differ = false;
    for (size_t i = 0; i < first.size(); i++)
    {
        EXPECT_GE(first[i].x, 16.0f - 1.0f);
        EXPECT_LE(first[i].z, 16.0f + 2.0f);
        differ |= std::fabs((first[i].x - 16.0f) - second[i].x) > 1e-3f ||
                  std::fabs(first[i].z - (second[i].z - 16.0f)) > 1e-3f;
    }
    EXPECT_TRUE(differ); // another seed, not a shifted copy
    // Each instance stands on the height map: its quad's two foot vertices straddle the
    // ground point, which the second texture coordinate names in normalised terrain units.
    std::vector<Vector2f> uv2(a->GetVertexCount());
    a->ExtractUvArray(1, &uv2[0].x, 2);
    const Heightmap& map = data->GetHeightmap();
    for (size_t i = 0; i < first.size(); i += 4)
    {
        const Vector3f ground = (first[i] + first[i + 1]) * 0.5f;
        EXPECT_NEAR(uv2[i].x * size.x, ground.x, 1e-3f);
        EXPECT_NEAR(uv2[i].y * size.z, ground.z, 1e-3f);
        EXPECT_NEAR(map.GetInterpolatedHeight(uv2[i].x, uv2[i].y), ground.y, 1e-2f);
        EXPECT_FLOAT_EQ(uv2[i].x, uv2[i + 3].x);
    }
}

TEST_F(DetailMeshFixture, GrassTakesTheTerrainNormalAndColoursScaledFromTheInstance)
{
    Prototype(kDetailModeWaving, 4, 6);
    Prototype(kDetailModeVertexLit, 4, 6, false); // a texture quad: no normals
    Prototype(kDetailModeVertexLit, 4, 6);        // a prefab mesh: normals (1, 0, 0)
    Patches(1, 1, {0, 1, 2}, 1);
    MeshPtr waving = Build(0, 0, kDetailModeWaving);
    MeshPtr lit = Build(0, 0, kDetailModeVertexLit);
    ASSERT_TRUE(waving && lit);
    ASSERT_EQ(4u, waving->GetVertexCount());
    ASSERT_EQ(8u, lit->GetVertexCount());
    std::vector<Vector2f> wavingUV(4), litUV(8);
    waving->ExtractUvArray(1, &wavingUV[0].x, 2);
    lit->ExtractUvArray(1, &litUV[0].x, 2);
    const Heightmap& map = data->GetHeightmap();
    const Vector3f wavingNormal = map.GetInterpolatedNormal(wavingUV[0].x, wavingUV[0].y);
    const Vector3f quadNormal = map.GetInterpolatedNormal(litUV[0].x, litUV[0].y);
    ASSERT_LT(wavingNormal.y, 0.99f); // the ramp tilts it
    for (size_t i = 0; i < 4; i++)
    {
        EXPECT_FLOAT_EQ(wavingNormal.x, NormalAt(*waving, i).x);
        EXPECT_FLOAT_EQ(wavingNormal.y, NormalAt(*waving, i).y);
        // Quads without normals take the terrain's instead of reading past their arrays.
        EXPECT_FLOAT_EQ(quadNormal.y, NormalAt(*lit, i).y);
        // Prefab normals turn with the instance and stay horizontal and unit.
        const Vector3f turned = NormalAt(*lit, 4 + i);
        EXPECT_FLOAT_EQ(0.0f, turned.y);
        EXPECT_NEAR(1.0f, turned.x * turned.x + turned.z * turned.z, 1e-5f);
    }
    // Healthy and dry colours agree: the instance is (200, 100, 50, 255) whatever the noise.
    const std::vector<ColorRGBA32> colors = Colors(*waving);
    EXPECT_EQ(125, colors[0].r); // 160 * 201 >> 8 at the quad's foot
    EXPECT_EQ(63, colors[0].g);  // 160 * 101 >> 8
    EXPECT_EQ(0, colors[0].a);
    EXPECT_EQ(200, colors[1].r);
    EXPECT_EQ(255, colors[1].a);
}

TEST_F(DetailMeshFixture, BillboardsSitAtTheInstanceWithCornerOffsetsAndWiderBounds)
{
    DetailPrototype& quad = Prototype(kDetailModeBillboard, 5, 6); // a fifth vertex has no corner
    quad.minWidth = quad.maxWidth = 2.0f;
    quad.minHeight = quad.maxHeight = 3.0f;
    Patches(1, 1, {0}, 1);
    MeshPtr mesh = Build(0, 0, kDetailModeBillboard);
    ASSERT_TRUE(mesh);
    ASSERT_EQ(5u, mesh->GetVertexCount());
    const std::vector<Vector3f> positions = Positions(*mesh);
    const Vector4f expected[5] = {Vector4f(-1, 0, 0, 0), Vector4f(-1, 3, 0, 0), Vector4f(1, 3, 0, 0),
                                  Vector4f(1, 0, 0, 0), Vector4f(0, 0, 0, 0)};
    for (size_t i = 0; i < 5; i++)
    {
        EXPECT_FLOAT_EQ(positions[0].x, positions[i].x);
        EXPECT_FLOAT_EQ(positions[0].y, positions[i].y);
        const Vector4f tangent = mesh->GetChannelBegin<Vector4f>(kShaderChannelTangent, kVertexFormatFloat, 4)[i];
        EXPECT_FLOAT_EQ(expected[i].x, tangent.x) << i;
        EXPECT_FLOAT_EQ(expected[i].y, tangent.y) << i;
    }
    EXPECT_FLOAT_EQ(data->GetHeightmap().GetInterpolatedHeight(positions[0].x / size.x, positions[0].z / size.z),
                    positions[0].y);
    // The quad may turn any way: the bounds reach its height and width around the ground point.
    const AABB& bounds = mesh->GetBounds();
    EXPECT_FLOAT_EQ(positions[0].y + 1.5f, bounds.m_Center.y);
    EXPECT_FLOAT_EQ(1.5f, bounds.m_Extent.y);
    EXPECT_FLOAT_EQ(3.0f, bounds.m_Extent.x);
    EXPECT_FLOAT_EQ(3.0f, bounds.m_Extent.z);
}

TEST_F(DetailMeshFixture, TheVertexCapWarnsPerLayerAndGenerationNeverPassesTheCounts)
{
    // Layer 0: seven vertices and three indices each; layer 1: three vertices and six.
    // Near the cap the first layer does not fill its counted share, so the second finds
    // room the count never gave it: generation must stop at the counted index total.
    Prototype(kDetailModeWaving, 7, 3);
    Prototype(kDetailModeWaving, 3, 6);
    Patches(1, 8, {0, 1}, 255);
    LogCapture log;
    int vertices = 0, indices = 0;
    details.ComputeVertexAndTriangleCount(details.GetPatches()[0], kDetailModeWaving, 0.6f, vertices, indices);
    EXPECT_EQ(64998, vertices);
    EXPECT_EQ(2u, log.CountContaining("The combined number of detail object vertices in one single patch is "
                                      "exceeding the limit (65k). Try decreasing detail density or detail "
                                      "resolution per patch."));
    MeshPtr mesh = Build(0, 0, kDetailModeWaving, 0.6f);
    ASSERT_TRUE(mesh);
    EXPECT_LE(mesh->GetVertexCount(), uint32_t(vertices));
    EXPECT_LE(mesh->GetTotalIndexCount(), uint32_t(indices));
    EXPECT_GT(mesh->GetTotalIndexCount(), uint32_t(indices) - 64u); // filled up to the total
    // A layer under its cap does not warn.
    LogCapture quiet;
    details.ComputeVertexAndTriangleCount(details.GetPatches()[0], kDetailModeWaving, 0.05f, vertices, indices);
    EXPECT_EQ(0u, quiet.Count());
}
} // namespace detail_meshes_tests
