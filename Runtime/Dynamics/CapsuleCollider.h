#pragma once
// A capsule collider: a cylinder of m_Height (caps included) and m_Radius
// along the local axis m_Direction (0 X, 1 Y, 2 Z) around m_Center. The
// height scales with the axis's lossy scale, the radius with the larger of
// the other two. The kit's capsules lie along their local X axis, so the
// shape's pose turns X onto the chosen axis.
//
//   CapsuleCollider* body = static_cast<CapsuleCollider*>(AddComponent(*go, TypeOf<CapsuleCollider>()));
//   body->SetHeight(1.8f);
//   float radius, length;  body->GetGlobalExtents(Vector3f(1, 1, 1), radius, length);
//
// Main thread only.
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Math/Quaternion.h"

// The capsule's own values, for measuring without a component.
struct CapsuleColliderData
{
    float radius = 0.5f;
    float height = 2.0f;
    int direction = 1; // 0 X, 1 Y, 2 Z
    Vector3f center = Vector3f(0.0f, 0.0f, 0.0f);
};

class CapsuleCollider : public Collider
{
    DECLARE_RUNTIME_CLASS(CapsuleCollider, Collider)
    DECLARE_OBJECT_SERIALIZE()
public:
    CapsuleCollider(MemLabelId label, ObjectCreationMode mode);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void Create(const Rigidbody* ignoreBody) override;
    void ScaleChanged() override;
    void PoseChanged(bool massChanged) override;
    void GetPositionAndRotation(const Transform& transform, Matrix4x4f& out) const override;
    void FetchPoseFromTransform() override;

    float GetRadius() const { return m_Data.radius; }
    void SetRadius(float radius);
    float GetHeight() const { return m_Data.height; }
    // With a shape, only the cylinder's length follows; the radius stays.
    void SetHeight(float height);
    int GetDirection() const { return m_Data.direction; }
    void SetDirection(int direction);
    const Vector3f& GetCenter() const { return m_Data.center; }
    void SetCenter(const Vector3f& center);
    // (radius, cylinder length) for lossy scale x factor.
    void GetGlobalExtents(const Vector3f& factor, float& radius, float& length) const;
    Vector3f GetGlobalCenter() const;
    // The turn from the kit's X axis onto the capsule's axis.
    Quaternionf GetAxisRotation() const;

    static void GetGlobalExtents(const CapsuleColliderData& capsule, const Vector3f& lossyScale, const Vector3f& factor,
                                 float& radius, float& length);

private:
    void UpdateGeometry(bool radiusToo);

    CapsuleColliderData m_Data;
};
