#pragma once
// Loaded realtime-GI data by hash: per system its kit data, albedo image and
// chart mask (complete or absent), per probe set its core and positions. The
// runtime manager adds data as scenes load and purges it when they go.
//
//   RadiosityDataManager data;
//   if (data.AddInputWorkspace(folder, hash) && data.AddVisibilityData(folder, hash) &&
//       data.AddRadiosityData(folder, hash) && data.AddAlbedoData(folder, hash))
//       data.AppendPending();
//
// Main thread only.
#include "Runtime/GI/Enlighten/RadiosityDataFiles.h"
#include "Runtime/GI/Enlighten/SortedHashArray.h"

#include <functional>
#include <map>

struct SystemCoreData
{
    Enlighten::InputWorkspace* inputWorkspace = nullptr;
    Enlighten::PrecomputedVisibilityData* visibilityData = nullptr;
    Enlighten::RadSystemCore* radiosityCore = nullptr;
    Enlighten::ClusterAlbedoWorkspaceMaterialData* materialData = nullptr;
    Geo::GeoRGBXTexture* albedoTexture = nullptr;
    ChartMask* chartMask = nullptr;
    // Created on first use.
    uint8_t* albedoTextureData = nullptr;    // width × height RGBA8
    uint16_t* emissiveTextureData = nullptr; // width × height × four halves
    Enlighten::DynamicMaterialWorkspace* dynamicMaterialWorkspace = nullptr;
    Enlighten::AlbedoBuffer* albedoBuffer = nullptr;
    Enlighten::EmissiveBuffer* emissiveBuffer = nullptr;

    uint8_t* GetAlbedoTextureData();
    const uint8_t* GetAlbedoTextureData() const { return albedoTextureData; }
    uint16_t* GetEmissiveTextureData();
    const uint16_t* GetEmissiveTextureData() const { return emissiveTextureData; }
    Enlighten::AlbedoBuffer* GetAlbedoBuffer();
    Enlighten::EmissiveBuffer* GetEmissiveBuffer();
    Enlighten::DynamicMaterialWorkspace* GetDynamicMaterialWorkspace();
    bool GetAlbedoSize(int& width, int& height) const;
    bool AllocateTextureData();
    void ReleaseTextureData();
    void ReleaseData();
};

struct ProbeSetData
{
    Enlighten::RadProbeSetCore* probeSetCore = nullptr;
    ProbeSetPositions* positions = nullptr;
    void ReleaseData();
};

class RadiosityDataManager
{
public:
    ~RadiosityDataManager();

    bool AddInputWorkspace(const core::string& folder, const Hash128& hash);
    bool AddVisibilityData(const core::string& folder, const Hash128& hash);
    bool AddAlbedoData(const core::string& folder, const Hash128& hash);
    // The core, then its albedo image and chart mask: all three or the system goes.
    bool AddRadiosityData(const core::string& folder, const Hash128& hash);
    void RemoveSystemCoreData(const Hash128& hash);
    void AppendPending();
    bool AddProbeSetData(const core::string& folder, const Hash128& hash);
    void RemoveProbeSetData(const Hash128& hash);

    void PurgeSystems(SortedHashArray<Hash128>& keep);
    void PurgeProbeSets(SortedHashArray<Hash128>& keep);
    // Removes what the runtime no longer has (known answers false).
    void PurgeDanglingSystems(const std::function<bool(const Hash128&)>& known);
    void PurgeDanglingProbeSets(const std::function<bool(const Hash128&)>& known);

    SystemCoreData* GetSystemData(const Hash128& hash);
    const SystemCoreData* GetSystemData(const Hash128& hash) const;
    ProbeSetData* GetProbeSetData(const Hash128& hash);
    void AssertIsEmpty() const {}

    SortedHashArray<Hash128>& GetLoadedSystems() { return m_LoadedSystems; }
    SortedHashArray<Hash128>& GetPendingSystems() { return m_PendingSystems; }
    SortedHashArray<Hash128>& GetLoadedProbeSets() { return m_LoadedProbeSets; }
    SortedHashArray<Hash128>& GetPendingProbeSets() { return m_PendingProbeSets; }
    size_t GetSystemEntryCount() const { return m_SystemData.size(); }
    size_t GetProbeSetEntryCount() const { return m_ProbeSetData.size(); }

private:
    SortedHashArray<Hash128> m_LoadedSystems;
    SortedHashArray<Hash128> m_PendingSystems;
    std::map<Hash128, SystemCoreData> m_SystemData;
    SortedHashArray<Hash128> m_LoadedProbeSets;
    SortedHashArray<Hash128> m_PendingProbeSets;
    std::map<Hash128, ProbeSetData> m_ProbeSetData;
};
