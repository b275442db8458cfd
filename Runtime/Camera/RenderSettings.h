#pragma once
// A scene's lighting settings (fog, ambient light and its probe, subtractive
// shadow colour, skybox material, halo and flare strengths, spot cookie,
// default reflection, sun) and the global rendering state derived from them.
// The active scene's settings sit in manager-context slot 25. The class start-up
// brings up the light manager and the built-in textures.
//
//   RenderSettings* settings = GetRenderSettingsPtr();
//   settings->UpdateGlobalState();        // device fog and ambient values, keywords, probe
//   settings->SetupAmbient();             // per camera, by the forward loop
//   Material* sky = settings->GetSkyboxMaterial();
//   Light* sun = settings->GetSun();      // "m_Sun", else the brightest directional light
//
// Main thread only.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"

#include <cstdint>

class Cubemap;
class Light;
class Material;
class Texture2D;
class OrreryScene;

enum AmbientMode : int32_t
{
    kAmbientModeSkybox = 0,
    kAmbientModeTrilight = 1,
    kAmbientModeFlat = 3,
    kAmbientModeCustom = 4
};

enum FogMode : int32_t
{
    kFogModeNone = 0,
    kFogModeLinear = 1,
    kFogModeExp = 2,
    kFogModeExp2 = 3
};

// The fog values of new render settings (also what scripts read when a scene has none).
struct RenderSettingsFogDefaults
{
    static constexpr int32_t mode = kFogModeExp2;
    static constexpr float linearStart = 0.0f;
    static constexpr float linearEnd = 300.0f;
    static constexpr float density = 0.01f;
};

class RenderSettings : public LevelGameManager
{
    DECLARE_RUNTIME_CLASS(RenderSettings, LevelGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum LightsUpdateType
    {
        kUpdateHalosAndFlares = 0,
        kUpdateHalos = 1,
        kUpdateFlares = 2
    };

    RenderSettings(MemLabelId label, ObjectCreationMode mode);
    ~RenderSettings() override;

    // Old field names, the light manager, the active-scene hook.
    static void InitializeClass();
    // The built-in textures (they need the graphics device).
    static void PostInitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;

    void UpdateGlobalState();
    void SetupAmbient() const;
    void ApplyFogParams();
    void ApplyHaloTexture();
    void ApplyLightChanges(LightsUpdateType type);
    void UpdateFinalAmbientProbe();
    void UpdateIndirectSpecularColor();
    void SetUseFogNoDirty(bool fog);

    ColorRGBAf GetFlatAmbientColor() const { return m_AmbientSkyColor; }
    ColorRGBAf GetFFAmbientDeviceColor() const;
    Texture2D* GetDefaultSpotCookie() const;
    Light* GetSun() const;
    Material* GetSkyboxMaterial() const;
    void SetSkyboxMaterial(Material* material);
    void SetSun(Light* light);
    static float CalcFogFactor(float density, float distance);

    const SphericalHarmonicsL2& GetFinalAmbientProbe() const { return m_FinalAmbientProbe; }
    const SphericalHarmonicsL2& GetAmbientProbe() const { return m_AmbientProbe; }
    void SetAmbientProbe(const SphericalHarmonicsL2& probe) { m_AmbientProbe = probe; }
    const ColorRGBAf& GetIndirectSpecularColor() const { return m_IndirectSpecularColor; }

    // Settings written directly (loading, the data builder, tests); UpdateGlobalState makes them count.
    ColorRGBAf m_AmbientSkyColor;
    ColorRGBAf m_AmbientEquatorColor;
    ColorRGBAf m_AmbientGroundColor;
    float m_AmbientIntensity;
    int32_t m_AmbientMode;
    ColorRGBAf m_SubtractiveShadowColor;
    float m_HaloStrength;
    float m_FlareStrength;
    float m_FlareFadeSpeed;
    bool m_Fog;
    int32_t m_FogMode;
    ColorRGBAf m_FogColor;
    float m_LinearFogStart;
    float m_LinearFogEnd;
    float m_FogDensity;
    PPtr<Texture2D> m_SpotCookie;
    PPtr<Texture2D> m_HaloTexture;
    float m_ReflectionIntensity;
    int32_t m_DefaultReflectionMode;
    int32_t m_DefaultReflectionResolution;
    int32_t m_ReflectionBounces;

private:
    template <class TransferFunction> void TransferDeprecated(TransferFunction& transfer);

    SphericalHarmonicsL2 m_AmbientProbe;
    SphericalHarmonicsL2 m_FinalAmbientProbe;
    PPtr<Material> m_SkyboxMaterial;
    PPtr<Cubemap> m_CustomReflection;
    PPtr<Cubemap> m_GeneratedSkyboxReflection;
    PPtr<Light> m_Sun;
    ColorRGBAf m_IndirectSpecularColor;
};

// The active scene's settings (slot 25), null when none is loaded.
RenderSettings* GetRenderSettingsPtr();
RenderSettings& GetRenderSettings();
// The active-scene hook: rebuilds the new active scene's global state.
void DidChangeActiveScene(OrreryScene* previous, OrreryScene* next);
