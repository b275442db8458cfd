// Network views between a server and a client: initial state then delta
// updates of a transform, nothing while still, refused and truncated updates,
// and instantiation of a prefab with four views for a late joiner.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Tests/GameObjectTestSupport.h"
#include "Runtime/Interfaces/IAnimationStateNetworkProvider.h"
#include "Runtime/Interfaces/Tests/NullPhysics.h"
#include "Runtime/Networking/BitstreamPacker.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkView.h"
#include "Runtime/Networking/Tests/NetworkTestSupport.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <tuple>

namespace network_view_tests
{
using gameobject_tests::NewChildGameObject;
using gameobject_tests::NewGameObject;
using network_tests::Peers;

// Shared by the tests in this file. Each one tears its peers down before it ends, which leaves the
// port free for the next.
const int kPort = 25200;

// Game objects destroyed at the end of the test, views first.
struct Scene
{
    ~Scene()
    {
        // Views hold plain pointers to their game objects, so they go before the objects do.
        views.clear();
        // Ids are kept instead of pointers because a test may have destroyed an object already.
        // Its id then resolves to null and is skipped.
        for (int id : objects)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object);
    }
    GameObject* Make(const char* name)
    {
        GameObject* go = NewGameObject(name);
        objects.push_back(go->GetInstanceID());
        return go;
    }
    NetworkView& View(NetworkManager& manager, GameObject& go)
    {
        // Held through unique_ptr so that the references handed out stay valid when the vector
        // grows.
        views.push_back(std::make_unique<NetworkView>(manager));
        NetworkView& view = *views.back();
        // The object and what it observes are set before the manager learns of the view. By
        // default a view watches the transform; tests for other components replace observed
        // afterwards.
        view.gameObject = &go;
        view.observed = go.QueryTransform();
        manager.AddView(view, true);
        return view;
    }
    std::vector<int> objects;
    std::vector<std::unique_ptr<NetworkView>> views;
};

// A connected server and client, each with a view on an object of its own. The members are
// initialised in declaration order, and that order matters: the server has to listen before the
// client connects, and both before views are added.
struct Synced
{
    // Declared before the scene and so destroyed after it, which keeps the managers alive while
    // their views are removed.
    Peers peers;
    Scene scene;
    NetworkManager& server = peers.Server(kPort);
    NetworkManager& client = peers.Client(kPort);
    GameObject* serverObject = scene.Make("ServerBall");
    GameObject* clientObject = scene.Make("ClientBall");
    NetworkView& serverView = scene.View(server, *serverObject);
    NetworkView& clientView = scene.View(client, *clientObject);

    Synced()
    {
        // The same scene id on both sides is what pairs the two views. It is set only after the
        // handshake, so connecting alone carries no state.
        serverView.SetViewID(NetworkViewID::Scene(1, 0));
        clientView.SetViewID(NetworkViewID::Scene(1, 0));
        // The tests count the server's "Sending generic" log lines to learn what went out.
        server.SetDebugLevel(2);
    }
    void Frame()
    {
        // 0.1 seconds is more than the 1/15 second between sends (about 0.067), so every frame may
        // send. The clock stands still during the pump, however many rounds that takes.
        peers.Advance(0.1);
        peers.Pump();
    }
};

