/*
 * Keeps a scene's ambient, fog, halo, flare and reflection settings and turns them into device
 * shader values, global sheet properties and fog keywords. Transfer reads the stored fields and,
 * for name-matched reads, passes older data through TransferDeprecated. AwakeFromLoad and the
 * active-scene callback then both lead to UpdateGlobalState, which works on the settings object
 * held by the manager context. It derives the final ambient probe, applies fog, halo texture and
 * lights, and ends with the default reflection and the indirect specular colour. SetupAmbient is a
 * separate upload of the ambient colours and uses the specular colour as last derived.
 */
#include "Runtime/Camera/RenderSettings.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/ForwardLights.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/LightProbeProxyVolume.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/SerializeValueTypes.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Transform/MathSerializeTraits.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <type_traits>

// Cube maps have no class yet; references to them are stored under their own type name.
template <> const char* pptr_detail::ReferenceTypeString<Cubemap>()
{
    return "PPtr<Cubemap>";
}

namespace render_settings_detail
{
bool InLinearSpace()
{
    return GetActiveColorSpace() == 1;
}

// Gamma-to-linear only when the project renders in linear space.
ColorRGBAf ToActiveSpace(const ColorRGBAf& c)
{
    return InLinearSpace() ? GammaToLinearColor(c) : c;
}

// Writes one vector without marking the values dirty; callers write a batch and then call
// SetDirty(true) once.
void SetDeviceVector(BuiltinShaderParamValues& values, int index, const Vector4f& v)
{
    values.SetVectorParam(BuiltinShaderVectorParam(index), v);
}

// Copies the channels with no colour space conversion, so callers convert first where it is
// needed.
Vector4f ColorAsVector(const ColorRGBAf& c)
{
    return Vector4f(c.r, c.g, c.b, c.a);
}

// Null until a shared pass context with a global sheet exists, so callers must test the result.
// The context holds the sheet as const, hence the cast before writing to it.
ShaderPropertySheet* GlobalLightSheet()
{
    if (Tintwork::g_SharedPassContext == nullptr || Tintwork::g_SharedPassContext->globals == nullptr)
        return nullptr;
    return const_cast<ShaderPropertySheet*>(Tintwork::g_SharedPassContext->globals);
}

Tintwork::FastPropertyName PropertyName(const char* text)
{
    Tintwork::FastPropertyName name;
    name.Init(text);
    return name;
}

void SetGlobalTexture(ShaderPropertySheet& sheet, const char* name, Texture2D* texture)
{
    FastTexturePropertyName names(PropertyName(name));
    const TextureRef ref = MakeTextureRef(texture);
    sheet.SetTextureFromTextureRef(names, &ref);
}

// The probe as its 27 floats "sh[ 0]" ... "sh[26]".
template <class TransferFunction> void TransferProbe(TransferFunction& transfer, SphericalHarmonicsL2& probe)
{
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; i++)
    {
        // The index is padded to two places, so 3 gives "sh[ 3]" with a space and 12 gives
        // "sh[12]". The padding is part of the field name and must stay, or the stored names
        // change.
        char name[16];
        std::snprintf(name, sizeof(name), "sh[%2d]", i);
        transfer.Transfer(probe.sh[i], name);
    }
}

// Groups the 27 floats under one named field with its own type string. It only borrows the probe,
// so reading writes straight into the settings member, which must outlive the transfer.
struct ProbeRecord
{
    static const char* GetTypeString() { return "SphericalHarmonicsL2"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { TransferProbe(transfer, *probe); }
    SphericalHarmonicsL2* probe;
};

// Gives 0 while the built-in resources are not available; UpdateGlobalState looks the cookie up
// again if it is still null then.
int SoftCookieInstanceID()
{
    BuiltinResourceManager* builtins = GetBuiltinResourceManager();
    return builtins != nullptr ? builtins->GetResourceInstanceID(TypeOf<Texture2D>(), "Soft.psd") : 0;
}

// Power of two nearest r (a tie goes up): p the smallest power at or above r.
int SnapToPowerOfTwo(int value)
{
    uint32_t r = uint32_t(value);
    if (r == 0)
        return 0;
    // The cap at 0x80000000 ends the loop for larger r: one more shift would make p zero, and it
    // would stay below r for ever.
    uint32_t p = 1;
    while (p < r && p < 0x80000000u)
        p <<= 1;
    // Compares the distances to the two neighbouring powers. For 90, p is 128 and the distances
    // are 26 and 38, so 64 wins; for 96 both are 32 and the result is 128. An exact power has
    // distance 0 to p and is kept.
    return int(r - p / 2 < p - r ? p / 2 : p);
}
} // namespace render_settings_detail

