/*
 * Runs the substance system from queue to device: loading a material queues it, a worker links its
 * package and generates the outputs, and Update or WaitFinished brings the results back for
 * upload. Tests load materials, call WaitFinished and then look at the broken state, the pending
 * counts and the pixels read back. The cache tests add a disk folder chosen by the material's
 * hash, whose files can replace generation on a later load. The running system, the kit's function
 * table and the upload limit are shared by the whole process, so tear-down has to put them back
 * for the next test.
 */
#include <gtest/gtest.h>

#include "PlatformDependent/iPhonePlayer/System/DataPaths.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/Graphics/Substance/ProceduralMaterial.h"
#include "Runtime/Graphics/Substance/SubstanceKit.h"
#include "Runtime/Graphics/Substance/SubstanceSystem.h"
#include "Runtime/Graphics/Substance/Tests/ProceduralTestSupport.h"
#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/LocalFileSystemPosix.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace substance_system_tests
{
using namespace procedural_test_support;

// The 32 bytes from 4 to 35 are one slot per processor: the slots a usage selects hold 9 and the
// others 1. Usage 2 on four processors selects two slots, but on one processor just the first;
// usage 0 selects all 32, even beyond the processors present. Bytes 3 and 36 stay 0, which shows
// that the slots do not spill over.
TEST(SubstanceHardwareRecord, ProcessorBytesFollowTheUsageAndTheBudgetSitsAtByte72)
{
    struct Case
    {
        int usage, processors;
        std::vector<uint8_t> first;
    };
    const Case cases[] = {{1, 4, {9, 1, 1, 1}}, {2, 4, {9, 9, 1, 1}}, {2, 1, {9, 1, 1, 1}}, {0, 4, {9, 9, 9, 9}}};
    for (const Case& c : cases)
    {
        const SubstanceHardwareRecord record = MakeSubstanceHardwareRecord(c.usage, c.processors, 0x4000000);
        for (size_t i = 0; i < c.first.size(); ++i)
            EXPECT_EQ(c.first[i], record.bytes[4 + i]) << "usage " << c.usage << " slot " << i;
        EXPECT_EQ(c.usage == 0 ? 9 : 1, record.bytes[35]) << "slot 31";
        EXPECT_EQ(0, record.bytes[3]);
        EXPECT_EQ(0, record.bytes[36]);
        uint64_t budget = 0;
        std::memcpy(&budget, record.bytes + 72, 8);
        EXPECT_EQ(0x4000000u, budget);
    }
}

// A data root of its own with the disk cache in it, and the system running.
class SubstanceSystemTest : public ProceduralScene
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/orrery-substance-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Root = pattern;
        // A file system may already be running; one started here is noted, so that tear-down stops
        // it and leaves an earlier one alone.
        if (GetFileSystem() == nullptr)
        {
            ASSERT_TRUE(FileSystem::Start(ORRERY_NEW(LocalFileSystemPosix, kMemFile)()));
            m_StartedFileSystem = true;
        }
        const char* argv[] = {"player", "-dataRoot", m_Root.c_str()};
        // The order matters: the cache is set up beneath the data root, so the root has to be
        // known before the caching manager is reset, and both precede the system.
        OrreryInitDataRoot(3, argv);
        GetCachingManager().Reset();
        m_System = SubstanceSystem::Create(0);
    }
    void TearDown() override
    {
        // Objects go first, while the system still exists, because a dying material takes itself
        // off the system's lists. The base call also restores the kit functions that some tests
        // replace. The system then stops before the cache and file system it uses are taken down.
        ProceduralScene::TearDown();
        SubstanceSystem::Destroy();
        // This static outlives the system, so a test that set it to 0 would otherwise block
        // uploads in the next one.
        SubstanceSystem::s_maximumSubstancePerFrame = 40;
        GetCachingManager().Dispose();
        OrreryInitDataRoot(0, nullptr);
        if (m_StartedFileSystem)
            FileSystem::Shutdown();
        EXPECT_EQ(0, std::system(("rm -rf '" + m_Root + "'").c_str()));
    }
    // Level 0 of the material's first texture, read back (the material is readable).
    std::vector<ColorRGBA32> Pixels(ProceduralMaterial* material, int side)
    {
        std::vector<ColorRGBA32> colors(size_t(side) * size_t(side));
        ProceduralTexture* texture = material->GetTextures()[0];
        EXPECT_TRUE(texture->GetPixels32(0, 0, side, side, colors.data()));
        return colors;
    }
    ProceduralMaterial* Loaded(SubstanceArchive* archive, int behavior = 1, const char* prototype = "checker")
    {
        ProceduralMaterial* material = MakeMaterial(archive, 3, behavior, false, prototype);
        // Set before AwakeFromLoad, which queues the generation. The size of 3 given above is a
        // base-two logarithm, so outputs are 8 x 8.
        material->SetFlag(kProceduralReadable, true);
        material->AwakeFromLoad(kDidLoadFromDisk);
        return material;
    }
    std::string m_Root;
    bool m_StartedFileSystem = false;
    SubstanceSystem* m_System = nullptr;
};

