/*
 * Keeps folders of generated data on disk within a size limit, using an in-memory index of the
 * folders ordered by last use. A manager made on first use owns the caches and starts each one by
 * reading its expiration and launching a scan thread. The scan totals file sizes per folder,
 * deletes damaged or expired items and indexes the rest, then marks the cache ready. Callers add
 * items, refresh their stamps and free space through the same mutex-guarded index and byte count.
 * Small text files named "__info" carry the stamps from one run to the next.
 */
#include "Runtime/Misc/CachingManager.h"

#include "PlatformDependent/iPhonePlayer/System/DataPaths.h"
#include "Runtime/File/ApplicationSpecificPaths.h"
#include "Runtime/File/File.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <climits>
#include <cstdlib>
#include <ctime>

const char* const kCacheLockFileName = "__lock";

namespace caching_manager_detail
{
const char kCacheRootName[] = "OrreryCache";
const char kTempFolderName[] = "Temp";
const char kInfoFileName[] = "__info";
// Mask and value: on iOS the do-not-back-up attribute.
const uint32_t kCacheFileFlags = 10;

CachingManager* s_Manager = nullptr;

// Made on first use; path creation is serialized process-wide.
Mutex& PathMutex()
{
    // The pointer is never deleted here, so the mutex stays usable for path creation during
    // shut-down as well.
    static Mutex* s_Mutex = new Mutex();
    return *s_Mutex;
}

// The initialise hook is null because GetCachingManager builds the manager on demand; only the
// clean-up needs registering.
RegisterRuntimeInitializeAndCleanup s_CachingManagerCleanup(nullptr, &CleanupCachingManagers, 0);

// The non-empty lines of a text.
std::vector<core::string> SplitLines(const core::string& text)
{
    std::vector<core::string> lines;
    size_t start = 0;
    // The test includes start == size so that the last step, which sets start to size + 1, ends
    // the loop. Blank lines are dropped: "a\n\nb" gives "a" and "b", so a line's index counts
    // non-empty lines only.
    while (start <= text.size())
    {
        size_t end = text.find('\n', start);
        if (end == core::string::npos)
            end = text.size();
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// A signed 32-bit decimal number and nothing else; false for anything else.
bool ParseInt32(const core::string& line, int64_t& value)
{
    // The output is written only on success, so a caller's default survives a bad line. A lone "-"
    // and a trailing carriage return are both rejected.
    const char* text = line.c_str();
    size_t i = text[0] == '-' ? 1 : 0;
    if (text[i] == '\0')
        return false;
    int64_t result = 0;
    for (; text[i] != '\0'; ++i)
    {
        if (text[i] < '0' || text[i] > '9')
            return false;
        result = result * 10 + (text[i] - '0');
        // The bound is one above INT32_MAX so that the digits of -2147483648 get through; the
        // range check after the sign then refuses a positive 2147483648. Stopping here also keeps
        // the 64-bit product from overflowing on long digit strings.
        if (result > int64_t(INT32_MAX) + 1)
            return false;
    }
    if (text[0] == '-')
        result = -result;
    if (result < INT32_MIN || result > INT32_MAX)
        return false;
    value = result;
    return true;
}

// kInfoRead says only that nothing in the file was damaged. Whether it really describes a complete
// item is reported separately through the valid flag.
enum InfoFileState
{
    kInfoMissing,
    kInfoDamaged,
    kInfoRead
};

// The item info file's lines parsed; a damaged file is told apart from a
// missing one so that the index can drop it instead of trusting its numbers.
InfoFileState ReadItemInfo(const core::string& folder, bool& valid, int64_t* timeStamp,
                           std::vector<core::string>* names)
{
    valid = false;
    core::string text;
    if (!ReadStringFromFile(&text, AppendPathName(folder, kInfoFileName)))
        return kInfoMissing;
    const std::vector<core::string> lines = SplitLines(text);
    int64_t marker = 0;
    if (lines.empty())
        return kInfoRead;
    if (!ParseInt32(lines[0], marker))
        return kInfoDamaged;
    // Item files start with a negative marker. The cache's own info file starts with its
    // expiration, for example 1700000000, and so reads as undamaged but not valid.
    if (marker >= 0)
        return kInfoRead;
    int64_t stamp = 0;
    if (lines.size() > 1 && !ParseInt32(lines[1], stamp))
        return kInfoDamaged;
    if (lines.size() > 1 && timeStamp != nullptr)
        *timeStamp = stamp;
    if (lines.size() < 3)
        return kInfoRead;
    int64_t count = 0;
    if (!ParseInt32(lines[2], count))
        return kInfoDamaged;
    // Without a name list the caller wants only the stamp, so three parsed lines are enough and
    // the names are not checked against the count.
    if (names == nullptr)
    {
        valid = true;
        return kInfoRead;
    }
    // Every name takes at least one character and its line end, so a count
    // the file cannot hold is damage, not a list to allocate.
    if (count < 0 || uint64_t(count) > text.size() / 2 + 1)
        return kInfoDamaged;
    // The list is sized by the count, so names missing from a short file stay as empty strings,
    // and the result is then not valid.
    names->assign(size_t(count), core::string());
    const size_t following = lines.size() - 3;
    for (size_t i = 0; i < following && i < size_t(count); ++i)
        (*names)[i] = lines[3 + i];
    // An item that lists no names is not valid either, even when its count is 0.
    valid = following > 0 && following >= size_t(count);
    return kInfoRead;
}

bool WriteText(const core::string& path, const core::string& text)
{
    File file;
    if (!file.Open(path, File::kWritePermission))
        return false;
    const bool written = text.empty() || file.Write(text.data(), text.size());
    file.Close();
    SetFileFlags(path, kCacheFileFlags, kCacheFileFlags);
    return written;
}

// Adds the length of every file below a folder to its own total; sub-folders
// become items of their own.
void CollectItems(const core::string& folder, std::map<core::string, uint64_t>& items)
{
    FileSet entries;
    GetFolderContentsAtPath(folder, entries, kFolderContentsAbsolute);
    uint64_t total = 0;
    for (const core::string& entry : entries)
    {
        if (IsDirectoryCreated(entry))
            CollectItems(entry, items);
        else
            total += GetFileLength(entry);
    }
    // A folder holding only sub-folders or empty files gets no entry. With 10 bytes in "a" and 5
    // in "a/b", the result is a = 10 and a/b = 5; the parent does not include the child.
    if (total > 0)
        items[folder] = total;
}
} // namespace caching_manager_detail

using namespace caching_manager_detail;

core::string CreateCachePath(const core::string& path)
{
    if (IsDirectoryCreated(path))
        return path;
    Mutex::AutoLock lock(PathMutex());
    // The folder is tested again under the lock because another thread may have made it while this
    // one waited.
    if (IsDirectoryCreated(path) || CreateDirectoryRecursive(path))
        return path;
    return core::string();
}

core::string GetCachingManagerPath(const core::string& name, bool create)
{
    const char* library = OrreryLibraryDir();
    const core::string libraryFolder = library != nullptr ? core::string(library) : core::string();
    const core::string root = libraryFolder.empty() ? libraryFolder : AppendPathName(libraryFolder, kCacheRootName);
    if (name.empty() && !create)
        return root;
    const core::string path = AppendPathName(root, name);
    return create ? CreateCachePath(path) : path;
}

int64_t GenerateCacheTimeStamp()
{
    return int64_t(std::time(nullptr));
}

// Cache -----------------------------------------------------------------------

Cache::Cache(MemLabelId label)
    : m_Label(label), m_ReferenceCount(1), m_Expiration(0x7FFFFFFF), m_BytesUsed(0),
      m_MaximumBytes(0x7FFFFFFFFFFFFFFFull), m_Ready(false)
{
    m_IndexThread.SetName("ReadCacheIndex");
}

Cache::~Cache()
{
    // release: the scan reads the flag to stop.
    m_Ready.store(true, std::memory_order_release);
    // The scan uses the mutex, the index and the path, so the members may not be destroyed until
    // its thread has ended.
    if (m_IndexThread.IsRunning())
        m_IndexThread.WaitForExit(true);
}

void Cache::Retain()
{
    // relaxed: the caller already holds a reference.
    m_ReferenceCount.fetch_add(1, std::memory_order_relaxed);
}

void Cache::Release()
{
    // release, then an acquire fence: every holder's uses happen before the destruction.
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_release) == 1)
    {
        std::atomic_thread_fence(std::memory_order_acquire);
        // The label is a member of the object about to be destroyed, so it is copied out first.
        MemLabelId label = m_Label;
        Cache* self = this;
        ORRERY_DELETE(self, label);
    }
}

