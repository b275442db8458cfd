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
constexpr size_t kChildSearches = 256;
constinit thread_local ChildSearch t_ChildSearches[kChildSearches] = {};

inline size_t ChildSearchSlot(const TypeTree* tree, uint32_t parent, uint32_t start, const char* name)
{
    uint64_t key = reinterpret_cast<uintptr_t>(tree) ^ (uint64_t(parent) << 32) ^ (uint64_t(start) << 16) ^
                   reinterpret_cast<uintptr_t>(name);
    key *= 0x9E3779B97F4A7C15ull;
    return size_t(key >> 56) & (kChildSearches - 1);
}

// Plans ----------------------------------------------------------------------------
// A search's answer depends on the parent's stored node, the parent's requested type
// name, the child the search starts at, the request and the former-name tables: a plan
// node holds the answers under one opened field, the transitions keyed by the rest.
// The walks a search made are not part of the answer: in a record whose stored extent
// lies inside the checked range they read nothing outside it, so skipping them changes
// nothing; the walks that give a position are repeated as the search made them.
constexpr uint32_t kMaxPlanTransitions = 8192;
constexpr size_t kPlanChunkBytes = 8192;
constexpr size_t kCachedPlans = 8;

bool IsFixedSizeElement(const TypeTreeNode& node);
TypeTreeIterator ArrayElement(const TypeTreeIterator& array);

void CompileWalk(const TypeTreeIterator& type, dynamic_array<WalkOp>& ops, int depth)
{
    const TypeTreeNode& node = *type.GetNode();
    if (node.IsArray())
    {
        const TypeTreeIterator element = ArrayElement(type);
        if (element.IsNull() || IsFixedSizeElement(*element.GetNode()))
            ops.push_back({WalkOp::kFixedArray, 0, element.IsNull() ? 0 : int64_t(element.GetNode()->m_ByteSize)});
        else
        {
            const size_t at = ops.size();
            ops.push_back({WalkOp::kArray, 0, 0});
            CompileWalk(element, ops, depth + 1);
            ops[at].end = uint32_t(ops.size());
        }
    }
    else if (node.m_ByteSize < 0 || (node.m_MetaFlag & kAnyChildUsesAlignBytesFlag) != 0)
    {
        for (TypeTreeIterator child = type.Children(); !child.IsNull(); child = child.Next())
            CompileWalk(child, ops, depth + 1);
    }
    else if (!ops.empty() && ops.back().kind == WalkOp::kAdd)
        ops.back().value += node.m_ByteSize;
    else
        ops.push_back({WalkOp::kAdd, 0, int64_t(node.m_ByteSize)});
    if (node.m_MetaFlag & kAlignBytesFlag)
        ops.push_back({WalkOp::kAlign, 0, 0});
}

struct WalkContext
{
    CachedReader& reader;
    bool swap;
    int64_t recordEnd;
    // The record's bytes when all of it lies in the locked block (else null), from start on.
    const uint8_t* bytes;
    int64_t start;
};

// The stored walk of a record that reads no count outside the checked range (-1
// instead): the position after it. Positions only grow, so a record whose walk passes its
// end at any point ends past it: the guards of the reporting walk never act in a walk
// that gives a position.
template <bool kInBlock>
int64_t RunWalk(const WalkOp* ops, uint32_t begin, uint32_t end, const WalkContext& context, int64_t position)
{
    // Locals: stores to the position must not make the context's fields reload.
    const int64_t recordEnd = context.recordEnd;
    const int64_t start = context.start;
    const uint8_t* const bytes = context.bytes;
    const bool swap = context.swap;
    for (uint32_t at = begin; at < end; at++)
    {
        const WalkOp& op = ops[at];
        if (op.kind == WalkOp::kAdd)
        {
            position += op.value;
            continue;
        }
        if (op.kind == WalkOp::kAlign)
        {
            position = AlignedTo4(position);
            continue;
        }
        int32_t read = 0;
        if constexpr (kInBlock)
        {
            // The whole record is the checked range here.
            if (position < start || position + 4 > recordEnd)
                return -1;
            std::memcpy(&read, bytes + (position - start), 4);
        }
        else
        {
            if (position < 0 || !context.reader.CanReadAt(size_t(position), 4))
                return -1;
            if (!context.reader.TryReadAt(&read, size_t(position), 4))
                context.reader.Read(read, size_t(position));
        }
        if (swap)
            transfer_swap::SwapBytes(read);
        const uint32_t count = uint32_t(read);
        position += 4;
        if (op.kind == WalkOp::kFixedArray)
            position += int64_t(count) * op.value;
        else
        {
            for (uint32_t i = 0; i < count && position <= recordEnd; i++)
            {
                const int64_t before = position;
                position = RunWalk<kInBlock>(ops, at + 1, op.end, context, position);
                if (position < 0)
                    return -1;
                if (position == before)
                    break;
            }
            at = op.end - 1;
        }
        if (position > recordEnd)
            return -1;
    }
    return position;
}