// Follows one load through its stages: one pending generation after AwakeFromLoad, none after
// WaitFinished, with the texture's placeholder replaced by generated content and the first-outputs
// marks lowered in both the material and its linked data.
TEST_F(SubstanceSystemTest, ALoadedMaterialIsLinkedGeneratedAndUploaded)
{
    ProceduralMaterial* material = Loaded(MakeArchive(CheckerPackage()));
    EXPECT_EQ(1, material->GetPendingGenerationCount());
    EXPECT_TRUE(m_System->IsProcessing());
    m_System->WaitFinished(nullptr);
    EXPECT_FALSE(material->IsBroken());
    EXPECT_EQ(0, material->GetPendingGenerationCount());
    EXPECT_FALSE(material->HasFlag(kProceduralAwaitingFirstOutputs));
    ProceduralTexture* texture = material->GetTextures()[0];
    EXPECT_TRUE(texture->HasGeneratedContent());
    EXPECT_EQ(int(kProceduralGeneratedUploaded), texture->GetOutputData().uploadState);
    const std::vector<ColorRGBA32> colors = Pixels(material, 8);
    // Four cells across 8 pixels are 2 pixels wide each, so pixel 0 lies in the red cell and pixel
    // 2 in the green one beside it.
    EXPECT_EQ(ColorRGBA32(255, 0, 0, 255), colors[0]);
    EXPECT_EQ(ColorRGBA32(0, 255, 0, 255), colors[2]);
    ASSERT_NE(nullptr, material->GetMaterialData().m_SubstanceData);
    EXPECT_EQ(0, material->GetMaterialData().m_SubstanceData->awaitingFirstOutputs.load());

    // A changed seed regenerates only what it alters.
    m_Device.uploads.clear();
    // The size is a logarithm, so 4 makes 16 pixels a side where 3 made 8. The new value reaches
    // the texture once RebuildTextures has queued the material.
    material->SetSubstanceVector("$outputsize", Vector4f(4, 4, 0, 0));
    material->RebuildTextures();
    m_System->WaitFinished(nullptr);
    EXPECT_EQ(16, texture->GetDataWidth());
    EXPECT_EQ(0, material->GetPendingGenerationCount());
}

// Texture reloads and a new master texture limit re-make generated textures
// through their material (every input applied again) rather than re-uploading
// them; an unload alone leaves them off the device.
TEST_F(SubstanceSystemTest, TextureReloadsRegenerateProceduralTexturesThroughTheirMaterial)
{
    ProceduralMaterial* material = Loaded(MakeArchive(CheckerPackage()));
    m_System->WaitFinished(nullptr);
    ProceduralTexture* texture = material->GetTextures()[0];
    const std::vector<ColorRGBA32> generated = Pixels(material, 8);
    const int limit = Texture::GetMasterTextureLimit();
    for (int step = 0; step < 2; ++step)
    {
        SCOPED_TRACE(step == 0 ? "master texture limit" : "reload all");
        m_Device.uploads.clear();
        if (step == 0)
        {
            // The limit is raised and put back, so the texture must end at its full width of 8,
            // and the two calls together may upload it just once.
            Texture::SetMasterTextureLimit(limit + 1, true);
            Texture::SetMasterTextureLimit(limit, false);
        }
        else
            Texture::ReloadAll(true, true, false);
        // There is no WaitFinished before this check: both ways of reloading must have finished
        // the generation by the time they return.
        EXPECT_EQ(0, material->GetPendingGenerationCount());
        EXPECT_EQ(int(kProceduralGeneratedUploaded), texture->GetOutputData().uploadState);
        std::vector<int> widths; // of this texture's uploads; the process's other textures upload too
        for (const TextureTestDevice::Upload& upload : m_Device.uploads)
            if (upload.texture == texture->GetTextureID())
                widths.push_back(upload.width);
        EXPECT_EQ(std::vector<int>{8}, widths) << "one generated upload, no placeholder";
        EXPECT_EQ(generated, Pixels(material, 8));
    }
    // With the second argument false the textures are unloaded and not made again, so nothing is
    // queued either.
    Texture::ReloadAll(true, false, false);
    EXPECT_EQ(int(kProceduralNothingUploaded), texture->GetOutputData().uploadState);
    EXPECT_EQ(0, material->GetPendingGenerationCount());
}

