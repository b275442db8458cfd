/*
 * Keeps a material's values in two places: saved maps that are serialized, and a built property
 * sheet inside reference-counted SharedMaterialData that passes read. BuildProperties fills the
 * sheet from the shader's defaults and lays the saved values over them; EnsureBuilt runs it on
 * demand. Edits are copy-on-write: UnshareMaterialData gives the material data of its own first,
 * so a holder of an acquired reference keeps the values it took. A property edit that affects the
 * shadow caster or render state only marks the hashes dirty. SetPassFast and
 * AcquireSharedMaterialData refresh them through UpdateHashes before the data is used.
 */
#include "Runtime/Shaders/Asset/Material.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/SerializeValueTypes.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderTree.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Checksum.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <type_traits>

namespace
{
// The older saved key (sheet version 2 or lower): a record whose "name" holds the text.
struct DeprecatedFastPropertyNameSerialization
{
    static const char* GetTypeString() { return "FastPropertyName"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.Transfer(name, "name"); }
    // Orders by text alone, which the multimap in TransferSavedMap needs to keep equal names side
    // by side in their stored order.
    bool operator<(const DeprecatedFastPropertyNameSerialization& o) const { return name < o.name; }
    core::string name;
};

// emplace leaves an existing key untouched, so the first value for a name wins. The caller clears
// the map beforehand, or old values would win over loaded ones.
template <class Value>
void KeepFirstOfEachName(std::map<Tintwork::FastPropertyName, Value>& map, const char* text, const Value& value)
{
    Tintwork::FastPropertyName key;
    key.Init(text);
    map.emplace(key, value);
}

// A saved map goes through a map of name texts: written in byte order of the
// texts, read with the first of two equal names kept.
template <class Value, class TransferFunction>
void TransferSavedMap(TransferFunction& transfer, std::map<Tintwork::FastPropertyName, Value>& map, const char* name)
{
    // The version test is compiled for SafeBinaryRead alone; every other transfer type goes
    // straight to the text-keyed map below.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        if (transfer.IsVersionSmallerOrEqual(2))
        {
            // Equal texts keep their stored order in a multimap: the first still wins.
            std::multimap<DeprecatedFastPropertyNameSerialization, Value> old;
            transfer.Transfer(old, name);
            map.clear();
            for (const auto& entry : old)
                KeepFirstOfEachName(map, entry.first.name.c_str(), entry.second);
            return;
        }
    // A FastPropertyName carries an index into name tables that can be rebuilt, so only its text
    // is fit for storage. The map is filled when not reading and stays empty before a read.
    std::map<core::string, Value> texts;
    if (!transfer.IsReading())
        for (const auto& pair : map)
            texts.emplace(core::string(pair.first.GetName()), pair.second);
    transfer.Transfer(texts, name);
    if (transfer.IsReading())
    {
        // Values from before the load must not survive beside the loaded ones.
        map.clear();
        for (const auto& entry : texts)
            KeepFirstOfEachName(map, entry.first.c_str(), entry.second);
    }
}
} // namespace

template <class TransferFunction> void OrreryPropertySheet::OrreryTexEnv::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Texture);
    TRANSFER(m_Scale);
    TRANSFER(m_Offset);
}

// The version is set before the maps because TransferSavedMap tests for 2 or lower while reading
// them. The quoted names are part of the saved format, so renaming one would lose data in existing
// assets.
template <class TransferFunction> void OrreryPropertySheet::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    TransferSavedMap(transfer, m_TexEnvs, "m_TexEnvs");
    TransferSavedMap(transfer, m_Floats, "m_Floats");
    TransferSavedMap(transfer, m_Colors, "m_Colors");
}

// Copies only what the sheet already defines. A saved entry the current shader lacks is skipped
// but stays in the maps, so its value comes back if a shader with that property is assigned again.
void OrreryPropertySheet::AssignDefinedPropertiesTo(ShaderPropertySheet& sheet) const
{
    for (const auto& f : m_Floats)
        if (sheet.FindPropertyIndex(f.first, kShaderPropFloat) >= 0)
            sheet.SetFloat(f.first, f.second);
    // Saved colours go in with kSetColor, the same flag SetColor passes, so a rebuilt sheet treats
    // them as the setter does.
    for (const auto& c : m_Colors)
        if (sheet.FindPropertyIndex(c.first, kShaderPropVector) >= 0)
            sheet.SetVector(c.first, Vector4f(c.second.r, c.second.g, c.second.b, c.second.a),
                            ShaderPropertySheet::kSetColor);
    for (const auto& t : m_TexEnvs)
        if (sheet.FindTextureOffset(t.first) >= 0)
        {
            FastTexturePropertyName names(t.first);
            const Texture* texture = t.second.m_Texture;
            const TextureRef ref = MakeTextureRef(texture);
            sheet.SetTextureWithPlacement(names, &ref, t.second.m_Scale, t.second.m_Offset);
        }
}

