#pragma once
// The component that animates a game object hierarchy by an animator controller
// and by script-built playable graphs. It owns one graph with the output
// "AnimatorOuput" whose source is an internal controller playable built from
// "m_Controller"; any other animation output that targets the component adds
// its playables too. Control calls reach every controller playable bound to it.
//
//   Animator* animator = gameObject->QueryComponent<Animator>();
//   animator->SetTrigger(Animator::StringToHash("Swing"));   // GetSetValueResult
//   animator->GotoState(-1, Animator::StringToHash("Idle"), -INFINITY, 0, 0);
//   AnimatorStateInfo info;
//   if (animator->GetAnimatorStateInfo(0, kCurrentState, info)) ...
//
// Main thread only; the update passes read its data between scheduling and
// completing their jobs, while none of these operations runs.
#include "Runtime/Animation/AvatarPlayback.h"
#include "Runtime/Animation/Director/AnimationPlayableOutput.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/UserList.h"
#include "Runtime/marionet/math/Transform.h"
#include "Runtime/marionet/memory/Allocator.h"

#include <cstdint>

class AnimationClip;
class Avatar;
class Renderer;
class RuntimeAnimatorController;
class Transform;
struct CalculateSkinMatricesTask;
struct TransformAccessReadOnly;
namespace marionet
{
struct ValueArrayMask;
namespace skeleton
{
template <class Transform> struct SkeletonPoseT;
}
namespace animation
{
struct AnimationNodeState;
struct AvatarConstant;
struct AvatarInput;
struct AvatarMemory;
struct AvatarOutput;
struct AvatarWorkspace;
} // namespace animation
} // namespace marionet
namespace OrreryEngine
{
namespace Animation
{
struct AnimationSetBindings;
struct AnimatorGenericBindingConstant;
struct AvatarBindingConstant;
} // namespace Animation
} // namespace OrreryEngine

// Answered by SetTrigger and ResetTrigger when no playable is bound.
constexpr int32_t kGetSetNoBoundPlayables = 64;

