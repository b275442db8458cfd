// The realtime-GI scene mapping: queries, terrain chunks, appending and erasing
// scenes, the record and the checks of read tables.
#include <gtest/gtest.h>

#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <cstring>

namespace
{
// Both halves depend on the value, so different values differ in each half: 1 gives (1, 38) and 2
// gives (2, 69).
Hash128 MappingHash(uint64_t value)
{
    return Hash128(value, value * 31 + 7);
}

EnlightenRendererInformation MappingRenderer(int instanceID, int systemId)
{
    EnlightenRendererInformation info;
    info.renderer = PPtr<Object>(instanceID);
    info.systemId = systemId;
    return info;
}

// The radiosity hash lies 1000 above the input hash, so a test can tell which of the two a query
// returned: hash 1 gives input 1 and radiosity 1001.
EnlightenSystemInformation MappingSystem(uint32_t rendererIndex, uint32_t rendererSize, int atlasIndex, uint64_t hash)
{
    EnlightenSystemInformation system;
    system.rendererIndex = rendererIndex;
    system.rendererSize = rendererSize;
    system.atlasIndex = atlasIndex;
    system.inputSystemHash = MappingHash(hash);
    system.radiositySystemHash = MappingHash(hash + 1000);
    return system;
}

EnlightenSystemAtlasInformation MappingAtlas(int firstSystemId)
{
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = 256;
    atlas.firstSystemId = firstSystemId;
    return atlas;
}

// One scene of `systems` systems, each with one renderer (ids from firstID) and its own
// atlas, and `probesets` probe sets.
EnlightenSceneMapping TestSceneMapping(int systems, int firstID, int probesets, uint64_t hashBase)
{
    // Renderer i, system i and atlas i all refer to each other by the same index, so an expected
    // index after a shift can be read off directly. Probe set hashes start 500 above the base,
    // clear of the system hashes.
    EnlightenSceneMapping mapping;
    for (int i = 0; i < systems; i++)
    {
        mapping.m_Renderers.push_back(MappingRenderer(firstID + i, i));
        mapping.m_Systems.push_back(MappingSystem(uint32_t(i), 1, i, hashBase + uint64_t(i)));
        mapping.m_SystemAtlases.push_back(MappingAtlas(i));
    }
    for (int i = 0; i < probesets; i++)
        mapping.m_Probesets.push_back(MappingHash(hashBase + 500 + uint64_t(i)));
    // Lookups by renderer id go through the remap tables, so a test that changes renderer ids
    // afterwards builds them again before it queries.
    mapping.BuildRemapTables();
    return mapping;
}
} // namespace

TEST(EnlightenSceneMapping, QueriesOutsideTheTablesGiveNothing)
{
    EnlightenSceneMapping mapping = TestSceneMapping(2, 100, 0, 1);
    mapping.m_Renderers.push_back(MappingRenderer(100, 1)); // the id again, at a higher index
    // System 1 now owns renderers 1 and 2, which keeps the added entry inside a run.
    mapping.m_Systems[1].rendererSize = 2;
    mapping.BuildRemapTables();
    // With two systems the valid ids are 0 and 1, so -1 and 2 sit just outside either end.
    EXPECT_EQ(nullptr, mapping.GetRenderersBegin(-1));
    EXPECT_EQ(nullptr, mapping.GetRenderersBegin(2));
    EXPECT_EQ(0, mapping.GetRenderersSize(-1));
    EXPECT_EQ(0, mapping.GetRenderersSize(2));
    EXPECT_EQ(&mapping.GetRenderers()[1], mapping.GetRenderersBegin(1));
    // Id 100 is held by renderers 0 and 2, and the lower index wins.
    EXPECT_EQ(&mapping.GetRenderers()[0], mapping.GetRendererInformation(100));
    EXPECT_EQ(nullptr, mapping.GetRendererInformation(555));
    EXPECT_EQ(Hash128(), mapping.GetInputSystemHash(555));
    // Renderer 101 is in system 1, whose input hash is the base 1 plus 1. The same hash leads back
    // to system 1 and on to atlas 1 below.
    EXPECT_EQ(MappingHash(2), mapping.GetInputSystemHash(101));
    EXPECT_EQ(1, mapping.GetSystemIdFromInputSystemHash(MappingHash(2)));
    EXPECT_EQ(-1, mapping.GetSystemIdFromInputSystemHash(MappingHash(99)));
    EXPECT_EQ(&mapping.GetSystemAtlases()[1], mapping.GetSystemAtlasForInputSystemHash(MappingHash(2)));
    EXPECT_EQ(nullptr, mapping.GetSystemAtlas(nullptr));
    dynamic_array<Hash128> hashes(kMemTempAlloc);
    mapping.GetRadiositySystemHashes(hashes);
    ASSERT_EQ(2u, hashes.size());
    EXPECT_EQ(MappingHash(1001), hashes[0]);
}

