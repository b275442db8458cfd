#pragma once
// The realtime-GI runtime: one instance, made at start-up, that connects the
// loaded scenes' GI data to the kit. Every frame (PostLateUpdate
// "EnlightenRuntimeUpdate") it resends what changed (environment, worker
// properties), runs one kit update on the "EnlightenWorker" threads and
// uploads the atlas textures the kit wrote.
//
//   EnlightenRuntimeManager* gi = EnlightenRuntimeManager::Get();
//   gi->RepairSystemState(wanted, true, mapping);   // register what a scene needs
//   gi->Update();                                   // normally the player loop's step
//   if (gi->IsConverged()) ...
//
// Main thread only, except BeginLoading.
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Core/Containers/VectorMap.h"
#include "Runtime/GI/Enlighten/GIInputRendering.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/RadiosityDataManager.h"
#include "Runtime/GI/Enlighten/SortedHashArray.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Interfaces/IEnlighten.h"

#include <atomic>
#include <map>
#include <set>

class EnlightenSceneMapping;

class LightmapSettings;

struct LoadedSystemData
{
    Hash128 hash;
    Geo::GeoGuid guid;
};
inline const Hash128& GetSortedHashKey(const LoadedSystemData& d)
{
    return d.hash;
}
typedef LoadedSystemData LoadedProbeSetData;
// Probe-set hash -> the set's first probe and count in the light probes.
typedef vector_map<Hash128, ProbeSetIndex> ProbeSetIndexMap;

struct LightData
{
    Hash128 hash; // the light's GI hash, its GUID in the kit
    int32_t instanceID;
};
inline const Hash128& GetSortedHashKey(const LightData& d)
{
    return d.hash;
}

// A scene at "Levels/Lake.scn" keeps its GI data in "Levels/GI/Lake".
void GetEnlightenDataPathFromScenePath(const core::string& scenePath, core::string& dataPath);

class EnlightenRuntimeManager : public IEnlighten
{
public:
    static void InitializeClass();
    static void CleanupClass();
    static EnlightenRuntimeManager* Get();
    static bool IsAvailable() { return Get() != nullptr; }
    // The irradiance atlas format: RGB9e5Float where the device samples it, else RGBA32 read as RGBM.
    static void SetDynamicOutputTextureFormats();
    static bool IsUsingRGB9e5Irradiance();
    static TextureFormat GetDynamicOutputTextureFormat(int outputType);
    // The scene's GI data folder; left unchanged for an unknown handle.
    static void GetEnlightenLoadingPathForSceneHandle(int sceneHandle, core::string& dataPath);

    EnlightenRuntimeManager();
    ~EnlightenRuntimeManager();

    void Update();
    void Prepare();
    void Clear();
    bool IsConverged() const;
    Hash128 GetRuntimeTextureHash(const Hash128& inputSystemHash, int textureType) const;
    bool HasSystem(const Hash128& dataHash) const;
    Texture2D* GetSystemTexture(const Hash128& dataHash, int index) const;
    // Debug views: a new hidden texture of one system's data by GITextureType (0 charting, 1 albedo,
    // 2 emission, 3 irradiance, 4 directionality, 7 lit input points); instance id 0 on failure.
    int CreateRuntimeTexture(const Hash128& inputSystemHash, int textureType, const EnlightenSceneMapping& mapping);
    bool GetRuntimeTextureSize(const Hash128& inputSystemHash, int textureType, int& width, int& height) const;
    bool GetRuntimeTextureDataRGBA32(const Hash128& inputSystemHash, int textureType, ColorRGBA32* texels, int count);
    const SystemCoreData* GetSystemDataForInputSystem(const Hash128& inputSystemHash) const;

