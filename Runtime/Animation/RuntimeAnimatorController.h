#pragma once
// The abstract base of the controllers an animator plays: the lists that link
// a controller to the animators using it and to the clips it depends on, and
// the queries through which the animation components reach its constant,
// clips, names and state-machine behaviours.
//
//   RuntimeAnimatorController* controller = ...;
//   if (const marionet::animation::ControllerConstant* constant = controller->GetAsset(false)) ...
//   core::string name = controller->StringFromID(stateID);
//   controller->RegisterAnimationClips();   // its clips' messages now reach it
//
// Main thread for the lists; the queries are read-only once the asset is awake.
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/VectorMap.h"
#include "Runtime/Misc/UserList.h"

#include <cstdint>
#include <utility>

class AnimationClip;
class MonoBehaviour;
namespace marionet
{
namespace memory
{
class Allocator;
}
namespace animation
{
struct ControllerConstant;
}
} // namespace marionet
namespace OrreryEngine
{
namespace Animation
{
struct AnimationSetBindings;
}
} // namespace OrreryEngine
struct AnimationClipOverrideVector;

// A state (or state machine) of one layer.
struct StateKey
{
    uint32_t m_StateID = 0;
    int32_t m_LayerIndex = -1;

    static const char* GetTypeString() { return "StateKey"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StateID, "m_StateID");
        transfer.Transfer(m_LayerIndex, "m_LayerIndex");
    }
    friend bool operator<(const StateKey& a, const StateKey& b)
    {
        return a.m_StateID != b.m_StateID ? a.m_StateID < b.m_StateID : a.m_LayerIndex < b.m_LayerIndex;
    }
};

struct StateRange
{
    uint32_t m_StartIndex = 0;
    uint32_t m_Count = 0;

    static const char* GetTypeString() { return "StateRange"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StartIndex, "m_StartIndex");
        transfer.Transfer(m_Count, "m_Count");
    }
};

// Which behaviours belong to which state: the behaviours of key k are
// behaviours[indices[i]] for i in its range.
struct StateMachineBehaviourVectorDescription
{
    vector_map<StateKey, StateRange> m_StateMachineBehaviourRanges;
    dynamic_array<uint32_t> m_StateMachineBehaviourIndices{kMemDynamicArray};

    static const char* GetTypeString() { return "StateMachineBehaviourVectorDescription"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    void Clear();
};

class RuntimeAnimatorController : public NamedObject
{
    DECLARE_RUNTIME_CLASS(RuntimeAnimatorController, NamedObject)
public:
    RuntimeAnimatorController(MemLabelId label, ObjectCreationMode mode);
    ~RuntimeAnimatorController() override;

    // Tells the users the controller changed, then empties both lists.
    void MainThreadCleanup() override;

    virtual const marionet::animation::ControllerConstant* GetAsset(bool) const = 0;
    virtual const OrreryEngine::Animation::AnimationSetBindings* GetAnimationSetBindings() const = 0;
    virtual const dynamic_array<PPtr<AnimationClip>>& GetAnimationClips() const = 0;
    virtual core::string StringFromID(uint32_t id) const = 0;
    virtual const dynamic_array<PPtr<MonoBehaviour>>& GetBehaviours() const = 0;
    virtual const StateMachineBehaviourVectorDescription& GetStateMachineBehaviourVectorDescription() const = 0;
    virtual bool HasMultiThreadedStateMachine() const = 0;
    virtual const AnimationClipOverrideVector* GetAnimationClipOverrideVector() const { return nullptr; }
    // Links the dependency list to every loaded clip of GetAnimationClipsToRegister.
    virtual void RegisterAnimationClips();
    virtual dynamic_array<PPtr<AnimationClip>> GetAnimationClipsToRegister() const = 0;

    void NotifyObjectUsers(const MessageIdentifier& message) { m_ObjectUsers.SendMessage(message); }
    // Frees a run-time constant of one layer, one state machine and one state with one
    // blend tree, through the allocator it was built from; null does nothing.
    static void DestroyCustomController(marionet::animation::ControllerConstant* controller,
                                        marionet::memory::Allocator& allocator);
    UserList& GetObjectUsers() { return m_ObjectUsers; }
    UserList& GetDependencies() { return m_DependencyList; }

private:
    UserList m_ObjectUsers;
    UserList m_DependencyList;
};
