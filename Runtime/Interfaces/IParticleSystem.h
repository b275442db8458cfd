#pragma once
// The particle module's interface for the engine below it: the render manager
// completes every particle simulation job before it updates the renderers.
//
//   if (IParticleSystem* particles = GetIParticleSystem())
//       particles->SyncSimulationJobs();
//
// Main thread only; null while no particle module is initialised.
#include "Runtime/Interfaces/ModuleInterfaces.h"

class IParticleSystem
{
public:
    virtual ~IParticleSystem() {}
    virtual void SyncSimulationJobs() = 0;
};
