/*
 * Runs particle systems from loading and playing to culling, stopping and cleanup. One manager,
 * created in InitializeClass, lists the systems to update and holds the render fences, the seed
 * generator and the frame deltas. BeginUpdateAll refreshes transforms, orders the systems into
 * sub-emitter chains and schedules an update job for each; EndUpdateAll waits through SyncJobs,
 * finishes the step on the main thread and drops systems that are done. Between the two a job may
 * be using a system's particles and modules, so code that changes them calls SyncJobs first.
 */
#include "Runtime/ParticleSystem/ParticleSystem.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Interfaces/PlayerLoopCallbacks.h"
#include "Runtime/Jobs/JobBatchDispatcher.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleSystemGeometryJob.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemPropertyBinding.h"
#include "Runtime/ParticleSystem/ParticleSystemSubEmitters.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/Graphics/QualitySettings/QualitySettings.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

namespace particle_system_detail
{
// The shape module's mesh changed or went away: its job, which reads the sampling table, completes first.
void OnShapeMeshModified(Object* receiver, int, MessageData&)
{
    // The callback is registered for ParticleSystem receivers, which is what makes the unchecked
    // cast hold.
    ParticleSystem& system = *static_cast<ParticleSystem*>(receiver);
    system.SyncJobs(false);
    system.GetModules().shape.DidModifyMeshData();
}

void OnShapeMeshDeleted(Object* receiver, int, MessageData&)
{
    ParticleSystem& system = *static_cast<ParticleSystem*>(receiver);
    system.SyncJobs(false);
    system.GetModules().shape.DidDeleteMesh();
}

// Shared state of all systems, with a single instance in s_Manager. Most static functions return
// early while that is null, before InitializeClass.
struct ParticleSystemManager
{
    ParticleSystemManager() : activeSystems(kMemParticles)
    {
        activeSystems.reserve(32);
        // The clock counts whole seconds, so two runs started within one second get the same
        // seeds; SetSeedGeneratorSeed sets a chosen one.
        SeedFrom(uint32_t(std::time(nullptr)));
    }
    // Spreads one number over four words. The added 1 keeps the state from being all zero, where
    // Next would return 0 for good: n of 0 gives 0, 1, 1812433254 and so on.
    void SeedFrom(uint32_t n)
    {
        seed[0] = n;
        for (int i = 1; i < 4; ++i)
            seed[i] = seed[i - 1] * 1812433253u + 1u;
    }
    // An xorshift generator: the words move down one place and the new last word, mixed from the
    // oldest and the newest, is the result.
    uint32_t Next()
    {
        const uint32_t t = seed[0] ^ (seed[0] << 11);
        seed[0] = seed[1];
        seed[1] = seed[2];
        seed[2] = seed[3];
        seed[3] = seed[3] ^ (seed[3] >> 19) ^ t ^ (t >> 8);
        return seed[3];
    }
    dynamic_array<ParticleSystem*> activeSystems;
    uint32_t geometryCpuFence = 0;
    uint32_t trailGeometryCpuFence = 0;
    JobFence geometryJobFence;
    JobFence trailGeometryJobFence;
    uint32_t seed[4];
    // Both stay at 1 until BeginUpdateAll reads the time manager. SyncJobs takes a delta of 0 as a
    // frame in which nothing moves.
    float frameDeltaTime = 1.0f;
    float frameUnscaledDeltaTime = 1.0f;
};

ParticleSystemManager* s_Manager = nullptr;
bool s_CustomLightsRegistered = false;

// Runs a whole update at once, so after a load the transforms are current and no update job of a
// listed system is left running.
void CleanupAfterLoad()
{
    ParticleSystem::BeginUpdateAll();
    ParticleSystem::EndUpdateAll();
}

double Now()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? double(time->GetCurTime()) : 0.0;
}

float FrameDelta(bool unscaled)
{
    if (s_Manager == nullptr)
        return 0.0f;
    return unscaled ? s_Manager->frameUnscaledDeltaTime : s_Manager->frameDeltaTime;
}
} // namespace particle_system_detail

using namespace particle_system_detail;

// The count kept in the particle store covers the modules too: the last holder deletes both, so a
// job that still holds a reference can outlive the system.
void ReleaseParticleStore(ParticleSystemParticles* store, ParticleSystemModules* modules)
{
    if (store->AddRef(-1) != 0)
        return;
    // Copied out first, because the label lives in the store that is deleted below.
    const MemLabelId label = store->label;
    ORRERY_DELETE(modules, label);
    ORRERY_DELETE(store, label);
}

