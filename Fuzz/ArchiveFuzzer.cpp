// Bytes -> an archive file in a memory file system -> ArchiveStorageReader::Initialize
// -> every directory entry read in odd-sized pieces (crossing block boundaries),
// whole, and backwards, each entry opened and closed as the archive file system does.
//
//   ArchiveFuzzer -write_archive_seeds=/tmp/archive-seeds   // packer-made seeds, then exits
//   ArchiveFuzzer -max_total_time=300 /tmp/archive-corpus /tmp/archive-seeds
#include "Fuzz/FuzzEngine.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/VirtualFileSystem/ArchiveStorageHeader.h"
#include "Runtime/VirtualFileSystem/ArchiveStorageReader.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/LocalFileSystemPosix.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem.h"
#include "Tools/ArchivePacker/ArchivePacker.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace archive_fuzzer
{
// Lies under "mem:/", the prefix that LLVMFuzzerInitialize mounts, so neither the write nor the
// reads of an input touch the disk.
const char* const kArchivePath = "mem:/Data/data.orrery3d";
const char* const kSeedFlag = "-write_archive_seeds=";
// Keeps one input's work small whatever sizes its tables claim: a harness budget, not a reader limit.
const uint64_t kMaxBytesPerInput = 4u * 1024u * 1024u;
const uint64_t kPiece = 1021; // odd, so pieces straddle every block size the seeds use
// Bounds the buffer ReadEntry allocates for its single request; a longer entry has only its first
// 256 KiB compared that way.
const uint64_t kWholeReadLimit = 256u * 1024u;

// Created and mounted once by LLVMFuzzerInitialize, then shared by all inputs of the process.
MemoryFileSystem* g_Memory = nullptr;

// The abort is what makes libFuzzer report the input as a crash and keep it. A malformed archive
// must not end here, only a broken promise of the reader or of the harness.
[[noreturn]] void Fail(const char* what)
{
    fprintf(stderr, "ArchiveFuzzer: %s\n", what);
    abort();
}

// Reads [offset, offset + size) in pieces; returns the bytes obtained before the first failure or short read.
std::string ReadInPieces(ArchiveStorageReader& reader, uint64_t offset, uint64_t size, uint64_t& budget)
{
    std::string out;
    uint8_t piece[kPiece];
    while (out.size() < size && budget > 0)
    {
        // The loop condition keeps all three terms above zero, so a pass asks for at least one
        // byte. A size of 2500 with ample budget gives requests of 1021, 1021 and 458.
        const uint64_t want = std::min<uint64_t>({kPiece, size - out.size(), budget});
        uint64_t count = 0;
        const bool ok = reader.Read(offset + out.size(), want, piece, &count);
        // Checked before the append, which takes count as the number of bytes to copy out of
        // piece.
        if (count > want)
            Fail("a read reported more bytes than asked for");
        // Charged by what was asked, not by what arrived, so requests that fail use up the budget
        // too.
        budget -= std::min(budget, want);
        // Comes before the failure test so that bytes reported by a failing read still take part
        // in the comparisons in ReadEntry.
        out.append(reinterpret_cast<const char*>(piece), static_cast<size_t>(count));
        if (!ok || count < want)
            break;
    }
    return out;
}

// Reads one entry up to three ways on a shared budget and compares the results. Read failures are
// tolerated; only differing bytes or an excessive count abort.
void ReadEntry(ArchiveStorageReader& reader, const ArchiveStorageHeader::Node& node, uint64_t& budget)
{
    const uint64_t length = reader.GetDataStreamLength();
    // Offset and size come from the input. This test keeps the subtraction below from wrapping,
    // and the min then clips the entry to the stream: offset 900 and size 5000 in a stream of 1000
    // leave 100 bytes.
    if (node.offset >= length)
        return;
    const uint64_t size = std::min(node.size, length - node.offset);
    // Nested inside the use that Initialize leaves behind. Only a successful call is paired with
    // the MakeStorageUnused at the end, so the uses stay balanced.
    if (!reader.MakeStorageUsed())
        return;
    const std::string pieces = ReadInPieces(reader, node.offset, size, budget);

    // The same range in one request must give the same bytes as far as both got.
    const uint64_t wholeSize = std::min(size, kWholeReadLimit);
    if (wholeSize > 0 && budget > 0)
    {
        std::vector<uint8_t> whole(static_cast<size_t>(wholeSize));
        uint64_t count = 0;
        reader.Read(node.offset, wholeSize, whole.data(), &count);
        // Here the min matters: the test above only asks for some budget, so wholeSize may exceed
        // what is left. With 1000 left and a request of 262144 the budget becomes 0 instead of
        // wrapping.
        budget -= std::min(budget, wholeSize);
        if (count > wholeSize)
            Fail("a read reported more bytes than asked for");
        // Either side may be shorter: the pieces stop at a failure or when the budget runs out,
        // the single request is capped. Only the shared prefix can be compared.
        const size_t common = static_cast<size_t>(std::min<uint64_t>(count, pieces.size()));
        if (memcmp(whole.data(), pieces.data(), common) != 0)
            Fail("one request and a sequence of pieces read different bytes");
    }

    // The end first, then the start: a streamed block restarts its decompression.
    if (size > kPiece && budget > 0)
    {
        // An entry at offset 100 with size 3000 is read at [2079, 3100) here and at [100, 1121)
        // next. The bytes of this read are dropped, as it only moves the reader away from the
        // start. The test for size > kPiece keeps the range inside the entry.
        ReadInPieces(reader, node.offset + size - kPiece, kPiece, budget);
        const std::string start = ReadInPieces(reader, node.offset, kPiece, budget);
        const size_t common = std::min(start.size(), pieces.size());
        if (memcmp(start.data(), pieces.data(), common) != 0)
            Fail("a re-read of an entry's start gave different bytes");
    }
    reader.MakeStorageUnused();
}

void ReadArchive(const uint8_t* data, size_t size)
{
    {
        // The block ends the accessor's life before the reader opens the same path.
        FileAccessor out;
        uint64_t written = 0;
        if (!out.Open(kArchivePath, kFilePermissionWrite) || !out.Write(size, data, &written) || written != size)
            Fail("the memory file system refused the input");
    }
    ArchiveStorageReader* reader = ORRERY_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
    // Small, so that victims are chosen and blocks refilled.
    reader->SetMaxCachedBlocks(2);
    // Zero counts as success. A refused archive goes straight to Release, without a
    // MakeStorageUnused, since the use to give back exists only after a successful Initialize.
    if (reader->Initialize(kArchivePath, 0) == 0)
    {
        // One budget for the whole input, not one per entry, so a table listing the same range
        // thousands of times stays cheap: at zero, ReadEntry issues no more reads.
        uint64_t budget = kMaxBytesPerInput;
        // A directory inside the data stream becomes known once the stream's start was read.
        if (!reader->IsDirectoryLoaded() && reader->MakeStorageUsed())
        {
            // At most 64 * 1021 = 65344 bytes, charged to the same budget as the entries. The
            // bytes are ignored; the directory loaded along the way is what counts.
            ReadInPieces(*reader, 0, std::min<uint64_t>(reader->GetDataStreamLength(), 64 * kPiece), budget);
            reader->MakeStorageUnused();
        }
        // A copy: reads may still replace the directory while it is not loaded.
        const dynamic_array<ArchiveStorageHeader::Node>& listed = reader->GetDirectoryInfo().nodes;
        const std::vector<ArchiveStorageHeader::Node> nodes(listed.begin(), listed.end());
        for (const ArchiveStorageHeader::Node& node : nodes)
        {
            if ((node.flags & ArchiveStorageHeader::kArchiveNodeDirectory) == 0)
                ReadEntry(*reader, node, budget);
        }
        // Initialize left the storage used once.
        reader->MakeStorageUnused();
        // Each successful MakeStorageUsed above has been matched by now, so the call before this
        // was the last one. It must close the file and empty the cache.
        if (reader->IsArchiveFileOpen() || reader->GetCachedBlockCount() != 0)
            Fail("the last unused storage left the archive open or blocks cached");
    }
    reader->Release();
}

// ---------------------------------------------------------------------------
// Seeds

std::string SeedContent(size_t size, uint32_t seed)
{
    std::string bytes(size, '\0');
    // Unsigned arithmetic wraps by definition, so a given size and seed produce the same bytes on
    // every run.
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i)
    {
        state = state * 1664525u + 1013904223u;
        // Each 29 bytes hold 20 from a repeating run of 19 letters, then 9 from the generator's
        // top byte, giving compressors both repeats and noise. With seed 1, index 0 is 'b', and
        // indexes 20 to 28 are noise.
        bytes[i] = (i % 29 < 20) ? char('a' + (i + seed) % 19) : char(state >> 24);
    }
    return bytes;
}

