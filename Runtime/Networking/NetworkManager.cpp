/*
 * Runs one peer of a networked game as server or client: it joins or leaves a session, dispatches
 * received packets, keeps the player table and sends view state at a fixed rate. NetworkUpdate
 * puts one packet at a time into the packet member; the handlers behind ProcessPacket read it
 * there and share bitStream for reading and for building answers. A client joins in steps:
 * Connect, the accepted connection, its init request, the server's MsgNewConnection, and last
 * MsgClientInit, which makes it a client. Disconnect brings the session state back to its start
 * for the next session.
 */
#include "Runtime/Networking/NetworkManager.h"

#include "PlatformDependent/iPhonePlayer/System/Time.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Networking/BitstreamPacker.h"
#include "Runtime/Networking/ConnectionTester.h"
#include "Runtime/Networking/MasterServerInterface.h"
#include "Runtime/Networking/NetworkView.h"
#include "Runtime/Networking/Ping.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferKinds.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

namespace network_manager_detail
{
const int kProtocolVersion = 1;
const unsigned kTimestampedHeaderBytes = 9; // 27 and the uint64 time

std::string FormatV(const char* format, va_list args)
{
    // Longer messages are cut to 4095 characters plus the terminator.
    char text[4096];
    std::vsnprintf(text, sizeof(text), format, args);
    return text;
}

// For messages that must appear whatever m_DebugLevel is; NetworkError and its siblings pass
// through the level test in LogGated instead.
void AlwaysError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void AlwaysError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = FormatV(format, args);
    va_end(args);
    ErrorString(text.c_str());
}

void AlwaysLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void AlwaysLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = FormatV(format, args);
    va_end(args);
    LogString(text.c_str());
}

// The GUID of a prefab as the map's serialized key.
struct PrefabGUID
{
    DECLARE_SERIALIZE(GUID)
    OrreryGUID value;
    bool operator<(const PrefabGUID& other) const { return value < other.value; }
};
template <class TransferFunction> void PrefabGUID::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(value.data[0], "data[0]");
    transfer.Transfer(value.data[1], "data[1]");
    transfer.Transfer(value.data[2], "data[2]");
    transfer.Transfer(value.data[3], "data[3]");
}
} // namespace network_manager_detail

using namespace network_manager_detail;

// ---------------------------------------------------------------- life cycle

NetworkManager::NetworkManager(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    peer = RakNet::RakPeerInterface::GetInstance();
    // FromParameters gets the manager back from this pointer inside the static RPC callbacks, so
    // it is set before any call is registered.
    peer->SetUserData(this);
    peer->RegisterAsRemoteProcedureCall(kInstantiateCall, RPCNetworkInstantiate);
    peer->RegisterAsRemoteProcedureCall(kReceiveBatchCall, RPCReceiveViewIDBatch);
    peer->RegisterAsRemoteProcedureCall(kRequestBatchCall, RPCRequestViewIDBatch);
    peer->RegisterAsRemoteProcedureCall(kDestroyCall, RPCNetworkDestroy);
    peer->SetOccasionalPing(true);
    useNat = false;
    minimumAllocatableViewIDs = 100;
    // Disconnect doubles as the initialiser of the session fields. It returns at once on a null
    // peer, so the peer has to be created first.
    Disconnect(0, true);
    serverAddress = RakNet::UNASSIGNED_SYSTEM_ADDRESS;
    serverPassword.clear();
    facilitatorAddress = RakNet::SystemAddress(0u, 50005);
    connectionTesterAddress = RakNet::SystemAddress(0u, 10737);
    connectionTesterStatus = -1;
    maxConnections = 0;
    // A binary address of 0 means that the host is not known yet; Connect tests for it before it
    // uses the proxy.
    proxyAddress = RakNet::SystemAddress(0u, 10746);
    useProxy = false;
    proxyPassword.clear();
}

// Also covers an object that never went through MainThreadCleanup. Both places null or empty what
// they release, so running one after the other frees nothing twice.
NetworkManager::~NetworkManager()
{
    delete connectionTester;
    connectionTester = nullptr;
    if (peer != nullptr)
    {
        RakNet::RakPeerInterface::DestroyInstance(peer);
        peer = nullptr;
    }
    for (Ping* ping : pingQueue)
        ping->Release();
    pingQueue.clear();
    FreeRPCBuffer();
}

void NetworkManager::MainThreadCleanup()
{
    if (peer != nullptr)
    {
        RakNet::RakPeerInterface::DestroyInstance(peer);
        peer = nullptr;
    }
    // Waits for a ping job that is still running, so that none outlives the cleanup.
    CompleteFenceInternal(pingJobFence);
    for (Ping* ping : pingQueue)
        ping->Release();
    pingQueue.clear();
    // The lists hold plain pointers to views owned elsewhere, so they are emptied without deleting
    // anything.
    syncViews.clear();
    nonSyncViews.clear();
    allViews.clear();
    Super::MainThreadCleanup();
}

// Transfer carries only m_AssetToPrefab, so the reverse lookup is rebuilt after each load.
// Clearing it first drops prefabs that the loaded data no longer names.
void NetworkManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_PrefabToAsset.clear();
    for (const auto& entry : m_AssetToPrefab)
        m_PrefabToAsset.emplace(entry.second, entry.first);
}

void NetworkManager::Reset()
{
    Super::Reset();
    m_DebugLevel = 0;
    // Sends per second: 15 makes NetworkUpdate wait about 0.067 seconds between two rounds of
    // state.
    m_Sendrate = 15.0f;
    m_AssetToPrefab.clear();
}

template <class TransferFunction> void NetworkManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_DebugLevel);
    TRANSFER(m_Sendrate);
    // The map goes through its serialized key type; reading starts from an empty
    // map, and a key read twice keeps its first pair.
    std::map<PrefabGUID, PPtr<GameObject>> stored;
    // A remap pass needs both halves: it must be given the current pairs, and the references it
    // changes must be copied back. Otherwise a write does only the first half and a read only the
    // second.
    constexpr bool kRemapping = std::is_same_v<TransferFunction, RemapPPtrTransfer>;
    if (!transfer.IsReading() || kRemapping)
        for (const auto& entry : m_AssetToPrefab)
            stored.emplace(PrefabGUID{entry.first}, entry.second);
    transfer.Transfer(stored, "m_AssetToPrefab", 1);
    // The test has to come before the clear below, which would otherwise empty the map when the
    // data has no such field.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        if (!transfer.DidReadLastTransfer())
            return; // absent from the stored data: the map stays as it was
    if (transfer.IsReading() || kRemapping)
    {
        m_AssetToPrefab.clear();
        for (const auto& entry : stored)
            m_AssetToPrefab.emplace(entry.first.value, entry.second);
    }
}