ParticleSystem::ParticleSystem(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_LastCollisionQuality(0), m_RayBudgetInterval(0), m_RayBudgetCountdown(0), m_RayBudget(0),
      m_ManagerIndex(-1), m_JobScheduled(false)
{
    m_State = ORRERY_NEW_ALIGNED(ParticleSystemState, label, 16)(label);
    m_ReadOnlyState = ORRERY_NEW_ALIGNED(ParticleSystemReadOnlyState, label, 16)(label);
    m_Modules = ORRERY_NEW_ALIGNED(ParticleSystemModules, label, 16)(label);
    m_Particles = ORRERY_NEW_ALIGNED(ParticleSystemParticles, label, 16)(label);
}

ParticleSystem::~ParticleSystem()
{
    // Waits for the job, which uses the blocks freed below, but does not call SyncJobs: that would
    // also run Update2 on a system being destroyed.
    if (m_JobScheduled)
        CompleteFenceInternal(m_UpdateJobFence);
    RemoveFromManager();
    ReleaseBlocks();
}

// The two state blocks belong to this system alone and go at once; particles and modules go with
// their last reference.
void ParticleSystem::ReleaseBlocks()
{
    const MemLabelId label = GetMemoryLabel();
    ORRERY_DELETE(m_State, label);
    ORRERY_DELETE(m_ReadOnlyState, label);
    ReleaseParticleStore(m_Particles, m_Modules);
    m_Particles = nullptr;
    m_Modules = nullptr;
}

void ParticleSystem::InitializeClass()
{
    // Data saved with the field name "speed" is read into simulationSpeed.
    RegisterAllowNameConversion("ParticleSystem", "speed", "simulationSpeed");
    MessageHandler::Get().RegisterMessageCallback(TypeOf<ParticleSystem>(), kDidModifyMesh, &OnShapeMeshModified,
                                                  nullptr);
    MessageHandler::Get().RegisterMessageCallback(TypeOf<ParticleSystem>(), kDidDeleteMesh, &OnShapeMeshDeleted,
                                                  nullptr);
    s_Manager = ORRERY_NEW_ALIGNED(ParticleSystemManager, kMemParticles, 16)();
    ParticleSystemPropertyBinding::InitializeParticleSystemAnimationBindingInterface();
    gPlayerLoopCallbacks.PreLateUpdate.ParticleSystemBeginUpdateAll = &ParticleSystem::BeginUpdateAll;
    gPlayerLoopCallbacks.PostLateUpdate.ParticleSystemEndUpdateAll = &ParticleSystem::EndUpdateAll;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    // Unregistering first keeps the callback from being listed twice if this runs again.
    callbacks.cleanupAfterLoad.Unregister(&CleanupAfterLoad);
    if (!callbacks.cleanupAfterLoad.Register(&CleanupAfterLoad))
        ErrorString("Callback registration failed. Increase kMaxCallback.");
    callbacks.rendererCullingType8.Unregister(&ParticleSystem::RendererCullingOutputReady);
    callbacks.rendererCullingType8.Register(&ParticleSystem::RendererCullingOutputReady);
}

void ParticleSystem::CleanupClass()
{
    gPlayerLoopCallbacks.PreLateUpdate.ParticleSystemBeginUpdateAll = nullptr;
    gPlayerLoopCallbacks.PostLateUpdate.ParticleSystemEndUpdateAll = nullptr;
    GlobalCallbacks::Get().cleanupAfterLoad.Unregister(&CleanupAfterLoad);
    GlobalCallbacks::Get().rendererCullingType8.Unregister(&ParticleSystem::RendererCullingOutputReady);
    if (s_CustomLightsRegistered)
        GlobalCallbacks::Get().addCustomLights.Unregister(&ParticleSystem::AddCustomLights);
    s_CustomLightsRegistered = false;
    if (s_Manager != nullptr)
    {
        // The fences are dropped without waiting, so the geometry jobs must be over before this is
        // called.
        ClearFenceWithoutSync(s_Manager->geometryJobFence);
        ClearFenceWithoutSync(s_Manager->trailGeometryJobFence);
    }
    ORRERY_DELETE(s_Manager, kMemParticles);
    ParticleSystemPropertyBinding::CleanupParticleSystemAnimationBindingInterface();
}

template <class TransferFunction> void ParticleSystem::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    // Kept from before the read, so that a changed scaling mode can mark the transform data as out
    // of date.
    const int oldScalingMode = m_ReadOnlyState->scalingMode;
    m_ReadOnlyState->Transfer(transfer);
    m_Modules->Transfer(transfer);
    if (transfer.IsReading())
    {
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        {
            const float legacy = m_Modules->initial.legacyInheritVelocity;
            // Up to version 1 the inherited velocity was a number in the initial module. A
            // positive one becomes a constant curve in the module that now handles it, which is
            // switched on.
            if (transfer.IsVersionSmallerOrEqual(1) && legacy > 0.0f)
            {
                m_Modules->inheritVelocity.SetEnabled(true);
                m_Modules->inheritVelocity.curve.GetWritable().Reset(kMinMaxStateScalar, legacy);
                m_Modules->inheritVelocity.curve.Clamp();
            }
        }
        // The next restart decides whether the loaded settings allow procedural mode.
        m_State->invalidateProcedural = false;
        if (oldScalingMode != m_ReadOnlyState->scalingMode)
            m_State->transformDirty = true;
    }
}

size_t ParticleSystem::GetParticleCount() const
{
    return m_Particles->array_size();
}

// A disabled module counts as a 1 by 1 sheet, so callers can divide by the result.
void ParticleSystem::GetNumTiles(int& x, int& y) const
{
    const UVModule& uv = m_Modules->uv;
    x = uv.GetEnabled() ? uv.tilesX.Get() : 1;
    y = uv.GetEnabled() ? uv.tilesY.Get() : 1;
}

void ParticleSystem::SetUsesAxisOfRotation()
{
    if (!m_Particles->usesAxisOfRotation)
        m_Particles->SetUsesAxisOfRotation();
}

// Goes down only through children that have a particle system themselves: one that sits below a
// plain object is not reached.
void ParticleSystem::SetPlayOnAwakeDirectChildren(ParticleSystem& system, bool playOnAwake)
{
    system.m_ReadOnlyState->playOnAwake = playOnAwake;
    Transform* transform = system.GetGameObjectPtr() != nullptr ? system.QueryComponent<Transform>() : nullptr;
    if (transform == nullptr)
        return;
    for (int i = 0; i < transform->GetChildrenCount(); ++i)
        if (ParticleSystem* child = transform->GetChild(i).GetGameObject().QueryComponent<ParticleSystem>())
            SetPlayOnAwakeDirectChildren(*child, playOnAwake);
}

// Changes the constant only; the curve's mode and its minimum stay as they are.
void ParticleSystem::SetStartDelay(float value)
{
    MinMaxCurve& delay = m_ReadOnlyState->startDelay.GetWritable();
    delay.scalar = value;
    m_ReadOnlyState->startDelay.Clamp();
}

// Depends on the random seed alone, so a system with a fixed seed waits the same time at every
// start.
float ParticleSystem::StartDelayForSeed() const
{
    return m_ReadOnlyState->startDelay.Get().Evaluate(0.0f, GenerateRandom(m_ReadOnlyState->randomSeed));
}

// The modules derive their random state from randomSeed, so a new seed has to be in place before
// this call.
void ParticleSystem::ResetSeeds()
{
    m_Modules->initial.ResetSeed(*m_ReadOnlyState);
    m_Modules->force.ResetSeed(*m_ReadOnlyState);
    m_Modules->shape.ResetSeed(*m_ReadOnlyState);
    m_Modules->noise.ResetScroll();
    m_Modules->collision.ResetSeed(m_ReadOnlyState->randomSeed);
    m_Modules->lights.ResetSeed(*m_ReadOnlyState);
}

void ParticleSystem::SetSeedGeneratorSeed(uint32_t seed)
{
    if (s_Manager != nullptr)
        s_Manager->SeedFrom(seed);
}

uint32_t ParticleSystem::NextAutomaticSeed()
{
    return s_Manager != nullptr ? s_Manager->Next() : 0u;
}

int ParticleSystem::GetActiveSystemCount()
{
    return s_Manager != nullptr ? int(s_Manager->activeSystems.size()) : 0;
}

// No checks here: the manager must exist and index must be below GetActiveSystemCount.
ParticleSystem* ParticleSystem::GetActiveSystem(int index)
{
    return s_Manager->activeSystems[index];
}

