// The update step of one system (three phases, time steps, integration,
// killing, new particles) and the frame of all systems.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Interfaces/ModuleInterfaces.h"
#include "Runtime/Jobs/JobBatchDispatcher.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemSubEmitters.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"

#include <algorithm>
#include <vector>
#include <cmath>

namespace particle_update_detail
{
// Advances a system's particles by one frame and passes the results on to the scene. Update1a
// gathers what the step needs into ParticleSystemUpdateData, Update1b cuts the frame's time into
// steps and runs them, and Update2 applies forces and sends messages, in that order. In a step
// that is not procedural, living particles are updated, moved and killed before new ones are
// added, since StartModules already gives newcomers their own part of the step. Particles live in
// the parallel arrays of ParticleSystemParticles. A kill overwrites the dead slot with the last
// particle, so indices and order do not survive it.
constexpr uint32_t kStartSpeedId = 0x96AA4DE3u;
} // namespace particle_update_detail

using namespace particle_update_detail;

// Picks the length of one simulation step. A long variable frame is split into equal parts no
// longer than the maximum: with dt 0.1 and a maximum of 0.03, ceil(3.33) is 4, so the step is
// 0.025 and four steps use up the frame with no remainder.
float ParticleSystem::GetTimeStep(float dt, bool fixed, bool unscaled)
{
    TimeManager* time = GetTimeManagerPtr();
    if (fixed)
    {
        // Outside a playing world, or with no time manager, the fixed step falls back to a
        // constant.
        if (time == nullptr || !IsWorldPlaying())
            return 0.02f;
        (void)unscaled;
        return time->GetFixedDeltaTime();
    }
    const float maximum = time != nullptr ? time->GetMaximumParticleTimestep() : 0.03f;
    if (dt > maximum)
        return dt / std::ceil(dt / maximum);
    return dt;
}

// Uses up the start delay and leaves in dt only the time after it ran out. With delay 0.05 and dt
// 0.1, delay becomes 0 and dt 0.05; with delay 0.3, delay becomes 0.2 and dt 0, so nothing is
// emitted.
void ParticleSystem::ApplyStartDelay(float& delay, float& dt)
{
    if (delay <= 0.0f)
        return;
    delay -= dt;
    if (delay > 0.0f)
        dt = 0.0f;
    else
    {
        dt = -delay;
        // Must be exactly zero: Update1Incremental compares the delay with 0.0f before it lets the
        // playback clock run.
        delay = 0.0f;
    }
}

// Estimates the peak particle count so that the arrays need not grow bit by bit: what the rates
// emit in the longest lifetime plus the densest run of bursts. Lifetime 5, rate 10 and one burst
// of 30 give 50 + 30 = 80, reserved as 96. It is only a reservation, and AddNewParticles reserves
// more when needed.
void ParticleSystem::ReserveParticleMemory()
{
    const InitialModule& initial = m_Modules->initial;
    const float lifetime = initial.startLifetime.Get().FindMinMax().y;
    const ParticleSystemEmissionData& emission = m_Modules->emission.data;
    // Rate over distance is added to rate over time as it stands, which amounts to an emitter
    // moving one unit per second.
    float steady = std::ceil(
        lifetime * (emission.rateOverTime.Get().FindMinMax().y + emission.rateOverDistance.Get().FindMinMax().y));
    float burstSum = 0.0f;
    for (int i = 0; i < emission.burstCount.Get(); ++i)
    {
        float sum = 0.0f;
        for (int j = i; j < emission.burstCount.Get(); ++j)
        {
            // Sums the bursts that fall within one lifetime of burst i, whose particles can be
            // alive together. Stopping at the first later burst relies on the bursts being in
            // ascending order of time.
            if (emission.bursts[j].time > emission.bursts[i].time + lifetime)
                break;
            sum += emission.bursts[j].countCurve.Get().scalar;
        }
        burstSum = std::max(burstSum, sum);
    }
    const double wanted = std::min(double(steady) + double(burstSum), 50000.0);
    // The configured maximum still wins over the estimate, and the 50000 above keeps extreme rates
    // from reserving huge arrays.
    const size_t count = std::min<size_t>(size_t(initial.maxNumParticles.Get()), size_t(std::max(wanted, 0.0)));
    m_Particles->array_reserve(ParticleRoundUp(count, 32));
}

