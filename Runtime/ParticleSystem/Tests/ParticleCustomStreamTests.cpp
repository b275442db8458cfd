// Custom vertex streams: the per-particle records, what the billboard and mesh
// writers put into them per vertex, and the texture-sheet frames of mesh copies.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Tests/ObjectTestTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemCurves.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleSystemGeometryJob.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/Tests/CustomStreamInput.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleSystemRenderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

namespace particle_custom_stream_tests
{
using object_tests::LogCapture;

// Runs the layout computation on the given kinds and copies what the geometry writers need into
// the renderer data: the stream list, the vertex stride, the record size and the number of
// texture-coordinate sets. All of them must come from one layout, because a stride that belongs to
// another list would put the vertices in the wrong places. The sizes are narrowed to 16 bits on
// the way.
void UseStreams(ParticleSystemRendererData& data, std::initializer_list<uint8_t> kinds)
{
    ParticleVertexLayout layout;
    ComputeParticleVertexLayout(CustomStreamInput(kinds), layout);
    data.useCustomVertexStreams = true;
    std::memcpy(data.activeVertexStreams, layout.activeVertexStreams, sizeof(data.activeVertexStreams));
    data.vertexStride = uint16_t(layout.vertexStride);
    data.packedStreamBytes = uint16_t(layout.packedStreamBytes);
    data.uvStreamCount = uint16_t(layout.uvStreamCount);
}

// Two particles with distinct values in every channel a record can read.
struct Store
{
    // Particle 1 gets twice the values of particle 0 (sizes 1 and 2, ages 25 and 50 percent, seeds
    // 1000 and 2000), so a record that reads the wrong particle fails its comparison.
    Store() : particles(kMemParticles)
    {
        particles.array_reserve(32);
        particles.array_resize(2);
        // The loop below writes rotation.x and rotation.y, so 3-D rotation is switched on before
        // it runs.
        particles.SetUses3DRotation();
        for (size_t i = 0; i < 2; ++i)
        {
            const float k = float(i + 1);
            particles.position.x[i] = particles.position.y[i] = particles.position.z[i] = 0.0f;
            particles.velocity.x[i] = particles.velocity.y[i] = particles.velocity.z[i] = 0.0f;
            particles.animatedVelocity.x[i] = particles.animatedVelocity.y[i] = particles.animatedVelocity.z[i] = 0.0f;
            particles.size.x[i] = 1.0f * k;
            particles.rotation.x[i] = 0.1f * k, particles.rotation.y[i] = 0.2f * k, particles.rotation.z[i] = 0.3f * k;
            // Ages are stored in percent while the age stream delivers a fraction: the 50 of
            // particle 1 is expected as 0.5 in its record.
            particles.agePercent[i] = 25.0f * k;
            particles.invStartLifetime[i] = 0.5f * k;
            particles.randomSeed[i] = 1000u * uint32_t(i + 1);
            particles.color[i] = ColorRGBA32(255, 255, 255, 255);
        }
    }
    // Builds the records of both particles into a new block; stride is the size of one record in
    // bytes. The end mark is appended here, so callers list the kinds alone. The addresses put
    // into slots point into the block and stay valid after the return, because a vector handed
    // back by value keeps its buffer. They end with that block, also when the caller assigns a new
    // one over it.
    std::vector<float> Records(std::initializer_list<uint8_t> kinds, size_t stride, bool fullRotation,
                               const ParticleSystemParticlesTempData& temp, uint8_t* slots[kParticleMaxVertexStreams])
    {
        std::vector<uint8_t> list(kinds);
        list.push_back(kParticleVertexStreamEnd);
        // Two records and one float behind them, all preset to -9. A stride of 12 gives 7 floats,
        // and block[6] must still be -9 afterwards.
        std::vector<float> block(2 * stride / 4 + 1, -9.0f);
        BuildCustomData(list.data(), reinterpret_cast<uint8_t*>(block.data()), stride, fullRotation, tempData,
                        particles, temp, slots);
        return block;
    }
    ParticleSystemParticles particles;
    ParticleSystemTempData tempData;
};

TEST(CustomStreams, RecordsHoldTheListedStreamsInListOrder)
{
    Store s;
    ParticleSystemParticlesTempData temp(2, false, false);
    // The array starts out uninitialised, so the null checks below rely on BuildCustomData writing
    // an entry for each kind, listed or not.
    uint8_t* slots[kParticleMaxVertexStreams];
    // Kinds 0 to 3 take no room and only mark the block; 4 is left to the writers.
    std::vector<float> block = s.Records({0, 1, 3, 4}, 8, false, temp, slots);
    for (int k = 0; k < kParticleMaxVertexStreams; ++k)
        EXPECT_EQ(k <= 1 || k == 3 || k == 4, slots[k] != nullptr) << k;
    EXPECT_EQ(reinterpret_cast<uint8_t*>(block.data()), slots[0]);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(block.data()), slots[4]);

