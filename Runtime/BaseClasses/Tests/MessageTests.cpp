/*
 * Tests how engine messages get their numbers and how a handler table delivers them to objects by
 * type. An integrity pass sorts a list of identifiers, numbers them and logs conflicting
 * definitions; the handler relies on those numbers. Callbacks are registered per type, then
 * resolved into a table, and only then can messages be queried or sent. The recording callbacks
 * append to one shared event list, which the handler tests compare with the expected text.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/BaseClasses/RuntimeTypes.h"
#include "Runtime/BaseClasses/Tests/GameObjectTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <cstring>
#include <set>
#include <string>

namespace message_tests
{
using gameobject_tests::Events;
using gameobject_tests::FakeComponent;
using gameobject_tests::NewComponent;

// Gets a type from its declaration constant, for classes these tests don't use as C++ types, such
// as the colliders.
const Orrery::Type* TypeNamed(RuntimeTypeDeclaration decl)
{
    return GetRuntimeTypeStorage(decl);
}

TEST(MessageIdentifier, EngineMessagesAreNumberedFastPathFirstThenByName)
{
    // Comes first because everything below reads the numbers this pass assigns.
    MessageIdentifier::CheckIntegrity();
    const MessageIdentifier::MessageList& registered = MessageIdentifier::GetRegisteredMessages();

    // Every line of the declaration list is registered once.
    std::set<std::string> declared;
// Expands each entry of the included list into three checks. The insert fails on a repeated name.
// The ID check is an ASSERT because a negative ID would index outside the registered list on the
// next line.
#define ORRERY_MESSAGE(Identifier, Name, Options, ParameterType, ScriptParameterClassName)                             \
    EXPECT_TRUE(declared.insert(Name).second) << Name;                                                                 \
    ASSERT_GE(Identifier.messageID, 0) << Name;                                                                        \
    EXPECT_EQ(registered[Identifier.messageID], &Identifier) << Name;
#include "Runtime/BaseClasses/Messages.def"
#undef ORRERY_MESSAGE
    // Counts the entries of the declaration list, so adding or removing a message there means
    // changing this number.
    EXPECT_EQ(72u, declared.size());

    EXPECT_EQ(0, kOnAnimatorIK.messageID);
    EXPECT_EQ(10, kOnWillRenderObject.messageID);
    // IDs 0 to 10 are the fast path, so the count 11 is also the first ID of the remaining
    // messages.
    EXPECT_EQ(11, MessageIdentifier::GetOptimizedMessageCount());
    // Guards the access to index 11 on the next line.
    ASSERT_GT(registered.size(), 11u);
    EXPECT_STREQ("ForceRecreateCollider", registered[11]->messageName);
    for (size_t i = 0; i < registered.size(); ++i)
    {
        EXPECT_EQ(int(i), registered[i]->messageID);
        EXPECT_EQ(i < 11, registered[i]->HasOption(MessageIdentifier::kFastPathMessage)) << registered[i]->messageName;
        // Names are sorted within each group only. Index 11 starts the second group, so its name
        // may sort before that of index 10, and index 0 has no predecessor. The strict comparison
        // also rules out equal names inside a group.
        if (i > 0 && i != 11)
        {
            EXPECT_LT(std::strcmp(registered[i - 1]->messageName, registered[i]->messageName), 0);
        }
    }

    EXPECT_EQ(TypeOf<Orrery::Component>(), kDidAddComponent.parameterType);
    // Null means that the message carries no parameter.
    EXPECT_EQ(nullptr, kLayerChanged.parameterType);
    // The C++ parameter is a plain int, while the script side names its own type for it; the two
    // are stored separately.
    EXPECT_EQ(TypeOf<int>(), kTerrainChanged.parameterType);
    EXPECT_STREQ("TerrainChangedFlags", kTerrainChanged.scriptParameterClassName);
}

TEST(MessageIdentifier, ConflictingDefinitionsAreLogged)
{
    // Each row describes the second definition of a message whose first one has options 1, no
    // parameter and no script class. The first row matches it exactly; each of the others differs
    // in one field.
    struct Case
    {
        int options;
        const Orrery::Type* parameterType;
        const char* scriptClass;
        const char* expected; // null: nothing is logged
    };
    const Case cases[] = {
        {1, nullptr, nullptr, nullptr},
        {5, nullptr, nullptr, "There are conflicting options of the message: OnSplash"},
        {1, TypeOf<float>(), nullptr,
         "There are conflicting definitions of the message: OnSplash. The parameter of "
         "one message has to be the same across all definitions of that message."},
        {1, nullptr, "NetworkPlayer", "There are conflicting definitions of the message: OnSplash."},
    };
    for (const Case& c : cases)
    {
        MessageIdentifier first("OnSplash", 1, nullptr, nullptr, MessageIdentifier::kNotRegistered);
        MessageIdentifier other("OnAnother", 0, nullptr, nullptr, MessageIdentifier::kNotRegistered);
        MessageIdentifier second("OnSplash", c.options, c.parameterType, c.scriptClass,
                                 MessageIdentifier::kNotRegistered);
        // The list holds addresses of the locals above, so they must outlive it. Declaring them
        // first ensures that, as locals are destroyed in reverse order.
        MessageIdentifier::MessageList list(kMemDefault);
        list.push_back(&first);
        list.push_back(&other);
        list.push_back(&second);

        // Created anew for each row, so the count covers that row's pass alone.
        LogCapture log;
        // The result is the number of fast-path messages: 0 here, and 1 in the next test, which
        // has one such message. A conflict doesn't change it.
        EXPECT_EQ(0, MessageIdentifier::CheckIntegrity(list));
        if (c.expected == nullptr)
            EXPECT_EQ(0u, log.Count());
        else
        {
            EXPECT_EQ(1u, log.Count()) << c.expected;
            EXPECT_TRUE(log.Contains(c.expected)) << c.expected;
        }
        // Numbering goes on: "OnAnother" sorts first, the two definitions follow.
        EXPECT_EQ(0, other.messageID);
        // The two equal names take IDs 1 and 2. The sum accepts either order, since nothing here
        // fixes which definition comes first.
        EXPECT_EQ(3, first.messageID + second.messageID);
    }
}

TEST(MessageIdentifier, FastPathMessagesSortBeforeOthersWhateverTheirNames)
{
    MessageIdentifier zeta("Zeta", MessageIdentifier::kFastPathMessage, nullptr, nullptr,
                           MessageIdentifier::kNotRegistered);
    MessageIdentifier alpha("Alpha", 0, nullptr, nullptr, MessageIdentifier::kNotRegistered);
    MessageIdentifier lower("beta", 0, nullptr, nullptr, MessageIdentifier::kNotRegistered);
    MessageIdentifier upper("Beta", 0, nullptr, nullptr, MessageIdentifier::kNotRegistered);
    MessageIdentifier::MessageList list(kMemDefault);
    // Added out of order on purpose, so that numbering by position would fail: "beta" would get 0
    // instead of 3.
    for (MessageIdentifier* m : {&lower, &alpha, &zeta, &upper})
        list.push_back(m);
    EXPECT_EQ(1, MessageIdentifier::CheckIntegrity(list));
    EXPECT_EQ(0, zeta.messageID);
    EXPECT_EQ(1, alpha.messageID);
    EXPECT_EQ(2, upper.messageID); // byte order: upper case before lower case
    EXPECT_EQ(3, lower.messageID);
}

// Handlers that record who received what.
static void RecordCollider(Object* receiver, int messageID, MessageData&)
{
    // The cast is unchecked, so these callbacks may only be given receivers that are
    // FakeComponents, as NewComponent makes them.
    Events().push_back(std::string("collider ") + static_cast<FakeComponent*>(receiver)->GetTag() + " " +
                       std::to_string(messageID));
}
static void RecordComponent(Object* receiver, int, MessageData&)
{
    // Leaves out the message ID, so expected entries of this callback end with the tag.
    Events().push_back(std::string("component ") + static_cast<FakeComponent*>(receiver)->GetTag());
}
static void RecordScript(Object* receiver, int messageID, MessageData&)
{
    Events().push_back(std::string("script ") + static_cast<FakeComponent*>(receiver)->GetTag() + " " +
                       std::to_string(messageID));
}
// Answer of the query callback below. It is static and outlives a test, so a test sets it before
// relying on it.
static bool s_ScriptCanHandle = false;
static bool ScriptCanHandle(Object*, int, MessageData&)
{
    return s_ScriptCanHandle;
}

// Gives each test a fresh handler with three messages that differ in options and parameter type.
class MessageHandlerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The event list is shared between tests, so entries of an earlier one have to go first.
        Events().clear();
        for (MessageIdentifier* m : {&m_Poke, &m_Script, &m_Typed})
            m_Messages.push_back(m);
        // Numbers the three messages. None is on the fast path, so they go by name: Poke 0,
        // Scripted 1, Typed 2. The handler gets the list's address, and the list is declared
        // before it and so outlives it.
        m_Handler.Initialize(Object::GetTypeStatic(), &m_Messages);
    }

    MessageIdentifier m_Poke{"Poke", 0, nullptr, nullptr, MessageIdentifier::kNotRegistered};
    MessageIdentifier m_Script{"Scripted", MessageIdentifier::kSendToScripts, nullptr, nullptr,
                               MessageIdentifier::kNotRegistered};
    MessageIdentifier m_Typed{"Typed", 0, TypeOf<int>(), nullptr, MessageIdentifier::kNotRegistered};
    MessageIdentifier::MessageList m_Messages{kMemDefault};
    MessageHandler m_Handler;
};

// A BoxCollider has handlers on two ancestors, Component and Collider, and the nearer one wins. A
// MeshFilter has only the one on Component. A GameObject is no Component and gets none.
TEST_F(MessageHandlerTest, DerivedTypesUseTheNearestAncestorsHandler)
{
    m_Handler.RegisterMessageCallback(TypeOf<Orrery::Component>(), m_Poke, &RecordComponent, nullptr);
    m_Handler.RegisterMessageCallback(TypeNamed(kRuntimeTypeDecl_Collider), m_Poke, &RecordCollider, nullptr);
    const uint32_t box = TypeNamed(kRuntimeTypeDecl_BoxCollider)->GetRuntimeTypeIndex();
    const uint32_t filter = TypeNamed(kRuntimeTypeDecl_MeshFilter)->GetRuntimeTypeIndex();
    const uint32_t gameObject = TypeOf<GameObject>()->GetRuntimeTypeIndex();

    // Nothing is delivered before the table is resolved.
    EXPECT_FALSE(m_Handler.HasMessageCallback(box, m_Poke.messageID));
    // Spreads the registered callbacks to derived types; until then even a type with a matching
    // ancestor answers false.
    m_Handler.ResolveCallbacks();
    EXPECT_TRUE(m_Handler.HasMessageCallback(box, m_Poke.messageID));
    EXPECT_TRUE(m_Handler.HasMessageCallback(filter, m_Poke.messageID));
    EXPECT_FALSE(m_Handler.HasMessageCallback(gameObject, m_Poke.messageID));
    EXPECT_FALSE(m_Handler.HasMessageCallback(box, m_Script.messageID));
    // The type limit is one past the last possible index, and 99 is no message ID. Both must
    // answer false instead of reading outside the table.
    EXPECT_FALSE(m_Handler.HasMessageCallback(Orrery::Type::kMaxRuntimeTypeCount, m_Poke.messageID));
    EXPECT_FALSE(m_Handler.HasMessageCallback(box, 99));

    FakeComponent* boxComponent = NewComponent(kRuntimeTypeDecl_BoxCollider, "box");
    FakeComponent* filterComponent = NewComponent(kRuntimeTypeDecl_MeshFilter, "filter");
    MessageData data;
    m_Handler.HandleMessage(boxComponent, box, m_Poke.messageID, data);
    m_Handler.HandleMessage(filterComponent, filter, m_Poke.messageID, data);
    // One entry per message sent: the box reaches the Collider callback and not the Component one
    // as well. Poke has ID 0, so the first text is "collider box 0".
    EXPECT_EQ((std::vector<std::string>{"collider box " + std::to_string(m_Poke.messageID), "component filter"}),
              Events());
    EXPECT_EQ(&m_Poke, m_Handler.MessageIDToMessageIdentifier(m_Poke.messageID));
    // With IDs 0 to 2 in use, 3 is the first unknown one and gives null.
    EXPECT_EQ(nullptr, m_Handler.MessageIDToMessageIdentifier(3));
    DestroySingleObject(boxComponent);
    DestroySingleObject(filterComponent);
}

// The last argument of a registration states the parameter type its callback expects. Here it is
// float for a message that carries int, which would make the callback misread its data.
TEST_F(MessageHandlerTest, HandlerWithAnotherParameterTypeIsReportedAndDisabled)
{
    const Orrery::Type* filter = TypeNamed(kRuntimeTypeDecl_MeshFilter);
    m_Handler.RegisterMessageCallback(filter, m_Typed, &RecordComponent, TypeOf<float>());
    m_Handler.RegisterMessageCallback(filter, m_Poke, &RecordComponent, nullptr);
    LogCapture log;
    // The mismatch is reported while resolving, not while registering, so the capture only needs
    // to exist by now.
    m_Handler.ResolveCallbacks();
    EXPECT_EQ(1u, log.Count());
    // The type index is formatted in because it is assigned at run time and can't be written as a
    // literal.
    EXPECT_TRUE(log.Contains(Format("The message: Typed in the class with type index: %d uses a parameter type that is "
                                    "different from the message's parameter type: float != int.",
                                    int(filter->GetRuntimeTypeIndex()))
                                 .c_str()));
    EXPECT_FALSE(m_Handler.HasMessageCallback(filter->GetRuntimeTypeIndex(), m_Typed.messageID));
    // Only the mismatched pair is dropped; the same type keeps its other message.
    EXPECT_TRUE(m_Handler.HasMessageCallback(filter->GetRuntimeTypeIndex(), m_Poke.messageID));
}

TEST_F(MessageHandlerTest, CatchAllHandlerReceivesOnlyScriptMessages)
{
    const Orrery::Type* script = TypeNamed(kRuntimeTypeDecl_MonoBehaviour);
    // One callback stands for all messages with the send-to-scripts option; the second function is
    // asked whether the receiver would handle one.
    m_Handler.RegisterAllMessagesCallback(script, &RecordScript, &ScriptCanHandle);
    m_Handler.ResolveCallbacks();
    const uint32_t index = script->GetRuntimeTypeIndex();
    EXPECT_TRUE(m_Handler.HasMessageCallback(index, m_Script.messageID));
    EXPECT_FALSE(m_Handler.HasMessageCallback(index, m_Poke.messageID));

    FakeComponent* behaviour = NewComponent(kRuntimeTypeDecl_MonoBehaviour, "mono");
    MessageData data;
    // Delivery doesn't ask the query callback: its answer is still the initial false on a first
    // run, yet the event is recorded.
    m_Handler.HandleMessage(behaviour, index, m_Script.messageID, data);
    EXPECT_EQ(std::vector<std::string>{"script mono " + std::to_string(m_Script.messageID)}, Events());

    s_ScriptCanHandle = false;
    // Having a callback isn't enough here; the query callback has the last word, so the answer
    // follows the flag on each call.
    EXPECT_FALSE(m_Handler.WillHandleMessage(behaviour, index, m_Script));
    s_ScriptCanHandle = true;
    EXPECT_TRUE(m_Handler.WillHandleMessage(behaviour, index, m_Script));
    // The flag is still true, but Poke lacks the script option, so there is no handler to ask
    // about.
    EXPECT_FALSE(m_Handler.WillHandleMessage(behaviour, index, m_Poke));
    DestroySingleObject(behaviour);
}

TEST_F(MessageHandlerTest, RegistrationErrorsAreLoggedAndIgnored)
{
    // Never put into the handler's list, so it has no ID and no place in the table.
    MessageIdentifier unnumbered("Unnumbered", 0, nullptr, nullptr, MessageIdentifier::kNotRegistered);
    LogCapture log;
    m_Handler.RegisterMessageCallback(TypeOf<Orrery::Component>(), unnumbered, &RecordComponent, nullptr);
    m_Handler.RegisterMessageCallback(nullptr, m_Poke, &RecordComponent, nullptr);
    // One error for the message without an ID and one for the null type.
    EXPECT_EQ(2u, log.Count());
    m_Handler.ResolveCallbacks();
    // The valid message with the null type must not end up on the base component type either.
    EXPECT_FALSE(m_Handler.HasMessageCallback(TypeOf<Orrery::Component>()->GetRuntimeTypeIndex(), m_Poke.messageID));
}
} // namespace message_tests
