#pragma once
// The project's quality levels and the index of the current one (context slot
// 11). Cameras, culling, shadows, skinning, textures and the shell read the
// current level; loading takes the player's saved choice from the preference
// "OrreryGraphicsQuality" and pushes the level's texture and LOD values into
// their owners.
//
//   const QualitySettings::QualitySetting& level = GetQualitySettings().GetCurrent();
//   int weights = level.blendWeights;                      // 1, 2 or 4
//   float shadows = QualitySettings::GetShadowDistanceForRendering();
//   SetQualitySettingsPreferenceSource(PlayerPrefsGetInt); // by the platform layer
//
// Main thread only.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Vector3.h"

#include <vector>

class QualitySettings : public GlobalGameManager
{
    DECLARE_RUNTIME_CLASS(QualitySettings, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    struct QualitySetting
    {
        DECLARE_SERIALIZE(QualitySetting)
    public:
        core::string name = "Very Low";
        int pixelLightCount = 0;
        int shadows = 0;
        int shadowResolution = 0;
        int shadowProjection = 1;
        int shadowCascades = 1;
        float shadowDistance = 15.0f;
        float shadowNearPlaneOffset = 3.0f;
        float shadowCascade2Split = 1.0f / 3.0f;
        Vector3f shadowCascade4Split = Vector3f(1.0f / 15.0f, 0.2f, 7.0f / 15.0f);
        int shadowmaskMode = 0;
        int blendWeights = 1;
        int textureQuality = 1;
        int anisotropicTextures = 0;
        int antiAliasing = 0;
        int vSyncCount = 0;
        bool softParticles = false;
        bool softVegetation = false;
        bool realtimeReflectionProbes = false;
        bool billboardsFaceCameraPosition = false;
        float lodBias = 0.3f;
        int maximumLODLevel = 0;
        int particleRaycastBudget = 4;
        int asyncUploadTimeSlice = 2;
        int asyncUploadBufferSize = 4;
        float resolutionScalingFixedDPIFactor = 1.0f;
    };

    QualitySettings(MemLabelId label, ObjectCreationMode mode);
    ~QualitySettings() override;

    static void InitializeClass() {}
    static void CleanupClass() {}

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // The six default levels, "Very Low" to "Ultra".
    static void BuildDefaultLevels(std::vector<QualitySetting>& levels);
    static float GetShadowDistanceForRendering();

    int GetCurrentIndex() const { return m_CurrentQuality; }
    int GetQualityLevelCount() const { return int(m_QualitySettings.size()); }
    const QualitySetting& GetCurrent() const { return m_QualitySettings[m_CurrentQuality]; }
    const QualitySetting& GetLevel(int index) const { return m_QualitySettings[index]; }
    std::vector<QualitySetting>& GetLevels() { return m_QualitySettings; }
    int GetStrippedMaximumLODLevel() const { return m_StrippedMaximumLODLevel; }
    // The maximum LOD level ApplySettings pushed (raised to the stripped level while playing).
    int GetAppliedMaximumLODLevel() const { return m_AppliedMaximumLODLevel; }

    void SetShadowDistanceTemporarily(float distance);
    void SetPixelLightCount(int count);
    // Pushes the current level into its owners; the expensive settings (anti-aliasing,
    // vertical sync) only when asked and changed from the level at the previous index.
    void ApplySettings(int previousIndex, bool applyExpensive);
    void ApplyExpensiveSettings();

private:
    std::vector<QualitySetting> m_QualitySettings;
    int m_StrippedMaximumLODLevel;
    int m_CurrentQuality;
    int m_AppliedMaximumLODLevel;
};

// Slot 11 of the manager context; GetQualitySettings assumes it exists.
QualitySettings& GetQualitySettings();
QualitySettings* GetQualitySettingsPtr();

// Where the saved level choice comes from: (key, default) -> value. Until the
// platform installs its preferences every key reads as its default.
typedef int QualityPreferenceSource(const char* key, int defaultValue);
void SetQualitySettingsPreferenceSource(QualityPreferenceSource* source);
