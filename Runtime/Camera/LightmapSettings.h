#pragma once
// A scene's baked lighting: its lightmaps and their encoding, its light probes,
// the realtime-GI settings and scene mapping. The active scene's manager (slot
// 26) is the one renderers read; additive loads merge their lightmaps, mapping
// and probes into it and unloading removes them and renumbers the lightmap
// indices on renderers. What rendering reads sits in a copy-on-write block that
// render jobs hold while they run.
//
//   LightmapSettings* settings = GetLightmapSettingsPtr();
//   SharedLightmapSettingsData* data = settings->AcquireSharedData();   // a render job's copy
//   TextureID colour = data->GetLightmapTextureIDs(index)[0];
//   data->Release();
//   Vector4f decode = settings->GetLightmapDecodeValues();             // "orrery_Lightmap_HDR"
//
// Main thread only, except the shared block: its count is atomic and every change
// unshares it first, so a job's block is never written.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector4.h"

#include <atomic>
#include <cstdint>

class AwakeFromLoadQueue;
class BaseRenderer;
class LightProbes;
class OrreryScene;
class Texture2D;

struct LightmapData
{
    static const char* GetTypeString() { return "LightmapData"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    PPtr<Texture2D> m_Lightmap;
    PPtr<Texture2D> m_DirLightmap;
    PPtr<Texture2D> m_ShadowMask;
};

struct GISettings
{
    static const char* GetTypeString() { return "GISettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    bool IsRealtimeEnvironmentLighting() const
    {
        return m_EnableRealtimeLightmaps && (m_EnvironmentLightingMode == 0 || !m_EnableBakedLightmaps);
    }
    float m_BounceScale = 1.0f;
    float m_IndirectOutputScale = 1.0f;
    float m_AlbedoBoost = 1.0f;
    float m_TemporalCoherenceThreshold = 1.0f;
    uint32_t m_EnvironmentLightingMode = 0;
    bool m_EnableBakedLightmaps = true;
    bool m_EnableRealtimeLightmaps = true;
};

// The three realtime GI output textures of one atlas.
struct RealtimeLightmapIDData
{
    TextureID ids[3];
};

enum LightmapsMode : int32_t
{
    kNonDirectionalLightmapsMode = 0,
    kCombinedDirectionalLightmapsMode = 1
};

class SharedLightmapSettingsData
{
public:
    SharedLightmapSettingsData();
    SharedLightmapSettingsData(const SharedLightmapSettingsData& other);
    SharedLightmapSettingsData& operator=(const SharedLightmapSettingsData&) = delete;

    void AddRef() const;
    void Release() const;
    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    // Colour, directional and shadow-mask ids of a lightmap entry; null past the list
    // (an index past the list reads as no lightmap).
    const TextureID* GetLightmapTextureIDs(uint32_t index) const
    {
        return index < uint32_t(m_LightmapTextureIDs.size() / 3) ? &m_LightmapTextureIDs[size_t(index) * 3] : nullptr;
    }
    uint32_t GetLightmapCount() const { return uint32_t(m_LightmapTextureIDs.size() / 3); }
    const RealtimeLightmapIDData* GetRealtimeLightmapIDs(uint32_t index) const
    {
        return index < m_RealtimeLightmapIDs.size() ? &m_RealtimeLightmapIDs[index] : nullptr;
    }

    int32_t m_MemoryLabel = 0;
    int32_t m_LegacyValue = 1;
    int32_t m_LightmapsMode = kCombinedDirectionalLightmapsMode;
    bool m_HasShadowMasks = false;
    dynamic_array<TextureID> m_LightmapTextureIDs;
    dynamic_array<RealtimeLightmapIDData> m_RealtimeLightmapIDs;
    GISettings m_GISettings;

    // Freed by the last Release only.
    ~SharedLightmapSettingsData() = default;

private:
    mutable std::atomic<int32_t> m_RefCount{1};
};

class LightmapSettings : public LevelGameManager
{
    DECLARE_RUNTIME_CLASS(LightmapSettings, LevelGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kMaxLightmaps = 0xFFFD
    };