// Switches on the optional particle streams that the enabled modules write or read. It has to run
// before any module touches the store, and it runs each frame because modules can be toggled in
// between. Most streams stay on once they are in use; trails, 3D size and 3D rotation are switched
// off again below.
void ParticleSystem::AllocateParticleArrays()
{
    ParticleSystemParticles& store = *m_Particles;
    const ParticleSystemModules& modules = *m_Modules;
    bool want3DRotation = modules.initial.rotation3D ||
                          (modules.shape.GetEnabled() && modules.shape.alignToDirection) ||
                          (modules.rotation.GetEnabled() && modules.rotation.separateAxes) ||
                          (modules.rotationBySpeed.GetEnabled() && modules.rotationBySpeed.separateAxes);
    if (want3DRotation && !store.uses3DRotation)
        store.SetUses3DRotation();
    if ((modules.rotation.GetEnabled() || modules.rotationBySpeed.GetEnabled()) && !store.usesRotationalSpeed)
        store.SetUsesRotationalSpeed();
    const bool want3DSize = modules.initial.size3D || (modules.size.GetEnabled() && modules.size.separateAxes) ||
                            (modules.sizeBySpeed.GetEnabled() && modules.sizeBySpeed.separateAxes);
    if (want3DSize && !store.uses3DSize)
        store.SetUses3DSize();
    if ((modules.size.GetEnabled() || modules.sizeBySpeed.GetEnabled()) && !store.usesCurrentSize)
        store.SetUsesCurrentSize();
    if (modules.inheritVelocity.NeedsInitialVelocity() && !store.usesInitialVelocity)
        store.SetUsesInitialVelocity();
    if (modules.noise.GetEnabled() && modules.noise.sizeAmount.Get().scalar > 0.0f)
    {
        if (!store.usesNoiseImpulse)
            store.SetUsesNoiseImpulse();
        // Noise can change size with both size modules off, so it has to ask for the current-size
        // stream itself.
        if (!store.usesCurrentSize)
            store.SetUsesCurrentSize();
    }
    if (modules.velocity.NeedsSpeedModifier() && !store.usesSpeedModifier)
        store.SetUsesSpeedModifier();
    if (modules.trail.GetEnabled() && modules.trail.mode == 0)
        store.SetUsesTrails();
    else
        store.usesTrails = false;
    if (modules.lights.GetEnabled())
        store.SetUsesLights();
    for (int s = 0; s < 2; ++s)
        if (modules.customData.GetEnabled() && modules.customData.mode[s] != 0 && !store.usesCustomData[s])
            store.SetUsesCustomData(s);
    // Two birth sub-emitters carry their fractions per particle; later ones estimate theirs.
    if (modules.sub.GetEnabled())
    {
        int births = 0;
        for (const SubModule::SubEmitterData& entry : modules.sub.subEmitters)
            births += entry.type == kParticleSubEmitterBirth ? 1 : 0;
        // Only ever grows: turning a birth sub-emitter off leaves the existing accumulators in
        // place.
        if (std::min(births, 2) > store.numEmitAccumulators)
            store.SetUsesEmitAccumulator(std::min(births, 2));
    }
    if (modules.trail.GetEnabled() && modules.trail.splitSubEmitterRibbons && !store.usesParentRandomSeed)
        store.SetUsesParentRandomSeed();
    // The state's keep flags hold a 3D stream on even when no module asks for it.
    if (!want3DSize && !m_State->keep3DSize)
        store.uses3DSize = false;
    if (!want3DRotation && !m_State->keep3DRotation)
        store.uses3DRotation = false;
}

// Tells whether something inside a step reads particle sizes, such as drag by size, collision or
// triggers. If so, sizes are computed in each step and for new particles in StartModules; if not,
// Update1b computes them once after the last step, which costs less when a frame has many steps.
bool ParticleSystem::RequiresIncrementalSize() const
{
    const ParticleSystemModules& modules = *m_Modules;
    return (modules.clampVelocity.GetEnabled() && modules.clampVelocity.drag.Get().scalar != 0.0f &&
            modules.clampVelocity.multiplyDragByParticleSize) ||
           modules.collision.GetEnabled() || (modules.lights.GetEnabled() && modules.lights.sizeAffectsRange) ||
           (modules.trail.GetEnabled() && modules.trail.sizeAffectsLifetime) || modules.trigger.GetEnabled() ||
           (modules.sub.GetEnabled() && modules.sub.RequiresIncrementalSize());
}

// Runs a whole frame for one system in a single call.
void ParticleSystem::Update(ParticleSystem& system, float dt, uint32_t flags, int rayBudget)
{
    ParticleSystemUpdateData data;
    data.Init(&system, system.m_ReadOnlyState, system.m_State);
    // Taken before UpdateTransformData refreshes the matrix, so that Update1b can derive the
    // emitter's velocity from the old and the new position. In the other order the difference
    // would be zero.
    system.m_State->previousPosition = system.m_State->localToWorld.GetPosition();
    system.UpdateTransformData();
    Update1a(data);
    Update1b(data, dt, flags, rayBudget);
    Update2(system, flags);
}

// Resolves the outside objects and caches that the modules need before the simulation starts.
// Update1b releases them at its end, so each call here needs a matching Update1b.
void ParticleSystem::Update1a(ParticleSystemUpdateData& data)
{
    // Velocity state, sub-emitter, mesh and light caches come
    // with their modules.
    if (data.system->m_Modules->externalForces.GetEnabled())
    {
        ExternalForcesModule::Allocate(data);
        ExternalForcesModule::Cache(data);
    }
    if (data.system->m_Modules->collision.GetEnabled())
    {
        CollisionModule::Allocate(data);
        CollisionModule::Cache(data);
    }
    // Colliders resolve here, not in the job: scripts may create and destroy objects meanwhile.
    if (data.system->m_Modules->trigger.GetEnabled())
        TriggerModule::Cache(data);
    if (data.system->m_Modules->sub.GetEnabled())
        data.CacheSubEmitters(*data.system);
    if (data.system->m_Modules->lights.GetEnabled())
        data.system->m_Modules->lights.Cache();
    // Held until ReleaseMeshData in Update1b, which runs there even when nothing is simulated.
    if (data.system->m_Modules->shape.GetEnabled())
        data.system->m_Modules->shape.AcquireMeshData(*data.system, data.state->worldToLocal);
}

