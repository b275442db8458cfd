// Streams, path name spaces, id conversions, queries, unpersisting and unloading.
// Loading and integration are in PersistentManagerLoading.cpp.
#include "Runtime/Serialize/PersistentManager.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cstring>

// The position here is also the index into ResourceImageGroup::resourceImages when
// GetStreamNameSpaceInternal attaches the images found beside a serialized file.
const char* const kResourceImageExtensions[3] = {"resG", "res", "resS"};

namespace persistent_manager_detail
{
PersistentManager* g_PersistentManager = nullptr;

// Serialized files are read through 7168-byte cache blocks.
constexpr size_t kSerializedFileCacheSize = 7168;

// Tested against the registered path name, before any remap, because the absolute path a remap
// yields need not carry this name.
bool IsBuiltinResourcesPath(const core::string& path)
{
    return StrICmp(path.c_str(), "library/orrery default resources") == 0 ||
           StrICmp(path.c_str(), "library/orrery editor resources") == 0;
}

// True when a path has a ".." component (split at either slash).
bool HasParentStep(const core::string& path)
{
    size_t componentLength = 0;
    bool onlyDots = true;
    for (size_t i = 0; i <= path.size(); ++i)
    {
        // The loop runs one step past the end and reads a made-up slash there, so the last
        // component is checked too: for "x/.." the step at i = 4 sees two dots and returns true.
        const char c = i < path.size() ? path[i] : '/';
        if (c == '/' || c == '\\')
        {
            // Only a component of exactly two dots counts. "..." has length 3, "a." holds another
            // character, and the empty component of a double slash has length 0.
            if (onlyDots && componentLength == 2)
                return true;
            componentLength = 0;
            onlyDots = true;
            continue;
        }
        ++componentLength;
        onlyDots = onlyDots && c == '.';
    }
    return false;
}

// A file's external references name files of the player's data: relative names (resolved in
// the data folder or the mounted archive) or absolute paths inside the referring file's own
// folder. Anything else, or any ".." step, would open files the player was never given.
bool LeavesThePlayerData(const core::string& path, const core::string& referringFolder)
{
    if (path.empty())
        return false;
    if (HasParentStep(path))
        return true;
    if (path[0] != '/' && path[0] != '\\' && path[0] != '~')
        return false;
    // The folder must match as a whole component with a name after it. With "/data/game" (n = 10),
    // "/data/game/a.res" has a slash at index 10 and is accepted, while "/data/gamers/x" has an
    // "r" there and is refused. The length test comes first, so path[n] is in range.
    const size_t n = referringFolder.size();
    return n == 0 || path.size() <= n + 1 || std::strncmp(path.c_str(), referringFolder.c_str(), n) != 0 ||
           path[n] != '/';
}

// An empty stream for indices that do not exist, so that callers get "no file".
StreamNameSpace& EmptyStream()
{
    // Reset on each call because callers get a writable reference. They all share this one object,
    // so nothing stored in it lasts beyond the next request for a missing index.
    static StreamNameSpace s_Empty;
    s_Empty = StreamNameSpace();
    return s_Empty;
}
} // namespace persistent_manager_detail

// Strict less-than without regard to case, so spellings that differ only in case count as the same
// key in a container ordered by it.
bool PersistentManager::CompareStringInsensitive::operator()(const core::string& a, const core::string& b) const
{
    return StrICmp(a.c_str(), b.c_str()) < 0;
}

// Both active name spaces start at -1, meaning none. Until one is set, reference conversions that
// rely on it give instance ID 0 or an empty local identifier.
PersistentManager::PersistentManager(MemLabelId label)
    : m_Label(label), m_Streams(kMemSerialization), m_Remapper(ORRERY_NEW(Remapper, kMemSerialization)()),
      m_ActiveReadNameSpace(-1), m_ActiveWriteNameSpace(-1), m_ThreadedObjectActivationQueue(kMemSerialization)
{
}

// The derived class's part is already destroyed here, so path names can no longer be looked up.
// The loop therefore works on the stream slots alone.
PersistentManager::~PersistentManager()
{
    Mutex::AutoLock lock(m_Mutex);
    for (size_t i = 0; i < m_Streams.size(); ++i)
        CleanupStream(m_Streams[i], true);
    ORRERY_DELETE(m_Remapper, kMemSerialization);
    m_Remapper = nullptr;
}