TEST(NetworkViewSync, InitialStateThenUpdatesThenNothingWhileStill)
{
    Synced s;
    // A scene view belongs to the server. The server knows that as its own address, while on the
    // client the owner's address is zero.
    EXPECT_EQ(s.server.GetPeer()->GetInternalID(), s.serverView.ownerAddress);
    EXPECT_EQ(0u, s.clientView.ownerAddress.binaryAddress);
    s.serverObject->QueryTransform()->SetLocalPosition(Vector3f(1, 2, 3));
    LogCapture log;
    s.Frame();
    // The first frame carries the full state under its own message, and no delta goes with it.
    EXPECT_EQ(1u, log.CountContaining("Sending generic initial state update"));
    EXPECT_EQ(0u, log.CountContaining("Sending generic state update"));
    EXPECT_TRUE(s.clientView.receivedInitialState);
    EXPECT_EQ(Vector3f(1, 2, 3), s.clientObject->QueryTransform()->GetLocalPosition());

    s.serverObject->QueryTransform()->SetLocalPosition(Vector3f(1, 2, 4));
    s.Frame();
    EXPECT_EQ(1u, log.CountContaining("Sending generic state update"));
    EXPECT_EQ(Vector3f(1, 2, 4), s.clientObject->QueryTransform()->GetLocalPosition());

    // lastPackState is the base that the next delta is measured against. It must stay put while
    // nothing is sent, or the two sides would drift apart.
    const std::vector<unsigned char> base = s.serverView.lastPackState;
    s.Frame();
    s.Frame();
    EXPECT_EQ(1u, log.CountContaining("Sending generic state update")) << "nothing while still";
    EXPECT_EQ(base, s.serverView.lastPackState);

    // A rotation change below the 0.0001 precision is not sent either.
    Quaternionf rotation = s.serverObject->QueryTransform()->GetLocalRotation();
    // Half of the precision step, so the component counts as unchanged.
    rotation.x += 0.00005f;
    s.serverObject->QueryTransform()->SetLocalRotation(rotation);
    s.Frame();
    EXPECT_EQ(1u, log.CountContaining("Sending generic state update"));
}

// The animation module's side, for these tests: states kept per component.
class FakeAnimationStates : public IAnimationStateNetworkProvider
{
public:
    // Looking up an unknown component adds an empty entry, so its count is 0 and not an error.
    int GetNetworkAnimationStateCount(Orrery::Component& animation) override { return int(states[&animation].size()); }
    void GetNetworkAnimationState(Orrery::Component& animation, AnimationStateForNetwork* out, int count) override
    {
        // The caller must not ask for more states than the count reported above, since nothing
        // here limits the copy.
        std::copy(states[&animation].begin(), states[&animation].begin() + count, out);
    }
    void SetNetworkAnimationState(Orrery::Component& animation, const AnimationStateForNetwork* in, int count) override
    {
        // Replaces the whole list, so a wrong count from the receiving view would show up as a
        // list of another length.
        states[&animation].assign(in, in + count);
        ++sets;
    }
    std::map<Orrery::Component*, std::vector<AnimationStateForNetwork>> states;
    int sets = 0;
};

// Turns the states into tuples, which compare field by field, so two lists can be checked with one
// exact EXPECT_EQ.
std::vector<std::tuple<bool, float, float>> Values(const std::vector<AnimationStateForNetwork>& states)
{
    std::vector<std::tuple<bool, float, float>> values;
    for (const AnimationStateForNetwork& s : states)
        values.emplace_back(s.enabled, s.weight, s.time);
    return values;
}

