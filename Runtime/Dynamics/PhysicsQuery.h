#pragma once
// Raycasts and box overlaps against the physics scene. One instance lives in
// the physics manager (GetPhysicsManager().GetPhysicsQuery()); every query
// first pushes changed transforms into the kit when automatic sync is on.
//
//   RaycastHit hit;
//   Orrery::PhysicsQuery& query = GetPhysicsManager().GetPhysicsQuery();
//   if (query.Raycast(Ray(origin, down), 100.0f, hit, kDefaultRaycastLayers, 0)) ...
//   const dynamic_array<RaycastHit>& all = query.RaycastAll(ray, 100.0f, ~0, 0);
//
// Main thread only: the result vector of RaycastAll is shared by every call.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Interfaces/IRaycast.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class Collider;

struct Ray
{
    Vector3f origin;
    Vector3f direction; // unit length
    Ray() = default;
    Ray(const Vector3f& o, const Vector3f& d) : origin(o), direction(d) {}
};

// The engine's hit record (the script value has the same 48-byte layout).
struct RaycastHit
{
    Vector3f point;
    Vector3f normal;
    int32_t faceID;
    float distance;
    float u, v;
    Collider* collider;
};
static_assert(sizeof(RaycastHit) == 48, "a hit is copied as one 48-byte block");
static_assert(alignof(RaycastHit) == 8, "IRaycast names the hit array with this alignment");

// Every layer but "Ignore Raycast" (2).
constexpr int kDefaultRaycastLayers = ~(1 << 2);

// Who receives box-overlap results one collider at a time.
class IPhysicsUserCollect
{
public:
    virtual ~IPhysicsUserCollect() {}
    virtual void Collect(Collider* collider) = 0;
};

namespace Orrery
{
class PhysicsQuery
{
public:
    PhysicsQuery();

    bool RaycastTest(const Ray& ray, float maxDistance, int layerMask, int queryTriggerInteraction);
    bool Raycast(const Ray& ray, float maxDistance, RaycastHit& out, int layerMask, int queryTriggerInteraction);
    // Every hit, in the kit's order; valid until the next call.
    const dynamic_array<RaycastHit>& RaycastAll(const Ray& ray, float maxDistance, int layerMask,
                                                int queryTriggerInteraction);
    void OverlapBoxUserCollect(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& rotation,
                               int layerMask, int queryTriggerInteraction, IPhysicsUserCollect& collector);

    // 0: the manager's setting, 1: never, 2: always; any other value counts as 0.
    static bool HitTriggers(int queryTriggerInteraction);

private:
    dynamic_array<RaycastHit> m_Hits;
};
} // namespace Orrery

// The physics module's IRaycast: particle collision and trigger queries in
// batches of four moving spheres, and rays for modules that must not depend
// on physics. Published at physics class initialisation; stateless, so the
// batch queries may run from several particle jobs at once while no step runs
// (rays use the manager's shared buffers: main thread).
class PhysXRaycast : public IRaycast
{
public:
    static void InitializeClass();
    static void CleanupClass();

    void FindParticleIntersections(float dt, const dynamic_array<BatchedRaycasts, 16>& batches, int particleCount,
                                   const BatchedRaycastParameters& parameters,
                                   dynamic_array<BatchedRaycastResult>& results,
                                   dynamic_array<BatchedColliderResult>& forces) const override;
    void ApplyParticleForces(const dynamic_array<BatchedColliderResult>& forces) const override;
    void FindParticleOverlaps(dynamic_array<BatchedOverlaps, 16>& batches, Collider* const* colliders,
                              int colliderCount) const override;
    bool Raycast(const Ray& ray, float maxDistance, int layerMask, int queryTriggerInteraction,
                 RaycastHit& out) const override;
    void RaycastAll(const Ray& ray, float maxDistance, int layerMask, int queryTriggerInteraction,
                    dynamic_array<RaycastHit>& out) const override;
    GameObject* GetGameObjectForRaycastHit(const RaycastHit& hit) const override;
};
