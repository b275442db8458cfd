/*
 * Keeps one kit actor in step with a component's settings and with its Transform. The settings
 * live in the fields, and setters pass them on when an actor exists, so values set or loaded
 * earlier reach it in Create. Entering or leaving the scene builds a new actor and carries the old
 * one's state across. Changes to mass, centre of mass, constraints and kinematic state meet in
 * UpdateMassDistribution, which re-applies frozen axes through ApplyConstraints.
 * FetchPoseFromTransform and WritePose carry poses from the Transform to the actor; the position
 * and rotation setters address the actor directly.
 */
#include "Runtime/Dynamics/Rigidbody.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectQueries.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Transform/MathSerializeTraits.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

using namespace physics_conversion;

namespace rigidbody_detail
{
// Mass stays above zero: SetMass(0) stores 1e-7, and a negative or NaN mass ends at the same
// value.
constexpr float kMinMass = 1e-7f;
constexpr float kMaxMass = 1e9f;
constexpr float kMinInertia = 1.1920929e-7f;

MessageIdentifier kAnimatorMoveBuiltin("OnAnimatorMoveBuiltin", 0, GetBuiltinType(kBuiltinType_RootMotionData));

// The cast holds because InitializeClass registers this callback for the Rigidbody type. A message
// without motion data is ignored.
void OnAnimatorMoveBuiltin(Object* receiver, int, MessageData& data)
{
    if (RootMotionData* motion = data.GetData<RootMotionData*>())
        static_cast<Rigidbody*>(receiver)->ApplyRootMotionBuiltin(*motion);
}

// Accepts lengths within 0.01 of 1, so 0.995 passes and 1.02 fails. The finite test comes first so
// that NaN or infinity is turned down explicitly.
bool IsUnitRotation(const Quaternionf& q)
{
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w))
        return false;
    return std::fabs(Magnitude(q) - 1.0f) < 0.01f;
}

// Brings transform changes into the actors before a pose is read. Without a manager the current
// actor pose is used as it is.
void AutoSync()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->AutoSyncTransforms();
}

// Returns a copy, so callers can go on using the colliders after the actor's shapes change or the
// actor is released. Shapes without userData are skipped, and a collider owning two shapes is
// listed twice, because nothing removes duplicates.
std::vector<Collider*> CollidersOf(physkit::Actor& actor)
{
    std::vector<Collider*> colliders;
    std::vector<physkit::Shape*> shapes(actor.GetNbShapes());
    uint32_t n = actor.GetShapes(shapes.data(), uint32_t(shapes.size()));
    for (uint32_t i = 0; i < n; ++i)
        if (shapes[i]->userData != nullptr)
            colliders.push_back(static_cast<Collider*>(shapes[i]->userData));
    return colliders;
}
} // namespace rigidbody_detail

using namespace rigidbody_detail;

// True when both poses match within about 1e-5: the limits are 1e-10 because they apply to squared
// distances. A non-finite component on either side makes the poses count as different.
bool ComparePosesApproximately(const Vector3f& position, const Quaternionf& rotation, const physkit::Pose& pose)
{
    float values[] = {position.x, position.y, position.z, rotation.x, rotation.y, rotation.z, rotation.w,
                      pose.p.x,   pose.p.y,   pose.p.z,   pose.q.x,   pose.q.y,   pose.q.z,   pose.q.w};
    for (float v : values)
        if (!std::isfinite(v))
            return false;
    Vector3f d = position - FromKit(pose.p);
    if (SqrMagnitude(d) > 1e-10f)
        return false;
    // q and -q describe the same rotation, so the quaternion is compared with both signs. For
    // (0,0,0,1) against (0,0,0,-1) the first distance is 4 and the second is 0, which counts as
    // equal.
    auto distance = [&](float sign)
    {
        float x = rotation.x - sign * pose.q.x, y = rotation.y - sign * pose.q.y, z = rotation.z - sign * pose.q.z,
              w = rotation.w - sign * pose.q.w;
        return x * x + y * y + z * z + w * w;
    };
    return distance(1.0f) <= 1e-10f || distance(-1.0f) <= 1e-10f;
}

Rigidbody::Rigidbody(MemLabelId label, ObjectCreationMode mode)
    : Component(label, mode), m_SortedNode(this), m_Actor(nullptr), m_Mass(1.0f), m_Drag(0.0f), m_AngularDrag(0.05f),
      m_InScene(false), m_ImplicitInertiaTensor(true), m_ImplicitCenterOfMass(true), m_UseGravity(true),
      m_IsKinematic(false), m_Constraints(0), m_CollisionDetection(0), m_AppliedCollisionDetection(0),
      m_DetectCollisions(true), m_AppliedDetectCollisions(true), m_KinematicFollowsTransform(false), m_Interpolate(0)
{
}

// Only the sorted-list link is dropped here; the actor is released by CleanupInternal, which
// MainThreadCleanup calls.
Rigidbody::~Rigidbody()
{
    m_SortedNode.RemoveFromList();
}

void Rigidbody::InitializeClass()
{
    MessageHandler::Get().RegisterMessageCallback(TypeOf<Rigidbody>(), kAnimatorMoveBuiltin, &OnAnimatorMoveBuiltin,
                                                  GetBuiltinType(kBuiltinType_RootMotionData));
}