bool WritePackerSeeds(const std::string& folder)
{
    struct Case
    {
        const char* name;
        int blockCompression;
        int blocksInfoCompression;
        bool streamed;
        bool atEnd;
        bool directory;
        uint32_t blockSize;
    };
    // Rows fill the fields by position, so reordering the three neighbouring bools in Case would
    // change the seeds without a compile error. The name becomes the seed's file name.
    const Case cases[] = {
        {"lz4-chunks", kCompressionLz4, kCompressionLz4, false, false, true, 256},
        {"lz4hc-info-at-end", kCompressionLz4HC, kCompressionNone, false, true, true, 512},
        {"lzma-chunks", kCompressionLzma, kCompressionLzma, false, false, true, 384},
        {"lzma-streamed", kCompressionLzma, kCompressionLz4, true, true, true, 1500},
        {"stored-streamed", kCompressionNone, kCompressionNone, true, false, true, 300},
        {"stored-no-directory", kCompressionNone, kCompressionLz4, false, false, false, 200},
    };
    // Together with the empty file this makes 2005 bytes of content, more than the largest block
    // size below, 1500.
    const std::string level0 = SeedContent(1300, 1), shared = SeedContent(700, 2), resource = SeedContent(5, 3);
    for (const Case& c : cases)
    {
        // A new packer for each case, so files added for one do not carry over into the next.
        ArchivePacker packer;
        ArchivePacker::Options options;
        options.blockCompression = c.blockCompression;
        options.blocksInfoCompression = c.blocksInfoCompression;
        options.streamed = c.streamed;
        options.blocksInfoAtEnd = c.atEnd;
        options.directoryInBlocksInfo = c.directory;
        options.blockSize = c.blockSize;
        dynamic_array<uint8_t> image(kMemTempAlloc);
        // The chain stops at the first refusal, and seeds of earlier cases stay on disk. The
        // folder exercises the directory flag in ReadArchive, the empty file a size of zero in
        // ReadEntry.
        if (!packer.SetOptions(options) || !packer.AddFile("level0", level0.data(), level0.size()) ||
            !packer.AddFolder("Managed") || !packer.AddFile("sharedassets0.assets", shared.data(), shared.size()) ||
            !packer.AddFile("sharedassets0.resource", resource.data(), resource.size()) ||
            !packer.AddFile("empty", "", 0) || !packer.WriteToMemory(image) ||
            !WriteFuzzSeed(folder, c.name, image.data(), image.size()))
            return false;
    }
    return true;
}

