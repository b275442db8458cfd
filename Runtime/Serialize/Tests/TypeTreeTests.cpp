/*
 * Checks how type trees are built, walked, stored and compared, using small trees made in memory
 * and writers that turn them into bytes. The writers produce two stored forms, a flat node table
 * and a recursive layout, in both byte orders, so the readers work on bytes whose content is
 * known. Tests of failing reads look at the return value together with the state left behind: the
 * tree keeps its single root, and a fixed number of messages is logged. Other tests cover string
 * sharing, dotted paths, and a script reference read through a source that serves its data in
 * blocks.
 */
#include "Runtime/Serialize/TypeTree.h"

#include "Runtime/BaseClasses/ObjectPersistence.h"
#include "Runtime/Core/Containers/CommonString.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace typetree_tests
{
typedef std::vector<uint8_t> Bytes;

void PutU32(Bytes& out, uint32_t value, bool bigEndian)
{
    // The swap yields big-endian bytes because the host is little-endian: 2 goes out as 00 00 00
    // 02 when swapped and as 02 00 00 00 otherwise.
    if (bigEndian)
        value = __builtin_bswap32(value);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), p, p + 4);
}

void PutText(Bytes& out, const char* text)
{
    // The + 1 copies the NUL too. No length is stored, so the NUL is what ends the text for the
    // reader; "int" takes four bytes.
    out.insert(out.end(), text, text + std::strlen(text) + 1);
}

// The stored node-table form of a tree, as a file of either endianness holds it.
Bytes WriteNodeTable(const TypeTree& tree, bool bigEndian)
{
    Bytes out;
    // The header is two 32-bit counts, nodes and then string bytes, so the nodes start at byte 8.
    // The offsets used to damage a table further down rely on this.
    PutU32(out, uint32_t(tree.GetNodes().size()), bigEndian);
    PutU32(out, uint32_t(tree.GetStringBuffer().size()), bigEndian);
    // Each node is taken by value, so swapping fields in place leaves the source tree as it was
    // and it can be written again in the other byte order.
    for (TypeTreeNode node : tree.GetNodes())
    {
        if (bigEndian)
        {
            // Level and type flags are not swapped because they are single bytes: 2 + 1 + 1 plus
            // five 4-byte fields make up the 24 bytes of a node.
            node.m_Version = __builtin_bswap16(node.m_Version);
            node.m_TypeStrOffset = __builtin_bswap32(node.m_TypeStrOffset);
            node.m_NameStrOffset = __builtin_bswap32(node.m_NameStrOffset);
            node.m_ByteSize = int32_t(__builtin_bswap32(uint32_t(node.m_ByteSize)));
            node.m_Index = int32_t(__builtin_bswap32(uint32_t(node.m_Index)));
            node.m_MetaFlag = __builtin_bswap32(node.m_MetaFlag);
        }
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&node);
        // The node goes out exactly as it lies in memory, so moving or widening a field changes
        // the stored bytes and the fixed offsets in the tests that damage them.
        out.insert(out.end(), p, p + sizeof(node));
    }
    out.insert(out.end(), tree.GetStringBuffer().begin(), tree.GetStringBuffer().end());
    return out;
}

// The recursive form of the subtree at it, for the given format version.
void WriteRecursive(Bytes& out, const TypeTreeIterator& it, int version, bool bigEndian)
{
    // Writes depth first: the node, its child count, then each child in full. No level is stored,
    // since the nesting alone gives it.
    const TypeTreeNode* node = it.GetNode();
    PutText(out, it.Type().c_str());
    PutText(out, it.Name().c_str());
    PutU32(out, uint32_t(node->m_ByteSize), bigEndian);
    // Only version 2 has a word here. Its value is compared nowhere; a reader that did not step
    // over it would take it for the index and misread everything after it.
    if (version == 2)
        PutU32(out, 0xDEADBEEF, bigEndian);
    // Version 3 has neither index nor meta flag, and the reader is expected to supply -1 and 0 for
    // them.
    if (version != 3)
        PutU32(out, uint32_t(node->m_Index), bigEndian);
    // Type flags and version are narrower in the node and are widened to 32 bits in this form.
    PutU32(out, node->m_TypeFlags, bigEndian);
    PutU32(out, node->m_Version, bigEndian);
    if (version != 3)
        PutU32(out, node->m_MetaFlag, bigEndian);
    uint32_t count = 0;
    // The count has to precede the children, so the siblings are walked twice. Next passes over a
    // child's whole subtree, which keeps grandchildren out: the sample's root counts 2, not 5.
    for (TypeTreeIterator c = it.Children(); !c.IsNull(); c = c.Next())
        ++count;
    PutU32(out, count, bigEndian);
    for (TypeTreeIterator c = it.Children(); !c.IsNull(); c = c.Next())
        WriteRecursive(out, c, version, bigEndian);
}

