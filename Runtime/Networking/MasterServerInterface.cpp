/*
 * Keeps a game host's row on a master server current and fetches lists of hosts. Hosting works
 * over the network manager's peer, with the registration plugin attached to it, and queries over
 * the class's own m_Peer; both share the server address and m_GameType. A registration or query
 * made before the connection is up sets a pending flag, and ProcessPacket repeats the call when
 * the connection is accepted. NetworkUpdate resends a changed row, shuts an idle query peer down
 * and hands its packets to ProcessPacket. Results go to listeners through Send.
 */
#include "Runtime/Networking/MasterServerInterface.h"

#include "PlatformDependent/iPhonePlayer/System/Time.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Networking/NetworkManager.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>

namespace master_server_detail
{
// The master server's host name is configuration; none is built in.
const char* const kDefaultMasterServerHost = "";
const char* const kResolveError = "Cannot resolve master server address, you must be connected to the internet before "
                                  "using it or set the address to something accessible to you.";
const double kQueryPeerIdleSeconds = 20.0;
const double kRegistrationSpacing = 2.0;

// The order is shared by kColumnTypes, by PopulateUpdate, which fills values by index, and by the
// log text in RegisterHost, which reads cells 2, 3 and 4; all must change together.
const char* const kColumnNames[MasterServerInterface::kCellCount] = {
    "NAT", "Game name", "Connected players", "Player limit", "Password protected", "IP address", "Port", "Comment"};
const RakNet::ColumnType kColumnTypes[MasterServerInterface::kCellCount] = {
    RakNet::kCellNumber, RakNet::kCellText,   RakNet::kCellNumber, RakNet::kCellNumber,
    RakNet::kCellNumber, RakNet::kCellBinary, RakNet::kCellNumber, RakNet::kCellText};

bool SameCell(const RakNet::DatabaseCell& a, const RakNet::DatabaseCell& b)
{
    return a.isEmpty == b.isEmpty && a.number == b.number && a.text == b.text && a.binary == b.binary;
}

const RakNet::DatabaseCell* CellAt(const RakNet::DatabaseTable::Row& row, size_t index)
{
    return index < row.cells.size() && !row.cells[index].isEmpty ? &row.cells[index] : nullptr;
}
} // namespace master_server_detail

using namespace master_server_detail;

MasterServerInterface::MasterServerInterface(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    m_Peer = RakNet::RakPeerInterface::GetInstance();
    m_RegisterClient = new RakNet::LightweightDatabaseClient();
    for (int i = 0; i < kCellCount; ++i)
    {
        m_HostCells[i].columnName = kColumnNames[i];
        m_HostCells[i].columnType = kColumnTypes[i];
    }
    m_LastQueryTime = GetTimeSinceStartup();
}

MasterServerInterface::~MasterServerInterface()
{
    // The manager may have gone or replaced its peer since registration. The remembered pointer is
    // only compared until it proves to be the current peer, because it could point to a destroyed
    // one.
    if (m_RegisterClientPeer != nullptr && Network() != nullptr && Network()->GetPeer() == m_RegisterClientPeer)
        m_RegisterClientPeer->DetachPlugin(m_RegisterClient);
    delete m_RegisterClient;
    m_RegisterClient = nullptr;
    if (m_Peer != nullptr)
        RakNet::RakPeerInterface::DestroyInstance(m_Peer);
}

void MasterServerInterface::MainThreadCleanup()
{
    if (m_Peer != nullptr)
    {
        RakNet::RakPeerInterface::DestroyInstance(m_Peer);
        m_Peer = nullptr;
    }
    Super::MainThreadCleanup();
}

// An injected source wins, then the time manager, then the time since startup. Stored time stamps
// are compared with later results of this method, so they hold only while the source stays the
// same.
double MasterServerInterface::Now() const
{
    if (m_RealtimeSource)
        return m_RealtimeSource();
    if (TimeManager* time = GetTimeManager())
        return time->GetRealtime();
    return GetTimeSinceStartup();
}

NetworkManager* MasterServerInterface::Network() const
{
    return m_NetworkManager != nullptr ? m_NetworkManager : GetNetworkManagerPtr();
}

void MasterServerInterface::Send(const MessageIdentifier& message, int argument)
{
    if (m_MessageSink)
    {
        m_MessageSink(message, argument);
        return;
    }
    MessageData data(argument, TypeOf<int>());
    SendMessageToEveryone(message, data);
}

