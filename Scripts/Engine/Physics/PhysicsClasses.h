#pragma once
// The script-facing physics classes: Physics (gravity and ray queries),
// RaycastHit, the Collider and Rigidbody component handles (AddForce and
// position), and the 2D counterparts, present as types only.
//
//   OrreryEngine::Vector3 g = OrreryEngine::Physics::get_gravity();
//   OrreryEngine::RaycastHit hit;
//   if (OrreryEngine::Physics::RaycastHitFull(origin, down, hit, 100.0f, -5, QueryTriggerInteraction::UseGlobal)) ...
//   body->AddForce(OrreryEngine::Vector3(0.0f, 10.0f, 0.0f));
//
// Members reach the engine only through PhysicsInternalCalls.def; a destroyed
// body raises NullReferenceException. Main thread.
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/Engine/Math/Geometry.h"
#include "Scripts/Engine/Math/Vectors.h"

#include <cstdint>

namespace OrreryEngine
{
enum class QueryTriggerInteraction : int32_t
{
    UseGlobal = 0,
    Ignore = 1,
    Collide = 2
};

enum class ForceMode : int32_t
{
    Force = 0,
    Impulse = 1,
    VelocityChange = 2,
    Acceleration = 5
};

class Collider : public Component
{
};

class BoxCollider : public Collider
{
};

class Rigidbody : public Component
{
public:
    void AddForce(Vector3 force);
    void AddForceMode(Vector3 force, ForceMode mode);
    Vector3 get_position();
};

// One point of a collision, 36 bytes as the engine fills it: the instance ids
// of the receiving collider and of the other one.
struct ContactPoint
{
    Vector3 m_Point;
    Vector3 m_Normal;
    int32_t m_ThisColliderInstanceID;
    int32_t m_OtherColliderInstanceID;
    float m_Separation;

    Vector3 get_point() const { return m_Point; }
    Vector3 get_normal() const { return m_Normal; }
    float get_separation() const { return m_Separation; }
};
static_assert(sizeof(ContactPoint) == 36, "the engine writes 36-byte contact points");

// What a collision message hands a script: the other side's body and
// collider, the relative velocity (the other's minus one's own), the impulse
// and the contact points. Filled by the engine.
class Collision : public corvid::Object
{
public:
    Vector3 m_Impulse;
    Vector3 m_RelativeVelocity;
    Rigidbody* m_Rigidbody = nullptr;
    Collider* m_Collider = nullptr;
    corvid::ArrayOf<ContactPoint>* m_Contacts = nullptr;

    Vector3 get_relativeVelocity() { return m_RelativeVelocity; }
    Vector3 get_impulse() { return m_Impulse; }
    Rigidbody* get_rigidbody() { return m_Rigidbody; }
    Collider* get_collider() { return m_Collider; }
    corvid::ArrayOf<ContactPoint>* get_contacts() { return m_Contacts; }
};

// The engine's hit record, 48 bytes as the native query fills it.
struct RaycastHit
{
    Vector3 m_Point;
    Vector3 m_Normal;
    int32_t m_FaceID;
    float m_Distance;
    Vector2 m_UV;
    Collider* m_Collider;

    Vector3 get_point() const { return m_Point; }
    Vector3 get_normal() const { return m_Normal; }
    float get_distance() const { return m_Distance; }
    Collider* get_collider() const { return m_Collider; }
};
static_assert(sizeof(RaycastHit) == 48, "the native query writes 48 bytes");

struct RaycastHit2D
{
    Vector2 m_Point;
    Vector2 m_Normal;
    float m_Distance;
    corvid::Object* m_Collider;

    Vector2 get_point() const { return m_Point; }
    Vector2 get_normal() const { return m_Normal; }
    float get_distance() const { return m_Distance; }
    corvid::Object* get_collider() const { return m_Collider; }
};

class Physics2D : public corvid::Object
{
};

class Physics : public corvid::Object
{
public:
    static constexpr int32_t kDefaultRaycastLayers = -5; // every layer but 2
    static Vector3 get_gravity();
    static void set_gravity(Vector3 value);

    // The full forms; every shorter overload passes the defaults.
    static bool Internal_RaycastTest(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask,
                                     QueryTriggerInteraction queryTriggerInteraction);
    static bool Internal_Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance,
                                 int32_t layerMask, QueryTriggerInteraction queryTriggerInteraction);
    static corvid::Array* RaycastAllFull(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask,
                                         QueryTriggerInteraction queryTriggerInteraction);

    static bool Raycast2(Vector3 origin, Vector3 direction);
    static bool Raycast3(Vector3 origin, Vector3 direction, float maxDistance);
    static bool Raycast4(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask);
    static bool Raycast5(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask,
                         QueryTriggerInteraction queryTriggerInteraction);
    static bool RaycastHit3(Vector3 origin, Vector3 direction, RaycastHit& hit);
    static bool RaycastHit4(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance);
    static bool RaycastHit5(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance, int32_t layerMask);
    static bool RaycastHitFull(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance, int32_t layerMask,
                               QueryTriggerInteraction queryTriggerInteraction);
    static bool RaycastRay1(Ray ray);
    static bool RaycastRay2(Ray ray, float maxDistance);
    static bool RaycastRay3(Ray ray, float maxDistance, int32_t layerMask);
    static bool RaycastRay4(Ray ray, float maxDistance, int32_t layerMask,
                            QueryTriggerInteraction queryTriggerInteraction);
    static bool RaycastRayHit2(Ray ray, RaycastHit& hit);
    static bool RaycastRayHit3(Ray ray, RaycastHit& hit, float maxDistance);
    static bool RaycastRayHit4(Ray ray, RaycastHit& hit, float maxDistance, int32_t layerMask);
    static bool RaycastRayHit5(Ray ray, RaycastHit& hit, float maxDistance, int32_t layerMask,
                               QueryTriggerInteraction queryTriggerInteraction);
    static corvid::Array* RaycastAllRay1(Ray ray);
    static corvid::Array* RaycastAllRay2(Ray ray, float maxDistance);
    static corvid::Array* RaycastAllRay3(Ray ray, float maxDistance, int32_t layerMask);
    static corvid::Array* RaycastAllRay4(Ray ray, float maxDistance, int32_t layerMask,
                                         QueryTriggerInteraction queryTriggerInteraction);
    static corvid::Array* RaycastAll2(Vector3 origin, Vector3 direction);
    static corvid::Array* RaycastAll3(Vector3 origin, Vector3 direction, float maxDistance);
    static corvid::Array* RaycastAll4(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask);
};
} // namespace OrreryEngine

bool RegisterEnginePhysicsClasses(corvid::Image* image);
