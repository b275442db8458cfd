#pragma once
// A collider that is never simulated: it owns a kinematic capsule controller
// of the kit (Platform/PhysicsKit/CharacterKit.h) that sweeps through the
// scene when moved, slides along obstacles, climbs steps up to the step
// offset and reports what it hit with "OnControllerColliderHit". Root motion
// ("OnAnimatorMoveBuiltin") moves it with its own gravity.
//
//   CharacterController* cc = static_cast<CharacterController*>(AddComponent(*go, TypeOf<CharacterController>()));
//   uint32_t flags = cc->Move(Vector3f(0.1f, -0.01f, 0));   // 1 sides, 2 above, 4 below
//   bool grounded = cc->IsGrounded();
//
// Main thread only, between simulation steps.
#include "Platform/PhysicsKit/CharacterKit.h"
#include "Runtime/Dynamics/Collider.h"

#include <vector>

struct RootMotionData;

// The kit's query pre-filter for one controller's sweeps.
class ControllerContactFilter : public physkit::QueryFilterCallback
{
public:
    physkit::QueryHitType PreFilter(const physkit::FilterData& queryData, const physkit::Shape& shape,
                                    const physkit::Actor& actor) override;
    physkit::Shape* shape = nullptr; // the controller's own
};

// One hit of a move, as the scripts get it.
struct ControllerColliderHitData
{
    Collider* controller = nullptr;
    Collider* collider = nullptr;
    Vector3f point;
    Vector3f normal;
    Vector3f moveDirection;
    float moveLength = 0.0f;
    bool push = false;
};

class CharacterController : public Collider
{
    DECLARE_RUNTIME_CLASS(CharacterController, Collider)
    DECLARE_OBJECT_SERIALIZE()
public:
    CharacterController(MemLabelId label, ObjectCreationMode mode);
    ~CharacterController() override;

    static void InitializeClass();
    // The one kit controller manager, made and released with the physics scene.
    static void CreateControllerManager(physkit::Physics& physics, physkit::Scene& scene);
    static void CleanupControllerManager();
    static physkit::ControllerManager* GetControllerManager();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void SmartReset() override;
    void SetIsTrigger(bool trigger) override;
    AABB GetBounds() override;
    Rigidbody* GetRigidbody() const override { return nullptr; }
    void Create(const Rigidbody* ignoreBody) override;
    void Cleanup() override;
    void ParentingChanged() override {}
    void ScaleChanged() override;
    void PoseChanged(bool massChanged) override;

    uint32_t Move(const Vector3f& motion);
    void ApplyRootMotionBuiltin(RootMotionData& data);
    bool ArePropertiesValidExplainErrors();

    // (radius, cylinder length) at the object's lossy world scale.
    void GetGlobalExtents(float& radius, float& length) const;
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    float GetHeight() const { return m_Height; }
    void SetHeight(float height);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    float GetSlopeLimit() const { return m_SlopeLimit; }
    void SetSlopeLimit(float degrees) { m_SlopeLimit = degrees; }
    float GetStepOffset() const { return m_StepOffset; }
    void SetStepOffset(float offset) { m_StepOffset = offset; }
    float GetSkinWidth() const { return m_SkinWidth; }
    void SetSkinWidth(float width) { m_SkinWidth = width; }
    float GetMinMoveDistance() const { return m_MinMoveDistance; }
    void SetMinMoveDistance(float distance) { m_MinMoveDistance = distance; }
    bool GetDetectCollisions() const { return m_ControllerDetectCollisions; }
    void SetDetectCollisions(bool detect);

    uint32_t GetCollisionFlags() const { return m_CollisionFlags; }
    bool IsGrounded() const { return (m_CollisionFlags & physkit::kControllerCollisionDown) != 0; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    float GetFallSpeed() const { return m_FallSpeed; }
    physkit::Controller* GetKitController() const { return m_KitController; }

private:
    Vector3f GlobalCenter() const;
    void ApplyExtents();

    physkit::Controller* m_KitController;
    ControllerContactFilter m_ControllerShapeFilter;
    float m_MinMoveDistance;
    float m_SkinWidth;
    float m_SlopeLimit;
    float m_StepOffset;
    float m_Height;
    float m_Radius;
    Vector3f m_Center;
    bool m_ControllerDetectCollisions;
    float m_FallSpeed;
    Vector3f m_Velocity;
    uint32_t m_CollisionFlags;
    double m_LastMoveTime;
};

// Hit records of every controller's move in progress.
class ControllerHitReport : public physkit::UserControllerHitReport
{
public:
    struct RecordedControllerColliderHit
    {
        Collider* collider = nullptr;
        Vector3f point;
        Vector3f normal;
        Vector3f moveDirection;
        float moveLength = 0.0f;
    };
    void OnShapeHit(const physkit::ControllerShapeHit& hit) override;
    void OnControllerHit(const physkit::ControllersHit& hit) override;
    void OnObstacleHit(const physkit::ControllerHit&) override {}
    // Takes the records out; the list is empty afterwards.
    std::vector<RecordedControllerColliderHit> Take();

private:
    void Record(const physkit::ControllerHit& hit, Collider* collider);
    std::vector<RecordedControllerColliderHit> m_Hits;
};
extern ControllerHitReport gControllerHitReport;

// Whether two controllers block each other: the layer matrix and ignore pairs.
class ControllerFilterCallback : public physkit::ControllerFilterCallback
{
public:
    bool Filter(const physkit::Controller& a, const physkit::Controller& b) override;
};
extern ControllerFilterCallback gControllerFilterCallback;

// The scripting layer turns a hit into its managed ControllerColliderHit.
typedef void* (*ControllerHitConverter)(const ControllerColliderHitData& hit);
void SetControllerHitConverter(ControllerHitConverter converter);
ControllerHitConverter GetControllerHitConverter();
