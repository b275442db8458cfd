// The state machine behaviour player: which behaviours of a state get a message, in
// which order, with which arguments, and what stops the delivery.
#include <gtest/gtest.h>

#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Animation/StateMachineBehaviourPlayer.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Director/Tests/DirectorTestSupport.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Tests/StateMachineBehaviourTestScripts.h"
#include "Runtime/BaseClasses/GameObject.h"

#include "Runtime/Mono/MonoScriptCache.h"

#include <string>
#include <utility>
#include <vector>

namespace state_machine_behaviour_player_tests
{
using behaviour_test_scripts::Received;
using behaviour_test_scripts::Record;

// Stands in for the animator's side of the player. The getters hand out references to public
// members, so a test changes what the player finds by writing to those members, even while a
// delivery is running.
class Sender : public IStateMachineBehaviourSender
{
public:
    bool IsInitialized() const override { return m_Initialized; }
    bool HasStateMachineBehaviour() const override { return !m_Behaviours.empty(); }
    const dynamic_array<PPtr<MonoBehaviour>>& GetStateMachineBehaviours() const override { return m_Behaviours; }
    const StateMachineBehaviourVectorDescription* GetStateMachineBehaviourVectorDescription() const override
    {
        return &m_Description;
    }
    // Adds one key of state id and layer with its run of indices into m_Behaviours. The runs of
    // all keys lie end to end in one array: Attach(55, 1, {0, 1, 2, 7}) takes start 0 and count 4,
    // and a following Attach(55, 0, {1}) takes start 4 and count 1. The indices are not checked
    // here.
    void Attach(uint32_t id, int32_t layer, std::initializer_list<uint32_t> indices)
    {
        StateKey key;
        key.m_StateID = id;
        key.m_LayerIndex = layer;
        StateRange range;
        // Read before the indices are appended; afterwards the size would point past this key's
        // own run.
        range.m_StartIndex = uint32_t(m_Description.m_StateMachineBehaviourIndices.size());
        range.m_Count = uint32_t(indices.size());
        for (uint32_t index : indices)
            m_Description.m_StateMachineBehaviourIndices.push_back(index);
        m_Description.m_StateMachineBehaviourRanges.insert_one(std::make_pair(key, range));
    }

    // A behaviour can clear this during a call, because a test may store its address in
    // Record().stopSender.
    bool m_Initialized = true;
    dynamic_array<PPtr<MonoBehaviour>> m_Behaviours{kMemDynamicArray};
    StateMachineBehaviourVectorDescription m_Description;
};

class StateMachineBehaviourPlayerTest : public director_test::DirectorFixture
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(director_test::StartScriptingOnce()); }
    void SetUp() override
    {
        DirectorFixture::SetUp();
        // The record is a function static that outlives a test, so what the previous test left,
        // including its stopSender pointer, has to go first.
        Record() = Received();
        m_Animated = CreateGameObject("Animated", "Transform", "Animator", nullptr);
        m_Playable = NewGraph()->ConstructPlayable<director_test::RecordingPlayable>(kDirectorPlayerAny, "c");
        m_Player.SetAnimator(m_Animated->QueryComponentByType(TypeOf<Animator>()));
        m_Player.SetControllerPlayable(m_Playable);
    }
    void TearDown() override
    {
        for (MonoBehaviour* behaviour : m_Owned)
            DestroyObjectHighLevel(behaviour);
        DestroyObjectHighLevel(m_Animated);
        DirectorFixture::TearDown();
    }
    // Creates a behaviour of a class from the test script assembly. Its position in m_Behaviours
    // follows the order of the Add calls, and that position is the index Attach expects.
    MonoBehaviour* Add(const char* className)
    {
        MonoBehaviour* behaviour = Object::Produce<MonoBehaviour>();
        // The class is set before the awake call; the first test checks that a script instance
        // exists afterwards.
        behaviour->SetClass(scripting_class_from_fullname("BehaviourTestScripts.dll", "BehaviourTests", className));
        behaviour->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        // The sender refers to the behaviour by instance ID only, so the raw pointer is kept here
        // for TearDown to destroy.
        m_Owned.push_back(behaviour);
        m_Sender.m_Behaviours.push_back(PPtr<MonoBehaviour>(behaviour->GetInstanceID()));
        return behaviour;
    }
    // Fills in just the full path hash, which is matched with the id given to Attach: Info(55) on
    // layer 1 finds the key (55, 1).
    static AnimatorStateInfo Info(int32_t fullPath)
    {
        AnimatorStateInfo info;
        info.m_FullPathHash = fullPath;
        return info;
    }

    GameObject* m_Animated = nullptr;
    Playable* m_Playable = nullptr;
    Sender m_Sender;
    // Keeps the address of m_Sender, which is declared earlier and so is built before the player
    // and destroyed after it.
    StateMachineBehaviourPlayer m_Player{&m_Sender};
    std::vector<MonoBehaviour*> m_Owned;
};

