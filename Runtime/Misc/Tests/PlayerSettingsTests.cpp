/*
 * Checks the stored form of PlayerSettings and the behaviour that depends on it: defaults, field
 * order, exact round trips, reading older layouts, clamping, reset and the effects of loading.
 * Small Stored structs stand for records with only a few fields; TolerantRead turns one into a
 * type tree plus bytes and feeds both to the tolerant reader, after which the tests look at the
 * getters. Fields absent from such a record keep the value the object already had. Several tests
 * also change process-wide state, such as callbacks, stack trace types and the context slot, and
 * have to put it back themselves.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/RecordingTransfer.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <string>
#include <vector>

namespace player_settings_tests
{
using transfer_test_support::ReadObject;
using transfer_test_support::SinkBytes;
using transfer_test_support::WriteObject;

// Writes the record exactly, noting where each outer field starts.
class PositionTrackingWrite : public StreamedBinaryWrite
{
public:
    // This template hides the base's Transfer instead of overriding it, so it is used only where
    // the caller knows the object as PositionTrackingWrite. Fields nested inside a value are
    // handled by the base and are not noted.
    template <class T> void Transfer(T& data, const char* name, uint32_t metaFlags = kNoTransferFlags)
    {
        // The position is taken before the write, so it is the offset of the field's first byte.
        positions.push_back({name, GetCachedWriter().GetPosition()});
        StreamedBinaryWrite::Transfer(data, name, metaFlags);
    }
    // Returns the first entry with that name, or the largest size_t when the name was never
    // transferred.
    size_t PositionOf(const char* name) const
    {
        for (const auto& entry : positions)
            if (entry.first == name)
                return entry.second;
        return size_t(-1);
    }
    std::vector<std::pair<std::string, size_t>> positions;
};

// Reads a stored record of another layout (its generated tree as the stored
// tree) through the tolerant reader, as an old file would be read.
template <class Stored> void TolerantRead(Object& object, Stored& stored, int storedVersion = 15)
{
    TypeTree tree(kMemTypeTree);
    transfer_test_support::GenerateTree(stored, tree);
    // The version lives on the root node of the tree, not in the bytes. Overwriting it is how a
    // test presents the same layout as an older or newer record.
    tree.GetMutableNode(tree.Root())->m_Version = uint16_t(storedVersion);
    // The bytes come from the same struct as the tree, so the two agree on layout; only the target
    // object differs from them.
    transfer_test_support::SafeReadObject(object, tree, transfer_test_support::WriteValue(stored), 0);
}

// A record holding just the two splash fields, declared under the PlayerSettings name like the
// other partial records below.
struct StoredSplash
{
    DECLARE_SERIALIZE(PlayerSettings)
    ColorRGBAf color;
    float opacity = 1.0f;
};
template <class TransferFunction> void StoredSplash::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(color, "m_SplashScreenBackgroundColor");
    transfer.Transfer(opacity, "m_SplashScreenOverlayOpacity");
}

// Uses former key names with values that differ from the current defaults of 600 and "1.0", so a
// key that was ignored would be noticed.
struct StoredOldKeys
{
    DECLARE_SERIALIZE(PlayerSettings)
    int32_t webHeight = 480;
    core::string iPhoneBundleVersion{"2.5"};
};
template <class TransferFunction> void StoredOldKeys::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(webHeight, "defaultWebScreenHeight");
    transfer.Transfer(iPhoneBundleVersion, "iPhoneBundleVersion");
}

struct StoredAspectRatios
{
    DECLARE_SERIALIZE(AspectRatios)
    bool values[5] = {true, true, true, true, true}; // in the order of kNames
    // These strings are the serialized field names, and their order fixes which flag each position
    // in values stands for.
    static constexpr const char* kNames[5] = {"4:3", "5:4", "16:10", "16:9", "Others"};
};
template <class TransferFunction> void StoredAspectRatios::Transfer(TransferFunction& transfer)
{
    for (int i = 0; i < 5; ++i)
        transfer.Transfer(values[i], kNames[i]);
    // Five one-byte flags end off a four-byte boundary, so the record is padded here.
    transfer.Align();
}
struct StoredAspectRecord
{
    DECLARE_SERIALIZE(PlayerSettings)
    StoredAspectRatios ratios;
};
template <class TransferFunction> void StoredAspectRecord::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(ratios, "m_SupportedAspectRatios");
}

// The fields that CheckConsistency corrects, plus two markers. "Fish Co" and a forbidden landscape
// right both differ from the defaults, which lets other tests tell whether a record was really
// read.
struct StoredConsistency
{
    DECLARE_SERIALIZE(PlayerSettings)
    int32_t colorSpace = 0;
    int32_t pixelDensity = 0;
    std::vector<int32_t> stackTraceTypes;
    uint32_t presentThreshold = 0;
    core::string companyName{"Fish Co"};
    bool landscapeRight = false;
};
template <class TransferFunction> void StoredConsistency::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(colorSpace, "m_ActiveColorSpace");
    transfer.Transfer(pixelDensity, "targetPixelDensity");
    transfer.Transfer(stackTraceTypes, "m_StackTraceTypes");
    transfer.Transfer(presentThreshold, "xboxOnePresentImmediateThreshold");
    transfer.Transfer(companyName, "companyName");
    transfer.Transfer(landscapeRight, "allowedAutorotateToLandscapeRight");
    transfer.Align();
}

// Each test gets a new settings object, which the fixture owns and destroys. It is not placed in
// the manager context unless a test does so.
class PlayerSettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Settings = Object::Produce<PlayerSettings>();
        ASSERT_NE(m_Settings, nullptr);
    }
    void TearDown() override { DestroySingleObject(m_Settings); }

    PlayerSettings* m_Settings = nullptr;
};

TEST_F(PlayerSettingsTest, Defaults)
{
    const PlayerSettings& s = *m_Settings;
    EXPECT_FALSE(s.GetProductGUID().IsValid());
    EXPECT_EQ(4, s.GetDefaultScreenOrientation());
    EXPECT_EQ(2, s.GetTargetDevice());
    EXPECT_EQ(60, s.GetAccelerometerFrequency());
    EXPECT_TRUE(s.GetCompanyName().empty());
    EXPECT_TRUE(s.GetDefaultCursor().IsNull());
    EXPECT_EQ(1024, s.GetDefaultScreenWidth());
    EXPECT_EQ(768, s.GetDefaultScreenHeight());
    EXPECT_EQ(960, s.GetDefaultScreenWidthWeb());
    EXPECT_EQ(600, s.GetDefaultScreenHeightWeb());
    EXPECT_EQ(0, s.GetColorSpace());
    // The serialized setting and the runtime flag are separate values: one starts true and the
    // other false.
    EXPECT_TRUE(s.GetMTRendering());
    EXPECT_FALSE(s.GetMTRenderingRuntime());
    // Parentheses matter here: (6, 1) makes six entries of 1, while braces would make the two
    // entries 6 and 1. The getter's range is copied so that both sides have the same type.
    EXPECT_EQ((std::vector<int32_t>(6, 1)),
              std::vector<int32_t>(s.GetStackTraceTypes().begin(), s.GetStackTraceTypes().end()));
    EXPECT_EQ(-1, s.GetIOSShowActivityIndicatorOnLoading());
    EXPECT_EQ(1, s.GetDisplayResolutionDialog());
    for (int orientation = 0; orientation < 4; ++orientation)
        EXPECT_TRUE(s.GetAutoRotationAllowed(orientation)) << orientation;
    EXPECT_TRUE(s.GetUse32BitDisplayBuffer());
    EXPECT_FALSE(s.GetRunInBackground());
    EXPECT_TRUE(s.GetSubmitAnalytics());
    EXPECT_EQ(core::string("public.app-category.games"), s.GetMacAppStoreCategory());
    EXPECT_EQ(core::string("1.0"), s.GetBundleVersion());
    EXPECT_TRUE(s.GetVisibleInBackground());
    for (bool enabled : s.GetSupportedAspectRatios().enabled)
        EXPECT_TRUE(enabled);
    // The count is asserted first because the next line reads element 0.
    ASSERT_EQ(1u, s.GetColorGamuts().size());
    EXPECT_EQ(0, s.GetColorGamuts()[0]);
    EXPECT_FLOAT_EQ(2.1f, s.GetAndroidMaxAspectRatio());
    EXPECT_EQ(1, s.GetAndroidSupportedAspectRatio());
    EXPECT_EQ(1, s.GetVRSettings().hololens.depthFormat);
    EXPECT_EQ(1, s.GetVRSettings().daydream.maximumSupportedHeadTracking);

    const PlayerSettingsSplashScreen& splash = s.GetSplashScreen();
    EXPECT_TRUE(splash.GetShowOrrerySplashScreen());
    EXPECT_FLOAT_EQ(35.0f / 255.0f, splash.GetSplashScreenBackgroundColor().r);
    EXPECT_FLOAT_EQ(32.0f / 255.0f, splash.GetSplashScreenBackgroundColor().b);
    EXPECT_FLOAT_EQ(1.0f, splash.GetSplashScreenOverlayOpacity());
    EXPECT_EQ(1, splash.GetSplashScreenAnimation());
    EXPECT_TRUE(splash.GetSplashScreenBackgroundLandscapeUvs() == Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_TRUE(splash.GetSplashScreenLogos().empty());
}

TEST_F(PlayerSettingsTest, RecordKeysInOrder_WithoutTheReadOnlyField)
{
    RecordingTransfer recording;
    // Records the transfer without producing bytes. Entries at depth 1 are the record's own
    // fields; deeper ones belong to nested values and would upset the indices below.
    m_Settings->VirtualRedirectTransfer(recording);
    std::vector<std::string> keys;
    for (const RecordingTransfer::Entry& entry : recording.GetEntries())
        if (entry.depth == 1)
            keys.push_back(entry.name.c_str());
    // 130 stored fields less the read-only one.
    ASSERT_EQ(129u, keys.size());
    // Samples spread over the whole record. A field added, removed or moved shifts the ones after
    // it, so a failing index narrows down where the order changed. Index 128 is the last of the
    // 129.
    EXPECT_EQ("productGUID", keys[0]);
    EXPECT_EQ("m_SplashScreenBackgroundColor", keys[11]);
    EXPECT_EQ("m_HolographicTrackingLossScreen", keys[28]);
    EXPECT_EQ("m_MTRendering", keys[35]);
    // Directly follows m_MTRendering at 35: the read-only field sits between the two when reading,
    // but is not offered to this transfer.
    EXPECT_EQ("m_StackTraceTypes", keys[36]);
    EXPECT_EQ("Prepare IOS For Recording", keys[58]);
    EXPECT_EQ("m_SupportedAspectRatios", keys[107]);
    EXPECT_EQ("vrSettings", keys[115]);
    EXPECT_EQ("disableOldInputManagerSupport", keys[128]);

    const RecordingTransfer::Entry* ratios = recording.Find("m_SupportedAspectRatios");
    ASSERT_NE(nullptr, ratios);
    EXPECT_STREQ("AspectRatios", ratios->typeName.c_str());
    const RecordingTransfer::Entry* logos = recording.Find("m_SplashScreenLogos");
    ASSERT_NE(nullptr, logos);
    EXPECT_STREQ("vector", logos->typeName.c_str());
    const RecordingTransfer::Entry* cursor = recording.Find("defaultCursor");
    ASSERT_NE(nullptr, cursor);
    EXPECT_STREQ("PPtr<Texture2D>", cursor->typeName.c_str());
}

TEST_F(PlayerSettingsTest, DefaultsRoundTripExactly)
{
    std::vector<uint8_t> bytes = WriteObject(*m_Settings);
    PlayerSettings* copy = Object::Produce<PlayerSettings>();
    ASSERT_NE(copy, nullptr);
    // ReadObject gives the number of bytes consumed. Equality with the size shows that nothing was
    // left over, and comparing the rewritten bytes covers fields that have no check of their own.
    EXPECT_EQ(bytes.size(), ReadObject(*copy, bytes));
    EXPECT_EQ(bytes, WriteObject(*copy));
    EXPECT_EQ(6u, copy->GetStackTraceTypes().size());
    EXPECT_EQ(core::string("1.0"), copy->GetBundleVersion());
    DestroySingleObject(copy);
}

TEST_F(PlayerSettingsTest, MobileMTRenderingBaked_IsTheByteAfterMTRendering_ReadButNeverWritten)
{
    PositionTrackingWrite tracker;
    BlockMemoryCacheWriter sink(kMemTempAlloc);
    tracker.Init(kNoTransferInstructionFlags, kBuildNoTarget).InitWrite(sink);
    // Transfer is called directly with the tracker's own type. Going through the base type would
    // bypass the hiding template and leave the positions empty.
    m_Settings->Transfer(tracker);
    // The writer has to be completed before the sink is read, or the bytes might not all have
    // arrived there.
    tracker.GetCachedWriter().CompleteWriting();
    std::vector<uint8_t> bytes = SinkBytes(sink);
    // Shows that tracking did not change the output, so the offsets are valid for ordinary records
    // too.
    ASSERT_EQ(WriteObject(*m_Settings), bytes);

    const size_t mt = tracker.PositionOf("m_MTRendering");
    ASSERT_LT(mt + 1, bytes.size());
    // The flag takes one byte and three more follow before the next field. The read-only flag is
    // the first of those three, which is why it can be read without changing the record's size.
    EXPECT_EQ(mt + 4, tracker.PositionOf("m_StackTraceTypes"));
    EXPECT_EQ(1, bytes[mt]);
    EXPECT_EQ(0, bytes[mt + 1]);

    std::vector<uint8_t> baked = bytes;
    // Sets the flag in a byte that the writer leaves at zero, as a record baked by another tool
    // would have it.
    baked[mt + 1] = 1;
    PlayerSettings* copy = Object::Produce<PlayerSettings>();
    EXPECT_EQ(baked.size(), ReadObject(*copy, baked));
    EXPECT_TRUE(copy->GetMTRenderingRuntime());
    EXPECT_EQ(6u, copy->GetStackTraceTypes().size());
    // The comparison is with the original bytes, not the baked ones: the flag was read into the
    // object but is written back as zero.
    EXPECT_EQ(bytes, WriteObject(*copy));
    DestroySingleObject(copy);
}

TEST_F(PlayerSettingsTest, SplashBackgroundOfOldRecords_FormerDefaultBecomesTheCurrentOne)
{
    struct Case
    {
        int version;
        ColorRGBAf stored;
        ColorRGBAf expected;
    };
    const ColorRGBAf red(1.0f, 0.0f, 0.0f, 1.0f);
    const ColorRGBAf almost(34.0f / 255.0f, 44.0f / 255.0f, 54.0f / 255.0f, 0.5f);
    // Versions 5 and 12 replace the former default, while version 13 keeps it as a colour someone
    // may have chosen. Red and the near match survive at version 12, so the replacement depends on
    // an exact match as well as on the version.
    const Case cases[] = {
        {12, kEbonyClayBackgroundColor, kDefaultSplashBackgroundColor},
        {5, kEbonyClayBackgroundColor, kDefaultSplashBackgroundColor},
        {13, kEbonyClayBackgroundColor, kEbonyClayBackgroundColor},
        {12, red, red},
        {12, almost, almost},
    };
    for (const Case& c : cases)
    {
        // A new object for each case, so that a colour left by the previous read cannot pass for
        // the result of this one.
        PlayerSettings* settings = Object::Produce<PlayerSettings>();
        StoredSplash stored;
        stored.color = c.stored;
        TolerantRead(*settings, stored, c.version);
        const ColorRGBAf& read = settings->GetSplashScreen().GetSplashScreenBackgroundColor();
        EXPECT_TRUE(read.r == c.expected.r && read.g == c.expected.g && read.b == c.expected.b &&
                    read.a == c.expected.a)
            << "version " << c.version << " r " << c.stored.r << " a " << c.stored.a;
        DestroySingleObject(settings);
    }
}

TEST_F(PlayerSettingsTest, SplashOverlayOpacity_NegativeReadsAsZero)
{
    // -0.5 reads as 0, while 0 and 0.25 come back unchanged. One object serves all three because
    // each record contains the field and overwrites it.
    for (float opacity : {-0.5f, 0.0f, 0.25f})
    {
        StoredSplash stored;
        stored.opacity = opacity;
        TolerantRead(*m_Settings, stored);
        EXPECT_FLOAT_EQ(opacity < 0.0f ? 0.0f : opacity, m_Settings->GetSplashScreen().GetSplashScreenOverlayOpacity());
    }
}

TEST_F(PlayerSettingsTest, FormerKeysAreReadIntoTheCurrentFields)
{
    StoredOldKeys stored;
    TolerantRead(*m_Settings, stored);
    EXPECT_EQ(480, m_Settings->GetDefaultScreenHeightWeb());
    // The record has no width, so the default of 960 remains next to the height that was read.
    EXPECT_EQ(960, m_Settings->GetDefaultScreenWidthWeb());
    EXPECT_EQ(core::string("2.5"), m_Settings->GetBundleVersion());
}

TEST_F(PlayerSettingsTest, AspectRatiosMapSerializedNamesToTheirIndices)
{
    // Which stored flag is false, and the index that must read false.
    const std::pair<int, int> cases[] = {
        {0, kAspect4by3}, {1, kAspect5by4}, {2, kAspect16by10}, {3, kAspect16by9}, {4, kAspectOthers}};
    for (const auto& c : cases)
    {
        // All flags start true and one is cleared, so the single false value must turn up at the
        // mapped index and nowhere else. A swapped pair of names would fail for both of its cases.
        StoredAspectRecord stored;
        stored.ratios.values[c.first] = false;
        TolerantRead(*m_Settings, stored);
        for (int i = 0; i < kAspectRatioCount; ++i)
            EXPECT_EQ(i != c.second, m_Settings->GetSupportedAspectRatios().enabled[i])
                << StoredAspectRatios::kNames[c.first] << " index " << i;
    }
}

TEST_F(PlayerSettingsTest, ConsistencyPassClampsAndResizes)
{
    struct Case
    {
        int32_t colorSpace, pixelDensity;
        std::vector<int32_t> stackTraces;
        uint32_t threshold;
        int32_t expectedColorSpace, expectedDensity;
        std::vector<int32_t> expectedStackTraces;
        uint32_t expectedThreshold;
    };
    // Colour space is held to 0 to 1, so 7 gives 1 and -3 gives 0. Density is held to 30 to 1000,
    // and the threshold to at most 100. Stack traces always end up with six entries: four are
    // filled up with 1, eight are cut after the sixth, and an empty list becomes six times 1. In
    // the last row the numbers are in range and stay as they are.
    const Case cases[] = {
        {7, 0, {2, 2, 0, 0}, 500, 1, 30, {2, 2, 0, 0, 1, 1}, 100},
        {-3, 5000, {0, 0, 0, 0, 0, 0, 2, 2}, 100, 0, 1000, {0, 0, 0, 0, 0, 0}, 100},
        {1, 160, {}, 50, 1, 160, {1, 1, 1, 1, 1, 1}, 50},
    };
    for (const Case& c : cases)
    {
        StoredConsistency stored;
        stored.colorSpace = c.colorSpace;
        stored.pixelDensity = c.pixelDensity;
        stored.stackTraceTypes = c.stackTraces;
        stored.presentThreshold = c.threshold;
        TolerantRead(*m_Settings, stored);
        m_Settings->CheckConsistency();
        EXPECT_EQ(c.expectedColorSpace, m_Settings->GetColorSpace());
        EXPECT_EQ(c.expectedDensity, m_Settings->GetTargetPixelDensity());
        EXPECT_EQ(c.expectedStackTraces, std::vector<int32_t>(m_Settings->GetStackTraceTypes().begin(),
                                                              m_Settings->GetStackTraceTypes().end()));
        EXPECT_EQ(c.expectedThreshold, m_Settings->GetXboxOnePresentImmediateThreshold());
    }
}

TEST_F(PlayerSettingsTest, Reset_KeepsIdentityAndPresentStackTraceEntries)
{
    StoredConsistency stored;
    stored.stackTraceTypes = {2, 0, 2, 0};
    stored.pixelDensity = 300;
    TolerantRead(*m_Settings, stored);
    // Confirms that the record was read: orientation 2 is landscape right, which is allowed by
    // default. Without this the final check would prove nothing about Reset.
    ASSERT_FALSE(m_Settings->GetAutoRotationAllowed(2));

    m_Settings->Reset();
    EXPECT_EQ(core::string("Fish Co"), m_Settings->GetCompanyName());
    // The four stored entries survive and only the two missing ones are filled with 1.
    EXPECT_EQ((std::vector<int32_t>{2, 0, 2, 0, 1, 1}),
              std::vector<int32_t>(m_Settings->GetStackTraceTypes().begin(), m_Settings->GetStackTraceTypes().end()));
    // Reset restores the default of 0 and does not clamp it; the minimum of 30 comes from
    // CheckConsistency.
    EXPECT_EQ(0, m_Settings->GetTargetPixelDensity());
    EXPECT_TRUE(m_Settings->GetAutoRotationAllowed(2));
}

TEST_F(PlayerSettingsTest, AutoRotation_OutOfRangeIsLoggedAndFalse)
{
    StoredConsistency stored;
    TolerantRead(*m_Settings, stored);
    EXPECT_TRUE(m_Settings->GetAutoRotationAllowed(0));
    EXPECT_FALSE(m_Settings->GetAutoRotationAllowed(2));
    // -1 and 4 lie just outside the valid range of 0 to 3. The log capture is created inside the
    // loop, so each value must produce its own message.
    for (int orientation : {-1, 4, 1000})
    {
        LogCapture log;
        EXPECT_FALSE(m_Settings->GetAutoRotationAllowed(orientation));
        EXPECT_EQ(1u, log.CountContaining("orientation out of range")) << orientation;
    }
}

// Global because the callback is a free function with no other place to leave its arguments.
std::vector<std::pair<int, Vector2f>> g_CursorCalls;
void RecordCursors(int textureInstanceID, const Vector2f& hotspot)
{
    g_CursorCalls.push_back({textureInstanceID, hotspot});
}

TEST_F(PlayerSettingsTest, AwakeFromLoad_AppliesStackTraceTypes_AndCursorsOnlyForFileLoads)
{
    // Stack trace types are process-wide, and AwakeFromLoad overwrites them. They are saved here
    // and restored at the end so that later tests log as before.
    StackTraceLogType saved[kLogTypeCount];
    for (int i = 0; i < kLogTypeCount; ++i)
        saved[i] = GetStackTraceLogType(LogType(i));

    StoredConsistency stored;
    // Neighbouring entries differ, so a value applied to the wrong log type would be noticed.
    stored.stackTraceTypes = {0, 1, 2, 0, 1, 2};
    TolerantRead(*m_Settings, stored);
    g_CursorCalls.clear();
    SetInitializeCursorsCallback(RecordCursors);

    // An object created from code applies its stack trace types but leaves the cursors alone. Both
    // halves are checked before the second call adds its effects.
    m_Settings->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    EXPECT_TRUE(g_CursorCalls.empty());
    for (int i = 0; i < kLogTypeCount; ++i)
        EXPECT_EQ(StackTraceLogType(stored.stackTraceTypes[size_t(i)]), GetStackTraceLogType(LogType(i))) << i;

    m_Settings->AwakeFromLoad(kDidLoadFromDisk);
    ASSERT_EQ(1u, g_CursorCalls.size());
    // The default cursor is a null reference, so the callback is told instance ID 0.
    EXPECT_EQ(0, g_CursorCalls[0].first);

    SetInitializeCursorsCallback(nullptr);
    for (int i = 0; i < kLogTypeCount; ++i)
        SetStackTraceLogType(LogType(i), saved[i]);
}

std::vector<int> g_FrameRateCalls;
void RecordFrameRate(int frameRate)
{
    g_FrameRateCalls.push_back(frameRate);
}

// Uses no fixture because the frame rate is a global value, not part of a settings object. The
// first check relies on no request having been made earlier in the process.
TEST(PlayerSettingsTargetFrameRate, NoRequestUntilTheFirst_AndTheShellHearsEveryRequest)
{
    g_FrameRateCalls.clear();
    EXPECT_EQ(-1, GetTargetFrameRate());
    SetFramerateChangeCallback(RecordFrameRate);
    SetTargetFrameRate(30);
    // The same rate a second time is still reported, hence 30 twice in the expected list.
    SetTargetFrameRate(30);
    SetTargetFrameRate(60);
    EXPECT_EQ(60, GetTargetFrameRate());
    EXPECT_EQ((std::vector<int>{30, 30, 60}), g_FrameRateCalls);
    // The callback is removed before the rate goes back to -1, so the count stays at three and
    // later tests again find no request.
    SetFramerateChangeCallback(nullptr);
    SetTargetFrameRate(-1);
    EXPECT_EQ(3u, g_FrameRateCalls.size());
}

TEST_F(PlayerSettingsTest, ActiveColorSpaceFollowsTheContextSlot)
{
    Object* previous = GetManagerPtrFromContext(ManagerContext::kPlayerSettings);
    // An empty slot gives a null pointer, and the colour space then reads as -1, which is distinct
    // from the valid values 0 and 1.
    SetManagerPtrInContext(ManagerContext::kPlayerSettings, nullptr);
    EXPECT_EQ(nullptr, GetPlayerSettingsPtr());
    EXPECT_EQ(-1, GetActiveColorSpace());

    StoredConsistency stored;
    stored.colorSpace = 1;
    TolerantRead(*m_Settings, stored);
    SetManagerPtrInContext(ManagerContext::kPlayerSettings, m_Settings);
    EXPECT_EQ(m_Settings, GetPlayerSettingsPtr());
    EXPECT_EQ(1, GetActiveColorSpace());
    // The earlier pointer goes back before TearDown destroys m_Settings, so the slot is not left
    // holding this test's object.
    SetManagerPtrInContext(ManagerContext::kPlayerSettings, previous);
}
} // namespace player_settings_tests