TEST(EnlightenSceneMapping, TerrainChunksGiveTheirScaleOffset)
{
    // A 2 x 2 terrain (instance 70) whose four chunk systems follow one plain system.
    EnlightenSceneMapping mapping = TestSceneMapping(5, 200, 0, 10);
    // Renderer 1 belongs to system 1, the first chunk, so the terrain is found from that system.
    // Systems 1 to 4 have hashes 11 to 14, and the chunk number is the system id minus 1.
    mapping.m_Renderers[1].renderer = PPtr<Object>(70);
    mapping.m_TerrainChunks.push_back(EnlightenTerrainChunksInformation{1, 2, 2});
    mapping.BuildRemapTables();
    struct Case
    {
        // Chunks are numbered along x first. With two chunks each way the scale is 1/2, and chunk
        // 3 is x = 1, y = 1, which gives the offset (0.5, 0.5), while chunk 1 is x = 1, y = 0.
        uint64_t hash;
        Vector4f uvst;
    } cases[] = {{14, Vector4f(0.5f, 0.5f, 0.5f, 0.5f)}, // chunk 3
                 {12, Vector4f(0.5f, 0.5f, 0.5f, 0.0f)}, // chunk 1
                 {11, Vector4f(0.5f, 0.5f, 0.0f, 0.0f)}};
    for (const Case& c : cases)
    {
        Vector4f uvst(0, 0, 0, 0);
        ASSERT_TRUE(mapping.GetTerrainChunkUVST(uvst, 70, MappingHash(c.hash))) << c.hash;
        EXPECT_EQ(c.uvst, uvst) << c.hash;
    }
    Vector4f untouched(9, 9, 9, 9);
    // Hash 10 is the plain system in front of the chunks, and no renderer has instance 71, so
    // neither names a chunk of a terrain.
    EXPECT_FALSE(mapping.GetTerrainChunkUVST(untouched, 70, MappingHash(10)));
    EXPECT_FALSE(mapping.GetTerrainChunkUVST(untouched, 71, MappingHash(14)));
    int system = -1, x = 0, y = 0;
    // Either count pointer may be null when the caller does not need that count.
    EXPECT_TRUE(mapping.GetTerrainMainChunkSystemId(system, 70, &x, nullptr));
    EXPECT_EQ(1, system);
    EXPECT_EQ(2, x);
    // Instance 200 is a renderer of system 0, where no terrain starts.
    EXPECT_FALSE(mapping.GetTerrainMainChunkSystemId(system, 200, nullptr, nullptr));
    EXPECT_TRUE(mapping.GetTerrainNumChunks(x, y, MappingHash(11)));
    EXPECT_FALSE(mapping.GetTerrainNumChunks(x, y, MappingHash(12))); // not the main chunk
}