// Does nothing for a system already listed. m_ManagerIndex is its place in the list, or -1 when it
// is not there.
void ParticleSystem::AddToManager()
{
    if (m_ManagerIndex >= 0 || s_Manager == nullptr)
        return;
    m_ManagerIndex = int32_t(s_Manager->activeSystems.size());
    s_Manager->activeSystems.push_back(this);
}

// Fills the gap with the last entry, so removal takes constant time but changes the order: taking
// A from A, B, C leaves C, B. A loop that removes entries must look at the same index again.
void ParticleSystem::RemoveFromManager()
{
    if (m_ManagerIndex < 0 || s_Manager == nullptr)
        return;
    dynamic_array<ParticleSystem*>& list = s_Manager->activeSystems;
    const int index = m_ManagerIndex;
    m_ManagerIndex = -1;
    ParticleSystem* last = list.back();
    if (last != this)
    {
        list[index] = last;
        last->m_ManagerIndex = index;
    }
    list.pop_back();
}

void ParticleSystem::UpdateTransformData()
{
    Transform* transform = GetGameObjectPtr() != nullptr ? QueryComponent<Transform>() : nullptr;
    UpdateLocalToWorldMatrixAndScales(transform, false);
}

// Derives the matrices and scales the simulation uses from the transform. A late call refreshes
// latestLocalToWorld but keeps localToWorld, so the two can differ by the movement in between.
// Without a transform everything is identity.
void ParticleSystem::UpdateLocalToWorldMatrixAndScales(const Transform* transform, bool late)
{
    ParticleSystemState& state = *m_State;
    const ParticleSystemReadOnlyState& settings = *m_ReadOnlyState;
    Matrix4x4f world, noScale;
    world.SetIdentity();
    noScale.SetIdentity();
    Vector3f lossy(1.0f, 1.0f, 1.0f), local(1.0f, 1.0f, 1.0f);
    Quaternionf rotation = Quaternionf::identity(), localRotation = Quaternionf::identity();
    if (transform != nullptr)
    {
        world = transform->GetLocalToWorldMatrix();
        noScale = transform->GetLocalToWorldMatrixNoScale();
        lossy = transform->GetWorldScaleLossy();
        local = transform->GetLocalScale();
        rotation = transform->GetRotation();
        localRotation = transform->GetLocalRotation();
    }
    switch (settings.scalingMode)
    {
    // The full matrix with the parents' scales; the emitter gets no extra scale because the matrix
    // already has it.
    case 0: // hierarchy
        state.emitterScale = Vector3f(1.0f, 1.0f, 1.0f);
        state.latestLocalToWorld = world;
        state.particleScale = lossy;
        break;
    // Only the object's own scale counts, put back onto a matrix without scale.
    case 1: // local
        state.particleScale = local;
        state.emitterScale = Vector3f(1.0f, 1.0f, 1.0f);
        state.latestLocalToWorld = noScale;
        state.latestLocalToWorld.Scale(local);
        break;
    // The scale goes to the emitter shape alone: the matrix has none and the particles keep their
    // size.
    default: // shape
        state.particleScale = Vector3f(1.0f, 1.0f, 1.0f);
        state.latestLocalToWorld = noScale;
        state.emitterScale = lossy;
        break;
    }
    state.emitterRotation = rotation;
    state.emitterMatrix = state.latestLocalToWorld;
    // In a custom space the particles live relative to another transform, so emitterMatrix takes
    // emitter coordinates into that space. With the space at x 10 and the emitter at x 12, both
    // unrotated, its offset is 2. A missing transform acts as identity.
    if (settings.moveWithTransform == kSimulationSpaceCustom)
    {
        Matrix4x4f custom;
        custom.SetIdentity();
        if (const Transform* space = settings.moveWithCustomTransform)
            custom = space->GetLocalToWorldMatrix();
        Matrix4x4f inverse;
        InvertMatrix4x4_General3D(custom.GetPtr(), inverse.GetPtr());
        inverse *= state.latestLocalToWorld;
        state.emitterMatrix = inverse;
        state.latestLocalToWorld = custom;
    }
    QuaternionToMatrix(localRotation, state.localRotation);
    if (!late)
        state.localToWorld = state.latestLocalToWorld;
    // Inverts localToWorld and not the latest matrix, so the pair stays matched after a late call
    // as well.
    InvertMatrix4x4_General3D(state.localToWorld.GetPtr(), state.worldToLocal.GetPtr());
}

// Finds a box for every position particles could reach from the settings alone, so it does not
// depend on how many are alive. It starts with the launch, then adds gravity, velocity and force;
// UpdateBounds adds the size margin.
void ParticleSystem::CalculateProceduralBounds(Vector3f& lo, Vector3f& hi) const
{
    const ParticleSystemModules& modules = *m_Modules;
    const ParticleSystemState& state = *m_State;
    const float lifetime = modules.initial.startLifetime.Get().FindMinMax().y;
    const Vector2f speed = modules.initial.startSpeed.Get().FindMinMax();
    const float nearest = speed.x * lifetime, farthest = speed.y * lifetime;
    // Launch runs along z, and the box always takes in the origin. Speeds from -1 to 5 with a
    // lifetime of 2 give z from -2 to 10.
    MinMaxAABB box(Vector3f(0.0f, 0.0f, std::min(0.0f, nearest)), Vector3f(0.0f, 0.0f, std::max(0.0f, farthest)));
    if (modules.shape.GetEnabled())
        modules.shape.CalculateProceduralBounds(box, state.emitterScale, Vector2f(nearest, farthest));
    // Distance fallen in the longest life, half g times t squared: 9.81 for 2 seconds at modifier
    // 1 is 19.62.
    Vector3f fall = modules.initial.GetGravity(*m_ReadOnlyState, state) *
                    (0.5f * lifetime * lifetime * modules.initial.gravityModifier.Get().scalar);
    // Gravity is turned into simulation axes before it is added, unless those are the world's
    // already.
    if (m_ReadOnlyState->moveWithTransform != kSimulationSpaceWorld)
        fall = state.worldToLocal.MultiplyVector3(fall);
    // Young particles have hardly fallen, so the fall pushes out the side it points to and leaves
    // the other where it was.
    lo = box.GetMin() + Vector3f(std::min(fall.x, 0.0f), std::min(fall.y, 0.0f), std::min(fall.z, 0.0f));
    hi = box.GetMax() + Vector3f(std::max(fall.x, 0.0f), std::max(fall.y, 0.0f), std::max(fall.z, 0.0f));
    // Adds a displacement box without giving up the space already covered: -1 to 1 widened by 2 to
    // 3 becomes -1 to 4, not 1 to 4.
    const auto widen = [&lo, &hi](const MinMaxAABB& e)
    {
        const Vector3f a = lo + e.GetMin(), b = hi + e.GetMax();
        lo = Vector3f(std::min(lo.x, a.x), std::min(lo.y, a.y), std::min(lo.z, a.z));
        hi = Vector3f(std::max(hi.x, b.x), std::max(hi.y, b.y), std::max(hi.z, b.z));
    };
    MinMaxAABB extra;
    if (modules.velocity.GetEnabled())
    {
        modules.velocity.CalculateProceduralBounds(extra, state.worldToLocal, lifetime);
        widen(extra);
    }
    if (modules.force.GetEnabled())
    {
        modules.force.CalculateProceduralBounds(extra, state.worldToLocal, lifetime);
        widen(extra);
    }
}

