// The particle renderer: its record and conversions, the mesh cache, render
// preparation and sorting, the geometry writers and the draw ranges.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/ScriptableCullingParameters.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleSystemGeometryJob.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleSystemRendererDraw.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/BaseClasses/Tests/ObjectTestTypes.h"
#include "Runtime/Transform/MathSerializeTraits.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace particle_renderer_tests
{
using object_tests::LogCapture;
using transfer_test_support::GenerateTree;
using transfer_test_support::SafeReadObject;

// Owns a game object with a particle system and its renderer, stopped and emptied so that each
// test fills the store itself. The two component pointers are valid as long as the game object
// lives. Meshes given to the renderer are not owned here, so the tests destroy them.
struct Drawn
{
    Drawn()
    {
        gameObject = CreateGameObject("drawn", "Transform", "ParticleSystem", "ParticleSystemRenderer", nullptr);
        system = gameObject->QueryComponent<ParticleSystem>();
        renderer = gameObject->QueryComponent<ParticleSystemRenderer>();
        system->GetReadOnlyState().autoRandomSeed = false;
        // The clearing stop comes before a test fills the store; afterwards it would drop the
        // particles again.
        system->Stop(kParticleSystemStopEmittingAndClear);
        system->RemoveFromManager();
    }
    ~Drawn() { DestroyObjectHighLevel(gameObject); }
    GameObject* gameObject;
    ParticleSystem* system;
    ParticleSystemRenderer* renderer;
};

// A store of n particles at the origin, size 2, alive, white.
void FillStore(ParticleSystemParticles& store, size_t n)
{
    // Rounds the capacity up to whole blocks of 32: 5 particles reserve 32, 300 reserve 320 and 0
    // reserve none.
    store.array_reserve(32 * ((n + 31) / 32));
    store.array_resize(n);
    for (size_t i = 0; i < n; ++i)
    {
        store.position.x[i] = store.position.y[i] = store.position.z[i] = 0.0f;
        store.velocity.x[i] = store.velocity.y[i] = store.velocity.z[i] = 0.0f;
        store.animatedVelocity.x[i] = store.animatedVelocity.y[i] = store.animatedVelocity.z[i] = 0.0f;
        // Only rotation z and size x are written. A test that switches on 3-D rotation has to set
        // the x and y channels itself.
        store.rotation.z[i] = 0.0f;
        store.size.x[i] = 2.0f;
        store.agePercent[i] = 10.0f;
        store.invStartLifetime[i] = 1.0f;
        store.color[i] = ColorRGBA32(255, 255, 255, 255);
        store.randomSeed[i] = uint32_t(i);
    }
}

// What the writer emits per vertex without custom streams: 12 + 12 + 4 + 8 = 36 bytes. Generate
// reads the output through this struct, so its members must keep the order and size of the written
// data.
struct Vertex
{
    float position[3];
    float normal[3];
    ColorRGBA32 colour;
    float uv[2];
};
static_assert(sizeof(Vertex) == 36, "the fixed billboard vertex is 36 bytes");

// Holds the inputs of the billboard writer, so a test can change one field and generate again. The
// size limit starts at 1000, far above the particle size of 2, so quads keep their full size until
// a test lowers it.
struct Geometry
{
    Geometry() : store(kMemParticles), modules(kMemParticles) { temp.orthoMaxSize = 1000.0f; }
    // Runs the modules and then the writer on the current inputs, with fresh temporary data and a
    // fresh buffer for each call. Nothing from an earlier call can therefore pass for new output.
    std::vector<Vertex> Generate()
    {
        ParticleSystemParticlesTempData particlesTemp(store.array_size(), false, false);
        ParticleSystem::UpdateModulesNonIncremental(modules, store, particlesTemp);
        // Quads are written in groups of four, so the count is rounded up: 1 particle gives 4
        // quads or 16 vertices, 5 give 8 quads or 32. The one vertex added behind them is the
        // guard.
        std::vector<Vertex> out(((store.array_size() + 3) & ~size_t(3)) * 4 + 1);
        std::memset(static_cast<void*>(out.data()), 0xCD, out.size() * sizeof(Vertex));
        GenerateParticleGeometry(out[0].position, temp, data, modules, store, particlesTemp);
        return out;
    }
    ParticleSystemParticles store;
    ParticleSystemModules modules;
    ParticleSystemTempData temp;
    ParticleSystemRendererData data;
};

// The tolerance of 1e-4 suits expected values that are written with four decimals.
void ExpectNear3(float x, float y, float z, const float* v, const char* what)
{
    EXPECT_NEAR(x, v[0], 1e-4f) << what;
    EXPECT_NEAR(y, v[1], 1e-4f) << what;
    EXPECT_NEAR(z, v[2], 1e-4f) << what;
}

TEST(ParticleBillboards, ViewAlignedCornersUVsRotationAndPadding)
{
    Geometry g;
    FillStore(g.store, 1);
    std::vector<Vertex> v = g.Generate();
    // A size of 2 means half extents of 1 around the centre, listed clockwise from the top left.
    const float corners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    const float uvs[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int c = 0; c < 4; ++c)
    {
        ExpectNear3(corners[c][0], corners[c][1], 0.0f, v[c].position, "corner");
        EXPECT_EQ(uvs[c][0], v[c].uv[0]);
        EXPECT_EQ(uvs[c][1], v[c].uv[1]);
        EXPECT_EQ(255, v[c].colour.r);
    }
    // One particle still fills a group of four quads; nothing past it is touched.
    EXPECT_EQ(0xCDu, reinterpret_cast<const uint8_t*>(&v[16])[0]);
    // Vertex 12 is corner 0 of the fourth quad.
    ExpectNear3(-1, 1, 0, v[12].position, "padding repeats the last particle");

    g.store.rotation.z[0] = 0.3f;
    v = g.Generate();
    // A positive angle turns the quad clockwise. With cos 0.3 = 0.9553 and sin 0.3 = 0.2955, the
    // corner (-1, 1) moves to (-0.9553 + 0.2955, 0.9553 + 0.2955) = (-0.6598, 1.2509).
    ExpectNear3(-0.6598f, 1.2509f, 0.0f, v[0].position, "rotated corner 0");

    // A dead particle collapses to its centre; 99.9 keeps the full quad.
    g.store.rotation.z[0] = 0.0f;
    g.store.agePercent[0] = 100.0f;
    v = g.Generate();
    ExpectNear3(0, 0, 0, v[0].position, "dead");
    g.store.agePercent[0] = 99.9f;
    v = g.Generate();
    ExpectNear3(-1, 1, 0, v[0].position, "alive");
}

TEST(ParticleBillboards, SizeLimitsPivotAndNormals)
{
    Geometry g;
    FillStore(g.store, 1);
    // A maximum of 1 halves the quad but not the pivot offset.
    g.data.pivot = Vector3f(0.5f, 0.0f, 0.0f);
    // The pivot moves the centre by 0.5 x 2 = 1, taken from the unlimited size, while the limited
    // quad has half extents of 0.5. Corner 0 is therefore at (1 - 0.5, 0.5).
    g.temp.orthoMaxSize = 1.0f;
    std::vector<Vertex> v = g.Generate();
    ExpectNear3(0.5f, 0.5f, 0.0f, v[0].position, "limited corner 0 around a centre moved by 1");
    // A maximum of exactly 0 collapses; a negative one removes the limit.
    g.data.pivot = Vector3f(0.0f, 0.0f, 0.0f);
    g.temp.orthoMaxSize = 0.0f;
    v = g.Generate();
    ExpectNear3(0, 0, 0, v[1].position, "max 0");
    // Zero and negative are different cases: render preparation uses -1 as the maximum when it
    // cannot compute a finite one, and the quad must then keep its full size.
    g.temp.orthoMaxSize = -1.0f;
    v = g.Generate();
    ExpectNear3(1, 1, 0, v[1].position, "no limit");

    // Normal bend 1 without a flat part points the corners away from the centre.
    g.temp.normalCornerWeight = 1.0f;
    v = g.Generate();
    // One over the square root of two: the corner directions such as (-1, 1) are brought to length
    // 1.
    const float r = 0.70710678f;
    ExpectNear3(-r, r, 0, v[0].normal, "n0");
    ExpectNear3(r, r, 0, v[1].normal, "n1");
    ExpectNear3(r, -r, 0, v[2].normal, "n2");
    ExpectNear3(-r, -r, 0, v[3].normal, "n3");
}

TEST(ParticleBillboards, AlignmentsFacingVelocityAnd3DRotation)
{
    Geometry g;
    FillStore(g.store, 1);
    g.data.renderAlignment = kParticleRenderSpaceVelocity;
    g.store.velocity.x[0] = 1.0f;
    std::vector<Vertex> v = g.Generate();
    // First axis (0, 1, 0), second (0, 0, 1): corner 0 = -first + second.
    ExpectNear3(0, -1, 1, v[0].position, "velocity (1, 0, 0)");
    // A zero velocity gives no direction to build axes from, so the corner must equal that of the
    // plain view-aligned quad and not become NaN.
    g.store.velocity.x[0] = 0.0f;
    v = g.Generate();
    ExpectNear3(-1, 1, 0, v[0].position, "zero velocity keeps the axes");

    g.data.renderAlignment = kParticleRenderSpaceView;
    // Switched on before the x and y angles are written in the next line.
    g.store.SetUses3DRotation();
    g.store.rotation.x[0] = 0.3f, g.store.rotation.y[0] = 0.5f, g.store.rotation.z[0] = 0.7f;
    v = g.Generate();
    // A rotation keeps the distance of the corner from the centre: 0.0088 + 1.8120 + 0.1792 = 2,
    // the squared length of (-1, 1, 0). The second corner has the same length and stays at right
    // angles to this one.
    ExpectNear3(0.0938f, 1.3461f, -0.4233f, v[0].position, "3D corner 0");
    ExpectNear3(1.2537f, 0.1152f, 0.6443f, v[1].position, "3D corner 1");
}

TEST(ParticleBillboards, StretchedHorizontalAndVertical)
{
    Geometry g;
    FillStore(g.store, 1);
    // Moves the particle down the view axis, away from the origin. The velocity runs along x, so
    // the expected quad widens along y, at right angles to both.
    g.store.position.z[0] = -10.0f;
    g.data.renderMode = kParticleRenderModeStretched;
    g.data.lengthScale = 1.0f;
    g.store.velocity.x[0] = 1.0f;
    std::vector<Vertex> v = g.Generate();
    ExpectNear3(0, -1, -10, v[0].position, "head + w");
    // The tail lies behind the head against the velocity. Size 2 times length scale 1 gives 2, and
    // the expected value is 0.0039 longer than that.
    ExpectNear3(-2.0039f, -1, -10, v[1].position, "tail + w");
    ExpectNear3(-2.0039f, 1, -10, v[2].position, "tail - w");
    ExpectNear3(0, 1, -10, v[3].position, "head - w");
    g.store.velocity.x[0] = 3.0f;
    g.data.velocityScale = 1.0f;
    v = g.Generate();
    // The velocity scale adds speed times scale to the length: 2 + 3 x 1 = 5, again with the
    // 0.0039 on top.
    EXPECT_NEAR(-5.0039f, v[1].position[0], 1e-3f);

    g.data.renderMode = kParticleRenderModeHorizontalBillboard;
    g.store.position.z[0] = 0.0f;
    // The quad of this mode is spanned by the two axes in the temporary data, here x and z, so
    // each corner keeps y = 0.
    g.temp.billboardAxisX = Vector3f(1, 0, 0);
    g.temp.billboardAxisY = Vector3f(0, 0, 1);
    v = g.Generate();
    // The half extent along each axis is 0.7071 and not 1, which puts the corners at distance 1
    // from the centre.
    ExpectNear3(0.7071f, 0, 0.7071f, v[0].position, "corner 0");
    ExpectNear3(-0.7071f, 0, -0.7071f, v[2].position, "corner 2");
    g.store.rotation.z[0] = 0.3f;
    v = g.Generate();
    // The same turn as for the view-aligned quad, scaled by 0.7071: 0.7071 x 0.6598 = 0.4666 and
    // 0.7071 x 1.2509 = 0.8845.
    ExpectNear3(0.4666f, 0, 0.8845f, v[0].position, "rotated corner 0");
}

TEST(ParticleRenderPreparation, SortsByDepthAndLifetimeAndPadsToFour)
{
    ParticleSystemParticles store(kMemParticles);
    FillStore(store, 3);
    const float depths[3] = {-1.0f, -5.0f, 2.0f};
    for (int i = 0; i < 3; ++i)
        store.position.z[i] = depths[i];
    ParticleSystemParticlesTempData temp(3, false, true);
    // With identity matrices the camera looks down negative z, so the depths -1, -5 and 2 sort to
    // -5, -1 and 2, the farthest visible particle first.
    ParticleSystemRenderer::Sort(Matrix4x4f::identity, Matrix4x4f::identity, store, kParticleSortByDepth, temp);
    EXPECT_EQ(1u, temp.sortData[0].index);
    EXPECT_EQ(0u, temp.sortData[1].index);
    EXPECT_EQ(2u, temp.sortData[2].index); // behind the camera: last
    EXPECT_EQ(2u, temp.sortData[3].index); // the padding repeats the last entry

    // Remaining lifetimes 0.5, 2 and 1 s.
    const float ages[3] = {50.0f, 0.0f, 0.0f};
    // Remaining lifetime is the unused share of the age divided by the inverse lifetime: 0.5 / 1 =
    // 0.5, 1 / 0.5 = 2 and 1 / 1 = 1.
    const float inverse[3] = {1.0f, 0.5f, 1.0f};
    for (int i = 0; i < 3; ++i)
        store.agePercent[i] = ages[i], store.invStartLifetime[i] = inverse[i];
    ParticleSystemRenderer::Sort(Matrix4x4f::identity, Matrix4x4f::identity, store, kParticleSortLongestLifeFirst,
                                 temp);
    EXPECT_EQ(1u, temp.sortData[0].index);
    EXPECT_EQ(2u, temp.sortData[1].index);
    EXPECT_EQ(0u, temp.sortData[2].index);
    // The same entries in the opposite order: 0.5, 1 and 2 seconds.
    ParticleSystemRenderer::Sort(Matrix4x4f::identity, Matrix4x4f::identity, store, kParticleSortShortestLifeFirst,
                                 temp);
    EXPECT_EQ(0u, temp.sortData[0].index);
    EXPECT_EQ(1u, temp.sortData[2].index);

    // Sorted output is drawn in the sorted order.
    Geometry g;
    FillStore(g.store, 3);
    for (int i = 0; i < 3; ++i)
        g.store.position.x[i] = float(10 * i), g.store.color[i] = ColorRGBA32(uint8_t(i), 0, 0, 255);
    ParticleSystemParticlesTempData sorted(3, false, true);
    // Written by hand in the form Sort produces, with the last index repeated to fill the group of
    // four.
    const uint32_t order[4] = {2, 0, 1, 1};
    for (int i = 0; i < 4; ++i)
        sorted.sortData[i].index = order[i];
    ParticleSystem::UpdateModulesNonIncremental(g.modules, g.store, sorted);
    std::vector<Vertex> v(16);
    GenerateParticleGeometry(v[0].position, g.temp, g.data, g.modules, g.store, sorted);
    // Quad 0 shows particle 2, centred at x = 20, so its corner 0 is at 19. Quad 1 starts at
    // vertex 4 and shows particle 0, whose red value is 0.
    EXPECT_NEAR(19.0f, v[0].position[0], 1e-4f);
    EXPECT_EQ(2, v[0].colour.r);
    EXPECT_EQ(0, v[4].colour.r);
}

TEST(ParticleRenderPreparation, SizeLimitsByCameraKindAndNormalWeights)
{
    Drawn d;
    ParticleSystemRenderer& r = *d.renderer;
    r.GetData().minParticleSize = 0.1f;
    r.GetData().maxParticleSize = 0.5f;
    ScriptableCullingParameters ortho;
    ortho.isOrthographic = true;
    ParticleSystemTempData temp;
    ParticleSystemRendererData copy;
    // The limits are shares of the width passed in: 0.1 x 10 = 1 and 0.5 x 10 = 5. For an
    // orthographic camera the perspective limits stay 0.
    r.PrepareForRender(*d.system, ortho, Matrix4x4f::identity, 10.0f, temp, copy);
    EXPECT_FLOAT_EQ(1.0f, temp.orthoMinSize);
    EXPECT_FLOAT_EQ(5.0f, temp.orthoMaxSize);
    EXPECT_EQ(0.0f, temp.perspectiveMinSize);
    EXPECT_EQ(0.0f, temp.perspectiveMaxSize);

    ScriptableCullingParameters perspective;
    perspective.farDistance = 0.0f; // a division by zero is not finite
    r.PrepareForRender(*d.system, perspective, Matrix4x4f::identity, 10.0f, temp, copy);
    EXPECT_EQ(0.0f, temp.perspectiveMinSize);
    // -1 is a negative maximum, which the billboard writer treats as no limit, so the bad division
    // does not collapse the particles.
    EXPECT_EQ(-1.0f, temp.perspectiveMaxSize);

    // The store was cleared by Drawn, so temporary data for zero particles is enough.
    ParticleSystemParticlesTempData particlesTemp(0, false, false);
    // The direction is changed in the copy that the threaded step receives; the renderer keeps its
    // own value. At 1 the normal is all flat part, at 0 it is all corner part with a weight of
    // 0.7071.
    copy.normalDirection = 1.0f;
    ParticleSystemRenderer::PrepareForRenderThreaded(d.system->GetModules(), particlesTemp, d.system->GetParticles(),
                                                     temp, copy);
    EXPECT_NEAR(0.0f, temp.normalCornerWeight, 1e-6f);
    EXPECT_NEAR(1.0f, temp.normalFlat.z, 1e-6f);
    copy.normalDirection = 0.0f;
    ParticleSystemRenderer::PrepareForRenderThreaded(d.system->GetModules(), particlesTemp, d.system->GetParticles(),
                                                     temp, copy);
    EXPECT_NEAR(0.70710677f, temp.normalCornerWeight, 1e-6f);
    EXPECT_NEAR(0.0f, temp.normalFlat.z, 1e-6f);
}

// Sixteen-bit indices reach vertices 0 to 65535, which is 16384 quads of four. Larger nodes are
// split into ranges that all read the same quad indices from the start and differ only in their
// first vertex.
TEST(ParticleDraw, BillboardRangesOfAtMost16384ParticlesShareTheQuadIndices)
{
    ParticleNodeData node;
    node.particleCount = 40000;
    node.vertexStride = 36;
    node.vertexByteOffset = 72;
    node.indexByteOffset = 400;
    DynamicVBO::DrawParams params[4];
    ASSERT_EQ(3, ParticleSystemGeometryJob::AppendBillboardDrawParams(node, params));
    // 40000 - 2 x 16384 = 7232 particles are left for the third range.
    const uint32_t counts[3] = {16384, 16384, 7232};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(4 * counts[i], params[i].vertexCount);
        EXPECT_EQ(6 * counts[i], params[i].indexCount);
        // The byte offset 72 divided by the stride 36 gives vertex 2 as the start; each further
        // range starts 65536 vertices later.
        EXPECT_EQ(2u + uint32_t(i) * 65536u, params[i].firstVertex);
        EXPECT_EQ(36u, params[i].vertexStride);
        EXPECT_EQ(400u, params[i].firstIndexByte);
        EXPECT_EQ(2u, params[i].indexStride);
    }
    EXPECT_EQ(98304u, params[0].indexCount);
    EXPECT_EQ(43392u, params[2].indexCount);

    uint16_t indices[13];
    // A guard behind the twelve indices of two quads. The second argument below counts indices and
    // not quads.
    indices[12] = 0xBEEF;
    ParticleSystemGeometryJob::WriteQuadIndices(indices, 12);
    const uint16_t expected[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    EXPECT_EQ(0, std::memcmp(expected, indices, sizeof(expected)));
    EXPECT_EQ(0xBEEF, indices[12]);
}

// The return value is the target advanced by the index count, including the call with two indices
// that writes nothing. Only whole triangles are copied, and the base vertex is added to each
// index: 3 + 10 = 13.
TEST(ParticleMeshIndices, WholeTrianglesShiftedByTheBaseVertex)
{
    const uint16_t source[6] = {0, 1, 2, 2, 1, 3};
    uint32_t wide[6] = {};
    EXPECT_EQ(wide + 6, WriteParticleMeshIndices(wide, source, 6, 10));
    EXPECT_EQ(10u, wide[0]);
    EXPECT_EQ(13u, wide[5]);
    uint16_t narrow[2] = {7, 7};
    EXPECT_EQ(narrow + 2, WriteParticleMeshIndices(narrow, source, 2, 10));
    EXPECT_EQ(7, narrow[0]); // fewer than three indices write nothing
}

// Makes a mesh with one sub-mesh of separate triangles; vertices left over after the last whole
// three get no index. There are no normals or texture coordinates, which keeps the mesh particle
// vertex at 16 bytes. The caller has to destroy the mesh.
Mesh* MakeMesh(uint32_t vertexCount, const char* name = "mesh")
{
    Mesh* mesh = Object::Produce<Mesh>();
    mesh->SetName(name);
    std::vector<Vector3f> positions(vertexCount, Vector3f(0, 0, 0));
    for (uint32_t i = 0; i < vertexCount; ++i)
        positions[i] = Vector3f(float(i % 3), float(i / 3 % 2), 0.0f);
    mesh->SetVertices(positions.data(), positions.size());
    std::vector<uint16_t> indices;
    for (uint32_t i = 0; i + 2 < vertexCount; i += 3)
        indices.insert(indices.end(), {uint16_t(i), uint16_t(i + 1), uint16_t(i + 2)});
    mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles);
    return mesh;
}

