/*
 * Builds a type tree from the fields that are transferred. BeginTransfer adds a node under
 * m_ActiveFather and makes it the active one; transfers inside it become its children, and
 * EndTransfer adds its size to its father and steps back up. Begin and end calls must therefore
 * pair up, even for a field that could not be added, which m_SkippedDepth keeps track of.
 */
#include "Runtime/Serialize/GenerateTypeTreeTransfer.h"

#include "Runtime/Logging/LogAssert.h"

namespace generate_type_tree_detail
{
// Offsets of fields inside the script instance are told apart by this bit.
constexpr uint32_t kScriptingInstanceOffsetBit = 0x80000000u;

bool Contains(const uint8_t* start, size_t size, const uint8_t* address)
{
    // The start is compared first, so the difference cannot be negative and wrap to a large size.
    // The address just past the end does not belong.
    return start != nullptr && address >= start && size_t(address - start) < size;
}
} // namespace generate_type_tree_detail

GenerateTypeTreeTransfer::GenerateTypeTreeTransfer(TypeTree& tree, uint32_t flags, const void* objectPtr,
                                                   size_t objectSize)
    : m_Flags(flags), m_Tree(tree), m_ObjectPtr(static_cast<const uint8_t*>(objectPtr)), m_ObjectSize(objectSize),
      m_ScriptingObjectPtr(nullptr), m_ScriptingObjectSize(0), m_Index(0), m_SkippedDepth(0)
{
}

void GenerateTypeTreeTransfer::SetScriptingObject(const void* instance, size_t instanceSize)
{
    m_ScriptingObjectPtr = static_cast<const uint8_t*>(instance);
    m_ScriptingObjectSize = instance != nullptr ? instanceSize : 0;
}

void GenerateTypeTreeTransfer::BeginTransfer(const char* name, const char* typeName, const void* fieldAddress,
                                             uint32_t metaFlags)
{
    // Counts nesting while a field is left out: the failed field sets 1, a child raises it to 2,
    // and the matching EndTransfer calls bring it back to 0, where nodes are added again under the
    // same father.
    if (m_SkippedDepth != 0)
    {
        m_SkippedDepth++;
        return;
    }
    TypeTreeIterator node;
    uint32_t nodeFlags = metaFlags;
    if (m_ActiveFather.IsNull())
    {
        // The first node opened is the root; a second root would overwrite the first.
        m_Tree.Reset();
        node = m_Tree.Root();
    }
    else
    {
        node = m_Tree.AddChild(m_ActiveFather);
        if (node.IsNull())
        {
            m_SkippedDepth = 1; // logged by the tree; the field and its children stay out of it
            return;
        }
        // Children inherit their father's flags except the aligning mark: that one travels
        // upwards, and inheriting it would cost a later sibling its fixed size.
        nodeFlags =
            (metaFlags | m_Tree.GetMutableNode(m_ActiveFather)->m_MetaFlag) & ~uint32_t(kAnyChildUsesAlignBytesFlag);
    }
    m_Tree.AssignTypeString(node, typeName);
    m_Tree.AssignNameString(node, name);

    TypeTreeNode* n = m_Tree.GetMutableNode(node);
    n->m_MetaFlag = nodeFlags;
    n->m_ByteSize = 0;
    // A field numbered -1 uses up no index: under root 0, a plain, a flagged and a plain leaf get
    // 1, -1 and 2.
    if ((nodeFlags & kNoFieldIndexMask) != 0 && (m_Flags & kNoFieldIndexForFlaggedFields) != 0)
        n->m_Index = -1;
    else
        n->m_Index = m_Index++;

    const uint8_t* address = static_cast<const uint8_t*>(fieldAddress);
    // Byte 16 of the object is stored as 0x10, byte 16 of the script instance as 0x80000010. An
    // address in neither gets no offset.
    if (address != nullptr && m_ObjectPtr != nullptr)
    {
        if (generate_type_tree_detail::Contains(m_ObjectPtr, m_ObjectSize, address))
            m_Tree.AssignByteOffset(node, uint32_t(address - m_ObjectPtr));
        else if (generate_type_tree_detail::Contains(m_ScriptingObjectPtr, m_ScriptingObjectSize, address))
            m_Tree.AssignByteOffset(node, uint32_t(address - m_ScriptingObjectPtr) |
                                              generate_type_tree_detail::kScriptingInstanceOffsetBit);
    }
    m_ActiveFather = node;
}

