/*
 * Adds the emitter's velocity, scaled by a curve, to particles. With a constant curve in mode 0,
 * Start adds the share once to the lasting velocity; with a varying curve it only stores the birth
 * velocity, and Update scales that on each step. In mode 1 Start does nothing and Update works
 * from the emitter's present velocity. Both draw their random value from the particle's own seed,
 * so no state is kept here between calls.
 */
#include "Runtime/ParticleSystem/Modules/InheritVelocityModule.h"

#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"
#include "Runtime/Serialize/TransferKinds.h"

#include <algorithm>

namespace inherit_velocity_detail
{
// Added to the particle's seed so that this module's draw differs from other draws made from the
// same seed.
const uint32_t kInheritVelocityId = 0x0033E627u;

bool IsConstant(ParticleSystemCurveMode mode)
{
    return mode == kMinMaxStateScalar || mode == kMinMaxStateTwoScalars;
}
} // namespace inherit_velocity_detail

using namespace inherit_velocity_detail;

InheritVelocityModule::InheritVelocityModule(MemLabelId label) : curve(label)
{
    Reset();
}

void InheritVelocityModule::Reset()
{
    enabled = false;
    mode = 0;
    curve.GetWritable().Reset(kMinMaxStateScalar, 0.0f);
    curve.Clamp();
}

template <class TransferFunction> void InheritVelocityModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    mode.Transfer(transfer, "m_Mode");
    curve.Transfer(transfer, "m_Curve");
}

// True just when Start would store the birth velocity instead of applying it: enabled, mode 0 and
// a curve that varies over life.
bool InheritVelocityModule::NeedsInitialVelocity() const
{
    return GetEnabled() && mode.Get() == 0 && !IsConstant(curve.Get().GetMode());
}

void InheritVelocityModule::Start(ParticleSystemParticles& store, size_t from, size_t to, const Vector3f& v) const
{
    if (!GetEnabled() || mode.Get() != 0)
        return;
    // A range reaching past the store is cut here, so neither loop below writes beyond its
    // columns.
    to = std::min(to, store.array_size());
    const MinMaxCurve& c = curve.Get();
    if (IsConstant(c.GetMode()))
    {
        for (size_t i = from; i < to; ++i)
        {
            // Time 0 will do because a constant curve does not depend on age. With a scalar of 0.5
            // and v = (4, 0, 0), velocity.x grows by 2 once and for all.
            const float m = c.Evaluate(0.0f, GenerateRandom(store.randomSeed[i] + kInheritVelocityId));
            store.velocity.x[i] += v.x * m;
            store.velocity.y[i] += v.y * m;
            store.velocity.z[i] += v.z * m;
        }
        return;
    }
    if (!store.usesInitialVelocity)
        return;
    for (size_t i = from; i < to; ++i)
    {
        store.initialVelocity.x[i] = v.x;
        store.initialVelocity.y[i] = v.y;
        store.initialVelocity.z[i] = v.z;
    }
}

void InheritVelocityModule::Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
                                   ParticleSystemParticles& store, size_t from, size_t to) const
{
    if (settings.moveWithTransform != kSimulationSpaceWorld)
        return;
    const MinMaxCurve& c = curve.Get();
    const bool current = mode.Get() == 1;
    // In mode 0 a constant curve was already applied by Start, so adding it here would count it
    // twice. Without the stored column there is no birth velocity to scale.
    if (!current && (IsConstant(c.GetMode()) || !store.usesInitialVelocity))
        return;
    to = std::min(to, store.array_size());
    for (size_t i = from; i < to; ++i)
    {
        // Age runs in percent, so 25 becomes curve time 0.25. Seed and offset stay the same from
        // step to step, which keeps a particle's random choice steady over its life.
        const float m =
            c.Evaluate(store.agePercent[i] * 0.01f, GenerateRandom(store.randomSeed[i] + kInheritVelocityId));
        const Vector3f source =
            current ? state.emitterVelocity
                    : Vector3f(store.initialVelocity.x[i], store.initialVelocity.y[i], store.initialVelocity.z[i]);
        // InitialModule::Update zeroes animatedVelocity, so it has to run before this in a step;
        // run afterwards, it would wipe out this share.
        store.animatedVelocity.x[i] += source.x * m;
        store.animatedVelocity.y[i] += source.y * m;
        store.animatedVelocity.z[i] += source.z * m;
    }
}

int InheritVelocityModulePropertyBindings::GetPropertyCount()
{
    return 3;
}

const char* InheritVelocityModulePropertyBindings::GetPropertyName(int index)
{
    static const char* const kNames[] = {"m_Curve.scalar", "m_Curve.minScalar"};
    // Index 0 has no name here, so index 1 maps to the first entry; out of range gives null.
    return index >= 1 && index < GetPropertyCount() ? kNames[index - 1] : nullptr;
}

float InheritVelocityModulePropertyBindings::GetFloatValue(const InheritVelocityModule& module, int index)
{
    if (index == 1)
        return module.curve.Get().scalar;
    return index == 2 ? module.curve.Get().minScalar : 0.0f;
}

void InheritVelocityModulePropertyBindings::SetFloatValue(InheritVelocityModule& module, int index, float value)
{
    if (index != 1 && index != 2)
        return;
    MinMaxCurve& c = module.curve.GetWritable();
    (index == 1 ? c.scalar : c.minScalar) = value;
    // GetWritable hands out the raw curve, so the property's range has to be applied again after
    // the write.
    module.curve.Clamp();
}

INSTANTIATE_TEMPLATE_TRANSFER(InheritVelocityModule)