// The older layouts with a directory at the start of the data stream, which the
// packer does not write: "OrreryRaw" (stored) and "OrreryWeb" (LZMA with a length field).
bool WriteLegacySeed(const std::string& folder, const char* signature)
{
    namespace ash = ArchiveStorageHeader;
    const std::string files[] = {SeedContent(900, 4), SeedContent(200, 5)};
    const char* names[] = {"level0", "a.resource"};
    dynamic_array<uint8_t> directory(kMemTempAlloc);
    ash::WriteBigEndian32(directory, 2);
    // Offsets count from the start of the stream, so the directory's length is needed before its
    // first entry is written. It is 4 for the count, then name, terminator and two 32-bit numbers:
    // 4 + 15 + 19 = 38. The files then start at 38 and 938, and the stream ends at 1138.
    size_t directorySize = 4;
    for (const char* name : names)
        directorySize += strlen(name) + 1 + 8;
    uint32_t offset = uint32_t(directorySize);
    for (int i = 0; i < 2; ++i)
    {
        ash::WriteText(directory, names[i]);
        ash::WriteBigEndian32(directory, offset);
        ash::WriteBigEndian32(directory, uint32_t(files[i].size()));
        offset += uint32_t(files[i].size());
    }
    std::string stream(reinterpret_cast<const char*>(directory.data()), directory.size());
    stream += files[0] + files[1];

    const bool web = strcmp(signature, ash::kSignatureWeb) == 0;
    std::string stored = stream;
    if (web)
    {
        // Sized for the worst case first; the compressor then writes into that buffer, and the
        // second resize cuts it to the length returned.
        stored.resize(CalculateLzmaCompressedBufferSize(stream.size()));
        stored.resize(
            CompressLzmaMemory(stream.data(), stream.size(), stored.data(), stored.size(), kCompressionLevelFast));
        // Nothing would follow the properties in so short a result, so it counts as a failed
        // compression. It also keeps the insert position below within the string.
        if (stored.size() <= LzmaDecompressor::kPropertiesSize)
            return false;
        // Opens eight bytes between the properties and the compressed data. This has to precede
        // the header, which records stored.size() with them included.
        stored.insert(LzmaDecompressor::kPropertiesSize, std::string(8, '\0'));
    }

    const uint32_t version = 3;
    dynamic_array<uint8_t> out(kMemTempAlloc);
    ash::WriteText(out, signature);
    ash::WriteBigEndian32(out, version);
    ash::WriteText(out, "3.x.x");
    ash::WriteText(out, "3.4.0f5");
    ash::WriteBigEndian32(out, 0);
    // The signature varies in length, so the field's position is recorded rather than assumed.
    const size_t headerSizeAt = out.size();
    ash::WriteBigEndian32(out, 0); // header size, patched below
    ash::WriteBigEndian32(out, 1);
    ash::WriteBigEndian32(out, 1);
    ash::WriteBigEndian32(out, uint32_t(stored.size()));
    ash::WriteBigEndian32(out, uint32_t(stream.size()));
    ash::WriteBigEndian32(out, 0); // archive size, patched below
    ash::WriteBigEndian32(out, 0);
    // Taken before the data is appended, so it is also the position where the data begins.
    const uint32_t headerSize = uint32_t(out.size());
    out.insert(out.end(), reinterpret_cast<const uint8_t*>(stored.data()),
               reinterpret_cast<const uint8_t*>(stored.data()) + stored.size());
    // Pairs of position and value, written most significant byte first: 1138 becomes 00 00 04 72.
    // The archive size sits at headerSize - 8 because one more 32-bit field follows it; adding a
    // field after it means changing that 8.
    const uint32_t patches[][2] = {{uint32_t(headerSizeAt), headerSize}, {headerSize - 8, uint32_t(out.size())}};
    for (const auto& patch : patches)
        for (int i = 0; i < 4; ++i)
            out[patch[0] + i] = uint8_t(patch[1] >> (24 - 8 * i));
    return WriteFuzzSeed(folder, web ? "web-lzma" : "raw-stored", out.data(), out.size());
}