// Acts only when the input manager reports a quit or a stop; otherwise the session and all
// settings stay as they are.
void NetworkManager::NetworkOnApplicationQuit()
{
    InputManager* input = GetInputManager();
    if (input == nullptr || !(input->GetShouldQuit() || input->GetShouldStop()))
        return;
    // RakNet's Shutdown may block up to 100 milliseconds here so that the disconnection notice can
    // still leave. Without that time the other side may notice the loss only by a timeout.
    Disconnect(100, true);
    minimumAllocatableViewIDs = 100;
    if (useNat)
    {
        // The flag stands for an attached plug-in, so the two change together, as they do in
        // Connect.
        useNat = false;
        peer->DetachPlugin(&natPunchthrough);
    }
    facilitatorAddress = RakNet::SystemAddress(0u, 50005);
    connectionTesterAddress = RakNet::SystemAddress(0u, 10737);
    delete connectionTester;
    connectionTester = nullptr;
    connectionTesterStatus = -1;
    maxConnections = 0;
    CompleteFenceInternal(pingJobFence);
    proxyAddress = RakNet::SystemAddress(0u, 10746);
    useProxy = false;
    proxyPassword.clear();
}

// ---------------------------------------------------------------- logging

void NetworkManager::LogGated(int minimumLevel, int mode, const Object* context, const char* format,
                              va_list args) const
{
    // The level is tested before formatting, so a suppressed message costs next to nothing. At
    // m_DebugLevel 0 errors and warnings pass; NetworkInfo needs 1 and NetworkLog needs 2.
    if (m_DebugLevel < minimumLevel)
        return;
    const std::string text = FormatV(format, args);
    DebugStringToFile(text.c_str(), 0, __FILE__, __LINE__, mode, context != nullptr ? context->GetInstanceID() : 0);
}

#define ORRERY_NETWORK_LOG_FUNCTION(Name, Level, Mode)                                                                 \
    void NetworkManager::Name(const Object* context, const char* format, ...) const                                    \
    {                                                                                                                  \
        va_list args;                                                                                                  \
        va_start(args, format);                                                                                        \
        LogGated(Level, Mode, context, format, args);                                                                  \
        va_end(args);                                                                                                  \
    }
ORRERY_NETWORK_LOG_FUNCTION(NetworkError, 0, kLogModeError)
ORRERY_NETWORK_LOG_FUNCTION(NetworkWarning, 0, kLogModeError)
ORRERY_NETWORK_LOG_FUNCTION(NetworkInfo, 1, kLogModeLog)
ORRERY_NETWORK_LOG_FUNCTION(NetworkLog, 2, kLogModeLog)
#undef ORRERY_NETWORK_LOG_FUNCTION

// ---------------------------------------------------------------- notifications

void NetworkManager::SendToEveryone(const MessageIdentifier& message)
{
    // A sink replaces the broadcast entirely. Its second parameter tells whether the message has
    // an argument; the 0 here is only a filler.
    if (m_MessageSink)
    {
        m_MessageSink(message, false, 0);
        return;
    }
    MessageData data;
    ::SendMessageToEveryone(message, data);
}

void NetworkManager::SendToEveryone(const MessageIdentifier& message, int argument)
{
    if (m_MessageSink)
    {
        m_MessageSink(message, true, argument);
        return;
    }
    MessageData data(argument, TypeOf<int>());
    ::SendMessageToEveryone(message, data);
}

// The clock behind the NAT timeout, the connection tester and the send interval. An injected
// source comes first, then the time manager, and the time since startup serves when there is no
// time manager.
double NetworkManager::Realtime() const
{
    if (m_RealtimeSource)
        return m_RealtimeSource();
    if (TimeManager* time = GetTimeManager())
        return time->GetRealtime();
    return GetTimeSinceStartup();
}

// ---------------------------------------------------------------- connecting

bool NetworkManager::StartServerForTests(int connections, int port)
{
    // The range is checked before the casts, which would wrap: port 65537 would become port 1.
    if (peer->IsActive() || connections < 0 || port <= 0 || port > 0xFFFF)
        return false;
    if (!peer->Startup(static_cast<unsigned short>(connections), static_cast<unsigned short>(port)))
        return false;
    // The role and ids are set only after Startup has succeeded, so a failed start changes nothing
    // in the manager.
    peerType = kServer;
    // The server is player 0; MsgNewConnection numbers the clients from 1 upwards.
    playerID = 0;
    maxConnections = connections;
    sendGroupsEnabled = 0xFFFFFFFFu;
    viewIDAllocator.Clear(50, minimumAllocatableViewIDs, 0, 0);
    return true;
}

// Returns 0 once the request is under way, -2 when the proxy cannot be reached and -3 for a
// refused direct request. 0 does not mean connected: the outcome arrives later as a packet,
// leading to HandleConnectionAccepted or a kFailedToConnect message.
int NetworkManager::Connect(const std::string& host, int port, const std::string& password)
{
    // Connecting to a given address ends NAT mode. With useNat still set, an accepted connection
    // from the facilitator would start a punchthrough instead.
    if (useNat)
    {
        useNat = false;
        peer->DetachPlugin(&natPunchthrough);
    }
    if (useProxy)
    {
        if (proxyAddress.binaryAddress == 0)
            AlwaysError("Failed to resolve proxy server address");
        const std::string proxyIP = proxyAddress.ToString(false);
        if (proxyAddress.binaryAddress == 0 ||
            !peer->Connect(proxyIP.c_str(), proxyAddress.port, proxyPassword.c_str(), int(proxyPassword.size())))
        {
            AlwaysError("Failed to connect to proxy server at %s\n", proxyAddress.ToString().c_str());
            return -2;
        }
        NetworkInfo(nullptr, "Sent connect request to proxy at %s\n", proxyAddress.ToString().c_str());
        char ip[65];
        // The peer connects only to the proxy. The game server's address is just stored, for
        // HandleConnectionAccepted to put into the relayed init request; a name that does not
        // resolve is stored as 0.0.0.0.
        serverAddress = RakNet::SystemAddress(RakNet::DomainNameToIP(host.c_str(), ip) ? ip : "0.0.0.0",
                                              static_cast<uint16_t>(port));
        // An empty password leaves the stored one in place.
        if (!password.empty())
            serverPassword = password;
    }
    else if (port <= 0 || port > 0xFFFF ||
             !peer->Connect(host.c_str(), static_cast<unsigned short>(port), password.c_str(), int(password.size())))
    {
        AlwaysError("Failed to connect. This is caused by an incorrect parameters, internal error or too many existing "
                    "connections.");
        return -3;
    }
    NetworkInfo(nullptr, "Running as client. No player ID set yet.");
    return 0;
}

