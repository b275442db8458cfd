/*
 * Keeps the lightmaps, light probes and GI settings of the loaded scenes in one manager and
 * renumbers renderers when scenes come and go. Loading a scene additively appends its lightmaps to
 * the current manager and shifts the new renderers' indices up; unloading erases its range and
 * shifts the remaining ones down. Scene ranges record which lightmaps belong to which scene.
 * Derived texture IDs and settings live in a reference-counted block that is copied before a
 * change when others hold it. Rebuild must follow a change to the lightmap list, because the IDs
 * in that block are derived from it.
 */
#include "Runtime/Camera/LightmapSettings.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GI/GISystemTextures.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Interfaces/IEnlighten.h"
#include "Runtime/Interfaces/ITerrainManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/SceneManager/OrreryScene.h"
#include "Runtime/SceneManager/SceneLoadingHooks.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferKinds.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>

namespace lightmap_settings_detail
{
// Both pointers are set through SetLightmappedRendererAccess. Until then AsRenderer returns null
// for every object, so merging and unloading leave renderers untouched.
const Orrery::Type* s_RendererType = nullptr;
ObjectAsRendererFunction s_AsRenderer = nullptr;

const char* LightmapsModeName(int mode)
{
    return mode == kNonDirectionalLightmapsMode ? "Non-Directional" : "Directional";
}

// Adds amount to an index at or above first and below 0xFFFE: none stays none.
uint16_t Renumbered(uint16_t index, int first, int amount)
{
    // The values 0xFFFE and 0xFFFF are reserved and stay as they are. With first 3 and amount -3,
    // index 4 becomes 1 while index 2 is left alone.
    if (index >= 0xFFFE || int(index) < first)
        return index;
    return uint16_t(int(index) + amount);
}

// Passing 0 as the first index moves every real index, which suits a newly loaded scene whose
// numbering starts at 0.
void OffsetRenderer(BaseRenderer& renderer, int bakedOffset, int realtimeOffset)
{
    SharedRendererData& data = renderer.GetRendererData();
    data.lightmapIndex = Renumbered(data.lightmapIndex, 0, bakedOffset);
    data.realtimeLightmapIndex = Renumbered(data.realtimeLightmapIndex, 0, realtimeOffset);
}

BaseRenderer* AsRenderer(Object* object)
{
    if (object == nullptr || s_AsRenderer == nullptr || s_RendererType == nullptr ||
        !object->IsDerivedFrom(s_RendererType))
        return nullptr;
    return s_AsRenderer(*object);
}

// The scene loader's lighting hook: lightmap merging; the realtime GI calls go to
// the realtime GI module when it exists (as without realtime GI otherwise).
class LightmapSceneLightingHooks final : public ISceneLightingHooks
{
public:
    bool HasRealtimeGI() override { return GetIEnlighten() != nullptr; }
    void BeginLoading() override
    {
        if (IEnlighten* gi = GetIEnlighten())
            gi->BeginLoading();
    }
    bool IsRealtimeLightmapsEnabled() override
    {
        LightmapSettings* settings = GetLightmapSettingsPtr();
        return settings != nullptr && settings->GetGISettings().m_EnableRealtimeLightmaps;
    }
    void UpdateAllMaterials() override
    {
        if (IEnlighten* gi = GetIEnlighten())
            gi->UpdateAllMaterials();
    }
    void ScheduleEnvironmentUpdate() override
    {
        if (IEnlighten* gi = GetIEnlighten())
            gi->ScheduleEnvironmentUpdate();
    }
    bool LoadDataTimeSliced(int budgetMs, int sceneHandle, Object& lightmapSettings, int loadingMode) override
    {
        IEnlighten* gi = GetIEnlighten();
        // Without a realtime GI module there is nothing to load, so the call returns true at once.
        return gi == nullptr || gi->LoadDataTimeSliced(budgetMs, sceneHandle, &lightmapSettings, loadingMode);
    }
    void PostLoadScene(int sceneHandle, AwakeFromLoadQueue& queue, int loadingMode) override
    {
        if (LightmapSettings* settings = GetLightmapSettingsPtr())
            settings->PostLoadScene(sceneHandle, queue, loadingMode);
        else if (loadingMode == 1 || loadingMode == 5)
            MergeLightmapData(sceneHandle, queue);
    }
};
LightmapSceneLightingHooks s_LightingHooks;

// The file a record is read from, which names the scene in messages.
template <class TransferFunction> core::string ReadPath(TransferFunction& transfer)
{
    // The check is made at compile time, so transfer types without a cached reader still compile
    // and use the fallback name.
    if constexpr (requires { transfer.GetCachedReader(); })
        if (CacheReaderBase* cacher = transfer.GetCachedReader().GetCacher())
            return cacher->GetPathName();
    return core::string("(unnamed)");
}

LightmapSettings* SceneLightmapSettings(OrreryScene* scene)
{
    if (scene == nullptr)
        return nullptr;
    // The context numbers global managers before level managers, while a scene indexes only its
    // level managers, hence the subtraction.
    LevelGameManager* manager =
        scene->GetLevelGameManager(ManagerContext::kLightmapSettings - ManagerContext::kGlobalManagerCount);
    return manager != nullptr && manager->Is<LightmapSettings>() ? static_cast<LightmapSettings*>(manager) : nullptr;
}
} // namespace lightmap_settings_detail

