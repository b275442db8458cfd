// Mesh colliders: shared and baked cooked meshes, concave rules, the stream
// the cooking writes, stored cooked bytes and the older record.
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/MeshFilterQuery.h"
#include "Runtime/Dynamics/Tests/PhysicsTestSupport.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace mesh_collider_tests
{
using physics_tests::PhysicsWorld;
using transfer_test_support::GenerateTree;
using transfer_test_support::SafeReadObject;
using transfer_test_support::WriteValue;

// A unit cube around the origin, 8 corners (each corner repeated once, so
// welding has work to do) and 12 triangles facing out.
Mesh* MakeCube()
{
    std::vector<Vector3f> corners;
    // The bits of i choose the sign on each axis: bit 1 for x, bit 2 for y, bit 4 for z. Corner 5
    // is therefore (0.5, -0.5, 0.5).
    for (int i = 0; i < 8; ++i)
        corners.push_back(Vector3f(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f));
    std::vector<Vector3f> positions = corners;
    positions.insert(positions.end(), corners.begin(), corners.end());
    // The order of each triangle's corners sets its outward side. For 0, 2, 3 the cross product of
    // the edges from corner 0 points along -z, away from the cube. Swapping two indices would turn
    // that face inwards.
    const uint32_t faces[] = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                              2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
    std::vector<uint32_t> indices(faces, faces + 36);
    // The first 18 indices, six triangles, keep corners 0 to 7. The other six triangles move to
    // the copies at 8 to 15, so index 2 becomes 10, the same point under another number.
    for (size_t i = 18; i < indices.size(); ++i)
        indices[i] += 8; // half the faces use the repeated corners
    // The caller owns the mesh and has to destroy it, as MeshWorld does in its destructor.
    Mesh* mesh = Object::Produce<Mesh>();
    mesh->SetName("Cube");
    mesh->SetVertices(positions.data(), positions.size());
    mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles);
    return mesh;
}

// The destructor body runs before the base world is torn down, so the mesh is destroyed ahead of
// it. A test that destroys the mesh itself must put another in its place.
struct MeshWorld : PhysicsWorld
{
    MeshWorld() : mesh(MakeCube()) {}
    ~MeshWorld() { DestroySingleObject(mesh); }
    // The convex flag is set before the mesh, so the first shape built is already of the wanted
    // kind. The returned collider may have no shape, which callers check for themselves.
    MeshCollider* AddMeshCollider(GameObject& go, bool convex = false)
    {
        MeshCollider* collider = static_cast<MeshCollider*>(AddComponent(go, TypeOf<MeshCollider>()));
        collider->SetConvex(convex);
        collider->SetSharedMesh(PPtr<Mesh>(mesh));
        return collider;
    }
    // Owned by this struct through a raw pointer, and also handed to colliders by reference.
    Mesh* mesh;
};

// The collider must have a shape; the tests assert that before they call this.
physkit::Vec3 GeometryScale(const MeshCollider& collider)
{
    return collider.GetShape()->GetGeometry().scale;
}

