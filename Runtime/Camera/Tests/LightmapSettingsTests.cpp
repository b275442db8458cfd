// Lightmap settings: the lightmap limit, merging and unloading additive scenes and
// renumbering renderers, old records, decode values and the shared block.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/Tests/LightTestSupport.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/SceneManager/SceneLoadingHooks.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

using light_tests::ScopedColorSpace;

namespace lightmap_settings_tests
{
// Fills an active lightmap manager with blank lightmaps, merges other managers into it through the
// scene-loading hooks, and checks how the index numbers on renderers shift. An index is local to
// its scene until the merge adds the size of the list so far; unloading a scene subtracts its
// share from the scenes after it. The fixture puts the active manager in the context before a test
// body runs, because the hooks are not handed it. Further tests read older and current records,
// decode vectors, the reference-counted block and one packed texel format.
dynamic_array<LightmapData> Lightmaps(size_t count)
{
    dynamic_array<LightmapData> lightmaps(kMemTempAlloc);
    lightmaps.resize_initialized(count);
    return lightmaps;
}

// The active scene's manager in slot 26, and the objects a test makes.
class LightmapSettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Kept so that TearDown can put back whatever the slot held before the test.
        m_Previous = GetManagerPtrFromContext(ManagerContext::kLightmapSettings);
        active = Object::Produce<LightmapSettings>();
        // LoadAdditive and DidUnloadScene pass no active manager, so the merge target has to be in
        // this slot before either runs.
        SetManagerPtrInContext(ManagerContext::kLightmapSettings, active);
    }
    void TearDown() override
    {
        // The slot is restored before anything is destroyed, so the context does not refer to a
        // dead manager.
        SetManagerPtrInContext(ManagerContext::kLightmapSettings, m_Previous);
        for (Object* object : m_Owned)
            DestroySingleObject(object);
        DestroySingleObject(active);
    }
    // Makes a manager as a loaded scene would bring it, without installing it in the context. The
    // fixture owns the result and destroys it in TearDown, so a test must not destroy it itself.
    LightmapSettings* MakeSettings(size_t lightmaps, int mode = kCombinedDirectionalLightmapsMode)
    {
        LightmapSettings* settings = Object::Produce<LightmapSettings>();
        settings->SetLightmaps(Lightmaps(lightmaps));
        settings->SetLightmapsMode(mode);
        m_Owned.push_back(settings);
        return settings;
    }
    // Writes the indices straight into the renderer data, numbered as in the renderer's own scene.
    // The default 0xFFFF stands for no realtime lightmap and has to survive a merge unchanged.
    Renderer& MakeRenderer(uint16_t baked, uint16_t realtime = 0xFFFF)
    {
        Renderer& renderer = *world.MakeCube(Vector3f(0.0f, 0.0f, 0.0f)).QueryComponent<MeshRenderer>();
        renderer.GetRendererData().lightmapIndex = baked;
        renderer.GetRendererData().realtimeLightmapIndex = realtime;
        return renderer;
    }
    // An additive load of a scene whose manager and renderers are in the queue.
    void LoadAdditive(int handle, LightmapSettings& loaded, std::initializer_list<Renderer*> renderers)
    {
        AwakeFromLoadQueue queue(kMemTempAlloc);
        // The loaded manager and its renderers travel in one queue. A renderer that is not queued
        // is not renumbered, which is how `first` in the merge test stays at 1.
        queue.Add(loaded);
        for (Renderer* renderer : renderers)
            queue.Add(*renderer);
        GetSceneLightingHooks().PostLoadScene(handle, queue, 1);
    }

    camera_tests::CameraWorld world;
    LightmapSettings* active = nullptr;

private:
    Object* m_Previous = nullptr;
    std::vector<Object*> m_Owned;
};

// An append is taken whole or not at all: 65531 + 3 = 65534 is over the limit and adds nothing,
// while 65531 + 2 = 65533 lands exactly on it and is accepted.
TEST_F(LightmapSettingsTest, AppendingPastTheLimitChangesNothing)
{
    active->SetLightmaps(Lightmaps(65531));
    LogCapture log;
    EXPECT_FALSE(active->AppendLightmaps(2, Lightmaps(3)));
    EXPECT_EQ(1u, log.CountContaining("Can't append 3 lightmaps, since that would exceed the 65533 lightmaps limit. "));
    EXPECT_EQ(65531u, active->GetLightmaps().size());
    // A refused append must not leave a range for scene 2 either, since a range describes
    // lightmaps that are in the list.
    EXPECT_TRUE(active->GetLightmapSceneRanges().empty());
    EXPECT_TRUE(active->AppendLightmaps(2, Lightmaps(2)));
    EXPECT_EQ(65533u, active->GetLightmaps().size());
    EXPECT_EQ(65533u, active->GetSharedData().GetLightmapCount());
}

