#pragma once
// Per-type message handler tables. Classes register, per message, the function
// that handles it (from their InitializeClass); the script component registers
// one catch-all function. ResolveCallbacks then fills inherited handlers and
// builds one bit table of types by messages, so a delivery is one bit test:
//
//   static void OnLayersChanged(Object* receiver, int messageID, MessageData& data)
//   {
//       static_cast<Collider*>(receiver)->SetupLayer();
//   }
//   void Collider::InitializeClass()
//   {
//       MessageHandler::Get().RegisterMessageCallback(TypeOf<Collider>(), kLayerChanged, &OnLayersChanged, nullptr);
//   }
//
//   // Player start-up: Initialize(TypeOf<Object>()) after the types are numbered,
//   // ResolveCallbacks() once the graphics start; until then nothing is delivered.
//   if (handler.HasMessageCallback(component->GetCachedTypeIndex(), kLayerChanged.messageID))
//       handler.HandleMessage(component, component->GetCachedTypeIndex(), kLayerChanged.messageID, data);
//
// Registration and resolution run on the main thread at start-up; delivery is
// a main-thread operation. Nothing is locked.
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Core/Containers/DynamicArray.h"

#include <cstdint>

class Object;

typedef void (*MessageCallback)(Object* receiver, int messageID, MessageData& data);
typedef bool (*CanHandleMessageCallback)(Object* receiver, int messageID, MessageData& data);

// The handlers of one runtime type, indexed by message id.
class MessageForwarder
{
public:
    explicit MessageForwarder(MemLabelId label);

    MemLabelId get_memory_label() const { return m_Callbacks.get_memory_label(); }

    void RegisterMessageCallback(int messageID, MessageCallback callback, const Orrery::Type* parameterType);
    void RegisterAllMessagesCallback(MessageCallback callback, CanHandleMessageCallback canHandle);
    // Fills every entry this forwarder lacks from the base's, and the catch-all.
    void AddBaseMessages(const MessageForwarder& base);

    // Null where the type has no specific handler.
    MessageCallback GetCallback(int messageID) const;
    const Orrery::Type* GetParameterType(int messageID) const;
    MessageCallback GetAllMessagesCallback() const { return m_AllMessagesCallback; }
    CanHandleMessageCallback GetCanHandleMessageCallback() const { return m_CanHandleMessageCallback; }

    void HandleMessage(Object* receiver, int messageID, MessageData& data) const;
    bool WillHandleMessage(Object* receiver, const MessageIdentifier& message) const;

private:
    dynamic_array<MessageCallback> m_Callbacks;
    dynamic_array<const Orrery::Type*> m_ParameterTypes;
    MessageCallback m_AllMessagesCallback;
    CanHandleMessageCallback m_CanHandleMessageCallback;
};

class MessageHandler
{
public:
    MessageHandler();
    ~MessageHandler();
    MessageHandler(const MessageHandler&) = delete;
    MessageHandler& operator=(const MessageHandler&) = delete;

    // The handler that deliveries use: the program's one, or the one a test installed.
    static MessageHandler& Get();
    // Replaces the handler that Get returns (null restores the program's one);
    // returns the previous. For tests that build their own tables.
    static MessageHandler* SetCurrentForTesting(MessageHandler* handler);

    // Stores the root type and checks and numbers the messages (the registered
    // ones unless a list is given).
    void Initialize(const Orrery::Type* rootType, MessageIdentifier::MessageList* messages = nullptr);
    void RegisterMessageCallback(const Orrery::Type* type, const MessageIdentifier& message, MessageCallback callback,
                                 const Orrery::Type* parameterType);
    void RegisterAllMessagesCallback(const Orrery::Type* type, MessageCallback callback,
                                     CanHandleMessageCallback canHandle);
    // Fills inherited handlers and builds the bit table of types by messages.
    void ResolveCallbacks();
    // Frees the tables and forgets the root type.
    void Cleanup();

    // One bit test; false for a type or message outside the resolved table.
    bool HasMessageCallback(uint32_t typeIndex, int messageID) const
    {
        if (typeIndex >= m_TypeCount || messageID < 0 || uint32_t(messageID) >= m_MessageCount)
            return false;
        size_t bit = size_t(typeIndex) + size_t(messageID) * m_TypeCount;
        return (m_SupportedMessages[bit >> 6] >> (bit & 63)) & 1;
    }
    // Calls the type's handler for the message, or its catch-all handler.
    void HandleMessage(Object* receiver, uint32_t typeIndex, int messageID, MessageData& data) const;
    // Whether the receiver would act on the message: a specific handler, or a
    // catch-all handler whose test agrees for a message sent to scripts.
    bool WillHandleMessage(Object* receiver, uint32_t typeIndex, const MessageIdentifier& message) const;

    // Null for an id outside the message list.
    const MessageIdentifier* MessageIDToMessageIdentifier(int messageID) const;
    uint32_t GetMessageCount() const { return m_MessageCount; }
    uint32_t GetTypeCount() const { return m_TypeCount; }
    const Orrery::Type* GetRootType() const { return m_RootType; }

private:
    // False (logged) when the type has no place in the tables.
    bool EnsureForwarder(const Orrery::Type* type);

    const Orrery::Type* m_RootType;
    MessageIdentifier::MessageList* m_Messages;
    dynamic_array<MessageForwarder> m_Forwarders;
    dynamic_array<uint64_t> m_SupportedMessages;
    uint32_t m_TypeCount;
    uint32_t m_MessageCount;
};
