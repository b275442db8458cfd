// The state machine over the controller's own mixers takes their one-call steps and
// direct weight writes; over a mixer that answers only the per-leaf steps it takes the
// general ones. Both must leave the same memory, output, weights and leaves, frame by
// frame, through transitions, interruptions, goto requests and parameter changes.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationPosePlayable.h"
#include "Runtime/Animation/Director/AnimationStateMachineMixerPlayable.h"
#include "Runtime/Director/Tests/DirectorTestSupport.h"
#include "Runtime/marionet/Tests/ControllerTestSupport.h"
#include "Runtime/marionet/animation/Controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace state_machine_mixer_shortcut_tests
{
using namespace controller_test_support;

// Forwards the per-leaf steps only: the state machine then runs the general forms.
class PerLeafMixer : public StateMachineMixer
{
public:
    // Keeps a reference only, so the mixer must outlive the view. The view has no state of its
    // own; what is written through it can be read back from the mixer.
    explicit PerLeafMixer(AnimationStateMachineMixerPlayable& mixer) : m_Mixer(mixer) {}
    uint32_t GetStateInputCount(bool current) const override { return m_Mixer.GetStateInputCount(current); }
    float GetStateInputWeight(bool current, uint32_t input) const override
    {
        return m_Mixer.GetStateInputWeight(current, input);
    }
    void SetStateInputWeight(bool current, uint32_t input, float weight) override
    {
        m_Mixer.SetStateInputWeight(current, input, weight);
    }
    void SetStateInputClip(bool current, uint32_t input, int32_t clip) override
    {
        m_Mixer.SetStateInputClip(current, input, clip);
    }
    float GetStateInputClipLength(bool current, uint32_t input) const override
    {
        return m_Mixer.GetStateInputClipLength(current, input);
    }
    void SetLeafPlayback(bool current, uint32_t input, const LeafPlayback& playback) override
    {
        m_Mixer.SetLeafPlayback(current, input, playback);
    }
    void SetLeafTime(bool current, uint32_t input, const LeafTime& time) override
    {
        m_Mixer.SetLeafTime(current, input, time);
    }
    void RequestStatePoseCapture(bool current) override { m_Mixer.RequestStatePoseCapture(current); }
    // Splits the pair into two port writes, 0 for the current state and 1 for the next. Port 2,
    // where Build connects the pose playable, is left alone.
    void SetInputWeights(float current, float next) override
    {
        m_Mixer.SetInputWeight(0, current);
        m_Mixer.SetInputWeight(1, next);
    }
    void EndTransition() override { m_Mixer.EndTransition(); }
    void StartInterruptedTransition(bool ikOnFeet, bool flag) override
    {
        m_Mixer.StartInterruptedTransition(ikOnFeet, flag);
    }
    void RequestInterruptedPoseCapture() override { m_Mixer.RequestInterruptedPoseCapture(); }
    bool GetInterruptionFlag() const override { return m_Mixer.GetInterruptionFlag(); }

private:
    AnimationStateMachineMixerPlayable& m_Mixer;
};

// Idle blends clips 0 and 1 by Speed on motion set 0 and plays clip 1 on motion set 1;
// Cast plays clip 2 on motion set 0 only, writes no defaults (its empty motion set holds
// the pose) and runs at Speed. Idle → Cast on the Cast trigger over 0.3 s, interruptible
// by the source; Cast → Idle at exit time 0.75 over 0.2 s.
class StateMachineMixerShortcutTest : public director_test::DirectorFixture
{
protected:
    static constexpr uint32_t kMotionSets = 2;
    // One complete build of a controller: mixers, memory and workspace. Sides may share the
    // constant, the clips and the allocator, but nothing that a frame writes, so the same frame
    // can be run on each and the results compared.
    struct Side
    {
        AnimationStateMachineMixerPlayable* layers[kMotionSets] = {};
        // The order gives a playable the same index on each side, which makes indices comparable
        // where pointers are not. With two leaves per mixer, 0 is the current mixer, 1 to 3 its
        // inputs and 4 the next mixer.
        std::vector<Playable*> playables; // every state mixer and leaf, in build order
        // The entries of views point into this vector, so it must not grow past its reserved
        // capacity.
        std::vector<PerLeafMixer> perLeaf;
        // What the state machine writes through, per motion set: the layer itself or its per-leaf
        // wrapper. The output keeps a pointer to this array, so a built Side must stay where it
        // is.
        StateMachineMixer* views[kMotionSets] = {};
        ControllerMemory* memory = nullptr;
        ControllerWorkspace* workspace = nullptr;
        // Stored in the side because Input hands its address to the evaluation.
        GotoStateRequest request;
        // Index 0 is enough, as the controllers built here have one state machine each.
        StateMachineMemory& Machine() const { return *memory->m_StateMachineMemory[0]; }
        const ControllerConstant* constant = nullptr;
        StateMachineOutput& Output() const { return *workspace->m_StateMachineOutput[0]; }
        StateMachineWorkspace& Workspace() const { return *workspace->m_StateMachineWorkspace[0]; }
    };
    // Reports an enabled sender without behaviours and drops what is fired. The messages are
    // compared through the state machine's output instead.
    struct Player : marionet::statemachine::StateMachineBehaviourPlayer
    {
        bool IsSenderEnabled() const override { return true; }
        bool HasStateMachineBehaviour() const override { return false; }
        bool IsMultithreadable() const override { return true; }
        void FireStateMachineBehaviour(uint32_t, int32_t, uint32_t) override {}
    };

    static void SetUpTestSuite() { ASSERT_TRUE(director_test::StartEngineOnce()); }
    void SetUp() override
    {
        DirectorFixture::SetUp();
        m_Graph = NewGraph();
        for (AnimationClip*& clip : m_Clips)
        {
            clip = Object::Produce<AnimationClip>(0, kMemAnimation);
            clip->AwakeFromLoad(kDefaultAwakeFromLoad);
            ClipMuscleConstant* muscle = memory::New<ClipMuscleConstant>(clip->GetClipAllocator());
            // The reference is to the array element itself, so the difference is its index and the
            // stop times are 0.5, 0.75 and 1.0. As no two are equal, a wrong clip or blend weight
            // shows up in the lengths.
            muscle->m_StopTime = 0.5f + 0.25f * float(&clip - m_Clips);
            clip->SetMuscleClip(muscle, 512);
        }
        Builder build(m_Allocator);
        // The first argument is the destination's index in the state array, here Cast; 101 is the
        // id of the Cast trigger.
        TransitionConstant* toCast = build.Transition(1, {build.Condition(kConditionModeIf, 101, 0.0f)});
        toCast->m_TransitionDuration = 0.3f;
        toCast->m_HasFixedDuration = true;
        toCast->m_InterruptionSource = kInterruptionSource;
        toCast->m_CanTransitionToSelf = true;
        TransitionConstant* back = build.Transition(0);
        back->m_HasExitTime = true;
        back->m_ExitTime = 0.75f;
        back->m_TransitionDuration = 0.2f;
        // The children {1, 2} are node indices in the tree, so the two leaves must follow the
        // blend node in this order. With thresholds 0 and 1, a Speed of 0.25 gives weights 0.75
        // and 0.25. The second tree serves motion set 1.
        StateConstant* idle =
            build.State(10,
                        {build.Tree({build.Blend1d(100, {1, 2}, {0.0f, 1.0f}), build.Leaf(0), build.Leaf(1)}),
                         build.Tree({build.Leaf(1)})},
                        {toCast});
        StateConstant* cast = build.State(20, {build.Tree({build.Leaf(2, 0.5f)})}, {back});
        // One entry per motion set: tree 0 for the first, and -1, no tree, for the second.
        cast->m_BlendTreeConstantIndexArray.Reset(build.Values(cast->m_BlendTreeConstantIndexCount, {0, -1}));
        cast->m_SpeedParamID = 100;
        cast->m_WriteDefaultValues = false;
        StateMachineConstant* machine = memory::New<StateMachineConstant>(m_Allocator);
        machine->m_StateConstantArray.Reset(build.Objects(machine->m_StateConstantCount, {idle, cast}));
        machine->m_MotionSetCount = kMotionSets;
        LayerConstant* base = memory::New<LayerConstant>(m_Allocator);
        LayerConstant* synced = memory::New<LayerConstant>(m_Allocator);
        // Both layers use the one state machine; this index makes the second layer play its motion
        // set 1.
        synced->m_StateMachineMotionSetIndex = 1;
        m_Constant = memory::New<ControllerConstant>(m_Allocator);
        m_Constant->m_LayerArray.Reset(build.Objects(m_Constant->m_LayerCount, {base, synced}));
        m_Constant->m_StateMachineArray.Reset(build.Objects(m_Constant->m_StateMachineCount, {machine}));
        // The last number of each entry is the slot within the array of its type. Floats and
        // triggers are stored apart, so both parameters have slot 0: Step's callers write
        // m_FloatValues[0] and m_BoolValues[0].
        m_Constant->m_Values.Reset(build.Layout({{100, kFloatType, 0}, {101, kTriggerType, 0}}));
        // Both sides come from the same constant. Only the second gets the per-leaf views, so a
        // difference between them can only come from the steps taken.
        for (Side& side : m_Sides)
            Build(side, m_Constant, &side == &m_Sides[1], kMotionSets, 0);
    }
    // The clips go after the base fixture's teardown, because the leaf playables of the graph
    // point at them until then.
    void TearDown() override
    {
        DirectorFixture::TearDown();
        for (AnimationClip* clip : m_Clips)
            DestroySingleObject(clip);
    }
    // leaves: the leaf inputs of each state mixer, 0 for as many as the workspace holds records.
    void Build(Side& side, const ControllerConstant* constant, bool perLeaf, uint32_t motionSets, uint32_t leaves)
    {
        side.constant = constant;
        side.memory = CreateControllerMemory(constant, m_Allocator);
        side.workspace = CreateControllerWorkspace(constant, m_Allocator);
        if (leaves == 0)
            leaves = side.Workspace().m_OutputCapacity;
        // The loop stores addresses of the elements. Without the reserve, a later emplace_back
        // could move them and leave the earlier views dangling.
        side.perLeaf.reserve(motionSets);
        for (uint32_t m = 0; m < motionSets; ++m)
        {
            AnimationStateMachineMixerPlayable* layer =
                m_Graph->ConstructPlayable<AnimationStateMachineMixerPlayable>();
            // Port 0 is the current state's mixer, port 1 the next state's and port 2 a pose
            // playable. The weights are set by k, so the ports must come out in the order of
            // connection.
            for (int k = 0; k < 3; ++k)
            {
                AnimationPlayable* input =
                    k < 2 ? static_cast<AnimationPlayable*>(m_Graph->ConstructPlayable<AnimationMixerPlayable>())
                          : m_Graph->ConstructPlayable<AnimationPosePlayable>();
                ASSERT_TRUE(AnimationPlayable::ConnectNoTopologyChange(input, layer, 0, -1));
                // The starting weights are 1, 0, 0: the current state alone is heard.
                layer->SetInputWeight(k, k == 0 ? 1.0f : 0.0f);
                // The layer's own pose playable has no leaves and is not added to playables; Bits
                // relies on no entry being found for it.
                if (k == 2)
                    continue;
                side.playables.push_back(input);
                // The bound is inclusive on purpose: after the clip leaves comes one more input,
                // the pose playable that lets a state hold its pose.
                for (uint32_t j = 0; j <= leaves; ++j)
                {
                    AnimationPlayable* leaf =
                        j < leaves
                            ? static_cast<AnimationPlayable*>(m_Graph->ConstructPlayable<AnimationClipPlayable>())
                            : m_Graph->ConstructPlayable<AnimationPosePlayable>();
                    ASSERT_TRUE(AnimationPlayable::ConnectNoTopologyChange(leaf, input, 0, -1));
                    input->SetInputWeight(int(j), 0.0f);
                    side.playables.push_back(leaf);
                }
            }
            // The state machine names clips by their index in this array, so the leaf ids 0 to 2
            // of the trees refer to m_Clips.
            layer->SetAnimationClips(m_Clips, 3);
            side.layers[m] = layer;
            if (perLeaf)
                side.views[m] = &side.perLeaf.emplace_back(*layer);
            else
                side.views[m] = layer;
        }
        side.Output().m_StateMachineMixers = side.views;
        side.Workspace().m_ValueArrayConstant = constant->m_Values.Get();
        // The evaluation marks the triggers it used in this array, and Step reads them back from
        // there.
        side.Workspace().m_TriggerResetArray = side.workspace->m_ConsumedBoolValues;
        StateMachineInput input = Input(side, 0.0f);
        // Set for the initial state only; the inputs that Step makes leave it at its default.
        input.m_FirstEval = 1;
        SetStateMachineInInitialState(*constant->m_StateMachineArray[0], input, side.Output(), side.Machine(),
                                      side.Workspace());
    }
    // Collects pointers into the side and the fixture, not copies. The timing weights and the
    // behaviour player are shared, so each side sees the same values in a frame.
    StateMachineInput Input(Side& side, float deltaTime)
    {
        StateMachineInput input;
        input.m_DeltaTime = deltaTime;
        input.m_Values = side.memory->m_Values.Get();
        input.m_MotionSetTimingWeightArray = m_TimingWeights;
        input.m_GotoStateInfo = &side.request;
        input.m_BehaviourPlayer = &m_Player;
        return input;
    }
    // One frame of the layer as the controller runs it: parameters set, a goto request (state
    // id, 0 for none), the evaluation, then the triggers it consumed reset.
    template <class SetValues> void Step(Side& side, float deltaTime, uint32_t gotoState, SetValues setValues)
    {
        ValueArray& values = *side.memory->m_Values;
        setValues(values);
        if (gotoState != 0)
        {
            side.request = GotoStateRequest{gotoState, 0.1f, 0.0f, 0.25f, 0.0f, false};
            // The request is only data; this flag in the memory is what marks it as pending.
            side.Machine().m_ActiveGotoState = true;
        }
        // Cleared before the evaluation, so that a mark from an earlier frame cannot reset a
        // trigger raised since.
        std::memset(side.workspace->m_ConsumedBoolValues, 0, side.workspace->m_ConsumedBoolCount);
        StateMachineInput input = Input(side, deltaTime);
        EvaluateStateMachine(*side.constant->m_StateMachineArray[0], input, side.Output(), side.Machine(),
                             side.Workspace());
        side.Machine().m_ResetPlayableGraph = false;
        // Only marked triggers are reset. One that no transition took stays set for later frames,
        // because the tests' setters OR the trigger into the old value and never clear it.
        for (uint32_t i = 0; i < side.workspace->m_ConsumedBoolCount; ++i)
            if (side.workspace->m_ConsumedBoolValues[i] != 0)
                values.m_BoolValues[i] = false;
    }
    // What the frame left, as bits: the state machine's memory and output, every weight of the
    // layers and state mixers, and every leaf's clip, times, playback and state info.
    std::vector<uint32_t> Bits(const Side& side) const
    {
        // Comparing bit patterns is stricter than comparing floats: 0.0f and -0.0f count as
        // different, while a NaN equals another with the same bits.
        std::vector<uint32_t> bits;
        auto add = [&bits](auto value)
        {
            if constexpr (sizeof(value) == 8)
            {
                // An eight-byte value becomes two words, the low half first, so no bit of it is
                // lost.
                const uint64_t word = std::bit_cast<uint64_t>(value);
                bits.push_back(uint32_t(word)), bits.push_back(uint32_t(word >> 32));
            }
            else if constexpr (sizeof(value) == 4)
                bits.push_back(std::bit_cast<uint32_t>(value));
            else
                bits.push_back(uint32_t(value));
        };
        const StateMachineMemory& m = side.Machine();
        for (uint32_t i = 0; i < m.m_MotionSetCount; ++i)
            add(m.m_MotionSetAutoWeightArray[i]);
        // The casts give the list one element type. An index of -1 becomes the largest uint32_t,
        // which is still distinct from any real state index.
        for (auto value : {m.m_CurrentStateIndex, m.m_NextStateIndex, m.m_ExitStateIndex, m.m_InterruptedStateIndex,
                           uint32_t(m.m_TransitionIndex), uint32_t(m.m_TransitionSourceStateIndex), m.m_TransitionType})
            add(value);
        for (float value :
             {m.m_CurrentStatePreviousTime, m.m_NextStatePreviousTime, m.m_InterruptedStatePreviousTime,
              m.m_ExitStatePreviousTime, m.m_CurrentStateDuration, m.m_NextStateDuration, m.m_NextStateBaseDuration,
              m.m_ExitStateDuration, m.m_InterruptedStateDuration, m.m_CurrentStateSpeedModifier,
              m.m_NextStateSpeedModifier, m.m_ExitStateSpeedModifier, m.m_InterruptedStateSpeedModifier,
              m.m_TransitionStartTime, m.m_TransitionTime, m.m_TransitionDuration, m.m_TransitionOffset})
            add(value);
        for (bool value : {m.m_InInterruptedTransition, m.m_InTransition, m.m_InDynamicTransition, m.m_ActiveGotoState,
                           m.m_FixedTransition, m.m_CleanAfterTransition})
            add(value);
        const StateMachineOutput& o = side.Output();
        for (auto value : {o.m_CurrentStateMessage, o.m_NextStateMessage, o.m_ExitStateMessage})
            add(value);
        for (auto value : {o.m_IKOnFeet, o.m_PoseCaptureNeeded, o.m_Interrupted, o.m_TransitionEnded})
            add(value);
        for (const AnimationStateMachineMixerPlayable* layer : side.layers)
        {
            // Build fills only as many layers as there are motion sets, so a side with one motion
            // set has a null second entry.
            if (layer == nullptr)
                continue;
            add(layer->GetInterruptedPoseIndex());
            for (int k = 0; k < layer->GetInputCount(); ++k)
            {
                add(layer->GetInputWeight(k));
                // Which of this side's playables sits on the port.
                const auto at = std::find(side.playables.begin(), side.playables.end(), layer->GetInput(k));
                // Recording the position shows whether the mixers have been swapped between ports.
                // A playable that is not in the list, such as the layer's pose playable, gives the
                // size of the list, which is the same for sides built alike.
                add(int(at - side.playables.begin()));
            }
        }
        for (const Playable* playable : side.playables)
        {
            for (int k = 0; k < playable->GetInputCount(); ++k)
                add(playable->GetInputWeight(k));
            const AnimationPlayable* animation = static_cast<const AnimationPlayable*>(playable);
            // The const_cast is needed only because AsClipPlayable is not const; the leaf is read
            // and not changed. State mixers match neither branch, so they add just their input
            // weights.
            if (const AnimationClipPlayable* leaf = const_cast<AnimationPlayable*>(animation)->AsClipPlayable())
            {
                const AnimationClip* clip = leaf->GetClip();
                // The clip's index in m_Clips, or -1 for a leaf without a clip, so that an empty
                // leaf and one playing clip 0 differ.
                add(clip != nullptr ? int(std::find(m_Clips, m_Clips + 3, clip) - m_Clips) : -1);
                add(leaf->GetTime());
                for (float value :
                     {leaf->m_PreviousTime, leaf->m_Speed, leaf->m_CycleOffset, leaf->m_ParameterTime,
                      leaf->m_ParameterPreviousTime, leaf->m_StateInfo.m_NormalizedTime, leaf->m_StateInfo.m_Length,
                      leaf->m_StateInfo.m_Speed, leaf->m_StateInfo.m_SpeedMultiplier})
                    add(value);
                for (auto value : {leaf->m_StateInfo.m_FullPathHash, leaf->m_StateInfo.m_Loop})
                    add(value);
                for (bool value : {leaf->m_Mirror, leaf->m_FootIK, leaf->m_WriteDefaultValues})
                    add(value);
            }
            else if (const AnimationPosePlayable* pose = dynamic_cast<const AnimationPosePlayable*>(playable))
                add(pose->m_CaptureRequested);
        }
        return bits;
    }

    // The constants, memories and workspaces of all sides come from here and are not freed one by
    // one. It is declared first, so it is destroyed after the members that point into it.
    memory::ChainedAllocator m_Allocator{4096, kMemAnimation};
    PlayableGraph* m_Graph = nullptr;
    AnimationClip* m_Clips[3] = {};
    ControllerConstant* m_Constant = nullptr;
    Side m_Sides[2]; // the controller's mixers, the per-leaf view of the same build
    Player m_Player;
    // Input passes this array's address, so a test that changes an entry before stepping changes
    // it for every side. The base motion set keeps weight 1.
    float m_TimingWeights[kMotionSets] = {1.0f, 0.0f};
};

// Runs both sides through the same script of 60 frames and compares their bits after each. The
// flags gathered on the way prove that the script did reach an interruption, a finished transition
// and a held pose; without them, equal but uneventful runs would pass.
TEST_F(StateMachineMixerShortcutTest, OneCallStepsLeaveEveryFrameBitForBitAsThePerLeafStepsDo)
{
    ASSERT_EQ(Bits(m_Sides[0]), Bits(m_Sides[1])) << "initial state";
    // Per frame: delta time, Speed, the Cast trigger, a goto request (state id, 0 none), the
    // synced motion set's timing weight.
    struct Frame
    {
        float delta, speed;
        bool cast;
        uint32_t gotoState;
        float synced;
    };
    std::vector<Frame> frames;
    // Frame 8, for example, has a delta of 0.08 and a Speed of 0.5. Every seventh frame from 3 on
    // has no time at all, and Speed runs from 0 to 1.25, past the upper threshold. Cast at frame 6
    // comes while the 0.3 s transition asked for at frame 4 can still be running, since frames 5
    // and 6 add only 0.05 and 0.06. Frame 31 raises it with a zero delta.
    for (int f = 0; f < 60; ++f)
        frames.push_back({f % 7 == 3 ? 0.0f : 0.05f + 0.01f * float(f % 5), 0.25f * float(f % 6),
                          f == 4 || f == 6 || f == 30 || f == 31,
                          f == 18   ? 20u
                          : f == 44 ? 10u
                                    : 0u,
                          f >= 20 && f < 40 ? 0.5f : 0.0f});
    bool interrupted = false, ended = false, held = false;
    for (size_t f = 0; f < frames.size(); ++f)
    {
        const Frame& frame = frames[f];
        // Written before either side is stepped, as both read the same array.
        m_TimingWeights[1] = frame.synced;
        for (Side& side : m_Sides)
            Step(side, frame.delta, frame.gotoState,
                 [&frame](ValueArray& values)
                 {
                     values.m_FloatValues[0] = frame.speed;
                     // ORed, so a trigger that has not been consumed survives the frames in which
                     // the script does not raise it.
                     values.m_BoolValues[0] = values.m_BoolValues[0] || frame.cast;
                 });
        // Stops at the first frame that differs, since later frames would only carry the
        // difference on.
        ASSERT_EQ(Bits(m_Sides[0]), Bits(m_Sides[1])) << "frame " << f;
        // Reading side 0 is enough: the comparison above covers these outputs and has just shown
        // them equal.
        interrupted = interrupted || m_Sides[0].Output().m_Interrupted != 0;
        ended = ended || m_Sides[0].Output().m_TransitionEnded != 0;
        held = held || m_Sides[0].Output().m_PoseCaptureNeeded != 0;
    }
    // The script reached the cases it is for.
    EXPECT_TRUE(interrupted);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(held);
}

// A state mixer whose setter refuses every weight: the count on the way must follow what the
// slot holds, not what was asked.
class RefusingStateMixer : public AnimationMixerPlayable
{
public:
    // Only the virtual call is refused. The test still gets weights into the mixer by naming the
    // base version, Playable::SetInputWeight.
    void SetInputWeight(int, float) override {}
};

// For each case the step runs on a plain mixer in the current slot and on a refusing one in the
// next slot. The count it reports on the way is then checked against a fresh count of the slot.
TEST_F(StateMachineMixerShortcutTest, TheActiveCountOfTheTimeStepIsWhatTheSlotHoldsAfterIt)
{
    AnimationStateMachineMixerPlayable& layer = *m_Sides[0].layers[0];
    AnimationMixerPlayable* plain = static_cast<AnimationMixerPlayable*>(layer.GetStateMixerPlayable(true));
    const int inputs = plain->GetInputCount();
    // The cases set up to two leaf weights, so there must be two leaves besides the pose input at
    // the end.
    ASSERT_GE(inputs, 3);
    RefusingStateMixer* refusing = m_Graph->ConstructPlayable<RefusingStateMixer>();
    // Gives the refusing mixer the same shape as the plain one: clip leaves first, the pose
    // playable last.
    for (int k = 0; k < inputs; ++k)
    {
        AnimationPlayable* input =
            k + 1 < inputs ? static_cast<AnimationPlayable*>(m_Graph->ConstructPlayable<AnimationClipPlayable>())
                           : m_Graph->ConstructPlayable<AnimationPosePlayable>();
        ASSERT_TRUE(AnimationPlayable::ConnectNoTopologyChange(input, refusing, 0, -1));
    }
    // On both mixers only the first leaf gets a clip; the others run the step without one.
    for (Playable* mixer : {static_cast<Playable*>(refusing), static_cast<Playable*>(plain)})
        static_cast<AnimationClipPlayable*>(mixer->GetInput(0))->SetClip(m_Clips[0]);
    // Leaf weights before the step (the rest 0), the pose weight before it, whether defaults are written.
    const struct
    {
        // Some cases use -0.0f, which equals zero in a comparison although its bits are not all
        // zero, so a count that tested bits would come out wrong.
        std::vector<float> leaves;
        float pose;
        bool writeDefaults;
    } cases[] = {
        {{0.0f}, 0.0f, false},      {{0.0f}, 1.0f, true},         {{-0.0f, 0.0f}, 0.0f, false}, {{0.5f}, 1.0f, false},
        {{0.5f, 0.5f}, 0.0f, true}, {{1.0f, -0.0f}, 1.0f, false}, {{0.0f, 0.25f}, 0.0f, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.leaves.size()) + " leaves, pose " + std::to_string(c.pose) + ", defaults " +
                     std::to_string(c.writeDefaults));
        LeafTime time;
        time.m_WriteDefaultValues = c.writeDefaults;
        for (const bool onRefusing : {false, true})
        {
            if (onRefusing)
            {
                // The port has to be empty before the refusing mixer can take it. The plain mixer
                // stays on port 0 throughout.
                Playable::Disconnect(&layer, 1);
                ASSERT_TRUE(Playable::Connect(refusing, &layer, 0, 1));
            }
            Playable* mixer = onRefusing ? static_cast<Playable*>(refusing) : plain;
            // The qualified call skips the override, so the refusing mixer really holds the case's
            // weights. Leaves beyond those listed are set to 0, which also removes what the
            // previous case left.
            for (int k = 0; k < inputs - 1; ++k)
                mixer->Playable::SetInputWeight(k, k < int(c.leaves.size()) ? c.leaves[size_t(k)] : 0.0f);
            mixer->Playable::SetInputWeight(inputs - 1, c.pose);
            const bool current = !onRefusing;
            bool held = false;
            // A count that so few inputs cannot reach, so a step that failed to write it would be
            // noticed.
            uint32_t active = 99;
            EXPECT_EQ(uint32_t(inputs), layer.SetStateLeafTimesAndCount(current, time, held, active));
            // The right side is counted after the step from the weights in the slot. A step that
            // counted the weights it asked for would differ on the refusing mixer.
            EXPECT_EQ(layer.GetActiveStateInputCount(current), active) << (onRefusing ? "refusing" : "plain");
            EXPECT_EQ(layer.GetActiveStateInputCount(current) != 0, layer.HasActiveStateInput(current))
                << (onRefusing ? "refusing" : "plain");
            if (onRefusing)
            {
                Playable::Disconnect(&layer, 1);
                // Puts the original next mixer back for the following case. In build order it
                // comes after the current mixer and all its inputs: with three inputs, index 4.
                ASSERT_TRUE(Playable::Connect(m_Sides[0].playables[size_t(inputs + 1)], &layer, 0, 1));
            }
        }
    }
}

