// Physics over the kit beside raw Bullet in the same run: 1,000 boxes settling
// on a plane for 100 steps of 0.02 s, stepped by the physics manager (game
// objects, colliders, bodies, pose write-back, reports) and by a bare Bullet
// world of the same bodies; and 10,000 downward raycasts onto a grid of 1,000
// static boxes through Orrery::PhysicsQuery and through Bullet's closest-hit
// ray test.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsQuery.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/RuntimeInitialize.h"
#include "Runtime/Transform/Transform.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

namespace physics_benchmarks
{
const int kBodies = 1000;
const int kSteps = 100;
const int kRays = 10000;

Vector3f BodyPosition(int i)
{
    // A 10 x 10 x 10 block with gaps, 1 m above the plane.
    return Vector3f(float(i % 10) * 1.5f - 7.0f, 1.5f + float(i / 100) * 1.2f, float((i / 10) % 10) * 1.5f - 7.0f);
}

Vector3f StaticPosition(int i)
{
    return Vector3f(float(i % 32) * 2.0f - 32.0f, 0.0f, float(i / 32) * 2.0f - 32.0f);
}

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
        if (dynamic)
            AddComponent(*go, TypeOf<Rigidbody>());
        static_cast<BoxCollider*>(AddComponent(*go, TypeOf<BoxCollider>()))->SetSize(size);
        objects.push_back(go);
        return go;
    }
    ~EngineScene()
    {
        for (GameObject* go : objects)
            DestroyObjectHighLevel(go);
        SetManagerPtrInContext(ManagerContext::kPhysicsManager, previous);
        DestroySingleObject(manager);
    }
};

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
        world.setGravity(btVector3(0, -9.81f, 0));
        world.getSolverInfo().m_numIterations = 10;
    }
    void AddBox(const Vector3f& position, const Vector3f& size, bool dynamic)
    {
        shapes.emplace_back(new btBoxShape(btVector3(size.x, size.y, size.z) * 0.5f));
        btVector3 inertia(0, 0, 0);
        float mass = dynamic ? 1.0f : 0.0f;
        if (dynamic)
            shapes.back()->calculateLocalInertia(mass, inertia);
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
            EngineScene scene;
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
    scene.world.updateAabbs();
    int hits = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kRays; ++i)
        {
            Vector3f o = RayOrigin(i);
            btVector3 from(o.x, o.y, o.z), to(o.x, o.y - 100.0f, o.z);
            btCollisionWorld::ClosestRayResultCallback callback(from, to);
            scene.world.rayTest(from, to, callback);
            hits += callback.hasHit();
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_Raycasts_RawBullet)->Unit(benchmark::kMillisecond);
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
    CleanupEngine();
    RuntimeCleanup();
    return 0;
}
