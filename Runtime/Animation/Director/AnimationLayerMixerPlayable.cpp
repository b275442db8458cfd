/*
 * Stacks the input layers into one node state, from port 0 upwards. The root motion pass and the
 * animation pass share one walk, LayerMixerProcess, and differ in the function table handed to it.
 * Each layer is evaluated into its own node state, cut down by its value mask and then added to
 * the output, which the next layer sees as its lower values. A lone non-additive layer skips the
 * stacking and writes straight to the output. AllocateBindings builds the per-layer states and
 * masks from the layer parameters, so changes to the layer count or the skeleton mask request a
 * rebuild.
 */
#include "Runtime/Animation/Director/AnimationLayerMixerPlayable.h"

#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Runtime/marionet/ValueArray.h"
#include "Runtime/marionet/animation/Avatar.h"
#include "Runtime/marionet/animation/AvatarConstant.h"
#include "Runtime/marionet/animation/MotionOutput.h"
#include "Runtime/marionet/skeleton/Skeleton.h"

using namespace marionet;
using namespace marionet::animation;

// The three functions that make one pass of the layer walk.
struct AnimationLayerMixerPlayable::PassFunctions
{
    // Bundles the arguments of one pass so that the table's plain functions can reach the mixer.
    // It is built on the stack and valid for that pass only.
    struct Context
    {
        AnimationLayerMixerPlayable* mixer;
        const AnimationPlayableEvaluationConstant* constant;
        const AnimationPlayableEvaluationInput* input;
        AnimationPlayableEvaluationOutput* output;
    };
    // Both entries point to virtual methods, so the call through this pointer reaches the child's
    // own override.
    void (AnimationPlayable::*child)(const AnimationPlayableEvaluationConstant*,
                                     const AnimationPlayableEvaluationInput*, AnimationPlayableEvaluationOutput*);
    // After the only layer wrote into the mixer's own output (layer input given).
    void (*single)(const Context&, const AnimationPlayableEvaluationInput& layerInput);
    // Runs before the first layer is mixed, and also if there are no ports; the path for a single
    // layer skips it.
    void (*begin)(const Context&);
    void (*mix)(const Context&, int layer, float weight, const AnimationPlayableEvaluationInput& layerInput,
                AnimationPlayableEvaluationOutput& layerOutput);
};

