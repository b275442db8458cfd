/*
 * Drives a kit capsule controller for a character and turns what it hits into messages. Create
 * builds the controller from the stored fields, through one manager shared by every
 * CharacterController, and uses the shape of the controller's actor as m_Shape. Move runs the
 * kit's move with filters that decide what blocks; the shared gControllerHitReport gathers hits
 * meanwhile, and Move then drains it, sends the messages and updates velocity and transform. The
 * manager must exist before Create, or no controller is made and Move returns 0.
 * ApplyRootMotionBuiltin feeds animation and gravity into the same Move.
 */
#include "Runtime/Dynamics/CharacterController.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Geometry/LocalAABB.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Transform/MathSerializeTraits.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <type_traits>

using namespace physics_conversion;

// One report serves all controllers, so Move has to empty it right after its own kit call to keep
// the hits of different characters apart.
ControllerHitReport gControllerHitReport;
ControllerFilterCallback gControllerFilterCallback;

namespace cct_detail
{
constexpr float kMinExtent = 1e-5f;
// Allowed difference per axis before PoseChanged treats a new pose as a teleport.
constexpr float kTeleportTolerance = 1e-5f;

physkit::ControllerManager* s_Manager = nullptr;
ControllerHitConverter s_Converter = nullptr;

MessageIdentifier kAnimatorMoveBuiltin("OnAnimatorMoveBuiltin", 0, GetBuiltinType(kBuiltinType_RootMotionData));

// The cast holds because InitializeClass registers this callback for CharacterController only.
void OnAnimatorMoveBuiltin(Object* receiver, int, MessageData& data)
{
    if (RootMotionData* motion = data.GetData<RootMotionData*>())
        static_cast<CharacterController*>(receiver)->ApplyRootMotionBuiltin(*motion);
}

// Relies on Create having stored the component in the descriptor's userData.
CharacterController* ComponentOf(const physkit::Controller& controller)
{
    return static_cast<CharacterController*>(controller.userData);
}

// The query filter data of the controller actor's first shape.
physkit::FilterData FirstShapeData(const physkit::Controller& controller)
{
    physkit::Shape* shape = nullptr;
    if (controller.GetActor() != nullptr)
        controller.GetActor()->GetShapes(&shape, 1);
    return shape != nullptr ? shape->GetQueryFilterData() : physkit::FilterData();
}

Vector3f FromExtended(const physkit::ExtendedVec3& v)
{
    return Vector3f(float(v.x), float(v.y), float(v.z));
}
} // namespace cct_detail


void SetControllerHitConverter(ControllerHitConverter converter)
{
    cct_detail::s_Converter = converter;
}

ControllerHitConverter GetControllerHitConverter()
{
    return cct_detail::s_Converter;
}

// ---------------------------------------------------------------- filters and hit report

physkit::QueryHitType ControllerContactFilter::PreFilter(const physkit::FilterData& queryData,
                                                         const physkit::Shape& hitShape, const physkit::Actor&)
{
    // The sweep starts inside the controller's own shape, which must not block it.
    if (&hitShape == shape)
        return physkit::QueryHitType::kNone;
    // With no shape there is no object to compare against, so everything else blocks.
    if (shape == nullptr)
        return physkit::QueryHitType::kBlock;
    const physkit::FilterData& other = hitShape.GetQueryFilterData();
    PhysicsManager* manager = GetPhysicsManagerPtr();
    // The low byte of word0 is used as the layer on both sides; the second check below compares
    // the whole filter data of the two shapes.
    if (manager != nullptr && manager->GetIgnoreCollision(int(queryData.word0 & 0xFF), int(other.word0 & 0xFF)))
        return physkit::QueryHitType::kNone;
    if (PhysicsManager::GetIgnoreCollision(queryData, other))
        return physkit::QueryHitType::kNone;
    // Never the colliders of the controller's own object or its children.
    Collider* self = static_cast<Collider*>(shape->userData);
    Collider* hit = static_cast<Collider*>(hitShape.userData);
    if (self != nullptr && hit != nullptr)
    {
        Transform* own = self->QueryComponent<Transform>();
        // Climbs from the hit object towards the root. Meeting the controller's transform means
        // the hit lies on the same object or below it; a collider on a parent of the controller is
        // not skipped and still blocks.
        for (Transform* t = hit->QueryComponent<Transform>(); t != nullptr && own != nullptr; t = t->GetParent())
            if (t == own)
                return physkit::QueryHitType::kNone;
    }
    return physkit::QueryHitType::kBlock;
}

