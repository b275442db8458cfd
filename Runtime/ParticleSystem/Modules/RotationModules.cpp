#include "Runtime/ParticleSystem/Modules/RotationModules.h"

#include "Runtime/ParticleSystem/Modules/ParticleCurveBindings.h"
#include "Runtime/ParticleSystem/Modules/ParticleIntegratedCurve.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Serialize/TransferKinds.h"

#include <algorithm>
#include <cmath>

namespace rotation_modules_detail
{
const uint32_t kSignRandomId = 0xFF2BB1A4u;
const uint32_t kRotationRandomId = 0x6AED452Eu;
const uint32_t kRotationBySpeedRandomId = 0xDEC4AEA1u;
const float kDefaultRate = 0.7853982f;
const char* const kRotationNames[] = {"x.scalar",     "x.minScalar",     "y.scalar", "y.minScalar",
                                      "curve.scalar", "curve.minScalar", "range.x",  "range.y"};

// Adds sign x curve(t) to the angular velocity rows the module drives; t(i) gives
// the curve position of particle i (not asked for constant curves).
template <class Module, class Position>
void AddAngularVelocity(const Module& module, ParticleSystemParticles& store, float flip, size_t from, size_t to,
                        uint32_t valueId, Position position)
{
    to = std::min(to, store.array_size());
    if (from >= to || !store.usesRotationalSpeed)
        return;
    const bool all = module.separateAxes && store.uses3DRotation;
    const MinMaxCurve* curves[3] = {&module.x.Get(), &module.y.Get(), &module.curve.Get()};
    ParticleChannel<float>* rows[3] = {&store.rotationalSpeed.x, &store.rotationalSpeed.y, &store.rotationalSpeed.z};
    for (int axis = all ? 0 : 2; axis < 3; ++axis)
    {
        const MinMaxCurve& c = *curves[axis];
        float* out = rows[axis]->data();
        const bool usesPosition = c.GetMode() == kMinMaxStateCurve || c.GetMode() == kMinMaxStateTwoCurves;
        for (size_t i = from; i < to; ++i)
        {
            const uint32_t seed = store.randomSeed[i];
            const float sign = GenerateRandom(seed + kSignRandomId) > flip ? 1.0f : -1.0f;
            const float t = usesPosition ? position(i) : 0.0f;
            out[i] += sign * c.Evaluate(t, GenerateRandom(seed + valueId));
        }
    }
}

template <class Module> void ResetRates(Module& module)
{
    module.enabled = false;
    module.separateAxes = false;
    module.x.GetWritable().Reset(kMinMaxStateScalar, 0.0f);
    module.y.GetWritable().Reset(kMinMaxStateScalar, 0.0f);
    module.curve.GetWritable().Reset(kMinMaxStateScalar, kDefaultRate);
    module.x.Clamp(), module.y.Clamp(), module.curve.Clamp();
}

template <class Module> float GetRate(const Module& module, int index)
{
    const typename Module::Curve* curves[3] = {&module.x, &module.y, &module.curve};
    return index >= 1 && index <= 6 ? GetCurveConstant(*curves[(index - 1) / 2], index) : 0.0f;
}

template <class Module> void SetRate(Module& module, int index, float value)
{
    typename Module::Curve* curves[3] = {&module.x, &module.y, &module.curve};
    if (index >= 1 && index <= 6)
        SetCurveConstant(*curves[(index - 1) / 2], index, value);
}
} // namespace rotation_modules_detail

using namespace rotation_modules_detail;

RotationModule::RotationModule(MemLabelId label) : x(label), y(label), curve(label)
{
    for (Curve* c : {&x, &y, &curve})
        c->GetWritable().Reset(kMinMaxStateScalar, 1.0f);
    Reset();
}

void RotationModule::Reset()
{
    ResetRates(*this);
}

template <class TransferFunction> void RotationModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    x.Transfer(transfer, "x");
    y.Transfer(transfer, "y");
    curve.Transfer(transfer, "curve");
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
}

void RotationModule::Update(const ParticleSystemReadOnlyState&, const ParticleSystemState&,
                            ParticleSystemParticles& store, float flip, size_t from, size_t to) const
{
    AddAngularVelocity(*this, store, flip, from, to, kRotationRandomId,
                       [&store](size_t i) { return store.agePercent[i] * 0.01f; });
}

