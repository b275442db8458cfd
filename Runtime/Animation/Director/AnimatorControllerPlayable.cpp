/*
 * Runs an animator controller inside a playable graph: it owns the controller's memory, builds the
 * mixers and clip leaves its layers need, and steps the state machines each frame. Setting a
 * controller allocates the memory, then generates the graph, then copies the behaviours; each step
 * needs the one before. PrepareFrame evaluates the state machines, which write weights and times
 * into the mixers, and the passes then blend what those mixers hold. Curves bound to parameters
 * run the other way, from the animated values back into the controller memory. For playback, a
 * recorded memory image takes the place of the live one and evaluation stops.
 */
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/Director/AnimationPosePlayable.h"
#include "Runtime/Animation/Director/AnimationStateMachineMixerPlayable.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Serialize/BlobWrite.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Runtime/marionet/animation/Avatar.h"
#include "Runtime/marionet/animation/BlendTree.h"
#include "Runtime/marionet/animation/Controller.h"
#include "Runtime/marionet/animation/ControllerTransfer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

using namespace marionet;
using namespace marionet::animation;
using namespace marionet::statemachine;

// The memory exists in two forms. With a blob size it is one block from CopyBlob and goes back in
// one free; with size 0 it was built by CreateControllerMemory and has to be taken apart by its
// counterpart. The constant belongs to the controller asset and isn't destroyed here. Assigning a
// fresh Memory nulls the pointers and sets the size back, so no later call sees the old records.
void AnimatorControllerPlayable::Memory::Reset(memory::Allocator& allocator)
{
    DestroyControllerInput(m_ControllerInput, allocator);
    DestroyControllerWorkspace(m_ControllerWorkspace, allocator);
    if (m_BlobSize != 0)
        ORRERY_FREE(kMemAnimation, m_ControllerMemory);
    else
        DestroyControllerMemory(m_ControllerMemory, allocator);
    *this = Memory();
}

AnimatorControllerPlayable::~AnimatorControllerPlayable()
{
    // The default values come from the same allocator as the memory, and this class's
    // DeallocateBindings is the one that releases them. In a destructor the call resolves to this
    // class's version.
    DeallocateBindings();
    m_Memory.Reset(m_Allocator);
}

ScriptingClassPtr AnimatorControllerPlayable::GetType() const
{
    return scripting_class_from_fullname("OrreryEngine.CoreModule.dll", "OrreryEngine.Animations",
                                         "AnimatorControllerPlayable");
}

bool AnimatorControllerPlayable::DerivesFrom(ScriptingClassPtr klass) const
{
    // The null test keeps a null class from matching when GetType itself finds no class.
    return (klass != nullptr && klass == GetType()) || Playable::DerivesFrom(klass);
}

int AnimatorControllerPlayable::InstanceIDForLog() const
{
    return m_Controller != nullptr ? m_Controller->GetInstanceID() : 0;
}

void AnimatorControllerPlayable::SetAnimatorController(RuntimeAnimatorController* controller)
{
    if (controller == m_Controller)
        return;
    // The former controller's behaviour copies go with it.
    CleanupStateMachineBehaviours();
    // CleanupStateMachineBehaviours compares entries with the controller's own list to tell copies
    // from originals, so the controller changes only after that call.
    m_Controller = controller;
    // The order matters: GenerateGraph reads the constant, memory and workspace made here, and the
    // behaviours are set up only for an initialized playable. Bindings are requested last, for the
    // new layout.
    AllocateMemory();
    GenerateGraph();
    SetupStateMachineBehaviours();
    RequestAllocateBindings();
    const bool multithreadable = controller != nullptr && controller->HasMultiThreadedStateMachine();
    if (multithreadable != m_Multithreadable)
    {
        // The graph is told only when the flag really changes, so swapping controllers of the same
        // kind leaves its threading decision alone.
        m_Multithreadable = multithreadable;
        if (GetGraph() != nullptr)
            GetGraph()->InvalidateMultithread();
    }
}

// Starts the same controller afresh with new memory and a new graph. The behaviour copies aren't
// cleaned up here, and SetupStateMachineBehaviours returns early when it finds them, so they
// survive the rebuild.
void AnimatorControllerPlayable::RebuildMemory()
{
    AllocateMemory();
    GenerateGraph();
    SetupStateMachineBehaviours();
}

const StateMachineBehaviourVectorDescription*
AnimatorControllerPlayable::GetStateMachineBehaviourVectorDescription() const
{
    return m_Controller != nullptr ? &m_Controller->GetStateMachineBehaviourVectorDescription() : nullptr;
}

// Builds the behaviour list with one entry for each entry of the controller's list, in the same
// order. Behaviours shared between animators are entered as they are and others are cloned.
// Returns true when there is nothing to do yet or the list exists already, and false when the
// finished list is empty.
bool AnimatorControllerPlayable::SetupStateMachineBehaviours()
{
    // Set before the early return, so the player points at this playable even when the behaviours
    // are kept.
    m_Player.SetControllerPlayable(this);
    if (!IsInitialized() || !m_StateMachineBehaviours.empty())
        return true;
    core::string lastClassName;
    // A clone's Awake may reset the animator and with it the controller's list: re-read its length.
    for (size_t i = 0; m_Controller != nullptr && i < m_Controller->GetBehaviours().size(); ++i)
    {
        const PPtr<MonoBehaviour> reference = m_Controller->GetBehaviours()[i];
        MonoBehaviour* behaviour = reference;
        const MonoScriptCache* cache = behaviour != nullptr ? behaviour->GetScriptCache() : nullptr;
        if (behaviour == nullptr || behaviour->GetClass() == nullptr)
        {
            // A missing behaviour or script class still takes its place; skipping it would shift
            // the index of every later entry.
            m_StateMachineBehaviours.push_back(reference);
            continue;
        }
        lastClassName = behaviour->GetScriptClassName();
        if (cache != nullptr && cache->isSharedBetweenAnimators)
        {
            m_StateMachineBehaviours.push_back(reference);
            continue;
        }
        Object* clone = CloneObject(*behaviour);
        if (clone != nullptr)
            clone->SetHideFlags(Object::HideFlags(61));
        // A failed clone is entered as a null reference, again to keep the indices in step.
        m_StateMachineBehaviours.push_back(PPtr<MonoBehaviour>(clone != nullptr ? clone->GetInstanceID() : 0));
    }
    // The controller's list was not empty when the loop began, so it was emptied while a clone
    // woke up. The copies made so far and the memory are dropped together, which leaves this
    // playable uninitialized instead of half set up.
    if ((m_Controller == nullptr || m_Controller->GetBehaviours().empty()) && !m_StateMachineBehaviours.empty())
    {
        CleanupStateMachineBehaviours();
        m_Memory.Reset(m_Allocator);
        ErrorString(Format("An animator Reset was caused during %s::Awake. This will lead to undefined behaviour",
                           lastClassName.c_str())
                        .c_str());
    }
    return !m_StateMachineBehaviours.empty();
}

