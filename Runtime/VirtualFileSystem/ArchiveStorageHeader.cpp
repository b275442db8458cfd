/*
 * Parses and writes the headers, block tables and directories of archives as big-endian fields. A
 * reader starts with ReadHeaderSignature, whose result in the Header picks the path: ReadHeader
 * for "OrreryFS", ReadAll for "OrreryArchive" and "OrreryRaw", or ReadHeaderAndBlocksInfo for the
 * two legacy signatures it accepts. The Header carries state between the calls, since the size and
 * offset functions work from its signature, sizes and flags alone. Reads continue from the file's
 * current position, so except inside ReadAll the caller seeks to the blocks info or directory
 * first. The write functions only append bytes to an array.
 */
#include "Runtime/VirtualFileSystem/ArchiveStorageHeader.h"

#include "Runtime/Utilities/OrreryVersion.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

#include <cstring>

namespace ArchiveStorageHeader
{

const char* const kSignatureFS = "OrreryFS";
const char* const kSignatureWeb = "OrreryWeb";
const char* const kSignatureRaw = "OrreryRaw";
const char* const kSignatureArchive = "OrreryArchive";

// The flags must start at zero because ReadHeaderSignature only ORs its bit in, and ReadHeader
// carries that bit over.
Header::Header()
    : signature(kSignatureFS, kMemFile), version(kCurrentFormatVersion), engineVersion("5.x.x", kMemFile),
      engineRevision(GetOrreryBuildFullVersion(), kMemFile), size(0), compressedBlocksInfoSize(0),
      uncompressedBlocksInfoSize(0), flags(0)
{
}

BlocksInfo::BlocksInfo() : blocks(kMemFile)
{
    // The hash keeps these zeros when a layout has none to store here: legacy headers below
    // version 4 and "OrreryArchive" leave it untouched.
    memset(hash, 0, sizeof(hash));
}

namespace
{

// Big-endian field reads; every failure is a short file (result 1).
struct FieldReader
{
    // The reader has no position of its own; each field advances the file's, so readers made one
    // after another on the same file continue where the last one stopped.
    FileAccessor& file;