// A state of one clip leaf in one motion set skips the tree's walk and hands its leaf and
// times to the mixer in one call. Three builds run the same frames: lone leaves over the
// controller's mixers, lone leaves over the per-leaf steps, and each leaf under a one-child
// blend node (the general walk, to the same record) over the controller's mixers.
class SoleLeafStateTest : public StateMachineMixerShortcutTest
{
protected:
    // The base SetUp has to run first, as it makes the graph and the clips that these builds use.
    void SetUp() override
    {
        StateMachineMixerShortcutTest::SetUp();
        ControllerConstant* constants[2] = {};
        for (int wrapped = 0; wrapped < 2; ++wrapped)
            constants[wrapped] = Controller(wrapped != 0);
        // Two leaf inputs in every build, so that the wrapped trees' larger workspace changes nothing.
        Build(m_Sole, constants[0], false, 1, 2);
        // Shares its constant with m_Sole, so these two differ only in the view. m_Walked differs
        // from m_Sole only in the shape of the trees.
        Build(m_SolePerLeaf, constants[0], true, 1, 2);
        Build(m_Walked, constants[1], false, 1, 2);
    }
    // Parameters: Speed (float 100), Run (trigger 101), Mirror (bool 102), Cycle (float 103),
    // Time (float 104), Hold (trigger 105). Walk (clip 0, speed, mirror and cycle from
    // parameters) → Run on the trigger over 0.3 s, interruptible by the source; Run (clip 1 at
    // half duration, its own cycle offset and mirror, time from a parameter, no defaults) →
    // Walk at exit time 0.75; Hold (no tree, no defaults: the pose holds) → Walk at exit time
    // 0.5; from any state → Hold on its trigger.
    ControllerConstant* Controller(bool wrapped)
    {
        Builder build(m_Allocator);
        // Builds the same leaf either alone or as node 1 under a blend node. A single child gets
        // the full weight whatever the parameter is, so both forms should reach the mixer as the
        // same record.
        auto tree = [&](uint32_t clip, float duration, float cycle, bool mirror)
        {
            BlendTreeNodeConstant* leaf = build.Leaf(clip, duration);
            leaf->m_CycleOffset = cycle;
            leaf->m_Mirror = mirror;
            return wrapped ? build.Tree({build.Blend1d(100, {1}, {0.0f}), leaf}) : build.Tree({leaf});
        };
        TransitionConstant* toRun = build.Transition(1, {build.Condition(kConditionModeIf, 101, 0.0f)});
        toRun->m_TransitionDuration = 0.3f;
        toRun->m_HasFixedDuration = true;
        toRun->m_InterruptionSource = kInterruptionSource;
        TransitionConstant* runBack = build.Transition(0);
        runBack->m_HasExitTime = true;
        runBack->m_ExitTime = 0.75f;
        runBack->m_TransitionDuration = 0.2f;
        TransitionConstant* holdBack = build.Transition(0);
        holdBack->m_HasExitTime = true;
        holdBack->m_ExitTime = 0.5f;
        holdBack->m_TransitionDuration = 0.1f;
        // Destinations are positions in the state array below: 0 Walk, 1 Run, 2 Hold. The goto
        // requests use the state ids 10, 20 and 30 instead.
        TransitionConstant* toHold = build.Transition(2, {build.Condition(kConditionModeIf, 105, 0.0f)});
        toHold->m_TransitionDuration = 0.1f;
        StateConstant* walk = build.State(10, {tree(0, 1.0f, 0.0f, false)}, {toRun});
        walk->m_SpeedParamID = 100;
        walk->m_MirrorParamID = 102;
        walk->m_CycleOffsetParamID = 103;
        walk->m_IKOnFeet = false;
        StateConstant* run = build.State(20, {tree(1, 0.5f, 0.2f, true)}, {runBack});
        run->m_TimeParamID = 104;
        run->m_WriteDefaultValues = false;
        run->m_IKOnFeet = true;
        run->m_Speed = 1.5f;
        StateConstant* hold = build.State(30, {tree(2, 1.0f, 0.0f, false)}, {holdBack});
        // Replaces the index that came with the tree: -1 leaves the motion set without a tree, so
        // Hold plays no clip.
        hold->m_BlendTreeConstantIndexArray.Reset(build.Values(hold->m_BlendTreeConstantIndexCount, {-1}));
        hold->m_WriteDefaultValues = false;
        StateMachineConstant* machine = memory::New<StateMachineConstant>(m_Allocator);
        machine->m_StateConstantArray.Reset(build.Objects(machine->m_StateConstantCount, {walk, run, hold}));
        // Belongs to the machine and not to a state, so Hold can be entered from whichever state
        // is current.
        machine->m_AnyStateTransitionConstantArray.Reset(
            build.Objects(machine->m_AnyStateTransitionConstantCount, {toHold}));
        machine->m_MotionSetCount = 1;
        ControllerConstant* constant = memory::New<ControllerConstant>(m_Allocator);
        constant->m_LayerArray.Reset(build.Objects(constant->m_LayerCount, {memory::New<LayerConstant>(m_Allocator)}));
        constant->m_StateMachineArray.Reset(build.Objects(constant->m_StateMachineCount, {machine}));
        // Bools and triggers share one array, so Run, Mirror and Hold take bool slots 0, 1 and 2,
        // while Speed, Cycle and Time take float slots 0, 1 and 2. The test's setter writes by
        // these slots, so both must change together.
        constant->m_Values.Reset(build.Layout({{100, kFloatType, 0},
                                               {101, kTriggerType, 0},
                                               {102, kBoolType, 1},
                                               {103, kFloatType, 1},
                                               {104, kFloatType, 2},
                                               {105, kTriggerType, 2}}));
        return constant;
    }

