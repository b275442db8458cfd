#pragma once
// The rigid-body physics kit the engine's physics components run on: a
// foundation, a physics object that makes actors, shapes and materials, a
// cooking object for collision meshes, scenes that step, report contacts and
// triggers, and answer scene queries. Implemented over Bullet; nothing of
// Bullet shows here, and the kit includes no engine header: the engine hands
// it an allocator, an error stream and a task dispatcher.
//
//   physkit::Foundation* f = physkit::CreateFoundation(allocator, errors);
//   physkit::Physics* physics = physkit::CreatePhysics(*f, physkit::ToleranceScale());
//   physkit::SceneDesc desc;  desc.filterShader = &MyFilter;  desc.dispatcher = &jobs;
//   physkit::Scene* scene = physics->CreateScene(desc);
//   physkit::Actor* body = physics->CreateRigidDynamic(pose);
//   physkit::Shape* box = physics->CreateShape(physkit::Geometry::Box({0.5f, 0.5f, 0.5f}), *material, flags);
//   body->AttachShape(*box);
//   scene->AddActor(*body);
//   scene->Simulate(0.02f, &completion);  ...  scene->FetchResults(true);   // reports arrive here
//
// Threading: a scene and its actors are used by one thread at a time (the
// engine's main thread). Simulate hands one task to the dispatcher, which may
// run it on any thread; the filter shader, the allocator and the error stream
// may be called from that thread. The event callbacks run inside FetchResults
// on the calling thread. Queries may run concurrently with each other while no
// step runs and nothing is changed: they keep no shared scratch.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace physkit
{
struct Vec3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
};
struct Quat
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
};
// Rotation then translation.
struct Pose
{
    Quat q;
    Vec3 p;
};
struct Bounds
{
    Vec3 min, max;
};

// Four words per shape, read by the filter shader and the queries.
struct FilterData
{
    uint32_t word0 = 0, word1 = 0, word2 = 0, word3 = 0;
};

// Pair flags the filter shader returns, and the events of a contact pair.
enum PairFlag : uint32_t
{
    kPairSolveContact = 0x1,
    kPairModifyContacts = 0x2,
    kPairNotifyTouchFound = 0x4,
    kPairNotifyTouchPersists = 0x8,
    kPairNotifyTouchLost = 0x10,
    kPairNotifyContactPoints = 0x200,
    kPairDetectDiscreteContact = 0x400,
    kPairDetectCcdContact = 0x800
};

// Filter flags the filter shader returns.
enum FilterFlag : uint32_t
{
    kFilterDefault = 0,
    kFilterKill = 1,
    kFilterSuppress = 2
};

// Filter attributes of a shape, as the filter shader sees them.
enum FilterAttribute : uint32_t
{
    kAttributeStatic = 0x0,
    kAttributeDynamic = 0x1,
    kAttributeKinematic = 0x10,
    kAttributeTrigger = 0x20
};

typedef uint32_t (*FilterShader)(uint32_t attributes0, const FilterData& data0, uint32_t attributes1,
                                 const FilterData& data1, uint32_t& pairFlags);

enum ShapeFlag : uint32_t
{
    kShapeSimulation = 0x1,
    kShapeSceneQuery = 0x2,
    kShapeTrigger = 0x4,
    kShapeVisualization = 0x8
};

enum SceneFlag : uint32_t
{
    kSceneEnableCcd = 0x4,
    kSceneAdaptiveForce = 0x10,
    kSceneKinematicStaticPairs = 0x20,
    kSceneKinematicKinematicPairs = 0x40,
    kScenePersistentContactManifolds = 0x200
};

enum class BroadPhase : uint32_t
{
    kSweepAndPrune = 0,
    kMultiBoxPruning = 1
};

enum class ForceMode : uint32_t
{
    kForce = 0,
    kImpulse = 1,
    kVelocityChange = 2,
    kAcceleration = 3
};

enum class CombineMode : uint32_t
{
    kAverage = 0,
    kMin = 1,
    kMultiply = 2,
    kMax = 3
};

// What the host gives the kit.
class AllocatorCallback
{
public:
    virtual ~AllocatorCallback() {}
    // 16-byte aligned; may be called from any thread.
    virtual void* Allocate(size_t size, const char* typeName, const char* file, int line) = 0;
    virtual void Deallocate(void* block) = 0;
};

