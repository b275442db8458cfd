#pragma once
// The trigger module: tests every particle against up to six trigger colliders
// each step and, for particles inside, outside, entering or leaving them, does
// nothing, kills them, or records them for the "OnParticleTrigger" message.
//
//   modules.trigger.SetEnabled(true);
//   modules.trigger.collisionShapes[0] = PPtr<Orrery::Component>(boxCollider);
//   TriggerModule::Cache(data);                               // main thread: the colliders
//   modules.trigger.Update(data, store, 0, dt);               // the update job
//
// Cache resolves the references on the main thread before the job, which only
// reads the resolved list.
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class ParticleSystemParticles;
struct ParticleSystemUpdateData;

class TriggerModule : public ParticleSystemModule
{
public:
    enum OverlapAction
    {
        kIgnore = 0,
        kKill = 1,
        kCallback = 2
    };
    static constexpr int kMaxColliders = 6;

    static const char* GetTypeString() { return "TriggerModule"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    explicit TriggerModule(MemLabelId);
    void Reset();
    // Main thread: each reference's first collider (by its game object's component order).
    static void Cache(ParticleSystemUpdateData& data);
    void Update(ParticleSystemUpdateData& data, ParticleSystemParticles& store, size_t from, float dt) const;
    // The bit set of previous insides is kept for these actions.
    bool NeedsInsideBits() const;

    typedef IParticleSystemProperties::Property<int32_t, IParticleSystemProperties::Clamp<0, 2>> Action;
    Action inside, outside, enter, exit;
    IParticleSystemProperties::Property<float, IParticleSystemProperties::ClampEpsilonToInfinity> radiusScale;
    PPtr<Orrery::Component> collisionShapes[kMaxColliders];
};

// The animatable properties past index 0 ("TriggerModule.radiusScale").
namespace TriggerModulePropertyBindings
{
int GetPropertyCount();
const char* GetPropertyName(int index);
float GetFloatValue(const TriggerModule& module, int index);
void SetFloatValue(TriggerModule& module, int index, float value);
} // namespace TriggerModulePropertyBindings
