// Material inputs of the realtime GI runtime: a scheduled system's albedo and
// emission rendered (by doubles standing in for the GPU), handed to the kit and
// solved; the per-frame budget; a failed render leaving the schedule; and the
// rendering entry without a device.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIInputRendering.h"
#include "Runtime/GI/Enlighten/Tests/GIDataFixture.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <vector>

namespace enlighten_material_tests
{
// The arguments of one call to a render double. The objects are copied because the array belongs
// to the caller and may not outlive the call; the mask is kept as a pointer, to be compared by
// address.
struct RenderCall
{
    int width, height, downsampleSteps, dilatePasses;
    uint32_t type;
    bool postprocess;
    const ChartMask* mask;
    std::vector<AlbedoRendererObject> objects;
};
// The doubles are installed as plain function pointers and cannot carry a fixture, so what they
// record and how they behave lives at namespace scope. SetUp resets all four variables, or one
// test's settings would leak into the next.
std::vector<RenderCall> s_Calls;
bool s_Fail = false;
bool s_Slow = false;
uint16_t s_EmissionHalf = 0;

RenderCall Record(int width, int height, const dynamic_array<AlbedoRendererObject>& objects, int downsampleSteps,
                  int dilatePasses, uint32_t type, bool postprocess, const ChartMask* mask)
{
    RenderCall call{width, height, downsampleSteps, dilatePasses, type, postprocess, mask, {}};
    call.objects.assign(objects.begin(), objects.end());
    return call;
}

// Burns past the runtime's 8 ms material budget, whatever the machine's load.
void SpendTheBudget()
{
    const auto start = std::chrono::steady_clock::now();
    // Spins on a monotonic clock until 9 ms have really passed, which makes the overrun certain
    // and independent of clock adjustments.
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(9))
    {
    }
}

bool RecordAlbedo(int width, int height, const dynamic_array<AlbedoRendererObject>& objects, ColorRGBA32* output,
                  int downsampleSteps, int dilatePasses, uint32_t type, bool postprocess, const ChartMask* mask)
{
    // Recorded before the failure switch is looked at, so a failed render still counts as a call.
    s_Calls.push_back(Record(width, height, objects, downsampleSteps, dilatePasses, type, postprocess, mask));
    if (s_Slow)
        SpendTheBudget();
    if (s_Fail)
        return false;
    // The output has the size left after downsampling, not the render size: 4 × 2 with one step is
    // 2 × 1, so two pixels are written. Filling width × height would run past the buffer.
    std::fill(output, output + (width >> downsampleSteps) * (height >> downsampleSteps), ColorRGBA32(128, 64, 32, 255));
    return true;
}

// Ignores s_Fail and s_Slow, so a failure comes from the albedo step alone and a slow system
// spends the budget once, not twice.
bool RecordEmission(int width, int height, const dynamic_array<AlbedoRendererObject>& objects,
                    Geo::GeoFp16Texture::Pixel* output, int downsampleSteps, int dilatePasses, uint32_t type,
                    bool postprocess, const ChartMask* mask)
{
    s_Calls.push_back(Record(width, height, objects, downsampleSteps, dilatePasses, type, postprocess, mask));
    const Geo::GeoFp16Texture::Pixel pixel{s_EmissionHalf, s_EmissionHalf, s_EmissionHalf, Geo::ConvertFloatToHalf(1)};
    std::fill(output, output + (width >> downsampleSteps) * (height >> downsampleSteps), pixel);
    return true;
}

float FirstTexelRed(Texture2D* irradiance)
{
    float rgb[3] = {0, 0, 0};
    const uint8_t* b = irradiance->GetImageData();
    if (irradiance->GetTextureFormat() == kTexFormatRGB9e5Float)
    {
        uint32_t packed;
        memcpy(&packed, b, 4);
        Enlighten::DecodeRGB9E5(packed, rgb);
    }
    else
        rgb[0] = b[0] / 255.0f * b[3] / 255.0f * 5.0f;
    return rgb[0];
}