TEST(EnlightenSceneMapping, SceneHandlesAndAppendKeepRanges)
{
    EnlightenSceneMapping empty;
    // Naming an empty mapping adds no range, whereas appending an empty one does add a range with
    // zero counts, so the scene can still be found by its handle.
    empty.SetSceneHandle(3);
    EXPECT_TRUE(empty.GetSceneRanges().empty());
    empty.Append(4, EnlightenSceneMapping());
    ASSERT_EQ(1u, empty.GetSceneRanges().size());
    EXPECT_EQ(0, empty.GetSceneRanges()[0].count);
    EXPECT_EQ(0, empty.GetSceneRanges()[0].probesetCount);

    EnlightenSceneMapping main = TestSceneMapping(2, 100, 1, 1);
    main.SetSceneHandle(1);
    EnlightenSceneMapping other = TestSceneMapping(2, 300, 2, 50);
    // The first chunk system is 1 within its own scene. The two systems already in the main
    // mapping move it to 3.
    other.m_TerrainChunks.push_back(EnlightenTerrainChunksInformation{1, 1, 1});
    main.Append(2, other);
    ASSERT_EQ(2u, main.GetSceneRanges().size());
    const SceneRange& range = main.GetSceneRanges()[1];
    EXPECT_EQ(2, range.start);
    EXPECT_EQ(2, range.count);
    EXPECT_EQ(1, range.probesetStart);
    EXPECT_EQ(2, range.probesetCount);
    // Each kind of index in the appended scene moves by the number of entries already present,
    // here 2, so its last element goes from 1 to 3. Probe sets have a count of their own and start
    // at 1.
    EXPECT_EQ(3, main.GetRenderers()[3].systemId);
    EXPECT_EQ(3u, main.GetSystems()[3].rendererIndex);
    EXPECT_EQ(3, main.GetSystems()[3].atlasIndex);
    EXPECT_EQ(3, main.GetSystemAtlases()[3].firstSystemId);
    EXPECT_EQ(3, main.GetTerrainChunks()[0].firstSystemId);
    // The test does not rebuild the remap tables, so this also shows that Append leaves them ready
    // for lookups by id.
    EXPECT_EQ(&main.GetRenderers()[2], main.GetRendererInformation(300));
    EXPECT_TRUE(main.CheckInvariants().empty());
}

TEST(EnlightenSceneMapping, ErasingAScenesShareRenumbersTheRest)
{
    // Scenes of 2, 2 and 1 systems: atlases 0-1, 2-3 and 4.
    EnlightenSceneMapping mapping = TestSceneMapping(2, 100, 1, 1);
    mapping.SetSceneHandle(1);
    EnlightenSceneMapping middle = TestSceneMapping(2, 200, 2, 20);
    middle.m_TerrainChunks.push_back(EnlightenTerrainChunksInformation{0, 1, 1});
    mapping.Append(2, middle);
    EnlightenSceneMapping last = TestSceneMapping(1, 300, 1, 40);
    last.m_TerrainChunks.push_back(EnlightenTerrainChunksInformation{0, 1, 1});
    mapping.Append(3, last);

    // Erase takes a position among the scene ranges, not a handle, hence FindSceneIndex. The
    // result pairs the first atlas index that moves, 4, with its shift, -2: the last scene's atlas
    // 4 becomes 2. Holders of atlas indices need it to follow the renumbering.
    EXPECT_EQ(RemapLightmapIndex(4, -2), mapping.Erase(mapping.FindSceneIndex(2)));
    ASSERT_EQ(3u, mapping.GetSystems().size());
    EXPECT_EQ(2, mapping.GetSystems()[2].atlasIndex);
    EXPECT_EQ(2u, mapping.GetSystems()[2].rendererIndex);
    EXPECT_EQ(2, mapping.GetRenderers()[2].systemId);
    EXPECT_EQ(2, mapping.GetSystemAtlases()[2].firstSystemId);
    ASSERT_EQ(1u, mapping.GetTerrainChunks().size()); // the middle scene's terrain went with it
    // This terrain started at system 0 of its scene, became 4 when appended, and drops to 2 with
    // the two erased systems.
    EXPECT_EQ(2, mapping.GetTerrainChunks()[0].firstSystemId);
    ASSERT_EQ(2u, mapping.GetProbesets().size());
    // Of the probe sets 1 + 2 + 1, the middle two go. The last scene's hash, 40 + 500, moves from
    // index 3 to 1.
    EXPECT_EQ(MappingHash(540), mapping.GetProbesets()[1]);
    EXPECT_EQ(2, mapping.GetSceneRanges()[1].start);
    EXPECT_EQ(1, mapping.GetSceneRanges()[1].probesetStart);
    EXPECT_EQ(nullptr, mapping.GetRendererInformation(200));
    EXPECT_EQ(&mapping.GetRenderers()[2], mapping.GetRendererInformation(300));
    EXPECT_TRUE(mapping.CheckInvariants().empty());

    // Nothing follows the last scene, so no atlas index moves and the result is the pair (-1, 0).
    // An index outside the ranges gives the same pair and removes nothing.
    EXPECT_EQ(RemapLightmapIndex(-1, 0), mapping.Erase(mapping.FindSceneIndex(3)));
    EXPECT_EQ(2u, mapping.GetSystems().size());
    EXPECT_EQ(RemapLightmapIndex(-1, 0), mapping.Erase(7));
}