// Destroys the copies this playable made and empties the list. An entry is spared when its script
// is shared between animators or when the controller's own list contains the same reference. With
// no controller there is no list to compare with, so only the shared flag spares an entry.
void AnimatorControllerPlayable::CleanupStateMachineBehaviours()
{
    for (const PPtr<MonoBehaviour>& reference : m_StateMachineBehaviours)
    {
        MonoBehaviour* behaviour = reference;
        // The object may be gone already, or the entry was null from the start.
        if (behaviour == nullptr)
            continue;
        const MonoScriptCache* cache = behaviour->GetScriptCache();
        const bool shared = cache != nullptr && cache->isSharedBetweenAnimators;
        // Entries used unchanged belong to the controller.
        const bool own = m_Controller == nullptr ||
                         std::find(m_Controller->GetBehaviours().begin(), m_Controller->GetBehaviours().end(),
                                   reference) == m_Controller->GetBehaviours().end();
        if (!shared && own)
            DestroyObjectHighLevel(behaviour);
    }
    m_StateMachineBehaviours.clear();
}

void AnimatorControllerPlayable::AllocateMemory()
{
    // The records of a former controller go first: nothing else owns them.
    m_Memory.Reset(m_Allocator);
    // Cleared together with the memory, so a missing or invalid controller leaves no clips of the
    // former one behind.
    m_Clips.clear();
    if (m_Controller == nullptr)
        return;
    const ControllerConstant* constant = m_Controller->GetAsset(false);
    if (constant == nullptr)
    {
        WarningStringObject(Format("The Animator Controller (%s) you have used is not valid. Animations will not play",
                                   m_Controller->GetName())
                                .c_str(),
                            m_Controller->GetInstanceID());
        return;
    }
    // Borrowed from the controller asset, which must therefore outlive this memory.
    m_Memory.m_ControllerConstant = constant;
    m_Memory.m_ControllerInput = CreateControllerInput(constant, m_Allocator);
    m_Memory.m_ControllerMemory = CreateControllerMemory(constant, m_Allocator);
    m_Memory.m_ControllerWorkspace = CreateControllerWorkspace(constant, m_Allocator);
    // Size 0 marks the memory as separately allocated records, which decides how Reset and
    // SetRecorderData release it.
    m_Memory.m_BlobSize = 0;
    // Null clips are kept in the list because clip indices refer to positions in it; dropping one
    // would shift the rest.
    for (const PPtr<AnimationClip>& clip : m_Controller->GetAnimationClips())
        m_Clips.push_back(clip);
}

// Hands the layer mixer's whole subtree to the graph for destruction and forgets each pointer into
// it at once. The mixers are reached through these tables from many places, so none may be left
// pointing at a playable that is about to go.
void AnimatorControllerPlayable::ClearPlayable()
{
    if (m_LayerMixer != nullptr && GetGraph() != nullptr)
        GetGraph()->ScheduleSubgraphDestruction(m_LayerMixerHandle);
    m_LayerMixer = nullptr;
    m_LayerMixerHandle = HPlayable();
    m_StateMachineMixers.clear();
    m_StateMachineViews.clear();
    m_StateMachineCount = 0;
}

// Null for an index outside the tables and also for a motion set that no layer uses.
AnimationStateMachineMixerPlayable* AnimatorControllerPlayable::GetStateMachineMixer(uint32_t machine,
                                                                                     uint32_t motionSet) const
{
    if (machine >= m_StateMachineMixers.size() || motionSet >= m_StateMachineMixers[machine].size())
        return nullptr;
    return m_StateMachineMixers[machine][motionSet];
}

// Builds the playable tree for the controller: a layer mixer, one state machine mixer per layer,
// and under it two state mixers and a pose. The state machines are then put in their initial
// states, which fills the new leaves. Without a controller, valid memory or a graph, the old tree
// is still removed and nothing replaces it.
void AnimatorControllerPlayable::GenerateGraph()
{
    ClearPlayable();
    const ControllerConstant* constant = m_Memory.m_ControllerConstant;
    PlayableGraph* graph = GetGraph();
    if (m_Controller == nullptr || constant == nullptr || !IsInitialized() || graph == nullptr)
        return;
    ControllerMemory& memory = *m_Memory.m_ControllerMemory;
    ControllerWorkspace& workspace = *m_Memory.m_ControllerWorkspace;

    m_LayerMixer = graph->ConstructPlayable<AnimationLayerMixerPlayable>();
    m_LayerMixerHandle = m_LayerMixer->Handle();
    // Whatever stands on input 0 gives way to the new layer mixer. A playable without inputs
    // passes -1 for the port below, and one with inputs reuses port 0.
    if (GetInputCount() > 0 && GetInput(0) != nullptr)
        DisconnectNoTopologyChange(this, 0);
    ConnectNoTopologyChange(m_LayerMixer, this, 0, GetInputCount() == 0 ? -1 : 0);

    m_StateMachineCount = int(constant->m_StateMachineCount);
    // The tables are indexed by state machine and then by motion set. Entries start as null
    // because a motion set without a layer never gets a mixer.
    m_StateMachineMixers.assign(constant->m_StateMachineCount, {});
    m_StateMachineViews.assign(constant->m_StateMachineCount, {});
    for (uint32_t s = 0; s < constant->m_StateMachineCount; ++s)
    {
        const uint32_t motionSets = constant->m_StateMachineArray[s]->m_MotionSetCount;
        m_StateMachineMixers[s].assign(motionSets, nullptr);
        m_StateMachineViews[s].assign(motionSets, nullptr);
    }

    for (uint32_t i = 0; i < constant->m_LayerCount; ++i)
    {
        const LayerConstant& layer = *constant->m_LayerArray[i];
        const uint32_t s = layer.m_StateMachineIndex, m = layer.m_StateMachineMotionSetIndex;
        AnimationStateMachineMixerPlayable* mixer = graph->ConstructPlayable<AnimationStateMachineMixerPlayable>();
        ConnectNoTopologyChange(mixer, m_LayerMixer, 0, -1);
        // Layer 0 is the base and gets weight 1 whatever its stored weight; the other layers take
        // theirs from the controller memory.
        m_LayerMixer->SetInputWeight(int(i), i == 0 ? 1.0f : memory.m_LayerWeights[i]);
        if (s >= constant->m_StateMachineCount || m >= m_StateMachineMixers[s].size())
            continue; // no state machine: the layer's mixer stays empty
        // The new wiring has the pose on input 2, so the memory must not claim that an interrupted
        // transition is running.
        memory.m_StateMachineMemory[s]->m_InInterruptedTransition = false;

        // Two state mixers are enough, since they swap roles when a transition ends. The inputs
        // are connected in the order current, next, pose, as the state machine mixer expects them.
        AnimationMixerPlayable* states[2] = {graph->ConstructPlayable<AnimationMixerPlayable>(),
                                             graph->ConstructPlayable<AnimationMixerPlayable>()};
        AnimationPosePlayable* pose = graph->ConstructPlayable<AnimationPosePlayable>();
        AnimationPlayable* inputs[3] = {states[0], states[1], pose};
        for (int k = 0; k < 3; ++k)
        {
            ConnectNoTopologyChange(inputs[k], mixer, 0, -1);
            mixer->SetInputWeight(k, k == 0 ? 1.0f : 0.0f);
        }
        // The largest number of leaves this state machine can put out fixes the size of both
        // mixers, so a change of state needs no new playables. A capacity of 3 gives inputs 0 to 2
        // for clips and input 3 for the pose.
        const uint32_t leaves = workspace.m_StateMachineWorkspace[s]->m_OutputCapacity;
        for (AnimationMixerPlayable* state : states)
        {
            for (uint32_t k = 0; k <= leaves; ++k)
            {
                AnimationPlayable* input =
                    k < leaves ? static_cast<AnimationPlayable*>(graph->ConstructPlayable<AnimationClipPlayable>())
                               : graph->ConstructPlayable<AnimationPosePlayable>();
                ConnectNoTopologyChange(input, state, 0, -1);
                state->SetInputWeight(int(k), 0.0f);
            }
        }
        // The mixer receives a pointer into m_Clips. When that list is filled again the mixers
        // have to be given the new pointer, as OverrideClipPlayables does.
        mixer->SetAnimationClips(m_Clips.data(), uint32_t(m_Clips.size()));
        m_StateMachineMixers[s][m] = mixer;
        m_StateMachineViews[s][m] = mixer;
    }

    // Runs after all layers are built, because a state machine writes to the mixers of each of its
    // motion sets and those may belong to later layers.
    for (uint32_t s = 0; s < constant->m_StateMachineCount; ++s)
    {
        if (workspace.m_ConsumedBoolCount != 0) // a controller without bool parameters has no list
            std::memset(workspace.m_ConsumedBoolValues, 0, workspace.m_ConsumedBoolCount);
        StateMachineInput input;
        // The initial state is entered with no elapsed time and a speed of 1, so the playback
        // speed in the controller input has no influence on it.
        PrepareStateMachine(s, 0.0f, input);
        input.m_Speed = 1.0f;
        SetStateMachineInInitialState(*constant->m_StateMachineArray[s], input, *workspace.m_StateMachineOutput[s],
                                      *memory.m_StateMachineMemory[s], *workspace.m_StateMachineWorkspace[s]);
    }
    // The layer weights depend on the motion sets' automatic weights, so they are set once the
    // initial states are in place.
    SetLayerAutoWeight();
}

