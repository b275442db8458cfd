// The animation output: binding its animator around every change, its stages
// by the animator's update mode, and its batched passes through the director's
// stage steps.
#include <gtest/gtest.h>

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Director/AnimationPlayable.h"
#include "Runtime/Animation/Director/AnimationPlayableOutput.h"
#include "Runtime/Director/Tests/DirectorTestSupport.h"
#include "Runtime/Interfaces/PlayerLoopCallbacks.h"

#include <string>
#include <vector>

namespace animation_playable_output_tests
{
using director_test::DirectorFixture;
using director_test::Events;

// Logs each notification in the fixture's shared event list, so the tests can check the order and
// number of calls and not just the final state.
class TestAnimator final : public AnimationOutputTarget
{
public:
    int GetUpdateMode() const override { return m_UpdateMode; }
    // Its own address serves as the object's identity. It is not a real Object, so the pointer may
    // be compared but not read through.
    const Object* GetTargetObject() const override { return reinterpret_cast<const Object*>(this); }
    void OnPlayableBind(AnimationPlayableOutput*) override { Events().push_back("bind"); }
    void OnPlayableUnbind(AnimationPlayableOutput*) override { Events().push_back("unbind"); }
    void OnGraphTopologyChanged(Playable*, int port) override
    {
        Events().push_back("topology " + std::to_string(port));
    }
    // The tests change this directly, without telling the output.
    int m_UpdateMode = 0;
};

class ClipLike : public AnimationPlayable
{
};

// Logs the size of the batch, so "FK 1" stands for one call that was given one output.
void ForwardPass(const dynamic_array<PlayableOutput*>& outputs)
{
    Events().push_back("FK " + std::to_string(outputs.size()));
}
void InversePass(const dynamic_array<PlayableOutput*>& outputs)
{
    Events().push_back("IK " + std::to_string(outputs.size()));
}

class AnimationPlayableOutputTest : public DirectorFixture
{
protected:
    // Restoring here and not in the test that replaces the passes means they are put back even
    // when that test stops early.
    void TearDown() override
    {
        // The Animator's passes are installed for the whole program: put them back.
        AnimationPlayableOutput::SetBatchedPasses(&Animator::BatchedFKPass, &Animator::BatchedIKPass);
        DirectorFixture::TearDown();
    }
};

// The animator hears of a binding only while the output has both a target and a source. A change
// made while both are set is reported as an unbind followed by a bind.
TEST_F(AnimationPlayableOutputTest, EveryChangeUnbindsThenBinds)
{
    PlayableGraph* graph = NewGraph();
    AnimationPlayableOutput* output = graph->CreateOutput<AnimationPlayableOutput>("AnimatorOuput");
    Playable* clip = graph->ConstructPlayable<ClipLike>();
    TestAnimator animator;
    output->SetTargetAnimator(&animator); // no source yet: nothing to tell
    EXPECT_TRUE(Events().empty());
    EXPECT_TRUE(output->SetSourcePlayable(clip));
    EXPECT_EQ((std::vector<std::string>{"bind"}), Events());
    Events().clear();
    // Setting the same animator again is not skipped: it gives the first unbind and bind, and the
    // new port gives the second.
    output->SetTargetAnimator(&animator);
    output->SetSourceInputPort(2);
    EXPECT_EQ((std::vector<std::string>{"unbind", "bind", "unbind", "bind"}), Events());
    Events().clear();
    // Only the address of this int is used, as an object that is not the target. Its destruction
    // must leave the binding alone.
    int other = 0;
    output->OnPlayerDestroyed(reinterpret_cast<Object*>(&other));
    EXPECT_TRUE(Events().empty());
    // With the source gone there is nothing to bind again, so the unbind stands alone.
    EXPECT_TRUE(output->SetSourcePlayable(nullptr));
    EXPECT_EQ((std::vector<std::string>{"unbind"}), Events());
    Events().clear();
    output->SetSourcePlayable(clip);
    // This time the address matches the target, so the output unbinds and drops its animator. The
    // "bind" in the list comes from setting the source just before.
    output->OnPlayerDestroyed(reinterpret_cast<Object*>(&animator));
    EXPECT_EQ(nullptr, output->GetTargetAnimator());
    EXPECT_EQ((std::vector<std::string>{"bind", "unbind"}), Events());
}

TEST_F(AnimationPlayableOutputTest, StagesFollowTheUpdateMode)
{
    PlayableGraph* graph = NewGraph();
    AnimationPlayableOutput* output = graph->CreateOutput<AnimationPlayableOutput>("AnimatorOuput");
    // Asks the output afresh on each call, with a new list, so a mode changed after the animator
    // was set has to show without binding again.
    const auto stagesOf = [&]
    {
        dynamic_array<StageDescription> stages;
        output->GetStages(stages);
        std::vector<int> numbers;
        for (const StageDescription& stage : stages)
            numbers.push_back(stage.m_Stage);
        return numbers;
    };
    // With no animator the output uses the same stages, 3 and 4, as for modes 0 and 2. Only mode 1
    // moves it to 0 and 1.
    EXPECT_EQ((std::vector<int>{3, 4}), stagesOf());
    TestAnimator animator;
    output->SetTargetAnimator(&animator);
    EXPECT_EQ((std::vector<int>{3, 4}), stagesOf());
    animator.m_UpdateMode = 2;
    EXPECT_EQ((std::vector<int>{3, 4}), stagesOf());
    animator.m_UpdateMode = 1;
    EXPECT_EQ((std::vector<int>{0, 1}), stagesOf());
}

TEST_F(AnimationPlayableOutputTest, PassesRunAtTheirStagesOfTheFrame)
{
    // The passes are static and so shared by all outputs; TearDown puts the Animator's back.
    AnimationPlayableOutput::SetBatchedPasses(ForwardPass, InversePass);
    PlayableGraph* graph = NewGraph();
    graph->SetTimeUpdateMode(kDirectorUpdateGameTime);
    graph->SetPrepareStage(kDirectorStageAnimationBegin);
    AnimationPlayableOutput* output = graph->CreateOutput<AnimationPlayableOutput>("AnimatorOuput");
    TestAnimator animator;
    output->SetTargetAnimator(&animator);
    Playable* clip = graph->ConstructPlayable<ClipLike>();
    output->SetSourcePlayable(clip);
    graph->Play();
    // Drops the "bind" logged when the source was set, leaving only what the frame itself reports.
    Events().clear();
    // The callbacks are called by hand in the order of a frame. The graph prepares at the
    // animation begin stage, so the first two must log nothing.
    gPlayerLoopCallbacks.EarlyUpdate.DirectorSampleTime();
    gPlayerLoopCallbacks.Update.DirectorUpdate();
    EXPECT_TRUE(Events().empty()); // prepared at its own stage
    gPlayerLoopCallbacks.PreLateUpdate.DirectorUpdateAnimationBegin();
    gPlayerLoopCallbacks.PreLateUpdate.DirectorUpdateAnimationEnd();
    gPlayerLoopCallbacks.PostLateUpdate.DirectorLateUpdate();
    // The new source is reported after the stage's prepare pass, then the passes run.
    EXPECT_EQ((std::vector<std::string>{"topology -1", "FK 1", "IK 1"}), Events());

    Events().clear();
    // Destruction is only scheduled here and takes effect in ProcessPlayStateChanges. The fixture
    // is told to forget the graph in between, since the director now disposes of it.
    GetDirectorManager().ScheduleGraphDestroy(graph->Handle());
    Forget(graph);
    GetDirectorManager().ProcessPlayStateChanges();
    EXPECT_EQ((std::vector<std::string>{"unbind"}), Events()); // destroying the output unbinds it
}
} // namespace animation_playable_output_tests