TEST_F(StateMachineBehaviourPlayerTest, AStatesEnabledBehavioursGetTheMessageInOrderWithTheHandleWhereAsked)
{
    Add("Entering");
    // Index 1 has the method but is disabled, so it tells skipping a disabled behaviour from
    // skipping one without the method.
    Add("Updating")->SetEnabled(false);
    Add("Updating");
    ASSERT_NE(nullptr, static_cast<MonoBehaviour*>(m_Sender.m_Behaviours[0])->GetInstance());
    // A premise of the handle checks below: the method cached for Entering takes four arguments.
    ASSERT_EQ(4, scripting_method_get_argument_count(
                     static_cast<MonoBehaviour*>(m_Sender.m_Behaviours[0])->GetScriptCache()->methods[22]));
    m_Sender.Attach(55, 1, {0, 1, 2, 7}); // 7: no such behaviour
    m_Sender.Attach(55, 0, {1});

    EXPECT_TRUE(m_Player.FireStateBehaviour(Info(55), 1, marionet::statemachine::kOnStateEnter));
    // Indices 0 and 2 remain, in the order of the key's list. The disabled 1 and the out-of-range
    // 7 are passed over without ending the delivery.
    ASSERT_EQ((std::vector<std::string>{"Entering.OnStateEnter 55", "Updating.OnStateEnter"}), Record().calls);
    // Four parameters: the layer, then the controller playable's handle.
    ASSERT_EQ(3u, Record().values.size());
    // Entering pushes two values, layer and version, and Updating pushes one, its layer; hence
    // three values from two calls.
    EXPECT_EQ(1, Record().values[0]);
    EXPECT_EQ(int32_t(m_Playable->Handle().m_Version), Record().values[1]);
    EXPECT_EQ(1, Record().values[2]);
    EXPECT_NE(nullptr, Record().animator) << "the animator's script object";

    // Three parameters: no handle.
    Record() = Received();
    // One receiver is enough for a true result: Updating has no OnStateExit.
    EXPECT_TRUE(m_Player.FireStateBehaviour(Info(55), 1, marionet::statemachine::kOnStateExit));
    EXPECT_EQ((std::vector<std::string>{"Entering.OnStateExit"}), Record().calls);
    EXPECT_EQ((std::vector<int32_t>{1}), Record().values);

    // No behaviour has the method, the key's only one is disabled, or there is no key.
    Record() = Received();
    EXPECT_FALSE(m_Player.FireStateBehaviour(Info(55), 1, marionet::statemachine::kOnStateUpdate));
    EXPECT_FALSE(m_Player.FireStateBehaviour(Info(55), 0, marionet::statemachine::kOnStateEnter));
    EXPECT_FALSE(m_Player.FireStateBehaviour(Info(56), 1, marionet::statemachine::kOnStateEnter));
    EXPECT_TRUE(Record().calls.empty());
}

TEST_F(StateMachineBehaviourPlayerTest, AStateMachineMessageCarriesItsIdAndAnUnknownIdIsLoggedPerBehaviour)
{
    Add("Entering");
    Add("Updating");
    m_Sender.Attach(900, 2, {0, 1});
    m_Player.FireStateMachineBehaviour(900, 2, marionet::statemachine::kOnStateMachineEnter);
    // Updating is attached to the same key but registers no such method, so it adds nothing.
    EXPECT_EQ((std::vector<std::string>{"Entering.OnStateMachineEnter"}), Record().calls);
    EXPECT_EQ((std::vector<int32_t>{900, int32_t(m_Playable->Handle().m_Version)}), Record().values);

    Record() = Received();
    // Created after the first delivery, so it counts the messages of the next call only.
    LogCapture log;
    EXPECT_FALSE(m_Player.FireStateBehaviour(Info(900), 2, 3));
    // Two behaviours are attached to (900, 2), and each one gives a log entry.
    ASSERT_EQ(2u, log.Count());
    EXPECT_TRUE(log.Contains("Unknow Message ID: 3"));
    EXPECT_TRUE(Record().calls.empty());
}

TEST_F(StateMachineBehaviourPlayerTest, ABehaviourThatStopsTheSenderEndsTheDelivery)
{
    Add("Entering");
    Add("Updating");
    m_Sender.Attach(7, 0, {0, 1});
    // Entering writes false through this pointer inside its OnStateEnter, before the player gets
    // to Updating.
    Record().stopSender = &m_Sender.m_Initialized;
    // Still true, as one behaviour was called before the sender stopped.
    EXPECT_TRUE(m_Player.FireStateBehaviour(Info(7), 0, marionet::statemachine::kOnStateEnter));
    EXPECT_EQ((std::vector<std::string>{"Entering.OnStateEnter 7"}), Record().calls);
    EXPECT_FALSE(m_Player.IsSenderEnabled());
}
} // namespace state_machine_behaviour_player_tests
