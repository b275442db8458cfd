/*
 * Builds archives in memory in several layouts, intact and damaged, and checks what
 * ArchiveStorageReader makes of them. The builders return the archive's bytes and hand out the
 * uncompressed data stream beside them; the fixture stores the bytes on an in-memory disk and
 * opens a new reader, and reads are compared with slices of the stream. Read offsets are positions
 * in that stream, not in the file. Damaged cases patch file offsets worked out from the layout, so
 * a change to the field order has to be followed there. Later tests cover the block cache, forward
 * passes and threads sharing one reader.
 */
#include "Runtime/Utilities/Compression.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Runtime/VirtualFileSystem/ArchiveStorageHeader.h"
#include "Runtime/VirtualFileSystem/ArchiveStorageReader.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/Tests/MemoryTestFileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace archive_tests
{

namespace ash = ArchiveStorageHeader;

typedef dynamic_array<uint8_t> Bytes;

std::string ToString(const Bytes& bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void Append(Bytes& out, const std::string& bytes)
{
    out.insert(out.end(), reinterpret_cast<const uint8_t*>(bytes.data()),
               reinterpret_cast<const uint8_t*>(bytes.data()) + bytes.size());
}

// Compressible but not trivial content, different per seed.
std::string MakeContent(size_t size, uint32_t seed)
{
    // Of every 61 bytes, 40 are letters and 21 come from the generator, which advances on letters
    // too. With seed 1 byte 0 is 'A' + 1 = 'B', and byte 40 is the first one from the generator.
    // Its top bits are used because the low bits of such a generator repeat quickly.
    std::string bytes(size, '\0');
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i)
    {
        state = state * 1664525u + 1013904223u;
        bytes[i] = (i % 61 < 40) ? char('A' + (i + seed) % 23) : char(state >> 24);
    }
    return bytes;
}

// Returns raw unchanged for types it does not compress, which is how stored blocks and plain
// tables are made.
std::string Compress(int type, const std::string& raw)
{
    std::string out;
    // Both types share one compressed format, so a single compressor serves them and just the
    // recorded flag differs.
    if (type == kCompressionLz4 || type == kCompressionLz4HC)
    {
        Lz4Compressor lz4;
        out.resize(lz4.CalculateCompressedBufferSize(raw.size()));
        // Goes in as the capacity of the buffer and comes back as the number of bytes produced;
        // the buffer is then cut to it.
        size_t size = out.size();
        EXPECT_TRUE(lz4.CompressMemory(raw.data(), raw.size(), out.data(), &size, kCompressionLevelNormal));
        out.resize(size);
    }
    else if (type == kCompressionLzma)
    {
        out.resize(CalculateLzmaCompressedBufferSize(raw.size()));
        out.resize(CompressLzmaMemory(raw.data(), raw.size(), out.data(), out.size(), kCompressionLevelFast));
        EXPECT_FALSE(out.empty());
    }
    else
    {
        out = raw;
    }
    return out;
}

// One entry for BuildArchive. The flags go into the directory node as given.
struct FixtureFile
{
    std::string path;
    std::string bytes;
    uint32_t flags;
};

// The defaults give a version 6 archive of 4 KiB LZ4 blocks, with uncompressed tables between
// header and data and a directory included. A test changes just the fields it is about.
struct ArchiveSpec
{
    const char* signature = "OrreryFS";
    uint32_t version = 6;
    int blockType = kCompressionLz4;
    bool streamed = false;
    uint32_t blockSize = 4096;
    int infoType = kCompressionNone;
    bool atEnd = false;
    bool directory = true;
};

// An "OrreryFS" archive written field by field from the layout.
std::string BuildArchive(const ArchiveSpec& spec, const std::vector<FixtureFile>& files,
                         std::string* streamOut = nullptr)
{
    std::string stream;
    ash::DirectoryInfo directory;
    for (const FixtureFile& f : files)
    {
        ash::Node node;
        // Files lie back to back, so a node's offset is the length of the stream so far.
        // SampleFiles gives 0, 10000, 17000 and 17003.
        node.offset = stream.size();
        node.size = f.bytes.size();
        node.flags = f.flags;
        node.path = f.path.c_str();
        directory.nodes.push_back(node);
        stream += f.bytes;
    }
    if (streamOut != nullptr)
        *streamOut = stream;

    ash::BlocksInfo info;
    // Byte i holds i, so a hash read from the wrong place shows up as wrong values.
    for (int i = 0; i < ash::kHashSize; ++i)
        info.hash[i] = uint8_t(i);
    std::string data;
    // Blocks are cut without regard to file edges. The 17003 bytes of SampleFiles make four blocks
    // of 4096 and a last one of 619.
    for (size_t at = 0; at < stream.size(); at += spec.blockSize)
    {
        const std::string raw = stream.substr(at, spec.blockSize);
        const std::string stored = Compress(spec.blockType, raw);
        ash::StorageBlock block;
        block.uncompressedSize = uint32_t(raw.size());
        block.compressedSize = uint32_t(stored.size());
        // Streaming is just a flag here: the bytes are compressed in one piece either way.
        block.flags = uint16_t(spec.blockType | (spec.streamed ? ash::kStorageBlockStreamed : 0));
        info.blocks.push_back(block);
        data += stored;
    }
    Bytes tables;
    ash::WriteBlocksInfo(tables, info);
    if (spec.directory)
        ash::WriteDirectoryInfo(tables, directory);
    const std::string storedTables = Compress(spec.infoType, ToString(tables));

    ash::Header header;
    header.signature = spec.signature;
    header.version = spec.version;
    header.compressedBlocksInfoSize = uint32_t(storedTables.size());
    header.uncompressedBlocksInfoSize = uint32_t(tables.size());
    header.flags = uint32_t(spec.infoType) | (spec.directory ? uint32_t(ash::kArchiveDirectoryInBlocksInfo) : 0u) |
                   (spec.atEnd ? uint32_t(ash::kArchiveBlocksInfoAtEnd) : 0u);
    // The header is written twice because its size field counts the header itself. The first copy
    // serves to measure the length, which the real size does not change because that field has a
    // fixed width.
    Bytes probe;
    ash::WriteHeader(probe, header);
    header.size = probe.size() + storedTables.size() + data.size();
    Bytes out;
    ash::WriteHeader(out, header);
    // The at-end flag was set in the header from the same spec field. Flag and order have to
    // agree, or the reader would take data for tables.
    if (spec.atEnd)
    {
        Append(out, data);
        Append(out, storedTables);
    }
    else
    {
        Append(out, storedTables);
        Append(out, data);
    }
    return ToString(out);
}

// Tests rely on these sizes: the total of 17003 gives five blocks of 4 KiB, and the empty file
// sits exactly at the end of the stream.
std::vector<FixtureFile> SampleFiles()
{
    return {{"level0", MakeContent(10000, 1), 0x4},
            {"sharedassets0.assets", MakeContent(7000, 2), 0x4},
            {"sharedassets0.resource", MakeContent(3, 3), 0},
            {"empty", "", 0}};
}

class ArchiveStorageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        disk = ORRERY_NEW(MemoryTestFileSystem, kMemFile)();
        ASSERT_TRUE(FileSystem::Start(disk));
    }
    void TearDown() override
    {
        // The reader may still have the archive file open, so it has to go before the file system
        // does.
        if (reader != nullptr)
            reader->Release();
        FileSystem::Shutdown();
    }

    // Puts the bytes at kPath and starts over with a new reader, returning what Initialize
    // returned: 0 for success, with 1 and -1 both used for refusals. References taken from the
    // previous reader are invalid afterwards.
    int Open(const std::string& bytes)
    {
        disk->files[kPath] = bytes;
        if (reader != nullptr)
            reader->Release();
        reader = ORRERY_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
        // A successful initialisation leaves the storage used once, the archive file open.
        return reader->Initialize(kPath, 0);
    }

    // Returns just the bytes the reader reported. Without ok a failed read fails the test; with it
    // the caller judges the result, as tests of refused reads need.
    std::string ReadRange(uint64_t offset, uint64_t size, bool* ok = nullptr)
    {
        std::string out(size, '\0');
        uint64_t count = 0;
        const bool result = reader->Read(offset, size, out.data(), &count);
        if (ok != nullptr)
            *ok = result;
        else
            EXPECT_TRUE(result) << offset << "+" << size;
        out.resize(count);
        return out;
    }

    // Expected log messages contain this path literally.
    static constexpr const char* kPath = "/Data/data.orrery3d";
    MemoryTestFileSystem* disk = nullptr;
    ArchiveStorageReader* reader = nullptr;
};

