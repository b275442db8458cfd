// Physics over the kit beside raw Bullet in the same run: 1,000 boxes settling
// on a plane for 100 steps of 0.02 s, stepped by the physics manager (game
// objects, colliders, bodies, pose write-back, reports) and by a bare Bullet
// world of the same bodies; and 10,000 downward raycasts onto a grid of 1,000
// static boxes through Orrery::PhysicsQuery and through Bullet's closest-hit
// ray test; and collision queries for 10,000 particles in a cloud over 16 x 16 m
// of that grid, in batches of four through the raycast interface and as one
// Bullet sphere sweep per particle.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsQuery.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Interfaces/IRaycast.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/RuntimeInitialize.h"
#include "Runtime/Transform/Transform.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

namespace physics_benchmarks
{
// Runs the same box layouts through the engine's physics and through a plain Bullet world.
// EngineScene and BulletScene offer the same AddBox call, and the position helpers depend only on
// an index, so both sides get matching bodies, rays and particle paths. The settling benchmarks
// build a fresh scene in each iteration with the timer paused, because stepping changes it; the
// query benchmarks build one static scene and reuse it. The engine must be initialised before an
// EngineScene is made, which main does first.
const int kBodies = 1000;
const int kSteps = 100;
const int kRays = 10000;

// The units digit of the index picks x, the tens z and the hundreds the layer: body 347 starts at
// (3.5, 5.1, -1). Boxes of 1 m then have gaps of 0.5 m sideways and 0.2 m between layers.
Vector3f BodyPosition(int i)
{
    // A 10 x 10 x 10 block with gaps, 1 m above the plane.
    return Vector3f(float(i % 10) * 1.5f - 7.0f, 1.5f + float(i / 100) * 1.2f, float((i / 10) % 10) * 1.5f - 7.0f);
}

// Rows of 32 at a 2 m pitch; 1,000 boxes fill 31 rows and 8 places of the next. Box 70 is centred
// at (-20, 0, -28).
Vector3f StaticPosition(int i)
{
    return Vector3f(float(i % 32) * 2.0f - 32.0f, 0.0f, float(i / 32) * 2.0f - 32.0f);
}

// Installs its own physics manager in the global context for its lifetime and puts the earlier one
// back afterwards, so scenes that overlap must end in reverse order of creation.
struct EngineScene
{
    PhysicsManager* manager = nullptr;
    Object* previous = nullptr;
    std::vector<GameObject*> objects;

    EngineScene()
    {
        previous = GetManagerPtrFromContext(ManagerContext::kPhysicsManager);
        manager = Object::Produce<PhysicsManager>();
        manager->Reset();
        SetManagerPtrInContext(ManagerContext::kPhysicsManager, manager);
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    GameObject* AddBox(const Vector3f& position, const Vector3f& size, bool dynamic)
    {
        GameObject* go = CreateGameObject("Box", "Transform", nullptr);
        go->QueryTransform()->SetPosition(position);
        // The transform is already in place here, so both components are added to an object at its
        // final position.
        if (dynamic)
            AddComponent(*go, TypeOf<Rigidbody>());
        static_cast<BoxCollider*>(AddComponent(*go, TypeOf<BoxCollider>()))->SetSize(size);
        objects.push_back(go);
        return go;
    }
    ~EngineScene()
    {
        // Objects go first, while their manager is still registered. The context is then switched
        // back before the manager is destroyed, so it never points at a dead object.
        for (GameObject* go : objects)
            DestroyObjectHighLevel(go);
        SetManagerPtrInContext(ManagerContext::kPhysicsManager, previous);
        DestroySingleObject(manager);
    }
};

// Member order matters: the world keeps pointers to the four objects declared above it, and
// members are destroyed in reverse. Bodies therefore die before the shapes they use, and the
// destructor takes them out of the world before either goes.
struct BulletScene
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    BulletScene()
    {
        // Without this call Bullet would use its own default gravity of -10.
        world.setGravity(btVector3(0, -9.81f, 0));
        world.getSolverInfo().m_numIterations = 10;
    }
    void AddBox(const Vector3f& position, const Vector3f& size, bool dynamic)
    {
        // Bullet wants half extents, while size holds full edge lengths: (1.5, 1, 1.5) becomes
        // (0.75, 0.5, 0.75).
        shapes.emplace_back(new btBoxShape(btVector3(size.x, size.y, size.z) * 0.5f));
        btVector3 inertia(0, 0, 0);
        // Zero mass is how Bullet marks a body as static; it then needs no inertia either.
        float mass = dynamic ? 1.0f : 0.0f;
        if (dynamic)
            shapes.back()->calculateLocalInertia(mass, inertia);
        // No motion state is given, so the body takes its pose from the start transform set below.
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shapes.back().get(), inertia);
        info.m_startWorldTransform.setIdentity();
        info.m_startWorldTransform.setOrigin(btVector3(position.x, position.y, position.z));
        bodies.emplace_back(new btRigidBody(info));
        world.addRigidBody(bodies.back().get());
    }
    ~BulletScene()
    {
        for (auto& body : bodies)
            world.removeRigidBody(body.get());
    }
};

