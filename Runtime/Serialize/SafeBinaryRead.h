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
// What the searches for a layout found is kept per thread as a plan, per (stored tree
// content, former-name tables): on the next record of that layout each field is found
// by its place in the plan, without comparing names, when the record's stored extent
// lies inside it (so skipping the walks of a search changes nothing). Structures laid
// out as in the file (see StreamedBinaryRead.h) are then copied whole when their stored
// fields are their own.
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
#include "Runtime/Serialize/StreamedBinaryRead.h"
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

class Plan;
struct PlanTransition;
struct PlainLayout;

// One text for every read of a container: plans know names by address.
inline constexpr char kArrayName[] = "Array";

// Containers whose traits read an "Array" of basic values and align (bool excluded).
template <class Element>
constexpr bool kIsBasicElement = SerializeTraits<Element>::kIsBasicType && !std::is_same_v<Element, bool>;
template <class T> struct BasicValueContainer : std::false_type
{
};
template <class Storage> struct BasicValueContainer<core::basic_string<char, Storage>> : std::true_type
{
};
template <class Element, size_t Align>
struct BasicValueContainer<dynamic_array<Element, Align>> : std::bool_constant<kIsBasicElement<Element>>
{
};
template <class Element, class Allocator>
struct BasicValueContainer<std::vector<Element, Allocator>> : std::bool_constant<kIsBasicElement<Element>>
{
};

constexpr uint32_t kNoChild = 0xFFFFFFFFu;
constexpr uint32_t kOverrideCursor = 0xFFFFFFFEu;

// Alignment is of the absolute position, computed on its low 32 bits.
[[gnu::always_inline]] inline int64_t AlignedTo4(int64_t position)
{
    return position + int64_t((4u - (uint32_t(uint64_t(position)) & 3u)) & 3u);
}

// The hint of a field without a plan: always null (answers are only taken under a plan).
inline constinit PlanTransition* s_NoAnswer = nullptr;

// The walk over stored fields, flattened: fixed sizes summed, alignments and arrays
// (an array of variable elements is followed by the walk of one element).
struct WalkOp
{
    enum Kind : uint8_t
    {
        kAdd,
        kAlign,
        kFixedArray, // value: the element size
        kArray,      // the element's walk follows, up to end
    };
    Kind kind;
    uint32_t end;
    int64_t value;
};

// A walk without arrays of variable elements, in runs of: a fixed size, then a count of
// fixed elements (element >= 0), then an alignment; the same steps in the same order.
struct WalkRun
{
    int64_t add;
    int64_t element; // -1: no count
    bool align;
};

// The answers of the searches under one opened field.
struct PlanNode
{
    PlanTransition* transitions; // every answer under this field
    PlanTransition* firstTaken;  // hint: the one taken first last time
};

// One search's answer: keyed by the child it started at and the request.
struct PlanTransition
{
    static constexpr uint32_t kMaxWalk = 4;

    uint32_t cursor; // the child the search started at, kNoChild for none
    uint32_t match;  // kNoChild: not found
    const char* name;
    const char* typeName;
    const void* local; // the former-name table in force
    bool dontConvert;
    bool fromCursor;  // the position is walked from the cursor, else from the first child
    bool nameDiffers; // the record's root: its stored name is another
    bool plainWhole;  // for plainLayout
    bool element;     // an element of an array (located by the array's position)
    bool basicArray;  // an "Array" holding "size" (int) and "data" of basicArrayType, basicArraySize bytes
    bool atDelta;     // found at delta and read as it is stored (result > 0)
    // match holds only an array: read as a container of basic values, it ends where the
    // values end (then aligned by the next step: cursorEndAligned), as its walk would end.
    bool endsWithValues;
    bool cursorEndAligned;
    uint8_t walkRuns; // when delta < 0: the walk from the cursor to match, in runs (0: none)
    int result;
    int64_t delta;       // match's position from the cursor's over fixed sizes; -1: walked
    int64_t afterCursor; // match's position from the cursor's end over fixed sizes; -1: none
    int64_t minimum;     // an array's fewest bytes per element, 0 until known
    uint32_t firstChild; // match's, kNoChild for none
    ConversionFunction* converter;
    PlanNode* child;
    PlanTransition* followedBy; // hint: taken next last time
    PlanTransition* nextInNode;
    const PlainLayout* plainLayout; // the structure the plainWhole decision was made for
    const char* basicArrayType;     // the element type the basicArray decision was made for
    int64_t basicArraySize;
    WalkRun walk[kMaxWalk];
    uint64_t key; // SealKey

