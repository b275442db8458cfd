/*
 * Adds a curve-driven velocity to particles, either step by step or in closed form from birth.
 * Update evaluates the curves at the current age and adds to animatedVelocity, while
 * UpdateProcedural also adds the integrated displacement to position. Both turn the result from
 * the module's axes into the simulation's with the same matrix and draw the same random numbers
 * per seed, so they agree on a particle's curve choice. CalculateProceduralBounds gives the
 * matching displacement box without looking at particles.
 */
#include "Runtime/ParticleSystem/Modules/VelocityModule.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ParticleSystem/Modules/ParticleIntegratedCurve.h"
#include "Runtime/ParticleSystem/Modules/ParticleModuleSpace.h"
#include "Runtime/ParticleSystem/Modules/ParticleCurveBindings.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"
#include "Runtime/Serialize/TransferKinds.h"

#include <algorithm>

namespace velocity_module_detail
{
// Separate offsets on the particle's seed keep the speed modifier's draw apart from the three
// velocity draws.
const uint32_t kVelocityRandomId = 0xE0FBD834u;
const uint32_t kSpeedModifierRandomId = 0xBA821F34u;
const char* const kVelocityNames[] = {"x.scalar",
                                      "x.minScalar",
                                      "y.scalar",
                                      "y.minScalar",
                                      "z.scalar",
                                      "z.minScalar",
                                      "speedModifier.scalar",
                                      "speedModifier.minScalar"};
} // namespace velocity_module_detail

using namespace velocity_module_detail;

VelocityModule::VelocityModule(MemLabelId label) : x(label), y(label), z(label), speedModifier(label)
{
    for (Curve* curve : {&x, &y, &z, &speedModifier})
        curve->GetWritable().Reset(kMinMaxStateScalar, 1.0f);
    Reset();
}

void VelocityModule::Reset()
{
    enabled = false;
    inWorldSpace = false;
    for (Curve* curve : {&x, &y, &z})
    {
        curve->GetWritable().Reset(kMinMaxStateScalar, 0.0f);
        curve->Clamp();
    }
    speedModifier.GetWritable().Reset(kMinMaxStateScalar, 1.0f);
    speedModifier.Clamp();
}

template <class TransferFunction> void VelocityModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    x.Transfer(transfer, "x");
    y.Transfer(transfer, "y");
    z.Transfer(transfer, "z");
    speedModifier.Transfer(transfer, "speedModifier");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Align();
}

// A constant of exactly 1 changes nothing, so it counts as not needed; any other constant or curve
// does.
bool VelocityModule::NeedsSpeedModifier() const
{
    const MinMaxCurve& s = speedModifier.Get();
    return enabled && !(s.GetMode() == kMinMaxStateScalar && s.scalar == 1.0f);
}

void VelocityModule::Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
                            ParticleSystemParticles& store, size_t from, size_t to) const
{
    // The range may reach past the live particles; it is cut to the count, and an empty one ends
    // here.
    to = std::min(to, store.array_size());
    if (from >= to)
        return;
    const MinMaxCurve* curves[3] = {&x.Get(), &y.Get(), &z.Get()};
    const ParticleSystemCurveMode mode = curves[0]->GetMode();
    // The first axis' mode picks the branch for all three, so they have to match. The early return
    // also leaves the speed modifiers as they were.
    if (curves[1]->GetMode() != mode || curves[2]->GetMode() != mode)
    {
        ErrorString("Particle Velocity curves must all be in the same mode");
        return;
    }
    const Matrix3x3f m = GetTransformationMatrix(settings.moveWithTransform == kSimulationSpaceWorld, inWorldSpace,
                                                 state.localToWorld, state.worldToLocal, state.emitterScale);
    if (mode == kMinMaxStateScalar)
    {
        // Constants are the same for every particle, so they are transformed once outside the
        // loop.
        const Vector3f v = m.MultiplyVector3(Vector3f(curves[0]->scalar, curves[1]->scalar, curves[2]->scalar));
        for (size_t i = from; i < to; ++i)
        {
            store.animatedVelocity.x[i] += v.x;
            store.animatedVelocity.y[i] += v.y;
            store.animatedVelocity.z[i] += v.z;
        }
    }
    else
        for (size_t i = from; i < to; ++i)
        {
            float r[3];
            // One draw per axis, so a particle between two curves can sit at a different point on
            // x, y and z. The draws depend on the seed alone and hold for its whole life.
            GenerateRandom3(store.randomSeed[i] + kVelocityRandomId, r);
            const float t = store.agePercent[i] * 0.01f;
            const Vector3f v = m.MultiplyVector3(
                Vector3f(curves[0]->Evaluate(t, r[0]), curves[1]->Evaluate(t, r[1]), curves[2]->Evaluate(t, r[2])));
            store.animatedVelocity.x[i] += v.x;
            store.animatedVelocity.y[i] += v.y;
            store.animatedVelocity.z[i] += v.z;
        }
    // Without this flag the store is not set up for modifiers, so the column must not be written.
    if (!store.usesSpeedModifier)
        return;
    const MinMaxCurve& s = speedModifier.Get();
    for (size_t i = from; i < to; ++i)
        store.speedModifier[i] =
            s.Evaluate(store.agePercent[i] * 0.01f, GenerateRandom(store.randomSeed[i] + kSpeedModifierRandomId));
}

