#pragma once
// Engine messages: named notifications delivered to the components of a game
// object. Each message is one static MessageIdentifier (the engine's own are the
// lines of Messages.def, reached through Messages.h):
//
//   static MessageIdentifier kOnSplash("OnSplash", MessageIdentifier::kSendToScripts, TypeOf<float>());
//
//   // At start-up, after the types are numbered, the messages are checked,
//   // sorted and numbered once (MessageHandler::Initialize does this):
//   MessageIdentifier::CheckIntegrity();
//   kOnSplash.messageID;                        // its index in the sorted list
//
// Fast-path messages (kFastPathMessage) sort first, so their ids fit the 32-bit
// supported-messages mask of a game object.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Scripting/ScriptingTypes.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace Orrery
{
class Type;
}

class MessageIdentifier
{
public:
    enum Options : int32_t
    {
        kNoMessageOptions = 0,
        // Delivered to scripts through the script component's catch-all handler.
        kSendToScripts = 1,
        // The script component skips it while the behaviour is disabled.
        kDontSendToDisabled = 4,
        // Sorted first (id < 32) and tracked in each game object's supported-messages mask.
        kFastPathMessage = 8
    };

    // Whether the constructor appends the message to the registered list at start-up.
    enum Registration
    {
        kRegisterAtStartup = 0,
        // A stand-alone identifier, numbered only by a CheckIntegrity call on a list that holds it.
        kNotRegistered = 1
    };

    enum
    {
        kUnassignedMessageID = -1,
        // Fast-path ids must fit one 32-bit mask.
        kMaxFastPathMessages = 32
    };

    explicit MessageIdentifier(const char* name, int options = kNoMessageOptions,
                               const Orrery::Type* parameterType = nullptr,
                               const char* scriptParameterClassName = nullptr,
                               Registration registration = kRegisterAtStartup);
    ~MessageIdentifier();
    MessageIdentifier(const MessageIdentifier&) = delete;
    MessageIdentifier& operator=(const MessageIdentifier&) = delete;

    bool HasOption(int option) const { return (options & option) != 0; }

    typedef dynamic_array<MessageIdentifier*> MessageList;

    // The messages registered so far (empty before the start-up registry ran).
    static MessageList& GetRegisteredMessages();
    // Checks the registered messages for conflicting definitions, sorts them (fast
    // path first, then by name) and gives each its index as id.
    static void CheckIntegrity();
    // The same on any list; returns the number of fast-path messages.
    static int CheckIntegrity(MessageList& messages);
    static int GetOptimizedMessageCount();

    const char* messageName;
    // For an int parameter that scripts see as a script-side type, that type's name.
    const char* scriptParameterClassName;
    // Type of the message's data; null when it carries none.
    const Orrery::Type* parameterType;
    int32_t options;
    int32_t messageID;

private:
    uint64_t m_RegistrationToken;
};

// The argument of every delivery: the data's type (null for none), one 64-bit
// word holding an int, a float's bits, a bool or an object pointer, and the
// data's script wrapper when it already has one.
//
//   MessageData data;
//   data.SetData(component, TypeOf<Orrery::Component>());
//   Orrery::Component* sent = data.GetData<Orrery::Component*>();
struct MessageData
{
    const Orrery::Type* type = nullptr;
    uint64_t data = 0;
    ScriptingObjectPtr scriptingObjectData = nullptr;

    MessageData() = default;
    template <class T> MessageData(T value, const Orrery::Type* valueType) { SetData(value, valueType); }

    template <class T> void SetData(T value, const Orrery::Type* valueType)
    {
        static_assert(sizeof(T) <= sizeof(uint64_t) && std::is_trivially_copyable_v<T>,
                      "message data is one word: pass larger values by pointer");
        data = 0;
        std::memcpy(&data, &value, sizeof(T));
        type = valueType;
    }
    template <class T> T GetData() const
    {
        static_assert(sizeof(T) <= sizeof(uint64_t) && std::is_trivially_copyable_v<T>,
                      "message data is one word: pass larger values by pointer");
        T value;
        std::memcpy(&value, &data, sizeof(T));
        return value;
    }
};
