// The physics module: its registration with the module manager and its one
// IPhysics implementation, which forwards to the manager, the components or
// the kit.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/CapsuleCollider.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsQuery.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/SphereCollider.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Modules/ModuleManager.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>
#include <cstring>

namespace physics_module_detail
{
// Writes x, y, z in that order into a plain float array, so out must have room for three floats.
void CopyVector(const Vector3f& v, float* out)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}
// Stores the real part w last, so the identity comes out as 0, 0, 0, 1. GetRigidBodyState and
// SetRigidBodyState both rely on that order. The target needs room for four floats.
void CopyQuaternion(const Quaternionf& q, float* out)
{
    out[0] = q.x;
    out[1] = q.y;
    out[2] = q.z;
    out[3] = q.w;
}

// Walks the hierarchy depth first: the object's own colliders in component order, then each
// child's subtree. It appends without clearing, because the recursion shares one list; the caller
// empties it first.
void CollectColliders(GameObject& gameObject, bool includeInactive, std::vector<Collider*>& out)
{
    // An inactive object ends the walk for its whole subtree, so its children are not looked at
    // either.
    if (!includeInactive && !gameObject.IsActive())
        return;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component& component = gameObject.GetComponentAtIndex(i);
        if (component.Is<Collider>())
            out.push_back(static_cast<Collider*>(&component));
    }
    // Children are reached through the transform, so an object without one adds its own colliders
    // and the walk stops there.
    Transform* transform = gameObject.QueryComponent<Transform>();
    if (transform == nullptr)
        return;
    for (int i = 0; i < transform->GetChildrenCount(); ++i)
        CollectColliders(transform->GetChild(i).GetGameObject(), includeInactive, out);
}

// Keeps no state of its own, so one instance serves the whole process. Component arguments are
// type-checked before each downcast, and a wrong type gives a neutral answer such as zero, false
// or no action.
class PhysicsModule : public IPhysics
{
public:
    void OverlapBoxUserCollect(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& rotation,
                               int layerMask, int queryTriggerInteraction, IPhysicsUserCollect& collector) override
    {
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->GetPhysicsQuery().OverlapBoxUserCollect(center, halfExtents, rotation, layerMask,
                                                             queryTriggerInteraction, collector);
    }

    // Describes a collider as a primitive or mesh in world space. The type written is 0 for a
    // mesh, 1 for a box, 2 for a sphere and 3 for a capsule. For the primitives size is the full
    // size, while for a mesh it is the scale to apply to the mesh. Every false return comes before
    // the first write, so out then keeps its old contents.
    bool GetCollisionShapeForCollider(Component* component, ColliderShape& out) override
    {
        if (component == nullptr)
            return false;
        Transform* transform = component->QueryComponent<Transform>();
        if (transform == nullptr)
            return false;
        if (component->Is<MeshCollider>())
        {
            // GetSharedMesh yields an instance ID, which the PPtr resolves to the object. A
            // collider with no mesh to resolve has no description.
            Mesh* mesh = PPtr<Mesh>(static_cast<MeshCollider&>(*component).GetSharedMesh());
            if (mesh == nullptr)
                return false;
            // Only the diagonal of the world scale matrix is passed on, as size has three numbers.
            // Any skew held in the other elements is left out.
            Matrix3x3f scale = transform->GetWorldScale();
            out.component = component;
            out.type = 0;
            CopyVector(transform->GetPosition(), out.position);
            CopyQuaternion(transform->GetRotation(), out.rotation);
            CopyVector(Vector3f(scale.Get(0, 0), scale.Get(1, 1), scale.Get(2, 2)), out.size);
            out.mesh = mesh;
            return true;
        }
        if (component->Is<SphereCollider>())
        {
            SphereCollider& sphere = static_cast<SphereCollider&>(*component);
            // The description wants a full size, so the radius is doubled: a scaled radius of 0.5
            // gives a size of 1 on all three axes.
            const float diameter = sphere.GetScaledRadius(Vector3f(1.0f, 1.0f, 1.0f)) * 2.0f;
            out.component = component;
            out.type = 2;
            CopyVector(sphere.GetGlobalCenter(), out.position);
            CopyQuaternion(transform->GetRotation(), out.rotation);
            CopyVector(Vector3f(diameter, diameter, diameter), out.size);
            out.mesh = nullptr;
            return true;
        }
        if (component->Is<CapsuleCollider>())
        {
            CapsuleCollider& capsule = static_cast<CapsuleCollider&>(*component);
            float r = 0.0f, h = 0.0f;
            capsule.GetGlobalExtents(Vector3f(1.0f, 1.0f, 1.0f), r, h);
            // The description's capsule stands along Y.
            const float q = std::sqrt(0.5f);
            // Turns the Y axis onto the capsule's own axis. For direction 0 the quaternion is -90
            // degrees about Z, which takes +Y to +X; for direction 2 it is +90 degrees about X,
            // which takes +Y to +Z. Any other direction keeps the identity.
            Quaternionf axis = Quaternionf::identity();
            if (capsule.GetDirection() == 0)
                axis = Quaternionf(0.0f, 0.0f, -q, q);
            else if (capsule.GetDirection() == 2)
                axis = Quaternionf(q, 0.0f, 0.0f, q);
            out.component = component;
            out.type = 3;
            CopyVector(capsule.GetGlobalCenter(), out.position);
            // The axis turn stands on the right so that it applies first, in the collider's local
            // space, and the object's rotation follows. Swapping the factors would tilt the
            // capsule wrongly on rotated objects.
            CopyQuaternion(transform->GetRotation() * axis, out.rotation);
            // The two round caps add one radius at each end: r = 0.5 and h = 1 give a size of (1,
            // 2, 1).
            CopyVector(Vector3f(2.0f * r, h + 2.0f * r, 2.0f * r), out.size);
            out.mesh = nullptr;
            return true;
        }
        // Terrain and controllers have no description here.
        if (!component->Is<BoxCollider>())
            return false;
        BoxCollider& box = static_cast<BoxCollider&>(*component);
        out.component = component;
        out.type = 1;
        CopyVector(box.GetGlobalCenter(), out.position);
        CopyQuaternion(transform->GetRotation(), out.rotation);
        // The box reports half sizes, hence the doubling to match the full sizes used for the
        // other primitives.
        CopyVector(box.GetGlobalExtents(Vector3f(1.0f, 1.0f, 1.0f)) * 2.0f, out.size);
        out.mesh = nullptr;
        return true;
    }