TEST_F(ArchiveStorageTest, FormatVersionsUpToSixReadAlikeAndSevenIsNotAnArchive)
{
    const std::vector<FixtureFile> files = SampleFiles();
    for (uint32_t version : {1u, 2u, 3u, 4u, 5u, 6u})
    {
        ArchiveSpec spec;
        spec.version = version;
        std::string stream;
        ASSERT_EQ(Open(BuildArchive(spec, files, &stream)), 0) << version;
        EXPECT_EQ(reader->GetHeader().version, version);
        // BuildArchive never sets this field, so the header's default must have made the trip
        // through the file.
        EXPECT_EQ(reader->GetHeader().engineVersion, "5.x.x");
        ASSERT_EQ(reader->GetDirectoryInfo().nodes.size(), files.size());
        EXPECT_EQ(reader->GetDirectoryInfo().nodes[1].path, "sharedassets0.assets");
        // The first file has 10000 bytes, so the second starts right there.
        EXPECT_EQ(reader->GetDirectoryInfo().nodes[1].offset, 10000u);
        EXPECT_EQ(reader->GetDataStreamLength(), stream.size());
        EXPECT_EQ(ReadRange(0, stream.size()), stream);
    }

    LogCapture log;
    ArchiveSpec spec;
    spec.version = 7;
    EXPECT_EQ(Open(BuildArchive(spec, files)), -1);
    EXPECT_TRUE(log.Contains("Unable to read header from archive file: /Data/data.orrery3d"));

    log.Clear();
    EXPECT_EQ(Open("NotAnArchive\0\0\0\0\0\0"), -1);
    EXPECT_TRUE(log.Contains("Unable to read header from archive file"));

    log.Clear();
    disk->files.erase(kPath);
    // Done by hand because Open would put the deleted file back.
    reader->Release();
    reader = ORRERY_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
    EXPECT_EQ(reader->Initialize(kPath, 0), -1);
    EXPECT_TRUE(log.Contains("Unable to open archive file: /Data/data.orrery3d"));
}

TEST_F(ArchiveStorageTest, BlocksInfoCompressionPlacementAndBlockTypesAllRead)
{
    const std::vector<FixtureFile> files = SampleFiles();
    // The numbers are the compression types passed on to Compress and recorded in the flags of the
    // tables and the blocks.
    const struct
    {
        int infoType;
        int blockType;
        bool atEnd;
    } cases[] = {{0, 0, false}, {0, 2, false}, {2, 2, false}, {3, 1, true}, {1, 2, false}, {1, 1, true}, {2, 0, true}};
    for (const auto& c : cases)
    {
        ArchiveSpec spec;
        spec.infoType = c.infoType;
        spec.blockType = c.blockType;
        spec.atEnd = c.atEnd;
        std::string stream;
        const std::string archive = BuildArchive(spec, files, &stream);
        const std::string label = std::to_string(c.infoType) + "/" + std::to_string(c.blockType);
        ASSERT_EQ(Open(archive), 0) << label;
        // 17003 bytes in blocks of 4096 round up to five.
        ASSERT_EQ(reader->GetBlocksInfo().blocks.size(), 5u) << label;
        EXPECT_EQ(reader->GetBlocksInfo().hash[15], 15) << label;
        const uint64_t headerSize = ash::GetHeaderSize(reader->GetHeader());
        // Tables at the end leave the data directly behind the header; otherwise the data follows
        // the stored size of the tables.
        EXPECT_EQ(reader->GetDataStart(),
                  c.atEnd ? headerSize : headerSize + reader->GetHeader().compressedBlocksInfoSize)
            << label;
        for (const FixtureFile& f : files)
        {
            const ash::Node* node = nullptr;
            for (const ash::Node& n : reader->GetDirectoryInfo().nodes)
                if (n.path == f.path.c_str())
                    node = &n;
            ASSERT_NE(node, nullptr) << f.path;
            EXPECT_EQ(node->flags, f.flags);
            // The empty file's offset is 17003, the end of the stream, where there is no block to
            // read from.
            if (node->size != 0)
            {
                EXPECT_EQ(ReadRange(node->offset, node->size), f.bytes) << label << " " << f.path;
            }
        }
        // A range across three block boundaries, and one that runs past the end.
        EXPECT_EQ(ReadRange(4000, 9000), stream.substr(4000, 9000)) << label;
        // A request that starts inside the stream and runs past its end succeeds with the 10 bytes
        // that are there.
        EXPECT_EQ(ReadRange(stream.size() - 10, 100), stream.substr(stream.size() - 10)) << label;
    }
}