// Returns the new node's iterator so that callers can nest further fields under it. The index is
// set to the node's position, which gives each field a different value for the round trips to
// compare.
TypeTreeIterator AddField(TypeTree& tree, const TypeTreeIterator& parent, const char* type, const char* name,
                          int byteSize, uint32_t metaFlag = 0)
{
    TypeTreeIterator it = tree.AddChild(parent);
    tree.AssignTypeString(it, type);
    tree.AssignNameString(it, name);
    TypeTreeNode* node = tree.GetMutableNode(it);
    node->m_ByteSize = byteSize;
    node->m_MetaFlag = metaFlag;
    node->m_Index = int32_t(it.GetNodeIndex());
    return it;
}

// root "MyMesh" -> m_Name (string) -> Array (array) -> size (int), data (char); then m_Count (int)
void BuildSample(TypeTree& tree)
{
    // The fields are added depth first, giving nodes 0 MyMesh, 1 m_Name, 2 Array, 3 size, 4 data
    // and 5 m_Count at levels 0, 1, 2, 3, 3 and 1. Other tests address nodes 1 and 2 by position,
    // so a new order here changes what they damage.
    TypeTreeIterator root = tree.Root();
    tree.AssignTypeString(root, "MyMesh");
    tree.AssignNameString(root, "Base");
    TypeTreeIterator name = AddField(tree, root, "string", "m_Name", -1);
    // The align flag sits on this node alone, so this is the one place where a lost meta flag can
    // make the sample incompatible with itself.
    TypeTreeIterator array = AddField(tree, name, "Array", "Array", -1, kTypeTreeAlignBytesFlag);
    tree.GetMutableNode(array)->m_TypeFlags = TypeTreeNode::kFlagIsArray;
    AddField(tree, array, "int", "size", 4);
    AddField(tree, array, "char", "data", 1);
    TypeTreeIterator count = AddField(tree, root, "int", "m_Count", 4);
    // A value other than the default 1, so a version that was dropped shows up. A missed byte swap
    // would show as 768.
    tree.GetMutableNode(count)->m_Version = 3;
}

// A contiguous source cut into small blocks, so reads cross block boundaries.
class TypeTreeTestSource : public CacheReaderBase
{
public:
    // Keeps its own copy, so the caller's vector may change or go away while the source is in use.
    explicit TypeTreeTestSource(const Bytes& bytes) : m_Bytes(bytes) {}
    bool DirectRead(void* destination, size_t position, size_t size) override
    {
        return ReadFileCache(*this, destination, position, size);
    }
    bool LockCacheBlock(int block, uint8_t** start, uint8_t** end) override
    {
        // Both ends are clamped to the data. With 21 bytes, block 2 covers 16 to 21, and block 3
        // is an empty range at 21 instead of pointers beyond the buffer.
        const size_t begin = std::min(size_t(block) * kBlock, m_Bytes.size());
        *start = m_Bytes.data() + begin;
        *end = m_Bytes.data() + std::min(begin + kBlock, m_Bytes.size());
        return true;
    }
    // Nothing to release, as the bytes stay in memory for the life of the source.
    void UnlockCacheBlock(int) override {}
    size_t GetCacheSize() const override { return kBlock; }
    core::string GetPathName() const override { return core::string("test"); }
    size_t GetFileLength() const override { return m_Bytes.size(); }

private:
    // Small enough that the 8-byte script reference at position 13, used below, starts in block 1
    // and ends in block 2.
    static constexpr size_t kBlock = 8;
    Bytes m_Bytes;
};
} // namespace typetree_tests