bool MasterServerInterface::ResolveAddress(RakNet::SystemAddress& address, const std::string& hostName,
                                           const char* errorText)
{
    // A binary address of 0 means not resolved yet. Once set, by a lookup here or by a redirect,
    // it is kept, and the host name is not consulted again until NetworkOnApplicationQuit puts the
    // address back to 0.
    if (address.binaryAddress != 0)
        return true;
    char ip[65];
    if (!RakNet::DomainNameToIP(hostName.c_str(), ip) || !address.SetBinaryAddress(ip))
    {
        ErrorString(errorText);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- connections

bool MasterServerInterface::CheckServerConnection()
{
    // False means only that there is no connection yet. ServerConnect has then been asked to open
    // one, and the caller drops its work, to be redone when ProcessPacket sees the connection
    // accepted.
    NetworkManager* network = Network();
    if (network != nullptr && network->GetPeer()->IsActive() &&
        network->GetPeer()->IsConnected(m_MasterServerAddress, false, false))
        return true;
    ServerConnect();
    return false;
}

void MasterServerInterface::ServerConnect()
{
    NetworkManager* network = Network();
    // Leaving before m_PendingRegister is set keeps a failed lookup from blocking later
    // registrations.
    if (network == nullptr || !ResolveAddress(m_MasterServerAddress, kDefaultMasterServerHost, kResolveError))
        return;
    const std::string ip = m_MasterServerAddress.ToString(false);
    if (!network->GetPeer()->Connect(ip.c_str(), m_MasterServerAddress.port, nullptr, 0))
    {
        ErrorString("Internal error while attempting to connect to master server\n");
        Send(kFailedToConnectToMasterServer, -5);
    }
    network->NetworkInfo(nullptr, "Attempting to connect to master server at %s:%d", ip.c_str(),
                         int(m_MasterServerAddress.port));
    // While this is set RegisterHost returns at once and NetworkUpdate sends no row. Acceptance
    // clears it and registers with the stored type, name and comment.
    m_PendingRegister = true;
}

void MasterServerInterface::ClientConnect()
{
    if (!ResolveAddress(m_MasterServerAddress, kDefaultMasterServerHost, kResolveError))
        return;
    if (!m_Peer->IsActive() && !m_Peer->Startup(1, 0))
        Send(kFailedToConnectToMasterServer, -2);
    m_Peer->AttachPlugin(&m_QueryClient);
    const std::string ip = m_MasterServerAddress.ToString(false);
    if (!m_Peer->Connect(ip.c_str(), m_MasterServerAddress.port, nullptr, 0))
    {
        if (m_Peer->IsActive() && m_Peer->NumberOfConnections() >= 1)
            ErrorString("Internal error while connecting to master server. Too many connected peers.");
        else
        {
            ErrorString("Internal error while attempting to connect to master server.");
            Send(kFailedToConnectToMasterServer, -3);
        }
    }
}

// ---------------------------------------------------------------- the registration row

int MasterServerInterface::GetIPs(char addresses[10][16])
{
    // Zeroing ends each slot with a null, as strncpy below copies at most 15 characters, the
    // length of 255.255.255.255. It also keeps stray bytes out of the comparison in
    // PopulateUpdate, which covers whole slots.
    std::memset(addresses, 0, 10 * 16);
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
    {
        perror("Error getting interface addresses");
        return 0;
    }
    int count = 0;
    for (ifaddrs* entry = interfaces; entry != nullptr && count < 10; entry = entry->ifa_next)
    {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET || (entry->ifa_flags & IFF_UP) == 0)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof(text)) ==
            nullptr)
        {
            printf_console("%s: inet_ntop failed!\n", entry->ifa_name);
            continue;
        }
        if (std::strcmp(text, "127.0.0.1") == 0)
            continue;
        std::strncpy(addresses[count], text, 15);
        ++count;
    }
    freeifaddrs(interfaces);
    return count;
}

