/*
 * Holds the list of quality levels and the index of the current one, and carries them from stored
 * data to the code that uses them. Reset or Transfer fills the list, CheckConsistency brings the
 * values and the index into range, and AwakeFromLoad then lets the saved preference replace the
 * index and applies the level. GetCurrent indexes the list without a check, so the list must be
 * filled and the index in range before anything asks for the current level. Textures pull their
 * values through a registered function, while resolution changes go to the screen manager.
 */
#include "Runtime/Graphics/QualitySettings/QualitySettings.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture/TextureQuality.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Transform/MathSerializeTraits.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace quality_settings_detail
{
const char* const kDefaultQualityLevelNames[6] = {"Very Low", "Low", "Medium", "High", "Very High", "Ultra"};
const char* const kOldQualityLevelNames[6] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
const char* const kPreferenceKey = "OrreryGraphicsQuality";

// Stands in while no preference source is installed: the key is ignored and the caller's default
// comes back.
int DefaultPreference(const char*, int defaultValue)
{
    return defaultValue;
}
// Never null, because the setter below replaces null with DefaultPreference; AwakeFromLoad
// therefore calls it unchecked.
QualityPreferenceSource* s_Preferences = DefaultPreference;

// The texture classes sit below this module and ask for the current level through a seam.
TextureQualityValues CurrentTextureQuality()
{
    // With no settings in the context, these values are returned as constructed.
    TextureQualityValues values;
    if (QualitySettings* settings = GetQualitySettingsPtr())
    {
        const QualitySettings::QualitySetting& level = settings->GetCurrent();
        values.textureQuality = level.textureQuality;
        values.anisotropicTextures = level.anisotropicTextures;
        values.asyncUploadTimeSlice = level.asyncUploadTimeSlice;
        values.asyncUploadBufferSize = level.asyncUploadBufferSize;
    }
    return values;
}
} // namespace quality_settings_detail

using namespace quality_settings_detail;

void SetQualitySettingsPreferenceSource(QualityPreferenceSource* source)
{
    s_Preferences = source != nullptr ? source : DefaultPreference;
}

// Dereferences the slot's pointer at once, so callers that may run without settings use
// GetQualitySettingsPtr instead.
QualitySettings& GetQualitySettings()
{
    return *static_cast<QualitySettings*>(GetManagerFromContext(ManagerContext::kQualitySettings));
}

QualitySettings* GetQualitySettingsPtr()
{
    return static_cast<QualitySettings*>(GetManagerPtrFromContext(ManagerContext::kQualitySettings));
}

template <class TransferFunction> void QualitySettings::QualitySetting::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(name, "name");
    transfer.Transfer(pixelLightCount, "pixelLightCount");
    transfer.Transfer(shadows, "shadows");
    transfer.Transfer(shadowResolution, "shadowResolution");
    transfer.Transfer(shadowProjection, "shadowProjection");
    transfer.Transfer(shadowCascades, "shadowCascades");
    transfer.Transfer(shadowDistance, "shadowDistance");
    transfer.Transfer(shadowNearPlaneOffset, "shadowNearPlaneOffset");
    transfer.Transfer(shadowCascade2Split, "shadowCascade2Split");
    transfer.Transfer(shadowCascade4Split, "shadowCascade4Split", 0x200000);
    transfer.Transfer(shadowmaskMode, "shadowmaskMode");
    transfer.Transfer(blendWeights, "blendWeights");
    transfer.Transfer(textureQuality, "textureQuality");
    transfer.Transfer(anisotropicTextures, "anisotropicTextures");
    transfer.Transfer(antiAliasing, "antiAliasing");
    transfer.Transfer(softParticles, "softParticles");
    transfer.Transfer(softVegetation, "softVegetation", 1);
    transfer.Transfer(realtimeReflectionProbes, "realtimeReflectionProbes");
    transfer.Transfer(billboardsFaceCameraPosition, "billboardsFaceCameraPosition");
    // The flags above are single bytes, so the position is aligned again before the integers that
    // follow.
    transfer.Align();
    transfer.Transfer(vSyncCount, "vSyncCount");
    transfer.Transfer(lodBias, "lodBias");
    transfer.Transfer(maximumLODLevel, "maximumLODLevel");
    transfer.Transfer(particleRaycastBudget, "particleRaycastBudget");
    transfer.Transfer(asyncUploadTimeSlice, "asyncUploadTimeSlice");
    transfer.Transfer(asyncUploadBufferSize, "asyncUploadBufferSize");
    transfer.Transfer(resolutionScalingFixedDPIFactor, "resolutionScalingFixedDPIFactor");
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // Version 1 stored vertical sync as a flag. True becomes a count of 1 and false a count of
        // 0, replacing whatever vSyncCount held after the reads above.
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            bool syncToVBL = false;
            transfer.Transfer(syncToVBL, "syncToVBL");
            vSyncCount = syncToVBL ? 1 : 0;
        }
    }
}

