#pragma once
// Reads a record whose layout is described by a stored TypeTree that may differ
// from the running class: fields are matched by name (or by a former name),
// missing fields keep the object's values, extra stored fields are skipped and
// fields stored with another basic type go through a registered converter.
//
//   SafeBinaryRead transfer;
//   CachedReader& reader = transfer.Init(storedTree.Root(), start, size, flags, label);
//   reader.InitRead(cacher, start, size);
//   object->Reset();
//   object->VirtualRedirectTransfer(transfer);      // opens "Base", then the class's Transfer
//   size_t end = reader.End();                      // the stored record's end, by its tree
//
// After the outermost field is closed the reader stands at the end of the record
// as the stored tree describes it, so the caller checks the consumed size the same
// way as after an exact-layout read. Element counts are checked against the bytes
// left in the record before a container is resized.
//
// Converters and former field names are registered at start-up, before loading:
//
//   SafeBinaryRead::InitializeStdConverters();
//   RegisterAllowNameConversion("MeshFilter", "m_LodMesh", "m_Mesh");
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/SerializeTraits.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Serialize/CachedReader.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Serialize/TransferSwap.h"
#include "Runtime/Serialize/TypeTree.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <type_traits>
#include <utility>

class SafeBinaryRead;

// Reads the current field (stored with another type) into data, which has the
// requested type; false when nothing was converted.
typedef bool ConversionFunction(void* data, SafeBinaryRead& transfer);

namespace safe_binary_read_detail
{
struct CStringLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};
struct CStringPairLess
{
    bool operator()(const std::pair<const char*, const char*>& a, const std::pair<const char*, const char*>& b) const
    {
        const int first = std::strcmp(a.first, b.first);
        return first != 0 ? first < 0 : std::strcmp(a.second, b.second) < 0;
    }
};

template <class Container> void Resize(Container& data, size_t count)
{
    if constexpr (requires { data.resize_initialized(count); })
        data.resize_initialized(count);
    else
        data.resize(count);
}
} // namespace safe_binary_read_detail

// Former field names per (class type name, current field name).
class AllowNameConversions
{
public:
    typedef std::set<const char*, safe_binary_read_detail::CStringLess, stl_allocator<const char*, kMemSerialization>>
        OldNames;

    // copyNames: keep copies of the texts (under "Serialization") instead of the caller's pointers.
    explicit AllowNameConversions(bool copyNames = false);
    ~AllowNameConversions();
    AllowNameConversions(const AllowNameConversions&) = delete;
    AllowNameConversions& operator=(const AllowNameConversions&) = delete;

    void Add(const char* typeName, const char* oldName, const char* newName);
    // Null when the field has no former names.
    const OldNames* Find(const char* typeName, const char* newName) const;
    bool OwnsNames() const { return m_CopyNames; }

private:
    typedef std::pair<const char*, const char*> Key;
    typedef std::map<Key, OldNames, safe_binary_read_detail::CStringPairLess,
                     stl_allocator<std::pair<const Key, OldNames>, kMemSerialization>>
        Table;

    const char* Keep(const char* text);

    Table m_Table;
    dynamic_array<char*> m_OwnedNames;
    bool m_CopyNames;
};

// Adds to the global table (or to the given one).
void RegisterAllowNameConversion(const char* typeName, const char* oldName, const char* newName);
void RegisterAllowNameConversion(AllowNameConversions& table, const char* typeName, const char* oldName,
                                 const char* newName);
const AllowNameConversions::OldNames* GetAllowNameConversions(const AllowNameConversions* table, const char* typeName,
                                                              const char* newName);
// Null before start-up and after shut-down.
AllowNameConversions* GetGlobalAllowNameConversions();

class SafeBinaryRead
{
public:
    // One per open field.
    struct StackedInfo
    {
        TypeTreeIterator type;       // the stored node
        const char* currentTypeName; // the type name the class asked for
        int64_t bytePosition;        // absolute
        int version;                 // declared by the class (SetVersion), 1 by default
        int64_t cachedBytePosition;  // where the search for the next child starts
        TypeTreeIterator cachedIterator;
    };
    // One per open array.
    struct ArrayPositionInfo
    {
        int32_t arrayPosition; // next element to read
        int64_t cachedBytePosition;
        int32_t cachedArrayPosition; // 0x7FFFFFFF: none located yet
    };