// The order of the calls is the serialized layout, so fields must not be reordered without a new
// version. Values go straight into the fields and not through the setters; AwakeFromLoad passes
// them to the actor afterwards.
template <class TransferFunction> void Rigidbody::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // None of this class's own fields is an object reference, so a reference remap has nothing to
    // visit beyond the base class.
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        return;
    else
    {
        transfer.Transfer(m_Mass, "m_Mass");
        transfer.Transfer(m_Drag, "m_Drag");
        transfer.Transfer(m_AngularDrag, "m_AngularDrag");
        transfer.Transfer(m_UseGravity, "m_UseGravity");
        transfer.Transfer(m_IsKinematic, "m_IsKinematic");
        transfer.Transfer(m_Interpolate, "m_Interpolate");
        // The three fields before this are a byte each, so padding is needed before the next int.
        transfer.Align();
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        {
            // Version 1 stored one flag in place of the constraint bits: true becomes all rotation
            // axes frozen, false becomes no constraints. The early return keeps the version 2
            // reads below from running on such data.
            if (transfer.IsVersionSmallerOrEqual(1))
            {
                bool freeze = false;
                transfer.Transfer(freeze, "m_FreezeRotation");
                m_Constraints = freeze ? kFreezeRotation : 0;
                transfer.Transfer(m_CollisionDetection, "m_CollisionDetection", 0x800000);
                return;
            }
        }
        transfer.Transfer(m_Constraints, "m_Constraints", 0xc00001);
        transfer.Transfer(m_CollisionDetection, "m_CollisionDetection", 0x800000);
    }
}

// Goes through the setters so that an existing actor receives the defaults together with the
// fields.
void Rigidbody::Reset()
{
    Super::Reset();
    SetMass(1.0f);
    SetDrag(0.0f);
    SetAngularDrag(0.05f);
    SetUseGravity(true);
    SetIsKinematic(false);
    SetConstraints(0);
    SetCollisionDetectionMode(0);
    m_Interpolate = 0;
}

void Rigidbody::CheckConsistency()
{
    Super::CheckConsistency();
    // Written as a negated comparison so that NaN, for which every comparison is false, is also
    // replaced by the minimum.
    if (!(m_Mass >= kMinMass))
        m_Mass = kMinMass;
}

// ---------------------------------------------------------------- actor

void Rigidbody::Create(bool addToScene)
{
    // Creates the actor, or replaces it when it has to enter or leave the scene. Nothing happens
    // if the actor is already in the requested state, or if the SDK or scene is missing; m_Actor
    // may therefore still be null afterwards, and callers must check it.
    physkit::Physics* physics = GetDynamicsSDK();
    physkit::Scene* scene = GetDynamicsScene();
    if (physics == nullptr || scene == nullptr)
        return;
    if (m_Actor != nullptr && m_InScene == addToScene)
        return;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    physkit::Actor* actor = physics->CreateRigidDynamic(physkit::Pose());
    if (actor == nullptr)
        return;
    if (manager != nullptr)
    {
        // These are the manager's defaults. When an old actor is being replaced, its own iteration
        // counts and sleep threshold overwrite them further down, so per-body values survive.
        actor->SetSolverIterationCounts(uint32_t(manager->GetDefaultSolverIterations()),
                                        uint32_t(manager->GetDefaultSolverVelocityIterations()));
        actor->SetSleepThreshold(manager->GetSleepThreshold());
    }
    actor->userData = this;
    actor->SetCcdEnabled(m_CollisionDetection != 0);
    if (m_Actor == nullptr)
    {
        // A first actor has no shapes yet, so the fields are written to it directly with a unit
        // inertia tensor. UpdateMassDistribution computes the real tensor when it next runs with a
        // solid shape attached.
        m_InScene = addToScene;
        m_Actor = actor;
        m_Actor->SetMassSpaceInertiaTensor(physkit::Vec3{1.0f, 1.0f, 1.0f});
        m_Actor->SetMass(m_Mass);
        m_Actor->SetLinearDamping(m_Drag);
        m_Actor->SetAngularDamping(m_AngularDrag);
        m_Actor->SetGravityDisabled(!m_UseGravity);
        m_Actor->SetKinematic(m_IsKinematic);
        m_AppliedCollisionDetection = m_CollisionDetection;
    }
    else
    {
        // Everything that exists only on the old actor must be read before CleanupInternal
        // releases it.
        physkit::Actor* old = m_Actor;
        physkit::Pose cmass = old->GetCMassLocalPose();
        physkit::Vec3 inertia = old->GetMassSpaceInertiaTensor();
        physkit::Vec3 linear = old->GetLinearVelocity(), angular = old->GetAngularVelocity();
        uint32_t positionIterations, velocityIterations;
        old->GetSolverIterationCounts(positionIterations, velocityIterations);
        float sleep = old->GetSleepThreshold();
        float maxAngular = old->GetMaxAngularVelocity(), maxDepenetration = old->GetMaxDepenetrationVelocity();
        physkit::Pose pose = old->GetGlobalPose();
        CleanupInternal(true);
        m_InScene = addToScene;
        m_Actor = actor;
        m_Actor->SetGlobalPose(pose, false);
        // Only an explicitly set tensor or centre of mass is carried over. Implicit ones are left
        // to the mass computation that SetMass starts below.
        if (!m_ImplicitInertiaTensor)
            m_Actor->SetMassSpaceInertiaTensor(inertia);
        if (!m_ImplicitCenterOfMass)
            m_Actor->SetCMassLocalPose(cmass);
        m_Actor->SetLinearVelocity(linear, false);
        m_Actor->SetAngularVelocity(angular, false);
        m_Actor->SetSolverIterationCounts(std::clamp(positionIterations, 1u, 255u),
                                          std::clamp(velocityIterations, 1u, 255u));
        m_Actor->SetSleepThreshold(sleep);
        // m_Actor already points at the new actor, so these setters bring it in line with the
        // fields. The pose was restored first because SetMass can reach ApplyConstraints, which
        // reads the actor's pose.
        SetIsKinematic(m_IsKinematic);
        SetMass(m_Mass);
        SetDrag(m_Drag);
        SetAngularDrag(m_AngularDrag);
        SetUseGravity(m_UseGravity);
        // No mode equals -1, so the setter cannot take its early return and does pass the mode to
        // the new actor and its colliders. The inverted flag for SetDetectCollisions below does
        // the same job.
        m_AppliedCollisionDetection = -1;
        SetCollisionDetectionMode(m_CollisionDetection);
        m_AppliedDetectCollisions = !m_DetectCollisions;
        SetDetectCollisions(m_DetectCollisions);
        m_Actor->SetMaxAngularVelocity(maxAngular);
        m_Actor->SetMaxDepenetrationVelocity(maxDepenetration);
    }
    if (addToScene)
    {
        scene->AddActor(*m_Actor);
        // Writes the message-dependent filter bits to whatever shapes the actor has, now that it
        // is in the scene.
        if (GetGameObjectPtr() != nullptr)
            SupportedMessagesDidChange(GetGameObject().GetSupportedMessages());
    }
    // CleanupInternal destroyed any interpolation node, and m_InScene may have changed, so the
    // node is decided afresh.
    UpdateInterpolationNode();
}

