// The device-info facts: flag words from the capability record, texts, and the build's facts.
#include "Runtime/OrreryConnect/PlatformFacts.h"

#include "Modules/OrreryWebRequest/Tests/WebServicesScriptRuntime.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Misc/BuildSettings.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace
{
namespace PlatformWrapper = OrreryEngine::PlatformWrapper;

// The record is large: keep it off the stack.
std::unique_ptr<GraphicsCaps> FreshCaps()
{
    return std::make_unique<GraphicsCaps>();
}

// Bit i + 1 of the word stands for formats[i] of the table alone.
template <size_t Count, size_t N>
void ExpectOneBitPerFormat(bool (GraphicsCaps::*table)[Count], const int (&formats)[N],
                           uint32_t (*word)(const GraphicsCaps&))
{
    // The table is passed as a pointer to a member array, which lets one helper serve both format
    // tables whatever their sizes.
    for (size_t i = 0; i < N; ++i)
    {
        // Each format gets its own record with the whole table cleared, so neither the defaults
        // nor the format tried before can add a bit.
        auto caps = FreshCaps();
        for (bool& supported : (*caps).*table)
            supported = false;
        ((*caps).*table)[formats[i]] = true;
        // Bit 0 is set in both words even with no format supported, so the list starts at bit 1.
        // For the texture list, format 12 at index 0 gives 1 | 2 = 3, and format 18 at index 8
        // gives 1 | 512 = 513.
        EXPECT_EQ(1u | (1u << (i + 1)), word(*caps)) << "format " << formats[i];
    }
}

TEST(PlatformFacts, FormatTablesSetOneBitPerListedFormat)
{
    // This record stays without any listed format for the whole test, so the later checks see only
    // what they add themselves.
    auto caps = FreshCaps();
    for (bool& supported : caps->m_SupportsTextureFormat)
        supported = false;
    for (bool& supported : caps->m_SupportsRenderTextureFormat)
        supported = false;
    EXPECT_EQ(1u, PlatformWrapper::GetTextureFormatSupportFlags(*caps));
    EXPECT_EQ(1u, PlatformWrapper::GetRenderTextureFormatSupportFlags(*caps));

    // The order is part of the check: a format's index picks its bit, so sorting or inserting
    // entries would change the expected words.
    const int textureFormats[] = {12, 33, 34, 36, 47, 57, 20, 17, 18};
    ExpectOneBitPerFormat(&GraphicsCaps::m_SupportsTextureFormat, textureFormats,
                          &PlatformWrapper::GetTextureFormatSupportFlags);
    const int renderFormats[] = {1, 3, 2, 11, 8, 14, 13};
    ExpectOneBitPerFormat(&GraphicsCaps::m_SupportsRenderTextureFormat, renderFormats,
                          &PlatformWrapper::GetRenderTextureFormatSupportFlags);
    // This bit comes from a capability of its own and not from the table. The seven render formats
    // take bits 1 to 7, so it lands on bit 8.
    caps->m_HasMultiSampleAutoResolve = true;
    EXPECT_EQ(1u | (1u << 8), PlatformWrapper::GetRenderTextureFormatSupportFlags(*caps));
    // Formats outside the listed ones leave the word alone.
    caps->m_SupportsTextureFormat[4] = true;
    caps->m_SupportsRenderTextureFormat[0] = true;
    EXPECT_EQ(1u, PlatformWrapper::GetTextureFormatSupportFlags(*caps));
    EXPECT_EQ(1u | (1u << 8), PlatformWrapper::GetRenderTextureFormatSupportFlags(*caps));
}

TEST(PlatformFacts, EachCapabilityMovesItsOwnGraphicsFlag)
{
    const PlatformWrapper::GraphicsFlagInputs none;
    auto base = FreshCaps();
    // A cube map size of 0 keeps bit 4 down, so that the case for bit 4 can raise it. The loop
    // below does the same to its records, or they would not match the baseline.
    base->m_MaxCubeMapSize = 0;
    // The baseline is 0x204801. Bit 21 is inverted: it is set while m_UsesOpenGLTextureCoords is
    // false, unlike bits 0, 11 and 14, which do not depend on a changed field here.
    const uint32_t baseline = PlatformWrapper::GetGraphicsCapsSupportFlags(*base, none);
    EXPECT_EQ((1u << 0) | (1u << 11) | (1u << 14) | (1u << 21), baseline)
        << "always-set bits, and no OpenGL-style coordinates";

    // One bit and the change that should move it. The change receives both the record and the
    // inputs, because some bits depend on facts that are not in the record.
    struct Case
    {
        int bit;
        std::function<void(GraphicsCaps&, PlatformWrapper::GraphicsFlagInputs&)> change;
    };
    const Case cases[] = {
        {1, [](GraphicsCaps& c, auto&) { c.m_NPOTSupport = 2; }},
        {2, [](GraphicsCaps& c, auto&) { c.m_ShaderCaps |= kShaderCapsCompute; }},
        {3, [](GraphicsCaps& c, auto&) { c.m_ShaderCaps |= kShaderCapsInstancing; }},
        {4, [](GraphicsCaps& c, auto&) { c.m_MaxCubeMapSize = 1024; }},
        {5, [](GraphicsCaps& c, auto&) { c.m_HasNativeShadowMap = true; }},
        {6, [](GraphicsCaps& c, auto&) { c.m_HasSparseTextures = true; }},
        {7, [](GraphicsCaps& c, auto&) { c.m_MaxRandomWriteTargets = 4; }},
        {8, [](GraphicsCaps& c, auto&) { c.m_SinglePassStereo = 1; }},
        {9, [](GraphicsCaps& c, auto&) { c.m_HasSRGBReadWrite = true; }},
        {10, [](GraphicsCaps& c, auto&) { c.m_HasInstancing = true; }},
        {12, [](GraphicsCaps& c, auto&) { c.m_HasMultiSample = true; }},
        {13, [](GraphicsCaps& c, auto&) { c.m_Has3DTextures = true; }},
        {15, [](GraphicsCaps&, auto& in) { in.threadingMode = 2; }},
        {16, [](GraphicsCaps& c, auto&) { c.m_ShaderCaps |= kShaderCaps2DArrays; }},
        {17, [](GraphicsCaps& c, auto&) { c.m_ShaderCaps |= kShaderCapsCubeArrays; }},
        {18, [](GraphicsCaps& c, auto&) { c.m_NPOTRenderTextureSupport = 1; }},
        {19, [](GraphicsCaps&, auto& in) { in.supportsMotionVectors = true; }},
        {20, [](GraphicsCaps& c, auto&) { c.m_UsesReversedZBuffer = true; }},
        {21, [](GraphicsCaps& c, auto&) { c.m_UsesOpenGLTextureCoords = true; }},
        {22,
         [](GraphicsCaps& c, auto& in)
         {
             // Shadows need the device, the build and the platform to agree, so this case sets all
             // three to move one bit.
             c.m_HasShadows = true;
             in.buildHasShadows = true;
             in.platformSupportsShadows = true;
         }},
    };
    for (const Case& test : cases)
    {
        // A new record and new inputs for each case keep one change from leaking into the next.
        auto caps = FreshCaps();
        caps->m_MaxCubeMapSize = 0;
        PlatformWrapper::GraphicsFlagInputs in;
        test.change(*caps, in);
        // The exclusive or demands that exactly this bit differs, whichever way it moves. Most
        // cases raise a bit, but the one for bit 21 clears it: 0x204801 ^ 0x200000 = 0x4801.
        EXPECT_EQ(baseline ^ (1u << test.bit), PlatformWrapper::GetGraphicsCapsSupportFlags(*caps, in))
            << "bit " << test.bit;
    }
    // Threading modes other than 2, and shadows missing any one of their three conditions, set nothing.
    PlatformWrapper::GraphicsFlagInputs in;
    // The mode stays at 3 through both checks below, so bit 15 has to stay down in each.
    in.threadingMode = 3;
    base->m_HasShadows = true;
    in.buildHasShadows = true;
    EXPECT_EQ(baseline, PlatformWrapper::GetGraphicsCapsSupportFlags(*base, in));
    // The first check lacked only the platform's support. Now the platform and the build agree,
    // and the device's own m_HasShadows is what is missing.
    in.platformSupportsShadows = true;
    base->m_HasShadows = false;
    EXPECT_EQ(baseline, PlatformWrapper::GetGraphicsCapsSupportFlags(*base, in));
}

TEST(PlatformFacts, InfoFlagsAndShaderModel)
{
    auto caps = FreshCaps();
    // These four bits, 0xC0000840 together, are there for a fresh record and stay while the depth
    // bits are added.
    const uint32_t always = (1u << 6) | (1u << 11) | (1u << 30) | (1u << 31);
    EXPECT_EQ(always, PlatformWrapper::GetInfoFlags(*caps));
    caps->m_HasNativeDepthTexture = true;
    EXPECT_EQ(always | (1u << 24), PlatformWrapper::GetInfoFlags(*caps));
    // The native depth flag is still on, so bit 25 joins bit 24 and does not replace it.
    caps->m_HasStencilInDepthTexture = true;
    EXPECT_EQ(always | (1u << 24) | (1u << 25), PlatformWrapper::GetInfoFlags(*caps));

    EXPECT_EQ(20u, PlatformWrapper::GetShaderCaps(*caps)) << "the least record";
    // With every capability bit set the result reaches 50, against 20 for the fresh record.
    caps->m_ShaderCaps = 0xFFFFFFFFu;
    EXPECT_EQ(50u, PlatformWrapper::GetShaderCaps(*caps));
}

TEST(PlatformFacts, CleanFixedVersionDropsTheDriverLibraryAndTheCharacterBeforeIt)
{
    // The match is cut out together with the one character before it. In "X 1.0 abc" the library
    // is found at position 6, so positions 5 to 8 go and "X 1.0" remains. A match at position 0 or
    // 1 leaves the text alone, as does a null or empty library, and a null text gives an empty
    // one.
    struct Case
    {
        const char* fixed;
        const char* library;
        const char* expected;
    } const cases[] = {
        {"X 1.0 abc", "abc", "X 1.0"},
        {"OpenGL ES 3.2 Mesa 23.2.1 (extra)", "Mesa 23.2.1", "OpenGL ES 3.2 (extra)"},
        {"abc 1.0", "abc", "abc 1.0"},   // at position 0
        {"Xabc 1.0", "abc", "Xabc 1.0"}, // at position 1
        {"X 1.0", "abc", "X 1.0"},
        {"X 1.0", "", "X 1.0"},
        {"X 1.0", nullptr, "X 1.0"},
        {nullptr, "abc", ""},
        {"X 1.0 abc abc", "abc", "X 1.0 abc"}, // the first match only
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.expected, PlatformWrapper::GetCleanGraphicsFixedVersion(c.fixed, c.library).c_str())
            << (c.fixed ? c.fixed : "(null)") << " / " << (c.library ? c.library : "(null)");
}

TEST(PlatformFacts, InstallModesAndSensorsFromTheInstalledSource)
{
    // The index is the mode. Only 1 to 5 have names, so the entries for 0 and 6 check that both
    // neighbours of that range give empty text.
    const char* const modes[] = {"", "store", "dev_release", "adhoc", "enterprise", "editor", ""};
    for (int mode = 0; mode <= 6; ++mode)
        EXPECT_STREQ(modes[mode], PlatformWrapper::GetApplicationInstallMode(mode)) << mode;
    EXPECT_STREQ("", PlatformWrapper::GetApplicationInstallMode(-1));

    PlatformWrapper::SensorAvailability sensors;
    // Gyroscope and accelerometer are the two lowest bits, 1 | 2 = 3.
    sensors.gyroscope = sensors.accelerometer = true;
    EXPECT_EQ(3u, PlatformWrapper::GetSensorFlags(sensors));
    sensors = {};
    sensors.audio = true;
    sensors.compassHeading = true;
    // Compass heading is bit 3 and audio is bit 7: 0x08 | 0x80 = 0x88.
    EXPECT_EQ(0x88u, PlatformWrapper::GetSensorFlags(sensors));

    // 0x59 covers bits 0, 3, 4 and 6. Masking with it leaves the other sensor bits unchecked, so
    // the test does not depend on what they hold when no source is installed.
    EXPECT_EQ(0u, PlatformWrapper::GetSensorFlags() & 0x59u) << "no source: no gyroscope, compass or touch";
    EXPECT_STREQ("", PlatformWrapper::GetApplicationInstallMode());
    EXPECT_FALSE(PlatformWrapper::IsRootedOrJailbroken());
    // The source is installed by address, so it is static and stays valid for as long as it is in
    // place. Its members are filled by position, so the entries must follow the declared order.
    // The nullptr entry stands for a question this source cannot answer.
    static const PlatformWrapper::DeviceFactsSource source = {[]
                                                              {
                                                                  // All eight sensors are reported present, which must
                                                                  // fill the low byte completely: 0xFF.
                                                                  PlatformWrapper::SensorAvailability all;
                                                                  all.gyroscope = all.accelerometer =
                                                                      all.locationService = all.compassHeading = true;
                                                                  all.multiTouch = all.vibration = all.touchPressure =
                                                                      all.audio = true;
                                                                  return all;
                                                              },
                                                              [] { return 3; },
                                                              [] { return 2; },
                                                              nullptr,
                                                              [] { return true; },
                                                              [] { return "com.example.rod"; },
                                                              [] { return static_cast<const char*>(nullptr); },
                                                              [] { return 3; }};
    // From here on the calls without arguments answer from this source, until it is taken out
    // again at the end of the test.
    PlatformWrapper::SetDeviceFactsSource(&source);
    EXPECT_EQ(0xFFu, PlatformWrapper::GetSensorFlags());
    EXPECT_STREQ("adhoc", PlatformWrapper::GetApplicationInstallMode());
    EXPECT_STREQ("com.example.rod", PlatformWrapper::GetApplicationId().c_str());
    // Here the function exists but returns a null pointer, which has to come out as empty text.
    EXPECT_STREQ("", PlatformWrapper::GetApplicationInstallerName().c_str()) << "no answer";
    EXPECT_TRUE(PlatformWrapper::IsRootedOrJailbroken());
    // The threading mode and the shadow support gathered here are inputs to the graphics flag
    // word, where mode 2 raises bit 15.
    const PlatformWrapper::GraphicsFlagInputs in = PlatformWrapper::GetGraphicsFlagInputs();
    EXPECT_EQ(2, in.threadingMode);
    EXPECT_FALSE(in.supportsMotionVectors) << "a missing member answers false";
    EXPECT_TRUE(in.platformSupportsShadows);
    // The installed source is shared by the whole process, so leaving it in would change what
    // other tests see.
    PlatformWrapper::SetDeviceFactsSource(nullptr);
    EXPECT_EQ(0u, PlatformWrapper::GetSensorFlags() & 0x59u);
}

// Stands in for the real screen with fixed numbers. The DPI has a large fraction on purpose:
// truncating 458.9 gives 458, while rounding would give 459.
class FixedScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 2436; }
    int GetHeight() const override { return 1125; }
    float GetDPI() const override { return 458.9f; }
};

