#pragma once
// The physics module's interface for other modules (meshes, animation,
// particles, the scripting bridge), published by the physics module's
// initialisation with SetIPhysics and withdrawn (null) at its clean-up.
//
//   if (IPhysics* physics = GetIPhysics())
//   {
//       Vector3f gravity;
//       physics->GetGravity(gravity);
//       physics->AutoSyncTransforms();
//   }
//
// Main thread only, like the physics components it reaches.
#include "Runtime/Interfaces/ModuleInterfaces.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct Vector3f;
struct Quaternionf;
class GameObject;
class Collider;
class IPhysicsUserCollect;
class Mesh;
class Matrix4x4f;
class MemoryStream;
namespace Orrery
{
class Component;
}

class IPhysics
{
public:
    // What GetCollisionShapeForCollider describes: type 0 mesh, 1 box, 2 sphere, 3 capsule.
    struct ColliderShape
    {
        Orrery::Component* component;
        int type;
        float position[3];
        float rotation[4];
        float size[3];
        void* mesh;
    };
    struct RigidBodyState
    {
        float position[3];
        float rotation[4];
        float velocity[3];
        float angularVelocity[3];
    };
    // A height field: rows x columns samples, row-major, scaled by heightScale.
    struct HeightFieldDesc
    {
        uint32_t rows;
        uint32_t columns;
        const int16_t* samples;
        float heightScale;
    };

    virtual ~IPhysics() {}
    virtual void OverlapBoxUserCollect(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& rotation,
                                       int layerMask, int queryTriggerInteraction, IPhysicsUserCollect& collector) = 0;
    virtual bool GetCollisionShapeForCollider(Orrery::Component* component, ColliderShape& out) = 0;
    // Every collider of the object and its children; without disabled ones the order is not kept.
    virtual void GetColliderComponentsInChildren(GameObject& gameObject, bool includeInactive, bool includeDisabled,
                                                 std::vector<Collider*>& out) = 0;
    virtual void SetRigidBodyState(Orrery::Component& body, const RigidBodyState& state) = 0;
    virtual void GetRigidBodyState(Orrery::Component& body, RigidBodyState& out) = 0;
    virtual void GetRigidBodyVelocity(Orrery::Component& body, Vector3f& out) = 0;
    // Without a physics manager: the default gravity (0, -9.81, 0).
    virtual void GetGravity(Vector3f& out) = 0;
    virtual bool IsRigidBodyKinematic(Orrery::Component& body) = 0;
    virtual void CapsuleColliderSetHeight(Collider& capsule, float height) = 0;
    // The script collision object of a collision record (the physics manager's
    // Collision); null while no script converter is installed.
    virtual void* ConvertContactToMono(void* collision) = 0;
    virtual int GetColliderMaterialInstanceID(Collider& collider) = 0;
    virtual int GetColliderSharedMeshInstanceID(Collider& meshCollider) = 0;
    // A kit mesh cooked from the mesh's vertices (options: the mesh collider's
    // cooking bits; matrix and transform type scale the vertices); null on failure.
    virtual void* CreateNxMeshFromOrreryMesh(Mesh* mesh, bool convex, int cookingOptions, const Matrix4x4f& matrix,
                                             int transformType, float skinWidth) = 0;
    // The cooked bytes of the mesh; out is emptied when cooking fails.
    virtual bool BakeNxMeshStreamFromOrreryMesh(Mesh* mesh, bool convex, int cookingOptions, bool platformFlag,
                                                std::vector<uint8_t>& out) = 0;
    virtual void GetProfilerStats(void* stats) = 0;
    virtual void ReleaseHeightField(void* heightField) = 0;
    virtual void* CreateNxHeightField(const HeightFieldDesc& desc) = 0;
    // A kit mesh from cooked bytes; null (with an error) when the bytes are damaged.
    virtual void* CreateNxMeshFromNxStream(bool convex, const void* data, size_t length) = 0;
    virtual void ReleaseNxTriangleMesh(void* mesh) = 0;
    virtual void ReleaseNxConvexMesh(void* mesh) = 0;
    virtual void DeleteMemoryStream(MemoryStream* stream) = 0;
    virtual void AutoSyncTransforms() = 0;
    virtual bool GetAutoSyncTransforms() = 0;
    virtual void SetAutoSyncTransforms(bool value, bool) = 0;
};