// Detaches the colliders, takes the actor out of its scene and releases it. With recreate the
// colliders are built again, for use when Create is swapping actors; without it they stay cleaned
// up. It may be called with no actor.
void Rigidbody::CleanupInternal(bool recreate)
{
    if (m_Actor != nullptr)
    {
        // Collected first, because the list is needed again after the actor has been released.
        std::vector<Collider*> colliders = CollidersOf(*m_Actor);
        for (Collider* collider : colliders)
            collider->Cleanup();
        physkit::Actor* actor = m_Actor;
        // Cleared before the release, so code called back from the colliders below finds no actor
        // rather than a dangling one.
        m_Actor = nullptr;
        if (m_InScene && actor->GetScene() != nullptr)
            actor->GetScene()->RemoveActor(*actor, true);
        actor->Release();
        m_InScene = false;
        if (recreate)
            for (Collider* collider : colliders)
                collider->RecreateCollider(this);
    }
    m_InterpolationInfo.reset();
    // With no actor left, applied and wanted values count as equal. Create resets them when it has
    // to force an update.
    m_AppliedCollisionDetection = m_CollisionDetection;
    m_AppliedDetectCollisions = m_DetectCollisions;
    m_SortedNode.RemoveFromList();
}

// Runs after loading, editing or activation: makes sure an actor exists in the right scene state,
// passes on the fields, takes the pose from the Transform and files the body by depth. An inactive
// body also gets an actor, but outside the scene.
void Rigidbody::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    bool active = GetGameObjectPtr() != nullptr && GetGameObject().IsActive();
    if (active)
        PhysicsManager::SetBodyTransformChangeInterest(*this, true);
    Create(active);
    // Create returns early when the actor already fits, yet Transfer may have changed the fields
    // since. With the lowest mode bit clear, every setting is therefore passed on again.
    if ((mode & 1) == 0 && m_Actor != nullptr)
    {
        SetIsKinematic(m_IsKinematic);
        SetMass(m_Mass);
        SetDrag(m_Drag);
        SetAngularDrag(m_AngularDrag);
        SetUseGravity(m_UseGravity);
        m_AppliedCollisionDetection = -1;
        SetCollisionDetectionMode(m_CollisionDetection);
        m_AppliedDetectCollisions = !m_DetectCollisions;
        SetDetectCollisions(m_DetectCollisions);
    }
    // The interpolation mode may have been loaded while Create had nothing to do, so the node is
    // checked here too.
    UpdateInterpolationNode();
    if (active)
        FetchPoseFromTransform();
    if (!m_IsKinematic)
        m_KinematicFollowsTransform = false;
    if ((mode & kActivateAwakeFromLoad) != 0 && GetGameObjectPtr() != nullptr)
    {
        // Colliders of the hierarchy attach to this body now.
        if (Transform* transform = QueryComponent<Transform>())
        {
            dynamic_array<Component*> colliders(kMemTempAlloc);
            GetComponentsInChildren(GetGameObject(), false, TypeOf<Collider>(), colliders);
            for (Component* c : colliders)
                static_cast<Collider*>(c)->CreateWithoutIgnoreAttach();
            (void)transform;
        }
    }
    UpdateSortedBody();
}

// Swaps the actor for one outside the scene, so velocities and settings survive until the body is
// activated again. When the game object is about to be destroyed that replacement would be wasted,
// so it is skipped.
void Rigidbody::Deactivate(DeactivateOperation operation)
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->RemoveFromTriggerEnterCacheIfRequired(*this);
    PhysicsManager::SetBodyTransformChangeInterest(*this, false);
    if (operation != kWillDestroyGameObjectDeactivate)
        Create(false);
    // Create(false) normally unlinks the node through CleanupInternal; on the destroy path Create
    // does not run, so it is done here.
    m_SortedNode.RemoveFromList();
    Super::Deactivate(operation);
}

void Rigidbody::MainThreadCleanup()
{
    CleanupInternal(false);
    m_NonConvexMeshColliders.clear();
    Super::MainThreadCleanup();
}

