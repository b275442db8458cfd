/*
 * Converts addresses between text, network-order bytes and a host-order number, and supplies the
 * kit's clock. Text parsing goes through SetBinaryAddress, which the dotted constructor also uses.
 * GetTime asks the source given to SetTimeSource, or the steady clock when there is none.
 */
#include "Platform/RakNet/RakNetTypes.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>

namespace RakNet
{
const SystemAddress UNASSIGNED_SYSTEM_ADDRESS;
const RakNetGUID UNASSIGNED_RAKNET_GUID;

SystemAddress::SystemAddress(const char* dotted, uint16_t portNumber) : port(portNumber)
{
    if (!SetBinaryAddress(dotted))
        binaryAddress = 0;
}

// On failure the old address stays, so the constructor has to set 0 itself.
bool SystemAddress::SetBinaryAddress(const char* dotted)
{
    in_addr address{};
    if (dotted == nullptr || inet_pton(AF_INET, dotted, &address) != 1)
        return false;
    binaryAddress = address.s_addr;
    return true;
}

std::string SystemAddress::ToString(bool withPort) const
{
    if (*this == UNASSIGNED_SYSTEM_ADDRESS)
        return "UNASSIGNED_SYSTEM_ADDRESS";
    in_addr address{};
    address.s_addr = binaryAddress;
    char text[INET_ADDRSTRLEN + 8] = {};
    inet_ntop(AF_INET, &address, text, INET_ADDRSTRLEN);
    std::string result = text;
    if (withPort)
        result += ":" + std::to_string(port);
    return result;
}

uint32_t SystemAddress::DottedValue() const
{
    return ntohl(binaryAddress);
}

SystemAddress SystemAddress::FromDottedValue(uint32_t value, uint16_t portNumber)
{
    return SystemAddress(htonl(value), portNumber);
}

std::string RakNetGUID::ToString() const
{
    return std::to_string(g);
}

namespace
{
// relaxed: the source is set by a test before any peer runs and only read after.
std::atomic<TimeSource> s_TimeSource{nullptr};
} // namespace

RakNetTime GetTime()
{
    if (TimeSource source = s_TimeSource.load(std::memory_order_relaxed))
        return source();
    using namespace std::chrono;
    return static_cast<RakNetTime>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SetTimeSource(TimeSource source)
{
    s_TimeSource.store(source, std::memory_order_relaxed); // relaxed: see above
}
} // namespace RakNet