// True lets the two controllers collide. That is also the answer when a component or the physics
// manager is absent; an object's layer counts as 0 when there is no GameObject.
bool ControllerFilterCallback::Filter(const physkit::Controller& a, const physkit::Controller& b)
{
    CharacterController* ca = cct_detail::ComponentOf(a);
    CharacterController* cb = cct_detail::ComponentOf(b);
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (ca == nullptr || cb == nullptr || manager == nullptr)
        return true;
    int layerA = ca->GetGameObjectPtr() != nullptr ? int(ca->GetGameObject().GetLayer()) : 0;
    int layerB = cb->GetGameObjectPtr() != nullptr ? int(cb->GetGameObject().GetLayer()) : 0;
    if (manager->GetIgnoreCollision(layerA, layerB))
        return false;
    return !PhysicsManager::GetIgnoreCollision(cct_detail::FirstShapeData(a), cct_detail::FirstShapeData(b));
}

// Copies the hit into a plain record instead of sending it at once, so no handler runs while the
// kit is still moving the controller. The collider may be null, when the hit shape or other
// controller is not given.
void ControllerHitReport::Record(const physkit::ControllerHit& hit, Collider* collider)
{
    CharacterController* self = hit.controller != nullptr ? cct_detail::ComponentOf(*hit.controller) : nullptr;
    // Only moves whose object listens pay for the records.
    if (self == nullptr || self->GetGameObjectPtr() == nullptr ||
        !self->GetGameObject().WillHandleMessage(kControllerColliderHit))
        return;
    RecordedControllerColliderHit r;
    r.collider = collider;
    r.point = cct_detail::FromExtended(hit.worldPos);
    r.normal = FromKit(hit.worldNormal);
    r.moveDirection = FromKit(hit.dir);
    r.moveLength = hit.length;
    m_Hits.push_back(r);
}

void ControllerHitReport::OnShapeHit(const physkit::ControllerShapeHit& hit)
{
    Record(hit, hit.shape != nullptr ? static_cast<Collider*>(hit.shape->userData) : nullptr);
}

void ControllerHitReport::OnControllerHit(const physkit::ControllersHit& hit)
{
    Record(hit, hit.other != nullptr ? cct_detail::ComponentOf(*hit.other) : nullptr);
}

std::vector<ControllerHitReport::RecordedControllerColliderHit> ControllerHitReport::Take()
{
    std::vector<RecordedControllerColliderHit> hits;
    // The swap empties the shared list before any message goes out, so a Move called from a
    // handler collects its own hits and does not deliver these again.
    hits.swap(m_Hits);
    return hits;
}

// ---------------------------------------------------------------- the manager

void CharacterController::CreateControllerManager(physkit::Physics& physics, physkit::Scene& scene)
{
    // A second call keeps the first manager and ignores the new physics and scene until
    // CleanupControllerManager has run.
    if (cct_detail::s_Manager == nullptr)
        cct_detail::s_Manager = physkit::CreateControllerManager(physics, scene);
}

void CharacterController::CleanupControllerManager()
{
    if (cct_detail::s_Manager != nullptr)
        cct_detail::s_Manager->Release();
    // Clearing the pointer lets the next CreateControllerManager build a new manager, and stops
    // Create from using the released one.
    cct_detail::s_Manager = nullptr;
}

physkit::ControllerManager* CharacterController::GetControllerManager()
{
    return cct_detail::s_Manager;
}

// ---------------------------------------------------------------- the component