TEST(ParticleMeshRender, TheVertexLimitAcceptsWhatFitsAndWarnsOnce)
{
    Drawn d;
    Mesh* mesh = MakeMesh(300);
    d.renderer->GetData().renderMode = kParticleRenderModeMesh;
    d.renderer->SetMesh(0, PPtr<Mesh>(mesh));
    d.renderer->UpdateCachedMesh();
    FillStore(d.system->GetParticles(), 300);
    // The capabilities are shared state that other tests read too, so the flag is saved here and
    // put back at the end.
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool saved = caps.m_Has32BitIndexBuffer;
    caps.m_Has32BitIndexBuffer = false;
    ParticleSystemTempMeshData meshData;
    LogCapture log;
    EXPECT_TRUE(d.renderer->PrepareForMeshRender(meshData, *d.system));
    EXPECT_EQ(1, meshData.meshCount);
    // 300 copies of 300 vertices would need 90000. Without 32-bit indices the limit is 65535, and
    // 65535 / 300 = 218.45, so 218 whole copies with 65400 vertices are kept.
    EXPECT_EQ(218u * 300u, meshData.vertexCount);
    EXPECT_EQ(218u * 300u, meshData.indexCount);
    EXPECT_EQ(0, meshData.indexFormat);
    EXPECT_EQ(1,
              log.CountContaining("Mesh particle system has too many vertices - some particles will be ignored (90000 "
                                  "exceeds limit of 65535)"));

    // The writer stops at the same particle: 218 copies, indices shifted per copy.
    ParticleSystemParticlesTempData temp(300, false, false);
    ParticleSystem::UpdateModulesNonIncremental(d.system->GetModules(), d.system->GetParticles(), temp);
    ParticleSystemRendererData data = d.renderer->GetData();
    d.renderer->UpdateVertexInputLayout();
    // data is a copy, so it is taken again after the layout update; the earlier copy would still
    // carry the stride from before it.
    data = d.renderer->GetData();
    ASSERT_EQ(16u, data.vertexStride); // position and colour
    // Four floats for each 16-byte vertex, and one more vertex as a guard.
    std::vector<float> vertices(size_t(meshData.vertexCount) * 4 + 4, -7.0f);
    std::vector<uint16_t> indices(meshData.indexCount + 1, 0xFFFF);
    ParticleSystemTempData tempData;
    DrawMeshParticles(meshData, tempData, d.system->GetParticles(), temp, data, d.system->GetModules(), vertices.data(),
                      indices.data());
    // The last copy, number 217, starts at index 65100, and its first index is shifted by the same
    // 65100 vertices, which still fits 16 bits.
    EXPECT_EQ(300u * 217u, indices[300 * 217]);
    EXPECT_EQ(0xFFFF, indices[meshData.indexCount]);
    EXPECT_EQ(-7.0f, vertices[size_t(meshData.vertexCount) * 4]);
    // The reference is given back before the next preparation fills meshData again.
    meshData.meshes[0].meshData->Release();

    // A first mesh of 200 vertices on 400 particles with 32-bit indices takes 32-bit indices.
    caps.m_Has32BitIndexBuffer = true;
    Mesh* small = MakeMesh(201);
    d.renderer->SetMesh(0, PPtr<Mesh>(small));
    d.renderer->UpdateCachedMesh();
    FillStore(d.system->GetParticles(), 400);
    EXPECT_TRUE(d.renderer->PrepareForMeshRender(meshData, *d.system));
    // 201 vertices x 400 particles = 80400, more than 16-bit indices can reach, so the wide format
    // is chosen instead of dropping copies.
    EXPECT_EQ(1, meshData.indexFormat);
    meshData.meshes[0].meshData->Release();
    caps.m_Has32BitIndexBuffer = saved;
    DestroySingleObject(small);
    DestroySingleObject(mesh);
}