    Side m_Sole, m_SolePerLeaf, m_Walked;
};

// Uses m_Sole as the reference and compares the other two with it after each of 90 frames. As in
// the base test, flags make sure that the cases of interest came up.
TEST_F(SoleLeafStateTest, LoneLeavesLeaveEveryFrameBitForBitAsTheTreeWalkAndThePerLeafStepsDo)
{
    Side* sides[] = {&m_Sole, &m_SolePerLeaf, &m_Walked};
    for (Side* side : {&m_SolePerLeaf, &m_Walked})
        ASSERT_EQ(Bits(m_Sole), Bits(*side)) << "initial state";
    bool interrupted = false, ended = false, held = false, fromAnyState = false, mirrored = false;
    for (int f = 0; f < 90; ++f)
    {
        const float delta = f % 7 == 3 ? 0.0f : 0.04f + 0.01f * float(f % 5);
        // Run's trigger twice in a transition's time, then alone; Hold's during Walk → Run and on its own.
        const bool run = f == 5 || f == 6 || f == 40 || f == 62;
        const bool hold = f == 7 || f == 52;
        // Goes to Run at frame 25 and to Walk at frame 70, by state id; 0 means no request.
        const uint32_t gotoState = f == 25 ? 20u : f == 70 ? 10u : 0u;
        for (Side* side : sides)
            Step(*side, delta, gotoState,
                 [&](ValueArray& values)
                 {
                     values.m_FloatValues[0] = 0.25f * float(f % 6);
                     // Runs from -0.5 to 1.5 in steps of 0.125, so cycle offsets below 0 and above
                     // 1 are covered.
                     values.m_FloatValues[1] = -0.5f + 0.125f * float(f % 17);
                     // Grows to 6.23 by the last frame, well past one full cycle of the state that
                     // takes its time from it.
                     values.m_FloatValues[2] = 0.07f * float(f);
                     values.m_BoolValues[0] = values.m_BoolValues[0] || run;
                     // Assigned and not ORed, unlike the triggers beside it: a plain bool is not
                     // consumed, so it has to be switched off here. It is on for the first four of
                     // every nine frames.
                     values.m_BoolValues[1] = f % 9 < 4;
                     values.m_BoolValues[2] = values.m_BoolValues[2] || hold;
                 });
        for (Side* side : {&m_SolePerLeaf, &m_Walked})
            ASSERT_EQ(Bits(m_Sole), Bits(*side)) << "frame " << f << (side == &m_Walked ? ", walked" : ", per leaf");
        const StateMachineOutput& output = m_Sole.Output();
        const StateMachineMemory& machine = m_Sole.Machine();
        interrupted = interrupted || output.m_Interrupted != 0;
        ended = ended || output.m_TransitionEnded != 0;
        held = held || output.m_PoseCaptureNeeded != 0;
        // A source index of -1 together with next state 2 identifies the any-state transition to
        // Hold; a transition out of a state would carry that state's index.
        fromAnyState = fromAnyState || (machine.m_InTransition && machine.m_TransitionSourceStateIndex == -1 &&
                                        machine.m_NextStateIndex == 2);
        // Index 1 is the first leaf of the first state mixer, since index 0 is the mixer itself.
        const AnimationClipPlayable* leaf = static_cast<const AnimationClipPlayable*>(m_Sole.playables[1]);
        mirrored = mirrored || leaf->m_Mirror;
    }
    EXPECT_TRUE(interrupted);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(held);
    EXPECT_TRUE(fromAnyState);
    EXPECT_TRUE(mirrored);
}

