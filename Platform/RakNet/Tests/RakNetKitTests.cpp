// The kit stand-in: bit order and byte order of the stream, the peer's
// handshake, refusals and named calls over both backends.
#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/RakPeerInterface.h"
#include "Platform/RakNet/StringCompressor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace raknet_kit_tests
{
using namespace RakNet;

// Copies the used bytes, a partly filled last byte included, so the padding bits take part in the
// comparisons too.
std::vector<unsigned char> Bytes(const BitStream& stream)
{
    return std::vector<unsigned char>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

TEST(KitBitStream, BitsAreMostSignificantFirstAndNumbersBigEndian)
{
    BitStream stream;
    stream.Write1();
    stream.Write(uint32_t(0x01020304));
    EXPECT_EQ(33u, stream.GetNumberOfBitsUsed());
    // The leading 1 pushes the number one bit to the right: 01 02 03 04 becomes 80 81 01 82, and
    // its last bit, a 0, opens the fifth byte.
    EXPECT_EQ((std::vector<unsigned char>{0x80, 0x81, 0x01, 0x82, 0x00}), Bytes(stream));
    bool bit = false;
    uint32_t value = 0;
    ASSERT_TRUE(stream.ReadBit(bit));
    ASSERT_TRUE(stream.Read(value));
    EXPECT_TRUE(bit);
    EXPECT_EQ(0x01020304u, value);
    EXPECT_FALSE(stream.ReadBit(bit)); // nothing past the written bits
}

TEST(KitBitStream, RightAlignedBitsTakeTheLowBitsOfTheLastByte)
{
    BitStream stream;
    const unsigned char value[2] = {0xAB, 0x2D}; // 14 bits of 0x2DAB: low byte, then bits 13..8
    stream.WriteBits(value, 14, true);
    // The first byte goes in whole. Of 0x2D only the low six bits, 101101, are written, and they
    // land at the top of the second byte: 10110100, or 0xB4.
    EXPECT_EQ((std::vector<unsigned char>{0xAB, 0xB4}), Bytes(stream));
    unsigned char back[2] = {};
    // Reading with the same flag moves the six bits back down to the low end, which gives 0x2D
    // again and not 0xB4.
    ASSERT_TRUE(stream.ReadBits(back, 14, true));
    EXPECT_EQ(0xAB, back[0]);
    EXPECT_EQ(0x2D, back[1]);
}

TEST(KitBitStream, AShortReadFailsAndKeepsThePosition)
{
    BitStream stream;
    stream.Write(uint16_t(7));
    uint32_t value = 0;
    // Only 16 bits are there and 32 are asked for. The offset must still be 0 afterwards, so that
    // the smaller read below finds its number whole.
    EXPECT_FALSE(stream.Read(value));
    EXPECT_EQ(0u, stream.GetReadOffset());
    uint16_t small = 0;
    EXPECT_TRUE(stream.Read(small));
    EXPECT_EQ(7, small);
}

TEST(KitStringCompressor, RoundTripsAndRefusesATruncatedString)
{
    BitStream stream;
    stream.WriteBit(true); // unaligned on purpose
    StringCompressor::Instance()->EncodeString("hello", 4096, &stream);
    // Steps over the marker bit, so that decoding begins where the length was written.
    stream.IgnoreBits(1);
    char text[4096];
    ASSERT_TRUE(StringCompressor::Instance()->DecodeString(text, 4096, &stream));
    EXPECT_STREQ("hello", text);

    BitStream truncated;
    // Announces 50 characters, 400 bits, but only 24 bits follow.
    truncated.Write(uint16_t(50));
    truncated.WriteBytes("abc", 3);
    EXPECT_FALSE(StringCompressor::Instance()->DecodeString(text, 4096, &truncated));
    // The buffer still held "hello" from the first half, so an empty string here shows that a
    // failed decode clears its output.
    EXPECT_STREQ("", text);
}

TEST(KitAddresses, RelayFormComplementsTheDottedAddress)
{
    BitStream stream;
    WriteRelayAddress(stream, SystemAddress("127.0.0.1", 0x1234));
    // Each address byte is inverted: 127 (0x7F) becomes 0x80, 0 becomes 0xFF and 1 becomes 0xFE.
    // The port stays as it is, high byte first; 0x1234 is the 4660 read back below.
    EXPECT_EQ((std::vector<unsigned char>{0x80, 0xFF, 0xFF, 0xFE, 0x12, 0x34}), Bytes(stream));
    SystemAddress back;
    ASSERT_TRUE(ReadRelayAddress(stream, back));
    EXPECT_EQ("127.0.0.1:4660", back.ToString());
}

// Polls both peers until the condition holds or the bound runs out.
struct PeerPair
{
    // The peers are created but not started: each test calls Startup itself, since ports and
    // capacities differ.
    explicit PeerPair(Backend backend)
        : server(RakPeerInterface::GetInstance(backend)), client(RakPeerInterface::GetInstance(backend))
    {
    }
    // Runs also when a failed ASSERT leaves the test early, so the peers are destroyed and do not
    // linger into the next test.
    ~PeerPair()
    {
        RakPeerInterface::DestroyInstance(client);
        RakPeerInterface::DestroyInstance(server);
    }
    // Polls both peers, keeping every packet, until the peer has received one
    // with the id (bounded in count and time).
    int WaitFor(RakPeerInterface* peer, unsigned char id, std::vector<std::vector<unsigned char>>* seen = nullptr)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (int round = 0; round < 5000 && std::chrono::steady_clock::now() < deadline; ++round)
        {
            // Both peers are polled although only one is waited for: a peer works only inside its
            // calls, so a handshake would stall if the other side were left alone.
            for (RakPeerInterface* each : {server, client})
                while (Packet* packet = each->Receive())
                {
                    // The bytes are copied because the packet goes back to its peer right after.
                    received[each].push_back(
                        {std::vector<unsigned char>(packet->data, packet->data + packet->length), packet->systemAddress});
                    each->DeallocatePacket(packet);
                }
            auto& list = received[peer];
            // The cursor is held by reference and outlives the call, so the next wait for this
            // peer resumes where this one stopped. Packets passed over on the way to a match are
            // not looked at again, so waits must follow the order of arrival. The other peer's
            // packets stay in its own list until it is waited for.
            for (size_t& next = cursor[peer]; next < list.size(); ++next)
            {
                if (seen != nullptr)
                    seen->push_back(list[next].bytes);
                // Set for each packet looked at; after a match it names the sender of the matching
                // one.
                lastSender = list[next].sender;
                if (!list[next].bytes.empty() && list[next].bytes[0] == id)
                {
                    // The return skips the loop's own increment. Without this step a second wait
                    // for the same id would find the same packet again.
                    ++next;
                    return id;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // No id can equal -1, since ids are unsigned bytes, so a timeout fails the caller's
        // comparison.
        return -1;
    }
    struct Received
    {
        std::vector<unsigned char> bytes;
        SystemAddress sender;
    };
    std::map<RakPeerInterface*, std::vector<Received>> received;
    // A peer without an entry gets 0 on first use, so its first wait starts at the front of its
    // list.
    std::map<RakPeerInterface*, size_t> cursor;
    RakPeerInterface* server;
    RakPeerInterface* client;
    SystemAddress lastSender;
};

// The parameter is the backend: each TEST_P below runs once for every value listed in the
// instantiation.
class KitPeer : public ::testing::TestWithParam<Backend>
{
};

// The base ports of the backends lie 100 apart and the tests add 0 to 3 to them, so that no two
// tests listen on the same port. The full-server test over ENet, for example, listens on 31102.
unsigned short TestPort(Backend backend)
{
    return backend == Backend::kLoopback ? 31000 : 31100;
}

TEST_P(KitPeer, ConnectsSendsAndDisconnects)
{
    PeerPair pair(GetParam());
    ASSERT_TRUE(pair.server->Startup(2, TestPort(GetParam())));
    ASSERT_TRUE(pair.client->Startup(0, 0));
    // True says only that the attempt has begun; the two waits below see it through.
    ASSERT_TRUE(pair.client->Connect("127.0.0.1", TestPort(GetParam()), nullptr, 0));
    ASSERT_EQ(ID_CONNECTION_REQUEST_ACCEPTED, pair.WaitFor(pair.client, ID_CONNECTION_REQUEST_ACCEPTED));
    // The wait for the client polled the server as well, so this packet may have been collected
    // already. It is still found, because the server's cursor has not moved yet.
    ASSERT_EQ(ID_NEW_INCOMING_CONNECTION, pair.WaitFor(pair.server, ID_NEW_INCOMING_CONNECTION));
    // The last wait was the server's, so lastSender is the client's address as the server sees it.
    EXPECT_EQ(pair.client->GetInternalID(), pair.lastSender);
    EXPECT_EQ(pair.client->GetMyGUID(), pair.server->GetGuidFromSystemAddress(pair.lastSender));

    const SystemAddress server("127.0.0.1", TestPort(GetParam()));
    BitStream message;
    message.Write(static_cast<unsigned char>(131));
    message.Write(int32_t(1));
    ASSERT_TRUE(pair.client->Send(&message, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server, false));
    std::vector<std::vector<unsigned char>> seen;
    ASSERT_EQ(131, pair.WaitFor(pair.server, 131, &seen));
    // The id byte, then the number 1 in four bytes, high byte first. The match is the last entry
    // in seen because WaitFor returns as soon as it has added it.
    EXPECT_EQ((std::vector<unsigned char>{131, 0, 0, 0, 1}), seen.back());

    pair.client->CloseConnection(server, true, 0, LOW_PRIORITY);
    EXPECT_EQ(ID_DISCONNECTION_NOTIFICATION, pair.WaitFor(pair.server, ID_DISCONNECTION_NOTIFICATION));
}

TEST_P(KitPeer, AWrongPasswordIsRefused)
{
    PeerPair pair(GetParam());
    ASSERT_TRUE(pair.server->Startup(2, TestPort(GetParam()) + 1));
    pair.server->SetIncomingPassword("secret", 6);
    ASSERT_TRUE(pair.client->Startup(0, 0));
    ASSERT_TRUE(pair.client->Connect("127.0.0.1", TestPort(GetParam()) + 1, "guess", 5));
    EXPECT_EQ(ID_INVALID_PASSWORD, pair.WaitFor(pair.client, ID_INVALID_PASSWORD));
    // A refused client must not take up one of the server's two places.
    EXPECT_EQ(0, pair.server->NumberOfConnections());
}

TEST_P(KitPeer, AFullServerRefusesAndAMissingOneFails)
{
    PeerPair pair(GetParam());
    // A capacity of 0 makes the server full from the start, so no other client is needed to fill
    // it.
    ASSERT_TRUE(pair.server->Startup(0, TestPort(GetParam()) + 2));
    ASSERT_TRUE(pair.client->Startup(0, 0));
    ASSERT_TRUE(pair.client->Connect("127.0.0.1", TestPort(GetParam()) + 2, nullptr, 0));
    EXPECT_EQ(ID_NO_FREE_INCOMING_CONNECTIONS, pair.WaitFor(pair.client, ID_NO_FREE_INCOMING_CONNECTIONS));
    if (GetParam() == Backend::kLoopback)
    {
        // No peer in this test listens on this port. The earlier refusal lies behind the client's
        // cursor, so the wait looks only at what came after it.
        ASSERT_TRUE(pair.client->Connect("127.0.0.1", TestPort(GetParam()) + 3, nullptr, 0));
        EXPECT_EQ(ID_CONNECTION_ATTEMPT_FAILED, pair.WaitFor(pair.client, ID_CONNECTION_ATTEMPT_FAILED));
    }
}

// The lambda names the runs Loopback and ENet, where the default would be the index of the value.
INSTANTIATE_TEST_SUITE_P(Backends, KitPeer, ::testing::Values(Backend::kLoopback, Backend::kENet),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return info.param == Backend::kLoopback ? std::string("Loopback") : std::string("ENet");
                         });

// A handler is a plain function pointer and cannot capture anything, so it leaves its findings in
// these variables for the test to read.
int s_Calls = 0;
unsigned s_LastBits = 0;
RakNetTime s_LastTime = 0;
void CountCall(RPCParameters* parameters)
{
    ++s_Calls;
    s_LastBits = parameters->numberOfBitsOfData;
    s_LastTime = parameters->remoteTimestamp;
}

TEST(KitNamedCalls, RunTheRegisteredHandlerAndReportTheRest)
{
    RakPeerInterface* peer = RakPeerInterface::GetInstance(Backend::kLoopback);
    peer->RegisterAsRemoteProcedureCall("Count", CountCall);
    BitStream parameters;
    parameters.Write(uint32_t(9));
    // One bit beyond the 32 of the number: the count checked below is then 33, which a length kept
    // in whole bytes could not give.
    parameters.WriteBit(true);
    // Built through a peer's own send path, then handed back as received.
    RakPeerInterface* sender = RakPeerInterface::GetInstance(Backend::kLoopback);
    ASSERT_TRUE(peer->Startup(1, 31200));
    ASSERT_TRUE(sender->Startup(0, 0));
    ASSERT_TRUE(sender->Connect("127.0.0.1", 31200, nullptr, 0));
    // Carries the handshake through by polling both sides in turn, and drains its packets. The
    // peer's queue must be empty afterwards, as the test takes the next packet to be the call.
    for (int i = 0; i < 4; ++i)
    {
        while (Packet* p = sender->Receive())
            sender->DeallocatePacket(p);
        while (Packet* p = peer->Receive())
            peer->DeallocatePacket(p);
    }
    RakNetTime stamp = 1234;
    s_Calls = 0;
    ASSERT_TRUE(sender->RPC("Count", &parameters, HIGH_PRIORITY, RELIABLE_ORDERED, 0, SystemAddress("127.0.0.1", 31200),
                            false, &stamp, 0, nullptr));
    // Receive would run the handler itself; this form hands the call over as a packet, so that the
    // test can pass it on by hand.
    Packet* packet = peer->ReceiveIgnoreRPC();
    ASSERT_NE(nullptr, packet);
    EXPECT_EQ(ID_RPC, packet->data[0]);
    EXPECT_EQ(nullptr, peer->HandleRPCPacket(reinterpret_cast<const char*>(packet->data), int(packet->length),
                                             packet->systemAddress));
    EXPECT_EQ(1, s_Calls);
    EXPECT_EQ(33u, s_LastBits);
    EXPECT_EQ(1234u, s_LastTime);
    // Cut short, and under a name nobody registered.
    EXPECT_NE(nullptr, peer->HandleRPCPacket(reinterpret_cast<const char*>(packet->data), int(packet->length) - 3,
                                             packet->systemAddress));
    // Released only now because the shortened attempt above read the same bytes.
    peer->DeallocatePacket(packet);
    ASSERT_TRUE(sender->RPC("Nobody", &parameters, HIGH_PRIORITY, RELIABLE_ORDERED, 0,
                            SystemAddress("127.0.0.1", 31200), false, nullptr, 0, nullptr));
    packet = peer->ReceiveIgnoreRPC();
    ASSERT_NE(nullptr, packet);
    const char* error =
        peer->HandleRPCPacket(reinterpret_cast<const char*>(packet->data), int(packet->length), packet->systemAddress);
    ASSERT_NE(nullptr, error);
    // The error text has to contain the name of the unknown call.
    EXPECT_NE(std::string::npos, std::string(error).find("Nobody"));
    peer->DeallocatePacket(packet);
    // Still 1: neither the shortened packet nor the unknown name ran the handler.
    EXPECT_EQ(1, s_Calls);
    RakPeerInterface::DestroyInstance(sender);
    RakPeerInterface::DestroyInstance(peer);
}

TEST(KitPeer, DataFromAnAddressWithoutHandshakeIsDropped)
{
    RakPeerInterface* peer = RakPeerInterface::GetInstance(Backend::kLoopback);
    ASSERT_TRUE(peer->Startup(1, 31300));
    // No connection to 31301 was made, so Send reports false, and nothing turns up in the peer's
    // own queue.
    EXPECT_FALSE(peer->Send("x", 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, SystemAddress("127.0.0.1", 31301), false));
    EXPECT_EQ(nullptr, peer->Receive());
    RakPeerInterface::DestroyInstance(peer);
}
} // namespace raknet_kit_tests
