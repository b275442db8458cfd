/*
 * Bounces particles off planes taken from transforms, or off world colliders found by raycasts.
 * Allocate copies the planes in world space, Cache then moves them into simulation space, and
 * Update must follow both. Update gathers candidate hits through PlaneCollision or WorldCollision
 * and hands the list to PerformPlaneCollisions, which alone changes particles. With quality above
 * 0, only a window of particles is cast in each step and the others reuse planes from m_PlaneCache
 * through ReadCache; the window position and ray budget are kept in the particle system state.
 */
#include "Runtime/ParticleSystem/Modules/CollisionModule.h"

#include "Runtime/Interfaces/ModuleInterfaces.h"
#include "Runtime/Math/PlaneColliderCache.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"
#include "Runtime/ParticleSystem/ParticleSystemSubEmitters.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/Serialize/SerializeValueTypes.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace collision_module_detail
{
// Entry k is property index k + 1; the switch statements in GetFloatValue and SetFloatValue follow
// the same order.
const char* const kCollisionNames[] = {"m_Dampen.scalar",
                                       "m_Dampen.minScalar",
                                       "m_Bounce.scalar",
                                       "m_Bounce.minScalar",
                                       "m_EnergyLossOnCollision.scalar",
                                       "m_EnergyLossOnCollision.minScalar",
                                       "minKillSpeed",
                                       "maxKillSpeed",
                                       "collidesWithDynamic",
                                       "radiusScale",
                                       "colliderForce"};

// The velocity the particle really moves with, speed modifier included. PerformPlaneCollisions
// undoes these two steps in reverse when it stores the new velocity.
Vector3f VelocityOf(const ParticleSystemParticles& store, size_t i)
{
    Vector3f v(store.velocity.x[i] + store.animatedVelocity.x[i], store.velocity.y[i] + store.animatedVelocity.y[i],
               store.velocity.z[i] + store.animatedVelocity.z[i]);
    if (store.usesSpeedModifier)
        v *= store.speedModifier[i];
    return v;
}

Vector3f PositionOf(const ParticleSystemParticles& store, size_t i)
{
    return Vector3f(store.position.x[i], store.position.y[i], store.position.z[i]);
}

// The diameter: the largest component with 3D sizes.
float SizeOf(const ParticleSystemParticles& store, size_t i)
{
    const ParticleChannel3& sizes = store.usesCurrentSize ? store.currentSize : store.size;
    float d = sizes.x[i];
    if (store.uses3DSize)
        d = std::max(d, std::max(sizes.y[i], sizes.z[i]));
    return d;
}

// Reflects x at the plane through the origin with normal n, which must have unit length: (1, -2,
// 0) with n = (0, 1, 0) gives (1, 2, 0). Used for positions relative to the hit point and for
// velocities.
Vector3f Mirror(const Vector3f& x, const Vector3f& n)
{
    return x - n * (2.0f * Dot(x, n));
}

// The length must exceed minimum, so even a minimum of 0 keeps a zero vector out of the division
// and returns the fallback.
Vector3f NormalizedOr(const Vector3f& v, const Vector3f& fallback, float minimum)
{
    const float m = Magnitude(v);
    return m > minimum ? v / m : fallback;
}
} // namespace collision_module_detail

using namespace collision_module_detail;

// Values gathered once by Update and shared by its helpers. The curve pointers refer to the
// module's own properties, so an instance must not outlive that call.
struct CollisionModule::Parameters
{
    const MinMaxCurve* bounce;
    const MinMaxCurve* lifetimeLoss;
    const MinMaxCurve* dampen;
    // Kill speeds are kept squared so that they compare with SqrMagnitude without a square root.
    float minKillSpeedSqr;
    float maxKillSpeedSqr;
    float radiusFactor;
    // Null means no caching: WorldCollision then casts a ray for each particle from the start
    // index on.
    PlaneColliderCache_dense_hashmap* planeCache;
    const IRaycast* raycast;
    uint64_t rayBudget;
    uint64_t rayWindowStart;
    float voxelSize;
    bool worldMode;
    BatchedRaycastParameters query;
};

