#pragma once
// The size over lifetime and size by speed modules: the current size of each
// particle (one size, or three with per-axis sizes) is its start size times a
// curve over its normalised age, and/or times a curve over its speed mapped
// through a speed range.
//
//   modules.size.SetEnabled(true);                   // default: grow from 0 to the start size
//   modules.size.Update(store, 0, store.array_size());
//   modules.sizeBySpeed.Update(store, 0, n, true);   // times what the size module wrote
//
// Update runs in the system's update job; settings on the main thread.
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class ParticleSystemParticles;

class SizeModule : public ParticleSystemModule
{
public:
    static const char* GetTypeString() { return "SizeModule"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    explicit SizeModule(MemLabelId label);
    void Reset();
    void Update(ParticleSystemParticles& store, size_t from, size_t to) const;

    typedef IParticleSystemProperties::Property<MinMaxCurve, IParticleSystemProperties::Unclamped> Curve;
    Curve curve, y, z;
    bool separateAxes;
};

class SizeBySpeedModule : public ParticleSystemModule
{
public:
    static const char* GetTypeString() { return "SizeBySpeedModule"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    explicit SizeBySpeedModule(MemLabelId label);
    void Reset();
    // multiplyCurrent: the size module ran before in the same pass.
    void Update(ParticleSystemParticles& store, size_t from, size_t to, bool multiplyCurrent) const;

    typedef IParticleSystemProperties::Property<MinMaxCurve, IParticleSystemProperties::Unclamped> Curve;
    Curve curve, y, z;
    Vector2f range;
    bool separateAxes;
};

// The animatable properties past index 0 ("SizeModule.curve.scalar" and on).
namespace SizeModulePropertyBindings
{
int GetPropertyCount();
const char* GetPropertyName(int index);
float GetFloatValue(const SizeModule& module, int index);
void SetFloatValue(SizeModule& module, int index, float value);
} // namespace SizeModulePropertyBindings

namespace SizeBySpeedModulePropertyBindings
{
int GetPropertyCount();
const char* GetPropertyName(int index);
float GetFloatValue(const SizeBySpeedModule& module, int index);
void SetFloatValue(SizeBySpeedModule& module, int index, float value);
} // namespace SizeBySpeedModulePropertyBindings

// A curve reset to the default ramp of the size modules: 0 at birth to 1, scale 1.
void ResetToUnitRamp(MinMaxCurve& curve);
