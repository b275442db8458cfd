// The transfer functions of the script-field command queues, one table per
// transfer kind with the same rows in the same order. Each function is written
// once over the transfer kind; the differences between reading, byte-swapped
// reading (the exact-layout reader with kSwapEndianess), writing, tolerant
// reading, type-tree generation and reference remapping are the kinds' own
// operations plus the few branches below.
#include "Runtime/Mono/Serialization/ScriptFieldSerialization.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/RectOffset.h"
#include "Runtime/Interfaces/IIMGUI.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/Serialization/ScriptFieldRuntime.h"
#include "Runtime/Mono/Serialization/ScriptFieldValueTypes.h"
#include "Runtime/Scripting/Bridge/ScriptingClasses.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Runtime/Serialize/SerializeValueTypes.h"
#include "Runtime/Serialize/TransferKinds.h"

#include <algorithm>
#include <memory>
#include <type_traits>

using namespace script_fields;

struct ScriptFieldRow
{
    int32_t valueSize;
};

namespace
{
// Instruction flag: the serialization callbacks are not run.
constexpr uint32_t kDontInvokeSerializationCallbacks = 0x80;

// These constants select branches at compile time. Inside a template, the discarded branches are
// not instantiated, so a function may call operations that just one transfer kind has.
template <class TF> constexpr bool kIsStreamedRead = std::is_same_v<TF, StreamedBinaryRead>;
template <class TF> constexpr bool kIsWrite = std::is_same_v<TF, StreamedBinaryWrite>;
template <class TF> constexpr bool kIsSafeRead = std::is_same_v<TF, SafeBinaryRead>;
template <class TF> constexpr bool kIsTypeTree = std::is_same_v<TF, GenerateTypeTreeTransfer>;
template <class TF> constexpr bool kIsRemap = std::is_same_v<TF, RemapPPtrTransfer>;
// Byte-swapped reading counts as streamed reading too, because it uses the same reader type and
// differs by a flag checked at run time.
template <class TF> constexpr bool kIsRead = kIsStreamedRead<TF> || kIsSafeRead<TF>;

template <class TF> TF& TransferOf(RuntimeSerializationCommandInfo& info)
{
    // The cast is unchecked. It holds because each table is filled with functions instantiated for
    // the transfer type of its own kind, so a queue must be run with the transfer object it was
    // built for.
    return *static_cast<TF*>(info.transfer);
}

// A count read by the exact-layout reader, checked against the bytes left in the record.
bool ReadCheckedCount(StreamedBinaryRead& transfer, int32_t& count, size_t minimumElementSize = 1)
{
    uint32_t value = 0;
    transfer.TransferBasicData(value);
    CachedReader& reader = transfer.GetCachedReader();
    // The count is zero on both failure paths, so a caller may ignore the result and simply handle
    // no elements.
    count = 0;
    if (reader.IsOutOfBounds())
        return false;
    // Values above 2147483647 turn negative and are refused. For the rest, the smallest possible
    // byte size is tested: 1000 four-byte elements need 4000 bytes left. This happens before
    // anything is allocated, so a damaged count cannot cause a huge array. Zero elements need no
    // bytes and skip the test.
    if (int32_t(value) < 0 ||
        (value != 0 && reader.OutOfBoundsError(reader.GetPosition(), size_t(value) * minimumElementSize)))
    {
        ErrorStringMsg("Serialized element count %u does not fit in the rest of the record", value);
        return false;
    }
    count = int32_t(value);
    return true;
}

// Plain values: the twelve primitives and the value structs, copied in place.
template <class TF, class T>
void Transfer_Blittable_Single(const SerializationCommandArguments& a, RuntimeSerializationCommandInfo& info)
{
    // Plain values hold no object references, so remapping has nothing to do for them.
    if constexpr (kIsRemap<TF>)
        return;
    else
    {
        TF& transfer = TransferOf<TF>(info);
        const StaticTransferFieldInfo& s = a.info;
        if (!info.target.data)
        {
            if constexpr (kIsTypeTree<TF>)
            {
                // The type tree describes the field even when no memory backs it, so a zero value
                // is passed to produce the node. The alignment must match the one used for real
                // values below, or the tree would describe another layout than the record has.
                T stand{};
                transfer.Transfer(stand, s.fieldName, s.metaFlags);
                if constexpr (sizeof(T) <= 2)
                    transfer.Align();
            }
            return;
        }
        // The managed field is used directly as a T. This depends on the size check made when the
        // row was added.
        T& value = *reinterpret_cast<T*>(info.target.FieldAddress(s.fieldOffset));
        transfer.Transfer(value, s.fieldName, s.metaFlags);
        // Fields of one or two bytes are followed by alignment, so the next field does not start
        // right behind them. Reading, writing and type trees share this line and therefore agree
        // on the padding.
        if constexpr (sizeof(T) <= 2)
            transfer.Align();
    }
}

template <class TF, class T>
void Transfer_Blittable_Array(const SerializationCommandArguments& a, RuntimeSerializationCommandInfo& info)
{
    if constexpr (kIsRemap<TF>)
        return;
    else
    {
        TF& transfer = TransferOf<TF>(info);
        const StaticTransferFieldInfo& s = a.info;
        // The array is supplied by TransferField_LinearCollection, which also decides whether it
        // goes back into the field. Changes to array and count here reach it through the pointer.
        ArrayInfo& array = *info.arrayInfo;
        if constexpr (kIsStreamedRead<TF>)
        {
            // Straight into the managed array: the count is checked against the record first.
            int32_t count = 0;
            // The element size is known exactly here, so the count can be held against the true
            // number of bytes the elements take.
            if (ReadCheckedCount(transfer, count, sizeof(T)))
            {
                ResizeArrayInfo(array, s.elementClass, count);
                if (array.array && count > 0)
                {
                    T* elements = reinterpret_cast<T*>(ArrayData(array.array));
                    // Numbers are read as one block and swapped afterwards where needed: the bytes
                    // 00 00 00 05, loaded on a little-endian machine, become 5 after the swap.
                    // Structs go one by one through their own transfer, since reversing a whole
                    // struct would also reverse the order of its members.
                    if constexpr (std::is_arithmetic_v<T>)
                    {
                        transfer.GetCachedReader().Read(elements, size_t(count) * sizeof(T));
                        if (transfer.GetFlags() & kSwapEndianess)
                            for (int32_t i = 0; i < count; ++i)
                                transfer_swap::SwapBytes(elements[i]);
                    }
                    else
                        for (int32_t i = 0; i < count; ++i)
                            transfer.Transfer(elements[i], "data");
                }
            }
            else
                ResizeArrayInfo(array, s.elementClass, 0);
            // This also runs after a refused count, when the array has been set to zero elements.
            transfer.Align();
            return;
        }
        // The remaining kinds go through a native copy, so the transfer works on its own container
        // and not on managed memory.
        dynamic_array<T> values(kMemTempAlloc);
        if constexpr (kIsWrite<TF>)
        {
            // The number of elements comes from the count and not from the array's length, so the
            // spare slots of a list are not written.
            if (array.array && array.count > 0)
            {
                values.resize_initialized(size_t(array.count));
                std::memcpy(values.data(), ArrayData(array.array), size_t(array.count) * sizeof(T));
            }
        }
        transfer.Transfer(values, s.fieldName, s.metaFlags);
        if constexpr (sizeof(T) <= 2)
            transfer.Align();
        if constexpr (kIsRead<TF>)
        {
            if constexpr (kIsSafeRead<TF>)
                if (!transfer.DidReadLastTransfer())
                    return;
            // The array is sized first, because this may replace it; the data pointer has to be
            // taken from the resulting array.
            ResizeArrayInfo(array, s.elementClass, int32_t(values.size()));
            if (array.array && !values.empty())
                std::memcpy(ArrayData(array.array), values.data(), values.size() * sizeof(T));
        }
    }
}

template <class TF, class T>
void Transfer_Blittable_FixedBuffer(const SerializationCommandArguments& a, RuntimeSerializationCommandInfo& info)
{
    if constexpr (kIsRemap<TF>)
        return;
    else
    {
        TF& transfer = TransferOf<TF>(info);
        const StaticTransferFieldInfo& s = a.info;
        // The buffer's type is a struct whose payload is the elements themselves, so its length
        // follows from its size: 32 payload bytes with four-byte elements give 8.
        const int32_t capacity =
            (corvid_class_instance_size(CvClass(s.fieldClass)) - int32_t(kScriptingObjectHeaderSize)) /
            int32_t(sizeof(T));
        uint8_t* buffer = info.target.data ? info.target.FieldAddress(s.fieldOffset) : nullptr;
        dynamic_array<T> values(kMemTempAlloc);
        if constexpr (kIsWrite<TF>)
        {
            // The whole buffer is written, since a fixed buffer carries no separate element count.
            if (buffer && capacity > 0)
            {
                values.resize_initialized(size_t(capacity));
                std::memcpy(values.data(), buffer, size_t(capacity) * sizeof(T));
            }
        }
        transfer.Transfer(values, s.fieldName, s.metaFlags);
        if constexpr (sizeof(T) <= 2)
            transfer.Align();
        if constexpr (kIsRead<TF>)
        {
            if (!buffer)
                return;
            // The shorter length wins. With 10 stored elements and room for 8, the last 2 are
            // dropped; with 5 stored, the buffer's last 3 keep their values. A field that was not
            // found leaves the container empty, so nothing is copied and no separate test is
            // needed.
            const size_t copied = std::min(values.size(), size_t(capacity < 0 ? 0 : capacity));
            if (copied)
                std::memcpy(buffer, values.data(), copied * sizeof(T));
        }
    }
}

// Strings.

// True when the managed string holds exactly this text (ASCII compared unit by unit;
// anything else is taken as changed).
bool SameText(ScriptingObjectPtr managed, const core::string& text)
{
    // A null field never matches, not even the empty text, so reading an empty text replaces null
    // with an empty string.
    if (!managed)
        return false;
    ScriptingStringPtr string = ToScriptingString(managed);
    // The text is cut at its first NUL just as NewManagedString does; otherwise a text containing
    // one would look changed on each read.
    const size_t length = text.find('\0') == core::string::npos ? text.size() : text.find('\0');
    // UTF-16 units are compared with UTF-8 bytes. The two numbers agree for ASCII; a letter such
    // as é takes two bytes but one unit, so it already differs here and leads to a new string.
    if (size_t(scripting_string_length(string)) != length)
        return false;
    const uint16_t* units = scripting_string_chars(string);
    for (size_t i = 0; i < length; ++i)
    {
        const uint8_t c = uint8_t(text[i]);
        if (c >= 0x80 || units[i] != c)
            return false;
    }
    return true;
}
template <class TF>
void Transfer_String_Single(const SerializationCommandArguments& a, RuntimeSerializationCommandInfo& info)
{
    if constexpr (kIsRemap<TF>)
        return;
    else
    {
        TF& transfer = TransferOf<TF>(info);
        const StaticTransferFieldInfo& s = a.info;
        core::string text(kMemTempAlloc);
        uint8_t* address = info.target.data ? info.target.FieldAddress(s.fieldOffset) : nullptr;
        if constexpr (kIsWrite<TF>)
            if (address)
                text = StringToUTF8(LoadReference(address));
        // The text is transferred even without a target, so a reader still moves past the field
        // before the function returns.
        transfer.Transfer(text, s.fieldName, s.metaFlags);
        if constexpr (kIsRead<TF>)
        {
            if (!address)
                return;
            // A stored field of another type without converter reads as the empty text.
            if constexpr (kIsSafeRead<TF>)
                if (!transfer.DidReadLastTransfer())
                    return;
            // An unchanged text keeps its string: re-reading the same data allocates nothing.
            if (!SameText(LoadReference(address), text))
                StoreReference(address, NewManagedString(text.c_str(), text.size()));
        }
    }
}

template <class TF>
void Transfer_String_Array(const SerializationCommandArguments& a, RuntimeSerializationCommandInfo& info)
{
    if constexpr (kIsRemap<TF>)
        return;
    else
    {
        TF& transfer = TransferOf<TF>(info);
        const StaticTransferFieldInfo& s = a.info;
        ArrayInfo& array = *info.arrayInfo;
        std::vector<core::string> texts;
        if constexpr (kIsWrite<TF>)
            for (int32_t i = 0; array.array && i < array.count; ++i)
                texts.push_back(StringToUTF8(LoadReference(ArrayData(array.array) + size_t(i) * sizeof(void*))));
        transfer.Transfer(texts, s.fieldName, s.metaFlags);
        if constexpr (kIsRead<TF>)
        {
            if constexpr (kIsSafeRead<TF>)
                if (!transfer.DidReadLastTransfer())
                    return;
            // Unlike the single string field, the slots are not compared with the new texts: each
            // one receives a new string, even when the array itself is kept.
            ResizeArrayInfo(array, s.elementClass, int32_t(texts.size()));
            for (size_t i = 0; array.array && i < texts.size(); ++i)
                StoreReference(ArrayData(array.array) + i * sizeof(void*),
                               NewManagedString(texts[i].c_str(), texts[i].size()));
        }
    }
}

template <class TF, class Native>
void Transfer_SimpleNativeClass_Single(const SerializationCommandArguments& a, RuntimeSerializationCommandInfo& info)
{
    if constexpr (kIsRemap<TF>)
        return;
    else
    {
        TF& transfer = TransferOf<TF>(info);
        const StaticTransferFieldInfo& s = a.info;
        uint8_t* address = info.target.data ? info.target.FieldAddress(s.fieldOffset) : nullptr;
        Native value;
        if constexpr (kIsWrite<TF>)
        {
            // A null field is written with the values its constructor sets up, taken from a
            // temporary wrapper. If none can be made, the native type's default value is written.
            ScriptingObjectPtr wrapper = address ? LoadReference(address) : nullptr;
            if (!wrapper)
                wrapper = NewObjectWithConstructor(s.fieldClass); // written, the field stays null
            value = ScriptingToNative<Native>(wrapper);
        }
        transfer.Transfer(value, s.fieldName, s.metaFlags);
        if constexpr (kIsRead<TF>)
        {
            if (!address)
                return;
            if constexpr (kIsSafeRead<TF>)
                if (!transfer.DidReadLastTransfer())
                    return;
            // An existing wrapper is kept and just its native value overwritten, so other managed
            // references to it see the new content. A null field receives a new wrapper.
            StoreReference(address, NativeToScripting(value, LoadReference(address), s.fieldClass));
        }
    }
}

template <class TF, class Native>
void Transfer_SimpleNativeClass_Array(const SerializationCommandArguments& a, RuntimeSerializationCommandInfo& info)
{
    if constexpr (kIsRemap<TF>)
        return;
    else
    {
        TF& transfer = TransferOf<TF>(info);
        const StaticTransferFieldInfo& s = a.info;
        ArrayInfo& array = *info.arrayInfo;
        std::vector<Native> values;
        // Null elements are written as the native type's default value; the constructor is not run
        // for them, in contrast to the single field.
        if constexpr (kIsWrite<TF>)
            for (int32_t i = 0; array.array && i < array.count; ++i)
                values.push_back(
                    ScriptingToNative<Native>(LoadReference(ArrayData(array.array) + size_t(i) * sizeof(void*))));
        transfer.Transfer(values, s.fieldName, s.metaFlags);
        if constexpr (kIsRead<TF>)
        {
            if constexpr (kIsSafeRead<TF>)
                if (!transfer.DidReadLastTransfer())
                    return;
            ResizeArrayInfo(array, s.elementClass, int32_t(values.size()));
            for (size_t i = 0; array.array && i < values.size(); ++i)
            {
                // When the length is unchanged the slots still hold their wrappers, and these are
                // reused. A newly made array has null slots, so each gets its own wrapper.
                uint8_t* slot = ArrayData(array.array) + i * sizeof(void*);
                StoreReference(slot, NativeToScripting(values[i], LoadReference(slot), s.elementClass));
            }
        }
    }
}

// GUI styles: a simple native class whose references are remapped, with the
// style's after-read hook once its fields are read.
template <class TF>
void Transfer_GUIStyle_Single(const SerializationCommandArguments& a, RuntimeSerializationCommandInfo& info)
{
    TF& transfer = TransferOf<TF>(info);
    const StaticTransferFieldInfo& s = a.info;
    uint8_t* address = info.target.data ? info.target.FieldAddress(s.fieldOffset) : nullptr;
    if constexpr (kIsRemap<TF>)
    {
        if (!address)
            return;
        ScriptingObjectPtr wrapper = LoadReference(address);
        // The references sit in the native style behind the wrapper. They are remapped in a copy,
        // which is then copied back. A null field yields a default style, and the store then gives
        // the field a wrapper.
        GUIStyle style = ScriptingToNative<GUIStyle>(wrapper);
        transfer.Transfer(style, s.fieldName, s.metaFlags); // the nine references, flags pushed
        StoreReference(address, NativeToScripting(style, wrapper, s.fieldClass));
    }
    else
    {
        Transfer_SimpleNativeClass_Single<TF, GUIStyle>(a, info);
        if constexpr (kIsRead<TF>)
        {
            // Nothing has been transferred since the same test inside the call above, so it still
            // speaks of the style field. The hook is thus skipped when that call stored nothing.
            if constexpr (kIsSafeRead<TF>)
                if (!transfer.DidReadLastTransfer())
                    return;
            // The hook comes after the native value has been stored in the wrapper, so the managed
            // side sees the data just read.
            if (address)
                InitializeGUIStylePostDeserialize(LoadReference(address));
        }
    }
}

template <class TF>
void Transfer_GUIStyle_Array(const SerializationCommandArguments& a, RuntimeSerializationCommandInfo& info)
{
    TF& transfer = TransferOf<TF>(info);
    const StaticTransferFieldInfo& s = a.info;
    ArrayInfo& array = *info.arrayInfo;
    if constexpr (kIsRemap<TF>)
    {
        const int32_t count = array.array ? array.count : 0;
        std::vector<GUIStyle> styles;
        for (int32_t i = 0; i < count; ++i)
            styles.push_back(
                ScriptingToNative<GUIStyle>(LoadReference(ArrayData(array.array) + size_t(i) * sizeof(void*))));
        // The styles are transferred directly, without a field node that could carry the flags.
        // They are pushed around the whole loop instead, and the pop must stay paired with the
        // push.
        if (s.metaFlags)
            transfer.PushMetaFlag(s.metaFlags);
        for (GUIStyle& style : styles)
            style.Transfer(transfer);
        if (s.metaFlags)
            transfer.PopMetaFlag();
        for (int32_t i = 0; i < count; ++i)
        {
            // The copies go back into the slots of the same array. The remapped styles are
            // therefore in place even when the caller does not store the array again.
            uint8_t* slot = ArrayData(array.array) + size_t(i) * sizeof(void*);
            StoreReference(slot, NativeToScripting(styles[size_t(i)], LoadReference(slot), s.elementClass));
        }
    }
    else
    {
        Transfer_SimpleNativeClass_Array<TF, GUIStyle>(a, info);
        if constexpr (kIsRead<TF>)
        {
            if constexpr (kIsSafeRead<TF>)
                if (!transfer.DidReadLastTransfer())
                    return;
            // Null slots need no test here, because the hook function returns at once for a null
            // style.
            for (int32_t i = 0; array.array && i < array.count; ++i)
                InitializeGUIStylePostDeserialize(LoadReference(ArrayData(array.array) + size_t(i) * sizeof(void*)));
        }
    }
}

// Engine-object references.
template <class TF>
void TransferReferenceNode(TF& transfer, PPtr<Object>& reference, const char* name, ScriptingClassPtr klass,
                           uint32_t metaFlags)
{
    if constexpr (kIsTypeTree<TF>)
    {
        // The node's type name records the class the script declared, so a field of class
        // Texture2D becomes PPtr<$Texture2D>. The reference's own members are then transferred
        // inside that node.
        const core::string typeName = Format("PPtr<$%s>", klass ? scripting_class_get_name(klass) : "");
        transfer.BeginTransfer(name, typeName.c_str(), &reference, metaFlags);
        SerializeTraits<PPtr<Object>>::Transfer(reference, transfer);
        transfer.EndTransfer();
    }
    else if constexpr (kIsSafeRead<TF>)
    {
        // The tolerant reader asks with an empty class name, whatever class the field has. When
        // nothing is found the reference keeps its value, which is the null reference for the
        // callers here.
        if (transfer.BeginTransfer(name, "PPtr<$>", nullptr, true) == SafeBinaryRead::kNotFound)
            return;
        SerializeTraits<PPtr<Object>>::Transfer(reference, transfer);
        transfer.EndTransfer();
    }
    else
        transfer.Transfer(reference, name, metaFlags);
}

template <class TF>
void Transfer_OrreryEngineObject_Single(const SerializationCommandArguments& a, RuntimeSerializationCommandInfo& info)
{
    TF& transfer = TransferOf<TF>(info);
    const StaticTransferFieldInfo& s = a.info;
    uint8_t* address = info.target.data ? info.target.FieldAddress(s.fieldOffset) : nullptr;
    PPtr<Object> reference;
    // Writing and remapping start from the ID of the object now in the field. Reading starts from
    // a null reference and fills it from the data.
    if constexpr (kIsWrite<TF> || kIsRemap<TF>)
        if (address)
            reference.SetInstanceID(InstanceIDOfWrapper(LoadReference(address)));
    TransferReferenceNode(transfer, reference, s.fieldName, s.fieldClass, s.metaFlags);
    if constexpr (kIsRead<TF> || kIsRemap<TF>)
    {
        if (!address)
            return;
        if constexpr (kIsSafeRead<TF>)
            if (!transfer.DidReadLastTransfer())
                return;
        // Remapping stores as well: the ID may have changed, and the field must then point to the
        // wrapper of the new object. An ID of 0 stores null. The transfer flags pass on whether
        // this is a threaded load.
        StoreReference(address, TransferPPtrToMonoObject(reference.GetInstanceID(), transfer.GetFlags()));
    }
}

template <class TF>
void Transfer_OrreryEngineObject_Array(const SerializationCommandArguments& a, RuntimeSerializationCommandInfo& info)
{
    TF& transfer = TransferOf<TF>(info);
    const StaticTransferFieldInfo& s = a.info;
    ArrayInfo& array = *info.arrayInfo;
    std::vector<PPtr<Object>> references;
    if constexpr (kIsWrite<TF> || kIsRemap<TF>)
        for (int32_t i = 0; array.array && i < array.count; ++i)
            references.push_back(
                PPtr<Object>(InstanceIDOfWrapper(LoadReference(ArrayData(array.array) + size_t(i) * sizeof(void*)))));
    // The vector, array and element nodes are opened by hand so that the element node can name the
    // script's element class. One null reference is enough to describe the elements.
    if constexpr (kIsTypeTree<TF>)
    {
        int32_t size = 0;
        transfer.BeginTransfer(s.fieldName, "vector", nullptr, s.metaFlags);
        transfer.BeginArrayTransfer("Array", "Array", size, 0);
        PPtr<Object> element;
        TransferReferenceNode(transfer, element, "data", s.elementClass, 0);
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
        return;
    }
    else if constexpr (kIsRemap<TF>)
    {
        // The references are transferred one by one without flags of their own, so the field's
        // flags are pushed for the length of the loop.
        if (s.metaFlags)
            transfer.PushMetaFlag(s.metaFlags);
        for (PPtr<Object>& reference : references)
            transfer.Transfer(reference, "data");
        if (s.metaFlags)
            transfer.PopMetaFlag();
    }
    else if constexpr (kIsSafeRead<TF>)
    {
        // Returning here skips the resize below, so a field absent from the stored data keeps its
        // present array.
        if (transfer.BeginTransfer(s.fieldName, "vector", nullptr, true) == SafeBinaryRead::kNotFound)
            return;
        int32_t count = 0;
        if (transfer.BeginArrayTransfer("Array", "Array", count))
        {
            // Elements start as null references. One that is not found in the stored array
            // therefore ends up as a null slot, and the later elements keep their positions.
            references.resize(size_t(count));
            for (PPtr<Object>& reference : references)
                TransferReferenceNode(transfer, reference, "data", s.elementClass, 0);
            transfer.EndArrayTransfer();
        }
        transfer.EndTransfer();
    }
    else
        transfer.Transfer(references, s.fieldName, s.metaFlags);
    if constexpr (kIsRead<TF> || kIsRemap<TF>)
    {
        // Remapping needs no resize, because its references were collected from this same array
        // and match it in number.
        if constexpr (kIsRead<TF>)
            ResizeArrayInfo(array, s.elementClass, int32_t(references.size()));
        for (size_t i = 0; array.array && i < references.size(); ++i)
            StoreReference(ArrayData(array.array) + i * sizeof(void*),
                           TransferPPtrToMonoObject(references[i].GetInstanceID(), transfer.GetFlags()));
    }
}

// Nested serializable objects.
template <class TF>
void Transfer_ManagedObject_Single(const SerializationCommandArguments& a, RuntimeSerializationCommandInfo& info)
{
    TF& transfer = TransferOf<TF>(info);
    const StaticTransferFieldInfo& s = a.info;
    // The nested object's commands are taken from the queue before any early return. Left there,
    // they would be run by the enclosing object against its own target.
    SerializationCommandProvider children = info.provider->TakeChildren(s.childCommandCount);
    // The target is made before the tolerant reader looks for the field. A null class field
    // therefore receives a new instance even when the stored data lacks it.
    GeneralMonoObject target = GeneralMonoObjectToTransferFor(s, info);
    // Type trees and tolerant reading wrap the children in a node. Plain reading and writing add
    // nothing around them: the children's bytes follow one another as if they belonged to the
    // parent, so no null marker exists in the record.
    if constexpr (kIsTypeTree<TF>)
    {
        transfer.BeginTransfer(s.fieldName, s.typeName, nullptr, s.metaFlags);
        ExecuteSerializationCommands(children, &transfer, target);
        transfer.EndTransfer();
    }
    else if constexpr (kIsSafeRead<TF>)
    {
        if (transfer.BeginTransfer(s.fieldName, s.typeName, nullptr, true) == SafeBinaryRead::kNotFound)
            return;
        ExecuteSerializationCommands(children, &transfer, target);
        transfer.EndTransfer();
    }
    else if constexpr (kIsRemap<TF>)
    {
        // No node is opened when remapping, so the field's flags are pushed to cover the
        // references found in the children.
        if (s.metaFlags)
            transfer.PushMetaFlag(s.metaFlags);
        ExecuteSerializationCommands(children, &transfer, target);
        if (s.metaFlags)
            transfer.PopMetaFlag();
    }
    else
        ExecuteSerializationCommands(children, &transfer, target);
}

template <class TF>
void Transfer_ManagedObject_Array(const SerializationCommandArguments& a, RuntimeSerializationCommandInfo& info)
{
    TF& transfer = TransferOf<TF>(info);
    const StaticTransferFieldInfo& s = a.info;
    ArrayInfo& array = *info.arrayInfo;
    // One set of child commands serves all elements. It is taken from the queue up front, also for
    // an empty array, so the enclosing queue continues behind it.
    SerializationCommandProvider run = info.provider->TakeChildren(s.childCommandCount);
    auto runElements = [&](int32_t count)
    {
        for (int32_t i = 0; array.array && i < count; ++i)
        {
            // Each element starts at the first child command again; without this the second
            // element would find the commands already used up.
            run.Rewind();
            // Getting the target fills an empty class slot with a new instance. This happens while
            // writing too, so null elements are written with the values of a new object.
            ExecuteSerializationCommands(run, &transfer, ManagedArrayElementTarget(array.array, s.elementClass, i));
        }
    };
    if constexpr (kIsTypeTree<TF>)
    {
        int32_t size = 0;
        // The element class name labels both the field node and the element node. The tolerant
        // reader below builds the same name with the same fallback, and the two must stay alike
        // for the lookup to match.
        const char* elementName = s.elementClassName ? s.elementClassName : "Generic Mono";
        transfer.BeginTransfer(s.fieldName, elementName, nullptr, s.metaFlags);
        transfer.BeginArrayTransfer("Array", "Array", size, 0);
        transfer.BeginTransfer("data", elementName, nullptr, 0);
        GeneralMonoObject none;
        none.isObject = true;
        none.klass = s.elementClass;
        // The commands run once on a target without data, which describes the element type without
        // needing an array.
        ExecuteSerializationCommands(run, &transfer, none);
        transfer.EndTransfer();
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
    }
    else if constexpr (kIsStreamedRead<TF>)
    {
        int32_t count = 0;
        // The stored size of an element is not known here, so the check assumes at least one byte
        // for each. On failure the count is zero, and the field gets an empty array.
        ReadCheckedCount(transfer, count);
        ResizeArrayInfo(array, s.elementClass, count);
        runElements(array.array ? count : 0);
    }
    else if constexpr (kIsWrite<TF>)
    {
        // The count comes first and the elements follow it directly, which is the order the
        // exact-layout reader expects.
        int32_t count = array.count < 0 ? 0 : array.count;
        transfer.TransferBasicData(count);
        runElements(count);
    }
    else if constexpr (kIsSafeRead<TF>)
    {
        const char* elementName = s.elementClassName ? s.elementClassName : "Generic Mono";
        if (transfer.BeginTransfer(s.fieldName, elementName, nullptr, true) == SafeBinaryRead::kNotFound)
            return;
        int32_t count = 0;
        if (transfer.BeginArrayTransfer("Array", "Array", count))
        {
            // Rebuilt to the stored length: nothing is carried over from a longer or shorter array.
            if (array.count != count || !array.array)
            {
                array.array = NewManagedArray(s.elementClass, count);
                array.count = array.array ? count : 0;
            }
            for (int32_t i = 0; array.array && i < count; ++i)
            {
                run.Rewind();
                // The element's object is made before its node is looked up, so a slot keeps an
                // instance even if the stored element does not match.
                GeneralMonoObject element = ManagedArrayElementTarget(array.array, s.elementClass, i);
                if (transfer.BeginTransfer("data", elementName, nullptr, true) == SafeBinaryRead::kNotFound)
                    continue;
                ExecuteSerializationCommands(run, &transfer, element);
                transfer.EndTransfer();
            }
            transfer.EndArrayTransfer();
        }
        transfer.EndTransfer();
    }
    else if constexpr (kIsRemap<TF>)
    {
        if (s.metaFlags)
            transfer.PushMetaFlag(s.metaFlags);
        runElements(array.count);
        if (s.metaFlags)
            transfer.PopMetaFlag();
    }
}

// Arrays and lists: wraps the field, runs the element function, stores the array back.
template <class TF>
void TransferField_LinearCollection(const SerializationCommandArguments& a, RuntimeSerializationCommandInfo& info)
{
    TF& transfer = TransferOf<TF>(info);
    const StaticTransferFieldInfo& s = a.info;
    // Reading and remapping fill a null list; writing and type trees leave the field as it is.
    constexpr bool kCreatesList = kIsRead<TF> || kIsRemap<TF>;
    // From here on arrays and lists are handled alike: the struct knows where the array lives and
    // what has to be updated with it.
    LinearCollectionField collection(info.target, s, kCreatesList);
    ArrayInfo array = collection.GetArray();
    // A null collection is treated as an empty one, so the record holds a count of zero and does
    // not tell the two apart. When writing, the new array serves just this call and is not stored.
    if constexpr (kIsWrite<TF> || kIsRemap<TF>)
        if (!array.array)
        {
            array.array = NewManagedArray(s.elementClass, 0);
            array.count = 0;
        }
    // The copy limits the array pointer to this call. The command provider is shared through its
    // pointer, so child commands taken by the element function also advance the caller's queue.
    RuntimeSerializationCommandInfo element = info;
    element.arrayInfo = &array;
    s.arrayTransferFunction(a, element);
    bool store = kIsRead<TF>;
    // A remap that just visits references leaves the collection field alone; one that reads puts
    // the array back.
    if constexpr (kIsRemap<TF>)
        store = transfer.IsReading();
    // A count of -1 is treated as having no result. A null array that the tolerant reader did not
    // find thus stays out of the field.
    if (store && array.count != -1 && info.target.data)
        collection.SetArray(array);
}

// ISerializationCallbackReceiver callbacks.
template <class TF> void InvokeMethod(const SerializationCommandArguments& a, RuntimeSerializationCommandInfo& info)
{
    TF& transfer = TransferOf<TF>(info);
    if constexpr (kIsTypeTree<TF>)
        return;
    else
    {
        // The flag belongs to the running transfer and not to the queue, so one cached queue
        // serves calls with and without callbacks.
        const bool suppressed = (transfer.GetFlags() & kDontInvokeSerializationCallbacks) != 0;
        bool run = false;
        // The queue may hold both callbacks, and the transfer kind picks one. Reading runs the one
        // that rebuilds state from the fields, writing the one that prepares the fields. Remapping
        // can run both: the first before the references are visited unless suppressed, the second
        // when the remap is reading, whatever the suppression flag says.
        if constexpr (kIsRead<TF>)
            run = a.isAfterDeserializeCall && !suppressed;
        else if constexpr (kIsWrite<TF>)
            run = a.isBeforeSerializeCall && !suppressed;
        else if constexpr (kIsRemap<TF>)
            run = a.isAfterDeserializeCall ? transfer.IsReading() : !suppressed;
        if (run)
            InvokeCallback(a, info.target);
    }
}

template <class TF> struct RowTable
{
    TransferFunctionScriptingTraits& traits;

    template <class T> void Plain(ScriptingClassPtr klass, uint32_t metaFlags, bool fixedBuffer)
    {
        // The size of T is handed over as the expected layout, so pairing a class with a struct of
        // another size gets the row refused with an error.
        AddCommandGroup(traits, klass, &Transfer_Blittable_Single<TF, T>, &Transfer_Blittable_Array<TF, T>,
                        fixedBuffer ? &Transfer_Blittable_FixedBuffer<TF, T> : nullptr, metaFlags, false,
                        int32_t(sizeof(T)));
    }
    void Add(ScriptingClassPtr klass, SerializationCommandFunction single, SerializationCommandFunction array,
             bool containsReferences = false)
    {
        // These classes are reached through references, so there is no plain layout to check, and
        // they cannot be elements of a fixed buffer.
        AddCommandGroup(traits, klass, single, array, nullptr, 0, containsReferences);
    }
};

// The rows, in their registration order; rows whose class this system lacks are left out.
template <class TF> void InitializeTransferFunctionScriptingTraitsFor(TransferFunctionScriptingTraits& traits)
{
    // The class lookups give null for a missing class, and adding a row for null does nothing, so
    // no test is needed per row.
    RowTable<TF> t{traits};
    t.template Plain<int32_t>(CorlibClass("Int32"), 0, true);
    // Boolean moves as one raw byte, like Byte further down, but has a row of its own because its
    // meta flags differ. Char and UInt16 are split in the same way.
    t.template Plain<uint8_t>(CorlibClass("Boolean"), 0x100, true);
    t.template Plain<float>(CorlibClass("Single"), 0, true);
    t.Add(CorlibClass("String"), &Transfer_String_Single<TF>, &Transfer_String_Array<TF>);
    // The structs get no fixed-buffer function, because C# allows fixed buffers of primitive types
    // only.
    t.template Plain<ScriptVector3>(EngineClass("Vector3"), 0, false);
    t.template Plain<ScriptVector3Int>(EngineClass("Vector3Int"), 0, false);
    t.template Plain<ScriptVector2>(EngineClass("Vector2"), 0, false);
    t.template Plain<ScriptVector2Int>(EngineClass("Vector2Int"), 0, false);
    t.template Plain<ScriptQuaternion>(EngineClass("Quaternion"), 0, false);
    t.template Plain<ScriptColor>(EngineClass("Color"), 0, false);
    t.template Plain<ScriptBounds>(EngineClass("Bounds"), 0, false);
    t.template Plain<ScriptBoundsInt>(EngineClass("BoundsInt"), 0, false);
    t.template Plain<uint8_t>(CorlibClass("Byte"), 0, true);
    t.template Plain<int16_t>(CorlibClass("Int16"), 0, true);
    t.template Plain<int64_t>(CorlibClass("Int64"), 0, true);
    t.template Plain<uint16_t>(CorlibClass("Char"), 0x2000000, true);
    t.template Plain<ScriptVector4>(EngineClass("Vector4"), 0, false);
    t.template Plain<ScriptRect>(EngineClass("Rect"), 0, false);
    t.template Plain<ScriptRectInt>(EngineClass("RectInt"), 0, false);
    t.template Plain<ScriptMatrix4x4>(EngineClass("Matrix4x4"), 0, false);
    t.template Plain<ScriptColor32>(EngineClass("Color32"), 0, false);
    t.template Plain<ScriptLayerMask>(EngineClass("LayerMask"), 0, false);
    t.template Plain<ScriptPropertyName>(EngineClass("PropertyName"), 0, false);
    t.Add(EngineClass("AnimationCurve"), &Transfer_SimpleNativeClass_Single<TF, AnimationCurve>,
          &Transfer_SimpleNativeClass_Array<TF, AnimationCurve>);
    t.Add(EngineClass("Gradient"), &Transfer_SimpleNativeClass_Single<TF, Gradient>,
          &Transfer_SimpleNativeClass_Array<TF, Gradient>);
    t.Add(EngineClass("RectOffset"), &Transfer_SimpleNativeClass_Single<TF, RectOffset>,
          &Transfer_SimpleNativeClass_Array<TF, RectOffset>);
    t.template Plain<int8_t>(CorlibClass("SByte"), 0, true);
    t.template Plain<uint16_t>(CorlibClass("UInt16"), 0, true);
    t.template Plain<uint32_t>(CorlibClass("UInt32"), 0, true);
    t.template Plain<uint64_t>(CorlibClass("UInt64"), 0, true);
    t.template Plain<double>(CorlibClass("Double"), 0, true);
    // Only with the immediate-mode GUI module: its style holds texture and font references.
    if (IIMGUI* gui = GetIIMGUI())
        t.Add(gui->GetGUIStyleScriptingClass(), &Transfer_GUIStyle_Single<TF>, &Transfer_GUIStyle_Array<TF>, true);
    // These two are set once per table and not per class: collections reach the element functions
    // through the first, and callback commands run through the second.
    traits.linearCollectionFunction = &TransferField_LinearCollection<TF>;
    traits.invokeMethodFunction = &InvokeMethod<TF>;
    // References to engine objects share one group, marked as holding references, instead of a row
    // per class.
    traits.engineObjectGroup.klass = GetScriptFieldClasses().object;
    traits.engineObjectGroup.singleValueFunction = &Transfer_OrreryEngineObject_Single<TF>;
    traits.engineObjectGroup.arrayFunction = &Transfer_OrreryEngineObject_Array<TF>;
    traits.engineObjectGroup.containsReferences = true;
    // No class is set for nested objects, because their content is described by child commands and
    // the same two functions serve any serializable class.
    traits.managedObjectGroup.singleValueFunction = &Transfer_ManagedObject_Single<TF>;
    traits.managedObjectGroup.arrayFunction = &Transfer_ManagedObject_Array<TF>;
}

template <class TF> void CreateAndAddScriptingTraitsToCacheFor(uint8_t kind)
{
    // The table is handed to the cache by pointer and is not freed here, so it has to stay valid
    // for as long as queues are built from it.
    TransferFunctionScriptingTraits* traits = new TransferFunctionScriptingTraits();
    InitializeTransferFunctionScriptingTraitsFor<TF>(*traits);
    AddTransferFunctionScriptingTraitsToCache(kind, traits);
}

template <class TF>
void RunScriptingObjectQueue(TF& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass, MonoScriptCache* cache,
                             TransferRequestSignature signature)
{
    // Type trees stop here as well: without an instance no script fields are described, just as
    // none are written.
    if (!instance || !klass)
        return;
    bool warned = false;
    // The class cache is asked first. If it has no queue for this signature, one is built for the
    // call; the smart pointer keeps it alive until the commands have run.
    const SerializationCommandArray* commands = FindCommandsInCache(cache, signature, warned);
    std::unique_ptr<SerializationCommandArray> temporary;
    if (!commands)
    {
        temporary.reset(BuildTemporaryQueue(klass, signature));
        commands = temporary.get();
    }
    // No queue at all means that no script data is transferred, and the call ends without an error
    // of its own.
    if (commands)
        ExecuteSerializationCommands(*commands, &transfer, GeneralMonoObject::ForObject(instance, klass));
}
} // namespace

