/*
 * Blends the results of a mixer's active inputs by weight into one output node state, with one
 * pass for root motion and one for animation. Both passes run through MixerProcess and differ only
 * in a table of functions: the child pass to call, and the empty, begin, mix and end steps. A lone
 * input at full weight is forwarded without blending; otherwise MixActiveInputs runs each child
 * into a shared scratch state and folds it into the output before the next. The animation pass
 * also needs the mask made in AllocateBindings to keep part of the value mask across its blend.
 */
#include "Runtime/Animation/Director/AnimationMixerPlayable.h"

#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Runtime/marionet/ValueArray.h"
#include "Runtime/marionet/animation/Avatar.h"
#include "Runtime/marionet/animation/MotionOutput.h"
#include "Runtime/marionet/human/Human.h"

#include <typeinfo>

using namespace marionet;
using namespace marionet::animation;

// Everything a pass function may need: the node's records, the child's result
// and the weight arrays of the blend.
struct AnimationMixerPlayable::PassFunctions
{
    struct Context
    {
        AnimationMixerPlayable* mixer;
        const AnimationPlayableEvaluationConstant* constant;
        const AnimationPlayableEvaluationInput* input;
        AnimationPlayableEvaluationOutput* output;
        // Null while empty and begin run; MixActiveInputs creates the array after begin, so only
        // mix and end may use it.
        ValueArrayWeight* weights;
        // Not null: the input's mask, or a full body mask that lives on the stack of
        // MixActiveInputs.
        const human::HumanPoseMask* humanMask;
    };
    // Points to a virtual method, so calling it through a playable runs that playable's own
    // override.
    void (AnimationPlayable::*child)(const AnimationPlayableEvaluationConstant*,
                                     const AnimationPlayableEvaluationInput*, AnimationPlayableEvaluationOutput*);
    // Runs instead of begin, mix and end when no input is active.
    void (*empty)(const Context&);
    void (*begin)(const Context&);
    void (*mix)(const Context&, const AnimationPlayableEvaluationOutput& child, float weight);
    void (*end)(const Context&, float weightSum);
};