using namespace render_settings_detail;

// The plain values repeat those in Reset, so a changed default has to be changed in both places.
// The spot cookie is not looked up here; Reset or UpdateGlobalState does that.
RenderSettings::RenderSettings(MemLabelId label, ObjectCreationMode mode)
    : LevelGameManager(label, mode), m_AmbientSkyColor(0.212f, 0.227f, 0.259f, 1.0f),
      m_AmbientEquatorColor(0.114f, 0.125f, 0.133f, 1.0f), m_AmbientGroundColor(0.047f, 0.043f, 0.035f, 1.0f),
      m_AmbientIntensity(1.0f), m_AmbientMode(kAmbientModeSkybox),
      m_SubtractiveShadowColor(0.42f, 0.478f, 0.627f, 1.0f), m_HaloStrength(0.5f), m_FlareStrength(1.0f),
      m_FlareFadeSpeed(3.0f), m_Fog(false), m_FogMode(RenderSettingsFogDefaults::mode),
      m_FogColor(0.5f, 0.5f, 0.5f, 1.0f), m_LinearFogStart(RenderSettingsFogDefaults::linearStart),
      m_LinearFogEnd(RenderSettingsFogDefaults::linearEnd), m_FogDensity(RenderSettingsFogDefaults::density),
      m_ReflectionIntensity(1.0f), m_DefaultReflectionMode(0), m_DefaultReflectionResolution(128),
      m_ReflectionBounces(1), m_IndirectSpecularColor(0.0f, 0.0f, 0.0f, 1.0f)
{
    m_AmbientProbe.SetZero();
    m_FinalAmbientProbe.SetZero();
}

RenderSettings::~RenderSettings() {}

void RenderSettings::InitializeClass()
{
    // Lets data stored under the first name be read under the second. "m_AmbientLight" is itself
    // an old name, which the version 1 step of TransferDeprecated asks for.
    RegisterAllowNameConversion("RenderSettings", "m_Ambient", "m_AmbientLight");
    RegisterAllowNameConversion("RenderSettings", "m_AmbientSkyboxAmount", "m_AmbientIntensity");
    LightManager::InitializeClass();
    ReflectionProbes::InitializeClass();
    LightProbeProxyVolumeManager::InitializeClass();
    // Custom render textures are not built yet.
    GlobalCallbacks::Get().activeSceneChanged.Register(DidChangeActiveScene);
    Skybox::InstallCameraHooks(true);
}

// Counterpart of the CleanupBuiltinTextures call in CleanupClass.
void RenderSettings::PostInitializeClass()
{
    builtintex::GenerateBuiltinTextures();
}

// The scene callback and camera hooks go first, so that no scene change can start
// UpdateGlobalState while the managers and textures it uses are being torn down. The managers then
// go in the reverse of their order in InitializeClass.
void RenderSettings::CleanupClass()
{
    GlobalCallbacks::Get().activeSceneChanged.Unregister(DidChangeActiveScene);
    Skybox::InstallCameraHooks(false);
    LightProbeProxyVolumeManager::CleanupClass();
    ReflectionProbes::CleanupClass();
    LightManager::CleanupClass();
    builtintex::CleanupBuiltinTextures();
    // The engine's clean-up runs this before the device goes.
    SkyboxGenerator::ReleaseSkyboxVertexBuffers();
}