    // An unknown kind is logged and takes no room: x size at 0, x and y sizes at 4 (x repeated without 3-D sizes).
    {
        LogCapture log;
        // The stride of 12 holds 4 bytes for kind 12 and 8 for kind 13. Room given to the unknown
        // kind between them would shift the second pair of sizes.
        block = s.Records({12, 47, 13}, 12, false, temp, slots);
        EXPECT_EQ(1, log.CountContaining("Unexpected Particle System vertex stream (47)"));
    }
    const float sizes[2][3] = {{1, 1, 1}, {2, 2, 2}};
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(sizes[i][k], block[size_t(3 * i + k)]) << i << k;
    EXPECT_EQ(nullptr, slots[12]); // complete values need no place
    EXPECT_EQ(-9.0f, block[6]);    // nothing past the last record

    // Rotation, age, inverse lifetime; frames are 0 without texture-sheet frames.
    struct Case
    {
        // Only the record of particle 1 is compared. It starts one stride into the block, so a
        // wrong stride is noticed as well as a wrong value. With fullRotation false, kind 16
        // yields 0, 0, 0.6 although 0.2 and 0.4 are stored for x and y.
        std::initializer_list<uint8_t> kinds;
        bool fullRotation;
        std::vector<float> particle1;
    } cases[] = {
        {{16}, false, {0.0f, 0.0f, 0.6f}},
        {{16}, true, {0.2f, 0.4f, 0.6f}},
        {{15, 21, 22}, false, {0.6f, 0.5f, 1.0f}},
        {{8, 9, 17, 18}, true, {0, 0, 0, 0, 0, 0}},      // no frames, no rotational speed stored
        {{34, 40, 43}, false, {0, 0, 0, 0, 0, 0, 0, 0}}, // no custom data or noise stored
    };
    for (const Case& c : cases)
    {
        // Four bytes per expected float: the row {15, 21, 22} has three values, hence a stride of
        // 12, and particle 1 starts at block[3].
        const size_t stride = 4 * c.particle1.size();
        block = s.Records(c.kinds, stride, c.fullRotation, temp, slots);
        for (size_t k = 0; k < c.particle1.size(); ++k)
            EXPECT_NEAR(c.particle1[k], block[c.particle1.size() + k], 1e-6f) << *c.kinds.begin() << " " << k;
    }
}