// Two fixture systems (2 × 1 texels), the first drawn by renderer 4242 at a quarter of the system.
class MaterialUpdateTest : public ::testing::Test
{
protected:
    // Stops after registration and does not call Update, so each test starts with both systems
    // still scheduled for rendering.
    void SetUp() override
    {
        if (GetFileSystem() == nullptr)
            m_Started = FileSystem::Start();
        ASSERT_TRUE(GetFileSystem()->MountHandler(&m_Archive));
        s_Calls.clear();
        s_Fail = s_Slow = false;
        s_EmissionHalf = 0;
        EnlightenRuntimeManager::SetDynamicOutputTextureFormats();
        SortedHashArray<Hash128> wanted;
        for (int i = 0; i < 2; ++i)
        {
            gi_data_fixture::WriteSystem("archive:/GI", m_Hashes[i]);
            EnlightenSystemInformation info;
            info.inputSystemHash = m_Hashes[i];
            info.radiositySystemHash = m_Hashes[i];
            // Each system is 2 texels wide, so offsets 0 and 2 place them side by side in the
            // atlas of size 4.
            info.atlasOffsetX = 2 * i;
            info.rendererIndex = 0;
            // Index and size select a range in m_Renderers: the first system gets the one
            // renderer, the second an empty range.
            info.rendererSize = i == 0 ? 1 : 0;
            m_Mapping.m_Systems.push_back(info);
            wanted.push_back(m_Hashes[i]);
        }
        EnlightenRendererInformation renderer;
        renderer.renderer = PPtr<Object>(4242);
        renderer.systemId = 0;
        // Scale in x and y, then offset: half of each axis, which makes a quarter of the area,
        // shifted by 0.25 in x. The values are uneven so that a mix-up of components would show.
        renderer.dynamicLightmapSTInSystem = Vector4f(0.5f, 0.5f, 0.25f, 0.0f);
        m_Mapping.m_Renderers.push_back(renderer);
        EnlightenSystemAtlasInformation atlas;
        atlas.atlasSize = 4;
        m_Mapping.m_SystemAtlases.push_back(atlas);
        m_Mapping.BuildRemapTables();
        // Installed before any material update can run, as no graphics device is needed once the
        // doubles are in place.
        m_GI.SetInputRenderers(&RecordAlbedo, &RecordEmission);
        ASSERT_GT(m_GI.LoadSystemsData("archive:/GI", wanted, INT_MAX), 0);
        m_GI.Prepare();
        m_GI.RepairSystemState(wanted, false, m_Mapping);
    }
    void TearDown() override
    {
        GetFileSystem()->UnmountHandler(&m_Archive);
        if (m_Started)
            FileSystem::Shutdown();
    }
    MemoryFileSystem m_Archive{"archive:/"};
    bool m_Started = false;
    // The hashes ascend, and systems are rendered lowest first, so m_Hashes[0] is the first one
    // rendered and the tests can index s_Calls by position.
    const Hash128 m_Hashes[2] = {Hash128(0x91, 1), Hash128(0x92, 2)};
    EnlightenSceneMapping m_Mapping;
    EnlightenRuntimeManager m_GI;
};

TEST_F(MaterialUpdateTest, ARegisteredSystemIsRenderedAtTwiceItsSizeAndItsEmissionLightsTheOutput)
{
    EXPECT_EQ(m_GI.GetScheduledMaterialCount(), 2u); // registration schedules both
    s_EmissionHalf = Geo::ConvertFloatToHalf(0.25f);
    ASSERT_TRUE(m_GI.UpdateMaterialsScheduled(8, m_Mapping));
    EXPECT_EQ(m_GI.GetScheduledMaterialCount(), 0u);
    EXPECT_EQ(m_GI.GetPendingAlbedoCount(), 2u);
    // Calls 0 and 1 are the albedo and emission of the first system, 2 and 3 those of the second.
    ASSERT_EQ(s_Calls.size(), 4u); // albedo then emission, lowest GUID first
    SystemCoreData* data = m_GI.GetRadiosityDataManager().GetSystemData(m_Hashes[0]);
    ASSERT_NE(data, nullptr);
    const RenderCall& albedo = s_Calls[0];
    // The system is 2 × 1 texels: it is rendered at 4 × 2, and the one downsample step halves that
    // back to the size of the stored buffers.
    EXPECT_EQ(albedo.width, 4);
    EXPECT_EQ(albedo.height, 2);
    EXPECT_EQ(albedo.downsampleSteps, 1);
    EXPECT_EQ(albedo.dilatePasses, 1);
    EXPECT_EQ(albedo.type, uint32_t(kGIRenderAlbedo));
    EXPECT_TRUE(albedo.postprocess);
    // The same address as the loaded chart mask, so the renderer works on the manager's own data.
    EXPECT_EQ(albedo.mask, data->chartMask);
    ASSERT_EQ(albedo.objects.size(), 1u);
    EXPECT_EQ(albedo.objects[0].instanceID, 4242);
    EXPECT_EQ(albedo.objects[0].lightmapST, Vector4f(0.5f, 0.5f, 0.25f, 0.0f));
    EXPECT_EQ(s_Calls[1].type, uint32_t(kGIRenderRealtimeEmissive));
    EXPECT_TRUE(s_Calls[3].objects.empty()); // the second system has no renderer
    const uint8_t* texels = data->GetAlbedoTextureData();
    EXPECT_EQ(texels[0], 128);
    EXPECT_EQ(texels[1], 64);
    EXPECT_EQ(texels[2], 32);
    // 0.25 is a power of two and exact as a half, so no tolerance is needed.
    EXPECT_EQ(Geo::ConvertHalfToFloat(data->GetEmissiveTextureData()[0]), 0.25f);

    // The next update hands the buffers over and solves: no light, no environment, the emission.
    const int generation = m_GI.GetAlbedoGeneration();
    // The schedule is already empty, so this Update has no rendering left to do and goes on to
    // apply the two pending buffers and solve.
    m_GI.Update();
    EXPECT_EQ(m_GI.GetPendingAlbedoCount(), 0u);
    EXPECT_EQ(m_GI.GetAlbedoGeneration(), generation + 1);
    Texture2D* irradiance = m_GI.GetSystemTexture(m_Hashes[0], 0);
    ASSERT_NE(irradiance, nullptr);
    EXPECT_NEAR(FirstTexelRed(irradiance), 0.25f, 0.25f / 64.0f);
}

