// The coroutine state machine on the stand-in engine: the queue, the cycle of
// the two movement states with their easing and pauses, a state that queues
// itself, a zero duration, and missing set-up reported, not crashing.
#include "Scripts/Game/Kit/StateKit.h"
#include "Scripts/Game/Kit/Tests/KitTestSupport.h"
#include "Scripts/Engine/Transform/TransformClasses.h"

#include <cmath>

namespace
{
using OrreryEngine::Vector3;
constexpr float kFrame = 0.1f;

class StateKitTests : public KitFixture
{
protected:
    // Object 1 holds the machine, the set-up and both states; object 2 is the
    // down state's target, object 3 the init state's.
    void Build(bool downQueuesItself = false)
    {
        m_Machine = Add<StateMachine>(1);
        m_Init = Add<InitState>(1);
        m_Down = Add<DownState>(1);
        m_Tri = Add<TriStates>(1);
        m_Down->target = TransformOf(2);
        m_Init->target = TransformOf(3);
        SetPosition(TransformOf(1), Vector3(0.0f, 5.0f, 0.0f));
        SetPosition(TransformOf(2), Vector3(0.0f, 0.0f, 0.0f));
        SetPosition(TransformOf(3), Vector3(0.0f, 10.0f, 0.0f));
        m_Tri->states = game_data_tests::New<States>();
        m_Tri->states->firstState = downQueuesItself ? static_cast<State*>(m_Down) : m_Init;
        m_Tri->states->secondState = m_Down;
    }
    void Start()
    {
        m_Machine->set_enabled(true);
        m_Tri->set_enabled(true);
    }
    static float Y() { return Position(TransformOf(1)).y; }
    int EnableCount(corvid::Object* behaviour) const
    {
        int n = 0;
        for (const auto& entry : Enables())
            n += entry.first == behaviour;
        return n;
    }

