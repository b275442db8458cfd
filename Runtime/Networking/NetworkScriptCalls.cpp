// Remote calls into script methods: the arguments are decoded from the call's
// parameter block as the receiving method's declaration says, then the method
// runs on the behaviour's script instance.
#include "Platform/RakNet/StringCompressor.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Networking/BitstreamPacker.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkScriptCalls.h"
#include "Runtime/Networking/NetworkView.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Runtime/Scripting/Bridge/ScriptingExceptions.h"
#include "Runtime/Transform/Transform.h"
#include "corvid/Class.h"
#include "corvid/corvid.h"

#include <cstring>
#include <memory>
#include <vector>

namespace network_script_calls_detail
{
// Turns the bits of an arriving call into arguments for a script method and runs it. The method's
// declared parameter types drive the decoding, so sender and receiver must agree on types and
// order. Plain values live in an ArgumentStorage that lasts as long as the call, while strings and
// arrays are script objects; the slots point to either kind. Instantiation callbacks take the same
// path with an empty stream. View serialization works the other way round: the script gets a
// stream object wrapping the packer and makes the reads or writes itself.
const int kStringCharacters = 4096;
// Normal size of a block; a larger request gets a block of its own size.
const size_t kArgumentBlockSize = 1024;

// Both namespace and name must match exactly, so a script's own Vector3 in another namespace is
// not taken for the engine's. A null class or namespace gives false.
bool IsEngineClass(CorvidClass* klass, const char* name)
{
    if (klass == nullptr)
        return false;
    const char* nameSpace = corvid_class_get_namespace(klass);
    return nameSpace != nullptr && std::strcmp(nameSpace, "OrreryEngine") == 0 &&
           std::strcmp(corvid_class_get_name(klass), name) == 0;
}

// Forward-only storage for the argument values of one call, in 1024-byte blocks.
class ArgumentStorage
{
public:
    void* Allocate(size_t size)
    {
        // Sizes are rounded up to a multiple of 16, so each value starts at an offset divisible by
        // 16. A 1-byte bool takes 16 bytes, and 64 of them fill one block.
        size = (size + 15) & ~size_t(15);
        // A value is never split: if it does not fit in the rest of the last block, a new block is
        // started and that rest stays unused. Earlier pointers remain valid, because growing the
        // vector moves the block pointers and not the blocks.
        if (m_Blocks.empty() || m_Used + size > kArgumentBlockSize)
        {
            m_Blocks.push_back(std::make_unique<unsigned char[]>(std::max(size, kArgumentBlockSize)));
            m_Used = 0;
        }
        void* memory = m_Blocks.back().get() + m_Used;
        m_Used += size;
        // Zeroing gives a value a defined content even when a read does not fill it.
        std::memset(memory, 0, size);
        return memory;
    }

private:
    std::vector<std::unique_ptr<unsigned char[]>> m_Blocks;
    size_t m_Used = 0;
};
} // namespace network_script_calls_detail

using namespace network_script_calls_detail;

// Accepts only element types of fixed size that hold no references, because the array contents are
// later copied from the message as raw bytes. Strings and NetworkMessageInfo are therefore refused
// as elements. Bytes are allowed here although a single byte parameter is not supported by
// UnpackAndInvokeRPCMethod.
bool IsValidRPCParameterArrayType(ScriptingTypePtr arrayType)
{
    CorvidClass* element = corvid_type_get_class_or_element_class(reinterpret_cast<CorvidType*>(arrayType));
    if (element == nullptr)
        return false;
    switch (corvid_type_get_type(corvid_class_get_type(element)))
    {
    case corvid::kTypeBoolean:
    case corvid::kTypeU1:
    case corvid::kTypeI4:
    case corvid::kTypeR4:
        return true;
    case corvid::kTypeValueType:
        return IsEngineClass(element, "NetworkPlayer") || IsEngineClass(element, "NetworkViewID") ||
               IsEngineClass(element, "Vector3") || IsEngineClass(element, "Quaternion");
    default:
        return false;
    }
}

