#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TagManager.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace game_manager_loading_tests
{
typedef std::pair<std::string, int64_t> FileObject;

// The persistent manager's side: a table of (path, local id) -> instance id.
// Unknown objects get an id of their own that resolves to nothing, as a file
// without that object would.
class FakeGlobalManagerFiles : public IGlobalManagerFiles
{
public:
    int GetInstanceIDFromPathAndFileID(const core::string& path, int64_t localIdentifierInFile) override
    {
        FileObject key(path.c_str(), localIdentifierInFile);
        requests.push_back(key);
        auto it = objects.find(key);
        if (it != objects.end())
            return it->second->GetInstanceID();
        return 2000000 + int(localIdentifierInFile) * 2;
    }

    bool LoadPreloadedObjectsAndFile(Object& preloadData, const core::string& path) override
    {
        loads.push_back(std::make_pair(&preloadData, std::string(path.c_str())));
        return loadResult;
    }

    std::map<FileObject, Object*> objects;
    std::vector<FileObject> requests;
    std::vector<std::pair<Object*, std::string>> loads;
    bool loadResult = true;
};

class GameManagerLoadingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Previous = GetGlobalManagerFiles();
        SetGlobalManagerFiles(&m_Files);
        // Every global slot expects a global manager, so tag managers can stand
        // in for the classes that do not exist yet.
        for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
            m_Context.m_ManagerTypes[slot] = TypeOf<GlobalGameManager>();
    }
    void TearDown() override
    {
        SetGlobalManagerFiles(m_Previous);
        for (TagManager* manager : m_Created)
            DestroySingleObject(manager);
    }

    TagManager* Provide(const char* path, int64_t localID)
    {
        TagManager* manager = Object::Produce<TagManager>();
        m_Created.push_back(manager);
        m_Files.objects[FileObject(path, localID)] = manager;
        return manager;
    }

    std::vector<int64_t> RequestedIDs(const char* path) const
    {
        std::vector<int64_t> ids;
        for (const FileObject& request : m_Files.requests)
        {
            if (request.first == path)
                ids.push_back(request.second);
        }
        return ids;
    }

    static std::string FailedMessage(const char* className, int slot)
    {
        return std::string("Failed to load ") + className + " (internal index #" + std::to_string(slot) +
               ").\r\nMost likely data file is corrupted, or built with mismatching\r\neditor and platform support "
               "versions.";
    }

    FakeGlobalManagerFiles m_Files;
    IGlobalManagerFiles* m_Previous = nullptr;
    ManagerContext m_Context = {};
    std::vector<TagManager*> m_Created;
};

