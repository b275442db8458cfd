/*
 * Keeps a tree of files and folders in memory as a flat map from lowered, mount-relative path to
 * node, so lookups ignore case while listings keep the given spelling. A node without data is a
 * folder, and the empty key is the root. Open hands out a MemoryFile holding its own reference to
 * the node's data, and Close drops it and then unlocks the node if nobody else holds that data.
 * The map and node fields are used under m_Mutex, while reads and writes on an open file go
 * straight to its data. Copies share data until one side is opened for writing.
 */
#include "Runtime/VirtualFileSystem/MemoryFileSystem.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/MemoryFile.h"

#include <cstring>

namespace memoryfs_detail
{
// Cuts every trailing slash, so "a/b//" and "a/b" give one key, and "/" becomes the empty string,
// which is the root's key.
core::string StripTrailingSlashes(const char* text)
{
    size_t length = strlen(text);
    while (length > 0 && text[length - 1] == '/')
        --length;
    return core::string(text, length, kMemFile);
}

core::string Lowered(const core::string& text)
{
    core::string lowered(text.c_str(), text.size(), kMemFile);
    ToLowerInplace(lowered);
    return lowered;
}
} // namespace memoryfs_detail

// The root is a node without data under the empty key. It lets the mount point itself be found and
// enumerated like other folders.
MemoryFileSystem::MemoryFileSystem(const char* mountPoint)
    : m_MountPoint(memoryfs_detail::StripTrailingSlashes(mountPoint != nullptr ? mountPoint : ""))
{
    m_Nodes.emplace(core::string(kMemFile), ORRERY_NEW(Node, kMemFile)(Node{nullptr, DateTime(), kFileLockUnlock, 0,
                                                                            false, core::string(kMemFile)}));
}

// DestroyNode erases the entry it is given, which is what ends this loop. Data still held by an
// open MemoryFile outlives the node through that file's reference.
MemoryFileSystem::~MemoryFileSystem()
{
    while (!m_Nodes.empty())
        DestroyNode(m_Nodes.begin());
}

core::string MemoryFileSystem::RelativeName(const char* path) const
{
    const char* rest = SkipPathPrefix(path != nullptr ? path : "", m_MountPoint.c_str(), m_MountPoint.size(), false);
    return memoryfs_detail::StripTrailingSlashes(rest);
}

// Needs no mutex, since it reads only the path and the mount point. Callers may therefore build
// keys before locking.
core::string MemoryFileSystem::NodeKey(const char* path) const
{
    return memoryfs_detail::Lowered(RelativeName(path));
}

// Call with m_Mutex held and use the result only while it stays held, because Delete and
// AtomicMove free nodes.
MemoryFileSystem::Node* MemoryFileSystem::FindNode(const core::string& key)
{
    NodeMap::iterator it = m_Nodes.find(key);
    return it != m_Nodes.end() ? it->second : nullptr;
}

// `asFolder` matters only for a new node; an existing one is returned whatever its kind, so
// callers check `data` themselves. Parent folders are not created.
MemoryFileSystem::Node* MemoryFileSystem::FindNodeOrCreate(const char* path, bool asFolder)
{
    const core::string name = RelativeName(path);
    const core::string key = memoryfs_detail::Lowered(name);
    if (Node* existing = FindNode(key))
        return existing;
    MemoryFileData* data = nullptr;
    if (!asFolder)
        data = ORRERY_NEW(MultiBlocksMemoryFileData, kMemFile)(kMemFile, MultiBlocksMemoryFileData::kDefaultBlockSize);
    // givenName is stored only when it differs from the key: "Tex/A.png" is kept beside the key
    // "tex/a.png", while "tex/a.png" leaves it empty. A later lookup with other capitals does not
    // change the first spelling.
    Node* node = ORRERY_NEW(Node, kMemFile)(
        Node{data, DateTime(), kFileLockUnlock, 0, false, name == key ? core::string(kMemFile) : name});
    m_Nodes.emplace(key, node);
    return node;
}

