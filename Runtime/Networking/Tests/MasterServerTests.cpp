// The master-server client against a fake master server in the test process:
// registration with its eight columns, the row identifier, host lists, the
// redirect and text messages, and refused malformed answers.
#include "Platform/RakNet/LightweightDatabase.h"
#include "Platform/RakNet/StringCompressor.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Networking/MasterServerInterface.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/Tests/NetworkTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

namespace master_server_tests
{
using network_tests::Peers;

const int kGamePort = 25300;
// The fake master's port, kept apart from the game server's because both listen in the same
// process.
const int kMasterPort = 25399;

// One decoded registration. The two vectors are filled together, so columns[i] is the name of
// cells[i].
struct Update
{
    std::string table;
    std::vector<std::string> columns;
    std::vector<RakNet::DatabaseCell> cells;
};

// The master server: answers a registration with row 7 and a query with a table of two hosts.
class FakeMasterServer
{
public:
    FakeMasterServer() : peer(RakNet::RakPeerInterface::GetInstance(RakNet::Backend::kLoopback))
    {
        EXPECT_TRUE(peer->Startup(8, kMasterPort));
    }
    ~FakeMasterServer() { RakNet::RakPeerInterface::DestroyInstance(peer); }

    void Serve()
    {
        while (RakNet::Packet* packet = peer->Receive())
        {
            Handle(*packet);
            peer->DeallocatePacket(packet);
        }
    }

    // Sends to the one address given, not as a broadcast; both kinds of reply go out through here.
    void Answer(const RakNet::BitStream& stream, RakNet::SystemAddress to)
    {
        peer->Send(&stream, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, to, false);
    }

    RakNet::RakPeerInterface* peer;
    // Kept in order of arrival, so the size tells a test how many times the client sent its row.
    std::vector<Update> updates;
    std::vector<std::string> queries;
    std::vector<uint32_t> removed;
    RakNet::SystemAddress lastClient;
    // Sent as it stands for each query, whatever game type was asked for. A test must fill it
    // before the query is served; left alone, the reply is an empty table.
    RakNet::DatabaseTable hosts;

private:
    // The buffer has one byte more than max for the terminator, and the result is copied out
    // before the buffer goes away.
    static std::string ReadString(RakNet::BitStream& stream, int max)
    {
        std::vector<char> text(size_t(max) + 1);
        RakNet::StringCompressor::Instance()->DecodeString(text.data(), max + 1, &stream);
        return text.data();
    }

