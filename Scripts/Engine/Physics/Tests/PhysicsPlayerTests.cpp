// The player on a Data folder made by the data builder, on the virtual clock: a
// 1 m box body whose bottom is 5 m above a static box falls, lands after about
// 50 fixed steps of 0.02 s and comes to rest on the box's top face, and both
// boxes' scripts hear of the collision; on its way down it passes through a
// trigger box; a script's rays hit the boxes and a static mesh collider; the
// default scene's cube rests on its plane. The player runs in a death-test child, which
// reads the bodies whenever the camera culls the visible mesh renderers (every
// frame: the default cube is in view) and checks.
#include <gtest/gtest.h>

#include "Classes/Tests/ShellTestData.h"
#include "Classes/Tests/TestPlayer.h"
#include "Platform/OpenGLES/EAGLContext.h"
#include "Platform/UIKit/UIControlInput.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Runtime/Testing/ProcessTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Scripts/Engine/Physics/PhysicsClasses.h"
#include "corvid/ClassBuilder.h"
#include "corvid/corvid.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace physics_player_tests
{
const char* const kFolderVariable = "ORRERY_PHYSICS_PLAYER_TEST_FOLDER";
// The ground box's top face; the crate starts with its bottom 5 m above it.
const float kGroundTop = 0.5f;
const float kCrateStart = kGroundTop + 5.0f + 0.5f;
// The gate: a trigger slab the crate falls through (z from 0.1 to 1.9, so the
// ray down the crate's centre line misses it); the slab: a cube with a mesh collider.
const Vector3f kGatePosition(20.0f, 3.0f, 1.0f);
const Vector3f kGateSize(2.0f, 0.5f, 1.8f);
const float kSlabX = 24.0f;

namespace oe = OrreryEngine;
const char* const kAssembly = "PhysicsPlayerTests.dll";
const char* const kNameSpace = "PhysicsPlayerTests";

int FixedSteps()
{
    const TimeManager& time = *GetTimeManager();
    return int(std::lround(time.GetFixedTime() / double(time.GetFixedDeltaTime())));
}

// The name of the game object of a script object's native component ("" for none).
std::string OwnerName(const void* managed)
{
    Object* native = Object::IDToPointer(
        Scripting::GetInstanceIDFor(reinterpret_cast<ScriptingObjectPtr>(const_cast<void*>(managed))));
    if (native == nullptr || !native->Is<Orrery::Component>())
        return "";
    return static_cast<Orrery::Component*>(native)->GetGameObject().GetName();
}

// "<receiver> <message> <step> <other body>" for every collision message.
std::vector<std::string>& Contacts()
{
    static std::vector<std::string> s_Contacts;
    return s_Contacts;
}

// "<message> <step> <other collider's game object>" for every trigger message of the crate.
std::vector<std::string>& Triggers()
{
    static std::vector<std::string> s_Triggers;
    return s_Triggers;
}

// What the probe's rays found once the crate has rested.
struct Probe
{
    bool done = false, hit = false;
    float pointY = 0, normalY = 0, distance = 0;
    int faceID = 0;
    std::string collider;
    uintptr_t hitsThroughBoth = 0;
    // The ray onto the mesh collider's top.
    bool slabHit = false;
    float slabPointY = 0, slabNormalY = 0;
    int slabFaceID = -1;
    std::string slabCollider;
};
Probe& Probed()
{
    static Probe s_Probe;
    return s_Probe;
}

class ContactLog : public oe::MonoBehaviour
{
public:
    void OnCollisionEnter(oe::Collision* collision) { Note("OnCollisionEnter", collision); }
    void OnCollisionStay(oe::Collision* collision) { Note("OnCollisionStay", collision); }
    void OnTriggerEnter(oe::Collider* other) { NoteTrigger("OnTriggerEnter", other); }
    void OnTriggerStay(oe::Collider* other) { NoteTrigger("OnTriggerStay", other); }
    void OnTriggerExit(oe::Collider* other) { NoteTrigger("OnTriggerExit", other); }

private:
    void NoteTrigger(const char* message, oe::Collider* other)
    {
        Triggers().push_back(std::string(message) + " " + std::to_string(FixedSteps()) + " " +
                             (other != nullptr ? OwnerName(other) : std::string("-")));
    }
    void Note(const char* message, oe::Collision* collision)
    {
        const oe::Rigidbody* body = collision != nullptr ? collision->get_rigidbody() : nullptr;
        Contacts().push_back(OwnerName(this) + " " + message + " " + std::to_string(FixedSteps()) + " " +
                             (body != nullptr ? OwnerName(body) : std::string("-")));
    }
};

// After 150 steps: a ray down beside the crate onto the ground, and one through both boxes.
class Prober : public oe::MonoBehaviour
{
public:
    void Update()
    {
        Probe& probe = Probed();
        if (probe.done || FixedSteps() < 150)
            return;
        probe.done = true;
        oe::RaycastHit hit{};
        probe.hit =
            oe::Physics::RaycastHitFull(oe::Vector3(21.5f, 3.0f, 0.0f), oe::Vector3(0.0f, -1.0f, 0.0f), hit, 10.0f,
                                        oe::Physics::kDefaultRaycastLayers, oe::QueryTriggerInteraction::UseGlobal);
        probe.pointY = hit.m_Point.y;
        probe.normalY = hit.m_Normal.y;
        probe.distance = hit.m_Distance;
        probe.faceID = hit.m_FaceID;
        probe.collider = hit.m_Collider != nullptr ? OwnerName(hit.m_Collider) : "";
        corvid::Array* all = oe::Physics::RaycastAll2(oe::Vector3(20.0f, 4.0f, 0.0f), oe::Vector3(0.0f, -1.0f, 0.0f));
        probe.hitsThroughBoth = all != nullptr ? all->length : 0;
        oe::RaycastHit slab{};
        probe.slabHit =
            oe::Physics::RaycastHitFull(oe::Vector3(kSlabX, 3.0f, 0.1f), oe::Vector3(0.0f, -1.0f, 0.0f), slab, 10.0f,
                                        oe::Physics::kDefaultRaycastLayers, oe::QueryTriggerInteraction::UseGlobal);
        probe.slabPointY = slab.m_Point.y;
        probe.slabNormalY = slab.m_Normal.y;
        probe.slabFaceID = slab.m_FaceID;
        probe.slabCollider = slab.m_Collider != nullptr ? OwnerName(slab.m_Collider) : "";
    }
};

void PopulateScripts(corvid::Image* image)
{
    CORVID_CLASS(image, ContactLog, kNameSpace, "ContactLog")
        .Parent<oe::MonoBehaviour>()
        .Method<&ContactLog::OnCollisionEnter>("OnCollisionEnter")
        .Method<&ContactLog::OnCollisionStay>("OnCollisionStay")
        .Method<&ContactLog::OnTriggerEnter>("OnTriggerEnter")
        .Method<&ContactLog::OnTriggerStay>("OnTriggerStay")
        .Method<&ContactLog::OnTriggerExit>("OnTriggerExit")
        .Register();
    CORVID_CLASS(image, Prober, kNameSpace, "Prober")
        .Parent<oe::MonoBehaviour>()
        .Method<&Prober::Update>("Update")
        .Register();
}

void RegisterScripts()
{
    corvid::AddAssembly(kAssembly, &PopulateScripts);
}

DataBuilderOptions FallingCrateOptions()
{
    DataBuilderOptions options;
    options.scenes = {core::string("Assets/Scenes/level0.orrery")};
    std::vector<DataBuilderGameObject> objects(4);
    // Away from the default scene's cube and plane.
    objects[0].name = "Ground";
    objects[0].position = Vector3f(20.0f, 0.0f, 0.0f);
    objects[0].boxSize = Vector3f(4.0f, 1.0f, 4.0f);
    objects[1].name = "Crate";
    objects[1].position = Vector3f(20.0f, kCrateStart, 0.0f);
    objects[1].mesh = "Cube.fbx";
    objects[1].boxSize = Vector3f(1.0f, 1.0f, 1.0f);
    objects[1].rigidbodyMass = 1.0f;
    objects[2].name = "Gate";
    objects[2].position = kGatePosition;
    objects[2].boxSize = kGateSize;
    objects[2].boxIsTrigger = true;
    objects[3].name = "Slab";
    objects[3].position = Vector3f(kSlabX, 0.0f, 0.0f);
    objects[3].mesh = "Cube.fbx";
    objects[3].meshCollider = true;
    options.assemblies.push_back(core::string(kAssembly));
    for (const char* script : {"ContactLog", "Prober"})
        options.scripts.push_back({core::string(script), core::string(kNameSpace), core::string(kAssembly), 0});
    objects[0].behaviours.push_back({0, true});
    objects[1].behaviours.push_back({0, true});
    objects[1].behaviours.push_back({1, true});
    options.sceneObjects = {objects};
    return options;
}

// Where the bodies are after a frame: the fixed steps taken so far, the crate's
// transform and body heights, the default cube's height.
struct Sample
{
    int steps;
    float crateY, crateBodyY, cubeY;
};

std::vector<Sample>& Samples()
{
    static std::vector<Sample> s_Samples;
    return s_Samples;
}

float HeightOf(const char* path)
{
    Transform* transform = FindActiveTransformWithPath(path);
    return transform != nullptr ? transform->GetPosition().y : -1000.0f;
}

void RecordSample(BaseRenderer**, size_t, const ScriptableCullingParameters&, const Matrix4x4f&)
{
    Transform* crate = FindActiveTransformWithPath("Crate");
    Rigidbody* body = crate != nullptr ? crate->GetGameObject().QueryComponent<Rigidbody>() : nullptr;
    Samples().push_back({FixedSteps(), HeightOf("Crate"), body != nullptr ? body->GetPosition().y : -1000.0f,
                         HeightOf("level0/level0 Child 1")});
}

class PhysicsPlayerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        m_Folder.reset(new testing_support::InheritedTestFolder(kFolderVariable, "/tmp/orrery-physics-XXXXXX"));
        ASSERT_FALSE(m_Folder->Path().empty());
        EXPECT_EXIT(shell_test_data::BuildDataAndExit(m_Folder->Path() + "/app/Data", FallingCrateOptions()),
                    testing::ExitedWithCode(0), "");
    }
    void TearDown() override { m_Folder.reset(); }

    [[noreturn]] void RunPlayerChild()
    {
        const std::vector<std::string> switches{"-applicationDir", m_Folder->Path() + "/app", "-dataRoot",
                                                m_Folder->Path() + "/root", "-virtualClock"};
        EAGLContextSetCreatableAPIs(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES2) |
                                    EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
        GlobalCallbacks::Get().rendererCullingType1.Register(&RecordSample);
        // 0.02 s steps: over 150 of them.
        UIControlInput::postScript("wait 3.3\nterminate\n");
        const int status = test_player::Run(switches, &RegisterScripts);

        testing_support::ChildChecks checks;
        checks.Expect(status == 0, "the player exits with 0");
        const std::vector<Sample>& samples = Samples();
        std::string all;
        for (const Sample& s : samples)
            all += std::to_string(s.steps) + " " + std::to_string(s.crateY) + " " + std::to_string(s.cubeY) + "\n";
        checks.Expect(!samples.empty() && samples.back().steps >= 150, "150 fixed steps ran:\n" + all);
        if (samples.empty())
            checks.Exit();

        // Landed: the first frame whose crate is within the contact offset of its resting height.
        const float rest = kGroundTop + 0.5f;
        int landedAt = -1;
        bool fell = true;
        float previous = kCrateStart;
        for (const Sample& s : samples)
        {
            fell = fell && s.crateY <= previous + 0.01f; // contacts may push out by their offset
            previous = s.crateY;
            if (landedAt < 0 && s.crateY < rest + 0.02f)
                landedAt = s.steps;
        }
        checks.Expect(fell, "the crate only falls:\n" + all);
        // Frames take several steps at once: the first frame after the landing step.
        checks.Expect(landedAt >= 49 && landedAt <= 53,
                      "the crate lands at fixed step 50: " + std::to_string(landedAt));
        const Sample& last = samples.back();
        checks.Expect(std::abs(last.crateY - rest) < 0.01f,
                      "the crate rests 0.5 m above the top face: " + std::to_string(last.crateY));
        checks.Expect(std::abs(last.crateBodyY - last.crateY) < 1e-4f,
                      "the body's position is its transform's: " + std::to_string(last.crateBodyY));
        checks.Expect(std::abs(last.cubeY - 0.5f) < 0.01f,
                      "the default scene's cube rests on its plane: " + std::to_string(last.cubeY));

        // The crate's script hears the landing first, then stays while it is awake; the
        // ground's hears of the crate's body.
        std::vector<std::string> crate, ground;
        std::string contacts;
        for (const std::string& line : Contacts())
        {
            contacts += line + "\n";
            (line.rfind("Crate ", 0) == 0 ? crate : ground).push_back(line);
        }
        int enterStep = -1;
        const bool crateEnters =
            !crate.empty() && std::sscanf(crate[0].c_str(), "Crate OnCollisionEnter %d -", &enterStep) == 1;
        checks.Expect(crateEnters && enterStep >= 49 && enterStep <= 52,
                      "the crate's script gets OnCollisionEnter at the landing step first:\n" + contacts);
        checks.Expect(crate.size() >= 2 && crate[1].rfind("Crate OnCollisionStay ", 0) == 0,
                      "then OnCollisionStay:\n" + contacts);
        checks.Expect(!ground.empty() && ground[0].rfind("Ground OnCollisionEnter ", 0) == 0 && ground[0].size() > 6 &&
                          ground[0].substr(ground[0].size() - 6) == " Crate",
                      "the ground's script gets a collision whose rigidbody is the crate's:\n" + contacts);

        const Probe& probe = Probed();
        checks.Expect(probe.done && probe.hit && probe.collider == "Ground" &&
                          std::abs(probe.pointY - kGroundTop) < 1e-3f && std::abs(probe.normalY - 1.0f) < 1e-4f &&
                          std::abs(probe.distance - 2.5f) < 1e-3f && probe.faceID == -1,
                      "a script's ray down hits the ground's top face with normal (0, 1, 0) and face id -1");
        checks.Expect(probe.hitsThroughBoth == 2,
                      "a ray through the crate and the ground hits both: " + std::to_string(probe.hitsThroughBoth));
        // The slab's record names the built-in cube, cooked into a triangle mesh on load:
        // the hit names the triangle.
        checks.Expect(probe.slabHit && probe.slabCollider == "Slab" && std::abs(probe.slabPointY - 0.5f) < 1e-3f &&
                          std::abs(probe.slabNormalY - 1.0f) < 1e-4f && probe.slabFaceID >= 0 && probe.slabFaceID < 12,
                      "a ray down onto the mesh collider hits its top with a face id: " + probe.slabCollider + " " +
                          std::to_string(probe.slabPointY) + " " + std::to_string(probe.slabFaceID));

        // Falling through the gate: enter and stay in one step, exit on leaving, no stay after.
        std::string triggers;
        std::vector<int> enters, stays, exits;
        for (const std::string& line : Triggers())
        {
            triggers += line + "\n";
            char message[32] = {};
            char other[32] = {};
            int step = -1;
            if (std::sscanf(line.c_str(), "%31s %d %31s", message, &step, other) != 3 || std::string(other) != "Gate")
                continue;
            if (std::string(message) == "OnTriggerEnter")
                enters.push_back(step);
            else if (std::string(message) == "OnTriggerStay")
                stays.push_back(step);
            else
                exits.push_back(step);
        }
        checks.Expect(enters.size() == 1 && exits.size() == 1 && !stays.empty() &&
                          Triggers().size() == enters.size() + stays.size() + exits.size(),
                      "the crate enters and leaves the gate once, staying between:\n" + triggers);
        if (enters.size() == 1 && exits.size() == 1 && !stays.empty())
        {
            checks.Expect(Triggers()[0].rfind("OnTriggerEnter ", 0) == 0 && stays.front() == enters[0],
                          "OnTriggerEnter then OnTriggerStay in one step:\n" + triggers);
            checks.Expect(Triggers().back().rfind("OnTriggerExit ", 0) == 0 && stays.back() < exits[0] &&
                              exits[0] < enterStep,
                          "OnTriggerExit last, with no stay after, before the landing:\n" + triggers);
        }
        checks.Exit();
    }

    std::unique_ptr<testing_support::InheritedTestFolder> m_Folder;
};

TEST_F(PhysicsPlayerTest, ABoxBodyFallsLandsAndRestsOnTheVirtualClock)
{
    EXPECT_EXIT(RunPlayerChild(), testing::ExitedWithCode(0), "");
}
} // namespace physics_player_tests