bool Cache::IsReady() const
{
    // acquire: a ready cache's index is complete.
    return m_Ready.load(std::memory_order_acquire);
}

core::string Cache::GetFullCacheFolder(const core::string& name, bool create) const
{
    const core::string path = AppendPathName(m_Path, name);
    return create ? CreateCachePath(path) : path;
}

bool Cache::ReadCacheIndex(bool threaded)
{
    // This default, 150 days from now, stands unless the info file's first line is a readable
    // number.
    m_Expiration = GenerateCacheTimeStamp() + kExpirationDelay;
    int64_t expiration = 0;
    core::string text;
    if (ReadStringFromFile(&text, AppendPathName(m_Path, kInfoFileName)))
    {
        const std::vector<core::string> lines = SplitLines(text);
        if (!lines.empty() && ParseInt32(lines[0], expiration))
            m_Expiration = expiration;
    }
    if (!threaded)
    {
        m_Ready.store(true, std::memory_order_release); // release: nothing to scan
        return true;
    }
    // The flag must be false before the thread starts: Scan treats true as a request to stop and
    // would leave its loop at the first item.
    m_Ready.store(false, std::memory_order_release); // release: a new scan is due
    {
        Mutex::AutoLock lock(m_Mutex);
        m_BytesUsed = 0;
        m_Index.clear();
    }
    if (m_IndexThread.IsRunning())
        m_IndexThread.WaitForExit(true);
    m_IndexThread.Run(&Cache::ScanThread, this);
    return true;
}