    // BeginTransfer results.
    enum
    {
        kNotFound = 0,
        kMatchesType = 1,
        kFastPathMatchesType = 2,
        kNeedConversion = -1
    };

    SafeBinaryRead();
    ~SafeBinaryRead();
    SafeBinaryRead(const SafeBinaryRead&) = delete;
    SafeBinaryRead& operator=(const SafeBinaryRead&) = delete;

    // Returns the reader, which the caller attaches with InitRead over the same range.
    CachedReader& Init(const TypeTreeIterator& root, int64_t start, int64_t size, uint32_t flags,
                       MemLabelId label = kMemBaseObject);

    uint32_t GetFlags() const { return m_Flags; }
    void SetFlags(uint32_t flags) { m_Flags = flags; }
    bool IsReading() const { return true; }
    bool IsWriting() const { return false; }
    bool ConvertEndianess() const { return (m_Flags & kSwapEndianess) != 0; }
    MemLabelId GetMemLabel() const { return m_MemLabel; }
    void* GetUserData() const { return m_UserData; }
    void SetUserData(void* userData) { m_UserData = userData; }
    CachedReader& GetCachedReader() { return m_Reader; }

    // Versions are answered against the stored node of the innermost open field.
    void SetVersion(int version);
    bool IsCurrentVersion() const;
    bool IsOldVersion(int version) const;
    bool IsVersionSmallerOrEqual(int version) const;

    // Replaces the requested type name of the outermost open field (script classes).
    void OverrideRootTypeName(const char* typeName);
    // The script class's former field names while its fields are read; not owned.
    void SetAllowNameConversions(const AllowNameConversions* table) { m_AllowNameConversions = table; }
    const AllowNameConversions* GetAllowNameConversions() const { return m_AllowNameConversions; }

    // Positions come from the stored tree.
    void Align() {}

    int BeginTransfer(const char* name, const char* typeName, ConversionFunction** converter, bool dontConvert);
    void EndTransfer();
    bool BeginArrayTransfer(const char* name, const char* typeName, int32_t& size);
    void EndArrayTransfer();

    // The innermost open field: its stored node and absolute position (converters read there).
    const TypeTreeIterator& GetActiveOldTypeIterator() const { return m_CurrentStackInfo->type; }
    int64_t GetActivePosition() const { return m_CurrentStackInfo->bytePosition; }
    bool DidReadLastTransfer() const { return m_DidReadLastProperty; }

    template <class T> void TransferBase(T& object)
    {
        ConversionFunction* converter = nullptr;
        const int result =
            BeginTransfer(kTransferNameIdentifierBase, object.GetTypeVirtualInternal()->GetName(), &converter, true);
        if (result == kNotFound)
            return;
        object.Transfer(*this);
        EndTransfer();
    }

    template <class T> void Transfer(T& data, const char* name, uint32_t = kNoTransferFlags)
    {
        typedef SerializeTraits<T> Traits;
        constexpr bool convertible = Traits::kIsBasicType || Traits::kIsConvertible || std::is_enum_v<T>;
        ConversionFunction* converter = nullptr;
        const int result = BeginTransfer(name, Traits::GetTypeString(), &converter, !convertible);
        if (result == kNotFound)
            return;
        if (result > 0)
            Traits::Transfer(data, *this);
        else if (converter != nullptr)
            converter(&data, *this);
        EndTransfer();
    }

    // A basic value at the innermost open field's position.
    template <class T> void TransferBasicData(T& data)
    {
        const size_t position = size_t(m_CurrentStackInfo->bytePosition);
        if constexpr (std::is_same_v<T, bool>)
        {
            uint8_t byte = 0;
            m_Reader.Read(byte, position);
            data = byte != 0;
        }
        else
        {
            m_Reader.Read(data, position);
            if (ConvertEndianess())
                transfer_swap::SwapBytes(data);
        }
    }

