/*
 * Exercises the physics kit through its public interface: cooking and loading meshes, scene
 * queries, contact and trigger reports, repeatable stepping and region splitting. The fixture
 * builds a foundation, physics object, cooking object, material and scene for each of its tests
 * and releases them afterwards. Tests fill the scene with boxes, then either query it directly or
 * step it. Stepping waits for its results, so contact and trigger reports have reached the shared
 * recorder by the time a test reads it. Errors collect in a second recorder, which the cooking
 * tests count.
 */
#include "Platform/PhysicsKit/PhysicsKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace physics_kit_tests
{
using namespace physkit;

class MallocAllocator : public AllocatorCallback
{
public:
    void* Allocate(size_t size, const char*, const char*, int) override
    {
        // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded
        // up to the next 16: 20 becomes 32, and 32 stays 32.
        return std::aligned_alloc(16, (size + 15) & ~size_t(15));
    }
    void Deallocate(void* block) override { std::free(block); }
};

class RecordingErrors : public ErrorCallback
{
public:
    void ReportError(uint32_t code, const char* message, const char*, int) override
    {
        codes.push_back(code);
        messages.push_back(message);
    }
    std::vector<uint32_t> codes;
    std::vector<std::string> messages;
};

// Everything collides and asks for every report.
uint32_t AllPairsShader(uint32_t a0, const FilterData& d0, uint32_t a1, const FilterData& d1, uint32_t& flags)
{
    if ((d0.word2 & 0x10) || (d1.word2 & 0x10))
        return kFilterSuppress;
    flags = kPairNotifyTouchFound | kPairNotifyTouchPersists | kPairNotifyTouchLost | kPairNotifyContactPoints;
    // A pair with a trigger is detected but not solved, so a body passes through the trigger
    // volume instead of resting on it.
    flags |=
        ((a0 | a1) & kAttributeTrigger) ? kPairDetectDiscreteContact : (kPairSolveContact | kPairDetectDiscreteContact);
    return kFilterDefault;
}

class Recorder : public SimulationEventCallback
{
public:
    void OnTrigger(TriggerPair* pairs, uint32_t count) override
    {
        // Pairs are copied by value so a test can read them after the step; the shape pointers
        // inside still refer to the scene's shapes.
        for (uint32_t i = 0; i < count; ++i)
            triggers.push_back(pairs[i]);
    }
    void OnContact(const ContactPairHeader& header, const ContactPair* pairs, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            events.push_back(pairs[i].events);
            // Packs both flag sets into one word: pair flags reach no higher than 0x20, so header
            // flags fit from bit 8 up. Removed shape 1 (0x2) with removed actor 1 (0x2) gives
            // 0x202. Tests mask the low bits to read pair flags.
            flags.push_back(pairs[i].flags | (header.flags << 8));
        }
    }
    void OnConstraintBreak(ConstraintInfo*, uint32_t) override {}
    void OnWake(Actor**, uint32_t) override {}
    void OnSleep(Actor**, uint32_t) override {}
    std::vector<TriggerPair> triggers;
    std::vector<uint32_t> events;
    std::vector<uint32_t> flags;
};

class PhysicsKitTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The foundation comes first because the physics and cooking objects are made from it; the
        // material and scene in turn come from the physics object.
        foundation = CreateFoundation(allocator, errors);
        physics = CreatePhysics(*foundation, ToleranceScale());
        cooking = CreateCooking(*foundation, CookingParams());
        material = physics->CreateMaterial(0.6f, 0.6f, 0.0f);
        SceneDesc desc;
        desc.filterShader = &AllPairsShader;
        scene = physics->CreateScene(desc);
        scene->SetSimulationEventCallback(&recorder);
    }
    void TearDown() override
    {
        // Releases users before what they were made from, so the foundation goes last. The scene
        // frees the actors still in it, so tests release only actors they have taken out or want
        // gone earlier.
        scene->Release();
        cooking->Release();
        physics->Release();
        foundation->Release();
    }

    // Makes a one-shape box actor, with half extents, and hands it to whatever scene the member
    // currently points to. The scene frees it on release unless the test removes or releases it
    // first.
    Actor* AddBox(bool dynamic, const Vec3& position, const Vec3& half,
                  uint32_t flags = kShapeSimulation | kShapeSceneQuery)
    {
        Pose pose;
        pose.p = position;
        Actor* actor = dynamic ? physics->CreateRigidDynamic(pose) : physics->CreateRigidStatic(pose);
        Shape* shape = physics->CreateShape(Geometry::Box(half), *material, flags);
        actor->AttachShape(*shape);
        // Must follow AttachShape, since inertia and centre of mass are derived from the attached
        // simulation shapes.
        if (dynamic)
            actor->SetMassAndUpdateInertia(1.0f, false);
        scene->AddActor(*actor);
        return actor;
    }

    void Step(int count = 1)
    {
        for (int i = 0; i < count; ++i)
        {
            scene->Simulate(0.02f, nullptr);
            // Blocking here makes each step finish and deliver its reports before the next begins.
            // Steps are 0.02 s, so Step(60) covers 1.2 s.
            scene->FetchResults(true);
        }
    }

    MallocAllocator allocator;
    RecordingErrors errors;
    Foundation* foundation = nullptr;
    Physics* physics = nullptr;
    Cooking* cooking = nullptr;
    Material* material = nullptr;
    Scene* scene = nullptr;
    Recorder recorder;
};