void* Cache::ScanThread(void* userData)
{
    static_cast<Cache*>(userData)->Scan();
    return nullptr;
}

void Cache::Scan()
{
    // Files directly in the cache folder are skipped, so the cache's own info file never counts as
    // an item.
    FileSet folders;
    GetFolderContentsAtPath(m_Path, kEnumSkipFiles, folders, kFolderContentsAbsolute);
    std::map<core::string, uint64_t> items;
    for (const core::string& folder : folders)
        if (IsDirectoryCreated(folder))
            CollectItems(folder, items);
    for (const auto& item : items)
    {
        // acquire: destruction or a new index asks the scan to stop.
        if (m_Ready.load(std::memory_order_acquire) || m_IndexThread.IsQuitSignaled())
            break;
        // Sizes past the signed 32-bit argument are kept at its maximum, not wrapped.
        AddToCache(item.first, item.second > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(item.second));
    }
    // WriteInfoFileForCache reads the index without locking, so the mutex is taken for it. It is
    // taken after the loop because AddToCache locks for itself.
    Mutex::AutoLock lock(m_Mutex);
    WriteInfoFileForCache(false);
    m_Ready.store(true, std::memory_order_release); // release: the index is complete
}

void Cache::AddToCache(const core::string& path, int32_t size)
{
    int64_t timeStamp = 0;
    bool valid = false;
    if (ReadItemInfo(path, valid, &timeStamp, nullptr) == kInfoDamaged)
    {
        // Its numbers cannot be trusted: the item goes, the rest of the cache stays.
        WarningStringMsg("Cache: the info file of \"%s\" is damaged; the cached item is removed", path.c_str());
        DeleteFileOrDirectoryIfExists(path, true);
        return;
    }
    // A stamp of 0 means unknown and never expires. With the clock at 1700000000 the limit is
    // 1687040000: an item stamped 1687039999 is deleted, one stamped 1687040000 is kept.
    if (timeStamp > 0 && timeStamp < GenerateCacheTimeStamp() - kExpirationDelay)
    {
        DeleteFileOrDirectoryIfExists(path, true);
        return;
    }
    // The info file is read and any deletion done before locking, so slow disk work does not hold
    // up other users of the index.
    Mutex::AutoLock lock(m_Mutex);
    InsertLocked(path, uint64_t(int64_t(size)), timeStamp);
}