// Scene 1 holds indices 0 and 1, scene 2 is given 2 to 4 and scene 3 is given 5. So `second` goes
// from 1 to 1 + 2 = 3, and `third` from 0 to 0 + 5 = 5.
TEST_F(LightmapSettingsTest, AdditiveScenesMergeAndUnloadingRenumbersLaterOnes)
{
    active->SetLightmaps(Lightmaps(2));
    AwakeFromLoadQueue mainQueue(kMemTempAlloc);
    // The first scene goes through the post-load step too, so that its two lightmaps get a range
    // of their own. With the two merges that makes the three ranges counted below.
    active->PostLoadScene(1, mainQueue, 0);
    Renderer& first = MakeRenderer(1);
    Renderer& second = MakeRenderer(1);
    // These two values are not positions in the list. Adding the offset 2 to 0xFFFE in 16 bits
    // would wrap it to 0, a real lightmap, so the merge has to pass over them.
    Renderer& none = MakeRenderer(0xFFFE, 0xFFFF);
    Renderer& third = MakeRenderer(0);
    LoadAdditive(2, *MakeSettings(3), {&second, &none});
    EXPECT_EQ(3, second.GetRendererData().lightmapIndex);
    EXPECT_EQ(0xFFFE, none.GetRendererData().lightmapIndex);
    EXPECT_EQ(0xFFFF, none.GetRendererData().realtimeLightmapIndex);
    LoadAdditive(3, *MakeSettings(1), {&third});
    EXPECT_EQ(5, third.GetRendererData().lightmapIndex);
    ASSERT_EQ(3u, active->GetLightmapSceneRanges().size());
    EXPECT_EQ(6u, active->GetLightmaps().size());

    // The middle scene goes: the third scene's renderers move down by its three lightmaps.
    DidUnloadScene(2);
    // 5 - 3 = 2, while `first`, at 1, lies before the removed range of 2 to 4 and keeps its
    // number.
    EXPECT_EQ(2, third.GetRendererData().lightmapIndex);
    EXPECT_EQ(1, first.GetRendererData().lightmapIndex);
    EXPECT_EQ(0xFFFE, none.GetRendererData().lightmapIndex);
    EXPECT_EQ(3u, active->GetLightmaps().size());
    // The third scene's range has moved to second place and starts right after scene 1's two
    // lightmaps.
    EXPECT_EQ(2, active->GetLightmapSceneRanges()[1].start);

    // The last scene goes: nothing moves.
    EXPECT_EQ(RemapLightmapIndex(-1, 0), active->RemoveLightmaps(3));
    // Two lightmaps are left, so index 2 is past the end, but this renderer belonged to the
    // removed scene and is not renumbered.
    EXPECT_EQ(2, third.GetRendererData().lightmapIndex);
    // A handle without a range gives the same no-change remap as removing the last scene.
    EXPECT_EQ(RemapLightmapIndex(-1, 0), active->RemoveLightmaps(9));
}