// Fills the input of state machine `s` and points its workspace and output at the shared buffers
// and its own mixers. The motion set weights sit in one buffer used by all state machines, so each
// machine has to be evaluated before the next one is prepared.
void AnimatorControllerPlayable::PrepareStateMachine(uint32_t s, float deltaTime, StateMachineInput& input)
{
    const ControllerConstant& constant = *m_Memory.m_ControllerConstant;
    ControllerMemory& memory = *m_Memory.m_ControllerMemory;
    ControllerWorkspace& workspace = *m_Memory.m_ControllerWorkspace;
    // The trigger buffer is the caller's: a frame gathers the consumption of all state machines in it.

    input.m_DeltaTime = deltaTime;
    input.m_Speed = m_Memory.m_ControllerInput->m_Speed;
    input.m_Values = memory.m_Values.Get();
    const OrreryEngine::Animation::AnimationSetBindings* bindings = m_Controller->GetAnimationSetBindings();
    input.m_AnimationSet = bindings != nullptr ? bindings->animationSet : nullptr;
    input.m_FirstEval = memory.m_FirstEval;
    input.m_BehaviourPlayer = &m_Player;
    // Cleared first, since the previous state machine's weights are still in the buffer and not
    // every motion set need have a layer.
    for (uint32_t k = 0; k < workspace.m_MotionSetWeightCount; ++k)
        workspace.m_MotionSetWeights[k] = 0.0f;
    for (uint32_t j = 0; j < constant.m_LayerCount; ++j)
    {
        const LayerConstant& layer = *constant.m_LayerArray[j];
        if (layer.m_StateMachineIndex != s || layer.m_StateMachineMotionSetIndex >= workspace.m_MotionSetWeightCount)
            continue;
        const uint32_t m = layer.m_StateMachineMotionSetIndex;
        // Motion set 0 belongs to the layer that controls the state machine, so its goto request
        // and layer index are the ones used.
        if (m == 0)
        {
            workspace.m_MotionSetWeights[m] = 1.0f;
            input.m_GotoStateInfo = &m_Memory.m_ControllerInput->m_GotoStateRequests[j];
            input.m_LayerIndex = int32_t(j);
        }
        else
            workspace.m_MotionSetWeights[m] = layer.m_SyncedLayerAffectsTiming ? memory.m_LayerWeights[j] : 0.0f;
    }
    input.m_MotionSetTimingWeightArray = workspace.m_MotionSetWeights;

    StateMachineWorkspace& machine = *workspace.m_StateMachineWorkspace[s];
    machine.m_ValueArrayConstant = constant.m_Values.Get();
    machine.m_TriggerResetArray = workspace.m_ConsumedBoolValues;
    // The views are the same mixers as in m_StateMachineMixers, held as the interface type so that
    // the array can be passed on as it is.
    workspace.m_StateMachineOutput[s]->m_StateMachineMixers =
        s < m_StateMachineViews.size() ? m_StateMachineViews[s].data() : nullptr;
}

// Gives the layer mixer two weights per layer, one with the automatic weight multiplied in and one
// without. A layer weight of 0.5 and an automatic weight of 0.8 pass 0.4 and 0.5. Layer 0 gets 1
// for both.
void AnimatorControllerPlayable::SetLayerAutoWeight()
{
    if (!IsInitialized() || m_LayerMixer == nullptr)
        return;
    const ControllerConstant& constant = *m_Memory.m_ControllerConstant;
    const ControllerMemory& memory = *m_Memory.m_ControllerMemory;
    for (uint32_t i = 0; i < constant.m_LayerCount; ++i)
    {
        const LayerConstant& layer = *constant.m_LayerArray[i];
        const float weight = memory.m_LayerWeights[i];
        // Stays 0 for a layer without a state machine or with a motion set outside the range, so
        // the first weight of such a layer is 0.
        float automatic = 0.0f;
        if (layer.m_StateMachineIndex < memory.m_StateMachineCount)
        {
            const StateMachineMemory& machine = *memory.m_StateMachineMemory[layer.m_StateMachineIndex];
            if (layer.m_StateMachineMotionSetIndex < machine.m_MotionSetCount)
                automatic = machine.m_MotionSetAutoWeightArray[layer.m_StateMachineMotionSetIndex];
        }
        m_LayerMixer->SetLayer(int(i), i == 0 ? 1.0f : weight * automatic, i == 0 ? 1.0f : weight,
                               layer.m_LayerBlendingMode == kLayerBlendingModeAdditive);
    }
}

