#pragma once
// The inherit velocity module: particles take over the emitter's velocity,
// scaled by a curve: once at birth ("m_Mode" 0, initial; with a curve the birth
// velocity is kept and scaled over the particle's life) or on every step from
// the emitter's present velocity ("m_Mode" 1, current). Ordinary emission only
// inherits in world simulation.
//
//   modules.inheritVelocity.SetEnabled(true);
//   modules.inheritVelocity.mode = 1;
//   modules.inheritVelocity.curve.GetWritable().Reset(kMinMaxStateScalar, 0.5f);
//   modules.inheritVelocity.Update(settings, state, store, 0, store.array_size());
//
// Update and the birth part run in the system's update job and only read the module.
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class ParticleSystemParticles;
class ParticleSystemReadOnlyState;
struct ParticleSystemState;

class InheritVelocityModule : public ParticleSystemModule
{
public:
    static const char* GetTypeString() { return "InheritVelocityModule"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    explicit InheritVelocityModule(MemLabelId label);
    void Reset();
    // The birth part for particles [from, to) emitted with the emitter velocity v.
    void Start(ParticleSystemParticles& store, size_t from, size_t to, const Vector3f& v) const;
    void Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
                ParticleSystemParticles& store, size_t from, size_t to) const;
    // Births keep their emitter velocity for the per-step part.
    bool NeedsInitialVelocity() const;

    IParticleSystemProperties::Property<int32_t, IParticleSystemProperties::Clamp<0, 1>> mode; // 0 initial, 1 current
    IParticleSystemProperties::Property<MinMaxCurve, IParticleSystemProperties::Clamp<-100000, 100000>> curve;
};

// The animatable properties past index 0 ("InheritVelocityModule.m_Curve.scalar" and on).
namespace InheritVelocityModulePropertyBindings
{
int GetPropertyCount();
const char* GetPropertyName(int index);
float GetFloatValue(const InheritVelocityModule& module, int index);
void SetFloatValue(InheritVelocityModule& module, int index, float value);
} // namespace InheritVelocityModulePropertyBindings