TEST_F(ArchiveStorageTest, ReadEdgesAndNoDirectory)
{
    std::string stream;
    ArchiveSpec spec;
    spec.directory = false;
    ASSERT_EQ(Open(BuildArchive(spec, SampleFiles(), &stream)), 0);
    EXPECT_TRUE(reader->GetDirectoryInfo().nodes.empty());
    // Loaded means that there is nothing more to wait for, even when the archive has no directory.
    // The web layout further down is the case where it starts out false.
    EXPECT_TRUE(reader->IsDirectoryLoaded());

    bool ok = true;
    // Starting exactly at the end is refused, while asking for no bytes at a valid offset
    // succeeds.
    EXPECT_EQ(ReadRange(stream.size(), 1, &ok), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(ReadRange(100, 0, &ok), "");
    EXPECT_TRUE(ok);
    EXPECT_EQ(ReadRange(stream.size() - 1, 1), stream.substr(stream.size() - 1));

    // An archive without blocks reads nothing.
    ASSERT_EQ(Open(BuildArchive(ArchiveSpec(), {})), 0);
    EXPECT_EQ(ReadRange(0, 0, &ok), "");
    // Without blocks offset 0 is already the end, so even a read of no bytes fails.
    EXPECT_FALSE(ok);
}

TEST_F(ArchiveStorageTest, LegacyWebSignatureWithVersionSixIsTheCurrentLayout)
{
    ArchiveSpec spec;
    spec.signature = "OrreryWeb";
    std::string stream;
    ASSERT_EQ(Open(BuildArchive(spec, SampleFiles(), &stream)), 0);
    // The reader reports the current signature and records the stored one in a flag. Code that
    // needs the header's real length depends on that flag.
    EXPECT_EQ(reader->GetHeader().signature, "OrreryFS");
    EXPECT_NE(reader->GetHeader().flags & ash::kArchiveLegacyWebSignature, 0u);
    // The fixed part is 36 bytes: 10 for "OrreryWeb" and its terminator, 4 for the version, 2 for
    // the terminators of the engine strings, 8 for the archive size and 12 for the last three
    // fields. With "OrreryFS" it would be 35.
    EXPECT_EQ(ash::GetHeaderSize(reader->GetHeader()),
              36 + reader->GetHeader().engineVersion.size() + reader->GetHeader().engineRevision.size());
    EXPECT_EQ(reader->GetDirectoryInfo().nodes.size(), 4u);
    EXPECT_EQ(ReadRange(0, stream.size()), stream);
}

TEST_F(ArchiveStorageTest, BlockStoredAtItsOwnSizeIsCopiedWithoutDecompression)
{
    // Flags say LZ4, but equal sizes mean the bytes are stored; decoding them would fail.
    const std::string payload = MakeContent(300, 9);
    ash::BlocksInfo info;
    info.blocks.push_back({300, 300, kCompressionLz4});
    Bytes tables;
    ash::WriteBlocksInfo(tables, info);
    ash::Header header;
    header.compressedBlocksInfoSize = header.uncompressedBlocksInfoSize = uint32_t(tables.size());
    Bytes out;
    ash::WriteHeader(out, header);
    out.insert(out.end(), tables.begin(), tables.end());
    Append(out, payload);
    ASSERT_EQ(Open(ToString(out)), 0);
    EXPECT_EQ(ReadRange(0, 300), payload);
}

// Corrupt and hostile tables: each is refused at initialisation, without a crash or a
// huge allocation.
TEST_F(ArchiveStorageTest, CorruptCountsSizesAndTruncationAreRefused)
{
    LogCapture log;
    ArchiveSpec spec;
    const std::string good = BuildArchive(spec, SampleFiles());
    ASSERT_EQ(Open(good), 0);
    // Taken from an intact archive; the offsets below are valid for those variants whose header
    // has the same length and whose tables are uncompressed.
    const uint64_t headerSize = ash::GetHeaderSize(reader->GetHeader());
    const uint64_t tables = headerSize;         // uncompressed blocks info starts here
    const uint64_t blockCount = tables + 16;    // after the hash
    const uint64_t firstBlock = blockCount + 4; // uncompressed u32, compressed u32, flags u16
    // The sample archive has five blocks of 10 bytes each, so the node count lies 16 + 4 + 50 = 70
    // bytes into the tables.
    const uint64_t nodeCount = firstBlock + 5 * 10;
    // The header ends with three 32-bit fields, and the 64-bit archive size stands in the 8 bytes
    // before them.
    const uint64_t sizesField = headerSize - 12; // compressed, uncompressed blocks-info sizes, flags

    // Takes its bytes by value and returns the changed copy, so good stays intact and calls can be
    // nested. Numbers are written most significant byte first, as the format stores them.
    auto patch32 = [](std::string bytes, uint64_t at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char(value >> (24 - 8 * i));
        return bytes;
    };
    // The cases that give false sizes for compressed tables need an archive whose tables really
    // are compressed.
    ArchiveSpec lz4Info;
    lz4Info.infoType = kCompressionLz4;
    const std::string compressedInfo = BuildArchive(lz4Info, SampleFiles());
    ArchiveSpec atEnd;
    atEnd.atEnd = true;
    std::string sizeZeroAtEnd = BuildArchive(atEnd, SampleFiles());
    for (int i = 0; i < 8; ++i)
        sizeZeroAtEnd[sizesField - 8 + i] = 0;

    // Both 1 and -1 are refusals, and which one comes back is part of the check: a header cut
    // after its signature gives 1, a cut inside the signature gives -1.
    const struct
    {
        const char* name;
        std::string bytes;
        int expected;
    } cases[] = {
        {"empty file", "", -1},
        {"cut in the signature", good.substr(0, 5), -1},
        {"cut in the header", good.substr(0, headerSize - 3), 1},
        {"cut in the block table", good.substr(0, firstBlock + 13), 1},
        {"cut in the directory", good.substr(0, nodeCount + 30), 1},
        {"cut in the block data", good.substr(0, good.size() - 1), -1},
        {"block count 0xFFFFFFFF", patch32(good, blockCount, 0xFFFFFFFFu), 1},
        {"node count 0xFFFFFFFF", patch32(good, nodeCount, 0xFFFFFFFFu), 1},
        {"compressed blocks info larger than uncompressed", patch32(good, sizesField, 0xFFFFFFF0u), -1},
        {"block beyond the file", patch32(good, firstBlock + 4, 0x7FFFFFFFu), -1},
        {"4 GiB chunk block", patch32(good, firstBlock, 0xFFFFFFFFu), -1},
        {"huge uncompressed blocks info", patch32(compressedInfo, sizesField + 4, 0xFFFFFFFFu), -1},
        {"compressed blocks info beyond the file",
         patch32(patch32(compressedInfo, sizesField, 0x00FFFFFFu), sizesField + 4, 0x00FFFFFFu), 1},
        {"blocks info at the end of an archive of size 0", sizeZeroAtEnd, 1},
        {"unknown blocks-info compression",
         patch32(good, sizesField + 8, ash::kArchiveDirectoryInBlocksInfo | (kCompressionLz4HC + 1)), -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Open(c.bytes), c.expected) << c.name;
}

TEST_F(ArchiveStorageTest, Lz4BlocksAtTheirHighestRatioReadAndLargerClaimsAreRefused)
{
    // A megabyte of zeros compresses close to LZ4's limit of 255 bytes per stored byte.
    ArchiveSpec spec;
    // One block holds the whole megabyte, which lets the compression come close to its limit.
    spec.blockSize = 1u << 20;
    const std::vector<FixtureFile> zeros = {{"zeros", std::string(1u << 20, '\0'), 0}};
    std::string archive = BuildArchive(spec, zeros);
    ASSERT_EQ(Open(archive), 0);
    const ash::StorageBlock block = reader->GetBlocksInfo().blocks[0];
    // Confirms that the block really compresses more than 250 to 1; with a weaker ratio the test
    // would not touch the limit.
    EXPECT_LT(uint64_t(block.compressedSize) * 250, uint64_t(block.uncompressedSize));
    EXPECT_EQ(ReadRange(0, zeros[0].bytes.size()), zeros[0].bytes);

    // The same stored bytes claiming one byte more than LZ4 could make of them.
    const uint64_t firstBlock = ash::GetHeaderSize(reader->GetHeader()) + 16 + 4;
    // The smallest claim that has to fail: 5000 stored bytes could yield at most 1275000, so
    // 1275001 would be refused.
    const uint32_t claim = block.compressedSize * 255 + 1;
    for (int i = 0; i < 4; ++i)
        archive[firstBlock + i] = char(claim >> (24 - 8 * i));
    LogCapture log;
    EXPECT_EQ(Open(archive), -1);
}

TEST_F(ArchiveStorageTest, EveryCorruptedByteIsHandled)
{
    // Flip every byte of a small archive in turn: whatever Initialize and Read make of
    // it, they must neither crash nor read out of bounds (the sanitizers watch).
    ArchiveSpec spec;
    spec.blockSize = 64;
    spec.infoType = kCompressionLz4;
    // The 250 bytes of content make four blocks of 64, 64, 64 and 58 bytes, few enough to try each
    // byte of the file.
    const std::string good = BuildArchive(spec, {{"a", MakeContent(200, 4), 0}, {"b", MakeContent(50, 5), 0}});
    LogCapture log;
    for (size_t i = 0; i < good.size(); ++i)
    {
        std::string bad = good;
        // XOR with a value other than zero changes the byte whatever it was, so no round tests the
        // intact archive.
        bad[i] = char(bad[i] ^ 0xA5);
        // Refusing the archive is a good outcome. When it opens all the same, the read below must
        // stay within its buffer.
        if (Open(bad) != 0)
            continue;
        // Larger than the 250-byte stream, so the read also runs over the end.
        std::string out(300, '\0');
        uint64_t count = 0;
        reader->Read(0, out.size(), out.data(), &count);
        EXPECT_LE(count, out.size());
    }
}

TEST_F(ArchiveStorageTest, CorruptBlockDataFailsTheRead)
{
    LogCapture log;
    ArchiveSpec spec;
    std::string stream;
    std::string archive = BuildArchive(spec, SampleFiles(), &stream);
    // Opened intact first, to learn how many stored bytes the last block has.
    ASSERT_EQ(Open(archive), 0);
    // Overwrite the last block's LZ4 data: literal runs that overrun the input.
    const uint32_t lastStored = reader->GetBlocksInfo().blocks[4].compressedSize;
    // The data comes last in this layout, so the final bytes of the file are those of block 4. The
    // length stays the same and the tables still fit.
    archive.replace(archive.size() - lastStored, lastStored, lastStored, char(0xFF));
    // Opening succeeds because damage inside a block shows up only when that block is decoded.
    ASSERT_EQ(Open(archive), 0);
    EXPECT_EQ(ReadRange(0, 100), stream.substr(0, 100));
    bool ok = true;
    // Offset 16384 is 4 * 4096, the first byte of the damaged block.
    ReadRange(16384, 100, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(log.Contains("Failed to read block 4 of archive file"));
}

TEST_F(ArchiveStorageTest, ShortBlockReadIsAnErrorWithZeroedBytes)
{
    // The file shrinks after the archive was opened.
    for (int type : {kCompressionNone, kCompressionLz4})
    {
        LogCapture log;
        ArchiveSpec spec;
        spec.blockType = type;
        std::string stream;
        ASSERT_EQ(Open(BuildArchive(spec, SampleFiles(), &stream)), 0);
        // Removes the end of the last block. That block holds 619 bytes of the stream, so the 200
        // bytes read below lie entirely within it.
        disk->files[kPath].resize(disk->files[kPath].size() - 10);
        // Filled with 'x' so that bytes the reader left untouched would be noticed.
        std::string out(200, 'x');
        uint64_t count = 0;
        EXPECT_FALSE(reader->Read(stream.size() - 200, 200, out.data(), &count)) << type;
        // Whatever part was delivered, the rest of the buffer must be zero and not leftover
        // content.
        EXPECT_EQ(out.substr(count), std::string(200 - count, '\0')) << type;
        EXPECT_TRUE(log.Contains("is corrupted!")) << type;
    }
}

TEST_F(ArchiveStorageTest, CacheStaysWithinItsBoundAndEmptiesWhenUnused)
{
    ArchiveSpec spec;
    spec.blockSize = 1000;
    std::string stream;
    ASSERT_EQ(Open(BuildArchive(spec, {{"big", MakeContent(40000, 7), 0}}, &stream)), 0);
    EXPECT_TRUE(reader->IsArchiveFileOpen());
    // Far fewer than the 40 blocks of this archive, so blocks are dropped again and again during
    // the two passes.
    reader->SetMaxCachedBlocks(3);
    for (int pass = 0; pass < 2; ++pass)
        for (uint64_t at = 0; at < stream.size(); at += 700)
        {
            // Reads of 900 bytes at steps of 700 overlap, and many cross a block edge: the one at
            // 700 ends at 1600.
            EXPECT_EQ(ReadRange(at, 900), stream.substr(at, 900)) << at;
            EXPECT_LE(reader->GetCachedBlockCount(), 3u);
        }
    // The cache is expected to be full after the passes, not merely below its bound.
    EXPECT_EQ(reader->GetCachedBlockCount(), 3u);

    const int opensBefore = disk->opens.load();
    // Closes the archive file and empties the cache but keeps the tables, so the storage can be
    // used again without another Initialize.
    reader->MakeStorageUnused();
    EXPECT_FALSE(reader->IsArchiveFileOpen());
    EXPECT_EQ(reader->GetCachedBlockCount(), 0u);
    ASSERT_TRUE(reader->MakeStorageUsed());
    // One more open shows that the file was really closed and then reopened a single time.
    EXPECT_EQ(disk->opens.load(), opensBefore + 1);
    EXPECT_EQ(ReadRange(12345, 10), stream.substr(12345, 10));
}

TEST_F(ArchiveStorageTest, ThreadsShareChunkBlocksThroughASmallCache)
{
    ArchiveSpec spec;
    spec.blockSize = 2048;
    std::string stream;
    ASSERT_EQ(Open(BuildArchive(spec, {{"big", MakeContent(60000, 8), 0}}, &stream)), 0);
    // A request of 3000 bytes touches two or three blocks of 2048, so four threads together need
    // more blocks than the cache may hold.
    reader->SetMaxCachedBlocks(2);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                // Each thread starts from its own fixed value, so the offsets it asks for are the
                // same in every run.
                uint32_t state = uint32_t(t) + 1;
                for (int i = 0; i < 60; ++i)
                {
                    state = state * 1664525u + 1013904223u;
                    // Leaves room for the full 3000 bytes, so a short count is an error here.
                    const uint64_t at = state % (stream.size() - 3000);
                    std::string out(3000, '\0');
                    uint64_t count = 0;
                    if (!reader->Read(at, out.size(), out.data(), &count) || out != stream.substr(at, 3000))
                        mismatches.fetch_add(1, std::memory_order_relaxed); // relaxed: a count read after join
                }
            });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(mismatches.load(), 0);
    // Checked after the join, when no thread is using a block any more.
    EXPECT_LE(reader->GetCachedBlockCount(), 2u);
}

TEST_F(ArchiveStorageTest, StreamedLzmaBlockReadsForwardAndRestartsBackwards)
{
    ArchiveSpec spec;
    spec.blockType = kCompressionLzma;
    spec.streamed = true;
    // Larger than the content, so everything lies in one block and the reader cannot skip ahead by
    // blocks.
    spec.blockSize = 300000;
    std::string stream;
    ASSERT_EQ(Open(BuildArchive(spec, {{"big", MakeContent(250000, 11), 0}}, &stream)), 0);
    // Across several 64 KiB windows, later offset first, then earlier.
    EXPECT_EQ(ReadRange(200000, 30000), stream.substr(200000, 30000));
    // Starts before the place the previous read reached, so decoding has to begin again at the
    // start of the block.
    EXPECT_EQ(ReadRange(1000, 70000), stream.substr(1000, 70000));
    // Continues exactly where the previous read ended, at 1000 + 70000.
    EXPECT_EQ(ReadRange(71000, 500), stream.substr(71000, 500));
    EXPECT_EQ(ReadRange(0, stream.size()), stream);
}

// "OrreryWeb" (versions other than 6) and "OrreryRaw": one streamed block whose data
// stream begins with the directory.
std::string BuildWebOrRaw(const char* signature, uint32_t version, const std::vector<FixtureFile>& files,
                          std::string* streamOut)
{
    Bytes dir;
    ash::WriteBigEndian32(dir, uint32_t(files.size()));
    // Worked out beforehand because the entries hold offsets from the start of the stream, which
    // includes the directory: 4 bytes for the count, then per file its name, a terminator and two
    // 32-bit numbers. For level0, a.assets and a.resource that is 4 + 15 + 17 + 19 = 55, so level0
    // starts at 55.
    size_t dirSize = 4;
    for (const FixtureFile& f : files)
        dirSize += f.path.size() + 1 + 8;
    std::string body;
    for (const FixtureFile& f : files)
    {
        ash::WriteText(dir, f.path.c_str());
        ash::WriteBigEndian32(dir, uint32_t(dirSize + body.size()));
        ash::WriteBigEndian32(dir, uint32_t(f.bytes.size()));
        body += f.bytes;
    }
    const std::string stream = ToString(dir) + body;
    *streamOut = stream;
    const bool web = strcmp(signature, "OrreryWeb") == 0;
    std::string stored = web ? Compress(kCompressionLzma, stream) : stream;
    // The classic LZMA header is 5 bytes of properties followed by an 8-byte length, which
    // Compress leaves out. The length written here is 16, far from the real one, so the reader has
    // to take the size from the archive header.
    if (web)
        stored.insert(5, std::string("\x10\x00\x00\x00\x00\x00\x00\x00", 8)); // the length field

    Bytes header;
    ash::WriteText(header, signature);
    ash::WriteBigEndian32(header, version);
    ash::WriteText(header, "3.x.x");
    ash::WriteText(header, "3.4.0f5");
    // From version 4 on, 16 bytes and a 32-bit field stand here. Leaving them out would shift all
    // later fields.
    if (version >= 4)
    {
        for (int i = 0; i < 16; ++i)
            header.push_back(0);
        ash::WriteBigEndian32(header, 0);
    }
    ash::WriteBigEndian32(header, 0);
    const size_t headerSizeAt = header.size();
    ash::WriteBigEndian32(header, 0); // header size, patched below
    ash::WriteBigEndian32(header, 1);
    ash::WriteBigEndian32(header, 2);
    ash::WriteBigEndian32(header, 1);
    ash::WriteBigEndian32(header, 1);
    // The stored and the uncompressed size of the single block.
    ash::WriteBigEndian32(header, uint32_t(stored.size()));
    ash::WriteBigEndian32(header, uint32_t(stream.size()));
    if (version >= 2)
        ash::WriteBigEndian32(header, 0); // archive size, patched below
    if (version >= 3)
        ash::WriteBigEndian32(header, 0);
    // Known only once all fields are written, so the placeholder is filled in now.
    const uint32_t headerSize = uint32_t(header.size());
    for (int i = 0; i < 4; ++i)
        header[headerSizeAt + i] = uint8_t(headerSize >> (24 - 8 * i));
    if (version >= 2)
    {
        const uint32_t total = uint32_t(header.size() + stored.size());
        // The archive size is the last field in version 2, 4 bytes from the end. From version 3
        // another 32-bit field follows, which moves it to 8.
        const size_t at = header.size() - (version >= 3 ? 8 : 4);
        for (int i = 0; i < 4; ++i)
            header[at + i] = uint8_t(total >> (24 - 8 * i));
    }
    return ToString(header) + stored;
}

TEST_F(ArchiveStorageTest, RawLayoutReadsItsDirectoryAtTheDataStart)
{
    const std::vector<FixtureFile> files = {
        {"level0", MakeContent(500, 1), 0}, {"a.assets", "xyz", 0}, {"a.resource", MakeContent(70, 2), 0}};
    std::string stream;
    ASSERT_EQ(Open(BuildWebOrRaw("OrreryRaw", 3, files, &stream)), 0);
    EXPECT_EQ(reader->GetHeader().signature, "OrreryRaw");
    EXPECT_EQ(reader->GetHeader().engineRevision, "3.4.0f5");
    // The data is not compressed, so the directory can be read while opening. The web layout below
    // has to wait for decoding.
    ASSERT_TRUE(reader->IsDirectoryLoaded());
    const auto& nodes = reader->GetDirectoryInfo().nodes;
    ASSERT_EQ(nodes.size(), 3u);
    // This layout stores no flags, so the reader derives them from the names: level0 and a.assets
    // count as serialized files, a.resource does not.
    const uint32_t expectedFlags[] = {ash::kArchiveNodeSerializedFile, ash::kArchiveNodeSerializedFile, 0};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(nodes[i].path, files[i].path.c_str());
        EXPECT_EQ(nodes[i].flags, expectedFlags[i]) << i;
        EXPECT_EQ(ReadRange(nodes[i].offset, nodes[i].size), files[i].bytes) << i;
    }
}

