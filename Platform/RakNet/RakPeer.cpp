// The peer over a transport. Every datagram starts with a frame byte: user
// data, or one of the handshake frames that carry the peer identifier and the
// password and answer with acceptance or the reason for refusal. Data from an
// address that has not completed the handshake is dropped.
#include "Platform/RakNet/RakPeerInterface.h"
#include "Platform/RakNet/Transport.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <netdb.h>
#include <random>
#include <string>
#include <vector>

namespace RakNet
{
namespace rak_peer_detail
{
// The connecting end sends kFrameConnectRequest once its link is up, and the other end answers
// with kFrameAccept or kFrameRefuse. kFrameGoodbye goes ahead of a deliberate disconnect, so that
// the receiver reports ID_DISCONNECTION_NOTIFICATION and not ID_CONNECTION_LOST. The values travel
// on the wire, so both ends must agree on them.
enum Frame : unsigned char
{
    kFrameData = 0,
    kFrameConnectRequest = 1, // uint64 guid, uint8 password length, password
    kFrameAccept = 2,         // uint64 guid
    kFrameRefuse = 3,         // uint8 the kit's message id of the reason
    kFrameGoodbye = 4
};

// The longest name whose length fits the single length byte that WriteCall writes and
// HandleRPCPacket reads.
const size_t kMaxNameLength = 255;

// relaxed: the backend is chosen by a test before peers are made.
std::atomic<Backend> s_DefaultBackend{Backend::kENet};

// Draws again when all bits are set, because that value is UNASSIGNED_RAKNET_GUID. The generator
// is seeded once and shared by the peers of the process.
uint64_t NewGuid()
{
    static std::mt19937_64 s_Random(std::random_device{}());
    uint64_t value;
    do
        value = s_Random();
    while (value == ~uint64_t(0));
    return value;
}

// Progress happens when the caller polls. Receive runs Pump, which hands each transport event to
// Handle; Handle keeps m_Remotes in step with the links and passes data to HandleFrame, which runs
// the handshake. Results and user data end up in m_Queue as packets. A peer that is not polled
// therefore completes no handshake.
class RakPeer : public RakPeerInterface
{
public:
    explicit RakPeer(Backend backend) : m_Backend(backend), m_Guid(NewGuid()) {}
    ~RakPeer() override
    {
        // Connections are closed before the plug-ins are told to detach. Plug-ins still attached
        // here are called, so they must outlive the peer or be detached earlier.
        Shutdown(0, 0, LOW_PRIORITY);
        for (auto& entry : m_Plugins)
            entry->OnDetach();
    }

    bool Startup(unsigned short maxConnections, unsigned short port) override
    {
        // A running peer must be shut down before it can be started again.
        if (m_Transport)
            return false;
        std::unique_ptr<Transport> transport =
            m_Backend == Backend::kLoopback ? CreateLoopbackTransport() : CreateENetTransport();
        if (!transport->Open(port, maxConnections))
            return false;
        // Stored only after Open has succeeded, so a failed Startup leaves the peer inactive and
        // it can be tried again.
        m_Transport = std::move(transport);
        m_MaxIncoming = maxConnections;
        return true;
    }

    bool IsActive() const override { return m_Transport != nullptr; }

    // True means that the attempt is under way or the connection already exists. The outcome
    // arrives later through Receive as a kit message such as ID_CONNECTION_REQUEST_ACCEPTED.
    bool Connect(const char* host, unsigned short port, const char* passwordData, int passwordDataLength, unsigned,
                 unsigned attempts, unsigned interval, RakNetTime) override
    {
        if (!m_Transport || host == nullptr || port == 0)
            return false;
        char ip[65];
        if (!DomainNameToIP(host, ip))
            return false;
        const SystemAddress target(ip, port);
        if (auto found = m_Remotes.find(target); found != m_Remotes.end())
        {
            // An existing connection is answered with ID_ALREADY_CONNECTED and true. A handshake
            // still pending gives false and queues nothing.
            if (found->second.state == Remote::kConnected)
                QueueKitMessage(ID_ALREADY_CONNECTED, target, found->second.guid);
            return found->second.state == Remote::kConnected;
        }
        Remote remote;
        remote.outgoing = true;
        // The length travels in one byte, so at most 255 bytes are kept. SetIncomingPassword cuts
        // the same way, so a 300-byte password still compares equal at both ends.
        if (passwordData != nullptr && passwordDataLength > 0)
            remote.password.assign(passwordData, passwordData + std::min(passwordDataLength, 255));
        // Handle needs this entry, with outgoing set, when kConnected arrives; without it the new
        // link would be disconnected again.
        m_Remotes[target] = remote;
        if (!m_Transport->Connect(target, attempts, interval))
        {
            m_Remotes.erase(target);
            return false;
        }
        return true;
    }

