// The connection tester against a fake test service in the test process.
#include "Runtime/Networking/ConnectionTester.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/Tests/NetworkTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

namespace connection_tester_tests
{
using network_tests::Peers;

// The port the test request must carry, so the first test compares it with what the service
// decoded. The service listens on a different port because both peers live in one process.
const int kGamePort = 25400;
const int kServicePort = 25499;

// Answers a test request with the bytes given.
struct FakeService
{
    // An empty answer makes a service that still notes the requested port but stays silent, which
    // is how the timeout is tested.
    explicit FakeService(std::vector<unsigned char> answer)
        : peer(RakNet::RakPeerInterface::GetInstance(RakNet::Backend::kLoopback)), reply(std::move(answer))
    {
        // EXPECT rather than ASSERT, because the fatal form returns from the function and cannot
        // be used in a constructor.
        EXPECT_TRUE(peer->Startup(4, kServicePort));
    }
    ~FakeService() { RakNet::RakPeerInterface::DestroyInstance(peer); }
    void Serve()
    {
        // Drains everything that has arrived; each packet goes back to the peer that handed it out
        // once it has been handled.
        while (RakNet::Packet* packet = peer->Receive())
        {
            // The length is tested before any byte is used, so data[1] to data[4] exist below.
            if (packet->length == 5 && packet->data[0] == 253)
            {
                // The port comes as four bytes, high byte first: 0, 0, 99, 56 gives 99 * 256 + 56
                // = 25400.
                requestedPort = int(packet->data[1]) << 24 | int(packet->data[2]) << 16 | int(packet->data[3]) << 8 |
                                int(packet->data[4]);
                if (!reply.empty())
                    peer->Send(reinterpret_cast<const char*>(reply.data()), int(reply.size()), RakNet::HIGH_PRIORITY,
                               RakNet::RELIABLE_ORDERED, 0, packet->systemAddress, false);
            }
            peer->DeallocatePacket(packet);
        }
    }
    RakNet::RakPeerInterface* peer;
    std::vector<unsigned char> reply;
    // Stays 0 until a well-formed request arrives, so a request that was not sent shows up as a
    // wrong port.
    int requestedPort = 0;
};

// Runs twenty rounds and returns the status after the last. The service runs after the server in
// each round, so an answer is picked up in a later one. The advance applies per round: 4.0 moves
// the clock by 80 in total.
int RunFrames(Peers& peers, NetworkManager& server, FakeService& service, double advance = 0.0)
{
    for (int round = 0; round < 20; ++round)
    {
        peers.Advance(advance);
        server.NetworkUpdate();
        service.Serve();
    }
    return server.GetConnectionTesterStatus();
}

TEST(ConnectionTester, TheServiceAnswerGivesStatusThree)
{
    Peers peers;
    NetworkManager& server = peers.Server(kGamePort);
    FakeService service({254});
    server.SetConnectionTester(
        new ConnectionTester(server, RakNet::SystemAddress("127.0.0.1", kServicePort), 2, 100.0));
    EXPECT_EQ(3, RunFrames(peers, server, service));
    EXPECT_EQ(kGamePort, service.requestedPort);
    EXPECT_FALSE(server.GetConnectionTester()->GetPeer()->IsActive()) << "the test's peer is shut down";
}

TEST(ConnectionTester, AnInvalidNatCodeAndSilenceFail)
{
    {
        Peers peers;
        NetworkManager& server = peers.Server(kGamePort);
        // The id 108 is followed by a type the tester does not accept, so the test ends as a
        // failure instead of staying undecided.
        FakeService service({108, 5});
        server.SetConnectionTester(
            new ConnectionTester(server, RakNet::SystemAddress("127.0.0.1", kServicePort), 2, 100.0));
        LogCapture log;
        EXPECT_EQ(-2, RunFrames(peers, server, service));
        EXPECT_TRUE(log.Contains("Connection Tester returned invalid NAT type."));
    }
    {
        Peers peers;
        NetworkManager& server = peers.Server(kGamePort);
        FakeService service({});
        server.SetConnectionTester(
            new ConnectionTester(server, RakNet::SystemAddress("127.0.0.1", kServicePort), 2, 100.0));
        // The clock stands still here, so silence alone leaves the test undecided.
        EXPECT_EQ(-1, RunFrames(peers, server, service));
        LogCapture log;
        EXPECT_EQ(-2, RunFrames(peers, server, service, 4.0)) << "more than 60 s of silence";
        // The limit is passed in the sixteenth round, at 64 s, and four rounds follow; the count
        // of one shows that the failure is not reported again.
        EXPECT_EQ(1u, log.CountContaining("Timeout during connection test"));
    }
}

TEST(ConnectionTester, NatTypeDetectionReportsFailureHere)
{
    Peers peers;
    NetworkManager& server = peers.Server(kGamePort);
    FakeService service({});
    // Kind 1 instead of 2 selects NAT type detection. It fails with the clock standing still,
    // where a silent service leaves kind 2 at -1.
    server.SetConnectionTester(new ConnectionTester(server, RakNet::SystemAddress("127.0.0.1", kServicePort), 1, 100.0));
    EXPECT_EQ(-2, RunFrames(peers, server, service));
}

TEST(ConnectionTester, TheServiceReachingTheGamePeerIsSuccess)
{
    Peers peers;
    NetworkManager& server = peers.Server(kGamePort);
    // The manager is given the service's address as well, since here the service connects to the
    // game port itself instead of answering.
    server.SetConnectionTesterAddress(RakNet::SystemAddress("127.0.0.1", kServicePort));
    FakeService service({});
    server.SetConnectionTester(
        new ConnectionTester(server, RakNet::SystemAddress("127.0.0.1", kServicePort), 2, 100.0));
    // Lets the test get under way before the service connects. The status is not checked, as the
    // success must come from the connection below.
    RunFrames(peers, server, service);
    ASSERT_TRUE(service.peer->Connect("127.0.0.1", kGamePort, nullptr, 0));
    EXPECT_EQ(2, RunFrames(peers, server, service));
    // A finished test resets its kind to 0.
    EXPECT_EQ(0, server.GetConnectionTester()->GetTestKind());
}
} // namespace connection_tester_tests
