#pragma once
// The base of every playable that produces animation values: the three records
// an animator hands each node of a bound tree per pass, the two passes'
// pass-through recursion, the binding updates of a whole tree, and the lookups
// that let playables of other player types sit inside an animation tree.
//
//   AnimationPlayable* mixer = graph->ConstructPlayable<MyMixer>();
//   AnimationPlayable::ConnectNoTopologyChange(clip, mixer, 0, -1);   // not a topology change
//   root->UpdateInternalStateRecursive(kBindingsFreeAndAllocate, &constant, true);
//   root->ProcessRootMotion(&constant, &input, &output);   // then ProcessAnimation
//
// Connections change on the main thread; a tree's passes and its conditional
// binding update run in the animator's job, one thread per tree.
#include "Runtime/Animation/Director/AnimationClipEventInfo.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/marionet/memory/Allocator.h"

#include <cstdint>

class Animator;
class AnimationClip;
class AnimationClipPlayable;
class AnimatorControllerPlayable;
class UserList;
namespace marionet
{
struct ValueArrayConstant;
struct ValueArray;
struct ValueArrayMask;
namespace human
{
struct HumanPoseMask;
}
namespace animation
{
struct AnimationNodeState;
struct AvatarConstant;
struct AvatarInput;
struct ControllerBindingConstant;
struct SkeletonTQSMap;
} // namespace animation
} // namespace marionet
namespace OrreryEngine
{
namespace Animation
{
struct GenericBinding;
}
} // namespace OrreryEngine

// Built once per animator whenever its bindings change; read-only in the passes.
struct AnimationPlayableEvaluationConstant
{
    const marionet::ValueArrayConstant* m_ValuesConstant = nullptr;
    const marionet::ValueArray* m_DefaultValues = nullptr;
    const marionet::animation::ControllerBindingConstant* m_ControllerBindingConstant = nullptr;
    const marionet::animation::AvatarConstant* m_AvatarConstant = nullptr;
    uint64_t m_GenericBindingCount = 0;
    const OrreryEngine::Animation::GenericBinding* m_GenericBindings = nullptr;
    const marionet::animation::SkeletonTQSMap* m_SkeletonTQSMap = nullptr;
    const void* m_ClipEntries = nullptr;
    uint32_t m_ClipEntryCount = 0;
    int32_t m_GravityWeightIndex = -1;
    int32_t m_IntegerRemapStride = 0;
    int32_t m_RootPositionIndex = -1;
    int32_t m_RootRotationIndex = -1;
    int32_t m_RootScaleIndex = -1;
    bool m_HasRootTransformValues = false;
    bool m_UseBoundCurveCount = false;
    bool m_HasRootMotion = false;
    bool m_IsHuman = false;
    bool m_NoBaseHumanPose = false;
    bool m_ApplyMotionX = true;
    Animator* m_Animator = nullptr;
};

// Built by the caller of each pass; copied and changed by nodes for their sub-tree.
struct AnimationPlayableEvaluationInput
{
    bool m_ProcessValues = false;
    marionet::ValueArrayMask* m_ValuesMask = nullptr;
    marionet::animation::AvatarInput* m_AvatarInput = nullptr;
    bool m_Additive = false;
    const marionet::human::HumanPoseMask* m_HumanMask = nullptr; // null: the full body
    marionet::ValueArray* m_DefaultValuesOverride = nullptr;
    marionet::ValueArray* m_LowerLayerValues = nullptr;
};

struct AnimationPlayableEvaluationOutput
{
    marionet::animation::AnimationNodeState* m_NodeState = nullptr;
    bool m_FootIK = false;
};

enum AnimationBindingUpdate : int32_t
{
    kBindingsFree = 1,
    kBindingsAllocate = 2,
    kBindingsFreeAndAllocate = 3
};

class AnimationPlayable : public Playable
{
public:
    AnimationPlayable();
    ~AnimationPlayable() override;

    bool DerivesFrom(ScriptingClassPtr klass) const override { return Playable::DerivesFrom(klass); }
    void DeallocateResources() override;
    bool SetInputConnection(Playable* source, int inputPort, int sourceOutputPort) override;

    virtual void AnimationPlayableAllocate(AnimationPlayableEvaluationConstant* constant);
    virtual void ProcessRootMotion(const AnimationPlayableEvaluationConstant* constant,
                                   const AnimationPlayableEvaluationInput* input,
                                   AnimationPlayableEvaluationOutput* output);
    virtual void ProcessAnimation(const AnimationPlayableEvaluationConstant* constant,
                                  const AnimationPlayableEvaluationInput* input,
                                  AnimationPlayableEvaluationOutput* output);
    virtual void GetAnimationClips(dynamic_array<AnimationClip*>& clips);
    virtual void PreProcessAnimation(const AnimationPlayableEvaluationConstant* constant,
                                     const marionet::animation::AnimationNodeState* state);
    virtual void PrepareAnimationEvents(float weight, dynamic_array<AnimationClipEventInfo>& events);
    virtual void CollectAnimatorControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& playables);
    virtual void CollectAnimationClipPlayables(dynamic_array<AnimationClipPlayable*>& playables);
    virtual void AddObjectUser(UserList& users);
    virtual void AllocateBindings(const AnimationPlayableEvaluationConstant* constant);
    virtual void DeallocateBindings();
    virtual bool ComputeNeedsBindingRebuilded();
    virtual bool GetApplyMotionX();
    virtual void* GetAsset() { return nullptr; }
    virtual void SetInternalWeight(float) {}
    // The clip playable this is, else null: the state machine asks per leaf and frame.
    virtual AnimationClipPlayable* AsClipPlayable() { return nullptr; }

    // The animation playable feeding the input port, looking through playables
    // of other player types; null when there is none.
    AnimationPlayable* GetNextCompatibleDescendant(int port) const;
    void UpdateInternalStateRecursive(AnimationBindingUpdate mode, const AnimationPlayableEvaluationConstant* constant,
                                      bool conditional);
    void RequestAllocateBindings();
    static bool ConnectNoTopologyChange(AnimationPlayable* source, AnimationPlayable* destination, int sourceOutputPort,
                                        int destinationInputPort);
    static void DisconnectNoTopologyChange(AnimationPlayable* destination, int inputPort);

    bool HasTopologyChanged() const { return m_TopologyChanged; }
    bool IsPreProcessRequested() const { return m_PreProcessRequested; }
    void SetPreProcessRequested(bool requested) { m_PreProcessRequested = requested; }
    bool IsAllocationRequested() const { return m_AllocationRequested; }
    bool SubtreeNeedsUpdate() const { return m_SubtreeNeedsUpdate; }
    void RaiseSubtreeNeedsUpdate() { m_SubtreeNeedsUpdate = true; }
    bool AreBindingsAllocated() const { return m_BindingsAllocated; }

protected:
    marionet::memory::MemLabelAllocator m_Allocator;
    bool m_TopologyChanged;
    bool m_PreProcessRequested;
    bool m_AllocationRequested;
    bool m_SubtreeNeedsUpdate;
    bool m_BindingsAllocated;
};

namespace PlayableTraverser
{
// The root of the tree of one player type above the playable; null when a node
// on the way has more than one output connection or the output is the marker.
Playable* RootByType(Playable* playable, DirectorPlayerType type);
} // namespace PlayableTraverser