// The three arrays share one index, the global file index, and must grow together. The derived
// class calls this once for each path it registers, which keeps its path list in step as well.
void PersistentManager::AddStream()
{
    m_Streams.push_back(StreamNameSpace());
    m_GlobalToLocalNameSpace.push_back(IndexMap());
    m_LocalToGlobalNameSpace.push_back(IndexMap());
}

// Overwrites an existing entry. If external references 1 and 3 of a file resolve to the same
// global file, both local indices lead to it, but the way back from global to local keeps 3.
void PersistentManager::SetIndex(IndexMap& map, int key, int value)
{
    IndexMap::iterator found = map.find(key);
    if (found != map.end())
        found->second = value;
    else
        map.insert_one(std::make_pair(key, value));
}

// A linear search. A null list means nothing was destroyed, since the list is allocated on the
// first destroyed object.
bool PersistentManager::IsDestroyed(const StreamNameSpace& stream, int64_t localIdentifier)
{
    if (stream.destroyedObjects == nullptr)
        return false;
    const dynamic_array<int64_t>& destroyed = *stream.destroyedObjects;
    return std::find(destroyed.begin(), destroyed.end(), localIdentifier) != destroyed.end();
}

// Path remaps.

void PersistentManager::SetPathRemap(const core::string& path, const core::string& target)
{
    Mutex::AutoLock lock(m_Mutex);
    // An empty target removes the remap, after which the path is resolved by the ordinary rules
    // again.
    if (target.empty())
    {
        m_PathRemaps.erase_one(path);
        return;
    }
    m_PathRemaps.insert_one(std::make_pair(path, target));
}

// A remap target is returned as it was registered, without passing through PathToAbsolutePath, so
// it must already be a path that can be opened.
core::string PersistentManager::RemapToAbsolutePath(const core::string& path)
{
    Mutex::AutoLock lock(m_Mutex);
    PathRemaps::iterator found = m_PathRemaps.find(path);
    if (found != m_PathRemaps.end())
        return found->second;
    return PathToAbsolutePath(path);
}

// Streams.

StreamNameSpace& PersistentManager::GetStreamNameSpaceInternal(int index)
{
    if (index < 0 || size_t(index) >= m_Streams.size())
        return persistent_manager_detail::EmptyStream();
    // An open stream is returned at once. The reference points into m_Streams, so it must not be
    // kept across a call that may register a new path.
    if (m_Streams[index].stream != nullptr)
        return m_Streams[index];

    // The first use opens the file. Each early return from here on leaves the stream null, so a
    // later call tries again, for example once the file exists on disk.
    const core::string pathName = PathIDToPathNameInternal(index);
    if (pathName.empty())
        return m_Streams[index];
    const core::string absolutePath = RemapToAbsolutePath(pathName);
    if (!IsFileCreated(absolutePath))
        return m_Streams[index];

    const uint32_t flags =
        persistent_manager_detail::IsBuiltinResourcesPath(pathName) ? uint32_t(kIsBuiltinResourcesFile) : 0u;
    SerializedFile* file = ORRERY_NEW(SerializedFile, kMemSerialization)(kMemSerialization);
    ResourceImageGroup images;
    // "resS" images stream their data on demand and are not attached here.
    for (int i = 0; i < 2; ++i)
    {
        const core::string imagePath = AppendPathNameExtension(absolutePath, kResourceImageExtensions[i]);
        if (IsFileCreated(imagePath))
            images.resourceImages[i] = ORRERY_NEW(ResourceImage, kMemResource)(imagePath);
    }
    const int result = file->InitializeRead(absolutePath, images, persistent_manager_detail::kSerializedFileCacheSize,
                                            false, flags, 0, -1);
    // Stored before the result is checked, so that GetLoadErrorMessageFromPath can explain a
    // failed load afterwards.
    m_Streams[index].loadResult = result;
    if (result != kSerializedFileLoadSuccess)
    {
        file->Release();
        return m_Streams[index];
    }
    // The stream must be in its slot before PostLoadStreamNameSpace runs, because that method
    // fetches the file from there.
    m_Streams[index].stream = file;
    PostLoadStreamNameSpace(index);
    // Inserting the file's references may have grown the table.
    return m_Streams[index];
}

