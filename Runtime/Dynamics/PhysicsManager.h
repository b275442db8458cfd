#pragma once
// The physics settings of the project and the one physics scene of the
// process: a global manager in context slot 9. Its class initialisation
// creates the kit's foundation, physics and cooking objects and a first scene;
// each fixed step it pushes transform changes into the kit, steps the scene,
// writes body poses back (parents first) and turns the kit's contact and
// trigger reports into script messages; between steps it interpolates the
// visible poses of interpolated bodies.
//
//   PhysicsManager& physics = GetPhysicsManager();
//   physics.SetGravity(Vector3f(0, -20, 0));          // wakes every dynamic body
//   physics.Simulate(0.02f);                           // what the fixed step does
//   bool ignored = physics.GetIgnoreCollision(8, 9);   // layer matrix
//   physics.GetPhysicsQuery().Raycast(...);            // scene queries (PhysicsQuery.h)
//
// Main thread only. During a step the kit's task runs as an engine job; the
// filter shader reads the layer matrix and colliders' ignore lists from that
// job while the main thread waits, so neither changes during a step.
#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/IntrusiveList.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class Collider;
class Rigidbody;
class Transform;
class MessageIdentifier;
namespace Orrery
{
class PhysicsQuery;
}

// One body's entry in the interpolated-body list.
struct RigidbodyInterpolationInfo : public ListElement
{
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf rotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    Rigidbody* body = nullptr;
    bool disabled = true; // skip until the next step stores a pose
};

// A warning a collider queues; logged once per step with the object's path.
struct DeferredWarning : public ListElement
{
    const char* message = "";
    Object* object = nullptr;
    bool isWarning = true;
    core::string detail; // logged after the object's scene path when not empty
};

// What a contact report turns into; the parameter of the collision messages.
struct ContactPoint
{
    Collider* collider[2] = {nullptr, nullptr};
    Vector3f point = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f normal = Vector3f(0.0f, 0.0f, 0.0f);
    float separation = 0.0f;
};
struct Collision
{
    uint32_t events = 0;
    uint8_t receivingSide = 0;
    Rigidbody* body[2] = {nullptr, nullptr};
    Collider* collider[2] = {nullptr, nullptr};
    Vector3f impulse = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f relativeVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    std::vector<ContactPoint> contacts;
};

struct RecordedTrigger
{
    uint32_t status;
    Collider* trigger;
    Collider* other;
};

class PhysicsManager : public GlobalGameManager, public physkit::SimulationEventCallback
{
    DECLARE_RUNTIME_CLASS(PhysicsManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kLayerCount = 32,
        kBodyListCount = 64
    };
    PhysicsManager(MemLabelId label, ObjectCreationMode mode);
    ~PhysicsManager() override;

    static void InitializeClass();
    static void CleanupClass();
    // The three player-loop steps and the world-destroyed callback, stored by
    // the module's initialisation and withdrawn by its clean-up.
    static void InstallPlayerLoopSteps();
    static void RemovePlayerLoopSteps();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void MainThreadCleanup() override;