bool UnpackString(RakNet::BitStream& stream, void*& result)
{
    // The text is decoded into a temporary heap buffer, whose size limits the string length, and
    // then copied into a new script string.
    std::vector<char> text(kStringCharacters);
    if (!RakNet::StringCompressor::Instance()->DecodeString(text.data(), kStringCharacters, &stream))
    {
        result = nullptr;
        return false;
    }
    result = scripting_string_new(text.data());
    return true;
}

// Decodes one argument per declared parameter, then invokes the method only if all of them fit.
// Returns true only when the method ran without an exception. The context object serves just the
// error message and may be null.
bool NetworkManager::UnpackAndInvokeRPCMethod(MonoBehaviour& behaviour, ScriptingMethodPtr scriptingMethod,
                                              RakNet::BitStream& parameters, RakNet::SystemAddress sender,
                                              NetworkViewID viewID, RakNet::RakNetTime timestamp, Object* context)
{
    CorvidMethod* method = reinterpret_cast<CorvidMethod*>(scriptingMethod);
    const int count = corvid_method_get_param_count(method);
    // One slot per parameter, in declaration order. Value types are passed as a pointer to their
    // storage, strings and arrays as the object itself.
    std::vector<void*> slots(size_t(count > 0 ? count : 0), nullptr);
    ArgumentStorage storage;
    // The packer reads from the same stream that strings and array contents are read from
    // directly, so the values follow one another in declaration order.
    BitstreamPacker packer(parameters, nullptr, nullptr, 0, true);
    bool mismatch = false;

    for (int i = 0; i < count; ++i)
    {
        CorvidType* type = corvid_method_get_param(method, i);
        // A missing type becomes -1, which falls to the default case and counts as a mismatch.
        const int code = type != nullptr ? corvid_type_get_type(type) : -1;
        switch (code)
        {
        case corvid::kTypeBoolean:
        {
            bool* value = static_cast<bool*>(storage.Allocate(1));
            packer.Serialize(*value);
            slots[size_t(i)] = value;
            break;
        }
        case corvid::kTypeI4:
        {
            // Signed integers are read through an unsigned variable of the same width; the bits
            // are unchanged, so 0xFFFFFFFF reaches the method as -1.
            unsigned int* value = static_cast<unsigned int*>(storage.Allocate(4));
            packer.Serialize(*value);
            slots[size_t(i)] = value;
            break;
        }
        case corvid::kTypeR4:
        {
            float* value = static_cast<float*>(storage.Allocate(4));
            packer.Serialize(*value);
            slots[size_t(i)] = value;
            break;
        }
        case corvid::kTypeString:
        {
            void* text = nullptr;
            UnpackString(parameters, text); // an undecodable string is a null argument
            slots[size_t(i)] = text;
            break;
        }
        case corvid::kTypeValueType:
        {
            CorvidClass* klass = corvid_type_get_class_or_element_class(type);
            if (IsEngineClass(klass, "NetworkPlayer"))
            {
                // A player travels as its index alone, and the slot points straight at that number
                // as the script's value.
                unsigned int* index = static_cast<unsigned int*>(storage.Allocate(4));
                packer.Serialize(*index);
                slots[size_t(i)] = index;
            }
            else if (IsEngineClass(klass, "NetworkViewID"))
            {
                NetworkViewID* id = static_cast<NetworkViewID*>(storage.Allocate(sizeof(NetworkViewID)));
                packer.Serialize(*id);
                slots[size_t(i)] = id;
            }
            else if (IsEngineClass(klass, "Vector3"))
            {
                Vector3f* value = static_cast<Vector3f*>(storage.Allocate(sizeof(Vector3f)));
                packer.Serialize(*value);
                slots[size_t(i)] = value;
            }
            else if (IsEngineClass(klass, "Quaternion"))
            {
                Quaternionf* value = static_cast<Quaternionf*>(storage.Allocate(sizeof(Quaternionf)));
                packer.Serialize(*value);
                slots[size_t(i)] = value;
            }
            else if (IsEngineClass(klass, "NetworkMessageInfo"))
            {
                // This parameter is built from the call's own details and takes nothing from the
                // stream, so it may stand at any position without shifting the others.
                NetworkMessageInfo* info =
                    static_cast<NetworkMessageInfo*>(storage.Allocate(sizeof(NetworkMessageInfo)));
                // The time arrives in milliseconds and the script sees seconds: 2500 becomes 2.5.
                info->timestamp = double(timestamp) / 1000.0;
                info->sender = GetIndexFromSystemAddress(sender);
                info->viewID = viewID;
                slots[size_t(i)] = info;
            }
            else
                mismatch = true;
            break;
        }
        case corvid::kTypeSzArray:
        {
            if (!IsValidRPCParameterArrayType(reinterpret_cast<ScriptingTypePtr>(type)))
            {
                mismatch = true;
                break;
            }
            CorvidClass* element = corvid_type_get_class_or_element_class(type);
            const int size = corvid_class_array_element_size(element);
            unsigned int elements = 0;
            packer.Serialize(elements);
            // The count comes from the sender: its bytes must be in the message.
            if (!packer.m_ReadOK || size <= 0 ||
                uint64_t(elements) * uint64_t(size) * 8 > parameters.GetNumberOfUnreadBits())
            {
                mismatch = true;
                break;
            }
            CorvidArray* array = corvid_array_new(element, elements);
            // The contents go directly behind the array header, in the element's own memory
            // layout. With a count of 0 nothing is read, and the method gets an empty array rather
            // than null.
            if (elements > 0)
                parameters.ReadBytes(reinterpret_cast<unsigned char*>(array) + kScriptingArrayDataOffset,
                                     size_t(elements) * size_t(size));
            slots[size_t(i)] = array;
            break;
        }
        default:
            mismatch = true;
            break;
        }
    }

    // A mismatch does not end the loop above, so this single check covers all parameters. One that
    // does not fit, or a failed packer read, keeps the method from running at all.
    if (mismatch || !packer.m_ReadOK)
    {
        ErrorStringObject(
            Format("Failed to invoke arriving RPC method because the parameters didn't match the function "
                   "declaration. '%s' of '%s'.",
                   corvid_method_get_name(method), corvid_class_get_name(corvid_method_get_class(method)))
                .c_str(),
            context != nullptr ? context->GetInstanceID() : 0);
        return false;
    }
    // Without a script instance there is nothing to call, and the method is skipped without a
    // message.
    ScriptingObjectPtr instance = behaviour.GetInstance();
    if (instance == nullptr)
        return false;
    CorvidException* exception = nullptr;
    // A method without parameters gets a null argument list. Script exceptions come back through
    // the last argument instead of being thrown through this code.
    CorvidObject* result = corvid_runtime_invoke(method, instance, slots.empty() ? nullptr : slots.data(), &exception);
    if (exception != nullptr)
    {
        Scripting::LogException(reinterpret_cast<ScriptingExceptionPtr>(exception), behaviour.GetInstanceID());
        return false;
    }
    // A returned object may be a coroutine, so it is handed to the behaviour together with the
    // method that produced it.
    if (result != nullptr)
        behaviour.HandleCoroutineReturnValue(scriptingMethod, reinterpret_cast<ScriptingObjectPtr>(result));
    return true;
}