    // Loads the wanted systems' data the radiosity data manager lacks; the
    // milliseconds left, or -1 when the budget ran out (what loaded stays).
    int LoadSystemsData(const core::string& dataPath, SortedHashArray<Hash128>& wanted, int budgetMs);
    // Registers the wanted systems and unregisters the others (purge: their data goes too).
    void RepairSystemState(SortedHashArray<Hash128>& wanted, bool purge, const EnlightenSceneMapping& mapping);
    void RemoveRuntimeSystemAndProbeState(bool purge);
    // Probe sets: loaded like systems; registered at their light probes' offsets
    // into the pending coefficients, which the kit writes.
    int LoadProbeSetsData(const core::string& dataPath, SortedHashArray<Hash128>& wanted, int budgetMs);
    // The wanted sets and their offsets from the light probes (null: none). A
    // probe count that differs from the pending coefficients' unregisters every
    // set first and reallocates, so no set keeps writing into freed records.
    void HandleNewLightProbes(const LightProbes* probes, ProbeSetIndexMap& indexMap);
    void ReallocatePendingCoefficients(int probeCount);
    void RepairProbeSetState(SortedHashArray<Hash128>& wanted, bool purge, const ProbeSetIndexMap& indexMap);
    // The loading steps after the data is read: registration of the mapping's
    // systems and the light probes' sets, which then get the pending coefficients.
    // Additive: only the systems of the scene's range in the mapping are wanted, and none is removed.
    void SyncRuntimeData(int sceneHandle, bool additive, const core::string& dataPath,
                         const EnlightenSceneMapping& mapping, LightProbes* probes);
    // One record of the three output textures per system atlas of the mapping
    // (a black texture for a missing one) into the lightmap settings.
    void PatchLightmapsOnLightmapSettings(const EnlightenSceneMapping& mapping, LightmapSettings& settings) const;
    const dynamic_array<SphericalHarmonicsL2>& GetPendingCoefficients() const { return m_PendingCoefficients; }
    size_t GetRegisteredProbeSetCount() const { return m_RegisteredProbeSets.size(); }

    // Registers exactly what the radiosity data manager holds.
    void UpdateFromDataManager();
    // Sends lights whose GI hash is new and removes those whose hash is gone.
    void UpdateLights();
    size_t GetRegisteredLightCount() const { return m_RegisteredLights.size(); }

    // Hands a system's albedo and emission buffers to the kit (the albedo step of Update).
    bool ApplyAlbedoData(const Geo::GeoGuid& system);
    // A renderer's emission set to a colour (gamma space) without rendering: its
    // mapping entry's instance hash is the material; the next update applies it.
    bool FastUpdateEmissive(const EnlightenSceneMapping& mapping, int rendererInstanceID, const ColorRGBAf& color);
    static bool FastUpdateEmissive(const Geo::GeoGuid& material, SystemCoreData* data, const ColorRGBAf& color);
    size_t GetPendingAlbedoCount() const { return m_PendingAlbedoApplications.size(); }

    // Re-renders scheduled systems' albedo (and emission), lowest GUID first, until the
    // budget's whole milliseconds are spent; true when the schedule emptied.
    bool UpdateMaterialsScheduled(int budgetMs, const EnlightenSceneMapping& mapping);
    // A system that renders is queued for the albedo step; one that fails leaves the schedule.
    void UpdateMaterialsForSystem(const Geo::GeoGuid& system, const EnlightenSceneMapping& mapping);
    bool UpdateAlbedoAndEmission(const Geo::GeoGuid& system, const EnlightenSceneMapping& mapping, bool renderEmission);
    size_t GetScheduledMaterialCount() const { return m_ScheduledMaterialUpdates.size(); }
    // The GPU passes that render a system's inputs (GIInputRendering.h); tests install doubles.
    typedef bool (*AlbedoRenderer)(int, int, const dynamic_array<AlbedoRendererObject>&, ColorRGBA32*, int, int,
                                   uint32_t, bool, const ChartMask*);
    typedef bool (*EmissiveRenderer)(int, int, const dynamic_array<AlbedoRendererObject>&, Geo::GeoFp16Texture::Pixel*,
                                     int, int, uint32_t, bool, const ChartMask*);
    void SetInputRenderers(AlbedoRenderer albedo, EmissiveRenderer emissive);

    // IEnlighten
    bool FastUpdateEmissive(Object* renderer, const ColorRGBAf& color) override;
    bool ScheduleMaterialUpdate(int systemIndex) override;
    void SyncRuntimeData(int sceneHandle, int loadingMode) override;
    void SyncRuntimeData(int sceneHandle, bool additive, const std::string& dataPath) override;
    bool LoadDataTimeSliced(int budgetMs, int sceneHandle, Object* lightmapSettings, int loadingMode) override;
    void UpdateAllMaterials() override;
    void ScheduleEnvironmentUpdate() override;
    void BeginLoading() override { m_Loading.store(true, std::memory_order_release); }
    void GetProfilerStats(GlobalIlluminationStats&) override {}