using namespace lightmap_settings_detail;

// -----------------------------------------------------------------------------------------
// Shared data

SharedLightmapSettingsData::SharedLightmapSettingsData()
    : m_LightmapTextureIDs(kMemRenderer), m_RealtimeLightmapIDs(kMemRenderer)
{
}

// The reference count is deliberately left out: the copy belongs to its creator alone and starts
// with a count of its own, not with the holders of the source.
SharedLightmapSettingsData::SharedLightmapSettingsData(const SharedLightmapSettingsData& other)
    : m_MemoryLabel(other.m_MemoryLabel), m_LegacyValue(other.m_LegacyValue), m_LightmapsMode(other.m_LightmapsMode),
      m_HasShadowMasks(other.m_HasShadowMasks), m_LightmapTextureIDs(other.m_LightmapTextureIDs),
      m_RealtimeLightmapIDs(other.m_RealtimeLightmapIDs), m_GISettings(other.m_GISettings)
{
}

void SharedLightmapSettingsData::AddRef() const
{
    // relaxed: a new reference is taken from one already held, which keeps the block alive.
    m_RefCount.fetch_add(1, std::memory_order_relaxed);
}

void SharedLightmapSettingsData::Release() const
{
    // acq_rel: every holder's reads happen before the last one frees the block.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // Release is const so that holders of a const block can drop it; the cast is needed to
        // delete the block once the last reference is gone.
        SharedLightmapSettingsData* self = const_cast<SharedLightmapSettingsData*>(this);
        ORRERY_DELETE(self, kMemRenderer);
    }
}

// -----------------------------------------------------------------------------------------
// Records

template <class TransferFunction> void LightmapData::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_Lightmap, "m_Lightmap");
    transfer.Transfer(m_DirLightmap, "m_DirLightmap");
    transfer.Transfer(m_ShadowMask, "m_ShadowMask");
    // Version 1 records stored this texture under another name, which is read into the same
    // member. The branch exists only in the SafeBinaryRead instantiation.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        if (transfer.IsVersionSmallerOrEqual(1))
            transfer.Transfer(m_DirLightmap, "m_IndirectLightmap");
}

template <class TransferFunction> void GISettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_BounceScale, "m_BounceScale");
    transfer.Transfer(m_IndirectOutputScale, "m_IndirectOutputScale");
    transfer.Transfer(m_AlbedoBoost, "m_AlbedoBoost");
    transfer.Transfer(m_TemporalCoherenceThreshold, "m_TemporalCoherenceThreshold");
    transfer.Transfer(m_EnvironmentLightingMode, "m_EnvironmentLightingMode");
    transfer.Transfer(m_EnableBakedLightmaps, "m_EnableBakedLightmaps");
    transfer.Transfer(m_EnableRealtimeLightmaps, "m_EnableRealtimeLightmaps");
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            // Absent, the environment is realtime.
            bool dynamicEnvironment = true;
            transfer.Transfer(dynamicEnvironment, "m_DynamicEnv");
            // The old flag maps to the newer mode: true becomes 0 and false becomes 1.
            m_EnvironmentLightingMode = dynamicEnvironment ? 0 : 1;
        }
}