// Each collider's scale is kept in its shape's geometry and not in the vertices, so objects with
// different scales can point to the same cooked mesh.
TEST(MeshColliderShape, DefaultCollidersShareOneCookedMeshScaledByTheirGeometry)
{
    MeshWorld world;
    GameObject* a = world.MakeObject("A", Vector3f(0, 0, 0));
    a->QueryTransform()->SetLocalScale(Vector3f(1, 2, 3));
    GameObject* b = world.MakeObject("B", Vector3f(5, 0, 0));
    b->QueryTransform()->SetLocalScale(Vector3f(2, 2, 2));
    MeshCollider* ca = world.AddMeshCollider(*a);
    MeshCollider* cb = world.AddMeshCollider(*b);
    ASSERT_NE(nullptr, ca->GetShape());
    ASSERT_NE(nullptr, cb->GetShape());
    EXPECT_TRUE(ca->UsesSharedPhysicsMesh());
    EXPECT_TRUE(cb->UsesSharedPhysicsMesh());
    EXPECT_EQ(nullptr, ca->GetNonSharedMesh());
    physkit::TriangleMesh* shared = ca->GetShape()->GetGeometry().triangleMesh;
    EXPECT_EQ(shared, cb->GetShape()->GetGeometry().triangleMesh);
    EXPECT_EQ(shared, world.mesh->GetSharedPxMesh());
    // The default options skip welding; without bit 8 the repeated corners merge.
    EXPECT_EQ(16u, shared->GetVertices().size());
    EXPECT_EQ(12u, shared->GetTriangleCount());
    GameObject* c = world.MakeObject("C", Vector3f(-5, 0, 0));
    MeshCollider* welded = static_cast<MeshCollider*>(AddComponent(*c, TypeOf<MeshCollider>()));
    // These options differ from the default ones the shared mesh was cooked with, so this collider
    // gets a mesh of its own.
    welded->SetCookingOptions(6);
    welded->SetSharedMesh(PPtr<Mesh>(world.mesh));
    ASSERT_NE(nullptr, welded->GetShape());
    EXPECT_FALSE(welded->UsesSharedPhysicsMesh());
    EXPECT_EQ(8u, welded->GetShape()->GetGeometry().triangleMesh->GetVertices().size());
    EXPECT_FLOAT_EQ(3.0f, GeometryScale(*ca).z);
    EXPECT_FLOAT_EQ(2.0f, GeometryScale(*cb).x);
}

// Mesh colliders bake a separate mesh when the geometry's scale cannot express the shape, or when
// the cooking options are not the default. The first part uses a skewed child, the second a change
// of skin width on inflated hulls.
TEST(MeshColliderShape, SkewedScaleAndOtherOptionsBakeAMeshOfTheirOwn)
{
    MeshWorld world;
    GameObject* parent = world.MakeObject("Parent", Vector3f(0, 0, 0));
    parent->QueryTransform()->SetLocalScale(Vector3f(1, 2, 1));
    GameObject* child = gameobject_tests::NewChildGameObject(*parent, "Child");
    child->Activate();
    // A turn of 45 degrees about z under a parent stretched along y makes a skew, which three
    // scale factors cannot express.
    child->QueryTransform()->SetLocalRotation(Quaternionf(0.0f, 0.0f, 0.38268343f, 0.92387953f));
    MeshCollider* skewed = world.AddMeshCollider(*child);
    ASSERT_NE(nullptr, skewed->GetShape());
    EXPECT_FALSE(skewed->UsesSharedPhysicsMesh());
    EXPECT_NE(nullptr, skewed->GetNonSharedMesh());
    // The scale has gone into the vertices, so the geometry's must be 1 or it would be applied
    // twice.
    EXPECT_FLOAT_EQ(1.0f, GeometryScale(*skewed).x);
    EXPECT_FLOAT_EQ(1.0f, GeometryScale(*skewed).y);
    // The skew is in the vertices: the rotated cube is wider than 1 along x.
    float widest = 0.0f;
    // The corners of the source cube lie at 0.5, so a value above 0.6 can come only from the
    // baking.
    for (const physkit::Vec3& v : skewed->GetShape()->GetGeometry().triangleMesh->GetVertices())
        widest = std::max(widest, std::fabs(v.x));
    EXPECT_GT(widest, 0.6f);

    // Options 15 (inflated hulls added) always bake; the skin width then rebuilds convex hulls only.
    GameObject* plain = world.MakeObject("Plain", Vector3f(5, 0, 0));
    MeshCollider* inflated = static_cast<MeshCollider*>(AddComponent(*plain, TypeOf<MeshCollider>()));
    inflated->SetCookingOptions(15);
    inflated->SetConvex(true);
    inflated->SetSharedMesh(PPtr<Mesh>(world.mesh));
    ASSERT_NE(nullptr, inflated->GetShape());
    EXPECT_FALSE(inflated->UsesSharedPhysicsMesh());
    physkit::Shape* before = inflated->GetShape();
    void* bakedBefore = inflated->GetNonSharedMesh();
    // The skin width is part of how this hull is cooked, so the change has to replace the baked
    // mesh.
    inflated->SetSkinWidth(0.2f);
    EXPECT_NE(bakedBefore, inflated->GetNonSharedMesh());
    float reach = 0.0f;
    for (const physkit::Vec3& v : inflated->GetShape()->GetGeometry().convexMesh->GetVertices())
        reach = std::max(reach, std::fabs(v.x));
    // The cube reaches 0.5 without inflation.
    EXPECT_GT(reach, 0.55f);
    (void)before;

    GameObject* concaveObject = world.MakeObject("Concave", Vector3f(-5, 0, 0));
    MeshCollider* concave = static_cast<MeshCollider*>(AddComponent(*concaveObject, TypeOf<MeshCollider>()));
    concave->SetCookingOptions(15);
    concave->SetSharedMesh(PPtr<Mesh>(world.mesh));
    void* concaveMesh = concave->GetNonSharedMesh();
    ASSERT_NE(nullptr, concaveMesh);
    concave->SetSkinWidth(0.3f);
    // The same pointer shows that a concave mesh was not cooked again: the skin width does not
    // affect it, so the work would be wasted.
    EXPECT_EQ(concaveMesh, concave->GetNonSharedMesh());
}