TEST(TypeTree, NewTreeHasOneDefaultRoot)
{
    TypeTree tree;
    // A fatal check, because the root node is dereferenced right after it.
    ASSERT_EQ(tree.GetNodes().size(), 1u);
    const TypeTreeNode* root = tree.Root().GetNode();
    EXPECT_EQ(root->m_Version, 1);
    EXPECT_EQ(root->m_Level, 0);
    EXPECT_EQ(root->m_ByteSize, -1);
    EXPECT_EQ(root->m_Index, -1);
    EXPECT_EQ(root->m_MetaFlag, 0u);
    EXPECT_TRUE(tree.Root().Children().IsNull());
    EXPECT_TRUE(tree.Root().Father().IsNull());
    // The root's default strings take no room in the tree's own buffer.
    EXPECT_TRUE(tree.GetStringBuffer().empty());
}

TEST(TypeTree, IteratorWalksSiblingsChildrenAndParents)
{
    TypeTree tree;
    typetree_tests::BuildSample(tree);
    TypeTreeIterator name = tree.Root().Children();
    EXPECT_TRUE(name.Name() == "m_Name");
    EXPECT_TRUE(name.Type() == "string");
    TypeTreeIterator array = name.Children();
    EXPECT_TRUE(array.GetNode()->IsArray());
    TypeTreeIterator size = array.Children();
    TypeTreeIterator data = size.Next();
    EXPECT_TRUE(size.Name() == "size");
    EXPECT_TRUE(data.Name() == "data");
    EXPECT_TRUE(data.Next().IsNull());
    EXPECT_EQ(data.Father(), array);
    EXPECT_EQ(array.Father(), name);
    // Last gives the final sibling, which for data is data itself.
    EXPECT_EQ(size.Last(), data);
    EXPECT_EQ(data.Last(), data);
    // Next skips a whole subtree and stops at the parent's end.
    TypeTreeIterator count = name.Next();
    EXPECT_TRUE(count.Name() == "m_Count");
    EXPECT_EQ(name.Last(), count);
    EXPECT_TRUE(count.Next().IsNull());
    // The node stored after data is m_Count, but its level 1 is not below data's level 3, so data
    // has no children.
    EXPECT_TRUE(data.Children().IsNull());
    // A default iterator belongs to no tree and must answer null without reading a node.
    EXPECT_TRUE(TypeTreeIterator().Next().IsNull());
}

TEST(TypeTree, CreateStringSharesCommonAndRepeatedNames)
{
    dynamic_array<char> buffer;
    uint32_t offset = 0;
    CreateString(offset, buffer, "int");
    // 0xDE is 222 and the top bit marks an offset into the common strings, so the tree's own
    // buffer stays empty.
    EXPECT_EQ(offset, 0x800000DEu);
    EXPECT_TRUE(buffer.empty());
    CreateString(offset, buffer, "");
    EXPECT_EQ(offset, 1093u | kTypeTreeCommonStringBit);

    CreateString(offset, buffer, "m_Mesh");
    EXPECT_EQ(offset, 0u);
    CreateString(offset, buffer, "m_Mesh");
    EXPECT_EQ(offset, 0u);
    // Six letters and a NUL; the second request found the first copy and added nothing.
    EXPECT_EQ(buffer.size(), 7u);
    // A prefix or suffix of a stored string is its own string.
    CreateString(offset, buffer, "Mesh");
    // "Mesh" could be read from offset 2 as the tail of "m_Mesh", but only whole strings are
    // matched. It is appended at 7 and takes 5 bytes, so "m_Me" lands at 12 and the buffer ends at
    // 17.
    EXPECT_EQ(offset, 7u);
    CreateString(offset, buffer, "m_Me");
    EXPECT_EQ(offset, 12u);
    CreateString(offset, buffer, "Mesh");
    EXPECT_EQ(offset, 7u);
    EXPECT_EQ(buffer.size(), 17u);
}