namespace mixer_passes
{
using Pass = AnimationMixerPlayable::PassFunctions;
using Context = Pass::Context;

// Pairs the playable found behind a port with that port's weight, so the blend loop need not
// resolve the port again.
struct ActiveInput
{
    AnimationPlayable* playable;
    float weight;
};

constexpr size_t kInlineInputs = 16;

// The input's playable when a pass evaluates it: weight above 0, a playable, no delay.
inline AnimationPlayable* ActiveDescendant(const AnimationPlayable& mixer, const PortConnection& connection, int port)
{
    // Written as a negated comparison so that a NaN weight is rejected along with zero and
    // negative ones.
    if (!(connection.m_Weight > 0.0f))
        return nullptr;
    Playable* input = connection.m_Playable;
    // Both tests must come before the type query below, since neither null nor the marker may be
    // used as a playable.
    if (input == nullptr || input == ReservedPortMarker())
        return nullptr;
    // Usually an animation playable itself; else the one behind playables of other types.
    AnimationPlayable* descendant = input->GetPlayerType() == kDirectorPlayerAnimation
                                        ? static_cast<AnimationPlayable*>(input)
                                        : mixer.GetNextCompatibleDescendant(port);
    // A delayed input counts as absent, so its weight is left out of the sum too: weights 0.5 and
    // 0.5 with the second delayed give one active input and a sum of 0.5.
    return descendant != nullptr && !(descendant->GetDelay() > 0.0) ? descendant : nullptr;
}

// The active inputs in port order: the first kInlineInputs into `first`; the count is of all of them.
inline size_t ListActiveInputs(const AnimationPlayable& mixer, ActiveInput* first)
{
    const int ports = mixer.GetInputCount();
    if (ports == 0)
        return 0;
    // The ports lie in one array, so the first port's address serves for all; the return above
    // avoids asking for port 0 when there is none.
    const PortConnection* const connections = mixer.GetInputPort(0);
    size_t count = 0;
    for (int port = 0; port < ports; ++port)
    {
        if (AnimationPlayable* descendant = ActiveDescendant(mixer, connections[port], port))
        {
            // Counting goes on after the array is full, which is how the caller learns of the
            // overflow: 20 active inputs store 16 and return 20.
            if (count < kInlineInputs)
                first[count] = ActiveInput{descendant, connections[port].m_Weight};
            ++count;
        }
    }
    return count;
}

// The only active input when it has the full weight, else null; a quick scan that lists nothing.
inline AnimationPlayable* OnlyFullWeightInput(const AnimationPlayable& mixer)
{
    const int ports = mixer.GetInputCount();
    if (ports == 0)
        return nullptr;
    const PortConnection* const connections = mixer.GetInputPort(0);
    AnimationPlayable* only = nullptr;
    for (int port = 0; port < ports; ++port)
    {
        if (AnimationPlayable* descendant = ActiveDescendant(mixer, connections[port], port))
        {
            // A second active input, or a weight that is not exactly 1, needs a real blend.
            // Weights 1 and 0 return the first input; 1 and 0.2, or 0.5 alone, return null.
            if (only != nullptr || connections[port].m_Weight != 1.0f)
                return nullptr;
            only = descendant;
        }
    }
    // Also null when nothing is active; the caller then reaches the empty step through
    // MixActiveInputs.
    return only;
}

// All of them, for a mixer of more than the stack holds.
void ListAllActiveInputs(const AnimationPlayable& mixer, dynamic_array<ActiveInput>& all)
{
    // Applies the same filter in the same port order as ListActiveInputs, so both lists agree on
    // the first entries.
    for (int port = 0, ports = mixer.GetInputCount(); port < ports; ++port)
    {
        const PortConnection& connection = *mixer.GetInputPort(port);
        if (AnimationPlayable* descendant = ActiveDescendant(mixer, connection, port))
            all.push_back(ActiveInput{descendant, connection.m_Weight});
    }
}

// A human needs the motion output even when the constant has no root motion.
bool HasMotion(const AnimationPlayableEvaluationConstant* c)
{
    return c->m_HasRootMotion || c->m_IsHuman;
}

// The input's override or the constant's defaults; none for an additive input.
const ValueArray* Defaults(const Context& c)
{
    if (c.input->m_Additive)
        return nullptr;
    return c.input->m_DefaultValuesOverride != nullptr ? c.input->m_DefaultValuesOverride : c.constant->m_DefaultValues;
}

// Marks this pass's values as not written and clears the motion, so nothing left from an earlier
// evaluation passes for a result.
void RootMotionEmpty(const Context& c)
{
    AnimationNodeState& state = *c.output->m_NodeState;
    if (c.constant->m_HasRootTransformValues)
        SetTransformValueMask(c.constant->m_RootPositionIndex, c.constant->m_RootRotationIndex,
                              c.constant->m_RootScaleIndex, state.m_ValueMask, false);
    if (c.input->m_ProcessValues)
        SetValueMask<true>(state.m_ValueMask, false);
    ClearMotionOutput(&state);
}

// Prepares the output for accumulation and must run once before the first RootMotionMix. The
// conditions match those in the mix and end steps, so a part that is begun is also finished.
void RootMotionBegin(const Context& c)
{
    AnimationNodeState& state = *c.output->m_NodeState;
    const AnimationPlayableEvaluationConstant& k = *c.constant;
    if (HasMotion(&k) && state.m_MotionOutput != nullptr)
        MotionOutputBlendBegin(state.m_MotionOutput, k.m_HasRootMotion, k.m_IsHuman);
    if (k.m_HasRootTransformValues)
        TransformValueArrayBlendBegin(k.m_RootPositionIndex, k.m_RootRotationIndex, k.m_RootScaleIndex,
                                      *state.m_ValueMask);
    if (c.input->m_ProcessValues)
        ValueArrayBlendBegin<true>(*state.m_ValueMask);
}

void RootMotionMix(const Context& c, const AnimationPlayableEvaluationOutput& child, float weight)
{
    AnimationNodeState& state = *c.output->m_NodeState;
    const AnimationNodeState& from = *child.m_NodeState;
    const AnimationPlayableEvaluationConstant& k = *c.constant;
    // Flags are merged without regard to weight: an input at 0.01 contributes its flags just as
    // one at 0.9 does.
    state.m_MotionFlags |= from.m_MotionFlags;
    if (HasMotion(&k) && state.m_MotionOutput != nullptr && from.m_MotionOutput != nullptr)
        MotionOutputBlendNode(state.m_MotionOutput, from.m_MotionOutput, weight, k.m_HasRootMotion, k.m_IsHuman,
                              *c.humanMask);
    // The root transform is blended by its own indices whether or not m_ProcessValues is set; that
    // switch governs only the value blend below.
    if (k.m_HasRootTransformValues)
        TransformValueArrayBlendNode(k.m_RootPositionIndex, k.m_RootRotationIndex, k.m_RootScaleIndex, *from.m_Values,
                                     *from.m_ValueMask, *state.m_Values, *state.m_ValueMask, *c.weights, weight);
    if (c.input->m_ProcessValues)
        ValueArrayBlendNode<true>(*from.m_Values, *from.m_ValueMask, *state.m_Values, *state.m_ValueMask, *c.weights,
                                  weight);
}

// Finishes the value blends from the weight array the mix calls were given, while the motion
// output takes the plain sum of the input weights. Additive inputs pass null defaults here.
void RootMotionEnd(const Context& c, float weightSum)
{
    AnimationNodeState& state = *c.output->m_NodeState;
    const AnimationPlayableEvaluationConstant& k = *c.constant;
    const ValueArray* defaults = Defaults(c);
    if (k.m_HasRootTransformValues)
        TransformValueArrayBlendEnd(k.m_RootPositionIndex, k.m_RootRotationIndex, k.m_RootScaleIndex, defaults,
                                    *state.m_ValueMask, *c.weights, *state.m_Values);
    if (c.input->m_ProcessValues)
        ValueArrayBlendEnd<true>(defaults, *state.m_ValueMask, *c.weights, *state.m_Values);
    if (HasMotion(&k) && state.m_MotionOutput != nullptr)
        MotionOutputBlendEnd(state.m_MotionOutput, k.m_HasRootMotion, k.m_IsHuman, *c.humanMask, weightSum);
}

// Touches only the <false> part of the mask; the <true> part belongs to the root motion pass and
// is left as it was.
void AnimationEmpty(const Context& c)
{
    SetValueMask<false>(c.output->m_NodeState->m_ValueMask, false);
    ClearHumanPoses(c.output->m_NodeState);
}

void AnimationBegin(const Context& c)
{
    AnimationNodeState& state = *c.output->m_NodeState;
    // GetMask returns a const pointer, but this pass uses that mask as its working copy and writes
    // to it.
    ValueArrayMask* scratch = const_cast<ValueArrayMask*>(c.mixer->GetMask());
    // Saves the <true> entries present on entry before the blend restarts the mask; AnimationEnd
    // merges them back. Without this pair, what the root motion pass marked there could be lost.
    if (c.input->m_ProcessValues && scratch != nullptr)
        CopyValueMask<true>(state.m_ValueMask, scratch);
    ValueArrayBlendBegin<false>(*state.m_ValueMask);
    if (c.constant->m_IsHuman && state.m_HumanPose != nullptr)
    {
        human::HumanPoseBlendBegin(*state.m_HumanPose);
        if (state.m_HumanPoseBase != nullptr)
            human::HumanPoseBlendBegin(*state.m_HumanPoseBase);
    }
}

// Values are blended for every rig, the foot IK request, pose flags and poses only for humans.
// Each pose is mixed only when both the output and the child have it.
void AnimationMix(const Context& c, const AnimationPlayableEvaluationOutput& child, float weight)
{
    AnimationNodeState& state = *c.output->m_NodeState;
    const AnimationNodeState& from = *child.m_NodeState;
    ValueArrayBlendNode<false>(*from.m_Values, *from.m_ValueMask, *state.m_Values, *state.m_ValueMask, *c.weights,
                               weight);
    if (!c.constant->m_IsHuman)
        return;
    // One input asking for foot IK is enough, whatever its weight.
    c.output->m_FootIK = c.output->m_FootIK || child.m_FootIK;
    state.m_HumanPoseFlags |= from.m_HumanPoseFlags;
    if (state.m_HumanPose != nullptr && from.m_HumanPose != nullptr)
        human::HumanPoseBlendNode(*state.m_HumanPose, *from.m_HumanPose, weight);
    if (state.m_HumanPoseBase != nullptr && from.m_HumanPoseBase != nullptr)
        human::HumanPoseBlendNode(*state.m_HumanPoseBase, *from.m_HumanPoseBase, weight);
}

void AnimationEnd(const Context& c, float weightSum)
{
    AnimationNodeState& state = *c.output->m_NodeState;
    ValueArrayBlendEnd<false>(Defaults(c), *state.m_ValueMask, *c.weights, *state.m_Values);
    const ValueArrayMask* scratch = c.mixer->GetMask();
    // The condition must stay the same as in AnimationBegin: if the copy was not made this time,
    // the mask holds entries from an earlier evaluation.
    if (c.input->m_ProcessValues && scratch != nullptr)
        OrValueMask<true>(scratch, state.m_ValueMask);
    if (c.constant->m_IsHuman && state.m_HumanPose != nullptr)
    {
        // The poses get the total weight, which need not be 1: inputs at 0.5 and 0.25 arrive here
        // as 0.75.
        human::HumanPoseBlendEnd(*state.m_HumanPose, weightSum);
        if (state.m_HumanPoseBase != nullptr)
            human::HumanPoseBlendEnd(*state.m_HumanPoseBase, weightSum);
    }
}

// Entries are matched by position: child, empty, begin, mix, end. Empty and begin have the same
// signature, so swapping them would still compile.
const Pass kRootMotionPass = {&AnimationPlayable::ProcessRootMotion, RootMotionEmpty, RootMotionBegin, RootMotionMix,
                              RootMotionEnd};
const Pass kAnimationPass = {&AnimationPlayable::ProcessAnimation, AnimationEmpty, AnimationBegin, AnimationMix,
                             AnimationEnd};
} // namespace mixer_passes

