/*
 * Holds the loaded GI data by hash, one map for systems and one for probe sets, and owns
 * everything the entries point to. The Add methods read files into an entry; a system's hash is
 * listed as pending once its radiosity data is accepted, a probe set's once its positions match
 * its core. AppendPending moves pending hashes to the loaded lists, which the Purge methods
 * compare with a keep list, while the PurgeDangling methods walk the maps themselves. Working
 * buffers of a system are derived from its files and allocated on first request.
 */
#include "Runtime/GI/Enlighten/RadiosityDataManager.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

#include <cstring>

namespace
{
const Enlighten::eSolverType kSolver = Enlighten::kSolverHost;

// Takes the pointer by reference so that the owner's field becomes null, which is what the lazy
// getters test before allocating again.
template <class T> void FreeKit(T*& memory, const char* tag)
{
    Geo::AlignedFree(memory, tag);
    memory = nullptr;
}
} // namespace

bool SystemCoreData::GetAlbedoSize(int& width, int& height) const
{
    return radiosityCore && Enlighten::GetTextureSize(radiosityCore, 1.0f, width, height);
}

// Creates the five working buffers together or none of them. It needs the input workspace, the
// radiosity core and the material data, so those files must be added before a getter can succeed.
bool SystemCoreData::AllocateTextureData()
{
    if (!inputWorkspace || !radiosityCore || !materialData)
        return false;
    int width, height;
    if (!GetAlbedoSize(width, height))
        return false;
    // Drops whatever an earlier call left, or the assignments below would leak it. Pointers handed
    // out by the getters before this are no longer valid.
    ReleaseTextureData();
    const size_t workspaceSize = Enlighten::CalcDynamicMaterialWorkspaceSize(materialData);
    dynamicMaterialWorkspace = Enlighten::CreateDynamicMaterialWorkspace(
        materialData, Geo::AlignedMalloc(workspaceSize, 16, "DynamicMaterialWorkspace"));
    albedoBuffer = Enlighten::CreateAlbedoBuffer(
        inputWorkspace, Geo::AlignedMalloc(Enlighten::CalcAlbedoBufferSize(inputWorkspace), 16, "AlbedoBuffer"));
    emissiveBuffer = Enlighten::CreateEmissiveBuffer(
        inputWorkspace, Geo::AlignedMalloc(Enlighten::CalcEmissiveBufferSize(inputWorkspace), 16, "EmissiveBuffer"));
    // Widened before multiplying so that the product is not computed in int. Albedo takes 4 bytes
    // a texel and emissive four 16-bit values, so 64 × 32 gives 2048 texels, 8192 and 16384 bytes.
    const size_t texels = (size_t)width * (size_t)height;
    albedoTextureData = static_cast<uint8_t*>(ORRERY_MALLOC_NULL(kMemGI, texels * 4));
    emissiveTextureData = static_cast<uint16_t*>(ORRERY_MALLOC_NULL(kMemGI, texels * 8));
    // Fresh memory has arbitrary contents; clearing it gives texels nobody has written yet a
    // defined value of zero.
    if (albedoTextureData)
        memset(albedoTextureData, 0, texels * 4);
    if (emissiveTextureData)
        memset(emissiveTextureData, 0, texels * 8);
    // The results are tested in one place, so a single failure releases the buffers that did
    // succeed and the entry never stays half allocated.
    if (dynamicMaterialWorkspace && albedoBuffer && emissiveBuffer && albedoTextureData && emissiveTextureData)
        return true;
    ReleaseTextureData();
    return false;
}

void SystemCoreData::ReleaseTextureData()
{
    if (albedoTextureData)
        ORRERY_FREE(kMemGI, albedoTextureData);
    if (emissiveTextureData)
        ORRERY_FREE(kMemGI, emissiveTextureData);
    albedoTextureData = nullptr;
    emissiveTextureData = nullptr;
    FreeKit(dynamicMaterialWorkspace, "DynamicMaterialWorkspace");
    FreeKit(albedoBuffer, "AlbedoBuffer");
    FreeKit(emissiveBuffer, "EmissiveBuffer");
}

