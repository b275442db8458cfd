// Procedural mode: a simple system keeps a list of its emissions and rebuilds its
// particles from them in closed form, so it can skip time (prewarming, culling)
// without stepping.
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemSubEmitters.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace particle_procedural_detail
{
constexpr uint32_t kProceduralStartSpeedId = 0x96AA4DE3u;

// Depth-first walk over the sub-emitters that returns the longest summed lifetime below this
// system. Each level adds the child's longest start lifetime to the sum handed down by its
// ancestors. With parentLifetime 2, a child of at most 3 and a grandchild of at most 4, the sums
// are 5 and 9, so the result is 9. A system without children returns 0, not parentLifetime.
float ChainLifetime(const ParticleSystem& system, float parentLifetime, std::vector<const ParticleSystem*>& path)
{
    float result = 0.0f;
    path.push_back(&system);
    for (ParticleSystem* child : SubEmittersOf(const_cast<ParticleSystem&>(system)))
    {
        // A cycle would recurse without end: a system already on the path adds nothing.
        if (child == nullptr || std::find(path.begin(), path.end(), child) != path.end())
            continue;
        const float m = child->GetModules().initial.startLifetime.Get().FindMinMax().y + parentLifetime;
        result = std::max(result, std::max(m, ChainLifetime(*child, m, path)));
    }
    // The path holds just the ancestors of the current system, so a sub-emitter reached through
    // two separate branches is still counted in both.
    path.pop_back();
    return result;
}
} // namespace particle_procedural_detail

using namespace particle_procedural_detail;

// Answers whether the closed form in UpdateProcedural can stand in for stepping. The first setting
// that it cannot rebuild from an emission record and a particle's age ends the test with false.
bool ParticleSystem::DetermineSupportsProcedural() const
{
    const ParticleSystemReadOnlyState& settings = *m_ReadOnlyState;
    const ParticleSystemModules& modules = *m_Modules;
    if (settings.moveWithTransform != kSimulationSpaceLocal || settings.stopAction != 0)
        return false;
    if (modules.emission.data.rateOverDistance.Get().scalar != 0.0f)
        return false;
    if (modules.externalForces.GetEnabled() || modules.clampVelocity.GetEnabled() ||
        modules.rotationBySpeed.GetEnabled() || modules.collision.GetEnabled() || modules.trigger.GetEnabled() ||
        modules.sub.GetEnabled() || modules.noise.GetEnabled())
        return false;
    if (modules.trail.GetEnabled() && modules.trail.mode == 0)
        return false;
    // UpdateProcedural reads only the scalar of the modifier and adds half of gravity times age
    // squared, which holds for constant acceleration alone. An infinite lifetime is refused
    // because no record could ever become older than it, so the replay list would never shed one.
    const MinMaxCurve& gravity = modules.initial.gravityModifier.Get();
    if (gravity.GetMode() != kMinMaxStateScalar ||
        modules.initial.startLifetime.Get().scalar == std::numeric_limits<float>::infinity())
        return false;
    if (modules.shape.GetEnabled() && (modules.shape.radius.mode != 0 || modules.shape.arc.mode != 0))
        return false;
    // Rotation, velocity and force are applied after the rebuild by their own UpdateProcedural, so
    // each decides for itself whether its current settings allow that. A disabled module does not
    // stand in the way.
    if (modules.rotation.GetEnabled() && !modules.rotation.SupportsProcedural())
        return false;
    if (modules.velocity.GetEnabled() && !modules.velocity.SupportsProcedural())
        return false;
    return !modules.force.GetEnabled() || modules.force.SupportsProcedural();
}

// Creates no particles: it appends one record, which the next UpdateProcedural expands. The count
// is cut so that all records together stay within the particle limit. With a limit of 100, 90
// already recorded and 30 asked for, min(100, 120) - 90 leaves 10; at the limit nothing is
// recorded.
void ParticleSystem::StartParticlesProcedural(ParticleSystem& system, float t, float dt, uint64_t overTimeCount,
                                              uint64_t amount)
{
    ParticleSystemState& state = *system.m_State;
    int32_t total = 0;
    for (const ParticleSystemEmitReplay& record : state.emitReplay)
        total += record.numParticles;
    const int64_t maximum = system.m_Modules->initial.maxNumParticles.Get();
    // The amount is capped to the int32 range before the cast, and the sum below is done in 64
    // bits, so a huge request cannot wrap into a negative count.
    const int64_t wanted = int64_t(std::min<uint64_t>(amount, uint64_t(std::numeric_limits<int32_t>::max())));
    const int64_t count = std::min(maximum, wanted + total) - total;
    if (count <= 0)
        return;
    ParticleSystemEmitReplay record;
    record.emissionTime = t;
    record.aliveTime = 0.0f;
    record.emissionOffset = state.emissionState.toEmitAccumulator;
    // The spacing is scaled by this step's dt now, because the record is replayed in later updates
    // whose steps may have another length.
    record.emissionGap = state.emissionState.m_ParticleSpacing * dt;
    record.numParticles = int32_t(count);
    record.numContinuous = overTimeCount;
    state.emitReplay.push_back(record);
}

