// The terrain collider over the physics kit: a body resting on the height
// field, the trigger refusal, the data's destruction notice and the grid of
// tree-collider cells and the tree colliders on them.
#include "Modules/Terrain/Public/Tests/TerrainTestSupport.h"
#include "Modules/Terrain/Public/TerrainCollider.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/CapsuleCollider.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/SphereCollider.h"
#include "Runtime/Interfaces/ITerrainManager.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace terrain_collider_tests
{
using terrain_tests::TerrainScene;

// A shore: flat at the water, rising towards +x.
int16_t Shore(int x, int z)
{
    return int16_t(x < 16 ? 0 : (x - 16) * 150 + z * 37);
}

TerrainCollider* Attach(TerrainScene& scene, TerrainData* data, const Vector3f& position)
{
    GameObject* go = scene.MakeObject("Terrain", position);
    ITerrainPhysics* physics = GetITerrainPhysics();
    return physics != nullptr ? physics->AttachTerrainCollider(*go, data) : nullptr;
}

TEST(TerrainCollider, ABoxDroppedOnTheShoreRestsOnTheInterpolatedHeight)
{
    TerrainScene scene;
    TerrainData* data = scene.Data(1, Shore, Vector3f(1.0f, 40.0f, 1.0f));
    const Vector3f origin(-5.0f, 1.0f, 3.0f);
    TerrainCollider* collider = Attach(scene, data, origin);
    ASSERT_NE(nullptr, collider);
    ASSERT_NE(nullptr, collider->GetShape());
    ASSERT_EQ(1u, data->GetHeightmap().GetColliders().size());

    struct Case
    {
        float x, z;
    };
    for (const Case& c : {Case{3.5f, 7.25f}, Case{20.3f, 11.6f}, Case{25.75f, 20.2f}})
    {
        Vector3f drop(origin.x + c.x, 0.0f, origin.z + c.z);
        float below = 0.0f;
        ASSERT_TRUE(GetITerrainManager()->GetInterpolatedHeight(data, origin, drop, below));
        // A short fall: thin triangles cannot stop a body that crosses them in one step.
        drop.y = below + 2.0f;
        GameObject* box = scene.MakeObject("Box", drop);
        AddComponent(*box, TypeOf<Rigidbody>());
        BoxCollider* shape = static_cast<BoxCollider*>(AddComponent(*box, TypeOf<BoxCollider>()));
        shape->SetSize(Vector3f(0.5f, 0.5f, 0.5f));
        scene.Step(200);
        const Vector3f rest = box->QueryComponent<Transform>()->GetPosition();
        float ground = 0.0f;
        ASSERT_TRUE(GetITerrainManager()->GetInterpolatedHeight(data, origin, rest, ground));
        // On the gentle slope a resting box's centre rises a few hundredths above half its size.
        const float tolerance = shape->GetContactOffset() + 0.06f;
        EXPECT_NEAR(ground + 0.25f, rest.y, tolerance) << c.x << "," << c.z;
        DestroyObjectHighLevel(box);
    }
}

TEST(TerrainCollider, RaysMeetTheSurfaceTheHeightQueriesDescribe)
{
    TerrainScene scene;
    // One raised sample makes the two triangles of each neighbouring cell differ.
    TerrainData* data = scene.Data(
        0, [](int x, int z) { return int16_t(x == 5 && z == 4 ? 32766 : 0); }, Vector3f(2.0f, 6.0f, 3.0f));
    const Vector3f origin(1.0f, -2.0f, 0.5f);
    ASSERT_NE(nullptr, Attach(scene, data, origin));
    struct Case
    {
        float u, v;
    };
    // Cells around the sample, on both sides of their (x, z)-(x+1, z+1) diagonals.
    const Case cases[] = {{4.75f, 3.25f}, {4.25f, 3.75f}, {5.25f, 4.75f}, {5.75f, 4.25f}, {4.5f, 4.5f}, {5.1f, 3.9f}};
    for (const Case& c : cases)
    {
        const Vector3f above(origin.x + c.u * 2.0f, 20.0f, origin.z + c.v * 3.0f);
        physkit::QueryResult hit;
        GetDynamicsScene()->Raycast(physkit::Vec3{above.x, above.y, above.z}, physkit::Vec3{0.0f, -1.0f, 0.0f}, 100.0f,
                                    physkit::FilterData(), nullptr, false, hit);
        ASSERT_TRUE(hit.hasBlock) << c.u << "," << c.v;
        float expected = 0.0f;
        ASSERT_TRUE(GetITerrainManager()->GetInterpolatedHeight(data, origin, above, expected));
        EXPECT_NEAR(expected, hit.block.position.y, 1e-3f) << c.u << "," << c.v;
    }
}

TEST(TerrainCollider, ItNeverBecomesATrigger)
{
    TerrainScene scene;
    TerrainCollider* collider = Attach(scene, scene.Data(0, Shore), Vector3f());
    ASSERT_NE(nullptr, collider);
    LogCapture log;
    collider->SetIsTrigger(false);
    EXPECT_EQ(0u, log.Count());
    collider->SetIsTrigger(true);
    EXPECT_EQ(1u, log.CountContaining("TerrainColliders can no longer act as triggers since Orrery 5.0"));
    EXPECT_FALSE(collider->GetIsTrigger());
    EXPECT_FALSE(collider->SupportsTrigger());
}

TEST(TerrainCollider, OnlyTheDestructionNoticeReleasesTheShape)
{
    TerrainScene scene;
    TerrainData* data = scene.Data(0, Shore);
    TerrainCollider* collider = Attach(scene, data, Vector3f());
    ASSERT_NE(nullptr, collider->GetShape());
    // The collider's game object is no terrain user: send as the asset does.
    MessageData both(int(TerrainData::kDataDestroyed | TerrainData::kFlushAll), TypeOf<int>());
    collider->GetGameObject().SendMessageAny(kTerrainChanged, both);
    EXPECT_NE(nullptr, collider->GetShape());
    MessageData destroyed(int(TerrainData::kDataDestroyed), TypeOf<int>());
    collider->GetGameObject().SendMessageAny(kTerrainChanged, destroyed);
    EXPECT_EQ(nullptr, collider->GetShape());
    EXPECT_TRUE(data->GetHeightmap().GetColliders().empty());
    // Reloading the asset rebuilds the field and the colliders linked to it.
    collider->Create(nullptr);
    ASSERT_NE(nullptr, collider->GetShape());
    data->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_NE(nullptr, collider->GetShape());
    EXPECT_EQ(1u, data->GetHeightmap().GetColliders().size());
}

TEST(TerrainCollider, ANewTerrainGameObjectComesWithItsCollider)
{
    TerrainScene scene;
    TerrainData* data = scene.Data(0, Shore);
    GameObject* go = GetITerrainManager()->CreateTerrainGameObject(data);
    ASSERT_NE(nullptr, go);
    scene.Keep(*go);
    EXPECT_STREQ("Terrain", go->GetName());
    Terrain* terrain = go->QueryComponent<Terrain>();
    TerrainCollider* collider = go->QueryComponent<TerrainCollider>();
    ASSERT_NE(nullptr, terrain);
    ASSERT_NE(nullptr, collider);
    EXPECT_EQ(data, terrain->GetTerrainData());
    EXPECT_EQ(data, collider->GetTerrainData());
    EXPECT_NE(nullptr, collider->GetShape());
    EXPECT_EQ(1u, data->GetUsers().size());
}

TEST(TerrainCollider, TreeCellsAreAboutOnePerSixtyFourTrees)
{
    struct Case
    {
        int trees, grid;
    };
    for (const Case& c : {Case{0, 0}, Case{63, 1}, Case{64, 2}, Case{255, 2}, Case{256, 3}})
        EXPECT_EQ(c.grid, TerrainCollider::TreeColliderGridSize(c.trees)) << c.trees;
}

// A pine prefab far from the terrain: a box collider (1 x 4 x 1) on a child two units up, on
// layer 4, and a mesh collider that trees cannot take.
GameObject* MakePinePrefab(TerrainScene& scene)
{
    GameObject* root = scene.MakeObject("Pine", Vector3f(500.0f, 0.0f, 500.0f));
    GameObject* trunk = scene.MakeObject("Trunk", Vector3f(500.0f, 2.0f, 500.0f));
    trunk->QueryComponent<Transform>()->SetParent(root->QueryComponent<Transform>());
    trunk->SetLayer(4);
    static_cast<BoxCollider*>(AddComponent(*trunk, TypeOf<BoxCollider>()))->SetSize(Vector3f(1.0f, 4.0f, 1.0f));
    AddComponent(*root, TypeOf<MeshCollider>());
    return root;
}

TreeInstance MakeTree(float x, float z, float width, float height)
{
    TreeInstance tree;
    tree.position = Vector3f(x, 0.0f, z);
    tree.widthScale = width;
    tree.heightScale = height;
    return tree;
}

// Trees stand on the terrain's unit square: 64 trees make 2 x 2 cells, each tree adds its
// prefab's box, scaled per tree, to its cell's static actor; a tree at (1, 1) falls into the
// last cell. Rays meet the boxes' tops, with the terrain's filtering and the trunk's layer.
TEST(TerrainCollider, TreesGetTheirPrefabsBoxesOnOneStaticActorPerCell)
{
    TerrainScene scene;
    TerrainData* data = scene.Data(
        1, [](int, int) { return int16_t(0); }, Vector3f(1.0f, 50.0f, 1.0f));
    TreeDatabase& trees = data->GetTreeDatabase();
    trees.GetTreePrototypes().push_back({PPtr<GameObject>(MakePinePrefab(scene)), 1.0f});
    // Cell 0 gets 62 small trees, cell 1 one wide and short tree, the clamped cell 3 one more.
    for (int i = 0; i < 62; i++)
        trees.GetInstances().push_back(MakeTree(0.1f + 0.005f * float(i), 0.2f, 1.0f, 1.0f));
    trees.GetInstances().push_back(MakeTree(0.75f, 0.25f, 2.0f, 0.5f));
    trees.GetInstances().push_back(MakeTree(1.0f, 1.0f, 1.0f, 1.0f));
    const Vector3f origin(-10.0f, 3.0f, 4.0f);
    const size_t actorsBefore = GetDynamicsScene()->GetNbActors();
    LogCapture log;
    TerrainCollider* collider = Attach(scene, data, origin);
    ASSERT_NE(nullptr, collider);
    EXPECT_EQ(1u, log.CountContaining("TerrainCollider: MeshCollider is not supported on terrain at the moment."));

    const std::vector<physkit::Actor*>& cells = collider->GetTreeActors();
    ASSERT_EQ(4u, cells.size());
    ASSERT_TRUE(cells[0] != nullptr && cells[1] != nullptr && cells[3] != nullptr);
    EXPECT_EQ(nullptr, cells[2]);
    EXPECT_EQ(62u, cells[0]->GetNbShapes());
    EXPECT_EQ(1u, cells[1]->GetNbShapes());
    EXPECT_EQ(1u, cells[3]->GetNbShapes());
    EXPECT_EQ(actorsBefore + 4, GetDynamicsScene()->GetNbActors()); // the terrain's own and three cells

    // The terrain spans 32 x 32 units; a box's top stands 4 x height scale above its base.
    struct Case
    {
        float x, z, top;
        const char* what;
    };
    const Case cases[] = {{0.1f * 32.0f, 0.2f * 32.0f, 4.0f, "first tree"},
                          {0.75f * 32.0f + 0.9f, 0.25f * 32.0f, 2.0f, "wide tree, 0.9 off its axis"},
                          {32.0f, 32.0f, 4.0f, "corner tree"}};
    for (const Case& c : cases)
    {
        physkit::QueryResult hit;
        GetDynamicsScene()->Raycast(physkit::Vec3{origin.x + c.x, 40.0f, origin.z + c.z},
                                    physkit::Vec3{0.0f, -1.0f, 0.0f}, 100.0f, physkit::FilterData(), nullptr, false,
                                    hit);
        ASSERT_TRUE(hit.hasBlock) << c.what;
        // The kit's convex ray cast is exact to a few thousandths where boxes overlap.
        EXPECT_NEAR(origin.y + c.top, hit.block.position.y, 0.02f) << c.what;
        ASSERT_NE(collider->GetShape(), hit.block.shape) << c.what;
        EXPECT_EQ(4u, hit.block.shape->GetSimulationFilterData().word0 & 0xFFu) << c.what;
        EXPECT_EQ(collider->GetShape()->GetSimulationFilterData().word1,
                  hit.block.shape->GetSimulationFilterData().word1)
            << c.what;
        EXPECT_EQ(collider->GetShape()->userData, hit.block.shape->userData) << c.what;
    }
    // Beside the wide tree's box (half width 1), the ray meets the terrain.
    physkit::QueryResult ground;
    GetDynamicsScene()->Raycast(physkit::Vec3{origin.x + 0.75f * 32.0f + 1.1f, 40.0f, origin.z + 8.0f},
                                physkit::Vec3{0.0f, -1.0f, 0.0f}, 100.0f, physkit::FilterData(), nullptr, false,
                                ground);
    ASSERT_TRUE(ground.hasBlock);
    EXPECT_EQ(collider->GetShape(), ground.block.shape);

    // Moving the terrain moves its cells; cleaning up releases them.
    const Vector3f moved(2.0f, -1.0f, 0.0f);
    collider->QueryComponent<Transform>()->SetPosition(moved);
    collider->PoseChanged(false);
    const physkit::Pose pose = cells[3]->GetGlobalPose();
    EXPECT_FLOAT_EQ(moved.x, pose.p.x);
    EXPECT_FLOAT_EQ(moved.y, pose.p.y);
    collider->Cleanup();
    EXPECT_TRUE(collider->GetTreeActors().empty());
    EXPECT_EQ(actorsBefore, GetDynamicsScene()->GetNbActors());
}

// Prototypes without colliders, or whose prefab is gone, make no cells; switched off, neither.
TEST(TerrainCollider, TreesWithoutCollidersOrSwitchedOffMakeNoCells)
{
    TerrainScene scene;
    TerrainData* data = scene.Data(0, [](int, int) { return int16_t(0); });
    TreeDatabase& trees = data->GetTreeDatabase();
    trees.GetTreePrototypes().push_back({PPtr<GameObject>(scene.MakeObject("Bush", Vector3f(500, 0, 500))), 1.0f});
    trees.GetTreePrototypes().push_back({PPtr<GameObject>(), 1.0f});
    trees.GetInstances().push_back(MakeTree(0.5f, 0.5f, 1.0f, 1.0f));
    TreeInstance other = MakeTree(0.25f, 0.5f, 1.0f, 1.0f);
    other.index = 1;
    trees.GetInstances().push_back(other);
    TerrainCollider* collider = Attach(scene, data, Vector3f());
    ASSERT_NE(nullptr, collider);
    EXPECT_NE(nullptr, collider->GetShape());
    EXPECT_TRUE(collider->GetTreeActors().empty());

    trees.GetTreePrototypes()[0].prefab = PPtr<GameObject>(MakePinePrefab(scene));
    collider->SetEnableTreeColliders(false);
    collider->Create(nullptr);
    EXPECT_NE(nullptr, collider->GetShape());
    EXPECT_TRUE(collider->GetTreeActors().empty());
    collider->SetEnableTreeColliders(true);
    collider->Create(nullptr);
    EXPECT_EQ(1u, collider->GetTreeActors().size());
}

// A shape the kit refuses (an infinite scale) stops the tree colliders with the error and
// releases every cell made so far; the terrain's own shape stays.
TEST(TerrainCollider, ARefusedTreeShapeReleasesEveryTreeCell)
{
    TerrainScene scene;
    TerrainData* data = scene.Data(0, [](int, int) { return int16_t(0); });
    TreeDatabase& trees = data->GetTreeDatabase();
    trees.GetTreePrototypes().push_back({PPtr<GameObject>(MakePinePrefab(scene)), 1.0f});
    trees.GetInstances().push_back(MakeTree(0.25f, 0.25f, 1.0f, 1.0f));
    trees.GetInstances().push_back(MakeTree(0.75f, 0.75f, std::numeric_limits<float>::infinity(), 1.0f));
    const size_t actorsBefore = GetDynamicsScene()->GetNbActors();
    LogCapture log;
    TerrainCollider* collider = Attach(scene, data, Vector3f());
    ASSERT_NE(nullptr, collider);
    EXPECT_EQ(1u, log.CountContaining("Could not create Tree Colliders. Maybe there are more Trees than PhysX can "
                                      "handle?"));
    EXPECT_TRUE(collider->GetTreeActors().empty());
    EXPECT_NE(nullptr, collider->GetShape());
    EXPECT_EQ(actorsBefore + 1, GetDynamicsScene()->GetNbActors()) << "the terrain's actor alone";
}

// A recording stand-in installed on the kit for one test: it keeps every actor and shape the
// kit is asked for, refuses the actors or shapes from a given request on, and can report
// shapes that exist elsewhere.
class RecordingPhysics : public physkit::CreationObserver
{
public:
    struct ShapeRequest
    {
        physkit::Geometry geometry;
        uint32_t flags;
    };
    RecordingPhysics() : m_Physics(GetDynamicsSDK()) { m_Physics->SetCreationObserver(this); }
    ~RecordingPhysics() override { m_Physics->SetCreationObserver(nullptr); }

    bool WillCreateActor(bool dynamic, const physkit::Pose& pose) override
    {
        actors.push_back(pose);
        dynamicActors += dynamic ? 1 : 0;
        return int(actors.size()) <= refuseActorsAfter;
    }
    bool WillCreateShape(const physkit::Geometry& geometry, uint32_t flags) override
    {
        shapes.push_back({geometry, flags});
        return int(shapes.size()) <= refuseShapesAfter;
    }
    uint32_t CountShapes(uint32_t held) const override { return held + elsewhere; }

    std::vector<physkit::Pose> actors;
    std::vector<ShapeRequest> shapes;
    int dynamicActors = 0;
    int refuseActorsAfter = std::numeric_limits<int>::max();
    int refuseShapesAfter = std::numeric_limits<int>::max();
    uint32_t elsewhere = 0;

private:
    physkit::Physics* m_Physics;
};

// An oak prefab far from the terrain: a sphere crown (radius 1, three units up) on the root
// and a fallen capsule trunk (4 long, radius 0.5, along z) on a child one unit up.
GameObject* MakeOakPrefab(TerrainScene& scene)
{
    GameObject* root = scene.MakeObject("Oak", Vector3f(500.0f, 0.0f, 500.0f));
    SphereCollider* crown = static_cast<SphereCollider*>(AddComponent(*root, TypeOf<SphereCollider>()));
    crown->SetRadius(1.0f);
    crown->SetCenter(Vector3f(0.0f, 3.0f, 0.0f));
    GameObject* trunk = scene.MakeObject("Log", Vector3f(500.0f, 1.0f, 500.0f));
    trunk->QueryComponent<Transform>()->SetParent(root->QueryComponent<Transform>());
    CapsuleCollider* log = static_cast<CapsuleCollider*>(AddComponent(*trunk, TypeOf<CapsuleCollider>()));
    log->SetHeight(4.0f);
    log->SetDirection(2);
    return root;
}

// A tree twice as wide as the prefab: the crown's radius doubles (2), the log's radius doubles
// (1) and its length doubles (8, a cylinder of 6); the kit is asked for the terrain's actor and
// shape, then one static cell actor at the terrain's position and one shape per collider.
TEST(TerrainCollider, SphereAndCapsuleTreesGetTheirShapesScaledPerTree)
{
    TerrainScene scene;
    TerrainData* data = scene.Data(
        1, [](int, int) { return int16_t(0); }, Vector3f(1.0f, 50.0f, 1.0f));
    TreeDatabase& trees = data->GetTreeDatabase();
    trees.GetTreePrototypes().push_back({PPtr<GameObject>(MakeOakPrefab(scene)), 1.0f});
    trees.GetInstances().push_back(MakeTree(0.5f, 0.5f, 2.0f, 1.0f));
    const Vector3f origin(-10.0f, 3.0f, 4.0f);
    RecordingPhysics recorder;
    LogCapture log;
    TerrainCollider* collider = Attach(scene, data, origin);
    ASSERT_NE(nullptr, collider);
    EXPECT_EQ(0u, log.CountContaining("is not supported on terrain"));
    ASSERT_EQ(1u, collider->GetTreeActors().size());
    ASSERT_NE(nullptr, collider->GetTreeActors()[0]);
    EXPECT_EQ(2u, collider->GetTreeActors()[0]->GetNbShapes());

    ASSERT_EQ(2u, recorder.actors.size());
    EXPECT_EQ(0, recorder.dynamicActors);
    const physkit::Pose& cell = recorder.actors[1];
    EXPECT_EQ(origin, Vector3f(cell.p.x, cell.p.y, cell.p.z));
    EXPECT_EQ(1.0f, cell.q.w);
    ASSERT_EQ(3u, recorder.shapes.size());
    EXPECT_EQ(physkit::GeometryType::kHeightField, recorder.shapes[0].geometry.type);
    const RecordingPhysics::ShapeRequest& crown = recorder.shapes[1];
    EXPECT_EQ(physkit::GeometryType::kSphere, crown.geometry.type);
    EXPECT_FLOAT_EQ(2.0f, crown.geometry.radius);
    const RecordingPhysics::ShapeRequest& trunk = recorder.shapes[2];
    EXPECT_EQ(physkit::GeometryType::kCapsule, trunk.geometry.type);
    EXPECT_FLOAT_EQ(1.0f, trunk.geometry.radius);
    EXPECT_FLOAT_EQ(3.0f, trunk.geometry.halfHeight);
    for (const RecordingPhysics::ShapeRequest* tree : {&crown, &trunk})
        EXPECT_EQ(uint32_t(physkit::kShapeSimulation | physkit::kShapeSceneQuery | physkit::kShapeVisualization),
                  tree->flags);

    // The tree stands at the middle of the 32 x 32 terrain: the crown's top is 3 + 2 up; the
    // log lies along z, so 3.5 along it a ray meets its cap (0.87 above its axis, one unit up)
    // and 3.5 across it the ground.
    const float x = origin.x + 16.0f, z = origin.z + 16.0f;
    struct Case
    {
        float dx, dz, height;
        const char* what;
    };
    const Case cases[] = {{0.0f, 0.0f, 5.0f, "crown"},
                          {0.0f, 3.5f, 1.0f + std::sqrt(0.75f), "log's cap"},
                          {3.5f, 0.0f, 0.0f, "ground beside the log"}};
    for (const Case& c : cases)
    {
        physkit::QueryResult hit;
        GetDynamicsScene()->Raycast(physkit::Vec3{x + c.dx, 40.0f, z + c.dz}, physkit::Vec3{0.0f, -1.0f, 0.0f}, 100.0f,
                                    physkit::FilterData(), nullptr, false, hit);
        ASSERT_TRUE(hit.hasBlock) << c.what;
        EXPECT_NEAR(origin.y + c.height, hit.block.position.y, 0.02f) << c.what;
    }
}

// A refused cell actor, the shape limit reached exactly, or a refused tree shape stops the tree
// colliders with its error and releases every cell made so far; the terrain's shape stays. One
// shape below the limit makes every tree.
TEST(TerrainCollider, AFailedActorOrTheShapeLimitStopsTheTreesWithItsError)
{
    const char* kActor = "Could not create tree colliders. Maybe there are more trees than PhysX can handle?";
    const char* kLimit = "Could not create Tree Colliders. You cannot have more than 262143 Colliders enabled in "
                         "total, including Tree Colliders. Try to disable some Colliders or merge adjacent "
                         "Colliders together.";
    const char* kShape = "Could not create Tree Colliders. Maybe there are more Trees than PhysX can handle?";
    struct Case
    {
        int refuseActorsAfter, refuseShapesAfter;
        int treeShapesBeforeLimit; // the count reaches 262143 after this many tree shapes; -1: never
        const char* error;
        const char* what;
    };
    const int kAll = std::numeric_limits<int>::max();
    // 130 trees make 2 x 2 cells: the first 65 in cell 0, the next 65 in cell 3.
    const Case cases[] = {{1, kAll, -1, kActor, "the first cell's actor refused"},
                          {2, kAll, -1, kActor, "the second cell's actor refused"},
                          {kAll, kAll, 0, kLimit, "the limit reached before any tree"},
                          {kAll, kAll, 70, kLimit, "the limit reached in the second cell"},
                          {kAll, 1 + 70, -1, kShape, "a tree shape refused in the second cell"},
                          {kAll, kAll, 131, nullptr, "one below the limit"}};
    for (const Case& c : cases)
    {
        TerrainScene scene;
        TerrainData* data = scene.Data(0, [](int, int) { return int16_t(0); });
        TreeDatabase& trees = data->GetTreeDatabase();
        trees.GetTreePrototypes().push_back({PPtr<GameObject>(MakePinePrefab(scene)), 1.0f});
        for (int i = 0; i < 130; i++)
        {
            const float at = i < 65 ? 0.1f : 0.9f;
            trees.GetInstances().push_back(MakeTree(at, at, 1.0f, 1.0f));
        }
        const size_t actorsBefore = GetDynamicsScene()->GetNbActors();
        RecordingPhysics recorder;
        recorder.refuseActorsAfter = c.refuseActorsAfter;
        recorder.refuseShapesAfter = c.refuseShapesAfter;
        if (c.treeShapesBeforeLimit >= 0)
            // The terrain's own shape and the tree shapes made so far count too.
            recorder.elsewhere = 262143u - (GetDynamicsSDK()->GetNbShapes() + 1u + uint32_t(c.treeShapesBeforeLimit));
        LogCapture log;
        TerrainCollider* collider = Attach(scene, data, Vector3f());
        ASSERT_NE(nullptr, collider) << c.what;
        EXPECT_NE(nullptr, collider->GetShape()) << c.what;
        for (const char* error : {kActor, kLimit, kShape})
            EXPECT_EQ(error == c.error ? 1u : 0u, log.CountContaining(error)) << c.what << ": " << error;
        if (c.error != nullptr)
        {
            EXPECT_TRUE(collider->GetTreeActors().empty()) << c.what;
            EXPECT_EQ(actorsBefore + 1, GetDynamicsScene()->GetNbActors()) << c.what << ": the terrain's actor alone";
        }
        else
        {
            ASSERT_EQ(4u, collider->GetTreeActors().size()) << c.what;
            EXPECT_EQ(65u, collider->GetTreeActors()[0]->GetNbShapes()) << c.what;
            EXPECT_EQ(65u, collider->GetTreeActors()[3]->GetNbShapes()) << c.what;
            EXPECT_EQ(actorsBefore + 3, GetDynamicsScene()->GetNbActors()) << c.what;
        }
    }
}
} // namespace terrain_collider_tests