    bool Bytes(void* out, uint64_t size)
    {
        uint64_t read = 0;
        // A read that succeeds but delivers fewer bytes than asked counts as a failure, so a field
        // is never built from a partly filled buffer.
        return size == 0 || (file.Read(size, out, &read) && read == size);
    }
    bool U16(uint16_t& v)
    {
        uint8_t b[2];
        if (!Bytes(b, 2))
            return false;
        v = static_cast<uint16_t>((b[0] << 8) | b[1]);
        return true;
    }
    bool U32(uint32_t& v)
    {
        uint8_t b[4];
        if (!Bytes(b, 4))
            return false;
        // Each byte is widened to unsigned before the shift; a plain uint8_t would promote to int,
        // and a top byte of 0x80 or more would reach the sign bit.
        v = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
        return true;
    }
    bool U64(uint64_t& v)
    {
        uint32_t hi, lo;
        if (!U32(hi) || !U32(lo))
            return false;
        v = (uint64_t(hi) << 32) | lo;
        return true;
    }
    // Read in small chunks and step back over what follows the terminator; a text
    // can grow no longer than the file.
    bool Text(core::string& out)
    {
        out.clear();
        char chunk[64];
        for (;;)
        {
            // The chunk's start is kept because the read moves the position past the terminator.
            // For "5.x.x" starting at 12, the zero is at index 5 and the final seek goes to 12 + 5
            // + 1 = 18, the next field.
            const uint64_t start = file.Position();
            uint64_t read = 0;
            // Reaching the end of the file before a zero byte fails the text, though `out` may
            // already hold the earlier chunks.
            if (!file.Read(sizeof(chunk), chunk, &read) || read == 0)
                return false;
            const void* end = memchr(chunk, 0, read);
            if (end == nullptr)
            {
                out.append(chunk, read);
                continue;
            }
            const uint64_t length = static_cast<const char*>(end) - chunk;
            out.append(chunk, length);
            return file.Seek(static_cast<int64_t>(start + length + 1), kFileOriginBegin);
        }
    }
    uint64_t Remaining()
    {
        // A position at or past the end gives 0 instead of wrapping round to a huge unsigned
        // value.
        const uint64_t size = file.Size(), position = file.Position();
        return position < size ? size - position : 0;
    }
    // A count whose records cannot fit in the rest of the file is refused before
    // anything is allocated for it.
    bool Fits(uint64_t count, uint64_t minimumRecordSize) { return count <= Remaining() / minimumRecordSize; }
};

// The legacy directory stores no flags, so they are derived from the name: "level0" has no
// extension and counts as serialized, as does "x.assets", while "x.bin" does not.
bool IsSerializedFileName(const core::string& path)
{
    const core::string ext = GetPathNameExtension(path);
    return ext.empty() || ext == "assets" || ext == "sharedAssets";
}

bool IsLegacySignature(const core::string& signature)
{
    return signature == kSignatureWeb || signature == kSignatureRaw || signature == kSignatureArchive;
}

// Legacy records put the path first and use 32-bit offsets and sizes, which are widened into the
// node. A failure midway leaves the directory partly filled, so it is only usable after result 0.
int ReadWebDirectory(FieldReader& in, DirectoryInfo& directory)
{
    uint32_t count;
    if (!in.U32(count))
        return 1;
    // path terminator + offset + size
    if (!in.Fits(count, 9))
        return 1;
    directory.nodes.clear();
    directory.nodes.resize_initialized(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        Node& node = directory.nodes[i];
        uint32_t offset, size;
        if (!in.Text(node.path) || !in.U32(offset) || !in.U32(size))
            return 1;
        node.offset = offset;
        node.size = size;
        node.flags = IsSerializedFileName(node.path) ? uint32_t(kArchiveNodeSerializedFile) : 0u;
    }
    return 0;
}

int ReadCurrentDirectory(FieldReader& in, DirectoryInfo& directory)
{
    uint32_t count;
    if (!in.U32(count))
        return 1;
    // The extra byte is the path's terminator, the least a path can take: 100 nodes need at least
    // 2100 bytes left in the file.
    if (!in.Fits(count, kNodeRecordFixedSize + 1))
        return 1;
    directory.nodes.clear();
    directory.nodes.resize_initialized(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        Node& node = directory.nodes[i];
        if (!in.U64(node.offset) || !in.U64(node.size) || !in.U32(node.flags) || !in.Text(node.path))
            return 1;
    }
    return 0;
}

} // namespace

// Expects the file at the start of the signature. "OrreryWeb" alone does not settle the layout, so
// its version is peeked at and the file stepped back, letting ReadHeader or
// ReadHeaderAndBlocksInfo read the version again as their first field.
int ReadHeaderSignature(FileAccessor& file, Header& header)
{
    FieldReader in{file};
    if (!in.Text(header.signature))
        return 1;
    if (header.signature == kSignatureFS || header.signature == kSignatureRaw || header.signature == kSignatureArchive)
        return 0;
    if (header.signature != kSignatureWeb)
        return -1;
    const uint64_t afterSignature = file.Position();
    uint32_t version;
    if (!in.U32(version))
        return 1;
    if (!file.Seek(static_cast<int64_t>(afterSignature), kFileOriginBegin))
        return 1;
    if (version == kCurrentFormatVersion)
    {
        // The signature is replaced so that later calls take the "OrreryFS" path; the flag
        // remembers that the text in the file is one character longer, which GetHeaderSize needs.
        header.signature = kSignatureFS;
        header.flags |= kArchiveLegacyWebSignature;
    }
    return 0;
}

// Needs the signature already classified and the file right after it. The fields are stored before
// they are checked, so a header that gave -1 holds the rejected values.
int ReadHeader(FileAccessor& file, Header& header)
{
    if (header.signature != kSignatureFS)
        return -1;
    FieldReader in{file};
    uint32_t flags;
    if (!in.U32(header.version) || !in.Text(header.engineVersion) || !in.Text(header.engineRevision) ||
        !in.U64(header.size) || !in.U32(header.compressedBlocksInfoSize) ||
        !in.U32(header.uncompressedBlocksInfoSize) || !in.U32(flags))
        return 1;
    // The stored flags replace the header's, except for the bit set by ReadHeaderSignature, which
    // would otherwise be lost here.
    header.flags = flags | (header.flags & kArchiveLegacyWebSignature);
    if (header.version > kCurrentFormatVersion || header.compressedBlocksInfoSize > header.uncompressedBlocksInfoSize)
        return -1;
    return 0;
}

// The 27 is three terminators, a 4-byte version, an 8-byte size and three 4-byte fields. With 15
// characters of version texts, "OrreryFS" gives 8 + 15 + 27 = 50. The legacy web case uses 36, 9 +
// 27, because header.signature by then holds the shorter "OrreryFS".
uint32_t GetHeaderSize(const Header& header)
{
    const uint32_t texts = static_cast<uint32_t>(header.engineVersion.size() + header.engineRevision.size());
    if (header.flags & kArchiveLegacyWebSignature)
        return 36 + texts;
    return static_cast<uint32_t>(header.signature.size()) + texts + 27;
}

int64_t GetBlocksInfoOffset(const Header& header)
{
    if (header.flags & kArchiveBlocksInfoAtEnd)
    {
        // Also unreadable when the blocks info would begin before the archive.
        if (header.size == 0 || header.size < header.compressedBlocksInfoSize)
            return -1;
        // An archive of 1000 bytes with 100 bytes of compressed blocks info has it at 900.
        return static_cast<int64_t>(header.size - header.compressedBlocksInfoSize);
    }
    return GetHeaderSize(header);
}

// With the blocks info at the end, data follows the header directly; otherwise it follows the
// compressed blocks info. A 50-byte header and 100 bytes of blocks info put it at 150.
uint64_t GetDataOffset(const Header& header)
{
    // The legacy layouts keep their data start in the blocks-info sizes.
    if (IsLegacySignature(header.signature))
        return header.compressedBlocksInfoSize;
    if (header.flags & kArchiveBlocksInfoAtEnd)
        return GetHeaderSize(header);
    return uint64_t(GetHeaderSize(header)) + header.compressedBlocksInfoSize;
}

// The file must hold the uncompressed form here, as the fields are read directly. The directory,
// if stored with it, follows at the position this leaves.
int ReadBlocksInfo(FileAccessor& file, BlocksInfo& blocksInfo)
{
    FieldReader in{file};
    uint32_t count;
    if (!in.Bytes(blocksInfo.hash, kHashSize) || !in.U32(count))
        return 1;
    if (!in.Fits(count, kStorageBlockRecordSize))
        return 1;
    blocksInfo.blocks.clear();
    blocksInfo.blocks.resize_initialized(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        StorageBlock& block = blocksInfo.blocks[i];
        if (!in.U32(block.uncompressedSize) || !in.U32(block.compressedSize) || !in.U16(block.flags))
            return 1;
    }
    return 0;
}

int ReadDirectoryInfo(FileAccessor& file, const Header& header, DirectoryInfo& directory)
{
    FieldReader in{file};
    // "OrreryArchive" has its directory inside the metadata that ReadArchiveLayout walks, so it
    // cannot be read on its own.
    if (header.signature == kSignatureArchive)
        return -1;
    if (header.signature == kSignatureWeb || header.signature == kSignatureRaw)
        return ReadWebDirectory(in, directory);
    return ReadCurrentDirectory(in, directory);
}

// "OrreryWeb" is left out because its block is marked as compressed, so its directory cannot be
// read straight from the file.
bool CanReadAll(const Header& header)
{
    return header.signature == kSignatureArchive || header.signature == kSignatureRaw;
}

bool CanReadHeaderAndBlocksInfo(const Header& header)
{
    return header.signature == kSignatureWeb || header.signature == kSignatureRaw;
}

// The conditional fields follow the version: a hash and one more word from 4, the archive size
// from 2, another word from 3. They must be consumed in this order or every later field shifts.
int ReadHeaderAndBlocksInfo(FileAccessor& file, Header& header, BlocksInfo& blocksInfo)
{
    if (!CanReadHeaderAndBlocksInfo(header))
        return -1;
    FieldReader in{file};
    uint32_t unused, headerSize, firstCount, secondCount;
    if (!in.U32(header.version) || !in.Text(header.engineVersion) || !in.Text(header.engineRevision))
        return 1;
    if (header.version >= 4 && (!in.Bytes(blocksInfo.hash, kHashSize) || !in.U32(unused)))
        return 1;
    if (!in.U32(unused) || !in.U32(headerSize) || !in.U32(firstCount) || !in.U32(secondCount))
        return 1;
    if (firstCount > secondCount || !in.Fits(secondCount, 8))
        return 1;
    uint32_t compressedEnd = 0, uncompressedEnd = 0;
    // The pairs are running ends, so only the last one is kept and the whole data becomes a single
    // block. Pairs (100, 300) and (250, 900) give 250 compressed and 900 uncompressed bytes; no
    // pairs give an empty block.
    for (uint32_t i = 0; i < secondCount; ++i)
        if (!in.U32(compressedEnd) || !in.U32(uncompressedEnd))
            return 1;
    uint32_t archiveSize = 0;
    if (header.version >= 2 && !in.U32(archiveSize))
        return 1;
    if (header.version >= 3 && !in.U32(unused))
        return 1;

    header.size = archiveSize;
    // The header size doubles as the data start, which GetDataOffset returns for legacy
    // signatures.
    header.compressedBlocksInfoSize = headerSize;
    header.uncompressedBlocksInfoSize = headerSize;
    header.flags = 0;
    StorageBlock block;
    block.compressedSize = compressedEnd;
    block.uncompressedSize = uncompressedEnd;
    block.flags =
        header.signature == kSignatureWeb ? uint16_t(kStorageBlockStreamed | 1) : uint16_t(kStorageBlockStreamed);
    blocksInfo.blocks.clear();
    blocksInfo.blocks.push_back(block);
    return 0;
}

namespace
{

// The file starts with the metadata's absolute offset; the directory's offset is relative to that
// metadata, hence the sum in the second seek. The hash is read only to step over it, and
// header.size is left as it was.
int ReadArchiveLayout(FileAccessor& file, Header& header, BlocksInfo& blocksInfo, DirectoryInfo& directory)
{
    FieldReader in{file};
    uint64_t metadataOffset;
    if (!in.U64(metadataOffset) || !file.Seek(static_cast<int64_t>(metadataOffset), kFileOriginBegin))
        return 1;
    uint32_t unused, directoryOffset, dataStart, blockCount;
    if (!in.U32(header.version))
        return 1;
    if (header.version != 5)
        return -1;
    uint8_t hash[kHashSize];
    if (!in.Text(header.engineVersion) || !in.Text(header.engineRevision) || !in.Bytes(hash, kHashSize) ||
        !in.U32(unused) || !in.U32(unused) || !in.U32(directoryOffset))
        return 1;
    if (!file.Seek(static_cast<int64_t>(metadataOffset + directoryOffset), kFileOriginBegin))
        return 1;
    // The node table has the current directory's record layout.
    if (!in.U32(dataStart) || ReadCurrentDirectory(in, directory) != 0)
        return 1;
    if (!in.U32(blockCount))
        return 1;
    blocksInfo.blocks.clear();
    if (blockCount > 0)
    {
        // K + 1 ends of 8 bytes and K + 1 records of 16 bytes.
        const uint64_t entries = uint64_t(blockCount) + 1;
        if (!in.Fits(entries, 24))
            return 1;
        dynamic_array<uint64_t> ends(kMemTempAlloc);
        ends.resize_initialized(entries);
        for (uint64_t i = 0; i < entries; ++i)
            if (!in.U64(ends[i]))
                return 1;
        blocksInfo.blocks.resize_initialized(blockCount);
        uint64_t previousEnd = 0;
        uint32_t previousType = 0, previousStreamed = 0;
        // Block sizes are differences of neighbouring ends, while type and streamed come from the
        // entry where the block begins; the last entry only closes the table. Uncompressed ends 0,
        // 100, 250 with compressed ends 0, 60, 130 give blocks of 100/60 and 150/70.
        for (uint64_t i = 0; i < entries; ++i)
        {
            uint64_t end;
            uint32_t type, streamed;
            if (!in.U64(end) || !in.U32(type) || !in.U32(streamed))
                return 1;
            if (i > 0)
            {
                StorageBlock& block = blocksInfo.blocks[i - 1];
                block.uncompressedSize = static_cast<uint32_t>(ends[i]) - static_cast<uint32_t>(ends[i - 1]);
                block.compressedSize = static_cast<uint32_t>(end) - static_cast<uint32_t>(previousEnd);
                block.flags = static_cast<uint16_t>((previousType & kStorageBlockCompressionMask) |
                                                    ((previousStreamed & 1) ? kStorageBlockStreamed : 0));
            }
            previousEnd = end;
            previousType = type;
            previousStreamed = streamed;
        }
    }
    // As in the other legacy layouts, both sizes carry the data start for GetDataOffset.
    header.compressedBlocksInfoSize = dataStart;
    header.uncompressedBlocksInfoSize = dataStart;
    header.flags = kArchiveDirectoryInBlocksInfo;
    return 0;
}

} // namespace

// For "OrreryRaw" the directory sits uncompressed at the data start, so the header must be read
// first to know where to seek.
int ReadAll(FileAccessor& file, Header& header, BlocksInfo& blocksInfo, DirectoryInfo& directory)
{
    if (header.signature == kSignatureArchive)
        return ReadArchiveLayout(file, header, blocksInfo, directory);
    if (header.signature != kSignatureRaw)
        return -1;
    const int result = ReadHeaderAndBlocksInfo(file, header, blocksInfo);
    if (result != 0)
        return result;
    if (!file.Seek(static_cast<int64_t>(GetDataOffset(header)), kFileOriginBegin))
        return 1;
    return ReadDirectoryInfo(file, header, directory);
}

void WriteBigEndian16(dynamic_array<uint8_t>& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

// Goes from the highest byte down: 0x01020304 is appended as 01 02 03 04, the order U32 expects.
void WriteBigEndian32(dynamic_array<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void WriteBigEndian64(dynamic_array<uint8_t>& out, uint64_t value)
{
    WriteBigEndian32(out, static_cast<uint32_t>(value >> 32));
    WriteBigEndian32(out, static_cast<uint32_t>(value));
}

// The length comes from the first zero byte, so a text with a zero inside is cut there.
void WriteText(dynamic_array<uint8_t>& out, const char* text)
{
    const size_t length = strlen(text);
    out.insert(out.end(), reinterpret_cast<const uint8_t*>(text), reinterpret_cast<const uint8_t*>(text) + length);
    out.push_back(0);
}

// Sizes and flags are written as they stand, so the caller must have filled them in beforehand.
// The field order mirrors ReadHeaderSignature followed by ReadHeader.
void WriteHeader(dynamic_array<uint8_t>& out, const Header& header)
{
    WriteText(out, header.signature.c_str());
    WriteBigEndian32(out, header.version);
    WriteText(out, header.engineVersion.c_str());
    WriteText(out, header.engineRevision.c_str());
    WriteBigEndian64(out, header.size);
    WriteBigEndian32(out, header.compressedBlocksInfoSize);
    WriteBigEndian32(out, header.uncompressedBlocksInfoSize);
    // The in-memory bit is masked out, so flags of 0x143 are stored as 0x43.
    WriteBigEndian32(out, header.flags & ~uint32_t(kArchiveLegacyWebSignature));
}

// Appends 16 + 4 + 10 bytes per block, 50 for three blocks, uncompressed; the layout is the one
// ReadBlocksInfo takes.
void WriteBlocksInfo(dynamic_array<uint8_t>& out, const BlocksInfo& blocksInfo)
{
    out.insert(out.end(), blocksInfo.hash, blocksInfo.hash + kHashSize);
    WriteBigEndian32(out, static_cast<uint32_t>(blocksInfo.blocks.size()));
    for (const StorageBlock& block : blocksInfo.blocks)
    {
        WriteBigEndian32(out, block.uncompressedSize);
        WriteBigEndian32(out, block.compressedSize);
        WriteBigEndian16(out, block.flags);
    }
}

// Writes the current layout only, the path last as ReadCurrentDirectory reads it. A node named
// "level0" takes 20 + 6 + 1 = 27 bytes.
void WriteDirectoryInfo(dynamic_array<uint8_t>& out, const DirectoryInfo& directory)
{
    WriteBigEndian32(out, static_cast<uint32_t>(directory.nodes.size()));
    for (const Node& node : directory.nodes)
    {
        WriteBigEndian64(out, node.offset);
        WriteBigEndian64(out, node.size);
        WriteBigEndian32(out, node.flags);
        WriteText(out, node.path.c_str());
    }
}

} // namespace ArchiveStorageHeader
