#include "Runtime/VirtualFileSystem/ArchiveStorageReader.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/VirtualFileSystem/MemoryFile.h"

#include <algorithm>
#include <cstring>

namespace archive_reader_detail
{

const double kBusyWaitSeconds = 0.010;
const uint32_t kStackScratchLimit = 2000;
// Output bytes per input byte of an LZ4 block at best (a match extended by 255-valued length bytes).
const uint64_t kLz4MaxRatio = 255;
// Stored bytes of whole blocks read with one file read at most.
const uint64_t kMaxRunStoredBytes = 4u << 20;

// Scratch for the blocks info: on the stack when small, else temporary memory.
class ScratchBuffer
{
public:
    explicit ScratchBuffer(uint32_t size)
        : m_Heap(size < kStackScratchLimit ? nullptr : static_cast<uint8_t*>(ORRERY_MALLOC_NULL(kMemTempAlloc, size)))
    {
    }
    ~ScratchBuffer()
    {
        if (m_Heap != nullptr)
            ORRERY_FREE(kMemTempAlloc, m_Heap);
    }
    ScratchBuffer(const ScratchBuffer&) = delete;
    ScratchBuffer& operator=(const ScratchBuffer&) = delete;
    uint8_t* Get(uint32_t size) { return size < kStackScratchLimit ? m_Stack : m_Heap; }

private:
    uint8_t m_Stack[kStackScratchLimit];
    uint8_t* m_Heap;
};

void ReportCorruptedBlock(const char* path, uint32_t block)
{
    ErrorStringMsg("The file '%s' is corrupted! Remove it and launch orrery again!\n[Archive block %u is shorter than "
                   "recorded]",
                   path, block);
}

// A cached block that ran out of stored bytes is corruption; any other failure a read or decode error.
void ReportBlockFailure(const char* path, uint32_t block, int32_t result)
{
    if (result == ArchiveStorageReader::kCacheNoMoreData)
        ReportCorruptedBlock(path, block);
    else
        ErrorStringMsg("Failed to read block %u of archive file: %s", block, path);
}

} // namespace archive_reader_detail

bool ArchiveStorageReader::CachedBlock::TryTakeBusy()
{
    int32_t expected = 0;
    // Full barrier: the filler's writes to the window must be visible to the next holder.
    return busy.compare_exchange_strong(expected, 1, std::memory_order_seq_cst);
}

void ArchiveStorageReader::CachedBlock::ClearBusy()
{
    // Full barrier: publishes the filled window to readers waiting on the flag.
    busy.store(0, std::memory_order_seq_cst);
}

ArchiveStorageReader::ArchiveStorageReader(MemLabelId label)
    : m_Label(label), m_RefCount(1), m_UncompressedStarts(kMemFile), m_StorageStarts(kMemFile),
      m_DirectoryAccumulation(nullptr), m_DirectoryLoaded(false), m_CloseWhenUnused(false), m_FileOpen(false),
      m_DataStart(0), m_UseCount(0), m_StoredWindow(nullptr), m_StoredReadEnd(UINT64_MAX), m_StoredReadLength(0),
      m_FilePosition(UINT64_MAX), m_MountPrefix(kMemFile), m_ArchiveFolder(kMemFile), m_SkipLengthField(false),
      m_Cache(kMemFile), m_UseStamp(0), m_MaxCachedBlocks(kDefaultMaxCachedBlocks)
{
    for (IDecompressor*& d : m_Decompressors)
        d = nullptr;
}

ArchiveStorageReader::~ArchiveStorageReader()
{
    if (m_DirectoryAccumulation != nullptr)
        ORRERY_DELETE(m_DirectoryAccumulation, kMemFile);
    DestroyCache();
    DropStoredWindow();
    for (IDecompressor*& d : m_Decompressors)
        if (d != nullptr)
            ORRERY_DELETE(d, kMemFile);
    if (m_FileOpen)
        m_ArchiveFile.Close();
}

void ArchiveStorageReader::AddRef()
{
    // Relaxed: a new reference is taken from an existing one, which orders nothing.
    m_RefCount.fetch_add(1, std::memory_order_relaxed);
}

void ArchiveStorageReader::Release()
{
    // Acquire-release: the last releaser must see every other holder's writes before deleting.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        ArchiveStorageReader* self = this;
        const MemLabelId label = m_Label;
        ORRERY_DELETE(self, label);
    }
}

int ArchiveStorageReader::Initialize(const char* path, uint64_t baseOffset)
{
    FileSystemEntry entry(path);
    return Initialize(entry, baseOffset, true);
}