// Frees the derived buffers first, then the file data they were created from. Nulling the pointers
// keeps a later release from freeing the same objects twice and lets the entry be filled again.
void SystemCoreData::ReleaseData()
{
    ReleaseTextureData();
    Enlighten::DeleteInputWorkspace(inputWorkspace);
    Enlighten::DeletePrecomputedVisibilityData(visibilityData);
    Enlighten::DeleteRadSystemCore(radiosityCore);
    Enlighten::DeleteClusterAlbedoWorkspaceMaterialData(materialData);
    if (albedoTexture)
        albedoTexture->Release();
    if (chartMask)
        chartMask->Release();
    inputWorkspace = nullptr;
    visibilityData = nullptr;
    radiosityCore = nullptr;
    materialData = nullptr;
    albedoTexture = nullptr;
    chartMask = nullptr;
}

// Each getter tests its own member, but a miss allocates all the buffers at once, so the first
// getter called pays for the others. Null means that the required file data is absent or an
// allocation failed, and the next call tries again.
#define ORRERY_LAZY_GETTER(Type, Name, member)                                                                         \
    Type* SystemCoreData::Name()                                                                                       \
    {                                                                                                                  \
        if (!member && !AllocateTextureData())                                                                         \
            return nullptr;                                                                                            \
        return member;                                                                                                 \
    }
ORRERY_LAZY_GETTER(uint8_t, GetAlbedoTextureData, albedoTextureData)
ORRERY_LAZY_GETTER(uint16_t, GetEmissiveTextureData, emissiveTextureData)
ORRERY_LAZY_GETTER(Enlighten::AlbedoBuffer, GetAlbedoBuffer, albedoBuffer)
ORRERY_LAZY_GETTER(Enlighten::EmissiveBuffer, GetEmissiveBuffer, emissiveBuffer)
ORRERY_LAZY_GETTER(Enlighten::DynamicMaterialWorkspace, GetDynamicMaterialWorkspace, dynamicMaterialWorkspace)
#undef ORRERY_LAZY_GETTER

void ProbeSetData::ReleaseData()
{
    Enlighten::DeleteRadProbeSetCore(probeSetCore);
    probeSetCore = nullptr;
    if (positions)
    {
        // The loader built this object with placement new in Geo memory, hence the explicit
        // destructor and AlignedFree with the same tag.
        positions->~ProbeSetPositions();
        Geo::AlignedFree(positions, "ProbeSetPositions");
        positions = nullptr;
    }
}

RadiosityDataManager::~RadiosityDataManager()
{
    // The entries hold plain pointers that are freed through ReleaseData, so this has to run
    // before the maps are destroyed.
    for (auto& entry : m_SystemData)
        entry.second.ReleaseData();
    for (auto& entry : m_ProbeSetData)
        entry.second.ReleaseData();
}

namespace
{
// Reads one kind into the entry's slot, replacing what it held.
template <class T, class Release>
bool ReadInto(T*& slot, const core::string& folder, const Hash128& hash, Release release)
{
    // Loads into a local first, so a missing or unreadable file leaves the slot's present object
    // in place. The old one is released only once its replacement exists.
    T* loaded = nullptr;
    if (!ReadHashedData(loaded, folder, hash, kSolver, false) || !loaded)
        return false;
    if (slot)
        release(slot);
    slot = loaded;
    return true;
}

void FailedReading(const Hash128& hash, const char* extension)
{
    ErrorStringMsg("Failed reading from: '%s'.\n", GetRelativeHashFilePath(hash, extension).c_str());
}
} // namespace

// Indexing the map creates the entry even if the read then fails, so an entry's existence does not
// mean that its pointers are set. The hash is not listed as pending here; AddRadiosityData does
// that.
bool RadiosityDataManager::AddInputWorkspace(const core::string& folder, const Hash128& hash)
{
    return ReadInto(m_SystemData[hash].inputWorkspace, folder, hash, Enlighten::DeleteInputWorkspace);
}