    void Shutdown(unsigned blockDuration, unsigned char, PacketPriority) override
    {
        if (!m_Transport)
            return;
        for (auto& entry : m_Remotes)
        {
            // The goodbye has to go out before the link is cut, as nothing can be sent to the
            // address afterwards.
            if (entry.second.state == Remote::kConnected)
                SendFrame(entry.first, kFrameGoodbye, nullptr, 0, true);
            m_Transport->Disconnect(entry.first);
        }
        m_Remotes.clear();
        m_Transport->Close(blockDuration);
        m_Transport.reset();
        // Packets not yet fetched are freed here. Those already returned by Receive have left the
        // queue and still belong to the caller.
        for (Packet* packet : m_Queue)
            DeallocatePacket(packet);
        m_Queue.clear();
    }

    // Queues no message on this side. With notify, a connected remote is sent a goodbye first;
    // without it, the remote only sees its link close and reports a lost connection.
    void CloseConnection(SystemAddress target, bool notify, unsigned char, PacketPriority) override
    {
        auto found = m_Remotes.find(target);
        if (!m_Transport || found == m_Remotes.end())
            return;
        if (notify && found->second.state == Remote::kConnected)
            SendFrame(target, kFrameGoodbye, nullptr, 0, true);
        m_Transport->Disconnect(target);
        m_Remotes.erase(found);
    }

    bool IsConnected(SystemAddress address, bool includeInProgress, bool) const override
    {
        auto found = m_Remotes.find(address);
        if (found == m_Remotes.end())
            return false;
        // Any entry that is not connected is a pending handshake, whichever end began it.
        return found->second.state == Remote::kConnected || includeInProgress;
    }

    SystemAddress GetInternalID(SystemAddress) const override
    {
        return m_Transport ? m_Transport->GetLocalAddress() : UNASSIGNED_SYSTEM_ADDRESS;
    }

    RakNetGUID GetMyGUID() const override { return RakNetGUID(m_Guid); }

    RakNetGUID GetGuidFromSystemAddress(SystemAddress address) const override
    {
        // The unassigned address stands for this peer itself. A remote whose handshake is still
        // pending yields the unassigned identifier, since its guid is filled in only on
        // completion.
        if (address == UNASSIGNED_SYSTEM_ADDRESS)
            return RakNetGUID(m_Guid);
        auto found = m_Remotes.find(address);
        return found != m_Remotes.end() ? found->second.guid : UNASSIGNED_RAKNET_GUID;
    }

    unsigned short NumberOfConnections() const override
    {
        unsigned short count = 0;
        for (const auto& entry : m_Remotes)
            count += entry.second.state == Remote::kConnected;
        return count;
    }

    // Runs named calls in queue order until it meets another kind of packet, which it returns, or
    // the queue is empty. The caller must give a returned packet back through DeallocatePacket.
    Packet* Receive() override
    {
        while (Packet* packet = ReceiveIgnoreRPC())
        {
            if (packet->length == 0 || packet->data[0] != ID_RPC)
                return packet;
            // The packet is already out of m_Queue, so a handler that calls Shutdown does not free
            // it under this loop. It is released below whether or not the call succeeded.
            HandleRPCPacket(reinterpret_cast<const char*>(packet->data), int(packet->length), packet->systemAddress);
            DeallocatePacket(packet);
        }
        return nullptr;
    }

    Packet* ReceiveIgnoreRPC() override
    {
        Pump();
        if (m_Queue.empty())
            return nullptr;
        Packet* packet = m_Queue.front();
        m_Queue.pop_front();
        return packet;
    }

    void DeallocatePacket(Packet* packet) override
    {
        if (packet == nullptr)
            return;
        delete[] packet->data;
        delete packet;
    }