TEST(CustomStreams, StoredChannelsFramesAndRandomValues)
{
    Store s;
    ParticleSystemParticles& p = s.particles;
    // The optional channels are switched on before the loop that fills them. Size x is not written
    // again, so particle 0 keeps the 1 from Store and its size stream reads 1, 5, 6.
    p.SetUsesRotationalSpeed();
    p.SetUses3DSize();
    p.SetUsesCustomData(1);
    p.SetUsesNoiseImpulse();
    for (size_t i = 0; i < 2; ++i)
    {
        p.rotationalSpeed.x[i] = 1.0f, p.rotationalSpeed.y[i] = 2.0f, p.rotationalSpeed.z[i] = 3.0f;
        p.size.y[i] = 5.0f, p.size.z[i] = 6.0f;
        for (int k = 0; k < 4; ++k)
            p.customData[1][k][i] = float(10 + k);
        p.noiseImpulse.x[i] = 7.0f, p.noiseImpulse.y[i] = 8.0f, p.noiseImpulse.z[i] = 9.0f;
    }
    // The second argument is true wherever uvFrames is used, the third wherever sortData is.
    ParticleSystemParticlesTempData temp(2, true, false);
    temp.uvFrames[0] = 0.55f, temp.uvFrames[1] = 0.25f;
    // The frame position is the frame value times this count, 0.55 x 4 = 2.2, and the frame
    // fraction is the rest past the whole frame, 0.2. Kind 8 delivers the fraction and kind 9 the
    // position.
    s.tempData.frameCount = 4.0f;
    uint8_t* slots[kParticleMaxVertexStreams];
    std::vector<float> b = s.Records({8, 9, 18, 14, 38, 44}, 4 * 15, false, temp, slots);
    // In list order: frame fraction, frame position, rotational speed with only z kept because
    // full rotation is off, three sizes, four custom values and the noise impulse. That is 1 + 1 +
    // 3 + 3 + 4 + 3 = 15 floats.
    const float expected[15] = {0.2f, 2.2f, 0, 0, 3, 1, 5, 6, 10, 11, 12, 13, 7, 8, 9};
    for (int k = 0; k < 15; ++k)
        EXPECT_NEAR(expected[k], b[size_t(k)], 1e-5f) << k;

    // Stable random values stay while the particle ages; varying ones change with its age.
    const uint32_t seed = p.randomSeed[0];
    // Both kinds deliver two floats, so the stable pair sits at b[0] and b[1] and the varying pair
    // begins at b[2].
    b = s.Records({24, 28}, 16, false, temp, slots);
    EXPECT_EQ(GenerateRandom(seed + 0x3FB09A55u), b[0]);
    EXPECT_EQ(GenerateRandom(seed + 0x3FB09A56u), b[1]);
    // The varying value adds the age to the seed: 25 percent appears as 2500000, which is 100000
    // per percent.
    EXPECT_EQ(GenerateRandom(seed + 2500000u + 0x3FB09A55u), b[2]);
    const float stable = b[0], varying = b[2];
    // At 100000 per percent this step of 0.00004 moves the seed by about 4, enough for another
    // random value. The earlier values are saved first because the next call replaces b.
    p.agePercent[0] += 0.00001f * 4.0f;
    b = s.Records({24, 28}, 16, false, temp, slots);
    EXPECT_EQ(stable, b[0]);
    EXPECT_NE(varying, b[2]);
}

// Lays the members out in the order of the stream list used below, so the written bytes can be
// read through this struct. The record between colour and tangent is 8 + 8 + 4 + 12 + 12 + 4 + 4 =
// 52 bytes. A change to the list needs the same change here.
struct BillboardVertex
{
    float position[3];
    float normal[3];
    ColorRGBA32 colour;
    float uv[2], uv2[2], corner, centre[3], velocity[3], speed, age;
    float tangent[4];
};
static_assert(sizeof(BillboardVertex) == 96, "position, normal, colour, a 52-byte record and a tangent");