    bool Matches(uint32_t at, const char* n, const char* t, const void* l, bool d) const
    {
        return cursor == at && name == n && typeName == t && local == l && dontConvert == d;
    }
    // A hint for a request, never an element's: one compare for cursor, flag and element.
    static uint64_t HintKey(uint32_t at, bool d) { return uint64_t(at) | (uint64_t(d) << 32); }
    bool MatchesHint(uint64_t k, const char* n, const char* t, const void* l) const
    {
        return key == k && name == n && typeName == t && local == l;
    }
    // After cursor, dontConvert and element are set.
    void SealKey() { key = HintKey(cursor, dontConvert) | (uint64_t(element) << 33); }
};

// The fields of a structure flagged as laid out as in the file, in pre-order, as its
// Transfer names them: a stored subtree with exactly these nodes holds its bytes.
struct PlainLayout
{
    static constexpr uint32_t kMaxNodes = 48;
    struct Node
    {
        const char* name;
        const char* typeName;
        uint32_t level; // below the structure's own node, from 1
        int32_t byteSize;
        int32_t version;
    };
    size_t size = 0;
    uint32_t count = 0;
    int32_t version = 1; // the structure's own
    bool valid = true;
    Node nodes[kMaxNodes];
};

class PlainLayoutProbe
{
public:
    explicit PlainLayoutProbe(PlainLayout& layout) : m_Layout(layout) {}

    uint32_t GetFlags() const { return kNoTransferInstructionFlags; }
    bool IsReading() const { return true; }
    bool IsWriting() const { return false; }
    bool IsCurrentVersion() const { return true; }
    bool IsOldVersion(int) const { return false; }
    bool IsVersionSmallerOrEqual(int) const { return false; }
    void SetVersion(int version)
    {
        if (m_Open != 0)
            m_Layout.nodes[m_Current].version = version;
        else
            m_Layout.version = version;
    }
    void Align() { m_Layout.valid = false; }

    template <class T> void TransferBase(T& object) { object.Transfer(*this); }
    template <class T> void Transfer(T& data, const char* name, uint32_t = kNoTransferFlags)
    {
        if (m_Layout.count == PlainLayout::kMaxNodes)
        {
            m_Layout.valid = false;
            return;
        }
        const uint32_t index = m_Layout.count++;
        m_Layout.nodes[index] = {name, SerializeTraits<T>::GetTypeString(), ++m_Open, 0, 1};
        const uint32_t parent = m_Current;
        const int32_t before = m_Bytes;
        m_Current = index;
        SerializeTraits<T>::Transfer(data, *this);
        m_Layout.nodes[index].byteSize = m_Bytes - before;
        m_Current = parent;
        --m_Open;
    }
    template <class T> void TransferBasicData(T&) { m_Bytes += int32_t(sizeof(T)); }
    template <class Container> void TransferSTLStyleArray(Container&, uint32_t = kNoTransferFlags)
    {
        m_Layout.valid = false;
    }
    template <class Map> void TransferSTLStyleMap(Map&, uint32_t = kNoTransferFlags) { m_Layout.valid = false; }
    void TransferTypeless(uint32_t*, const char*, uint32_t = kNoTransferFlags) { m_Layout.valid = false; }
    void TransferTypelessData(uint32_t, void*, int = 1) { m_Layout.valid = false; }

private:
    PlainLayout& m_Layout;
    uint32_t m_Current = 0;
    uint32_t m_Open = 0;
    int32_t m_Bytes = 0;
};

