#pragma once
// A simulated body: one dynamic kit actor to which the colliders of its game
// object and of its descendants attach their shapes. It keeps mass, damping,
// gravity, the kinematic switch, interpolation, constraints and the collision
// detection mode, and offers forces, velocities and poses.
//
//   Rigidbody* body = static_cast<Rigidbody*>(AddComponent(*go, TypeOf<Rigidbody>()));
//   body->SetMass(4.0f);                                 // kept in [1e-7, 1e9]
//   body->AddForce(Vector3f(0, 10, 0), 2);               // mode 2: a velocity change
//   Vector3f p = body->GetPosition();                    // syncs transforms first
//
// Main thread only; the actor changes between simulation steps.
#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Core/Containers/IntrusiveList.h"
#include "Runtime/Interfaces/RootMotionData.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

#include <memory>

struct RigidbodyInterpolationInfo;
class Collider;
struct RootMotionData;
class Transform;

enum RigidbodyConstraints : int32_t
{
    kFreezePositionX = 2,
    kFreezePositionY = 4,
    kFreezePositionZ = 8,
    kFreezeRotationX = 16,
    kFreezeRotationY = 32,
    kFreezeRotationZ = 64,
    kFreezePosition = 14,
    kFreezeRotation = 112
};

class Rigidbody : public Orrery::Component
{
    DECLARE_RUNTIME_CLASS(Rigidbody, Orrery::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    Rigidbody(MemLabelId label, ObjectCreationMode mode);
    ~Rigidbody() override;

    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void MainThreadCleanup() override;
    void SupportedMessagesDidChange(uint32_t newMask) override;
    void Deactivate(DeactivateOperation operation) override;

    void SetMass(float mass);
    float GetMass() const { return m_Mass; }
    void SetDrag(float drag);
    float GetDrag() const { return m_Drag; }
    void SetAngularDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetConstraints(int constraints);
    int GetConstraints() const { return m_Constraints; }
    void SetIsKinematic(bool kinematic);
    bool GetIsKinematic() const { return m_IsKinematic; }
    void SetUseGravity(bool use);
    bool GetUseGravity() const { return m_UseGravity; }
    void SetCollisionDetectionMode(int mode);
    int GetCollisionDetectionMode() const { return m_CollisionDetection; }
    void SetDetectCollisions(bool detect);
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    void SetInterpolation(int mode);
    int GetInterpolation() const { return m_Interpolate; }
    void SetInertiaTensor(const Vector3f& tensor);
    void SetInertiaTensorRotation(const Quaternionf& rotation);
    void SetCenterOfMass(const Vector3f& center);
    bool IsSleeping() const;
    void WakeUp();
    void Sleep();

    Vector3f GetVelocity() const;
    void SetVelocity(const Vector3f& velocity);
    Vector3f GetAngularVelocity() const;
    void SetAngularVelocity(const Vector3f& velocity);
    void AddForce(const Vector3f& force, int mode);
    void AddForceAtPosition(const Vector3f& force, const Vector3f& position, int mode);

    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    void ReadPose(Vector3f& position, Quaternionf& rotation) const;
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    void MovePosition(const Vector3f& position);
    void MoveRotation(const Quaternionf& rotation);
    void FetchPoseFromTransform();
    void WritePose(bool setGlobalPose);
    void ApplyConstraints();
    void ApplyRootMotionBuiltin(RootMotionData& data);

    // Attach and release.
    void Create(bool addToScene);
    void UpdateMassDistribution();
    void UpdateSortedBody();
    void UpdateInterpolationNode();
    bool GetKinematicFollowsTransform() const { return m_KinematicFollowsTransform; }

    physkit::Actor* GetActor() const { return m_Actor; }
    // Concave mesh colliders that found this body: the kinematic switch rebuilds them.
    void AddNonConvexMesh(ListNode<Collider>& node);
    size_t GetNonConvexMeshCount() const { return m_NonConvexMeshColliders.size_slow(); }
    bool IsInScene() const { return m_InScene; }
    RigidbodyInterpolationInfo* GetInterpolationInfo() const { return m_InterpolationInfo.get(); }

    // The force conversion of AddForce: mode 2 and 5 scale by mass.
    static void ModeToForceOrImpulse(const Vector3f& value, int mode, float mass, Vector3f& out,
                                     physkit::ForceMode& kitMode);

private:
    void CleanupInternal(bool recreate);
    void UpdateKinematicTarget(const Vector3f* position, const Quaternionf* rotation);
    void WakeupPxActorIfPossible();

    ListNode<Rigidbody> m_SortedNode;
    physkit::Actor* m_Actor;
    float m_Mass;
    float m_Drag;
    float m_AngularDrag;
    bool m_InScene;
    bool m_ImplicitInertiaTensor;
    bool m_ImplicitCenterOfMass;
    bool m_UseGravity;
    bool m_IsKinematic;
    int32_t m_Constraints;
    int32_t m_CollisionDetection;
    int32_t m_AppliedCollisionDetection;
    bool m_DetectCollisions;
    bool m_AppliedDetectCollisions;
    bool m_KinematicFollowsTransform;
    uint8_t m_Interpolate;
    std::unique_ptr<RigidbodyInterpolationInfo> m_InterpolationInfo;
    List<ListNode<Collider>> m_NonConvexMeshColliders;
};

// Whether the transform's pose equals the kit pose to 1e-5.
bool ComparePosesApproximately(const Vector3f& position, const Quaternionf& rotation, const physkit::Pose& pose);