CollisionModule::CollisionModule(MemLabelId label) : dampen(label), bounce(label), energyLossOnCollision(label)
{
    for (auto* curve : {&dampen.GetWritable(), &bounce.GetWritable(), &energyLossOnCollision.GetWritable()})
        curve->Reset(kMinMaxStateScalar, 1.0f);
    Reset();
}

// Defined here, where the plane cache header is included, since deleting the cache needs its
// complete type.
CollisionModule::~CollisionModule() = default;

// Restores the serialized settings. The plane cache is not dropped here.
void CollisionModule::Reset()
{
    enabled = false;
    type = 0;
    collisionMode = 0;
    colliderForce = 0.0f;
    multiplyColliderForceByParticleSize = multiplyColliderForceByParticleSpeed = false;
    multiplyColliderForceByCollisionAngle = true;
    for (PPtr<Transform>& plane : planes)
        plane = PPtr<Transform>();
    dampen.GetWritable().Reset(kMinMaxStateScalar, 0.0f);
    bounce.GetWritable().Reset(kMinMaxStateScalar, 1.0f);
    energyLossOnCollision.GetWritable().Reset(kMinMaxStateScalar, 0.0f);
    dampen.Clamp(), bounce.Clamp(), energyLossOnCollision.Clamp();
    minKillSpeed = 0.0f;
    maxKillSpeed = 10000.0f;
    radiusScale = 1.0f;
    // All 32 mask bits set, so no layer is filtered out.
    collidesWith = 0xFFFFFFFFu;
    maxCollisionShapes = 256;
    quality = 0;
    voxelSize = 0.5f;
    collisionMessages = false;
    collidesWithDynamic = true;
    interiorCollisions = false;
}

template <class TransferFunction> void CollisionModule::Transfer(TransferFunction& transfer)
{
    // One name is needed per slot; raising kMaxPlanes without adding names would leave null
    // pointers at the end.
    static const char* const kPlaneNames[kMaxPlanes] = {"plane0", "plane1", "plane2", "plane3", "plane4", "plane5"};
    transfer.SetVersion(3);
    ParticleSystemModule::Transfer(transfer);
    type.Transfer(transfer, "type");
    collisionMode.Transfer(transfer, "collisionMode");
    colliderForce.Transfer(transfer, "colliderForce");
    transfer.Transfer(multiplyColliderForceByParticleSize, "multiplyColliderForceByParticleSize");
    transfer.Transfer(multiplyColliderForceByParticleSpeed, "multiplyColliderForceByParticleSpeed");
    transfer.Transfer(multiplyColliderForceByCollisionAngle, "multiplyColliderForceByCollisionAngle");
    transfer.Align();
    for (int i = 0; i < kMaxPlanes; ++i)
        transfer.Transfer(planes[i], kPlaneNames[i]);
    dampen.Transfer(transfer, "m_Dampen");
    bounce.Transfer(transfer, "m_Bounce");
    energyLossOnCollision.Transfer(transfer, "m_EnergyLossOnCollision");
    minKillSpeed.Transfer(transfer, "minKillSpeed");
    maxKillSpeed.Transfer(transfer, "maxKillSpeed");
    radiusScale.Transfer(transfer, "radiusScale");
    // The mask travels as a BitField and is copied back afterwards. That serves both directions:
    // reading picks up the new bits, writing returns the same ones.
    BitField mask;
    mask.m_Bits = collidesWith;
    transfer.Transfer(mask, "collidesWith");
    collidesWith = mask.m_Bits;
    maxCollisionShapes.Transfer(transfer, "maxCollisionShapes");
    quality.Transfer(transfer, "quality");
    voxelSize.Transfer(transfer, "voxelSize");
    transfer.Transfer(collisionMessages, "collisionMessages");
    transfer.Transfer(collidesWithDynamic, "collidesWithDynamic");
    transfer.Transfer(interiorCollisions, "interiorCollisions");
    transfer.Align();
    // Upgrades of older records are compiled for this reader only; the other transfer kinds take
    // the data as it stands.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            // Older records hold the response as plain numbers; only those present are taken.
            const char* const names[3] = {"dampen", "bounce", "energyLossOnCollision"};
            MinMaxCurve* curves[3] = {&dampen.GetWritable(), &bounce.GetWritable(),
                                      &energyLossOnCollision.GetWritable()};
            for (int k = 0; k < 3; ++k)
            {
                // NaN marks a missing field: if the record has no such name, the value stays NaN
                // and the curve read above is kept.
                float value = std::numeric_limits<float>::quiet_NaN();
                transfer.Transfer(value, names[k]);
                if (!std::isnan(value))
                {
                    curves[k]->Reset(kMinMaxStateScalar, value);
                    curves[k]->BuildCurves();
                }
            }
        }
        // World collision in mode 0 from records up to version 2 gets this small radius, replacing
        // whatever radiusScale was read above.
        if (transfer.IsVersionSmallerOrEqual(2) && type.Get() == 1 && collisionMode.Get() == 0)
            radiusScale = 0.01f;
    }
}

