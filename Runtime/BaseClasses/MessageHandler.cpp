#include "Runtime/BaseClasses/MessageHandler.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/Type.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace message_handler_detail
{
static RuntimeStatic<MessageHandler> s_MessageHandler(kMemPermanent, "Messages", "MessageHandler");
static MessageHandler* s_CurrentForTesting = nullptr;

static const char* TypeNameOrNull(const Orrery::Type* type)
{
    return type != nullptr ? type->GetName() : "null";
}
} // namespace message_handler_detail

MessageForwarder::MessageForwarder(MemLabelId label)
    : m_Callbacks(label), m_ParameterTypes(label), m_AllMessagesCallback(nullptr), m_CanHandleMessageCallback(nullptr)
{
}

void MessageForwarder::RegisterMessageCallback(int messageID, MessageCallback callback,
                                               const Orrery::Type* parameterType)
{
    size_t needed = size_t(messageID) + 1;
    if (m_Callbacks.size() < needed)
    {
        m_Callbacks.resize_initialized(needed);
        m_ParameterTypes.resize_initialized(needed);
    }
    m_Callbacks[messageID] = callback;
    m_ParameterTypes[messageID] = parameterType;
}

void MessageForwarder::RegisterAllMessagesCallback(MessageCallback callback, CanHandleMessageCallback canHandle)
{
    m_AllMessagesCallback = callback;
    m_CanHandleMessageCallback = canHandle;
}

void MessageForwarder::AddBaseMessages(const MessageForwarder& base)
{
    if (m_Callbacks.size() < base.m_Callbacks.size())
    {
        m_Callbacks.resize_initialized(base.m_Callbacks.size());
        m_ParameterTypes.resize_initialized(base.m_Callbacks.size());
    }
    for (size_t i = 0; i < base.m_Callbacks.size(); ++i)
    {
        if (m_Callbacks[i] == nullptr)
        {
            m_Callbacks[i] = base.m_Callbacks[i];
            m_ParameterTypes[i] = base.m_ParameterTypes[i];
        }
    }
    if (m_AllMessagesCallback == nullptr)
    {
        m_AllMessagesCallback = base.m_AllMessagesCallback;
        m_CanHandleMessageCallback = base.m_CanHandleMessageCallback;
    }
}

MessageCallback MessageForwarder::GetCallback(int messageID) const
{
    if (messageID < 0 || size_t(messageID) >= m_Callbacks.size())
        return nullptr;
    return m_Callbacks[messageID];
}

const Orrery::Type* MessageForwarder::GetParameterType(int messageID) const
{
    if (messageID < 0 || size_t(messageID) >= m_ParameterTypes.size())
        return nullptr;
    return m_ParameterTypes[messageID];
}

void MessageForwarder::HandleMessage(Object* receiver, int messageID, MessageData& data) const
{
    MessageCallback callback = GetCallback(messageID);
    if (callback == nullptr)
        callback = m_AllMessagesCallback;
    if (callback != nullptr)
        callback(receiver, messageID, data);
}

bool MessageForwarder::WillHandleMessage(Object* receiver, const MessageIdentifier& message) const
{
    if (GetCallback(message.messageID) != nullptr)
        return true;
    if (m_AllMessagesCallback == nullptr || !message.HasOption(MessageIdentifier::kSendToScripts))
        return false;
    if (m_CanHandleMessageCallback == nullptr)
        return true;
    MessageData empty;
    return m_CanHandleMessageCallback(receiver, message.messageID, empty);
}

MessageHandler::MessageHandler()
    : m_RootType(nullptr), m_Messages(nullptr), m_Forwarders(kMemPermanent), m_SupportedMessages(kMemPermanent),
      m_TypeCount(0), m_MessageCount(0)
{
}

MessageHandler::~MessageHandler()
{
    Cleanup();
}

MessageHandler& MessageHandler::Get()
{
    using namespace message_handler_detail;
    if (s_CurrentForTesting != nullptr)
        return *s_CurrentForTesting;
    // Before start-up (or after shut-down) an empty handler answers: nothing is delivered.
    if (s_MessageHandler.IsNull())
    {
        static MessageHandler s_Empty;
        return s_Empty;
    }
    return *s_MessageHandler;
}

MessageHandler* MessageHandler::SetCurrentForTesting(MessageHandler* handler)
{
    MessageHandler* previous = message_handler_detail::s_CurrentForTesting;
    message_handler_detail::s_CurrentForTesting = handler;
    return previous;
}

void MessageHandler::Initialize(const Orrery::Type* rootType, MessageIdentifier::MessageList* messages)
{
    m_RootType = rootType;
    if (messages == nullptr)
    {
        m_Messages = &MessageIdentifier::GetRegisteredMessages();
        MessageIdentifier::CheckIntegrity();
    }
    else
    {
        m_Messages = messages;
        MessageIdentifier::CheckIntegrity(*messages);
    }
}