    // Settings.
    const Vector3f& GetGravity() const { return m_Gravity; }
    void SetGravity(const Vector3f& gravity);
    float GetBounceThreshold() const { return m_BounceThreshold; }
    float GetSleepThreshold() const { return m_SleepThreshold; }
    float GetDefaultContactOffset() const { return m_DefaultContactOffset; }
    void SetDefaultContactOffset(float offset);
    int GetDefaultSolverIterations() const { return m_DefaultSolverIterations; }
    int GetDefaultSolverVelocityIterations() const { return m_DefaultSolverVelocityIterations; }
    bool GetQueriesHitBackfaces() const { return m_QueriesHitBackfaces; }
    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    void SetQueriesHitTriggers(bool value) { m_QueriesHitTriggers = value; }
    int GetContactsGeneration() const { return m_ContactsGeneration; }
    bool GetAutoSimulation() const { return m_AutoSimulation; }
    void SetAutoSimulation(bool value) { m_AutoSimulation = value; }
    bool GetAutoSyncTransforms() const { return m_AutoSyncTransforms; }
    void SetAutoSyncTransforms(bool value) { m_AutoSyncTransforms = value; }
    void SetClothInterCollisionDistance(float value);
    void SetClothInterCollisionStiffness(float value);
    float GetClothInterCollisionDistance() const { return m_ClothInterCollisionDistance; }
    float GetClothInterCollisionStiffness() const { return m_ClothInterCollisionStiffness; }
    const dynamic_array<uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }
    void SetBroadphase(int type, const AABB& worldBounds, int subdivisions);

    // Filtering: a clear matrix bit (a, b) means layers a and b never collide.
    // Words past the end of a short matrix count as all ones.
    bool GetIgnoreCollision(int layerA, int layerB) const;
    void IgnoreCollision(int layerA, int layerB, bool ignore);
    static bool GetIgnoreCollision(const physkit::FilterData& a, const physkit::FilterData& b);

    // The step (FixedUpdate runs it when auto simulation is on).
    void FixedUpdate();
    void Simulate(float step);
    void SyncTransforms();
    void AutoSyncTransforms();
    void Update();
    void ResetInterpolatedTransformPosition();
    void WakeUpScene();
    bool IsInSimulation() const { return m_InSimulation; }
    // The interpolation factor of the current frame: 1 before any step.
    float GetInterpolationFactor(double frameTime) const;

    // Body and interpolation lists, kept by the bodies.
    void AddBody(int depth, ListNode<Rigidbody>& node);
    List<ListNode<Rigidbody>>& GetBodyList(int depth) { return m_BodyLists[depth]; }
    List<RigidbodyInterpolationInfo>& GetInterpolationList() { return m_InterpolationList; }
    void QueueDeferredWarning(DeferredWarning& warning);

    // Transform change interest.
    static void SetColliderTransformChangeInterest(Collider& collider, bool on);
    static void SetBodyTransformChangeInterest(Rigidbody& body, bool on);
    static size_t GetColliderInterestEntryCount();
    static int GetColliderInterestCount(int gameObjectInstanceID);

    // Events (kit callbacks record; delivery runs after the write-back).
    void OnTrigger(physkit::TriggerPair* pairs, uint32_t count) override;
    void OnContact(const physkit::ContactPairHeader& header, const physkit::ContactPair* pairs,
                   uint32_t count) override;
    void OnConstraintBreak(physkit::ConstraintInfo* constraints, uint32_t count) override;
    void OnWake(physkit::Actor**, uint32_t) override {}
    void OnSleep(physkit::Actor**, uint32_t) override {}
    void ProcessRecordedReports();
    void ExecuteDeferredTriggerErase();
    void AddToTriggerStayStatesIfRequired(Collider& collider);
    void AddToTriggerStayStatesIfRequired(Rigidbody& body);
    void RemoveFromTriggerEnterCacheIfRequired(Collider& collider);
    void RemoveFromTriggerEnterCacheIfRequired(Rigidbody& body);
    size_t GetTriggerStayCount() const { return m_TriggerStayStates.size(); }
    size_t GetTriggerEnterCacheCount() const { return m_TriggerEnterCache.size(); }

    Orrery::PhysicsQuery& GetPhysicsQuery() { return *m_PhysicsQuery; }

    // Scene life cycle.
    static void CreateDynamicsScene(bool enableAdaptiveForce, bool enablePCM, int broadphaseType, int contactPairsMode,
                                    const AABB& worldBounds, int subdivisions);
    static void CleanupDynamicsScene();
    void RecreateScene();
    void SetupDefaultMaterial();