// Prepares a step by copying what Update needs from the transforms, so that Update itself reads
// only data.collisionPlanes.
void CollisionModule::Allocate(ParticleSystemUpdateData& data)
{
    CollisionModule& module = data.system->GetModules().collision;
    // Created on first need and then kept, because planes found in one step serve particles in
    // later ones.
    if (module.type.Get() == 1 && module.quality.Get() > 0 && module.m_PlaneCache == nullptr)
        module.m_PlaneCache = std::make_unique<PlaneColliderCache_dense_hashmap>();
    // Reset before the type check, so a switch to world collision leaves no planes from an earlier
    // step.
    data.collisionPlaneCount = 0;
    if (module.type.Get() != 0)
        return;
    for (const PPtr<Transform>& slot : module.planes)
    {
        const Transform* transform = slot;
        // Empty slots are skipped, which packs the array: plane k need not come from slot k.
        if (transform == nullptr)
            continue;
        ParticleCollisionPlane& plane = data.collisionPlanes[data.collisionPlaneCount++];
        // The plane faces along the transform's rotated up axis.
        plane.normal = NormalizedOr(RotateVectorByQuat(transform->GetRotation(), Vector3f(0.0f, 1.0f, 0.0f)),
                                    Vector3f(0.0f, 1.0f, 0.0f), 0.0f);
        // With this sign, Dot(normal, x) + distance is the signed height of x above the plane. A
        // level plane at height 2 has distance -2, and a point at height 5 gets 3.
        plane.distance = -Dot(plane.normal, transform->GetPosition());
        plane.transformInstanceID = transform->GetInstanceID();
    }
}

// Moves the planes from world into local space when particles are simulated there. Run it once
// after each Allocate: a second run would transform planes that are already local.
void CollisionModule::Cache(ParticleSystemUpdateData& data)
{
    if (data.readOnlyState->moveWithTransform == kSimulationSpaceWorld)
        return;
    const Matrix4x4f& toLocal = data.state->worldToLocal;
    for (uint64_t k = 0; k < data.collisionPlaneCount; ++k)
    {
        ParticleCollisionPlane& plane = data.collisionPlanes[k];
        // Normal times -distance is a point on the plane. Point and normal are transformed
        // separately and the distance is rebuilt from them, since a scaling matrix changes lengths
        // and the old distance would no longer fit.
        const Vector3f point = toLocal.MultiplyPoint3(plane.normal * -plane.distance);
        plane.normal = NormalizedOr(toLocal.MultiplyVector3(plane.normal), Vector3f(0.0f, 0.0f, 1.0f), 0.00001f);
        plane.distance = -Dot(point, plane.normal);
    }
}

// Drops this step's planes only; m_PlaneCache keeps its contents.
void CollisionModule::FreeCache(ParticleSystemUpdateData& data)
{
    data.collisionPlaneCount = 0;
}

