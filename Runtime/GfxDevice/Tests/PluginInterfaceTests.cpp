/*
 * Tests the registry through which plug-ins find engine interfaces, then the graphics, VR,
 * rendering extension and shader extension services. Interfaces are looked up by a key made of two
 * 64-bit halves and cast to the type the caller expects. The fixture rebuilds the registry around
 * each test, while the device event list and the extension plug-in lists are global, so the tests
 * that fill those lists also undo their own entries.
 */
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/PluginInterface/PluginInterface.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Cleanup comes before initialization in both steps, so a test starts with a fresh registry and
// leaves a fresh one behind instead of an empty one.
class PluginInterfaceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CleanupOrreryInterfaces();
        InitializeOrreryInterfaces();
    }
    void TearDown() override
    {
        // Empties the enabled list set by the VR test, so no device name stays enabled for the
        // next test.
        SetEnabledVRDevicesForTests(nullptr, 0);
        CleanupOrreryInterfaces();
        InitializeOrreryInterfaces();
    }
    IOrreryInterfaces& Interfaces() { return *GetOrreryInterfaces(); }
};

TEST_F(PluginInterfaceTest, TheFirstRegistrationWins)
{
    EXPECT_EQ(nullptr, Interfaces().GetInterface({1, 2}));
    int first = 0;
    int second = 0;
    // The pointers are only compared and nothing is called through them, so the addresses of two
    // ints are enough to tell the registrations apart.
    Interfaces().RegisterInterface({1, 2}, reinterpret_cast<IOrreryInterface*>(&first));
    // The split form takes the halves as separate arguments but names the same key {1, 2}. This
    // later registration must leave the first one in place.
    Interfaces().RegisterInterfaceSplit(1, 2, reinterpret_cast<IOrreryInterface*>(&second));
    EXPECT_EQ(reinterpret_cast<IOrreryInterface*>(&first), Interfaces().GetInterfaceSplit(1, 2));
    // Ordered by the high half, then the low half, both unsigned.
    Interfaces().RegisterInterface({~0ull, 0}, nullptr);
    EXPECT_EQ(nullptr, Interfaces().GetInterface({~0ull, 0}));
}

TEST_F(PluginInterfaceTest, GraphicsInterfaceAnswersBeforeADeviceExists)
{
    IOrreryGraphics* graphics = reinterpret_cast<IOrreryGraphics*>(
        Interfaces().GetInterfaceSplit(0x7CBA0A9CA4DDB544ull, 0x8C5AD4926EB17B11ull));
    ASSERT_NE(nullptr, graphics);
    EXPECT_EQ(4, graphics->GetRenderer());
    const int a = graphics->ReserveEventIDRange(5);
    const int b = graphics->ReserveEventIDRange(3);
    EXPECT_EQ(a + 3, b); // the first range of the process ends at 14, the next at 17
    // The result grows by the count of the call itself, 3 and not the earlier 5, so it marks the
    // end of a range: 14 + 3 = 17. The check is a lower bound because earlier reservations in the
    // same process also move the counter.
    EXPECT_GE(a, 14);
    EXPECT_NE(nullptr, Interfaces().GetInterfaceSplit(0x3C1FEEFF22F14E65ull, 0x80CCBA4F19682DF3ull));
}

void OnDeviceEvent(OrreryGfxDeviceEventType) {}

TEST_F(PluginInterfaceTest, DeviceEventCallbacksStopAtCapacity)
{
    IOrreryGraphics* graphics = reinterpret_cast<IOrreryGraphics*>(
        Interfaces().GetInterfaceSplit(kOrreryGraphicsGUIDHigh, kOrreryGraphicsGUIDLow));
    auto& list = GlobalCallbacks::Get().pluginGfxDeviceEvent;
    // The list is global and may already hold callbacks, so the loops count from this number and
    // the test ends by returning to it.
    const int before = int(list.GetNumRegistered());
    LogCapture log;
    // Makes one attempt more than the 65 places allow. Starting from 0 that is 66 calls: 65 are
    // stored, although the function is the same each time, and the last one only logs.
    for (int i = before; i < 66; ++i)
        graphics->RegisterDeviceEventCallback(OnDeviceEvent);
    EXPECT_EQ(65, int(list.GetNumRegistered()));
    EXPECT_TRUE(log.Contains("Callback registration failed. Increase kMaxCallback."));
    // Each call removes one of the repeated entries, so it takes 65 - before calls to get back to
    // the start.
    for (int i = before; i < 65; ++i)
        graphics->UnregisterDeviceEventCallback(OnDeviceEvent);
    EXPECT_EQ(before, int(list.GetNumRegistered()));
}

// Fills the whole structure with the tag before writing the name over its start. The bytes after
// the name's terminator keep the tag, which tells two definitions of the same name apart. The name
// must fit in the bytes array.
OrreryVRDeviceDefinition Definition(const char* name, char tag)
{
    OrreryVRDeviceDefinition d;
    std::memset(&d, tag, sizeof(d));
    std::strcpy(d.bytes, name);
    return d;
}

