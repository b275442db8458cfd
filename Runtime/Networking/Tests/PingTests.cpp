// The echo request's bytes, the checksum, and one measurement over sockets
// the test stands in (and once over the real ones, which this machine refuses).
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/Ping.h"
#include "Runtime/Networking/Tests/NetworkTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <deque>
#include <netinet/in.h>
#include <vector>

namespace ping_tests
{
// The request is 64 bytes: an eight-byte header, 55 fill bytes of 0x58 and a closing zero. Read as
// little-endian words they are 0x0008, 27 times 0x5858 and 0x0058, which add up to 0x951A8.
// Folding the carry gives 0x51B1, whose complement 0xAE4E is stored as the bytes 4E AE.
TEST(PingEcho, IPv4RequestMatchesTheHandComputedBytes)
{
    unsigned char echo[64];
    BuildEchoRequest(echo, false);
    // The checksum is stored in host order, which on this little-endian machine gives these bytes.
    const unsigned char head[] = {0x08, 0x00, 0x4E, 0xAE, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(0, std::memcmp(head, echo, sizeof(head)));
    for (int i = 8; i < 63; ++i)
        EXPECT_EQ(0x58, echo[i]) << i;
    EXPECT_EQ(0, echo[63]);
    // Summed over all 32 words, a correct checksum gives all ones.
    uint32_t sum = 0;
    // These words are read high byte first, unlike the host-order sum behind the checksum. A ones'
    // complement sum does not depend on byte order, so the check still holds: the total 0x9FFF6
    // folds to 0xFFFF.
    for (int i = 0; i < 64; i += 2)
        sum += uint32_t(echo[i]) << 8 | echo[i + 1];
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    EXPECT_EQ(0xFFFFu, sum);

    unsigned char echo6[64];
    // ICMPv6 uses type 128 for an echo request. Its checksum stays zero here because the kernel
    // fills it in on an ICMPv6 socket.
    BuildEchoRequest(echo6, true);
    EXPECT_EQ(128, echo6[0]);
    EXPECT_EQ(0, echo6[2]);
    EXPECT_EQ(0, echo6[3]);
}

TEST(PingEcho, AnOddLengthCountsTheLastByteAlone)
{
    const unsigned char data[3] = {0x01, 0x02, 0x03};
    // The words start at zero so that the byte after the third one adds nothing. The sum is 0x0204
    // and its complement 0xFDFB.
    uint16_t words[2] = {};
    std::memcpy(words, data, 3);
    // Host-order words: 0x0201, then the lone byte 0x03.
    EXPECT_EQ(uint16_t(~(0x0201 + 0x03)), makeChecksum(words, 3));
}

// Sockets that answer from a script.
class ScriptedSockets : public PingSockets
{
public:
    // With mapped set, this yields an IPv4 address wrapped in IPv6 whatever the host is, to drive
    // the rejection of such addresses. Otherwise the base class resolves the host, so the
    // malformed and empty inputs take the real path.
    bool Resolve(const char* host, sockaddr_storage& address, socklen_t& length) override
    {
        resolved = host;
        if (mapped)
        {
            sockaddr_in6 six{};
            six.sin6_family = AF_INET6;
            inet_pton(AF_INET6, "::ffff:10.0.0.1", &six.sin6_addr);
            std::memcpy(&address, &six, sizeof(six));
            length = sizeof(six);
            return true;
        }
        return PingSockets::Resolve(host, address, length);
    }
    // The descriptor is just a number to the other overrides, which ignore it; -1 plays a failed
    // open.
    int Open(int, int) override { return openResult; }
    bool SetOptions(int) override { return true; }
    bool Connect(int, const sockaddr_storage&, socklen_t) override { return connectResult; }
    ssize_t Send(int, const void* data, size_t length) override
    {
        sent.assign(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + length);
        return ssize_t(length);
    }
    // An exhausted script returns -1, which the measurement takes for a time-out. That call is not
    // counted in reads, which tells how many scripted datagrams were consumed.
    ssize_t Receive(int, void* buffer, size_t length) override
    {
        if (replies.empty())
            return -1;
        std::vector<unsigned char> reply = replies.front();
        replies.pop_front();
        std::memcpy(buffer, reply.data(), std::min(length, reply.size()));
        ++reads;
        return ssize_t(reply.size());
    }
    bool Close(int) override
    {
        ++closes;
        return true;
    }
    void SystemError(const char* text) override { errors.push_back(text); }

    std::string resolved;
    bool mapped = false;
    int openResult = 7;
    bool connectResult = true;
    std::vector<unsigned char> sent;
    std::deque<std::vector<unsigned char>> replies;
    int reads = 0;
    int closes = 0;
    std::vector<std::string> errors;
};

// Declare this after the sockets it installs. Locals are destroyed in reverse order, so the
// pointer is taken out before the object it names is gone.
struct ScopedSockets
{
    explicit ScopedSockets(PingSockets* sockets) { SetPingSockets(sockets); }
    ~ScopedSockets() { SetPingSockets(nullptr); }
};

// One measurement on this thread; the ping keeps the test's reference.
void Measure(Ping* ping)
{
    // PingImpl gives up one reference when it ends. The extra one taken here keeps the ping alive
    // for the checks that follow and for the test's own Release.
    ping->Retain();
    PingImpl(ping);
}

// Type 3 is skipped and type 0, an echo reply, ends the wait, so exactly two datagrams are read.
// The first byte sent is 8, the IPv4 echo request type.
TEST(PingMeasurement, AnEchoReplyEndsItAndOtherDatagramsAreReadPast)
{
    ScriptedSockets sockets;
    ScopedSockets scoped(&sockets);
    std::vector<unsigned char> other(64, 0), reply(64, 0);
    other[0] = 3; // destination unreachable: not the answer
    sockets.replies = {other, reply};
    Ping* ping = new Ping("127.0.0.1");
    Measure(ping);
    EXPECT_TRUE(ping->GetIsDone());
    EXPECT_GE(ping->GetTime(), 0);
    EXPECT_EQ(2, sockets.reads);
    EXPECT_EQ(8, sockets.sent[0]);
    EXPECT_EQ(1, sockets.closes);
    ping->Release();
}

// One unrelated datagram is read past, then the empty script returns -1. The ping counts as done,
// and the time of -1 is what tells this from a real answer.
TEST(PingMeasurement, SilenceIsATimeoutThatEndsDone)
{
    ScriptedSockets sockets;
    ScopedSockets scoped(&sockets);
    std::vector<unsigned char> other(64, 0);
    other[0] = 3;
    sockets.replies = {other};
    Ping* ping = new Ping("127.0.0.1");
    Measure(ping);
    EXPECT_TRUE(ping->GetIsDone());
    EXPECT_EQ(-1, ping->GetTime());
    ASSERT_EQ(1u, sockets.errors.size());
    EXPECT_EQ("Ping: Error receiving ICMP packet response. Possibly a timeout.", sockets.errors[0]);
    ping->Release();
}

// The cases stop at successive steps: no address, an address that does not parse, a mapped
// address, and a socket that does not open. Callers see a ping that is not done, unlike one that
// timed out.
TEST(PingMeasurement, FailuresBeforeSendingLeaveItNotDone)
{
    struct Case
    {
        const char* ip;
        bool mapped;
        int openResult;
        const char* line;
    };
    const Case cases[] = {{"", false, 7, "No IP present in PingTime structure."},
                          {"not an address!", false, 7, "Incorrectly formatted IP address."},
                          {"127.0.0.1", true, 7, "Ping address is IPv4 mapped to IPv6"},
                          {"127.0.0.1", false, -1, "Cannot open socket"}};
    for (const Case& c : cases)
    {
        // Fresh sockets and a fresh log per case keep a message or sent bytes of one case from
        // satisfying or spoiling the next.
        ScriptedSockets sockets;
        sockets.mapped = c.mapped;
        sockets.openResult = c.openResult;
        ScopedSockets scoped(&sockets);
        LogCapture log;
        Ping* ping = new Ping(c.ip);
        Measure(ping);
        EXPECT_TRUE(log.Contains(c.line)) << c.line;
        EXPECT_FALSE(ping->GetIsDone()) << c.line;
        EXPECT_EQ(-1, ping->GetTime()) << c.line;
        EXPECT_TRUE(sockets.sent.empty()) << c.line;
        ping->Release();
    }
}

// Once the socket is open, a failure does end the ping: it is done with time -1, and the text goes
// through SystemError instead of the log.
TEST(PingMeasurement, AFailedConnectEndsDoneWithoutTime)
{
    ScriptedSockets sockets;
    sockets.connectResult = false;
    ScopedSockets scoped(&sockets);
    Ping* ping = new Ping("127.0.0.1");
    Measure(ping);
    EXPECT_TRUE(ping->GetIsDone());
    EXPECT_EQ(-1, ping->GetTime());
    EXPECT_EQ((std::vector<std::string>{"Ping: Error during connect"}), sockets.errors);
    ping->Release();
}

// No scripted sockets are installed, so the result depends on the machine. Both outcomes are
// accepted as long as the done flag agrees with whether the socket opened.
TEST(PingMeasurement, TheRealSocketIsRefusedHere)
{
    LogCapture log;
    Ping* ping = new Ping("127.0.0.1");
    Measure(ping);
    // This machine's ping group range admits nobody, so the unprivileged ICMP socket cannot be opened.
    if (log.Contains("Cannot open socket"))
        EXPECT_FALSE(ping->GetIsDone());
    else
        EXPECT_TRUE(ping->GetIsDone());
    ping->Release();
}

TEST(PingQueue, TheManagerRunsQueuedPingsOneAtATime)
{
    ScriptedSockets sockets;
    sockets.replies = {std::vector<unsigned char>(64, 0)};
    ScopedSockets scoped(&sockets);
    // Created after the scripted sockets, so it is destroyed while they are still installed.
    network_tests::Peers peers;
    NetworkManager& manager = peers.Make();
    Ping* ping = new Ping("127.0.0.1");
    ping->Retain(); // the queue's reference, released by the job
    manager.QueuePing(ping);
    EXPECT_EQ(1u, manager.GetPingQueueSize());
    // The update takes the ping off the queue and starts its job. The result may be read after
    // MainThreadCleanup has waited for that job, not before.
    manager.NetworkUpdate();
    EXPECT_EQ(0u, manager.GetPingQueueSize());
    manager.MainThreadCleanup(); // waits for the job
    EXPECT_TRUE(ping->GetIsDone());
    ping->Release();
}
} // namespace ping_tests