TEST_F(ArchiveStorageTest, WebLayoutDirectoryIsKnownOnceTheStreamStartWasRead)
{
    const std::vector<FixtureFile> files = {{"level0", MakeContent(90000, 5), 0}, {"b.assets", MakeContent(40, 6), 0}};
    // Versions 1, 3 and 5 have different header fields: 1 lacks the archive size, 3 has it with
    // the field after it, and 5 adds the block that starts with version 4.
    for (uint32_t version : {1u, 3u, 5u})
    {
        std::string stream;
        ASSERT_EQ(Open(BuildWebOrRaw("OrreryWeb", version, files, &stream)), 0) << version;
        // The directory lies inside the compressed stream, so an empty node list means "not known
        // yet" at this point.
        EXPECT_FALSE(reader->IsDirectoryLoaded());
        EXPECT_TRUE(reader->GetDirectoryInfo().nodes.empty());
        // The stream start in two pieces: the first alone holds too little.
        EXPECT_EQ(ReadRange(0, 6), stream.substr(0, 6));
        // The directory takes 4 + 15 + 17 = 36 bytes. Six are not enough, and a partial one must
        // not be published.
        EXPECT_FALSE(reader->IsDirectoryLoaded());
        EXPECT_EQ(ReadRange(6, 100), stream.substr(6, 100));
        // The two reads together cover 106 bytes, which contain the whole directory.
        ASSERT_TRUE(reader->IsDirectoryLoaded()) << version;
        const auto& nodes = reader->GetDirectoryInfo().nodes;
        ASSERT_EQ(nodes.size(), 2u);
        EXPECT_EQ(nodes[1].flags, uint32_t(ash::kArchiveNodeSerializedFile));
        EXPECT_EQ(ReadRange(nodes[0].offset, nodes[0].size), files[0].bytes);
        EXPECT_EQ(ReadRange(nodes[1].offset, nodes[1].size), files[1].bytes);
    }
}