TEST(TypeTree, ByteOffsetsGrowWithUnknownEntries)
{
    TypeTree tree;
    typetree_tests::BuildSample(tree);
    TypeTreeIterator count = tree.Root().Children().Next();
    EXPECT_EQ(count.ByteOffset(), kTypeTreeUnknownByteOffset);
    tree.AssignByteOffset(count, 0x80000010u);
    // m_Count is node 5, so one assignment grows the table to 6 entries. The entries before it,
    // such as the root's, hold the unknown marker.
    EXPECT_EQ(tree.GetByteOffsets().size(), count.GetNodeIndex() + 1);
    EXPECT_EQ(count.ByteOffset(), 0x80000010u);
    EXPECT_EQ(tree.Root().ByteOffset(), kTypeTreeUnknownByteOffset);
}

TEST(TypeTree, AddChildRefusesForeignOrNullParent)
{
    TypeTree a, b;
    LogCapture log;
    // Index 0 of the other tree would also be a valid index here, so the parent has to be refused
    // by the tree it belongs to and not by its range.
    EXPECT_TRUE(a.AddChild(b.Root()).IsNull());
    EXPECT_TRUE(a.AddChild(TypeTreeIterator()).IsNull());
    EXPECT_EQ(log.Count(), 2u);
    EXPECT_EQ(a.GetNodes().size(), 1u);
}

TEST(TypeTree, NodeTableRoundTripsInBothEndiannesses)
{
    TypeTree source;
    typetree_tests::BuildSample(source);
    for (bool bigEndian : {false, true})
    {
        typetree_tests::Bytes bytes = typetree_tests::WriteNodeTable(source, bigEndian);
        bytes.push_back(0xAB); // whatever follows in the metadata
        const uint8_t* cursor = bytes.data();
        TypeTree read;
        ASSERT_TRUE(read.BlobRead(cursor, bytes.data() + bytes.size(), 17, bigEndian));
        // The read has to stop right after the string bytes and leave the extra byte to whoever
        // reads next.
        EXPECT_EQ(cursor, bytes.data() + bytes.size() - 1);
        ASSERT_EQ(read.GetNodes().size(), source.GetNodes().size());
        // Comparing whole nodes covers every swapped field at once. String offsets match as well,
        // because the string buffer is stored unchanged.
        EXPECT_EQ(0, std::memcmp(read.GetNodes().data(), source.GetNodes().data(),
                                 source.GetNodes().size() * sizeof(TypeTreeNode)));
        EXPECT_TRUE(read.GetByteOffsets().empty());
        EXPECT_TRUE(IsStreamedBinaryCompatible(read.Root(), source.Root()));
        EXPECT_TRUE(read.Root().Type() == "MyMesh");
        EXPECT_EQ(read.Root().Children().Next().GetNode()->m_Version, 3);
    }
}

TEST(TypeTree, NodeTableSizeIsCheckedBeforeAnythingIsTaken)
{
    // Three nodes and 40 string bytes need 8 + 72 + 40 = 120 bytes.
    TypeTree source;
    // A chain of three nodes. The two children add no string bytes, so the table comes to 8 + 72 +
    // 41 = 121 bytes.
    TypeTreeIterator a = source.AddChild(source.Root());
    source.AddChild(a);
    source.AssignTypeString(source.Root(), "0123456789012345678901234567890123456789"); // 41 with its NUL
    typetree_tests::Bytes bytes = typetree_tests::WriteNodeTable(source, false);
    // Removes the NUL, turns the last digit into the new NUL and lowers the stored string size
    // from 41 to 40, so the table is consistent again at 120 bytes.
    bytes.pop_back();
    bytes.back() = '\0';
    bytes[4] = 40;
    ASSERT_EQ(bytes.size(), 120u);

    // 0 and 4 end inside the header, 110 and 119 inside the strings that start at byte 80, and 120
    // is an exact fit.
    struct Case
    {
        size_t available;
        bool ok;
    } cases[] = {{110, false}, {119, false}, {120, true}, {4, false}, {0, false}};
    for (const Case& c : cases)
    {
        LogCapture log;
        TypeTree tree;
        const uint8_t* cursor = bytes.data();
        EXPECT_EQ(tree.BlobRead(cursor, bytes.data() + c.available, 17, false), c.ok) << c.available;
        // A refused read leaves the cursor at the start and the tree with its one root; it must
        // not hand over half a table.
        EXPECT_EQ(cursor, c.ok ? bytes.data() + 120 : bytes.data()) << c.available;
        EXPECT_EQ(tree.GetNodes().size(), c.ok ? 3u : 1u) << c.available;
        EXPECT_EQ(log.Count(), c.ok ? 0u : 1u) << c.available;
    }

    // A count that would need gigabytes is refused without trying to allocate.
    typetree_tests::Bytes huge;
    // These counts ask for 8 + 4294967295 * 25 bytes, about 107 GB, while 64 are available.
    typetree_tests::PutU32(huge, 0xFFFFFFFFu, false);
    typetree_tests::PutU32(huge, 0xFFFFFFFFu, false);
    huge.resize(64);
    LogCapture log;
    TypeTree tree;
    const uint8_t* cursor = huge.data();
    EXPECT_FALSE(tree.BlobRead(cursor, huge.data() + huge.size(), 17, false));
    EXPECT_EQ(log.Count(), 1u);
}