// The matrix is looked at only for a non-uniform transform. A negative diagonal entry means a
// mirror, and an off-diagonal one means a skew once it is large enough.
TEST(MeshColliderShape, ScaleBakingIsNeededOnlyForMirroredOrSkewedNonUniformScale)
{
    Matrix3x3f scale;
    scale.SetIdentity();
    EXPECT_FALSE(MeshCollider::IsScaleBakingRequired(kNonUniformScaleTransform, scale));
    scale.Get(1, 1) = -2.0f;
    EXPECT_TRUE(MeshCollider::IsScaleBakingRequired(kNonUniformScaleTransform, scale));
    // The mirrored matrix is the same as above; only the transform type differs, and it alone
    // decides here.
    EXPECT_FALSE(MeshCollider::IsScaleBakingRequired(kUniformScaleTransform, scale));
    scale.SetIdentity();
    // A small skew is tolerated as rounding: 0.01 passes and 0.02 does not.
    scale.Get(0, 1) = 0.01f;
    EXPECT_FALSE(MeshCollider::IsScaleBakingRequired(kNonUniformScaleTransform, scale));
    // The negative sign shows that the size of the entry is compared and not its value.
    scale.Get(0, 1) = -0.02f;
    EXPECT_TRUE(MeshCollider::IsScaleBakingRequired(kNonUniformScaleTransform, scale));
}

// A concave mesh gives no shape on a moving body. The body counts such colliders instead, and the
// error comes out at the step. Switching the body to kinematic and back must create and drop the
// shape without the collider being touched.
TEST(MeshColliderShape, ConcaveCollidersOnMovingBodiesQueueTheirErrorEveryStepUntilKinematic)
{
    MeshWorld world;
    GameObject* go = world.MakeObject("Hull", Vector3f(0, 0, 0));
    Rigidbody* body = static_cast<Rigidbody*>(AddComponent(*go, TypeOf<Rigidbody>()));
    // Keeps the body from falling during the steps, since nothing holds it up while it has no
    // shape.
    body->SetUseGravity(false);
    MeshCollider* collider = world.AddMeshCollider(*go);
    EXPECT_EQ(nullptr, collider->GetShape());
    EXPECT_EQ(1u, body->GetNonConvexMeshCount());

    const char* kMessage = "Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported";
    LogCapture log;
    world.Step(1);
    EXPECT_EQ(1u, log.CountContaining(kMessage));
    EXPECT_EQ(1u, log.CountContaining("Mesh name \"Cube\""));
    // The change on the body alone has to make the collider build its shape.
    body->SetIsKinematic(true);
    ASSERT_NE(nullptr, collider->GetShape());
    EXPECT_EQ(physkit::GeometryType::kTriangleMesh, collider->GetShape()->GetGeometry().type);
    world.Step(2);
    EXPECT_EQ(1u, log.CountContaining(kMessage));
    // Back to dynamic: the shape goes (the repeated error is logged once per text).
    body->SetIsKinematic(false);
    EXPECT_EQ(nullptr, collider->GetShape());
    EXPECT_EQ(1u, body->GetNonConvexMeshCount());
}