// Simulates the frame: refreshes the emitter's velocity, emits over distance once, runs the time
// steps, then settles sizes and bounds. A frame with too small a step, or a play state other than
// 1, skips the simulation but still clears old collision events and releases the caches.
void ParticleSystem::Update1b(ParticleSystemUpdateData& data, float dt, uint32_t flags, int rayBudget)
{
    ParticleSystem& system = *data.system;
    ParticleSystemState& state = *data.state;
    const ParticleSystemReadOnlyState& settings = *data.readOnlyState;
    ParticleSystemParticles& store = *system.m_Particles;
    // A negative budget counts as none, and the rest is rounded up to a multiple of four, so 5
    // becomes 8.
    state.alignedRayBudget = int64_t(ParticleRoundUp(size_t(std::max(rayBudget, 0)), 4));
    if (state.firstUpdate)
    {
        // There is no earlier position yet. Using the current one gives a velocity of zero instead
        // of a jump from wherever the state began.
        state.previousPosition = state.localToWorld.GetPosition();
        // The delay is drawn only for a system that has not played yet, so one that was already
        // advanced does not wait again.
        if (state.playbackTime == 0.0f && state.cullTime == 0.0)
            state.delayRemaining = system.StartDelayForSeed();
        state.firstUpdate = false;
    }
    // For a tiny dt the last velocity is kept, because dividing by almost zero would make it
    // explode.
    if (dt > 0.0001f && state.playState == 1)
    {
        const Vector3f position = state.localToWorld.GetPosition();
        // Divides by the real frame time, not the scaled one, so simulation speed does not change
        // the measured velocity.
        state.emitterVelocity = (position - state.previousPosition) / dt;
    }
    // Events describe one frame only; Update2 reads them after this simulation, so the previous
    // frame's must go first.
    store.collisionEvents.resize_buffer(0);
    system.AllocateParticleArrays();
    const float simulated = std::max(settings.simulationSpeed.Get(), 0.0f) * dt;
    const float step = GetTimeStep(simulated, (flags & kUpdateUseFixedTimeStep) != 0, settings.useUnscaledTime);
    if (step >= 0.00001f && state.playState == 1)
    {
        state.accumulatedDt += simulated;
        const EmissionModule& emission = system.m_Modules->emission;
        if (!state.stopEmitting && emission.GetEnabled() && emission.data.rateOverDistance.Get().scalar > 0.0f)
        {
            float time = state.accumulatedDt + state.playbackTime;
            // Emission time wraps for a looping system and stops at the end for others. With
            // length 5, playback time 4.9 and 0.3 pending, looping gives 0.2 and non-looping gives
            // 5.
            time = settings.looping ? std::fmod(time, settings.lengthInSec.Get())
                                    : std::min(settings.lengthInSec.Get(), time);
            const uint64_t n =
                EmissionModule::EmitOverDistance(state.emissionState, emission.data, state.emitterVelocity,
                                                 state.playbackTime, simulated, settings.lengthInSec);
            // Passing n both as the over-time count and as the total spreads all of these
            // particles along the frame's movement, with none treated as a burst.
            StartParticles(data, store, time, simulated, n, n, 0.0f);
        }
        Update1Incremental(data, store, step, flags);
        if ((flags & kUpdateProcedural) != 0)
            UpdateProcedural(data, store);
        else if (!system.RequiresIncrementalSize())
            UpdateSizeModules(system, store, 0, store.array_size());
        // After the sizes.
        system.UpdateBounds();
    }
    system.m_Modules->shape.ReleaseMeshData();
    data.Release();
}

// Runs steps until less than one step of accumulated time is left; the rest stays in accumulatedDt
// for the next frame. With a fixed step of 0.02 and 0.05 pending, two steps run and 0.01 is
// carried over.
void ParticleSystem::Update1Incremental(ParticleSystemUpdateData& data, ParticleSystemParticles& store, float step,
                                        uint32_t flags)
{
    const bool procedural = (flags & kUpdateProcedural) != 0;
    ParticleSystem& system = *data.system;
    ParticleSystemState& state = *data.state;
    const ParticleSystemReadOnlyState& settings = *data.readOnlyState;
    if (state.accumulatedDt < step)
        return;
    const float t0 = state.playbackTime;
    float s = step;
    const float duration = settings.lengthInSec;
    while (state.accumulatedDt >= s)
    {
        const float pending = state.accumulatedDt;
        // A long backlog uses coarser steps to limit the work. With 12 seconds pending and a
        // duration of at least 1, steps of 1 second run until 5 seconds are left, because s stays
        // at 1 below the 10-second mark; the remainder then uses the normal step. A backlog that
        // starts at 7 seconds uses 0.2 instead.
        if (pending > 10.0f)
            s = s > 1.0f ? s : std::min(duration, 1.0f);
        else if (pending > 5.0f)
            s = s > 0.2f ? s : std::min(duration, 0.2f);
        else
            s = step;
        const float p = state.playbackTime;
        // The playback clock stands still during the start delay, while living particles keep
        // being stepped below.
        if (state.delayRemaining == 0.0f)
            state.Tick(settings, s);
        const float pAfter = state.playbackTime;
        if (!settings.looping && pAfter >= duration && !state.stopEmitting)
            system.Stop(kParticleSystemStopEmitting);
        if (procedural)
        {
            // Nothing is stepped: the particles are rebuilt from the records' ages afterwards.
            for (ParticleSystemEmitReplay& record : state.emitReplay)
                record.aliveTime += s;
        }
        else
        {
            if (system.m_Modules->shape.GetEnabled())
                system.m_Modules->shape.Update(settings, state, s);
            // Before emission on purpose: StartModules gives new particles their own part of this
            // step, and updating them here as well would advance them twice.
            UpdateModulesIncremental(data, store, 0, s);
        }
        if (!state.stopEmitting)
        {
            // A copy, so that the start delay shortens the emission time without changing the step
            // that ages particles and drains the accumulator.
            float e = s;
            if (t0 == 0.0f)
                ApplyStartDelay(state.delayRemaining, e);
            if (e > 0.0f && system.m_Modules->emission.GetEnabled())
            {
                uint64_t overTime = 0;
                // Returns the total to emit for the window from p to pAfter, and sets overTime to
                // how many of them come from the continuous rate.
                const uint64_t n = EmissionModule::EmitOverTime(state.emissionState, overTime,
                                                                system.m_Modules->emission.data, p, pAfter, duration);
                if (procedural)
                    StartParticlesProcedural(system, pAfter, e, overTime, n);
                else
                    StartParticles(data, store, pAfter, e, overTime, n, std::max(pending / s - 1.0f, 0.0f));
            }
        }
        state.accumulatedDt -= s;
    }
}