// Realtime indices shift by the number of atlases already merged, independently of the baked
// lists, which are empty here. The second scene's renderer goes from 0 to 0 + 2 = 2, the third's
// from 0 to 0 + 3 = 3, and when scene 2 takes its one atlas away the third's drops to 2.
TEST_F(LightmapSettingsTest, RealtimeIndicesFollowTheMappingsAtlases)
{
    // The active scene has two systems in two atlases; the loaded one a system in one atlas.
    auto mappingOf = [](int systems, int firstID)
    {
        EnlightenSceneMapping mapping;
        for (int i = 0; i < systems; i++)
        {
            EnlightenRendererInformation renderer;
            renderer.renderer = PPtr<Object>(firstID + i);
            // The IDs differ between scenes (100, 200, 300) so that a renderer can still be told
            // apart after the merge, whereas the system and atlas numbers start at 0 in each
            // mapping and have to be offset.
            renderer.systemId = i;
            mapping.m_Renderers.push_back(renderer);
            EnlightenSystemInformation system;
            system.rendererIndex = uint32_t(i);
            system.rendererSize = 1;
            system.atlasIndex = i;
            mapping.m_Systems.push_back(system);
            EnlightenSystemAtlasInformation atlas;
            atlas.firstSystemId = i;
            mapping.m_SystemAtlases.push_back(atlas);
        }
        // Runs after the loop because the tables are built from the finished arrays.
        mapping.BuildRemapTables();
        return mapping;
    };
    active->GetEnlightenSceneMapping() = mappingOf(2, 100);
    AwakeFromLoadQueue mainQueue(kMemTempAlloc);
    active->PostLoadScene(1, mainQueue, 0);
    LightmapSettings* second = MakeSettings(0);
    second->GetEnlightenSceneMapping() = mappingOf(1, 200);
    Renderer& secondRenderer = MakeRenderer(0xFFFF, 0);
    LoadAdditive(2, *second, {&secondRenderer});
    EXPECT_EQ(2, secondRenderer.GetRendererData().realtimeLightmapIndex);
    EXPECT_EQ(0xFFFF, secondRenderer.GetRendererData().lightmapIndex);
    LightmapSettings* third = MakeSettings(0);
    third->GetEnlightenSceneMapping() = mappingOf(1, 300);
    Renderer& thirdRenderer = MakeRenderer(0xFFFF, 0);
    LoadAdditive(3, *third, {&thirdRenderer});
    EXPECT_EQ(3, thirdRenderer.GetRendererData().realtimeLightmapIndex);
    EXPECT_EQ(4u, active->GetEnlightenSceneMapping().GetSystems().size());
    // Finding ID 300 shows that the lookup by renderer also covers entries that arrived with a
    // merge.
    EXPECT_NE(nullptr, active->GetEnlightenSceneMapping().GetRendererInformation(300));

    DidUnloadScene(2);
    EXPECT_EQ(2, thirdRenderer.GetRendererData().realtimeLightmapIndex);
    EXPECT_EQ(3u, active->GetEnlightenSceneMapping().GetSystems().size());

    // A new active scene takes over the merged tables and realtime textures.
    RealtimeLightmapIDData ids = {{TextureID(5), TextureID(6), TextureID(7)}};
    active->SetDynamicGILightmapTextures(&ids, 1);
    LightmapSettings* next = MakeSettings(0, kNonDirectionalLightmapsMode);
    // The tables, scene ranges and realtime texture IDs come across, but `next` keeps the
    // non-directional mode it was made with, as the last check shows.
    next->TakeOverFrom(*active);
    EXPECT_EQ(3u, next->GetEnlightenSceneMapping().GetSystems().size());
    EXPECT_EQ(2u, next->GetEnlightenSceneMapping().GetSceneRanges().size());
    ASSERT_NE(nullptr, next->GetSharedData().GetRealtimeLightmapIDs(0));
    EXPECT_EQ(6u, next->GetSharedData().GetRealtimeLightmapIDs(0)->ids[1].m_ID);
    EXPECT_EQ(kNonDirectionalLightmapsMode, next->GetLightmapsMode());
}

// Renumbering depends on the append succeeding. The list is full, so adding the offset regardless
// would send the renderer from 0 to 65533, one past the last valid index, 65532.
TEST_F(LightmapSettingsTest, ARefusedMergeRenumbersNothing)
{
    active->SetLightmaps(Lightmaps(65533));
    Renderer& renderer = MakeRenderer(0);
    LogCapture log;
    LoadAdditive(2, *MakeSettings(1), {&renderer});
    EXPECT_EQ(1u, log.CountContaining("Can't append 1 lightmaps"));
    EXPECT_EQ(0, renderer.GetRendererData().lightmapIndex);
    EXPECT_EQ(65533u, active->GetLightmaps().size());
    // An index past the list reads as no lightmap.
    EXPECT_EQ(nullptr, active->GetSharedData().GetLightmapTextureIDs(65533));
}

