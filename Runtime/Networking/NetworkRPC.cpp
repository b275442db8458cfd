// Remote procedure calls of the network manager: sending to eligible players,
// the server's relay and buffer with replay for late joiners, removal, and the
// four built-in calls.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Networking/BitstreamPacker.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkView.h"

namespace network_rpc_detail
{

// Sends named calls to the players in the table, directly or through the proxy, and carries out
// calls that arrive from other peers. An arriving call is copied into a stream, checked against
// its sender or this peer's role, and executed locally. On the server, instantiate and destroy
// calls then go on to other players through BroadcastRPC, which filters by send group. AddRPC
// files calls in rpcBuffer, and SendRPCBuffer replays them in the order they were added. Handlers
// use one stream for both decoding and relaying, so its read pointer must return to the start
// between the two.
RakNet::BitStream ParametersOf(const RakNet::RPCParameters& parameters)
{
    RakNet::BitStream stream;
    // Absent or empty input yields an empty stream. The false tells RakNet that the bits of a last
    // partial byte are left-aligned, as they lie in a raw stream buffer.
    if (parameters.input != nullptr && parameters.numberOfBitsOfData > 0)
        stream.WriteBits(parameters.input, parameters.numberOfBitsOfData, false);
    return stream;
}
} // namespace network_rpc_detail

using namespace network_rpc_detail;

// Linear search by address. The result points into players itself, so it must not be kept across a
// change to that table; null means the address is unknown.
PlayerTable* NetworkManager::GetPlayerEntry(RakNet::SystemAddress address)
{
    for (PlayerTable& player : players)
        if (player.playerAddress == address)
            return &player;
    return nullptr;
}

// Tests the group's bit in the player's sendGroups mask. An address without a table entry is
// logged and counts as not allowed, so callers need no separate check for it.
bool NetworkManager::MaySendToPlayer(RakNet::SystemAddress address, int group)
{
    PlayerTable* player = GetPlayerEntry(address);
    if (player == nullptr)
    {
        NetworkInfo(nullptr, "NetworkPlayer instance not found for address %s, probably not connected",
                    address.ToString().c_str());
        return false;
    }
    return (player->sendGroups & GroupBit(unsigned(group))) != 0;
}

void NetworkManager::BroadcastRPC(const char* name, const RakNet::BitStream* parameters, RakNet::PacketPriority priority,
                                  RakNet::SystemAddress except, RakNet::RakNetTime* timestamp, unsigned group)
{
    // The loop runs over a copy, so it stays valid even if players changes while calls are being
    // sent. MaySendToPlayer still looks up the live table, so an entry removed meanwhile is
    // skipped.
    const std::vector<PlayerTable> table = players;
    for (const PlayerTable& player : table)
    {
        if (player.playerAddress == except || !MaySendToPlayer(player.playerAddress, int(group)) || player.disconnected)
            continue;
        if (!player.relayed)
        {
            // Reliable ordered delivery on channel 0 lets a player receive calls in the order they
            // were sent. A failed send is only logged, and the loop goes on to the next player.
            if (!peer->RPC(name, parameters, priority, RakNet::RELIABLE_ORDERED, 0, player.playerAddress, false,
                           timestamp, 0, nullptr))
                NetworkError(nullptr, "Couldn't send RPC function '%s'\n", name);
        }
        else if (!peer->RPC(name, parameters, priority, RakNet::RELIABLE_ORDERED, 0, proxyAddress, false, timestamp, 0,
                            nullptr, kProxyRelayMessage, player.playerAddress))
            NetworkError(nullptr, "Couldn't send RPC function '%s' through proxy\n", name);
    }
}

// The mode holds two independent choices: its low two bits select the broadcast and bit 4 selects
// buffering. Only the server acts on them; any other peer returns after the log line.
void NetworkManager::PeformRPCRelayAll(const char* name, int mode, NetworkViewID viewID, unsigned group,
                                       RakNet::RakNetTime timestamp, RakNet::SystemAddress sender,
                                       RakNet::BitStream& parameters)
{
    NetworkLog(nullptr, "Relay RPC - name: %s - mode %d - sender %s", name, mode & 3, sender.ToString().c_str());
    if (peerType != kServer)
        return;
    // Values 1 and 2 both send to everyone eligible except the sender, while 0 and 3 send nothing.
    // Mode 5, for example, has 5 & 3 = 1 and 5 & 4 = 4, so it is broadcast and buffered.
    if ((mode & 3) == 1 || (mode & 3) == 2)
        BroadcastRPC(name, &parameters, RakNet::HIGH_PRIORITY, sender, &timestamp, group);
    if (mode & 4)
        AddRPC(name, GetIndexFromSystemAddress(sender), viewID, group, parameters);
}