// Applies the modules that change velocity and rotation before the particles move, for the range
// from..to. UpdateModulesIncremental passes the living particles with a full step; StartModules
// passes one new particle at a time with its partial step and fullStep false. The order of the
// calls matters, since later modules work on what earlier ones wrote.
void ParticleSystem::UpdateModulesPreSimulationIncremental(ParticleSystemUpdateData& data,
                                                           ParticleSystemParticles& store, size_t from, size_t to,
                                                           float dt, bool fullStep)
{
    ParticleSystemModules& modules = *data.system->m_Modules;
    const ParticleSystemReadOnlyState& settings = *data.readOnlyState;
    const ParticleSystemState& state = *data.state;
    to = std::min(to, store.array_size());
    if (from >= to)
        return;
    modules.initial.Update(settings, state, store, from, to, dt,
                           modules.rotation.GetEnabled() || modules.rotationBySpeed.GetEnabled());
    const float flip = modules.initial.randomizeRotationDirection.Get();
    if (modules.rotation.GetEnabled())
        modules.rotation.Update(settings, state, store, flip, from, to);
    if (modules.velocity.GetEnabled())
        modules.velocity.Update(settings, state, store, from, to);
    if (modules.noise.GetEnabled())
        modules.noise.Update(settings, store, from, to, state.playbackTime, dt, fullStep);
    if (modules.inheritVelocity.GetEnabled())
        modules.inheritVelocity.Update(settings, state, store, from, to);
    if (modules.force.GetEnabled())
        modules.force.Update(settings, state, store, from, to, dt);
    if (modules.externalForces.GetEnabled())
        modules.externalForces.Update(data, store, from, to, dt);
    // After the modules that change velocity, before those that read the speed.
    if (modules.clampVelocity.GetEnabled())
        modules.clampVelocity.Update(settings, state, store, from, to, dt);
    if (modules.rotationBySpeed.GetEnabled())
        modules.rotationBySpeed.Update(settings, state, store, flip, from, to);
    if (modules.customData.GetEnabled())
        modules.customData.Update(store, from, to, fullStep);
}

// One full step for the particles from index from on. Movement comes before collision and
// triggers, so those test the new positions. SimulateParticles also kills, so the later calls read
// the store's size afresh instead of reusing an earlier count.
void ParticleSystem::UpdateModulesIncremental(ParticleSystemUpdateData& data, ParticleSystemParticles& store,
                                              size_t from, float dt)
{
    UpdateModulesPreSimulationIncremental(data, store, from, store.array_size(), dt, true);
    SimulateParticles(data, store, from, dt);
    CollisionModule& collision = data.system->m_Modules->collision;
    if (collision.GetEnabled())
        collision.Update(data, store, from, dt);
    const TriggerModule& trigger = data.system->m_Modules->trigger;
    if (trigger.GetEnabled())
        trigger.Update(data, store, from, dt);
    LightsModule& lights = data.system->m_Modules->lights;
    if (lights.GetEnabled())
        lights.Update(data, store, *data.system);
    TrailModule& trail = data.system->m_Modules->trail;
    if (trail.GetEnabled() && trail.mode == 0)
        trail.Update(data, store, from, dt);
    else if (store.trails.maxPoints != 0 && store.trails.HasAnyPoints())
        store.trails.ResetAll();
    if (data.system->RequiresIncrementalSize())
        UpdateSizeModules(*data.system, store, from, store.array_size());
    SubModule& sub = data.system->m_Modules->sub;
    if (sub.GetEnabled() && data.birthCount > 0)
    {
        // These particles lived through the whole step, so all four lanes carry the same dt;
        // StartModules passes a new particle's partial time instead.
        const float lanes[4] = {dt, dt, dt, dt};
        sub.Update(data, store, from, store.array_size(), lanes);
    }
}

// Runs the size modules in a fixed order, telling each later one whether an earlier one already
// ran in this pass.
void ParticleSystem::UpdateSizeModules(ParticleSystem& system, ParticleSystemParticles& store, size_t from, size_t to)
{
    const ParticleSystemModules& modules = *system.m_Modules;
    const bool sized = modules.size.GetEnabled();
    if (sized)
        modules.size.Update(store, from, to);
    if (modules.sizeBySpeed.GetEnabled())
        modules.sizeBySpeed.Update(store, from, to, sized);
    if (modules.noise.GetEnabled())
        modules.noise.UpdateSize(store, sized || modules.sizeBySpeed.GetEnabled(), from, to);
}

