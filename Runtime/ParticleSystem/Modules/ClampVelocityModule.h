#pragma once
// The velocity limit module: limits the particles' speed over their lifetime (in
// magnitude, or per axis in local or world space), approached at the rate of
// "dampen", and slows them with drag. It acts on velocity + animatedVelocity and
// writes the velocity channel only.
//
//   modules.clampVelocity.SetEnabled(true);
//   modules.clampVelocity.magnitude.GetWritable().Reset(kMinMaxStateScalar, 2.0f);
//   modules.clampVelocity.dampen = 1.0f;                 // the excess is removed at once
//   modules.clampVelocity.Update(settings, state, store, 0, store.array_size(), dt);
//
// Update runs in the system's update job and only reads the module.
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class ParticleSystemParticles;
class ParticleSystemReadOnlyState;
struct ParticleSystemState;

class ClampVelocityModule : public ParticleSystemModule
{
public:
    static const char* GetTypeString() { return "ClampVelocityModule"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    explicit ClampVelocityModule(MemLabelId label);
    void Reset();
    void Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
                ParticleSystemParticles& store, size_t from, size_t to, float dt) const;

    typedef IParticleSystemProperties::Property<MinMaxCurve, IParticleSystemProperties::Min<0>> Limit;
    Limit x, y, z, magnitude;
    IParticleSystemProperties::Property<MinMaxCurve, IParticleSystemProperties::Clamp<0, 100000>> drag;
    bool inWorldSpace;
    bool separateAxis;
    bool multiplyDragByParticleSize;
    bool multiplyDragByParticleVelocity;
    IParticleSystemProperties::Property<float, IParticleSystemProperties::Clamp<0, 1>> dampen;
};

// The animatable properties past index 0 ("ClampVelocityModule.x.scalar" and on).
namespace ClampVelocityModulePropertyBindings
{
int GetPropertyCount();
const char* GetPropertyName(int index);
float GetFloatValue(const ClampVelocityModule& module, int index);
void SetFloatValue(ClampVelocityModule& module, int index, float value);
} // namespace ClampVelocityModulePropertyBindings
