// The UDP carrier over ENet: channel 0 is reliable and ordered, channel 1
// unreliable and sequenced. ENet's own reliability, ordering and fragmentation
// do the work; this file maps its peers to addresses and its events to ours.
#include "Platform/RakNet/Transport.h"

#include <enet/enet.h>

#include <deque>
#include <map>

namespace RakNet
{
namespace enet_transport_detail
{
// Send uses channel numbers 0 and 1, so both the host and each outgoing connection must be created
// with at least two.
const int kChannelCount = 2;

// ENet's global set-up, shared by every transport of the process.
struct Library
{
    Library() { m_Ok = enet_initialize() == 0; }
    ~Library()
    {
        if (m_Ok)
            enet_deinitialize();
    }
    bool m_Ok = false;
};

// The function-local static runs ENet's set-up once, on the first Open, and undoes it at process
// exit. A failed set-up is remembered, so later calls also return false.
bool InitializeLibrary()
{
    static Library s_Library;
    return s_Library.m_Ok;
}

// Hangs off the ENet peer's data pointer and is owned by this transport. A null pointer there
// marks a peer whose events are not reported.
struct PeerState
{
    bool up = false; // the connection was made (a later close is a close, not a failure)
};

// Events flow from ENet through Translate into m_Events, and Poll hands them out one at a time.
// ENet is serviced only inside Poll and Close, so connections make no progress unless the owner
// keeps polling.
class ENetTransport : public Transport
{
public:
    ~ENetTransport() override { Close(0); }

    // Fails if the transport is already open. The socket is bound to the loopback address, so only
    // programs on the same machine can reach it. A failed Open leaves m_Host null and may be tried
    // again.
    bool Open(unsigned short port, unsigned maxConnections) override
    {
        if (m_Host != nullptr || !InitializeLibrary())
            return false;
        ENetAddress address{};
        enet_address_set_host_ip(&address, "127.0.0.1");
        address.port = port;
        // Outgoing connections need slots too: a listening peer may still connect out.
        const size_t slots = maxConnections + 8;
        m_Host = enet_host_create(&address, slots, kChannelCount, 0, 0);
        if (m_Host == nullptr)
            return false;
        // Port 0 lets the system choose a port, so the real one is read back from the socket; the
        // requested values serve only if that query fails.
        ENetAddress bound{};
        if (enet_socket_get_address(m_Host->socket, &bound) == 0)
            m_Local = SystemAddress(bound.host, bound.port);
        else
            m_Local = SystemAddress(address.host, port);
        return true;
    }

    // Safe to repeat, since a null host returns at once. Events still queued for Poll are dropped.
    void Close(unsigned blockDuration) override
    {
        if (m_Host == nullptr)
            return;
        for (auto& entry : m_Peers)
            enet_peer_disconnect_later(entry.second, 0);
        // With a block time of 0 the loop below never runs, so this flush is what sends the
        // disconnections.
        enet_host_flush(m_Host);
        // Let the disconnections go out, bounded by the caller's block time.
        ENetEvent event;
        const enet_uint32 start = enet_time_get();
        // Waits in slices of up to 10 ms and ends early once every peer has confirmed. The
        // unsigned subtraction stays right when the millisecond clock wraps.
        while (!m_Peers.empty() && enet_time_get() - start < blockDuration &&
               enet_host_service(m_Host, &event, 10) >= 0)
        {
            // ENet passes ownership of a received packet to the caller, so even unwanted data must
            // be destroyed.
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
            else if (event.type == ENET_EVENT_TYPE_DISCONNECT)
                Forget(event.peer);
        }
        // Peers that did not confirm in time are dropped without notice. Their state is freed
        // first, because the peers themselves belong to the host destroyed below.
        for (auto& entry : m_Peers)
        {
            delete static_cast<PeerState*>(entry.second->data);
            entry.second->data = nullptr;
            enet_peer_reset(entry.second);
        }
        m_Peers.clear();
        enet_host_destroy(m_Host);
        m_Host = nullptr;
        m_Events.clear();
    }

    SystemAddress GetLocalAddress() const override { return m_Host ? m_Local : UNASSIGNED_SYSTEM_ADDRESS; }

    // True means only that the attempt has begun. The outcome arrives through Poll as kConnected
    // or kFailed.
    bool Connect(const SystemAddress& target, unsigned attempts, unsigned intervalMS) override
    {
        if (m_Host == nullptr)
            return false;
        ENetAddress address{};
        address.host = target.binaryAddress;
        address.port = target.port;
        ENetPeer* peer = enet_host_connect(m_Host, &address, kChannelCount, 0);
        if (peer == nullptr)
            return false;
        // The attempts become one time limit in milliseconds: 10 attempts 500 ms apart give 5000.
        // A product of 0 falls back to 6000.
        const enet_uint32 timeout = attempts * intervalMS > 0 ? attempts * intervalMS : 6000;
        enet_peer_timeout(peer, 0, timeout, timeout);
        // State attached before any event arrives is how Translate tells our own connection from
        // an incoming one.
        peer->data = new PeerState();
        m_Peers[target] = peer;
        return true;
    }