// Ages and moves the particles, kills the expired ones, then turns the survivors. Age is a
// percentage of lifetime: with dt 0.02 and a lifetime of 5, the inverse is 0.2 and a step adds
// 0.02 * 100 * 0.2 = 0.4.
void ParticleSystem::SimulateParticles(ParticleSystemUpdateData& data, ParticleSystemParticles& store, size_t from,
                                       float dt)
{
    const size_t count = store.array_size();
    float* age = store.agePercent.data();
    const float* inv = store.invStartLifetime.data();
    float* px = store.position.x.data();
    float* py = store.position.y.data();
    float* pz = store.position.z.data();
    const float* vx = store.velocity.x.data();
    const float* vy = store.velocity.y.data();
    const float* vz = store.velocity.z.data();
    const float* ax = store.animatedVelocity.x.data();
    const float* ay = store.animatedVelocity.y.data();
    const float* az = store.animatedVelocity.z.data();
    const float ageScale = dt * 100.0f;
    if (store.usesSpeedModifier)
    {
        const float* m = store.speedModifier.data();
        for (size_t i = from; i < count; ++i)
        {
            // The cap lies just above 100, so a capped particle still passes the kill test of more
            // than 100 while a lingering one does not age without bound.
            age[i] = std::min(age[i] + ageScale * inv[i], 100.00001f);
            px[i] += (vx[i] + ax[i]) * dt * m[i];
            py[i] += (vy[i] + ay[i]) * dt * m[i];
            pz[i] += (vz[i] + az[i]) * dt * m[i];
        }
    }
    else
    {
        for (size_t i = from; i < count; ++i)
        {
            age[i] = std::min(age[i] + ageScale * inv[i], 100.00001f);
            px[i] += (vx[i] + ax[i]) * dt;
            py[i] += (vy[i] + ay[i]) * dt;
            pz[i] += (vz[i] + az[i]) * dt;
        }
    }
    // After the movement, so death sub-emitters see the position reached in this step. The store
    // may shrink here, which is why the rotation loops take a new count.
    KillParticles(data, store, from);
    if (store.usesRotationalSpeed)
    {
        const size_t alive = store.array_size();
        for (size_t i = from; i < alive; ++i)
            store.rotation.z[i] += store.rotationalSpeed.z[i] * dt;
        if (store.uses3DRotation)
            for (size_t i = from; i < alive; ++i)
            {
                store.rotation.x[i] += store.rotationalSpeed.x[i] * dt;
                store.rotation.y[i] += store.rotationalSpeed.y[i] * dt;
            }
    }
}

// Removes one particle by copying the last one over it and lowering the caller's count. The store
// itself is not resized: the caller does that when it is done, and must look at index again, since
// it now holds a different particle. The count must be at least 1.
void ParticleSystem::KillParticle(ParticleSystemUpdateData* data, ParticleSystemParticles& store, size_t index,
                                  size_t& count)
{
    if (data != nullptr && data->deathCount > 0)
        for (uint64_t k = 0; k < data->deathCount; ++k)
        {
            // A fresh emission state for each sub-emitter, built before the slot is overwritten,
            // because it needs the dying particle's seed.
            ParticleSystemEmissionState emission = ParticleEventEmissionState(*data->state, store.randomSeed[index]);
            RecordEmit(emission, data->deathSubEmitters[k], *data, store, kParticleSubEmitterDeath, int(k), index, 0.0f,
                       0.0f, 1.0f, 0.0f);
        }
    store.element_assign(index, count - 1);
    --count;
}

// For callers without an update in progress. The overload below checks data.system before it looks
// at the trail module, so lingering applies only when there is a system.
void ParticleSystem::KillParticles(ParticleSystemParticles& store, size_t from)
{
    ParticleSystemUpdateData none;
    KillParticles(none, store, from);
}

// Removes particles older than 100 percent, from index from on, in groups of four, each scanned
// from its highest lane down. After a kill the same group is scanned again, because the particle
// moved into the slot may be expired too. The loop ends because each kill lowers count.
void ParticleSystem::KillParticles(ParticleSystemUpdateData& data, ParticleSystemParticles& store, size_t from)
{
    size_t count = store.array_size();
    // Particles past their life linger, at rest, until their trails have faded.
    const TrailModule* trail = data.system != nullptr ? &data.system->m_Modules->trail : nullptr;
    const bool linger = trail != nullptr && trail->GetEnabled() && trail->mode == 0 && !trail->dieWithParticles &&
                        store.usesTrails && store.trails.maxPoints != 0;
    // Rounds down to a group boundary, so with from at 5 the scan begins at 4; the test i >= from
    // then leaves particle 4 alone.
    size_t group = from & ~size_t(3);
    while (group < count)
    {
        bool killed = false;
        for (size_t lane = 4; lane-- > 0;)
        {
            const size_t i = group + lane;
            if (i >= from && i < count && store.agePercent[i] > 100.0f)
            {
                if (linger && store.trails.pointCount[i] > 0)
                {
                    // Without this, the dead particle would keep moving and drag its fading trail
                    // along.
                    store.velocity.x[i] = store.velocity.y[i] = store.velocity.z[i] = 0.0f;
                    store.animatedVelocity.x[i] = store.animatedVelocity.y[i] = store.animatedVelocity.z[i] = 0.0f;
                    continue;
                }
                KillParticle(&data, store, i, count);
                killed = true;
                break;
            }
        }
        if (!killed)
            group += 4;
    }
    store.array_resize(count);
}

