/*
 * Keeps the project's graphics settings and passes them to the rendering code in two ways. The
 * transparency sort and the tier's rendering path are pulled: InitializeClass installs callbacks
 * that look the settings up on each call. The built-in shader records and shadow switches are
 * pushed: ApplyToRenderers copies them out when the object awakes, so a later edit to these
 * members stays unseen until the next awake. Shader defines and preloaded collections wait for the
 * callback before the first scene, as choosing defines needs a graphics device.
 */
#include "Runtime/Camera/GraphicsSettings.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/BuiltinShaderSettings.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/ShadowMapPreparation.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Transform/MathSerializeTraits.h"

#include <type_traits>

namespace graphics_settings_detail
{
bool NoCollection(int)
{
    return false;
}
// Never null: the setter swaps null for NoCollection, so the warm-up loop calls it without a test.
ShaderVariantCollectionWarmup* s_WarmupCollection = NoCollection;

// Without loaded settings it gives mode 0 and the +z axis, the same values the constructor and
// SmartReset set, so sorting is the same before loading as with default settings.
void LoadedTransparencySort(int& mode, Vector3f& axis)
{
    if (const GraphicsSettings* settings = GetGraphicsSettingsPtr())
    {
        mode = settings->GetTransparencySortMode();
        axis = settings->GetTransparencySortAxis();
        return;
    }
    mode = 0;
    axis = Vector3f(0.0f, 0.0f, 1.0f);
}

// Before the first scene's objects awake the device exists: the defines are
// chosen for it and the preloaded collections warmed up.
void BeforeFirstSceneAwakes()
{
    if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
    {
        settings->InitShaderDefines();
        settings->WarmupPreloadedShaders();
    }
}

// The active tier is looked up on each call, so a change of tier shows without installing the
// callback again.
int LoadedTierRenderingPath()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings != nullptr ? settings->GetTierSettings().renderingPath : kRenderPathForward;
}
} // namespace graphics_settings_detail

using namespace graphics_settings_detail;

GraphicsSettings& GetGraphicsSettings()
{
    return *static_cast<GraphicsSettings*>(GetManagerFromContext(ManagerContext::kGraphicsSettings));
}

GraphicsSettings* GetGraphicsSettingsPtr()
{
    return static_cast<GraphicsSettings*>(GetManagerPtrFromContext(ManagerContext::kGraphicsSettings));
}

void SetShaderVariantCollectionWarmup(ShaderVariantCollectionWarmup* warmup)
{
    s_WarmupCollection = warmup != nullptr ? warmup : NoCollection;
}

// Goes through a temporary vector because the single word is stored as an array; the vector starts
// with one element so that writing puts out exactly one word.
template <class TransferFunction> void ShaderDefineBits::Transfer(TransferFunction& transfer)
{
    // A stored array of any length but one leaves the bits as they were.
    std::vector<unsigned int> words(1, bits);
    transfer.TransferSTLStyleArray(words);
    transfer.Align();
    if (transfer.IsReading() && words.size() == 1)
        bits = words[0];
}

// The calls fix the order and names of the stored fields; changing either breaks the reading of
// existing data.
template <class TransferFunction> void PlatformShaderDefines::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(shaderPlatform, "shaderPlatform");
    transfer.Transfer(definesTier1, "defines_Tier1");
    transfer.Transfer(definesTier2, "defines_Tier2");
    transfer.Transfer(definesTier3, "defines_Tier3");
    transfer.Align();
}

template <class TransferFunction> void TierGraphicsSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(renderingPath, "renderingPath");
    transfer.Transfer(hdrMode, "hdrMode");
    transfer.Transfer(realtimeGICPUUsage, "realtimeGICPUUsage");
    transfer.Transfer(useCascadedShadowMaps, "useCascadedShadowMaps");
    transfer.Transfer(prefer32BitShadowMaps, "prefer32BitShadowMaps");
    transfer.Transfer(enableLPPV, "enableLPPV");
    transfer.Transfer(useHDR, "useHDR");
    // Four one-byte flags end the record, so the stream is padded before whatever follows.
    transfer.Align();
}

template <class TransferFunction> void GraphicsSettings::BuiltinShaderSettings::Transfer(TransferFunction& transfer)
{
    // The mode is stored before the shader, although the struct declares them the other way round.
    transfer.Transfer(mode, "m_Mode");
    transfer.Transfer(shader, "m_Shader");
}