// Storage of a stack that outgrew its inline levels: twice the bytes, the used ones copied.
void* GrowFieldStack(void* data, bool owned, size_t usedBytes, size_t bytes);
void FreeFieldStack(void* data);

// The entries of a record's open fields (or arrays): the first levels inside the reader,
// so a record sets up without allocating; deeper ones on the heap, kept for later records.
template <class T, size_t kInline> class FieldStack
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    FieldStack() : m_Data(Inline()), m_Size(0), m_Capacity(kInline) {}
    ~FieldStack()
    {
        if (m_Data != Inline())
            FreeFieldStack(m_Data);
    }
    FieldStack(const FieldStack&) = delete;
    FieldStack& operator=(const FieldStack&) = delete;

    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    T* data() { return m_Data; }
    T& back() { return m_Data[m_Size - 1]; }
    T& operator[](size_t index) { return m_Data[index]; }
    // Uninitialised: the caller fills every member.
    [[gnu::always_inline]] T& Push()
    {
        if (m_Size == m_Capacity)
            Grow();
        return m_Data[m_Size++];
    }
    void Pop() { --m_Size; }
    void Clear() { m_Size = 0; }

private:
    T* Inline() { return reinterpret_cast<T*>(m_Inline); }
    void Grow()
    {
        m_Data =
            static_cast<T*>(GrowFieldStack(m_Data, m_Data != Inline(), m_Size * sizeof(T), m_Capacity * 2 * sizeof(T)));
        m_Capacity *= 2;
    }

    alignas(T) unsigned char m_Inline[kInline * sizeof(T)];
    T* m_Data;
    size_t m_Size;
    size_t m_Capacity;
};