    void Handle(RakNet::Packet& packet)
    {
        // The true makes the stream work on its own copy of the bytes, so reading does not depend
        // on the packet's buffer.
        RakNet::BitStream stream(packet.data, packet.length, true);
        unsigned char id = 0;
        // Reading the id moves the stream past it. Each branch below then has to consume the
        // fields in exactly the order the client wrote them, including those it has no use for.
        stream.Read(id);
        lastClient = packet.systemAddress;
        if (id == RakNet::ID_DATABASE_UPDATE_ROW)
        {
            Update update;
            // Skips the three bytes between the id and the table name.
            stream.IgnoreBytes(3);
            update.table = ReadString(stream, 32);
            bool password = true, hasRow = true;
            unsigned char mode = 0, count = 0;
            // The flags are single bits, so what follows no longer starts on a byte boundary and
            // has to be read through the stream, not by offset into the packet.
            stream.ReadBit(password);
            stream.Read(mode);
            stream.ReadBit(hasRow);
            // The row identifier is present only when the flag before it is set. Skipping four
            // bytes without the flag would make the column count come out of the wrong place.
            if (hasRow)
                stream.IgnoreBytes(4);
            stream.Read(count);
            // Each column is a name, a type byte and a cell. The type has to be read first because
            // it decides how the cell is decoded.
            for (unsigned char i = 0; i < count; ++i)
            {
                update.columns.push_back(ReadString(stream, 64));
                unsigned char type = 0;
                stream.Read(type);
                RakNet::DatabaseCell cell;
                RakNet::DeserializeCell(stream, RakNet::ColumnType(type), cell);
                update.cells.push_back(cell);
            }
            updates.push_back(update);
            RakNet::BitStream answer;
            // The answer is the id 200 and a 32-bit row number. The registration test expects the
            // same 7 back from the client, and again in the removal request.
            answer.Write(static_cast<unsigned char>(200));
            answer.Write(uint32_t(7));
            Answer(answer, packet.systemAddress);
        }
        else if (id == RakNet::ID_DATABASE_QUERY_REQUEST)
        {
            stream.IgnoreBytes(3);
            queries.push_back(ReadString(stream, 32));
            RakNet::BitStream answer;
            answer.Write(static_cast<unsigned char>(RakNet::ID_DATABASE_QUERY_REPLY));
            // The table is serialized at the moment of the query, so changes a test makes to the
            // hosts beforehand are included.
            RakNet::TableSerializer::SerializeTable(hosts, answer);
            Answer(answer, packet.systemAddress);
        }
        else if (id == RakNet::ID_DATABASE_REMOVE_ROW)
        {
            // The name is dropped, but it has to be decoded to bring the stream to the password
            // flag and the row number.
            ReadString(stream, 32);
            bool password = false;
            stream.ReadBit(password);
            uint32_t row = 0;
            stream.Read(row);
            removed.push_back(row);
        }
    }
};

// Builds one host row for each entry, which gives the size in bytes of that row's address cell.
// {16, 20} makes two rows that differ in their id and in that cell: one with a single whole
// address, one with four bytes too many.
RakNet::DatabaseTable HostTable(std::vector<size_t> addressBytes)
{
    RakNet::DatabaseTable table;
    // The type at each index has to agree with the Set calls below: 5, 11 and 12 are text, 9 is
    // binary and the others are numbers. The names are just c0 to c12, so a reader has to go by
    // position.
    const RakNet::ColumnType types[] = {RakNet::kCellNumber, RakNet::kCellNumber, RakNet::kCellNumber,
                                        RakNet::kCellNumber, RakNet::kCellNumber, RakNet::kCellText,
                                        RakNet::kCellNumber, RakNet::kCellNumber, RakNet::kCellNumber,
                                        RakNet::kCellBinary, RakNet::kCellNumber, RakNet::kCellText,
                                        RakNet::kCellText};
    for (int i = 0; i < 13; ++i)
        table.columns.push_back({"c" + std::to_string(i), types[i]});
    uint32_t id = 1;
    for (size_t bytes : addressBytes)
    {
        RakNet::DatabaseTable::Row row;
        row.id = id++;
        // Cells 0 to 3 and 11 are left unset, so the client also meets empty cells.
        row.cells.resize(13);
        row.cells[4].Set(1.0);
        row.cells[5].Set(std::string("Lake"));
        row.cells[6].Set(2.0);
        row.cells[7].Set(9.0);
        row.cells[8].Set(1.0);
        // Zero-filled, so the eight characters copied in are followed by zeros up to the end of
        // their 16-byte slot and read as a terminated string.
        std::vector<unsigned char> ips(bytes, 0);
        // Copies only when a whole slot is there; a smaller size would otherwise be written past
        // its end.
        if (bytes >= 16)
            std::memcpy(ips.data(), "10.0.0.5", 8);
        row.cells[9].Set(ips.data(), ips.size());
        row.cells[10].Set(25000.0);
        row.cells[12].Set(std::string("bring bait"));
        table.rows.push_back(row);
    }
    return table;
}

// Joins a client, the fake master and a clock set by hand. The destructor body runs before the
// members go, so the client is destroyed while the peers, the master and the event list still
// exist. The callbacks hold this object's address, so it must stay where it was built.
struct MasterWorld
{
    Peers peers;
    FakeMasterServer master;
    MasterServerInterface* client = Object::Produce<MasterServerInterface>();
    std::vector<std::pair<std::string, int>> events;
    // The client's only clock in these tests. It moves when a test adds to it, so intervals pass
    // without waiting.
    double now = 100.0;
    // Null unless GameServer() was called; the destructor uses it to decide whether a link has to
    // be undone.
    NetworkManager* gameServer = nullptr;