private:
    template <class TransferFunction> void TransferSettings(TransferFunction& transfer);
    void ProcessTriggerEnterExits();
    void ProcessTriggerStays();
    void ProcessContacts();
    void ProcessJointBreaks();
    void LogDeferredWarnings();
    void ClearTriggerState();

    struct ShapePair
    {
        physkit::Shape* trigger;
        physkit::Shape* other;
        bool operator<(const ShapePair& o) const
        {
            return trigger != o.trigger ? trigger < o.trigger : other < o.other;
        }
    };
    struct TriggerStayState
    {
        bool deferredErase = false;
        Collider* trigger = nullptr;
        Collider* other = nullptr;
    };
    typedef std::map<ShapePair, TriggerStayState> TriggerMap;
    void MarkForErase(TriggerMap& map, std::vector<ShapePair>& eraseList, const ShapePair& key);

    // Serialized settings.
    Vector3f m_Gravity;
    PPtr<Object> m_DefaultMaterial;
    float m_BounceThreshold;
    float m_SleepThreshold;
    float m_DefaultContactOffset;
    int m_DefaultSolverIterations;
    int m_DefaultSolverVelocityIterations;
    bool m_QueriesHitBackfaces;
    bool m_QueriesHitTriggers;
    bool m_EnableAdaptiveForce;
    float m_ClothInterCollisionDistance;
    float m_ClothInterCollisionStiffness;
    int m_ContactsGeneration;
    dynamic_array<uint32_t> m_LayerCollisionMatrix;
    bool m_AutoSimulation;
    bool m_AutoSyncTransforms;
    bool m_ClothInterCollisionSettingsToggle;
    int m_ContactPairsMode;
    int m_BroadphaseType;
    AABB m_WorldBounds;
    int m_WorldSubdivisions;

    // Runtime state.
    bool m_ReportErrors;
    bool m_RigidbodiesPresent;
    bool m_InSimulation;
    double m_LastSimulationTime;
    float m_LastSimulationStep;
    List<ListNode<Rigidbody>> m_BodyLists[kBodyListCount];
    List<RigidbodyInterpolationInfo> m_InterpolationList;
    List<DeferredWarning> m_DeferredWarnings;

    std::vector<RecordedTrigger> m_RecordedTriggers;
    std::vector<Collision> m_RecordedCollisions;
    std::vector<PPtr<Object>> m_BrokenJoints;
    TriggerMap m_TriggerStayStates;
    TriggerMap m_TriggerEnterCache;
    std::vector<ShapePair> m_TriggerStayErase;
    std::vector<ShapePair> m_TriggerEnterErase;

    std::unique_ptr<Orrery::PhysicsQuery> m_PhysicsQuery;
};

PhysicsManager& GetPhysicsManager();
PhysicsManager* GetPhysicsManagerPtr();

// The process-wide kit objects; null before InitializeClass and after CleanupClass.
physkit::Physics* GetDynamicsSDK();
physkit::Scene* GetDynamicsScene();
physkit::Cooking* GetDynamicsCooking();
physkit::Material* GetDefaultPxMaterial();

// The scene's filter shader: layer matrix, ignore lists, the shapes' requests.
uint32_t SimulationFilterShader(uint32_t attributes0, const physkit::FilterData& data0, uint32_t attributes1,
                                const physkit::FilterData& data1, uint32_t& pairFlags);

// The script side's converter of a collision record into its script object,
// installed by the scripting bindings (null until then, and the collision
// messages then reach scripts without an argument).
typedef void* (*CollisionConverter)(const Collision& collision);
void SetCollisionConverter(CollisionConverter converter);
CollisionConverter GetCollisionConverter();

// The collision and trigger messages.
extern MessageIdentifier kEnterTrigger;
extern MessageIdentifier kExitTrigger;
extern MessageIdentifier kStayTrigger;
extern MessageIdentifier kEnterContact;
extern MessageIdentifier kExitContact;
extern MessageIdentifier kStayContact;
extern MessageIdentifier kJointBreak;
extern MessageIdentifier kDidVelocityChange;

namespace physics_conversion
{
inline physkit::Vec3 ToKit(const Vector3f& v)
{
    return physkit::Vec3{v.x, v.y, v.z};
}
inline physkit::Quat ToKit(const Quaternionf& q)
{
    return physkit::Quat{q.x, q.y, q.z, q.w};
}
inline Vector3f FromKit(const physkit::Vec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}
inline Quaternionf FromKit(const physkit::Quat& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}
inline physkit::Pose ToKitPose(const Vector3f& p, const Quaternionf& q)
{
    return physkit::Pose{ToKit(q), ToKit(p)};
}
} // namespace physics_conversion
