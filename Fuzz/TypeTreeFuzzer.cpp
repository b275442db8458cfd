// Bytes -> a stored type tree in either encoding and byte order -> walked and compared.
// The first byte picks the format version (2..17) and the byte order.
#include "Fuzz/FuzzEngine.h"
#include "Runtime/Serialize/TypeTree.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StartFuzzEngine(*argc, *argv);
    return 0;
}

namespace type_tree_fuzzer_detail
{
size_t Walk(const TypeTreeIterator& it, int depth)
{
    size_t count = 1;
    (void)it.Name().c_str();
    (void)it.Type().c_str();
    (void)it.ByteOffset();
    if (depth > 64)
        return count;
    for (TypeTreeIterator child = it.Children(); !child.IsNull(); child = child.Next())
    {
        if (child.Father() != it)
            __builtin_trap();
        count += Walk(child, depth + 1);
    }
    return count;
}
} // namespace type_tree_fuzzer_detail

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int version = 2 + (data[0] & 0x0F);
    const bool swap = (data[0] & 0x80) != 0;
    const uint8_t* cursor = data + 1;
    const uint8_t* end = data + size;
    TypeTree tree(kMemTypeTree);
    const bool nodeTable = version == 10 || version >= 12;
    const bool read =
        nodeTable ? tree.BlobRead(cursor, end, version, swap) : ReadTypeTree(tree, cursor, end, version, swap);
    if (cursor < data + 1 || cursor > end)
        __builtin_trap();
    if (read)
    {
        type_tree_fuzzer_detail::Walk(tree.Root(), 0);
        (void)tree.Root().Last();
        if (!IsStreamedBinaryCompatible(tree.Root(), tree.Root()))
            __builtin_trap();
        (void)FindAttributeInTypeTreeNoArrays(tree.Root(), "m_Name.Array");
    }
    return 0;
}