    // Copies the bytes, so the caller's buffer may be a local, as in QueueKitMessage. The packet
    // joins the end of the same queue that network data uses.
    void PushPacket(const unsigned char* data, unsigned length, SystemAddress sender, RakNetGUID guid) override
    {
        Packet* packet = new Packet();
        packet->systemAddress = sender;
        packet->guid = guid;
        packet->length = length;
        packet->bitSize = length * 8;
        // At least one byte is allocated, so data is not null even for a packet of length 0.
        packet->data = new unsigned char[length > 0 ? length : 1];
        if (length > 0)
            std::memcpy(packet->data, data, length);
        m_Queue.push_back(packet);
    }

    bool Send(const BitStream* bitStream, PacketPriority priority, PacketReliability reliability, char channel,
              SystemAddress target, bool broadcast) override
    {
        return Send(reinterpret_cast<const char*>(bitStream->GetData()), int(bitStream->GetNumberOfBytesUsed()),
                    priority, reliability, channel, target, broadcast);
    }

    bool Send(const char* data, int length, PacketPriority, PacketReliability reliability, char, SystemAddress target,
              bool broadcast) override
    {
        if (!m_Transport || data == nullptr || length <= 0)
            return false;
        // Relies on the order of the enum: UNRELIABLE (0) and UNRELIABLE_SEQUENCED (1) go out
        // unreliably, values from RELIABLE (2) up reliably. Priority and channel have no effect
        // here.
        const bool reliable = reliability >= RELIABLE;
        if (!broadcast)
        {
            auto found = m_Remotes.find(target);
            if (found == m_Remotes.end() || found->second.state != Remote::kConnected)
                return false;
            return SendFrame(target, kFrameData, data, size_t(length), reliable);
        }
        // In a broadcast the target is the one address left out, so a message can be passed on to
        // everyone but its sender. UNASSIGNED_SYSTEM_ADDRESS leaves nobody out. The result is true
        // even when no remote is connected.
        for (const auto& entry : m_Remotes)
            if (entry.first != target && entry.second.state == Remote::kConnected)
                SendFrame(entry.first, kFrameData, data, size_t(length), reliable);
        return true;
    }

    void RegisterAsRemoteProcedureCall(const char* uniqueID, RPCFunction function) override
    {
        // Registering a name again replaces its function. A null function is stored too, and
        // HandleRPCPacket then treats the name as not registered.
        if (uniqueID != nullptr && std::strlen(uniqueID) <= kMaxNameLength)
            m_Calls[uniqueID] = function;
    }

    bool RPC(const char* uniqueID, const BitStream* bitStream, PacketPriority priority, PacketReliability reliability,
             char channel, SystemAddress target, bool broadcast, RakNetTime* timestamp, uint64_t,
             BitStream*) override
    {
        BitStream packet;
        if (!WriteCall(packet, uniqueID, bitStream, timestamp))
            return false;
        return Send(&packet, priority, reliability, channel, target, broadcast);
    }

    // Wraps a complete call, with its own ID_RPC byte, behind the relay id and the relay address.
    // The packet goes to target, not to relayTarget. As its first byte is the relay id, Receive
    // there returns it to the application unless that id is ID_RPC itself.
    bool RPC(const char* uniqueID, const BitStream* bitStream, PacketPriority priority, PacketReliability reliability,
             char channel, SystemAddress target, bool broadcast, RakNetTime* timestamp, uint64_t, BitStream*,
             unsigned char relayMessageId, SystemAddress relayTarget) override
    {
        BitStream call;
        if (!WriteCall(call, uniqueID, bitStream, timestamp))
            return false;
        BitStream packet;
        packet.Write(relayMessageId);
        WriteRelayAddress(packet, relayTarget);
        packet.Write(call);
        return Send(&packet, priority, reliability, channel, target, broadcast);
    }

