// Remote calls into script methods: arguments decoded by the method's
// declaration, the message info filled from the call, mismatches refused, and
// the instantiation notification.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Platform/RakNet/StringCompressor.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Networking/BitstreamPacker.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkView.h"
#include "Runtime/Networking/Tests/NetworkTestSupport.h"
#include "Runtime/Scripting/Bridge/ScriptingManager.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Scripts/Engine/EngineAssemblies.h"
#include "Scripts/Engine/EngineClasses.h"
#include "corvid/ClassBuilder.h"
#include "corvid/ClassLibrary.h"
#include "corvid/corvid.h"

namespace network_script_call_tests
{
// The least form of the scripts' network value types, for these tests only.
struct ScriptNetworkViewID
{
    uint32_t levelPrefix = 0;
    uint32_t id = 0;
    uint32_t kind = 0;
};
// Methods take this struct by value. Its 20 bytes of plain numbers before the last view id word,
// and that word, must lie exactly as the native side writes them.
struct ScriptNetworkMessageInfo
{
    double timestamp = 0;
    int32_t sender = 0;
    ScriptNetworkViewID viewID;
};
// 8 bytes of timestamp, 4 of sender and 12 of view id make 24 with no padding. A field added here
// stops the build instead of shifting the values a script reads.
static_assert(sizeof(ScriptNetworkMessageInfo) == 24, "the script struct's layout");
struct ScriptNetworkPlayer
{
    int32_t index = 0;
};
// Unlike the value structs above, this is an object that scripts receive by reference, so one of
// them can keep it after the call has returned.
class ScriptBitStream : public corvid::Object
{
public:
    corvid::IntPtr m_Ptr;
};

// What the probe's methods saw in the current test. The names stand in call order, so an empty
// list proves that no script method ran.
struct Calls
{
    std::vector<std::string> names;
    int32_t number = 0;
    float value = 0;
    ScriptNetworkMessageInfo info;
    int32_t player = 0;
    std::string text;
    std::vector<int32_t> values;
    ScriptBitStream* stream = nullptr;
    bool wasReading = false;
};
// The script instance is made by the runtime, not by the test, so its methods report through this
// one static record. It outlives each test, which is why SetUp replaces it.
Calls& Record()
{
    static Calls s_Calls;
    return s_Calls;
}

// The script under test. Each signature doubles as a decoding recipe, because the caller reads the
// bit stream according to the declared parameter types.
class Probe : public OrreryEngine::MonoBehaviour
{
public:
    void Hit(int32_t number, float value, ScriptNetworkMessageInfo info)
    {
        Record().names.push_back("Hit");
        Record().number = number;
        Record().value = value;
        Record().info = info;
    }
    // A double parameter is not decodable for a remote call, so this name must not turn up in the
    // record.
    void Bad(double) { Record().names.push_back("Bad"); }
    // The bool is not recorded, but its bit sits between the string and the player. If it were not
    // consumed, the player index would come out wrong.
    void Named(corvid::String* text, bool, ScriptNetworkPlayer player)
    {
        Record().names.push_back("Named");
        // A null string is recorded as "<null>" so that it can be told from an empty one. The
        // UTF-8 buffer belongs to this method and is freed once the record holds its own copy.
        char* utf8 = text != nullptr ? corvid_string_to_utf8(reinterpret_cast<CorvidString*>(text)) : nullptr;
        Record().text = utf8 != nullptr ? utf8 : "<null>";
        corvid_free(utf8);
        Record().player = player.index;
    }
    void Values(corvid::ArrayOf<int32_t>* values)
    {
        Record().names.push_back("Values");
        // The elements are copied, so the record does not depend on the script array staying
        // alive.
        Record().values.assign(values->Data(), values->Data() + values->Length());
    }
    // Codes one number through the packer behind the stream, in either direction.
    void OnSerializeNetworkView(ScriptBitStream* stream, ScriptNetworkMessageInfo info)
    {
        Record().names.push_back("OnSerializeNetworkView");
        Record().info = info;
        Record().stream = stream;
        // The script object carries only the packer's address, which is good for the length of
        // this call.
        auto* packer = static_cast<BitstreamPacker*>(stream->m_Ptr.value);
        Record().wasReading = packer->IsReading();
        // Serialize works in both directions on the same variable: when writing it sends the
        // recorded number, when reading it overwrites it. Storing it back afterwards therefore
        // changes the record only on a read.
        unsigned int number = unsigned(Record().number);
        packer->Serialize(number);
        Record().number = int32_t(number);
    }
    void OnNetworkInstantiate(ScriptNetworkMessageInfo info)
    {
        Record().names.push_back("OnNetworkInstantiate");
        Record().info = info;
    }
};

void PopulateNetworkTestScripts(corvid::Image* image)
{
    // The first argument of each Field is the name on the script side and need not match the C++
    // member, as "a" for levelPrefix shows.
    CORVID_CLASS(image, ScriptNetworkViewID, "OrreryEngine", "NetworkViewID")
        .Field("a", &ScriptNetworkViewID::levelPrefix)
        .Field("b", &ScriptNetworkViewID::id)
        .Field("c", &ScriptNetworkViewID::kind)
        .Register();
    CORVID_CLASS(image, ScriptNetworkMessageInfo, "OrreryEngine", "NetworkMessageInfo")
        .Field("m_TimeStamp", &ScriptNetworkMessageInfo::timestamp)
        .Field("m_Sender", &ScriptNetworkMessageInfo::sender)
        .Field("m_ViewID", &ScriptNetworkMessageInfo::viewID)
        .Register();
    CORVID_CLASS(image, ScriptNetworkPlayer, "OrreryEngine", "NetworkPlayer")
        .Field("index", &ScriptNetworkPlayer::index)
        .Register();
    CORVID_CLASS(image, ScriptBitStream, "OrreryEngine", "BitStream")
        .Field("m_Ptr", &ScriptBitStream::m_Ptr)
        .Register();
    CORVID_CLASS(image, Probe, "NetworkTests", "Probe")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Method<&Probe::Hit>("Hit")
        .Method<&Probe::Bad>("Bad")
        .Method<&Probe::Named>("Named")
        .Method<&Probe::Values>("Values")
        .Method<&Probe::OnSerializeNetworkView>("OnSerializeNetworkView")
        .Method<&Probe::OnNetworkInstantiate>("OnNetworkInstantiate")
        .Register();
}

class NetworkScriptCall : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The script runtime is started once per process, while googletest may enter the suite's
        // setup again when tests are repeated.
        static bool s_Started = false;
        if (s_Started)
            return;
        // Set before the steps that can fail, so a later entry does not register the assemblies a
        // second time.
        s_Started = true;
        ASSERT_TRUE(RegisterEngineScriptAssemblies());
        ASSERT_TRUE(corvid::AddAssembly("NetworkTestScripts.dll", &PopulateNetworkTestScripts));
        const char* arguments[1] = {""};
        ASSERT_TRUE(InitializeCorvidFromMain("/tmp", "/tmp", 1, arguments));
        MonoManager* mono = Object::Produce<MonoManager>();
        // The manager gets its assembly names and its place in the context before AwakeFromLoad,
        // and the test assembly has to be among the names for SetUp to find Probe in it.
        mono->SetAssemblyNames({core::string("OrreryEngine.dll"), core::string("OrreryEngine.CoreModule.dll"),
                                core::string("NetworkTestScripts.dll")});
        SetManagerPtrInContext(ManagerContext::kMonoManager, mono);
        mono->AwakeFromLoad(kDidLoadFromDisk);
    }
    void SetUp() override
    {
        Record() = Calls();
        m_Object = CreateGameObject("Caller", "Transform", nullptr);
        m_Behaviour = Object::Produce<MonoBehaviour>();
        // The class is chosen before the behaviour is added and awakened; the first test checks
        // that a script instance exists after that.
        m_Behaviour->SetClass(scripting_class_from_fullname("NetworkTestScripts.dll", "NetworkTests", "Probe"));
        m_Object->AddComponentInternal(m_Behaviour);
        m_Behaviour->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        m_Manager = &m_Peers.Make();
        // This manager neither listens nor connects. The one player entered by hand lets the
        // address m_Sender resolve to index 3, which the tests expect as the sender.
        PlayerTable player;
        player.playerIndex = 3;
        player.playerAddress = m_Sender;
        m_Manager->GetPlayers().push_back(player);
    }
    void TearDown() override { DestroyObjectHighLevel(m_Object); }

    ScriptingMethodPtr Method(const char* name)
    {
        // The same -1 finds Hit with three parameters and Values with one, so it does not tie the
        // lookup to a parameter count.
        return scripting_class_get_method_from_name(m_Behaviour->GetClass(), name, -1);
    }
    bool Call(const char* name, RakNet::BitStream& parameters)
    {
        // Skips the network and goes straight to the decoder. The view id 12 and the time of 5250
        // milliseconds should reappear in the message info; false means that the call was refused.
        return m_Manager->UnpackAndInvokeRPCMethod(*m_Behaviour, Method(name), parameters, m_Sender,
                                                   NetworkViewID::Allocated(12), 5250, nullptr);
    }

    // Destroyed with the fixture, after TearDown, so the manager is still alive while the game
    // object goes away.
    network_tests::Peers m_Peers;
    NetworkManager* m_Manager = nullptr;
    GameObject* m_Object = nullptr;
    MonoBehaviour* m_Behaviour = nullptr;
    RakNet::SystemAddress m_Sender{"127.0.0.1", 4000};
};