    bool Send(const SystemAddress& target, const unsigned char* data, size_t length, bool reliable) override
    {
        auto found = m_Peers.find(target);
        // A peer is in the map from the start of Connect, but cannot be sent to until its connect
        // event has been polled.
        if (found == m_Peers.end() || !static_cast<PeerState*>(found->second->data)->up)
            return false;
        ENetPacket* packet = enet_packet_create(data, length, reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
        if (packet == nullptr)
            return false;
        // ENet takes over the packet only when the send succeeds; after a failure it is still ours
        // to destroy.
        if (enet_peer_send(found->second, reliable ? 0 : 1, packet) != 0)
        {
            enet_packet_destroy(packet);
            return false;
        }
        // Sends now instead of waiting for the next Poll.
        enet_host_flush(m_Host);
        return true;
    }

    // Produces no kClosed event for the caller: with the data pointer null, Translate ignores
    // whatever the peer still delivers. The later disconnect means data already queued goes out
    // first.
    void Disconnect(const SystemAddress& target) override
    {
        auto found = m_Peers.find(target);
        if (found == m_Peers.end())
            return;
        ENetPeer* peer = found->second;
        enet_peer_disconnect_later(peer, 0);
        enet_host_flush(m_Host);
        // The peer stays with ENet until the close completes; we no longer report it.
        delete static_cast<PeerState*>(peer->data);
        peer->data = nullptr;
        m_Peers.erase(found);
    }

    bool Poll(TransportEvent& out) override
    {
        if (m_Host != nullptr)
        {
            ENetEvent event;
            // Drains everything ENet has ready without waiting, then returns only the oldest
            // queued event. Callers repeat Poll until it returns false.
            while (enet_host_service(m_Host, &event, 0) > 0)
                Translate(event);
        }
        if (m_Events.empty())
            return false;
        out = std::move(m_Events.front());
        m_Events.pop_front();
        return true;
    }

private:
    void Translate(ENetEvent& event)
    {
        PeerState* state = static_cast<PeerState*>(event.peer->data);
        const SystemAddress address(event.peer->address.host, event.peer->address.port);
        TransportEvent out;
        out.address = address;
        switch (event.type)
        {
            case ENET_EVENT_TYPE_CONNECT:
                if (state == nullptr)
                {
                    // Incoming (or a peer we already gave up on, which gets no data pointer).
                    if (m_Peers.count(address))
                        return;
                    // Only reached for an address not yet in the map. A second peer from a known
                    // address is left without state, so its data and its close are ignored too.
                    state = new PeerState();
                    event.peer->data = state;
                    m_Peers[address] = event.peer;
                    out.kind = TransportEvent::kIncoming;
                }
                else
                    out.kind = TransportEvent::kConnected;
                state->up = true;
                break;
            case ENET_EVENT_TYPE_RECEIVE:
                if (state != nullptr)
                {
                    out.kind = TransportEvent::kData;
                    // The bytes are copied because the packet is destroyed just below, before the
                    // event reaches the caller.
                    out.data.assign(event.packet->data, event.packet->data + event.packet->dataLength);
                }
                enet_packet_destroy(event.packet);
                if (state == nullptr)
                    return;
                break;
            case ENET_EVENT_TYPE_DISCONNECT:
                if (state == nullptr)
                    return;
                // The same ENet event covers both cases: up is still false when a connection
                // attempt timed out or was refused. It must be read before Forget deletes the
                // state.
                out.kind = state->up ? TransportEvent::kClosed : TransportEvent::kFailed;
                Forget(event.peer);
                break;
            default:
                return;
        }
        m_Events.push_back(std::move(out));
    }

    // Searches by peer pointer, and leaves the loop right after the erase because the iterator is
    // no longer valid. The state is freed even if the map had no entry.
    void Forget(ENetPeer* peer)
    {
        for (auto it = m_Peers.begin(); it != m_Peers.end(); ++it)
            if (it->second == peer)
            {
                m_Peers.erase(it);
                break;
            }
        delete static_cast<PeerState*>(peer->data);
        peer->data = nullptr;
    }

    ENetHost* m_Host = nullptr;
    SystemAddress m_Local;
    // The peers belong to m_Host, so these pointers must not be used after it is destroyed.
    std::map<SystemAddress, ENetPeer*> m_Peers;
    std::deque<TransportEvent> m_Events;
};
} // namespace enet_transport_detail

std::unique_ptr<Transport> CreateENetTransport()
{
    return std::make_unique<enet_transport_detail::ENetTransport>();
}
} // namespace RakNet
