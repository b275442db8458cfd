/*
 * Sends one ICMP echo to a host and times the answer. PingImpl drives the whole measurement: it
 * fetches the current PingSockets, resolves the address, opens, configures and connects a socket,
 * sends the request and reads until a reply, an error or the time limit. Results reach the polling
 * threads only through the locked setters, with the time stored before the done flag. Each path
 * through PingImpl ends by giving up the job's reference, so a reference must be taken for the job
 * before it is queued.
 */
#include "Runtime/Networking/Ping.h"

#include "Platform/RakNet/RakNetTypes.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstdio>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/time.h>
#include <unistd.h>

namespace ping_detail
{
const size_t kEchoSize = 64;

PingSockets& SystemSockets()
{
    static PingSockets s_Sockets;
    return s_Sockets;
}

// acquire/release: a test installs its sockets before the job that uses them is scheduled.
std::atomic<PingSockets*> s_Sockets{nullptr};

PingSockets& Sockets()
{
    // The pointer is not owned, so an installed object has to outlive the measurements that use
    // it. Null falls back to the system sockets.
    PingSockets* sockets = s_Sockets.load(std::memory_order_acquire);
    return sockets != nullptr ? *sockets : SystemSockets();
}

bool IsMappedIPv4(const sockaddr_storage& address)
{
    if (address.ss_family != AF_INET6)
        return false;
    const unsigned char* bytes = reinterpret_cast<const sockaddr_in6&>(address).sin6_addr.s6_addr;
    for (int i = 0; i < 10; ++i)
        if (bytes[i] != 0)
            return false;
    return bytes[10] == 0xFF && bytes[11] == 0xFF;
}
} // namespace ping_detail

using namespace ping_detail;

void SetPingSockets(PingSockets* sockets)
{
    s_Sockets.store(sockets, std::memory_order_release); // release: see the definition
}

bool PingSockets::Resolve(const char* host, sockaddr_storage& address, socklen_t& length)
{
    addrinfo hints{};
    hints.ai_flags = AI_CANONNAME;
    addrinfo* result = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &result) != 0 || result == nullptr)
        return false;
    // The length is clamped to the caller's storage, and the copy must be made before freeaddrinfo
    // releases the list that ai_addr points into.
    length = result->ai_addrlen <= sizeof(address) ? result->ai_addrlen : sizeof(address);
    std::memset(&address, 0, sizeof(address));
    std::memcpy(&address, result->ai_addr, length);
    freeaddrinfo(result);
    return true;
}

int PingSockets::Open(int family, int protocol)
{
    return socket(family, SOCK_DGRAM, protocol);
}

bool PingSockets::SetOptions(int fd)
{
    int size = 61440;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    timeval timeout{1, 0};
    // Only the time-out decides success. Without it a lost reply could block the job in Receive
    // indefinitely.
    return setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout)) == 0;
}

bool PingSockets::Connect(int fd, const sockaddr_storage& address, socklen_t length)
{
    return connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
}

ssize_t PingSockets::Send(int fd, const void* data, size_t length)
{
    return send(fd, data, length, 0);
}

ssize_t PingSockets::Receive(int fd, void* buffer, size_t length)
{
    return recv(fd, buffer, length, 0);
}

bool PingSockets::Close(int fd)
{
    return close(fd) == 0;
}

void PingSockets::SystemError(const char* text)
{
    perror(text);
}

// One's complement sum of 16-bit words. On a little-endian host the IPv4 echo request sums to
// 0x951A8 (0x0008, 27 times 0x5858, 0x0058); folding gives 0x51A8 + 9 = 0x51B1, and the complement
// is 0xAE4E.
uint16_t makeChecksum(const uint16_t* data, int length)
{
    uint64_t sum = 0;
    int remaining = length;
    const uint16_t* word = data;
    while (remaining > 1)
    {
        uint16_t value;
        std::memcpy(&value, word++, 2);
        sum += value;
        remaining -= 2;
    }
    if (remaining == 1)
        sum += *reinterpret_cast<const unsigned char*>(word);
    sum = (sum >> 16) + (sum & 0xFFFF);
    // The first fold can itself carry out of 16 bits, so the carry is added once more before the
    // mask drops the upper bits.
    sum += sum >> 16;
    return static_cast<uint16_t>(~sum & 0xFFFF);
}

void BuildEchoRequest(unsigned char* out, bool ipv6)
{
    // The checksum field has to be zero while the sum is taken, and this clearing provides that.
    // The caller supplies at least kEchoSize bytes.
    std::memset(out, 0, kEchoSize);
    out[0] = ipv6 ? 128 : 8;
    std::memset(out + 8, 'X', 55);
    out[63] = 0;
    // An ICMPv6 checksum also covers the IP addresses, which are not known here, so that field
    // stays zero for the network stack to fill.
    if (!ipv6)
    {
        // The words are copied out because a byte buffer need not be aligned for uint16_t.
        uint16_t words[kEchoSize / 2];
        std::memcpy(words, out, kEchoSize);
        const uint16_t checksum = makeChecksum(words, int(kEchoSize));
        std::memcpy(out + 2, &checksum, 2);
    }
}