// Two meshes of different sizes past the vertex limit: the count walks the store, the writer the
// sorted order, and it must still stop inside what was reserved.
TEST(ParticleMeshRender, SortedCopiesOfSeveralMeshesStayInsideTheReservation)
{
    Drawn d;
    Mesh* small = MakeMesh(30, "small");
    Mesh* large = MakeMesh(600, "large");
    d.renderer->GetData().renderMode = kParticleRenderModeMesh;
    d.renderer->SetMesh(0, PPtr<Mesh>(small));
    d.renderer->SetMesh(1, PPtr<Mesh>(large));
    d.renderer->UpdateCachedMesh();
    d.renderer->UpdateVertexInputLayout();
    const size_t n = 400;
    FillStore(d.system->GetParticles(), n);
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool saved = caps.m_Has32BitIndexBuffer;
    caps.m_Has32BitIndexBuffer = false;
    ParticleSystemTempMeshData meshData;
    {
        LogCapture log;
        ASSERT_TRUE(d.renderer->PrepareForMeshRender(meshData, *d.system));
    }
    ASSERT_EQ(2, meshData.meshCount);
    // Below the 16-bit limit, which shows that the count stopped at a whole copy.
    ASSERT_LT(meshData.vertexCount, 65535u);
    // Drawn in reverse store order: the large copies come in another sequence than counted.
    ParticleSystemParticlesTempData temp(n, false, true);
    ParticleSystem::UpdateModulesNonIncremental(d.system->GetModules(), d.system->GetParticles(), temp);
    for (size_t k = 0; k < n; ++k)
        temp.sortData[k] = ParticleSortData{uint32_t(n - 1 - k), 0.0f};
    const ParticleSystemRendererData& data = d.renderer->GetData();
    const size_t floats = size_t(meshData.vertexCount) * data.vertexStride / 4;
    // Sixteen guard floats follow the reserved vertices, and the index buffer gets sixteen guard
    // values in the same way.
    std::vector<float> vertices(floats + 16, -7.0f);
    std::vector<uint16_t> indices(meshData.indexCount + 16, 0xFFFF);
    ParticleSystemTempData tempData;
    DrawMeshParticles(meshData, tempData, d.system->GetParticles(), temp, data, d.system->GetModules(), vertices.data(),
                      indices.data());
    for (size_t k = floats; k < vertices.size(); ++k)
        ASSERT_EQ(-7.0f, vertices[k]) << "vertex float " << k << " past the reservation";
    for (size_t k = meshData.indexCount; k < indices.size(); ++k)
        ASSERT_EQ(0xFFFF, indices[k]) << "index " << k << " past the reservation";
    // Shows that copies were written at all; a writer that did nothing would also leave the guards
    // untouched.
    EXPECT_NE(-7.0f, vertices[0]);
    // Each mesh in use carries its own reference, so each one is released.
    for (int m = 0; m < meshData.meshCount; ++m)
        meshData.meshes[m].meshData->Release();
    caps.m_Has32BitIndexBuffer = saved;
    DestroySingleObject(small);
    DestroySingleObject(large);
}

