/*
 * Gives a collider its shape in the physics kit and keeps that shape in step with the GameObject's
 * transform, layer, messages and settings. FinalizeCreate searches the hierarchy for an active
 * Rigidbody: with one, the shape joins the body's actor at a local pose; without one, the collider
 * makes a static actor of its own and places that in the world. Later calls tell the two cases
 * apart by the actor's userData, which is null for the static actor. m_Shape is the shared state:
 * while it is null, setters only store their value or return. The shape's four filter words carry
 * the layer, report bits, kind bits and the collider's own address.
 */
#include "Runtime/Dynamics/Collider.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectQueries.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

using namespace physics_conversion;

namespace collider_detail
{
// FinalizeCreate refuses once this many shapes exist, so with 262142 present one more still fits.
// Its error text repeats the number, so change both together.
constexpr uint32_t kMaxShapes = 262143;

// Runs on kLayerChanged. The cast holds because InitializeClass registers the callback for the
// Collider type.
void OnLayersChanged(Object* receiver, int, MessageData&)
{
    static_cast<Collider*>(receiver)->SetupLayer();
}

// Calls Create without testing for an existing shape, unlike CreatePhysXObjIfNeeded.
void OnForceRecreateCollider(Object* receiver, int, MessageData&)
{
    static_cast<Collider*>(receiver)->CreateWithoutIgnoreAttach();
}

// Turns a message into its bit in a GameObject's 32-bit message mask: id 5 gives 0x20. Messages
// that are not fast path, or have ids outside 0 to 31, give 0, so a mask test on them is false and
// the shift stays in range.
uint32_t MessageBit(const MessageIdentifier& message)
{
    if (!message.HasOption(MessageIdentifier::kFastPathMessage) || message.messageID < 0 || message.messageID >= 32)
        return 0;
    return 1u << message.messageID;
}

bool IsTriangleGeometry(const physkit::Geometry& geometry)
{
    return geometry.type == physkit::GeometryType::kTriangleMesh;
}

// The userData test limits this to actors that carry a Rigidbody; kinematic ones do not count.
bool IsMovingBody(const physkit::Actor& actor)
{
    return actor.IsDynamic() && !actor.IsKinematic() && actor.userData != nullptr;
}

// The pose holds only rotation and position. The quaternion is normalized because it comes from a
// product of float matrices, where rounding can move it off unit length.
void MatrixToPose(const Matrix4x4f& m, physkit::Pose& pose)
{
    Quaternionf q;
    MatrixToQuaternion(m, q);
    pose.q = ToKit(Normalize(q));
    pose.p = ToKit(m.GetPosition());
}
} // namespace collider_detail

using namespace collider_detail;

Collider::Collider(MemLabelId label, ObjectCreationMode mode)
    : Component(label, mode), m_Shape(nullptr), m_IsTrigger(false), m_Enabled(true), m_ContactOffset(0.0f),
      m_HasTransformInterest(false)
{
    // Without a manager the offset stays 0 from the initializer list.
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        m_ContactOffset = manager->GetDefaultContactOffset();
}

// Releases nothing: the shape must already be gone through Deactivate or MainThreadCleanup.
Collider::~Collider() {}

void Collider::InitializeClass()
{
    MessageHandler::Get().RegisterMessageCallback(TypeOf<Collider>(), kLayerChanged, &OnLayersChanged, nullptr);
    MessageHandler::Get().RegisterMessageCallback(TypeOf<Collider>(), kForceRecreateCollider, &OnForceRecreateCollider,
                                                  nullptr);
}

template <class TransferFunction> void Collider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Kinds without a material or trigger leave that field out of the stream, so what these two
    // virtual answers return is part of the data layout.
    if (SupportsMaterial())
        transfer.Transfer(m_Material, "m_Material");
    // This transfer only deals with object references, so the plain bools below are left out.
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        return;
    else
    {
        if (SupportsTrigger())
            transfer.Transfer(m_IsTrigger, "m_IsTrigger");
        transfer.Transfer(m_Enabled, "m_Enabled", 0x101);
        // The bools take one byte each; aligning here lets the fields of a subclass start on a
        // boundary.
        transfer.Align();
    }
}

