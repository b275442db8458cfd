#pragma once
// The force over lifetime module: accelerates living particles by a force of
// three curves over their normalised age, in local or world space; per particle
// a fixed random value between the curves' bounds, or with "randomizePerFrame"
// a fresh one every step from the module's own generator.
//
//   modules.force.SetEnabled(true);
//   modules.force.y.GetWritable().Reset(kMinMaxStateScalar, -9.81f);
//   modules.force.Update(settings, state, store, 0, store.array_size(), dt);   // velocity += dt F
//   modules.force.UpdateProcedural(settings, state, store);                    // closed form from birth
//
// Update and UpdateProcedural run in the system's update job (Update advances the
// generator with "randomizePerFrame"); settings and seeding on the main thread.
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Random.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class ParticleSystemParticles;
class ParticleSystemReadOnlyState;
struct ParticleSystemState;

class ForceModule : public ParticleSystemModule
{
public:
    static const char* GetTypeString() { return "ForceModule"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    explicit ForceModule(MemLabelId label);
    void Reset();
    void AwakeFromLoad(const ParticleSystemReadOnlyState& settings) { ResetSeed(settings); }
    void ResetSeed(const ParticleSystemReadOnlyState& settings);
    void Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
                ParticleSystemParticles& store, size_t from, size_t to, float dt);
    void UpdateProcedural(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
                          ParticleSystemParticles& store) const;
    // The displacement the force can cause within time T.
    void CalculateProceduralBounds(MinMaxAABB& bounds, const Matrix4x4f& matrix, float T) const;
    bool SupportsProcedural() const;

    typedef IParticleSystemProperties::Property<MinMaxCurve, IParticleSystemProperties::Unclamped> Axis;
    Axis x, y, z;
    bool inWorldSpace;
    bool randomizePerFrame;
    RandN random;
};

// The animatable properties past index 0 ("ForceModule.x.scalar" and on).
namespace ForceModulePropertyBindings
{
int GetPropertyCount();
const char* GetPropertyName(int index);
float GetFloatValue(const ForceModule& module, int index);
void SetFloatValue(ForceModule& module, int index, float value);
} // namespace ForceModulePropertyBindings