// Handles particles from index from to the end of the store. Positions are expected to have been
// moved by dt already, because the rays are traced backwards from them.
void CollisionModule::Update(ParticleSystemUpdateData& data, ParticleSystemParticles& store, size_t from, float dt)
{
    const size_t count = store.array_size();
    if (from >= count)
        return;
    store.SetUsesCollisionEvents(collisionMessages);
    const ParticleSystemState& state = *data.state;
    Parameters p;
    p.bounce = &bounce.Get();
    p.lifetimeLoss = &energyLossOnCollision.Get();
    p.dampen = &dampen.Get();
    p.minKillSpeedSqr = minKillSpeed.Get() * minKillSpeed.Get();
    p.maxKillSpeedSqr = maxKillSpeed.Get() * maxKillSpeed.Get();
    // SizeOf returns a diameter, hence the half.
    p.radiusFactor = radiusScale.Get() * 0.5f;
    p.worldMode = type.Get() != 0;
    // If Allocate has not created the cache, this stays null and all rays are cast as with quality
    // 0.
    p.planeCache = p.worldMode && quality.Get() > 0 ? m_PlaneCache.get() : nullptr;
    // No 2D physics interface is registered: 2D world collision finds nothing.
    p.raycast = collisionMode.Get() == 0 ? GetRaycastInterface() : nullptr;
    // The budget is signed in the state; a negative one counts as zero before the unsigned
    // conversion.
    p.rayBudget = uint64_t(std::max<int64_t>(state.alignedRayBudget, 0));
    const uint64_t next = uint64_t(std::max<int64_t>(state.nextRayStart, 0));
    // Continues where the last window ended and wraps to from once past the end. With 100
    // particles and a budget of 40 in each step, the windows are 0-40, 40-80 and 80-100; the next
    // start of 120 then wraps.
    p.rayWindowStart = next < count ? std::max<uint64_t>(next, from) : from;
    p.voxelSize = voxelSize.Get();
    // With quality above 0 dynamic colliders are left out, as a cached plane would not follow a
    // moving collider.
    p.query = BatchedRaycastParameters{int32_t(collidesWith),
                                       maxCollisionShapes.Get(),
                                       colliderForce.Get(),
                                       quality.Get() == 0 ? collidesWithDynamic : false,
                                       multiplyColliderForceByParticleSize,
                                       multiplyColliderForceByParticleSpeed,
                                       multiplyColliderForceByCollisionAngle};
    dynamic_array<BatchedRaycastResult> candidates(kMemTempJobAlloc);
    candidates.reserve(std::min<size_t>(count, 32));
    if (!p.worldMode)
        PlaneCollision(candidates, data, store, p, from);
    else if (p.raycast != nullptr)
        WorldCollision(candidates, data, store, p, from, dt);
    if (!candidates.empty())
        PerformPlaneCollisions(candidates, data, store, p, dt);
    // Groups the events by body. The stable sort keeps the recorded order among events of the same
    // body.
    if (store.usesCollisionEvents)
        std::stable_sort(store.collisionEvents.begin(), store.collisionEvents.end(),
                         [](const ParticleCollisionEvent& a, const ParticleCollisionEvent& b)
                         { return a.rigidbodyInstanceID < b.rigidbodyInstanceID; });
}

// Tests each particle against the prepared planes and reports at most one hit per particle, for
// the first plane in array order that qualifies. Planes, positions and velocities must be in the
// same space, which Cache provides.
void CollisionModule::PlaneCollision(dynamic_array<BatchedRaycastResult>& out, const ParticleSystemUpdateData& data,
                                     const ParticleSystemParticles& store, const Parameters& p, size_t from) const
{
    const size_t count = store.array_size();
    for (size_t i = from; i < count; ++i)
    {
        const Vector3f v = VelocityOf(store, i);
        const Vector3f position = PositionOf(store, i);
        const float r = SizeOf(store, i) * p.radiusFactor;
        for (uint64_t k = 0; k < data.collisionPlaneCount; ++k)
        {
            const ParticleCollisionPlane& plane = data.collisionPlanes[k];
            const float s = Dot(plane.normal, position) + plane.distance;
            // The particle is a sphere of radius r; it touches once its centre is no higher than
            // r.
            if (s > r)
                continue;
            const float w = Dot(plane.normal, v);
            // Movement parallel to the plane has no crossing point, and w is the divisor below.
            if (w == 0.0f)
                continue;
            // The hit point is the centre's position along v at height r. With s = 0.2, r = 0.5
            // and w = -2 the factor is -0.15, which backs the particle up by 0.3 to height 0.5.
            out.push_back(BatchedRaycastResult{int32_t(i), position, v, plane.normal, position + v * (-(s - r) / w),
                                               plane.transformInstanceID, plane.transformInstanceID});
            break;
        }
    }
}