// Restores the defaults but leaves the skybox material, the sun, the generated reflection and both
// probes as they are. Nothing reaches the device until UpdateGlobalState runs.
void RenderSettings::Reset()
{
    Super::Reset();
    m_AmbientSkyColor = ColorRGBAf(0.212f, 0.227f, 0.259f, 1.0f);
    m_AmbientEquatorColor = ColorRGBAf(0.114f, 0.125f, 0.133f, 1.0f);
    m_AmbientGroundColor = ColorRGBAf(0.047f, 0.043f, 0.035f, 1.0f);
    m_AmbientIntensity = 1.0f;
    m_AmbientMode = kAmbientModeSkybox;
    m_SubtractiveShadowColor = ColorRGBAf(0.42f, 0.478f, 0.627f, 1.0f);
    m_HaloStrength = 0.5f;
    m_FlareStrength = 1.0f;
    m_FlareFadeSpeed = 3.0f;
    m_Fog = false;
    m_FogMode = RenderSettingsFogDefaults::mode;
    m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    m_LinearFogStart = RenderSettingsFogDefaults::linearStart;
    m_LinearFogEnd = RenderSettingsFogDefaults::linearEnd;
    m_FogDensity = RenderSettingsFogDefaults::density;
    m_SpotCookie = PPtr<Texture2D>(SoftCookieInstanceID());
    m_HaloTexture = PPtr<Texture2D>();
    m_ReflectionIntensity = 1.0f;
    m_DefaultReflectionMode = 0;
    m_DefaultReflectionResolution = 128;
    m_ReflectionBounces = 1;
    m_CustomReflection = PPtr<Cubemap>();
    m_IndirectSpecularColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
}

void RenderSettings::CheckConsistency()
{
    Super::CheckConsistency();
    m_FogDensity = std::min(std::max(m_FogDensity, 0.0f), 1.0f);
    m_HaloStrength = std::min(std::max(m_HaloStrength, 0.0f), 1.0f);
    // Snaps first and clamps second: 100 becomes 128, and 0 stays 0 until the lower limit raises
    // it. The result is a power of two as long as both limits are.
    m_DefaultReflectionResolution = std::min(
        std::max(SnapToPowerOfTwo(m_DefaultReflectionResolution), ReflectionProbes::GetMinBakedCubemapResolution()),
        ReflectionProbes::GetMaxBakedCubemapResolution());
    // Keeps the fog range from being empty or reversed, since ApplyFogParams divides by its
    // length. With start 50 and end 20, end becomes 50.01.
    if (m_LinearFogEnd < m_LinearFogStart + 0.01f)
        m_LinearFogEnd = m_LinearFogStart + 0.01f;
    m_ReflectionBounces = std::min(std::max(m_ReflectionBounces, 1), 5);
}

// The order of the calls is the stored layout, so fields must not be moved. A new object reference
// has to be added to both branches, or remapping will miss it.
template <class TransferFunction> void RenderSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(8);
    // Remapping is concerned with object references alone, so the plain values are skipped.
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        transfer.Transfer(m_SkyboxMaterial, "m_SkyboxMaterial");
        transfer.Transfer(m_HaloTexture, "m_HaloTexture");
        transfer.Transfer(m_SpotCookie, "m_SpotCookie");
        transfer.Transfer(m_CustomReflection, "m_CustomReflection");
        transfer.Transfer(m_GeneratedSkyboxReflection, "m_GeneratedSkyboxReflection");
        transfer.Transfer(m_Sun, "m_Sun");
    }
    else
    {
        transfer.Transfer(m_Fog, "m_Fog");
        // Pads after the one-byte bool so that the colour starts on an aligned offset.
        transfer.Align();
        transfer.Transfer(m_FogColor, "m_FogColor");
        transfer.Transfer(m_FogMode, "m_FogMode");
        transfer.Transfer(m_FogDensity, "m_FogDensity");
        transfer.Transfer(m_LinearFogStart, "m_LinearFogStart");
        transfer.Transfer(m_LinearFogEnd, "m_LinearFogEnd");
        transfer.Transfer(m_AmbientSkyColor, "m_AmbientSkyColor");
        transfer.Transfer(m_AmbientEquatorColor, "m_AmbientEquatorColor");
        transfer.Transfer(m_AmbientGroundColor, "m_AmbientGroundColor");
        transfer.Transfer(m_AmbientIntensity, "m_AmbientIntensity");
        transfer.Transfer(m_AmbientMode, "m_AmbientMode");
        transfer.Align();
        transfer.Transfer(m_SubtractiveShadowColor, "m_SubtractiveShadowColor");
        transfer.Transfer(m_SkyboxMaterial, "m_SkyboxMaterial");
        transfer.Transfer(m_HaloStrength, "m_HaloStrength");
        transfer.Transfer(m_FlareStrength, "m_FlareStrength");
        transfer.Transfer(m_FlareFadeSpeed, "m_FlareFadeSpeed");
        transfer.Transfer(m_HaloTexture, "m_HaloTexture");
        transfer.Transfer(m_SpotCookie, "m_SpotCookie");
        transfer.Transfer(m_DefaultReflectionMode, "m_DefaultReflectionMode");
        transfer.Transfer(m_DefaultReflectionResolution, "m_DefaultReflectionResolution");
        transfer.Transfer(m_ReflectionBounces, "m_ReflectionBounces");
        transfer.Transfer(m_ReflectionIntensity, "m_ReflectionIntensity");
        transfer.Transfer(m_CustomReflection, "m_CustomReflection");
        // Only the source probe is stored; UpdateFinalAmbientProbe rebuilds the final one from it.
        ProbeRecord probe{&m_AmbientProbe};
        transfer.Transfer(probe, "m_AmbientProbe");
        transfer.Transfer(m_GeneratedSkyboxReflection, "m_GeneratedSkyboxReflection");
        transfer.Transfer(m_Sun, "m_Sun");
        transfer.Transfer(m_IndirectSpecularColor, "m_IndirectSpecularColor");
        // SafeBinaryRead is the reader that copes with older layouts. The upgrade comes last
        // because it corrects values read above.
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
            TransferDeprecated(transfer);
    }
}

