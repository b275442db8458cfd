#pragma once
// The external forces module: the scene's wind zones push the particles. Before
// the update job the zones are copied, with this frame's pulse, into the update
// data; the job adds each zone's push to the particles' velocity: directional
// zones along their forward axis, spherical ones towards their centre, fading
// to nothing at their radius.
//
//   SetParticleWindZoneSource(&ListZones);            // the wind module, once
//   modules.externalForces.SetEnabled(true);
//   ExternalForcesModule::Allocate(data); ExternalForcesModule::Cache(data);   // main thread
//   modules.externalForces.Update(data, store, 0, store.array_size(), dt);     // update job
//
// Allocate and Cache read the zones on the main thread; Update only reads the snapshot.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class ParticleSystemParticles;
struct ParticleSystemUpdateData;

// One wind zone as its owner describes it.
struct ParticleWindZoneSource
{
    Vector3f position;
    Vector3f direction; // the forward axis with the transform's scale
    int32_t mode;       // 0 directional, 1 spherical
    float radius;
    float windMain;
    float pulseMagnitude;
    float pulseFrequency;
};
// Appends the scene's active wind zones in their list order (main thread).
typedef void (*ParticleWindZoneSourceFunction)(dynamic_array<ParticleWindZoneSource>& out);
void SetParticleWindZoneSource(ParticleWindZoneSourceFunction source);

class ExternalForcesModule : public ParticleSystemModule
{
public:
    static const char* GetTypeString() { return "ExternalForcesModule"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    explicit ExternalForcesModule(MemLabelId) { Reset(); }
    void Reset()
    {
        enabled = false;
        multiplier = 1.0f;
    }
    static void Allocate(ParticleSystemUpdateData& data);
    static void Cache(ParticleSystemUpdateData& data);
    static void FreeCache(ParticleSystemUpdateData& data);
    void Update(const ParticleSystemUpdateData& data, ParticleSystemParticles& store, size_t from, size_t to,
                float dt) const;

    float multiplier;
};

// The animatable property past index 0 ("ExternalForcesModule.multiplier").
namespace ExternalForcesModulePropertyBindings
{
int GetPropertyCount();
const char* GetPropertyName(int index);
float GetFloatValue(const ExternalForcesModule& module, int index);
void SetFloatValue(ExternalForcesModule& module, int index, float value);
} // namespace ExternalForcesModulePropertyBindings