namespace layer_mixer_passes
{
using Pass = AnimationLayerMixerPlayable::PassFunctions;
using Context = Pass::Context;

// The reference values for adding a layer. Unlike the clip playable's choice, this never picks the
// lower layers' values, because those are already in the output being added to.
const ValueArray* Defaults(const AnimationPlayableEvaluationConstant* constant,
                           const AnimationPlayableEvaluationInput* input)
{
    return input->m_DefaultValuesOverride != nullptr ? input->m_DefaultValuesOverride : constant->m_DefaultValues;
}

const human::HumanPoseMask& MaskOf(const AnimationPlayableEvaluationInput* input)
{
    // Built once on first use and shared, so that a missing mask can be answered with a reference
    // to a full one.
    static const human::HumanPoseMask full = human::FullBodyMask();
    return input->m_HumanMask != nullptr ? *input->m_HumanMask : full;
}

bool RootTransforms(const Context& c)
{
    return c.constant->m_HasRootTransformValues;
}

// Finishes the root motion pass of a lone layer, whose child has already written into the mixer's
// output. The layer's mask is applied first, then the results are kept in the layer's own state,
// where the child finds them as its lower values on a later pass.
void RootMotionSingle(const Context& c, const AnimationPlayableEvaluationInput& layerInput)
{
    const AnimationPlayableEvaluationConstant& k = *c.constant;
    AnimationNodeState& out = *c.output->m_NodeState;
    AnimationNodeState* layer = c.mixer->GetMemory()[0];
    CopyMotionOutput(&out, layer, k.m_HasRootMotion, k.m_IsHuman, MaskOf(&layerInput));
    const bool t = RootTransforms(c), v = c.input->m_ProcessValues;
    if ((t || v) && !c.mixer->IsLayerValueMaskWhole(0))
        AndValueMask(c.mixer->GetLayerValueMask(0), out.m_ValueMask);
    if (t)
    {
        TransformValueArrayCopy(k.m_RootPositionIndex, k.m_RootRotationIndex, k.m_RootScaleIndex, out.m_Values,
                                layer->m_Values);
        CopyTransformValueMask(k.m_RootPositionIndex, k.m_RootRotationIndex, k.m_RootScaleIndex, out.m_ValueMask,
                               layer->m_ValueMask);
    }
    // The float values belong to this pass only if the input asks for them.
    if (v)
    {
        ValueArrayCopy<true>(out.m_Values, layer->m_Values);
        CopyValueMask<true>(out.m_ValueMask, layer->m_ValueMask);
    }
}

// Empties the motion and the value mask, so that the output holds nothing but what the layers add.
void RootMotionBegin(const Context& c)
{
    ClearMotionOutput(c.output->m_NodeState);
    SetValueMask<false>(c.output->m_NodeState->m_ValueMask, false);
}

void RootMotionMix(const Context& c, int layer, float weight, const AnimationPlayableEvaluationInput& layerInput,
                   AnimationPlayableEvaluationOutput& layerOutput)
{
    const bool t = RootTransforms(c), v = c.input->m_ProcessValues;
    // The mask has to be applied before the mixing below, which reads the layer's mask to decide
    // which values count. A whole mask would change nothing, so the work is skipped.
    if ((t || v) && !c.mixer->IsLayerValueMaskWhole(layer))
        AndValueMask(c.mixer->GetLayerValueMask(layer), layerOutput.m_NodeState->m_ValueMask);
    if (t)
        AnimationLayerMixerPlayable::MixRootTransformValues(c.output, c.constant, &layerInput, &layerOutput, weight);
    if (v)
        AnimationLayerMixerPlayable::MixValues<true>(c.output, c.constant, &layerInput, &layerOutput, weight);
    // A layer that reports no motion leaves the motion of the layers below untouched.
    if (layerOutput.m_NodeState->m_MotionFlags != 0)
    {
        AnimationLayerMixerPlayable::MixRootMotion(c.output, c.constant, &layerInput, &layerOutput, weight,
                                                   c.mixer->GetLayerRootMotion(layer));
        c.output->m_NodeState->m_MotionFlags |= layerOutput.m_NodeState->m_MotionFlags;
    }
}

// The animation pass's counterpart for a lone layer: the values go through the layer's mask and
// are kept in its state, and the human pose is limited to the layer's body mask.
void AnimationSingle(const Context& c, const AnimationPlayableEvaluationInput& layerInput)
{
    AnimationNodeState& out = *c.output->m_NodeState;
    AnimationNodeState* layer = c.mixer->GetMemory()[0];
    ValueArrayKeepLayer(c.mixer->GetLayerValueMask(0), out.m_Values, out.m_ValueMask, layer->m_Values,
                        layer->m_ValueMask);
    if (c.constant->m_IsHuman)
    {
        const human::HumanPoseMask& mask = MaskOf(&layerInput);
        if (out.m_HumanPose != nullptr)
            human::HumanPoseClear(*out.m_HumanPose, mask);
        CopyHumanPoses(&out, layer, mask);
    }
}

// Clears the value mask and the human poses; the motion from the root motion pass is not touched.
void AnimationBegin(const Context& c)
{
    SetValueMask<false>(c.output->m_NodeState->m_ValueMask, false);
    ClearHumanPoses(c.output->m_NodeState);
}

void AnimationMix(const Context& c, int layer, float weight, const AnimationPlayableEvaluationInput& layerInput,
                  AnimationPlayableEvaluationOutput& layerOutput)
{
    if (!c.mixer->IsLayerValueMaskWhole(layer))
        AndValueMask(c.mixer->GetLayerValueMask(layer), layerOutput.m_NodeState->m_ValueMask);
    AnimationLayerMixerPlayable::MixValues<false>(c.output, c.constant, &layerInput, &layerOutput, weight);
    // A layer that wrote no human pose is not mixed, so it cannot pull the pose below towards an
    // empty one.
    const uint8_t written = layerOutput.m_NodeState->m_HumanPoseFlags;
    if (c.constant->m_IsHuman && written != 0)
        AnimationLayerMixerPlayable::MixHuman(c.output, c.constant, &layerInput, &layerOutput, weight);
    c.output->m_NodeState->m_HumanPoseFlags |= written;
}

// The two tables differ in the child method they call and in how they collect the result; the
// order of the walk is the same for both.
const Pass kRootMotionPass = {&AnimationPlayable::ProcessRootMotion, RootMotionSingle, RootMotionBegin, RootMotionMix};
const Pass kAnimationPass = {&AnimationPlayable::ProcessAnimation, AnimationSingle, AnimationBegin, AnimationMix};

// Does the skeleton mask let a value of this id through?
bool SkeletonMaskPasses(const skeleton::SkeletonMask& mask, uint32_t id)
{
    // An id matches through any entry with a positive weight. An id of 0 matches no particular
    // path and passes as soon as one such entry exists. With entries {7: 1.0, 9: 0.0}, ids 7 and 0
    // pass while 9 and 12 do not.
    for (uint32_t e = 0; e < mask.m_Count; ++e)
        if (mask.m_Data[e].m_Weight > 0.0f && (id == 0 || mask.m_Data[e].m_PathHash == id))
            return true;
    return false;
}
} // namespace layer_mixer_passes

