#pragma once
// The rotation over lifetime and rotation by speed modules: an angular velocity
// (radians per second) from a curve over each particle's normalised age, or over
// its speed mapped through a speed range; about z, or about x, y and z with
// separate axes. Each particle turns the other way with the main module's
// "randomizeRotationDirection" probability, always the same way.
//
//   modules.rotation.SetEnabled(true);                       // pi/4 per second about z
//   modules.rotation.Update(settings, state, store, flip, 0, store.array_size());
//
// Update runs in the system's update job (after the main module cleared the
// angular velocities); settings on the main thread.
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class ParticleSystemParticles;
class ParticleSystemReadOnlyState;
struct ParticleSystemState;

class RotationModule : public ParticleSystemModule
{
public:
    static const char* GetTypeString() { return "RotationModule"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    explicit RotationModule(MemLabelId label);
    void Reset();
    // flip: the probability that a particle turns the other way.
    void Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
                ParticleSystemParticles& store, float flip, size_t from, size_t to) const;
    // Closed form from birth: each rotation grows by the integral of its rate over the age.
    void UpdateProcedural(const ParticleSystemState& state, ParticleSystemParticles& store, float flip) const;
    bool SupportsProcedural() const;

    typedef IParticleSystemProperties::Property<MinMaxCurve, IParticleSystemProperties::Unclamped> Curve;
    Curve x, y, curve;
    bool separateAxes;
};

class RotationBySpeedModule : public ParticleSystemModule
{
public:
    static const char* GetTypeString() { return "RotationBySpeedModule"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    explicit RotationBySpeedModule(MemLabelId label);
    void Reset();
    void Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
                ParticleSystemParticles& store, float flip, size_t from, size_t to) const;

    typedef IParticleSystemProperties::Property<MinMaxCurve, IParticleSystemProperties::Unclamped> Curve;
    Curve x, y, curve;
    bool separateAxes;
    Vector2f range;
};

// The animatable properties past index 0 ("RotationModule.x.scalar" and on).
namespace RotationModulePropertyBindings
{
int GetPropertyCount();
const char* GetPropertyName(int index);
float GetFloatValue(const RotationModule& module, int index);
void SetFloatValue(RotationModule& module, int index, float value);
} // namespace RotationModulePropertyBindings

namespace RotationBySpeedModulePropertyBindings
{
int GetPropertyCount();
const char* GetPropertyName(int index);
float GetFloatValue(const RotationBySpeedModule& module, int index);
void SetFloatValue(RotationBySpeedModule& module, int index, float value);
} // namespace RotationBySpeedModulePropertyBindings
