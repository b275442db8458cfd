#pragma once
// Analytics events collected per session, and their folder in the on-disk
// archive: "<data id>.<XXH32 of the header, 8 hex digits>" under the archive
// root, holding "s" (the session header), "g" (the dispatch format, when not the
// default), "e" (one line per event, "(flags)" before the text of a flagged one)
// and "d" (sent, but the folder could not be deleted).
//
//   SessionContainer container;
//   container.SetRootPath(root);                   // "<service folder>/ArchivedEvents"
//   container.SetSessionHeader(headerText);
//   container.AddEvent(info);                      // takes a reference
//   if (!container.Archive()) ...                  // nothing lost: still dirty, retried at the next archive
//
//   SessionContainer restored;                     // the dispatcher's
//   restored.SetRootPath(root);
//   char buffer[2048];
//   restored.Restore(folderName, buffer, sizeof(buffer));
//
// A container is changed on one thread at a time (the scheduler's worker);
// only that thread touches the archive files.
#include "Runtime/CloudWebServices/CloudServiceEvent.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

#include <atomic>
#include <cstdint>

class FileAccessor;

namespace OrreryEngine
{
namespace CloudWebService
{
// The queued events, oldest first; each entry holds one reference.
class SessionEventQueue
{
public:
    ~SessionEventQueue() { PurgeQueue(); }
    void AddEvent(CloudEventInfo* info);         // takes a reference
    void InternalAddEvent(CloudEventInfo* info); // keeps the caller's reference
    void PurgeQueue();
    void PurgeItems(size_t count);
    size_t Size() const { return m_Events.size(); }
    CloudEventInfo* operator[](size_t index) const { return m_Events[index]; }

    // Every line written and the file closed: true; false when any write failed.
    bool SaveToFile(FileAccessor& file) const;
    // Replaces the queue with the file's lines; a last line without a line feed is dropped.
    bool RestoreFromFile(FileAccessor& file, char* buffer, size_t bufferSize);
    void ExtractEventData(const char* bytes, size_t length, core::string& carry);
    void ParseEventData(const core::string& line);

private:
    dynamic_array<CloudEventInfo*> m_Events{kMemCloudService};
};

class SessionContainer
{
public:
    void SetRootPath(const core::string& root) { m_RootPath = root; }
    const core::string& GetRootPath() const { return m_RootPath; }
    const core::string& GetFolderName() const { return m_FolderName; }
    void SetSessionHeader(const core::string& header)
    {
        m_SessionHeader = header;
        m_HeaderDirty = true;
    }
    const core::string& GetSessionHeader() const { return m_SessionHeader; }
    void SetDispatchFormat(const core::string& text) { m_DispatchFormat = text; }
    const core::string& GetDispatchFormat() const { return m_DispatchFormat; }
    SessionEventQueue& GetEvents() { return m_Events; }
    bool IsEventsDirty() const { return m_EventsDirty; }
    bool IsHeaderDirty() const { return m_HeaderDirty; }
    uint64_t GetDataId() const { return m_DataId; }
    uint32_t GetCreationTime() const { return m_CreationTime; }
    uint16_t GetFolderCounter() const { return m_FolderCounter; }

    bool AddEvent(CloudEventInfo* info);
    void PurgeEvents(size_t count);
    void ResetData();

    // Writes the folder. True only when what is dirty reached the disk; a
    // failed write keeps the flags, so the next archive writes again.
    bool Archive();
    bool ArchiveDirtyEventQueue();
    bool Restore(const core::string& folderName, char* buffer, size_t bufferSize);
    bool IsDispatched(const core::string& folderName) const;
    bool MarkAsDispatched(const core::string& folderName) const;
    bool DeleteArchive(const core::string& folderName);

    struct DeletionDetails
    {
        bool folderLocked = false;
        bool eventsDeleted = false;
        bool eventsLocked = false;
        bool headerDeleted = false;
        bool headerLocked = false;
    };
    const DeletionDetails& GetDeletionDetails() const { return m_Deletion; }

    static void ConvertFromFolderTime(const core::string& folderName, uint32_t& time, uint32_t& counter);
    static uint16_t GetIndexFromDataId(uint64_t identity) { return uint16_t(identity & 0xFFFF); }
    // The folder of a data id and header text.
    static core::string FolderNameFor(uint64_t dataId, const core::string& header);
    // The clock the data ids read (seconds since the epoch); tests install theirs.
    typedef uint32_t (*SecondsClock)();
    static void SetClock(SecondsClock clock);

    // The event manager's bookkeeping: slot, owner, use, archive timer.
    void SetIndex(uint16_t index) { m_Index = index; }
    uint16_t GetIndex() const { return m_Index; }
    void SetOwner(SessionEventManager* owner) { m_Owner = owner; }
    SessionEventManager* GetOwner() const { return m_Owner; }
    void SetInUse(bool inUse) { m_InUse = inUse; }
    bool IsInUse() const { return m_InUse; }
    void SetHeaderDirty() { m_HeaderDirty = true; }
    bool IsHeldByDispatcher() const { return m_HeldByDispatcher; }
    void SetHeldByDispatcher(bool held) { m_HeldByDispatcher = held; }
    // Set by the worker, read there and by the main thread's timer.
    std::atomic<bool> timerArmed{false};
    std::atomic<bool> timerExpired{false};

private:
    void AssignDataId();
    core::string FolderPath(const core::string& folderName) const;

    core::string m_RootPath{kMemCloudService};
    core::string m_FolderName{kMemCloudService};
    SessionEventManager* m_Owner = nullptr;
    core::string m_DispatchFormat{kMemCloudService};
    core::string m_SessionHeader{kMemCloudService};
    SessionEventQueue m_Events;
    bool m_InUse = false;
    bool m_EventsDirty = false;
    bool m_HeaderDirty = false;
    bool m_HeldByDispatcher = false;
    uint64_t m_DataId = 0;
    uint16_t m_Index = 0;
    uint32_t m_CreationTime = 0;
    uint16_t m_FolderCounter = 0;
    DeletionDetails m_Deletion;
};
} // namespace CloudWebService
} // namespace OrreryEngine