AnimationLayerMixerPlayable::AnimationLayerMixerPlayable() : m_Memory(kMemAnimation), m_LayerParameters(kMemAnimation)
{
}

AnimationLayerMixerPlayable::~AnimationLayerMixerPlayable()
{
    // The skeleton masks are the mixer's own copies, so they are freed here, apart from the
    // bindings.
    for (LayerParameters& layer : m_LayerParameters)
        skeleton::DestroySkeletonMask(layer.m_SkeletonMask, m_Allocator);
    m_LayerParameters.clear();
    DeallocateBindings();
}

ScriptingClassPtr AnimationLayerMixerPlayable::GetType() const
{
    return scripting_class_from_fullname("OrreryEngine.CoreModule.dll", "OrreryEngine.Animations",
                                         "AnimationLayerMixerPlayable");
}

bool AnimationLayerMixerPlayable::DerivesFrom(ScriptingClassPtr klass) const
{
    return (klass != nullptr && klass == GetType()) || Playable::DerivesFrom(klass);
}

void AnimationLayerMixerPlayable::RequestRebuild()
{
    RequestAllocateBindings();
}

// Brings the parameters to one per input. The per-layer states and masks are sized by port as
// well, which is why a resize also asks for new bindings.
void AnimationLayerMixerPlayable::ResizeLayerParameters()
{
    // A negative count is treated as zero, since the cast would otherwise turn it into a huge
    // size.
    const size_t count = size_t(GetInputCount() > 0 ? GetInputCount() : 0);
    // The skeleton masks of dropped layers go with them.
    for (size_t i = count; i < m_LayerParameters.size(); ++i)
        skeleton::DestroySkeletonMask(m_LayerParameters[i].m_SkeletonMask, m_Allocator);
    m_LayerParameters.resize_initialized(count);
    RequestRebuild();
}

void AnimationLayerMixerPlayable::SetInputCount(int count)
{
    // The base goes first because the layer parameters follow the new input count.
    Playable::SetInputCount(count);
    UpdateLayerParameters();
}

bool AnimationLayerMixerPlayable::SetInputConnection(Playable* source, int inputPort, int sourceOutputPort)
{
    const bool connected = Playable::SetInputConnection(source, inputPort, sourceOutputPort);
    m_TopologyChanged = true;
    if (connected)
        UpdateLayerParameters();
    return connected;
}