// Gives up only the node's own reference to the data. The iterator is invalid afterwards, so loops
// must step past it first.
void MemoryFileSystem::DestroyNode(NodeMap::iterator it)
{
    Node* node = it->second;
    if (node->data != nullptr)
        node->data->Release();
    ORRERY_DELETE(node, kMemFile);
    m_Nodes.erase(it);
}

const char* MemoryFileSystem::ListedName(const NodeMap::value_type& item) const
{
    return item.second->givenName.empty() ? item.first.c_str() : item.second->givenName.c_str();
}

// Write, read-write and append create a missing file and take the node exclusively; read needs an
// existing node that no writer holds. Write also empties the file, and append starts at its end.
bool MemoryFileSystem::Open(FileEntryData& entry, FilePermission permission, FileAutoBehavior)
{
    MemoryFile* file = nullptr;
    {
        Mutex::AutoLock lock(m_Mutex);
        if (permission == kFilePermissionWrite || permission == kFilePermissionReadWrite ||
            permission == kFilePermissionAppend)
        {
            Node* node = FindNodeOrCreate(entry.m_Path, false);
            if (node->data == nullptr || node->lockState == kFileLockExclusive)
                return false;
            // The flag decides this rather than the reference count, because open files also raise
            // the count. The clone must come before the MemoryFile is made, or the writer would
            // change the bytes of the other copy. That other node keeps its flag and clones at its
            // own next write.
            if (node->shared)
            {
                MemoryFileData* clone = node->data->Clone();
                if (clone == nullptr)
                    return false;
                node->data->Release();
                node->data = clone;
                node->shared = false;
            }
            node->lockState = kFileLockExclusive;
            file = ORRERY_NEW(MemoryFile, kMemFile)(kMemFile, node->data, permission);
            if (permission == kFilePermissionWrite)
                file->SetLength(0);
            else if (permission == kFilePermissionAppend && !file->Seek(0, kFileOriginEnd))
                file->Close();
            if (!file->IsOpen())
                node->lockState = kFileLockUnlock; // nothing holds the node open after all
        }
        else if (permission == kFilePermissionRead)
        {
            Node* node = FindNode(NodeKey(entry.m_Path));
            if (node == nullptr || (node->data != nullptr && node->lockState == kFileLockExclusive))
                return false;
            // Several readers may hold a node at once, since a shared state does not stop a
            // further read.
            node->lockState = kFileLockShared;
            file = ORRERY_NEW(MemoryFile, kMemFile)(kMemFile, node->data, permission);
        }
        else
        {
            return false;
        }
    }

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

// The file must be deleted before the count is tested. With two readers the count is 3: the first
// close leaves 2 and the node stays shared, the second leaves 1, the node's own reference, and
// unlocks it.
bool MemoryFileSystem::Close(FileEntryData& entry)
{
    if (entry.m_Handle != nullptr)
    {
        MemoryFile* file = static_cast<MemoryFile*>(entry_ifile::OpenFileOf(entry));
        ORRERY_DELETE(file, kMemFile);
        entry.m_LastError = kFileErrorNone;
        entry.m_Handle = nullptr;
    }
    Mutex::AutoLock lock(m_Mutex);
    Node* node = FindNode(NodeKey(entry.m_Path));
    if (node != nullptr && (node->data == nullptr || node->data->GetRefCount() == 1))
        node->lockState = kFileLockUnlock;
    return true;
}

// An open entry asks its own file, which works even after the node was deleted or moved; otherwise
// the path is looked up, and folders and missing nodes give 0.
uint64_t MemoryFileSystem::Size(FileEntryData& entry)
{
    if (IFile* file = entry_ifile::OpenFileOf(entry))
        return file->Size();
    Mutex::AutoLock lock(m_Mutex);
    Node* node = FindNode(NodeKey(entry.m_Path));
    return node != nullptr && node->data != nullptr ? node->data->Size() : 0;
}

// Matches the mount point anywhere in the path, unlike IsAbsoluteFilePath, which wants it at the
// start. An empty mount point handles nothing here.
bool MemoryFileSystem::CanHandle(const char* path) const
{
    return path != nullptr && !m_MountPoint.empty() && strstr(path, m_MountPoint.c_str()) != nullptr;
}

core::string MemoryFileSystem::ToAbsolute(const char* path) const
{
    return AppendPathName(m_MountPoint, core::string(path != nullptr ? path : ""));
}

bool MemoryFileSystem::IsAbsoluteFilePath(const char* path) const
{
    return path != nullptr && strncmp(path, m_MountPoint.c_str(), m_MountPoint.size()) == 0;
}

// `parent` is filled in either way; the result tells whether a node exists there. It can be false
// for an existing file, as files may be created without their folders.
bool MemoryFileSystem::Parent(const FileEntryData& entry, core::string& parent)
{
    parent = DeleteLastPathNameComponent(core::string(entry.m_Path));
    Mutex::AutoLock lock(m_Mutex);
    return FindNode(NodeKey(parent.c_str())) != nullptr;
}

// A backslash counts only when the path has no '/': "a/b\c" gives "b\c". The result points into
// the entry's path and lives no longer than it.
const char* MemoryFileSystem::Filename(const FileEntryData& entry)
{
    const char* slash = strrchr(entry.m_Path, '/');
    if (slash == nullptr)
        slash = strrchr(entry.m_Path, '\\');
    return slash != nullptr ? slash + 1 : entry.m_Path;
}

bool MemoryFileSystem::IsDir(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    Node* node = FindNode(NodeKey(entry.m_Path));
    return node != nullptr && node->data == nullptr;
}

bool MemoryFileSystem::IsHidden(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    Node* node = FindNode(NodeKey(entry.m_Path));
    return node != nullptr && (node->flags & kNodeFlagHidden) != 0;
}

DateTime MemoryFileSystem::LastModified(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    Node* node = FindNode(NodeKey(entry.m_Path));
    return node != nullptr ? node->lastModified : DateTime();
}

// Reports writers only; a file open for reading does not count as locked.
bool MemoryFileSystem::IsLocked(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    Node* node = FindNode(NodeKey(entry.m_Path));
    return node != nullptr && node->data != nullptr && node->lockState == kFileLockExclusive;
}

bool MemoryFileSystem::SetFlags(FileEntryData& entry, uint32_t mask, uint32_t flags)
{
    Mutex::AutoLock lock(m_Mutex);
    Node* node = FindNode(NodeKey(entry.m_Path));
    if (node == nullptr)
        return false;
    // Bits outside `mask` survive: flags 0101 with mask 0011 and new flags 0010 become 0110.
    // `flags` is not cut to the mask, so callers keep it within.
    node->flags = flags | (node->flags & ~mask);
    return true;
}

// Fails when the path is taken, by a folder as well as by a file.
bool MemoryFileSystem::CreateAsFile(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    if (FindNode(NodeKey(entry.m_Path)) != nullptr)
        return false;
    FindNodeOrCreate(entry.m_Path, false);
    return true;
}

bool MemoryFileSystem::CreateAsDir(FileEntryData& entry)
{
    const core::string path = StandardizePathName(core::string(entry.m_Path));
    Mutex::AutoLock lock(m_Mutex);
    if (FindNode(NodeKey(path.c_str())) != nullptr)
        return false;
    FindNodeOrCreate(path.c_str(), true);
    return true;
}

// The root cannot be deleted. Open files do not prevent deletion; they keep their data through
// their own references.
bool MemoryFileSystem::Delete(FileEntryData& entry, bool recursive)
{
    const core::string key = NodeKey(entry.m_Path);
    if (key.empty())
        return false;
    Mutex::AutoLock lock(m_Mutex);
    NodeMap::iterator it = m_Nodes.find(key);
    if (it == m_Nodes.end())
        return false;
    if (it->second->data == nullptr)
    {
        // Keys with the folder's key as prefix follow it directly; only those that
        // go on with '/' are inside it ("a.txt" and "ab" are siblings of "a").
        NodeMap::iterator next = std::next(it);
        NodeMap::iterator end = next;
        bool hasChildren = false;
        while (end != m_Nodes.end() && BeginsWith(end->first, key.c_str()))
        {
            hasChildren |= end->first[key.size()] == '/';
            ++end;
        }
        // Decided before anything is destroyed, so a refusal leaves the folder whole.
        if (hasChildren && !recursive)
            return false;
        while (next != end)
        {
            // Steps on before the erase, which invalidates only `current`. `it` and `end` stay
            // valid because neither is erased in this loop.
            NodeMap::iterator current = next++;
            if (current->first[key.size()] == '/')
                DestroyNode(current);
        }
    }
    DestroyNode(it);
    return true;
}

// Explicit locking is not supported and reports failure; lock states change through Open and
// Close.
bool MemoryFileSystem::Lock(FileEntryData&, FileLockMode)
{
    Mutex::AutoLock lock(m_Mutex);
    return false;
}

bool MemoryFileSystem::Touch(FileEntryData&)
{
    Mutex::AutoLock lock(m_Mutex);
    return false;
}

// Copies no bytes: both nodes end up referring to one data object, marked as shared. A source open
// for writing is refused.
bool MemoryFileSystem::Copy(FileEntryData& from, FileEntryData& to)
{
    Mutex::AutoLock lock(m_Mutex);
    Node* source = FindNode(NodeKey(from.m_Path));
    if (source == nullptr || source->data == nullptr || source->lockState == kFileLockExclusive)
        return false;
    // Asks for a folder so that a new node comes without data, sparing a block store that would be
    // released at once below.
    Node* destination = FindNodeOrCreate(to.m_Path, true);
    if (destination == source)
        return true;
    // A writer's close could never unlock a node whose data it no longer holds.
    if (destination->data != nullptr && destination->lockState == kFileLockExclusive)
        return false;
    if (destination->data != nullptr)
        destination->data->Release();
    destination->data = source->data;
    destination->data->AddRef();
    // Both sides clone before their next write, so neither write shows through the other.
    destination->shared = true;
    source->shared = true;
    return true;
}

// Moves a file, or a folder with all below it, by handing each node's data to a node under the new
// key. An existing file at the destination is replaced, an existing folder is refused. The lock
// checks on the nodes to be moved run before the first change, so these refusals leave the tree as
// it was.
bool MemoryFileSystem::AtomicMove(FileEntryData& from, FileEntryData& to)
{
    const core::string sourceKey = NodeKey(from.m_Path);
    if (sourceKey.empty())
        return false;
    const core::string destinationName = RelativeName(to.m_Path);
    const core::string destinationKey = memoryfs_detail::Lowered(destinationName);

    Mutex::AutoLock lock(m_Mutex);
    NodeMap::iterator sourceIt = m_Nodes.find(sourceKey);
    if (sourceIt == m_Nodes.end())
        return false;
    Node* destination = FindNode(destinationKey);
    if (destination != nullptr && destination->data == nullptr)
        return false;
    if (destination == sourceIt->second || (destination != nullptr && destination->lockState == kFileLockExclusive))
        return false;
    // A folder moved below itself would chase its own new nodes.
    core::string insideSource = sourceKey;
    insideSource += "/";
    if (BeginsWith(destinationKey, insideSource.c_str()))
        return false;

    // Keys are gathered first because the loop below adds and erases nodes, which would disturb a
    // walk over the map itself.
    dynamic_array<core::string> moving(kMemTempAlloc);
    moving.push_back(sourceKey);
    if (sourceIt->second->data == nullptr)
    {
        for (NodeMap::iterator it = std::next(sourceIt);
             it != m_Nodes.end() && BeginsWith(it->first, sourceKey.c_str()); ++it)
        {
            if (it->first[sourceKey.size()] != '/')
                continue;
            if (it->second->data != nullptr && it->second->lockState == kFileLockExclusive)
                return false;
            moving.push_back(it->first);
        }
    }
    else if (sourceIt->second->lockState == kFileLockExclusive)
    {
        return false;
    }

    for (size_t i = 0; i < moving.size(); ++i)
    {
        NodeMap::iterator it = m_Nodes.find(moving[i]);
        Node* moved = it->second;
        const char* oldName = ListedName(*it);
        core::string newName(destinationName.c_str(), destinationName.size(), kMemFile);
        // Swaps the leading folder and keeps the rest as spelled: moving "a" to "B" turns
        // "a/Tex.png" into "B/Tex.png", key "b/tex.png". For the source itself the rest is empty.
        // This relies on lowering not changing a name's length.
        newName += oldName + sourceKey.size();
        const core::string newKey = memoryfs_detail::Lowered(newName);

        Node* target = FindNode(newKey);
        if (target == nullptr)
        {
            target = ORRERY_NEW(Node, kMemFile)(Node{nullptr, DateTime(), kFileLockUnlock, 0, false,
                                                     newName == newKey ? core::string(kMemFile) : newName});
            m_Nodes.emplace(newKey, target);
        }
        else if (target->data != nullptr)
        {
            target->data->Release();
        }
        target->data = moved->data;
        target->lastModified = moved->lastModified;
        target->flags = moved->flags;
        target->shared = moved->shared;
        // The lock state travels with the data, so a file being read stays marked as shared under
        // its new name.
        target->lockState = moved->lockState;
        moved->data = nullptr; // handed over, not released
        DestroyNode(it);
    }
    return true;
}

// Lists what lies below `path`, with the mount point in front of each name when `path` itself
// began with it. A missing folder gives false, an empty one true with nothing added.
bool MemoryFileSystem::Enumerate(const char* path, FileEntryInfoList& list, bool recursive, void**,
                                 FileEnumerationFlag flags)
{
    const core::string key = NodeKey(path);
    const bool absolute = IsAbsoluteFilePath(path);

    Mutex::AutoLock lock(m_Mutex);
    NodeMap::iterator folder = m_Nodes.find(key);
    if (folder == m_Nodes.end())
        return false;
    // The empty root key sorts first, so starting after it reaches every other node.
    for (NodeMap::iterator it = std::next(folder); it != m_Nodes.end(); ++it)
    {
        const core::string& itemKey = it->first;
        const char* below;
        if (key.empty())
        {
            below = itemKey.c_str();
        }
        else
        {
            // Keys are sorted, so the first one without the prefix ends the folder's range.
            // Siblings such as "a.txt" beside "a" lie within that range and are only skipped.
            if (!BeginsWith(itemKey, key.c_str()))
                break;
            if (itemKey[key.size()] != '/')
                continue;
            below = itemKey.c_str() + key.size() + 1;
        }
        // A further slash means a deeper level: listing "a" shows "a/b" but passes over "a/b/c",
        // whose remainder is "b/c".
        if (!recursive && strchr(below, '/') != nullptr)
            continue;

        core::string listed(kMemTempAlloc);
        if (absolute)
        {
            listed = m_MountPoint;
            listed += "/";
        }
        listed += ListedName(*it);
        AppendFileEntryInfo(list, listed, it->second->data == nullptr, it->second->lastModified, flags, "Memory");
    }
    return true;
}

bool MemoryFileSystem::Exists(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    return FindNode(NodeKey(entry.m_Path)) != nullptr;
}