bool RadiosityDataManager::AddVisibilityData(const core::string& folder, const Hash128& hash)
{
    return ReadInto(m_SystemData[hash].visibilityData, folder, hash, Enlighten::DeletePrecomputedVisibilityData);
}

bool RadiosityDataManager::AddAlbedoData(const core::string& folder, const Hash128& hash)
{
    return ReadInto(m_SystemData[hash].materialData, folder, hash, Enlighten::DeleteClusterAlbedoWorkspaceMaterialData);
}

// Reads three files: core, albedo texture and chart mask. A failure in one of them removes the
// whole entry, including a workspace, visibility or material data added earlier under the same
// hash.
bool RadiosityDataManager::AddRadiosityData(const core::string& folder, const Hash128& hash)
{
    SystemCoreData& data = m_SystemData[hash];
    if (!ReadInto(data.radiosityCore, folder, hash, Enlighten::DeleteRadSystemCore))
    {
        // A system is complete or absent.
        RemoveSystemCoreData(hash);
        return false;
    }
    // The chart mask is read only if the albedo texture loaded.
    bool ok = ReadInto(data.albedoTexture, folder, hash, [](Geo::GeoRGBXTexture* t) { t->Release(); }) &&
              ReadInto(data.chartMask, folder, hash, [](ChartMask* m) { m->Release(); });
    if (ok)
    {
        // The mask covers the double-size image the albedo is rendered at; the
        // image post-processing indexes it as such.
        const ChartMask* mask = data.chartMask;
        const bool empty = mask->values == nullptr;
        // A 100 × 60 core needs a 200 × 120 mask. The doubling is done in 64 bits so that a large
        // size from a file cannot overflow, and a mask without values passes whatever its size.
        if (!empty && ((int64_t)mask->width != 2 * (int64_t)data.radiosityCore->width ||
                       (int64_t)mask->height != 2 * (int64_t)data.radiosityCore->height))
        {
            // The file itself was read without error, so nothing has been logged yet for this
            // case.
            FailedReading(hash, "ecm");
            ok = false;
        }
    }
    if (!ok)
    {
        RemoveSystemCoreData(hash);
        return false;
    }
    // Reloading a system that is already listed replaces its data without queueing the hash a
    // second time.
    if (!m_PendingSystems.contains(hash) && !m_LoadedSystems.contains(hash))
        m_PendingSystems.push_back(hash);
    return true;
}

// The hash is used again after the entry is erased, so it must not refer to the map's own key or
// to an element of the two lists. The purge methods pass copies for this reason.
void RadiosityDataManager::RemoveSystemCoreData(const Hash128& hash)
{
    auto it = m_SystemData.find(hash);
    if (it != m_SystemData.end())
    {
        it->second.ReleaseData();
        m_SystemData.erase(it);
    }
    m_LoadedSystems.remove(hash);
    m_PendingSystems.remove(hash);
}

// Pending hashes join the loaded lists without duplicates. Until this runs, PurgeSystems and
// PurgeProbeSets do not consider them.
void RadiosityDataManager::AppendPending()
{
    for (const Hash128& h : m_PendingSystems)
        if (!m_LoadedSystems.contains(h))
            m_LoadedSystems.push_back(h);
    m_PendingSystems.clear();
    for (const Hash128& h : m_PendingProbeSets)
        if (!m_LoadedProbeSets.contains(h))
            m_LoadedProbeSets.push_back(h);
    m_PendingProbeSets.clear();
}

