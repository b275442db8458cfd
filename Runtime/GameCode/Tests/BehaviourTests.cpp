/*
 * Checks when behaviours join and leave the update managers and in which order a pass calls them.
 * The fixture builds test behaviours that append their calls to one shared log; a typical test
 * clears it after set-up, runs a pass and compares the whole log. Changes in the middle of a pass
 * are made from the onUpdate hooks. The managers are the process-wide ones except where a test
 * makes its own, so the fixture destroys what it made before the next test runs.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/RecordingTransfer.h"
#include "Runtime/GameCode/FrameClock.h"
#include "Runtime/GameCode/Tests/BehaviourTestSupport.h"

namespace behaviour_tests
{
class BehaviourTest : public testing::Test
{
protected:
    // A fatal failure here keeps the test body from running and calling through a null manager.
    void SetUp() override { ASSERT_NE(GetBehaviourManager(), nullptr); }
    void TearDown() override
    {
        // Game objects go first and take their components with them, so m_Loose may hold only
        // behaviours that were never attached to one; an attached one would be destroyed twice.
        for (GameObject* gameObject : m_GameObjects)
            DestroyTestGameObject(gameObject);
        for (Object* object : m_Loose)
            DestroyTestObject(object);
        // The flag is global and outlives the fixture, so it goes back to its starting value for
        // the next test.
        SetWorldPlayingThisFrame(true);
    }

    GameObject* MakeGameObject(bool active = true)
    {
        // Deactivation happens while the game object is still empty, so a behaviour attached later
        // to an inactive one logs neither "add" nor "remove".
        GameObject* gameObject = NewActiveGameObject("go");
        if (!active)
            gameObject->Deactivate();
        m_GameObjects.push_back(gameObject);
        return gameObject;
    }
    // A behaviour on its own game object (active unless asked otherwise).
    TestBehaviour* MakeBehaviour(const char* name, int order = 0, bool active = true)
    {
        TestBehaviour* behaviour = NewTestBehaviour(m_Log, name, order);
        // Attaching to an active game object makes the behaviour join at once, so the log already
        // holds its "add" line on return. That is why tests clear the log afterwards.
        MakeGameObject(active)->AddComponentInternal(behaviour);
        return behaviour;
    }
    TestBehaviour* MakeLooseBehaviour(const char* name)
    {
        TestBehaviour* behaviour = NewTestBehaviour(m_Log, name);
        m_Loose.push_back(behaviour);
        return behaviour;
    }
    static void RunFrame()
    {
        GetFixedBehaviourManager()->Update();
        GetBehaviourManager()->Update();
        GetLateBehaviourManager()->Update();
    }

    CallLog m_Log;
    std::vector<GameObject*> m_GameObjects;
    std::vector<Object*> m_Loose;
};

TEST_F(BehaviourTest, AddedExactlyWhenEnabledAndActive)
{
    struct Case
    {
        bool active;
        bool enabled;
        bool added;
    };
    const Case cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
    for (const Case& c : cases)
    {
        TestBehaviour* behaviour = NewTestBehaviour(m_Log, "b");
        // The switch is set before attaching, so each case tests the state found on joining, not a
        // later change.
        behaviour->SetEnabled(c.enabled);
        MakeGameObject(c.active)->AddComponentInternal(behaviour);
        EXPECT_EQ(c.added, behaviour->IsAddedToManager()) << c.active << c.enabled;
        EXPECT_EQ(c.added, behaviour->IsInAnyList()) << c.active << c.enabled;
        EXPECT_EQ(c.enabled, behaviour->GetEnabled());
    }
}

TEST_F(BehaviourTest, SetEnabledCallsOnlyOnChange)
{
    TestBehaviour* behaviour = MakeBehaviour("b");
    m_Log.clear();
    behaviour->SetEnabled(true);
    EXPECT_TRUE(m_Log.empty());

    behaviour->SetEnabled(false);
    behaviour->SetEnabled(false);
    behaviour->SetEnabled(true);
    // Three calls but two changes: the second SetEnabled(false) finds the switch already off and
    // logs nothing.
    EXPECT_EQ((CallLog{"remove b", "add b"}), m_Log);
}

TEST_F(BehaviourTest, DisablingOnInactiveGameObjectChangesOnlyTheSwitch)
{
    TestBehaviour* behaviour = MakeBehaviour("b", 0, false);
    m_Log.clear();
    behaviour->SetEnabled(false);
    EXPECT_TRUE(m_Log.empty());
    EXPECT_FALSE(behaviour->GetEnabled());

    // Activating the game object does not add a disabled behaviour.
    behaviour->GetGameObject().Activate();
    EXPECT_TRUE(m_Log.empty());
    behaviour->SetEnabled(true);
    EXPECT_EQ((CallLog{"add b"}), m_Log);
}

TEST_F(BehaviourTest, WithoutGameObjectNeverAdded)
{
    TestBehaviour* behaviour = MakeLooseBehaviour("b");
    // Waking and switching on are both occasions to join; without a game object neither may do so.
    behaviour->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    behaviour->SetEnabled(false);
    behaviour->SetEnabled(true);
    EXPECT_FALSE(behaviour->IsAddedToManager());
    EXPECT_TRUE(m_Log.empty());
}

TEST_F(BehaviourTest, ActivationJoinsAndDeactivationLeaves)
{
    TestBehaviour* behaviour = MakeBehaviour("b");
    GameObject& gameObject = behaviour->GetGameObject();
    m_Log.clear();

    gameObject.Deactivate();
    EXPECT_FALSE(behaviour->IsAddedToManager());
    EXPECT_FALSE(behaviour->IsInAnyList());
    // This frame finds no node to call, so the expected log has nothing between "remove b" and
    // "add b".
    RunFrame();
    gameObject.Activate();
    RunFrame();
    EXPECT_EQ((CallLog{"remove b", "add b", "fixed b", "update b", "late b"}), m_Log);
}

TEST_F(BehaviourTest, EveryManagerCallsInExecutionOrderThenJoiningOrder)
{
    // Created out of order on purpose: sorting gives -100, 0, 0, 100, and the two zeros keep the
    // order in which they were attached.
    MakeBehaviour("zero-a", 0);
    MakeBehaviour("late", 100);
    MakeBehaviour("early", -100);
    MakeBehaviour("zero-b", 0);
    m_Log.clear();

    RunFrame();
    // RunFrame finishes one manager's whole pass before it starts the next, so the log is grouped
    // by phase and sorted by execution order within each.
    const CallLog expected = {"fixed early",  "fixed zero-a",  "fixed zero-b",  "fixed late",
                              "update early", "update zero-a", "update zero-b", "update late",
                              "late early",   "late zero-a",   "late zero-b",   "late late"};
    EXPECT_EQ(expected, m_Log);

    // The order holds from frame to frame.
    m_Log.clear();
    GetBehaviourManager()->Update();
    EXPECT_EQ((CallLog{"update early", "update zero-a", "update zero-b", "update late"}), m_Log);
}

TEST_F(BehaviourTest, DisabledBeforeItsTurnIsSkipped)
{
    TestBehaviour* first = MakeBehaviour("first");
    TestBehaviour* second = MakeBehaviour("second");
    // Runs inside the pass, after "update first" is logged and while second still waits for its
    // turn.
    first->onUpdate = [second] { second->SetEnabled(false); };
    m_Log.clear();

    GetBehaviourManager()->Update();
    EXPECT_EQ((CallLog{"update first", "remove second"}), m_Log);
}

TEST_F(BehaviourTest, DestroyedBeforeItsTurnIsSkipped)
{
    TestBehaviour* first = MakeBehaviour("first");
    TestBehaviour* second = MakeBehaviour("second");
    TestBehaviour* third = MakeBehaviour("third");
    // Only the component goes; its game object stays in m_GameObjects and is destroyed, empty, in
    // TearDown.
    first->onUpdate = [second] { DestroyTestObject(second); };
    m_Log.clear();

    GetBehaviourManager()->Update();
    EXPECT_EQ((CallLog{"update first", "remove second", "update third"}), m_Log);
    m_Log.clear();
    first->onUpdate = nullptr;
    GetBehaviourManager()->Update();
    EXPECT_EQ((CallLog{"update first", "update third"}), m_Log);
    (void)third;
}

TEST_F(BehaviourTest, DisabledAfterItsTurnLeavesTheList)
{
    TestBehaviour* first = MakeBehaviour("first");
    TestBehaviour* second = MakeBehaviour("second");
    // By now first has had its turn, so its node is behind the pass; it must still be unlinked
    // from wherever the pass keeps visited nodes.
    second->onUpdate = [first] { first->SetEnabled(false); };
    m_Log.clear();
    GetBehaviourManager()->Update();
    EXPECT_EQ((CallLog{"update first", "update second", "remove first"}), m_Log);
    EXPECT_FALSE(first->IsInAnyList());
    m_Log.clear();
    GetBehaviourManager()->Update();
    EXPECT_EQ((CallLog{"update second"}), m_Log);
}

TEST_F(BehaviourTest, ReenabledDuringItsOwnUpdateWaitsForTheNextPassAtTheEnd)
{
    TestBehaviour* first = MakeBehaviour("first");
    MakeBehaviour("second");
    MakeBehaviour("third");
    // Limits the toggle to the first pass; otherwise the second log would again contain "remove
    // first" and "add first".
    bool once = true;
    first->onUpdate = [first, &once]
    {
        if (!once)
            return;
        once = false;
        first->SetEnabled(false);
        first->SetEnabled(true);
    };
    m_Log.clear();

    GetBehaviourManager()->Update();
    EXPECT_EQ((CallLog{"update first", "remove first", "add first", "update second", "update third"}), m_Log);
    m_Log.clear();
    GetBehaviourManager()->Update();
    // Joining again put first behind second and third within order 0, so it now runs last.
    EXPECT_EQ((CallLog{"update second", "update third", "update first"}), m_Log);
}

TEST_F(BehaviourTest, AddedDuringAPassWaitsEvenWhenItsOrderComesLater)
{
    TestBehaviour* first = MakeBehaviour("first", 0);
    // Both start on inactive game objects, so neither has joined when the pass begins.
    TestBehaviour* laterSameOrder = MakeBehaviour("same", 0, false);
    TestBehaviour* laterNewOrder = MakeBehaviour("new-order", 50, false);
    first->onUpdate = [&]
    {
        laterSameOrder->GetGameObject().Activate();
        laterNewOrder->GetGameObject().Activate();
    };
    m_Log.clear();

    GetBehaviourManager()->Update();
    // Order 50 lies after the running order 0, yet new-order is not called either: newcomers wait
    // in a pending list until a later pass takes them in.
    EXPECT_EQ((CallLog{"update first", "add same", "add new-order"}), m_Log);
    m_Log.clear();
    first->onUpdate = nullptr;
    GetBehaviourManager()->Update();
    EXPECT_EQ((CallLog{"update first", "update same", "update new-order"}), m_Log);
}

TEST_F(BehaviourTest, FixedStepRunsOnlyWhileTheWorldPlays)
{
    MakeBehaviour("b");
    m_Log.clear();

    SetWorldPlayingThisFrame(false);
    FixedUpdateScriptRunBehaviourFixedUpdateRegistrator::Forward();
    UpdateScriptRunBehaviourUpdateRegistrator::Forward();
    PreLateUpdateScriptRunBehaviourLateUpdateRegistrator::Forward();
    EXPECT_EQ((CallLog{"update b", "late b"}), m_Log);

    m_Log.clear();
    SetWorldPlayingThisFrame(true);
    FixedUpdateScriptRunBehaviourFixedUpdateRegistrator::Forward();
    EXPECT_EQ((CallLog{"fixed b"}), m_Log);
}

TEST_F(BehaviourTest, AddBehaviourMovesANodeFromAnyList)
{
    TestBehaviour* behaviour = MakeLooseBehaviour("b");
    // A separate manager lets the test call IntegrateLists by hand and look at the pending and
    // active lists between steps.
    BehaviourManager manager;
    manager.AddBehaviour(behaviour->GetUpdateNode(), 1);
    // A node is in one list at a time, so this second call has to take it out of order 1's pending
    // list.
    manager.AddBehaviour(behaviour->GetUpdateNode(), 2);
    EXPECT_TRUE(manager.GetPendingList(1)->empty());
    EXPECT_EQ(1u, manager.GetPendingList(2)->size_slow());

    manager.IntegrateLists();
    EXPECT_TRUE(manager.GetPendingList(2)->empty());
    EXPECT_EQ(1u, manager.GetActiveList(2)->size_slow());
    // An order once used keeps its lists.
    EXPECT_NE(nullptr, manager.GetActiveList(1));
    // Order 3 was never used, so it has no list at all, unlike order 1, whose list exists but is
    // empty.
    EXPECT_EQ(nullptr, manager.GetActiveList(3));
}

TEST_F(BehaviourTest, DestroyedManagerLeavesNoNodeLinkedToIt)
{
    TestBehaviour* behaviour = MakeLooseBehaviour("b");
    {
        // The scope ends the manager while the node is still in its active list; a node left
        // linked would point at a list that no longer exists.
        BehaviourManager manager;
        manager.AddBehaviour(behaviour->GetUpdateNode(), 0);
        manager.IntegrateLists();
    }
    EXPECT_FALSE(behaviour->GetUpdateNode().IsInList());
}

TEST_F(BehaviourTest, SafeIteratorLeftEarlyHandsEveryNodeBack)
{
    struct Item
    {
        int value;
    };
    Item items[4] = {{0}, {1}, {2}, {3}};
    ListNode<Item> nodes[4] = {ListNode<Item>(&items[0]), ListNode<Item>(&items[1]), ListNode<Item>(&items[2]),
                               ListNode<Item>(&items[3])};
    List<ListNode<Item>> list;
    for (ListNode<Item>& node : nodes)
        list.push_back(node);
    {
        // Two of the four steps are taken before the scope ends, so the iterator's destructor must
        // put back visited and unvisited nodes alike, in their first order.
        SafeIterator<List<ListNode<Item>>> it(list);
        ASSERT_TRUE(it.Next());
        ASSERT_TRUE(it.Next());
        // Next has to be called before the first read, so the second call stands on item 1.
        EXPECT_EQ(1, (*it)->value);
    }
    std::vector<int> order;
    for (ListNode<Item>& node : list)
        order.push_back(node->value);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), order);
    list.clear();
}

TEST_F(BehaviourTest, TransferWritesTheEnabledSwitchAfterTheComponentFields)
{
    TestBehaviour* behaviour = MakeBehaviour("b");
    behaviour->SetEnabled(false);
    RecordingTransfer transfer;
    behaviour->VirtualRedirectTransfer(transfer);

    const RecordingTransfer::Entry* gameObject = transfer.Find("m_GameObject");
    const RecordingTransfer::Entry* enabled = transfer.Find("m_Enabled");
    ASSERT_NE(nullptr, gameObject);
    ASSERT_NE(nullptr, enabled);
    // Comparing the entries' addresses stands for comparing the order in which the fields were
    // transferred.
    EXPECT_LT(gameObject, enabled);
    EXPECT_STREQ("UInt8", enabled->typeName.c_str());
    EXPECT_STREQ("0", enabled->value.c_str());
    // Comparing the masked value with the mask demands both bits; a test for non-zero would accept
    // one alone.
    EXPECT_EQ(0x101u, enabled->metaFlags & 0x101u);
    EXPECT_NE(0u, enabled->metaFlags & kAlignBytesFlag);
    // Being added follows from the game object and the switch at run time, so it must not be
    // written.
    EXPECT_EQ(nullptr, transfer.Find("m_IsAdded"));
}
} // namespace behaviour_tests