TEST(NetworkViewSync, AnimationViewsCodeEveryStateThroughTheProvider)
{
    FakeAnimationStates provider;
    SetIAnimationStateNetworkProvider(&provider);
    for (int count : {2, 200}) // 200 states need more than the stack records
    {
        SCOPED_TRACE(count);
        Synced s;
        Orrery::Component* sent = gameobject_tests::NewComponent(kRuntimeTypeDecl_Animation);
        Orrery::Component* received = gameobject_tests::NewComponent(kRuntimeTypeDecl_Animation);
        // Switched before the first frame, so the initial state is already an animation state and
        // no transform state precedes it.
        s.serverView.observed = sent;
        s.clientView.observed = received;
        // References into a std::map survive later insertions, so this one stays good when the
        // receiver's entry is added below.
        std::vector<AnimationStateForNetwork>& states = provider.states[sent];
        // State 3, for example, is disabled with weight 0.75 and time 3.5, so neighbouring states
        // differ in every field and a mix-up would be noticed.
        for (int i = 0; i < count; ++i)
            states.push_back({i % 2 == 0, 0.25f * float(i % 4), 0.5f + float(i)});
        // The receiver starts with the same number of states, all zeroed, so every value that
        // matches later was carried over.
        provider.states[received].assign(size_t(count), AnimationStateForNetwork{false, 0, 0});
        s.Frame();
        EXPECT_EQ(Values(states), Values(provider.states[received]));

        // A weight change within 0.01 is not sent; a time change beyond it is.
        LogCapture log;
        // From 0.25 to 0.255, half of the 0.01 tolerance.
        states[1].weight += 0.005f;
        s.Frame();
        EXPECT_EQ(0u, log.CountContaining("Sending generic state update"));
        // From 1.5 to 2.0. Both values are exact in a float, so the received time can be compared
        // for equality below.
        states[1].time += 0.5f;
        s.Frame();
        EXPECT_EQ(1u, log.CountContaining("Sending generic state update"));
        EXPECT_EQ(states[1].time, provider.states[received][1].time);
        // Without the animation module nothing is coded and nothing counts as a change.
        SetIAnimationStateNetworkProvider(nullptr);
        // The same step that was sent a moment ago now leaves the count at one, because no
        // provider is there to report it.
        states[1].time += 0.5f;
        s.Frame();
        EXPECT_EQ(1u, log.CountContaining("Sending generic state update"));
        SetIAnimationStateNetworkProvider(&provider);
        // The views outlive the two components, so they have to let go of them first.
        s.serverView.observed = s.clientView.observed = nullptr;
        DestroySingleObject(sent);
        DestroySingleObject(received);
    }
    // The provider is a local of this test, and the global pointer must not outlast it.
    SetIAnimationStateNetworkProvider(nullptr);
}

// The physics module's side, for these tests: one state per body.
class FakeBodies : public interface_tests::NullPhysics
{
public:
    // Copies the state per body, which lets the test change or compare a body without a physics
    // engine.
    void SetRigidBodyState(Orrery::Component& body, const RigidBodyState& state) override { states[&body] = state; }
    void GetRigidBodyState(Orrery::Component& body, RigidBodyState& out) override { out = states[&body]; }
    std::map<Orrery::Component*, RigidBodyState> states;
};

TEST(NetworkViewSync, RigidbodyViewsCarryPlacementAndVelocities)
{
    FakeBodies physics;
    // The interface is global and the fake is a local, so the previous one is put back at the end
    // of the test.
    IPhysics* previous = GetIPhysics();
    SetIPhysics(&physics);
    Synced s;
    Orrery::Component* sent = gameobject_tests::NewComponent(kRuntimeTypeDecl_Rigidbody);
    Orrery::Component* received = gameobject_tests::NewComponent(kRuntimeTypeDecl_Rigidbody);
    s.serverView.observed = sent;
    s.clientView.observed = received;
    // Placement first: position (1, 2, 3) and the identity rotation, followed by the two velocity
    // vectors. The nonzero numbers differ, so swapped fields would not compare equal.
    physics.states[sent] = IPhysics::RigidBodyState{{1, 2, 3}, {0, 0, 0, 1}, {4, 5, 6}, {0, 7, 0}};
    s.Frame();
    const IPhysics::RigidBodyState& got = physics.states[received];
    EXPECT_EQ(0, std::memcmp(&physics.states[sent], &got, sizeof(got)));

    // Truncated on the way: the body keeps what it had.
    physics.states[received].velocity[0] = 9;
    // The receiver's velocity was just set to 9 where the sender has 4, so a partly applied update
    // would be visible.
    RakNet::BitStream stream;
    std::vector<unsigned char> fresh;
    // Packs a complete initial state by hand, without a base to compare with, and sends nothing.
    ASSERT_TRUE(s.serverView.Pack(stream, &fresh, nullptr, 0, kInitialStateMessage));
    LogCapture log;
    // Leaves out the last 8 bytes, the room of two floats. The message is well formed up to there,
    // so the shortage appears only while values are being read.
    RakNet::BitStream cut(stream.GetData(), stream.GetNumberOfBytesUsed() - 8, true);
    // Puts the packet into the client's own queue under the server's address, so it is refused for
    // its length and not for its sender.
    s.client.GetPeer()->PushPacket(cut.GetData(), unsigned(cut.GetNumberOfBytesUsed()), s.client.GetServerAddress(),
                                   RakNet::RakNetGUID(1));
    s.peers.Pump();
    EXPECT_TRUE(log.Contains("truncated state update"));
    EXPECT_EQ(9.0f, physics.states[received].velocity[0]);
    s.serverView.observed = s.clientView.observed = nullptr;
    DestroySingleObject(sent);
    DestroySingleObject(received);
    SetIPhysics(previous);
}