bool RotationModule::SupportsProcedural() const
{
    return curve.Get().CurvesSupportProcedural() &&
           (!separateAxes || (x.Get().CurvesSupportProcedural() && y.Get().CurvesSupportProcedural()));
}

void RotationModule::UpdateProcedural(const ParticleSystemState&, ParticleSystemParticles& store, float flip) const
{
    const bool all = separateAxes && store.uses3DRotation;
    const MinMaxCurve* curves[3] = {&x.Get(), &y.Get(), &curve.Get()};
    ParticleChannel<float>* rows[3] = {&store.rotation.x, &store.rotation.y, &store.rotation.z};
    const size_t count = store.array_size();
    for (int axis = all ? 0 : 2; axis < 3; ++axis)
    {
        ParticleIntegratedCurve integrated;
        integrated.Build(*curves[axis]);
        float* out = rows[axis]->data();
        for (size_t i = 0; i < count; ++i)
        {
            const uint32_t seed = store.randomSeed[i];
            const float sign = GenerateRandom(seed + kSignRandomId) > flip ? 1.0f : -1.0f;
            float once, twice;
            integrated.Evaluate(store.agePercent[i] * 0.01f, GenerateRandom(seed + kRotationRandomId), once, twice);
            out[i] += sign * once / store.invStartLifetime[i];
        }
    }
}

RotationBySpeedModule::RotationBySpeedModule(MemLabelId label) : x(label), y(label), curve(label)
{
    for (Curve* c : {&x, &y, &curve})
        c->GetWritable().Reset(kMinMaxStateScalar, 1.0f);
    Reset();
}

void RotationBySpeedModule::Reset()
{
    ResetRates(*this);
    range = Vector2f(0.0f, 1.0f);
}

template <class TransferFunction> void RotationBySpeedModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    x.Transfer(transfer, "x");
    y.Transfer(transfer, "y");
    curve.Transfer(transfer, "curve");
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
    transfer.Transfer(range, "range");
    ClampSpeedRange(range);
}

void RotationBySpeedModule::Update(const ParticleSystemReadOnlyState&, const ParticleSystemState&,
                                   ParticleSystemParticles& store, float flip, size_t from, size_t to) const
{
    const Vector2f map = CalculateInverseLerpOffsetScale(range);
    AddAngularVelocity(*this, store, flip, from, to, kRotationBySpeedRandomId,
                       [&store, map](size_t i)
                       {
                           const float vx = store.velocity.x[i] + store.animatedVelocity.x[i];
                           const float vy = store.velocity.y[i] + store.animatedVelocity.y[i];
                           const float vz = store.velocity.z[i] + store.animatedVelocity.z[i];
                           const float speed = std::sqrt(vx * vx + vy * vy + vz * vz);
                           return std::clamp(map.x * speed + map.y, 0.0f, 1.0f);
                       });
}

int RotationModulePropertyBindings::GetPropertyCount()
{
    return 7;
}

const char* RotationModulePropertyBindings::GetPropertyName(int index)
{
    return index >= 1 && index < GetPropertyCount() ? kRotationNames[index - 1] : nullptr;
}

float RotationModulePropertyBindings::GetFloatValue(const RotationModule& module, int index)
{
    return GetRate(module, index);
}

void RotationModulePropertyBindings::SetFloatValue(RotationModule& module, int index, float value)
{
    SetRate(module, index, value);
}

int RotationBySpeedModulePropertyBindings::GetPropertyCount()
{
    return 9;
}

const char* RotationBySpeedModulePropertyBindings::GetPropertyName(int index)
{
    return index >= 1 && index < GetPropertyCount() ? kRotationNames[index - 1] : nullptr;
}

float RotationBySpeedModulePropertyBindings::GetFloatValue(const RotationBySpeedModule& module, int index)
{
    if (index == 7 || index == 8)
        return index == 7 ? module.range.x : module.range.y;
    return GetRate(module, index);
}

void RotationBySpeedModulePropertyBindings::SetFloatValue(RotationBySpeedModule& module, int index, float value)
{
    if (index == 7 || index == 8)
    {
        (index == 7 ? module.range.x : module.range.y) = value;
        ClampSpeedRange(module.range);
    }
    else
        SetRate(module, index, value);
}

INSTANTIATE_TEMPLATE_TRANSFER(RotationModule)
INSTANTIATE_TEMPLATE_TRANSFER(RotationBySpeedModule)
