/*
 * Animates tree wind and turns it into shader properties. Trees ask for a model during the frame;
 * the request marks that model as needed, and the next pre-update step aims and fully advances the
 * marked models while the others just follow the clock. A tree shares its asset's global model
 * until a spherical zone reaches it, then gets a pooled model of its own until that one has
 * settled back on the global wind. Initialization has to come before any use of the singleton,
 * because it supplies the pool and the hashes of the empty property sheets.
 */
#include "Modules/Terrain/Public/SpeedTreeWindManager.h"

#include "Modules/Terrain/Public/WindZone.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Interfaces/PlayerLoopCallbacks.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Utilities/MemoryPool.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
SpeedTreeWindManager* s_Instance = nullptr;

// The order carries meaning: from kWindVector to kWindFrondRipple, a value minus kWindVector is
// the index of its vector in the model's shader table, so kWindBranchAdherences (7) reads vector
// 6. Moving an entry shifts both that lookup and the name list below.
enum WindProperty
{
    kWindEnabled,
    kWindVector,
    kWindGlobal,
    kWindBranch,
    kWindBranchTwitch,
    kWindBranchWhip,
    kWindBranchAnchor,
    kWindBranchAdherences,
    kWindTurbulences,
    kWindLeaf1Ripple,
    kWindLeaf1Tumble,
    kWindLeaf1Twitch,
    kWindLeaf2Ripple,
    kWindLeaf2Tumble,
    kWindLeaf2Twitch,
    kWindFrondRipple,
    kWindAnimation,
    kWindPropertyCount
};

const Tintwork::FastPropertyName& Name(int property)
{
    // Filled on the first call rather than during static initialization. The plain flag is enough
    // because the manager is used from the main thread only.
    static Tintwork::FastPropertyName names[kWindPropertyCount];
    static bool made = false;
    if (!made)
    {
        // Must stay in step with WindProperty, since the enum value is the index.
        static const char* const kNames[kWindPropertyCount] = {
            "_WindEnabled",         "_ST_WindVector",      "_ST_WindGlobal",       "_ST_WindBranch",
            "_ST_WindBranchTwitch", "_ST_WindBranchWhip",  "_ST_WindBranchAnchor", "_ST_WindBranchAdherences",
            "_ST_WindTurbulences",  "_ST_WindLeaf1Ripple", "_ST_WindLeaf1Tumble",  "_ST_WindLeaf1Twitch",
            "_ST_WindLeaf2Ripple",  "_ST_WindLeaf2Tumble", "_ST_WindLeaf2Twitch",  "_ST_WindFrondRipple",
            "_ST_WindAnimation"};
        for (int i = 0; i < kWindPropertyCount; i++)
            names[i].Init(kNames[i]);
        made = true;
    }
    return names[property];
}

// The vectors of the billboard layout, in order.
const int kGlobalOnlyVectors[] = {kWindVector, kWindGlobal, kWindBranchAdherences};

// Splits a wind vector into a unit direction and a strength: (3, 0, 4) becomes direction (0.6, 0,
// 0.8) with strength 5.
void Aim(SpeedTreeWind& wind, const Vector3f& v)
{
    const float length = Magnitude(v);
    float aim[4];
    if (length <= 1e-6f)
    {
        // A near-zero vector has no direction to normalize, so the model keeps its current target
        // direction and only the strength goes to 0. This also avoids a division by zero.
        const float* current = wind.GetTargetDirection();
        aim[0] = current[0], aim[1] = current[1], aim[2] = current[2], aim[3] = 0.0f;
    }
    else
        aim[0] = v.x / length, aim[1] = v.y / length, aim[2] = v.z / length, aim[3] = length;
    wind.SetDirectionAndStrength(aim);
}

Vector4f TableVector(const SpeedTreeWind& wind, int vector)
{
    // The table is a flat run of floats, four to a vector, so vector 6 starts at float 24.
    const float* t = wind.GetShaderTable() + vector * 4;
    return Vector4f(t[0], t[1], t[2], t[3]);
}

void SetComponent(ShaderPropertySheet& sheet, int property, int component, float value)
{
    sheet.SetVectorIndexed(Name(property), component, value, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
}

struct PreUpdateWindUpdateRegistrator
{
    static void Forward()
    {
        // Either manager can be absent when the callback fires, and the step is then skipped.
        TimeManager* time = GetTimeManagerPtr();
        if (s_Instance != nullptr && time != nullptr)
            s_Instance->Update(float(time->GetFrameTime()));
    }
};

// The constructor of the static s_Register enrols the start-up and shutdown functions before main
// runs, so nothing else has to call them.
struct RegisterAtStartUp
{
    RegisterAtStartUp()
    {
        RegisterRuntimeInitializeAndCleanup::Register(InitializeSpeedTreeWindManager, DestroySpeedTreeWindManager, 1,
                                                      nullptr);
    }
} s_Register;
} // namespace

