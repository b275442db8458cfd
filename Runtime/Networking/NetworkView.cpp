/*
 * Moves one observed component's state between players. Send sorts the players in scope into those
 * due a full state and those due an update, Pack codes the state once for each of the two groups,
 * and SendTo delivers it directly or through the proxy. On arrival, Unpack checks that a base
 * exists, then decodes and applies the state. Both directions go through Serialize, which picks a
 * coder by the kind Classify found. With stateSynchronization at 1 the messages are deltas, so
 * lastPackState and lastUnpackState hold the last coded state and must advance in step on the two
 * ends.
 */
#include "Runtime/Networking/NetworkView.h"

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/RuntimeTypes.h"
#include "Runtime/Interfaces/IAnimationStateNetworkProvider.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Interfaces/ModuleInterfaces.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Networking/BitstreamPacker.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace network_view_detail
{
// The precisions are part of the format, as single-precision bit patterns.
const float kPositionPrecision = std::bit_cast<float>(0x3727C5ACu);  // 0.00001
const float kRotationPrecision = std::bit_cast<float>(0x38D1B717u);  // 0.0001
const float kAnimationPrecision = std::bit_cast<float>(0x3C23D70Au); // 0.01

// Derived classes match too, so a component whose class derives from MonoBehaviour is taken as a
// script.
bool IsOfType(const Orrery::Component& component, RuntimeTypeDeclaration declaration)
{
    return component.IsDerivedFrom(GetRuntimeTypeStorage(declaration));
}
} // namespace network_view_detail

using namespace network_view_detail;

// Serialize is given no field names, so the order position, rotation, scale and the precisions
// must match UnpackTransform exactly. The result tells Send whether an update is worth sending.
bool PackTransform(Transform& transform, BitstreamPacker& packer)
{
    Vector3f position = transform.GetLocalPosition();
    Quaternionf rotation = transform.GetLocalRotation();
    Vector3f scale = transform.GetLocalScale();
    packer.Serialize(position, kPositionPrecision);
    packer.Serialize(rotation, kRotationPrecision);
    packer.Serialize(scale, kPositionPrecision);
    return packer.m_Changed;
}

// Reads the fields in PackTransform's order into locals that start from the current local pose.
// The transform is set in one call after the last read, so a message that ends early moves
// nothing.
void UnpackTransform(Transform& transform, BitstreamPacker& packer)
{
    Vector3f position = transform.GetLocalPosition();
    Quaternionf rotation = transform.GetLocalRotation();
    Vector3f scale = transform.GetLocalScale();
    packer.Serialize(position, kPositionPrecision);
    packer.Serialize(rotation, kRotationPrecision);
    packer.Serialize(scale, kPositionPrecision);
    if (packer.m_ReadOK)
        transform.SetLocalTRS(position, rotation, scale);
}

// One routine serves both directions: the packer either writes the locals or fills them. Without a
// physics module nothing is coded and the result is false, which Send takes as no change.
bool SerializeRigidbody(Orrery::Component& rigidbody, BitstreamPacker& packer)
{
    IPhysics* physics = GetIPhysics();
    if (physics == nullptr)
        return false;
    IPhysics::RigidBodyState state{};
    if (packer.IsWriting())
        physics->GetRigidBodyState(rigidbody, state);
    Vector3f position(state.position[0], state.position[1], state.position[2]);
    Quaternionf rotation(state.rotation[0], state.rotation[1], state.rotation[2], state.rotation[3]);
    Vector3f velocity(state.velocity[0], state.velocity[1], state.velocity[2]);
    Vector3f angular(state.angularVelocity[0], state.angularVelocity[1], state.angularVelocity[2]);
    packer.Serialize(position, kPositionPrecision);
    packer.Serialize(rotation, kRotationPrecision);
    packer.Serialize(velocity, kPositionPrecision);
    packer.Serialize(angular, kPositionPrecision);
    // The body is touched only after a complete read, so a short message cannot give it a
    // half-decoded state.
    if (packer.IsReading() && packer.m_ReadOK)
    {
        // Flattens the 13 decoded floats: indices 0 to 2 are position, 3 to 6 rotation, 7 to 9
        // velocity and 10 to 12 angular velocity. The copy ranges below depend on this order, and
        // a field inserted here shifts the ranges after it.
        const float values[] = {position.x, position.y, position.z, rotation.x, rotation.y, rotation.z, rotation.w,
                                velocity.x, velocity.y, velocity.z, angular.x,  angular.y,  angular.z};
        std::copy(values, values + 3, state.position);
        std::copy(values + 3, values + 7, state.rotation);
        std::copy(values + 7, values + 10, state.velocity);
        std::copy(values + 10, values + 13, state.angularVelocity);
        physics->SetRigidBodyState(rigidbody, state);
    }
    return packer.m_Changed;
}

