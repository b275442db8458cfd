// Mesh sources of the shape module: the sampling table and its lookup entries,
// sub-mesh selection, unreadable and deleted meshes, and placement on vertices,
// edges and triangles with vertex colours and the normal offset; skinned sources
// deformed by their blend shapes and bones.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Tests/ObjectTestTypes.h"
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderer/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/Renderer/SkinnedMeshRenderer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

namespace mesh_shape_tests
{
using object_tests::LogCapture;

struct SubMeshSource
{
    GfxPrimitiveType topology;
    std::vector<uint32_t> indices;
};

// The caller owns the mesh and has to destroy it; the fixtures below do so in their destructors.
// Only positions and indices are set, so a test that needs colours or normals adds them before the
// module caches the mesh.
Mesh* MakeMesh(const std::vector<Vector3f>& positions, std::initializer_list<SubMeshSource> subMeshes)
{
    Mesh* mesh = Object::Produce<Mesh>();
    mesh->SetName("shape mesh");
    mesh->SetVertices(positions.data(), positions.size());
    // The sub-meshes must exist before their indices are set. Their numbers follow the order of
    // the list.
    mesh->SetSubMeshCount(uint32_t(subMeshes.size()), false);
    int k = 0;
    for (const SubMeshSource& s : subMeshes)
        mesh->SetIndexData(k++, uint32_t(s.indices.size()), s.indices.data(), s.topology, 0);
    return mesh;
}

// A shape module on a mesh, its cache built as after loading.
struct MeshShape
{
    // Takes over the mesh. Placement 0 puts particles on vertices, 1 on edges and 2 inside
    // triangles.
    explicit MeshShape(Mesh* m, int placement = 2) : module(kMemParticles), mesh(m)
    {
        module.type = ShapeModule::kMesh;
        module.placementMode = placement;
        module.mesh = PPtr<Mesh>(mesh);
        // Comes after the type, placement and mesh are set, because the tables are built from
        // them: with placement 0 no lookup table is made.
        module.UpdateCachedMesh();
    }
    ~MeshShape()
    {
        // The module lets go of the mesh before the mesh is destroyed.
        module.MainThreadCleanup();
        DestroySingleObject(mesh);
    }
    // One row per sampling record, in table order: three vertex indices, then the index of the
    // sub-mesh colour. As plain vectors the rows can be compared with literals.
    std::vector<std::vector<uint32_t>> Records() const
    {
        std::vector<std::vector<uint32_t>> out;
        for (const MeshTriangleData& r : module.m_MeshTriangleData)
            out.push_back({r.indices[0], r.indices[1], r.indices[2], r.materialColorIndex});
        return out;
    }
    ShapeModule module;
    Mesh* mesh;
};

TEST(MeshShapeSampling, PrimitivesAreWeightedSortedAndLookedUp)
{
    // Triangles of area 1 and 2: the larger first, two lookup entries at the start.
    {
        // The second triangle has legs 2 and 2 and so area 2, the first has legs 1 and 2 and area
        // 1. The table puts the larger first, which reverses the index order.
        MeshShape s(MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, 1}, {2, 0, 1}, {0, 2, 1}},
                             {{kPrimitiveTriangles, {0, 1, 2, 3, 4, 5}}}));
        EXPECT_EQ((std::vector<std::vector<uint32_t>>{{3, 4, 5, 0}, {0, 1, 2, 0}}), s.Records());
        EXPECT_FLOAT_EQ(3.0f, s.module.m_MeshTotalArea);
        ASSERT_EQ(2u, s.module.m_MeshAreaLUT.size());
        // There is one entry per record, and the figures fit equal steps through the total area, 3
        // / 2 = 1.5 each. Record 0 covers 0 to 2, so the targets 0 and 1.5 both fall in it, and
        // both entries give its start.
        for (const MeshAreaLUT& e : s.module.m_MeshAreaLUT)
        {
            EXPECT_EQ(0.0f, e.cumulativeWeight);
            EXPECT_EQ(0u, e.recordIndex);
        }
        EXPECT_EQ(3, s.module.m_MeshVertsPerPrimitive);
    }
    // Three of area 1: entries (0, 0), (1, 1), (2, 2); vertex placement keeps no lookup table.
    const std::vector<Vector3f> three = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, 1}, {1, 0, 1},
                                         {0, 2, 1}, {0, 0, 2}, {1, 0, 2}, {0, 2, 2}};
    {
        // Here the step is 3 / 3 = 1 and the records start at 0, 1 and 2, so each entry points at
        // its own record.
        MeshShape s(MakeMesh(three, {{kPrimitiveTriangles, {0, 1, 2, 3, 4, 5, 6, 7, 8}}}));
        ASSERT_EQ(3u, s.module.m_MeshAreaLUT.size());
        for (uint32_t j = 0; j < 3; ++j)
        {
            EXPECT_FLOAT_EQ(float(j), s.module.m_MeshAreaLUT[j].cumulativeWeight);
            EXPECT_EQ(j, s.module.m_MeshAreaLUT[j].recordIndex);
        }
    }
    {
        MeshShape s(MakeMesh(three, {{kPrimitiveTriangles, {0, 1, 2, 3, 4, 5, 6, 7, 8}}}), 0);
        EXPECT_TRUE(s.module.m_MeshAreaLUT.empty());
        EXPECT_EQ(3u, s.module.m_MeshTriangleData.size());
    }
    // Line strips alternate their pairs and skip repeats; lines weigh by length and lead a triangle of area 1.
    struct Case
    {
        // The strip 0, 1, 2 holds the pairs (0, 1) and (1, 2), and each second pair is turned
        // round, giving (2, 1). In 0, 1, 1, 2 the pair (1, 1) is dropped but still counts, so (1,
        // 2) is the third and keeps its direction.
        std::vector<uint32_t> strip;
        std::vector<std::vector<uint32_t>> records;
    } strips[] = {{{0, 1, 2}, {{0, 1, 1, 0}, {2, 1, 1, 0}}}, {{0, 1, 1, 2}, {{0, 1, 1, 0}, {1, 2, 2, 0}}}};
    for (const Case& c : strips)
    {
        MeshShape s(MakeMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{kPrimitiveLineStrip, c.strip}}));
        // A line fills its third index by repeating the second. Both lines have length 1, so
        // sorting by weight does not part them and the rows stand in strip order.
        EXPECT_EQ(c.records, s.Records());
        EXPECT_EQ(2, s.module.m_MeshVertsPerPrimitive);
    }
    // The line from 0 to (4, 0, 0) weighs its length 4 and the triangle 0, 3, 2 its area 1.
    // Lengths and areas go into one total of 5, and the line comes first. The last number of each
    // row is the sub-mesh it came from.
    MeshShape mixed(MakeMesh({{0, 0, 0}, {4, 0, 0}, {0, 1, 0}, {2, 0, 0}, {0, 1, 1}},
                             {{kPrimitiveLines, {0, 1}}, {kPrimitiveTriangles, {0, 3, 2}}}));
    EXPECT_FLOAT_EQ(5.0f, mixed.module.m_MeshTotalArea);
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{0, 1, 1, 0}, {0, 3, 2, 1}}), mixed.Records());
    EXPECT_EQ(2u, mixed.module.m_MeshMaterialColors.size());
}