// SetMesh changes the stored reference and UpdateCachedMesh rebuilds the cache from it, leaving
// out empty and unusable entries so that the usable meshes stand at the front. A deleted mesh must
// leave the cache at once, without another update, or the slot would point at freed memory.
TEST(ParticleRendererMeshCache, MeshesPackToTheFrontAndDeletionClearsOnlyItsSlot)
{
    Drawn d;
    Mesh* a = MakeMesh(3, "A");
    Mesh* b = MakeMesh(3, "B");
    Mesh* twoSubMeshes = MakeMesh(6, "two");
    twoSubMeshes->SetSubMeshCount(2, false);
    Mesh* unreadable = MakeMesh(3, "locked");
    unreadable->SetIsReadable(false);
    ParticleSystemRenderer& r = *d.renderer;
    // Slot 0 is left empty on purpose: A and B come from slots 1 and 2 and must appear at 0 and 1.
    r.SetMesh(0, PPtr<Mesh>());
    r.SetMesh(1, PPtr<Mesh>(a));
    r.SetMesh(2, PPtr<Mesh>(b));
    r.UpdateCachedMesh();
    EXPECT_EQ(a, r.GetData().cachedMeshes[0]);
    EXPECT_EQ(b, r.GetData().cachedMeshes[1]);
    EXPECT_EQ(nullptr, r.GetData().cachedMeshes[2]);

    // (A, B) becomes (none, B): B moves to slot 0 and deleting it leaves no node linked.
    r.SetMesh(0, PPtr<Mesh>(a));
    r.SetMesh(1, PPtr<Mesh>(b));
    r.SetMesh(2, PPtr<Mesh>());
    r.UpdateCachedMesh();
    r.SetMesh(0, PPtr<Mesh>());
    r.UpdateCachedMesh();
    EXPECT_EQ(b, r.GetData().cachedMeshes[0]);
    DestroySingleObject(b);
    // Cleared by the deletion alone, as UpdateCachedMesh has not run since.
    EXPECT_EQ(nullptr, r.GetData().cachedMeshes[0]);

    // Two sub-meshes: skipped silently; unreadable: warned and its reference cleared.
    r.SetMesh(0, PPtr<Mesh>(twoSubMeshes));
    r.SetMesh(1, PPtr<Mesh>(unreadable));
    r.SetMesh(2, PPtr<Mesh>(a));
    // Capturing starts here so that the single message counted below belongs to this update.
    LogCapture log;
    r.UpdateCachedMesh();
    EXPECT_EQ(a, r.GetData().cachedMeshes[0]);
    EXPECT_EQ(nullptr, r.GetData().cachedMeshes[1]);
    EXPECT_EQ(1, log.CountContaining("No mesh data available for mesh locked on particle system"));
    EXPECT_EQ(1u, log.GetMessages().size());
    // The stored reference is cleared as well as the cache entry, so the next update does not meet
    // the unreadable mesh again.
    EXPECT_TRUE(r.GetMesh(1).IsNull());
    DestroySingleObject(a);
    DestroySingleObject(twoSubMeshes);
    DestroySingleObject(unreadable);
    EXPECT_EQ(nullptr, r.GetData().cachedMeshes[0]);
}

