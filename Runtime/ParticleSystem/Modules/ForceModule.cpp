/*
 * Applies a three-axis force to particles in one of two ways. Update adds one step of acceleration
 * to the velocity, while UpdateProcedural computes the whole change since birth from integrated
 * curves, which SupportsProcedural must allow. Both derive a particle's random values from its own
 * seed, so they choose the same point between the curve bounds. With randomizePerFrame, Update
 * instead draws from the module's generator, which ResetSeed restarts.
 */
#include "Runtime/ParticleSystem/Modules/ForceModule.h"

#include "Runtime/ParticleSystem/Modules/ParticleIntegratedCurve.h"
#include "Runtime/ParticleSystem/Modules/ParticleModuleSpace.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"
#include "Runtime/Serialize/TransferKinds.h"

#include <algorithm>

namespace force_module_detail
{
// Added to each particle's seed. Update and UpdateProcedural must use the same number, or a
// particle would feel a different force in each of them.
const uint32_t kForceRandomId = 0x12460F3Bu;

// The order is tied to the property index: entry index - 1 holds the name, and GetFloatValue and
// SetFloatValue work out axis and bound from the same index.
const char* const kForceNames[] = {"x.scalar", "x.minScalar", "y.scalar",         "y.minScalar",
                                   "z.scalar", "z.minScalar", "randomizePerFrame"};

} // namespace force_module_detail

using namespace force_module_detail;

ForceModule::ForceModule(MemLabelId label) : x(label), y(label), z(label)
{
    for (Axis* axis : {&x, &y, &z})
        axis->GetWritable().Reset(kMinMaxStateScalar, 1.0f);
    Reset();
}

// Sets all three axes to a constant 0, so an enabled module has no effect until an axis is
// changed. The generator is left as it is; ResetSeed handles that.
void ForceModule::Reset()
{
    enabled = false;
    inWorldSpace = randomizePerFrame = false;
    for (Axis* axis : {&x, &y, &z})
    {
        axis->GetWritable().Reset(kMinMaxStateScalar, 0.0f);
        axis->Clamp();
    }
}

void ForceModule::ResetSeed(const ParticleSystemReadOnlyState& settings)
{
    random.SetSeed(settings.randomSeed);
}

template <class TransferFunction> void ForceModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    x.Transfer(transfer, "x");
    y.Transfer(transfer, "y");
    z.Transfer(transfer, "z");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Transfer(randomizePerFrame, "randomizePerFrame");
    // The two flags are smaller than the stream's alignment, so it is restored before whatever
    // follows. Removing this would shift the layout of saved data.
    transfer.Align();
}

// A value drawn afresh every step has no closed form, so randomizePerFrame rules the procedural
// path out, as does a single unsuitable axis.
bool ForceModule::SupportsProcedural() const
{
    return !randomizePerFrame && x.Get().CurvesSupportProcedural() && y.Get().CurvesSupportProcedural() &&
           z.Get().CurvesSupportProcedural();
}

void ForceModule::Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
                         ParticleSystemParticles& store, size_t from, size_t to, float dt)
{
    to = std::min(to, store.array_size());
    if (from >= to)
        return;
    const Matrix3x3f m = GetTransformationMatrix(settings.moveWithTransform == kSimulationSpaceWorld, inWorldSpace,
                                                 state.localToWorld, state.worldToLocal, state.emitterScale);
    const MinMaxCurve* curves[3] = {&x.Get(), &y.Get(), &z.Get()};
    // With a constant y force of -9.81 and dt 0.02, each particle gains about -0.196 on y before
    // any change of space. Constants with randomizePerFrame still take the longer path, which
    // keeps the generator advancing.
    if (!randomizePerFrame && curves[0]->GetMode() == kMinMaxStateScalar &&
        curves[1]->GetMode() == kMinMaxStateScalar && curves[2]->GetMode() == kMinMaxStateScalar)
    {
        // Constants draw no random values: one velocity change for all.
        const Vector3f f = m.MultiplyVector3(Vector3f(curves[0]->scalar, curves[1]->scalar, curves[2]->scalar)) * dt;
        for (size_t i = from; i < to; ++i)
        {
            store.velocity.x[i] += f.x;
            store.velocity.y[i] += f.y;
            store.velocity.z[i] += f.z;
        }
        return;
    }
    // Each axis is evaluated in its own mode: a constant axis holds no curve blocks.
    for (size_t group = from; group < to; group += 4)
    {
        std::array<float, 4> perFrame[3];
        // Each axis draws four values at once, one per lane. A short last group still draws all of
        // them: 6 particles make two groups and six draws, with the spare lanes unused.
        if (randomizePerFrame)
            for (auto& values : perFrame)
                values = random.GetFloat();
        for (size_t lane = 0; lane < 4 && group + lane < to; ++lane)
        {
            const size_t i = group + lane;
            float r[3];
            // Seeded values are the same in every step, so a particle keeps its place between the
            // curve bounds for life; the generator's values change with each step.
            if (randomizePerFrame)
                r[0] = perFrame[0][lane], r[1] = perFrame[1][lane], r[2] = perFrame[2][lane];
            else
                GenerateRandom3(store.randomSeed[i] + kForceRandomId, r);
            // Ages are stored in percent and the curves take 0 to 1, so 25 becomes 0.25.
            const float t = store.agePercent[i] * 0.01f;
            const Vector3f f = m.MultiplyVector3(
                Vector3f(curves[0]->Evaluate(t, r[0]), curves[1]->Evaluate(t, r[1]), curves[2]->Evaluate(t, r[2])));
            store.velocity.x[i] += dt * f.x;
            store.velocity.y[i] += dt * f.y;
            store.velocity.z[i] += dt * f.z;
        }
    }
}

