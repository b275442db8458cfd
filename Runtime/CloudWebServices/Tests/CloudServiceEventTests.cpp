// The analytics envelope: both forms, the time stamps' members, the data error
// event's text and the shared queued record.
#include "Modules/JSONSerialize/JSONSerialize.h"
#include "Runtime/CloudWebServices/CloudServiceEvent.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using namespace OrreryEngine::CloudWebService;

// An event with a member of its own. The override leaves the choice between the nested and the
// flat envelope to the base, so the same code serves both forms.
class NamedEvent : public CloudServiceEvent
{
public:
    NamedEvent() : CloudServiceEvent("catch", kCloudEventNone) {}
    void ToJsonString(JSONWrite& writer) override
    {
        // The order of these two calls is the order of the members in the text: ts from the base,
        // then weight.
        CloudServiceEvent::ToJsonString(writer);
        writer.Transfer(weight, "weight");
    }
    using CloudServiceEvent::ToJsonString;
    int32_t weight = 3;
};

std::string Envelope(CloudServiceEvent& event, uint32_t version, const char* prefix)
{
    core::string text;
    event.ToJsonString(text, version, prefix);
    return text.c_str();
}

TEST(CloudServiceEvent, EnvelopeForms)
{
    CloudServiceEvent start("appStart", kCloudEventDispatchAtOnce);
    start.ts = 5;
    EXPECT_EQ("{\"type\":\"analytics.appStart.v1\",\"msg\":{\"ts\":5}}", Envelope(start, 1, "analytics"));
    EXPECT_EQ("{\"type\":\"appStart.v2\",\"msg\":{\"ts\":5}}", Envelope(start, 2, nullptr));
    // Until now this member was unset and absent from the text; once set, it follows ts. Version 0
    // gives the flat form, which also leaves out the prefix passed here.
    start.t_since_start = 70;
    EXPECT_EQ("{\"type\":\"appStart\",\"ts\":5,\"t_since_start\":70}", Envelope(start, 0, "analytics"));

    NamedEvent named;
    EXPECT_EQ("{\"type\":\"analytics.catch.v1\",\"msg\":{\"ts\":0,\"weight\":3}}", Envelope(named, 1, "analytics"));
    EXPECT_EQ("{\"type\":\"catch\",\"ts\":0,\"weight\":3}", Envelope(named, 0, nullptr));
}

TEST(CloudServiceEvent, DataErrorText)
{
    DataErrorEvent error;
    EXPECT_EQ(kCloudEventDispatchAtOnce, error.GetFlags());
    error.detail.path = "/data/analytics";
    error.detail.folder = "170000000000003.02004faf";
    error.detail.files[0].name = "e";
    error.detail.files[0].result = 0;
    error.detail.files[0].locked = 1;
    // Its locked member is left alone and must still be written, as 0.
    error.detail.files[1].name = "s";
    error.detail.files[1].result = 1;
    EXPECT_EQ("{\"type\":\"error\",\"ts\":0,\"name\":\"delete_failed\",\"custom_params\":{\"path\":\"/data/analytics\","
              "\"folder\":\"170000000000003.02004faf\",\"files\":[{\"name\":\"e\",\"result\":0,\"locked\":1},"
              "{\"name\":\"s\",\"result\":1,\"locked\":0}]}}",
              Envelope(error, 0, nullptr));
}

TEST(CloudEventInfo, ReleasedFromTwoThreadsIsFreedOnce)
{
    // Repeated so that the two releases can meet in different orders; a single round would rarely
    // show a race.
    for (int round = 0; round < 200; ++round)
    {
        CloudEventInfo* info = CloudEventInfo::Create(core::string("{\"type\":\"appStart\"}"), kCloudEventWriteThrough);
        EXPECT_EQ(1, info->GetReferenceCount());
        EXPECT_EQ(kCloudEventWriteThrough, info->flags);
        EXPECT_EQ(uint32_t(CloudEventInfo::kDispatchDefault), info->dispatchKind);
        // The second reference is taken before the thread starts. Taken later, one release could
        // free the record while the other side still uses it.
        info->Retain();
        std::thread other([info] { info->Release(); });
        info->Release();
        other.join(); // the sanitizer reports a second free or a leak
    }
}
} // namespace