int ArchiveStorageReader::Initialize(const FileEntryData& entry, uint64_t baseOffset, bool closeWhenUnused)
{
    static_cast<FileEntryData&>(m_ArchiveEntry) = entry;
    m_CloseWhenUnused = closeWhenUnused;
    if (!MakeStorageUsed())
        return -1;
    int result = ReadArchiveHeader(baseOffset);
    if (result == 0)
        result = CheckBlocksFitArchive();
    if (result != 0)
    {
        if (result == -1)
            ErrorStringMsg("Unable to read header from archive file: %s", m_ArchiveEntry.m_Path);
        MakeStorageUnused();
        return result;
    }

    const size_t count = m_BlocksInfo.blocks.size();
    m_UncompressedStarts.resize_initialized(count + 1);
    m_StorageStarts.resize_initialized(count + 1);
    uint64_t uncompressed = 0, stored = 0;
    for (size_t i = 0; i < count; ++i)
    {
        m_UncompressedStarts[i] = uncompressed;
        m_StorageStarts[i] = stored;
        uncompressed += m_BlocksInfo.blocks[i].uncompressedSize;
        stored += m_BlocksInfo.blocks[i].compressedSize;
    }
    m_UncompressedStarts[count] = uncompressed;
    m_StorageStarts[count] = stored;
    return 0;
}

int ArchiveStorageReader::ReadArchiveHeader(uint64_t baseOffset)
{
    using namespace ArchiveStorageHeader;
    FileAccessor& file = m_ArchiveFile;
    m_FilePosition = UINT64_MAX; // the tables are read with seeks of their own
    if (!file.Seek(static_cast<int64_t>(baseOffset), kFileOriginBegin) || ReadHeaderSignature(file, m_Header) != 0)
        return -1;

    if (CanReadAll(m_Header))
    {
        const int result = ReadAll(file, m_Header, m_BlocksInfo, m_DirectoryInfo);
        if (result != 0)
            return result;
        m_DirectoryLoaded.store(true, std::memory_order_release); // nothing reads it yet
    }
    else if (m_Header.signature == kSignatureWeb)
    {
        const int result = ReadHeaderAndBlocksInfo(file, m_Header, m_BlocksInfo);
        if (result != 0)
            return result;
    }
    else
    {
        int result = ReadHeader(file, m_Header);
        if (result != 0)
            return result;
        const int64_t blocksInfoOffset = GetBlocksInfoOffset(m_Header);
        if (blocksInfoOffset < 0 || !file.Seek(static_cast<int64_t>(baseOffset) + blocksInfoOffset, kFileOriginBegin))
            return 1;
        const int type = m_Header.flags & kArchiveCompressionMask;
        if (type == kCompressionNone)
        {
            result = ReadTablesFrom(file);
        }
        else
        {
            const uint32_t compressedSize = m_Header.compressedBlocksInfoSize;
            const uint32_t uncompressedSize = m_Header.uncompressedBlocksInfoSize;
            const uint64_t fileSize = file.Size(), position = file.Position();
            // The stored bytes must be in the file, and the decompressed size is bounded
            // before a buffer of it is made.
            if (position > fileSize || compressedSize > fileSize - position)
                return 1;
            if (uncompressedSize > kMaxBlocksInfoSize)
                return -1;
            IDecompressor* decompressor = CreateDecompressor(type, kMemTempAlloc);
            if (decompressor == nullptr)
                return -1;
            archive_reader_detail::ScratchBuffer compressedScratch(compressedSize);
            archive_reader_detail::ScratchBuffer uncompressedScratch(uncompressedSize);
            uint8_t* compressed = compressedScratch.Get(compressedSize);
            uint8_t* uncompressed = uncompressedScratch.Get(uncompressedSize);
            result = 1;
            uint64_t read = 0;
            size_t srcSize = compressedSize, dstSize = uncompressedSize;
            if (compressed != nullptr && uncompressed != nullptr && file.Read(compressedSize, compressed, &read) &&
                read == compressedSize &&
                decompressor->DecompressMemory(compressed, &srcSize, uncompressed, &dstSize) &&
                dstSize == uncompressedSize)
            {
                FileAccessor tables;
                if (tables.Open(MemoryFile::CreateFileSystemEntry(kMemTempAlloc, kFilePermissionRead, uncompressed,
                                                                  uncompressedSize, false),
                                kFilePermissionRead))
                    result = ReadTablesFrom(tables);
            }
            ORRERY_DELETE(decompressor, kMemTempAlloc);
        }
        if (result != 0)
            return result;
    }

    m_DataStart = baseOffset + GetDataOffset(m_Header);
    if (!file.Seek(static_cast<int64_t>(m_DataStart), kFileOriginBegin))
        return 1;
    if (m_Header.signature == kSignatureWeb && !m_BlocksInfo.blocks.empty() &&
        m_BlocksInfo.blocks[0].compressedSize > 8)
    {
        m_SkipLengthField = true;
        m_BlocksInfo.blocks[0].compressedSize -= 8;
    }
    return 0;
}

