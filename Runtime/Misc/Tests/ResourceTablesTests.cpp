// The built-in resource table and the resources container, on files written by
// the serialized-file writer and read through a fresh persistent manager.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialize/PreloadData.h"
#include "Runtime/Serialize/Tests/PersistentManagerTestsSupport.h"
#include "Runtime/Transform/Transform.h"

#include <cstring>
#include <vector>

namespace resource_tables_tests
{
using persistent_manager_test_support::PersistentManagerTest;

const Orrery::Type* TypeNamed(const char* name)
{
    return Orrery::Type::FindTypeByName(name);
}

// ---- Built-in resources ------------------------------------------------------

class BuiltinResourcesTest : public PersistentManagerTest
{
protected:
    void SetUp() override
    {
        PersistentManagerTest::SetUp();
        m_PreviousFiles = GetGlobalManagerFiles();
        SetGlobalManagerFiles(&manager());
        // Loadable stand-ins under test ids beside the table's placeholder ids.
        SerializedFileWriter writer;
        for (int64_t id : {kDataID, kBundleID})
        {
            PreloadData& data = MakeObject<PreloadData>();
            data.SetName(id == kDataID ? "Data" : "Other");
            writer.AddObject(id, data);
        }
        GameObject& go = MakeGameObject("Logo");
        writer.AddObject(kGameObjectID, go);
        const core::string path = WriteFile(writer, "builtins");
        manager().SetPathRemap("library/orrery default resources", path);
    }

    // Registers the test entries on a ready manager.
    void RegisterTestEntries()
    {
        m_Builtins.InitializeResources();
        m_Builtins.RegisterResourceInternal(kDataID, "Test.asset", TypeOf<PreloadData>());
        m_Builtins.RegisterResourceInternal(kGameObjectID, "Test.asset", TypeOf<GameObject>());
        m_Builtins.RegisterResourceInternal(kBundleID, "Wrong.asset", TypeOf<GameObject>());
        m_Builtins.SortResources();
    }

    void TearDown() override
    {
        SetGlobalManagerFiles(m_PreviousFiles);
        PersistentManagerTest::TearDown();
    }