// Casts rays for the window, or for all particles without a cache, then fills in the particles
// before and after the window from the cache. It also advances the window and spends the ray
// budget in the state, so it must run once per step.
void CollisionModule::WorldCollision(dynamic_array<BatchedRaycastResult>& out, ParticleSystemUpdateData& data,
                                     ParticleSystemParticles& store, const Parameters& p, size_t from, float dt)
{
    ParticleSystemState& state = *data.state;
    const size_t count = store.array_size();
    const size_t start = p.planeCache != nullptr ? size_t(p.rayWindowStart) : from;
    const size_t end =
        p.planeCache != nullptr ? size_t(std::min<uint64_t>(count, p.rayWindowStart + p.rayBudget)) : count;
    // The next step continues behind this window.
    state.nextRayStart = int64_t(p.rayWindowStart + p.rayBudget);
    const size_t n = end - start;
    const uint64_t budget = uint64_t(std::max<int64_t>(state.alignedRayBudget, 0));
    // What is left goes back to the state in multiples of four, matching the batch width: a budget
    // of 64 with 50 rays leaves 14, stored as 16.
    state.alignedRayBudget = budget > n ? int64_t(ParticleRoundUp(size_t(budget - n), 4)) : 0;
    const bool toWorld = data.readOnlyState->moveWithTransform != kSimulationSpaceWorld;
    if (start != end)
    {
        dynamic_array<BatchedRaycasts, 16> batches(kMemTempJobAlloc);
        // Rounded up to whole batches: 6 rays take 2 batches, the second with two spare lanes.
        batches.resize_initialized((n + 3) / 4);
        for (size_t b = 0; b < batches.size(); ++b)
        {
            BatchedRaycasts& batch = batches[b];
            for (int lane = 0; lane < 4; ++lane)
            {
                const size_t i = start + b * 4 + size_t(lane);
                if (i >= end)
                {
                    // Spare lanes repeat lane 0, which always holds a real ray, so no lane carries
                    // unset coordinates. Their index is end, one past the last particle cast.
                    batch.index[lane] = int32_t(end);
                    batch.startX[lane] = batch.startX[0], batch.startY[lane] = batch.startY[0];
                    batch.startZ[lane] = batch.startZ[0], batch.endX[lane] = batch.endX[0];
                    batch.endY[lane] = batch.endY[0], batch.endZ[lane] = batch.endZ[0];
                    batch.radius[lane] = batch.radius[0];
                    continue;
                }
                const Vector3f position = PositionOf(store, i);
                // The ray starts where the particle was before this step's movement.
                Vector3f fromPoint = position - VelocityOf(store, i) * dt;
                Vector3f to = position;
                if (p.planeCache != nullptr)
                {
                    const Vector3f delta = position - fromPoint;
                    const float m2 = SqrMagnitude(delta);
                    // For the cache the ray is stretched to four voxels along the movement, 2
                    // units with a voxel size of 0.5, so that it finds surfaces the particle
                    // reaches only in later steps. A particle at rest keeps a ray of zero length.
                    to = m2 <= 1e-30f ? fromPoint : fromPoint + delta * (4.0f * p.voxelSize / std::sqrt(m2));
                }
                // The raycast interface works in world space, so local rays are converted first.
                if (toWorld)
                {
                    fromPoint = state.localToWorld.MultiplyPoint3(fromPoint);
                    to = state.localToWorld.MultiplyPoint3(to);
                }
                batch.index[lane] = int32_t(i);
                batch.startX[lane] = fromPoint.x, batch.startY[lane] = fromPoint.y, batch.startZ[lane] = fromPoint.z;
                batch.endX[lane] = to.x, batch.endY[lane] = to.y, batch.endZ[lane] = to.z;
                batch.radius[lane] = SizeOf(store, i) * p.radiusFactor;
            }
        }
        // Only the hits appended by this call are converted below.
        const size_t first = out.size();
        p.raycast->FindParticleIntersections(dt, batches, int(end), p.query, out, state.colliderForces);
        for (size_t k = first; k < out.size(); ++k)
        {
            BatchedRaycastResult& hit = out[k];
            // Back to simulation space, where the response is computed. This has to precede
            // Replace, because ReadCache passes cached points and normals on without converting
            // them.
            if (toWorld)
            {
                hit.point = state.worldToLocal.MultiplyPoint3(hit.point);
                const Vector3f normal = state.worldToLocal.MultiplyVector3(hit.normal);
                const float m2 = SqrMagnitude(normal);
                // Scale in the matrix changes the normal's length, and Mirror needs a unit normal.
                hit.normal = m2 > 1e-30f ? normal / std::sqrt(m2) : Vector3f(0.0f, 0.0f, 1.0f);
            }
            if (p.planeCache != nullptr)
                p.planeCache->Replace(hit.start, hit.direction, hit.point, hit.normal, hit.colliderInstanceID,
                                      hit.bodyInstanceID, p.voxelSize);
        }
    }
    if (p.planeCache == nullptr)
        return;
    // The window splits the range into at most two uncast parts; together with the cast part each
    // particle is covered once.
    if (start != from)
        ReadCache(out, data, store, p, from, start, dt);
    if (end != count)
        ReadCache(out, data, store, p, end, count, dt);
}

