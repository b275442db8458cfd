/*
 * Keeps a kit capsule shape in step with a radius, height, axis and centre held in m_Data. The
 * static GetGlobalExtents does the measuring, turning full height into the cylinder length between
 * the caps, and both Create and UpdateGeometry take their numbers from it. Position and axis
 * travel separately, as a pose whose rotation includes GetAxisRotation. Setters store first and
 * touch the kit only when a shape exists.
 */
#include "Runtime/Dynamics/CapsuleCollider.h"

#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Transform/MathSerializeTraits.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

using namespace physics_conversion;

namespace capsule_collider_detail
{
// Keeps radius and cylinder length above zero, whatever the values or scale.
constexpr float kMinExtent = 1e-5f;
}

CapsuleCollider::CapsuleCollider(MemLabelId label, ObjectCreationMode mode) : Collider(label, mode) {}

template <class TransferFunction> void CapsuleCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        return;
    else
    {
        transfer.Align();
        transfer.Transfer(m_Data.radius, "m_Radius");
        transfer.Transfer(m_Data.height, "m_Height");
        transfer.Transfer(m_Data.direction, "m_Direction");
        transfer.Transfer(m_Data.center, "m_Center");
    }
}

void CapsuleCollider::Reset()
{
    Super::Reset();
    m_Data = CapsuleColliderData();
}

void CapsuleCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if (m_Shape != nullptr)
    {
        // Loading may have changed any field, so radius, length and pose are all pushed again.
        UpdateGeometry(true);
        PoseChanged(true);
    }
    Super::AwakeFromLoad(mode);
}

// Example: radius 0.5, height 2, direction 1, scale (2, 3, 1) and factor 1 give a full height of
// 6, a radius of 0.5 * 2 = 1 and a cylinder length of 6 - 2 = 4.
void CapsuleCollider::GetGlobalExtents(const CapsuleColliderData& capsule, const Vector3f& lossyScale,
                                       const Vector3f& factor, float& radius, float& length)
{
    using capsule_collider_detail::kMinExtent;
    const float s[3] = {lossyScale.x * factor.x, lossyScale.y * factor.y, lossyScale.z * factor.z};
    // m_Data keeps the direction as given, so it is clamped on use: 5 is read as 2, and s is never
    // indexed out of range.
    const int d = std::clamp(capsule.direction, 0, 2);
    const float h = std::max(std::fabs(capsule.height * s[d]), kMinExtent);
    // The modulo picks the two axes across the capsule: for d = 1 these are 2 and 0.
    const float r = capsule.radius * std::max(std::fabs(s[(d + 1) % 3]), std::fabs(s[(d + 2) % 3]));
    // When the caps alone fill the height, the length drops to the floor and the shape is nearly a
    // sphere, taller than the height asked for.
    length = std::max(h - 2.0f * r, kMinExtent);
    radius = std::max(r, kMinExtent);
}

void CapsuleCollider::GetGlobalExtents(const Vector3f& factor, float& radius, float& length) const
{
    Transform* transform = QueryComponent<Transform>();
    const Vector3f lossy = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1.0f, 1.0f, 1.0f);
    GetGlobalExtents(m_Data, lossy, factor, radius, length);
}

Vector3f CapsuleCollider::GetGlobalCenter() const
{
    Transform* transform = QueryComponent<Transform>();
    return transform != nullptr ? transform->TransformPoint(m_Data.center) : m_Data.center;
}

Quaternionf CapsuleCollider::GetAxisRotation() const
{
    // Quarter turns: X onto Y about +Z, X onto Z about -Y.
    const float h = std::sqrt(0.5f);
    switch (std::clamp(m_Data.direction, 0, 2))
    {
    case 1:
        return Quaternionf(0.0f, 0.0f, h, h);
    case 2:
        return Quaternionf(0.0f, -h, 0.0f, h);
    default:
        return Quaternionf::identity();
    }
}

void CapsuleCollider::UpdateGeometry(bool radiusToo)
{
    if (m_Shape == nullptr)
        return;
    float radius = 0.0f, length = 0.0f;
    GetGlobalExtents(Vector3f(1.0f, 1.0f, 1.0f), radius, length);
    physkit::Geometry geometry = m_Shape->GetGeometry();
    // The kit takes half the cylinder length, without the caps.
    geometry.halfHeight = length * 0.5f;
    // Without radiusToo the shape keeps the radius it had, even if the scale would now give
    // another.
    if (radiusToo)
        geometry.radius = radius;
    m_Shape->SetGeometry(geometry);
    RigidbodyMassDistributionChanged();
}

void CapsuleCollider::SetRadius(float radius)
{
    m_Data.radius = radius;
    UpdateGeometry(true);
}

void CapsuleCollider::SetHeight(float height)
{
    if (height == m_Data.height)
        return;
    m_Data.height = height;
    UpdateGeometry(false);
}

void CapsuleCollider::SetDirection(int direction)
{
    m_Data.direction = direction;
    // A new axis changes which scale components feed the length and the radius, so both are
    // measured again before the pose is turned.
    UpdateGeometry(true);
    if (m_Shape != nullptr)
        PoseChanged(true);
}

void CapsuleCollider::SetCenter(const Vector3f& center)
{
    m_Data.center = center;
    if (m_Shape != nullptr)
        PoseChanged(true);
}

void CapsuleCollider::Create(const Rigidbody* ignoreBody)
{
    if (m_Shape != nullptr)
        Cleanup();
    float radius = 0.0f, length = 0.0f;
    GetGlobalExtents(Vector3f(1.0f, 1.0f, 1.0f), radius, length);
    // No pose is passed here; the geometry alone describes a capsule along the kit's X axis.
    FinalizeCreate(physkit::Geometry::Capsule(radius, length * 0.5f), ignoreBody);
}

void CapsuleCollider::ScaleChanged()
{
    UpdateGeometry(true);
}

void CapsuleCollider::PoseChanged(bool massChanged)
{
    PoseChangedUtility(massChanged);
}

void CapsuleCollider::GetPositionAndRotation(const Transform& transform, Matrix4x4f& out) const
{
    // The axis turn stands on the right, so it acts in local space before the object's own
    // rotation.
    out.SetTR(transform.TransformPoint(m_Data.center), transform.GetRotation() * GetAxisRotation());
}

void CapsuleCollider::FetchPoseFromTransform()
{
    // The pose is written to the actor, so a shape not attached to one has nothing to update.
    if (m_Shape == nullptr || m_Shape->GetActor() == nullptr)
        return;
    Transform* transform = QueryComponent<Transform>();
    if (transform == nullptr)
        return;
    m_Shape->GetActor()->SetGlobalPose(
        ToKitPose(transform->TransformPoint(m_Data.center), transform->GetRotation() * GetAxisRotation()));
}

IMPLEMENT_REGISTER_CLASS(CapsuleCollider)
IMPLEMENT_OBJECT_SERIALIZE(CapsuleCollider)