void NetworkManager::Disconnect(int blockDuration, bool resetParameters)
{
    if (peer == nullptr)
        return;
    // The master server interface can have its registration plug-in on this very peer, so it
    // detaches before the peer shuts down.
    if (MasterServerInterface* master = GetMasterServer())
        master->ShutdownForDisconnect();
    // The clamp matters because of the cast: -1 as an unsigned value would ask for a wait of
    // weeks.
    peer->Shutdown(unsigned(std::max(blockDuration, 0)), 0, RakNet::LOW_PRIORITY);
    // This has to run before peerType is reset, because the test needs the old role. Receivers
    // still find the player table filled, and a peer without a session sends nothing.
    if (peerType == kServer || peerType == kClient)
        SendToEveryone(kDisconnectedFromServer, RakNet::ID_DISCONNECTION_NOTIFICATION);
    // The security setting and the incoming password survive a plain disconnect; only a full reset
    // drops them.
    if (resetParameters)
    {
        peer->DisableSecurity();
        peer->SetIncomingPassword(nullptr, 0);
    }
    players.clear();
    peerType = kDisconnected;
    // A queue left paused would keep the next session from receiving anything.
    messageQueueRunning = true;
    sendGroupsEnabled = 0;
    FreeRPCBuffer();
    serverAddress = RakNet::UNASSIGNED_SYSTEM_ADDRESS;
    serverPassword.clear();
    playerID = -1;
    highestPlayerID = 0;
    // With -1 the first round of state is due at once, since any clock value from 0 up already
    // exceeds -1 plus the interval.
    lastSendTime = -1.0;
    natConnectPending = false;
    // The swap frees the storage as well, and init indices start at 0 again.
    std::vector<bool>().swap(usedInitIndices);
    // The views outlive the session. What they recorded per init index would be wrong for the
    // players who get those indices next.
    for (NetworkView* view : allViews)
        view->ResetForNewSession();
}

// Takes ownership of the tester and deletes the previous one. The test for the same pointer keeps
// a repeated call from deleting the tester it is about to use.
void NetworkManager::SetConnectionTester(ConnectionTester* tester)
{
    if (tester == connectionTester)
        return;
    delete connectionTester;
    connectionTester = tester;
    connectionTesterStatus = -1;
}

// An instance set on this manager wins over the one in the context. The result can be null, so
// callers test it.
MasterServerInterface* NetworkManager::GetMasterServer() const
{
    return m_MasterServer != nullptr ? m_MasterServer : GetMasterServerInterfacePtr();
}

int NetworkManager::GetPort() const
{
    return peer != nullptr && peer->IsActive() ? peer->GetInternalID().port : 0;
}

void NetworkManager::SwapFacilitatorID(RakNet::SystemAddress newFacilitator)
{
    peer->CloseConnection(facilitatorAddress, true, 0, RakNet::LOW_PRIORITY);
    // The old address is kept so that HandleDisconnection on a server can ignore the notice that
    // follows the close, rather than take it for a lost player.
    oldFacilitatorAddress = facilitatorAddress;
    facilitatorAddress = newFacilitator;
    if (peer->IsConnected(oldFacilitatorAddress, false, false))
    {
        const std::string ip = facilitatorAddress.ToString(false);
        if (!peer->Connect(ip.c_str(), facilitatorAddress.port, nullptr, 0))
            AlwaysError("Internal problem connecting to new facilitator address");
    }
}

// Returns the player's index, not its position in the vector; the two drift apart when players
// leave. Once player 1 of 1, 2 and 3 is gone, player 3 sits at position 1. An unknown address
// gives -1.
int NetworkManager::GetIndexFromSystemAddress(RakNet::SystemAddress address) const
{
    for (const PlayerTable& player : players)
        if (player.playerAddress == address)
            return player.playerIndex;
    return -1;
}

// startTime must come from the same clock as Realtime, because NetworkUpdate subtracts the two to
// detect the timeout.
void NetworkManager::SetNatConnectPending(bool pending, double startTime, RakNet::RakNetGUID target)
{
    natConnectPending = pending;
    natConnectStartTime = startTime;
    natTargetGUID = target;
}

// ---------------------------------------------------------------- per frame

void NetworkManager::NetworkUpdate()
{
    if (peer == nullptr)
        return;
    // A stopped queue leaves packets with the peer until it runs again, while timeouts, pings and
    // state sending go on. ReceiveIgnoreRPC hands calls out as ordinary packets, so they reach the
    // ID_RPC case in order with other messages.
    packet = messageQueueRunning ? peer->ReceiveIgnoreRPC() : nullptr;

    // The truncation to int makes 6 seconds the effective limit: 5.9 becomes 5 and waits on, 6.0
    // gives up. The flag is cleared first so that the failure is reported once.
    if (natConnectPending && Realtime() - natConnectStartTime > 5.0 && int(Realtime() - natConnectStartTime) >= 6)
    {
        natConnectPending = false;
        NetworkError(nullptr, "Unable to connect internally to NAT target(s), no response.");
        SendToEveryone(kFailedToConnect, -5);
    }

    if (connectionTester != nullptr)
        connectionTesterStatus = connectionTester->Update(Realtime());

    SchedulePingJob();

    while (packet != nullptr)
    {
        // An empty packet counts as id 0. A timestamped one carries eight time bytes after its
        // first byte, so the real id is at index 9 and needs a length of at least 10.
        unsigned char id = packet->length > 0 ? packet->data[0] : 0;
        if (id == RakNet::ID_TIMESTAMP && packet->length >= 10)
            id = packet->data[kTimestampedHeaderBytes];
        MasterServerInterface* master = GetMasterServer();
        // Master server packets are told apart by address, whatever their id, so the master server
        // interface sees them before any game handling.
        if (master != nullptr && packet->systemAddress == master->GetMasterServerAddress())
            master->ProcessPacket(*packet);
        else
            ProcessPacket(packet->length > 0 ? id : 0);
        // The packet's memory goes back to the peer here, so no handler may keep a pointer into
        // it.
        peer->DeallocatePacket(packet);
        packet = nullptr;
        // A handler can pause the queue or end the peer, for instance through a message it sends,
        // so both are tested again before the next receive.
        if (!messageQueueRunning || peer == nullptr)
            break;
        packet = peer->ReceiveIgnoreRPC();
    }
    packet = nullptr;
    if (peer == nullptr || !peer->IsActive())
        return;

    const double now = Realtime();
    // Nothing is sent while the player table is empty. On a client the table holds the server's
    // entry, added by MsgClientInit, so sending starts only after that.
    if (now > lastSendTime + 1.0 / m_Sendrate && !players.empty())
    {
        const RakNet::SystemAddress own = peer->GetInternalID();
        // The loop uses a copy, so views registered or removed while one is sending do not disturb
        // it.
        const std::vector<NetworkView*> views = syncViews;
        for (NetworkView* view : views)
        {
            if ((sendGroupsEnabled & GroupBit(unsigned(view->group))) == 0)
                continue;
            // A client sends only the views it owns, and only to the server, which drops state
            // from anyone but the owner in MsgStateUpdate. The server sends every view whose group
            // is enabled.
            if (peerType == kClient)
            {
                if (view->ownerAddress == own)
                    view->Send(serverAddress, false);
            }
            else if (peerType == kServer)
                view->Send(view->ownerAddress, true);
        }
        // The next interval counts from now rather than from the planned time, so rounds missed in
        // a long frame are not made up in a burst.
        lastSendTime = now;
    }
    std::this_thread::yield();
}

