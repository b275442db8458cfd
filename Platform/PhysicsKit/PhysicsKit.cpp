/*
 * Implements the kit's physics objects on top of Bullet. A scene drives two worlds: a dynamics
 * world with one body per simulated actor, and a query world with one object per shape for rays,
 * overlaps, sweeps and trigger tests. Simulate applies kinematic targets and hands the step to a
 * task; FetchResults waits for it, copies poses back to the actors, compares touching pairs with
 * the last step's and calls the scene's callback. Edits to shapes, materials or the centre of mass
 * go through RebuildBody, which replaces the Bullet body. The query world catches up only when a
 * query or trigger test needs it.
 */
#include "Platform/PhysicsKit/PhysicsKit.h"

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btShapeHull.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <LinearMath/btConvexHullComputer.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <utility>

namespace physkit
{
namespace kit_detail
{
btVector3 ToBt(const Vec3& v)
{
    return btVector3(v.x, v.y, v.z);
}
btQuaternion ToBt(const Quat& q)
{
    return btQuaternion(q.x, q.y, q.z, q.w);
}
btTransform ToBt(const Pose& p)
{
    return btTransform(ToBt(p.q), ToBt(p.p));
}
Vec3 FromBt(const btVector3& v)
{
    return Vec3{float(v.x()), float(v.y()), float(v.z())};
}
Quat FromBt(const btQuaternion& q)
{
    return Quat{float(q.x()), float(q.y()), float(q.z()), float(q.w())};
}
// The rotation comes out of a 3 x 3 matrix, so a quaternion that went in as q can come back as -q.
// Both mean the same turn; don't compare components to detect a change.
Pose FromBt(const btTransform& t)
{
    return Pose{FromBt(t.getRotation()), FromBt(t.getOrigin())};
}

// Friction and restitution combine as averages, whatever Bullet's default.
btScalar AverageCombine(const btCollisionObject* a, const btCollisionObject* b)
{
    // Friction 0.6 against 0.2 gives 0.4 here, where Bullet's own product would give 0.12.
    return (a->getFriction() + b->getFriction()) * btScalar(0.5);
}
btScalar AverageRestitution(const btCollisionObject* a, const btCollisionObject* b)
{
    // A bouncy body of restitution 1 on a dead floor of 0 keeps half the bounce; a product would
    // give none.
    return (a->getRestitution() + b->getRestitution()) * btScalar(0.5);
}

// Routes Bullet's allocations to the foundation's allocator while one exists.
AllocatorCallback* s_Allocator = nullptr;
// s_Allocator is used without a null test: CreateFoundation sets it before it installs this hook,
// and Foundation::Release removes the hook before clearing it. Keep that order on both sides.
void* AlignedAlloc(size_t size, int /*alignment*/)
{
    return s_Allocator->Allocate(size, "bullet", __FILE__, __LINE__);
}
void AlignedFree(void* block)
{
    if (block != nullptr)
        s_Allocator->Deallocate(block);
}

bool IsFinite(float v)
{
    return std::isfinite(v);
}
} // namespace kit_detail

using namespace kit_detail;

// What the kit keeps beside each public object.
struct ShapeInternal
{
    // Owned by the shape. The query object and the actor's body or compound only point at it, so a
    // replacement must be put in both before the old one is deleted, as SetGeometry does.
    btCollisionShape* collision = nullptr; // the geometry at the shape's scale
    btCollisionObject* query = nullptr;    // the shape in the scene's query world
    // Tells DetachShape and RemoveActor whether there is a query object to take out of the scene.
    bool inQueryWorld = false;
};

// Bullet side of an actor, replaced as a unit by RebuildBody. The order of bodyShapes equals the
// compound's child order, which lets ShapeOfChild turn a contact's child index back into a shape.
struct ActorInternal
{
    btCollisionObject* object = nullptr; // a btRigidBody for dynamic actors
    btCompoundShape* compound = nullptr; // null when the body uses its one shape directly
    std::vector<Shape*> bodyShapes;      // the simulation shapes, in child order
    // True while the body is in the dynamics world. A static actor with no simulation shape stays
    // false even inside a scene, since only the query world holds its shapes.
    bool inWorld = false;
};

// Map key for two shapes, ordered by address. Contact pairs put the lower address first, so A-B
// and B-A meet in one entry; trigger pairs put the trigger shape first whatever the addresses are.
struct PairKey
{
    Shape* a;
    Shape* b;
    bool operator<(const PairKey& o) const { return a != o.a ? a < o.a : b < o.b; }
};

// What is remembered from step to step about one touching pair: the filter shader's cached answer
// and how far its reports have got. CollectReports creates and updates entries; ForgetShapePairs
// drops them when a shape leaves.
struct TouchState
{
    uint32_t pairFlags = 0;
    // Set when a pair that is already tracked gets a kill or suppress answer on a later filtering.
    // The entry stays but gives no reports.
    bool suppressed = false;
    uint32_t generation = 0; // sum of both shapes' filter generations when filtered
    // Cleared at the start of CollectReports and set for pairs with contact points this step;
    // entries still false afterwards are candidates for a lost report.
    bool seen = false;
    // Neither body was an awake, freely moving one when the pair last had points. It stops persist
    // reports and keeps a resting pair from being reported lost.
    bool asleep = false;
    bool reported = false; // touch found was delivered
};

// A contact report waiting for delivery. It owns its points, because the ContactPair passed to the
// callback only points at them.
struct PendingContact
{
    // Null on the side whose shape has left the scene.
    Actor* actors[2];
    Shape* shapes[2];
    uint32_t events;
    // The low 16 bits go to the callback as pair flags. Bits 0x10000 and 0x20000 mark a removed
    // actor 0 or 1 and are moved into the header by FetchResults.
    uint32_t flags;
    std::vector<ContactPointData> points;
};

// Gives the free functions and Bullet adapters of the kit a single place that casts the untyped
// m_Internal pointers and reads the private actor state.
struct KitAccess
{
    static ShapeInternal& Of(const Shape& s) { return *static_cast<ShapeInternal*>(s.m_Internal); }
    static ActorInternal& Of(const Actor& a) { return *static_cast<ActorInternal*>(a.m_Internal); }
    // Bits passed to the filter shader for one shape. A kinematic actor's shape carries both the
    // dynamic and the kinematic bit, so a shader must test the kinematic one to tell them apart; a
    // plain shape on a static actor gives 0.
    static uint32_t Attributes(const Shape& shape)
    {
        uint32_t attributes = 0;
        const Actor* actor = shape.m_Actor;
        if (actor != nullptr && actor->m_Dynamic)
            attributes |= actor->m_Kinematic ? (kAttributeDynamic | kAttributeKinematic) : kAttributeDynamic;
        if (shape.m_Flags & kShapeTrigger)
            attributes |= kAttributeTrigger;
        return attributes;
    }
};

struct SceneInternal;

// Filters new broad-phase pairs through the scene's filter shader.
class OverlapFilter : public btOverlapFilterCallback
{
public:
    explicit OverlapFilter(SceneInternal& scene) : m_Scene(scene) {}
    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override;

private:
    SceneInternal& m_Scene;
};

// The dynamics step as a task. Run does the work and Release publishes the result, so a dispatcher
// has to call both, in that order, as Simulate does when it has no dispatcher.
class StepTask : public Task
{
public:
    void Run() override;
    // Frees nothing: the task is a member of SceneInternal and is used again for each step.
    void Release() override;
    const char* GetName() const override { return "Physics Step"; }
    SceneInternal* scene = nullptr;
};

// Bullet state of one scene. Members are built in the order written, and each world takes the
// addresses of the dispatcher, broad phase and configuration above it, so the order of declaration
// must stay.
struct SceneInternal
{
    Scene* owner = nullptr;
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    OverlapFilter filter{*this};
    // Every shape of every actor in the scene, for queries and triggers.
    btCollisionConfiguration* queryConfiguration = new btDefaultCollisionConfiguration();
    btCollisionDispatcher queryDispatcher{queryConfiguration};
    btDbvtBroadphase queryBroadphase;
    // Uses queryConfiguration until it is destroyed; that is a plain pointer which the Scene
    // destructor frees after this whole struct is gone.
    btCollisionWorld queryWorld{&queryDispatcher, &queryBroadphase, queryConfiguration};
    // Raised by changes to poses, shapes or membership and lowered by SyncQueryWorld. It is
    // mutable because that method is const, so that const queries can call it.
    mutable bool queryDirty = true;

    std::map<PairKey, TouchState> touching;
    std::map<PairKey, bool> triggerInside; // trigger shape first
    // Filled by ForgetShapePairs when shapes leave, then swapped out by the next FetchResults, so
    // these come ahead of the reports of the step itself.
    std::vector<PendingContact> removedContacts;
    std::vector<TriggerPair> removedTriggers;

    StepTask stepTask;
    // Guards stepDone and the hand-over of completion between the thread that ends the step and
    // the one that fetches it.
    std::mutex mutex;
    std::condition_variable stepDoneSignal;
    // Stays true from Simulate until FetchResults has taken the result, thus longer than the step
    // itself runs; stepDone marks the end of the work.
    bool stepping = false;
    bool stepDone = false;
    float stepDt = 0.0f;
    // Task to release when the step ends, or null. StepTask::Release clears it before dropping the
    // reference.
    LightTask* completion = nullptr;

    ~SceneInternal()
    {
        // The worlds reference the configuration; they go first (members in reverse).
    }