TEST_F(NetworkScriptCall, IntFloatAndMessageInfoAreDecodedAndFilled)
{
    ASSERT_NE(nullptr, m_Behaviour->GetInstance());
    RakNet::BitStream parameters;
    BitstreamPacker writer(parameters, nullptr, nullptr, 0, false);
    unsigned int number = 7;
    float value = 2.5f;
    // Arguments are written in declaration order. The message info has no bits of its own in the
    // stream, since the receiver fills it in.
    writer.Serialize(number);
    writer.Serialize(value);
    EXPECT_TRUE(Call("Hit", parameters));
    ASSERT_EQ((std::vector<std::string>{"Hit"}), Record().names);
    EXPECT_EQ(7, Record().number);
    EXPECT_EQ(2.5f, Record().value);
    // 5250 milliseconds arrive as 5.25 seconds.
    EXPECT_DOUBLE_EQ(5.25, Record().info.timestamp);
    EXPECT_EQ(3, Record().info.sender);
    EXPECT_EQ(12u, Record().info.viewID.id);
}

TEST_F(NetworkScriptCall, MismatchesAreRefusedWithoutInvoking)
{
    LogCapture log;
    RakNet::BitStream doubles;
    // All 64 bits of the double are present, so it is the declared type and not missing data that
    // causes the refusal.
    doubles.Write(1.0);
    EXPECT_FALSE(Call("Bad", doubles));
    EXPECT_TRUE(log.Contains("Failed to invoke arriving RPC method because the parameters didn't match the function "
                             "declaration. 'Bad' of 'Probe'."));
    RakNet::BitStream shortBlock;
    shortBlock.Write(uint16_t(7)); // an int needs 32 bits
    EXPECT_FALSE(Call("Hit", shortBlock));
    // An array count beyond the bytes that follow.
    RakNet::BitStream forged;
    // 0x40000000 elements of 4 bytes come to 2^32 bytes, which wraps to 0 in 32-bit arithmetic, so
    // the count has to be checked without overflow. Only one element follows.
    forged.Write(uint32_t(0x40000000));
    forged.Write(int32_t(1));
    EXPECT_FALSE(Call("Values", forged));
    EXPECT_TRUE(Record().names.empty());
}

