#pragma once
// A box collider: size m_Size around the local centre m_Center, scaled by the
// object's lossy world scale (negative components are forced positive with a
// warning in the next step). The sphere and capsule kinds have their own
// files.
//
//   BoxCollider* box = static_cast<BoxCollider*>(AddComponent(*go, TypeOf<BoxCollider>()));
//   box->SetSize(Vector3f(1, 2, 1));
//   Vector3f half = box->GetGlobalExtents(Vector3f::one);
//
// Main thread only.
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"

class BoxCollider : public Collider
{
    DECLARE_RUNTIME_CLASS(BoxCollider, Collider)
    DECLARE_OBJECT_SERIALIZE()
public:
    BoxCollider(MemLabelId label, ObjectCreationMode mode);
    ~BoxCollider() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void SmartReset() override;
    void MainThreadCleanup() override;

    void Create(const Rigidbody* ignoreBody) override;
    void Cleanup() override;
    void ScaleChanged() override;
    void PoseChanged(bool massChanged) override;
    void GetPositionAndRotation(const Transform& transform, Matrix4x4f& out) const override;
    void FetchPoseFromTransform() override;

    const Vector3f& GetSize() const { return m_Size; }
    void SetSize(const Vector3f& size);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    Vector3f GetGlobalExtents(const Vector3f& factor);
    Vector3f GetGlobalCenter() const;

private:
    void UpdateGeometry();

    Vector3f m_Center;
    Vector3f m_Size;
    DeferredWarning m_NegativeScaleWarning;
    DeferredWarning m_StaticBatchWarning;
};