    void SyncQueryWorld() const;
    void CollectReports(std::vector<TriggerPair>& triggers, std::vector<PendingContact>& contacts);
};

// ---------------------------------------------------------------- geometry

Geometry Geometry::Box(const Vec3& halfExtents)
{
    Geometry g;
    g.type = GeometryType::kBox;
    g.halfExtents = halfExtents;
    return g;
}
Geometry Geometry::Sphere(float radius)
{
    Geometry g;
    g.type = GeometryType::kSphere;
    g.radius = radius;
    return g;
}
// The capsule lies along local x and halfHeight leaves out the caps: radius 0.3 with halfHeight
// 0.7 is 2 * (0.7 + 0.3) = 2 long.
Geometry Geometry::Capsule(float radius, float halfHeight)
{
    Geometry g;
    g.type = GeometryType::kCapsule;
    g.radius = radius;
    g.halfHeight = halfHeight;
    return g;
}
// Stores a bare pointer and takes no reference. The mesh must stay alive until CreateShape or
// SetGeometry adopts the geometry and adds its own.
Geometry Geometry::Triangles(TriangleMesh& mesh, const Vec3& scale)
{
    Geometry g;
    g.type = GeometryType::kTriangleMesh;
    g.triangleMesh = &mesh;
    g.scale = scale;
    return g;
}
Geometry Geometry::Convex(ConvexMesh& mesh, const Vec3& scale)
{
    Geometry g;
    g.type = GeometryType::kConvexMesh;
    g.convexMesh = &mesh;
    g.scale = scale;
    return g;
}

Geometry Geometry::Heights(HeightField& field, float heightScale, float rowScale, float columnScale)
{
    Geometry g;
    g.type = GeometryType::kHeightField;
    g.heightField = &field;
    // Rows run along x and columns along z, so the row scale goes to x, the height scale to y and
    // the column scale to z.
    g.scale = Vec3{rowScale, heightScale, columnScale};
    return g;
}

namespace kit_detail
{
// Bullet centres a height field on its bounds; the kit's fields start at the
// grid corner, so the field sits in a compound at the centre's offset. It
// keeps its own heights: Bullet reads them for as long as the shape lives.
class CornerHeightfieldShape : public btCompoundShape
{
public:
    // Copies the samples with the vertical scale already applied. MakeCollisionShape lets only
    // fields of at least 2 x 2 samples through, so low and high are set by real samples and each
    // side has at least one cell.
    CornerHeightfieldShape(const HeightField& field, const Vec3& scale) : btCompoundShape(false, 1)
    {
        const uint32_t rows = field.GetRows(), columns = field.GetColumns();
        m_Heights.resize(size_t(rows) * columns);
        float low = BT_LARGE_FLOAT, high = -BT_LARGE_FLOAT;
        // Bullet's first index runs along local x: x = row, z = column.
        for (uint32_t column = 0; column < columns; column++)
            for (uint32_t row = 0; row < rows; row++)
            {
                const float h = float(field.GetSample(row, column)) * scale.y;
                // Rows vary fastest. With 3 rows, the sample at row 1, column 2 goes to 2 * 3 + 1
                // = 7.
                m_Heights[size_t(column) * rows + row] = h;
                low = std::min(low, h);
                high = std::max(high, h);
            }
        // Flipped quad edges split every cell along (x, z)-(x+1, z+1).
        m_Field = new btHeightfieldTerrainShape(int(rows), int(columns), m_Heights.data(), low, high, 1, true);
        // The heights carry scale.y already, so y stays 1 here; passing it again would apply it
        // twice.
        m_Field->setLocalScaling(btVector3(scale.x, 1.0f, scale.z));
        // Moves Bullet's centred field back to the corner. Five rows at scale.x = 2 span 8, so the
        // centre goes to x = 4 and the first row lies at x = 0. Vertically, heights from 1 to 5
        // are centred on 3, and adding 3 restores them.
        btTransform offset = btTransform::getIdentity();
        offset.setOrigin(
            btVector3(0.5f * float(rows - 1) * scale.x, 0.5f * (low + high), 0.5f * float(columns - 1) * scale.z));
        addChildShape(offset, m_Field);
    }
    // A compound doesn't own its children, so the field is deleted here. The heights it reads are
    // a member and therefore outlive this body.
    ~CornerHeightfieldShape() override { delete m_Field; }

private:
    std::vector<float> m_Heights;
    btHeightfieldTerrainShape* m_Field = nullptr;
};

bool IsFinite(const Vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Bullet takes non-finite sizes without complaint and turns the actor's pose
// into NaN for good; such a geometry is refused like any other invalid one.
bool HasFiniteSizes(const Geometry& g)
{
    switch (g.type)
    {
    case GeometryType::kBox:
        return IsFinite(g.halfExtents);
    case GeometryType::kSphere:
        return std::isfinite(g.radius);
    case GeometryType::kCapsule:
        return std::isfinite(g.radius) && std::isfinite(g.halfHeight);
    // Meshes, hulls and height fields have no size of their own in the geometry other than the
    // scale.
    default:
        return IsFinite(g.scale);
    }
}

// Returns a new shape that the caller must delete, or null for sizes that aren't finite, a missing
// mesh or a height field under 2 x 2. The margin only affects boxes and convex hulls; the other
// kinds ignore it.
btCollisionShape* MakeCollisionShape(const Geometry& g, float margin)
{
    if (!HasFiniteSizes(g))
        return nullptr;
    switch (g.type)
    {
    case GeometryType::kBox:
    {
        btBoxShape* box = new btBoxShape(ToBt(g.halfExtents));
        float smallest = std::min(g.halfExtents.x, std::min(g.halfExtents.y, g.halfExtents.z));
        // Bullet keeps a box's margin inside its half extents, so it must stay below the thinnest
        // one. A plate with a half thickness of 0.01 and a margin of 0.02 gets 0.005.
        box->setMargin(std::max(0.0f, std::min(margin, smallest * 0.5f)));
        return box;
    }
    case GeometryType::kSphere:
        return new btSphereShape(g.radius);
    case GeometryType::kCapsule:
        // Bullet's capsule height is the distance between the cap centres, hence twice halfHeight
        // without the radius. The X variant matches the kit's axis.
        return new btCapsuleShapeX(g.radius, g.halfHeight * 2.0f);
    case GeometryType::kTriangleMesh:
        if (g.triangleMesh == nullptr || g.triangleMesh->GetInternal() == nullptr)
            return nullptr;
        // The wrapper adds a scale and refers to the mesh's own tree, so many shapes can share one
        // tree at different scales. The mesh must outlive the wrapper; the shape's reference on it
        // sees to that.
        return new btScaledBvhTriangleMeshShape(static_cast<btBvhTriangleMeshShape*>(g.triangleMesh->GetInternal()),
                                                ToBt(g.scale));
    case GeometryType::kConvexMesh:
    {
        if (g.convexMesh == nullptr)
            return nullptr;
        btConvexHullShape* hull = new btConvexHullShape();
        // Passing false puts off the refresh of the bounds for each point; the one call after the
        // loop does it for the whole hull.
        for (const Vec3& v : g.convexMesh->GetVertices())
            hull->addPoint(ToBt(v), false);
        hull->recalcLocalAabb();
        hull->setLocalScaling(ToBt(g.scale));
        // A hull's margin lies outside its points, so it makes the solid bigger. The cap holds
        // that growth at 0.01: the 0.02 from CreateShape becomes 0.01.
        hull->setMargin(std::min(margin, 0.01f));
        return hull;
    }
    case GeometryType::kHeightField:
        if (g.heightField == nullptr || g.heightField->GetRows() < 2 || g.heightField->GetColumns() < 2)
            return nullptr;
        return new CornerHeightfieldShape(*g.heightField, g.scale);
    default:
        return nullptr;
    }
}

// Weight of a shape when SetMassAndUpdateInertia shares out a mass, so only the ratios matter.
// Half extents 0.5, 1 and 2 give 8 * 1 = 8. Hulls, meshes and height fields count with their
// bounding box, which is more than the solid fills, and 0 when no shape can be built.
float GeometryVolume(const Geometry& g)
{
    switch (g.type)
    {
    case GeometryType::kBox:
        return 8.0f * g.halfExtents.x * g.halfExtents.y * g.halfExtents.z;
    case GeometryType::kSphere:
        return 4.18879f * g.radius * g.radius * g.radius;
    case GeometryType::kCapsule:
        return 3.14159265f * g.radius * g.radius * (2.0f * g.halfHeight) + 4.18879f * g.radius * g.radius * g.radius;
    default:
    {
        btCollisionShape* shape = MakeCollisionShape(g, 0.0f);
        if (shape == nullptr)
            return 0.0f;
        btVector3 mn, mx;
        shape->getAabb(btTransform::getIdentity(), mn, mx);
        delete shape;
        btVector3 d = mx - mn;
        return float(d.x() * d.y() * d.z());
    }
    }
}

// Exact bounds of the geometry at a pose, without any collision margin.
Bounds ExactBounds(const Geometry& g, const btTransform& pose)
{
    const btMatrix3x3& basis = pose.getBasis();
    btVector3 centre = pose.getOrigin();
    btVector3 extent(0, 0, 0);
    // Half extent of a turned box along one world axis: the absolute values of that matrix row
    // times the local half extents. A unit half-extent cube turned 45 degrees about z reaches
    // 0.707 + 0.707 = 1.414 along x.
    auto absRow = [&](int row, const btVector3& e) {
        return std::fabs(basis[row].x()) * e.x() + std::fabs(basis[row].y()) * e.y() +
               std::fabs(basis[row].z()) * e.z();
    };
    switch (g.type)
    {
    case GeometryType::kBox:
    {
        btVector3 e = ToBt(g.halfExtents);
        extent = btVector3(absRow(0, e), absRow(1, e), absRow(2, e));
        break;
    }
    case GeometryType::kSphere:
        extent = btVector3(g.radius, g.radius, g.radius);
        break;
    case GeometryType::kCapsule:
    {
        // The segment from the centre to a cap centre, in world axes; the radius is then added on
        // each axis. An upright capsule with halfHeight 0.7 and radius 0.3 reaches 1.0 in y and
        // 0.3 in x and z.
        btVector3 axis = basis.getColumn(0) * g.halfHeight;
        extent = btVector3(std::fabs(axis.x()), std::fabs(axis.y()), std::fabs(axis.z())) +
                 btVector3(g.radius, g.radius, g.radius);
        break;
    }
    case GeometryType::kTriangleMesh:
    case GeometryType::kConvexMesh:
    {
        const std::vector<Vec3>& vertices =
            g.type == GeometryType::kTriangleMesh ? g.triangleMesh->GetVertices() : g.convexMesh->GetVertices();
        // With no vertices the loop below would leave the inverted start box, so the bounds shrink
        // to the pose's origin instead.
        if (vertices.empty())
            return Bounds{FromBt(centre), FromBt(centre)};
        // Starts inside out, so that the first vertex sets both corners.
        btVector3 mn(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), mx = -mn;
        for (const Vec3& v : vertices)
        {
            // Scale first, in the mesh's own axes, then the pose. Each call walks the full vertex
            // list, so the cost grows with the mesh.
            btVector3 w = pose * (ToBt(v) * ToBt(g.scale));
            mn.setMin(w);
            mx.setMax(w);
        }
        return Bounds{FromBt(mn), FromBt(mx)};
    }
    case GeometryType::kHeightField:
    {
        // Builds a complete height field shape, samples copied, only to read its box, and deletes
        // it again. Avoid calling this often on large fields.
        btCollisionShape* shape = MakeCollisionShape(g, 0.0f);
        if (shape == nullptr)
            return Bounds{FromBt(centre), FromBt(centre)};
        btVector3 mn, mx;
        shape->getAabb(pose, mn, mx);
        delete shape;
        return Bounds{FromBt(mn), FromBt(mx)};
    }
    default:
        break;
    }
    return Bounds{FromBt(centre - extent), FromBt(centre + extent)};
}
} // namespace kit_detail

// ---------------------------------------------------------------- tasks

void LightTask::SetReferenceCount(int32_t count)
{
    // relaxed: set before the task is handed to any other thread.
    m_Count.store(count, std::memory_order_relaxed);
}
void LightTask::AddReference()
{
    // relaxed: only the final decrement orders anything.
    m_Count.fetch_add(1, std::memory_order_relaxed);
}
// Counts down to the start of the task: the caller that takes the count from 1 to 0 submits it, or
// runs and releases it on its own thread when there is no dispatcher. Release may end the task's
// life, so a caller must not touch it after giving up its reference.
void LightTask::RemoveReference()
{
    // acq_rel: the work before each release happens before the task runs.
    if (m_Count.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        if (m_Dispatcher != nullptr)
            m_Dispatcher->SubmitTask(*this);
        else
        {
            Run();
            Release();
        }
    }
}
int32_t LightTask::GetReferenceCount() const
{
    // acquire: a reader that sees 0 sees the work of every releaser.
    return m_Count.load(std::memory_order_acquire);
}

// With 0 as the substep limit Bullet advances by the given time at once and doesn't collect
// leftover time for fixed substeps.
void StepTask::Run()
{
    // One variable step of exactly dt: the same inputs give the same results.
    scene->world.stepSimulation(scene->stepDt, 0, scene->stepDt);
}

void StepTask::Release()
{
    // Taken out under the lock and released after it. RemoveReference can run the completion on
    // this very thread, and a completion that calls FetchResults would lock the same mutex again.
    // The local copy also stays valid if another Simulate stores a new completion meanwhile.
    LightTask* completion;
    {
        std::lock_guard<std::mutex> lock(scene->mutex);
        scene->stepDone = true;
        completion = scene->completion;
        scene->completion = nullptr;
    }
    scene->stepDoneSignal.notify_all();
    if (completion != nullptr)
        completion->RemoveReference();
}

// ---------------------------------------------------------------- foundation, physics, cooking

void Foundation::Report(uint32_t code, const char* message, const char* file, int line) const
{
    // The level is a bit mask: a report passes when its code shares a bit with it, and a code of 0
    // does not pass.
    if ((m_ErrorLevel & code) != 0)
        m_Errors->ReportError(code, message, file, line);
}

void Foundation::Release()
{
    // A foundation whose allocator isn't the one in use leaves the hooks alone. Otherwise null
    // arguments bring back Bullet's own functions, before the pointer that AlignedAlloc calls
    // through is cleared.
    if (s_Allocator == m_Allocator)
    {
        btAlignedAllocSetCustomAligned(nullptr, nullptr);
        s_Allocator = nullptr;
    }
    delete this;
}

Foundation* CreateFoundation(AllocatorCallback& allocator, ErrorCallback& errors)
{
    Foundation* foundation = new Foundation(allocator, errors);
    // The allocator already in place wins; a second foundation doesn't change it. Switching here
    // would return blocks to an allocator that didn't hand them out.
    if (s_Allocator == nullptr)
    {
        s_Allocator = &allocator;
        btAlignedAllocSetCustomAligned(&AlignedAlloc, &AlignedFree);
    }
    // These two hooks are global to the process, not to a scene, and Release doesn't undo them.
    gCalculateCombinedFrictionCallback = &AverageCombine;
    gCalculateCombinedRestitutionCallback = &AverageRestitution;
    return foundation;
}

Physics* CreatePhysics(Foundation& foundation, const ToleranceScale& scale)
{
    // Written as a negated comparison so that NaN is refused along with 0 and negative values.
    if (!(scale.length > 0.0f) || !(scale.speed > 0.0f))
    {
        foundation.Report(kErrorInvalidParameter, "invalid tolerance scale", __FILE__, __LINE__);
        return nullptr;
    }
    return new Physics(foundation, scale);
}

Cooking* CreateCooking(Foundation& foundation, const CookingParams& params)
{
    return new Cooking(foundation, params);
}

void Cooking::Release()
{
    delete this;
}

// Materials still listed belong to the physics object and go with it. Material::Release takes
// itself off the list first, so none is deleted twice.
Physics::~Physics()
{
    for (Material* m : m_Materials)
        delete m;
}

void Physics::Release()
{
    delete this;
}

Material* Physics::CreateMaterial(float staticFriction, float dynamicFriction, float restitution)
{
    Material* m = new Material(*this);
    m->m_StaticFriction = staticFriction;
    m->m_DynamicFriction = dynamicFriction;
    m->m_Restitution = restitution;
    m_Materials.push_back(m);
    return m;
}

// Shapes aren't told about this. Give a shape another material before releasing the one it uses,
// because RebuildBody reads friction and restitution from it.
void Material::Release()
{
    std::vector<Material*>& list = m_Physics->m_Materials;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    delete this;
}

// Copies a page of the list beginning at start and returns how many were written. With 5
// materials, a capacity of 2 and start 4 the result is 1; a start past the end gives 0.
uint32_t Physics::GetMaterials(Material** out, uint32_t capacity, uint32_t start) const
{
    uint32_t n = 0;
    for (uint32_t i = start; i < m_Materials.size() && n < capacity; ++i)
        out[n++] = m_Materials[i];
    return n;
}

Scene* Physics::CreateScene(const SceneDesc& desc)
{
    // The broad-phase filter and CollectReports call the shader without testing it, so a scene
    // can't exist without one.
    if (desc.filterShader == nullptr)
    {
        m_Foundation->Report(kErrorInvalidParameter, "a scene needs a filter shader", __FILE__, __LINE__);
        return nullptr;
    }
    return new Scene(*this, desc);
}

Actor* Physics::CreateRigidStatic(const Pose& pose)
{
    // The observer can veto the creation. The caller then gets null and no error is reported.
    if (m_Observer != nullptr && !m_Observer->WillCreateActor(false, pose))
        return nullptr;
    return new Actor(*this, false, pose);
}

Actor* Physics::CreateRigidDynamic(const Pose& pose)
{
    if (m_Observer != nullptr && !m_Observer->WillCreateActor(true, pose))
        return nullptr;
    return new Actor(*this, true, pose);
}

// The Bullet shape is built before anything else, so a refused geometry leaves nothing to undo: no
// shape, no mesh reference and no change to the count.
Shape* Physics::CreateShape(const Geometry& geometry, Material& material, uint32_t flags)
{
    if (m_Observer != nullptr && !m_Observer->WillCreateShape(geometry, flags))
        return nullptr;
    btCollisionShape* collision = MakeCollisionShape(geometry, 0.02f);
    if (collision == nullptr)
    {
        m_Foundation->Report(kErrorInvalidParameter, "invalid geometry for a shape", __FILE__, __LINE__);
        return nullptr;
    }
    Shape* shape = new Shape();
    shape->m_Geometry = geometry;
    shape->m_Material = &material;
    shape->m_Flags = flags;
    // One reference per shape on its mesh, given back by the shape's destructor or when
    // SetGeometry replaces the mesh.
    if (geometry.triangleMesh != nullptr)
        geometry.triangleMesh->AddReference();
    if (geometry.convexMesh != nullptr)
        geometry.convexMesh->AddReference();
    ShapeInternal* internal = new ShapeInternal();
    internal->collision = collision;
    internal->query = new btCollisionObject();
    internal->query->setCollisionShape(collision);
    // Objects in the query world point back to their Shape, while bodies in the dynamics world
    // point to their Actor. Code reading a user pointer must know which world the object came
    // from.
    internal->query->setUserPointer(shape);
    shape->m_Internal = internal;
    // Counted down again wherever a shape is deleted: in Shape::Release, Actor::Release and
    // Actor::DetachShape.
    ++m_ShapeCount;
    shape->m_Physics = this;
    return shape;
}

// ---------------------------------------------------------------- meshes and cooking

namespace kit_detail
{
// Head of a cooked stream. The vertices follow directly, then the 32-bit indices, copied as raw
// memory in the machine's own byte order. A convex stream has a triangleCount of 0.
struct StreamHeader
{
    uint32_t magic, version, kind, vertexCount, triangleCount;
};

void WriteStream(uint32_t kind, const std::vector<Vec3>& vertices, const std::vector<uint32_t>& indices,
                 std::vector<uint8_t>& out)
{
    StreamHeader h{kCookedMagic, kCookedVersion, kind, uint32_t(vertices.size()), uint32_t(indices.size() / 3)};
    // With 12-byte vertices, 4 of them and 2 triangles take 20 + 48 + 24 = 92 bytes. ReadStream
    // demands this exact size.
    out.resize(sizeof(h) + vertices.size() * sizeof(Vec3) + indices.size() * sizeof(uint32_t));
    uint8_t* p = out.data();
    std::memcpy(p, &h, sizeof(h));
    p += sizeof(h);
    // An empty vector may return a null data pointer, which memcpy must not get even for 0 bytes.
    if (!vertices.empty())
        std::memcpy(p, vertices.data(), vertices.size() * sizeof(Vec3));
    p += vertices.size() * sizeof(Vec3);
    if (!indices.empty())
        std::memcpy(p, indices.data(), indices.size() * sizeof(uint32_t));
}

// Reads and checks a stream: magic, version, kind, counts against the size,
// finite vertices and every index inside the vertex range.
const char* ReadStream(const void* stream, size_t size, uint32_t kind, std::vector<Vec3>& vertices,
                       std::vector<uint32_t>& indices)
{
    // The result is null on success, otherwise a message for the caller to report. The output
    // vectors may be partly filled on failure, so both callers throw their mesh away.
    if (stream == nullptr || size < sizeof(StreamHeader))
        return "cooked collision stream is too short";
    StreamHeader h;
    // Copied out instead of read in place, so the stream may start at any address.
    std::memcpy(&h, stream, sizeof(h));
    if (h.magic != kCookedMagic)
        return "cooked collision stream has a bad magic";
    if (h.version != kCookedVersion)
        return "cooked collision stream has an unknown version";
    if (h.kind != kind)
        return "cooked collision stream holds another kind of mesh";
    if (kind == kCookedConvexMesh && (h.triangleCount != 0 || h.vertexCount > kMaxHullVertices))
        return "cooked convex stream has bad counts";
    // Added up in 64 bits so that huge counts can't wrap round to a small number. The largest
    // vertexCount times 12 is about 51.5 billion, which still fits.
    uint64_t need = sizeof(h) + uint64_t(h.vertexCount) * sizeof(Vec3) + uint64_t(h.triangleCount) * 3u * 4u;
    // An exact match is required before the resizes below, which bounds what they allocate by the
    // size of the stream at hand.
    if (need != size)
        return "cooked collision stream size does not match its counts";
    const uint8_t* p = static_cast<const uint8_t*>(stream) + sizeof(h);
    vertices.resize(h.vertexCount);
    if (h.vertexCount != 0)
        std::memcpy(vertices.data(), p, h.vertexCount * sizeof(Vec3));
    p += h.vertexCount * sizeof(Vec3);
    indices.resize(size_t(h.triangleCount) * 3u);
    if (!indices.empty())
        std::memcpy(indices.data(), p, indices.size() * sizeof(uint32_t));
    for (const Vec3& v : vertices)
        if (!IsFinite(v.x) || !IsFinite(v.y) || !IsFinite(v.z))
            return "cooked collision stream has a vertex that is not finite";
    // Bullet later fetches vertices through these indices without a range check, so they have to
    // be right here.
    for (uint32_t i : indices)
        if (i >= h.vertexCount)
            return "cooked collision stream has an index past its vertices";
    if (kind == kCookedTriangleMesh && indices.empty())
        return "cooked collision stream has no triangles";
    // Four points are the fewest that can enclose a volume.
    if (kind == kCookedConvexMesh && vertices.size() < 4)
        return "cooked convex stream has fewer than 4 vertices";
    return nullptr;
}
} // namespace kit_detail

// Checks the mesh and packs it; the search tree is built when the stream is loaded. out is empty
// after a failure. Bad triangles are dropped and reported, yet the result is still true as long as
// one is left.
bool Cooking::CookTriangleMesh(const CookingParams& /*params*/, const Vec3* vertices, uint32_t vertexCount,
                               const uint32_t* indices, uint32_t indexCount, std::vector<uint8_t>& out) const
{
    out.clear();
    std::vector<Vec3> v(vertices, vertices + vertexCount);
    for (const Vec3& p : v)
    {
        if (!IsFinite(p.x) || !IsFinite(p.y) || !IsFinite(p.z))
        {
            m_Foundation->Report(kErrorInvalidParameter, "cooking: a vertex is not finite", __FILE__, __LINE__);
            return false;
        }
    }
    std::vector<uint32_t> kept;
    kept.reserve(indexCount);
    bool dropped = false;
    // The bound t + 2 leaves out an unfinished triangle at the end: 7 indices give triangles at 0
    // and 3 and ignore the last index, which the remainder test below then reports.
    for (uint32_t t = 0; t + 2 < indexCount; t += 3)
    {
        uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
        if (a >= vertexCount || b >= vertexCount || c >= vertexCount)
        {
            dropped = true;
            continue;
        }
        kept.push_back(a);
        kept.push_back(b);
        kept.push_back(c);
    }
    if (dropped || indexCount % 3 != 0)
        m_Foundation->Report(kErrorInvalidParameter,
                             "cooking: triangles with an index past the vertex count were dropped", __FILE__, __LINE__);
    if (kept.empty())
    {
        m_Foundation->Report(kErrorInvalidParameter, "cooking: the mesh has no triangles", __FILE__, __LINE__);
        return false;
    }
    // Vertices that no kept triangle uses are written too, so the indices need no renumbering.
    WriteStream(kCookedTriangleMesh, v, kept, out);
    return true;
}

// Replaces the points by the corners of their hull, thinned out if there are too many, and writes
// points only. As with triangle meshes, out stays empty on failure.
bool Cooking::CookConvexMesh(const CookingParams& /*params*/, const Vec3* vertices, uint32_t vertexCount,
                             std::vector<uint8_t>& out) const
{
    out.clear();
    std::vector<float> points;
    points.reserve(size_t(vertexCount) * 3u);
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        if (!IsFinite(vertices[i].x) || !IsFinite(vertices[i].y) || !IsFinite(vertices[i].z))
        {
            m_Foundation->Report(kErrorInvalidParameter, "cooking: a vertex is not finite", __FILE__, __LINE__);
            return false;
        }
        points.push_back(vertices[i].x);
        points.push_back(vertices[i].y);
        points.push_back(vertices[i].z);
    }
    btConvexHullComputer hull;
    // The count is tested first, so the hull computer doesn't run on fewer than 4 points. The two
    // zeros ask for a hull that isn't shrunk, and a negative result means failure.
    if (vertexCount < 4 || hull.compute(points.data(), sizeof(float) * 3, int(vertexCount), 0, 0) < 0 ||
        hull.vertices.size() < 4)
    {
        m_Foundation->Report(kErrorInvalidParameter, "cooking: the points span no volume", __FILE__, __LINE__);
        return false;
    }
    std::vector<Vec3> result;
    for (int i = 0; i < hull.vertices.size(); ++i)
        result.push_back(FromBt(hull.vertices[i]));
    if (result.size() > kMaxHullVertices)
    {
        // A reduced hull of at most 256 vertices, as the mesh format allows.
        btConvexHullShape full;
        for (const Vec3& v : result)
            full.addPoint(ToBt(v), false);
        full.recalcLocalAabb();
        // btShapeHull keeps the outermost points in a fixed set of directions. Corners that no
        // direction picks are lost, so the reduced hull can be slightly smaller than the full one.
        btShapeHull reduced(&full);
        reduced.buildHull(0.0f);
        result.clear();
        for (int i = 0; i < reduced.numVertices() && result.size() < kMaxHullVertices; ++i)
            result.push_back(FromBt(reduced.getVertexPointer()[i]));
    }
    // Hull arithmetic on extreme inputs can overflow or collapse: what is
    // written must be what the reader accepts.
    bool finite = true;
    for (const Vec3& v : result)
        finite = finite && IsFinite(v.x) && IsFinite(v.y) && IsFinite(v.z);
    if (!finite || result.size() < 4)
    {
        m_Foundation->Report(kErrorInvalidParameter, "cooking: the points give no usable hull", __FILE__, __LINE__);
        return false;
    }
    // The index list must be empty: ReadStream refuses a convex stream with a triangle count other
    // than 0.
    WriteStream(kCookedConvexMesh, result, std::vector<uint32_t>(), out);
    return true;
}

// Loads a cooked stream and builds Bullet's search tree from it, so large meshes cost time here.
// On a bad stream the error is reported and the result is null.
TriangleMesh* Physics::CreateTriangleMesh(const void* stream, size_t size)
{
    TriangleMesh* mesh = new TriangleMesh();
    if (const char* error = ReadStream(stream, size, kCookedTriangleMesh, mesh->m_Vertices, mesh->m_Indices))
    {
        m_Foundation->Report(kErrorInvalidParameter, error, __FILE__, __LINE__);
        delete mesh;
        return nullptr;
    }
    // The array refers to the mesh's vectors in place, so they must not change while the mesh
    // lives. Taking the address of vertex 0 is valid because ReadStream ensured at least one
    // triangle with indices inside the vertex range.
    btTriangleIndexVertexArray* array = new btTriangleIndexVertexArray(
        int(mesh->m_Indices.size() / 3), reinterpret_cast<int*>(mesh->m_Indices.data()), 3 * sizeof(uint32_t),
        int(mesh->m_Vertices.size()), &mesh->m_Vertices[0].x, sizeof(Vec3));
    // The two flags ask for compressed node bounds and for the tree to be built right away.
    mesh->m_Internal = new btBvhTriangleMeshShape(array, true, true);
    return mesh;
}

TriangleMesh::~TriangleMesh()
{
    if (m_Internal != nullptr)
    {
        btBvhTriangleMeshShape* shape = static_cast<btBvhTriangleMeshShape*>(m_Internal);
        // Fetched before the shape goes, since the shape is the only holder of this pointer. The
        // array is deleted second because the shape refers to it.
        btStridingMeshInterface* array = shape->getMeshInterface();
        delete shape;
        delete array;
    }
}

// The mesh dies with its last reference. Since shapes hold their own, the creator can release a
// mesh right after making shapes from it.
void TriangleMesh::Release()
{
    if (--m_References == 0)
        delete this;
}

// Keeps only the points. Unlike a triangle mesh there is no shared Bullet object:
// MakeCollisionShape builds a separate hull for each shape.
ConvexMesh* Physics::CreateConvexMesh(const void* stream, size_t size)
{
    ConvexMesh* mesh = new ConvexMesh();
    std::vector<uint32_t> none;
    if (const char* error = ReadStream(stream, size, kCookedConvexMesh, mesh->m_Vertices, none))
    {
        m_Foundation->Report(kErrorInvalidParameter, error, __FILE__, __LINE__);
        delete mesh;
        return nullptr;
    }
    return mesh;
}

HeightField* Physics::CreateHeightField(uint32_t rows, uint32_t columns, const int16_t* samples, float heightScale)
{
    if (rows < 2 || columns < 2 || samples == nullptr || !IsFinite(heightScale))
    {
        m_Foundation->Report(kErrorInvalidParameter, "a height field needs 2 x 2 samples and a finite scale", __FILE__,
                             __LINE__);
        return nullptr;
    }
    HeightField* field = new HeightField();
    field->m_Rows = rows;
    field->m_Columns = columns;
    field->m_HeightScale = heightScale;
    // samples must hold rows * columns values. They are copied, so the caller can free its array.
    // The product is widened first so that it doesn't wrap in 32 bits.
    field->m_Samples.assign(samples, samples + size_t(rows) * columns);
    return field;
}

ConvexMesh::~ConvexMesh() {}

void ConvexMesh::Release()
{
    if (--m_References == 0)
        delete this;
}

// Cuts the world into a grid on x and z, each cell with the full height, listed along x first. For
// x from 0 to 100 and 4 subdivisions dx is 25, and region 5 (i = 1, j = 1) covers x from 25 to 50.
// Zero subdivisions give an empty list and avoid the division.
std::vector<Bounds> CreateRegionsFromWorldBounds(const Bounds& world, uint32_t subdivisions)
{
    std::vector<Bounds> regions;
    if (subdivisions == 0)
        return regions;
    float dx = (world.max.x - world.min.x) / float(subdivisions);
    float dz = (world.max.z - world.min.z) / float(subdivisions);
    for (uint32_t j = 0; j < subdivisions; ++j)
        for (uint32_t i = 0; i < subdivisions; ++i)
        {
            Bounds b;
            // A cell's far edge and its neighbour's near edge come from the same expression, so
            // they are equal and leave no gap from rounding.
            b.min = Vec3{world.min.x + dx * float(i), world.min.y, world.min.z + dz * float(j)};
            b.max = Vec3{world.min.x + dx * float(i + 1), world.max.y, world.min.z + dz * float(j + 1)};
            regions.push_back(b);
        }
    return regions;
}

// ---------------------------------------------------------------- shapes

Shape::~Shape()
{
    ShapeInternal* internal = static_cast<ShapeInternal*>(m_Internal);
    if (internal != nullptr)
    {
        // The query object points at the collision shape, so it goes first.
        delete internal->query;
        delete internal->collision;
        delete internal;
    }
    // Given back after the collision shape is gone, because that shape may read the mesh's data.
    if (m_Geometry.triangleMesh != nullptr)
        m_Geometry.triangleMesh->Release();
    if (m_Geometry.convexMesh != nullptr)
        m_Geometry.convexMesh->Release();
}

// An attached shape belongs to its actor and the call is ignored; use DetachShape to get rid of
// it.
void Shape::Release()
{
    if (m_Actor != nullptr)
        return;
    --m_Physics->m_ShapeCount;
    delete this;
}

void Shape::SetGeometry(const Geometry& geometry)
{
    if (geometry.type != m_Geometry.type)
        return; // a shape keeps its kind of geometry
    // Built before anything is changed, so an invalid geometry leaves the shape as it was.
    btCollisionShape* collision = MakeCollisionShape(geometry, m_ContactOffset);
    if (collision == nullptr)
    {
        if (m_Physics != nullptr)
            m_Physics->GetFoundation().Report(kErrorInvalidParameter, "invalid geometry for a shape", __FILE__,
                                              __LINE__);
        return;
    }
    // The new references come before the old ones are released. If both geometries use the same
    // mesh and this shape holds its last reference, the other order would delete it.
    if (geometry.triangleMesh != nullptr)
        geometry.triangleMesh->AddReference();
    if (geometry.convexMesh != nullptr)
        geometry.convexMesh->AddReference();
    if (m_Geometry.triangleMesh != nullptr)
        m_Geometry.triangleMesh->Release();
    if (m_Geometry.convexMesh != nullptr)
        m_Geometry.convexMesh->Release();
    m_Geometry = geometry;
    ShapeInternal& internal = KitAccess::Of(*this);
    btCollisionShape* old = internal.collision;
    internal.collision = collision;
    internal.query->setCollisionShape(collision);
    if (m_Actor != nullptr)
        m_Actor->RebuildBody();
    // Safe to delete only now: until RebuildBody has run, the old body or compound still points at
    // it.
    delete old;
    if (m_Actor != nullptr && m_Actor->m_Scene != nullptr)
        static_cast<SceneInternal*>(m_Actor->m_Scene->m_Internal)->queryDirty = true;
}

void Shape::SetLocalPose(const Pose& pose)
{
    m_LocalPose = pose;
    if (m_Actor != nullptr)
    {
        // The local pose is baked into the compound's child transform, or decides whether a
        // compound is needed at all, so a move means a rebuild.
        m_Actor->RebuildBody();
        if (m_Actor->m_Scene != nullptr)
            static_cast<SceneInternal*>(m_Actor->m_Scene->m_Internal)->queryDirty = true;
    }
}

void Shape::SetFlags(uint32_t flags)
{
    // Only these two bits decide which shapes make up the body. Others, such as the scene query
    // bit, are read again by each query and need no rebuild.
    uint32_t changed = (flags ^ m_Flags) & (kShapeSimulation | kShapeTrigger);
    m_Flags = flags;
    if (changed != 0 && m_Actor != nullptr)
        m_Actor->RebuildBody();
}

void Shape::SetSimulationFilterData(const FilterData& data)
{
    m_SimulationFilter = data;
    // Makes the cached answer of each tracked pair with this shape out of date; CollectReports
    // then calls the filter shader for it again.
    ++m_FilterGeneration;
    // The broad phase forgets the body's pairs, so they are filtered again.
    if (m_Actor != nullptr && m_Actor->m_Scene != nullptr)
    {
        ActorInternal& actor = KitAccess::Of(*m_Actor);
        SceneInternal* scene = static_cast<SceneInternal*>(m_Actor->m_Scene->m_Internal);
        if (actor.inWorld && actor.object->getBroadphaseHandle() != nullptr)
            scene->world.getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(
                actor.object->getBroadphaseHandle(), &scene->dispatcher);
    }
}

void Shape::SetMaterial(Material& material)
{
    m_Material = &material;
    // Friction and restitution are copied into the body when it is built, so a new material has no
    // effect until a rebuild.
    if (m_Actor != nullptr)
        m_Actor->RebuildBody();
}

void Shape::SetContactOffset(float offset)
{
    // Refuses 0, negative values and NaN, and keeps the old offset. The value limits which contact
    // points CollectReports counts and serves as the margin at the next SetGeometry.
    if (!(offset > 0.0f))
        return;
    m_ContactOffset = offset;
}

Pose Shape::GetGlobalPose() const
{
    // Without an actor the local pose is taken as the world pose.
    btTransform actor = m_Actor != nullptr ? ToBt(m_Actor->m_Pose) : btTransform::getIdentity();
    return FromBt(actor * ToBt(m_LocalPose));
}

// Sweeps a sphere against this one shape, without a scene. out.distance is positive for a hit on
// the way, 0 for contact at the start and negative for the depth of a start inside. direction
// should have unit length, so that distances are in world units.
bool Shape::SweepSphere(const Vec3& start, float radius, const Vec3& direction, float distance, QueryHit& out) const
{
    const ShapeInternal* internal = static_cast<const ShapeInternal*>(m_Internal);
    if (internal == nullptr || internal->collision == nullptr || !(radius > 0.0f))
        return false;
    btTransform world = ToBt(GetGlobalPose());
    btSphereShape sphere(radius);
    btTransform from(btQuaternion::getIdentity(), ToBt(start));
    // Overwritten even when the result is false, so a caller can't keep an earlier hit in it.
    out = QueryHit();
    out.shape = const_cast<Shape*>(this);
    out.actor = m_Actor;
    // The cast first: most sweeps start clear, and only a cast that finds
    // nothing, or a hit right at the start, asks whether the start overlaps.
    btCollisionWorld::ClosestConvexResultCallback cast(from.getOrigin(), from.getOrigin());
    if (distance > 0.0f)
    {
        btTransform to(btQuaternion::getIdentity(), ToBt(start) + ToBt(direction) * distance);
        // The callback was made with both ends at the start point, which suits a distance of 0;
        // the real end is filled in here.
        cast.m_convexToWorld = to.getOrigin();
        btCollisionWorld::objectQuerySingle(&sphere, from, to, internal->query, internal->collision, world, cast, 0.0f);
        if (cast.hasHit() && cast.m_closestHitFraction > 0.0f)
        {
            btVector3 n = cast.m_hitNormalWorld;
            if (n.length2() > 0)
                n.normalize();
            // The fraction runs along the whole path: a hit at 0.25 of a distance of 8 is 2 away.
            out.distance = float(cast.m_closestHitFraction) * distance;
            out.normal = FromBt(n);
            out.position = FromBt(cast.m_hitPointWorld);
            return true;
        }
    }
    btVector3 lo, hi;
    internal->collision->getAabb(world, lo, hi);
    btVector3 p = from.getOrigin();
    // Cheap test before the costly one: the sphere's centre must lie in the shape's box grown by
    // the radius. With a box from 0 to 1 and a radius of 0.5, x = 1.4 goes on while x = 1.6 can't
    // overlap.
    bool nearStart = p.x() >= lo.x() - radius && p.x() <= hi.x() + radius && p.y() >= lo.y() - radius &&
                     p.y() <= hi.y() + radius && p.z() >= lo.z() - radius && p.z() <= hi.z() + radius;
    // The depth solver takes convex shapes only, and the cast below relies on this test. Triangle
    // meshes and height fields skip it and report at most a touch at the start.
    if (nearStart && internal->collision->isConvex())
    {
        // A start inside answers the depth and the way out.
        btVoronoiSimplexSolver simplex;
        btGjkEpaPenetrationDepthSolver depth;
        // The sphere is object A and this shape B, so the normal on B points from the shape
        // towards the sphere, which is the way out.
        btGjkPairDetector detector(&sphere, static_cast<const btConvexShape*>(internal->collision), &simplex, &depth);
        btGjkPairDetector::ClosestPointInput input;
        input.m_transformA = from;
        input.m_transformB = world;
        btPointCollector points;
        detector.getClosestPoints(input, points, nullptr);
        if (points.m_hasResult && points.m_distance < 0.0f)
        {
            out.distance = float(points.m_distance);
            out.normal = FromBt(points.m_normalOnBInWorld);
            out.position = FromBt(points.m_pointInWorld);
            return true;
        }
    }
    if (!cast.hasHit())
        return false;
    // Touching at the start.
    out.distance = 0.0f;
    out.normal = FromBt(cast.m_hitNormalWorld);
    out.position = FromBt(cast.m_hitPointWorld);
    return true;
}

Bounds Shape::GetWorldBounds(float inflation) const
{
    Bounds b = ExactBounds(m_Geometry, ToBt(GetGlobalPose()));
    if (inflation != 1.0f)
    {
        // The inflation is a factor about the centre, not a distance: bounds from 0 to 2 inflated
        // by 1.5 run from -0.5 to 2.5.
        btVector3 c = (ToBt(b.min) + ToBt(b.max)) * 0.5f, e = (ToBt(b.max) - ToBt(b.min)) * 0.5f * inflation;
        b = Bounds{FromBt(c - e), FromBt(c + e)};
    }
    return b;
}

// ---------------------------------------------------------------- actors

Actor::Actor(Physics& physics, bool dynamic, const Pose& pose) : m_Physics(&physics), m_Dynamic(dynamic), m_Pose(pose)
{
    ActorInternal* internal = new ActorInternal();
    m_Internal = internal;
    // Makes a body although there are no shapes yet, so later methods can rely on an object being
    // there.
    RebuildBody();
}

Actor::~Actor()
{
    ActorInternal* internal = static_cast<ActorInternal*>(m_Internal);
    // The body points at the compound, so it is deleted first.
    delete internal->object;
    delete internal->compound;
    delete internal;
}

// Deletes the actor with its shapes. Leaving the scene comes first, because the worlds and pair
// maps point to the body and the shapes.
void Actor::Release()
{
    if (m_Scene != nullptr)
        m_Scene->RemoveActor(*this, true);
    for (Shape* shape : m_Shapes)
    {
        shape->m_Actor = nullptr;
        // Counted down by hand: Shape::Release isn't used here.
        --m_Physics->m_ShapeCount;
        delete shape;
    }
    m_Shapes.clear();
    delete this;
}

// Builds the kit body from the simulation shapes: their local poses are
// expressed from the centre of mass, and a lone shape at the centre of mass
// is used directly.
void Actor::RebuildBody()
{
    ActorInternal& internal = *static_cast<ActorInternal*>(m_Internal);
    SceneInternal* scene = m_Scene != nullptr ? static_cast<SceneInternal*>(m_Scene->m_Internal) : nullptr;
    // Motion and sleep state are read from the old body and given to the new one, so that editing
    // a shape doesn't stop or wake a moving actor. On the first call, from the constructor, there
    // is no old body and these defaults hold.
    btVector3 linear(0, 0, 0), angular(0, 0, 0);
    int activation = ACTIVE_TAG;
    btScalar deactivationTime = 0;
    if (internal.object != nullptr)
    {
        if (btRigidBody* old = btRigidBody::upcast(internal.object))
        {
            linear = old->getLinearVelocity();
            angular = old->getAngularVelocity();
        }
        activation = internal.object->getActivationState();
        deactivationTime = internal.object->getDeactivationTime();
        // A body has to leave the world before it is deleted. internal.inWorld stays true on
        // purpose, since it tells the code below to add the new body again.
        if (internal.inWorld && scene != nullptr)
        {
            if (btRigidBody* body = btRigidBody::upcast(internal.object))
                scene->world.removeRigidBody(body);
            else
                scene->world.removeCollisionObject(internal.object);
        }
        delete internal.object;
        internal.object = nullptr;
    }
    delete internal.compound;
    internal.compound = nullptr;
    internal.bodyShapes.clear();
    // The trigger bit wins: a shape with both bits takes no part in the body.
    for (Shape* shape : m_Shapes)
        if ((shape->m_Flags & kShapeSimulation) && !(shape->m_Flags & kShapeTrigger))
            internal.bodyShapes.push_back(shape);

    // Bullet puts a body's origin at its centre of mass, so child poses are moved into that frame.
    // A static actor has no use for one and keeps its own origin.
    btTransform cmass = m_Dynamic ? ToBt(m_CMassLocalPose) : btTransform::getIdentity();
    btTransform cmassInverse = cmass.inverse();
    btCollisionShape* collision = nullptr;
    if (internal.bodyShapes.size() == 1)
    {
        btTransform child = cmassInverse * ToBt(internal.bodyShapes[0]->m_LocalPose);
        // The first limit is on a squared length, so offsets below 1e-6 pass. The absolute value
        // of w is compared with 1 because q and -q are the same turn; near 1 means no rotation.
        if (child.getOrigin().length2() < 1e-12f && std::fabs(std::fabs(child.getRotation().w()) - 1.0f) < 1e-7f)
            collision = KitAccess::Of(*internal.bodyShapes[0]).collision;
    }
    if (collision == nullptr && internal.bodyShapes.empty() && m_Dynamic)
    {
        // A body of triggers only still moves: it carries an empty shape that pairs with nothing.
        static btEmptyShape s_Empty;
        collision = &s_Empty;
    }
    if (collision == nullptr)
    {
        // A static actor without simulation shapes also ends here, with an empty compound that
        // isn't added to the world.
        internal.compound = new btCompoundShape(true, int(internal.bodyShapes.size()));
        // Children are added in the order of bodyShapes; ShapeOfChild depends on the two lists
        // matching. The compound refers to the shapes' geometry and doesn't own it.
        for (Shape* shape : internal.bodyShapes)
            internal.compound->addChildShape(cmassInverse * ToBt(shape->m_LocalPose), KitAccess::Of(*shape).collision);
        collision = internal.compound;
    }

    // The body sits at the centre of mass: an unturned actor at x = 10 with its centre 0.5 up gets
    // a body at (10, 0.5, 0). CollectReports undoes this after the step.
    btTransform world = ToBt(m_Pose) * cmass;
    float friction = 0.6f, restitution = 0.0f;
    if (!internal.bodyShapes.empty() && internal.bodyShapes[0]->m_Material != nullptr)
    {
        // A Bullet body has one friction and one restitution, so the first simulation shape's
        // material speaks for the whole actor.
        const Material* m = internal.bodyShapes[0]->m_Material;
        friction = m->GetDynamicFriction();
        restitution = m->GetRestitution();
    }
    if (m_Dynamic)
    {
        // Mass 0 makes the body immovable to forces. m_Mass keeps the real value, which comes back
        // when the actor stops being kinematic and is rebuilt.
        btScalar mass = m_Kinematic ? 0.0f : m_Mass;
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, collision, ToBt(m_Inertia));
        info.m_startWorldTransform = world;
        // Bullet's damping ends at 1. The member keeps the larger value, so the getter side of the
        // kit isn't affected by the cap.
        info.m_linearDamping = std::min(m_LinearDamping, 1.0f);
        info.m_angularDamping = std::min(m_AngularDamping, 1.0f);
        // The threshold is treated as v * v / 2 and turned into the speed Bullet compares with:
        // 0.005 becomes 0.1. Negative values count as 0.
        float threshold = std::sqrt(2.0f * std::max(m_SleepThreshold, 0.0f));
        info.m_linearSleepingThreshold = threshold;
        info.m_angularSleepingThreshold = threshold;
        info.m_friction = friction;
        info.m_restitution = restitution;
        btRigidBody* body = new btRigidBody(info);
        if (m_Kinematic)
        {
            body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
            // Nothing pushes a kinematic body, so Bullet would let it fall asleep; this state
            // keeps it active.
            body->setActivationState(DISABLE_DEACTIVATION);
        }
        else
        {
            body->setLinearVelocity(linear);
            body->setAngularVelocity(angular);
            // A body that was kinematic carries DISABLE_DEACTIVATION, which would keep the new
            // dynamic body from ever sleeping, so it becomes plain active. The forcing call is
            // needed because the ordinary setter can decline to change some states.
            body->forceActivationState(activation == DISABLE_DEACTIVATION ? ACTIVE_TAG : activation);
            body->setDeactivationTime(deactivationTime);
        }
        // The flag belongs to the Bullet body and not to the kit's actor, so each rebuild has to
        // set it again. It stops the world from giving the body its gravity when it is added.
        if (m_GravityDisabled)
            body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        internal.object = body;
    }
    else
    {
        // Static actors are btRigidBody objects with mass 0 too, so the upcasts elsewhere succeed
        // for them. Code meant for moving bodies must test m_Dynamic as well.
        btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, collision);
        info.m_startWorldTransform = world;
        info.m_friction = friction;
        info.m_restitution = restitution;
        internal.object = new btRigidBody(info);
    }
    // Set before the body enters the world, because the broad-phase filter finds the actor through
    // it and refuses pairs where it is null.
    internal.object->setUserPointer(this);
    bool simulated = !internal.bodyShapes.empty() || m_Dynamic;
    if (internal.inWorld && scene != nullptr)
    {
        if (simulated)
        {
            btRigidBody* body = btRigidBody::upcast(internal.object);
            // Gravity is set after adding, because joining the world can itself set the body's
            // gravity.
            scene->world.addRigidBody(body);
            if (m_Dynamic && !m_GravityDisabled)
                body->setGravity(scene->world.getGravity());
            else if (m_Dynamic)
                body->setGravity(btVector3(0, 0, 0));
        }
        else
            internal.inWorld = false; // nothing to simulate: only the query world holds its shapes
    }
    // Reached on the way into a scene, and also when a static actor already in one gains its first
    // simulation shape.
    if (scene != nullptr && !internal.inWorld && simulated)
    {
        btRigidBody* body = btRigidBody::upcast(internal.object);
        scene->world.addRigidBody(body);
        if (m_Dynamic)
            body->setGravity(m_GravityDisabled ? btVector3(0, 0, 0) : scene->world.getGravity());
        internal.inWorld = true;
    }
    if (scene != nullptr)
        scene->queryDirty = true;
}

