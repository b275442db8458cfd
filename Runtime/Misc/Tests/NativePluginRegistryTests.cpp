/*
 * Checks that the plugin registry forwards device, render and audio calls to the entry points
 * stored in its records. Fake entry points and a fake render device append short strings to
 * g_Calls, and the tests compare that log with an exact list, so order and arguments are tested
 * together. The registry, the callback list, the render device and the renderer id are
 * process-wide, so the fixture resets them around each test. A record may leave entry points
 * empty, and several tests mix such records in to show they are skipped.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Misc/NativePluginRegistry.h"

#include <string>
#include <vector>

namespace native_plugin_registry_tests
{
// What the fakes saw, in order.
std::vector<std::string> g_Calls;
// Starts at -1 so that a callback that never ran can be told from one that saw a renderer id.
int g_RendererSeenByCallback = -1;

class RecordingDevice : public IPluginRenderDevice
{
public:
    void BeforePluginRender() override { g_Calls.push_back("before"); }
    void AfterPluginRender() override { g_Calls.push_back("after"); }
};

// Reads the global renderer id while the callback runs, which is how the test proves that the id
// is assigned before callbacks are called, not merely by the time the call returns.
void OnDeviceEvent(OrreryGfxDeviceEventType eventType)
{
    g_RendererSeenByCallback = s_OrreryGraphicsRenderer;
    g_Calls.push_back("callback " + std::to_string(int(eventType)));
}

int g_DeviceToken = 0;
void FirstDeviceEntry(void* device, int renderer, OrreryGfxDeviceEventType eventType)
{
    // The comparison prints 1 only if the device pointer arrived unchanged.
    g_Calls.push_back("first " + std::to_string(device == &g_DeviceToken) + " " + std::to_string(renderer) + " " +
                      std::to_string(int(eventType)));
}
void LateDeviceEntry(void*, int, OrreryGfxDeviceEventType)
{
    g_Calls.push_back("late");
}
// Adds a record while the walk runs: it is called in the same walk.
void AddingDeviceEntry(void*, int, OrreryGfxDeviceEventType)
{
    g_Calls.push_back("adding");
    OrreryPluginRegistry::Plugin late;
    late.graphicsDeviceEvent = LateDeviceEntry;
    GetOrreryPluginRegistry().AddPlugin(late);
}

void RenderEntryA(int eventID)
{
    g_Calls.push_back("A " + std::to_string(eventID));
}
void RenderEntryB(int eventID)
{
    g_Calls.push_back("B " + std::to_string(eventID));
}

// Both entries stay null; the audio test compares just the array's address and the count.
OrreryAudioEffectDefinition* g_Definitions[2] = {};
int AudioEntry(OrreryAudioEffectDefinition*** definitions)
{
    *definitions = g_Definitions;
    return 2;
}

class NativePluginRegistryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_Calls.clear();
        g_RendererSeenByCallback = -1;
        m_SavedRenderer = s_OrreryGraphicsRenderer;
        GetOrreryPluginRegistry().RemoveAllPlugins();
    }
    void TearDown() override
    {
        GetOrreryPluginRegistry().RemoveAllPlugins();
        GlobalCallbacks::Get().pluginGfxDeviceEvent.Unregister(OnDeviceEvent);
        // m_Device is a member of the fixture, so the global pointer to it has to be cleared
        // before the fixture is destroyed.
        SetPluginRenderDevice(nullptr);
        s_OrreryGraphicsRenderer = m_SavedRenderer;
    }

    static void Add(OrreryPluginRegistry::Plugin plugin) { GetOrreryPluginRegistry().AddPlugin(plugin); }

    int m_SavedRenderer = 0;
    RecordingDevice m_Device;
};

TEST_F(NativePluginRegistryTest, EmptyTable_CallsNothing)
{
    EXPECT_EQ(0u, PluginsGetCount());
    OrreryAudioEffectDefinition** definitions = nullptr;
    // The largest unsigned value matters because a bounds test written as index + 1 <= count would
    // wrap to 0 and accept it.
    for (unsigned index : {0u, 1u, 0xFFFFFFFFu})
        EXPECT_EQ(0, GetAudioEffectDefinitions(index, &definitions)) << index;
    EXPECT_EQ(nullptr, definitions);

    // With a device set, the empty log shows that an empty table makes no state saves either,
    // rather than that the device was missing.
    SetPluginRenderDevice(&m_Device);
    PluginsRenderMarker(7);
    EXPECT_TRUE(g_Calls.empty());
}

TEST_F(NativePluginRegistryTest, DeviceEvents_RendererIsSetFirst_CallbacksThenRecordsInOrder)
{
    ASSERT_TRUE(GlobalCallbacks::Get().pluginGfxDeviceEvent.Register(OnDeviceEvent));
    OrreryPluginRegistry::Plugin first;
    first.graphicsDeviceEvent = FirstDeviceEntry;
    Add(first);
    Add(OrreryPluginRegistry::Plugin()); // no entry points at all
    OrreryPluginRegistry::Plugin adding;
    adding.graphicsDeviceEvent = AddingDeviceEntry;
    Add(adding);

    PluginsSetGraphicsDevice(&g_DeviceToken, 16, kOrreryGfxDeviceEventInitialize);
    EXPECT_EQ(16, g_RendererSeenByCallback);
    EXPECT_EQ(16, s_OrreryGraphicsRenderer);
    // "first 1 16 0" reads as same device, renderer 16, event 0. "late" appears because the walk
    // also reaches the record that was appended while "adding" ran.
    EXPECT_EQ((std::vector<std::string>{"callback 0", "first 1 16 0", "adding", "late"}), g_Calls);

    // Tear-down keeps the renderer id.
    g_Calls.clear();
    GetOrreryPluginRegistry().RemoveAllPlugins();
    // Passes 8 on purpose: the id must still be 16 afterwards, so a shutdown event does not store
    // its renderer argument.
    PluginsSetGraphicsDevice(nullptr, 8, kOrreryGfxDeviceEventShutdown);
    EXPECT_EQ(16, s_OrreryGraphicsRenderer);
    EXPECT_EQ(std::vector<std::string>{"callback 1"}, g_Calls);
}

TEST_F(NativePluginRegistryTest, RenderMarker_WrapsEachEntryInDeviceStateSaves_AndNeedsADevice)
{
    OrreryPluginRegistry::Plugin a;
    a.renderEvent = RenderEntryA;
    OrreryPluginRegistry::Plugin none;
    OrreryPluginRegistry::Plugin b;
    b.renderEvent = RenderEntryB;
    Add(a);
    Add(none);
    Add(b);

    PluginsRenderMarker(3);
    EXPECT_TRUE(g_Calls.empty());

    SetPluginRenderDevice(&m_Device);
    PluginsRenderMarker(3);
    // The record without a render entry leaves no before/after pair, so the state saves surround
    // actual calls, not records.
    EXPECT_EQ((std::vector<std::string>{"before", "A 3", "after", "before", "B 3", "after"}), g_Calls);
}

TEST_F(NativePluginRegistryTest, AudioEffectDefinitions_ByIndex)
{
    Add(OrreryPluginRegistry::Plugin());
    OrreryPluginRegistry::Plugin audio;
    audio.audioEffectDefinitions = AudioEntry;
    Add(audio);
    ASSERT_EQ(2u, PluginsGetCount());

    OrreryAudioEffectDefinition** definitions = nullptr;
    // A record without an audio entry yields 0 and leaves the output pointer as it was.
    EXPECT_EQ(0, GetAudioEffectDefinitions(0, &definitions));
    EXPECT_EQ(nullptr, definitions);
    EXPECT_EQ(2, GetAudioEffectDefinitions(1, &definitions));
    EXPECT_EQ(g_Definitions, definitions);
    // Index 2 equals the count, the first value out of range.
    EXPECT_EQ(0, GetAudioEffectDefinitions(2, &definitions));
}
} // namespace native_plugin_registry_tests