void AddCommonTransferFunctionsToScriptingTraitsCache()
{
    // The class handles must be filled first: the rows below copy the engine object class from
    // them, and recognising lists depends on them too.
    FillScriptFieldClasses();
    CreateAndAddScriptingTraitsToCacheFor<StreamedBinaryRead>(kStreamedBinaryReadType);
    // The exact-layout reader swaps bytes by its flags: the same functions serve both orders.
    CreateAndAddScriptingTraitsToCacheFor<StreamedBinaryRead>(kStreamedBinaryReadSwappedType);
    CreateAndAddScriptingTraitsToCacheFor<StreamedBinaryWrite>(kStreamedBinaryWriteType);
    CreateAndAddScriptingTraitsToCacheFor<GenerateTypeTreeTransfer>(kGenerateTypeTreeType);
    CreateAndAddScriptingTraitsToCacheFor<RemapPPtrTransfer>(kRemapPPtrType);
    CreateAndAddScriptingTraitsToCacheFor<SafeBinaryRead>(kSafeBinaryReadType);
}

bool AreScriptFieldTablesRegistered()
{
    // One kind is tested for all six, since a single call registers them together.
    return GetScriptingTraitsForTransferType(kStreamedBinaryReadType) != nullptr;
}

void TransferScriptingObject(StreamedBinaryRead& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                             MonoScriptCache* cache)
{
    // A byte-swapped read has no cached queue: it builds one for the call.
    if (transfer.GetFlags() & kSwapEndianess)
    {
        // The signature names the swapped kind, whose table holds the same functions as the normal
        // one. The queue belongs to this call and is freed on return, so repeated swapped reads
        // build it again.
        std::unique_ptr<SerializationCommandArray> queue(
            BuildTemporaryQueue(klass, {kStreamedBinaryReadSwappedType, 0}));
        if (queue && instance)
            ExecuteSerializationCommands(*queue, &transfer, GeneralMonoObject::ForObject(instance, klass));
        return;
    }
    RunScriptingObjectQueue(transfer, instance, klass, cache, {kStreamedBinaryReadType, 0});
}

void TransferScriptingObject(StreamedBinaryWrite& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                             MonoScriptCache* cache)
{
    RunScriptingObjectQueue(transfer, instance, klass, cache, {kStreamedBinaryWriteType, 0});
}

void TransferScriptingObject(SafeBinaryRead& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                             MonoScriptCache* cache)
{
    RunScriptingObjectQueue(transfer, instance, klass, cache, {kSafeBinaryReadType, 0});
}

void TransferScriptingObject(GenerateTypeTreeTransfer& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                             MonoScriptCache* cache)
{
    RunScriptingObjectQueue(transfer, instance, klass, cache, {kGenerateTypeTreeType, 0});
}

void TransferScriptingObject(RemapPPtrTransfer& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                             MonoScriptCache* cache)
{
    // Remapping passes 1 as the second part of its signature where the other kinds pass 0. The
    // whole signature goes into the cache lookup and the temporary build, so both must receive the
    // same one.
    RunScriptingObjectQueue(transfer, instance, klass, cache, {kRemapPPtrType, 1});
}
