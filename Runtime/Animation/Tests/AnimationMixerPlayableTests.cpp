// The mixer playable: its inputs' results blended by their port weights and
// completed with the defaults, the single-input hand-over, the empty case, and
// its scratch mask.
#include "Runtime/Animation/Director/AnimationMixerPlayable.h"
#include "Runtime/Director/Tests/DirectorTestSupport.h"
#include "Runtime/marionet/ValueArray.h"
#include "Runtime/marionet/animation/Avatar.h"
#include "Runtime/marionet/animation/MotionOutput.h"

#include <gtest/gtest.h>

#include <vector>

namespace animation_mixer_playable_tests
{
using namespace marionet;
using namespace marionet::animation;

// Writes one float (slot 0) in either pass and remembers the output it was given.
class FloatLeaf : public AnimationPlayable
{
public:
    void ProcessRootMotion(const AnimationPlayableEvaluationConstant*, const AnimationPlayableEvaluationInput*,
                           AnimationPlayableEvaluationOutput* output) override
    {
        Write(output);
    }
    void ProcessAnimation(const AnimationPlayableEvaluationConstant*, const AnimationPlayableEvaluationInput*,
                          AnimationPlayableEvaluationOutput* output) override
    {
        Write(output);
        // The foot IK flag is set in the animation pass alone, so a root motion pass leaves the
        // output's flag as it found it.
        output->m_FootIK = m_FootIK;
    }
    // Clears the whole mask before marking slot 0, so slot 1 counts as unwritten whatever the
    // record held before. The value in slot 1 is not touched either, which lets the tests tell a
    // slot the mixer filled from one a leaf wrote.
    void Write(AnimationPlayableEvaluationOutput* output)
    {
        ++m_Passes;
        // Kept for comparing addresses only. When the mixer blends, this is not the fixture's
        // m_Output, and the record need not outlive the pass, so it must not be read through
        // later.
        m_LastOutput = output;
        SetValueMask<false>(output->m_NodeState->m_ValueMask, false);
        output->m_NodeState->m_Values->m_FloatValues[0] = m_Value;
        output->m_NodeState->m_ValueMask->m_FloatValues[0] = true;
    }
    float m_Value = 0.0f;
    bool m_FootIK = false;
    // Counts both kinds of pass together: one animation pass followed by one root motion pass
    // gives 2.
    int m_Passes = 0;
    AnimationPlayableEvaluationOutput* m_LastOutput = nullptr;
};

// Two float values (slot 1 untouched by the leaves), defaults 10 and 20.
class AnimationMixerPlayableTest : public director_test::DirectorFixture
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(director_test::StartEngineOnce()); }
    void SetUp() override
    {
        DirectorFixture::SetUp();
        // The layout comes first because the defaults, the node state and the input mask are all
        // created from it.
        m_Layout = CreateValueArrayConstant(kFloatType, 2, m_Heap);
        m_Defaults = CreateValueArray(m_Layout, m_Heap);
        // A default other than zero makes the completion visible: 4 at weight 0.5 gives 2 without
        // it and 0.5 * 4 + 0.5 * 10 = 7 with it.
        m_Defaults->m_FloatValues[0] = 10.0f;
        m_Defaults->m_FloatValues[1] = 20.0f;
        m_Constant.m_ValuesConstant = m_Layout;
        m_Constant.m_DefaultValues = m_Defaults;
        m_State = CreateAnimationNodeState(m_Layout, false, false, true, m_Heap);
        m_InputMask = CreateValueArrayMask(m_Layout, m_Heap);
        // Both slots are set in the mask that goes in with the input, so a slot found unmasked
        // after a pass is down to what the pass did.
        SetValueMask<false>(m_InputMask, true);
        m_Input.m_ProcessValues = true;
        m_Input.m_ValuesMask = m_InputMask;
        // The output only points at the node state, so Value() and Masked() read the mixer's
        // results straight from m_State.
        m_Output.m_NodeState = m_State;
        m_Graph = NewGraph();
        m_Mixer = m_Graph->ConstructPlayable<AnimationMixerPlayable>();
    }
    // The base is torn down first, while the arrays that m_Constant points to still exist. The
    // arrays then go in reverse order of creation, the layout last because the others were made
    // from it.
    void TearDown() override
    {
        DirectorFixture::TearDown();
        DestroyValueArrayMask(m_InputMask, m_Heap);
        DestroyAnimationNodeState(m_State, m_Heap);
        DestroyValueArray(m_Defaults, m_Heap);
        DestroyValueArrayConstant(m_Layout, m_Heap);
    }
    // Adds one port at the end of the current m_Mixer and connects a new leaf to it, so ports are
    // numbered in the order of the calls. The leaf is built by the graph; the returned pointer is
    // for setting it up and inspecting it, not for deleting.
    FloatLeaf* Input(float value, float weight)
    {
        FloatLeaf* leaf = m_Graph->ConstructPlayable<FloatLeaf>();
        leaf->m_Value = value;
        const int port = m_Mixer->GetInputCount();
        m_Mixer->SetInputCount(port + 1);
        EXPECT_TRUE(Playable::Connect(leaf, m_Mixer, 0, port));
        m_Mixer->SetInputWeight(port, weight);
        return leaf;
    }
    // Binds before the pass, as the blend relies on the bindings. Some tests call this twice on
    // one mixer, so AllocateBindings has to accept a mixer that is already bound.
    void Animate()
    {
        m_Mixer->AllocateBindings(&m_Constant);
        m_Mixer->ProcessAnimation(&m_Constant, &m_Input, &m_Output);
    }
    // Either pass on the mixer, bound first.
    void RunPass(bool rootMotion)
    {
        m_Mixer->AllocateBindings(&m_Constant);
        if (rootMotion)
            m_Mixer->ProcessRootMotion(&m_Constant, &m_Input, &m_Output);
        else
            m_Mixer->ProcessAnimation(&m_Constant, &m_Input, &m_Output);
    }
    float Value(int i) const { return m_State->m_Values->m_FloatValues[i]; }
    bool Masked(int i) const { return m_State->m_ValueMask->m_FloatValues[i]; }

    // Everything the fixture creates from this label has to be destroyed with the same label in
    // TearDown.
    memory::MemLabelAllocator m_Heap{kMemAnimation};
    ValueArrayConstant* m_Layout = nullptr;
    ValueArray* m_Defaults = nullptr;
    AnimationNodeState* m_State = nullptr;
    ValueArrayMask* m_InputMask = nullptr;
    AnimationPlayableEvaluationConstant m_Constant;
    AnimationPlayableEvaluationInput m_Input;
    AnimationPlayableEvaluationOutput m_Output;
    PlayableGraph* m_Graph = nullptr;
    AnimationMixerPlayable* m_Mixer = nullptr;
};