TEST(PlatformFacts, ScreenTextAndDPIFromTheScreenManager)
{
    // The screen manager pointer is global, so the current one is kept and put back at the end.
    ScreenManager* previous = GetScreenManagerPtr();
    // Without a manager the questions must still be answerable: the DPI is 0 and the resolution
    // text is empty.
    SetScreenManagerPtr(nullptr);
    EXPECT_EQ(0u, PlatformWrapper::GetScreenDPI());
    EXPECT_STREQ("", PlatformWrapper::GetScreenResolution().c_str());
    FixedScreen screen;
    SetScreenManagerPtr(&screen);
    EXPECT_EQ(458u, PlatformWrapper::GetScreenDPI()) << "truncated";
    EXPECT_STREQ("2436 x 1125", PlatformWrapper::GetScreenResolution().c_str());
    OrreryEngine::Connect::DeviceInfoEvent::DeviceInfo info;
    // Both scaling fields start with values they should not keep, so the checks below prove that
    // FillDeviceInfo writes them and does not just leave defaults.
    info.uiScale = 2.0f;
    info.win8Scaling = true;
    PlatformWrapper::FillDeviceInfo(info);
    EXPECT_EQ(0.0f, info.uiScale) << "no display scaling on a phone";
    EXPECT_FALSE(info.win8Scaling);
    EXPECT_STREQ("2436 x 1125", info.screen.c_str());
    EXPECT_STREQ("2436 x 1125", info.appResolution.c_str());
    EXPECT_EQ(458u, info.dpi);
    // The processor count comes from the machine running the test, so only a lower bound can be
    // checked.
    EXPECT_GE(info.cpuCount, 1u);
    // This has to happen before the local screen goes out of scope, or the global pointer would
    // dangle.
    SetScreenManagerPtr(previous);
}