TEST(CustomStreams, BillboardVerticesCarryTheRecordAndTheirCornersValues)
{
    Store s;
    ParticleSystemParticles& p = s.particles;
    p.array_resize(1);
    p.position.x[0] = 1.0f, p.position.y[0] = 2.0f, p.position.z[0] = 3.0f;
    // Velocity y is still 0 from Store, so the expected speed is the length of (3, 0, 4), which is
    // 5.
    p.velocity.x[0] = 3.0f, p.velocity.z[0] = 4.0f;
    p.rotation.x[0] = p.rotation.y[0] = p.rotation.z[0] = 0.0f;
    p.size.x[0] = 2.0f;
    ParticleSystemModules modules(kMemParticles);
    ParticleSystemRendererData data;
    UseStreams(data, {0, 1, 3, 4, 5, 11, 10, 19, 20, 21, 2});
    // Reading the output through BillboardVertex makes sense only if the computed stride equals
    // the size of the struct, so a mismatch ends the test here.
    ASSERT_EQ(96u, data.vertexStride);
    // Far above the particle size of 2, so the size limit does not shrink the quad.
    s.tempData.orthoMaxSize = 1000.0f;
    ParticleSystemParticlesTempData temp(1, false, false);
    ParticleSystem::UpdateModulesNonIncremental(modules, p, temp);
    // One particle is padded to a group of four quads, which is 16 vertices; the seventeenth is a
    // guard that must keep its fill bytes.
    std::vector<BillboardVertex> v(17);
    std::memset(static_cast<void*>(v.data()), 0xCD, v.size() * sizeof(BillboardVertex));
    GenerateParticleGeometry(v[0].position, s.tempData, data, modules, p, temp);
    // Corners run from the top left clockwise, with v = 1 at the top.
    const float uvs[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_EQ(uvs[c][0], v[c].uv[0]) << c;
        EXPECT_EQ(uvs[c][1], v[c].uv[1]) << c;
        EXPECT_EQ(uvs[c][0], v[c].uv2[0]) << c; // no sheet: the second set is the whole texture too
        EXPECT_EQ(float(c), v[c].corner);
        EXPECT_EQ(2.0f, v[c].centre[1]);
        EXPECT_EQ(4.0f, v[c].velocity[2]);
        EXPECT_EQ(5.0f, v[c].speed);
        EXPECT_NEAR(0.25f, v[c].age, 1e-6f);
        EXPECT_NEAR(1.0f, v[c].tangent[0], 1e-6f);
        EXPECT_EQ(-1.0f, v[c].tangent[3]);
    }
    EXPECT_NEAR(0.0f, v[0].position[0], 1e-5f); // corner 0 of a size-2 quad about x = 1
    EXPECT_EQ(0xCDu, reinterpret_cast<const uint8_t*>(&v[16])[0]);
}

// The list has no kind 0, so there is nowhere to write a position. The writer still has to fill
// what was reserved, and the expected filling is zero bytes, which collapses the quads, with
// nothing written behind them.
TEST(CustomStreams, AListWithoutAPositionDrawsZeroVerticesInsideItsReservation)
{
    Store s;
    ParticleSystemModules modules(kMemParticles);
    ParticleSystemRendererData data;
    UseStreams(data, {3, 4, 12});
    ASSERT_EQ(16u, data.vertexStride);
    ParticleSystemParticlesTempData temp(2, false, false);
    // Two particles are padded to four quads, giving 16 vertices of 16 bytes (colour 4, texture
    // coordinates 8, size 4), plus one guard byte.
    std::vector<uint8_t> out(16 * 16 + 1, 0xCD);
    GenerateParticleGeometry(reinterpret_cast<float*>(out.data()), s.tempData, data, modules, s.particles, temp);
    for (size_t k = 0; k < 16 * 16; ++k)
        ASSERT_EQ(0, out[k]) << k;
    EXPECT_EQ(0xCD, out[16 * 16]);
}