void ParticleSystem::UpdateBounds()
{
    ParticleSystemParticles& store = *m_Particles;
    ParticleSystemState& state = *m_State;
    const ParticleSystemModules& modules = *m_Modules;
    const size_t count = store.array_size();
    const bool world = m_ReadOnlyState->moveWithTransform == kSimulationSpaceWorld;
    Vector3f lo, hi;
    const bool procedural = state.supportsProcedural && !state.invalidateProcedural;
    if (procedural)
        CalculateProceduralBounds(lo, hi);
    else if (count == 0)
    {
        // No particles: a tiny box at the emitter in world space, or at the origin of the
        // simulation space. It gets no size margin.
        const Vector3f c = world ? state.localToWorld.GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
        const Vector3f e(0.00001f, 0.00001f, 0.00001f);
        lo = c - e;
        hi = c + e;
    }
    else
        lo = hi = Vector3f(store.position.x[0], store.position.y[0], store.position.z[0]);
    if (count != 0 || procedural)
    {
        // Particle 0 has already set lo and hi, so the loop starts at 1. Procedural bounds skip
        // it.
        for (size_t i = 1; i < count && !procedural; ++i)
        {
            const Vector3f p(store.position.x[i], store.position.y[i], store.position.z[i]);
            lo = Vector3f(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
            hi = Vector3f(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
        }
        // The size margin: half the diagonal of the largest start size, rounded up.
        const InitialModule& initial = modules.initial;
        float size = initial.startSize.Get().FindMinMax().y;
        if (store.uses3DSize)
            size = std::max(size,
                            std::max(initial.startSizeY.Get().FindMinMax().y, initial.startSizeZ.Get().FindMinMax().y));
        size *= 0.71f;
        // The padding is a lower limit on the margin, so tiny particles cannot take it below that.
        size = std::max(size, state.minBoundsPadding);
        if (modules.lights.GetEnabled())
            size *= std::max(modules.lights.GetCachedRange() * modules.lights.rangeCurve.Get().scalar, 1.0f);
        // World space positions are never scaled afterwards, so the particle scale goes in here.
        // Other boxes get their scale from localToWorld in CalculateWorldBounds.
        if (world)
            size *= std::max(state.particleScale.x, std::max(state.particleScale.y, state.particleScale.z));
        const Vector3f margin(size, size, size);
        lo = lo - margin;
        hi = hi + margin;
    }
    state.bounds[0] = lo.x, state.bounds[1] = lo.y, state.bounds[2] = lo.z;
    state.bounds[3] = hi.x, state.bounds[4] = hi.y, state.bounds[5] = hi.z;
}

// Turns the stored corners into centre and half size, -1 to 3 becoming centre 1 and extent 2, and
// takes the box to world space unless the simulation runs there.
AABB ParticleSystem::CalculateWorldBounds() const
{
    const float* b = m_State->bounds;
    const AABB local(Vector3f((b[0] + b[3]) * 0.5f, (b[1] + b[4]) * 0.5f, (b[2] + b[5]) * 0.5f),
                     Vector3f((b[3] - b[0]) * 0.5f, (b[4] - b[1]) * 0.5f, (b[5] - b[2]) * 0.5f));
    if (m_ReadOnlyState->moveWithTransform == kSimulationSpaceWorld)
        return local;
    AABB out;
    TransformAABB(local, m_State->localToWorld, out);
    return out;
}

// Starts the system afresh when needRestart is set, and otherwise carries on from the current
// playback time. autoPrewarm must be false when Simulate calls this, because prewarming itself
// goes through Simulate.
void ParticleSystem::Play(bool autoPrewarm)
{
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive())
        return;
    ReserveParticleMemory();
    ParticleSystemState& state = *m_State;
    ParticleSystemReadOnlyState& settings = *m_ReadOnlyState;
    // A sub-emitter is only listed and given a seed; the steps below for its own emission, delay
    // and bounds are left out.
    if (state.isSubEmitter)
    {
        if (state.playState == 1)
            return;
        state.playState = 1;
        state.needRestart = true;
        AddToManager();
        if (settings.autoRandomSeed)
            settings.randomSeed = NextAutomaticSeed();
        return;
    }
    if (state.needRestart)
    {
        // Drawn before the emission state, the module seeds and the start delay, which are all
        // derived from it.
        if (settings.autoRandomSeed)
            settings.randomSeed = NextAutomaticSeed();
        state.playbackTime = 0.0f;
        state.playState = 1;
        state.numLoops = 0;
        state.invalidateProcedural = state.keep3DRotation = state.keep3DSize = false;
        state.supportsProcedural = DetermineSupportsProcedural();
        state.accumulatedDt = 0.0f;
        state.emissionState.Clear(settings.randomSeed);
        ResetSeeds();
        if (settings.prewarm)
        {
            // Simulate calls Play(false), so this does not recurse again. It leaves the system
            // paused and unlisted with needRestart cleared; the lines below set it playing and
            // list it.
            if (autoPrewarm && settings.looping)
                Simulate(0.0f, kSimulateUseFixedTimeStep | kSimulateRestart);
        }
        else
            state.delayRemaining = StartDelayForSeed();
    }
    state.playState = 1;
    state.stopEmitting = false;
    state.firstUpdate = true;
    UpdateTransformData();
    // needRestart is still set for a fresh start that did not prewarm. Procedural bounds need no
    // particles, so they can be ready before the first update.
    if (state.needRestart && state.supportsProcedural && !state.invalidateProcedural)
        UpdateBounds();
    AddToManager();
}

// Living particles finish their lives unless the behaviour asks for a clear. With no particles and
// nothing in the emit replay there is nothing to wait for, so it is cleared at once.
void ParticleSystem::Stop(ParticleSystemStopBehavior behavior)
{
    ParticleSystemState& state = *m_State;
    state.needRestart = true;
    state.stopEmitting = true;
    state.stopTime = Now();
    if (behavior == kParticleSystemStopEmittingAndClear || (GetParticleCount() == 0 && state.emitReplay.empty()))
        Clear();
}

void ParticleSystem::ClearBuffers()
{
    m_Particles->array_resize(0);
    m_Particles->triggerEvents.Clear();
    // The inside bits are kept only while trigger events are in use.
    if (m_Particles->usesTriggerEvents)
        m_Particles->insideTrigger.resize(0);
    m_State->emitReplay.resize_buffer(0);
    m_State->cullTime = 0.0;
    m_State->stopTime = 0.0;
}

// On a system that still emits this removes the particles and it plays on; only one that stopped
// emitting becomes fully stopped.
void ParticleSystem::Clear()
{
    ClearBuffers();
    if (m_State->stopEmitting)
    {
        m_State->playState = 0;
        m_Modules->lights.ResetUsedLightsCache();
    }
    UpdateBounds();
}

// Moves the system by t, from where it is or from a fresh start, and leaves it paused and out of
// the manager's list, so the frame update does not move it further until Play or KeepUpdating
// lists it.
void ParticleSystem::Simulate(float t, uint32_t flags)
{
    ParticleSystemState& state = *m_State;
    if ((flags & kSimulateRestart) == 0)
    {
        state.playState = 1;
        Update(*this, t, flags & kSimulateUseFixedTimeStep, 0);
    }
    else
    {
        ResetSeeds();
        // Both flags are needed by the next calls: stopEmitting lets Clear reset the play state,
        // and needRestart makes Play take its fresh start.
        state.needRestart = state.stopEmitting = true;
        state.stopTime = Now();
        Clear();
        Play(false);
        // A looping system with time to simulate is first brought to its state at time 0 and then
        // run for t. Otherwise t goes straight into the start parameters.
        const bool direct = t == 0.0f || !m_ReadOnlyState->looping;
        float input = 0.0f;
        if (direct)
        {
            input = t;
            if (state.playbackTime == 0.0f)
                ApplyStartDelay(state.delayRemaining, input);
        }
        float prewarmTime = 0.0f;
        // Nothing would be alive at that time, or the times are too large to step; the system ends
        // up cleared and stopped, not paused.
        if (!ComputePrewarmStartParameters(prewarmTime, input))
        {
            state.needRestart = state.stopEmitting = true;
            state.stopTime = Now();
            Clear();
            return;
        }
        const bool procedural = state.supportsProcedural && !state.invalidateProcedural;
        Update(*this, prewarmTime, kUpdateUseFixedTimeStep | (procedural ? uint32_t(kUpdateProcedural) : 0u), 0);
        if (!direct)
            Update(*this, t, kUpdateUseFixedTimeStep, 0);
    }
    state.playState = 2;
    state.needRestart = false;
    RemoveFromManager();
}

// Works out where to start so that only the last lifetime has to be simulated, as older particles
// would be dead by t. With t 10.1, a life of 3 and a step of 0.25, r is 0.1, start is 7 and
// prewarmTime 3.1. Also sets the playback time and the emission remainder for that start.
bool ParticleSystem::ComputePrewarmStartParameters(float& prewarmTime, float t)
{
    ParticleSystemReadOnlyState& settings = *m_ReadOnlyState;
    TimeManager* time = GetTimeManagerPtr();
    const float fixedStep = time != nullptr ? time->GetFixedDeltaTime() : 0.02f;
    const float duration = settings.lengthInSec;
    const float lifetime = m_Modules->initial.startLifetime.Get().FindMinMax().y;
    // A system that does not loop has lost its last particle by then: duration 5 and lifetime 2
    // leave nothing at 8.
    if (!settings.looping && lifetime + duration < t)
        return false;
    // Particles of sub-emitters can outlive those that spawned them, so the longest chain counts
    // too.
    const float chains = m_Modules->sub.GetEnabled() ? CalculateSubEmitterMaximumLifeTime(lifetime) : 0.0f;
    const float life = std::max(lifetime, chains);
    const float r = std::fmod(t, fixedStep);
    float start = t - life - r;
    prewarmTime = r + life;
    // Without prewarm there is no time before 0, so neither the start nor the simulated span may
    // reach back past it.
    if (!settings.prewarm)
    {
        start = std::max(start, 0.0f);
        prewarmTime = std::min(prewarmTime, t);
    }
    // Given as input time: at speed 2, 3 simulated seconds take 1.5. The lower limit keeps a speed
    // of 0 from dividing by zero.
    prewarmTime /= std::max(settings.simulationSpeed.Get(), 0.001f);
    // Moves a negative start up by whole loops: -3 with a duration of 5 becomes 2.
    const float wrapped = start < 0.0f ? start + duration * std::ceil(-start / duration) : start;
    const float end = std::fabs(start) + wrapped;
    m_State->playbackTime = std::fmod(wrapped, duration);
    ParticleSystemEmissionState local;
    local.Clear(settings.randomSeed);
    // If adding the step no longer changes the time, the loop below would never end: 0.02 added to
    // 1000000 is lost in a float. Written as a negation so that NaN ends up here as well.
    if (!(fixedStep + end > end && fixedStep + wrapped > wrapped))
    {
        ErrorStringObject("Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is "
                          "likely a too large value.",
                          GetInstanceID());
        return false;
    }
    bool replayed = false;
    // Replays emission over a span as long as the distance of start from 0. The small tolerance
    // prevents an extra step from rounding.
    for (float c = wrapped; c + 0.0001f < end;)
    {
        const float a = c;
        c = a + fixedStep;
        if (m_Modules->emission.GetEnabled())
        {
            // The number of particles is thrown away; what matters is the fraction left over in
            // the local accumulator.
            uint64_t ignored = 0;
            EmissionModule::EmitOverDistance(local, m_Modules->emission.data, Vector3f(0.0f, 0.0f, 0.0f),
                                             std::fmod(a, duration), fixedStep, duration);
            EmissionModule::EmitOverTime(local, ignored, m_Modules->emission.data, std::fmod(a, duration),
                                         std::fmod(c, duration), duration);
            replayed = true;
        }
    }
    const float v = replayed ? local.toEmitAccumulator : 0.0f;
    // After a start at or past 0 the remainder carries on; before 0 the replay measured the time
    // back from 0, so the complement is used: 0.3 becomes 0.7001. The small extra keeps an
    // emission that is just due from being missed.
    m_State->emissionState.toEmitAccumulator = start >= 0.0f ? v + 0.0001f : (1.0f - v) + 0.0001f;
    return true;
}

// Judges by the clock, since a culled system is not updated. Culled at time 10 with playback 2,
// length 5 and lifetime 1, one that does not loop is over after time 14. One that was stopped is
// over a lifetime after the stop.
bool ParticleSystem::CulledSystemIsStillPlaying(double time) const
{
    const ParticleSystemState& state = *m_State;
    const float lifetime = m_Modules->initial.startLifetime.Get().scalar;
    if (!m_ReadOnlyState->looping &&
        (time - state.cullTime) + state.playbackTime > double(m_ReadOnlyState->lengthInSec.Get() + lifetime))
        return false;
    if (state.stopEmitting && time - state.stopTime > double(lifetime))
        return false;
    return true;
}

// While culled the play state is frozen, so the clock has to agree that the system would still be
// running.
bool ParticleSystem::IsPlaying() const
{
    if (m_State->culled)
        return CulledSystemIsStillPlaying(Now()) && m_State->playState == 1;
    return m_State->playState == 1;
}

bool ParticleSystem::IsStopped() const
{
    if (m_State->culled)
        return !CulledSystemIsStillPlaying(Now()) || m_State->playState == 0;
    return m_State->playState == 0;
}

// Lists a system again so that its particles go on ageing. One that was not playing is set to play
// without emitting, so it does not start to spawn by itself.
void ParticleSystem::KeepUpdating()
{
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive())
        return;
    if (!IsPlaying())
    {
        m_State->playState = 1;
        m_State->stopEmitting = true;
    }
    AddToManager();
}

