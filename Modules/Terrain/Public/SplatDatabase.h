#pragma once
// The texture layers of a terrain data asset, their alpha maps (layer L is
// channel L % 4 of map L / 4) and the two derived low-resolution textures:
// the base map (the blended layer colours distant patches draw with) and the
// metallic-or-specular map.
//
//   SplatDatabase& splats = data->GetSplatDatabase();
//   splats.GetSplatPrototypes().push_back(SplatPrototype());
//   splats.CheckConsistency();             // alpha map 0 at full weight of layer 0
//   splats.RecalculateBasemapIfDirty();
//   Texture* far = splats.GetBasemap();
//
// Main thread, except RecalculateBasemap(true) from the loading thread's awake.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"

#include <vector>

class Texture;
class Texture2D;
class TerrainData;

struct SplatPrototype
{
    DECLARE_SERIALIZE(SplatPrototype)

    PPtr<Texture2D> texture;
    PPtr<Texture2D> normalMap;
    Vector2f tileSize{15.0f, 15.0f};
    Vector2f tileOffset{0.0f, 0.0f};
    Vector4f specularMetallic{0.0f, 0.0f, 0.0f, 0.0f};
    float smoothness = 0.0f;
};

class SplatDatabase
{
public:
    DECLARE_SERIALIZE(SplatDatabase)

    explicit SplatDatabase(TerrainData* owner);
    ~SplatDatabase();
    SplatDatabase(const SplatDatabase&) = delete;
    SplatDatabase& operator=(const SplatDatabase&) = delete;

    void AwakeFromLoadThreaded();
    void AwakeFromLoad();
    // Creates the alpha maps the layers need and do not resolve.
    void CheckConsistency();
    // A new side x side ARGB32 map with mipmaps, clamped, every texel `color`.
    Texture2D* AllocateAlphamap(const ColorRGBAf& color);
    // R x R x layers weights, texel-major: out[t * layers + layer].
    void GetAlphamaps(dynamic_array<uint8_t>& out, bool mainThread);
    void RecalculateBasemap(bool threaded);
    void RecalculateBasemapIfDirty();
    Texture* GetBasemap();
    void UploadBasemap();
    bool CheckResourcesAvailable() const;
    bool CheckAlphamaps(bool mainThread) const;
    void SetMaterialRequiresMetallic(bool value);
    void SetMaterialRequiresSmoothness(bool value);
    void MainThreadCleanup();

    std::vector<SplatPrototype>& GetSplatPrototypes() { return m_Splats; }
    dynamic_array<PPtr<Texture2D>>& GetAlphaTextures() { return m_AlphaTextures; }
    Texture2D* GetBaseMapTexture() const { return m_BaseMap; }
    Texture2D* GetMetallicMapTexture() const { return m_MetallicMap; }
    int GetAlphamapResolution() const { return m_AlphamapResolution; }
    void SetAlphamapResolution(int resolution) { m_AlphamapResolution = resolution; }
    int GetBaseMapResolution() const { return m_BaseMapResolution; }
    void SetBaseMapResolution(int resolution) { m_BaseMapResolution = resolution; }
    bool IsBaseMapDirty() const { return m_BaseMapDirty; }
    int GetColorSpace() const { return m_ColorSpace; }

private:
    int OwnerInstanceID() const;
    bool PrepareBaseTexture(Texture2D*& texture, int side, bool threaded);

    std::vector<SplatPrototype> m_Splats;
    dynamic_array<PPtr<Texture2D>> m_AlphaTextures;
    Texture2D* m_BaseMap = nullptr;
    Texture2D* m_MetallicMap = nullptr;
    TerrainData* m_Owner;
    int m_AlphamapResolution = 512;
    int m_BaseMapResolution = 512;
    int m_ColorSpace = -1;
    bool m_MaterialRequiresMetallic = true;
    bool m_MaterialRequiresSmoothness = true;
    bool m_BaseMapDirty = true;
};