void Cache::InsertLocked(const core::string& path, uint64_t size, int64_t timeStamp)
{
    m_BytesUsed += size;
    // The stamp is the key, so items with the unknown stamp 0 sort ahead of those with real stamps
    // and are the first candidates for eviction.
    m_Index.emplace(timeStamp, CachedFile{path, size, timeStamp});
}

void Cache::UpdateTimestamp(const core::string& path, int64_t timeStamp)
{
    Mutex::AutoLock lock(m_Mutex);
    // The index is keyed by stamp, so finding a path takes a linear search. An unknown path
    // changes nothing, and the item's info file on disk is not rewritten.
    for (auto it = m_Index.begin(); it != m_Index.end(); ++it)
    {
        if (it->second.path != path)
            continue;
        // Erasing destroys the node, so the entry is copied first and inserted again under its new
        // key, which keeps key and stored stamp equal.
        CachedFile entry = it->second;
        m_Index.erase(it);
        entry.timeStamp = timeStamp;
        m_Index.emplace(timeStamp, entry);
        return;
    }
}

uint64_t Cache::GetCachingDiskSpaceFreeAndUsable() const
{
    // Testing first keeps the unsigned subtraction from wrapping: a limit of 100 with 130 used
    // gives 0. If the disk query fails, this figure stands alone.
    uint64_t available = m_BytesUsed < m_MaximumBytes ? m_MaximumBytes - m_BytesUsed : 0;
    uint64_t disk = 0;
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem != nullptr && fileSystem->GetAvailableDiskSpace(m_Path.c_str(), disk) && disk < available)
        available = disk;
    return available;
}

bool Cache::FreeSpace(uint64_t bytes)
{
    Mutex::AutoLock lock(m_Mutex);
    uint64_t available = GetCachingDiskSpaceFreeAndUsable();
    // With 10 available, 50 wanted and items of 20 and 30, the total goes 10, 30, 60 and the loop
    // stops. Items already evicted stay deleted even when the final answer is false.
    for (auto it = m_Index.begin(); available < bytes && it != m_Index.end();)
    {
        const CachedFile& entry = it->second;
        if (!IsDirectoryCreated(entry.path) || IsFileOrDirectoryInUse(entry.path) || !DeleteFileOrDirectory(entry.path))
        {
            // An item that is in use or cannot be deleted keeps its entry and its bytes, and the
            // next oldest is tried.
            ++it;
            continue;
        }
        // The subtraction is clamped at zero. Both uses of the entry come before the erase, which
        // ends the reference's life.
        m_BytesUsed -= entry.size < m_BytesUsed ? entry.size : m_BytesUsed;
        available += entry.size;
        it = m_Index.erase(it);
    }
    return available >= bytes;
}

uint64_t Cache::GetBytesUsed() const
{
    Mutex::AutoLock lock(m_Mutex);
    return m_BytesUsed;
}

std::vector<Cache::CachedFile> Cache::GetIndex() const
{
    Mutex::AutoLock lock(m_Mutex);
    std::vector<CachedFile> index;
    for (const auto& entry : m_Index)
        index.push_back(entry.second);
    return index;
}

bool Cache::ReadInfoFileForCachedFile(const core::string& folder, int64_t* timeStamp, std::vector<core::string>* names)
{
    // The time stamp may already have been stored when the result is false, for example when the
    // name list is short.
    bool valid = false;
    return ReadItemInfo(folder, valid, timeStamp, names) == kInfoRead && valid;
}

size_t Cache::WriteInfoFileForCachedFile(const core::string& folder, const std::vector<core::string>& names,
                                         int64_t timeStamp)
{
    // Names "a" and "b" stamped 1700000000 give the lines -1, 1700000000, 2, a, b. The stamp is
    // narrowed to 32 bits, the range that ParseInt32 accepts.
    core::string text = Format("-1\n%d\n%d\n", int(int32_t(timeStamp)), int(names.size()));
    for (const core::string& name : names)
    {
        text += name;
        text += "\n";
    }
    return WriteText(AppendPathName(folder, kInfoFileName), text) ? text.size() : 0;
}

size_t Cache::WriteInfoFileForCachedFile(const core::string& folder, const std::vector<core::string>& names)
{
    return WriteInfoFileForCachedFile(folder, names, GenerateCacheTimeStamp());
}