// The level list starts empty, so GetCurrent is not usable until Reset, or a load followed by
// CheckConsistency, has filled it.
QualitySettings::QualitySettings(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_StrippedMaximumLODLevel(0), m_CurrentQuality(0), m_AppliedMaximumLODLevel(0)
{
}

QualitySettings::~QualitySettings() {}

void QualitySettings::BuildDefaultLevels(std::vector<QualitySetting>& levels)
{
    struct Row
    {
        int pixelLights, shadows, resolution, cascades;
        float distance;
        int shadowmask, weights, texture, aniso, aa, vsync;
        bool softParticles, softVegetation, probes, billboards;
        float lodBias;
        int raycasts;
    };
    // The values follow Row's member order. The fourth row, "High", reads as 2 pixel lights,
    // shadows 2, resolution 1, 2 cascades and distance 40.
    static const Row kRows[6] = {
        {0, 0, 0, 1, 15.0f, 0, 1, 1, 0, 0, 0, false, false, false, false, 0.3f, 4},
        {0, 0, 0, 1, 20.0f, 0, 2, 0, 0, 0, 0, false, false, false, false, 0.4f, 16},
        {1, 1, 0, 1, 20.0f, 0, 2, 0, 1, 0, 1, false, false, false, false, 0.7f, 64},
        {2, 2, 1, 2, 40.0f, 1, 2, 0, 1, 0, 1, false, true, true, true, 1.0f, 256},
        {3, 2, 2, 2, 70.0f, 1, 4, 0, 2, 2, 1, true, true, true, true, 1.5f, 1024},
        {4, 2, 2, 4, 150.0f, 1, 4, 0, 2, 2, 1, true, true, true, true, 2.0f, 4096},
    };
    // Replaces whatever the caller's vector held. Fields without a column in Row, such as
    // shadowProjection and the asynchronous upload values, keep the initial values given in the
    // struct.
    levels.assign(6, QualitySetting());
    for (int i = 0; i < 6; i++)
    {
        const Row& row = kRows[i];
        QualitySetting& level = levels[i];
        level.name = kDefaultQualityLevelNames[i];
        level.pixelLightCount = row.pixelLights;
        level.shadows = row.shadows;
        level.shadowResolution = row.resolution;
        level.shadowCascades = row.cascades;
        level.shadowDistance = row.distance;
        level.shadowmaskMode = row.shadowmask;
        level.blendWeights = row.weights;
        level.textureQuality = row.texture;
        level.anisotropicTextures = row.aniso;
        level.antiAliasing = row.aa;
        level.vSyncCount = row.vsync;
        level.softParticles = row.softParticles;
        level.softVegetation = row.softVegetation;
        level.realtimeReflectionProbes = row.probes;
        level.billboardsFaceCameraPosition = row.billboards;
        level.lodBias = row.lodBias;
        level.particleRaycastBudget = row.raycasts;
    }
}

void QualitySettings::Reset()
{
    Super::Reset();
    BuildDefaultLevels(m_QualitySettings);
    // Index 5 is the last of the six default levels, "Ultra".
    m_CurrentQuality = 5;
}

template <class TransferFunction> void QualitySettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    // The fields below are numbers, flags and names with no object references, so a pass that
    // remaps references has nothing to do here.
    if constexpr (!std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        transfer.Transfer(m_CurrentQuality, "m_CurrentQuality");
        transfer.Transfer(m_QualitySettings, "m_QualitySettings");
        transfer.Align();
        transfer.Transfer(m_StrippedMaximumLODLevel, "m_StrippedMaximumLODLevel");
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        {
            if (transfer.IsVersionSmallerOrEqual(4))
            {
                // These initial values remain when the record lacks the field, so a version 4
                // record without a mobile default ends at index 2.
                int standalone = 3;
                int mobile = 2;
                transfer.Transfer(standalone, "m_DefaultStandaloneQuality");
                transfer.Transfer(mobile, "m_DefaultMobileQuality");
                transfer.Transfer(m_CurrentQuality, "m_EditorQuality");
                if (transfer.IsVersionSmallerOrEqual(3))
                {
                    // Up to version 3 each level was a separate field named after the level.
                    // Reading over the defaults lets a field that the old record lacks keep its
                    // default value.
                    std::vector<QualitySetting> levels;
                    BuildDefaultLevels(levels);
                    for (int i = 0; i < 6; i++)
                        transfer.Transfer(levels[i], kOldQualityLevelNames[i]);
                    // Done after the reads, so records of version 2 or older get projection 0 in
                    // all six levels instead of the default 1.
                    if (transfer.IsVersionSmallerOrEqual(2))
                        for (QualitySetting& level : levels)
                            level.shadowProjection = 0;
                    m_QualitySettings = levels;
                }
                // The mobile index has the last word: a record with current 0, standalone 4,
                // editor 3 and mobile 1 ends at 1.
                m_CurrentQuality = mobile;
                // Names are replaced by position, so index 0 becomes "Very Low". A list of any
                // other length keeps its stored names.
                if (m_QualitySettings.size() == 6)
                    for (int i = 0; i < 6; i++)
                        m_QualitySettings[i].name = kDefaultQualityLevelNames[i];
            }
        }
    }
}

