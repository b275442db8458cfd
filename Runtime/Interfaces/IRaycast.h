#pragma once
// The raycast interface of the physics module, published through
// SetRaycastInterface and reached through GetRaycastInterface (ModuleInterfaces.h).
// Besides the module's virtual operations it offers a box overlap test:
//
//   IRaycast::Points4 centers = {{x0, x1, x2, x3}, {y0, y1, y2, y3}, {z0, z1, z2, z3}};
//   IRaycast::Points4 extents = ...;
//   if (raycast->IntersectAny(centers, extents, boxes, boxCount)) ...
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Interfaces/ModuleInterfaces.h"
#include "Runtime/Math/Vector3.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

class Collider;
class GameObject;
class Rigidbody;
struct Ray;
struct RaycastHit;

// Four particles' paths during a step, lane 0 first. Lanes whose index is at
// or past the particle count are filler.
struct alignas(16) BatchedRaycasts
{
    int32_t index[4];
    float startX[4], startY[4], startZ[4];
    float endX[4], endY[4], endZ[4];
    float radius[4];
};
static_assert(sizeof(BatchedRaycasts) == 128, "the particle modules lay batches out in 128 bytes");

// The same paths with a result word per lane: 1 when the lane's swept sphere
// touches a listed collider. Written only for batches near some collider, so
// callers clear the words first.
struct alignas(16) BatchedOverlaps
{
    int32_t lane[4];
    float startX[4], startY[4], startZ[4];
    float endX[4], endY[4], endZ[4];
    float radius[4];
    int32_t result[4];
};
static_assert(sizeof(BatchedOverlaps) == 144, "the particle modules lay batches out in 144 bytes");

struct BatchedRaycastParameters
{
    int32_t collidesWith;       // layer mask
    int32_t maxCollisionShapes; // 0 or less: no query
    float colliderForce;        // 0 or less: no force
    bool collidesWithDynamic;
    bool multiplyColliderForceByParticleSize;
    bool multiplyColliderForceByParticleSpeed;
    bool multiplyColliderForceByCollisionAngle;
};

// One colliding particle.
struct BatchedRaycastResult
{
    int32_t particleIndex;
    Vector3f start;
    Vector3f direction; // unit or zero
    Vector3f normal;
    Vector3f point;
    int32_t colliderInstanceID;
    int32_t bodyInstanceID; // the collider's own when it has no body
};
static_assert(sizeof(BatchedRaycastResult) == 60, "a result is 60 bytes");

// A push a particle gives a body, applied later on the main thread.
struct BatchedColliderResult
{
    Vector3f force;
    Vector3f point;
    Rigidbody* body;
};

class IRaycast
{
public:
    // Four points in structure-of-arrays form: lane i is (x[i], y[i], z[i]).
    struct Points4
    {
        float x[4];
        float y[4];
        float z[4];
    };

    virtual ~IRaycast() {}

    // The physics module's operations; the defaults answer "nothing here".
    // Particle collision, from particle update jobs while no physics step runs:
    // appends a result per colliding particle and a force per pushed body.
    virtual void FindParticleIntersections(float /*dt*/, const dynamic_array<BatchedRaycasts, 16>& /*batches*/,
                                           int /*particleCount*/, const BatchedRaycastParameters& /*parameters*/,
                                           dynamic_array<BatchedRaycastResult>& /*results*/,
                                           dynamic_array<BatchedColliderResult>& /*forces*/) const
    {
    }
    // Main thread: each force at its point, in order.
    virtual void ApplyParticleForces(const dynamic_array<BatchedColliderResult>& /*forces*/) const {}
    // Particle triggers: fills the result words against the listed colliders.
    virtual void FindParticleOverlaps(dynamic_array<BatchedOverlaps, 16>& /*batches*/,
                                      Collider* const* /*colliders*/, int /*colliderCount*/) const
    {
    }
    virtual bool Raycast(const Ray& /*ray*/, float /*maxDistance*/, int /*layerMask*/,
                         int /*queryTriggerInteraction*/, RaycastHit& /*out*/) const
    {
        return false;
    }
    // Appends every hit to out (a hit record is pointer-aligned).
    virtual void RaycastAll(const Ray& /*ray*/, float /*maxDistance*/, int /*layerMask*/,
                            int /*queryTriggerInteraction*/, dynamic_array<RaycastHit, 8>& /*out*/) const
    {
    }
    // The game object of the hit collider's body, else of the collider; null without a collider.
    virtual GameObject* GetGameObjectForRaycastHit(const RaycastHit& /*hit*/) const { return nullptr; }

    // True when some lane's box (centre, extent) overlaps some box of the list,
    // touching included: |centre - box centre| <= extent + box extent on all
    // three axes. TBox is a box with m_Center and m_Extent (AABB). False for an
    // empty list.
    template <class TBox>
    bool IntersectAny(const Points4& centers, const Points4& extents, const TBox* boxes, size_t boxCount) const
    {
        for (size_t b = 0; b < boxCount; ++b)
        {
            const TBox& box = boxes[b];
            for (int lane = 0; lane < 4; ++lane)
            {
                if (std::fabs(centers.x[lane] - box.m_Center.x) <= extents.x[lane] + box.m_Extent.x &&
                    std::fabs(centers.y[lane] - box.m_Center.y) <= extents.y[lane] + box.m_Extent.y &&
                    std::fabs(centers.z[lane] - box.m_Center.z) <= extents.z[lane] + box.m_Extent.z)
                    return true;
            }
        }
        return false;
    }
};
