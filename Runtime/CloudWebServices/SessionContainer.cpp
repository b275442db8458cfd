/*
 * Keeps one session's events and header in memory, mirrors them to an archive folder, and can read
 * them back or delete them. The first event fixes a data id from the clock and a counter; the
 * first archive joins that id with a hash of the header into the folder name, which then stays
 * until the reset. While archiving, a dirty flag falls only after its file was written and closed,
 * so a failed archive can be repeated. Restoring splits the event file into lines through the
 * caller's buffer.
 */
#include "Runtime/CloudWebServices/SessionContainer.h"

#include "Runtime/Utilities/Format.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <xxhash.h>

namespace OrreryEngine
{
namespace CloudWebService
{
namespace
{
// The seed shapes the folder names, so a new value would name the same id and header differently.
// Existing folders still restore, because Restore takes the name as given and doesn't recompute
// the hash.
const uint32_t kHeaderHashSeed = 0x8f37154bu;
// Excluded from device backups.
const uint32_t kArchiveFileFlags = 2 | 8;

// Shared by the containers of one process, it separates ids made within the same second. After
// 65535 it wraps to 0, which always fits the five decimal digits that AssignDataId reserves.
uint16_t g_FolderCounter = 0;

uint32_t SystemSeconds()
{
    return uint32_t(std::time(nullptr));
}
SessionContainer::SecondsClock g_Clock = &SystemSeconds;

core::string Join(const core::string& directory, const char* name)
{
    core::string path(directory);
    path += "/";
    path += name;
    return path;
}

bool WriteAll(FileAccessor& file, const char* bytes, size_t length)
{
    uint64_t written = 0;
    return length == 0 || (file.Write(length, bytes, &written) && written == length);
}

// Creates the file when missing, marks it, replaces its content. Every write and
// the close are checked: a full disk is a failure, not a silent loss.
template <class Writer> bool WriteFile(const core::string& path, Writer&& write)
{
    FileSystemEntry entry(path.c_str());
    if (!entry.Exists() && !entry.CreateAsFile())
        return false;
    entry.SetFlags(kArchiveFileFlags, kArchiveFileFlags);
    FileAccessor file;
    if (!file.Open(path.c_str(), kFilePermissionWrite))
        return false;
    const bool wrote = write(file);
    const bool closed = file.Close();
    return wrote && closed;
}

bool WriteText(const core::string& path, const core::string& text)
{
    return WriteFile(path, [&](FileAccessor& file) { return WriteAll(file, text.c_str(), text.size()); });
}

// The whole file as the string; a missing or empty file leaves it.
bool ReadText(const core::string& path, core::string& text)
{
    FileAccessor file;
    if (!file.Open(path.c_str(), kFilePermissionRead))
        return false;
    const uint64_t size = file.Size();
    if (size == 0 || size > (uint64_t(1) << 30))
        return false;
    // Reading into a local string keeps the caller's text whole when the read fails or comes up
    // short.
    core::string read(kMemCloudService);
    read.resize(size_t(size));
    uint64_t got = 0;
    if (!file.Read(size, &read[0], &got) || got != size)
        return false;
    text = read;
    return true;
}

// Deleted when it does not exist afterwards.
bool DeleteEntry(const core::string& path, bool recursive)
{
    FileSystemEntry entry(path.c_str());
    if (!entry.Exists())
        return true;
    entry.Delete(recursive);
    return !FileSystemEntry(path.c_str()).Exists();
}
} // namespace

// ---- The queue -------------------------------------------------------------------------------------

void SessionEventQueue::AddEvent(CloudEventInfo* info)
{
    info->Retain();
    m_Events.push_back(info);
}

void SessionEventQueue::InternalAddEvent(CloudEventInfo* info)
{
    m_Events.push_back(info);
}

void SessionEventQueue::PurgeQueue()
{
    for (CloudEventInfo* info : m_Events)
        info->Release();
    m_Events.clear();
}

void SessionEventQueue::PurgeItems(size_t count)
{
    count = std::min(count, m_Events.size());
    for (size_t i = 0; i < count; ++i)
        m_Events[i]->Release();
    m_Events.erase(m_Events.begin(), m_Events.begin() + count);
}

bool SessionEventQueue::SaveToFile(FileAccessor& file) const
{
    bool ok = true;
    for (const CloudEventInfo* info : m_Events)
    {
        if (info->flags != 0)
        {
            // Only nonzero flags are written: flags 5 and text abc become the line (5)abc, which
            // ParseEventData splits again.
            const core::string prefix = Format("(%u)", info->flags);
            ok = ok && WriteAll(file, prefix.c_str(), prefix.size());
        }
        ok = ok && WriteAll(file, info->text.c_str(), info->text.size()) && WriteAll(file, "\n", 1);
    }
    return ok;
}

bool SessionEventQueue::RestoreFromFile(FileAccessor& file, char* buffer, size_t bufferSize)
{
    if (buffer == nullptr || bufferSize == 0)
        return false;
    PurgeQueue();
    uint64_t left = file.Size();
    if (left == 0)
        return false;
    // Holds the unfinished line between reads, so a line may be longer than the buffer. With a
    // 4-byte buffer, the file ab, line feed, cd, line feed first yields the event ab and carries
    // c; the next read brings d and the line feed, which completes cd.
    core::string carry(kMemCloudService);
    while (left > 0)
    {
        const uint64_t want = std::min<uint64_t>(bufferSize, left);
        uint64_t got = 0;
        if (!file.Read(want, buffer, &got) || got == 0)
            return false;
        ExtractEventData(buffer, size_t(got), carry);
        left -= std::min(got, left);
    }
    return true;
}

void SessionEventQueue::ExtractEventData(const char* bytes, size_t length, core::string& carry)
{
    while (length > 0)
    {
        const char* end = static_cast<const char*>(std::memchr(bytes, '\n', length));
        if (end == nullptr)
        {
            carry.append(bytes, length);
            return;
        }
        carry.append(bytes, size_t(end - bytes));
        ParseEventData(carry);
        carry.clear();
        length -= size_t(end - bytes) + 1;
        bytes = end + 1;
    }
}

void SessionEventQueue::ParseEventData(const core::string& line)
{
    if (line.empty())
        return;
    uint32_t flags = 0;
    const char* text = line.c_str();
    size_t textLength = line.size();
    const size_t close = line.find(')');
    // The bracket must close after at least one character: (16)abc gives flags 16 and text abc,
    // while ()abc stays text as a whole with flags 0.
    if (line[0] == '(' && close != core::string::npos && close > 1)
    {
        // Only a decimal number that fits in 32 bits is a flags prefix.
        bool digits = true;
        uint64_t value = 0;
        for (size_t i = 1; i < close && digits; ++i)
        {
            digits = line[i] >= '0' && line[i] <= '9';
            value = value * 10 + uint64_t(line[i] - '0');
            digits = digits && value <= 0xFFFFFFFFull;
        }
        if (digits)
        {
            flags = uint32_t(value);
            text = line.c_str() + close + 1;
            textLength = line.size() - close - 1;
        }
    }
    // The new event's reference passes straight to the queue, so nothing is released here;
    // AddEvent would take a second one that nobody gives back.
    CloudEventInfo* info = CloudEventInfo::Create(core::string(text, textLength), flags);
    InternalAddEvent(info);
}

// ---- The container ---------------------------------------------------------------------------------

void SessionContainer::SetClock(SecondsClock clock)
{
    g_Clock = clock ? clock : &SystemSeconds;
}

void SessionContainer::AssignDataId()
{
    // An id of 0 means none yet. Keeping an existing id lets later events and archives go to the
    // same folder.
    if (m_DataId != 0)
        return;
    m_CreationTime = g_Clock();
    m_FolderCounter = g_FolderCounter++;
    // Five decimal digits are kept for the counter: second 1700000000 with counter 7 gives
    // 170000000000007, and division by 100000 gives both parts back.
    m_DataId = uint64_t(m_CreationTime) * 100000u + m_FolderCounter;
}

bool SessionContainer::AddEvent(CloudEventInfo* info)
{
    m_Events.AddEvent(info);
    AssignDataId();
    m_EventsDirty = true;
    return true;
}

void SessionContainer::PurgeEvents(size_t count)
{
    if (m_Events.Size() == 0)
        return;
    m_Events.PurgeItems(count);
    m_EventsDirty = true;
}

// Returns the container to its unused state. Root path, slot index and owner stay, and files
// already on disk are left alone, so an archived session can still be found after the slot is
// reused.
void SessionContainer::ResetData()
{
    m_FolderName.clear();
    m_DispatchFormat.clear();
    m_SessionHeader.clear();
    m_Events.PurgeQueue();
    m_InUse = m_EventsDirty = m_HeaderDirty = m_HeldByDispatcher = false;
    m_DataId = 0;
    m_CreationTime = 0;
    m_FolderCounter = 0;
}

core::string SessionContainer::FolderNameFor(uint64_t dataId, const core::string& header)
{
    const uint32_t hash = XXH32(header.c_str(), header.size(), kHeaderHashSeed);
    return Format("%llu.%08x", static_cast<unsigned long long>(dataId), hash);
}

core::string SessionContainer::FolderPath(const core::string& folderName) const
{
    return Join(m_RootPath, folderName.c_str());
}

bool SessionContainer::Archive()
{
    if (m_FolderName.empty())
    {
        AssignDataId();
        // The name is fixed at the first archive; a header changed later is rewritten inside the
        // same folder, not moved to a new one.
        m_FolderName = FolderNameFor(m_DataId, m_SessionHeader);
    }
    const core::string folder = FolderPath(m_FolderName);
    FileSystemEntry directory(folder.c_str());
    if (!directory.FolderExists() && !directory.CreateAsDir())
        return false;
    bool headerWritten = true;
    if (m_HeaderDirty)
    {
        headerWritten = WriteText(Join(folder, "s"), m_SessionHeader);
        // The format is saved only along with a dirty header, so whoever changes it must also mark
        // the header dirty, as SessionEventManager::ProcessEvent does.
        if (headerWritten && !m_DispatchFormat.empty())
            headerWritten = WriteText(Join(folder, "g"), m_DispatchFormat);
    }
    const bool eventsWritten =
        !m_EventsDirty || WriteFile(Join(folder, "e"), [&](FileAccessor& file) { return m_Events.SaveToFile(file); });
    // Each part stays dirty until it is on disk.
    if (headerWritten)
        m_HeaderDirty = false;
    if (eventsWritten)
        m_EventsDirty = false;
    return headerWritten && eventsWritten;
}

// Rewrites the event file, for example after a purge, and leaves the header alone. False can also
// mean that nothing was dirty or that the container has no folder yet, so it isn't proof of a disk
// error.
bool SessionContainer::ArchiveDirtyEventQueue()
{
    if (!m_EventsDirty || m_FolderName.empty())
        return false;
    const bool written = WriteFile(Join(FolderPath(m_FolderName), "e"),
                                   [&](FileAccessor& file) { return m_Events.SaveToFile(file); });
    if (written)
        m_EventsDirty = false;
    return written;
}

void SessionContainer::ConvertFromFolderTime(const core::string& folderName, uint32_t& time, uint32_t& counter)
{
    // Conversion stops at the dot, so the hash doesn't matter; a name without leading digits gives
    // 0 for both values.
    const uint64_t id = std::strtoull(folderName.c_str(), nullptr, 10);
    time = uint32_t(id / 100000u);
    counter = uint32_t(id % 100000u);
}

bool SessionContainer::Restore(const core::string& folderName, char* buffer, size_t bufferSize)
{
    const core::string folder = FolderPath(folderName);
    m_DataId = std::strtoull(folderName.c_str(), nullptr, 10);
    m_CreationTime = uint32_t(m_DataId / 100000u);
    m_FolderCounter = uint16_t(m_DataId % 100000u);
    m_FolderName = folderName;
    bool events = false;
    {
        FileAccessor file;
        if (file.Open(Join(folder, "e").c_str(), kFilePermissionRead))
            events = m_Events.RestoreFromFile(file, buffer, bufferSize);
    }
    const bool header = ReadText(Join(folder, "s"), m_SessionHeader);
    // ReadText leaves the format as it was when the file is absent, so a reused container needs
    // ResetData before it is restored.
    ReadText(Join(folder, "g"), m_DispatchFormat);
    const bool restored = events || header;
    if (restored)
        m_EventsDirty = m_HeaderDirty = false;
    return restored;
}

bool SessionContainer::IsDispatched(const core::string& folderName) const
{
    return FileSystemEntry(Join(FolderPath(folderName), "d").c_str()).Exists();
}

bool SessionContainer::MarkAsDispatched(const core::string& folderName) const
{
    return WriteText(Join(FolderPath(folderName), "d"), core::string());
}

bool SessionContainer::DeleteArchive(const core::string& folderName)
{
    // The details are filled in only when both plain attempts below failed; after an early success
    // they keep their defaults, all false.
    m_Deletion = DeletionDetails();
    const core::string folder = FolderPath(folderName);
    if (DeleteEntry(folder, true) || DeleteEntry(folder, true))
        return true;
    FileSystemEntry directory(folder.c_str());
    if (directory.Exists())
    {
        m_Deletion.folderLocked = directory.IsLocked();
        auto deleteFile = [&](const char* name, bool& deleted, bool& locked)
        {
            const core::string path = Join(folder, name);
            FileSystemEntry file(path.c_str());
            if (!file.Exists() || DeleteEntry(path, false))
            {
                deleted = true;
                return;
            }
            locked = file.IsLocked();
            // A file that can't be deleted is overwritten with a lone line feed. An event file in
            // that state parses to no events, so a later restore gets none from it.
            WriteText(path, core::string("\n"));
            deleted = DeleteEntry(path, false);
        };
        deleteFile("e", m_Deletion.eventsDeleted, m_Deletion.eventsLocked);
        deleteFile("s", m_Deletion.headerDeleted, m_Deletion.headerLocked);
    }
    return DeleteEntry(folder, true);
}
} // namespace CloudWebService
} // namespace OrreryEngine