void ParticleSystem::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Nothing is reset or played for these two modes, or for a system without an active game
    // object.
    if (int(mode) == 16 || mode == kDefaultAwakeFromLoad || GetGameObjectPtr() == nullptr ||
        !GetGameObject().IsActive())
        return;
    m_Modules->initial.ResetSeed(*m_ReadOnlyState);
    m_Modules->force.AwakeFromLoad(*m_ReadOnlyState);
    m_Modules->shape.AwakeFromLoad(this, *m_ReadOnlyState);
    m_Modules->noise.AwakeFromLoad();
    m_Modules->collision.AwakeFromLoad(m_ReadOnlyState->randomSeed);
    m_Modules->lights.AwakeFromLoad(*m_ReadOnlyState);
    m_State->minBoundsPadding = 0.0f;
    m_State->invalidateProcedural = m_State->keep3DRotation = m_State->keep3DSize = false;
    if (IsWorldPlaying() && m_ReadOnlyState->playOnAwake)
        Play(true);
    // Also lists a system that holds particles or was playing without having gone through Play.
    if (GetParticleCount() != 0 || IsPlaying())
        AddToManager();
}

void ParticleSystem::CheckConsistency()
{
    // Comes first, since the emission check below uses the length it may correct.
    m_ReadOnlyState->CheckConsistency();
    m_Modules->emission.CheckConsistency(m_ReadOnlyState->lengthInSec);
    m_Modules->shape.CheckConsistency();
    m_Modules->uv.CheckConsistency();
}

