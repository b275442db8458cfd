// Bytes -> the multiplayer layer's readers. The first byte picks the use:
//   0, 1: a packet of any id into a connected server (0) or client (1) manager,
//         from its peer (byte 1 even) or from a stranger (odd), and one frame run;
//         with bit 1 of byte 1 set it comes from the master server, so the
//         network manager hands it to an attached master-server client;
//   2:    view-id reads and delta-packer reads over the rest, with a baseline
//         taken from its first half;
//   3:    the rest as the parameters of each built-in call, through the kit's
//         named-call parser;
//   4:    the rest as the arguments of script methods of several signatures
//         (numbers, strings, network value types, vectors, arrays, a double).
// Every refused input must leave the peers running: after each packet the
// server still answers a new client.
//
//   NetworkPacketFuzzer -max_total_time=600 -rss_limit_mb=2048 corpus-net
#include "Fuzz/FuzzEngine.h"
#include "Platform/RakNet/RakPeerInterface.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Networking/BitstreamPacker.h"
#include "Runtime/Networking/MasterServerInterface.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkView.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/Bridge/ScriptingManager.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Scripts/Engine/EngineAssemblies.h"
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/Engine/Math/Vectors.h"
#include "corvid/ClassBuilder.h"
#include "corvid/ClassLibrary.h"
#include "corvid/corvid.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace network_packet_fuzzer
{
// Each Session listens here, and the late client in FuzzPacket dials the same port.
const int kPort = 27000;
// Nothing in this harness listens on this port; it only forms the address that marks a packet as
// the master server's.
const int kMasterPort = 27099;

// The caller owns the manager and gives it back through Destroy. The message sink is an empty
// callback, so what the manager reports while it chews on bad input goes nowhere.
NetworkManager* Make()
{
    NetworkManager* manager = Object::Produce<NetworkManager>();
    manager->Reset();
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    manager->SetMessageSink([](const MessageIdentifier&, bool, int) {});
    return manager;
}

// Joining takes several exchanges, so one update per manager is not enough: a reply sent in one
// round is picked up in a later one. The fixed eight rounds also mean that a peer which never
// connects cannot hang the run.
void Pump(std::initializer_list<NetworkManager*> managers)
{
    for (int round = 0; round < 8; ++round)
        for (NetworkManager* manager : managers)
            manager->NetworkUpdate();
}

void Destroy(NetworkManager* manager)
{
    // The connection is closed and the manager's own cleanup runs while the object still exists;
    // destroying it comes last.
    manager->Disconnect(0, true);
    manager->MainThreadCleanup();
    DestroySingleObject(manager);
}

// A server and a client joined over the loopback, each with a view of one
// transform, for one input.
struct Session
{
    // Both managers come from member initialisers, so they exist before the constructor body
    // starts.
    NetworkManager* server = Make();
    NetworkManager* client = Make();
    GameObject* object = nullptr;
    NetworkView* serverView = nullptr;
    NetworkView* clientView = nullptr;

    Session()
    {
        // The server has to be listening before the client connects. The pump then carries the
        // join through, which the later uses of the server address and of the player list depend
        // on.
        server->StartServerForTests(4, kPort);
        client->GetPeer()->Startup(0, 0);
        client->Connect("127.0.0.1", kPort, "");
        Pump({server, client});
        object = CreateGameObject("Fuzzed", "Transform", nullptr);
        serverView = new NetworkView(*server);
        clientView = new NetworkView(*client);
        // Both views watch the same transform under the same id, 60, so an id read from a packet
        // can match a view on either side.
        for (NetworkView* view : {serverView, clientView})
        {
            view->observed = object->QueryTransform();
            view->SetViewID(NetworkViewID::Allocated(60));
        }
        server->AddView(*serverView, true);
        client->AddView(*clientView, true);
    }
    ~Session()
    {
        // The members are raw pointers, so nothing is freed unless it is named here. The views
        // hold on to their managers from construction and therefore go first; the client leaves
        // before the server does.
        delete serverView;
        delete clientView;
        DestroyObjectHighLevel(object);
        Destroy(client);
        Destroy(server);
    }
};

// The first byte holds the options and the rest is the raw packet, its id included. Options 0
// means the peer, 1 a stranger, and 2 or 3 the master server, because that branch overwrites the
// sender chosen earlier.
void FuzzPacket(const uint8_t* data, size_t size, bool toClient)
{
    if (size < 1)
        return;
    Session session;
    NetworkManager& target = toClient ? *session.client : *session.server;
    const bool fromPeer = (data[0] & 1) == 0;
    // With no player joined, indexing the list would be undefined, so a made-up address on port 1
    // stands in.
    RakNet::SystemAddress sender =
        toClient ? session.client->GetServerAddress()
                 : (session.server->GetPlayers().empty() ? RakNet::SystemAddress("127.0.0.1", 1)
                                                         : session.server->GetPlayers()[0].playerAddress);
    if (!fromPeer)
        sender = RakNet::SystemAddress("127.0.0.1", 4444);
    MasterServerInterface* master = nullptr;
    if ((data[0] & 2) != 0)
    {
        master = Object::Produce<MasterServerInterface>();
        master->SetMasterServerAddress(RakNet::SystemAddress("127.0.0.1", kMasterPort));
        master->SetMessageSink([](const MessageIdentifier&, int) {});
        // The two objects are linked both ways: the manager needs the interface to pass packets
        // on, and the interface needs its manager.
        master->SetNetworkManager(&target);
        target.SetMasterServerInterface(master);
        // The sender is read back from the interface, so the packet's address and the configured
        // one agree.
        sender = master->GetMasterServerAddress();
    }
    // The packet is put straight into the target's queue without being sent by the other peer,
    // which is how the sender can be chosen freely. An input holding only the options byte gives a
    // packet of length zero.
    target.GetPeer()->PushPacket(data + 1, unsigned(size - 1), sender, RakNet::RakNetGUID(7));
    target.NetworkUpdate();
    if (master != nullptr)
    {
        // The target is updated again in the pump below, so it must let go of the interface before
        // that is destroyed.
        target.SetMasterServerInterface(nullptr);
        master->MainThreadCleanup();
        DestroySingleObject(master);
    }
    // The peers keep running: a new client still joins.
    NetworkManager* late = Make();
    late->GetPeer()->Startup(0, 0);
    late->Connect("127.0.0.1", kPort, "");
    Pump({session.server, session.client, late});
    // The late client is judged only while the server still is a server; if the packet made it
    // leave that state, there is nothing to join. The abort is what the fuzzer records as a
    // failure.
    if (session.server->GetPeerType() == kServer && late->GetPeerType() != kClient)
        abort();
    // The late client goes before the Session destructor takes the server down.
    Destroy(late);
}

// No managers are needed here: the readers work on streams built directly over the input, and the
// same bytes are used three times.
void FuzzReaders(const uint8_t* data, size_t size)
{
    RakNet::BitStream stream(data, size, true);
    NetworkViewID id;
    // The loop ends at the first id that cannot be read in full, so it relies on Read returning
    // false once the bits run out.
    while (id.Read(stream))
    {
    }
    // Nine bytes give a baseline of four and a delta stream of five; with zero or one byte the
    // baseline is empty.
    const size_t half = size / 2;
    RakNet::BitStream rest(data + half, size - half, true);
    std::vector<unsigned char> fresh;
    BitstreamPacker packer(rest, &fresh, data, int(half), true);
    // The cap of 64 ends the loop even if a read consumes no bits. The six kinds take turns, so a
    // long input reaches the first four kinds 11 times and the last two 10 times.
    for (int i = 0; i < 64 && rest.GetNumberOfUnreadBits() > 0; ++i)
    {
        unsigned int number = 0;
        float value = 0;
        bool flag = false;
        unsigned char byte = 0;
        Vector3f vector;
        Quaternionf rotation;
        switch (i % 6)
        {
        case 0:
            packer.Serialize(number);
            break;
        case 1:
            packer.Serialize(value, 0.01f);
            break;
        case 2:
            packer.Serialize(flag);
            break;
        case 3:
            packer.Serialize(byte);
            break;
        case 4:
            packer.Serialize(vector, 0.001f);
            break;
        default:
            packer.Serialize(rotation, 0.001f);
            break;
        }
    }
    RakNet::BitStream plain(data, size, true);
    BitstreamPacker reader(plain, nullptr, nullptr, 0, true);
    char block[64];
    // The remainder keeps the length at 63 or less, inside the 64-byte block: a first byte of 200
    // asks for 8. An empty input must not touch data[0], hence the test.
    int length = size > 0 ? int(data[0] % 64) : 0;
    reader.Serialize(block, length);
}

// One Session serves all eight calls, four names on two targets, so whatever one call leaves
// behind is there for the next.
void FuzzCalls(const uint8_t* data, size_t size)
{
    Session session;
    const char* const names[] = {kInstantiateCall, kReceiveBatchCall, kRequestBatchCall, kDestroyCall};
    for (const char* name : names)
        for (NetworkManager* target : {session.server, session.client})
        {
            // The stream is rebuilt for each target because reading or copying from it moves its
            // position.
            RakNet::BitStream parameters(data, size, true);
            RakNet::BitStream call;
            // The order of these writes is the call's wire layout: packet id, name length, name
            // without its terminator, one flag bit, parameter size, parameters. Only the
            // parameters come from the input, so the fuzzer need not find a valid name or header
            // itself.
            call.Write(static_cast<unsigned char>(RakNet::ID_RPC));
            // The length takes one byte, so a name must stay below 256 characters.
            call.Write(static_cast<unsigned char>(std::strlen(name)));
            call.WriteBytes(name, std::strlen(name));
            call.WriteBit(false);
            // The size is counted in bits, so three input bytes are announced as 24.
            call.Write(uint32_t(parameters.GetNumberOfBitsUsed()));
            call.Write(parameters);
            const RakNet::SystemAddress sender = target == session.client
                                                     ? session.client->GetServerAddress()
                                                     : session.server->GetPlayers()[0].playerAddress;
            target->GetPeer()->PushPacket(call.GetData(), unsigned(call.GetNumberOfBytesUsed()), sender,
                                          RakNet::RakNetGUID(7));
            target->NetworkUpdate();
        }
}
// The script side of the argument decoding: the network value types in their
// least form and one behaviour whose methods take each kind of argument.
struct ScriptViewID
{
    uint32_t levelPrefix = 0, id = 0, kind = 0;
};
struct ScriptMessageInfo
{
    double timestamp = 0;
    int32_t sender = 0;
    ScriptViewID viewID;
};
struct ScriptPlayer
{
    int32_t index = 0;
};
// The bodies are empty because only the decoding of arguments before the call is exercised; the
// signatures are what matters.
class Receiver : public OrreryEngine::MonoBehaviour
{
public:
    void Numbers(int32_t, float, ScriptMessageInfo) {}
    void Texts(corvid::String*, bool, ScriptPlayer) {}
    void Placement(ScriptViewID, OrreryEngine::Vector3, ScriptMessageInfo) {}
    void Ints(corvid::ArrayOf<int32_t>*) {}
    void Floats(corvid::ArrayOf<float>*) {}
    void Bytes(corvid::ArrayOf<uint8_t>*, corvid::ArrayOf<uint8_t>*) {}
    void Unsupported(double) {}
};
// FuzzArguments looks up each of these and aborts on a miss, so a new method has to be added to
// the class, to this list and to the registration below.
const char* const kReceiverMethods[] = {"Numbers", "Texts", "Placement", "Ints", "Floats", "Bytes", "Unsupported"};

void PopulateReceiverScripts(corvid::Image* image)
{
    // Script code and name lookups see the registered strings, not the C++ names: this type is
    // NetworkViewID with fields a, b and c.
    CORVID_CLASS(image, ScriptViewID, "OrreryEngine", "NetworkViewID")
        .Field("a", &ScriptViewID::levelPrefix)
        .Field("b", &ScriptViewID::id)
        .Field("c", &ScriptViewID::kind)
        .Register();
    CORVID_CLASS(image, ScriptMessageInfo, "OrreryEngine", "NetworkMessageInfo")
        .Field("m_TimeStamp", &ScriptMessageInfo::timestamp)
        .Field("m_Sender", &ScriptMessageInfo::sender)
        .Field("m_ViewID", &ScriptMessageInfo::viewID)
        .Register();
    CORVID_CLASS(image, ScriptPlayer, "OrreryEngine", "NetworkPlayer").Field("index", &ScriptPlayer::index).Register();
    CORVID_CLASS(image, Receiver, "NetworkFuzz", "Receiver")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Method<&Receiver::Numbers>("Numbers")
        .Method<&Receiver::Texts>("Texts")
        .Method<&Receiver::Placement>("Placement")
        .Method<&Receiver::Ints>("Ints")
        .Method<&Receiver::Floats>("Floats")
        .Method<&Receiver::Bytes>("Bytes")
        .Method<&Receiver::Unsupported>("Unsupported")
        .Register();
}

// Runs once per process, before the first input. The assemblies are registered first, then the
// runtime starts, and only then is the manager told which assemblies to load. A failure here
// aborts, since no input could be tested.
void StartScripts()
{
    if (!RegisterEngineScriptAssemblies() || !corvid::AddAssembly("NetworkFuzzScripts.dll", &PopulateReceiverScripts))
        abort();
    const char* arguments[1] = {""};
    if (!InitializeCorvidFromMain("/tmp", "/tmp", 1, arguments))
        abort();
    MonoManager* mono = Object::Produce<MonoManager>();
    // The last name must equal the one given to AddAssembly above and the one FuzzArguments uses
    // to find the Receiver class.
    mono->SetAssemblyNames({core::string("OrreryEngine.dll"), core::string("OrreryEngine.CoreModule.dll"),
                            core::string("NetworkFuzzScripts.dll")});
    SetManagerPtrInContext(ManagerContext::kMonoManager, mono);
    mono->AwakeFromLoad(kDidLoadFromDisk);
}

// The arguments go directly to the unpacking step with no packet or call header, so every input
// byte is argument data. The same bytes are decoded against each signature in turn.
void FuzzArguments(const uint8_t* data, size_t size)
{
    NetworkManager* manager = Make();
    GameObject* object = CreateGameObject("Receiver", "Transform", nullptr);
    MonoBehaviour* behaviour = Object::Produce<MonoBehaviour>();
    // The class is set before the behaviour is added and awoken, so that it wakes as a Receiver.
    behaviour->SetClass(scripting_class_from_fullname("NetworkFuzzScripts.dll", "NetworkFuzz", "Receiver"));
    object->AddComponentInternal(behaviour);
    behaviour->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    for (const char* name : kReceiverMethods)
    {
        // The methods take from one to three parameters, so the lookup passes -1 and not a fixed
        // count.
        ScriptingMethodPtr method = scripting_class_get_method_from_name(behaviour->GetClass(), name, -1);
        if (method == nullptr)
            abort();
        // Each method gets a new stream, so it starts at the first byte whatever the previous one
        // consumed.
        RakNet::BitStream parameters(data, size, true);
        manager->UnpackAndInvokeRPCMethod(*behaviour, method, parameters, RakNet::SystemAddress("127.0.0.1", 4000),
                                          NetworkViewID::Allocated(12), 5250, nullptr);
    }
    DestroyObjectHighLevel(object);
    Destroy(manager);
}
} // namespace network_packet_fuzzer

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StartFuzzEngine(*argc, *argv);
    // The backend has to be chosen before any manager starts a peer; with the loopback, the peers
    // talk inside the process.
    RakNet::SetDefaultBackend(RakNet::Backend::kLoopback);
    network_packet_fuzzer::StartScripts();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace network_packet_fuzzer;
    if (size < 1)
        return 0;
    // The remainder makes every byte value a valid choice: 7 selects the readers, 9 the script
    // arguments. The chosen function gets the bytes after this one, possibly none.
    switch (data[0] % 5)
    {
    case 0:
        FuzzPacket(data + 1, size - 1, false);
        break;
    case 1:
        FuzzPacket(data + 1, size - 1, true);
        break;
    case 2:
        FuzzReaders(data + 1, size - 1);
        break;
    case 3:
        FuzzCalls(data + 1, size - 1);
        break;
    default:
        FuzzArguments(data + 1, size - 1);
        break;
    }
    return 0;
}