bool VelocityModule::SupportsProcedural() const
{
    return x.Get().CurvesSupportProcedural() && y.Get().CurvesSupportProcedural() && z.Get().CurvesSupportProcedural();
}

// Adds to what the store holds, so positions must first be set to the motion without this module;
// a second call on the same data would count the displacement twice.
void VelocityModule::UpdateProcedural(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
                                      ParticleSystemParticles& store) const
{
    const Matrix3x3f m = GetTransformationMatrix(settings.moveWithTransform == kSimulationSpaceWorld, inWorldSpace,
                                                 state.localToWorld, state.worldToLocal, state.emitterScale);
    const MinMaxCurve* curves[3] = {&x.Get(), &y.Get(), &z.Get()};
    ParticleIntegratedCurve axes[3];
    // Integrating a curve does not depend on the particle, so it is done once per axis before the
    // loop.
    for (int axis = 0; axis < 3; ++axis)
        axes[axis].Build(*curves[axis]);
    const size_t count = store.array_size();
    for (size_t i = 0; i < count; ++i)
    {
        float r[3];
        GenerateRandom3(store.randomSeed[i] + kVelocityRandomId, r);
        const float lifetime = 1.0f / store.invStartLifetime[i];
        const float t = store.agePercent[i] * 0.01f;
        Vector3f v, p;
        for (int axis = 0; axis < 3; ++axis)
        {
            // Evaluate also returns a second value through this argument, which is not used here.
            float twice;
            axes[axis].Evaluate(t, r[axis], p[axis], twice);
            v[axis] = curves[axis]->Evaluate(t, r[axis]);
        }
        // The integral runs over normalised age, so the lifetime turns it into distance: a
        // constant 2 at half of a 4 second life gives 1, times 4 is 4 units, the same as 2 units
        // per second for 2 seconds.
        const Vector3f dp = m.MultiplyVector3(p * lifetime);
        const Vector3f dv = m.MultiplyVector3(v);
        store.position.x[i] += dp.x, store.position.y[i] += dp.y, store.position.z[i] += dp.z;
        store.animatedVelocity.x[i] += dv.x, store.animatedVelocity.y[i] += dv.y, store.animatedVelocity.z[i] += dv.z;
    }
}

void VelocityModule::CalculateProceduralBounds(MinMaxAABB& bounds, const Matrix4x4f& worldToLocal,
                                               float maxLifetime) const
{
    // x holds the lowest and y the highest integral an axis reaches, so the box covers the way
    // there as well as the end point.
    const Vector2f rx = x.Get().FindMinMaxIntegrated();
    const Vector2f ry = y.Get().FindMinMaxIntegrated();
    const Vector2f rz = z.Get().FindMinMaxIntegrated();
    bounds = MinMaxAABB(Vector3f(rx.x, ry.x, rz.x) * maxLifetime, Vector3f(rx.y, ry.y, rz.y) * maxLifetime);
    if (!inWorldSpace)
        return;
    Matrix4x4f rotation = worldToLocal;
    // Elements 12 to 14 are the translation. A displacement has no origin, so it must turn and
    // scale without being moved.
    rotation[12] = rotation[13] = rotation[14] = 0.0f;
    const MinMaxAABB local = bounds;
    bounds = MinMaxAABB();
    TransformAABBSlow(local, rotation, bounds);
}

int VelocityModulePropertyBindings::GetPropertyCount()
{
    return 9;
}

const char* VelocityModulePropertyBindings::GetPropertyName(int index)
{
    return index >= 1 && index < GetPropertyCount() ? kVelocityNames[index - 1] : nullptr;
}

float VelocityModulePropertyBindings::GetFloatValue(const VelocityModule& module, int index)
{
    const VelocityModule::Curve* curves[4] = {&module.x, &module.y, &module.z, &module.speedModifier};
    // Two indices per curve: 5 and 6 give 2, the z curve, and 7 and 8 give 3, the speed modifier.
    // Any other index reads as 0.
    return index >= 1 && index <= 8 ? GetCurveConstant(*curves[(index - 1) / 2], index) : 0.0f;
}

void VelocityModulePropertyBindings::SetFloatValue(VelocityModule& module, int index, float value)
{
    VelocityModule::Curve* curves[4] = {&module.x, &module.y, &module.z, &module.speedModifier};
    if (index >= 1 && index <= 8)
        SetCurveConstant(*curves[(index - 1) / 2], index, value);
}

INSTANTIATE_TEMPLATE_TRANSFER(VelocityModule)