// Makes room for new particles, starting at a multiple of four, and cuts amount to what the
// maximum allows. With 10 particles, 5 wanted and a large maximum, it returns 12 as the start and
// sets dst to 10, the first free slot. CopyParticlesToUnalignedDst closes the gap between them
// later.
size_t ParticleSystem::AddNewParticles(ParticleSystem& system, ParticleSystemParticles& store, uint64_t& amount,
                                       size_t& dst)
{
    const size_t n = store.array_size();
    const uint64_t maximum = uint64_t(system.m_Modules->initial.maxNumParticles.Get());
    // n + amount may not fit: an amount past the cap is the cap.
    const uint64_t cap = amount >= maximum ? maximum : std::min<uint64_t>(maximum, n + amount);
    // Zero when the system is full, or when the maximum was lowered below the present count.
    amount = std::min<uint64_t>(amount, cap > n ? cap - n : 0);
    const size_t size = ParticleRoundUp(ParticleRoundUp(n, 4) + size_t(amount), 4);
    store.array_reserve(ParticleRoundUp(size, 32));
    store.array_resize(size);
    // If the maximum dropped below n, this is the maximum, so the caller's resize to dst removes
    // the surplus particles.
    dst = size_t(std::min<uint64_t>(cap, n));
    return ParticleRoundUp(dst, 4);
}

// Closes the gap that AddNewParticles left, by moving the last new particles into it instead of
// shifting all of them. With start 12, dst 10 and amount 5, slots 15 and 16 go to 10 and 11, and
// the store ends at 15 particles.
void ParticleSystem::CopyParticlesToUnalignedDst(ParticleSystemParticles& store, size_t start, size_t dst,
                                                 uint64_t amount)
{
    if (start != dst)
    {
        const size_t gap = start - dst;
        const uint64_t moved = std::min<uint64_t>(gap, amount);
        const size_t firstMoved = size_t(start + amount - moved);
        for (uint64_t k = 0; k < moved; ++k)
            if (firstMoved + k < store.array_size())
                store.element_assign(dst + k, firstMoved + k);
    }
    store.array_resize(dst + size_t(amount));
}

// Creates up to amount particles at system time t. The first overTimeCount of them are spread over
// dt, the rest are born at its end. It reserves aligned slots, fills them through StartModules,
// then packs them against the older particles.
void ParticleSystem::StartParticles(ParticleSystemUpdateData& data, ParticleSystemParticles& store, float t, float dt,
                                    uint64_t overTimeCount, uint64_t amount, float stepsAfter)
{
    if (amount == 0)
        return;
    ParticleSystem& system = *data.system;
    ParticleSystemState& state = *data.state;
    const ParticleSystemReadOnlyState& settings = *data.readOnlyState;
    size_t dst = 0;
    const size_t start = AddNewParticles(system, store, amount, dst);
    if (amount == 0)
    {
        // Undoes the padding that AddNewParticles added, which would otherwise count as live
        // particles.
        store.array_resize(dst);
        return;
    }
    Matrix4x4f emitMatrix;
    // Locally simulated particles stay in the emitter's own space; others are placed through the
    // emitter's matrix at birth.
    if (settings.moveWithTransform == kSimulationSpaceLocal)
        emitMatrix.SetIdentity();
    else
        emitMatrix = state.emitterMatrix;
    // Only world space uses the emitter's velocity; the zero vector also turns off the shift back
    // along its path in StartModules.
    const bool worldVelocity = settings.moveWithTransform == kSimulationSpaceWorld;
    const Vector3f emitterVelocity = worldVelocity ? state.emitterVelocity : Vector3f(0.0f, 0.0f, 0.0f);
    const float normalized = t / settings.lengthInSec;
    // Drops the padding behind the new particles, so the start modules see exactly the slots from
    // start to start + amount.
    store.array_resize(start + size_t(amount));
    StartModules(data, state.emissionState, worldVelocity, emitterVelocity, emitMatrix, store, start, normalized, dt,
                 stepsAfter, overTimeCount, amount, true);
    // StartModules may have lowered amount for particles that died at once, so this has to use the
    // updated value.
    CopyParticlesToUnalignedDst(store, start, dst, amount);
}