// Convexity and the trigger flag depend on each other, so both setters have to refuse. Whichever
// is set second is turned down with the error, and the old value stays.
TEST(MeshColliderShape, ConcaveTriggersAreRefused)
{
    MeshWorld world;
    GameObject* go = world.MakeObject("Ground", Vector3f(0, 0, 0));
    MeshCollider* collider = world.AddMeshCollider(*go);
    LogCapture log;
    collider->SetIsTrigger(true);
    EXPECT_EQ(1u, log.CountContaining("Triggers on concave MeshColliders are not supported"));
    EXPECT_FALSE(collider->GetIsTrigger());
    // A convex collider may be a trigger, and then may not turn concave.
    collider->SetConvex(true);
    // Allowed only because the collider was made convex just before; the reverse order fails, as
    // shown above.
    collider->SetIsTrigger(true);
    EXPECT_TRUE(collider->GetIsTrigger());
    collider->SetConvex(false);
    EXPECT_TRUE(collider->GetConvex());
    EXPECT_EQ(2u, log.CountContaining("Triggers on concave MeshColliders are not supported"));
}

// A mesh without any geometry is a normal state, not an error, so neither setting it nor stepping
// the world may log.
TEST(MeshColliderShape, AnEmptyMeshGivesNoShapeAndNoMessage)
{
    PhysicsWorld world;
    Mesh* empty = Object::Produce<Mesh>();
    GameObject* go = world.MakeObject("Empty", Vector3f(0, 0, 0));
    LogCapture log;
    MeshCollider* collider = static_cast<MeshCollider*>(AddComponent(*go, TypeOf<MeshCollider>()));
    collider->SetSharedMesh(PPtr<Mesh>(empty));
    EXPECT_EQ(nullptr, collider->GetShape());
    world.Step(1);
    EXPECT_EQ(0u, log.Count());
    // MeshWorld is not used here, so the test destroys its own mesh.
    DestroySingleObject(empty);
}

// Stands in for the mesh filter module: the one game object given has a
// filter naming the mesh given.
struct FilterStandIn
{
    // The earlier query is saved in the initializer list, before the body replaces it.
    FilterStandIn() : previous(GetMeshFilterQuery()) { SetMeshFilterQuery(&Query); }
    ~FilterStandIn() { SetMeshFilterQuery(previous); }
    // Writes hasFilter in both cases, so the caller's variable never keeps an old value. An answer
    // of 0 means that there is no mesh.
    static int Query(GameObject& go, bool& hasFilter)
    {
        hasFilter = go.GetInstanceID() == s_Object;
        return hasFilter ? s_Mesh : 0;
    }
    // Static because the query is a plain function pointer and cannot carry an object with it.
    static inline int s_Object = 0;
    static inline int s_Mesh = 0;
    MeshFilterQuery previous;
};