template <class TransferFunction> void LightmapSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(11);
    constexpr bool kRemap = std::is_same_v<TransferFunction, RemapPPtrTransfer>;
    // A reference remap visits the object's pointers but does not load new values, so it is not
    // treated as a read and does not unshare the block.
    const bool reading = transfer.IsReading() && !kRemap;
    // The block may be held by others through AcquireSharedData. Unsharing before the first write
    // keeps the values they see unchanged.
    if (reading)
        UnshareData();
    transfer.Transfer(m_EnlightenSceneMapping, "m_EnlightenSceneMapping");
    transfer.Transfer(m_LightProbes, "m_LightProbes");
    transfer.Transfer(m_Lightmaps, "m_Lightmaps");
    transfer.Align();
    if constexpr (!kRemap)
    {
        // The mode and the GI settings pass through local copies. They are stored back only on a
        // read, after the version upgrades, so writing a record leaves the shared block untouched.
        int32_t mode = m_SharedData->m_LightmapsMode;
        transfer.Transfer(mode, "m_LightmapsMode");
        transfer.Align();
        GISettings gi = m_SharedData->m_GISettings;
        transfer.Transfer(gi, "m_GISettings");
        transfer.Transfer(m_UseShadowmask, "m_UseShadowmask");
        if (reading)
        {
            if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
            {
                // The upgrades run from the record's version: up to 3 the mode is forced to
                // combined directional, and up to 8 only modes above 1 are replaced by it. A
                // version 1 record passes through all the steps below, so their order matters.
                if (transfer.IsVersionSmallerOrEqual(3))
                    mode = kCombinedDirectionalLightmapsMode;
                if (transfer.IsVersionSmallerOrEqual(1))
                {
                    m_SharedData->m_LegacyValue = 1;
                    gi.m_EnableBakedLightmaps = true;
                }
                if (transfer.IsVersionSmallerOrEqual(8) && mode > 1)
                    mode = kCombinedDirectionalLightmapsMode;
                if (transfer.IsVersionSmallerOrEqual(9))
                {
                    // Absent, the shadow mask is off.
                    int32_t shadowMaskMode = 0;
                    transfer.Transfer(shadowMaskMode, "m_ShadowMaskMode");
                    m_UseShadowmask = shadowMaskMode > 0;
                }
                // The older field name differs only in its capital M. This comes after the version
                // 9 step, so a value found under this name wins over the one derived from the
                // shadow mask mode.
                if (transfer.IsVersionSmallerOrEqual(10))
                    transfer.Transfer(m_UseShadowmask, "m_UseShadowMask");
            }
            m_SharedData->m_LightmapsMode = mode;
            m_SharedData->m_GISettings = gi;
        }
    }
    // This step also runs when writing or remapping, where the unsharing at the top was skipped,
    // so it has to unshare the block itself.
    if (m_SharedData->m_LegacyValue == 2)
    {
        UnshareData();
        m_SharedData->m_LegacyValue = 1;
        m_SharedData->m_GISettings.m_EnableBakedLightmaps = true;
    }
    if (reading)
        m_EnlightenSceneMapping.ValidateAfterRead(ReadPath(transfer).c_str());
}

// -----------------------------------------------------------------------------------------
// The manager

LightmapSettings::LightmapSettings(MemLabelId label, ObjectCreationMode mode)
    : LevelGameManager(label, mode), m_SharedData(ORRERY_NEW(SharedLightmapSettingsData, kMemRenderer)()),
      m_Lightmaps(label), m_LightmapSceneRanges(label)
{
}

LightmapSettings::~LightmapSettings()
{
    ReleaseSharedData();
}

// Clearing the pointer makes a second call harmless, including the one from the destructor. The
// other methods dereference the block without a null check, so they must not be used after this.
void LightmapSettings::ReleaseSharedData()
{
    if (m_SharedData != nullptr)
        m_SharedData->Release();
    m_SharedData = nullptr;
}

void LightmapSettings::InitializeClass()
{
    SetSceneLightingHooks(&s_LightingHooks);
    GlobalCallbacks::Get().didUnloadScene.Register(DidUnloadScene);
    GlobalCallbacks::Get().activeSceneChanged.Register(LightmapSettings::DidChangeActiveScene);
}

// Undoes InitializeClass in reverse order. The function pointers must match the registered ones.
void LightmapSettings::CleanupClass()
{
    GlobalCallbacks::Get().activeSceneChanged.Unregister(LightmapSettings::DidChangeActiveScene);
    GlobalCallbacks::Get().didUnloadScene.Unregister(DidUnloadScene);
    SetSceneLightingHooks(nullptr);
}