void NetworkManager::AddRPC(const std::string& name, int playerIndex, NetworkViewID viewID, unsigned group,
                            RakNet::BitStream& parameters)
{
    RPCMsg& record = rpcBuffer.emplace_back();
    record.name = name;
    record.viewID = viewID;
    record.playerIndex = playerIndex;
    record.group = group;
    // The record owns a stream of its own because the caller's may be short-lived:
    // RPCNetworkInstantiate passes a local one.
    record.stream = std::make_unique<RakNet::BitStream>();
    record.stream->Write(parameters);
    NetworkInfo(nullptr, "Added RPC '%s' to buffer.", name.c_str());
}

// Removes the buffered calls that satisfy all three filters. On a client nothing is removed
// locally; the request is sent to the server instead.
void NetworkManager::RemoveRPCs(int playerIndex, NetworkViewID viewID, unsigned groupMask)
{
    if (peerType == kClient)
    {
        // The member stream is reused between messages, so it is reset first. The receiver has to
        // read the fields in this same order: message byte, player index, view ID, group mask.
        bitStream.Reset();
        bitStream.Write(static_cast<unsigned char>(kRemoveRPCsMessage));
        bitStream.Write(int32_t(playerIndex));
        viewID.Write(bitStream);
        bitStream.Write(uint32_t(groupMask));
        if (peer->Send(&bitStream, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, serverAddress, false))
            NetworkInfo(nullptr, "Sent remove RPCs player command to server");
        else
            NetworkError(nullptr, "Failed to send remove RPCs command to network");
        return;
    }
    int removed = 0;
    for (auto it = rpcBuffer.begin(); it != rpcBuffer.end();)
    {
        // A player index of -1 and a none view ID act as wildcards, but the mask does not: a mask
        // of 0 removes nothing. Index 2 with a none view ID removes player 2's calls for every
        // view in the masked groups.
        const bool matches = (groupMask & GroupBit(it->group)) != 0 && (viewID.IsNone() || viewID == it->viewID) &&
                             (playerIndex == -1 || playerIndex == it->playerIndex);
        if (!matches)
        {
            ++it;
            continue;
        }
        NetworkInfo(nullptr, "RPC %s with %s, player ID %d and group %d, removed from RPC buffer.", it->name.c_str(),
                    it->viewID.ToString().c_str(), it->playerIndex, int(it->group));
        // Erasing returns the iterator to the following record, so the loop advances by itself
        // only on records it keeps. The log above reads the record and must stay before this.
        it = rpcBuffer.erase(it);
        ++removed;
    }
    NetworkInfo(nullptr, "%d RPC function were removed with RemoveRPC", removed);
}

void NetworkManager::SendRPCBuffer(PlayerTable& player)
{
    // All replayed calls carry this one time, since the record keeps no timestamp of its own.
    RakNet::RakNetTime now = RakNet::GetTime();
    // Buffer order matters: an instantiate call has to reach the player before later calls that
    // concern the object it creates.
    for (const RPCMsg& record : rpcBuffer)
    {
        if (!player.relayed)
        {
            if (!peer->RPC(record.name.c_str(), record.stream.get(), RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED,
                           0, player.playerAddress, false, &now, 0, nullptr))
                ErrorString("Couldn't send buffered RPCs to client");
        }
        else if (!peer->RPC(record.name.c_str(), record.stream.get(), RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED,
                            0, proxyAddress, false, &now, 0, nullptr, kProxyRelayMessage, player.playerAddress))
            ErrorString("Couldn't send buffered RPCs to proxied client");
    }
}

void NetworkManager::FreeRPCBuffer()
{
    // Destroying the records also frees their streams, which they hold by unique_ptr.
    rpcBuffer.clear();
}

// ---------------------------------------------------------------- built-in calls

void NetworkManager::RPCNetworkInstantiate(RakNet::RPCParameters* parameters)
{
    NetworkManager* manager = FromParameters(parameters);
    if (manager == nullptr)
        return;
    RakNet::BitStream stream = ParametersOf(*parameters);
    uint32_t group = 0;
    // The group is the first value in the payload, so it can be read ahead of the rest to decide
    // whether the call is wanted at all.
    stream.Read(group);
    PlayerTable* player = manager->GetPlayerEntry(parameters->sender);
    if (player == nullptr || (player->receiveGroups & GroupBit(group)) == 0)
    {
        manager->NetworkInfo(nullptr, "Network.Instantiate was ignored since the group of the network view is disabled.");
        return;
    }
    // Instantiation decodes the payload from its beginning, group included, so the read ahead is
    // undone here.
    stream.ResetReadPointer();
    Object* created = manager->NetworkInstantiateImpl(stream, parameters->sender, parameters->remoteTimestamp);
    // A call the server refused (ids outside the sender's batches) is not passed on.
    if (created == nullptr && manager->peerType == kServer && manager->m_LastInstantiateRefused)
        return;
    stream.ResetReadPointer();
    // Mode 6 is 4 + 2, so the call is broadcast and also buffered for late joiners. It is filed
    // under a default NetworkViewID, so a removal that names the created view does not match it;
    // one by player or group does.
    manager->PeformRPCRelayAll(kInstantiateCall, 6, NetworkViewID(), group, parameters->remoteTimestamp,
                               parameters->sender, stream);
}