class Animator : public Behaviour, public AnimationOutputTarget
{
    DECLARE_RUNTIME_CLASS(Animator, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum CullingMode : int32_t
    {
        kCullNone = 0,
        kCullUpdateTransforms = 1,
        kCullCompletely = 2
    };
    enum UpdateMode : int32_t
    {
        kUpdateNormal = 0,
        kUpdateAnimatePhysics = 1,
        kUpdateUnscaledTime = 2
    };
    enum StateFlag : uint32_t
    {
        kInOnAnimatorMove = 1u << 1,
        kInOnAnimatorIK = 1u << 2,
        kFiringEvents = 1u << 3,
        kWritingProperties = 1u << 4
    };

    // One animation output bound to the component.
    struct BoundPlayable
    {
        HPlayableOutput m_Output;
        HPlayable m_Source; // the output's source when it was bound
        int32_t m_SourceInputPort = 0;

        AnimationPlayableOutput* GetPlayableOutput() const;
        // The first animation playable reached from the source through the input ports.
        AnimationPlayable* GetAnimationPlayable() const;
    };

    Animator(MemLabelId label, ObjectCreationMode mode);
    ~Animator() override;

    static void InitializeClass();
    static void CleanupClass();
    // Rebinds every animator after the scripting domain was reloaded.
    static void RebindOnDomainReload();
    // The CRC-32 of a name: what states, parameters and transitions are known by; 0 for null and "".
    static int32_t StringToHash(const char* name);

    // Life cycle.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void MainThreadCleanup() override;
    void Deactivate(DeactivateOperation operation) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    bool DoGUI(int, int, int) override { return false; }
    void SetPrepareStage();
    DirectorPlayerType GetPlayerType() const { return kDirectorPlayerAnimation; }

    // Writes defaults first when asked, then builds the graph, controller playable and bindings.
    void Rebind(bool writeDefaultValues);
    void CreateObject();
    void ClearObject();
    // Rebuilds what a pass needs when it was cleared; the bindings-ready flag.
    bool Prepare();
    void BuildControllerPlayableCache();

    // Serialized state.
    Avatar* GetAvatar() const;
    void SetAvatar(Avatar* avatar);
    RuntimeAnimatorController* GetRuntimeAnimatorController() const;
    void SetRuntimeAnimatorController(RuntimeAnimatorController* controller);
    int32_t GetCullingMode() const { return m_CullingMode; }
    void SetCullingMode(int32_t mode) { m_CullingMode = mode; }
    int32_t GetUpdateMode() const override { return m_UpdateMode; }
    void SetUpdateMode(int32_t mode);
    bool GetApplyRootMotion() const { return m_ApplyRootMotion; }
    void SetApplyRootMotion(bool apply) { m_ApplyRootMotion = apply; }
    bool GetLinearVelocityBlending() const { return m_LinearVelocityBlending; }
    bool GetHasTransformHierarchy() const { return m_HasTransformHierarchy; }
    void SetHasTransformHierarchy(bool has) { m_HasTransformHierarchy = has; }
    bool GetAllowConstantClipSamplingOptimization() const { return m_AllowConstantClipSamplingOptimization; }

    // Queries.
    const marionet::animation::AvatarConstant* GetAvatarConstant();
    bool IsHuman() const;
    bool HasBoundPlayables() const { return !m_BoundPlayables.empty(); }
    const dynamic_array<BoundPlayable>& GetBoundPlayables() const { return m_BoundPlayables; }
    const dynamic_array<AnimatorControllerPlayable*>& GetControllerPlayables() const { return m_ControllerPlayables; }
    AnimatorControllerPlayable* GetInternalControllerPlayable() const { return m_ControllerPlayable; }
    HPlayableGraph GetGraphHandle() const { return m_Graph; }
    HPlayableOutput GetOutputHandle() const { return m_Output; }
    bool GetBindingsReady() const { return m_BindingsReady; }
    bool IsVisible() const { return m_Visible; }
    void SetVisible(bool visible) { m_Visible = visible; }
    uint32_t GetStateFlags() const { return m_StateFlags; }
    int32_t GetMaxLayerCount() const { return m_MaxLayerCount; }
    bool HasOnlySingleLayeredController() const;
    bool HasClipEvents() const { return m_HasClipEvents; }

    // Control of every bound controller playable.
    float GetSpeed() const { return m_Speed; }
    // Negative and NaN speeds are stored as 0.
    void SetSpeed(float speed);
    void StopPlayback();
    void GotoState(int layer, int stateId, float normalizedTime, float transitionDuration, float transitionTime);
    int32_t SetTrigger(int id);
    int32_t ResetTrigger(int id);
    bool GetAnimatorStateInfo(int layer, StateInfoIndex which, AnimatorStateInfo& info) const;
    void ClearFirstEvaluationFlag();

    // Root-motion results of the last root-motion pass.
    Vector3f GetDeltaPosition() const { return m_DeltaPosition; }
    Quaternionf GetDeltaRotation() const { return m_DeltaRotation; }
    Vector3f GetVelocity() const { return m_Velocity; }
    Vector3f GetAngularVelocity() const { return m_AngularVelocity; }

    // What the animation outputs tell the component they target.
    const Object* GetTargetObject() const override { return this; }
    Animator* GetAnimator() override { return this; }
    // Lists the animator in the pass job list numbered `stamp`; false when it already is.
    bool ListInPass(uint32_t stamp)
    {
        if (m_PassStamp == stamp)
            return false;
        m_PassStamp = stamp;
        return true;
    }
    void OnPlayableBind(AnimationPlayableOutput* output) override;
    void OnPlayableUnbind(AnimationPlayableOutput* output) override;
    void OnGraphTopologyChanged(Playable* source, int sourceInputPort) override;

    // The two update passes over the animator outputs of one stage: the first
    // rebuilds what a frame needs, the second evaluates every bound tree and
    // writes the bound transforms.
    static void BatchedFKPass(const dynamic_array<PlayableOutput*>& outputs);
    static void BatchedIKPass(const dynamic_array<PlayableOutput*>& outputs);
    // Both passes or either over the outputs; `force` lets disabled animators take part.
    static void UpdateAvatars(const dynamic_array<PlayableOutput*>& outputs, bool firstPass, bool secondPass,
                              bool force);
    // Events: gathered from the bound trees after the root-motion step, fired on the main thread.
    void PrepareAnimationEvents();
    void FireAnimationEvents();
    // The end of the animation pass: the root's changes queued, the first-evaluation flag updated.
    void WriteProperties(float deltaTime);
    // The first pass's steps: the frame's time step, the root's values and motion,
    // then "OnAnimatorMove" (or the built-in root motion) and the root write.
    void InitStep(float deltaTime);
    void ProcessRootMotionStep();
    void ApplyOnAnimatorMove();
    void ApplyBuiltinRootMotion();
    // The second pass's steps: every other value, then the writes below the root.
    void ProcessAnimationsStep();
    void WriteStep();
    // Optimized mode: the values into the skeleton pose, its global form and the exposed transforms.
    void WriteSkeletonPose(uint64_t changeMask);
    void RetargetStep();
    void IKStep();
    // Sends "OnAnimatorIK" and "OnStateIK" when a controller marks `layer` for IK; returns whether it did.
    bool ApplyOnAnimatorIK(int32_t layer);
    // Puts every bound transform and property back to the value it had when it was bound.
    void WriteDefaultValuesNoDirty();
    // An override controller's clips changed: the controller playables take the new clips
    // and everything is bound again.
    void UpdateOverrideControllerBindings();
    // Sends the state machine behaviours of every controller playable the messages of
    // `messageBits` that this frame's evaluation reported; true when one took a message.
    bool FireBehaviours(uint32_t messageBits);
    bool HasStateMachineBehaviours() const { return m_HasBehaviours; }
    // The renderers whose material properties the float curves animate, a run of curves
    // on one renderer giving one entry.
    const dynamic_array<PPtr<Renderer>>& GetAnimatedRenderers() const { return m_AnimatedRenderers; }
    // The transform the bindings' paths start from: the best match of the avatar's
    // skeleton below the component, else the component's own.
    Transform& GetAvatarRoot() const;
    const OrreryEngine::Animation::AnimatorGenericBindingConstant* GetGenericBindingConstant() const
    {
        return m_GenericBindingConstant;
    }
    const AnimationPlayableEvaluationConstant& GetEvaluationConstant() const { return m_EvaluationConstant; }
    // The avatar data set: null until the component is built.
    marionet::animation::AvatarMemory* GetAvatarMemory() const { return m_AvatarMemory; }
    const marionet::animation::AvatarOutput* GetAvatarOutput() const { return m_AvatarOutput; }
    bool IsAvatarDataSetReady() const { return m_AvatarDataSetReady; }
    const AvatarPlayback& GetAvatarPlayback() const { return m_AvatarPlayback; }
    // The global pose of the avatar's skeleton for skinning: the one the write step
    // computed this frame, else a temporary one from the default pose at the
    // transform (returned in `temporary` too, for FreeGlobalSpaceSkeletonPose);
    // null when the avatar output keeps no global pose (a transform hierarchy).
    const marionet::skeleton::SkeletonPoseT<::math::affineX>*
    GetGlobalSpaceSkeletonPose(marionet::skeleton::SkeletonPoseT<::math::affineX>*& temporary, int32_t bone,
                               ::math::float4& rotation, const TransformAccessReadOnly& transform) const;
    static void FreeGlobalSpaceSkeletonPose(marionet::skeleton::SkeletonPoseT<::math::affineX>* pose);

    // Visibility culling: with a culling mode, the component is visible while a
    // renderer on its game object or below it is; a completely culled one pauses
    // its playables meanwhile and catches up at once when it becomes visible.
    void InitializeVisibilityCulling();
    void ClearContainedRenderers();
    bool IsAnyRendererVisible() const;
    void SetVisibleRenderers(bool visible);
    void SyncPlayStateToCulling();
    static void AnimatorVisibilityCallback(void* userData, void* sender, int eventCode);
    static bool IsRendererType(const Orrery::Type* type);
    size_t GetContainedRendererCount() const { return m_ContainedRenderers.size(); }

    // The controller changed: rebuilds lazily and releases script-bound playables of dead controllers.
    void ClearAnimatorController();
    UserList& GetOwnUsers() { return m_OwnUsers; }

private:
    void InitializeAvatar();
    void RecomputeContainedRenderersRecurse(Transform& transform);
    void RemoveContainedRenderer(const Object* renderer);
    void CreatePlayableGraph();
    void CreateInternalControllerPlayable();
    void ClearInternalControllerPlayable();
    void CreateBindings();
    void ClearBindings();
    void SetupAnimationClipsCache();
    // A bound tree asked for new bindings and plays a clip the bindings were not built for.
    bool PlaysUnboundClip() const;
    void SetupPlayableConstant();
    void CreatePlayableMemory();
    void CollectAnimatedRenderers();
    // Evaluates every bound tree with weight above 0 into the node state.
    bool EvaluateBoundPlayables(bool rootMotion, marionet::ValueArrayMask* mask);
    // Several trees, or one not at full weight: mixed in a node state of their own.
    bool EvaluateMixedPlayables(bool rootMotion, marionet::ValueArrayMask* mask);
    // The avatar data set: input, memory, workspace and output of one animator's avatar.
    void SetupAvatarDataSet(const marionet::animation::AvatarConstant* constant);
    void ResetAvatarDataSet();
    bool IsActiveAndEnabled() const { return IsAddedToManager(); }
    bool ControllerReferenceSet() const { return m_Controller.GetInstanceID() != 0; }

    dynamic_array<BoundPlayable> m_BoundPlayables{kMemDynamicArray};
    bool m_BindingsReady = false;
    bool m_Visible = true;
    int32_t m_CullingMode = kCullNone;
    int32_t m_UpdateMode = kUpdateNormal;
    uint32_t m_StateFlags = 0;
    uint32_t m_PassStamp = 0; // the job list of the pass being built holds it when equal to that pass's
    PPtr<Avatar> m_Avatar;
    PPtr<RuntimeAnimatorController> m_Controller;
    const marionet::animation::AvatarConstant* m_AvatarConstant = nullptr;
    Vector3f m_DeltaPosition = Vector3f(0, 0, 0);
    Quaternionf m_DeltaRotation = Quaternionf(0, 0, 0, 1);
    Vector3f m_Velocity = Vector3f(0, 0, 0);
    Vector3f m_AngularVelocity = Vector3f(0, 0, 0);
    bool m_ApplyRootMotion = false;
    bool m_LinearVelocityBlending = false;
    float m_Speed = 1.0f;
    bool m_HasClipEvents = false;
    bool m_HasBehaviours = false;
    dynamic_array<AnimatorControllerPlayable*> m_ControllerPlayables{kMemAnimation};
    int32_t m_MaxLayerCount = 0;
    dynamic_array<PPtr<Renderer>> m_AnimatedRenderers{kMemDynamicArray};
    dynamic_array<PPtr<Orrery::Component>> m_ContainedRenderers{kMemDynamicArray};
    UserListNode m_AvatarUser{this};
    UserList m_ClipUsers{this};
    UserList m_ControllerUsers{this};
    UserList m_OwnUsers{this};
    bool m_AllowConstantClipSamplingOptimization = true;
    bool m_HasTransformHierarchy = true;
    dynamic_array<AnimationClip*> m_ClipCache{kMemDynamicArray};
    AnimatorControllerPlayable* m_ControllerPlayable = nullptr;
    HPlayableGraph m_Graph;
    HPlayableOutput m_Output;

    // The bindings data set and what the passes evaluate into.
    marionet::memory::MemLabelAllocator m_DataAllocator{kMemAnimation};
    const OrreryEngine::Animation::AnimationSetBindings* m_AnimationSetBindings = nullptr;
    bool m_OwnsAnimationSetBindings = false;
    OrreryEngine::Animation::AnimatorGenericBindingConstant* m_GenericBindingConstant = nullptr;
    AnimationPlayableEvaluationConstant m_EvaluationConstant;
    marionet::animation::AvatarInput* m_AvatarInput = nullptr;
    marionet::animation::AvatarMemory* m_AvatarMemory = nullptr;
    marionet::animation::AvatarWorkspace* m_AvatarWorkspace = nullptr;
    marionet::animation::AvatarOutput* m_AvatarOutput = nullptr;
    bool m_AvatarDataSetReady = false;
    OrreryEngine::Animation::AvatarBindingConstant* m_AvatarBindingConstant = nullptr;
    dynamic_array<AnimationClipEventInfo> m_EventInfos{kMemAnimation};
    // The recording buffer: recording stays inert, so it stays empty.
    AvatarPlayback m_AvatarPlayback{kMemAnimation};
    bool m_HasMotionCurves = false; // some clip of the animation set moves the root
    // Aliases the avatar output's values, mask, motion and human poses; owns none of them.
    marionet::animation::AnimationNodeState* m_NodeState = nullptr;
    marionet::ValueArrayMask* m_RootMotionMask = nullptr; // the root's slots only
    marionet::ValueArrayMask* m_AnimationMask = nullptr;  // every slot but the root's
};

// Bone matrices of a skinned mesh from its animator's skeleton pose: installed
// as gCalculateAnimatorSkinMatricesFunc by the animation module.
void DoCalculateAnimatorSkinMatrices(CalculateSkinMatricesTask* task);