// The second request joins the message already waiting, so the queue holds one process message and
// the pending count rises by one, not two. One result then brings it back to 0; counting both
// requests would leave the material pending for good.
TEST_F(SubstanceSystemTest, QueuingTwiceBeforeTheWorkerTakesItMergesTheRequests)
{
    ProceduralMaterial* material = Loaded(MakeArchive(CheckerPackage()));
    m_System->WaitFinished(nullptr);
    material->RebuildTextures();
    material->RebuildTextures();
    int process = 0;
    for (const SubstanceSystem::SubstanceMessage& message : m_System->GetWorkerQueue())
        process += message.type == SubstanceSystem::kMessageProcess;
    EXPECT_EQ(1, process);
    EXPECT_EQ(1, material->GetPendingGenerationCount());
    m_System->WaitFinished(nullptr);
    EXPECT_EQ(0, material->GetPendingGenerationCount());
}

TEST_F(SubstanceSystemTest, ResultsOfADestroyedMaterialAreFreedWithoutUpload)
{
    // Set before the load, so that finished results pile up instead of being uploaded, which gives
    // the test time to destroy their material.
    SubstanceSystem::s_maximumSubstancePerFrame = 0;
    ProceduralMaterial* material = Loaded(MakeArchive(CheckerPackage()));
    ProceduralTexture* texture = material->GetTextures()[0];
    // Polls until the worker has delivered, giving up after 2000 rounds of at least 1 ms, about
    // two seconds, so that a stuck worker fails the test instead of hanging it.
    for (int frame = 0; frame < 2000 && m_System->GetPendingUploadCount() == 0; ++frame)
    {
        m_System->Update(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(1, m_System->GetPendingUploadCount()) << "uploads wait while none are allowed a frame";
    EXPECT_FALSE(texture->HasGeneratedContent());
    // The texture outlives its material and could still take pixels. Once uploads are allowed
    // again the waiting result must be freed, bringing the count to 0, and the texture must stay
    // without generated content.
    DestroySingleObject(material);
    SubstanceSystem::s_maximumSubstancePerFrame = 40;
    m_System->WaitFinished(nullptr);
    EXPECT_EQ(0, m_System->GetPendingUploadCount());
    EXPECT_FALSE(texture->HasGeneratedContent());
}

// Posting raises the count that IsProcessing looks at, and handling the message lowers it even
// though there is no work in it; otherwise WaitFinished would never return. Progress starts at -1,
// so the 1 read later must have been written.
TEST_F(SubstanceSystemTest, AMessageOfNoKindOnlyLowersTheCount)
{
    SubstanceSystem::SubstanceMessage nothing;
    nothing.type = SubstanceSystem::kMessageNone;
    m_System->PostWorkerMessage(nothing);
    EXPECT_TRUE(m_System->IsProcessing());
    float progress = -1;
    LoadProgress record(&progress, 1.0f, 0.0f);
    m_System->WaitFinished(&record);
    EXPECT_FALSE(m_System->IsProcessing());
    EXPECT_EQ(1.0f, progress) << "a record with nothing to count reports done";
}

TEST_F(SubstanceSystemTest, GraphsOfOnePackagePushItOnceAndTwoMaterialsOfOneGraphTwice)
{
    // A lambda converts to the kit's plain function pointer only if it captures nothing, so the
    // counter has to be static. It calls the real function on, and tear-down restores the table.
    static int s_Pushes = 0;
    GetSubstanceKit().linkerHandlePushAssemblyMemory = [](SubstanceLinkerHandle* h, const void* b, size_t s)
    {
        ++s_Pushes;
        return substanceLinkerHandlePushAssemblyMemory(h, b, s);
    };
    struct Case
    {
        const char* second;
        int pushes;
    };
    // The first material uses the graph "checker". A second one of the same graph needs its own
    // copy in the linked binary, so the package is pushed twice; one of the graph "solid" is
    // served by the same push. Either way both materials share one linked data object.
    for (const Case& c : {Case{"checker", 2}, Case{"solid", 1}})
    {
        SCOPED_TRACE(c.second);
        SubstanceArchive* archive = MakeArchive(CheckerPackage(kRed, kGreen, 2));
        ProceduralMaterial* first = Loaded(archive);
        ProceduralMaterial* second = Loaded(archive, 1, c.second);
        s_Pushes = 0;
        m_System->WaitFinished(nullptr);
        EXPECT_EQ(c.pushes, s_Pushes);
        EXPECT_FALSE(first->IsBroken());
        EXPECT_FALSE(second->IsBroken());
        EXPECT_EQ(first->GetMaterialData().m_SubstanceData, second->GetMaterialData().m_SubstanceData);
        EXPECT_TRUE(static_cast<ProceduralTexture*>(second->GetTextures()[0])->HasGeneratedContent());
    }
}

// Cutting three bytes off the end makes the push of that package fail. The failure is confined to
// its material: the good one, loaded before the same wait, is still linked and generated.
TEST_F(SubstanceSystemTest, ADamagedPackageBreaksItsMaterialAndNotTheOthers)
{
    std::vector<uint8_t> damaged = CheckerPackage();
    damaged.resize(damaged.size() - 3);
    LogCapture log;
    ProceduralMaterial* broken = Loaded(MakeArchive(damaged));
    ProceduralMaterial* fine = Loaded(MakeArchive(CheckerPackage()));
    m_System->WaitFinished(nullptr);
    EXPECT_TRUE(broken->IsBroken());
    EXPECT_TRUE(log.Contains("Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)"));
    EXPECT_FALSE(fine->IsBroken());
    EXPECT_TRUE(static_cast<ProceduralTexture*>(fine->GetTextures()[0])->HasGeneratedContent());
    // A broken material is never queued again.
    broken->RebuildTextures();
    EXPECT_FALSE(m_System->IsProcessing());
}

// Any result but 0 from the link call is a failure. Materials linked together share one binary, so
// without it neither can generate, although both packages are good; their textures keep the
// placeholder.
TEST_F(SubstanceSystemTest, AFailedLinkBreaksEveryMaterialOfThePack)
{
    GetSubstanceKit().linkerHandleLink = [](SubstanceLinkerHandle*, const void**, size_t*) { return 9; };
    LogCapture log;
    ProceduralMaterial* first = Loaded(MakeArchive(CheckerPackage()));
    ProceduralMaterial* second = Loaded(MakeArchive(CheckerPackage()));
    m_System->WaitFinished(nullptr);
    EXPECT_TRUE(first->IsBroken());
    EXPECT_TRUE(second->IsBroken());
    EXPECT_TRUE(log.Contains("Failed to pack substances (substanceLinkerHandleLink)"));
    EXPECT_EQ(int(kProceduralPlaceholderUploaded),
              static_cast<ProceduralTexture*>(first->GetTextures()[0])->GetOutputData().uploadState);
}

// A fixed size and seed are compiled into the binary and so are absent from its input list, which
// the material accepts by giving such an input the index 0xFFFFFFFF. Another input that cannot be
// found is an error: "ghost" has uid 99, while the package's checker graph has uids 1 to 3.
TEST_F(SubstanceSystemTest, FixedSizeAndSeedVanishFromTheBinaryAndAnyOtherMissingInputBreaks)
{
    SubstanceArchive* archive = MakeArchive(CheckerPackage());
    ProceduralMaterial* fixed = MakeMaterial(archive);
    fixed->SetFlag(kProceduralConstSizeAndSeed | kProceduralReadable, true);
    fixed->AwakeFromLoad(kDidLoadFromDisk);
    ProceduralMaterial* missing = MakeMaterial(archive, 3, 1, false, "other");
    missing->GetInputs().push_back(MakeInput("ghost", 0, 7, 99, 0, 0, {}));
    missing->AwakeFromLoad(kDidLoadFromDisk);
    LogCapture log;
    m_System->WaitFinished(nullptr);
    EXPECT_FALSE(fixed->IsBroken());
    EXPECT_EQ(0xFFFFFFFFu, fixed->FindSubstanceInput("$outputsize")->internalIndex);
    EXPECT_TRUE(static_cast<ProceduralTexture*>(fixed->GetTextures()[0])->HasGeneratedContent());
    EXPECT_TRUE(missing->IsBroken());
    EXPECT_TRUE(log.Contains("Failed to pack substances (SubstanceInputDesc)"));
}

// AwakeFromLoad already lists the animated material, so the second notification must not add it
// again. Destroying it has to remove its id, or the system would keep a dead entry.
TEST_F(SubstanceSystemTest, AnimatedMaterialsAreListedOnceAndLeaveWhenDestroyed)
{
    ProceduralMaterial* material = MakeMaterial(MakeArchive(CheckerPackage()));
    material->SetFlag(kProceduralAnimated, true);
    material->AwakeFromLoad(kDidLoadFromDisk);
    m_System->NotifySubstanceCreation(material);
    EXPECT_EQ(std::vector<int32_t>{material->GetInstanceID()}, m_System->GetAnimatedMaterials());
    m_System->WaitFinished(nullptr);
    DestroySingleObject(material);
    EXPECT_TRUE(m_System->GetAnimatedMaterials().empty());
}

class SubstanceCacheTest : public SubstanceSystemTest
{
protected:
    // The hash is the same on each call and has to be set before AwakeFromLoad, because it names
    // the cache folder. Materials made here therefore share a folder, which lets a later one find
    // the files of an earlier one. Size 4 gives 16 x 16 outputs.
    ProceduralMaterial* Caching(SubstanceArchive* archive)
    {
        ProceduralMaterial* material = MakeMaterial(archive, 4, kProceduralCacheAtLoad);
        material->SetFlag(kProceduralReadable, true);
        Hash128 hash;
        hash.GetBytes()[0] = 1;
        hash.GetBytes()[1] = 0;
        hash.GetBytes()[2] = 255;
        material->SetHash(hash);
        material->AwakeFromLoad(kDidLoadFromDisk);
        return material;
    }
    static std::vector<uint8_t> ReadAll(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    static void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
};

// The bytes are written in decimal one after another, without padding or separators: 1, 0, 255
// give "10255", and sixteen zero bytes give sixteen zeros.
TEST_F(SubstanceCacheTest, FolderNamesAreTheHashBytesInDecimal)
{
    Hash128 hash;
    EXPECT_EQ("0000000000000000", GetSubstanceCacheFolderName(hash));
    hash.GetBytes()[0] = 1;
    hash.GetBytes()[2] = 255;
    EXPECT_EQ("10255", GetSubstanceCacheFolderName(hash).substr(0, 5));
}

// Covers a write, a read back and recovery from a damaged file. The file is named after the
// package UID of the output, so the checker is found in "10.cache".
TEST_F(SubstanceCacheTest, ACachingMaterialWritesItsOutputsAndTheNextRunReadsThem)
{
    ProceduralMaterial* material = Caching(MakeArchive(CheckerPackage()));
    m_System->WaitFinished(nullptr);
    EXPECT_TRUE(material->HasFlag(kProceduralOutputsCached));
    const std::string folder = material->GetMaterialData().GetCacheFolder().c_str();
    EXPECT_NE(std::string::npos, folder.find("10255"));
    const std::string path = folder + "/10.cache";
    std::vector<uint8_t> file = ReadAll(path);
    ASSERT_GT(file.size(), 20u);
    // The header is 20 bytes: four fixed ones, the width from byte 4, the level count at byte 10,
    // the compressed size at 12 and the uncompressed size at 16. The compressed pixels follow, so
    // the file length must be exactly their size plus 20.
    EXPECT_EQ(0, std::memcmp(file.data(), "\x01\x0D\x00\xF0", 4));
    uint32_t compressed = 0, uncompressed = 0;
    std::memcpy(&compressed, file.data() + 12, 4);
    std::memcpy(&uncompressed, file.data() + 16, 4);
    EXPECT_EQ(compressed + 20, file.size());
    EXPECT_EQ(16, file[4]);
    EXPECT_EQ(1, file[10]) << "the material asks for one level";
    EXPECT_EQ(16u * 16u * 4u, uncompressed);
    const std::vector<ColorRGBA32> first = Pixels(material, 16);

    // Another package under the same hash: the cached pixels win.
    m_Device.uploads.clear();
    // This package would generate blue and white, so getting the first material's pixels back
    // proves they came from the file.
    ProceduralMaterial* second = Caching(MakeArchive(CheckerPackage(kBlue, kWhite)));
    m_System->WaitFinished(nullptr);
    EXPECT_EQ(first, Pixels(second, 16));

    // A file cut by one byte is deleted, regenerated and written again.
    for (int delta : {-1, +1})
    {
        SCOPED_TRACE(delta);
        // Each round starts from the first file, which holds red and green pixels, made one byte
        // too short and then one too long. A blue first pixel thus proves a new generation in both
        // rounds, even after the first has written a blue file.
        std::vector<uint8_t> damaged = file;
        damaged.resize(size_t(int(file.size()) + delta));
        WriteAll(path, damaged);
        ProceduralMaterial* third = Caching(MakeArchive(CheckerPackage(kBlue, kWhite)));
        m_System->WaitFinished(nullptr);
        EXPECT_EQ(ColorRGBA32(0, 0, 255, 255), Pixels(third, 16)[0]);
        const std::vector<uint8_t> rewritten = ReadAll(path);
        ASSERT_GT(rewritten.size(), 20u);
        uint32_t rewrittenSize = 0;
        std::memcpy(&rewrittenSize, rewritten.data() + 12, 4);
        EXPECT_EQ(rewrittenSize + 20, rewritten.size());
    }
}

TEST_F(SubstanceCacheTest, AFileWhoseSizesDisagreeWithItsDescriptionIsNotRead)
{
    ProceduralMaterial* material = Caching(MakeArchive(CheckerPackage()));
    m_System->WaitFinished(nullptr);
    const ProceduralMaterialData& data = material->GetMaterialData();
    const std::string folder = data.GetCacheFolder().c_str();
    const std::string path = folder + "/10.cache";
    const std::vector<uint8_t> good = ReadAll(path);
    SubstanceTextureMap results;
    core::string readPath;
    ASSERT_TRUE(data.ReadCachedTexture(readPath, results, folder.c_str(), data.m_Outputs[0], false));
    EXPECT_EQ(path, readPath.c_str());
    ASSERT_EQ(1u, results.size());
    // A successful read hands over a buffer that the caller must free through the system; clearing
    // the map alone would leak it.
    SubstanceSystem::OnFree(results.begin()->second.buffer);
    results.clear();
    // A short or huge uncompressed size, or a zero compressed size, is refused.
    for (uint32_t uncompressed : {16u * 16u * 4u - 4u, 0x7FFFFFF0u, 0u})
    {
        std::vector<uint8_t> bad = good;
        // Just the uncompressed size is changed, and the file length still fits the compressed
        // size. With the last argument true the call checks the file without reading pixels, so it
        // accepts this and returns no result; a full read compares the size with the 16 x 16 x 4 =
        // 1024 bytes of the description and refuses.
        std::memcpy(bad.data() + 16, &uncompressed, 4);
        WriteAll(path, bad);
        EXPECT_TRUE(data.ReadCachedTexture(readPath, results, folder.c_str(), data.m_Outputs[0], true));
        EXPECT_FALSE(data.ReadCachedTexture(readPath, results, folder.c_str(), data.m_Outputs[0], false))
            << uncompressed;
        EXPECT_TRUE(results.empty());
    }
    std::vector<uint8_t> foreign = good;
    // A wrong first byte is caught even by the check that reads no pixels.
    foreign[0] = 2;
    WriteAll(path, foreign);
    EXPECT_FALSE(data.ReadCachedTexture(readPath, results, folder.c_str(), data.m_Outputs[0], true));
}

// The texture says 0 levels, so the four of 8 x 8, 4 x 4, 2 x 2 and 1 x 1 are written, 340 bytes
// in all, while the header keeps the 0 it was given.
TEST_F(SubstanceCacheTest, AFullChainIsWrittenForZeroLevelsAndTheHeaderKeepsZero)
{
    ProceduralMaterial* material = Caching(MakeArchive(CheckerPackage()));
    m_System->WaitFinished(nullptr);
    ProceduralMaterialData data;
    data.CopyFromData(material->GetMaterialData());
    ProceduralTextureData output = data.m_Outputs[0];
    // Makes the output count as not yet on the device, so that the file left by the first load is
    // overwritten.
    output.uploadState = kProceduralNothingUploaded;
    std::vector<uint8_t> pixels(CalculateMipMapOffset(8, 8, kTexFormatRGBA32, 4), 0x5A);
    SubstanceTexture_ texture{pixels.data(), 8, 8, 0, 0, 0};
    const core::string folder = data.GetCacheFolder();
    core::string path;
    ASSERT_TRUE(data.WriteCachedTexture(path, folder, output, texture));
    const std::vector<uint8_t> file = ReadAll(path.c_str());
    EXPECT_EQ(0, file[10]);
    uint32_t uncompressed = 0;
    std::memcpy(&uncompressed, file.data() + 16, 4);
    EXPECT_EQ(pixels.size(), uncompressed);
    // An existing file of an output already on the device is kept as it is.
    output.uploadState = kProceduralGeneratedUploaded;
    // With other pixels, an unchanged file shows that the call returned true without writing.
    pixels.assign(pixels.size(), 0x11);
    ASSERT_TRUE(data.WriteCachedTexture(path, folder, output, texture));
    EXPECT_EQ(file, ReadAll(path.c_str()));
}

// The cache deletes what its list names, so an entry that leads out of the folder could remove
// foreign data. Two such entries are planted, and the next load must drop them with a log message
// and write the list back with the real file alone.
TEST_F(SubstanceCacheTest, AListEntryOutsideTheFolderIsDroppedNotDeleted)
{
    ProceduralMaterial* material = Caching(MakeArchive(CheckerPackage()));
    m_System->WaitFinished(nullptr);
    const core::string folder = material->GetMaterialData().GetCacheFolder();
    const std::string outside = m_Root + "/precious";
    ASSERT_TRUE(CreateDirectory(outside.c_str()));
    std::vector<core::string> list;
    ASSERT_TRUE(Cache::ReadInfoFileForCachedFile(folder, nullptr, &list));
    list.push_back(outside.c_str());
    // Starts with the folder's own path but climbs out of it, so comparing the beginning of the
    // path would not be enough.
    list.push_back(folder + "/../x.cache");
    Cache::WriteInfoFileForCachedFile(folder, list);
    LogCapture log;
    ProceduralMaterial* second = Caching(MakeArchive(CheckerPackage()));
    m_System->WaitFinished(nullptr);
    EXPECT_TRUE(log.Contains("Ignoring the entry"));
    std::vector<core::string> rewritten;
    ASSERT_TRUE(Cache::ReadInfoFileForCachedFile(folder, nullptr, &rewritten));
    EXPECT_EQ(std::vector<core::string>{folder + "/10.cache"}, rewritten);
    for (const Cache::CachedFile& entry : GetCachingManager().GetDefaultCache()->GetIndex())
        EXPECT_EQ(std::string::npos, std::string(entry.path.c_str()).find("precious"));
    // Asks for the largest signed 64-bit amount, more than the cache can hold, so it frees as much
    // as it can. The outside directory must survive that too.
    GetCachingManager().GetDefaultCache()->FreeSpace(~0ull >> 1);
    EXPECT_TRUE(IsDirectoryCreated(outside.c_str()));
    EXPECT_TRUE(static_cast<ProceduralTexture*>(second->GetTextures()[0])->HasGeneratedContent());
}

// PreProcess is called on bare material data, with no material or generation involved. A missing
// list means that nothing is known to be cached: the folder is created, no output is reported as
// loaded, and the result is false.
TEST_F(SubstanceCacheTest, AFolderWithoutAListIsLeftAloneAndEveryOutputGenerated)
{
    ProceduralMaterialData data;
    data.m_LoadingBehavior = kProceduralCacheAtLoad;
    data.m_Outputs.resize(1);
    data.m_Outputs[0].textureInstanceID = 5;
    const core::string folder = data.GetCacheFolder();
    ASSERT_FALSE(folder.empty());
    std::set<uint32_t> loaded;
    SubstanceTextureMap results;
    EXPECT_FALSE(data.PreProcess(loaded, results));
    EXPECT_TRUE(IsDirectoryCreated(folder));
    EXPECT_TRUE(loaded.empty());
    // Changed inputs turn the cache off.
    data.m_Flags |= kProceduralInputsChanged;
    EXPECT_FALSE(data.PreProcess(loaded, results));
}
} // namespace substance_system_tests