// Nearly every getter returns a value of its own, so an event field filled from the wrong getter
// shows up in the checks.
class FakeVRDevice : public OrreryEngine::IVRDevice
{
public:
    // Switched by the test between two fills, so that the same device is seen both inactive and
    // active.
    bool active = false;
    bool GetActive() const override { return active; }
    core::string GetDeviceName() const override { return core::string("Visor"); }
    core::string GetDeviceModel() const override { return core::string("V2"); }
    float GetFieldOfView() const override { return 90.0f; }
    float GetRefreshRate() const override { return 72.0f; }
    float GetAspectRatio() const override { return 0.9f; }
    float GetUserIPD() const override { return 0.063f; }
    int32_t GetMirrorViewMode() const override { return 2; }
    Vector3f GetPlayAreaDimension() const override { return Vector3f(2, 0, 3); }
    Vector3f GetTrackedAreaDimension() const override { return Vector3f(4, 0, 5); }
    void GetPlayAreaGeometry(dynamic_array<Vector3f>& points) const override
    {
        points.clear();
        points.push_back(Vector3f(1, 0, 1));
    }
    void GetTrackedAreaGeometry(dynamic_array<Vector3f>& points) const override
    {
        // The list is replaced, not appended to. It holds two points against one for the play
        // area, so the sizes alone tell the two lists apart.
        points.clear();
        points.push_back(Vector3f(2, 0, 2));
        points.push_back(Vector3f(-2, 0, 2));
    }
    float GetRenderScale() const override { return 1.5f; }
};

