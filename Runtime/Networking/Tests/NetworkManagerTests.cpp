// Servers and clients in one process: registration, initialisation, view-id
// batches, init indices, disconnection, the dispatch of kit events and the
// refusal of messages from the wrong sender.
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/Tests/NetworkTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

namespace network_manager_tests
{
using network_tests::Peers;

// The base for this file's ports: one above it nothing listens, and the datagram test uses the one
// 50 above.
const int kPort = 25000;

std::vector<uint32_t> Batches(NetworkManager& client)
{
    return client.GetViewIDAllocator().GetReceivedBatches();
}

TEST(NetworkConnection, ClientsGetIndicesBatchesAndInitIndices)
{
    Peers peers;
    NetworkManager& server = peers.Server(kPort);
    NetworkManager& first = peers.Client(kPort);
    EXPECT_EQ(kClient, first.GetPeerType());
    EXPECT_EQ(1, first.GetPlayerID());
    // Each client is given two batches on joining. With 50 ids in a batch, batches 0 and 1 cover
    // ids 0 to 99, and the second client's 2 and 3 cover 100 to 199.
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), Batches(first));
    EXPECT_EQ(50u, first.GetViewIDAllocator().GetBatchSize());
    EXPECT_EQ((std::vector<std::string>{"OnConnectedToServer"}), peers.Messages(first));
    // Fatal on failure, because the next lines take the first element.
    ASSERT_EQ(1u, peers.Notifications(server).size());
    EXPECT_EQ("OnPlayerConnected", peers.Notifications(server)[0].name);
    EXPECT_EQ(1, peers.Notifications(server)[0].argument);

    NetworkManager& second = peers.Client(kPort);
    EXPECT_EQ(2, second.GetPlayerID());
    EXPECT_EQ((std::vector<uint32_t>{2, 3}), Batches(second));
    ASSERT_EQ(2u, server.GetPlayers().size());
    // Init indices start at 0 while player ids start at 1, so the two must not be mixed up.
    EXPECT_EQ(0, server.GetPlayers()[0].initIndex);
    EXPECT_EQ(1, server.GetPlayers()[1].initIndex);
    // The server's allocator knows who owns what; the client's answers for its own batches.
    EXPECT_EQ(2, server.GetViewIDAllocator().FindOwner(NetworkViewID::Allocated(149)));
    // 400 / 50 is batch 8, which nobody was given, so the server answers -1. Id 149 above lies in
    // batch 2 and so belongs to player 2.
    EXPECT_EQ(-1, server.GetViewIDAllocator().FindOwner(NetworkViewID::Allocated(400)));
    EXPECT_EQ(2, second.GetViewIDAllocator().FindOwner(NetworkViewID::Allocated(149)));
    // Id 10 lies in the first client's batch 0. The second client does not know that owner and
    // answers 0, not the -1 a server gives for an unassigned id.
    EXPECT_EQ(0, second.GetViewIDAllocator().FindOwner(NetworkViewID::Allocated(10)));
    // A scene id with the number of an owned id is still no allocated id, so the batches are not
    // consulted for its owner.
    EXPECT_EQ(0, second.GetViewIDAllocator().FindOwner(NetworkViewID::Scene(149, 1)));
}