// Adds an entry for each float, vector and texture the shader declares and the maps lack. emplace
// never overwrites, so saved values win over defaults. Returns true when at least one entry was
// new.
bool OrreryPropertySheet::AddNewTintworkProps(const ShaderPropertySheet& defaults)
{
    bool added = false;
    for (const ShaderPropertySheet::PropertyInfo& p : defaults.GetProperties())
    {
        if (p.type == kShaderPropFloat)
            added |= m_Floats.emplace(p.name, defaults.GetValuePtr(p.index)[0]).second;
        else if (p.type == kShaderPropVector)
        {
            // Colours and plain vectors share one type in the sheet, so both are saved as four
            // floats in m_Colors.
            const float* v = defaults.GetValuePtr(p.index);
            added |= m_Colors.emplace(p.name, ColorRGBAf(v[0], v[1], v[2], v[3])).second;
        }
    }
    for (Tintwork::FastPropertyName texture : defaults.GetTextureNames())
    {
        if (m_TexEnvs.count(texture) != 0)
            continue;
        // The slot takes the shader's placement: the halves of the texture's scale-and-offset vector.
        OrreryTexEnv slot;
        const ShaderPropertySheet::TextureProperty& record =
            defaults.GetTextureProperty(defaults.FindTextureOffset(texture));
        // scaleOffsetIndex counts from the start of the vector properties. If vectors start at 12
        // and the record holds 3, the sheet index is 15. A negative index means the texture has no
        // such vector.
        const int scaleOffset =
            record.scaleOffsetIndex >= 0 ? defaults.GetTypeBound(kShaderPropVector) + record.scaleOffsetIndex : -1;
        // The index must also lie below the start of the next type. Otherwise the slot keeps its
        // default placement.
        if (scaleOffset >= 0 && scaleOffset < defaults.GetTypeBound(kShaderPropVector + 1))
        {
            // A vector of (2, 2, 0.5, 0) gives scale (2, 2) and offset (0.5, 0).
            const float* st = defaults.GetValuePtr(scaleOffset);
            slot.m_Scale = Vector2f(st[0], st[1]);
            slot.m_Offset = Vector2f(st[2], st[3]);
        }
        m_TexEnvs.emplace(texture, slot);
        added = true;
    }
    return added;
}

// map::insert skips keys that exist, so this material's own values win over those of the other.
void OrreryPropertySheet::AddNewSerializedProps(const OrreryPropertySheet& other)
{
    m_Floats.insert(other.m_Floats.begin(), other.m_Floats.end());
    m_Colors.insert(other.m_Colors.begin(), other.m_Colors.end());
    m_TexEnvs.insert(other.m_TexEnvs.begin(), other.m_TexEnvs.end());
}

// The reference count is deliberately absent from the list: the copy has its own holders and must
// not inherit those of the source.
SharedMaterialData::SharedMaterialData(const SharedMaterialData& other)
    : shader(other.shader), properties(other.properties), shaderKeywords(other.shaderKeywords),
      shadowCasterHash(other.shadowCasterHash), stateKeyHash(other.stateKeyHash),
      propertiesValid(other.propertiesValid), hashesDirty(other.hashesDirty),
      enableInstancingVariants(other.enableInstancingVariants), materialInstanceID(other.materialInstanceID),
      disabledShaderPasses(other.disabledShaderPasses), stringTagMap(other.stringTagMap)
{
}