// A merge keeps the active manager's mode and logs a warning. Light probes are taken over when
// they hold positions: the empty object leaves the active pointer null, and the one with a single
// position is adopted.
TEST_F(LightmapSettingsTest, MergingWarnsOfADifferentModeAndReplacesOnlyBakedProbes)
{
    active->SetLightmaps(Lightmaps(1));
    LightProbes* probes = Object::Produce<LightProbes>();
    LightProbes::LightProbeData data;
    data.positions.push_back(Vector3f(0.0f, 0.0f, 0.0f));
    probes->SetData(data, dynamic_array<SphericalHarmonicsL2>(kMemTempAlloc),
                    dynamic_array<ProbeOcclusionRecord>(kMemTempAlloc));
    LightProbes* empty = Object::Produce<LightProbes>();

    LightmapSettings* nonDirectional = MakeSettings(1, kNonDirectionalLightmapsMode);
    nonDirectional->SetLightProbes(empty);
    LogCapture log;
    LoadAdditive(2, *nonDirectional, {});
    EXPECT_EQ(1u, log.CountContaining("The loaded level has a different lightmaps mode than the current one. "
                                      "Current: Directional. Loaded: Non-Directional. Will use: Directional."));
    EXPECT_EQ(kCombinedDirectionalLightmapsMode, active->GetLightmapsMode());
    EXPECT_EQ(nullptr, active->GetLightProbes());

    LightmapSettings* withProbes = MakeSettings(0);
    withProbes->SetLightProbes(probes);
    LoadAdditive(3, *withProbes, {});
    EXPECT_EQ(probes, active->GetLightProbes());
    EXPECT_TRUE(active->AreLightProbesBaked());
    EXPECT_FALSE(active->HasLightProbeTetrahedra());
    // Detached first, so that the active manager does not keep pointing at probes destroyed on the
    // next line.
    active->SetLightProbes(nullptr);
    DestroySingleObject(probes);
    DestroySingleObject(empty);
}

// A stored manager of version 9 or 10: only the fields the conversions read.
struct OldLightmapSettings
{
    static const char* GetTypeString() { return "LightmapSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(mode, "m_LightmapsMode");
        // When the flag is off the field is missing from the record altogether, which the reader
        // must handle separately from a stored 0.
        if (writeShadowMaskMode)
            transfer.Transfer(shadowMaskMode, "m_ShadowMaskMode");
    }
    int version = 9;
    int32_t mode = 3;
    bool writeShadowMaskMode = false;
    int32_t shadowMaskMode = 2;
};

// In version 9 a stored shadow mask mode of 2 turns the shadowmask on, and 0 or a missing field
// turns it off; the lightmaps mode passes through unchanged. In version 8 a mode of 3 becomes 1,
// and in version 3 a mode of 0 becomes 1.
TEST_F(LightmapSettingsTest, OlderRecordsConvertTheirShadowMaskAndMode)
{
    struct Case
    {
        int version;
        bool writeShadowMaskMode;
        int32_t shadowMaskMode;
        int32_t mode;
        bool shadowMask;
        int32_t expectedMode;
    } cases[] = {{9, false, 0, 0, false, 0},
                 {9, true, 2, 1, true, 1},
                 {9, true, 0, 1, false, 1},
                 {8, false, 0, 3, false, 1},
                 {3, false, 0, 0, false, 1}};
    for (const Case& c : cases)
    {
        OldLightmapSettings record;
        record.version = c.version;
        record.mode = c.mode;
        record.writeShadowMaskMode = c.writeShadowMaskMode;
        record.shadowMaskMode = c.shadowMaskMode;
        TypeTree tree;
        transfer_test_support::GenerateTree(record, tree);
        LightmapSettings* settings = MakeSettings(0);
        // The tree goes in with the bytes because the record's fields differ from the manager's
        // current ones.
        transfer_test_support::SafeReadObject(*settings, tree, transfer_test_support::WriteValue(record));
        EXPECT_EQ(c.shadowMask, settings->GetUseShadowmask()) << c.version << " " << c.shadowMaskMode;
        EXPECT_EQ(c.expectedMode, settings->GetLightmapsMode()) << c.version;
    }
}

TEST_F(LightmapSettingsTest, TheCurrentRecordRoundTrips)
{
    active->SetLightmapsMode(kNonDirectionalLightmapsMode);
    GISettings gi;
    gi.m_IndirectOutputScale = 2.5f;
    gi.m_EnableRealtimeLightmaps = false;
    active->SetGISettings(gi);
    active->GetEnlightenSceneMapping().m_Probesets.push_back(Hash128(1, 2));
    active->SetLightmaps(Lightmaps(2));
    // The copy starts in directional mode with no lightmaps, so the different values checked below
    // must have come through the record.
    LightmapSettings* copy = MakeSettings(0);
    transfer_test_support::ReadObject(*copy, transfer_test_support::WriteObject(*active));
    EXPECT_EQ(kNonDirectionalLightmapsMode, copy->GetLightmapsMode());
    EXPECT_EQ(2.5f, copy->GetGISettings().m_IndirectOutputScale);
    EXPECT_FALSE(copy->GetGISettings().m_EnableRealtimeLightmaps);
    EXPECT_EQ(2u, copy->GetLightmaps().size());
    ASSERT_EQ(1u, copy->GetEnlightenSceneMapping().GetProbesets().size());
    EXPECT_TRUE(copy->GetUseShadowmask());
}

