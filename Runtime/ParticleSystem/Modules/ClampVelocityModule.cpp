/*
 * Pulls particle speeds down in two passes over one index range. The first moves speed above a
 * limit towards that limit, for the whole vector or for each axis; the second takes drag off
 * whatever speed the first pass left. Both add animatedVelocity before working and subtract it
 * again before storing, so limit and drag apply to the combined movement while only the velocity
 * channel changes. The binding functions at the end reach the same properties by index, with a
 * numbering that has to agree with kNames.
 */
#include "Runtime/ParticleSystem/Modules/ClampVelocityModule.h"

#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"
#include "Runtime/Serialize/TransferKinds.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace clamp_velocity_detail
{
// These are added to the particle's randomSeed, so limit and drag draw different numbers from one
// seed. Because the seed is the only input, a particle keeps its random factor from step to step.
const uint32_t kLimitRandomId = 0x13371337u;
const uint32_t kDragRandomId = 0xA6790296u;

// Closes the share f of the gap, from above only: a = 4, limit = 2, f = 0.5 gives 3, while a = 1
// stays 1. With f = 1 the result is the limit itself.
inline float Approach(float a, float limit, float f)
{
    return a > limit ? a + f * (limit - a) : a;
}

// Entry k belongs to property index k + 1. Reordering entries means changing the index arithmetic
// in GetFloatValue and SetFloatValue too.
const char* const kNames[] = {"x.scalar", "x.minScalar", "y.scalar",         "y.minScalar",
                              "z.scalar", "z.minScalar", "magnitude.scalar", "magnitude.minScalar",
                              "dampen",   "drag.scalar", "drag.minScalar"};
} // namespace clamp_velocity_detail

using namespace clamp_velocity_detail;

ClampVelocityModule::ClampVelocityModule(MemLabelId label) : x(label), y(label), z(label), magnitude(label), drag(label)
{
    // Reset does not touch these four limits, so their starting value is set here and a later
    // Reset keeps the limits then in place.
    for (Limit* limit : {&x, &y, &z, &magnitude})
        limit->GetWritable().Reset(kMinMaxStateScalar, 1.0f);
    Reset();
}

void ClampVelocityModule::Reset()
{
    enabled = false;
    inWorldSpace = separateAxis = false;
    multiplyDragByParticleSize = multiplyDragByParticleVelocity = true;
    dampen = 0.0f;
    drag.GetWritable().Reset(kMinMaxStateScalar, 0.0f);
    // GetWritable hands out the curve for direct writing, so the property's range is applied by a
    // separate Clamp afterwards.
    drag.Clamp();
}

// The order and names of these calls are the stored format, so both must stay as they are for
// existing data to load.
template <class TransferFunction> void ClampVelocityModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    x.Transfer(transfer, "x");
    y.Transfer(transfer, "y");
    z.Transfer(transfer, "z");
    magnitude.Transfer(transfer, "magnitude");
    transfer.Transfer(separateAxis, "separateAxis");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Transfer(multiplyDragByParticleSize, "multiplyDragByParticleSize");
    transfer.Transfer(multiplyDragByParticleVelocity, "multiplyDragByParticleVelocity");
    // The bools take one byte each; this pads the stream before the float data that follows.
    transfer.Align();
    dampen.Transfer(transfer, "dampen");
    drag.Transfer(transfer, "drag");
}