// No reference is taken here although the cleanup releases each ping still queued, so the caller
// hands its own reference over.
void NetworkManager::QueuePing(Ping* ping)
{
    if (ping != nullptr)
        pingQueue.push_back(ping);
}

void NetworkManager::SchedulePingJob()
{
    // One ping job runs at a time. With three pings queued, the first starts now and the others
    // wait for later frames that find the fence done.
    if (pingQueue.empty() || !IsFenceDone(pingJobFence))
        return;
    // Clearing without a wait is possible only because the test above has found the fence done.
    ClearFenceWithoutSync(pingJobFence);
    Ping* ping = pingQueue.front();
    pingQueue.pop_front();
    ScheduleJobInternal(pingJobFence, Ping::PingImplJob, ping);
}

// ---------------------------------------------------------------- views

void NetworkManager::AddView(NetworkView& view, bool synchronised)
{
    // Removing the view first makes a repeated call harmless and lets a view change sides: it ends
    // up once in allViews and in just one of the other two lists.
    RemoveView(view);
    (synchronised ? syncViews : nonSyncViews).push_back(&view);
    allViews.push_back(&view);
}

void NetworkManager::RemoveView(NetworkView& view)
{
    for (std::vector<NetworkView*>* list : {&syncViews, &nonSyncViews, &allViews})
        list->erase(std::remove(list->begin(), list->end(), &view), list->end());
}

// Searches the two lists that together make up allViews. An unknown id logs an error and gives
// null, which callers have to handle.
NetworkView* NetworkManager::ViewIDToNetworkView(const NetworkViewID& id)
{
    for (std::vector<NetworkView*>* list : {&syncViews, &nonSyncViews})
        for (NetworkView* view : *list)
            if (view->viewID == id)
                return view;
    AlwaysError("View ID %s not found during lookup. Strange behaviour may occur", id.ToString().c_str());
    return nullptr;
}

// ---------------------------------------------------------------- dispatch

void NetworkManager::CopyPacketToBitStream()
{
    // Copies the whole packet, id byte included. Handlers that do not need the id skip it with
    // IgnoreBytes(1); MsgStateUpdate reads it itself.
    bitStream.Reset();
    bitStream.WriteBytes(packet->data, packet->length);
}

// id is the message behind a possible timestamp header, so it can differ from the packet's first
// byte. Handlers that read the stream have to step over that header themselves.
void NetworkManager::ProcessPacket(unsigned char id)
{
    const std::string sender = packet->systemAddress.ToString();
    switch (id)
    {
        case RakNet::ID_PING:
            return;
        case RakNet::ID_RPC:
            if (const char* error = peer->HandleRPCPacket(reinterpret_cast<const char*>(packet->data),
                                                          int(packet->length), packet->systemAddress))
                NetworkError(nullptr, "%s", error);
            return;
        case RakNet::ID_CONNECTION_REQUEST_ACCEPTED:
            HandleConnectionAccepted();
            return;
        case RakNet::ID_CONNECTION_ATTEMPT_FAILED:
            AlwaysError("The connection request to %s failed. Are you sure the server can be connected to?",
                        sender.c_str());
            // The RakNet id goes along as the reason. Failures found by this class use negative
            // numbers instead, such as -5 for the NAT timeout.
            SendToEveryone(kFailedToConnect, id);
            return;
        case RakNet::ID_ALREADY_CONNECTED:
            NetworkError(nullptr,
                         "Failed to connect to %s because this system is already connected. This can occur when the "
                         "network connection is disconnected too quickly for the remote system to receive the "
                         "disconnect notification, for example when using Network.Disconnect(0).",
                         sender.c_str());
            SendToEveryone(kFailedToConnect, id);
            return;
        case RakNet::ID_NEW_INCOMING_CONNECTION:
            HandleNewIncomingConnection();
            return;
        case RakNet::ID_NO_FREE_INCOMING_CONNECTIONS:
            AlwaysError("The system we attempted to connect to is not accepting new connections.");
            SendToEveryone(kFailedToConnect, id);
            return;
        case RakNet::ID_DISCONNECTION_NOTIFICATION:
        case RakNet::ID_CONNECTION_LOST:
            HandleDisconnection(id);
            return;
        case RakNet::ID_RSA_PUBLIC_KEY_MISMATCH:
            AlwaysError("We preset an RSA public key which does not match what the system we connected to is using.");
            SendToEveryone(kFailedToConnect, id);
            return;
        case RakNet::ID_CONNECTION_BANNED:
            AlwaysError("We are banned from the system we attempted to connect to.");
            SendToEveryone(kFailedToConnect, id);
            return;
        case RakNet::ID_INVALID_PASSWORD:
            if (packet->systemAddress == proxyAddress)
                AlwaysError("The proxy server is using a password and has refused our connection because we did not "
                            "set it correctly.");
            else
                AlwaysError("The remote system is using a password and has refused our connection because we did not "
                            "set the correct password.");
            SendToEveryone(kFailedToConnect, id);
            return;
        case RakNet::ID_MODIFIED_PACKET:
            AlwaysError("A packet has been tampered with in transit.");
            return;
        case RakNet::ID_PONG:
            AlwaysLog("Received pong from %s", sender.c_str());
            // The first pong during a pending NAT connect shows an address that answers, so it
            // becomes the target. Clearing the flag keeps later pongs from connecting again and
            // stops the timeout in NetworkUpdate.
            if (natConnectPending)
            {
                natConnectPending = false;
                Connect(packet->systemAddress.ToString(false), packet->systemAddress.port, serverPassword);
            }
            return;
        case RakNet::ID_NAT_TARGET_NOT_CONNECTED:
        case RakNet::ID_NAT_CONNECTION_TO_TARGET_LOST:
        {
            CopyPacketToBitStream();
            bitStream.IgnoreBytes(1);
            uint64_t target = 0;
            bitStream.Read(target);
            const std::string targetText = RakNet::RakNetGUID(target).ToString();
            if (id == RakNet::ID_NAT_TARGET_NOT_CONNECTED)
                AlwaysError("NAT target %s not connected to NAT facilitator %s\n", targetText.c_str(), sender.c_str());
            else
                AlwaysError("Connection to target %s lost\n", targetText.c_str());
            SendToEveryone(kFailedToConnect, id);
            return;
        }
        case RakNet::ID_NAT_PUNCHTHROUGH_FAILED:
        {
            CopyPacketToBitStream();
            bitStream.IgnoreBytes(1);
            bool initiated = false;
            const std::string guid = packet->guid.ToString();
            // Only the side that began the attempt tells the game about the failure. A bit that
            // cannot be read counts as not having begun it.
            if (bitStream.ReadBit(initiated) && initiated)
            {
                AlwaysError("Initiating NAT punchthrough attempt to target %s failed\n", guid.c_str());
                SendToEveryone(kFailedToConnect, id);
            }
            else
                AlwaysError("Receiving NAT punchthrough attempt from target %s failed\n", guid.c_str());
            return;
        }
        case RakNet::ID_NAT_PUNCHTHROUGH_SUCCEEDED:
            // A non-zero second byte marks the side that began the punchthrough. That side alone
            // opens the connection; the other just logs and waits for it to come in.
            if (packet->length >= 2 && packet->data[1] != 0)
            {
                NetworkInfo(nullptr, "Successfully performed NAT punchthrough to %s\n", sender.c_str());
                serverAddress = packet->systemAddress;
                const std::string ip = packet->systemAddress.ToString(false);
                if (!peer->Connect(ip.c_str(), packet->systemAddress.port, serverPassword.c_str(),
                                   int(serverPassword.size())))
                    AlwaysError("Failed to connect. This is caused by an incorrect parameters, internal error or too "
                                "many existing connections.");
            }
            else
                NetworkInfo(nullptr, "Successfully accepted NAT punchthrough connection from %s\n", sender.c_str());
            return;
        case kStateUpdateMessage:
        case kInitialStateMessage:
            CopyPacketToBitStream();
            MsgStateUpdate(packet->systemAddress);
            return;
        case kClientInitMessage:
            MsgClientInit();
            return;
        case kRemoveRPCsMessage:
            MsgRemoveRPCs();
            return;
        case kClientInitRequestMessage:
            CopyPacketToBitStream();
            bitStream.IgnoreBytes(1);
            // The unassigned address marks a direct request, so the packet's own sender becomes
            // the player. The protocol version is still unread in bitStream.
            MsgNewConnection(RakNet::UNASSIGNED_SYSTEM_ADDRESS);
            return;
        case kProxyRelayedMessage:
            HandleRelayedMessage();
            return;
        case kProxyServerInitMessage:
            HandleProxyAnswer();
            return;
        default:
            NetworkError(nullptr, "Unhandled message %d from %s", int(packet->length > 0 ? packet->data[0] : 0),
                         sender.c_str());
            return;
    }
}

