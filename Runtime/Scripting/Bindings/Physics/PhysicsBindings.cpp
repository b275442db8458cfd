/*
 * Carries script physics calls to the physics manager and to rigid bodies, and turns native hits
 * and collisions into script data. The raycasts share one path: get the manager, normalise the
 * direction with MakeRay, run the query and, where the script wants the hits, convert them with
 * ToScript. Collisions travel the other way, through ConvertCollision, which registration installs
 * as the converter. The script structs describe managed memory directly, so their field order and
 * sizes must change together with the script classes.
 */
#include "Runtime/Scripting/Bindings/Physics/PhysicsBindings.h"

#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsQuery.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Runtime/Scripting/Bridge/ScriptingClasses.h"
#include "Runtime/Scripting/Bridge/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingBridge.h"

#include <cstring>

namespace physics_bindings
{
typedef ScriptingObjectPtr Obj;
typedef uint8_t Bool;
typedef int32_t I4;
typedef float R4;
typedef void Void;
typedef Vector3f* Vector3Ref;
// The script record: the engine's hit with the collider as its script object.
struct ScriptRaycastHit
{
    Vector3f point;
    Vector3f normal;
    int32_t faceID;
    float distance;
    float u, v;
    ScriptingObjectPtr collider;
};
// On a 64-bit build the script record is 12 + 12 + 4 + 4 + 8 + 8 = 48 bytes without padding. Only
// the total size is compared, so two fields swapped in one record would still pass.
static_assert(sizeof(ScriptRaycastHit) == sizeof(RaycastHit), "the hit is copied as one block");
typedef ScriptRaycastHit* RaycastHitRef;

#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request) Return NativeName Parameters;
#include "Scripts/Engine/Physics/PhysicsInternalCalls.def"
#undef ORRERY_ICALL

const float kMinDirection = 1e-5f;

bool MakeRay(const Vector3f& origin, const Vector3f& direction, Ray& ray)
{
    float length = Magnitude(direction);
    // Written as a negated comparison so that a NaN length is refused too, since comparing with
    // NaN is false. A direction of (0, 0, 2) has length 2 and becomes (0, 0, 1). On failure the
    // ray is left as it was, so callers must test the result before using it.
    if (!(length > kMinDirection))
        return false;
    ray = Ray(origin, direction / length);
    return true;
}

ScriptingObjectPtr WrapperOf(Collider* collider)
{
    return collider != nullptr ? Scripting::ScriptingWrapperFor(collider) : nullptr;
}

// Copies field by field because the collider has to change on the way, from a native pointer to
// its script wrapper; copying the bytes as they are would put the native pointer where the script
// expects a reference.
void ToScript(const RaycastHit& hit, ScriptRaycastHit& out)
{
    out.point = hit.point;
    out.normal = hit.normal;
    out.faceID = hit.faceID;
    out.distance = hit.distance;
    out.u = hit.u;
    out.v = hit.v;
    out.collider = WrapperOf(hit.collider);
}

// A missing native object and one of another type raise the same exception, so the cast below is
// reached only with a Rigidbody.
Rigidbody& BodyReceiver(Obj self)
{
    Object* object = Scripting::GetCachedPtrFromScriptingWrapper(self);
    if (object == nullptr || !object->Is<Rigidbody>())
        Scripting::RaiseNullException("%s", "");
    return *static_cast<Rigidbody*>(object);
}

Void Physics_CUSTOM_INTERNAL_get_gravity(Vector3Ref value)
{
    // Without a manager the default gravity rather than a read through null.
    PhysicsManager* manager = GetPhysicsManagerPtr();
    *value = manager != nullptr ? manager->GetGravity() : Vector3f(0.0f, -9.81f, 0.0f);
}

Void Physics_CUSTOM_INTERNAL_set_gravity(Vector3Ref value)
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->SetGravity(*value);
}

Bool Physics_CUSTOM_INTERNAL_CALL_Internal_RaycastTest(Vector3Ref origin, Vector3Ref direction, R4 maxDistance,
                                                       I4 layerMask, I4 queryTriggerInteraction)
{
    Ray ray;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager == nullptr || !MakeRay(*origin, *direction, ray))
        return 0;
    return manager->GetPhysicsQuery().RaycastTest(ray, maxDistance, layerMask, queryTriggerInteraction) ? 1 : 0;
}

Bool Physics_CUSTOM_INTERNAL_CALL_Internal_Raycast(Vector3Ref origin, Vector3Ref direction, RaycastHitRef hit,
                                                   R4 maxDistance, I4 layerMask, I4 queryTriggerInteraction)
{
    // Cleared before anything can fail, so each path that returns 0 leaves no collider from an
    // earlier call in the script's record. The other fields keep their old contents on a miss.
    hit->collider = nullptr;
    Ray ray;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager == nullptr || !MakeRay(*origin, *direction, ray))
        return 0;
    RaycastHit native;
    if (!manager->GetPhysicsQuery().Raycast(ray, maxDistance, native, layerMask, queryTriggerInteraction))
        return 0;
    // ToScript overwrites u and v as well, so the script's values have to be read before the
    // conversion and put back after it.
    float reservedU = hit->u, reservedV = hit->v;
    ToScript(native, *hit);
    // The two reserved floats keep what the script held.
    hit->u = reservedU;
    hit->v = reservedV;
    return 1;
}

