// Scene 0's animation assets: written into a shared-assets file and loaded back
// through the persistent manager, the controller names the two clips of the
// same file by their local ids, its constant is valid and both clips sample.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorController/AnimatorController.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectPersistence.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/Tests/TemporaryFileFolder.h"
#include "Tools/DataBuilder/AnimationFixture.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <gtest/gtest.h>

namespace animation_fixture_tests
{
// Each test starts with its own folder and persistent manager. The object persistence and the
// global manager files are process-wide, so the fixture remembers what was installed and puts it
// back afterwards.
class AnimationFixtureTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal assertion inside Start only returns from Start; the wrapper makes SetUp stop as
        // well instead of going on without a folder.
        ASSERT_NO_FATAL_FAILURE(m_Folder.Start("orrery_animation_fixture"));
        m_PreviousPersistence = GetObjectPersistence();
        m_PreviousFiles = GetGlobalManagerFiles();
        // A manager left over from an earlier test stops the setup here, before a second one is
        // initialised over it.
        ASSERT_EQ(nullptr, GetPersistentManager());
        InitPathNamePersistentManager();
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of SetUp: loaded objects go while their manager still
        // exists, then the manager, then the two saved pointers return, and the folder goes last.
        file_folder_test_support::UnloadObjectsLoadedFromFiles();
        CleanupPersistentManager();
        SetObjectPersistence(m_PreviousPersistence);
        SetGlobalManagerFiles(m_PreviousFiles);
        m_Folder.Stop();
    }
    file_folder_test_support::TemporaryFileFolder m_Folder;
    IObjectPersistence* m_PreviousPersistence = nullptr;
    IGlobalManagerFiles* m_PreviousFiles = nullptr;
};

TEST_F(AnimationFixtureTest, TheRodControllerLoadsOverTheTwoClipsOfItsFile)
{
    SceneAnimationAssets made;
    SerializedFileWriter writer;
    ASSERT_TRUE(made.AddTo(writer));
    const core::string path = m_Folder.Path("sharedassets0.assets");
    ASSERT_TRUE(writer.WriteToFile(path.c_str()));

    PersistentManager& manager = *GetPersistentManager();
    // The manager turns the pair of path and local id into an instance id, and converting the PPtr
    // to a pointer resolves it. The checks below therefore see the object read from the file and
    // not the one held by made.
    AnimatorController* controller =
        PPtr<AnimatorController>(manager.GetInstanceIDFromPathAndFileID(path, kSceneRodControllerLocalID));
    ASSERT_NE(nullptr, controller);
    EXPECT_STREQ("FishingRod", controller->GetName());
    EXPECT_NE(nullptr, controller->GetAsset(false));
    const struct
    {
        int64_t localID;
        const char* name;
    } clips[] = {{kSceneRodIdleClipLocalID, "RodIdle"}, {kSceneRodSwingClipLocalID, "RodSwing"}};
    ASSERT_EQ(2u, controller->GetAnimationClips().size());
    for (size_t i = 0; i < 2; ++i)
    {
        const PPtr<AnimationClip>& named = controller->GetAnimationClips()[i];
        // Comparing instance ids shows that the reference points into this same file and that the
        // clips keep their order, before the next line resolves the clip itself.
        EXPECT_EQ(manager.GetInstanceIDFromPathAndFileID(path, clips[i].localID), named.GetInstanceID());
        AnimationClip* clip = named;
        ASSERT_NE(nullptr, clip) << clips[i].name;
        EXPECT_STREQ(clips[i].name, clip->GetName());
        EXPECT_TRUE(clip->IsMarionetDataValid()) << clips[i].name;
    }
}
} // namespace animation_fixture_tests