    StateMachine* m_Machine = nullptr;
    InitState* m_Init = nullptr;
    DownState* m_Down = nullptr;
    TriStates* m_Tri = nullptr;
};

TEST_F(StateKitTests, TheQueueIsFirstInFirstOutAndAnEmptyQueueLeavesThePendingState)
{
    Build();
    EXPECT_FALSE(m_Machine->Next());
    EXPECT_EQ(m_Machine->nextState, nullptr);
    m_Machine->Enqueue(m_Init);
    m_Machine->Enqueue(m_Down);
    EXPECT_TRUE(m_Machine->Next());
    EXPECT_EQ(m_Machine->nextState, m_Init);
    EXPECT_TRUE(m_Machine->Next());
    EXPECT_EQ(m_Machine->nextState, m_Down);
    EXPECT_FALSE(m_Machine->Next());
    EXPECT_EQ(m_Machine->nextState, m_Down);
}

TEST_F(StateKitTests, TheStatesEaseToTheirTargetsPauseAndHandOverForEver)
{
    Build();
    Start();
    EXPECT_EQ(m_Machine->nextState, m_Down); // the set-up queued the second state
    EXPECT_EQ(m_Init->get_Parent(), m_Tri);
    Frame(kFrame); // the machine enables the down state; its Play waits a frame
    EXPECT_TRUE(Enabled(m_Down));
    EXPECT_FALSE(Enabled(m_Init));
    Frame(kFrame); // the start is taken
    EXPECT_FLOAT_EQ(Y(), 5.0f);
    Frame(kFrame); // 0.1 s in: quadratic ease-in, 5 - 5 * 0.01
    EXPECT_NEAR(Y(), 4.95f, 1e-4f);
    for (int i = 0; i < 4; ++i)
        Frame(kFrame);
    EXPECT_NEAR(Y(), 5.0f - 5.0f * 0.25f, 1e-4f); // 0.5 s in
    // At the target, then the pause: the init state takes over 0.5 s later.
    float reached = -1.0f;
    while (!Enabled(m_Init) && GameTime() < 5.0f)
    {
        Frame(kFrame);
        if (reached < 0.0f && Y() == 0.0f)
            reached = GameTime();
        if (reached >= 0.0f && !Enabled(m_Init))
        {
            EXPECT_EQ(Y(), 0.0f);
        }
    }
    ASSERT_TRUE(Enabled(m_Init));
    EXPECT_FALSE(Enabled(m_Down)); // one state at a time
    EXPECT_GE(GameTime() - reached, 0.5f);
    EXPECT_LE(GameTime() - reached, 0.5f + 3 * kFrame);
    Frame(kFrame); // the start is taken
    Frame(kFrame); // 0.1 s into the init state: quadratic ease-out, 10 * 0.19
    EXPECT_NEAR(Y(), 1.9f, 1e-3f);
    while (!Enabled(m_Down) && GameTime() < 10.0f)
        Frame(kFrame);
    EXPECT_EQ(Y(), 10.0f);
    EXPECT_TRUE(Enabled(m_Down));
    EXPECT_EQ(EnableCount(m_Down), 2);
    EXPECT_EQ(EnableCount(m_Init), 1);
    EXPECT_TRUE(Raised().empty());
}

TEST_F(StateKitTests, AMovingTargetIsFollowed)
{
    Build();
    Start();
    for (int i = 0; i < 7; ++i)
        Frame(kFrame); // 0.5 s into the down state
    SetPosition(TransformOf(2), Vector3(0.0f, -20.0f, 0.0f));
    Frame(kFrame); // 0.6 s: the start (5) towards the moved target by 0.36
    EXPECT_NEAR(Y(), 5.0f + (-20.0f - 5.0f) * 0.36f, 1e-3f);
}

TEST_F(StateKitTests, AZeroDurationJumpsAfterOneFrameAndEndsHalfASecondLater)
{
    Build();
    m_Down->duration = 0.0f;
    Start();
    Frame(kFrame); // enabled; Play waits a frame
    EXPECT_EQ(Y(), 5.0f);
    Frame(kFrame);
    EXPECT_EQ(Y(), 0.0f);
    const float jumped = GameTime();
    while (!Enabled(m_Init) && GameTime() < 5.0f)
        Frame(kFrame);
    // The pause, then the machine's next frame.
    EXPECT_GE(GameTime() - jumped, 0.5f);
    EXPECT_LE(GameTime() - jumped, 0.5f + 2 * kFrame + 1e-4f);
}

TEST_F(StateKitTests, AStateThatQueuesItselfStartsAFreshPlayInTheSameFrame)
{
    Build(true);
    Start();
    Frame(kFrame);
    while (EnableCount(m_Down) < 2 && GameTime() < 5.0f)
    {
        Frame(kFrame);
        EXPECT_TRUE(Enabled(m_Down)); // disabled and enabled again within one frame
    }
    ASSERT_EQ(EnableCount(m_Down), 2);
    EXPECT_FALSE(Enabled(m_Init));
    // The fresh Play eases again from where the last one ended.
    SetPosition(TransformOf(2), Vector3(0.0f, 8.0f, 0.0f));
    for (int i = 0; i < 20; ++i)
        Frame(kFrame);
    EXPECT_EQ(Y(), 8.0f);
}

TEST_F(StateKitTests, AMachineDisabledAtItsStartDoesNotRun)
{
    Build();
    m_Machine->StartCoroutine(m_Machine->Process());
    EXPECT_EQ(RunningCoroutines(), 0u);
    // Disabled while running: the pending state is never enabled.
    m_Machine->set_enabled(true);
    ASSERT_EQ(RunningCoroutines(), 1u);
    m_Machine->Enqueue(m_Init);
    m_Machine->Next();
    Frame(kFrame);
    ASSERT_TRUE(Enabled(m_Init));
    m_Machine->set_enabled(false);
    m_Machine->Enqueue(m_Down);
    m_Machine->Next();
    Frame(kFrame);
    EXPECT_FALSE(Enabled(m_Init));
    EXPECT_FALSE(Enabled(m_Down));
}

TEST_F(StateKitTests, MissingSetUpRaisesInsteadOfCrashing)
{
    m_Machine = Add<StateMachine>(1, true);
    m_Tri = Add<TriStates>(1, true); // no state set
    ASSERT_EQ(Raised().size(), 1u);
    EXPECT_EQ(Raised()[0], "TriStates.OnEnable: NullReferenceException");
    // A state without a target fails in its coroutine, which the engine ends.
    m_Down = Add<DownState>(4, true);
    Frame(kFrame);
    Frame(kFrame);
    ASSERT_EQ(Raised().size(), 2u);
    EXPECT_EQ(Raised()[1], "coroutine: NullReferenceException");
    EXPECT_EQ(Add<InitState>(5)->get_Parent(), nullptr); // no TriStates on its object
}
} // namespace