// The sender decides which connection has come up: the facilitator, the proxy or the game server.
// The service cases return early, because the last part treats the connection as the way to the
// game server and sends it an init request.
void NetworkManager::HandleConnectionAccepted()
{
    const RakNet::SystemAddress sender = packet->systemAddress;
    const bool fromFacilitator = sender == facilitatorAddress;
    const bool fromProxy = sender == proxyAddress;
    if (useNat && fromFacilitator && peerType != kServer)
    {
        NetworkInfo(nullptr, "Connected to facilitator at %s\n", sender.ToString().c_str());
        std::string facilitator = facilitatorAddress.ToString(false).substr(0, 31);
        NetworkInfo(nullptr, "Doing NAT punch through to %s using %s\n", natTargetGUID.ToString().c_str(),
                    facilitator.c_str());
        // Only starts the attempt; its result comes back later as one of the punchthrough messages
        // in ProcessPacket.
        natPunchthrough.OpenNAT(natTargetGUID, facilitatorAddress);
        return;
    }
    if (fromFacilitator && peerType == kServer)
    {
        NetworkInfo(nullptr, "Connected to facilitator at %s\n", sender.ToString().c_str());
        return;
    }
    if (fromProxy && peerType == kServer)
    {
        if (!useProxy)
        {
            AlwaysError("Connected to proxy server but proxy support not enabled.");
            return;
        }
        // The answer to this request arrives in HandleProxyAnswer with the relay port.
        bitStream.Reset();
        bitStream.Write(static_cast<unsigned char>(kProxyServerInitMessage));
        bitStream.Write(int32_t(1));
        if (!peer->Send(&bitStream, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, proxyAddress, false))
            AlwaysError("Failed to send server init to proxy server.");
        else
            NetworkInfo(nullptr, "Sending init req. to proxy server at %s", proxyAddress.ToString().c_str());
        return;
    }
    bitStream.Reset();
    bool sent;
    if (useProxy)
    {
        bitStream.Write(static_cast<unsigned char>(kProxiedInitRequestMessage));
        bitStream.Write(int32_t(1));
        RakNet::WriteRelayAddress(bitStream, serverAddress);
        bitStream.WriteBit(!serverPassword.empty());
        if (!serverPassword.empty())
        {
            // The length goes out as a fixed 64-bit value, whatever the width of size_t. For "abc"
            // the stream holds a set bit, the number 3 and three bytes; with no password it holds
            // just a clear bit.
            bitStream.Write(uint64_t(serverPassword.size()));
            bitStream.WriteBytes(serverPassword.data(), serverPassword.size());
        }
        bitStream.WriteBit(useNat);
        bitStream.Write(int32_t(1));
        sent = peer->Send(&bitStream, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, proxyAddress, false);
        if (sent)
            NetworkInfo(nullptr, "Sending init req. to %s, relayed through proxy", serverAddress.ToString().c_str());
    }
    else
    {
        bitStream.Write(static_cast<unsigned char>(kClientInitRequestMessage));
        bitStream.Write(int32_t(kProtocolVersion));
        // A direct client learns the server's address here. MsgClientInit and MsgStateUpdate later
        // accept only packets from this address.
        serverAddress = sender;
        sent = peer->Send(&bitStream, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, serverAddress, false);
    }
    if (!sent)
        AlwaysError("Failed to send client init to server.");
    else
        NetworkInfo(nullptr, "Connected to %s\n", sender.ToString().c_str());
}