void SharedMaterialData::Release() const
{
    // Acquire-release: the last holder sees every other holder's use before deleting.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

Material::Material(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

// Gives up this material's hold only; data still acquired elsewhere lives until its last Release.
Material::~Material()
{
    if (m_SharedMaterialData != nullptr)
        m_SharedMaterialData->Release();
}

void Material::MainThreadCleanup()
{
    if (m_SharedMaterialData == nullptr)
        return;
    m_SharedMaterialData->propertiesValid = false;
    m_SharedMaterialData->Release();
    // Cleared so that the destructor does not release the same hold twice.
    m_SharedMaterialData = nullptr;
}

// Creates the data on first use, so the result is always valid. Do not keep the reference across
// UnshareMaterialData, which may replace the object behind it.
SharedMaterialData& Material::Data()
{
    if (m_SharedMaterialData == nullptr)
        m_SharedMaterialData = new SharedMaterialData();
    return *m_SharedMaterialData;
}

// Must run before each write to the shared data. With one holder nothing happens; with more, this
// material moves to a private copy. Missing data is left missing, so callers follow up with
// Data().
void Material::UnshareMaterialData()
{
    if (m_SharedMaterialData == nullptr || m_SharedMaterialData->GetRefCount() == 1)
        return;
    SharedMaterialData* copy = new SharedMaterialData(*m_SharedMaterialData);
    // Released only after the copy is made, since another holder may have let go meanwhile and
    // this could then delete the source.
    m_SharedMaterialData->Release();
    m_SharedMaterialData = copy;
}

template <class TransferFunction> void Material::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    // A material that was never built may lack entries for properties its shader declares, so they
    // are added before writing. A built one received them in BuildProperties.
    const bool built = m_SharedMaterialData != nullptr && m_SharedMaterialData->propertiesValid;
    if (transfer.IsWriting() && !built)
        if (Shader* shader = m_Shader; shader != nullptr && shader->GetTintworkShader() != nullptr)
            m_SavedProperties.AddNewTintworkProps(shader->GetTintworkShader()->GetDefaultProperties());
    TRANSFER(m_Shader);
    TRANSFER(m_ShaderKeywords);
    TRANSFER(m_LightmapFlags);
    TRANSFER(m_EnableInstancingVariants);
    TRANSFER(m_DoubleSidedGI);
    // Pads the stream after the bools. The alignment is part of the saved layout, so it must stay
    // between these fields.
    transfer.Align();
    TRANSFER(m_CustomRenderQueue);
    std::map<core::string, core::string> tags;
    std::vector<core::string> disabled;
    // Tag ids are turned into text for storage and looked up again on reading, so the ids
    // themselves never reach the saved data.
    if (!transfer.IsReading() && m_SharedMaterialData != nullptr)
    {
        for (const auto& pair : m_SharedMaterialData->stringTagMap)
            tags.emplace(shadertag::GetShaderTagName(pair.first), shadertag::GetShaderTagName(pair.second));
        for (ShaderTagID id : m_SharedMaterialData->disabledShaderPasses)
            disabled.push_back(shadertag::GetShaderTagName(id));
    }
    transfer.Transfer(tags, "stringTagMap");
    transfer.Transfer(disabled, "disabledShaderPasses");
    transfer.Align();
    if (transfer.IsReading())
    {
        // Loading changes the tags and disabled passes, so the data is made private first and
        // holders of the old data keep theirs.
        UnshareMaterialData();
        SharedMaterialData& data = Data();
        data.stringTagMap.clear();
        for (const auto& pair : tags)
            data.stringTagMap[shadertag::GetShaderTagID(pair.first.c_str())] =
                shadertag::GetShaderTagID(pair.second.c_str());
        data.disabledShaderPasses.clear();
        for (const core::string& text : disabled)
            data.disabledShaderPasses.push_back(shadertag::GetShaderTagID(text.c_str()));
    }
    TRANSFER(m_SavedProperties);
}

// Rebuilds the run-time data from the loaded fields. The sheet is marked invalid first: without a
// usable shader BuildProperties returns early, and the cleared flag lets EnsureBuilt try again
// later.
void Material::AwakeFromLoad(AwakeFromLoadMode)
{
    Data();
    UnshareMaterialData();
    m_SharedMaterialData->shaderKeywords.reset();
    keywords::StringToKeywordSet(m_ShaderKeywords, m_SharedMaterialData->shaderKeywords);
    m_SharedMaterialData->properties.Clear(false);
    m_SharedMaterialData->propertiesValid = false;
    m_SharedMaterialData->enableInstancingVariants = m_EnableInstancingVariants;
    BuildProperties();
}

// The assigned shader as it stands, possibly null, without the fallback to the default that
// GetShader applies.
Shader* Material::ResolvedShader() const
{
    return m_Shader;
}

// Falls back to the default shader when none is assigned or the assigned one has no tree. The
// default may be null too, so callers check the result.
Shader* Material::GetShader() const
{
    Shader* shader = m_Shader;
    if (shader != nullptr && shader->GetTintworkShader() != nullptr)
        return shader;
    return Shader::GetDefault();
}

// Looks at the assigned shader, not the fallback, so a material drawn with the default shader in
// place of its own still counts as having errors.
bool Material::ShaderHasErrors() const
{
    Shader* shader = ResolvedShader();
    return shader == nullptr || !shader->IsSupported();
}

void Material::SetShader(Shader* shader)
{
    m_Shader = shader;
    UpdateToNewShader();
}

// Expects m_Shader to be set already. The custom queue and the RenderType override are dropped,
// but the saved properties stay, so a value carries over when the new shader uses the same
// property name.
void Material::UpdateToNewShader()
{
    m_CustomRenderQueue = -1;
    SetOverrideTag(shadertag::kRenderType, ShaderTagID());
    UnshareMaterialData();
    SharedMaterialData& data = Data();
    data.shaderKeywords.reset();
    keywords::StringToKeywordSet(m_ShaderKeywords, data.shaderKeywords);
    BuildProperties();
}

// Afterwards m_SharedMaterialData is never null, which callers rely on when they use it directly.
// The sheet may still be invalid when no shader with a tree is available.
void Material::EnsureBuilt()
{
    if (m_SharedMaterialData == nullptr || !m_SharedMaterialData->propertiesValid ||
        m_SharedMaterialData->shader == nullptr)
        BuildProperties();
}

void Material::BuildProperties()
{
    Shader* shader = GetShader();
    Tintwork::IntShader* tree = shader != nullptr ? shader->GetTintworkShader() : nullptr;
    // Called before the early return so that the data exists even without a shader.
    Data();
    if (tree == nullptr)
        return;
    UnshareMaterialData();
    SharedMaterialData& data = *m_SharedMaterialData;
    // The order matters: defaults first, then missing saved entries, then saved values on top.
    // With a default of 0.5 and a saved 0.8 the sheet ends at 0.8; with nothing saved, 0.5 lands
    // in both the maps and the sheet.
    data.properties.CopyFrom(tree->GetDefaultProperties());
    m_SavedProperties.AddNewTintworkProps(tree->GetDefaultProperties());
    m_SavedProperties.AssignDefinedPropertiesTo(data.properties);
    data.shader = shader;
    data.propertiesValid = true;
    data.materialInstanceID = GetInstanceID();
    UpdateHashes();
}

// Recomputes the shadow-caster hash from keywords and properties, and the state hash from the
// properties the shader's state blocks read. Both stay 0 when the assigned shader has no tree or
// the sheet is invalid.
void Material::UpdateHashes()
{
    UnshareMaterialData();
    SharedMaterialData& data = Data();
    data.hashesDirty = false;
    data.shadowCasterHash = 0;
    data.stateKeyHash = 0;
    Shader* shader = ResolvedShader();
    Tintwork::IntShader* tree = shader != nullptr ? shader->GetTintworkShader() : nullptr;
    if (tree == nullptr || !data.propertiesValid)
        return;
    if (const Tintwork::Pass* caster = shader->GetShadowCasterPass())
        data.shadowCasterHash = caster->ComputePassValuesHash(data.shaderKeywords, data.properties, shader);
    const ShaderPropertySheet* globals =
        Tintwork::g_SharedPassContext != nullptr ? Tintwork::g_SharedPassContext->globals : nullptr;
    data.stateKeyHash =
        Tintwork::ComputeStateBlockValuesHash(tree->GetStateBlockProperties(), &data.properties, globals);
    // Passes are applied with this same key, so its state blocks are made here, before a draw asks
    // for them.
    if (data.stateKeyHash != 0) // key 0's states are made at load
        tree->CreateStateBlocksForKey(data.stateKeyHash, &data.properties, globals);
}

// Marks the hashes dirty only when the changed name feeds one of them: a property of the
// shadow-caster pass or of a state block. Other edits cost no rehash, and several edits in a row
// lead to a single UpdateHashes.
void Material::UpdateHashesOnPropertyChange(Tintwork::FastPropertyName name)
{
    Shader* shader = ResolvedShader();
    Tintwork::IntShader* tree = shader != nullptr ? shader->GetTintworkShader() : nullptr;
    if (tree == nullptr || m_SharedMaterialData == nullptr || !m_SharedMaterialData->propertiesValid)
        return;
    UnshareMaterialData();
    m_SharedMaterialData->shader = shader;
    Tintwork::Pass* caster = shader->GetShadowCasterPass();
    const std::vector<int32_t>& stateProperties = tree->GetStateBlockProperties();
    if ((caster != nullptr && caster->GetPropertyNames().count(name.index) != 0) ||
        std::find(stateProperties.begin(), stateProperties.end(), name.index) != stateProperties.end())
        m_SharedMaterialData->hashesDirty = true;
}

// Builds first and unshares second, so that the private copy already holds the built values. The
// setters write through this, never straight into data another holder may be reading.
ShaderPropertySheet& Material::WritableProperties()
{
    EnsureBuilt();
    UnshareMaterialData();
    return Data().properties;
}

// Reading does not unshare. The reference is good only until the next change, which may move the
// material to other data.
const ShaderPropertySheet& Material::GetProperties()
{
    EnsureBuilt();
    return Data().properties;
}

// Writes the saved entry, if there is one, and the sheet. No saved entry is created here; a name
// without one is changed in the sheet alone.
void Material::SetFloat(Tintwork::FastPropertyName name, float value)
{
    auto saved = m_SavedProperties.m_Floats.find(name);
    if (saved != m_SavedProperties.m_Floats.end())
        saved->second = value;
    WritableProperties().SetFloat(name, value);
    UpdateHashesOnPropertyChange(name);
}

void Material::SetColor(Tintwork::FastPropertyName name, const ColorRGBAf& value)
{
    auto saved = m_SavedProperties.m_Colors.find(name);
    if (saved != m_SavedProperties.m_Colors.end())
        saved->second = value;
    WritableProperties().SetVector(name, Vector4f(value.r, value.g, value.b, value.a), ShaderPropertySheet::kSetColor);
    UpdateHashesOnPropertyChange(name);
}

// Changes one channel, 0 to 3 for r, g, b, a; any other number is ignored.
void Material::SetColorIndexed(Tintwork::FastPropertyName name, int channel, float value)
{
    if (channel < 0 || channel > 3)
        return;
    auto saved = m_SavedProperties.m_Colors.find(name);
    // The indexing from r relies on ColorRGBAf holding its four floats one after another, so
    // channel 3 reaches a.
    if (saved != m_SavedProperties.m_Colors.end())
        (&saved->second.r)[channel] = value;
    WritableProperties().SetVectorIndexed(name, channel, value, Vector4f(0, 0, 0, 0), ShaderPropertySheet::kSetColor);
    UpdateHashesOnPropertyChange(name);
}

// Unlike SetColor, this writes the sheet alone and passes no colour flag.
void Material::SetVector(Tintwork::FastPropertyName name, const Vector4f& value)
{
    WritableProperties().SetVector(name, value);
    UpdateHashesOnPropertyChange(name);
}

void Material::SetMatrix(Tintwork::FastPropertyName name, const Matrix4x4f& value)
{
    WritableProperties().SetMatrix(name, value);
    UpdateHashesOnPropertyChange(name);
}

// Arrays, like matrices and buffers, have no saved map, so they live in the sheet and are not
// serialized.
void Material::SetFloatArray(Tintwork::FastPropertyName name, const float* values, int count)
{
    WritableProperties().SetArrayProperty(name, kShaderPropFloat, values, count);
    UpdateHashesOnPropertyChange(name);
}

void Material::SetVectorArray(Tintwork::FastPropertyName name, const Vector4f* values, int count)
{
    WritableProperties().SetArrayProperty(name, kShaderPropVector, values, count);
    UpdateHashesOnPropertyChange(name);
}

void Material::SetMatrixArray(Tintwork::FastPropertyName name, const Matrix4x4f* values, int count)
{
    WritableProperties().SetArrayProperty(name, kShaderPropMatrix, values, count);
    UpdateHashesOnPropertyChange(name);
}

void Material::SetComputeBuffer(Tintwork::FastPropertyName name, ComputeBufferID buffer)
{
    WritableProperties().SetComputeBuffer(name, buffer);
    UpdateHashesOnPropertyChange(name);
}

// The texture in the saved slot stays as it is; only its placement changes.
void Material::SetTextureScaleAndOffset(Tintwork::FastPropertyName name, const Vector2f& scale, const Vector2f& offset)
{
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
    {
        saved->second.m_Scale = scale;
        saved->second.m_Offset = offset;
    }
    FastTexturePropertyName names(name);
    WritableProperties().SetTextureScaleAndOffset(names, scale, offset);
    UpdateHashesOnPropertyChange(name);
}

void Material::SetTextureScaleAndOffsetIndexed(Tintwork::FastPropertyName name, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
    {
        // Components 0 and 1 are the scale, 2 and 3 the offset, the same order as the sheet's
        // vector: component 2 writes the offset's x.
        float* st[4] = {&saved->second.m_Scale.x, &saved->second.m_Scale.y, &saved->second.m_Offset.x,
                        &saved->second.m_Offset.y};
        *st[component] = value;
    }
    FastTexturePropertyName names(name);
    WritableProperties().SetTextureScaleAndOffsetIndexed(names, component, value);
    UpdateHashesOnPropertyChange(name);
}

// A missing property gives 0. The error is logged only when the assigned shader is supported,
// because with a broken shader the fallback would lack most names and flood the log.
float Material::GetFloat(Tintwork::FastPropertyName name)
{
    const ShaderPropertySheet& sheet = GetProperties();
    const int index = sheet.FindPropertyIndex(name, kShaderPropFloat);
    if (index >= 0)
        return sheet.GetFloatValueInsRGBSpace(index);
    if (!ShaderHasErrors())
        ErrorStringObject(Format("Material doesn't have a float or range property '%s'", name.GetName()).c_str(),
                          GetInstanceID());
    return 0.0f;
}

// A missing property gives transparent black, with the same logging rule as GetFloat.
ColorRGBAf Material::GetColor(Tintwork::FastPropertyName name)
{
    const ShaderPropertySheet& sheet = GetProperties();
    const int index = sheet.FindPropertyIndex(name, kShaderPropVector);
    if (index < 0)
    {
        if (!ShaderHasErrors())
            ErrorStringObject(Format("Material doesn't have a color property '%s'", name.GetName()).c_str(),
                              GetInstanceID());
        return ColorRGBAf(0, 0, 0, 0);
    }
    const Vector4f v = sheet.GetVectorValueInsRGBSpace(index);
    return ColorRGBAf(v.x, v.y, v.z, v.w);
}

bool Material::HasProperty(Tintwork::FastPropertyName name)
{
    return GetProperties().HasProperty(name);
}

// The shared empty set lets this return a reference even before any data exists.
const ShaderKeywordSet& Material::GetKeywords() const
{
    static const ShaderKeywordSet s_None;
    return m_SharedMaterialData != nullptr ? m_SharedMaterialData->shaderKeywords : s_None;
}

// Brings the saved keyword string in line with the bits, since loading and shader changes rebuild
// the bits from that string. The hashes become dirty because the shadow-caster hash includes the
// keywords.
void Material::DidModifyShaderKeywordSet()
{
    keywords::KeywordSetToString(Data().shaderKeywords, m_ShaderKeywords);
    UnshareMaterialData();
    m_SharedMaterialData->hashesDirty = true;
}

void Material::SetShaderKeywords(const ShaderKeywordSet& keywordSet)
{
    UnshareMaterialData();
    // An equal set returns early, which saves rewriting the string and recomputing the hashes.
    if (Data().shaderKeywords == keywordSet)
        return;
    m_SharedMaterialData->shaderKeywords = keywordSet;
    DidModifyShaderKeywordSet();
}

// A negative bit, or a keyword already on, changes nothing. The data is private before the bit is
// set, so earlier holders keep their variant.
void Material::EnableKeyword(const char* name)
{
    UnshareMaterialData();
    const int bit = keywords::Create(name);
    if (bit < 0 || Data().shaderKeywords.test(size_t(bit)))
        return;
    m_SharedMaterialData->shaderKeywords.set(size_t(bit));
    DidModifyShaderKeywordSet();
}

void Material::DisableKeyword(const char* name)
{
    UnshareMaterialData();
    const int bit = keywords::Create(name);
    if (bit < 0 || !Data().shaderKeywords.test(size_t(bit)))
        return;
    m_SharedMaterialData->shaderKeywords.reset(size_t(bit));
    DidModifyShaderKeywordSet();
}

bool Material::IsKeywordEnabled(const char* name)
{
    const int bit = keywords::Create(name);
    return bit >= 0 && GetKeywords().test(size_t(bit));
}

// An override of 0 is valid; only negative values, such as the -1 set by UpdateToNewShader, defer
// to the shader's active subshader. Without a tree the result is 2000.
int Material::GetRenderQueue() const
{
    if (m_CustomRenderQueue >= 0)
        return m_CustomRenderQueue;
    Shader* shader = GetShader();
    Tintwork::IntShader* tree = shader != nullptr ? shader->GetTintworkShader() : nullptr;
    return tree != nullptr ? tree->GetRenderQueue(tree->GetActiveSubShaderIndex()) : 2000;
}

// The material's override wins when its value has a positive id; otherwise the shader's tag is
// returned. currentSubShaderOnly affects only that second lookup.
ShaderTagID Material::GetTag(ShaderTagID tag, bool currentSubShaderOnly) const
{
    if (m_SharedMaterialData != nullptr)
    {
        auto it = m_SharedMaterialData->stringTagMap.find(tag);
        if (it != m_SharedMaterialData->stringTagMap.end() && it->second.id > 0)
            return it->second;
    }
    Shader* shader = GetShader();
    Tintwork::IntShader* tree = shader != nullptr ? shader->GetTintworkShader() : nullptr;
    return tree != nullptr ? tree->GetTag(tag, currentSubShaderOnly) : ShaderTagID();
}

// A value with an id of 0 or less removes the override, so the shader's own tag shows through
// GetTag again.
void Material::SetOverrideTag(ShaderTagID tag, ShaderTagID value)
{
    UnshareMaterialData();
    if (value.id <= 0)
        Data().stringTagMap.erase(tag);
    else
        Data().stringTagMap[tag] = value;
}

// Passes are enabled unless listed, so a material without data has them all enabled.
bool Material::GetShaderPassEnabled(ShaderTagID lightMode) const
{
    if (m_SharedMaterialData == nullptr)
        return true;
    const std::vector<ShaderTagID>& disabled = m_SharedMaterialData->disabledShaderPasses;
    return std::find(disabled.begin(), disabled.end(), lightMode) == disabled.end();
}

void Material::SetShaderPassEnabled(ShaderTagID lightMode, bool enabled)
{
    UnshareMaterialData();
    std::vector<ShaderTagID>& disabled = Data().disabledShaderPasses;
    // Removing the tag first in both cases keeps it from being listed twice after repeated
    // disabling.
    disabled.erase(std::remove(disabled.begin(), disabled.end(), lightMode), disabled.end());
    if (!enabled)
        disabled.push_back(lightMode);
}

// Refreshes the sheet and the hashes before applying, because ApplyPass picks its states by
// stateKeyHash. The pass must not be null and should belong to the given shader.
uint32_t Material::SetPassFast(Tintwork::Pass* pass, const Tintwork::ShaderPassContext& context, Shader* shader,
                               int passIndex)
{
    EnsureBuilt();
    if (m_SharedMaterialData->hashesDirty)
        UpdateHashes();
    return ApplyMaterialPassAndKeywordsWithCache(*m_SharedMaterialData, context, shader, pass, passIndex, nullptr);
}

uint32_t Material::SetPassFast(int pass, const Tintwork::ShaderPassContext& context)
{
    Shader* shader = GetShader();
    Tintwork::IntShader* tree = shader != nullptr ? shader->GetTintworkShader() : nullptr;
    // The subshader count is tested before GetActiveSubShader is called. 0xFFFFFFFF reports that
    // no pass was applied.
    if (tree == nullptr || tree->GetSubShaderCount() == 0 || pass < 0 ||
        size_t(pass) >= tree->GetActiveSubShader().GetPassCount())
        return 0xFFFFFFFFu;
    return SetPassFast(tree->GetActiveSubShader().GetPass(size_t(pass)), context, shader, pass);
}

// Takes the data as const and does not refresh it, so the caller must hand over data with current
// hashes, as AcquireSharedMaterialData returns. The pass index is not used.
uint32_t Material::ApplyMaterialPassAndKeywordsWithCache(const SharedMaterialData& data,
                                                         const Tintwork::ShaderPassContext& context, Shader* shader,
                                                         Tintwork::Pass* pass, int, Tintwork::SubPrograms* outPrograms,
                                                         Tintwork::GrabPasses* grabPasses)
{
    // The context itself is left as it was: the joined keywords live in a copy.
    Tintwork::ShaderPassContext joined = context;
    // Keywords are combined by union: one enabled in either the context or the material is on for
    // the pass.
    joined.keywords |= data.shaderKeywords;
    Tintwork::SubPrograms used;
    const uint32_t channels = pass->ApplyPass(data.stateKeyHash, &data.properties, joined, shader, &used, grabPasses);
    if (outPrograms != nullptr)
        *outPrograms = used;
    return channels;
}

// Returns the data with one reference added, which the caller must Release. While it is held,
// edits to the material go to a fresh copy, so the caller's values stay as they were.
SharedMaterialData* Material::AcquireSharedMaterialData()
{
    EnsureBuilt();
    if (m_SharedMaterialData->hashesDirty)
        UpdateHashes();
    m_SharedMaterialData->AddRef();
    return m_SharedMaterialData;
}

// True only when there is nothing left to build or rehash, since the job variant does neither.
bool Material::CanAcquireSharedMaterialDataFromJob() const
{
    return m_SharedMaterialData != nullptr && m_SharedMaterialData->propertiesValid &&
           !m_SharedMaterialData->hashesDirty;
}

// Null means the material has to be brought up to date first, for example through
// AcquireSharedMaterialData. On success the caller owns one reference.
SharedMaterialData* Material::AcquireSharedMaterialDataFromJob()
{
    if (!CanAcquireSharedMaterialDataFromJob())
        return nullptr;
    m_SharedMaterialData->AddRef();
    return m_SharedMaterialData;
}

// Visits every material object and replaces a cached pointer to the given shader, so that the
// material's data does not go on pointing at it.
void Material::ResetAllCachedMaterialData(const Shader* shader)
{
    dynamic_array<Object*> materials(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<Material>(), materials);
    for (Object* object : materials)
    {
        Material* material = static_cast<Material*>(object);
        material->UnshareMaterialData();
        // The default shader takes its place, or null when the default itself is being dropped.
        // Null makes EnsureBuilt rebuild on the next use.
        if (material->m_SharedMaterialData != nullptr && material->m_SharedMaterialData->shader == shader)
            material->m_SharedMaterialData->shader = shader == Shader::GetDefault() ? nullptr : Shader::GetDefault();
    }
}

void Material::Reset()
{
    ResetWithShader(ResolvedShader());
}

// Forgets the saved values as well as the sheet, so the rebuild starts from the shader's defaults.
// The keyword string is kept, and UpdateToNewShader reads the keywords back from it.
void Material::ResetWithShader(Shader* shader)
{
    Data();
    UnshareMaterialData();
    m_SharedMaterialData->properties.Clear(false);
    m_SharedMaterialData->propertiesValid = false;
    m_SavedProperties.m_TexEnvs.clear();
    m_SavedProperties.m_Floats.clear();
    m_SavedProperties.m_Colors.clear();
    UnshareMaterialData();
    m_SharedMaterialData->shader = shader;
    if (shader == nullptr && Shader::GetDefault() == nullptr)
        return;
    m_EnableInstancingVariants = false;
    m_DoubleSidedGI = false;
    UpdateToNewShader();
}

// Empties the built sheet but not the saved maps, so the next EnsureBuilt restores the saved
// values over the shader's defaults.
void Material::ClearProperties()
{
    UnshareMaterialData();
    Data().properties.Clear(false);
    m_SharedMaterialData->propertiesValid = false;
}

size_t Material::GetRuntimeMemorySize() const
{
    size_t size = Super::GetRuntimeMemorySize();
    // Only a valid sheet is counted. Data shared with other holders is counted in full here.
    if (m_SharedMaterialData != nullptr && m_SharedMaterialData->propertiesValid)
        size += m_SharedMaterialData->properties.GetSerializeSize() + sizeof(ShaderPropertySheet);
    return size;
}

// Like the index form of SetPassFast, but for any subshader instead of the active one. Each index
// is checked before it is used, and a bad one returns 0xFFFFFFFF.
uint32_t Material::SetPassSlow(int pass, const Tintwork::ShaderPassContext& context, int subShader)
{
    Shader* shader = GetShader();
    Tintwork::IntShader* tree = shader != nullptr ? shader->GetTintworkShader() : nullptr;
    if (tree == nullptr || subShader < 0 || size_t(subShader) >= tree->GetSubShaderCount() || pass < 0 ||
        size_t(pass) >= tree->GetSubShader(size_t(subShader)).GetPassCount())
        return 0xFFFFFFFFu;
    return SetPassFast(tree->GetSubShader(size_t(subShader)).GetPass(size_t(pass)), context, shader, pass);
}

// Counts the passes of the active subshader; 0 when there is no tree or no subshader.
int Material::GetPassCount() const
{
    Shader* shader = GetShader();
    Tintwork::IntShader* tree = shader != nullptr ? shader->GetTintworkShader() : nullptr;
    return tree != nullptr && tree->GetSubShaderCount() != 0 ? int(tree->GetActiveSubShader().GetPassCount()) : 0;
}

void Material::SetTexture(Tintwork::FastPropertyName name, Texture* texture)
{
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
        saved->second.m_Texture = texture;
    Shader* shader = ResolvedShader();
    // The sheet is touched only when the assigned shader has a tree. Without one the texture waits
    // in its saved slot until a build applies it.
    if (shader != nullptr && shader->GetTintworkShader() != nullptr)
    {
        FastTexturePropertyName names(name);
        const TextureRef ref = MakeTextureRef(texture);
        WritableProperties().SetTextureFromTextureRef(names, &ref);
    }
    UpdateHashesOnPropertyChange(name);
}

// Reads the saved slot, not the sheet. EnsureBuilt comes first because it adds a slot for each
// texture the shader declares; a null result without an error means the slot is empty.
Texture* Material::GetTexture(Tintwork::FastPropertyName name)
{
    EnsureBuilt();
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
        return saved->second.m_Texture;
    if (!ShaderHasErrors())
        ErrorStringObject(Format("Material doesn't have a texture property '%s'", name.GetName()).c_str(),
                          GetInstanceID());
    return nullptr;
}

// A null shader is allowed: the name is then empty and the build falls back to the default shader.
Material* Material::CreateMaterial(Shader* shader, Object::HideFlags hideFlags)
{
    Material* material = Object::Produce<Material>();
    material->SetHideFlags(hideFlags);
    material->SetName(shader != nullptr ? shader->GetName() : "");
    material->m_Shader = shader;
    material->UnshareMaterialData();
    material->Data().shader = material->ResolvedShader();
    material->BuildProperties();
    return material;
}

Material* Material::CreateMaterial(Material& source, Object::HideFlags hideFlags)
{
    Material* material = Object::Produce<Material>();
    material->SetHideFlags(hideFlags);
    material->SetName(source.GetName());
    material->m_Shader = source.m_Shader;
    material->UnshareMaterialData();
    material->Data().shader = material->ResolvedShader();
    // The source's values must be in place before BuildProperties, which would otherwise fill the
    // maps with the shader's defaults and shut them out.
    material->m_SavedProperties.AddNewSerializedProps(source.m_SavedProperties);
    material->BuildProperties();
    material->CopySettingsFromOther(source);
    return material;
}

// Copies keywords, flags, queue, tags and disabled passes, but neither the shader nor the property
// values. The keyword string and the keyword bits are copied together so that they keep agreeing.
void Material::CopySettingsFromOther(Material& other)
{
    EnsureBuilt();
    m_ShaderKeywords = other.m_ShaderKeywords;
    m_EnableInstancingVariants = other.m_EnableInstancingVariants;
    m_DoubleSidedGI = other.m_DoubleSidedGI;
    m_CustomRenderQueue = other.m_CustomRenderQueue;
    m_LightmapFlags = other.m_LightmapFlags;
    UnshareMaterialData();
    SharedMaterialData& data = Data();
    const SharedMaterialData& from = other.Data();
    data.shaderKeywords = from.shaderKeywords;
    data.stringTagMap = from.stringTagMap;
    data.disabledShaderPasses = from.disabledShaderPasses;
    data.enableInstancingVariants = from.enableInstancingVariants;
}

// Takes over the other material's values and settings while keeping its own shader. The self
// checks avoid copying the sheet onto itself.
void Material::CopyPropertiesFromMaterial(Material& other)
{
    if (&other != this)
    {
        m_SavedProperties.m_TexEnvs = other.m_SavedProperties.m_TexEnvs;
        m_SavedProperties.m_Floats = other.m_SavedProperties.m_Floats;
        m_SavedProperties.m_Colors = other.m_SavedProperties.m_Colors;
    }
    UnshareMaterialData();
    // The other material must be built first, or its sheet could be copied while still empty.
    other.EnsureBuilt();
    SharedMaterialData& data = Data();
    if (&other != this)
        data.properties.CopyFrom(other.Data().properties);
    data.propertiesValid = true;
    CopySettingsFromOther(other);
    UnshareMaterialData();
    // The stored hashes were computed from the old values, so they are recomputed before the next
    // pass.
    Data().hashesDirty = true;
}

namespace
{
Material* (*s_ProceduralClone)(Material& source) = nullptr;
} // namespace

// The callback may return null, in which case GetInstantiatedMaterial creates a plain Material.
// Passing null removes it.
void Material::SetProceduralCloneCallback(Material* (*clone)(Material& source))
{
    s_ProceduralClone = clone;
}

// Gives an owner its own copy of a material. A null material stands for the default one, and the
// result is null only when there is no default either.
Material* Material::GetInstantiatedMaterial(Material* material, const Object& owner, bool allowOutsidePlay)
{
    if (material == nullptr)
        material = GetDefaultMaterial();
    if (material == nullptr)
        return nullptr;
    // A material already instantiated for this owner is returned as is, so repeated calls do not
    // pile up copies.
    if (material->m_OwnerInstanceID == owner.GetInstanceID())
        return material;
    // This only logs; the copy is still made.
    if (!allowOutsidePlay && !IsWorldPlaying())
        ErrorStringObject("Instantiating material due to calling renderer.material during edit mode. This will leak "
                          "materials into the scene. You most likely want to use renderer.sharedMaterial instead.",
                          owner.GetInstanceID());
    material->EnsureBuilt();
    Material* copy = s_ProceduralClone != nullptr ? s_ProceduralClone(*material) : nullptr;
    if (copy == nullptr)
        copy = Object::Produce<Material>();
    copy->SetName(Format("%s (Instance)", material->GetName()).c_str());
    copy->m_Shader = material->m_Shader;
    copy->m_OwnerInstanceID = owner.GetInstanceID();
    // A procedural clone may come with data of its own. That hold is released before the pointer
    // is replaced, or the data would leak.
    if (copy->m_SharedMaterialData != nullptr)
        copy->m_SharedMaterialData->Release();
    // Copied from the built source, so the instance has a valid sheet and hashes at once. Only the
    // instance ID must be changed to its own.
    copy->m_SharedMaterialData = new SharedMaterialData(material->Data());
    copy->m_SharedMaterialData->materialInstanceID = copy->GetInstanceID();
    copy->CopySettingsFromOther(*material);
    copy->m_SavedProperties.m_TexEnvs = material->m_SavedProperties.m_TexEnvs;
    copy->m_SavedProperties.m_Floats = material->m_SavedProperties.m_Floats;
    copy->m_SavedProperties.m_Colors = material->m_SavedProperties.m_Colors;
    return copy;
}

namespace
{
template <class T> uint32_t FeedValue(uint32_t crc, const T& value)
{
    // The in-memory bytes, which are little-endian on every target.
    return CRCFeed(crc, &value, sizeof(value));
}
} // namespace

// Covers the shader, keywords and saved properties; the queue, tags and values held only in the
// sheet do not count. Instance IDs and name indices go into it, so compare results within one run
// and do not store them.
uint32_t Material::ComputeCRC() const
{
    uint32_t crc = CRCBegin();
    crc = FeedValue(crc, int32_t(m_Shader.GetInstanceID()));
    const ShaderKeywordSet& keywordSet = GetKeywords();
    for (size_t word = 0; word < 4; ++word)
    {
        // Packs the 256 keyword bits into four 64-bit words, so keyword 70 becomes bit 6 of word
        // 1.
        uint64_t bits = 0;
        for (size_t bit = 0; bit < 64; ++bit)
            if (keywordSet.test(word * 64 + bit))
                bits |= uint64_t(1) << bit;
        crc = FeedValue(crc, bits);
    }
    for (const auto& t : m_SavedProperties.m_TexEnvs)
    {
        crc = FeedValue(crc, t.first.index);
        crc = FeedValue(crc, t.second.m_Scale.x);
        crc = FeedValue(crc, t.second.m_Scale.y);
        crc = FeedValue(crc, t.second.m_Offset.x);
        crc = FeedValue(crc, t.second.m_Offset.y);
        crc = FeedValue(crc, int32_t(t.second.m_Texture.GetInstanceID()));
    }
    for (const auto& f : m_SavedProperties.m_Floats)
    {
        crc = FeedValue(crc, f.first.index);
        crc = FeedValue(crc, f.second);
    }
    for (const auto& c : m_SavedProperties.m_Colors)
    {
        crc = FeedValue(crc, c.first.index);
        const float channels[4] = {c.second.r, c.second.g, c.second.b, c.second.a};
        crc = CRCFeed(crc, channels, sizeof(channels));
    }
    return CRCDone(crc);
}

namespace
{
// These pointers do not own their materials. Null means not created yet, and the getters below
// build the diffuse and stencil ones on first request.
Material* g_DefaultMaterial = nullptr;
Material* g_DefaultDiffuseMaterial = nullptr;
Material* g_StencilWriteMaterial = nullptr;
Material::PipelineDefaultMaterialSource g_PipelineDefaultMaterialSource = nullptr;

void InitializeDefaultMaterial()
{
    // No shader is assigned, so GetShader resolves to the default shader each time it is asked.
    g_DefaultMaterial = Object::Produce<Material>();
    g_DefaultMaterial->SetHideFlags(Object::kHideAndDontSave);
}

// The named shader through the shader map (the loaded shaders by name without
// an entry there), else the default shader.
Shader* FindShaderOrDefault(const char* name)
{
    Shader* shader = nullptr;
    if (ScriptMapper* mapper = GetScriptMapper())
        shader = mapper->FindShader(name);
    // The second lookup also covers a run without a ScriptMapper.
    if (shader == nullptr)
        shader = FindShaderByName(name);
    return shader != nullptr ? shader : Shader::GetDefault();
}
} // namespace

// Creation waits for the callback because a material needs the graphics side ready; until it
// fires, GetDefault returns null.
void Material::InitializeClass()
{
    GlobalCallbacks::Get().initializedEngineGraphics.Register(InitializeDefaultMaterial);
}

void Material::CleanupClass()
{
    // Undoes the registration in InitializeClass, so a later graphics start does not create a
    // material for a class that has been shut down.
    GlobalCallbacks::Get().initializedEngineGraphics.Unregister(InitializeDefaultMaterial);
    // The objects themselves go with the object system.
    g_DefaultMaterial = nullptr;
    // Cleared so that the lazy getters create new materials after a restart instead of returning
    // dead pointers.
    g_DefaultDiffuseMaterial = nullptr;
    g_StencilWriteMaterial = nullptr;
}

Material* Material::GetDefault()
{
    return g_DefaultMaterial;
}

Material* Material::GetDefaultDiffuseMaterial()
{
    if (g_DefaultDiffuseMaterial == nullptr)
        g_DefaultDiffuseMaterial = CreateMaterial(FindShaderOrDefault("Standard"), Object::kHideAndDontSave);
    return g_DefaultDiffuseMaterial;
}

// The pipeline's source is asked on each call and nothing is cached, so a change of pipeline takes
// effect at once. A null answer falls back to the diffuse material.
Material* Material::GetDefaultMaterial()
{
    if (g_PipelineDefaultMaterialSource != nullptr)
        if (Material* material = g_PipelineDefaultMaterialSource())
            return material;
    return GetDefaultDiffuseMaterial();
}

void Material::SetPipelineDefaultMaterialSource(PipelineDefaultMaterialSource source)
{
    g_PipelineDefaultMaterialSource = source;
}

Material* Material::GetStencilWriteMaterial()
{
    if (g_StencilWriteMaterial == nullptr)
        g_StencilWriteMaterial =
            CreateMaterial(FindShaderOrDefault("Hidden/Internal-StencilWrite"), Object::kHideAndDontSave);
    else if (g_StencilWriteMaterial->GetShader() == nullptr) // its shader was unloaded: look it up again
        g_StencilWriteMaterial->SetShader(FindShaderOrDefault("Hidden/Internal-StencilWrite"));
    return g_StencilWriteMaterial;
}

// The Transfer templates are defined in this source file, so the macros here must instantiate them
// for code elsewhere to link.
IMPLEMENT_REGISTER_CLASS(Material)
IMPLEMENT_OBJECT_SERIALIZE(Material)
INSTANTIATE_TEMPLATE_TRANSFER(OrreryPropertySheet)