// The caller holds the mutex, since the index is read here. A missing cache folder is left missing
// and nothing is written.
void Cache::WriteInfoFileForCache(bool refresh)
{
    if (!IsDirectoryCreated(m_Path))
        return;
    if (refresh)
        m_Expiration = GenerateCacheTimeStamp() + kExpirationDelay;
    // The first key is the smallest stamp, hence the oldest use; an empty index writes 0.
    const unsigned long long oldest = m_Index.empty() ? 0ull : (unsigned long long)(m_Index.begin()->first);
    WriteText(AppendPathName(m_Path, kInfoFileName),
              Format("%llu\n1\n%llu\n", (unsigned long long)m_Expiration, oldest));
}

bool Cache::ReadInfoFileForCache(const core::string& path, int64_t* expiration, int64_t* oldestTimeStamp)
{
    core::string text;
    if (!ReadStringFromFile(&text, AppendPathName(path, kInfoFileName)))
        return false;
    const std::vector<core::string> lines = SplitLines(text);
    int64_t value = 0;
    if (lines.empty() || !ParseInt32(lines[0], value))
        return false;
    if (expiration != nullptr)
        *expiration = value;
    // A file with the expiration alone is accepted, leaving the oldest stamp untouched. Once a
    // second line exists, it must be positive and a readable third must follow.
    if (lines.size() < 2)
        return true;
    int64_t version = 0;
    if (!ParseInt32(lines[1], version) || version <= 0 || lines.size() < 3 || !ParseInt32(lines[2], value))
        return false;
    if (oldestTimeStamp != nullptr)
        *oldestTimeStamp = value;
    return true;
}

// CachingManager --------------------------------------------------------------

CachingManager::CachingManager() : m_CurrentCache(nullptr), m_DefaultCache(nullptr)
{
    Reset();
}

CachingManager::~CachingManager()
{
    Dispose();
}

void CachingManager::Reset()
{
    Dispose();
    SetDefaultCache(GetDefaultApplicationIdentifierForCache(), 0x7FFFFFFFFFFFFFFFull);
    ClearTempFolder();
}

bool CachingManager::SetDefaultCache(const core::string& name, uint64_t maximumBytes)
{
    // The new cache's initial reference belongs to the list and is given back in Dispose; the
    // default and current pointers hold none of their own.
    Cache* cache = ORRERY_NEW(Cache, kMemDefault)(kMemDefault);
    m_Caches.push_back(cache);
    m_DefaultCache = cache;
    m_CurrentCache = cache;
    cache->SetName(name);
    cache->SetPath(GetCachingManagerPath(name, false));
    cache->SetMaximumBytes(maximumBytes);
    // This comes last because the scan thread reads the path as soon as it starts.
    return cache->ReadCacheIndex(true);
}

void CachingManager::Dispose()
{
    // A cache retained elsewhere outlives this call; otherwise the release destroys it, which
    // waits for its scan.
    for (Cache* cache : m_Caches)
        cache->Release();
    m_Caches.clear();
    m_CurrentCache = nullptr;
    m_DefaultCache = nullptr;
}

void CachingManager::ClearTempFolder()
{
    const core::string temp = AppendPathName(GetCachingManagerPath(core::string(), false), kTempFolderName);
    if (!IsDirectoryCreated(temp))
        return;
    FileSet entries;
    GetFolderContentsAtPath(temp, kEnumSkipNothing, entries, kFolderContentsAbsolute);
    for (const core::string& entry : entries)
    {
        // A lock file alone does not protect an entry: one left behind by a finished process is
        // deleted once nothing uses the entry.
        if (IsFileCreated(AppendPathName(entry, kCacheLockFileName)) && IsFileOrDirectoryInUse(entry))
            continue;
        DeleteFileOrDirectoryIfExists(entry, true);
    }
}

CachingManager& GetCachingManager()
{
    if (s_Manager == nullptr)
        s_Manager = ORRERY_NEW(CachingManager, kMemCachingManager)();
    return *s_Manager;
}

void CleanupCachingManagers(void*)
{
    if (s_Manager != nullptr)
        ORRERY_DELETE(s_Manager, kMemCachingManager);
    // Clearing the pointer keeps a later call from reaching the destroyed manager; it would make a
    // new one.
    s_Manager = nullptr;
}
