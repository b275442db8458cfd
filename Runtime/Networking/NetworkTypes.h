#pragma once
// Values the multiplayer layer's parts share: a connected player, one buffered
// remote call, the context of a received call or state message, and the
// layer's message ids.
//
//   PlayerTable player;               // one per connected player (the server, on a client)
//   NetworkMessageInfo info{-1.0, -1, view.viewID};
//
// Plain values; the main thread uses them.
#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/RakNetTypes.h"
#include "Runtime/Networking/NetworkViewID.h"

#include <cstdint>
#include <memory>
#include <string>

enum NetworkMessageID : unsigned char
{
    kStateUpdateMessage = 127,
    kInitialStateMessage = 128,
    kClientInitMessage = 129,
    kRemoveRPCsMessage = 130,
    kClientInitRequestMessage = 131,
    kProxiedInitRequestMessage = 132,
    kProxiedClientMessage = 133,
    kProxyRelayMessage = 134,
    kProxyRelayedMessage = 135,
    kProxyServerInitMessage = 136
};

// The built-in calls' names.
constexpr const char* kInstantiateCall = "__RPCNetworkInstantiate";
constexpr const char* kReceiveBatchCall = "__RPCReceiveViewIDBatch";
constexpr const char* kRequestBatchCall = "__RPCRequestViewIDBatch";
constexpr const char* kDestroyCall = "__RPCNetworkDestroy";

enum NetworkPeerType
{
    kDisconnected = 0,
    kServer = 1,
    kClient = 2
};

struct PlayerTable
{
    int32_t playerIndex = 0;
    int32_t initIndex = 0;
    RakNet::SystemAddress playerAddress;
    uint32_t receiveGroups = 0xFFFFFFFFu;
    uint32_t sendGroups = 0xFFFFFFFFu;
    bool disconnected = false;
    bool relayed = false;
    std::string guid;
};

// Laid out like the script struct of the same name (24 bytes).
struct NetworkMessageInfo
{
    double timestamp = -1.0;
    int32_t sender = -1;
    NetworkViewID viewID;
};
static_assert(sizeof(NetworkMessageInfo) == 24, "the script struct's layout");

struct RPCMsg
{
    std::string name;
    NetworkViewID viewID;
    int32_t playerIndex = -1;
    uint32_t group = 0;
    std::unique_ptr<RakNet::BitStream> stream;
};

inline uint32_t GroupBit(unsigned group)
{
    return 1u << (group % 32);
}
