/*
 * Holds one shader record per built-in type and turns it into a usable shader or material. Lookups
 * pass through Clamp, so any integer gives a valid record. GetBuiltinShader prefers the record's
 * own shader over the named one, and CreateBuiltinMaterialIfNeeded builds on it to keep a caller's
 * material current. The records are plain shared state without a lock.
 */
#include "Runtime/Camera/BuiltinShaderSettings.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderTree.h"

namespace builtin_shader_settings_detail
{
BuiltinShaderSetting s_Settings[kBuiltinShaderTypeCount];

// Indexed by BuiltinShaderType, so the order must follow that enum.
const char* const kNames[kBuiltinShaderTypeCount] = {"Hidden/Internal-DeferredShading",
                                                     "Hidden/Internal-DeferredReflections",
                                                     "Hidden/Internal-PrePassLighting",
                                                     "Hidden/Internal-ScreenSpaceShadows",
                                                     "Hidden/Internal-DepthNormalsTexture",
                                                     "Hidden/Internal-MotionVectors",
                                                     "Hidden/Internal-Halo",
                                                     "Hidden/Internal-Flare"};

int Clamp(int type)
{
    // Not a clamp to the nearest end: both -1 and 8 give type 0.
    return type >= 0 && type < kBuiltinShaderTypeCount ? type : kBuiltinShaderDeferred;
}
} // namespace builtin_shader_settings_detail

using namespace builtin_shader_settings_detail;

BuiltinShaderSetting& GetBuiltinShaderSetting(int type)
{
    return s_Settings[Clamp(type)];
}

const char* GetBuiltinShaderName(int type)
{
    return kNames[Clamp(type)];
}

Shader* GetBuiltinShader(int type)
{
    const BuiltinShaderSetting& setting = GetBuiltinShaderSetting(type);
    // The shader found by name is not stored in the record, so each call without an override
    // searches again.
    return setting.shader != nullptr ? setting.shader : FindShaderByName(GetBuiltinShaderName(type));
}

void ResetBuiltinShaderSettings()
{
    for (BuiltinShaderSetting& setting : s_Settings)
        setting = BuiltinShaderSetting();
}

Material* CreateBuiltinMaterialIfNeeded(int type, int32_t& materialID, int minPasses)
{
    // The slot holds an id, so a material that no longer resolves comes back null and is made anew
    // below.
    Material* material = static_cast<Material*>(Object::IDToPointer(materialID));
    Shader* shader = GetBuiltinShader(type);
    if (shader == nullptr)
        return material;
    const Tintwork::IntShader* runtime = shader->GetTintworkShader();
    // Only the first subshader's passes are counted. The check precedes any change, so a rejected
    // shader leaves an existing material with its old one.
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0 ||
        int(runtime->GetSubShader(0).GetPassCount()) < minPasses)
    {
        ErrorStringObject(Format("This custom render path shader needs to have at least %i passes.", minPasses).c_str(),
                          shader->GetInstanceID());
        return material;
    }
    if (material == nullptr)
    {
        material = Material::CreateMaterial(shader, Object::kHideAndDontSave);
        // A failed creation stores 0, and the next call tries again.
        materialID = material != nullptr ? material->GetInstanceID() : 0;
    }
    else if (material->GetShader() != shader)
        material->SetShader(shader);
    return material;
}