TEST(MeshShapeSampling, SubMeshSelectionUnsupportedTopologiesAndUnreadableMeshes)
{
    const std::vector<Vector3f> quad = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // Index 5 on two sub-meshes clamps to 1: only that sub-mesh, one colour.
    {
        Mesh* mesh = MakeMesh(quad, {{kPrimitiveTriangles, {0, 1, 2}}, {kPrimitiveTriangles, {0, 2, 3}}});
        ShapeModule module(kMemParticles);
        module.type = ShapeModule::kMesh;
        module.useMeshMaterialIndex = true;
        // The clamped value is written back into the setting, so it reads 1 after the update.
        module.meshMaterialIndex = 5;
        module.mesh = PPtr<Mesh>(mesh);
        module.UpdateCachedMesh();
        EXPECT_EQ(1, module.meshMaterialIndex.Get());
        ASSERT_EQ(1u, module.m_MeshTriangleData.size());
        // Vertex 3 appears only in the second sub-mesh, so finding it here tells which of the two
        // was taken.
        EXPECT_EQ(3u, module.m_MeshTriangleData[0].indices[2]);
        EXPECT_EQ(1u, module.m_MeshMaterialColors.size());
        // A quad sub-mesh among the selected ones makes the whole mesh absent.
        mesh->SetIndexData(1, 4, std::vector<uint32_t>{0, 1, 2, 3}.data(), kPrimitiveQuads, 0);
        // With the selection off, all sub-meshes count, including the quads. The mesh is then
        // treated as absent as a whole, and the triangles of sub-mesh 0 are not kept either.
        module.useMeshMaterialIndex = false;
        module.UpdateCachedMesh();
        EXPECT_EQ(nullptr, module.m_CachedMesh);
        EXPECT_TRUE(module.m_MeshTriangleData.empty());
        module.useMeshMaterialIndex = true;
        // Selecting only the triangle sub-mesh makes the same mesh usable again, since the
        // topology check covers just what is selected.
        module.meshMaterialIndex = 0;
        module.UpdateCachedMesh();
        EXPECT_EQ(mesh, module.m_CachedMesh);
        EXPECT_EQ(1u, module.m_MeshTriangleData.size());
        module.MainThreadCleanup();
        DestroySingleObject(mesh);
    }
    // A mesh that is neither readable nor kept: one warning, and the reference is cleared.
    Mesh* locked = MakeMesh(quad, {{kPrimitiveTriangles, {0, 1, 2}}});
    locked->SetIsReadable(false);
    locked->SetKeepVertices(false);
    ShapeModule module(kMemParticles);
    module.type = ShapeModule::kMesh;
    module.mesh = PPtr<Mesh>(locked);
    LogCapture log;
    module.UpdateCachedMesh();
    // The first call cleared the reference, so the second finds no mesh to complain about and the
    // count of warnings stays at 1.
    module.UpdateCachedMesh();
    EXPECT_EQ(1, log.CountContaining("Mesh shape mesh requires Read/Write Enabled to be set in the importer to work "
                                     "on the particle system shape module"));
    EXPECT_EQ(nullptr, module.m_CachedMesh);
    EXPECT_TRUE(module.mesh.IsNull());
    // No cleanup is needed before this: the module has already dropped both its cached mesh and
    // its reference.
    DestroySingleObject(locked);
}