void PersistentManager::PostLoadStreamNameSpace(int index)
{
    // This refers to the file object itself and not to the slot in m_Streams, so it stays valid
    // when registering external files below makes the table grow.
    SerializedFile& file = *m_Streams[index].stream;
    // The maximum is kept, so the value does not drop when a file is loaded again with a lower
    // highest identifier.
    m_Streams[index].highestLocalIdentifier = std::max(m_Streams[index].highestLocalIdentifier, file.GetHighestID());

    const std::vector<FileIdentifier>& externals = file.GetExternalRefs();
    const core::string referringFolder = DeleteLastPathNameComponent(file.GetPathName());
    for (size_t i = 0; i < externals.size(); ++i)
    {
        // Local index 0 means the file itself, so external references count from 1. The number
        // comes from the position in the list, so an entry skipped below does not shift the ones
        // after it: if reference 1 is refused, the next one is still 2.
        const int localIndex = int(i + 1);
        // Built-in resources are named by their remap keys, which stay allowed.
        const core::string& refPath = externals[i].pathName;
        if (persistent_manager_detail::LeavesThePlayerData(refPath, referringFolder) &&
            m_PathRemaps.find(refPath) == m_PathRemaps.end())
        {
            // Left out of the table: objects behind it read as missing.
            ErrorString(Format("The serialized file '%s' refers to '%s', outside the player's data; the reference is "
                               "ignored.",
                               PathIDToPathNameInternal(index).c_str(), refPath.c_str())
                            .c_str());
            continue;
        }
        // Registers the path without opening that file; it is opened when its own stream is first
        // asked for. The index maps are looked up anew afterwards because registering may have
        // grown their arrays.
        const int globalIndex = InsertFileIdentifierInternal(externals[i], true);
        if (globalIndex < 0)
            continue;
        SetIndex(m_GlobalToLocalNameSpace[index], globalIndex, localIndex);
        SetIndex(m_LocalToGlobalNameSpace[index], localIndex, globalIndex);
    }
    // Done after the loop so that it wins: a file that lists itself as an external reference is
    // still written with local index 0.
    SetIndex(m_GlobalToLocalNameSpace[index], index, 0);
    SetIndex(m_LocalToGlobalNameSpace[index], 0, index);
}

// Takes no lock itself, so the caller must hold m_Mutex. The path is registered even when no file
// can be opened for it, and the result is then null.
SerializedFile* PersistentManager::GetSerializedFileInternal(const core::string& path)
{
    const int index = InsertPathNameInternal(path, true);
    if (index < 0)
        return nullptr;
    return GetStreamNameSpaceInternal(index).stream;
}

bool PersistentManager::HasMemoryOrCachedSerializedFile(const core::string& path)
{
    // The resident files have a mutex of their own, so this query does not wait for m_Mutex.
    // UnloadStream takes m_Mutex first and this one second; code that needs both must keep that
    // order to avoid a deadlock.
    Mutex::AutoLock lock(m_ResidentFilesMutex);
    return m_ResidentFiles.find(path) != m_ResidentFiles.end();
}

core::string PersistentManager::GetLoadErrorMessageFromPath(const core::string& path)
{
    Mutex::AutoLock lock(m_Mutex);
    // Looks the path up without registering it. A path that was never registered is reported as an
    // unknown error, and any result other than the two tested below gives an empty string.
    const int index = InsertPathNameInternal(path, false);
    const int result = index >= 0 ? m_Streams[index].loadResult : kSerializedFileLoadError;
    if (result == kSerializedFileLoadVersionTooNew)
        return Format("Failed to load '%s' because its serialized file version is higher than what this version of "
                      "Orrery supports.",
                      path.c_str());
    if (result == kSerializedFileLoadError)
        return Format("Unknown error occurred while loading '%s'.", path.c_str());
    return core::string();
}

// Id remapping.

int PersistentManager::GetInstanceIDFromPathAndFileID(const core::string& path, int64_t localIdentifierInFile)
{
    Mutex::AutoLock lock(m_Mutex);
    const int index = InsertPathNameInternal(path, true);
    if (index < 0)
        return 0;
    // The file is not opened and the object is not checked, so an ID can be handed out for an
    // object that turns out to be missing.
    return m_Remapper->GetOrGenerateInstanceID(SerializedObjectIdentifier(index, localIdentifierInFile));
}

