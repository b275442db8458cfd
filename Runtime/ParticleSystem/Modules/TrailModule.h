#pragma once
// The trail module: in particle mode each particle keeps a ring of the points it
// passed through (a new one once it has moved past "minVertexDistance", old ones
// dropped after the trail lifetime); in ribbon mode the renderer joins the
// particles themselves and the update does nothing. It also holds the width and
// colour settings the renderer draws trails with.
//
//   modules.trail.SetEnabled(true);
//   modules.trail.minVertexDistance = 0.2f;
//   modules.trail.Update(data, store, 0, dt);   // after collision and triggers
//
// Update runs in the system's update job; settings on the main thread.
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

#include <cstddef>

class ParticleSystemParticles;
struct ParticleSystemUpdateData;

class TrailModule : public ParticleSystemModule
{
public:
    static const char* GetTypeString() { return "TrailModule"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    explicit TrailModule(MemLabelId label);
    void Reset();
    // Ages out and adds the points of particles from..end for a step of dt.
    void Update(ParticleSystemUpdateData& data, ParticleSystemParticles& store, size_t from, float dt);
    float GetClock() const { return m_Clock; }

    IParticleSystemProperties::Property<int32_t, IParticleSystemProperties::Clamp<0, 1>> mode;
    IParticleSystemProperties::Property<float, IParticleSystemProperties::Clamp<0, 1>> ratio;
    IParticleSystemProperties::Property<MinMaxCurve, IParticleSystemProperties::Clamp<0, 1>> lifetime;
    IParticleSystemProperties::Property<float, IParticleSystemProperties::Min<0>> minVertexDistance;
    IParticleSystemProperties::Property<int32_t, IParticleSystemProperties::Clamp<0, 3>> textureMode;
    IParticleSystemProperties::Property<int32_t, IParticleSystemProperties::Min<1>> ribbonCount;
    bool worldSpace;
    bool dieWithParticles;
    bool sizeAffectsWidth;
    bool sizeAffectsLifetime;
    bool inheritParticleColor;
    bool generateLightingData;
    bool splitSubEmitterRibbons;
    MinMaxGradient colorOverLifetime;
    IParticleSystemProperties::Property<MinMaxCurve, IParticleSystemProperties::Min<0>> widthOverTrail;
    MinMaxGradient colorOverTrail;

private:
    // A loaded change of mode or space empties the rings at the next update.
    bool m_ResetRequested;
    float m_Clock;
};

// The animatable properties past index 0 ("TrailModule.ratio" and on).
namespace TrailModulePropertyBindings
{
int GetPropertyCount();
const char* GetPropertyName(int index);
float GetFloatValue(const TrailModule& module, int index);
void SetFloatValue(TrailModule& module, int index, float value);
} // namespace TrailModulePropertyBindings
