#pragma once
// Reads one archive (any layout of ArchiveStorageHeader.h): its tables, and bytes
// at any offset of its uncompressed data stream, decompressing blocks on demand
// through a bounded cache shared by every thread that reads the archive.
// Stored bytes of compressed blocks are read through one window of the file: a block
// that starts where the previous file read ended reads the following compressed blocks
// with it (up to four times that read, at most kMaxReadAheadBytes), so a forward pass
// costs a few file reads rather than one seek and one read per block.
//
//   ArchiveStorageReader* reader = ORRERY_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
//   if (reader->Initialize("Data/data.orrery3d", 0) != 0) { reader->Release(); return false; }
//   for (const ArchiveStorageHeader::Node& node : reader->GetDirectoryInfo().nodes) ...
//   reader->MakeStorageUsed();                       // once per opened entry
//   reader->Read(node.offset, node.size, buffer, &count);
//   reader->MakeStorageUnused();                     // the last one closes the file, empties the cache
//   reader->Release();                               // the last reference deletes the reader
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/Compression.h"
#include "Runtime/VirtualFileSystem/ArchiveStorageHeader.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

#include <atomic>
#include <cstdint>

class MemoryFile;

class ArchiveStorageReader
{
public:
    // Result of filling a cached block.
    typedef int32_t CacheResult;
    enum
    {
        kCacheFilled = 0,
        kCacheNoMoreData = 1,
        kCacheDecompressionFailed = -1,
        kCacheReadFailed = -2
    };
    // Cached blocks kept at most (the reader's own bound; readers wait for a free one beyond it).
    static constexpr uint32_t kDefaultMaxCachedBlocks = 16;
    // Largest block decompressed whole; larger non-streamed compressed blocks are refused.
    static constexpr uint32_t kMaxChunkBlockSize = 256u * 1024u * 1024u;
    // Largest blocks info decompressed.
    static constexpr uint32_t kMaxBlocksInfoSize = 64u * 1024u * 1024u;
    // Output and input window of a streamed block.
    static constexpr uint32_t kStreamWindowSize = 65536;
    // Stored bytes read ahead for a forward pass at most; a window over a larger block is
    // let go as soon as its block is decompressed.
    static constexpr uint32_t kMaxReadAheadBytes = 512u * 1024u;

    explicit ArchiveStorageReader(MemLabelId label);
    ArchiveStorageReader(const ArchiveStorageReader&) = delete;
    ArchiveStorageReader& operator=(const ArchiveStorageReader&) = delete;
    // Use Release; public only for the labelled delete.
    ~ArchiveStorageReader();

    void AddRef();
    // Releasing the last reference destroys the reader under its label.
    void Release();

    // 0 read, 1 a read failed, -1 not an archive (logged). The path form closes the
    // archive file whenever no entry uses it.
    int Initialize(const char* path, uint64_t baseOffset);
    int Initialize(const FileEntryData& entry, uint64_t baseOffset, bool closeWhenUnused);

    // Reads `size` bytes (below 4 GiB) at `offset` of the data stream; `count` may
    // come short when a block yields fewer stored bytes than recorded.
    bool Read(uint64_t offset, uint64_t size, void* buffer, uint64_t* count);

    bool MakeStorageUsed();
    void MakeStorageUnused();

    const ArchiveStorageHeader::Header& GetHeader() const { return m_Header; }
    const ArchiveStorageHeader::BlocksInfo& GetBlocksInfo() const { return m_BlocksInfo; }
    // Empty for "OrreryWeb" until the start of the data stream was read.
    const ArchiveStorageHeader::DirectoryInfo& GetDirectoryInfo() const { return m_DirectoryInfo; }
    bool IsDirectoryLoaded() const
    {
        return m_DirectoryLoaded.load(std::memory_order_acquire);
    } // pairs with the parse's release
    uint64_t GetDataStart() const { return m_DataStart; }
    uint64_t GetDataStreamLength() const { return m_UncompressedStarts.empty() ? 0 : m_UncompressedStarts.back(); }
    const char* GetPath() const { return m_ArchiveEntry.m_Path; }

    const core::string& GetMountPrefix() const { return m_MountPrefix; }
    void SetMountPrefix(const char* prefix) { m_MountPrefix = prefix != nullptr ? prefix : ""; }
    const core::string& GetArchiveFolder() const { return m_ArchiveFolder; }
    void SetArchiveFolder(const core::string& folder) { m_ArchiveFolder = folder; }