void ClampVelocityModule::Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
                                 ParticleSystemParticles& store, size_t from, size_t to, float dt) const
{
    // The caller's range may reach past the live particles; it is cut here once for both passes,
    // and an empty range ends the call.
    to = std::min(to, store.array_size());
    if (from >= to)
        return;
    if (dampen.Get() > 0.0f)
    {
        // Makes the damping independent of the step length. With dampen 0.5, a step of 1/30 s
        // gives f = 0.5; two steps of 1/60 s each leave 0.707 of the excess, which is again half.
        const float f = 1.0f - std::pow(1.0f - dampen.Get(), 30.0f * dt);
        const bool simulationWorld = settings.moveWithTransform == kSimulationSpaceWorld;
        // Only per-axis limits depend on the orientation of the axes; a magnitude limit needs no
        // change of space.
        const bool convert = separateAxis && inWorldSpace != simulationWorld;
        // Into the module's space and back (the 3 x 3 parts of the running state's matrices).
        const Matrix4x4f& into = simulationWorld ? state.worldToLocal : state.localToWorld;
        const Matrix4x4f& back = simulationWorld ? state.localToWorld : state.worldToLocal;
        const bool constantMagnitude = magnitude.Get().GetMode() == kMinMaxStateScalar;
        size_t i = from;
#if defined(__SSE2__)
        // One limit for all: four particles at a time, the same arithmetic as below.
        if (!separateAxis && constantMagnitude)
        {
            const __m128 limit = _mm_set1_ps(magnitude.Get().scalar), share = _mm_set1_ps(f);
            const __m128 tiny = _mm_set1_ps(1e-30f);
            float* const velocity[3] = {store.velocity.x.data(), store.velocity.y.data(), store.velocity.z.data()};
            const float* const animated[3] = {store.animatedVelocity.x.data(), store.animatedVelocity.y.data(),
                                              store.animatedVelocity.z.data()};
            // Stops while four whole particles remain; i carries over, so the scalar loop below
            // finishes the remaining zero to three.
            for (; i + 4 <= to; i += 4)
            {
                __m128 a[3], v[3];
                for (int axis = 0; axis < 3; ++axis)
                {
                    // Unaligned loads, because from may be any index.
                    a[axis] = _mm_loadu_ps(animated[axis] + i);
                    v[axis] = _mm_add_ps(_mm_loadu_ps(velocity[axis] + i), a[axis]);
                }
                const __m128 m =
                    _mm_add_ps(_mm_add_ps(_mm_mul_ps(v[0], v[0]), _mm_mul_ps(v[1], v[1])), _mm_mul_ps(v[2], v[2]));
                const __m128 length = _mm_sqrt_ps(m);
                const __m128 over = _mm_cmpgt_ps(length, limit);
                const __m128 approached = _mm_add_ps(length, _mm_mul_ps(share, _mm_sub_ps(limit, length)));
                // Picks per lane without a branch: the approached speed where the limit is
                // exceeded, the old length elsewhere.
                const __m128 s = _mm_or_ps(_mm_and_ps(over, approached), _mm_andnot_ps(over, length));
                // A resting particle divides 0 by 0 here; the mask turns that lane's NaN into a
                // scale of 0.
                const __m128 scale = _mm_and_ps(_mm_cmpgt_ps(m, tiny), _mm_div_ps(s, length));
                for (int axis = 0; axis < 3; ++axis)
                    _mm_storeu_ps(velocity[axis] + i, _mm_sub_ps(_mm_mul_ps(v[axis], scale), a[axis]));
            }
        }
#endif
        for (; i < to; ++i)
        {
            const float t = store.agePercent[i] * 0.01f;
            const Vector3f animated(store.animatedVelocity.x[i], store.animatedVelocity.y[i],
                                    store.animatedVelocity.z[i]);
            Vector3f v = Vector3f(store.velocity.x[i], store.velocity.y[i], store.velocity.z[i]) + animated;
            if (separateAxis)
            {
                float r[3];
                GenerateRandom3(store.randomSeed[i] + kLimitRandomId, r);
                // Each axis in its own curve mode.
                const float limits[3] = {x.Get().Evaluate(t, r[0]), y.Get().Evaluate(t, r[1]),
                                         z.Get().Evaluate(t, r[2])};
                if (convert)
                    v = into.MultiplyVector3(v);
                for (int axis = 0; axis < 3; ++axis)
                {
                    const float a = Approach(std::fabs(v[axis]), limits[axis], f);
                    // Approach worked on the absolute value, so the sign is put back; a zero
                    // component stays zero.
                    v[axis] = v[axis] > 0.0f ? a : (v[axis] < 0.0f ? -a : 0.0f);
                }
                if (convert)
                    v = back.MultiplyVector3(v);
            }
            else
            {
                const float limit =
                    constantMagnitude
                        ? magnitude.Get().scalar
                        : magnitude.Get().Evaluate(t, GenerateRandom(store.randomSeed[i] + kLimitRandomId));
                const float m = SqrMagnitude(v);
                const float length = m > 0.0f ? std::sqrt(m) : 0.0f;
                const float s = Approach(length, limit, f);
                // Rescaling keeps the direction. The threshold keeps a vanishing length out of the
                // division, as the mask does in the four-lane loop.
                v = m > 1e-30f ? v * (s / length) : Vector3f(0.0f, 0.0f, 0.0f);
            }
            store.velocity.x[i] = v.x - animated.x;
            store.velocity.y[i] = v.y - animated.y;
            store.velocity.z[i] = v.z - animated.z;
        }
    }
    if (drag.Get().scalar == 0.0f)
        return;
    // Drag follows the size after size changes when the store keeps one, otherwise the base size.
    const ParticleChannel3& sizes = store.usesCurrentSize ? store.currentSize : store.size;
    for (size_t i = from; i < to; ++i)
    {
        float d = drag.Get().Evaluate(store.agePercent[i] * 0.01f, GenerateRandom(store.randomSeed[i] + kDragRandomId));
        const Vector3f animated(store.animatedVelocity.x[i], store.animatedVelocity.y[i], store.animatedVelocity.z[i]);
        const Vector3f v = Vector3f(store.velocity.x[i], store.velocity.y[i], store.velocity.z[i]) + animated;
        if (multiplyDragByParticleSize)
        {
            float size = sizes.x[i];
            if (store.uses3DSize)
                size = std::max(size, std::max(sizes.y[i], sizes.z[i]));
            // Area of a circle with the size as diameter: size 2 multiplies the drag by pi.
            d *= float(M_PI) * (size * 0.5f) * (size * 0.5f);
        }
        const float m = SqrMagnitude(v);
        // Drag grows with the squared speed: d = 1 at speed 3 becomes 9, and a step of 0.1 then
        // slows 3 to 2.1.
        if (multiplyDragByParticleVelocity)
            d *= m;
        const float s = m > 0.0f ? std::sqrt(m) : 0.0f;
        // Stopping at zero keeps strong drag or a long step from reversing the particle.
        const float slowed = std::max(0.0f, s - dt * d);
        const Vector3f result = s > 1e-15f ? v / s * slowed : Vector3f(0.0f, 0.0f, 0.0f);
        store.velocity.x[i] = result.x - animated.x;
        store.velocity.y[i] = result.y - animated.y;
        store.velocity.z[i] = result.z - animated.z;
    }
}

