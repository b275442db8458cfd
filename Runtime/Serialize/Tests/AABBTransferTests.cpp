/*
 * Checks that an AABB keeps its layout when it is written as raw bytes, described as a type tree
 * and read back by both binary readers. WriteBox produces the record for both tests as one
 * contiguous byte vector, which then serves the readers as a single in-memory block. The first
 * test pins the bytes and the direct read. The second pins the tree and then hands that same tree
 * to SafeBinaryRead, so its read depends on the tree built just before.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Serialize/GenerateTypeTreeTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Transform/MathSerializeTraits.h"

namespace aabb_transfer_tests
{
std::vector<uint8_t> WriteBox(AABB& box)
{
    BlockMemoryCacheWriter sink(kMemTempAlloc);
    StreamedBinaryWrite transfer;
    transfer.Init(0, kBuildNoTarget).InitWrite(sink);
    transfer.Transfer(box, "Base");
    transfer.GetCachedWriter().CompleteWriting();
    std::vector<uint8_t> bytes(sink.GetFileLength());
    // The sink keeps the record in blocks of GetCacheSize() bytes, so byte i lies in block i /
    // size at offset i % size.
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = sink.GetCacheBlocks()[i / sink.GetCacheSize()][i % sink.GetCacheSize()];
    return bytes;
}

TEST(AABBTransfer, WritesCentreThenExtentAndReadsBack)
{
    AABB box(Vector3f(1, -2, 3.5f), Vector3f(0.25f, 4, 8));
    std::vector<uint8_t> bytes = WriteBox(box);
    // Two vectors of three 4-byte floats make 24 bytes, with no header or padding around them.
    ASSERT_EQ(24u, bytes.size());
    float floats[6];
    std::memcpy(floats, bytes.data(), sizeof(floats));
    const float expected[6] = {1, -2, 3.5f, 0.25f, 4, 8};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], floats[i]) << i;

    uint8_t* block = bytes.data();
    MemoryCacherReadBlocks cacher(&block, bytes.size(), bytes.size());
    StreamedBinaryRead transfer(0);
    transfer.GetCachedReader().InitRead(cacher, 0, bytes.size());
    AABB read;
    transfer.Transfer(read, "Base");
    // Ending at 24 shows that the read consumed the whole record and nothing past it.
    EXPECT_EQ(24u, transfer.GetCachedReader().End());
    EXPECT_EQ(box, read);
}

TEST(AABBTransfer, TypeTreeNamesFieldsAndTypes)
{
    AABB box;
    TypeTree tree;
    GenerateTypeTreeTransfer generate(tree, kNoTransferInstructionFlags, &box, sizeof(box));
    generate.Transfer(box, "Base");

    std::string text;
    for (size_t i = 0; i < tree.GetNodes().size(); i++)
    {
        const TypeTreeIterator it(&tree, i);
        text += std::string(it.GetNode()->m_Level * 2, ' ') + it.Name().c_str() + " (" + it.Type().c_str() + ") " +
                std::to_string(it.GetNode()->m_ByteSize) + "\n";
    }
    EXPECT_EQ("Base (AABB) 24\n"
              "  m_Center (Vector3f) 12\n"
              "    x (float) 4\n"
              "    y (float) 4\n"
              "    z (float) 4\n"
              "  m_Extent (Vector3f) 12\n"
              "    x (float) 4\n"
              "    y (float) 4\n"
              "    z (float) 4\n",
              text);

    // The tolerant reader finds the fields by that tree.
    AABB written(Vector3f(5, 6, 7), Vector3f(1, 1, 2));
    // The tree describes the type rather than a value, so the one generated from the default box
    // fits this record too.
    std::vector<uint8_t> bytes = WriteBox(written);
    uint8_t* block = bytes.data();
    MemoryCacherReadBlocks cacher(&block, bytes.size(), bytes.size());
    SafeBinaryRead safe;
    safe.Init(tree.Root(), 0, int64_t(bytes.size()), 0).InitRead(cacher, 0, bytes.size());
    AABB read;
    safe.Transfer(read, "Base");
    EXPECT_EQ(written, read);
}
} // namespace aabb_transfer_tests
