/*
 * Keeps a kit box shape in step with a stored size and centre and with the object's world scale.
 * Size and scale changes go through UpdateGeometry, which measures with GetGlobalExtents and
 * writes half extents to the shape, while centre changes go through PoseChanged. The setters also
 * work without a shape: they store the value, and Create measures from it later. Two member
 * warnings are queued with the physics manager, so each teardown path takes them off its list
 * again.
 */
#include "Runtime/Dynamics/BoxCollider.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/RendererStaticBatchQuery.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Geometry/LocalAABB.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Transform/MathSerializeTraits.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

using namespace physics_conversion;

namespace box_collider_detail
{
// Floor for each half extent, so a size or scale of 0 still gives the kit a box with some
// thickness.
constexpr float kMinExtent = 1.1920929e-7f;

const char* const kNegativeScaleMessage =
    "BoxColliders does not support negative scale or size.\nThe effective box size has been forced positive and is "
    "likely to give unexpected collision geometry.\nIf you absolutely need to use negative scaling you can use the "
    "convex MeshCollider.";
const char* const kStaticBatchMessage =
    "BoxColliders created at Runtime does not work well with Statically Combined meshes.\nStatically Combined "
    "meshes cannot be expected to have the same size as the original Mesh.\nPlease either add the BoxColliders in "
    "the Editor or avoid setting the GameObject to Static.";
} // namespace box_collider_detail

using namespace box_collider_detail;

BoxCollider::BoxCollider(MemLabelId label, ObjectCreationMode mode)
    : Collider(label, mode), m_Center(0.0f, 0.0f, 0.0f), m_Size(1.0f, 1.0f, 1.0f)
{
    m_NegativeScaleWarning.message = kNegativeScaleMessage;
    m_NegativeScaleWarning.object = this;
    m_NegativeScaleWarning.isWarning = true;
    m_StaticBatchWarning.message = kStaticBatchMessage;
    m_StaticBatchWarning.object = this;
    m_StaticBatchWarning.isWarning = true;
}

// Both warnings are members, so they must leave the manager's list before their storage goes away.
BoxCollider::~BoxCollider()
{
    m_NegativeScaleWarning.RemoveFromList();
    m_StaticBatchWarning.RemoveFromList();
}

template <class TransferFunction> void BoxCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // Size and centre hold no object references, so a pass that only remaps references is done
    // after the base.
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        return;
    else
    {
        transfer.Align();
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        {
            // Version 1 stores half sizes.
            if (transfer.IsVersionSmallerOrEqual(1))
            {
                // A stored half size of (0.5, 1, 0.5) becomes a size of (1, 2, 1). Seeding extents
                // from the current size means a read that leaves it untouched also leaves m_Size
                // as it was.
                Vector3f extents = m_Size * 0.5f;
                transfer.Transfer(extents, "m_Extents");
                m_Size = extents * 2.0f;
                transfer.Transfer(m_Center, "m_Center");
                return;
            }
        }
        transfer.Transfer(m_Size, "m_Size");
        transfer.Transfer(m_Center, "m_Center");
    }
}

void BoxCollider::Reset()
{
    Super::Reset();
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    m_Size = Vector3f(1.0f, 1.0f, 1.0f);
}

void BoxCollider::SmartReset()
{
    Super::SmartReset();
    AABB bounds;
    if (GetGameObjectPtr() != nullptr && CalculateLocalAABB(GetGameObject(), bounds))
    {
        // Bounds carry half sizes, hence the doubling: an extent of (1, 2, 1) gives a size of (2,
        // 4, 2).
        SetSize(bounds.m_Extent * 2.0f);
        SetCenter(bounds.m_Center);
    }
    else
    {
        SetSize(Vector3f(1.0f, 1.0f, 1.0f));
        SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
    }
    m_StaticBatchWarning.RemoveFromList();
    // A box fitted to a statically combined mesh does not match the original.
    if (m_Shape != nullptr && GetGameObjectPtr() != nullptr && GetRendererStaticBatchQuery()(GetGameObject()) != 0)
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->QueueDeferredWarning(m_StaticBatchWarning);
}

void BoxCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // Loading writes the fields directly, so the setters get the members themselves. They find
    // nothing to store but still push geometry and pose to the shape.
    if (m_Shape != nullptr)
    {
        SetSize(m_Size);
        SetCenter(m_Center);
    }
    Super::AwakeFromLoad(mode);
}