// Rewrites the contact report bits of every shape after the set of handled messages changed, and
// enlists the body for trigger-stay handling when that message is among them.
void Rigidbody::SupportedMessagesDidChange(uint32_t newMask)
{
    if (m_Actor == nullptr)
        return;
    uint32_t bits = Collider::ContactReportBits(newMask);
    // The range test must come before the shift, since shifting a 32-bit value by a negative count
    // or by 32 or more is undefined.
    if (kStayTrigger.messageID >= 0 && kStayTrigger.messageID < 32 && (newMask >> kStayTrigger.messageID) & 1u)
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->AddToTriggerStayStatesIfRequired(*this);
    // Shapes are fetched eight at a time to avoid an allocation, and a batch of fewer than eight
    // ends the loop. With 16 shapes a third call returns 0 and stops it.
    physkit::Shape* shapes[8];
    for (uint32_t start = 0;; start += 8)
    {
        uint32_t n = m_Actor->GetShapes(shapes, 8, start);
        for (uint32_t i = 0; i < n; ++i)
        {
            physkit::FilterData data = shapes[i]->GetSimulationFilterData();
            // The low byte of word0 is kept and everything above it replaced: 0x305 with bits
            // 0x400 becomes 0x405.
            data.word0 = (data.word0 & 0xFFu) | bits;
            shapes[i]->SetSimulationFilterData(data);
        }
        if (n < 8)
            break;
    }
}

// Files the body under its transform's depth. It must run again when the actor enters or leaves
// the scene; a body outside the scene stays unlisted.
void Rigidbody::UpdateSortedBody()
{
    m_SortedNode.RemoveFromList();
    if (!m_InScene || m_Actor == nullptr)
        return;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    Transform* transform = QueryComponent<Transform>();
    if (manager != nullptr && transform != nullptr)
        manager->AddBody(GetTransformDepth(*transform), m_SortedNode);
}

// A node exists only while interpolation is on and the body is in the scene. The body owns it and
// the manager's list merely links it. An existing node is kept, so repeated calls do not lose its
// state.
void Rigidbody::UpdateInterpolationNode()
{
    if (m_Interpolate == 0 || !m_InScene)
    {
        m_InterpolationInfo.reset();
        return;
    }
    if (m_InterpolationInfo != nullptr)
        return;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager == nullptr)
        return;
    m_InterpolationInfo.reset(new RigidbodyInterpolationInfo());
    m_InterpolationInfo->body = this;
    manager->GetInterpolationList().push_front(*m_InterpolationInfo);
}

// Recomputes mass, centre of mass and inertia from the attached shapes, leaving alone whichever of
// the last two was set explicitly. Call it after a change to the shapes, mass, constraints or
// kinematic state.
void Rigidbody::UpdateMassDistribution()
{
    if (m_Actor == nullptr)
        return;
    if (m_IsKinematic)
    {
        m_Actor->SetMass(m_Mass);
        return;
    }
    if (!m_ImplicitInertiaTensor && !m_ImplicitCenterOfMass)
        return;
    // Triggers do not count as solid. A body with only triggers is treated like one without shapes
    // and gets a unit tensor and a centre at the actor's origin, unless those were set explicitly.
    bool solid = false;
    physkit::Shape* shapes[8];
    for (uint32_t start = 0; !solid; start += 8)
    {
        uint32_t n = m_Actor->GetShapes(shapes, 8, start);
        for (uint32_t i = 0; i < n; ++i)
            if (!(shapes[i]->GetFlags() & physkit::kShapeTrigger))
                solid = true;
        if (n < 8)
            break;
    }
    if (!solid)
    {
        if (m_ImplicitCenterOfMass)
        {
            physkit::Pose cmass = m_Actor->GetCMassLocalPose();
            cmass.p = physkit::Vec3{0.0f, 0.0f, 0.0f};
            m_Actor->SetCMassLocalPose(cmass);
        }
        if (m_ImplicitInertiaTensor)
        {
            m_Actor->SetMass(m_Mass);
            m_Actor->SetMassSpaceInertiaTensor(physkit::Vec3{1.0f, 1.0f, 1.0f});
            if (m_Constraints != 0)
                ApplyConstraints();
        }
        return;
    }
    // Saved because the update below overwrites both the tensor and the rotation of the mass
    // frame.
    physkit::Pose oldCMass = m_Actor->GetCMassLocalPose();
    physkit::Vec3 oldInertia = m_Actor->GetMassSpaceInertiaTensor();
    m_Actor->SetMassAndUpdateInertia(m_Mass, !m_ImplicitCenterOfMass);
    if (!m_ImplicitInertiaTensor)
    {
        physkit::Pose cmass = m_Actor->GetCMassLocalPose();
        // An explicit tensor belongs to its own axes, so the rotation is restored with it; the
        // newly computed centre position stays.
        cmass.q = oldCMass.q;
        m_Actor->SetCMassLocalPose(cmass);
        m_Actor->SetMassSpaceInertiaTensor(oldInertia);
    }
    // The computation above yields a tensor with no frozen axes when it is implicit, so the
    // constraints have to be applied again each time.
    if (m_Constraints != 0)
        ApplyConstraints();
}

// ---------------------------------------------------------------- settings

void Rigidbody::SetMass(float mass)
{
    // Clamping leaves NaN as NaN, because both comparisons fail; the self-comparison below catches
    // it.
    m_Mass = std::clamp(mass, kMinMass, kMaxMass);
    if (!(m_Mass == m_Mass))
        m_Mass = kMinMass;
    if (m_Actor == nullptr)
        return;
    // An implicit tensor scales with the mass and has to be recomputed, while an explicit one
    // stays as set.
    if (m_ImplicitInertiaTensor)
        UpdateMassDistribution();
    else
        m_Actor->SetMass(m_Mass);
}

