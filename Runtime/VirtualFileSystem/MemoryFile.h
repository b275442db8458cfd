#pragma once
// Byte buffers read and written through the IFile and file-entry interfaces.
//
//   // Parse bytes already in memory without copying them:
//   FileEntryData entry = MemoryFile::CreateFileSystemEntry(kMemTempAlloc, kFilePermissionRead, bytes, size, false);
//   FileAccessor reader;
//   reader.Open(entry, kFilePermissionRead);             // closing deletes the MemoryFile
//
//   // A growing scratch file over 8 KiB blocks:
//   MemoryFile* file = ORRERY_NEW(MemoryFile, kMemFile)(kMemFile, nullptr, kFilePermissionReadWrite);
//   file->Write(size, source, &written);
//   ORRERY_DELETE(file, kMemFile);
//
// The data behind a file is a reference-counted MemoryFileData shared by the
// files and memory file-system nodes that use it; every data operation takes
// the data's own recursive mutex. A MemoryFile (its position) belongs to one
// thread at a time.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

#include <atomic>
#include <cstdint>

// Lengths beyond this are refused: a write or SetLength that far out is a wrong
// argument, not a file, and must not turn into a huge allocation.
constexpr uint64_t kMaxMemoryFileLength = uint64_t(1) << 40;

class MemoryFileData
{
public:
    explicit MemoryFileData(MemLabelId label) : m_Label(label), m_RefCount(1) {}
    virtual ~MemoryFileData() {}
    MemoryFileData(const MemoryFileData&) = delete;
    MemoryFileData& operator=(const MemoryFileData&) = delete;

    // Keeps the mutex until Unlock; `bytes` is all bytes in one piece, null when empty.
    virtual bool Lock(void** bytes) = 0;
    virtual void Unlock(void* bytes) = 0;
    virtual uint64_t Read(uint64_t position, uint64_t size, void* destination) = 0;
    virtual uint64_t Write(uint64_t position, uint64_t size, const void* source) = 0;
    // False (nothing changed) for a length beyond kMaxMemoryFileLength or storage that cannot be had.
    virtual bool SetLength(uint64_t length) = 0;
    virtual uint64_t Size() = 0;
    // An independent copy of the bytes under "File"; null when the copy cannot be allocated.
    virtual MemoryFileData* Clone() = 0;

    void AddRef();
    // Releasing the last reference destroys the data under the label it was made with.
    void Release();
    int GetRefCount() const;
    MemLabelId GetMemoryLabel() const { return m_Label; }

private:
    MemLabelId m_Label;
    std::atomic<int32_t> m_RefCount;
};

// One contiguous block, owned or referring to a caller's bytes.
class SingleBlockMemoryFileData : public MemoryFileData
{
public:
    // With a buffer and a non-zero length: refers to the bytes (frees them under
    // `label` at the end only when `takeOwnership`). With no buffer: reserves
    // `length` bytes and is empty.
    SingleBlockMemoryFileData(MemLabelId label, void* buffer, uint64_t length, bool takeOwnership);
    ~SingleBlockMemoryFileData() override;

    bool Lock(void** bytes) override;
    void Unlock(void* bytes) override;
    uint64_t Read(uint64_t position, uint64_t size, void* destination) override;
    // Into bytes it does not own the write is clipped to them.
    uint64_t Write(uint64_t position, uint64_t size, const void* source) override;
    bool SetLength(uint64_t length) override;
    uint64_t Size() override;
    MemoryFileData* Clone() override;

private:
    bool GrowOwned(uint64_t capacity);

    MemLabelId m_BytesLabel;
    uint8_t* m_Bytes;
    uint64_t m_Length;
    uint64_t m_Capacity;
    bool m_OwnsBytes;
    Mutex m_Mutex;
};

// Fixed-size blocks allocated as they are written; a block never written reads as zeros.
class MultiBlocksMemoryFileData : public MemoryFileData
{
public:
    static constexpr uint64_t kDefaultBlockSize = 8192;
    MultiBlocksMemoryFileData(MemLabelId label, uint64_t blockSize);
    ~MultiBlocksMemoryFileData() override;

    // One piece: the first block when the data fits in it, else a copy that Unlock frees.
    bool Lock(void** bytes) override;
    void Unlock(void* bytes) override;
    uint64_t Read(uint64_t position, uint64_t size, void* destination) override;
    uint64_t Write(uint64_t position, uint64_t size, const void* source) override;
    bool SetLength(uint64_t length) override;
    uint64_t Size() override;
    MemoryFileData* Clone() override;

    // Blocks that hold storage (for tests of the sparse layout).
    size_t CountAllocatedBlocks();

private:
    bool EnsureBlockCount(uint64_t count);
    uint8_t* AllocateBlock();

    MemLabelId m_BlocksLabel;
    uint64_t m_BlockSize;
    dynamic_array<uint8_t*> m_Blocks;
    uint64_t m_Length;
    Mutex m_Mutex;
};

class MemoryFile : public IFile
{
public:
    // Wraps `buffer` without copying and returns an entry whose close deletes the file.
    static FileEntryData CreateFileSystemEntry(MemLabelId label, FilePermission permission, void* buffer,
                                               uint64_t length, bool takeOwnership);

    // Takes a reference of `data`; with null, the file makes its own empty 8 KiB-block data under `label`.
    MemoryFile(MemLabelId label, MemoryFileData* data, FilePermission permission);
    ~MemoryFile() override;
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    bool IsOpen() const override { return m_Data != nullptr; }
    bool Close() override;
    bool Read(uint64_t position, uint64_t size, void* buffer, uint64_t* read) override;
    bool Read(uint64_t size, void* buffer, uint64_t* read) override;
    bool Write(uint64_t position, uint64_t size, const void* source, uint64_t* written) override;
    bool Write(uint64_t size, const void* source, uint64_t* written) override;
    // kFileOriginEnd counts back from the end; the end itself is a valid target.
    bool Seek(int64_t offset, FileOrigin origin) override;
    uint64_t Position() override { return m_Position; }
    bool SetLength(uint64_t length) override;
    uint64_t Size() override;
    bool Flush() override { return true; }

    MemoryFileData* GetData() const { return m_Data; }

private:
    MemoryFileData* m_Data;
    FilePermission m_Permission;
    MemLabelId m_Label;
    uint64_t m_Position;
};
