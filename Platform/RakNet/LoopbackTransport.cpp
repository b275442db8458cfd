// The in-process carrier: every open transport of the process is a port of
// 127.0.0.1 in one registry, and a message is appended to the receiver's queue
// at once. Delivery is reliable and ordered whatever the sender asked for,
// which keeps the tests deterministic.
#include "Platform/RakNet/Transport.h"

#include <arpa/inet.h>
#include <deque>
#include <map>
#include <set>

namespace RakNet
{
namespace loopback_transport_detail
{
// Declared ahead of the class because Registry() holds pointers to it.
class LoopbackTransport;

// Maps a port to the transport that has it open. Entries are plain pointers, added by Open and
// removed by Close. As a local static the map is built on first use.
std::map<unsigned short, LoopbackTransport*>& Registry()
{
    static std::map<unsigned short, LoopbackTransport*> s_Registry;
    return s_Registry;
}

// Kept in network byte order to match SystemAddress::binaryAddress: the bytes in memory are 7F 00
// 00 01.
const uint32_t kLoopbackAddress = htonl(0x7F000001u);

class LoopbackTransport : public Transport
{
public:
    // Closing takes the entry out of the registry, which would otherwise keep a pointer to a
    // destroyed object.
    ~LoopbackTransport() override { Close(0); }

    bool Open(unsigned short port, unsigned) override
    {
        if (m_Open)
            return false;
        if (port == 0)
        {
            // Ephemeral ports count down from the top, away from the ports tests listen on.
            static unsigned short s_Next = 65000;
            // Steps past ports still in use: the first request gets 65000, the next 64999, or
            // 64998 if 64999 is taken.
            for (int tries = 0; tries < 20000 && Registry().count(s_Next); ++tries)
                s_Next = s_Next > 45000 ? s_Next - 1 : 65000;
            port = s_Next--;
        }
        if (Registry().count(port))
            return false;
        Registry()[port] = this;
        m_Port = port;
        m_Open = true;
        return true;
    }

    void Close(unsigned) override
    {
        if (!m_Open)
            return;
        // Walks a copy because Disconnect erases from m_Links. m_Open must stay true until the
        // loop ends, since Disconnect names this end through GetLocalAddress.
        for (const SystemAddress& remote : std::set<SystemAddress>(m_Links))
            Disconnect(remote);
        Registry().erase(m_Port);
        m_Open = false;
        m_Events.clear();
    }

    SystemAddress GetLocalAddress() const override
    {
        return m_Open ? SystemAddress(kLoopbackAddress, m_Port) : UNASSIGNED_SYSTEM_ADDRESS;
    }

    bool Connect(const SystemAddress& target, unsigned, unsigned) override
    {
        if (!m_Open)
            return false;
        LoopbackTransport* other = Find(target);
        if (other == nullptr || other == this)
        {
            // An unknown target, or this transport itself, is reported as an event. False is kept
            // for a transport that is not open.
            Push(TransportEvent::kFailed, target);
            return true;
        }
        m_Links.insert(target);
        other->m_Links.insert(GetLocalAddress());
        Push(TransportEvent::kConnected, target);
        other->Push(TransportEvent::kIncoming, GetLocalAddress());
        return true;
    }

    bool Send(const SystemAddress& target, const unsigned char* data, size_t length, bool) override
    {
        // An open port is not enough: the two ends must be linked by Connect first.
        LoopbackTransport* other = m_Links.count(target) ? Find(target) : nullptr;
        if (other == nullptr)
            return false;
        TransportEvent event;
        event.kind = TransportEvent::kData;
        event.address = GetLocalAddress();
        event.data.assign(data, data + length);
        other->m_Events.push_back(std::move(event));
        return true;
    }

    void Disconnect(const SystemAddress& target) override
    {
        // Erasing first makes a second call do nothing. Only the other end gets kClosed, behind
        // data already in its queue.
        if (!m_Links.erase(target))
            return;
        if (LoopbackTransport* other = Find(target))
        {
            other->m_Links.erase(GetLocalAddress());
            other->Push(TransportEvent::kClosed, GetLocalAddress());
        }
    }

    bool Poll(TransportEvent& event) override
    {
        if (m_Events.empty())
            return false;
        event = std::move(m_Events.front());
        m_Events.pop_front();
        return true;
    }

private:
    static LoopbackTransport* Find(const SystemAddress& address)
    {
        if (address.binaryAddress != kLoopbackAddress)
            return nullptr;
        auto found = Registry().find(address.port);
        return found != Registry().end() ? found->second : nullptr;
    }
    void Push(TransportEvent::Kind kind, const SystemAddress& address)
    {
        TransportEvent event;
        event.kind = kind;
        event.address = address;
        m_Events.push_back(std::move(event));
    }

    bool m_Open = false;
    unsigned short m_Port = 0;
    // Links are symmetric: Connect adds and Disconnect removes them at both ends.
    std::set<SystemAddress> m_Links;
    std::deque<TransportEvent> m_Events;
};
} // namespace loopback_transport_detail

std::unique_ptr<Transport> CreateLoopbackTransport()
{
    return std::make_unique<loopback_transport_detail::LoopbackTransport>();
}
} // namespace RakNet
