#pragma once
// The player side of the development connection: the shared PlayerConnection
// asset, its message-type subscribers and connection events, and the entry
// points native code calls when messages and players arrive.
//
//   PlayerConnection* connection = PlayerConnection::get_instance();   // made on first use
//   MessageTypeSubscribers* tuning = MessageTypeSubscribers::New(corvid::NewString(guidText));
//   tuning->messageCallback->AddListener(corvid::Delegate::Create<MessageAction>(listener, onMessage));
//   connection->m_PlayerEditorConnectionEvents->connectionEvent->AddListener(
//       corvid::Delegate::Create<ConnectionAction>(listener, onPlayer));
//   connection->m_PlayerEditorConnectionEvents->messageTypeSubscribers->Add(tuning);
//   PlayerConnection::MessageCallbackInternal(bytes, size, playerId, guidText);   // the engine
//
// The events are the engine's generic events: runtime listeners here,
// persistent ones when loaded with their owner. Main thread.
#include "Platform/ManagedRuntime/ClassLibrary/Guid.h"
#include "Scripts/Engine/Events/Events.h"
#include "corvid/ClassLibrary.h"
#include "corvid/Toolkit/Collections.h"
#include "corvid/Toolkit/Delegate.h"
#include "corvid/Toolkit/Ptr.h"

#include <cstdint>

namespace OrreryEngine
{
class MessageEventArgs : public corvid::Object
{
public:
    int32_t playerId = 0;
    corvid::ArrayOf<uint8_t>* data = nullptr;

    static MessageEventArgs* New(int32_t playerId, corvid::ArrayOf<uint8_t>* data);
};

// The events' generic forms: OrreryEvent`1 of a reference (the arguments
// object) and of int (the player id), with their OrreryAction`1 listeners.
typedef Events::OrreryAction1<corvid::Object*> MessageAction;
typedef Events::OrreryAction1<int32_t> ConnectionAction;

class MessageEvent : public Events::OrreryEvent1<corvid::Object*>
{
public:
    static MessageEvent* New();
};

class ConnectionChangeEvent : public Events::OrreryEvent1<int32_t>
{
public:
    static ConnectionChangeEvent* New();
};

class MessageTypeSubscribers : public corvid::Object
{
public:
    corvid::String* m_messageTypeId = nullptr; // a GUID's text
    int32_t subscriberCount = 0;
    MessageEvent* messageCallback = nullptr;

    static MessageTypeSubscribers* New(corvid::String* messageTypeId);
    void Construct();
    // Parsed at every call; FormatException for a text that is no GUID.
    corvid::Guid get_MessageTypeId();
};

class PlayerEditorConnectionEvents : public corvid::Object
{
public:
    corvid::List<MessageTypeSubscribers*>* messageTypeSubscribers = nullptr;
    ConnectionChangeEvent* connectionEvent = nullptr;
    ConnectionChangeEvent* disconnectionEvent = nullptr;

    static PlayerEditorConnectionEvents* New();
    void Construct();
    // Every subscriber entry of the id, in list order, with one shared
    // MessageEventArgs; none: one logged error.
    void InvokeMessageIdSubscribers(corvid::Guid messageId, corvid::ArrayOf<uint8_t>* data, int32_t playerId);

    static constexpr const char* kNoSubscriberPrefix = "No actions found for messageId: ";
};

// A ScriptableObject: the native pointer at 16 as every engine object.
class PlayerConnection : public corvid::NativeWrapper
{
public:
    PlayerEditorConnectionEvents* m_PlayerEditorConnectionEvents = nullptr;
    corvid::List<int32_t>* m_connectedPlayers = nullptr;

    static inline PlayerConnection* s_Instance = nullptr;

    void Construct();
    // Made with ScriptableObject.CreateInstance (hide flags 61) when absent or destroyed.
    static PlayerConnection* get_instance();

    static void MessageCallbackInternal(corvid::IntPtr data, uint64_t size, uint64_t playerId,
                                        corvid::String* messageId);
    static void ConnectedCallbackInternal(int32_t playerId);
    static void DisconnectedCallback(int32_t playerId);
};

// Registers the classes above in the image after the engine classes
// (PlayerConnection derives from its ScriptableObject). False when refused.
bool RegisterPlayerConnectionClasses(corvid::Image* image);
} // namespace OrreryEngine