// False when the walk holds an array of variable elements.
bool FuseWalk(const dynamic_array<WalkOp>& ops, dynamic_array<WalkRun>& runs)
{
    runs.resize_buffer(0);
    WalkRun run{0, -1, false};
    bool open = false;
    for (const WalkOp& op : ops)
    {
        if (op.kind == WalkOp::kArray)
            return false;
        // A step that may not follow what the run holds starts the next run.
        const bool next = run.align || (op.kind != WalkOp::kAlign && run.element >= 0);
        if (open && next)
        {
            runs.push_back(run);
            run = WalkRun{0, -1, false};
        }
        open = true;
        if (op.kind == WalkOp::kAdd)
            run.add += op.value;
        else if (op.kind == WalkOp::kFixedArray)
            run.element = op.value;
        else
            run.align = true;
    }
    if (open)
        runs.push_back(run);
    return true;
}

// RunWalk over the runs of a record whose bytes all lie in the locked block. Sizes and
// counts only add, so positions never fall below the record's start.
template <bool kSwap>
int64_t RunFusedWalk(const WalkRun* runs, size_t count, const uint8_t* bytes, int64_t start, int64_t recordEnd,
                     int64_t position)
{
    for (const WalkRun* run = runs; run != runs + count; ++run)
    {
        position += run->add;
        if (run->element >= 0)
        {
            if (position + 4 > recordEnd)
                return -1;
            uint32_t read;
            std::memcpy(&read, bytes + (position - start), 4);
            if constexpr (kSwap)
                transfer_swap::SwapBytes(read);
            position += 4 + int64_t(read) * run->element;
            if (position > recordEnd)
                return -1;
        }
        if (run->align)
            position = AlignedTo4(position);
    }
    return position;
}

// The walk from the cursor to the match when it holds counts or alignment: kept when short.
void CompileStepWalk(PlanTransition& step, const TypeTreeIterator& cursor, const TypeTreeIterator& match)
{
    dynamic_array<WalkOp> ops(kMemTempAlloc);
    TypeTreeIterator child = cursor;
    for (; !child.IsNull() && child != match; child = child.Next())
        CompileWalk(child, ops, 0);
    dynamic_array<WalkRun> runs(kMemTempAlloc);
    if (child != match || ops.empty() || !FuseWalk(ops, runs) || runs.size() > PlanTransition::kMaxWalk)
        return;
    for (size_t i = 0; i < runs.size(); i++)
        step.walk[i] = runs[i];
    step.walkRuns = uint8_t(runs.size());
}

// The fixed sizes between the end of cursor and match when match follows it; -1 otherwise.
int64_t FixedDistanceAfter(const TypeTreeIterator& cursor, const TypeTreeIterator& match)
{
    if (cursor.IsNull() || cursor == match)
        return -1;
    int64_t distance = 0;
    for (TypeTreeIterator child = cursor.Next(); !child.IsNull(); child = child.Next())
    {
        if (child == match)
            return distance;
        const TypeTreeNode& walked = *child.GetNode();
        if (walked.IsArray() || !IsFixedSizeElement(walked))
            return -1;
        distance += walked.m_ByteSize;
    }
    return -1;
}

// A field whose walk is its only child's, an array: it ends after the count and elements,
// aligned when either node is.
bool EndsWithValues(const TypeTreeIterator& field)
{
    const TypeTreeNode& node = *field.GetNode();
    const TypeTreeIterator array = field.Children();
    const bool walksChildren = node.m_ByteSize < 0 || (node.m_MetaFlag & kAnyChildUsesAlignBytesFlag) != 0;
    return !node.IsArray() && walksChildren && !array.IsNull() && array.GetNode()->IsArray() && array.Next().IsNull();
}
bool EndsAligned(const TypeTreeIterator& field)
{
    return ((field.GetNode()->m_MetaFlag | field.Children().GetNode()->m_MetaFlag) & kAlignBytesFlag) != 0;
}

// The plans of one stored tree content: nodes and transitions in chunks, freed together.
class Plan
{
public:
    // The walk of records rooted at base, compiled once.
    const dynamic_array<WalkOp>& GetWalk(const TypeTreeIterator& base)
    {
        if (m_WalkBase != base.GetNodeIndex())
        {
            m_Walk.resize_buffer(0);
            CompileWalk(base, m_Walk, 0);
            m_Fused = FuseWalk(m_Walk, m_Runs);
            m_WalkBase = base.GetNodeIndex();
        }
        return m_Walk;
    }
    // The same walk in runs (after GetWalk for the same base); null when it has none.
    const dynamic_array<WalkRun>* GetRuns() const { return m_Fused ? &m_Runs : nullptr; }

    Plan(const TypeTree* tree, uint64_t stamp, uint32_t generation)
        : m_Tree(tree), m_Stamp(stamp), m_Generation(generation), m_Chunk(nullptr), m_Used(kPlanChunkBytes),
          m_Transitions(0)
    {
        m_Top.transitions = nullptr;
        m_Top.firstTaken = nullptr;
    }
    ~Plan()
    {
        while (m_Chunk != nullptr)
        {
            void* next = *static_cast<void**>(m_Chunk);
            ORRERY_FREE(kMemSerialization, m_Chunk);
            m_Chunk = next;
        }
    }
    Plan(const Plan&) = delete;
    Plan& operator=(const Plan&) = delete;

