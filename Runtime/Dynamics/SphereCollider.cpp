#include "Runtime/Dynamics/SphereCollider.h"

#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Transform/MathSerializeTraits.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace sphere_collider_detail
{
constexpr float kMinRadius = 1e-5f;
}

SphereCollider::SphereCollider(MemLabelId label, ObjectCreationMode mode) : Collider(label, mode) {}

template <class TransferFunction> void SphereCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        return;
    else
    {
        transfer.Align();
        transfer.Transfer(m_Data.radius, "m_Radius");
        transfer.Transfer(m_Data.center, "m_Center");
    }
}

void SphereCollider::Reset()
{
    Super::Reset();
    m_Data = SphereColliderData();
}

void SphereCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if (m_Shape != nullptr)
    {
        UpdateGeometry();
        PoseChanged(true);
    }
    Super::AwakeFromLoad(mode);
}

float SphereCollider::GetScaledRadius(const SphereColliderData& sphere, const Vector3f& lossyScale,
                                      const Vector3f& factor)
{
    const Vector3f s(lossyScale.x * factor.x, lossyScale.y * factor.y, lossyScale.z * factor.z);
    const float largest = std::max(std::fabs(s.x), std::max(std::fabs(s.y), std::fabs(s.z)));
    return std::max(std::fabs(sphere.radius * largest), sphere_collider_detail::kMinRadius);
}

float SphereCollider::GetScaledRadius(const Vector3f& factor) const
{
    Transform* transform = QueryComponent<Transform>();
    const Vector3f lossy = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1.0f, 1.0f, 1.0f);
    return GetScaledRadius(m_Data, lossy, factor);
}

Vector3f SphereCollider::GetGlobalCenter() const
{
    Transform* transform = QueryComponent<Transform>();
    return transform != nullptr ? transform->TransformPoint(m_Data.center) : m_Data.center;
}

void SphereCollider::UpdateGeometry()
{
    if (m_Shape == nullptr)
        return;
    physkit::Geometry geometry = m_Shape->GetGeometry();
    geometry.radius = GetScaledRadius(Vector3f(1.0f, 1.0f, 1.0f));
    m_Shape->SetGeometry(geometry);
    RigidbodyMassDistributionChanged();
}

void SphereCollider::SetRadius(float radius)
{
    m_Data.radius = radius;
    UpdateGeometry();
}

void SphereCollider::SetCenter(const Vector3f& center)
{
    m_Data.center = center;
    if (m_Shape != nullptr)
        PoseChanged(true);
}

void SphereCollider::Create(const Rigidbody* ignoreBody)
{
    if (m_Shape != nullptr)
        Cleanup();
    FinalizeCreate(physkit::Geometry::Sphere(GetScaledRadius(Vector3f(1.0f, 1.0f, 1.0f))), ignoreBody);
}

void SphereCollider::ScaleChanged()
{
    UpdateGeometry();
}

void SphereCollider::PoseChanged(bool massChanged)
{
    PoseChangedUtility(massChanged);
}

void SphereCollider::GetPositionAndRotation(const Transform& transform, Matrix4x4f& out) const
{
    GetPositionAndRotationUtility(transform, m_Data.center, out);
}

void SphereCollider::FetchPoseFromTransform()
{
    FetchPoseFromTransformUtility(m_Data.center);
}

IMPLEMENT_REGISTER_CLASS(SphereCollider)
IMPLEMENT_OBJECT_SERIALIZE(SphereCollider)