// Rejoins the address that CreateShapeInternal and SetupLayer split into word1 (low half) and
// word3 (high half): low 0x89ABCDEF with high 0x7FFF gives 0x7FFF89ABCDEF.
Collider* Collider::WordsToPointer(uint32_t low, uint32_t high)
{
    uintptr_t address = uintptr_t(low) | (uintptr_t(high) << 32);
    return reinterpret_cast<Collider*>(address);
}

// Picks the contact report bits for word0 from a message mask. Stay is tested first because its
// value holds the enter/exit bits plus 0x800. The bits all lie above the low byte, which belongs
// to the layer.
uint32_t Collider::ContactReportBits(uint32_t mask)
{
    if (mask & MessageBit(kStayContact))
        return 0x21C00;
    if (mask & (MessageBit(kEnterContact) | MessageBit(kExitContact)))
        return 0x21400;
    return 0;
}

// Gives the body the shape is attached to now, which can differ from what FindNewAttachedRigidbody
// would choose after a change of parent. A static actor has null userData and so gives null.
Rigidbody* Collider::GetRigidbody() const
{
    if (m_Shape == nullptr || m_Shape->GetActor() == nullptr)
        return nullptr;
    return static_cast<Rigidbody*>(m_Shape->GetActor()->userData);
}

// The nearest active body wins, starting with the collider's own GameObject. With bodies on both
// parent and grandparent the parent's is returned, or the grandparent's if the parent's is
// ignoreBody.
Rigidbody* Collider::FindNewAttachedRigidbody(const Rigidbody* ignoreBody) const
{
    if (GetGameObjectPtr() == nullptr)
        return nullptr;
    Rigidbody* own = QueryComponent<Rigidbody>();
    if (own != nullptr && own != ignoreBody && own->GetGameObject().IsActive())
        return own;
    Transform* transform = QueryComponent<Transform>();
    for (Transform* parent = transform != nullptr ? transform->GetParent() : nullptr; parent != nullptr;
         parent = parent->GetParent())
    {
        Rigidbody* body = parent->QueryComponent<Rigidbody>();
        if (body != nullptr && body != ignoreBody && body->GetGameObject().IsActive())
            return body;
    }
    return nullptr;
}

// Scale is left out, since a kit pose cannot hold it.
void Collider::GetPositionAndRotation(const Transform& transform, Matrix4x4f& out) const
{
    out.SetTR(transform.GetPosition(), transform.GetRotation());
}

// For kinds with a center offset: the center is given in local space and taken to world space by
// TransformPoint.
void Collider::GetPositionAndRotationUtility(const Transform& transform, const Vector3f& center, Matrix4x4f& out) const
{
    out.SetTR(transform.TransformPoint(center), transform.GetRotation());
}

// Expresses the collider's pose in the body's space: an unrotated body at (10,0,0) and a collider
// at (12,0,0) give a translation of (2,0,0). On false, out must not be used.
bool Collider::GetRelativePositionAndRotation(const Transform& bodyTransform, Matrix4x4f& out) const
{
    Matrix4x4f worldToBody, own;
    worldToBody.SetTRInverse(bodyTransform.GetPosition(), bodyTransform.GetRotation());
    Transform* transform = QueryComponent<Transform>();
    if (transform == nullptr)
        return false;
    GetPositionAndRotation(*transform, own);
    MultiplyMatrices4x4(worldToBody, own, out);
    // One infinite or NaN element would otherwise pass into the shape's local pose, so the whole
    // matrix is checked and the object's path is logged.
    for (int i = 0; i < 16; ++i)
    {
        if (!std::isfinite(out[i]))
        {
            core::string message("Infinity or NaN floating point numbers appear when calculating the transform "
                                 "matrix for a Collider. ");
            message += GetSceneHierarchyPathDescriptive(const_cast<Collider*>(this));
            ErrorStringObject(message.c_str(), GetInstanceID());
            return false;
        }
    }
    return true;
}