TEST(TypeTree, CorruptNodeTableIsRejected)
{
    TypeTree source;
    typetree_tests::BuildSample(source);
    // Node i starts at 8 + 24 * i, with its level at + 2, its type offset at + 4 and its name
    // offset at + 8.
    const size_t nodesAt = 8;
    struct Case
    {
        const char* what;
        size_t at;
        uint32_t value;
        // Also selects the kind of damage: 0 overwrites the final NUL, 8 replaces the table with
        // zero counts, and other widths copy that many low bytes of value, which relies on a
        // little-endian host.
        size_t width;
    } cases[] = {
        {"root below level 0", nodesAt + 2, 1, 1},
        {"level jumps by two", nodesAt + 24 * 2 + 2, 3, 1},
        {"second root", nodesAt + 24 * 1 + 2, 0, 1},
        {"own string past the buffer", nodesAt + 24 * 1 + 4, 1000, 4},
        {"common string past the buffer", nodesAt + 24 * 1 + 8, 0x80000000u | 1094, 4},
        {"unterminated string buffer", 0, 0, 0},
        {"no nodes", 0, 0, 8},
    };
    for (const Case& c : cases)
    {
        // Written anew for each case, so that one case's damage does not carry over into the next.
        typetree_tests::Bytes bytes = typetree_tests::WriteNodeTable(source, false);
        if (c.width == 0)
            bytes.back() = 'x';
        else if (c.width == 8)
            bytes.assign(8, 0); // an empty table
        else
            std::memcpy(&bytes[c.at], &c.value, c.width);
        LogCapture log;
        TypeTree tree;
        const uint8_t* cursor = bytes.data();
        EXPECT_FALSE(tree.BlobRead(cursor, bytes.data() + bytes.size(), 17, false)) << c.what;
        EXPECT_EQ(tree.GetNodes().size(), 1u) << c.what;
        EXPECT_EQ(log.Count(), 1u) << c.what;
    }
}

TEST(TypeTree, RecursiveFormRoundTripsForEveryLayoutVariant)
{
    TypeTree source;
    typetree_tests::BuildSample(source);
    // In the writer, 2 has the extra word, 3 lacks index and meta flag, and 5 and 11 share the
    // remaining layout.
    for (int version : {2, 3, 5, 11})
        for (bool bigEndian : {false, true})
        {
            typetree_tests::Bytes bytes;
            typetree_tests::WriteRecursive(bytes, source.Root(), version, bigEndian);
            const uint8_t* cursor = bytes.data();
            TypeTree read;
            ASSERT_TRUE(ReadTypeTree(read, cursor, bytes.data() + bytes.size(), version, bigEndian)) << version;
            EXPECT_EQ(cursor, bytes.data() + bytes.size());
            // Version 3 stores no meta flags, so the sample's align bit is lost.
            EXPECT_EQ(IsStreamedBinaryCompatible(read.Root(), source.Root()), version != 3) << version;
            ASSERT_EQ(read.GetNodes().size(), source.GetNodes().size());
            for (size_t i = 0; i < read.GetNodes().size(); ++i)
            {
                const TypeTreeNode& r = read.GetNodes()[i];
                const TypeTreeNode& s = source.GetNodes()[i];
                EXPECT_EQ(r.m_Level, s.m_Level);
                EXPECT_EQ(r.m_TypeFlags, s.m_TypeFlags);
                EXPECT_EQ(r.m_Index, version == 3 ? -1 : s.m_Index);
                EXPECT_EQ(r.m_MetaFlag, version == 3 ? 0u : s.m_MetaFlag);
            }
        }
}

