/*
 * Tests the global table that maps slot numbers to engine managers, and the defaults of the
 * manager base classes. The fixture copies the slots before each test and writes them back
 * afterwards, so a test may overwrite slots of the live context. The tests go from the fixed
 * numbering, through the class table, to storing, reading and clearing pointers. Managers made by
 * a test are destroyed inside it, which also takes them out of the slots before the saved pointers
 * return.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <algorithm>
#include <iterator>

namespace manager_context_tests
{
// Saves the global slots and gives them back, so tests can use the real context.
class ManagerContextTest : public testing::Test
{
protected:
    // Runs before each test, not once per program, so the class initialization has to tolerate
    // being repeated.
    void SetUp() override
    {
        ManagerContextInitializeClasses();
        for (int i = 0; i < ManagerContext::kManagerCount; ++i)
            m_Saved[i] = GetManagerContext().m_Managers[i];
    }
    // Also runs when an ASSERT ends a test early, so a failure doesn't leave test managers in the
    // slots for the next test.
    void TearDown() override
    {
        for (int i = 0; i < ManagerContext::kManagerCount; ++i)
            SetManagerPtrInContext(i, m_Saved[i]);
    }

    // Plain pointers without ownership. A test must destroy only managers it produced itself, or
    // TearDown would put back a pointer to a dead object.
    Object* m_Saved[ManagerContext::kManagerCount] = {};
};

TEST_F(ManagerContextTest, SlotsNameTheirClassesAndFileIDs)
{
    struct Case
    {
        // The enum constant goes in slot and the expected literal in number, so renumbering the
        // enum fails here instead of silently moving the file IDs.
        int slot;
        int number;
        const char* className;
    };
    const Case cases[] = {{ManagerContext::kPlayerSettings, 0, "PlayerSettings"},
                          {ManagerContext::kTagManager, 2, "TagManager"},
                          {ManagerContext::kGraphicsSettings, 6, "GraphicsSettings"},
                          {ManagerContext::kBuildSettings, 10, "BuildSettings"},
                          {ManagerContext::kRuntimeInitializeOnLoadManager, 18, "RuntimeInitializeOnLoadManager"},
                          {ManagerContext::kPerformanceReportingManager, 23, "PerformanceReportingManager"},
                          {ManagerContext::kOcclusionCullingSettings, 24, "OcclusionCullingSettings"},
                          {ManagerContext::kNavMeshSettings, 27, "NavMeshSettings"}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.number, c.slot) << c.className;
        EXPECT_STREQ(c.className, ManagerContext::GetSlotClassName(c.slot));
        // File IDs start at 1, one above the slot: slot 2 gives 3 and slot 27 gives 28.
        EXPECT_EQ(int64_t(c.number) + 1, GetGlobalManagerLocalFileID(c.slot));
    }
    // The valid range is 0 to 27; the numbers just outside it on both sides give null, not a
    // neighbour's name.
    EXPECT_EQ(nullptr, ManagerContext::GetSlotClassName(-1));
    EXPECT_EQ(nullptr, ManagerContext::GetSlotClassName(28));
}

TEST_F(ManagerContextTest, TypeSlotsHoldTheRegisteredClassesOnly)
{
    // Slots that have a class name but no registered type. Once such a class is registered, its
    // number has to leave this list.
    const int missing[] = {15, 16, 17, 20, 22, 23, 24, 27};
    const ManagerContext& context = GetManagerContext();
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
    {
        const bool isMissing = std::find(std::begin(missing), std::end(missing), slot) != std::end(missing);
        if (isMissing)
        {
            EXPECT_EQ(nullptr, context.m_ManagerTypes[slot]) << slot;
            continue;
        }
        // Has to be an ASSERT, because the next two lines dereference the type.
        ASSERT_NE(nullptr, context.m_ManagerTypes[slot]) << slot;
        EXPECT_STREQ(ManagerContext::GetSlotClassName(slot), context.m_ManagerTypes[slot]->GetName());
        EXPECT_TRUE(context.m_ManagerTypes[slot]->IsDerivedFrom(TypeOf<GameManager>())) << slot;
    }
    EXPECT_EQ(TypeOf<TagManager>(), context.m_ManagerTypes[ManagerContext::kTagManager]);
}

TEST_F(ManagerContextTest, StoresAndReadsManagers)
{
    TagManager* manager = Object::Produce<TagManager>();
    ASSERT_NE(manager, nullptr);

    // Empties the slot first, since the live context may already hold a manager there.
    SetManagerPtrInContext(ManagerContext::kRenderSettings, nullptr);
    EXPECT_FALSE(IsManagerContextAvailable(ManagerContext::kRenderSettings));
    EXPECT_EQ(nullptr, GetManagerFromContext(ManagerContext::kRenderSettings));

    // The slot accepts a TagManager although it is meant for another class: storing goes by number
    // and doesn't compare types.
    SetManagerPtrInContext(ManagerContext::kRenderSettings, manager);
    EXPECT_TRUE(IsManagerContextAvailable(ManagerContext::kRenderSettings));
    EXPECT_EQ(manager, GetManagerFromContext(ManagerContext::kRenderSettings));
    EXPECT_EQ(manager, GetManagerPtrFromContext(ManagerContext::kRenderSettings));
    EXPECT_EQ(manager, GetGameManagerIfExists(ManagerContext::kRenderSettings));
    // Only slot 2 answers the typed getter.
    SetManagerPtrInContext(ManagerContext::kTagManager, nullptr);
    // The manager still sits in the render settings slot here, so null shows that the getter reads
    // its own slot and doesn't search by type.
    EXPECT_EQ(nullptr, GetTagManager());

    DestroySingleObject(manager);
}

TEST_F(ManagerContextTest, SlotNumbersOutOfRangeAreLoggedAndIgnored)
{
    LogCapture log;
    // One below the range, the first number past the last slot 27, and one far outside.
    for (int slot : {-1, 28, 1000})
    {
        SetManagerPtrInContext(slot, nullptr);
        EXPECT_EQ(nullptr, GetManagerFromContext(slot));
        EXPECT_EQ(nullptr, GetGameManagerIfExists(slot));
        EXPECT_FALSE(IsManagerContextAvailable(slot));
    }
    // Three slot numbers with four calls each make twelve calls but nine errors, so not every call
    // logs.
    EXPECT_EQ(9u, log.Count());
    for (const LogCapture::Line& line : log.Get())
        EXPECT_EQ(kLogTypeError, line.type);
    EXPECT_TRUE(log.Contains("Manager context slot 28 is out of range"));
}

// One manager fills two slots and a second one fills a third. Clearing therefore has to go by
// pointer through the table: stopping at the first match would leave a dangling entry, and
// clearing too much would lose the other manager.
TEST_F(ManagerContextTest, DestroyingAManagerEmptiesEverySlotThatHoldsIt)
{
    TagManager* manager = Object::Produce<TagManager>();
    TagManager* other = Object::Produce<TagManager>();
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(other, nullptr);
    SetManagerPtrInContext(ManagerContext::kTagManager, manager);
    SetManagerPtrInContext(ManagerContext::kMonoManager, manager);
    SetManagerPtrInContext(ManagerContext::kTimeManager, other);
    EXPECT_EQ(manager, GetTagManager());

    DestroySingleObject(manager);
    EXPECT_FALSE(IsManagerContextAvailable(ManagerContext::kTagManager));
    EXPECT_FALSE(IsManagerContextAvailable(ManagerContext::kMonoManager));
    EXPECT_EQ(nullptr, GetTagManager());
    EXPECT_EQ(other, GetManagerFromContext(ManagerContext::kTimeManager));

    DestroySingleObject(other);
    EXPECT_FALSE(IsManagerContextAvailable(ManagerContext::kTimeManager));
}

// Uses no fixture, as it stores nothing in the context.
TEST(GameManagerTest, BaseClassesAnswerTheirDefaults)
{
    EXPECT_TRUE(TypeOf<GameManager>()->IsAbstract());
    EXPECT_TRUE(TypeOf<GlobalGameManager>()->IsAbstract());
    EXPECT_TRUE(TypeOf<LevelGameManager>()->IsAbstract());
    EXPECT_EQ(9, TypeOf<GameManager>()->GetPersistentTypeID());
    EXPECT_EQ(6, TypeOf<GlobalGameManager>()->GetPersistentTypeID());
    EXPECT_EQ(3, TypeOf<LevelGameManager>()->GetPersistentTypeID());
    // An abstract class can't be instantiated, so producing one yields null rather than an object.
    EXPECT_EQ(nullptr, Object::Produce(TypeOf<GameManager>(), TypeOf<GlobalGameManager>(), 0, kMemBaseObject,
                                       kCreateObjectDefault));

    TagManager* manager = Object::Produce<TagManager>();
    ASSERT_NE(manager, nullptr);
    GameManager* asGameManager = manager;
    EXPECT_TRUE(asGameManager->ShouldWriteForBuild());
    // Nothing is compared for these two calls; they only have to return, and the world must still
    // count as playing afterwards.
    asGameManager->NetworkUpdate();
    asGameManager->NetworkOnApplicationQuit();
    EXPECT_TRUE(IsWorldPlaying());
    DestroySingleObject(manager);
}
} // namespace manager_context_tests
