/*
 * Gives the transfer functions their access to managed memory: it finds where a value lives,
 * creates missing objects, arrays and lists, and converts strings and engine-object references. A
 * nested field is first turned into a target, either an object or a value embedded at an offset in
 * one, and the child commands then work on that target. For collections, one struct hides whether
 * the field holds an array or a list; it hands out array and count before the elements move and
 * takes them back afterwards. Table rows are also added here, after a layout check for plain
 * values.
 */
#include "Runtime/Mono/Serialization/ScriptFieldRuntime.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ObjectPersistence.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/Bridge/ScriptingExceptions.h"
#include "Runtime/Scripting/Bridge/ScriptingClasses.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Runtime/Scripting/ScriptingBridge.h"

namespace script_fields
{
bool IsGenericList(ScriptingClassPtr klass)
{
    // Comparing generic definitions makes List<int> and List<string> both match. With no list
    // definition known, the answer is false for any class.
    const ScriptingClassPtr list = GetScriptFieldClasses().listDefinition;
    return klass && list && RtClass(klass)->genericDefinition == RtClass(list);
}

ScriptingClassPtr CollectionElementClass(ScriptingClassPtr collectionClass)
{
    if (!collectionClass)
        return nullptr;
    const corvid::Class* k = RtClass(collectionClass);
    // An array class names its element directly, while a list gives it as its one generic
    // argument. Null therefore means that the class is no collection.
    if (k->IsArray())
        return EngClass(k->elementClass);
    if (IsGenericList(collectionClass) && k->genericArgumentCount == 1)
        return EngClass(k->genericArguments[0]);
    return nullptr;
}

int32_t ElementSize(ScriptingClassPtr elementClass)
{
    return corvid_class_array_element_size(CvClass(elementClass));
}

ScriptingArrayPtr NewManagedArray(ScriptingClassPtr elementClass, int32_t count)
{
    // The count is clamped before it is widened to an unsigned size; -1 would otherwise ask for an
    // enormous array.
    return reinterpret_cast<ScriptingArrayPtr>(
        corvid_array_new(CvClass(elementClass), uintptr_t(count < 0 ? 0 : count)));
}

ScriptingObjectPtr NewObjectWithConstructor(ScriptingClassPtr klass)
{
    if (!klass)
        return nullptr;
    const corvid::Class* k = RtClass(klass);
    if (k->IsInterface() || (k->kind & corvid::kClassAbstract))
        return nullptr;
    ScriptingObjectPtr object = scripting_object_new(klass);
    // Constructors run for class instances only. A boxed value type is returned just as it was
    // allocated.
    if (object && !k->IsValueType())
        Scripting::RuntimeObjectInitLogException(object);
    return object;
}

GeneralMonoObject GetOrCreateObjectStoredInField(const StaticTransferFieldInfo& info, const GeneralMonoObject& holder,
                                                 bool store)
{
    GeneralMonoObject result;
    result.isObject = true;
    result.valueOffset = -1;
    if (!holder.data)
        return result;
    uint8_t* address = holder.FieldAddress(info.fieldOffset);
    ScriptingObjectPtr object = LoadReference(address);
    if (!object)
    {
        // With store false the caller still gets a usable object, but the field stays null. A
        // class that cannot be instantiated gives a target without data.
        object = NewObjectWithConstructor(info.fieldClass);
        if (store && object)
            StoreReference(address, object);
    }
    result.data = reinterpret_cast<uint8_t*>(object);
    result.klass = info.fieldClass;
    return result;
}

GeneralMonoObject GeneralMonoObjectToTransferFor(const StaticTransferFieldInfo& info,
                                                 const RuntimeSerializationCommandInfo& runtime)
{
    const GeneralMonoObject& holder = runtime.target;
    if (!holder.data)
    {
        // With no holder there is no field to point into. A value type gets a boxed object of its
        // own, so its children still have memory to work on; a class gets a target that carries
        // just the class.
        if (info.isValueType)
            return GeneralMonoObject::ForObject(scripting_object_new(info.fieldClass), info.fieldClass);
        GeneralMonoObject none;
        none.isObject = true;
        none.klass = info.fieldClass;
        return none;
    }
    // A null class field is filled here whatever the transfer kind, so writing an instance also
    // leaves a new object in that field.
    if (!info.isValueType)
        return GetOrCreateObjectStoredInField(info, holder, true);
    GeneralMonoObject value;
    value.isObject = false;
    value.data = holder.data;
    value.klass = info.fieldClass;
    // Field offsets count the object header, but a value embedded in another value has none, so
    // the header is taken off once per such level. With a 16-byte header, a field at 20 inside a
    // value at 24 lands at 24 + 20 - 16 = 28. The data pointer stays that of the outermost object.
    value.valueOffset = holder.isObject ? info.fieldOffset
                                        : holder.valueOffset + info.fieldOffset - int32_t(kScriptingObjectHeaderSize);
    return value;
}

GeneralMonoObject ManagedArrayElementTarget(ScriptingArrayPtr array, ScriptingClassPtr elementClass, int32_t index)
{
    GeneralMonoObject target;
    target.klass = elementClass;
    if (RtClass(elementClass)->IsValueType())
    {
        // The value is addressed from the start of the array object: with 12-byte elements, index
        // 3 lies 36 bytes after the first element. The index is not checked, so callers must stay
        // below the array's length.
        target.isObject = false;
        target.data = reinterpret_cast<uint8_t*>(array);
        target.valueOffset = int32_t(kScriptingArrayDataOffset) + index * ElementSize(elementClass);
        return target;
    }
    uint8_t* slot = ArrayData(array) + size_t(index) * sizeof(ScriptingObjectPtr);
    ScriptingObjectPtr element = LoadReference(slot);
    if (!element)
    {
        element = NewObjectWithConstructor(elementClass);
        StoreReference(slot, element);
    }
    target.isObject = true;
    target.data = reinterpret_cast<uint8_t*>(element);
    return target;
}

LinearCollectionField::LinearCollectionField(const GeneralMonoObject& target, const StaticTransferFieldInfo& info,
                                             bool createList)
    : holder(target), arrayFieldOffset(info.fieldOffset), elementClass(info.elementClass)
{
    isList = IsGenericList(info.fieldClass);
    if (!isList)
        return;
    listHolder = target;
    listFieldOffset = info.fieldOffset;
    if (target.data)
    {
        list = LoadReference(target.FieldAddress(info.fieldOffset));
        // The new list is kept here and not yet put in the field; SetArray does that once the
        // elements are in place.
        if (!list && createList)
            list = NewObjectWithConstructor(info.fieldClass);
    }
    holder = GeneralMonoObject::ForObject(list, info.fieldClass);
    // The backing array is the list's first field, right after the header.
    arrayFieldOffset = int32_t(kScriptingObjectHeaderSize);
}

ArrayInfo LinearCollectionField::GetArray() const
{
    ArrayInfo info;
    if (!holder.data)
        return info;
    info.array = reinterpret_cast<ScriptingArrayPtr>(LoadReference(holder.FieldAddress(arrayFieldOffset)));
    if (!info.array)
        return info;
    // A list's element count is stored right behind its array reference and may be smaller than
    // the array: 3 elements in a backing array of 4 give a count of 3.
    if (isList)
    {
        int32_t size = 0;
        std::memcpy(&size, holder.data + arrayFieldOffset + sizeof(ScriptingObjectPtr), sizeof(size));
        // A size beyond the backing array would be damage; never read past it.
        const int32_t length = ArrayLength(info.array);
        info.count = size < 0 ? 0 : (size > length ? length : size);
    }
    else
        info.count = ArrayLength(info.array);
    return info;
}

void LinearCollectionField::SetArray(const ArrayInfo& info)
{
    if (!holder.data)
        return;
    // For a list, array and element count are replaced together so that they agree, and the list
    // goes into its field last. That last store matters for a list created in the constructor,
    // which the field does not refer to yet.
    StoreReference(holder.FieldAddress(arrayFieldOffset), reinterpret_cast<ScriptingObjectPtr>(info.array));
    if (!isList)
        return;
    const int32_t size = info.count < 0 ? 0 : info.count;
    std::memcpy(holder.data + arrayFieldOffset + sizeof(ScriptingObjectPtr), &size, sizeof(size));
    if (listHolder.data)
        StoreReference(listHolder.FieldAddress(listFieldOffset), list);
}

void InvokeCallback(const SerializationCommandArguments& arguments, const GeneralMonoObject& target)
{
    if (!target.data || !arguments.info.method)
        return;
    InvokeLoggingException(arguments.info.method, target.Receiver());
}

void InvokeLoggingException(ScriptingMethodPtr method, void* receiver)
{
    // The exception comes back through the pointer instead of unwinding native code, so the
    // transfer carries on after a managed method throws.
    CorvidException* exception = nullptr;
    corvid_runtime_invoke(reinterpret_cast<CorvidMethod*>(method), receiver, nullptr, &exception);
    if (exception)
        Scripting::LogException(reinterpret_cast<ScriptingExceptionPtr>(exception), 0);
}

ScriptingObjectPtr TransferPPtrToMonoObject(int instanceID, uint32_t transferFlags)
{
    if (instanceID == 0)
        return nullptr;
    // The flag picks the route to the wrapper. Threaded loading preallocates the native object and
    // wraps that, instead of asking for a wrapper by ID.
    if ((transferFlags & kThreadedSerialization) == 0)
        return Scripting::GetScriptingWrapperForInstanceID(instanceID);
    Object* object = PreallocateObjectFromPersistentManager(instanceID, true);
    return object ? Scripting::ScriptingWrapperFor(object) : nullptr;
}

int InstanceIDOfWrapper(ScriptingObjectPtr wrapper)
{
    return wrapper ? Scripting::GetInstanceIDFor(wrapper) : 0;
}

ScriptingObjectPtr NewManagedString(const char* text, size_t byteCount)
{
    // The text ends at its first NUL.
    const void* nul = std::memchr(text, 0, byteCount);
    if (nul)
        byteCount = size_t(static_cast<const char*>(nul) - text);
    return ToScriptingObject(scripting_string_new(text, uint32_t(byteCount)));
}

core::string StringToUTF8(ScriptingObjectPtr text)
{
    return scripting_cpp_string_for(ToScriptingString(text));
}
void ResizeArrayInfo(ArrayInfo& array, ScriptingClassPtr elementClass, int32_t count)
{
    // An array that already fits is kept along with its elements, so callers can reuse the objects
    // in its slots. A list of 3 with room for 4 also counts as fitting. Otherwise a new array
    // replaces it and the old elements are not copied.
    if (array.array && array.count == count && ArrayLength(array.array) >= count)
        return;
    array.array = NewManagedArray(elementClass, count);
    array.count = array.array ? count : 0;
}

void InitializeGUIStylePostDeserialize(ScriptingObjectPtr style)
{
    if (!style)
        return;
    ScriptingMethodPtr method = Scripting::GetMethodWithSearchOptions(
        scripting_object_get_class(style), "InternalOnAfterDeserialize", kInstanceMethodsOnly);
    // A class without the hook is left as it is after its native value has been stored.
    if (method)
        InvokeLoggingException(method, style);
}
ScriptingClassPtr CorlibClass(const char* name)
{
    return scripting_class_from_name(scripting_get_corlib(), "System", name);
}

ScriptingClassPtr EngineClass(const char* name)
{
    return OptionalType(kEngineCoreModuleName, kEngineNameSpace, name);
}

void AddCommandGroup(TransferFunctionScriptingTraits& traits, ScriptingClassPtr klass,
                     SerializationCommandFunction single, SerializationCommandFunction array,
                     SerializationCommandFunction fixedBuffer, uint32_t metaFlags, bool containsReferences,
                     int32_t plainValueSize)
{
    if (!klass)
        return;
    // The row's functions copy plainValueSize bytes straight from and to the field, so a size
    // mismatch would reach into neighbouring memory. Three floats must leave exactly 12 bytes once
    // the header is subtracted from the instance size.
    if (plainValueSize != -1 &&
        corvid_class_instance_size(CvClass(klass)) - int32_t(kScriptingObjectHeaderSize) != plainValueSize)
    {
        ErrorStringMsg("The script class %s does not have the layout its serializer expects; its fields are not "
                       "serialized",
                       scripting_class_get_name(klass));
        return;
    }
    CommandGroup group;
    group.klass = klass;
    group.singleValueFunction = single;
    group.arrayFunction = array;
    group.fixedBufferFunction = fixedBuffer;
    group.metaFlags = metaFlags;
    group.containsReferences = containsReferences;
    traits.commandGroups.push_back(group);
}
} // namespace script_fields