AnimationMixerPlayable::~AnimationMixerPlayable()
{
    DeallocateBindings();
}

ScriptingClassPtr AnimationMixerPlayable::GetType() const
{
    return scripting_class_from_fullname("OrreryEngine.CoreModule.dll", "OrreryEngine.Animations",
                                         "AnimationMixerPlayable");
}

bool AnimationMixerPlayable::DerivesFrom(ScriptingClassPtr klass) const
{
    // The null test keeps a null class from matching should GetType itself yield null.
    return (klass != nullptr && klass == GetType()) || Playable::DerivesFrom(klass);
}

void AnimationMixerPlayable::ProcessRootMotion(const AnimationPlayableEvaluationConstant* constant,
                                               const AnimationPlayableEvaluationInput* input,
                                               AnimationPlayableEvaluationOutput* output)
{
    MixerProcess(mixer_passes::kRootMotionPass, constant, input, output);
}

void AnimationMixerPlayable::ProcessAnimation(const AnimationPlayableEvaluationConstant* constant,
                                              const AnimationPlayableEvaluationInput* input,
                                              AnimationPlayableEvaluationOutput* output)
{
    MixerProcess(mixer_passes::kAnimationPass, constant, input, output);
}

void AnimationMixerPlayable::MixerProcess(const PassFunctions& pass,
                                          const AnimationPlayableEvaluationConstant* constant,
                                          const AnimationPlayableEvaluationInput* input,
                                          AnimationPlayableEvaluationOutput* output)
{
    // One input at full weight, the usual case, gets the mixer's records unchanged. When
    // that input is a plain mixer its own pass would do the same: it is walked here.
    AnimationMixerPlayable* mixer = this;
    // Each turn goes one level down. If mixer A has only mixer B at weight 1, and B only a clip at
    // weight 1, the clip's pass writes straight into A's output. This relies on the graph having
    // no cycle.
    for (;;)
    {
        AnimationPlayable* only = mixer_passes::OnlyFullWeightInput(*mixer);
        if (only == nullptr)
        {
            // Called on the mixer the walk has reached, not on this one, because that mixer's
            // inputs and mask are the ones to blend with.
            mixer->MixActiveInputs(pass, constant, input, output);
            return;
        }
        // An address compare: a copy of the type's record elsewhere only takes the call.
        if (&typeid(*only) != &typeid(AnimationMixerPlayable))
        {
            (only->*pass.child)(constant, input, output);
            return;
        }
        // The cast holds because the type matched exactly. A class derived from this mixer has
        // another type record, so it takes the call above and keeps its own override.
        mixer = static_cast<AnimationMixerPlayable*>(only);
    }
}