void QualitySettings::CheckConsistency()
{
    Super::CheckConsistency();
    // At least one level must exist, since GetCurrent indexes the list and the last clamp below
    // needs an upper bound of 0 or more. The substitute is defaults[3], "High".
    if (m_QualitySettings.empty())
    {
        std::vector<QualitySetting> defaults;
        BuildDefaultLevels(defaults);
        m_QualitySettings.push_back(defaults[3]);
    }
    for (QualitySetting& level : m_QualitySettings)
    {
        level.pixelLightCount = std::max(level.pixelLightCount, 0);
        level.shadows = std::clamp(level.shadows, 0, 2);
        level.shadowResolution = std::clamp(level.shadowResolution, 0, 3);
        level.shadowProjection = std::clamp(level.shadowProjection, 0, 1);
        level.shadowCascades = std::clamp(level.shadowCascades, 1, 4);
        // Only 1, 2 and 4 cascades remain after this; 3 goes down to 2.
        if (level.shadowCascades == 3)
            level.shadowCascades = 2;
        const int aa = level.antiAliasing;
        // Rounds down to a sample count of 0, 2, 4 or 8: 1 gives 0, 3 gives 2, 5 gives 4 and 16
        // gives 8.
        level.antiAliasing = aa <= 1 ? 0 : aa <= 3 ? 2 : aa <= 7 ? 4 : 8;
        level.shadowDistance = std::max(level.shadowDistance, 0.0f);
        level.shadowNearPlaneOffset = std::max(level.shadowNearPlaneOffset, 0.0f);
        level.blendWeights = std::clamp(level.blendWeights, 1, 4);
        // As with the cascades, 3 goes down to 2, which leaves 1, 2 or 4.
        if (level.blendWeights == 3)
            level.blendWeights = 2;
        level.textureQuality = std::clamp(level.textureQuality, 0, 10);
        level.anisotropicTextures = std::clamp(level.anisotropicTextures, 0, 2);
        level.vSyncCount = std::clamp(level.vSyncCount, 0, 4);
        // The negated comparison also catches NaN, which a plain "less than" test would let
        // through.
        if (!(level.lodBias > 0.01f))
            level.lodBias = 0.01f;
        level.maximumLODLevel = std::clamp(level.maximumLODLevel, 0, 7);
    }
    // Runs after the empty list has been handled, as the upper bound would otherwise be -1. An
    // index of 5 with a single level becomes 0.
    m_CurrentQuality = std::clamp(m_CurrentQuality, 0, int(m_QualitySettings.size()) - 1);
}

void QualitySettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Registered before the level is chosen; the function looks up the current level on each call,
    // so later changes need no new registration.
    SetTextureQualityProvider(CurrentTextureQuality);
    // The loaded index serves as the default when no choice is saved. A saved 9 with six levels
    // becomes 5 and a saved -3 becomes 0. The list must not be empty here, so CheckConsistency has
    // to run first.
    const int chosen = s_Preferences(kPreferenceKey, m_CurrentQuality);
    m_CurrentQuality = std::clamp(chosen, 0, int(m_QualitySettings.size()) - 1);
    // With no previous level and the expensive part off, loading never makes the screen reapply
    // its resolution.
    ApplySettings(-1, false);
}

float QualitySettings::GetShadowDistanceForRendering()
{
    QualitySettings* settings = GetQualitySettingsPtr();
    return settings != nullptr ? settings->GetCurrent().shadowDistance : 0.0f;
}

// Writes into the current level itself and keeps no copy, so a caller that wants the old distance
// back must read it first. A negative distance becomes 0.
void QualitySettings::SetShadowDistanceTemporarily(float distance)
{
    m_QualitySettings[m_CurrentQuality].shadowDistance = std::max(distance, 0.0f);
}

void QualitySettings::SetPixelLightCount(int count)
{
    m_QualitySettings[m_CurrentQuality].pixelLightCount = count;
}

// Expects m_CurrentQuality to hold the new index already; previousIndex serves only to find the
// level to compare with.
void QualitySettings::ApplySettings(int previousIndex, bool applyExpensive)
{
    const QualitySetting& level = GetCurrent();
    // Textures read anisotropicTextures and textureQuality from the current level; no LOD
    // group manager exists yet, so the LOD values are only recorded.
    m_AppliedMaximumLODLevel = level.maximumLODLevel;
    // The larger value wins in a playing world: a level value of 0 with a stripped value of 2
    // applies 2.
    if (IsWorldPlaying())
        m_AppliedMaximumLODLevel = std::max(m_AppliedMaximumLODLevel, m_StrippedMaximumLODLevel);
    // An index outside the list, such as the -1 passed on load, means there is nothing to compare
    // with, so the expensive step is skipped.
    if (applyExpensive && previousIndex >= 0 && previousIndex < int(m_QualitySettings.size()))
    {
        const QualitySetting& previous = m_QualitySettings[previousIndex];
        if (previous.antiAliasing != level.antiAliasing || previous.vSyncCount != level.vSyncCount)
            ApplyExpensiveSettings();
    }
}

void QualitySettings::ApplyExpensiveSettings()
{
    // Without a screen manager, as GetScreenManagerPtr may report, there is nothing to reapply.
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->ReapplyRequestedResolution();
}

IMPLEMENT_REGISTER_CLASS(QualitySettings)
IMPLEMENT_OBJECT_SERIALIZE(QualitySettings)
