#pragma once
// The archive layouts: the "OrreryFS" header, blocks info (block table) and
// directory, and the legacy "OrreryWeb", "OrreryRaw" and "OrreryArchive" layouts.
// All integers are big-endian, texts end in a zero byte, nothing is padded.
//
//   ArchiveStorageHeader::Header header;
//   if (ArchiveStorageHeader::ReadHeaderSignature(file, header) == 0 && ArchiveStorageHeader::ReadHeader(file, header)
//   == 0)
//       file.Seek(ArchiveStorageHeader::GetBlocksInfoOffset(header), kFileOriginBegin);
//
// Writing (tools and tests): an "OrreryFS" archive is
//   WriteHeader(header) + [blocks info, compressed with flags & 0x3F] + block data
// (or header + block data + blocks info with kArchiveBlocksInfoAtEnd), where the
// blocks info is WriteBlocksInfo(...) followed by WriteDirectoryInfo(...) when
// kArchiveDirectoryInBlocksInfo is set. header.size is the archive's whole length.
//
// Read results: 0 success, 1 a read failed or the file ended early, -1 not this format.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

#include <cstdint>

class FileAccessor;

namespace ArchiveStorageHeader
{

enum ArchiveFlags : uint32_t
{
    kArchiveCompressionMask = 0x3F,
    kArchiveDirectoryInBlocksInfo = 0x40,
    kArchiveBlocksInfoAtEnd = 0x80,
    // In memory only: a version-6 "OrreryWeb" header, whose length is fixed.
    kArchiveLegacyWebSignature = 0x100
};

enum StorageBlockFlags : uint16_t
{
    kStorageBlockCompressionMask = 0x3F,
    kStorageBlockStreamed = 0x40
};

enum NodeFlags : uint32_t
{
    kArchiveNodeDirectory = 0x1,
    kArchiveNodeSerializedFile = 0x4
};

enum
{
    kCurrentFormatVersion = 6,
    kHashSize = 16,
    kStorageBlockRecordSize = 10,
    // A directory node of the current layout without its path text.
    kNodeRecordFixedSize = 20
};

extern const char* const kSignatureFS;      // "OrreryFS"
extern const char* const kSignatureWeb;     // "OrreryWeb"
extern const char* const kSignatureRaw;     // "OrreryRaw"
extern const char* const kSignatureArchive; // "OrreryArchive"

struct Header
{
    core::string signature;
    uint32_t version;
    core::string engineVersion;
    core::string engineRevision;
    uint64_t size;
    uint32_t compressedBlocksInfoSize;
    uint32_t uncompressedBlocksInfoSize;
    uint32_t flags;

    // "OrreryFS", version 6, "5.x.x", this engine's version string, zeros.
    Header();
};

struct StorageBlock
{
    uint32_t uncompressedSize;
    uint32_t compressedSize;
    uint16_t flags;
};

struct BlocksInfo
{
    uint8_t hash[kHashSize];
    dynamic_array<StorageBlock> blocks;
    BlocksInfo();
};

struct Node
{
    uint64_t offset;
    uint64_t size;
    uint32_t flags;
    core::string path;
    Node() : offset(0), size(0), flags(0), path(kMemFile) {}
};

struct DirectoryInfo
{
    dynamic_array<Node> nodes;
    DirectoryInfo() : nodes(kMemFile) {}
};

// Reads and classifies the signature; "OrreryWeb" with version 6 becomes "OrreryFS"
// with kArchiveLegacyWebSignature, the file left right after the signature.
int ReadHeaderSignature(FileAccessor& file, Header& header);
// The current header after the signature.
int ReadHeader(FileAccessor& file, Header& header);
uint32_t GetHeaderSize(const Header& header);
// -1 when the blocks info cannot be located (at the end of an archive of size 0).
int64_t GetBlocksInfoOffset(const Header& header);
uint64_t GetDataOffset(const Header& header);
int ReadBlocksInfo(FileAccessor& file, BlocksInfo& blocksInfo);
int ReadDirectoryInfo(FileAccessor& file, const Header& header, DirectoryInfo& directory);
bool CanReadAll(const Header& header);
int ReadAll(FileAccessor& file, Header& header, BlocksInfo& blocksInfo, DirectoryInfo& directory);
bool CanReadHeaderAndBlocksInfo(const Header& header);
int ReadHeaderAndBlocksInfo(FileAccessor& file, Header& header, BlocksInfo& blocksInfo);

// Write side, appending to `out`.
void WriteHeader(dynamic_array<uint8_t>& out, const Header& header);
void WriteBlocksInfo(dynamic_array<uint8_t>& out, const BlocksInfo& blocksInfo);
void WriteDirectoryInfo(dynamic_array<uint8_t>& out, const DirectoryInfo& directory);
void WriteBigEndian16(dynamic_array<uint8_t>& out, uint16_t value);
void WriteBigEndian32(dynamic_array<uint8_t>& out, uint32_t value);
void WriteBigEndian64(dynamic_array<uint8_t>& out, uint64_t value);
void WriteText(dynamic_array<uint8_t>& out, const char* text);

} // namespace ArchiveStorageHeader
