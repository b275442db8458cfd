#pragma once
// A read-only IFile over bytes the caller keeps alive, for parsing archive tables
// that sit in memory (a decompressed blocks info, the leading bytes of a stream).
//
//   FileAccessor file;
//   if (archive_detail::OpenBytes(file, bytes, size)) ArchiveStorageHeader::ReadBlocksInfo(file, info);
//   // the accessor's Close (or destructor) frees the file object
#include "Runtime/VirtualFileSystem/FileSystem.h"

#include <cstring>

namespace archive_detail
{

class ArchiveBytesFile : public IFile
{
public:
    ArchiveBytesFile(const void* bytes, uint64_t size) : m_Bytes(static_cast<const uint8_t*>(bytes)), m_Size(size) {}

    bool IsOpen() const override { return true; }
    bool Close() override { return true; }
    bool Read(uint64_t position, uint64_t size, void* buffer, uint64_t* read) override
    {
        const uint64_t count = position >= m_Size ? 0 : (size < m_Size - position ? size : m_Size - position);
        if (count != 0)
            memcpy(buffer, m_Bytes + position, count);
        m_Position = position + count;
        *read = count;
        return position <= m_Size;
    }
    bool Read(uint64_t size, void* buffer, uint64_t* read) override { return Read(m_Position, size, buffer, read); }
    bool Write(uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(uint64_t, const void*, uint64_t*) override { return false; }
    bool Seek(int64_t offset, FileOrigin origin) override
    {
        const int64_t base = origin == kFileOriginEnd ? static_cast<int64_t>(m_Size)
                             : origin == kFileOriginCurrent ? static_cast<int64_t>(m_Position)
                                                            : 0;
        const int64_t target = origin == kFileOriginEnd ? base - offset : base + offset;
        if (target < 0 || static_cast<uint64_t>(target) > m_Size)
            return false;
        m_Position = static_cast<uint64_t>(target);
        return true;
    }
    uint64_t Position() override { return m_Position; }
    bool SetLength(uint64_t) override { return false; }
    uint64_t Size() override { return m_Size; }
    bool Flush() override { return true; }

private:
    const uint8_t* m_Bytes;
    uint64_t m_Size;
    uint64_t m_Position = 0;
};

inline bool OpenBytes(FileAccessor& file, const void* bytes, uint64_t size)
{
    IFile* object = ORRERY_NEW(ArchiveBytesFile, kMemFile)(bytes, size);
    return file.Open(IFileAdapter::CreateFileSystemEntry(kMemFile, object, true), kFilePermissionRead);
}

} // namespace archive_detail