void LightmapSettings::Reset()
{
    Super::Reset();
    m_UseShadowmask = true;
    UnshareData();
    m_SharedData->m_GISettings = GISettings();
}

// Loading fills the lightmap list but not the texture IDs derived from it, so they are rebuilt
// here.
void LightmapSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    Rebuild();
}

LightProbes* LightmapSettings::GetLightProbes() const
{
    Object* object = Object::IDToPointer(m_LightProbes.GetInstanceID());
    return object != nullptr && object->Is<LightProbes>() ? static_cast<LightProbes*>(object) : nullptr;
}

void LightmapSettings::SetLightProbes(LightProbes* probes)
{
    m_LightProbes.SetInstanceID(probes != nullptr ? probes->GetInstanceID() : 0);
}

bool LightmapSettings::AreLightProbesBaked() const
{
    const LightProbes* probes = GetLightProbes();
    return probes != nullptr && probes->GetNumProbes() > 0;
}

bool LightmapSettings::HasLightProbeTetrahedra() const
{
    const LightProbes* probes = GetLightProbes();
    return probes != nullptr && !probes->GetData().tetrahedra.empty();
}

// The caller receives its own reference and must call Release on it. While it is held, the next
// change to the settings copies the block, so the caller keeps a stable snapshot.
SharedLightmapSettingsData* LightmapSettings::AcquireSharedData() const
{
    m_SharedData->AddRef();
    return m_SharedData;
}

// Call this before any write to the shared block. A count of 1 means this manager is the sole
// holder and may write in place.
void LightmapSettings::UnshareData()
{
    if (m_SharedData->GetRefCount() == 1)
        return;
    // The copy is made before the old reference is dropped, since another holder could release the
    // old block and leave this one's reference as the last. The new block needs no AddRef because
    // it starts out owned by this manager.
    SharedLightmapSettingsData* copy = ORRERY_NEW(SharedLightmapSettingsData, kMemRenderer)(*m_SharedData);
    m_SharedData->Release();
    m_SharedData = copy;
}

void LightmapSettings::SetLightmaps(const dynamic_array<LightmapData>& lightmaps)
{
    m_Lightmaps = lightmaps;
    Rebuild();
}

// No Rebuild is needed, because the texture IDs do not depend on the mode.
void LightmapSettings::SetLightmapsMode(int mode)
{
    UnshareData();
    m_SharedData->m_LightmapsMode = mode;
}

void LightmapSettings::SetGISettings(const GISettings& settings)
{
    UnshareData();
    m_SharedData->m_GISettings = settings;
}

// Writes three IDs per lightmap in the order colour, direction, shadow mask, so lightmap 2
// occupies entries 6, 7 and 8. Missing textures get the black fallback, which keeps this stride
// intact. The shadow mask flag is set if at least one entry has a mask.
void LightmapSettings::Rebuild()
{
    UnshareData();
    dynamic_array<TextureID>& ids = m_SharedData->m_LightmapTextureIDs;
    ids.resize_initialized(m_Lightmaps.size() * 3);
    bool shadowMasks = false;
    for (size_t i = 0; i < m_Lightmaps.size(); i++)
    {
        const LightmapData& entry = m_Lightmaps[i];
        ids[i * 3 + 0] = GetTextureIDOrBlackFallback(entry.m_Lightmap);
        ids[i * 3 + 1] = GetTextureIDOrBlackFallback(entry.m_DirLightmap);
        Texture2D* mask = entry.m_ShadowMask;
        ids[i * 3 + 2] = GetTextureIDOrBlackFallback(mask);
        shadowMasks |= mask != nullptr;
    }
    m_SharedData->m_HasShadowMasks = shadowMasks;
}

// Replaces the whole list; a null pointer or a count of 0 or less leaves it empty. The source must
// not be this manager's own list, which is cleared before the copy.
void LightmapSettings::SetDynamicGILightmapTextures(const RealtimeLightmapIDData* ids, int count)
{
    UnshareData();
    m_SharedData->m_RealtimeLightmapIDs.clear();
    if (count > 0 && ids != nullptr)
        m_SharedData->m_RealtimeLightmapIDs.insert(m_SharedData->m_RealtimeLightmapIDs.end(), ids, ids + count);
}

