#include "Runtime/Shaders/Asset/Material.h"

#include "Runtime/Serialize/SerializeValueTypes.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderTree.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>

namespace
{
// A saved map goes through a map of name texts: written in byte order of the
// texts, read with the first of two equal names kept.
template <class Value, class TransferFunction>
void TransferSavedMap(TransferFunction& transfer, std::map<Tintwork::FastPropertyName, Value>& map, const char* name)
{
    std::map<core::string, Value> texts;
    if (!transfer.IsReading())
        for (const auto& pair : map)
            texts.emplace(core::string(pair.first.GetName()), pair.second);
    transfer.Transfer(texts, name);
    if (transfer.IsReading())
    {
        map.clear();
        for (const auto& entry : texts)
        {
            Tintwork::FastPropertyName key;
            key.Init(entry.first.c_str());
            map.emplace(key, entry.second);
        }
    }
}
} // namespace

template <class TransferFunction> void OrreryPropertySheet::OrreryTexEnv::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Texture);
    TRANSFER(m_Scale);
    TRANSFER(m_Offset);
}

template <class TransferFunction> void OrreryPropertySheet::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    TransferSavedMap(transfer, m_TexEnvs, "m_TexEnvs");
    TransferSavedMap(transfer, m_Floats, "m_Floats");
    TransferSavedMap(transfer, m_Colors, "m_Colors");
}

void OrreryPropertySheet::AssignDefinedPropertiesTo(ShaderPropertySheet& sheet) const
{
    for (const auto& f : m_Floats)
        if (sheet.FindPropertyIndex(f.first, kShaderPropFloat) >= 0)
            sheet.SetFloat(f.first, f.second);
    for (const auto& c : m_Colors)
        if (sheet.FindPropertyIndex(c.first, kShaderPropVector) >= 0)
            sheet.SetVector(c.first, Vector4f(c.second.r, c.second.g, c.second.b, c.second.a));
    // Textures are bound once texture objects exist; the slots are kept meanwhile.
}

bool OrreryPropertySheet::AddNewTintworkProps(const ShaderPropertySheet& defaults)
{
    bool added = false;
    for (const ShaderPropertySheet::PropertyInfo& p : defaults.GetProperties())
    {
        if (p.type == kShaderPropFloat)
            added |= m_Floats.emplace(p.name, defaults.GetValuePtr(p.index)[0]).second;
        else if (p.type == kShaderPropVector)
        {
            const float* v = defaults.GetValuePtr(p.index);
            added |= m_Colors.emplace(p.name, ColorRGBAf(v[0], v[1], v[2], v[3])).second;
        }
    }
    for (Tintwork::FastPropertyName texture : defaults.GetTextureNames())
        added |= m_TexEnvs.emplace(texture, OrreryTexEnv()).second;
    return added;
}

void OrreryPropertySheet::AddNewSerializedProps(const OrreryPropertySheet& other)
{
    m_Floats.insert(other.m_Floats.begin(), other.m_Floats.end());
    m_Colors.insert(other.m_Colors.begin(), other.m_Colors.end());
    m_TexEnvs.insert(other.m_TexEnvs.begin(), other.m_TexEnvs.end());
}

Material::Material(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

Material::~Material()
{
    if (m_Properties != nullptr)
        m_Properties->Release();
}

template <class TransferFunction> void Material::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    if (transfer.IsWriting() && m_Properties == nullptr)
        if (Shader* shader = m_Shader; shader != nullptr && shader->GetTintworkShader() != nullptr)
            m_SavedProperties.AddNewTintworkProps(shader->GetTintworkShader()->GetDefaultProperties());
    TRANSFER(m_Shader);
    TRANSFER(m_ShaderKeywords);
    TRANSFER(m_LightmapFlags);
    TRANSFER(m_EnableInstancingVariants);
    TRANSFER(m_DoubleSidedGI);
    transfer.Align();
    TRANSFER(m_CustomRenderQueue);
    std::map<core::string, core::string> tags;
    std::vector<core::string> disabled;
    if (!transfer.IsReading())
    {
        for (const auto& pair : m_StringTagMap)
            tags.emplace(shadertag::GetShaderTagName(pair.first), shadertag::GetShaderTagName(pair.second));
        for (ShaderTagID id : m_DisabledShaderPasses)
            disabled.push_back(shadertag::GetShaderTagName(id));
    }
    transfer.Transfer(tags, "stringTagMap");
    transfer.Transfer(disabled, "disabledShaderPasses");
    transfer.Align();
    if (transfer.IsReading())
    {
        m_StringTagMap.clear();
        for (const auto& pair : tags)
            m_StringTagMap[shadertag::GetShaderTagID(pair.first.c_str())] =
                shadertag::GetShaderTagID(pair.second.c_str());
        m_DisabledShaderPasses.clear();
        for (const core::string& text : disabled)
            m_DisabledShaderPasses.push_back(shadertag::GetShaderTagID(text.c_str()));
    }
    TRANSFER(m_SavedProperties);
}

void Material::AwakeFromLoad(AwakeFromLoadMode)
{
    m_KeywordSet.reset();
    keywords::StringToKeywordSet(m_ShaderKeywords, m_KeywordSet);
    InvalidateProperties();
}

Shader* Material::GetShader() const
{
    Shader* shader = m_Shader;
    if (shader != nullptr && shader->GetTintworkShader() != nullptr)
        return shader;
    return Shader::GetDefault();
}

void Material::SetShader(Shader* shader)
{
    m_Shader = shader;
    m_CustomRenderQueue = -1;
    m_StringTagMap.erase(shadertag::kRenderType);
    InvalidateProperties();
}

void Material::InvalidateProperties()
{
    if (m_Properties != nullptr)
        m_Properties->Release();
    m_Properties = nullptr;
}