// Evaluates the state machines one after another, then consumes triggers and refreshes the layer
// weights. Each evaluation writes straight into the mixers, so the tree is ready for the passes
// once this returns.
void AnimatorControllerPlayable::UpdateGraph(float deltaTime)
{
    // The request holds for one update; the state machines below raise it again when they need it.
    m_PreProcessRequested = false;
    if (!IsInitialized())
        return;
    const ControllerConstant& constant = *m_Memory.m_ControllerConstant;
    ControllerMemory& memory = *m_Memory.m_ControllerMemory;
    ControllerWorkspace& workspace = *m_Memory.m_ControllerWorkspace;
    // Cleared once for the whole update and not per state machine, because the consumption of all
    // of them is collected here.
    if (workspace.m_ConsumedBoolCount != 0)
        std::memset(workspace.m_ConsumedBoolValues, 0, workspace.m_ConsumedBoolCount);
    for (uint32_t s = 0; s < constant.m_StateMachineCount; ++s)
    {
        StateMachineInput input;
        PrepareStateMachine(s, deltaTime, input);
        StateMachineMemory& machine = *memory.m_StateMachineMemory[s];
        const StateMachineOutput& output = *workspace.m_StateMachineOutput[s];
        EvaluateStateMachine(*constant.m_StateMachineArray[s], input, *workspace.m_StateMachineOutput[s], machine,
                             *workspace.m_StateMachineWorkspace[s]);
        // An interrupted transition replays a captured pose, and other captures are announced
        // through m_PoseCaptureNeeded. Either way PreProcessAnimation has to run before the
        // passes.
        if (machine.m_InInterruptedTransition || output.m_PoseCaptureNeeded != 0)
            m_PreProcessRequested = true;
        // The reset request has been served by the evaluation above, so it must not reach the next
        // frame.
        machine.m_ResetPlayableGraph = false;
        // Leaving here skips the remaining state machines, the trigger consumption and the layer
        // weights, since a behaviour called during the evaluation may have disabled the animator.
        if (!m_Player.IsSenderEnabled()) // IsDisabled, on the player this playable owns
            return;
    }
    // Triggers consumed by a transition of any state machine.
    ValueArray& values = *memory.m_Values;
    // Triggers are cleared after the last state machine, so each one sees the same trigger values
    // in a frame whatever its position. The list runs parallel to the bool parameters, so both
    // counts bound the index.
    for (uint32_t i = 0; i < workspace.m_ConsumedBoolCount && i < values.m_BoolCount; ++i)
        if (workspace.m_ConsumedBoolValues[i] != 0)
            values.m_BoolValues[i] = false;
    SetLayerAutoWeight();
}

void AnimatorControllerPlayable::PrepareFrame(const DirectorVisitorInfo& info)
{
    if (info.m_Data != nullptr)
        PrepareFrame(*info.m_Data, info.m_Playable, false);
}

// Steps the controller by one frame and tells the animation root what the coming passes have to do
// first. `visited` is the playable from which the root is searched.
void AnimatorControllerPlayable::PrepareFrame(const FrameData& frameData, Playable* visited, bool force)
{
    if (!IsInitialized() || GetInputCount() == 0 || GetInput(0) == nullptr)
        return;
    ControllerMemory& memory = *m_Memory.m_ControllerMemory;
    // During playback the memory is a recorded image; evaluating it would overwrite what is to be
    // shown. `force` overrides this.
    if (!force && memory.m_InPlayback)
        return;
    const float deltaTime = float(frameData.m_DeltaTime);
    // m_FirstEval goes from 0 to 1 with the first frame that has a time step, and
    // ClearFirstEvaluationFlag later makes it 2. It is raised before UpdateGraph so that the state
    // machines see it in that same frame. Updates with a zero step leave it at 0.
    if (deltaTime != 0.0f && memory.m_FirstEval == 0)
        memory.m_FirstEval = 1;
    UpdateGraph(deltaTime);
    Playable* root = PlayableTraverser::RootByType(visited, kDirectorPlayerAnimation);
    if (root == nullptr)
        return;
    AnimationPlayable* animationRoot = static_cast<AnimationPlayable*>(root);
    // New or rebuilt playables have no bindings yet, so the root is told to bring its subtree up
    // to date.
    if (m_AllocationRequested || m_SubtreeNeedsUpdate || !m_BindingsAllocated)
        animationRoot->RaiseSubtreeNeedsUpdate();
    // The passes start at the root, so a capture asked for down here has to be announced up there.
    if (m_PreProcessRequested)
        animationRoot->SetPreProcessRequested(true);
}

// Puts the controller's present clips into the running leaves without disturbing states, weights
// or times. The new list is given to every mixer, and then the leaves of the current and the next
// state are set again from their blend trees.
void AnimatorControllerPlayable::OverrideClipPlayables()
{
    if (!IsInitialized())
        return;
    m_Clips.clear();
    for (const PPtr<AnimationClip>& clip : m_Controller->GetAnimationClips())
        m_Clips.push_back(clip);
    const ControllerConstant& constant = *m_Memory.m_ControllerConstant;
    const ControllerMemory& memory = *m_Memory.m_ControllerMemory;
    for (uint32_t s = 0; s < m_StateMachineMixers.size() && s < constant.m_StateMachineCount; ++s)
    {
        const StateMachineConstant& machine = *constant.m_StateMachineArray[s];
        const StateMachineMemory& machineMemory = *memory.m_StateMachineMemory[s];
        for (uint32_t j = 0; j < m_StateMachineMixers[s].size(); ++j)
        {
            AnimationStateMachineMixerPlayable* mixer = m_StateMachineMixers[s][j];
            if (mixer == nullptr)
                continue;
            mixer->SetAnimationClips(m_Clips.data(), uint32_t(m_Clips.size()));
            for (const bool current : {false, true})
            {
                if (current && mixer->GetInterruptedPoseIndex() == 0)
                    continue; // the current slot shows the frozen pose
                const uint32_t index = current ? machineMemory.m_CurrentStateIndex : machineMemory.m_NextStateIndex;
                // Covers a slot with no state, whose index lies outside the state array.
                if (index >= machine.m_StateConstantCount)
                    continue;
                const BlendTreeConstant* tree = GetBlendTreeConstant(*machine.m_StateConstantArray[index], j);
                if (tree == nullptr)
                    continue;
                uint32_t leaf = 0;
                // Leaves are numbered by counting the tree's nodes that have a clip, in node
                // order. Nodes with no clip, clip 4, no clip, clip 7 put clip 4 in leaf 0 and clip
                // 7 in leaf 1.
                for (uint32_t n = 0; n < tree->m_NodeCount; ++n)
                    if (tree->m_NodeArray[n]->m_ClipID != kBlendTreeNoClip)
                        mixer->SetStateInputClip(current, leaf++, int32_t(tree->m_NodeArray[n]->m_ClipID));
            }
        }
    }
}

// Turns the live memory into a single block, the form that recorded memory has. Nothing happens
// when there is no memory or it is a block already.
void AnimatorControllerPlayable::PrepareForPlayback()
{
    if (m_Memory.m_ControllerMemory == nullptr || m_Memory.m_BlobSize != 0)
        return;
    size_t size = 0;
    ControllerMemory* image = CopyBlob(*m_Memory.m_ControllerMemory, kMemAnimation, size);
    // If no image could be written, the live memory stays in use unchanged.
    if (image == nullptr || size == 0)
    {
        ORRERY_FREE(kMemAnimation, image);
        return;
    }
    // The old records are destroyed only now, after the copy has been made from them.
    DestroyControllerMemory(m_Memory.m_ControllerMemory, m_Allocator);
    m_Memory.m_ControllerMemory = image;
    // From here on the non-zero size tells Reset to free one block instead of separate records.
    m_Memory.m_BlobSize = size;
}

