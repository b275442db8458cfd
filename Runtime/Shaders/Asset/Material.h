#pragma once
// A material: a shader, saved property values, keywords, tag overrides and a
// render queue; it builds the runtime property sheet and sets a pass for drawing.
//
//   Material* m = ...;                                   // loaded, or Object::Produce<Material>()
//   m->SetShader(shader);
//   m->SetColor(colorName, ColorRGBAf(1, 0, 0, 1));
//   m->EnableKeyword("FOG_LINEAR");
//   uint32_t channels = m->SetPassFast(0, passContext);  // the material's keywords joined to the context's
//
// Changed and applied on the main thread.
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <map>
#include <vector>

class Shader;
class ShaderPropertySheet;
namespace Tintwork
{
struct ShaderPassContext;
}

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
        // Textures have no class here yet: the reference is stored untyped (same bytes).
        PPtr<Object> m_Texture;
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

class Material : public NamedObject
{
    DECLARE_RUNTIME_CLASS(Material, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    Material(MemLabelId label, ObjectCreationMode mode);
    ~Material() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // The shader, or the error shader when the material names none that exists.
    Shader* GetShader() const;
    void SetShader(Shader* shader);
    // The runtime sheet: the shader's defaults with the saved values on top.
    const ShaderPropertySheet& GetProperties();

    void SetFloat(Tintwork::FastPropertyName name, float value);
    void SetColor(Tintwork::FastPropertyName name, const ColorRGBAf& value);
    float GetFloat(Tintwork::FastPropertyName name);
    ColorRGBAf GetColor(Tintwork::FastPropertyName name);
    bool HasProperty(Tintwork::FastPropertyName name);

    void EnableKeyword(const char* name);
    void DisableKeyword(const char* name);
    const ShaderKeywordSet& GetKeywords() const { return m_KeywordSet; }
    const core::string& GetKeywordText() const { return m_ShaderKeywords; }

    // The custom queue, else the shader's (2000 without one).
    int GetRenderQueue() const;
    void SetCustomRenderQueue(int queue) { m_CustomRenderQueue = queue; }
    // The material's override for the tag, else the shader's value.
    ShaderTagID GetTag(ShaderTagID tag, bool currentSubShaderOnly) const;
    void SetOverrideTag(ShaderTagID tag, ShaderTagID value) { m_StringTagMap[tag] = value; }
    bool GetShaderPassEnabled(ShaderTagID lightMode) const;
    void SetShaderPassEnabled(ShaderTagID lightMode, bool enabled);

    // Applies pass `pass` of the shader's active sub-shader; the vertex channel
    // mask the programs read, 0xFFFFFFFF when there is no such pass.
    uint32_t SetPassFast(int pass, const Tintwork::ShaderPassContext& context);

    OrreryPropertySheet m_SavedProperties;
    uint32_t m_LightmapFlags = 4;
    bool m_EnableInstancingVariants = false;
    bool m_DoubleSidedGI = false;

private:
    void InvalidateProperties();
    void BuildProperties();

    PPtr<Shader> m_Shader;
    core::string m_ShaderKeywords;
    ShaderKeywordSet m_KeywordSet;
    int32_t m_CustomRenderQueue = -1;
    std::map<ShaderTagID, ShaderTagID> m_StringTagMap;
    std::vector<ShaderTagID> m_DisabledShaderPasses;
    ShaderPropertySheet* m_Properties = nullptr;
    // The state key of the built properties (their state-block values hashed).
    uint32_t m_StateKey = 0;
};