// Pushes the kit's pose to Bullet after a teleport. The shapes in the query world follow later,
// through the dirty flag.
void Actor::SyncBodyFromPose()
{
    ActorInternal& internal = KitAccess::Of(*this);
    btTransform world = ToBt(m_Pose) * (m_Dynamic ? ToBt(m_CMassLocalPose) : btTransform::getIdentity());
    internal.object->setWorldTransform(world);
    // Bullet derives a kinematic body's speed from the gap between these two transforms. Setting
    // both keeps a teleport from looking like very fast motion.
    internal.object->setInterpolationWorldTransform(world);
    if (m_Scene != nullptr)
    {
        SceneInternal* scene = static_cast<SceneInternal*>(m_Scene->m_Internal);
        scene->queryDirty = true;
        // The body's box in the broad phase is refreshed at once, so the next step looks for pairs
        // at the new place.
        if (internal.inWorld)
            scene->world.updateSingleAabb(internal.object);
    }
}

Pose Actor::GetGlobalPose() const
{
    return m_Pose;
}

void Actor::SetGlobalPose(const Pose& pose, bool wake)
{
    m_Pose = pose;
    SyncBodyFromPose();
    if (wake && m_Dynamic && !m_Kinematic)
        WakeUp();
}

// Pages through the shapes in the order they were attached, with the same meaning of capacity and
// start as Physics::GetMaterials.
uint32_t Actor::GetShapes(Shape** out, uint32_t capacity, uint32_t start) const
{
    uint32_t n = 0;
    for (uint32_t i = start; i < m_Shapes.size() && n < capacity; ++i)
        out[n++] = m_Shapes[i];
    return n;
}