Ping::Ping(const std::string& address) : ip(address) {}

std::string Ping::GetIP()
{
    Mutex::AutoLock lock(mutex);
    return ip;
}

int Ping::GetTime()
{
    Mutex::AutoLock lock(mutex);
    return time;
}

bool Ping::GetIsDone()
{
    Mutex::AutoLock lock(mutex);
    return isDone;
}

void Ping::SetTime(int value)
{
    Mutex::AutoLock lock(mutex);
    time = value;
}

void Ping::SetIsDone(bool done)
{
    Mutex::AutoLock lock(mutex);
    isDone = done;
}

void Ping::Retain()
{
    refCount.fetch_add(1, std::memory_order_relaxed); // relaxed: the caller already holds a reference
}

void Ping::Release()
{
    // acq_rel: every owner's accesses happen before the last owner deletes.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void Ping::PingImplJob(void* ping)
{
    PingImpl(static_cast<Ping*>(ping));
}

void PingImpl(Ping* ping)
{
    // Clears any result left by an earlier run before the work starts.
    ping->SetTime(-1);
    ping->SetIsDone(false);
    PingSockets& sockets = Sockets();
    // The locals are declared ahead of the first goto because C++ forbids jumping over their
    // initialisation into their scope.
    const std::string ip = ping->GetIP();
    sockaddr_storage address{};
    socklen_t length = 0;
    int fd = -1;
    unsigned char echo[kEchoSize];
    unsigned char reply[kEchoSize];
    RakNet::RakNetTime start = 0;
    ssize_t received = 0;
    int result = -1;
    bool ipv6 = false;

    if (ip.empty())
    {
        ErrorString("No IP present in PingTime structure.");
        goto end;
    }
    if (!sockets.Resolve(ip.c_str(), address, length))
    {
        ErrorString("Incorrectly formatted IP address.");
        goto end;
    }
    if (IsMappedIPv4(address))
    {
        ErrorString("Ping address is IPv4 mapped to IPv6, but we do not handle mapped addresses.");
        goto end;
    }
    ipv6 = address.ss_family == AF_INET6;
    fd = sockets.Open(address.ss_family, ipv6 ? int(IPPROTO_ICMPV6) : int(IPPROTO_ICMP));
    if (fd < 0)
    {
        ErrorString("Cannot open socket");
        goto end;
    }
    if (!sockets.SetOptions(fd))
    {
        ErrorString("Ping: Error setting socket options");
        // The code at end does not close the socket, so a path that leaves early after Open has to
        // close it before jumping.
        sockets.Close(fd);
        goto end;
    }
    if (!sockets.Connect(fd, address, length))
    {
        sockets.SystemError("Ping: Error during connect");
        ping->SetIsDone(true);
        sockets.Close(fd);
        goto end;
    }
    BuildEchoRequest(echo, ipv6);
    start = RakNet::GetTime();
    // The cast keeps the comparison signed; as an unsigned value a result of -1 would look like a
    // huge, complete send.
    if (sockets.Send(fd, echo, kEchoSize) < ssize_t(kEchoSize))
    {
        sockets.SystemError("Ping: Error sending ICMP packet");
        sockets.Close(fd);
        goto end;
    }
    // Only an echo reply is the answer; anything else is read past until the time-out.
    for (;;)
    {
        received = sockets.Receive(fd, reply, kEchoSize);
        if (received <= 0)
            break;
        // The socket's time-out starts afresh with each Receive, so unrelated packets could keep
        // the loop alive. With packets at 900 and 1700 ms, the second one ends it here as a
        // time-out.
        if (RakNet::GetTime() - start >= 1000)
        {
            received = -1;
            break;
        }
        // Type 0 is the ICMPv4 echo reply and 129 the ICMPv6 one.
        const unsigned char type = reply[0];
        if (type == 0 || type == 129)
            break;
    }
    if (received < 0)
    {
        sockets.SystemError("Ping: Error receiving ICMP packet response. Possibly a timeout.");
        result = -1;
    }
    else if (received == 0)
    {
        printf_console("Ping: Nothing to receive\n");
        sockets.Close(fd);
        goto end;
    }
    else
        result = int(RakNet::GetTime() - start);
    if (!sockets.Close(fd))
        sockets.SystemError("Ping: Error closing socket");
    // The time goes first because each setter locks separately: a poller that sees isDone must
    // already find the final time. After a receive error or time-out that time is -1, so done does
    // not mean answered.
    ping->SetTime(result);
    ping->SetIsDone(true);
end:
    // This may delete the ping, so nothing may touch it afterwards.
    ping->Release();
}
