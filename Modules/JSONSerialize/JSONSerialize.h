#pragma once
// The two JSON transfer kinds: JSONRead parses a whole text once into a
// document and fills values from it by key; JSONWrite builds a document value
// by value and turns it into text. The engine's Transfer functions run on them
// as on the binary kinds, so engine values and records read and write JSON.
//
//   JSONWrite writer(0);
//   writer.Transfer(count, "count");              // {"count":3,...}
//   writer.Transfer(position, "position");        // a composite: {"x":..,"y":..,"z":..}
//   core::string text;
//   writer.OutputToString(text);                  // compact; true: four-space indent
//
//   JSONRead reader(text.c_str(), 0);
//   reader.Transfer(count, "count");              // an absent key leaves the value
//   if (reader.DidReadLastProperty()) ...
//
// Unparsable text (also a document nested deeper than kMaxDepth) reads as an
// empty document, silently. Threads: one instance per thread, no locks; the
// global name-conversion table is only read.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/SerializeTraits.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>
#include <type_traits>
#include <vector>

#define RAPIDJSON_HAS_STDSTRING 0
#include <rapidjson/document.h>

// Every block 16-byte aligned under TempAlloc; freed one by one.
class JSONAllocator
{
public:
    static const bool kNeedFree = true;
    void* Malloc(size_t size);
    void* Realloc(void* original, size_t originalSize, size_t newSize);
    static void Free(void* pointer);
};

// A document's values come from a pool over JSONAllocator blocks, released
// together with the document: no value is freed on its own, and freeing a
// deep tree walks nothing.
typedef rapidjson::MemoryPoolAllocator<JSONAllocator> JSONPoolAllocator;
typedef rapidjson::GenericValue<rapidjson::UTF8<>, JSONPoolAllocator> JSONValue;
typedef rapidjson::GenericDocument<rapidjson::UTF8<>, JSONPoolAllocator, JSONAllocator> JSONDocument;

// Transfer meta flags the JSON kinds act on.
enum : uint32_t
{
    kJSONInstructionLeaveOutFlagged = 0x2,
    kJSONInstructionReferencesAsFileIDs = 0x1,
    kJSONMetaLeftOut = 0x80000,
    kJSONMetaBoolean = 0x100,
    kJSONMetaHex64 = 0x1000000
};

namespace json_detail
{
template <class T> struct IsArray : std::false_type
{
};
template <class T, size_t A> struct IsArray<dynamic_array<T, A>> : std::true_type
{
    typedef T Element;
};
template <class T, class A> struct IsArray<std::vector<T, A>> : std::true_type
{
    typedef T Element;
};
template <class T> struct IsString : std::false_type
{
};
template <class S> struct IsString<core::basic_string<char, S>> : std::true_type
{
};
template <class T> constexpr bool kIsScalar = std::is_arithmetic_v<T> || std::is_enum_v<T>;

// The JSON shapes of value types that have no serialized form of their own.
template <class T> struct Shape : std::false_type
{
};
template <> struct Shape<Vector4f> : std::true_type
{
    static const char* Name() { return "Vector4f"; }
    template <class F> static void Transfer(Vector4f& v, F& t)
    {
        t.Transfer(v.x, "x");
        t.Transfer(v.y, "y");
        t.Transfer(v.z, "z");
        t.Transfer(v.w, "w");
    }
};
template <> struct Shape<RectT<float>> : std::true_type
{
    static const char* Name() { return "Rectf"; }
    template <class F> static void Transfer(RectT<float>& r, F& t)
    {
        t.SetVersion(2);
        t.Transfer(r.x, "x");
        t.Transfer(r.y, "y");
        t.Transfer(r.width, "width");
        t.Transfer(r.height, "height");
    }
};
template <> struct Shape<RectT<int>> : std::true_type
{
    static const char* Name() { return "RectInt"; }
    template <class F> static void Transfer(RectT<int>& r, F& t)
    {
        t.Transfer(r.x, "x");
        t.Transfer(r.y, "y");
        t.Transfer(r.width, "width");
        t.Transfer(r.height, "height");
    }
};
template <> struct Shape<ColorRGBA32> : std::true_type
{
    static const char* Name() { return "ColorRGBA"; }
    template <class F> static void Transfer(ColorRGBA32& c, F& t)
    {
        t.Transfer(c.r, "r");
        t.Transfer(c.g, "g");
        t.Transfer(c.b, "b");
        t.Transfer(c.a, "a");
    }
};
template <> struct Shape<Matrix4x4f> : std::true_type
{
    static const char* Name() { return "Matrix4x4f"; }
    template <class F> static void Transfer(Matrix4x4f& m, F& t)
    {
        static const char* const kKeys[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                              "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                t.Transfer(m.Get(row, column), kKeys[row * 4 + column]);
    }
};

// References held in native records (a style's font and background textures):
// {"instanceID": id}, stored as read without resolving the object.
template <class T> struct IsInstanceIDReference : std::false_type
{
};
template <> struct IsInstanceIDReference<PPtr<gui_style_detail::Texture2DName>> : std::true_type
{
};
template <> struct IsInstanceIDReference<PPtr<gui_style_detail::FontName>> : std::true_type
{
};

template <class T> const char* TypeName()
{
    if constexpr (IsArray<T>::value)
        return "vector";
    else if constexpr (IsString<T>::value)
        return "string";
    else if constexpr (std::is_enum_v<T>)
        return "int";
    else if constexpr (Shape<T>::value)
        return Shape<T>::Name();
    else
        return SerializeTraits<T>::GetTypeString();
}
// Values whose type name is known only at run time (script classes) answer it themselves.
template <class T> const char* TypeNameOf(const T& data)
{
    if constexpr (requires { data.JSONTypeName(); })
        return data.JSONTypeName();
    else
        return TypeName<T>();
}
} // namespace json_detail

class JSONRead
{
public:
    enum
    {
        kMaxDepth = 512 // deeper documents count as unparsable: nothing recurses without bound
    };
    struct MetaFlagAndVersion
    {
        int32_t version;
        int32_t metaFlags;
    };

