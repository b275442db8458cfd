// Quality levels: defaults, load clamps, the saved level choice and what applying a level does.
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Graphics/QualitySettings/QualitySettings.h"
#include "Runtime/Graphics/Texture/TextureQuality.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace quality_settings_tests
{
// One map shared by the tests and ReadPreference, built on first use. It outlives each test, which
// is why the fixture clears it.
std::map<std::string, int>& Preferences()
{
    static std::map<std::string, int> s_Preferences;
    return s_Preferences;
}

// Looks up with find because operator[] would insert a zero for a missing key, and later reads
// would then no longer return the default.
int ReadPreference(const char* key, int defaultValue)
{
    auto it = Preferences().find(key);
    return it != Preferences().end() ? it->second : defaultValue;
}

// Settings of the test's own in slot 11, with the preferences above.
struct QualityFixture
{
    QualityFixture()
    {
        // The slot's former content is remembered before it is overwritten, so that the destructor
        // can put it back.
        m_Previous = GetManagerPtrFromContext(ManagerContext::kQualitySettings);
        settings = Object::Produce<QualitySettings>();
        settings->Reset();
        SetManagerPtrInContext(ManagerContext::kQualitySettings, settings);
        SetQualitySettingsPreferenceSource(ReadPreference);
        // Drops choices left by an earlier test, so a test starts with no saved level.
        Preferences().clear();
    }
    ~QualityFixture()
    {
        // Null brings back the source that returns the default. The slot is restored before the
        // object is destroyed, so the context never points at a dead object.
        SetQualitySettingsPreferenceSource(nullptr);
        SetManagerPtrInContext(ManagerContext::kQualitySettings, m_Previous);
        DestroySingleObject(settings);
    }
    // Owned by the fixture and destroyed with it; tests only borrow the pointer.
    QualitySettings* settings;

private:
    Object* m_Previous;
};

TEST(QualitySettings, ResetBuildsTheSixDefaultLevels)
{
    QualityFixture f;
    ASSERT_EQ(6, f.settings->GetQualityLevelCount());
    EXPECT_EQ(5, f.settings->GetCurrentIndex());
    EXPECT_EQ("Ultra", f.settings->GetCurrent().name);
    EXPECT_EQ("Very Low", f.settings->GetLevel(0).name);
    EXPECT_EQ(4, f.settings->GetCurrent().blendWeights);
    EXPECT_EQ(1, f.settings->GetLevel(0).textureQuality);
    // The two upload values have no column in the default table, so these lines check the initial
    // values in the struct.
    EXPECT_EQ(2, f.settings->GetLevel(0).asyncUploadTimeSlice);
    EXPECT_EQ(4, f.settings->GetLevel(0).asyncUploadBufferSize);
    EXPECT_EQ(256, f.settings->GetLevel(3).particleRaycastBudget);
    // The static getter goes through the context, so this also shows that the fixture's object is
    // the one in the slot.
    EXPECT_FLOAT_EQ(150.0f, QualitySettings::GetShadowDistanceForRendering());
}

TEST(QualitySettings, LoadClampsEachLevel)
{
    QualityFixture f;
    // Each input stands beside the value expected after the clamps. The rows cover values between
    // two allowed ones, below the range, above it and already valid.
    struct Case
    {
        int antiAliasing, expectedAntiAliasing;
        int cascades, expectedCascades;
        float lodBias, expectedLodBias;
        int weights, expectedWeights;
    };
    const Case cases[] = {
        {3, 2, 3, 2, 0.0f, 0.01f, 3, 2},
        {5, 4, 0, 1, -1.0f, 0.01f, 0, 1},
        {16, 8, 9, 4, 0.02f, 0.02f, 9, 4},
        {1, 0, 2, 2, 1.0f, 1.0f, 2, 2},
    };
    for (const Case& c : cases)
    {
        // The reference stays valid across CheckConsistency, which adds to the list only when it
        // is empty.
        QualitySettings::QualitySetting& level = f.settings->GetLevels()[0];
        level.antiAliasing = c.antiAliasing;
        level.shadowCascades = c.cascades;
        level.lodBias = c.lodBias;
        level.blendWeights = c.weights;
        // These two inputs are the same in every row: 40 is cut to the upper bound 10 and -2 is
        // raised to 0.
        level.textureQuality = 40;
        level.anisotropicTextures = -2;
        f.settings->CheckConsistency();
        EXPECT_EQ(c.expectedAntiAliasing, level.antiAliasing) << c.antiAliasing;
        EXPECT_EQ(c.expectedCascades, level.shadowCascades) << c.cascades;
        EXPECT_FLOAT_EQ(c.expectedLodBias, level.lodBias) << c.lodBias;
        EXPECT_EQ(c.expectedWeights, level.blendWeights) << c.weights;
        EXPECT_EQ(10, level.textureQuality);
        EXPECT_EQ(0, level.anisotropicTextures);
    }
    // An empty list gets the single "High" level.
    f.settings->GetLevels().clear();
    f.settings->CheckConsistency();
    ASSERT_EQ(1, f.settings->GetQualityLevelCount());
    EXPECT_EQ("High", f.settings->GetCurrent().name);
    // Reset had left the index at 5; with a single level left it is clamped to 0.
    EXPECT_EQ(0, f.settings->GetCurrentIndex());
}

TEST(QualitySettings, SavedPreferenceChoosesTheLevelClamped)
{
    QualityFixture f;
    struct Case
    {
        // False leaves the key out of the map, which differs from a saved 0: the record's own
        // index is then kept.
        bool stored;
        int preference;
        int expected;
    };
    // With six levels, 9 is cut to 5, -3 is raised to 0, 2 is taken as it is, and the missing key
    // leaves the stored 5.
    const Case cases[] = {{true, 9, 5}, {true, -3, 0}, {true, 2, 2}, {false, 0, 5}};
    for (const Case& c : cases)
    {
        Preferences().clear();
        if (c.stored)
            Preferences()["OrreryGraphicsQuality"] = c.preference;
        f.settings->Reset();
        // The stored record's current level (5), then the preference over it.
        std::vector<uint8_t> bytes = transfer_test_support::WriteObject(*f.settings);
        // A second object does the loading and never enters the context slot; AwakeFromLoad works
        // on its own list and index.
        QualitySettings* loaded = Object::Produce<QualitySettings>();
        loaded->Reset();
        transfer_test_support::ReadObject(*loaded, bytes);
        // Same order as the settings need on a load: the list and index are made valid before
        // AwakeFromLoad clamps and applies the choice.
        loaded->CheckConsistency();
        loaded->AwakeFromLoad(kDidLoadFromDisk);
        EXPECT_EQ(c.expected, loaded->GetCurrentIndex()) << c.preference;
        DestroySingleObject(loaded);
    }
}

TEST(QualitySettings, TemporaryValuesAndExpensiveSettings)
{
    QualityFixture f;
    camera_tests::TestScreen screen;
    // The screen manager pointer is global and the test screen is a local object, so the former
    // pointer has to be back before the test returns.
    ScreenManager* previous = GetScreenManagerPtr();
    SetScreenManagerPtr(&screen);
    f.settings->SetShadowDistanceTemporarily(-5.0f);
    // The distance -5 is stored as 0, and it lands in the current level itself, where GetCurrent
    // sees it.
    EXPECT_FLOAT_EQ(0.0f, f.settings->GetCurrent().shadowDistance);
    f.settings->SetPixelLightCount(7);
    EXPECT_EQ(7, f.settings->GetCurrent().pixelLightCount);

    // Levels 4 and 5 differ in pixel lights only: nothing expensive to redo.
    f.settings->ApplySettings(4, true);
    // Levels 4 and 5 both have anti-aliasing 2 and vertical sync 1, the only two fields compared.
    EXPECT_EQ(0, screen.reapplied);
    // Level 1 has another vertical sync count.
    f.settings->ApplySettings(1, true);
    // Level 1 has 0 for both fields against 2 and 1 in level 5, yet two differences cause a single
    // reapply.
    EXPECT_EQ(1, screen.reapplied);
    f.settings->ApplySettings(1, false);
    // The same difference with the expensive part switched off leaves the count at 1.
    EXPECT_EQ(1, screen.reapplied);
    SetScreenManagerPtr(previous);
}
} // namespace quality_settings_tests

