/*
 * Keeps file contents in memory behind the file interface. A MemoryFile holds the position and the
 * permission, while the bytes live in a reference-counted MemoryFileData that several files may
 * share. The bytes are stored either in one contiguous block, which may belong to the caller, or
 * in blocks of equal size allocated when first written. Both stores guard their bytes with a mutex
 * and keep it from Lock until Unlock, so the two calls must be paired. The position in MemoryFile
 * is outside that mutex.
 */
#include "Runtime/VirtualFileSystem/MemoryFile.h"

#include "Runtime/Logging/LogAssert.h"

#include <cstring>

namespace memoryfile_detail
{
// The end of [position, position + size), or false when it lies beyond what a memory file may hold.
bool EndWithinLimit(uint64_t position, uint64_t size, uint64_t& end)
{
    // The overflow test has to accompany the limit test: a position of 2^64 - 1 plus 2 bytes would
    // wrap to 1 and pass as a tiny file.
    if (__builtin_add_overflow(position, size, &end) || end > kMaxMemoryFileLength)
    {
        ErrorStringMsg("Memory file: a length of %llu + %llu bytes is beyond the %llu allowed",
                       (unsigned long long)position, (unsigned long long)size,
                       (unsigned long long)kMaxMemoryFileLength);
        return false;
    }
    return true;
}
} // namespace memoryfile_detail

// ---------------------------------------------------------------------------
// MemoryFileData

void MemoryFileData::AddRef()
{
    m_RefCount.fetch_add(1, std::memory_order_relaxed); // relaxed: the caller already holds a reference
}

void MemoryFileData::Release()
{
    // acq_rel: the last releaser must see every write made through other references before destroying.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        MemoryFileData* self = this;
        // The label is a member, so it is copied out before the object that holds it is destroyed.
        const MemLabelId label = m_Label;
        ORRERY_DELETE(self, label);
    }
}

int MemoryFileData::GetRefCount() const
{
    return m_RefCount.load(std::memory_order_acquire); // acquire: pairs with the release in Release
}

// ---------------------------------------------------------------------------
// SingleBlockMemoryFileData

SingleBlockMemoryFileData::SingleBlockMemoryFileData(MemLabelId label, void* buffer, uint64_t length,
                                                     bool takeOwnership)
    : MemoryFileData(label), m_BytesLabel(label), m_Bytes(nullptr), m_Length(0), m_Capacity(0), m_OwnsBytes(true)
{
    // Given bytes are used in place, not copied. Without ownership they must outlive this object,
    // and writes go straight into the caller's memory.
    if (buffer != nullptr && length != 0)
    {
        m_Bytes = static_cast<uint8_t*>(buffer);
        m_Length = length;
        m_Capacity = length;
        m_OwnsBytes = takeOwnership;
    }
    else if (buffer != nullptr && takeOwnership)
    {
        ORRERY_FREE(label, buffer); // handed over yet holding nothing: keep it from leaking
    }
    else if (buffer == nullptr && length != 0)
    {
        // A length without a buffer only reserves room: the capacity grows but the file still has
        // length 0. If the allocation fails the object is simply an empty file.
        if (length <= kMaxMemoryFileLength)
            GrowOwned(length);
        else
            ErrorStringMsg("Memory file: %llu bytes reserved is beyond the %llu allowed", (unsigned long long)length,
                           (unsigned long long)kMaxMemoryFileLength);
    }
}

SingleBlockMemoryFileData::~SingleBlockMemoryFileData()
{
    if (m_OwnsBytes && m_Bytes != nullptr)
        ORRERY_FREE(m_BytesLabel, m_Bytes);
}

// Moves the content to a new block of the given capacity, which must be at least m_Length. The new
// block is allocated before the old one is touched, so a failure loses nothing. A borrowed block
// is left to its owner and the object owns its bytes from then on. Apart from construction and
// cloning, the caller holds m_Mutex.
bool SingleBlockMemoryFileData::GrowOwned(uint64_t capacity)
{
    uint8_t* bytes = static_cast<uint8_t*>(ORRERY_MALLOC_NULL(m_BytesLabel, size_t(capacity)));
    if (bytes == nullptr)
    {
        ErrorStringMsg("Memory file: could not allocate %llu bytes", (unsigned long long)capacity);
        return false;
    }
    if (m_Length != 0)
        memcpy(bytes, m_Bytes, size_t(m_Length));
    if (m_OwnsBytes && m_Bytes != nullptr)
        ORRERY_FREE(m_BytesLabel, m_Bytes);
    m_Bytes = bytes;
    m_Capacity = capacity;
    m_OwnsBytes = true;
    return true;
}