TEST(TypeTree, RecursiveFormStoresOldIntegerNamesAsCommonInt)
{
    TypeTree source;
    typetree_tests::AddField(source, source.Root(), "SInt32", "m_A", 4);
    typetree_tests::AddField(source, source.Root(), "UInt32", "m_B", 4);
    typetree_tests::Bytes bytes;
    // The writer puts names out as text, so the reader meets the old spellings themselves and the
    // replacement has to happen while reading.
    typetree_tests::WriteRecursive(bytes, source.Root(), 9, false);
    const uint8_t* cursor = bytes.data();
    TypeTree read;
    ASSERT_TRUE(ReadTypeTree(read, cursor, bytes.data() + bytes.size(), 9, false));
    TypeTreeIterator a = read.Root().Children();
    EXPECT_EQ(a.GetNode()->m_TypeStrOffset, 0x800000DEu);
    EXPECT_EQ(a.Next().GetNode()->m_TypeStrOffset, 934u | kTypeTreeCommonStringBit);
}

TEST(TypeTree, RecursiveFormLimitsChildrenAndDepth)
{
    // depth is the level of the leaves, with the root at 0. 5000 children and level 49 are the
    // last accepted values.
    struct Case
    {
        int children;
        int depth;
        bool ok;
    } cases[] = {{5000, 1, true}, {5001, 1, false}, {1, 49, true}, {1, 50, false}};
    for (const Case& c : cases)
    {
        TypeTree source;
        TypeTreeIterator it = source.Root();
        // Starts at 1 because the leaves add the last level: depth 1 builds no chain, and depth 49
        // builds 48 nodes above the leaf.
        for (int d = 1; d < c.depth; ++d)
            it = typetree_tests::AddField(source, it, "Node", "m_Child", -1);
        for (int i = 0; i < c.children; ++i)
            typetree_tests::AddField(source, it, "int", "x", 4);
        typetree_tests::Bytes bytes;
        typetree_tests::WriteRecursive(bytes, source.Root(), 9, false);
        LogCapture log;
        TypeTree read;
        const uint8_t* cursor = bytes.data();
        EXPECT_EQ(ReadTypeTree(read, cursor, bytes.data() + bytes.size(), 9, false), c.ok)
            << c.children << " " << c.depth;
        // One message even when the failure lies 50 levels down, so the enclosing levels must pass
        // the failure on without logging again.
        EXPECT_EQ(log.CountContaining("Fatal error while reading file. Header is invalid!"), c.ok ? 0u : 1u);
        if (!c.ok)
        {
            EXPECT_EQ(read.GetNodes().size(), 1u);
        }
    }
}

TEST(TypeTree, RecursiveFormFailsOnTruncationAndNegativeCounts)
{
    TypeTree source;
    typetree_tests::BuildSample(source);
    typetree_tests::Bytes bytes;
    typetree_tests::WriteRecursive(bytes, source.Root(), 9, false);
    // Tries every length short of the whole, so the end falls inside texts, inside numbers and
    // between children.
    for (size_t cut = 0; cut < bytes.size(); ++cut)
    {
        LogCapture cutLog;
        TypeTree read;
        const uint8_t* cursor = bytes.data();
        EXPECT_FALSE(ReadTypeTree(read, cursor, bytes.data() + cut, 9, false)) << cut;
        EXPECT_EQ(cursor, bytes.data());
        EXPECT_EQ(cutLog.Count(), 1u) << cut;
    }

    // The root's child count as -1 counts as 4294967295.
    typetree_tests::Bytes negative;
    TypeTree single;
    typetree_tests::WriteRecursive(negative, single.Root(), 9, false);
    // With a lone root the child count is the last four bytes written, and all ones read the same
    // in either byte order.
    std::memset(&negative[negative.size() - 4], 0xFF, 4);
    LogCapture log;
    TypeTree read;
    const uint8_t* cursor = negative.data();
    EXPECT_FALSE(ReadTypeTree(read, cursor, negative.data() + negative.size(), 9, false));
    EXPECT_TRUE(log.Contains("Header is invalid"));
}

