/*
 * Scales each particle's current size by curves, one over age and one over speed. The age pass
 * reads the start size and overwrites the current size, so running it again does not compound. The
 * speed pass either starts from the start size or multiplies what the age pass left, so in a
 * combined update the age pass must run first. Both share the choice of rows and curves, clamp
 * curve results at 0 and do nothing when the store keeps no current size. The binding functions
 * expose the curve constants and the speed range by index.
 */
#include "Runtime/ParticleSystem/Modules/SizeModules.h"

#include "Runtime/ParticleSystem/Modules/ParticleCurveBindings.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Serialize/TransferKinds.h"

#include <algorithm>
#include <cmath>

namespace size_modules_detail
{
// Added to each particle's seed, so that a particle draws the same number at every update while
// the two modules draw different ones.
const uint32_t kSizeRandomId = 0x8D2C8431u;
const uint32_t kSizeBySpeedRandomId = 0xF3857F6Fu;
// Entry index - 1 belongs to property index, in pairs per curve; the getters and setters rely on
// this order through (index - 1) / 2. The last two entries are reached only by the speed module.
const char* const kSizeNames[] = {"curve.scalar", "curve.minScalar", "y.scalar", "y.minScalar",
                                  "z.scalar",     "z.minScalar",     "range.x",  "range.y"};

// The rows of the store's sizes the pass writes, and the curve of each.
template <class Module>
int SizeRowsOf(const Module& module, const ParticleSystemParticles& store, const MinMaxCurve* (&curves)[3])
{
    // A store with a single size uses only the main curve, even with separateAxes on. With three
    // sizes and separateAxes off, all rows share the main curve, so the proportions of a particle
    // are kept.
    const int rows = store.uses3DSize ? 3 : 1;
    curves[0] = &module.curve.Get();
    curves[1] = module.separateAxes ? &module.y.Get() : curves[0];
    curves[2] = module.separateAxes ? &module.z.Get() : curves[0];
    return rows;
}

ParticleChannel<float>& SizeRow(ParticleChannel3& channel, int row)
{
    return row == 0 ? channel.x : (row == 1 ? channel.y : channel.z);
}
} // namespace size_modules_detail

using namespace size_modules_detail;

void ResetToUnitRamp(MinMaxCurve& curve)
{
    curve.Reset(kMinMaxStateCurve, 1.0f);
    curve.minScalar = 1.0f;
    curve.BuildCurves();
}

SizeModule::SizeModule(MemLabelId label) : curve(label), y(label), z(label)
{
    for (Curve* c : {&curve, &y, &z})
        c->GetWritable().Reset(kMinMaxStateScalar, 1.0f);
    Reset();
}

void SizeModule::Reset()
{
    enabled = false;
    separateAxes = false;
    for (Curve* c : {&curve, &y, &z})
    {
        ResetToUnitRamp(c->GetWritable());
        c->Clamp();
    }
}

// The order of the calls is the serialised layout. Align comes after the bool so that whatever
// follows starts on an aligned position.
template <class TransferFunction> void SizeModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    curve.Transfer(transfer, "curve");
    y.Transfer(transfer, "y");
    z.Transfer(transfer, "z");
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
}

void SizeModule::Update(ParticleSystemParticles& store, size_t from, size_t to) const
{
    to = std::min(to, store.array_size());
    if (from >= to || !store.usesCurrentSize)
        return;
    const MinMaxCurve* curves[3];
    const int rows = SizeRowsOf(*this, store, curves);
    for (int row = 0; row < rows; ++row)
    {
        const MinMaxCurve& c = *curves[row];
        const float* start = SizeRow(store.size, row).data();
        float* out = SizeRow(store.currentSize, row).data();
        // A constant needs neither age nor seed, so it is clamped once, outside the loop.
        if (c.GetMode() == kMinMaxStateScalar)
        {
            const float v = std::max(c.scalar, 0.0f);
            for (size_t i = from; i < to; ++i)
                out[i] = start[i] * v;
            continue;
        }
        // Ages are stored as percentages and the curves take 0 to 1: an age of 25 is evaluated at
        // 0.25, and if the curve gives 0.5 there, a start size of 2 becomes 1.
        const float* age = store.agePercent.data();
        const uint32_t* seed = store.randomSeed.data();
        // One curve draws nothing: its own loop, free of the random streams and the mode test.
        if (c.GetEvalMode() == kEvalOptimized)
        {
            const OptimizedPolynomialCurve& polynomial = *c.GetPolynomial();
            for (size_t i = from; i < to; ++i)
                out[i] = start[i] * std::max(polynomial.Evaluate(age[i] * 0.01f), 0.0f);
            continue;
        }
        // The random number depends on the seed and not on the row, so the three axes of a
        // particle share one draw.
        for (size_t i = from; i < to; ++i)
            out[i] = start[i] * std::max(c.Evaluate(age[i] * 0.01f, GenerateRandom(seed[i] + kSizeRandomId)), 0.0f);
    }
}

SizeBySpeedModule::SizeBySpeedModule(MemLabelId label) : curve(label), y(label), z(label)
{
    for (Curve* c : {&curve, &y, &z})
        c->GetWritable().Reset(kMinMaxStateScalar, 1.0f);
    Reset();
}