    template <class Container> void TransferSTLStyleArray(Container& data, uint32_t = kNoTransferFlags)
    {
        typedef typename Container::value_type Element;
        typedef SerializeTraits<Element> Traits;
        int32_t count = 0;
        if (!BeginArrayTransfer("Array", "Array", count))
            return;
        safe_binary_read_detail::Resize(data, size_t(count));
        if (data.size() != size_t(count))
        {
            // The allocation failed and was logged.
            data.clear();
            EndArrayTransfer();
            return;
        }
        if constexpr (Traits::kIsBasicType && !std::is_same_v<Element, bool>)
        {
            if (count != 0 && TransferBasicArrayFast(&data[0], sizeof(Element), size_t(count), Traits::GetTypeString()))
            {
                if constexpr (sizeof(Element) > 1)
                    if (ConvertEndianess())
                        for (auto& element : data)
                            transfer_swap::SwapBytes(element);
                EndArrayTransfer();
                return;
            }
        }
        for (auto& element : data)
            Transfer(element, "data");
        EndArrayTransfer();
    }

    template <class Map> void TransferSTLStyleMap(Map& data, uint32_t = kNoTransferFlags)
    {
        typedef std::pair<typename Map::key_type, typename Map::mapped_type> Pair;
        int32_t count = 0;
        if (!BeginArrayTransfer("Array", "Array", count))
            return;
        data.clear();
        for (int32_t i = 0; i < count && !m_Reader.IsOutOfBounds(); i++)
        {
            Pair pair{};
            Transfer(pair, "data");
            data.insert(std::move(pair));
        }
        EndArrayTransfer();
    }

    // Opens name as "TypelessData": the count (0 when the field is missing);
    // TransferTypelessData then reads the bytes that follow it.
    void TransferTypeless(uint32_t* size, const char* name, uint32_t = kNoTransferFlags);
    void TransferTypelessData(uint32_t size, void* data, int elementSize = 1);
    // Reads the StreamingInfo only; the referenced bytes stay in the resource file.
    void TransferResourceImage(ResourceImageKind kind, const char* name, StreamingInfo& info, void* data,
                               uint32_t byteSize, int elementSize, const Orrery::Type* type);

    // Converters, by (stored type name, requested type name); a later registration
    // replaces. The names are kept, not copied: pass literals.
    static void RegisterConverter(const char* storedType, const char* requestedType, ConversionFunction* converter);
    // Null when the pair has none.
    static ConversionFunction* FindConverter(const char* storedType, const char* requestedType);
    // The standard numeric and "Type*" converters (79 pairs).
    static void InitializeStdConverters();

private:
    // Opens element 0 of the current array; when it may be read directly, reads
    // count elements of elementSize bytes as one block and returns true.
    bool TransferBasicArrayFast(void* data, size_t elementSize, size_t count, const char* typeName);
    // The stored child for a requested field, and its position; searches once per layout and thread.
    bool FindChild(StackedInfo& parent, const char* name, TypeTreeIterator& match, int64_t& position);
    bool SearchChild(StackedInfo& parent, const char* name, TypeTreeIterator& match, int64_t& position);
    void PushStack(const TypeTreeIterator& type, const char* typeName, int64_t position);
    // Skips one stored field from position.
    void Walk(const TypeTreeIterator& type, int64_t& position);
    int32_t ReadCountAt(int64_t position);
    int64_t RecordEnd() const { return m_BaseBytePosition + m_BaseByteSize; }

    uint32_t m_Flags;
    void* m_UserData;
    MemLabelId m_MemLabel;
    CachedReader m_Reader;
    int64_t m_BaseBytePosition;
    int64_t m_BaseByteSize;
    TypeTreeIterator m_OldBaseType;
    StackedInfo* m_CurrentStackInfo;
    ArrayPositionInfo* m_CurrentPositionInArray;
    dynamic_array<StackedInfo> m_StackInfo;
    dynamic_array<ArrayPositionInfo> m_PositionInArray;
    bool m_DidReadLastProperty;
    bool m_LastSearchMatchedBeforeEnd;
    const AllowNameConversions* m_AllowNameConversions;
};