TEST(NetworkViewSync, TheSendRateSpacesTheSends)
{
    Synced s;
    LogCapture log;
    s.Frame(); // initial state
    for (int frame = 0; frame < 14; ++frame)
    {
        // Moves a little further each time, so there is something new to send whenever the rate
        // allows it.
        s.serverObject->QueryTransform()->SetLocalPosition(Vector3f(float(frame), 0, 0));
        s.peers.Advance(0.01);
        // One quiet round is enough here, as the clock moves only between pumps.
        s.peers.Pump(1);
    }
    // 1/15 second is about 66.7 ms, which steps of 10 ms first pass at 70 ms. Fourteen steps
    // therefore give two sends.
    EXPECT_EQ(2u, log.CountContaining("Sending generic state update")) << "every seventh 10 ms frame at 15 per second";
}

TEST(NetworkViewSync, AnOutOfScopePlayerGetsNothing)
{
    Synced s;
    // The client is the server's first player, and scope is kept by that player's initIndex. It is
    // cleared before the first frame, so not even the initial state goes out.
    s.serverView.SetScope(unsigned(s.server.GetPlayers()[0].initIndex), false);
    LogCapture log;
    s.Frame();
    EXPECT_EQ(0u, log.CountContaining("Sending generic initial state update"));
    EXPECT_FALSE(s.clientView.receivedInitialState);
}

// Builds a state message by hand: timestamp header, message id, view id, and then a set change bit
// and a 32-bit 7.0 for each value. Ten values take 330 bits; fewer give a message that ends early.
RakNet::BitStream StateMessage(unsigned char id, NetworkViewID viewID, int changedBits)
{
    RakNet::BitStream message;
    message.Write(static_cast<unsigned char>(RakNet::ID_TIMESTAMP));
    message.Write(uint64_t(5000));
    message.Write(id);
    viewID.Write(message);
    for (int i = 0; i < changedBits; ++i)
    {
        message.Write1();
        message.Write(7.0f);
    }
    return message;
}

TEST(NetworkViewSync, AnUpdateBeforeAnyInitialStateIsIgnored)
{
    Synced s;
    LogCapture log;
    RakNet::BitStream update = StateMessage(127, NetworkViewID::Scene(1, 0), 10);
    // The sender's address is the real server's, so the missing initial state is the one thing
    // left to object to.
    s.client.GetPeer()->PushPacket(update.GetData(), unsigned(update.GetNumberOfBytesUsed()),
                                   s.client.GetServerAddress(), RakNet::RakNetGUID(1));
    // Only the client is updated. A full pump would give the server a turn to send its initial
    // state first.
    s.client.NetworkUpdate();
    EXPECT_TRUE(log.Contains("no initial state has ever been sent"));
    EXPECT_EQ(Vector3f(0, 0, 0), s.clientObject->QueryTransform()->GetLocalPosition());
}

