/*
 * Answers scene queries for scripts and engine code, and collision tests for particles, on top of
 * the kit's scene. General queries first push pending transform changes, then run a kit query
 * through a shared filter and convert the hits to engine records. Particle tests work on batches
 * of four lanes: one overlap or a given collider list yields candidate shapes, bounding boxes
 * discard most pairs cheaply, and a sphere sweep per lane decides the rest. Forces on bodies are
 * only recorded during the particle search and take effect in a separate call. The ray entry
 * points of the particle interface go back through the manager's query object.
 */
#include "Runtime/Dynamics/PhysicsQuery.h"

#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/Rigidbody.h"

#include <algorithm>
#include <cfloat>
#include <cstddef>
#include <limits>
#include <cmath>
#include <vector>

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
    // Returns kNone for a shape that any rule rejects, otherwise the hit type given at
    // construction. That type decides whether the kit stops at the shape (kBlock) or reports it
    // and goes on (kTouch).
    physkit::QueryHitType PreFilter(const physkit::FilterData& queryData, const physkit::Shape& shape,
                                    const physkit::Actor& actor) override
    {
        if ((shape.GetFlags() & physkit::kShapeTrigger) && !m_HitTriggers)
            return physkit::QueryHitType::kNone;
        // An actor without user data has no body to ask, so this test is skipped for it. The cast
        // is unchecked: whatever sets an actor's user data must store a Rigidbody there or leave
        // it null.
        if (const Rigidbody* body = static_cast<const Rigidbody*>(actor.userData))
            if (!body->GetDetectCollisions())
                return physkit::QueryHitType::kNone;
        const physkit::FilterData& data = shape.GetQueryFilterData();
        if (PhysicsManager::GetIgnoreCollision(queryData, data))
            return physkit::QueryHitType::kNone;
        // The low five bits of word0 are the shape's layer. Layer 8 tests bit 8, so a mask of
        // 0x100 lets it through, and a mask of -1 has all 32 bits set and admits every layer.
        if (((uint32_t(m_LayerMask) >> (data.word0 & 31)) & 1u) == 0)
            return physkit::QueryHitType::kNone;
        return m_HitType;
    }

private:
    physkit::QueryHitType m_HitType;
    int m_LayerMask;
    bool m_HitTriggers;
};

// Must run before a query touches the scene: moved transforms may not have reached the kit yet,
// and the query would see old poses. False means there is no scene, and callers then return an
// empty answer.
bool Prepare()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager != nullptr)
        manager->AutoSyncTransforms();
    return GetDynamicsScene() != nullptr;
}

// Turns an infinite distance into the largest finite float, so the kit is always handed a finite
// length for an unlimited ray.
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
    // A shape's user data is its Collider; the cast depends on whoever creates the shape keeping
    // to that.
    out.collider = hit.shape != nullptr ? static_cast<Collider*>(hit.shape->userData) : nullptr;
    // The face index is passed on only for triangle meshes; other shapes, convex ones included,
    // get -1.
    bool mesh = hit.shape != nullptr && hit.shape->GetGeometry().type == physkit::GeometryType::kTriangleMesh;
    out.faceID = mesh ? int32_t(hit.faceIndex) : -1;
}
} // namespace physics_query_detail

using namespace physics_query_detail;

namespace Orrery
{
PhysicsQuery::PhysicsQuery() : m_Hits(kMemPhysics)
{
    // Room for 128 hits up front, so that ordinary RaycastAll calls do not allocate.
    m_Hits.reserve(128);
}

// Maps the caller's choice to a yes or no: 1 ignores triggers, 2 hits them, and any other value
// follows the project setting. Without a manager the answer is yes.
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

// Asks for the single nearest block, which is the cheap case, and repeats the query only if that
// block turns out to start around the origin. out is written only when the result is true.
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
        // Touches are not assumed to be sorted, so the smallest positive distance is searched for.
        // Distances 0, 7 and 3 give the hit at 3.
        for (const physkit::QueryHit& hit : result.touches)
            if (hit.distance > 0.0f && (best == nullptr || hit.distance < best->distance))
                best = &hit;
    }
    if (best == nullptr)
        return false;
    // best points into result, so the conversion has to happen while result is still in scope.
    ToRaycastHit(*best, out);
    return true;
}

