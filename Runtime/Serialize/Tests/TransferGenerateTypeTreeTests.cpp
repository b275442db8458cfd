/*
 * Checks the type tree that GenerateTypeTreeTransfer builds while the fields of a value pass
 * through it. The generator receives the tree to fill, instruction flags, and the address and size
 * of the instance, against which it works out where a field lies in memory. Describe turns the
 * finished tree into text so that a test can compare the whole layout at once, while versions,
 * indices and offsets are checked on the nodes.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Serialize/GenerateTypeTreeTransfer.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Transform/Transform.h"

namespace generate_type_tree_tests
{
struct FlagThenValue
{
    DECLARE_SERIALIZE(FlagThenValue)
    bool flag = false;
    int32_t value = 0;
};
template <class TransferFunction> void FlagThenValue::Transfer(TransferFunction& transfer)
{
    // Applies to the node of the class being transferred, so the root gets version 3 and the
    // fields do not.
    transfer.SetVersion(3);
    TRANSFER(flag);
    // Has to stand directly after flag, because it marks the node added last.
    transfer.Align();
    TRANSFER(value);
}

struct Containers
{
    DECLARE_SERIALIZE(Containers)
    core::string text;
    dynamic_array<float> floats{kMemTempAlloc};
    PPtr<Object> reference;
    int32_t unindexed = 0;
    int32_t last = 0;
};
template <class TransferFunction> void Containers::Transfer(TransferFunction& transfer)
{
    TRANSFER(text);
    TRANSFER(floats);
    TRANSFER(reference);
    // The mask shows as 0x1000 in the tree. It costs the field its index only when the generator
    // runs with kNoFieldIndexForFlaggedFields.
    transfer.Transfer(unindexed, "unindexed", kNoFieldIndexMask);
    TRANSFER(last);
}

// "type name bytesize metaflags" per node, indented by level.
std::string Describe(const TypeTree& tree)
{
    std::string out;
    for (size_t i = 0; i < tree.GetNodes().size(); i++)
    {
        TypeTreeIterator it(&tree, i);
        const TypeTreeNode* node = it.GetNode();
        char line[256];
        // "%*s" with an empty string prints level * 2 spaces, so the root starts at column 0.
        // snprintf cuts a line that is too long for the buffer.
        snprintf(line, sizeof(line), "%*s%s %s %d 0x%x%s\n", int(node->m_Level) * 2, "", it.Type().c_str(),
                 it.Name().c_str(), node->m_ByteSize, node->m_MetaFlag, node->IsArray() ? " array" : "");
        out += line;
    }
    return out;
}

TEST(TransferGenerateTypeTree, AlignMarksThePrecedingFieldAndMakesTheClassVariable)
{
    FlagThenValue value;
    TypeTree tree;
    GenerateTypeTreeTransfer transfer(tree, kNoTransferInstructionFlags, &value, sizeof(value));
    transfer.Transfer(value, "Base");
    EXPECT_EQ("FlagThenValue Base -1 0x8000\n"
              "  bool flag 1 0x4000\n"
              "  int value 4 0x0\n",
              Describe(tree));
    EXPECT_EQ(3, tree.GetNodes()[0].m_Version);
    // This is the offset in memory: the bool sits at 0 and the int is aligned to 4.
    EXPECT_EQ(4u, TypeTreeIterator(&tree, 2).ByteOffset());
}

TEST(TransferGenerateTypeTree, StringsArraysReferencesAndIndices)
{
    Containers value;
    TypeTree tree;
    GenerateTypeTreeTransfer transfer(tree, kNoFieldIndexForFlaggedFields, &value, sizeof(value));
    transfer.Transfer(value, "Base");
    EXPECT_EQ("Containers Base -1 0x8000\n"
              "  string text -1 0x8000\n"
              "    Array Array -1 0x4001 array\n"
              "      int size 4 0x1\n"
              "      char data 1 0x1\n"
              "  vector floats -1 0x8000\n"
              "    Array Array -1 0x4000 array\n"
              "      int size 4 0x0\n"
              "      float data 4 0x0\n"
              "  PPtr<Object> reference 12 0x0\n"
              "    int m_FileID 4 0x800001\n"
              "    SInt64 m_PathID 8 0x800001\n"
              "  int unindexed 4 0x1000\n"
              "  int last 4 0x0\n",
              Describe(tree));
    // The last three nodes are m_PathID, unindexed and last. The flagged field gets -1 and uses up
    // no index, so last follows directly on m_PathID.
    const dynamic_array<TypeTreeNode>& nodes = tree.GetNodes();
    EXPECT_EQ(-1, nodes[nodes.size() - 2].m_Index);
    EXPECT_EQ(nodes[nodes.size() - 3].m_Index + 1, nodes[nodes.size() - 1].m_Index);
}

TEST(TransferGenerateTypeTree, FieldInsideTheScriptInstanceGetsTheHighBit)
{
    struct Native
    {
        int32_t a;
    } native{};
    struct Script
    {
        // Moves b to offset 4, so that the check below sees both the high bit and a nonzero
        // offset.
        int32_t pad;
        int32_t b;
    } script{};
    TypeTree tree;
    GenerateTypeTreeTransfer transfer(tree, kNoTransferInstructionFlags, &native, sizeof(native));
    transfer.SetScriptingObject(&script, sizeof(script));
    // Native and Script have no Transfer of their own, so the root node is opened by hand and must
    // be closed with EndTransfer before its size is read.
    transfer.BeginTransfer("Base", "Behaviour", &native, kNoTransferFlags);
    transfer.Transfer(native.a, "a");
    transfer.Transfer(script.b, "b");
    int32_t elsewhere = 0;
    // Lies in neither instance, yet still gets a node: the root counts three ints, 3 * 4 = 12
    // bytes.
    transfer.Transfer(elsewhere, "elsewhere");
    transfer.EndTransfer();
    EXPECT_EQ(0u, TypeTreeIterator(&tree, 1).ByteOffset());
    // 0x80000000 marks the script instance and the low part is the offset of b in it, 4.
    EXPECT_EQ(0x80000004u, TypeTreeIterator(&tree, 2).ByteOffset());
    EXPECT_EQ(12, tree.GetNodes()[0].m_ByteSize);
}

TEST(TransferGenerateTypeTree, ObjectsGetARootNamedBaseOfTheirClass)
{
    Transform* transform = Object::Produce<Transform>();
    GameObject* gameObject = Object::Produce<GameObject>();
    Object* objects[] = {transform, gameObject};
    const char* names[] = {"Transform", "GameObject"};
    for (int i = 0; i < 2; i++)
    {
        TypeTree tree;
        GenerateTypeTreeTransfer transfer(tree, kNoTransferInstructionFlags, objects[i], 0);
        // The virtual call reaches the Transfer of the real class, so the root is named after
        // Transform or GameObject although the pointer is an Object*.
        objects[i]->VirtualRedirectTransfer(transfer);
        EXPECT_STREQ(names[i], tree.Root().Type().c_str());
        EXPECT_STREQ("Base", tree.Root().Name().c_str());
        EXPECT_FALSE(tree.Root().Children().IsNull());
    }
    DestroySingleObject(transform);
    DestroySingleObject(gameObject);
}
} // namespace generate_type_tree_tests
