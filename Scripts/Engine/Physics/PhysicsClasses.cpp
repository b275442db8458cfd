/*
 * Carries script-side physics calls over to native functions and publishes the physics types to
 * the script runtime. Vectors, rays and hit records arrive by value or reference and cross the
 * boundary as pointers, and enums cross as plain 32-bit integers. The shorter ray queries only
 * fill in defaults and end in one of three full forms: a yes/no test, a query that fills one hit
 * record, or a query that returns an array. The binding slots generated at the top are the state
 * these calls share. The registration function at the end ties the C++ members to their managed
 * names, where many of them become overloads of one name.
 */
#include "Scripts/Engine/Physics/PhysicsClasses.h"

#include "corvid/ClassBuilder.h"
#include "corvid/InternalCall.h"
#include "corvid/corvid.h"

#include <cmath>

// The managed half of every physics internal call: one binding slot per line,
// resolved by its request text on first use.
namespace physics_icalls
{
// These short names let a binding's signature be written compactly. They set the exact types of
// the native function pointers, so changing one changes how arguments are passed in each binding
// that uses it.
typedef corvid::Object* Obj;
// One byte wide rather than a C++ bool, which is why the query wrappers compare the result with 0.
typedef uint8_t Bool;
typedef int32_t I4;
typedef float R4;
typedef void Void;
typedef OrreryEngine::Vector3* Vector3Ref;
typedef OrreryEngine::RaycastHit* RaycastHitRef;
// Return and Parameters are joined into a function pointer type. Parameters must carry its own
// parentheses, which also keep its commas from splitting the macro argument: Bool with (Obj, I4)
// gives Bool(*)(Obj, I4). Class and Member are accepted but unused in this expansion.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)                                           \
    corvid::InternalCall<Return(*) Parameters> NativeName{Request};
#include "Scripts/Engine/Physics/PhysicsInternalCalls.def"
#undef ORRERY_ICALL
} // namespace physics_icalls

// Expands to the typed function pointer, so the argument list follows the macro directly at the
// call site.
#define PHYSICS_ICALL(NativeName) physics_icalls::NativeName.Get()

namespace OrreryEngine
{
namespace physics_classes_detail
{
// Default distance for the overloads that take none, so the ray has no length limit.
constexpr float kInfinity = INFINITY;
constexpr QueryTriggerInteraction kUseGlobal = QueryTriggerInteraction::UseGlobal;
// As bits, -5 is ...11111011, which is ~(1 << 2): only bit 2 is clear.
constexpr int32_t kLayers = Physics::kDefaultRaycastLayers;
} // namespace physics_classes_detail

using namespace physics_classes_detail;

// Same managed name as the two-argument form, with ForceMode::Force (0) filled in.
void Rigidbody::AddForce(Vector3 force)
{
    AddForceMode(force, ForceMode::Force);
}
// The native side gets the address of this by-value copy, which is valid only until the call
// returns. The mode crosses as its raw number, for example 5 for Acceleration, so the enum's
// values are part of the native contract and can't be renumbered freely.
void Rigidbody::AddForceMode(Vector3 force, ForceMode mode)
{
    PHYSICS_ICALL(Rigidbody_CUSTOM_INTERNAL_CALL_AddForce)(this, &force, int32_t(mode));
}
// The native function returns nothing useful by value. It writes the position through the pointer
// to the local, which is then returned.
Vector3 Rigidbody::get_position()
{
    Vector3 value;
    PHYSICS_ICALL(Rigidbody_CUSTOM_INTERNAL_get_position)(this, &value);
    return value;
}

Vector3 Physics::get_gravity()
{
    Vector3 value;
    PHYSICS_ICALL(Physics_CUSTOM_INTERNAL_get_gravity)(&value);
    return value;
}
void Physics::set_gravity(Vector3 value)
{
    PHYSICS_ICALL(Physics_CUSTOM_INTERNAL_set_gravity)(&value);
}

// End point of the overloads without a hit record. Both vectors are passed by address, and the
// byte that comes back becomes a bool through the comparison with 0.
bool Physics::Internal_RaycastTest(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask,
                                   QueryTriggerInteraction queryTriggerInteraction)
{
    return PHYSICS_ICALL(Physics_CUSTOM_INTERNAL_CALL_Internal_RaycastTest)(&origin, &direction, maxDistance, layerMask,
                                                                            int32_t(queryTriggerInteraction)) != 0;
}
// The caller's record goes straight to the native query. Nothing here clears it before or after,
// so read it only when the result is true.
bool Physics::Internal_Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance, int32_t layerMask,
                               QueryTriggerInteraction queryTriggerInteraction)
{
    return PHYSICS_ICALL(Physics_CUSTOM_INTERNAL_CALL_Internal_Raycast)(
               &origin, &direction, &hit, maxDistance, layerMask, int32_t(queryTriggerInteraction)) != 0;
}
// End point of the RaycastAll overloads. The static_cast makes no runtime type check, so it relies
// on the binding returning an array object; a null result stays null.
corvid::Array* Physics::RaycastAllFull(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask,
                                       QueryTriggerInteraction queryTriggerInteraction)
{
    return static_cast<corvid::Array*>(PHYSICS_ICALL(Physics_CUSTOM_INTERNAL_CALL_RaycastAll)(
        &origin, &direction, maxDistance, layerMask, int32_t(queryTriggerInteraction)));
}

