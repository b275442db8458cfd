#pragma once
// The networking kit's peer: connections to other peers, packets in and out,
// named calls and plug-ins. Two backends carry its datagrams: an in-process
// loopback (deterministic; every peer of the process on 127.0.0.1) and ENet
// over real UDP sockets on 127.0.0.1.
//
//   RakNet::RakPeerInterface* peer = RakNet::RakPeerInterface::GetInstance();
//   peer->Startup(4, 25000);                       // listen for four players
//   peer->Connect("127.0.0.1", 25001, nullptr, 0); // or ask to join another
//   while (RakNet::Packet* packet = peer->Receive())
//       peer->DeallocatePacket(packet);
//   RakNet::RakPeerInterface::DestroyInstance(peer);
//
// Single-threaded: a peer is created, polled and destroyed on one thread, and
// all of its work (the backend's sockets included) happens inside its calls.
#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/RakNetTypes.h"

#include <cstdint>

namespace RakNet
{
class RakPeerInterface;

enum class Backend
{
    kLoopback,
    kENet
};

// The backend of peers made by GetInstance (); ENet unless a test chose the loopback.
void SetDefaultBackend(Backend backend);
Backend GetDefaultBackend();

struct RPCParameters
{
    unsigned char* input = nullptr;
    unsigned int numberOfBitsOfData = 0;
    SystemAddress sender;
    RakPeerInterface* recipient = nullptr;
    RakNetTime remoteTimestamp = 0;
    const char* functionName = nullptr;
    BitStream* replyToSender = nullptr;
};
typedef void (*RPCFunction)(RPCParameters* parameters);

// A plug-in attached to a peer; it may queue packets for the peer's owner.
class PluginInterface2
{
public:
    virtual ~PluginInterface2() = default;
    virtual void OnAttach(RakPeerInterface* peer) { m_Peer = peer; }
    virtual void OnDetach() { m_Peer = nullptr; }
    RakPeerInterface* GetPeer() const { return m_Peer; }

protected:
    RakPeerInterface* m_Peer = nullptr;
};

// NAT punchthrough over a facilitator. The loopback world has no NAT to open:
// every attempt answers that it failed (73, initiated by this peer).
class NatPunchthroughClient : public PluginInterface2
{
public:
    bool OpenNAT(RakNetGUID destination, SystemAddress facilitator);
};

// NAT type detection against a detection service. Loopback peers sit behind no
// NAT and no service answers the probe: every detection reports that the
// connection attempt failed (15).
class NatTypeDetectionClient : public PluginInterface2
{
public:
    void DetectNATType(SystemAddress server);
};

class RakPeerInterface
{
public:
    static RakPeerInterface* GetInstance();
    static RakPeerInterface* GetInstance(Backend backend);
    static void DestroyInstance(RakPeerInterface* peer);
    virtual ~RakPeerInterface() = default;

    // Opens the peer's socket: port 0 picks a free one; maxConnections bounds the
    // incoming connections (0 accepts none).
    virtual bool Startup(unsigned short maxConnections, unsigned short port) = 0;
    virtual bool IsActive() const = 0;
    // Starts a connection attempt; false when it cannot be started (inactive
    // peer, unknown host). The outcome arrives as a packet (14 or 15, 18, 23).
    virtual bool Connect(const char* host, unsigned short port, const char* passwordData, int passwordDataLength,
                         unsigned connectionSocketIndex = 0, unsigned sendConnectionAttemptCount = 12,
                         unsigned timeBetweenSendConnectionAttemptsMS = 500, RakNetTime timeoutTime = 0) = 0;
    virtual void Shutdown(unsigned blockDuration, unsigned char orderingChannel = 0,
                          PacketPriority priority = LOW_PRIORITY) = 0;
    virtual void CloseConnection(SystemAddress target, bool sendDisconnectionNotification,
                                 unsigned char orderingChannel = 0, PacketPriority priority = LOW_PRIORITY) = 0;
    virtual bool IsConnected(SystemAddress address, bool includeInProgress = false,
                             bool includeDisconnecting = false) const = 0;
    // With the unassigned address: this peer's own address (127.0.0.1 and its port).
    virtual SystemAddress GetInternalID(SystemAddress address = UNASSIGNED_SYSTEM_ADDRESS) const = 0;
    virtual RakNetGUID GetMyGUID() const = 0;
    virtual RakNetGUID GetGuidFromSystemAddress(SystemAddress address) const = 0;
    virtual unsigned short NumberOfConnections() const = 0;

    // The next packet; Receive runs named-call handlers itself, ReceiveIgnoreRPC
    // returns named calls (11) as packets.
    virtual Packet* Receive() = 0;
    virtual Packet* ReceiveIgnoreRPC() = 0;
    virtual void DeallocatePacket(Packet* packet) = 0;
    // Queues a packet for this peer's own owner, as if it had arrived.
    virtual void PushPacket(const unsigned char* data, unsigned length, SystemAddress sender, RakNetGUID guid) = 0;

    // Broadcast sends to every connected peer but target.
    virtual bool Send(const BitStream* bitStream, PacketPriority priority, PacketReliability reliability,
                      char orderingChannel, SystemAddress target, bool broadcast) = 0;
    virtual bool Send(const char* data, int length, PacketPriority priority, PacketReliability reliability,
                      char orderingChannel, SystemAddress target, bool broadcast) = 0;

    // Named calls. The relay form wraps the call in relayMessageId and the
    // relay target's address and sends that to target.
    virtual void RegisterAsRemoteProcedureCall(const char* uniqueID, RPCFunction function) = 0;
    virtual bool RPC(const char* uniqueID, const BitStream* bitStream, PacketPriority priority,
                     PacketReliability reliability, char orderingChannel, SystemAddress target, bool broadcast,
                     RakNetTime* includedTimestamp, uint64_t networkID, BitStream* replyFromTarget) = 0;
    virtual bool RPC(const char* uniqueID, const BitStream* bitStream, PacketPriority priority,
                     PacketReliability reliability, char orderingChannel, SystemAddress target, bool broadcast,
                     RakNetTime* includedTimestamp, uint64_t networkID, BitStream* replyFromTarget,
                     unsigned char relayMessageId, SystemAddress relayTarget) = 0;
    // Runs the handler of a named-call packet; null on success, else what was wrong.
    virtual const char* HandleRPCPacket(const char* data, int length, SystemAddress sender) = 0;

    virtual void SetOccasionalPing(bool doPing) = 0;
    virtual void AttachPlugin(PluginInterface2* plugin) = 0;
    virtual void DetachPlugin(PluginInterface2* plugin) = 0;
    virtual void DisableSecurity() = 0;
    virtual void SetIncomingPassword(const char* passwordData, int passwordDataLength) = 0;
    virtual void GetIncomingPassword(char* passwordData, int* passwordDataLength) = 0;

    // The owner's pointer (the named-call handlers find their owner through it).
    virtual void SetUserData(void* data) = 0;
    virtual void* GetUserData() const = 0;
};

// The relay form of an address: the IPv4 address complemented bit by bit (its
// four bytes in dotted order), then the port.
void WriteRelayAddress(BitStream& stream, const SystemAddress& address);
bool ReadRelayAddress(BitStream& stream, SystemAddress& address);

// Resolves a host name to dotted text (at most 64 characters); false when it cannot.
bool DomainNameToIP(const char* domainName, char ip[65]);
} // namespace RakNet