TEST(MeshColliderShape, ResetTakesTheMeshOfTheGameObjectsFilterWhenItHasNone)
{
    MeshWorld world;
    FilterStandIn filter;
    GameObject* filtered = world.MakeObject("Filtered", Vector3f(0, 0, 0));
    GameObject* bare = world.MakeObject("Bare", Vector3f(5, 0, 0));
    GameObject* inactive = world.MakeObject("Inactive", Vector3f(-5, 0, 0));
    FilterStandIn::s_Object = filtered->GetInstanceID();
    FilterStandIn::s_Mesh = world.mesh->GetInstanceID();

    MeshCollider* taken = static_cast<MeshCollider*>(AddComponent(*filtered, TypeOf<MeshCollider>()));
    EXPECT_EQ(world.mesh->GetInstanceID(), taken->GetSharedMesh());
    ASSERT_NE(nullptr, taken->GetShape());
    EXPECT_EQ(physkit::GeometryType::kTriangleMesh, taken->GetShape()->GetGeometry().type);

    MeshCollider* none = static_cast<MeshCollider*>(AddComponent(*bare, TypeOf<MeshCollider>()));
    EXPECT_EQ(0, none->GetSharedMesh());
    EXPECT_EQ(nullptr, none->GetShape());

    // A mesh of its own is kept; an inactive object takes the mesh but builds no shape.
    Mesh* other = MakeCube();
    taken->SetSharedMesh(PPtr<Mesh>(other));
    // The filter still names the world's cube, so a reset that always asked it would replace the
    // other mesh.
    taken->Reset();
    EXPECT_EQ(other->GetInstanceID(), taken->GetSharedMesh());
    inactive->Deactivate();
    FilterStandIn::s_Object = inactive->GetInstanceID();
    MeshCollider* sleeping = static_cast<MeshCollider*>(AddComponent(*inactive, TypeOf<MeshCollider>()));
    EXPECT_EQ(world.mesh->GetInstanceID(), sleeping->GetSharedMesh());
    EXPECT_EQ(nullptr, sleeping->GetShape());

    // Clearing the query puts back the one that sees no filter.
    SetMeshFilterQuery(nullptr);
    // Starts as true, so that the check below proves the default query writes false.
    bool hasFilter = true;
    EXPECT_EQ(0, GetMeshFilterQuery()(*inactive, hasFilter));
    EXPECT_FALSE(hasFilter);
    // The collider still uses the other mesh, so it goes first.
    DestroyObjectHighLevel(taken);
    DestroySingleObject(other);
}

// A mirrored scale needs baking, and baking needs the mesh's vertices. If the mesh is not readable
// the collider logs the reason and stays without a shape.
TEST(MeshColliderShape, UnreadableMeshesAreNotBakedAndADeletedMeshReleasesTheShape)
{
    MeshWorld world;
    GameObject* go = world.MakeObject("Skewed", Vector3f(0, 0, 0));
    go->QueryTransform()->SetLocalScale(Vector3f(1, -1, 1));
    world.mesh->SetIsReadable(false);
    LogCapture log;
    MeshCollider* collider = world.AddMeshCollider(*go, true);
    EXPECT_EQ(nullptr, collider->GetShape());
    EXPECT_EQ(1u, log.CountContaining("requires the mesh to be marked as readable"));

    world.mesh->SetIsReadable(true);
    GameObject* other = world.MakeObject("Plain", Vector3f(3, 0, 0));
    // With no mirrored scale nothing has to be baked, so this collider gets a convex shape.
    MeshCollider* plain = world.AddMeshCollider(*other, true);
    ASSERT_NE(nullptr, plain->GetShape());
    EXPECT_EQ(physkit::GeometryType::kConvexMesh, plain->GetShape()->GetGeometry().type);
    // The collider must let go of its shape as soon as the mesh dies, or the shape would point to
    // a freed cooked mesh.
    DestroySingleObject(world.mesh);
    // The destructor of MeshWorld destroys whatever this points to, so it needs a live mesh again.
    world.mesh = MakeCube();
    EXPECT_EQ(nullptr, plain->GetShape());
}

// Changing the vertices only marks the collider as dirty. The rebuild happens when the mesh is set
// again, even though it is the same mesh, and the result is then the collider's own.
TEST(MeshColliderShape, AModifiedMeshRebuildsOnTheNextRequestWithABakedMesh)
{
    MeshWorld world;
    GameObject* go = world.MakeObject("Ground", Vector3f(0, 0, 0));
    MeshCollider* collider = world.AddMeshCollider(*go);
    ASSERT_TRUE(collider->UsesSharedPhysicsMesh());
    // Sized for all 16 stored vertices, as the extraction writes straight into this memory.
    std::vector<Vector3f> moved(16, Vector3f(0, 0, 0));
    world.mesh->ExtractVertexArray(moved.data());
    for (Vector3f& v : moved)
        v = v * 4.0f;
    world.mesh->SetVertices(moved.data(), moved.size());
    EXPECT_TRUE(collider->IsMeshDirty());
    collider->SetSharedMesh(PPtr<Mesh>(world.mesh));
    ASSERT_NE(nullptr, collider->GetShape());
    EXPECT_FALSE(collider->UsesSharedPhysicsMesh());
    EXPECT_FALSE(collider->IsMeshDirty());
    float reach = 0.0f;
    for (const physkit::Vec3& v : collider->GetShape()->GetGeometry().triangleMesh->GetVertices())
        reach = std::max(reach, v.x);
    // The corners at 0.5 times 4 give 2, so the new vertices were cooked and not the old shared
    // ones.
    EXPECT_FLOAT_EQ(2.0f, reach);
}

