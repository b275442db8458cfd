#pragma once
// A material: a shader, saved property values, keywords, tag overrides and a
// render queue; it builds the runtime property sheet and sets a pass for drawing.
//
//   Material* m = ...;                                   // loaded, or Object::Produce<Material>()
//   m->SetShader(shader);
//   m->SetColor(colorName, ColorRGBAf(1, 0, 0, 1));
//   m->EnableKeyword("FOG_LINEAR");
//   uint32_t channels = m->SetPassFast(0, passContext);  // the material's keywords joined to the context's
//   SharedMaterialData* snapshot = m->AcquireSharedMaterialData();   // for a render job; Release() after
//
// Changed and applied on the main thread; jobs and the render thread read only
// the snapshots they acquired, which are never written while shared.
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <atomic>
#include <map>
#include <vector>

class Shader;
class Texture;
namespace Tintwork
{
struct ShaderPassContext;
struct SubPrograms;
class Pass;
class GrabPasses;
} // namespace Tintwork

// The saved values of a material, keyed by property name.
struct OrreryPropertySheet
{
    static const char* GetTypeString() { return "OrreryPropertySheet"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    struct OrreryTexEnv
    {
        static const char* GetTypeString() { return "OrreryTexEnv"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
        Vector2f m_Scale{1.0f, 1.0f};
        Vector2f m_Offset{0.0f, 0.0f};
        PPtr<Texture> m_Texture;
    };

    // Saved values onto the runtime properties of the same name and kind.
    void AssignDefinedPropertiesTo(ShaderPropertySheet& sheet) const;
    // The shader's properties this sheet lacks; true when any was added.
    bool AddNewTintworkProps(const ShaderPropertySheet& defaults);
    void AddNewSerializedProps(const OrreryPropertySheet& other);

    std::map<Tintwork::FastPropertyName, OrreryTexEnv> m_TexEnvs;
    std::map<Tintwork::FastPropertyName, float> m_Floats;
    std::map<Tintwork::FastPropertyName, ColorRGBAf> m_Colors;
};

// The runtime half of a material, shared with jobs and the render thread by
// reference count; a material copies it before any change while others hold it.
class SharedMaterialData
{
public:
    SharedMaterialData() = default;
    SharedMaterialData(const SharedMaterialData& other);
    SharedMaterialData& operator=(const SharedMaterialData&) = delete;

    void AddRef() const { m_RefCount.fetch_add(1, std::memory_order_relaxed); } // a new holder needs no ordering
    void Release() const;
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    Shader* shader = nullptr;
    ShaderPropertySheet properties;
    ShaderKeywordSet shaderKeywords;
    uint32_t shadowCasterHash = 0;
    uint32_t stateKeyHash = 0;
    bool propertiesValid = false;
    bool hashesDirty = false;
    bool enableInstancingVariants = false;
    int32_t materialInstanceID = 0;
    std::vector<ShaderTagID> disabledShaderPasses;
    std::map<ShaderTagID, ShaderTagID> stringTagMap;

private:
    ~SharedMaterialData() = default;
    mutable std::atomic<int32_t> m_RefCount{1};
};

class Material : public NamedObject
{
    DECLARE_RUNTIME_CLASS(Material, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    Material(MemLabelId label, ObjectCreationMode mode);
    ~Material() override;
    // Registers the default material's creation for when engine graphics start.
    static void InitializeClass();
    static void CleanupClass();

    // A new material of the shader, named after it and built.
    static Material* CreateMaterial(Shader* shader, Object::HideFlags hideFlags);
    // A new material with the source's shader, saved values and settings.
    static Material* CreateMaterial(Material& source, Object::HideFlags hideFlags);
    // The material's own copy for the owner (a renderer), made unless the
    // material already is that owner's copy. A null material stands for the default one.
    static Material* GetInstantiatedMaterial(Material* material, const Object& owner, bool allowOutsidePlay);
    // The copy of a material of a kind above this module (procedural materials),
    // null for any other; the instantiation then fills it like a plain copy.
    static void SetProceduralCloneCallback(Material* (*clone)(Material& source));
    // Keywords (text and set), instancing, global-illumination settings, custom
    // queue, tag overrides and disabled passes from the other material.
    void CopySettingsFromOther(Material& other);
    // Saved values, runtime values and settings from the other material; the shader stays.
    void CopyPropertiesFromMaterial(Material& other);
    // CRC-32 of the shader reference, the keywords and the saved values in property-id order.
    uint32_t ComputeCRC() const;

    // The material made when engine graphics start (the default shader, hidden).
    static Material* GetDefault();
    // A material of "Standard" (else the default shader), made on first use.
    static Material* GetDefaultDiffuseMaterial();
    // The render pipeline's default material when one answers, else GetDefaultDiffuseMaterial.
    static Material* GetDefaultMaterial();
    // Where the pipeline is asked (the camera module, which knows of pipelines, sets it; null: never).
    typedef Material* (*PipelineDefaultMaterialSource)();
    static void SetPipelineDefaultMaterialSource(PipelineDefaultMaterialSource source);
    // A material of "Hidden/Internal-StencilWrite" (else the default shader), made on first use.
    static Material* GetStencilWriteMaterial();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    // ResetWithShader with the named shader (null when it does not resolve).
    void Reset() override;
    // Empties the saved values and rebuilds for the shader (or the default shader);
    // the named shader itself is not changed.
    void ResetWithShader(Shader* shader);
    // Drops the runtime values until the next build.
    void ClearProperties();
    // The object, plus the built runtime sheet.
    size_t GetRuntimeMemorySize() const override;
    int32_t GetShaderPPtr() const { return m_Shader.GetInstanceID(); }
    Material* ApplyMaterialPropertyDrawers() { return this; }

    // The shader, or the error shader when the material names none that exists.
    Shader* GetShader() const;
    // A new shader keeps the saved values and keywords, and drops the custom
    // queue and the "RenderType" override.
    void SetShader(Shader* shader);
    void UpdateToNewShader();
    // The runtime sheet: the shader's defaults with the saved values on top.
    const ShaderPropertySheet& GetProperties();
    // True when the shader is missing or draws with the error shader.
    bool ShaderHasErrors() const;

    // Setters build first, write the runtime sheet (and an existing saved entry
    // for floats, colours and texture placement) and mark the hashes stale
    // when the property feeds a state or the shadow caster.
    void SetFloat(Tintwork::FastPropertyName name, float value);
    void SetColor(Tintwork::FastPropertyName name, const ColorRGBAf& value);
    void SetColorIndexed(Tintwork::FastPropertyName name, int channel, float value);
    void SetVector(Tintwork::FastPropertyName name, const Vector4f& value);
    void SetMatrix(Tintwork::FastPropertyName name, const Matrix4x4f& value);
    void SetFloatArray(Tintwork::FastPropertyName name, const float* values, int count);
    void SetVectorArray(Tintwork::FastPropertyName name, const Vector4f* values, int count);
    void SetMatrixArray(Tintwork::FastPropertyName name, const Matrix4x4f* values, int count);
    void SetComputeBuffer(Tintwork::FastPropertyName name, ComputeBufferID buffer);
    void SetTextureScaleAndOffset(Tintwork::FastPropertyName name, const Vector2f& scale, const Vector2f& offset);
    void SetTextureScaleAndOffsetIndexed(Tintwork::FastPropertyName name, int component, float value);
    // Binds the texture (null: none) and keeps it in an existing saved slot.
    void SetTexture(Tintwork::FastPropertyName name, Texture* texture);
    // The saved slot's texture; a missing slot logs (unless the shader has errors) and gives null.
    Texture* GetTexture(Tintwork::FastPropertyName name);
    // Missing properties log (unless the shader has errors) and give zeros.
    float GetFloat(Tintwork::FastPropertyName name);
    ColorRGBAf GetColor(Tintwork::FastPropertyName name);
    bool HasProperty(Tintwork::FastPropertyName name);

    void EnableKeyword(const char* name);
    void DisableKeyword(const char* name);
    bool IsKeywordEnabled(const char* name);
    void SetShaderKeywords(const ShaderKeywordSet& keywordSet);
    const ShaderKeywordSet& GetKeywords() const;
    const core::string& GetKeywordText() const { return m_ShaderKeywords; }

    // The custom queue, else the shader's (2000 without one).
    int GetRenderQueue() const;
    void SetCustomRenderQueue(int queue) { m_CustomRenderQueue = queue; }
    int GetCustomRenderQueue() const { return m_CustomRenderQueue; }
    // The instance id of the object this material is the own copy of (0 for a shared material).
    int32_t GetOwnerInstanceID() const { return m_OwnerInstanceID; }
    // The material's override for the tag, else the shader's value.
    ShaderTagID GetTag(ShaderTagID tag, bool currentSubShaderOnly) const;
    // A value of 0 or below removes the override.
    void SetOverrideTag(ShaderTagID tag, ShaderTagID value);
    bool GetShaderPassEnabled(ShaderTagID lightMode) const;
    void SetShaderPassEnabled(ShaderTagID lightMode, bool enabled);

    // Applies a pass with the material's keywords joined to the context's; the
    // vertex channel mask the programs read, 0xFFFFFFFF when no programs apply.
    uint32_t SetPassFast(Tintwork::Pass* pass, const Tintwork::ShaderPassContext& context, Shader* shader,
                         int passIndex);
    // Pass `pass` of the shader's active sub-shader; 0xFFFFFFFF when there is none.
    uint32_t SetPassFast(int pass, const Tintwork::ShaderPassContext& context);
    // Pass `pass` of sub-shader `subShader`; 0xFFFFFFFF when either index is out of range.
    uint32_t SetPassSlow(int pass, const Tintwork::ShaderPassContext& context, int subShader);
    // Passes of the active sub-shader of the shader (or the default shader).
    int GetPassCount() const;
    // The same from a snapshot taken earlier; never builds or changes it.
    static uint32_t ApplyMaterialPassAndKeywordsWithCache(const SharedMaterialData& data,
                                                          const Tintwork::ShaderPassContext& context, Shader* shader,
                                                          Tintwork::Pass* pass, int passIndex,
                                                          Tintwork::SubPrograms* outPrograms,
                                                          Tintwork::GrabPasses* grabPasses = nullptr);

    // A reference to the built runtime data, for render nodes (released by them).
    SharedMaterialData* AcquireSharedMaterialData();
    bool CanAcquireSharedMaterialDataFromJob() const;
    SharedMaterialData* AcquireSharedMaterialDataFromJob();
    // Every loaded material built for the shader switches to the default one.
    static void ResetAllCachedMaterialData(const Shader* shader);

    OrreryPropertySheet m_SavedProperties;
    uint32_t m_LightmapFlags = 4;
    bool m_EnableInstancingVariants = false;
    bool m_DoubleSidedGI = false;

private:
    SharedMaterialData& Data();
    const SharedMaterialData* DataIfAny() const { return m_SharedMaterialData; }
    void UnshareMaterialData();
    void EnsureBuilt();
    void BuildProperties();
    void UpdateHashes();
    void UpdateHashesOnPropertyChange(Tintwork::FastPropertyName name);
    void DidModifyShaderKeywordSet();
    // The named shader when it exists, null otherwise (no error shader).
    Shader* ResolvedShader() const;
    // The runtime sheet ready to be written.
    ShaderPropertySheet& WritableProperties();

    PPtr<Shader> m_Shader;
    core::string m_ShaderKeywords;
    int32_t m_CustomRenderQueue = -1;
    int32_t m_OwnerInstanceID = 0;
    SharedMaterialData* m_SharedMaterialData = nullptr;
};