TEST_F(ArchiveStorageTest, ArchiveLayoutVersionFiveIsReadAndOthersAreNot)
{
    const std::string a = MakeContent(3000, 1), b = MakeContent(500, 2);
    const std::string blockA = Compress(kCompressionLz4, a);
    for (uint32_t version : {5u, 4u})
    {
        Bytes out;
        ash::WriteText(out, "OrreryArchive");
        // Points just behind the 8-byte field that stores it. Later offsets in this layout count
        // from here.
        const uint64_t metadata = out.size() + 8;
        ash::WriteBigEndian64(out, metadata);
        ash::WriteBigEndian32(out, version);
        ash::WriteText(out, "4.x.x");
        ash::WriteText(out, "4.6.1f1");
        for (int i = 0; i < 16 + 8; ++i)
            out.push_back(0);
        // The offset of the directory relative to metadata; the 4 accounts for this field itself.
        ash::WriteBigEndian32(out, uint32_t(out.size() + 4 - metadata)); // directory right after
        Bytes dir;
        ash::WriteBigEndian32(dir, 2);
        ash::WriteBigEndian64(dir, 0);
        ash::WriteBigEndian64(dir, a.size());
        ash::WriteBigEndian32(dir, 0);
        ash::WriteText(dir, "level0");
        ash::WriteBigEndian64(dir, a.size());
        ash::WriteBigEndian64(dir, b.size());
        ash::WriteBigEndian32(dir, 0);
        ash::WriteText(dir, "level1");
        ash::WriteBigEndian32(dir, 2);
        // Positions, not sizes: 0, 3000 and 3500 for two blocks. A block's size is the difference
        // between neighbours, so there is one entry more than there are blocks.
        for (uint64_t end : {uint64_t(0), uint64_t(a.size()), uint64_t(a.size() + b.size())})
            ash::WriteBigEndian64(dir, end);
        const uint64_t storedEnds[] = {0, blockA.size(), blockA.size() + b.size()};
        // The third type belongs to the closing entry, which describes no block.
        const uint32_t types[] = {kCompressionLz4, kCompressionNone, 0};
        for (int i = 0; i < 3; ++i)
        {
            ash::WriteBigEndian64(dir, storedEnds[i]);
            ash::WriteBigEndian32(dir, types[i]);
            ash::WriteBigEndian32(dir, 0);
        }
        // The data follows this field and the directory, so both are added to what has been
        // written already.
        const uint32_t dataStart = uint32_t(out.size() + 4 + dir.size());
        ash::WriteBigEndian32(out, dataStart);
        out.insert(out.end(), dir.begin(), dir.end());
        Append(out, blockA);
        Append(out, b);

        LogCapture log;
        const int result = Open(ToString(out));
        // Version 4 has the same bytes apart from the number, so the number alone must lead to the
        // refusal.
        if (version != 5)
        {
            EXPECT_EQ(result, -1);
            EXPECT_TRUE(log.Contains("Unable to read header from archive file"));
            continue;
        }
        ASSERT_EQ(result, 0);
        EXPECT_EQ(reader->GetDataStart(), dataStart);
        ASSERT_EQ(reader->GetBlocksInfo().blocks.size(), 2u);
        EXPECT_EQ(reader->GetBlocksInfo().blocks[0].compressedSize, blockA.size());
        EXPECT_EQ(reader->GetBlocksInfo().blocks[1].uncompressedSize, b.size());
        ASSERT_EQ(reader->GetDirectoryInfo().nodes.size(), 2u);
        EXPECT_EQ(reader->GetDirectoryInfo().nodes[1].path, "level1");
        EXPECT_EQ(ReadRange(0, a.size() + b.size()), a + b);
    }
}