// The actor takes the shape over and deletes it later, in DetachShape or Release. A shape that
// already has an actor is left where it is.
void Actor::AttachShape(Shape& shape)
{
    if (shape.m_Actor != nullptr)
        return;
    shape.m_Actor = this;
    m_Shapes.push_back(&shape);
    RebuildBody();
    // Outside a scene there is nothing more to do: AddActor puts the query objects in later.
    if (m_Scene != nullptr)
    {
        SceneInternal* scene = static_cast<SceneInternal*>(m_Scene->m_Internal);
        ShapeInternal& s = KitAccess::Of(shape);
        // The transform is set first, so the query world computes its box at the right place when
        // the object is added.
        s.query->setWorldTransform(ToBt(shape.GetGlobalPose()));
        scene->queryWorld.addCollisionObject(s.query);
        s.inQueryWorld = true;
    }
}

namespace kit_detail
{
// Pairs of a shape leaving the scene are reported lost at the next fetch,
// flagged as removed.
void ForgetShapePairs(SceneInternal& scene, Shape* shape, bool actorRemoved)
{
    for (auto it = scene.touching.begin(); it != scene.touching.end();)
    {
        if (it->first.a != shape && it->first.b != shape)
        {
            ++it;
            continue;
        }
        const TouchState& state = it->second;
        // Pairs that didn't ask for lost reports, or were suppressed, are dropped without one.
        // Trigger pairs below get theirs in any case.
        if (!state.suppressed && (state.pairFlags & kPairNotifyTouchLost))
        {
            PendingContact c;
            c.shapes[0] = it->first.a;
            c.shapes[1] = it->first.b;
            // The leaving side has a null actor while its shape pointer stays in the report. The
            // callback may compare that pointer but must not follow it, since the shape may be
            // deleted by the time of delivery.
            c.actors[0] = it->first.a == shape ? nullptr : it->first.a->GetActor();
            c.actors[1] = it->first.b == shape ? nullptr : it->first.b->GetActor();
            c.events = kPairNotifyTouchLost;
            c.flags = (it->first.a == shape ? kContactRemovedShape0 : 0u) |
                      (it->first.b == shape ? kContactRemovedShape1 : 0u);
            // The header's removed-actor bits travel in the top bits until delivery.
            if (actorRemoved)
                c.flags |= (it->first.a == shape ? 0x10000u : 0x20000u);
            scene.removedContacts.push_back(std::move(c));
        }
        it = scene.touching.erase(it);
    }
    for (auto it = scene.triggerInside.begin(); it != scene.triggerInside.end();)
    {
        if (it->first.a != shape && it->first.b != shape)
        {
            ++it;
            continue;
        }
        TriggerPair pair;
        pair.triggerShape = it->first.a;
        pair.otherShape = it->first.b;
        pair.status = kPairNotifyTouchLost;
        pair.flags = (it->first.a == shape ? kTriggerRemovedShapeTrigger : 0u) |
                     (it->first.b == shape ? kTriggerRemovedShapeOther : 0u);
        scene.removedTriggers.push_back(pair);
        it = scene.triggerInside.erase(it);
    }
}

// Finds the neighbours through the contact manifolds of the last step. It has to run before the
// actor's body leaves the world, because the manifolds go with the body.
void WakeTouching(SceneInternal& scene, const Actor* actor)
{
    // Bodies resting on a leaving actor would otherwise sleep in the air.
    const btCollisionObject* self = KitAccess::Of(*actor).object;
    for (int m = 0; m < scene.dispatcher.getNumManifolds(); ++m)
    {
        btPersistentManifold* manifold = scene.dispatcher.getManifoldByIndexInternal(m);
        const btCollisionObject* other = manifold->getBody0() == self   ? manifold->getBody1()
                                         : manifold->getBody1() == self ? manifold->getBody0()
                                                                        : nullptr;
        if (other == nullptr)
            continue;
        if (Actor* a = static_cast<Actor*>(const_cast<void*>(other->getUserPointer())); a != nullptr && a->IsDynamic())
            a->WakeUp();
    }
}
} // namespace kit_detail