// Initialises the particles from start to the end of the store, then gives each the part of the
// step it has already lived. The initial module goes first, and shape and start speed build on its
// values. On return, amount is lower by the number that died straight away, and the store ends at
// start + amount.
void ParticleSystem::StartModules(ParticleSystemUpdateData& data, ParticleSystemEmissionState& emission,
                                  bool emitterVelocityFlag, const Vector3f& emitterVelocity,
                                  const Matrix4x4f& emitMatrix, ParticleSystemParticles& store, size_t start,
                                  float normalized, float dt, float stepsAfter, uint64_t overTimeCount,
                                  uint64_t& amount, bool shapeFlag)
{
    ParticleSystem& system = *data.system;
    ParticleSystemState& state = *data.state;
    const ParticleSystemReadOnlyState& settings = *data.readOnlyState;
    ParticleSystemModules& modules = *system.m_Modules;
    modules.initial.Start(store, emitMatrix, start, normalized);
    // Slots reused from dead particles keep their fractions: a new particle owes nothing.
    for (int k = 0; k < store.numEmitAccumulators; ++k)
        std::fill(store.emitAccumulator[k].begin() + start, store.emitAccumulator[k].end(), 0.0f);
    if (modules.shape.GetEnabled())
        modules.shape.Start(settings, state, store, emission, emitMatrix, start, shapeFlag, store.array_size() - start);
    if (modules.lights.GetEnabled())
        modules.lights.Start(store, start, size_t(amount));
    // Start speed scales the direction the start modules left in velocity.
    const MinMaxCurve& speed = modules.initial.startSpeed;
    const size_t end = store.array_size();
    for (size_t i = start; i < end; ++i)
    {
        // The draw is keyed to the particle's own seed plus a fixed offset, not to its slot.
        const float s = speed.Evaluate(normalized, GenerateRandom(store.randomSeed[i] + kStartSpeedId));
        store.velocity.x[i] *= s;
        store.velocity.y[i] *= s;
        store.velocity.z[i] *= s;
    }
    if (emitterVelocityFlag)
        modules.inheritVelocity.Start(store, start, end, emitterVelocity);
    const bool subEmitters = modules.sub.GetEnabled() && data.birthCount > 0;
    for (size_t i = start; i < end; ++i)
    {
        const size_t k = i - start;
        // The share of the step that the particle has already lived. With a carried fraction of
        // 0.5 and a spacing of 0.25, the first gets 0.125 and the fourth 0.875; with dt 0.02 that
        // is 0.0025 and 0.0175 seconds. Bursts get 0 and start at the end of the step.
        const float frac =
            k < overTimeCount
                ? std::clamp((emission.toEmitAccumulator + float(k)) * emission.m_ParticleSpacing, 0.0f, 1.0f)
                : 0.0f;
        const float dtNew = dt * frac;
        UpdateModulesPreSimulationIncremental(data, store, i, i + 1, dtNew, false);
        // Time from birth to the end of the frame, which is where the emitter's matrix stands.
        // With dt 0.02, two steps to come and a share of 0.5, this is 0.05 seconds: an emitter
        // moving at 10 units per second puts the particle 0.5 units back. Its own velocity covers
        // only dtNew, because the coming steps add the rest.
        const float back = dt * (stepsAfter + frac);
        store.position.x[i] += -back * emitterVelocity.x + (store.velocity.x[i] + store.animatedVelocity.x[i]) * dtNew;
        store.position.y[i] += -back * emitterVelocity.y + (store.velocity.y[i] + store.animatedVelocity.y[i]) * dtNew;
        store.position.z[i] += -back * emitterVelocity.z + (store.velocity.z[i] + store.animatedVelocity.z[i]) * dtNew;
        // Not capped here, so a very short life can pass 100 at once: 0.0175 seconds of a
        // 0.01-second lifetime is 175 percent. The loop at the end removes such particles.
        store.agePercent[i] += dtNew * 100.0f * store.invStartLifetime[i];
        if (subEmitters)
        {
            const float lanes[4] = {dtNew, dtNew, dtNew, dtNew};
            modules.sub.Update(data, store, i, i + 1, lanes);
        }
    }
    // Later modules of the step read sizes: new particles have theirs before they do.
    if (system.RequiresIncrementalSize())
        UpdateSizeModules(system, store, start, end);
    // Colour streams cover every particle: once for the whole run, not per new particle.
    if (modules.customData.GetEnabled())
        modules.customData.Update(store, end, end, true);
    size_t count = store.array_size();
    // The index does not advance after a kill, since the last new particle has just moved into it.
    // Count and amount drop together, which keeps the end of the store where
    // CopyParticlesToUnalignedDst expects it.
    for (size_t i = start; i < count;)
    {
        if (store.agePercent[i] > 100.0f && amount > 0)
        {
            KillParticle(&data, store, i, count);
            --amount;
        }
        else
            ++i;
    }
    store.array_resize(count);
}

// The part of the frame that reaches other objects: lights, forces on colliders, messages and
// renderer state. It comes after the simulation because it delivers what that collected, and does
// nothing for a system without a GameObject.
void ParticleSystem::Update2(ParticleSystem& system, uint32_t)
{
    if (system.GetGameObjectPtr() == nullptr)
        return;
    if (system.m_Modules->lights.GetEnabled())
        RegisterCustomLights();
    system.ApplyColliderForces();
    system.SendCollisionMessages();
    ParticleSystemRenderer* renderer = system.GetGameObject().QueryComponent<ParticleSystemRenderer>();
    if (renderer == nullptr)
        return;
    renderer->BoundsChanged();
    // Reports the change only once: a system already marked as culled is not told again.
    if (!system.m_State->culled && !renderer->IsVisibleInScene())
        system.RendererBecameInvisible();
    renderer->SetIsRenderable(true);
}

