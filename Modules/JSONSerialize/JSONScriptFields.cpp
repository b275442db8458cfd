// The script-field commands of the two JSON kinds. Each command is written once
// over the kind: reading changes a field only when its key was found (the
// reader's did-read flag), writing emits every field in queue order.
#include "Modules/JSONSerialize/JSONScriptFields.h"

#include "Modules/JSONSerialize/JSONSerialize.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/RectOffset.h"
#include "Runtime/Interfaces/IIMGUI.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mono/Serialization/ScriptFieldRuntime.h"
#include "Runtime/Mono/Serialization/ScriptFieldValueTypes.h"
#include "Runtime/Mono/Serialization/SerializationCommands.h"
#include "Runtime/Scripting/Bridge/ScriptingClasses.h"
#include "Runtime/Serialize/SerializeValueTypes.h"
#include "Runtime/Transform/MathSerializeTraits.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

using namespace script_fields;

namespace
{
// Instruction flag: the serialization callbacks are not run.
constexpr uint32_t kDontInvokeSerializationCallbacks = 0x80;

// Lets "if constexpr" drop the half of a command its kind does not run, so JSONWrite is not asked
// for the reader's did-read flag.
template <class K> constexpr bool kReads = std::is_same_v<K, JSONRead>;

// The cast is unchecked: the transfer must be of the kind the running queue was built for. The two
// entry points at the end see to that by passing a reader or writer together with its own
// signature.
template <class K> K& TransferOf(RuntimeSerializationCommandInfo& info)
{
    return *static_cast<K*>(info.transfer);
}

// Reading: true when the last transfer found its key.
template <class K> bool Found(K& transfer)
{
    // For writing the answer is false, so one test after a transfer skips the store-back both for
    // a missing key and for a write.
    if constexpr (kReads<K>)
        return transfer.DidReadLastProperty();
    else
        return false;
}

// Null when the run has no target data. The commands test it before they touch the field.
uint8_t* FieldStorage(const RuntimeSerializationCommandInfo& info, const StaticTransferFieldInfo& s)
{
    return info.target.data ? info.target.FieldAddress(s.fieldOffset) : nullptr;
}
// For arrays of references, whose elements are one pointer wide: with 8-byte pointers, index 3
// lies 24 bytes into the data.
uint8_t* Slot(ScriptingArrayPtr array, size_t index)
{
    return ArrayData(array) + index * sizeof(void*);
}

// Plain values, read and written in place; the managed type has the native layout.
template <class K, class T>
void Transfer_Blittable_SingleValueField(const SerializationCommandArguments& a, RuntimeSerializationCommandInfo& info)
{
    // Without storage the field is left out altogether: no key is looked up and none is written.
    if (uint8_t* address = FieldStorage(info, a.info))
        TransferOf<K>(info).Transfer(*reinterpret_cast<T*>(address), a.info.fieldName, a.info.metaFlags);
}

template <class K, class T>
void Transfer_Blittable_ArrayField(const SerializationCommandArguments& a, RuntimeSerializationCommandInfo& info)
{
    K& transfer = TransferOf<K>(info);
    const StaticTransferFieldInfo& s = a.info;
    ArrayInfo& array = *info.arrayInfo;
    // The elements pass through a native copy, because the length is known only once the text has
    // been read and the managed array is sized from it.
    dynamic_array<T> values(kMemTempAlloc);
    // A null or empty managed array leaves the copy empty, so both are written alike.
    if constexpr (!kReads<K>)
        if (array.array && array.count > 0)
        {
            values.resize_buffer(size_t(array.count));
            std::memcpy(static_cast<void*>(values.data()), ArrayData(array.array), size_t(array.count) * sizeof(T));
        }
    transfer.Transfer(values, s.fieldName, s.metaFlags);
    if (!Found(transfer))
        return;
    // A key found with no elements still resizes, so [] gives length 0. The data address is taken
    // after this call, from the array now in the info.
    ResizeArrayInfo(array, s.elementClass, int32_t(values.size()));
    if (array.array && !values.empty())
        std::memcpy(ArrayData(array.array), values.data(), values.size() * sizeof(T));
}

// The buffer lies inside the owning object and cannot change its length, so here the text is
// fitted to the storage, not the storage to the text.
template <class K, class T>
void Transfer_Blittable_FixedBufferField(const SerializationCommandArguments& a, RuntimeSerializationCommandInfo& info)
{
    K& transfer = TransferOf<K>(info);
    const StaticTransferFieldInfo& s = a.info;
    // An instance size includes the object header, which is taken off to get the bytes of the
    // buffer. 32 bytes left give a capacity of 8 for int32_t and 4 for int64_t.
    const int32_t bytes = corvid_class_instance_size(CvClass(s.fieldClass)) - int32_t(kScriptingObjectHeaderSize);
    // A size of zero or less becomes capacity 0 and is not converted to a huge size_t.
    const size_t capacity = bytes > 0 ? size_t(bytes) / sizeof(T) : 0;
    uint8_t* buffer = FieldStorage(info, s);
    dynamic_array<T> values(kMemTempAlloc);
    if constexpr (!kReads<K>)
        if (buffer && capacity > 0)
        {
            values.resize_buffer(capacity);
            std::memcpy(static_cast<void*>(values.data()), buffer, capacity * sizeof(T));
        }
    // What was read is copied back up to the smaller count. With a capacity of 8, ten values fill
    // the buffer and the last two are dropped; three values change the first three elements and
    // leave the other five.
    transfer.Transfer(values, s.fieldName, s.metaFlags);
    // A missing key reads no elements: the buffer keeps them all.
    if constexpr (kReads<K>)
        if (buffer)
            std::memcpy(buffer, values.data(), std::min(values.size(), capacity) * sizeof(T));
}

template <class K>
void Transfer_String_Single(const SerializationCommandArguments& a, RuntimeSerializationCommandInfo& info)
{
    K& transfer = TransferOf<K>(info);
    const StaticTransferFieldInfo& s = a.info;
    uint8_t* address = FieldStorage(info, s);
    // Stays empty when there is no storage to write from; the key is then written with an empty
    // text.
    core::string text(kMemTempAlloc);
    if constexpr (!kReads<K>)
        if (address)
            text = StringToUTF8(LoadReference(address));
    transfer.Transfer(text, s.fieldName, s.metaFlags);
    // Managed strings are immutable, so reading stores a new one in the field and leaves the old
    // one alone.
    if (address && Found(transfer))
        StoreReference(address, NewManagedString(text.c_str(), text.size()));
}

template <class K>
void Transfer_String_Array(const SerializationCommandArguments& a, RuntimeSerializationCommandInfo& info)
{
    K& transfer = TransferOf<K>(info);
    const StaticTransferFieldInfo& s = a.info;
    ArrayInfo& array = *info.arrayInfo;
    std::vector<core::string> texts;
    if constexpr (!kReads<K>)
        for (int32_t i = 0; array.array && i < array.count; ++i)
            texts.push_back(StringToUTF8(LoadReference(Slot(array.array, size_t(i)))));
    transfer.Transfer(texts, s.fieldName, s.metaFlags);
    if (!Found(transfer))
        return;
    // The slots exist only after this call; the loop below then puts a new string into each.
    ResizeArrayInfo(array, s.elementClass, int32_t(texts.size()));
    for (size_t i = 0; array.array && i < texts.size(); ++i)
        StoreReference(Slot(array.array, i), NewManagedString(texts[i].c_str(), texts[i].size()));
}

// Curves, gradients, rect offsets and styles: a native record with the type's
// defaults moves between the text and the field's object. Reading replaces the
// whole record, so members the text lacks take the defaults.
template <class K, class Native>
void Transfer_SimpleNativeClass_Single(const SerializationCommandArguments& a, RuntimeSerializationCommandInfo& info)
{
    K& transfer = TransferOf<K>(info);
    const StaticTransferFieldInfo& s = a.info;
    uint8_t* address = FieldStorage(info, s);
    Native value;
    if constexpr (!kReads<K>)
    {
        ScriptingObjectPtr wrapper = address ? LoadReference(address) : nullptr;
        if (!wrapper)
            wrapper = NewObjectWithConstructor(s.fieldClass); // written as defaults; the field stays null
        value = ScriptingToNative<Native>(wrapper);
    }
    transfer.Transfer(value, s.fieldName, s.metaFlags);
    // The field's current object goes into the conversion and whatever comes back is stored, so
    // the field is right whether that object was refilled or another was returned.
    if (address && Found(transfer))
        StoreReference(address, NativeToScripting(value, LoadReference(address), s.fieldClass));
}

template <class K, class Native>
void Transfer_SimpleNativeClass_Array(const SerializationCommandArguments& a, RuntimeSerializationCommandInfo& info)
{
    K& transfer = TransferOf<K>(info);
    const StaticTransferFieldInfo& s = a.info;
    ArrayInfo& array = *info.arrayInfo;
    std::vector<Native> values;
    if constexpr (!kReads<K>)
        for (int32_t i = 0; array.array && i < array.count; ++i)
            values.push_back(ScriptingToNative<Native>(LoadReference(Slot(array.array, size_t(i)))));
    transfer.Transfer(values, s.fieldName, s.metaFlags);
    if (!Found(transfer))
        return;
    // Sized first, so that the loop can offer each slot's present object to the conversion, as the
    // single form does.
    ResizeArrayInfo(array, s.elementClass, int32_t(values.size()));
    for (size_t i = 0; array.array && i < values.size(); ++i)
        StoreReference(Slot(array.array, i), NativeToScripting(values[i], LoadReference(Slot(array.array, i)),
                                                               s.elementClass));
}

template <class K>
void Transfer_GUIStyle_Single(const SerializationCommandArguments& a, RuntimeSerializationCommandInfo& info)
{
    Transfer_SimpleNativeClass_Single<K, GUIStyle>(a, info);
    uint8_t* address = FieldStorage(info, a.info);
    // No other transfer ran after the shared command, so the flag still speaks for this field. A
    // style that was not read is not initialised again.
    if (address && Found(TransferOf<K>(info)))
        InitializeGUIStylePostDeserialize(LoadReference(address));
}

template <class K>
void Transfer_GUIStyle_Array(const SerializationCommandArguments& a, RuntimeSerializationCommandInfo& info)
{
    Transfer_SimpleNativeClass_Array<K, GUIStyle>(a, info);
    // The same ArrayInfo the shared command resized, so count is already the length that was read.
    ArrayInfo& array = *info.arrayInfo;
    if (Found(TransferOf<K>(info)))
        for (int32_t i = 0; array.array && i < array.count; ++i)
            InitializeGUIStylePostDeserialize(LoadReference(Slot(array.array, size_t(i))));
}

// Engine-object references: {"m_FileID": instance id, "m_PathID": 0} in memory
// images. An id naming an object of a class the field cannot hold gives null.
ScriptingObjectPtr ResolveReference(int instanceID, ScriptingClassPtr fieldClass, uint32_t flags)
{
    ScriptingObjectPtr wrapper = TransferPPtrToMonoObject(instanceID, flags);
    // Without a field class there is nothing to check against, and the object is taken as found.
    if (wrapper && fieldClass && !scripting_class_is_subclass_of(scripting_object_get_class(wrapper), fieldClass))
        return nullptr;
    return wrapper;
}

// The id written for a field's object: 0 for null and for a destroyed object.
int WrittenInstanceID(ScriptingObjectPtr wrapper)
{
    // A wrapper can still carry an id after its native object is gone, so the id must also lead to
    // an object before it is written.
    const int id = InstanceIDOfWrapper(wrapper);
    return id != 0 && Object::IDToPointer(id) != nullptr ? id : 0;
}

template <class K>
void Transfer_OrreryEngineObject_Single(const SerializationCommandArguments& a, RuntimeSerializationCommandInfo& info)
{
    K& transfer = TransferOf<K>(info);
    const StaticTransferFieldInfo& s = a.info;
    uint8_t* address = FieldStorage(info, s);
    // The id travels, not the object. Without storage the default reference is written.
    PPtr<Object> reference;
    if constexpr (!kReads<K>)
        if (address)
            reference.SetInstanceID(WrittenInstanceID(LoadReference(address)));
    transfer.Transfer(reference, s.fieldName, s.metaFlags);
    // The id becomes an object only when the key was found: a missing key keeps the field, while
    // an id of 0 in the text is resolved and replaces it.
    if (address && Found(transfer))
        StoreReference(address, ResolveReference(reference.GetInstanceID(), s.fieldClass, transfer.GetFlags()));
}

template <class K>
void Transfer_OrreryEngineObject_Array(const SerializationCommandArguments& a, RuntimeSerializationCommandInfo& info)
{
    K& transfer = TransferOf<K>(info);
    const StaticTransferFieldInfo& s = a.info;
    ArrayInfo& array = *info.arrayInfo;
    std::vector<PPtr<Object>> references;
    // Null and destroyed elements are written as 0 and keep their place, so the other elements
    // have the same index when read back.
    if constexpr (!kReads<K>)
        for (int32_t i = 0; array.array && i < array.count; ++i)
            references.emplace_back(WrittenInstanceID(LoadReference(Slot(array.array, size_t(i)))));
    transfer.Transfer(references, s.fieldName, s.metaFlags);
    if (!Found(transfer))
        return;
    ResizeArrayInfo(array, s.elementClass, int32_t(references.size()));
    // Checked element by element against the element class: one id of the wrong class gives one
    // null slot and leaves its neighbours alone.
    for (size_t i = 0; array.array && i < references.size(); ++i)
        StoreReference(Slot(array.array, i),
                       ResolveReference(references[i].GetInstanceID(), s.elementClass, transfer.GetFlags()));
}

// A nested serializable object: its commands run with its JSON object as the
// current node (reading) or into a new object node (writing).
struct NestedObject
{
    // Points to a provider on the stack of the command that built this object, so a NestedObject
    // must not outlive that command's call.
    SerializationCommandProvider* commands;
    GeneralMonoObject target;
    const char* typeName;

