#pragma once
// Per-update scratch of one particle system: the system, its settings and state,
// and the caches phase 1 builds for the job (sub-emitter groups, empty until the
// sub-emitter module exists; collision planes; wind zones).
//
//   ParticleSystemUpdateData data;
//   data.Init(&system, &settings, &state);
//   ParticleSystem::Update1a(data);  ...  data.Release();
//
// Built on the main thread, read by the system's job, released after it.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/Modules/ExternalForcesModule.h"

#include <cstdint>

class Collider;
class ParticleSystem;
class ParticleSystemReadOnlyState;
struct ParticleSystemState;

struct ParticleSystemSubEmitterData
{
    // Readies the sub-system for emission from its spawner's job (main thread).
    void Init(ParticleSystem* system, int32_t inProperties);
    int32_t properties;
    ParticleSystem* emitter;
};

// One plane of the collision module's plane mode: n . p + distance = 0 on it.
struct ParticleCollisionPlane
{
    Vector3f normal;
    float distance;
    int32_t transformInstanceID;
};

struct ParticleSystemUpdateData
{
    void Init(ParticleSystem* inSystem, ParticleSystemReadOnlyState* settings, ParticleSystemState* inState)
    {
        *this = ParticleSystemUpdateData();
        system = inSystem;
        readOnlyState = settings;
        state = inState;
    }
    // The sub-emitter module's live systems, births then collisions then deaths (main thread).
    void CacheSubEmitters(ParticleSystem& owner);
    void Release()
    {
        subEmitterStorage.clear();
        subEmitterBlock = birthSubEmitters = collisionSubEmitters = deathSubEmitters = nullptr;
        subEmitterCount = birthCount = collisionCount = deathCount = 0;
        collisionPlaneCount = 0;
        triggerColliderCount = 0;
        windZones.clear();
    }

    ParticleSystem* system = nullptr;
    ParticleSystemReadOnlyState* readOnlyState = nullptr;
    ParticleSystemState* state = nullptr;
    ParticleSystemSubEmitterData* subEmitterBlock = nullptr;
    uint64_t subEmitterCount = 0;
    ParticleSystemSubEmitterData* birthSubEmitters = nullptr;
    uint64_t birthCount = 0;
    ParticleSystemSubEmitterData* collisionSubEmitters = nullptr;
    uint64_t collisionCount = 0;
    ParticleSystemSubEmitterData* deathSubEmitters = nullptr;
    uint64_t deathCount = 0;
    dynamic_array<ParticleSystemSubEmitterData> subEmitterStorage{kMemTempJobAlloc};
    // The collision module's planes of this update, resolved on the main thread.
    ParticleCollisionPlane collisionPlanes[6] = {};
    uint64_t collisionPlaneCount = 0;
    // The trigger module's colliders of this update, resolved on the main thread.
    Collider* triggerColliders[6] = {};
    int triggerColliderCount = 0;
    // The external forces module's snapshot of the wind zones, and the pulse time.
    dynamic_array<ParticleWindZoneSource> windZones{kMemTempJobAlloc};
    float windTime = 0.0f;
};