// Sets the port's weight and the layer's weight to the same value. SetLayer can give them
// different ones.
void AnimationLayerMixerPlayable::SetInputWeight(int port, float weight)
{
    UpdateLayerParameters();
    Playable::SetInputWeight(port, weight);
    UpdateLayerParameters();
    if (port >= 0 && port < GetLayerCount())
        m_LayerParameters[port].m_Weight = weight;
}

// Changes the layer's weight alone. PrepareAnimationEvents tests this one, whereas the passes
// blend with the port's weight.
void AnimationLayerMixerPlayable::SetLayerWeight(int layer, float weight)
{
    UpdateLayerParameters();
    if (layer >= 0 && layer < GetLayerCount())
        m_LayerParameters[layer].m_Weight = weight;
}

void AnimationLayerMixerPlayable::SetLayerAdditive(int layer, bool additive)
{
    UpdateLayerParameters();
    // Read anew in each pass, so no rebuild is needed.
    if (layer >= 0 && layer < GetLayerCount())
        m_LayerParameters[layer].m_Additive = additive;
}

// Sets both weights and the blend mode together. The input weight controls the blending, the layer
// weight decides whether the layer may raise events.
void AnimationLayerMixerPlayable::SetLayer(int layer, float inputWeight, float layerWeight, bool additive)
{
    UpdateLayerParameters(); // a weight changes no input count: once is enough
    Playable::SetInputWeight(layer, inputWeight);
    if (layer >= 0 && layer < GetLayerCount())
    {
        m_LayerParameters[layer].m_Weight = layerWeight;
        m_LayerParameters[layer].m_Additive = additive;
    }
}

// Stores copies of both masks, so the caller keeps ownership of what it passed; a null skeleton
// mask removes the restriction.
void AnimationLayerMixerPlayable::SetLayerMaskCopy(int layer, const human::HumanPoseMask& humanMask,
                                                   const skeleton::SkeletonMask* skeletonMask)
{
    UpdateLayerParameters();
    if (layer < 0 || layer >= GetLayerCount())
        return;
    LayerParameters& parameters = m_LayerParameters[layer];
    parameters.m_HumanMask = humanMask;
    skeleton::DestroySkeletonMask(parameters.m_SkeletonMask, m_Allocator);
    parameters.m_SkeletonMask =
        skeletonMask != nullptr
            ? skeleton::CreateSkeletonMask(skeletonMask->m_Count, skeletonMask->m_Data.Get(), m_Allocator)
            : nullptr;
    // The human mask is read in each pass, but AllocateBindings bakes the skeleton mask into the
    // value masks, so those must be rebuilt.
    RequestRebuild();
}

// There is no range check here, unlike in the setters, so the index must be below the layer count.
AnimationLayerMixerPlayable::LayerParameters& AnimationLayerMixerPlayable::GetLayerParameters(unsigned layer)
{
    return m_LayerParameters[layer];
}

const AnimationLayerMixerPlayable::LayerParameters&
AnimationLayerMixerPlayable::GetLayerParameters(unsigned layer) const
{
    return m_LayerParameters[layer];
}

void AnimationLayerMixerPlayable::ClearBindings()
{
    DeallocateResources();
}

void AnimationLayerMixerPlayable::DeallocateResources()
{
    for (LayerParameters& layer : m_LayerParameters)
    {
        skeleton::DestroySkeletonMask(layer.m_SkeletonMask, m_Allocator);
        // The parameters live on after this call. Without the null, the destructor or the next
        // mask change would free the same mask again.
        layer.m_SkeletonMask = nullptr;
    }
    DeallocateBindings();
    Playable::DeallocateResources();
}

void AnimationLayerMixerPlayable::ProcessRootMotion(const AnimationPlayableEvaluationConstant* constant,
                                                    const AnimationPlayableEvaluationInput* input,
                                                    AnimationPlayableEvaluationOutput* output)
{
    LayerMixerProcess(layer_mixer_passes::kRootMotionPass, constant, input, output);
}