// Reads [from, to) in requests of `request` bytes in order; the offsets of requests whose
// bytes or result differ from the stream.
std::vector<uint64_t> ReadForward(ArchiveStorageReader& reader, const std::string& stream, uint64_t from, uint64_t to,
                                  uint64_t request)
{
    // Collecting offsets instead of using expectations lets threads call this, and a failed
    // comparison shows where the pass went wrong.
    std::vector<uint64_t> wrong;
    std::string out;
    for (uint64_t at = from; at < to; at += request)
    {
        // Shortens the last request: up to 5000 in steps of 2048, the third request starts at 4096
        // and asks for 904 bytes.
        const uint64_t size = std::min<uint64_t>(request, to - at);
        out.assign(size, '\0');
        uint64_t count = 0;
        if (!reader.Read(at, size, out.data(), &count) || count != size || out != stream.substr(at, size))
            wrong.push_back(at);
    }
    return wrong;
}

// One entry of `size` bytes in 4 KiB LZ4 blocks.
std::string BuildBlocksArchive(size_t size, uint32_t seed, std::string* stream)
{
    ArchiveSpec spec;
    spec.blockSize = 4096;
    return BuildArchive(spec, {{"big", MakeContent(size, seed), 0}}, stream);
}

// Where the block's stored bytes begin in the archive file.
uint64_t StoredOffsetInFile(const ArchiveStorageReader& reader, uint32_t block)
{
    // A position in the file, unlike the read offsets. Stored blocks follow each other without
    // gaps, so the sizes of those before it add up to it.
    uint64_t at = reader.GetDataStart();
    for (uint32_t i = 0; i < block; ++i)
        at += reader.GetBlocksInfo().blocks[i].compressedSize;
    return at;
}