// Replaces the controller memory with a copy of a recorded one and rewires the mixers to match it.
// The caller keeps its recording. If the copy fails, the present memory stays in place.
void AnimatorControllerPlayable::SetRecorderData(const ControllerMemory* recorded)
{
    if (recorded == nullptr || !IsInitialized())
        return;
    // A fresh image of the recording: its size is known only once written, so the
    // copy never lands in a block too small for it.
    size_t size = 0;
    ControllerMemory* image = CopyBlob(*const_cast<ControllerMemory*>(recorded), kMemAnimation, size);
    if (image == nullptr || size == 0)
    {
        ORRERY_FREE(kMemAnimation, image);
        return;
    }
    // The memory being replaced may be of either form, so the release follows its blob size as in
    // Reset.
    if (m_Memory.m_BlobSize != 0)
        ORRERY_FREE(kMemAnimation, m_Memory.m_ControllerMemory);
    else
        DestroyControllerMemory(m_Memory.m_ControllerMemory, m_Allocator);
    m_Memory.m_ControllerMemory = image;
    m_Memory.m_BlobSize = size;
    // Set on the copy, so that PrepareFrame leaves the recorded state alone unless it is forced.
    image->m_InPlayback = true;
    // Each state machine's mixers follow that state machine's recorded memory.
    const ControllerWorkspace& workspace = *m_Memory.m_ControllerWorkspace;
    for (uint32_t s = 0; s < m_StateMachineMixers.size() && s < image->m_StateMachineCount; ++s)
    {
        // The mixers may be wired for another moment than the recorded one. ArrangePlayables moves
        // the pose to input 0 for an interrupted transition and back to input 2 otherwise.
        const bool interrupted = image->m_StateMachineMemory[s]->m_InInterruptedTransition;
        const bool footIK = s < workspace.m_StateMachineCount && workspace.m_StateMachineOutput[s]->m_IKOnFeet != 0;
        for (AnimationStateMachineMixerPlayable* mixer : m_StateMachineMixers[s])
            if (mixer != nullptr)
                mixer->ArrangePlayables(interrupted, footIK);
    }
}

// Only the value 1 moves on to 2. A 0 stays, since no frame with a time step has been evaluated
// yet.
void AnimatorControllerPlayable::ClearFirstEvaluationFlag()
{
    if (IsInitialized() && m_Memory.m_ControllerMemory->m_FirstEval == 1)
        m_Memory.m_ControllerMemory->m_FirstEval = 2;
}

// Passes the capture step on to each layer, with that layer's own last result in place of the
// blended one. A pose below a layer must capture what the layer produced, not the mix of all
// layers. Where the layer mixer has no memory for a layer, the given state is used.
void AnimatorControllerPlayable::PreProcessAnimation(const AnimationPlayableEvaluationConstant* constant,
                                                     const AnimationNodeState* state)
{
    if (IsInitialized() && GetInputCount() > 0 && m_LayerMixer != nullptr)
    {
        const auto& layers = m_LayerMixer->GetMemory();
        for (int i = 0; i < m_LayerMixer->GetInputCount(); ++i)
            if (AnimationPlayable* layer = m_LayerMixer->GetNextCompatibleDescendant(i))
                layer->PreProcessAnimation(constant, size_t(i) < layers.size() ? layers[i] : state);
    }
    m_PreProcessRequested = false;
}

void AnimatorControllerPlayable::AddObjectUser(UserList& users)
{
    if (m_Controller != nullptr)
        m_Controller->GetObjectUsers().AddUser(users);
    AnimationPlayable::AddObjectUser(users);
}

// The tree goes first, while the memory and clips its playables point to still exist. The
// behaviour copies and the memory follow, and the base class releases the rest.
void AnimatorControllerPlayable::DeallocateResources()
{
    ClearPlayable();
    CleanupStateMachineBehaviours();
    m_Memory.Reset(m_Allocator);
    AnimationPlayable::DeallocateResources();
}

// Appends to the caller's list without clearing it. Null clips are left out, so positions in the
// result don't match clip indices.
void AnimatorControllerPlayable::GetAnimationClips(dynamic_array<AnimationClip*>& clips)
{
    if (!IsInitialized())
        return;
    for (AnimationClip* clip : m_Clips)
        if (clip != nullptr)
            clips.push_back(clip);
}

void AnimatorControllerPlayable::CollectAnimatorControllerPlayables(
    dynamic_array<AnimatorControllerPlayable*>& playables)
{
    playables.push_back(this);
}

// Bindings and passes: curves on the Animator itself drive controller parameters.

namespace
{
const int32_t kAnimatorPersistentTypeID = 95;

// Marks or clears the float mask entries of the animated values that drive parameters.
void MaskMappedFloats(const dynamic_array<int>& map, const ValueArrayConstant* layout, ValueArrayMask* mask, bool value)
{
    if (layout == nullptr || mask == nullptr)
        return;
    // The map holds one entry per parameter, -1 for those without a curve. Entries outside the
    // layout and values that aren't floats are passed over, because the mask written here is that
    // of the floats.
    for (int index : map)
    {
        if (index < 0 || uint32_t(index) >= layout->m_Count)
            continue;
        const ValueConstant& entry = layout->m_ValueArray[index];
        if (entry.m_Type == kFloatType && entry.m_Index < mask->m_FloatCount)
            mask->m_FloatValues[entry.m_Index] = value;
    }
}
} // namespace

// Finds the animated curves that drive parameters. The map is indexed by parameter and holds the
// index of the driving binding: with three parameters and binding 5 driving parameter 1 it reads
// -1, 5, -1. The constant is read without a test, so the memory must be initialized. If two
// bindings name the same parameter, the later one stays.
void AnimatorControllerPlayable::BindAdditionalCurves(const AnimationPlayableEvaluationConstant& constant)
{
    const ValueArrayConstant* layout = m_Memory.m_ControllerConstant->m_Values.Get();
    m_AdditionalCurveMap.clear();
    m_AnyCurveMapped = false;
    for (uint32_t i = 0; layout != nullptr && i < layout->m_Count; ++i)
        m_AdditionalCurveMap.push_back(-1);
    for (uint64_t i = 0; i < constant.m_GenericBindingCount; ++i)
    {
        const OrreryEngine::Animation::GenericBinding& binding = constant.m_GenericBindings[i];
        if (binding.typeID != kAnimatorPersistentTypeID)
            continue;
        const int32_t parameter = FindValueIndex(layout, binding.attribute);
        if (parameter >= 0)
        {
            m_AdditionalCurveMap[parameter] = int(i);
            // Most controllers map nothing, and this flag spares the passes a walk over a map full
            // of -1.
            m_AnyCurveMapped = true;
        }
    }
}

void AnimatorControllerPlayable::AllocateBindings(const AnimationPlayableEvaluationConstant* constant)
{
    // With bindings in place, or with nothing to bind against, the base class does its part alone.
    if (m_BindingsAllocated || m_Controller == nullptr || !IsInitialized() || constant == nullptr)
    {
        AnimationPlayable::AllocateBindings(constant);
        return;
    }
    const ControllerConstant& controller = *m_Memory.m_ControllerConstant;
    BindAdditionalCurves(*constant);
    // The behaviours called through the player need the animator, which is first known here from
    // the constant.
    m_Player.SetAnimator(constant->m_Animator);
    if (m_LayerMixer != nullptr)
        for (uint32_t i = 0; i < controller.m_LayerCount; ++i)
        {
            const LayerConstant& layer = *controller.m_LayerArray[i];
            // The masks are set at binding time because the layer mixer is rebuilt with the graph
            // and starts without them.
            m_LayerMixer->SetLayerMaskCopy(int(i), layer.m_BodyMask, layer.m_SkeletonMask.Get());
        }
    if (constant->m_ValuesConstant != nullptr && constant->m_DefaultValues != nullptr)
    {
        // A private copy, since the defaults in the constant are shared and this controller
        // changes its own. Values that drive a parameter take the parameter's present value as
        // default, so a clip without that curve leaves the parameter where it was.
        m_ControllerDefaultValues = CreateValueArray(constant->m_ValuesConstant, m_Allocator);
        ValueArrayCopy<false>(constant->m_DefaultValues, m_ControllerDefaultValues);
        if (!m_AdditionalCurveMap.empty())
            ValueArrayReverseCopy(controller.m_Values.Get(), m_Memory.m_ControllerMemory->m_Values.Get(),
                                  constant->m_ValuesConstant, m_ControllerDefaultValues, m_AdditionalCurveMap.data());
    }
    AnimationPlayable::AllocateBindings(constant);
}

