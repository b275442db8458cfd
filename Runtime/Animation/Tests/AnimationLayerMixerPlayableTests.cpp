// The layer mixer playable: layers stacked bottom to top (override and
// additive), the single-layer hand-over that keeps the layer's last result, the
// layer parameters following the ports, the masks and root-motion flags built
// from skeleton masks, events, and the hands of a human mix.
#include "Runtime/Animation/Director/AnimationLayerMixerPlayable.h"
#include "Runtime/Director/Tests/DirectorTestSupport.h"
#include "Runtime/marionet/ValueArray.h"
#include "Runtime/marionet/animation/Avatar.h"
#include "Runtime/marionet/animation/AvatarConstant.h"
#include "Runtime/marionet/animation/MotionOutput.h"
#include "Runtime/marionet/skeleton/Skeleton.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace animation_layer_mixer_playable_tests
{
using namespace marionet;
using namespace marionet::animation;

// Writes float slot 0 in either pass; remembers what it was given.
class FloatLeaf : public AnimationPlayable
{
public:
    void ProcessRootMotion(const AnimationPlayableEvaluationConstant*, const AnimationPlayableEvaluationInput* input,
                           AnimationPlayableEvaluationOutput* output) override
    {
        Write(input, output);
    }
    void ProcessAnimation(const AnimationPlayableEvaluationConstant*, const AnimationPlayableEvaluationInput* input,
                          AnimationPlayableEvaluationOutput* output) override
    {
        Write(input, output);
    }
    // Keeps only the weight. The initial -1 cannot result from the weights used here, so finding
    // it later means that this was never called.
    void PrepareAnimationEvents(float weight, dynamic_array<AnimationClipEventInfo>&) override
    {
        m_EventWeight = weight;
    }
    // Both passes end here, so a test can use either one and look at the same fields. The output
    // and the lower values are kept as pointers because the tests ask which buffer the mixer
    // passed, not only what it contained.
    void Write(const AnimationPlayableEvaluationInput* input, AnimationPlayableEvaluationOutput* output)
    {
        ++m_Passes;
        m_LastOutput = output;
        m_LastAdditive = input->m_Additive;
        m_LastLower = input->m_LowerLayerValues;
        // Clears the marks of all slots before setting the one for float 0. The mixer can then
        // tell that float 1 and the positions were not written by this layer.
        SetValueMask<false>(output->m_NodeState->m_ValueMask, false);
        output->m_NodeState->m_Values->m_FloatValues[0] = m_Value;
        output->m_NodeState->m_ValueMask->m_FloatValues[0] = true;
    }
    float m_Value = 0.0f;
    int m_Passes = 0;
    float m_EventWeight = -1.0f;
    bool m_LastAdditive = false;
    const ValueArray* m_LastLower = nullptr;
    AnimationPlayableEvaluationOutput* m_LastOutput = nullptr;
};

// Two floats (defaults 10 and 20) and two positions of bones 0xB0 and 0xB1.
class AnimationLayerMixerPlayableTest : public director_test::DirectorFixture
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(director_test::StartEngineOnce()); }
    void SetUp() override
    {
        DirectorFixture::SetUp();
        m_Layout = memory::New<ValueArrayConstant>(m_Heap);
        // Each entry is a hash, a type and an index that counts within that type, so float 1 and
        // position 1 are different slots.
        m_Entries[0] = {0xF0, kFloatType, 0};
        m_Entries[1] = {0xF1, kFloatType, 1};
        m_Entries[2] = {0xB0, kPositionType, 0};
        m_Entries[3] = {0xB1, kPositionType, 1};
        m_Layout->m_Count = 4;
        // The layout points at the fixture's own array, which therefore has to live as long as the
        // layout does.
        m_Layout->m_ValueArray.Reset(m_Entries);
        m_Defaults = CreateValueArray(m_Layout, m_Heap);
        // Defaults that differ from the values the leaves write in these tests, so a slot that
        // fell back to its default is easy to recognize.
        m_Defaults->m_FloatValues[0] = 10.0f;
        m_Defaults->m_FloatValues[1] = 20.0f;
        m_Constant.m_ValuesConstant = m_Layout;
        m_Constant.m_DefaultValues = m_Defaults;
        m_State = CreateAnimationNodeState(m_Layout, false, false, true, m_Heap);
        m_InputMask = CreateValueArrayMask(m_Layout, m_Heap);
        // Lets every slot through, so whatever is missing from a result was held back by a layer.
        SetValueMask<false>(m_InputMask, true);
        m_Input.m_ProcessValues = true;
        m_Input.m_ValuesMask = m_InputMask;
        m_Output.m_NodeState = m_State;
        m_Graph = NewGraph();
        m_Mixer = m_Graph->ConstructPlayable<AnimationLayerMixerPlayable>();
    }
    void TearDown() override
    {
        // The graph goes first, while the layout and the default values its playables were bound
        // to still exist. The layout is deleted last because the state, the mask and the defaults
        // were created from it.
        DirectorFixture::TearDown();
        DestroyValueArrayMask(m_InputMask, m_Heap);
        DestroyAnimationNodeState(m_State, m_Heap);
        DestroyValueArray(m_Defaults, m_Heap);
        memory::Delete(m_Heap, m_Layout);
    }
    // Adds a layer on top of the existing ones: the new port is the highest, and higher ports are
    // mixed later. The port must exist before the leaf can be connected to it. The graph made the
    // leaf, so the caller does not delete it.
    FloatLeaf* Layer(float value, float weight)
    {
        FloatLeaf* leaf = m_Graph->ConstructPlayable<FloatLeaf>();
        leaf->m_Value = value;
        const int port = m_Mixer->GetInputCount();
        m_Mixer->SetInputCount(port + 1);
        EXPECT_TRUE(Playable::Connect(leaf, m_Mixer, 0, port));
        m_Mixer->SetInputWeight(port, weight);
        return leaf;
    }
    // The layer masks, the root-motion flags and the layer memory are built when bindings are
    // allocated. A changed mask or avatar therefore has no effect on them until this has run.
    void Rebind()
    {
        m_Mixer->DeallocateBindings();
        m_Mixer->AllocateBindings(&m_Constant);
    }
    // Rebinds on each call, so no result of an earlier pass is carried over in the layers' memory.
    void Animate()
    {
        Rebind();
        m_Mixer->ProcessAnimation(&m_Constant, &m_Input, &m_Output);
    }
    float Value(int i) const { return m_State->m_Values->m_FloatValues[i]; }

    memory::MemLabelAllocator m_Heap{kMemAnimation};
    ValueConstant m_Entries[4];
    ValueArrayConstant* m_Layout = nullptr;
    ValueArray* m_Defaults = nullptr;
    AnimationNodeState* m_State = nullptr;
    ValueArrayMask* m_InputMask = nullptr;
    AnimationPlayableEvaluationConstant m_Constant;
    AnimationPlayableEvaluationInput m_Input;
    AnimationPlayableEvaluationOutput m_Output;
    PlayableGraph* m_Graph = nullptr;
    AnimationLayerMixerPlayable* m_Mixer = nullptr;
};

