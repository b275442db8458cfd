#include "Runtime/Dynamics/PhysicsQuery.h"

#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"

#include <cfloat>
#include <cmath>

using namespace physics_conversion;

namespace physics_query_detail
{
// Layer mask, trigger rule and the bodies' collision switch.
class CastFilter : public physkit::QueryFilterCallback
{
public:
    CastFilter(physkit::QueryHitType hitType, int layerMask, bool hitTriggers)
        : m_HitType(hitType), m_LayerMask(layerMask), m_HitTriggers(hitTriggers)
    {
    }
    physkit::QueryHitType PreFilter(const physkit::FilterData& queryData, const physkit::Shape& shape,
                                    const physkit::Actor& actor) override
    {
        if ((shape.GetFlags() & physkit::kShapeTrigger) && !m_HitTriggers)
            return physkit::QueryHitType::kNone;
        if (const Rigidbody* body = static_cast<const Rigidbody*>(actor.userData))
            if (!body->GetDetectCollisions())
                return physkit::QueryHitType::kNone;
        const physkit::FilterData& data = shape.GetQueryFilterData();
        if (PhysicsManager::GetIgnoreCollision(queryData, data))
            return physkit::QueryHitType::kNone;
        if (((uint32_t(m_LayerMask) >> (data.word0 & 31)) & 1u) == 0)
            return physkit::QueryHitType::kNone;
        return m_HitType;
    }

private:
    physkit::QueryHitType m_HitType;
    int m_LayerMask;
    bool m_HitTriggers;
};

bool Prepare()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager != nullptr)
        manager->AutoSyncTransforms();
    return GetDynamicsScene() != nullptr;
}

float KitDistance(float maxDistance)
{
    return std::isinf(maxDistance) ? FLT_MAX : maxDistance;
}

void ToRaycastHit(const physkit::QueryHit& hit, RaycastHit& out)
{
    out.point = FromKit(hit.position);
    out.normal = FromKit(hit.normal);
    out.distance = hit.distance;
    out.u = 0.0f;
    out.v = 0.0f;
    out.collider = hit.shape != nullptr ? static_cast<Collider*>(hit.shape->userData) : nullptr;
    bool mesh = hit.shape != nullptr && hit.shape->GetGeometry().type == physkit::GeometryType::kTriangleMesh;
    out.faceID = mesh ? int32_t(hit.faceIndex) : -1;
}
} // namespace physics_query_detail

using namespace physics_query_detail;

namespace Orrery
{
PhysicsQuery::PhysicsQuery() : m_Hits(kMemPhysics)
{
    m_Hits.reserve(128);
}

bool PhysicsQuery::HitTriggers(int queryTriggerInteraction)
{
    if (queryTriggerInteraction == 1)
        return false;
    if (queryTriggerInteraction == 2)
        return true;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager == nullptr || manager->GetQueriesHitTriggers();
}

bool PhysicsQuery::RaycastTest(const Ray& ray, float maxDistance, int layerMask, int queryTriggerInteraction)
{
    RaycastHit hit;
    return Raycast(ray, maxDistance, hit, layerMask, queryTriggerInteraction);
}

bool PhysicsQuery::Raycast(const Ray& ray, float maxDistance, RaycastHit& out, int layerMask,
                           int queryTriggerInteraction)
{
    if (!Prepare())
        return false;
    CastFilter filter(physkit::QueryHitType::kBlock, layerMask, HitTriggers(queryTriggerInteraction));
    physkit::QueryResult result;
    GetDynamicsScene()->Raycast(ToKit(ray.origin), ToKit(ray.direction), KitDistance(maxDistance),
                                physkit::FilterData(), &filter, false, result);
    // A ray starting inside a shape does not hit it: blocks at distance 0 are dropped.
    const physkit::QueryHit* best = nullptr;
    if (result.hasBlock && result.block.distance > 0.0f)
        best = &result.block;
    if (best == nullptr && result.hasBlock)
    {
        // The nearest block started inside: look again past it.
        CastFilter again(physkit::QueryHitType::kTouch, layerMask, HitTriggers(queryTriggerInteraction));
        GetDynamicsScene()->Raycast(ToKit(ray.origin), ToKit(ray.direction), KitDistance(maxDistance),
                                    physkit::FilterData(), &again, false, result);
        for (const physkit::QueryHit& hit : result.touches)
            if (hit.distance > 0.0f && (best == nullptr || hit.distance < best->distance))
                best = &hit;
    }
    if (best == nullptr)
        return false;
    ToRaycastHit(*best, out);
    return true;
}

const dynamic_array<RaycastHit>& PhysicsQuery::RaycastAll(const Ray& ray, float maxDistance, int layerMask,
                                                          int queryTriggerInteraction)
{
    m_Hits.clear();
    if (!Prepare())
        return m_Hits;
    CastFilter filter(physkit::QueryHitType::kTouch, layerMask, HitTriggers(queryTriggerInteraction));
    physkit::QueryResult result;
    GetDynamicsScene()->Raycast(ToKit(ray.origin), ToKit(ray.direction), KitDistance(maxDistance),
                                physkit::FilterData(), &filter, false, result);
    m_Hits.reserve(m_Hits.size() + result.touches.size());
    for (const physkit::QueryHit& hit : result.touches)
    {
        if (!(hit.distance > 0.0f))
            continue;
        RaycastHit converted;
        ToRaycastHit(hit, converted);
        m_Hits.push_back(converted);
    }
    return m_Hits;
}

void PhysicsQuery::OverlapBoxUserCollect(const Vector3f& center, const Vector3f& halfExtents,
                                         const Quaternionf& rotation, int layerMask, int queryTriggerInteraction,
                                         IPhysicsUserCollect& collector)
{
    if (!Prepare())
        return;
    CastFilter filter(physkit::QueryHitType::kTouch, layerMask, HitTriggers(queryTriggerInteraction));
    physkit::QueryResult result;
    GetDynamicsScene()->Overlap(physkit::Geometry::Box(ToKit(halfExtents)), ToKitPose(center, rotation),
                                physkit::FilterData(), &filter, result);
    for (const physkit::QueryHit& hit : result.touches)
        if (hit.shape != nullptr && hit.shape->userData != nullptr)
            collector.Collect(static_cast<Collider*>(hit.shape->userData));
}
} // namespace Orrery