// The first lightmap alone decides the values for all of them, and without one the neutral values
// are returned. The linear variants need both the linear colour space and a texture whose stored
// colour space is not 0. Numerically, 34.493244 is 5 to the power 2.2 and 4.5947938 is 2 to the
// power 2.2, so each pair has to change together.
Vector4f LightmapSettings::GetLightmapDecodeValues() const
{
    const Texture2D* colour = m_Lightmaps.empty() ? nullptr : static_cast<Texture2D*>(m_Lightmaps[0].m_Lightmap);
    if (colour == nullptr)
        return Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    const bool linear = GetActiveColorSpace() == 1 && colour->GetStoredColorSpace() != 0;
    switch (colour->GetUsageMode())
    {
    case 2:
    case 5:
    case 9:
        return linear ? Vector4f(34.493244f, 2.2f, 0.0f, 1.0f) : Vector4f(5.0f, 1.0f, 0.0f, 1.0f);
    case 1:
    case 7:
        return Vector4f(linear ? 4.5947938f : 2.0f, 1.0f, 0.0f, 0.0f);
    case 4:
        return Vector4f(2.0f, 1.0f, -1.0f, 0.0f);
    default:
        return Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    }
}

// The second value is 1 in the linear colour space and otherwise 1 / 2.2, about 0.4545.
Vector4f LightmapSettings::GetRealtimeLightmapDecodeValues() const
{
    return Vector4f(IsRealtimeGIIrradianceRGB9e5() ? 1.0f : 5.0f, GetActiveColorSpace() == 1 ? 1.0f : 0.45454547f, 0.0f,
                    0.0f);
}

bool LightmapSettings::AppendLightmaps(int sceneHandle, const dynamic_array<LightmapData>& lightmaps)
{
    if (lightmaps.empty())
        return true;
    // Keeps every index below the reserved values: a total of 65533 is accepted, with 65532 as its
    // highest index, while 65534 is refused. Nothing has been changed at this point, so a refusal
    // leaves the manager as it was.
    if (m_Lightmaps.size() + lightmaps.size() >= 0xFFFE)
    {
        ErrorStringMsg("Can't append %i lightmaps, since that would exceed the %i lightmaps limit. ",
                       int(lightmaps.size()), int(kMaxLightmaps));
        return false;
    }
    // The old size is the start of the new range, so it has to be read before the insert.
    const int first = int(m_Lightmaps.size());
    m_Lightmaps.insert(m_Lightmaps.end(), lightmaps.begin(), lightmaps.end());
    AppendSceneRange(sceneHandle, first, int(lightmaps.size()), 0, 0, m_LightmapSceneRanges);
    Rebuild();
    return true;
}

// Returns the lowest index that moves and the amount to add, for use with Renumbered. With scene A
// at 0 to 2 and scene B at 3 to 4, removing A returns (3, -3), so B's index 3 becomes 0. An
// unknown scene or the last range returns (-1, 0), as nothing lies above it.
RemapLightmapIndex LightmapSettings::RemoveLightmaps(int sceneHandle)
{
    const int index = FindSceneIndex(m_LightmapSceneRanges, sceneHandle);
    if (index < 0)
        return RemapLightmapIndex(-1, 0);
    const SceneRange range = m_LightmapSceneRanges[index];
    const bool wasLast = size_t(index) + 1 == m_LightmapSceneRanges.size();
    const size_t first = std::min(size_t(range.start), m_Lightmaps.size());
    const size_t last = std::min(first + size_t(range.count), m_Lightmaps.size());
    m_Lightmaps.erase(m_Lightmaps.begin() + first, m_Lightmaps.begin() + last);
    m_LightmapSceneRanges.erase(m_LightmapSceneRanges.begin() + index);
    // Later ranges close the gap by the same amount that the renderers are told to move, which
    // keeps ranges and indices in step.
    for (size_t i = size_t(index); i < m_LightmapSceneRanges.size(); i++)
        m_LightmapSceneRanges[i].start -= range.count;
    Rebuild();
    if (wasLast)
        return RemapLightmapIndex(-1, 0);
    return RemapLightmapIndex(range.start + range.count, -range.count);
}

void LightmapSettings::SetSceneHandle(int sceneHandle)
{
    m_EnlightenSceneMapping.SetSceneHandle(sceneHandle);
    if (m_Lightmaps.empty())
        return;
    // The present lightmaps are all assigned to this scene as a single range starting at 0,
    // replacing earlier ranges.
    m_LightmapSceneRanges.clear();
    m_LightmapSceneRanges.push_back(SceneRange{sceneHandle, 0, int(m_Lightmaps.size()), 0, 0});
}