    // Replaces the contents of out. With includeDisabled false the order of the result is not the
    // hierarchy order, because removal swaps elements.
    void GetColliderComponentsInChildren(GameObject& gameObject, bool includeInactive, bool includeDisabled,
                                         std::vector<Collider*>& out) override
    {
        out.clear();
        CollectColliders(gameObject, includeInactive, out);
        if (includeDisabled)
            return;
        // Disabled ones leave by moving the last element into their place.
        for (size_t i = 0; i < out.size();)
        {
            // The index advances only past an element that stays. After a removal the slot holds
            // the former last element, which has not been tested yet. With A, B, C and B disabled,
            // C moves to index 1 and is tested there next. If the disabled one is last, it is
            // copied onto itself and popped.
            if (out[i]->GetEnabled())
            {
                ++i;
                continue;
            }
            out[i] = out.back();
            out.pop_back();
        }
    }

    // Goes through the body's own setters, pose first and then both velocities. A component that
    // is not a rigidbody is ignored without a report.
    void SetRigidBodyState(Component& component, const RigidBodyState& state) override
    {
        if (!component.Is<Rigidbody>())
            return;
        Rigidbody& body = static_cast<Rigidbody&>(component);
        body.SetPosition(Vector3f(state.position[0], state.position[1], state.position[2]));
        body.SetRotation(Quaternionf(state.rotation[0], state.rotation[1], state.rotation[2], state.rotation[3]));
        body.SetVelocity(Vector3f(state.velocity[0], state.velocity[1], state.velocity[2]));
        body.SetAngularVelocity(Vector3f(state.angularVelocity[0], state.angularVelocity[1], state.angularVelocity[2]));
    }

    void GetRigidBodyState(Component& component, RigidBodyState& out) override
    {
        // Clearing the record and setting w to 1 first gives callers a valid identity rotation and
        // zero velocities even when the component is not a rigidbody.
        std::memset(&out, 0, sizeof(out));
        out.rotation[3] = 1.0f;
        if (!component.Is<Rigidbody>())
            return;
        Rigidbody& body = static_cast<Rigidbody&>(component);
        CopyVector(body.GetPosition(), out.position);
        CopyQuaternion(body.GetRotation(), out.rotation);
        CopyVector(body.GetVelocity(), out.velocity);
        CopyVector(body.GetAngularVelocity(), out.angularVelocity);
    }

    void GetRigidBodyVelocity(Component& component, Vector3f& out) override
    {
        out = component.Is<Rigidbody>() ? static_cast<Rigidbody&>(component).GetVelocity() : Vector3f(0, 0, 0);
    }

    void GetGravity(Vector3f& out) override
    {
        // Without a manager the default gravity, rather than reading a missing one.
        PhysicsManager* manager = GetPhysicsManagerPtr();
        out = manager != nullptr ? manager->GetGravity() : Vector3f(0.0f, -9.81f, 0.0f);
    }

    bool IsRigidBodyKinematic(Component& component) override
    {
        return component.Is<Rigidbody>() && static_cast<Rigidbody&>(component).GetIsKinematic();
    }

    void CapsuleColliderSetHeight(Collider& capsule, float height) override
    {
        if (capsule.Is<CapsuleCollider>())
            static_cast<CapsuleCollider&>(capsule).SetHeight(height);
    }

