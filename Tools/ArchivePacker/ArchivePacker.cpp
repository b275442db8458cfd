/*
 * Gathers files into one byte stream plus a table of entries, then cuts, compresses and lays that
 * out as an archive image. The Add calls copy bytes to the end of m_Stream and record where each
 * entry lies in it. WriteToMemory does the packing and reads only m_Options, m_Entries and
 * m_Stream, so one packer can be written more than once, and SetOptions may come before or after
 * the Add calls. The path check sits in AddFile and AddFolder, and the disk variants end in
 * AddFile, so no route skips it.
 */
#include "Tools/ArchivePacker/ArchivePacker.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/VirtualFileSystem/ArchiveStorageHeader.h"
#include "Runtime/VirtualFileSystem/ArchiveStorageReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace archivepacker_detail
{
void Append(dynamic_array<uint8_t>& out, const dynamic_array<uint8_t>& bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}
} // namespace archivepacker_detail

// These two containers live as long as the packer, unlike the kMemTempAlloc buffers that
// WriteToMemory drops when it returns.
ArchivePacker::ArchivePacker() : m_Entries(kMemFile), m_Stream(kMemFile) {}

// m_Options is assigned only after every check has passed, so a refused call leaves the earlier
// options in force.
bool ArchivePacker::SetOptions(const Options& options)
{
    // The range test relies on the compression constants being consecutive, from none (0) to LZ4HC
    // (3).
    if (options.blockCompression < kCompressionNone || options.blockCompression > kCompressionLz4HC ||
        options.blocksInfoCompression < kCompressionNone || options.blocksInfoCompression > kCompressionLz4HC)
    {
        ErrorStringMsg("ArchivePacker: compression types are 0 to 3, not %d and %d", options.blockCompression,
                       options.blocksInfoCompression);
        return false;
    }
    // WriteToMemory steps through the stream by blockSize, so zero would keep its loop from ever
    // advancing.
    if (options.blockSize == 0 || options.blockSize > ArchiveStorageReader::kMaxChunkBlockSize)
    {
        ErrorStringMsg("ArchivePacker: a block size of %u is not in 1 to %u", options.blockSize,
                       ArchiveStorageReader::kMaxChunkBlockSize);
        return false;
    }
    // LZ4 decodes whole blocks only; a streamed LZ4 block could never be read.
    if (options.streamed &&
        (options.blockCompression == kCompressionLz4 || options.blockCompression == kCompressionLz4HC))
    {
        ErrorString("ArchivePacker: streamed blocks must be stored or LZMA");
        return false;
    }
    if (options.formatVersion > ArchiveStorageHeader::kCurrentFormatVersion)
    {
        ErrorStringMsg("ArchivePacker: format version %u is newer than %d", options.formatVersion,
                       int(ArchiveStorageHeader::kCurrentFormatVersion));
        return false;
    }
    m_Options = options;
    return true;
}

// Files and folders share one set of paths, compared byte for byte, so "a" and "A" are two
// entries. The scan is linear, which makes the cost of adding n entries grow with n squared.
bool ArchivePacker::CheckNewPath(const char* path) const
{
    if (path == nullptr || path[0] == '\0')
    {
        ErrorString("ArchivePacker: an entry needs a path");
        return false;
    }
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        if (strcmp(m_Entries[i].path.c_str(), path) == 0)
        {
            ErrorStringMsg("ArchivePacker: '%s' is added twice", path);
            return false;
        }
    }
    return true;
}

// The bytes are copied, so the caller may free them after the call. An empty file is valid and may
// come with a null pointer.
bool ArchivePacker::AddFile(const char* path, const void* bytes, size_t size)
{
    if (!CheckNewPath(path))
        return false;
    if (size != 0 && bytes == nullptr)
    {
        ErrorStringMsg("ArchivePacker: '%s' has no bytes", path);
        return false;
    }
    // The offset is the stream's length before the insert, so the entry must be built first.
    // Adding 5 bytes and then 3 gives offsets 0 and 5 and a stream of 8. Offsets ignore block
    // borders, so a file may span several blocks.
    Entry entry{core::string(path, strlen(path), kMemFile), m_Stream.size(), size, 0};
    const uint8_t* first = static_cast<const uint8_t*>(bytes);
    if (size != 0)
        m_Stream.insert(m_Stream.end(), first, first + size);
    m_Entries.push_back(entry);
    return true;
}

bool ArchivePacker::AddFolder(const char* path)
{
    if (!CheckNewPath(path))
        return false;
    // A folder takes no stream bytes; its offset is simply the current end of the stream, and the
    // directory flag sets it apart from an empty file.
    m_Entries.push_back(Entry{core::string(path, strlen(path), kMemFile), m_Stream.size(), 0,
                              ArchiveStorageHeader::kArchiveNodeDirectory});
    return true;
}