// Returns the stored bytes themselves, valid until Unlock; other threads wait in the meantime. An
// empty file gives null together with true, and Unlock is still due.
bool SingleBlockMemoryFileData::Lock(void** bytes)
{
    m_Mutex.Lock();
    *bytes = m_Length != 0 ? m_Bytes : nullptr;
    return true;
}

void SingleBlockMemoryFileData::Unlock(void*)
{
    m_Mutex.Unlock();
}

uint64_t SingleBlockMemoryFileData::Read(uint64_t position, uint64_t size, void* destination)
{
    Mutex::AutoLock lock(m_Mutex);
    if (position >= m_Length)
        return 0;
    // Compares with what is left rather than with position + size, which could overflow. With
    // length 10, a read of 5 bytes at 8 yields 2.
    const uint64_t count = size < m_Length - position ? size : m_Length - position;
    memcpy(destination, m_Bytes + position, size_t(count));
    return count;
}

// Returns the number of bytes stored, which is below the request only for borrowed bytes; a
// refused size or a failed allocation stores nothing and gives 0.
uint64_t SingleBlockMemoryFileData::Write(uint64_t position, uint64_t size, const void* source)
{
    Mutex::AutoLock lock(m_Mutex);
    if (size == 0)
        return 0;
    if (!m_OwnsBytes)
    {
        // Someone else's bytes cannot grow: clip to them.
        if (position >= m_Capacity)
            return 0;
        if (size > m_Capacity - position)
            size = m_Capacity - position;
    }
    uint64_t end;
    if (!memoryfile_detail::EndWithinLimit(position, size, end))
        return 0;
    if (end > m_Capacity)
    {
        // Doubling keeps many small appends from copying the content each time. With a capacity of
        // 100, a write ending at 101 allocates 200, while one ending at 500 allocates exactly 500.
        const uint64_t doubled = m_Capacity * 2;
        if (!GrowOwned(end > doubled ? end : doubled))
            return 0;
    }
    // The gap left by a write past the end reads as zeros, not as stale storage.
    if (position > m_Length)
        memset(m_Bytes + m_Length, 0, size_t(position - m_Length));
    memcpy(m_Bytes + position, source, size_t(size));
    if (end > m_Length)
        m_Length = end;
    return size;
}

// Shrinking keeps the block and its capacity, so growing back needs no allocation.
bool SingleBlockMemoryFileData::SetLength(uint64_t length)
{
    Mutex::AutoLock lock(m_Mutex);
    uint64_t end;
    if (!memoryfile_detail::EndWithinLimit(length, 0, end))
        return false;
    if (length > m_Capacity && !GrowOwned(length))
        return false;
    // Storage past the old length may hold bytes from before a cut. Going from 10 to 4 and then to
    // 8 clears bytes 4 to 7 here.
    if (length > m_Length)
        memset(m_Bytes + m_Length, 0, size_t(length - m_Length));
    m_Length = length;
    return true;
}

uint64_t SingleBlockMemoryFileData::Size()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Length;
}

// Copies the content under the lock into an object with its own block, even when these bytes are
// borrowed. The caller receives the one reference and has to release it; null means the allocation
// failed.
MemoryFileData* SingleBlockMemoryFileData::Clone()
{
    Mutex::AutoLock lock(m_Mutex);
    SingleBlockMemoryFileData* copy = ORRERY_NEW(SingleBlockMemoryFileData, kMemFile)(kMemFile, nullptr, 0, true);
    if (m_Length != 0)
    {
        // The copy still has length 0 here, so GrowOwned only allocates; the bytes and the length
        // are filled in below.
        if (!copy->GrowOwned(m_Length))
        {
            copy->Release();
            return nullptr;
        }
        memcpy(copy->m_Bytes, m_Bytes, size_t(m_Length));
    }
    copy->m_Length = m_Length;
    return copy;
}

