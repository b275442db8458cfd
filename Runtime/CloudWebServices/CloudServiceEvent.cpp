/*
 * Turns an event into JSON text and manages the life of the queued record that carries such text.
 * The envelope method writes the type first and then calls the virtual field writer, so a derived
 * event's fields appear in either envelope form. Create copies the finished text into a record,
 * and Release frees it with the last reference.
 */
#include "Runtime/CloudWebServices/CloudServiceEvent.h"

#include "Modules/JSONSerialize/JSONSerialize.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/Format.h"

namespace OrreryEngine
{
namespace CloudWebService
{
namespace
{
// The "msg" object: the event writes its fields into it.
struct MsgValue
{
    // Borrowed from the envelope method, which keeps the event alive for the whole transfer.
    CloudServiceEvent* event;
    const char* JSONTypeName() const { return "MsgValue"; }
    void WriteJSON(JSONWrite& writer) { event->ToJsonString(writer); }
};
} // namespace

CloudServiceEvent::CloudServiceEvent(const char* name, uint32_t flags) : m_Name(name, kMemCloudService), m_Flags(flags)
{
}

void CloudServiceEvent::ToJsonString(JSONWrite& writer)
{
    writer.Transfer(ts, "ts");
    if (t_since_start != 0)
        writer.Transfer(t_since_start, "t_since_start");
}

void CloudServiceEvent::ToJsonString(core::string& out, uint32_t version, const char* prefix)
{
    JSONWrite writer(0);
    core::string type(kMemTempAlloc);
    // Version 0 uses the bare name and ignores any prefix; without a prefix, "appStart" at version
    // 1 becomes "appStart.v1".
    if (version == 0)
        type = m_Name;
    else if (prefix != nullptr)
        type = Format("%s.%s.v%u", prefix, m_Name.c_str(), version);
    else
        type = Format("%s.v%u", m_Name.c_str(), version);
    writer.Transfer(type, "type");
    // Version 0 puts the fields beside the type in the same object, with no "msg" around them.
    if (version == 0)
        ToJsonString(writer);
    else
    {
        MsgValue msg{this};
        writer.Transfer(msg, "msg");
    }
    writer.OutputToString(out);
}

CloudEventInfo* CloudEventInfo::Create(const core::string& text, uint32_t flags)
{
    CloudEventInfo* info = ORRERY_NEW(CloudEventInfo, kMemCloudService);
    info->text.assign(text.c_str(), text.size());
    info->flags = flags;
    return info;
}

void CloudEventInfo::Release()
{
    // acq_rel: the last holder sees every other holder's writes before it frees.
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    CloudEventInfo* self = this;
    ORRERY_DELETE(self, kMemCloudService);
}

DataErrorEvent::DataErrorEvent() : CloudServiceEvent("error", kCloudEventDispatchAtOnce)
{
    detail.files.resize_initialized(2);
}

void DataErrorEvent::ToJsonString(JSONWrite& writer)
{
    // The base fields go first, so "ts" precedes "name" and "custom_params".
    CloudServiceEvent::ToJsonString(writer);
    core::string name("delete_failed", kMemTempAlloc);
    writer.Transfer(name, "name");
    writer.Transfer(detail, "custom_params");
}
} // namespace CloudWebService
} // namespace OrreryEngine