void Rigidbody::SetDrag(float drag)
{
    m_Drag = drag;
    if (m_Actor != nullptr)
        m_Actor->SetLinearDamping(drag);
}

void Rigidbody::SetAngularDrag(float drag)
{
    m_AngularDrag = drag;
    if (m_Actor != nullptr)
        m_Actor->SetAngularDamping(drag);
}

void Rigidbody::SetConstraints(int constraints)
{
    if (constraints == m_Constraints)
        return;
    // Wakes the body only if an axis is released, since it may now move there. Going from 6 to 2
    // clears bit 4 and wakes it; going from 2 to 6 clears nothing. The old constraints are needed,
    // so this precedes the assignment.
    if ((m_Constraints & ~constraints) != 0)
        WakeupPxActorIfPossible();
    m_Constraints = constraints;
    UpdateMassDistribution();
}

// A node can be in one list at a time. If it is already in this one it keeps its place; otherwise
// it is unlinked from wherever it was and added here.
void Rigidbody::AddNonConvexMesh(ListNode<Collider>& node)
{
    if (node.IsInList())
        for (ListNode<Collider>& listed : m_NonConvexMeshColliders)
            if (&listed == &node)
                return;
    node.RemoveFromList();
    m_NonConvexMeshColliders.push_back(node);
}

// Switches the actor between kinematic and dynamic, then updates what depends on it: concave
// colliders, interpolation node and mass distribution. If the actor is already of that kind, only
// the field is stored.
void Rigidbody::SetIsKinematic(bool kinematic)
{
    m_IsKinematic = kinematic;
    if (m_Actor == nullptr || m_Actor->IsKinematic() == kinematic)
        return;
    // Concave mesh colliders have shapes only on kinematic bodies: rebuild them
    // while this body still reads as the kind they must see.
    std::vector<Collider*> concave;
    // Copied first, because rebuilding a collider may relink its node while the list is being
    // walked.
    for (ListNode<Collider>& node : m_NonConvexMeshColliders)
        concave.push_back(node.GetData());
    // Turning dynamic, the colliders are rebuilt before the actor switches; turning kinematic,
    // after it. Either way the actor is kinematic during the rebuild.
    if (!kinematic && m_InScene)
        for (Collider* collider : concave)
            collider->CreateWithoutIgnoreAttach();
    m_Actor->SetKinematic(kinematic);
    if (kinematic && m_InScene)
        for (Collider* collider : concave)
            collider->CreateWithoutIgnoreAttach();
    UpdateInterpolationNode();
    UpdateMassDistribution();
    // Read back so that the field shows the state the actor really has.
    m_IsKinematic = m_Actor->IsKinematic();
    m_KinematicFollowsTransform = kinematic;
    if (!m_IsKinematic)
        m_Actor->WakeUp();
}

void Rigidbody::SetUseGravity(bool use)
{
    if (m_Actor != nullptr)
    {
        // Compares with the previous value, which is why the field is assigned last. A resting
        // body would otherwise stay asleep when gravity returns.
        if (use && !m_UseGravity)
            m_Actor->WakeUp();
        m_Actor->SetGravityDisabled(!use);
    }
    m_UseGravity = use;
}

// Compares with the last applied mode rather than the stored one, so a caller can force an update
// by invalidating m_AppliedCollisionDetection first. Zero turns continuous detection off, and any
// other mode turns it on.
void Rigidbody::SetCollisionDetectionMode(int mode)
{
    if (mode == m_AppliedCollisionDetection)
        return;
    m_CollisionDetection = mode;
    m_AppliedCollisionDetection = mode;
    if (m_Actor == nullptr)
        return;
    m_Actor->SetCcdEnabled(mode != 0);
    for (Collider* collider : CollidersOf(*m_Actor))
        collider->SetCCDMode(mode);
}

void Rigidbody::SetDetectCollisions(bool detect)
{
    if (detect == m_AppliedDetectCollisions)
        return;
    m_DetectCollisions = detect;
    m_AppliedDetectCollisions = detect;
    if (m_Actor == nullptr)
        return;
    for (Collider* collider : CollidersOf(*m_Actor))
        collider->SetDisableCollision(!detect);
}

void Rigidbody::SetInterpolation(int mode)
{
    m_Interpolate = uint8_t(mode);
    UpdateInterpolationNode();
}

// Each component must be larger than kMinInertia; the negated test also rejects NaN.
void Rigidbody::SetInertiaTensor(const Vector3f& tensor)
{
    m_ImplicitInertiaTensor = false;
    if (!(tensor.x > kMinInertia && tensor.y > kMinInertia && tensor.z > kMinInertia))
    {
        ErrorStringObject("Inertia tensor must be larger then zero in all coordinates.", GetInstanceID());
        return;
    }
    if (m_Actor != nullptr)
        m_Actor->SetMassSpaceInertiaTensor(ToKit(tensor));
}

// The tensor's axes are stored as the rotation of the centre-of-mass pose, so only that half is
// replaced.
void Rigidbody::SetInertiaTensorRotation(const Quaternionf& rotation)
{
    m_ImplicitInertiaTensor = false;
    if (m_Actor == nullptr)
        return;
    physkit::Pose cmass = m_Actor->GetCMassLocalPose();
    cmass.q = ToKit(rotation);
    m_Actor->SetCMassLocalPose(cmass);
}