// Reads the whole file before AddFile checks the path, so a duplicate is refused only after the
// read.
bool ArchivePacker::AddFileFromDisk(const char* path, const char* diskPath)
{
    FILE* file = fopen(diskPath, "rb");
    if (file == nullptr)
    {
        ErrorStringMsg("ArchivePacker: could not open '%s'", diskPath);
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t got;
    // fread returns 0 both at the end of the file and on an error; ferror tells them apart and has
    // to be asked before fclose.
    while ((got = fread(chunk, 1, sizeof(chunk), file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    const bool failed = ferror(file) != 0;
    fclose(file);
    if (failed)
    {
        ErrorStringMsg("ArchivePacker: could not read '%s'", diskPath);
        return false;
    }
    return AddFile(path, bytes.data(), bytes.size());
}

// Only regular files become entries: subfolders get no node of their own, and an empty one leaves
// no trace. When a file fails, the ones before it stay added.
bool ArchivePacker::AddFolderFromDisk(const char* diskFolder, const char* prefix)
{
    namespace fs = std::filesystem;
    std::error_code error;
    std::vector<std::string> files;
    for (fs::recursive_directory_iterator it(diskFolder, error), end; !error && it != end; it.increment(error))
    {
        // generic_string uses forward slashes on every platform, which keeps node paths and their
        // sort order the same everywhere.
        if (it->is_regular_file(error))
            files.push_back(fs::relative(it->path(), diskFolder, error).generic_string());
    }
    if (error)
    {
        ErrorStringMsg("ArchivePacker: could not list '%s': %s", diskFolder, error.message().c_str());
        return false;
    }
    // Sorted, so the same folder always packs into the same archive.
    std::sort(files.begin(), files.end());
    for (const std::string& relative : files)
    {
        // The prefix is joined without a separator: "Data/" and "a.txt" give "Data/a.txt", while
        // "Data" would give "Dataa.txt".
        const std::string path = std::string(prefix != nullptr ? prefix : "") + relative;
        const std::string diskPath = (fs::path(diskFolder) / relative).string();
        if (!AddFileFromDisk(path.c_str(), diskPath.c_str()))
            return false;
    }
    return true;
}

// Sizes `out` for the worst case, compresses into it, then trims it to the bytes written. Zero
// bytes written stands for failure in all three branches. Callers handle kCompressionNone
// themselves, as it would fall into the plain LZ4 branch here.
bool ArchivePacker::CompressWith(int type, const uint8_t* bytes, size_t size, dynamic_array<uint8_t>& out) const
{
    size_t written = 0;
    if (type == kCompressionLzma)
    {
        out.resize_buffer(CalculateLzmaCompressedBufferSize(size));
        written = CompressLzmaMemory(bytes, size, out.data(), out.size(), m_Options.level);
    }
    else
    {
        Lz4Compressor lz4;
        out.resize_buffer(lz4.CalculateCompressedBufferSize(size));
        if (type == kCompressionLz4HC)
        {
            written = CompressLz4HCMemory(bytes, size, out.data(), out.size(), m_Options.level);
        }
        else
        {
            // `written` goes in as the room available and comes back as the compressed length.
            written = out.size();
            if (!lz4.CompressMemory(bytes, size, out.data(), &written, m_Options.level))
                written = 0;
        }
    }
    if (written == 0)
    {
        ErrorStringMsg("ArchivePacker: compression type %d failed on %zu bytes", type, size);
        return false;
    }
    out.resize_buffer(written);
    return true;
}

// `flags` receives the compression type together with the streamed bit. A stored block has type 0,
// so only the streamed bit can be set.
bool ArchivePacker::CompressBlock(const uint8_t* bytes, uint32_t size, dynamic_array<uint8_t>& out,
                                  uint16_t& flags) const
{
    const uint16_t streamed = m_Options.streamed ? ArchiveStorageHeader::kStorageBlockStreamed : 0;
    out.clear();
    if (m_Options.blockCompression != kCompressionNone)
    {
        if (!CompressWith(m_Options.blockCompression, bytes, size, out))
            return false;
        // The reader takes a block whose two sizes are equal as stored, so a block that
        // does not shrink is written stored.
        if (out.size() < size)
        {
            flags = uint16_t(m_Options.blockCompression) | streamed;
            return true;
        }
    }
    // Also reached after a compression that did not shrink the block, so the compressed bytes must
    // be cleared before the raw ones go in.
    out.clear();
    out.insert(out.end(), bytes, bytes + size);
    flags = streamed;
    return true;
}

// `image` is cleared first and filled only at the very end, so it is empty after any failure.
bool ArchivePacker::WriteToMemory(dynamic_array<uint8_t>& image) const
{
    using namespace ArchiveStorageHeader;
    image.clear();

    BlocksInfo blocksInfo;
    dynamic_array<uint8_t> blockData(kMemTempAlloc);
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    // With 131072-byte blocks, a stream of 300000 bytes gives two full blocks and a last one of
    // 37856. An empty stream gives no blocks.
    for (uint64_t offset = 0; offset < m_Stream.size(); offset += m_Options.blockSize)
    {
        const uint64_t left = m_Stream.size() - offset;
        const uint32_t size = left < m_Options.blockSize ? uint32_t(left) : m_Options.blockSize;
        StorageBlock block{size, 0, 0};
        if (!CompressBlock(m_Stream.data() + offset, size, stored, block.flags))
            return false;
        // The cast cannot lose bits, since CompressBlock never returns more than `size` bytes.
        block.compressedSize = uint32_t(stored.size());
        blocksInfo.blocks.push_back(block);
        archivepacker_detail::Append(blockData, stored);
    }
    if (blocksInfo.blocks.size() > UINT32_MAX)
    {
        ErrorString("ArchivePacker: too many blocks for the block table");
        return false;
    }

    dynamic_array<uint8_t> rawInfo(kMemTempAlloc);
    WriteBlocksInfo(rawInfo, blocksInfo);
    // The directory follows the block table in the same buffer, so both are compressed as one
    // piece.
    if (m_Options.directoryInBlocksInfo)
    {
        DirectoryInfo directory;
        for (size_t i = 0; i < m_Entries.size(); ++i)
        {
            Node& node = directory.nodes.emplace_back();
            node.offset = m_Entries[i].offset;
            node.size = m_Entries[i].size;
            node.flags = m_Entries[i].flags;
            node.path = m_Entries[i].path;
        }
        WriteDirectoryInfo(rawInfo, directory);
    }
    // This limit also keeps the 32-bit size fields of the header from overflowing.
    if (rawInfo.size() > ArchiveStorageReader::kMaxBlocksInfoSize)
    {
        ErrorStringMsg("ArchivePacker: a blocks info of %zu bytes is beyond the %u the reader takes", rawInfo.size(),
                       ArchiveStorageReader::kMaxBlocksInfoSize);
        return false;
    }

    int infoType = m_Options.blocksInfoCompression;
    dynamic_array<uint8_t> info(kMemTempAlloc);
    if (infoType != kCompressionNone)
    {
        if (!CompressWith(infoType, rawInfo.data(), rawInfo.size(), info))
            return false;
        // Resetting infoType does two things: the raw bytes replace `info` below, and the header
        // flags then say stored.
        if (info.size() >= rawInfo.size())
            infoType = kCompressionNone;
    }
    if (infoType == kCompressionNone)
        info = rawInfo;

    Header header;
    header.version = m_Options.formatVersion;
    header.compressedBlocksInfoSize = uint32_t(info.size());
    header.uncompressedBlocksInfoSize = uint32_t(rawInfo.size());
    header.flags = uint32_t(infoType) |
                   (m_Options.directoryInBlocksInfo ? uint32_t(kArchiveDirectoryInBlocksInfo) : 0u) |
                   (m_Options.blocksInfoAtEnd ? uint32_t(kArchiveBlocksInfoAtEnd) : 0u);
    dynamic_array<uint8_t> headerBytes(kMemTempAlloc);
    WriteHeader(headerBytes, header); // its length does not depend on the values
    // The total covers the header itself, whose length is known only once it has been written;
    // hence the first pass, then a second with the real size.
    header.size = headerBytes.size() + info.size() + blockData.size();
    headerBytes.clear();
    WriteHeader(headerBytes, header);

    image.reserve(size_t(header.size));
    archivepacker_detail::Append(image, headerBytes);
    // Both layouts hold the same parts; the kArchiveBlocksInfoAtEnd flag set above has to agree
    // with the order chosen here.
    if (m_Options.blocksInfoAtEnd)
    {
        archivepacker_detail::Append(image, blockData);
        archivepacker_detail::Append(image, info);
    }
    else
    {
        archivepacker_detail::Append(image, info);
        archivepacker_detail::Append(image, blockData);
    }
    return true;
}

// The image is complete before the file is opened, so a packing failure leaves an existing file at
// `path` untouched.
bool ArchivePacker::WriteToFile(const char* path) const
{
    dynamic_array<uint8_t> image(kMemTempAlloc);
    if (!WriteToMemory(image))
        return false;
    FILE* file = fopen(path, "wb");
    if (file == nullptr)
    {
        ErrorStringMsg("ArchivePacker: could not create '%s'", path);
        return false;
    }
    const bool written = image.empty() || fwrite(image.data(), 1, image.size(), file) == image.size();
    // fclose flushes buffered bytes, so a full disk may show up only here; its result counts as
    // much as fwrite's.
    const bool closed = fclose(file) == 0;
    if (!written || !closed)
    {
        ErrorStringMsg("ArchivePacker: could not write '%s'", path);
        return false;
    }
    return true;
}
