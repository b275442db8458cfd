#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace gfx_plugin_callback_tests
{
// What a plug-in callback saw of the device while it ran.
struct Seen
{
    int calls = 0;
    int eventId = -1;
    void* data = nullptr;
    bool userBackfaceMode = true;
    bool stateChanged = false;
    std::vector<std::string> brackets; // the device's bracket calls made before the callback
};

RecordingGfxDevice* g_Device = nullptr;
Seen g_Seen;

std::vector<std::string> Brackets()
{
    return g_Device->CallNames({"BeforePluginRender", "AfterPluginRender", "InvalidateState"});
}

void Look(int eventId, void* data)
{
    ++g_Seen.calls;
    g_Seen.eventId = eventId;
    g_Seen.data = data;
    g_Seen.userBackfaceMode = g_Device->GetUserBackfaceMode();
    g_Seen.stateChanged = g_Device->IsStateChanged();
    g_Seen.brackets = Brackets();
}

void EventCallback(int eventId)
{
    Look(eventId, nullptr);
}

void EventAndDataCallback(int eventId, void* data)
{
    Look(eventId, data);
}

int g_Payload = 0;
// Only its address travels: the base device hands the parameters on without reading them.
OrreryRenderingExtCustomBlitParams& BlitParams()
{
    return *reinterpret_cast<OrreryRenderingExtCustomBlitParams*>(&g_Payload);
}

struct CallbackCase
{
    const char* name;
    std::function<void(GfxDevice&)> insert;
    int eventId;
    void* data;
};
void PrintTo(const CallbackCase& c, std::ostream* os)
{
    *os << c.name;
}

class PluginCallbackTest : public testing::TestWithParam<CallbackCase>
{
protected:
    void SetUp() override
    {
        g_Device = &m_Device;
        g_Seen = Seen();
        // Engine-side state that a plug-in must not see stale.
        m_Device.SetUserBackfaceMode(true);
        m_Device.ClearStateChanged();
        m_Device.ClearCalls();
    }
    void TearDown() override { g_Device = nullptr; }

    RecordingGfxDevice m_Device;
};

// Every plug-in callback of the base device runs between the before and after
// steps, so the plug-in sees a prepared device and the engine re-sends its state
// afterwards.
TEST_P(PluginCallbackTest, RunsOnceBetweenTheBeforeAndAfterSteps)
{
    const CallbackCase& c = GetParam();
    c.insert(m_Device);

    EXPECT_EQ(1, g_Seen.calls);
    EXPECT_EQ(c.eventId, g_Seen.eventId);
    EXPECT_EQ(c.data, g_Seen.data);
    EXPECT_FALSE(g_Seen.userBackfaceMode);
    EXPECT_TRUE(g_Seen.stateChanged);
    EXPECT_EQ((std::vector<std::string>{"BeforePluginRender()", "InvalidateState()"}), g_Seen.brackets);
    EXPECT_EQ((std::vector<std::string>{"BeforePluginRender()", "InvalidateState()", "AfterPluginRender()",
                                        "InvalidateState()"}),
              Brackets());
}

INSTANTIATE_TEST_SUITE_P(
    Forms, PluginCallbackTest,
    testing::Values(
        CallbackCase{"Event", [](GfxDevice& d) { d.InsertCustomMarkerCallback(&EventCallback, 41); }, 41, nullptr},
        CallbackCase{"EventAndData",
                     [](GfxDevice& d)
                     { d.InsertCustomMarkerCallbackAndData(&EventAndDataCallback, 42, &g_Payload, 4); },
                     42, &g_Payload},
        CallbackCase{"CustomBlit",
                     [](GfxDevice& d) { d.InsertCustomBlitCallbackAndData(&EventAndDataCallback, BlitParams()); }, 6,
                     &g_Payload}),
    [](const testing::TestParamInfo<CallbackCase>& info) { return std::string(info.param.name); });

} // namespace gfx_plugin_callback_tests
