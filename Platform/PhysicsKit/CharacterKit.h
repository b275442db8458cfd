#pragma once
// Kinematic capsule character controllers over the kit's scene sweeps. A
// controller owns a kinematic actor with one upright capsule shape; Move
// sweeps it up by the step offset, sideways with sliding along what it hits,
// then down again, and reports every hit to the description's hit report.
//
//   physkit::ControllerManager* manager = physkit::CreateControllerManager(*physics, *scene);
//   physkit::CapsuleControllerDesc desc;
//   desc.radius = 0.3f; desc.height = 1.4f; desc.material = material; desc.position = {0, 1, 0};
//   physkit::Controller* c = manager->CreateController(desc);
//   uint32_t flags = c->Move(physkit::Vec3{1, -0.1f, 0}, 0.001f, 0.02f, physkit::ControllerFilters());
//   bool grounded = flags & physkit::kControllerCollisionDown;
//
// Main thread only, while no step runs.
#include "Platform/PhysicsKit/PhysicsKit.h"

#include <vector>

namespace physkit
{
struct ExtendedVec3
{
    double x = 0.0, y = 0.0, z = 0.0;
};

enum ControllerCollisionFlag : uint32_t
{
    kControllerCollisionSides = 1,
    kControllerCollisionUp = 2,
    kControllerCollisionDown = 4
};

class Controller;
struct ControllerHit
{
    Controller* controller = nullptr;
    ExtendedVec3 worldPos;
    Vec3 worldNormal;
    Vec3 dir;
    float length = 0.0f;
};
struct ControllerShapeHit : ControllerHit
{
    Shape* shape = nullptr;
    Actor* actor = nullptr;
};
struct ControllersHit : ControllerHit
{
    Controller* other = nullptr;
};

class UserControllerHitReport
{
public:
    virtual ~UserControllerHitReport() {}
    virtual void OnShapeHit(const ControllerShapeHit& hit) = 0;
    virtual void OnControllerHit(const ControllersHit& hit) = 0;
    virtual void OnObstacleHit(const ControllerHit& hit) = 0;
};

// Decides whether two controllers block each other.
class ControllerFilterCallback
{
public:
    virtual ~ControllerFilterCallback() {}
    virtual bool Filter(const Controller& a, const Controller& b) = 0;
};

enum ControllerQueryFlag : uint32_t
{
    kControllerQueryStatic = 1,
    kControllerQueryDynamic = 2,
    kControllerQueryPreFilter = 4
};

struct ControllerFilters
{
    const FilterData* data = nullptr;
    QueryFilterCallback* filterCallback = nullptr; // used with kControllerQueryPreFilter
    uint32_t flags = kControllerQueryStatic | kControllerQueryDynamic | kControllerQueryPreFilter;
    ControllerFilterCallback* cctFilterCallback = nullptr;
};

struct CapsuleControllerDesc
{
    ExtendedVec3 position;      // the capsule's centre
    Vec3 upDirection{0.0f, 1.0f, 0.0f};
    float slopeLimit = 0.707f;  // cosine of the steepest walkable slope
    float invisibleWallHeight = 0.0f;
    float maxJumpHeight = 0.0f;
    float contactOffset = 0.1f; // the gap kept to obstacles
    float stepOffset = 0.5f;
    float density = 10.0f;
    float scaleCoeff = 0.8f;
    float volumeGrowth = 1.5f;
    UserControllerHitReport* reportCallback = nullptr;
    void* behaviorCallback = nullptr;
    uint32_t nonWalkableMode = 0;
    bool registerDeletionListener = true;
    Material* material = nullptr;
    void* userData = nullptr;
    float radius = 0.0f;
    float height = 0.0f; // cylinder length between the caps
    uint32_t climbingMode = 1;

    bool IsValid() const;
};

class ControllerManager;

class Controller
{
public:
    // Moves by displacement and returns the collision flags; a displacement
    // shorter than minDistance is not performed.
    uint32_t Move(const Vec3& displacement, float minDistance, float elapsedTime, const ControllerFilters& filters);
    const ExtendedVec3& GetPosition() const { return m_Position; }
    // Teleports without collision.
    void SetPosition(const ExtendedVec3& position);
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    float GetHeight() const { return m_Height; }
    void SetHeight(float height);
    float GetStepOffset() const { return m_Desc.stepOffset; }
    float GetContactOffset() const { return m_Desc.contactOffset; }
    Actor* GetActor() const { return m_Actor; }
    ControllerManager& GetManager() const { return *m_Manager; }
    void InvalidateCache() {}
    void Release();

    void* userData = nullptr;

private:
    friend class ControllerManager;
    Controller(ControllerManager& manager, const CapsuleControllerDesc& desc);
    ~Controller();
    void UpdateGeometry();
    void SyncActor();
    bool SweepOnce(const Vec3& from, const Vec3& dir, float distance, const ControllerFilters& filters,
                   QueryHit& hit) const;
    // One straight pass; slide keeps moving along what it hits. Returns the
    // distance covered along the pass and whether anything was hit.
    bool Pass(Vec3& position, const Vec3& motion, bool slide, bool horizontalNormals,
              const ControllerFilters& filters, float& covered, QueryHit* lastHit);
    // Up, side and down passes from start; sets m_Position.
    uint32_t Attempt(const Vec3& start, const Vec3& displacement, bool climb, const ControllerFilters& filters);
    void Report(const QueryHit& hit);

    ControllerManager* m_Manager;
    CapsuleControllerDesc m_Desc;
    ExtendedVec3 m_Position;
    float m_Radius;
    float m_Height;
    Actor* m_Actor = nullptr;
    Shape* m_Shape = nullptr;
    Vec3 m_MoveDirection; // of the move in progress, for its hit reports
    float m_MoveLength = 0.0f;
    std::vector<QueryHit> m_PendingHits; // reported once the move is final
};

class ControllerManager
{
public:
    // Null when the description is not valid or the shape cannot be made.
    Controller* CreateController(const CapsuleControllerDesc& desc);
    uint32_t GetNbControllers() const { return uint32_t(m_Controllers.size()); }
    // The controller owning actor, or null.
    Controller* FromActor(const Actor* actor) const;
    Scene& GetScene() const { return *m_Scene; }
    // Releases the manager with its controllers.
    void Release();

private:
    friend ControllerManager* CreateControllerManager(Physics& physics, Scene& scene);
    friend class Controller;
    ControllerManager(Physics& physics, Scene& scene) : m_Physics(&physics), m_Scene(&scene) {}
    ~ControllerManager();
    Physics* m_Physics;
    Scene* m_Scene;
    std::vector<Controller*> m_Controllers;
};

ControllerManager* CreateControllerManager(Physics& physics, Scene& scene);
} // namespace physkit