    bool Is(const TypeTree* tree, uint64_t stamp, uint32_t generation) const
    {
        return m_Tree == tree && m_Stamp == stamp && m_Generation == generation;
    }
    // Records being read with the plan; a plan in use is not replaced (a record may be
    // read while another is open on the same thread).
    uint32_t users = 0;
    PlanNode& Top() { return m_Top; }

    // Null when the plan is full or memory ran out: the search is used then.
    PlanTransition* Add(PlanNode& node)
    {
        if (m_Transitions == kMaxPlanTransitions)
            return nullptr;
        PlanTransition* transition = Allocate<PlanTransition>();
        PlanNode* child = Allocate<PlanNode>();
        if (transition == nullptr || child == nullptr)
            return nullptr;
        ++m_Transitions;
        std::memset(transition, 0, sizeof(*transition));
        transition->afterCursor = -1;
        child->transitions = nullptr;
        child->firstTaken = nullptr;
        transition->child = child;
        transition->nextInNode = node.transitions;
        node.transitions = transition;
        return transition;
    }

private:
    template <class T> T* Allocate()
    {
        static_assert(std::is_trivially_destructible_v<T> && alignof(T) <= alignof(void*));
        const size_t size = (sizeof(T) + alignof(void*) - 1) & ~(alignof(void*) - 1);
        if (m_Used + size > kPlanChunkBytes)
        {
            void* chunk = ORRERY_MALLOC_NULL(kMemSerialization, kPlanChunkBytes);
            if (chunk == nullptr)
                return nullptr;
            *static_cast<void**>(chunk) = m_Chunk;
            m_Chunk = chunk;
            m_Used = sizeof(void*);
        }
        T* object = reinterpret_cast<T*>(static_cast<char*>(m_Chunk) + m_Used);
        m_Used += size;
        return object;
    }

    const TypeTree* m_Tree;
    uint64_t m_Stamp;
    uint32_t m_Generation;
    void* m_Chunk; // the newest; each starts with a pointer to the one before
    size_t m_Used;
    uint32_t m_Transitions;
    PlanNode m_Top; // transitions: the records' roots
    dynamic_array<WalkOp> m_Walk{kMemSerialization};
    dynamic_array<WalkRun> m_Runs{kMemSerialization};
    bool m_Fused = false;
    size_t m_WalkBase = SIZE_MAX;
};

// The plan the calling thread's last record used: the same layout again is found without
// a call. Only PlanCache frees plans, and it sets this first.
constinit thread_local Plan* t_LastPlan = nullptr;

// The calling thread's plans, the oldest replaced first; freed when the thread ends.
class PlanCache
{
public:
    PlanCache() = default;
    ~PlanCache()
    {
        t_LastPlan = nullptr;
        for (Plan*& plan : m_Plans)
            if (plan != nullptr)
                ORRERY_DELETE(plan, kMemSerialization);
    }
    PlanCache(const PlanCache&) = delete;
    PlanCache& operator=(const PlanCache&) = delete;

    Plan* Get(const TypeTree* tree, uint64_t stamp, uint32_t generation)
    {
        if (m_Plans[m_Last] != nullptr && m_Plans[m_Last]->Is(tree, stamp, generation))
            return m_Plans[m_Last];
        for (size_t i = 0; i < kCachedPlans; i++)
        {
            if (m_Plans[i] != nullptr && m_Plans[i]->Is(tree, stamp, generation))
            {
                m_Last = i;
                return m_Plans[i];
            }
        }
        for (size_t tried = 0; tried < kCachedPlans; tried++)
        {
            const size_t at = m_Next;
            m_Next = (m_Next + 1) % kCachedPlans;
            Plan*& slot = m_Plans[at];
            if (slot != nullptr && slot->users != 0)
                continue;
            if (slot != nullptr)
            {
                if (slot == t_LastPlan)
                    t_LastPlan = nullptr;
                ORRERY_DELETE(slot, kMemSerialization);
            }
            slot = ORRERY_NEW(Plan, kMemSerialization)(tree, stamp, generation);
            m_Last = at;
            return slot;
        }
        return nullptr;
    }

private:
    Plan* m_Plans[kCachedPlans] = {};
    size_t m_Next = 0;
    size_t m_Last = 0;
};
thread_local PlanCache t_Plans;

PlanTransition* FindTransition(PlanNode& node, uint32_t cursor, const char* name, const char* typeName,
                               const AllowNameConversions* local, bool dontConvert)
{
    for (PlanTransition* transition = node.transitions; transition != nullptr; transition = transition->nextInNode)
        if (transition->Matches(cursor, name, typeName, local, dontConvert))
            return transition;
    return nullptr;
}

