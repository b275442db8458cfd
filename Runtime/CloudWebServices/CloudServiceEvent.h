#pragma once
// Analytics events and their JSON envelope. An event is a type name, flags and
// two time stamps plus the fields a derived event adds; its envelope is
// {"type":"<prefix>.<name>.v<version>","msg":{fields}} for a version, or
// {"type":"<name>",fields} for version 0. A queued event travels as a
// CloudEventInfo holding the finished text, shared by reference count.
//
//   AppStartEvent start;                      // OrreryEngine::Connect
//   start.ts = 5;
//   core::string text;
//   start.ToJsonString(text, 1, "analytics");  // {"type":"analytics.appStart.v1","msg":{"ts":5}}
//
//   CloudEventInfo* info = CloudEventInfo::Create(text, kCloudEventDispatchAtOnce);
//   info->Retain();                           // before handing it to another thread
//   info->Release();                          // the last holder frees it
//
// Events are built and written on one thread; a CloudEventInfo may be released
// from any thread.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

#include <atomic>
#include <cstdint>

class JSONWrite;

namespace OrreryEngine
{
namespace CloudWebService
{
enum CloudEventFlags : uint32_t
{
    kCloudEventNone = 0,
    kCloudEventDispatchAtOnce = 1, // the session container is closed and dispatched after it
    kCloudEventWriteThrough = 2    // the container is written to disk after it and stays open
};

class SessionEventManager;

class CloudServiceEvent
{
public:
    CloudServiceEvent(const char* name, uint32_t flags);
    virtual ~CloudServiceEvent() = default;

    // The event's fields: "ts", then "t_since_start" when not 0; derived events add theirs after.
    virtual void ToJsonString(JSONWrite& writer);
    // The envelope, compact. A prefix counts only with a version.
    void ToJsonString(core::string& out, uint32_t version, const char* prefix = nullptr);

    const core::string& GetName() const { return m_Name; }
    uint32_t GetFlags() const { return m_Flags; }

    uint64_t ts = 0;            // milliseconds since the Unix epoch (UTC), stamped when queued
    uint64_t t_since_start = 0; // microseconds since the player started, stamped when queued

private:
    core::string m_Name;
    uint32_t m_Flags;
};

// One queued event. Created with one reference.
struct CloudEventInfo
{
    enum DispatchKind : uint32_t
    {
        kDispatchDefault = 0,
        kDispatchDefaultToo = 1,
        kDispatchFormat2 = 2,
        kDispatchSingle = 3 // sent alone to url
    };

    core::string text{kMemCloudService};
    core::string url{kMemCloudService};
    uint32_t flags = 0;
    SessionEventManager* owner = nullptr;
    uint32_t dispatchKind = kDispatchDefault;

    static CloudEventInfo* Create(const core::string& text, uint32_t flags);
    void Retain() { m_References.fetch_add(1, std::memory_order_relaxed); }
    // The caller that drops the last reference frees the record.
    void Release();
    int32_t GetReferenceCount() const { return m_References.load(std::memory_order_acquire); }

    ~CloudEventInfo() = default; // through Release only

private:
    CloudEventInfo() = default;
    std::atomic<int32_t> m_References{1};
};

struct FileErrorDetail
{
    core::string name;  // "e" or "s"
    int32_t result = 0; // 1: the file is gone; 0: its deletion failed
    int32_t locked = 0; // 1: found locked after a failed deletion

    static const char* GetTypeString() { return "FileErrorDetail"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(result, "result");
        transfer.Transfer(locked, "locked");
    }
};

struct FolderErrorDetail
{
    core::string path;   // the archive root
    core::string folder; // the session folder that could not be deleted
    dynamic_array<FileErrorDetail> files{kMemCloudService};

    static const char* GetTypeString() { return "FolderErrorDetail"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(path, "path");
        transfer.Transfer(folder, "folder");
        transfer.Transfer(files, "files");
    }
};

// An archive folder whose deletion failed; written with version 0, never stamped.
class DataErrorEvent : public CloudServiceEvent
{
public:
    DataErrorEvent();
    void ToJsonString(JSONWrite& writer) override;
    using CloudServiceEvent::ToJsonString;

    FolderErrorDetail detail;
};
} // namespace CloudWebService
} // namespace OrreryEngine
