#pragma once
// The base of every collider: owns at most one kit shape, attached to the
// actor of the nearest active Rigidbody on its game object or an ancestor, or
// to a static actor of its own. It keeps the shape's filter data (layer, its
// own address, contact-report requests, pair bits), its trigger flag and its
// pose in step with the transform; the kinds supply the geometry.
//
//   BoxCollider* box = ...;                       // a kind (BoxCollider.h)
//   box->SetIsTrigger(true);                      // in place
//   box->IgnoreCollision(other, true);            // one-sided: this collider is asked
//   AABB bounds = box->GetBounds();               // syncs transforms first
//
// Main thread only, between simulation steps.
#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

#include <vector>

class Rigidbody;
class Transform;

class Collider : public Orrery::Component
{
    DECLARE_RUNTIME_CLASS(Collider, Orrery::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    Collider(MemLabelId label, ObjectCreationMode mode);
    ~Collider() override;

    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void SupportedMessagesDidChange(uint32_t newMask) override;
    void Deactivate(DeactivateOperation operation) override;
    bool HasEnabled() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    void SetEnabled(bool enabled) override;

    virtual bool SupportsMaterial() const { return true; }
    virtual bool SupportsTrigger() const { return true; }
    virtual void SetIsTrigger(bool trigger);
    virtual bool GetIsTrigger() const { return m_IsTrigger; }
    virtual Rigidbody* GetRigidbody() const;
    virtual AABB GetBounds();
    virtual void Create(const Rigidbody* ignoreBody) = 0;
    virtual void Cleanup();
    virtual void ReCreate();
    virtual void CreatePhysXObjIfNeeded();
    virtual void ParentingChanged();
    virtual void ScaleChanged() {}
    virtual void PoseChanged(bool /*massChanged*/) {}
    virtual void TRSChanged(bool poseChanged, bool scaleChanged, bool massChanged);
    virtual void GetPositionAndRotation(const Transform& transform, Matrix4x4f& out) const;
    virtual void FetchPoseFromTransform();

    void CreateWithoutIgnoreAttach();
    void RecreateCollider(const Rigidbody* ignoreBody);
    void SetupLayer();
    void SetDisableCollision(bool disable);
    void SetCCDMode(int mode);
    void IgnoreCollision(Collider& other, bool ignore);
    bool ShouldIgnoreCollision(const Collider& other) const;
    void RigidbodyMassDistributionChanged();
    int GetMaterial() const { return m_Material.GetInstanceID(); }
    void SetMaterial(const PPtr<Object>& material);
    float GetContactOffset() const { return m_ContactOffset; }

    physkit::Shape* GetShape() const { return m_Shape; }
    Rigidbody* FindNewAttachedRigidbody(const Rigidbody* ignoreBody) const;
    bool GetRelativePositionAndRotation(const Transform& bodyTransform, Matrix4x4f& out) const;

    static Collider* WordsToPointer(uint32_t low, uint32_t high);
    // The contact-report bits of word 0 for a supported-message mask.
    static uint32_t ContactReportBits(uint32_t supportedMessages);

protected:
    // The common half of every kind's Create: attach the geometry.
    void FinalizeCreate(const physkit::Geometry& geometry, const Rigidbody* ignoreBody);
    void FetchPoseFromTransformUtility(const Vector3f& center);
    void GetPositionAndRotationUtility(const Transform& transform, const Vector3f& center, Matrix4x4f& out) const;
    // The pattern every kind's PoseChanged follows.
    void PoseChangedUtility(bool massChanged);

    PPtr<Object> m_Material;
    physkit::Shape* m_Shape;
    bool m_IsTrigger;
    bool m_Enabled;
    std::vector<Collider*> m_IgnoredColliders; // sorted by address
    float m_ContactOffset;
    bool m_HasTransformInterest;

private:
    void CreateShapeInternal(const physkit::Geometry& geometry, physkit::Actor& actor, int detectionMode,
                             bool disableCollision);
    void ApplyShapeFlags();
};

// Sets the shape's local pose to the matrix's rotation and translation; wakes
// a dynamic, non-kinematic actor in a scene.
void SetShapeLocalPoseAndWakeUpActor(physkit::Shape& shape, physkit::Actor& actor, const Matrix4x4f& matrix);
