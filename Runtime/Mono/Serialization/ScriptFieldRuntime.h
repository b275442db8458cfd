#pragma once
// Internal to the script-field serializer: the runtime's metadata behind the
// engine's opaque handles, the classes the serializer asks about, and the
// managed-memory helpers every transfer kind shares.
//
//   const corvid::Class* klass = script_fields::RtClass(handle);
//   const ScriptFieldClasses& classes = GetScriptFieldClasses();
//
// Metadata is immutable after start-up: read on any attached thread.
#include "Runtime/Mono/Serialization/SerializationCommands.h"
#include "corvid/Class.h"
#include "corvid/corvid.h"

#include <cstring>
#include <type_traits>

// Classes the field selection and the callbacks look for; null when absent.
struct ScriptFieldClasses
{
    ScriptingClassPtr object = nullptr;
    ScriptingClassPtr monoBehaviour = nullptr;
    ScriptingClassPtr scriptableObject = nullptr;
    ScriptingClassPtr serializeField = nullptr;
    ScriptingClassPtr serializePrivateVariables = nullptr;
    ScriptingClassPtr serializationCallbackReceiver = nullptr;
    ScriptingMethodPtr onBeforeSerialize = nullptr;
    ScriptingMethodPtr onAfterDeserialize = nullptr;
    ScriptingClassPtr exposedReference = nullptr;
    ScriptingClassPtr listDefinition = nullptr;
    ScriptingClassPtr dictionaryDefinition = nullptr;
    ScriptingClassPtr multicastDelegate = nullptr;
    ScriptingClassPtr fixedBufferAttribute = nullptr;
    ScriptingImagePtr corlib = nullptr;
};
const ScriptFieldClasses& GetScriptFieldClasses();
void FillScriptFieldClasses();

namespace script_fields
{
inline const corvid::Class* RtClass(ScriptingClassPtr klass)
{
    return reinterpret_cast<const corvid::Class*>(klass);
}
inline ScriptingClassPtr EngClass(const corvid::Class* klass)
{
    return reinterpret_cast<ScriptingClassPtr>(const_cast<corvid::Class*>(klass));
}
inline const corvid::Field* RtField(ScriptingFieldPtr field)
{
    return reinterpret_cast<const corvid::Field*>(field);
}
inline ScriptingFieldPtr EngField(const corvid::Field* field)
{
    return reinterpret_cast<ScriptingFieldPtr>(const_cast<corvid::Field*>(field));
}
inline CorvidClass* CvClass(ScriptingClassPtr klass)
{
    return reinterpret_cast<CorvidClass*>(klass);
}

// A list class: an instantiation of the class library's List`1.
bool IsGenericList(ScriptingClassPtr klass);
// The element class of an array class or of a List`1.
ScriptingClassPtr CollectionElementClass(ScriptingClassPtr collectionClass);
// Bytes per element in a managed array of that class (8 for references).
int32_t ElementSize(ScriptingClassPtr elementClass);

// Managed references stored in fields and slots (the heap scans them; plain stores suffice).
inline ScriptingObjectPtr LoadReference(const uint8_t* address)
{
    ScriptingObjectPtr value;
    std::memcpy(&value, address, sizeof(value));
    return value;
}
inline void StoreReference(uint8_t* address, ScriptingObjectPtr value)
{
    std::memcpy(address, &value, sizeof(value));
}
inline uint8_t* ArrayData(ScriptingArrayPtr array)
{
    return reinterpret_cast<uint8_t*>(array) + kScriptingArrayDataOffset;
}
inline int32_t ArrayLength(ScriptingArrayPtr array)
{
    return array ? int32_t(corvid::ArrayLengthOf(reinterpret_cast<const corvid::Object*>(array))) : 0;
}
ScriptingArrayPtr NewManagedArray(ScriptingClassPtr elementClass, int32_t count);

// A new instance with its parameterless constructor run; a throwing constructor
// is logged and the instance kept. Null when the class cannot be instantiated.
ScriptingObjectPtr NewObjectWithConstructor(ScriptingClassPtr klass);
// The object stored in the field; a null field receives a new instance (stored
// when store is set). {object, null} when the holder has no data.
GeneralMonoObject GetOrCreateObjectStoredInField(const StaticTransferFieldInfo& info, const GeneralMonoObject& holder,
                                                 bool store);
// The target of a nested object held by the command's field.
GeneralMonoObject GeneralMonoObjectToTransferFor(const StaticTransferFieldInfo& info,
                                                 const RuntimeSerializationCommandInfo& runtime);
// The target of element i of an array of managed objects; an empty class slot
// receives a new instance.
GeneralMonoObject ManagedArrayElementTarget(ScriptingArrayPtr array, ScriptingClassPtr elementClass, int32_t index);

// An array or list field while it is transferred.
struct LinearCollectionField
{
    GeneralMonoObject holder;     // where the array field lives
    int32_t arrayFieldOffset = 0; // the array field (a list's backing array)
    ScriptingClassPtr elementClass = nullptr;
    bool isList = false;
    ScriptingObjectPtr list = nullptr;
    GeneralMonoObject listHolder; // the command's target, for storing the list back
    int32_t listFieldOffset = 0;