int ArchiveStorageReader::ReadTablesFrom(FileAccessor& file)
{
    using namespace ArchiveStorageHeader;
    int result = ReadBlocksInfo(file, m_BlocksInfo);
    if (result != 0)
        return result;
    // A directory that is announced but cannot be read makes the archive unreadable,
    // rather than a mount with no entries.
    if (m_Header.flags & kArchiveDirectoryInBlocksInfo)
        result = ReadDirectoryInfo(file, m_Header, m_DirectoryInfo);
    if (result == 0)
        m_DirectoryLoaded.store(true, std::memory_order_release); // nothing reads it yet
    return result;
}

int ArchiveStorageReader::CheckBlocksFitArchive()
{
    // Every block's stored bytes must lie inside the file, and a block decompressed
    // whole is bounded, so no recorded size turns into a huge allocation.
    const uint64_t fileSize = m_ArchiveFile.Size();
    uint64_t stored = m_SkipLengthField ? 8 : 0;
    for (const ArchiveStorageHeader::StorageBlock& block : m_BlocksInfo.blocks)
    {
        stored += block.compressedSize;
        const bool streamed = (block.flags & ArchiveStorageHeader::kStorageBlockStreamed) != 0;
        const bool compressed = (block.flags & ArchiveStorageHeader::kStorageBlockCompressionMask) != 0 &&
                                block.compressedSize != block.uncompressedSize;
        if (compressed && !streamed && block.uncompressedSize > kMaxChunkBlockSize)
            return -1;
        // LZ4 yields at most 255 bytes per stored byte: a larger claim is corrupt, and
        // refusing it here spares a window of the claimed size on every read attempt.
        const uint32_t type = block.flags & ArchiveStorageHeader::kStorageBlockCompressionMask;
        if (compressed && (type == kCompressionLz4 || type == kCompressionLz4HC) &&
            uint64_t(block.uncompressedSize) > uint64_t(block.compressedSize) * archive_reader_detail::kLz4MaxRatio)
            return -1;
    }
    if (m_DataStart > fileSize || stored > fileSize - m_DataStart)
        return -1;
    return 0;
}

bool ArchiveStorageReader::IsStreamed(uint32_t block) const
{
    return (m_BlocksInfo.blocks[block].flags & ArchiveStorageHeader::kStorageBlockStreamed) != 0;
}

IDecompressor* ArchiveStorageReader::GetDecompressor(uint32_t type)
{
    if (type >= kCompressionTypeCount)
        return nullptr;
    Mutex::AutoLock lock(m_CacheMutex);
    if (m_Decompressors[type] == nullptr && type != kCompressionNone)
        m_Decompressors[type] = CreateDecompressor(static_cast<int>(type), kMemFile);
    return m_Decompressors[type];
}

bool ArchiveStorageReader::ReadFromStorage(uint64_t offset, uint64_t size, void* buffer, uint64_t* count)
{
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t total = 0;
    if (m_SkipLengthField)
    {
        if (offset < 5)
        {
            const uint64_t first = std::min<uint64_t>(size, 5 - offset);
            uint64_t read = 0;
            {
                Mutex::AutoLock lock(m_FileMutex);
                m_FilePosition = UINT64_MAX;
                m_StoredReadEnd = UINT64_MAX;
                if (!m_ArchiveFile.Read(m_DataStart + offset, first, out, &read))
                    return false;
            }
            total += read;
            out += read;
            size -= read;
            offset += read;
            if (read < first)
            {
                *count = total;
                return true;
            }
        }
        // The 8-byte length after the LZMA properties is not part of the stream.
        offset += 8;
    }
    if (size != 0)
    {
        uint64_t read = 0;
        Mutex::AutoLock lock(m_FileMutex);
        const uint64_t position = m_DataStart + offset;
        m_StoredReadEnd = UINT64_MAX;
        // Every handler's positioned read is a seek and a read: where the last one ended,
        // the seek is left out.
        const bool there = position == m_FilePosition;
        m_FilePosition = UINT64_MAX;
        if (!(there ? m_ArchiveFile.Read(size, out, &read) : m_ArchiveFile.Read(position, size, out, &read)))
            return false;
        total += read;
        if (read != 0)
            m_FilePosition = position + read;
        m_StoredReadEnd = (m_SkipLengthField ? offset - 8 : offset) + read;
        m_StoredReadLength = read;
    }
    *count = total;
    return true;
}