void NetworkManager::HandleNewIncomingConnection()
{
    const RakNet::SystemAddress sender = packet->systemAddress;
    if (sender == connectionTesterAddress)
    {
        // The service reached the game peer: the port test succeeded.
        if (connectionTester != nullptr)
        {
            connectionTesterStatus = 2;
            connectionTester->FinishWithStatus(2);
        }
        // Returns even without a tester, so the service is never treated as a game connection.
        return;
    }
    if (peerType == kServer)
    {
        // A new connection is not a player yet. The table entry is made when its init request
        // reaches MsgNewConnection.
        NetworkInfo(nullptr, "New connection established (%s)", sender.ToString().c_str());
        return;
    }
    peer->CloseConnection(sender, true, 0, RakNet::LOW_PRIORITY);
    NetworkError(nullptr, "New incoming connection but not a server.");
}

void NetworkManager::HandleDisconnection(unsigned char id)
{
    const RakNet::SystemAddress sender = packet->systemAddress;
    // The services are sorted out before the player handling below, which would report them as an
    // unknown client. A server expects the old addresses to drop off after a swap.
    if (peerType == kServer && (sender == oldMasterServerAddress || sender == oldFacilitatorAddress))
        return;
    if (sender == connectionTesterAddress)
        return;
    // The server keeps its facilitator connection up, so a loss leads to an immediate new attempt
    // instead of an error to the game.
    if (peerType == kServer && sender == facilitatorAddress)
    {
        const std::string ip = facilitatorAddress.ToString(false);
        if (peer->Connect(ip.c_str(), facilitatorAddress.port, nullptr, 0))
            AlwaysLog("Connection lost to NAT facilitator, reconnecting.\n");
        else
            AlwaysError("Failed to reconnect to NAT facilitator at %s\n", facilitatorAddress.ToString().c_str());
        return;
    }
    if (sender == proxyAddress)
    {
        NetworkLog(nullptr, "Lost connection to proxy server at %s", sender.ToString().c_str());
        if (peerType == kClient)
            SendToEveryone(kDisconnectedFromServer, id);
        return;
    }
    if (peerType == kServer)
    {
        NetworkInfo(nullptr, "A client has disconnected from this server. Player ID %d, IP %s",
                    GetIndexFromSystemAddress(sender), sender.ToString().c_str());
        MsgClientDidDisconnect(sender);
        return;
    }
    AlwaysLog("The server has disconnected from the client. Most likely the server has shut down.");
    ClientConnectionDisconnected(id);
}

void NetworkManager::HandleRelayedMessage()
{
    // A relayed packet is one id byte, the relay address and then the complete inner message. The
    // handlers are given the address from the header as the sender, since the packet itself comes
    // from the proxy.
    CopyPacketToBitStream();
    bitStream.IgnoreBytes(1);
    RakNet::SystemAddress source;
    if (!RakNet::ReadRelayAddress(bitStream, source))
    {
        NetworkError(nullptr, "Unhandled relayed message %d from %s", -1, packet->systemAddress.ToString().c_str());
        return;
    }
    // Only a configured proxy relays: anyone else could speak for any address.
    if (!useProxy || (proxyAddress.binaryAddress != 0 && packet->systemAddress != proxyAddress))
    {
        NetworkError(nullptr, "Relayed message from %s ignored: it is not the relay proxy",
                     packet->systemAddress.ToString().c_str());
        return;
    }
    proxyAddress = packet->systemAddress;
    // The read offset counts bits, hence the division. It marks the first byte of the inner
    // message.
    const size_t innerStart = bitStream.GetReadOffset() / 8;
    unsigned char inner = innerStart < packet->length ? packet->data[innerStart] : 0;
    // The same timestamp rule as in NetworkUpdate, shifted by innerStart. With the inner message
    // at byte 7, the real id is byte 16, so the packet needs at least 17 bytes.
    if (inner == RakNet::ID_TIMESTAMP && innerStart + kTimestampedHeaderBytes < packet->length)
        inner = packet->data[innerStart + kTimestampedHeaderBytes];
    switch (inner)
    {
        case kStateUpdateMessage:
        case kInitialStateMessage:
            NetworkLog(nullptr, "State update from client %s, through proxy", source.ToString().c_str());
            // bitStream stands at the inner id, just where MsgStateUpdate starts reading.
            MsgStateUpdate(source);
            return;
        case kClientInitRequestMessage:
        {
            // The inner id and the proxy's version are taken off first, because MsgNewConnection
            // expects the client's protocol version next.
            bitStream.IgnoreBytes(1);
            int32_t proxyVersion = 0;
            bitStream.Read(proxyVersion);
            NetworkLog(nullptr, "Proxy version %d", proxyVersion);
            MsgNewConnection(source);
            return;
        }
        case RakNet::ID_RPC:
            if (const char* error = peer->HandleRPCPacket(reinterpret_cast<const char*>(packet->data + innerStart),
                                                          int(packet->length - innerStart), source))
                NetworkError(nullptr, "Error receiving proxy RPC: %s", error);
            return;
        case RakNet::ID_DISCONNECTION_NOTIFICATION:
            NetworkInfo(nullptr, "A proxied client has disconnected from this server. Player ID %d, IP %s",
                        GetIndexFromSystemAddress(source), source.ToString().c_str());
            MsgClientDidDisconnect(source);
            return;
        default:
            NetworkError(nullptr, "Unhandled relayed message %d from %s", int(inner),
                         packet->systemAddress.ToString().c_str());
            return;
    }
}

void NetworkManager::HandleProxyAnswer()
{
    CopyPacketToBitStream();
    bitStream.IgnoreBytes(1);
    int32_t version = 0;
    uint16_t port = 0;
    bitStream.Read(version);
    bitStream.Read(port);
    NetworkLog(nullptr, "Proxy version %d", version);
    // Port 0 reports that no relay port was available. The game gets kServerInitialized in both
    // cases and tells them apart by the argument: -2 with a port, -1 without.
    if (port != 0)
    {
        relayPort = port;
        NetworkLog(nullptr, "Successfully initialized relay service from proxy server. Using port %u.", unsigned(port));
        SendToEveryone(kServerInitialized, -2);
    }
    else
    {
        NetworkLog(nullptr, "Failed to initialize relay service from proxy server. No available ports reported.");
        SendToEveryone(kServerInitialized, -1);
    }
}

// ---------------------------------------------------------------- players

