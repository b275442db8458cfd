// Which events of a clip one animator frame fires: forward and backward
// windows, loop passes with the cycle-start rule, and frames that do not move.
#include "Runtime/Animation/AnimationEvents.h"

#include "Runtime/Director/Tests/DirectorTestSupport.h"
#include "Runtime/marionet/animation/ClipMuscle.h"

#include <gtest/gtest.h>

#include <vector>

namespace animation_events_tests
{
class AnimationEventSelectionTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(director_test::StartEngineOnce()); }
    void SetUp() override
    {
        m_Clip = Object::Produce<AnimationClip>(0, kMemAnimation);
        m_Clip->AwakeFromLoad(kDefaultAwakeFromLoad);
        // 0.0 serves the cycle-start rule and 0.95 the wrap at the end of a 1 s loop; 0.1, 0.2 and
        // 0.5 lie exactly on window edges used below.
        for (float time : {0.0f, 0.1f, 0.2f, 0.4f, 0.5f, 0.95f})
        {
            AnimationEvent event;
            event.time = time;
            m_Clip->GetEvents().push_back(event);
        }
    }
    void TearDown() override { DestroySingleObject(m_Clip); }
    void SetDuration(float duration, bool loop)
    {
        marionet::animation::ClipMuscleConstant* muscle =
            marionet::memory::New<marionet::animation::ClipMuscleConstant>(m_Clip->GetClipAllocator());
        muscle->m_StopTime = duration;
        muscle->m_LoopTime = loop;
        m_Clip->SetMuscleClip(muscle, 512);
    }
    // Returns the times in the order the selection reports them. They are copied unchanged from
    // the events, so exact float comparison works.
    std::vector<float> Fired(float previous, float time, float speed = 1.0f, bool includeCycleStart = true)
    {
        AnimationClipEventInfo info;
        info.m_Clip = m_Clip;
        info.m_PreviousTime = previous;
        info.m_Time = time;
        info.m_Speed = speed;
        info.m_IncludeCycleStart = includeCycleStart;
        std::vector<float> fired;
        SelectAnimationEvents(*m_Clip, info, [&](AnimationEvent& event) { fired.push_back(event.time); });
        return fired;
    }

    AnimationClip* m_Clip = nullptr;
};

TEST_F(AnimationEventSelectionTest, WindowsIncludeTheirEndExcludeTheirStartAndWrapAcrossLoops)
{
    SetDuration(1.0f, true);
    typedef std::vector<float> Times;
    // The first pass covers (0.9, 1] and gives 0.95; the second reaches 0.15 and gives 0.0, which
    // counts as the cycle start, and 0.1.
    EXPECT_EQ((Times{0.95f, 0.0f, 0.1f}), Fired(0.9f, 1.15f));
    EXPECT_EQ((Times{0.95f, 0.1f}), Fired(0.9f, 1.15f, 1.0f, false)); // no cycle start in the last pass
    EXPECT_EQ((Times{0.4f, 0.2f}), Fired(0.5f, 0.2f, -1.0f));         // backwards, last first
    EXPECT_EQ((Times{0.2f}), Fired(0.1f, 0.2f));
    EXPECT_EQ(Times{}, Fired(0.2f, 0.2f));        // a frame that did not move
    // A forward reading of this window would fire 0.2. Negative zero is not less than zero, so it
    // is the sign itself that counts.
    EXPECT_EQ(Times{}, Fired(0.1f, 0.3f, -0.0f)); // forward with a negative speed
}

TEST_F(AnimationEventSelectionTest, AClipThatDoesNotLoopOrHasNoDurationMakesOnePass)
{
    typedef std::vector<float> Times;
    SetDuration(1.0f, false);
    // A loop would go on to 0.0 and 0.1 here.
    EXPECT_EQ((Times{0.95f}), Fired(0.9f, 1.2f));
    // A zero duration leaves no cycle to wrap around, even with looping on.
    SetDuration(0.0f, true);
    EXPECT_EQ((Times{0.95f}), Fired(0.9f, 1.2f));
    // The speed is still 1, yet the falling time alone yields the events last first.
    EXPECT_EQ((Times{0.5f, 0.4f}), Fired(0.6f, 0.3f));
}
} // namespace animation_events_tests