TEST(NetworkConnection, ADisconnectIsAnnouncedAndTheInitIndexReused)
{
    Peers peers;
    NetworkManager& server = peers.Server(kPort);
    NetworkManager& first = peers.Client(kPort);
    NetworkManager& second = peers.Client(kPort);
    // The first client holds id 1 and init index 0. Leaving frees the index but not the id, which
    // the third client shows below.
    first.Disconnect(0, true);
    peers.Pump();
    const auto& notes = peers.Notifications(server);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ("OnPlayerDisconnected", notes.back().name);
    EXPECT_EQ(1, notes.back().argument);
    EXPECT_EQ(1u, server.GetPlayers().size());
    EXPECT_EQ("OnDisconnectedFromServer", peers.Messages(first).back());
    EXPECT_EQ(kDisconnected, first.GetPeerType());

    NetworkManager& third = peers.Client(kPort);
    // Player ids go on counting after someone leaves, so an id from before cannot come to mean
    // another player.
    EXPECT_EQ(3, third.GetPlayerID());
    // The newest player is last in the list, and it got the index the first client gave back.
    EXPECT_EQ(0, server.GetPlayers().back().initIndex);

    // The server going away reaches the client as a disconnection.
    server.Disconnect(0, true);
    peers.Pump();
    EXPECT_EQ("OnDisconnectedFromServer", peers.Messages(second).back());
    EXPECT_EQ(kDisconnected, second.GetPeerType());
    // The client forgets its player entries too when the server goes, so nothing from the old
    // session is carried over.
    EXPECT_TRUE(second.GetPlayers().empty());
}

TEST(NetworkConnection, WorksOverRealDatagrams)
{
    Peers peers(RakNet::Backend::kENet);
    NetworkManager& server = peers.Server(kPort + 50);
    NetworkManager& client = peers.Client(kPort + 50, false);
    // Real datagrams take time to arrive, so each step waits for its own message instead of
    // relying on a fixed number of rounds.
    ASSERT_TRUE(peers.WaitFor(client, "OnConnectedToServer"));
    ASSERT_TRUE(peers.WaitFor(server, "OnPlayerConnected"));
    EXPECT_EQ(1, client.GetPlayerID());
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), Batches(client));
    client.Disconnect(100, true);
    ASSERT_TRUE(peers.WaitFor(server, "OnPlayerDisconnected"));
    EXPECT_TRUE(server.GetPlayers().empty());
}

TEST(NetworkConnection, DisconnectingWhileDisconnectedSendsNothing)
{
    Peers peers;
    NetworkManager& idle = peers.Make();
    // The manager was not connected to anything, so there is no session whose end could be
    // announced.
    idle.Disconnect(0, true);
    EXPECT_TRUE(peers.Messages(idle).empty());
}

TEST(NetworkConnection, ConnectWithoutAStartedPeerReportsMinusThree)
{
    Peers peers;
    NetworkManager& idle = peers.Make();
    LogCapture log;
    // Connect reports this at once through its return value. Failures that come from the other
    // side arrive later as a notification, as the password test shows.
    EXPECT_EQ(-3, idle.Connect("127.0.0.1", kPort, ""));
    EXPECT_TRUE(log.Contains("Failed to connect. This is caused by an incorrect parameters"));
    // The same call on the same stopped peer now goes by way of the proxy and has its own code and
    // its own line.
    idle.SetUseProxy(true);
    EXPECT_EQ(-2, idle.Connect("127.0.0.1", kPort, ""));
    EXPECT_TRUE(log.Contains("Failed to connect to proxy server at"));
}

TEST(NetworkConnection, AWrongPasswordAndAMissingServerAreFailuresToConnect)
{
    Peers peers;
    NetworkManager& server = peers.Server(kPort);
    // The length counts the two characters without the terminator.
    server.GetPeer()->SetIncomingPassword("pw", 2);
    NetworkManager& client = peers.Make();
    // Started by hand instead of through peers.Client, because this client is meant to be turned
    // away.
    ASSERT_TRUE(client.GetPeer()->Startup(0, 0));
    LogCapture log;
    // 0 only means that the attempt has begun; the refusal is known after pumping.
    ASSERT_EQ(0, client.Connect("127.0.0.1", kPort, "no"));
    peers.Pump();
    ASSERT_FALSE(peers.Notifications(client).empty());
    EXPECT_EQ("OnFailedToConnect", peers.Notifications(client).back().name);
    EXPECT_EQ(23, peers.Notifications(client).back().argument);
    EXPECT_TRUE(log.Contains("The remote system is using a password"));

    // The same client tries again after its refusal, so the first failure must have left it able
    // to connect.
    ASSERT_EQ(0, client.Connect("127.0.0.1", kPort + 1, ""));
    peers.Pump();
    // The list is not cleared between the two attempts. If the second failure were not reported,
    // the last entry would still be 23 and the check would fail.
    EXPECT_EQ(15, peers.Notifications(client).back().argument);
    EXPECT_TRUE(log.Contains("The connection request to 127.0.0.1:25001 failed"));
}

