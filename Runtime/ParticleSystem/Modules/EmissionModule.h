#pragma once
// The emission module: particles per second, per unit of emitter motion, and up
// to eight bursts; counts carry their fraction in the caller's emission state.
//
//   uint64_t continuous = 0;
//   uint64_t n = EmissionModule::EmitOverTime(state.emissionState, continuous, modules.emission.data,
//                                             before, after, settings.lengthInSec);
//
// Same threading as ParticleSystemModule; the counting runs in the system's job.
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

struct ParticleSystemEmissionState;

struct ParticleSystemEmissionBurst
{
    static const char* GetTypeString() { return "ParticleSystemEmissionBurst"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    explicit ParticleSystemEmissionBurst(MemLabelId label = kMemParticles) : countCurve(label) { Reset(); }
    void Reset();

    IParticleSystemProperties::Property<float, IParticleSystemProperties::Min<0>> time;
    IParticleSystemProperties::Property<MinMaxCurve, IParticleSystemProperties::Min<0>> countCurve;
    IParticleSystemProperties::Property<int32_t, IParticleSystemProperties::Min<0>> cycleCount;
    IParticleSystemProperties::Property<float, IParticleSystemProperties::ClampEpsilonToInfinity> repeatInterval;
};

struct ParticleSystemEmissionData
{
    enum
    {
        kMaxNumBursts = 8
    };
    explicit ParticleSystemEmissionData(MemLabelId label);
    IParticleSystemProperties::Property<MinMaxCurve, IParticleSystemProperties::Min<0>> rateOverTime;
    IParticleSystemProperties::Property<MinMaxCurve, IParticleSystemProperties::Min<0>> rateOverDistance;
    IParticleSystemProperties::Property<int32_t, IParticleSystemProperties::Clamp<0, 8>> burstCount;
    ParticleSystemEmissionBurst bursts[kMaxNumBursts];
};

class EmissionModule : public ParticleSystemModule
{
public:
    static const char* GetTypeString() { return "EmissionModule"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    explicit EmissionModule(MemLabelId label);
    void Reset();
    void CheckConsistency(float duration);

    // Total due between from and to (continuous plus bursts); continuous receives the continuous part.
    static uint64_t EmitOverTime(ParticleSystemEmissionState& state, uint64_t& continuous,
                                 const ParticleSystemEmissionData& data, float from, float to, float duration);
    static uint64_t EmitOverDistance(ParticleSystemEmissionState& state, const ParticleSystemEmissionData& data,
                                     const Vector3f& velocity, float t, float dt, float duration);
    static uint32_t AccumulateBurst(ParticleSystemEmissionState& state, const MinMaxCurve& count, float x);

    ParticleSystemEmissionData data;
};