// Null unless T is read whole by the exact read (flagged and checked).
template <class T> [[gnu::always_inline]] inline const PlainLayout* PlainLayoutOf()
{
    if constexpr (!streamed_binary_read_detail::IsFlaggedPlainWords<T>())
        return nullptr;
    else
    {
        static const PlainLayout s_Layout = []
        {
            PlainLayout layout;
            layout.size = sizeof(T);
            layout.valid = streamed_binary_read_detail::IsBulkReadable<T>();
            if (layout.valid)
            {
                T object{};
                PlainLayoutProbe probe(layout);
                SerializeTraits<T>::Transfer(object, probe);
            }
            return layout;
        }();
        return s_Layout.valid ? &s_Layout : nullptr;
    }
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
        uint32_t cursor;             // the child it starts at (its node index), kNoChild for none
        uint32_t endOf;    // the child whose values end at cursorEnd (before its alignment), kNoChild for none
        int64_t cursorEnd; // absolute
        safe_binary_read_detail::PlanNode* plan; // its children's searches; null: search
        // Where the answer taken next was kept last time: the plan's firstTaken, then the
        // last taken one's followedBy; s_NoAnswer without a plan.
        safe_binary_read_detail::PlanTransition** hint;

        TypeTreeIterator Cursor() const
        {
            return cursor != safe_binary_read_detail::kNoChild ? TypeTreeIterator(type.GetTree(), cursor)
                                                               : TypeTreeIterator();
        }
        void SetCursor(const TypeTreeIterator& child)
        {
            cursor = child.IsNull() ? safe_binary_read_detail::kNoChild : uint32_t(child.GetNodeIndex());
        }
        void SetPlan(safe_binary_read_detail::PlanNode* node)
        {
            plan = node;
            hint = node != nullptr ? &node->firstTaken : &safe_binary_read_detail::s_NoAnswer;
        }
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
    void SetVersion(int version)
    {
        if (m_CurrentStackInfo != nullptr)
            m_CurrentStackInfo->version = version;
    }
    bool IsCurrentVersion() const
    {
        return m_CurrentStackInfo != nullptr &&
               m_CurrentStackInfo->version == int(m_CurrentStackInfo->type.GetNode()->m_Version);
    }
    bool IsOldVersion(int version) const
    {
        return m_CurrentStackInfo != nullptr && int(m_CurrentStackInfo->type.GetNode()->m_Version) == version;
    }
    bool IsVersionSmallerOrEqual(int version) const
    {
        return m_CurrentStackInfo != nullptr && int(m_CurrentStackInfo->type.GetNode()->m_Version) <= version;
    }

    // Replaces the requested type name of the outermost open field (script classes).
    void OverrideRootTypeName(const char* typeName);
    // The script class's former field names while its fields are read; not owned.
    void SetAllowNameConversions(const AllowNameConversions* table) { m_AllowNameConversions = table; }
    const AllowNameConversions* GetAllowNameConversions() const { return m_AllowNameConversions; }

    // Positions come from the stored tree.
    void Align() {}

    int BeginTransfer(const char* name, const char* typeName, ConversionFunction** converter, bool dontConvert);
    [[gnu::always_inline]] void EndTransfer()
    {
        // A field inside the record: the state as its parent's reading left it.
        StackedInfo* current = m_CurrentStackInfo;
        if (current != nullptr && current != m_StackInfo.data())
        {
            m_StackInfo.Pop();
            m_DidReadLastProperty = true;
            m_LastTransition = nullptr;
            m_CurrentStackInfo = current - 1;
        }
        else
            EndRecord();
    }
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
        // The answer the last record of this layout took here: taken without a search and,
        // for basic values and structures read whole, read without opening the field.
        // Answers are matched by the type name's address: the one asked for here is the one
        // learnt (copies of the text in other translation units are other addresses).
        const char* const typeName = Traits::GetTypeString();
        safe_binary_read_detail::PlanTransition* step = PeekPlanned(name, typeName, !convertible);
        int64_t position = -1;
        if (step != nullptr)
        {
            bool direct = step->atDelta && !m_Reader.IsOutOfBounds();
            if (direct)
                position = m_CurrentStackInfo->cachedBytePosition + step->delta;
            else
            {
                if (step->match == safe_binary_read_detail::kNoChild)
                {
                    TakeMissing(step);
                    return;
                }
                position = PlannedPosition(*step);
                direct = position >= 0 && step->result > 0;
            }
            if constexpr (Traits::kIsBasicType)
            {
                if (direct)
                {
                    TakePlanned(step, position);
                    ReadPlannedAt(data, position);
                    return;
                }
            }
            else if constexpr (streamed_binary_read_detail::IsFlaggedPlainWords<T>())
            {
                if (position >= 0 && ReadPlannedWhole(data, step, position))
                    return;
            }
            else if constexpr (safe_binary_read_detail::BasicValueContainer<T>::value)
            {
                if (position >= 0 && ReadPlannedContainer(data, step, position))
                    return;
            }
        }
        TransferField(data, name, typeName, step, position);
    }

    // A basic value at the innermost open field's position.
    template <class T> void TransferBasicData(T& data) { ReadBasicAt(data, m_CurrentStackInfo->bytePosition); }

    template <class Container> void TransferSTLStyleArray(Container& data, uint32_t = kNoTransferFlags)
    {
        typedef typename Container::value_type Element;
        typedef SerializeTraits<Element> Traits;
        const char* const arrayName = safe_binary_read_detail::kArrayName;
        int32_t count = 0;
        if constexpr (safe_binary_read_detail::kIsBasicElement<Element>)
        {
            // Stored as the plan knows it: the count is checked and the values read as one block.
            int64_t values = 0;
            if (BeginBasicArrayPlanned(arrayName, Traits::GetTypeString(), sizeof(Element), count, values))
            {
                ReadBasicValues(data, count, values);
                m_DidReadLastProperty = true;
                return;
            }
        }
        if (!BeginArrayTransfer(arrayName, arrayName, count))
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
    static constexpr size_t kInlineDepth = 16;

    int BeginRecord(const char* name, const char* typeName);
    void ReleasePlan();
    // Hints for the next record: this answer follows the one taken before it.
    [[gnu::always_inline]] static void TakeStep(StackedInfo& parent, safe_binary_read_detail::PlanTransition* step)
    {
        *parent.hint = step;
        parent.hint = &step->followedBy;
    }
    // The hinted answer under the innermost open field for this request; null when the
    // field has no plan, the hint is another request or the answer is an array element.
    [[gnu::always_inline]] safe_binary_read_detail::PlanTransition* PeekPlanned(const char* name, const char* typeName,
                                                                                bool dontConvert) const
    {
        using namespace safe_binary_read_detail;
        const StackedInfo* parent = m_CurrentStackInfo;
        if (parent == nullptr)
            return nullptr;
        PlanTransition* step = *parent->hint;
        if (step == nullptr || !step->MatchesHint(PlanTransition::HintKey(parent->cursor, dontConvert), name, typeName,
                                                  m_AllowNameConversions))
            return nullptr;
        return step;
    }
    // The found field's position as the search would give it; -1 where only the full
    // search's walks may give it (something was reported, or a count lies outside the range).
    [[gnu::always_inline]] int64_t PlannedPosition(const safe_binary_read_detail::PlanTransition& step)
    {
        if (step.delta >= 0 && !m_Reader.IsOutOfBounds())
            return m_CurrentStackInfo->cachedBytePosition + step.delta;
        return PlannedPositionWalked(step);
    }
    // Without a walk after a field whose end is kept, or over a fixed size and an alignment.
    [[gnu::noinline]] int64_t PlannedPositionWalked(const safe_binary_read_detail::PlanTransition& step)
    {
        if (m_Reader.IsOutOfBounds())
            return -1;
        const StackedInfo& parent = *m_CurrentStackInfo;
        int64_t position;
        if (step.afterCursor >= 0 && parent.endOf == parent.cursor)
        {
            position = parent.cursorEnd;
            if (step.cursorEndAligned)
                position = safe_binary_read_detail::AlignedTo4(position);
            position += step.afterCursor;
        }
        else if (step.walkRuns == 1 && step.walk[0].element < 0)
        {
            position = parent.cachedBytePosition + step.walk[0].add;
            if (step.walk[0].align)
                position = safe_binary_read_detail::AlignedTo4(position);
        }
        else
            return WalkPlanned(step);
        return position <= RecordEnd() ? position : -1;
    }
    // The step's walk from the cursor, reading its counts.
    int64_t WalkPlanned(const safe_binary_read_detail::PlanTransition& step);
    // Opens the found field at position, as BeginTransfer does for a planned answer.
    [[gnu::always_inline]] int OpenPlanned(safe_binary_read_detail::PlanTransition* step, const char* typeName,
                                           int64_t position, ConversionFunction** converter)
    {
        using namespace safe_binary_read_detail;
        StackedInfo& parent = *m_CurrentStackInfo;
        TakeStep(parent, step);
        const TypeTree* tree = parent.type.GetTree();
        parent.cursor = step->match;
        parent.cachedBytePosition = position;
        PushEntry(TypeTreeIterator(tree, step->match), typeName, position, step->firstChild, step->child);
        m_DidReadLastProperty = false;
        m_LastTransition = step;
        if (step->result == kNeedConversion)
            *converter = step->converter;
        return step->result;
    }
    // A new innermost field; plan null: its children are searched.
    [[gnu::always_inline]] void PushEntry(const TypeTreeIterator& type, const char* typeName, int64_t position,
                                          uint32_t cursor, safe_binary_read_detail::PlanNode* plan)
    {
        StackedInfo& info = m_StackInfo.Push();
        info.type = type;
        info.currentTypeName = typeName;
        info.bytePosition = position;
        info.version = 1;
        info.cachedBytePosition = position;
        info.cursor = cursor;
        info.endOf = safe_binary_read_detail::kNoChild;
        info.SetPlan(plan);
        // Growth may move the stack; the current entry is always the last.
        m_CurrentStackInfo = &info;
    }
    // The field is found at position and read without being opened: the state is the
    // one its closing leaves.
    [[gnu::always_inline]] void TakePlanned(safe_binary_read_detail::PlanTransition* step, int64_t position)
    {
        StackedInfo& parent = *m_CurrentStackInfo;
        TakeStep(parent, step);
        parent.cursor = step->match;
        parent.cachedBytePosition = position;
        m_DidReadLastProperty = true;
    }
    [[gnu::always_inline]] void TakeMissing(safe_binary_read_detail::PlanTransition* step)
    {
        TakeStep(*m_CurrentStackInfo, step);
        m_DidReadLastProperty = false;
    }
    // The field opened through the plan at position (when >= 0) or found by a search, read
    // through its traits or its converter, and closed.
    template <class T>
    [[gnu::noinline]] void TransferField(T& data, const char* name, const char* typeName,
                                         safe_binary_read_detail::PlanTransition* step, int64_t position)
    {
        typedef SerializeTraits<T> Traits;
        constexpr bool convertible = Traits::kIsBasicType || Traits::kIsConvertible || std::is_enum_v<T>;
        ConversionFunction* converter = nullptr;
        int result = kNotFound;
        if (position >= 0)
            result = OpenPlanned(step, typeName, position, &converter);
        else
        {
            result = BeginTransfer(name, typeName, &converter, !convertible);
            if (result == kNotFound)
                return;
        }
        if (result > 0)
        {
            if constexpr (streamed_binary_read_detail::IsFlaggedPlainWords<T>())
            {
                if (m_LastTransition != nullptr && ReadPlainWhole(&data, safe_binary_read_detail::PlainLayoutOf<T>()))
                {
                    EndTransfer();
                    return;
                }
            }
            Traits::Transfer(data, *this);
        }
        else if (converter != nullptr)
            converter(&data, *this);
        EndTransfer();
    }
    // A structure whose stored fields the plan found to be its own, copied whole at position
    // without opening it; false with nothing changed when it is not.
    template <class T>
    [[gnu::always_inline]] bool ReadPlannedWhole(T& data, safe_binary_read_detail::PlanTransition* step,
                                                 int64_t position)
    {
        const safe_binary_read_detail::PlainLayout* layout = safe_binary_read_detail::PlainLayoutOf<T>();
        if (layout == nullptr || step->result <= 0 || !step->plainWhole || step->plainLayout != layout)
            return false;
        // Copied with the structure's own size, known here.
        if (const uint8_t * bytes; RecordHolds(position, sizeof(T), bytes))
        {
            TakePlanned(step, position);
            std::memcpy(static_cast<void*>(&data), bytes, sizeof(T));
            m_Reader.SetCursorInBlock(bytes + sizeof(T));
        }
        else if (m_Reader.CanReadAt(size_t(position), layout->size))
        {
            TakePlanned(step, position);
            if (!m_Reader.TryReadAt(&data, size_t(position), sizeof(T)))
            {
                m_Reader.SetPosition(size_t(position));
                m_Reader.Read(&data, sizeof(T));
            }
        }
        else
            return false;
        if (ConvertEndianess())
            SwapWords(&data, sizeof(T));
        return true;
    }
    // The bytes of [position, position + size) in a record lying in the locked block, while
    // nothing was reported; null when it does not or they lie outside it.
    // The same for size > 0, as a test: the pointer is set when it holds.
    [[gnu::always_inline]] bool RecordHolds(int64_t position, size_t size, const uint8_t*& bytes) const
    {
        const uint64_t offset = uint64_t(position - m_BaseBytePosition);
        if (offset > m_RecordBytesSize || m_RecordBytesSize - offset < size)
            return false;
        bytes = m_RecordBytes + offset;
        return true;
    }
    [[gnu::always_inline]] const uint8_t* RecordBytesAt(int64_t position, size_t size) const
    {
        // Without them the size is 0: only an empty range at the start, which gives null.
        const uint64_t offset = uint64_t(position - m_BaseBytePosition);
        if (offset > m_RecordBytesSize || m_RecordBytesSize - offset < size)
            return nullptr;
        return m_RecordBytes + offset;
    }
    void SetRecordBytes(const uint8_t* bytes)
    {
        m_RecordBytes = bytes;
        m_RecordBytesSize = bytes != nullptr ? uint64_t(m_BaseByteSize) : 0;
    }
    // A basic value at a planned position (nothing reported yet).
    template <class T> [[gnu::always_inline]] void ReadPlannedAt(T& data, int64_t position)
    {
        const uint8_t* bytes;
        if (!RecordHolds(position, sizeof(T), bytes))
        {
            ReadBasicAt(data, position);
            return;
        }
        if constexpr (std::is_same_v<T, bool>)
            data = *bytes != 0;
        else
        {
            T value;
            std::memcpy(&value, bytes, sizeof(T));
            if (ConvertEndianess())
                transfer_swap::SwapBytes(value);
            data = value;
        }
        m_Reader.SetCursorInBlock(bytes + sizeof(T));
    }
    template <class T> [[gnu::always_inline]] void ReadBasicAt(T& data, int64_t at)
    {
        const size_t position = size_t(at);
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
    // A structure of 4-byte words copied whole from position.
    void ReadWordsAt(void* data, size_t size, int64_t position);
    static void SwapWords(void* data, size_t size);
    // Under a planned field: when its "Array" is stored as count and values of the element
    // type and the count fits, takes it (as its closing would leave it) and gives the
    // count and the values' position; false with nothing changed otherwise.
    [[gnu::always_inline]] bool BeginBasicArrayPlanned(const char* arrayName, const char* elementType,
                                                       size_t elementSize, int32_t& count, int64_t& values)
    {
        safe_binary_read_detail::PlanTransition* step = PeekPlanned(arrayName, arrayName, true);
        if (step == nullptr || step->match == safe_binary_read_detail::kNoChild || step->result <= 0)
            return false;
        if (step->basicArrayType != elementType)
            DecideBasicArray(*step, elementType, elementSize);
        const int64_t position = step->basicArray ? PlannedPosition(*step) : -1;
        if (position < 0 || !BasicArrayAt(position, elementSize, count))
            return false;
        TakePlanned(step, position);
        values = position + 4;
        return true;
    }
    // The count of a basic array stored at position when it fits with its values in the
    // checked part of the record (else false: the array's own read reports it).
    [[gnu::always_inline]] bool BasicArrayAt(int64_t position, size_t elementSize, int32_t& count)
    {
        int32_t stored = 0;
        const uint8_t* bytes = RecordBytesAt(position, 4);
        if (bytes != nullptr)
        {
            std::memcpy(&stored, bytes, 4);
            m_Reader.SetCursorInBlock(bytes + 4);
        }
        else
        {
            if (!m_Reader.CanReadAt(size_t(position), 4))
                return false;
            if (!m_Reader.TryReadAt(&stored, size_t(position), 4))
                m_Reader.Read(stored, size_t(position));
        }
        if (ConvertEndianess())
            transfer_swap::SwapBytes(stored);
        // The record's bytes are all in the checked range.
        const int64_t first = position + 4;
        if (stored != 0)
        {
            const int64_t available = RecordEnd() - first;
            if (stored < 0 || available < 0 || int64_t(stored) > available / int64_t(elementSize) ||
                (bytes == nullptr && !m_Reader.CanReadAt(size_t(first), size_t(stored) * elementSize)))
                return false;
        }
        count = stored;
        return true;
    }
    // A container of basic values at a planned position whose "Array" is hinted right at its
    // start and stored as count and values: read without opening the field, leaving what
    // opening it, reading its "Array" and closing it leave. False with nothing changed otherwise.
    template <class Container>
    [[gnu::always_inline]] bool ReadPlannedContainer(Container& data, safe_binary_read_detail::PlanTransition* step,
                                                     int64_t position)
    {
        using namespace safe_binary_read_detail;
        typedef typename Container::value_type Element;
        PlanTransition* array = step->child->firstTaken;
        if (step->result <= 0 || array == nullptr || array->match == kNoChild || array->result <= 0 ||
            array->delta < 0 ||
            !array->MatchesHint(PlanTransition::HintKey(step->firstChild, true), kArrayName, kArrayName,
                                m_AllowNameConversions))
            return false;
        const char* const elementType = SerializeTraits<Element>::GetTypeString();
        if (array->basicArrayType != elementType)
            DecideBasicArray(*array, elementType, sizeof(Element));
        int32_t count = 0;
        if (!array->basicArray || !BasicArrayAt(position + array->delta, sizeof(Element), count))
            return false;
        TakePlanned(step, position);
        const int64_t values = position + array->delta + 4;
        if (step->endsWithValues)
        {
            // The values' end is the field's: the next field's position needs no walk.
            m_CurrentStackInfo->endOf = step->match;
            m_CurrentStackInfo->cursorEnd = values + int64_t(count) * int64_t(sizeof(Element));
        }
        ReadBasicValues(data, count, values);
        return true;
    }
    // count values at position (checked to fit), resized as the exact read resizes: a string
    // of the stored length keeps its own characters.
    template <class Container> void ReadBasicValues(Container& data, int32_t count, int64_t position)
    {
        typedef typename Container::value_type Element;
        streamed_binary_read_detail::ResizeContainer(data, size_t(count));
        if (data.size() != size_t(count))
        {
            data.clear(); // the allocation failed and was logged
            return;
        }
        if (count == 0)
            return;
        Element* first = streamed_binary_read_detail::WritableData(data);
        const size_t size = sizeof(Element) * size_t(count);
        if (const uint8_t* bytes = RecordBytesAt(position, size))
        {
            CachedReader::CopyBytes(first, bytes, size);
            m_Reader.SetCursorInBlock(bytes + size);
        }
        else if (!m_Reader.TryReadAt(first, size_t(position), size))
        {
            m_Reader.SetPosition(size_t(position));
            m_Reader.Read(first, size);
        }
        if constexpr (sizeof(Element) > 1)
            if (ConvertEndianess())
                for (auto& element : data)
                    transfer_swap::SwapBytes(element);
    }
    void DecideBasicArray(safe_binary_read_detail::PlanTransition& step, const char* elementType, size_t elementSize);
    void EndRecord();
    // Reads the open field whole when the plan shows its stored fields are the layout's.
    bool ReadPlainWhole(void* data, const safe_binary_read_detail::PlainLayout* layout);
    // Opens element 0 of the current array; when it may be read directly, reads
    // count elements of elementSize bytes as one block and returns true.
    bool TransferBasicArrayFast(void* data, size_t elementSize, size_t count, const char* typeName);
    // The stored child for a requested field, and its position; searches once per layout and thread.
    // fromCursor: found walking on from the cached child (else from the first child).
    bool FindChild(StackedInfo& parent, const char* name, TypeTreeIterator& match, int64_t& position, bool& fromCursor);
    bool SearchChild(StackedInfo& parent, const char* name, TypeTreeIterator& match, int64_t& position);
    void PushStack(const TypeTreeIterator& type, const char* typeName, int64_t position);
    // Skips one stored field from position.
    void Walk(const TypeTreeIterator& type, int64_t& position) { WalkStored<false>(type, position); }
    // kInRangeOnly: reads no count outside the range the reader checked (nothing is
    // reported) and returns false instead.
    template <bool kInRangeOnly> bool WalkStored(const TypeTreeIterator& type, int64_t& position);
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
    safe_binary_read_detail::FieldStack<StackedInfo, kInlineDepth> m_StackInfo;
    safe_binary_read_detail::FieldStack<ArrayPositionInfo, kInlineDepth> m_PositionInArray;
    bool m_DidReadLastProperty;
    bool m_LastSearchMatchedBeforeEnd;
    // The record's stored extent lies inside the checked range: the plan is followed.
    bool m_Sound;
    int64_t m_SoundEnd;
    // A sound record's bytes when all of it lies in the reader's locked block (else null):
    // planned reads take them from here while nothing is reported.
    const uint8_t* m_RecordBytes;
    uint64_t m_RecordBytesSize; // 0 without them
    // The current record's plan, kept from being replaced while the record is read.
    safe_binary_read_detail::Plan* m_Plan;
    // The plan step that opened the innermost field; null when it was searched. Only read
    // right after an opening (which sets it), so fields taken without opening leave it.
    safe_binary_read_detail::PlanTransition* m_LastTransition;
    const AllowNameConversions* m_AllowNameConversions;
};
