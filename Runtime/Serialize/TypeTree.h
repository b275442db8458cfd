#pragma once
// The serialized layout of one class: one node per field in the order its
// Transfer visits them, flat in depth-first pre-order, with names kept either in
// the tree's own string buffer or as offsets into the common-string buffer.
//
//   TypeTree tree(kMemTypeTree);
//   TypeTreeIterator root = tree.Root();
//   tree.AssignTypeString(root, "Mesh");
//   TypeTreeIterator name = tree.AddChild(root);          // subtrees complete before siblings
//   tree.AssignTypeString(name, "string");
//   tree.AssignNameString(name, "m_Name");
//   for (TypeTreeIterator c = root.Children(); !c.IsNull(); c = c.Next())
//       printf("%s %s\n", c.Type().c_str(), c.Name().c_str());
//
//   const uint8_t* cursor = metadata;                      // stored trees from a file
//   bool ok = tree.BlobRead(cursor, metadataEnd, formatVersion, swap);
//   bool sameLayout = IsStreamedBinaryCompatible(stored.Root(), generated.Root());
//
// A tree is built by one thread and only read afterwards.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/DynamicArray.h"

#include <cstdint>
#include <cstring>

class TypeTree;
class CacheReaderBase;
struct LocalSerializedObjectIdentifier;

// 24 bytes, the same in memory and in the stored node table.
struct TypeTreeNode
{
    enum
    {
        kFlagIsArray = 1 << 0
    };

    uint16_t m_Version;
    uint8_t m_Level;     // depth; the root is 0
    uint8_t m_TypeFlags; // kFlagIsArray
    uint32_t m_TypeStrOffset;
    uint32_t m_NameStrOffset;
    int32_t m_ByteSize; // -1 when variable
    int32_t m_Index;    // running number in generation order, -1 for none
    uint32_t m_MetaFlag;

    TypeTreeNode()
        : m_Version(1), m_Level(0), m_TypeFlags(0), m_TypeStrOffset(0), m_NameStrOffset(0), m_ByteSize(-1), m_Index(-1),
          m_MetaFlag(0)
    {
    }
    bool IsArray() const { return (m_TypeFlags & kFlagIsArray) != 0; }
};
static_assert(sizeof(TypeTreeNode) == 24, "the stored node table is taken over byte for byte");

enum : uint32_t
{
    kTypeTreeCommonStringBit = 0x80000000u,
    kTypeTreeUnknownByteOffset = 0xFFFFFFFFu,
    kTypeTreeAlignBytesFlag = 0x4000u,
};

// A tree string that compares by content.
class TypeTreeString
{
public:
    explicit TypeTreeString(const char* text) : m_Text(text) {}
    const char* c_str() const { return m_Text; }
    bool operator==(const char* text) const { return std::strcmp(m_Text, text) == 0; }
    bool operator!=(const char* text) const { return !(*this == text); }
    bool operator==(const TypeTreeString& other) const { return std::strcmp(m_Text, other.m_Text) == 0; }
    bool operator!=(const TypeTreeString& other) const { return !(*this == other); }

private:
    const char* m_Text;
};

// {tree, node index}; a null tree means no node.
class TypeTreeIterator
{
public:
    TypeTreeIterator() : m_Tree(nullptr), m_Index(0) {}
    TypeTreeIterator(const TypeTree* tree, size_t index) : m_Tree(tree), m_Index(index) {}

    bool IsNull() const { return m_Tree == nullptr; }
    const TypeTree* GetTree() const { return m_Tree; }
    size_t GetNodeIndex() const { return m_Index; }

    // Inline below the tree: the tolerant read steps through children per field.
    inline const TypeTreeNode* GetNode() const;
    inline TypeTreeString Name() const;
    TypeTreeString Type() const;
    inline TypeTreeIterator Children() const;
    inline TypeTreeIterator Next() const;
    TypeTreeIterator Father() const;
    TypeTreeIterator Last() const;
    uint32_t ByteOffset() const;

    bool operator==(const TypeTreeIterator& other) const
    {
        return m_Tree == other.m_Tree && (m_Tree == nullptr || m_Index == other.m_Index);
    }
    bool operator!=(const TypeTreeIterator& other) const { return !(*this == other); }

private:
    const TypeTree* m_Tree;
    size_t m_Index;
};

// Names one content of a tree: changed by every mutable access, never shared by
// two trees (a copy draws its own), so a reader may keep what it derived from a
// tree for as long as (tree, stamp) is the same.
class TypeTreeStamp
{
public:
    TypeTreeStamp() : m_Value(Next()) {}
    TypeTreeStamp(const TypeTreeStamp&) : m_Value(Next()) {}
    TypeTreeStamp& operator=(const TypeTreeStamp&)
    {
        m_Value = Next();
        return *this;
    }
    void Renew() { m_Value = Next(); }
    uint64_t Get() const { return m_Value; }

private:
    static uint64_t Next();
    uint64_t m_Value;
};