    static constexpr int64_t kDataID = 900001;
    static constexpr int64_t kGameObjectID = 900002;
    static constexpr int64_t kBundleID = 900003;
    BuiltinResourceManager m_Builtins;
    IGlobalManagerFiles* m_PreviousFiles = nullptr;
};

TEST_F(BuiltinResourcesTest, TheTableIsSortedAndTheTypeIsPartOfTheKey)
{
    m_Builtins.InitializeResources();
    const dynamic_array<BuiltinResourceManager::Resource>& table = m_Builtins.GetResources();
    size_t rowCount = 0;
    GetBuiltinResourceRows(rowCount);
    ASSERT_EQ(rowCount, table.size());
    for (size_t i = 1; i < table.size(); ++i)
    {
        const int order = std::strcmp(table[i - 1].name, table[i].name);
        const Orrery::Type* before = table[i - 1].type;
        const Orrery::Type* after = table[i].type;
        ASSERT_TRUE(order < 0 || (order == 0 && after != nullptr &&
                                  (before == nullptr || before->GetPersistentTypeID() < after->GetPersistentTypeID())))
            << table[i - 1].name << " before " << table[i].name;
    }
    const int font = m_Builtins.GetResourceInstanceID(TypeNamed("Font"), "Arial.ttf");
    const int material = m_Builtins.GetResourceInstanceID(TypeNamed("Material"), "Arial.ttf");
    const int texture = m_Builtins.GetResourceInstanceID(TypeNamed("Texture2D"), "Arial.ttf");
    EXPECT_NE(0, font);
    EXPECT_NE(0, material);
    EXPECT_NE(0, texture);
    EXPECT_NE(font, material);
    EXPECT_NE(material, texture);
    EXPECT_EQ(manager().GetInstanceIDFromPathAndFileID("Library/orrery default resources", 10102), font);
    // A base type does not find an entry registered under a derived type.
    EXPECT_EQ(0, m_Builtins.GetResourceInstanceID(TypeNamed("Texture"), "Arial.ttf"));
    EXPECT_NE(0, m_Builtins.GetResourceInstanceID(TypeNamed("Texture2D"), "GameSkin/slidert humb hover.png"));
    EXPECT_EQ(0, m_Builtins.GetResourceInstanceID(TypeNamed("Texture2D"), "GameSkin/slider thumb hover.png"));
}

TEST_F(BuiltinResourcesTest, ObjectsLoadOnceAndAgainAfterAnUnload)
{
    RegisterTestEntries();
    Object* data = m_Builtins.GetResource(TypeOf<PreloadData>(), "Test.asset");
    Object* go = m_Builtins.GetResource(TypeOf<GameObject>(), "Test.asset");
    ASSERT_NE(nullptr, data);
    ASSERT_NE(nullptr, go);
    EXPECT_NE(data, go);
    EXPECT_EQ(data, m_Builtins.GetResource(TypeOf<PreloadData>(), "Test.asset"));
    EXPECT_EQ(0u, m_Log.Count());

    const int id = data->GetInstanceID();
    m_Builtins.UnloadResource(TypeOf<PreloadData>(), "Test.asset");
    EXPECT_EQ(nullptr, Object::IDToPointer(id));
    Object* again = m_Builtins.GetResource(TypeOf<PreloadData>(), "Test.asset");
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(id, again->GetInstanceID());
}

TEST_F(BuiltinResourcesTest, MissingOrMistypedResourcesLogEveryTime)
{
    RegisterTestEntries();
    struct Case
    {
        const char* type;
        const char* name;
    } const cases[] = {
        {"PreloadData", "Nothing.asset"}, // unknown name
        {"GameObject", "Wrong.asset"},    // the file holds another type there
        {"Shader", "Font.shader"},        // a placeholder the program cannot read yet
    };
    for (const Case& c : cases)
    {
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            LogCapture log;
            EXPECT_EQ(nullptr, m_Builtins.GetResource(TypeNamed(c.type), c.name)) << c.name;
            EXPECT_TRUE(log.Contains(
                (std::string("The resource ") + c.name + " could not be loaded from the resource file!").c_str()))
                << c.name;
        }
    }
}

TEST_F(BuiltinResourcesTest, BeforeFillingOnlySoftPsdIsLookedUpAndAfterDestroyingNothingIsFound)
{
    {
        LogCapture log;
        EXPECT_EQ(nullptr, m_Builtins.GetResource(TypeOf<PreloadData>(), "Test.asset"));
        EXPECT_EQ(0u, log.Count());
        EXPECT_EQ(nullptr, m_Builtins.GetResource(TypeNamed("Texture2D"), "Soft.psd"));
        EXPECT_TRUE(log.Contains("The resource Soft.psd could not be loaded from the resource file!"));
    }
    RegisterTestEntries();
    Object* data = m_Builtins.GetResource(TypeOf<PreloadData>(), "Test.asset");
    ASSERT_NE(nullptr, data);
    const int id = data->GetInstanceID();
    m_Builtins.DestroyAllResources();
    EXPECT_EQ(nullptr, Object::IDToPointer(id));
    EXPECT_TRUE(m_Builtins.GetResources().empty());
    EXPECT_EQ(0, m_Builtins.GetResourceInstanceID(TypeOf<PreloadData>(), "Test.asset"));
    EXPECT_EQ(0, m_Builtins.GetResourceInstanceID(TypeNamed("Font"), "Arial.ttf"));
    // A second graphics start-up fills the table again, once.
    m_Builtins.InitializeResources();
    m_Builtins.InitializeResources();
    size_t rowCount = 0;
    GetBuiltinResourceRows(rowCount);
    EXPECT_EQ(rowCount, m_Builtins.GetResources().size());
}

// ---- Resources container -----------------------------------------------------