TEST(PlatformFacts, VRFactsWithoutADeviceWhileInactiveAndWhileActive)
{
    // The first part only means something with no device installed, so a device left behind by
    // another test stops this one here.
    ASSERT_EQ(nullptr, OrreryEngine::GetIVRDevice());
    OrreryEngine::Connect::XRDeviceInfoEvent none;
    // The seeded point shows that the geometry lists are not written when there is no device,
    // although the plain fields are.
    none.playAreaGeometry.push_back(Vector3f(7, 7, 7));
    PlatformWrapper::FillXRDeviceInfo(none);
    EXPECT_STREQ("", none.deviceName.c_str());
    EXPECT_EQ(0.0f, none.refreshRate);
    // Aspect ratio and mirror mode use -1 for unknown, where the other numbers checked here use 0.
    EXPECT_EQ(-1.0f, none.aspectRatio);
    EXPECT_EQ(-1, none.mirrorMode);
    EXPECT_EQ(0.0f, none.renderScale);
    EXPECT_EQ(Vector3f(0, 0, 0), none.trackedAreaDimension);
    ASSERT_EQ(1u, none.playAreaGeometry.size()) << "left untouched";
    EXPECT_EQ(Vector3f(7, 7, 7), none.playAreaGeometry[0]);

    FakeVRDevice device;
    OrreryEngine::SetIVRDevice(&device);
    OrreryEngine::Connect::XRDeviceInfoEvent inactive;
    PlatformWrapper::FillXRDeviceInfo(inactive);
    // Name, model, refresh rate and eye distance wait for GetActive to be true. Field of view and
    // mirror mode are copied from an installed device in either state.
    EXPECT_STREQ("", inactive.deviceName.c_str()) << "only while active";
    EXPECT_STREQ("", inactive.deviceModel.c_str());
    EXPECT_EQ(0.0f, inactive.refreshRate);
    EXPECT_EQ(0.0f, inactive.userIPD);
    EXPECT_EQ(90.0f, inactive.fieldOfView) << "whether active or not";
    EXPECT_EQ(2, inactive.mirrorMode);

    // The device stays installed and only its answer changes, so the next fill has to ask it
    // again.
    device.active = true;
    OrreryEngine::Connect::XRDeviceInfoEvent active;
    PlatformWrapper::FillXRDeviceInfo(active);
    EXPECT_STREQ("Visor", active.deviceName.c_str());
    EXPECT_STREQ("V2", active.deviceModel.c_str());
    EXPECT_EQ(72.0f, active.refreshRate);
    EXPECT_EQ(0.063f, active.userIPD);
    EXPECT_EQ(0.9f, active.aspectRatio);
    EXPECT_EQ(1.5f, active.renderScale);
    EXPECT_EQ(Vector3f(2, 0, 3), active.playAreaDimension);
    EXPECT_EQ(Vector3f(4, 0, 5), active.trackedAreaDimension);
    EXPECT_EQ(1u, active.playAreaGeometry.size());
    EXPECT_EQ(2u, active.trackedAreaGeometry.size());
    // The device lives on this test's stack, so it must be uninstalled before the test returns.
    // This also restores the state asserted at the top.
    OrreryEngine::SetIVRDevice(nullptr);
}