// The controller's mixer takes a lone leaf in one pass only where that leaves what the two
// steps would; every other leaf goes through them.
TEST_F(SoleLeafStateTest, TheOnePassLeavesTheSlotAsTheLeavesAndTimesStepsDo)
{
    // Both sides of this test were built from the same constant, so one state serves for both.
    const StateConstant& walk = *m_Sole.constant->m_StateMachineArray[0]->m_StateConstantArray[0];
    const struct
    {
        uint32_t id;
        // The mixers have leaf inputs 0 and 1 and the pose input 2, so slot 5 lies beyond them
        // all, and slot 1 is a real leaf that is not the first.
        int32_t slot;
        // Besides the full weight, a partial, a zero and a negative one are tried, to reach leaves
        // that the one pass may not simply take as they are.
        float weight;
        // When counted is false a null pointer is passed for the active count, so the call is also
        // tried without that output.
        bool writeDefaults, counted;
    } cases[] = {
        {0, 0, 1.0f, true, true},
        {0, 0, 1.0f, false, false},
        {0, 0, 0.5f, false, true},
        {0, 1, 1.0f, false, true},
        {0, 0, 0.0f, false, true},
        {0, 0, -1.0f, true, true},
        {kBlendTreeNoClip, 0, 1.0f, false, true},
        {0, 5, 1.0f, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("leaf " + std::to_string(c.slot) + " weight " + std::to_string(c.weight) + " id " +
                     std::to_string(c.id) + (c.writeDefaults ? " defaults" : "") + (c.counted ? " counted" : ""));
        BlendTreeNodeOutput leaf;
        leaf.m_ID = c.id;
        leaf.m_LeafIndex = c.slot;
        leaf.m_BlendValue = c.weight;
        leaf.m_TimeScale = 2.0f;
        leaf.m_CycleOffset = 0.25f;
        LeafTime time;
        time.m_Time = 0.4f;
        time.m_PreviousTime = 0.3f;
        time.m_NormalizedTime = 0.4f;
        time.m_WriteDefaultValues = c.writeDefaults;
        uint32_t results[2][3] = {};
        Side* sides[] = {&m_Sole, &m_SolePerLeaf};
        for (int i = 0; i < 2; ++i)
        {
            // Weights the step must clear.
            Playable* mixer = sides[i]->layers[0]->GetStateMixerPlayable(true);
            // The pose input gets this weight too, so an input that only one of the two paths
            // rewrites shows up in the comparison of bits.
            for (int k = 0; k < mixer->GetInputCount(); ++k)
                mixer->SetInputWeight(k, 0.75f);
            // Both sides start from the same held and active values. Where the count is not asked
            // for, 99 remains on each and the results still agree.
            bool held = true;
            uint32_t active = 99;
            // On the first side this reaches the layer's own version. The second side's wrapper
            // does not override the call, so there the general form runs through the per-leaf
            // steps.
            results[i][0] = sides[i]->views[0]->SetStateSoleLeaf(true, leaf, walk, true, 0.5f, 0.125f, time, held,
                                                                 c.counted ? &active : nullptr);
            results[i][1] = held;
            results[i][2] = active;
        }
        // Compares the whole state of both sides, not just the slot that was written, so a stray
        // write elsewhere in the mixers is caught as well. Differences would also carry over into
        // the next case, because the sides are not rebuilt.
        EXPECT_EQ(Bits(m_Sole), Bits(m_SolePerLeaf));
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(results[0][k], results[1][k]) << k;
    }
}
} // namespace state_machine_mixer_shortcut_tests