enum ErrorCode : uint32_t
{
    kErrorDebugInfo = 1,
    kErrorDebugWarning = 2,
    kErrorInvalidParameter = 4,
    kErrorInvalidOperation = 8,
    kErrorOutOfMemory = 16,
    kErrorInternal = 32,
    kErrorAbort = 64,
    kErrorPerfWarning = 128
};

class ErrorCallback
{
public:
    virtual ~ErrorCallback() {}
    virtual void ReportError(uint32_t code, const char* message, const char* file, int line) = 0;
};

// A unit of work the kit hands to the dispatcher. Run, then Release.
class Task
{
public:
    virtual ~Task() {}
    virtual void Run() = 0;
    virtual void Release() = 0;
    virtual const char* GetName() const = 0;
};

class CpuDispatcher
{
public:
    virtual ~CpuDispatcher() {}
    // Runs the task (Run, then Release) on some thread, soon.
    virtual void SubmitTask(Task& task) = 0;
    virtual uint32_t GetWorkerCount() const = 0;
};

// A task that runs after the step: the step holds a reference on it and drops
// it when done; the task is submitted when its count reaches 0.
class LightTask : public Task
{
public:
    void SetDispatcher(CpuDispatcher* dispatcher) { m_Dispatcher = dispatcher; }
    void SetReferenceCount(int32_t count);
    void AddReference();
    void RemoveReference();
    int32_t GetReferenceCount() const;
    void Release() override {}

private:
    CpuDispatcher* m_Dispatcher = nullptr;
    std::atomic<int32_t> m_Count{0};
};

class Foundation;
class Physics;
class Scene;
class Actor;
class Shape;
class Material;
class TriangleMesh;
class ConvexMesh;
struct QueryHit;

struct ToleranceScale
{
    float length = 1.0f;
    float mass = 1000.0f;
    float speed = 10.0f;
};

enum class GeometryType : uint32_t
{
    kSphere,
    kCapsule, // along the shape's local X axis
    kBox,
    kConvexMesh,
    kTriangleMesh,
    kInvalid,
    kHeightField // rows along local x, columns along local z, the grid corner at the origin
};

class HeightField;

struct Geometry
{
    GeometryType type = GeometryType::kInvalid;
    Vec3 halfExtents;             // box
    float radius = 0.0f;          // sphere, capsule
    float halfHeight = 0.0f;      // capsule: half the cylinder length
    Vec3 scale{1.0f, 1.0f, 1.0f}; // meshes
    TriangleMesh* triangleMesh = nullptr;
    ConvexMesh* convexMesh = nullptr;
    HeightField* heightField = nullptr; // scale: (row spacing, height per sample unit, column spacing)
    bool doubleSided = false;           // triangle meshes: queries hit back faces

    static Geometry Box(const Vec3& halfExtents);
    static Geometry Sphere(float radius);
    static Geometry Capsule(float radius, float halfHeight);
    static Geometry Triangles(TriangleMesh& mesh, const Vec3& scale);
    static Geometry Convex(ConvexMesh& mesh, const Vec3& scale);
    static Geometry Heights(HeightField& field, float heightScale, float rowScale, float columnScale);
};

class Material
{
public:
    void SetDynamicFriction(float value) { m_DynamicFriction = value; }
    void SetStaticFriction(float value) { m_StaticFriction = value; }
    void SetRestitution(float value) { m_Restitution = value; }
    void SetFrictionCombineMode(CombineMode mode) { m_FrictionCombine = mode; }
    void SetRestitutionCombineMode(CombineMode mode) { m_RestitutionCombine = mode; }
    float GetDynamicFriction() const { return m_DynamicFriction; }
    float GetStaticFriction() const { return m_StaticFriction; }
    float GetRestitution() const { return m_Restitution; }
    CombineMode GetFrictionCombineMode() const { return m_FrictionCombine; }
    CombineMode GetRestitutionCombineMode() const { return m_RestitutionCombine; }
    void Release();

private:
    friend class Physics;
    explicit Material(Physics& physics) : m_Physics(&physics) {}
    ~Material() = default;
    Physics* m_Physics;
    float m_DynamicFriction = 0.6f;
    float m_StaticFriction = 0.6f;
    float m_Restitution = 0.0f;
    CombineMode m_FrictionCombine = CombineMode::kAverage;
    CombineMode m_RestitutionCombine = CombineMode::kAverage;
};

