#pragma once
// The player side of the development connection: the shared PlayerConnection
// asset, its message-type subscribers and connection events, and the entry
// points native code calls when messages and players arrive.
//
//   PlayerConnection* connection = PlayerConnection::get_instance();   // made on first use
//   MessageTypeSubscribers* tuning = MessageTypeSubscribers::New(corvid::NewString(guidText));
//   tuning->messageCallback->AddListener(corvid::Delegate::Create<MessageAction>(listener, onMessage));
//   connection->m_PlayerEditorConnectionEvents->messageTypeSubscribers->Add(tuning);
//   PlayerConnection::MessageCallbackInternal(bytes, size, playerId, guidText);   // the engine
//
// The events hold their listeners as one delegate chain each (the events'
// own classes stand in for the engine's generic event). Main thread.
#include "Platform/ManagedRuntime/ClassLibrary/Guid.h"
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

// void(MessageEventArgs), void(int).
class MessageAction : public corvid::MulticastDelegate
{
};
class ConnectionAction : public corvid::MulticastDelegate
{
};

class MessageEvent : public corvid::Object
{
public:
    MessageAction* m_Calls = nullptr;

    static MessageEvent* New();
    void AddListener(MessageAction* call) { m_Calls = corvid::Delegate::Combine(m_Calls, call); }
    void RemoveListener(MessageAction* call) { m_Calls = corvid::Delegate::Remove(m_Calls, call); }
    void Invoke(MessageEventArgs* args);
};

class ConnectionChangeEvent : public corvid::Object
{
public:
    ConnectionAction* m_Calls = nullptr;

    static ConnectionChangeEvent* New();
    void AddListener(ConnectionAction* call) { m_Calls = corvid::Delegate::Combine(m_Calls, call); }
    void RemoveListener(ConnectionAction* call) { m_Calls = corvid::Delegate::Remove(m_Calls, call); }
    void Invoke(int32_t playerId);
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