void NetworkManager::MsgNewConnection(RakNet::SystemAddress relayedAddress)
{
    // playerAddress identifies the player in the table. For a relayed client it differs from
    // packet->systemAddress, which is the proxy and still the place to send the answer.
    const bool relayed = relayedAddress != RakNet::UNASSIGNED_SYSTEM_ADDRESS;
    const RakNet::SystemAddress playerAddress = relayed ? relayedAddress : packet->systemAddress;
    if (peerType != kServer)
    {
        NetworkError(nullptr, "Connection request from %s ignored: this peer is not a server",
                     playerAddress.ToString().c_str());
        return;
    }
    // One registration per address: a repeated request would hand out batches
    // and replay the buffer again.
    if (GetPlayerEntry(playerAddress) != nullptr)
    {
        NetworkError(nullptr, "Repeated connection request from %s ignored", playerAddress.ToString().c_str());
        return;
    }
    // Player indices only grow during a session: after player 3 has left, the next one is 4, so an
    // old index cannot come to mean a new player. The init index below is reused instead.
    highestPlayerID += 1;
    const int index = highestPlayerID;
    int32_t version = 0;
    // The version has to be read before the reset, because the same stream is then used to build
    // the answer.
    bitStream.Read(version);
    NetworkLog(nullptr, "Network protocol version %d connected", version);
    bitStream.Reset();

    PlayerTable player;
    player.playerIndex = index;
    player.initIndex = GetValidInitIndex();
    player.receiveGroups = 0xFFFFFFFFu;
    player.sendGroups = 0xFFFFFFFFu;
    player.disconnected = false;
    player.guid = packet->guid.ToString();
    player.playerAddress = playerAddress;
    player.relayed = relayed;
    if (relayed)
    {
        NetworkInfo(nullptr, "Registering new proxied client %s", relayedAddress.ToString().c_str());
        // For a proxied client the relay header comes first and the init message follows it in the
        // same packet.
        bitStream.Write(static_cast<unsigned char>(kProxyRelayMessage));
        RakNet::WriteRelayAddress(bitStream, relayedAddress);
    }
    // The entry must be in the table before GetPlayerEntry looks it up for the buffered calls
    // below.
    players.push_back(player);

    const uint32_t batchSize = viewIDAllocator.GetBatchSize();
    // Rounds up to whole batches: a minimum of 100 with batches of 50 gives 99 / 50 + 1 = 2, and a
    // minimum of 101 gives 3. A batch size of 0 is caught to avoid dividing by it.
    const uint32_t batches = batchSize == 0 ? 1 : uint32_t(minimumAllocatableViewIDs - 1) / batchSize + 1;
    // MsgClientInit reads these fields in the same order, so the two have to change together.
    bitStream.Write(static_cast<unsigned char>(kClientInitMessage));
    bitStream.Write(int32_t(kProtocolVersion));
    bitStream.Write(int32_t(playerID));
    bitStream.Write(int32_t(index));
    bitStream.Write(batchSize);
    bitStream.Write(batches);
    for (uint32_t i = 0; i < batches; ++i)
        bitStream.Write(uint32_t(viewIDAllocator.AllocateBatch(index)));
    NetworkLog(nullptr, "Allocated %d batches of size %d for player %d", int(batches), int(batchSize), index);
    if (peer->Send(&bitStream, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, packet->systemAddress, false))
        NetworkInfo(nullptr, "Sent initalization to player %d", index);
    else
        AlwaysError("Failed to send initialization message to new client");

    if (PlayerTable* entry = GetPlayerEntry(playerAddress))
    {
        // SendRPCBuffer works on a copy, so a change to players in the meantime cannot leave it
        // with a dangling entry.
        PlayerTable copy = *entry;
        SendRPCBuffer(copy);
    }
    SendToEveryone(kPlayerConnected, index);
}

void NetworkManager::MsgClientInit()
{
    // Only the server this client asked to join initialises it.
    const RakNet::SystemAddress expected = useProxy ? proxyAddress : serverAddress;
    if (peerType == kServer || packet->systemAddress != expected)
    {
        NetworkError(nullptr, "Client initialization from %s ignored: it is not the server this client connected to",
                     packet->systemAddress.ToString().c_str());
        return;
    }
    CopyPacketToBitStream();
    bitStream.IgnoreBytes(1);
    int32_t version = 0, serverIndex = 0, ownIndex = playerID;
    uint32_t batchSize = 0, batchCount = 0;
    bitStream.Read(version);
    bitStream.Read(serverIndex);
    bitStream.Read(ownIndex);
    bitStream.Read(batchSize);
    bitStream.Read(batchCount);
    // Each batch takes 32 bits, so 3 announced batches need 96 unread bits. The product is formed
    // in 64 bits so that a huge count cannot wrap, and the check comes before any state changes,
    // so a refused message leaves the client as it was.
    if (uint64_t(batchCount) * 32 > bitStream.GetNumberOfUnreadBits())
    {
        NetworkError(nullptr, "Client initialization from %s refused: %u batches announced, fewer sent",
                     packet->systemAddress.ToString().c_str(), batchCount);
        return;
    }
    playerID = ownIndex;
    // The allocator is set up for the new session before the batches are fed, since they belong to
    // the id and batch size given here.
    viewIDAllocator.Clear(int(batchSize), minimumAllocatableViewIDs, serverIndex, playerID);
    for (uint32_t i = 0; i < batchCount; ++i)
    {
        uint32_t batch = 0;
        bitStream.Read(batch);
        viewIDAllocator.FeedAvailableBatchOnClient(batch);
    }
    // A client's table holds only the server, so GetIndexFromSystemAddress knows no other sender.
    players.clear();
    PlayerTable server;
    server.playerIndex = serverIndex;
    server.initIndex = 0;
    server.playerAddress = packet->systemAddress;
    players.push_back(server);
    // From here on NetworkUpdate sends the client's own views.
    peerType = kClient;
    sendGroupsEnabled = 0xFFFFFFFFu;
    // Later sends to serverAddress thus go to the proxy.
    if (useProxy)
        serverAddress = proxyAddress;
    SendToEveryone(kConnectedToServer);
    NetworkInfo(nullptr, "Set player ID to %d\n", playerID);
}