// The build settings are a registered type: the runtime's types must be loaded.
class PlatformBuildFacts : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(StartWebServicesScriptRuntime()); }
};

TEST_F(PlatformBuildFacts, EmptyWithoutBuildSettingsAndTheGUIDAsHexText)
{
    // The context is shared by the process, so the present settings are kept and put back at the
    // end.
    Object* previous = GetManagerPtrFromContext(ManagerContext::kBuildSettings);
    SetManagerPtrInContext(ManagerContext::kBuildSettings, nullptr);
    EXPECT_EQ("", std::string(PlatformWrapper::GetApplicationBuildGUID().c_str()));
    EXPECT_EQ("", std::string(PlatformWrapper::GetBuildVersion().c_str()));
    EXPECT_TRUE(PlatformWrapper::GetBuildTags().empty());
    EXPECT_TRUE(PlatformWrapper::GetEnabledVRDevices().empty());
    // This input comes from the build settings, so without them it must fall back to false.
    EXPECT_FALSE(PlatformWrapper::GetGraphicsFlagInputs().buildHasShadows);

    BuildSettings* build = Object::Produce<BuildSettings>();
    SetManagerPtrInContext(ManagerContext::kBuildSettings, build);
    // Having settings and having none must differ: a GUID is 128 bits and prints as 32 hex digits
    // even when nothing has set it, whereas without settings the text is empty.
    EXPECT_EQ(std::string(32, '0'), std::string(PlatformWrapper::GetApplicationBuildGUID().c_str()));
    EXPECT_TRUE(PlatformWrapper::GetBuildTags().empty());

    OrreryEngine::Connect::DeviceInfoEvent::DeviceInfo info;
    PlatformWrapper::FillDeviceInfo(info);
    // The expected values are computed from the same live record that FillDeviceInfo reads, so the
    // checks hold on whatever graphics device runs the test.
    const GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_EQ(PlatformWrapper::GetInfoFlags(caps), info.flags);
    EXPECT_EQ(PlatformWrapper::GetShaderCaps(caps), info.gfxShader);
    EXPECT_EQ(caps.m_MaxTextureSize, info.maxTextureSize);
    EXPECT_EQ(caps.m_MaxMRTs, info.renderTargetCount);
    // Bit 0 is set in the texture word whatever formats are supported, so finding it shows that
    // the field was written.
    EXPECT_NE(0u, info.gfxTextureFlags & 1u) << "the texture word is filled";

    // The previous settings go back first, so the context never points at a destroyed object.
    SetManagerPtrInContext(ManagerContext::kBuildSettings, previous);
    DestroySingleObject(build);
}
} // namespace