// Calls OnNetworkInstantiate on the scripts of one object, then does the same for each child, so a
// parent's scripts are called before those of its children.
void NetworkManager::RecursiveOnNetworkInstantiate(Transform& root, RakNet::RakNetTime timestamp,
                                                   RakNet::SystemAddress sender)
{
    if (GameObject* gameObject = root.GetGameObjectPtr())
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Orrery::Component& component = gameObject->GetComponentAtIndex(i);
            if (!component.Is<MonoBehaviour>())
                continue;
            MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
            // A component whose script is missing is reported and skipped; the remaining
            // components and the children still get their call.
            if (behaviour.GetInstance() == nullptr)
            {
                ErrorStringObject(Format("Network instantiated object, %s, has a missing script component attached",
                                         gameObject->GetName())
                                      .c_str(),
                                  gameObject->GetInstanceID());
                continue;
            }
            ScriptingClassPtr klass = behaviour.GetClass();
            // The -1 leaves the parameter count open, so the method may be declared with or
            // without a NetworkMessageInfo.
            ScriptingMethodPtr method =
                klass != nullptr ? scripting_class_get_method_from_name(klass, "OnNetworkInstantiate", -1) : nullptr;
            if (method == nullptr)
                continue;
            // No arguments were sent for this callback. An info parameter still works, because it
            // is filled from timestamp and sender and not from the stream.
            RakNet::BitStream empty;
            UnpackAndInvokeRPCMethod(behaviour, method, empty, sender, NetworkViewID(), timestamp, nullptr);
        }
    for (int i = 0; i < root.GetChildrenCount(); ++i)
        RecursiveOnNetworkInstantiate(root.GetChild(i), timestamp, sender);
}