// ---------------------------------------------------------------------------
// MultiBlocksMemoryFileData

MultiBlocksMemoryFileData::MultiBlocksMemoryFileData(MemLabelId label, uint64_t blockSize)
    : MemoryFileData(label), m_BlocksLabel(label), m_BlockSize(blockSize != 0 ? blockSize : kDefaultBlockSize),
      m_Blocks(label), m_Length(0)
{
    // Makes room for 64 block pointers, not for the blocks themselves.
    m_Blocks.reserve(64);
}

MultiBlocksMemoryFileData::~MultiBlocksMemoryFileData()
{
    for (size_t i = 0; i < m_Blocks.size(); ++i)
    {
        // A null entry is a stretch that was never written.
        if (m_Blocks[i] != nullptr)
            ORRERY_FREE(m_BlocksLabel, m_Blocks[i]);
    }
}

uint8_t* MultiBlocksMemoryFileData::AllocateBlock()
{
    // Zeroed: the bytes of a block around a write read as zeros like unwritten blocks.
    uint8_t* block = static_cast<uint8_t*>(ORRERY_MALLOC_ALIGNED(m_BlocksLabel, size_t(m_BlockSize), 16));
    if (block != nullptr)
        memset(block, 0, size_t(m_BlockSize));
    return block;
}

// Only ever lengthens the table. The new entries must be null, since a null entry means unwritten
// and reads as zeros.
bool MultiBlocksMemoryFileData::EnsureBlockCount(uint64_t count)
{
    if (m_Blocks.size() < count)
        m_Blocks.resize_initialized(size_t(count));
    return m_Blocks.size() >= count;
}

// Gives the whole file as one contiguous piece. A file that fits in the first block is handed out
// directly; a longer one is assembled in a temporary buffer that Unlock frees without writing it
// back, so the bytes are for reading. Null with true means an empty file or a failed allocation.
// The mutex is held in all cases, so Unlock must follow.
bool MultiBlocksMemoryFileData::Lock(void** bytes)
{
    m_Mutex.Lock();
    *bytes = nullptr;
    if (m_Length == 0)
        return true;
    if (m_Length <= m_BlockSize)
    {
        // A file made by SetLength alone has no block yet; it still reads as zeros.
        if (m_Blocks.empty() && !EnsureBlockCount(1))
            return true;
        if (m_Blocks[0] == nullptr)
            m_Blocks[0] = AllocateBlock();
        *bytes = m_Blocks[0];
        return true;
    }
    uint8_t* copy = static_cast<uint8_t*>(ORRERY_MALLOC_NULL(m_BlocksLabel, size_t(m_Length)));
    if (copy == nullptr)
    {
        ErrorStringMsg("Memory file: could not allocate %llu bytes to lock", (unsigned long long)m_Length);
        return true;
    }
    // Read locks m_Mutex again while this method holds it, so the mutex has to allow re-entry by
    // the same thread.
    Read(0, m_Length, copy);
    *bytes = copy;
    return true;
}

void MultiBlocksMemoryFileData::Unlock(void* bytes)
{
    // Anything other than the first block is the temporary copy made by Lock. The comparison needs
    // the mutex still held, so that the block table is the one Lock saw.
    if (bytes != nullptr && (m_Blocks.empty() || bytes != m_Blocks[0]))
        ORRERY_FREE(m_BlocksLabel, bytes);
    m_Mutex.Unlock();
}

uint64_t MultiBlocksMemoryFileData::Read(uint64_t position, uint64_t size, void* destination)
{
    Mutex::AutoLock lock(m_Mutex);
    if (position >= m_Length)
        return 0;
    const uint64_t count = size < m_Length - position ? size : m_Length - position;
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t done = 0;
    // Each round covers the part of the request inside one block. With blocks of 4 bytes, reading
    // 5 bytes at 6 takes 2 from block 1 at offset 2, then 3 from block 2.
    while (done < count)
    {
        const uint64_t at = position + done;
        const uint64_t blockIndex = at / m_BlockSize;
        const uint64_t offset = at % m_BlockSize;
        uint64_t chunk = m_BlockSize - offset;
        if (chunk > count - done)
            chunk = count - done;
        // A missing block, or an index past the table, stands for zeros and is not allocated by
        // reading.
        const uint8_t* block = blockIndex < m_Blocks.size() ? m_Blocks[size_t(blockIndex)] : nullptr;
        if (block != nullptr)
            memcpy(out + done, block + offset, size_t(chunk));
        else
            memset(out + done, 0, size_t(chunk));
        done += chunk;
    }
    return count;
}

