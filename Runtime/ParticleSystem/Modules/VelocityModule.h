#pragma once
// The velocity over lifetime module: a velocity of three curves over each
// particle's normalised age, in local or world axes, added to the animated
// velocity every step (cleared by the main module first, so it never piles up),
// and a speed modifier on the whole displacement.
//
//   modules.velocity.SetEnabled(true);
//   modules.velocity.y.GetWritable().Reset(kMinMaxStateScalar, 2.0f);
//   modules.velocity.Update(settings, state, store, 0, store.array_size());
//
// Update runs in the system's update job; settings on the main thread.
#include "Runtime/Geometry/AABB.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class ParticleSystemParticles;
class ParticleSystemReadOnlyState;
struct ParticleSystemState;

class VelocityModule : public ParticleSystemModule
{
public:
    static const char* GetTypeString() { return "VelocityModule"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    explicit VelocityModule(MemLabelId label);
    void Reset();
    // Logs and adds nothing while the three axes are in different curve modes.
    void Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
                ParticleSystemParticles& store, size_t from, size_t to) const;
    // Closed form from birth: each particle moves by the integral of its velocity
    // over its age and carries the velocity at that age (the speed modifier is not used).
    void UpdateProcedural(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
                          ParticleSystemParticles& store) const;
    bool SupportsProcedural() const;
    // The displacement box the velocity can cause within maxLifetime.
    void CalculateProceduralBounds(MinMaxAABB& bounds, const Matrix4x4f& worldToLocal, float maxLifetime) const;
    bool NeedsSpeedModifier() const;

    typedef IParticleSystemProperties::Property<MinMaxCurve, IParticleSystemProperties::Unclamped> Curve;
    Curve x, y, z;
    Curve speedModifier;
    bool inWorldSpace;
};

// The animatable properties past index 0 ("VelocityModule.x.scalar" and on).
namespace VelocityModulePropertyBindings
{
int GetPropertyCount();
const char* GetPropertyName(int index);
float GetFloatValue(const VelocityModule& module, int index);
void SetFloatValue(VelocityModule& module, int index, float value);
} // namespace VelocityModulePropertyBindings