// Rebuilds the whole store from the replay records on every call. The order matters: generate the
// particles, give them their shape, move them by age, remove the dead, then let the remaining
// modules work on the survivors.
void ParticleSystem::UpdateProcedural(ParticleSystemUpdateData& data, ParticleSystemParticles& store)
{
    ParticleSystem& system = *data.system;
    ParticleSystemState& state = *data.state;
    const ParticleSystemReadOnlyState& settings = *data.readOnlyState;
    ParticleSystemModules& modules = *system.m_Modules;
    dynamic_array<ParticleSystemEmitReplay>& records = state.emitReplay;
    // A record older than the longest start lifetime holds only dead particles; kept,
    // it would count against the particle cap and the list would grow without end.
    const float longest = modules.initial.startLifetime.Get().FindMinMax().y;
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [longest](const ParticleSystemEmitReplay& r) { return r.aliveTime > longest; }),
                  records.end());
    if (records.empty())
    {
        store.array_resize(0);
        return;
    }
    Vector3f gravity = modules.initial.GetGravity(settings, state) * modules.initial.gravityModifier.Get().scalar;
    // Particles simulated outside world space hold their positions in local axes, so gravity has
    // to be turned into those axes before it is added.
    if (settings.moveWithTransform != kSimulationSpaceWorld)
        gravity = state.worldToLocal.MultiplyVector3(gravity);

    size_t total = 0;
    for (const ParticleSystemEmitReplay& record : records)
        total += size_t(std::max(record.numParticles, 0));
    // The total is an upper bound: the store is sized for it first so that generation has slots to
    // write to, and is cut to the real output afterwards. The capacity is rounded up to a multiple
    // of 32, so 33 particles reserve 64.
    store.array_reserve(ParticleRoundUp(total, 32));
    store.array_resize(total);
    Matrix4x4f identity;
    identity.SetIdentity();
    const Vector3f still(0.0f, 0.0f, 0.0f);
    std::vector<size_t> starts(records.size() + 1, 0);
    uint64_t output = 0;
    for (size_t k = 0; k < records.size(); ++k)
    {
        starts[k] = size_t(output);
        modules.initial.GenerateProcedural(settings, store, identity, still, records[k], output);
    }
    starts[records.size()] = size_t(output);
    store.array_resize(size_t(output));
    // Drops the records at the end of the list that produced nothing. With starts {0, 3, 5} and an
    // output of 5, the last of three records goes and two stay. starts[used] still equals the
    // output, which the loop over k + 1 below relies on.
    size_t used = records.size();
    while (used > 0 && starts[used - 1] == size_t(output))
        --used;
    records.resize_buffer(used);
    if (output == 0)
        return;

    if (modules.shape.GetEnabled())
    {
        // The shape is applied anew to all particles at each rebuild, so it gets a temporary
        // emission state seeded from the settings instead of the system's running one.
        ParticleSystemEmissionState fresh;
        fresh.Clear(settings.randomSeed);
        modules.shape.Start(settings, state, store, fresh, identity, 0, true, store.array_size());
    }
    if (modules.lights.GetEnabled())
        modules.lights.Start(store, 0, store.array_size());
    // Positions follow from each particle's own age, so they agree with agePercent
    // also where a leading group of a record was skipped.
    const MinMaxCurve& speed = modules.initial.startSpeed.Get();
    for (size_t k = 0; k < used; ++k)
    {
        const float u = records[k].emissionTime / settings.lengthInSec;
        for (size_t i = starts[k]; i < starts[k + 1]; ++i)
        {
            // Turns the age percentage back into seconds: 50 percent with an inverse lifetime of
            // 0.5 (two seconds) gives 1.
            const float a = store.agePercent[i] * 0.01f / store.invStartLifetime[i];
            const float s = speed.Evaluate(u, GenerateRandom(store.randomSeed[i] + kProceduralStartSpeedId));
            // Until this point the velocity channel serves as the start direction. It is copied
            // out because the lines below overwrite it with the final velocity. For age 2, speed
            // 3, direction 1 and gravity -10 on one axis, the position changes by 6 - 20 = -14 and
            // the velocity becomes 3 - 20 = -17.
            const Vector3f d(store.velocity.x[i], store.velocity.y[i], store.velocity.z[i]);
            const Vector3f fall = gravity * (0.5f * a * a);
            store.position.x[i] += a * s * d.x + fall.x;
            store.position.y[i] += a * s * d.y + fall.y;
            store.position.z[i] += a * s * d.z + fall.z;
            store.velocity.x[i] = s * d.x + gravity.x * a;
            store.velocity.y[i] = s * d.y + gravity.y * a;
            store.velocity.z[i] = s * d.z + gravity.z * a;
        }
    }
    // Must follow the loop above: starts refers to slots in the order of generation, and killing a
    // particle moves the last one into its slot.
    KillParticles(data, store, 0);
    if (modules.rotation.GetEnabled())
        modules.rotation.UpdateProcedural(state, store, modules.initial.randomizeRotationDirection.Get());
    if (modules.velocity.GetEnabled())
        modules.velocity.UpdateProcedural(settings, state, store);
    if (modules.force.GetEnabled())
        modules.force.UpdateProcedural(settings, state, store);
    UpdateSizeModules(system, store, 0, store.array_size());
}

float ParticleSystem::CalculateSubEmitterMaximumLifeTime(float parentLifetime) const
{
    std::vector<const ParticleSystem*> path;
    return ChainLifetime(*this, parentLifetime, path);
}