// A triangle with texture coordinates 0 only, drawn as mesh particles.
struct MeshDrawn
{
    MeshDrawn()
    {
        gameObject = CreateGameObject("meshes", "Transform", "ParticleSystem", "ParticleSystemRenderer", nullptr);
        system = gameObject->QueryComponent<ParticleSystem>();
        renderer = gameObject->QueryComponent<ParticleSystemRenderer>();
        // Stopping also clears the particles, so it has to come before the store is filled by hand
        // below.
        system->Stop(kParticleSystemStopEmittingAndClear);
        system->RemoveFromManager();
        mesh = Object::Produce<Mesh>();
        const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
        mesh->SetVertices(positions, 3);
        const float uv[6] = {0, 0, 1, 0, 0, 1};
        mesh->SetUv(0, uv, 2, 3);
        const uint16_t indices[3] = {0, 1, 2};
        mesh->SetIndices(indices, 3, 0, kPrimitiveTriangles);
        renderer->GetData().renderMode = kParticleRenderModeMesh;
        renderer->GetData().renderAlignment = kParticleRenderSpaceWorld;
        renderer->SetMesh(0, PPtr<Mesh>(mesh));
        // SetMesh stores the reference; the cached mesh that render preparation uses is refreshed
        // by this call.
        renderer->UpdateCachedMesh();
        ParticleSystemParticles& p = system->GetParticles();
        p.array_reserve(32);
        p.array_resize(1);
        p.position.x[0] = 1.0f, p.position.y[0] = 2.0f, p.position.z[0] = 3.0f;
        p.velocity.x[0] = 0.0f, p.velocity.y[0] = 0.0f, p.velocity.z[0] = 2.0f;
        p.animatedVelocity.x[0] = p.animatedVelocity.y[0] = p.animatedVelocity.z[0] = 0.0f;
        p.rotation.z[0] = 0.0f;
        p.size.x[0] = 2.0f;
        p.agePercent[0] = 10.0f;
        p.invStartLifetime[0] = 1.0f;
        p.color[0] = ColorRGBA32(255, 255, 255, 255);
    }
    ~MeshDrawn()
    {
        // The game object goes first, so the renderer that caches the mesh is gone when the mesh
        // is destroyed. The mesh was produced separately and needs its own call.
        DestroyObjectHighLevel(gameObject);
        DestroySingleObject(mesh);
    }
    // Draws with frame value `frame` on a sheet of frameCount frames, tilesX across; mask bits 0 and 1.
    std::vector<float> Draw(float frame, float frameCount, int tilesX)
    {
        ParticleSystemTempMeshData meshData;
        EXPECT_TRUE(renderer->PrepareForMeshRender(meshData, *system));
        ParticleSystemParticlesTempData temp(1, true, false);
        ParticleSystem::UpdateModulesNonIncremental(system->GetModules(), system->GetParticles(), temp);
        // Set after the modules have run on temp, so that the writer sees exactly this frame
        // value.
        temp.uvFrames[0] = frame;
        ParticleSystemTempData tempData;
        const int tilesY = int(frameCount) / tilesX;
        // Tiles across sit in the lowest 12 bits, tiles down start at bit 12 and the mask at bit
        // 24. A 4 x 4 grid gives 0x43004004, with bit 30 set as well.
        tempData.sheetInfo = uint32_t(tilesX) | (uint32_t(tilesY) << 12) | (3u << 24) | (1u << 30);
        tempData.frameCount = frameCount;
        tempData.invTilesX = 1.0f / float(tilesX);
        tempData.invTilesY = 1.0f / float(tilesY);
        const ParticleSystemRendererData& data = renderer->GetData();
        // Room for the three vertices and one guard float: a stride of 64 gives 49 floats, with
        // the guard at index 48.
        std::vector<float> vertices(3 * data.vertexStride / 4 + 1, -7.0f);
        std::vector<uint16_t> indices(3);
        DrawMeshParticles(meshData, tempData, system->GetParticles(), temp, data, system->GetModules(), vertices.data(),
                          indices.data());
        // PrepareForMeshRender leaves a reference on the mesh data with the caller, to be given
        // back once the copies are written.
        meshData.meshes[0].meshData->Release();
        return vertices;
    }
    GameObject* gameObject;
    ParticleSystem* system;
    ParticleSystemRenderer* renderer;
    Mesh* mesh;
};

