#pragma once
// The modules whose own behaviour is not built yet: each reads and writes the
// module prefix (read as disabled) and holds, at their defaults, the settings the
// core reads of it. Hooks are no-ops.
//
//   modules.lights.SetEnabled(true);
//   modules.lights.sizeAffectsRange = false;  // sizes are then needed once per update
//
// Same threading as ParticleSystemModule.
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class ParticleSystem;

class LightsModule : public ParticleSystemModule
{
    ORRERY_PARTICLE_STUB_MODULE_BODY(LightsModule)
    explicit LightsModule(MemLabelId) { Reset(); }
    void Reset() { enabled = false, sizeAffectsRange = true; }
    bool sizeAffectsRange;
};