    // Returns null when the function was run, otherwise a text giving the reason. The text for an
    // unregistered name lives in m_Error and lasts until the next such failure replaces it.
    const char* HandleRPCPacket(const char* data, int length, SystemAddress sender) override
    {
        if (data == nullptr || length < 1)
            return "Named call packet is empty";
        BitStream stream(reinterpret_cast<const unsigned char*>(data), size_t(length), false);
        unsigned char id = 0, nameLength = 0;
        stream.Read(id);
        // The length byte is at most 255, so the zeroed array of 256 keeps a terminator after the
        // longest name.
        char name[kMaxNameLength + 1] = {};
        bool hasTimestamp = false;
        RakNetTime timestamp = 0;
        uint32_t bits = 0;
        // Reads the fields in the order WriteCall wrote them and stops at the first that is cut
        // short. The bit count is compared with what is left in the stream before it is used to
        // size the buffer below.
        if (id != ID_RPC || !stream.Read(nameLength) || !stream.ReadBytes(name, nameLength) ||
            !stream.ReadBit(hasTimestamp) || (hasTimestamp && !stream.Read(timestamp)) || !stream.Read(bits) ||
            bits > stream.GetNumberOfUnreadBits())
            return "Malformed named call packet";
        auto found = m_Calls.find(name);
        if (found == m_Calls.end() || found->second == nullptr)
        {
            m_Error = std::string("Named call '") + name + "' is not registered";
            return m_Error.c_str();
        }
        // Rounds up to whole bytes and adds a zero byte: 12 bits give (12 + 7) / 8 + 1 = 3 bytes.
        // With 0 bits there is still one byte, so the input pointer is not null.
        std::vector<unsigned char> input((bits + 7) / 8 + 1, 0);
        stream.ReadBits(input.data(), bits, false);
        RPCParameters parameters;
        // The input and the function name point into locals of this method, so a function that
        // needs them after it returns must copy them.
        parameters.input = input.data();
        parameters.numberOfBitsOfData = bits;
        parameters.sender = sender;
        parameters.recipient = this;
        parameters.remoteTimestamp = hasTimestamp ? timestamp : 0;
        parameters.functionName = name;
        found->second(&parameters);
        return nullptr;
    }

    void SetOccasionalPing(bool doPing) override { m_OccasionalPing = doPing; }

    void AttachPlugin(PluginInterface2* plugin) override
    {
        if (plugin == nullptr)
            return;
        // A plug-in already attached is skipped, which keeps its OnAttach from running twice and
        // its pointer from being listed twice.
        for (PluginInterface2* attached : m_Plugins)
            if (attached == plugin)
                return;
        m_Plugins.push_back(plugin);
        plugin->OnAttach(this);
    }

    void DetachPlugin(PluginInterface2* plugin) override
    {
        for (auto it = m_Plugins.begin(); it != m_Plugins.end(); ++it)
            if (*it == plugin)
            {
                plugin->OnDetach();
                m_Plugins.erase(it);
                // Leaves at once because erase has invalidated the iterator. AttachPlugin allows
                // no duplicates, so there is no second entry to find.
                return;
            }
    }

    void DisableSecurity() override {}

    void SetIncomingPassword(const char* passwordData, int passwordDataLength) override
    {
        // Null data or a length of 0 leaves the password empty, and then only requests that carry
        // an empty password are accepted.
        m_IncomingPassword.clear();
        if (passwordData != nullptr && passwordDataLength > 0)
            m_IncomingPassword.assign(passwordData, passwordData + std::min(passwordDataLength, 255));
    }

    void GetIncomingPassword(char* passwordData, int* passwordDataLength) override
    {
        if (passwordDataLength == nullptr)
            return;
        // The length is the room in the buffer on entry and the number of bytes copied on return.
        // A 10-byte password with room for 4 copies 4 bytes and reports 4. No terminator is added.
        const int length = std::min<int>(int(m_IncomingPassword.size()), *passwordDataLength);
        if (passwordData != nullptr && length > 0)
            std::memcpy(passwordData, m_IncomingPassword.data(), size_t(length));
        *passwordDataLength = length;
    }

    void SetUserData(void* data) override { m_UserData = data; }
    void* GetUserData() const override { return m_UserData; }

private:
    // What is known of one address, from Connect or an incoming link until the link ends. The
    // outgoing flag records which end began, and so which handshake frames are acceptable from it.
    struct Remote
    {
        enum State
        {
            kPending,
            kConnected
        };
        State state = kPending;
        bool outgoing = false;
        std::string password; // sent with an outgoing request
        RakNetGUID guid;
    };

