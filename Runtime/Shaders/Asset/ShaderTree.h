#pragma once
// The runtime shader built from the parsed form: sub-shaders of shared passes,
// fallback copies, support filtering, the active sub-shader and its queue.
//
//   Tintwork::IntShader* tree = Tintwork::ShaderFromSerializedShader(form, shader);  // null: nothing runs
//   tree->PostLoad(shader);
//   Tintwork::Pass* pass = tree->GetActiveSubShader().GetPass(0);
//   uint32_t channels = pass->ApplyPass(0, materialSheet, passContext, shader, nullptr);
//   delete tree;
//
// Built, changed and destroyed on the main thread; passes are shared by plain
// reference counts changed only there.
#include "Runtime/Shaders/Asset/SerializedShader.h"
#include "Runtime/Shaders/Asset/ShaderState.h"

#include <cstdint>
#include <vector>

class Shader;
class ShaderPropertySheet;

namespace Tintwork
{
class GrabPasses;

enum PassKind : int32_t
{
    kPassKindNormal = 0,
    kPassKindUse = 1,
    kPassKindGrab = 2
};

class Pass
{
public:
    explicit Pass(PassKind kind) : m_Kind(kind) {}
    static Pass* CreateFromSerializedPass(const SerializedPass& pass, const Shader* shader);
    static Pass* CreateFromSerializedGrabPass(const SerializedPass& pass);

    void Retain() { ++m_RefCount; }
    void Release()
    {
        if (--m_RefCount == 0)
            delete this;
    }
    void SetupPassOptions();
    bool IsPassSupported(const char* shaderName) const;
    // The vertex channel mask the programs read, 0xFFFFFFFF for grab and use passes.
    // A grab pass copies the target into its texture: through the loop's
    // prepared grabs when given, else at once for the current camera.
    uint32_t ApplyPass(uint32_t key, const ShaderPropertySheet* sheet, const ShaderPassContext& context,
                       const Shader* shader, SubPrograms* outPrograms, GrabPasses* grabPasses = nullptr);

    PassKind GetKind() const { return m_Kind; }
    ShaderState& GetState() { return m_State; }
    const ShaderState& GetState() const { return m_State; }
    const SerializedTagMap& GetTags() const { return m_Tags; }
    const core::string& GetName() const { return m_Name; }
    const core::string& GetGrabTextureName() const { return m_GrabTextureName; }
    // The grab texture's property, -1 for an unnamed grab.
    FastPropertyName GetGrabTextureProperty() const { return m_GrabTextureProperty; }
    enum PassOptions : uint8_t
    {
        kPassOptionSoftVegetation = 1, // "REQUIREOPTIONS" names SOFTVEGETATION
        kPassOptionOnlyDirectional = 2 // "PASSFLAGS" names ONLYDIRECTIONAL
    };
    uint8_t GetOptions() const { return m_Options; }
    bool HasInstancingVariant() const { return m_HasInstancingVariant; }
    int32_t GetPassType() const { return m_State.m_PassType; }
    PropertyNamesSet& GetPropertyNames() { return m_PropertyNames; }
    // XXH32 of the pass, the keywords and the values its variants take from the sheet.
    uint32_t ComputePassValuesHash(const ShaderKeywordSet& keywords, const ShaderPropertySheet& sheet,
                                   const Shader* shader) const;

private:
    ~Pass() = default;
    PassKind m_Kind;
    int m_RefCount = 1;
    ShaderState m_State;
    SerializedTagMap m_Tags;
    core::string m_Name;
    core::string m_GrabTextureName;
    FastPropertyName m_GrabTextureProperty;
    uint8_t m_Options = 0;
    bool m_HasInstancingVariant = false;
    PropertyNamesSet m_PropertyNames;
};

class SubShader
{
public:
    SubShader() = default;
    ~SubShader();
    SubShader(const SubShader&) = delete;
    SubShader& operator=(const SubShader&) = delete;
    // A copy sharing the passes (fallbacks).
    static SubShader* CreateFromSubShader(const SubShader& other);

    void AddPass(Pass* pass) { m_Passes.push_back(pass); } // takes the reference
    size_t GetPassCount() const { return m_Passes.size(); }
    Pass* GetPass(size_t i) const { return m_Passes[i]; }
    bool IsSubShaderSupported(const char* shaderName);
    void PostLoad(const Shader* shader);
    int32_t GetRenderQueue() const { return m_RenderQueue; }
    int32_t GetShadowCasterPassIndex() const { return m_ShadowCasterPass; }
    bool CastsShadows() const { return m_CastsShadows; }
    uint32_t GetRenderPathMask() const { return m_RenderPathMask; }
    bool HasLitPasses() const { return m_LitPasses; }
    bool HasForwardAdd() const { return m_HasForwardAdd; }
    bool ForwardAddSupportsShadows() const { return m_ForwardAddSupportsShadows; }
    bool ForwardBaseOnlyDirectional() const { return m_ForwardBaseOnlyDirectional; }