// Removes and deletes the shape, so the caller's reference is dead afterwards. A shape of another
// actor is ignored.
void Actor::DetachShape(Shape& shape, bool wakeTouching)
{
    auto it = std::find(m_Shapes.begin(), m_Shapes.end(), &shape);
    if (it == m_Shapes.end())
        return;
    if (m_Scene != nullptr)
    {
        SceneInternal* scene = static_cast<SceneInternal*>(m_Scene->m_Internal);
        // Comes before RebuildBody, which takes the old body out of the world together with the
        // contacts this looks through.
        if (wakeTouching)
            WakeTouching(*scene, this);
        ForgetShapePairs(*scene, &shape, false);
        ShapeInternal& s = KitAccess::Of(shape);
        if (s.inQueryWorld)
            scene->queryWorld.removeCollisionObject(s.query);
        s.inQueryWorld = false;
    }
    m_Shapes.erase(it);
    shape.m_Actor = nullptr;
    // The new body no longer contains the shape. Only after that may the shape and its geometry be
    // deleted, since the old body pointed at them.
    RebuildBody();
    --m_Physics->m_ShapeCount;
    delete &shape;
}

// Bullet integrates whatever it is given: one NaN turns the body's pose into
// NaN for good, so the setters taking values from records and scripts refuse them.
bool Actor::AcceptsValue(bool valid, const char* message) const
{
    // Hands the test result back, so a setter can report and leave in one condition.
    if (!valid)
        m_Physics->GetFoundation().Report(kErrorInvalidParameter, message, __FILE__, __LINE__);
    return valid;
}

// For a kinematic actor the value is only stored, as its Bullet mass must stay 0;
// SetKinematic(false) rebuilds the body with it.
void Actor::SetMass(float mass)
{
    m_Mass = mass;
    if (m_Dynamic && !m_Kinematic)
        if (btRigidBody* body = btRigidBody::upcast(KitAccess::Of(*this).object))
            body->setMassProps(mass, ToBt(m_Inertia));
}

void Actor::SetMassSpaceInertiaTensor(const Vec3& inertia)
{
    m_Inertia = inertia;
    if (m_Dynamic && !m_Kinematic)
        if (btRigidBody* body = btRigidBody::upcast(KitAccess::Of(*this).object))
        {
            body->setMassProps(m_Mass, ToBt(inertia));
            // Recomputes the inverse inertia in world axes for the present orientation now, so an
            // impulse applied before the next step already uses it.
            body->updateInertiaTensor();
        }
}

void Actor::SetCMassLocalPose(const Pose& pose)
{
    if (!m_Dynamic)
        return;
    m_CMassLocalPose = pose;
    // Both the body's origin and the child poses are measured from the centre of mass, so moving
    // it needs a new body.
    RebuildBody();
}

// Shares the mass over the simulation shapes by volume and derives the centre of mass, the
// principal axes and the moments from them. keepCentre retains the present centre position but
// still takes the new axes.
void Actor::SetMassAndUpdateInertia(float mass, bool keepCentre)
{
    if (!m_Dynamic)
        return;
    std::vector<Shape*> shapes;
    for (Shape* s : m_Shapes)
        if ((s->m_Flags & kShapeSimulation) && !(s->m_Flags & kShapeTrigger))
            shapes.push_back(s);
    m_Mass = mass;
    // Nothing to derive from: the actor gets unit inertia, and its centre of mass stays as it was.
    if (shapes.empty())
    {
        SetMassSpaceInertiaTensor(Vec3{1.0f, 1.0f, 1.0f});
        return;
    }
    // A throwaway compound in the actor's own frame. It only refers to the shapes' geometry and
    // frees none of it.
    btCompoundShape compound(false, int(shapes.size()));
    std::vector<btScalar> masses;
    float total = 0.0f;
    for (Shape* s : shapes)
        total += GeometryVolume(s->m_Geometry);
    for (Shape* s : shapes)
    {
        compound.addChildShape(ToBt(s->m_LocalPose), KitAccess::Of(*s).collision);
        // With volumes 1 and 3 and a mass of 10 the shapes get 2.5 and 7.5. If the volumes add up
        // to 0, the mass is split evenly instead of dividing by 0.
        masses.push_back(total > 0.0f ? mass * GeometryVolume(s->m_Geometry) / total : mass / float(shapes.size()));
    }
    btTransform principal;
    btVector3 inertia;
    compound.calculatePrincipalAxisTransform(masses.data(), principal, inertia);
    Pose cmass = FromBt(principal);
    if (keepCentre)
        cmass.p = m_CMassLocalPose.p;
    m_Inertia = FromBt(inertia);
    m_CMassLocalPose = cmass;
    // Mass, inertia and centre reach Bullet together here, so the body isn't left with a mix of
    // old and new values.
    RebuildBody();
}