TEST(NetworkViewSync, ATruncatedUpdateIsDroppedAndTheBaseKept)
{
    Synced s;
    s.serverObject->QueryTransform()->SetLocalPosition(Vector3f(1, 2, 3));
    s.Frame();
    // Taken after a good initial state; later deltas are decoded on top of it.
    const std::vector<unsigned char> base = s.clientView.lastUnpackState;
    LogCapture log;
    // If the two values were applied as they came, the position would turn into (7, 7, 3).
    RakNet::BitStream update = StateMessage(127, NetworkViewID::Scene(1, 0), 2); // two of ten values
    s.client.GetPeer()->PushPacket(update.GetData(), unsigned(update.GetNumberOfBytesUsed()),
                                   s.client.GetServerAddress(), RakNet::RakNetGUID(1));
    s.client.NetworkUpdate();
    EXPECT_TRUE(log.Contains("truncated state update"));
    EXPECT_EQ(Vector3f(1, 2, 3), s.clientObject->QueryTransform()->GetLocalPosition());
    // A half-updated base would do lasting harm, as unchanged values in later updates are filled
    // in from it.
    EXPECT_EQ(base, s.clientView.lastUnpackState);
}

TEST(NetworkViewSync, UpdatesFromTheWrongPeerAreRefused)
{
    Synced s;
    s.Frame();
    LogCapture log;
    // On the client: from anyone but the server.
    RakNet::BitStream update = StateMessage(128, NetworkViewID::Scene(1, 0), 10);
    // The foreign address is entered as a player, so the packet comes from someone the client
    // knows and is refused for not being the server.
    s.client.GetPlayers().push_back(PlayerTable());
    s.client.GetPlayers().back().playerAddress = RakNet::SystemAddress("127.0.0.1", 4444);
    s.client.GetPeer()->PushPacket(update.GetData(), unsigned(update.GetNumberOfBytesUsed()),
                                   RakNet::SystemAddress("127.0.0.1", 4444), RakNet::RakNetGUID(1));
    s.client.NetworkUpdate();
    EXPECT_TRUE(log.Contains("State update was received from someone else than the server"));
    EXPECT_EQ(Vector3f(0, 0, 0), s.clientObject->QueryTransform()->GetLocalPosition());

    // On the server: from a player that does not own the view.
    ASSERT_TRUE(s.client.GetPeer()->Send(&update, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0,
                                         s.client.GetServerAddress(), false));
    // The same message now travels over the connection, so the server sees it as coming from its
    // real player. The scene view is the server's own.
    s.peers.Pump();
    EXPECT_TRUE(log.Contains("who does not own it"));
    EXPECT_EQ(Vector3f(0, 0, 0), s.serverObject->QueryTransform()->GetLocalPosition());
}

TEST(NetworkViewIDs, SetViewIDOwnersFollowTheBatches)
{
    Peers peers;
    Scene scene;
    NetworkManager& server = peers.Server(kPort);
    NetworkManager& client = peers.Client(kPort);
    GameObject* go = scene.Make("Owned");
    // Both managers get a view on the same object, which is fine here because only the owner
    // address is looked at.
    NetworkView& onClient = scene.View(client, *go);
    onClient.SetViewID(NetworkViewID::Allocated(60)); // batch 1: the client's own
    EXPECT_EQ(client.GetPeer()->GetInternalID(), onClient.ownerAddress);
    NetworkView& onServer = scene.View(server, *go);
    onServer.SetViewID(NetworkViewID::Allocated(60));
    // The server finds the owner of id 60 through the batch given to its first player, and so
    // arrives at the same client by another route.
    EXPECT_EQ(server.GetPlayers()[0].playerAddress, onServer.ownerAddress);
    // Setting a new id works out the owner afresh, so the earlier owner does not linger.
    onServer.SetViewID(NetworkViewID::Allocated(900)); // no batch: nobody
    EXPECT_EQ(RakNet::UNASSIGNED_SYSTEM_ADDRESS, onServer.ownerAddress);
}

// The prefab: views on the root, on its first child, on that child's child and
// on the root's second child.
struct Prefab
{
    // Only the root is entered in the scene, as destroying it takes the children along. The guid
    // is just a key that tests enter in a manager's prefab table.
    explicit Prefab(Scene& scene)
    {
        root = scene.Make("Root");
        GameObject* first = NewChildGameObject(*root, "First");
        NewChildGameObject(*first, "FirstChild");
        NewChildGameObject(*root, "Second");
        guid = OrreryGUID(1, 2, 3, 4);
    }
    GameObject* root;
    OrreryGUID guid;
};