// The scaled cube's top is at 0.5 and the box's half height is 0.5, so the box comes to rest with
// its centre at 1.
TEST(MeshColliderSimulation, ABoxComesToRestOnAConcaveMeshGround)
{
    MeshWorld world;
    GameObject* ground = world.MakeObject("Ground", Vector3f(0, 0, 0));
    ground->QueryTransform()->SetLocalScale(Vector3f(10, 1, 10));
    world.AddMeshCollider(*ground);
    GameObject* box = world.Box("Box", Vector3f(0, 3, 0), Vector3f(1, 1, 1), true);
    // Enough steps for the drop from y = 3 and for the box to settle.
    world.Step(150);
    EXPECT_NEAR(1.0f, box->QueryTransform()->GetPosition().y, 0.02f);

    // Rays hit the mesh's top with the face it crossed.
    physkit::QueryResult result;
    physkit::FilterData all;
    all.word0 = 0xFFFFFFFFu;
    // The ray starts at x = z = 3, clear of the box in the middle but inside the ground's reach of
    // 5. From y = 5 it falls 4.5 to the top.
    GetDynamicsScene()->Raycast(physkit::Vec3{3, 5, 3}, physkit::Vec3{0, -1, 0}, 10.0f, all, nullptr, false, result);
    ASSERT_TRUE(result.hasBlock);
    EXPECT_NEAR(4.5f, result.block.distance, 1e-3f);
    EXPECT_NE(0xFFFFFFFFu, result.block.faceIndex);
}

// The length is the space reserved and the written size is what was put in. One write of 5000
// bytes reserves twice that, and a write of 10 bytes still reserves 4096.
TEST(MemoryStream, GrowsInSteps)
{
    const std::vector<uint8_t> big(5000, 7), small(10, 3);
    MemoryStream a;
    EXPECT_EQ(5000u, a.write(big.data(), 5000));
    EXPECT_EQ(10000u, a.GetLength());
    MemoryStream b;
    b.write(small.data(), 10);
    EXPECT_EQ(4096u, b.GetLength());
    EXPECT_EQ(10u, b.GetWrittenSize());

    const uint8_t bytes[4] = {1, 2, 3, 4};
    // Given existing bytes, the stream reads them from the start. A request past the end returns
    // what is left, here 1 of 5, and then 0, so a caller must check the count.
    MemoryStream reader(bytes, 4);
    uint8_t out[8] = {};
    EXPECT_EQ(3u, reader.read(out, 3));
    EXPECT_EQ(1u, reader.read(out + 3, 5));
    EXPECT_EQ(4, out[3]);
    EXPECT_EQ(0u, reader.read(out, 1));
}