CharacterController::CharacterController(MemLabelId label, ObjectCreationMode mode)
    : Collider(label, mode), m_KitController(nullptr), m_MinMoveDistance(0.001f), m_SkinWidth(0.08f),
      m_SlopeLimit(45.0f), m_StepOffset(0.3f), m_Height(2.0f), m_Radius(0.3f), m_Center(0.0f, 0.0f, 0.0f),
      m_ControllerDetectCollisions(true), m_FallSpeed(0.0f), m_Velocity(0.0f, 0.0f, 0.0f), m_CollisionFlags(0),
      m_LastMoveTime(0.0)
{
}

CharacterController::~CharacterController() = default;

void CharacterController::InitializeClass()
{
    MessageHandler::Get().RegisterMessageCallback(TypeOf<CharacterController>(), cct_detail::kAnimatorMoveBuiltin,
                                                  &cct_detail::OnAnimatorMoveBuiltin, GetBuiltinType(kBuiltinType_RootMotionData));
}

template <class TransferFunction> void CharacterController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        return;
    else
    {
        transfer.Transfer(m_Height, "m_Height");
        transfer.Transfer(m_Radius, "m_Radius");
        transfer.Transfer(m_SlopeLimit, "m_SlopeLimit");
        transfer.Transfer(m_StepOffset, "m_StepOffset");
        transfer.Transfer(m_SkinWidth, "m_SkinWidth");
        transfer.Transfer(m_MinMoveDistance, "m_MinMoveDistance");
        transfer.Transfer(m_Center, "m_Center");
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
            if (transfer.IsVersionSmallerOrEqual(1))
                m_SlopeLimit = std::min(m_SlopeLimit, 45.0f);
    }
}

void CharacterController::Reset()
{
    Super::Reset();
    m_MinMoveDistance = 0.001f;
    m_SkinWidth = 0.08f;
    m_SlopeLimit = 45.0f;
    m_StepOffset = 0.3f;
    m_Height = 2.0f;
    m_Radius = 0.3f;
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    m_ControllerDetectCollisions = true;
    m_FallSpeed = 0.0f;
    m_Velocity = Vector3f(0.0f, 0.0f, 0.0f);
    m_CollisionFlags = 0;
    m_LastMoveTime = 0.0;
}

void CharacterController::SmartReset()
{
    Super::SmartReset();
    AABB bounds;
    if (GetGameObjectPtr() != nullptr && CalculateLocalAABB(GetGameObject(), bounds))
    {
        Vector3f top = bounds.m_Center + bounds.m_Extent;
        SetRadius(std::max(top.x, top.z));
        SetHeight(top.y * 2.0f);
    }
    else
    {
        SetRadius(0.5f);
        SetHeight(2.0f);
    }
}

void CharacterController::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // The base releases the controller again when the component is disabled.
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive())
        Create(nullptr);
    Super::AwakeFromLoad(mode);
}

void CharacterController::SetIsTrigger(bool trigger)
{
    if (trigger)
        ErrorStringObject("A Character Controller cannot be a trigger.", GetInstanceID());
    // Stays false whatever was asked for; a request for true only logs the error.
    m_IsTrigger = false;
}

// The capsule stands along Y: height follows the Y scale, radius the larger of X and Z. The
// defaults at scale 1 give radius 0.3 and length 2 - 0.6 = 1.4, the caps not counted. Both results
// have a floor just above zero.
void CharacterController::GetGlobalExtents(float& radius, float& length) const
{
    Transform* transform = QueryComponent<Transform>();
    Vector3f s = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1.0f, 1.0f, 1.0f);
    float h = std::max(std::fabs(m_Height * s.y), cct_detail::kMinExtent);
    float r = m_Radius * std::max(std::fabs(s.x), std::fabs(s.z));
    length = std::max(h - 2.0f * r, cct_detail::kMinExtent);
    radius = std::max(r, cct_detail::kMinExtent);
}

Vector3f CharacterController::GlobalCenter() const
{
    Transform* transform = QueryComponent<Transform>();
    return transform != nullptr ? transform->TransformPoint(m_Center) : m_Center;
}

AABB CharacterController::GetBounds()
{
    if (m_Shape == nullptr)
        return Super::GetBounds();
    float r, length;
    GetGlobalExtents(r, length);
    // Half the cylinder plus one cap gives the half height, 0.3 + 0.7 = 1 for the defaults. The
    // box ignores the object's rotation, as the capsule stays upright.
    return AABB(GlobalCenter(), Vector3f(r, r + length * 0.5f, r));
}

