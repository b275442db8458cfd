#pragma once
// The particle system component: main settings, running state, modules and the
// particle store of one effect; Play, Stop, Clear and Simulate; one update job
// per listed system each frame (BeginUpdateAll / EndUpdateAll).
//
//   ParticleSystem* ps = static_cast<ParticleSystem*>(AddComponent(*go, TypeOf<ParticleSystem>()));
//   ps->GetModules().emission.data.rateOverTime.GetWritable().Reset(kMinMaxStateScalar, 50.0f);
//   ps->Play(true);
//   ParticleSystem::BeginUpdateAll();   // PreLateUpdate: jobs scheduled
//   ParticleSystem::EndUpdateAll();     // PostLateUpdate: jobs complete, stop actions
//
// Main thread, except the update job (Update1b) of each system. The main thread
// touches a system's state, store or modules only after SyncJobs.
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"

#include <vector>

class AABB;
class Transform;
class ParticleSystemParticles;
class ParticleSystemModules;
class ParticleSystemParticlesTempData;
class BaseRenderer;
class ScriptableCullingParameters;
class Matrix4x4f;
class JobBatchDispatcher;
class ActiveLights;
class CullResults;
class LocalLightCullingParameters;
enum LightType : int;
struct ParticleSystemUpdateData;
struct ParticleSystemEmissionState;
struct SubEmitterEmitCommand;

enum ParticleSystemStopBehavior
{
    kParticleSystemStopEmittingAndClear = 0,
    kParticleSystemStopEmitting = 1
};