// Stands in for the cloned view components: one view per object of the copy,
// made in reverse order so that only the hierarchy walk can give the ids in order.
void AttachViews(Scene& scene, NetworkManager& manager, Object& copy, std::vector<std::string>& order)
{
    std::vector<GameObject*> objects;
    // A std::function, because the lambda has to call itself. It visits a parent before its
    // children: Root, First, FirstChild, Second.
    std::function<void(Transform&)> walk = [&](Transform& t)
    {
        objects.push_back(t.GetGameObjectPtr());
        for (int i = 0; i < t.GetChildrenCount(); ++i)
            walk(t.GetChild(i));
    };
    GameObject& go = static_cast<GameObject&>(copy);
    walk(*go.QueryTransform());
    // The copy's root is handed to the scene, so clones are cleaned up with the other objects of
    // the test.
    scene.objects.push_back(go.GetInstanceID());
    // Views are made as Second, FirstChild, First, Root. Ids given out in order of creation would
    // come out reversed and fail the name checks.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        scene.View(manager, **it);
    (void)order;
}

// Writes the arguments in the order the receiver reads them. The announced count is separate from
// the list, so a test can claim more ids than it sends.
RakNet::BitStream InstantiateCall(const OrreryGUID& guid, std::vector<uint32_t> ids, uint32_t announced)
{
    RakNet::BitStream parameters;
    BitstreamPacker packer(parameters, nullptr, nullptr, 0, false);
    // Serialize takes its argument by reference, as it also serves for reading, so each value
    // needs a named variable.
    unsigned int group = 0;
    packer.Serialize(group);
    for (uint32_t word : guid.data)
        packer.Serialize(word);
    unsigned char component = 255;
    packer.Serialize(component);
    Vector3f position(5, 0, 0);
    Quaternionf rotation(0, 0, 0, 1);
    packer.Serialize(position);
    packer.Serialize(rotation);
    // The count goes ahead of the ids, so the receiver must check it against what is left in the
    // stream before relying on it.
    packer.Serialize(announced);
    for (uint32_t id : ids)
    {
        NetworkViewID viewID = NetworkViewID::Allocated(id);
        packer.Serialize(viewID);
    }
    return parameters;
}

// The call sent from a client to its server, as a remote call of the kit.
void SendToServer(NetworkManager& client, const char* name, const RakNet::BitStream& parameters)
{
    // ASSERT_TRUE leaves only this helper when it fails. The calling test is marked as failed but
    // runs on.
    ASSERT_TRUE(client.GetPeer()->RPC(name, &parameters, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0,
                                      client.GetServerAddress(), false, nullptr, 0, nullptr));
}

// The ids form the outer loop, so names come back in the order asked for, whatever order the
// manager keeps its views in. An id without a view adds nothing and makes the result shorter.
std::vector<std::string> NamesById(NetworkManager& manager, std::vector<uint32_t> ids)
{
    std::vector<std::string> names;
    for (uint32_t id : ids)
        for (NetworkView* view : manager.GetAllViews())
            if (view->viewID == NetworkViewID::Allocated(id))
                names.push_back(view->gameObject->GetName());
    return names;
}