bool ArchiveStorageReader::Read(uint64_t offset, uint64_t size, void* buffer, uint64_t* count)
{
    *count = 0;
    const size_t blockCount = m_BlocksInfo.blocks.size();
    if (blockCount == 0 || offset >= m_UncompressedStarts[blockCount])
        return false;
    if (size == 0)
        return true;
    // Counts within one request are 32-bit.
    if (size > 0xFFFFFFFFull)
        return false;
    const uint64_t* starts = m_UncompressedStarts.data();
    uint32_t block = static_cast<uint32_t>(std::upper_bound(starts, starts + blockCount, offset) - starts - 1);

    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t total = 0;
    bool ok = true;
    for (bool first = true; block < blockCount && total < size; ++block, first = false)
    {
        const uint64_t blockLength = m_BlocksInfo.blocks[block].uncompressedSize;
        const uint64_t inBlock = first ? offset - starts[block] : 0;
        if (inBlock >= blockLength)
            continue;
        if (inBlock == 0)
        {
            const uint32_t done = ReadWholeChunkRun(block, size - total, out + total);
            for (uint32_t i = 0; i < done; ++i)
                total += m_BlocksInfo.blocks[block + i].uncompressedSize;
            if (done != 0)
            {
                block += done - 1;
                continue;
            }
        }
        const uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(size - total, blockLength - inBlock));
        uint32_t got = 0;
        if (!ReadBlock(block, static_cast<uint32_t>(inBlock), length, out + total, &got))
        {
            ok = false;
            total += got;
            break;
        }
        if (got == 0)
            break;
        total += got;
    }

    if (ok && total != 0 && !m_DirectoryLoaded.load(std::memory_order_acquire)) // pairs with the parse's release
        OfferDirectoryBytes(offset, buffer, total);
    *count = total;
    return ok;
}

uint32_t ArchiveStorageReader::ReadWholeChunkRun(uint32_t first, uint64_t room, uint8_t* out)
{
    if (m_SkipLengthField)
        return 0;
    const size_t blockCount = m_BlocksInfo.blocks.size();
    uint32_t end = first;
    uint64_t storedBytes = 0, produced = 0;
    while (end < blockCount)
    {
        const ArchiveStorageHeader::StorageBlock& info = m_BlocksInfo.blocks[end];
        const uint32_t type = info.flags & ArchiveStorageHeader::kStorageBlockCompressionMask;
        const bool chunk = !IsStreamed(end) && type != kCompressionNone && info.compressedSize != info.uncompressedSize;
        if (!chunk || info.uncompressedSize == 0 || info.uncompressedSize > room - produced ||
            storedBytes + info.compressedSize > archive_reader_detail::kMaxRunStoredBytes)
            break;
        storedBytes += info.compressedSize;
        produced += info.uncompressedSize;
        ++end;
    }
    // A single block goes through ReadBlock, which reads it as directly.
    if (end - first < 2)
        return 0;
    {
        Mutex::AutoLock lock(m_CacheMutex);
        for (const CachedBlock* cached : m_Cache)
            if (cached->blockIndex >= first && cached->blockIndex < end)
                return 0;
    }
    uint8_t* stored = static_cast<uint8_t*>(ORRERY_MALLOC_NULL(kMemTempAlloc, storedBytes));
    if (stored == nullptr)
        return 0;
    uint32_t done = 0;
    uint64_t read = 0;
    if (ReadFromStorage(m_StorageStarts[first], storedBytes, stored, &read) && read == storedBytes)
    {
        const uint8_t* in = stored;
        for (uint32_t block = first; block < end; ++block)
        {
            const ArchiveStorageHeader::StorageBlock& info = m_BlocksInfo.blocks[block];
            IDecompressor* decompressor =
                GetDecompressor(info.flags & ArchiveStorageHeader::kStorageBlockCompressionMask);
            size_t srcSize = info.compressedSize, dstSize = info.uncompressedSize;
            if (decompressor == nullptr || !decompressor->DecompressMemory(in, &srcSize, out, &dstSize) ||
                dstSize != info.uncompressedSize)
                break;
            in += info.compressedSize;
            out += info.uncompressedSize;
            ++done;
        }
    }
    ORRERY_FREE(kMemTempAlloc, stored);
    return done;
}

bool ArchiveStorageReader::ReadBlock(uint32_t block, uint32_t inBlockOffset, uint32_t length, uint8_t* buffer,
                                     uint32_t* count)
{
    *count = 0;
    const ArchiveStorageHeader::StorageBlock& info = m_BlocksInfo.blocks[block];
    if ((info.flags & ArchiveStorageHeader::kStorageBlockCompressionMask) == kCompressionNone)
    {
        uint64_t read = 0;
        if (!ReadFromStorage(m_StorageStarts[block] + inBlockOffset, length, buffer, &read))
            return false;
        *count = static_cast<uint32_t>(read);
        if (read < length)
        {
            // Never hand out a short block as if it were whole.
            memset(buffer + read, 0, length - read);
            archive_reader_detail::ReportCorruptedBlock(m_ArchiveEntry.m_Path, block);
            return false;
        }
        return true;
    }

    CacheResult result = kCacheFilled;
    CachedBlock* cached = AcquireCachedBlock(block, inBlockOffset);
    if (cached == nullptr && inBlockOffset == 0 && length == info.uncompressedSize && !IsStreamed(block))
    {
        // A whole block that is not cached goes straight into the caller's buffer.
        result = DecompressChunk(block, buffer);
        if (result == kCacheFilled)
        {
            *count = length;
            return true;
        }
        memset(buffer, 0, length);
        archive_reader_detail::ReportBlockFailure(m_ArchiveEntry.m_Path, block, result);
        return false;
    }
    if (cached == nullptr)
        cached = AcquireAndPrefillUnusedBlock(block, &result);
    if (cached == nullptr)
    {
        memset(buffer, 0, length);
        archive_reader_detail::ReportBlockFailure(m_ArchiveEntry.m_Path, block, result);
        return false;
    }

    uint32_t copied = 0;
    uint32_t position = inBlockOffset;
    while (copied < length)
    {
        const uint64_t windowEnd = uint64_t(cached->windowStart) + cached->data.size();
        if (position >= cached->windowStart && position < windowEnd)
        {
            const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(length - copied, windowEnd - position));
            memcpy(buffer + copied, cached->data.data() + (position - cached->windowStart), n);
            copied += n;
            position += n;
            continue;
        }
        // Only a streamed block's window moves: decompress forward to the position.
        result = IsStreamed(block) ? StreamFill(*cached) : kCacheNoMoreData;
        if (result != kCacheFilled)
            break;
        if (cached->data.empty())
        {
            result = kCacheNoMoreData;
            break;
        }
    }
    ReleaseCachedBlock(cached);
    *count = copied;
    if (copied == length)
        return true;
    memset(buffer + copied, 0, length - copied);
    archive_reader_detail::ReportBlockFailure(m_ArchiveEntry.m_Path, block, result);
    return false;
}

