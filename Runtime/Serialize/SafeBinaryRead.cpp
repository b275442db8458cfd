#include "Runtime/Serialize/SafeBinaryRead.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/Type.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/RuntimeStatic.h"

#include <atomic>
#include <cstring>

namespace safe_binary_read_detail
{
constexpr int32_t kNoCachedArrayPosition = 0x7FFFFFFF;
constexpr size_t kStackReserve = 16;

typedef std::pair<const char*, const char*> ConverterKey;
typedef std::map<ConverterKey, ConversionFunction*, CStringPairLess,
                 stl_allocator<std::pair<const ConverterKey, ConversionFunction*>, kMemSerialization>>
    ConverterMap;

// Registrations keep the caller's names: they are string literals of the engine's classes.
struct ConverterRegistry
{
    ConverterMap converters;
};

RuntimeStatic<ConverterRegistry> s_Converters(kMemSerialization, "Serialization", "SafeBinaryReadConverters",
                                              kInitializeOnRuntimeInitialize, kRuntimeInitializeOrderDefault, 16);
RuntimeStatic<AllowNameConversions> s_GlobalNameConversions(kMemSerialization, "Serialization", "AllowNameConversions");

// Bumped by every former name added to any table. Relaxed: tables are filled at
// start-up before loading; the count only tells remembered searches apart.
std::atomic<uint32_t> s_NameConversionGeneration{0};

// Where the search for a field among a stored node's children ended, remembered per
// thread for the next record of the same layout: the reads are the same walks, the
// name comparisons and former-name look-ups are not repeated. The key holds everything
// the search depends on; names are compared by pointer (the class's literals), so
// equal texts at other addresses just search again.
struct ChildSearch
{
    const TypeTree* tree;
    uint64_t stamp;
    const char* name;
    const char* typeName; // the parent's requested type: its former-name entries
    const AllowNameConversions* local;
    uint32_t parent; // node indices
    uint32_t start;  // the cached child the search began at; kNoChild for none
    uint32_t generation;
    uint32_t match;        // the matching child, kNoChild when there is none
    bool matchedBeforeEnd; // found in the walk from the cached child
};
constexpr uint32_t kNoChild = 0xFFFFFFFFu;
constexpr size_t kChildSearches = 256;
constinit thread_local ChildSearch t_ChildSearches[kChildSearches] = {};

inline size_t ChildSearchSlot(const TypeTree* tree, uint32_t parent, uint32_t start, const char* name)
{
    uint64_t key = reinterpret_cast<uintptr_t>(tree) ^ (uint64_t(parent) << 32) ^ (uint64_t(start) << 16) ^
                   reinterpret_cast<uintptr_t>(name);
    key *= 0x9E3779B97F4A7C15ull;
    return size_t(key >> 56) & (kChildSearches - 1);
}

bool IsFixedSizeElement(const TypeTreeNode& node)
{
    // Any negative size is variable: a damaged tree must not move positions backwards.
    return node.m_ByteSize >= 0 && (node.m_MetaFlag & (kAlignBytesFlag | kAnyChildUsesAlignBytesFlag)) == 0;
}

// The fewest bytes a stored field can take; bounds counts read from a damaged record.
int64_t MinimumByteSize(const TypeTreeIterator& type, int depth)
{
    const TypeTreeNode& node = *type.GetNode();
    if (node.IsArray())
        return 4;
    if (node.m_ByteSize >= 0 && (node.m_MetaFlag & kAnyChildUsesAlignBytesFlag) == 0)
        return node.m_ByteSize;
    if (depth > 256)
        return 0;
    int64_t total = 0;
    for (TypeTreeIterator child = type.Children(); !child.IsNull(); child = child.Next())
        total += MinimumByteSize(child, depth + 1);
    return total;
}

TypeTreeIterator ArrayElement(const TypeTreeIterator& array)
{
    TypeTreeIterator size = array.Children();
    return size.IsNull() ? TypeTreeIterator() : size.Next();
}

// Standard conversions: read the stored value where the field is, convert as C++ does.
template <class From, class To> bool ConvertNumber(void* data, SafeBinaryRead& transfer)
{
    From stored{};
    transfer.TransferBasicData(stored);
    To converted;
    if constexpr (std::is_same_v<To, bool>)
        converted = stored != From(0);
    else
        converted = static_cast<To>(stored);
    std::memcpy(data, &converted, sizeof(To));
    return true;
}

template <class From> bool ConvertToTypePointer(void* data, SafeBinaryRead& transfer)
{
    From stored{};
    transfer.TransferBasicData(stored);
    const bool none = std::is_same_v<From, uint16_t> ? stored == From(0xFFFF) : stored == From(-1);
    const Orrery::Type* type =
        none ? nullptr : serialize_traits_detail::TypeFromPersistentTypeID(static_cast<int32_t>(stored));
    std::memcpy(data, &type, sizeof(type));
    return true;
}

template <class From> void RegisterIntegerConverters(const char* storedName)
{
    SafeBinaryRead::RegisterConverter(storedName, "UInt64", &ConvertNumber<From, uint64_t>);
    SafeBinaryRead::RegisterConverter(storedName, "SInt64", &ConvertNumber<From, int64_t>);
    SafeBinaryRead::RegisterConverter(storedName, "int", &ConvertNumber<From, int32_t>);
    SafeBinaryRead::RegisterConverter(storedName, "unsigned int", &ConvertNumber<From, uint32_t>);
    SafeBinaryRead::RegisterConverter(storedName, "UInt16", &ConvertNumber<From, uint16_t>);
    SafeBinaryRead::RegisterConverter(storedName, "SInt16", &ConvertNumber<From, int16_t>);
    SafeBinaryRead::RegisterConverter(storedName, "UInt8", &ConvertNumber<From, uint8_t>);
    SafeBinaryRead::RegisterConverter(storedName, "SInt8", &ConvertNumber<From, int8_t>);
    SafeBinaryRead::RegisterConverter(storedName, "bool", &ConvertNumber<From, bool>);
}
} // namespace safe_binary_read_detail

