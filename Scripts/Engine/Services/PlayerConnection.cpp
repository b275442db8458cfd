/*
 * Delivers messages and connection changes arriving through its callbacks to script events. The
 * callbacks reach one shared PlayerConnection through get_instance, which creates it on first use
 * or after its native half has gone. That object holds the connected players and a
 * PlayerEditorConnectionEvents, which picks subscribers by message GUID and invokes their events.
 * The New functions allocate an object and, except for the plain message arguments, run Construct
 * before handing it out. The classes have to be registered first, since allocation and lookups go
 * through them.
 */
#include "Scripts/Engine/Services/PlayerConnection.h"

#include "corvid/ClassBuilder.h"
#include "corvid/corvid.h"

#include <cstring>

namespace OrreryEngine
{
namespace
{
// Raises instead of returning null, so the New functions use the result untested. It does not call
// Construct; that is left to them.
template <class T> T* NewConnectionObject()
{
    const corvid::Class* klass = corvid::ClassOf<T>::Get();
    corvid::Object* object = klass ? corvid_object_new(const_cast<corvid::Class*>(klass)) : nullptr;
    if (!object)
        corvid::RaiseException("System", "InvalidOperationException", "cannot create %s",
                               klass ? klass->name : "a connection object");
    return static_cast<T*>(object);
}

// Searches the module PlayerConnection was registered in; null while that class is unregistered or
// when the module has no class of this name.
const corvid::Class* EngineClass(const char* name)
{
    const corvid::Class* mine = corvid::ClassOf<PlayerConnection>::Get();
    return mine ? corvid_class_from_name(corvid_class_get_image(const_cast<corvid::Class*>(mine)), "OrreryEngine", name)
                : nullptr;
}

// A static engine method by name, when the program has it; its exception goes on.
bool InvokeEngineStatic(const char* className, const char* method, int32_t parameterCount, void** arguments)
{
    const corvid::Class* klass = EngineClass(className);
    CorvidMethod* found =
        klass ? corvid_class_get_method_from_name(const_cast<corvid::Class*>(klass), method, parameterCount) : nullptr;
    if (!found)
        return false;
    // The invoke hands back an exception through this pointer; raising it here passes it on to the
    // caller.
    CorvidException* exception = nullptr;
    corvid_runtime_invoke(found, nullptr, arguments, &exception);
    if (exception)
        corvid::Raise(exception);
    return true;
}
} // namespace

MessageEventArgs* MessageEventArgs::New(int32_t playerId, corvid::ArrayOf<uint8_t>* data)
{
    MessageEventArgs* args = NewConnectionObject<MessageEventArgs>();
    args->playerId = playerId;
    args->data = data;
    return args;
}

MessageEvent* MessageEvent::New()
{
    MessageEvent* event = NewConnectionObject<MessageEvent>();
    event->Construct();
    return event;
}

ConnectionChangeEvent* ConnectionChangeEvent::New()
{
    ConnectionChangeEvent* event = NewConnectionObject<ConnectionChangeEvent>();
    event->Construct();
    return event;
}

MessageTypeSubscribers* MessageTypeSubscribers::New(corvid::String* messageTypeId)
{
    MessageTypeSubscribers* subscribers = NewConnectionObject<MessageTypeSubscribers>();
    subscribers->Construct();
    // Construct does not touch the id, so it is set here; a subscriber made through the registered
    // constructor alone has yet to be given one.
    subscribers->m_messageTypeId = messageTypeId;
    return subscribers;
}

void MessageTypeSubscribers::Construct()
{
    subscriberCount = 0;
    messageCallback = MessageEvent::New();
}

corvid::Guid MessageTypeSubscribers::get_MessageTypeId()
{
    // The id is kept as text and parsed on each call, so a later change to the field takes effect
    // at once.
    return corvid::ParseGuid(m_messageTypeId);
}

PlayerEditorConnectionEvents* PlayerEditorConnectionEvents::New()
{
    PlayerEditorConnectionEvents* events = NewConnectionObject<PlayerEditorConnectionEvents>();
    events->Construct();
    return events;
}

void PlayerEditorConnectionEvents::Construct()
{
    // The list and both events are made here because message delivery and the connection callbacks
    // use them without a null test.
    messageTypeSubscribers = corvid::List<MessageTypeSubscribers*>::New();
    connectionEvent = ConnectionChangeEvent::New();
    disconnectionEvent = ConnectionChangeEvent::New();
}

void PlayerEditorConnectionEvents::InvokeMessageIdSubscribers(corvid::Guid messageId, corvid::ArrayOf<uint8_t>* data,
                                                              int32_t playerId)
{
    // Matches are collected before a callback runs, so a callback that adds or removes subscribers
    // does not disturb the list being walked. With ids A, B, A and a message A, the first and
    // third are selected and called in that order.
    corvid::List<MessageTypeSubscribers*>* selected = corvid::List<MessageTypeSubscribers*>::New();
    for (MessageTypeSubscribers* subscribers : *messageTypeSubscribers)
        if (subscribers && corvid::GuidsEqual(subscribers->get_MessageTypeId(), messageId))
            selected->Add(subscribers);
    // Without a match the message goes to nobody and an error is logged through Debug.LogError; if
    // the program lacks that method, the false it gives is ignored and nothing is logged.
    if (selected->Count() == 0)
    {
        const std::string text = std::string(kNoSubscriberPrefix) + corvid::FormatGuidText(messageId);
        void* arguments[] = {corvid::NewString(text.c_str())};
        InvokeEngineStatic("Debug", "LogError", 1, arguments);
        return;
    }
    // One arguments object serves all selected subscribers, so a change one of them makes to it is
    // seen by the next.
    MessageEventArgs* args = MessageEventArgs::New(playerId, data);
    for (MessageTypeSubscribers* subscribers : *selected)
        subscribers->messageCallback->Invoke(args);
}

void PlayerConnection::Construct()
{
    m_PlayerEditorConnectionEvents = PlayerEditorConnectionEvents::New();
    m_connectedPlayers = corvid::List<int32_t>::New();
}

PlayerConnection* PlayerConnection::get_instance()
{
    // A non-null pointer is not enough, as the managed object can outlive its native half. A
    // replacement starts with an empty player list and no subscribers.
    if (s_Instance && s_Instance->IsNativeObjectAlive())
        return s_Instance;
    const corvid::Class* klass = corvid::ClassOf<PlayerConnection>::Get();
    // ScriptableObject.CreateInstance's engine half: the asset and its managed object, constructed.
    typedef corvid::Object* (*CreateInstanceFromType)(corvid::ReflectionType*);
    const void* create =
        corvid_resolve_internal_call("OrreryEngine.ScriptableObject::CreateInstanceFromType(System.Type)");
    if (!klass || !create)
        corvid::RaiseException("System", "InvalidOperationException", "ScriptableObject.CreateInstance is missing");
    corvid::Object* made = reinterpret_cast<CreateInstanceFromType>(const_cast<void*>(create))(
        corvid_type_get_object(const_cast<corvid::Type*>(&klass->byValType)));
    // The exact class is checked before the cast. On a mismatch the field becomes null, so a later
    // call tries again.
    s_Instance = made && made->klass == klass ? static_cast<PlayerConnection*>(made) : nullptr;
    if (!s_Instance)
        corvid::RaiseException("System", "InvalidOperationException", "the player connection could not be created");
    // Hide flags 61 through the object's binding, where the program has it.
    typedef void (*SetHideFlags)(corvid::Object*, int32_t);
    if (const void* setHideFlags =
            corvid_resolve_internal_call("OrreryEngine.Object::set_hideFlags(OrreryEngine.HideFlags)"))
        reinterpret_cast<SetHideFlags>(const_cast<void*>(setHideFlags))(s_Instance, 61);
    return s_Instance;
}

void PlayerConnection::MessageCallbackInternal(corvid::IntPtr data, uint64_t size, uint64_t playerId,
                                               corvid::String* messageId)
{
    // Stays null for a message of size zero, so subscribers then get null and not an empty array.
    corvid::ArrayOf<uint8_t>* bytes = nullptr;
    if (size != 0)
    {
        if (size > uint64_t(INT64_MAX))
            corvid::RaiseException("System", "OverflowException", "Arithmetic operation resulted in an overflow.");
        bytes = corvid::NewArray<uint8_t>(uintptr_t(size));
        if (!bytes)
            corvid::RaiseException("System", "OutOfMemoryException", "no memory for a message of %llu bytes",
                                   static_cast<unsigned long long>(size));
        // A null address with a nonzero size still gives an array of that size; only the copy is
        // skipped.
        if (data.value)
            std::memcpy(bytes->Data(), data.value, size_t(size));
    }
    const corvid::Guid id = corvid::ParseGuid(messageId);
    // Only the low 32 bits of the player id survive: 4294967297 arrives as 1 and 4294967295 as -1.
    get_instance()->m_PlayerEditorConnectionEvents->InvokeMessageIdSubscribers(id, bytes, int32_t(uint32_t(playerId)));
}

void PlayerConnection::ConnectedCallbackInternal(int32_t playerId)
{
    PlayerConnection* connection = get_instance();
    // Added before the event, so listeners find the player already in the list. There is no test
    // for duplicates: an id reported twice is added twice.
    connection->m_connectedPlayers->Add(playerId);
    connection->m_PlayerEditorConnectionEvents->connectionEvent->Invoke(playerId);
}

void PlayerConnection::DisconnectedCallback(int32_t playerId)
{
    PlayerConnection* connection = get_instance();
    // Removed before the event, so listeners see the list already updated. The event is raised
    // even when the id was not listed.
    connection->m_connectedPlayers->Remove(playerId);
    connection->m_PlayerEditorConnectionEvents->disconnectionEvent->Invoke(playerId);
}

bool RegisterPlayerConnectionClasses(corvid::Image* image)
{
    using namespace corvid;
    const char* ns = "OrreryEngine.Networking.PlayerConnection";
    const Class* scriptable = corvid_class_from_name(image, "OrreryEngine", "ScriptableObject");
    // The base class has to be registered before this runs; without it none of the classes below
    // is registered.
    if (!scriptable)
        return false;
    bool ok = true;
    // Each class is tried even after an earlier one was refused, and one refusal makes the result
    // false.
    ok &= CORVID_CLASS(image, MessageEventArgs, ns, "MessageEventArgs")
              .Field("playerId", &MessageEventArgs::playerId)
              .Field("data", &MessageEventArgs::data)
              .Register() != nullptr;
    ok &= CORVID_CLASS(image, MessageEvent, ns, "MessageEvent")
              .Parent<Events::OrreryEvent1<corvid::Object*>>()
              .Flags(kTypeAttrSerializable)
              .Method<&MessageEvent::Construct>(".ctor", kMethodConstructor)
              .Register() != nullptr;
    ok &= CORVID_CLASS(image, ConnectionChangeEvent, ns, "ConnectionChangeEvent")
              .Parent<Events::OrreryEvent1<int32_t>>()
              .Flags(kTypeAttrSerializable)
              .Method<&ConnectionChangeEvent::Construct>(".ctor", kMethodConstructor)
              .Register() != nullptr;
    ok &= CORVID_CLASS(image, MessageTypeSubscribers, ns, "MessageTypeSubscribers")
              .Field("m_messageTypeId", &MessageTypeSubscribers::m_messageTypeId, kFieldPrivate)
              .Field("subscriberCount", &MessageTypeSubscribers::subscriberCount)
              .Field("messageCallback", &MessageTypeSubscribers::messageCallback)
              .Constructor<&MessageTypeSubscribers::Construct>()
              .Method<&MessageTypeSubscribers::get_MessageTypeId>("get_MessageTypeId")
              .Register() != nullptr;
    ok &= CORVID_CLASS(image, PlayerEditorConnectionEvents, ns, "PlayerEditorConnectionEvents")
              .Field("messageTypeSubscribers", &PlayerEditorConnectionEvents::messageTypeSubscribers)
              .Field("connectionEvent", &PlayerEditorConnectionEvents::connectionEvent)
              .Field("disconnectionEvent", &PlayerEditorConnectionEvents::disconnectionEvent)
              .Constructor<&PlayerEditorConnectionEvents::Construct>()
              .Method<&PlayerEditorConnectionEvents::InvokeMessageIdSubscribers>("InvokeMessageIdSubscribers")
              .Register() != nullptr;
    // The parent is given as the class looked up above, whereas the two event classes name theirs
    // as a C++ type.
    ok &= CORVID_CLASS(image, PlayerConnection, ns, "PlayerConnection")
              .Parent(scriptable)
              .Field("m_PlayerEditorConnectionEvents", &PlayerConnection::m_PlayerEditorConnectionEvents)
              .Field("m_connectedPlayers", &PlayerConnection::m_connectedPlayers)
              .StaticField("s_Instance", &PlayerConnection::s_Instance, kFieldPrivate)
              .Constructor<&PlayerConnection::Construct>()
              .Method<&PlayerConnection::get_instance>("get_instance")
              .Method<&PlayerConnection::MessageCallbackInternal>("MessageCallbackInternal")
              .Method<&PlayerConnection::ConnectedCallbackInternal>("ConnectedCallbackInternal")
              .Method<&PlayerConnection::DisconnectedCallback>("DisconnectedCallback")
              .Register() != nullptr;
    return ok;
}
} // namespace OrreryEngine