// Injected kit events: the dispatch by id, the always-logged lines and the failures they report.
TEST(NetworkDispatch, KitEventsGiveTheirLinesAndNotifications)
{
    // A packet as it comes from the kit, with its id in the first byte, the text it must log and
    // the failure it must report.
    struct Case
    {
        std::vector<unsigned char> packet;
        const char* line;
        int failure; // OnFailedToConnect argument, or 0 for none
    };
    // Ids 69 and 71 carry the target as eight bytes, high byte first, so the last byte gives 7.
    // For 73 one bit after the id tells the sides apart: 0x80 sets it and gives a failure on the
    // initiating side, while the bare id has no bit to read, counts as receiving and reports
    // nothing. The ids without a handler must be logged as unhandled, not dropped in silence.
    const Case cases[] = {
        {{16}, "because this system is already connected", 16},
        {{18}, "is not accepting new connections.", 18},
        {{21}, "We preset an RSA public key", 21},
        {{22}, "We are banned from the system", 22},
        {{26}, "A packet has been tampered with in transit.", 0},
        {{69, 0, 0, 0, 0, 0, 0, 0, 7}, "NAT target 7 not connected to NAT facilitator", 69},
        {{71, 0, 0, 0, 0, 0, 0, 0, 7}, "Connection to target 7 lost", 71},
        {{73, 0x80}, "Initiating NAT punchthrough attempt to target", 73},
        {{73}, "Receiving NAT punchthrough attempt from target", 0},
        {{27, 1, 2}, "Unhandled message 27 from", 0},
        {{0}, "Unhandled message 0 from", 0},
        {{134, 1}, "Unhandled message 134 from", 0},
        {{28}, "Received pong from", 0},
    };
    Peers peers;
    NetworkManager& client = peers.Make();
    // A peer that is started but not connected is enough, since the packets are put straight into
    // its queue.
    ASSERT_TRUE(client.GetPeer()->Startup(0, 0));
    for (const Case& c : cases)
    {
        // A new capture for each case, so a line from an earlier one cannot satisfy this check.
        LogCapture log;
        // Cleared for the same reason; the checks below expect exactly one entry or none.
        peers.Notifications(client).clear();
        client.GetPeer()->PushPacket(c.packet.data(), unsigned(c.packet.size()), RakNet::SystemAddress("127.0.0.1", 9),
                                     RakNet::RakNetGUID(5));
        client.NetworkUpdate();
        EXPECT_TRUE(log.Contains(c.line)) << c.line;
        if (c.failure != 0)
        {
            ASSERT_EQ(1u, peers.Notifications(client).size()) << c.line;
            EXPECT_EQ(c.failure, peers.Notifications(client)[0].argument) << c.line;
        }
        else
            EXPECT_TRUE(peers.Notifications(client).empty()) << c.line;
    }
}