Vec3 Actor::GetLinearVelocity() const
{
    if (btRigidBody* body = btRigidBody::upcast(KitAccess::Of(*this).object); m_Dynamic && body)
        return FromBt(body->getLinearVelocity());
    return Vec3{};
}

void Actor::SetLinearVelocity(const Vec3& velocity, bool wake)
{
    if (!AcceptsValue(IsFinite(velocity), "Actor::SetLinearVelocity: the velocity is not finite"))
        return;
    if (btRigidBody* body = btRigidBody::upcast(KitAccess::Of(*this).object); m_Dynamic && body)
    {
        body->setLinearVelocity(ToBt(velocity));
        if (wake && !m_Kinematic)
            WakeUp();
    }
}

Vec3 Actor::GetAngularVelocity() const
{
    if (btRigidBody* body = btRigidBody::upcast(KitAccess::Of(*this).object); m_Dynamic && body)
        return FromBt(body->getAngularVelocity());
    return Vec3{};
}

void Actor::SetAngularVelocity(const Vec3& velocity, bool wake)
{
    if (!AcceptsValue(IsFinite(velocity), "Actor::SetAngularVelocity: the velocity is not finite"))
        return;
    if (btRigidBody* body = btRigidBody::upcast(KitAccess::Of(*this).object); m_Dynamic && body)
    {
        btVector3 w = ToBt(velocity);
        // Shortens the vector and keeps the axis: a speed of 20 with a limit of 7 turns about the
        // same axis at 7.
        if (w.length() > m_MaxAngularVelocity)
            w = w.normalized() * m_MaxAngularVelocity;
        body->setAngularVelocity(w);
        if (wake && !m_Kinematic)
            WakeUp();
    }
}

void Actor::SetLinearDamping(float damping)
{
    if (!AcceptsValue(std::isfinite(damping) && damping >= 0.0f, "Actor::SetLinearDamping: the damping is not valid"))
        return;
    m_LinearDamping = damping;
    // Bullet sets both dampings in one call, so the other one is passed along unchanged. The cap
    // of 1 applies to what Bullet gets, not to the stored members.
    if (btRigidBody* body = btRigidBody::upcast(KitAccess::Of(*this).object); m_Dynamic && body)
        body->setDamping(std::min(m_LinearDamping, 1.0f), std::min(m_AngularDamping, 1.0f));
}

void Actor::SetAngularDamping(float damping)
{
    if (!AcceptsValue(std::isfinite(damping) && damping >= 0.0f, "Actor::SetAngularDamping: the damping is not valid"))
        return;
    m_AngularDamping = damping;
    // Reuses the linear setter to push both values; the linear one is simply set to itself.
    SetLinearDamping(m_LinearDamping);
}

// Mass, collision flags and activation state all differ between the two modes, so the body is
// rebuilt. A target still waiting is forgotten.
void Actor::SetKinematic(bool kinematic)
{
    if (!m_Dynamic || kinematic == m_Kinematic)
        return;
    m_Kinematic = kinematic;
    m_HasTarget = false;
    RebuildBody();
}

// Only stores the pose. The next Simulate moves the body there, and CollectReports clears the
// target after the step, so continuous motion needs a new one each step. The last call before
// Simulate wins.
void Actor::SetKinematicTarget(const Pose& target)
{
    if (!m_Dynamic || !m_Kinematic)
        return;
    m_HasTarget = true;
    m_Target = target;
}

bool Actor::GetKinematicTarget(Pose& target) const
{
    if (!m_HasTarget)
        return false;
    target = m_Target;
    return true;
}

void Actor::SetGravityDisabled(bool disabled)
{
    m_GravityDisabled = disabled;
    if (btRigidBody* body = btRigidBody::upcast(KitAccess::Of(*this).object); m_Dynamic && body)
    {
        if (disabled)
        {
            body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
            body->setGravity(btVector3(0, 0, 0));
        }
        else
        {
            body->setFlags(body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
            // Without a scene there is no gravity to give yet; the body receives it when it is
            // added to one.
            if (m_Scene != nullptr)
                body->setGravity(static_cast<SceneInternal*>(m_Scene->m_Internal)->world.getGravity());
        }
    }
}

bool Actor::IsSleeping() const
{
    // Static actors answer false although they don't move, so a false result doesn't prove that an
    // actor is in motion.
    if (!m_Dynamic)
        return false;
    int state = KitAccess::Of(*this).object->getActivationState();
    return state == ISLAND_SLEEPING || state == DISABLE_SIMULATION;
}

// Also restarts the timer that leads to sleep, so the body stays awake for a while even if it
// doesn't move.
void Actor::WakeUp()
{
    if (m_Dynamic && !m_Kinematic)
        KitAccess::Of(*this).object->activate(true);
}

void Actor::PutToSleep()
{
    if (m_Dynamic && !m_Kinematic)
    {
        btCollisionObject* object = KitAccess::Of(*this).object;
        object->setActivationState(ISLAND_SLEEPING);
        if (btRigidBody* body = btRigidBody::upcast(object))
        {
            // Cleared so that the body doesn't carry on with its old motion when something wakes
            // it.
            body->setLinearVelocity(btVector3(0, 0, 0));
            body->setAngularVelocity(btVector3(0, 0, 0));
        }
    }
}

void Actor::SetSleepThreshold(float threshold)
{
    m_SleepThreshold = threshold;
    if (btRigidBody* body = btRigidBody::upcast(KitAccess::Of(*this).object); m_Dynamic && body)
    {
        // Same conversion as in RebuildBody, and the two must agree: 0.02 becomes a speed of 0.2.
        float t = std::sqrt(2.0f * std::max(threshold, 0.0f));
        body->setSleepingThresholds(t, t);
    }
}

void Actor::SetSolverIterationCounts(uint32_t position, uint32_t velocity)
{
    // Zero becomes 1 and 300 becomes 255.
    m_PositionIterations = std::clamp(position, 1u, 255u);
    m_VelocityIterations = std::clamp(velocity, 1u, 255u);
}

void Actor::GetSolverIterationCounts(uint32_t& position, uint32_t& velocity) const
{
    position = m_PositionIterations;
    velocity = m_VelocityIterations;
}

// Forces and accelerations gather until the step, while impulses and velocity changes alter the
// speed at once. For a mass of 2, a force of 10 accelerates by 5, whereas an acceleration of 10 is
// applied as a force of 20 so that the mass cancels out. Static and kinematic actors ignore the
// call.
void Actor::AddForce(const Vec3& value, ForceMode mode, bool wake)
{
    btRigidBody* body = btRigidBody::upcast(KitAccess::Of(*this).object);
    if (!m_Dynamic || m_Kinematic || body == nullptr)
        return;
    btVector3 v = ToBt(value);
    switch (mode)
    {
    case ForceMode::kForce:
        body->applyCentralForce(v);
        break;
    case ForceMode::kImpulse:
        body->applyCentralImpulse(v);
        break;
    case ForceMode::kVelocityChange:
        body->setLinearVelocity(body->getLinearVelocity() + v);
        break;
    case ForceMode::kAcceleration:
        body->applyCentralForce(v * m_Mass);
        break;
    }
    if (wake)
        WakeUp();
}

void Actor::AddForceAtPosition(const Vec3& force, const Vec3& position, ForceMode mode, bool wake)
{
    btRigidBody* body = btRigidBody::upcast(KitAccess::Of(*this).object);
    if (!m_Dynamic || m_Kinematic || body == nullptr)
        return;
    // The arm is measured from the centre of mass in world axes; a push that doesn't pass through
    // the centre also turns the body.
    btVector3 relative = ToBt(position) - body->getCenterOfMassPosition();
    btVector3 f = ToBt(force);
    // Bullet has only a force and an impulse at a point. The two modes that ignore mass are turned
    // into them by multiplying by the mass.
    if (mode == ForceMode::kImpulse || mode == ForceMode::kVelocityChange)
        body->applyImpulse(mode == ForceMode::kVelocityChange ? f * m_Mass : f, relative);
    else
        body->applyForce(mode == ForceMode::kAcceleration ? f * m_Mass : f, relative);
    if (wake)
        WakeUp();
}

// ---------------------------------------------------------------- scenes

Scene::Scene(Physics& physics, const SceneDesc& desc) : m_Physics(&physics), m_Desc(desc)
{
    SceneInternal* internal = new SceneInternal();
    internal->owner = this;
    internal->stepTask.scene = internal;
    internal->world.setGravity(ToBt(desc.gravity));
    // Sends each new body pair of the dynamics world through needBroadphaseCollision. The query
    // world has no such filter; its results are sorted out by the callers.
    internal->world.getPairCache()->setOverlapFilterCallback(&internal->filter);
    internal->world.getSolverInfo().m_numIterations = 10;
    m_Internal = internal;
}

Scene::~Scene()
{
    SceneInternal* internal = static_cast<SceneInternal*>(m_Internal);
    // Saved before internal goes. The query dispatcher still needs the configuration while it is
    // being destroyed, so that is deleted last.
    btCollisionConfiguration* queryConfiguration = internal->queryConfiguration;
    delete internal;
    delete queryConfiguration;
}

void Scene::Release()
{
    // Waits for a running step, so no worker is inside the world while actors are removed. The
    // callback may still be called from here.
    FetchResults(true);
    // Actors still in the scene go with it.
    while (!m_Actors.empty())
        m_Actors.back()->Release();
    delete this;
}

void Scene::AddActor(Actor& actor)
{
    if (actor.m_Scene != nullptr)
        return;
    SceneInternal* internal = static_cast<SceneInternal*>(m_Internal);
    // Must be set before RebuildBody, which reads the scene from the actor and is the place where
    // the body enters the world.
    actor.m_Scene = this;
    m_Actors.push_back(&actor);
    ActorInternal& a = KitAccess::Of(actor);
    a.inWorld = false;
    actor.RebuildBody();
    for (Shape* shape : actor.m_Shapes)
    {
        ShapeInternal& s = KitAccess::Of(*shape);
        s.query->setWorldTransform(ToBt(shape->GetGlobalPose()));
        internal->queryWorld.addCollisionObject(s.query);
        s.inQueryWorld = true;
    }
    internal->queryDirty = true;
}

// Takes the actor out but leaves it alive with its shapes and body, so it can be added to a scene
// again.
void Scene::RemoveActor(Actor& actor, bool wakeTouching)
{
    if (actor.m_Scene != this)
        return;
    SceneInternal* internal = static_cast<SceneInternal*>(m_Internal);
    // The order matters: neighbours are found through contacts that vanish with the body, so they
    // are woken first.
    if (wakeTouching)
        WakeTouching(*internal, &actor);
    for (Shape* shape : actor.m_Shapes)
    {
        ForgetShapePairs(*internal, shape, true);
        ShapeInternal& s = KitAccess::Of(*shape);
        if (s.inQueryWorld)
            internal->queryWorld.removeCollisionObject(s.query);
        s.inQueryWorld = false;
    }
    ActorInternal& a = KitAccess::Of(actor);
    if (a.inWorld)
    {
        internal->world.removeRigidBody(btRigidBody::upcast(a.object));
        a.inWorld = false;
    }
    m_Actors.erase(std::remove(m_Actors.begin(), m_Actors.end(), &actor), m_Actors.end());
    actor.m_Scene = nullptr;
    internal->queryDirty = true;
}

void Scene::SetGravity(const Vec3& gravity)
{
    m_Desc.gravity = gravity;
    SceneInternal* internal = static_cast<SceneInternal*>(m_Internal);
    internal->world.setGravity(ToBt(gravity));
    // Bullet gives the new gravity only to awake bodies; sleeping ones need it too.
    for (Actor* actor : m_Actors)
        if (actor->m_Dynamic)
            if (btRigidBody* body = btRigidBody::upcast(KitAccess::Of(*actor).object))
                body->setGravity(actor->m_GravityDisabled ? btVector3(0, 0, 0) : ToBt(gravity));
}

void Scene::GetSimulationStatistics(SimulationStatistics& out) const
{
    out = SimulationStatistics();
    for (const Actor* actor : m_Actors)
    {
        // Kinematic actors count as dynamic here.
        if (actor->m_Dynamic)
            ++out.nbDynamicBodies;
        else
            ++out.nbStaticBodies;
    }
}

uint32_t Scene::AddBroadPhaseRegion(const Bounds& region)
{
    m_Regions.push_back(region);
    return uint32_t(m_Regions.size() - 1);
}

// Called by Bullet when the boxes of two bodies come to overlap. The pair goes on to contact
// generation as soon as one combination of their shapes passes the filter shader.
bool OverlapFilter::needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const
{
    const btCollisionObject* o0 = static_cast<const btCollisionObject*>(proxy0->m_clientObject);
    const btCollisionObject* o1 = static_cast<const btCollisionObject*>(proxy1->m_clientObject);
    const Actor* a0 = static_cast<const Actor*>(o0->getUserPointer());
    const Actor* a1 = static_cast<const Actor*>(o1->getUserPointer());
    if (a0 == nullptr || a1 == nullptr || a0 == a1)
        return false;
    bool moving0 = a0->IsDynamic() && !a0->IsKinematic();
    bool moving1 = a1->IsDynamic() && !a1->IsKinematic();
    if (!moving0 && !moving1)
        return false; // static and kinematic actors never push each other
    FilterShader shader = m_Scene.owner->m_Desc.filterShader;
    const ActorInternal& i0 = KitAccess::Of(*a0);
    const ActorInternal& i1 = KitAccess::Of(*a1);
    // bodyShapes is empty for a body of triggers only, so the loops don't run and it pairs with
    // nothing.
    for (const Shape* s0 : i0.bodyShapes)
        for (const Shape* s1 : i1.bodyShapes)
        {
            // The pair flags are dropped here, since only the yes or no counts at this stage.
            // CollectReports asks the shader again for the flags of pairs that really touch.
            uint32_t pairFlags = 0;
            uint32_t filterFlags = shader(KitAccess::Attributes(*s0), s0->GetSimulationFilterData(),
                                          KitAccess::Attributes(*s1), s1->GetSimulationFilterData(), pairFlags);
            if ((filterFlags & (kFilterKill | kFilterSuppress)) == 0)
                return true;
        }
    return false;
}

// Starts one step; FetchResults has to collect it before the next can start. A call while a step
// is outstanding, or with a dt that isn't above 0, does nothing, and completion is then neither
// referenced nor run.
void Scene::Simulate(float dt, LightTask* completion)
{
    SceneInternal* internal = static_cast<SceneInternal*>(m_Internal);
    if (internal->stepping || !(dt > 0.0f))
        return;
    // Kinematic targets: the body moves there over the step.
    for (Actor* actor : m_Actors)
    {
        if (!actor->m_Dynamic || !actor->m_Kinematic || !actor->m_HasTarget)
            continue;
        btCollisionObject* object = KitAccess::Of(*actor).object;
        // Targets are given for the actor's origin, while the body sits at the centre of mass.
        btTransform target = ToBt(actor->m_Target) * ToBt(actor->m_CMassLocalPose);
        object->setInterpolationWorldTransform(object->getWorldTransform());
        object->setWorldTransform(target);
        if (btRigidBody* body = btRigidBody::upcast(object))
        {
            btVector3 linear, angular;
            // The velocity covers the way to the target in exactly this step, so bodies in contact
            // are pushed or carried along: 0.1 units in 0.02 s make 5 units per second.
            btTransformUtil::calculateVelocity(object->getInterpolationWorldTransform(), target, dt, linear, angular);
            body->setLinearVelocity(linear);
            body->setAngularVelocity(angular);
        }
    }
    // The whole state is in place before the task is submitted, because a worker may finish the
    // step before SubmitTask returns.
    internal->stepping = true;
    internal->stepDone = false;
    internal->stepDt = dt;
    internal->completion = completion;
    if (completion != nullptr)
    {
        // This reference is dropped by StepTask::Release. If the caller holds one of its own, the
        // completion runs only after both are gone.
        completion->AddReference();
        completion->SetDispatcher(m_Desc.dispatcher);
    }
    if (m_Desc.dispatcher != nullptr)
        m_Desc.dispatcher->SubmitTask(internal->stepTask);
    else
    {
        // Without a dispatcher the step is finished when Simulate returns, but FetchResults is
        // still needed to update poses and deliver reports.
        internal->stepTask.Run();
        internal->stepTask.Release();
    }
}

// Brings the query objects to the poses stored in the actors, not to those of the Bullet bodies.
// Queries thus see a teleport at once and a step's motion after the fetch. One change anywhere
// makes the next sync walk all shapes in the scene.
void SceneInternal::SyncQueryWorld() const
{
    if (!queryDirty)
        return;
    for (const Actor* actor : owner->m_Actors)
    {
        btTransform pose = ToBt(actor->m_Pose);
        for (const Shape* shape : actor->m_Shapes)
        {
            ShapeInternal& s = KitAccess::Of(*shape);
            s.query->setWorldTransform(pose * ToBt(shape->GetLocalPose()));
        }
    }
    const_cast<btCollisionWorld&>(queryWorld).updateAabbs();
    queryDirty = false;
}

namespace kit_detail
{
// Finds the shape behind a contact. The index counts children only when the body has a compound;
// with a lone shape Bullet may put something else there, so the first shape is the answer. Null
// means the body has no simulation shapes.
Shape* ShapeOfChild(const Actor* actor, int index)
{
    const ActorInternal& internal = KitAccess::Of(*actor);
    if (internal.bodyShapes.empty())
        return nullptr;
    if (internal.compound == nullptr || index < 0 || size_t(index) >= internal.bodyShapes.size())
        return internal.bodyShapes[0];
    return internal.bodyShapes[size_t(index)];
}

// Gathers the shapes that really overlap a trigger. It uses a set because one shape can give
// several contact points.
struct TriggerContactCollector : public btCollisionWorld::ContactResultCallback
{
    const btCollisionObject* self = nullptr;
    std::set<Shape*> found;
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                             const btCollisionObjectWrapper* b, int, int) override
    {
        // Bullet also reports points that are only close; a positive distance is still a gap.
        if (cp.getDistance() > 0)
            return 0;
        // The trigger can arrive as either of the two objects, so the other one is picked by
        // comparison.
        const btCollisionObject* other =
            a->getCollisionObject() == self ? b->getCollisionObject() : a->getCollisionObject();
        found.insert(static_cast<Shape*>(other->getUserPointer()));
        return 0;
    }
};
} // namespace kit_detail