    const char* JSONTypeName() const { return typeName; }
    // Every run starts from the first nested command (array elements share them).
    void ReadJSON(JSONRead& reader)
    {
        commands->Rewind();
        // A field that is itself a nested object comes back here through
        // Transfer_ManagedObject_Single, one level deeper.
        ExecuteSerializationCommands(*commands, &reader, target);
    }
    void WriteJSON(JSONWrite& writer)
    {
        commands->Rewind();
        ExecuteSerializationCommands(*commands, &writer, target);
    }
};

// The fallback keeps the type name non-null for a field without a class.
const char* NestedTypeName(ScriptingClassPtr klass)
{
    return klass ? scripting_class_get_name(klass) : "Generic Mono";
}

template <class K>
void Transfer_ManagedObject_Single(const SerializationCommandArguments& a, RuntimeSerializationCommandInfo& info)
{
    const StaticTransferFieldInfo& s = a.info;
    // Both before the key is looked up: a null class field gets its instance, and
    // the nested commands are passed over even when the field is left out.
    GeneralMonoObject target = GeneralMonoObjectToTransferFor(s, info);
    SerializationCommandProvider children = info.provider->TakeChildren(s.childCommandCount);
    // Holds the address of the local provider, which is why the transfer has to be finished before
    // this function returns.
    NestedObject nested{&children, target, NestedTypeName(s.fieldClass)};
    TransferOf<K>(info).Transfer(nested, s.fieldName, s.metaFlags);
}

// An array or list of nested objects: a JSON array of their objects. Reading
// keeps the managed array when the lengths agree, else makes a new one (nothing
// carried over); a value that is neither null nor an array leaves it.
struct NestedArray
{
    // Belongs to the calling collection command: an array made by Resize is put here, and
    // TransferField_LinearCollection then stores it in the field.
    ArrayInfo* array;
    ScriptingClassPtr elementClass;
    // One run of commands serves the elements in turn, which works because NestedObject rewinds it
    // before each use.
    SerializationCommandProvider* commands;

