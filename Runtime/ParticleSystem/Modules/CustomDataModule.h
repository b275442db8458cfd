#pragma once
// The custom data module: fills the particles' two custom data streams (four
// floats each) that the renderer hands to shaders. Each stream is off, a vector
// of one to four curves over the particle's normalised age, or an unclamped
// colour from a gradient.
//
//   modules.customData.SetEnabled(true);
//   modules.customData.mode[0] = 1, modules.customData.vectorComponentCount[0] = 2;
//   modules.customData.vectors[0][1].GetWritable().Reset(kMinMaxStateScalar, 3.0f);
//   modules.customData.Update(store, 0, store.array_size());
//
// Update runs in the system's update job and only reads the module.
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class ParticleSystemParticles;

class CustomDataModule : public ParticleSystemModule
{
public:
    static const char* GetTypeString() { return "CustomDataModule"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    explicit CustomDataModule(MemLabelId label);
    void Reset();
    void CheckConsistency() {}
    // Vector streams for particles [from, to); colour streams (when colours is
    // true) for every particle at its present age.
    void Update(ParticleSystemParticles& store, size_t from, size_t to, bool colours = true) const;

    enum Mode
    {
        kModeDisabled = 0,
        kModeVector = 1,
        kModeColor = 2
    };
    IParticleSystemProperties::Property<int32_t, IParticleSystemProperties::Clamp<0, 2>> mode[2];
    IParticleSystemProperties::Property<int32_t, IParticleSystemProperties::Clamp<1, 4>> vectorComponentCount[2];
    typedef IParticleSystemProperties::Property<MinMaxCurve, IParticleSystemProperties::Unclamped> Curve;
    Curve vectors[2][4];
    MinMaxGradient colors[2];
};

// The animatable properties past index 0 ("CustomDataModule.vector0_0.scalar" and on).
namespace CustomDataModulePropertyBindings
{
int GetPropertyCount();
const char* GetPropertyName(int index);
float GetFloatValue(const CustomDataModule& module, int index);
void SetFloatValue(CustomDataModule& module, int index, float value);
} // namespace CustomDataModulePropertyBindings