// Cooked collision meshes. Vertices are 3 floats each; triangles 3 indices.
class TriangleMesh
{
public:
    const std::vector<Vec3>& GetVertices() const { return m_Vertices; }
    const std::vector<uint32_t>& GetIndices() const { return m_Indices; }
    uint32_t GetTriangleCount() const { return uint32_t(m_Indices.size() / 3); }
    void AddReference() { ++m_References; }
    void Release();
    void* GetInternal() const { return m_Internal; }

private:
    friend class Physics;
    TriangleMesh() = default;
    ~TriangleMesh();
    std::vector<Vec3> m_Vertices;
    std::vector<uint32_t> m_Indices;
    int32_t m_References = 1;
    void* m_Internal = nullptr;
};

class ConvexMesh
{
public:
    // The hull's vertices, at most 256.
    const std::vector<Vec3>& GetVertices() const { return m_Vertices; }
    void AddReference() { ++m_References; }
    void Release();
    void* GetInternal() const { return m_Internal; }

private:
    friend class Physics;
    ConvexMesh() = default;
    ~ConvexMesh();
    std::vector<Vec3> m_Vertices;
    int32_t m_References = 1;
    void* m_Internal = nullptr;
};

// Height samples on a regular grid, row-major; heights are sample x scale.
class HeightField
{
public:
    uint32_t GetRows() const { return m_Rows; }
    uint32_t GetColumns() const { return m_Columns; }
    float GetHeight(uint32_t row, uint32_t column) const
    {
        return float(m_Samples[size_t(row) * m_Columns + column]) * m_HeightScale;
    }
    int16_t GetSample(uint32_t row, uint32_t column) const { return m_Samples[size_t(row) * m_Columns + column]; }
    void Release() { delete this; }

private:
    friend class Physics;
    HeightField() = default;
    ~HeightField() = default;
    uint32_t m_Rows = 0, m_Columns = 0;
    float m_HeightScale = 1.0f;
    std::vector<int16_t> m_Samples;
};

class Shape
{
public:
    const Geometry& GetGeometry() const { return m_Geometry; }
    // A geometry of another kind is ignored; one with a non-finite size is
    // refused with an invalid-parameter report. Either way the shape keeps its own.
    void SetGeometry(const Geometry& geometry);
    const Pose& GetLocalPose() const { return m_LocalPose; }
    void SetLocalPose(const Pose& pose);
    uint32_t GetFlags() const { return m_Flags; }
    void SetFlags(uint32_t flags);
    const FilterData& GetSimulationFilterData() const { return m_SimulationFilter; }
    // Rewriting the data makes the scene filter the shape's pairs again.
    void SetSimulationFilterData(const FilterData& data);
    const FilterData& GetQueryFilterData() const { return m_QueryFilter; }
    void SetQueryFilterData(const FilterData& data) { m_QueryFilter = data; }
    Material* GetMaterial() const { return m_Material; }
    void SetMaterial(Material& material);
    float GetContactOffset() const { return m_ContactOffset; }
    void SetContactOffset(float offset);
    float GetRestOffset() const { return m_RestOffset; }
    void SetRestOffset(float offset) { m_RestOffset = offset; }
    Actor* GetActor() const { return m_Actor; }
    // World bounds of the geometry at the actor's pose, without any margin,
    // scaled about their centre by inflation.
    Bounds GetWorldBounds(float inflation = 1.0f) const;
    Pose GetGlobalPose() const;
    // Sweeps a sphere from start along direction (unit) over distance against
    // this shape alone, at its global pose. A start that overlaps a convex
    // shape answers a negative distance (the depth) and the separating normal
    // (pointing out of this shape). False when nothing is hit. Any thread
    // while nothing changes the shape.
    bool SweepSphere(const Vec3& start, float radius, const Vec3& direction, float distance, QueryHit& out) const;
    // Frees a shape that is not attached to an actor.
    void Release();

    void* userData = nullptr;

private:
    friend class Physics;
    friend class Actor;
    friend class Scene;
    friend struct KitAccess;
    friend struct SceneInternal;
    Shape() = default;
    ~Shape();
    Geometry m_Geometry;
    Pose m_LocalPose;
    uint32_t m_Flags = 0;
    FilterData m_SimulationFilter;
    FilterData m_QueryFilter;
    Material* m_Material = nullptr;
    float m_ContactOffset = 0.02f;
    float m_RestOffset = 0.0f;
    Actor* m_Actor = nullptr;
    uint32_t m_FilterGeneration = 0;
    Physics* m_Physics = nullptr;
    void* m_Internal = nullptr; // the kit's collision geometry and query object
};