void ParticleSystem::SmartReset()
{
    m_ReadOnlyState->Reset();
    // Drawn after Reset, so that the new seed is the one that stays.
    m_ReadOnlyState->randomSeed = NextAutomaticSeed();
    m_Modules->initial.Reset();
    m_Modules->shape.Reset();
    m_Modules->emission.Reset();
    m_Modules->lights.Reset();
}

void ParticleSystem::Deactivate(DeactivateOperation)
{
    // The job and the render jobs may be using the particles, so they finish before Clear empties
    // the store.
    SyncJobs(true);
    m_State->needRestart = m_State->stopEmitting = true;
    m_State->stopTime = Now();
    Clear();
    RemoveFromManager();
}

void ParticleSystem::MainThreadCleanup()
{
    // Lights and shape release what they hold below, so the jobs that may read it have to end
    // first.
    SyncJobs(true);
    m_Modules->lights.MainThreadCleanup();
    m_Modules->shape.MainThreadCleanup();
    Super::MainThreadCleanup();
}

namespace particle_system_detail
{
// What one update job needs, copied on the main thread. BeginUpdateAll allocates a block for each
// job and UpdateFunction deletes it when the job is done.
struct FrameData
{
    ParticleSystemUpdateData update;
    float dt;
    int rayBudget;
};
} // namespace particle_system_detail

void ParticleSystem::UpdateFunction(void* userData)
{
    FrameData* frame = static_cast<FrameData*>(userData);
    Update1b(frame->update, frame->dt, 0, frame->rayBudget);
    ORRERY_DELETE(frame, kMemTempJobAlloc);
}

// Waits for the geometry jobs, which read the particles, so that the particles can be changed
// afterwards.
void ParticleSystem::SyncRenderJobs()
{
    if (s_Manager == nullptr)
        return;
    // The geometry jobs of the renderer record these; until then they stay empty.
    s_Manager->geometryCpuFence = 0;
    CompleteFenceInternal(s_Manager->geometryJobFence);
    s_Manager->trailGeometryCpuFence = 0;
    CompleteFenceInternal(s_Manager->trailGeometryJobFence);
}

void ParticleSystem::RendererCullingOutputReady(BaseRenderer** renderers, size_t count,
                                                const ScriptableCullingParameters& parameters,
                                                const Matrix4x4f& worldToView)
{
    ParticleSystemGeometryJob::ScheduleJobs(renderers, count, parameters, worldToView);
}

void ParticleSystem::OnGeometryJobsScheduled(uint32_t cpuFence)
{
    if (s_Manager != nullptr)
        s_Manager->geometryCpuFence = cpuFence;
}

void ParticleSystem::OnTrailGeometryJobsScheduled(uint32_t cpuFence)
{
    if (s_Manager != nullptr)
        s_Manager->trailGeometryCpuFence = cpuFence;
}

void ParticleSystem::OnGeometryJobsScheduledRenderThread(const JobFence& fence)
{
    if (s_Manager == nullptr)
        return;
    // The old fence is replaced without waiting for it, so SyncRenderJobs waits for the newest
    // one.
    ClearFenceWithoutSync(s_Manager->geometryJobFence);
    s_Manager->geometryJobFence = fence;
}

void ParticleSystem::OnTrailGeometryJobsScheduledRenderThread(const JobFence& fence)
{
    if (s_Manager == nullptr)
        return;
    ClearFenceWithoutSync(s_Manager->trailGeometryJobFence);
    s_Manager->trailGeometryJobFence = fence;
}

