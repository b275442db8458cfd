#include "Runtime/VirtualFileSystem/ArchiveFileSystem.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/ArchiveStorageReader.h"

#include <cstring>

namespace archivefs_detail
{
core::string WithoutTrailingSlashes(const char* text, MemLabelId label)
{
    size_t length = strlen(text);
    while (length > 0 && text[length - 1] == '/')
        --length;
    return core::string(text, length, label);
}
} // namespace archivefs_detail

// ---------------------------------------------------------------------------
// ArchiveReadFile

ArchiveReadFile::ArchiveReadFile(ArchiveStorageReader* reader, const ArchiveStorageHeader::Node& node)
    : m_Reader(reader), m_Node(node), m_Position(0)
{
    m_Reader->AddRef();
    if (!m_Reader->MakeStorageUsed())
    {
        m_Reader->Release();
        m_Reader = nullptr;
    }
}

ArchiveReadFile::~ArchiveReadFile()
{
    Close();
}

bool ArchiveReadFile::Close()
{
    if (m_Reader != nullptr)
    {
        m_Reader->MakeStorageUnused();
        m_Reader->Release();
        m_Reader = nullptr;
    }
    return true;
}

bool ArchiveReadFile::Read(uint64_t position, uint64_t size, void* buffer, uint64_t* read)
{
    if (read != nullptr)
        *read = 0;
    if (m_Reader == nullptr || position > m_Node.size)
        return false;
    const uint64_t wanted = size < m_Node.size - position ? size : m_Node.size - position;
    uint64_t streamOffset;
    if (__builtin_add_overflow(m_Node.offset, position, &streamOffset))
        return false;
    if (wanted == 0)
    {
        // At the node's end: nothing to read, which is not a failure even when the
        // node ends the archive's data stream.
        m_Position = position;
        return true;
    }
    uint64_t count = 0;
    const bool ok = m_Reader->Read(streamOffset, wanted, buffer, &count);
    if (!ok)
        count = 0;
    m_Position = position + count;
    if (read != nullptr)
        *read = count;
    return ok;
}

bool ArchiveReadFile::Read(uint64_t size, void* buffer, uint64_t* read)
{
    return Read(m_Position, size, buffer, read);
}

bool ArchiveReadFile::Seek(int64_t offset, FileOrigin origin)
{
    uint64_t target;
    if (!ResolveSeekTarget(m_Position, m_Node.size, offset, origin, target) || target >= m_Node.size)
        return false;
    m_Position = target;
    return true;
}

// ---------------------------------------------------------------------------
// ArchiveFileSystem

ArchiveFileSystem::ArchiveFileSystem(MemLabelId label, const char* mountPath)
    : m_Label(label),
      m_MountPath(archivefs_detail::WithoutTrailingSlashes(mountPath != nullptr ? mountPath : "", label)),
      m_Readers(label), m_Archives(label)
{
}

ArchiveFileSystem::~ArchiveFileSystem()
{
    // Readers with items still open live on until those close.
    for (auto it = m_Archives.begin(); it != m_Archives.end(); ++it)
        it->second->Release();
}

bool ArchiveFileSystem::MountArchive(const char* archivePath, const char* prefix)
{
    if (archivePath == nullptr)
        return false;
    ArchiveStorageReader* reader = ORRERY_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
    if (reader->Initialize(archivePath, 0) != 0)
    {
        reader->Release();
        return false;
    }
    reader->SetMountPrefix(prefix);

    bool mounted;
    {
        Mutex::AutoLock lock(m_Mutex);
        mounted = m_Archives.insert(core::string(archivePath, strlen(archivePath), m_Label), reader).second;
        if (mounted)
        {
            reader->SetArchiveFolder(DeleteLastPathNameComponent(core::string(archivePath)));
            m_Readers.push_back(reader);
            const dynamic_array<ArchiveStorageHeader::Node>& nodes = reader->GetDirectoryInfo().nodes;
            for (size_t i = 0; i < nodes.size(); ++i)
            {
                core::string key(reader->GetMountPrefix().c_str(), reader->GetMountPrefix().size(), m_Label);
                key += nodes[i].path;
                // A later node with an equal key replaces the earlier one.
                m_Items[key] = ArchiveItem{reader, nodes[i]};
            }
        }
    }
    // Outside the mutex: the reader holds its file mutex while it opens or closes the
    // archive file through the handlers, this one included, so the mutex comes second.
    reader->MakeStorageUnused();
    if (!mounted)
        reader->Release();
    return mounted;
}

const char* ArchiveFileSystem::LocalPath(const char* path) const
{
    if (path == nullptr)
        return "";
    const char* local = path;
    if (BeginsWith(path, m_MountPath.c_str()))
    {
        local = path + m_MountPath.size();
    }
    else
    {
        for (size_t i = 0; i < m_Readers.size(); ++i)
        {
            const core::string& folder = m_Readers[i]->GetArchiveFolder();
            if (BeginsWith(path, folder.c_str()))
            {
                local = path + folder.size();
                break;
            }
        }
    }
    return *local == '/' ? local + 1 : local;
}