    JSONRead(const char* text, uint32_t instructionFlags, bool inSitu = false);
    JSONRead(const JSONRead&) = delete;
    JSONRead& operator=(const JSONRead&) = delete;

    bool IsReading() const { return true; }
    bool IsWriting() const { return false; }
    uint32_t GetFlags() const { return m_Flags; }
    bool DidReadLastProperty() const { return m_DidRead; }
    bool IsParsed() const { return m_Parsed; }
    void Align() {}
    void SetVersion(int) {}
    int GetDataVersion();
    bool IsOldVersion(int version) { return GetDataVersion() == version; }
    bool IsCurrentVersion() { return true; }
    bool IsVersionSmallerOrEqual(int version) { return GetDataVersion() <= version; }

    template <class T> void Transfer(T& data, const char* key, uint32_t metaFlags = 0, bool = false);
    template <class C> void TransferSTLStyleArray(C& container, uint32_t metaFlags = 0);
    template <class T> void TransferBasicData(T& data) { Convert(data); }
    template <class T> void TransferBase(T& data) { SerializeTraits<T>::Transfer(data, *this); }

    // The member of the current node (or the next array element), without name conversion.
    const JSONValue* GetValueNodeForKey(const char* key) { return GetValueForKey(m_CurrentNode, key); }
    const JSONValue* GetValueForKey(const JSONValue* node, const char* key);
    const JSONValue* GetValueForKeyWithNameConversion(const JSONValue* node, const char* key);
    const JSONValue* GetCurrentNode() const { return m_CurrentNode; }
    int32_t GetMetaFlags() const { return m_Stack.back().metaFlags; }

    // One value of the current node (scalar rules).
    void Convert(int32_t& v);
    void Convert(int16_t& v);
    void Convert(uint16_t& v);
    void Convert(uint8_t& v);
    void Convert(int8_t& v);
    void Convert(char& v);
    void Convert(uint32_t& v);
    void Convert(int64_t& v);
    void Convert(uint64_t& v);
    void Convert(float& v);
    void Convert(double& v);
    void Convert(bool& v);
    template <class S> void Convert(core::basic_string<char, S>& text)
    {
        core::string value;
        TransferStringData(value);
        text.assign(value.c_str(), value.size());
    }
    void TransferStringData(core::string& text);
    // The version-2 form holds float colours; the older one packed colours.
    void Convert(Gradient& gradient);
    template <class T> void Convert(T& data);