void AnimatorControllerPlayable::DeallocateBindings()
{
    m_AdditionalCurveMap.clear();
    m_AnyCurveMapped = false;
    if (m_ControllerDefaultValues != nullptr)
    {
        DestroyValueArray(m_ControllerDefaultValues, m_Allocator);
        // DeallocateResources, the destructor and a new binding may each come through here, so the
        // pointer is nulled after the release.
        m_ControllerDefaultValues = nullptr;
    }
    AnimationPlayable::DeallocateBindings();
}

// Runs the base pass with the controller's own defaults and carries driven parameters through it.
// The mapped values are unmasked and preset, the base pass animates them, and the result is copied
// into the controller memory at the end.
void AnimatorControllerPlayable::ProcessRootMotion(const AnimationPlayableEvaluationConstant* constant,
                                                   const AnimationPlayableEvaluationInput* input,
                                                   AnimationPlayableEvaluationOutput* output)
{
    const bool mapped = !m_AdditionalCurveMap.empty() && IsInitialized() && constant->m_ValuesConstant != nullptr;
    const ControllerConstant* controller = m_Memory.m_ControllerConstant;
    // The caller's input struct stays as it is, but the copy shares its pointers, so changes to
    // the value mask are seen outside too.
    AnimationPlayableEvaluationInput own = *input;
    if (mapped)
    {
        // Values are normally left to the animation pass. They are processed here when there are
        // parameters, so that curve-driven ones are up to date before the next state machine
        // evaluation.
        own.m_ProcessValues = true;
        // A map of no curves (the usual one, a parameter each) masks and copies nothing.
        if (m_AnyCurveMapped)
        {
            // Opens the mapped floats for this pass; ProcessAnimation closes them again.
            MaskMappedFloats(m_AdditionalCurveMap, constant->m_ValuesConstant, input->m_ValuesMask, true);
            ValueArrayReverseCopy(controller->m_Values.Get(), controller->m_DefaultValues.Get(),
                                  constant->m_ValuesConstant, output->m_NodeState->m_Values,
                                  m_AdditionalCurveMap.data());
        }
    }
    if (m_ControllerDefaultValues != nullptr)
        own.m_DefaultValuesOverride = m_ControllerDefaultValues;
    AnimationPlayable::ProcessRootMotion(constant, &own, output);
    // Only state machine 0 is asked, and it has to exist before its memory is read.
    if (IsInitialized() && controller->m_StateMachineCount > 0 &&
        m_Memory.m_ControllerMemory->m_StateMachineMemory[0]->m_CleanAfterTransition && input->m_AvatarInput != nullptr)
        input->m_AvatarInput->m_TargetIndex = -1; // a transition ended: target matching is cancelled
    // After the base pass, since only then does the output hold the animated values that the
    // parameters take over.
    if (mapped && m_AnyCurveMapped)
        ValueArrayCopy(constant->m_ValuesConstant, output->m_NodeState->m_Values, controller->m_Values.Get(),
                       m_Memory.m_ControllerMemory->m_Values.Get(), m_AdditionalCurveMap.data());
}

// Runs the base pass with the controller's defaults. The mapped floats are masked out here because
// the root-motion pass has already animated them and handed them to the parameters.
void AnimatorControllerPlayable::ProcessAnimation(const AnimationPlayableEvaluationConstant* constant,
                                                  const AnimationPlayableEvaluationInput* input,
                                                  AnimationPlayableEvaluationOutput* output)
{
    AnimationPlayableEvaluationInput own = *input;
    if (!m_AdditionalCurveMap.empty())
    {
        if (m_AnyCurveMapped)
            MaskMappedFloats(m_AdditionalCurveMap, constant->m_ValuesConstant, input->m_ValuesMask, false);
        own.m_ProcessValues = true;
    }
    if (m_ControllerDefaultValues != nullptr)
        own.m_DefaultValuesOverride = m_ControllerDefaultValues;
    AnimationPlayable::ProcessAnimation(constant, &own, output);
}

// Events: each layer's current and next state leaves, weighted by the layer, the
// state and the leaf. A state's message decides whether its unweighted leaves
// still report: entering (bit 0) with its weight, exiting (bit 1) with none.
void AnimatorControllerPlayable::PrepareAnimationEvents(float weight, dynamic_array<AnimationClipEventInfo>& events)
{
    if (!IsInitialized() || m_LayerMixer == nullptr)
        return;
    const ControllerConstant& constant = *m_Memory.m_ControllerConstant;
    const ControllerWorkspace& workspace = *m_Memory.m_ControllerWorkspace;
    for (uint32_t i = 0; i < constant.m_LayerCount && int(i) < m_LayerMixer->GetLayerCount(); ++i)
    {
        const LayerConstant& layer = *constant.m_LayerArray[i];
        AnimationStateMachineMixerPlayable* mixer =
            GetStateMachineMixer(layer.m_StateMachineIndex, layer.m_StateMachineMotionSetIndex);
        // A layer without weight sends no events at all, not even for a state that is entering or
        // leaving.
        const float layerWeight = m_LayerMixer->GetLayerWeight(int(i));
        if (mixer == nullptr || layerWeight == 0.0f)
            continue;
        // A non-null mixer proves the state machine index to be in range, as the mixer table has
        // one row per state machine.
        const StateMachineOutput& output = *workspace.m_StateMachineOutput[layer.m_StateMachineIndex];
        for (int j = 0; j < 2; ++j)
        {
            if (j == 0 && mixer->GetInterruptedPoseIndex() == 0)
                continue; // the current slot holds the frozen pose
            AnimationPlayable* state = mixer->GetStateMixerPlayable(j == 0);
            if (state == nullptr)
                continue;
            const uint32_t flags = j == 0 ? output.m_CurrentStateMessage : output.m_NextStateMessage;
            // The weights multiply: layer 0.5, incoming weight 1, state 0.4 and leaf 0.5 give a
            // leaf weight of 0.1 in the events.
            const float stateWeight = layerWeight * weight * mixer->GetInputWeight(j);
            // Stops before the last input, which is the pose and has no clip to take events from.
            for (int k = 0; k + 1 < state->GetInputCount(); ++k)
            {
                AnimationPlayable* leaf = state->GetNextCompatibleDescendant(k);
                if (leaf == nullptr)
                    continue;
                // A leaf at 0 only has the state's weight recorded in it. A weighted leaf reports
                // if the product isn't 0 or the state is entering or exiting, so a state that
                // enters at weight 0 still sends its events. For an exiting state the weight
                // passed on is 0.
                const float leafWeight = state->GetInputWeight(k);
                if (leafWeight == 0.0f)
                {
                    if (stateWeight > 0.0f)
                        leaf->SetInternalWeight(stateWeight);
                }
                else if ((flags & 3u) != 0 || stateWeight * leafWeight != 0.0f)
                    leaf->PrepareAnimationEvents((flags & 2u) != 0 ? 0.0f : stateWeight * leafWeight, events);
            }
        }
    }
}