TEST_F(MaterialUpdateTest, ASystemThatFailsToRenderLeavesTheScheduleSilently)
{
    s_Fail = true;
    LogCapture log;
    // The result is true when nothing is left in the schedule, not when the renders succeeded.
    EXPECT_TRUE(m_GI.UpdateMaterialsScheduled(8, m_Mapping));
    EXPECT_EQ(m_GI.GetScheduledMaterialCount(), 0u);
    EXPECT_EQ(m_GI.GetPendingAlbedoCount(), 0u);
    // Two calls instead of four: once the albedo fails, the emission of that system is not
    // attempted.
    EXPECT_EQ(s_Calls.size(), 2u);                 // albedo only, once each
    for (const LogCapture::Line& line : log.Get()) // worker threads may log their start-up meanwhile
        EXPECT_TRUE(line.type != kLogTypeError && line.type != kLogTypeWarning) << line.text;
    // A failed system does not come back by itself; it stays out until something schedules it
    // again.
    m_GI.UpdateAllMaterials(); // a scene load schedules them again
    EXPECT_EQ(m_GI.GetScheduledMaterialCount(), 2u);
}

TEST_F(MaterialUpdateTest, TheBudgetIsCheckedAfterEachSystem)
{
    // With a budget of 0 one system is still rendered, because the time is checked after the work
    // and not before. Every call therefore makes progress, and false means that some systems
    // remain.
    EXPECT_FALSE(m_GI.UpdateMaterialsScheduled(0, m_Mapping)); // one system, then out of time
    EXPECT_EQ(m_GI.GetScheduledMaterialCount(), 1u);
    EXPECT_EQ(m_GI.GetPendingAlbedoCount(), 1u);
    EXPECT_TRUE(m_GI.UpdateMaterialsScheduled(0, m_Mapping));
    EXPECT_EQ(m_GI.GetScheduledMaterialCount(), 0u);
}

// A frame whose materials overrun the budget solves nothing while the schedule shrinks.
TEST_F(MaterialUpdateTest, AnUnfinishedScheduleHoldsBackTheSolve)
{
    // Each albedo render now takes at least 9 ms against a budget of 8, so one Update gets through
    // exactly one of the two systems.
    s_Slow = true;
    const uint64_t updates = m_GI.GetUpdateCount();
    m_GI.Update();
    EXPECT_EQ(m_GI.GetScheduledMaterialCount(), 1u);
    EXPECT_EQ(m_GI.GetUpdateCount(), updates); // held back
    // This frame overruns the budget as well, but it empties the schedule, and that is what lets
    // the solve go ahead.
    m_GI.Update();
    EXPECT_EQ(m_GI.GetScheduledMaterialCount(), 0u);
    EXPECT_EQ(m_GI.GetUpdateCount(), updates + 1);
}

TEST(GIInputRendering, WithoutADeviceNothingIsRenderedAndTheOutputIsUntouched)
{
    dynamic_array<AlbedoRendererObject> objects;
    // One object is passed so that an empty list cannot be the reason why nothing is rendered.
    objects.push_back(AlbedoRendererObject{});
    ColorRGBA32 output[4];
    std::fill(output, output + 4, ColorRGBA32(1, 2, 3, 4));
    LogCapture log;
    // The first test guards the second, since the device is fetched only if there is one. A null
    // renderer counts as having no device.
    if (IsGfxDevice() && GetGfxDevice().GetRenderer() != kGfxRendererNull)
        GTEST_SKIP() << "a real device is installed";
    EXPECT_FALSE(RenderAlbedoAndEmissive(4, 2, objects, output, 1, 1, kGIRenderAlbedo, true, nullptr));
    EXPECT_EQ(log.CountContaining("Error: Global Illumination requires a graphics device to render albedo."), 1u);
    // The untouched fill pattern shows that a refused render leaves the caller's buffer as it was,
    // so the caller must go by the return value.
    EXPECT_EQ(output[3], ColorRGBA32(1, 2, 3, 4));
    // Instance ID 0 and an ID that belongs to no object both resolve to null, so callers have to
    // check the result.
    EXPECT_EQ(GetRendererFromInstanceId(0), nullptr);
    EXPECT_EQ(GetLightFromInstanceId(123456789), nullptr);
}
} // namespace enlighten_material_tests
