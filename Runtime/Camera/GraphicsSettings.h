#pragma once
// The project-wide graphics settings (manager-context slot 6): the built-in
// shaders of the internal passes, each hardware tier's feature choices, the
// transparency sort, the light-intensity flags, the shader-variant
// collections warmed up before the first scene and the per-compiler shader
// defines. Loaded with the global managers and only read afterwards.
//
//   if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
//       int path = settings->GetTierSettings().renderingPath;   // the active tier's
//   GetGraphicsSettings().InitShaderDefines();                  // graphics start-up
//
// The camera, shadow and light code reads these values through its own seams
// (tier path, transparency defaults, shadow tier switches, built-in shader
// records, the linear-intensity flag); loading the settings points the seams
// here. Main thread only.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <vector>

class Material;
class Shader;

// A stored reference to an object of a class this module cannot name (the
// script behaviour sits above it; shader-variant collections are no asset
// class here): the instance id, stored as any reference is.
template <class Tag> struct StoredReference
{
    int instanceID = 0;
    static const char* GetTypeString() { return Tag::kTypeString; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        pptr_detail::TransferInstanceID(transfer, instanceID, kPPtrFieldFlags);
    }
};
struct ShaderVariantCollectionTag
{
    static constexpr const char* kTypeString = "PPtr<ShaderVariantCollection>";
};
struct ScriptBehaviourTag
{
    static constexpr const char* kTypeString = "PPtr<MonoBehaviour>";
};
// Warmed up through SetShaderVariantCollectionWarmup.
typedef StoredReference<ShaderVariantCollectionTag> ShaderVariantCollectionRef;

// 27 define bits in one word; stored as a one-element array.
struct ShaderDefineBits
{
    uint32_t bits = 0;
    static const char* GetTypeString() { return "fixed_bitset"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct PlatformShaderDefines
{
    DECLARE_SERIALIZE(PlatformShaderDefines)
public:
    int shaderPlatform = 0;
    ShaderDefineBits definesTier1, definesTier2, definesTier3;
};

struct TierGraphicsSettings
{
    DECLARE_SERIALIZE(TierGraphicsSettings)
public:
    int renderingPath = 0;
    int hdrMode = 0;
    int realtimeGICPUUsage = 0;
    bool useCascadedShadowMaps = false;
    bool prefer32BitShadowMaps = false;
    bool enableLPPV = false;
    bool useHDR = false;
};

class GraphicsSettings : public GlobalGameManager
{
    DECLARE_RUNTIME_CLASS(GraphicsSettings, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    // A built-in shader and its mode as stored; mode 0 turns the feature off.
    struct BuiltinShaderSettings
    {
        DECLARE_SERIALIZE(BuiltinShaderSettings)
    public:
        PPtr<Shader> shader;
        int mode = 1;
    };
    enum
    {
        kTierCount = 3,
        kBuiltinCount = 8
    };

    GraphicsSettings(MemLabelId label, ObjectCreationMode mode);
    ~GraphicsSettings() override;

    // Points the camera module's seams at the loaded settings, and back at their defaults.
    static void InitializeClass();
    static void CleanupClass();

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // Editable values back to their defaults; shader references and the
    // always-included list stay, light colours are not recomputed.
    void SmartReset();

    // Types outside 0 to 7 give the deferred record.
    BuiltinShaderSettings& GetBuiltinShaderSettings(int type);
    // The record of the device's active tier (0 to 2; anything else the first).
    const TierGraphicsSettings& GetTierSettings() const;
    TierGraphicsSettings& GetTierSettings(int tier) { return m_TierSettings[ClampTier(tier)]; }
    int GetTransparencySortMode() const { return m_TransparencySortMode; }
    const Vector3f& GetTransparencySortAxis() const { return m_TransparencySortAxis; }
    void SetTransparencySort(int mode, const Vector3f& axis)
    {
        m_TransparencySortMode = mode;
        m_TransparencySortAxis = axis;
    }
    bool GetLightsUseLinearIntensity() const { return m_LightsUseLinearIntensity; }
    bool GetLightsUseColorTemperature() const { return m_LightsUseColorTemperature; }
    // Recomputes every light's colour when the flag changes.
    void SetLightsUseLinearIntensity(bool linear);
    void SetLightsUseColorTemperature(bool temperature);
    // The scriptable pipeline asset's instance id; 0 for none.
    int GetRenderPipeline() const { return m_CustomRenderPipeline.instanceID; }
    void SetRenderPipeline(int instanceID) { m_CustomRenderPipeline.instanceID = instanceID; }
    std::vector<PPtr<Shader>>& GetAlwaysIncludedShaders() { return m_AlwaysIncludedShaders; }
    std::vector<ShaderVariantCollectionRef>& GetPreloadedShaders() { return m_PreloadedShaders; }
    std::vector<PlatformShaderDefines>& GetShaderDefinesPerCompiler() { return m_ShaderDefinesPerShaderCompiler; }
    const PlatformShaderDefines& GetCurrentPlatformDefines() const { return m_CurrentPlatformDefines; }

    // Warms each resolving preloaded collection up, in list order.
    void WarmupPreloadedShaders();
    // The first defines entry of the running device's compiler platform; none keeps the previous.
    void InitShaderDefines();
    void InitShaderDefines(uint32_t shaderPlatform);

private:
    static int ClampTier(int tier) { return tier >= 0 && tier < kTierCount ? tier : 0; }
    template <class TransferFunction> void TransferLightFlag(TransferFunction& transfer, bool& flag, const char* name);
    // Writes the loaded values into the camera module's records.
    void ApplyToRenderers() const;

    BuiltinShaderSettings m_Builtin[kBuiltinCount];
    std::vector<PPtr<Shader>> m_AlwaysIncludedShaders;
    std::vector<ShaderVariantCollectionRef> m_PreloadedShaders;
    PPtr<Material> m_SpritesDefaultMaterial;
    StoredReference<ScriptBehaviourTag> m_CustomRenderPipeline;
    TierGraphicsSettings m_TierSettings[kTierCount];
    std::vector<PlatformShaderDefines> m_ShaderDefinesPerShaderCompiler;
    PlatformShaderDefines m_CurrentPlatformDefines;
    int m_TransparencySortMode;
    Vector3f m_TransparencySortAxis;
    bool m_LightsUseLinearIntensity;
    bool m_LightsUseColorTemperature;
};

// Slot 6 of the manager context: GetGraphicsSettings assumes it is loaded, the Ptr form may be null.
GraphicsSettings& GetGraphicsSettings();
GraphicsSettings* GetGraphicsSettingsPtr();

// Resolves a preloaded collection's id and warms the collection up; false when it
// does not resolve. The collections' owner installs it; until then nothing resolves.
typedef bool ShaderVariantCollectionWarmup(int instanceID);
void SetShaderVariantCollectionWarmup(ShaderVariantCollectionWarmup* warmup);