// Adds the full effect since birth, so velocity and position must hold their values without this
// force on entry. Calling it twice on the same data would add the force twice.
void ForceModule::UpdateProcedural(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
                                   ParticleSystemParticles& store) const
{
    const Matrix3x3f m = GetTransformationMatrix(settings.moveWithTransform == kSimulationSpaceWorld, inWorldSpace,
                                                 state.localToWorld, state.worldToLocal, state.emitterScale);
    ParticleIntegratedCurve axes[3];
    axes[0].Build(x.Get()), axes[1].Build(y.Get()), axes[2].Build(z.Get());
    const size_t count = store.array_size();
    for (size_t i = 0; i < count; ++i)
    {
        float r[3];
        GenerateRandom3(store.randomSeed[i] + kForceRandomId, r);
        // Needs a non-zero invStartLifetime. The curves are integrated over normalised age, so
        // velocity is scaled by the lifetime and position by its square. A constant force of 2 at
        // half of a 4 s life gives 1 * 4 = 4 for velocity and 0.25 * 16 = 4 for distance.
        const float lifetime = 1.0f / store.invStartLifetime[i];
        const float t = store.agePercent[i] * 0.01f;
        Vector3f v, p;
        for (int axis = 0; axis < 3; ++axis)
            axes[axis].Evaluate(t, r[axis], v[axis], p[axis]);
        const Vector3f dv = m.MultiplyVector3(v * lifetime);
        const Vector3f dp = m.MultiplyVector3(p * (lifetime * lifetime));
        store.velocity.x[i] += dv.x, store.velocity.y[i] += dv.y, store.velocity.z[i] += dv.z;
        store.position.x[i] += dp.x, store.position.y[i] += dp.y, store.position.z[i] += dp.z;
    }
}

void ForceModule::CalculateProceduralBounds(MinMaxAABB& bounds, const Matrix4x4f& matrix, float T) const
{
    const Vector2f rx = x.Get().FindMinMaxDoubleIntegrated();
    const Vector2f ry = y.Get().FindMinMaxDoubleIntegrated();
    const Vector2f rz = z.Get().FindMinMaxDoubleIntegrated();
    // The double integrals are over normalised time, so T squared turns them into distances.
    const float t2 = T * T;
    bounds = MinMaxAABB(Vector3f(rx.x, ry.x, rz.x) * t2, Vector3f(rx.y, ry.y, rz.y) * t2);
    if (!inWorldSpace)
        return;
    Matrix4x4f rotation = matrix;
    // A displacement is a difference between points, so the matrix's translation must not move it.
    rotation[12] = rotation[13] = rotation[14] = 0.0f;
    // The copy is needed because bounds is reset and then receives the transformed box.
    const MinMaxAABB local = bounds;
    bounds = MinMaxAABB();
    TransformAABBSlow(local, rotation, bounds);
}

int ForceModulePropertyBindings::GetPropertyCount()
{
    return 8;
}

const char* ForceModulePropertyBindings::GetPropertyName(int index)
{
    return index >= 1 && index < GetPropertyCount() ? kForceNames[index - 1] : nullptr;
}

float ForceModulePropertyBindings::GetFloatValue(const ForceModule& module, int index)
{
    const MinMaxCurve* curves[3] = {&module.x.Get(), &module.y.Get(), &module.z.Get()};
    if (index == 7)
        return module.randomizePerFrame ? 1.0f : 0.0f;
    // Odd indices are scalar and even ones minScalar: index 4 gives (4 - 1) / 2 = 1, the y axis,
    // and reads y.minScalar.
    if (index >= 1 && index <= 6)
        return (index & 1) ? curves[(index - 1) / 2]->scalar : curves[(index - 1) / 2]->minScalar;
    return 0.0f;
}

void ForceModulePropertyBindings::SetFloatValue(ForceModule& module, int index, float value)
{
    ForceModule::Axis* axes[3] = {&module.x, &module.y, &module.z};
    // An animated flag arrives as a float, so values within 0.001 of zero count as off.
    if (index == 7)
        module.randomizePerFrame = value > 0.001f || value < -0.001f;
    else if (index >= 1 && index <= 6)
    {
        MinMaxCurve& curve = axes[(index - 1) / 2]->GetWritable();
        ((index & 1) ? curve.scalar : curve.minScalar) = value;
        // The value was written straight into the curve, so the property's own limit is applied
        // afterwards.
        axes[(index - 1) / 2]->Clamp();
    }
}

INSTANTIATE_TEMPLATE_TRANSFER(ForceModule)