TEST_F(AnimationLayerMixerPlayableTest, AnOverrideLayerBlendsOverTheLayerBelowByItsWeight)
{
    Layer(4.0f, 1.0f);
    FloatLeaf* top = Layer(8.0f, 0.5f);
    Animate();
    // The top layer at half weight moves the value half way from 4 to 8: 4 + 0.5 * (8 - 4) = 6.
    EXPECT_FLOAT_EQ(6.0f, Value(0));
    // Neither leaf marks float 1, so the mix must not claim that it was written.
    EXPECT_FALSE(m_State->m_ValueMask->m_FloatValues[1]);
    EXPECT_NE(&m_Output, top->m_LastOutput); // into the layer's own node state
    EXPECT_EQ(m_Mixer->GetMemory()[1], top->m_LastOutput->m_NodeState);
    // The layer's own memory holds its unweighted value; the weight is applied only when it is
    // mixed into the output.
    EXPECT_FLOAT_EQ(8.0f, m_Mixer->GetMemory()[1]->m_Values->m_FloatValues[0]);

    m_Mixer->SetLayerAdditive(1, true);
    Animate();
    EXPECT_TRUE(top->m_LastAdditive);
    EXPECT_FLOAT_EQ(4.0f + 0.5f * 8.0f, Value(0));
}