Obj Physics_CUSTOM_INTERNAL_CALL_RaycastAll(Vector3Ref origin, Vector3Ref direction, R4 maxDistance, I4 layerMask,
                                            I4 queryTriggerInteraction)
{
    ScriptingClassPtr klass = scripting_class_from_fullname(kEngineAssemblyName, "OrreryEngine", "RaycastHit");
    Ray ray;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    // No manager or no usable direction gives an array of length 0, not null, which is why the
    // class is looked up before this test.
    if (manager == nullptr || !MakeRay(*origin, *direction, ray))
        return reinterpret_cast<Obj>(scripting_array_new(klass, int(sizeof(ScriptRaycastHit)), 0));
    const dynamic_array<RaycastHit>& hits =
        manager->GetPhysicsQuery().RaycastAll(ray, maxDistance, layerMask, queryTriggerInteraction);
    ScriptingArrayPtr array = scripting_array_new(klass, int(sizeof(ScriptRaycastHit)), hits.size());
    // Each hit is converted straight into its array element. The native u and v reach the script
    // here, as a new array holds no earlier values to keep.
    for (size_t i = 0; i < hits.size(); ++i)
        ToScript(hits[i],
                 *static_cast<ScriptRaycastHit*>(scripting_array_element_ptr(array, i, int(sizeof(ScriptRaycastHit)))));
    return reinterpret_cast<Obj>(array);
}

Void Rigidbody_CUSTOM_INTERNAL_CALL_AddForce(Obj self, Vector3Ref force, I4 mode)
{
    BodyReceiver(self).AddForce(*force, mode);
}

Void Rigidbody_CUSTOM_INTERNAL_get_position(Obj self, Vector3Ref value)
{
    *value = BodyReceiver(self).GetPosition();
}
// The script collision object's layout after the object header, and its point's.
struct ScriptContactPoint
{
    Vector3f point;
    Vector3f normal;
    // The two colliders of a point are stored as instance ids, 0 for none, while the collision
    // object itself holds references.
    int32_t thisCollider;
    int32_t otherCollider;
    float separation;
};
// Two vectors, two ids and a float: 12 + 12 + 4 + 4 + 4 = 36.
static_assert(sizeof(ScriptContactPoint) == 36, "a script contact point is 36 bytes");
struct ScriptCollision
{
    // Reserves the managed object's header, so that casting a new object to this struct puts
    // impulse at byte 16 and the first reference at 16 + 12 + 12 = 40.
    uint8_t header[16];
    Vector3f impulse;
    Vector3f relativeVelocity;
    ScriptingObjectPtr rigidbody;
    ScriptingObjectPtr collider;
    ScriptingArrayPtr contacts;
};

int InstanceIDOf(const Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}

// The collision as its receiving side sees it: the other side's body and
// collider, and normals pointing towards the receiver.
void* ConvertCollision(const Collision& collision)
{
    ScriptingClassPtr klass = scripting_class_from_fullname(kEngineAssemblyName, "OrreryEngine", "Collision");
    ScriptingClassPtr pointClass = scripting_class_from_fullname(kEngineAssemblyName, "OrreryEngine", "ContactPoint");
    // Both classes are needed, so a missing one ends the conversion before anything is allocated.
    if (klass == nullptr || pointClass == nullptr)
        return nullptr;
    // Any non-zero side counts as 1, which keeps both values valid indices into the two-sided
    // arrays: self 0 gives other 1, and self 1 gives other 0.
    const int self = collision.receivingSide != 0 ? 1 : 0, other = 1 - self;
    ScriptCollision* out = reinterpret_cast<ScriptCollision*>(scripting_object_new(klass));
    if (out == nullptr)
        return nullptr;
    out->impulse = collision.impulse;
    // The velocity is negated for side 0 and kept for side 1. The normals below go the opposite
    // way, and the impulse is the same for both sides.
    out->relativeVelocity = self == 0 ? -collision.relativeVelocity : collision.relativeVelocity;
    out->rigidbody = collision.body[other] != nullptr ? Scripting::ScriptingWrapperFor(collision.body[other]) : nullptr;
    out->collider = WrapperOf(collision.collider[other]);
    ScriptingArrayPtr contacts =
        scripting_array_new(pointClass, int(sizeof(ScriptContactPoint)), collision.contacts.size());
    for (size_t i = 0; i < collision.contacts.size(); ++i)
    {
        const ContactPoint& from = collision.contacts[i];
        ScriptContactPoint& to = *static_cast<ScriptContactPoint*>(
            scripting_array_element_ptr(contacts, i, int(sizeof(ScriptContactPoint))));
        to.point = from.point;
        // A native normal of (0, 1, 0) stays so for side 0 and reads as (0, -1, 0) for side 1. The
        // two collider ids below swap by the same index.
        to.normal = self == 0 ? from.normal : -from.normal;
        to.thisCollider = InstanceIDOf(from.collider[self]);
        to.otherCollider = InstanceIDOf(from.collider[other]);
        to.separation = from.separation;
    }
    out->contacts = contacts;
    return out;
}
} // namespace physics_bindings

void RegisterPhysicsBindings()
{
    // Collisions reach scripts through this pointer and not through an internal call, so it is set
    // apart from the list below.
    SetCollisionConverter(&physics_bindings::ConvertCollision);
// The preprocessor builds the name from the entry: class A with member B is registered as
// OrreryEngine.A::B. The Request column is not used here.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)                                           \
    scripting_add_internal_call("OrreryEngine." #Class "::" #Member,                                                   \
                                reinterpret_cast<const void*>(&physics_bindings::NativeName));
#include "Scripts/Engine/Physics/PhysicsInternalCalls.def"
#undef ORRERY_ICALL
}