// A stored resource manager record written by hand, so that the dependency
// table can be stored out of order.
struct RecordBuilder
{
    std::vector<uint8_t> bytes;
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void Align()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
    void PPtr(int64_t localID)
    {
        U32(0); // this file
        U32(uint32_t(uint64_t(localID)));
        U32(uint32_t(uint64_t(localID) >> 32));
    }
    void String(const char* text)
    {
        U32(uint32_t(std::strlen(text)));
        for (const char* c = text; *c != 0; ++c)
            bytes.push_back(uint8_t(*c));
        Align();
    }
};

class ResourceContainerTest : public PersistentManagerTest
{
protected:
    // Local ids 1..6: preload data, 7: a game object with its transform (8).
    void WriteAssetsAndManager(const RecordBuilder& record)
    {
        SerializedFileWriter writer;
        // Hand-made records have no tree to store.
        writer.SetEnableTypeTrees(false);
        for (int64_t id = 1; id <= 6; ++id)
        {
            PreloadData& data = MakeObject<PreloadData>();
            data.SetName(("Asset" + std::to_string(id)).c_str());
            writer.AddObject(id, data);
        }
        GameObject& go = MakeGameObject("Prefab");
        Transform& transform = MakeObject<Transform>();
        go.AddComponentInternal(&transform);
        writer.AddObject(7, go);
        writer.AddObject(8, transform);
        writer.AddRawObject(20, TypeOf<ResourceManager>()->GetPersistentTypeID(), record.bytes.data(),
                            record.bytes.size());
        m_Path = WriteFile(writer, "resources");
        Object* loaded = ReadObjectFromPersistentManager(Id(20));

        ASSERT_NE(nullptr, loaded);
        ASSERT_TRUE(loaded->Is<ResourceManager>());
        m_Resources = static_cast<ResourceManager*>(loaded);
        SetManagerPtrInContext(ManagerContext::kResourceManager, m_Resources);
    }
    void TearDown() override
    {
        SetManagerPtrInContext(ManagerContext::kResourceManager, nullptr);
        PersistentManagerTest::TearDown();
    }
    int Id(int64_t localID) { return manager().GetInstanceIDFromPathAndFileID(m_Path, localID); }
    bool Loaded(int64_t localID) { return Object::IDToPointer(Id(localID)) != nullptr; }

    core::string m_Path;
    ResourceManager* m_Resources = nullptr;
};

TEST_F(ResourceContainerTest, PathsAreCaseFoldedAndRepeatedPathsKeepTheirOrder)
{
    RecordBuilder record;
    record.U32(4);
    record.String("fish/trout");
    record.PPtr(2);
    record.String("fish/trout");
    record.PPtr(1);
    record.String("fish");
    record.PPtr(3);
    record.String("prefabs/rod");
    record.PPtr(7);
    record.U32(0);
    ASSERT_NO_FATAL_FAILURE(WriteAssetsAndManager(record));

    const ResourceManager::range trout = m_Resources->GetPathRange("Fish/TROUT");
    std::vector<int> ids;
    for (auto it = trout.first; it != trout.second; ++it)
        ids.push_back(it->second.GetInstanceID());
    EXPECT_EQ((std::vector<int>{Id(2), Id(1)}), ids);
    const ResourceManager::range none = m_Resources->GetPathRange("Fish/Trou");
    EXPECT_EQ(none.first, none.second);

    // The script-facing load: separators converted, type filter, components of a game object.
    Object* first = LoadResourceByPath("Fish\\Trout", TypeOf<PreloadData>());
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(Id(2), first->GetInstanceID());
    // Backslashes are the caller's to convert.
    const ResourceManager::range backslashed = m_Resources->GetPathRange("Fish\\Trout");
    EXPECT_EQ(backslashed.first, backslashed.second);
    Object* transform = LoadResourceByPath("Prefabs/Rod", TypeOf<Transform>());
    ASSERT_NE(nullptr, transform);
    EXPECT_EQ(Id(8), transform->GetInstanceID());
    EXPECT_EQ(nullptr, LoadResourceByPath("Prefabs/Rod", TypeOf<PreloadData>()));
    EXPECT_EQ(nullptr, LoadResourceByPath("Nowhere", TypeOf<Object>()));
}