// Builds the row from the manager's present state and compares it with m_HostCells, the last row
// built. True means the row differed and was stored; SendHostUpdate sends only then, while
// RegisterHost ignores the result and sends regardless.
bool MasterServerInterface::PopulateUpdate(const std::string& gameName, const std::string& comment)
{
    NetworkManager* network = Network();
    if (network == nullptr)
        return false;
    char addresses[10][16];
    const int addressCount = GetIPs(addresses);
    if (addressCount == 0)
        ErrorString("Could not retrieve internal IP address. Host registration failed.");
    char password[256];
    int passwordLength = sizeof(password);
    // The length goes in as the buffer size and comes back as the password's length. Only whether
    // it is 0 reaches the row, not the password.
    network->GetPeer()->GetIncomingPassword(password, &passwordLength);
    // A host that also plays counts itself: 3 players and 8 allowed connections are shown as 4 of
    // 9, and as 3 of 8 on a dedicated server.
    const int self = m_DedicatedServer ? 0 : 1;

    RakNet::DatabaseCell values[kCellCount];
    values[0].Set(network->GetUseNat() ? 1.0 : 0.0);
    values[1].Set(gameName);
    values[2].Set(double(network->GetPlayers().size() + size_t(self)));
    values[3].Set(double(network->GetMaxConnections() + self));
    values[4].Set(passwordLength != 0 ? 1.0 : 0.0);
    values[5].Set(addresses, size_t(addressCount) * 16);
    values[6].Set(double(network->GetPort()));
    values[7].Set(comment);
    bool changed = addressCount == 0; // an empty address list always counts as changed
    for (int i = 0; i < kCellCount; ++i)
        changed = changed || !SameCell(values[i], m_HostCells[i].cell);
    if (!changed)
        return false;
    for (int i = 0; i < kCellCount; ++i)
        m_HostCells[i].cell = values[i];
    return true;
}

// ---------------------------------------------------------------- server role

void MasterServerInterface::RegisterHost(const std::string& gameType, const std::string& gameName,
                                         const std::string& comment)
{
    NetworkManager* network = Network();
    // Such calls are dropped without a message. After a row sent at 10.0, a call at 11.5 is
    // dropped since 10.0 > 9.5, and one at 12.0 goes through.
    if (network == nullptr || m_PendingRegister || m_LastHostUpdateTime > Now() - kRegistrationSpacing)
        return;
    if (gameType.empty())
    {
        ErrorString("Empty game type given during host registration, aborting");
        // The number tells listeners the outcome: 0 for an empty type, 1 for an empty name, 2 for
        // a server not running, 3 for a row identifier received and 4 for a host list reply.
        Send(kMasterServerEvent, 0);
        return;
    }
    if (gameName.empty())
    {
        ErrorString("Empty game name given during host registration, aborting");
        Send(kMasterServerEvent, 1);
        return;
    }
    if (network->GetPort() == 0)
    {
        ErrorString("It's not possible to register a host until it is running.");
        Send(kMasterServerEvent, 2);
        return;
    }
    // Stored before the connection is checked, because the repeat after acceptance registers from
    // these members.
    m_GameType = gameType;
    m_GameName = gameName;
    m_Comment = comment;
    network->GetPeer()->AttachPlugin(m_RegisterClient);
    m_RegisterClientPeer = network->GetPeer();
    if (!CheckServerConnection())
        return;
    PopulateUpdate();
    m_LastHostUpdateTime = Now();
    // The false and 0 say that no row identifier is given; the one the server sends back is stored
    // by ProcessPacket for later updates.
    m_RegisterClient->UpdateRow(m_GameType.c_str(), nullptr, RakNet::kRowUpdateOrAdd, false, 0, m_HostCells,
                                kCellCount, m_MasterServerAddress, m_Version);
    network->NetworkLog(nullptr,
                        "Sent host registration to master server, registering a %sNAT assisted game as\n"
                        " \"%s\", %d, %d, %s, \"%s\"",
                        network->GetUseNat() ? "" : "non-", gameName.c_str(), int(m_HostCells[2].cell.number),
                        int(m_HostCells[3].cell.number),
                        m_HostCells[4].cell.number != 0 ? "password protected" : "not password protected",
                        comment.c_str());
    // Turns on the timed updates in NetworkUpdate and keeps the query peer from being shut down as
    // idle.
    m_Registered = true;
}

void MasterServerInterface::SendHostUpdate()
{
    NetworkManager* network = Network();
    // The order of the tests matters. PopulateUpdate stores the new row as the last known one, so
    // running it without a connection would make the change look sent, and the next call would
    // find nothing to send.
    if (network == nullptr || !CheckServerConnection() || !PopulateUpdate())
        return;
    // Moves only when a row goes out, so after a quiet interval a change is sent on the next frame
    // that finds it.
    m_LastHostUpdateTime = Now();
    const bool hasRow = m_HostDatabaseRowID != -1;
    m_RegisterClient->UpdateRow(m_GameType.c_str(), nullptr, RakNet::kRowUpdateOrAdd, hasRow,
                                uint32_t(m_HostDatabaseRowID), m_HostCells, kCellCount, m_MasterServerAddress,
                                m_Version);
    if (hasRow)
        network->NetworkInfo(nullptr, "Sent host update to master server with identifier %d", m_HostDatabaseRowID);
    else
        network->NetworkInfo(nullptr, "Sent new host update to master server");
    m_Registered = true;
}

