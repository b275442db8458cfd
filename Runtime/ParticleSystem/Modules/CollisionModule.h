#pragma once
// The collision module: particles collide as spheres with up to six planes
// given by scene transforms ("type" 0) or with the physics world's colliders
// ("type" 1, swept through IRaycast; at "quality" 1 and 2 within the system's
// ray budget, the rest answered by a plane cache). A collision mirrors the
// particle at the plane, reflects its velocity with bounce and dampen, takes a
// share of its lifetime, kills it outside the kill speeds and records an event
// for scripts.
//
//   modules.collision.SetEnabled(true);
//   modules.collision.planes[0] = floorTransform;
//   CollisionModule::Allocate(data); CollisionModule::Cache(data);    // main thread
//   modules.collision.Update(data, store, 0, dt);                     // update job
//   data.Release();                                                   // frees the plane list
//
// Allocate and Cache resolve transforms on the main thread; Update runs in the
// system's update job (it advances the module's generator and its plane cache).
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Interfaces/IRaycast.h"
#include "Runtime/Math/Random.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

#include <memory>

class ParticleSystemParticles;
class PlaneColliderCache_dense_hashmap;
class Transform;
struct ParticleSystemUpdateData;

class CollisionModule : public ParticleSystemModule
{
public:
    static const char* GetTypeString() { return "CollisionModule"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    explicit CollisionModule(MemLabelId label);
    ~CollisionModule();
    void Reset();
    void AwakeFromLoad(uint32_t randomSeed) { ResetSeed(randomSeed); }
    void ResetSeed(uint32_t randomSeed) { random.SetSeed(randomSeed); }

    // Main thread, before the update job.
    static void Allocate(ParticleSystemUpdateData& data);
    static void Cache(ParticleSystemUpdateData& data);
    static void FreeCache(ParticleSystemUpdateData& data);
    // The collision pass over particles [from, count).
    void Update(ParticleSystemUpdateData& data, ParticleSystemParticles& store, size_t from, float dt);

    const PlaneColliderCache_dense_hashmap* GetPlaneCache() const { return m_PlaneCache.get(); }

    enum
    {
        kMaxPlanes = 6
    };
    IParticleSystemProperties::Property<int32_t, IParticleSystemProperties::Clamp<0, 1>> type; // 0 planes, 1 world
    IParticleSystemProperties::Property<int32_t, IParticleSystemProperties::Clamp<0, 1>> collisionMode; // 0 3D, 1 2D
    IParticleSystemProperties::Property<float, IParticleSystemProperties::Min<0>> colliderForce;
    bool multiplyColliderForceByParticleSize;
    bool multiplyColliderForceByParticleSpeed;
    bool multiplyColliderForceByCollisionAngle;
    PPtr<Transform> planes[kMaxPlanes];
    IParticleSystemProperties::Property<MinMaxCurve, IParticleSystemProperties::Clamp<0, 1>> dampen;
    IParticleSystemProperties::Property<MinMaxCurve, IParticleSystemProperties::Clamp<0, 2>> bounce;
    IParticleSystemProperties::Property<MinMaxCurve, IParticleSystemProperties::Clamp<0, 1>> energyLossOnCollision;
    IParticleSystemProperties::Property<float, IParticleSystemProperties::Min<0>> minKillSpeed;
    IParticleSystemProperties::Property<float, IParticleSystemProperties::Min<0>> maxKillSpeed;
    IParticleSystemProperties::Property<float, IParticleSystemProperties::ClampEpsilonToInfinity> radiusScale;
    uint32_t collidesWith;
    IParticleSystemProperties::Property<int32_t, IParticleSystemProperties::Min<0>> maxCollisionShapes;
    IParticleSystemProperties::Property<int32_t, IParticleSystemProperties::Clamp<0, 2>> quality;
    IParticleSystemProperties::Property<float, IParticleSystemProperties::ClampEpsilonToInfinity> voxelSize;
    bool collisionMessages;
    bool collidesWithDynamic;
    bool interiorCollisions;

    RandN random;

private:
    struct Parameters;
    void PlaneCollision(dynamic_array<BatchedRaycastResult>& out, const ParticleSystemUpdateData& data,
                        const ParticleSystemParticles& store, const Parameters& p, size_t from) const;
    void WorldCollision(dynamic_array<BatchedRaycastResult>& out, ParticleSystemUpdateData& data,
                        ParticleSystemParticles& store, const Parameters& p, size_t from, float dt);
    void ReadCache(dynamic_array<BatchedRaycastResult>& out, const ParticleSystemUpdateData& data,
                   const ParticleSystemParticles& store, const Parameters& p, size_t from, size_t end, float dt) const;
    void PerformPlaneCollisions(const dynamic_array<BatchedRaycastResult>& candidates, ParticleSystemUpdateData& data,
                                ParticleSystemParticles& store, const Parameters& p, float dt);

    std::unique_ptr<PlaneColliderCache_dense_hashmap> m_PlaneCache;
};

// The animatable properties past index 0 ("CollisionModule.m_Dampen.scalar" and on).
namespace CollisionModulePropertyBindings
{
int GetPropertyCount();
const char* GetPropertyName(int index);
float GetFloatValue(const CollisionModule& module, int index);
void SetFloatValue(CollisionModule& module, int index, float value);
} // namespace CollisionModulePropertyBindings