// The "Type*" field traits resolve through the type registry, which a header must not pull in.
int32_t serialize_traits_detail::PersistentTypeIDOf(const Orrery::Type* type)
{
    return type != nullptr ? type->GetPersistentTypeID() : -1;
}

const Orrery::Type* serialize_traits_detail::TypeFromPersistentTypeID(int32_t persistentTypeID)
{
    if (persistentTypeID == -1)
        return nullptr;
    const Orrery::Type* type = Orrery::Type::FindTypeByPersistentTypeID(persistentTypeID);
    return type != nullptr ? type : Orrery::Type::GetDeserializationStubForPersistentTypeID(persistentTypeID);
}

// AllowNameConversions -------------------------------------------------------

AllowNameConversions::AllowNameConversions(bool copyNames) : m_OwnedNames(kMemSerialization), m_CopyNames(copyNames)
{
    // A table at the address of a destroyed one must not inherit its remembered searches.
    safe_binary_read_detail::s_NameConversionGeneration.fetch_add(1, std::memory_order_relaxed);
}

AllowNameConversions::~AllowNameConversions()
{
    safe_binary_read_detail::s_NameConversionGeneration.fetch_add(1, std::memory_order_relaxed);
    m_Table.clear();
    for (char* name : m_OwnedNames)
        ORRERY_FREE(kMemSerialization, name);
}

const char* AllowNameConversions::Keep(const char* text)
{
    if (!m_CopyNames)
        return text;
    const size_t length = std::strlen(text) + 1;
    char* copy = static_cast<char*>(ORRERY_MALLOC(kMemSerialization, length));
    if (copy == nullptr)
        return text;
    std::memcpy(copy, text, length);
    m_OwnedNames.push_back(copy);
    return copy;
}

void AllowNameConversions::Add(const char* typeName, const char* oldName, const char* newName)
{
    if (typeName == nullptr || oldName == nullptr || newName == nullptr)
    {
        ErrorString("AllowNameConversions: a former field name needs a type name, an old name and a new name");
        return;
    }
    // Searches remembered before this name existed no longer hold.
    safe_binary_read_detail::s_NameConversionGeneration.fetch_add(1, std::memory_order_relaxed);
    Table::iterator found = m_Table.find(Key(typeName, newName));
    if (found == m_Table.end())
        found = m_Table.emplace(Key(Keep(typeName), Keep(newName)), OldNames()).first;
    if (found->second.find(oldName) == found->second.end())
        found->second.insert(Keep(oldName));
}

