#pragma once
// A round-trip measurement to one host with a single ICMP echo over an
// unprivileged datagram socket, run as a job. The socket calls go through
// PingSockets, which the tests replace.
//
//   Ping* ping = new Ping("127.0.0.1");   // reference count 1, the creator's
//   ping->Retain();                       // the job's reference
//   manager.QueuePing(ping);              // the manager runs Ping::PingImplJob
//   ... ping->GetIsDone(), ping->GetTime() ...
//   ping->Release();
//
// The job runs on a worker thread; time, isDone and ip are read and written
// under the ping's mutex, one access per lock. The reference count is atomic.
#include "Runtime/Threads/Mutex.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/socket.h>
#include <sys/types.h>

// The BSD calls of one measurement.
class PingSockets
{
public:
    virtual ~PingSockets() = default;
    // getaddrinfo with the canonical-name hint; the first result's address.
    virtual bool Resolve(const char* host, sockaddr_storage& address, socklen_t& length);
    virtual int Open(int family, int protocol);
    // The receive buffer (unchecked) and a one-second receive time-out.
    virtual bool SetOptions(int socket);
    virtual bool Connect(int socket, const sockaddr_storage& address, socklen_t length);
    virtual ssize_t Send(int socket, const void* data, size_t length);
    virtual ssize_t Receive(int socket, void* buffer, size_t length);
    virtual bool Close(int socket);
    // A system error line on the standard error output, with the system's text.
    virtual void SystemError(const char* text);
};

// The sockets of every later measurement; null restores the system's.
void SetPingSockets(PingSockets* sockets);

class Ping
{
public:
    explicit Ping(const std::string& ip);

    std::string GetIP();
    int GetTime();
    bool GetIsDone();
    void Retain();
    void Release();

    static void PingImplJob(void* ping);

private:
    ~Ping() = default;
    friend void PingImpl(Ping* ping);
    void SetTime(int time);
    void SetIsDone(bool done);

    int time = -1;
    bool isDone = false;
    std::string ip;
    std::atomic<int32_t> refCount{1};
    Mutex mutex;
};

void PingImpl(Ping* ping);
// The Internet checksum (RFC 1071) of length bytes, words read in host order.
uint16_t makeChecksum(const uint16_t* data, int length);
// The 64-byte echo request: type 8 with its checksum for IPv4, 128 with 0 for IPv6.
void BuildEchoRequest(unsigned char* out, bool ipv6);
