// The two-scene build packed into "data.orrery3d" and mounted over the data
// folder loads exactly as from loose files: same objects, awake order and ids.
#include "Runtime/SceneManager/Tests/SceneTestBuild.h"

#include "Runtime/BaseClasses/Tests/ObjectTestTypes.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem.h"
#include "Tools/ArchivePacker/ArchivePacker.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <vector>

namespace archive_scene_load_tests
{
// One object that came from the build's files; ids relative to the Menu root's base.
struct LoadedObject
{
    int relativeID;
    std::string type;
    std::string name;
    bool operator==(const LoadedObject& other) const
    {
        return std::tie(relativeID, type, name) == std::tie(other.relativeID, other.type, other.name);
    }
};

std::ostream& operator<<(std::ostream& out, const LoadedObject& object)
{
    return out << object.relativeID << " " << object.type << " '" << object.name << "'";
}

// What a load of Menu (synchronous, single) and then Harbour (asynchronous, additive) left behind.
struct BuildLoad
{
    std::vector<std::string> menuRoots;
    std::vector<std::string> harbourRoots;
    std::vector<LoadedObject> objects;
    // Per scene load: mode, then each bucket's ids relative to the base.
    std::vector<std::pair<int, std::vector<std::vector<int>>>> awakes;
    std::string menuTableTarget;
    std::string harbourTableTarget;
    int errors = 0;
};

struct Packing
{
    const char* label;
    int blockCompression;
    bool streamed;
    bool blocksInfoAtEnd;
    uint32_t blockSize;
};

bool ExistsOnDisk(const core::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

class ArchiveSceneLoadTest : public scene_test_build::SceneBuildTest
{
protected:
    // Loads the build from loose files (packing null) or from a mounted archive.
    void LoadBuild(const Packing* packing, BuildLoad& load)
    {
        ASSERT_NO_FATAL_FAILURE(StartLoading());
        scene_test_build::SceneBuildImages images;
        ASSERT_NO_FATAL_FAILURE(MakeBuild(images));
        if (packing == nullptr)
        {
            ASSERT_NO_FATAL_FAILURE(WriteLooseFiles(images));
        }
        else
        {
            ArchivePacker packer;
            ArchivePacker::Options options;
            options.blockCompression = packing->blockCompression;
            options.streamed = packing->streamed;
            options.blocksInfoAtEnd = packing->blocksInfoAtEnd;
            options.blockSize = packing->blockSize;
            // A small LZMA dictionary: the encoder's memory is what the test would wait for.
            options.level = kCompressionLevelFastest;
            ASSERT_TRUE(packer.SetOptions(options));
            for (const auto& image : images)
                ASSERT_TRUE(packer.AddFile(image.first.c_str(), image.second.data(), image.second.size()));
            const core::string archive = Path("data.orrery3d");
            ASSERT_TRUE(packer.WriteToFile(archive.c_str()));
            ASSERT_TRUE(GetFileSystem()->MountDataFolderFileSystem(m_Folder.GetDir(), archive));
            // Only the archive is on disk: every read of the build goes through it.
            for (const auto& image : images)
                ASSERT_FALSE(ExistsOnDisk(Path(image.first.c_str()))) << image.first;
        }

        object_tests::LogCapture log;
        SceneBuildInfo info;
        ASSERT_TRUE(GetSceneBuildInfo("", 0, info));
        OrreryScene* menu = GetSceneManager().LoadScene(info.scenePath, info.levelFileName, info.sharedAssetsFileName,
                                                        OrreryGUID(), info.buildIndex, RuntimeSceneManager::kSingle);
        ASSERT_NE(nullptr, menu);
        ASSERT_EQ(OrreryScene::kLoaded, menu->GetLoadingState());
        LoadSceneOperation* op = LoadSceneAsyncByNameOrBuildIndex("harbour", -1, RuntimeSceneManager::kAdditive, false);
        ASSERT_NE(nullptr, op);
        const bool done = PumpUntilDone(*op);
        OrreryScene& harbour = op->GetScene();
        op->Release();
        ASSERT_TRUE(done);
        ASSERT_EQ(OrreryScene::kLoaded, harbour.GetLoadingState());

        GameObject* menuRoot = RootGameObject(*menu);
        ASSERT_NE(nullptr, menuRoot);
        const int base = menuRoot->GetInstanceID() - 2;
        load.menuRoots = RootNames(*menu);
        load.harbourRoots = RootNames(harbour);
        dynamic_array<Object*> objects(kMemTempAlloc);
        Object::FindObjectsOfType(Object::GetTypeStatic(), objects);
        for (Object* object : objects)
        {
            if (object->GetInstanceID() > 0)
                load.objects.push_back({object->GetInstanceID() - base, object->GetClassName(), object->GetName()});
        }
        std::sort(load.objects.begin(), load.objects.end(),
                  [](const LoadedObject& a, const LoadedObject& b) { return a.relativeID < b.relativeID; });
        for (const scene_test_build::AwakeRecord& record : scene_test_build::AwakeRecords())
        {
            std::vector<std::vector<int>> buckets = record.buckets;
            for (std::vector<int>& bucket : buckets)
                for (int& id : bucket)
                    id -= base;
            load.awakes.push_back({record.mode, buckets});
        }
        load.menuTableTarget = TableTarget(base + 12);
        GameObject* harbourRoot = RootGameObject(harbour);
        ASSERT_NE(nullptr, harbourRoot);
        load.harbourTableTarget = TableTarget(harbourRoot->GetInstanceID() + 4);
        load.errors = log.CountContaining("rror");
    }

    // Name of the asset a loaded preload table refers to.
    static std::string TableTarget(int tableID)
    {
        Object* table = Object::IDToPointer(tableID);
        if (table == nullptr || !table->Is<PreloadData>() || static_cast<PreloadData*>(table)->m_Assets.size() != 1)
            return "(no table)";
        Object* target = static_cast<PreloadData*>(table)->m_Assets[0];
        return target != nullptr && target->IsPersistent() ? target->GetName() : "(no persistent asset)";
    }
};

TEST_F(ArchiveSceneLoadTest, ScenesLoadFromAMountedArchiveExactlyAsFromLooseFiles)
{
    // The data archive stays mounted for the file system's life: each load needs its own.
    if (GetFileSystem() != nullptr)
        GTEST_SKIP() << "a file system runs already; its data archive mount could not be undone";

    BuildLoad loose;
    ASSERT_NO_FATAL_FAILURE(LoadBuild(nullptr, loose));
    StopLoading();
    ASSERT_EQ(nullptr, GetFileSystem());
    // The reference load is the one the loose-file tests check in detail.
    EXPECT_EQ((std::vector<std::string>{"MenuRoot"}), loose.menuRoots);
    EXPECT_EQ((std::vector<std::string>{"HarbourRoot"}), loose.harbourRoots);
    ASSERT_EQ(2u, loose.awakes.size());
    EXPECT_EQ(int(RuntimeSceneManager::kSingle), loose.awakes[0].first);
    EXPECT_EQ((std::vector<int>{2, 6}), loose.awakes[0].second[AwakeFromLoadQueue::kGameObjectQueue]);
    EXPECT_EQ("SharedTable", loose.menuTableTarget);
    EXPECT_EQ("SharedTable", loose.harbourTableTarget);
    EXPECT_EQ(0, loose.errors);

    // Small blocks, so every file's header, metadata and records straddle blocks.
    const Packing packings[] = {
        {"LZ4 chunks", kCompressionLz4, false, false, 96},
        {"LZ4HC chunks, blocks info at the end", kCompressionLz4HC, false, true, 250},
        {"LZMA chunks", kCompressionLzma, false, false, 128},
        {"LZMA streamed, blocks info at the end", kCompressionLzma, true, true, 300},
        {"stored, one block", kCompressionNone, false, false, 1u << 20},
    };
    for (const Packing& packing : packings)
    {
        SCOPED_TRACE(packing.label);
        BuildLoad packed;
        ASSERT_NO_FATAL_FAILURE(LoadBuild(&packing, packed));
        EXPECT_NE(nullptr, GetFileSystem()->GetDataFolderArchiveHandler());
        StopLoading();
        EXPECT_EQ(loose.menuRoots, packed.menuRoots);
        EXPECT_EQ(loose.harbourRoots, packed.harbourRoots);
        EXPECT_EQ(loose.objects, packed.objects);
        EXPECT_EQ(loose.awakes, packed.awakes);
        EXPECT_EQ(loose.menuTableTarget, packed.menuTableTarget);
        EXPECT_EQ(loose.harbourTableTarget, packed.harbourTableTarget);
        EXPECT_EQ(0, packed.errors);
    }
}
} // namespace archive_scene_load_tests