TEST(NetworkDispatch, StoppingTheQueueLeavesTheRestForLater)
{
    Peers peers;
    NetworkManager& client = peers.Make();
    ASSERT_TRUE(client.GetPeer()->Startup(0, 0));
    const unsigned char failed = 18;
    for (int i = 0; i < 3; ++i)
        client.GetPeer()->PushPacket(&failed, 1, RakNet::SystemAddress("127.0.0.1", 9), RakNet::RakNetGUID(5));
    // The sink stops the queue from inside the first notification, so the stop has to take effect
    // between two packets of the same update.
    client.SetMessageSink([&client](const MessageIdentifier&, bool, int) { client.SetMessageQueueRunning(false); });
    LogCapture log;
    client.NetworkUpdate();
    EXPECT_EQ(1u, log.CountContaining("not accepting new connections"));
    // With the queue stopped, an update handles nothing, and the two packets left stay where they
    // are.
    client.NetworkUpdate();
    EXPECT_EQ(1u, log.CountContaining("not accepting new connections"));
    // The sink is still installed, so the next packet stops the queue again. That is why the count
    // goes to 2 and not to 3.
    client.SetMessageQueueRunning(true);
    client.NetworkUpdate();
    EXPECT_EQ(2u, log.CountContaining("not accepting new connections"));
}

TEST(NetworkDispatch, AProxyAnswerWithoutPortReportsMinusOne)
{
    Peers peers;
    NetworkManager& server = peers.Server(kPort);
    const unsigned char none[] = {136, 0, 0, 0, 1, 0, 0};
    // The last two bytes are the port, high byte first: 0x30, 0x39 is 48 * 256 + 57 = 12345. In
    // the packet above they are 0, which means that no port was given.
    const unsigned char granted[] = {136, 0, 0, 0, 1, 0x30, 0x39};
    server.GetPeer()->PushPacket(none, sizeof(none), RakNet::SystemAddress("127.0.0.1", 9), RakNet::RakNetGUID(1));
    server.NetworkUpdate();
    server.GetPeer()->PushPacket(granted, sizeof(granted), RakNet::SystemAddress("127.0.0.1", 9), RakNet::RakNetGUID(1));
    server.NetworkUpdate();
    ASSERT_EQ(2u, peers.Notifications(server).size());
    // Both answers use the same notification, and the argument tells them apart: -1 without a port
    // and -2 with one.
    EXPECT_EQ(-1, peers.Notifications(server)[0].argument);
    EXPECT_EQ(-2, peers.Notifications(server)[1].argument);
    EXPECT_EQ(12345, server.GetRelayPort());
}

TEST(NetworkDispatch, ADisconnectionFromTheOldMasterServerIsExpected)
{
    Peers peers;
    NetworkManager& server = peers.Server(kPort);
    // Has to be the very address the lost connection is reported from, port included, for the
    // event to count as expected.
    server.SetOldMasterServerAddress(RakNet::SystemAddress("127.0.0.1", 23466));
    const unsigned char lost = 20;
    LogCapture log;
    server.GetPeer()->PushPacket(&lost, 1, RakNet::SystemAddress("127.0.0.1", 23466), RakNet::RakNetGUID(1));
    server.NetworkUpdate();
    // Nothing at all may be logged here, while a lost connection to another peer would be news for
    // the user.
    EXPECT_EQ(0u, log.Count());
    EXPECT_TRUE(peers.Notifications(server).empty());
}