void SetShapeLocalPoseAndWakeUpActor(physkit::Shape& shape, physkit::Actor& actor, const Matrix4x4f& matrix)
{
    physkit::Pose pose;
    MatrixToPose(matrix, pose);
    shape.SetLocalPose(pose);
    // A sleeping body would not react to its shape having moved. Waking is limited to simulated
    // bodies that are already in a scene.
    if (actor.IsDynamic() && actor.GetScene() != nullptr && !actor.IsKinematic())
        actor.WakeUp();
}

void Collider::FetchPoseFromTransform()
{
    FetchPoseFromTransformUtility(Vector3f(0.0f, 0.0f, 0.0f));
}

// Moves the whole actor, not the shape within it, so it suits only the static actor a collider has
// to itself. On a Rigidbody's actor it would shift the body and its other shapes.
void Collider::FetchPoseFromTransformUtility(const Vector3f& center)
{
    if (m_Shape == nullptr || m_Shape->GetActor() == nullptr)
        return;
    Transform* transform = QueryComponent<Transform>();
    if (transform == nullptr)
        return;
    m_Shape->GetActor()->SetGlobalPose(ToKitPose(transform->TransformPoint(center), transform->GetRotation()));
}

void Collider::PoseChangedUtility(bool massChanged)
{
    if (m_Shape == nullptr)
        return;
    physkit::Actor* actor = m_Shape->GetActor();
    Rigidbody* body = GetRigidbody();
    if (body == nullptr)
    {
        FetchPoseFromTransform();
        return;
    }
    Transform* bodyTransform = body->QueryComponent<Transform>();
    Matrix4x4f relative;
    // If the relative pose is not finite, the shape keeps its last local pose.
    if (bodyTransform != nullptr && GetRelativePositionAndRotation(*bodyTransform, relative))
        SetShapeLocalPoseAndWakeUpActor(*m_Shape, *actor, relative);
    // A collider on the body's own GameObject moves along with it, so its place in the body stays
    // the same and the mass update can be skipped unless the caller asks for it.
    if (body->GetGameObjectPtr() != GetGameObjectPtr() || massChanged)
        RigidbodyMassDistributionChanged();
}

// A scale change also refreshes the pose, because scaling can shift an offset center or a child's
// position. The pose goes first, then the size.
void Collider::TRSChanged(bool poseChanged, bool scaleChanged, bool massChanged)
{
    if (scaleChanged)
    {
        PoseChanged(massChanged);
        ScaleChanged();
    }
    else if (poseChanged)
        PoseChanged(massChanged);
}