// Turns a finished step into reports, on the thread that fetches it: first poses, then contact
// pairs, then triggers. It appends to both vectors, which may already hold reports for removed
// shapes.
void SceneInternal::CollectReports(std::vector<TriggerPair>& triggers, std::vector<PendingContact>& contacts)
{
    FilterShader shader = owner->m_Desc.filterShader;
    // Actor poses from the step.
    for (Actor* actor : owner->m_Actors)
    {
        if (!actor->m_Dynamic)
            continue;
        ActorInternal& a = KitAccess::Of(*actor);
        if (!a.inWorld)
            continue;
        // Inverse of the placement in RebuildBody: from the centre of mass back to the actor's
        // origin.
        btTransform world = a.object->getWorldTransform() * ToBt(actor->m_CMassLocalPose).inverse();
        actor->m_Pose = FromBt(world);
        if (actor->m_Kinematic)
            actor->m_HasTarget = false;
    }
    queryDirty = true;

    // Contacts: this step's touching shape pairs against the last step's. Only
    // pairs whose filter asks for a notification are tracked at all.
    for (auto& entry : touching)
        entry.second.seen = false;
    std::map<PairKey, PendingContact> now;
    int manifolds = dispatcher.getNumManifolds();
    // True only for a freely moving body that isn't asleep. Static and kinematic bodies don't
    // count, so a crate asleep on the ground makes the whole pair asleep.
    auto awake = [](const Actor* a) { return a->IsDynamic() && !a->IsKinematic() && !a->IsSleeping(); };
    for (int m = 0; m < manifolds; ++m)
    {
        btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
        Actor* a0 = static_cast<Actor*>(const_cast<void*>(manifold->getBody0()->getUserPointer()));
        Actor* a1 = static_cast<Actor*>(const_cast<void*>(manifold->getBody1()->getUserPointer()));
        // A manifold exists while two boxes overlap, even if the shapes don't touch; without
        // points there is nothing to report.
        if (a0 == nullptr || a1 == nullptr || manifold->getNumContacts() == 0)
            continue;
        bool asleep = !awake(a0) && !awake(a1);
        // Neighbouring points often belong to the same two shapes. The lookup below runs only when
        // the shapes change, and current stays null for a pair that isn't tracked.
        Shape* last0 = nullptr;
        Shape* last1 = nullptr;
        PendingContact* current = nullptr;
        for (int p = 0; p < manifold->getNumContacts(); ++p)
        {
            const btManifoldPoint& point = manifold->getContactPoint(p);
            Shape* s0 = ShapeOfChild(a0, point.m_index0);
            Shape* s1 = ShapeOfChild(a1, point.m_index1);
            if (s0 == nullptr || s1 == nullptr)
                continue;
            // Points can be slightly apart and still count. With contact offsets of 0.02 on both
            // shapes, a separation of up to 0.04 is a touch.
            if (point.getDistance() > s0->GetContactOffset() + s1->GetContactOffset())
                continue;
            if (s0 != last0 || s1 != last1)
            {
                last0 = s0;
                last1 = s1;
                current = nullptr;
                bool swap = s1 < s0;
                PairKey key{swap ? s1 : s0, swap ? s0 : s1};
                auto tracked = touching.find(key);
                // Counters of 3 and 5 give 9. New filter data on either shape makes it 10, the
                // stored value no longer matches, and the shader is asked again.
                uint32_t generation = key.a->m_FilterGeneration + key.b->m_FilterGeneration + 1;
                if (tracked == touching.end() || tracked->second.generation != generation)
                {
                    uint32_t flags = 0;
                    uint32_t result = shader(KitAccess::Attributes(*s0), s0->GetSimulationFilterData(),
                                             KitAccess::Attributes(*s1), s1->GetSimulationFilterData(), flags);
                    bool suppressed = (result & (kFilterKill | kFilterSuppress)) != 0;
                    uint32_t notify = kPairNotifyTouchFound | kPairNotifyTouchPersists | kPairNotifyTouchLost;
                    if (tracked == touching.end() && (suppressed || (flags & notify) == 0))
                        continue; // nothing to report: not tracked
                    if (tracked == touching.end())
                        tracked = touching.emplace(key, TouchState()).first;
                    tracked->second.suppressed = suppressed;
                    tracked->second.pairFlags = flags;
                    tracked->second.generation = generation;
                }
                tracked->second.asleep = asleep;
                // One shape pair can occur in several manifolds or in separate runs of points;
                // they are gathered in one report.
                auto it = now.find(key);
                if (it == now.end())
                {
                    PendingContact c;
                    c.shapes[0] = s0;
                    c.shapes[1] = s1;
                    c.actors[0] = a0;
                    c.actors[1] = a1;
                    c.events = 0;
                    c.flags = kContactHasImpulses;
                    it = now.emplace(key, std::move(c)).first;
                }
                current = &it->second;
            }
            if (current == nullptr)
                continue;
            ContactPointData d;
            // The report keeps the shape order of its first point. A later manifold can hold the
            // same shapes the other way round, and then position, normal and impulse are mirrored
            // to match.
            bool first0 = current->shapes[0] == s0;
            d.position = FromBt(first0 ? point.getPositionWorldOnA() : point.getPositionWorldOnB());
            // Bullet's normal points from B to A: from shape 1 towards shape 0.
            d.normal = FromBt(first0 ? point.m_normalWorldOnB : -point.m_normalWorldOnB);
            d.separation = float(point.getDistance());
            // The scalar impulse is turned into a vector along the reported normal, so it is the
            // push on shape 0.
            d.impulse =
                FromBt(point.m_normalWorldOnB * (first0 ? point.getAppliedImpulse() : -point.getAppliedImpulse()));
            current->points.push_back(d);
        }
    }
    for (auto& [key, contact] : now)
    {
        TouchState& state = touching[key];
        // Whether the pair is new depends on a flag, not on its presence in the map, because the
        // entry was already made in the loop above.
        bool isNew = !state.reported;
        state.reported = true;
        state.seen = true;
        if (state.suppressed)
            continue;
        // First touch gives found and later steps give persists, unless both sides rest. The mask
        // then keeps what the filter asked for: a pair that wants only lost reports ends up with 0
        // here and is skipped, but remains tracked.
        uint32_t events = isNew ? kPairNotifyTouchFound : (state.asleep ? 0u : kPairNotifyTouchPersists);
        events &= state.pairFlags;
        if (events == 0)
            continue;
        contact.events = events;
        // Points are handed on only to pairs that asked for them; others get a contact count of 0.
        if (!(state.pairFlags & kPairNotifyContactPoints))
            contact.points.clear();
        contacts.push_back(std::move(contact));
    }
    for (auto it = touching.begin(); it != touching.end();)
    {
        if (it->second.seen)
        {
            ++it;
            continue;
        }
        // Both conditions are needed: one actor sleeps now, and the pair was at rest when it last
        // had points. A body that wakes and moves away therefore still gets its lost report.
        bool keptAsleep = false;
        for (Shape* s : {it->first.a, it->first.b})
            if (s->GetActor() != nullptr && s->GetActor()->IsSleeping())
                keptAsleep = true;
        // A pair whose bodies sleep keeps touching without points being refreshed.
        if (keptAsleep && it->second.asleep)
        {
            ++it;
            continue;
        }
        if (!it->second.suppressed && (it->second.pairFlags & kPairNotifyTouchLost))
        {
            PendingContact c;
            c.shapes[0] = it->first.a;
            c.shapes[1] = it->first.b;
            c.actors[0] = it->first.a->GetActor();
            c.actors[1] = it->first.b->GetActor();
            c.events = kPairNotifyTouchLost;
            c.flags = 0;
            contacts.push_back(std::move(c));
        }
        it = touching.erase(it);
    }

    // Triggers: which shapes each trigger shape overlaps now.
    std::vector<std::pair<Actor*, Shape*>> triggerShapes;
    for (Actor* actor : owner->m_Actors)
        for (Shape* shape : actor->m_Shapes)
            if (shape->GetFlags() & kShapeTrigger)
                triggerShapes.emplace_back(actor, shape);
    // The second test matters when the last trigger shape lost its flag: pairs still recorded as
    // inside must get their lost reports.
    if (triggerShapes.empty() && triggerInside.empty())
        return;
    // Trigger tests run in the query world, which has to be moved to the poses of this step first.
    SyncQueryWorld();
    std::set<PairKey> inside;
    for (auto [actor, trigger] : triggerShapes)
    {
        TriggerContactCollector collector;
        collector.self = KitAccess::Of(*trigger).query;
        queryWorld.contactTest(const_cast<btCollisionObject*>(collector.self), collector);
        for (Shape* other : collector.found)
        {
            // Shapes of the trigger's own actor, other triggers and shapes that don't simulate
            // don't set it off.
            if (other == nullptr || other->GetActor() == actor || (other->GetFlags() & kShapeTrigger) ||
                !(other->GetFlags() & kShapeSimulation))
                continue;
            uint32_t flags = 0;
            uint32_t result = shader(KitAccess::Attributes(*trigger), trigger->GetSimulationFilterData(),
                                     KitAccess::Attributes(*other), other->GetSimulationFilterData(), flags);
            if (result & (kFilterKill | kFilterSuppress))
                continue;
            inside.insert(PairKey{trigger, other});
        }
    }
    for (const PairKey& key : inside)
        if (triggerInside.emplace(key, true).second)
            triggers.push_back(TriggerPair{key.a, key.b, kPairNotifyTouchFound, 0});
    for (auto it = triggerInside.begin(); it != triggerInside.end();)
    {
        // Recorded as inside but not found this time: the shape has left the trigger, or the
        // filter now rejects the pair.
        if (inside.count(it->first) == 0)
        {
            triggers.push_back(TriggerPair{it->first.a, it->first.b, kPairNotifyTouchLost, 0});
            it = triggerInside.erase(it);
        }
        else
            ++it;
    }
}

