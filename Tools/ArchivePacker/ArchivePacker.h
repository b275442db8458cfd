#pragma once
// Packs files into an "OrreryFS" archive that ArchiveStorageReader reads: the
// files' bytes, concatenated in the order they were added, form the data stream,
// cut into blocks that are stored plain, LZ4 or LZMA, chunked (decompressed whole)
// or streamed (decompressed forward in windows).
//
//   ArchivePacker packer;
//   ArchivePacker::Options options;
//   options.blockCompression = kCompressionLzma;
//   options.streamed = true;                       // LZMA or stored blocks only
//   options.blocksInfoAtEnd = true;                // blocks info after the block data
//   packer.SetOptions(options);
//   packer.AddFile("level0", bytes, size);
//   packer.AddFolder("Managed");                   // a folder node
//   packer.AddFolderFromDisk("/src/Data", "");     // every file below, sorted by path
//   packer.WriteToFile("/dst/Data/data.orrery3d"); // or WriteToMemory(image)
//
// Failures (bad options, duplicate paths, a compressor that fails, sizes beyond
// the format's 32-bit fields) are logged and reported as false.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/Compression.h"

#include <cstddef>
#include <cstdint>

class ArchivePacker
{
public:
    struct Options
    {
        // Per block: 0 stored, 1 LZMA, 2 LZ4, 3 LZ4 high compression.
        int blockCompression = kCompressionLz4;
        // Of the blocks info; stored instead when compression would not make it smaller.
        int blocksInfoCompression = kCompressionLz4;
        CompressionLevel level = kCompressionLevelNormal;
        // Uncompressed bytes per block.
        uint32_t blockSize = 128 * 1024;
        bool streamed = false;
        bool blocksInfoAtEnd = false;
        // Without it the archive has an empty directory (the format's other form).
        bool directoryInBlocksInfo = true;
        // Written as the header's format version (the reader takes 6 and below).
        uint32_t formatVersion = 6;
    };

    ArchivePacker();
    ArchivePacker(const ArchivePacker&) = delete;
    ArchivePacker& operator=(const ArchivePacker&) = delete;

    // False (and nothing changes) for options the reader could not read back.
    bool SetOptions(const Options& options);
    const Options& GetOptions() const { return m_Options; }

    // `path` is the node path inside the archive; every path appears once.
    bool AddFile(const char* path, const void* bytes, size_t size);
    bool AddFolder(const char* path);
    bool AddFileFromDisk(const char* path, const char* diskPath);
    // Every regular file below diskFolder, as prefix + its path relative to the folder.
    bool AddFolderFromDisk(const char* diskFolder, const char* prefix);

    size_t GetEntryCount() const { return m_Entries.size(); }

    bool WriteToMemory(dynamic_array<uint8_t>& image) const;
    bool WriteToFile(const char* path) const;

private:
    struct Entry
    {
        core::string path;
        uint64_t offset;
        uint64_t size;
        uint32_t flags;
    };

    bool CheckNewPath(const char* path) const;
    bool CompressBlock(const uint8_t* bytes, uint32_t size, dynamic_array<uint8_t>& out, uint16_t& flags) const;
    bool CompressWith(int type, const uint8_t* bytes, size_t size, dynamic_array<uint8_t>& out) const;

    Options m_Options;
    dynamic_array<Entry> m_Entries;
    dynamic_array<uint8_t> m_Stream;
};