// Works out colours and frames for drawing without changing the stored particles. A null buffer
// means that value is not wanted.
void ParticleSystem::UpdateModulesNonIncremental(const ParticleSystemModules& modules,
                                                 const ParticleSystemParticles& particles,
                                                 ParticleSystemParticlesTempData& temp)
{
    const size_t n = std::min(particles.array_size(), temp.count);
    if (temp.colors != nullptr && n != 0)
    {
        std::memcpy(temp.colors, particles.color.data(), n * sizeof(ColorRGBA32));
        if (modules.color.GetEnabled())
            modules.color.Update(particles, temp.colors);
        // Works on the colours the previous module has just written, so the order of the two
        // matters.
        if (modules.colorBySpeed.GetEnabled())
            modules.colorBySpeed.Update(particles, temp.colors);
    }
    if (temp.uvFrames != nullptr && n != 0)
        modules.uv.Update(particles, temp.uvFrames);
}

// Takes the system out of the updates and notes the time, from which RendererBecameVisible works
// out how much to catch up.
void ParticleSystem::Cull()
{
    if (!IsWorldPlaying())
        return;
    m_State->culled = true;
    m_State->cullTime = Now();
    RemoveFromManager();
}

void ParticleSystem::RendererBecameInvisible()
{
    const ParticleSystemRenderer* renderer =
        GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<ParticleSystemRenderer>() : nullptr;
    // Systems that cannot run procedurally are not culled and go on updating while unseen.
    if (renderer != nullptr && renderer->GetSceneHandle() != -1 && !m_State->culled && m_State->supportsProcedural)
        Cull();
}

// Catches up on the time spent culled. Emission stopped in that time splits it in two: culled at
// 10, stopped at 13 and seen again at 15, it runs 3 seconds with emission and 2 without.
void ParticleSystem::RendererBecameVisible()
{
    ParticleSystemState& state = *m_State;
    if (!state.culled)
        return;
    // Cleared first, so IsPlaying below looks at the stored play state alone.
    state.culled = false;
    if (!IsPlaying() || !IsWorldPlaying())
        return;
    const double now = Now();
    const float length = m_ReadOnlyState->lengthInSec;
    const bool looping = m_ReadOnlyState->looping;
    // cullTime is still the old one, so this tells whether the system would have ended while
    // unseen.
    if (!CulledSystemIsStillPlaying(now))
    {
        state.needRestart = state.stopEmitting = true;
        state.stopTime = now;
        Clear();
        return;
    }
    const double elapsed = now - state.cullTime;
    const bool saved = state.stopEmitting;
    const double stopped = state.stopTime;
    if (stopped > state.cullTime)
    {
        state.stopEmitting = false;
        float a = float(stopped - state.cullTime);
        if (looping)
            a = std::fmod(a, length);
        Simulate(a, kSimulateUseFixedTimeStep);
        state.stopEmitting = true;
        float b = float(elapsed) - a;
        if (looping)
            b = std::fmod(b, length);
        Simulate(b, kSimulateUseFixedTimeStep);
    }
    else if (elapsed > 0.0)
        Simulate(looping ? std::fmod(float(elapsed), length) : float(elapsed), kSimulateUseFixedTimeStep);
    const bool restart = state.needRestart;
    // With needRestart set Play would begin again at time 0; cleared, it resumes from the time
    // just caught up and lists the system again.
    state.needRestart = false;
    Play(true);
    state.needRestart = restart;
    // Play switches emission back on, so the stop from before is put back together with its time.
    state.stopEmitting = saved;
    state.stopTime = stopped;
}

// Waits for this system's job and runs Update2, the main thread part of the step; with syncRender
// the geometry jobs are waited for as well.
void ParticleSystem::SyncJobs(bool syncRender)
{
    if (m_JobScheduled)
    {
        // Cleared before Update2, so a call to SyncJobs from in there does not run the step twice.
        m_JobScheduled = false;
        CompleteFenceInternal(m_UpdateJobFence);
        if (FrameDelta(m_ReadOnlyState->useUnscaledTime) == 0.0f)
            return;
        Update2(*this, 0);
    }
    if (syncRender)
        SyncRenderJobs();
}

void ParticleSystem::SyncSimulationJobs()
{
    if (s_Manager == nullptr)
        return;
    for (ParticleSystem* system : s_Manager->activeSystems)
        system->SyncJobs(false);
}

namespace particle_system_detail
{
// Marks every system that others spawn into, at any depth. The visited list stops a child shared
// by several spawners from being walked again.
void MarkRecursive(ParticleSystem& system, std::vector<ParticleSystem*>& visited)
{
    for (ParticleSystem* child : SubEmittersOf(system))
    {
        if (std::find(visited.begin(), visited.end(), child) != visited.end() || IsCyclicSubEmitter(system, *child))
            continue;
        visited.push_back(child);
        ParticleSystemState& state = child->GetState();
        // A sub-emitter's particles come from its spawner's events, so it must not emit by itself,
        // and the closed form from its own settings does not hold.
        state.stopEmitting = state.invalidateProcedural = state.isSubEmitter = true;
        // Listed systems are marked by the caller's own loop.
        if (child->GetManagerIndex() < 0)
            MarkRecursive(*child, visited);
    }
}
} // namespace particle_system_detail

void ParticleSystem::MarkAllSubEmitters(ParticleSystem& system)
{
    std::vector<ParticleSystem*> visited(1, &system);
    MarkRecursive(system, visited);
}

// Appends the sub-emitters depth first, so a spawner stands before what it spawns. If A spawns B
// and C, and B spawns C too, the chain becomes A, B, an empty entry, C.
void ParticleSystem::CollectSubEmittersRecursive(ParticleSystem& system, std::vector<ChainEntry>& chain, int level)
{
    for (ParticleSystem* child : SubEmittersOf(system))
    {
        // Caching the spawner's sub-emitters reports the cycle.
        if (IsCyclicSubEmitter(system, *child))
            continue;
        // Reached again: only the last entry runs, behind its last spawner.
        for (ChainEntry& entry : chain)
            if (entry.system == child)
                entry.system = nullptr;
        chain.push_back(ChainEntry{child, level});
        CollectSubEmittersRecursive(*child, chain, level + 1);
    }
}

