#pragma once
// A sphere collider: radius m_Radius around the local centre m_Center, scaled
// by the largest component of the object's lossy world scale, so it stays a
// sphere under any scale.
//
//   SphereCollider* ball = static_cast<SphereCollider*>(AddComponent(*go, TypeOf<SphereCollider>()));
//   ball->SetRadius(0.25f);
//   float r = ball->GetScaledRadius(Vector3f(1, 1, 1));
//
// Main thread only.
#include "Runtime/Dynamics/Collider.h"

// The sphere's own values, for measuring without a component.
struct SphereColliderData
{
    float radius = 0.5f;
    Vector3f center = Vector3f(0.0f, 0.0f, 0.0f);
};

class SphereCollider : public Collider
{
    DECLARE_RUNTIME_CLASS(SphereCollider, Collider)
    DECLARE_OBJECT_SERIALIZE()
public:
    SphereCollider(MemLabelId label, ObjectCreationMode mode);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void Create(const Rigidbody* ignoreBody) override;
    void ScaleChanged() override;
    void PoseChanged(bool massChanged) override;
    void GetPositionAndRotation(const Transform& transform, Matrix4x4f& out) const override;
    void FetchPoseFromTransform() override;

    float GetRadius() const { return m_Data.radius; }
    void SetRadius(float radius);
    const Vector3f& GetCenter() const { return m_Data.center; }
    void SetCenter(const Vector3f& center);
    // |radius x the largest |component| of lossy scale x factor|, at least 1e-5.
    float GetScaledRadius(const Vector3f& factor) const;
    Vector3f GetGlobalCenter() const;

    static float GetScaledRadius(const SphereColliderData& sphere, const Vector3f& lossyScale, const Vector3f& factor);

private:
    void UpdateGeometry();

    SphereColliderData m_Data;
};
