// Realtime-GI data files: names, the archive fallback, the stream's cache and
// end, and the loaded-data registry with its complete-or-absent rule.
#include "Runtime/GI/Enlighten/OrreryGPUTexture.h"
#include "Runtime/GI/Enlighten/Tests/GIDataFixture.h"
#include "Runtime/GI/Enlighten/RadiosityDataManager.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace radiosity_data_tests
{
using namespace gi_data_fixture;

// Gives the bytes 00 to 0f in memory order with the first one replaced, so 0x3f reads 3f0102...0f.
// Hashes made here differ only in that byte, which is also their folder name.
Hash128 HashStartingWith(uint8_t first)
{
    Hash128 h(0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull);
    // Goes through memory because the paths follow the byte order in memory, not the value of the
    // two words.
    uint8_t bytes[16];
    memcpy(bytes, &h, 16);
    bytes[0] = first;
    memcpy(&h, bytes, 16);
    return h;
}

TEST(RadiosityDataFiles, HashPathsUseTheFirstByteAsFolderAndThePlatformExtension)
{
    const Hash128 h = HashStartingWith(0x3f);
    EXPECT_EQ(std::string(GetRelativeHashFilePath(h, "rsc.neo").c_str()),
              "3f/3f0102030405060708090a0b0c0d0e0f.rsc.neo");
    // Solver -1 gives the same extension as solver 5, "neo", which the data files in these tests
    // carry. A number with no extension of its own, such as 9, falls to "nil".
    const struct
    {
        int solver;
        const char* extension;
    } table[] = {{-1, "neo"}, {0, "ref"}, {1, "sse"}, {2, "nil"}, {4, "nil"}, {5, "neo"}, {9, "nil"}};
    for (const auto& row : table)
        EXPECT_STREQ(GetCurrentPlatformExtension((Enlighten::eSolverType)row.solver), row.extension) << row.solver;
}

// Gives each test an empty file system in memory under "archive:/", so the files one test writes
// are not seen by the next.
class RadiosityDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Another test may have left the file system running. Only the fixture that started it
        // shuts it down again, which m_Started remembers.
        if (GetFileSystem() == nullptr)
            m_Started = FileSystem::Start();
        ASSERT_TRUE(GetFileSystem()->MountHandler(&m_Archive));
    }
    void TearDown() override
    {
        // The handler is a member of the fixture, so it has to be unmounted before the fixture is
        // destroyed or the file system would keep a dangling pointer.
        GetFileSystem()->UnmountHandler(&m_Archive);
        if (m_Started)
            FileSystem::Shutdown();
    }

    // Writes the core and the positions as two files. The count in the positions file and the
    // records after it are separate arguments, so a test can make a file that claims more than it
    // holds.
    void WriteProbeSet(const std::string& folder, const Hash128& hash, uint32_t coreCount, uint32_t posCount,
                       uint32_t posRecords)
    {
        std::vector<float> positions(coreCount * 3, 1.0f);
        Enlighten::RadProbeSetCore core{{hash.u64[0], hash.u64[1]}, coreCount, positions.data()};
        WriteKind(folder, hash, "rpc.neo", [&](Geo::IGeoStream& s) { return core.SaveStream(s); });
        WriteKind(folder, hash, "pos",
                  [&](Geo::IGeoStream& s)
                  {
                      bool ok = Geo::WriteU32(s, posCount);
                      // Four floats per record, numbered straight through: record 2 holds 8, 9, 10
                      // and 11.
                      for (uint32_t i = 0; ok && i < posRecords * 4; ++i)
                          ok = Geo::WriteF32(s, (float)i);
                      return ok;
                  });
    }

    // Stops at the first part that fails, so the later files of a bad system are not tried and the
    // log names the file that broke it.
    bool AddSystem(RadiosityDataManager& data, const core::string& folder, const Hash128& hash)
    {
        return data.AddInputWorkspace(folder, hash) && data.AddVisibilityData(folder, hash) &&
               data.AddRadiosityData(folder, hash) && data.AddAlbedoData(folder, hash);
    }

    MemoryFileSystem m_Archive{"archive:/"};
    bool m_Started = false;
};

