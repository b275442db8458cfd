// Sub-emitter emission: the per-update cache of a system's sub-emitters, a parent
// particle's event turned into emission counts and inherited values, and the
// emission into the child system.
#include "Runtime/ParticleSystem/ParticleSystemSubEmitters.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Prepares a child system to be filled by its parent: its own emission is stopped, and its
// matrices and arrays are ready before the parent emits into it. This changes the child itself,
// not only this entry.
void ParticleSystemSubEmitterData::Init(ParticleSystem* system, int32_t inProperties)
{
    // Its spawner's job places particles through its matrices: they must be this frame's.
    system->UpdateTransformData();
    system->AllocateParticleArrays();
    ParticleSystemState& state = system->GetState();
    state.stopEmitting = true;
    state.isSubEmitter = true;
    state.invalidateProcedural = true;
    properties = inProperties;
    emitter = system;
    // A mesh shape places the spawner's emissions through the mesh's data: held until the child's own job ends.
    if (system->GetModules().shape.GetEnabled())
        system->GetModules().shape.AcquireMeshData(*system, state.worldToLocal);
}

// Collects the pointers into a vector of full capacity, then shrinks it to the number actually
// written.
std::vector<ParticleSystem*> SubEmittersOf(ParticleSystem& system)
{
    const SubModule& sub = system.GetModules().sub;
    const int capacity = sub.GetSubEmittersCount();
    if (!sub.GetEnabled() || capacity <= 0)
        return {};
    std::vector<ParticleSystem*> systems(static_cast<size_t>(capacity));
    int birth = 0, collision = 0, death = 0;
    systems.resize(size_t(sub.GetSubEmitterPtrs(systems.data(), nullptr, birth, collision, death)));
    return systems;
}

// Breadth-first search for a path of sub-emitters from one system to the other. The target is
// compared before the visited list is searched, so SpawnsInto(a, a) is true when a chain leads
// from a back to itself.
bool SpawnsInto(ParticleSystem& from, ParticleSystem& target)
{
    std::vector<ParticleSystem*> visited(1, &from);
    // Uses an index because visited grows inside the loop, which can invalidate iterators. A
    // system is entered only once, so a cycle that misses the target still ends.
    for (size_t k = 0; k < visited.size(); ++k)
        for (ParticleSystem* child : SubEmittersOf(*visited[k]))
        {
            if (child == &target)
                return true;
            if (std::find(visited.begin(), visited.end(), child) == visited.end())
                visited.push_back(child);
        }
    return false;
}

// Rebuilds the block of sub-emitters with births first, then collisions, then deaths; the three
// group pointers are slices of that one block.
void ParticleSystemUpdateData::CacheSubEmitters(ParticleSystem& owner)
{
    const SubModule& sub = owner.GetModules().sub;
    const int capacity = sub.GetSubEmittersCount();
    std::vector<ParticleSystem*> systems(size_t(std::max(capacity, 0)));
    std::vector<int> flags(systems.size());
    int birth = 0, collision = 0, death = 0;
    int written = capacity > 0 ? sub.GetSubEmitterPtrs(systems.data(), flags.data(), birth, collision, death) : 0;
    subEmitterStorage.clear();
    // The loop lowers birth and collision when it skips entries, but k counts positions in the
    // full list, so the group limits need the listed values.
    const int listedBirth = birth, listedCollision = collision;
    int kept = 0;
    for (int k = 0; k < written; ++k)
    {
        // A cycle would have a job write a store that runs or is read meanwhile.
        if (IsCyclicSubEmitter(owner, *systems[k]))
        {
            ErrorStringObject("Particle System sub-emitters form a cycle: the sub-emitter is skipped",
                              owner.GetInstanceID());
            // With 2 births, 1 collision and 1 death listed, skipping k = 1 lowers birth to 1:
            // collisions then start at entry 1 and deaths at entry 2.
            int& group = k < listedBirth ? birth : k < listedBirth + listedCollision ? collision : death;
            --group;
            continue;
        }
        ParticleSystemSubEmitterData entry;
        entry.Init(systems[k], flags[k]);
        subEmitterStorage.push_back(entry);
        ++kept;
    }
    written = kept;
    // Taken after the loop because push_back can move the storage; the pointers hold only until
    // subEmitterStorage changes again.
    subEmitterBlock = subEmitterStorage.data();
    subEmitterCount = uint64_t(written);
    birthSubEmitters = subEmitterBlock;
    birthCount = uint64_t(birth);
    collisionSubEmitters = subEmitterBlock + birth;
    collisionCount = uint64_t(collision);
    deathSubEmitters = subEmitterBlock + birth + collision;
    deathCount = uint64_t(death);
}