// The renderer part of older records, written by name for the tolerant reader.
struct OldRendererRecord
{
    DECLARE_SERIALIZE(ParticleSystemRenderer)
    int version = 3;
    uint16_t renderMode = 0;
    float minSize = 0.0f;
    float maxSize = 0.5f;
    float normalDirection = 1.0f;
    Vector3f pivot = Vector3f(0.0f, 0.0f, 0.0f);
    bool writeMask = false;
    // 27 is bits 0, 1, 3 and 4, matching the stream list {0, 1, 3, 4}.
    int mask = 27;
    std::vector<uint8_t> streams;
};
template <class TransferFunction> void OldRendererRecord::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(version);
    transfer.Transfer(renderMode, "m_RenderMode");
    transfer.Transfer(minSize, "m_MinParticleSize");
    transfer.Transfer(maxSize, "m_MaxParticleSize");
    transfer.Transfer(normalDirection, "m_NormalDirection");
    transfer.Transfer(pivot, "m_Pivot");
    transfer.Align();
    // The list and the mask are written only on request. The type tree is generated by the same
    // function, so a field that is skipped is absent from the tree and not merely empty.
    if (!streams.empty())
        transfer.Transfer(streams, "m_VertexStreams");
    if (writeMask)
        transfer.Transfer(mask, "m_VertexStreamMask");
}