class Actor
{
public:
    bool IsDynamic() const { return m_Dynamic; }
    Scene* GetScene() const { return m_Scene; }
    Pose GetGlobalPose() const;
    void SetGlobalPose(const Pose& pose, bool wake = true);

    uint32_t GetNbShapes() const { return uint32_t(m_Shapes.size()); }
    // Copies up to capacity shapes from index start; returns how many.
    uint32_t GetShapes(Shape** out, uint32_t capacity, uint32_t start = 0) const;
    void AttachShape(Shape& shape);
    // The shape is freed; bodies it touched are woken when asked.
    void DetachShape(Shape& shape, bool wakeTouching = true);
    // Removes the actor from its scene and frees it with its shapes.
    void Release();

    // Dynamic actors only; static actors ignore these and answer zeros. A
    // non-finite damping or velocity (or a negative damping) is refused with
    // an invalid-parameter report and the old value stays.
    void SetMass(float mass);
    float GetMass() const { return m_Mass; }
    void SetMassSpaceInertiaTensor(const Vec3& inertia);
    Vec3 GetMassSpaceInertiaTensor() const { return m_Inertia; }
    void SetCMassLocalPose(const Pose& pose);
    const Pose& GetCMassLocalPose() const { return m_CMassLocalPose; }
    // Sets mass and derives inertia and centre of mass from the simulation
    // shapes; with keepCentre the current centre of mass stays.
    void SetMassAndUpdateInertia(float mass, bool keepCentre);
    Vec3 GetLinearVelocity() const;
    void SetLinearVelocity(const Vec3& velocity, bool wake = true);
    Vec3 GetAngularVelocity() const;
    void SetAngularVelocity(const Vec3& velocity, bool wake = true);
    void SetLinearDamping(float damping);
    float GetLinearDamping() const { return m_LinearDamping; }
    void SetAngularDamping(float damping);
    float GetAngularDamping() const { return m_AngularDamping; }
    void SetKinematic(bool kinematic);
    bool IsKinematic() const { return m_Kinematic; }
    void SetKinematicTarget(const Pose& target);
    bool GetKinematicTarget(Pose& target) const;
    void SetGravityDisabled(bool disabled);
    bool IsGravityDisabled() const { return m_GravityDisabled; }
    void SetCcdEnabled(bool enabled) { m_Ccd = enabled; }
    bool IsCcdEnabled() const { return m_Ccd; }
    bool IsSleeping() const;
    void WakeUp();
    void PutToSleep();
    void SetSleepThreshold(float threshold);
    float GetSleepThreshold() const { return m_SleepThreshold; }
    void SetSolverIterationCounts(uint32_t position, uint32_t velocity);
    void GetSolverIterationCounts(uint32_t& position, uint32_t& velocity) const;
    void SetMaxAngularVelocity(float value) { m_MaxAngularVelocity = value; }
    float GetMaxAngularVelocity() const { return m_MaxAngularVelocity; }
    void SetMaxDepenetrationVelocity(float value) { m_MaxDepenetrationVelocity = value; }
    float GetMaxDepenetrationVelocity() const { return m_MaxDepenetrationVelocity; }
    void AddForce(const Vec3& value, ForceMode mode, bool wake = true);
    // A force at a world position: the force plus the torque about the centre of mass.
    void AddForceAtPosition(const Vec3& force, const Vec3& position, ForceMode mode, bool wake = true);

    void* userData = nullptr;

private:
    friend class Physics;
    friend class Scene;
    friend class Shape;
    friend struct KitAccess;
    friend struct SceneInternal;
    Actor(Physics& physics, bool dynamic, const Pose& pose);
    ~Actor();
    void RebuildBody();
    void SyncBodyFromPose();
    bool AcceptsValue(bool valid, const char* message) const;