    // Runs visit with node as the current node (and typeName as the current type
    // name), for values that walk a node's members or elements themselves.
    template <class F> void VisitNode(const JSONValue* node, const char* typeName, F&& visit)
    {
        const JSONValue* current = m_CurrentNode;
        const char* currentTypeName = m_TypeName;
        m_CurrentNode = node;
        m_TypeName = typeName;
        m_ArrayCursor.push_back(0);
        visit();
        m_ArrayCursor.pop_back();
        m_CurrentNode = current;
        m_TypeName = currentTypeName;
    }
    // Logs "Unexpected node type.".
    void ReportUnexpectedNode();

private:
    const JSONValue* FindForRead(const char* key, uint32_t metaFlags, bool& found);

    uint32_t m_Flags;
    const char* m_TypeName = nullptr;
    bool m_DidRead = false;
    bool m_Parsed = false;
    const JSONValue* m_CurrentNode;
    dynamic_array<MetaFlagAndVersion> m_Stack{kMemTempAlloc};
    JSONDocument m_Document;
    dynamic_array<uint32_t> m_ArrayCursor{kMemTempAlloc};
};

class JSONWrite
{
public:
    enum : size_t
    {
        kPoolChunkSize = 16 * 1024
    };
    explicit JSONWrite(uint32_t instructionFlags);
    JSONWrite(const JSONWrite&) = delete;
    JSONWrite& operator=(const JSONWrite&) = delete;

    bool IsReading() const { return false; }
    bool IsWriting() const { return true; }
    uint32_t GetFlags() const { return m_Flags; }
    void Align() {}
    bool IsOldVersion(int) const { return false; }
    bool IsCurrentVersion() const { return true; }
    bool IsVersionSmallerOrEqual(int) const { return false; }
    // Adds "serializedVersion" as a decimal string to the current node.
    void SetVersion(int version);

    template <class T> void Transfer(T& data, const char* key, uint32_t metaFlags = 0, bool = false);
    template <class C> void TransferSTLStyleArray(C& container, uint32_t metaFlags = 0);
    template <class T> void TransferBasicData(T& data) { Emit(data); }
    template <class T> void TransferBase(T& data) { SerializeTraits<T>::Transfer(data, *this); }
    void TransferStringToCurrentNode(const char* text);
    // Moves the value into the parent: appended to an array, added as a member to an object.
    void AppendToNode(JSONValue& parent, const char* key, JSONValue& value);
    void OutputToString(core::string& output, bool pretty = false) const;

    void Emit(int32_t v) { m_CurrentNode->SetInt(v); }
    void Emit(int16_t v) { m_CurrentNode->SetInt(v); }
    void Emit(int8_t v) { m_CurrentNode->SetInt(v); }
    void Emit(char v) { m_CurrentNode->SetInt(v); }
    void Emit(uint16_t v) { m_CurrentNode->SetUint(v); }
    void Emit(uint8_t v);
    void Emit(uint32_t v) { m_CurrentNode->SetUint(v); }
    void Emit(int64_t v);
    void Emit(uint64_t v);
    void Emit(float v) { Emit(double(v)); }
    void Emit(double v) { m_CurrentNode->SetDouble(v == 0.0 ? 0.0 : v); } // -0.0 as 0.0
    void Emit(bool v) { m_CurrentNode->SetBool(v); }
    template <class S> void Emit(const core::basic_string<char, S>& text) { TransferStringToCurrentNode(text.c_str()); }
    template <class T> void Emit(T& data);