void BM_SettleBoxes_PhysicsManager(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        {
            // The inner block makes the scene's destructor run between the second pause and the
            // final resume, which leaves teardown out of the timing.
            EngineScene scene;
            // The slab is 1 m thick and centred at -0.5, which puts its top face at y = 0.
            scene.AddBox(Vector3f(0, -0.5f, 0), Vector3f(200, 1, 200), false);
            for (int i = 0; i < kBodies; ++i)
                scene.AddBox(BodyPosition(i), Vector3f(1, 1, 1), true);
            state.ResumeTiming();
            for (int step = 0; step < kSteps; ++step)
                scene.manager->Simulate(0.02f);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_SettleBoxes_PhysicsManager)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SettleBoxes_RawBullet(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        {
            BulletScene scene;
            scene.AddBox(Vector3f(0, -0.5f, 0), Vector3f(200, 1, 200), false);
            for (int i = 0; i < kBodies; ++i)
                scene.AddBox(BodyPosition(i), Vector3f(1, 1, 1), true);
            state.ResumeTiming();
            // With zero maximum substeps Bullet takes exactly one step of the full 0.02 s, with no
            // accumulated remainder or interpolation.
            for (int step = 0; step < kSteps; ++step)
                scene.world.stepSimulation(0.02f, 0, 0.02f);
            benchmark::DoNotOptimize(scene.bodies.back()->getWorldTransform().getOrigin().y());
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_SettleBoxes_RawBullet)->Unit(benchmark::kMillisecond)->Iterations(3);

// A 100 x 100 grid of rays at 0.64 m spacing, out of step with the 2 m box pitch, so some rays hit
// and others fall in the gaps. Ray 0 starts above box 0; ray 1234 starts at (-10.74, 10, -24.82)
// and passes between two rows.
Vector3f RayOrigin(int i)
{
    return Vector3f(float(i % 100) * 0.64f - 32.5f, 10.0f, float(i / 100) * 0.64f - 32.5f);
}

void BM_Raycasts_PhysicsQuery(benchmark::State& state)
{
    EngineScene scene;
    for (int i = 0; i < kBodies; ++i)
        scene.AddBox(StaticPosition(i), Vector3f(1.5f, 1, 1.5f), false);
    Orrery::PhysicsQuery& query = scene.manager->GetPhysicsQuery();
    int hits = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kRays; ++i)
        {
            RaycastHit hit;
            hits += query.Raycast(Ray(RayOrigin(i), Vector3f(0, -1, 0)), 100.0f, hit, kDefaultRaycastLayers, 0);
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_Raycasts_PhysicsQuery)->Unit(benchmark::kMillisecond);

void BM_Raycasts_RawBullet(benchmark::State& state)
{
    BulletScene scene;
    for (int i = 0; i < kBodies; ++i)
        scene.AddBox(StaticPosition(i), Vector3f(1.5f, 1, 1.5f), false);
    // This benchmark never steps the world, so the bounds are refreshed by hand once before the
    // queries.
    scene.world.updateAabbs();
    int hits = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kRays; ++i)
        {
            Vector3f o = RayOrigin(i);
            btVector3 from(o.x, o.y, o.z), to(o.x, o.y - 100.0f, o.z);
            // The callback remembers the closest hit so far, so each ray needs a new one.
            btCollisionWorld::ClosestRayResultCallback callback(from, to);
            scene.world.rayTest(from, to, callback);
            hits += callback.hasHit();
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_Raycasts_RawBullet)->Unit(benchmark::kMillisecond);
// Must stay a multiple of 4: the batch array is sized by kParticles / 4 and indexed by i / 4.
const int kParticles = 10000;
const float kParticleRadius = 0.05f;

// A falling particle's path in one 0.02 s step, in a 16 x 16 x 5 m cloud over
// the boxes: one batch of four in ten flies low enough to reach a box's top
// face (y 0.5), the rest are in the air above.
void ParticlePath(int i, Vector3f& start, Vector3f& end)
{
    float x = float(i % 100) * 0.16f - 8.0f, z = float(i / 100) * 0.16f - 8.0f;
    int batch = i / 4;
    // Particle 40 is in batch 10, a low one: it starts at 0.65 and ends at 0.53, where its 0.05
    // radius reaches below the top face at 0.5. Particle 4 starts at 1.5 and stays clear.
    float y = batch % 10 == 0 ? 0.55f + float(i % 7) * 0.02f : 1.0f + float(batch % 9) * 0.5f;
    start = Vector3f(x, y, z);
    end = Vector3f(x + 0.01f, y - 0.12f, z);
}

void BM_ParticleIntersections_Raycast(benchmark::State& state)
{
    EngineScene scene;
    for (int i = 0; i < kBodies; ++i)
        scene.AddBox(StaticPosition(i), Vector3f(1.5f, 1, 1.5f), false);
    dynamic_array<BatchedRaycasts, 16> batches(kMemTempAlloc);
    batches.resize_initialized(kParticles / 4);
    for (int i = 0; i < kParticles; ++i)
    {
        Vector3f start, end;
        ParticlePath(i, start, end);
        // Particle 10 goes to lane 2 of batch 2; each coordinate has its own array of four lanes.
        BatchedRaycasts& b = batches[size_t(i / 4)];
        int lane = i % 4;
        b.index[lane] = i;
        b.startX[lane] = start.x, b.startY[lane] = start.y, b.startZ[lane] = start.z;
        b.endX[lane] = end.x, b.endY[lane] = end.y, b.endZ[lane] = end.z;
        b.radius[lane] = kParticleRadius;
    }
    BatchedRaycastParameters parameters = {-1, 256, 0.0f, false, false, false, false};
    dynamic_array<BatchedRaycastResult> results(kMemTempAlloc);
    dynamic_array<BatchedColliderResult> forces(kMemTempAlloc);
    scene.manager->SyncTransforms();
    const IRaycast* raycast = GetRaycastInterface();
    for (auto _ : state)
    {
        // Cleared so that no pass starts with the results of the one before.
        results.clear();
        forces.clear();
        raycast->FindParticleIntersections(0.02f, batches, kParticles, parameters, results, forces);
        benchmark::DoNotOptimize(results.data());
    }
    state.counters["hits"] = double(results.size());
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_ParticleIntersections_Raycast)->Unit(benchmark::kMillisecond);

void BM_ParticleIntersections_RawBulletSweeps(benchmark::State& state)
{
    BulletScene scene;
    for (int i = 0; i < kBodies; ++i)
        scene.AddBox(StaticPosition(i), Vector3f(1.5f, 1, 1.5f), false);
    scene.world.updateAabbs();
    btSphereShape sphere(kParticleRadius);
    int hits = 0;
    for (auto _ : state)
    {
        // Reset in each pass, so the counter reports the hits of a single pass however many
        // iterations run.
        hits = 0;
        for (int i = 0; i < kParticles; ++i)
        {
            Vector3f start, end;
            ParticlePath(i, start, end);
            btTransform from(btQuaternion::getIdentity(), btVector3(start.x, start.y, start.z));
            btTransform to(btQuaternion::getIdentity(), btVector3(end.x, end.y, end.z));
            btCollisionWorld::ClosestConvexResultCallback callback(from.getOrigin(), to.getOrigin());
            scene.world.convexSweepTest(&sphere, from, to, callback);
            hits += callback.hasHit();
        }
    }
    state.counters["hits"] = double(hits);
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_ParticleIntersections_RawBulletSweeps)->Unit(benchmark::kMillisecond);
} // namespace physics_benchmarks

int main(int argc, char** argv)
{
    RuntimeInitialize();
    InitializeEngineNoGraphics();
    InitializeEngineGraphics();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Shutdown mirrors the start: the engine first, then the runtime beneath it.
    CleanupEngine();
    RuntimeCleanup();
    return 0;
}
