/*
 * Gives animation nodes their default behaviour: passes, queries and collections go on to the
 * animation playables found below the input ports, so a node type overrides just the part where it
 * adds something. Flags steer the upkeep of bindings. A topology change is raised on connection
 * and reported by ComputeNeedsBindingRebuilded until PreProcessAnimation clears it, while an
 * allocation request stays on its node until bindings are allocated. UpdateInternalStateRecursive
 * does that work from the top of the tree downwards.
 */
#include "Runtime/Animation/Director/AnimationPlayable.h"

AnimationPlayable::AnimationPlayable()
    : Playable(nullptr, kDirectorPlayerAnimation), m_Allocator(kMemAnimation), m_TopologyChanged(false),
      m_PreProcessRequested(false), m_AllocationRequested(false), m_SubtreeNeedsUpdate(false),
      m_BindingsAllocated(false)
{
}

AnimationPlayable::~AnimationPlayable() = default;

// Frees the bindings through the virtual call before the base gives up its own resources, so an
// override still finds the node intact.
void AnimationPlayable::DeallocateResources()
{
    DeallocateBindings();
    Playable::DeallocateResources();
}

bool AnimationPlayable::SetInputConnection(Playable* source, int inputPort, int sourceOutputPort)
{
    const bool connected = Playable::SetInputConnection(source, inputPort, sourceOutputPort);
    // Raised whatever the base returned, so a refused connection also counts as a change.
    m_TopologyChanged = true;
    return connected;
}

// Walks down one chain of connections without recursion. An unconnected port, the reserved marker
// or a port out of range ends it with null, so callers skip such inputs.
AnimationPlayable* AnimationPlayable::GetNextCompatibleDescendant(int port) const
{
    const Playable* current = this;
    for (;;)
    {
        if (port < 0 || port >= current->GetInputCount())
            return nullptr;
        const PortConnection* connection = current->GetInputPort(port);
        Playable* input = connection->m_Playable;
        if (input == nullptr || input == ReservedPortMarker())
            return nullptr;
        if (input->GetPlayerType() == kDirectorPlayerAnimation)
            return static_cast<AnimationPlayable*>(input);
        // The port stored in the connection selects the input to follow in the playable being
        // passed over. If it is 2, the walk goes on at that playable's input 2, and ends with null
        // if it has only two inputs.
        port = connection->m_Port;
        current = input;
    }
}

void AnimationPlayable::AnimationPlayableAllocate(AnimationPlayableEvaluationConstant* constant)
{
    AllocateBindings(constant);
}

// Descendants run in port order and share the same output record. Port weights play no part here;
// blending is left to overrides.
void AnimationPlayable::ProcessRootMotion(const AnimationPlayableEvaluationConstant* constant,
                                          const AnimationPlayableEvaluationInput* input,
                                          AnimationPlayableEvaluationOutput* output)
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* descendant = GetNextCompatibleDescendant(i))
            descendant->ProcessRootMotion(constant, input, output);
}

void AnimationPlayable::ProcessAnimation(const AnimationPlayableEvaluationConstant* constant,
                                         const AnimationPlayableEvaluationInput* input,
                                         AnimationPlayableEvaluationOutput* output)
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* descendant = GetNextCompatibleDescendant(i))
            descendant->ProcessAnimation(constant, input, output);
}

// Adds nothing for the node itself and only hands the list down, so entries come from overrides.
void AnimationPlayable::GetAnimationClips(dynamic_array<AnimationClip*>& clips)
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* descendant = GetNextCompatibleDescendant(i))
            descendant->GetAnimationClips(clips);
}

void AnimationPlayable::PreProcessAnimation(const AnimationPlayableEvaluationConstant* constant,
                                            const marionet::animation::AnimationNodeState* state)
{
    // Ends the change that ComputeNeedsBindingRebuilded reports, so that question has to be asked
    // before this call.
    m_TopologyChanged = false;
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* descendant = GetNextCompatibleDescendant(i))
            descendant->PreProcessAnimation(constant, state);
}

// Weights multiply on the way down: 0.5 arriving here and 0.25 on the port give the descendant
// 0.125. Weights inside playables that the lookup passes over are not applied.
void AnimationPlayable::PrepareAnimationEvents(float weight, dynamic_array<AnimationClipEventInfo>& events)
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* descendant = GetNextCompatibleDescendant(i))
            descendant->PrepareAnimationEvents(weight * GetInputWeight(i), events);
}

void AnimationPlayable::CollectAnimatorControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& playables)
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* descendant = GetNextCompatibleDescendant(i))
            descendant->CollectAnimatorControllerPlayables(playables);
}