// The weights add up to 1, so the default has no share: 0.25 * 4 + 0.75 * 8 = 7.
TEST_F(AnimationMixerPlayableTest, TwoInputsBlendByTheirPortWeightsInEitherPass)
{
    Input(4.0f, 0.25f);
    Input(8.0f, 0.75f);
    Animate();
    EXPECT_FLOAT_EQ(7.0f, Value(0));
    EXPECT_TRUE(Masked(0));
    EXPECT_FALSE(Masked(1)); // no input wrote it

    // Reset so that the 7 checked next must come from the root motion pass and cannot be left over
    // from the animation pass.
    m_State->m_Values->m_FloatValues[0] = 0.0f;
    m_Mixer->ProcessRootMotion(&m_Constant, &m_Input, &m_Output);
    EXPECT_FLOAT_EQ(7.0f, Value(0));
}

// Being the only input is not enough for the hand-over: at weight 0.5 the leaf gets another
// record, and the missing half comes from the default, 2 + 5 = 7.
TEST_F(AnimationMixerPlayableTest, AnOnlyInputOfHalfWeightIsCompletedWithTheDefaults)
{
    FloatLeaf* leaf = Input(4.0f, 0.5f);
    Animate();
    EXPECT_NE(&m_Output, leaf->m_LastOutput); // blended through a temporary state
    EXPECT_FLOAT_EQ(0.5f * 4.0f + 0.5f * 10.0f, Value(0));
}