std::vector<uint8_t> CookQuad(const Cooking& cooking)
{
    // A 2 x 2 square in the y = 0 plane, cut along the diagonal from vertex 0 to 2; both triangles
    // wind so that their right-hand normal is +Y.
    Vec3 vertices[] = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
    uint32_t indices[] = {0, 2, 1, 0, 3, 2};
    std::vector<uint8_t> bytes;
    // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void.
    EXPECT_TRUE(cooking.CookTriangleMesh(CookingParams(), vertices, 4, indices, 6, bytes));
    return bytes;
}

// Loads one good stream, then spoils a copy in one place at a time; each spoiled copy must be
// refused with exactly one report.
TEST_F(PhysicsKitTest, CookedTriangleStreamsAreCheckedBeforeUse)
{
    std::vector<uint8_t> good = CookQuad(*cooking);
    TriangleMesh* mesh = physics->CreateTriangleMesh(good.data(), good.size());
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ(2u, mesh->GetTriangleCount());
    mesh->Release();

    struct Damage
    {
        const char* name;
        size_t offset; // byte to change; SIZE_MAX cuts the last byte
        uint8_t value;
    };
    // Five 4-byte header words, then four vertices of 12 bytes each: the first index starts at
    // byte 68.
    const size_t kIndexStart = 20 + 4 * 12;
    const Damage damages[] = {
        {"magic", 0, 0x00},
        {"version", 4, 0x09},
        {"kind", 8, 0x02},
        {"vertex count", 12, 0x40},
        {"index past vertices", kIndexStart, 0x07},
        {"non-finite vertex", 23, 0x7F},
        {"truncated", SIZE_MAX, 0},
    };
    for (const Damage& d : damages)
    {
        std::vector<uint8_t> bad = good;
        if (d.offset == SIZE_MAX)
            bad.pop_back();
        else
        {
            bad[d.offset] = d.value;
            // Bytes 20 to 23 hold the first vertex's x, little-endian. With 0x7F on top and 0x80
            // below, it reads 0x7F800000.
            if (d.offset == 23)
                bad[22] = 0x80; // exponent all ones: +inf
        }
        // Cleared for each case so that the count below covers this load alone.
        errors.codes.clear();
        EXPECT_EQ(nullptr, physics->CreateTriangleMesh(bad.data(), bad.size())) << d.name;
        EXPECT_EQ(1u, errors.codes.size()) << d.name;
    }
    EXPECT_EQ(nullptr, physics->CreateTriangleMesh(nullptr, 0));
    EXPECT_EQ(nullptr, physics->CreateConvexMesh(good.data(), good.size())); // another kind
}