    // Writes the id, the name length and name, a flag bit with an optional timestamp, the number
    // of parameter bits and then the bits. The single flag bit ends byte alignment, so the rest
    // must be read through a BitStream. Fails for a null, empty or overlong name.
    static bool WriteCall(BitStream& packet, const char* name, const BitStream* parameters, RakNetTime* timestamp)
    {
        const size_t length = name != nullptr ? std::strlen(name) : 0;
        if (length == 0 || length > kMaxNameLength)
            return false;
        packet.Write(static_cast<unsigned char>(ID_RPC));
        packet.Write(static_cast<unsigned char>(length));
        packet.WriteBytes(name, length);
        packet.WriteBit(timestamp != nullptr);
        if (timestamp != nullptr)
            packet.Write(*timestamp);
        // Send works in whole bytes, so the exact count goes along to let the receiver tell
        // parameter bits from padding.
        const uint32_t bits = parameters != nullptr ? uint32_t(parameters->GetNumberOfBitsUsed()) : 0;
        packet.Write(bits);
        if (parameters != nullptr)
            packet.Write(*parameters);
        return true;
    }

    bool SendFrame(const SystemAddress& target, Frame frame, const void* payload, size_t length, bool reliable)
    {
        std::vector<unsigned char> bytes(length + 1);
        bytes[0] = frame;
        // A frame without a payload, such as the goodbye, passes null and 0 and goes out as the
        // frame byte alone.
        if (length > 0)
            std::memcpy(bytes.data() + 1, payload, length);
        return m_Transport->Send(target, bytes.data(), bytes.size(), reliable);
    }

    void QueueKitMessage(unsigned char id, const SystemAddress& sender, RakNetGUID guid)
    {
        PushPacket(&id, 1, sender, guid);
    }

    // Ends the link and forgets the remote without telling the application; callers queue a
    // message where one is due. References into the erased entry are dead afterwards.
    void Drop(const SystemAddress& address)
    {
        m_Transport->Disconnect(address);
        m_Remotes.erase(address);
    }

    void Pump()
    {
        if (!m_Transport)
            return;
        TransportEvent event;
        // Takes every waiting event, so one Receive call may queue several packets, which later
        // calls return one by one.
        while (m_Transport && m_Transport->Poll(event))
            Handle(event);
    }

    void Handle(TransportEvent& event)
    {
        const SystemAddress address = event.address;
        auto found = m_Remotes.find(address);
        switch (event.kind)
        {
            case TransportEvent::kConnected:
                // The link is up, so the handshake can begin. If the attempt was withdrawn
                // meanwhile, for example by CloseConnection, the entry is gone and the link is
                // cut.
                if (found != m_Remotes.end() && found->second.outgoing)
                {
                    // Eight bytes of identifier, one length byte, then the password: for "abc"
                    // that is 12 bytes, with request[8] = 3.
                    std::vector<unsigned char> request(8 + 1 + found->second.password.size());
                    uint64_t guid = m_Guid;
                    std::memcpy(request.data(), &guid, 8);
                    request[8] = static_cast<unsigned char>(found->second.password.size());
                    std::memcpy(request.data() + 9, found->second.password.data(), found->second.password.size());
                    SendFrame(address, kFrameConnectRequest, request.data(), request.size(), true);
                }
                else
                    m_Transport->Disconnect(address);
                return;
            case TransportEvent::kIncoming:
                // The entry starts as pending, and the application hears nothing until HandleFrame
                // has accepted a connect request.
                if (found == m_Remotes.end())
                    m_Remotes[address] = Remote();
                return;
            case TransportEvent::kFailed:
                if (found != m_Remotes.end())
                {
                    m_Remotes.erase(found);
                    QueueKitMessage(ID_CONNECTION_ATTEMPT_FAILED, address, UNASSIGNED_RAKNET_GUID);
                }
                return;
            case TransportEvent::kClosed:
                if (found != m_Remotes.end())
                {
                    // Copied because the erase below destroys the entry. A connected remote is
                    // reported as lost and a pending outgoing one as a failed attempt. A pending
                    // incoming one goes silently, as the application never heard of it.
                    const Remote remote = found->second;
                    m_Remotes.erase(found);
                    if (remote.state == Remote::kConnected)
                        QueueKitMessage(ID_CONNECTION_LOST, address, remote.guid);
                    else if (remote.outgoing)
                        QueueKitMessage(ID_CONNECTION_ATTEMPT_FAILED, address, remote.guid);
                }
                return;
            case TransportEvent::kData:
                // HandleFrame reads the first byte unconditionally, so empty data must be stopped
                // here.
                if (found != m_Remotes.end() && !event.data.empty())
                    HandleFrame(found->first, found->second, event.data);
                return;
        }
    }