    RadiosityDataManager& GetRadiosityDataManager() { return m_RadiosityData; }
    HLRTManager* GetUpdateManager() const { return m_UpdateManager; }
    EnlightenOutputAtlases& GetOutputAtlases() { return m_Outputs; }
    int GetOutputGeneration() const { return m_OutputGeneration; }
    int GetAlbedoGeneration() const { return m_AlbedoGeneration; }
    int GetWorkerCount() const { return m_WorkerCount; }
    uint64_t GetUpdateCount() const { return m_UpdateCount; }
    bool IsLoading() const { return m_Loading.load(std::memory_order_acquire); }
    size_t GetRegisteredSystemCount() const { return m_RegisteredSystems.size(); }
    const Geo::GeoGuid& GetEnvironmentGuid() const { return m_EnvironmentGuid; }
    const Enlighten::UpdateManagerWorkerProperties& GetWorkerProperties() const { return m_WorkerProperties; }

private:
    bool DidUpdateManagerInputsChange() const;
    void SetWorkerProperties(bool force);
    void UpdateEnvironmentLighting();
    void ApplyPendingAlbedo();
    void IssueSystemUpdates(const dynamic_array<Hash128>& added, const dynamic_array<Hash128>& removed,
                            const EnlightenSceneMapping& mapping, bool skipRemovals);

    void IssueProbeSetUpdates(const dynamic_array<Hash128>& added, const dynamic_array<Hash128>& removed,
                              const ProbeSetIndexMap& indexMap);
    bool AllocateAndEnqueProbeSet(const Hash128& hash, ProbeSetData& data, const ProbeSetIndexMap& indexMap);
    // True when a registered probe set wrote new coefficients since the last call.
    bool ReadProbeMarkers();

    struct RegisteredProbeSet
    {
        Enlighten::BaseProbeSet* set;
        uint32_t marker;
    };
    SortedHashArray<LoadedProbeSetData> m_LoadedProbeSets;
    std::map<Geo::GeoGuid, RegisteredProbeSet> m_RegisteredProbeSets;
    dynamic_array<SphericalHarmonicsL2> m_PendingCoefficients;
    ProbeSetIndexMap m_ProbeSetIndexMap;
    std::set<Geo::GeoGuid> m_ScheduledMaterialUpdates;
    std::set<Geo::GeoGuid> m_PendingAlbedoApplications;
    int m_MaterialUpdateTimeoutCount = 0;
    int m_LastMaterialUpdateCount = 0;
    AlbedoRenderer m_RenderAlbedo;
    EmissiveRenderer m_RenderEmissive;
    int m_AlbedoGeneration = 0;
    int m_OutputGeneration = 0;
    RadiosityDataManager m_RadiosityData;
    int m_WorkerCount = 1;
    HLRTManager* m_UpdateManager = nullptr;
    Enlighten::UpdateManagerWorkerProperties m_WorkerProperties;
    std::map<Geo::GeoGuid, Hash128> m_DataHashByGuid;
    std::map<Geo::GeoGuid, AtlasedSystem*> m_RegisteredSystems;
    EnlightenOutputAtlases m_Outputs;
    SortedHashArray<LightData> m_RegisteredLights;
    SortedHashArray<LoadedSystemData> m_LoadedSystems;
    Hash128 m_EnvironmentHash;
    int m_EnvironmentResolution = 8;
    float* m_EnvironmentBuffer = nullptr;
    uint32_t m_EnvironmentBufferSize = 0;
    Geo::GeoGuid m_EnvironmentGuid = {0, 8};
    std::atomic<bool> m_Loading{false};
    bool m_Converged = false;
    uint64_t m_UpdateCount = 0;
    unsigned m_ProcessorCount;
    TextureFormat m_PreparedIrradianceFormat = kTexFormatRGB9e5Float;
    int m_PreparedLightmapsMode = 0;
};