    const char* JSONTypeName() const { return "Array"; }
    void ReadJSON(JSONRead& reader)
    {
        const JSONValue* node = reader.GetCurrentNode();
        // An explicit null empties the collection; it does not make the field a null reference.
        if (node->IsNull())
        {
            Resize(0);
            return;
        }
        if (!node->IsArray())
        {
            reader.ReportUnexpectedNode();
            return;
        }
        const int32_t count = int32_t(node->Size());
        Resize(count);
        // Elements are read over their present values. When [{"a":1},{}] is read into two existing
        // elements, the first gets its a and the fields of the second stay as they were.
        for (int32_t i = 0; array->array && i < count; ++i)
        {
            NestedObject element{commands, ManagedArrayElementTarget(array->array, elementClass, i),
                                 NestedTypeName(elementClass)};
            // Makes the element the current node for the length of the call, so the nested
            // commands look for their keys in it and not in the array.
            reader.VisitNode(&(*node)[rapidjson::SizeType(i)], element.typeName, [&] { element.ReadJSON(reader); });
        }
    }
    void WriteJSON(JSONWrite& writer)
    {
        // The targets are gathered first because the writer takes a whole container. A null
        // managed array gives an empty one.
        std::vector<NestedObject> elements;
        for (int32_t i = 0; array->array && i < array->count; ++i)
            elements.push_back(NestedObject{commands, ManagedArrayElementTarget(array->array, elementClass, i),
                                            NestedTypeName(elementClass)});
        writer.TransferSTLStyleArray(elements);
    }
    void Resize(int32_t count)
    {
        // A null array fails this test even for count 0, so Resize(0) then makes an empty array.
        if (array->array && array->count == count)
            return;
        array->array = NewManagedArray(elementClass, count);
        // Keeps the rule that a count above 0 goes with an existing array, even when none could be
        // made.
        array->count = array->array ? count : 0;
    }
};

template <class K>
void Transfer_ManagedObject_Array(const SerializationCommandArguments& a, RuntimeSerializationCommandInfo& info)
{
    const StaticTransferFieldInfo& s = a.info;
    // Taken before the transfer, as in the single form, so that the parent's queue goes on at the
    // next field even if this key is missing.
    SerializationCommandProvider run = info.provider->TakeChildren(s.childCommandCount);
    NestedArray nested{info.arrayInfo, s.elementClass, &run};
    TransferOf<K>(info).Transfer(nested, s.fieldName, s.metaFlags);
}

template <class K>
void TransferField_LinearCollection(const SerializationCommandArguments& a, RuntimeSerializationCommandInfo& info)
{
    const StaticTransferFieldInfo& s = a.info;
    // Reading fills a null list; writing leaves the field as it is and writes [].
    LinearCollectionField collection(info.target, s, kReads<K>);
    // A working copy. The field itself gets the result through SetArray at the end.
    ArrayInfo array = collection.GetArray();
    // Writing a null collection writes []; a list made for reading starts empty
    // (this runtime's new lists have no backing array yet), so it is stored even
    // when the text does not name it.
    const bool emptyStart = kReads<K> ? collection.isList && collection.list && !array.array : !array.array;
    // When reading, a plain array field that is null does not count as an empty start, so a
    // missing key does not turn it into an empty array.
    if (emptyStart)
    {
        array.array = NewManagedArray(s.elementClass, 0);
        array.count = 0;
    }
    // The copy can point at the local array without leaving a dangling pointer in the caller's
    // info. It shares the provider, so children taken by the array function are taken from the
    // parent's queue too.
    RuntimeSerializationCommandInfo element = info;
    element.arrayInfo = &array;
    // The array form from the element type's group, such as Transfer_Blittable_ArrayField. It
    // changes only the ArrayInfo and need not know whether the field is a list or an array.
    s.arrayTransferFunction(a, element);
    // A count of -1 means there is no array to store, so the field stays as it is. Writing never
    // stores.
    if (kReads<K> && array.count != -1 && info.target.data)
        collection.SetArray(array);
}

template <class K> void InvokeMethod(const SerializationCommandArguments& a, RuntimeSerializationCommandInfo& info)
{
    // Callbacks are commands in the same queue as the fields, so they can be turned off here for
    // one run without building another queue.
    if ((TransferOf<K>(info).GetFlags() & kDontInvokeSerializationCallbacks) != 0)
        return;
    // Commands marked only for the other direction are passed over.
    if (kReads<K> ? a.isAfterDeserializeCall : a.isBeforeSerializeCall)
        InvokeCallback(a, info.target);
}

// Fixes the kind once, so that a row names just the script class and its native type.
template <class K> struct RowTable
{
    TransferFunctionScriptingTraits& traits;

    template <class T> void Plain(ScriptingClassPtr klass, uint32_t metaFlags, bool fixedBuffer)
    {
        // Fixed buffers in C# can hold only the primitive numbers, bool and char; the rows of
        // those types pass true, and the others get a null function here.
        AddCommandGroup(traits, klass, &Transfer_Blittable_SingleValueField<K, T>, &Transfer_Blittable_ArrayField<K, T>,
                        fixedBuffer ? &Transfer_Blittable_FixedBufferField<K, T> : nullptr, metaFlags, false,
                        int32_t(sizeof(T)));
    }
    void Add(ScriptingClassPtr klass, SerializationCommandFunction single, SerializationCommandFunction array,
             bool containsReferences = false)
    {
        AddCommandGroup(traits, klass, single, array, nullptr, 0, containsReferences);
    }
};

template <class K> void InitializeTransferFunctionScriptingTraitsFor(TransferFunctionScriptingTraits& traits)
{
    // Emptied first, so that filling the same table again does not double its rows.
    traits.commandGroups.clear();
    RowTable<K> t{traits};
    t.template Plain<int32_t>(CorlibClass("Int32"), 0, true);
    // Boolean and Byte share uint8_t. The meta flag makes the writer emit true or false and lets
    // the reader accept them; Byte goes without it and stays a number.
    t.template Plain<uint8_t>(CorlibClass("Boolean"), kJSONMetaBoolean, true);
    t.template Plain<float>(CorlibClass("Single"), 0, true);
    t.Add(CorlibClass("String"), &Transfer_String_Single<K>, &Transfer_String_Array<K>);
    t.template Plain<Vector3f>(EngineClass("Vector3"), 0, false);
    t.template Plain<ScriptVector3Int>(EngineClass("Vector3Int"), 0, false);
    t.template Plain<Vector2f>(EngineClass("Vector2"), 0, false);
    t.template Plain<ScriptVector2Int>(EngineClass("Vector2Int"), 0, false);
    t.template Plain<Quaternionf>(EngineClass("Quaternion"), 0, false);
    t.template Plain<ColorRGBAf>(EngineClass("Color"), 0, false);
    t.template Plain<AABB>(EngineClass("Bounds"), 0, false);
    t.template Plain<ScriptBoundsInt>(EngineClass("BoundsInt"), 0, false);
    t.template Plain<uint8_t>(CorlibClass("Byte"), 0, true);
    t.template Plain<int16_t>(CorlibClass("Int16"), 0, true);
    t.template Plain<int64_t>(CorlibClass("Int64"), 0, true);
    // Uses the same functions as the UInt16 row; the two differ in their class and meta flags.
    t.template Plain<uint16_t>(CorlibClass("Char"), 0x2000000, true);
    t.template Plain<Vector4f>(EngineClass("Vector4"), 0, false);
    t.template Plain<RectT<float>>(EngineClass("Rect"), 0, false);
    t.template Plain<RectT<int>>(EngineClass("RectInt"), 0, false);
    t.template Plain<Matrix4x4f>(EngineClass("Matrix4x4"), 0, false);
    t.template Plain<ColorRGBA32>(EngineClass("Color32"), 0, false);
    t.template Plain<BitField>(EngineClass("LayerMask"), 0, false);
    t.template Plain<ScriptPropertyName>(EngineClass("PropertyName"), 0, false);
    // Curves, gradients and rect offsets are held by reference, so they go through a native record
    // and cannot be copied as plain bytes.
    t.Add(EngineClass("AnimationCurve"), &Transfer_SimpleNativeClass_Single<K, AnimationCurve>,
          &Transfer_SimpleNativeClass_Array<K, AnimationCurve>);
    t.Add(EngineClass("Gradient"), &Transfer_SimpleNativeClass_Single<K, Gradient>,
          &Transfer_SimpleNativeClass_Array<K, Gradient>);
    t.Add(EngineClass("RectOffset"), &Transfer_SimpleNativeClass_Single<K, RectOffset>,
          &Transfer_SimpleNativeClass_Array<K, RectOffset>);
    t.template Plain<int8_t>(CorlibClass("SByte"), 0, true);
    t.template Plain<uint16_t>(CorlibClass("UInt16"), 0, true);
    t.template Plain<uint32_t>(CorlibClass("UInt32"), 0, true);
    t.template Plain<uint64_t>(CorlibClass("UInt64"), 0, true);
    t.template Plain<double>(CorlibClass("Double"), 0, true);
    // Only with the immediate-mode GUI module, whose style class it reports.
    if (IIMGUI* gui = GetIIMGUI())
        t.Add(reinterpret_cast<ScriptingClassPtr>(gui->GetGUIStyleScriptingClass()), &Transfer_GUIStyle_Single<K>,
              &Transfer_GUIStyle_Array<K>, true);
    traits.linearCollectionFunction = &TransferField_LinearCollection<K>;
    traits.invokeMethodFunction = &InvokeMethod<K>;
    // A fresh group clears whatever an earlier fill left in the members not set below.
    traits.engineObjectGroup = CommandGroup();
    traits.engineObjectGroup.klass = GetScriptFieldClasses().object;
    traits.engineObjectGroup.singleValueFunction = &Transfer_OrreryEngineObject_Single<K>;
    traits.engineObjectGroup.arrayFunction = &Transfer_OrreryEngineObject_Array<K>;
    traits.engineObjectGroup.containsReferences = true;
    // No class is set, because the group is not bound to one: the commands take it from the
    // field's fieldClass or elementClass.
    traits.managedObjectGroup = CommandGroup();
    traits.managedObjectGroup.singleValueFunction = &Transfer_ManagedObject_Single<K>;
    traits.managedObjectGroup.arrayFunction = &Transfer_ManagedObject_Array<K>;
}

template <class K> void CreateAndAddScriptingTraitsToCacheFor(uint8_t kind)
{
    // Filled completely before it is handed to the cache, and not freed here.
    TransferFunctionScriptingTraits* traits = new TransferFunctionScriptingTraits();
    InitializeTransferFunctionScriptingTraitsFor<K>(*traits);
    AddTransferFunctionScriptingTraitsToCache(kind, traits);
}

// The class's queue for the signature: the cached one, else one made for the call.
template <class K>
void RunQueue(K& transfer, ScriptingObjectPtr object, TransferRequestSignature signature, MonoScriptCache* cache)
{
    ScriptingClassPtr klass = scripting_object_get_class(object);
    bool warned = false;
    const SerializationCommandArray* commands = cache ? FindCommandsInCache(cache, signature, warned) : nullptr;
    // Declared outside the branch so that a queue built for this call lives until the run is over.
    // A cached queue is not put in it, since it would be deleted on return.
    std::unique_ptr<SerializationCommandArray> temporary;
    if (!commands)
    {
        temporary.reset(BuildTemporaryQueue(klass, signature));
        commands = temporary.get();
    }
    // Without a queue nothing runs: a reader leaves the object alone and a writer keeps its empty
    // root object.
    if (commands)
        ExecuteSerializationCommands(*commands, &transfer, GeneralMonoObject::ForObject(object, klass));
}
} // namespace