// Returns the object's own buffer, which the next RaycastAll on it clears; copy the hits to keep
// them. The hits come in the order the kit reports them and are not sorted by distance.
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
        // Drops shapes the ray starts in, as Raycast does. Written as a negation, the test also
        // drops a distance that is not a number.
        if (!(hit.distance > 0.0f))
            continue;
        RaycastHit converted;
        ToRaycastHit(hit, converted);
        m_Hits.push_back(converted);
    }
    return m_Hits;
}

// Hands over each collider as the kit reports it, once per overlapping shape. Without a scene the
// collector is not called.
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

// ---------------------------------------------------------------- particle queries

namespace particle_query_detail
{
// Padding for boxes, so that rounding does not lose shapes that just touch.
constexpr float kAABBEpsilon = 1e-5f;
// Share of the particle radius taken off the swept sphere and added to the sweep length instead;
// see ParticleIntersect.
constexpr float kSweepInflation = 0.151f;
// Keeps the sphere from having no size when a particle's radius is zero.
constexpr float kMinSweepRadius = 1e-6f;

// An axis-aligned box as centre and half size, the form in which an overlap test needs one
// comparison per axis.
struct Box
{
    Vector3f m_Center;
    Vector3f m_Extent;
};

// Boxes overlap when the centres are no further apart than the half sizes together, on every axis.
// The flag decides the limit case: centres 3 apart with half sizes 1 and 2 overlap if inclusive
// and do not otherwise.
bool Overlaps(const Box& a, const Box& b, bool inclusive)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        float gap = std::fabs(a.m_Center[axis] - b.m_Center[axis]);
        float reach = a.m_Extent[axis] + b.m_Extent[axis];
        if (inclusive ? gap > reach : gap >= reach)
            return false;
    }
    return true;
}

Vector3f LaneStart(const BatchedRaycasts& b, int lane)
{
    return Vector3f(b.startX[lane], b.startY[lane], b.startZ[lane]);
}
Vector3f LaneEnd(const BatchedRaycasts& b, int lane)
{
    return Vector3f(b.endX[lane], b.endY[lane], b.endZ[lane]);
}

const BatchedRaycasts& AsRaycasts(const BatchedRaycasts& b)
{
    return b;
}

// The overlap record starts with the same fields as the ray record.
const BatchedRaycasts& AsRaycasts(const BatchedOverlaps& b)
{
    // Guards the cast below by checking that radius sits at the same offset in both records.
    // Through the returned reference, read only the fields up to and including radius.
    static_assert(offsetof(BatchedOverlaps, radius) == offsetof(BatchedRaycasts, radius), "same lane layout");
    return reinterpret_cast<const BatchedRaycasts&>(b);
}

// Box around the whole path of a lane's sphere. From (0, 0, 0) to (4, 0, 0) with radius 0.5 the
// centre is (2, 0, 0) and the half size (2.5, 0.5, 0.5).
Box LaneBox(const BatchedRaycasts& b, int lane)
{
    Vector3f start = LaneStart(b, lane), end = LaneEnd(b, lane);
    Vector3f d = end - start;
    float r = b.radius[lane];
    return Box{(start + end) * 0.5f,
               Vector3f(std::fabs(d.x) * 0.5f + r, std::fabs(d.y) * 0.5f + r, std::fabs(d.z) * 0.5f + r)};
}