    Physics* m_Physics;
    bool m_Dynamic;
    Pose m_Pose; // actor frame (not the centre of mass)
    Scene* m_Scene = nullptr;
    std::vector<Shape*> m_Shapes;
    float m_Mass = 1.0f;
    Vec3 m_Inertia{1.0f, 1.0f, 1.0f};
    Pose m_CMassLocalPose;
    float m_LinearDamping = 0.0f;
    float m_AngularDamping = 0.05f;
    bool m_Kinematic = false;
    bool m_HasTarget = false;
    Pose m_Target;
    bool m_GravityDisabled = false;
    bool m_Ccd = false;
    float m_SleepThreshold = 0.005f;
    uint32_t m_PositionIterations = 4;
    uint32_t m_VelocityIterations = 1;
    float m_MaxAngularVelocity = 7.0f;
    float m_MaxDepenetrationVelocity = 1e32f;
    void* m_Internal = nullptr; // the kit's body
};

// Reports, delivered inside Scene::FetchResults.
enum TriggerPairFlag : uint32_t
{
    kTriggerRemovedShapeTrigger = 0x1,
    kTriggerRemovedShapeOther = 0x2
};
struct TriggerPair
{
    Shape* triggerShape;
    Shape* otherShape;
    uint32_t status; // kPairNotifyTouchFound or kPairNotifyTouchLost
    uint32_t flags;  // TriggerPairFlag
};

enum ContactPairHeaderFlag : uint32_t
{
    kHeaderRemovedActor0 = 0x1,
    kHeaderRemovedActor1 = 0x2
};
enum ContactPairFlag : uint32_t
{
    kContactRemovedShape0 = 0x1,
    kContactRemovedShape1 = 0x2,
    kContactHasImpulses = 0x20
};
struct ContactPointData
{
    Vec3 position;
    Vec3 normal; // from shape 1 towards shape 0
    float separation;
    Vec3 impulse;
};
struct ContactPairHeader
{
    Actor* actors[2];
    uint32_t flags;
};
struct ContactPair
{
    Shape* shapes[2];
    uint32_t events; // kPairNotifyTouchFound, ...Persists, ...Lost
    uint32_t flags;  // ContactPairFlag
    uint32_t contactCount;
    const ContactPointData* contacts;
    // Copies up to capacity points; returns how many.
    uint32_t ExtractContacts(ContactPointData* out, uint32_t capacity) const;
};
struct ConstraintInfo
{
    void* externalReference;
};

class SimulationEventCallback
{
public:
    virtual ~SimulationEventCallback() {}
    virtual void OnTrigger(TriggerPair* pairs, uint32_t count) = 0;
    virtual void OnContact(const ContactPairHeader& header, const ContactPair* pairs, uint32_t count) = 0;
    virtual void OnConstraintBreak(ConstraintInfo* constraints, uint32_t count) = 0;
    virtual void OnWake(Actor** actors, uint32_t count) = 0;
    virtual void OnSleep(Actor** actors, uint32_t count) = 0;
};

struct SceneDesc
{
    Vec3 gravity{0.0f, -9.81f, 0.0f};
    FilterShader filterShader = nullptr;
    CpuDispatcher* dispatcher = nullptr;
    uint32_t flags = 0;
    BroadPhase broadPhase = BroadPhase::kSweepAndPrune;
    float bounceThresholdVelocity = 2.0f;
};

struct SimulationStatistics
{
    uint32_t nbStaticBodies = 0;
    uint32_t nbDynamicBodies = 0;
};

// Scene queries.
enum class QueryHitType : uint32_t
{
    kNone = 0,
    kTouch = 1,
    kBlock = 2
};
class QueryFilterCallback
{
public:
    virtual ~QueryFilterCallback() {}
    // Runs for each candidate shape with the query's filter data.
    virtual QueryHitType PreFilter(const FilterData& queryData, const Shape& shape, const Actor& actor) = 0;
};
struct QueryHit
{
    Shape* shape = nullptr;
    Actor* actor = nullptr;
    Vec3 position;
    Vec3 normal;
    float distance = 0.0f;
    uint32_t faceIndex = 0xFFFFFFFFu; // triangle meshes only
};
// Touches collect every touching hit; the block is the nearest blocking hit.
// With anyHit the query ends at the first blocking hit it finds.
struct QueryResult
{
    std::vector<QueryHit> touches;
    bool hasBlock = false;
    QueryHit block;
};

