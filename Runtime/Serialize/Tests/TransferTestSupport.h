#pragma once

// Round-trips values and objects through the binary transfers in tests:
//
//   std::vector<uint8_t> bytes = transfer_test_support::WriteValue(value, kSwapEndianess);
//   size_t end = transfer_test_support::ReadValue(bytes, copy, kSwapEndianess);        // exact
//   transfer_test_support::ReadValue(bytes, copy, 0, &storedTree);                     // tolerant
//   transfer_test_support::ReadObject(*object, transfer_test_support::WriteObject(*other));
//   transfer_test_support::ExpectRoundTripInBothByteOrders(value, storedTree, ExpectSameValue);

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Serialize/GenerateTypeTreeTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Serialize/TypeTree.h"

namespace transfer_test_support
{
inline std::vector<uint8_t> SinkBytes(BlockMemoryCacheWriter& sink)
{
    std::vector<uint8_t> bytes(sink.GetFileLength());
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = sink.GetCacheBlocks()[i / sink.GetCacheSize()][i % sink.GetCacheSize()];
    return bytes;
}

// body(StreamedBinaryWrite&) writes the record.
template <class Body> std::vector<uint8_t> WriteWith(uint32_t flags, Body body)
{
    BlockMemoryCacheWriter sink(kMemTempAlloc);
    StreamedBinaryWrite transfer;
    transfer.Init(flags, kBuildNoTarget).InitWrite(sink);
    body(transfer);
    transfer.GetCachedWriter().CompleteWriting();
    return SinkBytes(sink);
}

template <class T>
std::vector<uint8_t> WriteValue(T& value, uint32_t flags = kNoTransferInstructionFlags, const char* name = "Base")
{
    return WriteWith(flags, [&](StreamedBinaryWrite& transfer) { transfer.Transfer(value, name); });
}

// Objects go through their virtual entry point.
template <class O> std::vector<uint8_t> WriteObject(O& object, uint32_t flags = kNoTransferInstructionFlags)
{
    return WriteWith(flags, [&](StreamedBinaryWrite& transfer) { object.VirtualRedirectTransfer(transfer); });
}

// The readers take the bytes by value so that a test may hand over a temporary;
// an empty record still gets a valid one-byte block. They return the end position.
template <class Body> size_t ReadWith(std::vector<uint8_t> bytes, uint32_t flags, Body body)
{
    uint8_t empty = 0;
    uint8_t* block = bytes.empty() ? &empty : bytes.data();
    MemoryCacherReadBlocks cacher(&block, bytes.size(), bytes.empty() ? 1 : bytes.size());
    StreamedBinaryRead transfer(flags);
    transfer.GetCachedReader().InitRead(cacher, 0, bytes.size());
    body(transfer);
    return transfer.GetCachedReader().End();
}

// body(SafeBinaryRead&) reads the record against the stored tree.
template <class Body> size_t SafeReadWith(std::vector<uint8_t> bytes, const TypeTree& tree, uint32_t flags, Body body)
{
    uint8_t empty = 0;
    uint8_t* block = bytes.empty() ? &empty : bytes.data();
    MemoryCacherReadBlocks cacher(&block, bytes.size(), bytes.empty() ? 1 : bytes.size());
    SafeBinaryRead read;
    CachedReader& reader = read.Init(tree.Root(), 0, int64_t(bytes.size()), flags);
    reader.InitRead(cacher, 0, bytes.size());
    body(read);
    return reader.End();
}

// Exactly (no tree) or tolerantly (with the stored tree).
template <class T>
size_t ReadValue(std::vector<uint8_t> bytes, T& value, uint32_t flags = kNoTransferInstructionFlags,
                 const TypeTree* tree = nullptr, const char* name = "Base")
{
    if (tree == nullptr)
        return ReadWith(std::move(bytes), flags, [&](StreamedBinaryRead& read) { read.Transfer(value, name); });
    return SafeReadWith(std::move(bytes), *tree, flags, [&](SafeBinaryRead& read) { read.Transfer(value, name); });
}

template <class O>
size_t ReadObject(O& object, std::vector<uint8_t> bytes, uint32_t flags = kNoTransferInstructionFlags)
{
    return ReadWith(std::move(bytes), flags, [&](StreamedBinaryRead& read) { object.VirtualRedirectTransfer(read); });
}

template <class O>
size_t SafeReadObject(O& object, const TypeTree& tree, std::vector<uint8_t> bytes,
                      uint32_t flags = kNoTransferInstructionFlags)
{
    return SafeReadWith(std::move(bytes), tree, flags,
                        [&](SafeBinaryRead& read) { object.VirtualRedirectTransfer(read); });
}

template <class T> void GenerateTree(T& value, TypeTree& tree, const char* name = "Base")
{
    GenerateTypeTreeTransfer transfer(tree, kNoTransferInstructionFlags, &value, sizeof(value));
    transfer.Transfer(value, name);
}

// Writes `original` in both byte orders and reads it back exactly and tolerantly
// (through `tree`); expectSame(original, copy) compares each copy, and the exact
// copy must write the same bytes again.
template <class T, class ExpectSame>
void ExpectRoundTripInBothByteOrders(T& original, const TypeTree& tree, ExpectSame expectSame)
{
    for (uint32_t flags : {uint32_t(kNoTransferInstructionFlags), uint32_t(kSwapEndianess)})
    {
        SCOPED_TRACE(flags);
        const std::vector<uint8_t> bytes = WriteValue(original, flags);
        T exact;
        EXPECT_EQ(bytes.size(), ReadValue(bytes, exact, flags));
        expectSame(original, exact);
        EXPECT_EQ(bytes, WriteValue(exact, flags));

        T tolerant;
        EXPECT_EQ(bytes.size(), ReadValue(bytes, tolerant, flags, &tree));
        expectSame(original, tolerant);
    }
}

// What a line of DescribeTree shows after "name (type) size".
enum class TreeText
{
    kMetaFlags,          // "0x<meta> v<version>"
    kMetaFlagsAndArrays, // "0x<meta>[ array] v<version>"
    kAlignment,          // "v<version>[ aligned]"
};

// One line per node, indented by level.
inline std::string DescribeTree(const TypeTree& tree, TreeText style = TreeText::kMetaFlags)
{
    std::string text;
    for (size_t i = 0; i < tree.GetNodes().size(); i++)
    {
        const TypeTreeIterator it(&tree, i);
        const TypeTreeNode& node = *it.GetNode();
        char line[256];
        switch (style)
        {
        case TreeText::kMetaFlags:
            snprintf(line, sizeof(line), "%*s%s (%s) %d 0x%x v%d\n", node.m_Level * 2, "", it.Name().c_str(),
                     it.Type().c_str(), node.m_ByteSize, node.m_MetaFlag, int(node.m_Version));
            break;
        case TreeText::kMetaFlagsAndArrays:
            snprintf(line, sizeof(line), "%*s%s (%s) %d 0x%x%s v%d\n", node.m_Level * 2, "", it.Name().c_str(),
                     it.Type().c_str(), node.m_ByteSize, node.m_MetaFlag, node.IsArray() ? " array" : "",
                     int(node.m_Version));
            break;
        case TreeText::kAlignment:
            snprintf(line, sizeof(line), "%*s%s (%s) %d v%d%s\n", node.m_Level * 2, "", it.Name().c_str(),
                     it.Type().c_str(), node.m_ByteSize, int(node.m_Version),
                     (node.m_MetaFlag & kAlignBytesFlag) != 0 ? " aligned" : "");
            break;
        }
        text += line;
    }
    return text;
}
} // namespace transfer_test_support
