#pragma once
// Emission into sub-emitter systems: a parent particle's birth, collision or
// death becomes a SubEmitterEmitCommand that starts particles in the child.
//
//   ParticleSystemEmissionState state;            // seeded per parent particle
//   RecordEmit(state, data.deathSubEmitters[0], data, store, kParticleSubEmitterDeath, 0, i, 0, 0, 1, 0);
//
// Runs in the spawning system's job and writes the child's store: the child's
// own job is chained behind its spawner's.
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/Modules/SubModule.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class ParticleSystemParticles;
struct ParticleSystemSubEmitterData;
struct ParticleSystemUpdateData;

struct SubEmitterEmitCommand
{
    ParticleSystemEmissionState* emissionState;
    Vector3f position;
    Vector3f velocity;
    ColorRGBA32 color;
    Vector3f size;
    Vector3f rotation;
    Vector3f axisOfRotation;
    float lifetime;
    uint64_t count;
    uint64_t overTimeCount;
    int32_t subEmitterIndex;
    float dt;
    float normalizedTime;
    uint32_t parentSeed;
    float timeRemaining;
};

// One parent particle's emission into sub's system. Birth: over distance and over
// time for the window a..b of a sub-system of duration d; collision and death:
// the child's first burst at normalised time c.
void RecordEmit(ParticleSystemEmissionState& state, const ParticleSystemSubEmitterData& sub,
                const ParticleSystemUpdateData& data, const ParticleSystemParticles& store, ParticleSystemSubType kind,
                int index, size_t particle, float a, float b, float c, float d);

// The world position and velocity of one particle.
void CalculatePositionAndVelocity(Vector3f& position, Vector3f& velocity, const ParticleSystemUpdateData& data,
                                  const ParticleSystemParticles& store, size_t index);

// The emission state of one parent particle's event: no carried fraction, words
// from the system's first emission word plus the particle's seed.
ParticleSystemEmissionState ParticleEventEmissionState(const ParticleSystemState& state, uint32_t particleSeed);

// The systems a system spawns into, as its sub-emitter module lists them (main thread).
std::vector<ParticleSystem*> SubEmittersOf(ParticleSystem& system);
// Whether from spawns into target, directly or through its own sub-emitters.
bool SpawnsInto(ParticleSystem& from, ParticleSystem& target);
// An edge of a sub-emitter cycle: dropped when marking, chaining and caching alike.
inline bool IsCyclicSubEmitter(ParticleSystem& spawner, ParticleSystem& child)
{
    return &child == &spawner || SpawnsInto(child, spawner);
}