// Upgrades data in steps from the oldest version up. The steps are cumulative, not alternatives:
// version 1 data passes through all of them, and later steps use what earlier ones produced.
template <class TransferFunction> void RenderSettings::TransferDeprecated(TransferFunction& transfer)
{
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        // Version 1 had a single ambient colour. Copying it to all three and choosing flat mode
        // keeps the same even light.
        transfer.Transfer(m_AmbientSkyColor, "m_AmbientLight");
        m_AmbientEquatorColor = m_AmbientGroundColor = m_AmbientSkyColor;
        m_AmbientMode = kAmbientModeFlat;
    }
    // Flat mode now takes its colour from the sky field, while this older data kept it in the
    // equator field. For version 1 the two are already equal.
    if (transfer.IsVersionSmallerOrEqual(4) && m_AmbientMode == kAmbientModeFlat)
        m_AmbientSkyColor = m_AmbientEquatorColor;
    if (transfer.IsVersionSmallerOrEqual(5))
    {
        // UpdateFinalAmbientProbe converts the intensity from gamma to linear at use, so the old
        // linear value is stored in gamma here and comes back unchanged.
        if (m_AmbientMode != kAmbientModeTrilight && InLinearSpace())
            m_AmbientIntensity = Tintwork::LinearToGammaSpace(m_AmbientIntensity);
        m_ReflectionIntensity = Tintwork::LinearToGammaSpace(m_ReflectionIntensity);
    }
    // The three colours are no longer multiplied by the intensity at use, so it is folded into
    // them here: red 0.2 with intensity 2 becomes 0.4. It must follow the step above, whose
    // converted intensity it uses. The intensity itself stays, as skybox mode still applies it to
    // the probe.
    if (transfer.IsVersionSmallerOrEqual(6))
        for (ColorRGBAf* color : {&m_AmbientSkyColor, &m_AmbientEquatorColor, &m_AmbientGroundColor})
            *color = ColorRGBAf(color->r * m_AmbientIntensity, color->g * m_AmbientIntensity,
                                color->b * m_AmbientIntensity, color->a * m_AmbientIntensity);
    if (transfer.IsVersionSmallerOrEqual(7))
        transfer.Transfer(m_SubtractiveShadowColor, "m_MixedShadowColor");
}

// Applies the settings only if they are the current ones, so loading another scene's settings does
// not overwrite the global state. Those are applied later, through DidChangeActiveScene.
void RenderSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (mode == kDefaultAwakeFromLoad && GetRenderSettingsPtr() == this)
        UpdateGlobalState();
}