void AnimationLayerMixerPlayable::ProcessAnimation(const AnimationPlayableEvaluationConstant* constant,
                                                   const AnimationPlayableEvaluationInput* input,
                                                   AnimationPlayableEvaluationOutput* output)
{
    LayerMixerProcess(layer_mixer_passes::kAnimationPass, constant, input, output);
}

// One walk over the layers for either pass. A lone override layer goes directly into the output.
// Otherwise the layers are evaluated from the bottom up, each into its own state with the result
// so far as its lower values, and mixed in before the next one starts.
void AnimationLayerMixerPlayable::LayerMixerProcess(const PassFunctions& pass,
                                                    const AnimationPlayableEvaluationConstant* constant,
                                                    const AnimationPlayableEvaluationInput* input,
                                                    AnimationPlayableEvaluationOutput* output)
{
    const int ports = GetInputCount();
    // The layer data comes with the bindings; without it there is nothing to stack.
    if (int(m_Memory.size()) != ports || m_LayerValueMaskCount != ports || GetLayerCount() != ports)
        return;
    const PassFunctions::Context context = {this, constant, input, output};
    // An additive layer needs something to add to, so even a lone one goes through the full stack.
    // On this short path the port's weight is not consulted.
    if (ports == 1 && !m_LayerParameters[0].m_Additive)
    {
        AnimationPlayable* child = GetNextCompatibleDescendant(0);
        if (child == nullptr)
            return;
        // The input is copied because the child needs its own mask, blend mode and lower values,
        // while the caller's input must stay as it is.
        AnimationPlayableEvaluationInput layerInput = *input;
        layerInput.m_Additive = false;
        layerInput.m_HumanMask = &m_LayerParameters[0].m_HumanMask;
        // The values kept from the last pass, or the defaults after a fresh allocation, so a child
        // with write defaults off holds its previous pose.
        layerInput.m_LowerLayerValues = m_Memory[0]->m_Values;
        (child->*pass.child)(constant, &layerInput, output);
        pass.single(context, layerInput);
        return;
    }

    pass.begin(context);
    if (ports == 0)
        return;
    memory::MemLabelAllocator temporary(kMemTempJobAlloc);
    // A scratch copy is needed because the output changes while the layers are mixed into it.
    ValueArray* lower = CreateValueArray(constant->m_ValuesConstant, temporary);
    // Filled completely once, so that slots no layer has written yet still hold the output's
    // starting values.
    ValueArrayCopy<false>(output->m_NodeState->m_Values, lower);
    for (int j = 0; j < ports; ++j)
    {
        const float weight = GetInputWeight(j);
        // Written as a negated test so that a weight that is not a number is skipped as well.
        if (!(weight > 0.0f))
            continue;
        AnimationPlayable* child = GetNextCompatibleDescendant(j);
        // A child that is still waiting for its delay contributes nothing, and the layers around
        // it mix as if it were absent.
        if (child == nullptr || child->GetDelay() > 0.0)
            continue;
        AnimationPlayableEvaluationInput layerInput = *input;
        layerInput.m_Additive = m_LayerParameters[j].m_Additive;
        layerInput.m_HumanMask = &m_LayerParameters[j].m_HumanMask;
        layerInput.m_LowerLayerValues = lower;
        // The result of the layers below, over the starting values.
        ValueArrayCopy<false>(output->m_NodeState->m_Values, lower, output->m_NodeState->m_ValueMask);
        AnimationPlayableEvaluationOutput layerOutput;
        layerOutput.m_NodeState = m_Memory[j];
        // Starts at false for each layer, so a request for foot IK raised by the child belongs to
        // this layer, and MixHuman can merge it into the result.
        layerOutput.m_FootIK = false;
        (child->*pass.child)(constant, &layerInput, &layerOutput);
        pass.mix(context, j, weight, layerInput, layerOutput);
    }
    DestroyValueArray(lower, temporary);
}