// The weights add up to 1.5 and are used as they are: 2 + 8 = 10, where dividing by their sum
// would give about 6.67.
TEST_F(AnimationMixerPlayableTest, WeightsAreNotNormalisedAndAnAdditiveInputGetsNoDefaults)
{
    Input(4.0f, 0.5f);
    Input(8.0f, 1.0f);
    Animate();
    EXPECT_FLOAT_EQ(0.5f * 4.0f + 8.0f, Value(0)); // past 1: nothing completed

    // With port 1 silent, only 4 at weight 0.5 is left. The additive flag keeps the default out of
    // the missing half, so the result is 2 and not 7.
    m_Mixer->SetInputWeight(1, 0.0f);
    m_Input.m_Additive = true;
    Animate();
    EXPECT_FLOAT_EQ(2.0f, Value(0));
}

TEST_F(AnimationMixerPlayableTest, AnOnlyInputOfWeightOneWritesStraightIntoTheMixersOutput)
{
    FloatLeaf* leaf = Input(4.0f, 1.0f);
    // Set on the leaf to show that a flag outside the node state also reaches m_Output when the
    // leaf is handed that record.
    leaf->m_FootIK = true;
    Animate();
    EXPECT_EQ(&m_Output, leaf->m_LastOutput);
    EXPECT_FLOAT_EQ(4.0f, Value(0));
    EXPECT_TRUE(m_Output.m_FootIK);
}

// The weight of a delayed input does not count towards the sum either. Only 0.5 is active, so the
// default fills the other half: 0.5 * 4 + 0.5 * 10 = 7. Had the delayed 0.5 been counted, nothing
// would be completed and the result would be 2.
TEST_F(AnimationMixerPlayableTest, InputsOfNoWeightOrStillDelayedAreLeftOut)
{
    FloatLeaf* silent = Input(100.0f, 0.0f);
    FloatLeaf* delayed = Input(200.0f, 0.5f);
    FloatLeaf* active = Input(4.0f, 0.5f);
    // Nothing advances time in this test, so the delay is still pending when the pass looks at the
    // input.
    delayed->SetDelay(1.0);
    Animate();
    EXPECT_EQ(0, silent->m_Passes);
    EXPECT_EQ(0, delayed->m_Passes);
    EXPECT_EQ(1, active->m_Passes);
    EXPECT_FLOAT_EQ(7.0f, Value(0));

    m_Mixer->SetInputWeight(0, -1.0f); // ignored: the port keeps weight 0
    EXPECT_FLOAT_EQ(0.0f, m_Mixer->GetInputWeight(0));
}

// More active inputs than the mixer lists on the stack, with silent ones between them:
// each active one is evaluated once per pass and blended by its weight, the rest of
// the weight completed with the default.
TEST_F(AnimationMixerPlayableTest, ManyInputsAreEachBlendedOnceInEitherPass)
{
    std::vector<FloatLeaf*> active, silent;
    float expected = 0.0f;
    // Twenty active inputs at 0.04 make a weight of 0.8 and a sum of 0.04 * 210 = 8.4. The default
    // adds 0.2 * 10 = 2, so 10.4 is expected. Silent ports follow the active ones at i = 3, 10 and
    // 17, which makes 23 ports in all.
    for (int i = 0; i < 20; ++i)
    {
        active.push_back(Input(float(i + 1), 0.04f));
        expected += 0.04f * float(i + 1);
        if (i % 7 == 3)
            silent.push_back(Input(1000.0f, 0.0f));
    }
    expected += (1.0f - 20 * 0.04f) * 10.0f;
    Animate();
    // Compared with a tolerance because the rounding of twenty added products depends on the order
    // in which they are summed.
    EXPECT_NEAR(expected, Value(0), 1e-4f);
    m_State->m_Values->m_FloatValues[0] = 0.0f;
    m_Mixer->ProcessRootMotion(&m_Constant, &m_Input, &m_Output);
    EXPECT_NEAR(expected, Value(0), 1e-4f);
    // One animation pass and one root motion pass have run, so an input skipped or evaluated twice
    // in either would show here.
    for (const FloatLeaf* leaf : active)
        EXPECT_EQ(2, leaf->m_Passes);
    for (const FloatLeaf* leaf : silent)
        EXPECT_EQ(0, leaf->m_Passes);
}