bool RadiosityDataManager::AddProbeSetData(const core::string& folder, const Hash128& hash)
{
    // The core is read before the map is touched, so if that fails an existing entry stays as it
    // was. Later failures remove the whole probe set, old data included.
    Enlighten::RadProbeSetCore* core = nullptr;
    if (!ReadHashedData(core, folder, hash, kSolver, false) || !core)
        return false;
    ProbeSetData& data = m_ProbeSetData[hash];
    // Both old objects must go before the slots are refilled, because ReadHashedData sets its out
    // pointer to null without freeing it.
    data.ReleaseData();
    // From here the entry owns the core, so RemoveProbeSetData frees it on the failure paths
    // below.
    data.probeSetCore = core;
    if (!ReadHashedData(data.positions, folder, hash, kSolver, false) || !data.positions)
    {
        RemoveProbeSetData(hash);
        return false;
    }
    // One position per probe of the core, or the coefficients would be misplaced.
    if (data.positions->positions.size() != core->probeCount)
    {
        FailedReading(hash, "pos");
        RemoveProbeSetData(hash);
        return false;
    }
    if (!m_PendingProbeSets.contains(hash) && !m_LoadedProbeSets.contains(hash))
        m_PendingProbeSets.push_back(hash);
    return true;
}

void RadiosityDataManager::RemoveProbeSetData(const Hash128& hash)
{
    auto it = m_ProbeSetData.find(hash);
    if (it != m_ProbeSetData.end())
    {
        it->second.ReleaseData();
        m_ProbeSetData.erase(it);
    }
    m_LoadedProbeSets.remove(hash);
    m_PendingProbeSets.remove(hash);
}

void RadiosityDataManager::PurgeSystems(SortedHashArray<Hash128>& keep)
{
    // The hashes to drop are gathered in a separate array, because RemoveSystemCoreData changes
    // m_LoadedSystems, which is being compared here.
    dynamic_array<Hash128> removed(kMemTempAlloc);
    if (CompareHashes(m_LoadedSystems, keep, (dynamic_array<Hash128>*)nullptr, &removed) == 0)
        return;
    for (const Hash128& h : removed)
        RemoveSystemCoreData(h);
}

void RadiosityDataManager::PurgeProbeSets(SortedHashArray<Hash128>& keep)
{
    dynamic_array<Hash128> removed(kMemTempAlloc);
    if (CompareHashes(m_LoadedProbeSets, keep, (dynamic_array<Hash128>*)nullptr, &removed) == 0)
        return;
    for (const Hash128& h : removed)
        RemoveProbeSetData(h);
}

// Goes through the map rather than the loaded list, so it also finds entries that are still
// pending or were never listed, such as one holding only an input workspace.
void RadiosityDataManager::PurgeDanglingSystems(const std::function<bool(const Hash128&)>& known)
{
    dynamic_array<Hash128> dangling(kMemTempAlloc);
    for (const auto& entry : m_SystemData)
        if (!known(entry.first))
            dangling.push_back(entry.first);
    // Removal waits until the walk is over, since erasing the current entry would invalidate the
    // loop's iterator.
    for (const Hash128& h : dangling)
        RemoveSystemCoreData(h);
}

// Works like PurgeDanglingSystems: the unknown hashes are copied out first and their entries
// erased afterwards.
void RadiosityDataManager::PurgeDanglingProbeSets(const std::function<bool(const Hash128&)>& known)
{
    dynamic_array<Hash128> dangling(kMemTempAlloc);
    for (const auto& entry : m_ProbeSetData)
        if (!known(entry.first))
            dangling.push_back(entry.first);
    for (const Hash128& h : dangling)
        RemoveProbeSetData(h);
}

// Looks up without creating an entry and gives null for an unknown hash. The result points into
// the map, so it must not be kept past the removal of that hash, and its members may still be
// null.
SystemCoreData* RadiosityDataManager::GetSystemData(const Hash128& hash)
{
    auto it = m_SystemData.find(hash);
    return it == m_SystemData.end() ? nullptr : &it->second;
}

const SystemCoreData* RadiosityDataManager::GetSystemData(const Hash128& hash) const
{
    auto it = m_SystemData.find(hash);
    return it == m_SystemData.end() ? nullptr : &it->second;
}

ProbeSetData* RadiosityDataManager::GetProbeSetData(const Hash128& hash)
{
    auto it = m_ProbeSetData.find(hash);
    return it == m_ProbeSetData.end() ? nullptr : &it->second;
}
