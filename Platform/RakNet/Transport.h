#pragma once
// The datagram carrier under a peer: connections between addresses and
// byte-string messages over them, reliable ordered or unreliable sequenced.
// The peer adds its own handshake (identifier, password, capacity) on top.
//
//   std::unique_ptr<Transport> transport = CreateLoopbackTransport();
//   transport->Open(25000, 4);
//   TransportEvent event;
//   while (transport->Poll(event)) { ... }
//
// Used by the one thread of its peer.
#include "Platform/RakNet/RakNetTypes.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace RakNet
{
struct TransportEvent
{
    enum Kind
    {
        kConnected, // an outgoing connection is up
        kIncoming,  // another address connected to us
        kClosed,    // the other end closed or was lost
        kFailed,    // an outgoing connection could not be made
        kData
    };
    Kind kind = kData;
    SystemAddress address;
    std::vector<unsigned char> data;
};

class Transport
{
public:
    virtual ~Transport() = default;
    virtual bool Open(unsigned short port, unsigned maxConnections) = 0;
    virtual void Close(unsigned blockDuration) = 0;
    virtual SystemAddress GetLocalAddress() const = 0;
    virtual bool Connect(const SystemAddress& target, unsigned attempts, unsigned intervalMS) = 0;
    virtual bool Send(const SystemAddress& target, const unsigned char* data, size_t length, bool reliable) = 0;
    virtual void Disconnect(const SystemAddress& target) = 0;
    virtual bool Poll(TransportEvent& event) = 0;
};

std::unique_ptr<Transport> CreateLoopbackTransport();
std::unique_ptr<Transport> CreateENetTransport();
} // namespace RakNet