namespace quality_settings_tests
{
TEST(QualitySettings, TexturesReadTheCurrentLevelOnceLoaded)
{
    {
        QualityFixture f;
        // Index 0 is the only default level with textureQuality 1; the others have 0. The final
        // check in this block therefore proves that the saved level was read.
        Preferences()["OrreryGraphicsQuality"] = 0;
        // This call registers the function through which the textures ask for the level, so it
        // must come before GetTextureQualityValues.
        f.settings->AwakeFromLoad(kDidLoadFromDisk);
        const QualitySettings::QualitySetting& level = f.settings->GetLevel(0);
        const TextureQualityValues values = GetTextureQualityValues();
        EXPECT_EQ(level.textureQuality, values.textureQuality);
        EXPECT_EQ(level.anisotropicTextures, values.anisotropicTextures);
        EXPECT_EQ(level.asyncUploadTimeSlice, values.asyncUploadTimeSlice);
        EXPECT_EQ(level.asyncUploadBufferSize, values.asyncUploadBufferSize);
        EXPECT_EQ(1, values.textureQuality);
    }
    // Without settings in the context, a new level's values.
    Object* previous = GetManagerPtrFromContext(ManagerContext::kQualitySettings);
    // The fixture is gone by now, but the function it registered is still in place and finds an
    // empty slot.
    SetManagerPtrInContext(ManagerContext::kQualitySettings, nullptr);
    EXPECT_EQ(0, GetTextureQualityValues().textureQuality);
    SetManagerPtrInContext(ManagerContext::kQualitySettings, previous);
    // The fixture's destructor does not remove the registered function, so the test does it here
    // for those that follow.
    SetTextureQualityProvider(nullptr);
}
} // namespace quality_settings_tests