void AnimationPlayable::CollectAnimationClipPlayables(dynamic_array<AnimationClipPlayable*>& playables)
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* descendant = GetNextCompatibleDescendant(i))
            descendant->CollectAnimationClipPlayables(playables);
}

void AnimationPlayable::AddObjectUser(UserList& users)
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* descendant = GetNextCompatibleDescendant(i))
            descendant->AddObjectUser(users);
}

// Does only the bookkeeping. An override has to keep both flags up to date, or the conditional
// update would repeat its work on this node.
void AnimationPlayable::AllocateBindings(const AnimationPlayableEvaluationConstant*)
{
    m_BindingsAllocated = true;
    m_AllocationRequested = false;
}

void AnimationPlayable::DeallocateBindings()
{
    m_BindingsAllocated = false;
}

bool AnimationPlayable::ComputeNeedsBindingRebuilded()
{
    bool needed = m_TopologyChanged;
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* descendant = GetNextCompatibleDescendant(i))
            needed = descendant->ComputeNeedsBindingRebuilded() || needed;
    return needed;
}

// True if at least one descendant says so; a node with no animation inputs answers false.
bool AnimationPlayable::GetApplyMotionX()
{
    bool apply = false;
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* descendant = GetNextCompatibleDescendant(i))
            apply = descendant->GetApplyMotionX() || apply;
    return apply;
}

// The condition matters only for the combined mode, and it skips this node's own work, never the
// recursion: a node deeper down may have a request of its own.
void AnimationPlayable::UpdateInternalStateRecursive(AnimationBindingUpdate mode,
                                                     const AnimationPlayableEvaluationConstant* constant,
                                                     bool conditional)
{
    switch (mode)
    {
    case kBindingsFree:
        DeallocateBindings();
        break;
    case kBindingsAllocate:
        AllocateBindings(constant);
        break;
    case kBindingsFreeAndAllocate:
        if (!conditional || m_AllocationRequested || !m_BindingsAllocated)
        {
            // A new node also gets here, as its bindings are not yet allocated, so
            // DeallocateBindings must cope with having nothing to free.
            DeallocateBindings();
            AllocateBindings(constant);
        }
        break;
    }
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* descendant = GetNextCompatibleDescendant(i))
            descendant->UpdateInternalStateRecursive(mode, constant, conditional);
    // Cleared after the descendants are done. Freeing alone leaves the flag up, since the bindings
    // still have to be allocated.
    if (mode != kBindingsFree)
        m_SubtreeNeedsUpdate = false;
}

// Marks this node and, if a different single root is found above it, that root as well, so one
// look at the root tells that something below is waiting.
void AnimationPlayable::RequestAllocateBindings()
{
    m_AllocationRequested = true;
    Playable* root = PlayableTraverser::RootByType(this, kDirectorPlayerAnimation);
    if (root != nullptr && root != this)
        static_cast<AnimationPlayable*>(root)->m_SubtreeNeedsUpdate = true;
}

bool AnimationPlayable::ConnectNoTopologyChange(AnimationPlayable* source, AnimationPlayable* destination,
                                                int sourceOutputPort, int destinationInputPort)
{
    const bool connected = Playable::Connect(source, destination, sourceOutputPort, destinationInputPort);
    // Cleared after connecting, since SetInputConnection raises the flag. This also drops a change
    // that was pending on either playable.
    if (source != nullptr)
        source->m_TopologyChanged = false;
    if (destination != nullptr)
        destination->m_TopologyChanged = false;
    return connected;
}

void AnimationPlayable::DisconnectNoTopologyChange(AnimationPlayable* destination, int inputPort)
{
    Playable::Disconnect(destination, inputPort);
    if (destination != nullptr)
        destination->m_TopologyChanged = false;
}

// Climbs while the next playable has the wanted type. Unlike the downward lookup it does not look
// through other types: the last playable before one is the root.
Playable* PlayableTraverser::RootByType(Playable* playable, DirectorPlayerType type)
{
    while (playable != nullptr)
    {
        int connected = 0;
        for (int i = 0; i < playable->GetOutputCount(); ++i)
            if (playable->GetOutputPort(i)->m_Playable != nullptr)
                ++connected;
        // With several consumers there is no single root. The marker counts as a connection here
        // too.
        if (connected > 1)
            return nullptr;
        Playable* next = playable->GetOutputCount() > 0 ? playable->GetOutputPort(0)->m_Playable : nullptr;
        if (next == nullptr)
            return playable->GetPlayerType() == type ? playable : nullptr;
        if (next == ReservedPortMarker())
            return nullptr;
        if (next->GetPlayerType() != type)
            return playable;
        playable = next;
    }
    return nullptr;
}