// Parameters.

namespace
{
// Bools and triggers share one kind of storage, so the bool functions accept either type.
template <class T> bool TypeMatches(uint32_t type)
{
    if constexpr (std::is_same_v<T, float>)
        return type == kFloatType;
    else if constexpr (std::is_same_v<T, int>)
        return type == kInt32Type;
    else
        return type == kBoolType || type == kTriggerType;
}

// Returns a reference into the array of the matching type, so one helper serves reads and writes.
// The integer array is viewed as int without converting its contents.
template <class T> T& Slot(ValueArray& values, uint32_t index)
{
    if constexpr (std::is_same_v<T, float>)
        return values.m_FloatValues[index];
    else if constexpr (std::is_same_v<T, int>)
        return reinterpret_cast<int&>(values.m_IntValues[index]);
    else
        return values.m_BoolValues[index];
}
} // namespace

namespace
{
// The parameter's slot in the controller memory, or why there is none; a write
// also refuses a parameter that a curve drives.
template <class T>
GetSetValueResult FindParameter(const AnimatorControllerPlayable::Memory& memory, const dynamic_array<int>* curveMap,
                                int id, T*& slot)
{
    // The tests run from general to specific, and the first that fails names the result: a
    // parameter that is driven by a curve is reported as such even if the type is wrong too.
    if (memory.m_ControllerMemory == nullptr)
        return kGetSetAnimatorNotInitialized;
    const ValueArrayConstant* layout = memory.m_ControllerConstant->m_Values.Get();
    const int32_t index = FindValueIndex(layout, uint32_t(id));
    if (index < 0)
        return kGetSetParameterNotFound;
    if (curveMap != nullptr && size_t(index) < curveMap->size() && (*curveMap)[index] != -1)
        return kGetSetParameterControlledByCurve;
    const ValueConstant& entry = layout->m_ValueArray[index];
    if (!TypeMatches<T>(entry.m_Type))
        return kGetSetTypeMismatch;
    // `index` is the position among all parameters, while entry.m_Index counts within the array of
    // its own type; the two must not be mixed up.
    slot = &Slot<T>(*memory.m_ControllerMemory->m_Values, entry.m_Index);
    return kGetSetSuccess;
}
} // namespace

// Writes a parameter by its hashed ID. The curve map goes along, so a driven parameter is refused;
// the next root-motion pass would overwrite the value anyway.
template <class T> GetSetValueResult AnimatorControllerPlayable::SetValue(int id, T value)
{
    T* slot = nullptr;
    const GetSetValueResult result = FindParameter(m_Memory, &m_AdditionalCurveMap, id, slot);
    if (result == kGetSetSuccess)
        *slot = value;
    return result;
}

// Passes no curve map, because reading a driven parameter is allowed. On failure `value` is set to
// zero or false, so the caller never sees its old content.
template <class T> GetSetValueResult AnimatorControllerPlayable::GetValue(int id, T& value) const
{
    T* slot = nullptr;
    const GetSetValueResult result = FindParameter(m_Memory, static_cast<const dynamic_array<int>*>(nullptr), id, slot);
    value = result == kGetSetSuccess ? *slot : T();
    return result;
}

GetSetValueResult AnimatorControllerPlayable::SetFloat(int id, const float& value)
{
    return SetValue(id, value);
}
GetSetValueResult AnimatorControllerPlayable::SetInteger(int id, const int& value)
{
    return SetValue(id, value);
}
GetSetValueResult AnimatorControllerPlayable::SetBool(int id, const bool& value)
{
    return SetValue(id, value);
}
// A trigger is a bool that stays true until a transition consumes it in UpdateGraph or
// ResetTrigger clears it.
GetSetValueResult AnimatorControllerPlayable::SetTrigger(int id)
{
    return SetValue(id, true);
}
GetSetValueResult AnimatorControllerPlayable::ResetTrigger(int id)
{
    return SetValue(id, false);
}
GetSetValueResult AnimatorControllerPlayable::GetFloat(int id, float& value) const
{
    return GetValue(id, value);
}
GetSetValueResult AnimatorControllerPlayable::GetInteger(int id, int& value) const
{
    return GetValue(id, value);
}
GetSetValueResult AnimatorControllerPlayable::GetBool(int id, bool& value) const
{
    return GetValue(id, value);
}

// Layers and states.

int AnimatorControllerPlayable::GetLayerCount() const
{
    return IsInitialized() ? int(m_Memory.m_ControllerConstant->m_LayerCount) : 0;
}

// Warns about a bad index only when the playable is initialized; before that each index is refused
// without a message.
bool AnimatorControllerPlayable::ValidateLayerIndex(int layer) const
{
    if (!IsInitialized())
        return false;
    if (layer >= 0 && layer < GetLayerCount())
        return true;
    WarningStringObject(Format("Invalid Layer Index '%d'", layer).c_str(), InstanceIDForLog());
    return false;
}

bool AnimatorControllerPlayable::IsInTransitionInternal(int layer) const
{
    const StateMachineMemory* memory = GetStateMachineMemory(layer);
    return memory != nullptr && memory->m_InTransition;
}

// Looks up without a warning, so callers that want a message call ValidateLayerIndex first.
const StateMachineConstant* AnimatorControllerPlayable::GetStateMachineConstant(int layer) const
{
    const ControllerConstant* constant = m_Memory.m_ControllerConstant;
    if (constant == nullptr || layer < 0 || uint32_t(layer) >= constant->m_LayerCount)
        return nullptr;
    const uint32_t s = constant->m_LayerArray[layer]->m_StateMachineIndex;
    return s < constant->m_StateMachineCount ? constant->m_StateMachineArray[s].Get() : nullptr;
}

// Synced layers name the same state machine as the layer they follow, so several layers can get
// the same memory and a change through one shows in all.
StateMachineMemory* AnimatorControllerPlayable::GetStateMachineMemory(int layer) const
{
    const ControllerConstant* constant = m_Memory.m_ControllerConstant;
    const ControllerMemory* memory = m_Memory.m_ControllerMemory;
    if (constant == nullptr || memory == nullptr || layer < 0 || uint32_t(layer) >= constant->m_LayerCount)
        return nullptr;
    const uint32_t s = constant->m_LayerArray[layer]->m_StateMachineIndex;
    return s < memory->m_StateMachineCount ? memory->m_StateMachineMemory[s].Get() : nullptr;
}

