// The GI kit stand-in: half floats, the data kinds' forms, the update manager's
// command order and its documented solve.
#include "Platform/GIKit/EnlightenUpdateManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace gikit_tests
{
using namespace Enlighten;

// Gives the raw bit pattern, so a comparison is exact and tells 0 from −0. Copying the bytes
// avoids reading a float through an integer pointer.
uint32_t FloatBits(float f)
{
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

// Checks chosen rounding edges first, then walks all 65,536 half patterns through float and back.
TEST(GIKitHalf, ConvertsBitExactlyWithRoundToNearestEven)
{
    struct Case
    {
        float value;
        uint16_t half;
    };
    // Halves near 65504 are 32 apart, so 65520 lies midway to 65536 and the tie goes to infinity.
    // Just above 1 the step is 2^-10: 1 + 2^-11 is a tie that stays at 0x3C00, while 1 + 3 × 2^-11
    // lies midway between 0x3C01 and 0x3C02 and takes the even one.
    const Case cases[] = {
        {1.0f, 0x3C00},
        {-2.0f, 0xC000},
        {65504.0f, 0x7BFF},
        {65520.0f, 0x7C00}, // rounds up past the largest half into infinity
        {std::ldexp(1.0f, -24), 0x0001},
        {std::ldexp(1.0f, -25), 0x0000}, // a tie rounds to even (0)
        {std::ldexp(3.0f, -25), 0x0002}, // 1.5 units: tie to even 2
        {-0.0f, 0x8000},
        {1.0f + std::ldexp(1.0f, -11), 0x3C00}, // tie below keeps the even mantissa
        {1.0f + std::ldexp(3.0f, -11), 0x3C02},
        {INFINITY, 0x7C00},
        {std::ldexp(1.0f, -14), 0x0400},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Geo::ConvertFloatToHalf(c.value), c.half) << c.value;
    // Every half that is a number survives the trip through float unchanged.
    for (uint32_t h = 0; h < 0x10000; ++h)
    {
        const float f = Geo::ConvertHalfToFloat((uint16_t)h);
        if (std::isnan(f))
        {
            // A NaN need not keep its exact bits; it just has to remain a NaN.
            EXPECT_TRUE(std::isnan(Geo::ConvertHalfToFloat(Geo::ConvertFloatToHalf(f))));
            continue;
        }
        // Fatal, so a broken conversion reports its first bad pattern instead of thousands.
        ASSERT_EQ(Geo::ConvertFloatToHalf(f), h) << std::hex << h;
    }
    EXPECT_EQ(FloatBits(Geo::ConvertHalfToFloat(0x0001)), FloatBits(std::ldexp(1.0f, -24)));
}

TEST(GIKitAllocator, InstalledAllocatorServesKitAllocationsUntilReset)
{
    Geo::AnsiAllocator allocator;
    // The kit now holds a pointer to a local object, so the allocator must be reset before this
    // test returns. The checks in between are non-fatal, which lets the reset run even when one
    // fails.
    Geo::SetMemoryAllocator(&allocator);
    void* p = Geo::AlignedMalloc(100, 64, "test");
    EXPECT_EQ((uintptr_t)p % 64, 0u);
    EXPECT_EQ(allocator.GetLiveAllocations(), 1);
    Geo::AlignedFree(p, "test");
    EXPECT_EQ(allocator.GetLiveAllocations(), 0);
    Geo::SetMemoryAllocator(nullptr);
    // Shows that the kit has let go of the local allocator before it is destroyed.
    EXPECT_NE(Geo::GetMemoryAllocator(), &allocator);
}

// A one-row system of n texels along x, all facing +y.
struct SystemFixture
{
    Geo::GeoGuid guid;
    int width;
    std::vector<SamplePoint> texels;
    std::vector<SamplePoint> points;
    RadSystemCore core{};
    InputWorkspace workspace{};

    // The core and the workspace point into this object's vectors. The fixture therefore has to
    // outlive whatever uses them, the vectors must not be resized, and a copy would still point at
    // the original's buffers.
    SystemFixture(Geo::GeoGuid g, int w) : guid(g), width(w), texels((size_t)w), points((size_t)w)
    {
        for (int i = 0; i < w; ++i)
        {
            texels[(size_t)i] = SamplePoint{{(float)i, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
            points[(size_t)i] = texels[(size_t)i];
        }
        core.guid = g;
        core.width = w;
        core.height = 1;
        core.texels = texels.data();
        workspace.guid = g;
        workspace.width = w;
        workspace.height = 1;
        workspace.pointCount = (uint32_t)w;
        workspace.points = points.data();
    }
};

// Each kind is saved once, loaded back whole and compared, then loaded from each shorter prefix,
// which must be refused. Sample values sit at the end of their arrays where possible, so a load
// that stops early shows up.
TEST(GIKitData, EveryKindSurvivesItsFormAndEveryTruncationIsRefused)
{
    SystemFixture system({0x1122334455667788ull, 0x99}, 3);
    uint8_t visibility[5] = {1, 2, 3, 4, 5};
    PrecomputedVisibilityData vis{system.guid, 5, visibility};
    Geo::GeoGuid materials[2] = {{1, 2}, {3, 4}};
    // The first two values index the materials above; the third checks that the no-material marker
    // survives the trip.
    uint32_t texelMaterials[3] = {0, 1, kNoMaterial};
    ClusterAlbedoWorkspaceMaterialData caw{system.guid, 3, 1, 2, materials, texelMaterials};
    float positions[6] = {1, 2, 3, 4, 5, 6};
    RadProbeSetCore rpc{{7, 8}, 2, positions};
    Geo::GeoRGBXTexture* rgb = Geo::GeoRGBXTexture::Create();
    ASSERT_TRUE(rgb->Resize(2, 1));
    const uint8_t texels[8] = {10, 20, 30, 0, 40, 50, 60, 0};
    memcpy(rgb->GetTexels(), texels, 8);

    struct Kind
    {
        const char* name;
        std::function<bool(Geo::IGeoStream&)> save;
        // Returns false both when the load is refused and when the content differs, and frees what
        // was loaded. After a refused load the delete functions are called with null, so they have
        // to accept it.
        std::function<bool(Geo::IGeoInputStream&)> loadAndCompare;
    };
    const Kind kinds[] = {
        {"iws", [&](Geo::IGeoStream& s) { return system.workspace.SaveStream(s); },
         [&](Geo::IGeoInputStream& s)
         {
             InputWorkspace* w = InputWorkspace::LoadStream(s);
             const bool same = w && w->guid == system.guid && w->pointCount == 3 && w->points[2].position[0] == 2.0f;
             DeleteInputWorkspace(w);
             return same;
         }},
        {"vis", [&](Geo::IGeoStream& s) { return vis.SaveStream(s); },
         [&](Geo::IGeoInputStream& s)
         {
             PrecomputedVisibilityData* v = PrecomputedVisibilityData::LoadStream(s);
             const bool same = v && v->byteCount == 5 && v->bytes[4] == 5;
             DeletePrecomputedVisibilityData(v);
             return same;
         }},
        {"caw", [&](Geo::IGeoStream& s) { return caw.SaveStream(s); },
         [&](Geo::IGeoInputStream& s)
         {
             ClusterAlbedoWorkspaceMaterialData* m = ClusterAlbedoWorkspaceMaterialData::LoadStream(s);
             const bool same =
                 m && m->materialCount == 2 && m->materials[1] == materials[1] && m->texelMaterials[2] == kNoMaterial;
             DeleteClusterAlbedoWorkspaceMaterialData(m);
             return same;
         }},
        {"rsc", [&](Geo::IGeoStream& s) { return system.core.SaveStream(s); },
         [&](Geo::IGeoInputStream& s)
         {
             RadSystemCore* c = RadSystemCore::LoadStream(s);
             const bool same = c && c->guid == system.guid && c->width == 3 && c->texels[1].normal[1] == 1.0f;
             DeleteRadSystemCore(c);
             return same;
         }},
        {"rpc", [&](Geo::IGeoStream& s) { return rpc.SaveStream(s); },
         [&](Geo::IGeoInputStream& s)
         {
             RadProbeSetCore* p = RadProbeSetCore::LoadStream(s);
             const bool same = p && p->probeCount == 2 && p->positions[5] == 6.0f;
             DeleteRadProbeSetCore(p);
             return same;
         }},
        {"rgb", [&](Geo::IGeoStream& s) { return rgb->Save(s); },
         [&](Geo::IGeoInputStream& s)
         {
             // Unlike the other kinds, this one loads into a texture that already exists, so it is
             // released whether or not the load worked.
             Geo::GeoRGBXTexture* t = Geo::GeoRGBXTexture::Create();
             const bool same = t->Load(s, -1) && t->GetWidth() == 2 && memcmp(t->GetTexels(), texels, 8) == 0;
             t->Release();
             return same;
         }},
    };
    for (const Kind& kind : kinds)
    {
        Geo::MemoryStream stream;
        ASSERT_TRUE(kind.save(stream)) << kind.name;
        // A new stream over the saved bytes keeps reading independent of where writing stopped.
        Geo::MemoryStream whole(stream.GetData(), stream.GetSize());
        EXPECT_TRUE(kind.loadAndCompare(whole)) << kind.name;
        // Runs from an empty stream to one byte short of the full form, so a loader has to check
        // each read, including the last one.
        for (size_t cut = 0; cut < stream.GetSize(); ++cut)
        {
            Geo::MemoryStream truncated(stream.GetData(), cut);
            EXPECT_FALSE(kind.loadAndCompare(truncated)) << kind.name << " cut at " << cut;
        }
    }
    // Has to follow the loop, since the save lambda refers to this texture.
    rgb->Release();

    // The radiosity core's first 16 bytes are its GUID.
    Geo::MemoryStream core;
    ASSERT_TRUE(system.core.SaveStream(core));
    uint64_t first[2];
    // Copied as two 64-bit words: A comes first, then B.
    memcpy(first, core.GetData(), 16);
    EXPECT_EQ(first[0], system.guid.A);
    EXPECT_EQ(first[1], system.guid.B);
}

TEST(GIKitData, SidesBeyondTheLimitAreRefusedBeforeAllocating)
{
    Geo::MemoryStream s;
    Geo::WriteGuid(s, {1, 1});
    Geo::WriteU32(s, 0x43535247);
    Geo::WriteU32(s, 1);
    // 65536 × 65536 is 2^32, which wraps to 0 in 32-bit arithmetic, so a test on a 32-bit product
    // would miss it. No texels follow the header.
    Geo::WriteI32(s, 0x10000);
    Geo::WriteI32(s, 0x10000);
    Geo::MemoryStream in(s.GetData(), s.GetSize());
    EXPECT_EQ(RadSystemCore::LoadStream(in), nullptr);
}

// Runs every processor on the calling thread and counts the batches.
class InlineThreadGroup : public IThreadGroup
{
public:
    explicit InlineThreadGroup(int threads) : m_Threads(threads) {}
    void Release() override {}
    void Init() override { ++inits; }
    void Shutdown() override {}
    int GetNumThreads() const override { return m_Threads; }
    // The array must hold one processor per reported thread. They run one after another, so the
    // work is finished when this returns and results do not depend on scheduling.
    void Run(TaskProcessor* processors, const char*) override
    {
        ++runs;
        for (int i = 0; i < m_Threads; ++i)
            processors[i].Run();
    }
    int inits = 0;
    int runs = 0;

private:
    int m_Threads;
};

// One object plays both the GPU texture and its updater, backed by plain memory the test can read.
// Release just sets a flag; the memory belongs to the fixture's list, so pixels stay readable
// afterwards.
class CpuTexture : public IGpuTexture, public IGpuTextureUpdater
{
public:
    // The pixels start at 0, so texels the solve leaves alone can be recognised.
    CpuTexture(int format, int pitch, size_t bytes) : m_Format(format), m_Pitch(pitch), pixels(bytes, 0) {}
    void Release() override { released = true; }
    IGpuTextureUpdater* GetUpdater() override { return this; }
    void* GetCpuAccessiblePointer(int) override { return pixels.data(); }
    int GetRowPitch() const override { return m_Pitch; }
    int GetSlicePitch() const override { return 0; }
    int GetNumMipLevels() const override { return 1; }
    void Update() override { ++updates; }
    void Update(int, int, int, int) override {}
    void UpdateOnWorkerThread() override {}
    void UpdateOnWorkerThread(int, int, int, int) override {}
    bool IsFormat(int format) const override { return format == m_Format; }
    // Counts in 4-byte texels from the start of the buffer and ignores the pitch: at a pitch of
    // 16, index 4 is the start of the second row.
    uint32_t Texel(int x) const
    {
        uint32_t v;
        memcpy(&v, pixels.data() + x * 4, 4);
        return v;
    }
    int m_Format, m_Pitch;
    std::vector<uint8_t> pixels;
    int updates = 0;
    bool released = false;
};

struct ManagerFixture : ::testing::Test
{
    // Outlive the manager, whose systems release them.
    std::vector<std::unique_ptr<CpuTexture>> textures;
    // The list holds pointers, so a returned reference stays valid when a later call makes the
    // list grow.
    CpuTexture& MakeTexture(int format, int pitch, size_t bytes)
    {
        textures.emplace_back(new CpuTexture(format, pitch, bytes));
        return *textures.back();
    }
    // Declared before the properties that take its address and before the manager built from them.
    // Members are destroyed in reverse order, so the manager goes first.
    InlineThreadGroup group{2};
    UpdateManagerProperties properties{kOutputFormatRGB9E5, 1, 0, 4, &group, ~0ull};
    MultithreadCpuUpdateManager manager{properties};
};

TEST_F(ManagerFixture, DuplicateGuidsAreRefusedAndCommandsRunInOrderInsideUpdate)
{
    SystemFixture a({5, 6}, 2);
    // Both systems come from one core and share its GUID. The refusals below show that the manager
    // tells systems apart by GUID, not by pointer.
    BaseSystem* first = manager.AllocateSystem(&a.core, &a.workspace, nullptr);
    BaseSystem* second = manager.AllocateSystem(&a.core, &a.workspace, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(manager.EnqueueAddSystem(first));
    EXPECT_FALSE(manager.EnqueueAddSystem(second)); // queued already
    EXPECT_FALSE(manager.HasSystem(a.guid));        // nothing runs before Update
    // Add, remove, add again: the order decides what is left.
    manager.EnqueueRemoveSystem(a.guid);
    // Runs the queued add and remove in order, which leaves nothing, and frees the GUID for the
    // second system.
    manager.FlushCommands();
    EXPECT_FALSE(manager.HasSystem(a.guid));
    EXPECT_TRUE(manager.EnqueueAddSystem(second));
    EXPECT_FALSE(manager.EnqueueAddSystem(second));
    manager.Update();
    EXPECT_TRUE(manager.HasSystem(a.guid));
    // The earlier flush does not count as an update.
    EXPECT_EQ(manager.GetUpdateCount(), 1u);
    EXPECT_EQ(group.inits, 1);
}

// Follows one system through a full solve, two idle updates and the removal of its light. The
// batch count and the texture's update count show when work was really done.
TEST_F(ManagerFixture, SolveWritesTheDocumentedLightAtThePitchAndStopsOnceStatic)
{
    SystemFixture a({5, 6}, 2);
    BaseSystem* system = manager.AllocateSystem(&a.core, &a.workspace, nullptr);
    // Two texels take 8 bytes of a 16-byte pitch, and the 32 bytes hold two such rows, so writes
    // outside the system's row can be seen.
    CpuTexture& irradiance = MakeTexture(kGpuTextureRGB9E5, 16, 32);
    CpuTexture& directional = MakeTexture(kGpuTextureRGBM, 16, 32);
    IGpuTexture* outputs[kOutputTypeCount] = {&irradiance, &directional, nullptr, nullptr};
    // Null entries in the output list stand for outputs this test does not request.
    system->SetSystemSolutionSpace(manager.AllocateSystemSolutionSpace(&a.core, outputs, kOutputFormatRGB9E5));
    ASSERT_NE(system->GetSolutionSpace(0), nullptr);
    ASSERT_TRUE(manager.EnqueueAddSystem(system));

    // A directional light shining straight down at 60 degrees off the normal: cos = 0.5.
    DirectionalLight light{};
    light.m_Type = 2;
    // The direction is about (0.866, −0.5, 0). Reversed and projected on the +y normal it gives
    // 0.5, the factor used in the expected values.
    light.m_Direction[0] = std::sin(1.0471976f);
    light.m_Direction[1] = -std::cos(1.0471976f);
    light.m_Colour[0] = 1.0f;
    light.m_Colour[1] = 0.5f;
    light.m_Colour[2] = 0.25f;
    light.m_Guid = {42, 0};
    manager.EnqueueUpdateLight(light);
    // A flat environment of 0.2: its cosine-weighted average is 0.2.
    std::vector<float> cube(6 * 4 * 4 * 4, 0.2f);
    manager.EnqueueSetEnvironment({0, 8}, 4, cube.data());
    // Links the system to the environment through the GUID {0, 8}. The call is queued and finds
    // its system by GUID, so it has to come after the add.
    manager.EnqueueSetObjectParameter<BaseSystem, Geo::GeoGuid>(a.guid, &BaseSystem::SetEmissiveEnvironment,
                                                                Geo::GeoGuid{0, 8});
    manager.Update();

    // Reads the default bounce scale instead of repeating its value. Before that scale the
    // channels are 0.7, 0.45 and 0.325.
    const float bounce = UpdateManagerWorkerProperties().m_BounceScale;
    const float expected[3] = {(0.5f * 1.0f + 0.2f) * bounce, (0.5f * 0.5f + 0.2f) * bounce,
                               (0.5f * 0.25f + 0.2f) * bounce};
    for (int x = 0; x < 2; ++x)
    {
        float rgb[3];
        DecodeRGB9E5(irradiance.Texel(x), rgb);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(rgb[c], expected[c], expected[c] / 256.0f) << x << " " << c;
    }
    EXPECT_EQ(irradiance.Texel(4), 0u); // beyond the system's row, inside the pitch
    EXPECT_EQ(directional.Texel(0), 0xFF808080u);
    EXPECT_TRUE(system->GetSolutionSpace(0)->IsReadyForRendering(kIrradiance));
    EXPECT_EQ(group.runs, 1);

    // The buffer turns static on the second update without changes: false after the solve, false
    // after one idle update, true after the next. Neither idle update starts a batch or touches
    // the texture.
    EXPECT_FALSE(system->GetInputLightingBuffer()->IsStatic());
    manager.Update();
    EXPECT_FALSE(system->GetInputLightingBuffer()->IsStatic());
    manager.Update();
    EXPECT_TRUE(system->GetInputLightingBuffer()->IsStatic());
    EXPECT_EQ(group.runs, 1); // nothing changed: nothing solved
    EXPECT_EQ(irradiance.updates, 1);

    // Removing the light leaves the environment term only.
    manager.EnqueueRemoveLight(light.m_Guid);
    manager.Update();
    // A removed light counts as a change, so the buffer leaves its static state and the system is
    // solved once more. Red falls from 0.7 to 0.2 times the bounce scale.
    EXPECT_FALSE(system->GetInputLightingBuffer()->IsStatic());
    float rgb[3];
    DecodeRGB9E5(irradiance.Texel(0), rgb);
    EXPECT_NEAR(rgb[0], 0.2f * bounce, 0.001f);
    EXPECT_EQ(irradiance.updates, 2);
}

// One spot light gives each texel a different angle and distance, so a single solve exercises the
// falloff and the cone edge.
TEST_F(ManagerFixture, PointAndSpotLightsFallOffThroughTheTableAndTheCone)
{
    SystemFixture a({9, 9}, 3); // texels at x = 0, 1, 2
    BaseSystem* system = manager.AllocateSystem(&a.core, &a.workspace, nullptr);
    // The 12-byte pitch fits three 4-byte texels exactly, with no padding.
    CpuTexture& irradiance = MakeTexture(kGpuTextureRGB9E5, 12, 12);
    IGpuTexture* outputs[kOutputTypeCount] = {&irradiance, nullptr, nullptr, nullptr};
    system->SetSystemSolutionSpace(manager.AllocateSystemSolutionSpace(&a.core, outputs, kOutputFormatRGB9E5));
    manager.EnqueueAddSystem(system);
    // A spot 1 above texel 0 pointing down, 90 degrees outer, 60 inner, range 2.
    Spotlight spot{};
    spot.m_Type = 0;
    spot.m_Position[1] = 1.0f;
    spot.m_Direction[1] = -1.0f;
    spot.m_Colour[0] = spot.m_Colour[1] = spot.m_Colour[2] = 1.0f;
    spot.m_Range = 2.0f;
    // Both are full cone angles in radians, so the limits off the axis are 45 and 30 degrees. The
    // way from the spot at (0, 1, 0) to texel 1 at (1, 0, 0) is exactly 45 degrees off.
    spot.m_OuterAngle = 1.5707964f;
    spot.m_InnerAngle = 1.0471976f;
    spot.m_Guid = {1, 1};
    manager.EnqueueUpdateLight(spot);
    manager.Update();
    const float bounce = UpdateManagerWorkerProperties().m_BounceScale;
    float rgb[3];
    // Texel 0: straight below, distance 1 of 2: default falloff 1 − 0.5, full cone, cos 1.
    DecodeRGB9E5(irradiance.Texel(0), rgb);
    EXPECT_NEAR(rgb[0], 0.5f * bounce, 0.003f);
    // Texel 1: 45 degrees off the axis sits on the outer edge: no light.
    DecodeRGB9E5(irradiance.Texel(1), rgb);
    EXPECT_NEAR(rgb[0], 0.0f, 1e-6f);
    EXPECT_EQ(InputLightFalloffTable().Evaluate(1.0f), 0.0f);
    // The argument is distance divided by range and the default table falls linearly: 0.25 gives
    // 0.75, and 1 gives 0.
    EXPECT_FLOAT_EQ(InputLightFalloffTable().Evaluate(0.25f), 0.75f);
}

TEST_F(ManagerFixture, ProbeHarmonicsFollowTheDirectionalConventionAndMarkersMoveOnWrite)
{
    float positions[3] = {0, 0, 0};
    RadProbeSetCore core{{3, 3}, 1, positions};
    // Nine coefficients for each of three colour channels. The −1 filling reveals values that were
    // not written; the set writes straight into this buffer, so it has to outlive the updates.
    std::vector<float> output(27, -1.0f);
    BaseProbeSet* set = manager.AllocateProbeSet(&core, output.data());
    ASSERT_TRUE(manager.EnqueueAddProbeSet(set));
    EXPECT_FALSE(manager.EnqueueAddProbeSet(set));
    DirectionalLight light{};
    light.m_Type = 2;
    light.m_Direction[1] = -1.0f; // light comes from +y
    light.m_Colour[0] = 1.0f;
    light.m_Guid = {4, 4};
    manager.EnqueueUpdateLight(light);
    manager.Update();
    // The marker counts writes to the output: it stays at 1 through an idle update and reaches 2
    // after the light changes.
    EXPECT_EQ(set->GetUpdateMarker(), 1u);
    // Red only: constant and y terms of the red channel.
    EXPECT_NEAR(output[0], 0.2820948f * 0.28209478f * 2.956793f, 1e-6f);
    // The products come to about 0.2353 for the constant term and 0.4706 for the y term.
    EXPECT_NEAR(output[1], 0.48860252f * 0.32573497f * 2.956793f, 1e-6f);
    // Index 9 is the first green coefficient. Reading 0 instead of −1 shows that it was written
    // and that channels are stored one after another.
    EXPECT_EQ(output[9], 0.0f);
    manager.Update();
    EXPECT_EQ(set->GetUpdateMarker(), 1u); // unchanged inputs write nothing
    light.m_Colour[0] = 2.0f;
    // Sending the same GUID again replaces the light. The output doubles; a second light added
    // beside the first would have tripled it.
    manager.EnqueueUpdateLight(light);
    manager.Update();
    EXPECT_EQ(set->GetUpdateMarker(), 2u);
    EXPECT_NEAR(output[0], 2.0f * 0.2820948f * 0.28209478f * 2.956793f, 1e-6f);
}

TEST(GIKitEncoding, RGB9E5AndRGBMRoundTripWithinTheirPrecision)
{
    // The last row mixes 40000 with 1. With one exponent for all three channels the steps there
    // are 128 wide, so the 1 decodes as 0.
    const float values[][3] = {{0, 0, 0}, {1, 0.5f, 0.25f}, {0.2140411f, 0.2140411f, 0.2140411f}, {40000, 1, 0}};
    for (const auto& v : values)
    {
        float back[3];
        DecodeRGB9E5(EncodeRGB9E5(v), back);
        // The tolerance follows the largest channel because that one sets the shared exponent. For
        // the last row it is 40000 / 256, about 156.
        const float maxc = std::max(v[0], std::max(v[1], v[2]));
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(back[c], v[c], maxc / 256.0f + 1e-7f);
    }
    uint8_t rgbm[4];
    const float one[3] = {1.0f, 0.5f, 0.0f};
    EncodeRGBM(one, rgbm);
    // The largest channel, 1, divided by the range of 5 and scaled to a byte: 255 / 5 = 51.
    EXPECT_EQ(rgbm[3], 51); // 1 / 5 of the range
    // Decoding multiplies colour, multiplier and range, so a red byte of 255 gives 1 × 0.2 × 5 =
    // 1.
    EXPECT_NEAR(rgbm[0] / 255.0f * rgbm[3] / 255.0f * 5.0f, 1.0f, 0.01f);
}
} // namespace gikit_tests
