/*
 * Supplies do-nothing overrides for the physics interface, so a test class derived from it can be
 * created after overriding just a few calls. It keeps no state: what a setter receives is dropped,
 * and the getters give fixed answers. The override keyword makes a changed signature in IPhysics a
 * compile error here.
 */
#pragma once
// A physics interface that answers every call with nothing, for tests that
// override only the calls they watch:
//
//   class Bodies : public interface_tests::NullPhysics
//   {
//       void GetRigidBodyState(Orrery::Component&, RigidBodyState& out) override { out = state; }
//   };
//   SetIPhysics(&bodies);
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Math/Vector3.h"

namespace interface_tests
{
class NullPhysics : public IPhysics
{
public:
    void OverlapBoxUserCollect(const Vector3f&, const Vector3f&, const Quaternionf&, int, int,
                               IPhysicsUserCollect&) override
    {
    }
    bool GetCollisionShapeForCollider(Orrery::Component*, ColliderShape&) override { return false; }
    void GetColliderComponentsInChildren(GameObject&, bool, bool, std::vector<Collider*>&) override {}
    void SetRigidBodyState(Orrery::Component&, const RigidBodyState&) override {}
    // Leaves the caller's RigidBodyState as it was, so a test that reads it afterwards must fill
    // it first or override this call.
    void GetRigidBodyState(Orrery::Component&, RigidBodyState&) override {}
    // Unlike the state getter above, this one writes its output, so the caller gets a defined
    // zero.
    void GetRigidBodyVelocity(Orrery::Component&, Vector3f& out) override { out = Vector3f(0.0f, 0.0f, 0.0f); }
    // The one answer that is not zero, false or null: gravity pointing down on y.
    void GetGravity(Vector3f& out) override { out = Vector3f(0.0f, -9.81f, 0.0f); }
    bool IsRigidBodyKinematic(Orrery::Component&) override { return false; }
    void CapsuleColliderSetHeight(Collider&, float) override {}
    void* ConvertContactToMono(void*) override { return nullptr; }
    int GetColliderMaterialInstanceID(Collider&) override { return 0; }
    int GetColliderSharedMeshInstanceID(Collider&) override { return 0; }
    void* CreateNxMeshFromOrreryMesh(Mesh*, bool, int, const Matrix4x4f&, int, float) override { return nullptr; }
    bool BakeNxMeshStreamFromOrreryMesh(Mesh*, bool, int, bool, std::vector<uint8_t>&) override { return false; }
    void GetProfilerStats(void*) override {}
    void ReleaseHeightField(void*) override {}
    void* CreateNxHeightField(const HeightFieldDesc&) override { return nullptr; }
    void* CreateNxMeshFromNxStream(bool, const void*, size_t) override { return nullptr; }
    void ReleaseNxTriangleMesh(void*) override {}
    void ReleaseNxConvexMesh(void*) override {}
    void DeleteMemoryStream(MemoryStream*) override {}
    void AutoSyncTransforms() override {}
    // Stays false even after a call of SetAutoSyncTransforms with true.
    bool GetAutoSyncTransforms() override { return false; }
    void SetAutoSyncTransforms(bool, bool) override {}
};
} // namespace interface_tests