// In colour space 1 the multipliers are raised to the power 2.2: 5 becomes 5^2.2 = 34.493244 and 2
// becomes 2^2.2 = 4.5947938. The usage 4 row keeps a plain 2 with an offset of -1.
TEST_F(LightmapSettingsTest, DecodeValuesFollowTheEncodingAndColourSpace)
{
    Texture2D* lightmap = Object::Produce<Texture2D>();
    dynamic_array<LightmapData> lightmaps = Lightmaps(1);
    lightmaps[0].m_Lightmap = lightmap;
    active->SetLightmaps(lightmaps);
    struct Case
    {
        int usage;
        int colourSpace; // active colour space; the lightmap is flagged linear
        Vector4f decode;
    } cases[] = {
        {2, 0, Vector4f(5.0f, 1.0f, 0.0f, 1.0f)},  {5, 1, Vector4f(34.493244f, 2.2f, 0.0f, 1.0f)},
        {1, 0, Vector4f(2.0f, 1.0f, 0.0f, 0.0f)},  {7, 1, Vector4f(4.5947938f, 1.0f, 0.0f, 0.0f)},
        {4, 1, Vector4f(2.0f, 1.0f, -1.0f, 0.0f)}, {0, 1, Vector4f(1.0f, 1.0f, 0.0f, 0.0f)},
    };
    lightmap->SetStoredColorSpaceNoDirtyNoApply(TextureColorSpace(1));
    for (const Case& c : cases)
    {
        ScopedColorSpace space(c.colourSpace);
        // The usage changes after the list was set, and the list is not set again: the decode
        // vector follows the texture's present usage and the active colour space.
        lightmap->SetUsageMode(c.usage);
        EXPECT_EQ(c.decode, active->GetLightmapDecodeValues()) << c.usage;
    }
    active->SetLightmaps(Lightmaps(0));
    // With no lightmap to ask, the result is the neutral vector that usage 0 also gives.
    EXPECT_EQ(Vector4f(1.0f, 1.0f, 0.0f, 0.0f), active->GetLightmapDecodeValues());
    DestroySingleObject(lightmap);
}

TEST_F(LightmapSettingsTest, AJobsBlockStaysAsItWasWhileTheManagerChanges)
{
    active->SetLightmaps(Lightmaps(1));
    // The caller now holds a reference beside the manager's own, hence the count of 2, and has to
    // give it back with Release.
    SharedLightmapSettingsData* held = active->AcquireSharedData();
    EXPECT_EQ(2, held->GetRefCount());
    // Changing the list while the block is held makes the manager move to a new block and drop its
    // reference to the old one. The held block keeps its single lightmap and its count falls from
    // 2 to 1.
    active->SetLightmaps(Lightmaps(3));
    EXPECT_NE(held, &active->GetSharedData());
    EXPECT_EQ(1u, held->GetLightmapCount());
    EXPECT_EQ(3u, active->GetSharedData().GetLightmapCount());
    EXPECT_EQ(1, held->GetRefCount());
    held->Release();
    // A lightmap entry without a texture reads as the built-in black texture.
    EXPECT_EQ(builtintex::GetBlackTextureID(), active->GetSharedData().GetLightmapTextureIDs(2)[0]);
}

// Each colour has nine mantissa bits, from bits 0, 9 and 18, and the five bits from 27 are a
// shared exponent. A channel is mantissa * 2^(exponent - 24), so 256 * 2^-8 = 1. No alpha is
// stored, and it reads as 255.
TEST(LightmapTexels, SharedExponentTexelsReadAsEightBitColours)
{
    // Mantissas 256 and 128 with exponent 16 are 1 and 0.5.
    const uint32_t texel = 256u | (128u << 9) | (0u << 18) | (16u << 27);
    const ColorRGBA32 colour = ReadPixelRGB9E5(texel);
    EXPECT_EQ(255, colour.r);
    // 0.5 * 255 = 127.5, so rounding either way passes.
    EXPECT_NEAR(128, colour.g, 1);
    EXPECT_EQ(0, colour.b);
    EXPECT_EQ(255, colour.a);
}
} // namespace lightmap_settings_tests