ArchiveStorageReader::CachedBlock* ArchiveStorageReader::AcquireCachedBlock(uint32_t block, uint32_t inBlockOffset)
{
    const bool streamed = IsStreamed(block);
    Mutex::AutoLock lock(m_CacheMutex);
    for (CachedBlock* cached : m_Cache)
    {
        if (cached->blockIndex != block)
            continue;
        if (!streamed)
        {
            // Counted as a user before the mutex is let go, so it cannot be chosen for reuse meanwhile.
            cached->users.fetch_add(1, std::memory_order_seq_cst); // full barrier, see TryTakeBusy
            m_CacheMutex.Unlock();
            while (cached->busy.load(std::memory_order_seq_cst) != 0) // full barrier, see ClearBusy
                Thread::Sleep(archive_reader_detail::kBusyWaitSeconds);
            m_CacheMutex.Lock();
            if (cached->blockIndex != block)
            {
                // The fill failed and the cached block was reset.
                cached->users.fetch_sub(1, std::memory_order_seq_cst); // full barrier, see TryTakeBusy
                return nullptr;
            }
            cached->lastUse = NextStamp();
            return cached;
        }
        if (!cached->TryTakeBusy())
            continue;
        const uint64_t windowEnd = uint64_t(cached->windowStart) + cached->data.size();
        if (cached->windowStart <= inBlockOffset && inBlockOffset <= windowEnd)
        {
            cached->users.fetch_add(1, std::memory_order_seq_cst); // full barrier, see TryTakeBusy
            cached->lastUse = NextStamp();
            return cached;
        }
        cached->ClearBusy();
    }
    return nullptr;
}

ArchiveStorageReader::CachedBlock* ArchiveStorageReader::AcquireAndPrefillUnusedBlock(uint32_t block,
                                                                                      CacheResult* result)
{
    CachedBlock* victim = nullptr;
    m_CacheMutex.Lock();
    for (;;)
    {
        // Candidates are unused blocks: an empty one first, else the least recently used.
        for (CachedBlock* cached : m_Cache)
        {
            if (!cached->TryTakeBusy())
                continue;
            const bool unused = cached->users.load(std::memory_order_seq_cst) == 0; // full barrier, see TryTakeBusy
            const bool better = victim == nullptr || cached->blockIndex == CachedBlock::kNoBlock ||
                                (victim->blockIndex != CachedBlock::kNoBlock && cached->lastUse < victim->lastUse);
            if (unused && better)
            {
                if (victim != nullptr)
                    victim->ClearBusy();
                victim = cached;
            }
            else
            {
                cached->ClearBusy();
            }
        }
        // Below the bound decompressed blocks are kept and a new one is made instead.
        if ((victim == nullptr || victim->blockIndex != CachedBlock::kNoBlock) && m_Cache.size() < m_MaxCachedBlocks)
        {
            if (victim != nullptr)
                victim->ClearBusy();
            victim = ORRERY_NEW(CachedBlock, kMemFile)();
            victim->busy.store(1, std::memory_order_seq_cst); // not yet visible to others
            victim->lastUse = NextStamp();
            m_Cache.push_back(victim);
        }
        if (victim != nullptr)
            break;
        // The cache is at its bound and every block is in use: holders release theirs
        // without taking another, so waiting ends.
        m_CacheMutex.Unlock();
        Thread::Sleep(archive_reader_detail::kBusyWaitSeconds);
        m_CacheMutex.Lock();
    }
    ReinitializeCachedBlock(*victim, block);
    victim->users.store(1, std::memory_order_seq_cst); // full barrier, see TryTakeBusy
    m_CacheMutex.Unlock();

    const bool streamed = IsStreamed(block);
    *result = streamed ? StreamFill(*victim) : ChunkFill(*victim);
    if (*result >= 0 && (streamed || *result != kCacheNoMoreData))
    {
        if (!streamed)
            victim->ClearBusy();
        return victim;
    }
    Mutex::AutoLock lock(m_CacheMutex);
    ReinitializeCachedBlock(*victim, CachedBlock::kNoBlock);
    victim->users.fetch_sub(1, std::memory_order_seq_cst); // full barrier, see TryTakeBusy
    victim->ClearBusy();
    return nullptr;
}