// A shape module placing new particles (white, at the origin) on a mesh source.
struct MeshEffect
{
    // Takes over the mesh, which the destructor destroys after the module's cleanup. The identity
    // emit matrix and unit scale keep positions in mesh space, so tests can compare them with the
    // vertices directly.
    explicit MeshEffect(Mesh* m)
        : shape(kMemParticles), settings(kMemParticles), state(kMemParticles), store(kMemParticles), mesh(m)
    {
        shape.type = ShapeModule::kMesh;
        shape.mesh = PPtr<Mesh>(mesh);
        shape.UpdateCachedMesh();
        state.emitterScale = Vector3f(1.0f, 1.0f, 1.0f);
        emitMatrix.SetIdentity();
        emission.m_ParticleSpacing = 1.0f;
        emission.toEmitAccumulator = 0.0f;
        // Room for more than the largest emission in these tests, 3000 particles.
        store.array_reserve(4096);
    }
    ~MeshEffect()
    {
        shape.MainThreadCleanup();
        DestroySingleObject(mesh);
    }
    // Puts n particles back to their start values and places them anew, so nothing carries over
    // from an earlier call. The returned reference is to the fixture's own store, which the next
    // call overwrites.
    ParticleSystemParticles& Emit(int placement, size_t n)
    {
        shape.placementMode = placement;
        store.array_resize(n);
        for (size_t i = 0; i < n; ++i)
        {
            store.position.x[i] = store.position.y[i] = store.position.z[i] = 0.0f;
            store.velocity.x[i] = store.velocity.y[i] = 0.0f, store.velocity.z[i] = 1.0f;
            store.color[i] = ColorRGBA32(255, 255, 255, 255);
        }
        // Start reads the mesh data, so it has to run between acquiring and releasing it.
        shape.AcquireMeshData(*mesh);
        shape.Start(settings, state, store, emission, emitMatrix, 0, true, n);
        shape.ReleaseMeshData();
        return store;
    }
    Vector3f Position(size_t i) const
    {
        return Vector3f(store.position.x[i], store.position.y[i], store.position.z[i]);
    }
    ShapeModule shape;
    ParticleSystemReadOnlyState settings;
    ParticleSystemState state;
    ParticleSystemParticles store;
    ParticleSystemEmissionState emission;
    Matrix4x4f emitMatrix;
    Mesh* mesh;
};