// Whether the stored subtree at node holds exactly the layout's fields, so that reading
// them one by one through the searches reads the node's bytes in order.
bool HoldsPlainLayout(const TypeTreeIterator& node, const PlainLayout& layout)
{
    const TypeTree* tree = node.GetTree();
    const dynamic_array<TypeTreeNode>& nodes = tree->GetNodes();
    const size_t first = node.GetNodeIndex();
    const TypeTreeNode& top = nodes[first];
    const uint32_t kLayoutFlags = kAlignBytesFlag | kAnyChildUsesAlignBytesFlag;
    if (top.m_ByteSize != int32_t(layout.size) || (top.m_MetaFlag & kLayoutFlags) != 0 || top.IsArray() ||
        int32_t(top.m_Version) != layout.version || first + layout.count >= nodes.size())
        return false;
    // Nothing more below the node.
    const size_t end = first + 1 + layout.count;
    if (end < nodes.size() && nodes[end].m_Level > top.m_Level)
        return false;
    for (uint32_t i = 0; i < layout.count; i++)
    {
        const TypeTreeNode& stored = nodes[first + 1 + i];
        const PlainLayout::Node& wanted = layout.nodes[i];
        if (uint32_t(stored.m_Level) != uint32_t(top.m_Level) + wanted.level || stored.m_ByteSize != wanted.byteSize ||
            (stored.m_MetaFlag & kLayoutFlags) != 0 || stored.IsArray() || int32_t(stored.m_Version) != wanted.version)
            return false;
        const TypeTreeIterator it(tree, first + 1 + i);
        if (it.Name() != wanted.name || it.Type() != wanted.typeName)
            return false;
        // A sibling of the same name as the one before would be found again in its place.
        for (uint32_t j = i; j-- > 0;)
        {
            if (layout.nodes[j].level < wanted.level)
                break;
            if (layout.nodes[j].level == wanted.level)
            {
                if (std::strcmp(layout.nodes[j].name, wanted.name) == 0)
                    return false;
                break;
            }
        }
    }
    return true;
}

bool IsFixedSizeElement(const TypeTreeNode& node);

// Whether an opened "Array" reads as a count and values of elementSize bytes: its
// "size" is a plain int found first, its "data" the next child, of the element type.
bool HoldsBasicArray(const TypeTreeIterator& array, const char* elementType, size_t elementSize)
{
    if (!array.GetNode()->IsArray())
        return false;
    const TypeTreeIterator size = array.Children();
    if (size.IsNull() || size.Name() != "size" || size.Type() != "int")
        return false;
    const TypeTreeNode& sizeNode = *size.GetNode();
    if (sizeNode.IsArray() || !IsFixedSizeElement(sizeNode) || sizeNode.m_ByteSize != 4)
        return false;
    const TypeTreeIterator data = size.Next();
    if (data.IsNull() || data.Name() != "data" || data.Type() != elementType)
        return false;
    const TypeTreeNode& dataNode = *data.GetNode();
    return !dataNode.IsArray() && IsFixedSizeElement(dataNode) && dataNode.m_ByteSize == int32_t(elementSize) &&
           elementSize != 0;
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

void* GrowFieldStack(void* data, bool owned, size_t usedBytes, size_t bytes)
{
    void* grown = ORRERY_MALLOC(kMemSerialization, bytes);
    std::memcpy(grown, data, usedBytes);
    if (owned)
        ORRERY_FREE(kMemSerialization, data);
    return grown;
}

void FreeFieldStack(void* data)
{
    ORRERY_FREE(kMemSerialization, data);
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
    // Plans keep the converters they found.
    safe_binary_read_detail::s_NameConversionGeneration.fetch_add(1, std::memory_order_relaxed);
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
      m_BaseByteSize(0), m_CurrentStackInfo(nullptr), m_CurrentPositionInArray(nullptr), m_DidReadLastProperty(false),
      m_LastSearchMatchedBeforeEnd(false), m_Sound(false), m_SoundEnd(0), m_RecordBytes(nullptr), m_RecordBytesSize(0),
      m_Plan(nullptr), m_LastTransition(nullptr), m_AllowNameConversions(nullptr)
{
}

SafeBinaryRead::~SafeBinaryRead()
{
    ReleasePlan();
}

void SafeBinaryRead::ReleasePlan()
{
    if (m_Plan != nullptr)
        m_Plan->users--;
    m_Plan = nullptr;
}

CachedReader& SafeBinaryRead::Init(const TypeTreeIterator& root, int64_t start, int64_t size, uint32_t flags,
                                   MemLabelId label)
{
    m_OldBaseType = root;
    m_BaseBytePosition = start;
    m_BaseByteSize = size;
    m_Flags = flags;
    m_MemLabel = label;
    // Keeps the storage (inline or grown) for the next record.
    m_StackInfo.Clear();
    m_PositionInArray.Clear();
    m_CurrentStackInfo = nullptr;
    m_CurrentPositionInArray = nullptr;
    m_AllowNameConversions = nullptr;
    m_DidReadLastProperty = false;
    m_Sound = false;
    SetRecordBytes(nullptr);
    m_LastTransition = nullptr;
    ReleasePlan();
    return m_Reader;
}

int64_t SafeBinaryRead::WalkPlanned(const safe_binary_read_detail::PlanTransition& step)
{
    using namespace safe_binary_read_detail;
    if (step.walkRuns == 0)
        return -1;
    int64_t position = m_CurrentStackInfo->cachedBytePosition;
    const int64_t recordEnd = RecordEnd();
    for (uint32_t at = 0; at < step.walkRuns; at++)
    {
        const WalkRun& run = step.walk[at];
        position += run.add;
        if (run.element >= 0)
        {
            int32_t count = 0;
            if (const uint8_t* bytes = RecordBytesAt(position, 4))
            {
                std::memcpy(&count, bytes, 4);
                m_Reader.SetCursorInBlock(bytes + 4);
            }
            else
            {
                if (position < 0 || !m_Reader.CanReadAt(size_t(position), 4))
                    return -1;
                if (!m_Reader.TryReadAt(&count, size_t(position), 4))
                    m_Reader.Read(count, size_t(position));
            }
            if (ConvertEndianess())
                transfer_swap::SwapBytes(count);
            position += 4 + int64_t(uint32_t(count)) * run.element;
            if (position > recordEnd)
                return -1;
        }
        if (run.align)
            position = AlignedTo4(position);
    }
    return position <= recordEnd ? position : -1;
}

void SafeBinaryRead::PushStack(const TypeTreeIterator& type, const char* typeName, int64_t position)
{
    const TypeTreeIterator first = type.Children();
    PushEntry(type, typeName, position,
              first.IsNull() ? safe_binary_read_detail::kNoChild : uint32_t(first.GetNodeIndex()), nullptr);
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

template <bool kInRangeOnly> bool SafeBinaryRead::WalkStored(const TypeTreeIterator& type, int64_t& position)
{
    const TypeTreeNode& node = *type.GetNode();
    if (node.IsArray())
    {
        if constexpr (kInRangeOnly)
        {
            if (position < 0 || !m_Reader.CanReadAt(size_t(position), 4))
                return false;
        }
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
                    if (!WalkStored<kInRangeOnly>(element, position))
                        return false;
                    if (position == before)
                        break;
                }
            }
            // Positions only grow: one past the record ends the walk of a damaged record.
            if (kInRangeOnly && position > RecordEnd())
                return false;
        }
    }
    else if (node.m_ByteSize < 0 || (node.m_MetaFlag & kAnyChildUsesAlignBytesFlag) != 0)
    {
        for (TypeTreeIterator child = type.Children(); !child.IsNull() && position <= RecordEnd(); child = child.Next())
            if (!WalkStored<kInRangeOnly>(child, position))
                return false;
    }
    else
        position += node.m_ByteSize;

    if (node.m_MetaFlag & kAlignBytesFlag)
    {
        // Alignment is of the absolute position, computed on its low 32 bits.
        const uint32_t low = uint32_t(uint64_t(position));
        position += int64_t((4u - (low & 3u)) & 3u);
    }
    return true;
}