// The actor's userData must be set before this call, as the body bits and the message mask are
// read from it. On failure m_Shape stays as it was, so callers test it.
void Collider::CreateShapeInternal(const physkit::Geometry& geometry, physkit::Actor& actor, int detectionMode,
                                   bool disableCollision)
{
    physkit::Physics* physics = GetDynamicsSDK();
    physkit::Material* material = GetDefaultPxMaterial();
    if (physics == nullptr || material == nullptr)
        return;
    physkit::Shape* shape = physics->CreateShape(
        geometry, *material, physkit::kShapeSimulation | physkit::kShapeSceneQuery | physkit::kShapeVisualization);
    if (shape == nullptr)
        return;
    m_Shape = shape;
    shape->userData = this;

    // The address goes into both sets of filter data, where WordsToPointer can turn it back into
    // the collider.
    uintptr_t address = reinterpret_cast<uintptr_t>(this);
    physkit::FilterData simulation, query;
    simulation.word1 = query.word1 = uint32_t(address & 0xFFFFFFFFu);
    simulation.word3 = query.word3 = uint32_t(uint64_t(address) >> 32);
    bool body = actor.userData != nullptr;
    // word2 starts with 0x20 for a triangle mesh plus 0x02 on a body or 0x01 on a static actor, so
    // a mesh on a body gives 0x22. SetDisableCollision and SetCCDMode add their own bits later.
    simulation.word2 = (IsTriangleGeometry(geometry) ? 0x20u : 0u) | (body ? 0x02u : 0x01u);
    uint32_t mask = GetGameObjectPtr() != nullptr ? GetGameObject().GetSupportedMessages() : 0;
    // A handler on either the collider's or the body's GameObject is enough to ask for contact
    // reports, so both masks are merged.
    if (body)
    {
        Rigidbody* rigidbody = static_cast<Rigidbody*>(actor.userData);
        if (rigidbody->GetGameObjectPtr() != nullptr)
            mask |= rigidbody->GetGameObject().GetSupportedMessages();
    }
    uint32_t layer = GetGameObjectPtr() != nullptr ? GetGameObject().GetLayer() : 0;
    // The layer fills the low byte and the report bits sit above it: layer 8 with a stay handler
    // gives 0x21C08.
    simulation.word0 = query.word0 = layer | ContactReportBits(mask);
    // Attaching comes before ApplyShapeFlags, which looks at the shape's actor to find a moving
    // body. The filter data must be set before SetDisableCollision and SetCCDMode, which read it
    // back and change single bits.
    actor.AttachShape(*shape);
    shape->SetSimulationFilterData(simulation);
    shape->SetQueryFilterData(query);
    ApplyShapeFlags();
    shape->SetRestOffset(0.0f);
    shape->SetContactOffset(m_ContactOffset);
    SetDisableCollision(disableCollision);
    SetCCDMode(detectionMode);
}

void Collider::ApplyShapeFlags()
{
    if (m_Shape == nullptr)
        return;
    uint32_t flags = m_Shape->GetFlags();
    if (m_IsTrigger)
    {
        // A trigger stays visible to scene queries but takes no part in the collision response, so
        // the simulation flag is cleared as the trigger flag is set.
        flags |= physkit::kShapeSceneQuery | physkit::kShapeTrigger;
        flags &= ~uint32_t(physkit::kShapeSimulation);
    }
    else
    {
        flags |= physkit::kShapeSceneQuery;
        flags &= ~uint32_t(physkit::kShapeTrigger);
        physkit::Actor* actor = m_Shape->GetActor();
        // A triangle mesh on a non-kinematic body is kept out of the simulation and serves scene
        // queries only. On a static or kinematic actor it simulates as usual.
        if (actor != nullptr && IsMovingBody(*actor) && IsTriangleGeometry(m_Shape->GetGeometry()))
            flags &= ~uint32_t(physkit::kShapeSimulation);
        else
            flags |= physkit::kShapeSimulation;
    }
    m_Shape->SetFlags(flags);
}