// Passes -1, which selects the name space being read at the moment.
void PersistentManager::LocalSerializedObjectIdentifierToInstanceIDInternal(
    const LocalSerializedObjectIdentifier& local, int& instanceID)
{
    LocalSerializedObjectIdentifierToInstanceIDInternal(-1, local, instanceID);
}

void PersistentManager::LocalSerializedObjectIdentifierToInstanceIDInternal(
    int fileIndex, const LocalSerializedObjectIdentifier& local, int& instanceID)
{
    // The result is cleared first, so each early return below means a null reference. Local
    // identifier 0 is itself the null reference.
    instanceID = 0;
    if (local.localIdentifierInFile == 0)
        return;
    if (fileIndex == -1)
        fileIndex = m_ActiveReadNameSpace;
    if (fileIndex < 0 || size_t(fileIndex) >= m_LocalToGlobalNameSpace.size())
        return;

    // Index 0 needs no table. Suppose file 4 has global file 7 as its external reference 2: the
    // pair (2, 15) becomes object 15 of file 7, while (0, 15) is object 15 of file 4.
    int globalIndex = fileIndex;
    if (local.localSerializedFileIndex != 0)
    {
        const IndexMap& table = m_LocalToGlobalNameSpace[fileIndex];
        IndexMap::const_iterator found = table.find(local.localSerializedFileIndex);
        // This is where an external reference that was ignored at load ends up, so it reads as
        // null.
        if (found == table.end())
            return;
        globalIndex = found->second;
    }
    instanceID =
        m_Remapper->GetOrGenerateInstanceID(SerializedObjectIdentifier(globalIndex, local.localIdentifierInFile));
}

void PersistentManager::InstanceIDToLocalSerializedObjectIdentifierInternal(int instanceID,
                                                                            LocalSerializedObjectIdentifier& local)
{
    // Cleared first, so ID 0 and an ID unknown to the remapper are both written as a null
    // reference.
    local = LocalSerializedObjectIdentifier();
    if (instanceID == 0)
        return;
    SerializedObjectIdentifier identifier;
    if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return;
    GlobalToLocalSerializedFileIndexInternal(identifier, local);
}

void PersistentManager::GlobalToLocalSerializedFileIndexInternal(const SerializedObjectIdentifier& identifier,
                                                                 LocalSerializedObjectIdentifier& local)
{
    local = LocalSerializedObjectIdentifier();
    const int writeIndex = m_ActiveWriteNameSpace;
    // Without an active file to write into there is no table to number against, and the reference
    // stays empty.
    if (writeIndex < 0 || size_t(writeIndex) >= m_GlobalToLocalNameSpace.size())
        return;

    IndexMap::const_iterator found = m_GlobalToLocalNameSpace[writeIndex].find(identifier.serializedFileIndex);
    if (found != m_GlobalToLocalNameSpace[writeIndex].end())
    {
        local.localSerializedFileIndex = found->second;
        local.localIdentifierInFile = identifier.localIdentifierInFile;
        return;
    }

    SerializedFile* file = GetStreamNameSpaceInternal(writeIndex).stream;
    if (file == nullptr)
        return;
    // The target is new to this file, so it is added to the external references. The count after
    // adding is its local index: with two references before, it becomes 3, which matches the
    // numbering from 1 used at load.
    file->AddExternalRef(PathIDToFileIdentifierInternal(identifier.serializedFileIndex));
    const int localIndex = int(file->GetExternalRefs().size());
    // Both directions are recorded, so the next reference to the same file is found by the lookup
    // above and adds no second entry.
    SetIndex(m_GlobalToLocalNameSpace[writeIndex], identifier.serializedFileIndex, localIndex);
    SetIndex(m_LocalToGlobalNameSpace[writeIndex], localIndex, identifier.serializedFileIndex);
    local.localSerializedFileIndex = localIndex;
    local.localIdentifierInFile = identifier.localIdentifierInFile;
}

// The references of records are converted while the manager mutex is held by the
// reader; taking the recursive mutex again keeps other callers safe too.
void PersistentManager::InstanceIDToLocalSerializedObjectIdentifier(int instanceID,
                                                                    LocalSerializedObjectIdentifier& local)
{
    Mutex::AutoLock lock(m_Mutex);
    InstanceIDToLocalSerializedObjectIdentifierInternal(instanceID, local);
}