bool SerializeAnimation(Orrery::Component& animation, BitstreamPacker& packer)
{
    // The animation module publishes its state provider when it starts; without
    // it an Animation view codes nothing and never counts as changed.
    IAnimationStateNetworkProvider* provider = GetIAnimationStateNetworkProvider();
    if (provider == nullptr)
        return false;
    // The count is not sent. The reader loops over its own animation's count, so both ends need
    // the same states in the same order, or the fields after the first difference are misread.
    const int count = provider->GetNetworkAnimationStateCount(animation);
    if (count <= 0)
        return packer.m_Changed;
    // Up to 166 states on the stack, more on the heap.
    AnimationStateForNetwork local[166];
    std::vector<AnimationStateForNetwork> heap;
    AnimationStateForNetwork* states = local;
    // At 12 bytes a state, 166 take 1992 bytes and fit the local array, while 167 take 2004 and go
    // to the heap. Raising the limit means enlarging the array too.
    if (size_t(count) * sizeof(AnimationStateForNetwork) >= 2000)
    {
        heap.resize(size_t(count));
        states = heap.data();
    }
    // A reader starts from disabled, zeroed states, not from the live ones.
    if (packer.IsWriting())
        provider->GetNetworkAnimationState(animation, states, count);
    else
        std::fill(states, states + count, AnimationStateForNetwork{false, 0.0f, 0.0f});
    for (int i = 0; i < count; ++i)
    {
        packer.Serialize(states[i].enabled);
        packer.Serialize(states[i].weight, kAnimationPrecision);
        packer.Serialize(states[i].time, kAnimationPrecision);
    }
    if (packer.IsReading() && packer.m_ReadOK)
        provider->SetNetworkAnimationState(animation, states, count);
    return packer.m_Changed;
}

NetworkView::~NetworkView()
{
    // The manager is held by reference and called here, so it must outlive the view.
    m_Manager.RemoveView(*this);
}

// ---------------------------------------------------------------- scope bits

void NetworkView::SetScope(unsigned initIndex, bool inScope)
{
    if (initIndex < scope.size())
    {
        scope[initIndex] = inScope;
        m_Manager.NetworkInfo(nullptr, "Scope index %d is now %s scope for %s", int(initIndex),
                              inScope ? "in" : "out of", viewID.ToString().c_str());
        return;
    }
    // Growing fills the gap with false: setting index 5 on a two-entry list leaves 2, 3 and 4 out
    // of scope, and CheckScope then reports them so.
    scope.resize(size_t(initIndex) + 1, false);
    scope[initIndex] = inScope;
    m_Manager.NetworkInfo(nullptr, "New scope index %d is now %s scope for %s", int(initIndex),
                          inScope ? "in" : "out of", viewID.ToString().c_str());
}

bool NetworkView::CheckScope(int initIndex)
{
    if (initIndex < 0)
        return false;
    if (size_t(initIndex) < scope.size())
        return scope[size_t(initIndex)];
    // A player index beyond the list counts as in scope, and the answer is recorded for later
    // calls, so this check can grow scope. A negative index is out of scope and records nothing.
    SetScope(unsigned(initIndex), true);
    return true;
}