// Prepares and starts one frame's update on the main thread. Transforms, deltas, sub-emitter marks
// and ray budgets are settled first, because the jobs work from copies or from state that must not
// change under them.
void ParticleSystem::BeginUpdateAll()
{
    if (s_Manager == nullptr)
        return;
    ParticleSystemManager& manager = *s_Manager;
    for (ParticleSystem* system : manager.activeSystems)
        system->UpdateTransformData();
    if (TimeManager* time = GetTimeManagerPtr())
    {
        manager.frameDeltaTime = time->GetDeltaTime();
        manager.frameUnscaledDeltaTime = time->GetUnscaledDeltaTime();
    }
    // All marks are cleared before any is set, since one system can mark another at any place in
    // the list.
    for (ParticleSystem* system : manager.activeSystems)
        system->m_State->isSubEmitter = false;
    for (size_t k = 0; k < manager.activeSystems.size(); ++k)
        MarkAllSubEmitters(*manager.activeSystems[k]);
    // A separate list, because KeepUpdating below can add to activeSystems while the roots are
    // being walked.
    dynamic_array<ParticleSystem*> roots(kMemTempAlloc);
    for (ParticleSystem* system : manager.activeSystems)
        if (!system->m_State->isSubEmitter)
            roots.push_back(system);
    const QualitySettings* quality = GetQualitySettingsPtr();
    AssignRayBudgets(manager.activeSystems.data(), manager.activeSystems.size(),
                     quality != nullptr ? quality->GetCurrent().particleRaycastBudget : 0);
    // Geometry jobs still reading particles have to finish before the update jobs start to write
    // them.
    SyncRenderJobs();
    const double now = Now();
    JobBatchDispatcher dispatcher(JobPriority(0), 100);
    std::vector<ChainEntry> chain;
    for (ParticleSystem* root : roots)
    {
        chain.clear();
        chain.push_back(ChainEntry{root, 0});
        CollectSubEmittersRecursive(*root, chain, 0);
        ParticleSystem* previous = nullptr;
        for (size_t k = 0; k < chain.size(); ++k)
        {
            ParticleSystem* system = chain[k].system;
            if (system == nullptr)
                continue;
            // Entries after the root are sub-emitters: they are listed so that EndUpdateAll
            // completes their jobs too, and they emit only what their spawners cause.
            if (k > 0)
            {
                system->KeepUpdating();
                system->m_State->stopEmitting = true;
                system->m_State->stopTime = now;
            }
            // A sub-emitter already scheduled in another root's chain finishes first:
            // caching it below readies its store, which its job must not be writing.
            for (ParticleSystem* sub : SubEmittersOf(*system))
                if (sub->m_JobScheduled)
                {
                    ErrorStringObject("Sub-emitters must be children of the system that spawns them",
                                      system->GetInstanceID());
                    sub->m_JobScheduled = false;
                    CompleteFenceInternal(sub->m_UpdateJobFence);
                }
            FrameData* frame = ORRERY_NEW_ALIGNED(FrameData, kMemTempJobAlloc, 16)();
            frame->update.Init(system, system->m_ReadOnlyState, system->m_State);
            // The part of the step that needs the main thread; it has to be done before the job
            // that uses this data is scheduled.
            Update1a(frame->update);
            frame->dt = FrameDelta(system->m_ReadOnlyState->useUnscaledTime);
            frame->rayBudget = system->m_RayBudget;
            system->m_JobScheduled = true;
            // Each job of a chain waits for the one before it, so a sub-emitter reached
            // from several spawners runs after all of them.
            dispatcher.ScheduleJobDependsInternal(system->m_UpdateJobFence, &ParticleSystem::UpdateFunction, frame,
                                                  previous != nullptr ? previous->m_UpdateJobFence : JobFence());
            previous = system;
        }
    }
    // Sends off jobs the dispatcher still holds back in a batch, so that EndUpdateAll finds them
    // running.
    dispatcher.KickJobs();
}

// Carries out what the settings ask for when the system has ended. Sub-emitters are left out, and
// nothing happens outside play mode.
void ParticleSystem::RunStopAction()
{
    const int action = m_ReadOnlyState->stopAction;
    if (action == kParticleSystemStopActionNone || m_State->isSubEmitter || !IsWorldPlaying())
        return;
    switch (action)
    {
    case kParticleSystemStopActionCallback:
    {
        MessageData data;
        GetGameObject().SendMessageAny(kOnParticleSystemStopped, data);
        break;
    }
    case kParticleSystemStopActionDestroy:
        DestroyObjectDelayed(GetGameObjectPtr(), -100.0f);
        break;
    case kParticleSystemStopActionDisable:
        GetGameObject().Deactivate();
        break;
    default:
        ErrorString("Unexpected ParticleSystemStopAction");
        break;
    }
}

void ParticleSystem::RegisterCustomLights()
{
    if (s_CustomLightsRegistered)
        return;
    // Stores the result, so a registration that failed is tried again on the next call.
    s_CustomLightsRegistered = GlobalCallbacks::Get().addCustomLights.Register(&ParticleSystem::AddCustomLights);
}

void ParticleSystem::AddCustomLights(const LocalLightCullingParameters& parameters, const CullResults& results,
                                     ActiveLights& lights, int& count, LightType type)
{
    if (s_Manager == nullptr)
        return;
    for (ParticleSystem* system : s_Manager->activeSystems)
    {
        const LightsModule& module = system->m_Modules->lights;
        if (!module.GetEnabled() || system->GetGameObjectPtr() == nullptr)
            continue;
        const ParticleSystemRenderer* renderer = system->GetGameObject().QueryComponent<ParticleSystemRenderer>();
        if (renderer != nullptr && renderer->IsVisibleInScene())
            module.AddCustomLights(parameters, results, lights, count, type);
    }
}

// Completes the frame. A system stays listed while it has particles or may still emit; the others
// are stopped, removed and given their stop action.
void ParticleSystem::EndUpdateAll()
{
    if (s_Manager == nullptr)
        return;
    dynamic_array<ParticleSystem*>& list = s_Manager->activeSystems;
    // The index moves on only past a system that stays: RemoveFromManager puts the last entry in
    // the freed place, and that one has to be looked at next.
    for (size_t i = 0; i < list.size();)
    {
        ParticleSystem* system = list[i];
        system->SyncJobs(false);
        if (system->GetParticleCount() != 0 || !system->m_State->stopEmitting)
        {
            ++i;
            continue;
        }
        system->m_State->playState = 0;
        system->m_Modules->lights.ResetUsedLightsCache();
        system->RemoveFromManager();
        // Comes last, because a stop action can deactivate the object. Deactivate then finds the
        // system already unlisted and its removal does nothing.
        system->RunStopAction();
    }
}

IMPLEMENT_REGISTER_CLASS(ParticleSystem)
IMPLEMENT_OBJECT_SERIALIZE(ParticleSystem)
INSTANTIATE_TEMPLATE_TRANSFER(ParticleSystem)
