#pragma once
// The global manager of the multiplayer layer (context slot 13): the kit's
// peer over which the game runs as server or client, the player table, the
// buffer of remote calls kept for late joiners, the network views, the
// view-id allocator and the addresses of the outside services. Every frame it
// receives and dispatches what reached its peer and sends the state of its
// views at the send rate.
//
//   NetworkManager& network = GetNetworkManager();
//   network.Connect("127.0.0.1", 25000, "");    // 0, or -2 / -3 when it cannot start
//   network.NetworkUpdate();                    // the player loop does this each frame
//   network.Disconnect(100, true);
//
// Nothing in the shipped player starts a peer; a server start exists for the
// tests only (StartServerForTests). Main thread only, but for the ping job.
#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/RakPeerInterface.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Networking/NetworkTypes.h"
#include "Runtime/Networking/NetworkViewIDAllocator.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/OrreryGUID.h"

#include <cstdarg>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

class ConnectionTester;
class GameObject;
class MasterServerInterface;
class MessageIdentifier;
class MonoBehaviour;
class NetworkView;
class Ping;
class Transform;

class NetworkManager : public GlobalGameManager
{
    DECLARE_RUNTIME_CLASS(NetworkManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    typedef std::map<OrreryGUID, PPtr<GameObject>> AssetToPrefab;

    NetworkManager(MemLabelId label, ObjectCreationMode mode);
    ~NetworkManager() override;

    static void InitializeClass() {}
    static void CleanupClass() {}
    static const ConstVariantRef* GetTypeAttributes(size_t& count)
    {
        return TypeAttributeList<HasNoReferencesAttribute>(count);
    }

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    bool ShouldIgnoreInGarbageDependencyTracking() override { return true; }
    void NetworkOnApplicationQuit() override;
    void NetworkUpdate() override;

    // Connecting and disconnecting.
    int Connect(const std::string& host, int port, const std::string& password);
    void Disconnect(int blockDuration, bool resetParameters);
    // Tests only: peer type 1, player id 0, listening on port with room for maxConnections.
    bool StartServerForTests(int maxConnections, int port);
    int GetPort() const;
    void SwapFacilitatorID(RakNet::SystemAddress newFacilitator);
    int GetIndexFromSystemAddress(RakNet::SystemAddress address) const;

    // Dispatch and handlers.
    void ProcessPacket(unsigned char id);
    void MsgNewConnection(RakNet::SystemAddress relayedAddress);
    void MsgClientInit();
    void MsgStateUpdate(RakNet::SystemAddress sender);
    void MsgRemoveRPCs();
    void MsgClientDidDisconnect(RakNet::SystemAddress address);
    void ClientConnectionDisconnected(int reason);
    int GetValidInitIndex();

    // Remote procedure calls.
    PlayerTable* GetPlayerEntry(RakNet::SystemAddress address);
    bool MaySendToPlayer(RakNet::SystemAddress address, int group);
    void BroadcastRPC(const char* name, const RakNet::BitStream* parameters, RakNet::PacketPriority priority,
                      RakNet::SystemAddress except, RakNet::RakNetTime* timestamp, unsigned group);
    void PeformRPCRelayAll(const char* name, int mode, NetworkViewID viewID, unsigned group,
                           RakNet::RakNetTime timestamp, RakNet::SystemAddress sender, RakNet::BitStream& parameters);
    void AddRPC(const std::string& name, int playerIndex, NetworkViewID viewID, unsigned group,
                RakNet::BitStream& parameters);
    void RemoveRPCs(int playerIndex, NetworkViewID viewID, unsigned groupMask);
    void SendRPCBuffer(PlayerTable& player);

    // Built-in call handlers (the kit runs them through HandleRPCPacket).
    static void RPCNetworkInstantiate(RakNet::RPCParameters* parameters);
    static void RPCReceiveViewIDBatch(RakNet::RPCParameters* parameters);
    static void RPCRequestViewIDBatch(RakNet::RPCParameters* parameters);
    static void RPCNetworkDestroy(RakNet::RPCParameters* parameters);

    // Script methods called remotely: the arguments decoded by the method's
    // declaration; true when the method ran without an escaping exception.
    bool UnpackAndInvokeRPCMethod(MonoBehaviour& behaviour, ScriptingMethodPtr method, RakNet::BitStream& parameters,
                                  RakNet::SystemAddress sender, NetworkViewID viewID, RakNet::RakNetTime timestamp,
                                  Object* context);
    // "OnNetworkInstantiate" on every script of the hierarchy, depth first.
    void RecursiveOnNetworkInstantiate(Transform& root, RakNet::RakNetTime timestamp, RakNet::SystemAddress sender);

    // Views.
    void AddView(NetworkView& view, bool synchronised);
    void RemoveView(NetworkView& view);
    NetworkView* ViewIDToNetworkView(const NetworkViewID& id);
    // The instantiation of a received "__RPCNetworkInstantiate"; null when it fails.
    Object* NetworkInstantiateImpl(RakNet::BitStream& parameters, RakNet::SystemAddress sender,
                                   RakNet::RakNetTime timestamp);

    // Stands in for the cloning of network-view components (the component type
    // is not registered): called with each instantiated copy before its views get ids.
    typedef std::function<void(Object& copy)> InstantiateHook;
    void SetInstantiateHook(InstantiateHook hook) { m_InstantiateHook = std::move(hook); }

    // Pings queued for the ping job (one at a time).
    void QueuePing(Ping* ping);

    // Log functions gated by m_DebugLevel.
    void NetworkError(const Object* context, const char* format, ...) const __attribute__((format(printf, 3, 4)));
    void NetworkWarning(const Object* context, const char* format, ...) const __attribute__((format(printf, 3, 4)));
    void NetworkInfo(const Object* context, const char* format, ...) const __attribute__((format(printf, 3, 4)));
    void NetworkLog(const Object* context, const char* format, ...) const __attribute__((format(printf, 3, 4)));

    // Where the script notifications go: every active game object unless a test
    // installs its own receiver (peers of one process each get their own).
    typedef std::function<void(const MessageIdentifier& message, bool hasArgument, int argument)> MessageSink;
    void SetMessageSink(MessageSink sink) { m_MessageSink = std::move(sink); }
    // The real time in seconds the send rate is measured against (tests step it).
    typedef std::function<double()> RealtimeSource;
    void SetRealtimeSource(RealtimeSource source) { m_RealtimeSource = std::move(source); }

    // Accessors.
    RakNet::RakPeerInterface* GetPeer() const { return peer; }
    int GetPeerType() const { return peerType; }
    int GetPlayerID() const { return playerID; }
    const std::vector<PlayerTable>& GetPlayers() const { return players; }
    std::vector<PlayerTable>& GetPlayers() { return players; }
    const std::list<RPCMsg>& GetRPCBuffer() const { return rpcBuffer; }
    NetworkViewIDAllocator& GetViewIDAllocator() { return viewIDAllocator; }
    RakNet::SystemAddress GetServerAddress() const { return serverAddress; }
    RakNet::BitStream& GetBitStream() { return bitStream; }
    const std::vector<bool>& GetUsedInitIndices() const { return usedInitIndices; }
    int GetDebugLevel() const { return m_DebugLevel; }
    void SetDebugLevel(int level) { m_DebugLevel = level; }
    float GetSendRate() const { return m_Sendrate; }
    void SetSendRate(float rate) { m_Sendrate = rate; }
    bool GetMessageQueueRunning() const { return messageQueueRunning; }
    void SetMessageQueueRunning(bool running) { messageQueueRunning = running; }
    uint32_t GetSendGroupsEnabled() const { return sendGroupsEnabled; }
    int GetMinimumAllocatableViewIDs() const { return minimumAllocatableViewIDs; }
    bool GetUseProxy() const { return useProxy; }
    void SetUseProxy(bool use) { useProxy = use; }
    RakNet::SystemAddress GetProxyAddress() const { return proxyAddress; }
    void SetProxyAddress(RakNet::SystemAddress address) { proxyAddress = address; }
    void SetProxyPassword(const std::string& password) { proxyPassword = password; }
    uint16_t GetRelayPort() const { return relayPort; }
    RakNet::SystemAddress GetFacilitatorAddress() const { return facilitatorAddress; }
    void SetFacilitatorAddress(RakNet::SystemAddress address) { facilitatorAddress = address; }
    RakNet::SystemAddress GetConnectionTesterAddress() const { return connectionTesterAddress; }
    void SetConnectionTesterAddress(RakNet::SystemAddress address) { connectionTesterAddress = address; }
    RakNet::SystemAddress GetOldMasterServerAddress() const { return oldMasterServerAddress; }
    void SetOldMasterServerAddress(RakNet::SystemAddress address) { oldMasterServerAddress = address; }
    // The master-server client this manager hands its packets to: context slot 14 unless a test sets one.
    void SetMasterServerInterface(MasterServerInterface* master) { m_MasterServer = master; }
    MasterServerInterface* GetMasterServer() const;
    bool GetUseNat() const { return useNat; }
    // Tests only: the manager owns and polls the tester from here.
    void SetConnectionTester(ConnectionTester* tester);
    ConnectionTester* GetConnectionTester() const { return connectionTester; }
    int GetConnectionTesterStatus() const { return connectionTesterStatus; }
    int GetMaxConnections() const { return maxConnections; }
    void SetNatConnectPending(bool pending, double startTime, RakNet::RakNetGUID target);
    const AssetToPrefab& GetAssetToPrefab() const { return m_AssetToPrefab; }
    AssetToPrefab& GetAssetToPrefab() { return m_AssetToPrefab; }
    size_t GetPingQueueSize() const { return pingQueue.size(); }
    const RakNet::Packet* GetCurrentPacket() const { return packet; }
    const std::vector<NetworkView*>& GetSyncViews() const { return syncViews; }
    const std::vector<NetworkView*>& GetAllViews() const { return allViews; }

    // The script notifications.
    void SendToEveryone(const MessageIdentifier& message);
    void SendToEveryone(const MessageIdentifier& message, int argument);

private:
    double Realtime() const;
    void LogGated(int minimumLevel, int mode, const Object* context, const char* format, va_list args) const;
    void CopyPacketToBitStream();
    void HandleConnectionAccepted();
    void HandleNewIncomingConnection();
    void HandleDisconnection(unsigned char id);
    void HandleRelayedMessage();
    void HandleProxyAnswer();
    void FreeRPCBuffer();
    static NetworkManager* FromParameters(RakNet::RPCParameters* parameters);
    void SchedulePingJob();

    bool messageQueueRunning = true;
    float m_Sendrate = 15.0f;
    double lastSendTime = -1.0;
    int peerType = kDisconnected;
    int playerID = -1;
    int highestPlayerID = 0;
    int minimumAllocatableViewIDs = 100;
    RakNet::RakPeerInterface* peer = nullptr;
    RakNet::Packet* packet = nullptr;
    RakNet::BitStream bitStream;
    RakNet::SystemAddress serverAddress;
    std::string serverPassword;
    RakNet::RakNetGUID natTargetGUID;
    std::list<RPCMsg> rpcBuffer;
    std::vector<NetworkView*> syncViews;
    std::vector<NetworkView*> nonSyncViews;
    std::vector<NetworkView*> allViews;
    std::vector<PlayerTable> players;
    int m_DebugLevel = 0;
    NetworkViewIDAllocator viewIDAllocator;
    uint32_t sendGroupsEnabled = 0;
    bool useNat = false;
    RakNet::NatPunchthroughClient natPunchthrough;
    RakNet::SystemAddress facilitatorAddress{0u, 50005};
    bool natConnectPending = false;
    double natConnectStartTime = 0.0;
    RakNet::SystemAddress oldMasterServerAddress;
    RakNet::SystemAddress oldFacilitatorAddress;
    std::vector<bool> usedInitIndices;
    ConnectionTester* connectionTester = nullptr;
    int connectionTesterStatus = -1;
    RakNet::SystemAddress connectionTesterAddress{0u, 10737};
    int maxConnections = 0;
    std::deque<Ping*> pingQueue;
    JobFence pingJobFence;
    RakNet::SystemAddress proxyAddress{0u, 10746};
    bool useProxy = false;
    std::string proxyPassword;
    uint16_t relayPort = 0;
    AssetToPrefab m_AssetToPrefab;
    std::map<PPtr<GameObject>, OrreryGUID> m_PrefabToAsset;

    MasterServerInterface* m_MasterServer = nullptr;
    InstantiateHook m_InstantiateHook;
    bool m_LastInstantiateRefused = false;
    MessageSink m_MessageSink;
    RealtimeSource m_RealtimeSource;
};

NetworkManager& GetNetworkManager();
NetworkManager* GetNetworkManagerPtr();