TEST(NetworkInstantiation, ReachesALateJoinerWithIdsDepthFirst)
{
    Peers peers;
    Scene scene;
    Prefab prefab(scene);
    NetworkManager& server = peers.Server(kPort);
    NetworkManager& sender = peers.Client(kPort);
    std::vector<std::string> order;
    for (NetworkManager* m : {&server, &sender})
        m->GetAssetToPrefab()[prefab.guid] = prefab.root;
    // The hook has to attach the views before the ids are dealt out, since the ids land on
    // whatever views the copy has by then.
    server.SetInstantiateHook([&](Object& copy) { AttachViews(scene, server, copy, order); });

    // The ids lie in the batch of the sender, who is player 1; ids from elsewhere would be
    // refused.
    RakNet::BitStream call = InstantiateCall(prefab.guid, {60, 61, 62, 63}, 4);
    SendToServer(sender, kInstantiateCall, call);
    peers.Pump();
    // Cloning renames only the root, and the order is that of the hierarchy walk.
    const std::vector<std::string> expected = {"Root(Clone)", "First", "FirstChild", "Second"};
    EXPECT_EQ(expected, NamesById(server, {60, 61, 62, 63}));
    ASSERT_EQ(1u, server.GetRPCBuffer().size()) << "relayed with mode 6: buffered";

    // Made after the call has been handled, so it can learn of the object only from the server's
    // buffer. Make is used and not Client, because Client connects and pumps before a prefab or
    // hook could be set.
    NetworkManager& late = peers.Make();
    late.GetAssetToPrefab()[prefab.guid] = prefab.root;
    late.SetInstantiateHook([&](Object& copy) { AttachViews(scene, late, copy, order); });
    ASSERT_TRUE(late.GetPeer()->Startup(0, 0));
    // The prefab and the hook are in place by now; the buffered call is replayed as soon as the
    // pump completes the connection.
    ASSERT_EQ(0, late.Connect("127.0.0.1", kPort, ""));
    peers.Pump();
    EXPECT_EQ(expected, NamesById(late, {60, 61, 62, 63}));
    // Owned by the sender (player 1): someone else's views on the late joiner.
    for (NetworkView* view : late.GetAllViews())
        EXPECT_EQ(0u, view->ownerAddress.binaryAddress);
}