GraphicsSettings::GraphicsSettings(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_TransparencySortMode(0), m_TransparencySortAxis(0.0f, 0.0f, 1.0f),
      m_LightsUseLinearIntensity(false), m_LightsUseColorTemperature(false)
{
}

GraphicsSettings::~GraphicsSettings() = default;

// The callbacks cope with missing settings, so they can be installed before any settings object
// exists.
void GraphicsSettings::InitializeClass()
{
    SetTransparencySortDefaults(LoadedTransparencySort);
    SetTierRenderingPath(LoadedTierRenderingPath);
    GlobalCallbacks::Get().playerLoadFirstScenePreAwake.Register(BeforeFirstSceneAwakes);
}

void GraphicsSettings::CleanupClass()
{
    SetTransparencySortDefaults(nullptr);
    SetTierRenderingPath(nullptr);
    // Must name the same function as the registration, or the callback would stay registered after
    // clean-up.
    GlobalCallbacks::Get().playerLoadFirstScenePreAwake.Unregister(BeforeFirstSceneAwakes);
}

void GraphicsSettings::Reset()
{
    Super::Reset();
    SmartReset();
}

// The sprite material, the pipeline reference and the per-compiler defines also stay. The
// renderers' own records are not touched here; they follow at the next AwakeFromLoad.
void GraphicsSettings::SmartReset()
{
    for (BuiltinShaderSettings& record : m_Builtin)
        record.mode = 1;
    m_PreloadedShaders.clear();
    for (TierGraphicsSettings& tier : m_TierSettings)
        tier = TierGraphicsSettings();
    m_TransparencySortMode = 0;
    m_TransparencySortAxis = Vector3f(0.0f, 0.0f, 1.0f);
    m_LightsUseLinearIntensity = false;
    m_LightsUseColorTemperature = false;
}

void GraphicsSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    ApplyToRenderers();
}

void GraphicsSettings::ApplyToRenderers() const
{
    // The records keep the project's named built-in when the settings name no shader.
    for (int i = 0; i < kBuiltinCount; i++)
    {
        // One index serves both arrays, so m_Builtin and the renderers' records must keep the same
        // kBuiltinShader numbering.
        BuiltinShaderSetting& record = GetBuiltinShaderSetting(i);
        record.mode = m_Builtin[i].mode;
        record.shader = m_Builtin[i].shader;
    }
    const TierGraphicsSettings& tier = GetTierSettings();
    ShadowTierSettings& shadows = GetShadowTierSettings();
    shadows.useCascadedShadowMaps = tier.useCascadedShadowMaps;
    shadows.prefer32BitShadowMaps = tier.prefer32BitShadowMaps;
}

GraphicsSettings::BuiltinShaderSettings& GraphicsSettings::GetBuiltinShaderSettings(int type)
{
    return m_Builtin[type >= 0 && type < kBuiltinCount ? type : kBuiltinShaderDeferred];
}

const TierGraphicsSettings& GraphicsSettings::GetTierSettings() const
{
    // ClampTier does not pick the nearest tier: 2 stays 2, but 3 gives 0.
    return m_TierSettings[ClampTier(int(GetGraphicsCaps().m_ActiveTier))];
}

void GraphicsSettings::SetLightsUseLinearIntensity(bool linear)
{
    // An unchanged value returns early, which spares a pass over all lights.
    if (linear == m_LightsUseLinearIntensity)
        return;
    m_LightsUseLinearIntensity = linear;
    UpdateAllLightColors(m_LightsUseLinearIntensity);
}

void GraphicsSettings::SetLightsUseColorTemperature(bool temperature)
{
    if (temperature == m_LightsUseColorTemperature)
        return;
    m_LightsUseColorTemperature = temperature;
    // The argument is the linear flag here too; the temperature flag is not passed, only stored
    // beforehand.
    UpdateAllLightColors(m_LightsUseLinearIntensity);
}

void GraphicsSettings::WarmupPreloadedShaders()
{
    for (const ShaderVariantCollectionRef& entry : m_PreloadedShaders)
        s_WarmupCollection(entry.instanceID); // an entry that does not resolve is skipped
}

void GraphicsSettings::InitShaderDefines()
{
    // Without a device there is no renderer to derive the platform from, and the current defines
    // stay as they are.
    if (IsGfxDevice())
        InitShaderDefines(ShaderCompilerPlatformFromGfxDeviceRenderer(int(GetRealGfxDevice().GetRenderer())));
}