// Modes 0 and 2 make this manager's data belong to the scene, while modes 1 and 5 merge the loaded
// manager into the current one. Other modes change no tables. The GI module is synchronised last,
// so that it sees the finished mapping.
void LightmapSettings::PostLoadScene(int sceneHandle, AwakeFromLoadQueue& queue, int loadingMode)
{
    if (loadingMode == 0 || loadingMode == 2)
        SetSceneHandle(sceneHandle);
    else if (loadingMode == 1 || loadingMode == 5)
        MergeLightmapData(sceneHandle, queue);
    if (IEnlighten* gi = GetIEnlighten())
        gi->SyncRuntimeData(sceneHandle, loadingMode);
}

// Lightmaps, ranges, probes and mapping tables move together because renderer indices refer to the
// combined lists. The lightmaps mode, GI settings and shadow mask switch stay this manager's own,
// which is why the shared block is not simply taken over. The previous manager must be a different
// object, as DidChangeActiveScene checks.
void LightmapSettings::TakeOverFrom(const LightmapSettings& previous)
{
    m_LightProbes = previous.m_LightProbes;
    m_Lightmaps = previous.m_Lightmaps;
    m_LightmapSceneRanges = previous.m_LightmapSceneRanges;
    m_EnlightenSceneMapping.TakeTablesFrom(previous.m_EnlightenSceneMapping);
    Rebuild();
    const dynamic_array<RealtimeLightmapIDData>& realtime = previous.GetSharedData().m_RealtimeLightmapIDs;
    SetDynamicGILightmapTextures(realtime.data(), int(realtime.size()));
}

void LightmapSettings::DidChangeActiveScene(OrreryScene* previous, OrreryScene* next)
{
    LightmapSettings* from = SceneLightmapSettings(previous);
    LightmapSettings* to = SceneLightmapSettings(next);
    if (from != nullptr && to != nullptr && from != to)
        to->TakeOverFrom(*from);
}

// Adds a loaded scene's lighting to the current manager. Existing indices stay valid because new
// entries go at the end, so only objects in the load queue are renumbered. A different lightmaps
// mode causes just a warning and the current mode is kept.
void MergeLightmapData(int sceneHandle, AwakeFromLoadQueue& queue)
{
    LightmapSettings* current = GetLightmapSettingsPtr();
    LightmapSettings* loaded = queue.GetManagerFromQueue<LightmapSettings>();
    if (current == nullptr || loaded == nullptr || loaded == current)
        return;
    const EnlightenSceneMapping& loadedMapping = loaded->GetEnlightenSceneMapping();
    if (!loaded->GetLightmaps().empty() || loadedMapping.HasSystemsOrProbesets())
    {
        if (current->GetLightmapsMode() != loaded->GetLightmapsMode())
            WarningStringMsg("The loaded level has a different lightmaps mode than the current one. Current: %s. "
                             "Loaded: %s. Will use: %s.",
                             LightmapsModeName(current->GetLightmapsMode()),
                             LightmapsModeName(loaded->GetLightmapsMode()),
                             LightmapsModeName(current->GetLightmapsMode()));
        // The limit is tested before anything is renumbered: a refused append renumbers nothing.
        const int bakedOffset = int(current->GetLightmaps().size());
        // The baked offset must be read before this append and the realtime offset before the
        // mapping is appended below; read later, both would include the new scene's own entries.
        const bool appended = current->AppendLightmaps(sceneHandle, loaded->GetLightmaps());
        const int realtimeOffset = int(current->GetEnlightenSceneMapping().GetSystemAtlases().size());
        if (appended && (bakedOffset != 0 || realtimeOffset != 0))
        {
            for (int q = 0; q < AwakeFromLoadQueue::kMaxQueues; q++)
                for (const AwakeFromLoadQueue::Item& item : queue.GetItemArray(q))
                    if (BaseRenderer* renderer = AsRenderer(item.registerObjectPtr))
                        OffsetRenderer(*renderer, bakedOffset, realtimeOffset);
            if (ITerrainManager* terrains = GetITerrainManager())
                terrains->OffsetLightmapIndices(queue, bakedOffset, realtimeOffset);
        }
        if (appended && loadedMapping.HasSystemsOrProbesets())
        {
            EnlightenSceneMapping& mapping = loaded->GetEnlightenSceneMapping();
            if (mapping.GetSceneRanges().empty())
                mapping.SetSceneHandle(sceneHandle);
            current->GetEnlightenSceneMapping().Append(sceneHandle, mapping);
        }
    }
    // This is independent of the lightmap append, so probes are taken over even if that was
    // refused. A scene without baked probes leaves the current ones in place.
    if (loaded->AreLightProbesBaked())
        current->SetLightProbes(loaded->GetLightProbes());
}