TEST_F(PluginInterfaceTest, VRDevicesMustBeEnabledAndReplaceTheirNamesake)
{
    IOrreryVR* vr = reinterpret_cast<IOrreryVR*>(Interfaces().GetInterfaceSplit(kOrreryVRGUIDHigh, kOrreryVRGUIDLow));
    vr->RegisterVRDevice(Definition("Lens", 'a'));
    // No device name is enabled yet, so the registration is dropped.
    EXPECT_EQ(0u, GetVRDeviceDefinitionCount());
    const char* const enabled[] = {"lens"};
    SetEnabledVRDevicesForTests(enabled, 1);
    // Names match without regard to case: "LENS" is accepted because "lens" is enabled, and the
    // next call replaces it instead of adding a second entry.
    vr->RegisterVRDevice(Definition("LENS", 'a'));
    vr->RegisterVRDevice(Definition("lens", 'b'));
    EXPECT_EQ(1u, GetVRDeviceDefinitionCount());
    const OrreryVRDeviceDefinition* found = FindVRDeviceDefinition("Lens");
    ASSERT_NE(nullptr, found);
    EXPECT_STREQ("lens", found->bytes);
    // Byte 831 lies far behind the name, so it still holds the tag and proves that the whole
    // definition was replaced, not just its name.
    EXPECT_EQ('b', found->bytes[831]);
    vr->RequestRecreateEyeTexturesBeforeNextUpdate(); // no VR module: nothing happens
}

int s_Events = 0;
// Lets the test change what the registered plug-in answers between two queries.
bool s_Answer = false;
void CountEvent(int, void*)
{
    ++s_Events;
}
bool Answer(int)
{
    return s_Answer;
}

TEST_F(PluginInterfaceTest, RenderingExtensionQueries)
{
    s_Events = 0;
    EXPECT_FALSE(PluginsIssueRenderingExtQuery(0, 0));
    PluginsAddRenderingExtPlugin({nullptr, CountEvent, Answer});
    PluginsIssueRenderingExtEvent(1, nullptr);
    EXPECT_EQ(1, s_Events);
    s_Answer = false;
    // With one plug-in registered, a second argument of 0 gives the opposite of its answer and 1
    // gives the answer itself. The same pair is asked again below with the answer turned round.
    EXPECT_TRUE(PluginsIssueRenderingExtQuery(0, 0));
    EXPECT_FALSE(PluginsIssueRenderingExtQuery(0, 1));
    s_Answer = true;
    EXPECT_FALSE(PluginsIssueRenderingExtQuery(0, 0));
    EXPECT_TRUE(PluginsIssueRenderingExtQuery(0, 1));
    EXPECT_FALSE(PluginsIssueRenderingExtQuery(0, 2));
    EXPECT_FALSE(PluginsIssueRenderingExtQuery(0, 3));
    PluginsClearRenderingExtPlugins();
}

TEST_F(PluginInterfaceTest, ShaderCompilerExtensions)
{
    EXPECT_FALSE(OrreryShaderExtCanCompileGPUProgram(4));
    // The two masks serve different queries: bit 4 of the first answers the compile query and bit
    // 3 of the second answers the variant query. That is why 4 compiles below but needs no custom
    // variant.
    PluginsAddShaderExtPlugin({nullptr, 1u << 4, 1u << 3});
    EXPECT_TRUE(OrreryShaderExtCanCompileGPUProgram(4));
    // 36 modulo 32 is 4, so this tests the same bit as the line before.
    EXPECT_TRUE(OrreryShaderExtCanCompileGPUProgram(36)); // modulo 32
    EXPECT_TRUE(OrreryShaderExtIsCustomPluginVariantNeeded(3, 0));
    EXPECT_FALSE(OrreryShaderExtIsCustomPluginVariantNeeded(4, 0));
    PluginsClearShaderExtPlugins();

    keywords::Initialize();
    // Creating a keyword under a built-in name must return the built-in's number, not a new one.
    EXPECT_EQ(keywords::kInstancingOnKeyword, keywords::Create("INSTANCING_ON"));
    GetShaderExtPluginConfig().ReserveKeyword("MY_PLUGIN_KEYWORD");
    GetShaderExtPluginConfig().ReserveKeyword(nullptr);
    ShaderKeywordBits set;
    EXPECT_FALSE(OrreryShaderExtPluginKeywordsEnabled(set));
    // Create returns the number of the keyword reserved above, and setting that bit is what turns
    // the answer from false to true.
    set.set(size_t(keywords::Create("MY_PLUGIN_KEYWORD")));
    EXPECT_TRUE(OrreryShaderExtPluginKeywordsEnabled(set));
}
} // namespace