TEST_F(AnimationLayerMixerPlayableTest,
       AnOnlyOverrideLayerWritesStraightIntoTheOutputWhateverItsWeightAndKeepsTheResult)
{
    // With weight 0 a normal blend would leave the default 10. A single override layer is not
    // blended at all, so 4 arrives in full.
    FloatLeaf* only = Layer(4.0f, 0.0f);
    Animate();
    EXPECT_EQ(1, only->m_Passes);
    EXPECT_EQ(&m_Output, only->m_LastOutput);
    EXPECT_EQ(m_Mixer->GetMemory()[0]->m_Values, only->m_LastLower); // its previous result
    EXPECT_FLOAT_EQ(4.0f, Value(0));
    // The result is also stored in the layer's memory, values and mask alike, which is where the
    // next pass finds its previous result.
    EXPECT_FLOAT_EQ(4.0f, m_Mixer->GetMemory()[0]->m_Values->m_FloatValues[0]);
    EXPECT_TRUE(m_Mixer->GetMemory()[0]->m_ValueMask->m_FloatValues[0]);
}

TEST_F(AnimationLayerMixerPlayableTest, AnOnlyAdditiveLayerTakesTheLayerPathOverTheDefaults)
{
    // An additive layer needs something to add to. With no layer below, the default 10 takes that
    // place and the result is 10 + 0.5 * 2 = 11.
    FloatLeaf* only = Layer(2.0f, 0.5f);
    m_Mixer->SetLayerAdditive(0, true);
    Animate();
    EXPECT_NE(&m_Output, only->m_LastOutput);
    EXPECT_TRUE(only->m_LastAdditive);
    EXPECT_FLOAT_EQ(10.0f + 0.5f * 2.0f, Value(0));
}

TEST_F(AnimationLayerMixerPlayableTest, LayerParametersFollowThePortsAndANegativeWeightIsOnlyTheLayers)
{
    Layer(4.0f, 1.0f);
    Layer(8.0f, 0.5f);
    // Nothing has been bound yet: the layers already exist once the ports have been added through
    // the mixer.
    ASSERT_EQ(2, m_Mixer->GetLayerCount());
    EXPECT_FLOAT_EQ(0.5f, m_Mixer->GetLayerWeight(1));
    EXPECT_TRUE(m_Mixer->GetLayerParameters(1).m_HumanMask.all());
    EXPECT_FALSE(m_Mixer->GetLayerParameters(1).m_Additive);

    // The port keeps its 0.5 and only the layer stores -1, so the two weights can differ from here
    // on.
    m_Mixer->SetInputWeight(1, -1.0f);
    EXPECT_FLOAT_EQ(0.5f, m_Mixer->GetInputWeight(1));
    EXPECT_FLOAT_EQ(-1.0f, m_Mixer->GetLayerWeight(1));

    // Binding clears the allocation request, so the request seen further down can only come from
    // setting the mask.
    Rebind();
    EXPECT_FALSE(m_Mixer->IsAllocationRequested());
    const skeleton::SkeletonMaskElement element = {0xB0, 1.0f};
    skeleton::SkeletonMask* mask = skeleton::CreateSkeletonMask(1, &element, m_Heap);
    // Only the root bit is set, which makes all() false once the layer has taken this mask over.
    human::HumanPoseMask body;
    body.set(human::kMaskRootIndex);
    m_Mixer->SetLayerMaskCopy(1, body, mask);
    skeleton::DestroySkeletonMask(mask, m_Heap); // the layer holds its own copy
    EXPECT_TRUE(m_Mixer->IsAllocationRequested());
    ASSERT_NE(nullptr, m_Mixer->GetLayerParameters(1).m_SkeletonMask);
    EXPECT_EQ(0xB0u, m_Mixer->GetLayerParameters(1).m_SkeletonMask->m_Data[0].m_PathHash);
    EXPECT_FALSE(m_Mixer->GetLayerParameters(1).m_HumanMask.all());
    m_Mixer->SetLayerMaskCopy(7, body, nullptr); // no such layer: ignored

    m_Mixer->SetInputCount(1); // the dropped layer goes, with its mask
    EXPECT_EQ(1, m_Mixer->GetLayerCount());
}