void NetworkView::SetInitState(int initIndex, bool sent)
{
    if (initIndex < 0)
        return;
    if (size_t(initIndex) < initState.size())
    {
        initState[size_t(initIndex)] = sent;
        m_Manager.NetworkInfo(nullptr, "Initial state being sent to index %d", initIndex);
        return;
    }
    // A missing entry means the same as false, so the list grows only to record true. Marking
    // index 3 on an empty list gives false, false, false, true, and players 0 to 2 still get their
    // initial state from Send.
    if (sent)
    {
        initState.resize(size_t(initIndex) + 1, false);
        initState[size_t(initIndex)] = true;
    }
}

void NetworkView::ResetForNewSession()
{
    // Swapping with an empty vector also releases the storage. With no bits left, Send treats the
    // players in scope as new and gives them a full state first. The port of the owner address is
    // left as it was.
    std::vector<bool>().swap(initState);
    ownerAddress.binaryAddress = 0;
}

void NetworkView::SetViewID(NetworkViewID id)
{
    m_Manager.NetworkLog(nullptr, "Assigning a view ID: old view ID '%s', new view ID '%s'\n",
                         viewID.ToString().c_str(), id.ToString().c_str());
    // The owner follows from the id. An id of this player gets the peer's own address; the server
    // looks up other owners in its player list and falls back to the unassigned address; a client
    // just clears the IP.
    const int owner = m_Manager.GetViewIDAllocator().FindOwner(id);
    if (owner == m_Manager.GetPlayerID())
        ownerAddress = m_Manager.GetPeer()->GetInternalID();
    else if (m_Manager.GetPeerType() == kServer)
    {
        ownerAddress = RakNet::UNASSIGNED_SYSTEM_ADDRESS;
        for (const PlayerTable& player : m_Manager.GetPlayers())
            if (player.playerIndex == owner)
            {
                ownerAddress = player.playerAddress;
                break;
            }
    }
    else
        ownerAddress.binaryAddress = 0;
    // New entries start in scope, existing ones keep their value, and entries beyond the used
    // indices are dropped.
    scope.resize(m_Manager.GetUsedInitIndices().size(), true);
    viewID = id;
}

// ---------------------------------------------------------------- packing

NetworkView::ObservedKind NetworkView::Classify() const
{
    // Pack and Unpack ask for the kind before they touch observed, so a null pointer ends as
    // kObservedMissing and is not dereferenced.
    if (observed == nullptr)
        return kObservedMissing;
    if (IsOfType(*observed, kRuntimeTypeDecl_Rigidbody))
        return kObservedRigidbody;
    if (observed->Is<Transform>())
        return kObservedTransform;
    if (IsOfType(*observed, kRuntimeTypeDecl_Animation))
        return kObservedAnimation;
    if (IsOfType(*observed, kRuntimeTypeDecl_MonoBehaviour))
        return kObservedScript;
    return kObservedOther;
}

// The kind must be Classify's result for the current observed, since the casts below are
// unchecked. Missing and unsupported kinds fall to the default and code nothing.
bool NetworkView::Serialize(ObservedKind kind, BitstreamPacker& packer, NetworkMessageInfo& info, bool reading)
{
    switch (kind)
    {
    case kObservedRigidbody:
        return SerializeRigidbody(*observed, packer);
    case kObservedTransform:
        if (reading)
        {
            UnpackTransform(static_cast<Transform&>(*observed), packer);
            return packer.m_Changed;
        }
        return PackTransform(static_cast<Transform&>(*observed), packer);
    case kObservedAnimation:
        return SerializeAnimation(*observed, packer);
    case kObservedScript:
        return SerializeMono(static_cast<MonoBehaviour&>(*observed), packer, info);
    default:
        return false;
    }
}