// Gives each system its collision rays for the frame. Quality 0 gets a ray per particle outside
// the budget; other systems that want rays share it, first equally, then by handing out the rest
// in list order. With a budget of 100 and 10, 80 and 60 particles, the share is 33, giving 10, 33
// and 33; the 24 left go to the second, which ends with 57.
void ParticleSystem::AssignRayBudgets(ParticleSystem* const* systems, size_t count, int budget)
{
    dynamic_array<ParticleSystem*> sharing(kMemTempAlloc);
    for (size_t k = 0; k < count; ++k)
    {
        ParticleSystem& system = *systems[k];
        const CollisionModule& collision = system.m_Modules->collision;
        const int quality = collision.quality.Get();
        if (quality != system.m_LastCollisionQuality)
        {
            // Quality 2 gets rays on every fifth call: the countdown goes from 4 to 0, and only 0
            // qualifies. Other qualities have an interval of 0 and qualify each time.
            system.m_RayBudgetInterval = quality == 2 ? 4 : 0;
            system.m_RayBudgetCountdown = system.m_RayBudgetInterval;
            system.m_LastCollisionQuality = quality;
        }
        // Cleared first, so a system that does not qualify now keeps nothing from an earlier
        // frame.
        system.m_RayBudget = 0;
        const bool wantsRays = collision.GetEnabled() && collision.type.Get() == 1 &&
                               system.m_RayBudgetCountdown == 0 && system.GetGameObjectPtr() != nullptr &&
                               system.GetGameObject().IsActive();
        if (wantsRays && quality == 0)
            system.m_RayBudget = int32_t(std::min<size_t>(system.GetParticleCount(), INT32_MAX));
        else if (wantsRays)
            sharing.push_back(&system);
        // Counts down whether or not the system wanted rays, so the rhythm continues while
        // collision is off.
        system.m_RayBudgetCountdown =
            system.m_RayBudgetCountdown > 0 ? system.m_RayBudgetCountdown - 1 : system.m_RayBudgetInterval;
    }
    if (sharing.empty())
        return;
    int64_t left = std::max(budget, 0);
    // Rounds down, so a budget smaller than the number of systems gives a share of 0, and the
    // second loop hands it all out from the front of the list.
    const int64_t share = std::max<int64_t>(left / int64_t(sharing.size()), 0);
    for (ParticleSystem* system : sharing)
    {
        system->m_RayBudget = int32_t(std::min<int64_t>(share, int64_t(system->GetParticleCount())));
        left = std::max<int64_t>(left - system->m_RayBudget, 0);
    }
    for (ParticleSystem* system : sharing)
    {
        // Never negative, because the first loop gave no system more rays than it has particles.
        const int64_t extra = std::min<int64_t>(int64_t(system->GetParticleCount()) - system->m_RayBudget, left);
        system->m_RayBudget += int32_t(extra);
        left -= extra;
    }
}

// Hands over the forces that the simulation collected in the state.
void ParticleSystem::ApplyColliderForces()
{
    dynamic_array<BatchedColliderResult>& forces = m_State->colliderForces;
    if (forces.empty())
        return;
    if (const IRaycast* raycast = GetRaycastInterface())
        raycast->ApplyParticleForces(forces);
    // Emptied even without a raycast interface, so forces are neither applied twice nor piled up.
    forces.resize_buffer(0);
}

// Sends the trigger message, then the collision messages. Handlers run script code that can change
// this object, so the GameObject is checked again after a message before work goes on.
void ParticleSystem::SendCollisionMessages()
{
    const CollisionModule& collision = m_Modules->collision;
    ParticleSystemParticles& store = *m_Particles;
    if (m_Modules->trigger.GetEnabled())
    {
        if (GetGameObject().IsActive())
        {
            AutoExecutionRestriction restriction(kDisableImmediateDestruction);
            MessageData none;
            GetGameObject().SendMessageAny(kOnParticleTrigger, none);
            if (GetGameObjectPtr() == nullptr)
                return;
        }
        // Brings ages back to the cap that SimulateParticles uses; anything past 100 still goes at
        // the next kill pass.
        for (size_t i = 0; i < store.array_size(); ++i)
            store.agePercent[i] = std::min(store.agePercent[i], 100.00001f);
        store.triggerEvents.Clear();
    }
    if (!GetGameObject().IsActive() || !collision.GetEnabled() || !collision.collisionMessages ||
        !store.usesCollisionEvents || store.collisionEvents.empty())
        return;
    AutoExecutionRestriction restriction(kDisableImmediateDestruction);
    // Events are sorted by partner: one message pair per partner and frame.
    int32_t last = 0;
    // A copy: a message handler may clear or refill the store.
    const std::vector<ParticleCollisionEvent> events(store.collisionEvents.begin(), store.collisionEvents.end());
    for (const ParticleCollisionEvent& event : events)
    {
        // Skips repeats of the same partner: events with IDs 7, 7 and 9 lead to two message pairs.
        // This works only because equal IDs lie next to each other.
        if (event.rigidbodyInstanceID == last)
            continue;
        last = event.rigidbodyInstanceID;
        // Looked up at the moment of sending, since an earlier handler may have removed the
        // partner.
        Object* object = Object::IDToPointer(event.rigidbodyInstanceID);
        if (object == nullptr || !object->Is<Component>())
            continue;
        Component& partner = *static_cast<Component*>(object);
        if (partner.GetGameObjectPtr() == nullptr || GetGameObjectPtr() == nullptr)
            continue;
        GameObject& other = partner.GetGameObject();
        // Each side receives the other's GameObject: this system's first, then the partner's.
        MessageData toSelf(&other, TypeOf<GameObject>());
        GetGameObject().SendMessageAny(kOnParticleCollision, toSelf);
        if (GetGameObjectPtr() == nullptr)
            return;
        MessageData toOther(GetGameObjectPtr(), TypeOf<GameObject>());
        other.SendMessageAny(kOnParticleCollision, toOther);
    }
}