TEST(MeshShapePlacement, ParticlesStartOnVerticesEdgesAndInsideTrianglesByArea)
{
    // Triangle A (area 2) at z = 0, triangle B (area 1) at z = 1.
    MeshEffect e(MakeMesh({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 1}, {1, 0, 1}, {0, 2, 1}},
                          {{kPrimitiveTriangles, {0, 1, 2, 3, 4, 5}}}));
    // With 3000 draws the share on A has a standard deviation of about 0.009, so the tolerance of
    // 0.04 leaves more than four deviations.
    const size_t n = 3000;
    ParticleSystemParticles& store = e.Emit(2, n);
    ASSERT_EQ(n, store.array_size());
    size_t onA = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const Vector3f p = e.Position(i);
        ASSERT_TRUE(p.z == 0.0f || p.z == 1.0f) << i;
        // Both triangles have a y leg of 2, while the x leg is 2 on A and 1 on B. A point lies
        // inside when x / legX + y / 2 is at most 1 and neither coordinate is negative. For
        // example, (0.5, 1) on B gives 1 and sits on the long edge.
        const float legX = p.z == 0.0f ? 2.0f : 1.0f;
        EXPECT_LE(p.x / legX + p.y / 2.0f, 1.0f + 1e-5f) << "inside the triangle " << i;
        EXPECT_GE(std::min(p.x, p.y), -1e-6f) << i;
        onA += p.z == 0.0f ? 1 : 0;
    }
    EXPECT_NEAR(2.0 / 3.0, double(onA) / double(n), 0.04);

    // Vertices: every particle on one of the six corners.
    e.Emit(0, 400);
    const Vector3f corners[6] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 1}, {1, 0, 1}, {0, 2, 1}};
    for (size_t i = 0; i < 400; ++i)
    {
        bool found = false;
        for (const Vector3f& c : corners)
            found = found || SqrMagnitude(e.Position(i) - c) < 1e-10f;
        ASSERT_TRUE(found) << i;
    }

    // Edges: on the perimeter of a triangle, each edge about a third.
    e.Emit(1, 3000);
    size_t hypotenuse = 0;
    for (size_t i = 0; i < 3000; ++i)
    {
        const Vector3f p = e.Position(i);
        const float legX = p.z == 0.0f ? 2.0f : 1.0f;
        const bool onLeg = std::fabs(p.x) < 1e-5f || std::fabs(p.y) < 1e-5f;
        const bool onLong = std::fabs(p.x / legX + p.y / 2.0f - 1.0f) < 1e-4f;
        ASSERT_TRUE(onLeg || onLong) << i;
        // A point at a corner can pass both tests. It counts for the leg, so the number is that of
        // the long edge alone.
        hypotenuse += onLong && !onLeg ? 1 : 0;
    }
    EXPECT_NEAR(1.0 / 3.0, double(hypotenuse) / 3000.0, 0.04);
}

TEST(MeshShapePlacement, VertexColoursTintTheParticlesAndTheNormalOffsetLiftsThem)
{
    Mesh* mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{kPrimitiveTriangles, {0, 1, 2}}});
    // One pure channel per corner turns the colour of a particle into its three triangle weights.
    // They add up to 1, so the channels add up to 255 less rounding: weights 0.5, 0.25 and 0.25
    // cut to 127, 63 and 63 make 253.
    const ColorRGBA32 rgb[3] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 255), ColorRGBA32(0, 0, 255, 255)};
    mesh->SetColors(rgb, 3);
    const Vector3f up[3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    // The offset moves a particle along the normal, and the start direction is taken from it too.
    // With all normals at +z, an offset of 0.5 shows up as exactly z = 0.5.
    mesh->SetNormals(up, 3);
    MeshEffect e(mesh);
    e.shape.meshNormalOffset = 0.5f;
    ParticleSystemParticles& store = e.Emit(2, 200);
    // The direction check below divides by the speed but by no less than 1e-6. A particle without
    // velocity then gives 0 and fails the check instead of dividing by zero.
    for (size_t i = 0; i < 200; ++i)
    {
        const ColorRGBA32 c = store.color[i];
        EXPECT_LE(int(c.r) + int(c.g) + int(c.b), 255) << i;
        EXPECT_GE(int(c.r) + int(c.g) + int(c.b), 250) << "weights of 255 in all lost at most a few steps " << i;
        EXPECT_FLOAT_EQ(0.5f, e.Position(i).z) << i;
        // The normal is the start direction.
        EXPECT_NEAR(
            1.0f,
            store.velocity.z[i] /
                std::max(Magnitude(Vector3f(store.velocity.x[i], store.velocity.y[i], store.velocity.z[i])), 1e-6f),
            1e-5f);
    }
    // Without mesh colours the particles keep their own.
    e.shape.useMeshColors = false;
    // Emit sets the particles back to white first. Red and green both at 255 cannot come from the
    // tint, whose channels add up to 255 at most.
    e.Emit(2, 8);
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(255, store.color[i].r);
        EXPECT_EQ(255, store.color[i].g);
    }
}

