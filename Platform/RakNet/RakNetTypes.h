#pragma once
// The networking kit's value types: addresses, peer identifiers, packets, the
// send priorities and reliabilities, and the kit's own message ids.
//
//   RakNet::SystemAddress server("127.0.0.1", 25000);
//   server.ToString(true);            // "127.0.0.1:25000"
//   RakNet::UNASSIGNED_SYSTEM_ADDRESS // all bits set: no address
//
// Plain values, usable from any thread.
#include <cstdint>
#include <string>

namespace RakNet
{
typedef uint64_t RakNetTime; // milliseconds

struct SystemAddress
{
    // The IPv4 address as it lies in memory in network byte order (the first
    // dotted number is the first byte), and the port in host order.
    uint32_t binaryAddress = 0xFFFFFFFFu;
    uint16_t port = 0xFFFF;

    SystemAddress() = default;
    SystemAddress(uint32_t binary, uint16_t portNumber) : binaryAddress(binary), port(portNumber) {}
    // A dotted address; anything else gives IP 0.
    SystemAddress(const char* dotted, uint16_t portNumber);

    bool SetBinaryAddress(const char* dotted);
    // "a.b.c.d" or "a.b.c.d:port"; unassigned reads "UNASSIGNED_SYSTEM_ADDRESS".
    std::string ToString(bool withPort = true) const;
    // The four address bytes in dotted order, first byte highest.
    uint32_t DottedValue() const;
    static SystemAddress FromDottedValue(uint32_t value, uint16_t port);

    bool operator==(const SystemAddress& other) const
    {
        return binaryAddress == other.binaryAddress && port == other.port;
    }
    bool operator!=(const SystemAddress& other) const { return !(*this == other); }
    bool operator<(const SystemAddress& other) const
    {
        return binaryAddress != other.binaryAddress ? binaryAddress < other.binaryAddress : port < other.port;
    }
};

extern const SystemAddress UNASSIGNED_SYSTEM_ADDRESS;

struct RakNetGUID
{
    uint64_t g = ~uint64_t(0);
    RakNetGUID() = default;
    explicit RakNetGUID(uint64_t value) : g(value) {}
    std::string ToString() const; // decimal
    bool operator==(const RakNetGUID& other) const { return g == other.g; }
    bool operator!=(const RakNetGUID& other) const { return g != other.g; }
};

extern const RakNetGUID UNASSIGNED_RAKNET_GUID;

struct Packet
{
    SystemAddress systemAddress;
    RakNetGUID guid;
    uint32_t length = 0;  // bytes
    uint32_t bitSize = 0; // bits
    unsigned char* data = nullptr;
};

enum PacketPriority
{
    SYSTEM_PRIORITY = 0,
    HIGH_PRIORITY = 1,
    MEDIUM_PRIORITY = 2,
    LOW_PRIORITY = 3
};

enum PacketReliability
{
    UNRELIABLE = 0,
    UNRELIABLE_SEQUENCED = 1,
    RELIABLE = 2,
    RELIABLE_ORDERED = 3,
    RELIABLE_SEQUENCED = 4
};

// The kit's message ids (the first byte of a packet).
enum DefaultMessageIDTypes : unsigned char
{
    ID_INTERNAL_PING = 0,
    ID_PING = 1,
    ID_RPC = 11,
    ID_CONNECTION_REQUEST_ACCEPTED = 14,
    ID_CONNECTION_ATTEMPT_FAILED = 15,
    ID_ALREADY_CONNECTED = 16,
    ID_NEW_INCOMING_CONNECTION = 17,
    ID_NO_FREE_INCOMING_CONNECTIONS = 18,
    ID_DISCONNECTION_NOTIFICATION = 19,
    ID_CONNECTION_LOST = 20,
    ID_RSA_PUBLIC_KEY_MISMATCH = 21,
    ID_CONNECTION_BANNED = 22,
    ID_INVALID_PASSWORD = 23,
    ID_MODIFIED_PACKET = 26,
    ID_TIMESTAMP = 27,
    ID_PONG = 28,
    ID_NAT_TARGET_NOT_CONNECTED = 69,
    ID_NAT_TARGET_UNRESPONSIVE = 70,
    ID_NAT_CONNECTION_TO_TARGET_LOST = 71,
    ID_NAT_ALREADY_IN_PROGRESS = 72,
    ID_NAT_PUNCHTHROUGH_FAILED = 73,
    ID_NAT_PUNCHTHROUGH_SUCCEEDED = 74,
    ID_DATABASE_QUERY_REQUEST = 75,
    ID_DATABASE_UPDATE_ROW = 76,
    ID_DATABASE_REMOVE_ROW = 77,
    ID_DATABASE_QUERY_REPLY = 78,
    ID_USER_PACKET_ENUM = 127
};

// Milliseconds of a monotonic clock. Tests may stand a clock of their own in.
RakNetTime GetTime();
typedef RakNetTime (*TimeSource)();
void SetTimeSource(TimeSource source); // null restores the system clock
} // namespace RakNet
