/*
 * Checks that objects of a serialized file inside a mounted archive load just as those of a loose
 * file do. The test writes one file to disk, packs the other as level0, mounts the archive over
 * its own folder, then resolves both by path and file ID through the same persistent manager
 * calls.
 */
#include "Runtime/Serialize/Tests/PersistentManagerTestsSupport.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem.h"
#include "Tools/ArchivePacker/ArchivePacker.h"

namespace archive_serialized_file_tests
{
class ArchiveSerializedFileTest : public persistent_manager_test_support::PersistentManagerTest
{
};

TEST_F(ArchiveSerializedFileTest, ObjectsLoadFromAMountedArchiveAsFromLooseFiles)
{
    // The test uses the file system that is already running instead of starting its own, so an
    // earlier data archive would get in its way.
    if (GetFileSystem()->GetDataFolderArchiveHandler() != nullptr)
        GTEST_SKIP() << "the file system in use has a data archive mounted already";

    const core::string loose = WriteGameObjectFile("loose0", "Door");

    SerializedFileWriter writer;
    GameObject& source = MakeGameObject("Gate");
    Orrery::Component& sourceComponent = MakeComponent(source);
    writer.AddObject(1, source);
    writer.AddObject(2, sourceComponent);
    dynamic_array<uint8_t> image(kMemTempAlloc);
    ASSERT_TRUE(writer.WriteToMemory(image));

    // Small LZ4 blocks, so the file's header, metadata and records straddle blocks.
    ArchivePacker packer;
    ArchivePacker::Options options;
    options.blockSize = 64;
    ASSERT_TRUE(packer.SetOptions(options));
    ASSERT_TRUE(packer.AddFile("level0", image.data(), image.size()));
    const core::string archivePath = FilePath("data.orrery3d");
    ASSERT_TRUE(packer.WriteToFile(archivePath.c_str()));
    const core::string dataFolder = DeleteLastPathNameComponent(archivePath);
    ASSERT_TRUE(GetFileSystem()->MountDataFolderFileSystem(dataFolder, archivePath));

    struct Case
    {
        core::string path;
        const char* name;
    };
    // No loose level0 is written here, so "Gate" can come from the archive only.
    const Case cases[] = {{loose, "Door"}, {FilePath("level0"), "Gate"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path.c_str());
        // File IDs 1 and 2 are the game object and its component, in the packed file by the
        // AddObject calls above and in the loose one by WriteGameObjectFile.
        const int goID = manager().GetInstanceIDFromPathAndFileID(c.path, 1);
        const int componentID = manager().GetInstanceIDFromPathAndFileID(c.path, 2);
        EXPECT_TRUE(manager().IsObjectAvailable(goID));
        Orrery::Component* component = PPtr<Orrery::Component>(componentID);
        ASSERT_NE(nullptr, component);
        GameObject* go = static_cast<GameObject*>(Object::IDToPointer(goID));
        ASSERT_NE(nullptr, go);
        // The link must hold in both directions, so references between objects survived the
        // loading.
        EXPECT_EQ(go, component->GetGameObjectPtr());
        EXPECT_EQ(component, go->GetComponentPtrAtIndex(0));
        EXPECT_STREQ(c.name, go->GetName());
        EXPECT_TRUE(go->IsPersistent());
    }
}
} // namespace archive_serialized_file_tests