void SizeBySpeedModule::Reset()
{
    enabled = false;
    separateAxes = false;
    range = Vector2f(0.0f, 1.0f);
    for (Curve* c : {&curve, &y, &z})
    {
        ResetToUnitRamp(c->GetWritable());
        c->Clamp();
    }
}

template <class TransferFunction> void SizeBySpeedModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    curve.Transfer(transfer, "curve");
    y.Transfer(transfer, "y");
    z.Transfer(transfer, "z");
    transfer.Transfer(range, "range");
    // Clamped straight after reading, so that Update builds its mapping from a range that has
    // passed the same check as one set through the bindings.
    ClampSpeedRange(range);
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
}

void SizeBySpeedModule::Update(ParticleSystemParticles& store, size_t from, size_t to, bool multiplyCurrent) const
{
    to = std::min(to, store.array_size());
    if (from >= to || !store.usesCurrentSize)
        return;
    const MinMaxCurve* curves[3];
    const int rows = SizeRowsOf(*this, store, curves);
    // x is the scale and y the offset of the mapping from speed to curve position. A range of 2 to
    // 6 gives 0.25 and -0.5, so a speed of 5 lands at 0.75; speeds outside the range are clamped
    // to the ends.
    const Vector2f map = CalculateInverseLerpOffsetScale(range);
    for (int row = 0; row < rows; ++row)
    {
        const MinMaxCurve& c = *curves[row];
        // With multiplyCurrent, base and out are the same array. That works because each element
        // is read once, just before it is written.
        const float* base = multiplyCurrent ? SizeRow(store.currentSize, row).data() : SizeRow(store.size, row).data();
        float* out = SizeRow(store.currentSize, row).data();
        for (size_t i = from; i < to; ++i)
        {
            float s = 0.0f;
            // Constant modes ignore the curve position, so s stays 0 and the square root is
            // skipped.
            if (c.GetMode() != kMinMaxStateScalar && c.GetMode() != kMinMaxStateTwoScalars)
            {
                // The speed is that of the summed velocity, so motion added by animation counts as
                // well.
                const float vx = store.velocity.x[i] + store.animatedVelocity.x[i];
                const float vy = store.velocity.y[i] + store.animatedVelocity.y[i];
                const float vz = store.velocity.z[i] + store.animatedVelocity.z[i];
                const float speed = std::sqrt(vx * vx + vy * vy + vz * vz);
                s = std::clamp(speed * map.x + map.y, 0.0f, 1.0f);
            }
            const float v = c.Evaluate(s, GenerateRandom(store.randomSeed[i] + kSizeBySpeedRandomId));
            out[i] = base[i] * std::max(v, 0.0f);
        }
    }
}

int SizeModulePropertyBindings::GetPropertyCount()
{
    // Index 0 plus the six curve constants; the speed module adds two more for its range.
    return 7;
}

const char* SizeModulePropertyBindings::GetPropertyName(int index)
{
    // Index 0 and anything out of range give null, as this table only covers the properties past
    // index 0.
    return index >= 1 && index < GetPropertyCount() ? kSizeNames[index - 1] : nullptr;
}

float SizeModulePropertyBindings::GetFloatValue(const SizeModule& module, int index)
{
    const SizeModule::Curve* curves[3] = {&module.curve, &module.y, &module.z};
    // Index 4, y.minScalar, gives (4 - 1) / 2 = 1 and so picks the y curve. Other indices read as
    // 0, and the setter ignores them.
    return index >= 1 && index <= 6 ? GetCurveConstant(*curves[(index - 1) / 2], index) : 0.0f;
}

void SizeModulePropertyBindings::SetFloatValue(SizeModule& module, int index, float value)
{
    SizeModule::Curve* curves[3] = {&module.curve, &module.y, &module.z};
    if (index >= 1 && index <= 6)
        SetCurveConstant(*curves[(index - 1) / 2], index, value);
}

int SizeBySpeedModulePropertyBindings::GetPropertyCount()
{
    return 9;
}

const char* SizeBySpeedModulePropertyBindings::GetPropertyName(int index)
{
    return index >= 1 && index < GetPropertyCount() ? kSizeNames[index - 1] : nullptr;
}

float SizeBySpeedModulePropertyBindings::GetFloatValue(const SizeBySpeedModule& module, int index)
{
    const SizeBySpeedModule::Curve* curves[3] = {&module.curve, &module.y, &module.z};
    if (index == 7 || index == 8)
        return index == 7 ? module.range.x : module.range.y;
    return index >= 1 && index <= 6 ? GetCurveConstant(*curves[(index - 1) / 2], index) : 0.0f;
}

void SizeBySpeedModulePropertyBindings::SetFloatValue(SizeBySpeedModule& module, int index, float value)
{
    SizeBySpeedModule::Curve* curves[3] = {&module.curve, &module.y, &module.z};
    if (index == 7 || index == 8)
    {
        (index == 7 ? module.range.x : module.range.y) = value;
        // The whole range is clamped again after either end changes, since one end can be set
        // without the other.
        ClampSpeedRange(module.range);
    }
    else if (index >= 1 && index <= 6)
        SetCurveConstant(*curves[(index - 1) / 2], index, value);
}

// The Transfer templates are defined in this source file, so they are instantiated here for
// callers elsewhere.
INSTANTIATE_TEMPLATE_TRANSFER(SizeModule)
INSTANTIATE_TEMPLATE_TRANSFER(SizeBySpeedModule)