const AllowNameConversions::OldNames* AllowNameConversions::Find(const char* typeName, const char* newName) const
{
    if (typeName == nullptr || newName == nullptr)
        return nullptr;
    Table::const_iterator found = m_Table.find(Key(typeName, newName));
    return found != m_Table.end() ? &found->second : nullptr;
}

AllowNameConversions* GetGlobalAllowNameConversions()
{
    return safe_binary_read_detail::s_GlobalNameConversions.GetPointer();
}

void RegisterAllowNameConversion(const char* typeName, const char* oldName, const char* newName)
{
    // Classes register while they are initialised; the table may not exist yet when
    // a class initialises before the start-up registry ran.
    safe_binary_read_detail::s_GlobalNameConversions.EnsureInitialized();
    AllowNameConversions* table = GetGlobalAllowNameConversions();
    if (table != nullptr)
        table->Add(typeName, oldName, newName);
}

void RegisterAllowNameConversion(AllowNameConversions& table, const char* typeName, const char* oldName,
                                 const char* newName)
{
    table.Add(typeName, oldName, newName);
}

const AllowNameConversions::OldNames* GetAllowNameConversions(const AllowNameConversions* table, const char* typeName,
                                                              const char* newName)
{
    return table != nullptr ? table->Find(typeName, newName) : nullptr;
}

// Converters --------------------------------------------------------------------

void SafeBinaryRead::RegisterConverter(const char* storedType, const char* requestedType, ConversionFunction* converter)
{
    if (storedType == nullptr || requestedType == nullptr)
    {
        ErrorString("SafeBinaryRead: a converter needs a stored and a requested type name");
        return;
    }
    safe_binary_read_detail::s_Converters.EnsureInitialized();
    if (safe_binary_read_detail::s_Converters.IsNull())
        return;
    safe_binary_read_detail::s_Converters
        ->converters[safe_binary_read_detail::ConverterKey(storedType, requestedType)] = converter;
}

ConversionFunction* SafeBinaryRead::FindConverter(const char* storedType, const char* requestedType)
{
    if (safe_binary_read_detail::s_Converters.IsNull() || storedType == nullptr || requestedType == nullptr)
        return nullptr;
    const safe_binary_read_detail::ConverterMap& converters = safe_binary_read_detail::s_Converters->converters;
    safe_binary_read_detail::ConverterMap::const_iterator found =
        converters.find(safe_binary_read_detail::ConverterKey(storedType, requestedType));
    return found != converters.end() ? found->second : nullptr;
}

void SafeBinaryRead::InitializeStdConverters()
{
    using namespace safe_binary_read_detail;
    RegisterConverter("float", "double", &ConvertNumber<float, double>);
    RegisterConverter("double", "float", &ConvertNumber<double, float>);
    RegisterConverter("int", "float", &ConvertNumber<int32_t, float>);

    RegisterIntegerConverters<uint64_t>("UInt64");
    RegisterIntegerConverters<int32_t>("int");
    RegisterIntegerConverters<uint32_t>("unsigned int");
    RegisterIntegerConverters<uint16_t>("UInt16");
    RegisterIntegerConverters<int16_t>("SInt16");
    RegisterIntegerConverters<uint8_t>("UInt8");
    RegisterIntegerConverters<int8_t>("SInt8");
    RegisterIntegerConverters<bool>("bool");

    RegisterConverter("SInt16", "Type*", &ConvertToTypePointer<int16_t>);
    RegisterConverter("UInt16", "Type*", &ConvertToTypePointer<uint16_t>);
    RegisterConverter("int", "Type*", &ConvertToTypePointer<int32_t>);
    RegisterConverter("unsigned int", "Type*", &ConvertToTypePointer<uint32_t>);
}

// Reader ---------------------------------------------------------------------------