void NetworkManager::MsgStateUpdate(RakNet::SystemAddress sender)
{
    // Expects the stream to stand at the message id, which is why neither caller skips that byte.
    unsigned char id = 0;
    bitStream.Read(id);
    // -1 means that the message had no timestamp. The wire value is in milliseconds: 2500 becomes
    // 2.5 seconds. The real id follows it and is read again.
    double timestamp = -1.0;
    if (id == RakNet::ID_TIMESTAMP)
    {
        uint64_t time = 0;
        if (bitStream.Read(time))
            timestamp = double(time) / 1000.0;
        bitStream.Read(id);
    }
    NetworkViewID viewID;
    viewID.Read(bitStream);
    NetworkMessageInfo info;
    info.timestamp = timestamp;
    info.sender = GetIndexFromSystemAddress(sender);
    info.viewID = viewID;

    NetworkView* view = ViewIDToNetworkView(viewID);
    if (view == nullptr)
    {
        NetworkWarning(nullptr, "Received state update for view id' %s' but the NetworkView doesn't exist",
                       viewID.ToString().c_str());
        return;
    }
    PlayerTable* player = GetPlayerEntry(sender);
    // A sender missing from the player table is dropped here as well, before its data can touch
    // the view.
    if (player == nullptr || (player->receiveGroups & GroupBit(unsigned(view->group))) == 0)
    {
        NetworkInfo(nullptr, "Received state update for view '%s' and ignored it because the channel %d is disabled.\n",
                    viewID.ToString().c_str(), view->group);
        return;
    }
    if (peerType == kClient)
    {
        // A non-zero owner address marks a view this client owns. Its own state counts, so an
        // update from outside must not overwrite it.
        if (view->ownerAddress.binaryAddress != 0)
        {
            NetworkError(nullptr, "State update for an object this players owns has been received. Packet was ignored.");
            return;
        }
        const RakNet::SystemAddress expected = useProxy ? proxyAddress : serverAddress;
        // Compares the packet's real sender, not the sender parameter, which for a relayed message
        // comes from the relay header.
        if (packet->systemAddress != expected)
        {
            NetworkError(nullptr,
                         "State update was received from someone else than the server. Packet was ignored. Sender "
                         "was %s",
                         packet->systemAddress.ToString().c_str());
            return;
        }
    }
    else if (peerType == kServer && viewIDAllocator.FindOwner(viewID) != info.sender)
    {
        // The server takes a view's state only from the player that owns it.
        NetworkError(nullptr, "State update for view '%s' from player %d, who does not own it. Packet was ignored.",
                     viewID.ToString().c_str(), info.sender);
        return;
    }
    // The id goes along because two messages share this path, the state update and the initial
    // state.
    view->Unpack(bitStream, info, id);
}

void NetworkManager::MsgRemoveRPCs()
{
    CopyPacketToBitStream();
    bitStream.IgnoreBytes(1);
    int32_t playerIndex = -1;
    NetworkViewID viewID;
    uint32_t groupMask = 0;
    bitStream.Read(playerIndex);
    viewID.Read(bitStream);
    bitStream.Read(groupMask);
    if (peerType != kServer)
    {
        NetworkError(nullptr, "Remove RPCs request from %s ignored: this peer is not a server",
                     packet->systemAddress.ToString().c_str());
        return;
    }
    // A player may remove only its own calls.
    const int sender = GetIndexFromSystemAddress(packet->systemAddress);
    // Player index -1 is accepted only together with a view, which ownsView then limits to the
    // sender's own. For player 2, (2, no view) and (-1, its own view) pass, while (-1, no view) is
    // refused.
    const bool ownsCalls = playerIndex == sender || (playerIndex == -1 && !viewID.IsNone());
    const bool ownsView = viewID.IsNone() || viewIDAllocator.FindOwner(viewID) == sender;
    // The test for a negative index is needed because an unknown sender gets -1, which would
    // otherwise match a request for player -1.
    if (sender < 0 || !ownsCalls || !ownsView)
    {
        NetworkError(nullptr, "Remove RPCs request from %s for player %d refused: only the owner may remove its calls",
                     packet->systemAddress.ToString().c_str(), playerIndex);
        return;
    }
    RemoveRPCs(playerIndex, viewID, groupMask);
}

void NetworkManager::MsgClientDidDisconnect(RakNet::SystemAddress address)
{
    const int index = GetIndexFromSystemAddress(address);
    if (index == -1)
    {
        AlwaysError("A client which was not in the connected player list disconnected. ???");
        return;
    }
    // The player is first marked, then announced and only then erased, so receivers of
    // kPlayerDisconnected can still find the entry.
    for (PlayerTable& player : players)
        if (player.playerIndex == index)
            player.disconnected = true;
    SendToEveryone(kPlayerDisconnected, index);
    // The entry is searched again because receivers of the message may have changed the table. The
    // loop ends after the erase, which invalidates the iterator.
    for (auto it = players.begin(); it != players.end(); ++it)
        if (it->playerAddress == address)
        {
            // Frees the slot for GetValidInitIndex to give to a later player.
            if (it->initIndex >= 0 && size_t(it->initIndex) < usedInitIndices.size())
                usedInitIndices[size_t(it->initIndex)] = false;
            players.erase(it);
            break;
        }
}

// Lighter than Disconnect: the peer stays up, and only the role and the player table are dropped.
// A later Disconnect finds kDisconnected and does not send the message a second time.
void NetworkManager::ClientConnectionDisconnected(int reason)
{
    SendToEveryone(kDisconnectedFromServer, reason);
    peerType = kDisconnected;
    players.clear();
}

int NetworkManager::GetValidInitIndex()
{
    // Takes the lowest free slot: with 0 to 2 in use and 1 given back, the next player gets 1 and
    // the one after that 3.
    for (size_t i = 0; i < usedInitIndices.size(); ++i)
        if (!usedInitIndices[i])
        {
            usedInitIndices[i] = true;
            for (NetworkView* view : allViews)
            {
                // A reused slot still carries the state of the player who had it before. It is
                // reset in every view, or the newcomer would inherit that state and scope.
                view->SetInitState(int(i), false);
                view->SetScope(unsigned(i), true);
            }
            return int(i);
        }
    const size_t index = usedInitIndices.size();
    usedInitIndices.push_back(true);
    // A new slot has no earlier holder, so only the scope needs setting.
    for (NetworkView* view : allViews)
        view->SetScope(unsigned(index), true);
    return int(index);
}

NetworkManager* NetworkManager::FromParameters(RakNet::RPCParameters* parameters)
{
    // The cast from the untyped pointer is valid because the constructor stored this as a
    // NetworkManager. Missing parameters or a missing recipient give null, so callers have to test
    // the result.
    return parameters != nullptr && parameters->recipient != nullptr
               ? static_cast<NetworkManager*>(parameters->recipient->GetUserData())
               : nullptr;
}

// ---------------------------------------------------------------- context

NetworkManager& GetNetworkManager()
{
    return *static_cast<NetworkManager*>(GetManagerFromContext(ManagerContext::kNetworkManager));
}

NetworkManager* GetNetworkManagerPtr()
{
    return static_cast<NetworkManager*>(GetManagerPtrFromContext(ManagerContext::kNetworkManager));
}

IMPLEMENT_REGISTER_CLASS(NetworkManager)
IMPLEMENT_OBJECT_SERIALIZE(NetworkManager)