bool MessageHandler::EnsureForwarder(const Orrery::Type* type)
{
    if (type == nullptr || type->GetRuntimeTypeIndex() >= Orrery::Type::kMaxRuntimeTypeCount)
    {
        ErrorStringMsg("Message handlers can only be registered for numbered runtime types (%s).",
                       type != nullptr ? type->GetName() : "null");
        return false;
    }
    size_t needed = size_t(type->GetRuntimeTypeIndex()) + 1;
    if (m_RootType != nullptr && m_RootType->GetRuntimeTypeIndex() < Orrery::Type::kMaxRuntimeTypeCount)
    {
        size_t rootEnd = size_t(m_RootType->GetRuntimeTypeIndex()) + m_RootType->GetDescendantCount();
        if (rootEnd > needed)
            needed = rootEnd;
    }
    if (m_Forwarders.size() < needed)
        m_Forwarders.resize_initialized(needed);
    return true;
}

void MessageHandler::RegisterMessageCallback(const Orrery::Type* type, const MessageIdentifier& message,
                                             MessageCallback callback, const Orrery::Type* parameterType)
{
    // A class initialised before the player numbered the messages: number them now
    // (the same sort, so the ids are the ones Initialize gives).
    if (message.messageID < 0 && m_Messages == nullptr)
        Initialize(Object::GetTypeStatic());
    if (message.messageID < 0)
    {
        ErrorStringMsg("The message %s is registered before the messages were numbered.", message.messageName);
        return;
    }
    if (!EnsureForwarder(type))
        return;
    m_Forwarders[type->GetRuntimeTypeIndex()].RegisterMessageCallback(message.messageID, callback, parameterType);
}

void MessageHandler::RegisterAllMessagesCallback(const Orrery::Type* type, MessageCallback callback,
                                                 CanHandleMessageCallback canHandle)
{
    if (!EnsureForwarder(type))
        return;
    m_Forwarders[type->GetRuntimeTypeIndex()].RegisterAllMessagesCallback(callback, canHandle);
}

void MessageHandler::ResolveCallbacks()
{
    // Inherit: the nearest ancestor that handles a message wins, because each
    // ancestor only fills what is still empty.
    for (size_t i = 0; i < m_Forwarders.size(); ++i)
    {
        const Orrery::Type* type = Orrery::Type::GetTypeByRuntimeTypeIndex(uint32_t(i));
        if (type == nullptr)
            continue;
        for (const Orrery::Type* base = type->GetBaseClass(); base != nullptr; base = base->GetBaseClass())
        {
            uint32_t baseIndex = base->GetRuntimeTypeIndex();
            if (baseIndex < m_Forwarders.size())
                m_Forwarders[i].AddBaseMessages(m_Forwarders[baseIndex]);
            if (base == m_RootType)
                break;
        }
    }

    m_TypeCount = uint32_t(m_Forwarders.size());
    m_MessageCount = m_Messages != nullptr ? uint32_t(m_Messages->size()) : 0;
    size_t bitCount = size_t(m_TypeCount) * m_MessageCount;
    m_SupportedMessages.clear();
    m_SupportedMessages.resize_initialized((bitCount + 63) / 64);

    for (uint32_t t = 0; t < m_TypeCount; ++t)
    {
        const MessageForwarder& forwarder = m_Forwarders[t];
        for (uint32_t k = 0; k < m_MessageCount; ++k)
        {
            const MessageIdentifier& message = *(*m_Messages)[k];
            bool handles;
            if (forwarder.GetCallback(int(k)) != nullptr)
            {
                handles = true;
                const Orrery::Type* registered = forwarder.GetParameterType(int(k));
                if (registered != nullptr && registered != message.parameterType)
                {
                    ErrorString(Format("The message: %s in the class with type index: %d uses a parameter type that "
                                       "is different from the message's parameter type: %s != %s.",
                                       message.messageName, int(t), registered->GetName(),
                                       message_handler_detail::TypeNameOrNull(message.parameterType))
                                    .c_str());
                    handles = false;
                }
            }
            else
                handles = forwarder.GetAllMessagesCallback() != nullptr &&
                          message.HasOption(MessageIdentifier::kSendToScripts);

            if (handles)
            {
                size_t bit = size_t(t) + size_t(k) * m_TypeCount;
                m_SupportedMessages[bit >> 6] |= uint64_t(1) << (bit & 63);
            }
        }
    }
}

void MessageHandler::Cleanup()
{
    m_RootType = nullptr;
    m_SupportedMessages.clear();
    m_Forwarders.clear();
    m_TypeCount = 0;
    m_MessageCount = 0;
}

void MessageHandler::HandleMessage(Object* receiver, uint32_t typeIndex, int messageID, MessageData& data) const
{
    if (typeIndex >= m_Forwarders.size())
        return;
    m_Forwarders[typeIndex].HandleMessage(receiver, messageID, data);
}

bool MessageHandler::WillHandleMessage(Object* receiver, uint32_t typeIndex, const MessageIdentifier& message) const
{
    if (!HasMessageCallback(typeIndex, message.messageID) || typeIndex >= m_Forwarders.size())
        return false;
    return m_Forwarders[typeIndex].WillHandleMessage(receiver, message);
}

const MessageIdentifier* MessageHandler::MessageIDToMessageIdentifier(int messageID) const
{
    const MessageIdentifier::MessageList& messages =
        m_Messages != nullptr ? *m_Messages : MessageIdentifier::GetRegisteredMessages();
    if (messageID < 0 || size_t(messageID) >= messages.size())
        return nullptr;
    return messages[messageID];
}