SafeBinaryRead::SafeBinaryRead()
    : m_Flags(kNoTransferInstructionFlags), m_UserData(nullptr), m_MemLabel(kMemBaseObject), m_BaseBytePosition(0),
      m_BaseByteSize(0), m_CurrentStackInfo(nullptr), m_CurrentPositionInArray(nullptr), m_StackInfo(kMemSerialization),
      m_PositionInArray(kMemSerialization), m_DidReadLastProperty(false), m_LastSearchMatchedBeforeEnd(false),
      m_AllowNameConversions(nullptr)
{
    m_StackInfo.reserve(safe_binary_read_detail::kStackReserve);
    m_PositionInArray.reserve(safe_binary_read_detail::kStackReserve);
}

SafeBinaryRead::~SafeBinaryRead() = default;

CachedReader& SafeBinaryRead::Init(const TypeTreeIterator& root, int64_t start, int64_t size, uint32_t flags,
                                   MemLabelId label)
{
    m_OldBaseType = root;
    m_BaseBytePosition = start;
    m_BaseByteSize = size;
    m_Flags = flags;
    m_MemLabel = label;
    m_StackInfo.clear();
    m_PositionInArray.clear();
    m_CurrentStackInfo = nullptr;
    m_CurrentPositionInArray = nullptr;
    m_AllowNameConversions = nullptr;
    m_DidReadLastProperty = false;
    return m_Reader;
}

void SafeBinaryRead::PushStack(const TypeTreeIterator& type, const char* typeName, int64_t position)
{
    StackedInfo info;
    info.type = type;
    info.currentTypeName = typeName;
    info.bytePosition = position;
    info.version = 1;
    info.cachedBytePosition = position;
    info.cachedIterator = type.Children();
    m_StackInfo.push_back(info);
    // push_back may move the stack; the current entry is always the last.
    m_CurrentStackInfo = &m_StackInfo.back();
}

int32_t SafeBinaryRead::ReadCountAt(int64_t position)
{
    int32_t count = 0;
    if (position < 0)
    {
        m_Reader.OutOfBoundsError(size_t(RecordEnd()) + 1, 0);
        return 0;
    }
    m_Reader.Read(count, size_t(position));
    if (ConvertEndianess())
        transfer_swap::SwapBytes(count);
    return count;
}

void SafeBinaryRead::Walk(const TypeTreeIterator& type, int64_t& position)
{
    const TypeTreeNode& node = *type.GetNode();
    if (node.IsArray())
    {
        const uint32_t count = uint32_t(ReadCountAt(position));
        position += 4;
        const TypeTreeIterator element = safe_binary_read_detail::ArrayElement(type);
        if (!element.IsNull() && count != 0)
        {
            if (safe_binary_read_detail::IsFixedSizeElement(*element.GetNode()))
                position += int64_t(count) * int64_t(element.GetNode()->m_ByteSize);
            else
            {
                // A damaged count must not keep us walking outside the record. An element
                // that took no bytes holds no array, so every further one takes none either.
                for (uint32_t i = 0; i < count && position <= RecordEnd() && !m_Reader.IsOutOfBounds(); i++)
                {
                    const int64_t before = position;
                    Walk(element, position);
                    if (position == before)
                        break;
                }
            }
        }
    }
    else if (node.m_ByteSize < 0 || (node.m_MetaFlag & kAnyChildUsesAlignBytesFlag) != 0)
    {
        for (TypeTreeIterator child = type.Children(); !child.IsNull() && position <= RecordEnd(); child = child.Next())
            Walk(child, position);
    }
    else
        position += node.m_ByteSize;

    if (node.m_MetaFlag & kAlignBytesFlag)
    {
        // Alignment is of the absolute position, computed on its low 32 bits.
        const uint32_t low = uint32_t(uint64_t(position));
        position += int64_t((4u - (low & 3u)) & 3u);
    }
}