SpeedTreeWindManager::SpeedTreeWindManager() : m_GlobalWinds(kMemTerrain) {}

SpeedTreeWindManager::~SpeedTreeWindManager()
{
    for (SpeedTreeLocalWind* wind : m_LocalWinds)
        m_Pool->Deallocate(wind);
}

// Dereferences without a check, so it is valid only between initialization and destruction. Code
// that may run outside that span has to use GetInstancePtr and test for null.
SpeedTreeWindManager& SpeedTreeWindManager::GetInstance()
{
    return *s_Instance;
}

SpeedTreeWindManager* SpeedTreeWindManager::GetInstancePtr()
{
    return s_Instance;
}

void InitializeSpeedTreeWindManager(void*)
{
    // A second call leaves the existing manager and its local winds alone.
    if (s_Instance != nullptr)
        return;
    MemoryPool* pool =
        ORRERY_NEW(MemoryPool, kMemTerrain)(kMemTerrain, false, "SpeedTreeLocalWind", int(sizeof(SpeedTreeLocalWind)),
                                            int(20 * sizeof(SpeedTreeLocalWind)), 16);
    s_Instance = ORRERY_NEW(SpeedTreeWindManager, kMemTerrain)();
    s_Instance->m_Pool = pool;
    gPlayerLoopCallbacks.PreUpdate.WindUpdate = &PreUpdateWindUpdateRegistrator::Forward;
    // The hashes are taken from sheets built by the same routine that FillWindProperties uses for
    // trees without wind, so a later match means a sheet is already in that state. Index 0 is the
    // full layout, index 1 the billboard one.
    ShaderPropertySheet scratch;
    for (int globalOnly = 0; globalOnly < 2; globalOnly++)
    {
        s_Instance->PrepareWindProperties(scratch, globalOnly != 0);
        s_Instance->m_EmptyHashes[globalOnly] = scratch.ComputeHash();
    }
}

void DestroySpeedTreeWindManager(void*)
{
    // The hook is cleared only if it is still this one, so a callback installed by somebody else
    // survives.
    if (gPlayerLoopCallbacks.PreUpdate.WindUpdate == &PreUpdateWindUpdateRegistrator::Forward)
        gPlayerLoopCallbacks.PreUpdate.WindUpdate = nullptr;
    if (s_Instance == nullptr)
        return;
    // The pool pointer is saved first because the manager's destructor hands its local winds back
    // to the pool. The pool therefore has to outlive the manager.
    MemoryPool* pool = s_Instance->m_Pool;
    ORRERY_DELETE(s_Instance, kMemTerrain);
    ORRERY_DELETE(pool, kMemTerrain);
}

// Keeps the address of the model, so the owner must call RemoveGlobalWind before the model dies.
// Adding the same model twice has no effect, which lets removal stop at its first match.
void SpeedTreeWindManager::AddGlobalWind(SpeedTreeWind& wind)
{
    for (const SpeedTreeGlobalWind& entry : m_GlobalWinds)
        if (entry.wind == &wind)
            return;
    m_GlobalWinds.push_back(SpeedTreeGlobalWind{&wind, false});
}

void SpeedTreeWindManager::RemoveGlobalWind(SpeedTreeWind& wind)
{
    for (size_t i = 0; i < m_GlobalWinds.size(); i++)
        if (m_GlobalWinds[i].wind == &wind)
        {
            m_GlobalWinds.erase(m_GlobalWinds.begin() + i);
            return;
        }
}

Vector3f SpeedTreeWindManager::GetCachedGlobalWindVector()
{
    // The stamp starts at -1 and m_Time at 0, so the first call computes. After that the vector is
    // reused until Update changes m_Time, however many trees ask.
    if (m_CachedGlobalWindTime != m_Time)
    {
        m_CachedGlobalWind = WindManager::GetInstance().ComputeWindVector(AABB::zero, WindZone::kDirectional);
        m_CachedGlobalWindTime = m_Time;
    }
    return m_CachedGlobalWind;
}