// Collects the stored kinds up to the end mark, or up to the maximum number of streams if no mark
// comes first. The bound is tested before the entry is read.
std::vector<uint8_t> Streams(const ParticleSystemRenderer& r)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < kParticleMaxVertexStreams && r.GetData().customVertexStreams[i] != kParticleVertexStreamEnd;
         ++i)
        out.push_back(r.GetData().customVertexStreams[i]);
    return out;
}

TEST(ParticleRendererRecord, OlderVersionsConvertAndSettingsClamp)
{
    struct Case
    {
        int version;
        uint16_t renderMode;
        bool writeMask;
        int mask;
        bool customIn;
        int alignment;
        float pivotX;
        std::vector<uint8_t> streams;
        bool customOut;
    };
    // Each row changes one thing about the conversion. Mode 4 of version 3 gets alignment 2, and
    // mode 1 has its pivot halved. Mask 0x30 has bits 4 and 5 and becomes five kinds, with 5
    // twice. In version 1 a mask of 27 leaves custom streams off, while 0x801, bits 0 and 11,
    // switches them on and gives {0, 34}.
    const Case cases[] = {
        {3, 4, false, 27, false, 2, 1.0f, {0, 1, 3, 4}, false},
        {3, 1, false, 27, false, 0, 0.5f, {0, 1, 3, 4}, false},
        {2, 0, false, 27, false, 0, 1.0f, {0, 1, 3, 4, 5}, false},
        {2, 0, true, 0x30, true, 0, 1.0f, {4, 5, 5, 8, 9}, true},
        {1, 0, true, 27, false, 0, 1.0f, {0, 1, 3, 4, 5}, false},
        {1, 0, true, 0x801, false, 0, 1.0f, {0, 34}, true},
    };
    for (const Case& c : cases)
    {
        Drawn source;
        OldRendererRecord old;
        old.version = c.version;
        old.renderMode = c.renderMode;
        old.pivot = Vector3f(1.0f, 2.0f, 3.0f);
        old.writeMask = c.writeMask;
        old.mask = c.mask;
        TypeTree tree(kMemTypeTree);
        // The tree describes exactly what this record writes, so it is generated after the version
        // and the mask switch are set.
        GenerateTree(old, tree);
        Drawn target;
        // The old record does not carry this flag, so the value set before reading stays unless
        // the conversion changes it.
        target.renderer->GetData().useCustomVertexStreams = c.customIn;
        SafeReadObject(*target.renderer, tree, transfer_test_support::WriteValue(old));
        const ParticleSystemRendererData& data = target.renderer->GetData();
        EXPECT_EQ(c.alignment, data.renderAlignment) << c.version;
        EXPECT_FLOAT_EQ(c.pivotX, data.pivot.x) << c.version;
        EXPECT_EQ(c.streams, Streams(*target.renderer)) << c.version << " mask " << c.mask;
        EXPECT_EQ(c.customOut, data.useCustomVertexStreams) << c.version;
        // Zero marks the vertex layout as not computed, so the changed streams lead to a new
        // layout before drawing.
        EXPECT_EQ(0u, data.vertexLayoutHash);
    }

    Drawn clamped;
    ParticleSystemRendererData& data = clamped.renderer->GetData();
    // The minimum is clamped first and the maximum is then raised to it: with 0.2 and 0.1 both end
    // at 0.2. The normal direction is held between 0 and 1.
    const float settings[][3] = {{-1.0f, -2.0f, 3.0f}, {0.2f, 0.1f, -0.5f}};
    const float expected[][3] = {{0.0f, 0.0f, 1.0f}, {0.2f, 0.2f, 0.0f}};
    for (int i = 0; i < 2; ++i)
    {
        data.minParticleSize = settings[i][0], data.maxParticleSize = settings[i][1];
        data.normalDirection = settings[i][2];
        clamped.renderer->CheckConsistency();
        EXPECT_EQ(expected[i][0], data.minParticleSize);
        EXPECT_EQ(expected[i][1], data.maxParticleSize);
        EXPECT_EQ(expected[i][2], data.normalDirection);
    }
}