TEST_F(NetworkScriptCall, StringsPlayersAndArraysArrive)
{
    RakNet::BitStream parameters;
    RakNet::StringCompressor::Instance()->EncodeString("cast", 4096, &parameters);
    // A bool takes a single bit, so the player index after it does not start on a byte boundary.
    parameters.WriteBit(true);
    parameters.Write(uint32_t(2));
    EXPECT_TRUE(Call("Named", parameters));
    EXPECT_EQ("cast", Record().text);
    EXPECT_EQ(2, Record().player);

    RakNet::BitStream array;
    array.Write(uint32_t(3));
    const int32_t values[3] = {4, 5, 6};
    array.WriteBytes(values, sizeof(values)); // the elements' memory image
    EXPECT_TRUE(Call("Values", array));
    EXPECT_EQ((std::vector<int32_t>{4, 5, 6}), Record().values);
}

TEST_F(NetworkScriptCall, TheInstantiationNotificationSeesTheSender)
{
    // The walk starts at the object's transform. With no network view on the object the view id
    // stays 0, and 8000 milliseconds become 8.0 seconds.
    m_Manager->RecursiveOnNetworkInstantiate(*m_Object->QueryComponent<Transform>(), 8000, m_Sender);
    ASSERT_EQ((std::vector<std::string>{"OnNetworkInstantiate"}), Record().names);
    EXPECT_EQ(3, Record().info.sender);
    EXPECT_DOUBLE_EQ(8.0, Record().info.timestamp);
    EXPECT_EQ(0u, Record().info.viewID.id);
}
TEST_F(NetworkScriptCall, ScriptStateGoesThroughTheStreamOnlyDuringTheCall)
{
    RakNet::BitStream wire;
    BitstreamPacker writer(wire, nullptr, nullptr, 0, false);
    // These values are passed through to the script as they are, including the sender -1, which is
    // not looked up in a player table.
    NetworkMessageInfo info{-1.0, -1, NetworkViewID::Allocated(9)};
    Record().number = 77;
    EXPECT_TRUE(SerializeMono(*m_Behaviour, writer, info));
    ASSERT_EQ((std::vector<std::string>{"OnSerializeNetworkView"}), Record().names);
    EXPECT_FALSE(Record().wasReading);
    EXPECT_DOUBLE_EQ(-1.0, Record().info.timestamp);
    EXPECT_EQ(-1, Record().info.sender);
    EXPECT_EQ(9u, Record().info.viewID.id);
    // The script wrote one 32-bit number and nothing was added around it.
    EXPECT_EQ(32u, wire.GetNumberOfBitsUsed());
    ASSERT_NE(nullptr, Record().stream);
    EXPECT_EQ(nullptr, Record().stream->m_Ptr.value) << "a kept stream reaches no packer after the call";

    // Clearing the record sets the number to 0, so the 77 below can only have come off the wire.
    Record() = Calls();
    BitstreamPacker reader(wire, nullptr, nullptr, 0, true);
    // The result is false on a read even though the script ran, so it must not be taken as a sign
    // of whether the script was called.
    EXPECT_FALSE(SerializeMono(*m_Behaviour, reader, info));
    EXPECT_TRUE(Record().wasReading);
    EXPECT_EQ(77, Record().number);
    EXPECT_TRUE(reader.m_ReadOK);

    // An inactive object's script is not asked.
    Record() = Calls();
    m_Object->Deactivate();
    RakNet::BitStream none;
    BitstreamPacker idle(none, nullptr, nullptr, 0, false);
    EXPECT_FALSE(SerializeMono(*m_Behaviour, idle, info));
    EXPECT_TRUE(Record().names.empty());
    EXPECT_EQ(0u, none.GetNumberOfBitsUsed());
}
} // namespace network_script_call_tests