// Radius and length are always sent together, because the length depends on the radius: raising
// the radius from 0.3 to 0.5 at height 2 shortens the cylinder from 1.4 to 1.
void CharacterController::ApplyExtents()
{
    if (m_KitController == nullptr)
        return;
    float r, length;
    GetGlobalExtents(r, length);
    m_KitController->SetRadius(r);
    m_KitController->SetHeight(length);
}

void CharacterController::SetRadius(float radius)
{
    m_Radius = radius;
    ApplyExtents();
}

void CharacterController::SetHeight(float height)
{
    m_Height = height;
    ApplyExtents();
}

void CharacterController::SetCenter(const Vector3f& center)
{
    m_Center = center;
    PoseChanged(false);
}

void CharacterController::SetDetectCollisions(bool detect)
{
    m_ControllerDetectCollisions = detect;
    // The field keeps the choice so that Create can apply it to a later shape.
    SetDisableCollision(!detect);
}

void CharacterController::ScaleChanged()
{
    ApplyExtents();
}

// Moves the controller to the transform's centre without a sweep, so nothing blocks it on the way.
// A difference of at most 1e-5 on each axis is ignored, which lets a pose that already matches the
// controller keep its fall speed; a real jump starts the fall again from zero.
void CharacterController::PoseChanged(bool)
{
    if (m_KitController == nullptr)
        return;
    Vector3f target = GlobalCenter();
    Vector3f current = cct_detail::FromExtended(m_KitController->GetPosition());
    if (std::fabs(target.x - current.x) > cct_detail::kTeleportTolerance || std::fabs(target.y - current.y) > cct_detail::kTeleportTolerance ||
        std::fabs(target.z - current.z) > cct_detail::kTeleportTolerance)
    {
        m_KitController->SetPosition(physkit::ExtendedVec3{target.x, target.y, target.z});
        m_FallSpeed = 0.0f;
    }
}

// Create calls this after it could not build a controller, to say which value is to blame. The
// checks run on, so several messages can appear for one call.
bool CharacterController::ArePropertiesValidExplainErrors()
{
    bool valid = true;
    if (m_SlopeLimit > 90.0f)
    {
        ErrorStringObject("Slope Limit must be smaller than 90 degrees.", GetInstanceID());
        valid = false;
    }
    if (m_SlopeLimit < 0.0f)
    {
        WarningStringObject("Slope Limit should be positive or zero, clamping to zero.", GetInstanceID());
        valid = false;
    }
    if (m_SkinWidth <= 0.0f)
    {
        ErrorStringObject("Skin Width must be positive.", GetInstanceID());
        valid = false;
    }
    if (m_StepOffset <= 0.0f)
    {
        ErrorStringObject("Step Offset must be positive.", GetInstanceID());
        valid = false;
    }
    float r, length;
    GetGlobalExtents(r, length);
    // The limit is the capsule's full height in world scale. With the defaults at scale 0.1 that
    // is 0.14 + 2 * 0.03 = 0.2, so the step offset of 0.3 is reported.
    if (m_StepOffset > length + 2.0f * r)
    {
        char message[160];
        std::snprintf(message, sizeof(message), "Step Offset must be less or equal to %g + %g * 2", length, r);
        ErrorStringObject(message, GetInstanceID());
        return false;
    }
    return valid;
}