class Scene
{
public:
    void AddActor(Actor& actor);
    void RemoveActor(Actor& actor, bool wakeTouching = true);
    void SetGravity(const Vec3& gravity);
    Vec3 GetGravity() const { return m_Desc.gravity; }
    void SetBounceThresholdVelocity(float velocity) { m_Desc.bounceThresholdVelocity = velocity; }
    float GetBounceThresholdVelocity() const { return m_Desc.bounceThresholdVelocity; }
    void SetSimulationEventCallback(SimulationEventCallback* callback) { m_Callback = callback; }
    SimulationEventCallback* GetSimulationEventCallback() const { return m_Callback; }
    uint32_t GetFlags() const { return m_Desc.flags; }
    BroadPhase GetBroadPhaseType() const { return m_Desc.broadPhase; }
    uint32_t GetNbActors() const { return uint32_t(m_Actors.size()); }
    void GetSimulationStatistics(SimulationStatistics& out) const;
    // Regions only sort the broad phase; each must lie inside the world.
    uint32_t AddBroadPhaseRegion(const Bounds& region);
    uint32_t GetNbBroadPhaseRegions() const { return uint32_t(m_Regions.size()); }

    // Starts one step; completion (may be null) runs after it.
    void Simulate(float dt, LightTask* completion);
    // Waits for the step when block is set, then delivers its reports; false
    // when no step ran or it is still running (block false).
    bool FetchResults(bool block);

    // distance is the longest the ray may travel; direction is unit length.
    void Raycast(const Vec3& origin, const Vec3& direction, float distance, const FilterData& queryData,
                 QueryFilterCallback* filter, bool anyHit, QueryResult& out) const;
    void Overlap(const Geometry& geometry, const Pose& pose, const FilterData& queryData, QueryFilterCallback* filter,
                 QueryResult& out) const;
    // Sweeps geometry from pose along direction; a start already overlapping
    // answers distance as a negative depth and the separating normal.
    void Sweep(const Geometry& geometry, const Pose& pose, const Vec3& direction, float distance,
               const FilterData& queryData, QueryFilterCallback* filter, QueryResult& out) const;

    // Frees the scene with the actors still in it.
    void Release();

private:
    friend class Physics;
    friend class Actor;
    friend class Shape;
    friend struct KitAccess;
    friend struct SceneInternal;
    friend class OverlapFilter;
    Scene(Physics& physics, const SceneDesc& desc);
    ~Scene();
    Physics* m_Physics;
    SceneDesc m_Desc;
    SimulationEventCallback* m_Callback = nullptr;
    std::vector<Actor*> m_Actors;
    std::vector<Bounds> m_Regions;
    void* m_Internal = nullptr; // worlds, pair state, pending reports
};

// A seam for tests: told of every actor and shape the physics object is asked
// for, before it is made. Answering false makes that creation fail (the call
// answers null, as when the kit runs out of room); CountShapes lets a fake
// stand for shapes that exist elsewhere.
class CreationObserver
{
public:
    virtual ~CreationObserver() {}
    virtual bool WillCreateActor(bool /*dynamic*/, const Pose& /*pose*/) { return true; }
    virtual bool WillCreateShape(const Geometry& /*geometry*/, uint32_t /*flags*/) { return true; }
    // The count GetNbShapes answers, given the shapes the kit holds.
    virtual uint32_t CountShapes(uint32_t held) const { return held; }
};

class Physics
{
public:
    // Null: no observer (the default). The observer outlives its use.
    void SetCreationObserver(CreationObserver* observer) { m_Observer = observer; }
    CreationObserver* GetCreationObserver() const { return m_Observer; }
    Scene* CreateScene(const SceneDesc& desc);
    Actor* CreateRigidStatic(const Pose& pose);
    Actor* CreateRigidDynamic(const Pose& pose);
    // The shape is not attached; the actor takes it with AttachShape.
    Shape* CreateShape(const Geometry& geometry, Material& material, uint32_t flags);
    Material* CreateMaterial(float staticFriction, float dynamicFriction, float restitution);
    // Materials in creation order; the first one made is the kit's default.
    uint32_t GetMaterials(Material** out, uint32_t capacity, uint32_t start = 0) const;
    uint32_t GetNbShapes() const
    {
        return m_Observer != nullptr ? m_Observer->CountShapes(m_ShapeCount) : m_ShapeCount;
    }
    // Null with an error report when the stream is damaged.
    TriangleMesh* CreateTriangleMesh(const void* stream, size_t size);
    ConvexMesh* CreateConvexMesh(const void* stream, size_t size);
    // Null with an error report for fewer than 2 rows or columns, or no samples.
    HeightField* CreateHeightField(uint32_t rows, uint32_t columns, const int16_t* samples, float heightScale);
    const ToleranceScale& GetToleranceScale() const { return m_Scale; }
    Foundation& GetFoundation() const { return *m_Foundation; }
    void Release();

private:
    friend Physics* CreatePhysics(Foundation& foundation, const ToleranceScale& scale);
    friend class Shape;
    friend class Material;
    friend class Actor;
    Physics(Foundation& foundation, const ToleranceScale& scale) : m_Foundation(&foundation), m_Scale(scale) {}
    ~Physics();
    Foundation* m_Foundation;
    ToleranceScale m_Scale;
    std::vector<Material*> m_Materials;
    uint32_t m_ShapeCount = 0;
    CreationObserver* m_Observer = nullptr;
};