// The managers learn the prefab from their stored record, as the player loads
// it: one "m_AssetToPrefab" entry for the prefab with four views, read against
// the record's type tree. Entries set before the read do not survive it.
TEST(NetworkInstantiation, TheStoredPrefabEntryIsTheOneInstantiated)
{
    Peers peers;
    Scene scene;
    Prefab prefab(scene);
    NetworkManager& server = peers.Server(kPort);
    NetworkManager& sender = peers.Client(kPort);
    // A key that the stored record does not contain, entered to see whether reading replaces the
    // table or merges into it.
    const OrreryGUID stale(7, 7, 7, 7);
    server.GetAssetToPrefab()[stale] = prefab.root;

    // Serves only as the source of the record and never connects.
    NetworkManager& authored = peers.Make();
    authored.GetAssetToPrefab()[prefab.guid] = prefab.root;
    TypeTree tree(kMemTypeTree);
    // The tree describes the layout as written, and the read below matches fields against it.
    GenerateTypeTreeTransfer generate(tree, kNoTransferInstructionFlags, &authored, sizeof(NetworkManager));
    authored.VirtualRedirectTransfer(generate);
    const std::vector<uint8_t> record = transfer_test_support::WriteObject(authored);
    for (NetworkManager* m : {&server, &sender})
    {
        // The read must consume the record to its last byte; a smaller number would mean that a
        // field was skipped or misread.
        EXPECT_EQ(record.size(), transfer_test_support::SafeReadObject(*m, tree, record));
        m->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    ASSERT_EQ(1u, server.GetAssetToPrefab().size());
    EXPECT_EQ(prefab.root->GetInstanceID(), server.GetAssetToPrefab().begin()->second.GetInstanceID());
    EXPECT_EQ(prefab.guid, server.GetAssetToPrefab().begin()->first);

    std::vector<std::string> order;
    server.SetInstantiateHook([&](Object& copy) { AttachViews(scene, server, copy, order); });
    RakNet::BitStream call = InstantiateCall(prefab.guid, {60, 61, 62, 63}, 4);
    SendToServer(sender, kInstantiateCall, call);
    peers.Pump();
    EXPECT_EQ((std::vector<std::string>{"Root(Clone)", "First", "FirstChild", "Second"}),
              NamesById(server, {60, 61, 62, 63}));
    LogCapture log;
    // Carries a single id and announces one, so the call is consistent in itself and fails only at
    // the prefab lookup.
    RakNet::BitStream staleCall = InstantiateCall(stale, {64}, 1);
    SendToServer(sender, kInstantiateCall, staleCall);
    peers.Pump();
    EXPECT_TRUE(log.Contains("because the asset couldn't be found in the project"))
        << "the entry set before the read is gone";
}

TEST(NetworkInstantiation, RefusesForeignIdsAndImpossibleCounts)
{
    Peers peers;
    Scene scene;
    Prefab prefab(scene);
    NetworkManager& server = peers.Server(kPort);
    NetworkManager& sender = peers.Client(kPort);
    server.GetAssetToPrefab()[prefab.guid] = prefab.root;
    LogCapture log;
    struct Case
    {
        std::vector<uint32_t> ids;
        uint32_t announced;
        const char* line;
    };
    // The first case names ids outside the sender's batch. The second has a valid id but claims
    // 0x7FFFFFFF of them, 2147483647 in the log line, which must be turned down before anything is
    // sized by it.
    const Case cases[] = {{{200, 201}, 2, "is not one of its own"},
                          {{60}, 0x7FFFFFFF, "announces 2147483647 view ids but carries fewer"}};
    for (const Case& c : cases)
    {
        RakNet::BitStream call = InstantiateCall(prefab.guid, c.ids, c.announced);
        SendToServer(sender, kInstantiateCall, call);
        peers.Pump();
        EXPECT_TRUE(log.Contains(c.line)) << c.line;
    }
    // A refused call must not be buffered either, or it would be replayed to every player who
    // joins later.
    EXPECT_TRUE(server.GetRPCBuffer().empty());
    // A count that does not match the prefab is logged, and the copy kept.
    server.SetInstantiateHook(
        [&](Object& copy)
        {
            std::vector<std::string> order;
            AttachViews(scene, server, copy, order);
        });
    // Two ids for a prefab with four views: both are the sender's own, so only the count is wrong.
    RakNet::BitStream call = InstantiateCall(prefab.guid, {60, 61}, 2);
    SendToServer(sender, kInstantiateCall, call);
    peers.Pump();
    EXPECT_TRUE(log.Contains("non-matching number of view id's"));
    // The ids that did come are used up in walk order, by the root and its first child.
    EXPECT_EQ((std::vector<std::string>{"Root(Clone)", "First"}), NamesById(server, {60, 61}));
    // A guid that was not entered in the server's table.
    RakNet::BitStream missing = InstantiateCall(OrreryGUID(9, 9, 9, 9), {62}, 1);
    SendToServer(sender, kInstantiateCall, missing);
    peers.Pump();
    EXPECT_TRUE(log.Contains("because the asset couldn't be found in the project"));
}

TEST(NetworkDestroy, OnlyTheOwnerMayDestroyAView)
{
    Peers peers;
    Scene scene;
    NetworkManager& server = peers.Server(kPort);
    NetworkManager& owner = peers.Client(kPort);
    // Connects second, so the batch with id 60 belongs to the first client and not to this one.
    NetworkManager& other = peers.Client(kPort);
    GameObject* go = scene.Make("Target");
    NetworkView& view = scene.View(server, *go);
    view.SetViewID(NetworkViewID::Allocated(60)); // player 1's batch
    RakNet::BitStream parameters;
    // The view id is the only argument, and who is asking is known from the connection.
    NetworkViewID::Allocated(60).Write(parameters);
    LogCapture log;
    SendToServer(other, kDestroyCall, parameters);
    peers.Pump();
    EXPECT_TRUE(log.Contains("only the owner may destroy it"));
    EXPECT_NE(nullptr, Object::IDToPointer(go->GetInstanceID()));
    // Read while the object still exists, because the pointer may not be used after the owner's
    // call.
    const int id = go->GetInstanceID();
    SendToServer(owner, kDestroyCall, parameters);
    peers.Pump();
    EXPECT_EQ(nullptr, Object::IDToPointer(id));
    // The scene still owns the view's memory here, but the manager must have dropped it from its
    // list along with the object.
    EXPECT_TRUE(server.GetAllViews().empty());
}
} // namespace network_view_tests