// Lets a script read or write its state through the packer and returns the packer's changed flag.
// The early exits return that flag too, so a change recorded before this call is not lost.
bool SerializeMono(MonoBehaviour& behaviour, BitstreamPacker& packer, NetworkMessageInfo& info)
{
    GameObject* gameObject = behaviour.GetGameObjectPtr();
    ScriptingObjectPtr instance = behaviour.GetInstance();
    // An inactive object or a missing instance takes no part in serialization.
    if (gameObject == nullptr || !gameObject->IsActive() || instance == nullptr)
        return packer.m_Changed;
    ScriptingMethodPtr method = scripting_class_get_method_from_name(behaviour.GetClass(), "OnSerializeNetworkView", 2);
    if (method == nullptr)
        return packer.m_Changed;
    // The stream class is the one the method declares; its native pointer is the packer for this call only.
    CorvidMethod* target = reinterpret_cast<CorvidMethod*>(method);
    CorvidType* streamType = corvid_method_get_param(target, 0);
    CorvidClass* streamClass = streamType != nullptr ? corvid_type_get_class_or_element_class(streamType) : nullptr;
    // The field is looked up only if the first parameter is the engine's BitStream. For any other
    // type the pointer stays null and the method is not called, since the packer could not be
    // handed over.
    CorvidField* pointerField =
        IsEngineClass(streamClass, "BitStream") ? corvid_class_get_field_from_name(streamClass, "m_Ptr") : nullptr;
    if (pointerField == nullptr)
        return packer.m_Changed;
    CorvidObject* stream = corvid_object_new(streamClass);
    // The address of the native pointer field is the object's start plus the field's offset; the
    // packer is stored there so that the script's stream can reach it.
    BitstreamPacker** pointer = reinterpret_cast<BitstreamPacker**>(reinterpret_cast<unsigned char*>(stream) +
                                                                    corvid_field_get_offset(pointerField));
    *pointer = &packer;
    // The stream is passed as an object and the info as a pointer to the caller's structure, in
    // the order of the method's two parameters.
    void* arguments[2] = {stream, &info};
    CorvidException* exception = nullptr;
    corvid_runtime_invoke(target, instance, arguments, &exception);
    *pointer = nullptr; // a stream kept by the script reaches nothing after the call
    // An exception is logged but does not discard the result: whatever the script changed before
    // it threw is still reported to the caller.
    if (exception != nullptr)
        Scripting::LogException(reinterpret_cast<ScriptingExceptionPtr>(exception), behaviour.GetInstanceID());
    return packer.m_Changed;
}