void SpeedTreeWindManager::Update(float time)
{
    // Read before m_Time moves on, so a vector computed for the trees since the last update is
    // reused here. For example, one stamped 1.0 still serves Update(1.1), and the first request
    // after that computes a new one.
    const Vector3f global = GetCachedGlobalWindVector();
    for (SpeedTreeGlobalWind& entry : m_GlobalWinds)
    {
        // The flag was set by GetWind since the last update and is cleared here, so a model nobody
        // asks for again drops to the cheaper path.
        if (entry.needsUpdate)
        {
            Aim(*entry.wind, global);
            entry.wind->Advance(true, time);
            entry.needsUpdate = false;
        }
        else
            entry.wind->AdvanceWithoutUpdate(time);
    }
    for (SpeedTreeLocalWind* local : m_LocalWinds)
    {
        if (local->needsUpdate)
        {
            Aim(local->wind,
                global + WindManager::GetInstance().ComputeWindVector(local->bounds, WindZone::kSpherical));
            local->wind.Advance(true, time);
            local->needsUpdate = false;
        }
        else
            local->wind.AdvanceWithoutUpdate(time);
    }
    m_Time = time;
}

// Chooses the model a tree draws with: its own local one, the asset's global one, or null when
// there is no wind to show. The slot belongs to the caller and must start as null; this call fills
// it when a local wind is made and clears it when that wind is dropped.
const SpeedTreeWind* SpeedTreeWindManager::GetWind(const AABB& bounds, SpeedTreeLocalWind*& slot,
                                                   const SpeedTreeWindAsset& asset)
{
    const Vector3f global = GetCachedGlobalWindVector();
    SpeedTreeGlobalWind* taking = nullptr;
    for (SpeedTreeGlobalWind& entry : m_GlobalWinds)
        if (entry.wind == asset.wind)
        {
            const SpeedTreeWind& model = *asset.wind;
            // A global model is still used after the zones go quiet, as long as it has strength
            // left or is in transition, so trees ease to rest instead of freezing.
            if (model.GetTargetStrength() != 0.0f || model.InTransition() || global != Vector3f(0.0f, 0.0f, 0.0f))
            {
                taking = &entry;
                entry.needsUpdate = true;
            }
            break;
        }
    const SpeedTreeWind* fallback = taking != nullptr ? taking->wind : nullptr;
    const Vector3f local = WindManager::GetInstance().ComputeWindVector(bounds, WindZone::kSpherical);

    if (slot == nullptr)
    {
        if (local == Vector3f(0.0f, 0.0f, 0.0f))
            return fallback;
        SpeedTreeLocalWind* made = new (m_Pool->Allocate()) SpeedTreeLocalWind();
        // Copying the whole global model lets the tree carry on from the motion it was already
        // showing. Without one, only the settings are copied and the new model is brought to the
        // current time.
        if (taking != nullptr)
            made->wind = *taking->wind;
        else
        {
            if (asset.wind != nullptr)
                made->wind.CopySettingsFrom(*asset.wind);
            made->wind.Advance(true, m_Time);
        }
        Aim(made->wind, local + global);
        // Inserted at its sorted position because DeleteLocalWind finds entries by binary search
        // on the address.
        m_LocalWinds.insert(std::lower_bound(m_LocalWinds.begin(), m_LocalWinds.end(), made), made);
        slot = made;
    }

    SpeedTreeLocalWind& own = *slot;
    // Stored on each request so that the next Update samples the spherical zones where the tree
    // stands now.
    own.bounds = bounds;
    if (own.wind.InTransition())
    {
        own.needsUpdate = true;
        return &own.wind;
    }
    // Once out of transition, direction times start strength is compared with the global wind.
    // With global (3, 0, 0), a model at (3, 0, 4) differs by 4 and is kept; one back at (3, 0, 0)
    // has nothing local left and is deleted.
    const float* direction = own.wind.GetTargetDirection();
    const float start = own.wind.GetStrengthChangeStart();
    const Vector3f aimed(direction[0] * start, direction[1] * start, direction[2] * start);
    if (Magnitude(global - aimed) <= 1e-5f)
    {
        DeleteLocalWind(slot);
        // DeleteLocalWind takes the pointer by value, so the caller's slot has to be cleared
        // separately; outside callers must do the same.
        slot = nullptr;
        return fallback;
    }
    own.needsUpdate = true;
    return &own.wind;
}

const SpeedTreeWind* SpeedTreeWindManager::TickWind(SpeedTreeWindTimes& times, SpeedTreeLocalWind*& slot,
                                                    const AABB& bounds, const SpeedTreeWindAsset& asset)
{
    const SpeedTreeWind* model = GetWind(bounds, slot, asset);
    if (model == nullptr)
    {
        times = SpeedTreeWindTimes();
        return nullptr;
    }
    // The times are worked out once per value of m_Time, so ticking a tree again in the same frame
    // leaves them unchanged.
    if (times.timeStamp != m_Time)
    {
        times.timeStamp = m_Time;
        model->ComputeOscillationTimes(times);
    }
    return model;
}