    MasterWorld()
    {
        client->SetMasterServerAddress(RakNet::SystemAddress("127.0.0.1", kMasterPort));
        client->SetMessageSink(
            [this](const MessageIdentifier& message, int argument) { events.emplace_back(message.messageName, argument); });
        client->SetRealtimeSource([this] { return now; });
    }
    ~MasterWorld()
    {
        // The server belongs to peers and outlives the client, so it must let go of the pointer
        // before the client is destroyed.
        if (gameServer != nullptr)
            gameServer->SetMasterServerInterface(nullptr);
        client->MainThreadCleanup();
        DestroySingleObject(client);
    }
    void Pump(NetworkManager* network = nullptr)
    {
        // The master runs last in a round, so its answer is seen by the client in the next.
        // Registration takes several such exchanges, to connect, send the row and receive its
        // number, which is why one round is not enough.
        for (int round = 0; round < 20; ++round)
        {
            // The query tests pass no manager, as a host list needs only the client and the
            // master.
            if (network != nullptr)
                network->NetworkUpdate();
            client->NetworkUpdate();
            master.Serve();
        }
    }
    // Starts a server and links both ways: the manager can reach the client when it disconnects,
    // and the client can read the manager's state for the row it sends.
    NetworkManager& GameServer()
    {
        NetworkManager& server = peers.Server(kGamePort);
        server.SetMasterServerInterface(client);
        client->SetNetworkManager(&server);
        gameServer = &server;
        return server;
    }
};

TEST(MasterServerRegistration, ConnectsThenSendsTheEightColumnsAndKeepsTheRowId)
{
    MasterWorld world;
    NetworkManager& server = world.GameServer();
    world.client->RegisterHost("fishing", "Lake", "bring bait");
    EXPECT_TRUE(world.client->IsPendingRegister()) << "not connected yet: the connection is started first";
    EXPECT_TRUE(world.master.updates.empty());
    world.Pump(&server);
    // Fatal on failure, because the next line takes the first element.
    ASSERT_EQ(1u, world.master.updates.size());
    const Update& update = world.master.updates[0];
    EXPECT_EQ("fishing", update.table);
    const std::vector<std::string> columns = {"NAT",  "Game name",   "Connected players", "Player limit",
                                              "Password protected", "IP address", "Port", "Comment"};
    EXPECT_EQ(columns, update.columns);
    EXPECT_EQ("Lake", update.cells[1].text);
    EXPECT_EQ(1.0, update.cells[2].number);  // the server counts itself
    EXPECT_EQ(9.0, update.cells[3].number);  // 8 connections and itself
    EXPECT_EQ(double(kGamePort), update.cells[6].number);
    // Addresses are packed in slots of 16 bytes. A size of 0 passes as well, so the test also
    // holds on a machine without a network address.
    EXPECT_EQ(0u, update.cells[5].binary.size() % 16);
    EXPECT_EQ(7, world.client->GetHostDatabaseRowID());
    ASSERT_FALSE(world.events.empty());
    EXPECT_EQ(std::make_pair(std::string("OnMasterServerEvent"), 3), world.events.back());

    // Periodic updates go out only when something changed.
    world.now += 11;
    world.Pump(&server);
    const size_t sent = world.master.updates.size();
    world.now += 11;
    world.Pump(&server);
    char addresses[10][16];
    // The comparison is made only where the machine reports an address of its own.
    if (MasterServerInterface::GetIPs(addresses) > 0)
    {
        EXPECT_EQ(sent, world.master.updates.size()) << "an unchanged row sends nothing";
    }

    server.Disconnect(0, true);
    // The client gets no update between the disconnect and this call, so the removal has to leave
    // during Disconnect itself.
    world.master.Serve();
    EXPECT_EQ((std::vector<uint32_t>{7}), world.master.removed);
    EXPECT_EQ(-1, world.client->GetHostDatabaseRowID());
}

TEST(MasterServerRegistration, RefusesEmptyNamesAndAStoppedServer)
{
    MasterWorld world;
    // A manager whose peer was not started, so the third registration fails on the running check
    // alone.
    NetworkManager& idle = world.peers.Make();
    world.client->SetNetworkManager(&idle);
    LogCapture log;
    // Each call gets one check further than the one before: no type, no name, then both present
    // but no running server. All three are refused inside the call, so no pumping is needed, and
    // the events come as 0, 1, 2 in the same order.
    world.client->RegisterHost("", "Lake", "");
    world.client->RegisterHost("fishing", "", "");
    world.client->RegisterHost("fishing", "Lake", "");
    EXPECT_TRUE(log.Contains("Empty game type given during host registration, aborting"));
    EXPECT_TRUE(log.Contains("Empty game name given during host registration, aborting"));
    EXPECT_TRUE(log.Contains("It's not possible to register a host until it is running."));
    ASSERT_EQ(3u, world.events.size());
    EXPECT_EQ(0, world.events[0].second);
    EXPECT_EQ(1, world.events[1].second);
    EXPECT_EQ(2, world.events[2].second);
}

TEST(MasterServerQuery, FillsTheHostListAndSkipsMalformedAddresses)
{
    MasterWorld world;
    NetworkManager& player = world.peers.Make();
    world.client->SetNetworkManager(&player);
    // 16 bytes are one whole address, while 20 leave a remainder of 4 and count as malformed.
    world.master.hosts = HostTable({16, 20});
    LogCapture log;
    world.client->QueryHostList("fishing");
    world.Pump();
    EXPECT_EQ((std::vector<std::string>{"fishing"}), world.master.queries);
    // The row with the malformed addresses stays in the list; it only loses its addresses, as
    // checked further down.
    ASSERT_EQ(2u, world.client->GetHostList().size());
    const HostData& host = world.client->GetHostList()[0];
    EXPECT_EQ("Lake", host.gameName);
    // The table built above holds no game type, so the client has to fill it in from its own
    // query.
    EXPECT_EQ("fishing", host.gameType);
    EXPECT_EQ(25000, host.port);
    EXPECT_EQ(9, host.playerLimit);
    // The cell holds the number 1.0, which the client turns into a flag.
    EXPECT_TRUE(host.passwordProtected);
    EXPECT_EQ((std::vector<std::string>{"10.0.0.5"}), host.ipAddresses);
    EXPECT_TRUE(world.client->GetHostList()[1].ipAddresses.empty());
    EXPECT_TRUE(log.Contains("Malformed data inside IP information packet. Size was 20"));
    EXPECT_EQ(std::make_pair(std::string("OnMasterServerEvent"), 4), world.events.back());

    // The query peer is shut down 20 idle seconds after the last query.
    EXPECT_TRUE(world.client->GetPeer()->IsActive());
    // Moves the clock from 100 to 121, just past the limit.
    world.now += 21;
    world.Pump();
    EXPECT_FALSE(world.client->GetPeer()->IsActive());
}

TEST(MasterServerAnswers, ForgedCountsAndLengthsAreRefused)
{
    MasterWorld world;
    NetworkManager& player = world.peers.Make();
    world.client->SetNetworkManager(&player);
    LogCapture log;
    // The bytes of a packet and the line it must log. They go straight into ProcessPacket, so
    // lengths can be announced that an honest sender would not write.
    struct Case
    {
        std::vector<unsigned char> packet;
        const char* line; // null: nothing logged
    };
    // Counts are four bytes, high byte first: 0x27, 0x10 is 39 * 256 + 16 = 10000. 0x7FFFFFFF is
    // the largest signed 32-bit value, announced with two bytes behind it. The text after it
    // announces 2 bytes and carries 3, so the last one lies outside the message.
    const Case cases[] = {
        {{78, 0x00, 0x00, 0x27, 0x10}, nullptr},                   // 10000 columns announced, none sent
        {{78, 0, 0, 0, 0, 0x00, 0x01, 0x86, 0xA0}, nullptr},       // 100000 rows announced, none sent
        {{202, 0x7F, 0xFF, 0xFF, 0xFF, 'h', 'i'}, "2147483647 bytes announced"},
        {{202, 0, 0, 0, 2, 'h', 'i', '!'}, "Message from master server: hi"},
        {{201, 1, 2}, "Malformed redirection"},
        {{99}, "Unknown message from master server"},
    };
    for (const Case& c : cases)
    {
        // Both records are cleared for each case, or a line or event from an earlier case could
        // satisfy a later check.
        log.Clear();
        world.events.clear();
        RakNet::Packet packet;
        packet.systemAddress = RakNet::SystemAddress("127.0.0.1", kMasterPort);
        // The table is const, so the packet points into a copy, which has to live until
        // ProcessPacket returns.
        std::vector<unsigned char> bytes = c.packet;
        packet.data = bytes.data();
        packet.length = unsigned(bytes.size());
        world.client->ProcessPacket(packet);
        if (c.line != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.line)) << c.line;
        }
        // A refused list still ends the query: the list is empty and event 4 arrives once, so a
        // caller that waits for the event is not left hanging.
        if (bytes[0] == 78)
        {
            EXPECT_TRUE(world.client->GetHostList().empty());
            ASSERT_EQ(1u, world.events.size());
            EXPECT_EQ(4, world.events[0].second);
        }
    }
}

TEST(MasterServerAnswers, TheDefaultAddressCannotBeResolvedHere)
{
    MasterWorld world;
    // Replaces the usable address that the MasterWorld constructor has set.
    world.client->SetMasterServerAddress(RakNet::SystemAddress(0u, 23466));
    LogCapture log;
    // The error comes out of this call itself; nothing is pumped before the log is checked.
    world.client->QueryHostList("fishing");
    EXPECT_TRUE(log.Contains("Cannot resolve master server address"));
}
} // namespace master_server_tests