namespace quality_settings_tests
{
// A record of the old layout: after the current fields the platform defaults,
// and, for version 3 or older, six levels stored under their old names.
struct OldQualityRecord
{
    // Carries the name of the real class, as QualitySettings is what will read this record.
    DECLARE_SERIALIZE(QualitySettings)
public:
    int currentQuality = 0;
    std::vector<QualitySettings::QualitySetting> levels;
    int strippedMaximumLODLevel = 0;
    // When false the field is not written at all, which makes the reader fall back to its initial
    // value 2.
    bool withMobileDefault = true;
    int mobileQuality = 1;
    bool withOldLevels = false;
    QualitySettings::QualitySetting oldLevels[6];
};
// Fields are matched by these names on reading, so they must be spelled as
// QualitySettings::Transfer asks for them.
template <class TransferFunction> void OldQualityRecord::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(currentQuality, "m_CurrentQuality");
    transfer.Transfer(levels, "m_QualitySettings");
    transfer.Align();
    transfer.Transfer(strippedMaximumLODLevel, "m_StrippedMaximumLODLevel");
    // Current 0, standalone 4 and editor 3 differ from the mobile value 1 and from the fallback 2,
    // so the resulting index shows which field was used.
    int standalone = 4, editor = 3;
    transfer.Transfer(standalone, "m_DefaultStandaloneQuality");
    if (withMobileDefault)
        transfer.Transfer(mobileQuality, "m_DefaultMobileQuality");
    transfer.Transfer(editor, "m_EditorQuality");
    const char* const names[6] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
    if (withOldLevels)
        for (int i = 0; i < 6; i++)
            transfer.Transfer(oldLevels[i], names[i]);
}

TEST(QualitySettings, OldRecordsTakeTheMobileDefaultAndTheNewLevelNames)
{
    QualityFixture f;
    struct Case
    {
        const char* name;
        int version;
        bool withMobileDefault, withOldLevels;
        int expectedCurrent;
        int expectedProjection; // of every level
        // Tells the source of the levels: 7 marks those in m_QualitySettings, 9 those stored under
        // the old names.
        int expectedPixelLights3;
    };
    // The first row ends at the reader's fallback 2 and the others at the stored 1. Projection is
    // 0 only in the last row, where the version is 2 or lower.
    const Case cases[] = {
        {"version 4 without the mobile default", 4, false, false, 2, 1, 7},
        {"version 4 with the mobile default 1", 4, true, false, 1, 1, 7},
        {"version 3 reads the six old records", 3, true, true, 1, 1, 9},
        {"version 2 also projects close fit", 2, true, true, 1, 0, 9},
    };
    for (const Case& c : cases)
    {
        OldQualityRecord stored;
        std::vector<QualitySettings::QualitySetting> defaults;
        QualitySettings::BuildDefaultLevels(defaults);
        stored.levels = defaults;
        const char* const oldNames[6] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
        for (int i = 0; i < 6; i++)
        {
            // Both sets carry the old names, so the names checked below can only come from the
            // renaming step.
            stored.levels[i].name = oldNames[i];
            stored.levels[i].pixelLightCount = 7;
            // The copied defaults have projection 1, so a 0 after loading was set by the reader
            // and not by the record.
            stored.oldLevels[i] = defaults[i];
            stored.oldLevels[i].name = oldNames[i];
            stored.oldLevels[i].pixelLightCount = 9;
        }
        stored.withMobileDefault = c.withMobileDefault;
        stored.withOldLevels = c.withOldLevels;
        // The tree is built anew for each case, because the two flags change which fields the
        // record has.
        TypeTree tree(kMemTypeTree);
        transfer_test_support::GenerateTree(stored, tree);
        // The record's Transfer sets no version, so it is written into the root node by hand. The
        // version of the level records is left alone.
        tree.GetNodes()[0].m_Version = uint16_t(c.version);
        const std::vector<uint8_t> bytes = transfer_test_support::WriteValue(stored);

        QualitySettings* loaded = Object::Produce<QualitySettings>();
        loaded->Reset();
        // Neither CheckConsistency nor AwakeFromLoad runs afterwards, so the checks see exactly
        // what Transfer left, with no clamp or saved preference in between.
        transfer_test_support::SafeReadObject(*loaded, tree, bytes);
        ASSERT_EQ(6, loaded->GetQualityLevelCount()) << c.name;
        EXPECT_EQ(c.expectedCurrent, loaded->GetCurrentIndex()) << c.name;
        const char* const newNames[6] = {"Very Low", "Low", "Medium", "High", "Very High", "Ultra"};
        for (int i = 0; i < 6; i++)
        {
            EXPECT_EQ(newNames[i], loaded->GetLevel(i).name) << c.name;
            EXPECT_EQ(c.expectedProjection, loaded->GetLevel(i).shadowProjection) << c.name << " " << i;
        }
        EXPECT_EQ(c.expectedPixelLights3, loaded->GetLevel(3).pixelLightCount) << c.name;
        DestroySingleObject(loaded);
    }
}
} // namespace quality_settings_tests