void ArchiveStorageReader::ReleaseCachedBlock(CachedBlock* cached)
{
    const bool streamed = cached->blockIndex != CachedBlock::kNoBlock && IsStreamed(cached->blockIndex);
    cached->users.fetch_sub(1, std::memory_order_seq_cst); // full barrier, see TryTakeBusy
    if (streamed)
        cached->ClearBusy();
}

void ArchiveStorageReader::EndStream(CachedBlock& cached)
{
    if (cached.streamContext == nullptr)
        return;
    IDecompressor* decompressor = GetDecompressor(cached.streamType);
    if (decompressor != nullptr)
        decompressor->DecompressStreamDeinit(cached.streamContext);
    cached.streamContext = nullptr;
}

void ArchiveStorageReader::ReinitializeCachedBlock(CachedBlock& cached, uint32_t block)
{
    const bool none = block == CachedBlock::kNoBlock;
    const uint16_t type =
        none ? 0 : uint16_t(m_BlocksInfo.blocks[block].flags & ArchiveStorageHeader::kStorageBlockCompressionMask);
    const bool streamed = !none && IsStreamed(block);
    if (cached.streamContext != nullptr && (!streamed || type != cached.streamType))
        EndStream(cached);

    cached.blockIndex = block;
    cached.windowStart = 0;
    // A chunk fill sizes the window itself and nobody reads it while busy is held, so
    // its bytes are left in place rather than cleared and zeroed again.
    if (streamed || none)
        cached.data.clear();

    if (streamed && type != kCompressionNone)
    {
        IDecompressor* decompressor = GetDecompressor(type);
        if (decompressor == nullptr || !decompressor->DecompressStreamInit(&cached.streamContext))
            EndStream(cached);
        cached.streamType = type;
    }
    if (streamed || none)
        cached.input.clear();
    cached.inputPosition = 0;
    cached.inputTotal = 0;
    cached.lastUse = NextStamp();
}

ArchiveStorageReader::CacheResult ArchiveStorageReader::ChunkFill(CachedBlock& cached)
{
    const ArchiveStorageHeader::StorageBlock& info = m_BlocksInfo.blocks[cached.blockIndex];
    cached.data.resize_initialized(info.uncompressedSize, kExactResize);
    if (cached.data.size() != info.uncompressedSize)
        return kCacheDecompressionFailed;
    // The stored bytes go through temporary memory, which stays warm from block to block.
    const CacheResult result = DecompressChunk(cached.blockIndex, cached.data.data());
    if (result == kCacheFilled)
        cached.windowStart = 0;
    return result;
}

ArchiveStorageReader::CacheResult ArchiveStorageReader::DecompressChunk(uint32_t block, uint8_t* destination)
{
    const ArchiveStorageHeader::StorageBlock& info = m_BlocksInfo.blocks[block];
    const uint32_t type = info.flags & ArchiveStorageHeader::kStorageBlockCompressionMask;
    IDecompressor* decompressor = GetDecompressor(type);
    if (decompressor == nullptr && type != kCompressionNone)
        return kCacheDecompressionFailed;

    const uint64_t storageStart = m_StorageStarts[block];
    uint64_t read = 0;
    if (info.compressedSize == info.uncompressedSize || type == kCompressionNone)
    {
        if (!ReadFromStorage(storageStart, info.compressedSize, destination, &read))
            return kCacheReadFailed;
        return read < info.compressedSize ? kCacheNoMoreData : kCacheFilled;
    }

    StoredWindow* window = nullptr;
    const uint8_t* stored = nullptr;
    CacheResult result = AcquireStoredBytes(block, &window, &stored);
    if (result != kCacheFilled)
        return result;
    size_t srcSize = info.compressedSize, dstSize = info.uncompressedSize;
    const bool ok = decompressor->DecompressMemory(stored, &srcSize, destination, &dstSize);
    if (!ok || dstSize != info.uncompressedSize)
        result = kCacheDecompressionFailed;
    ReleaseStoredBytes(window);
    return result;
}