bool SafeBinaryRead::FindChild(StackedInfo& parent, const char* name, TypeTreeIterator& match, int64_t& position)
{
    using namespace safe_binary_read_detail;
    // Fields read in stored order are found at once from the cached child.
    position = parent.cachedBytePosition;
    if (!parent.cachedIterator.IsNull())
    {
        // The first two steps of the search: the field read last again, or the one after it.
        if (parent.cachedIterator.Name() == name)
        {
            match = parent.cachedIterator;
            return true;
        }
        const TypeTreeIterator next = parent.cachedIterator.Next();
        if (!next.IsNull() && next.Name() == name)
        {
            Walk(parent.cachedIterator, position);
            match = next;
            return true;
        }
    }

    // The same search in an earlier record of this layout: replay its walks.
    const TypeTree* tree = parent.type.GetTree();
    const uint32_t parentIndex = uint32_t(parent.type.GetNodeIndex());
    const uint32_t start = parent.cachedIterator.IsNull() ? kNoChild : uint32_t(parent.cachedIterator.GetNodeIndex());
    const uint32_t generation = s_NameConversionGeneration.load(std::memory_order_relaxed);
    ChildSearch& remembered = t_ChildSearches[ChildSearchSlot(tree, parentIndex, start, name)];
    if (remembered.tree == tree && tree != nullptr && remembered.stamp == tree->GetStamp() && remembered.name == name &&
        remembered.parent == parentIndex && remembered.start == start &&
        remembered.typeName == parent.currentTypeName && remembered.local == m_AllowNameConversions &&
        remembered.generation == generation)
    {
        for (TypeTreeIterator child = parent.cachedIterator; !child.IsNull(); child = child.Next())
        {
            if (remembered.matchedBeforeEnd && child.GetNodeIndex() == remembered.match)
            {
                match = child;
                return true;
            }
            Walk(child, position);
        }
        position = parent.bytePosition;
        for (TypeTreeIterator child = parent.type.Children(); !child.IsNull(); child = child.Next())
        {
            if (child.GetNodeIndex() == remembered.match)
            {
                match = child;
                return true;
            }
            Walk(child, position);
        }
        return false;
    }

    const bool found = SearchChild(parent, name, match, position);
    if (tree != nullptr)
    {
        remembered.tree = tree;
        remembered.stamp = tree->GetStamp();
        remembered.name = name;
        remembered.typeName = parent.currentTypeName;
        remembered.local = m_AllowNameConversions;
        remembered.parent = parentIndex;
        remembered.start = start;
        remembered.generation = generation;
        remembered.match = found ? uint32_t(match.GetNodeIndex()) : kNoChild;
        remembered.matchedBeforeEnd = found && m_LastSearchMatchedBeforeEnd;
    }
    return found;
}

bool SafeBinaryRead::SearchChild(StackedInfo& parent, const char* name, TypeTreeIterator& match, int64_t& position)
{
    m_LastSearchMatchedBeforeEnd = true;
    position = parent.cachedBytePosition;
    for (TypeTreeIterator child = parent.cachedIterator; !child.IsNull(); child = child.Next())
    {
        if (child.Name() == name)
        {
            match = child;
            return true;
        }
        Walk(child, position);
    }
    m_LastSearchMatchedBeforeEnd = false;
    // Former names are looked up once per search, not once per stored child.
    const AllowNameConversions::OldNames* local =
        ::GetAllowNameConversions(m_AllowNameConversions, parent.currentTypeName, name);
    const AllowNameConversions::OldNames* global =
        ::GetAllowNameConversions(GetGlobalAllowNameConversions(), parent.currentTypeName, name);
    position = parent.bytePosition;
    for (TypeTreeIterator child = parent.type.Children(); !child.IsNull(); child = child.Next())
    {
        const TypeTreeString childName = child.Name();
        if (childName == name || (local != nullptr && local->count(childName.c_str()) != 0) ||
            (global != nullptr && global->count(childName.c_str()) != 0))
        {
            match = child;
            return true;
        }
        Walk(child, position);
    }
    return false;
}

