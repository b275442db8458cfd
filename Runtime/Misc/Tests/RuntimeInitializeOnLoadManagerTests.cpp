#include <gtest/gtest.h>

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Misc/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace runtime_initialize_on_load_tests
{
// Records the calls; classes it does not know are missing, as in managed code
// that no longer holds them.
class RecordingScripting : public IRuntimeInitializeOnLoadScripting
{
public:
    RecordingScripting() { SetRuntimeInitializeOnLoadScripting(this); }
    ~RecordingScripting() override { SetRuntimeInitializeOnLoadScripting(nullptr); }

    bool InvokeStaticMethod(const char* assembly, const char* nameSpace, const char* className,
                            const char* methodName) override
    {
        const std::string name = std::string(assembly) + ":" + nameSpace + "." + className + "::" + methodName;
        if (known.count(std::string(className)) == 0)
            return false;
        calls.push_back(name);
        return true;
    }

    std::set<std::string> known = {"Boot", "Fishing", "Menus"};
    std::vector<std::string> calls;
};

class RuntimeInitializeOnLoadTest : public testing::Test
{
protected:
    RuntimeInitializeOnLoadTest() : m_Manager(Object::Produce<RuntimeInitializeOnLoadManager>())
    {
        m_Previous = GetManagerPtrFromContext(ManagerContext::kRuntimeInitializeOnLoadManager);
        SetManagerPtrInContext(ManagerContext::kRuntimeInitializeOnLoadManager, m_Manager);
    }
    ~RuntimeInitializeOnLoadTest() override
    {
        SetManagerPtrInContext(ManagerContext::kRuntimeInitializeOnLoadManager, m_Previous);
        DestroySingleObject(m_Manager);
    }

    // Assembly 0 "OrreryEngine.dll" holds the engine class "Boot"; assembly 1
    // "Game.dll" the project's "Fishing", "Gone" (no longer in the managed
    // code) and "Menus". Methods: 0 Boot.Early, 1 Boot.Late, 2 Fishing.Setup,
    // 3 Gone.Vanished, 4 Menus.Open, 5 Fishing.AfterLoad.
    void Fill()
    {
        RuntimeInitializeOnLoadManager& m = *m_Manager;
        m.m_AssemblyNames = {"OrreryEngine.dll", "Game.dll"};
        m.m_NamespaceNames = {"OrreryEngine", ""};
        const char* classes[][2] = {{"Boot", "0"}, {"Fishing", "1"}, {"Gone", "1"}, {"Menus", "1"}};
        for (auto& c : classes)
        {
            RuntimeInitializeOnLoadManager::ClassInfo info;
            info.m_AssemblyNameIndex = c[1][0] - '0';
            info.m_NamespaceIndex = c[1][0] - '0';
            info.m_ClassName = c[0];
            info.m_IsOrreryClass = info.m_AssemblyNameIndex == 0;
            m.m_ClassInfos.push_back(info);
        }
        const std::pair<int, const char*> methods[] = {{0, "Early"},    {0, "Late"}, {1, "Setup"},
                                                       {2, "Vanished"}, {3, "Open"}, {1, "AfterLoad"}};
        int order = 0;
        for (auto& method : methods)
        {
            RuntimeInitializeOnLoadManager::ClassMethodInfo info;
            info.m_ClassIndex = method.first;
            info.m_MethodName = method.second;
            info.m_OrderNumber = 100 - order++; // order numbers never reorder the lists
            m.m_ClassMethodInfos.push_back(info);
        }
        m.m_BeforeOrreryMethodExecutionOrders = {0};
        m.m_AfterOrreryMethodExecutionOrders = {1};
        m.m_BeforeMethodExecutionOrders = {2, 3, 4};
        m.m_AfterMethodExecutionOrders = {5};
    }

    RecordingScripting m_Scripting;
    RuntimeInitializeOnLoadManager* m_Manager;
    Object* m_Previous;
};

TEST_F(RuntimeInitializeOnLoadTest, EmptyListsRunNothingAtEitherMoment)
{
    m_Manager->ExecuteInitializeOnLoad(kBeforeSceneLoad);
    m_Manager->ExecuteInitializeOnLoad(kAfterSceneLoad);
    EXPECT_TRUE(m_Scripting.calls.empty());
}

TEST_F(RuntimeInitializeOnLoadTest, EngineMethodsRunFirstAndMissingClassesAreSkipped)
{
    Fill();
    m_Manager->ExecuteInitializeOnLoad(kBeforeSceneLoad);
    EXPECT_EQ((std::vector<std::string>{"OrreryEngine.dll:OrreryEngine.Boot::Early", "Game.dll:.Fishing::Setup",
                                        "Game.dll:.Menus::Open"}),
              m_Scripting.calls);

    m_Scripting.calls.clear();
    m_Manager->ExecuteInitializeOnLoad(RuntimeInitializeLoadType(7)); // any value but 1 is after loading
    EXPECT_EQ((std::vector<std::string>{"OrreryEngine.dll:OrreryEngine.Boot::Late", "Game.dll:.Fishing::AfterLoad"}),
              m_Scripting.calls);
}

TEST_F(RuntimeInitializeOnLoadTest, OnlyTheFirstSceneAndModeFourRunTheBeforeWakeMethods)
{
    Fill();
    AwakeFromLoadQueue queue(kMemTempAlloc);
    struct Case
    {
        int mode;
        size_t calls;
    } cases[] = {{0, 0}, {1, 0}, {2, 3}, {3, 0}, {4, 3}, {5, 0}};
    for (const Case& c : cases)
    {
        m_Scripting.calls.clear();
        // Through the list the class registered at start-up, as the scene loader raises it.
        GlobalCallbacks::Get().sceneLoadedBeforeAwake.Invoke(0, queue, c.mode);
        EXPECT_EQ(c.calls, m_Scripting.calls.size()) << "mode " << c.mode;
    }
}

TEST_F(RuntimeInitializeOnLoadTest, IndicesOutsideTheirTablesSkipTheEntryWithAnError)
{
    Fill();
    m_Manager->m_ClassMethodInfos[2].m_ClassIndex = 9;
    m_Manager->m_ClassInfos[3].m_NamespaceIndex = -1;
    m_Manager->m_ClassInfos[0].m_AssemblyNameIndex = 2;
    m_Manager->m_BeforeMethodExecutionOrders = {-1, 6, 2, 4, 5};
    m_Manager->m_BeforeOrreryMethodExecutionOrders = {0};
    LogCapture log;
    m_Manager->ExecuteInitializeOnLoad(kBeforeSceneLoad);
    EXPECT_EQ(std::vector<std::string>{"Game.dll:.Fishing::AfterLoad"}, m_Scripting.calls);
    EXPECT_EQ(5u, log.Count());
}

TEST_F(RuntimeInitializeOnLoadTest, StoredFormRoundTripsExactlyAndTolerantly)
{
    Fill();
    const std::vector<uint8_t> bytes = transfer_test_support::WriteObject(*m_Manager);
    // The first list: count 2, then "OrreryEngine.dll" (16 bytes) and "Game.dll" (8).
    ASSERT_GE(bytes.size(), 36u);
    int32_t count = 0;
    std::memcpy(&count, bytes.data(), 4);
    EXPECT_EQ(2, count);
    EXPECT_EQ(0, std::memcmp(bytes.data() + 8, "OrreryEngine.dll", 16));

    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeTransfer generate(tree, kNoTransferInstructionFlags, m_Manager, sizeof(*m_Manager));
    m_Manager->VirtualRedirectTransfer(generate);
    const std::string described = transfer_test_support::DescribeTree(tree);
    for (const char* expected :
         {"m_ClassInfos (vector)", "data (ClassInfo)", "m_IsOrreryClass (bool)", "data (ClassMethodInfo)",
          "m_OrderNumber (int)", "m_AfterMethodExecutionOrders (vector)"})
        EXPECT_NE(std::string::npos, described.find(expected)) << expected << "\n" << described;

    for (bool tolerant : {false, true})
    {
        RuntimeInitializeOnLoadManager* copy = Object::Produce<RuntimeInitializeOnLoadManager>();
        const size_t end = tolerant ? transfer_test_support::SafeReadObject(*copy, tree, bytes)
                                    : transfer_test_support::ReadObject(*copy, bytes);
        EXPECT_EQ(bytes.size(), end);
        EXPECT_EQ(bytes, transfer_test_support::WriteObject(*copy)) << "tolerant " << tolerant;
        ASSERT_EQ(4u, copy->m_ClassInfos.size());
        EXPECT_TRUE(copy->m_ClassInfos[0].m_IsOrreryClass);
        EXPECT_EQ(core::string("Menus"), copy->m_ClassInfos[3].m_ClassName);
        EXPECT_EQ(95, copy->m_ClassMethodInfos[5].m_OrderNumber);
        EXPECT_EQ((std::vector<int32_t>{2, 3, 4}), copy->m_BeforeMethodExecutionOrders);
        DestroySingleObject(copy);
    }
}
} // namespace runtime_initialize_on_load_tests