// Handles -write_archive_seeds=DIR before libFuzzer sees the arguments.
void WriteSeedsIfAsked(int argc, char** argv)
{
    std::string folder;
    if (!FindSeedFolder(argc, argv, kSeedFlag, folder))
        return;
    const bool ok = WritePackerSeeds(folder) && WriteLegacySeed(folder, ArchiveStorageHeader::kSignatureRaw) &&
                    WriteLegacySeed(folder, ArchiveStorageHeader::kSignatureWeb);
    fprintf(stderr, ok ? "ArchiveFuzzer: seeds written to %s\n" : "ArchiveFuzzer: could not write seeds to %s\n",
            folder.c_str());
    // Exits on failure too, so a seed run never turns into a fuzzing run and a script can test the
    // status.
    exit(ok ? 0 : 1);
}
} // namespace archive_fuzzer

// The order matters: the engine starts first, a file system must exist before the handler can be
// mounted on it, and seed writing comes last because it may exit the process.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StartFuzzEngine(*argc, *argv);
    if (GetFileSystem() == nullptr && !FileSystem::Start(ORRERY_NEW(LocalFileSystemPosix, kMemFile)()))
        archive_fuzzer::Fail("the file system did not start");
    archive_fuzzer::g_Memory = ORRERY_NEW(MemoryFileSystem, kMemFile)("mem:/");
    GetFileSystem()->MountHandler(archive_fuzzer::g_Memory);
    archive_fuzzer::WriteSeedsIfAsked(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    archive_fuzzer::ReadArchive(data, size);
    return 0;
}