// Erases the scene's realtime and baked data, then moves the indices of what remains. Unlike the
// merge, it searches all renderers, because those of any scene still loaded may refer to entries
// above the gap.
void DidUnloadScene(int sceneHandle)
{
    LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        return;
    EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    const int sceneIndex = mapping.FindSceneIndex(sceneHandle);
    const RemapLightmapIndex realtime = sceneIndex >= 0 ? mapping.Erase(sceneIndex) : RemapLightmapIndex(-1, 0);
    if (sceneIndex >= 0)
        if (IEnlighten* gi = GetIEnlighten())
            gi->SyncRuntimeData(sceneHandle, false, std::string());
    const RemapLightmapIndex baked = settings->RemoveLightmaps(sceneHandle);
    // An amount of 0 on both sides means no surviving index has moved, so the object search can be
    // skipped.
    if (realtime.second == 0 && baked.second == 0)
        return;
    dynamic_array<Object*> renderers(kMemTempAlloc);
    if (s_RendererType != nullptr)
        Object::FindObjectsOfType(s_RendererType, renderers);
    for (Object* object : renderers)
    {
        BaseRenderer* renderer = AsRenderer(object);
        if (renderer == nullptr)
            continue;
        SharedRendererData& data = renderer->GetRendererData();
        // The two index spaces have separate gaps, so each uses its own remap, and one may move
        // while the other stays.
        if (baked.second != 0)
            data.lightmapIndex = Renumbered(data.lightmapIndex, baked.first, baked.second);
        if (realtime.second != 0)
            data.realtimeLightmapIndex = Renumbered(data.realtimeLightmapIndex, realtime.first, realtime.second);
    }
    if (ITerrainManager* terrains = GetITerrainManager())
        terrains->OffsetLightmapIndices(baked, realtime);
}

LightmapSettings* GetLightmapSettingsPtr()
{
    Object* manager = GetManagerPtrFromContext(ManagerContext::kLightmapSettings);
    return manager != nullptr && manager->Is<LightmapSettings>() ? static_cast<LightmapSettings*>(manager) : nullptr;
}

// The manager must exist, since the pointer is dereferenced without a check. Use
// GetLightmapSettingsPtr where it may be absent.
LightmapSettings& GetLightmapSettings()
{
    return *GetLightmapSettingsPtr();
}

const GISettings& GetGISettings()
{
    static const GISettings s_Defaults;
    LightmapSettings* settings = GetLightmapSettingsPtr();
    return settings != nullptr ? settings->GetGISettings() : s_Defaults;
}

void SetLightmappedRendererAccess(const Orrery::Type* rendererType, ObjectAsRendererFunction asRenderer)
{
    s_RendererType = rendererType;
    s_AsRenderer = asRenderer;
}

BaseRenderer* ObjectAsInstalledRenderer(Object* object)
{
    return AsRenderer(object);
}

TextureID GetTextureIDOrBlackFallback(const Texture2D* texture)
{
    return texture != nullptr ? texture->GetTextureID() : builtintex::GetBlackTextureID();
}

// Unpacks the shared-exponent format: 9 bits each for red, green and blue from the lowest bit up,
// then 5 bits of exponent. The 24 is the exponent bias of 15 plus the 9 mantissa bits. A stored
// exponent of 16 gives a scale of 1/256, so a red field of 256 becomes 1.0.
ColorRGBA32 ReadPixelRGB9E5(uint32_t texel)
{
    const int exponent = int(texel >> 27) - 24;
    const float scale = std::ldexp(1.0f, exponent);
    ColorRGBA32 colour;
    colour.Set(ColorRGBAf(float(texel & 0x1FF) * scale, float((texel >> 9) & 0x1FF) * scale,
                          float((texel >> 18) & 0x1FF) * scale, 1.0f));
    return colour;
}

IMPLEMENT_REGISTER_CLASS(LightmapSettings)
IMPLEMENT_OBJECT_SERIALIZE(LightmapSettings)
