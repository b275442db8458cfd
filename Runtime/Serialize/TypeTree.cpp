#include "Runtime/Serialize/TypeTree.h"

#include <atomic>

#include "Runtime/BaseClasses/ObjectPersistence.h"
#include "Runtime/Core/Containers/CommonString.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/CacheReaderBase.h"

namespace typetree_detail
{
const uint32_t kMaxRecursiveChildren = 5000;
const int kMaxRecursiveDepth = 50;
const size_t kNodeTableHeaderSize = 8;

inline uint16_t Swap16(uint16_t v)
{
    return __builtin_bswap16(v);
}
inline uint32_t Swap32(uint32_t v)
{
    return __builtin_bswap32(v);
}

bool ReadU32(const uint8_t*& cursor, const uint8_t* end, bool swap, uint32_t& value)
{
    if (end - cursor < 4)
        return false;
    std::memcpy(&value, cursor, 4);
    cursor += 4;
    if (swap)
        value = Swap32(value);
    return true;
}

// Up to the NUL or the end of the buffer; the cursor moves past the NUL when there is one.
void ReadText(const uint8_t*& cursor, const uint8_t* end, dynamic_array<char>& text)
{
    text.clear();
    while (cursor < end && *cursor != 0)
        text.push_back(static_cast<char>(*cursor++));
    if (cursor < end)
        ++cursor;
    text.push_back('\0');
}

const char* FindCommon(const char* text)
{
    if (const CommonStringTable* table = GetCommonStringTable())
        return table->FindCommonString(text);
    // Before start-up has built the table: the buffer is small enough to scan.
    const char* buffer = GetCommonStringBuffer();
    for (uint32_t offset = 0; offset < kCommonStringBufferSize; offset += std::strlen(buffer + offset) + 1)
        if (std::strcmp(buffer + offset, text) == 0)
            return buffer + offset;
    return nullptr;
}

// A stored tree is used only when iteration over it stays inside the table and
// every string offset names a terminated string.
bool ValidateNodes(const TypeTree& tree)
{
    const dynamic_array<TypeTreeNode>& nodes = tree.GetNodes();
    const dynamic_array<char>& strings = tree.GetStringBuffer();
    if (nodes.empty() || nodes[0].m_Level != 0)
        return false;
    if (!strings.empty() && strings.back() != '\0')
        return false;
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        const TypeTreeNode& node = nodes[i];
        if (i > 0 && (node.m_Level == 0 || node.m_Level > nodes[i - 1].m_Level + 1))
            return false;
        const uint32_t offsets[2] = {node.m_TypeStrOffset, node.m_NameStrOffset};
        for (uint32_t offset : offsets)
        {
            if (offset & kTypeTreeCommonStringBit)
            {
                if ((offset & ~kTypeTreeCommonStringBit) >= kCommonStringBufferSize)
                    return false;
            }
            else if (offset >= strings.size())
                return false;
        }
    }
    return true;
}

bool ReadRecursiveNode(TypeTree& tree, const TypeTreeIterator& it, const uint8_t*& cursor, const uint8_t* end,
                       int formatVersion, bool swap, int depth, dynamic_array<char>& text)
{
    if (depth >= kMaxRecursiveDepth)
    {
        ErrorString("Fatal error while reading file. Header is invalid!");
        return false;
    }

    TypeTreeNode* node = tree.GetMutableNode(it);
    ReadText(cursor, end, text);
    uint32_t typeOffset = 0;
    CreateString(typeOffset, tree.GetStringBuffer(), text.data());
    DeprecatedConvertOrrery43BetaIntegerTypeNames(typeOffset);
    ReadText(cursor, end, text);
    uint32_t nameOffset = 0;
    CreateString(nameOffset, tree.GetStringBuffer(), text.data());

    uint32_t byteSize = 0, index = 0xFFFFFFFFu, arrayFlag = 0, version = 0, metaFlag = 0, childCount = 0, skipped = 0;
    const bool complete =
        ReadU32(cursor, end, swap, byteSize) && (formatVersion != 2 || ReadU32(cursor, end, swap, skipped)) &&
        (formatVersion == 3 || ReadU32(cursor, end, swap, index)) && ReadU32(cursor, end, swap, arrayFlag) &&
        ReadU32(cursor, end, swap, version) && (formatVersion == 3 || ReadU32(cursor, end, swap, metaFlag)) &&
        ReadU32(cursor, end, swap, childCount);
    if (!complete)
    {
        ErrorString("Invalid type tree: the stored tree is truncated");
        return false;
    }

    node->m_TypeStrOffset = typeOffset;
    node->m_NameStrOffset = nameOffset;
    node->m_ByteSize = static_cast<int32_t>(byteSize);
    node->m_Index = static_cast<int32_t>(index);
    node->m_TypeFlags = static_cast<uint8_t>(arrayFlag & 0xFF);
    node->m_Version = static_cast<uint16_t>(version & 0xFFFF);
    node->m_MetaFlag = metaFlag;

    if (childCount > kMaxRecursiveChildren)
    {
        ErrorString("Fatal error while reading file. Header is invalid!");
        return false;
    }
    // Nodes are added one at a time as their bytes are read, so a lying count
    // runs out of input long before it can make the tables grow without bound.
    for (uint32_t i = 0; i < childCount; ++i)
    {
        TypeTreeIterator child = tree.AddChild(it);
        if (child.IsNull() || !ReadRecursiveNode(tree, child, cursor, end, formatVersion, swap, depth + 1, text))
            return false;
    }
    return true;
}
} // namespace typetree_detail

