// The particle module: its registration with the module manager and its
// IParticleSystem implementation.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Interfaces/IParticleSystem.h"
#include "Runtime/Modules/ModuleManager.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

namespace particles_module_detail
{
class ParticlesModule : public IParticleSystem
{
public:
    void SyncSimulationJobs() override { ParticleSystem::SyncSimulationJobs(); }
};

ParticlesModule* s_Module = nullptr;

// No particle operation is exposed to scripts.
void RegisterModuleICalls_ParticleSystem() {}

// Runs as the initialize callback: it creates the module object and publishes it as the particle
// interface.
void InitializeModule_ParticleSystem()
{
    // The memory label has to match the one given to ORRERY_DELETE in the cleanup.
    s_Module = ORRERY_NEW(ParticlesModule, kMemParticles)();
    SetIParticleSystem(s_Module);
}

void CleanupModule_ParticleSystem()
{
    // The interface is cleared before the delete, so the published pointer does not refer to a
    // freed object in between.
    SetIParticleSystem(nullptr);
    ORRERY_DELETE(s_Module, kMemParticles);
}
} // namespace particles_module_detail

// Only hands three functions to the manager; the module object itself is created when the
// initialize callback runs.
void RegisterModule_ParticleSystem()
{
    using namespace particles_module_detail;
    ModuleManager& manager = ModuleManager::Get();
    manager.GetRegisterInternalCallsCallbacks().Register(RegisterModuleICalls_ParticleSystem);
    manager.GetModuleInitializeCallbacks().Register(InitializeModule_ParticleSystem);
    manager.GetModuleCleanupCallbacks().Register(CleanupModule_ParticleSystem);
}
ORRERY_REGISTER_STATIC_MODULE(ParticleSystem)