int PersistentManager::LocalSerializedObjectIdentifierToInstanceID(const LocalSerializedObjectIdentifier& local)
{
    Mutex::AutoLock lock(m_Mutex);
    int instanceID = 0;
    LocalSerializedObjectIdentifierToInstanceIDInternal(local, instanceID);
    return instanceID;
}

// Queries.

const Orrery::Type* PersistentManager::GetSerializedType(int instanceID)
{
    // The mutex is recursive, which the batch queries below depend on: they hold it over the whole
    // list and call this method for each ID.
    Mutex::AutoLock lock(m_Mutex);
    SerializedObjectIdentifier identifier;
    if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return nullptr;
    // May open the file, as asking for a stream does on first use. The object itself is not
    // created.
    SerializedFile* file = GetStreamNameSpaceInternal(identifier.serializedFileIndex).stream;
    return file != nullptr ? file->GetTypeIfExists(identifier.localIdentifierInFile) : nullptr;
}

void PersistentManager::GetSerializedTypes(const dynamic_array<int>& instanceIDs,
                                           dynamic_array<const Orrery::Type*>& types)
{
    Mutex::AutoLock lock(m_Mutex);
    // Unknown IDs add a null type, so the entries appended here stay in the order of instanceIDs.
    for (size_t i = 0; i < instanceIDs.size(); ++i)
        types.push_back(GetSerializedType(instanceIDs[i]));
}

void PersistentManager::GetSerializedTypesAndIdentifiers(const dynamic_array<int>& instanceIDs,
                                                         dynamic_array<const Orrery::Type*>& types,
                                                         dynamic_array<SerializedObjectIdentifier>& identifiers)
{
    Mutex::AutoLock lock(m_Mutex);
    for (size_t i = 0; i < instanceIDs.size(); ++i)
    {
        // Declared inside the loop so that nothing carries over from the previous ID. Both lists
        // grow by one entry per ID, known or not, and so stay parallel.
        SerializedObjectIdentifier identifier;
        m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceIDs[i], identifier);
        types.push_back(GetSerializedType(instanceIDs[i]));
        identifiers.push_back(identifier);
    }
}

void PersistentManager::GetAllFileIDs(const core::string& path, dynamic_array<int64_t>& localIdentifiers)
{
    Mutex::AutoLock lock(m_Mutex);
    const int index = InsertPathNameInternal(path, true);
    if (index < 0)
        return;
    const StreamNameSpace& stream = GetStreamNameSpaceInternal(index);
    if (stream.stream == nullptr)
        return;
    // Collected separately because localIdentifiers may already hold entries from the caller,
    // which must not be filtered; only identifiers that are not marked as destroyed are appended.
    dynamic_array<int64_t> all(kMemTempAlloc);
    stream.stream->GetAllFileIDs(all);
    for (size_t i = 0; i < all.size(); ++i)
    {
        if (!IsDestroyed(stream, all[i]))
            localIdentifiers.push_back(all[i]);
    }
}

void PersistentManager::GetAllFileIDsAndTypesFromPath(const core::string& path,
                                                      dynamic_array<int64_t>& localIdentifiers,
                                                      dynamic_array<const Orrery::Type*>& types)
{
    Mutex::AutoLock lock(m_Mutex);
    // Types are added only for the identifiers this call appends. With 3 entries already present
    // and 2 in the file, the loop covers positions 3 and 4.
    const size_t first = localIdentifiers.size();
    GetAllFileIDs(path, localIdentifiers);
    SerializedFile* file = GetSerializedFileInternal(path);
    for (size_t i = first; i < localIdentifiers.size(); ++i)
        types.push_back(file != nullptr ? file->GetTypeIfExists(localIdentifiers[i]) : nullptr);
}

SerializedFile* PersistentManager::GetSerializedFileInternalIfObjectAvailable(int fileIndex, int64_t localIdentifier)
{
    if (fileIndex < 0)
        return nullptr;
    // An object counts as available when its file opens, the file contains it, and it was not
    // destroyed through this manager. The file's own data does not change on destruction, so the
    // last test is needed.
    const StreamNameSpace& stream = GetStreamNameSpaceInternal(fileIndex);
    if (stream.stream == nullptr || !stream.stream->IsAvailable(localIdentifier) ||
        IsDestroyed(stream, localIdentifier))
        return nullptr;
    return stream.stream;
}