    // The pointer must come from a Collision record, since the cast from void cannot be checked.
    // Until the scripting bindings install a converter the result is null.
    void* ConvertContactToMono(void* collision) override
    {
        CollisionConverter converter = GetCollisionConverter();
        return converter != nullptr && collision != nullptr ? converter(*static_cast<Collision*>(collision)) : nullptr;
    }

    int GetColliderMaterialInstanceID(Collider& collider) override { return collider.GetMaterial(); }

    int GetColliderSharedMeshInstanceID(Collider& collider) override
    {
        return collider.Is<MeshCollider>() ? static_cast<MeshCollider&>(collider).GetSharedMesh() : 0;
    }

    void* CreateNxMeshFromOrreryMesh(Mesh* mesh, bool convex, int options, const Matrix4x4f& matrix,
                                     int transformType, float skinWidth) override
    {
        return CreatePxMeshFromOrreryMesh(mesh, convex, options, matrix, transformType, skinWidth);
    }

    bool BakeNxMeshStreamFromOrreryMesh(Mesh* mesh, bool convex, int options, bool platformFlag,
                                        std::vector<uint8_t>& out) override
    {
        return BakePxMeshStreamFromOrreryMesh(mesh, convex, options, platformFlag, out);
    }

    void GetProfilerStats(void*) override {}

    // The pointer must be one that CreateNxHeightField returned, because the type is lost in the
    // void pointer.
    void ReleaseHeightField(void* heightField) override
    {
        if (heightField != nullptr)
            static_cast<physkit::HeightField*>(heightField)->Release();
    }

    void* CreateNxHeightField(const HeightFieldDesc& desc) override
    {
        physkit::Physics* physics = GetDynamicsSDK();
        return physics != nullptr ? physics->CreateHeightField(desc.rows, desc.columns, desc.samples, desc.heightScale)
                                  : nullptr;
    }

    // Takes ownership of the stream; null is allowed, as delete ignores it.
    void DeleteMemoryStream(MemoryStream* stream) override { delete stream; }

    // The convex flag must match how the data was cooked, and the caller must remember it: the
    // result goes back through ReleaseNxConvexMesh if it was set and through ReleaseNxTriangleMesh
    // otherwise.
    void* CreateNxMeshFromNxStream(bool convex, const void* data, size_t length) override
    {
        physkit::Physics* physics = GetDynamicsSDK();
        if (physics == nullptr || data == nullptr)
            return nullptr;
        if (convex)
            return physics->CreateConvexMesh(data, length);
        return physics->CreateTriangleMesh(data, length);
    }

    void ReleaseNxTriangleMesh(void* mesh) override
    {
        if (mesh != nullptr)
            static_cast<physkit::TriangleMesh*>(mesh)->Release();
    }

    void ReleaseNxConvexMesh(void* mesh) override
    {
        if (mesh != nullptr)
            static_cast<physkit::ConvexMesh*>(mesh)->Release();
    }

    void AutoSyncTransforms() override
    {
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->AutoSyncTransforms();
    }

    bool GetAutoSyncTransforms() override
    {
        PhysicsManager* manager = GetPhysicsManagerPtr();
        return manager != nullptr && manager->GetAutoSyncTransforms();
    }

    // The second argument has no effect here.
    void SetAutoSyncTransforms(bool value, bool) override
    {
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->SetAutoSyncTransforms(value);
    }
};

PhysicsModule* s_Module = nullptr;

void InitializeModule_Physics()
{
    // A repeated initialisation keeps the existing instance and just publishes it again.
    if (s_Module == nullptr)
        s_Module = ORRERY_NEW(PhysicsModule, kMemPhysics)();
    SetIPhysics(s_Module);
    PhysicsManager::InstallPlayerLoopSteps();
}

void CleanupModule_Physics()
{
    // Undoes the set-up in reverse: the player-loop steps go first, then the interface is
    // withdrawn, and only then is the instance deleted, so the published pointer does not outlive
    // the object.
    PhysicsManager::RemovePlayerLoopSteps();
    SetIPhysics(nullptr);
    if (s_Module != nullptr)
        ORRERY_DELETE(s_Module, kMemPhysics);
}

// The script internal calls are registered by the bindings.
void RegisterModuleICalls_Physics() {}
} // namespace physics_module_detail

// Only stores the callbacks; the interface and the loop steps come into being when the module
// manager runs the initialise callback.
void RegisterModule_Physics()
{
    ModuleManager& manager = ModuleManager::Get();
    manager.GetRegisterInternalCallsCallbacks().Register(physics_module_detail::RegisterModuleICalls_Physics);
    manager.GetModuleInitializeCallbacks().Register(physics_module_detail::InitializeModule_Physics);
    manager.GetModuleCleanupCallbacks().Register(physics_module_detail::CleanupModule_Physics);
}
ORRERY_REGISTER_STATIC_MODULE(Physics)