// The digit in these names is the number of arguments. Separate C++ names let &Physics::Raycast2
// and the like each pick out one function for registration, where all of them become "Raycast".
bool Physics::Raycast2(Vector3 o, Vector3 d)
{
    return Internal_RaycastTest(o, d, kInfinity, kLayers, kUseGlobal);
}
// The third argument is a distance, not a layer mask. An int passed here converts silently to
// float, so Raycast3(o, d, -5) would ask for a distance of -5. A mask needs the four-argument
// form.
bool Physics::Raycast3(Vector3 o, Vector3 d, float m)
{
    return Internal_RaycastTest(o, d, m, kLayers, kUseGlobal);
}
bool Physics::Raycast4(Vector3 o, Vector3 d, float m, int32_t l)
{
    return Internal_RaycastTest(o, d, m, l, kUseGlobal);
}
bool Physics::Raycast5(Vector3 o, Vector3 d, float m, int32_t l, QueryTriggerInteraction q)
{
    return Internal_RaycastTest(o, d, m, l, q);
}
// From here the overloads take a hit record and go through Internal_Raycast instead of the plain
// test.
bool Physics::RaycastHit3(Vector3 o, Vector3 d, RaycastHit& h)
{
    return Internal_Raycast(o, d, h, kInfinity, kLayers, kUseGlobal);
}
bool Physics::RaycastHit4(Vector3 o, Vector3 d, RaycastHit& h, float m)
{
    return Internal_Raycast(o, d, h, m, kLayers, kUseGlobal);
}
bool Physics::RaycastHit5(Vector3 o, Vector3 d, RaycastHit& h, float m, int32_t l)
{
    return Internal_Raycast(o, d, h, m, l, kUseGlobal);
}
bool Physics::RaycastHitFull(Vector3 o, Vector3 d, RaycastHit& h, float m, int32_t l, QueryTriggerInteraction q)
{
    return Internal_Raycast(o, d, h, m, l, q);
}
// The Ray forms unpack origin and direction and pass both on unchanged, with the same defaults as
// the two-vector forms.
bool Physics::RaycastRay1(Ray r)
{
    return Internal_RaycastTest(r.origin, r.direction, kInfinity, kLayers, kUseGlobal);
}
bool Physics::RaycastRay2(Ray r, float m)
{
    return Internal_RaycastTest(r.origin, r.direction, m, kLayers, kUseGlobal);
}
bool Physics::RaycastRay3(Ray r, float m, int32_t l)
{
    return Internal_RaycastTest(r.origin, r.direction, m, l, kUseGlobal);
}
bool Physics::RaycastRay4(Ray r, float m, int32_t l, QueryTriggerInteraction q)
{
    return Internal_RaycastTest(r.origin, r.direction, m, l, q);
}
bool Physics::RaycastRayHit2(Ray r, RaycastHit& h)
{
    return Internal_Raycast(r.origin, r.direction, h, kInfinity, kLayers, kUseGlobal);
}
bool Physics::RaycastRayHit3(Ray r, RaycastHit& h, float m)
{
    return Internal_Raycast(r.origin, r.direction, h, m, kLayers, kUseGlobal);
}
bool Physics::RaycastRayHit4(Ray r, RaycastHit& h, float m, int32_t l)
{
    return Internal_Raycast(r.origin, r.direction, h, m, l, kUseGlobal);
}
bool Physics::RaycastRayHit5(Ray r, RaycastHit& h, float m, int32_t l, QueryTriggerInteraction q)
{
    return Internal_Raycast(r.origin, r.direction, h, m, l, q);
}
// The RaycastAll family follows the same pattern of defaults, but calls RaycastAllFull rather than
// either bool query.
corvid::Array* Physics::RaycastAllRay1(Ray r)
{
    return RaycastAllFull(r.origin, r.direction, kInfinity, kLayers, kUseGlobal);
}
corvid::Array* Physics::RaycastAllRay2(Ray r, float m)
{
    return RaycastAllFull(r.origin, r.direction, m, kLayers, kUseGlobal);
}
corvid::Array* Physics::RaycastAllRay3(Ray r, float m, int32_t l)
{
    return RaycastAllFull(r.origin, r.direction, m, l, kUseGlobal);
}
corvid::Array* Physics::RaycastAllRay4(Ray r, float m, int32_t l, QueryTriggerInteraction q)
{
    return RaycastAllFull(r.origin, r.direction, m, l, q);
}
corvid::Array* Physics::RaycastAll2(Vector3 o, Vector3 d)
{
    return RaycastAllFull(o, d, kInfinity, kLayers, kUseGlobal);
}
corvid::Array* Physics::RaycastAll3(Vector3 o, Vector3 d, float m)
{
    return RaycastAllFull(o, d, m, kLayers, kUseGlobal);
}
corvid::Array* Physics::RaycastAll4(Vector3 o, Vector3 d, float m, int32_t l)
{
    return RaycastAllFull(o, d, m, l, kUseGlobal);
}
} // namespace OrreryEngine