uint64_t MultiBlocksMemoryFileData::Write(uint64_t position, uint64_t size, const void* source)
{
    Mutex::AutoLock lock(m_Mutex);
    if (size == 0)
        return 0;
    uint64_t end;
    if (!memoryfile_detail::EndWithinLimit(position, size, end))
        return 0;
    // An end exactly on a block border adds one unused null entry: with blocks of 4 bytes, an end
    // of 8 gives 3 entries. SetLength counts the same way.
    if (!EnsureBlockCount(end / m_BlockSize + 1))
        return 0;
    const uint8_t* in = static_cast<const uint8_t*>(source);
    uint64_t done = 0;
    while (done < size)
    {
        const uint64_t at = position + done;
        const size_t blockIndex = size_t(at / m_BlockSize);
        const uint64_t offset = at % m_BlockSize;
        uint64_t chunk = m_BlockSize - offset;
        if (chunk > size - done)
            chunk = size - done;
        if (m_Blocks[blockIndex] == nullptr)
        {
            m_Blocks[blockIndex] = AllocateBlock();
            // Out of memory part way: the blocks filled so far stay, and the length and the result
            // below count only those bytes.
            if (m_Blocks[blockIndex] == nullptr)
                break;
        }
        memcpy(m_Blocks[blockIndex] + offset, in + done, size_t(chunk));
        done += chunk;
    }
    if (position + done > m_Length)
        m_Length = position + done;
    return done;
}

bool MultiBlocksMemoryFileData::SetLength(uint64_t length)
{
    Mutex::AutoLock lock(m_Mutex);
    uint64_t end;
    if (!memoryfile_detail::EndWithinLimit(length, 0, end))
        return false;
    // Growing adds null entries only, so a long empty file costs little more than its table.
    const size_t count = size_t(length / m_BlockSize + 1);
    // The blocks have to be freed before the table shrinks, because their pointers are lost with
    // it.
    for (size_t i = count; i < m_Blocks.size(); ++i)
    {
        if (m_Blocks[i] != nullptr)
            ORRERY_FREE(m_BlocksLabel, m_Blocks[i]);
    }
    m_Blocks.resize_initialized(count);
    // Bytes cut off inside the last block must not come back if the file grows again.
    if (length < m_Length && m_Blocks[count - 1] != nullptr)
    {
        // With blocks of 4 bytes, cutting from 7 to 5 clears from offset 1 of block 1 to its end.
        // A cut on a border gives offset 0 and clears the whole block that follows it.
        const uint64_t offset = length % m_BlockSize;
        memset(m_Blocks[count - 1] + offset, 0, size_t(m_BlockSize - offset));
    }
    m_Length = length;
    return true;
}

uint64_t MultiBlocksMemoryFileData::Size()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Length;
}

// Unwritten blocks stay unwritten in the copy, so it takes no more memory than the source. The
// caller owns the returned reference.
MemoryFileData* MultiBlocksMemoryFileData::Clone()
{
    Mutex::AutoLock lock(m_Mutex);
    MultiBlocksMemoryFileData* copy = ORRERY_NEW(MultiBlocksMemoryFileData, kMemFile)(kMemFile, m_BlockSize);
    copy->m_Blocks.resize_initialized(m_Blocks.size());
    for (size_t i = 0; i < m_Blocks.size(); ++i)
    {
        if (m_Blocks[i] == nullptr)
            continue;
        copy->m_Blocks[i] = copy->AllocateBlock();
        if (copy->m_Blocks[i] == nullptr)
        {
            // Releasing the unfinished copy frees the blocks made so far; the entries not reached
            // are null and are skipped.
            copy->Release();
            return nullptr;
        }
        memcpy(copy->m_Blocks[i], m_Blocks[i], size_t(m_BlockSize));
    }
    copy->m_Length = m_Length;
    return copy;
}