// Passes the weight down scaled by the port: 0.5 from above and a port weight of 0.4 give the
// child 0.2. A child also gets the call when its port weight is 0 while its layer weight is
// positive, which lets a clip notice that it has faded out and report its last window.
void AnimationLayerMixerPlayable::PrepareAnimationEvents(float weight, dynamic_array<AnimationClipEventInfo>& events)
{
    for (int j = 0; j < GetInputCount() && j < GetLayerCount(); ++j)
    {
        if (GetInput(j) == nullptr || !(m_LayerParameters[j].m_Weight > 0.0f))
            continue;
        if (AnimationPlayable* descendant = GetNextCompatibleDescendant(j))
            descendant->PrepareAnimationEvents(weight * GetInputWeight(j), events);
    }
}

// Builds a node state, a value mask, a root motion flag and a whole-mask flag for each port. It
// does nothing while bindings exist, so a changed layer setup takes effect only after
// DeallocateBindings.
void AnimationLayerMixerPlayable::AllocateBindings(const AnimationPlayableEvaluationConstant* constant)
{
    if (m_BindingsAllocated)
        return;
    // The loop below indexes the parameters by port, so their count must match the inputs first.
    UpdateLayerParameters();
    const int ports = GetInputCount() > 0 ? GetInputCount() : 0;
    const ValueArrayConstant* values = constant->m_ValuesConstant;
    if (int(m_Memory.size()) != ports)
    {
        for (AnimationNodeState* state : m_Memory)
            DestroyAnimationNodeState(state, m_Allocator);
        m_Memory.clear();
        for (int i = 0; i < ports; ++i)
            m_Memory.push_back(CreateAnimationNodeState(values, constant->m_HasRootMotion, constant->m_IsHuman,
                                                        constant->m_NoBaseHumanPose, m_Allocator));
    }
    m_LayerValueMaskCount = ports;
    m_LayerValueMasks = memory::AllocateArray<ValueArrayMask*>(m_Allocator, size_t(ports));
    m_LayerRootMotion = memory::AllocateArray<bool>(m_Allocator, size_t(ports));
    m_LayerValueMaskWhole = memory::AllocateArray<bool>(m_Allocator, size_t(ports));
    const AvatarConstant* avatar = constant->m_AvatarConstant;
    const bool rootMotionNode =
        avatar != nullptr && avatar->m_RootMotionBoneIndex != -1 && !avatar->m_AvatarSkeleton.IsNull();
    for (int i = 0; i < ports; ++i)
    {
        // Seeds the state with defaults, so that a child holding its lower values on the first
        // pass has something defined to read.
        if (constant->m_DefaultValues != nullptr)
            ValueArrayCopy<false>(constant->m_DefaultValues, m_Memory[i]->m_Values);
        ValueArrayMask* mask = CreateValueArrayMask(values, m_Allocator);
        // All values start as allowed; the skeleton mask can only take some away.
        SetValueMask<false>(mask, true);
        m_LayerValueMasks[i] = mask;
        const skeleton::SkeletonMask* skeletonMask = m_LayerParameters[i].m_SkeletonMask;
        const bool masked = skeletonMask != nullptr && skeletonMask->m_Count > 0;
        // Records that the mask blocks nothing by construction, so the passes can skip applying
        // it. A skeleton mask with no entries counts as no mask.
        m_LayerValueMaskWhole[i] = !(masked && values != nullptr);
        // Walks all bound values and closes the slots whose path the skeleton mask does not let
        // through. The values are stored by type, so the type picks the array and m_Index the
        // place in it.
        if (masked && values != nullptr)
            for (uint32_t v = 0; v < values->m_Count; ++v)
            {
                const ValueConstant& entry = values->m_ValueArray[v];
                bool* slot = nullptr;
                switch (entry.m_Type)
                {
                case kPositionType:
                    slot = &mask->m_PositionValues[entry.m_Index];
                    break;
                case kQuaternionType:
                    slot = &mask->m_QuaternionValues[entry.m_Index];
                    break;
                case kScaleType:
                    slot = &mask->m_ScaleValues[entry.m_Index];
                    break;
                case kInt32Type:
                    slot = &mask->m_IntValues[entry.m_Index];
                    break;
                default:
                    break; // floats and the other types stay
                }
                if (slot != nullptr && !layer_mixer_passes::SkeletonMaskPasses(*skeletonMask, entry.m_ID))
                    *slot = false;
            }
        // Decides whether the layer may contribute root motion. The bottom layer and unmasked
        // layers may. A masked upper layer may only if its mask lists the avatar's root motion
        // bone with a positive weight; a bone that is not listed counts as excluded.
        bool rootMotion = true;
        if (i != 0 && masked)
        {
            rootMotion = false;
            if (rootMotionNode)
            {
                const uint32_t id = avatar->m_AvatarSkeleton->m_ID[avatar->m_RootMotionBoneIndex];
                for (uint32_t e = 0; e < skeletonMask->m_Count; ++e)
                    if (skeletonMask->m_Data[e].m_PathHash == id)
                    {
                        rootMotion = skeletonMask->m_Data[e].m_Weight > 0.0f;
                        // The first entry for the bone decides, even if its weight is zero.
                        break;
                    }
            }
        }
        m_LayerRootMotion[i] = rootMotion;
    }
    m_BindingsAllocated = true;
    m_AllocationRequested = false;
}