    LinearCollectionField(const GeneralMonoObject& target, const StaticTransferFieldInfo& info, bool createList);
    ArrayInfo GetArray() const;
    void SetArray(const ArrayInfo& info);
};

// Resizes the managed array of the ArrayInfo to count when its length differs.
void ResizeArrayInfo(ArrayInfo& array, ScriptingClassPtr elementClass, int32_t count);


// Animation curves, gradients, rectangle offsets and GUI styles: the managed
// wrapper's first field points to its native value.
template <class Native> Native* NativeOf(ScriptingObjectPtr wrapper)
{
    if (!wrapper)
        return nullptr;
    Native* native = nullptr;
    std::memcpy(&native, reinterpret_cast<uint8_t*>(wrapper) + kScriptingObjectHeaderSize, sizeof(native));
    return native;
}

// Plain records are copied as bytes: a script RectOffset's record is four integers.
template <class Native> void CopyNative(Native& to, const Native& from)
{
    if constexpr (std::is_trivially_copyable_v<Native>)
        std::memcpy(static_cast<void*>(&to), &from, sizeof(Native));
    else
        to = from;
}

// The wrapper's native value; the default value for a null wrapper or one without a record.
template <class Native> Native ScriptingToNative(ScriptingObjectPtr wrapper)
{
    Native value;
    if (Native* native = NativeOf<Native>(wrapper))
        CopyNative(value, *native);
    return value;
}

// Copies the native value into the wrapper, making one (constructor run) for a null field.
template <class Native>
ScriptingObjectPtr NativeToScripting(const Native& value, ScriptingObjectPtr wrapper, ScriptingClassPtr klass)
{
    if (!wrapper)
        wrapper = NewObjectWithConstructor(klass);
    if (Native* native = NativeOf<Native>(wrapper))
        CopyNative(*native, value);
    return wrapper;
}

// Runs the managed style's after-read hook, looked up anew for every style; an exception is logged.
void InitializeGUIStylePostDeserialize(ScriptingObjectPtr style);

// A class of the class library's "System" namespace, or of the engine's core
// module; null when the loaded assemblies lack it.
ScriptingClassPtr CorlibClass(const char* name);
ScriptingClassPtr EngineClass(const char* name);
// Appends a command-table row for the class (nothing for a null class). A
// plain-value row (plainValueSize not -1) is refused, with an error, when the
// class's instance layout is not that many bytes.
void AddCommandGroup(TransferFunctionScriptingTraits& traits, ScriptingClassPtr klass,
                     SerializationCommandFunction single, SerializationCommandFunction array,
                     SerializationCommandFunction fixedBuffer = nullptr, uint32_t metaFlags = 0,
                     bool containsReferences = false, int32_t plainValueSize = -1);

// Runs the command's callback method on the target; exceptions are logged.
void InvokeCallback(const SerializationCommandArguments& arguments, const GeneralMonoObject& target);
// Runs a parameterless method on the receiver (an object, or a value in place); exceptions are logged.
void InvokeLoggingException(ScriptingMethodPtr method, void* receiver);

// Engine-object references.
ScriptingObjectPtr TransferPPtrToMonoObject(int instanceID, uint32_t transferFlags);
int InstanceIDOfWrapper(ScriptingObjectPtr wrapper);

// Managed strings.
ScriptingObjectPtr NewManagedString(const char* text, size_t byteCount);
core::string StringToUTF8(ScriptingObjectPtr text);
} // namespace script_fields