void AnimationMixerPlayable::MixActiveInputs(const PassFunctions& pass,
                                             const AnimationPlayableEvaluationConstant* constant,
                                             const AnimationPlayableEvaluationInput* input,
                                             AnimationPlayableEvaluationOutput* output)
{
    // A mixer of few inputs lists them on the stack: a steady frame allocates nothing here.
    mixer_passes::ActiveInput inlineInputs[mixer_passes::kInlineInputs];
    const size_t activeCount = mixer_passes::ListActiveInputs(*this, inlineInputs);
    // More than the stack holds: list them all again, into the heap.
    dynamic_array<mixer_passes::ActiveInput> moreInputs(kMemTempJobAlloc);
    if (activeCount > mixer_passes::kInlineInputs)
        mixer_passes::ListAllActiveInputs(*this, moreInputs);
    const mixer_passes::ActiveInput* activeInputs =
        activeCount > mixer_passes::kInlineInputs ? moreInputs.data() : inlineInputs;
    // Must outlive the context, which may hold its address.
    const human::HumanPoseMask full = human::FullBodyMask();
    PassFunctions::Context context = {this,   constant, input,
                                      output, nullptr,  input->m_HumanMask != nullptr ? input->m_HumanMask : &full};
    if (activeCount == 0)
    {
        // Returns before any temporary is created, so there is nothing to release on this path.
        pass.empty(context);
        return;
    }

    pass.begin(context);
    memory::MemLabelAllocator temporary(kMemTempJobAlloc);
    context.weights = CreateValueArrayWeight(constant->m_ValuesConstant, temporary);
    // One scratch state serves all children and is built from the same constant as the blend, so
    // its values line up with the output's. Each child overwrites it, so its result has to be
    // mixed before the next child runs.
    AnimationNodeState* scratch = CreateAnimationNodeState(constant->m_ValuesConstant, constant->m_HasRootMotion,
                                                           constant->m_IsHuman, constant->m_NoBaseHumanPose, temporary);
    AnimationPlayableEvaluationOutput childOutput;
    childOutput.m_NodeState = scratch;
    float weightSum = 0.0f;
    for (size_t i = 0; i < activeCount; ++i)
    {
        const mixer_passes::ActiveInput& entry = activeInputs[i];
        // Reset for each child, or one input's foot IK request would carry over to the inputs
        // after it.
        childOutput.m_FootIK = false;
        (entry.playable->*pass.child)(constant, input, &childOutput);
        pass.mix(context, childOutput, entry.weight);
        weightSum += entry.weight;
    }
    // Has to come before the releases below, since it still reads the weight array.
    pass.end(context, weightSum);
    DestroyAnimationNodeState(scratch, temporary);
    DestroyValueArrayWeight(context.weights, temporary);
}

void AnimationMixerPlayable::AllocateBindings(const AnimationPlayableEvaluationConstant* constant)
{
    // An existing mask is kept, so repeated calls do not leak. As its layout comes from the values
    // constant, the bindings must be deallocated before allocating for a different one.
    if (m_Mask == nullptr && constant != nullptr && constant->m_ValuesConstant != nullptr)
        m_Mask = CreateValueArrayMask(constant->m_ValuesConstant, m_Allocator);
    AnimationPlayable::AllocateBindings(constant);
}

void AnimationMixerPlayable::DeallocateBindings()
{
    // Tests m_BindingsAllocated before the base call, so it sees the state on entry. Clearing the
    // pointer makes a second call, such as the destructor's, harmless and lets AllocateBindings
    // create a new mask.
    if (m_BindingsAllocated && m_Mask != nullptr)
    {
        DestroyValueArrayMask(m_Mask, m_Allocator);
        m_Mask = nullptr;
    }
    AnimationPlayable::DeallocateBindings();
}