void SpeedTreeWindManager::DeleteLocalWind(SpeedTreeLocalWind* wind)
{
    if (wind == nullptr)
        return;
    auto found = std::lower_bound(m_LocalWinds.begin(), m_LocalWinds.end(), wind);
    if (found != m_LocalWinds.end() && *found == wind)
        m_LocalWinds.erase(found);
    // The object was built by placement new in pool memory, so its destructor is called by hand
    // before the block goes back.
    wind->~SpeedTreeLocalWind();
    m_Pool->Deallocate(wind);
}

void SpeedTreeWindManager::PrepareWindProperties(ShaderPropertySheet& sheet, bool globalOnly)
{
    sheet.Clear(true);
    // One float plus three vectors for billboards, or plus fifteen for full trees.
    sheet.ReservePropertyCount(globalOnly ? 4 : 16);
    sheet.SetFloat(Name(kWindEnabled), 0.0f);
    const Vector4f zero(0.0f, 0.0f, 0.0f, 0.0f);
    if (globalOnly)
        for (int property : kGlobalOnlyVectors)
            sheet.SetVector(Name(property), zero);
    else
        for (int property = kWindVector; property <= kWindFrondRipple; property++)
            sheet.SetVector(Name(property), zero);
}

void SpeedTreeWindManager::FillWindProperties(ShaderPropertySheet& sheet, bool globalOnly, const SpeedTreeWind* model,
                                              const SpeedTreeWindTimes& times)
{
    if (model == nullptr)
    {
        // A sheet already in the empty state is left untouched, which spares still trees the
        // rebuild.
        if (sheet.ComputeHash() == m_EmptyHashes[globalOnly ? 1 : 0])
            return;
        PrepareWindProperties(sheet, globalOnly);
        sheet.ComputeHash();
        return;
    }
    sheet.SetFloat(Name(kWindEnabled), 1.0f);
    if (globalOnly)
    {
        sheet.SetVector(Name(kWindVector), TableVector(*model, 0));
        sheet.SetVector(Name(kWindGlobal), TableVector(*model, 1));
        sheet.SetVector(Name(kWindBranchAdherences), TableVector(*model, 6));
        // The full layout keeps an oscillation time in this component, while billboards get 0. It
        // has to follow the SetVector above, which would overwrite it.
        SetComponent(sheet, kWindGlobal, 0, 0.0f);
    }
    else
    {
        for (int property = kWindVector; property <= kWindFrondRipple; property++)
            sheet.SetVector(Name(property), TableVector(*model, property - kWindVector));
        // The oscillation times go where the shaders read them.
        static const int kSlots[SpeedTreeWindTimes::kCount][2] = {
            {kWindGlobal, 0},      {kWindBranch, 0},      {kWindBranch, 2},      {kWindLeaf1Ripple, 0},
            {kWindLeaf1Tumble, 0}, {kWindLeaf1Twitch, 2}, {kWindLeaf2Ripple, 0}, {kWindLeaf2Tumble, 0},
            {kWindLeaf2Twitch, 2}, {kWindFrondRipple, 0}};
        // Runs after the vector loop for the same reason. For example, times[2] replaces the z
        // component of _ST_WindBranch.
        for (int i = 0; i < SpeedTreeWindTimes::kCount; i++)
            SetComponent(sheet, kSlots[i][0], kSlots[i][1], times.times[i]);
    }
    sheet.ComputeHash();
}

void SpeedTreeWindManager::FillGlobalWindOnlyPropertiesFrom(ShaderPropertySheet& destination,
                                                            const ShaderPropertySheet& source)
{
    // Preparing first leaves zeros for whatever the source lacks. It also clears the destination,
    // so the two sheets must not be the same object.
    PrepareWindProperties(destination, true);
    const int enabled = source.FindFloatPropertyIndex(Name(kWindEnabled));
    if (enabled >= 0)
        destination.SetFloat(Name(kWindEnabled), *source.GetValuePtr(enabled));
    for (int property : kGlobalOnlyVectors)
    {
        const int index = source.FindVectorPropertyIndex(Name(property));
        if (index >= 0)
        {
            const float* v = source.GetValuePtr(index);
            destination.SetVector(Name(property), Vector4f(v[0], v[1], v[2], v[3]));
        }
    }
    SetComponent(destination, kWindGlobal, 0, 0.0f);
}