// Builds the shape for a geometry supplied by the caller. Each early return leaves the collider
// without a new shape; ignoreBody is passed on to the body search.
void Collider::FinalizeCreate(const physkit::Geometry& geometry, const Rigidbody* ignoreBody)
{
    Rigidbody* body = FindNewAttachedRigidbody(ignoreBody);
    physkit::Physics* physics = GetDynamicsSDK();
    physkit::Scene* scene = GetDynamicsScene();
    if (physics == nullptr || scene == nullptr)
        return;
    if (physics->GetNbShapes() >= kMaxShapes)
    {
        ErrorStringObject("Could not create Collider. You cannot have more than 262143 Colliders enabled in total, "
                          "including Tree Colliders. Try to disable some Colliders or merge adjacent Colliders "
                          "together.",
                          GetInstanceID());
        return;
    }
    if (body != nullptr)
    {
        // The body may not have its actor yet, so it is asked to create it before GetActor is
        // read.
        body->Create(true);
        physkit::Actor* actor = body->GetActor();
        if (actor == nullptr)
        {
            ErrorStringObject("Could not create actor. Maybe you are using too many colliders or rigidbodies in your "
                              "scene?",
                              GetInstanceID());
            return;
        }
        CreateShapeInternal(geometry, *actor, body->GetCollisionDetectionMode(), !body->GetDetectCollisions());
        Matrix4x4f relative;
        Transform* bodyTransform = body->QueryComponent<Transform>();
        if (m_Shape != nullptr && bodyTransform != nullptr && GetRelativePositionAndRotation(*bodyTransform, relative))
        {
            physkit::Pose pose;
            MatrixToPose(relative, pose);
            m_Shape->SetLocalPose(pose);
        }
        // Runs after the local pose is set, so that the mass is worked out with the shape in its
        // final place.
        body->UpdateMassDistribution();
        return;
    }
    physkit::Actor* actor = physics->CreateRigidStatic(physkit::Pose());
    if (actor == nullptr)
    {
        ErrorStringObject("Could not create actor. Maybe you are using too many colliders or rigidbodies in your "
                          "scene?",
                          GetInstanceID());
        return;
    }
    // Null userData marks the actor as having no Rigidbody. CreateShapeInternal, GetRigidbody and
    // Cleanup depend on it.
    actor->userData = nullptr;
    CreateShapeInternal(geometry, *actor, 0, false);
    // The actor was created at a default pose, so it is placed before it joins the scene and never
    // appears there at the wrong spot.
    FetchPoseFromTransform();
    scene->AddActor(*actor);
    // Needed for the trigger stay registration, which CreateShapeInternal does not do.
    if (GetGameObjectPtr() != nullptr)
        SupportedMessagesDidChange(GetGameObject().GetSupportedMessages());
}

void Collider::Cleanup()
{
    if (m_Shape == nullptr)
        return;
    physkit::Actor* actor = m_Shape->GetActor();
    if (actor != nullptr && actor->userData != nullptr)
    {
        Rigidbody* body = static_cast<Rigidbody*>(actor->userData);
        // The actor belongs to the Rigidbody and may carry other shapes, so only this shape is
        // detached. The body pointer is taken beforehand, because GetRigidbody gives null once
        // m_Shape is cleared.
        actor->DetachShape(*m_Shape, true);
        m_Shape = nullptr;
        body->UpdateMassDistribution();
        return;
    }
    // Without a body the static actor is the collider's own and is released with its shape. A
    // shape that has no actor is released directly.
    if (actor != nullptr)
        actor->Release();
    else
        m_Shape->Release();
    m_Shape = nullptr;
}

// Does nothing without a shape, so an inactive or disabled collider does not gain one here.
void Collider::ReCreate()
{
    if (m_Shape != nullptr)
    {
        Cleanup();
        Create(nullptr);
    }
}

void Collider::CreatePhysXObjIfNeeded()
{
    if (m_Shape == nullptr && GetGameObjectPtr() != nullptr && GetGameObject().IsActive() && GetEnabled())
        Create(nullptr);
}

void Collider::CreateWithoutIgnoreAttach()
{
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive() && GetEnabled())
        Create(nullptr);
}

// Passing ignoreBody lets the collider attach to the next body up, or become static, while that
// body still exists.
void Collider::RecreateCollider(const Rigidbody* ignoreBody)
{
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive() && GetEnabled())
        Create(ignoreBody);
}

void Collider::ParentingChanged()
{
    // Moving between parents under the same Rigidbody keeps the shape; it is rebuilt only when the
    // search finds a different body, or none where there was one.
    if (m_Shape != nullptr && GetRigidbody() != FindNewAttachedRigidbody(nullptr))
        ReCreate();
}

void Collider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive() && GetEnabled())
    {
        // The flag keeps interest from being registered twice, as AwakeFromLoad and SetEnabled can
        // both get here.
        if (!m_HasTransformInterest)
        {
            PhysicsManager::SetColliderTransformChangeInterest(*this, true);
            m_HasTransformInterest = true;
        }
        // A shape that already exists is brought in line with the loaded fields; a missing one
        // reads them when it is created below.
        if (m_Shape != nullptr)
        {
            if (SupportsMaterial())
                SetMaterial(m_Material);
            SetIsTrigger(m_IsTrigger);
        }
        CreatePhysXObjIfNeeded();
        RigidbodyMassDistributionChanged();
    }
    else
        Cleanup();
}