int SafeBinaryRead::BeginTransfer(const char* name, const char* typeName, ConversionFunction** converter,
                                  bool dontConvert)
{
    if (converter != nullptr)
        *converter = nullptr;
    m_DidReadLastProperty = false;

    if (m_StackInfo.empty())
    {
        if (m_OldBaseType.IsNull())
        {
            ErrorString("SafeBinaryRead: no stored type tree to read the record with");
            return kNotFound;
        }
        if (m_OldBaseType.Name() != name)
            ErrorString("name != m_OldBaseType.Name()");
        PushStack(m_OldBaseType, typeName, m_BaseBytePosition);
        return kMatchesType;
    }

    StackedInfo& parent = *m_CurrentStackInfo;
    TypeTreeIterator match;
    int64_t position = 0;
    if (!FindChild(parent, name, match, position))
        return kNotFound;

    parent.cachedIterator = match;
    parent.cachedBytePosition = position;

    const TypeTreeNode& node = *match.GetNode();
    const bool fixedSize = safe_binary_read_detail::IsFixedSizeElement(node);
    if (parent.type.GetNode()->IsArray() && match != parent.type.Children())
    {
        // An element: located by multiplication, or by walking from the last one located.
        ArrayPositionInfo* array = m_CurrentPositionInArray;
        if (array == nullptr)
        {
            ErrorString("SafeBinaryRead: an array element was opened outside BeginArrayTransfer");
            return kNotFound;
        }
        const int32_t index = array->arrayPosition;
        if (fixedSize)
            position += int64_t(node.m_ByteSize) * index;
        else
        {
            int32_t at = 0;
            if (index >= array->cachedArrayPosition)
            {
                at = array->cachedArrayPosition;
                position = array->cachedBytePosition;
            }
            for (; at < index && position <= RecordEnd() && !m_Reader.IsOutOfBounds(); at++)
                Walk(match, position);
            array->cachedArrayPosition = index;
            array->cachedBytePosition = position;
        }
        array->arrayPosition++;
    }

    PushStack(match, typeName, position);

    if (dontConvert || match.Type() == typeName)
        return fixedSize ? kFastPathMatchesType : kMatchesType;

    if (converter != nullptr)
        *converter = FindConverter(match.Type().c_str(), typeName);
    return kNeedConversion;
}

void SafeBinaryRead::EndTransfer()
{
    if (m_StackInfo.empty())
    {
        ErrorString("SafeBinaryRead: EndTransfer without an open field");
        return;
    }
    m_StackInfo.pop_back();
    m_DidReadLastProperty = true;
    if (!m_StackInfo.empty())
    {
        m_CurrentStackInfo = &m_StackInfo.back();
        return;
    }
    m_CurrentStackInfo = nullptr;
    // The record is done: leave the reader at its end as the stored tree lays it out,
    // so the caller's consumed-size check sees a record the tree does not fit.
    int64_t end = m_BaseBytePosition;
    Walk(m_OldBaseType, end);
    if (end >= 0)
        m_Reader.SetPosition(size_t(end));
}

bool SafeBinaryRead::BeginArrayTransfer(const char* name, const char* typeName, int32_t& size)
{
    size = 0;
    if (BeginTransfer(name, typeName, nullptr, true) == kNotFound)
        return false;

    const TypeTreeIterator array = m_CurrentStackInfo->type;
    ConversionFunction* converter = nullptr;
    const int sizeResult = BeginTransfer("size", "int", &converter, false);
    if (sizeResult > 0)
        TransferBasicData(size);
    else if (sizeResult == kNeedConversion && converter != nullptr)
        converter(&size, *this);
    if (sizeResult != kNotFound)
        EndTransfer();

    // Every element takes at least its stored minimum (taken as one byte), so a
    // count that cannot fit in the rest of the record is damage, not data.
    const TypeTreeIterator element = safe_binary_read_detail::ArrayElement(array);
    if (size != 0)
    {
        int64_t minimum = element.IsNull() ? 1 : safe_binary_read_detail::MinimumByteSize(element, 0);
        if (minimum < 1)
            minimum = 1;
        const int64_t available = RecordEnd() - (m_CurrentStackInfo->bytePosition + 4);
        if (size < 0 || available < 0 || int64_t(size) > available / minimum)
        {
            ErrorStringMsg("Serialized element count %d does not fit in the rest of the record", size);
            size = 0;
        }
    }

    ArrayPositionInfo info;
    info.arrayPosition = 0;
    info.cachedBytePosition = -1;
    info.cachedArrayPosition = safe_binary_read_detail::kNoCachedArrayPosition;
    m_PositionInArray.push_back(info);
    m_CurrentPositionInArray = &m_PositionInArray.back();
    return true;
}