class Foundation
{
public:
    AllocatorCallback& GetAllocator() const { return *m_Allocator; }
    ErrorCallback& GetErrorCallback() const { return *m_Errors; }
    // Codes whose bit is clear are dropped before they reach the callback.
    void SetErrorLevel(uint32_t mask) { m_ErrorLevel = mask; }
    uint32_t GetErrorLevel() const { return m_ErrorLevel; }
    void Report(uint32_t code, const char* message, const char* file, int line) const;
    void Release();

private:
    friend Foundation* CreateFoundation(AllocatorCallback& allocator, ErrorCallback& errors);
    Foundation(AllocatorCallback& allocator, ErrorCallback& errors) : m_Allocator(&allocator), m_Errors(&errors) {}
    AllocatorCallback* m_Allocator;
    ErrorCallback* m_Errors;
    uint32_t m_ErrorLevel = 0xFFFFFFFFu;
};

struct CookingParams
{
    ToleranceScale scale;
    float skinWidth = 0.025f;
    float areaTestEpsilon = 0.06f;
    float meshSizePerformanceTradeoff = 0.55f;
    uint32_t targetPlatform = 3;
    uint32_t meshPreprocessFlags = 0;
    uint32_t meshCookingHint = 1; // 0 favours simulation speed, 1 cooking speed
    bool buildTriangleAdjacencies = false;
    bool suppressTriangleMeshRemapTable = false;
};

// Cooking is a pure function of its inputs and the parameters passed with
// them, so several threads may cook at once.
class Cooking
{
public:
    // Vertices (count) and 32-bit triangle indices (count is a multiple of 3);
    // triangles with an index past the vertex count are dropped and reported.
    // False with an error report when nothing usable remains.
    bool CookTriangleMesh(const CookingParams& params, const Vec3* vertices, uint32_t vertexCount,
                          const uint32_t* indices, uint32_t indexCount, std::vector<uint8_t>& out) const;
    // The hull of the points, at most 256 vertices.
    bool CookConvexMesh(const CookingParams& params, const Vec3* vertices, uint32_t vertexCount,
                        std::vector<uint8_t>& out) const;
    const CookingParams& GetParams() const { return m_Params; }
    void SetParams(const CookingParams& params) { m_Params = params; }
    void Release();

private:
    friend Cooking* CreateCooking(Foundation& foundation, const CookingParams& params);
    Cooking(Foundation& foundation, const CookingParams& params) : m_Foundation(&foundation), m_Params(params) {}
    Foundation* m_Foundation;
    CookingParams m_Params;
};

Foundation* CreateFoundation(AllocatorCallback& allocator, ErrorCallback& errors);
Physics* CreatePhysics(Foundation& foundation, const ToleranceScale& scale);
Cooking* CreateCooking(Foundation& foundation, const CookingParams& params);

// The cooked-stream format: "OCOL", a version, a kind, counts, then data.
constexpr uint32_t kCookedMagic = 0x4C4F434Fu; // "OCOL" little-endian
constexpr uint32_t kCookedVersion = 1;
constexpr uint32_t kCookedTriangleMesh = 1;
constexpr uint32_t kCookedConvexMesh = 2;
constexpr uint32_t kMaxHullVertices = 256;

// Splits the world box into subdivisions x subdivisions regions, Y up.
std::vector<Bounds> CreateRegionsFromWorldBounds(const Bounds& world, uint32_t subdivisions);
} // namespace physkit