void Material::BuildProperties()
{
    InvalidateProperties();
    m_Properties = new ShaderPropertySheet();
    Shader* shader = GetShader();
    Tintwork::IntShader* tree = shader != nullptr ? shader->GetTintworkShader() : nullptr;
    if (tree != nullptr)
    {
        m_Properties->CopyFrom(tree->GetDefaultProperties());
        m_SavedProperties.AddNewTintworkProps(tree->GetDefaultProperties());
    }
    m_SavedProperties.AssignDefinedPropertiesTo(*m_Properties);
    m_StateKey = tree != nullptr
                     ? Tintwork::ComputeStateBlockValuesHash(tree->GetStateBlockProperties(), m_Properties, nullptr)
                     : 0;
    if (tree != nullptr && m_StateKey != 0)
        tree->CreateStateBlocksForKey(m_StateKey, m_Properties, nullptr);
}

const ShaderPropertySheet& Material::GetProperties()
{
    if (m_Properties == nullptr)
        BuildProperties();
    return *m_Properties;
}

void Material::SetFloat(Tintwork::FastPropertyName name, float value)
{
    m_SavedProperties.m_Floats[name] = value;
    InvalidateProperties();
}

void Material::SetColor(Tintwork::FastPropertyName name, const ColorRGBAf& value)
{
    m_SavedProperties.m_Colors[name] = value;
    InvalidateProperties();
}

float Material::GetFloat(Tintwork::FastPropertyName name)
{
    const ShaderPropertySheet& sheet = GetProperties();
    const int index = sheet.FindPropertyIndex(name, kShaderPropFloat);
    return index >= 0 ? sheet.GetValuePtr(index)[0] : 0.0f;
}

ColorRGBAf Material::GetColor(Tintwork::FastPropertyName name)
{
    const ShaderPropertySheet& sheet = GetProperties();
    const int index = sheet.FindPropertyIndex(name, kShaderPropVector);
    if (index < 0)
        return ColorRGBAf(0, 0, 0, 0);
    const float* v = sheet.GetValuePtr(index);
    return ColorRGBAf(v[0], v[1], v[2], v[3]);
}

bool Material::HasProperty(Tintwork::FastPropertyName name)
{
    const ShaderPropertySheet& sheet = GetProperties();
    return sheet.FindPropertyIndex(name, kShaderPropFloat) >= 0 ||
           sheet.FindPropertyIndex(name, kShaderPropVector) >= 0 ||
           sheet.FindPropertyIndex(name, kShaderPropMatrix) >= 0 || sheet.FindTextureOffset(name) >= 0;
}

void Material::EnableKeyword(const char* name)
{
    const int bit = keywords::Create(name);
    if (bit < 0 || m_KeywordSet.test(size_t(bit)))
        return;
    m_KeywordSet.set(size_t(bit));
    keywords::KeywordSetToString(m_KeywordSet, m_ShaderKeywords);
}

void Material::DisableKeyword(const char* name)
{
    const int bit = keywords::Create(name);
    if (bit < 0 || !m_KeywordSet.test(size_t(bit)))
        return;
    m_KeywordSet.reset(size_t(bit));
    keywords::KeywordSetToString(m_KeywordSet, m_ShaderKeywords);
}

int Material::GetRenderQueue() const
{
    if (m_CustomRenderQueue >= 0)
        return m_CustomRenderQueue;
    Shader* shader = GetShader();
    Tintwork::IntShader* tree = shader != nullptr ? shader->GetTintworkShader() : nullptr;
    return tree != nullptr ? tree->GetRenderQueue(tree->GetActiveSubShaderIndex()) : 2000;
}

ShaderTagID Material::GetTag(ShaderTagID tag, bool currentSubShaderOnly) const
{
    auto it = m_StringTagMap.find(tag);
    if (it != m_StringTagMap.end())
        return it->second;
    Shader* shader = GetShader();
    Tintwork::IntShader* tree = shader != nullptr ? shader->GetTintworkShader() : nullptr;
    return tree != nullptr ? tree->GetTag(tag, currentSubShaderOnly) : ShaderTagID();
}

bool Material::GetShaderPassEnabled(ShaderTagID lightMode) const
{
    return std::find(m_DisabledShaderPasses.begin(), m_DisabledShaderPasses.end(), lightMode) ==
           m_DisabledShaderPasses.end();
}

void Material::SetShaderPassEnabled(ShaderTagID lightMode, bool enabled)
{
    auto it = std::remove(m_DisabledShaderPasses.begin(), m_DisabledShaderPasses.end(), lightMode);
    m_DisabledShaderPasses.erase(it, m_DisabledShaderPasses.end());
    if (!enabled)
        m_DisabledShaderPasses.push_back(lightMode);
}

uint32_t Material::SetPassFast(int pass, const Tintwork::ShaderPassContext& context)
{
    const ShaderPropertySheet& sheet = GetProperties();
    Shader* shader = GetShader();
    Tintwork::IntShader* tree = shader != nullptr ? shader->GetTintworkShader() : nullptr;
    if (tree == nullptr || tree->GetSubShaderCount() == 0 || pass < 0 ||
        size_t(pass) >= tree->GetActiveSubShader().GetPassCount())
        return 0xFFFFFFFFu;
    Tintwork::ShaderPassContext joined = context;
    joined.keywords |= m_KeywordSet;
    return tree->GetActiveSubShader().GetPass(size_t(pass))->ApplyPass(m_StateKey, &sheet, joined, shader, nullptr);
}

IMPLEMENT_REGISTER_CLASS(Material)
IMPLEMENT_OBJECT_SERIALIZE(Material)
INSTANTIATE_TEMPLATE_TRANSFER(OrreryPropertySheet)