bool PersistentManager::IsObjectAvailable(int instanceID)
{
    Mutex::AutoLock lock(m_Mutex);
    SerializedObjectIdentifier identifier;
    if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return false;
    SerializedFile* file =
        GetSerializedFileInternalIfObjectAvailable(identifier.serializedFileIndex, identifier.localIdentifierInFile);
    if (file == nullptr)
        return false;
    const Orrery::Type* type = file->GetTypeIfExists(identifier.localIdentifierInFile);
    // An object whose type is unknown or abstract cannot be instantiated, so it is reported as
    // unavailable although the file contains it.
    return type != nullptr && !type->IsAbstract();
}

// Unpersisting.

void PersistentManager::MakeObjectUnpersistent(int instanceID, int mode)
{
    // Main thread, while objects are destroyed: the map is read without the lock.
    Object* object = Object::IDToPointer(instanceID);
    // A loaded object that is not persistent has nothing to undo. A null pointer goes on, because
    // an object that is not loaded can still have a mapping to remove.
    if (object != nullptr && !object->IsPersistent())
        return;

    Mutex::AutoLock lock(m_Mutex);
    // Must come before the mapping is removed, since DestroyFromFileInternal finds the file and
    // local identifier through it. In other modes the object stays available in its file.
    if (mode == kDestroyFromFile)
        DestroyFromFileInternal(instanceID);
    m_Remapper->Remove(instanceID);
    if (object != nullptr)
        object->SetIsPersistent(false);
}

void PersistentManager::DestroyFromFileInternal(int instanceID)
{
    SerializedObjectIdentifier identifier;
    if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return;
    // Opens the file if necessary, so destroying an object that was never loaded may load its
    // file. If it cannot be opened, nothing is recorded.
    StreamNameSpace& stream = GetStreamNameSpaceInternal(identifier.serializedFileIndex);
    if (stream.stream == nullptr)
        return;
    // Allocated on first use, with the label that CleanupStream passes when deleting it.
    if (stream.destroyedObjects == nullptr)
        stream.destroyedObjects = ORRERY_NEW(dynamic_array<int64_t>, kMemSerialization)(kMemSerialization);
    // The object is hidden by this entry and not erased from the file, so the entry has to outlive
    // any reload that should keep it hidden.
    stream.destroyedObjects->push_back(identifier.localIdentifierInFile);
}

// Unloading.

void PersistentManager::CleanupStream(StreamNameSpace& stream, bool cleanupDestroyed)
{
    // When cleanupDestroyed is false the list stays in the slot, and objects destroyed earlier
    // remain hidden after the file is opened again.
    if (cleanupDestroyed && stream.destroyedObjects != nullptr)
    {
        ORRERY_DELETE(stream.destroyedObjects, kMemSerialization);
        stream.destroyedObjects = nullptr;
    }
    if (stream.stream != nullptr)
    {
        // The manager gives up its reference and clears the pointer, which makes
        // GetStreamNameSpaceInternal reopen the file on the next request.
        stream.stream->Release();
        stream.stream = nullptr;
    }
}

void PersistentManager::UnloadStream(const core::string& path, bool cleanupDestroyed)
{
    Mutex::AutoLock lock(m_Mutex);
    // An unknown path is not registered just to be unloaded.
    const int index = InsertPathNameInternal(path, false);
    if (index < 0 || m_Streams[index].stream == nullptr)
        return;
    CleanupStream(m_Streams[index], cleanupDestroyed);
    // The tables describe the loaded file's references and are rebuilt when it is opened again.
    // The slot and its path keep their index, so identifiers that hold that index still name the
    // same file.
    m_GlobalToLocalNameSpace[index].clear();
    m_LocalToGlobalNameSpace[index].clear();

    Mutex::AutoLock residentLock(m_ResidentFilesMutex);
    m_ResidentFiles.erase(path);
}