// Releases everything sized by port, but not the layer parameters, whose settings serve the next
// AllocateBindings.
void AnimationLayerMixerPlayable::DeallocateBindings()
{
    if (!m_BindingsAllocated)
        return;
    // The stored count is used rather than the input count, which may have changed since the
    // allocation.
    for (int i = 0; i < m_LayerValueMaskCount; ++i)
        DestroyValueArrayMask(m_LayerValueMasks[i], m_Allocator);
    m_Allocator.Deallocate(m_LayerValueMasks);
    m_Allocator.Deallocate(m_LayerRootMotion);
    m_Allocator.Deallocate(m_LayerValueMaskWhole);
    m_LayerValueMasks = nullptr;
    m_LayerRootMotion = nullptr;
    m_LayerValueMaskWhole = nullptr;
    // A zero count no longer matches a mixer with inputs, so LayerMixerProcess returns early until
    // the bindings are back.
    m_LayerValueMaskCount = 0;
    for (AnimationNodeState* state : m_Memory)
        DestroyAnimationNodeState(state, m_Allocator);
    m_Memory.clear();
    m_BindingsAllocated = false;
}

void AnimationLayerMixerPlayable::MixRootTransformValues(AnimationPlayableEvaluationOutput* output,
                                                         const AnimationPlayableEvaluationConstant* constant,
                                                         const AnimationPlayableEvaluationInput* input,
                                                         const AnimationPlayableEvaluationOutput* layerOutput,
                                                         float weight)
{
    const AnimationNodeState& layer = *layerOutput->m_NodeState;
    AnimationNodeState& out = *output->m_NodeState;
    // Limited to the three root slots. The layer's mask selects what is added, and the additive
    // flag chooses between adding on top and overriding.
    TransformValueArrayAdd(constant->m_RootPositionIndex, constant->m_RootRotationIndex, constant->m_RootScaleIndex,
                           layer_mixer_passes::Defaults(constant, input), layer.m_Values, layer.m_ValueMask, weight,
                           input->m_Additive, out.m_Values, out.m_ValueMask);
}