TEST(ParticleRendererRecord, RoundTripsLongStreamListsAreCutAndAwakeMakesTwoMaterials)
{
    Drawn source;
    ParticleSystemRenderer& r = *source.renderer;
    r.GetData().renderMode = kParticleRenderModeStretched;
    r.GetData().lengthScale = 3.5f;
    r.GetData().pivot = Vector3f(0.25f, 0.5f, 0.75f);
    const uint8_t kinds[] = {0, 3, 12, 13, 14};
    r.SetCustomVertexStreams(kinds, 5);
    r.SetMaskInteraction(2);
    Drawn copy;
    transfer_test_support::ReadObject(*copy.renderer, transfer_test_support::WriteObject(r));
    EXPECT_EQ(kParticleRenderModeStretched, copy.renderer->GetData().renderMode);
    EXPECT_EQ(3.5f, copy.renderer->GetData().lengthScale);
    EXPECT_EQ(0.75f, copy.renderer->GetData().pivot.z);
    EXPECT_EQ(std::vector<uint8_t>(kinds, kinds + 5), Streams(*copy.renderer));
    EXPECT_EQ(2, copy.renderer->GetMaskInteraction());

    // A stored list longer than 45 is read as its first 45, with an error.
    OldRendererRecord old;
    // Version 4 takes the stream list as stored, without the conversions of the older versions.
    old.version = 4;
    old.streams.assign(60, 7);
    TypeTree tree(kMemTypeTree);
    GenerateTree(old, tree);
    LogCapture log;
    SafeReadObject(*copy.renderer, tree, transfer_test_support::WriteValue(old));
    EXPECT_EQ(45u, Streams(*copy.renderer).size());
    // The end mark follows directly after the 45 entries that were kept, so readers of the list
    // still find its end.
    EXPECT_EQ(kParticleVertexStreamEnd, copy.renderer->GetData().customVertexStreams[45]);
    EXPECT_EQ(1u, log.GetMessages().size());

    // Two materials are a minimum and not a fixed count: 1 is raised to 2, while 3 stays 3.
    copy.renderer->SetMaterialCount(1);
    copy.renderer->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(2, copy.renderer->GetMaterialCount());
    copy.renderer->SetMaterialCount(3);
    copy.renderer->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(3, copy.renderer->GetMaterialCount());
}