// Fills `info` for one of four states of the layer's state machine. Returns false, with `info`
// untouched, for a bad layer, a slot that holds no state, or the next state outside a transition.
bool AnimatorControllerPlayable::GetAnimatorStateInfo(int layer, StateInfoIndex which, AnimatorStateInfo& info) const
{
    if (!ValidateLayerIndex(layer))
        return false;
    const StateMachineConstant* constant = GetStateMachineConstant(layer);
    const StateMachineMemory* memory = GetStateMachineMemory(layer);
    if (constant == nullptr || memory == nullptr)
        return false;
    // The memory's four state slots, in StateInfoIndex order.
    using M = StateMachineMemory;
    // Member pointers let one piece of code read any of the four slots. The rows must stay in the
    // order of StateInfoIndex, because `which` picks the row directly.
    struct Slot
    {
        uint32_t M::*index;
        float M::*time;
        float M::*duration;
        float M::*modifier;
    };
    static const Slot kSlots[] = {
        {&M::m_CurrentStateIndex, &M::m_CurrentStatePreviousTime, &M::m_CurrentStateDuration,
         &M::m_CurrentStateSpeedModifier},
        {&M::m_NextStateIndex, &M::m_NextStatePreviousTime, &M::m_NextStateDuration, &M::m_NextStateSpeedModifier},
        {&M::m_ExitStateIndex, &M::m_ExitStatePreviousTime, &M::m_ExitStateDuration, &M::m_ExitStateSpeedModifier},
        {&M::m_InterruptedStateIndex, &M::m_InterruptedStatePreviousTime, &M::m_InterruptedStateDuration,
         &M::m_InterruptedStateSpeedModifier},
    };
    // The next state's index can outlast its transition, so the transition flag is asked as well.
    // The other slots rely on the index test below.
    if (which < kCurrentState || which > kInterruptedState || (which == kNextState && !memory->m_InTransition))
        return false;
    const Slot& slot = kSlots[which];
    const uint32_t index = memory->*slot.index;
    if (index >= constant->m_StateConstantCount)
        return false;
    const StateConstant& state = *constant->m_StateConstantArray[index];
    info.m_NameHash = int32_t(state.m_NameID);
    info.m_PathHash = int32_t(state.m_PathID);
    info.m_FullPathHash = int32_t(state.m_FullPathID);
    info.m_TagHash = int32_t(state.m_TagID);
    info.m_Speed = state.m_Speed;
    info.m_Loop = state.m_Loop ? 1 : 0;
    // The time reported is the one stored as previous time, that is, the time the last evaluation
    // left behind.
    info.m_NormalizedTime = memory->*slot.time;
    info.m_Length = memory->*slot.duration;
    info.m_SpeedMultiplier = memory->*slot.modifier;
    return true;
}

// Searches the layers in order and returns the first whose state machine knows the ID, so the
// lowest layer wins if several do. Synced layers are skipped, since they have no states of their
// own. `layer` and `state` are written only on success.
bool GetLayerAndStateIndex(const ControllerConstant* constant, unsigned stateId, int* layer, int* state)
{
    if (constant == nullptr)
        return false;
    for (uint32_t i = 0; i < constant->m_LayerCount; ++i)
    {
        const LayerConstant& entry = *constant->m_LayerArray[i];
        if (entry.m_StateMachineMotionSetIndex != 0 || entry.m_StateMachineIndex >= constant->m_StateMachineCount)
            continue;
        const int32_t index = GetStateIndex(*constant->m_StateMachineArray[entry.m_StateMachineIndex], stateId);
        if (index < 0)
            continue;
        *layer = int(i);
        *state = int(index);
        return true;
    }
    return false;
}

// Checks a goto request and resolves layer -1 to a real layer, which is written back to the
// caller's variable. State 0 with layer -1 means layer 0; another ID is searched for in all
// layers.
bool AnimatorControllerPlayable::ValidateGoToState(int& layer, int& stateId) const
{
    const ControllerConstant* constant = m_Memory.m_ControllerConstant;
    if (!IsInitialized() || constant == nullptr)
        return false;
    if (layer == -1)
    {
        int state = 0;
        if (stateId == 0)
            layer = 0;
        else if (!GetLayerAndStateIndex(constant, unsigned(stateId), &layer, &state))
            WarningStringObject("Animator.GotoState: State could not be found", InstanceIDForLog());
    }
    // If the search above found nothing, `layer` is still -1 and is refused here.
    if (!ValidateLayerIndex(layer))
        return false;
    const LayerConstant& entry = *constant->m_LayerArray[layer];
    // This index marks a layer made without a state machine, which is refused quietly. Other
    // indices past the end get a warning.
    if (entry.m_StateMachineIndex == 0xFFFFFFFFu)
        return false;
    if (entry.m_StateMachineIndex >= constant->m_StateMachineCount)
    {
        WarningStringObject("Animator.GotoState: Cannot find statemachine", InstanceIDForLog());
        return false;
    }
    // A synced layer follows the states of another layer, so a request has to go to the layer that
    // owns motion set 0.
    if (entry.m_StateMachineMotionSetIndex != 0)
    {
        WarningStringObject("Calling Animator.GotoState on Synchronize layer", InstanceIDForLog());
        return false;
    }
    return true;
}

void AnimatorControllerPlayable::GotoState(int layer, int stateId, float normalizedTime, float transitionDuration,
                                           float transitionTime)
{
    GotoStateInternal(layer, stateId, normalizedTime, transitionDuration, transitionTime, false);
}

// Stores a request that the state machine picks up at its next evaluation, so the state doesn't
// change during this call. There is one request per layer, and a second call before the evaluation
// replaces the first. `normalizedTime` is in seconds when `fixedTime` is set.
void AnimatorControllerPlayable::GotoStateInternal(int layer, int stateId, float normalizedTime,
                                                   float transitionDuration, float transitionTime, bool fixedTime)
{
    if (!ValidateGoToState(layer, stateId))
        return;
    StateMachineMemory& memory = *GetStateMachineMemory(layer);
    // Negative infinity stands for no start time given. If the wanted state is already playing
    // outside a transition, it isn't restarted; otherwise it starts at 0.
    if (std::isinf(normalizedTime) && normalizedTime < 0.0f)
    {
        const StateMachineConstant& constant = *GetStateMachineConstant(layer);
        if (!memory.m_InTransition && memory.m_CurrentStateIndex < constant.m_StateConstantCount)
        {
            const StateConstant& current = *constant.m_StateConstantArray[memory.m_CurrentStateIndex];
            const uint32_t id = uint32_t(stateId);
            // The caller may name the state by full path, path or short name, so the ID is
            // compared with all three.
            if (id == current.m_FullPathID || id == current.m_PathID || id == current.m_NameID)
                return; // the state keeps playing
        }
        normalizedTime = 0.0f;
    }
    memory.m_ActiveGotoState = true;
    // The request is filed under the layer that owns motion set 0, which is where
    // PrepareStateMachine looks for it.
    GotoStateRequest& request = m_Memory.m_ControllerInput->m_GotoStateRequests[layer];
    request.m_StateID = uint32_t(stateId);
    request.m_FixedTransitionDuration = fixedTime;
    // One of the two times is used and the other is 0: an argument of 1.5 becomes m_FixedTime 1.5
    // with `fixedTime` set, and m_NormalizedTime 1.5 without it.
    request.m_NormalizedTime = fixedTime ? 0.0f : normalizedTime;
    request.m_FixedTime = fixedTime ? normalizedTime : 0.0f;
    request.m_TransitionDuration = transitionDuration;
    request.m_TransitionTime = transitionTime;
}
