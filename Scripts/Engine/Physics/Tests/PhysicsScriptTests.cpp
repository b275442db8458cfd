// The script Physics and Rigidbody through their internal calls and the
// engine's bindings, against a scene of the physics manager.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Scripting/Bridge/ScriptingManager.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Scripts/Engine/EngineAssemblies.h"
#include "Runtime/Scripting/Bindings/Core/CoreBindings.h"
#include "Runtime/Scripting/Bindings/Physics/PhysicsBindings.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Transform/Transform.h"
#include "Scripts/Engine/Core/Tests/ScriptTestSupport.h"
#include "Scripts/Engine/Physics/PhysicsClasses.h"
#include "corvid/ClassBuilder.h"
#include "corvid/ManagedException.h"
#include "corvid/corvid.h"

#include <cmath>
#include <string>
#include <vector>

namespace physics_script_tests
{
namespace oe = OrreryEngine;
using script_test_support::RaisedBy;

// What a script saw of one controller hit: the collider's instance id and the numbers.
struct SeenHit
{
    // Kept as an instance id, so a test can compare it with the native collider's GetInstanceID().
    int collider;
    oe::Vector3 point, normal;
    float moveLength;
};

// One list for the whole process, which outlives each test: clear it just before the move whose
// hits are to be counted.
std::vector<SeenHit>& SeenHits()
{
    static std::vector<SeenHit> s_Hits;
    return s_Hits;
}

// A script that keeps every hit its character controller reports.
class HitKeeper : public oe::MonoBehaviour
{
public:
    void OnControllerColliderHit(oe::ControllerColliderHit* hit)
    {
        if (hit == nullptr)
            return;
        // Copies the values out through the script getters, so the test reads plain numbers later
        // and keeps no reference to the managed hit.
        SeenHits().push_back({Scripting::GetInstanceIDFor(reinterpret_cast<ScriptingObjectPtr>(hit->get_collider())),
                              hit->get_point(), hit->get_normal(), hit->get_moveLength()});
    }
};

// The running-script test finds this class again by assembly, namespace and name, so these strings
// must match its scripting_class_from_fullname call.
void PopulatePhysicsScripts(corvid::Image* image)
{
    CORVID_CLASS(image, HitKeeper, "PhysicsTests", "HitKeeper")
        .Parent<oe::MonoBehaviour>()
        .Method<&HitKeeper::OnControllerColliderHit>("OnControllerColliderHit")
        .Register();
}

// The engine is up (the program's test environment); the managed runtime
// starts once, with the engine's assemblies.
class PhysicsScriptTest : public testing::Test
{
protected:
    // The flag makes a second call return at once, as happens when the suite is repeated in one
    // process. It is set before the first assertion, so a failed start is not tried again. The
    // script assemblies are added before the runtime is initialised, and the MonoManager gets its
    // assembly names and its place in the context before it awakes. PhysicsScripts.dll has to be
    // in both lists for HitKeeper to be found.
    static void SetUpTestSuite()
    {
        static bool s_Started = false;
        if (s_Started)
            return;
        s_Started = true;
        ASSERT_TRUE(RegisterEngineScriptAssemblies());
        ASSERT_TRUE(corvid::AddAssembly("PhysicsScripts.dll", &PopulatePhysicsScripts));
        const char* arguments[1] = {""};
        ASSERT_TRUE(InitializeCorvidFromMain("/tmp", "/tmp", 1, arguments));
        MonoManager* mono = Object::Produce<MonoManager>();
        mono->SetAssemblyNames({core::string("OrreryEngine.dll"), core::string("OrreryEngine.CoreModule.dll"),
                                core::string("PhysicsScripts.dll")});
        SetManagerPtrInContext(ManagerContext::kMonoManager, mono);
        mono->AwakeFromLoad(kDidLoadFromDisk);
        RegisterCoreBindings();
        RegisterPhysicsBindings();
    }
    // Each test runs against a physics manager of its own, so the gravity one test sets does not
    // carry over to the next. The manager it displaces is kept for TearDown.
    void SetUp() override
    {
        m_Previous = GetManagerPtrFromContext(ManagerContext::kPhysicsManager);
        m_Manager = Object::Produce<PhysicsManager>();
        m_Manager->Reset();
        SetManagerPtrInContext(ManagerContext::kPhysicsManager, m_Manager);
        m_Manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    void TearDown() override
    {
        // Destroys the objects newest first, while their own physics manager is still the one in
        // the context. Looking each up by id skips those a test has already destroyed, such as the
        // falling body of the first test.
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
                DestroyObjectHighLevel(object);
        // The old manager goes back before the test's own is destroyed, so the context never
        // points at a destroyed object.
        SetManagerPtrInContext(ManagerContext::kPhysicsManager, m_Previous);
        DestroySingleObject(m_Manager);
    }
    // Makes a box that keeps the collider's default size, which the tests take as 1 m: a box at y
    // = 0 has its top face at 0.5. Without dynamic it gets no Rigidbody, and that is why the
    // ground later shows up with a null rigidbody. The object's id is noted at once, so TearDown
    // cleans up whatever follows.
    GameObject* Box(const char* name, const Vector3f& position, bool dynamic)
    {
        GameObject* go = CreateGameObject(name, "Transform", nullptr);
        m_Made.push_back(go->GetInstanceID());
        go->QueryTransform()->SetPosition(position);
        if (dynamic)
            AddComponent(*go, TypeOf<Rigidbody>());
        AddComponent(*go, TypeOf<BoxCollider>());
        return go;
    }
    // The cast is unchecked: T has to be the script class that matches the native component. The
    // tests compare the returned pointers directly, so they count on one native object giving the
    // same wrapper each time.
    template <class T> T* Script(Object* native)
    {
        return reinterpret_cast<T*>(Scripting::ScriptingWrapperFor(native));
    }

    PhysicsManager* m_Manager = nullptr;
    Object* m_Previous = nullptr;
    // Instance ids in order of creation, not pointers, since a test may destroy an object itself.
    std::vector<int> m_Made;
};

TEST_F(PhysicsScriptTest, GravityRaysAndBodiesThroughTheScriptClasses)
{
    oe::Physics::set_gravity(oe::Vector3(0.0f, -20.0f, 0.0f));
    EXPECT_FLOAT_EQ(-20.0f, m_Manager->GetGravity().y);
    EXPECT_FLOAT_EQ(-20.0f, oe::Physics::get_gravity().y);

    GameObject* ground = Box("Ground", Vector3f(0, 0, 0), false);
    GameObject* high = Box("High", Vector3f(0, 3, 0), false);
    // High spans y 2.5 to 3.5, right between the ray's origin at y = 10 and the ground. Only its
    // layer keeps the default rays from stopping there.
    high->SetLayer(2);
    oe::Vector3 origin(0.0f, 10.0f, 0.0f);
    oe::RaycastHit hit{};
    // Marker values: the ray must leave m_UV as it was, which the check for 7 below confirms.
    hit.m_UV = oe::Vector2(7.0f, 8.0f);
    // A direction of length 10 acts as its unit vector; the default mask skips layer 2.
    ASSERT_TRUE(oe::Physics::RaycastHit3(origin, oe::Vector3(0.0f, -10.0f, 0.0f), hit));
    EXPECT_NEAR(0.5f, hit.m_Point.y, 1e-4f);
    EXPECT_NEAR(1.0f, hit.m_Normal.y, 1e-5f);
    EXPECT_EQ(-1, hit.m_FaceID);
    EXPECT_EQ(7.0f, hit.m_UV.x);
    EXPECT_EQ(Script<oe::Collider>(ground->QueryComponent<Collider>()), hit.m_Collider);
    // A mask of -1 has every layer bit set, so High counts as well and there are two hits.
    EXPECT_EQ(2u, oe::Physics::RaycastAll4(origin, oe::Vector3(0.0f, -1.0f, 0.0f), INFINITY, -1)->length);
    EXPECT_TRUE(oe::Physics::Raycast2(origin, oe::Vector3(0.0f, -1.0f, 0.0f)));
    // The ground's top is 9.5 m below the origin. A ray of 9 m ends at y = 1 and misses it, while
    // the one without a limit above reaches it.
    EXPECT_FALSE(oe::Physics::Raycast3(origin, oe::Vector3(0.0f, -1.0f, 0.0f), 9.0f));

    // A zero direction touches nothing: no hit, the collider cleared, the rest kept.
    EXPECT_FALSE(oe::Physics::RaycastHit3(origin, oe::Vector3(0.0f, 0.0f, 0.0f), hit));
    EXPECT_EQ(nullptr, hit.m_Collider);
    EXPECT_NEAR(0.5f, hit.m_Point.y, 1e-4f);
    // The list form answers a zero direction with an empty array, not with null.
    EXPECT_EQ(0u, oe::Physics::RaycastAll2(origin, oe::Vector3(0.0f, 0.0f, 0.0f))->length);

    // At x = 5 the body is clear of the two boxes at x = 0, so no contact disturbs the step.
    GameObject* go = Box("Body", Vector3f(5, 2, 0), true);
    oe::Rigidbody* body = Script<oe::Rigidbody>(go->QueryComponent<Rigidbody>());
    body->AddForce(oe::Vector3(0.0f, 20.0f, 0.0f)); // cancels the gravity of the 1 kg body for one step
    // Without the force, gravity would give the body 20 * 0.02 = 0.4 m/s in this step and move it
    // down several millimetres, more than the 0.001 tolerance lets through.
    m_Manager->Simulate(0.02f);
    EXPECT_NEAR(2.0f, body->get_position().y, 1e-3f);
    EXPECT_FLOAT_EQ(go->QueryTransform()->GetPosition().y, body->get_position().y);

    // The script object outlives its native body here, and a call through it must raise a managed
    // exception.
    DestroyObjectHighLevel(go);
    EXPECT_NE(std::string::npos,
              RaisedBy([&] { body->AddForce(oe::Vector3(1.0f, 0.0f, 0.0f)); }).find("NullReferenceException"));
}
TEST_F(PhysicsScriptTest, ACollisionReachesScriptsAsTheReceivingSideSeesIt)
{
    GameObject* ground = Box("Ground", Vector3f(0, 0, 0), false);
    GameObject* falling = Box("Falling", Vector3f(0, 2, 0), true);
    // The record is filled by hand and nothing is simulated. Index 0 is the ground and index 1 the
    // falling box; body[0] is left alone because the ground has no Rigidbody.
    Collision record;
    record.body[1] = falling->QueryComponent<Rigidbody>();
    record.collider[0] = ground->QueryComponent<Collider>();
    record.collider[1] = falling->QueryComponent<Collider>();
    record.impulse = Vector3f(0, 3, 0);
    record.relativeVelocity = Vector3f(0, 4, 0);
    ContactPoint point;
    point.collider[0] = record.collider[0];
    point.collider[1] = record.collider[1];
    point.point = Vector3f(1, 0.5f, 0);
    point.normal = Vector3f(0, 1, 0);
    point.separation = -0.01f;
    record.contacts.push_back(point);
    IPhysics* physics = GetIPhysics();
    ASSERT_NE(nullptr, physics);

    // The ground (side 0) sees the falling body.
    record.receivingSide = 0;
    oe::Collision* seen = static_cast<oe::Collision*>(physics->ConvertContactToMono(&record));
    ASSERT_NE(nullptr, seen);
    EXPECT_EQ(Script<oe::Rigidbody>(record.body[1]), seen->get_rigidbody());
    EXPECT_EQ(Script<oe::Collider>(record.collider[1]), seen->get_collider());
    // The stored velocity is what side 1 sees, so side 0 gets it negated: 4 becomes -4. The
    // contact normal works the other way round: side 0 gets it as stored and side 1 gets it
    // negated.
    EXPECT_EQ(-4.0f, seen->get_relativeVelocity().y);
    EXPECT_EQ(3.0f, seen->get_impulse().y);
    ASSERT_EQ(1u, seen->get_contacts()->Length());
    oe::ContactPoint& p0 = (*seen->get_contacts())[0];
    EXPECT_EQ(1.0f, p0.get_point().x);
    EXPECT_EQ(1.0f, p0.get_normal().y);
    // "This" is the receiving side's collider and "other" the opposite one, so the two ids swap
    // when receivingSide changes.
    EXPECT_EQ(record.collider[0]->GetInstanceID(), p0.m_ThisColliderInstanceID);
    EXPECT_EQ(record.collider[1]->GetInstanceID(), p0.m_OtherColliderInstanceID);
    EXPECT_EQ(-0.01f, p0.get_separation());

    // The body (side 1) sees the ground: no body, the normal turned round.
    record.receivingSide = 1;
    seen = static_cast<oe::Collision*>(physics->ConvertContactToMono(&record));
    ASSERT_NE(nullptr, seen);
    EXPECT_EQ(nullptr, seen->get_rigidbody());
    EXPECT_EQ(Script<oe::Collider>(record.collider[0]), seen->get_collider());
    EXPECT_EQ(4.0f, seen->get_relativeVelocity().y);
    oe::ContactPoint& p1 = (*seen->get_contacts())[0];
    EXPECT_EQ(-1.0f, p1.get_normal().y);
    EXPECT_EQ(record.collider[1]->GetInstanceID(), p1.m_ThisColliderInstanceID);
    EXPECT_EQ(nullptr, physics->ConvertContactToMono(nullptr));
}

TEST_F(PhysicsScriptTest, AControllerHitReachesScriptsWithItsFields)
{
    GameObject* wall = Box("Wall", Vector3f(3, 0, 0), false);
    GameObject* player = CreateGameObject("Player", "Transform", nullptr);
    m_Made.push_back(player->GetInstanceID());
    auto* controller = static_cast<CharacterController*>(AddComponent(*player, TypeOf<CharacterController>()));
    // Filled by hand as well, with a different value in each vector, so that a mixed-up field
    // would show in the checks below.
    ControllerColliderHitData record;
    record.controller = controller;
    record.collider = wall->QueryComponent<Collider>();
    record.point = Vector3f(2.5f, 1, 0);
    record.normal = Vector3f(-1, 0, 0);
    record.moveDirection = Vector3f(1, 0, 0);
    record.moveLength = 0.5f;
    ControllerHitConverter converter = GetControllerHitConverter();
    ASSERT_NE(nullptr, converter);
    auto* hit = static_cast<oe::ControllerColliderHit*>(converter(record));
    ASSERT_NE(nullptr, hit);
    EXPECT_EQ(Script<oe::CharacterController>(controller), hit->get_controller());
    EXPECT_EQ(Script<oe::Collider>(record.collider), hit->get_collider());
    EXPECT_EQ(2.5f, hit->get_point().x);
    EXPECT_EQ(-1.0f, hit->get_normal().x);
    EXPECT_EQ(1.0f, hit->get_moveDirection().x);
    EXPECT_EQ(0.5f, hit->get_moveLength());
    EXPECT_FALSE(hit->m_Push);
}

TEST_F(PhysicsScriptTest, ARunningScriptGetsTheHitOfAMoveIntoAWall)
{
    // A box 1 m high centred at y = -0.5 has its top at y = 0.
    Box("Ground", Vector3f(0, -0.5f, 0), false)->QueryComponent<BoxCollider>()->SetSize(Vector3f(40, 1, 40));
    GameObject* wall = Box("Wall", Vector3f(3, 2, 0), false);
    // The wall is 1 m thick around x = 3, so the face towards the player is at x = 2.5.
    wall->QueryComponent<BoxCollider>()->SetSize(Vector3f(1, 4, 40));
    GameObject* player = CreateGameObject("Player", "Transform", nullptr);
    m_Made.push_back(player->GetInstanceID());
    player->QueryTransform()->SetPosition(Vector3f(2.0f, 1.08f, 0));
    auto* controller = static_cast<CharacterController*>(AddComponent(*player, TypeOf<CharacterController>()));
    // From x = 2 the controller's side reaches 2.3, which leaves 0.2 m to the wall; the move of
    // 0.5 m below must run into it.
    controller->SetRadius(0.3f);
    // The component is put together by hand: the class is set before the behaviour is added and
    // awakened, and after that the script instance must exist and the game object must answer for
    // the hit message.
    MonoBehaviour* keeper = Object::Produce<MonoBehaviour>();
    keeper->SetClass(scripting_class_from_fullname("PhysicsScripts.dll", "PhysicsTests", "HitKeeper"));
    player->AddComponentInternal(keeper);
    keeper->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    ASSERT_NE(nullptr, keeper->GetInstance());
    ASSERT_TRUE(player->WillHandleMessage(kControllerColliderHit));

    SeenHits().clear();
    controller->Move(Vector3f(0.5f, -0.05f, 0));
    // The wall first, then the ground the lifted move comes down to.
    ASSERT_EQ(2u, SeenHits().size());
    const SeenHit& hit = SeenHits()[0];
    EXPECT_EQ(wall->QueryComponent<Collider>()->GetInstanceID(), hit.collider);
    EXPECT_NEAR(2.5f, hit.point.x, 0.01f);
    EXPECT_NEAR(-1.0f, hit.normal.x, 1e-3f);
    // moveLength is the length of the whole requested move, sqrt(0.25 + 0.0025), about 0.5025, and
    // not the 0.2 m or so travelled before the wall.
    EXPECT_NEAR(std::sqrt(0.5f * 0.5f + 0.05f * 0.05f), hit.moveLength, 1e-5f);
    EXPECT_NEAR(1.0f, SeenHits()[1].normal.y, 1e-3f);

    // Once the script is gone the moves reach nobody.
    DestroyObjectHighLevel(keeper);
    SeenHits().clear();
    controller->Move(Vector3f(0.5f, -0.05f, 0));
    EXPECT_TRUE(SeenHits().empty());
}
} // namespace physics_script_tests