ArchiveStorageReader::CacheResult ArchiveStorageReader::AcquireStoredBytes(uint32_t block, StoredWindow** window,
                                                                           const uint8_t** bytes)
{
    const uint64_t start = m_StorageStarts[block];
    const uint64_t size = m_BlocksInfo.blocks[block].compressedSize;
    Mutex::AutoLock lock(m_FileMutex);
    StoredWindow* current = m_StoredWindow;
    if (current == nullptr || start < current->start || start - current->start > current->size ||
        size > current->size - (start - current->start))
    {
        // A forward pass reads the compressed chunk blocks that follow with this one,
        // growing the read fourfold each time, so skipping about costs no large reads.
        uint64_t want = size;
        if (start == m_StoredReadEnd)
        {
            const uint64_t budget =
                std::min<uint64_t>(kMaxReadAheadBytes, std::max<uint64_t>(size, 4 * m_StoredReadLength));
            for (size_t next = size_t(block) + 1; next < m_BlocksInfo.blocks.size(); ++next)
            {
                const ArchiveStorageHeader::StorageBlock& info = m_BlocksInfo.blocks[next];
                const bool chunk = !IsStreamed(uint32_t(next)) &&
                                   (info.flags & ArchiveStorageHeader::kStorageBlockCompressionMask) != 0 &&
                                   info.compressedSize != info.uncompressedSize;
                if (!chunk || want + info.compressedSize > budget)
                    break;
                want += info.compressedSize;
            }
        }
        // A window another thread still decompresses from stays with it; a new one is made.
        if (current != nullptr && (current->users != 0 || current->capacity < want))
        {
            DropStoredWindow();
            current = nullptr;
        }
        if (current == nullptr)
        {
            uint8_t* memory = static_cast<uint8_t*>(ORRERY_MALLOC_NULL(kMemFile, want));
            if (memory == nullptr)
                return kCacheDecompressionFailed;
            current = ORRERY_NEW(StoredWindow, kMemFile)();
            current->bytes = memory;
            current->capacity = want;
            m_StoredWindow = current;
        }
        uint64_t read = 0;
        current->start = start;
        current->size = 0;
        if (!ReadFromStorage(start, want, current->bytes, &read))
            return kCacheReadFailed;
        current->size = read;
        if (read < size)
            return kCacheNoMoreData;
    }
    ++current->users;
    *window = current;
    *bytes = current->bytes + (start - current->start);
    return kCacheFilled;
}

void ArchiveStorageReader::ReleaseStoredBytes(StoredWindow* window)
{
    Mutex::AutoLock lock(m_FileMutex);
    if (--window->users != 0)
        return;
    if (window != m_StoredWindow)
        FreeStoredWindow(window); // replaced while in use
    else if (window->capacity > kMaxReadAheadBytes)
        DropStoredWindow(); // a huge block's bytes are not kept
}

void ArchiveStorageReader::FreeStoredWindow(StoredWindow* window)
{
    ORRERY_FREE(kMemFile, window->bytes);
    ORRERY_DELETE(window, kMemFile);
}

void ArchiveStorageReader::DropStoredWindow()
{
    StoredWindow* window = m_StoredWindow;
    m_StoredWindow = nullptr;
    if (window != nullptr && window->users == 0)
        FreeStoredWindow(window);
}

ArchiveStorageReader::CacheResult ArchiveStorageReader::StreamFill(CachedBlock& cached)
{
    const ArchiveStorageHeader::StorageBlock& info = m_BlocksInfo.blocks[cached.blockIndex];
    const uint32_t type = info.flags & ArchiveStorageHeader::kStorageBlockCompressionMask;
    IDecompressor* decompressor = GetDecompressor(type);
    if (decompressor == nullptr)
        return kCacheDecompressionFailed;

    const uint32_t start = cached.windowStart + static_cast<uint32_t>(cached.data.size());
    const uint32_t length = std::min<uint32_t>(info.uncompressedSize - start, kStreamWindowSize);
    cached.windowStart = start;
    cached.data.resize_initialized(length, kExactResize);
    if (cached.data.size() != length)
        return kCacheDecompressionFailed;
    const uint64_t storageStart = m_StorageStarts[cached.blockIndex];
    const bool windowEndsBlock = uint64_t(start) + length == info.uncompressedSize;

    uint32_t filled = 0;
    CacheResult result = kCacheFilled;
    while (filled < length)
    {
        if (cached.inputPosition == cached.input.size() && cached.inputTotal < info.compressedSize)
        {
            const uint32_t want = std::min<uint32_t>(info.compressedSize - cached.inputTotal, kStreamWindowSize);
            cached.input.resize_initialized(want, kExactResize);
            uint64_t read = 0;
            if (cached.input.size() != want ||
                !ReadFromStorage(storageStart + cached.inputTotal, want, cached.input.data(), &read))
            {
                cached.input.clear();
                cached.inputPosition = 0;
                result = kCacheReadFailed;
                break;
            }
            cached.input.resize_initialized(static_cast<size_t>(read));
            cached.inputPosition = 0;
            cached.inputTotal += static_cast<uint32_t>(read);
        }
        const uint32_t unconsumed = static_cast<uint32_t>(cached.input.size()) - cached.inputPosition;
        const bool endOfStream = cached.inputTotal == info.compressedSize && windowEndsBlock;
        if (unconsumed == 0 && !endOfStream)
        {
            result = kCacheNoMoreData;
            break;
        }
        size_t srcSize = unconsumed, dstSize = length - filled;
        if (!decompressor->DecompressStream(cached.streamContext,
                                            unconsumed != 0 ? cached.input.data() + cached.inputPosition : nullptr,
                                            &srcSize, cached.data.data() + filled, &dstSize, endOfStream))
        {
            result = kCacheDecompressionFailed;
            break;
        }
        if (srcSize == 0 && dstSize == 0)
        {
            result = kCacheNoMoreData;
            break;
        }
        cached.inputPosition += static_cast<uint32_t>(srcSize);
        filled += static_cast<uint32_t>(dstSize);
    }
    cached.data.resize_initialized(filled);
    return result;
}