TEST(TypeTree, CompatibilityComparesLayoutNotBookkeeping)
{
    enum Change
    {
        kNone,
        kIndex,
        kTypeFlags,
        kOtherMetaBit,
        kAlignBit,
        kByteSize,
        kVersion,
        kName,
        kType,
        kExtraChild
    };
    struct Case
    {
        Change change;
        bool compatible;
    } cases[] = {{kNone, true},      {kIndex, true},      {kTypeFlags, true}, {kOtherMetaBit, true},
                 {kAlignBit, false}, {kByteSize, false},  {kVersion, false},  {kName, false},
                 {kType, false},     {kExtraChild, false}};
    for (const Case& c : cases)
    {
        TypeTree a, b;
        typetree_tests::BuildSample(a);
        typetree_tests::BuildSample(b);
        // Takes the first child three times: m_Name, Array, size. Most changes below are made to
        // this deep leaf, so the comparison has to reach it.
        TypeTreeIterator size = b.Root().Children().Children().Children();
        TypeTreeNode* node = b.GetMutableNode(size);
        switch (c.change)
        {
        case kNone:
            break;
        case kIndex:
            node->m_Index = 77;
            break;
        case kTypeFlags:
            node->m_TypeFlags = 1;
            break;
        case kOtherMetaBit:
            // A meta bit other than the align bit must not matter, while the next case sets the
            // align bit, which must.
            node->m_MetaFlag |= 0x1;
            break;
        case kAlignBit:
            node->m_MetaFlag |= kTypeTreeAlignBytesFlag;
            break;
        case kByteSize:
            node->m_ByteSize = 8;
            break;
        case kVersion:
            node->m_Version = 2;
            break;
        case kName:
            b.AssignNameString(size, "m_Size");
            break;
        case kType:
            b.AssignTypeString(size, "unsigned int");
            break;
        case kExtraChild:
            // Appended last, so all earlier nodes still pair up and only the additional child
            // tells the trees apart.
            typetree_tests::AddField(b, b.Root(), "int", "m_Extra", 4);
            break;
        }
        // Checked in both directions, since an extra child has to count whichever side it is on.
        EXPECT_EQ(IsStreamedBinaryCompatible(a.Root(), b.Root()), c.compatible) << int(c.change);
        EXPECT_EQ(IsStreamedBinaryCompatible(b.Root(), a.Root()), c.compatible) << int(c.change);
    }

    // Names match by content whichever buffer holds them, and levels are not compared.
    TypeTree sub;
    // This root plays the part of m_Name, at level 0 here and level 1 in the full tree. Its
    // default byte size and version already match. The array below lacks the array flag and the
    // indices differ, which must not matter either.
    sub.AssignTypeString(sub.Root(), "string");
    sub.AssignNameString(sub.Root(), "m_Name");
    TypeTreeIterator array = typetree_tests::AddField(sub, sub.Root(), "Array", "Array", -1, kTypeTreeAlignBytesFlag);
    typetree_tests::AddField(sub, array, "int", "size", 4);
    typetree_tests::AddField(sub, array, "char", "data", 1);
    TypeTree full;
    typetree_tests::BuildSample(full);
    EXPECT_TRUE(IsStreamedBinaryCompatible(sub.Root(), full.Root().Children()));
}

TEST(TypeTree, FindAttributeFollowsDottedPaths)
{
    TypeTree tree;
    typetree_tests::BuildSample(tree);
    // "m_Nam" shows that a part must match a whole name, "m_Name.size" that no level may be
    // skipped, and the path ending in x that the search fails below a leaf.
    struct Case
    {
        const char* path;
        const char* found; // null for none
    } cases[] = {{"m_Name.Array.size", "size"},
                 {"m_Count", "m_Count"},
                 {"m_Name.Array", "Array"},
                 {"m_Nam", nullptr},
                 {"m_Name.size", nullptr},
                 {"m_Name.Array.size.x", nullptr},
                 {"", nullptr}};
    for (const Case& c : cases)
    {
        TypeTreeIterator it = FindAttributeInTypeTreeNoArrays(tree.Root(), c.path);
        if (c.found == nullptr)
            EXPECT_TRUE(it.IsNull()) << c.path;
        else
            EXPECT_TRUE(!it.IsNull() && it.Name() == c.found) << c.path;
    }
}