template <bool FloatOnly>
void AnimationLayerMixerPlayable::MixValues(AnimationPlayableEvaluationOutput* output,
                                            const AnimationPlayableEvaluationConstant* constant,
                                            const AnimationPlayableEvaluationInput* input,
                                            const AnimationPlayableEvaluationOutput* layerOutput, float weight)
{
    const AnimationNodeState& layer = *layerOutput->m_NodeState;
    AnimationNodeState& out = *output->m_NodeState;
    ValueArrayAdd<FloatOnly>(layer_mixer_passes::Defaults(constant, input), layer.m_Values, layer.m_ValueMask, weight,
                             input->m_Additive, out.m_Values, out.m_ValueMask);
}
// The template's body lives in this source file, so both forms are instantiated here for callers
// in other files to link against.
template void AnimationLayerMixerPlayable::MixValues<true>(AnimationPlayableEvaluationOutput*,
                                                           const AnimationPlayableEvaluationConstant*,
                                                           const AnimationPlayableEvaluationInput*,
                                                           const AnimationPlayableEvaluationOutput*, float);
template void AnimationLayerMixerPlayable::MixValues<false>(AnimationPlayableEvaluationOutput*,
                                                            const AnimationPlayableEvaluationConstant*,
                                                            const AnimationPlayableEvaluationInput*,
                                                            const AnimationPlayableEvaluationOutput*, float);

void AnimationLayerMixerPlayable::MixRootMotion(AnimationPlayableEvaluationOutput* output,
                                                const AnimationPlayableEvaluationConstant* constant,
                                                const AnimationPlayableEvaluationInput* input,
                                                const AnimationPlayableEvaluationOutput* layerOutput, float weight,
                                                bool rootMotionAllowed)
{
    // Additive layers never contribute motion, and without root motion or a human there is none to
    // mix.
    if (input->m_Additive || !(constant->m_HasRootMotion || constant->m_IsHuman))
        return;
    MotionOutput* out = output->m_NodeState->m_MotionOutput;
    const MotionOutput* layer = layerOutput->m_NodeState->m_MotionOutput;
    if (out == nullptr || layer == nullptr)
        return;
    // The root motion permission limits the root part alone; the human part still follows the body
    // mask.
    MotionAddOverrideLayer(out, layer, weight, constant->m_HasRootMotion && rootMotionAllowed, constant->m_IsHuman,
                           layer_mixer_passes::MaskOf(input));
}

// Merges one layer's human pose and foot IK request into the output, limited to the body parts
// that the layer's mask and the avatar allow.
void AnimationLayerMixerPlayable::MixHuman(AnimationPlayableEvaluationOutput* output,
                                           const AnimationPlayableEvaluationConstant* constant,
                                           const AnimationPlayableEvaluationInput* input,
                                           const AnimationPlayableEvaluationOutput* layerOutput, float weight)
{
    // One layer asking for foot IK is enough to turn it on for the result.
    output->m_FootIK = output->m_FootIK || layerOutput->m_FootIK;
    // A copy, because the hands are removed below and the layer's own mask must not change.
    human::HumanPoseMask mask = layer_mixer_passes::MaskOf(input);
    const AvatarConstant* avatar = constant->m_AvatarConstant;
    const human::Human* human = avatar != nullptr && !avatar->m_Human.IsNull() ? avatar->m_Human.Get() : nullptr;
    // Without a human description, or without that hand in it, the hand is left out of the mix
    // whatever the layer's mask says.
    if (human == nullptr || !human->m_HasLeftHand)
        mask.set(human::kMaskLeftHand, false);
    if (human == nullptr || !human->m_HasRightHand)
        mask.set(human::kMaskRightHand, false);
    AnimationNodeState& out = *output->m_NodeState;
    const AnimationNodeState& layer = *layerOutput->m_NodeState;
    const auto add = input->m_Additive ? &human::HumanPoseAddAdditiveLayer : &human::HumanPoseAddOverrideLayer;
    if (out.m_HumanPose != nullptr && layer.m_HumanPose != nullptr)
        add(*out.m_HumanPose, *layer.m_HumanPose, weight, mask);
    // The base pose is mixed only for layers whose mask includes the root; the others leave it as
    // the layers below set it.
    if (out.m_HumanPoseBase != nullptr && layer.m_HumanPoseBase != nullptr && mask.test(human::kMaskRootIndex))
        add(*out.m_HumanPoseBase, *layer.m_HumanPoseBase, weight, mask);
}
