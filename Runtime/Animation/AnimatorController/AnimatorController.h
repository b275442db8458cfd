#pragma once
// The animator controller asset: the controller constant as a blob in the
// asset's own chained allocator, the names behind the constant's ids, the clips
// its blend trees play and the state-machine behaviours of its states.
//
//   AnimatorController* controller = ...;                     // loaded, then awake
//   const marionet::animation::ControllerConstant* constant = controller->GetAsset(false);
//   if (constant == nullptr) ...                              // none stored, or a damaged one
//   core::string state = controller->StringFromID(id);       // "" for an unknown id
//
// Read on the loading thread, awakened and cleared on the main thread; read
// only, from any thread, in between.
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/marionet/memory/Allocator.h"

#include <map>

class AnimatorController : public RuntimeAnimatorController
{
    DECLARE_RUNTIME_CLASS(AnimatorController, RuntimeAnimatorController)
    DECLARE_OBJECT_SERIALIZE()
public:
    AnimatorController(MemLabelId label, ObjectCreationMode mode);
    ~AnimatorController() override;

    static void InitializeClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override {}

    // Null without a constant, and for a stored constant that failed its check.
    const marionet::animation::ControllerConstant* GetAsset(bool) const override
    {
        return m_ControllerValid ? m_Controller : nullptr;
    }
    const OrreryEngine::Animation::AnimationSetBindings* GetAnimationSetBindings() const override
    {
        return m_AnimationSetBindings;
    }
    const dynamic_array<PPtr<AnimationClip>>& GetAnimationClips() const override { return m_AnimationClips; }
    core::string StringFromID(uint32_t id) const override;
    const dynamic_array<PPtr<MonoBehaviour>>& GetBehaviours() const override { return m_StateMachineBehaviours; }
    const StateMachineBehaviourVectorDescription& GetStateMachineBehaviourVectorDescription() const override
    {
        return m_StateMachineBehaviourVectorDescription;
    }
    bool HasMultiThreadedStateMachine() const override { return m_MultiThreadedStateMachine; }
    dynamic_array<PPtr<AnimationClip>> GetAnimationClipsToRegister() const override;

    // Frees the constant, the bindings and the lists at once.
    void ClearAsset();
    // A played clip was changed or is being destroyed: the bindings built over it
    // are made again, after the users have let go of them.
    void RebuildAnimationSetBindings();
    // Takes a constant built in GetAllocator() (the content tools), with its size,
    // names and clips; a constant that fails the loaded check is refused (false).
    bool SetAsset(marionet::animation::ControllerConstant* controller, uint32_t size,
                  std::map<uint32_t, core::string> names, const dynamic_array<PPtr<AnimationClip>>& clips);
    marionet::memory::Allocator& GetAllocator() { return m_Allocator; }
    // The behaviours its states and state machines carry (the content tools); a controller
    // with behaviours runs its state machines on the main thread, where scripts run.
    void SetStateMachineBehaviours(const dynamic_array<PPtr<MonoBehaviour>>& behaviours,
                                   const StateMachineBehaviourVectorDescription& description);

private:
    dynamic_array<PPtr<AnimationClip>> m_AnimationClips{kMemDynamicArray};
    marionet::memory::ChainedAllocator m_Allocator;
    marionet::animation::ControllerConstant* m_Controller = nullptr;
    uint32_t m_ControllerSize = 0;
    bool m_ControllerValid = true;
    marionet::memory::MemLabelAllocator m_BindingsAllocator{kMemAnimation};
    OrreryEngine::Animation::AnimationSetBindings* m_AnimationSetBindings = nullptr;
    std::map<uint32_t, core::string> m_TOS;
    bool m_MultiThreadedStateMachine = true;
    StateMachineBehaviourVectorDescription m_StateMachineBehaviourVectorDescription;
    dynamic_array<PPtr<MonoBehaviour>> m_StateMachineBehaviours{kMemDynamicArray};
};