// Refused input leaves the peers running: the next frame still connects a player.
TEST(NetworkSenders, RefusedMessagesChangeNothing)
{
    Peers peers;
    NetworkManager& server = peers.Server(kPort);
    NetworkManager& client = peers.Client(kPort);
    // The server as the client itself knows it. Using it as the sender gets a message past the
    // sender check, which the oversized batch count below needs.
    const RakNet::SystemAddress serverAddress = client.GetServerAddress();
    LogCapture log;

    // A second init request from a registered address: no entry, no batches.
    RakNet::BitStream request;
    // Written by hand: the id 131 and a 32-bit number. The client already sent such a request when
    // it joined, so this one is a repeat.
    request.Write(static_cast<unsigned char>(131));
    request.Write(int32_t(1));
    ASSERT_TRUE(client.GetPeer()->Send(&request, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, serverAddress,
                                       false));
    peers.Pump();
    EXPECT_EQ(1u, server.GetPlayers().size());
    // Still the two batches from joining; a repeated request must not use up more ids.
    EXPECT_EQ(2u, server.GetViewIDAllocator().GetAllocatedBatches().size());
    EXPECT_TRUE(log.Contains("Repeated connection request"));

    // An initialisation message from someone else than the server this client joined.
    const unsigned char fakeInit[] = {129, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 50, 0, 0, 0, 0};
    // The message is complete and announces no batches, so the sender's address is the reason it
    // is refused.
    client.GetPeer()->PushPacket(fakeInit, sizeof(fakeInit), RakNet::SystemAddress("127.0.0.1", 4444),
                                 RakNet::RakNetGUID(3));
    client.NetworkUpdate();
    EXPECT_EQ(1, client.GetPlayerID());
    EXPECT_TRUE(log.Contains("is not the server this client connected to"));

    // A batch count far beyond the message's bits, from the real server address.
    const unsigned char hugeInit[] = {129, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 50, 0x7F, 0xFF, 0xFF, 0xFF};
    // The last four bytes announce 2147483647 batches and nothing follows them. The count has to
    // be checked against the bits left before anything is read or reserved for it.
    client.GetPeer()->PushPacket(hugeInit, sizeof(hugeInit), serverAddress, RakNet::RakNetGUID(3));
    client.NetworkUpdate();
    EXPECT_EQ(1, client.GetPlayerID());
    EXPECT_TRUE(log.Contains("batches announced"));

    // A relayed message without a proxy configured.
    const unsigned char relayed[] = {135, 0x80, 0xFF, 0xFF, 0xFE, 0, 9, 131, 0, 0, 0, 1};
    // Inside the relay header is the same 131 request as above. If it were unwrapped, the server
    // would gain a second player.
    server.GetPeer()->PushPacket(relayed, sizeof(relayed), RakNet::SystemAddress("127.0.0.1", 4444),
                                 RakNet::RakNetGUID(3));
    server.NetworkUpdate();
    EXPECT_EQ(1u, server.GetPlayers().size());
    EXPECT_TRUE(log.Contains("it is not the relay proxy"));

    NetworkManager& late = peers.Client(kPort);
    // The next number after 1, so the refused requests did not use up a player id.
    EXPECT_EQ(2, late.GetPlayerID());
}

TEST(NetworkLogLevels, InfoNeedsLevelOneAndErrorsAlwaysShow)
{
    Peers peers;
    NetworkManager& manager = peers.Make();
    EXPECT_EQ(15.0f, manager.GetSendRate());
    LogCapture log;
    manager.NetworkInfo(nullptr, "info %d", 1);
    manager.NetworkLog(nullptr, "detail %d", 2);
    manager.NetworkError(nullptr, "error %d", 3);
    manager.NetworkWarning(nullptr, "warning %d", 4);
    // At the level a new manager starts with, the first two kinds are silent, while errors and
    // warnings do not depend on the level.
    EXPECT_FALSE(log.Contains("info 1"));
    EXPECT_FALSE(log.Contains("detail 2"));
    EXPECT_TRUE(log.Contains("error 3"));
    EXPECT_TRUE(log.Contains("warning 4"));
    // Level 2 lets both through. The new numbers in the texts keep these lines apart from the
    // suppressed ones.
    manager.SetDebugLevel(2);
    manager.NetworkInfo(nullptr, "info %d", 5);
    manager.NetworkLog(nullptr, "detail %d", 6);
    EXPECT_TRUE(log.Contains("info 5"));
    EXPECT_TRUE(log.Contains("detail 6"));
}

TEST(NetworkLifecycle, QuitWithoutARequestChangesNothing)
{
    Peers peers;
    NetworkManager& server = peers.Server(kPort);
    // Without an earlier request to quit, the server must keep running, so its peer type is
    // checked afterwards.
    server.NetworkOnApplicationQuit();
    EXPECT_EQ(kServer, server.GetPeerType());
}
} // namespace network_manager_tests
