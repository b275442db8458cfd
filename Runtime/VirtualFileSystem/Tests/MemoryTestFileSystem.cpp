/*
 * Serves files from an in-memory map, so tests need no disk and can count operations or make them
 * fail. Open finds or creates the string for a path and hangs an OpenFile on the entry, holding a
 * pointer to that string and a position. Reads, writes and seeks work through this handle until
 * Close deletes it, while Size, Exists and Delete look the path up in the maps. Both Read forms
 * share the positioned one, and both Write forms share WriteAt.
 */
#include "Runtime/VirtualFileSystem/Tests/MemoryTestFileSystem.h"

#include <cstring>

MemoryTestFileSystem::MemoryTestFileSystem(const char* prefix, const char* name) : m_Prefix(prefix), m_Name(name) {}

bool MemoryTestFileSystem::Open(FileEntryData& entry, FilePermission permission, FileAutoBehavior)
{
    // relaxed: plain event counts, read after the operations they count have finished.
    openAttempts.fetch_add(1, std::memory_order_relaxed);
    entry.m_Handler = entry.m_FileHandler = this;
    if (failOpens || folders.count(entry.m_Path) != 0)
    {
        entry.m_LastError = kFileErrorFailed;
        return false;
    }
    auto it = files.find(entry.m_Path);
    if (it == files.end())
    {
        if (permission == kFilePermissionRead)
        {
            entry.m_LastError = kFileErrorNotFound;
            return false;
        }
        // An existing file is opened with its content kept; nothing here truncates it.
        it = files.emplace(entry.m_Path, std::string()).first;
    }
    // The handle points into the map. Adding other files leaves map nodes in place, but erasing
    // this one would leave the pointer dangling, so close a file before deleting it.
    entry.m_Handle = new OpenFile{&it->second, 0};
    opens.fetch_add(1, std::memory_order_relaxed); // relaxed: an event count
    return true;
}

bool MemoryTestFileSystem::Read(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* read)
{
    reads.fetch_add(1, std::memory_order_relaxed); // relaxed: an event count
    OpenFile* file = static_cast<OpenFile*>(entry.m_Handle);
    // A position equal to the size passes and reads zero bytes. This check also keeps the
    // subtraction below from wrapping.
    if (file == nullptr || position > file->data->size())
        return false;
    const uint64_t available = file->data->size() - position;
    // With 10 bytes stored, a read of 5 at position 8 returns 2.
    const uint64_t count = size < available ? size : available;
    memcpy(buffer, file->data->data() + position, static_cast<size_t>(count));
    file->position = position + count;
    *read = count;
    return true;
}

bool MemoryTestFileSystem::Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* read)
{
    OpenFile* file = static_cast<OpenFile*>(entry.m_Handle);
    if (file == nullptr)
        return false;
    // Seek sets no upper bound, so the position may lie past the end. A sequential read there
    // succeeds with zero bytes, where the positioned form would fail.
    if (file->position > file->data->size())
    {
        *read = 0;
        return true;
    }
    return Read(entry, file->position, size, buffer, read);
}

bool MemoryTestFileSystem::WriteAt(OpenFile& file, uint64_t position, uint64_t size, const void* source,
                                   uint64_t* written)
{
    // The limit applies to each call separately. With a limit of 4, a 10-byte write stores 4 and
    // still returns true, so callers notice the short write only through the written count.
    const uint64_t count = size < writeLimit ? size : writeLimit;
    // Growing fills the gap with zeros: writing 2 bytes at 5 into a 3-byte file makes it 7 long,
    // with bytes 3 and 4 zero.
    if (file.data->size() < position + count)
        file.data->resize(static_cast<size_t>(position + count));
    memcpy(&(*file.data)[static_cast<size_t>(position)], source, static_cast<size_t>(count));
    file.position = position + count;
    *written = count;
    return true;
}

bool MemoryTestFileSystem::Write(FileEntryData& entry, uint64_t position, uint64_t size, const void* source,
                                 uint64_t* written)
{
    OpenFile* file = static_cast<OpenFile*>(entry.m_Handle);
    return file != nullptr && WriteAt(*file, position, size, source, written);
}