// ---------------------------------------------------------------------------
// TypeTreeIterator

TypeTreeString TypeTreeIterator::Type() const
{
    return TypeTreeString(m_Tree != nullptr ? m_Tree->GetString(GetNode()->m_TypeStrOffset) : "");
}

TypeTreeIterator TypeTreeIterator::Father() const
{
    if (m_Tree == nullptr)
        return TypeTreeIterator();
    const dynamic_array<TypeTreeNode>& nodes = m_Tree->GetNodes();
    const uint8_t level = nodes[m_Index].m_Level;
    for (size_t i = m_Index; i-- > 0;)
        if (nodes[i].m_Level < level)
            return TypeTreeIterator(m_Tree, i);
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::Last() const
{
    TypeTreeIterator last = *this;
    for (TypeTreeIterator it = Next(); !it.IsNull(); it = it.Next())
        last = it;
    return last;
}

uint32_t TypeTreeIterator::ByteOffset() const
{
    if (m_Tree == nullptr)
        return kTypeTreeUnknownByteOffset;
    const dynamic_array<uint32_t>& offsets = m_Tree->GetByteOffsets();
    return m_Index < offsets.size() ? offsets[m_Index] : kTypeTreeUnknownByteOffset;
}

// ---------------------------------------------------------------------------
// TypeTree

uint64_t TypeTreeStamp::Next()
{
    // Relaxed: only uniqueness matters.
    static std::atomic<uint64_t> s_Next{1};
    return s_Next.fetch_add(1, std::memory_order_relaxed);
}

TypeTree::TypeTree(MemLabelId label) : m_Nodes(label), m_StringBuffer(label), m_ByteOffsets(label)
{
    m_Nodes.emplace_back();
}

void TypeTree::Reset()
{
    m_Stamp.Renew();
    m_Nodes.clear();
    m_StringBuffer.clear();
    m_ByteOffsets.clear();
    m_Nodes.emplace_back();
}

TypeTreeNode* TypeTree::GetMutableNode(const TypeTreeIterator& it)
{
    m_Stamp.Renew();
    if (it.GetTree() != this || it.GetNodeIndex() >= m_Nodes.size())
        return nullptr;
    return &m_Nodes[it.GetNodeIndex()];
}

TypeTreeIterator TypeTree::AddChild(const TypeTreeIterator& parent)
{
    const TypeTreeNode* parentNode = GetMutableNode(parent);
    if (parentNode == nullptr)
    {
        ErrorString("TypeTree::AddChild: the parent is not a node of this tree");
        return TypeTreeIterator();
    }
    if (parentNode->m_Level == 0xFF)
    {
        ErrorString("TypeTree::AddChild: the tree is too deep");
        return TypeTreeIterator();
    }
    const uint8_t level = parentNode->m_Level + 1;
    TypeTreeNode& child = m_Nodes.emplace_back();
    child.m_Level = level;
    return TypeTreeIterator(this, m_Nodes.size() - 1);
}

void TypeTree::AssignTypeString(const TypeTreeIterator& it, const char* text)
{
    if (TypeTreeNode* node = GetMutableNode(it))
        CreateString(node->m_TypeStrOffset, m_StringBuffer, text);
}

void TypeTree::AssignNameString(const TypeTreeIterator& it, const char* text)
{
    if (TypeTreeNode* node = GetMutableNode(it))
        CreateString(node->m_NameStrOffset, m_StringBuffer, text);
}

void TypeTree::AssignByteOffset(const TypeTreeIterator& it, uint32_t value)
{
    if (GetMutableNode(it) == nullptr)
        return;
    const size_t index = it.GetNodeIndex();
    while (m_ByteOffsets.size() <= index)
        m_ByteOffsets.push_back(kTypeTreeUnknownByteOffset);
    m_ByteOffsets[index] = value;
}

const char* TypeTree::GetString(uint32_t offset) const
{
    if (offset & kTypeTreeCommonStringBit)
    {
        const uint32_t common = offset & ~kTypeTreeCommonStringBit;
        return common < kCommonStringBufferSize ? GetCommonStringBuffer() + common : "";
    }
    if (offset >= m_StringBuffer.size() || m_StringBuffer.back() != '\0')
        return "";
    return m_StringBuffer.data() + offset;
}

bool TypeTree::BlobRead(const uint8_t*& cursor, const uint8_t* end, int formatVersion, bool swap)
{
    m_Stamp.Renew();
    (void)formatVersion; // one layout for every version that stores the node table
    const uint8_t* p = cursor;
    uint32_t nodeCount = 0, stringSize = 0;
    if (!typetree_detail::ReadU32(p, end, swap, nodeCount) || !typetree_detail::ReadU32(p, end, swap, stringSize))
    {
        ErrorString("Invalid type tree: the node table header is truncated");
        return false;
    }
    // 64-bit sums: a 32-bit count times 24 cannot wrap past the bytes left.
    const uint64_t needed =
        typetree_detail::kNodeTableHeaderSize + uint64_t(nodeCount) * sizeof(TypeTreeNode) + uint64_t(stringSize);
    if (needed > uint64_t(end - cursor))
    {
        ErrorString("Invalid type tree: the node table is larger than the data left");
        return false;
    }

    m_Nodes.resize_buffer(nodeCount);
    m_StringBuffer.resize_buffer(stringSize);
    m_ByteOffsets.clear();
    if (m_Nodes.size() != nodeCount || m_StringBuffer.size() != stringSize)
    {
        ErrorString("Invalid type tree: out of memory for the node table");
        Reset();
        return false;
    }
    if (nodeCount != 0)
        std::memcpy(m_Nodes.data(), p, size_t(nodeCount) * sizeof(TypeTreeNode));
    p += size_t(nodeCount) * sizeof(TypeTreeNode);
    if (stringSize != 0)
        std::memcpy(m_StringBuffer.data(), p, stringSize);
    p += stringSize;

    if (swap)
    {
        for (TypeTreeNode& node : m_Nodes)
        {
            node.m_Version = typetree_detail::Swap16(node.m_Version);
            node.m_TypeStrOffset = typetree_detail::Swap32(node.m_TypeStrOffset);
            node.m_NameStrOffset = typetree_detail::Swap32(node.m_NameStrOffset);
            node.m_ByteSize = int32_t(typetree_detail::Swap32(uint32_t(node.m_ByteSize)));
            node.m_Index = int32_t(typetree_detail::Swap32(uint32_t(node.m_Index)));
            node.m_MetaFlag = typetree_detail::Swap32(node.m_MetaFlag);
        }
    }

    if (!typetree_detail::ValidateNodes(*this))
    {
        ErrorString("Invalid type tree: the node table is corrupted");
        Reset();
        return false;
    }
    cursor = p;
    return true;
}

// ---------------------------------------------------------------------------
// Free functions

void CreateString(uint32_t& offset, dynamic_array<char>& buffer, const char* text)
{
    if (const char* common = typetree_detail::FindCommon(text))
    {
        offset = uint32_t(common - GetCommonStringBuffer()) | kTypeTreeCommonStringBit;
        return;
    }
    const size_t size = buffer.size();
    for (size_t start = 0; start < size;)
    {
        const char* existing = buffer.data() + start;
        const size_t length = strnlen(existing, size - start);
        if (length == size - start)
            break; // an unterminated tail is not a string
        if (std::strcmp(existing, text) == 0)
        {
            offset = uint32_t(start);
            return;
        }
        start += length + 1;
    }
    offset = uint32_t(size);
    buffer.insert(buffer.end(), text, text + std::strlen(text) + 1);
}

bool ReadTypeTree(TypeTree& tree, const uint8_t*& cursor, const uint8_t* end, int formatVersion, bool swap)
{
    tree.Reset();
    dynamic_array<char> text(kMemTempAlloc);
    const uint8_t* p = cursor;
    if (!typetree_detail::ReadRecursiveNode(tree, tree.Root(), p, end, formatVersion, swap, 0, text))
    {
        tree.Reset();
        return false;
    }
    cursor = p;
    return true;
}

bool IsStreamedBinaryCompatible(const TypeTreeIterator& a, const TypeTreeIterator& b)
{
    if (a.IsNull() || b.IsNull())
        return a.IsNull() && b.IsNull();
    const TypeTreeNode* na = a.GetNode();
    const TypeTreeNode* nb = b.GetNode();
    if (na->m_ByteSize != nb->m_ByteSize || na->m_Version != nb->m_Version)
        return false;
    if (a.Name() != b.Name() || a.Type() != b.Type())
        return false;
    if ((na->m_MetaFlag & kTypeTreeAlignBytesFlag) != (nb->m_MetaFlag & kTypeTreeAlignBytesFlag))
        return false;
    TypeTreeIterator ca = a.Children();
    TypeTreeIterator cb = b.Children();
    for (; !ca.IsNull() && !cb.IsNull(); ca = ca.Next(), cb = cb.Next())
        if (!IsStreamedBinaryCompatible(ca, cb))
            return false;
    return ca.IsNull() && cb.IsNull();
}

TypeTreeIterator FindAttributeInTypeTreeNoArrays(const TypeTreeIterator& it, const char* path)
{
    TypeTreeIterator current = it;
    const char* component = path;
    while (!current.IsNull())
    {
        const char* dot = std::strchr(component, '.');
        const size_t length = dot != nullptr ? size_t(dot - component) : std::strlen(component);
        TypeTreeIterator child = current.Children();
        for (; !child.IsNull(); child = child.Next())
        {
            const char* name = child.Name().c_str();
            if (std::strncmp(name, component, length) == 0 && name[length] == '\0')
                break;
        }
        if (child.IsNull() || dot == nullptr)
            return child;
        current = child;
        component = dot + 1;
    }
    return TypeTreeIterator();
}

bool ExtractScriptTypeReference(const TypeTreeIterator& root, size_t recordOffset, CacheReaderBase& reader, bool swap,
                                LocalSerializedObjectIdentifier& identifier)
{
    uint64_t offset = 0;
    for (TypeTreeIterator child = root.Children(); !child.IsNull(); child = child.Next())
    {
        const TypeTreeNode* node = child.GetNode();
        if (node->m_ByteSize < 0)
            return false;
        if (child.Name() == "m_Script")
        {
            uint32_t words[2];
            if (!ReadFileCache(reader, words, recordOffset + size_t(offset), sizeof(words)))
                return false;
            if (swap)
            {
                words[0] = typetree_detail::Swap32(words[0]);
                words[1] = typetree_detail::Swap32(words[1]);
            }
            identifier.localSerializedFileIndex = int32_t(words[0]);
            identifier.localIdentifierInFile = int32_t(words[1]);
            return true;
        }
        offset += uint64_t(node->m_ByteSize);
        if (node->m_MetaFlag & kTypeTreeAlignBytesFlag)
            offset = (offset + 3) & ~uint64_t(3);
    }
    return false;
}

void DeprecatedConvertOrrery43BetaIntegerTypeNames(uint32_t& offset)
{
    if (offset == (kCommonStringOffset_SInt32 | kTypeTreeCommonStringBit))
        offset = kCommonStringOffset_int | kTypeTreeCommonStringBit;
    else if (offset == (kCommonStringOffset_UInt32 | kTypeTreeCommonStringBit))
        offset = kCommonStringOffset_unsigned_int | kTypeTreeCommonStringBit;
}