// Stored bytes are read ahead for forward passes; parts of blocks, requests across block
// edges and the short last block must come out the same whichever window served them.
TEST_F(ArchiveStorageTest, ForwardAndBackwardPassesInPartsOfBlocksReadEveryByte)
{
    std::string stream;
    // 170 full blocks and a short one: enough for read-ahead to reach its largest window.
    ASSERT_EQ(Open(BuildBlocksArchive(170 * 4096 + 1234, 12, &stream)), 0);
    // Two cached blocks out of 171 mean that repeated passes have to fetch their blocks again.
    reader->SetMaxCachedBlocks(2);
    const std::vector<uint64_t> none;
    for (uint64_t request : {uint64_t(2048), uint64_t(3000), uint64_t(4096), uint64_t(10000)})
    {
        EXPECT_EQ(ReadForward(*reader, stream, 0, stream.size(), request), none) << request;
        // Again from the middle of a block, then the short last block alone.
        EXPECT_EQ(ReadForward(*reader, stream, 50 * 4096 + 777, stream.size(), request), none) << request;
        // The last block has 1234 bytes. Starting 100 into it leaves 1134, so the request for 2000
        // is cut short.
        EXPECT_EQ(ReadRange(170 * 4096 + 100, 2000), stream.substr(170 * 4096 + 100)) << request;
        // Backwards: every request starts before the previous one.
        for (uint64_t end = stream.size(); end > 0;)
        {
            // The last step is clamped to offset 0, so the request may be shorter but never starts
            // before the stream.
            const uint64_t at = end > request ? end - request : 0;
            EXPECT_EQ(ReadRange(at, end - at), stream.substr(at, end - at)) << request << " at " << at;
            end = at;
        }
        // With the storage closed in between, the next pass starts over.
        reader->MakeStorageUnused();
        ASSERT_TRUE(reader->MakeStorageUsed());
    }
    EXPECT_LE(reader->GetCachedBlockCount(), 2u);
}

