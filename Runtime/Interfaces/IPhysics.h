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

struct Vector3f;
struct Quaternionf;
class GameObject;
class Collider;
class IPhysicsUserCollect;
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

    virtual ~IPhysics() {}
    virtual void OverlapBoxUserCollect(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& rotation,
                                       int layerMask, int queryTriggerInteraction, IPhysicsUserCollect& collector) = 0;
    virtual bool GetCollisionShapeForCollider(Orrery::Component* component, ColliderShape& out) = 0;
    virtual void SetRigidBodyState(Orrery::Component& body, const RigidBodyState& state) = 0;
    virtual void GetRigidBodyState(Orrery::Component& body, RigidBodyState& out) = 0;
    virtual void GetRigidBodyVelocity(Orrery::Component& body, Vector3f& out) = 0;
    // Without a physics manager: the default gravity (0, -9.81, 0).
    virtual void GetGravity(Vector3f& out) = 0;
    virtual bool IsRigidBodyKinematic(Orrery::Component& body) = 0;
    virtual int GetColliderMaterialInstanceID(Collider& collider) = 0;
    // A kit mesh from cooked bytes; null (with an error) when the bytes are damaged.
    virtual void* CreateNxMeshFromNxStream(bool convex, const void* data, size_t length) = 0;
    virtual void ReleaseNxTriangleMesh(void* mesh) = 0;
    virtual void ReleaseNxConvexMesh(void* mesh) = 0;
    virtual void AutoSyncTransforms() = 0;
    virtual bool GetAutoSyncTransforms() = 0;
    virtual void SetAutoSyncTransforms(bool value, bool) = 0;
};
