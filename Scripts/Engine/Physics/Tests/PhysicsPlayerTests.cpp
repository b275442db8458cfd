// The player on a Data folder made by the data builder, on the virtual clock: a
// 1 m box body whose bottom is 5 m above a static box falls, lands after about
// 50 fixed steps of 0.02 s and comes to rest on the box's top face; the default
// scene's cube rests on its plane. The player runs in a death-test child, which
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
#include "Runtime/Testing/ProcessTestSupport.h"
#include "Runtime/Transform/Transform.h"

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

DataBuilderOptions FallingCrateOptions()
{
    DataBuilderOptions options;
    options.scenes = {core::string("Assets/Scenes/level0.orrery")};
    std::vector<DataBuilderGameObject> objects(2);
    // Away from the default scene's cube and plane.
    objects[0].name = "Ground";
    objects[0].position = Vector3f(20.0f, 0.0f, 0.0f);
    objects[0].boxSize = Vector3f(4.0f, 1.0f, 4.0f);
    objects[1].name = "Crate";
    objects[1].position = Vector3f(20.0f, kCrateStart, 0.0f);
    objects[1].mesh = "Cube.fbx";
    objects[1].boxSize = Vector3f(1.0f, 1.0f, 1.0f);
    objects[1].rigidbodyMass = 1.0f;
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
    const TimeManager& time = *GetTimeManager();
    Samples().push_back({int(std::lround(time.GetFixedTime() / double(time.GetFixedDeltaTime()))), HeightOf("Crate"),
                         body != nullptr ? body->GetPosition().y : -1000.0f, HeightOf("level0/level0 Child 1")});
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
        const int status = test_player::Run(switches);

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
        checks.Exit();
    }

    std::unique_ptr<testing_support::InheritedTestFolder> m_Folder;
};

TEST_F(PhysicsPlayerTest, ABoxBodyFallsLandsAndRestsOnTheVirtualClock)
{
    EXPECT_EXIT(RunPlayerChild(), testing::ExitedWithCode(0), "");
}
} // namespace physics_player_tests