// Looks up cached planes for particles from index from up to, but not including, end. A miss adds
// nothing, so such a particle passes through this step without a collision.
void CollisionModule::ReadCache(dynamic_array<BatchedRaycastResult>& out, const ParticleSystemUpdateData& data,
                                const ParticleSystemParticles& store, const Parameters& p, size_t from, size_t end,
                                float dt) const
{
    const bool toWorld = data.readOnlyState->moveWithTransform != kSimulationSpaceWorld;
    for (size_t i = from; i < end; ++i)
    {
        Vector3f p1 = PositionOf(store, i);
        // The ray covers just this step's movement and is not stretched as in WorldCollision; it
        // is turned into world space because the cache was filled with world rays.
        Vector3f p0 = p1 - VelocityOf(store, i) * dt;
        if (toWorld)
        {
            p0 = data.state->localToWorld.MultiplyPoint3(p0);
            p1 = data.state->localToWorld.MultiplyPoint3(p1);
        }
        Vector3f point, normal;
        int32_t collider = 0, body = 0;
        if (p.planeCache->Find(p0, p1 - p0, point, normal, collider, body, p.voxelSize))
            out.push_back(BatchedRaycastResult{int32_t(i), p0, p1 - p0, normal, point, collider, body});
    }
}

// Applies the response to each candidate: new age, position and velocity, then sub-emitters and
// events. Random factors for all candidates are drawn first, in groups of four.
void CollisionModule::PerformPlaneCollisions(const dynamic_array<BatchedRaycastResult>& candidates,
                                             ParticleSystemUpdateData& data, ParticleSystemParticles& store,
                                             const Parameters& p, float dt)
{
    const size_t n = candidates.size();
    dynamic_array<float> scratch(kMemTempJobAlloc);
    // Three arrays in one block, each padded to a multiple of four so that the last group can
    // write all its lanes. Five candidates take 3 * 8 = 24 floats.
    scratch.resize_initialized(3 * ParticleRoundUp(n, 4));
    float* bounceLeft = scratch.data();
    float* loss = bounceLeft + ParticleRoundUp(n, 4);
    float* keep = loss + ParticleRoundUp(n, 4);
    for (size_t group = 0; group < n; group += 4)
    {
        // Each group draws three times, even for candidates rejected later, so the generator
        // advances by the candidate count alone. Changing the order of the draws changes the
        // results for a given seed.
        const std::array<float, 4> rb = random.GetFloat();
        const std::array<float, 4> rl = random.GetFloat();
        const std::array<float, 4> rd = random.GetFloat();
        for (size_t lane = 0; lane < 4; ++lane)
        {
            // Despite its name this is the part of the bounce taken away: a bounce of 0.25 stores
            // 0.75. The curves are evaluated at time 0, not at the particle's age.
            bounceLeft[group + lane] = 1.0f - p.bounce->Evaluate(0.0f, rb[lane]);
            loss[group + lane] = p.lifetimeLoss->Evaluate(0.0f, rl[lane]);
            keep[group + lane] = 1.0f - p.dampen->Evaluate(0.0f, rd[lane]);
        }
    }
    const ParticleSystemState& state = *data.state;
    const bool toWorld = data.readOnlyState->moveWithTransform != kSimulationSpaceWorld;
    // Runs from the last candidate to the first, so events and sub-emitter records are produced in
    // reverse order. Testing before the decrement keeps the unsigned k from wrapping, also when n
    // is 0.
    for (size_t k = n; k-- > 0;)
    {
        const BatchedRaycastResult& hit = candidates[k];
        const size_t i = size_t(hit.particleIndex);
        // An index beyond the live particles is dropped before any channel is read.
        if (i >= store.array_size())
            continue;
        const Vector3f& normal = hit.normal;
        Vector3f c = hit.point;
        const Vector3f v = VelocityOf(store, i);
        const Vector3f position = PositionOf(store, i);
        if (p.planeCache != nullptr)
        {
            // A cached plane may lie anywhere ahead: only a real crossing in this step counts.
            const Vector3f delta = v * dt;
            const float m = Dot(normal, delta);
            // Particles moving away from the plane or along it cannot cross it; the tiny bound
            // also protects the division below.
            if (m >= 0.0f || std::fabs(m) < 1.0f / 8388608.0f)
                continue;
            // The fraction of this step at which the plane is crossed. Starting 1 above it and
            // moving 4 down gives 0.25; a value outside 0 to 1 means the plane is not reached in
            // this step.
            const float J = -Dot(position - delta - c, normal) / m;
            if (J < 0.0f || J > 1.0f)
                continue;
            c = position - delta + delta * J;
        }
        const float before = store.agePercent[i];
        // Age is in percent, so a loss of 0.25 adds 25 points.
        float age = before + loss[k] * 100.0f;
        const float speedSqr = SqrMagnitude(v);
        if (age > 100.0f || speedSqr < p.minKillSpeedSqr || speedSqr > p.maxKillSpeedSqr)
            age = 100.00001f;
        store.agePercent[i] = age;
        // The way travelled past the hit point is mirrored and shortened by dampen, then part of
        // its normal component is removed on the next line, so the particle ends the step on the
        // bounced path.
        const Vector3f q = Mirror(position - c, normal) * keep[k];
        const Vector3f moved = c + q - normal * (bounceLeft[k] * Dot(q, normal));
        store.position.x[i] = moved.x, store.position.y[i] = moved.y, store.position.z[i] = moved.z;
        // Same response for the velocity. With normal (0, 1, 0), bounce 0.5 and dampen 0.5, (3,
        // -4, 0) is mirrored to (3, 4, 0), damped to (1.5, 2, 0), and loses half its normal part
        // to become (1.5, 1, 0).
        Vector3f u = Mirror(v, normal) * keep[k];
        u = u - normal * (bounceLeft[k] * Dot(u, normal));
        // Converts back to the stored channel, so that VelocityOf returns u again. A modifier of 0
        // cannot be divided out and is left alone.
        if (store.usesSpeedModifier && store.speedModifier[i] != 0.0f)
            u /= store.speedModifier[i];
        store.velocity.x[i] = u.x - store.animatedVelocity.x[i];
        store.velocity.y[i] = u.y - store.animatedVelocity.y[i];
        store.velocity.z[i] = u.z - store.animatedVelocity.z[i];
        // A particle that had expired before this hit triggers no sub-emitters or events; one
        // killed by this hit still does.
        if (before > 100.0f)
            continue;
        // The expiry value lies slightly above 100, so the age is limited to 1 for the
        // sub-emitters.
        const float normalizedAge = std::clamp(age * 0.01f, 0.0f, 1.0f);
        for (uint64_t e = 0; e < data.collisionCount; ++e)
        {
            ParticleSystemEmissionState emission = ParticleEventEmissionState(state, store.randomSeed[i]);
            RecordEmit(emission, data.collisionSubEmitters[e], data, store, kParticleSubEmitterCollision, int(e), i,
                       0.0f, 0.0f, normalizedAge, 0.0f);
        }
        // Hits without a collider ID are not reported. The event carries v, the velocity before
        // the bounce.
        if (store.usesCollisionEvents && hit.colliderInstanceID != 0)
        {
            ParticleCollisionEvent event = {c, normal, v, hit.colliderInstanceID, hit.bodyInstanceID};
            // Events are recorded in world space whatever the simulation space.
            if (toWorld)
            {
                event.intersection = state.localToWorld.MultiplyPoint3(c);
                event.normal = state.localToWorld.MultiplyVector3(normal);
                event.velocity = state.localToWorld.MultiplyVector3(v);
            }
            store.collisionEvents.push_back(event);
        }
    }
}