void SafeBinaryRead::EndArrayTransfer()
{
    if (!m_PositionInArray.empty())
        m_PositionInArray.pop_back();
    m_CurrentPositionInArray = m_PositionInArray.empty() ? nullptr : &m_PositionInArray.back();
    EndTransfer();
}

bool SafeBinaryRead::TransferBasicArrayFast(void* data, size_t elementSize, size_t count, const char* typeName)
{
    ConversionFunction* converter = nullptr;
    const int result = BeginTransfer("data", typeName, &converter, false);
    if (result != kFastPathMatchesType)
    {
        // Not directly readable: the caller reads element by element, starting again at 0.
        if (result != kNotFound)
            EndTransfer();
        if (m_CurrentPositionInArray != nullptr)
        {
            m_CurrentPositionInArray->arrayPosition = 0;
            m_CurrentPositionInArray->cachedArrayPosition = safe_binary_read_detail::kNoCachedArrayPosition;
        }
        return false;
    }
    const int64_t start = m_CurrentStackInfo->bytePosition;
    const int64_t stored = m_CurrentStackInfo->type.GetNode()->m_ByteSize;
    if (stored == int64_t(elementSize))
    {
        m_Reader.SetPosition(size_t(start));
        m_Reader.Read(data, elementSize * count);
    }
    else
    {
        // A stored size that disagrees with the type name: read each element at its stored place.
        uint8_t* bytes = static_cast<uint8_t*>(data);
        for (size_t i = 0; i < count; i++)
        {
            m_Reader.SetPosition(size_t(start + stored * int64_t(i)));
            m_Reader.Read(bytes + i * elementSize, elementSize);
        }
    }
    EndTransfer();
    return true;
}

void SafeBinaryRead::SetVersion(int version)
{
    if (m_CurrentStackInfo != nullptr)
        m_CurrentStackInfo->version = version;
}

bool SafeBinaryRead::IsCurrentVersion() const
{
    return m_CurrentStackInfo != nullptr &&
           m_CurrentStackInfo->version == int(m_CurrentStackInfo->type.GetNode()->m_Version);
}

bool SafeBinaryRead::IsOldVersion(int version) const
{
    return m_CurrentStackInfo != nullptr && int(m_CurrentStackInfo->type.GetNode()->m_Version) == version;
}

bool SafeBinaryRead::IsVersionSmallerOrEqual(int version) const
{
    return m_CurrentStackInfo != nullptr && int(m_CurrentStackInfo->type.GetNode()->m_Version) <= version;
}

void SafeBinaryRead::OverrideRootTypeName(const char* typeName)
{
    if (m_StackInfo.empty())
    {
        ErrorString("SafeBinaryRead: OverrideRootTypeName without an open field");
        return;
    }
    m_StackInfo[0].currentTypeName = typeName;
}

void SafeBinaryRead::TransferTypeless(uint32_t* size, const char* name, uint32_t)
{
    int32_t count = 0;
    if (!BeginArrayTransfer(name, "TypelessData", count))
    {
        *size = 0;
        return;
    }
    *size = uint32_t(count);
    // The bytes follow the count; TransferTypelessData reads them from there.
    m_Reader.SetPosition(size_t(m_CurrentStackInfo->bytePosition + 4));
    EndArrayTransfer();
}

void SafeBinaryRead::TransferTypelessData(uint32_t size, void* data, int elementSize)
{
    if (size == 0 || data == nullptr)
        return;
    const size_t bytes = size_t(size) * size_t(elementSize > 0 ? elementSize : 1);
    m_Reader.Read(data, bytes);
}

void SafeBinaryRead::TransferResourceImage(ResourceImageKind, const char* name, StreamingInfo& info, void*, uint32_t,
                                           int, const Orrery::Type*)
{
    Transfer(info, name);
}