TEST_F(GameManagerLoadingTest, SettingsManagersLoadFirstInTheirOrder)
{
    const int order[] = {0, 1, 10, 6, 11, 18};
    TagManager* provided[6];
    for (int i = 0; i < 6; ++i)
        provided[i] = Provide("globalgamemanagers", order[i] + 1);

    EXPECT_EQ("", std::string(LoadSettingsManagersIntoContext(m_Context, "globalgamemanagers").c_str()));
    EXPECT_EQ((std::vector<int64_t>{1, 2, 11, 7, 12, 19}), RequestedIDs("globalgamemanagers"));
    EXPECT_EQ(m_Files.requests.size(), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(provided[i], m_Context.m_Managers[order[i]]) << order[i];
    EXPECT_EQ(nullptr, m_Context.m_Managers[ManagerContext::kTagManager]);
}

TEST_F(GameManagerLoadingTest, AMissingSettingsManagerStopsTheLoad)
{
    // Everything but build settings (local id 11); the tag manager (id 3) is not needed here.
    for (int slot : {0, 1, 6, 11, 18})
        Provide("globalgamemanagers", slot + 1);

    const core::string error = LoadSettingsManagersIntoContext(m_Context, "globalgamemanagers");
    EXPECT_EQ(FailedMessage("BuildSettings", 10), std::string(error.c_str()));
    EXPECT_EQ((std::vector<int64_t>{1, 2, 11}), RequestedIDs("globalgamemanagers"));
    EXPECT_EQ(nullptr, m_Context.m_Managers[ManagerContext::kBuildSettings]);
    EXPECT_NE(nullptr, m_Context.m_Managers[ManagerContext::kInputManager]);
}

TEST_F(GameManagerLoadingTest, ASettingsManagerOfTheWrongClassStopsTheLoad)
{
    for (int slot : {0, 1, 6, 10, 11, 18})
        Provide("globalgamemanagers", slot + 1);
    m_Context.m_ManagerTypes[ManagerContext::kGraphicsSettings] = TypeOf<LevelGameManager>();

    const core::string error = LoadSettingsManagersIntoContext(m_Context, "globalgamemanagers");
    EXPECT_EQ(FailedMessage("GraphicsSettings", 6), std::string(error.c_str()));
    // The slot never holds an object that its typed getter would cast wrongly.
    EXPECT_EQ(nullptr, m_Context.m_Managers[ManagerContext::kGraphicsSettings]);
}

TEST_F(GameManagerLoadingTest, WithoutAPersistentManagerNothingLoads)
{
    SetGlobalManagerFiles(nullptr);
    const core::string error = LoadSettingsManagersIntoContext(m_Context, "globalgamemanagers");
    EXPECT_EQ(FailedMessage("PlayerSettings", 0), std::string(error.c_str()));

    EXPECT_EQ(
        "PreloadData is missing. It should always be there.",
        std::string(
            LoadGlobalManagersIntoContext(m_Context, "globalgamemanagers", "globalgamemanagers.assets", ~0u).c_str()));
}

TEST_F(GameManagerLoadingTest, GlobalManagersFillTheMaskedSlotsOfKnownClasses)
{
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
        Provide("globalgamemanagers", slot + 1);
    // Slot 4 is left out of the mask and keeps what it holds; slot 15's class is
    // not in the program; slot 3 gets an object of the wrong class.
    TagManager* kept = Provide("elsewhere", 1);
    m_Context.m_Managers[4] = kept;
    m_Context.m_ManagerTypes[15] = nullptr;
    m_Context.m_ManagerTypes[3] = TypeOf<LevelGameManager>();

    const core::string error =
        LoadGlobalManagersIntoContext(m_Context, "globalgamemanagers", "globalgamemanagers.assets", ~(1u << 4));

    std::vector<int64_t> expected;
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
    {
        if (slot != 4 && slot != 15)
            expected.push_back(slot + 1);
    }
    EXPECT_EQ(expected, RequestedIDs("globalgamemanagers"));
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
    {
        Object* provided = m_Files.objects[FileObject("globalgamemanagers", slot + 1)];
        if (slot == 4)
            EXPECT_EQ(kept, m_Context.m_Managers[slot]);
        else if (slot == 15 || slot == 3)
            EXPECT_EQ(nullptr, m_Context.m_Managers[slot]) << slot;
        else
            EXPECT_EQ(provided, m_Context.m_Managers[slot]) << slot;
    }
    // Scene slots are not the global loader's.
    for (int slot = ManagerContext::kGlobalManagerCount; slot < ManagerContext::kManagerCount; ++slot)
        EXPECT_EQ(nullptr, m_Context.m_Managers[slot]);

    // The assets file has no preload data here.
    EXPECT_EQ((std::vector<int64_t>{1}), RequestedIDs("globalgamemanagers.assets"));
    EXPECT_EQ("PreloadData is missing. It should always be there.", std::string(error.c_str()));
    EXPECT_TRUE(m_Files.loads.empty());
}

TEST_F(GameManagerLoadingTest, AnAssetsFileWhoseFirstObjectIsNotPreloadDataFails)
{
    Provide("globalgamemanagers.assets", 1);
    const core::string error =
        LoadGlobalManagersIntoContext(m_Context, "globalgamemanagers", "globalgamemanagers.assets", ~0u);
    EXPECT_EQ("PreloadData is missing. It should always be there.", std::string(error.c_str()));
    EXPECT_TRUE(m_Files.loads.empty());
}

TEST_F(GameManagerLoadingTest, PlayerEntryPointsUseTheGlobalContext)
{
    ManagerContextInitializeClasses();
    Object* saved[ManagerContext::kManagerCount];
    for (int i = 0; i < ManagerContext::kManagerCount; ++i)
        saved[i] = GetManagerContext().m_Managers[i];

    // PlayerSettings is not a class of the program yet, so whatever the file
    // holds cannot be accepted for slot 0.
    Provide("globalgamemanagers", 1);
    EXPECT_EQ(FailedMessage("PlayerSettings", 0),
              std::string(PlayerLoadSettingsAndInput("globalgamemanagers").c_str()));
    EXPECT_FALSE(IsManagerContextAvailable(ManagerContext::kPlayerSettings));

    // The tag manager's slot is filled from local id 3.
    TagManager* tags = Provide("globalgamemanagers", 3);
    PlayerLoadGlobalManagers("globalgamemanagers", "globalgamemanagers.assets", 1u << ManagerContext::kTagManager);
    EXPECT_EQ(tags, GetTagManager());

    for (int i = 0; i < ManagerContext::kManagerCount; ++i)
        SetManagerPtrInContext(i, saved[i]);
}
} // namespace game_manager_loading_tests