// Builds a whole message in stream, replacing what was there. newState collects the coded state
// for the caller to keep as the next base; previousState is the base to compare with, null for a
// full state. False means that nothing changed or nothing could be coded, and the header is in the
// stream even then.
bool NetworkView::Pack(RakNet::BitStream& stream, std::vector<unsigned char>* newState,
                       const unsigned char* previousState, int previousSize, int messageId)
{
    const ObservedKind kind = Classify();
    stream.Reset();
    // A client that goes through a proxy puts this id in front, so the rest of the message is the
    // same with and without a proxy.
    if (m_Manager.GetPeerType() == kClient && m_Manager.GetUseProxy())
        stream.Write(static_cast<unsigned char>(kProxiedClientMessage));
    stream.Write(static_cast<unsigned char>(RakNet::ID_TIMESTAMP));
    stream.Write(static_cast<uint64_t>(RakNet::GetTime()));
    stream.Write(static_cast<unsigned char>(messageId));
    viewID.Write(stream);
    BitstreamPacker packer(stream, newState, previousState, previousSize, false);
    if (kind == kObservedOther)
    {
        m_Manager.NetworkError(nullptr,
                               "Network View synchronization of  %s is not supported. Pack the state manually from a "
                               "script.",
                               observed->GetType() != nullptr ? observed->GetClassName() : "an unknown component");
        return false;
    }
    if (kind == kObservedMissing)
        return false;
    // The sending side has no received message to describe, so a script's callback gets a
    // timestamp of -1.0 and sender -1.
    NetworkMessageInfo info{-1.0, -1, viewID};
    return Serialize(kind, packer, info, false);
}

void NetworkView::Unpack(RakNet::BitStream& stream, NetworkMessageInfo& info, int messageId)
{
    const bool delta = stateSynchronization == 1;
    // A full state is coded without a base, so the old one is dropped before decoding. Until the
    // first such message, delta updates are refused, because there is nothing to apply the
    // differences to.
    if (messageId == kInitialStateMessage)
    {
        receivedInitialState = true;
        lastUnpackState.clear();
    }
    else if (delta && !receivedInitialState)
    {
        m_Manager.NetworkError(nullptr,
                               "Received state update for view ID %s but no initial state has ever been sent. Ignoring "
                               "message.\n",
                               viewID.ToString().c_str());
        return;
    }
    // The new state is gathered apart from lastUnpackState, because the packer is handed the old
    // base for the whole decode. The two are swapped at the end, after a complete read.
    std::vector<unsigned char> fresh;
    if (delta)
        fresh.reserve(lastUnpackState.size());
    BitstreamPacker packer(stream, delta ? &fresh : nullptr, delta ? lastUnpackState.data() : nullptr,
                           delta ? int(lastUnpackState.size()) : 0, true);
    const ObservedKind kind = Classify();
    const int instanceID = observed != nullptr ? observed->GetInstanceID() : 0;
    if (kind == kObservedOther)
    {
        ErrorStringObject("Network View synchronization error. Received packet but the observed class is not supported "
                          "as a synchronization type",
                          instanceID);
        return;
    }
    if (kind == kObservedMissing)
    {
        DebugStringToFile("Receiving state for an object whose network view exists but the observed object no longer "
                          "exists",
                          0, __FILE__, __LINE__, kLogModeLog, 0);
        return;
    }
    Serialize(kind, packer, info, true);
    if (!packer.m_ReadOK)
    {
        // A truncated message is dropped whole; the delta base stays.
        m_Manager.NetworkError(nullptr, "Received a truncated state update for view ID %s. It was dropped.",
                               viewID.ToString().c_str());
        return;
    }
    m_Manager.NetworkLog(nullptr, "Received state update for view ID %s\n", viewID.ToString().c_str());
    if (delta)
        lastUnpackState.swap(fresh);
}

// ---------------------------------------------------------------- sending