// Registers the types one after another and returns true only if none was refused. After the first
// failure, && skips the remaining registrations, while types already registered stay so, since
// nothing is undone here.
bool RegisterEnginePhysicsClasses(corvid::Image* image)
{
    using namespace OrreryEngine;
    using namespace corvid;
    const char* ns = "OrreryEngine";
    bool ok = CORVID_CLASS(image, QueryTriggerInteraction, ns, "QueryTriggerInteraction").Register() != nullptr;
    ok = ok && CORVID_CLASS(image, ForceMode, ns, "ForceMode").Register() != nullptr;
    // Collider goes ahead of BoxCollider, which names it as its parent. Component is also named as
    // a parent but isn't registered in this function.
    ok = ok && CORVID_CLASS(image, Collider, ns, "Collider").Parent<Component>().Register() != nullptr;
    ok = ok && CORVID_CLASS(image, BoxCollider, ns, "BoxCollider").Parent<Collider>().Sealed().Register() != nullptr;
    // Both C++ methods are published as "AddForce", and the ForceMode parameter tells the
    // overloads apart.
    ok = ok && CORVID_CLASS(image, Rigidbody, ns, "Rigidbody")
                       .Parent<Component>()
                       .Sealed()
                       .Method<&Rigidbody::AddForce>("AddForce")
                       .Method<&Rigidbody::AddForceMode>("AddForce")
                       .Method<&Rigidbody::get_position>("get_position")
                       .Register() != nullptr;
    // All six fields are described, including m_FaceID and m_UV, which get no getter. Their sizes
    // give the 48 bytes the native query writes: 12 + 12 + 4 + 4 + 8, then an 8-byte collider
    // pointer at offset 40. Adding or reordering a field breaks that layout.
    ok = ok && CORVID_CLASS(image, RaycastHit, ns, "RaycastHit")
                       .Field("m_Point", &RaycastHit::m_Point, kFieldPrivate)
                       .Field("m_Normal", &RaycastHit::m_Normal, kFieldPrivate)
                       .Field("m_FaceID", &RaycastHit::m_FaceID, kFieldPrivate)
                       .Field("m_Distance", &RaycastHit::m_Distance, kFieldPrivate)
                       .Field("m_UV", &RaycastHit::m_UV, kFieldPrivate)
                       .Field("m_Collider", &RaycastHit::m_Collider, kFieldPrivate)
                       .Method<&RaycastHit::get_point>("get_point")
                       .Method<&RaycastHit::get_normal>("get_normal")
                       .Method<&RaycastHit::get_distance>("get_distance")
                       .Method<&RaycastHit::get_collider>("get_collider")
                       .Register() != nullptr;
    // The two instance ids are registered as fields without getters. They must stay between the
    // normal and the separation: 12 + 12 + 4 + 4 + 4 makes the 36 bytes expected for each array
    // element.
    ok = ok && CORVID_CLASS(image, ContactPoint, ns, "ContactPoint")
                       .Field("m_Point", &ContactPoint::m_Point, kFieldPrivate)
                       .Field("m_Normal", &ContactPoint::m_Normal, kFieldPrivate)
                       .Field("m_ThisColliderInstanceID", &ContactPoint::m_ThisColliderInstanceID, kFieldPrivate)
                       .Field("m_OtherColliderInstanceID", &ContactPoint::m_OtherColliderInstanceID, kFieldPrivate)
                       .Field("m_Separation", &ContactPoint::m_Separation, kFieldPrivate)
                       .Method<&ContactPoint::get_point>("get_point")
                       .Method<&ContactPoint::get_normal>("get_normal")
                       .Method<&ContactPoint::get_separation>("get_separation")
                       .Register() != nullptr;
    // Unlike the hit and contact records, this is a class derived from corvid::Object, so scripts
    // receive a reference to it. The methods only read the fields.
    ok = ok && CORVID_CLASS(image, Collision, ns, "Collision")
                       .Sealed()
                       .Field("m_Impulse", &Collision::m_Impulse, kFieldPrivate)
                       .Field("m_RelativeVelocity", &Collision::m_RelativeVelocity, kFieldPrivate)
                       .Field("m_Rigidbody", &Collision::m_Rigidbody, kFieldPrivate)
                       .Field("m_Collider", &Collision::m_Collider, kFieldPrivate)
                       .Field("m_Contacts", &Collision::m_Contacts, kFieldPrivate)
                       .Method<&Collision::get_relativeVelocity>("get_relativeVelocity")
                       .Method<&Collision::get_impulse>("get_impulse")
                       .Method<&Collision::get_rigidbody>("get_rigidbody")
                       .Method<&Collision::get_collider>("get_collider")
                       .Method<&Collision::get_contacts>("get_contacts")
                       .Register() != nullptr;
    // m_Collider is a plain corvid::Object pointer, as no 2D collider class is declared beside it.
    // With 8-byte pointers it sits at offset 24, after 20 bytes of data and 4 of padding.
    ok = ok && CORVID_CLASS(image, RaycastHit2D, ns, "RaycastHit2D")
                       .Field("m_Point", &RaycastHit2D::m_Point, kFieldPrivate)
                       .Field("m_Normal", &RaycastHit2D::m_Normal, kFieldPrivate)
                       .Field("m_Distance", &RaycastHit2D::m_Distance, kFieldPrivate)
                       .Field("m_Collider", &RaycastHit2D::m_Collider, kFieldPrivate)
                       .Method<&RaycastHit2D::get_point>("get_point")
                       .Method<&RaycastHit2D::get_normal>("get_normal")
                       .Method<&RaycastHit2D::get_distance>("get_distance")
                       .Method<&RaycastHit2D::get_collider>("get_collider")
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, Physics2D, ns, "Physics2D").Sealed().Register() != nullptr;
    // Sixteen C++ functions share the name "Raycast" and eight share "RaycastAll", so only their
    // parameter lists separate them. With three arguments, for instance, there are (Vector3,
    // Vector3, float), (Vector3, Vector3, RaycastHit&), (Ray, float, int32_t) and (Ray,
    // RaycastHit&, float). A new overload needs a list not yet used under its name.
    ok = ok && CORVID_CLASS(image, Physics, ns, "Physics")
                   .Sealed()
                       .Method<&Physics::get_gravity>("get_gravity")
                       .Method<&Physics::set_gravity>("set_gravity")
                       .Method<&Physics::Internal_RaycastTest>("Internal_RaycastTest")
                       .Method<&Physics::Internal_Raycast>("Internal_Raycast")
                       .Method<&Physics::Raycast2>("Raycast")
                       .Method<&Physics::Raycast3>("Raycast")
                       .Method<&Physics::Raycast4>("Raycast")
                       .Method<&Physics::Raycast5>("Raycast")
                       .Method<&Physics::RaycastHit3>("Raycast")
                       .Method<&Physics::RaycastHit4>("Raycast")
                       .Method<&Physics::RaycastHit5>("Raycast")
                       .Method<&Physics::RaycastHitFull>("Raycast")
                       .Method<&Physics::RaycastRay1>("Raycast")
                       .Method<&Physics::RaycastRay2>("Raycast")
                       .Method<&Physics::RaycastRay3>("Raycast")
                       .Method<&Physics::RaycastRay4>("Raycast")
                       .Method<&Physics::RaycastRayHit2>("Raycast")
                       .Method<&Physics::RaycastRayHit3>("Raycast")
                       .Method<&Physics::RaycastRayHit4>("Raycast")
                       .Method<&Physics::RaycastRayHit5>("Raycast")
                       .Method<&Physics::RaycastAllRay1>("RaycastAll")
                       .Method<&Physics::RaycastAllRay2>("RaycastAll")
                       .Method<&Physics::RaycastAllRay3>("RaycastAll")
                       .Method<&Physics::RaycastAllRay4>("RaycastAll")
                       .Method<&Physics::RaycastAll2>("RaycastAll")
                       .Method<&Physics::RaycastAll3>("RaycastAll")
                       .Method<&Physics::RaycastAll4>("RaycastAll")
                       .Method<&Physics::RaycastAllFull>("RaycastAll")
                       .Register() != nullptr;
    return ok;
}

#undef PHYSICS_ICALL