void MasterServerInterface::UnregisterHost()
{
    if (NetworkManager* network = Network())
    {
        // The removal goes out through the plugin and needs the row identifier, so it comes before
        // the detaching and before the reset to -1.
        if (network->GetPeer()->IsConnected(m_MasterServerAddress, false, false))
            m_RegisterClient->RemoveRow(m_GameType.c_str(), nullptr, uint32_t(m_HostDatabaseRowID),
                                        m_MasterServerAddress);
        if (network->GetPeerType() == kServer)
        {
            network->GetPeer()->DetachPlugin(m_RegisterClient);
            m_RegisterClientPeer = nullptr;
        }
    }
    // With -1 the next update adds a row instead of addressing the removed one.
    m_HostDatabaseRowID = -1;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_Registered = false;
}

void MasterServerInterface::ShutdownForDisconnect()
{
    UnregisterHost();
    m_Peer->Shutdown(200, 0, RakNet::LOW_PRIORITY);
    // UnregisterHost detaches only while the manager is a server; this covers a plugin left
    // attached in the other cases.
    if (m_RegisterClientPeer != nullptr)
    {
        m_RegisterClientPeer->DetachPlugin(m_RegisterClient);
        m_RegisterClientPeer = nullptr;
    }
}

// ---------------------------------------------------------------- player role

void MasterServerInterface::QueryHostList(const std::string& gameType)
{
    // Set before the early returns, so repeated calls during a pending query keep the peer from
    // being shut down as idle.
    m_LastQueryTime = Now();
    if (m_PendingQuery)
        return;
    if (gameType.empty())
    {
        ErrorString("Empty game type given in QueryHostList(), aborting query.");
        return;
    }
    m_GameType = gameType;
    if (m_Peer->IsActive() && m_Peer->IsConnected(m_MasterServerAddress, false, false))
    {
        m_QueryClient.QueryTable(m_GameType.c_str(), nullptr, m_MasterServerAddress, m_Version);
        return;
    }
    ClientConnect();
    m_PendingQuery = true;
}

// ---------------------------------------------------------------- per frame

void MasterServerInterface::NetworkUpdate()
{
    if (m_Peer == nullptr)
        return;
    const double now = Now();
    // An update rate of 0 turns timed updates off. With a rate of 10 and a row sent at 100.0, the
    // check first passes on a frame after 110.0. It stands before the IsActive test because
    // updates use the manager's peer, not m_Peer.
    if (m_UpdateRate > 0 && m_Registered && now - m_LastHostUpdateTime > m_UpdateRate && m_GameName.size() >= 2 &&
        !m_PendingRegister)
        SendHostUpdate();
    if (!m_Peer->IsActive())
        return;
    // A query at 50.0 keeps the peer up through 70.0. A registered or pending host keeps it up
    // regardless.
    if (!m_Registered && !m_PendingRegister && now > m_LastQueryTime + kQueryPeerIdleSeconds)
    {
        m_Peer->Shutdown(50, 0, RakNet::LOW_PRIORITY);
        return;
    }
    while (RakNet::Packet* packet = m_Peer->Receive())
    {
        ProcessPacket(*packet);
        // Handling the packet can send messages, and a receiver may end up in MainThreadCleanup,
        // which destroys the peer; the packet can then no longer be handed back to it.
        if (m_Peer == nullptr)
            return;
        m_Peer->DeallocatePacket(packet);
    }
}

