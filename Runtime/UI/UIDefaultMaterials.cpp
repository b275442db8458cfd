/*
 * Supplies the shared canvas materials, each made on first use and kept in a static reference of
 * its own getter. A getter passes its cache and names to one helper, which returns the live
 * material or builds a new one from the best shader it can find.
 */
#include "Runtime/UI/UIDefaultMaterials.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Shader.h"

namespace ui_default_materials_detail
{
// Tries the script mapper first, then the lookup by name, and settles for the default shader last.
Shader* FindShaderOrDefault(const char* name)
{
    Shader* shader = nullptr;
    if (ScriptMapper* mapper = GetScriptMapper())
        shader = mapper->FindShader(name);
    if (shader == nullptr)
        shader = FindShaderByName(name);
    return shader != nullptr ? shader : Shader::GetDefault();
}

// Held by instance id: a destroyed material reads back as null and is made again.
Material* CachedMaterial(PPtr<Material>& cache, const char* shaderName, const char* materialName)
{
    if (Material* material = cache)
        return material;
    Material* material = Material::CreateMaterial(FindShaderOrDefault(shaderName), Object::kHideAndDontSave);
    // A failed creation leaves the cache untouched, so the next call tries again.
    if (material == nullptr)
        return nullptr;
    material->SetName(materialName);
    cache = material;
    return material;
}
} // namespace ui_default_materials_detail

namespace UI
{
Material* GetDefaultUIMaterial()
{
    static PPtr<Material> s_Material;
    return ui_default_materials_detail::CachedMaterial(s_Material, "UI/Default", "Default UI Material");
}

Material* GetETC1SupportedCanvasMaterial()
{
    static PPtr<Material> s_Material;
    return ui_default_materials_detail::CachedMaterial(s_Material, "UI/DefaultETC1", "ETC1 Supported UI Material");
}
} // namespace UI