// Fills the descriptor from fields and transform, drops the old controller, then asks the shared
// manager for a new one. The Rigidbody argument is not used.
void CharacterController::Create(const Rigidbody*)
{
    physkit::Material* material = GetDefaultPxMaterial();
    Vector3f centre = GlobalCenter();
    physkit::CapsuleControllerDesc desc;
    desc.position = physkit::ExtendedVec3{centre.x, centre.y, centre.z};
    desc.upDirection = physkit::Vec3{0.0f, 1.0f, 0.0f};
    // The kit takes the cosine of the steepest slope: 45 degrees gives about 0.707. Above 90
    // degrees the cosine turns negative and is held at 0.
    desc.slopeLimit = std::max(std::cos(m_SlopeLimit / 360.0f * 2.0f * 3.1415927f), 0.0f);
    desc.invisibleWallHeight = 0.0f;
    desc.maxJumpHeight = 0.0f;
    desc.contactOffset = m_SkinWidth;
    desc.stepOffset = m_StepOffset;
    desc.density = 10.0f;
    desc.scaleCoeff = 0.8f;
    desc.volumeGrowth = 1.5f;
    desc.reportCallback = &gControllerHitReport;
    desc.behaviorCallback = nullptr;
    desc.nonWalkableMode = 0;
    desc.registerDeletionListener = true;
    desc.material = material;
    desc.userData = this;
    // desc.height receives the cylinder length, not m_Height.
    GetGlobalExtents(desc.radius, desc.height);
    desc.climbingMode = 1;

    // The old controller goes even if the new descriptor turns out invalid, so a failed Create
    // leaves the component without one instead of with outdated values.
    Cleanup();
    if (desc.IsValid() && cct_detail::s_Manager != nullptr)
    {
        m_KitController = cct_detail::s_Manager->CreateController(desc);
        if (m_KitController == nullptr)
            return;
        physkit::Shape* shape = nullptr;
        // Asks for one shape at most; the pointer stays null if the actor has none.
        m_KitController->GetActor()->GetShapes(&shape, 1);
        m_Shape = shape;
        if (m_Shape != nullptr)
            m_Shape->userData = this;
        // The shape is new, so layer, collision switch and contact filter must be set up again,
        // and only after m_Shape points to it.
        SetupLayer();
        SetDisableCollision(!m_ControllerDetectCollisions);
        m_ControllerShapeFilter.shape = m_Shape;
        return;
    }
    // Reached with an invalid descriptor or without a manager. If the fields pass every check, the
    // cause lies elsewhere and the general message is logged.
    if (ArePropertiesValidExplainErrors())
        ErrorStringObject("Uncaught error", GetInstanceID());
}

// The shape was taken from the controller's actor, so m_Shape and the filter's copy are cleared
// with the controller; a later Move then returns 0.
void CharacterController::Cleanup()
{
    if (m_KitController != nullptr)
        m_KitController->Release();
    m_KitController = nullptr;
    m_Shape = nullptr;
    m_ControllerShapeFilter.shape = nullptr;
}

