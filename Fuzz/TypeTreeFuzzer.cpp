// Bytes -> a stored type tree in either encoding and byte order -> walked, compared
// with the tree of a running class, and a record read through it into an object
// of that class (tolerantly, and streamed when the trees match, as the loader does).
//
// Input: byte 0 picks the format version (2 + low nibble) and the byte order (bit 7),
// byte 1 the class, then the tree, then the record.
//
//   TypeTreeFuzzer -write_type_tree_seeds=/tmp/tt-seeds   // every class's own tree, then exits
//   TypeTreeFuzzer -max_total_time=600 /tmp/tt-corpus /tmp/tt-seeds
#include "Fuzz/FuzzEngine.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace type_tree_fuzzer_detail
{
// A type tree is parsed from the input, checked for internal consistency, and then used to read
// the remaining bytes into an object of a class the input selects. FindClasses fills g_Classes at
// startup; both the seed writer and the entry point index that list, so it has to be complete and
// sorted before either runs. Walk and the self-comparison trap on a broken tree, while ReadRecord
// takes the tree and the leftover bytes as its record.
const char* const kSeedFlag = "-write_type_tree_seeds=";
const size_t kBlock = 256;

// Classes an object can be made of, in persistent-id order so an input keeps its meaning.
std::vector<const Orrery::Type*> g_Classes;

void FindClasses()
{
    for (uint32_t i = 0; i < Orrery::Type::GetRuntimeTypeCount(); ++i)
    {
        const Orrery::Type* type = Orrery::Type::GetTypeByRuntimeTypeIndex(i);
        if (type == nullptr || type->IsAbstract() || type->GetPersistentTypeID() < 0)
            continue;
        // A trial object shows whether the type can really be produced; those that give null are
        // left out of the list.
        Object* probe = Object::Produce(type, type, 0, kMemBaseObject, kCreateObjectDefault);
        if (probe == nullptr)
            continue;
        DestroySingleObject(probe);
        g_Classes.push_back(type);
    }
    std::sort(g_Classes.begin(), g_Classes.end(),
              [](const Orrery::Type* a, const Orrery::Type* b)
              { return a->GetPersistentTypeID() < b->GetPersistentTypeID(); });
}

// Visits depth first and returns the number of nodes reached, itself included. Fetching the names
// and offsets makes bad string references show up here.
size_t Walk(const TypeTreeIterator& it, int depth)
{
    size_t count = 1;
    (void)it.Name().c_str();
    (void)it.Type().c_str();
    (void)it.ByteOffset();
    // Bounds the recursion on deeply nested input. The root is depth 0, so a node at depth 65 is
    // counted but its children are not visited.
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

void ReadRecord(Object& object, const TypeTree& stored, bool matches, const uint8_t* record, size_t size, bool swap)
{
    std::vector<uint8_t> bytes(record, record + size);
    // Rounds up to whole blocks and leaves at least one even for an empty record: 0 bytes become
    // 256 and 300 become 512. The cacher is still told the real size.
    bytes.resize((size / kBlock + 1) * kBlock);
    std::vector<uint8_t*> blocks;
    for (size_t offset = 0; offset < bytes.size(); offset += kBlock)
        blocks.push_back(bytes.data() + offset);
    MemoryCacherReadBlocks cacher(blocks.data(), size, kBlock);
    const uint32_t flags = kReadWriteFromSerializedFile | (swap ? uint32_t(kSwapEndianess) : 0u);

    SafeBinaryRead tolerant;
    CachedReader& reader = tolerant.Init(stored.Root(), 0, int64_t(size), flags, object.GetMemoryLabel());
    reader.InitRead(cacher, 0, size);
    // Done before the transfer because the stored tree may lack fields of the class, which the
    // tolerant read would then not fill.
    object.Reset();
    object.VirtualRedirectTransfer(tolerant);
    (void)reader.End();

    // The streamed reader is given no tree and takes the bytes in the class's own layout, so it
    // runs only when the stored tree agrees with that layout.
    if (matches)
    {
        StreamedBinaryRead streamed(flags);
        streamed.GetCachedReader().InitRead(cacher, 0, size);
        object.VirtualRedirectTransfer(streamed);
        (void)streamed.GetCachedReader().End();
    }
}

// Per class: its own tree in a few encodings, before a record of zeros.
void WriteSeedsIfAsked(int argc, char** argv)
{
    std::string folder;
    if (!FindSeedFolder(argc, argv, kSeedFlag, folder))
        return;
    bool ok = !g_Classes.empty();
    // The class index is written as one byte, so classes past the first 256 get no seed.
    for (size_t i = 0; i < g_Classes.size() && i < 256 && ok; ++i)
    {
        Object* object = Object::Produce(g_Classes[i], g_Classes[i], 0, kMemBaseObject, kCreateObjectDefault);
        if (object == nullptr)
            continue;
        object->Reset();
        TypeTree tree(kMemTypeTree);
        GenerateTypeTree(*object, tree, kNoTransferInstructionFlags);
        DestroySingleObject(object);
        // Version 9 goes through ReadTypeTree, 15 and 17 through BlobRead. 17 is the highest
        // version the low nibble can express, 2 + 15.
        for (int version : {9, 15, 17})
            for (bool swap : {false, true})
            {
                // Version 15 with swapping gives 13 | 0x80 = 0x8D, followed by the class index.
                std::vector<uint8_t> seed = {uint8_t((version - 2) | (swap ? 0x80 : 0)), uint8_t(i)};
                WriteTypeTreeForFormat(tree, version, swap, seed);
                seed.resize(seed.size() + 64, 0);
                const std::string name =
                    std::string(g_Classes[i]->GetName()) + "-v" + std::to_string(version) + (swap ? "-be" : "-le");
                ok = ok && WriteFuzzSeed(folder, name.c_str(), seed.data(), seed.size());
            }
    }
    fprintf(stderr, ok ? "TypeTreeFuzzer: seeds written to %s\n" : "TypeTreeFuzzer: could not write seeds to %s\n",
            folder.c_str());
    exit(ok ? 0 : 1);
}
} // namespace type_tree_fuzzer_detail

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The order matters: types are looked up and produced only once the engine runs, and the seed
    // writer needs the finished class list.
    StartFuzzEngine(*argc, *argv);
    type_tree_fuzzer_detail::FindClasses();
    type_tree_fuzzer_detail::WriteSeedsIfAsked(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace type_tree_fuzzer_detail;
    if (size < 2 || g_Classes.empty())
        return 0;
    const int version = 2 + (data[0] & 0x0F);
    const bool swap = (data[0] & 0x80) != 0;
    // The modulo keeps any byte in range: with 100 classes, 130 picks entry 30.
    const Orrery::Type* type = g_Classes[data[1] % g_Classes.size()];
    const uint8_t* cursor = data + 2;
    const uint8_t* end = data + size;
    TypeTree tree(kMemTypeTree);
    // Versions 10 and 12 to 17 use the node table; 2 to 9 and 11 use the other encoding.
    const bool nodeTable = version == 10 || version >= 12;
    const bool read =
        nodeTable ? tree.BlobRead(cursor, end, version, swap) : ReadTypeTree(tree, cursor, end, version, swap);
    // Checked before the result is, so a failed parse must also leave the cursor inside the input.
    if (cursor < data + 2 || cursor > end)
        __builtin_trap();
    if (!read)
        return 0;
    Walk(tree.Root(), 0);
    (void)tree.Root().Last();
    // A tree has to be compatible with itself, whatever the input held.
    if (!IsStreamedBinaryCompatible(tree.Root(), tree.Root()))
        __builtin_trap();
    (void)FindAttributeInTypeTreeNoArrays(tree.Root(), "m_Name.Array");

    Object* object = Object::Produce(type, type, 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
        return 0;
    TypeTree generated(kMemTypeTree);
    GenerateTypeTree(*object, generated, kGenerateTreeForComparison);
    // Only this direction decides whether the streamed read runs; the reversed call is made just
    // to exercise the comparison.
    const bool matches = IsStreamedBinaryCompatible(tree.Root(), generated.Root());
    (void)IsStreamedBinaryCompatible(generated.Root(), tree.Root());
    ReadRecord(*object, tree, matches, cursor, size_t(end - cursor), swap);
    DestroySingleObject(object);
    return 0;
}