    LightmapSettings(MemLabelId label, ObjectCreationMode mode);
    ~LightmapSettings() override;

    // The scene-load hook and the unload and active-scene callbacks.
    static void InitializeClass();
    static void CleanupClass();

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override {}

    LightProbes* GetLightProbes() const;
    void SetLightProbes(LightProbes* probes);
    bool AreLightProbesBaked() const;
    bool HasLightProbeTetrahedra() const;

    EnlightenSceneMapping& GetEnlightenSceneMapping() { return m_EnlightenSceneMapping; }
    const EnlightenSceneMapping& GetEnlightenSceneMapping() const { return m_EnlightenSceneMapping; }
    const SharedLightmapSettingsData& GetSharedData() const { return *m_SharedData; }
    // The caller releases the block when its job has finished.
    SharedLightmapSettingsData* AcquireSharedData() const;
    void UnshareData();

    const dynamic_array<LightmapData>& GetLightmaps() const { return m_Lightmaps; }
    const SceneRangeList& GetLightmapSceneRanges() const { return m_LightmapSceneRanges; }
    void SetLightmaps(const dynamic_array<LightmapData>& lightmaps);
    int GetLightmapsMode() const { return m_SharedData->m_LightmapsMode; }
    void SetLightmapsMode(int mode);
    const GISettings& GetGISettings() const { return m_SharedData->m_GISettings; }
    void SetGISettings(const GISettings& settings);
    bool GetUseShadowmask() const { return m_UseShadowmask; }

    Vector4f GetLightmapDecodeValues() const;
    Vector4f GetRealtimeLightmapDecodeValues() const;
    void SetDynamicGILightmapTextures(const RealtimeLightmapIDData* ids, int count);

    // False (and the error) when the list would pass the limit.
    bool AppendLightmaps(int sceneHandle, const dynamic_array<LightmapData>& lightmaps);
    RemapLightmapIndex RemoveLightmaps(int sceneHandle);
    void Rebuild();
    void SetSceneHandle(int sceneHandle);

    void PostLoadScene(int sceneHandle, AwakeFromLoadQueue& queue, int loadingMode);
    static void DidChangeActiveScene(OrreryScene* previous, OrreryScene* next);
    // Takes over the previous active manager's merged data.
    void TakeOverFrom(const LightmapSettings& previous);

private:
    template <class TransferFunction> void TransferDeprecated(TransferFunction& transfer, int lightmapsMode);
    void ReleaseSharedData();

    SharedLightmapSettingsData* m_SharedData;
    PPtr<LightProbes> m_LightProbes;
    dynamic_array<LightmapData> m_Lightmaps;
    SceneRangeList m_LightmapSceneRanges;
    EnlightenSceneMapping m_EnlightenSceneMapping;
    bool m_UseShadowmask = true;
};

LightmapSettings& GetLightmapSettings();
LightmapSettings* GetLightmapSettingsPtr();
const GISettings& GetGISettings();

// Merging an additive scene's data into the active manager, and removing an unloaded one's.
void MergeLightmapData(int sceneHandle, AwakeFromLoadQueue& queue);
void DidUnloadScene(int sceneHandle);

// The renderer component lives above this module: it installs how a loaded object
// is seen as a renderer, and which type every renderer object has.
typedef BaseRenderer* (*ObjectAsRendererFunction)(Object& object);
void SetLightmappedRendererAccess(const Orrery::Type* rendererType, ObjectAsRendererFunction asRenderer);
// The object as a renderer through that access, or null (not a renderer, or none installed).
BaseRenderer* ObjectAsInstalledRenderer(Object* object);

// The texture's id, or the black texture's for null.
TextureID GetTextureIDOrBlackFallback(const Texture2D* texture);

// One texel of the RGB9E5 shared-exponent format as an 8-bit colour.
ColorRGBA32 ReadPixelRGB9E5(uint32_t texel);
