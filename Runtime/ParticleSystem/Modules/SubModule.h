#pragma once
// The sub-emitter module: the particle systems that each particle starts at its
// birth, on a collision or at its death, with what the sub-particles inherit.
// It orders and filters the list for the core; the emissions themselves are the
// core's; the module finds which particles emit into birth sub-emitters.
//
//   modules.sub.SetEnabled(true);
//   modules.sub.subEmitters.push_back({PPtr<ParticleSystem>(sparks), kParticleSubEmitterDeath, 1});
//   int birth, collision, death;
//   int n = modules.sub.GetSubEmitterPtrs(systems, properties, birth, collision, death);
//
// The list and its filtering on the main thread (references are resolved there).
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class ParticleSystem;
class ParticleSystemParticles;
struct ParticleSystemUpdateData;

enum ParticleSystemSubType
{
    kParticleSubEmitterBirth = 0,
    kParticleSubEmitterCollision = 1,
    kParticleSubEmitterDeath = 2
};

// What sub-particles inherit from their parent particle.
enum ParticleSystemSubInherit
{
    kParticleSubInheritColor = 1,
    kParticleSubInheritSize = 2,
    kParticleSubInheritRotation = 4,
    kParticleSubInheritLifetime = 8
};

class SubModule : public ParticleSystemModule
{
public:
    struct SubEmitterData
    {
        static const char* GetTypeString() { return "SubEmitterData"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
        // By type, then by the emitter's instance id.
        static bool LessThan(const SubEmitterData& a, const SubEmitterData& b);
        PPtr<ParticleSystem> emitter;
        int32_t type;
        int32_t properties;
    };

    static const char* GetTypeString() { return "SubModule"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    explicit SubModule(MemLabelId label);
    void Reset();
    // Entries, except that a single entry without a live system counts as none.
    int GetSubEmittersCount() const;
    // The live, active systems sorted births first, then collisions, then deaths,
    // each written once per type; properties (optional) at the same index.
    int GetSubEmitterPtrs(ParticleSystem** systems, int* properties, int& birth, int& collision, int& death) const;
    // Some entry passes its size on: sizes are needed in every step.
    bool RequiresIncrementalSize() const;
    // Birth emissions of particles [from, to) over a step of dt (per lane of four); in the job.
    void Update(ParticleSystemUpdateData& data, ParticleSystemParticles& store, size_t from, size_t to,
                const float dt[4]) const;

    dynamic_array<SubEmitterData> subEmitters;
};