void Rigidbody::SetCenterOfMass(const Vector3f& center)
{
    if (m_Actor != nullptr)
    {
        // The new centre must be on the actor, and the flag cleared, before the update: an
        // implicit tensor is then recomputed with this centre kept.
        physkit::Pose cmass = m_Actor->GetCMassLocalPose();
        cmass.p = ToKit(center);
        m_Actor->SetCMassLocalPose(cmass);
    }
    m_ImplicitCenterOfMass = false;
    UpdateMassDistribution();
}

bool Rigidbody::IsSleeping() const
{
    return m_Actor != nullptr && m_Actor->IsSleeping();
}

void Rigidbody::WakeUp()
{
    if (m_Actor != nullptr && m_InScene)
        m_Actor->WakeUp();
}

void Rigidbody::Sleep()
{
    if (m_Actor != nullptr && m_InScene)
        m_Actor->PutToSleep();
}

// Unlike WakeUp, this also checks that the actor is dynamic, not kinematic and really asleep, so
// it can be called in any state.
void Rigidbody::WakeupPxActorIfPossible()
{
    if (m_Actor != nullptr && m_Actor->IsDynamic() && !m_Actor->IsKinematic() && m_Actor->GetScene() != nullptr &&
        m_Actor->IsSleeping())
        m_Actor->WakeUp();
}

// ---------------------------------------------------------------- velocities, forces, poses

namespace rigidbody_detail
{
// The components whose freeze bit is set become 0; the X bit is given, Y and Z follow it.
Vector3f ZeroFrozenAxes(const Vector3f& value, int constraints, int xBit)
{
    // With xBit 2 and constraints 10 (2 | 8), the value (3, 4, 5) becomes (0, 4, 0).
    return Vector3f((constraints & xBit) ? 0.0f : value.x, (constraints & (xBit << 1)) ? 0.0f : value.y,
                    (constraints & (xBit << 2)) ? 0.0f : value.z);
}
} // namespace rigidbody_detail
using rigidbody_detail::ZeroFrozenAxes;

Vector3f Rigidbody::GetVelocity() const
{
    return m_Actor != nullptr ? FromKit(m_Actor->GetLinearVelocity()) : Vector3f(0.0f, 0.0f, 0.0f);
}

// Velocity along frozen world axes is dropped here, so a caller cannot push the body along them.
void Rigidbody::SetVelocity(const Vector3f& velocity)
{
    if (m_Actor == nullptr)
        return;
    m_Actor->SetLinearVelocity(ToKit(ZeroFrozenAxes(velocity, m_Constraints, kFreezePositionX)), true);
}

Vector3f Rigidbody::GetAngularVelocity() const
{
    return m_Actor != nullptr ? FromKit(m_Actor->GetAngularVelocity()) : Vector3f(0.0f, 0.0f, 0.0f);
}

void Rigidbody::SetAngularVelocity(const Vector3f& velocity)
{
    if (m_Actor == nullptr)
        return;
    m_Actor->SetAngularVelocity(ToKit(ZeroFrozenAxes(velocity, m_Constraints, kFreezeRotationX)), true);
}

// Reduces four modes to the kit's force and impulse. Modes 2 and 5 are independent of mass, so the
// value is multiplied by it: with mass 2 and value 3, mode 2 gives an impulse of 6, which changes
// the speed by 3. Unknown modes count as plain force.
void Rigidbody::ModeToForceOrImpulse(const Vector3f& value, int mode, float mass, Vector3f& out,
                                     physkit::ForceMode& kitMode)
{
    switch (mode)
    {
    case 1:
        kitMode = physkit::ForceMode::kImpulse;
        out = value;
        break;
    case 2:
        kitMode = physkit::ForceMode::kImpulse;
        out = value * mass;
        break;
    case 5:
        kitMode = physkit::ForceMode::kForce;
        out = value * mass;
        break;
    default:
        kitMode = physkit::ForceMode::kForce;
        out = value;
        break;
    }
}

void Rigidbody::AddForce(const Vector3f& force, int mode)
{
    // A zero force returns early, so it does not wake a sleeping body.
    if (m_Actor == nullptr || !m_InScene || (force.x == 0.0f && force.y == 0.0f && force.z == 0.0f) ||
        m_Actor->IsKinematic())
        return;
    Vector3f value;
    physkit::ForceMode kitMode;
    ModeToForceOrImpulse(force, mode, m_Mass, value, kitMode);
    m_Actor->AddForce(ToKit(value), kitMode, true);
}

void Rigidbody::AddForceAtPosition(const Vector3f& force, const Vector3f& position, int mode)
{
    if (m_Actor == nullptr || !m_InScene || (force.x == 0.0f && force.y == 0.0f && force.z == 0.0f))
        return;
    // The torque depends on where the body is relative to the world-space point, so pending
    // transform changes must reach the actor first.
    AutoSync();
    if (m_Actor->IsKinematic())
        return;
    Vector3f value;
    physkit::ForceMode kitMode;
    ModeToForceOrImpulse(force, mode, m_Mass, value, kitMode);
    m_Actor->AddForceAtPosition(ToKit(value), ToKit(position), kitMode, true);
}

Vector3f Rigidbody::GetPosition() const
{
    AutoSync();
    return m_Actor != nullptr ? FromKit(m_Actor->GetGlobalPose().p) : Vector3f(0.0f, 0.0f, 0.0f);
}

