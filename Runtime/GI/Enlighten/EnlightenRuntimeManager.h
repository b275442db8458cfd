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
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/RadiosityDataManager.h"
#include "Runtime/GI/Enlighten/SortedHashArray.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Interfaces/IEnlighten.h"

#include <atomic>
#include <map>
#include <set>

class EnlightenSceneMapping;

struct LoadedSystemData
{
    Hash128 hash;
    Geo::GeoGuid guid;
};
inline const Hash128& GetSortedHashKey(const LoadedSystemData& d)
{
    return d.hash;
}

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

    // Loads the wanted systems' data the radiosity data manager lacks; the
    // milliseconds left, or -1 when the budget ran out (what loaded stays).
    int LoadSystemsData(const core::string& dataPath, SortedHashArray<Hash128>& wanted, int budgetMs);
    // Registers the wanted systems and unregisters the others (purge: their data goes too).
    void RepairSystemState(SortedHashArray<Hash128>& wanted, bool purge, const EnlightenSceneMapping& mapping);
    void RemoveRuntimeSystemAndProbeState(bool purge);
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

    std::set<Geo::GeoGuid> m_ScheduledMaterialUpdates;
    std::set<Geo::GeoGuid> m_PendingAlbedoApplications;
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