// Eleven names plus index 0, which has no entry here.
int CollisionModulePropertyBindings::GetPropertyCount()
{
    return 12;
}

const char* CollisionModulePropertyBindings::GetPropertyName(int index)
{
    return index >= 1 && index < GetPropertyCount() ? kCollisionNames[index - 1] : nullptr;
}

float CollisionModulePropertyBindings::GetFloatValue(const CollisionModule& module, int index)
{
    const MinMaxCurve* curves[3] = {&module.dampen.Get(), &module.bounce.Get(), &module.energyLossOnCollision.Get()};
    // Indices 1 to 6 pair up as scalar and minScalar per curve: index 4 gives (4 - 1) / 2 = 1 and
    // is even, so bounce.minScalar.
    if (index >= 1 && index <= 6)
        return (index & 1) ? curves[(index - 1) / 2]->scalar : curves[(index - 1) / 2]->minScalar;
    switch (index)
    {
    case 7:
        return module.minKillSpeed.Get();
    case 8:
        return module.maxKillSpeed.Get();
    case 9:
        return module.collidesWithDynamic ? 1.0f : 0.0f;
    case 10:
        return module.radiusScale.Get();
    case 11:
        return module.colliderForce.Get();
    // Index 0 and unknown indices read as 0; SetFloatValue ignores them.
    default:
        return 0.0f;
    }
}

