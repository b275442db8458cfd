#include "Runtime/BaseClasses/MessageIdentifier.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/RuntimeStatic.h"

#include <algorithm>
#include <cstring>

namespace message_identifier_detail
{
// Created by an order -1 entry, so it exists before the order 0 entries of the
// messages append to it.
static RuntimeStatic<MessageIdentifier::MessageList, true> s_RegisteredMessages(kMemPermanent, "Messages",
                                                                                "RegisteredMessages",
                                                                                kInitializeOnRuntimeInitialize,
                                                                                kRuntimeInitializeOrderEarly);
static int s_OptimizedMessageCount = 0;

static void AppendRegisteredMessage(void* userData)
{
    MessageIdentifier* message = static_cast<MessageIdentifier*>(userData);
    if (s_RegisteredMessages.IsNull())
    {
        ErrorStringMsg("The message %s was registered without a message list.", message->messageName);
        return;
    }
    s_RegisteredMessages->push_back(message);
}

// The list itself goes with its own entry; a message only forgets its number.
static void ForgetRegisteredMessage(void* userData)
{
    static_cast<MessageIdentifier*>(userData)->messageID = MessageIdentifier::kUnassignedMessageID;
}

static bool SameText(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return std::strcmp(a, b) == 0;
}

static bool MessageNameLess(const MessageIdentifier* a, const MessageIdentifier* b)
{
    return std::strcmp(a->messageName, b->messageName) < 0;
}

// Fast-path messages first, then by name.
static bool MessageSortLess(const MessageIdentifier* a, const MessageIdentifier* b)
{
    bool aFast = a->HasOption(MessageIdentifier::kFastPathMessage);
    bool bFast = b->HasOption(MessageIdentifier::kFastPathMessage);
    if (aFast != bFast)
        return aFast;
    return MessageNameLess(a, b);
}
} // namespace message_identifier_detail

MessageIdentifier::MessageIdentifier(const char* name, int messageOptions, const Orrery::Type* parameter,
                                     const char* scriptParameterClass, Registration registration)
    : messageName(name), scriptParameterClassName(scriptParameterClass), parameterType(parameter),
      options(messageOptions), messageID(kUnassignedMessageID), m_RegistrationToken(0)
{
    if (registration == kRegisterAtStartup)
        m_RegistrationToken = RegisterRuntimeInitializeAndCleanup::Register(
            &message_identifier_detail::AppendRegisteredMessage, &message_identifier_detail::ForgetRegisteredMessage,
            kRuntimeInitializeOrderDefault, this);
}

MessageIdentifier::~MessageIdentifier()
{
    // Unregistering an unknown token (0 for stand-alone identifiers) does nothing.
    RegisterRuntimeInitializeAndCleanup::Unregister(m_RegistrationToken);
}

MessageIdentifier::MessageList& MessageIdentifier::GetRegisteredMessages()
{
    if (message_identifier_detail::s_RegisteredMessages.IsNull())
    {
        // Before start-up and after shut-down nothing is registered.
        static MessageList s_Empty(kMemPermanent);
        return s_Empty;
    }
    return *message_identifier_detail::s_RegisteredMessages;
}

void MessageIdentifier::CheckIntegrity()
{
    message_identifier_detail::s_OptimizedMessageCount = CheckIntegrity(GetRegisteredMessages());
}

int MessageIdentifier::CheckIntegrity(MessageList& messages)
{
    using namespace message_identifier_detail;

    // First definition of each name, sorted by name.
    MessageList firstByName(kMemTempAlloc);
    firstByName.reserve(messages.size());
    for (MessageIdentifier* message : messages)
    {
        MessageIdentifier** position =
            std::lower_bound(firstByName.begin(), firstByName.end(), message, &MessageNameLess);
        if (position == firstByName.end() || MessageNameLess(message, *position))
        {
            firstByName.insert(position, 1, message);
            continue;
        }

        const MessageIdentifier& first = **position;
        if (first.parameterType != message->parameterType)
            ErrorString(Format("There are conflicting definitions of the message: %s. The parameter of one message "
                               "has to be the same across all definitions of that message.",
                               message->messageName)
                            .c_str());
        if (!SameText(first.scriptParameterClassName, message->scriptParameterClassName))
            ErrorString(Format("There are conflicting definitions of the message: %s. The parameter of one message "
                               "has to be the same across all definitions of that message.",
                               message->messageName)
                            .c_str());
        if (first.options != message->options)
            ErrorString(Format("There are conflicting options of the message: %s", message->messageName).c_str());
    }

    std::sort(messages.begin(), messages.end(), &MessageSortLess);

    int optimizedCount = 0;
    for (size_t i = 0; i < messages.size(); ++i)
    {
        messages[i]->messageID = static_cast<int32_t>(i);
        if (messages[i]->HasOption(kFastPathMessage))
            ++optimizedCount;
    }
    if (optimizedCount > kMaxFastPathMessages)
        ErrorString(Format("%d fast-path messages are declared, but a game object's supported-messages mask holds "
                           "only %d; the others are never tracked in it.",
                           optimizedCount, int(kMaxFastPathMessages))
                        .c_str());
    return optimizedCount;
}

int MessageIdentifier::GetOptimizedMessageCount()
{
    return message_identifier_detail::s_OptimizedMessageCount;
}