void Collider::SetEnabled(bool enabled)
{
    if (enabled == m_Enabled)
        return;
    m_Enabled = enabled;
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive() && m_Enabled)
    {
        if (!m_HasTransformInterest)
        {
            PhysicsManager::SetColliderTransformChangeInterest(*this, true);
            m_HasTransformInterest = true;
        }
    }
    else
    {
        if (m_HasTransformInterest)
        {
            PhysicsManager::SetColliderTransformChangeInterest(*this, false);
            m_HasTransformInterest = false;
        }
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->RemoveFromTriggerEnterCacheIfRequired(*this);
    }
    // Serves both directions: the old shape always goes, and a new one is made only if the object
    // is active and the collider enabled. m_Enabled must therefore be set before this point.
    Cleanup();
    CreatePhysXObjIfNeeded();
}

void Collider::Deactivate(DeactivateOperation operation)
{
    if (m_HasTransformInterest)
    {
        // Interest is registered through the GameObject, so without one only the flag is cleared.
        if (GetGameObjectPtr() != nullptr)
            PhysicsManager::SetColliderTransformChangeInterest(*this, false);
        m_HasTransformInterest = false;
    }
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->RemoveFromTriggerEnterCacheIfRequired(*this);
    Cleanup();
    Super::Deactivate(operation);
}

void Collider::MainThreadCleanup()
{
    // The colliders this one ignores may hold a raw pointer back to it, which has to go before the
    // object does. IgnoreCollision edits only the list of the collider it is called on, so this
    // reaches just those colliders that are in this list. The swap empties the member first, and
    // the loop runs over a local copy.
    std::vector<Collider*> ignored;
    ignored.swap(m_IgnoredColliders);
    for (Collider* other : ignored)
        other->IgnoreCollision(*this, false);
    Cleanup();
    if (m_HasTransformInterest && GetGameObjectPtr() != nullptr)
        PhysicsManager::SetColliderTransformChangeInterest(*this, false);
    m_HasTransformInterest = false;
    Super::MainThreadCleanup();
}

void Collider::SetupLayer()
{
    if (m_Shape == nullptr || GetGameObjectPtr() == nullptr)
        return;
    physkit::FilterData simulation = m_Shape->GetSimulationFilterData();
    physkit::FilterData query = m_Shape->GetQueryFilterData();
    // Replaces the layer byte and keeps the report bits: 0x21C08 moved to layer 3 becomes 0x21C03.
    // word2 is not touched, so the kind, collision and detection bits survive.
    uint32_t word0 = (simulation.word0 & ~0xFFu) | GetGameObject().GetLayer();
    uintptr_t address = reinterpret_cast<uintptr_t>(this);
    simulation.word0 = query.word0 = word0;
    simulation.word1 = query.word1 = uint32_t(address & 0xFFFFFFFFu);
    simulation.word3 = query.word3 = uint32_t(uint64_t(address) >> 32);
    m_Shape->SetSimulationFilterData(simulation);
    m_Shape->SetQueryFilterData(query);
}

// Bit 0x10 of word2 switches collisions off: 0x02 becomes 0x12. Only simulation data changes, so
// scene queries still find the shape.
void Collider::SetDisableCollision(bool disable)
{
    if (m_Shape == nullptr)
        return;
    physkit::FilterData data = m_Shape->GetSimulationFilterData();
    data.word2 = disable ? (data.word2 | 0x10u) : (data.word2 & ~0x10u);
    m_Shape->SetSimulationFilterData(data);
}

void Collider::SetCCDMode(int mode)
{
    if (m_Shape == nullptr)
        return;
    physkit::FilterData data = m_Shape->GetSimulationFilterData();
    // Both mode bits are cleared first so that a lower mode does not keep the higher one's bit:
    // 0x0E set to mode 1 becomes 0x06. Modes other than 1 and 2 leave them clear.
    data.word2 &= ~0x0Cu;
    if (mode == 2)
        data.word2 |= 0x0Cu;
    else if (mode == 1)
        data.word2 |= 0x04u;
    m_Shape->SetSimulationFilterData(data);
}