    // The address is taken by value on purpose: the caller passes the key of the map entry, which
    // Drop destroys while the address is still needed for the message that follows.
    void HandleFrame(const SystemAddress address, Remote& remote, const std::vector<unsigned char>& data)
    {
        const unsigned char* body = data.data() + 1;
        const size_t length = data.size() - 1;
        switch (data[0])
        {
            case kFrameData:
                if (remote.state == Remote::kConnected && length > 0)
                    PushPacket(body, unsigned(length), address, remote.guid);
                return;
            case kFrameConnectRequest:
            {
                // Only a pending incoming remote may send a request, and its size must match
                // exactly: with a 3-byte password, 9 + 3 = 12 bytes. The test for 9 comes first so
                // that body[8] exists when it is read.
                if (remote.outgoing || remote.state == Remote::kConnected || length < 9 || length != 9u + body[8])
                {
                    Drop(address);
                    return;
                }
                uint64_t guid = 0;
                std::memcpy(&guid, body, 8);
                const std::string password(reinterpret_cast<const char*>(body + 9), body[8]);
                unsigned char reason = 0;
                if (password != m_IncomingPassword)
                    reason = ID_INVALID_PASSWORD;
                else if (CountIncoming() >= m_MaxIncoming)
                    reason = ID_NO_FREE_INCOMING_CONNECTIONS;
                if (reason != 0)
                {
                    // The reason must be sent before Drop cuts the link.
                    SendFrame(address, kFrameRefuse, &reason, 1, true);
                    Drop(address);
                    return;
                }
                remote.state = Remote::kConnected;
                remote.guid = RakNetGUID(guid);
                uint64_t mine = m_Guid;
                SendFrame(address, kFrameAccept, &mine, 8, true);
                QueueKitMessage(ID_NEW_INCOMING_CONNECTION, address, remote.guid);
                return;
            }
            case kFrameAccept:
            {
                // An acceptance counts only as the answer to our own pending request and must hold
                // exactly the 8-byte identifier.
                if (!remote.outgoing || remote.state == Remote::kConnected || length != 8)
                {
                    Drop(address);
                    return;
                }
                uint64_t guid = 0;
                std::memcpy(&guid, body, 8);
                remote.state = Remote::kConnected;
                remote.guid = RakNetGUID(guid);
                QueueKitMessage(ID_CONNECTION_REQUEST_ACCEPTED, address, remote.guid);
                return;
            }
            case kFrameRefuse:
            {
                if (!remote.outgoing || remote.state == Remote::kConnected)
                    return;
                // The reason becomes the first byte of a packet for the application, so anything
                // but the three known refusals is turned into ID_CONNECTION_ATTEMPT_FAILED.
                unsigned char reason = length == 1 ? body[0] : 0;
                if (reason != ID_INVALID_PASSWORD && reason != ID_NO_FREE_INCOMING_CONNECTIONS &&
                    reason != ID_CONNECTION_BANNED)
                    reason = ID_CONNECTION_ATTEMPT_FAILED;
                const RakNetGUID guid = remote.guid;
                Drop(address);
                QueueKitMessage(reason, address, guid);
                return;
            }
            case kFrameGoodbye:
            {
                // State and identifier are copied first because Drop destroys the remote. The
                // close event that may follow finds no entry, so the application gets one message,
                // not two.
                const bool wasConnected = remote.state == Remote::kConnected;
                const RakNetGUID guid = remote.guid;
                Drop(address);
                if (wasConnected)
                    QueueKitMessage(ID_DISCONNECTION_NOTIFICATION, address, guid);
                return;
            }
            default:
                return; // not a frame of ours
        }
    }

    // Connections this peer opened itself take up none of the places limited by m_MaxIncoming.
    unsigned CountIncoming() const
    {
        unsigned count = 0;
        for (const auto& entry : m_Remotes)
            count += !entry.second.outgoing && entry.second.state == Remote::kConnected;
        return count;
    }