TEST_F(PhysicsKitTest, CookingDropsTrianglesPastTheVerticesAndBoundsHulls)
{
    Vec3 vertices[] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    uint32_t indices[] = {0, 1, 2, 0, 1, 9};
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(cooking->CookTriangleMesh(CookingParams(), vertices, 3, indices, 6, bytes));
    // Index 9 is past the three vertices, so the second triangle is dropped with one report while
    // cooking still succeeds.
    EXPECT_EQ(1u, errors.codes.size());
    TriangleMesh* mesh = physics->CreateTriangleMesh(bytes.data(), bytes.size());
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ(1u, mesh->GetTriangleCount());
    mesh->Release();
    uint32_t allBad[] = {5, 6, 7};
    EXPECT_FALSE(cooking->CookTriangleMesh(CookingParams(), vertices, 3, allBad, 3, bytes));

    // Points on a sphere: every one is on the hull, far more than a hull may hold.
    std::vector<Vec3> sphere;
    for (int i = 0; i < 2000; ++i)
    {
        // y runs from 0.9995 down to -0.9995; the half step keeps it off the poles, where r would
        // be 0. Since r is the square root of 1 - y * y, the points lie on the unit sphere.
        float t = float(i) * 2.399963f, y = 1.0f - 2.0f * (float(i) + 0.5f) / 2000.0f, r = std::sqrt(1.0f - y * y);
        sphere.push_back(Vec3{r * std::cos(t), y, r * std::sin(t)});
    }
    ASSERT_TRUE(cooking->CookConvexMesh(CookingParams(), sphere.data(), uint32_t(sphere.size()), bytes));
    ConvexMesh* hull = physics->CreateConvexMesh(bytes.data(), bytes.size());
    ASSERT_NE(nullptr, hull);
    EXPECT_LE(hull->GetVertices().size(), size_t(kMaxHullVertices));
    EXPECT_GE(hull->GetVertices().size(), 4u);
    hull->Release();

    // Points at the edge of the float range: whatever cooking hands back reads.
    Vec3 huge[] = {{3e38f, 3e38f, 3e38f},
                   {-3e38f, 3e38f, 3e38f},
                   {3e38f, -3e38f, 3e38f},
                   {3e38f, 3e38f, -3e38f},
                   {-3e38f, -3e38f, -3e38f}};
    // Coordinate differences such as 3e38 - (-3e38) overflow a float. Cooking may refuse such
    // points, but a stream it does produce must load.
    if (cooking->CookConvexMesh(CookingParams(), huge, 5, bytes))
    {
        ConvexMesh* edge = physics->CreateConvexMesh(bytes.data(), bytes.size());
        ASSERT_NE(nullptr, edge);
        edge->Release();
    }
}

TEST_F(PhysicsKitTest, QueriesAnswerHitsTouchesAndOverlappingSweeps)
{
    AddBox(false, Vec3{0, 0, 0}, Vec3{1, 1, 1});
    AddBox(false, Vec3{0, 5, 0}, Vec3{1, 1, 1});
    QueryResult result;
    scene->Raycast(Vec3{0, 10, 0}, Vec3{0, -1, 0}, 100.0f, FilterData(), nullptr, false, result);
    ASSERT_TRUE(result.hasBlock);
    // The upper box spans y 4 to 6, so a ray from y = 10 meets its top after 4 units.
    EXPECT_NEAR(4.0f, result.block.distance, 1e-4f);
    EXPECT_NEAR(1.0f, result.block.normal.y, 1e-5f);
    EXPECT_EQ(0xFFFFFFFFu, result.block.faceIndex);

    class TouchAll : public QueryFilterCallback
    {
    public:
        QueryHitType PreFilter(const FilterData&, const Shape&, const Actor&) override { return QueryHitType::kTouch; }
    } touch;
    // The same result object is reused, so the query has to clear the earlier block. With touches
    // only, the ray goes on through both boxes.
    scene->Raycast(Vec3{0, 10, 0}, Vec3{0, -1, 0}, 100.0f, FilterData(), &touch, false, result);
    EXPECT_FALSE(result.hasBlock);
    EXPECT_EQ(2u, result.touches.size());

    // A sphere starting inside the upper box: a negative distance and a separating normal.
    scene->Sweep(Geometry::Sphere(0.25f), Pose{Quat(), Vec3{0, 5.9f, 0}}, Vec3{0, -1, 0}, 1.0f, FilterData(), nullptr,
                 result);
    ASSERT_TRUE(result.hasBlock);
    EXPECT_LT(result.block.distance, 0.0f);
    // The centre is 0.1 below the top face and much further from the others, so the shortest way
    // out is up.
    EXPECT_GT(result.block.normal.y, 0.9f);

    // This box spans y 1.9 to 2.9, in the gap between the boxes at -1 to 1 and 4 to 6. The taller
    // one below spans 0.5 to 4.5 and reaches both.
    scene->Overlap(Geometry::Box(Vec3{0.5f, 0.5f, 0.5f}), Pose{Quat(), Vec3{0, 2.4f, 0}}, FilterData(), &touch, result);
    EXPECT_EQ(0u, result.touches.size());
    scene->Overlap(Geometry::Box(Vec3{0.5f, 2.0f, 0.5f}), Pose{Quat(), Vec3{0, 2.5f, 0}}, FilterData(), &touch, result);
    EXPECT_EQ(2u, result.touches.size());
}

