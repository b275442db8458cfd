// The server's relay modes, the call buffer with its replay to late joiners,
// removal of buffered calls, and who may ask for it.
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/Tests/NetworkTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <map>

namespace network_rpc_tests
{
using network_tests::Peers;

const int kPort = 25100;

// One call as a client received it: the number that tells it apart from others and the time it
// carried.
struct Received
{
    uint32_t tag;
    RakNet::RakNetTime timestamp;
};
// Shared by every test in this file and not emptied by itself. A new peer can get the address of a
// destroyed one, so a test that reads the map has to clear it first.
std::map<RakNet::RakPeerInterface*, std::vector<Received>>& Calls()
{
    static std::map<RakNet::RakPeerInterface*, std::vector<Received>> s_Calls;
    return s_Calls;
}

// Registered as a plain function, so it cannot carry a test's state with it. It finds the
// receiving client through the recipient and files the call under that peer.
void RecordCall(RakNet::RPCParameters* parameters)
{
    RakNet::BitStream stream;
    // The false says that the bits are not right-aligned, which matches how they lie in the call's
    // input.
    stream.WriteBits(parameters->input, parameters->numberOfBitsOfData, false);
    uint32_t tag = 0;
    stream.Read(tag);
    Calls()[parameters->recipient].push_back(Received{tag, parameters->remoteTimestamp});
}

// The smallest useful set of parameters: one 32-bit number that RecordCall reads back.
RakNet::BitStream Tagged(uint32_t tag)
{
    RakNet::BitStream stream;
    stream.Write(tag);
    return stream;
}

NetworkManager& ListeningClient(Peers& peers)
{
    NetworkManager& client = peers.Client(kPort, false);
    // Registered before pumping, because buffered calls are replayed while the client joins and
    // would otherwise find no handler.
    client.GetPeer()->RegisterAsRemoteProcedureCall("TestCall", RecordCall);
    peers.Pump();
    return client;
}

TEST(NetworkRelay, ModesForwardAndBufferAsTheyShould)
{
    struct Case
    {
        int mode;
        bool forwarded;
        bool buffered;
    };
    // In this table 4 adds buffering, and 1 or 2 in the rest forwards the call: 5 is 4 + 1 and
    // does both, while 4 alone only stores it. Mode 3 does neither, so the low part cannot be read
    // as two independent bits.
    const Case cases[] = {{0, false, false}, {1, true, false}, {2, true, false}, {3, false, false},
                          {4, false, true},  {5, true, true},   {6, true, true}};
    for (const Case& c : cases)
    {
        Calls().clear();
        // A new session for each mode, so the buffer starts empty and the counts below belong to
        // this mode.
        Peers peers;
        NetworkManager& server = peers.Server(kPort);
        NetworkManager& sender = ListeningClient(peers);
        NetworkManager& other = ListeningClient(peers);
        // The sender connected first and is therefore the first entry. The relay is called on the
        // server directly, and this address is what marks the call as the sender's.
        const RakNet::SystemAddress senderAddress = server.GetPlayers()[0].playerAddress;
        RakNet::BitStream parameters = Tagged(uint32_t(c.mode));
        server.PeformRPCRelayAll("TestCall", c.mode, NetworkViewID(), 0, 777, senderAddress, parameters);
        peers.Pump();
        // Looking up a peer that received nothing adds an empty list, so absence and emptiness
        // read the same.
        EXPECT_TRUE(Calls()[sender.GetPeer()].empty()) << c.mode; // never back to its sender
        ASSERT_EQ(c.forwarded ? 1u : 0u, Calls()[other.GetPeer()].size()) << c.mode;
        if (c.forwarded)
        {
            EXPECT_EQ(777u, Calls()[other.GetPeer()][0].timestamp) << "keeps the sender's time";
        }
        ASSERT_EQ(c.buffered ? 1u : 0u, server.GetRPCBuffer().size()) << c.mode;
        if (c.buffered)
        {
            // The first client to join has player id 1, so the buffer records who sent the call
            // and not the server.
            EXPECT_EQ(1, server.GetRPCBuffer().front().playerIndex);
        }
    }
}

TEST(NetworkRelay, DisconnectedAndGroupFilteredPlayersGetNothing)
{
    Calls().clear();
    Peers peers;
    NetworkManager& server = peers.Server(kPort);
    NetworkManager& first = ListeningClient(peers);
    NetworkManager& second = ListeningClient(peers);
    // Groups are taken modulo 32, and 33 % 32 = 1. The mask has every bit except bit 1.
    server.GetPlayers()[0].sendGroups = ~(1u << 1); // group 33 is group 1
    // Set by hand while the connection is still up, so only the flag can keep the call from this
    // player.
    server.GetPlayers()[1].disconnected = true;
    RakNet::BitStream parameters = Tagged(1);
    server.BroadcastRPC("TestCall", &parameters, RakNet::HIGH_PRIORITY, RakNet::UNASSIGNED_SYSTEM_ADDRESS, nullptr,
                        33);
    peers.Pump();
    EXPECT_TRUE(Calls()[first.GetPeer()].empty());
    EXPECT_TRUE(Calls()[second.GetPeer()].empty());
    // Group 2 still has its bit in the first player's mask. This call arrives, which shows that
    // the first one was held back by its group and not by a broken setup.
    server.BroadcastRPC("TestCall", &parameters, RakNet::HIGH_PRIORITY, RakNet::UNASSIGNED_SYSTEM_ADDRESS, nullptr, 2);
    peers.Pump();
    EXPECT_EQ(1u, Calls()[first.GetPeer()].size());
}

TEST(NetworkBuffer, ALateJoinerGetsEveryBufferedCallInOrderWithOneTime)
{
    Calls().clear();
    Peers peers;
    NetworkManager& server = peers.Server(kPort);
    // Stored before any client exists, so the replay is the only way these calls can reach one.
    for (uint32_t tag : {10u, 20u, 30u})
    {
        RakNet::BitStream parameters = Tagged(tag);
        server.AddRPC("TestCall", 0, NetworkViewID(), 0, parameters);
    }
    NetworkManager& late = ListeningClient(peers);
    const auto& calls = Calls()[late.GetPeer()];
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ(10u, calls[0].tag);
    EXPECT_EQ(20u, calls[1].tag);
    EXPECT_EQ(30u, calls[2].tag);
    // The whole replay carries one time, and the next check makes sure that it is not simply a
    // missing one.
    EXPECT_EQ(calls[0].timestamp, calls[2].timestamp);
    EXPECT_NE(0u, calls[0].timestamp);
}

TEST(NetworkBuffer, RemovalMatchesGroupViewAndPlayer)
{
    Peers peers;
    NetworkManager& server = peers.Server(kPort);
    // The removal count is logged as information, which a new manager keeps to itself.
    server.SetDebugLevel(1);
    RakNet::BitStream parameters = Tagged(1);
    // Three calls that differ in view and group: A has view 5 in group 0, B view 6 in group 1, and
    // C view 6 in group 33.
    server.AddRPC("A", 1, NetworkViewID::Allocated(5), 0, parameters);
    server.AddRPC("B", 2, NetworkViewID::Allocated(6), 1, parameters);
    server.AddRPC("C", 1, NetworkViewID::Allocated(6), 33, parameters);
    LogCapture log;
    // -1 and an unset view match everything, but a group mask of 0 matches no group, so nothing
    // goes.
    server.RemoveRPCs(-1, NetworkViewID(), 0);
    EXPECT_EQ(3u, server.GetRPCBuffer().size());
    EXPECT_TRUE(log.Contains("0 RPC function were removed with RemoveRPC"));
    // View and group must both match. B and C share view 6 and end up on bit 1, while A differs in
    // both.
    server.RemoveRPCs(-1, NetworkViewID::Allocated(6), 1u << 1); // group 1 takes group 33 too
    ASSERT_EQ(1u, server.GetRPCBuffer().size());
    EXPECT_EQ("A", server.GetRPCBuffer().front().name);
    // With every group bit set and no view or player named, the whole buffer is emptied; only A is
    // left to be counted.
    server.RemoveRPCs(-1, NetworkViewID(), 0xFFFFFFFFu);
    EXPECT_TRUE(server.GetRPCBuffer().empty());
    EXPECT_TRUE(log.Contains("1 RPC function were removed with RemoveRPC"));
}

TEST(NetworkBuffer, AClientAsksTheServerAndMayRemoveOnlyItsOwnCalls)
{
    Peers peers;
    NetworkManager& server = peers.Server(kPort);
    NetworkManager& client = peers.Client(kPort);
    RakNet::BitStream parameters = Tagged(1);
    server.AddRPC("Mine", 1, NetworkViewID(), 0, parameters);
    server.AddRPC("Theirs", 2, NetworkViewID(), 0, parameters);
    // Goes into the client's own buffer and would match its second request, so the last check can
    // tell whether anything was removed locally.
    client.AddRPC("Local", 1, NetworkViewID(), 0, parameters);
    LogCapture log;
    // The client is player 1 and asks for player 2's calls. The request does reach the server,
    // which refuses it there.
    client.RemoveRPCs(2, NetworkViewID(), 0xFFFFFFFFu);
    peers.Pump();
    EXPECT_EQ(2u, server.GetRPCBuffer().size());
    EXPECT_TRUE(log.Contains("only the owner may remove its calls"));
    // The same request for its own calls succeeds and leaves those of player 2 alone.
    client.RemoveRPCs(1, NetworkViewID(), 0xFFFFFFFFu);
    peers.Pump();
    ASSERT_EQ(1u, server.GetRPCBuffer().size());
    EXPECT_EQ("Theirs", server.GetRPCBuffer().front().name);
    EXPECT_EQ(1u, client.GetRPCBuffer().size()) << "a client removes nothing locally";
}

TEST(NetworkBuiltInCalls, BatchRequestsAreAnsweredToPlayersOnly)
{
    Peers peers;
    NetworkManager& server = peers.Server(kPort);
    NetworkManager& client = peers.Client(kPort);
    // The request has no parameters, so the data is null and its length 0.
    ASSERT_TRUE(client.GetPeer()->RPC(kRequestBatchCall, nullptr, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0,
                                      client.GetServerAddress(), false, nullptr, 0, nullptr));
    peers.Pump();
    // Batches 0 and 1 came with joining; the answer appends the next free one, 2.
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}), client.GetViewIDAllocator().GetReceivedBatches());
    EXPECT_EQ(3u, server.GetViewIDAllocator().GetAllocatedBatches().size());

    // A batch that does not come from the server is refused.
    LogCapture log;
    RakNet::BitStream batch = Tagged(9);
    RakNet::BitStream call;
    // The call is put together by hand in the order the receiver reads it: id, name length, name,
    // one flag bit, the number of parameter bits and the parameters.
    call.Write(static_cast<unsigned char>(RakNet::ID_RPC));
    call.Write(static_cast<unsigned char>(std::strlen(kReceiveBatchCall)));
    call.WriteBytes(kReceiveBatchCall, std::strlen(kReceiveBatchCall));
    call.WriteBit(false);
    // Has to match what follows: the batch is a single 32-bit number.
    call.Write(uint32_t(32));
    call.Write(batch);
    // The flag bit leaves the stream one bit past a byte boundary, so the byte count is rounded up
    // and the last byte has seven unused bits.
    client.GetPeer()->PushPacket(call.GetData(), unsigned(call.GetNumberOfBytesUsed()),
                                 RakNet::SystemAddress("127.0.0.1", 4444), RakNet::RakNetGUID(1));
    client.NetworkUpdate();
    EXPECT_TRUE(log.Contains("Failed receiving RPC batch index"));
    // The forged batch 9 was not added to the three the server gave out.
    EXPECT_EQ(3u, client.GetViewIDAllocator().GetReceivedBatches().size());
}
} // namespace network_rpc_tests