bool MemoryTestFileSystem::Write(FileEntryData& entry, uint64_t size, const void* source, uint64_t* written)
{
    OpenFile* file = static_cast<OpenFile*>(entry.m_Handle);
    // WriteAt moves the position for both forms, so a sequential write continues after the last
    // positioned one.
    return file != nullptr && WriteAt(*file, file->position, size, source, written);
}

bool MemoryTestFileSystem::Close(FileEntryData& entry)
{
    closes.fetch_add(1, std::memory_order_relaxed); // relaxed: an event count
    // The handle is freed even when failCloses is set, so a test of failing closes does not leak
    // it.
    delete static_cast<OpenFile*>(entry.m_Handle);
    entry.m_Handle = nullptr;
    return !failCloses;
}

bool MemoryTestFileSystem::Seek(FileEntryData& entry, int64_t offset, FileOrigin origin)
{
    OpenFile* file = static_cast<OpenFile*>(entry.m_Handle);
    if (file == nullptr)
        return false;
    // The offset is added to the base, so going back from the end takes a negative one: -3 on a
    // 10-byte file gives 7.
    const int64_t base = origin == kFileOriginCurrent ? int64_t(file->position)
                         : origin == kFileOriginEnd   ? int64_t(file->data->size())
                                                      : 0;
    if (base + offset < 0)
        return false;
    file->position = uint64_t(base + offset);
    return true;
}

uint64_t MemoryTestFileSystem::Position(FileEntryData& entry)
{
    OpenFile* file = static_cast<OpenFile*>(entry.m_Handle);
    return file != nullptr ? file->position : 0;
}

uint64_t MemoryTestFileSystem::Size(FileEntryData& entry)
{
    // Looked up by path, so the size is available without an open handle; a missing file and an
    // empty one both give 0.
    auto it = files.find(entry.m_Path);
    return it != files.end() ? it->second.size() : 0;
}

bool MemoryTestFileSystem::CanHandle(const char* path) const
{
    // An empty prefix compares zero characters and so matches every path.
    return strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0;
}

core::string MemoryTestFileSystem::ToAbsolute(const char* path) const
{
    if (IsAbsoluteFilePath(path))
        return core::string(path);
    core::string result = CurrentDirectory();
    // An empty path yields the current directory itself, without a trailing slash.
    if (path[0] != '\0')
    {
        result += "/";
        result += path;
    }
    return result;
}

bool MemoryTestFileSystem::IsAbsoluteFilePath(const char* path) const
{
    return m_Prefix.empty() ? path[0] == '/' : CanHandle(path);
}

bool MemoryTestFileSystem::CreateAsDir(FileEntryData& entry)
{
    // Inserting a folder that already exists reports failure.
    return !failCreateDir && folders.insert(entry.m_Path).second;
}

bool MemoryTestFileSystem::Delete(FileEntryData& entry, bool)
{
    // Recorded before the lookup, so requests for missing paths are listed too.
    deleted.push_back(entry.m_Path);
    // The sum makes both erases run. Only the exact path is removed; files below a folder stay.
    return files.erase(entry.m_Path) + folders.erase(entry.m_Path) != 0;
}

bool MemoryTestFileSystem::Lock(FileEntryData& entry, FileLockMode mode)
{
    // Locking goes through Open, so it is counted, obeys failOpens, may create the file and needs
    // a Close to free the handle.
    return mode != kFileLockUnlock && Open(entry, kFilePermissionReadWrite, kFileAutoBehaviorNone);
}

bool MemoryTestFileSystem::Enumerate(const char* path, FileEntryInfoList& list, bool, void**, FileEnumerationFlag flags)
{
    // The added slash keeps "/Data" from matching "/Database/x".
    const std::string prefix = std::string(path) + "/";
    bool any = false;
    for (const auto& item : files)
    {
        if (item.first.compare(0, prefix.size(), prefix) != 0 ||
            IsSkippedByEnumerationFlags(item.first.c_str(), false, false, flags))
            continue;
        FileEntryInfo& info = list.emplace_back();
        strncpy(info.path, item.first.c_str(), sizeof(info.path) - 1);
        // strncpy writes no terminator when the path fills the buffer, so longer paths are cut and
        // ended here.
        info.path[sizeof(info.path) - 1] = '\0';
        any = true;
    }
    return any;
}

bool MemoryTestFileSystem::Exists(FileEntryData& entry)
{
    return files.count(entry.m_Path) != 0 || folders.count(entry.m_Path) != 0;
}