// Cooked bytes come from stored data and may be damaged, so they are checked on loading. Bad bytes
// leave the mesh without a shared collision mesh and log an error instead of failing later in the
// simulation.
TEST(CollisionMeshCooking, BakedBytesRoundTripAndDamagedBytesGiveNoMeshAndAnError)
{
    MeshWorld world;
    IPhysics* physics = GetIPhysics();
    ASSERT_NE(nullptr, physics);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(physics->BakeNxMeshStreamFromOrreryMesh(world.mesh, false, kCookingDefault, false, bytes));
    void* mesh = physics->CreateNxMeshFromNxStream(false, bytes.data(), bytes.size());
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ(12u, static_cast<physkit::TriangleMesh*>(mesh)->GetTriangleCount());
    // The module created this mesh, so it has to be released through the module too.
    physics->ReleaseNxTriangleMesh(mesh);

    // A mesh record's stored bytes: good ones become the shared meshes, damaged ones none.
    std::vector<uint8_t> damaged = bytes;
    damaged[damaged.size() - 1] = 0xFF; // an index far past the vertices
    Mesh* loaded = MakeCube();
    LogCapture log;
    // The first argument takes the hull's bytes and the second the triangle mesh's; only the
    // latter is tested here.
    loaded->GetCollisionMeshData().SetBakedMeshes(std::vector<uint8_t>(), damaged);
    EXPECT_EQ(nullptr, loaded->GetCollisionMeshData().m_SharedTriangleMesh);
    EXPECT_EQ(1u, log.CountContaining("index past its vertices"));
    // A failed load must not block a later one on the same mesh.
    loaded->GetCollisionMeshData().SetBakedMeshes(std::vector<uint8_t>(), bytes);
    EXPECT_NE(nullptr, loaded->GetCollisionMeshData().m_SharedTriangleMesh);
    DestroySingleObject(loaded);

    // Usage flags cook on the loading thread's awake: bit 4 triangles, bit 2 the hull.
    Mesh* flagged = MakeCube();
    flagged->SetMeshUsageFlags(2);
    // Called directly, since a mesh made in code does not go through loading. Flag 2 alone must
    // cook the hull and leave the triangle mesh empty.
    flagged->AwakeFromLoadThreaded();
    EXPECT_NE(nullptr, flagged->GetCollisionMeshData().m_SharedConvexMesh);
    EXPECT_EQ(nullptr, flagged->GetCollisionMeshData().m_SharedTriangleMesh);
    DestroySingleObject(flagged);
}

// The physics module's interface is what other modules use to ask about colliders without knowing
// their types. The checks cover the shape description, the search through children and the height
// fields.
TEST(PhysicsModuleMeshes, ShapesHeightFieldsAndCollidersInChildren)
{
    MeshWorld world;
    IPhysics* physics = GetIPhysics();
    ASSERT_NE(nullptr, physics);
    GameObject* root = world.MakeObject("Root", Vector3f(1, 2, 3));
    root->QueryTransform()->SetLocalScale(Vector3f(2, 1, 1));
    MeshCollider* collider = world.AddMeshCollider(*root);
    IPhysics::ColliderShape shape;
    ASSERT_TRUE(physics->GetCollisionShapeForCollider(collider, shape));
    EXPECT_EQ(0, shape.type);
    EXPECT_EQ(world.mesh, shape.mesh);
    // The description carries the object's scale and position, so a caller can place the mesh
    // without reading the transform.
    EXPECT_FLOAT_EQ(2.0f, shape.size[0]);
    EXPECT_FLOAT_EQ(3.0f, shape.position[2]);
    EXPECT_EQ(world.mesh->GetInstanceID(), physics->GetColliderSharedMeshInstanceID(*collider));
    // Without a mesh there is nothing to describe, and the call answers false.
    collider->SetSharedMesh(PPtr<Mesh>());
    EXPECT_FALSE(physics->GetCollisionShapeForCollider(collider, shape));

    // Disabled colliders leave by swapping with the last one.
    GameObject* child = gameobject_tests::NewChildGameObject(*root, "Child");
    child->Activate();
    Collider* first = static_cast<Collider*>(AddComponent(*child, TypeOf<BoxCollider>()));
    GameObject* second = gameobject_tests::NewChildGameObject(*root, "Second");
    second->Activate();
    Collider* last = static_cast<Collider*>(AddComponent(*second, TypeOf<BoxCollider>()));
    std::vector<Collider*> all, enabled;
    // The last flag decides whether disabled colliders are kept. The root's own collider comes
    // first, then those of the children.
    physics->GetColliderComponentsInChildren(*root, true, true, all);
    ASSERT_EQ(3u, all.size());
    EXPECT_EQ(collider, all[0]);
    collider->SetEnabled(false);
    physics->GetColliderComponentsInChildren(*root, true, false, enabled);
    ASSERT_EQ(2u, enabled.size());
    // The full list is collider, first, last. Taking out the disabled one moves the last entry
    // into slot 0, which leaves last, first. Callers must not rely on hierarchy order.
    EXPECT_EQ(last, enabled[0]);
    EXPECT_EQ(first, enabled[1]);

    const int16_t samples[4] = {0, 100, 200, 300};
    void* field = physics->CreateNxHeightField(IPhysics::HeightFieldDesc{2, 2, samples, 0.5f});
    ASSERT_NE(nullptr, field);
    // The height is the sample times the scale: the last sample, 300, times 0.5 is 150.
    EXPECT_FLOAT_EQ(150.0f, static_cast<physkit::HeightField*>(field)->GetHeight(1, 1));
    physics->ReleaseHeightField(field);
    // A field with a single sample along one side has no cell, so none is created.
    EXPECT_EQ(nullptr, physics->CreateNxHeightField(IPhysics::HeightFieldDesc{1, 2, samples, 1.0f}));
}