    SerializedTagMap m_Tags;
    int32_t m_LOD = 0;

private:
    std::vector<Pass*> m_Passes;
    int32_t m_ShadowCasterPass = -1;
    bool m_CastsShadows = true;
    int32_t m_RenderQueue = -1;
    uint32_t m_RenderPathMask = 0; // bit n: a pass serves render-path slot n
    bool m_LitPasses = false;
    bool m_HasForwardAdd = false;
    bool m_ForwardAddSupportsShadows = false;
    bool m_ForwardBaseOnlyDirectional = false;
};

// The render-path slot of a pass type (0 vertex, 1 vertex-lit lightmapped,
// 2 forward, 3 pre-pass, 4 deferred, 5 motion vectors), -1 for none.
int RenderPathSlot(int passType);
constexpr int kRenderPathCount = 6;

class IntShader
{
public:
    IntShader();
    ~IntShader();
    IntShader(const IntShader&) = delete;
    IntShader& operator=(const IntShader&) = delete;

    static IntShader* CreateFromSerializedShader(const SerializedShader& form, Shader* shader);
    void ResolveFallback(const Shader* shader);
    void LinkShader(const Shader* shader);
    void RemoveUnsupportedSubShaders();
    // Chooses the active and per-path sub-shaders by LOD and render pipeline,
    // the queue and the shader-level tags; again whenever the maximum LOD changes.
    void PostLoad(const Shader* shader);
    void SetMaximumShaderLOD(const Shader* shader, int32_t lod);
    int32_t GetMaximumShaderLOD() const { return m_MaximumShaderLOD; }
    // The sub-shader serving a render-path slot, -1 none.
    int32_t GetSubShaderForRenderPath(int slot) const
    {
        return slot >= 0 && slot < kRenderPathCount ? m_RenderPathSubShaders[slot] : -1;
    }
    bool GetIgnoreProjector() const { return m_IgnoreProjector; }
    int32_t GetDisableBatching() const { return m_DisableBatching; } // 0 no, 1 yes, 2 when LOD-fading
    bool HasLitPasses() const { return m_LitPasses; }

    size_t GetSubShaderCount() const { return m_SubShaders.size(); }
    SubShader& GetSubShader(size_t i) const { return *m_SubShaders[i]; }
    SubShader& GetActiveSubShader() const { return *m_SubShaders[size_t(m_ActiveSubShader)]; }
    int32_t GetActiveSubShaderIndex() const { return m_ActiveSubShader; }
    int32_t GetRenderQueue(int subShader) const;
    ShaderTagID GetTag(ShaderTagID tag, bool currentSubShaderOnly) const;
    const char* GetDependency(const char* name) const;
    const ShaderPropertySheet& GetDefaultProperties() const { return *m_DefaultProperties; }
    const std::vector<int32_t>& GetStateBlockProperties() const { return m_StateBlockProperties; }
    void CreateStateBlocksForKey(uint32_t key, const ShaderPropertySheet* sheet, const ShaderPropertySheet* globals);

    core::string m_Name;
    core::string m_FallbackName;
    std::vector<SerializedShaderDependency> m_Dependencies;

private:
    ShaderPropertySheet* m_DefaultProperties;
    std::vector<SubShader*> m_SubShaders;
    std::vector<int32_t> m_StateBlockProperties;
    bool IsSubShaderUsable(const SubShader& sub, int32_t maximumLOD) const;

    int32_t m_ActiveSubShader = 0;
    int32_t m_RenderQueue = 2000;
    int32_t m_MaximumShaderLOD = -1; // -1: the global maximum
    int32_t m_RenderPathSubShaders[kRenderPathCount] = {-1, -1, -1, -1, -1, -1};
    bool m_IgnoreProjector = false;
    int32_t m_DisableBatching = 0;
    bool m_LitPasses = false;
};

// Builds, resolves the fallback, links and filters; null (with the console
// message unless the form disables it) when no sub-shader survives.
IntShader* ShaderFromSerializedShader(const SerializedShader& form, Shader* shader);
// "Geometry+1" and the like; false when no queue name starts the text.
bool ParseQueueAndOffset(const char* text, int& out);
// XXH32 of the listed float properties' values; 0 for an empty list.
uint32_t ComputeStateBlockValuesHash(const std::vector<int32_t>& properties, const ShaderPropertySheet* sheet,
                                     const ShaderPropertySheet* globals);
} // namespace Tintwork