void Collider::SupportedMessagesDidChange(uint32_t newMask)
{
    // Shapes on a Rigidbody are skipped, as their report bits combine the messages of two
    // GameObjects and newMask is a single mask.
    if (m_Shape == nullptr || GetRigidbody() != nullptr)
        return;
    uint32_t bits = ContactReportBits(newMask);
    if (newMask & MessageBit(kStayTrigger))
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->AddToTriggerStayStatesIfRequired(*this);
    physkit::FilterData data = m_Shape->GetSimulationFilterData();
    // The reverse of SetupLayer: the layer byte stays and the bits above it are replaced.
    data.word0 = (data.word0 & 0xFFu) | bits;
    m_Shape->SetSimulationFilterData(data);
}

void Collider::SetIsTrigger(bool trigger)
{
    // Stored even without a shape, because ApplyShapeFlags reads it when one is created.
    m_IsTrigger = trigger;
    if (m_Shape == nullptr)
        return;
    ApplyShapeFlags();
    RigidbodyMassDistributionChanged();
}

void Collider::SetMaterial(const PPtr<Object>& material)
{
    if (!SupportsMaterial())
        ErrorStringMsg("Setting the Material property is not supported for Colliders of type %s.", GetClassName());
    m_Material = material;
    // No material asset class exists here: every shape keeps the default material.
    if (m_Shape != nullptr)
        if (physkit::Material* kit = GetDefaultPxMaterial())
            m_Shape->SetMaterial(*kit);
}

void Collider::IgnoreCollision(Collider& other, bool ignore)
{
    if (&other == this)
        return;
    if (m_Shape != nullptr)
        m_Shape->SetSimulationFilterData(m_Shape->GetSimulationFilterData());
    // The list is kept sorted by address, which the binary search in ShouldIgnoreCollision needs.
    // Inserting at the lower bound keeps that order, and the presence test prevents duplicates.
    auto it = std::lower_bound(m_IgnoredColliders.begin(), m_IgnoredColliders.end(), &other);
    bool present = it != m_IgnoredColliders.end() && *it == &other;
    if (ignore && !present)
        m_IgnoredColliders.insert(it, &other);
    else if (!ignore && present)
        m_IgnoredColliders.erase(it);
}

// Looks only in this collider's list, so the answer is one-way unless the pair was entered on both
// sides.
bool Collider::ShouldIgnoreCollision(const Collider& other) const
{
    return std::binary_search(m_IgnoredColliders.begin(), m_IgnoredColliders.end(), const_cast<Collider*>(&other));
}

void Collider::RigidbodyMassDistributionChanged()
{
    if (Rigidbody* body = GetRigidbody())
        body->UpdateMassDistribution();
}

AABB Collider::GetBounds()
{
    if (m_Shape != nullptr)
    {
        // Pending transform changes are pushed to the kit first, or the bounds would describe the
        // old pose.
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->AutoSyncTransforms();
        physkit::Bounds b = m_Shape->GetWorldBounds(1.0f);
        Vector3f mn = FromKit(b.min), mx = FromKit(b.max);
        // AABB takes a center and half extents: min (0,0,0) and max (2,4,2) give center (1,2,1)
        // and extents (1,2,1).
        return AABB((mn + mx) * 0.5f, (mx - mn) * 0.5f);
    }
    // Without a shape the result is a zero-size box at the transform's position, or at the origin
    // if there is no transform.
    Transform* transform = QueryComponent<Transform>();
    return AABB(transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f),
                Vector3f(0.0f, 0.0f, 0.0f));
}

IMPLEMENT_REGISTER_CLASS(Collider)
IMPLEMENT_OBJECT_SERIALIZE(Collider)
// Collider kinds in other libraries (the terrain collider) call the base transfer.
INSTANTIATE_TEMPLATE_TRANSFER(Collider)