    Backend m_Backend;
    uint64_t m_Guid;
    // Null while the peer is inactive; IsActive and the guards in the public methods rely on that.
    std::unique_ptr<Transport> m_Transport;
    unsigned m_MaxIncoming = 0;
    std::map<SystemAddress, Remote> m_Remotes;
    // Owns its packets until ReceiveIgnoreRPC hands them out or Shutdown frees them.
    std::deque<Packet*> m_Queue;
    std::map<std::string, RPCFunction> m_Calls;
    // Not owned: the peer calls these plug-ins but does not delete them.
    std::vector<PluginInterface2*> m_Plugins;
    std::string m_IncomingPassword;
    std::string m_Error;
    bool m_OccasionalPing = false;
    void* m_UserData = nullptr;
};
} // namespace rak_peer_detail

// Affects only peers made afterwards, as each one stores its backend when constructed.
void SetDefaultBackend(Backend backend)
{
    rak_peer_detail::s_DefaultBackend.store(backend, std::memory_order_relaxed); // relaxed: see the definition
}

Backend GetDefaultBackend()
{
    return rak_peer_detail::s_DefaultBackend.load(std::memory_order_relaxed); // relaxed: see the definition
}

RakPeerInterface* RakPeerInterface::GetInstance()
{
    return GetInstance(GetDefaultBackend());
}

// The caller owns the new peer and ends it with DestroyInstance. It does nothing on the network
// until Startup.
RakPeerInterface* RakPeerInterface::GetInstance(Backend backend)
{
    return new rak_peer_detail::RakPeer(backend);
}

void RakPeerInterface::DestroyInstance(RakPeerInterface* peer)
{
    delete peer;
}

// The result is read through Receive like a network message: the id byte, then one set bit. True
// means only that this answer was queued.
bool NatPunchthroughClient::OpenNAT(RakNetGUID, SystemAddress facilitator)
{
    if (m_Peer == nullptr)
        return false;
    // No NAT stands between loopback peers, and no facilitator answers: the
    // attempt fails at once, as initiated by this peer.
    BitStream answer;
    answer.Write(static_cast<unsigned char>(ID_NAT_PUNCHTHROUGH_FAILED));
    answer.WriteBit(true);
    m_Peer->PushPacket(answer.GetData(), unsigned(answer.GetNumberOfBytesUsed()), facilitator,
                       m_Peer->GetGuidFromSystemAddress(facilitator));
    return true;
}

// Sends nothing to the server. The failure is put in the peer's own queue under the server's
// address, so the caller meets it at the next Receive.
void NatTypeDetectionClient::DetectNATType(SystemAddress server)
{
    if (m_Peer == nullptr)
        return;
    const unsigned char failed = ID_CONNECTION_ATTEMPT_FAILED;
    m_Peer->PushPacket(&failed, 1, server, m_Peer->GetGuidFromSystemAddress(server));
}

void WriteRelayAddress(BitStream& stream, const SystemAddress& address)
{
    stream.Write(static_cast<uint32_t>(~address.DottedValue()));
    stream.Write(address.port);
}

bool ReadRelayAddress(BitStream& stream, SystemAddress& address)
{
    uint32_t complemented = 0;
    uint16_t port = 0;
    // On failure the caller's address is unchanged, though the stream may have moved past the
    // first field.
    if (!stream.Read(complemented) || !stream.Read(port))
        return false;
    address = SystemAddress::FromDottedValue(~complemented, port);
    return true;
}

bool DomainNameToIP(const char* domainName, char ip[65])
{
    if (domainName == nullptr || domainName[0] == 0)
        return false;
    in_addr address{};
    // A dotted address is copied as it stands, without a name lookup.
    if (inet_pton(AF_INET, domainName, &address) == 1)
    {
        std::strncpy(ip, domainName, 64);
        ip[64] = 0;
        return true;
    }
    addrinfo hints{};
    // Asking for IPv4 only is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    addrinfo* result = nullptr;
    // The lookup may block the calling thread, and with it Connect. Of several results the first
    // is used.
    if (getaddrinfo(domainName, nullptr, &hints, &result) != 0 || result == nullptr)
        return false;
    const sockaddr_in* resolved = reinterpret_cast<const sockaddr_in*>(result->ai_addr);
    // The text must be written before freeaddrinfo, since resolved points into the list it frees.
    inet_ntop(AF_INET, &resolved->sin_addr, ip, 65);
    freeaddrinfo(result);
    return true;
}
} // namespace RakNet
