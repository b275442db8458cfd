#pragma once
// The noise module: turbulence from a curl-noise field sampled at each
// particle's position (one, two or three noise dimensions, one to four octaves,
// scrolling over time), optionally remapped by curves and scaled per axis; it
// moves particles (animatedVelocity), turns them and, in the size pass, grows or
// shrinks them.
//
//   modules.noise.SetEnabled(true);
//   modules.noise.strength.GetWritable().Reset(kMinMaxStateScalar, 2.0f);
//   modules.noise.Update(settings, store, 0, store.array_size(), time, dt, true);
//   modules.noise.UpdateSize(store, sizeAlreadyWritten, 0, store.array_size());
//
// Update runs in the system's update job: it splits its range into child jobs of
// at most 500 particles and waits for them (the wait runs queued jobs itself).
// Settings change on the main thread after the system's job is complete.
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

#include <utility>
#include <vector>

class ParticleSystemParticles;
class ParticleSystemReadOnlyState;

class NoiseModule : public ParticleSystemModule
{
public:
    static const char* GetTypeString() { return "NoiseModule"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    explicit NoiseModule(MemLabelId label);
    void Reset();
    void AwakeFromLoad() { scrollOffset = 0.0f; }
    void ResetScroll() { scrollOffset = 0.0f; }
    // time: the system's time within its cycle; dt: the step of every particle of the range.
    void Update(const ParticleSystemReadOnlyState& settings, ParticleSystemParticles& store, size_t from, size_t to,
                float time, float dt, bool advanceScroll);
    void UpdateSize(ParticleSystemParticles& store, bool sizeAlreadyWritten, size_t from, size_t to) const;

    // The (first, end) ranges of the child jobs: at most 500 particles each, starting at multiples of 4 from from.
    static std::vector<std::pair<size_t, size_t>> SplitIntoJobs(size_t from, size_t to);

    typedef IParticleSystemProperties::Property<MinMaxCurve, IParticleSystemProperties::Clamp<-100000, 100000>> Clamped;
    typedef IParticleSystemProperties::Property<MinMaxCurve, IParticleSystemProperties::Unclamped> Unclamped;
    Clamped strength, strengthY, strengthZ;
    bool separateAxes;
    IParticleSystemProperties::Property<float, IParticleSystemProperties::ClampEpsilonToBigNumber> frequency;
    bool damping;
    IParticleSystemProperties::Property<int32_t, IParticleSystemProperties::Clamp<1, 4>> octaves;
    IParticleSystemProperties::Property<float, IParticleSystemProperties::Clamp<0, 1>> octaveMultiplier;
    IParticleSystemProperties::Property<float, IParticleSystemProperties::Clamp<1, 4>> octaveScale;
    IParticleSystemProperties::Property<int32_t, IParticleSystemProperties::Clamp<0, 2>> quality;
    Clamped scrollSpeed;
    Clamped remap, remapY, remapZ;
    bool remapEnabled;
    Unclamped positionAmount, rotationAmount, sizeAmount;

    float scrollOffset;
};

// The animatable properties past index 0 ("NoiseModule.strength.scalar" and on).
namespace NoiseModulePropertyBindings
{
int GetPropertyCount();
const char* GetPropertyName(int index);
float GetFloatValue(const NoiseModule& module, int index);
void SetFloatValue(NoiseModule& module, int index, float value);
} // namespace NoiseModulePropertyBindings