TEST(ParticleGeometryJobs, ScheduleWritesTheDrawRecordAndJobsReleaseTheStore)
{
    Drawn d;
    FillStore(d.system->GetParticles(), 5);
    // A second renderer without particles goes through the same call, to show what is updated when
    // there is nothing to draw.
    Drawn empty;
    BaseRenderer* renderers[2] = {d.renderer, empty.renderer};
    ScriptableCullingParameters parameters;
    parameters.farPlaneWorldWidth = 10.0f;
    ParticleSystemGeometryJob::ScheduleJobs(renderers, 2, parameters, Matrix4x4f::identity);
    // Waits for the geometry jobs; the records and reference counts are read only after that.
    ParticleSystem::SyncRenderJobs();
    // The frame's end releases the chunk, as the device does after drawing.
    GetGfxDevice().EndGeometryJobFrame();
    const ParticleNodeData& node = d.renderer->GetNodeData();
    // The record keeps the real number of particles; the rounding up to groups of four affects
    // only the reserved room.
    EXPECT_EQ(5u, node.particleCount);
    EXPECT_EQ(36u, node.vertexStride);
    EXPECT_EQ(0u, node.vertexByteOffset);
    EXPECT_NE(nullptr, node.vertexFormat);
    // A count of 1 is the system's own hold, so the job has given back the one it took on the
    // store.
    EXPECT_EQ(1, d.system->GetParticles().refCount.load());
    // No particles: no job, but the count and the layout are refreshed.
    EXPECT_EQ(0u, empty.renderer->GetNodeData().particleCount);
    EXPECT_NE(0u, empty.renderer->GetData().vertexLayoutHash);
}
TEST(ParticleGeometryJobs, TrailsGetTheirOwnStripBatchBehindTheParticles)
{
    // a: billboards with per-particle trails; b: ribbons of lit trails, drawn without particles.
    Drawn a, b;
    FillStore(a.system->GetParticles(), 2);
    ParticleSystemParticles& store = a.system->GetParticles();
    // Trail storage is switched on before the rings are written through the reference below.
    store.SetUsesTrails();
    ParticleTrails& rings = store.trails;
    for (uint64_t j = 0; j < 3; ++j)
        rings.points[j] = Vector4f(float(j + 1), 0.0f, 0.0f, 0.0f);
    // The ring starts at 0 and holds 3 points, so its newest point is at index 2.
    rings.startIndex[0] = 0, rings.headIndex[0] = 2, rings.pointCount[0] = 3;
    a.system->GetModules().trail.SetEnabled(true);
    FillStore(b.system->GetParticles(), 10);
    TrailModule& ribbons = b.system->GetModules().trail;
    ribbons.SetEnabled(true);
    ribbons.mode = 1;
    ribbons.ribbonCount = 3;
    ribbons.generateLightingData = true;
    b.renderer->GetData().renderMode = kParticleRenderModeNone;

    BaseRenderer* renderers[2] = {a.renderer, b.renderer};
    ScriptableCullingParameters parameters;
    parameters.farPlaneWorldWidth = 10.0f;
    ParticleSystemGeometryJob::ScheduleJobs(renderers, 2, parameters, Matrix4x4f::identity);
    ParticleSystem::SyncRenderJobs();
    // These are references to the records inside the renderers, so they show the new values after
    // the second scheduling below.
    const ParticleNodeData& na = a.renderer->GetNodeData();
    const ParticleNodeData& nb = b.renderer->GetNodeData();
    // One particle with 3 points: a strip of 4 line points, 10 vertices of 24 bytes.
    EXPECT_EQ(10u, na.trailVertexCount);
    EXPECT_EQ(0u, na.trailVertexByteOffset);
    EXPECT_FALSE(na.litTrails);
    // The batch key differs between the two kinds of trail vertex, 0 for plain and -1 for lit,
    // while both systems still share one trail chunk.
    EXPECT_EQ(0, a.renderer->GetData().trailBatchKey);
    // Ribbons reserve 2 x (3 + 10); lit vertices start at the next multiple of 52 after 240 bytes.
    EXPECT_EQ(26u, nb.trailVertexCount);
    EXPECT_EQ(260u, nb.trailVertexByteOffset);
    EXPECT_TRUE(nb.litTrails);
    EXPECT_EQ(-1, b.renderer->GetData().trailBatchKey);
    EXPECT_EQ(na.trailChunk.chunkId, nb.trailChunk.chunkId);
    EXPECT_NE(0xFFFFFFFFu, na.trailChunk.chunkId);
    EXPECT_NE(na.particleChunk.chunkId, na.trailChunk.chunkId);
    EXPECT_EQ(0xFFFFFFFFu, nb.particleChunk.chunkId); // render mode 5: no geometry job

    // The jobs wrote their strips where the records say: v of the first line point is 1, 1, 0.
    ASSERT_NE(nullptr, na.trailChunk.vbPtr);
    // The chunk is read before the end of the frame releases it.
    const uint8_t* chunk = static_cast<const uint8_t*>(na.trailChunk.vbPtr);
    const float expectedV[3] = {1.0f, 1.0f, 0.0f};
    for (int k = 0; k < 3; ++k)
    {
        float v = 0.0f;
        // v is the last float of a 24-byte vertex, at byte 20. In the lit vertex of 52 bytes it
        // lies at byte 32, and those vertices start at byte 260. Copying the bytes avoids reading
        // a float through a byte pointer.
        std::memcpy(&v, chunk + 24 * k + 20, sizeof(v));
        EXPECT_EQ(expectedV[k], v) << "unlit " << k;
        std::memcpy(&v, chunk + 260 + 52 * k + 32, sizeof(v));
        EXPECT_EQ(expectedV[k], v) << "lit " << k;
    }
    GetGfxDevice().EndGeometryJobFrame();
    // Every job gave back its hold on the stores.
    EXPECT_EQ(1, a.system->GetParticles().refCount.load());
    EXPECT_EQ(1, b.system->GetParticles().refCount.load());

    // A later frame without trail points schedules no trail job and records none.
    rings.pointCount[0] = 0;
    ribbons.SetEnabled(false);
    ParticleSystemGeometryJob::ScheduleJobs(renderers, 2, parameters, Matrix4x4f::identity);
    ParticleSystem::SyncRenderJobs();
    GetGfxDevice().EndGeometryJobFrame();
    EXPECT_EQ(0u, na.trailVertexCount);
    EXPECT_EQ(0u, nb.trailVertexCount);
    // The key of the lit trails must return to 0 when there are no trails, or the renderer would
    // still be batched as lit.
    EXPECT_EQ(0, b.renderer->GetData().trailBatchKey);
    EXPECT_EQ(1, a.system->GetParticles().refCount.load());
}

TEST(ParticleDraw, OnlyTheTrailSubsetDrawsTrailRangesAndTheFirstNamesTheChunk)
{
    ParticleNodeData lit, plain, none;
    // The particle counts are set because a node with zero particles is passed over, whatever its
    // trail count says.
    lit.particleCount = plain.particleCount = 4;
    lit.trailVertexCount = 26, lit.trailVertexByteOffset = 260, lit.litTrails = true;
    lit.trailChunk.chunkId = 7;
    plain.trailVertexCount = 10, plain.trailVertexByteOffset = 0;
    plain.trailChunk.chunkId = 7;
    none.particleCount = 4; // no trail vertices
    DynamicVBOChunkHandle handle;
    dynamic_array<DynamicVBO::DrawParams> params(kMemTempAlloc);
    // The rejected calls come first, so the handle and the list can be checked in their untouched
    // state. Subset 0 is refused although the node has trails.
    EXPECT_EQ(0u, ParticleSystemRendererDraw::AppendTrailDrawParams(lit, 0, handle, params));
    EXPECT_EQ(0u, ParticleSystemRendererDraw::AppendTrailDrawParams(none, 1, handle, params));
    EXPECT_TRUE(params.empty());
    EXPECT_EQ(0xFFFFFFFFu, handle.chunkId);
    EXPECT_EQ(26u, ParticleSystemRendererDraw::AppendTrailDrawParams(lit, 1, handle, params));
    EXPECT_EQ(10u, ParticleSystemRendererDraw::AppendTrailDrawParams(plain, 1, handle, params));
    EXPECT_EQ(7u, handle.chunkId);
    ASSERT_EQ(2u, params.size());
    EXPECT_EQ(52u, params[0].vertexStride);
    // The byte offset 260 divided by the lit stride 52 gives vertex 5. The index count of 0 goes
    // with strips, which are drawn without indices.
    EXPECT_EQ(5u, params[0].firstVertex);
    EXPECT_EQ(26u, params[0].vertexCount);
    EXPECT_EQ(0u, params[0].indexCount);
    EXPECT_EQ(24u, params[1].vertexStride);
    EXPECT_EQ(0u, params[1].firstVertex);
    // A node without particles draws no trail either.
    lit.particleCount = 0;
    EXPECT_EQ(0u, ParticleSystemRendererDraw::AppendTrailDrawParams(lit, 1, handle, params));
}
} // namespace particle_renderer_tests
