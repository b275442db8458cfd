/*
 * Runs the realtime GI kit for the engine: it registers baked systems and probe sets with an
 * update manager, feeds them materials, lights and environment, and uploads the results to
 * textures. SyncRuntimeData loads what a scene mapping wants and repairs the registered state
 * until it matches, and Update then does the per-frame work from the post-late-update callback.
 * Systems and probe sets are tracked by data hash for loading and by GUID for kit commands, with
 * m_DataHashByGuid leading from the second to the first. Commands to the kit are queued, so memory
 * it may still read is freed or resized after FlushCommands. Whenever the worker count, irradiance
 * format or lightmaps mode changes, Prepare builds a new update manager and registers the held
 * data again.
 */
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"

#include "PlatformDependent/iPhonePlayer/System/SystemInfo.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GI/Enlighten/EnlightenLights.h"
#include "Runtime/GI/Enlighten/GIEnvironmentRendering.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GI/GIEnvironment.h"
#include "Runtime/GI/GISystemTextures.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Interfaces/PlayerLoopCallbacks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/SceneManager/OrreryScene.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/Hash.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <chrono>
#include <climits>
#include <cstring>

namespace
{
// Null outside InitializeClass and CleanupClass; the callbacks and queries installed there go
// through this pointer, so they have to cope with null or be removed before it goes away.
EnlightenRuntimeManager* gRuntimeManagerPtr = nullptr;
// Handed to the kit as its allocator. It has to exist before the manager's first kit allocation
// and outlive its last one, which sets the order of steps in InitializeClass and CleanupClass.
Geo::AnsiAllocator* g_EnlightenAlloc = nullptr;
// By the kit's output texture type: irradiance, directionality, the albedo atlas.
TextureFormat kDynamicOutputTextureFormats[3] = {kTexFormatRGB9e5Float, kTexFormatRGBA32, kTexFormatRGBA32};

void InitializeRuntimeManager(void*)
{
    EnlightenRuntimeManager::InitializeClass();
}

void CleanupRuntimeManager(void*)
{
    EnlightenRuntimeManager::CleanupClass();
}

void PostLateUpdateEnlightenRuntimeUpdate()
{
    if (EnlightenRuntimeManager* manager = EnlightenRuntimeManager::Get())
        manager->Update();
}

// Swapping the formats here touches no live texture. The next Update sees through
// DidUpdateManagerInputsChange that the irradiance format differs from the prepared one, and
// rebuilds the update manager.
void OnGraphicsCapsInitialized()
{
    EnlightenRuntimeManager::SetDynamicOutputTextureFormats();
}

// Without a LightmapSettings object the callers get a shared empty mapping, so they can take a
// reference and need no null check. The static keeps that reference valid after the return.
const EnlightenSceneMapping& ActiveSceneMapping()
{
    static const EnlightenSceneMapping s_Empty;
    LightmapSettings* settings = GetLightmapSettingsPtr();
    return settings ? settings->GetEnlightenSceneMapping() : s_Empty;
}

int ActiveLightmapsMode()
{
    LightmapSettings* settings = GetLightmapSettingsPtr();
    return settings ? settings->GetLightmapsMode() : 0;
}

// A GUID and a 128-bit hash carry the same two 64-bit words, so ToHash and ToGuid undo each other.
// The code depends on this: a system's GUID read as a hash is its input system hash, and a light's
// hash read as a GUID is its identity in the kit.
Hash128 ToHash(const Geo::GeoGuid& g)
{
    return Hash128(g.A, g.B);
}

Geo::GeoGuid ToGuid(const Hash128& h)
{
    return Geo::GeoGuid{h.u64[0], h.u64[1]};
}

// Rounds down to whole milliseconds, so 7.9 ms counts as 7 and a budget of 8 is not yet spent. The
// steady clock keeps budgets unaffected by changes of the system time.
int64_t ElapsedMilliseconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

RegisterRuntimeInitializeAndCleanup gInitEnlightenRuntimeManager(InitializeRuntimeManager, CleanupRuntimeManager, 0);

// Puts the scene's data in a GI folder beside the scene, in a subfolder with the scene's name:
// Levels/Cave.scene gives Levels/GI/Cave. Only the part from the last dot on is cut, so
// Cave.v2.scene becomes Cave.v2, and a name without a dot is kept whole.
void GetEnlightenDataPathFromScenePath(const core::string& scenePath, core::string& dataPath)
{
    const core::string folder = DeleteLastPathNameComponent(scenePath);
    core::string name = GetLastPathNameComponent(scenePath);
    const size_t dot = name.rfind('.');
    if (dot != core::string::npos)
        name = name.substr(0, dot);
    dataPath = AppendPathName(AppendPathName(folder, "GI"), name);
}

// Leaves dataPath as it was when the handle leads to no scene, so the caller's initial value is
// what then gets used.
void EnlightenRuntimeManager::GetEnlightenLoadingPathForSceneHandle(int sceneHandle, core::string& dataPath)
{
    RuntimeSceneManager* scenes = GetSceneManagerPtr();
    OrreryScene* scene = scenes ? scenes->GetScene(sceneHandle) : nullptr;
    if (!scene)
        return;
    core::string scenePath = scene->GetPath();
    // A scene in the build list takes its path from the build settings instead of from the scene
    // object; -1 marks a scene that is not in the list.
    if (scene->GetBuildIndex() != -1)
        if (BuildSettings* build = GetBuildSettingsPtr())
            scenePath = build->GetScenePathName(scene->GetBuildIndex());
    GetEnlightenDataPathFromScenePath(scenePath, dataPath);
}

// Does nothing when a manager exists already, so a second call neither replaces the allocator nor
// registers the callback twice.
void EnlightenRuntimeManager::InitializeClass()
{
    if (gRuntimeManagerPtr)
        return;
    g_EnlightenAlloc = ORRERY_NEW(Geo::AnsiAllocator, kMemGI)();
    // Comes before the manager is constructed, so that kit memory is taken from this allocator
    // from the start and can be given back to the same one.
    Geo::SetMemoryAllocator(g_EnlightenAlloc);
    gRuntimeManagerPtr = ORRERY_NEW(EnlightenRuntimeManager, kMemGI)();
    SetIEnlighten(gRuntimeManagerPtr);
    SetRealtimeGIIrradianceFormatQuery(&EnlightenRuntimeManager::IsUsingRGB9e5Irradiance);
    // With no manager there is nothing left to wait for, so the query answers converged. Otherwise
    // a caller that waits for convergence would wait forever.
    SetRealtimeGIConvergenceQuery([] { return !gRuntimeManagerPtr || gRuntimeManagerPtr->IsConverged(); });
    // Lights reset from now on take the default falloff table.
    SharedLightData::SetDefaultFalloffTableProvider([]() -> const float* { return GetDefaultFalloffTable().m_Values; });
    gPlayerLoopCallbacks.PostLateUpdate.EnlightenRuntimeUpdate = &PostLateUpdateEnlightenRuntimeUpdate;
    GlobalCallbacks::Get().graphicsCapsInitialized.Register(OnGraphicsCapsInitialized);
}

// Undoes InitializeClass. The engine's hooks are cleared first so that nothing calls into a
// manager that is being destroyed.
void EnlightenRuntimeManager::CleanupClass()
{
    if (!gRuntimeManagerPtr)
        return;
    SetIEnlighten(nullptr);
    SetRealtimeGIIrradianceFormatQuery(nullptr);
    SetRealtimeGIConvergenceQuery(nullptr);
    SharedLightData::SetDefaultFalloffTableProvider(nullptr);
    gPlayerLoopCallbacks.PostLateUpdate.EnlightenRuntimeUpdate = nullptr;
    // The destructor still releases systems and the update manager through the kit, so it has to
    // run while the kit's allocator is in place. Only then is the allocator detached and deleted.
    ORRERY_DELETE(gRuntimeManagerPtr, kMemGI);
    Geo::SetMemoryAllocator(nullptr);
    ORRERY_DELETE(g_EnlightenAlloc, kMemGI);
    GlobalCallbacks::Get().graphicsCapsInitialized.Unregister(OnGraphicsCapsInitialized);
}

EnlightenRuntimeManager* EnlightenRuntimeManager::Get()
{
    return gRuntimeManagerPtr;
}

// Irradiance falls back to RGBA32 where the device cannot sample RGB9e5. Only entry 0 depends on
// the device; the other two keep their initial formats.
void EnlightenRuntimeManager::SetDynamicOutputTextureFormats()
{
    kDynamicOutputTextureFormats[0] =
        GetGraphicsCaps().m_SupportsTextureFormat[kTexFormatRGB9e5Float] ? kTexFormatRGB9e5Float : kTexFormatRGBA32;
}

// Derived from the format table, not from the device caps, so the kit's output code, the output
// textures and the query given to the engine agree with one another.
bool EnlightenRuntimeManager::IsUsingRGB9e5Irradiance()
{
    return kDynamicOutputTextureFormats[0] == kTexFormatRGB9e5Float;
}

// Types outside 0 to 2 get RGBA32 instead of reading past the table.
TextureFormat EnlightenRuntimeManager::GetDynamicOutputTextureFormat(int outputType)
{
    return outputType >= 0 && outputType < 3 ? kDynamicOutputTextureFormats[outputType] : kTexFormatRGBA32;
}

EnlightenRuntimeManager::EnlightenRuntimeManager()
    : m_RenderAlbedo(&RenderAlbedoAndEmissive), m_RenderEmissive(&RenderEmissive),
      m_ProcessorCount((unsigned)systeminfo::GetProcessorCount())
{
}

// Null restores the built-in renderer for that input, so the two function pointers can be called
// without a check in UpdateAlbedoAndEmission.
void EnlightenRuntimeManager::SetInputRenderers(AlbedoRenderer albedo, EmissiveRenderer emissive)
{
    m_RenderAlbedo = albedo ? albedo : &RenderAlbedoAndEmissive;
    m_RenderEmissive = emissive ? emissive : &RenderEmissive;
}

EnlightenRuntimeManager::~EnlightenRuntimeManager()
{
    // Clear needs the update manager to take systems and probe sets out of the kit, so it runs
    // before the manager is stopped and released.
    Clear();
    if (m_UpdateManager)
    {
        // Flushes the queued commands first, then stops the workers, then releases. Releasing
        // earlier would leave commands or workers with a manager that is gone.
        m_UpdateManager->FlushCommands();
        m_UpdateManager->StopWorking();
        m_UpdateManager->Release();
        m_UpdateManager = nullptr;
    }
    // Freed after the update manager has gone, because the kit was handed this pointer in
    // EnqueueSetEnvironment.
    if (m_EnvironmentBuffer)
        ORRERY_FREE(kMemGI, m_EnvironmentBuffer);
}

// Compares the current values with those Prepare recorded. They are fixed when the update manager
// is created, so a difference cannot be patched in and calls for a new manager.
bool EnlightenRuntimeManager::DidUpdateManagerInputsChange() const
{
    return ComputeThreadCount(m_ProcessorCount) != m_WorkerCount ||
           kDynamicOutputTextureFormats[0] != m_PreparedIrradianceFormat ||
           ActiveLightmapsMode() != m_PreparedLightmapsMode;
}

// Builds a new update manager for the current thread count, irradiance format and lightmaps mode.
// The loaded data stays in memory, so what was registered before can be registered again without
// reading files.
void EnlightenRuntimeManager::Prepare()
{
    // False keeps the radiosity data and drops only the registrations. UpdateFromDataManager at
    // the end relies on that data to fill the new manager.
    RemoveRuntimeSystemAndProbeState(false);
    if (m_UpdateManager)
    {
        m_UpdateManager->FlushCommands();
        m_UpdateManager->StopWorking();
        m_UpdateManager->Release();
        m_UpdateManager = nullptr;
    }
    // A new kit manager knows no lights and no environment. With these records emptied, the next
    // Update sees the current lights as added and a valid environment hash as changed, and sends
    // them again.
    m_RegisteredLights.clear();
    m_EnvironmentHash = Hash128();
    // These three values are what DidUpdateManagerInputsChange compares against. If one were not
    // recorded here, Update would call Prepare every frame.
    m_WorkerCount = ComputeThreadCount(m_ProcessorCount);
    m_PreparedIrradianceFormat = kDynamicOutputTextureFormats[0];
    m_PreparedLightmapsMode = ActiveLightmapsMode();
    Enlighten::UpdateManagerProperties properties;
    memset(&properties, 0, sizeof(properties));
    properties.m_OutputFormatCode =
        IsUsingRGB9e5Irradiance() ? Enlighten::kOutputFormatRGB9E5 : Enlighten::kOutputFormatRGBM;
    properties.m_Reserved1 = 1;
    properties.m_DirectionalOutput = m_PreparedLightmapsMode;
    properties.m_Reserved4 = 4;
    properties.m_ThreadGroup = HLRTThreadGroup::Create(m_WorkerCount);
    properties.m_Mask = ~0ull;
    // Set before the systems are attached below, so that their outputs are made with the same
    // irradiance format the kit is told to write.
    m_Outputs.SetIrradianceIsRGB9e5(IsUsingRGB9e5Irradiance());
    m_UpdateManager = HLRTManager::Create(properties);
    // Forced, because m_WorkerProperties may already equal the settings from the previous manager
    // while the new one has received nothing.
    SetWorkerProperties(true);
    // Has to follow the assignment of m_UpdateManager: without one, UpdateFromDataManager turns
    // back to Prepare.
    UpdateFromDataManager();
}

// Sends the GI settings to the workers only when a value differs from the last one sent, since
// sending also resets the update counters of the whole kit. Exact float comparison is enough here
// because the stored values are plain copies of the settings.
void EnlightenRuntimeManager::SetWorkerProperties(bool force)
{
    const GISettings& gi = GetGISettings();
    if (!m_UpdateManager)
        return;
    if (!force && m_WorkerProperties.m_Mode == 2 && m_WorkerProperties.m_BounceScale == gi.m_BounceScale &&
        m_WorkerProperties.m_IndirectOutputScale == gi.m_IndirectOutputScale &&
        m_WorkerProperties.m_TemporalCoherenceThreshold == gi.m_TemporalCoherenceThreshold)
        return;
    m_WorkerProperties.m_Fifth = 0.2f;
    m_WorkerProperties.m_BounceScale = gi.m_BounceScale;
    m_WorkerProperties.m_IndirectOutputScale = gi.m_IndirectOutputScale;
    m_WorkerProperties.m_TemporalCoherenceThreshold = gi.m_TemporalCoherenceThreshold;
    m_WorkerProperties.m_Mode = 2;
    m_UpdateManager->EnqueueSetWorkerProperties(m_WorkerProperties);
    m_UpdateManager->EnqueueSetAllUpdateCounters(-1);
}

// Empties the runtime state in dependency order: data no registration uses, then the registrations
// with their data, then queued work and outputs. The closing assertion holds only if both kinds of
// data, the unregistered and the registered, were purged.
void EnlightenRuntimeManager::Clear()
{
    // The removal below purges only hashes found in m_LoadedSystems and m_LoadedProbeSets. Data
    // that was loaded but never registered is not among them and has to go here.
    m_RadiosityData.PurgeDanglingSystems([this](const Hash128& h) { return HasSystem(h); });
    m_RadiosityData.PurgeDanglingProbeSets([this](const Hash128& h) { return m_LoadedProbeSets.contains(h); });
    RemoveRuntimeSystemAndProbeState(true);
    // Lets the kit work through the queued removals before the output textures are cleared.
    if (m_UpdateManager)
        m_UpdateManager->Update();
    m_ScheduledMaterialUpdates.clear();
    m_PendingAlbedoApplications.clear();
    m_Outputs.Clear();
    m_RegisteredLights.clear();
    m_EnvironmentHash = Hash128();
    m_RadiosityData.AssertIsEmpty();
}

// True when each registered system has static input lighting and its output textures have been
// written and uploaded. With no systems registered the loop is skipped and the answer is true.
bool EnlightenRuntimeManager::IsConverged() const
{
    for (const auto& entry : m_RegisteredSystems)
    {
        const AtlasedSystem* system = entry.second;
        if (const Enlighten::InputLightingBuffer* input = system->GetInputLightingBuffer())
            if (!input->IsStatic())
                return false;
        if (const DynamicOutputTextures* outputs = system->m_Outputs)
            for (int i = 0; i < DynamicOutputTextures::kCount; ++i)
            {
                // In lightmaps mode 0 the directionality texture is left out of the test; waiting
                // for it could keep the result false for good.
                if (i == 1 && m_PreparedLightmapsMode == 0)
                    continue;
                if (!outputs->textures[i].IsNull() && (outputs->dirty[i] || !outputs->written[i]))
                    return false;
            }
    }
    return true;
}

// Builds a hash that changes when the texture's content does. The system hash seeds it, then the
// type goes in, then a generation counter: types 1 and 2 follow the albedo generation, types 3, 4
// and 7 the output generation. For other types, such as 0, the result depends on the system and
// the type alone. SpookyHash reads h1 and h2 as seeds and writes the result back, which chains the
// steps.
Hash128 EnlightenRuntimeManager::GetRuntimeTextureHash(const Hash128& inputSystemHash, int textureType) const
{
    uint64_t h1 = inputSystemHash.u64[0], h2 = inputSystemHash.u64[1];
    const int32_t type = textureType;
    SpookyHash::Hash128(&type, 4, &h1, &h2);
    if (textureType == 1 || textureType == 2)
        SpookyHash::Hash128(&m_AlbedoGeneration, 4, &h1, &h2);
    else if (textureType == 3 || textureType == 4 || textureType == 7)
        SpookyHash::Hash128(&m_OutputGeneration, 4, &h1, &h2);
    return Hash128(h1, h2);
}

// Asks the kit as well as our own record, so a system counts only when both sides know it.
bool EnlightenRuntimeManager::HasSystem(const Hash128& dataHash) const
{
    const LoadedSystemData* loaded = m_LoadedSystems.find(dataHash);
    return loaded && m_UpdateManager && m_UpdateManager->HasSystem(loaded->guid);
}

// Goes from data hash to GUID to registered system. Null for an unknown hash, an index out of
// range or a system without outputs, so callers can pass an invalid hash without checking first.
Texture2D* EnlightenRuntimeManager::GetSystemTexture(const Hash128& dataHash, int index) const
{
    const LoadedSystemData* loaded = m_LoadedSystems.find(dataHash);
    if (!loaded || index < 0 || index >= DynamicOutputTextures::kCount)
        return nullptr;
    auto it = m_RegisteredSystems.find(loaded->guid);
    if (it == m_RegisteredSystems.end() || !it->second->m_Outputs)
        return nullptr;
    return it->second->m_Outputs->textures[index];
}

// Reads the data of wanted systems that is not held yet, within a time budget. Returns the
// milliseconds left, or -1 once the budget is spent. Held hashes are skipped, so a later call with
// the same list picks up further on. At least one missing system is read per call, however small
// the budget. With INT_MAX the load runs to the end in practice.
int EnlightenRuntimeManager::LoadSystemsData(const core::string& dataPath, SortedHashArray<Hash128>& wanted,
                                             int budgetMs)
{
    const auto start = std::chrono::steady_clock::now();
    wanted.sort();
    for (const Hash128& hash : wanted)
    {
        if (m_RadiosityData.GetSystemData(hash))
            continue;
        // All four, even after a failure, so every missing file is reported.
        bool ok = m_RadiosityData.AddInputWorkspace(dataPath, hash);
        ok = m_RadiosityData.AddVisibilityData(dataPath, hash) && ok;
        ok = m_RadiosityData.AddRadiosityData(dataPath, hash) && ok;
        ok = m_RadiosityData.AddAlbedoData(dataPath, hash) && ok;
        if (ElapsedMilliseconds(start) >= budgetMs)
            return -1;
        if (!ok)
        {
            // A system is complete or absent: the parts read before a failure go too.
            m_RadiosityData.RemoveSystemCoreData(hash);
            ErrorStringMsg("Failed loading Enlighten system data for hash: 0x%s", Hash128ToString(hash).c_str());
        }
    }
    return budgetMs - (int)ElapsedMilliseconds(start);
}

// Brings the kit and the three records (m_LoadedSystems, m_RegisteredSystems, m_DataHashByGuid)
// from one set of systems to another. Removals come first. A system enters the records only after
// allocation, adding and output attachment have all worked, so one that failed stays out and the
// next repair lists it as added again. With skipRemovals, systems missing from the wanted list
// stay registered, as an additive load needs.
void EnlightenRuntimeManager::IssueSystemUpdates(const dynamic_array<Hash128>& added,
                                                 const dynamic_array<Hash128>& removed,
                                                 const EnlightenSceneMapping& mapping, bool skipRemovals)
{
    if (!m_UpdateManager)
        return;
    if (!skipRemovals)
        for (const Hash128& hash : removed)
        {
            const LoadedSystemData* loaded = m_LoadedSystems.find(hash);
            if (!loaded)
                continue;
            // The GUID also leaves the two work queues. An entry left there would make
            // ApplyPendingAlbedo or the material update look for a system that is no longer
            // registered.
            const Geo::GeoGuid guid = loaded->guid;
            m_UpdateManager->EnqueueRemoveSystem(guid);
            m_DataHashByGuid.erase(guid);
            m_RegisteredSystems.erase(guid);
            m_ScheduledMaterialUpdates.erase(guid);
            m_PendingAlbedoApplications.erase(guid);
            m_LoadedSystems.remove(hash);
        }
    for (const Hash128& hash : added)
    {
        SystemCoreData* data = m_RadiosityData.GetSystemData(hash);
        if (!data || !data->radiosityCore)
        {
            ErrorStringMsg("Error adding Enlighten system data: %s. RadiosityData is missing.",
                           Hash128ToString(hash).c_str());
            continue;
        }
        const Geo::GeoGuid guid = data->radiosityCore->guid;
        const core::string name = Hash128ToString(hash);
        // The cast relies on this update manager allocating its systems as AtlasedSystem; the
        // output attachment below needs the derived type.
        AtlasedSystem* system = static_cast<AtlasedSystem*>(
            m_UpdateManager->AllocateSystem(data->radiosityCore, data->inputWorkspace, data->visibilityData));
        if (!system)
        {
            ErrorStringMsg("Error adding Enlighten system %s: Failed to allocate system.", name.c_str());
            continue;
        }
        if (!m_UpdateManager->EnqueueAddSystem(system))
        {
            // The kit holds that GUID already: it goes, and so does our record of it.
            m_UpdateManager->EnqueueRemoveSystem(guid);
            m_RegisteredSystems.erase(guid);
            m_DataHashByGuid.erase(guid);
            for (const LoadedSystemData& loaded : m_LoadedSystems)
                if (loaded.guid == guid)
                {
                    m_LoadedSystems.remove(loaded.hash);
                    break;
                }
            ErrorStringMsg("Error adding Enlighten system %s: Failed to add system to manager.", name.c_str());
            // Never accepted: the kit does not own it.
            system->~AtlasedSystem();
            Geo::AlignedFree(system, "AtlasedSystem");
            continue;
        }
        if (!m_Outputs.AttachSystemOutputs(*m_UpdateManager, *system, ToHash(guid), *data, mapping, 1))
        {
            // The kit has it already: take it out again, or the next repair adds the GUID twice.
            m_UpdateManager->EnqueueRemoveSystem(guid);
            ErrorStringMsg("Error adding Enlighten system %s: Failed to allocate system solution space.", name.c_str());
            continue;
        }
        // The system refers to the environment by GUID, and the manager uses one GUID throughout.
        // UpdateEnvironmentLighting can therefore replace the environment's data without visiting
        // the systems.
        m_UpdateManager->EnqueueSetObjectParameter<Enlighten::BaseSystem, Geo::GeoGuid>(
            guid, &Enlighten::BaseSystem::SetEmissiveEnvironment, m_EnvironmentGuid);
        m_LoadedSystems.push_back(LoadedSystemData{hash, guid});
        m_RegisteredSystems[guid] = system;
        m_DataHashByGuid[guid] = hash;
        // A new system has no material input from this session yet, so its albedo and emission are
        // queued for rendering in the next updates.
        m_ScheduledMaterialUpdates.insert(guid);
    }
    if (!added.empty() || !removed.empty())
        m_UpdateManager->EnqueueSetAllUpdateCounters(-1);
}

// Compares what is registered with what is wanted and issues the difference; equal sets cost only
// the comparison. With held {A, B} and wanted {B, C}, C is added and A removed. purge decides
// whether the data of A is freed too or stays for a later registration.
void EnlightenRuntimeManager::RepairSystemState(SortedHashArray<Hash128>& wanted, bool purge,
                                                const EnlightenSceneMapping& mapping)
{
    dynamic_array<Hash128> added(kMemTempAlloc), removed(kMemTempAlloc);
    if (CompareHashes(m_LoadedSystems, wanted, &added, &removed) == 0)
        return;
    IssueSystemUpdates(added, removed, mapping, false);
    if (!purge)
        return;
    for (const Hash128& hash : removed)
    {
        // The kit holds pointers into the system's data, and its removal was only queued. The
        // flush has to come before the free, or a worker could read released memory.
        if (m_UpdateManager)
            m_UpdateManager->FlushCommands();
        m_RadiosityData.RemoveSystemCoreData(hash);
    }
}

// Repairs towards empty lists, which makes every registered system and probe set a removed one.
// The empty mapping and index map are never consulted, since nothing is added.
void EnlightenRuntimeManager::RemoveRuntimeSystemAndProbeState(bool purge)
{
    SortedHashArray<Hash128> none;
    const EnlightenSceneMapping empty;
    RepairSystemState(none, purge, empty);
    SortedHashArray<Hash128> noSets;
    RepairProbeSetState(noSets, purge, ProbeSetIndexMap());
}

// Makes the registrations match the data in memory: held but unregistered entries are added,
// registered ones without data are removed.
void EnlightenRuntimeManager::UpdateFromDataManager()
{
    if (!m_UpdateManager)
    {
        Prepare();
        return; // Prepare registers from the data manager itself
    }
    SortedHashArray<Hash128> held;
    for (const Hash128& h : m_RadiosityData.GetLoadedSystems())
        held.push_back(h);
    RepairSystemState(held, true, ActiveSceneMapping());
    SortedHashArray<Hash128> heldSets;
    for (const Hash128& h : m_RadiosityData.GetLoadedProbeSets())
        heldSets.push_back(h);
    RepairProbeSetState(heldSets, true, m_ProbeSetIndexMap);
}

// The probe set counterpart of LoadSystemsData, with the same budget rule: milliseconds left, or
// -1 when time is up. A set that fails to load is reported and the loop goes on with the next.
int EnlightenRuntimeManager::LoadProbeSetsData(const core::string& dataPath, SortedHashArray<Hash128>& wanted,
                                               int budgetMs)
{
    const auto start = std::chrono::steady_clock::now();
    wanted.sort();
    for (const Hash128& hash : wanted)
    {
        if (m_RadiosityData.GetProbeSetData(hash))
            continue;
        const bool ok = m_RadiosityData.AddProbeSetData(dataPath, hash);
        if (ElapsedMilliseconds(start) >= budgetMs)
            return -1;
        if (!ok)
            ErrorStringMsg("Failed loading Enlighten probe set data for hash: 0x%s", Hash128ToString(hash).c_str());
    }
    return budgetMs - (int)ElapsedMilliseconds(start);
}

// Resizes and zeroes the array the kit writes probe results into. Callers must have unregistered
// the probe sets before, because each set keeps a raw pointer into the array and growing may move
// it.
void EnlightenRuntimeManager::ReallocatePendingCoefficients(int probeCount)
{
    // Carries out the queued removals, so that no set is still writing when the storage changes.
    if (m_UpdateManager)
        m_UpdateManager->FlushCommands();
    // A negative count is treated as 0. The check before memset below keeps an empty array's data
    // pointer out of the call.
    const size_t n = (size_t)std::max(probeCount, 0);
    if (m_PendingCoefficients.capacity() < n)
        m_PendingCoefficients.reserve(n);
    m_PendingCoefficients.resize_initialized(n);
    if (n)
        memset(m_PendingCoefficients.data(), 0, n * sizeof(SphericalHarmonicsL2));
}

// Prepares the coefficient array and the offset map for a new set of light probes. It only
// unregisters; registering the wanted sets is left to the RepairProbeSetState call that
// SyncRuntimeData makes afterwards. A null probes pointer counts as 0 probes, which empties the
// array.
void EnlightenRuntimeManager::HandleNewLightProbes(const LightProbes* probes, ProbeSetIndexMap& indexMap)
{
    SortedHashArray<Hash128> wanted;
    indexMap.clear();
    int probeCount = 0;
    if (probes)
    {
        for (const ProbeSetIndex& set : probes->GetData().probeSets)
            if (!wanted.contains(set.hash))
                wanted.push_back(set.hash);
        LightProbes::CalculateProbeSetHashToIndex(probes->GetData(), indexMap);
        probeCount = probes->GetNumProbes();
    }
    // Kept for UpdateFromDataManager, which has to register sets later without having the
    // LightProbes object at hand.
    m_ProbeSetIndexMap = indexMap;
    // Sets write into the pending coefficients: before the array changes size
    // (which may move it) every set is unregistered, and the wanted ones are
    // registered again at their new offsets.
    if ((size_t)probeCount != m_PendingCoefficients.size())
    {
        SortedHashArray<Hash128> none;
        // The empty list takes out all sets, and purge is false so that their loaded data survives
        // for the registration that follows.
        RepairProbeSetState(none, false, indexMap);
        ReallocatePendingCoefficients(probeCount);
        return;
    }
    dynamic_array<Hash128> added(kMemTempAlloc), removed(kMemTempAlloc);
    // Same total size, but a set has gone. Results written by the old sets must not show up in the
    // range of a new one, so the array is zeroed with no set registered. If sets were only added,
    // the registered ones stay untouched.
    if (CompareHashes(m_LoadedProbeSets, wanted, &added, &removed) != 0 && !removed.empty())
    {
        SortedHashArray<Hash128> none;
        RepairProbeSetState(none, false, indexMap);
        ReallocatePendingCoefficients(probeCount);
    }
}

// Works like RepairSystemState, with the index map telling where in the pending coefficients each
// added set writes.
void EnlightenRuntimeManager::RepairProbeSetState(SortedHashArray<Hash128>& wanted, bool purge,
                                                  const ProbeSetIndexMap& indexMap)
{
    dynamic_array<Hash128> added(kMemTempAlloc), removed(kMemTempAlloc);
    if (CompareHashes(m_LoadedProbeSets, wanted, &added, &removed) == 0)
        return;
    IssueProbeSetUpdates(added, removed, indexMap);
    if (!purge)
        return;
    for (const Hash128& hash : removed)
    {
        if (m_UpdateManager)
            m_UpdateManager->FlushCommands();
        m_RadiosityData.RemoveProbeSetData(hash);
    }
}

// Removals run before additions, so a GUID that appears on both sides is free again when it is
// added. A set is recorded as loaded only if AllocateAndEnqueProbeSet accepted it; otherwise the
// next repair tries it again.
void EnlightenRuntimeManager::IssueProbeSetUpdates(const dynamic_array<Hash128>& added,
                                                   const dynamic_array<Hash128>& removed,
                                                   const ProbeSetIndexMap& indexMap)
{
    if (!m_UpdateManager)
        return;
    for (const Hash128& hash : removed)
    {
        const LoadedProbeSetData* loaded = m_LoadedProbeSets.find(hash);
        if (!loaded)
            continue;
        const Geo::GeoGuid guid = loaded->guid;
        m_UpdateManager->EnqueueRemoveProbeSet(guid);
        m_DataHashByGuid.erase(guid);
        m_RegisteredProbeSets.erase(guid);
        m_LoadedProbeSets.remove(hash);
    }
    for (const Hash128& hash : added)
    {
        ProbeSetData* data = m_RadiosityData.GetProbeSetData(hash);
        if (!data || !data->probeSetCore)
        {
            ErrorStringMsg("Error adding Enlighten probeset %s: Data not available.", Hash128ToString(hash).c_str());
            continue;
        }
        if (AllocateAndEnqueProbeSet(hash, *data, indexMap))
            m_LoadedProbeSets.push_back(LoadedProbeSetData{hash, data->probeSetCore->guid});
    }
    if (!added.empty() || !removed.empty())
        m_UpdateManager->EnqueueSetAllUpdateCounters(-1);
}

// Creates a probe set whose output points straight into m_PendingCoefficients and gives it to the
// kit. False leaves the set unregistered. No offset for the hash means the current light probes do
// not contain it, which is not reported as an error.
bool EnlightenRuntimeManager::AllocateAndEnqueProbeSet(const Hash128& hash, ProbeSetData& data,
                                                       const ProbeSetIndexMap& indexMap)
{
    const int offset = LightProbes::GetPendingCoefficientsOffset(indexMap, hash);
    if (offset < 0)
        return false;
    const Enlighten::RadProbeSetCore* core = data.probeSetCore;
    // Widened to 64 bits so that the sum below cannot wrap. With 100 coefficients, a set of 20
    // fits at offset 80, since 80 + 20 = 100, but is refused at 90.
    const uint64_t n = core->probeCount;
    // The kit writes n records from the offset on: they must lie inside the array.
    if ((uint64_t)offset + n > m_PendingCoefficients.size())
    {
        ErrorStringMsg("Error adding Enlighten probe set: probe set %s does not fit the light probes.",
                       Hash128ToString(hash).c_str());
        return false;
    }
    // An empty set may have an offset equal to the array size, where indexing would already be out
    // of range, so it gets a null output.
    float* output = n ? m_PendingCoefficients[offset].sh : nullptr;
    Enlighten::BaseProbeSet* set = m_UpdateManager->AllocateProbeSet(core, output);
    if (!set)
    {
        ErrorStringMsg("Error adding Enlighten probe set: Failed to allocate probe set %s.",
                       Hash128ToString(hash).c_str());
        return false;
    }
    // Until the kit accepts the set it belongs to this code, so a refused one is destroyed here.
    if (!m_UpdateManager->EnqueueAddProbeSet(set))
    {
        m_UpdateManager->DestroyProbeSet(set);
        ErrorStringMsg("Error adding Enlighten probe set: Failed to add probe set %s to update manager.",
                       Hash128ToString(hash).c_str());
        return false;
    }
    m_UpdateManager->EnqueueSetObjectParameter(core->guid, &Enlighten::BaseProbeSet::SetEmissiveEnvironment,
                                               m_EnvironmentGuid);
    // An existing entry keeps its marker and gets only the new pointer. A new entry starts at
    // marker 0, so the first other value the set reports counts as a change.
    auto it = m_RegisteredProbeSets.find(core->guid);
    if (it != m_RegisteredProbeSets.end())
        it->second.set = set;
    else
        m_RegisteredProbeSets[core->guid] = RegisteredProbeSet{set, 0};
    m_DataHashByGuid[core->guid] = hash;
    return true;
}

// Compares each set's update marker with the one stored on the previous call and stores the new
// one. The loop does not stop at the first change; a marker left unread would report the same
// change again next frame.
bool EnlightenRuntimeManager::ReadProbeMarkers()
{
    bool changed = false;
    for (auto& entry : m_RegisteredProbeSets)
    {
        const uint32_t marker = entry.second.set->GetUpdateMarker();
        if (marker != entry.second.marker)
            changed = true;
        entry.second.marker = marker;
    }
    return changed;
}

// Rebuilds the environment only when the hash of its inputs changes. The hash stays at its default
// when realtime environment lighting is off or there are no render settings, and that state
// removes the environment from the kit. The caller guarantees an update manager.
void EnlightenRuntimeManager::UpdateEnvironmentLighting()
{
    Hash128 hash;
    RenderSettings* render = GetRenderSettingsPtr();
    const bool realtime = GetGISettings().IsRealtimeEnvironmentLighting();
    EnvironmentLightingInputs inputs;
    if (realtime && render)
    {
        inputs.ambientMode = render->m_AmbientMode;
        inputs.hasSkyboxMaterial = render->GetSkyboxMaterial() != nullptr;
        if (inputs.hasSkyboxMaterial)
            inputs.skyboxHash = ComputeSkyboxHash(*render->GetSkyboxMaterial());
        inputs.ambientIntensity = render->m_AmbientIntensity;
        inputs.skyColor = render->m_AmbientSkyColor;
        inputs.equatorColor = render->m_AmbientEquatorColor;
        inputs.groundColor = render->m_AmbientGroundColor;
        hash = ComputeEnvironmentLightingHash(inputs);
    }
    if (hash == m_EnvironmentHash)
        return;
    if (hash.IsValid())
    {
        // The size grows with the square of the resolution: a resolution of 8 needs 96 × 64 = 6144
        // bytes. The buffer is kept as long as the size stays the same.
        const uint32_t bytes = (uint32_t)(96 * m_EnvironmentResolution * m_EnvironmentResolution);
        if (bytes != m_EnvironmentBufferSize)
        {
            if (m_EnvironmentBuffer)
                ORRERY_FREE(kMemGI, m_EnvironmentBuffer);
            m_EnvironmentBuffer = static_cast<float*>(ORRERY_MALLOC_ALIGNED(kMemGI, bytes, 16));
            m_EnvironmentBufferSize = bytes;
        }
        bool generated = false;
        // Mode 0 needs a skybox material; without one it ends in the last branch and uses the flat
        // sky colour, as do modes other than 0 and 1.
        if (inputs.ambientMode == 0 && inputs.hasSkyboxMaterial)
            generated = GenerateEnvironmentDataFromSkybox(*render->GetSkyboxMaterial(), m_EnvironmentResolution,
                                                          inputs.ambientIntensity, m_EnvironmentBuffer);
        else if (inputs.ambientMode == 1)
            generated = GenerateTrilightEnvironmentData(inputs.skyColor, inputs.equatorColor, inputs.groundColor,
                                                        m_EnvironmentResolution, m_EnvironmentBuffer);
        else
            generated = GenerateEnvironmentDataFromColor(inputs.skyColor, m_EnvironmentResolution, m_EnvironmentBuffer);
        if (generated)
            m_UpdateManager->EnqueueSetEnvironment(m_EnvironmentGuid, m_EnvironmentResolution, m_EnvironmentBuffer);
        else
            m_UpdateManager->EnqueueRemoveEnvironment(m_EnvironmentGuid);
    }
    else
        m_UpdateManager->EnqueueRemoveEnvironment(m_EnvironmentGuid);
    m_UpdateManager->EnqueueFullSolve();
    // Stored even when generation failed and the environment was removed, so the same inputs are
    // not tried again each frame.
    m_EnvironmentHash = hash;
}

// One frame of GI: rebuild if needed, render materials within a budget, send environment, lights,
// settings and albedo, run the kit, then upload what it wrote. Inputs are queued before
// m_UpdateManager->Update so that they take part in the same frame.
void EnlightenRuntimeManager::Update()
{
    if (!GetGISettings().m_EnableRealtimeLightmaps || !m_UpdateManager)
        return;
    if (DidUpdateManagerInputsChange())
        Prepare();
    // Taken before this frame's work, so it describes the state the previous frame left behind.
    m_Converged = IsConverged();
    // While a time-sliced load is running nothing is sent or solved. The acquire pairs with the
    // release in LoadDataTimeSliced, so whoever sees the flag cleared also sees the data written
    // before.
    if (m_Loading.load(std::memory_order_acquire))
        return;
    if (m_UpdateManager->IsUpdateLimited())
        return;
    // While the schedule still shrinks, the rest waits for the materials; a schedule that
    // stopped shrinking lets one full update through every fifth unfinished frame.
    const int scheduled = (int)m_ScheduledMaterialUpdates.size();
    // Schedule sizes are taken at the start of each frame. With 30, 20 and 12 the count is falling
    // and Update keeps returning. If it then stays at 12, the unfinished frames counted so far
    // decide: below 5 it returns again, from 5 on it goes through once and the counter restarts at
    // 0.
    const int previous = m_LastMaterialUpdateCount;
    m_LastMaterialUpdateCount = scheduled;
    if (!UpdateMaterialsScheduled(8, ActiveSceneMapping()))
    {
        ++m_MaterialUpdateTimeoutCount;
        if (scheduled < previous || m_MaterialUpdateTimeoutCount < 5)
            return;
        m_MaterialUpdateTimeoutCount = 0;
    }
    UpdateEnvironmentLighting();
    UpdateLights();
    SetWorkerProperties(false);
    ApplyPendingAlbedo();
    m_UpdateManager->Update();
    ++m_UpdateCount;

    const bool touched = m_Outputs.UploadDirtyTextures() > 0;
    const bool probesChanged = ReadProbeMarkers();
    // Feeds GetRuntimeTextureHash, whose result for output textures has to change when new texels
    // have been uploaded.
    if (touched)
        ++m_OutputGeneration;
    m_Outputs.DestroyUnused();
    if (touched || probesChanged)
        Repaint();
    // Invoked after the markers were read, and only if at least one set delivered new
    // coefficients, to spare listeners needless work.
    if (probesChanged)
        GlobalCallbacks::Get().lightProbesChanged.Invoke();
}

// Lights are identified by their hash, so a changed light appears as one removal, the old hash,
// and one addition, the new hash. The kit is never asked to modify a light in place. An unchanged
// list costs only the hashing and the comparison.
void EnlightenRuntimeManager::UpdateLights()
{
    dynamic_array<Light*> lights(kMemTempAlloc);
    if (GetGISettings().m_EnableRealtimeLightmaps)
        ExtractLightsForRuntime(lights);
    SortedHashArray<LightData> current;
    for (Light* light : lights)
    {
        const Hash128 h = ComputeLightHash(*light);
        // The runtime bake mode is mixed in on top of the light's own settings, so a change of
        // mode alone also makes the light register anew.
        const Hash128 b = GetLightmapBakeModeHash(light->GetLightData().GetLightmappingMaskForRuntime());
        uint64_t h1 = h.u64[0], h2 = h.u64[1];
        SpookyHash::Hash128(&b, 16, &h1, &h2);
        current.push_back(LightData{Hash128(h1, h2), light->GetInstanceID()});
    }
    dynamic_array<Hash128> added(kMemTempAlloc), removed(kMemTempAlloc);
    if (CompareHashes(m_RegisteredLights, current, &added, &removed) == 0)
        return;
    // Works because SetEnlightenLight is given the same hash when the light is added, so the hash
    // serves as the light's key in both directions.
    for (const Hash128& h : removed)
        m_UpdateManager->EnqueueRemoveLight(ToGuid(h));
    m_RegisteredLights.remove_all(removed);
    for (const Hash128& h : added)
    {
        const LightData* record = current.find(h);
        m_RegisteredLights.push_back(*record);
        // A light the kit takes nothing from stays registered, so it is not retried until its hash changes.
        for (Light* light : lights)
            if (light->GetInstanceID() == record->instanceID)
            {
                // The transforms have to be current before the data goes to the kit, which is
                // handed the light data and not the Light itself.
                light->EnsureLightDataTransformsUpToDate();
                SetEnlightenLight(h, light->GetLightData(), m_UpdateManager);
                break;
            }
    }
}

// Passes rendered albedo and emission on to the kit, after UpdateMaterialsForSystem or
// FastUpdateEmissive queued the system.
void EnlightenRuntimeManager::ApplyPendingAlbedo()
{
    if (m_PendingAlbedoApplications.empty())
        return;
    // Each pending system is tried once a frame within the 8 ms slice, lowest GUID
    // first: one that fails waits for the next frame instead of being retried
    // (and logged) for the rest of the slice.
    const auto start = std::chrono::steady_clock::now();
    // A copy, because the loop erases from the set it would otherwise be walking through.
    const std::vector<Geo::GeoGuid> pending(m_PendingAlbedoApplications.begin(), m_PendingAlbedoApplications.end());
    for (const Geo::GeoGuid& guid : pending)
    {
        if (ApplyAlbedoData(guid))
            m_PendingAlbedoApplications.erase(guid);
        else
            ErrorString("Failed to issue albedo update.");
        if (std::chrono::steady_clock::now() - start >= std::chrono::nanoseconds(8000000))
            break;
    }
    // The full solve waits until the last pending system is through, so a batch spread over
    // several frames asks for it once.
    if (m_PendingAlbedoApplications.empty())
        m_UpdateManager->EnqueueFullSolve();
    ++m_AlbedoGeneration;
}

// Updates a system's albedo and emissive buffers from its material workspace and queues them for
// the kit. An unknown GUID turns into a default hash, which finds no data and ends in the first
// error message.
bool EnlightenRuntimeManager::ApplyAlbedoData(const Geo::GeoGuid& guid)
{
    const auto known = m_DataHashByGuid.find(guid);
    const Hash128 hash = known != m_DataHashByGuid.end() ? known->second : Hash128();
    SystemCoreData* data = m_RadiosityData.GetSystemData(hash);
    if (!data)
    {
        ErrorString(
            Format("Failed to apply albedo. SystemCoreData %s not found.", Hash128ToString(hash).c_str()).c_str());
        return false;
    }
    if (!data->albedoBuffer || !data->emissiveBuffer || !data->dynamicMaterialWorkspace || !data->materialData)
    {
        ErrorString(Format("ApplyAlbedo: missing buffer... albedo:%p emissive:%p materialWS:%p materialData:%p.",
                           (void*)data->albedoBuffer, (void*)data->emissiveBuffer,
                           (void*)data->dynamicMaterialWorkspace, (void*)data->materialData)
                        .c_str());
        return false;
    }
    if (!m_UpdateManager)
        return false;
    Enlighten::UpdateAlbedoBuffer(data->dynamicMaterialWorkspace, data->materialData, data->albedoBuffer);
    Enlighten::UpdateEmissiveBuffer(data->dynamicMaterialWorkspace, data->materialData, data->emissiveBuffer);
    // Carries pointers into the system's core data, not copies. This is one more reason why the
    // commands are flushed before that data is freed.
    Enlighten::SystemAlbedoData albedo = {};
    albedo.m_AlbedoBuffer = data->albedoBuffer;
    albedo.m_EmissiveBuffer = data->emissiveBuffer;
    m_UpdateManager->EnqueueSetObjectParameter(guid, &Enlighten::BaseSystem::SetAlbedoData, albedo);
    return true;
}

// Changes one material's emission without rendering: the material is switched to dynamic emission,
// given the colour, and the emissive buffer is built again from the stored texture. It needs data
// from an earlier load, and returns false if a piece is missing.
bool EnlightenRuntimeManager::FastUpdateEmissive(const Geo::GeoGuid& material, SystemCoreData* data,
                                                 const ColorRGBAf& color)
{
    if (!data || !data->inputWorkspace || !data->GetEmissiveTextureData() || !data->GetEmissiveBuffer() ||
        !data->materialData || !data->GetDynamicMaterialWorkspace())
        return false;
    // The kit works in linear colour while the caller passes gamma, so the conversion comes before
    // the three channels are handed over.
    const ColorRGBAf linear = GammaToLinearForGI(color);
    const float colour[3] = {linear.r, linear.g, linear.b};
    // Scratch memory for both calls below. A reported size of 0 is raised to 16 so that the
    // allocation is never empty, and it is freed before the result is looked at, on success and
    // failure alike.
    const size_t lookupSize = Enlighten::CalcMaterialGuidsLookupWorkspaceSize(data->materialData);
    void* lookup = Geo::AlignedMalloc(lookupSize ? lookupSize : 16, 16,
                                      "Enlighten::CalcMaterialGuidsLookupWorkspaceSize(radData->materialData) 16");
    const bool dynamic =
        Enlighten::InitialiseMaterialEmissiveAsDynamic(data->dynamicMaterialWorkspace, data->materialData, material,
                                                       Geo::GeoGuid::Invalid, Geo::GeoGuid::Invalid, lookup);
    const bool set =
        dynamic && Enlighten::SetMaterialEmissiveColour(data->dynamicMaterialWorkspace, data->materialData, material,
                                                        Geo::GeoGuid::Invalid, Geo::GeoGuid::Invalid, colour, lookup);
    Geo::AlignedFree(lookup, "emissiveWorkspaceMemory");
    int width, height;
    if (!set || !data->GetAlbedoSize(width, height))
        return false;
    // The row stride is 8 bytes per texel, four half floats: a width of 64 gives 512 bytes.
    const Enlighten::InputTextureSamplerParameters sampler{data->emissiveTextureData, width, height, 8 * width};
    return Enlighten::InitialiseEmissiveBufferFromTextureFp16(data->dynamicMaterialWorkspace, data->materialData,
                                                              &sampler, 1, data->emissiveBuffer);
}

// Finds the renderer's system in the mapping and uses both of its hashes: the radiosity hash finds
// the loaded data, the input hash is the GUID for the pending queue. The system is queued only
// after the buffers were updated, so ApplyPendingAlbedo has something new to send.
bool EnlightenRuntimeManager::FastUpdateEmissive(const EnlightenSceneMapping& mapping, int rendererInstanceID,
                                                 const ColorRGBAf& color)
{
    const EnlightenRendererInformation* renderer = mapping.GetRendererInformation(rendererInstanceID);
    if (!renderer || renderer->systemId < 0 || renderer->systemId >= (int)mapping.GetSystems().size())
        return false;
    const EnlightenSystemInformation& system = mapping.GetSystems()[renderer->systemId];
    SystemCoreData* data = m_RadiosityData.GetSystemData(system.radiositySystemHash);
    if (!FastUpdateEmissive(ToGuid(renderer->instanceHash), data, color))
        return false;
    m_PendingAlbedoApplications.insert(ToGuid(system.inputSystemHash));
    return true;
}

bool EnlightenRuntimeManager::FastUpdateEmissive(Object* renderer, const ColorRGBAf& color)
{
    return renderer && FastUpdateEmissive(ActiveSceneMapping(), renderer->GetInstanceID(), color);
}

// Renders the materials of queued systems until the budget is spent, and returns true when the
// queue is empty. The time is checked after each system, so a non-empty queue shrinks by at least
// one per call even if that one takes longer than the budget.
bool EnlightenRuntimeManager::UpdateMaterialsScheduled(int budgetMs, const EnlightenSceneMapping& mapping)
{
    const auto start = std::chrono::steady_clock::now();
    while (!m_ScheduledMaterialUpdates.empty())
    {
        const Geo::GeoGuid guid = *m_ScheduledMaterialUpdates.begin();
        UpdateMaterialsForSystem(guid, mapping);
        // Leaves the queue whether or not the update worked. A system that cannot be rendered
        // would otherwise stay at the front and block the others.
        m_ScheduledMaterialUpdates.erase(guid);
        if (ElapsedMilliseconds(start) >= budgetMs)
            return m_ScheduledMaterialUpdates.empty();
    }
    return true;
}

// Only a system whose buffers were fully rebuilt goes on to ApplyPendingAlbedo.
void EnlightenRuntimeManager::UpdateMaterialsForSystem(const Geo::GeoGuid& guid, const EnlightenSceneMapping& mapping)
{
    if (UpdateAlbedoAndEmission(guid, mapping, GetGISettings().m_EnableRealtimeLightmaps))
        m_PendingAlbedoApplications.insert(guid);
}

// Renders the albedo and emission of a system's renderers into its atlas, stores the texels and
// builds the kit's material buffers from them. A missing buffer, an unknown size or a failed step
// gives false.
bool EnlightenRuntimeManager::UpdateAlbedoAndEmission(const Geo::GeoGuid& guid, const EnlightenSceneMapping& mapping,
                                                      bool renderEmission)
{
    const auto known = m_DataHashByGuid.find(guid);
    SystemCoreData* data = m_RadiosityData.GetSystemData(known != m_DataHashByGuid.end() ? known->second : Hash128());
    if (!data)
        return false;
    uint8_t* albedoTexels = data->GetAlbedoTextureData();
    uint16_t* emissiveTexels = data->GetEmissiveTextureData();
    if (!albedoTexels || !emissiveTexels || !data->GetAlbedoBuffer() || !data->GetEmissiveBuffer() ||
        !data->GetDynamicMaterialWorkspace() || !data->materialData)
        return false;
    int width, height;
    if (!data->GetAlbedoSize(width, height))
        return false;
    const size_t texels = size_t(width) * size_t(height);

    dynamic_array<AlbedoRendererObject> objects(kMemTempAlloc);
    const Hash128 inputHash = ToHash(guid);
    // The GUID read as a hash is the input system hash the mapping is keyed by. A system unknown
    // to the mapping gets an empty object list instead of an error.
    const int systemIndex = mapping.GetSystemIdFromInputSystemHash(inputHash);
    const EnlightenRendererInformation* renderers = systemIndex >= 0 ? mapping.GetRenderersBegin(systemIndex) : nullptr;
    const int rendererCount = renderers ? mapping.GetRenderersSize(systemIndex) : 0;
    for (int i = 0; i < rendererCount; ++i)
    {
        AlbedoRendererObject object;
        object.instanceID = renderers[i].renderer.GetInstanceID();
        object.lightmapST = EnlightenSceneMapping::GetDynamicLightmapSTInSystem(nullptr, renderers[i]);
        Vector4f chunk;
        if (mapping.GetTerrainChunkUVST(chunk, object.instanceID, inputHash))
        {
            // Chains two scale-and-offset transforms, the terrain chunk first and the lightmap
            // second. On one axis, lightmap scale 0.5 and offset 0.25 with chunk scale 0.5 and
            // offset 0.5 give scale 0.5 × 0.5 = 0.25 and offset 0.25 + 0.5 × 0.5 = 0.5. The old
            // value is copied because each new component needs its original scale.
            const Vector4f st = object.lightmapST;
            object.lightmapST = Vector4f(st.x * chunk.x, st.y * chunk.y, st.z + st.x * chunk.z, st.w + st.y * chunk.w);
            object.chunkTextureScale = Vector2f(chunk.x, chunk.y);
            object.chunkTextureOffset = Vector2f(chunk.z, chunk.w);
        }
        objects.push_back(object);
    }

    // Rendering goes into a temporary array, so the system's stored albedo stays as it was when
    // the renderer fails. The renderer is passed twice the width and height, while the array holds
    // width × height texels.
    dynamic_array<ColorRGBA32> albedo(kMemTempAlloc);
    albedo.resize_initialized(texels);
    if (!m_RenderAlbedo(2 * width, 2 * height, objects, albedo.data(), 1, 1, kGIRenderAlbedo, true, data->chartMask))
        return false;
    memcpy(albedoTexels, albedo.data(), texels * 4);
    if (renderEmission)
    {
        dynamic_array<Geo::GeoFp16Texture::Pixel> emission(kMemTempAlloc);
        emission.resize_initialized(texels);
        if (!m_RenderEmissive(2 * width, 2 * height, objects, emission.data(), 1, 1, kGIRenderRealtimeEmissive, true,
                              data->chartMask))
            return false;
        memcpy(emissiveTexels, emission.data(), texels * 8);
    }
    else
        memset(emissiveTexels, 0, texels * 8);
    // Albedo takes 4 bytes per texel and emission 8, and the row strides have to match the two
    // memcpy sizes above: at width 64 they are 256 and 512 bytes.
    const Enlighten::InputTextureSamplerParameters albedoSampler{albedoTexels, width, height, 4 * width};
    if (!Enlighten::InitialiseAlbedoBufferFromTexture(data->dynamicMaterialWorkspace, data->materialData,
                                                      &albedoSampler, 1, data->albedoBuffer))
        return false;
    const Enlighten::InputTextureSamplerParameters emissiveSampler{emissiveTexels, width, height, 8 * width};
    return Enlighten::InitialiseEmissiveBufferFromTextureFp16(data->dynamicMaterialWorkspace, data->materialData,
                                                              &emissiveSampler, 1, data->emissiveBuffer);
}

// Queues one system by its index in the active mapping. The set ignores a system that is queued
// already, so repeated calls in a frame cost one render.
bool EnlightenRuntimeManager::ScheduleMaterialUpdate(int systemIndex)
{
    const EnlightenSceneMapping& mapping = ActiveSceneMapping();
    if (systemIndex < 0 || systemIndex >= (int)mapping.GetSystems().size())
        return false;
    const Hash128 hash = mapping.GetSystems()[systemIndex].inputSystemHash;
    if (!hash.IsValid())
        return false;
    m_ScheduledMaterialUpdates.insert(ToGuid(hash));
    return true;
}

// Modes 1 and 5 load additively and keep what is registered; the others replace it.
void EnlightenRuntimeManager::SyncRuntimeData(int sceneHandle, int loadingMode)
{
    core::string path;
    GetEnlightenLoadingPathForSceneHandle(sceneHandle, path);
    SyncRuntimeData(sceneHandle, loadingMode == 1 || loadingMode == 5, path.c_str());
}

// Syncs against the active mapping first and then patches the lightmap settings. The order matters
// because a system's output textures can be looked up only after it has been registered.
void EnlightenRuntimeManager::SyncRuntimeData(int sceneHandle, bool additive, const std::string& dataPath)
{
    SyncRuntimeData(sceneHandle, additive, dataPath.c_str(), ActiveSceneMapping(), GetLightProbes());
    if (LightmapSettings* settings = GetLightmapSettingsPtr())
        PatchLightmapsOnLightmapSettings(settings->GetEnlightenSceneMapping(), *settings);
}

// Gives the lightmap settings three texture IDs for each system atlas, taken from the atlas's
// first system. A missing texture becomes the black fallback, so the list keeps one entry per
// atlas and the indices stay aligned. Only missing irradiance is worth a warning.
void EnlightenRuntimeManager::PatchLightmapsOnLightmapSettings(const EnlightenSceneMapping& mapping,
                                                               LightmapSettings& settings) const
{
    const auto& atlases = mapping.GetSystemAtlases();
    dynamic_array<RealtimeLightmapIDData> ids(kMemTempAlloc);
    ids.resize_initialized(atlases.size());
    for (size_t i = 0; i < atlases.size(); ++i)
    {
        const int systemId = atlases[i].firstSystemId;
        const bool known = systemId >= 0 && systemId < (int)mapping.GetSystems().size();
        const Hash128 input = known ? mapping.GetSystems()[systemId].inputSystemHash : Hash128();
        const Hash128 data = known ? mapping.GetSystems()[systemId].radiositySystemHash : Hash128();
        Texture2D* textures[3];
        for (int t = 0; t < 3; ++t)
            textures[t] = GetSystemTexture(data, t);
        if (!textures[0])
            WarningString(Format("GI output for inputsystem: %s (%s) is missing.", Hash128ToString(input).c_str(),
                                 Hash128ToString(data).c_str())
                              .c_str());
        for (int t = 0; t < 3; ++t)
            ids[i].ids[t] = GetTextureIDOrBlackFallback(textures[t]);
    }
    settings.SetDynamicGILightmapTextures(ids.data(), (int)ids.size());
}

// Makes memory and kit match a mapping: load the files, set up the probe array, repair the
// registrations, then purge. A full load drops what the mapping does not name. An additive load
// takes the systems of one scene only and removes none, but its probe sets still come from the
// whole mapping.
void EnlightenRuntimeManager::SyncRuntimeData(int sceneHandle, bool additive, const core::string& dataPath,
                                              const EnlightenSceneMapping& mapping, LightProbes* probes)
{
    if (m_UpdateManager)
        m_UpdateManager->FlushCommands();
    SortedHashArray<Hash128> wanted, wantedSets;
    dynamic_array<Hash128> hashes(kMemTempAlloc);
    // The range is clamped to the system list at both ends, and a scene not in the mapping leaves
    // the wanted list empty. Scenes can share systems, so each hash is taken once.
    if (additive)
    {
        // The first range of the scene only.
        const int index = mapping.FindSceneIndex(sceneHandle);
        if (index >= 0)
        {
            const SceneRange& range = mapping.GetSceneRanges()[index];
            const auto& systems = mapping.GetSystems();
            for (int i = std::max(range.start, 0); i < range.start + range.count && i < (int)systems.size(); ++i)
                if (!wanted.contains(systems[i].radiositySystemHash))
                    wanted.push_back(systems[i].radiositySystemHash);
        }
    }
    else
    {
        mapping.GetRadiositySystemHashes(hashes);
        for (const Hash128& h : hashes)
            wanted.push_back(h);
    }
    hashes.clear();
    mapping.GetProbesetHashes(hashes);
    for (const Hash128& h : hashes)
        if (!wantedSets.contains(h))
            wantedSets.push_back(h);
    LoadSystemsData(dataPath, wanted, INT_MAX);
    LoadProbeSetsData(dataPath, wantedSets, INT_MAX);
    ProbeSetIndexMap indexMap;
    // Comes before any probe set is registered, as it fixes the size of the coefficient array and
    // the offsets the sets will write to.
    HandleNewLightProbes(probes, indexMap);
    if (!m_UpdateManager)
        Prepare();
    if (!additive)
        RepairSystemState(wanted, true, mapping);
    else
    {
        dynamic_array<Hash128> added(kMemTempAlloc), removed(kMemTempAlloc);
        // Called directly instead of through RepairSystemState, which would take the other scenes'
        // systems for removed ones.
        if (CompareHashes(m_LoadedSystems, wanted, &added, &removed) != 0)
            IssueSystemUpdates(added, removed, mapping, true);
    }
    RepairProbeSetState(wantedSets, !additive, indexMap);
    m_RadiosityData.AppendPending();
    // Purging waits until the repairs above have unregistered the systems and sets that are to be
    // freed.
    if (!additive)
    {
        SortedHashArray<Hash128> keep, keepSets;
        for (const Hash128& h : wanted)
            keep.push_back(h);
        m_RadiosityData.PurgeSystems(keep);
        for (const Hash128& h : wantedSets)
            keepSets.push_back(h);
        m_RadiosityData.PurgeProbeSets(keepSets);
    }
    // A last comparison with the data now held: registrations that lost their data go, and data
    // that is held but not registered is added.
    UpdateFromDataManager();
    if (probes)
        probes->SetRealtimeCoefficients(&m_PendingCoefficients);
}

// Loads a scene's data over several frames without registering it. Called again until it returns
// true; hashes already held are skipped, so each call continues where the last one stopped.
bool EnlightenRuntimeManager::LoadDataTimeSliced(int budgetMs, int sceneHandle, Object* lightmapSettings, int)
{
    core::string path;
    GetEnlightenLoadingPathForSceneHandle(sceneHandle, path);
    const EnlightenSceneMapping* mapping = &ActiveSceneMapping();
    // The settings object passed in takes precedence over the active one, whose mapping may belong
    // to another scene.
    if (lightmapSettings && lightmapSettings->Is<LightmapSettings>())
        mapping = &static_cast<LightmapSettings*>(lightmapSettings)->GetEnlightenSceneMapping();
    SortedHashArray<Hash128> wanted;
    dynamic_array<Hash128> hashes(kMemTempAlloc);
    mapping->GetRadiositySystemHashes(hashes);
    for (const Hash128& h : hashes)
        wanted.push_back(h);
    SortedHashArray<Hash128> wantedSets;
    hashes.clear();
    mapping->GetProbesetHashes(hashes);
    for (const Hash128& h : hashes)
        if (!wantedSets.contains(h))
            wantedSets.push_back(h);
    // Exactly 0 ms left counts as out of time: the next frame goes on.
    const int remaining = LoadSystemsData(path, wanted, budgetMs);
    // Probe sets get only the time the systems left over. With a budget of 5 ms and systems that
    // take 5, the first call returns -1 and the result is false; the next call finds those systems
    // held and has nearly the whole budget for the probe sets.
    if (remaining > 0 && LoadProbeSetsData(path, wantedSets, remaining) > 0)
    {
        // Lets Update resume. The release makes the loaded data visible to a thread that reads the
        // flag with acquire.
        m_Loading.store(false, std::memory_order_release);
        return true;
    }
    return false;
}

// Queues the registered systems only; they are rendered over the following frames within the
// budget of UpdateMaterialsScheduled.
void EnlightenRuntimeManager::UpdateAllMaterials()
{
    for (const auto& entry : m_RegisteredSystems)
        m_ScheduledMaterialUpdates.insert(entry.first);
}

void EnlightenRuntimeManager::ScheduleEnvironmentUpdate()
{
    // A value with all bits set differs from the default hash and from what the inputs will in
    // practice give, so the next environment update finds a difference and rebuilds. Resetting to
    // the default would go unnoticed when there is no environment.
    m_EnvironmentHash = Hash128(~0ull, ~0ull);
}