TEST(MeshShapePlacement, ADeletedMeshPlacesNothingAndZeroAreaWarns)
{
    // The three vertices lie on one line, so the only triangle has area 0 and there is no weight
    // to draw by.
    MeshEffect e(MakeMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{kPrimitiveTriangles, {0, 1, 2}}}));
    {
        // The capture lives only in this block, so it counts the messages of this one emission.
        LogCapture log;
        e.Emit(2, 4);
        EXPECT_EQ(1, log.CountContaining("Particle System is trying to spawn on a mesh with zero surface area"));
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(0.0f, e.Position(i).y) << "placed all the same, on the flat record";
    }
    // A system's own shape module hears of its mesh's deletion through the mesh's users.
    GameObject* go = CreateGameObject("mesh effect", "Transform", "ParticleSystem", nullptr);
    ParticleSystem& system = *go->QueryComponent<ParticleSystem>();
    ShapeModule& shape = system.GetModules().shape;
    Mesh* other = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{kPrimitiveTriangles, {0, 1, 2}}});
    shape.type = ShapeModule::kMesh;
    shape.mesh = PPtr<Mesh>(other);
    // Acquiring builds the cache by itself, without a call to UpdateCachedMesh. The release that
    // follows leaves the cached mesh and its records in place.
    shape.AcquireMeshData(system);
    shape.ReleaseMeshData();
    EXPECT_EQ(other, shape.m_CachedMesh);
    EXPECT_EQ(1u, shape.m_MeshTriangleData.size());
    DestroySingleObject(other);
    // The cached pointer is cleared during the deletion itself, before the module is used again.
    // The records are checked only after the next acquire, which finds no mesh and empties them.
    EXPECT_EQ(nullptr, shape.m_CachedMesh);
    shape.AcquireMeshData(system);
    EXPECT_TRUE(shape.m_MeshTriangleData.empty());
    // With no shared data held, this acquire needs no matching release.
    EXPECT_EQ(nullptr, shape.m_SharedMeshData);
    DestroyObjectHighLevel(go);
}
TEST(MeshShapePlacement, AMeshRenderersMaterialsColourTheirSubMeshes)
{
    // Sub-mesh 0 under a material with "_Color" red, sub-mesh 1 under one with neither colour.
    Mesh* mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}},
                          {{kPrimitiveTriangles, {0, 1, 2}}, {kPrimitiveTriangles, {3, 4, 5}}});
    GameObject* go = CreateGameObject("renderer source", "Transform", "MeshRenderer", nullptr);
    MeshRenderer& renderer = *go->QueryComponent<MeshRenderer>();
    renderer.SetSharedMesh(PPtr<Mesh>(mesh));
    Material* red = Object::Produce<Material>();
    Tintwork::FastPropertyName colour;
    colour.Init("_Color");
    red->SetColor(colour, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    Material* plain = Object::Produce<Material>();
    // The slots must exist before the materials are put in them. The material in slot i belongs to
    // sub-mesh i.
    renderer.SetMaterialCount(2);
    renderer.SetMaterial(PPtr<Material>(red), 0);
    renderer.SetMaterial(PPtr<Material>(plain), 1);

    // The effect needs a mesh of its own to destroy, so it gets an empty one. The particles are
    // placed on the renderer's mesh once the type is changed below.
    MeshEffect e(Object::Produce<Mesh>());
    e.shape.type = ShapeModule::kMeshRenderer;
    e.shape.meshRenderer = PPtr<MeshRenderer>(&renderer);
    ParticleSystemParticles& store = e.Emit(2, 64);
    EXPECT_EQ(mesh, e.shape.m_CachedMesh);
    ASSERT_EQ(2u, e.shape.m_MeshMaterialColors.size());
    EXPECT_EQ(ColorRGBA32(255, 0, 0, 255), e.shape.m_MeshMaterialColors[0]);
    // A material without a colour property counts as white, which leaves the particle's own colour
    // as it is.
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), e.shape.m_MeshMaterialColors[1]);
    int redOnes = 0;
    for (size_t i = 0; i < 64; ++i)
    {
        const bool front = e.Position(i).z == 0.0f;
        // The sub-meshes are told apart by z. Red times white leaves no green on the front one,
        // and the back one stays white with green 255.
        EXPECT_EQ(front ? 0 : 255, int(store.color[i].g)) << i;
        redOnes += front ? 1 : 0;
    }
    // The triangles have equal areas, so each should get about half of the particles. The two
    // bounds make sure that both branches of the loop were really tested.
    EXPECT_GT(redOnes, 0);
    EXPECT_LT(redOnes, 64);
    DestroyObjectHighLevel(go);
    DestroySingleObject(red);
    DestroySingleObject(plain);
    DestroySingleObject(mesh);
}
// A skinned renderer's triangle: vertices 0 and 1 on bone A, vertex 2 half on A and half on
// bone B, a blend shape lifting vertex 2 by z 1. Particles born on its vertices take the pose
// the bones have when the update is prepared, blend shape included, in the system's space.
TEST(MeshShapePlacement, ASkinnedRenderersVerticesFollowItsBlendShapesAndBones)
{
    Mesh* mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{kPrimitiveTriangles, {0, 1, 2}}});
    // Everything not set below is zero, so unused influences have no weight and the first bone
    // index of each vertex is 0, bone A.
    BoneWeights4 weights[3] = {};
    weights[0].weight[0] = weights[1].weight[0] = 1.0f;
    weights[2].weight[0] = weights[2].weight[1] = 0.5f;
    weights[2].boneIndex[1] = 1;
    mesh->SetBoneWeights(weights, 3);
    // With identity bind poses a bone's skinning matrix is just its world matrix, so the expected
    // corners follow from the bone positions alone.
    const Matrix4x4f bind[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    mesh->SetBindposes(bind, 2);
    BlendShapeData& shapes = mesh->GetBlendShapeData();
    BlendShapeVertex lift;
    lift.vertex = Vector3f(0.0f, 0.0f, 1.0f);
    lift.index = 2;
    // One channel with one frame, whose single vertex entry moves vertex 2. The full weight of 100
    // is the renderer weight at which the whole offset applies.
    shapes.vertices = {lift};
    BlendShape frame;
    frame.vertexCount = 1;
    shapes.shapes = {frame};
    BlendShapeChannel channel;
    channel.name = "Lift";
    channel.frameCount = 1;
    shapes.channels = {channel};
    shapes.fullWeights = {100.0f};

    GameObject* body = CreateGameObject("body", "Transform", "SkinnedMeshRenderer", nullptr);
    GameObject* boneA = CreateGameObject("A", "Transform", nullptr);
    GameObject* boneB = CreateGameObject("B", "Transform", nullptr);
    boneA->QueryTransform()->SetPosition(Vector3f(0.0f, 0.0f, 3.0f));
    boneB->QueryTransform()->SetPosition(Vector3f(2.0f, 0.0f, 3.0f));
    SkinnedMeshRenderer& renderer = *body->QueryComponent<SkinnedMeshRenderer>();
    dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
    bones.push_back(PPtr<Transform>(boneA->QueryTransform()));
    bones.push_back(PPtr<Transform>(boneB->QueryTransform()));
    renderer.SetBones(bones);
    renderer.SetMesh(PPtr<Mesh>(mesh));
    renderer.SetQuality(4);

    ParticleSystemReadOnlyState settings(kMemParticles);
    ParticleSystemState state(kMemParticles);
    ParticleSystemParticles store(kMemParticles);
    ParticleSystemEmissionState emission;
    state.emitterScale = Vector3f(1.0f, 1.0f, 1.0f);
    emission.m_ParticleSpacing = 1.0f;
    emission.toEmitAccumulator = 0.0f;
    Matrix4x4f emitMatrix;
    emitMatrix.SetIdentity();
    ShapeModule shape(kMemParticles);
    shape.type = ShapeModule::kSkinnedMeshRenderer;
    shape.skinnedMeshRenderer = PPtr<SkinnedMeshRenderer>(&renderer);
    shape.placementMode = 0;
    // The system sits at z 1: corners come out in its space.
    Matrix4x4f worldToLocal;
    // The inverse of a system placed at z 1: a corner at world z 3 comes out at z 2.
    worldToLocal.SetTranslate(Vector3f(0.0f, 0.0f, -1.0f));
    auto emit = [&](size_t n)
    {
        store.array_reserve(256);
        store.array_resize(n);
        for (size_t i = 0; i < n; ++i)
        {
            store.position.x[i] = store.position.y[i] = store.position.z[i] = 0.0f;
            store.velocity.x[i] = store.velocity.y[i] = 0.0f, store.velocity.z[i] = 1.0f;
            store.color[i] = ColorRGBA32(255, 255, 255, 255);
        }
        // The pose is taken here, so bones and blend shape weights must be set before this call.
        // The skinning data exists only until the release, and Start has to run in between.
        shape.AcquireMeshData(*body, worldToLocal);
        EXPECT_NE(nullptr, shape.m_SkinMeshInfo);
        shape.Start(settings, state, store, emission, emitMatrix, 0, true, n);
        shape.ReleaseMeshData();
        EXPECT_EQ(nullptr, shape.m_SkinMeshInfo) << "released with the mesh data";
    };
    struct Case
    {
        float weight;
        Vector3f corners[3];
    };
    // Vertex 2 at (0, 1, 0) goes to (0, 1, 3) by A and (2, 1, 3) by B. The mean is (1, 1, 3), or
    // (1, 1, 2) in the system's space. Lifted first to (0, 1, 1), it ends at (1, 1, 3).
    const Case cases[] = {
        // Bone A moves vertices 0 and 1 by z 3; vertex 2 moves by the mean of A and B, (1, 0, 3).
        {0.0f, {{0, 0, 2}, {1, 0, 2}, {1, 1, 2}}},
        // At the shape's full weight vertex 2 is lifted before it is skinned.
        {100.0f, {{0, 0, 2}, {1, 0, 2}, {1, 1, 3}}},
    };
    for (const Case& c : cases)
    {
        renderer.SetBlendShapeWeight(0, c.weight);
        emit(120);
        int seen[3] = {0, 0, 0};
        for (size_t i = 0; i < store.array_size(); ++i)
        {
            const Vector3f p(store.position.x[i], store.position.y[i], store.position.z[i]);
            int corner = -1;
            // The corners are at least 1 apart and a match must lie within 1e-4, so no more than
            // one can fit and the order of the loop does not matter.
            for (int k = 0; k < 3; ++k)
                corner = SqrMagnitude(p - c.corners[k]) < 1e-8f ? k : corner;
            ASSERT_NE(-1, corner) << "weight " << c.weight << ": (" << p.x << ", " << p.y << ", " << p.z << ")";
            ++seen[corner];
        }
        // About 40 of the 120 particles are expected on each corner. Asking for more than 10 shows
        // that each vertex is used, without testing the exact spread.
        for (int k = 0; k < 3; ++k)
            EXPECT_GT(seen[k], 10) << "weight " << c.weight << ", corner " << k;
    }
    // Users let go before what they use is destroyed: first the module, then the renderer gives up
    // the mesh, and only then do the mesh, the body and the bones go.
    shape.MainThreadCleanup();
    renderer.SetMesh(PPtr<Mesh>());
    DestroySingleObject(mesh);
    DestroyObjectHighLevel(body);
    DestroyObjectHighLevel(boneA);
    DestroyObjectHighLevel(boneB);
}
} // namespace mesh_shape_tests