// Counts the blocks that take up memory, which can be far fewer than the length suggests.
size_t MultiBlocksMemoryFileData::CountAllocatedBlocks()
{
    Mutex::AutoLock lock(m_Mutex);
    size_t count = 0;
    for (size_t i = 0; i < m_Blocks.size(); ++i)
        count += m_Blocks[i] != nullptr ? 1 : 0;
    return count;
}

// ---------------------------------------------------------------------------
// MemoryFile

FileEntryData MemoryFile::CreateFileSystemEntry(MemLabelId label, FilePermission permission, void* buffer,
                                                uint64_t length, bool takeOwnership)
{
    SingleBlockMemoryFileData* data =
        ORRERY_NEW(SingleBlockMemoryFileData, label)(label, buffer, length, takeOwnership);
    MemoryFile* file = ORRERY_NEW(MemoryFile, label)(label, data, permission);
    data->Release(); // the file holds the one reference now
    return IFileAdapter::CreateFileSystemEntry(label, file, true);
}

MemoryFile::MemoryFile(MemLabelId label, MemoryFileData* data, FilePermission permission)
    : m_Data(data), m_Permission(permission), m_Label(label), m_Position(0)
{
    // Both branches leave the file with exactly one reference: shared data gains one, and new data
    // starts with one. Close gives it back.
    if (m_Data != nullptr)
        m_Data->AddRef();
    else
        m_Data = ORRERY_NEW(MultiBlocksMemoryFileData, m_Label)(m_Label, MultiBlocksMemoryFileData::kDefaultBlockSize);
}

MemoryFile::~MemoryFile()
{
    Close();
}

// Clearing the pointer makes a second call harmless, such as the one from the destructor, and
// makes later reads and writes fail.
bool MemoryFile::Close()
{
    if (m_Data != nullptr)
    {
        m_Data->Release();
        m_Data = nullptr;
    }
    return true;
}

bool MemoryFile::Read(uint64_t position, uint64_t size, void* buffer, uint64_t* read)
{
    if (m_Data == nullptr || (m_Permission != kFilePermissionRead && m_Permission != kFilePermissionReadWrite))
        return false;
    const uint64_t count = m_Data->Read(position, size, buffer);
    if (read != nullptr)
        *read = count;
    if (count > 0)
    {
        m_Position = position + count;
        return true;
    }
    // Nothing was read: at the end of the file, or with a size of 0 inside it, that is a success
    // with count 0, but a position past the end fails. The file position stays where it was.
    return position <= m_Data->Size();
}

bool MemoryFile::Read(uint64_t size, void* buffer, uint64_t* read)
{
    return Read(m_Position, size, buffer, read);
}

bool MemoryFile::Write(uint64_t position, uint64_t size, const void* source, uint64_t* written)
{
    if (m_Data == nullptr || m_Permission == kFilePermissionRead)
        return false;
    const uint64_t count = m_Data->Write(position, size, source);
    // The position follows the bytes actually stored; when none were, it is set to the requested
    // position.
    m_Position = position + count;
    if (written != nullptr)
        *written = count;
    // A short write reports its count; a write that stored nothing of a request is a failure.
    return count != 0 || size == 0;
}

bool MemoryFile::Write(uint64_t size, const void* source, uint64_t* written)
{
    return Write(m_Position, size, source, written);
}

// A refused seek leaves the position unchanged, and seeking exactly to the end is allowed.
bool MemoryFile::Seek(int64_t offset, FileOrigin origin)
{
    if (m_Data == nullptr)
        return false;
    const uint64_t length = m_Data->Size();
    uint64_t target;
    // Past the end is refused as well.
    if (!ResolveSeekTarget(m_Position, length, offset, origin, target) || target > length)
        return false;
    m_Position = target;
    return true;
}

// Does not move the position. After a cut below it, a sequential Read fails until a Seek, and a
// sequential Write leaves a gap of zeros.
bool MemoryFile::SetLength(uint64_t length)
{
    if (m_Data == nullptr || m_Permission == kFilePermissionRead)
        return false;
    return m_Data->SetLength(length);
}

// A closed file reports 0, the same as an empty one.
uint64_t MemoryFile::Size()
{
    return m_Data != nullptr ? m_Data->Size() : 0;
}