// Systems and probe sets are counted separately: the middle scene has 0 systems and 2 probe sets.
// Erasing it leaves the last scene's system start at 1 but moves its probe set start from 3 to 1,
// so having no systems must not end the erase early.
TEST(EnlightenSceneMapping, ErasingASceneWithoutSystemsStillDropsItsProbeSets)
{
    EnlightenSceneMapping mapping = TestSceneMapping(1, 100, 1, 1);
    mapping.SetSceneHandle(1);
    mapping.Append(2, TestSceneMapping(0, 0, 2, 20));
    mapping.Append(3, TestSceneMapping(1, 300, 1, 40));
    EXPECT_EQ(RemapLightmapIndex(-1, 0), mapping.Erase(1));
    ASSERT_EQ(2u, mapping.GetProbesets().size());
    EXPECT_EQ(MappingHash(540), mapping.GetProbesets()[1]);
    EXPECT_EQ(1, mapping.GetSceneRanges()[1].probesetStart);
    EXPECT_EQ(1, mapping.GetSceneRanges()[1].start);
}

TEST(EnlightenSceneMapping, StaticallyBatchedRenderersUndoTheirOwnScaleOffset)
{
    EnlightenRendererInformation info;
    info.dynamicLightmapSTInSystem = Vector4f(0.25f, 0.25f, 0.5f, 0.5f);
    const Vector4f own(0.5f, 0.5f, 0.25f, 0.25f);
    // The result, applied after the renderer's own transform, must give the in-system one. The
    // scale is 0.25 / 0.5 = 0.5 and the offset is 0.5 - 0.25 × 0.5 = 0.375. A null own transform
    // leaves the in-system value as it is.
    EXPECT_EQ(Vector4f(0.5f, 0.5f, 0.375f, 0.375f), EnlightenSceneMapping::GetDynamicLightmapSTInSystem(&own, info));
    EXPECT_EQ(info.dynamicLightmapSTInSystem, EnlightenSceneMapping::GetDynamicLightmapSTInSystem(nullptr, info));
}