void CalculatePositionAndVelocity(Vector3f& position, Vector3f& velocity, const ParticleSystemUpdateData& data,
                                  const ParticleSystemParticles& store, size_t index)
{
    position = Vector3f(store.position.x[index], store.position.y[index], store.position.z[index]);
    velocity = Vector3f(store.velocity.x[index] + store.animatedVelocity.x[index],
                        store.velocity.y[index] + store.animatedVelocity.y[index],
                        store.velocity.z[index] + store.animatedVelocity.z[index]);
    // Stores in local and custom space both need localToWorld to give world-space results; a
    // world-space store is used as it is.
    if (data.readOnlyState->moveWithTransform != kSimulationSpaceWorld)
    {
        position = data.state->localToWorld.MultiplyPoint3(position);
        velocity = data.state->localToWorld.MultiplyVector3(velocity);
    }
}

ParticleSystemEmissionState ParticleEventEmissionState(const ParticleSystemState& state, uint32_t particleSeed)
{
    ParticleSystemEmissionState emission;
    // The sum wraps as unsigned. The same random word and particle seed give the same draws again,
    // and both accumulators start at zero.
    emission.Clear(state.emissionState.random.x + particleSeed);
    return emission;
}

// Turns one event of a parent particle into at most two emissions in the child. Births emit over
// distance and over time, while collisions and deaths use only the first burst.
void RecordEmit(ParticleSystemEmissionState& state, const ParticleSystemSubEmitterData& sub,
                const ParticleSystemUpdateData& data, const ParticleSystemParticles& store, ParticleSystemSubType kind,
                int index, size_t particle, float a, float b, float c, float d)
{
    Vector3f position, velocity;
    CalculatePositionAndVelocity(position, velocity, data, store, particle);
    const ParticleSystemEmissionData& emission = sub.emitter->GetModules().emission.data;
    uint64_t distance = 0, n = 0, overTime = 0;
    ParticleSystemEmissionState distanceState;
    if (kind == kParticleSubEmitterBirth)
    {
        distance = EmissionModule::EmitOverDistance(state, emission, velocity, a, b - a, d);
        // The copy has to be made between the two calls: it keeps the state that EmitOverDistance
        // left, before EmitOverTime works on it, and serves the first Emit below.
        distanceState = state;
        n = EmissionModule::EmitOverTime(state, overTime, emission, a, b, d);
    }
    else if (emission.burstCount.Get() > 0)
        n = EmissionModule::AccumulateBurst(state, emission.bursts[0].countCurve, c);
    if (distance == 0 && n == 0)
        return;

    // Converts an index within its group to a position in the block of CacheSubEmitters. With 2
    // births and 1 collision, death 0 becomes 3.
    int global = index;
    if (kind != kParticleSubEmitterBirth)
        global += int(data.birthCount);
    if (kind == kParticleSubEmitterDeath)
        global += int(data.collisionCount);
    const int flags = sub.properties;
    SubEmitterEmitCommand command = {};
    command.position = position;
    command.velocity = velocity;
    // A property that is not inherited gets the same neutral value that Emit restores at its end:
    // white, size 1, no rotation, lifetime 1.
    command.color = (flags & kParticleSubInheritColor) ? store.color[particle] : ColorRGBA32(255, 255, 255, 255);
    command.size = Vector3f(1.0f, 1.0f, 1.0f);
    if (flags & kParticleSubInheritSize)
    {
        const ParticleChannel3& size = store.usesCurrentSize ? store.currentSize : store.size;
        command.size = store.uses3DSize ? Vector3f(size.x[particle], size.y[particle], size.z[particle])
                                        : Vector3f(size.x[particle], size.x[particle], size.x[particle]);
    }
    if (flags & kParticleSubInheritRotation)
    {
        const float z = store.rotation.z[particle];
        command.rotation = store.uses3DRotation ? Vector3f(store.rotation.x[particle], store.rotation.y[particle], z)
                                                : Vector3f(z, z, z);
        if (store.usesAxisOfRotation)
            command.axisOfRotation = Vector3f(store.axisOfRotation.x[particle], store.axisOfRotation.y[particle],
                                              store.axisOfRotation.z[particle]);
    }
    // The parent's remaining share of life times its start lifetime: agePercent 25 and
    // invStartLifetime 0.5 give 0.75 / 0.5 = 1.5.
    command.lifetime = (flags & kParticleSubInheritLifetime)
                           ? (1.0f - store.agePercent[particle] / 100.0f) / store.invStartLifetime[particle]
                           : 1.0f;
    command.subEmitterIndex = global;
    command.dt = b - a;
    command.normalizedTime = c;
    command.parentSeed = store.randomSeed[particle];
    command.timeRemaining = data.state->accumulatedDt;

    // Both emissions reuse the command with their own counts and state. Emit returns at once for a
    // count of 0, so either may be empty.
    command.emissionState = &distanceState;
    command.count = command.overTimeCount = distance;
    ParticleSystem::Emit(*sub.emitter, command);
    command.emissionState = &state;
    command.count = n;
    command.overTimeCount = overTime;
    ParticleSystem::Emit(*sub.emitter, command);
}