// The one port has weight 0, so no leaf is evaluated. The passes are called without
// AllocateBindings, which means the empty case has to work without the scratch mask.
TEST_F(AnimationMixerPlayableTest, WithNoActiveInputTheRootMotionPassClearsOnlyTheFloatsAndTheAnimationPassAll)
{
    Input(4.0f, 0.0f);
    m_Constant.m_HasRootTransformValues = false;
    // The mask starts fully set, since a clear could not be seen on an empty one.
    SetValueMask<false>(m_State->m_ValueMask, true);
    m_Input.m_ProcessValues = false;
    m_Mixer->ProcessRootMotion(&m_Constant, &m_Input, &m_Output);
    EXPECT_TRUE(Masked(0)); // values not processed: the mask stays
    m_Input.m_ProcessValues = true;
    m_Mixer->ProcessRootMotion(&m_Constant, &m_Input, &m_Output);
    EXPECT_FALSE(Masked(0));

    // Set again because the root motion pass has just cleared it. With m_ProcessValues off, the
    // animation pass still clears both slots, where the root motion pass left them alone.
    SetValueMask<false>(m_State->m_ValueMask, true);
    m_Input.m_ProcessValues = false;
    m_Mixer->ProcessAnimation(&m_Constant, &m_Input, &m_Output);
    EXPECT_FALSE(Masked(0));
    EXPECT_FALSE(Masked(1));
}

TEST_F(AnimationMixerPlayableTest, TheAnimationPassKeepsTheFloatsTheRootMotionPassMasked)
{
    Input(4.0f, 0.5f);
    Input(8.0f, 0.25f);
    m_Mixer->AllocateBindings(&m_Constant);
    // Both leaves clear the mask they are given and never mark slot 1, so this mark lasts only if
    // the mixer adds the blended slots to its output's mask instead of overwriting it.
    m_State->m_ValueMask->m_FloatValues[1] = true; // written by an earlier pass
    m_Mixer->ProcessAnimation(&m_Constant, &m_Input, &m_Output);
    EXPECT_TRUE(Masked(1));
    // The active weight is 0.75, so the default supplies a quarter: 2 + 2 + 2.5 = 6.5.
    EXPECT_FLOAT_EQ(2.0f + 2.0f + 0.25f * 10.0f, Value(0));
}