void GenerateTypeTreeTransfer::EndTransfer()
{
    if (m_SkippedDepth != 0)
    {
        m_SkippedDepth--;
        return;
    }
    if (m_ActiveFather.IsNull())
    {
        ErrorString("GenerateTypeTreeTransfer: EndTransfer without an open node");
        return;
    }
    const TypeTreeIterator child = m_ActiveFather;
    // Alignment padding depends on the absolute position, so a node with an aligning
    // descendant has no fixed size.
    TypeTreeNode* closing = m_Tree.GetMutableNode(child);
    // Must come before the father adds this size, so that -1 spreads upwards.
    if (closing->m_MetaFlag & kAnyChildUsesAlignBytesFlag)
        closing->m_ByteSize = -1;
    const TypeTreeIterator father = child.Father();
    m_ActiveFather = father;
    // Closing the root clears the active node, so the next BeginTransfer starts the tree afresh.
    if (father.IsNull() || child.GetNodeIndex() == 0)
    {
        m_ActiveFather = TypeTreeIterator();
        return;
    }
    const TypeTreeNode* c = child.GetNode();
    TypeTreeNode* f = m_Tree.GetMutableNode(father);
    // Children of 4 and 1 bytes give 5; a single child of -1 makes the sum -1 whatever the others
    // add.
    f->m_ByteSize = (f->m_ByteSize != -1 && c->m_ByteSize != -1) ? f->m_ByteSize + c->m_ByteSize : -1;
    if (c->m_MetaFlag & kAnyChildUsesAlignBytesFlag)
        f->m_MetaFlag |= kAnyChildUsesAlignBytesFlag;
}

void GenerateTypeTreeTransfer::BeginArrayTransfer(const char* name, const char* typeName, int32_t& size,
                                                  uint32_t metaFlags)
{
    BeginTransfer(name, typeName, nullptr, metaFlags);
    if (m_ActiveFather.IsNull() || m_SkippedDepth != 0)
    {
        Transfer(size, "size"); // keeps the open and close calls paired
        return;
    }
    m_Tree.GetMutableNode(m_ActiveFather)->m_TypeFlags |= TypeTreeNode::kFlagIsArray;
    Transfer(size, "size");
}

void GenerateTypeTreeTransfer::EndArrayTransfer()
{
    // The element count varies, so an array has no fixed size. Set before EndTransfer, which
    // passes it on to the father.
    SetActiveByteSize(-1);
    EndTransfer();
}

void GenerateTypeTreeTransfer::SetVersion(int version)
{
    if (!m_ActiveFather.IsNull() && m_SkippedDepth == 0)
        m_Tree.GetMutableNode(m_ActiveFather)->m_Version = uint16_t(version);
}

// Marks the child added last, so it is called after that field's EndTransfer, while the father is
// still open. The father's mark makes its own size -1 when it closes.
void GenerateTypeTreeTransfer::Align()
{
    if (m_ActiveFather.IsNull() || m_SkippedDepth != 0)
        return;
    TypeTreeIterator children = m_ActiveFather.Children();
    if (children.IsNull())
        return;
    m_Tree.GetMutableNode(children.Last())->m_MetaFlag |= kAlignBytesFlag;
    m_Tree.GetMutableNode(m_ActiveFather)->m_MetaFlag |= kAnyChildUsesAlignBytesFlag;
}

// The first argument is unused, as only the layout is recorded: a size and one UInt8 element.
// Align follows the closing of the array, so it marks the array node itself and not its element.
void GenerateTypeTreeTransfer::TransferTypeless(uint32_t*, const char* name, uint32_t metaFlags)
{
    int32_t size = 0;
    BeginArrayTransfer(name, "TypelessData", size, metaFlags);
    uint8_t element = 0;
    BeginTransfer("data", "UInt8", nullptr, kNoTransferFlags);
    TransferBasicData(element);
    EndTransfer();
    EndArrayTransfer();
    Align();
}

void GenerateTypeTreeTransfer::SetActiveByteSize(int32_t size)
{
    if (!m_ActiveFather.IsNull() && m_SkippedDepth == 0)
        m_Tree.GetMutableNode(m_ActiveFather)->m_ByteSize = size;
}