// Every lane's start and end (filler lanes too), grown by the largest radius.
template <class Batch> Box BatchBounds(const Batch* batches, size_t count)
{
    // Starting from an inverted box lets the first point set both corners. With no batches the box
    // would stay inverted, so callers return early on an empty array.
    Vector3f lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    float radius = 0.0f;
    for (size_t i = 0; i < count; ++i)
    {
        const BatchedRaycasts& b = AsRaycasts(batches[i]);
        for (int lane = 0; lane < 4; ++lane)
        {
            for (const Vector3f& p : {LaneStart(b, lane), LaneEnd(b, lane)})
            {
                lo = Vector3f(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
                hi = Vector3f(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
            }
            radius = std::max(radius, b.radius[lane]);
        }
    }
    float grow = radius + kAABBEpsilon;
    Vector3f extent = (hi - lo) * 0.5f + Vector3f(grow, grow, grow);
    return Box{(lo + hi) * 0.5f, extent};
}

// Lane boxes of a batch in the form IRaycast::IntersectAny reads.
void LaneBoxes(const BatchedRaycasts& b, IRaycast::Points4& centers, IRaycast::Points4& extents)
{
    for (int lane = 0; lane < 4; ++lane)
    {
        Box box = LaneBox(b, lane);
        centers.x[lane] = box.m_Center.x;
        centers.y[lane] = box.m_Center.y;
        centers.z[lane] = box.m_Center.z;
        extents.x[lane] = box.m_Extent.x;
        extents.y[lane] = box.m_Extent.y;
        extents.z[lane] = box.m_Extent.z;
    }
}

// World box of a shape with a little padding, which makes the box tests lean towards keeping a
// shape; the sweep then gives the exact answer.
Box GetAABB(const physkit::Shape& shape)
{
    physkit::Bounds bounds = shape.GetWorldBounds(1.0f);
    Vector3f lo = FromKit(bounds.min), hi = FromKit(bounds.max);
    Vector3f extent = (hi - lo) * 0.5f + Vector3f(kAABBEpsilon, kAABBEpsilon, kAABBEpsilon);
    return Box{(lo + hi) * 0.5f, extent};
}

// Gathers the candidates the cast rules accept into a list of at most max
// entries; it answers no hit, so the kit visits every shape in the box.
class CandidateCollector : public physkit::QueryFilterCallback
{
public:
    CandidateCollector(int layerMask, bool includeDynamic, size_t maxCount, std::vector<physkit::Shape*>& out)
        : m_Filter(physkit::QueryHitType::kTouch, layerMask, Orrery::PhysicsQuery::HitTriggers(0)),
          m_IncludeDynamic(includeDynamic), m_Max(maxCount), m_Out(out)
    {
    }
    physkit::QueryHitType PreFilter(const physkit::FilterData& queryData, const physkit::Shape& shape,
                                    const physkit::Actor& actor) override
    {
        // Checked before the shared filter, so static-only particle systems skip its work for
        // moving actors.
        if (actor.IsDynamic() && !m_IncludeDynamic)
            return physkit::QueryHitType::kNone;
        if (m_Filter.PreFilter(queryData, shape, actor) == physkit::QueryHitType::kNone)
            return physkit::QueryHitType::kNone;
        // No height fields exist among the kit's shapes here, so one list serves.
        if (m_Out.size() < m_Max)
            m_Out.push_back(const_cast<physkit::Shape*>(&shape));
        return physkit::QueryHitType::kNone;
    }

private:
    CastFilter m_Filter;
    bool m_IncludeDynamic;
    size_t m_Max;
    // A reference to the caller's list, which must outlive the collector.
    std::vector<physkit::Shape*>& m_Out;
};

// Finds the nearest collider a particle meets on its way and fills result for it. The fields are
// overwritten as better candidates turn up, so result means something only when the return value
// is not null. candidates and boxes run in parallel, one box per shape.
Collider* ParticleIntersect(const Vector3f& start, const Vector3f& direction, const Box& laneBox,
                            const std::vector<physkit::Shape*>& candidates, const std::vector<Box>& boxes,
                            BatchedRaycastResult& result, float length, float radius)
{
    // Sweeps a slightly smaller sphere slightly further and takes the difference off the distance.
    // For radius 1 the sphere is 0.849 and the extra length 0.151: a wall 3 units ahead is hit at
    // 2.151, and less 0.151 that is 2, where the full sphere would touch. The smaller sphere lets
    // a particle resting on a surface start free of it.
    float inflation = kSweepInflation * radius;
    float sphere = std::max(radius - inflation, kMinSweepRadius);
    float best = std::numeric_limits<float>::infinity();
    Collider* answer = nullptr;
    for (size_t i = 0; i < candidates.size(); ++i)
    {
        if (!Overlaps(boxes[i], laneBox, true) || candidates[i] == nullptr)
            continue;
        physkit::QueryHit hit;
        if (!candidates[i]->SweepSphere(ToKit(start), sphere, ToKit(direction), length + inflation, hit))
            continue;
        Vector3f normal = FromKit(hit.normal);
        // A normal with an infinite or undefined component would spread into the particle's
        // position and velocity. The direction from the box centre to the hit point replaces it,
        // or +Z when those two almost coincide.
        if (!std::isfinite(normal.x) || !std::isfinite(normal.y) || !std::isfinite(normal.z))
        {
            Vector3f away = FromKit(hit.position) - boxes[i].m_Center;
            float size = Magnitude(away);
            normal = size > 1e-5f ? away * (1.0f / size) : Vector3f(0.0f, 0.0f, 1.0f);
        }
        float d = hit.distance - inflation;
        // Keeps only strictly nearer hits, so of two equal ones the earlier candidate stays.
        if (!(d < best))
            continue;
        Collider* collider = static_cast<Collider*>(candidates[i]->userData);
        // Triggers and shapes without a collider do not stop particles. The test comes before best
        // is updated, so they cannot hide a solid collider behind them.
        if (collider == nullptr || (collider->SupportsTrigger() && collider->GetIsTrigger()))
            continue;
        Rigidbody* body = collider->GetRigidbody();
        result.colliderInstanceID = collider->GetInstanceID();
        // A collider without a body reports its own ID here, so the field holds an ID either way.
        result.bodyInstanceID = body != nullptr ? body->GetInstanceID() : collider->GetInstanceID();
        result.start = start;
        result.direction = direction;
        result.normal = normal;
        if (hit.distance > 0.0f)
        {
            result.point = start + direction * d;
            best = d;
            answer = collider;
            continue;
        }
        if (hit.distance < 0.0f)
        {
            // Started inside: out along the normal by the depth; the normal
            // already points out of the collider, the way the particle leaves.
            result.point = start - normal * d;
            answer = collider;
            break;
        }
        // A distance of exactly zero counts as no hit and ends the search, also dropping an answer
        // found earlier in the list.
        answer = nullptr;
        break;
    }
    return answer;
}

// Yes-or-no variant for trigger tests: the full radius without inflation, and the first touching
// shape settles it, so neither distance nor order matters.
bool ParticleOverlap(const Vector3f& start, const Vector3f& direction, const Box& laneBox,
                     const std::vector<physkit::Shape*>& candidates, const std::vector<Box>& boxes, float length,
                     float radius)
{
    for (size_t i = 0; i < candidates.size(); ++i)
    {
        if (!Overlaps(boxes[i], laneBox, true))
            continue;
        physkit::QueryHit hit;
        if (candidates[i]->SweepSphere(ToKit(start), std::max(radius, kMinSweepRadius), ToKit(direction), length,
                                       hit))
            return true;
    }
    return false;
}

// The one instance behind the engine's raycast interface; it exists between InitializeClass and
// CleanupClass.
PhysXRaycast* s_Raycast = nullptr;
} // namespace particle_query_detail

using namespace particle_query_detail;

void PhysXRaycast::InitializeClass()
{
    if (s_Raycast == nullptr)
        s_Raycast = new PhysXRaycast();
    SetRaycastInterface(s_Raycast);
}

void PhysXRaycast::CleanupClass()
{
    // Withdraws the interface before the deletion, so that callers cannot fetch a pointer to a
    // deleted object.
    SetRaycastInterface(nullptr);
    delete s_Raycast;
    s_Raycast = nullptr;
}

// Appends one result per particle that hits something, and a force record where a movable body was
// hit. Neither list is cleared here. Transforms are not synchronised first, so the test uses the
// poses the scene already holds.
void PhysXRaycast::FindParticleIntersections(float dt, const dynamic_array<BatchedRaycasts, 16>& batches,
                                             int particleCount, const BatchedRaycastParameters& parameters,
                                             dynamic_array<BatchedRaycastResult>& results,
                                             dynamic_array<BatchedColliderResult>& forces) const
{
    physkit::Scene* scene = GetDynamicsScene();
    if (parameters.maxCollisionShapes <= 0 || scene == nullptr || batches.empty())
        return;
    // One box around all particles means one scene query for the whole system instead of one per
    // particle.
    Box bounds = BatchBounds(batches.data(), batches.size());
    std::vector<physkit::Shape*> candidates;
    candidates.reserve(size_t(parameters.maxCollisionShapes));
    CandidateCollector collector(parameters.collidesWith, parameters.collidesWithDynamic,
                                 size_t(parameters.maxCollisionShapes), candidates);
    // Stays without hits, since the collector rejects every shape; the useful output is the
    // candidates list it fills on the way.
    physkit::QueryResult ignored;
    scene->Overlap(physkit::Geometry::Box(ToKit(bounds.m_Extent)), ToKitPose(bounds.m_Center, Quaternionf::identity()),
                   physkit::FilterData(), &collector, ignored);
    if (candidates.empty())
        return;
    std::vector<Box> boxes;
    boxes.reserve(candidates.size());
    for (physkit::Shape* shape : candidates)
        boxes.push_back(GetAABB(*shape));

    for (const BatchedRaycasts& batch : batches)
    {
        IRaycast::Points4 centers, extents;
        LaneBoxes(batch, centers, extents);
        // Four lanes against all boxes at once; a batch that touches none is done without a single
        // sweep.
        if (!IntersectAny(centers, extents, boxes.data(), boxes.size()))
            continue;
        for (int lane = 0; lane < 4; ++lane)
        {
            // The last batch may be only partly used; its filler lanes carry an index at or past
            // the particle count.
            if (batch.index[lane] >= particleCount)
                continue;
            Vector3f start = LaneStart(batch, lane), end = LaneEnd(batch, lane);
            Vector3f delta = end - start;
            float length = Magnitude(delta);
            // A particle that hardly moved gets a zero direction rather than a division by almost
            // zero; its sweep can then only find what it already touches.
            Vector3f direction = length > 1e-6f ? delta * (1.0f / length) : Vector3f(0.0f, 0.0f, 0.0f);
            BatchedRaycastResult result;
            result.particleIndex = batch.index[lane];
            float radius = batch.radius[lane];
            Collider* hit = ParticleIntersect(start, direction, LaneBox(batch, lane), candidates, boxes, result,
                                              length, radius);
            if (hit == nullptr)
                continue;
            results.push_back(result);
            Rigidbody* body = hit->GetRigidbody();
            // Forces are recorded only while the world is playing, for bodies that are not
            // kinematic, and when the force setting is above zero. The hit itself has been stored
            // above in any case.
            if (!IsWorldPlaying() || body == nullptr || body->GetIsKinematic() || !(parameters.colliderForce > 0.0f))
                continue;
            // The lane spans one step, so the distance over dt is the velocity: 0.5 units in 0.02
            // s is a speed of 25. With dt at zero the velocity and heading are zero, and so is the
            // force.
            Vector3f velocity = dt > 0.0f ? delta * (1.0f / dt) : Vector3f(0.0f, 0.0f, 0.0f);
            float speed = Magnitude(velocity);
            Vector3f heading = speed > 0.0f ? velocity * (1.0f / speed) : Vector3f(0.0f, 0.0f, 0.0f);
            float magnitude = parameters.colliderForce;
            if (parameters.multiplyColliderForceByCollisionAngle)
                magnitude *= std::max(-Dot(heading, result.normal), 0.0f);
            if (parameters.multiplyColliderForceByParticleSpeed)
                magnitude *= speed;
            if (parameters.multiplyColliderForceByParticleSize)
                magnitude *= 4.0f / 3.0f * 3.14159265f * radius * radius * radius;
            forces.push_back(BatchedColliderResult{heading * magnitude, result.point, body});
        }
    }
}

// Second half of the force path: FindParticleIntersections only records, and bodies are not pushed
// until this runs. Each force acts at its hit point, so it can also turn the body.
void PhysXRaycast::ApplyParticleForces(const dynamic_array<BatchedColliderResult>& forces) const
{
    for (const BatchedColliderResult& force : forces)
        if (force.body != nullptr)
            force.body->AddForceAtPosition(force.force, force.point, 0);
}

// Marks each lane 1 or 0 for touching any of the given colliders. A lane is written only if its
// batch gets past the box test, so otherwise it keeps the value the caller put there; clear the
// results before the call.
void PhysXRaycast::FindParticleOverlaps(dynamic_array<BatchedOverlaps, 16>& batches, Collider* const* colliders,
                                        int colliderCount) const
{
    if (batches.empty() || colliders == nullptr || colliderCount <= 0)
        return;
    Box bounds = BatchBounds(batches.data(), batches.size());
    std::vector<physkit::Shape*> candidates;
    std::vector<Box> boxes;
    for (int i = 0; i < colliderCount; ++i)
    {
        Collider* collider = colliders[i];
        // Colliders without a shape or an active object are left out here, which is why the later
        // loops can use the candidates without a null check.
        if (collider == nullptr || collider->GetShape() == nullptr || collider->GetGameObjectPtr() == nullptr ||
            !collider->GetGameObject().IsActive())
            continue;
        Box box = GetAABB(*collider->GetShape());
        // Boxes that only touch the outer bounds are left out; the bounds already include the
        // largest radius and the padding.
        if (!Overlaps(box, bounds, false))
            continue;
        candidates.push_back(collider->GetShape());
        boxes.push_back(box);
    }
    if (candidates.empty())
        return;
    for (BatchedOverlaps& batch : batches)
    {
        const BatchedRaycasts& lanes = AsRaycasts(batch);
        IRaycast::Points4 centers, extents;
        LaneBoxes(lanes, centers, extents);
        if (!IntersectAny(centers, extents, boxes.data(), boxes.size()))
            continue;
        for (int lane = 0; lane < 4; ++lane)
        {
            Vector3f start = LaneStart(lanes, lane);
            Vector3f delta = LaneEnd(lanes, lane) - start;
            float length = Magnitude(delta);
            // A particle at rest still needs a direction of unit length for the sweep; with a
            // length near zero, which way it points makes no difference.
            Vector3f direction = length > 1e-15f ? delta * (1.0f / length) : Vector3f(0.0f, 1.0f, 0.0f);
            batch.result[lane] = ParticleOverlap(start, direction, LaneBox(lanes, lane), candidates, boxes, length,
                                                 lanes.radius[lane])
                                     ? 1
                                     : 0;
        }
    }
}

bool PhysXRaycast::Raycast(const Ray& ray, float maxDistance, int layerMask, int queryTriggerInteraction,
                           RaycastHit& out) const
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr &&
           manager->GetPhysicsQuery().Raycast(ray, maxDistance, out, layerMask, queryTriggerInteraction);
}

// Adds to the caller's list without clearing it. The hits are copied because the query's own
// buffer is reused by the next call.
void PhysXRaycast::RaycastAll(const Ray& ray, float maxDistance, int layerMask, int queryTriggerInteraction,
                              dynamic_array<RaycastHit>& out) const
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager == nullptr)
        return;
    const dynamic_array<RaycastHit>& hits =
        manager->GetPhysicsQuery().RaycastAll(ray, maxDistance, layerMask, queryTriggerInteraction);
    for (const RaycastHit& hit : hits)
        out.push_back(hit);
}

GameObject* PhysXRaycast::GetGameObjectForRaycastHit(const RaycastHit& hit) const
{
    if (hit.collider == nullptr)
        return nullptr;
    // A body may own colliders on several child objects, so the body's object is the answer; the
    // collider's own object serves only when there is no body.
    Rigidbody* body = hit.collider->GetRigidbody();
    if (body != nullptr)
        return body->GetGameObjectPtr();
    return hit.collider->GetGameObjectPtr();
}
