#pragma once
// The lights module: real-time lights carried by a share of the particles. Each
// lit particle gets a copy of the template light's data every update, placed at
// the particle, facing along its velocity, coloured by it and with range and
// intensity scaled over its life; cameras receive the copies as custom lights.
//
//   modules.lights.SetEnabled(true);
//   modules.lights.light = PPtr<Light>(lamp);
//   modules.lights.ratio = 0.25f;                // every fourth new particle, or at random
//   modules.lights.Cache();                      // main thread, before the update job
//   modules.lights.Update(data, store, system);  // in the job
//   modules.lights.AddCustomLights(parameters, results, lights, count, kLightPoint);  // light culling
//
// Cache, Reset, MainThreadCleanup and the setters on the main thread; Start and
// Update in the system's update job; AddCustomLights during light culling, after
// the jobs are complete. Light records are reference counted (atomically): a
// camera's active-light list holds them while it renders.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"

enum LightType : int;
class ActiveLights;
class CullResults;
class Light;
class LocalLightCullingParameters;
class ParticleSystem;
class ParticleSystemParticles;
class SharedLightData;
struct ParticleSystemUpdateData;

class LightsModule : public ParticleSystemModule
{
public:
    static const char* GetTypeString() { return "LightsModule"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    explicit LightsModule(MemLabelId label);
    ~LightsModule() override;
    LightsModule(const LightsModule&) = delete;
    LightsModule& operator=(const LightsModule&) = delete;

    void Reset();
    void AwakeFromLoad(const ParticleSystemReadOnlyState& settings) { ResetSeed(settings); }
    void ResetSeed(const ParticleSystemReadOnlyState& settings);
    void MainThreadCleanup();
    void Cache();
    // Chooses which of the particles first .. end of the store carry a light; count is how many are new.
    void Start(ParticleSystemParticles& store, size_t first, size_t count);
    void Update(const ParticleSystemUpdateData& data, const ParticleSystemParticles& store,
                const ParticleSystem& system);
    // Records that no camera holds any more go back to the free list.
    void ResetUsedLightsCache();
    void AddCustomLights(const LocalLightCullingParameters& parameters, const CullResults& results,
                         ActiveLights& lights, int& count, LightType type) const;

    // The template's range as the bounds margin uses it (1 without a template).
    float GetCachedRange() const;
    size_t GetUsedLightCount() const { return m_UsedLights.size(); }
    size_t GetFreeLightCount() const { return m_FreeLights.size(); }
    const SharedLightData* GetUsedLight(size_t index) const { return m_UsedLights[index]; }

    IParticleSystemProperties::Property<float, IParticleSystemProperties::Clamp<0, 1>> ratio;
    PPtr<Light> light;
    bool randomDistribution;
    bool color;
    bool sizeAffectsRange;
    bool alphaAffectsIntensity;
    IParticleSystemProperties::Property<MinMaxCurve, IParticleSystemProperties::Min<0>> rangeCurve;
    IParticleSystemProperties::Property<MinMaxCurve, IParticleSystemProperties::Min<0>> intensityCurve;
    IParticleSystemProperties::Property<int32_t, IParticleSystemProperties::Min<0>> maxLights;

private:
    typedef dynamic_array<SharedLightData*> LightList;
    static void DeleteLightsList(LightList& list);
    void ReleaseLightData();

    ParticleRandomWords m_Random;
    float m_RatioAccumulator;
    LightList m_UsedLights;
    LightList m_FreeLights;
    const SharedLightData* m_LightData;
    int32_t m_LightInstanceID;
};

// The animatable properties past index 0 ("LightsModule.ratio" and on).
namespace LightsModulePropertyBindings
{
int GetPropertyCount();
const char* GetPropertyName(int index);
float GetFloatValue(const LightsModule& module, int index);
void SetFloatValue(LightsModule& module, int index, float value);
} // namespace LightsModulePropertyBindings