TEST(MeshParticleStreams, CopiesCarryTheirCentreVelocityVertexIndexAndAnimatedSets)
{
    MeshDrawn d;
    const uint8_t kinds[] = {0, 4, 5, 11, 10, 19, 20, 12};
    d.renderer->SetCustomVertexStreams(kinds, 8);
    d.renderer->GetData().useCustomVertexStreams = true;
    // The stride follows from the list and the custom flag, so both are set before the layout is
    // updated. The result is 3 + 2 + 2 + 1 + 3 + 3 + 1 + 1 = 16 floats, or 64 bytes.
    d.renderer->UpdateVertexInputLayout();
    ASSERT_EQ(64u, d.renderer->GetData().vertexStride);
    // A 4 x 4 grid at frame value 0.5: set 0 shows frame 8 (column 0, row 2), set 1 frame 9.
    std::vector<float> v = d.Draw(0.5f, 16.0f, 4);
    const float meshUV[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (int k = 0; k < 3; ++k)
    {
        const float* at = &v[size_t(16 * k)];
        EXPECT_EQ(1.0f + 2.0f * meshUV[k][0], at[0]) << k; // the mesh scaled by size 2 about the particle
        EXPECT_FLOAT_EQ(0.25f * meshUV[k][0], at[3]) << k;
        // Rows count from the top while v grows upwards, so row 2 of 4 begins at 1 - 3/4 = 0.25.
        EXPECT_FLOAT_EQ(0.25f + 0.25f * meshUV[k][1], at[4]) << k;
        EXPECT_FLOAT_EQ(0.25f + 0.25f * meshUV[k][0], at[5]) << k;
        EXPECT_FLOAT_EQ(0.25f + 0.25f * meshUV[k][1], at[6]) << k;
        EXPECT_EQ(float(k), at[7]);
        EXPECT_EQ(1.0f, at[8]);
        EXPECT_EQ(2.0f, at[9]);
        EXPECT_EQ(3.0f, at[10]);
        EXPECT_EQ(2.0f, at[13]); // velocity z, by the rotation only
        EXPECT_EQ(2.0f, at[14]); // speed
        EXPECT_EQ(2.0f, at[15]); // size x, from the record
    }
    EXPECT_EQ(-7.0f, v[48]);

    // Sprites: the next frame past the last sprite stays on the last sprite.
    UVModule& sheet = d.system->GetModules().uv;
    sheet.mode = 1;
    sheet.spriteRects.resize_initialized(2);
    sheet.spriteRects[0].uvRect = Vector4f(0.0f, 0.0f, 0.5f, 0.5f);
    // The rectangle holds the minimum and maximum corner, so this sprite starts at (0.5, 0.25) and
    // is 0.5 wide and high.
    sheet.spriteRects[1].uvRect = Vector4f(0.5f, 0.25f, 1.0f, 0.75f);
    // 0.75 x 2 = 1.5 selects sprite 1. The following frame would be 2, which does not exist, so
    // both sets show sprite 1.
    v = d.Draw(0.75f, 2.0f, 2);
    for (int k = 0; k < 3; ++k)
    {
        const float* at = &v[size_t(16 * k)];
        for (int set = 0; set < 2; ++set)
        {
            EXPECT_FLOAT_EQ(0.5f + 0.5f * meshUV[k][0], at[3 + 2 * set]) << k << set;
            EXPECT_FLOAT_EQ(0.25f + 0.5f * meshUV[k][1], at[4 + 2 * set]) << k << set;
        }
    }
}

TEST(MeshParticleStreams, WithoutCustomStreamsTheSecondSetRepeatsTheFirstWithTheFrame)
{
    MeshDrawn d;
    // The built-in mesh list; two texture-coordinate sets asked for by a custom-free layout of two sets.
    d.renderer->UpdateVertexInputLayout();
    ParticleSystemRendererData& data = d.renderer->GetData();
    ASSERT_EQ(1u, data.uvStreamCount);
    data.uvStreamCount = 2; // a mesh of one set drawn with two reads set 0 for set 1
    // Position, colour, set 0, then 16 bytes for set 1, frame fraction and frame position: 40
    // bytes or 10 floats per vertex. The stride is set by hand because the set count was raised
    // after the layout update.
    data.vertexStride = 12 + 4 + 8 + 16;
    // Grid 4 x 4 at frame value 15.5 / 16: set 1 addresses frame 16, one row below the sheet.
    std::vector<float> v = d.Draw(15.5f / 16.0f, 16.0f, 4);
    const float* last = &v[size_t(10 * 2)]; // vertex 2, mesh uv (0, 1)
    EXPECT_FLOAT_EQ(0.75f, last[4]);        // set 0: frame 15, column 3
    EXPECT_FLOAT_EQ(0.25f, last[5]);        // row 3: v from 0 to 0.25
    EXPECT_FLOAT_EQ(0.0f, last[6]);         // set 1: frame 16, column 0
    EXPECT_FLOAT_EQ(0.0f, last[7]);         // row 4: v from -0.25 to 0
    EXPECT_FLOAT_EQ(0.5f, last[8]);         // frame fraction
    EXPECT_FLOAT_EQ(15.5f, last[9]);        // frame position
    EXPECT_EQ(-7.0f, v[30]);
}
} // namespace particle_custom_stream_tests