bool NetworkView::SendTo(const PlayerTable& player, const RakNet::BitStream& stream,
                         RakNet::PacketReliability reliability, const char* failure, const char* relayFailure,
                         const char* relayTrace)
{
    RakNet::RakPeerInterface* peer = m_Manager.GetPeer();
    if (!player.relayed)
    {
        if (peer->Send(&stream, RakNet::HIGH_PRIORITY, reliability, 0, player.playerAddress, false))
            return true;
        m_Manager.NetworkError(nullptr, "%s", failure);
        return false;
    }
    // The relayed form is the relay id, the real destination and then the finished message as
    // whole bytes. It gets its own stream because Send passes the same message on to further
    // players.
    RakNet::BitStream wrapped;
    wrapped.Write(static_cast<unsigned char>(kProxyRelayMessage));
    RakNet::WriteRelayAddress(wrapped, player.playerAddress);
    wrapped.WriteBytes(stream.GetData(), stream.GetNumberOfBytesUsed());
    // relayTrace is used as a format string and must hold one %s for the address; failure and
    // relayFailure are printed as plain text.
    m_Manager.NetworkLog(nullptr, relayTrace, player.playerAddress.ToString().c_str());
    if (peer->Send(&wrapped, RakNet::HIGH_PRIORITY, reliability, 0, m_Manager.GetProxyAddress(), false))
        return true;
    m_Manager.NetworkError(nullptr, "%s", relayFailure);
    return false;
}

void NetworkView::Send(RakNet::SystemAddress target, bool broadcast)
{
    // A copy, so the pointers collected below stay valid even if the manager's list changes while
    // a script runs during packing.
    const std::vector<PlayerTable> table = m_Manager.GetPlayers();
    const bool client = m_Manager.GetPeerType() == kClient;
    std::vector<const PlayerTable*> updates, initials;
    for (const PlayerTable& player : table)
    {
        // With broadcast, target is the one player left out; without it, target is the one player
        // served. A client applies neither this test nor the group test.
        if (!client)
        {
            if (broadcast ? player.playerAddress == target : player.playerAddress != target)
                continue;
            if (!m_Manager.MaySendToPlayer(player.playerAddress, group))
                continue;
        }
        if (!CheckScope(player.initIndex))
            continue;
        // CheckScope has turned away negative indices, so the cast keeps the value. An index past
        // the end of initState means no full state was sent yet.
        const size_t bit = size_t(player.initIndex);
        if (bit < initState.size() && initState[bit])
            updates.push_back(&player);
        else
        {
            initials.push_back(&player);
            SetInitState(player.initIndex, true);
        }
    }

    const bool delta = stateSynchronization == 1;
    RakNet::BitStream stream;
    // Updates go before initial states: the pack further down replaces lastPackState, the base
    // these players' differences are coded against.
    if (!updates.empty())
    {
        std::vector<unsigned char> fresh;
        if (delta)
            fresh.reserve(lastPackState.size());
        const bool changed = Pack(stream, delta ? &fresh : nullptr, delta ? lastPackState.data() : nullptr,
                                  delta ? int(lastPackState.size()) : 0, kStateUpdateMessage);
        if (changed)
        {
            // Deltas need reliable ordered delivery, as a lost one would leave the receiver with a
            // different base. Without deltas, a later update makes up for a loss.
            for (const PlayerTable* player : updates)
                SendTo(*player, stream, delta ? RakNet::RELIABLE_ORDERED : RakNet::UNRELIABLE_SEQUENCED,
                       "Failed to send state update", "Failed to send relayed state update",
                       "Sending state update relay message through proxy, destination is %s");
            m_Manager.NetworkLog(nullptr, "Sending generic state update, broadcast %s, view ID '%s'\n",
                                 broadcast ? "on" : "off", viewID.ToString().c_str());
            // An update that was not sent must not move the base, since the receivers still hold
            // the old one.
            if (delta)
                lastPackState.swap(fresh);
        }
    }
    if (!initials.empty())
    {
        std::vector<unsigned char> fresh;
        // A new player has no base, so the state is coded in full. The result is not used, because
        // this message is due even when nothing changed.
        Pack(stream, delta ? &fresh : nullptr, nullptr, 0, kInitialStateMessage);
        for (const PlayerTable* player : initials)
            SendTo(*player, stream, RakNet::RELIABLE_ORDERED, "Failed to send initial update",
                   "Failed to send relayed initial update",
                   "Sending initial state relay message through proxy, destination is %s");
        m_Manager.NetworkLog(nullptr, "Sending generic initial state update, broadcast %s, view ID '%s'\n",
                             broadcast ? "on" : "off", viewID.ToString().c_str());
        if (delta)
            lastPackState.swap(fresh);
    }
}