TEST_F(ArchiveStorageTest, ACorruptBlockInAForwardPassFailsAloneAndItsNeighboursRead)
{
    std::string stream;
    std::string archive = BuildBlocksArchive(40 * 4096, 13, &stream);
    ASSERT_EQ(Open(archive), 0);
    const uint32_t bad = 9;
    // Found through the intact archive, whose tables give the position and length to overwrite.
    const uint64_t storedAt = StoredOffsetInFile(*reader, bad);
    const uint32_t storedSize = reader->GetBlocksInfo().blocks[bad].compressedSize;
    archive.replace(storedAt, storedSize, storedSize, char(0xFF)); // literal runs past the input
    ASSERT_EQ(Open(archive), 0);
    // Fewer blocks than the 40 of a pass, so the second pass has to fetch the damaged block anew
    // and must fail on it again.
    reader->SetMaxCachedBlocks(3);

    LogCapture log;
    for (int pass = 0; pass < 2; ++pass)
    {
        for (uint64_t at = 0; at < stream.size(); at += 2048)
        {
            std::string out(2048, 'x');
            uint64_t count = 0;
            const bool ok = reader->Read(at, out.size(), out.data(), &count);
            // Block 9 covers offsets 36864 to 40959, so the two requests at 36864 and 38912 have
            // to fail and all others have to succeed.
            if (at / 4096 == bad)
            {
                EXPECT_FALSE(ok) << pass << " at " << at;
                // A failed read clears the buffer: the 'x' bytes must be gone and no half-decoded
                // data may remain.
                EXPECT_EQ(out, std::string(2048, '\0')) << pass << " at " << at;
            }
            else
            {
                EXPECT_TRUE(ok && out == stream.substr(at, 2048)) << pass << " at " << at;
            }
        }
    }
    EXPECT_TRUE(log.Contains("Failed to read block 9 of archive file"));
}

TEST_F(ArchiveStorageTest, AFileCutInsideAReadAheadEndsThePassAtTheCutBlock)
{
    std::string stream;
    const std::string archive = BuildBlocksArchive(40 * 4096, 14, &stream);
    // Block 0 is read alone, block 1 reads a few blocks ahead, and later ones larger windows:
    // cuts inside each of those reads.
    for (uint32_t cutBlock : {1u, 2u, 3u, 7u, 30u})
    {
        ASSERT_EQ(Open(archive), 0);
        // Has to be computed while the file is whole, since it is the place where the file will be
        // cut.
        const uint64_t storedAt = StoredOffsetInFile(*reader, cutBlock);
        EXPECT_EQ(ReadRange(0, 2048), stream.substr(0, 2048)) << cutBlock;
        // Leaves 100 stored bytes of the cut block, so reading it comes up short instead of
        // finding nothing at all.
        disk->files[kPath].resize(storedAt + 100); // the file shrinks under the reader

        LogCapture log;
        // Every block before the cut must still read correctly, even if the read ahead that
        // fetched it ran into the missing part.
        EXPECT_EQ(ReadForward(*reader, stream, 2048, cutBlock * 4096, 2048), std::vector<uint64_t>()) << cutBlock;
        std::string out(2048, 'x');
        uint64_t count = 0;
        EXPECT_FALSE(reader->Read(cutBlock * 4096, out.size(), out.data(), &count)) << cutBlock;
        // None of the cut block's bytes may be reported as read, although some of its stored bytes
        // are there.
        EXPECT_EQ(count, 0u) << cutBlock;
        EXPECT_EQ(out, std::string(2048, '\0')) << cutBlock;
        EXPECT_TRUE(log.Contains("is corrupted!")) << cutBlock;
    }
}

TEST_F(ArchiveStorageTest, ThreadsPassingForwardThroughOneReaderReadEveryByte)
{
    std::string stream;
    ASSERT_EQ(Open(BuildBlocksArchive(120 * 4096 + 99, 15, &stream)), 0);
    reader->SetMaxCachedBlocks(3);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                // Each pass starts elsewhere, so the threads keep replacing each other's windows.
                for (int pass = 0; pass < 3; ++pass)
                {
                    // For t = 3 and pass = 2 this is 133 % 100 = 33 blocks plus 1500 bytes, or
                    // 136668. The largest possible start, 99 blocks and 1500 bytes, still lies
                    // inside the 120 blocks, so each pass has something to read.
                    const uint64_t from = uint64_t((t * 37 + pass * 11) % 100) * 4096 + uint64_t(t) * 500;
                    // Request sizes differ by thread, from 2048 to 5048 bytes, so the threads
                    // cross block edges at different places.
                    const size_t wrong =
                        ReadForward(*reader, stream, from, stream.size(), 2048 + uint64_t(t) * 1000).size();
                    mismatches.fetch_add(int(wrong), std::memory_order_relaxed); // relaxed: read after join
                }
            });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_LE(reader->GetCachedBlockCount(), 3u);
}

} // namespace archive_tests
