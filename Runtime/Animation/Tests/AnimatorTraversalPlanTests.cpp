// An Animator's prepare walk by its output's flat plan against the recursive
// walk: two rigs on the same controller, one graph refused plans, given the same
// changes frame by frame, must write the same bits, keep the same playable times
// and report the same states.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController/AnimatorController.h"
#include "Runtime/Animation/Director/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/Director/AnimationPlayableOutput.h"
#include "Runtime/Animation/Director/AnimationStateMachineMixerPlayable.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Tests/AnimatorTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Director/Tests/DirectorTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Checksum.h"
#include "Runtime/marionet/Tests/ClipTestSupport.h"
#include "Runtime/marionet/Tests/ControllerTestSupport.h"
#include "Runtime/marionet/animation/ClipMuscle.h"
#include "Runtime/marionet/animation/Controller.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace animator_traversal_plan_tests
{
using namespace marionet;
using namespace marionet::animation;
using namespace marionet::statemachine;

using animator_test_support::kSwingTrigger;
using animator_test_support::MakePositionClip;

// Holds pointers to the rod, the tip and the animator and looks up the graph and its playables
// again on each call: the controller swap at frame 32 may leave a new graph, and a cached playable
// could then belong to the old one.
struct Rig
{
    GameObject* rod = nullptr;
    Transform* tip = nullptr;
    Animator* animator = nullptr;
    // Handed to the rig's graph by Frame before each director frame; false makes the rig the
    // recursive reference.
    bool plans = true;

    PlayableGraph* Graph() const { return animator->GetGraphHandle().GetObject(); }
    AnimatorControllerPlayable* Controller() const { return animator->GetInternalControllerPlayable(); }
    // Dereferences Controller() unchecked, so call it only while the animator has a controller
    // playable, unlike Graph() and Controller(), whose null results Snapshot and Frame test.
    AnimationStateMachineMixerPlayable* Machine() const { return Controller()->GetStateMachineMixer(0, 0); }
    // No graph, no output and an output without a plan all give 0, so a non-zero size shows that
    // the first output holds a plan.
    size_t PlanSize() const
    {
        PlayableGraph* graph = Graph();
        return graph == nullptr || graph->GetOutputs().empty() ? 0
                                                               : graph->GetOutputs().front().GetTraversalPlan().size();
    }
    // The written bits, every playable's times, flags and play state, and the layer's states.
    std::string Snapshot() const
    {
        std::string out;
        // The playable line is the longest: four %a doubles of up to 24 characters, 8 hex digits,
        // an int of up to 11 and 6 separators make 121, well below 200.
        char line[200];
        const Vector3f p = tip->GetLocalPosition();
        uint32_t bits[3];
        // Comparing the raw words is stricter than comparing floats: 0.0 and -0.0 differ here.
        std::memcpy(bits, &p, sizeof bits);
        std::snprintf(line, sizeof line, "tip %08x %08x %08x|", bits[0], bits[1], bits[2]);
        out += line;
        if (PlayableGraph* graph = Graph())
            for (Playable& playable : graph->GetPlayables())
            {
                // %a prints a double exactly, so equal text means equal values, with no rounding
                // to hide a last-bit difference. The -2 stands for "no inputs" and keeps such a
                // playable apart from one whose first weight is 0.
                std::snprintf(line, sizeof line, "%a %a %a %x %d %a|", playable.GetTime(), playable.GetPreviousTime(),
                              playable.GetDelay(), playable.GetFlags(), int(playable.GetPlayState()),
                              double(playable.GetInputCount() > 0 ? playable.GetInputWeight(0) : -2.0f));
                out += line;
            }
        for (StateInfoIndex which : {kCurrentState, kNextState})
        {
            AnimatorStateInfo info;
            // A state that isn't reported adds no text, so a transition running in one rig alone
            // still makes the two strings differ.
            if (Controller() != nullptr && Controller()->GetAnimatorStateInfo(0, which, info))
            {
                std::snprintf(line, sizeof line, "state %d %a %a|", info.m_FullPathHash, double(info.m_NormalizedTime),
                              double(info.m_Length));
                out += line;
            }
        }
        return out;
    }
};

class AnimatorTraversalPlanTest : public animator_test_support::AnimatorFixture
{
protected:
    // The rods, and the animators on them, are gone before the base fixture tears down.
    void TearDown() override
    {
        for (Rig& rig : m_Rigs)
            DestroyObjectHighLevel(rig.rod);
        AnimatorFixture::TearDown();
    }
    // Idle and Swing over "Grip/Tip", looping, a 0.25 s transition and back at 0.8.
    AnimatorController* MakeController(float x0)
    {
        // For x0 = 1 Idle runs x from 1 to 1.5 and Swing from 2 down to 1.25, so a wrong time or
        // blend weight shows in the tip's x. With x0 = 3 the values start at 3, clear of the first
        // controller's.
        return AnimatorFixture::MakeController(MakePositionClip("Grip/Tip", x0, 0.5f, 1.0f, 0.0f, true),
                                               MakePositionClip("Grip/Tip", x0 + 1.0f, -0.75f, 1.0f, 0.0f, true), 0.25f,
                                               0.8f);
    }
    // The reference points into m_Rigs and is good until the next AddRig, whose push_back may move
    // the elements.
    Rig& AddRig(AnimatorController* controller, bool plans)
    {
        Rig rig;
        rig.plans = plans;
        rig.rod = CreateGameObject("Rod", "Transform", nullptr);
        GameObject* grip = CreateGameObject("Grip", "Transform", nullptr);
        GameObject* tip = CreateGameObject("Tip", "Transform", nullptr);
        // The names and nesting must spell "Grip/Tip", the path in the clips; the rod itself is
        // not part of it.
        grip->QueryTransform()->SetParent(rig.rod->QueryTransform());
        tip->QueryTransform()->SetParent(grip->QueryTransform());
        rig.tip = tip->QueryTransform();
        rig.animator = static_cast<Animator*>(AddComponent(*rig.rod, TypeOf<Animator>()));
        rig.animator->SetRuntimeAnimatorController(controller);
        m_Rigs.push_back(rig);
        return m_Rigs.back();
    }
    // One call advances both rigs by the same step, after each graph has been told whether it may
    // use plans.
    void Frame(float deltaTime)
    {
        for (Rig& rig : m_Rigs)
            if (PlayableGraph* graph = rig.Graph())
                graph->SetTraversalPlansAllowed(rig.plans); // the graph may have been made anew
        animator_test_support::Frame(deltaTime);
    }

    std::vector<Rig> m_Rigs;
};

// Rig 0 may walk by plan and rig 1 may not; everything else about them is equal, so a difference
// between their snapshots comes from the walk.
TEST_F(AnimatorTraversalPlanTest, ThePlannedWalkWritesAndTimesAsTheRecursiveWalkThroughEveryChange)
{
    AnimatorController* controller = MakeController(1.0f);
    AnimatorController* other = MakeController(3.0f);
    AddRig(controller, true);
    AddRig(controller, false);
    Playable* foreign[2] = {};

    // Applied to both rigs before the frame of its number.
    const std::vector<std::pair<int, std::function<void(Rig&, int)>>> changes = {
        {4, [](Rig& rig, int) { rig.animator->SetTrigger(int(kSwingTrigger)); }}, // a 0.25 s transition
        {12, [](Rig& rig, int) { rig.Controller()->SetSpeed(0.5); }},
        {14, [](Rig& rig, int) { rig.Machine()->SetInputWeights(0.25f, 0.75f); }},
        {15, [](Rig& rig, int) { rig.Controller()->GetLayerMixer()->SetInputWeight(0, 0.5f); }},
        {16, [](Rig& rig, int) { rig.Machine()->GetInput(0)->SetDelay(0.05); }},
        {20, [](Rig& rig, int) { rig.Controller()->GetLayerMixer()->Pause(); }},
        {22, [](Rig& rig, int) { rig.Controller()->GetLayerMixer()->Play(); }},
        {23, [](Rig& rig, int) { rig.Machine()->GetInput(0)->GetInput(0)->SetTime(0.125); }},
        {24,
         [&foreign](Rig& rig, int index)
         {
             foreign[index] = rig.Graph()->ConstructPlayable<Playable>(nullptr, kDirectorPlayerAny);
             // The new playable becomes a further input of the controller playable; the change at
             // frame 26 takes input 1 off again, so it is wired in for frames 24 and 25.
             Playable::Connect(foreign[index], rig.Controller(), -1, -1);
         }},
        {26, [](Rig& rig, int) { Playable::Disconnect(rig.Controller(), 1); }},
        {27, [](Rig& rig, int) { rig.Machine()->GetInput(1)->SetSpeed(2.0); }},
        {28, [](Rig& rig, int) { rig.animator->SetTrigger(int(kSwingTrigger)); }},
        {32, [other](Rig& rig, int) { rig.animator->SetRuntimeAnimatorController(other); }},
        {36, [](Rig& rig, int) { rig.animator->SetTrigger(int(kSwingTrigger)); }},
        {40, [](Rig& rig, int) { Playable::Disconnect(rig.Machine(), 2); }},
    };
    int planned = 0;
    for (int frame = 0; frame < 48; ++frame)
    {
        for (const auto& change : changes)
            if (change.first == frame)
                for (int r = 0; r < 2; ++r)
                    change.second(m_Rigs[size_t(r)], r);
        // Steps of 1/30, 1/60 and 1/60 s make a walk that reuses the last frame's step visible in
        // the times. From frame 4 to frame 11 they add up to 10/60, about 0.17 s, so the speed
        // change at frame 12 falls inside the 0.25 s transition.
        Frame(frame % 3 == 0 ? 1.0f / 30.0f : 1.0f / 60.0f);
        // Stops at the first difference, since later frames would start from states that already
        // disagree.
        ASSERT_EQ(m_Rigs[1].Snapshot(), m_Rigs[0].Snapshot()) << "frame " << frame;
        EXPECT_EQ(0u, m_Rigs[1].PlanSize());
        // Matching snapshots would prove nothing if no plan were ever built. Without frames 24 and
        // 25 the count can reach 46; the bound of 44 leaves two frames to spare.
        planned += m_Rigs[0].PlanSize() != 0 ? 1 : 0;
    }
    // Only the frames with the foreign playable wired in walk recursively.
    EXPECT_GE(planned, 44);
}
} // namespace animator_traversal_plan_tests