// Starts the particles at the end of the child's store, advances only those by the remaining time,
// then copies the survivors to their destination.
void ParticleSystem::Emit(ParticleSystem& target, const SubEmitterEmitCommand& command)
{
    ParticleSystemReadOnlyState& settings = *target.m_ReadOnlyState;
    ParticleSystemState& state = *target.m_State;
    ParticleSystemModules& modules = *target.m_Modules;
    // Particles that must be advanced by their whole start lifetime or more would already be dead,
    // so none are made.
    if (command.count == 0 || command.timeRemaining >= modules.initial.startLifetime.Get().scalar)
        return;
    ParticleSystemUpdateData data;
    data.Init(&target, &settings, &state);

    const float speed = Magnitude(command.velocity);
    const Vector3f d = speed > 0.00001f ? command.velocity / speed : Vector3f(0.0f, 0.0f, 0.0f);
    const float along = std::fabs(d.z);
    // A direction along z takes y as up, and one along y takes z, so up is not parallel to the
    // direction in either case.
    const Vector3f up = Vector3f(0.0f, 1.0f, 0.0f) * along + Vector3f(0.0f, 0.0f, 1.0f) * (1.0f - along);
    Matrix3x3f rotation;
    if (!LookRotationToMatrix(d, up, rotation))
        rotation.SetIdentity();
    rotation *= state.localRotation;
    Matrix4x4f emitMatrix(rotation);
    emitMatrix.Get(0, 3) = command.position.x;
    emitMatrix.Get(1, 3) = command.position.y;
    emitMatrix.Get(2, 3) = command.position.z;
    Vector3f velocity = command.velocity;
    // The command is in world space; a child that simulates in local or custom space needs the
    // matrix and the velocity in its own space.
    if (settings.moveWithTransform != kSimulationSpaceWorld)
    {
        Matrix4x4f local;
        MultiplyMatrices4x4(state.worldToLocal, emitMatrix, local);
        emitMatrix = local;
        velocity = state.worldToLocal.MultiplyVector3(velocity);
    }
    emitMatrix.Scale(state.particleScale);

    float remaining = command.timeRemaining;
    float s = GetTimeStep(remaining, true, settings.useUnscaledTime);
    const float duration = settings.lengthInSec;
    // Larger steps limit the catch-up work. With 12 seconds remaining, a step of 0.02 and a
    // duration of 5, s becomes 1: 12 steps instead of 600.
    if (remaining > 10.0f)
        s = s > 1.0f ? s : std::min(duration, 1.0f);
    else if (remaining > 5.0f)
        s = s > 0.2f ? s : std::min(duration, 0.2f);

    // The values reach the new particles through the child's initial module, so they must be set
    // before StartModules. Nothing returns before they are put back below; otherwise they would
    // stay in the module after this emission.
    modules.initial.SetInheritedParams(command.color, command.size, command.rotation, command.axisOfRotation,
                                       command.lifetime, command.parentSeed);
    ParticleSystemParticles& store = *target.m_Particles;
    uint64_t amount = command.count;
    size_t dst = 0;
    const size_t start = AddNewParticles(target, store, amount, dst);
    if (amount > 0)
    {
        store.array_resize(start + size_t(amount));
        StartModules(data, *command.emissionState, true, velocity, emitMatrix, store, start, command.normalizedTime,
                     command.dt, 0.0f, command.overTimeCount, amount, SqrMagnitude(command.axisOfRotation) < 0.00001f);
    }
    modules.initial.SetInheritedParams(ColorRGBA32(255, 255, 255, 255), Vector3f(1.0f, 1.0f, 1.0f),
                                       Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f), 1.0f, 0);
    // A near-zero step would keep the loop running almost without end. The loop also stops once
    // all new particles are gone, and a rest shorter than s is not simulated here: 0.05 with s =
    // 0.02 takes two steps.
    if (amount > 0 && s > 0.0001f)
        while (remaining >= s && store.array_size() > start)
        {
            UpdateModulesIncremental(data, store, start, s);
            remaining -= s;
        }
    // Counted again because the steps above can remove particles; the comparison keeps the
    // unsigned subtraction from wrapping.
    amount = store.array_size() > start ? store.array_size() - start : 0;
    CopyParticlesToUnalignedDst(store, start, dst, amount);
    data.Release();
}