class TypeTree
{
public:
    explicit TypeTree(MemLabelId label = kMemTypeTree);

    TypeTreeIterator Root() const { return TypeTreeIterator(this, 0); }

    // Appends a node one level below the parent; none for a null parent or one
    // already at the deepest level a node can record.
    TypeTreeIterator AddChild(const TypeTreeIterator& parent);
    void AssignTypeString(const TypeTreeIterator& it, const char* text);
    void AssignNameString(const TypeTreeIterator& it, const char* text);
    void AssignByteOffset(const TypeTreeIterator& it, uint32_t value);

    // Reads the stored node table (format versions 10, 12 and later). On failure
    // the tree is reset to a single default root and the cursor is left alone.
    bool BlobRead(const uint8_t*& cursor, const uint8_t* end, int formatVersion, bool swap);

    // The text behind a string offset; "" for an offset that points nowhere.
    const char* GetString(uint32_t offset) const;

    // Back to one default root with empty buffers.
    void Reset();

    const dynamic_array<TypeTreeNode>& GetNodes() const { return m_Nodes; }
    dynamic_array<TypeTreeNode>& GetNodes()
    {
        m_Stamp.Renew();
        return m_Nodes;
    }
    const dynamic_array<char>& GetStringBuffer() const { return m_StringBuffer; }
    dynamic_array<char>& GetStringBuffer()
    {
        m_Stamp.Renew();
        return m_StringBuffer;
    }
    uint64_t GetStamp() const { return m_Stamp.Get(); }
    const dynamic_array<uint32_t>& GetByteOffsets() const { return m_ByteOffsets; }
    MemLabelId GetMemLabel() const { return m_Nodes.get_memory_label(); }

    TypeTreeNode* GetMutableNode(const TypeTreeIterator& it);

private:
    dynamic_array<TypeTreeNode> m_Nodes;
    dynamic_array<char> m_StringBuffer;
    dynamic_array<uint32_t> m_ByteOffsets;
    TypeTreeStamp m_Stamp;
};

inline const TypeTreeNode* TypeTreeIterator::GetNode() const
{
    return m_Tree != nullptr ? &m_Tree->GetNodes()[m_Index] : nullptr;
}

inline TypeTreeString TypeTreeIterator::Name() const
{
    return TypeTreeString(m_Tree != nullptr ? m_Tree->GetString(GetNode()->m_NameStrOffset) : "");
}

inline TypeTreeIterator TypeTreeIterator::Children() const
{
    if (m_Tree == nullptr)
        return TypeTreeIterator();
    const dynamic_array<TypeTreeNode>& nodes = m_Tree->GetNodes();
    const size_t next = m_Index + 1;
    if (next < nodes.size() && nodes[next].m_Level > nodes[m_Index].m_Level)
        return TypeTreeIterator(m_Tree, next);
    return TypeTreeIterator();
}

inline TypeTreeIterator TypeTreeIterator::Next() const
{
    if (m_Tree == nullptr)
        return TypeTreeIterator();
    const dynamic_array<TypeTreeNode>& nodes = m_Tree->GetNodes();
    const uint8_t level = nodes[m_Index].m_Level;
    for (size_t i = m_Index + 1; i < nodes.size(); ++i)
    {
        if (nodes[i].m_Level == level)
            return TypeTreeIterator(m_Tree, i);
        if (nodes[i].m_Level < level)
            break;
    }
    return TypeTreeIterator();
}

// Common string: its common offset | kTypeTreeCommonStringBit. Otherwise an equal
// string already in the buffer, or the text appended with its NUL.
void CreateString(uint32_t& offset, dynamic_array<char>& buffer, const char* text);

// Reads a tree in the recursive encoding (format versions 2 to 9 and 11). On
// failure the tree is reset to a single default root.
bool ReadTypeTree(TypeTree& tree, const uint8_t*& cursor, const uint8_t* end, int formatVersion, bool swap);

// True when a record written with layout a can be read byte for byte as layout b.
bool IsStreamedBinaryCompatible(const TypeTreeIterator& a, const TypeTreeIterator& b);

// Descendant by a "."-separated field-name path, one child level per component.
TypeTreeIterator FindAttributeInTypeTreeNoArrays(const TypeTreeIterator& it, const char* path);

// Old files whose object entries lack a script type index: the "m_Script"
// reference (file index, path id) of the record at recordOffset, found by summing
// the fixed sizes of the fields before it. False when a variable-size field comes
// first, there is no such field, or the bytes cannot be read.
bool ExtractScriptTypeReference(const TypeTreeIterator& root, size_t recordOffset, CacheReaderBase& reader, bool swap,
                                LocalSerializedObjectIdentifier& identifier);

// The common "SInt32" and "UInt32" type names of early files become "int" and
// "unsigned int"; every other offset stays.
void DeprecatedConvertOrrery43BetaIntegerTypeNames(uint32_t& offset);