// Works in three stages: the kit moves the controller, the hits go out as messages, and the result
// is written back to the component and transform. A handler may change or destroy things in the
// second stage, so the third reads transform and controller afresh.
uint32_t CharacterController::Move(const Vector3f& motion)
{
    if (m_KitController == nullptr)
        return 0;
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->AutoSyncTransforms();
    // Read after the sync, so a jump that the sync applies to the controller does not count as
    // velocity.
    Vector3f before = cct_detail::FromExtended(m_KitController->GetPosition());
    m_KitController->InvalidateCache();

    // The filters hold the address of this local copy, which therefore has to live until the kit's
    // Move returns.
    physkit::FilterData data = m_Shape != nullptr ? m_Shape->GetQueryFilterData() : physkit::FilterData();
    physkit::ControllerFilters filters;
    filters.data = &data;
    filters.filterCallback = &m_ControllerShapeFilter;
    filters.flags = physkit::kControllerQueryStatic | physkit::kControllerQueryDynamic |
                    physkit::kControllerQueryPreFilter;
    filters.cctFilterCallback = &gControllerFilterCallback;

    TimeManager* time = GetTimeManagerPtr();
    double now = time != nullptr ? double(time->GetCurTime()) : 0.0;
    // A last time of 0 means no move yet, so the first call passes 0 elapsed seconds. Moves at
    // 1.00 and 1.02 pass 0.02.
    double elapsed = m_LastMoveTime != 0.0 ? now - m_LastMoveTime : 0.0;
    m_LastMoveTime = now;

    uint32_t flags = m_KitController->Move(ToKit(motion), m_MinMoveDistance, float(elapsed), filters);
    Transform* transform = QueryComponent<Transform>();
    // Taken before any handler runs, as the reference for spotting a handler that moved the
    // transform.
    Vector3f transformAfterMove = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);

    std::vector<ControllerHitReport::RecordedControllerColliderHit> hits = gControllerHitReport.Take();
    if (!hits.empty())
    {
        // Holds off immediate destruction while messages go out, since the loop still uses this
        // component and the recorded colliders.
        AutoExecutionRestriction restriction(kDisableImmediateDestruction);
        // Fetched up front because the check after each message must not read a member of an
        // object that may be gone; the lookup by id comes first there for the same reason.
        int id = GetInstanceID();
        for (const ControllerHitReport::RecordedControllerColliderHit& hit : hits)
        {
            ControllerColliderHitData record;
            record.controller = this;
            record.collider = hit.collider;
            record.point = hit.point;
            record.normal = hit.normal;
            record.moveDirection = hit.moveDirection;
            record.moveLength = hit.moveLength;
            record.push = false;
            MessageData message(&record, GetBuiltinType(kBuiltinType_MonoObject));
            if (ControllerHitConverter converter = GetControllerHitConverter())
                message.scriptingObjectData = static_cast<ScriptingObjectPtr>(converter(record));
            if (GetGameObjectPtr() != nullptr)
                GetGameObject().SendMessageAny(kControllerColliderHit, message);
            // A handler that destroyed the controller ends the move here.
            if (Object::IDToPointer(id) == nullptr || m_KitController == nullptr)
                return flags;
        }
    }

    m_CollisionFlags = flags;
    // Landing ends the fall, so gravity builds up from zero at the next edge; an upward speed is
    // left alone.
    if ((flags & physkit::kControllerCollisionDown) != 0 && m_FallSpeed < 0.0f)
        m_FallSpeed = 0.0f;
    transform = QueryComponent<Transform>();
    Vector3f position = cct_detail::FromExtended(m_KitController->GetPosition());
    if (transform != nullptr)
    {
        Vector3f now = transform->GetPosition();
        // A transform that a handler moved takes precedence over the place the controller reached.
        if (now.x != transformAfterMove.x || now.y != transformAfterMove.y || now.z != transformAfterMove.z)
            position = now;
    }
    float invDt = time != nullptr ? time->GetInvDeltaTime() : 0.0f;
    // Distance covered over the frame time: 0.1 units at an inverse delta of 50 is a speed of 5.
    // Without a time manager the factor is 0, and so is the velocity.
    m_Velocity = (position - before) * invDt;
    if (transform != nullptr)
        transform->SetPositionWithLocalOffset(position, m_Center);
    return flags;
}

// Replaces part of the animation's vertical motion with a fall under gravity and sends the sum
// through Move, so root motion is blocked by the same obstacles. A disabled component leaves the
// data untouched, didApply included.
void CharacterController::ApplyRootMotionBuiltin(RootMotionData& data)
{
    if (!GetEnabled())
        return;
    TimeManager* time = GetTimeManagerPtr();
    float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    float gravityY = manager != nullptr ? manager->GetGravity().y : -9.81f;
    // Speed builds up whatever the gravity weight, until Move sees ground below or PoseChanged
    // sees a teleport.
    m_FallSpeed += dt * gravityY;
    float w = std::clamp(data.gravityWeight, 0.0f, 1.0f);
    Vector3f motion = data.deltaPosition;
    // Blends fall and animation by weight. With dt 0.02, gravity -9.81 and no earlier fall, the
    // speed is -0.1962; at weight 0.5 and an animated rise of 0.01, y becomes -0.00196 + 0.005,
    // about 0.003.
    motion.y = dt * m_FallSpeed * w + data.deltaPosition.y * (1.0f - w);
    Move(motion);
    // Move writes only the position, so the rotation is set here, and it is set even when Move had
    // no controller to drive.
    if (Transform* transform = QueryComponent<Transform>())
        transform->SetRotation(data.targetRotation);
    data.didApply = true;
}

IMPLEMENT_REGISTER_CLASS(CharacterController)
IMPLEMENT_OBJECT_SERIALIZE(CharacterController)