TEST_F(ResourceContainerTest, DependenciesStoredOutOfOrderAreFoundAndCyclesEnd)
{
    // Stored unsorted by instance id: 3 -> {4}, 1 -> {2}, 2 -> {1, 3}, 5 -> {}.
    RecordBuilder record;
    record.U32(1);
    record.String("a");
    record.PPtr(1);
    const std::vector<std::pair<int64_t, std::vector<int64_t>>> graph = {{3, {4}}, {1, {2}}, {2, {1, 3}}, {5, {}}};
    record.U32(uint32_t(graph.size()));
    for (const auto& entry : graph)
    {
        record.PPtr(entry.first);
        record.U32(uint32_t(entry.second.size()));
        for (int64_t dependency : entry.second)
            record.PPtr(dependency);
        record.Align();
    }
    ASSERT_NO_FATAL_FAILURE(WriteAssetsAndManager(record));

    const std::vector<ResourceManager::Dependency>& dependencies = m_Resources->GetDependentAssets();
    for (size_t i = 1; i < dependencies.size(); ++i)
        EXPECT_LT(dependencies[i - 1].m_Object.GetInstanceID(), dependencies[i].m_Object.GetInstanceID());

    for (int64_t id = 1; id <= 6; ++id)
        EXPECT_FALSE(Loaded(id)) << id;
    m_Resources->PreloadDependencies(Id(1));
    // 1 needs 2, 2 needs 1 (a cycle) and 3, and 3 needs 4; 5 and 6 are not reached.
    for (int64_t id : {2, 3, 4})
        EXPECT_TRUE(Loaded(id)) << id;
    EXPECT_FALSE(Loaded(5));
    EXPECT_FALSE(Loaded(6));
    // An id without an entry preloads nothing.
    m_Resources->PreloadDependencies(Id(6));
    EXPECT_FALSE(Loaded(6));
    EXPECT_EQ(0u, m_Log.Count());
}

TEST_F(ResourceContainerTest, WritingKeepsTheLayoutThatReadingExpects)
{
    RecordBuilder record;
    record.U32(2);
    record.String("b");
    record.PPtr(2);
    record.String("a");
    record.PPtr(1);
    record.U32(1);
    record.PPtr(1);
    record.U32(1);
    record.PPtr(2);
    record.Align();
    ASSERT_NO_FATAL_FAILURE(WriteAssetsAndManager(record));

    // Written again (container in key order) and read back by a new manager.
    SerializedFileWriter writer;
    writer.AddExternal(m_Path.c_str());
    writer.MapExternalObject(Id(1), 1, 1);
    writer.MapExternalObject(Id(2), 1, 2);
    writer.AddObject(1, *m_Resources);
    const core::string copyPath = WriteFile(writer, "copy");
    Object* copy = ReadObjectFromPersistentManager(manager().GetInstanceIDFromPathAndFileID(copyPath, 1));
    ASSERT_NE(nullptr, copy);
    ResourceManager& read = *static_cast<ResourceManager*>(copy);
    ASSERT_EQ(2u, read.GetContainer().size());
    EXPECT_EQ("a", read.GetContainer().begin()->first);
    EXPECT_EQ(Id(1), read.GetContainer().begin()->second.GetInstanceID());
    ASSERT_EQ(1u, read.GetDependentAssets().size());
    EXPECT_EQ(Id(2), read.GetDependentAssets()[0].m_Dependencies.at(0).GetInstanceID());
}

TEST(ResourcePathLessTest, OrdersUnsignedBytesAndPrefixesFirst)
{
    ResourcePathLess less;
    EXPECT_TRUE(less("abc", "abd"));
    EXPECT_TRUE(less("ab", "abc"));
    EXPECT_FALSE(less("abc", "ab"));
    EXPECT_TRUE(less("z", "\xc3\xa9"));
    EXPECT_FALSE(less("a", "a"));
}
} // namespace resource_tables_tests
