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
