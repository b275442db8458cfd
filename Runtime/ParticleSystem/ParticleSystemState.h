#pragma once
// The main settings (ParticleSystemReadOnlyState, serialized) and the running
// state (ParticleSystemState, not serialized) of one particle system, with the
// emission counting state.
//
//   ParticleSystemReadOnlyState settings(kMemParticles);   // defaults of Reset
//   ParticleSystemState state(kMemParticles);
//   state.Tick(settings, dt);                              // playbackTime, loops
//
// Both belong to their ParticleSystem: the main thread changes them only after
// the system's job is complete; the job reads the settings and writes the state.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Interfaces/IRaycast.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/ParticleSystem/ParticleSystemProperties.h"

#include <cstdint>

class Transform;

enum ParticleSystemStopAction
{
    kParticleSystemStopActionNone = 0,
    kParticleSystemStopActionDisable = 1,
    kParticleSystemStopActionDestroy = 2,
    kParticleSystemStopActionCallback = 3
};

enum ParticleSystemSimulationSpace
{
    kSimulationSpaceLocal = 0,
    kSimulationSpaceWorld = 1,
    kSimulationSpaceCustom = 2
};

// The xorshift128 words of a seed: each next word the previous times 1812433253 plus 1.
struct ParticleRandomWords
{
    void Seed(uint32_t seed)
    {
        x = seed;
        y = x * 1812433253u + 1u;
        z = y * 1812433253u + 1u;
        w = z * 1812433253u + 1u;
    }
    uint32_t Next()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }
    float NextFloat();
    uint32_t x = 0, y = 1, z = 1812433254u, w = 1900727103u;
};

// The first three random values of the words seeded for a particle seed plus an
// id, each in [0, 1]: the x, y and z draws of the per-axis settings.
inline void GenerateRandom3(uint32_t seedPlusId, float (&out)[3])
{
    ParticleRandomWords words;
    words.Seed(seedPlusId);
    for (float& value : out)
        value = words.NextFloat();
}

struct ParticleSystemEmissionState
{
    void Clear(uint32_t seed)
    {
        toEmitAccumulator = 0.0f;
        m_ParticleSpacing = 0.0f;
        random.Seed(seed);
    }
    float m_ParticleSpacing = 0.0f; // 1 / the fractional count of this step's over-time emission
    float toEmitAccumulator = 0.0f; // fractional remainder
    ParticleRandomWords random;
};

// One emission of a procedural system: its particles are rebuilt from it at every update.
struct ParticleSystemEmitReplay
{
    float emissionTime;   // playbackTime at the end of the emitting step
    float aliveTime;      // seconds since that step
    float emissionOffset; // the emission's fractional remainder
    float emissionGap;    // seconds between two of the continuous particles
    int32_t numParticles;
    uint64_t numContinuous; // the first ones, spaced over the step
};

class ParticleSystemReadOnlyState
{
public:
    explicit ParticleSystemReadOnlyState(MemLabelId label);
    void Reset();
    void CheckConsistency();
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    typedef IParticleSystemProperties::Unclamped Unclamped;
    IParticleSystemProperties::Property<MinMaxCurve, IParticleSystemProperties::Min<0>> startDelay;
    IParticleSystemProperties::Property<float, IParticleSystemProperties::ClampEpsilonToBigNumber> lengthInSec;
    IParticleSystemProperties::Property<float, IParticleSystemProperties::Clamp<0, 100>> simulationSpeed;
    uint32_t randomSeed;
    bool autoRandomSeed;
    bool looping;
    bool prewarm;
    bool playOnAwake;
    bool useUnscaledTime;
    bool useRigidbodyForVelocity;
    IParticleSystemProperties::Property<int32_t, IParticleSystemProperties::Clamp<0, 3>> stopAction;
    IParticleSystemProperties::Property<int32_t, IParticleSystemProperties::Clamp<0, 2>> moveWithTransform;
    IParticleSystemProperties::Property<int32_t, IParticleSystemProperties::Clamp<0, 2>> scalingMode;
    PPtr<Transform> moveWithCustomTransform;
};

struct ParticleSystemState
{
    explicit ParticleSystemState(MemLabelId label);
    // playbackTime += dt; one loop subtracted at most; a non-looping system stops at its duration.
    void Tick(const ParticleSystemReadOnlyState& settings, float dt);

    float accumulatedDt = 0.0f;
    float delayRemaining = 0.0f;
    int32_t playState = 0; // 0 stopped, 1 playing, 2 paused
    bool needRestart = true;
    bool stopEmitting = false;
    int64_t alignedRayBudget = 0;
    int64_t nextRayStart = 0;
    bool isSubEmitter = false;
    bool supportsProcedural = false; // set by each restart
    bool invalidateProcedural = false;
    bool transformDirty = false;
    bool keep3DRotation = false;
    bool keep3DSize = false;
    bool culled = false;
    bool firstUpdate = true;
    double cullTime = 0.0;
    double stopTime = 0.0;
    int32_t numLoops = 0;
    Matrix4x4f localToWorld;
    Quaternionf emitterRotation;
    Matrix4x4f emitterMatrix;
    Matrix4x4f latestLocalToWorld;
    Matrix4x4f worldToLocal;
    Matrix3x3f localRotation;
    Vector3f previousPosition;
    Vector3f emitterVelocity;
    Vector3f emitterScale;
    Vector3f particleScale;
    bool hasRigidbody = false;
    Vector3f rigidbodyPreviousPosition;
    Vector3f rigidbodyPosition;
    Vector3f rigidbodyVelocity;
    float bounds[6] = {0, 0, 0, 0, 0, 0};
    float minBoundsPadding = 0.0f;
    float playbackTime = 0.0f;
    dynamic_array<ParticleSystemEmitReplay> emitReplay;
    ParticleSystemEmissionState emissionState;
    dynamic_array<BatchedColliderResult> colliderForces;
};
