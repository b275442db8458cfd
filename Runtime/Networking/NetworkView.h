#pragma once
// Ties one observed component (a Transform or a Rigidbody; an Animation
// through the animation module's state provider) to the network: the view's id,
// which players it is in scope for and which already got its full state, and
// the packing of that state into state messages and back.
//
//   NetworkView view(manager);
//   view.observed = transform;
//   view.SetViewID(NetworkViewID::Allocated(101));
//   manager.AddView(view, true);        // sent by the per-frame update
//   ...
//   manager.RemoveView(view);
//
// The component type is not registered with the type system, so only code
// that owns a view object (the tests) makes one. Main thread only.
#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/RakNetTypes.h"
#include "Runtime/Networking/NetworkTypes.h"

#include <vector>

class BitstreamPacker;
class GameObject;
class NetworkManager;
namespace Orrery
{
class Component;
}

class NetworkView
{
public:
    explicit NetworkView(NetworkManager& manager) : m_Manager(manager) {}
    // Leaves the manager's lists.
    ~NetworkView();
    NetworkView(const NetworkView&) = delete;
    NetworkView& operator=(const NetworkView&) = delete;

    void Send(RakNet::SystemAddress target, bool broadcast);
    bool Pack(RakNet::BitStream& stream, std::vector<unsigned char>* newState, const unsigned char* previousState,
              int previousSize, int messageId);
    void Unpack(RakNet::BitStream& stream, NetworkMessageInfo& info, int messageId);

    void SetScope(unsigned initIndex, bool inScope);
    bool CheckScope(int initIndex);
    void SetInitState(int initIndex, bool sent);
    void SetViewID(NetworkViewID id);
    // Forgets the initial-state bits and the owner's IP (after a disconnect).
    void ResetForNewSession();

    NetworkViewID viewID;
    GameObject* gameObject = nullptr; // the object the view sits on; may be null
    Orrery::Component* observed = nullptr;
    RakNet::SystemAddress ownerAddress{0u, 0};
    int group = 0;
    int stateSynchronization = 1;
    std::vector<unsigned char> lastPackState;
    std::vector<unsigned char> lastUnpackState;
    std::vector<bool> initState;
    std::vector<bool> scope;
    bool receivedInitialState = false;

private:
    enum ObservedKind
    {
        kObservedMissing,
        kObservedTransform,
        kObservedRigidbody,
        kObservedAnimation,
        kObservedScript,
        kObservedOther
    };
    ObservedKind Classify() const;
    bool Serialize(ObservedKind kind, BitstreamPacker& packer, NetworkMessageInfo& info, bool reading);
    bool SendTo(const PlayerTable& player, const RakNet::BitStream& stream, RakNet::PacketReliability reliability,
                const char* failure, const char* relayFailure, const char* relayTrace);

    NetworkManager& m_Manager;
};

// The state serialisers of the observed kinds; each returns the packer's m_Changed.
class Transform;
bool PackTransform(Transform& transform, BitstreamPacker& packer);
void UnpackTransform(Transform& transform, BitstreamPacker& packer);
bool SerializeRigidbody(Orrery::Component& rigidbody, BitstreamPacker& packer);
bool SerializeAnimation(Orrery::Component& animation, BitstreamPacker& packer);
// Runs the script's "OnSerializeNetworkView" (BitStream, NetworkMessageInfo) with the packer behind the stream.
class MonoBehaviour;
bool SerializeMono(MonoBehaviour& behaviour, BitstreamPacker& packer, NetworkMessageInfo& info);