// Sends the same rows to two mixers that start out equal, one through SetLayer and one through the
// three separate setters, and compares their state after each row.
TEST_F(AnimationLayerMixerPlayableTest, SettingALayerInOneCallLeavesWhatItsThreeSettersLeave)
{
    // Two mixers of two layers; the second gains a third port the layers have not seen yet.
    AnimationLayerMixerPlayable* mixers[2] = {m_Mixer, m_Graph->ConstructPlayable<AnimationLayerMixerPlayable>()};
    for (AnimationLayerMixerPlayable* mixer : mixers)
    {
        mixer->SetInputCount(2);
        for (int port = 0; port < 2; ++port)
            EXPECT_TRUE(Playable::Connect(m_Graph->ConstructPlayable<FloatLeaf>(), mixer, 0, port));
        // The qualified call runs the base class version and bypasses the mixer's own, so there
        // are three ports but still two layers. The first row depends on this.
        mixer->Playable::SetInputCount(3);
    }
    struct Case
    {
        int layer;
        float input, weight;
        bool additive;
    };
    // The rows build on each other, as the mixers are not reset in between. A new row has to fit
    // the state that the earlier ones leave.
    const Case cases[] = {
        {2, 0.25f, 0.5f, true},                                    // resizes the layers first
        {1, 0.75f, 0.3f, false},                                   // the usual call
        {1, -1.0f, 0.4f, true},                                    // a negative input weight is the layer's only
        {0, std::numeric_limits<float>::quiet_NaN(), 1.0f, false}, // so is NaN
        {3, 0.5f, 0.5f, true},                                     // past the ports: nothing
        {-1, 0.5f, 0.5f, true},
    };
    for (const Case& c : cases)
    {
        mixers[0]->SetLayer(c.layer, c.input, c.weight, c.additive);
        // The order matters: SetInputWeight also sets the layer's weight, so SetLayerWeight has to
        // come after it. In the second row the layer first gets 0.75 and then 0.3.
        mixers[1]->SetInputWeight(c.layer, c.input);
        mixers[1]->SetLayerWeight(c.layer, c.weight);
        mixers[1]->SetLayerAdditive(c.layer, c.additive);
        // Stops the test when the counts differ, because the loop below indexes both mixers with
        // one count.
        ASSERT_EQ(mixers[1]->GetLayerCount(), mixers[0]->GetLayerCount()) << "layer " << c.layer;
        EXPECT_EQ(mixers[1]->IsAllocationRequested(), mixers[0]->IsAllocationRequested()) << "layer " << c.layer;
        for (int i = 0; i < mixers[0]->GetLayerCount(); ++i)
        {
            // NaN is not equal to itself, so this comparison would also fail if the NaN of the
            // fourth row had been stored in both mixers.
            EXPECT_EQ(mixers[1]->GetInputWeight(i), mixers[0]->GetInputWeight(i)) << "layer " << c.layer << " at " << i;
            EXPECT_EQ(mixers[1]->GetLayerWeight(i), mixers[0]->GetLayerWeight(i)) << "layer " << c.layer << " at " << i;
            EXPECT_EQ(mixers[1]->GetLayerParameters(unsigned(i)).m_Additive,
                      mixers[0]->GetLayerParameters(unsigned(i)).m_Additive)
                << "layer " << c.layer << " at " << i;
        }
    }
    // The rows for layers 3 and -1 added nothing. The third layer comes from the first row.
    EXPECT_EQ(3, mixers[0]->GetLayerCount());
    EXPECT_FLOAT_EQ(0.75f, mixers[0]->GetInputWeight(1)); // -1 left the input's weight
    EXPECT_FLOAT_EQ(0.4f, mixers[0]->GetLayerWeight(1));
    EXPECT_TRUE(mixers[0]->GetLayerParameters(2).m_Additive);
}