const ArchiveFileSystem::ArchiveItem* ArchiveFileSystem::FindItem(const char* path) const
{
    ItemMap::const_iterator it = m_Items.find(core::string(LocalPath(path), kMemTempAlloc));
    return it != m_Items.end() ? &it->second : nullptr;
}

bool ArchiveFileSystem::CanHandle(const char* path) const
{
    if (path == nullptr)
        return false;
    if (BeginsWith(path, m_MountPath.c_str()))
        return true;
    for (size_t i = 0; i < m_Readers.size(); ++i)
    {
        if (BeginsWith(path, m_Readers[i]->GetArchiveFolder().c_str()))
            return true;
    }
    return false;
}

core::string ArchiveFileSystem::ToAbsolute(const char* path) const
{
    return AppendPathName(m_MountPath, core::string(path != nullptr ? path : ""));
}

bool ArchiveFileSystem::Open(FileEntryData& entry, FilePermission permission, FileAutoBehavior)
{
    if (permission != kFilePermissionRead)
        return false;
    ArchiveItem found;
    {
        Mutex::AutoLock lock(m_Mutex);
        const ArchiveItem* item = FindItem(entry.m_Path);
        if (item == nullptr)
            return false;
        found = *item;
    }
    // Opened outside the mutex: reopening the archive file may resolve its path through
    // this handler again. The reader stays alive, as archives are never unmounted.
    ArchiveReadFile* file = ORRERY_NEW(ArchiveReadFile, kMemFile)(found.reader, found.node);
    if (!file->IsOpen())
    {
        ORRERY_DELETE(file, kMemFile);
        entry.m_LastError = kFileErrorFailed;
        return false;
    }
    entry.m_Handle = static_cast<IFile*>(file); // read back as IFile* by entry_ifile
    entry.m_Handler = entry.m_FileHandler = this;
    return true;
}

bool ArchiveFileSystem::Close(FileEntryData& entry)
{
    if (entry.m_Handle == nullptr)
        return false;
    ArchiveReadFile* file = static_cast<ArchiveReadFile*>(entry_ifile::OpenFileOf(entry));
    ORRERY_DELETE(file, kMemFile);
    entry.m_LastError = kFileErrorNone;
    entry.m_Handle = nullptr;
    return true;
}

uint64_t ArchiveFileSystem::Size(FileEntryData& entry)
{
    if (IFile* file = entry_ifile::OpenFileOf(entry))
        return file->Size();
    Mutex::AutoLock lock(m_Mutex);
    const ArchiveItem* item = FindItem(entry.m_Path);
    return item != nullptr ? item->node.size : 0;
}

bool ArchiveFileSystem::Parent(const FileEntryData& entry, core::string& parent)
{
    parent = DeleteLastPathNameComponent(core::string(entry.m_Path));
    Mutex::AutoLock lock(m_Mutex);
    return FindItem(parent.c_str()) != nullptr;
}

bool ArchiveFileSystem::IsDir(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    const ArchiveItem* item = FindItem(entry.m_Path);
    return item != nullptr && (item->node.flags & ArchiveStorageHeader::kArchiveNodeDirectory) != 0;
}

bool ArchiveFileSystem::Exists(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    return FindItem(entry.m_Path) != nullptr;
}

bool ArchiveFileSystem::Enumerate(const char* path, FileEntryInfoList& list, bool recursive, void**,
                                  FileEnumerationFlag flags)
{
    const core::string key = archivefs_detail::WithoutTrailingSlashes(LocalPath(path), kMemTempAlloc);
    const bool absolute = IsAbsoluteFilePath(path);

    Mutex::AutoLock lock(m_Mutex);
    if (m_Items.empty())
        return false;
    ItemMap::const_iterator it = m_Items.begin();
    if (!key.empty())
    {
        it = m_Items.find(key);
        if (it == m_Items.end())
            return false;
        ++it;
    }
    for (; it != m_Items.end(); ++it)
    {
        const core::string& itemKey = it->first;
        const char* below = itemKey.c_str();
        if (!key.empty())
        {
            if (!BeginsWith(itemKey.c_str(), key.c_str()))
                break;
            if (itemKey[key.size()] != '/')
                continue; // a sibling whose name merely begins with the folder's
            below = itemKey.c_str() + key.size() + 1;
        }
        if (!recursive && strchr(below, '/') != nullptr)
            continue;

        core::string listed(kMemTempAlloc);
        if (absolute && !it->second.reader->GetArchiveFolder().empty())
        {
            listed = it->second.reader->GetArchiveFolder();
            listed += "/";
        }
        listed += itemKey;
        AppendFileEntryInfo(list, listed, (it->second.node.flags & ArchiveStorageHeader::kArchiveNodeDirectory) != 0,
                            DateTime(), flags, "Archive");
    }
    return true;
}