void MasterServerInterface::ProcessPacket(RakNet::Packet& packet)
{
    NetworkManager* network = Network();
    const std::string sender = packet.systemAddress.ToString();
    const unsigned char id = packet.length > 0 ? packet.data[0] : 0;
    RakNet::BitStream stream(packet.data, packet.length, true);
    stream.IgnoreBytes(1);
    auto info = [network](const char* format, const char* argument) {
        if (network != nullptr)
            network->NetworkInfo(nullptr, format, argument);
    };
    switch (id)
    {
        case RakNet::ID_CONNECTION_REQUEST_ACCEPTED:
            info("Connected to master server at %s", sender.c_str());
            if (m_PendingRegister)
            {
                // Cleared first, because RegisterHost returns at once while it is set.
                m_PendingRegister = false;
                // Copies, because RegisterHost takes references and assigns to these same members.
                const std::string type = m_GameType, name = m_GameName, comment = m_Comment;
                RegisterHost(type, name, comment);
            }
            if (m_PendingQuery)
            {
                m_PendingQuery = false;
                QueryHostList(m_GameType);
            }
            return;
        case RakNet::ID_CONNECTION_ATTEMPT_FAILED:
            ErrorStringMsg("Failed to connect to master server at %s", sender.c_str());
            Send(kFailedToConnectToMasterServer, 15);
            m_PendingRegister = false;
            m_Registered = false;
            return;
        case RakNet::ID_ALREADY_CONNECTED:
            if (network != nullptr)
                network->NetworkError(nullptr, "Already connected to the master server, the server probably hasn't "
                                               "cleaned up because of an abrupt disconnection.");
            Send(kFailedToConnectToMasterServer, 16);
            m_PendingQuery = false;
            return;
        case RakNet::ID_DISCONNECTION_NOTIFICATION:
            info("%s", "Disconnected from master server");
            Send(kDisconnectedFromMasterServer, 19);
            m_PendingQuery = false;
            return;
        case RakNet::ID_CONNECTION_LOST:
            if (network != nullptr && network->GetPeerType() == kServer)
            {
                info("%s", "Lost connection to master server, reconnecting and resending host info");
                // SendHostUpdate finds no connection and ends up in ServerConnect, and the
                // registration is repeated on acceptance. Listeners are not told of the loss in
                // this role.
                m_PendingRegister = false;
                m_Registered = false;
                SendHostUpdate();
            }
            else
            {
                ErrorString("Connection with master server lost");
                Send(kDisconnectedFromMasterServer, 20);
                m_PendingQuery = false;
            }
            return;
        case RakNet::ID_CONNECTION_BANNED:
            ErrorString("Temporarily banned from the master server");
            Send(kFailedToConnectToMasterServer, 22);
            return;
        case RakNet::ID_DATABASE_QUERY_REPLY:
            info("%s", "Incoming host list query response from master server.");
            // Filled before the message, so listeners can read it at once. A table that cannot be
            // read still brings the message, with an empty list.
            ReadHostList(stream);
            Send(kMasterServerEvent, 4);
            return;
        case 79:
            ErrorString("Unkown game type");
            return;
        case 80:
            ErrorString("Incorrect master server password");
            return;
        case kRowIdMessage:
        {
            uint32_t row = 0;
            stream.Read(row);
            if (network != nullptr)
                network->NetworkInfo(nullptr, "Received identifier %u from master server", row);
            Send(kMasterServerEvent, 3);
            m_HostDatabaseRowID = int(row);
            return;
        }
        case kRedirectMessage:
        {
            RakNet::SystemAddress master, facilitator;
            // Both addresses are read before anything is changed, so a malformed message leaves
            // the current settings in place.
            if (!RakNet::ReadRelayAddress(stream, master) || !RakNet::ReadRelayAddress(stream, facilitator))
            {
                ErrorStringMsg("Malformed redirection from master server %s ignored", sender.c_str());
                return;
            }
            if (network != nullptr)
            {
                network->SwapFacilitatorID(facilitator);
                network->SetOldMasterServerAddress(m_MasterServerAddress);
            }
            const RakNet::SystemAddress old = m_MasterServerAddress;
            m_MasterServerAddress = master;
            m_PendingRegister = false;
            m_Registered = false;
            if (network != nullptr && network->GetPeerType() == kServer)
            {
                network->GetPeer()->CloseConnection(old, true, 0, RakNet::LOW_PRIORITY);
                info("Redirecting master server host updates to %s", master.ToString().c_str());
                info("Changing facilitator location to %s", facilitator.ToString().c_str());
                SendHostUpdate();
            }
            else
            {
                info("Redirecting master server host list queries to %s", master.ToString().c_str());
                info("Changing facilitator location to %s", facilitator.ToString().c_str());
                // The query peer is started for one connection, so it is shut down to free it for
                // the new server. QueryHostList then starts it and attaches the plugin again
                // through ClientConnect.
                m_Peer->Shutdown(200, 0, RakNet::LOW_PRIORITY);
                m_Peer->DetachPlugin(&m_QueryClient);
                QueryHostList(m_GameType);
            }
            return;
        }
        case kTextMessage:
        {
            int32_t length = 0;
            stream.Read(length);
            // The length comes from the sender: it may not reach past the message.
            if (length <= 0)
                return;
            // Widened before the multiplication: 600000000 bytes are 4800000000 bits, more than 32
            // bits can hold.
            if (uint64_t(length) * 8 > stream.GetNumberOfUnreadBits())
            {
                ErrorStringMsg("Message from master server %s refused: %d bytes announced, fewer sent", sender.c_str(),
                               length);
                return;
            }
            std::string text(size_t(length), '\0');
            stream.ReadBytes(text.data(), size_t(length));
            DebugStringToFile(Format("Message from master server: %.*s", length, text.c_str()).c_str(), 0, __FILE__,
                              __LINE__, kLogModeLog, 0);
            return;
        }
        default:
            if (network != nullptr)
                network->NetworkError(nullptr, "Unknown message from master server (%s) %d", sender.c_str(), int(id));
            return;
    }
}