// Eleven names plus index 0, which has no entry here.
int ClampVelocityModulePropertyBindings::GetPropertyCount()
{
    return 12;
}

const char* ClampVelocityModulePropertyBindings::GetPropertyName(int index)
{
    return index >= 1 && index < GetPropertyCount() ? kNames[index - 1] : nullptr;
}

float ClampVelocityModulePropertyBindings::GetFloatValue(const ClampVelocityModule& module, int index)
{
    const MinMaxCurve* curves[5] = {&module.x.Get(), &module.y.Get(), &module.z.Get(), &module.magnitude.Get(),
                                    &module.drag.Get()};
    if (index == 9)
        return module.dampen.Get();
    // Odd indices are scalar, even ones minScalar, and each pair shares a curve: index 5 gives (5
    // - 1) / 2 = 2, so z.scalar, matching kNames[4].
    if (index >= 1 && index <= 8)
        return (index & 1) ? curves[(index - 1) / 2]->scalar : curves[(index - 1) / 2]->minScalar;
    if (index == 10 || index == 11)
        return index == 10 ? curves[4]->scalar : curves[4]->minScalar;
    return 0.0f;
}

void ClampVelocityModulePropertyBindings::SetFloatValue(ClampVelocityModule& module, int index, float value)
{
    // Drag is missing from this array because its Property has another range type than Limit; it
    // gets its own branch below.
    ClampVelocityModule::Limit* limits[4] = {&module.x, &module.y, &module.z, &module.magnitude};
    if (index == 9)
        module.dampen = value;
    else if (index >= 1 && index <= 8)
    {
        MinMaxCurve& curve = limits[(index - 1) / 2]->GetWritable();
        ((index & 1) ? curve.scalar : curve.minScalar) = value;
        // The value was written past the property's range check, so the range is applied now.
        limits[(index - 1) / 2]->Clamp();
    }
    else if (index == 10 || index == 11)
    {
        MinMaxCurve& curve = module.drag.GetWritable();
        (index == 10 ? curve.scalar : curve.minScalar) = value;
        module.drag.Clamp();
    }
}

INSTANTIATE_TEMPLATE_TRANSFER(ClampVelocityModule)