TEST_F(AnimationLayerMixerPlayableTest, ASkeletonMaskKeepsTheFloatsAndTheBonesItWeighsAndDecidesTheLayersRootMotion)
{
    Layer(4.0f, 1.0f);
    Layer(8.0f, 1.0f);
    Layer(8.0f, 1.0f);
    // The mask names both bones but gives 0xB1 no weight, which has to count as masked out.
    const skeleton::SkeletonMaskElement arms[] = {{0xB0, 1.0f}, {0xB1, 0.0f}};
    skeleton::SkeletonMask* mask = skeleton::CreateSkeletonMask(2, arms, m_Heap);
    human::HumanPoseMask body = human::FullBodyMask();
    // Layers 0 and 1 get the same mask and layer 2 gets none, so differences between them come
    // from the layer's position or from having a mask.
    m_Mixer->SetLayerMaskCopy(0, body, mask);
    m_Mixer->SetLayerMaskCopy(1, body, mask);
    skeleton::DestroySkeletonMask(mask, m_Heap);

    // An avatar whose root-motion node is bone 0xB1 (weight 0 in the mask).
    skeleton::Skeleton rig;
    uint32_t ids[2] = {0xB0, 0xB1};
    rig.m_Count = 2;
    rig.m_ID.Reset(ids);
    AvatarConstant avatar;
    avatar.m_AvatarSkeleton.Reset(&rig);
    // An index into the skeleton's list of ids, so 1 means bone 0xB1. The ids are the same hashes
    // that the mask and the layout use.
    avatar.m_RootMotionBoneIndex = 1;
    m_Constant.m_AvatarConstant = &avatar;
    Rebind();
    ASSERT_EQ(3, m_Mixer->GetLayerValueMaskCount());
    const ValueArrayMask* masked = m_Mixer->GetLayerValueMask(1);
    // A skeleton mask decides only about bones. The floats have no entry in it and stay on.
    EXPECT_TRUE(masked->m_FloatValues[0]);
    EXPECT_TRUE(masked->m_FloatValues[1]);
    EXPECT_TRUE(masked->m_PositionValues[0]);
    EXPECT_FALSE(masked->m_PositionValues[1]);
    EXPECT_TRUE(m_Mixer->GetLayerValueMask(2)->m_PositionValues[1]); // no skeleton mask
    EXPECT_TRUE(m_Mixer->GetLayerRootMotion(0));                     // the base layer always moves the root
    // Layer 1 has the same mask as layer 0, but it is not the base, so the zero weight of the
    // root-motion bone counts.
    EXPECT_FALSE(m_Mixer->GetLayerRootMotion(1));
    EXPECT_TRUE(m_Mixer->GetLayerRootMotion(2));

    avatar.m_RootMotionBoneIndex = 0; // now a weighed bone
    Rebind();
    EXPECT_TRUE(m_Mixer->GetLayerRootMotion(1));
    // Without an avatar no bone can be looked up in the mask, and a masked layer above the base
    // then moves nothing.
    m_Constant.m_AvatarConstant = nullptr; // no root-motion node
    Rebind();
    EXPECT_FALSE(m_Mixer->GetLayerRootMotion(1));
    EXPECT_FLOAT_EQ(10.0f, m_Mixer->GetMemory()[1]->m_Values->m_FloatValues[0]); // starts at the defaults
}

TEST_F(AnimationLayerMixerPlayableTest, EventsGoOnlyToLayersOfWeightAboveZeroScaledByThePortWeight)
{
    FloatLeaf* base = Layer(4.0f, 0.5f);
    FloatLeaf* silent = Layer(8.0f, 0.0f);
    dynamic_array<AnimationClipEventInfo> events;
    // The port weight multiplies the incoming one: 0.8 * 0.5 = 0.4. The layer of weight 0 is not
    // called at all, so its leaf keeps the initial -1.
    m_Mixer->PrepareAnimationEvents(0.8f, events);
    EXPECT_FLOAT_EQ(0.4f, base->m_EventWeight);
    EXPECT_FLOAT_EQ(-1.0f, silent->m_EventWeight);
}