// The scratch mask exists only between AllocateBindings and DeallocateBindings, so a pointer from
// GetMask must not be kept past the latter.
TEST_F(AnimationMixerPlayableTest, ItsScratchMaskComesWithItsBindingsAndItsTypeIsTheMixers)
{
    EXPECT_EQ(nullptr, m_Mixer->GetMask());
    m_Mixer->AllocateBindings(&m_Constant);
    EXPECT_NE(nullptr, m_Mixer->GetMask());
    EXPECT_TRUE(m_Mixer->AreBindingsAllocated());
    m_Mixer->DeallocateBindings();
    EXPECT_EQ(nullptr, m_Mixer->GetMask());
    EXPECT_FALSE(m_Mixer->AreBindingsAllocated());
    // DerivesFrom counts a type as deriving from itself.
    EXPECT_TRUE(m_Mixer->DerivesFrom(m_Mixer->GetType()));
}
// Which inputs the mixer hands its own records to (one active input of weight exactly 1,
// however many silent, delayed or pass-through ports lie around it) and which it blends.
TEST_F(AnimationMixerPlayableTest, OnlyASoleActiveInputOfFullWeightIsHandedTheMixersOutput)
{
    struct Port
    {
        float value, weight;
        // A delayed port is inactive whatever its weight. With throughPlainPlayable, a bare
        // Playable sits between the leaf and the mixer's port.
        bool delayed, throughPlainPlayable;
    };
    struct Case
    {
        const char* name;
        std::vector<Port> ports;
        int handedTo; // the port whose leaf gets the mixer's output, -1 for a blend
        float expected;
    };
    // The pair of weights 1 and 0.5 appears in both orders, because the mixer may not settle on
    // the hand-over before it has looked at the ports on either side. Their sum of 1.5 leaves
    // nothing to complete: 4 + 0.5 * 8 = 8. At 0.75 alone, the default adds a quarter: 3 + 2.5 =
    // 5.5.
    const Case cases[] = {
        {"one of weight 1", {{4, 1, false, false}}, 0, 4.0f},
        {"weight 1 then another active", {{4, 1, false, false}, {8, 0.5f, false, false}}, -1, 4.0f + 4.0f},
        {"another active then weight 1", {{8, 0.5f, false, false}, {4, 1, false, false}}, -1, 4.0f + 4.0f},
        {"silent before weight 1", {{100, 0, false, false}, {4, 1, false, false}}, 1, 4.0f},
        {"weight 1 then a delayed one", {{4, 1, false, false}, {200, 0.5f, true, false}}, 0, 4.0f},
        {"weight 1 behind a plain playable", {{100, 0, false, false}, {4, 1, false, true}}, 1, 4.0f},
        {"two of weight 1", {{4, 1, false, false}, {8, 1, false, false}}, -1, 12.0f},
        {"just under weight 1", {{4, 0.75f, false, false}}, -1, 0.75f * 4.0f + 0.25f * 10.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Input() only ever adds ports, so each case starts with a new mixer. It replaces m_Mixer
        // because Input() and RunPass() work on that member.
        m_Mixer = m_Graph->ConstructPlayable<AnimationMixerPlayable>();
        std::vector<FloatLeaf*> leaves;
        for (const Port& port : c.ports)
        {
            FloatLeaf* leaf = Input(port.value, port.weight);
            if (port.delayed)
                leaf->SetDelay(1.0);
            if (port.throughPlainPlayable)
            {
                // leaf -> plain -> the mixer's port: found through the plain playable's input.
                const int at = m_Mixer->GetInputCount() - 1;
                // Frees the port Input() has just connected, so that the plain playable can take
                // the same index and handedTo still matches.
                Playable::Disconnect(m_Mixer, at);
                Playable* plain = m_Graph->ConstructPlayable<Playable>(nullptr, kDirectorPlayerAny);
                // No input count has been set on the plain playable, so no particular port is
                // named and -1 is passed.
                ASSERT_TRUE(Playable::Connect(leaf, plain, 0, -1));
                ASSERT_TRUE(Playable::Connect(plain, m_Mixer, 0, at));
                // The weight is set again on the new connection, so the case does not depend on
                // whether it outlives the disconnection.
                m_Mixer->SetInputWeight(at, port.weight);
            }
            leaves.push_back(leaf);
        }
        // Both passes run on the same mixer and leaves, so the pass counts add up: 1 after the
        // animation pass, 2 after the root motion pass.
        for (const bool rootMotion : {false, true})
        {
            RunPass(rootMotion);
            EXPECT_FLOAT_EQ(c.expected, Value(0)) << (rootMotion ? "root motion" : "animation");
            for (size_t i = 0; i < leaves.size(); ++i)
            {
                const bool evaluated = c.ports[i].weight > 0.0f && !c.ports[i].delayed;
                EXPECT_EQ(evaluated ? (rootMotion ? 2 : 1) : 0, leaves[i]->m_Passes) << "port " << i;
                if (evaluated)
                {
                    // Compares two truths, so it fails both when the chosen leaf is not handed
                    // m_Output and when another leaf is. Leaves that were not evaluated have no
                    // output to compare.
                    EXPECT_EQ(int(i) == c.handedTo, leaves[i]->m_LastOutput == &m_Output) << "port " << i;
                }
            }
        }
    }
}
// A mixer of a derived class: its own passes must be called.
class CountingMixer : public AnimationMixerPlayable
{
public:
    void ProcessRootMotion(const AnimationPlayableEvaluationConstant* constant,
                           const AnimationPlayableEvaluationInput* input,
                           AnimationPlayableEvaluationOutput* output) override
    {
        // Counts and then runs the base pass unchanged, so the values match a plain mixer's and
        // only the count shows whether the override was reached.
        ++m_Passes;
        AnimationMixerPlayable::ProcessRootMotion(constant, input, output);
    }
    void ProcessAnimation(const AnimationPlayableEvaluationConstant* constant,
                          const AnimationPlayableEvaluationInput* input,
                          AnimationPlayableEvaluationOutput* output) override
    {
        ++m_Passes;
        AnimationMixerPlayable::ProcessAnimation(constant, input, output);
    }
    int m_Passes = 0;
};

// Mixers under mixers: a sole full-weight plain mixer below hands on or blends as its own
// call would, however deep; a mixer of a derived class keeps its own passes.
TEST_F(AnimationMixerPlayableTest, MixersBelowAMixerHandOnOrBlendAsTheirOwnPassesWould)
{
    struct Case
    {
        const char* name;
        std::vector<float> weights; // top down: the outer mixer's port, then each inner mixer's
        bool derivedInner;
        // True when the leaf itself receives m_Output, which takes a weight of 1 at every level.
        bool handedToLeaf;
        float expected;
    };
    // A single half weight gives 7 wherever it stands. Inside, the inner mixer completes 2 + 5 and
    // the outer one hands it on; outside, the inner mixer hands on 4 and the outer one completes
    // it. The default must come in once, not once per level.
    const Case cases[] = {
        {"plain, full weights", {1, 1}, false, true, 4.0f},
        {"two plain levels, full weights", {1, 1, 1}, false, true, 4.0f},
        {"plain, half weight inside", {1, 0.5f}, false, false, 0.5f * 4.0f + 0.5f * 10.0f},
        {"plain, half weight outside", {0.5f, 1}, false, false, 0.5f * 4.0f + 0.5f * 10.0f},
        {"half weight two levels down", {1, 1, 0.5f}, false, false, 0.5f * 4.0f + 0.5f * 10.0f},
        {"derived, full weights", {1, 1}, true, true, 4.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Mixer = m_Graph->ConstructPlayable<AnimationMixerPlayable>();
        AnimationMixerPlayable* parent = m_Mixer;
        std::vector<AnimationMixerPlayable*> inner;
        CountingMixer* counting = nullptr;
        // Builds one mixer fewer than there are weights; the last weight is kept for the leaf's
        // port. Weights of 1, 1 and 0.5 give two inner mixers, with the leaf at 0.5 under the
        // second.
        for (size_t level = 0; level + 1 < c.weights.size(); ++level)
        {
            AnimationMixerPlayable* mixer = nullptr;
            if (c.derivedInner && level == 0)
                mixer = counting = m_Graph->ConstructPlayable<CountingMixer>();
            else
                mixer = m_Graph->ConstructPlayable<AnimationMixerPlayable>();
            parent->SetInputCount(1);
            ASSERT_TRUE(Playable::Connect(mixer, parent, 0, 0));
            parent->SetInputWeight(0, c.weights[level]);
            inner.push_back(mixer);
            parent = mixer;
        }
        FloatLeaf* leaf = m_Graph->ConstructPlayable<FloatLeaf>();
        leaf->m_Value = 4.0f;
        parent->SetInputCount(1);
        ASSERT_TRUE(Playable::Connect(leaf, parent, 0, 0));
        parent->SetInputWeight(0, c.weights.back());
        // RunPass calls AllocateBindings on the outer mixer only, so the inner ones are bound here
        // before any pass.
        for (AnimationMixerPlayable* mixer : inner)
            mixer->AllocateBindings(&m_Constant);
        for (const bool rootMotion : {false, true})
        {
            RunPass(rootMotion);
            EXPECT_FLOAT_EQ(c.expected, Value(0)) << (rootMotion ? "root motion" : "animation");
            EXPECT_EQ(c.handedToLeaf, leaf->m_LastOutput == &m_Output);
            EXPECT_EQ(rootMotion ? 2 : 1, leaf->m_Passes);
            if (counting != nullptr)
            {
                // One call per pass shows that the outer mixer went through the override and did
                // not skip to the leaf, even though the leaf still received m_Output.
                EXPECT_EQ(rootMotion ? 2 : 1, counting->m_Passes);
            }
        }
    }
}
} // namespace animation_mixer_playable_tests
