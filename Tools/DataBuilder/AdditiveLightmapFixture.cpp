/*
 * Builds one additive scene's lightmaps, material, settings and quad as live objects and writes
 * them to two serialized files. Add creates everything, maps the lightmaps and material to local
 * ids in the shared assets, and writes the settings and the quad with its components into the
 * level. AddTo then writes the lightmaps and material under those same ids, so it has to follow
 * Add. The struct owns the objects until its destructor runs.
 */
#include "Tools/DataBuilder/AdditiveLightmapFixture.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderer/MeshFilter.h"
#include "Runtime/Graphics/Mesh/Renderer/MeshRenderer.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Format.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

// Add can stop part way, so the single pointers may still be null; it never pushes a null
// lightmap. Objects go before the ones they refer to: quad and settings first, lightmaps last.
SceneLightmaps::~SceneLightmaps()
{
    if (quad != nullptr)
        DestroyObjectHighLevel(quad);
    if (settings != nullptr)
        DestroySingleObject(settings);
    if (material != nullptr)
        DestroySingleObject(material);
    for (Texture2D* lightmap : lightmaps)
        DestroySingleObject(lightmap);
}

// Meant for one call per object, since a second would overwrite the pointers the destructor needs.
// On failure, whatever was made stays in the members for the destructor.
bool SceneLightmaps::Add(SerializedFileWriter& level, int sceneIndex, Shader* standard, Mesh* quadMesh,
                         int sharedAssets, int64_t& id)
{
    if (sceneIndex < 1 || sceneIndex > 2 || standard == nullptr || quadMesh == nullptr)
        return false;
    const int k = sceneIndex - 1;
    dynamic_array<LightmapData> entries(kMemTempAlloc);
    for (int i = 0; i < kAdditiveSceneLightmapCounts[k]; i++)
    {
        Texture2D* lightmap = Object::Produce<Texture2D>();
        if (lightmap == nullptr)
            return false;
        // Stored before InitTexture, so a texture that fails there is still destroyed.
        lightmaps.push_back(lightmap);
        if (!lightmap->InitTexture(2, 2, kTexFormatRGBA32, Texture2D::kNoMipmap, 1))
            return false;
        lightmap->SetName(Format("Lightmap-%d_comp_light", i).c_str());
        const ColorRGBA32 texel = kAdditiveSceneTexels[k][i];
        // Four equal texels give the same colour wherever the texture is sampled.
        const ColorRGBA32 texels[4] = {texel, texel, texel, texel};
        lightmap->SetPixels32(0, texels, 4);
        lightmap->SetUsageMode(2);
        lightmap->GetSettings().m_FilterMode = 0;
        // References from the level now resolve to the shared assets file: scene 1's lightmaps get
        // ids 10 and 11, scene 2's gets 10.
        level.MapExternalObject(lightmap->GetInstanceID(), sharedAssets, kAdditiveFirstLightmapLocalID + i);
        LightmapData entry;
        entry.m_Lightmap = PPtr<Texture2D>(lightmap);
        // The order of entries sets the index that kAdditiveQuadLightmap refers to.
        entries.push_back(entry);
    }
    settings = Object::Produce<LightmapSettings>();
    material = Object::Produce<Material>();
    quad = CreateGameObject(Format("Lightmapped Quad %d", sceneIndex).c_str(), "Transform", nullptr);
    if (settings == nullptr || material == nullptr || quad == nullptr)
        return false;
    settings->Reset();
    settings->SetLightmapsMode(kNonDirectionalLightmapsMode);
    settings->SetLightmaps(entries);
    material->SetName("Lightmapped Quad");
    material->SetShader(standard);
    Tintwork::FastPropertyName color;
    color.Init("_Color");
    material->m_SavedProperties.m_Colors[color] =
        ColorRGBAf(kAdditiveQuadGrey, kAdditiveQuadGrey, kAdditiveQuadGrey, 1.0f);
    level.MapExternalObject(material->GetInstanceID(), sharedAssets, kAdditiveQuadMaterialLocalID);

    const float* at = kAdditiveQuadPositions[k];
    quad->QueryTransform()->SetPosition(Vector3f(at[0], at[1], at[2]));
    quad->QueryTransform()->SetLocalScale(Vector3f(kAdditiveQuadSide, kAdditiveQuadSide, kAdditiveQuadSide));
    MeshFilter* filter = static_cast<MeshFilter*>(AddComponent(*quad, TypeOf<MeshFilter>()));
    MeshRenderer* renderer = static_cast<MeshRenderer*>(AddComponent(*quad, TypeOf<MeshRenderer>()));
    if (filter == nullptr || renderer == nullptr)
        return false;
    filter->SetSharedMesh(PPtr<Mesh>(quadMesh));
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>(material), 0);
    // One texel colour per lightmap: a zero scale reads the texels' centre without a second UV set.
    renderer->SetLightmapIndexIntNoDirty(kAdditiveQuadLightmap[k], kStaticLightmap);
    // The first pair scales and the second offsets, so a UV of (0.9, 0.1) becomes (0.5, 0.5), as
    // does every other.
    renderer->SetLightmapSTNoDirty(Vector4f(0.0f, 0.0f, 0.5f, 0.5f), kStaticLightmap);
    // && runs left to right, so ids follow this order: starting at 20, the settings get 20, the
    // quad 21, its transform 22, the filter 23 and the renderer 24, leaving `id` at 25.
    return level.AddObject(id++, *settings) && level.AddObject(id++, *quad) &&
           level.AddObject(id++, *quad->QueryTransform()) && level.AddObject(id++, *filter) &&
           level.AddObject(id++, *renderer);
}

bool SceneLightmaps::AddTo(SerializedFileWriter& assets) const
{
    if (material == nullptr)
        return true;
    // These ids must match the ones Add mapped, or the level's references would point at the wrong
    // objects.
    for (size_t i = 0; i < lightmaps.size(); i++)
        if (!assets.AddObject(kAdditiveFirstLightmapLocalID + int64_t(i), *lightmaps[i]))
            return false;
    return assets.AddObject(kAdditiveQuadMaterialLocalID, *material);
}
