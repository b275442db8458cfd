#pragma once
// The main module: the start values of new particles (lifetime, speed, colour,
// size, rotation), the particle cap and the gravity modifier.
//
//   modules.initial.startLifetime.GetWritable().Reset(kMinMaxStateScalar, 2.0f);
//   modules.initial.Start(store, emitMatrix, firstNew, t);     // fills the new run
//   modules.initial.Update(settings, state, store, 0, count, dt, false);
//
// Same threading as ParticleSystemModule; Start and Update run in the system's job.
#include "Runtime/Math/Random.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class ParticleSystemParticles;
class ParticleSystemReadOnlyState;
struct ParticleSystemState;
struct ParticleSystemEmitReplay;

class InitialModule : public ParticleSystemModule
{
public:
    static const char* GetTypeString() { return "InitialModule"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    explicit InitialModule(MemLabelId label);
    void Reset();
    void ResetSeed(const ParticleSystemReadOnlyState& settings);
    Vector3f GetGravity(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state) const;
    // Particles first .. count - 1 of the store: start values at normalised time t.
    void Start(ParticleSystemParticles& store, const Matrix4x4f& emitMatrix, size_t first, float t);
    void Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
                ParticleSystemParticles& store, size_t first, size_t end, float dt, bool resetRotationalSpeed) const;
    // Start values and ages of the recorded emission's living particles, written
    // in groups of four from `output` on (which grows by the particles written).
    // The store is sized for the whole emission; groups all past their life are skipped.
    void GenerateProcedural(const ParticleSystemReadOnlyState& settings, ParticleSystemParticles& store,
                            const Matrix4x4f& emitMatrix, const Vector3f& emitterVelocity,
                            const ParticleSystemEmitReplay& emission, uint64_t& output);
    void SetInheritedParams(ColorRGBA32 color, const Vector3f& size, const Vector3f& rotation,
                            const Vector3f& axisOfRotation, float lifetime, uint32_t randomSeed);

    typedef IParticleSystemProperties::Unclamped Unclamped;
    IParticleSystemProperties::Property<MinMaxCurve, IParticleSystemProperties::ClampEpsilonToInfinity> startLifetime;
    IParticleSystemProperties::Property<MinMaxCurve, IParticleSystemProperties::Clamp<-100000, 100000>> startSpeed;
    MinMaxGradient startColor;
    IParticleSystemProperties::Property<MinMaxCurve, IParticleSystemProperties::Clamp<0, 100000>> startSize;
    IParticleSystemProperties::Property<MinMaxCurve, IParticleSystemProperties::Clamp<0, 100000>> startSizeY;
    IParticleSystemProperties::Property<MinMaxCurve, IParticleSystemProperties::Clamp<0, 100000>> startSizeZ;
    IParticleSystemProperties::Property<MinMaxCurve, Unclamped> startRotationX;
    IParticleSystemProperties::Property<MinMaxCurve, Unclamped> startRotationY;
    IParticleSystemProperties::Property<MinMaxCurve, Unclamped> startRotation;
    IParticleSystemProperties::Property<float, IParticleSystemProperties::Clamp<0, 1>> randomizeRotationDirection;
    IParticleSystemProperties::Property<int32_t, IParticleSystemProperties::Min<0>> maxNumParticles;
    bool size3D;
    bool rotation3D;
    IParticleSystemProperties::Property<MinMaxCurve, IParticleSystemProperties::Clamp<-100000, 100000>> gravityModifier;

    RandN random;
    ColorRGBA32 inheritedColor;
    Vector3f inheritedSize;
    Vector3f inheritedRotation;
    Vector3f inheritedAxisOfRotation;
    float legacyInheritVelocity;
    float inheritedLifetime;
    uint32_t inheritedRandomSeed;
};