void CollisionModulePropertyBindings::SetFloatValue(CollisionModule& module, int index, float value)
{
    if (index >= 1 && index <= 6)
    {
        const int k = (index - 1) / 2;
        MinMaxCurve& curve = k == 0
                                 ? module.dampen.GetWritable()
                                 : (k == 1 ? module.bounce.GetWritable() : module.energyLossOnCollision.GetWritable());
        ((index & 1) ? curve.scalar : curve.minScalar) = value;
        // The curve was written directly, so the range of the same property must be applied
        // afterwards.
        k == 0 ? module.dampen.Clamp() : (k == 1 ? module.bounce.Clamp() : module.energyLossOnCollision.Clamp());
        return;
    }
    switch (index)
    {
    case 7:
        module.minKillSpeed = value;
        break;
    case 8:
        module.maxKillSpeed = value;
        break;
    case 9:
        // Animated floats become a flag with a small dead zone around zero: 0.0005 is off, while 1
        // and -1 are on.
        module.collidesWithDynamic = value > 0.001f || value < -0.001f;
        break;
    case 10:
        module.radiusScale = value;
        break;
    case 11:
        module.colliderForce = value;
        break;
    default:
        break;
    }
}

// Transfer is a template defined in this file, so its instantiations have to be made here.
INSTANTIATE_TEMPLATE_TRANSFER(CollisionModule)