void CreateJSONTransferFunctionScriptingTraits()
{
    // Until both tables exist, the entry points below do no work: reading returns false and
    // writing gives "{}".
    CreateAndAddScriptingTraitsToCacheFor<JSONRead>(kJSONReadType);
    CreateAndAddScriptingTraitsToCacheFor<JSONWrite>(kJSONWriteType);
}

void WriteQueueForJSONTransferFunctionsIntoCache(ScriptingClassPtr klass, CachedSerializationData& cache,
                                                 bool& depthWarningIssued)
{
    // The signatures must equal those the entry points pass to RunQueue; otherwise the lookup
    // misses and a temporary queue is built for each call.
    WriteQueueForTransferSignatureIntoCache({kJSONReadType, 0}, klass, cache, depthWarningIssued);
    WriteQueueForTransferSignatureIntoCache({kJSONWriteType, 0}, klass, cache, depthWarningIssued);
}

bool ReadScriptObjectFromJSON(const char* text, ScriptingObjectPtr object, uint32_t instructionFlags,
                              MonoScriptCache* cache)
{
    if (!object || !GetScriptingTraitsForTransferType(kJSONReadType))
        return false;
    JSONRead reader(text, instructionFlags);
    // Refused before the queue runs, so text that fails to parse halfway does not leave the object
    // half changed.
    if (!reader.IsParsed())
        return false;
    RunQueue(reader, object, {kJSONReadType, 0}, cache);
    // True says that the text was parsed, not that a key matched: "{}" gives true as well.
    return true;
}

core::string WriteScriptObjectToJSON(ScriptingObjectPtr object, uint32_t instructionFlags, bool pretty,
                                     MonoScriptCache* cache)
{
    JSONWrite writer(instructionFlags);
    // The writer's root starts as an empty object, so skipping the run still gives valid JSON.
    if (object && GetScriptingTraitsForTransferType(kJSONWriteType))
        RunQueue(writer, object, {kJSONWriteType, 0}, cache);
    core::string text;
    writer.OutputToString(text, pretty);
    return text;
}