// Writes the fields of a version 2 record so that the current collider can be tested against it.
// The order, the names and the alignment in Transfer make up the stored layout and must not
// change.
struct OldMeshCollider
{
    // Declared under the collider's type name, so that the generated tree describes a MeshCollider
    // record.
    DECLARE_SERIALIZE(MeshCollider)
    bool convex = true;
    bool inflate = true;
    float skinWidth = 0.05f;
};
template <class TransferFunction> void OldMeshCollider::Transfer(TransferFunction& transfer)
{
    // The reader decides by this number whether the old inflate field has to be converted.
    transfer.SetVersion(2);
    transfer.Transfer(convex, "m_Convex");
    transfer.Transfer(inflate, "m_InflateMesh");
    // Pads after the two bools so that the float starts on an aligned offset.
    transfer.Align();
    transfer.Transfer(skinWidth, "m_SkinWidth");
}

// The old bool has become bit 1 of the cooking options: true turns 14 into 15, and false leaves
// 14.
TEST(MeshColliderTransfer, InflatedMeshesOfVersionTwoSetTheInflateOption)
{
    MeshWorld world;
    GameObject* go = world.MakeObject("Old", Vector3f(0, 0, 0));
    MeshCollider* collider = static_cast<MeshCollider*>(AddComponent(*go, TypeOf<MeshCollider>()));
    for (bool inflate : {true, false})
    {
        // Options are set back on each round, since the bit from the first one would otherwise
        // hide a failure in the second.
        collider->SetCookingOptions(kCookingDefault);
        OldMeshCollider stored;
        stored.inflate = inflate;
        TypeTree tree(kMemTypeTree);
        GenerateTree(stored, tree);
        // The tree and the bytes must come from the same stored object, because the reader finds
        // the fields by the tree.
        SafeReadObject(*collider, tree, WriteValue(stored));
        EXPECT_EQ(inflate ? 15 : 14, collider->GetCookingOptions());
        EXPECT_TRUE(collider->GetConvex());
        EXPECT_FLOAT_EQ(0.05f, collider->GetSkinWidth());
    }
}
} // namespace mesh_collider_tests

namespace mesh_collider_tests
{
// Without a foundation the cooker holds nothing and logs why, so callers have to check GetCooking
// for null.
TEST(FastCooker, HoldsACookingObjectOnlyWithAFoundation)
{
    LogCapture log;
    Orrery::FastCooker none(nullptr);
    EXPECT_EQ(nullptr, none.GetCooking());
    EXPECT_TRUE(log.Contains("Could not initialize FastCooker because PxFoundation is null."));
    // The SDK is dereferenced on the next line, so the test has to stop here if there is none.
    ASSERT_NE(nullptr, GetDynamicsSDK());
    Orrery::FastCooker cooker(&GetDynamicsSDK()->GetFoundation());
    ASSERT_NE(nullptr, cooker.GetCooking());
    EXPECT_FLOAT_EQ(0.55f, cooker.GetCooking()->GetParams().meshSizePerformanceTradeoff);
    EXPECT_EQ(1u, cooker.GetCooking()->GetParams().meshCookingHint);
}
} // namespace mesh_collider_tests