TEST_F(AnimationLayerMixerPlayableTest, AHumanMixNeverTouchesAHandTheAvatarLacks)
{
    human::Human body;
    body.m_HasLeftHand = false;
    body.m_HasRightHand = true;
    AvatarConstant avatar;
    // The avatar points at body, so the change to m_HasLeftHand further down is seen without
    // setting the avatar again.
    avatar.m_Human.Reset(&body);
    m_Constant.m_AvatarConstant = &avatar;
    m_Constant.m_IsHuman = true;

    // Both hands of the layer differ from the zeros of a new pose, so each hand shows by itself
    // whether it was mixed.
    human::HumanPose pose, layerPose;
    layerPose.m_LeftHandPose.m_DoFArray[0] = 1.0f;
    layerPose.m_RightHandPose.m_DoFArray[0] = 1.0f;
    AnimationNodeState out, layer;
    out.m_HumanPose = &pose;
    layer.m_HumanPose = &layerPose;
    AnimationPlayableEvaluationOutput output, layerOutput;
    output.m_NodeState = &out;
    layerOutput.m_NodeState = &layer;
    layerOutput.m_FootIK = true;
    const human::HumanPoseMask full = human::FullBodyMask();
    AnimationPlayableEvaluationInput input;
    input.m_HumanMask = &full;
    // At weight 1 the right hand is taken over completely. The left one stays at 0 although the
    // full mask includes it, because the avatar has none. The layer's foot IK flag reaches the
    // output too.
    AnimationLayerMixerPlayable::MixHuman(&output, &m_Constant, &input, &layerOutput, 1.0f);
    EXPECT_FLOAT_EQ(0.0f, pose.m_LeftHandPose.m_DoFArray[0]);
    EXPECT_FLOAT_EQ(1.0f, pose.m_RightHandPose.m_DoFArray[0]);
    EXPECT_TRUE(output.m_FootIK);

    body.m_HasLeftHand = true; // both hands: the mask decides
    human::HumanPoseMask noRight = full;
    noRight.set(human::kMaskRightHand, false);
    input.m_HumanMask = &noRight;
    // A new pose, since the right hand still holds the 1 of the first mix and would hide whether
    // the mask works.
    pose = human::HumanPose();
    AnimationLayerMixerPlayable::MixHuman(&output, &m_Constant, &input, &layerOutput, 1.0f);
    EXPECT_FLOAT_EQ(1.0f, pose.m_LeftHandPose.m_DoFArray[0]);
    EXPECT_FLOAT_EQ(0.0f, pose.m_RightHandPose.m_DoFArray[0]);
}

TEST_F(AnimationLayerMixerPlayableTest, ALayerOfNoRootMotionLeavesTheGenericRootMotionToTheLayersBelow)
{
    m_Constant.m_HasRootMotion = true;
    AnimationNodeState out, layer;
    MotionOutput outMotion, layerMotion;
    // One unit along x against an output at zero, so the result reads directly as the share of the
    // layer's motion that got through.
    layerMotion.m_MotionX.t = math::float3(1.0f, 0.0f, 0.0f);
    out.m_MotionOutput = &outMotion;
    layer.m_MotionOutput = &layerMotion;
    AnimationPlayableEvaluationOutput output, layerOutput;
    output.m_NodeState = &out;
    layerOutput.m_NodeState = &layer;
    AnimationPlayableEvaluationInput input;
    // The last argument tells whether the layer moves the root. With false the output keeps what
    // it had, even at full weight.
    AnimationLayerMixerPlayable::MixRootMotion(&output, &m_Constant, &input, &layerOutput, 1.0f, false);
    EXPECT_FLOAT_EQ(0.0f, outMotion.m_MotionX.t.x());
    AnimationLayerMixerPlayable::MixRootMotion(&output, &m_Constant, &input, &layerOutput, 1.0f, true);
    EXPECT_FLOAT_EQ(1.0f, outMotion.m_MotionX.t.x());
    // Back to zero, so the motion taken over by the call before cannot pass for the additive
    // layer's.
    outMotion = MotionOutput();
    input.m_Additive = true; // an additive layer adds no motion
    AnimationLayerMixerPlayable::MixRootMotion(&output, &m_Constant, &input, &layerOutput, 1.0f, true);
    EXPECT_FLOAT_EQ(0.0f, outMotion.m_MotionX.t.x());
}
// Writes the float and both bones' positions (x = value and value + 1), all marked written.
class PoseLeaf : public FloatLeaf
{
public:
    void ProcessRootMotion(const AnimationPlayableEvaluationConstant* constant,
                           const AnimationPlayableEvaluationInput* input,
                           AnimationPlayableEvaluationOutput* output) override
    {
        // The base class has to run first: it clears the whole mask, and position marks set before
        // it would be lost.
        FloatLeaf::ProcessRootMotion(constant, input, output);
        WritePositions(output);
    }
    void ProcessAnimation(const AnimationPlayableEvaluationConstant* constant,
                          const AnimationPlayableEvaluationInput* input,
                          AnimationPlayableEvaluationOutput* output) override
    {
        FloatLeaf::ProcessAnimation(constant, input, output);
        WritePositions(output);
    }
    // Bone 1 gets a value one higher than bone 0, so a leaf of value 5 writes 5 and 6 and the two
    // bones cannot be confused.
    void WritePositions(AnimationPlayableEvaluationOutput* output)
    {
        for (int bone = 0; bone < 2; ++bone)
        {
            output->m_NodeState->m_Values->m_PositionValues[bone] = math::float4(m_Value + float(bone), 0, 0, 0);
            output->m_NodeState->m_ValueMask->m_PositionValues[bone] = true;
        }
    }
};