Quaternionf Rigidbody::GetRotation() const
{
    AutoSync();
    return m_Actor != nullptr ? FromKit(m_Actor->GetGlobalPose().q) : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

// Reads the actor without syncing transforms, unlike GetPosition and GetRotation. Without an actor
// the outputs are left untouched, so callers should initialise them.
void Rigidbody::ReadPose(Vector3f& position, Quaternionf& rotation) const
{
    if (m_Actor == nullptr)
        return;
    physkit::Pose pose = m_Actor->GetGlobalPose();
    position = FromKit(pose.p);
    rotation = FromKit(pose.q);
}

// Changes one half of the kinematic target and keeps the other. MovePosition followed by
// MoveRotation before a step keeps both: the second call finds the pending target and replaces
// only its rotation. With no pending target, the missing half comes from the current pose.
void Rigidbody::UpdateKinematicTarget(const Vector3f* position, const Quaternionf* rotation)
{
    if (m_Actor == nullptr || !m_InScene)
        return;
    physkit::Pose target;
    if (!m_Actor->GetKinematicTarget(target))
    {
        if (position != nullptr)
            target.q = m_Actor->GetGlobalPose().q;
        else
        {
            AutoSync();
            target.p = m_Actor->GetGlobalPose().p;
            target.q = m_Actor->GetGlobalPose().q;
        }
        if (position != nullptr)
            target.p = m_Actor->GetGlobalPose().p;
    }
    if (position != nullptr)
        target.p = ToKit(*position);
    if (rotation != nullptr)
        target.q = ToKit(*rotation);
    m_Actor->SetKinematicTarget(target);
}

// Places the body at once, keeping its rotation. For a kinematic body the target is moved as well,
// so that an older target does not remain in force.
void Rigidbody::SetPosition(const Vector3f& position)
{
    if (m_Actor == nullptr)
        return;
    physkit::Pose pose = m_Actor->GetGlobalPose();
    pose.p = ToKit(position);
    if (m_IsKinematic)
    {
        UpdateKinematicTarget(&position, nullptr);
        m_KinematicFollowsTransform = false;
    }
    else if (m_InterpolationInfo != nullptr)
        m_InterpolationInfo->disabled = true;
    m_Actor->SetGlobalPose(pose, true);
}

void Rigidbody::SetRotation(const Quaternionf& rotation)
{
    if (!IsUnitRotation(rotation))
    {
        ErrorStringObject("Rotation quaternions must be unit length.", GetInstanceID());
        return;
    }
    if (m_Actor == nullptr)
        return;
    physkit::Pose pose = m_Actor->GetGlobalPose();
    pose.q = ToKit(rotation);
    if (m_IsKinematic)
    {
        UpdateKinematicTarget(nullptr, &rotation);
        m_KinematicFollowsTransform = false;
    }
    else if (m_InterpolationInfo != nullptr)
        m_InterpolationInfo->disabled = true;
    m_Actor->SetGlobalPose(pose, true);
}

// A kinematic body only receives a new target, and its current pose is left to the simulation; a
// dynamic one is placed immediately.
void Rigidbody::MovePosition(const Vector3f& position)
{
    if (m_Actor == nullptr)
        return;
    if (m_IsKinematic)
    {
        UpdateKinematicTarget(&position, nullptr);
        m_KinematicFollowsTransform = false;
    }
    else
        SetPosition(position);
}

void Rigidbody::MoveRotation(const Quaternionf& rotation)
{
    if (!IsUnitRotation(rotation))
    {
        ErrorStringObject("Rotation quaternions must be unit length.", GetInstanceID());
        return;
    }
    if (m_Actor == nullptr)
        return;
    if (m_IsKinematic)
    {
        UpdateKinematicTarget(nullptr, &rotation);
        m_KinematicFollowsTransform = false;
        return;
    }
    physkit::Pose pose = m_Actor->GetGlobalPose();
    pose.q = ToKit(rotation);
    m_Actor->SetGlobalPose(pose, true);
}

// Places the actor exactly at the Transform, without comparing poses first. A kinematic body in
// the scene gets the same pose as its target, so the two agree.
void Rigidbody::FetchPoseFromTransform()
{
    Transform* transform = QueryComponent<Transform>();
    if (m_Actor == nullptr || transform == nullptr)
        return;
    physkit::Pose pose = ToKitPose(transform->GetPosition(), transform->GetRotation());
    if (m_IsKinematic)
    {
        if (m_InScene)
            m_Actor->SetKinematicTarget(pose);
        m_KinematicFollowsTransform = true;
    }
    m_Actor->SetGlobalPose(pose, true);
}

// Passes a changed Transform to the actor. With setGlobalPose false, a kinematic body gets only a
// new target, while a dynamic one keeps its pose.
void Rigidbody::WritePose(bool setGlobalPose)
{
    Transform* transform = QueryComponent<Transform>();
    if (m_Actor == nullptr || transform == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    transform->GetPositionAndRotation(position, rotation);
    physkit::Pose pose = ToKitPose(position, rotation);
    if (m_IsKinematic)
    {
        physkit::Pose target;
        if (!m_Actor->GetKinematicTarget(target))
            target = m_Actor->GetGlobalPose();
        // Compared with the pending target where there is one, so an unchanged Transform does not
        // set it again.
        if (!ComparePosesApproximately(position, rotation, target) && m_InScene)
            m_Actor->SetKinematicTarget(pose);
        m_KinematicFollowsTransform = true;
    }
    else if (m_InterpolationInfo != nullptr)
        m_InterpolationInfo->disabled = true;
    // The comparison avoids rewriting, and possibly waking, a body that is already in place.
    if (setGlobalPose && !ComparePosesApproximately(position, rotation, m_Actor->GetGlobalPose()))
        m_Actor->SetGlobalPose(pose, true);
}

// Holds frozen position axes at the Transform's values and freezes rotation by zeroing inertia.
// Positions are handled at the centre of mass, so that point, not the actor's origin, is what
// stays put on a frozen axis.
void Rigidbody::ApplyConstraints()
{
    Transform* transform = QueryComponent<Transform>();
    if (m_Actor == nullptr || transform == nullptr)
        return;
    physkit::Pose cmassPose = m_Actor->GetCMassLocalPose();
    Vector3f c = FromKit(cmassPose.p);
    Quaternionf qc = FromKit(cmassPose.q);
    Vector3f pT;
    Quaternionf qT;
    transform->GetPositionAndRotation(pT, qT);
    physkit::Pose actorPose = m_Actor->GetGlobalPose();
    Vector3f pA = FromKit(actorPose.p);
    Quaternionf qA = FromKit(actorPose.q);
    Vector3f v = FromKit(m_Actor->GetLinearVelocity());
    Vector3f fromTransform = pT + RotateVectorByQuat(qT, c);
    Vector3f fromActor = pA + RotateVectorByQuat(qA, c);
    // Starts from the actor's own centre and takes only frozen axes from the Transform. With X
    // frozen, no rotation, the Transform at x = 2 and the actor at x = 2.3, the centre moves back
    // by 0.3 in x and keeps y and z.
    Vector3f centre = fromActor;
    if (m_Constraints & kFreezePositionX)
    {
        centre.x = fromTransform.x;
        v.x = 0.0f;
    }
    if (m_Constraints & kFreezePositionY)
    {
        centre.y = fromTransform.y;
        v.y = 0.0f;
    }
    if (m_Constraints & kFreezePositionZ)
    {
        centre.z = fromTransform.z;
        v.z = 0.0f;
    }
    Quaternionf massFrame = qA * qc;
    if (!m_Actor->IsKinematic())
        m_Actor->SetLinearVelocity(ToKit(v), false);
    if (m_Constraints & kFreezeRotation)
    {
        // The tensor is expressed along the mass frame's axes, so the angular velocity is turned
        // into that frame before components are cleared and turned back afterwards.
        Vector3f w = RotateVectorByQuat(Inverse(massFrame), FromKit(m_Actor->GetAngularVelocity()));
        Vector3f inertia = FromKit(m_Actor->GetMassSpaceInertiaTensor());
        bool changed = false;
        // An axis whose inertia is already 0 was frozen earlier; skipping it avoids setting the
        // angular velocity, and waking the body, on every call.
        if ((m_Constraints & kFreezeRotationX) && inertia.x > 0.0f)
        {
            inertia.x = 0.0f;
            w.x = 0.0f;
            changed = true;
        }
        if ((m_Constraints & kFreezeRotationY) && inertia.y > 0.0f)
        {
            inertia.y = 0.0f;
            w.y = 0.0f;
            changed = true;
        }
        if ((m_Constraints & kFreezeRotationZ) && inertia.z > 0.0f)
        {
            inertia.z = 0.0f;
            w.z = 0.0f;
            changed = true;
        }
        if (changed)
        {
            m_Actor->SetMassSpaceInertiaTensor(ToKit(inertia));
            if (!m_Actor->IsKinematic())
                m_Actor->SetAngularVelocity(ToKit(RotateVectorByQuat(massFrame, w)), true);
        }
    }
    physkit::Pose pose;
    pose.q = ToKit(qA);
    // Goes back from the corrected centre to the actor's origin. With no position axis frozen this
    // gives the pose the actor already had.
    pose.p = ToKit(centre - RotateVectorByQuat(qA, c));
    m_Actor->SetGlobalPose(pose, false);
}

// Applies animation motion once: didApply stops a second use of the same data and is set at the
// end. A kinematic body is moved directly, while a dynamic one gets a matching velocity so that
// collisions still act on it.
void Rigidbody::ApplyRootMotionBuiltin(RootMotionData& data)
{
    if (m_Actor == nullptr || data.didApply)
        return;
    if (m_IsKinematic)
    {
        AutoSync();
        SetPosition(FromKit(m_Actor->GetGlobalPose().p) + data.deltaPosition);
        SetRotation(data.targetRotation);
    }
    else
    {
        Quaternionf rotation = FromKit(m_Actor->GetGlobalPose().q);
        Quaternionf inverse = Inverse(rotation);
        Vector3f local = RotateVectorByQuat(inverse, GetVelocity());
        TimeManager* time = GetTimeManagerPtr();
        // Turns a displacement per frame into a velocity: 0.1 units at an inverse delta time of 50
        // gives 5 units per second. Without a time manager the animation contributes no velocity.
        float invDt = time != nullptr ? time->GetInvDeltaTime() : 0.0f;
        Vector3f motion = RotateVectorByQuat(inverse, data.deltaPosition * invDt);
        // In the body's own frame, x and z come from the animation and y is blended. With
        // gravityWeight 0.25, a current y of -4 and an animated y of 2, the result is -1 + 1.5 =
        // 0.5; a weight of 1 keeps the current y.
        Vector3f blended(motion.x, local.y * data.gravityWeight + motion.y * (1.0f - data.gravityWeight), motion.z);
        if (!m_Actor->IsGravityDisabled() && m_Actor->GetScene() != nullptr)
            AddForce(-FromKit(m_Actor->GetScene()->GetGravity()) * (1.0f - data.gravityWeight), 0);
        SetVelocity(RotateVectorByQuat(rotation, blended));
        MoveRotation(data.targetRotation);
    }
    data.didApply = true;
}

IMPLEMENT_REGISTER_CLASS(Rigidbody)
IMPLEMENT_OBJECT_SERIALIZE(Rigidbody)
