#pragma once
// The modules whose own behaviour is not built yet: each reads and writes the
// module prefix (read as disabled) and holds, at their defaults, the settings the
// core reads of it. Hooks are no-ops.
//
//   modules.trail.SetEnabled(true);
//   modules.trail.mode = 0;                  // the update step keeps trail rings
//
// Same threading as ParticleSystemModule.
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class ParticleSystem;

class TrailModule : public ParticleSystemModule
{
    ORRERY_PARTICLE_STUB_MODULE_BODY(TrailModule)
    explicit TrailModule(MemLabelId) { Reset(); }
    void Reset()
    {
        enabled = false, mode = 0, dieWithParticles = true, sizeAffectsLifetime = false;
        splitSubEmitterRibbons = false;
    }
    int mode;
    bool dieWithParticles;
    bool sizeAffectsLifetime;
    bool splitSubEmitterRibbons;
};

class LightsModule : public ParticleSystemModule
{
    ORRERY_PARTICLE_STUB_MODULE_BODY(LightsModule)
    explicit LightsModule(MemLabelId) { Reset(); }
    void Reset() { enabled = false, sizeAffectsRange = true; }
    bool sizeAffectsRange;
};