TEST_F(PhysicsKitTest, ContactsAreFoundPersistAndAreLostWithRemovedShapesFlagged)
{
    AddBox(false, Vec3{0, 0, 0}, Vec3{2, 0.5f, 2});
    Actor* body = AddBox(true, Vec3{0, 1.2f, 0}, Vec3{0.5f, 0.5f, 0.5f});
    Step(30);
    ASSERT_FALSE(recorder.events.empty());
    EXPECT_EQ(uint32_t(kPairNotifyTouchFound), recorder.events.front());
    EXPECT_EQ(uint32_t(kPairNotifyTouchPersists), recorder.events.back());
    // Ground top at 0.5 plus the half height of 0.5 puts the resting centre at 1.0.
    EXPECT_NEAR(1.0f, body->GetGlobalPose().p.y, 0.02f);

    recorder.events.clear();
    recorder.flags.clear();
    scene->RemoveActor(*body);
    // The loss caused by the removal is reported by the next step's FetchResults, so one more step
    // is needed.
    Step();
    ASSERT_EQ(1u, recorder.events.size());
    EXPECT_EQ(uint32_t(kPairNotifyTouchLost), recorder.events[0]);
    // Either flag will do, as the test does not depend on which side of the pair the body takes.
    EXPECT_NE(0u, recorder.flags[0] & (kContactRemovedShape0 | kContactRemovedShape1));
    // Once removed, the body is no longer freed with the scene.
    body->Release();
}

TEST_F(PhysicsKitTest, TriggersReportEnterAndLeaveOnce)
{
    AddBox(false, Vec3{0, 2, 0}, Vec3{1, 0.25f, 1}, kShapeTrigger | kShapeSceneQuery);
    Actor* body = AddBox(true, Vec3{0, 4, 0}, Vec3{0.25f, 0.25f, 0.25f});
    Step(60);
    // The body's centre enters at about y = 2.5 and leaves at about 1.5. Exactly two reports means
    // none are repeated while it is inside.
    ASSERT_EQ(2u, recorder.triggers.size());
    EXPECT_EQ(uint32_t(kPairNotifyTouchFound), recorder.triggers[0].status);
    EXPECT_EQ(uint32_t(kPairNotifyTouchLost), recorder.triggers[1].status);
    EXPECT_LT(body->GetGlobalPose().p.y, 1.0f);
}

TEST_F(PhysicsKitTest, SteppingIsDeterministic)
{
    // Each run in a fresh scene: the same inputs give the same results.
    auto run = [this]()
    {
        Scene* previous = scene;
        SceneDesc desc;
        desc.filterShader = &AllPairsShader;
        // AddBox and Step work on the member, so it is swapped for the run and put back before
        // returning; TearDown then releases the fixture's own scene.
        scene = physics->CreateScene(desc);
        std::vector<float> heights;
        Actor* ground = AddBox(false, Vec3{0, 0, 0}, Vec3{5, 0.5f, 5});
        std::vector<Actor*> bodies;
        for (int i = 0; i < 6; ++i)
            bodies.push_back(AddBox(true, Vec3{0.3f * float(i % 2), 1.5f + 1.1f * float(i), 0.2f * float(i % 3)},
                                    Vec3{0.5f, 0.5f, 0.5f}));
        Step(80);
        for (Actor* b : bodies)
        {
            heights.push_back(b->GetGlobalPose().p.x);
            heights.push_back(b->GetGlobalPose().p.y);
            b->Release();
        }
        ground->Release();
        scene->Release();
        scene = previous;
        return heights;
    };
    std::vector<float> first = run();
    std::vector<float> second = run();
    ASSERT_EQ(first.size(), second.size());
    // Compared exactly, without tolerance. Values alternate x and y per body, so a failure at
    // index 7 is the y of body 3.
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(first[i], second[i]) << i;
}

TEST(PhysicsKitRegions, WorldBoundsSplitIntoSquareRegions)
{
    Bounds world{Vec3{-250, -250, -250}, Vec3{250, 250, 250}};
    std::vector<Bounds> regions = CreateRegionsFromWorldBounds(world, 8);
    // 8 x 8 regions, each 500 / 8 = 62.5 wide, so the first ends at -187.5. Y is not split: the
    // last region still starts at -250.
    ASSERT_EQ(64u, regions.size());
    EXPECT_FLOAT_EQ(-250.0f, regions[0].min.x);
    EXPECT_FLOAT_EQ(-187.5f, regions[0].max.x);
    EXPECT_FLOAT_EQ(250.0f, regions[63].max.z);
    EXPECT_FLOAT_EQ(-250.0f, regions[63].min.y);
}
} // namespace physics_kit_tests