// Converts before halving. The conversion is not linear, so the other order would give a different
// colour in linear space. Alpha is halved too.
ColorRGBAf RenderSettings::GetFFAmbientDeviceColor() const
{
    const ColorRGBAf c = ToActiveSpace(m_AmbientSkyColor);
    return ColorRGBAf(c.r * 0.5f, c.g * 0.5f, c.b * 0.5f, c.a * 0.5f);
}

Texture2D* RenderSettings::GetDefaultSpotCookie() const
{
    return m_SpotCookie;
}

Material* RenderSettings::GetSkyboxMaterial() const
{
    return m_SkyboxMaterial;
}

// Stores the reference only. The ambient probe and the specular colour both depend on whether
// there is a skybox, and follow at the next UpdateGlobalState.
void RenderSettings::SetSkyboxMaterial(Material* material)
{
    m_SkyboxMaterial = material;
}

void RenderSettings::SetSun(Light* light)
{
    m_Sun = light;
}

// An assigned sun wins; with none, or one that no longer resolves, the brightest directional light
// is searched for on each call, and the result may be null.
Light* RenderSettings::GetSun() const
{
    if (Light* sun = m_Sun)
        return sun;
    return FindBrightestDirectionalLight(false);
}

// Squared exponential fog from the arguments alone, whatever the current fog mode: 0 at distance 0
// and rising towards 1. Density 0.01 at distance 100 gives x = 1 and a factor of about 0.63.
float RenderSettings::CalcFogFactor(float density, float distance)
{
    const float x = density * distance;
    return 1.0f - std::exp(-(x * x));
}