void PersistentManager::UnloadNonDirtyStreams()
{
    Mutex::AutoLock lock(m_Mutex);
    int unloaded = 0;
    int kept = 0;
    for (size_t i = 0; i < m_Streams.size(); ++i)
    {
        StreamNameSpace& stream = m_Streams[i];
        if (stream.stream == nullptr)
            continue;
        // Destroyed objects are remembered per stream: such a stream must stay.
        if (stream.destroyedObjects != nullptr && !stream.destroyedObjects->empty())
        {
            ++kept;
            continue;
        }
        // Reached with either no destroyed list or an empty one, so passing true loses no record
        // of a destroyed object.
        CleanupStream(stream, true);
        m_GlobalToLocalNameSpace[i].clear();
        m_LocalToGlobalNameSpace[i].clear();
        ++unloaded;
    }
    // With three open files, one of them holding a destroyed object, this prints 2 unloaded and 1
    // still loaded. Slots without a stream are not counted.
    printf_console("Unloading %d Unused Serialized files (Serialized files now loaded: %d)\n", unloaded, kept);
}

// Path name spaces.

PathNamePersistentManager::PathNamePersistentManager(MemLabelId label) : PersistentManager(label) {}

PathNamePersistentManager::~PathNamePersistentManager() {}

int PathNamePersistentManager::InsertPathNameInternal(const core::string& path, bool create)
{
    // The lowercase key makes "Data/Level0" and "data/level0" one file with one index. The
    // spelling registered first is kept in m_PathNames and is the one used to open the file.
    const core::string key = ToLowerASCII(path);
    PathToIndex::iterator found = m_PathToIndex.find(key);
    if (found != m_PathToIndex.end())
        return found->second;
    if (!create)
        return -1;
    // The new index is the current path count. It also fits the stream and index tables because
    // AddStream extends them by one slot in the same call; paths are not removed, so an index
    // keeps its meaning.
    const int index = int(m_PathNames.size());
    m_PathToIndex.insert(std::make_pair(key, index));
    m_PathNames.push_back(path);
    AddStream();
    return index;
}

int PathNamePersistentManager::InsertFileIdentifierInternal(const FileIdentifier& identifier, bool create)
{
    // Files are told apart by path name alone here; other fields of the identifier are not looked
    // at.
    return InsertPathNameInternal(identifier.pathName, create);
}

core::string PathNamePersistentManager::PathIDToPathNameInternal(int index)
{
    // An invalid index gives an empty name, which GetStreamNameSpaceInternal treats as having no
    // file to open.
    if (index < 0 || size_t(index) >= m_PathNames.size())
        return core::string();
    return m_PathNames[index];
}

FileIdentifier PathNamePersistentManager::PathIDToFileIdentifierInternal(int index)
{
    FileIdentifier identifier;
    identifier.pathName = PathIDToPathNameInternal(index);
    return identifier;
}

// The global instance.

void InitPathNamePersistentManager()
{
    // A second call leaves the existing manager in place, so pointers already handed out stay
    // valid.
    if (persistent_manager_detail::g_PersistentManager != nullptr)
    {
        ErrorString("The persistent manager exists already");
        return;
    }
    PersistentManager* manager = ORRERY_NEW(PathNamePersistentManager, kMemManager)(kMemManager);
    persistent_manager_detail::g_PersistentManager = manager;
    // The one manager serves both roles. CleanupPersistentManager has to withdraw both
    // registrations before deleting it.
    SetObjectPersistence(manager);
    SetGlobalManagerFiles(manager);
    SafeBinaryRead::InitializeStdConverters();
}

PersistentManager* GetPersistentManager()
{
    // Null before InitPathNamePersistentManager and after CleanupPersistentManager.
    return persistent_manager_detail::g_PersistentManager;
}

void CleanupPersistentManager()
{
    PersistentManager* manager = persistent_manager_detail::g_PersistentManager;
    if (manager == nullptr)
        return;
    // Each registration is cleared only if it still points to this manager, so one that was
    // replaced in the meantime is left alone.
    if (GetObjectPersistence() == manager)
        SetObjectPersistence(nullptr);
    if (GetGlobalManagerFiles() == manager)
        SetGlobalManagerFiles(nullptr);
    // Cleared before the delete, so code that runs during destruction gets null and not a
    // half-destroyed manager. Afterwards a new manager can be created.
    persistent_manager_detail::g_PersistentManager = nullptr;
    ORRERY_DELETE(manager, kMemManager);
}