// Ends the step begun by Simulate and delivers its reports. False means there was no step, or that
// it isn't done and block is false; in that case call again later. Callbacks run on the calling
// thread, before the return.
bool Scene::FetchResults(bool block)
{
    SceneInternal* internal = static_cast<SceneInternal*>(m_Internal);
    if (!internal->stepping)
        return false;
    {
        std::unique_lock<std::mutex> lock(internal->mutex);
        if (!block && !internal->stepDone)
            return false;
        // The condition covers a step that finished before the wait began as well as wake-ups
        // without cause.
        internal->stepDoneSignal.wait(lock, [internal] { return internal->stepDone; });
    }
    internal->stepping = false;

    std::vector<TriggerPair> triggers;
    std::vector<PendingContact> contacts;
    // Swapping empties the stored lists, so each removal is reported once.
    triggers.swap(internal->removedTriggers);
    contacts.swap(internal->removedContacts);
    internal->CollectReports(triggers, contacts);
    // Without a callback the reports are dropped, yet the tracking has moved on: a callback set
    // later won't hear of touches that began before.
    if (m_Callback == nullptr)
        return true;
    if (!triggers.empty())
        m_Callback->OnTrigger(triggers.data(), uint32_t(triggers.size()));
    for (PendingContact& c : contacts)
    {
        ContactPairHeader header;
        header.actors[0] = c.actors[0];
        header.actors[1] = c.actors[1];
        // The two high bits become header flags here, and the mask on pair.flags below hides them
        // from the callback.
        header.flags =
            ((c.flags & 0x10000u) ? kHeaderRemovedActor0 : 0u) | ((c.flags & 0x20000u) ? kHeaderRemovedActor1 : 0u);
        ContactPair pair;
        pair.shapes[0] = c.shapes[0];
        pair.shapes[1] = c.shapes[1];
        pair.events = c.events;
        pair.flags = c.flags & 0xFFFFu;
        pair.contactCount = uint32_t(c.points.size());
        // Points into the pending report, which dies when this call returns. A callback that wants
        // to keep points must copy them, for instance with ExtractContacts.
        pair.contacts = c.points.data();
        m_Callback->OnContact(header, &pair, 1);
    }
    return true;
}

// Copies as many points as fit and returns that number; contactCount still tells the full one.
uint32_t ContactPair::ExtractContacts(ContactPointData* out, uint32_t capacity) const
{
    uint32_t n = std::min(capacity, contactCount);
    for (uint32_t i = 0; i < n; ++i)
        out[i] = contacts[i];
    return n;
}

// ---------------------------------------------------------------- queries

namespace kit_detail
{
// Sorts one hit into the result. The filter's answer drops it, adds it to the touches or offers it
// as the block, of which only the nearest is kept. Without a filter each hit blocks. Touches stay
// even if they lie behind the block.
void AddHit(QueryFilterCallback* filter, const FilterData& queryData, QueryHit hit, bool anyHit, QueryResult& out)
{
    if (hit.shape == nullptr || hit.actor == nullptr)
        return;
    // A shape with neither the scene query nor the trigger bit is invisible to rays and sweeps.
    // Triggers do get through, so a caller who doesn't want them needs a filter.
    if (!(hit.shape->GetFlags() & (kShapeSceneQuery | kShapeTrigger)))
        return;
    QueryHitType type = filter != nullptr ? filter->PreFilter(queryData, *hit.shape, *hit.actor) : QueryHitType::kBlock;
    if (type == QueryHitType::kNone)
        return;
    if (type == QueryHitType::kTouch)
    {
        out.touches.push_back(hit);
        return;
    }
    // Hits arrive nearest first, so an any-hit query keeps the first block.
    if (!out.hasBlock || (!anyHit && hit.distance < out.block.distance))
    {
        out.hasBlock = true;
        out.block = hit;
    }
}

// Stores each hit along a ray for later sorting, rather than only the closest one.
struct RayCollector : public btCollisionWorld::RayResultCallback
{
    struct Raw
    {
        const btCollisionObject* object;
        btScalar fraction;
        btVector3 normal;
        int triangle;
    };
    std::vector<Raw> hits;
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override
    {
        // Some shapes report normals in their own axes; the object's rotation turns those into
        // world axes.
        btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                         : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        int triangle = r.m_localShapeInfo != nullptr ? r.m_localShapeInfo->m_triangleIndex : -1;
        hits.push_back(Raw{r.m_collisionObject, r.m_hitFraction, n, triangle});
        // Returning the unchanged fraction leaves the ray at full length. The hit's own fraction
        // would cut off anything farther away.
        return m_closestHitFraction; // keep every hit
    }
};
} // namespace kit_detail

// Collects the hits along the ray, sorts them and passes the nearest of each shape to AddHit.
// direction should have unit length, so that distances are in world units.
void Scene::Raycast(const Vec3& origin, const Vec3& direction, float distance, const FilterData& queryData,
                    QueryFilterCallback* filter, bool anyHit, QueryResult& out) const
{
    out = QueryResult();
    SceneInternal* internal = static_cast<SceneInternal*>(m_Internal);
    internal->SyncQueryWorld();
    if (!(distance > 0.0f))
        return;
    // An infinite distance would turn a zero direction component into NaN, so the length is
    // capped.
    float length = std::min(distance, 1e7f);
    btVector3 from = ToBt(origin), to = from + ToBt(direction) * length;
    RayCollector collector;
    internal->queryWorld.rayTest(from, to, collector);
    // Bullet reports hits in the order it visits its tree, not by distance.
    std::sort(collector.hits.begin(), collector.hits.end(),
              [](const RayCollector::Raw& a, const RayCollector::Raw& b) { return a.fraction < b.fraction; });
    std::set<const btCollisionObject*> seen; // one hit per shape: its nearest
    for (const RayCollector::Raw& raw : collector.hits)
    {
        // The list is sorted, so the first entry of an object is its nearest and the rest are
        // skipped, such as further triangles of the same mesh.
        if (!seen.insert(raw.object).second)
            continue;
        QueryHit hit;
        hit.shape = static_cast<Shape*>(raw.object->getUserPointer());
        hit.actor = hit.shape != nullptr ? hit.shape->GetActor() : nullptr;
        // Uses the capped length, since the fraction refers to the ray that was really cast: 0.25
        // of 40 is 10.
        hit.distance = float(raw.fraction) * length;
        hit.position = FromBt(from.lerp(to, raw.fraction));
        btVector3 n = raw.normal;
        if (n.length2() > 0)
            n.normalize();
        hit.normal = FromBt(n);
        // Other kinds of shape keep the default face index, because their number wouldn't name a
        // triangle of the kit's mesh.
        if (hit.shape != nullptr && hit.shape->GetGeometry().type == GeometryType::kTriangleMesh && raw.triangle >= 0)
            hit.faceIndex = uint32_t(raw.triangle);
        AddHit(filter, queryData, hit, anyHit, out);
    }
}

namespace kit_detail
{
// Keeps the deepest contact point with each object a probe overlaps. Distances are negative
// inside, so -0.3 replaces -0.1.
struct OverlapCollector : public btCollisionWorld::ContactResultCallback
{
    const btCollisionObject* self = nullptr;
    std::map<const btCollisionObject*, btManifoldPoint> deepest;
    bool swapped = false;
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                             const btCollisionObjectWrapper* b, int, int) override
    {
        if (cp.getDistance() > 0)
            return 0;
        bool selfIsA = a->getCollisionObject() == self;
        const btCollisionObject* other = selfIsA ? b->getCollisionObject() : a->getCollisionObject();
        btManifoldPoint point = cp;
        // Bullet's normal points from its object B to A. If the probe is B it is reversed, so the
        // stored normal always points from the other object towards the probe.
        if (!selfIsA)
            point.m_normalWorldOnB = -point.m_normalWorldOnB;
        auto it = deepest.find(other);
        if (it == deepest.end() || point.getDistance() < it->second.getDistance())
            deepest[other] = point;
        return 0;
    }
};
} // namespace kit_detail

void Scene::Overlap(const Geometry& geometry, const Pose& pose, const FilterData& queryData,
                    QueryFilterCallback* filter, QueryResult& out) const
{
    out = QueryResult();
    SceneInternal* internal = static_cast<SceneInternal*>(m_Internal);
    internal->SyncQueryWorld();
    // Built for this call alone and deleted at the end. An invalid geometry gives null and the
    // result stays empty.
    btCollisionShape* shape = MakeCollisionShape(geometry, 0.0f);
    if (shape == nullptr)
        return;
    btCollisionObject probe;
    probe.setCollisionShape(shape);
    probe.setWorldTransform(ToBt(pose));
    OverlapCollector collector;
    collector.self = &probe;
    internal->queryWorld.contactTest(&probe, collector);
    for (const auto& [object, point] : collector.deepest)
    {
        QueryHit hit;
        hit.shape = static_cast<Shape*>(object->getUserPointer());
        hit.actor = hit.shape != nullptr ? hit.shape->GetActor() : nullptr;
        // Overlaps all block: the caller's filter decides what is kept.
        QueryHitType type = QueryHitType::kTouch;
        if (hit.shape == nullptr || hit.actor == nullptr)
            continue;
        if (filter != nullptr)
            type = filter->PreFilter(queryData, *hit.shape, *hit.actor);
        // Both block and touch answers land in touches, so a caller reads overlaps from there and
        // not from the block.
        if (type != QueryHitType::kNone)
            out.touches.push_back(hit);
    }
    delete shape;
}

// First finds what the shape overlaps at the start, then casts it along the path, and feeds both
// to AddHit. Only convex geometry can be swept; triangle meshes and height fields give an empty
// result.
void Scene::Sweep(const Geometry& geometry, const Pose& pose, const Vec3& direction, float distance,
                  const FilterData& queryData, QueryFilterCallback* filter, QueryResult& out) const
{
    out = QueryResult();
    SceneInternal* internal = static_cast<SceneInternal*>(m_Internal);
    internal->SyncQueryWorld();
    btCollisionShape* shape = MakeCollisionShape(geometry, 0.0f);
    if (shape == nullptr || !shape->isConvex())
    {
        delete shape;
        return;
    }
    // Starts that overlap: negative distance, the separating normal.
    btCollisionObject probe;
    probe.setCollisionShape(shape);
    probe.setWorldTransform(ToBt(pose));
    OverlapCollector overlap;
    overlap.self = &probe;
    internal->queryWorld.contactTest(&probe, overlap);
    std::set<const btCollisionObject*> overlapping;
    for (const auto& [object, point] : overlap.deepest)
    {
        // Remembered so that the cast below doesn't report the same object a second time.
        overlapping.insert(object);
        QueryHit hit;
        hit.shape = static_cast<Shape*>(object->getUserPointer());
        hit.actor = hit.shape != nullptr ? hit.shape->GetActor() : nullptr;
        // Negative, so a blocking overlap beats any hit farther along the path, and its size tells
        // how deep the start is.
        hit.distance = float(point.getDistance());
        // The normal on the other object points from it towards the probe.
        hit.normal = FromBt(point.m_normalWorldOnB);
        hit.position = FromBt(point.getPositionWorldOnB());
        AddHit(filter, queryData, hit, false, out);
    }
    // Stores the hits of a cast with their normals in world axes. The three vectors grow together,
    // so one index fits all of them.
    struct Collector : public btCollisionWorld::ConvexResultCallback
    {
        std::vector<btCollisionWorld::LocalConvexResult> hits;
        std::vector<btVector3> normals, points;
        btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override
        {
            btVector3 n = normalInWorldSpace
                              ? r.m_hitNormalLocal
                              : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
            hits.push_back(r);
            normals.push_back(n);
            points.push_back(r.m_hitPointLocal);
            // As with rays, the unchanged fraction keeps the sweep at full length, so touches
            // behind the first obstacle are found too.
            return m_closestHitFraction;
        }
    } sweep;
    if (distance > 0.0f)
    {
        // Start and end share the rotation, so the shape slides along without turning.
        btTransform from = ToBt(pose), to = from;
        to.setOrigin(from.getOrigin() + ToBt(direction) * distance);
        internal->queryWorld.convexSweepTest(static_cast<btConvexShape*>(shape), from, to, sweep);
    }
    for (size_t i = 0; i < sweep.hits.size(); ++i)
    {
        const btCollisionObject* object = sweep.hits[i].m_hitCollisionObject;
        // Such an object is already in the result with its depth; a hit at about 0 from the cast
        // would add nothing.
        if (overlapping.count(object) != 0)
            continue;
        QueryHit hit;
        hit.shape = static_cast<Shape*>(object->getUserPointer());
        hit.actor = hit.shape != nullptr ? hit.shape->GetActor() : nullptr;
        hit.distance = float(sweep.hits[i].m_hitFraction) * distance;
        btVector3 n = sweep.normals[i];
        if (n.length2() > 0)
            n.normalize();
        hit.normal = FromBt(n);
        hit.position = FromBt(sweep.points[i]);
        // These hits aren't sorted. AddHit compares distances, so the block is still the nearest
        // one, but touches come in no fixed order.
        AddHit(filter, queryData, hit, false, out);
    }
    delete shape;
}
} // namespace physkit
