#pragma once
// The runtime materials one terrain component draws its patches with: one pass
// material per alpha map (four layers each; pass 0 the first-pass shader, the
// others additive) near the camera, and one base-map material far away.
//
//   SplatMaterials splats;
//   splats.Update(data, nullptr, GetSplatShaderNames(0), specular, shininess);
//   dynamic_array<Material*> passes(kMemTempAlloc);
//   splats.GetMaterials(passes);                      // slots up to the first empty one
//   Material* far = splats.GetBaseMapMaterial();
//
// Shaders are chosen by name (or from a template material's shader and its
// "AddPassShader" and "BaseMapShader" dependencies); which terrain properties
// they have is scanned only when the shaders or the template change. Main thread only.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Color.h"

#include <cstdint>

class Material;
class Shader;
class TerrainData;

// First pass, add pass, base map.
struct SplatShaderNames
{
    const char* names[3];
};

// The triple of a terrain material kind 0..3, null for any other kind.
const SplatShaderNames* GetSplatShaderNames(int materialType);
// A terrain shader by name: the build's map, then the loaded shaders (also by a legacy name's current one).
Shader* FindTerrainShader(const char* name);

class SplatMaterials
{
public:
    enum
    {
        kMaxPasses = 8,
        kMainTexBit = 1u << 20,
        kControlBit = 1u << 21,
        kPassSpecColorBit = 1u << 22,
        kPassShininessBit = 1u << 23,
        kBaseSpecColorBit = 1u << 24,
        kBaseShininessBit = 1u << 25
    };

    SplatMaterials();
    ~SplatMaterials();
    SplatMaterials(const SplatMaterials&) = delete;
    SplatMaterials& operator=(const SplatMaterials&) = delete;

    void Update(TerrainData* data, Material* materialTemplate, const SplatShaderNames* names,
                const ColorRGBA32& specularColor, float shininess);
    void LoadSplatShaders(Shader* shader, const SplatShaderNames* names);
    void FindMaterialProperties(Material* materialTemplate);
    void UpdateSplatMaterials(TerrainData* data, Material* materialTemplate, bool forceCopy);
    void UpdateBaseMapMaterials(TerrainData* data, Material* materialTemplate, bool forceCopy);
    void UpdateSpecular(const ColorRGBA32& specularColor, float shininess);
    void GetMaterials(dynamic_array<Material*>& out) const;
    void DestroyMaterials();

    bool HasMetallic() const { return (m_PropertyFlags & 0x8888u) != 0; }
    bool HasSmoothness() const { return (m_PropertyFlags & 0x11110u) != 0; }
    uint32_t GetPropertyFlags() const { return m_PropertyFlags; }
    Material* GetBaseMapMaterial() const { return m_BaseMapMaterial; }
    Material* GetMaterial(int pass) const;
    // Base map, first pass, add pass.
    Shader* GetShader(int index) const;
    int GetShaderInstanceID(int index) const { return index >= 0 && index < 3 ? m_Shaders[index].GetInstanceID() : 0; }

private:
    void ClearSplatProperties(Material& material, int layer);

    uint32_t m_TemplateCRC = 0xFFFFFFFFu;
    int32_t m_TemplateShaderID = 0;
    const SplatShaderNames* m_ShaderNames = nullptr;
    // By reference: shut-down may destroy shaders and materials before the terrain.
    PPtr<Shader> m_Shaders[3];
    PPtr<Material> m_Materials[kMaxPasses];
    PPtr<Material> m_BaseMapMaterial;
    uint32_t m_PropertyFlags = 0;
};