TEST(TypeTree, ExtractScriptTypeReferenceSumsFixedFields)
{
    // int m_A (4), bool m_B (1, aligned), PPtr m_Script (12) at offset 8 of a record at 5.
    TypeTree tree;
    typetree_tests::AddField(tree, tree.Root(), "int", "m_A", 4);
    typetree_tests::AddField(tree, tree.Root(), "bool", "m_B", 1, kTypeTreeAlignBytesFlag);
    typetree_tests::AddField(tree, tree.Root(), "PPtr<MonoScript>", "m_Script", 12);
    for (bool bigEndian : {false, true})
    {
        // Filler up to 5 + 8 = 13. The fields take 4 + 1 = 5 bytes, aligned to 8 from the start of
        // the record; aligning the absolute position 10 would give 12 and read filler.
        typetree_tests::Bytes bytes(5 + 8, 0xEE);
        // Only eight bytes follow, a 32-bit file index and a 32-bit identifier, although the field
        // is declared with 12. The read may not ask for more than these.
        typetree_tests::PutU32(bytes, 2, bigEndian);
        typetree_tests::PutU32(bytes, 0x1234, bigEndian);
        typetree_tests::TypeTreeTestSource source(bytes);
        LocalSerializedObjectIdentifier id;
        ASSERT_TRUE(ExtractScriptTypeReference(tree.Root(), 5, source, bigEndian, id));
        EXPECT_EQ(id.localSerializedFileIndex, 2);
        EXPECT_EQ(id.localIdentifierInFile, 0x1234);

        // The reference lies past the end of the data.
        typetree_tests::Bytes shortBytes(bytes.begin(), bytes.end() - 1);
        typetree_tests::TypeTreeTestSource shortSource(shortBytes);
        EXPECT_FALSE(ExtractScriptTypeReference(tree.Root(), 5, shortSource, bigEndian, id));
    }

    typetree_tests::Bytes bytes(32, 0);
    typetree_tests::TypeTreeTestSource source(bytes);
    LocalSerializedObjectIdentifier id;
    TypeTree variable;
    // A size of -1 ahead of the reference means its offset cannot be summed, so this fails even
    // though the source has enough bytes.
    typetree_tests::AddField(variable, variable.Root(), "string", "m_Name", -1);
    typetree_tests::AddField(variable, variable.Root(), "PPtr<MonoScript>", "m_Script", 12);
    EXPECT_FALSE(ExtractScriptTypeReference(variable.Root(), 0, source, false, id));
    TypeTree none;
    typetree_tests::AddField(none, none.Root(), "int", "m_A", 4);
    EXPECT_FALSE(ExtractScriptTypeReference(none.Root(), 0, source, false, id));
    // The temporary tree lives until the end of the full expression, so its root iterator stays
    // valid during the call.
    EXPECT_FALSE(ExtractScriptTypeReference(TypeTree().Root(), 0, source, false, id));
}

TEST(TypeTree, DeprecatedIntegerNamesOnlyTouchCommonSInt32AndUInt32)
{
    // Without the common bit, 807 is a place in a tree's own buffer, where any text may lie, so it
    // has to stay as it is.
    struct Case
    {
        uint32_t in, out;
    } cases[] = {{807u | kTypeTreeCommonStringBit, 222u | kTypeTreeCommonStringBit},
                 {914u | kTypeTreeCommonStringBit, 934u | kTypeTreeCommonStringBit},
                 {222u | kTypeTreeCommonStringBit, 222u | kTypeTreeCommonStringBit},
                 {807u, 807u}};
    for (const Case& c : cases)
    {
        uint32_t offset = c.in;
        DeprecatedConvertOrrery43BetaIntegerTypeNames(offset);
        EXPECT_EQ(offset, c.out) << c.in;
    }
}