bool SafeBinaryRead::FindChild(StackedInfo& parent, const char* name, TypeTreeIterator& match, int64_t& position,
                               bool& fromCursor)
{
    using namespace safe_binary_read_detail;
    // Fields read in stored order are found at once from the cached child.
    fromCursor = true;
    position = parent.cachedBytePosition;
    const TypeTreeIterator cursor = parent.Cursor();
    if (!cursor.IsNull())
    {
        // The first two steps of the search: the field read last again, or the one after it.
        if (cursor.Name() == name)
        {
            match = cursor;
            return true;
        }
        const TypeTreeIterator next = cursor.Next();
        if (!next.IsNull() && next.Name() == name)
        {
            Walk(cursor, position);
            match = next;
            return true;
        }
    }

    // The same search in an earlier record of this layout: replay its walks.
    const TypeTree* tree = parent.type.GetTree();
    const uint32_t parentIndex = uint32_t(parent.type.GetNodeIndex());
    const uint32_t start = parent.cursor;
    const uint32_t generation = s_NameConversionGeneration.load(std::memory_order_relaxed);
    ChildSearch& remembered = t_ChildSearches[ChildSearchSlot(tree, parentIndex, start, name)];
    if (remembered.tree == tree && tree != nullptr && remembered.stamp == tree->GetStamp() && remembered.name == name &&
        remembered.parent == parentIndex && remembered.start == start &&
        remembered.typeName == parent.currentTypeName && remembered.local == m_AllowNameConversions &&
        remembered.generation == generation)
    {
        for (TypeTreeIterator child = cursor; !child.IsNull(); child = child.Next())
        {
            if (remembered.matchedBeforeEnd && child.GetNodeIndex() == remembered.match)
            {
                match = child;
                return true;
            }
            Walk(child, position);
        }
        fromCursor = false;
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
    fromCursor = m_LastSearchMatchedBeforeEnd;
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
    for (TypeTreeIterator child = parent.Cursor(); !child.IsNull(); child = child.Next())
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

int SafeBinaryRead::BeginRecord(const char* name, const char* typeName)
{
    using namespace safe_binary_read_detail;
    if (m_OldBaseType.IsNull())
    {
        ErrorString("SafeBinaryRead: no stored type tree to read the record with");
        return kNotFound;
    }
    // The plan is followed only in a record whose every stored count lies inside the
    // checked range and whose stored end is inside the record.
    PlanNode* plan = nullptr;
    bool nameDiffers = false;
    bool known = false;
    ReleasePlan();
    const TypeTree* tree = m_OldBaseType.GetTree();
    const uint64_t stamp = tree->GetStamp();
    const uint32_t generation = s_NameConversionGeneration.load(std::memory_order_relaxed);
    Plan* records = t_LastPlan;
    if (records == nullptr || !records->Is(tree, stamp, generation))
        records = t_LastPlan = t_Plans.Get(tree, stamp, generation);
    m_SoundEnd = m_BaseBytePosition;
    m_Sound = false;
    SetRecordBytes(nullptr);
    if (!m_Reader.IsOutOfBounds() && m_BaseBytePosition >= 0)
    {
        if (records != nullptr)
        {
            const dynamic_array<WalkOp>& walk = records->GetWalk(m_OldBaseType);
            SetRecordBytes(m_BaseByteSize >= 0
                               ? m_Reader.BytesInBlock(size_t(m_BaseBytePosition), size_t(m_BaseByteSize))
                               : nullptr);
            const WalkContext context{m_Reader, ConvertEndianess(), RecordEnd(), m_RecordBytes, m_BaseBytePosition};
            const dynamic_array<WalkRun>* runs = records->GetRuns();
            int64_t end;
            if (m_RecordBytes == nullptr)
                end = RunWalk<false>(walk.data(), 0, uint32_t(walk.size()), context, m_SoundEnd);
            else if (runs != nullptr)
                end = ConvertEndianess() ? RunFusedWalk<true>(runs->data(), runs->size(), m_RecordBytes,
                                                              m_BaseBytePosition, RecordEnd(), m_SoundEnd)
                                         : RunFusedWalk<false>(runs->data(), runs->size(), m_RecordBytes,
                                                               m_BaseBytePosition, RecordEnd(), m_SoundEnd);
            else
                end = RunWalk<true>(walk.data(), 0, uint32_t(walk.size()), context, m_SoundEnd);
            m_Sound = end >= 0;
            if (m_Sound)
                m_SoundEnd = end;
        }
        else
            m_Sound = WalkStored<true>(m_OldBaseType, m_SoundEnd);
        m_Sound = m_Sound && m_SoundEnd <= RecordEnd();
        if (!m_Sound)
            SetRecordBytes(nullptr);
    }
    if (m_Sound)
    {
        if (records != nullptr)
        {
            m_Plan = records;
            records->users++;
            const uint32_t base = uint32_t(m_OldBaseType.GetNodeIndex());
            PlanTransition* root = FindTransition(records->Top(), base, name, typeName, nullptr, true);
            if (root == nullptr && (root = records->Add(records->Top())) != nullptr)
            {
                root->cursor = base;
                root->match = base;
                root->name = name;
                root->typeName = typeName;
                root->dontConvert = true;
                root->SealKey();
                root->nameDiffers = m_OldBaseType.Name() != name;
                const TypeTreeIterator first = m_OldBaseType.Children();
                root->firstChild = first.IsNull() ? kNoChild : uint32_t(first.GetNodeIndex());
            }
            if (root != nullptr)
            {
                if (!root->nameDiffers)
                {
                    // The root's entry as PushStack makes it, its first child known.
                    PushEntry(m_OldBaseType, typeName, m_BaseBytePosition, root->firstChild, root->child);
                    return kMatchesType;
                }
                plan = root->child;
                nameDiffers = root->nameDiffers;
                known = true;
            }
        }
    }
    if (known ? nameDiffers : m_OldBaseType.Name() != name)
        ErrorString("name != m_OldBaseType.Name()");
    PushStack(m_OldBaseType, typeName, m_BaseBytePosition);
    m_CurrentStackInfo->SetPlan(plan);
    return kMatchesType;
}

int SafeBinaryRead::BeginTransfer(const char* name, const char* typeName, ConversionFunction** converter,
                                  bool dontConvert)
{
    using namespace safe_binary_read_detail;
    if (converter != nullptr)
        *converter = nullptr;
    m_DidReadLastProperty = false;
    m_LastTransition = nullptr;

    if (m_StackInfo.empty())
        return BeginRecord(name, typeName);

    StackedInfo& parent = *m_CurrentStackInfo;
    const uint32_t cursor = parent.cursor;
    PlanTransition* step = nullptr;
    if (parent.plan != nullptr)
    {
        // The answer the last record of this layout took here, most often the hinted one.
        step = *parent.hint;
        if (step == nullptr || !step->Matches(cursor, name, typeName, m_AllowNameConversions, dontConvert))
            step = FindTransition(*parent.plan, cursor, name, typeName, m_AllowNameConversions, dontConvert);
        if (step != nullptr && !step->element)
        {
            if (step->match == kNoChild)
            {
                TakeStep(parent, step);
                return kNotFound;
            }
            int64_t position;
            // Walks read the same counts from wherever they start until something is
            // reported; from then on only the search's own walks give its position.
            if (step->delta >= 0 && (step->fromCursor || !m_Reader.IsOutOfBounds()))
                position = parent.cachedBytePosition + step->delta;
            else
            {
                TypeTreeIterator child = step->fromCursor ? parent.Cursor() : parent.type.Children();
                position = step->fromCursor ? parent.cachedBytePosition : parent.bytePosition;
                for (; !child.IsNull() && child.GetNodeIndex() != step->match; child = child.Next())
                    Walk(child, position);
            }
            ConversionFunction* found = nullptr;
            const int result = OpenPlanned(step, typeName, position, &found);
            if (converter != nullptr)
                *converter = found;
            return result;
        }
    }

    TypeTreeIterator match;
    int64_t position = 0;
    bool planned = step != nullptr;
    if (planned)
    {
        if (step->match != kNoChild)
        {
            // The walks of the search that gave the position, from where it walked.
            TypeTreeIterator child = step->fromCursor ? parent.Cursor() : parent.type.Children();
            position = step->fromCursor ? parent.cachedBytePosition : parent.bytePosition;
            for (; !child.IsNull() && child.GetNodeIndex() != step->match; child = child.Next())
                Walk(child, position);
            match = child;
            planned = !child.IsNull();
        }
    }
    if (!planned)
    {
        bool fromCursor = true;
        const bool found = FindChild(parent, name, match, position, fromCursor);
        if (parent.plan != nullptr)
        {
            // Learnt for the next records of this layout.
            step = m_Plan->Add(*parent.plan);
            if (step != nullptr)
            {
                step->cursor = cursor;
                step->match = found ? uint32_t(match.GetNodeIndex()) : kNoChild;
                step->name = name;
                step->typeName = typeName;
                step->local = m_AllowNameConversions;
                step->dontConvert = dontConvert;
                step->fromCursor = fromCursor;
                step->result = kNotFound;
                step->delta = -1;
                step->firstChild = kNoChild;
                if (found)
                {
                    step->element = parent.type.GetNode()->IsArray() && match != parent.type.Children();
                    const TypeTreeIterator firstChild = match.Children();
                    step->firstChild = firstChild.IsNull() ? kNoChild : uint32_t(firstChild.GetNodeIndex());
                    // Fixed sizes without alignment from the cursor: a distance.
                    int64_t delta = 0;
                    TypeTreeIterator child = parent.Cursor();
                    for (; !child.IsNull() && child != match && delta >= 0; child = child.Next())
                    {
                        const TypeTreeNode& walked = *child.GetNode();
                        if (walked.IsArray() || !IsFixedSizeElement(walked))
                            delta = -1;
                        else
                            delta += walked.m_ByteSize;
                    }
                    step->delta = child == match ? delta : -1;
                    if (step->delta < 0)
                    {
                        CompileStepWalk(*step, parent.Cursor(), match);
                        step->afterCursor = FixedDistanceAfter(parent.Cursor(), match);
                        step->cursorEndAligned =
                            step->afterCursor >= 0 && EndsWithValues(parent.Cursor()) && EndsAligned(parent.Cursor());
                    }
                    step->endsWithValues = EndsWithValues(match);
                    const bool fixedSize = IsFixedSizeElement(*match.GetNode());
                    if (dontConvert || match.Type() == typeName)
                        step->result = fixedSize ? kFastPathMatchesType : kMatchesType;
                    else
                    {
                        step->result = kNeedConversion;
                        step->converter = FindConverter(match.Type().c_str(), typeName);
                    }
                }
                step->atDelta = found && step->delta >= 0 && step->result > 0;
                step->SealKey();
            }
        }
    }
    if (step != nullptr)
    {
        TakeStep(parent, step);
        if (step->match == kNoChild)
            return kNotFound;
    }
    else if (match.IsNull())
        return kNotFound;

    parent.SetCursor(match);
    parent.cachedBytePosition = position;

    const TypeTreeNode& node = *match.GetNode();
    const bool fixedSize = IsFixedSizeElement(node);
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

    if (step != nullptr)
    {
        m_CurrentStackInfo->SetPlan(step->child);
        m_LastTransition = step;
        if (step->result == kNeedConversion && converter != nullptr)
            *converter = step->converter;
        return step->result;
    }

    if (dontConvert || match.Type() == typeName)
        return fixedSize ? kFastPathMatchesType : kMatchesType;

    if (converter != nullptr)
        *converter = FindConverter(match.Type().c_str(), typeName);
    return kNeedConversion;
}

void SafeBinaryRead::EndRecord()
{
    if (m_StackInfo.empty())
    {
        ErrorString("SafeBinaryRead: EndTransfer without an open field");
        return;
    }
    m_StackInfo.Pop();
    m_DidReadLastProperty = true;
    m_LastTransition = nullptr;
    m_CurrentStackInfo = nullptr;
    ReleasePlan();
    // The record is done: leave the reader at its end as the stored tree lays it out,
    // so the caller's consumed-size check sees a record the tree does not fit. Nothing
    // reported since the walk at the start: the same bytes give the same end.
    int64_t end = m_BaseBytePosition;
    if (m_Sound && !m_Reader.IsOutOfBounds())
    {
        end = m_SoundEnd;
        if (const uint8_t* bytes = RecordBytesAt(end, 0))
        {
            SetRecordBytes(nullptr);
            m_Reader.SetCursorInBlock(bytes);
            return;
        }
    }
    else
        Walk(m_OldBaseType, end);
    SetRecordBytes(nullptr);
    if (end >= 0)
        m_Reader.SetPosition(size_t(end));
}

bool SafeBinaryRead::BeginArrayTransfer(const char* name, const char* typeName, int32_t& size)
{
    size = 0;
    if (BeginTransfer(name, typeName, nullptr, true) == kNotFound)
        return false;

    const TypeTreeIterator array = m_CurrentStackInfo->type;
    safe_binary_read_detail::PlanTransition* opened = m_LastTransition;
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
        // The same stored node has the same minimum: the plan keeps it.
        int64_t minimum = opened != nullptr ? opened->minimum : 0;
        if (minimum == 0)
        {
            minimum = element.IsNull() ? 1 : safe_binary_read_detail::MinimumByteSize(element, 0);
            if (minimum < 1)
                minimum = 1;
            if (opened != nullptr)
                opened->minimum = minimum;
        }
        const int64_t available = RecordEnd() - (m_CurrentStackInfo->bytePosition + 4);
        if (size < 0 || available < 0 || int64_t(size) > available / minimum)
        {
            ErrorStringMsg("Serialized element count %d does not fit in the rest of the record", size);
            size = 0;
        }
    }

    ArrayPositionInfo& info = m_PositionInArray.Push();
    info.arrayPosition = 0;
    info.cachedBytePosition = -1;
    info.cachedArrayPosition = safe_binary_read_detail::kNoCachedArrayPosition;
    m_CurrentPositionInArray = &info;
    return true;
}

void SafeBinaryRead::EndArrayTransfer()
{
    if (!m_PositionInArray.empty())
        m_PositionInArray.Pop();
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

bool SafeBinaryRead::ReadPlainWhole(void* data, const safe_binary_read_detail::PlainLayout* layout)
{
    using namespace safe_binary_read_detail;
    PlanTransition* step = m_LastTransition;
    if (layout == nullptr || step == nullptr)
        return false;
    if (step->plainLayout != layout)
    {
        step->plainLayout = layout;
        step->plainWhole = HoldsPlainLayout(m_CurrentStackInfo->type, *layout);
    }
    const int64_t position = m_CurrentStackInfo->bytePosition;
    // Fields at the edge of the range are read one by one, reporting where they end.
    if (!step->plainWhole || position < 0 || !m_Reader.CanReadAt(size_t(position), layout->size))
        return false;
    ReadWordsAt(data, layout->size, position);
    return true;
}

void SafeBinaryRead::ReadWordsAt(void* data, size_t size, int64_t position)
{
    m_Reader.SetPosition(size_t(position));
    m_Reader.Read(data, size);
    if (ConvertEndianess())
        SwapWords(data, size);
}

void SafeBinaryRead::SwapWords(void* data, size_t size)
{
    // Every field is a 4-byte value.
    uint8_t* bytes = static_cast<uint8_t*>(data);
    for (size_t at = 0; at + 4 <= size; at += 4)
    {
        uint32_t word;
        std::memcpy(&word, bytes + at, 4);
        transfer_swap::SwapBytes(word);
        std::memcpy(bytes + at, &word, 4);
    }
}

void SafeBinaryRead::DecideBasicArray(safe_binary_read_detail::PlanTransition& step, const char* elementType,
                                      size_t elementSize)
{
    step.basicArrayType = elementType;
    step.basicArray = safe_binary_read_detail::HoldsBasicArray(TypeTreeIterator(m_OldBaseType.GetTree(), step.match),
                                                               elementType, elementSize);
}

void SafeBinaryRead::OverrideRootTypeName(const char* typeName)
{
    if (m_StackInfo.empty())
    {
        ErrorString("SafeBinaryRead: OverrideRootTypeName without an open field");
        return;
    }
    StackedInfo& root = m_StackInfo[0];
    root.currentTypeName = typeName;
    if (root.plan == nullptr)
        return;
    // Former names are looked up under the new name: the answers under it are others.
    using namespace safe_binary_read_detail;
    PlanTransition* renamed = FindTransition(*root.plan, kOverrideCursor, nullptr, typeName, nullptr, true);
    if (renamed == nullptr && (renamed = m_Plan->Add(*root.plan)) != nullptr)
    {
        renamed->cursor = kOverrideCursor;
        renamed->match = kNoChild;
        renamed->typeName = typeName;
        renamed->dontConvert = true;
        renamed->SealKey();
    }
    root.SetPlan(renamed != nullptr ? renamed->child : nullptr);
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
