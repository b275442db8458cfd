// The player on a Data folder made by the data builder, on the virtual clock: two
// skinned tubes on two bones, far out of the camera's view. The one set to update
// when offscreen is skinned every frame: as a script turns its upper bone about z,
// the top ring (wholly on that bone) turns about the bone's pivot and the world box
// holds the skinned vertices. The other, seen by no camera, is never skinned. The
// player runs in a death-test child, which reads both renderers whenever the camera
// culls the visible mesh renderers (every frame: the default cube is in view).
#include <gtest/gtest.h>

#include "Classes/Tests/ShellTestData.h"
#include "Classes/Tests/TestPlayer.h"
#include "Platform/OpenGLES/EAGLContext.h"
#include "Platform/UIKit/UIControlInput.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderer/SkinnedMeshRenderer.h"
#include "Runtime/Testing/ProcessTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Scripts/Engine/Core/CoreClasses.h"
#include "Scripts/Engine/Math/QuaternionMatrix.h"
#include "Scripts/Engine/Transform/TransformClasses.h"
#include "corvid/ClassBuilder.h"
#include "corvid/corvid.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace skinned_mesh_player_tests
{
namespace oe = OrreryEngine;
const char* const kFolderVariable = "ORRERY_SKINNED_MESH_PLAYER_TEST_FOLDER";
const char* const kAssembly = "SkinnedMeshPlayerTests.dll";
const char* const kNameSpace = "SkinnedMeshPlayerTests";
const Vector3f kTurnedAt(500.0f, 0.0f, 0.0f);
const Vector3f kUnseenAt(-500.0f, 0.0f, 0.0f);
// Eight turns of 10 degrees leave the upper bone at 80, the pose the last samples are checked
// against.
const float kDegreesPerFrame = 10.0f;
const int kTurningFrames = 8;
// The data builder's tube: 8 sides of radius 0.25, rings at y = 0, 0.5 and 1 on two bones.
const int kSides = 8;
// The expected positions are worked out from these, so they have to agree with the built mesh:
// three rings of 8 sides make 24 vertices.
const float kRadius = 0.25f;

// Counts the turns made so far. The script writes it and the culling callback copies it into a
// sample, so the expected angle belongs to the same moment as the vertices.
int& TurnedFrames()
{
    static int s_Frames = 0;
    return s_Frames;
}

// Turns its object's upper bone ("Bone0/Bone1") about z by ten degrees a frame for eight frames.
class BoneTurner : public oe::MonoBehaviour
{
public:
    void Update()
    {
        int& frames = TurnedFrames();
        // After eight turns the bone keeps its last angle, so later frames still have a known
        // pose.
        if (frames >= kTurningFrames)
            return;
        // Counting before turning makes the first update give 10 degrees, not 0. The rotation is
        // set outright from the count and not added to the old one, so the third update gives 30.
        ++frames;
        oe::Transform* upper = get_transform()->GetChild(0)->GetChild(0);
        upper->set_localRotation(oe::Quaternion::Euler(0.0f, 0.0f, kDegreesPerFrame * float(frames)));
    }
};

void PopulateScripts(corvid::Image* image)
{
    CORVID_CLASS(image, BoneTurner, kNameSpace, "BoneTurner")
        .Parent<oe::MonoBehaviour>()
        .Method<&BoneTurner::Update>("Update")
        .Register();
}

void RegisterScripts()
{
    corvid::AddAssembly(kAssembly, &PopulateScripts);
}

// One scene with two tubes that differ in place, in updateWhenOffscreen and in the script. The
// second leaves updateWhenOffscreen at its default, which the never-skinned check needs to be off.
DataBuilderOptions TubeOptions()
{
    DataBuilderOptions options;
    options.scenes = {core::string("Assets/Scenes/level0.orrery")};
    std::vector<DataBuilderGameObject> objects(2);
    objects[0].name = "Turned";
    objects[0].position = kTurnedAt;
    objects[0].skinnedBones = 2;
    objects[0].updateWhenOffscreen = true;
    objects[1].name = "Unseen";
    objects[1].position = kUnseenAt;
    objects[1].skinnedBones = 2;
    options.assemblies.push_back(core::string(kAssembly));
    options.scripts.push_back({core::string("BoneTurner"), core::string(kNameSpace), core::string(kAssembly), 0});
    objects[0].behaviours.push_back({0, true});
    options.sceneObjects = {objects};
    return options;
}

// Both tubes as the culling sees them.
struct Sample
{
    bool found = false;
    int turned = 0;
    std::vector<Vector3f> positions; // the turned tube's skinned positions
    AABB world;
    // Starts as true, but only samples with found set are checked, and those overwrite it.
    bool unseenSkinned = true;
};
std::vector<Sample>& Samples()
{
    static std::vector<Sample> s_Samples;
    return s_Samples;
}

// Null while no active object has this path, as before the scene is loaded; RecordSample then
// leaves the sample marked as not found.
SkinnedMeshRenderer* RendererAt(const char* path)
{
    Transform* transform = FindActiveTransformWithPath(path);
    return transform != nullptr ? transform->GetGameObject().QueryComponent<SkinnedMeshRenderer>() : nullptr;
}

// The arguments go unused, since the two renderers are read directly. A sample is stored on each
// call, even when the tubes are missing; RunPlayerChild drops those later.
void RecordSample(BaseRenderer**, size_t, const ScriptableCullingParameters&, const Matrix4x4f&)
{
    Sample sample;
    SkinnedMeshRenderer* turned = RendererAt("Turned");
    SkinnedMeshRenderer* unseen = RendererAt("Unseen");
    Mesh* mesh = turned != nullptr ? turned->GetMesh() : nullptr;
    if (turned != nullptr && unseen != nullptr && mesh != nullptr)
    {
        sample.found = true;
        sample.turned = TurnedFrames();
        const int stride = mesh->GetVertexData().GetStream(0).stride;
        const dynamic_array<uint8_t>& skinned = turned->GetSkinnedVertices();
        // The stride test keeps a zero stride from looping without end, and the size test stops
        // before a partial position. With a 12-byte Vector3f and a stride of 24, for example, 576
        // bytes give offsets 0 to 552, so 24 positions.
        for (size_t offset = 0; stride > 0 && offset + sizeof(Vector3f) <= skinned.size(); offset += size_t(stride))
        {
            Vector3f v;
            std::memcpy(&v, skinned.data() + offset, sizeof(v));
            sample.positions.push_back(v);
        }
        sample.world = turned->GetTransformInfo().worldAABB;
        sample.unseenSkinned = !unseen->GetSkinnedVertices().empty() || unseen->GetSkinnedBuffer() != nullptr;
    }
    Samples().push_back(sample);
}

std::string Text(const Vector3f& v)
{
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
}

// Where the top ring's side s lies with the upper bone turned by the given degrees:
// the bind-pose point turned about z at the bone's pivot (0, 1, 0).
Vector3f TopRing(int side, float degrees)
{
    const float around = 6.2831853f * float(side) / float(kSides);
    const float turn = degrees * 3.14159265f / 180.0f;
    const float x = kRadius * std::cos(around);
    // The ring lies at the pivot's height, so only its x offset swings and z stays as it was. Side
    // 0 at 80 degrees: x = 0.25 * 0.1736 = 0.0434 and y = 1 + 0.25 * 0.9848 = 1.2462.
    return Vector3f(x * std::cos(turn), 1.0f + x * std::sin(turn), kRadius * std::sin(around));
}

// Builds the data in one child process and plays it in a second; the folder carries the data from
// one to the other.
class SkinnedMeshPlayerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The threadsafe style starts the test binary afresh for a death test, so the child runs
        // SetUp again before it reaches its own statement and has to arrive at the same folder.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        m_Folder.reset(new testing_support::InheritedTestFolder(kFolderVariable, "/tmp/orrery-skinned-XXXXXX"));
        ASSERT_FALSE(m_Folder->Path().empty());
        // The builder ends its process, so it runs as a death test too. The player's child passes
        // over this statement and uses the data already written.
        EXPECT_EXIT(shell_test_data::BuildDataAndExit(m_Folder->Path() + "/app/Data", TubeOptions()),
                    testing::ExitedWithCode(0), "");
    }
    void TearDown() override { m_Folder.reset(); }

    // Runs the player to its end, then judges the samples it left behind. It leaves through
    // checks.Exit(), and the parent test compares the exit code with 0.
    [[noreturn]] void RunPlayerChild()
    {
        const std::vector<std::string> switches{"-applicationDir", m_Folder->Path() + "/app", "-dataRoot",
                                                m_Folder->Path() + "/root", "-virtualClock"};
        EAGLContextSetCreatableAPIs(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES2) |
                                    EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
        // The callback and the control script have to be in place before Run, which comes back
        // only when the player has ended.
        GlobalCallbacks::Get().rendererCullingType1.Register(&RecordSample);
        UIControlInput::postScript("wait 0.5\nterminate\n");
        const int status = test_player::Run(switches, &RegisterScripts);

        testing_support::ChildChecks checks;
        checks.Expect(status == 0, "the player exits with 0");
        std::vector<Sample> found;
        for (const Sample& s : Samples())
            if (s.found)
                found.push_back(s);
        checks.Expect(found.size() > size_t(kTurningFrames),
                      "both tubes load and frames are culled: " + std::to_string(found.size()));
        // The checks further down use front() and back(), which need at least one sample.
        if (found.empty())
            checks.Exit();

        std::string all;
        bool ringFollows = true, boxHolds = true, unseenSkinned = false;
        for (const Sample& s : found)
        {
            unseenSkinned = unseenSkinned || s.unseenSkinned;
            all += std::to_string(s.turned) + ": " + std::to_string(s.positions.size()) + " vertices, box " +
                   Text(s.world.GetCenter()) + " " + Text(s.world.GetExtent());
            // A wrong vertex count fails the ring check and skips the indexing below, which
            // reaches up to 23.
            if (s.positions.size() != size_t(3 * kSides))
            {
                ringFollows = false;
                all += "\n";
                continue;
            }
            for (int side = 0; side < kSides; side++)
            {
                const Vector3f expected = TopRing(side, kDegreesPerFrame * float(s.turned));
                // Rings are stored from the bottom up, so the top one starts at 2 * 8 = 16.
                const Vector3f got = s.positions[size_t(2 * kSides + side)];
                ringFollows = ringFollows && std::abs(got.x - expected.x) < 1e-4f &&
                              std::abs(got.y - expected.y) < 1e-4f && std::abs(got.z - expected.z) < 1e-4f;
                if (side == 0)
                    all += " top " + Text(got) + " expected " + Text(expected);
            }
            // Widens the box by a thousandth on each side for float rounding: just below x = 500,
            // neighbouring floats are already about 0.00003 apart.
            const Vector3f lo = s.world.GetCenter() - s.world.GetExtent() - Vector3f(1e-3f, 1e-3f, 1e-3f);
            const Vector3f hi = s.world.GetCenter() + s.world.GetExtent() + Vector3f(1e-3f, 1e-3f, 1e-3f);
            for (const Vector3f& p : s.positions)
            {
                // The scene only moves the object, with no turn or scale, so adding its position
                // takes a skinned vertex to world space.
                const Vector3f w = p + kTurnedAt;
                boxHolds =
                    boxHolds && w.x >= lo.x && w.y >= lo.y && w.z >= lo.z && w.x <= hi.x && w.y <= hi.y && w.z <= hi.z;
            }
            all += "\n";
        }
        checks.Expect(found.back().turned == kTurningFrames,
                      "the script turned the bone " + std::to_string(kTurningFrames) + " times:\n" + all);
        checks.Expect(ringFollows, "every frame the top ring is where the turned bone puts it:\n" + all);
        checks.Expect(boxHolds, "every frame the world box holds the skinned vertices:\n" + all);
        // Compares the upper corners of the first and last boxes, in x and y only, since a turn
        // about z leaves z alone. A box that never changed would fail here even if it were large
        // enough to hold the vertices.
        const Vector3f firstHi = found.front().world.GetCenter() + found.front().world.GetExtent();
        const Vector3f lastHi = found.back().world.GetCenter() + found.back().world.GetExtent();
        checks.Expect(std::abs(firstHi.y - lastHi.y) > 1e-3f || std::abs(firstHi.x - lastHi.x) > 1e-3f,
                      "the world box moved with the bone:\n" + all);
        checks.Expect(!unseenSkinned, "the tube no camera sees and not set to update offscreen is never skinned");
        checks.Exit();
    }

    std::unique_ptr<testing_support::InheritedTestFolder> m_Folder;
};

TEST_F(SkinnedMeshPlayerTest, AnOffscreenTubeFollowsItsTurnedBoneAndAnUnseenOneIsNotSkinned)
{
    EXPECT_EXIT(RunPlayerChild(), testing::ExitedWithCode(0), "");
}
} // namespace skinned_mesh_player_tests
