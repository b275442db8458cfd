/*
 * Builds and refreshes the materials a terrain is drawn with, from its splat layers, a template
 * material or a row of shader names. Update drives the rest: it reloads the shaders when the names
 * or the template's shader change, rescans which properties exist into one word of flags, then
 * rewrites the pass materials and the base-map material. The per-layer and specular setters test
 * those flags, so the scan has to come before them. Materials are created on demand, held by PPtr
 * and destroyed here.
 */
#include "Modules/Terrain/Public/SplatMaterials.h"

#include "Modules/Terrain/Public/TerrainData.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderTree.h"
#include "Runtime/Utilities/LogRepeatingMessage.h"

namespace splat_materials_detail
{
const char* const kMissingShaders = "Unable to find shaders used for the terrain engine. Please include "
                                    "Nature/Terrain/Diffuse shader in Graphics settings.";
const char* const kNormalMapKeyword = "_TERRAIN_NORMAL_MAP";

// Rows 1 and 3 hold equal strings at different addresses. Update compares addresses, so a switch
// between those two kinds still reloads the shaders.
const SplatShaderNames kNames[4] = {
    {{"Nature/Terrain/Standard", "Hidden/TerrainEngine/Splatmap/Standard-AddPass", "Diffuse"}},
    {{"Nature/Terrain/Diffuse", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass", "Diffuse"}},
    {{"Nature/Terrain/Specular", "Hidden/TerrainEngine/Splatmap/Specular-AddPass",
      "Hidden/TerrainEngine/Splatmap/Specular-Base"}},
    {{"Nature/Terrain/Diffuse", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass", "Diffuse"}}};

// The values index Names::layers and are also bit offsets in LayerBit. Their order must match the
// prefixes array and the mask 0x8888 in HasMetallic, which picks bit 3 of each group of four.
enum LayerProperty
{
    kSplat,
    kNormal,
    kSpecular,
    kMetallic,
    kSmoothness,
    kLayerPropertyCount
};

struct Names
{
    Names()
    {
        const char* const prefixes[kLayerPropertyCount] = {"_Splat", "_Normal", "_Specular", "_Metallic",
                                                           "_Smoothness"};
        for (int property = 0; property < kLayerPropertyCount; property++)
            for (int layer = 0; layer < 4; layer++)
            {
                // The longest result, "_Smoothness3", takes 13 bytes with its terminator.
                char text[32];
                snprintf(text, sizeof(text), "%s%d", prefixes[property], layer);
                layers[property][layer].Init(text);
            }
        mainTex.Init("_MainTex");
        control.Init("_Control");
        metallicTex.Init("_MetallicTex");
        specularTex.Init("_SpecularTex");
        specColor.Init("_SpecColor");
        shininess.Init("_Shininess");
    }
    Tintwork::FastPropertyName layers[kLayerPropertyCount][4];
    Tintwork::FastPropertyName mainTex, control, metallicTex, specularTex, specColor, shininess;
};

const Names& GetNames()
{
    // Built on the first call and kept, so the 26 property names are initialised once.
    static const Names names;
    return names;
}

// Bit 4j + property for layer j; smoothness of layer j shares the bit of the colour texture of j + 1.
uint32_t LayerBit(int layer, int property)
{
    // The normal map of layer 2 is bit 4 * 2 + 1 = 9. The highest bit is 16, smoothness of layer
    // 3, which stays clear of the flags that start at bit 20.
    return 1u << (4 * layer + property);
}

uint32_t LayerAndTextureFlags(const ShaderPropertySheet& sheet)
{
    const Names& names = GetNames();
    uint32_t flags = 0;
    for (int layer = 0; layer < 4; layer++)
        for (int property = 0; property < kLayerPropertyCount; property++)
            if (sheet.HasProperty(names.layers[property][layer]))
                flags |= LayerBit(layer, property);
    if (sheet.HasProperty(names.mainTex))
        flags |= SplatMaterials::kMainTexBit;
    if (sheet.HasProperty(names.control))
        flags |= SplatMaterials::kControlBit;
    return flags;
}

// The caller chooses the bits, so the same two properties can be recorded separately for the pass
// shaders and the base-map shader.
uint32_t SpecularFlags(const ShaderPropertySheet& sheet, uint32_t colorBit, uint32_t shininessBit)
{
    const Names& names = GetNames();
    return (sheet.HasProperty(names.specColor) ? colorBit : 0u) |
           (sheet.HasProperty(names.shininess) ? shininessBit : 0u);
}

const ShaderPropertySheet* DefaultProperties(Shader* shader)
{
    if (shader == nullptr || shader->GetTintworkShader() == nullptr)
        return nullptr;
    return &shader->GetTintworkShader()->GetDefaultProperties();
}

// The reference resolves to null if the material is already gone, as can happen at shut-down; then
// only the reference is cleared. UpdateSplatMaterials takes a null slot as its cue to create a
// material.
void DestroyOwned(PPtr<Material>& material)
{
    if (Material* object = material)
        DestroySingleObject(object);
    material = PPtr<Material>();
}

// The caller must store the result in a slot that DestroyOwned later clears, or the material
// leaks.
Material* CreateOwned(Shader* shader)
{
    if (shader == nullptr)
        return nullptr;
    return Material::CreateMaterial(shader, Object::kHideAndDontSave);
}
} // namespace splat_materials_detail

using namespace splat_materials_detail;

Shader* FindTerrainShader(const char* name)
{
    if (name == nullptr)
        return nullptr;
    if (ScriptMapper* mapper = GetScriptMapper())
        if (Shader* shader = mapper->FindShader(name))
            return shader;
    if (Shader* shader = FindShaderByName(name))
        return shader;
    // Last resort: a legacy name is translated to its current one. Null means there is no
    // translation, and the search ends without a shader.
    const char* current = GetNonLegacyShaderName(name);
    return current != nullptr ? FindShaderByName(current) : nullptr;
}

// Update keeps this pointer and compares it on the next call, so it must stay valid; the static
// table guarantees that.
const SplatShaderNames* GetSplatShaderNames(int materialType)
{
    return materialType >= 0 && materialType < 4 ? &kNames[materialType] : nullptr;
}

SplatMaterials::SplatMaterials() {}

SplatMaterials::~SplatMaterials()
{
    DestroyMaterials();
}

Material* SplatMaterials::GetMaterial(int pass) const
{
    return pass >= 0 && pass < kMaxPasses ? static_cast<Material*>(m_Materials[pass]) : nullptr;
}

Shader* SplatMaterials::GetShader(int index) const
{
    return index >= 0 && index < 3 ? static_cast<Shader*>(m_Shaders[index]) : nullptr;
}

// Leaves m_Shaders and m_ShaderNames alone. The reset CRC makes the next Update see a change even
// without a template, whose CRC counts as 0, so the property scan runs again.
void SplatMaterials::DestroyMaterials()
{
    for (PPtr<Material>& material : m_Materials)
        DestroyOwned(material);
    DestroyOwned(m_BaseMapMaterial);
    m_TemplateCRC = 0xFFFFFFFFu;
    m_TemplateShaderID = 0;
}

void SplatMaterials::Update(TerrainData* data, Material* materialTemplate, const SplatShaderNames* names,
                            const ColorRGBA32& specularColor, float shininess)
{
    if (names == nullptr)
        return;
    // 0 stands for no template and makes LoadSplatShaders go by name.
    const int shaderID = materialTemplate != nullptr ? materialTemplate->GetShaderPPtr() : 0;
    bool shadersChanged = false;
    if (names != m_ShaderNames || shaderID != m_TemplateShaderID)
    {
        // UpdateSplatMaterials creates a material only for an empty slot, so materials left in
        // place here would keep the old shaders.
        DestroyMaterials();
        LoadSplatShaders(PPtr<Shader>(shaderID), names);
        m_ShaderNames = names;
        m_TemplateShaderID = shaderID;
        shadersChanged = true;
    }
    // Read after DestroyMaterials may have reset it to 0xFFFFFFFF, so new shaders also count as a
    // changed template below.
    const uint32_t stored = m_TemplateCRC;
    const uint32_t crc = materialTemplate != nullptr ? materialTemplate->ComputeCRC() : 0;
    // Testing shadersChanged covers a template whose CRC happens to equal the reset value, where
    // the comparison alone would skip the scan.
    if (crc != stored || shadersChanged)
    {
        FindMaterialProperties(materialTemplate);
        m_TemplateCRC = crc;
    }
    // Uses the saved value because m_TemplateCRC may already hold the new one.
    const bool changed = crc != stored;
    UpdateSplatMaterials(data, materialTemplate, changed);
    UpdateBaseMapMaterials(data, materialTemplate, changed);
    // With a template, the specular values copied from it must not be overwritten by the legacy
    // pair.
    if (materialTemplate == nullptr)
        UpdateSpecular(specularColor, shininess);
}

void SplatMaterials::LoadSplatShaders(Shader* shader, const SplatShaderNames* names)
{
    Shader* firstPass = shader != nullptr ? shader : FindTerrainShader(names->names[0]);
    Shader* addPass = nullptr;
    Shader* baseMap = nullptr;
    if (firstPass != nullptr)
    {
        // A shader can name its companions as dependencies. Each one it lacks is looked up by
        // name, so a template shader without "AddPassShader" gets the add pass of the names row.
        addPass = firstPass->GetDependency("AddPassShader");
        baseMap = firstPass->GetDependency("BaseMapShader");
    }
    if (addPass == nullptr)
        addPass = FindTerrainShader(names->names[1]);
    if (baseMap == nullptr)
        baseMap = FindTerrainShader(names->names[2]);
    if (firstPass == nullptr || addPass == nullptr || baseMap == nullptr)
    {
        // Fills only the empty slots and may itself be null, in which case they stay empty. The
        // error is logged even when Diffuse fills the gap.
        Shader* diffuse = FindTerrainShader("Diffuse");
        firstPass = firstPass != nullptr ? firstPass : diffuse;
        addPass = addPass != nullptr ? addPass : diffuse;
        baseMap = baseMap != nullptr ? baseMap : diffuse;
        LogRepeatingStringWithFlags(kMissingShaders, kLogModeError);
    }
    // The order differs from SplatShaderNames: the base map comes first here and last there.
    m_Shaders[0] = baseMap;
    m_Shaders[1] = firstPass;
    m_Shaders[2] = addPass;
}

// The flags are a union over both pass shaders and the template, so a set bit does not mean that
// each pass has the property.
void SplatMaterials::FindMaterialProperties(Material* materialTemplate)
{
    uint32_t flags = 0;
    for (int index = 1; index <= 2; index++)
        if (const ShaderPropertySheet* sheet = DefaultProperties(GetShader(index)))
            flags |= LayerAndTextureFlags(*sheet) | SpecularFlags(*sheet, kPassSpecColorBit, kPassShininessBit);
    // The base-map shader adds only its specular bits; its layer properties have no say in
    // HasMetallic.
    if (const ShaderPropertySheet* sheet = DefaultProperties(GetShader(0)))
        flags |= SpecularFlags(*sheet, kBaseSpecColorBit, kBaseShininessBit);
    if (materialTemplate != nullptr)
    {
        const ShaderPropertySheet& sheet = materialTemplate->GetProperties();
        flags |= LayerAndTextureFlags(sheet) | SpecularFlags(sheet, kPassSpecColorBit, kPassShininessBit) |
                 SpecularFlags(sheet, kBaseSpecColorBit, kBaseShininessBit);
    }
    m_PropertyFlags = flags;
}

// Resets a channel the pass has no layer for, so that a value from a removed layer or from the
// template copy does not linger.
void SplatMaterials::ClearSplatProperties(Material& material, int layer)
{
    const Names& names = GetNames();
    const uint32_t flags = m_PropertyFlags;
    if (flags & LayerBit(layer, kSplat))
        material.SetTexture(names.layers[kSplat][layer], nullptr);
    if (flags & LayerBit(layer, kNormal))
        material.SetTexture(names.layers[kNormal][layer], nullptr);
    if (flags & LayerBit(layer, kSpecular))
        material.SetVector(names.layers[kSpecular][layer], Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    if (flags & LayerBit(layer, kMetallic))
        material.SetFloat(names.layers[kMetallic][layer], 0.0f);
    if (flags & LayerBit(layer, kSmoothness))
        material.SetFloat(names.layers[kSmoothness][layer], 0.0f);
}

void SplatMaterials::UpdateSplatMaterials(TerrainData* data, Material* materialTemplate, bool forceCopy)
{
    const Names& names = GetNames();
    const uint32_t flags = m_PropertyFlags;
    SplatDatabase* splats = data != nullptr ? &data->GetSplatDatabase() : nullptr;
    const int alphaCount = splats != nullptr ? int(splats->GetAlphaTextures().size()) : 0;
    // One pass exists even without data or alpha maps. With 6 layers in 2 maps, slots 0 and 1 are
    // kept and slots 2 to 7 emptied; maps beyond kMaxPasses get no material.
    const int passes = alphaCount > 1 ? alphaCount : 1;
    for (int i = 0; i < kMaxPasses; i++)
    {
        if (i >= passes)
        {
            DestroyOwned(m_Materials[i]);
            continue;
        }
        Material* material = m_Materials[i];
        bool copy = forceCopy;
        if (material == nullptr)
        {
            // Without even "Diffuse" there is nothing to draw the pass with: the slot stays empty.
            material = CreateOwned(GetShader(i == 0 ? 1 : 2));
            if (material == nullptr)
                continue;
            // Offsetting the shader's own queue by the slot number keeps the add passes in slot
            // order.
            material->SetCustomRenderQueue(material->GetRenderQueue() + i);
            m_Materials[i] = material;
            copy = true;
        }
        if (materialTemplate != nullptr && copy)
        {
            // The copy may bring the template's queue along, so the offset queue is saved and put
            // back.
            const int queue = material->GetCustomRenderQueue();
            material->CopyPropertiesFromMaterial(*materialTemplate);
            material->SetCustomRenderQueue(queue);
        }
        if (splats == nullptr)
        {
            if (flags & kMainTexBit)
                material->SetTexture(names.mainTex, nullptr);
            if (flags & kControlBit)
                material->SetTexture(names.control, nullptr);
            for (int j = 0; j < 4; j++)
                ClearSplatProperties(*material, j);
            continue;
        }
        const Heightmap& map = data->GetHeightmap();
        // Extent of the terrain along x: 513 samples with a spacing of 2 span 512 * 2 = 1024
        // units, as there is one interval fewer than samples.
        const float sx = map.GetScale().x * float(map.GetWidth() - 1);
        const float sz = map.GetScale().z * float(map.GetHeight() - 1);
        if (flags & kMainTexBit)
            material->SetTexture(names.mainTex, splats->GetBasemap());
        if (flags & kControlBit)
            material->SetTexture(names.control,
                                 i < alphaCount ? static_cast<Texture2D*>(splats->GetAlphaTextures()[i]) : nullptr);
        bool normalMaps = false;
        const std::vector<SplatPrototype>& layers = splats->GetSplatPrototypes();
        for (int j = 0; j < 4; j++)
        {
            // Channel 2 of pass 1 is layer 4 * 1 + 2 = 6, the same layout as the alpha maps.
            const size_t layer = size_t(4 * i + j);
            if (layer >= layers.size())
            {
                ClearSplatProperties(*material, j);
                continue;
            }
            const SplatPrototype& p = layers[layer];
            Texture2D* texture = p.texture;
            if (flags & LayerBit(j, kSplat))
            {
                const Vector2f scale(sx / p.tileSize.x, sz / p.tileSize.y);
                // The extent cancels out, leaving tileOffset / tileSize. Over 1024 units, a tile
                // of 16 with an offset of 4 gives a scale of 64 and an offset of 64 * 4 / 1024 =
                // 0.25.
                const Vector2f offset(scale.x * p.tileOffset.x / sx, scale.y * p.tileOffset.y / sz);
                material->SetTexture(names.layers[kSplat][j], texture);
                material->SetTextureScaleAndOffset(names.layers[kSplat][j], scale, offset);
            }
            if (flags & LayerBit(j, kNormal))
            {
                Texture2D* normalMap = p.normalMap;
                material->SetTexture(names.layers[kNormal][j], normalMap);
                normalMaps |= normalMap != nullptr;
            }
            // The w component holds the metallic value, so it is cut off here and set through its
            // own property below.
            if (flags & LayerBit(j, kSpecular))
                material->SetVector(names.layers[kSpecular][j],
                                    Vector4f(p.specularMetallic.x, p.specularMetallic.y, p.specularMetallic.z, 0.0f));
            if (flags & LayerBit(j, kMetallic))
                material->SetFloat(names.layers[kMetallic][j], p.specularMetallic.w);
            if (flags & LayerBit(j, kSmoothness))
            {
                // A colour texture with alpha carries the smoothness itself.
                const bool fromTexture = texture != nullptr && HasAlphaTextureFormat(texture->GetTextureFormat());
                material->SetFloat(names.layers[kSmoothness][j], fromTexture ? 1.0f : p.smoothness);
            }
        }
        // One normal map among the four layers turns the keyword on for the whole pass. It must
        // also be turned off explicitly, because the material is reused from one update to the
        // next.
        if (normalMaps)
            material->EnableKeyword(kNormalMapKeyword);
        else
            material->DisableKeyword(kNormalMapKeyword);
    }
}

void SplatMaterials::UpdateBaseMapMaterials(TerrainData* data, Material* materialTemplate, bool forceCopy)
{
    Shader* shader = GetShader(0);
    // Without data the material is destroyed rather than cleared, so GetBaseMapMaterial returns
    // null.
    if (data == nullptr || shader == nullptr)
    {
        DestroyOwned(m_BaseMapMaterial);
        return;
    }
    const Names& names = GetNames();
    Material* material = m_BaseMapMaterial;
    bool copy = forceCopy;
    if (material == nullptr)
    {
        material = CreateOwned(shader);
        if (material == nullptr)
            return;
        m_BaseMapMaterial = material;
        copy = true;
    }
    // The second derived texture goes into the metallic or the specular slot according to the
    // flags, so FindMaterialProperties must have run first.
    const Tintwork::FastPropertyName name = HasMetallic() ? names.metallicTex : names.specularTex;
    if (materialTemplate != nullptr && copy)
    {
        material->CopyPropertiesFromMaterial(*materialTemplate);
        material->m_SavedProperties.m_TexEnvs[names.mainTex];
        material->m_SavedProperties.m_TexEnvs[name];
    }
    SplatDatabase& splats = data->GetSplatDatabase();
    material->SetTexture(names.mainTex, splats.GetBasemap());
    Texture2D* metallic = splats.GetMetallicMapTexture();
    // A texture object without an instance ID is treated as absent.
    material->SetTexture(name, metallic != nullptr && metallic->GetInstanceID() != 0 ? metallic : nullptr);
}

void SplatMaterials::UpdateSpecular(const ColorRGBA32& specularColor, float shininess)
{
    const Names& names = GetNames();
    // Bytes become fractions: 127 turns into about 0.498.
    const ColorRGBAf color(specularColor.r / 255.0f, specularColor.g / 255.0f, specularColor.b / 255.0f,
                           specularColor.a / 255.0f);
    for (int i = 0; i < kMaxPasses; i++)
    {
        Material* material = m_Materials[i];
        // An empty slot ends the walk, as in GetMaterials, so passes behind it are left untouched.
        if (material == nullptr)
            break;
        if (m_PropertyFlags & kPassSpecColorBit)
            material->SetColor(names.specColor, color);
        if (m_PropertyFlags & kPassShininessBit)
            material->SetFloat(names.shininess, shininess);
    }
    if (Material* material = m_BaseMapMaterial)
    {
        if (m_PropertyFlags & kBaseSpecColorBit)
            material->SetColor(names.specColor, color);
        if (m_PropertyFlags & kBaseShininessBit)
            material->SetFloat(names.shininess, shininess);
    }
}

// Appends without clearing `out`. Stopping at the first empty slot means that add passes are not
// handed out when the first pass could not be made.
void SplatMaterials::GetMaterials(dynamic_array<Material*>& out) const
{
    for (int i = 0; i < kMaxPasses; i++)
    {
        Material* material = m_Materials[i];
        if (material == nullptr)
            break;
        out.push_back(material);
    }
}