void NetworkManager::RPCRequestViewIDBatch(RakNet::RPCParameters* parameters)
{
    NetworkManager* manager = FromParameters(parameters);
    if (manager == nullptr)
        return;
    const int index = manager->GetIndexFromSystemAddress(parameters->sender);
    if (index == -1 || manager->peerType != kServer)
    {
        manager->NetworkError(nullptr, "Failed to send RPC batch to because he is not in the player list!");
        return;
    }
    // The batch is allocated to the requesting player's index, the same kind of value that
    // RPCNetworkDestroy compares with the owner of a view.
    const uint32_t batch = uint32_t(manager->viewIDAllocator.AllocateBatch(index));
    RakNet::BitStream answer;
    answer.Write(batch);
    if (manager->peer->RPC(kReceiveBatchCall, &answer, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0,
                           parameters->sender, false, nullptr, 0, nullptr))
        manager->NetworkLog(nullptr, "Sent batch %d of size %d to %d\n", int(batch),
                            int(manager->viewIDAllocator.GetBatchSize()), index);
    else
        manager->NetworkError(nullptr, "Failed to send RPC batch to client!");
}

void NetworkManager::RPCReceiveViewIDBatch(RakNet::RPCParameters* parameters)
{
    NetworkManager* manager = FromParameters(parameters);
    if (manager == nullptr)
        return;
    RakNet::BitStream stream = ParametersOf(*parameters);
    uint32_t batch = 0;
    // The batch counts only if it was read in full, came from the server and this peer is a
    // client; otherwise neither the allocator nor its request count changes.
    if (stream.Read(batch) && parameters->sender == manager->serverAddress && manager->peerType == kClient)
    {
        manager->viewIDAllocator.FeedAvailableBatchOnClient(batch);
        // One answer settles one outstanding request, so a count of 2 drops to 1.
        manager->viewIDAllocator.SetRequestedBatches(manager->viewIDAllocator.GetRequestedBatches() - 1);
    }
    else
        manager->NetworkError(nullptr, "Failed receiving RPC batch index");
}

void NetworkManager::RPCNetworkDestroy(RakNet::RPCParameters* parameters)
{
    NetworkManager* manager = FromParameters(parameters);
    if (manager == nullptr)
        return;
    RakNet::BitStream stream = ParametersOf(*parameters);
    NetworkViewID viewID;
    viewID.Read(stream);
    manager->NetworkLog(nullptr, "Network destroying view ID '%s'", viewID.ToString().c_str());
    // The server destroys a view only on its owner's word (or its own).
    if (manager->peerType == kServer)
    {
        const int sender = manager->GetIndexFromSystemAddress(parameters->sender);
        // The negative index is rejected on its own, so an unknown sender cannot match a negative
        // owner value.
        if (sender < 0 || manager->viewIDAllocator.FindOwner(viewID) != sender)
        {
            manager->NetworkError(nullptr, "Network.Destroy of view '%s' from %s refused: only the owner may destroy it",
                                  viewID.ToString().c_str(), parameters->sender.ToString().c_str());
            return;
        }
    }
    else if (manager->peerType == kClient && parameters->sender != manager->serverAddress)
    {
        manager->NetworkError(nullptr, "Network.Destroy of view '%s' from %s refused: it is not the server",
                              viewID.ToString().c_str(), parameters->sender.ToString().c_str());
        return;
    }
    unsigned group = 0;
    if (NetworkView* view = manager->ViewIDToNetworkView(viewID))
    {
        // The group and the object are taken from the view before RemoveView and the destruction,
        // after which the view may no longer exist. The group is needed again for the broadcast
        // below.
        group = unsigned(view->group);
        GameObject* gameObject = view->gameObject;
        manager->RemoveView(*view);
        if (gameObject != nullptr)
            DestroyObjectHighLevel(gameObject);
    }
    else
        manager->NetworkError(nullptr,
                              "Couldn't perform remote Network.Destroy because the network view '%s' could not be "
                              "located.",
                              viewID.ToString().c_str());
    if (manager->peerType == kServer)
    {
        stream.ResetReadPointer();
        // This goes straight to BroadcastRPC, so a destroy call is never added to the buffer here.
        // If the view was not found, group is still 0 and the call goes out under that group.
        manager->BroadcastRPC(kDestroyCall, &stream, RakNet::HIGH_PRIORITY, parameters->sender, nullptr, group);
    }
}