// Multiplies size by scale and factor per axis and halves it. Size (1, 2, 1) at scale (2, 1, -1)
// and factor 1 gives (1, 1, -0.5): the negative z queues the warning and (1, 1, 0.5) is returned.
Vector3f BoxCollider::GetGlobalExtents(const Vector3f& factor)
{
    Transform* transform = QueryComponent<Transform>();
    Vector3f s = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1.0f, 1.0f, 1.0f);
    Vector3f e(m_Size.x * (s.x * factor.x) * 0.5f, m_Size.y * (s.y * factor.y) * 0.5f,
               m_Size.z * (s.z * factor.z) * 0.5f);
    // Dropping the earlier entry first means a scale that has turned positive again cancels a
    // warning still waiting.
    m_NegativeScaleWarning.RemoveFromList();
    if (m_Shape != nullptr && (e.x < 0.0f || e.y < 0.0f || e.z < 0.0f))
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->QueueDeferredWarning(m_NegativeScaleWarning);
    return Vector3f(std::max(std::fabs(e.x), kMinExtent), std::max(std::fabs(e.y), kMinExtent),
                    std::max(std::fabs(e.z), kMinExtent));
}

Vector3f BoxCollider::GetGlobalCenter() const
{
    Transform* transform = QueryComponent<Transform>();
    return transform != nullptr ? transform->TransformPoint(m_Center) : m_Center;
}

void BoxCollider::UpdateGeometry()
{
    if (m_Shape == nullptr)
        return;
    // Starts from the shape's current geometry so that only the half extents change; the mass
    // distribution depends on them and is refreshed after the shape has its new size.
    physkit::Geometry geometry = m_Shape->GetGeometry();
    geometry.halfExtents = ToKit(GetGlobalExtents(Vector3f(1.0f, 1.0f, 1.0f)));
    m_Shape->SetGeometry(geometry);
    RigidbodyMassDistributionChanged();
}

void BoxCollider::SetSize(const Vector3f& size)
{
    if (size.x != m_Size.x || size.y != m_Size.y || size.z != m_Size.z)
        m_Size = size;
    // Runs even for an unchanged size, which AwakeFromLoad relies on.
    UpdateGeometry();
}

void BoxCollider::SetCenter(const Vector3f& center)
{
    if (center.x != m_Center.x || center.y != m_Center.y || center.z != m_Center.z)
        m_Center = center;
    if (m_Shape != nullptr)
        PoseChanged(true);
}

void BoxCollider::Create(const Rigidbody* ignoreBody)
{
    // A second Create replaces the shape rather than adding one.
    if (m_Shape != nullptr)
        Cleanup();
    // The shape must exist before the extents are measured, so the negative
    // scale warning is queued for a real shape: measure, create, measure again.
    physkit::Geometry geometry = physkit::Geometry::Box(ToKit(GetGlobalExtents(Vector3f(1.0f, 1.0f, 1.0f))));
    FinalizeCreate(geometry, ignoreBody);
    if (m_Shape != nullptr)
        GetGlobalExtents(Vector3f(1.0f, 1.0f, 1.0f));
}

void BoxCollider::Cleanup()
{
    // Warnings about a shape that is going away are withdrawn before the base cleans up.
    m_NegativeScaleWarning.RemoveFromList();
    m_StaticBatchWarning.RemoveFromList();
    Super::Cleanup();
}

void BoxCollider::MainThreadCleanup()
{
    m_NegativeScaleWarning.RemoveFromList();
    m_StaticBatchWarning.RemoveFromList();
    Super::MainThreadCleanup();
}

void BoxCollider::ScaleChanged()
{
    UpdateGeometry();
}

void BoxCollider::PoseChanged(bool massChanged)
{
    PoseChangedUtility(massChanged);
}

void BoxCollider::GetPositionAndRotation(const Transform& transform, Matrix4x4f& out) const
{
    GetPositionAndRotationUtility(transform, m_Center, out);
}

void BoxCollider::FetchPoseFromTransform()
{
    FetchPoseFromTransformUtility(m_Center);
}

IMPLEMENT_REGISTER_CLASS(BoxCollider)
IMPLEMENT_OBJECT_SERIALIZE(BoxCollider)