TEST_F(RadiosityDataTest, ArchiveFoldersFallBackToTheLightmapsFolderTwoLevelsUp)
{
    const Hash128 hash = HashStartingWith(0x3f);
    WriteSystem("archive:/CAB/Lightmaps", hash);
    FileAccessor file;
    LogCapture log;
    // Two levels up from "archive:/CAB/Levels/GI" is "archive:/CAB", whose Lightmaps folder holds
    // the file. Finding it there is a normal result, so nothing is logged.
    EXPECT_TRUE(OpenFileForReading(file, "archive:/CAB/Levels/GI", GetRelativeHashFilePath(hash, "vis"), false));
    file.Close();
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_FALSE(OpenFileForReading(file, "archive:/Other/Levels/GI", GetRelativeHashFilePath(hash, "vis"), false));
    EXPECT_TRUE(log.Contains("Failed opening GI file at relative path: '3f/3f0102030405060708090a0b0c0d0e0f.vis'."));
    log.Clear();
    // The last argument silences the message but not the failure.
    EXPECT_FALSE(OpenFileForReading(file, "archive:/Other/Levels/GI", GetRelativeHashFilePath(hash, "vis"), true));
    EXPECT_EQ(log.Count(), 0u);
}

TEST_F(RadiosityDataTest, StreamServesSmallReadsFromItsBlockAndLargeOnesStraightAndEndsAtTheEnd)
{
    // Multiplying by 7 runs through all 256 byte values before it repeats, so data read from a
    // slightly wrong offset does not compare equal.
    std::vector<uint8_t> bytes(10000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (uint8_t)(i * 7);
    WriteBytes("archive:/stream.bin", bytes.data(), bytes.size());
    FileAccessor file;
    ASSERT_TRUE(file.Open("archive:/stream.bin", kFilePermissionRead));
    OrreryGeoStream stream(file);
    uint8_t small[10];
    ASSERT_EQ(stream.Read(small, 1, 10), 10u);
    EXPECT_EQ(memcmp(small, bytes.data(), 10), 0);
    // 5000 bytes from 4000 cross the block: read straight from the file.
    std::vector<uint8_t> large(5000);
    ASSERT_TRUE(stream.SetPosition(4000));
    // The result counts elements, not bytes: five of 1000 bytes each.
    ASSERT_EQ(stream.Read(large.data(), 1000, 5), 5u);
    EXPECT_EQ(memcmp(large.data(), bytes.data() + 4000, 5000), 0);
    // A read that bypasses the cache still has to move the position: 4000 + 5000 = 9000.
    EXPECT_EQ(stream.GetPosition(), 9000);
    // A read straddling the block boundary inside the file still comes back whole.
    ASSERT_TRUE(stream.SetPosition(4090));
    // Covers bytes 4090 to 4099, so one block cannot serve it alone.
    ASSERT_EQ(stream.Read(small, 1, 10), 10u);
    EXPECT_EQ(memcmp(small, bytes.data() + 4090, 10), 0);
    // Past the end: the handler reports success with nothing read; the stream must stop.
    ASSERT_TRUE(stream.SetPosition(9990));
    // Ten bytes are left of the 100 asked for. A short read counts as none at all and leaves the
    // stream failed, so a loader cannot carry on with half a record.
    EXPECT_EQ(stream.Read(large.data(), 1, 100), 0u);
    EXPECT_FALSE(stream.IsOk());
}

TEST_F(RadiosityDataTest, WritesCollectInTheCacheAndReachTheFileOnFlush)
{
    FileAccessor file;
    ASSERT_TRUE(file.Open("archive:/written.bin", kFilePermissionReadWrite));
    {
        // The inner scope ends the stream while the file is still open; what is left in the cache
        // has to reach the file by then.
        OrreryGeoStream stream(file);
        ASSERT_TRUE(Geo::WriteU32(stream, 0x01020304));
        ASSERT_TRUE(Geo::WriteU32(stream, 0x05060708));
        // Follows two small writes that may still be in the cache, so they have to be written out
        // before it. The head check below shows they stayed in front.
        std::vector<uint8_t> big(6000, 0xAB);
        ASSERT_EQ(stream.Write(big.data(), 1, big.size()), big.size());
        EXPECT_TRUE(stream.IsOk());
    }
    // Two words of 4 bytes and the 6000 bytes make 6008.
    EXPECT_EQ(file.Size(), 6008u);
    uint8_t head[8];
    uint64_t read = 0;
    ASSERT_TRUE(file.Read(0, 8, head, &read));
    // Words are stored with the low byte first.
    const uint8_t expected[8] = {4, 3, 2, 1, 8, 7, 6, 5};
    EXPECT_EQ(memcmp(head, expected, 8), 0);
}

TEST_F(RadiosityDataTest, SystemsAreCompleteOrAbsent)
{
    const core::string folder = "archive:/Levels/GI/Lake";
    const Hash128 good = HashStartingWith(0x01), truncated = HashStartingWith(0x02), wrongMask = HashStartingWith(0x03),
                  hugeMask = HashStartingWith(0x04);
    WriteSystem(folder.c_str(), good);
    WriteSystem(folder.c_str(), truncated, 4, 2, 40);        // the core cut inside its texels
    WriteSystem(folder.c_str(), wrongMask, 2, 1);            // the mask must be twice the core's size
    WriteSystem(folder.c_str(), hugeMask, 0x10000, 0x10000); // the int32 product wraps to 0
    RadiosityDataManager data;
    LogCapture log;
    // Loads first, so the three failures after it also have to leave a good entry untouched.
    EXPECT_TRUE(AddSystem(data, folder, good));
    EXPECT_FALSE(AddSystem(data, folder, truncated));
    EXPECT_TRUE(log.Contains("Failed reading from: '02/020102030405060708090a0b0c0d0e0f.rsc.neo'."));
    EXPECT_FALSE(AddSystem(data, folder, wrongMask));
    EXPECT_TRUE(log.Contains("Failed reading from: '03/030102030405060708090a0b0c0d0e0f.ecm'."));
    EXPECT_FALSE(AddSystem(data, folder, hugeMask));
    EXPECT_TRUE(log.Contains("Failed reading from: '04/040102030405060708090a0b0c0d0e0f.ecm'."));
    EXPECT_NE(data.GetSystemData(good), nullptr);
    EXPECT_EQ(data.GetSystemData(truncated), nullptr);
    EXPECT_EQ(data.GetSystemData(wrongMask), nullptr);
    EXPECT_EQ(data.GetSystemData(hugeMask), nullptr);
    // A failed add leaves no half-filled entry behind, whichever of its files was bad.
    EXPECT_EQ(data.GetSystemEntryCount(), 1u);

    // Pending until appended; appending twice changes nothing.
    EXPECT_EQ(data.GetPendingSystems().size(), 1u);
    data.AppendPending();
    data.AppendPending();
    EXPECT_EQ(data.GetLoadedSystems().size(), 1u);
    EXPECT_TRUE(data.GetPendingSystems().empty());

    // The lazy buffers are made together, at the core's texture size.
    SystemCoreData* system = data.GetSystemData(good);
    int w = 0, h = 0;
    ASSERT_TRUE(system->GetAlbedoSize(w, h));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    // Through a const pointer the getter creates nothing, so it returns null until the buffer has
    // been asked for.
    EXPECT_EQ(static_cast<const SystemCoreData*>(system)->GetAlbedoTextureData(), nullptr);
    ASSERT_NE(system->GetAlbedoBuffer(), nullptr);
    EXPECT_NE(system->emissiveBuffer, nullptr);
    EXPECT_NE(system->dynamicMaterialWorkspace, nullptr);
    // The last of the 2 × 1 × 4 = 8 bytes: a new buffer starts out zeroed.
    EXPECT_EQ(system->GetAlbedoTextureData()[7], 0);
    // Twice the core's width of 2, the ratio that loading insists on.
    EXPECT_EQ(system->chartMask->width, 4);
    EXPECT_EQ(system->chartMask->Get(1, 1), 1);
}

TEST_F(RadiosityDataTest, PurgesRemoveWhatIsNotKeptAndAKeepSetEqualToTheLoadedRemovesNothing)
{
    const core::string folder = "archive:/Levels/GI/Lake";
    const Hash128 a = HashStartingWith(0xa0), b = HashStartingWith(0xb0);
    WriteSystem(folder.c_str(), a);
    WriteSystem(folder.c_str(), b);
    RadiosityDataManager data;
    ASSERT_TRUE(AddSystem(data, folder, a));
    ASSERT_TRUE(AddSystem(data, folder, b));
    data.AppendPending();
    SortedHashArray<Hash128> keep;
    // Added in falling order and compared with the loaded systems as a set: the order of adding
    // must not make a system look unwanted.
    keep.push_back(b);
    keep.push_back(a);
    data.PurgeSystems(keep);
    EXPECT_EQ(data.GetSystemEntryCount(), 2u);
    keep.remove(a);
    data.PurgeSystems(keep);
    EXPECT_EQ(data.GetSystemData(a), nullptr);
    EXPECT_NE(data.GetSystemData(b), nullptr);
    // The predicate tells whether a system is still used. Answering false for each one clears the
    // entries and the loaded list together.
    data.PurgeDanglingSystems([](const Hash128&) { return false; });
    EXPECT_EQ(data.GetSystemEntryCount(), 0u);
    EXPECT_TRUE(data.GetLoadedSystems().empty());
}

TEST_F(RadiosityDataTest, ProbeSetsNeedPositionsForEveryProbeOfTheirCore)
{
    const core::string folder = "archive:/Levels/GI/Lake";
    const Hash128 good = HashStartingWith(0x10), shortRecords = HashStartingWith(0x11),
                  otherCount = HashStartingWith(0x12);
    WriteProbeSet(folder.c_str(), good, 3, 3, 3);
    // The file says five positions but ends after three, so reading runs out of data.
    WriteProbeSet(folder.c_str(), shortRecords, 3, 5, 3); // a count past its records
    // This file is whole in itself and fails only when it is compared with the core, which has
    // three probes.
    WriteProbeSet(folder.c_str(), otherCount, 3, 2, 2);   // fewer positions than probes
    RadiosityDataManager data;
    LogCapture log;
    EXPECT_TRUE(data.AddProbeSetData(folder, good));
    EXPECT_FALSE(data.AddProbeSetData(folder, shortRecords));
    EXPECT_FALSE(data.AddProbeSetData(folder, otherCount));
    // Just the two bad files count here; a file that is missing is reported with the opening
    // message instead.
    EXPECT_EQ(log.CountContaining("Failed reading from: '"), 2u);
    EXPECT_EQ(data.GetProbeSetEntryCount(), 1u);
    ASSERT_NE(data.GetProbeSetData(good), nullptr);
    // Record 2 starts at 2 × 4 = 8, so its fourth float is 11: the records are read in order and
    // with all four components.
    EXPECT_EQ(data.GetProbeSetData(good)->positions->positions[2].w, 11.0f);
    EXPECT_FALSE(data.AddProbeSetData(folder, HashStartingWith(0x13))); // no file
    EXPECT_TRUE(log.Contains("Failed opening GI file at relative path: '13/"));
    data.AppendPending();
    SortedHashArray<Hash128> none;
    // An empty keep set removes everything, as nothing in it asks for a set to stay.
    data.PurgeProbeSets(none);
    EXPECT_EQ(data.GetProbeSetEntryCount(), 0u);
}

TEST_F(RadiosityDataTest, ChartMaskOfWidthZeroLoadsWithNoValues)
{
    Geo::MemoryStream s;
    // Width 0 and height 5 make no values, and the stream ends after these two numbers. Loading
    // must succeed without trying to read more.
    Geo::WriteI32(s, 0);
    Geo::WriteI32(s, 5);
    Geo::MemoryStream in(s.GetData(), s.GetSize());
    ChartMask* mask = ChartMask::Create(0, 0);
    EXPECT_TRUE(mask->Load(in));
    EXPECT_EQ(mask->values, nullptr);
    mask->Release();
}

TEST(OrreryGPUTexture, TheTextureOwnsItsUpdaterWhichHandsOutTheCallersMemory)
{
    // Without an updater there is nothing to hand out, so no texture is made.
    EXPECT_EQ(OrreryGPUTexture::Create(nullptr), nullptr);
    uint32_t pixels[8] = {};
    // Two rows of 16 bytes fill the 32 bytes of pixels exactly.
    OrreryGPUTextureUpdater* updater = OrreryGPUTextureUpdater::Create(11, 16, pixels, 2, 2, 1, 0);
    OrreryGPUTexture* texture = OrreryGPUTexture::Create(updater);
    ASSERT_NE(texture, nullptr);
    Enlighten::IGpuTextureUpdater* u = texture->GetUpdater();
    EXPECT_EQ(u->GetCpuAccessiblePointer(0), pixels);
    // Level 3 does not exist in a texture with one level; the pointer is the same whichever level
    // is asked for.
    EXPECT_EQ(u->GetCpuAccessiblePointer(3), pixels);
    EXPECT_EQ(u->GetRowPitch(), 16);
    EXPECT_EQ(u->GetSlicePitch(), 0);
    EXPECT_EQ(u->GetNumMipLevels(), 1);
    EXPECT_TRUE(u->IsFormat(11));
    EXPECT_FALSE(u->IsFormat(3));
    // Frees the texture and its updater but not the pixels, which are on this test's stack.
    texture->Release(); // the sanitizer's leak check sees both freed
}
} // namespace radiosity_data_tests