TEST(EnlightenSceneMapping, RecordOfEmptyTablesIsFiveZeroCounts)
{
    EnlightenSceneMapping empty;
    const std::vector<uint8_t> bytes = transfer_test_support::WriteValue(empty);
    // Five tables each write a four-byte count, even when they are empty.
    ASSERT_EQ(20u, bytes.size());
    for (uint8_t byte : bytes)
        EXPECT_EQ(0, byte);

    EnlightenSceneMapping mapping = TestSceneMapping(2, 100, 2, 1);
    mapping.m_Renderers[1].instanceHash = MappingHash(77);
    mapping.m_TerrainChunks.push_back(EnlightenTerrainChunksInformation{0, 2, 1});
    std::vector<uint8_t> written = transfer_test_support::WriteValue(mapping);
    // Renderer entries are 12 + 16 + 4 + 16 bytes, systems 20 + 32.
    EXPECT_EQ(20u + 2 * 48 + 2 * 52 + 2 * 16 + 2 * 24 + 12, written.size());
    EnlightenSceneMapping copy;
    transfer_test_support::ReadValue(written, copy);
    // The remap tables are not part of the record, so they are built after reading and before the
    // lookup by id below.
    copy.BuildRemapTables();
    ASSERT_EQ(2u, copy.GetRenderers().size());
    EXPECT_EQ(MappingHash(77), copy.GetRenderers()[1].instanceHash);
    EXPECT_EQ(MappingHash(2), copy.GetSystems()[1].inputSystemHash);
    EXPECT_EQ(MappingHash(502), copy.GetProbesets()[1]);
    EXPECT_EQ(2, copy.GetTerrainChunks()[0].numChunksInX);
    EXPECT_EQ(&copy.GetRenderers()[1], copy.GetRendererInformation(101));
}

TEST(EnlightenSceneMapping, ReadTablesThatDoNotFitAreEmptied)
{
    struct Case
    {
        const char* name;
        void (*breakIt)(EnlightenSceneMapping&);
    } cases[] = {
        {"system id past the systems", [](EnlightenSceneMapping& m) { m.m_Renderers[0].systemId = 2; }},
        {"negative system id", [](EnlightenSceneMapping& m) { m.m_Renderers[1].systemId = -1; }},
        {"renderer run past the renderers", [](EnlightenSceneMapping& m) { m.m_Systems[1].rendererSize = 2; }},
        {"overlapping renderer runs", [](EnlightenSceneMapping& m) { m.m_Systems[1].rendererIndex = 0; }},
        {"atlas index past the atlases", [](EnlightenSceneMapping& m) { m.m_Systems[0].atlasIndex = 5; }},
        {"atlas's first system missing", [](EnlightenSceneMapping& m) { m.m_SystemAtlases[1].firstSystemId = 9; }},
        {"terrain chunks past the systems",
         [](EnlightenSceneMapping& m) {
             // Two chunks from system 1 need systems 1 and 2, but the mapping ends at 1.
             m.m_TerrainChunks.push_back(EnlightenTerrainChunksInformation{1, 2, 1});
         }},
        {"negative chunk count",
         [](EnlightenSceneMapping& m) {
             m.m_TerrainChunks.push_back(EnlightenTerrainChunksInformation{0, -1, 1});
         }},
    };
    for (const Case& c : cases)
    {
        EnlightenSceneMapping mapping = TestSceneMapping(2, 100, 1, 1);
        // The mapping is sound before the change, so a rejection can come only from the one broken
        // link.
        EXPECT_TRUE(mapping.CheckInvariants().empty());
        c.breakIt(mapping);
        // The capture has to exist before validation runs in order to see its message.
        LogCapture log;
        mapping.ValidateAfterRead("Lake");
        EXPECT_TRUE(log.Contains("scene 'Lake'")) << c.name;
        EXPECT_TRUE(mapping.GetRenderers().empty()) << c.name;
        EXPECT_TRUE(mapping.GetSystems().empty()) << c.name;
        // No case touches the probe sets, yet they go too: one bad link empties the whole mapping
        // rather than just the table at fault, and the lookup by id finds nothing either.
        EXPECT_TRUE(mapping.GetProbesets().empty()) << c.name;
        EXPECT_EQ(nullptr, mapping.GetRendererInformation(100)) << c.name;
    }
}