void RenderSettings::UpdateGlobalState()
{
    // Starting values for shaders that read light properties before a light is set up: a black
    // light with white cookie and shadow textures. Without a sheet these are skipped and the rest
    // still runs.
    if (ShaderPropertySheet* sheet = GlobalLightSheet())
    {
        SetGlobalTexture(*sheet, "_LightTextureB0", builtintex::GetAttenuationTexture());
        SetGlobalTexture(*sheet, "_LightTexture0", builtintex::GetWhiteTexture());
        SetGlobalTexture(*sheet, "_ShadowMapTexture", builtintex::GetWhiteTexture());
        sheet->SetFloat(PropertyName("_LightAsQuad"), 0.0f);
        sheet->SetVector(PropertyName("_LightPos"), Vector4f(0.0f, 0.0f, 0.0f, 1.0f));
        sheet->SetVector(PropertyName("_LightDir"), Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
        sheet->SetVector(PropertyName("_LightColor"), Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
        sheet->SetVector(PropertyName("orrery_Lightmap_HDR"), Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
        sheet->SetVector(PropertyName("orrery_DynamicLightmap_HDR"), Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    }
    if (GetDefaultSpotCookie() == nullptr)
        m_SpotCookie = PPtr<Texture2D>(SoftCookieInstanceID());
    UpdateFinalAmbientProbe();
    ApplyFogParams();
    ApplyHaloTexture();
    ApplyLightChanges(kUpdateHalosAndFlares);
    if (ReflectionProbes* probes = GetReflectionProbes())
    {
        // Mode 1 selects the custom cube map, any other value the generated one. The reference is
        // passed on by instance ID, which changes its type without needing the Cubemap class.
        const PPtr<Cubemap>& reflection =
            m_DefaultReflectionMode == 1 ? m_CustomReflection : m_GeneratedSkyboxReflection;
        probes->SetDefaultTexture(PPtr<Texture>(reflection.GetInstanceID()), m_ReflectionIntensity);
    }
    UpdateIndirectSpecularColor();
}

// Chooses between the stored probe and one built from the three colours. The result is in linear
// space in every branch, whatever the project's colour space.
void RenderSettings::UpdateFinalAmbientProbe()
{
    const bool hasSkybox = GetSkyboxMaterial() != nullptr;
    if (m_AmbientMode == kAmbientModeSkybox && hasSkybox)
    {
        // Scales a copy, so repeated updates do not multiply the intensity into the stored probe
        // again. Scaling all the coefficients alike changes brightness but not direction.
        m_FinalAmbientProbe = m_AmbientProbe;
        const float scale = Tintwork::GammaToLinearSpace(m_AmbientIntensity);
        for (float& c : m_FinalAmbientProbe.sh)
            c *= scale;
        return;
    }
    // A custom probe is used as it stands, with no intensity applied.
    if (m_AmbientMode == kAmbientModeCustom)
    {
        m_FinalAmbientProbe = m_AmbientProbe;
        return;
    }
    const ColorRGBAf sky = GammaToLinearColor(m_AmbientSkyColor);
    ColorRGBAf ambient = GammaToLinearColor(m_AmbientEquatorColor);
    ColorRGBAf ground = GammaToLinearColor(m_AmbientGroundColor);
    // Skybox mode gets here only when there is no skybox material, and then acts like flat mode.
    // With all three colours equal, the two directional terms below add nothing.
    if (m_AmbientMode == kAmbientModeFlat || m_AmbientMode == kAmbientModeSkybox)
        ambient = ground = sky;
    m_FinalAmbientProbe.SetZero();
    // The equator colour is the even base, and the lights from above and below add only their
    // difference from it. With sky 0.8, equator 0.5 and ground 0.2 they add 0.3 and -0.3, so a
    // negative light is normal here.
    m_FinalAmbientProbe.AddAmbientLight(ambient);
    m_FinalAmbientProbe.AddDirectionalLight(Vector3f(0.0f, 1.0f, 0.0f), sky - ambient);
    m_FinalAmbientProbe.AddDirectionalLight(Vector3f(0.0f, -1.0f, 0.0f), ground - ambient);
}

// Replaces the loaded value each time. No skybox gives opaque black.
void RenderSettings::UpdateIndirectSpecularColor()
{
    if (GetSkyboxMaterial() == nullptr)
    {
        m_IndirectSpecularColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    // The probe holds nine coefficients per channel, so 0, 9 and 18 are the constant terms of red,
    // green and blue, its direction-free colour. The stored probe is read, not the final one, so
    // the ambient intensity has no effect; alpha carries the reflection intensity.
    ColorRGBAf c(m_AmbientProbe.sh[0] * m_ReflectionIntensity, m_AmbientProbe.sh[9] * m_ReflectionIntensity,
                 m_AmbientProbe.sh[18] * m_ReflectionIntensity, m_ReflectionIntensity);
    // The probe is linear, so a gamma project needs the colour converted back.
    if (!InLinearSpace())
        c = LinearToGammaColor(c);
    m_IndirectSpecularColor = c;
}

void RenderSettings::SetupAmbient() const
{
    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    SetDeviceVector(values, builtin_light_params::kVecLightModelAmbient, ColorAsVector(GetFFAmbientDeviceColor()));
    SetDeviceVector(values, builtin_light_params::kVecAmbientSky, ColorAsVector(ToActiveSpace(m_AmbientSkyColor)));
    SetDeviceVector(values, builtin_light_params::kVecAmbientEquator,
                    ColorAsVector(ToActiveSpace(m_AmbientEquatorColor)));
    SetDeviceVector(values, builtin_light_params::kVecAmbientGround,
                    ColorAsVector(ToActiveSpace(m_AmbientGroundColor)));
    // Not converted here, because UpdateIndirectSpecularColor has already put it in the active
    // space.
    SetDeviceVector(values, builtin_light_params::kVecIndirectSpecColor, ColorAsVector(m_IndirectSpecularColor));
    SetDeviceVector(values, builtin_light_params::kVecShadowColor,
                    ColorAsVector(ToActiveSpace(m_SubtractiveShadowColor)));
    values.SetDirty(true);
}

void RenderSettings::ApplyFogParams()
{
    // Fog switched off is handled as mode none, which keeps the far-off range, zero density and
    // zero parameters set below. They are still uploaded, so values from earlier fog do not
    // linger.
    const int mode = m_Fog ? m_FogMode : kFogModeNone;
    float start = 10000.0f, end = 20000.0f, density = 0.0f;
    Vector4f params(0.0f, 0.0f, 0.0f, 0.0f);
    if (mode != kFogModeNone)
    {
        start = m_LinearFogStart;
        end = m_LinearFogEnd;
        density = m_FogDensity;
        // The length test avoids a division by zero when start and end coincide; linear fog then
        // gets zero for its two terms.
        const float inv = mode == kFogModeLinear && std::fabs(end - start) > 0.0001f ? 1.0f / (end - start) : 0.0f;
        // The last two terms let a shader compute linear fog as distance * z + w. With start 10
        // and end 110, z is -0.01 and w is 1.1, which gives 1 at distance 10 and 0 at 110. Both
        // are zero in the exponential modes.
        params = Vector4f(density * 1.2011224f, density * 1.442695f, mode == kFogModeLinear ? -inv : 0.0f,
                          mode == kFogModeLinear ? end * inv : 0.0f);
    }
    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    SetDeviceVector(values, builtin_light_params::kVecFogStart, Vector4f(start, start, start, start));
    SetDeviceVector(values, builtin_light_params::kVecFogEnd, Vector4f(end, end, end, end));
    SetDeviceVector(values, builtin_light_params::kVecFogDensity, Vector4f(density, density, density, density));
    SetDeviceVector(values, builtin_light_params::kVecFogParams, params);
    SetDeviceVector(values, builtin_light_params::kVecFogColor, ColorAsVector(ToActiveSpace(m_FogColor)));
    values.SetDirty(true);
    if (Tintwork::g_SharedPassContext != nullptr)
    {
        ShaderKeywordSet& keywords = Tintwork::g_SharedPassContext->keywords;
        // All three are cleared first so that at most one fog keyword is on after a mode change.
        // Mode none, or an unknown value, leaves them all off.
        keywords.reset(builtin_light_params::kKeywordFogLinear);
        keywords.reset(builtin_light_params::kKeywordFogExp);
        keywords.reset(builtin_light_params::kKeywordFogExp2);
        if (mode == kFogModeLinear)
            keywords.set(builtin_light_params::kKeywordFogLinear);
        else if (mode == kFogModeExp)
            keywords.set(builtin_light_params::kKeywordFogExp);
        else if (mode == kFogModeExp2)
            keywords.set(builtin_light_params::kKeywordFogExp2);
    }
}

// Falls back to the built-in halo texture when none is assigned or the reference does not resolve.
void RenderSettings::ApplyHaloTexture()
{
    ShaderPropertySheet* sheet = GlobalLightSheet();
    if (sheet == nullptr)
        return;
    Texture2D* halo = m_HaloTexture;
    SetGlobalTexture(*sheet, "_HaloFalloff", halo != nullptr ? halo : builtintex::GetHaloTexture());
}

// Runs the halo set-up, the flare set-up or both again on each light the manager lists. Without a
// light manager it does nothing.
void RenderSettings::ApplyLightChanges(LightsUpdateType type)
{
    LightManager* manager = GetLightManagerPtr();
    if (manager == nullptr)
        return;
    for (ListNode<Light>& node : manager->GetAllLights())
    {
        if (type == kUpdateHalosAndFlares || type == kUpdateHalos)
            node->SetupHalo();
        if (type == kUpdateHalosAndFlares || type == kUpdateFlares)
            node->SetupFlare();
    }
}

// Refreshes only the fog values and keywords, without the cost of a full UpdateGlobalState.
void RenderSettings::SetUseFogNoDirty(bool fog)
{
    m_Fog = fog;
    ApplyFogParams();
}

// Checks the type before the cast, so an empty slot or an object of another class gives null.
RenderSettings* GetRenderSettingsPtr()
{
    Object* manager = GetManagerPtrFromContext(ManagerContext::kRenderSettings);
    return manager != nullptr && manager->Is<RenderSettings>() ? static_cast<RenderSettings*>(manager) : nullptr;
}

// Requires the settings to exist, as the pointer is not checked. Use GetRenderSettingsPtr where
// they may be absent.
RenderSettings& GetRenderSettings()
{
    return *GetRenderSettingsPtr();
}

// Ignores both scenes and takes the settings from the manager context, which therefore has to hold
// the new scene's settings by the time this is called.
void DidChangeActiveScene(OrreryScene*, OrreryScene*)
{
    if (RenderSettings* settings = GetRenderSettingsPtr())
        settings->UpdateGlobalState();
}

// Transfer is a template defined in this file, so its versions for the transfer kinds have to be
// instantiated here.
IMPLEMENT_REGISTER_CLASS(RenderSettings)
IMPLEMENT_OBJECT_SERIALIZE(RenderSettings)