// A layer masked to bone 0xB0 keeps bone 0xB1 out of what it hands on, alone or over a
// layer below; an unmasked one, or one whose mask weighs every bone, hands on both.
TEST_F(AnimationLayerMixerPlayableTest, ALayersSkeletonMaskKeepsItsUnweighedBonesOutAloneAndInAMix)
{
    struct Case
    {
        const char* name;
        bool twoLayers;
        float boneB1Weight; // in the top layer's skeleton mask; negative: no mask
        bool rootMotionPass;
        bool b1Written;
        float b1;
    };
    // Two layers write 1 and 5, which puts bone 0xB1 at 2 below and 6 on top. When the top layer's
    // mask leaves that bone out, the 2 from below stays; otherwise the full-weight override gives
    // 6.
    const Case cases[] = {
        {"alone, masked, root motion", false, 0.0f, true, false, 0.0f},
        {"alone, whole mask, root motion", false, 1.0f, true, true, 0.0f},
        {"alone, no mask, root motion", false, -1.0f, true, true, 0.0f},
        {"over a layer, masked", true, 0.0f, false, true, 2.0f},
        {"over a layer, whole mask", true, 1.0f, false, true, 6.0f},
        {"over a layer, no mask", true, -1.0f, false, true, 6.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets a new mixer, so no layer or mask is carried over. It replaces m_Mixer
        // because Rebind works on that member.
        m_Mixer = m_Graph->ConstructPlayable<AnimationLayerMixerPlayable>();
        std::vector<PoseLeaf*> leaves;
        for (const float value : c.twoLayers ? std::vector<float>{1.0f, 5.0f} : std::vector<float>{5.0f})
        {
            PoseLeaf* leaf = m_Graph->ConstructPlayable<PoseLeaf>();
            leaf->m_Value = value;
            const int port = m_Mixer->GetInputCount();
            m_Mixer->SetInputCount(port + 1);
            ASSERT_TRUE(Playable::Connect(leaf, m_Mixer, 0, port));
            m_Mixer->SetInputWeight(port, 1.0f);
            leaves.push_back(leaf);
        }
        // The layers must exist before the mask is set, because a mask for a layer that is not
        // there is ignored.
        m_Mixer->UpdateLayerParameters();
        if (c.boneB1Weight >= 0.0f)
        {
            const skeleton::SkeletonMaskElement bones[] = {{0xB0, 1.0f}, {0xB1, c.boneB1Weight}};
            skeleton::SkeletonMask* mask = skeleton::CreateSkeletonMask(2, bones, m_Heap);
            // The top layer is the last port, which is also the only one when the layer is alone.
            m_Mixer->SetLayerMaskCopy(m_Mixer->GetInputCount() - 1, human::FullBodyMask(), mask);
            skeleton::DestroySkeletonMask(mask, m_Heap);
        }
        Rebind();
        // All cases share m_State. A mark left by the case before would make bone 0xB1 look
        // written when its layer was masked.
        SetValueMask<false>(m_State->m_ValueMask, false);
        if (c.rootMotionPass)
            m_Mixer->ProcessRootMotion(&m_Constant, &m_Input, &m_Output);
        else
            m_Mixer->ProcessAnimation(&m_Constant, &m_Input, &m_Output);
        EXPECT_TRUE(m_State->m_ValueMask->m_PositionValues[0]);
        EXPECT_EQ(c.b1Written, bool(m_State->m_ValueMask->m_PositionValues[1]));
        // Every mask used here weighs bone 0xB0, so the top layer's 5 arrives in all cases.
        EXPECT_FLOAT_EQ(5.0f, m_State->m_Values->m_PositionValues[0].x());
        // For the root-motion rows only the mark is checked; the 0 in their last column is never
        // compared.
        if (c.b1Written && !c.rootMotionPass)
        {
            EXPECT_FLOAT_EQ(c.b1, m_State->m_Values->m_PositionValues[1].x());
        }
        // Releases this mixer's bindings before the next case points m_Mixer at another one.
        m_Mixer->DeallocateBindings();
    }
}
} // namespace animation_layer_mixer_playable_tests