bool ArchiveStorageReader::ParseDirectory(IFile* file)
{
    FileAccessor accessor;
    if (!accessor.Open(IFileAdapter::CreateFileSystemEntry(kMemTempAlloc, file, false), kFilePermissionRead) ||
        !accessor.Seek(0, kFileOriginBegin))
        return false;
    ArchiveStorageHeader::DirectoryInfo directory;
    if (ArchiveStorageHeader::ReadDirectoryInfo(accessor, m_Header, directory) != 0)
        return false;
    m_DirectoryInfo.nodes.swap(directory.nodes);
    return true;
}

void ArchiveStorageReader::OfferDirectoryBytes(uint64_t offset, const void* bytes, uint64_t size)
{
    Mutex::AutoLock lock(m_FileMutex);
    if (m_DirectoryLoaded.load(std::memory_order_relaxed)) // the mutex orders this test
        return;
    bool loaded = false;
    if (offset == 0 && m_DirectoryAccumulation == nullptr)
    {
        SingleBlockMemoryFileData* data =
            ORRERY_NEW(SingleBlockMemoryFileData, kMemTempAlloc)(kMemTempAlloc, const_cast<void*>(bytes), size, false);
        MemoryFile view(kMemTempAlloc, data, kFilePermissionRead);
        data->Release();
        loaded = ParseDirectory(&view);
    }
    if (!loaded)
    {
        if (m_DirectoryAccumulation == nullptr)
            m_DirectoryAccumulation = ORRERY_NEW(MemoryFile, kMemFile)(kMemFile, nullptr, kFilePermissionReadWrite);
        const uint64_t accumulated = m_DirectoryAccumulation->Size();
        // Only contiguous bytes make a parseable directory, and no directory is larger
        // than the blocks-info bound: past it the search stops.
        if (offset <= accumulated && accumulated < kMaxBlocksInfoSize)
        {
            uint64_t written = 0;
            const uint64_t room = kMaxBlocksInfoSize - offset;
            if (m_DirectoryAccumulation->Write(offset, std::min(size, room), bytes, &written))
                loaded = ParseDirectory(m_DirectoryAccumulation);
        }
        if (loaded)
            ORRERY_DELETE(m_DirectoryAccumulation, kMemFile);
    }
    if (loaded)
        m_DirectoryLoaded.store(true, std::memory_order_release); // publishes the parsed directory
}

bool ArchiveStorageReader::MakeStorageUsed()
{
    Mutex::AutoLock lock(m_FileMutex);
    if (m_UseCount++ == 0 && !m_FileOpen)
    {
        m_FilePosition = UINT64_MAX;
        if (!m_ArchiveFile.Open(m_ArchiveEntry, kFilePermissionRead))
        {
            m_ArchiveFile.Close();
            --m_UseCount;
            ErrorStringMsg("Unable to open archive file: %s", m_ArchiveEntry.m_Path);
            return false;
        }
        m_FileOpen = true;
    }
    return true;
}

void ArchiveStorageReader::MakeStorageUnused()
{
    if (!m_CloseWhenUnused)
        return;
    Mutex::AutoLock lock(m_FileMutex);
    if (m_UseCount == 0 || --m_UseCount != 0)
        return;
    if (m_FileOpen)
        m_ArchiveFile.Close();
    m_FileOpen = false;
    DestroyCache();
    DropStoredWindow();
    m_StoredReadEnd = UINT64_MAX;
    m_FilePosition = UINT64_MAX;
}

void ArchiveStorageReader::DestroyCache()
{
    Mutex::AutoLock lock(m_CacheMutex);
    for (CachedBlock*& cached : m_Cache)
    {
        EndStream(*cached);
        ORRERY_DELETE(cached, kMemFile);
    }
    m_Cache.clear();
}

size_t ArchiveStorageReader::GetCachedBlockCount()
{
    Mutex::AutoLock lock(m_CacheMutex);
    return m_Cache.size();
}

bool ArchiveStorageReader::IsArchiveFileOpen()
{
    Mutex::AutoLock lock(m_FileMutex);
    return m_FileOpen;
}
