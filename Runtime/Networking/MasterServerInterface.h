#pragma once
// The client of the master server (context slot 14): as a game server it
// registers its game as a row of the table named after the game type, over the
// network manager's peer, and keeps the row up to date; as a player it queries
// the host list of a game type over a peer of its own, which it starts on
// demand and shuts down after 20 idle seconds.
//
//   MasterServerInterface& master = GetMasterServerInterface();
//   master.RegisterHost("fishing", "Lake", "bring bait");   // server role
//   master.QueryHostList("fishing");                       // player role
//   ... OnMasterServerEvent (4): master.GetHostList()
//
// Main thread only.
#include "Platform/RakNet/LightweightDatabase.h"
#include "Platform/RakNet/RakPeerInterface.h"
#include "Runtime/BaseClasses/GameManager.h"

#include <functional>
#include <string>
#include <vector>

class MessageIdentifier;
class NetworkManager;

struct HostData
{
    int nat = 0;
    std::string gameType;
    std::string gameName;
    int connectedPlayers = 0;
    int playerLimit = 0;
    std::vector<std::string> ipAddresses;
    int port = 0;
    bool passwordProtected = false;
    std::string comment;
    std::string guid;
};

class MasterServerInterface : public GlobalGameManager
{
    DECLARE_RUNTIME_CLASS(MasterServerInterface, GlobalGameManager)
public:
    enum
    {
        kRowIdMessage = 200,
        kRedirectMessage = 201,
        kTextMessage = 202,
        kCellCount = 8
    };

    MasterServerInterface(MemLabelId label, ObjectCreationMode mode);
    ~MasterServerInterface() override;
    static void InitializeClass() {}
    static void CleanupClass() {}

    void MainThreadCleanup() override;
    void NetworkOnApplicationQuit() override;
    void NetworkUpdate() override;

    void RegisterHost(const std::string& gameType, const std::string& gameName, const std::string& comment);
    void SendHostUpdate();
    void UnregisterHost();
    void QueryHostList(const std::string& gameType);
    void QueryHostList() { QueryHostList(m_GameType); }
    void ProcessPacket(RakNet::Packet& packet);

    bool CheckServerConnection();
    void ServerConnect();
    void ClientConnect();
    bool PopulateUpdate(const std::string& gameName, const std::string& comment);
    bool PopulateUpdate() { return PopulateUpdate(m_GameName, m_Comment); }
    bool ResolveAddress(RakNet::SystemAddress& address, const std::string& hostName, const char* errorText);
    // The host's IPv4 addresses other than 127.0.0.1, 16 bytes of dotted text each.
    static int GetIPs(char addresses[10][16]);

    // Shuts the own peer down and detaches the registration plug-in (the network manager's disconnect).
    void ShutdownForDisconnect();

    const std::vector<HostData>& GetHostList() const { return m_HostList; }
    RakNet::SystemAddress GetMasterServerAddress() const { return m_MasterServerAddress; }
    void SetMasterServerAddress(RakNet::SystemAddress address) { m_MasterServerAddress = address; }
    int GetHostDatabaseRowID() const { return m_HostDatabaseRowID; }
    bool IsRegistered() const { return m_Registered; }
    bool IsPendingRegister() const { return m_PendingRegister; }
    void SetUpdateRate(int seconds) { m_UpdateRate = seconds; }
    void SetDedicatedServer(bool dedicated) { m_DedicatedServer = dedicated; }
    RakNet::RakPeerInterface* GetPeer() const { return m_Peer; }
    const RakNet::DatabaseCellUpdate* GetHostCells() const { return m_HostCells; }

    // As the network manager's: the tests give each instance its own receiver, clock and manager.
    typedef std::function<void(const MessageIdentifier& message, int argument)> MessageSink;
    void SetMessageSink(MessageSink sink) { m_MessageSink = std::move(sink); }
    void SetRealtimeSource(std::function<double()> source) { m_RealtimeSource = std::move(source); }
    void SetNetworkManager(NetworkManager* manager) { m_NetworkManager = manager; }

private:
    double Now() const;
    NetworkManager* Network() const;
    void Send(const MessageIdentifier& message, int argument);
    void ReadHostList(RakNet::BitStream& stream);

    RakNet::RakPeerInterface* m_Peer = nullptr;
    RakNet::LightweightDatabaseClient m_QueryClient;
    RakNet::LightweightDatabaseClient* m_RegisterClient = nullptr;
    RakNet::RakPeerInterface* m_RegisterClientPeer = nullptr;
    bool m_PendingRegister = false;
    bool m_PendingQuery = false;
    std::string m_GameType, m_GameName, m_Comment;
    std::vector<HostData> m_HostList;
    int m_HostDatabaseRowID = -1;
    bool m_Registered = false;
    double m_LastHostUpdateTime = 0.0;
    RakNet::SystemAddress m_MasterServerAddress{0u, 23466};
    unsigned char m_Version[3] = {2, 0, 0};
    int m_UpdateRate = 10;
    RakNet::DatabaseCellUpdate m_HostCells[kCellCount];
    bool m_DedicatedServer = false;
    double m_LastQueryTime = 0.0;

    MessageSink m_MessageSink;
    std::function<double()> m_RealtimeSource;
    NetworkManager* m_NetworkManager = nullptr;
};

MasterServerInterface* GetMasterServerInterfacePtr();
