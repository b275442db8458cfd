// The procedural-texture module: the system is made at start-up only when the
// player switch "-procedural-textures" (boot.config key "procedural-textures")
// asks for it; materials and their textures work without it, showing baked
// pixels or the placeholder. The player loop's PostLateUpdate step reaches the
// system through the loading services' pointer; the module fills the seams
// through which lower modules reach procedural materials (texture reloads,
// instantiation).
#include "Runtime/Bootstrap/BootConfig.h"
#include "Runtime/Graphics/Substance/ProceduralMaterial.h"
#include "Runtime/Graphics/Substance/SubstanceSystem.h"
#include "Runtime/Graphics/Texture/ProceduralReloadCallback.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace substance_module_detail
{
void ReloadProceduralMaterials(bool unload, bool load)
{
    ProceduralMaterial::ReloadAll(unload, load);
}

// A renderer's own copy of a procedural material is a procedural clone.
Material* CloneProceduralMaterial(Material& source)
{
    if (source.GetType() != TypeOf<ProceduralMaterial>())
        return nullptr;
    return static_cast<ProceduralMaterial&>(source).Clone();
}

void InitializeSubstance(void*)
{
    SetReloadProceduralMaterialsCallback(&ReloadProceduralMaterials);
    Material::SetProceduralCloneCallback(&CloneProceduralMaterial);
    BootConfig::ParameterData<bool> enabled("procedural-textures", false);
    if (enabled)
        SubstanceSystem::Create(0);
}

void CleanupSubstance(void*)
{
    SubstanceSystem::Destroy();
    Material::SetProceduralCloneCallback(nullptr);
    SetReloadProceduralMaterialsCallback(nullptr);
}

RegisterRuntimeInitializeAndCleanup s_Registration(InitializeSubstance, CleanupSubstance);
} // namespace substance_module_detail