    // Bound of the block cache; lowering it takes effect as blocks are reused.
    void SetMaxCachedBlocks(uint32_t count) { m_MaxCachedBlocks = count == 0 ? 1 : count; }
    size_t GetCachedBlockCount();
    bool IsArchiveFileOpen();

private:
    struct CachedBlock
    {
        static constexpr uint32_t kNoBlock = 0xFFFFFFFFu;
        uint32_t blockIndex = kNoBlock;
        uint32_t windowStart = kNoBlock;
        dynamic_array<uint8_t> data{kMemDynamicArray};
        std::atomic<int32_t> users{0};
        std::atomic<int32_t> busy{0};
        uint32_t lastUse = 0;
        void* streamContext = nullptr;
        uint16_t streamType = 0; // compression type the stream context was made by
        dynamic_array<uint8_t> input{kMemDynamicArray};
        uint32_t inputPosition = 0;
        uint32_t inputTotal = 0;

        bool TryTakeBusy();
        void ClearBusy();
    };

    // Stored bytes of compressed blocks, read with one file read; shared by the threads
    // decompressing from it (users and the window itself are guarded by the file mutex).
    struct StoredWindow
    {
        uint64_t start = 0; // offset from the data start of bytes[0]
        uint64_t size = 0;  // bytes read
        uint64_t capacity = 0;
        uint8_t* bytes = nullptr;
        int32_t users = 0;
    };

    int ReadArchiveHeader(uint64_t baseOffset);
    int ReadTablesFrom(FileAccessor& file);
    int CheckBlocksFitArchive();
    bool ReadFromStorage(uint64_t offset, uint64_t size, void* buffer, uint64_t* count);
    // Reads consecutive whole non-streamed, non-cached compressed blocks from `first`
    // that fit in `room` bytes with one file read, decompressing each into `out`; the
    // number of blocks delivered (0: let ReadBlock take them one by one).
    uint32_t ReadWholeChunkRun(uint32_t first, uint64_t room, uint8_t* out);
    bool ReadBlock(uint32_t block, uint32_t inBlockOffset, uint32_t length, uint8_t* buffer, uint32_t* count);
    CachedBlock* AcquireCachedBlock(uint32_t block, uint32_t inBlockOffset);
    CachedBlock* AcquireAndPrefillUnusedBlock(uint32_t block, CacheResult* result);
    void ReleaseCachedBlock(CachedBlock* cached);
    void ReinitializeCachedBlock(CachedBlock& cached, uint32_t block);
    void EndStream(CachedBlock& cached);
    CacheResult ChunkFill(CachedBlock& cached);
    // Reads and decompresses a whole non-streamed block into destination.
    CacheResult DecompressChunk(uint32_t block, uint8_t* destination);
    // The stored bytes of a compressed chunk block, from the current window or a new read;
    // on kCacheFilled *window holds a use to give back with ReleaseStoredBytes.
    CacheResult AcquireStoredBytes(uint32_t block, StoredWindow** window, const uint8_t** bytes);
    void ReleaseStoredBytes(StoredWindow* window);
    void FreeStoredWindow(StoredWindow* window);
    // Frees the current window, or leaves it to its last user. Under the file mutex.
    void DropStoredWindow();
    CacheResult StreamFill(CachedBlock& cached);
    IDecompressor* GetDecompressor(uint32_t type);
    bool IsStreamed(uint32_t block) const;
    void OfferDirectoryBytes(uint64_t offset, const void* bytes, uint64_t size);
    bool ParseDirectory(IFile* file);
    void DestroyCache();
    uint32_t NextStamp() { return m_UseStamp++; }

    MemLabelId m_Label;
    std::atomic<int32_t> m_RefCount;
    ArchiveStorageHeader::Header m_Header;
    ArchiveStorageHeader::BlocksInfo m_BlocksInfo;
    ArchiveStorageHeader::DirectoryInfo m_DirectoryInfo;
    dynamic_array<uint64_t> m_UncompressedStarts;
    dynamic_array<uint64_t> m_StorageStarts;
    MemoryFile* m_DirectoryAccumulation;
    std::atomic<bool> m_DirectoryLoaded;
    FileSystemEntry m_ArchiveEntry;
    FileAccessor m_ArchiveFile;
    bool m_CloseWhenUnused;
    bool m_FileOpen;
    uint64_t m_DataStart;
    int32_t m_UseCount;
    Mutex m_FileMutex;
    StoredWindow* m_StoredWindow; // guarded by the file mutex
    uint64_t m_StoredReadEnd;     // where the last read of stored bytes ended; file mutex
    uint64_t m_StoredReadLength;  // and how many bytes it read; file mutex
    uint64_t m_FilePosition;      // the archive file's position after that read, if known; file mutex
    core::string m_MountPrefix;
    core::string m_ArchiveFolder;
    bool m_SkipLengthField;
    dynamic_array<CachedBlock*> m_Cache;
    Mutex m_CacheMutex;
    uint32_t m_UseStamp;
    uint32_t m_MaxCachedBlocks;
    IDecompressor* m_Decompressors[kCompressionTypeCount];
};