void MasterServerInterface::ReadHostList(RakNet::BitStream& stream)
{
    // Cleared first, so an unreadable reply leaves an empty list and not the previous one.
    m_HostList.clear();
    RakNet::DatabaseTable table;
    if (!RakNet::TableSerializer::DeserializeTable(stream, table))
        return;
    for (const RakNet::DatabaseTable::Row& row : table.rows)
    {
        // The reply has its own column positions: the cells PopulateUpdate fills as 0 to 6 are
        // read at 4 to 10, the guid at 11 and the comment, cell 7 there, at 12.
        const RakNet::DatabaseCell* name = CellAt(row, 5);
        const RakNet::DatabaseCell* ips = CellAt(row, 9);
        const RakNet::DatabaseCell* port = CellAt(row, 10);
        const RakNet::DatabaseCell* comment = CellAt(row, 12);
        // These cells are required. A row without one is logged and skipped, and the rest of the
        // list is kept.
        if (name == nullptr || ips == nullptr || port == nullptr || port->number == 0 || comment == nullptr)
        {
            ErrorString("Received malformed data in the host list from the master server\n");
            continue;
        }
        HostData host;
        auto number = [&row](size_t index) {
            const RakNet::DatabaseCell* cell = CellAt(row, index);
            return cell != nullptr ? cell->number : 0.0;
        };
        host.nat = int(number(4));
        host.gameType = m_GameType;
        host.gameName = name->text;
        host.connectedPlayers = int(number(6));
        host.playerLimit = int(number(7));
        host.passwordProtected = number(8) != 0;
        host.comment = comment->text;
        host.port = int(port->number);
        if (const RakNet::DatabaseCell* guid = CellAt(row, 11))
            host.guid = guid->text;
        const size_t length = ips->binary.size();
        // A block of 32 bytes holds two addresses; an empty slot ends the list early, and strnlen
        // stops at 16 for a slot without a null. A size not divisible by 16 is logged, and the
        // host is listed without addresses.
        if (length % 16 != 0)
            ErrorStringMsg("Malformed data inside IP information packet. Size was %f", double(length));
        else
            for (size_t slot = 0; slot < length / 16 && ips->binary[slot * 16] != 0; ++slot)
                host.ipAddresses.emplace_back(reinterpret_cast<const char*>(&ips->binary[slot * 16]),
                                              strnlen(reinterpret_cast<const char*>(&ips->binary[slot * 16]), 16));
        m_HostList.push_back(host);
    }
}

void MasterServerInterface::NetworkOnApplicationQuit()
{
    m_Peer->Shutdown(100, 0, RakNet::LOW_PRIORITY);
    m_HostList.clear();
    m_MasterServerAddress = RakNet::SystemAddress(0u, 23466);
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_PendingRegister = false;
    m_PendingQuery = false;
    m_HostDatabaseRowID = -1;
    m_Registered = false;
    m_UpdateRate = 10;
    m_DedicatedServer = false;
}

MasterServerInterface* GetMasterServerInterfacePtr()
{
    // The cast is not checked at run time, so it relies on the kMasterServerInterface slot holding
    // this class; a null entry stays null.
    return static_cast<MasterServerInterface*>(GetManagerPtrFromContext(ManagerContext::kMasterServerInterface));
}

IMPLEMENT_REGISTER_CLASS(MasterServerInterface)