    JSONValue& GetRoot() { return m_Document; }

private:
    uint32_t m_Flags;
    dynamic_array<int32_t> m_MetaFlags{kMemTempAlloc};
    JSONValue* m_CurrentNode;
    JSONAllocator m_BlockAllocator;
    JSONPoolAllocator m_Allocator{kPoolChunkSize, &m_BlockAllocator};
    JSONDocument m_Document;
};

// ---- Templates ---------------------------------------------------------------------------------

template <class T> void JSONRead::Convert(T& data)
{
    if constexpr (std::is_enum_v<T>)
    {
        int32_t value = int32_t(data);
        Convert(value);
        data = T(value);
    }
    else if constexpr (json_detail::IsArray<T>::value)
        TransferSTLStyleArray(data);
    else if constexpr (json_detail::Shape<T>::value)
        json_detail::Shape<T>::Transfer(data, *this);
    else if constexpr (json_detail::IsInstanceIDReference<T>::value)
    {
        int32_t id = 0;
        Transfer(id, "instanceID");
        data.SetInstanceID(id);
    }
    else if constexpr (requires { data.ReadJSON(*this); })
        data.ReadJSON(*this);
    else
        SerializeTraits<T>::Transfer(data, *this);
}

template <class T> void JSONRead::Transfer(T& data, const char* key, uint32_t metaFlags, bool)
{
    m_DidRead = false;
    if ((metaFlags & kJSONMetaLeftOut) != 0 && (m_Flags & kJSONInstructionLeaveOutFlagged) != 0)
        return;
    if (key != nullptr && (m_CurrentNode == nullptr || !m_CurrentNode->IsObject()))
        return;
    const JSONValue* parent = m_CurrentNode;
    const JSONValue* found = GetValueForKeyWithNameConversion(parent, key);
    const char* typeName = m_TypeName;
    m_CurrentNode = found;
    m_TypeName = json_detail::TypeNameOf(data);
    if (found != nullptr)
    {
        m_Stack.push_back(MetaFlagAndVersion{-1, int32_t(uint32_t(m_Stack.back().metaFlags) | metaFlags)});
        Convert(data);
        m_Stack.pop_back();
        m_DidRead = true;
    }
    m_CurrentNode = parent;
    m_TypeName = typeName;
}

template <class C> void JSONRead::TransferSTLStyleArray(C& container, uint32_t)
{
    const JSONValue* array = m_CurrentNode;
    if (array == nullptr)
        return;
    if (array->IsNull())
    {
        container.clear();
        return;
    }
    if (!array->IsArray())
    {
        ReportUnexpectedNode();
        return;
    }
    typedef typename json_detail::IsArray<C>::Element Element;
    const size_t count = array->Size();
    if constexpr (requires { container.resize_initialized(count); })
        container.resize_initialized(count); // new elements cleared
    else
        container.resize(count);
    const char* typeName = m_TypeName;
    for (size_t i = 0; i < count; ++i)
    {
        m_CurrentNode = &(*array)[rapidjson::SizeType(i)];
        m_TypeName = json_detail::TypeName<Element>();
        Convert(container[i]);
    }
    m_CurrentNode = array;
    m_TypeName = typeName;
}

template <class T> void JSONWrite::Emit(T& data)
{
    if constexpr (std::is_enum_v<T>)
        Emit(int32_t(data));
    else if constexpr (json_detail::IsString<T>::value)
        TransferStringToCurrentNode(data.c_str());
    else if constexpr (json_detail::IsArray<T>::value)
        TransferSTLStyleArray(data);
    else if constexpr (json_detail::Shape<T>::value)
        json_detail::Shape<T>::Transfer(data, *this);
    else if constexpr (json_detail::IsInstanceIDReference<T>::value)
    {
        int32_t id = data.GetInstanceID();
        Transfer(id, "instanceID");
    }
    else if constexpr (requires { data.WriteJSON(*this); })
        data.WriteJSON(*this);
    else
        SerializeTraits<T>::Transfer(data, *this);
}

template <class T> void JSONWrite::Transfer(T& data, const char* key, uint32_t metaFlags, bool)
{
    if ((metaFlags & kJSONMetaLeftOut) != 0 && (m_Flags & kJSONInstructionLeaveOutFlagged) != 0)
        return;
    m_MetaFlags.push_back(int32_t(uint32_t(m_MetaFlags.back()) | metaFlags));
    JSONValue* parent = m_CurrentNode;
    JSONValue value(rapidjson::kObjectType);
    m_CurrentNode = &value;
    Emit(data);
    AppendToNode(*parent, key, value);
    m_MetaFlags.pop_back();
    m_CurrentNode = parent;
}

template <class C> void JSONWrite::TransferSTLStyleArray(C& container, uint32_t metaFlags)
{
    m_CurrentNode->SetArray();
    for (auto& element : container)
        Transfer(element, "data", metaFlags);
}