class ParticleSystem : public Orrery::Component
{
    DECLARE_RUNTIME_CLASS(ParticleSystem, Orrery::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum SimulateFlags
    {
        kSimulateUseFixedTimeStep = 1,
        kSimulateRestart = 2
    };
    enum UpdateFlags
    {
        kUpdateUseFixedTimeStep = 1,
        kUpdateProcedural = 2
    };

    ParticleSystem(MemLabelId label, ObjectCreationMode mode);
    ~ParticleSystem() override;

    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void SmartReset() override;
    void Deactivate(DeactivateOperation operation) override;
    void MainThreadCleanup() override;

    void Play(bool autoPrewarm = true);
    void Stop(ParticleSystemStopBehavior behavior = kParticleSystemStopEmitting);
    void Clear();
    void Simulate(float t, uint32_t flags);
    bool IsPlaying() const;
    bool IsStopped() const;
    bool CulledSystemIsStillPlaying(double time) const;
    void KeepUpdating();
    void AddToManager();
    void RemoveFromManager();
    void ResetSeeds();
    // The renderer's visibility: only systems in procedural mode are ever culled.
    void RendererBecameVisible();
    void RendererBecameInvisible();
    void Cull();

    size_t GetParticleCount() const;
    ParticleSystemParticles& GetParticles() { return *m_Particles; }
    ParticleSystemModules& GetModules() { return *m_Modules; }
    ParticleSystemReadOnlyState& GetReadOnlyState() { return *m_ReadOnlyState; }
    ParticleSystemState& GetState() { return *m_State; }
    const ParticleSystemState& GetState() const { return *m_State; }
    float GetStartDelay() const { return m_ReadOnlyState->startDelay.Get().scalar; }
    void SetStartDelay(float value);
    float GetSimulationSpeed() const { return m_ReadOnlyState->simulationSpeed; }
    void SetSimulationSpeed(float value) { m_ReadOnlyState->simulationSpeed = value; }
    bool GetLoop() const { return m_ReadOnlyState->looping; }
    void SetLoop(bool loop) { m_ReadOnlyState->looping = loop; }
    float GetLengthInSec() const { return m_ReadOnlyState->lengthInSec; }
    int GetManagerIndex() const { return m_ManagerIndex; }
    int GetScalingMode() const { return m_ReadOnlyState->scalingMode; }
    // The texture-sheet module's tiles when it is enabled, else 1 and 1.
    void GetNumTiles(int& x, int& y) const;
    void SetUsesAxisOfRotation();
    // Sets "playOnAwake" of the system and of the direct child systems below it.
    static void SetPlayOnAwakeDirectChildren(ParticleSystem& system, bool playOnAwake);

    // The update step.
    static void Update(ParticleSystem& system, float dt, uint32_t flags, int rayBudget);
    static void Update1a(ParticleSystemUpdateData& data);
    static void Update1b(ParticleSystemUpdateData& data, float dt, uint32_t flags, int rayBudget);
    static void Update2(ParticleSystem& system, uint32_t flags);
    // The modules that run before particles [from, to) move; fullStep is false for
    // the partial steps of new particles.
    static void UpdateModulesPreSimulationIncremental(ParticleSystemUpdateData& data, ParticleSystemParticles& store,
                                                      size_t from, size_t to, float dt, bool fullStep);
    // The size passes for particles [from, to): every step when RequiresIncrementalSize, else once per update.
    static void UpdateSizeModules(ParticleSystem& system, ParticleSystemParticles& store, size_t from, size_t to);
    static void UpdateModulesIncremental(ParticleSystemUpdateData& data, ParticleSystemParticles& store, size_t from,
                                         float dt);
    static float GetTimeStep(float dt, bool fixed, bool unscaled);
    static void ApplyStartDelay(float& delay, float& dt);
    // Makes room for amount new particles (clamped); returns the 4-aligned start, dst the packed one.
    static size_t AddNewParticles(ParticleSystem& system, ParticleSystemParticles& store, uint64_t& amount,
                                  size_t& dst);
    static void CopyParticlesToUnalignedDst(ParticleSystemParticles& store, size_t start, size_t dst, uint64_t amount);
    // Procedural mode: emissions are recorded, particles rebuilt from the records in closed form.
    bool DetermineSupportsProcedural() const;
    static void StartParticlesProcedural(ParticleSystem& system, float t, float dt, uint64_t overTimeCount,
                                         uint64_t amount);
    static void UpdateProcedural(ParticleSystemUpdateData& data, ParticleSystemParticles& store);
    // The longest life of the sub-emitter chains below this system, parentLifetime included.
    float CalculateSubEmitterMaximumLifeTime(float parentLifetime) const;
    static void StartParticles(ParticleSystemUpdateData& data, ParticleSystemParticles& store, float t, float dt,
                               uint64_t overTimeCount, uint64_t amount, float stepsAfter);
    // The start values and pre-advance of the new run from start (amount shrinks by those that die).
    static void StartModules(ParticleSystemUpdateData& data, ParticleSystemEmissionState& emission,
                             bool emitterVelocityFlag, const Vector3f& emitterVelocity, const Matrix4x4f& emitMatrix,
                             ParticleSystemParticles& store, size_t start, float normalizedTime, float dt,
                             float stepsAfter, uint64_t overTimeCount, uint64_t& amount, bool shapeFlag);
    static void KillParticles(ParticleSystemParticles& store, size_t from);
    // Removes dead particles from [from, count); each death fires the death sub-emitters of data.
    static void KillParticles(ParticleSystemUpdateData& data, ParticleSystemParticles& store, size_t from);
    static void KillParticle(ParticleSystemUpdateData* data, ParticleSystemParticles& store, size_t index,
                             size_t& count);
    // Emission into a sub-emitter from its spawner's job.
    static void Emit(ParticleSystem& target, const SubEmitterEmitCommand& command);
    // Flags the systems this one spawns into (and theirs) as sub-emitters for this frame.
    static void MarkAllSubEmitters(ParticleSystem& system);
    // One job of a frame's chain: a root (level 0) or a system spawned into from the chain.
    struct ChainEntry
    {
        ParticleSystem* system;
        int level;
    };
    // Appends the systems spawned into from system, depth first; a system reached
    // again keeps only its last entry.
    static void CollectSubEmittersRecursive(ParticleSystem& system, std::vector<ChainEntry>& chain, int level);
    // The matrices and scales from the transform (late: localToWorld kept for this update).
    void UpdateLocalToWorldMatrixAndScales(const Transform* transform, bool late);
    // The box of the particles in simulation space, with the size margin.
    void UpdateBounds();
    // The box every particle of a procedural system stays in, before the size margin.
    void CalculateProceduralBounds(Vector3f& lo, Vector3f& hi) const;
    AABB CalculateWorldBounds() const;
    // Whether a module needs sizes every step rather than once per update.
    bool RequiresIncrementalSize() const;
    void ReserveParticleMemory();
    void AllocateParticleArrays();
    bool ComputePrewarmStartParameters(float& prewarmTime, float t);

    // The frame.
    static void BeginUpdateAll();
    static void EndUpdateAll();
    static void SyncSimulationJobs();
    void SyncJobs(bool syncRender);
    static void SyncRenderJobs();
    // The renderer culling callback of type 8: the geometry jobs of the visible renderers.
    // Light culling's custom-light provider: the light records of the systems with the lights module.
    static void AddCustomLights(const LocalLightCullingParameters& parameters, const CullResults& results,
                                ActiveLights& lights, int& count, LightType type);
    // Registers AddCustomLights once (main thread).
    static void RegisterCustomLights();
    static void RendererCullingOutputReady(BaseRenderer** renderers, size_t count,
                                           const ScriptableCullingParameters& parameters,
                                           const Matrix4x4f& worldToView);
    static void OnGeometryJobsScheduled(uint32_t cpuFence);
    static void OnTrailGeometryJobsScheduled(uint32_t cpuFence);
    static void OnGeometryJobsScheduledRenderThread(const JobFence& fence);
    static void OnTrailGeometryJobsScheduledRenderThread(const JobFence& fence);
    // Render colours (and, with their modules, frames) of the particles for drawing.
    // The frame's collision rays: all particles at quality 0, the quality level's
    // budget shared among the others (a low-quality system every fifth frame).
    static void AssignRayBudgets(ParticleSystem* const* systems, size_t count, int budget);
    int GetRayBudget() const { return m_RayBudget; }
    // Main thread after the update job: pushes for rigid bodies, "OnParticleCollision".
    void ApplyColliderForces();
    void SendCollisionMessages();
    static void UpdateModulesNonIncremental(const ParticleSystemModules& modules,
                                            const ParticleSystemParticles& particles,
                                            ParticleSystemParticlesTempData& temp);
    // A settable clock for automatic seeds (tests and reproducible runs).
    static void SetSeedGeneratorSeed(uint32_t seed);
    static uint32_t NextAutomaticSeed();
    static int GetActiveSystemCount();
    static ParticleSystem* GetActiveSystem(int index);

private:
    friend struct ParticleSystemSubEmitterData;
    static void UpdateFunction(void* data);
    static void Update1Incremental(ParticleSystemUpdateData& data, ParticleSystemParticles& store, float step,
                                   uint32_t flags);
    static void SimulateParticles(ParticleSystemUpdateData& data, ParticleSystemParticles& store, size_t from,
                                  float dt);
    void ClearBuffers();
    void UpdateTransformData();
    void RunStopAction();
    float StartDelayForSeed() const;
    void ReleaseBlocks();

    ParticleSystemParticles* m_Particles;
    ParticleSystemReadOnlyState* m_ReadOnlyState;
    ParticleSystemState* m_State;
    ParticleSystemModules* m_Modules;
    int32_t m_LastCollisionQuality;
    int32_t m_RayBudgetInterval;
    int32_t m_RayBudgetCountdown;
    int32_t m_RayBudget;
    int32_t m_ManagerIndex;
    bool m_JobScheduled;
    JobFence m_UpdateJobFence;
};

// Frees the store and the module record when the caller held the last reference.
void ReleaseParticleStore(ParticleSystemParticles* store, ParticleSystemModules* modules);