void GraphicsSettings::InitShaderDefines(uint32_t shaderPlatform)
{
    // With duplicate entries for a platform the first in the list wins.
    for (const PlatformShaderDefines& entry : m_ShaderDefinesPerShaderCompiler)
        if (uint32_t(entry.shaderPlatform) == shaderPlatform)
        {
            // A copy, so the current defines stay valid when the list is later edited or reloaded.
            m_CurrentPlatformDefines = entry;
            return;
        }
}

// Reading goes through a local copy so that a change can be noticed and the lights recomputed only
// then; other transfers, such as writing, pass the flag straight through.
template <class TransferFunction>
void GraphicsSettings::TransferLightFlag(TransferFunction& transfer, bool& flag, const char* name)
{
    if constexpr (std::is_same_v<TransferFunction, StreamedBinaryRead> ||
                  std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        bool stored = flag;
        transfer.Transfer(stored, name);
        // Only SafeBinaryRead can report that a field was absent; the streamed read takes the
        // field as present.
        bool present = true;
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
            present = transfer.DidReadLastTransfer();
        if (present && stored != flag)
        {
            flag = stored;
            // The linear flag is transferred before the temperature flag, so when the latter
            // changes this already passes the newly read linear value.
            UpdateAllLightColors(m_LightsUseLinearIntensity);
        }
    }
    else
        transfer.Transfer(flag, name);
}

template <class TransferFunction> void GraphicsSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(12);
    // Written out one by one rather than looped, because each record has its own stored name.
    transfer.Transfer(m_Builtin[kBuiltinShaderDeferred], "m_Deferred");
    transfer.Transfer(m_Builtin[kBuiltinShaderDeferredReflections], "m_DeferredReflections");
    transfer.Transfer(m_Builtin[kBuiltinShaderScreenSpaceShadows], "m_ScreenSpaceShadows");
    transfer.Transfer(m_Builtin[kBuiltinShaderLegacyDeferred], "m_LegacyDeferred");
    transfer.Transfer(m_Builtin[kBuiltinShaderDepthNormals], "m_DepthNormals");
    transfer.Transfer(m_Builtin[kBuiltinShaderMotionVectors], "m_MotionVectors");
    transfer.Transfer(m_Builtin[kBuiltinShaderLightHalo], "m_LightHalo");
    transfer.Transfer(m_Builtin[kBuiltinShaderLensFlare], "m_LensFlare");
    transfer.Transfer(m_AlwaysIncludedShaders, "m_AlwaysIncludedShaders");
    transfer.Align();
    transfer.Transfer(m_PreloadedShaders, "m_PreloadedShaders");
    transfer.Align();
    transfer.Transfer(m_SpritesDefaultMaterial, "m_SpritesDefaultMaterial");
    transfer.Transfer(m_CustomRenderPipeline, "m_CustomRenderPipeline");
    // RemapPPtrTransfer visits object references only, and the fields in this block hold none. A
    // new field with a reference must go above it.
    if constexpr (!std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        transfer.Transfer(m_TransparencySortMode, "m_TransparencySortMode");
        transfer.Transfer(m_TransparencySortAxis, "m_TransparencySortAxis", 0x200000);
        transfer.Transfer(m_TierSettings[0], "m_TierSettings_Tier1");
        transfer.Transfer(m_TierSettings[1], "m_TierSettings_Tier2");
        transfer.Transfer(m_TierSettings[2], "m_TierSettings_Tier3");
        transfer.Transfer(m_ShaderDefinesPerShaderCompiler, "m_ShaderDefinesPerShaderCompiler");
        transfer.Align();
        TransferLightFlag(transfer, m_LightsUseLinearIntensity, "m_LightsUseLinearIntensity");
        TransferLightFlag(transfer, m_LightsUseColorTemperature, "m_LightsUseColorTemperature");
        // Comes after both flags were transferred so that it has the last word: version 10 or
        // older ends with both off, while 11 and 12 keep what was read.
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
            if (transfer.IsVersionSmallerOrEqual(10))
                m_LightsUseLinearIntensity = m_LightsUseColorTemperature = false;
    }
}

IMPLEMENT_REGISTER_CLASS(GraphicsSettings)
IMPLEMENT_OBJECT_SERIALIZE(GraphicsSettings)
